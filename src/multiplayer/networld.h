// networld.h -- the shared world of a network game: the world-object table and its change words,
// the world-state chunks a joining player receives, deferred pickups and the pickups-taken queue;
// the arena queue and its bouts; Capture the Flag. The event messages carry what these routines
// produce and hand them what they receive.
#pragma once

#include <cstdint>

struct NetPlayer;
struct ObjectHeader;
struct PlayerRecord;
struct WorldObjectEntry;

// ---- Blasts -------------------------------------------------------------------------------------
// The network player whose projectile exploded, kept while that blast's splash is dealt (null
// outside it, and for a blast of no player's projectile).
extern NetPlayer* g_NetBlastAttacker;
// The splash of a blast at a point in a network game: nothing without an attacker, nor for a team
// mate's blast while friendly fire is off. The local player's body takes damage by its distance
// from the point (own blast: reach 614.4, 50 down to 25 points; another's: 1024, 200 down to 50),
// and the kill report names the splash (kind 2, cause 21) and the attacker unless it is the local
// player himself.
void NetSplashDamage(const float point[3]);

// ---- World objects ----------------------------------------------------------------------------
inline constexpr uint32_t WORLD_CHANGE_NONE = 0xFFFFFFFFu;     // no change word (-1)
inline constexpr uint32_t WORLD_CHUNK_MORE = 0xFFFFFFFEu;      // end marker: more chunks follow (-2)
inline constexpr uint32_t WORLD_CHUNK_DONE = 0xFFFFFFFFu;      // end marker: the table is complete (-1)
inline constexpr int32_t WORLD_CHUNK_FILL = 212;              // entries are added while below this
inline constexpr int32_t WORLD_CHUNK_MAX = WORLD_CHUNK_FILL + 4;
inline constexpr uint32_t WORLD_RECORD_TIME_LIMIT = 251;
inline constexpr uint32_t WORLD_RECORD_LEVEL_OVER = 252;
inline constexpr uint32_t WORLD_RECORD_ARENA = 253;
inline constexpr uint32_t WORLD_RECORD_FLAGS = 254;
inline constexpr int32_t DEFERRED_PICKUPS_MAX = 20;
inline constexpr int32_t PICKUPS_TAKEN_MAX = 8;
inline constexpr float DEFER_CONTEST_REACH = 931.60704f;       // added to the item radius
inline constexpr float DEFER_SHRINK_PER_TICK = 62.107136f;

// The entry at a table index (null past the count), an entry's index (-1 for null or a foreign
// pointer), and the entry whose object is the given one.
WorldObjectEntry* WorldObjectAt(int32_t index);
int32_t WorldObjectIndex(const WorldObjectEntry* entry);
WorldObjectEntry* WorldObjectEntryOf(const ObjectHeader* object);
// The entry's flag word (0 for null).
int32_t WorldObjectGetFlag(const WorldObjectEntry* entry);
void WorldObjectSetFlag(WorldObjectEntry* entry, int32_t value);
// For the entry whose linked object it is: the change becomes 3 (taken) or 0 (available). A
// pickup marked taken shows in the net trace as "FRAME took ENTRY"; the changes the event
// messages carry as "FRAME object LEVEL ENTRY VALUE" (sent) and "FRAME object NAME LEVEL ENTRY
// VALUE" (received from NAME).
void WorldObjectMarkTaken(ObjectHeader* object);
void WorldObjectMarkAvailable(ObjectHeader* object);
// The position of the entry's object: false past the count.
bool WorldObjectPosition(int32_t index, float out[3]);
// Whether changes are accepted (closed while a received change is applied).
bool WorldObjectsOpen();
// Entries with a pending change; the next change word (its change reset) or WORLD_CHANGE_NONE.
int32_t WorldObjectChangeCount();
uint32_t WorldObjectNextChange();
// Applies a change word received from sender (null: from the world state): words of the special
// records and indexes past the table are ignored.
void WorldObjectApplyChange(uint32_t word, uint16_t updateTime, int32_t ageMs, NetPlayer* sender);

// The next chunk of the world state the local player serves into buffer (at least
// WORLD_CHUNK_MAX bytes): its size, 0 when it serves nobody. The last chunk ends serving.
int32_t WriteWorldStateChunk(NetPlayer* local, uint8_t* buffer);
// A chunk received on sender's event object (size bytes, its update time and age): 1 when it was
// applied in full, 0 when it was ignored or stopped at a record that does not fit (logged).
int32_t ReadWorldStateChunk(const uint8_t* payload, int32_t size, uint16_t updateTime, int32_t ageMs,
                            NetPlayer* sender);

