// netrules.cpp -- the rules every machine of a network game runs for itself: the limits, the end
// of a level 20 s after a limit, the level rotation and following another machine's level, the
// time warning, the local player's team, character and colour, and the network ammunition tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "menus/flowpages.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/netshots.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "player/damage.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/weapons.h"
#include "world/world.h"
#include "world/worldstate.h"

// Level-end and rotation state shared by every tick and message handler below; NetRulesInit resets
// it to defaults with reason -1.
NetLevelState g_NetLevel;

namespace {

// The level switch comes this long after LevelLimitReached ends the level.
constexpr uint32_t SWITCH_DELAY_MS = 20000;
// While a level is over, the end reason's flag is set on the local player again at this spacing.
constexpr uint32_t REPEAT_MS = 2000;
// After a switch, LevelLimitReached and SetNextLevelIfUnlocked do nothing for this long.
constexpr uint32_t LOCKOUT_MS = 5000;
// NetFollowLevelChange does not follow another machine within this long of the last level start.
constexpr uint32_t FOLLOW_QUIET_MS = 10000;
// Loaded into quietTicks at a switch or by NetArmQuietTimer; NetRulesTick counts it down by the
// frame's ticks to 0.
constexpr float QUIET_TICKS = 45.0f;
// Played once per level when the time limit is in its 30th second.
constexpr int32_t WARNING_SOUND = 58;

// Filled into empty g_TeamNames slots outside Capture the Flag; names already set are kept.
constexpr const char* DEFAULT_TEAM_NAMES[8] = {"team ozone",  "team nitro", "team fusion",    "team rocket",
                                              "team slash",  "team frag",  "team scarecrow", "team lag"};

// In these types limits compare the team's summed score from NetTeamTotals, not the player's own.
bool TeamType() { return g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG; }
bool ArenaType() { return g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA; }

// Wrap-safe "now is at or after when": the unsigned difference read as signed. For example, with
// when = 0xFFFFFFF0 and now = 5, the difference is 21, so it has passed. It holds while the two
// times lie less than 2^31 ms apart.
bool Passed(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

// At least 1, so the modulo steps of the rotation never divide by zero when no levels are set.
int32_t RotationLength() { return std::max(1, g_NetGame.levelCount); }

// Maps an end reason to its player flag; catch-up and -1 give 0, so LevelOverTick then sets no
// flag.
uint32_t FlagOfReason(int32_t reason)
{
    switch (reason) {
    case LEVEL_END_FRAG: return NETP_LEVEL_FRAG;
    case LEVEL_END_TIME: return NETP_LEVEL_TIME;
    case LEVEL_END_POINT: return NETP_LEVEL_POINT;
    case LEVEL_END_FORCED: return NETP_LEVEL_FORCED;
    default: return 0;
    }
}

// Does nothing when there is no local player.
void SetLocalFlags(uint32_t flags)
{
    if (NetPlayer* local = NetLocalPlayer()) local->flags |= flags;
}

// The local player's frags or points, or its team's total in the team types.
int32_t Score(const NetPlayer* local, bool points)
{
    if (!TeamType()) return points ? local->info.points : local->info.frags;
    int32_t frags = 0, pts = 0, deaths = 0;
    NetTeamTotals(local->info.team, &frags, &pts, &deaths);
    return points ? pts : frags;
}

// Runs only while the level is not over. The later checks test L.over because an earlier one in
// the same tick may already have ended the level, and LevelLimitReached ignores calls while over.
void NetLimitsTick(NetPlayer* local, uint32_t now)
{
    NetLevelState& L = g_NetLevel;
    // levelEndTime was set by NetRulesInit or NetStartLevel; Passed keeps this right across clock
    // wrap.
    if ((g_NetGameFlags & NET_FLAG_TIME_LIMIT) != 0 && Passed(now, L.levelEndTime)) {
        LevelLimitReached(LEVEL_END_TIME, 1);
        local->flags |= NETP_LEVEL_TIME;
    }
    // The host's console asks for a 1-based rotation position. Setting it to -1 consumes the
    // request, and moving lockoutUntil to now lets LevelLimitReached act even during the 5 s after
    // a switch.
    if (g_NetHosting != 0 && g_ConsoleLevel >= 1) {
        // A position past the rotation falls back to the last index, which the switch wraps to
        // entry 0. For example, 9 with four levels gives index 3 and then entry 0, and 1 gives -1,
        // also 3, and so entry 0.
        const int32_t n = g_ConsoleLevel;
        g_ConsoleLevel = -1;
        L.lockoutUntil = now;
        LevelLimitReached(LEVEL_END_FORCED, 1);
        local->flags |= NETP_LEVEL_FORCED;
        // The rotation's next step plays entry n - 1 (the n-th level of the rotation).
        g_NetGame.levelIndex = n - 2 >= 0 && n - 2 < RotationLength() ? n - 2 : RotationLength() - 1;
    }
    // A limit of 0 or less never ends the level, even with its flag set.
    if (L.over == 0 && (g_NetGameFlags & NET_FLAG_FRAG_LIMIT) != 0 && g_NetFragLimit > 0 &&
        Score(local, false) >= g_NetFragLimit) {
        LevelLimitReached(LEVEL_END_FRAG, 1);
        local->flags |= NETP_LEVEL_FRAG;
    }
    if (L.over == 0 && (g_NetGameFlags & NET_FLAG_POINT_LIMIT) != 0 && g_NetPointLimit > 0 &&
        Score(local, true) >= g_NetPointLimit) {
        LevelLimitReached(LEVEL_END_POINT, 1);
        local->flags |= NETP_LEVEL_POINT;
    }
}

// Runs each tick while the level is over and carries it to the switch at switchTime.
void LevelOverTick(NetPlayer* local, uint32_t now)
{
    NetLevelState& L = g_NetLevel;
    // Once the switch is 2 s away or nearer, repeatTime is pushed 10 s past the switch, so the
    // reason's flag is not repeated near or after it. After an end at t the flags come at t+2 s,
    // t+4 s, ... up to t+16 s.
    if (static_cast<int32_t>(L.switchTime - now) <= static_cast<int32_t>(REPEAT_MS)) {
        L.repeatTime = L.switchTime + 10000;
    }
    // Sets the reason's flag again and moves on 2 s; the flag set at the end itself is in
    // NetLimitsTick.
    if (Passed(now, L.repeatTime)) {
        local->flags |= FlagOfReason(L.reason);
        L.repeatTime += REPEAT_MS;
    }
    // Once, in the last 10 s before the switch and only after a score board was asked for, this
    // picks the start point for the next level. startPointsChosen keeps it from running twice.
    if (L.scoreBoardRequested != 0 && L.startPointsChosen == 0 &&
        static_cast<int32_t>(L.switchTime - now) <= 10000) {
        if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG) TeamScoreAnnouncement();
        L.startPointsChosen = 1;
        // Without a start point of the next level the switch waits 5 s more (once).
        if (PickStartPoints(0) == 0) L.switchTime += 5000;
    }
    // The switch advances the rotation and starts the level there. It then repeats the info block
    // five times and locks out level changes for 5 s.
    if (Passed(now, L.switchTime)) {
        // Any rotation index set before the switch is reached through this +1, which is why other
        // code stores the entry before the wanted one.
        g_NetGame.levelIndex = (g_NetGame.levelIndex + 1) % RotationLength();
        L.over = 0;
        L.reason = -1;
        g_NetLevelOver = 0;
        NetStartLevel(0);
        NetRepeatInfo(5);
        // The clock is read again after NetStartLevel, which may load a level, so the lockout
        // counts from the end of the start.
        L.lockoutUntil = NetTickMs() + LOCKOUT_MS;
        L.quietTicks = QUIET_TICKS;
    }
}

} // namespace

