// session.h -- the network session: the session record, the five network objects of a player,
// the net players and their pool, the delta queue, the ping ring and the session's calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/lists.h"

struct ObjectHeader;
struct PlayerRecord;
struct PlayersManager;
struct RtEngine;
struct RtObject;

// A player's delta carries every quantity again after this many ticks (5 s); the smoothing of a
// remote player counts the same interval.
inline constexpr float FULL_UPDATE_TICKS = 75.0f;
inline constexpr int32_t NET_OBJECT_COUNT = 5;
inline constexpr int32_t NET_OBJ_INFO = 0;
inline constexpr int32_t NET_OBJ_POSITION = 1;
inline constexpr int32_t NET_OBJ_DELTA = 2;
inline constexpr int32_t NET_OBJ_EVENT = 3;
inline constexpr int32_t NET_OBJ_NAME = 4;
inline constexpr int32_t NET_INFO_SIZE = 20;
inline constexpr int32_t NET_POOL_SIZE = 32;
inline constexpr int32_t NET_PING_RING = 32;
inline constexpr int32_t NET_PING_FAILED = 32000;
inline constexpr int32_t NET_DELTA_QUEUE_SIZE = 19988;
inline constexpr int32_t NET_PENDING_BINDINGS = 3 * NET_POOL_SIZE;
inline constexpr int32_t NET_REMEMBERED_MAX = NET_POOL_SIZE;
inline constexpr float NET_PARKED_POSITION = 1000000.0f;
inline constexpr int32_t NET_CHARACTERS = 12;
inline constexpr int32_t NET_TEAM_NONE = 8;
// The longest a joining machine waits for one remote player's full information: six of the
// senders' forced full deltas.
inline constexpr float NET_FULL_INFO_WAIT_SECONDS = 30.0f;

// NetPlayer flags.
inline constexpr uint32_t NETP_REMOTE = 0x1;
inline constexpr uint32_t NETP_WAIT_FULL = 0x2;
inline constexpr uint32_t NETP_SHOT_RECEIVED = 0x4;
inline constexpr uint32_t NETP_DEAD = 0x10;
inline constexpr uint32_t NETP_PLACED = 0x20;
inline constexpr uint32_t NETP_INFO_CHANGED = 0x80;
inline constexpr uint32_t NETP_PARK_AFTER_WARP = 0x100;
inline constexpr uint32_t NETP_OBSERVING = 0x1000;
inline constexpr uint32_t NETP_QUEUED = 0x2000;
inline constexpr uint32_t NETP_WHOLE_LEVEL_FILTER = 0x400000;
inline constexpr uint32_t NETP_DAZED = 0x800000;
inline constexpr uint32_t NETP_JOIN_PARKED = 0x2000000;
inline constexpr uint32_t NETP_IN_BOUT = 0x10000000;

// The 20-byte info block as it travels (little-endian).
struct NetInfoBlock {
    uint16_t ping;
    uint16_t frags;
    uint16_t points;
    uint16_t deaths;
    uint16_t minutes;
    uint16_t worldStateRequest;
    uint8_t team;
    uint8_t levelIndex;
    uint8_t character;
    uint8_t arenaWins;
    uint8_t arenaLosses;
    uint8_t health;
    int8_t colour;
    uint8_t reserved;
};
static_assert(sizeof(NetInfoBlock) == NET_INFO_SIZE, "the info block travels as 20 bytes");

// One quantity of the delta state: the last sent (local) or received (remote) value.
struct NetDeltaValue {
    float value;
    int16_t value16;
    int8_t value8;
    uint8_t encoding;     // 0 float, 1 int16, 2 int8
    float previous;       // x, y, z: the value sent before the last one
};

// When a delta last set one field on the receiver: its update time (`known` 0: none has yet).
struct NetFieldTime {
    uint16_t time;
    uint8_t known;
};

struct NetDeltaState {
    NetDeltaValue x, y, z;
    uint16_t buttons;
    NetDeltaValue stickX;
    void* region;
    int16_t regionIndex;
    uint8_t state;
    NetDeltaValue yaw, pitch, forward, strafe, vertical;
    uint8_t weapon;
    int16_t standing;
    uint8_t dazed;
    uint8_t crouching;
    // The receiver's: when the state and the weapon were last set, so that a delta arriving after
    // a newer one still gives either when no newer delta did.
    NetFieldTime stateSet;
    NetFieldTime weaponSet;
};