// Deferred pickups: a local player touching an item a remote player could take at the same time.
bool DeferPickupIfContested(PlayerRecord* player, ObjectHeader* item);
void DeferredPickupsTick(float ticks);
void DeferredPickupDropLast();
void DeferredPickupsFlush();
int32_t DeferredPickupCount();

// The pickups-taken queue: items that some player dropped and a local player took.
struct NetPickupTaken {
    uint16_t owner;
    uint8_t weapon;
};
void QueuePickupTaken(ObjectHeader* item);
// Moves the queued entries into out (room for PICKUPS_TAKEN_MAX): their number; the queue empties.
int32_t TakePickupsTaken(NetPickupTaken out[PICKUPS_TAKEN_MAX]);
void PickupTakenApply(uint16_t ownerId, uint8_t weapon, uint16_t updateTime);
// Forgets every dropped item and the queue (level start).
void NetClearDroppedItems();

// What the game rules keep of the level's clock, read and set by the world state.
// The GetTickCount of the level's end (time limit) and of the level switch while the level is over.
uint32_t NetLevelEndTick();
void NetSetLevelEndTick(uint32_t tick);
uint32_t NetLevelSwitchTick();
// Marks the level over (no reason) with the switch at the tick.
void NetMarkLevelOverAt(uint32_t tick);
// Whether level changes are locked (the few seconds after a level starts).
bool NetLevelChangeLocked();
// Chooses the start points (1: a bout's start, 0: the next level's): 1.
int32_t PickStartPoints(int32_t boutStart);

// The texts these routines showed on the local player's view, newest first (back 0); "" past
// the eighth or when none was shown.
const char* NetWorldShown(int32_t back);

// ---- Arena queue and bouts --------------------------------------------------------------------
inline constexpr int32_t ARENA_QUEUE_SIZE = 8;
inline constexpr uint32_t NETP_OUT_OF_BOUT = 0x40000;
// The arena state machine's states (NetArenaState::state; the banner shows the same ids).
inline constexpr int32_t ARENA_WAITING = 0;        // waiting for fighters
inline constexpr int32_t ARENA_COUNTDOWN = 1;
inline constexpr int32_t ARENA_FIGHT = 2;
inline constexpr int32_t ARENA_DECIDED = 3;        // the bout is decided
inline constexpr int32_t ARENA_LOSER_LEAVING = 4;
inline constexpr int32_t ARENA_BOUT_OVER = 5;
inline constexpr int32_t ARENA_PAUSE = 6;
struct NetArenaState {
    uint32_t queue[ARENA_QUEUE_SIZE];
    int32_t count;
    uint16_t key;
    int32_t state;              // 0 waiting .. 6 pause
    uint32_t timer;             // GetTickCount when the state ends
    int32_t lastSecond = -1;         // the last second the fighters re-sent the state at
    int32_t winner = -1;             // side 0 or 1, -1 none
    int32_t pendingLoser = -1;       // side, -1 none
    char names[2][100];
    char winnerName[100];
    int32_t opponentId = -1;         // Arena: the remembered opponent, -1 none
    int32_t opponentHealth;
    int32_t announcer = -1;          // the chosen announcer line, -1 none
    uint32_t boutStartPlus7s;
    int32_t refreshNames;
    int32_t boutDamage;
    int32_t forcedWeapon = -1;       // the arena weapon of a restarted fighter, -1 none
    int32_t sendState;          // the arena state waits to be sent (event section 8)
    int32_t sendQueue;          // the queue waits to be sent (event section 7)
    int32_t paused;             // the level clock stands still (state 0 with fewer than two)
    int32_t remainingMs;        // the level's remaining time while the clock stands
};
extern NetArenaState g_NetArena;

