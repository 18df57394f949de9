// multiplayer.h -- multiplayer sessions, rules and Game Manager: what the rest of the game uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/gamewords.h"   // g_NetSessionOpen: non-zero while a network game session is open

// The next step of the connection sequence, 1 to start; 0 when the sequence is done.
extern int32_t g_NetConnectStep;

// Set when the player starts joining (launcher, command line) and again when a broken connection
// revives; while set, the world state is requested and the connect mode does not enter play.
extern int32_t g_NetJoining;

// Non-zero when the network game is a LAN game, 0 for an Internet game.
extern int32_t g_NetIsLan;

// Non-zero when this machine hosts the network game.
extern int32_t g_NetHosting;

// The game-type text the crash report prints. A fixed buffer kept current by the session layer;
// "Single Player" until a network game sets it.
inline constexpr int32_t NET_GAME_TYPE_TEXT_SIZE = 32;
extern char g_NetGameTypeText[NET_GAME_TYPE_TEXT_SIZE];

// ---- Session words the emulated controllers read ----------------------------------------------
// Non-zero while a level change is under way in a network game (a limit was hit).
extern int32_t g_NetLevelOver;
// Non-zero while the connection is broken (twenty failed engine ticks in a row).
extern int32_t g_NetConnectionBroken;
// Non-zero when the local network players ask for linear stick response instead of the cubic one.
extern int32_t g_NetLinearControl;

// ---- Game-loop services -----------------------------------------------------------------
// The per-frame network update: 0 when no session is open, while the connection sequence runs
// or when the engine tick failed; else 1.
int32_t NetFrameUpdate();
// One step of the connection sequence: 1 go on, 0 the sequence failed.
int32_t NetConnectStep();
// Undoes the connection at program exit: 0 at once without a session; 1 when every part of the
// shut-down succeeded.
int32_t NetClose();
// 1 while the session lets Escape end the program: a connect attempt being retried, names being
// given again, or a connection broken in the connect mode.
int32_t NetEscapeAllowed();
// Draws the message overlay and the boards: 1 when anything may have been drawn.
int32_t NetDrawOverlay();
void DrawMessageOverlay(int32_t topLine);
// A copy of a message handed to a view, taken from the overlay's ring of message texts: a copy
// that would not fit before the ring's end starts again at its beginning (a text longer than the
// ring is cut to it). The copy stays valid until the ring comes round to it again.
const char* MessageTextCopy(const char* text);
// F1, F2 and F3 (1-3) in a network game: F1 toggles the score board, F2 the player list, F3
// steps its pages; 1 taken, 0 outside a network game.
int32_t NetScoreBoardKey(int32_t function);
// The net trace (ULMAR2_NET_TRACE, read by the program): once a second, one line per remote
// player "frame name x y z received applied" (deltas counted by update time); at once, every
// message-log line, hidden ones too, as "frame log text"; before any line written in a later
// millisecond of the host's monotonic clock than the last, "frame clock ms"; "" or null: none.
void NetSetTraceFile(const char* path);

// The running game type: 0 "Vull Match", 1 "Team Vull Match", 2 "Arena", 3 "Team Arena",
// 4 "Capture the Flag".
extern int32_t g_NetGameType;
inline constexpr int32_t NET_GAME_VULL_MATCH = 0;
inline constexpr int32_t NET_GAME_TEAM_VULL_MATCH = 1;
inline constexpr int32_t NET_GAME_ARENA = 2;
inline constexpr int32_t NET_GAME_TEAM_ARENA = 3;
inline constexpr int32_t NET_GAME_CAPTURE_THE_FLAG = 4;
// The overlay text's alternate character map.
extern int32_t g_NetOverlayAltCharMap;