struct NetPlayer {
    uint32_t objectIds[NET_OBJECT_COUNT];
    uint32_t playerId;
    char key[20];
    PlayerRecord* player;
    uint32_t flags;
    uint32_t receivedMasks[2];
    uint16_t lastInfoTime;
    uint16_t lastEventTime;
    uint16_t lastDeltaTime;
    uint32_t infoTick;
    NetDeltaState delta;
    char name[17];
    NetInfoBlock info;
    NetInfoBlock previousInfo;
    float seconds;
    uint8_t shotBuffer[40];
    int32_t hitCount;
    uint8_t hitNotes[4][6];
    uint16_t killCause;
    int16_t killerId;
    uint8_t killKind;
    uint8_t killDropped;
    int16_t worldStateTarget;
    int16_t worldStateChunk;
    float smoothing[3][3];
    uint32_t smoothingTick[3];
    uint32_t awardClaimed;
    uint32_t awardOwed;
    float lastSentPosition[3];
    uint32_t ctfCounters[10];
    uint32_t boutWins;
    uint32_t boutLosses;
    float contactTimer;
    int32_t standingObject;
    float standingOffset[3];
    uint8_t lastKill[6];
    ObjectHeader* droppedObject;   // the dropped weapon's instance, null none
    int32_t droppedWeapon;
    int32_t contestedWeapon;
    float targetPitch;
    float targetYaw;
    uint32_t corpseTick;
    // The delta sender's clocks and one-shot parts (local players) and the decoder's snap carry
    // (remote players); zeroed with the rest of the record.
    float sendAccumulator;         // ticks toward the next Internet delta
    float fullUpdateTimer;         // ticks since the last forced full delta
    float quietMoveTicks;          // ticks the position has changed only quietly
    float quietTurnTicks;          // ticks the view has turned while standing
    uint8_t fullTimerRunning;      // 0: the timer reads 1,000,000 (a full delta is due)
    uint8_t shotWaiting;           // the shot buffer holds a shot for the next delta
    uint8_t weaponFiredWaiting;    // weaponFired goes in the next delta
    uint8_t triggerWaiting;        // the projectile trigger goes in the next delta
    uint8_t snapNext;              // the next delta applied places the body without smoothing
    uint8_t weaponFired;
    int16_t shotTarget;            // the skull drill's target player id (0 none)
    int16_t triggerKey;
    int16_t triggerOwner;
    // The damage this remote player dealt the local one (whole points, flag 0x4000 marks new
    // damage) and the bore record of a local player drilled by a bore: the bore's owner id and
    // the shooter's player id (0xffff none).
    int32_t damageDealt;
    int32_t boreOwnerId;
    int32_t boreShooterId;
    // Event messages (zeroed with the rest): the kill record waits for the next message, the taunt
    // request (0 none, else the taunt number) and its target, the chat line waiting and its
    // target, the event timer (ticks) and the update times of the sender's messages applied in the
    // last 10 s (the exactly-once guard).
    uint8_t killPending;
    uint16_t tauntRequest;
    int16_t tauntTarget;
    int16_t chatTarget;
    char chatText[220];
    float eventTimer;
    uint16_t appliedEventTimes[8];
    uint32_t appliedEventTicks[8];
    int32_t appliedEventNext;
    ListLinks links;
    // Bookkeeping of this program: the input word and stick byte last received (remote), the
    // deltas received and applied, and the arrival tick of the last one; the deltas sent (local).
    uint16_t receivedButtons;
    int8_t receivedStick;
    int32_t deltasReceived;
    int32_t deltasApplied;
    int32_t deltasStale;
    uint32_t deltaTick;
    int32_t deltasSent;
    // Seconds a joining machine has waited for this remote player's full information (flag 2).
    float fullInfoWait;
};

struct NetPlayerPool {
    NetPlayer records[NET_POOL_SIZE];
    ListHeader freeList;
    ListHeader localList;
    ListHeader remoteList;
    uint32_t keptIds[NET_POOL_SIZE][NET_OBJECT_COUNT];
};

struct NetPendingBinding {
    NetPlayer* player;
    int32_t type;
};

// A remote player remembered across a level load.
struct NetRemembered {
    uint32_t playerId;
    uint16_t lastDeltaTime;
    uint16_t lastEventTime;
};