namespace {

// Size of one destination record from PickWarpDests; records are copied whole.
constexpr int32_t START_POINT_BYTES = 20;
// At a level start this many points are asked for whatever the player count.
constexpr int32_t START_POINTS_AT_LEVEL_START = 64;
// Keys given to PickWarpDests to ask for the red or the blue team's points. Other types pass 0,
// and the fill-up call passes -1.
constexpr int32_t CTF_KEY_RED = 999;
constexpr int32_t CTF_KEY_BLUE = 888;

// The chosen start point. It is valid only while startPointPending is set, and
// NetTakeForcedDestination consumes it.
uint8_t s_StartPoint[START_POINT_BYTES] = {};

} // namespace

// Picks the local player's start point by its rank among the players. levelStart is nonzero at a
// level start and 0 from LevelOverTick for the next level. It returns 0 only without a local
// player.
int32_t PickStartPoints(int32_t levelStart)
{
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr) return 0;
    // The low seven bits hold the team number.
    const int32_t localTeam = local->info.team & 0x7F;
    // Only red (0) and blue (1) restrict the list; a teamless Capture the Flag player ranks among
    // all players.
    const bool ctfTeam = g_NetGameType == NET_GAME_CAPTURE_THE_FLAG && localTeam < 2;
    // The players in id order; in Capture the Flag only the local player's team when it plays.
    std::vector<uint32_t> ids;
    NetForEachPlayer([&](NetPlayer* p) {
        if (ctfTeam && (p->info.team & 0x7F) != localTeam) return;
        ids.push_back(p->playerId);
    });
    // At a level start, arena queue entries still known to the session join the list, each id
    // once.
    if (levelStart != 0) {
        for (int32_t i = 0; i < g_NetArena.count && i < ARENA_QUEUE_SIZE; ++i) {
            const uint32_t id = g_NetArena.queue[i];
            if (NetPlayerById(id) != nullptr && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
    }
    // Sorting by id gives every machine the same rank order for the same set of players.
    std::sort(ids.begin(), ids.end());
    int32_t key = 0;
    if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG) {
        if (localTeam == 0) key = CTF_KEY_RED;
        else if (localTeam == 1) key = CTF_KEY_BLUE;
        else key = RandomInt() % 2 == 0 ? CTF_KEY_RED : CTF_KEY_BLUE;
    }
    // At a level start the points of the running level, else those of the level the rotation plays next.
    const int32_t length = RotationLength();
    // With levelStart 0 the next rotation entry is used, matching what LevelOverTick's switch will
    // play.
    const int32_t index = levelStart != 0 ? g_NetGame.levelIndex : (g_NetGame.levelIndex + 1) % length;
    // An index outside the rotation falls back to slot 0.
    const int32_t slot = index >= 0 && index < g_NetGame.levelCount ? g_NetGame.levels[index] : 0;
    // One point per listed player, 1 to 64 of them; for example, 3 players ask for 3 points.
    const int32_t wanted =
        levelStart != 0 ? START_POINTS_AT_LEVEL_START : std::clamp(static_cast<int32_t>(ids.size()), 1, START_POINTS_AT_LEVEL_START);
    std::vector<uint8_t> points(static_cast<size_t>(wanted) * START_POINT_BYTES);
    // Every machine picks for its own player by rank, so every machine must see the points in the
    // same order: the level's order, not a draw of its own.
    const int32_t ordered = g_NetOrderedWarpPick;
    g_NetOrderedWarpPick = 1;
    int32_t found = PickWarpDests(&g_WorldState, slot, key, points.data(), wanted);
    // Short of keyed points, the rest are filled with keyless ones after those found. For example,
    // with 4 wanted and 1 keyed, the second call writes 3 records from record 1 on.
    if (found < wanted) {
        found += PickWarpDests(&g_WorldState, slot, -1, points.data() + static_cast<size_t>(found) * START_POINT_BYTES,
                               wanted - found);
    }
    // The previous mode is restored so other callers of PickWarpDests keep their own.
    g_NetOrderedWarpPick = ordered;
    // Without a point the player's respawn finds its own.
    if (found <= 0) return 1;
    const auto at = std::find(ids.begin(), ids.end(), local->playerId);
    // A local player missing from the list takes rank 0.
    int32_t rank = at != ids.end() ? static_cast<int32_t>(at - ids.begin()) : 0;
    // At a level start every rank is shifted by the arena key.
    if (levelStart != 0) rank += g_NetArena.key;
    // The rank wraps over the points found: rank 5 with 3 points takes point 2.
    std::memcpy(s_StartPoint, points.data() + static_cast<size_t>(rank % found) * START_POINT_BYTES, START_POINT_BYTES);
    // Marks the point for the local player's next respawn; see NetTakeForcedDestination.
    g_NetLevel.startPointPending = 1;
    return 1;
}