// ---- Level services --------------------------------------------------------------------------
// What level loading and the world's objects ask of the session layer.
struct ObjectHeader;
// Keeps the remote players' update times and removes them before a level load.
void NetRememberRemotePlayers();
// Resets the synchronised world-object table (and the deferred pickups), and its timed objects.
void WorldObjectsReset();
void WorldObjectsResetTimed();
// Non-zero while the session layer holds the world (the world walk then ticks nothing): no rule
// of the network game holds it, so 0.
int32_t NetSessionHoldsWorld();
// The flag word of the object's world-object entry (0 for an object without one).
int32_t WorldObjectGetFlag(const ObjectHeader* object);
void WorldObjectSetFlag(ObjectHeader* object, int32_t value);
// Whether an in-level warp of the session layer waits (non-zero), and placing the local player
// at its destination once the level is loaded.
int32_t NetWarpPending();
void NetApplyWarpAfterLoad();
struct NetPlayer;
// An item is freed: the player that dropped it forgets it.
void ClearCarriedObject(ObjectHeader* object);
// Returns a flag to its base: the player who caused it (null none), whether the local player
// announces the return to the others, and the reason (1 rescued or too far from the origin,
// 2 carrier disconnected, 3 flags reset, 4 scored, 7 carrier changed teams, 8 carrier suicide).
void CtfReturnFlag(ObjectHeader* flag, NetPlayer* player, int32_t announce, int32_t reason);
// The collision passes' network services. NetHitRedirect steers a remote shooter's projectile
// that carries a received hit note into the body of the player the note names: the move keeps its
// vector and ends in the middle of the body, the note's damage becomes the fixed damage of the
// hit; the body's index in the drawn-actors list and the model node to test (the note's extra
// code), or -1 with no hit to steer to. NoteStandingWorldObject
// notes the world-object entry a player stands on: a local player's entry and offset go with its
// next delta (1); a remote player is accepted while its contact timer runs; 0 for no entry.
struct MoveContext;
struct PlayerRecord;
struct WorldObjectEntry;
int32_t NetHitRedirect(MoveContext* ctx, ObjectHeader* projectile, int32_t* node);
int32_t NoteStandingWorldObject(PlayerRecord* player, WorldObjectEntry* entry);
// Set around the session layer's own warp picks: the last collected destination is taken
// instead of a random one.
extern int32_t g_NetOrderedWarpPick;

// ---- Actor services --------------------------------------------------------------------------
// What the actor runtime asks of the session layer: the client word, spectators, the kill cause
// of hazard damage and the dropped item of a world object. (Whether health pickups are on is the
// game's pick-up flags, multiplayer/netsettings.h.)
struct NetPlayer;
// Non-zero on a machine whose world objects are the server's (no item drops are made there).
extern int32_t g_NetClient;
// Whether a network player is a spectator: it observes and is not queued for the arena (the
// pause page then offers to join); null is none.
int32_t NetPlayerIsSpectator(const NetPlayer* player);
// The kill cause the next kill message names: kind and cause of the pending network hit.
void NetSetKillCause(ObjectHeader* attacker, int32_t kind, int32_t secondKind);
// Links an object's world-object entry to another object, e.g. its dropped item (nothing for an
// object without an entry).
void WorldObjectSetLinked(ObjectHeader* object, ObjectHeader* linked);

// ---- Synchronised world objects -----------------------------------------------------------
// The table of world objects whose state the peers of a network game share: platforms (kind 2),
// generators (3), devices (6), destructibles (7) and switches (10). The rest of its operations,
// the world-state chunks and the pickups are in multiplayer/networld.h.
struct ActorAI;
inline constexpr int32_t WORLD_OBJECT_SLOTS = 250;
struct WorldObjectEntry {
    ObjectHeader* object;
    ActorAI* ai;
    ObjectHeader* linked;             // a generator's current product; null none
    int32_t kind;
    int32_t state;                    // the pending change to announce, -1 none
    int32_t flag;
};
// Null outside a network game or when the table is full; else the new entry.
WorldObjectEntry* WorldObjectRegister(ObjectHeader* object, ActorAI* ai, int32_t kind);
// Only while the world runs, synchronisation is on, the table is open and the entry exists.
void WorldObjectSetState(WorldObjectEntry* entry, int32_t value);
void WorldObjectSetLinked(WorldObjectEntry* entry, ObjectHeader* linked);
ObjectHeader* WorldObjectGetLinked(const WorldObjectEntry* entry);
int32_t WorldObjectCount();
// Non-zero while world-object synchronisation runs (1 at start); set when the table changed.
extern int32_t g_NetWorldObjectSync;
extern int32_t g_NetWorldObjectsChanged;
// The number of remote players of the network game.
extern int32_t g_NetRemotePlayerCount;
// Set when this machine flipped a switch; the switch sends its state and clears it.
extern int32_t g_NetChangedHere;
// Ticks left before items show their appear effect again after a world-state request.
extern float g_NetWorldStateHoldOff;
// Moves a Capture-the-Flag flag's state (carried, or its place) from the old flag object (null
// for the first) onto a new one; CtfFlagObject is a team's current flag object (0 red, 1 blue).
void CtfReplaceFlagObject(ObjectHeader* newFlag, ObjectHeader* oldFlag);
ObjectHeader* CtfFlagObject(int32_t team);