struct NetSessionState {
    RtEngine* engine;
    bool ownsEngine;
    PlayersManager* players;       // null: the program's players manager
    int32_t lan;
    int32_t noFilter;
    int32_t engineConnected;
    int32_t addressToggle;
    char connectedAddress[100];
    int32_t escapeAllowed;
    int32_t quitRequested;
    // Ping ring (round trips in ms).
    int32_t pings[NET_PING_RING];
    int32_t pingWrite;
    int32_t pingFull;
    int32_t pingValid;
    uint32_t objectIds[NET_OBJECT_COUNT];
    uint32_t keptObjectIds[NET_OBJECT_COUNT];
    uint8_t attributes[NET_OBJECT_COUNT][300];
    uint32_t namingAttempt;
    int32_t namesUnconfirmed;
    int32_t namesOk;
    uint32_t namingDeadline;
    NetPlayer dummy;
    // Per-frame update.
    int32_t failedTicks;
    uint32_t brokenTick;
    int32_t sentSomething;
    int32_t localPlayersChanged;
    float positionTimer;
    float eventTimer;
    int32_t positionBurst;
    float joinedTime;
    int32_t worldStateRequested;
    int32_t worldStateDone;
    float requestTimer;
    int32_t requestTries;
    int32_t requestAsked;
    int32_t warpPending;
    uint8_t warpDestination[20];
    int32_t parkPending;
    NetPendingBinding bindings[NET_PENDING_BINDINGS];
    int32_t bindingCount;
    uint8_t deltaQueue[NET_DELTA_QUEUE_SIZE];
    int32_t queueRead;
    int32_t queueWrite;
    int32_t deltasDropped;
    NetRemembered remembered[NET_REMEMBERED_MAX];
    int32_t rememberedCount;
    NetPlayerPool pool;
    uint32_t lastFrameTick;
    float frameTicks;
    int32_t frames;                // updates run since the session opened
    // Score board requests (F1-F3): the board shown, the player list and its page.
    int32_t scoreBoardRequested;
    int32_t playerListShown;
    int32_t boardPage;
    int32_t pingDisplay;
    int32_t localPing;
    char pendingName[17];
    // The running level's extent E (the largest region reach) and whether it is small enough
    // for the whole-level filter; set when a level of the rotation starts.
    float levelExtent;
    int32_t levelSmall;
    // A local player is being set up (added to the session): its first placement installs no
    // filter around it, so the whole-level filter of its set-up stands until it respawns.
    int32_t settingUpPlayer;
    // The player whose body the local view follows; null: the local player's own.
    PlayerRecord* cameraFollows;
};

// The running session's record (the program has one; tests may point it at another).
extern NetSessionState* g_Net;

// ---- Connection sequence ----------------------------------------------------------------------
// The engine the next connection sequence uses instead of making its own (tests: a harness
// instance on a stepped clock); null makes one with the host's clocks and sockets.
void NetUseEngine(RtEngine* engine);
// The program's fixed client name word.
inline constexpr const char* NET_CLIENT_NAME = "ulmari";
int32_t RTLinkCreate1();
int32_t RTLinkConnect(const char* address);
int32_t RTLinkCreateGameObjects();
int32_t RTLinkDestroyGameObjects();
void RTLinkObjectSetName(uint32_t ticks);
void RTLinkUnbindObjects(NetPlayer* player, int32_t type);
void RTLinkUnregisterObjects(NetPlayer* player, int32_t type);

// ---- Net players ------------------------------------------------------------------------------
void NetPlayerPoolInit(NetPlayerPool* pool);
int32_t NetAddLocalPlayer(NetPlayerPool* pool, PlayerRecord* player);
// The new remote player, or null when no local player exists or no record is free (logged).
NetPlayer* NetAddRemotePlayer(NetPlayerPool* pool, uint32_t infoId, uint32_t playerId, const uint8_t* info,
                              uint16_t updateTime);
