// netctf.cpp -- Capture the Flag: the two flags and their bases, carrying, dropping, returning
// and scoring, the bonus table, the flag sections every machine applies alike, and the beacons.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "player/player.h"
#include "player/views.h"
#include "world/world.h"
#include "world/worldstate.h"

// One row per bonus kind, indexed by the kind number CtfAwardBonus takes: the text is a printf
// format that receives the points, and the third value selects which of the per-category totals
// from ctfCounters[7] onward also receives them.
const CtfBonusRow g_CtfBonusTable[7] = {
    {"Scored flag: %d points.", 20, 0},         {"Killed flag carrier: %d points.", 10, 1},
    {"Defended flag: %d points.", 10, 2},       {"Defended flag carrier: %d points.", 10, 2},
    {"Rescued flag: %d points.", 5, 0},         {"Picked up flag: %d points.", 5, 0},
    {"Miscellaneous frag: %d points.", 5, 1},
};

// Slot 0 holds the red flag and slot 1 the blue one, the same order as kFlagNames and the
// CTF_FLAG_RED/CTF_FLAG_BLUE mapping in CtfSetTarget, so a team number indexes this array
// directly.
CtfFlagBase g_CtfFlags[2] = {};
// Every drop, return and applied section stores its reason code here, and CtfWriteFlagState writes
// it into the next outgoing section so other machines show the matching text.
int32_t g_CtfLastReason = 0;

