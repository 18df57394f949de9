// queries.cpp -- the questions every part of the game asks of a world object: sizes, kinds,
// permissions, ground and region.
#include <cmath>

#include "base/framestate.h"
#include "world/collision.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

bool IsPlayerActor(const ObjectHeader* o)
{
    // Non-actors have no flags, so they never count as players.
    const ActorRecord* a = AsActor(o);
    return a && (a->flags & ACTOR_PLAYER) != 0;
}

bool IsDead(const ObjectHeader* o)
{
    const ActorRecord* a = AsActor(o);
    // Only actors can be dead; a health of exactly 0 counts as dead.
    return a && a->ai.Health <= 0;
}

uint32_t Word20(const ObjectHeader* o)
{
    // The flag word at attribute offset 20; callers test its low bits.
    return AttrWord(o->attributes, 20);
}

uint32_t Ability(const ObjectHeader* o)
{
    // Zero for every non-creature, so the flag tests built on it are false for other classes
    // without checking the class again.
    return ClassOf(o) == CLASS_CREATURE ? AttrWord(o->attributes, 72) : 0;
}

bool SplitScreen()
{
    // Read through the hook pointer on each call, so a change of mode takes effect at once.
    return *g_WorldHooks.splitScreen != 0;
}

// The object a player rides, or null.
const ObjectHeader* RiddenObject(const ObjectHeader* o)
{
    const ActorRecord* a = AsActor(o);
    if (!a || !(a->flags & ACTOR_PLAYER)) return nullptr;
    const PlayerRecord* p = static_cast<const PlayerRecord*>(a->ai.Owner);
    // Only player actors with an owner can ride; the hook decides what they ride.
    return p ? g_WorldHooks.playerRiddenObject(p) : nullptr;
}

void RegionFloorRange(const CollisionRegion* r, float* low, float* high)
{
    *low = *high = 0.0f;
    bool any = false;
    for (const CollisionVertex* v : r->vertex) {
        if (!v) continue;
        if (!any || v->floorY < *low) *low = v->floorY;
        if (!any || v->floorY > *high) *high = v->floorY;
        any = true;
    }
}

} // namespace

int32_t ReturnZero() { return 0; }

float ObjectHeight(const ObjectHeader* o)
{
    const int32_t c = ClassOf(o);
    // IsDead holds only for actors; a dead actor of class 1, 4 or 11 takes the height at offset
    // 52, any other dead actor has height 0.
    if (IsDead(o)) return (c == 1 || c == 4 || c == 11) ? AttrFloat(o->attributes, 52) : 0.0f;
    switch (c) {
    case 6: return 102.4f;
    case 7: return AttrFloat(o->attributes, 32);
    case 8:
        // Bit 0 of word 20 fixes the height at 122.88 regardless of offset 28.
        if (Word20(o) & 0x1) return 122.88f;
        return AttrFloat(o->attributes, 28);
    case 0:
    case 5:
    case 10:
    case 12: return AttrFloat(o->attributes, 28);
    case 11:
        if (IsPlayerActor(o)) {
            const PlayerRecord* p = static_cast<const PlayerRecord*>(AsActor(o)->ai.Owner);
            // The hook's reductions are subtracted from the base height of a player.
            return AttrFloat(o->attributes, 48) - (p ? g_WorldHooks.playerHeightReductions(p) : 0.0f);
        }
        return AttrFloat(o->attributes, 48);
    case 1:
    case 4: return AttrFloat(o->attributes, 48);
    default: return 0.0f;
    }
}

float ObjectVerticalOffset(const ObjectHeader* o)
{
    // Any actor uses its draw offset; among non-actors only class 0 has one.
    if (const ActorRecord* a = AsActor(o)) return a->drawOffsetY;
    return ClassOf(o) == 0 ? AttrFloat(o->attributes, 32) : 0.0f;
}