// Hands the pending start point once, and only to the local player's own record. It copies 20
// bytes into out, clears the pending mark and returns 1; in every other case it returns 0 and
// leaves out untouched.
int32_t NetTakeForcedDestination(PlayerRecord* player, uint8_t out[20])
{
    const NetPlayer* local = NetLocalPlayer();
    if (g_NetLevel.startPointPending == 0 || local == nullptr || player == nullptr || player != local->player) return 0;
    std::memcpy(out, s_StartPoint, START_POINT_BYTES);
    g_NetLevel.startPointPending = 0;
    return 1;
}

// Peeks at the pending point without consuming it; nullptr when none is pending.
const uint8_t* NetChosenStartPoint() { return g_NetLevel.startPointPending != 0 ? s_StartPoint : nullptr; }

// Only the local player runs the check, and never in Capture the Flag.
void NetScoreClaimCheck(NetPlayer* player)
{
    // Every few seconds the damage dealt to the local player that no claim has carried yet is
    // claimed again for its dealer, so that a dealer's points catch up however the hits came.
    if (player == nullptr || (player->flags & NETP_REMOTE) != 0 || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG) return;
    // Walks the remote players by index until the first nullptr.
    for (int32_t i = 0;; ++i) {
        NetPlayer* r = NetRemotePlayerAt(i);
        if (r == nullptr) break;
        // The damage is clamped to 0..0xFFFE before the compare, so 70000 compares as 65534. Any
        // difference from awardOwed marks the claim as waiting.
        const uint32_t amount = static_cast<uint32_t>(std::clamp(r->damageDealt, 0, 0xFFFE));
        if (amount != r->awardOwed) r->flags |= NETP_CLAIM_WAITS;
    }
}

// leave nonzero takes the player out of watching; find nonzero also places it near another player.
// The result is ArenaQueueAdd's, or NET_TEAM_NONE without a local player.
int32_t NetJoinGame(int32_t leave, int32_t find)
{
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr) return NET_TEAM_NONE;
    // In the arena types leaving only queues the player, and plain Arena puts it on team 0.
    if (ArenaType() && leave != 0) {
        // The arena types queue the player; it watches until its bout.
        local->flags |= NETP_QUEUED | NETP_INFO_CHANGED;
        if (g_NetGameType == NET_GAME_ARENA) local->info.team = 0;
    } else if (leave != 0 && (local->flags & NETP_OBSERVING) != 0 &&
               (g_NetGameType != NET_GAME_CAPTURE_THE_FLAG || g_NetArena.state == ARENA_FIGHT)) {
        // Outside the arena types, watching ends only when asked, and in Capture the Flag only
        // while a bout is fighting.
        local->flags &= ~NETP_OBSERVING;
        local->flags |= NETP_INFO_CHANGED;
        // A teamless player who stops watching joins team 0.
        if ((local->info.team & 0x7F) == NET_TEAM_NONE) local->info.team = 0;
    }
    PlayerRecord* record = local->player;
    // The record is restarted on every call, whether or not watching ended.
    if (record != nullptr) PlayerRestart(record);
    if (find != 0 && record != nullptr && NetRemotePlayerCount() > 0) {
        // Near the next remote player in turn that plays, facing its way or a little aside.
        static int32_t s_Next = 0;
        const int32_t n = NetRemotePlayerCount();
        // s_Next survives across calls, so successive joins start at successive remote players; at
        // most n are tried, skipping watchers and players without a record.
        for (int32_t tries = 0; tries < n; ++tries) {
            NetPlayer* other = NetRemotePlayerAt(s_Next % n);
            s_Next = (s_Next + 1) % n;
            if (other == nullptr || (other->flags & NETP_OBSERVING) != 0 || other->player == nullptr) continue;
            const ActorRecord& body = other->player->body;
            // The spot is 358.4 units out along the other's yaw, sine on x and cosine on z, and
            // 51.2 added on y.
            const float yaw = body.yaw;
            // pick 0 turns 0.6 one way and 1 the other; 2 and 3 face the other's way.
            const int32_t pick = RandomInt() & 3;
            const float facing = pick == 0 ? yaw - 0.6f : pick == 1 ? yaw + 0.6f : yaw;
            const float at[3] = {body.header.position[0] + std::sin(yaw) * 358.4f, body.header.position[1] + 51.2f,
                                 body.header.position[2] + std::cos(yaw) * 358.4f};
            // Body and weapon actor are moved together, so both share the new position, yaw and
            // region.
            for (ActorRecord* a : {&record->body, &record->weaponActor}) {
                for (int32_t k = 0; k < 3; ++k) a->header.position[k] = at[k];
                a->yaw = facing;
                a->header.region = body.header.region;
            }
            break;
        }
    }
    return ArenaQueueAdd(local);
}