int32_t NetRemoveRemotePlayer(NetPlayerPool* pool, NetPlayer* player);
int32_t NetRemoveAllPlayers(NetPlayerPool* pool);
void NetSyncLocalPlayers(NetPlayerPool* pool);
void NetApplyRemotePosition(NetPlayer* player, const float* location, const uint8_t* orientation);
void NetParkRemotePlayer(NetPlayer* player);
// Moves a body out of the world, where it is neither drawn nor struck (nothing for null).
void NetParkBody(PlayerRecord* record);
// The local view follows another player's body (null: the local player's own again).
void NetCameraFollow(PlayerRecord* target);
PlayerRecord* NetCameraFollowed();
// What the local view hides while it looks through another player's eyes (the camera follows a
// player who is not the local one): its own first-person weapon and its HUD; the death camera is
// such a view taken while the local player is dead, and shows the local body too.
int32_t NetHideWeaponFlag();
int32_t NetHideHudFlag();
int32_t NetDeathCameraOn();
// A player leaves sight (parked or removed): when the local view follows it, the view returns to
// the local player and its camera is placed at the local player's eye again.
void NetReturnLocalCamera(const NetPlayer* player);
// The local view follows the local player again, its camera at the player's eye (a team change).
void NetResetLocalCamera();
// Network data filters of a local player: around its position to the level's extent + 512
// (not with the no-filter flag, on a small level, while a local player is being set up or without
// a net player), or the whole level (900000.0 from the origin). 1 when a filter was installed.
int32_t NetFilterAroundPlayer(PlayerRecord* player);
int32_t NetFilterWholeLevel(NetPlayer* player);
// Measures the running level for the distance filters, unless the no-filter flag is set: its
// extent E (the largest region reach) and whether it is small (its x or z span below
// (E + 512) x 1.25), when the whole-level filter serves. Called when a level of the
// rotation starts.
void NetMeasureLevel();
// Leaves a copy of a dead player's body behind (when it respawns, or from the record kept when a
// remote player's new life arrives): 1 when a copy was placed. Nothing while joining, without a
// net player, after a fall, while an arena bout counts down, outside the dead states 15-30, with
// an animation key outside 7000-7524, or within 1,000 ms of the player's last copy. The copy
// comes from the corpse records, else the oldest copy in play is reused.
int32_t NetSpawnCorpse(const PlayerRecord* source);
// Moves every body copy in play back to the corpse records (a level or a bout starts).
void NetReleaseCorpses();
// A body copy: a record whose net player is the session's stand-in player.
bool NetIsBodyCopy(const PlayerRecord* record);
// Whether a player is seen on the level being played: a body copy always, a record without a net
// player too; else its net player's level index is the local player's (the rotation's index
// before a local player exists).
bool PlayerOnCurrentLevel(const PlayerRecord* record);
// Copies a received block after checking its fields: character below 12 (else 0), team 0-8 with
// or without bit 7 (else 8), colour -1..8 (else -1), level index inside the rotation (else the
// current one).
void NetApplyInfoBlock(NetPlayer* player, const uint8_t* block);
bool NetSendInfo(NetPlayer* player);
void NetAnnounceFound(NetPlayer* player);
NetPlayer* NetPlayerById(uint32_t id);
NetPlayer* NetLocalPlayer();
int32_t NetRemotePlayerCount();
// The remote player at list position i (0 first), null past the end.
NetPlayer* NetRemotePlayerAt(int32_t i);
// Calls f for every known player: the remote ones in list order, then the local one.
template <typename F>
void NetForEachPlayer(F f)
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) break;
        f(p);
    }
    if (NetPlayer* local = NetLocalPlayer()) f(local);
}
void NetDropPendingBinding(NetPlayer* player, int32_t type);
// Copies a received name payload of size bytes (at most 16 characters, up to its zero) into a
// 17-byte name.
void NetTakeName(char* name, const uint8_t* payload, int32_t size);

// ---- Per-frame update -------------------------------------------------------------------------
int32_t NetSendLocalState();
void NetHandleDepartures();
void NetDiscoverRemotePlayers();
void NetReceivePlayerDeltas();
void NetJoinProgress();
// An update of a remote player's bound DATA object (the engine calls it inside rt_Tick): a name
// changes the player's name, a delta joins the queue once per update time (an older one is counted
// stale and gives only its shot, hit notes and trigger), an event goes to the event reader.
void NetOnPlayerData(RtObject* object);
// Appends a received delta to the queue: 0 when dropped (the ring is full or the size is wrong).
int32_t NetQueueDelta(NetPlayer* player, uint16_t updateTime, const uint8_t* payload, int32_t size);