float ObjectRadius(const ObjectHeader* o)
{
    const int32_t c = ClassOf(o);
    switch (c) {
    case 2:
        // Kind 2 takes 1.42 times the largest of offsets 28, 32 and 40; e.g. 10, 20, 15 give 28.4.
        if (AttrShort(o->attributes, 24) == 2) {
            float r = AttrFloat(o->attributes, 28);
            r = std::fmax(r, AttrFloat(o->attributes, 32));
            r = std::fmax(r, AttrFloat(o->attributes, 40));
            return 1.42f * r;
        }
        return AttrFloat(o->attributes, 28);
    case 7: return AttrFloat(o->attributes, 28);
    case 8:
        // A stored radius of 0 falls back to 81.92.
        if (AttrFloat(o->attributes, 24) == 0.0f) return 81.92f;
        return AttrFloat(o->attributes, 24);
    case 0:
    case 5:
    case 10:
    case 12: return AttrFloat(o->attributes, 24);
    // A riding player takes a fixed radius of 122.88.
    case 11: return RiddenObject(o) ? 122.88f : AttrFloat(o->attributes, 40);
    case 1:
    case 4: return AttrFloat(o->attributes, 40);
    default: return 0.0f;
    }
}

float ObjectEyeHeight(const ObjectHeader* o)
{
    switch (ClassOf(o)) {
    case 1:
    case 4: return AttrFloat(o->attributes, 44);
    case 5: return AttrFloat(o->attributes, 24);
    case 11:
        // A player riding another object takes that object's eye height; riding itself gives 0,
        // which also keeps the recursion from looping.
        if (const ObjectHeader* ridden = RiddenObject(o)) return ridden == o ? 0.0f : ObjectEyeHeight(ridden);
        return AttrFloat(o->attributes, 44);
    default: return 0.0f;
    }
}

float ObjectShadowSize(const ObjectHeader* o)
{
    switch (ClassOf(o)) {
    case 1: return AttrFloat(o->attributes, 44);
    // Kind 0 uses a fixed 256 instead of the stored size.
    case 2: return AttrShort(o->attributes, 24) != 0 ? AttrFloat(o->attributes, 28) : 256.0f;
    case 8:
        if (Word20(o) & 0x1) return 81.92f;
        return AttrFloat(o->attributes, 24);
    case 5: return AttrFloat(o->attributes, 24);
    case 11: return AttrFloat(o->attributes, 40);
    // Every class not listed, including unknown ones, gets 61.44.
    default: return 61.44f;
    }
}

float ObjectRangeOverride(const ObjectHeader* o)
{
    return ClassOf(o) == 1 ? AttrFloat(o->attributes, 60) : 0.0f;
}

uint32_t ObjectHasRangeOverride(const ObjectHeader* o)
{
    const int32_t c = ClassOf(o);
    // Returns the raw bit 0x10 rather than 1, so callers must test for non-zero.
    return (c == 1 || c == 4) ? (Word20(o) & 0x10) : 0;
}

uint32_t ObjectIsCollidable(const ObjectHeader* o)
{
    const ActorRecord* a = AsActor(o);
    // A frozen actor never collides, whatever its class.
    if (a && (a->flags & ACTOR_FROZEN)) return 0;
    const bool active = a && (a->flags & ACTOR_ACTIVE);
    const bool collides = a && (a->flags & ACTOR_COLLIDES);
    switch (ClassOf(o)) {
    // Classes 0 and 12 return raw bits (0x2 and 0x1), not 1.
    case 0: return Word20(o) & 0x2;
    // Needs an active actor with a current row whose flags lack 0x10000; without a row it does not
    // collide.
    case 1: return active && a->ai.CurrentRow && !(a->ai.CurrentRow->Flags & 0x10000) ? 1 : 0;
    case 2: return collides ? 1 : 0;
    case 4:
    case 5:
    case 7:
    case 10: return active && collides ? 1 : 0;
    case 8: return 1;
    case 11:
        // Only in split screen may the hook exclude a player.
        if (SplitScreen() && IsPlayerActor(o)) {
            const PlayerRecord* p = static_cast<const PlayerRecord*>(a->ai.Owner);
            if (p && g_WorldHooks.playerNotCollidable(p)) return 0;
        }
        return 1;
    case 12: return Word20(o) & 0x1;
    default: return 0;
    }
}