// Accepts teams 0..NET_TEAM_NONE, and setting the current team again does nothing.
void NetSetLocalTeam(int32_t team)
{
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr || team < 0 || team > NET_TEAM_NONE) return;
    const int32_t old = local->info.team & 0x7F;
    if (old == team) return;
    local->info.team = static_cast<uint8_t>(team);
    // The record holds -1 for no team.
    if (local->player != nullptr) local->player->team = team < NET_TEAM_NONE ? team : -1;
    local->flags |= NETP_INFO_CHANGED;
    // A team change always takes the player out of its bout.
    local->flags &= ~NETP_IN_BOUT;
    if (team < NET_TEAM_NONE) MessageLogPrintf("You have joined %s.", g_TeamNames[team]);
    // A carried flag is dropped and returned, and the record's own-flag link and type are cleared.
    if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG && local->player != nullptr) {
        if (ObjectHeader* flag = local->player->carriedFlag) {
            CtfDropFlag(local, 7);
            CtfReturnFlag(flag, local, 1, 7);
        }
        local->player->ownTeamFlag = nullptr;
        local->player->ownTeamFlagType = -1;
    }
    // A watcher that followed another player's body sees through its own eyes on the new team.
    NetResetLocalCamera();
    // A player leaving no team joins the game as if leaving watch.
    if (old == NET_TEAM_NONE) NetJoinGame(1, 0);
    // In the arena types the queue is pruned and the player requeued if on a team. A player still
    // playing is made to watch and restarted, so it waits for a bout.
    if (ArenaType()) {
        ArenaQueuePrune();
        if (team != NET_TEAM_NONE) ArenaQueueAdd(local);
        ArenaTakeTeamScore(local);
        if ((local->flags & NETP_OBSERVING) == 0) {
            local->flags |= NETP_OBSERVING | NETP_QUEUED | NETP_INFO_CHANGED;
            if (local->player != nullptr) PlayerRestart(local->player);
        }
    }
}

// With raw 0, no team reads as team 0; raw nonzero returns NET_TEAM_NONE as is.
int32_t NetGetLocalTeam(int32_t raw)
{
    const NetPlayer* local = NetLocalPlayer();
    if (local == nullptr) return 0;
    const int32_t team = local->info.team & 0x7F;
    return raw == 0 && team == NET_TEAM_NONE ? 0 : team;
}

// Out-of-range or unchanged characters are ignored.
void NetSetLocalCharacter(int32_t character)
{
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr || character < 0 || character >= NET_CHARACTERS || local->info.character == character) return;
    local->info.character = static_cast<uint8_t>(character);
    local->flags |= NETP_INFO_CHANGED;
    // A character change clears the arena's forced weapon.
    g_NetArena.forcedWeapon = -1;
    if (PlayerRecord* r = local->player) {
        PlayerSetCharacter(r, character);
        const CharacterHandicap& row = g_CharacterHandicaps[character];
        // Health is capped at the smaller of the row's entries 4 and 5, times 256; with 100 and
        // 120 the cap is 25600.
        r->health = std::min(r->health, std::min(row.v[4].i, row.v[5].i) * 256);
    }
}

int32_t NetGetLocalCharacter()
{
    const NetPlayer* local = NetLocalPlayer();
    return local != nullptr ? local->info.character : 0;
}

void NetSetLocalColor(int32_t colour)
{
    NetPlayer* local = NetLocalPlayer();
    // Colours run from -1 to 8. The record's team field takes the colour, overwriting what
    // NetSetLocalTeam put there.
    if (local == nullptr || colour < -1 || colour > 8) return;
    local->info.colour = static_cast<int8_t>(colour);
    if (local->player != nullptr) local->player->team = colour;
    local->flags |= NETP_INFO_CHANGED;
}

int32_t NetGetLocalColor()
{
    const NetPlayer* local = NetLocalPlayer();
    return local != nullptr ? local->info.colour : -1;
}

void NetRulesInit()
{
    // With no rotation set, every known level name plays in order, 1 to NET_LEVELS_MAX of them.
    if (g_NetGame.levelCount <= 0) {
        const int32_t n = std::clamp(g_NetLevelNameCount, 1, NET_LEVELS_MAX);
        for (int32_t i = 0; i < n; ++i) g_NetGame.levels[i] = static_cast<uint8_t>(i);
        g_NetGame.levelCount = n;
    }
    // levelCount is at least 1 by here, so the clamp's range is never empty.
    g_NetGame.levelIndex = std::clamp(g_NetGame.levelIndex, 0, g_NetGame.levelCount - 1);
    // The player's name defaults to "Player" where it is read (NetLocalPlayerName): filling it here
    // would hide the command line's name.
    if (g_NetGameType == NET_GAME_VULL_MATCH || g_NetGameType == NET_GAME_ARENA) g_NetGameFlags |= NET_FLAG_FRIENDLY_FIRE;
    // Runs for the game types numbered from NET_GAME_ARENA up.
    if (g_NetGameType >= NET_GAME_ARENA) ArenaReset();
    // Capture the Flag always names its two teams; the other types fill only empty names.
    if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG) {
        std::snprintf(g_TeamNames[0], NET_TEAM_NAME_SIZE, "red team");
        std::snprintf(g_TeamNames[1], NET_TEAM_NAME_SIZE, "blue team");
    } else {
        for (int32_t t = 0; t < 8; ++t) {
            if (g_TeamNames[t][0] == '\0') std::snprintf(g_TeamNames[t], NET_TEAM_NAME_SIZE, "%s", DEFAULT_TEAM_NAMES[t]);
        }
    }
    // With every character the same, each handicap row becomes a copy of row 0.
    if ((g_NetGameFlags & NET_FLAG_ALL_SAME) != 0) {
        for (int32_t i = 1; i < NET_HANDICAP_ROWS; ++i) g_CharacterHandicaps[i] = g_CharacterHandicaps[0];
    }
    // The player code's regeneration per character: none when every character is the same.
    for (int32_t i = 0; i < CHARACTER_COUNT && i < NET_HANDICAP_ROWS; ++i) {
        g_CharacterRegeneration[i] = (g_NetGameFlags & NET_FLAG_ALL_SAME) != 0 ? 0.0f : g_CharacterHandicaps[i].v[1].f;
    }
    // Two to eight teams.
    g_NetGame.teamCount = std::clamp(g_NetGame.teamCount, 2, 8);
    // A zero multiplier or expansion reads as unset and becomes 1.
    if (g_NetDamageMultiplier == 0.0f) g_NetDamageMultiplier = 1.0f;
    if (g_NetGame.nodeExpansion == 0.0f) g_NetGame.nodeExpansion = 1.0f;
    g_NetLevel = NetLevelState{};
    g_NetLevel.reason = -1;
    g_NetLevelOver = 0;
    // The limit is in minutes: 15 gives 900000 ms.
    if (g_NetGameFlags & NET_FLAG_TIME_LIMIT) g_NetLevel.levelEndTime = NetTickMs() + static_cast<uint32_t>(g_NetTimeLimit) * 60000u;
}