// ---- Deltas -----------------------------------------------------------------------------------
inline constexpr int32_t NET_DELTA_BITS = 41;
// The bits of a delta's mask. Bits 0-2 hold the mask's width code; bits 3-12 carry state without
// payload; from DELTA_FIRST_FIELD on each set bit carries one field, written in bit order. A
// quantity with several encodings has one bit for each (exactly one of them carries a value).
enum DeltaBit : int32_t {
    DELTA_BUTTON_FIRST = 3,       // 3-8: the held input buttons 0x10, 0x2000, 0x8, 0x4, 0x2, 0x1
    DELTA_BUTTONS_CHANGED = 8,    // while building: the buttons changed (the last button's bit)
    DELTA_PLACED = 9,             // just placed (respawn or warp): no smoothing
    DELTA_DAZED = 10,
    DELTA_CROUCHING = 11,
    DELTA_RESERVED = 12,
    DELTA_FIRST_FIELD = 13,
    DELTA_YAW_INT16 = 13,
    DELTA_X_INT16 = 14,
    DELTA_Z_INT16 = 15,
    DELTA_PITCH_INT8 = 16,
    DELTA_Y_INT16 = 17,
    DELTA_VERTICAL_INT16 = 18,
    DELTA_REGION = 19,
    DELTA_FORWARD_INT8 = 20,
    DELTA_STATE = 21,
    DELTA_STRAFE_INT8 = 22,
    DELTA_FORWARD_INT16 = 23,
    DELTA_WEAPON = 24,
    DELTA_SHORT_SHOT = 25,
    DELTA_STICK_X = 26,
    DELTA_WEAPON_FIRED = 27,
    DELTA_HIT_NOTES = 28,
    DELTA_STRAFE_INT16 = 29,
    DELTA_FULL_SHOT = 30,
    DELTA_X_FLOAT = 31,
    DELTA_Y_FLOAT = 32,
    DELTA_Z_FLOAT = 33,
    DELTA_YAW_FLOAT = 34,
    DELTA_PITCH_FLOAT = 35,
    DELTA_FORWARD_FLOAT = 36,
    DELTA_STRAFE_FLOAT = 37,
    DELTA_VERTICAL_FLOAT = 38,
    DELTA_STANDING = 39,          // the world object stood on
    DELTA_TRIGGER = 40,           // a projectile trigger
};
static_assert(DELTA_TRIGGER + 1 == NET_DELTA_BITS, "a delta has 41 mask bits");
// The mask's low bits: its width code (0: 16 bits ... 4: 48 bits).
inline constexpr uint32_t DELTA_WIDTH_CODE = 7;
inline constexpr int32_t NET_DELTA_MAX = 6 + 220;   // the largest delta: a 48-bit mask and every field
inline constexpr int32_t NET_SHOT_RECORD = 40;
inline constexpr int32_t NET_HIT_NOTE = 6;
inline constexpr int32_t NET_HIT_NOTES = 4;
// Clears and fills the two field-encoding tables (chosen encoding, allowed encodings): 1.
int32_t InitPacket();
// How one field is being written: the forced full update, the trial pass (mask bits only) and
// the LAN rule (float wherever the quantity allows it).
struct DeltaWriteContext {
    bool forced;
    bool trial;
    bool lan;
};
// Encodes one quantity for one of its mask bits (scales for int16 and int8): the new output
// position. Writes nothing when the bit is not the quantity's chosen carrier or nothing changed.
uint8_t* EncodeDeltaField(float value, uint8_t* out, uint32_t mask[2], NetDeltaValue* state, float scale16,
                          float scale8, int32_t bit, const DeltaWriteContext& context);