int32_t ActorIsTouchable(const ObjectHeader* o)
{
    const ActorRecord* a = AsActor(o);
    if (!a || !(a->flags & ACTOR_ACTIVE) || (a->flags & ACTOR_FROZEN)) return 0;
    // Unlike class 1 in ObjectIsCollidable, an active actor with no current row counts as
    // touchable.
    return !a->ai.CurrentRow || !(a->ai.CurrentRow->Flags & 0x10000) ? 1 : 0;
}

int32_t ObjectCastsShadow(const ObjectHeader* o)
{
    // Players cast shadows whatever their class.
    if (IsPlayerActor(o)) return 1;
    const int32_t c = ClassOf(o);
    return c == 1 || c == 2 || c == 5 || c == 8 || c == 9 ? 1 : 0;
}

int32_t ObjectIsInanimate(const ObjectHeader* o)
{
    const int32_t c = ClassOf(o);
    // Classes 1, 4, 9 and 11 are animate; every other class, unknown ones included, counts as
    // inanimate.
    return c == 1 || c == 4 || c == 9 || c == 11 ? 0 : 1;
}

uint32_t ObjectAlignsToGround(const ObjectHeader* o)
{
    // Zero for a null object or one without attributes.
    return o && o->attributes ? (o->attributes->flags & ATTR_ALIGNS_TO_GROUND) : 0;
}

int32_t ObjectTypeId(const ObjectHeader* o)
{
    if (const ActorRecord* a = AsActor(o)) return a->typeId;
    // Non-actors store only a type index, mapped back to an id through the world table.
    return TypeIdByIndex(&g_WorldState, o->typeIndex);
}

int32_t ObjectSurfaceMaterial(const ObjectHeader* o)
{
    // Without region info the material starts at 0.
    int32_t material = 0;
    if (const RegionInfo* info = ObjectRegionInfo(o)) {
        // Region flag 0x4000 gives -1 and wins over 0x400000 (7), which wins over the high bit of
        // kindByte82 (8); only then is materialA used.
        if (info->groupFlags & 0x4000) material = -1;
        else if (info->groupFlags & 0x400000) material = 7;
        else if (info->kindByte82 & 0x80) material = 8;
        else material = info->materialA;
    }
    if (const ActorRecord* a = AsActor(o)) {
        // An actor's own state overrides the region: shallow liquid gives 1, and standing on
        // another actor while on a platform gives that actor's model material.
        if (a->ai.Flags & AI_LIQUID_SHALLOW) return 1;
        if ((a->ai.Flags & AI_ON_PLATFORM) && a->standingOn && IsActor(a->standingOn))
            return ActorModelMaterial(reinterpret_cast<const ActorRecord*>(a->standingOn));
    }
    return material;
}

