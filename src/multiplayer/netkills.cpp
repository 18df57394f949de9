// netkills.cpp -- kills of network games: the obituary of each kill, the frag of a local killer,
// the arena announcer and the Capture-the-Flag bonuses, and the orderings of players by score.
#include <cmath>
#include <cstring>
#include <string>

#include "actors/actors.h"
#include "base/math.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "player/damage.h"
#include "player/player.h"

// Entries 0 and 1 are always read from this table; ObituaryText lets entries from 2 up be replaced
// by non-empty texts in g_ObituaryTexts. Each text takes up to two %s, the victim first and the
// killer second. The "You" entries from 33 on are reached only through kind 4 with a local victim.
const char* const g_ObituaryTable[NET_OBITUARY_COUNT] = {
    "%s was killed by %s.",
    "%s died.",
    "%s was sliced and diced by %s.",
    "%s was skewered by %s.",
    "%s caught a bullet from %s.",
    "%s took a fatal slug from %s.",
    "%s feels very, very happy (%s).",
    "%s got a charge out of %s.",
    "%s couldn't dodge %s's buckshot.",
    "%s was blown away by %s's shredder.",
    "%s got seared by %s.",
    "%s got caught in %s's heat wave.",
    "%s couldn't handle %s's grenade.",
    "%s was vaporized by %s's rocket.",
    "%s got torched by %s.",
    "%s got speared by %s.",
    "%s took a ride on %s's torpedo.",
    "%s got a noogie from %s.",
    "%s was clawed by %s.",
    "%s got in the way of %s's shredder.",
    "%s tried to run from %s's grenade.",
    "%s got caught in %s's blast zone.",
    "%s saw %s's mushroom cloud.",
    "%s died in %s's explosion.",
    "%s was in %s's teleport zone.",
    "%s self-destructed.",
    "%s went boom.",
    "%s drowned.",
    "%s fell a long, long way.",
    "%s should have worn better boots.",
    "%s came to an untimely end.",
    "%s got hit by cosmic debris.",
    "%s couldn't stand it anymore.",
    "You self-destructed.",
    "You went boom.",
    "You drowned.",
    "You fell a long, long way.",
    "You should have worn better boots.",
    "You came to an untimely end.",
    "You got hit by cosmic debris.",
    "Your wish is granted.",
};

namespace {

// Squared defence radius of a flag (1792 units).
constexpr float FLAG_DEFENCE_RADIUS2 = 1792.0f * 1792.0f;

// The three team modes. In these a kill of a teammate scores no frag.
bool TeamType() { return g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG; }
bool ArenaType() { return g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA; }
// A player is local when it is present and lacks NETP_REMOTE, so a null player never counts as
// local.
bool IsLocal(const NetPlayer* p) { return p != nullptr && (p->flags & NETP_REMOTE) == 0; }

// Kind-1 causes (the projectile) and their entries; any other gives entry 0.
struct CauseRow {
    int32_t cause;
    int32_t index;
};
// Kind-1 causes are searched in order and the first match wins. Several causes share an entry: 19,
// 257 and 415 all give entry 9. Causes 460 to 466 never reach this table, because ObituaryIndex
// returns 7 for them first.
constexpr CauseRow WEAPON_CAUSES[] = {
    {2, 3},    {3, 6},    {4, 7},    {5, 4},   {6, 5},   {7, 8},   {9, 10},  {11, 17}, {13, 12},
    {14, 13},  {15, 15},  {16, 16},  {19, 9},  {257, 9}, {415, 9}, {20, 14}, {26, 11}, {-2, 18},
    {-1, 2},
};
// Kind-2 causes. A cause that is not listed falls through to entry 23.
constexpr CauseRow EXPLOSION_CAUSES[] = {{13, 20}, {14, 21}, {21, 22}, {257, 19}};

// Writes the text with its "%s" replaced by the names in order ("%%" stands for "%"); the texts
// were checked for other conversions when the game's settings were read.
void FormatObituary(char* out, size_t size, const char* text, const char* first, const char* second)
{
    // The text is built in a std::string, so only out's size limits it, and snprintf truncates to
    // fit. A third or later %s gets an empty string. A '%' followed by any other character, or at
    // the very end, is copied unchanged. Example: "%s was skewered by %s." with first "A" and
    // second "B" gives "A was skewered by B.".
    std::string line;
    const char* names[2] = {first, second};
    int32_t used = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] == '%') {
            line += '%';
            ++c;
        } else if (c[0] == '%' && c[1] == 's') {
            line += used < 2 ? names[used] : "";
            ++used;
            ++c;
        } else {
            line += *c;
        }
    }
    std::snprintf(out, size, "%s", line.c_str());
}