// Writes the local player's delta when one is due (LAN: every frame, every field; Internet: every
// 1.5 ticks, urgent ones at once, quiet changes held back): its size, 0 when none is due.
int32_t BuildPlayerDelta(NetPlayer* player, uint8_t* buffer);
// One delta as read from the wire, every field checked.
struct DecodedDelta {
    uint32_t mask[2];
    int32_t maskBytes;
    float value[NET_DELTA_BITS];   // the decoded quantity of each value field
    int32_t word[NET_DELTA_BITS];  // region, state, weapons, stick byte, standing object
    uint8_t shot[NET_SHOT_RECORD]; // the shot as a full record (a short one: scales from its parameter)
    int32_t shotTarget;            // kind 11: the target's player id
    bool shotUnknown;              // the shot's kind names no projectile here: it is not replayed
    int32_t noteCount;
    uint8_t notes[NET_HIT_NOTES][NET_HIT_NOTE];   // count bits cleared
    int16_t triggerKey;
    int16_t triggerOwner;
};
// Reads a delta of size bytes: 1, or 0 with the reason when it must be refused (width code 5-7,
// a field past the end, a state of 37 or more, a weapon outside the table, a non-finite float).
// A shot whose kind names no projectile here is marked unknown; the rest of the delta stands.
int32_t DecodePlayerDelta(const uint8_t* payload, int32_t size, DecodedDelta* out, const char** why);
// Decodes one delta into a remote player: 0 when it is refused (nothing applied, one log line),
// else 1. A stale delta (older than one already applied) applies its shot, hit notes and
// projectile trigger and no state field.
int32_t ApplyPlayerDelta(NetPlayer* player, const uint8_t* payload, int32_t size, uint16_t updateTime,
                         bool stale = false);

// ---- Pings ------------------------------------------------------------------------------------
// Mean round trip in ms; -1 unresolvable, -2 no ICMP support, -3 no answer.
int32_t PingHost(const char* host, int32_t count);
void NetPingService();
// Enters a round trip into the ping ring (a negative one as 32000).
void NetPingRingAdd(int32_t ms);
// The mean of the ring (9999 at most; 9999 with none).
int32_t NetPingMean();
// Joins the ping threads (NetClose and the program's end).
void NetPingJoin();
// Tests: pretend ICMP is missing.
void NetPingDisableIcmp(bool off);

// ---- Texts and boards -------------------------------------------------------------------------
extern const char* const g_GameTypeNames[5];
inline constexpr int32_t GM_CHARACTER_NAME_COUNT = 12;
extern const char* const g_CharacterDisplayNames[GM_CHARACTER_NAME_COUNT];
// The player statistics board: the next line y.
int32_t DrawPlayerStats(int32_t team, int32_t line, float alpha, int32_t narrow, int32_t title, int32_t caption);
// The board of the game type: the next line y.
int32_t DrawScoreBoard(int32_t line);
void DrawConsolePanel(int32_t top, int32_t alpha);
// The colour of a ping on the overlay (rgba, alpha 192).
uint32_t NetPingColour(int32_t ping);
// What the overlay drew in its last pass (tests and the demo's logs).
struct NetOverlayText {
    std::string text;
    float x;
    float y;
    uint32_t rgba;
};
const std::vector<NetOverlayText>& NetOverlayDrawn();
bool NetLocalIsObserving();
// The local player without a team no longer waits in the arena queue (defined with the player's
// network calls).
void NetClearTeamWait();
bool NetLocalIsSpectator();
// The local player waits for its turn (an arena's queue, or a side to be chosen).
bool NetLocalIsQueued();
// What the arena and Capture-the-Flag banner shows, kept by the arena rules: the state (0 waiting,
// 1 a bout about to start, 2 a bout on, 4 won, 5 a draw, 6 one player or team left), the two
// fighters' (or teams') names, the countdown's time left, the local player's place as a watcher
// and the winner with its health.
struct NetArenaBanner {
    int32_t state;
    int32_t levelOver;       // the level is over: no waiting banner, no "one remains"
    int32_t levelLocked;     // level changes are locked: no waiting banner
    int32_t waitingForBlue;  // Capture the Flag waiting: 1 for the blue team, 0 for the red
    char first[20];
    char second[20];
    int32_t msLeft;          // state 1
    int32_t watching;        // state 2: the local player is a queued watcher
    int32_t deadFighter;     // state 2: the local player fought in Team Arena and is dead
    char winner[20];
    int32_t queuePosition;   // state 4: the local watcher's place in the queue (2 next)
    int32_t winnerHealth;    // state 4, Arena
};
extern NetArenaBanner g_NetArenaBanner;
// Draws the banner of the game type (Arena, Team Arena, Capture the Flag) for the state. In the
// last five seconds of a bout's countdown each second sounds once: multiplayer sound 12 + the
// whole seconds left.
void DrawArenaBanner(const NetArenaBanner& banner);
// The banner's sound player (multiplayer sound n); tests count the plays through it.
extern int32_t (*g_NetBannerSound)(int32_t n);
// Writes the net trace's lines when a second has passed (NetSetTraceFile).
void NetTraceFrame(int32_t frame);