// ---- Input services ------------------------------------------------------------------------
// What the poll asks of the per-frame network update (the console panel, the message log and the
// chat that the keyboard's text entry uses are in multiplayer/messagelog.h).
// Overwrites the remote players' controller states from their received state.
void CopyRemotePlayerPads();

// ---- Level-set names ----------------------------------------------------------------------
// The names of the levels of a level-set file (path as stored, '\' or '/'), in file order: 1 with
// names and count filled; 0, the outputs unchanged, when the file cannot be opened or its levels
// index or a level's name lies outside the file, it holds more than 256 levels or a name lacks
// its zero.
int32_t ReadLevelSetNames(const char* path, std::vector<std::string>& names, int32_t& count);
// A word of a stored file in host order (the files and this host are little-endian).
int32_t ByteOrder32(int32_t value);

// The session's level-set names list (the joined or hosted game's level set, read by the join
// flow); the Game Manager checks its Levels key against the count and names the current level.
extern std::vector<std::string> g_NetLevelNames;
extern int32_t g_NetLevelNameCount;

// ---- Launcher join and host flows --------------------------------------------------------
// The session values the launcher's multiplayer pages set: the player's name (at most 16
// characters), the chosen character (list index) and colour (list index - 1, -1 none).
inline constexpr int32_t NET_PLAYER_NAME_MAX = 16;
extern char g_NetPlayerName[NET_PLAYER_NAME_MAX + 1];
extern int32_t g_NetCharacter;
extern int32_t g_NetColour;
// Set by the in-game team pages when a team is picked; a join clears it.
extern int32_t g_NetTeamChosen;

struct MenuSet;
namespace plat { struct Window; }
// The launcher's page set, handed down by the start-up shell before the launcher runs.
void SetJoinFlowMenu(MenuSet* set);
// Checks and saves the player's name, character and colour of the Internet (0) or LAN (1) page.
int32_t CheckPlayerName(plat::Window* window, int32_t lanPage);
// Fills the network game's settings: host 1 from ./integrated.cfg, else from the Game Manager
// named in gspylite.cfg; then checks the version, reads the level set's names and sets the
// pages' password and colour controls.
int32_t JoinGetServerConfiguration(plat::Window* window, int32_t host);
// Asks the Game Manager for permission (a host asks nobody) and opens the session.
int32_t JoinRequestPermission(plat::Window* window, int32_t lanPage);
// Runs the listing client to pick a game, then fetches its configuration.
int32_t LaunchGameListing(plat::Window* window, int32_t lan);
// Starts ulmar2-listing from the program's folder and waits: its exit code, -1 when it could not
// be started.
int32_t LaunchListingClient(plat::Window* window, int32_t lan);
// Tests: the listing client's path in place of the program's folder (null: that folder again).
void SetListingProgramPath(const char* hostPath);
// The file name of the level set the joined or hosted game plays ("" before one is known).
const char* JoinedLevelSetName();