// Carrying the victim's carry bit gives code 1. Otherwise the code depends on the killer's own
// flag: at base gives 2 when near and 6 when not; held by an enemy gives 3 when near and 6 when
// not; any other case gives 6. Near means the squared distance is non-negative and at most 1792²;
// a negative distance is never near.
void AwardFlagBonuses(NetPlayer* killer, bool victimCarried)
{
    if (victimCarried) {
        CtfAwardBonus(killer, 1);
        return;
    }
    const float d2 = CtfDistanceToOwnFlagSq(killer);
    const bool near = d2 >= 0.0f && d2 <= FLAG_DEFENCE_RADIUS2;
    const ObjectHeader* own = killer->player != nullptr ? killer->player->ownTeamFlag : nullptr;
    if (own != nullptr && CtfFlagAtBase(own)) {
        CtfAwardBonus(killer, near ? 2 : 6);
    } else if (CtfOwnFlagCarriedByEnemy(killer)) {
        CtfAwardBonus(killer, near ? 3 : 6);
    } else {
        CtfAwardBonus(killer, 6);
    }
}

} // namespace

// Worked example for kind 4: a local victim with cause 3 gets 33 + 3 = 36, and a remote victim
// gets 25 + 3 = 28. A cause outside 0..7 counts as 1, so the results are 34 and 26.
int32_t ObituaryIndex(int32_t kind, int32_t cause, bool localSelf)
{
    switch (kind) {
    case 1:
        if (cause >= 460 && cause <= 466) return 7;
        for (const CauseRow& r : WEAPON_CAUSES) {
            if (r.cause == cause) return r.index;
        }
        return 0;
    case 2:
        for (const CauseRow& r : EXPLOSION_CAUSES) {
            if (r.cause == cause) return r.index;
        }
        return 23;
    case 3: return OBITUARY_TELEPORT;
    case 4: return (localSelf ? 33 : 25) + (cause >= 0 && cause <= 7 ? cause : 1);
    default: return 1;
    }
}

const char* ObituaryText(int32_t index)
{
    // An index outside the table falls back to the generic entry 1 rather than reading past the
    // array.
    if (index < 0 || index >= NET_OBITUARY_COUNT) return g_ObituaryTable[1];
    if (index >= 2 && !g_ObituaryTexts[index].empty()) return g_ObituaryTexts[index].c_str();
    return g_ObituaryTable[index];
}