// The per-frame rules of the local machine. In order it handles the host mark and team menu, the
// level end or the limits, the time warning, the info repeats, and then the arena, capture and
// pickup ticks. Without a local player nothing runs.
void NetRulesTick()
{
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr) return;
    NetLevelState& L = g_NetLevel;
    const uint32_t now = NetTickMs();
    if (g_NetHosting != 0) local->info.reserved |= NET_INFO_HOST;
    // A player who must pick a side is asked once it plays.
    if (L.teamMenuPending != 0 && g_GameState.currentMode == MODE_GAMEPLAY && local->player != nullptr) {
        L.teamMenuPending = 0;
        MenuOpen(&g_MenuPages, &g_JoinObservePage, static_cast<int32_t>(PlayerIndex(&g_Players, local->player)),
                 local->player->input.pad, 0);
    }
    // The limits are checked only while the level runs; while over, only the switch countdown
    // runs.
    if (L.over != 0) {
        LevelOverTick(local, now);
    } else {
        NetLimitsTick(local, now);
    }
    L.quietTicks = std::max(0.0f, L.quietTicks - (g_Net != nullptr ? g_Net->frameTicks : 0.0f));
    if ((g_NetGameFlags & NET_FLAG_TIME_LIMIT) != 0 && L.over == 0) {
        // left is signed and goes negative past the end, while g_NetTimeLeftMs stays at 0 or more.
        const int32_t left = static_cast<int32_t>(L.levelEndTime - now);
        L.remainingMs = left;
        g_NetTimeLeftMs = std::max(0, left);
        // Fires once, while left is 30000..30999 ms; NetStartLevel clears warningGiven for the
        // next level.
        if (left <= 61000 && left / 1000 == 30 && L.warningGiven == 0) {
            L.warningGiven = 1;
            PlayMultiplayerSound(WARNING_SOUND);
        }
    }
    // Each repeat of the info block is followed, half a second later, by a full delta: a player
    // takes another in when an info block says its join has ended, and a delta that arrived before
    // that info counts for nothing, so the full information the others wait for must come after
    // the info that binds the player, whichever repeat it was.
    if (L.repeatCount > 0 && Passed(now, L.repeatNext)) {
        local->flags |= NETP_INFO_CHANGED;
        NetForceFullDeltaWithin(7.5f);
        L.repeatCount -= 1;
        // NetRepeatInfo(5) thus gives five repeats, 1 s apart, the first 1 s after the call.
        L.repeatNext = now + 1000;
    }
    // The arena bouts, the capture rule and the flag beacons, and the deferred pickups.
    if (g_NetJoining == 0) ArenaTick();
    if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG) {
        CtfCaptureCheck(local);
        FlagBeaconsTick();
    }
    if (g_Net != nullptr) DeferredPickupsTick(g_Net->frameTicks);
}

// setUp nonzero is the session's first start and loads the level only if it differs. setUp 0 is a
// switch, which also stops loop sounds, announces the level and restarts players.
void NetStartLevel(int32_t setUp)
{
    NetLevelState& L = g_NetLevel;
    const uint32_t now = NetTickMs();
    // A negative limit counts as 0 minutes.
    L.levelEndTime = now + static_cast<uint32_t>(std::max(0, g_NetTimeLimit)) * 60000u;
    L.remainingMs = std::max(0, g_NetTimeLimit) * 60000;
    L.warningGiven = 0;
    L.startPointsChosen = 0;
    L.scoreBoardRequested = 0;
    // NetFollowLevelChange measures its 10 s quiet from here.
    L.lastSwitch = now;
    const int32_t index = g_NetGame.levelIndex;
    const int32_t slot = index >= 0 && index < g_NetGame.levelCount ? g_NetGame.levels[index] : 0;
    NetSessionState* s = g_Net;
    // Falls back to the global manager without a session or its player list.
    PlayersManager* manager = s != nullptr && s->players != nullptr ? s->players : &g_Players;
    // The rotation's level is the one played, from the session's first level on: a game whose
    // rotation does not start with the level loaded before the session loads its own.
    if (setUp != 0 && g_WorldState.stage != 0 && slot != g_WorldState.currentLevelSlot) LoadLevel(&g_WorldState, slot, 0);
    if (setUp == 0) {
        for (auto* r = static_cast<PlayerRecord*>(manager->active.head); r != nullptr;
             r = static_cast<PlayerRecord*>(r->links.next)) {
            PlayerStopLoopSounds(r);
        }
        if (g_WorldState.stage != 0 && slot != g_WorldState.currentLevelSlot) LoadLevel(&g_WorldState, slot, 0);
        L.levelsStarted += 1;
        if (g_NetJoining == 0) {
            char name[64] = {};
            // The announced number is the 1-based rotation position, and the name comes from the
            // name list or else from the level.
            if (slot < static_cast<int32_t>(g_NetLevelNames.size())) {
                std::snprintf(name, sizeof name, "%s", g_NetLevelNames[static_cast<size_t>(slot)].c_str());
            } else if (g_WorldState.stage != 0) {
                GetLevelName(&g_WorldState, slot, name, sizeof name - 1);
            }
            MessageLogPrintf("Switching to level %d: %s", index + 1, name);
        }
        // Remote players are bound to the regions of the level just loaded.
        NetRebindRemoteRegions();
    }
    NetMeasureLevel();
    // Without a session only the level itself is started.
    if (s == nullptr) return;
    // Each local player's scores, minute count and arena record start afresh. The dead and
    // park-after-warp marks are cleared, and the placed mark is cleared after any restart.
    for (auto* p = static_cast<NetPlayer*>(s->pool.localList.head); p != nullptr;
         p = static_cast<NetPlayer*>(p->links.next)) {
        p->info.frags = 0;
        p->info.points = 0;
        p->info.deaths = 0;
        p->seconds = 60.0f;
        p->info.minutes = 1;
        p->info.arenaWins = 0;
        p->info.arenaLosses = 0;
        p->boutWins = 0;
        p->boutLosses = 0;
        p->info.levelIndex = static_cast<uint8_t>(index);
        p->flags &= ~(NETP_DEAD | NETP_PARK_AFTER_WARP);
        p->flags |= NETP_INFO_CHANGED;
        std::memset(p->ctfCounters, 0, sizeof p->ctfCounters);
        if (setUp == 0 && p->player != nullptr) PlayerRestart(p->player);
        p->flags &= ~NETP_PLACED;
    }
    NetReleaseCorpses();
    NetClearDroppedItems();
    // At setup NetRulesInit has already reset the arena.
    if (setUp == 0 && ArenaType()) ArenaReset();
    if (g_NetJoining != 0 && setUp == 0) MessageLogPrintf("Loading level %d.", slot);
}