// ---- Creature permissions -------------------------------------------------------------------
int32_t CreatureFlag01(const ObjectHeader* o) { return (Ability(o) & 0x1) ? 1 : 0; }
int32_t CreatureFlag02OrDead(const ObjectHeader* o)
{
    // The player class always passes; other non-creatures never do.
    if (ClassOf(o) == CLASS_PLAYER) return 1;
    if (ClassOf(o) != CLASS_CREATURE) return 0;
    // A dead creature passes whatever its ability bits.
    return (Ability(o) & 0x2) || IsDead(o) ? 1 : 0;
}
int32_t CreatureFlag04OrDead(const ObjectHeader* o)
{
    return ClassOf(o) == CLASS_CREATURE && ((Ability(o) & 0x4) || IsDead(o)) ? 1 : 0;
}
int32_t CreatureFlag08(const ObjectHeader* o) { return (Ability(o) & 0x8) ? 1 : 0; }
int32_t CreatureFlag10OrDead(const ObjectHeader* o)
{
    return ClassOf(o) == CLASS_CREATURE && ((Ability(o) & 0x10) || IsDead(o)) ? 1 : 0;
}
int32_t CreatureFlag20(const ObjectHeader* o) { return (Ability(o) & 0x20) ? 1 : 0; }
int32_t CreatureFlag200(const ObjectHeader* o) { return (Ability(o) & 0x200) ? 1 : 0; }
int32_t CreatureFlag400(const ObjectHeader* o) { return (Ability(o) & 0x400) ? 1 : 0; }
int32_t CreatureFlag800OrDead(const ObjectHeader* o)
{
    return ClassOf(o) == CLASS_CREATURE && ((Ability(o) & 0x800) || IsDead(o)) ? 1 : 0;
}
int32_t CreatureFlag1000(const ObjectHeader* o) { return (Ability(o) & 0x1000) ? 1 : 0; }
int32_t CreatureFlag2000(const ObjectHeader* o) { return (Ability(o) & 0x2000) ? 1 : 0; }
int32_t CreatureFlag4000(const ObjectHeader* o) { return (Ability(o) & 0x4000) ? 1 : 0; }

int32_t PlayerMayCross(const ObjectHeader* o)
{
    if (ClassOf(o) != CLASS_PLAYER) return 0;
    // Outside split screen every player may cross; in split screen bit 0 of word 20 decides.
    return SplitScreen() ? ((Word20(o) & 0x1) ? 1 : 0) : 1;
}

int32_t CreatureClassFlag1(const ObjectHeader* o)
{
    // Tests word 20, not the ability word at offset 72.
    return ClassOf(o) == CLASS_CREATURE && (Word20(o) & 0x1) ? 1 : 0;
}

int32_t CreatureClassFlag2(const ObjectHeader* o)
{
    return ClassOf(o) == CLASS_CREATURE && (Word20(o) & 0x2) ? 1 : 0;
}

// ---- Ground and regions ---------------------------------------------------------------------
float ObjectFloorHeight(const ObjectHeader* o, const float* offset)
{
    // The offset is (x, z): offset[1] shifts z, not y.
    float x = o->position[0];
    float z = o->position[2];
    if (offset) {
        x += offset[0];
        z += offset[1];
    }
    // Without a region the object's own height is returned and the offset is ignored.
    if (!o->region) return o->position[1];
    return RegionFloorHeight(o->region, x, z);
}

namespace {

// The top of the object an actor stands on, at the actor's place.
float TopOf(const ObjectHeader* under, const ObjectHeader* o)
{
    // Only platform-class actors have a top other than their position.
    if (IsActor(under) && ClassOf(under) == CLASS_PLATFORM) {
        const int16_t kind = AttrShort(under->attributes, 24);
        // Kind 0 samples the platform's own region floor at the standing actor's x and z.
        if (kind == 0) return under->region ? RegionFloorHeight(under->region, o->position[0], o->position[2])
                                            : under->position[1];
        // Kinds 1 and 2 take the solid top at the standing actor's place; other kinds use the
        // platform's position.
        if (kind == 1 || kind == 2) return SolidTopHeightAt(under, o->position[0], o->position[2]);
        return under->position[1];
    }
    return under->position[1];
}

} // namespace

float ObjectGroundHeight(const ObjectHeader* o)
{
    // With no region the ground is the object's own height, so ObjectIsOnGround sees a difference
    // of 0.
    if (!o->region) return o->position[1];
    float ground = RegionFloorHeight(o->region, o->position[0], o->position[2]);
    if (const ActorRecord* a = AsActor(o)) {
        // The higher of floor and the object below wins; e.g. floor 10 and a platform top of 12
        // give 12.
        if (a->standingOn) ground = std::fmax(ground, TopOf(a->standingOn, o));
    }
    return ground;
}