namespace {

// Throw applies this speed only to the second velocity component and zeroes the others.
constexpr float FLAG_THROW_SPEED = 750.0f;
// The beacon runs between BEACON_LOW and BEACON_HIGH in BEACON_STEP increments: (572 - 452) / 6
// gives 20 ticks in each direction.
constexpr float BEACON_LOW = 452.0f;
constexpr float BEACON_HIGH = 572.0f;
constexpr float BEACON_STEP = 6.0f;
constexpr const char* kFlagNames[2] = {"RED FLAG", "BLUE FLAG"};

// A ring holding the last eight texts passed to Show; s_ShownNext is the slot the next text
// overwrites.
std::array<std::string, 8> s_Shown;
int32_t s_ShownNext = 0;

// Any object that is not OBJECT_SIMPLE gives null, so SetBits and Throw do nothing for it.
SimpleInstance* Simple(ObjectHeader* o)
{
    return o != nullptr && o->objectClass == OBJECT_SIMPLE ? reinterpret_cast<SimpleInstance*>(o) : nullptr;
}

void SetBits(ObjectHeader* flag, uint16_t set, uint16_t clear)
{
    // The clear mask is applied before the set mask, so a bit named in both ends up set.
    if (SimpleInstance* s = Simple(flag)) s->flags = static_cast<uint16_t>((s->flags & ~clear) | set);
}

void Throw(ObjectHeader* flag)
{
    if (SimpleInstance* s = Simple(flag)) {
        s->velocity[0] = 0.0f;
        s->velocity[1] = FLAG_THROW_SPEED;
        s->velocity[2] = 0.0f;
    }
}

// A text on the local player's view for the seconds given; also printed when asked.
void Show(const char* text, float seconds, bool print)
{
    s_Shown[static_cast<size_t>(s_ShownNext)] = text;
    // After slot 7 the index wraps to 0, so the oldest text is overwritten first.
    s_ShownNext = (s_ShownNext + 1) % static_cast<int32_t>(s_Shown.size());
    NetPlayer* local = NetLocalPlayer();
    if (local != nullptr && local->player != nullptr && local->player->view != nullptr) {
        ViewShowMessageTimed(&g_Views, local->player->view, MessageTextCopy(text), seconds);
    }
    if (print) MessageLogPrint(text);
}

template <typename... A>
void ShowF(float seconds, bool print, const char* format, A... args)
{
    // snprintf cuts longer results to 159 characters plus the terminator.
    char line[160];
    std::snprintf(line, sizeof line, format, args...);
    Show(line, seconds, print);
}

const char* NameOf(const NetPlayer* p) { return p != nullptr ? p->name : "Somebody"; }

// Turns a region pointer back into its index in g_CollisionRegions. Null or out-of-range pointers
// give 0, so they cannot be told apart from region 0 once sent.
int32_t RegionIndexOf(const void* region)
{
    if (region == nullptr || g_CollisionRegions == nullptr) return 0;
    const auto* r = static_cast<const CollisionRegion*>(region);
    const ptrdiff_t i = r - g_CollisionRegions;
    return i >= 0 && i < g_CollisionRegionCount ? static_cast<int32_t>(i) : 0;
}

// The inverse of RegionIndexOf: an out-of-range index falls back to region 0, and there is no
// region at all only when the table is empty.
CollisionRegion* RegionAt(int32_t index)
{
    if (g_CollisionRegions == nullptr || g_CollisionRegionCount <= 0) return nullptr;
    return &g_CollisionRegions[index >= 0 && index < g_CollisionRegionCount ? index : 0];
}

// A local player with a record reports its record's team. Remote players report the team field
// from their info with the top bit masked off.
int32_t TeamOf(const NetPlayer* p)
{
    if (p->player != nullptr && (p->flags & NETP_REMOTE) == 0) return p->player->team;
    return p->info.team & 0x7F;
}

float Dist2(const float a[3], const float b[3])
{
    float d = 0.0f;
    for (int32_t k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
    return d;
}

} // namespace

// A back value of 0 gives the newest text. Example: with s_ShownNext at 0 and back 0, (0 - 1 - 0 +
// 16) % 8 = 7, which is the slot written last. Adding 2n keeps the left operand positive for every
// valid back value.
const char* NetWorldShown(int32_t back)
{
    const auto n = static_cast<int32_t>(s_Shown.size());
    if (back < 0 || back >= n) return "";
    return s_Shown[static_cast<size_t>((s_ShownNext - 1 - back + 2 * n) % n)].c_str();
}

void CtfReset()
{
    // Clearing the flag slots also forgets both bases, so the next CtfReplaceFlagObject calls
    // record them again.
    for (auto& f : g_CtfFlags) f = CtfFlagBase{};
    g_CtfLastReason = 0;
    for (auto& s : s_Shown) s.clear();
    s_ShownNext = 0;
}

ObjectHeader* CtfFlagObject(int32_t team) { return team == 0 || team == 1 ? g_CtfFlags[team].flag : nullptr; }

int32_t CtfFlagTeam(const ObjectHeader* flag)
{
    if (flag == nullptr) return -1;
    for (int32_t t = 0; t < 2; ++t) {
        if (g_CtfFlags[t].flag == flag) return t;
    }
    return -1;
}

void CtfSetTarget(PlayerRecord* player, int32_t team)
{
    // Does nothing until the flag of that team has been registered by CtfReplaceFlagObject.
    if (player == nullptr || team < 0 || team > 1 || g_CtfFlags[team].flag == nullptr) return;
    player->ownTeamFlag = g_CtfFlags[team].flag;
    player->ownTeamFlagType = team == 0 ? CTF_FLAG_RED : CTF_FLAG_BLUE;
}

void CtfDropFlag(NetPlayer* player, int32_t reason)
{
    if (player == nullptr || player->player == nullptr || player->player->carriedFlag == nullptr) return;
    ObjectHeader* flag = player->player->carriedFlag;
    const int32_t team = CtfFlagTeam(flag);
    // The dropped flag takes the carrier's position and region. Both status bits are cleared
    // before the throw, and the section bit for the flag's team is set on the player.
    std::memcpy(flag->position, player->player->body.header.position, sizeof flag->position);
    flag->region = player->player->body.header.region;
    SetBits(flag, 0, CTF_FLAG_CARRIED | CTF_FLAG_STANDING);
    Throw(flag);
    player->flags |= team == 1 ? NETP_FLAG_BLUE_SECTION : NETP_FLAG_RED_SECTION;
    if (reason == 6 || reason == 7) MessageLogPrint(team == 1 ? "YOU DROPPED THE BLUE FLAG" : "YOU DROPPED THE RED FLAG");
    // carriedFlag is read for the whole drop and only cleared at the end, so the steps above still
    // see the carrier.
    player->player->carriedFlag = nullptr;
    g_CtfLastReason = reason;
}

// The player code's drop: the record's net player drops its flag.
void CtfDropFlag(PlayerRecord* player, int32_t reason)
{
    if (player != nullptr) CtfDropFlag(player->netPlayer, reason);
}

void CtfReturnFlag(ObjectHeader* flag, NetPlayer* player, int32_t announce, int32_t reason)
{
    const int32_t team = CtfFlagTeam(flag);
    // After the level ends, or for an object that is not one of the two registered flags, nothing
    // changes at all, not even the last reason.
    if (g_NetLevelOver != 0 || team < 0) return;
    g_CtfLastReason = reason;
    NetPlayer* local = NetLocalPlayer();
    const bool byLocal = player != nullptr && player == local;
    const char* name = kFlagNames[team];
    // While joining, every text is skipped, but the flag is still moved and reset below.
    if (g_NetJoining == 0) {
        bool shown = true;
        switch (reason) {
        case 1:
            if (byLocal) ShowF(4.0f, false, "YOU RESCUED THE %s!", name);
            else if (player != nullptr) ShowF(4.0f, false, "%s RESCUED THE %s!", player->name, name);
            break;
        case 2:
            ShowF(4.0f, false, "%s DISCONNECTED", NameOf(player));
            break;
        case 4: {
            if (byLocal) Show("YOU SCORED!", 4.0f, false);
            else ShowF(4.0f, false, "%s SCORED!", NameOf(player));
            // The team that scored carried the other team's flag.
            const int32_t scorer = player != nullptr ? TeamOf(player) : team ^ 1;
            PlayMultiplayerSound(scorer == 0 ? 80 : 81);
            break;
        }
        case 7:
            Show("FLAG CARRIER CHANGED TEAMS", 4.0f, false);
            break;
        case 8:
            Show("FLAG CARRIER SUICIDE", 4.0f, false);
            break;
        // Codes without a case here, such as 3 from CtfResetFlags, return the flag silently,
        // without the "RETURNED TO BASE" line.
        default:
            shown = false;
            break;
        }
        if (shown) ShowF(4.0f, false, "%s RETURNED TO BASE", name);
    }
    // With no base recorded, the flag keeps its current position but is still marked standing and
    // loses all carriers.
    if (g_CtfFlags[team].hasBase != 0) {
        std::memcpy(flag->position, g_CtfFlags[team].base, sizeof flag->position);
        flag->region = static_cast<CollisionRegion*>(g_CtfFlags[team].baseRegion);
    }
    if (announce != 0 && g_NetJoining == 0 && local != nullptr) {
        local->flags |= team == 1 ? NETP_FLAG_BLUE_SECTION : NETP_FLAG_RED_SECTION;
    }
    if (SimpleInstance* s = Simple(flag)) {
        s->velocity[0] = s->velocity[1] = s->velocity[2] = 0.0f;
    }
    SetBits(flag, CTF_FLAG_STANDING, CTF_FLAG_CARRIED);
    // Every player that still points at this flag as carried is cleared, so no carrier survives a
    // return.
    NetForEachPlayer([&](NetPlayer* p) {
        if (p->player != nullptr && p->player->carriedFlag == flag) p->player->carriedFlag = nullptr;
    });
}

// Example: kind 1 gives 10 points in category 1, adding 10 to ctfCounters[1] and ctfCounters[8]
// and 10 to info.points, which wraps as a 16-bit value. Marking NETP_INFO_CHANGED flags the new
// score.
void CtfAwardBonus(NetPlayer* player, int32_t kind)
{
    if (player == nullptr || kind < 0 || kind > 6) return;
    const CtfBonusRow& row = g_CtfBonusTable[kind];
    MessageLogPrintf(row.text, row.points);
    player->ctfCounters[kind] += static_cast<uint32_t>(row.points);
    player->ctfCounters[7 + row.category] += static_cast<uint32_t>(row.points);
    player->info.points = static_cast<uint16_t>(player->info.points + row.points);
    player->flags |= NETP_INFO_CHANGED;
}

// A section is an int16 reason at offset 0, a uint16 region index at 2 and three floats for the
// position at 4. Null is returned for an unknown flag or a non-finite coordinate, and the caller
// treats that as a bad record.
const uint8_t* CtfApplyFlagState(const uint8_t* section, ObjectHeader* flag, NetPlayer* sender)
{
    if (section == nullptr || CtfFlagTeam(flag) < 0) return nullptr;
    int16_t reason = 0;
    uint16_t region = 0;
    float position[3];
    std::memcpy(&reason, section, 2);
    std::memcpy(&region, section + 2, 2);
    std::memcpy(position, section + 4, sizeof position);
    for (float v : position) {
        if (!std::isfinite(v)) return nullptr;
    }
    // A region of 0xFFFF is what CtfWriteFlagState writes for a flag at its base, so the flag is
    // sent home, with the announce argument set to 0.
    if (region == 0xFFFF) {
        CtfReturnFlag(flag, sender, 0, reason);
        return section + CTF_FLAG_SECTION;
    }
    const int32_t team = CtfFlagTeam(flag);
    if (g_NetJoining == 0 && (reason == 6 || reason == 7)) {
        if (reason == 6) ShowF(4.0f, false, "%s DIED", NameOf(sender));
        else ShowF(4.0f, true, "%s CHANGED TEAMS", NameOf(sender));
        ShowF(4.0f, true, "%s DROPPED", kFlagNames[team]);
    }
    // Otherwise the flag lies loose at the sent spot: the standing bit is cleared, the flag is
    // thrown, and the sender stops carrying it.
    flag->region = RegionAt(region);
    std::memcpy(flag->position, position, sizeof position);
    SetBits(flag, 0, CTF_FLAG_STANDING);
    Throw(flag);
    if (sender != nullptr && sender->player != nullptr && sender->player->carriedFlag == flag) {
        sender->player->carriedFlag = nullptr;
    }
    g_CtfLastReason = reason;
    return section + CTF_FLAG_SECTION;
}

// Writes the layout CtfApplyFlagState reads. The reason is narrowed to 16 bits, and a flag at its
// base is sent as 0xFFFF instead of a region index.
int32_t CtfWriteFlagState(const ObjectHeader* flag, uint8_t* out)
{
    const int16_t reason = static_cast<int16_t>(g_CtfLastReason);
    const uint16_t region = CtfFlagAtBase(flag) ? 0xFFFF : static_cast<uint16_t>(RegionIndexOf(flag->region));
    std::memcpy(out, &reason, 2);
    std::memcpy(out + 2, &region, 2);
    std::memcpy(out + 4, flag->position, 12);
    return CTF_FLAG_SECTION;
}

void CtfReplaceFlagObject(ObjectHeader* newFlag, ObjectHeader* oldFlag)
{
    if (newFlag == nullptr) return;
    // The team comes from the old object's slot. When the old object is not registered, the type
    // of the new object decides, and objects of neither flag type are ignored.
    int32_t team = CtfFlagTeam(oldFlag);
    if (team < 0) {
        const int32_t type = ObjectTypeId(newFlag);
        team = type == CTF_FLAG_BLUE ? 1 : type == CTF_FLAG_RED ? 0 : -1;
    }
    if (team < 0) return;
    CtfFlagBase& f = g_CtfFlags[team];
    // The first object registered for a team fixes that team's base, taken from the object's
    // current position and region.
    if (f.hasBase == 0) {
        std::memcpy(f.base, newFlag->position, sizeof f.base);
        f.baseRegion = newFlag->region;
        f.hasBase = 1;
    }
    if (oldFlag != nullptr && oldFlag != newFlag) {
        const SimpleInstance* old = Simple(oldFlag);
        // A replacement for a carried flag starts carried, and remote carriers are moved to the
        // new object. An uncarried replacement takes over the old object's position and region.
        if (old != nullptr && (old->flags & CTF_FLAG_CARRIED) != 0) {
            SetBits(newFlag, CTF_FLAG_CARRIED | CTF_FLAG_STANDING, 0);
            NetForEachPlayer([&](NetPlayer* p) {
                if ((p->flags & NETP_REMOTE) != 0 && p->player != nullptr && p->player->carriedFlag == oldFlag)
                    p->player->carriedFlag = newFlag;
            });
        } else {
            std::memcpy(newFlag->position, oldFlag->position, sizeof newFlag->position);
            newFlag->region = oldFlag->region;
        }
        NetForEachPlayer([&](NetPlayer* p) {
            if (p->player != nullptr && p->player->ownTeamFlag == oldFlag) p->player->ownTeamFlag = newFlag;
        });
    }
    // Registering a flag restarts its beacon at the low end, climbing.
    f.flag = newFlag;
    f.beacon = BEACON_LOW;
    f.beaconStep = BEACON_STEP;
}

bool CtfFlagAtBase(const ObjectHeader* flag)
{
    const int32_t team = CtfFlagTeam(flag);
    if (team < 0 || g_CtfFlags[team].hasBase == 0) return false;
    const float* b = g_CtfFlags[team].base;
    // Exact float comparison works because CtfReturnFlag copies the base coordinates into the flag
    // byte for byte.
    return flag->position[0] == b[0] && flag->position[1] == b[1] && flag->position[2] == b[2];
}

// An ownFlag of 0 measures to the other team's base. 1e30 stands for "too far" when there is no
// base or no point.
float CtfDistanceToBaseSq(const ObjectHeader* flag, const float point[3], int32_t ownFlag)
{
    int32_t team = CtfFlagTeam(flag);
    if (team < 0 || point == nullptr) return 1e30f;
    if (ownFlag == 0) team ^= 1;
    return g_CtfFlags[team].hasBase != 0 ? Dist2(point, g_CtfFlags[team].base) : 1e30f;
}

float CtfDistanceToOwnFlagSq(const NetPlayer* player)
{
    if (player == nullptr || player->player == nullptr || player->player->ownTeamFlag == nullptr) return 1e30f;
    return Dist2(player->player->body.header.position, player->player->ownTeamFlag->position);
}

// Only remote players count, so a local player holding the flag does not make this true.
bool CtfOwnFlagCarriedByEnemy(const NetPlayer* player)
{
    if (player == nullptr || player->player == nullptr || player->player->ownTeamFlag == nullptr) return false;
    const ObjectHeader* own = player->player->ownTeamFlag;
    bool carried = false;
    NetForEachPlayer([&](NetPlayer* p) {
        if ((p->flags & NETP_REMOTE) != 0 && p->player != nullptr && p->player->carriedFlag == own) carried = true;
    });
    return carried;
}

void FlagBeaconsTick()
{
    for (auto& f : g_CtfFlags) {
        if (f.flag == nullptr) continue;
        // A zero step, as left by CtfReset, restarts the beacon climbing.
        if (f.beaconStep == 0.0f) f.beaconStep = BEACON_STEP;
        f.beacon += f.beaconStep;
        if (f.beacon >= BEACON_HIGH) {
            f.beacon = BEACON_HIGH;
            f.beaconStep = -BEACON_STEP;
        } else if (f.beacon <= BEACON_LOW) {
            f.beacon = BEACON_LOW;
            f.beaconStep = BEACON_STEP;
        }
    }
}

// A capture needs the local player to be carrying a flag while their own team's flag is standing
// at its base and the carried flag is within reach of that base.
int32_t CtfCaptureCheck(NetPlayer* local)
{
    if (local == nullptr || local->player == nullptr) return 0;
    PlayerRecord* p = local->player;
    ObjectHeader* carried = p->carriedFlag;
    const int32_t team = p->team;
    if (carried == nullptr || team < 0 || team > 1 || g_CtfFlags[team].flag == nullptr) return 0;
    if (!CtfFlagAtBase(g_CtfFlags[team].flag) || g_CtfFlags[team].hasBase == 0) return 0;
    if (Dist2(carried->position, g_CtfFlags[team].base) >= CTF_CAPTURE_REACH_SQ) return 0;
    // The drop must come first: it clears carriedFlag and sets reason 4. The return then moves the
    // captured flag to its own base, showing the score text and playing the sound, and the
    // 20-point kind 0 bonus follows.
    CtfDropFlag(local, 4);
    CtfReturnFlag(carried, local, 1, 4);
    CtfAwardBonus(local, 0);
    return 1;
}

// Conflicting claims go to the lowest playerId. Example: if ids 3 and 5 both hold the flag, a
// claim by 5 is refused, while a claim by 3 succeeds and clears 5's pointer.
bool CtfClaimCarrier(NetPlayer* player, ObjectHeader* flag)
{
    if (player == nullptr || player->player == nullptr || CtfFlagTeam(flag) < 0) return false;
    NetPlayer* keeper = nullptr;
    NetForEachPlayer([&](NetPlayer* p) {
        if (p != player && p->player != nullptr && p->player->carriedFlag == flag && p->playerId < player->playerId)
            keeper = p;
    });
    if (keeper != nullptr) return false;
    NetForEachPlayer([&](NetPlayer* p) {
        if (p != player && p->player != nullptr && p->player->carriedFlag == flag) p->player->carriedFlag = nullptr;
    });
    player->player->carriedFlag = flag;
    SetBits(flag, CTF_FLAG_CARRIED | CTF_FLAG_STANDING, 0);
    return true;
}

void CtfResetFlags()
{
    // The local player's flag is dropped with reason 3, and then any flag away from its base is
    // returned with the same code, which shows no text of its own.
    Show("RESETTING FLAGS", 4.0f, true);
    CtfDropFlag(NetLocalPlayer(), 3);
    for (auto& f : g_CtfFlags) {
        if (f.flag != nullptr && !CtfFlagAtBase(f.flag)) CtfReturnFlag(f.flag, nullptr, 0, 3);
    }
}

// Only loose flags are written, meaning neither carried nor at their base, with bit t of *first
// marking each one written in team order. A section that does not fit in room is skipped. Example:
// both flags loose with room for two sections gives bits 3 and 2 * CTF_FLAG_SECTION bytes.
int32_t CtfWriteRecord(uint32_t* first, uint8_t* out, int32_t room)
{
    uint32_t bits = 0;
    int32_t n = 0;
    for (int32_t t = 0; t < 2; ++t) {
        ObjectHeader* flag = g_CtfFlags[t].flag;
        const SimpleInstance* s = Simple(flag);
        const bool carried = s != nullptr && (s->flags & CTF_FLAG_CARRIED) != 0;
        if (flag == nullptr || carried || CtfFlagAtBase(flag) || n + CTF_FLAG_SECTION > room) continue;
        bits |= 1u << t;
        n += CtfWriteFlagState(flag, out + n);
    }
    if (first != nullptr) *first = bits;
    return n;
}

// Reads sections in the same team order as CtfWriteRecord and returns the bytes used, or -1 on
// short input or a rejected section. A section for an unregistered flag is still counted but not
// applied.
int32_t CtfReadRecord(uint32_t first, const uint8_t* in, int32_t size)
{
    int32_t used = 0;
    for (int32_t t = 0; t < 2; ++t) {
        if ((first & (1u << t)) == 0) continue;
        if (in == nullptr || size - used < CTF_FLAG_SECTION) return -1;
        if (g_CtfFlags[t].flag != nullptr && CtfApplyFlagState(in + used, g_CtfFlags[t].flag, nullptr) == nullptr) return -1;
        used += CTF_FLAG_SECTION;
    }
    return used;
}