// Ends the level once. It is ignored while already over or during the lockout after a switch. It
// sets the switch 20 s ahead and the first reason repeat 2 s ahead, and asks for the score board.
void LevelLimitReached(int32_t reason, int32_t /*local*/)
{
    NetLevelState& L = g_NetLevel;
    const uint32_t now = NetTickMs();
    if (L.over != 0 || !Passed(now, L.lockoutUntil)) return;
    L.over = 1;
    L.reason = reason;
    g_NetLevelOver = reason + 1;
    L.scoreBoardRequested = 1;
    L.startPointsChosen = 0;
    L.switchTime = now + SWITCH_DELAY_MS;
    L.repeatTime = now + REPEAT_MS;
    // The three limits play a sound and log hidden text, while a forced switch or a catch-up logs
    // visibly.
    switch (reason) {
    case LEVEL_END_FRAG:
        PlayMultiplayerSound(55);
        MessageLogPrintHidden("Frag limit hit.");
        break;
    case LEVEL_END_TIME:
        PlayMultiplayerSound(57);
        MessageLogPrintHidden("Time limit hit.");
        break;
    case LEVEL_END_POINT:
        PlayMultiplayerSound(56);
        MessageLogPrintHidden("Point limit hit.");
        break;
    case LEVEL_END_FORCED: MessageLogPrint("Host forced switch to new level."); break;
    default: MessageLogPrint("Catching up to new level."); break;
    }
    SetLocalFlags(NETP_INFO_CHANGED);
    // A bout in its countdown (state 1) goes back to waiting for fighters (state 0).
    if (ArenaType() && g_NetArena.state == ARENA_COUNTDOWN) g_NetArena.state = ARENA_WAITING;
}

// Before the lockout ends the index is kept.
void SetNextLevelIfUnlocked(int32_t index)
{
    if (Passed(NetTickMs(), g_NetLevel.lockoutUntil)) g_NetGame.levelIndex = index;
}

// Takes another machine's level end. A forced change counts only from a player marked host, and
// its index only within the rotation. Whenever the level is then over, the earlier of the two
// switch times wins: ms 15000 aged 300 ms gives now + 14700 if that comes first.
void NetApplyLevelChange(NetPlayer* sender, int32_t kind, int32_t ms, int32_t levelIndex, int32_t ageMs)
{
    NetLevelState& L = g_NetLevel;
    const uint32_t now = NetTickMs();
    if (L.over == 0) {
        if (kind == LEVEL_END_FORCED) {
            if (sender == nullptr || (sender->info.reserved & NET_INFO_HOST) == 0) {
                MessageLogPrintHidden("A forced level change from a player who does not host was ignored.");
                return;
            }
            // Only a level inside the rotation is taken over.
            if (levelIndex >= 0 && levelIndex < RotationLength()) SetNextLevelIfUnlocked(levelIndex);
        }
        // May be ignored during the lockout, in which case the switch time below is left alone as
        // well.
        LevelLimitReached(kind, 0);
    }
    if (L.over != 0) {
        const uint32_t theirs = now + static_cast<uint32_t>(ms - ageMs);
        if (static_cast<int32_t>(theirs - L.switchTime) < 0) L.switchTime = theirs;
    }
}

// Moves this machine to a remote player's level when that side is larger. It never acts while
// over, during the lockout, within 10 s of the last start, or when both are on the same level.
void NetFollowLevelChange(NetPlayer* remote)
{
    NetLevelState& L = g_NetLevel;
    NetPlayer* local = NetLocalPlayer();
    const uint32_t now = NetTickMs();
    if (remote == nullptr || local == nullptr || L.over != 0 || !Passed(now, L.lockoutUntil) ||
        now - L.lastSwitch < FOLLOW_QUIET_MS || remote->info.levelIndex == local->info.levelIndex) {
        return;
    }
    // here counts the local player and others on its level; there counts the remote player and
    // everyone else, whatever level they are on.
    int32_t here = 1, there = 1;
    uint32_t highHere = local->playerId, highThere = remote->playerId;
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) break;
        if (p == remote) continue;
        if (p->info.levelIndex == local->info.levelIndex) {
            here += 1;
            highHere = std::max(highHere, p->playerId);
        } else {
            there += 1;
            highThere = std::max(highThere, p->playerId);
        }
    }
    // Alike on every machine: the larger side stays; on a tie the side with the lower highest id.
    if (there > here || (there == here && highHere >= highThere)) {
        // For example, 2 against 2 with highest ids 7 here and 5 there moves this machine. The
        // switch comes 1 s later, and the index is set one before the remote's so the switch's +1
        // lands on it: remote 0 of 4 gives 3, then 0.
        LevelLimitReached(LEVEL_END_CATCH_UP, 1);
        L.switchTime = now + 1000;
        g_NetGame.levelIndex = (remote->info.levelIndex + RotationLength() - 1) % RotationLength();
    }
}

int32_t NetGameEnded() { return g_NetLevel.over; }