// Record layout: bytes 0-1 hold the cause and bytes 2-3 the killer id as int16, where -1 means no
// killer. Byte 4 holds the kind in its low 7 bits, with bit 7 set when the victim carried a flag.
void HandleKillEvent(NetPlayer* victim, const uint8_t record[NET_KILL_RECORD])
{
    if (victim == nullptr || record == nullptr) return;
    uint16_t cause = 0;
    int16_t killerId = 0;
    std::memcpy(&cause, record, 2);
    std::memcpy(&killerId, record + 2, 2);
    const bool carried = (record[4] & 0x80) != 0;
    const int32_t kind = record[4] & 0x7F;
    // lastKill keeps the record with the carry bit removed from byte 4. NetSpawnCorpse later reads
    // the kind and cause from it.
    std::memcpy(victim->lastKill, record, NET_KILL_RECORD);
    victim->lastKill[4] = static_cast<uint8_t>(kind);
    // The cause travels as 16 bits; the direct-hit causes -1 and -2 come back as 0xFFFF, 0xFFFE.
    const int32_t signedCause = static_cast<int16_t>(cause);
    // Only kind 1 reads the cause as signed, so 0xFFFF becomes -1 and maps to entry 2. For kind 2,
    // 0xFFFF stays 65535 and falls through to entry 23.
    const int32_t wide = (kind == 1 && signedCause < 0) ? signedCause : cause;
    int32_t index = ObituaryIndex(kind, wide, g_NetSessionOpen != 0 && IsLocal(victim));
    NetPlayer* killer = nullptr;
    // With killer id -1 the killer stays null, and the obituary names the victim in both places.
    if (killerId != -1) {
        killer = NetPlayerById(static_cast<uint16_t>(killerId));
        if (killer == nullptr) {
            // An id that matches no player turns the line into the generic entry 1. The victim
            // stands in as killer, which also blocks any frag and CTF bonus below.
            index = 1;
            killer = victim;
        } else if (g_NetSessionOpen != 0 && IsLocal(killer) && index != OBITUARY_TELEPORT && killer != victim) {
            const bool sameTeam = killer->info.team == victim->info.team;
            if (!(TeamType() && sameTeam)) {
                killer->info.frags = static_cast<uint16_t>(killer->info.frags + 1);
                killer->flags |= NETP_INFO_CHANGED;
            }
        }
    }
    char line[300];
    FormatObituary(line, sizeof line, ObituaryText(index), victim->name, killer != nullptr ? killer->name : victim->name);
    MessageLogPrint(line);
    if (ArenaType() && (kind == 4 || killer == nullptr || killer == victim)) {
        constexpr int32_t LATE_LINES[3] = {43, 44, 47};
        // The tick difference is taken as signed, so the test stays correct when the 32-bit
        // millisecond counter wraps.
        const bool late = static_cast<int32_t>(NetTickMs() - g_NetArena.boutStartPlus7s) > 0;
        g_NetArena.announcer = late ? LATE_LINES[static_cast<uint32_t>(RandomInt()) % 3] : 46;
    }
    // Every kill is reported to the arena, whatever its kind or killer.
    ArenaFighterOut(victim);
    // CTF bonuses go only to a local killer of an enemy, so each bonus is awarded on one machine
    // only.
    if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG && g_NetSessionOpen != 0 && killer != nullptr && killer != victim && IsLocal(killer) &&
        killer->info.team != victim->info.team) {
        AwardFlagBonuses(killer, carried);
    }
}

// Builds the same five-plus-one byte record from the local player's pending kill fields. The bit 7
// of killKind therefore reads as the carry flag.
void HandleKillEvent(PlayerRecord* victim)
{
    if (victim == nullptr || victim->netPlayer == nullptr) return;
    NetPlayer* p = victim->netPlayer;
    uint8_t record[NET_KILL_RECORD];
    std::memcpy(record, &p->killCause, 2);
    std::memcpy(record + 2, &p->killerId, 2);
    record[4] = p->killKind;
    record[5] = p->killDropped;
    HandleKillEvent(p, record);
    // Set only after the kill has been handled.
    p->killPending = 1;
}

void NetCheckPointLimit(NetPlayer* shooter)
{
    if (shooter == nullptr || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG || (g_NetGameFlags & NET_FLAG_POINT_LIMIT) == 0) return;
    // Damage already dealt but not yet awarded as points.
    const int32_t owed = shooter->damageDealt - static_cast<int32_t>(shooter->awardOwed);
    // The claim goes out early when the player is within 100 of the limit. Example: 850 points
    // plus 60 owed plus 100 is 1010, which reaches a limit of 1000, so claims are sent now.
    if (static_cast<int32_t>(shooter->info.points) + owed + 100 >= g_NetPointLimit) NetSendClaimsNow();
}

bool NetPointsLead(int32_t pointsView)
{
    // Points rank first in four cases: a point limit with no frag limit, a level that ended on its
    // point limit, a pain-ranked game, or a caller that asks for the points view.
    const bool pointOnly = (g_NetGameFlags & NET_FLAG_POINT_LIMIT) != 0 && (g_NetGameFlags & NET_FLAG_FRAG_LIMIT) == 0;
    return pointOnly || (g_NetLevel.over != 0 && g_NetLevel.reason == LEVEL_END_POINT) ||
           (g_NetGameFlags & NET_FLAG_PAIN_RANKED) != 0 || pointsView != 0;
}