// ---- Shots and hits ------------------------------------------------------------------------
struct ActorRecord;
struct PlayerRecord;
struct ParticleSlot;
struct ShotScales;
// A hit note as read: projectile key (-1 and -2 are direct hits), the struck player's id, damage
// in whole points and the extra code; with the shooter of the delta it came in.
struct NetHitNote {
    int16_t key;
    uint16_t target;
    uint8_t damage;
    uint8_t extra;
};
struct NetReceivedHit {
    NetHitNote note;
    NetPlayer* shooter;
};
// Called by the firing code before a projectile is made: 0 when it must not be made. A local
// player's synchronised shot leaves its record (stamp, kind, origin, direction, scales) for the
// next delta; a remote player's fires only as a replay, from its received record, which also
// gives the shot's scales. The random seed follows the shot's stamp until NetShotRandomRestore.
// Outside a session: 1.
int32_t NetSyncWeaponShot(PlayerRecord* player, int32_t projectile, float origin[3], float orientation[4],
                          ActorRecord** target, ShotScales* scales);
// Puts back the random seed a shot borrowed.
void NetShotRandomRestore(PlayerRecord* player = nullptr);
// A local player's weapon fired: its number goes in the next delta.
void NetMarkShotToReport(PlayerRecord* player);
// The origin and direction of a remote player's shot from its smoothed view.
void ComputeShotOrientation(const PlayerRecord* player, float origin[3], float direction[4]);
// The local shooter damaged a remote victim by amount (points x 256): the note it went into (6
// bytes), or null when the victim has no room (four notes per delta).
uint8_t* NetQueueHitOnRemote(NetPlayer* shooter, NetPlayer* victim, int32_t amount);
// Applies a direct hit on the local player (key -1 halves it).
void ApplyReceivedHit(const NetReceivedHit* hit);
// This frame's received note with the key and shooter, or null; and how many there are.
NetReceivedHit* FindReceivedHit(int16_t key, const NetPlayer* shooter);
int32_t NetReceivedHitCount();
// Keeps a received note for this frame (the delta decoder's way in; tests hand one over), and
// forgets this frame's notes.
void NetKeepReceivedHit(const NetReceivedHit& hit);
void NetClearReceivedHits();
// 1 when the record carries the player id.
int32_t NetPlayerIdIs(const NetPlayer* player, uint16_t id);
// Sets the trigger of the owner's projectile with the key; a local player's own trigger goes in
// its next delta.
void TriggerRemoteProjectile(int16_t key, int16_t owner);
void NetTriggerProjectile(NetPlayer* shooter, int16_t key);
// A note on a local player: the damage scaled by travel / distance when the projectile fell short.
void ScaleHitNoteByTravel(NetReceivedHit* hit, const ParticleSlot* projectile);
// Lists the active players (rebuild or first use) and keeps each one's closest squared distance
// / 16 to the moving projectile.
void TrackProjectilePlayerDistances(ParticleSlot* projectile, int32_t rebuild);
// False (the projectile marked missed) when a tracked projectile never came within 153.6 units.
bool ProjectileCameNearPlayer(const PlayerRecord* player, const NetReceivedHit* hit, ParticleSlot* projectile);
// The hit context of one particle move: a hit on a local player's object (the projectile's type
// and shooter), the event kind with the projectile's serial, the remote victim of a local
// shooter's projectile (with the shooter and the projectile's serial, the key of its note).
void NetHitNoteMarkLocal(int32_t projectileType, NetPlayer* shooter);
void NetHitNoteSetEvent(int32_t kind, uint16_t serial);
void NetHitNoteVictim(NetPlayer* victim, NetPlayer* shooter, uint16_t serial);
// The network hit log, which decides whether damage this machine deals to a remote player becomes
// a hit note: mode 1 while a local player's melee weapon ticks (its mark -1 long knife, -2 claw,
// is the key of the note; every remote victim counts), mode 2 while a local shooter's projectile
// hits a remote victim (only that victim counts, not others its blast reaches), else 0.
int32_t NetHitLogMode();
void NetHitLogSetMelee(NetPlayer* shooter, int32_t mark);
// The shooter whose notes the hit log fills, and whether damage to victim counts.
NetPlayer* NetHitLogShooter();
bool NetHitLogCounts(NetPlayer* victim);

// ---- Network start ammunition ----------------------------------------------------------------
// A network player's start ammunition from its character's row: each owned weapon with a start
// count fills its ammunition types (in the arena types with maximum ammunition on, to the rows'
// maximum; the shotgun's explosive shells only in the arena types).
void SetNetStartAmmo(PlayerRecord* player);
// The start point the rules chose for the local player (its 20-byte destination): 1 with it, and
// it is taken; 0 when none waits or the player is not the local one.
int32_t NetTakeForcedDestination(PlayerRecord* player, uint8_t out[20]);