uint32_t NetLevelEndTick() { return g_NetLevel.levelEndTime; }

void NetSetLevelEndTick(uint32_t tick) { g_NetLevel.levelEndTime = tick; }

uint32_t NetLevelSwitchTick() { return g_NetLevel.switchTime; }

// Marks the level over with a given switch time and no reason. Unlike LevelLimitReached it ignores
// the lockout, plays no sound and requests no score board.
void NetMarkLevelOverAt(uint32_t tick)
{
    NetLevelState& L = g_NetLevel;
    L.over = 1;
    L.reason = -1;
    L.switchTime = tick;
    L.repeatTime = NetTickMs() + REPEAT_MS;
    g_NetLevelOver = 1;
}

bool NetLevelChangeLocked() { return !Passed(NetTickMs(), g_NetLevel.lockoutUntil); }

// Whole seconds left in the last minute, or -1 outside it, with no time limit or when over; 45500
// ms gives 45.
int32_t TimeLimitSecondsLeft()
{
    if ((g_NetGameFlags & NET_FLAG_TIME_LIMIT) == 0 || g_NetLevel.over != 0) return -1;
    const int32_t left = static_cast<int32_t>(g_NetLevel.levelEndTime - NetTickMs());
    return left >= 0 && left < 61000 ? left / 1000 : -1;
}

// Starts n info repeats, the first 1 s from now; NetRulesTick runs them.
void NetRepeatInfo(int32_t n)
{
    g_NetLevel.repeatCount = n;
    g_NetLevel.repeatNext = NetTickMs() + 1000;
}

void NetArmQuietTimer() { g_NetLevel.quietTicks = QUIET_TICKS; }

// Compares team 0 against team 1 by points. The leading side plays one of three sounds at random,
// or its special sound when it has more than twice the other's points and over 1000; a tie plays
// one sound.
void TeamScoreAnnouncement()
{
    int32_t frags = 0, red = 0, blue = 0, deaths = 0;
    NetTeamTotals(0, &frags, &red, &deaths);
    NetTeamTotals(1, &frags, &blue, &deaths);
    const uint32_t pick = static_cast<uint32_t>(RandomInt()) % 3;
    if (red > blue) {
        const int32_t sounds[3] = {72, 75, 77};
        PlayMultiplayerSound(red > 2 * blue && red > 1000 ? 78 : sounds[pick]);
    } else if (blue > red) {
        const int32_t sounds[3] = {63, 66, 68};
        PlayMultiplayerSound(blue > 2 * red && blue > 1000 ? 69 : sounds[pick]);
    } else {
        PlayMultiplayerSound(45);
    }
}

// Sums frags, points and deaths over remote and local players whose full team byte equals team, or
// over all players for -1. The return is the count, and nullptr outputs are skipped.
int32_t NetTeamTotals(int32_t team, int32_t* frags, int32_t* points, int32_t* deaths)
{
    int32_t n = 0, f = 0, p = 0, d = 0;
    auto add = [&](const NetPlayer* q) {
        if (team != -1 && q->info.team != team) return;
        n += 1;
        f += q->info.frags;
        p += q->info.points;
        d += q->info.deaths;
    };
    for (int32_t i = 0;; ++i) {
        NetPlayer* q = NetRemotePlayerAt(i);
        if (q == nullptr) break;
        add(q);
    }
    if (g_Net != nullptr) {
        for (auto* q = static_cast<NetPlayer*>(g_Net->pool.localList.head); q != nullptr;
             q = static_cast<NetPlayer*>(q->links.next)) {
            add(q);
        }
    }
    if (frags != nullptr) *frags = f;
    if (points != nullptr) *points = p;
    if (deaths != nullptr) *deaths = d;
    return n;
}

// A weapon's place in the start table, or -1. The handicap row keeps its start count at entry 6 +
// place, so weapon 7 is place 4 at entry 10.
int32_t NetStartAmmoSlot(int32_t weapon)
{
    constexpr int32_t WEAPONS[] = {1, 3, 4, 5, 7, 8, 9, 10, 11, 13, 15, 16, 17, 18, 20, 22};
    for (int32_t s = 0; s < static_cast<int32_t>(std::size(WEAPONS)); ++s) {
        if (WEAPONS[s] == weapon) return s;
    }
    return -1;
}

// An ammo type's place, or -1; the row keeps its maximum at entry 22 + place, so type 9 is place 5
// at entry 27.
int32_t NetMaxAmmoSlot(int32_t ammoType)
{
    constexpr int32_t TYPES[] = {1, 2, 5, 6, 7, 9, 11, 13, 14, 15, 16, 20, 22};
    for (int32_t s = 0; s < static_cast<int32_t>(std::size(TYPES)); ++s) {
        if (TYPES[s] == ammoType) return s;
    }
    return -1;
}

// Ammo per shot, or -1 to leave the weapon's own costs.
int32_t NetShotCost(int32_t weapon)
{
    switch (weapon) {
    case 3: case 4: case 5: case 7: case 11: case 13: case 15: case 17: case 20: case 22: return 1;
    case 8: case 9: case 18: return 2;
    case 10: return 10;
    case 16: return 0;
    default: return -1;
    }
}

namespace {

// A character outside the table uses row 0.
const CharacterHandicap& HandicapRow(const PlayerRecord* player)
{
    const int32_t c = player != nullptr ? player->character : 0;
    return g_CharacterHandicaps[c >= 0 && c < NET_HANDICAP_ROWS ? c : 0];
}

// Ammo counts are kept within 0..32767.
int16_t ToAmmo(int32_t count) { return static_cast<int16_t>(std::clamp(count, 0, 32767)); }

} // namespace