// Works like a qsort comparator that sorts best first: -1 puts a ahead. Example in the points
// view: a {frags 5, points 300} against b {frags 7, points 300} ties on points, loses on frags,
// and returns 1.
int32_t CompareScoreRows(const NetScoreRow& a, const NetScoreRow& b, int32_t pointsView)
{
    const bool points = NetPointsLead(pointsView);
    const int32_t a1 = points ? a.points : a.frags, b1 = points ? b.points : b.frags;
    const int32_t a2 = points ? a.frags : a.points, b2 = points ? b.frags : b.points;
    if (a1 != b1) return a1 > b1 ? -1 : 1;
    if (a2 != b2) return a2 > b2 ? -1 : 1;
    // Local players win ties only while a session is open; otherwise equal rows compare as 0.
    if (g_NetSessionOpen != 0 && (a.local != 0) != (b.local != 0)) return a.local != 0 ? -1 : 1;
    return 0;
}

int32_t CompareNetPlayersByScore(const NetPlayer* a, const NetPlayer* b, int32_t pointsView)
{
    const NetScoreRow ra{a->info.frags, a->info.points, IsLocal(a) ? 1 : 0};
    const NetScoreRow rb{b->info.frags, b->info.points, IsLocal(b) ? 1 : 0};
    return CompareScoreRows(ra, rb, pointsView);
}

int32_t CompareFloatRows(const NetFloatRow& a, const NetFloatRow& b)
{
    // Sorts by value and then number, both descending, and puts a local row first on a tie
    // regardless of the session state.
    if (a.value != b.value) return a.value > b.value ? -1 : 1;
    if (a.number != b.number) return a.number > b.number ? -1 : 1;
    if ((a.local != 0) != (b.local != 0)) return a.local != 0 ? -1 : 1;
    return 0;
}

// The attacker whose blast NetSplashDamage applies to the local player; while it is null, no
// splash damage is dealt.
NetPlayer* g_NetBlastAttacker = nullptr;

void NetSplashDamage(const float point[3])
{
    NetPlayer* attacker = g_NetBlastAttacker;
    NetPlayer* local = NetLocalPlayer();
    if (attacker == nullptr || local == nullptr || local->player == nullptr || point == nullptr) return;
    const bool friendlyFire = (g_NetGameFlags & NET_FLAG_FRIENDLY_FIRE) != 0;
    // Without friendly fire a remote teammate's blast does nothing. The local player's own blast
    // still hurts.
    if (!friendlyFire && (attacker->flags & NETP_REMOTE) != 0 && attacker->info.team == local->info.team) return;
    ActorRecord& body = local->player->body;
    if (body.ai.TakeDamage == nullptr) return;
    const bool own = attacker == local;
    // An own blast reaches 614.4 units and deals 50 falling to 25. Anyone else's reaches 1024 and
    // deals 200 falling to 50.
    const float reach = own ? 614.4f : 1024.0f;
    const float centre = own ? 50.0f : 200.0f;
    const float edge = own ? 25.0f : 50.0f;
    float d2 = 0.0f;
    for (int32_t k = 0; k < 3; ++k) d2 += (body.header.position[k] - point[k]) * (body.header.position[k] - point[k]);
    const float d = std::sqrt(d2);
    if (d >= reach) return;
    // The falloff is linear in distance and truncated to an integer. Example: another player's
    // blast at d = 512 gives 50 + 0.5 × 150 = 125; an own blast at d = 307.2 gives 25 + 0.5 × 25 =
    // 37.5, which becomes 37.
    const auto damage = static_cast<int32_t>(edge + (1.0f - d / reach) * (centre - edge));
    if (damage <= 0) return;
    // Stored before the damage is delivered, so a death from it carries kind 2, cause 21 (entry
    // 22). An own blast names no attacker.
    g_PendingNetHit = PendingNetHit{2, 21, own ? nullptr : attacker, 1};
    DamageRecord record{nullptr, damage * 256, 102.4f, HIT_BLAST, nullptr};
    ActorDeliverDamage(&body, &body.ai, &record);
}