// ---- Pickups in network games -----------------------------------------------------------------
// The player is played on another machine: its network player is a remote one (a body copy's
// counts too); 0 without a network player.
int32_t PlayerIsRemote(const PlayerRecord* player);
// A live remote player could take the item too: the pickup is deferred (1).
int32_t NetPickupDefer(PlayerRecord* player, ObjectHeader* item);
// Drops the newest deferred pickup (its item was given at once).
void NetPickupDropNewest();
// A network world object may be taken: it is not marked taken.
int32_t NetWorldObjectAvailable(const ObjectHeader* item);
// A local player took a network world object: a dropped item's owner is told and the copy
// freed; a world object's entry announces the change.
void NetWorldObjectTaken(ObjectHeader* item);
// The weapons-remain switch of the network game (game flag 0x1).
int32_t NetWeaponsRemain();
// Capture the flag: the player's own flag lies within 10.24 units of its base; the own flag is
// returned with the rescue bonus; the other team's flag is taken with the pick-up bonus; a flag
// taken in a silent pass is marked available again.
int32_t CtfFlagAtBase(const PlayerRecord* player, const ObjectHeader* flag);
void CtfReturnOwnFlag(PlayerRecord* player, ObjectHeader* flag);
void CtfTakeFlag(PlayerRecord* player, ObjectHeader* flag, int32_t flagType);
void CtfFlagAvailable(ObjectHeader* flag);

// ---- Positions and smoothing ----------------------------------------------------------------
// The 7-byte packed orientation of the position object.
inline constexpr int32_t NET_PACKED_ORIENTATION = 7;
void PackPlayerRealState(const PlayerRecord* player, uint8_t out[NET_PACKED_ORIENTATION]);
void ApplyPlayerRealState(PlayerRecord* player, const uint8_t packed[NET_PACKED_ORIENTATION]);
// A remote player's position corrections, a share each tick, into its push displacement.
void ApplyPendingPush(PlayerRecord* player);
// A remote player was placed: local players within 40 units die in its teleport zone.
void NetPlacementEffect(PlayerRecord* player);
// The local player's next forced full delta comes within ticks.
void NetForceFullDeltaWithin(float ticks);
// Every field group has been received at least once.
bool NetHasFullInfo(const uint32_t masks[2]);
// After a level load every remote body takes the region of its region index.
void NetRebindRemoteRegions();

// ---- Network projectile services -------------------------------------------------------------
// The session layer's projectile rules that the particle pool asks for: which players are
// remote, which projectile kinds the firing machine decides or tracks, the two damage switches
// and the hit scratch every particle move clears.
struct ParticleSlot;
struct ListHeader;
// 1 when the network player is a remote one (bit 0x1 of its record's flags); 0 for null.
int32_t NetPlayerIsRemote(const NetPlayer* player);
// 1 for the projectile types whose hits the firing machine decides (all but 2, 8, 11, 12, 13,
// 16 and 18), else 0.
int32_t IsOwnerDecidedProjectile(int32_t type);
// 1 for the projectile types whose approach to players is tracked (13 and 14), else 0.
int32_t IsProximityTrackedProjectile(int32_t type);
// The two network damage switches: with the first on and the second off, damaging projectiles
// are marked (particle flag 0x8000000) and their damage on player bodies is not applied here.
extern int32_t g_NetDamageSwitchA;
extern int32_t g_NetDamageSwitchB;
// The hit scratch of one particle move: the projectile type and shooter of a hit on a local
// player's object, the hit event (kind 2) with the projectile's serial, and the victim's player
// when a local shooter hit a remote victim. Cleared before and after each move.
struct NetHitScratch {
    int32_t projectileType;
    NetPlayer* shooter;
    int32_t eventKind;
    int32_t eventSerial;
    NetPlayer* victim;
};
extern NetHitScratch g_NetHitScratch;
void NetHitScratchClear();