// For each owned weapon with a start count (-1 means none), every listed ammo type with a maximum
// gets that count, or the type's maximum in an arena with the max-ammo flag. The spec list ends at
// the first nullptr.
void SetNetStartAmmo(PlayerRecord* player)
{
    if (player == nullptr) return;
    const CharacterHandicap& row = HandicapRow(player);
    const bool arena = ArenaType();
    const bool arenaMaximum = arena && (g_NetGameFlags & NET_FLAG_ARENA_MAX_AMMO) != 0;
    for (int32_t w = 0; w < WEAPON_COUNT; ++w) {
        const int32_t slot = NetStartAmmoSlot(w);
        if (player->owned[w] == 0 || slot < 0) continue;
        const int32_t count = row.v[6 + slot].i;
        if (count == -1) continue;
        for (const AmmoSpec* spec : g_Weapons[w]->ammoSpecs) {
            if (spec == nullptr) break;
            if (NetMaxAmmoSlot(spec->ammoType) < 0) continue;
            // The shotgun's explosive shells are an arena start only.
            if (!arena && spec->projectile == 8) continue;
            player->ammo[spec->ammoType] = ToAmmo(arenaMaximum ? spec->maximum : count);
        }
    }
}

// Applies the character's row: pickup amounts, per-type ammo maxima, then start ammo. The last
// loop caps any ammo still above its maximum, so a start count larger than the maximum is cut
// down.
void NetApplyCharacterTables(PlayerRecord* player)
{
    if (player == nullptr) return;
    const CharacterHandicap& row = HandicapRow(player);
    for (int32_t w = 0; w < WEAPON_COUNT; ++w) {
        const int32_t slot = NetStartAmmoSlot(w);
        if (slot >= 0 && row.v[6 + slot].i != -1) {
            // Unlike ToAmmo, this keeps negative counts other than -1.
            WeaponPickupSetAmount(w, static_cast<int16_t>(std::clamp(row.v[6 + slot].i, -32768, 32767)));
        }
        for (int32_t k = 0; k < AMMO_SPECS_PER_WEAPON; ++k) {
            const AmmoSpec* spec = g_Weapons[w]->ammoSpecs[k];
            if (spec == nullptr) break;
            const int32_t m = NetMaxAmmoSlot(spec->ammoType);
            if (m >= 0) WeaponSetAmmoMaximum(w, k, ToAmmo(row.v[22 + m].i));
        }
    }
    SetNetStartAmmo(player);
    for (int32_t t = 0; t < AMMO_TYPE_COUNT; ++t) {
        const int32_t m = NetMaxAmmoSlot(t);
        if (m >= 0 && player->ammo[t] > row.v[22 + m].i) player->ammo[t] = ToAmmo(row.v[22 + m].i);
    }
}

// Network changes to the weapon records by object id, and per-shot costs from NetShotCost; ammo
// type 7 always costs 1 per shot.
void NetAdjustWeapons()
{
    for (int32_t w = 0; w < WEAPON_COUNT; ++w) {
        WeaponRecord* r = g_Weapons[w];
        // Everything but the riding gun and the flame thrower fires under water too.
        if (r->objectId != 1500 && r->objectId != 1510) r->flags |= WEAPON_UNDER_WATER;
        if (r->objectId == 1218 || r->objectId == 1510) r->crosshair = r->lockCrosshair = 730;
        if (r->objectId == 1211) r->fireDelay = 1.9f;
        if (r->objectId == 1218) {
            r->fireDelay = 1.75f;
            r->stateList = &g_WeaponListScorpionNet;
        }
        const int32_t cost = NetShotCost(w);
        if (cost < 0) continue;
        for (int32_t k = 0; k < AMMO_SPECS_PER_WEAPON && r->ammoSpecs[k] != nullptr; ++k) {
            WeaponSetPerShot(w, k, static_cast<int16_t>(r->ammoSpecs[k]->ammoType == 7 ? 1 : cost));
        }
    }
}

// Refused while dead, watching or without health. The pending hit is set before the damage so the
// damage code finds it, and the damage equals the current health.
void ConsoleSuicide()
{
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr || local->player == nullptr || (local->flags & (NETP_DEAD | NETP_OBSERVING)) != 0 ||
        local->player->health <= 0) {
        MessageLogPrint("Not now.");
        return;
    }
    g_PendingNetHit = PendingNetHit{4, 7, nullptr, 1};
    PlayerApplyDamage(local->player, nullptr, local->player->health, 0, -1);
}

// In the arena types the player watches and queues, and only Team Arena also marks it dead.
// Elsewhere it is marked dead and a score board requested.
void NetOnLocalPlayerDeath(PlayerRecord* player)
{
    NetPlayer* p = player != nullptr ? player->netPlayer : nullptr;
    if (p == nullptr) return;
    if (ArenaType()) {
        p->flags |= NETP_OBSERVING | NETP_QUEUED | NETP_INFO_CHANGED;
        NetRepeatInfo(5);
        if (g_NetGameType == NET_GAME_TEAM_ARENA) p->flags |= NETP_DEAD;
        return;
    }
    p->flags |= NETP_DEAD;
    g_NetLevel.scoreBoardRequested = 1;
}

void NetLeaveObserver(PlayerRecord* player, int32_t nearOther)
{
    // Remote players are ignored.
    if (player == nullptr || player->netPlayer == nullptr || NetPlayerIsRemote(player->netPlayer) != 0) return;
    NetJoinGame(1, nearOther != 0 ? 1 : 0);
}

// The team and character pages' current marks, read by other code through these functions.
NetPageMarks g_NetPageMarks;

void NetPublishTeamPage(float grow, int32_t chosen)
{
    g_NetPageMarks.teamGrow = grow;
    g_NetPageMarks.teamChosen = chosen;
}

void NetPublishCharacterPage(int32_t character) { g_NetPageMarks.characterShown = character; }

int32_t TeamPageChosen() { return g_NetPageMarks.teamChosen; }

// Page 0 is the team page, whose clearing also drops a pending team menu so NetRulesTick will not
// open it; -1 means nothing chosen or shown.
void NetClearPageMark(int32_t page)
{
    if (page == 0) {
        g_NetLevel.teamMenuPending = 0;
        g_NetPageMarks.teamGrow = 0.0f;
        g_NetPageMarks.teamChosen = -1;
    } else if (page == 1) {
        g_NetPageMarks.characterShown = -1;
    }
}