int32_t ObjectIsOnGround(const ObjectHeader* o)
{
    if (const ActorRecord* a = AsActor(o)) {
        // A held actor, or one on an object that is not a platform, counts as grounded without
        // measuring.
        if (a->flags & ACTOR_HELD) return 1;
        if ((a->ai.Flags & AI_ON_OBJECT) && !(a->ai.Flags & AI_ON_PLATFORM)) return 1;
    }
    // Anything at or below 0.512 above the ground counts, including positions below it.
    return o->position[1] - ObjectGroundHeight(o) <= 0.512f ? 1 : 0;
}

ObjectHeader* ActorPlatformUnder(const ObjectHeader* o)
{
    const ActorRecord* a = AsActor(o);
    if (!a || !a->standingOn) return nullptr;
    ObjectHeader* under = a->standingOn;
    const WorldState& w = g_WorldState;
    const TypeAttributes* attributes = under->attributes;
    // The object below is returned only when its attributes lie inside the world's intelligence
    // array.
    if (!attributes || !w.intelligence || attributes < w.intelligence ||
        attributes >= w.intelligence + w.intelligenceCount) {
        return nullptr;
    }
    if (attributes->objectClass == CLASS_PLATFORM) {
        float moved[3] = {0.0f, 0.0f, 0.0f};
        ActorTickDisplacement(under, moved);
        // A platform counts only while the actor stays within 5.12 of its top after adding the
        // platform's own vertical movement this tick.
        if (std::fabs(o->position[1] - TopOf(under, o) + moved[1]) > 5.12f) return nullptr;
    }
    return under;
}

void ActorTickDisplacement(const ObjectHeader* o, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    const ActorRecord* a = AsActor(o);
    if (!a) return;
    // Movement since LastPosition; zero for non-actors.
    for (int32_t i = 0; i < 3; ++i) out[i] = a->header.position[i] - a->ai.LastPosition[i];
}

void ActorHomeOffsetVector(const ObjectHeader* o, float out[3])
{
    ActorTickDisplacement(o, out);
    // Scales the tick's movement to 15 ticks; e.g. 2 units over 7.5 ticks give 4. With no ticks
    // the result is the zero vector.
    const float perSecond = g_FrameTicks > 0.0f ? 15.0f / g_FrameTicks : 0.0f;
    for (int32_t i = 0; i < 3; ++i) out[i] *= perSecond;
}

float ActorTickYawChange(const ObjectHeader* o)
{
    const ActorRecord* a = AsActor(o);
    // A plain difference with no wrapping of the angle.
    return a ? a->yaw - a->ai.LastYaw : 0.0f;
}

RegionInfo* ObjectRegionInfo(const ObjectHeader* o)
{
    return o && o->region ? RegionInfoOf(&g_WorldState, o->region) : nullptr;
}

float ObjectLiquidSurface(const ObjectHeader* o)
{
    // 0 outside liquid regions, also when the region has no info.
    if (!o->region || !(o->region->flags & REGION_LIQUID)) return 0.0f;
    const RegionInfo* info = ObjectRegionInfo(o);
    return info ? info->liquidSurface : 0.0f;
}

float ObjectLiquidSurfaceForView(const ViewRecord* view)
{
    const ViewParts parts = g_WorldHooks.viewParts(view);
    if (parts.region == nullptr || !(parts.region->flags & REGION_LIQUID)) return 0.0f;
    const RegionInfo* info = RegionInfoOf(&g_WorldState, parts.region);
    // The surface is given relative to the view's eye offset.
    return info ? info->liquidSurface - parts.eyeOffset : 0.0f;
}

float ObjectHeightAboveRegionLow(const ObjectHeader* o)
{
    if (!o->region) return 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    RegionFloorRange(o->region, &low, &high);
    // Height above the lowest vertex floor of the region, 0 without one.
    return o->position[1] - low;
}

float ObjectDepthBelowRegionHigh(const ObjectHeader* o)
{
    if (!o->region) return 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    RegionFloorRange(o->region, &low, &high);
    // Depth below the highest vertex floor of the region, 0 without one.
    return high - o->position[1];
}