void ArenaReset();
void ArenaTick();
int32_t ArenaQueueAdd(NetPlayer* player);
void ArenaQueuePrune();
void ArenaFighterOut(NetPlayer* player);
void ArenaBoutWon(int32_t side);
void ArenaBoutDraw();
void ArenaAnnouncer();
NetPlayer* ArenaQueueOwner(int32_t position, bool teamRule);
bool ArenaIsFighter(const NetPlayer* player);
bool ArenaCopyFighterName(int32_t position, char* out, int32_t size);
void ArenaTakeTeamScore(NetPlayer* player);
// The queue as received (event section 7 and the world state): at most 8 entries; then the
// watchers left out get the free places.
void ArenaApplyQueue(const uint32_t* entries, int32_t count, uint16_t key);
// The arena state received (event section 8): ms left, state o, side m.
void ArenaApplyState(int32_t msLeft, int32_t state, int32_t side, int32_t ageMs);
// The arena record of the world state (after its first word) into out: bytes written, or 0 when
// it does not fit in room; and the reader: bytes taken, 0 when the record does not fit or holds
// more than 8 entries.
int32_t ArenaWriteRecord(uint8_t* out, int32_t room);
int32_t ArenaReadRecord(uint32_t first, const uint8_t* in, int32_t size, int32_t ageMs);
// The local player took damage in a bout (the damage code's call).
void ArenaNoteDamage();

// ---- Capture the Flag -------------------------------------------------------------------------
inline constexpr int32_t CTF_FLAG_RED = 1804;
inline constexpr int32_t CTF_FLAG_BLUE = 1805;
inline constexpr uint16_t CTF_FLAG_CARRIED = 0x1;
inline constexpr uint16_t CTF_FLAG_STANDING = 0x2000;
inline constexpr float CTF_CAPTURE_REACH_SQ = 23592.96f;   // 153.6 units
inline constexpr float CTF_DEFENCE_REACH_SQ = 3211264.0f;  // 1792 units
inline constexpr int32_t CTF_FLAG_SECTION = 16;             // reason, region, position
inline constexpr uint32_t NETP_FLAG_RED_SECTION = 0x100000;
inline constexpr uint32_t NETP_FLAG_BLUE_SECTION = 0x200000;
struct CtfBonusRow {
    const char* text;
    int32_t points;
    int32_t category;
};
extern const CtfBonusRow g_CtfBonusTable[7];
struct CtfFlagBase {
    ObjectHeader* flag;
    float base[3];
    void* baseRegion;
    int32_t hasBase;
    float beacon;               // the beacon light's intensity, 452 .. 572
    float beaconStep;           // +6 or -6 a frame
};
extern CtfFlagBase g_CtfFlags[2];   // 0 red, 1 blue
extern int32_t g_CtfLastReason;

void CtfReset();
// The flag object of team 0 (red) or 1 (blue), null before it exists.
ObjectHeader* CtfFlagObject(int32_t team);
// The team whose flag the object is: 0, 1, or -1.
int32_t CtfFlagTeam(const ObjectHeader* flag);
void CtfSetTarget(PlayerRecord* player, int32_t team);
void CtfDropFlag(NetPlayer* player, int32_t reason);
// The player code's form: the record's net player drops its flag.
void CtfDropFlag(PlayerRecord* player, int32_t reason);
void CtfReturnFlag(ObjectHeader* flag, NetPlayer* player, int32_t announce, int32_t reason);
void CtfAwardBonus(NetPlayer* player, int32_t kind);
// Applies a flag section of CTF_FLAG_SECTION bytes: the position after it (null when the flag
// does not exist or the position is not finite: nothing applied).
const uint8_t* CtfApplyFlagState(const uint8_t* section, ObjectHeader* flag, NetPlayer* sender);
// Writes the flag's section: CTF_FLAG_SECTION bytes.
int32_t CtfWriteFlagState(const ObjectHeader* flag, uint8_t* out);
void CtfReplaceFlagObject(ObjectHeader* newFlag, ObjectHeader* oldFlag);
bool CtfFlagAtBase(const ObjectHeader* flag);
float CtfDistanceToBaseSq(const ObjectHeader* flag, const float point[3], int32_t ownFlag);
float CtfDistanceToOwnFlagSq(const NetPlayer* player);
bool CtfOwnFlagCarriedByEnemy(const NetPlayer* player);
void FlagBeaconsTick();
// The capture rule of the rules' frame: 1 when the local player scored.
int32_t CtfCaptureCheck(NetPlayer* local);
// A player claims to carry a flag (the carrier bit of its event message): when a team mate with
// a smaller id already carries it, the claim is refused (false).
bool CtfClaimCarrier(NetPlayer* player, ObjectHeader* flag);
// The flags reset of a round that stops: "RESETTING FLAGS", the local flag dropped, every flag
// away from its base returned (reason 3).
void CtfResetFlags();
// The world state's flags record (after its first word) and its reader: bytes written / taken.
int32_t CtfWriteRecord(uint32_t* first, uint8_t* out, int32_t room);
int32_t CtfReadRecord(uint32_t first, const uint8_t* in, int32_t size);
