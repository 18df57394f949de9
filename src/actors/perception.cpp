// perception.cpp -- what every object class uses to sense and to hurt: sight and line-of-fire
// tests, distances, damage delivery, item drops, an object's looping sound, particle effects
// spawned at an object and its impact material.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actorlog.h"
#include "actors/actors.h"
#include "audio/soundengine.h"
#include "base/math.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "player/pickups.h"
#include "player/player.h"
#include "world/movement.h"
#include "player/weapons.h"
#include "world/world.h"

namespace {

// Inclusive range of creature AnimKey values that ShooterFiring counts as a ranged attack.
constexpr int32_t RANGED_KEY_FIRST = 4300;
constexpr int32_t RANGED_KEY_LAST = 4554;
constexpr int32_t TURRET_FIRING_STATE = 63;
// ActorInLineOfFire returns 0 when the shooter's bearing from the victim's facing, by magnitude,
// lies strictly between SIDE_MIN and SIDE_MAX.
constexpr float SIDE_MIN = 1.2217305f;                  // 70 degrees
constexpr float SIDE_MAX = 1.9198623f;                  // 110 degrees
// Fraction of the shooter's height, above its vertical offset, used as the firing eye height.
constexpr float SHOOTER_EYE = 0.9f;
// In a net session the server keeps only these drop bits, and it also removes HEALTH_DROP_BITS
// unless health pickups are enabled.
constexpr uint32_t NET_DROP_MASK = 0x8FAFE70F;
constexpr uint32_t HEALTH_DROP_BITS = 0xF;
// Each dropped item gets its own lifetime, drawn from this range.
constexpr float DROP_LIFE_MIN = 450.0f;
constexpr float DROP_LIFE_MAX = 600.0f;
constexpr uint16_t DROP_LINKED = 0x8000;               // bit 0x80 of the byte after the flags byte
// Actors whose model material equals this value spawn effects with flags 3 instead of 1.
constexpr int32_t MATERIAL_FLESH = 5;

// The fields of an object that a trial move may change, put back when the guard ends.
class LookerGuard {
public:
    // The whole header is copied by value; velocity, current and standingOn are saved only when
    // AsActor yields an actor.
    explicit LookerGuard(ObjectHeader* object) : object_(object), header_(*object), actor_(AsActor(object))
    {
        if (!actor_) return;
        std::memcpy(velocity_, actor_->velocity, sizeof velocity_);
        std::memcpy(current_, actor_->current, sizeof current_);
        standingOn_ = actor_->standingOn;
    }
    // Restores the header first, then the actor fields, so every change made by a trial move,
    // position included, is undone when the guard leaves scope.
    ~LookerGuard()
    {
        *object_ = header_;
        if (!actor_) return;
        std::memcpy(actor_->velocity, velocity_, sizeof velocity_);
        std::memcpy(actor_->current, current_, sizeof current_);
        actor_->standingOn = standingOn_;
    }
    // Copying is deleted so that two guards never restore the same object.
    LookerGuard(const LookerGuard&) = delete;
    LookerGuard& operator=(const LookerGuard&) = delete;

private:
    ObjectHeader* object_;
    ObjectHeader header_;
    ActorRecord* actor_;
    float velocity_[3] = {};
    float current_[3] = {};
    ObjectHeader* standingOn_ = nullptr;
};

// Whether a shooter is firing now: a player holding fire with ammunition, a creature in a ranged
// attack, a turret in its firing state.
bool ShooterFiring(ObjectHeader* shooter)
{
    ActorRecord* actor = AsActor(shooter);
    // A non-actor never counts as firing.
    if (!actor) return false;
    // A player body fires only with a player record, at least one round for its current weapon and
    // the fire input held; its class is not checked.
    if (actor->flags & ACTOR_PLAYER_BODY) {
        const PlayerRecord* player = PlayerOfBody(shooter);
        return player && WeaponAmmoCount(player, player->currentWeapon) >= 1 && PlayerFireHeld(player);
    }
    switch (ClassOf(shooter)) {
    case CLASS_CREATURE: return actor->ai.AnimKey >= RANGED_KEY_FIRST && actor->ai.AnimKey <= RANGED_KEY_LAST;
    case CLASS_TURRET: return actor->ai.State == TURRET_FIRING_STATE;
    default: return false;
    }
}

} // namespace

// ---- Damage -----------------------------------------------------------------------------------
DamageRecord* DamageRecordFill(DamageRecord* record, ObjectHeader* source, int32_t amount, float push,
                               uint32_t hitFlags, const uint8_t* hitPart)
{
    // Returns the same record, so filling and delivering can be chained in one expression.
    record->Source = source;
    record->Amount = amount;
    record->Push = push;
    record->HitFlags = hitFlags;
    record->HitPart = hitPart;
    return record;
}

int32_t ActorDeliverDamage(ActorRecord* victim, ActorAI* ai, DamageRecord* record)
{
    // With no TakeDamage handler the damage is dropped, the result is 0 and nothing is logged.
    if (!ai->TakeDamage) return 0;
    const int32_t result = ai->TakeDamage(victim, ai, record);
    // The log entry is written after the handler runs, whatever the handler returns.
    ActorLogDamage(victim, record);
    return result;
}

// ---- Sight and aim ----------------------------------------------------------------------------
int32_t ActorSightBlocked(ObjectHeader* viewer, ObjectHeader* /*ignored*/, ObjectHeader* looker)
{
    // The target point is the viewer's top: its y raised by its height and its vertical offset.
    const float to[3] = {viewer->position[0],
                         viewer->position[1] + ObjectHeight(viewer) + ObjectVerticalOffset(viewer),
                         viewer->position[2]};
    // The guard must exist before the looker is raised; its destructor undoes the raise and the
    // trial move after the result has been read.
    LookerGuard guard(looker);
    looker->position[1] += ObjectHeight(looker) + ObjectVerticalOffset(looker);
    CollisionResult sight;
    // Trial move of the looker toward the viewer's top, using the sight movement row; contacts is
    // the count that the move reports.
    const int32_t contacts =
        MoveWithCollision(looker, to[0], to[1], to[2], MovementClassRow(MOVEMENT_ROW_SIGHT), &sight);
    // Reaching the viewer itself counts as clear sight (0); otherwise the contact count is
    // returned, so 0 also means nothing was hit.
    return sight.object == viewer ? 0 : contacts;
}

// Signed angle, 0 to pi, between the actor's facing (-sin yaw, -cos yaw) on the xz plane and the
// point; y is ignored. E.g. yaw 0 with the point 5 along -z gives 0, and dx 5, dz 0 gives -pi/2.
float ActorYawToPoint(const ActorRecord* actor, float x, float /*y*/, float z)
{
    const float dx = x - actor->header.position[0];
    const float dz = z - actor->header.position[2];
    const float flat = std::sqrt(dx * dx + dz * dz);
    // A point straight above or below the actor gives 0.
    if (flat == 0.0f) return 0.0f;
    const float s = std::sin(actor->yaw);
    const float c = std::cos(actor->yaw);
    // Clamped so that rounding cannot push acos outside its domain.
    const float cosine = std::clamp((dx * -s + dz * -c) / flat, -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    // The sign comes from the 2D cross product: positive when dz*sin(yaw) exceeds dx*cos(yaw).
    return dz * s - dx * c > 0.0f ? angle : -angle;
}

// Returns 0 when the shooter isn't firing, stands beside the actor or aims off; otherwise 1 or -1
// for the side of the gun's forward on which the actor lies.
int32_t ActorInLineOfFire(ActorRecord* actor, ActorAI* /*ai*/, ObjectHeader* shooter, float cone)
{
    if (!shooter || !ShooterFiring(shooter)) return 0;
    // This is non-null, because ShooterFiring is true only for actors.
    ActorRecord* gun = AsActor(shooter);
    const float eye = shooter->position[1] + ObjectVerticalOffset(shooter) + SHOOTER_EYE * ObjectHeight(shooter);
    const float feet = actor->header.position[1] + ObjectVerticalOffset(&actor->header);
    const float top = feet + ObjectHeight(&actor->header);
    // Aims at the victim's x and z at the shooter's eye height, clamped to the victim's body; max
    // keeps the range valid for a negative height.
    const float aim[3] = {actor->header.position[0], std::clamp(eye, feet, std::max(feet, top)), actor->header.position[2]};

    const float side = std::fabs(ActorYawToPoint(actor, shooter->position[0], eye, shooter->position[2]));
    // A shooter between 70 and 110 degrees off the victim's facing stands beside it and is never
    // in line.
    if (side > SIDE_MIN && side < SIDE_MAX) return 0;

    float d[3] = {aim[0] - shooter->position[0], aim[1] - eye, aim[2] - shooter->position[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero-length aim would divide by zero, so it counts as not in line.
    if (length == 0.0f) return 0;
    for (float& c : d) c /= length;
    const float ahead[3] = {0.0f, 0.0f, 1.0f};
    float f[3];
    // The gun's forward is local +z rotated by the shooter's orientation.
    ActorRotateVector(f, gun, ahead);
    const float dot = std::clamp(f[0] * d[0] + f[1] * d[1] + f[2] * d[2], -1.0f, 1.0f);
    // The actor is inside the cone only when the angle is below half of cone; a cone of 0.5 allows
    // 0.25 radians.
    if (std::acos(dot) >= cone * 0.5f) return 0;
    // The sign of the y component of aim cross forward picks the side; a direction exactly on the
    // axis gives 1.
    return d[2] * f[0] - d[0] * f[2] >= 0.0f ? 1 : -1;
}

// Squared distance to the actor's position raised by drawOffsetY, so a 10-unit range is tested
// against 100 with no sqrt.
float ActorEyeDistanceSq(const ActorRecord* actor, float x, float y, float z)
{
    const float dx = x - actor->header.position[0];
    const float dy = y - (actor->header.position[1] + actor->drawOffsetY);
    const float dz = z - actor->header.position[2];
    return dx * dx + dy * dy + dz * dz;
}

// Horizontal squared distance only; y is ignored.
float ActorFlatDistanceSq(const ActorRecord* actor, float x, float /*y*/, float z)
{
    const float dx = x - actor->header.position[0];
    const float dz = z - actor->header.position[2];
    return dx * dx + dz * dz;
}

// Works element by element, so out may be the same array as an input.
void Vec3Add(float out[3], const float a[3], const float b[3])
{
    for (int32_t i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}

void Vec3Scale(float out[3], const float v[3], float factor)
{
    for (int32_t i = 0; i < 3; ++i) out[i] = v[i] * factor;
}

// ---- Item drops -------------------------------------------------------------------------------
const ItemDropRow g_ItemDropTable[ITEM_DROP_ROWS + 1] = {
    {0x1, 1701},        {0x2, 1702},        {0x4, 1703},        {0x8, 1704},        {0x10, 1705},
    {0x20, 1706},       {0x40, 2200},       {0x80, 2201},       {0x100, 2202},      {0x200, 2203},
    {0x400, 2500},      {0x800, 2300},      {0x1000, 2301},     {0x2000, 2400},     {0x4000, 2401},
    {0x8000, 2501},     {0x10000, 2502},    {0x20000, 2503},    {0x40000, 2600},    {0x80000, 2601},
    {0x100000, 2700},   {0x200000, 2701},   {0x400000, 2702},   {0x800000, 2703},   {0x1000000, 2704},
    {0x2000000, 2705},  {0x4000000, 2800},  {0x8000000, 2801},  {0x10000000, 3000}, {0x20000000, 3001},
    {0x40000000, 3002}, {0x80000000, 3010}, {0, 0},
};
// Second table with one row, scanned with mask2; in a net session it never drops anything.
const ItemDropRow g_ItemDropTable2[2] = {{0x1, 3011}, {0, 0}};

// doneBit in ai->Flags makes this run once per object: the bit is set before dropping, so an
// object that dropped nothing won't drop later either.
void ActorDropItems(ActorRecord* object, ActorAI* ai, uint32_t doneBit, uint32_t mask, uint32_t mask2)
{
    if (ai->Flags & doneBit) return;
    ai->Flags |= doneBit;
    // The first table drops before the second, which matters when a networked object stops after
    // its first item.
    DropItemsByMask(object, ai, mask, g_ItemDropTable);
    DropItemsByMask(object, ai, mask2, g_ItemDropTable2);
}

void DropItemsByMask(ActorRecord* object, ActorAI* /*ai*/, uint32_t mask, const ItemDropRow* table)
{
    if (g_NetSessionOpen) {
        // World objects belong to the server; it alone drops, and only from the first table.
        if (g_NetClient || table != g_ItemDropTable) return;
        // In a session, bits outside NET_DROP_MASK never drop, and health bits also need the
        // health pickup setting.
        mask &= NET_DROP_MASK;
        if (!(g_NetGame.pickupFlags & NET_PICKUP_HEALTH)) mask &= ~HEALTH_DROP_BITS;
        if (mask == 0) return;
    }
    const float* p = object->header.position;
    // One item per set bit, in table order; the scan ends at the row whose Bit is 0.
    for (const ItemDropRow* row = table; row->Bit != 0; ++row) {
        if (!(row->Bit & mask)) continue;
        SimpleInstance* item = LaunchSimpleInstance(&object->header, p[0], p[1], p[2], row->Item,
                                                    RandomFloatRange(DROP_LIFE_MIN, DROP_LIFE_MAX));
        // A failed launch is skipped and the next bit is tried.
        if (!item) continue;
        ActorLogDrop(object, row->Item);
        if (object->networkHandle) {
            // A networked object's drop is the one item its world-object entry links to.
            WorldObjectSetLinked(&object->header, &item->header);
            uint32_t flags = item->flags;
            PickupKindBits(&flags, row->Item);
            // The flags become the kind bits from PickupKindBits plus DROP_LINKED, narrowed to the
            // 16-bit field.
            item->flags = static_cast<uint16_t>(flags | DROP_LINKED);
            // Returns after the first item that launched, so the later bits of this mask are not
            // dropped.
            return;
        }
    }
}

// ---- Loop sounds ------------------------------------------------------------------------------
intptr_t ObjectSoundOwner(const ObjectHeader* object)
{
    // Static objects are keyed by serial, classes from OBJECT_SIMPLE up get -1, and the rest are
    // keyed by their address.
    if (object->objectClass == OBJECT_STATIC) return static_cast<intptr_t>(reinterpret_cast<const StaticObject*>(object)->serial);
    if (object->objectClass >= OBJECT_SIMPLE) return -1;
    return reinterpret_cast<intptr_t>(object);
}

void ActorStartLoopSound(ActorRecord* object, ActorAI* ai, int32_t soundId)
{
    // Asking for the sound that is already playing keeps it running rather than restarting it.
    if (ai->LoopSound && ai->LoopSound->effectId == soundId) return;
    // Each ai holds one loop, so a different sound stops the old loop first.
    if (ai->LoopSound) {
        SoundLoopStop(GetSoundLoops(), ai->LoopSound);
        ai->LoopSound = nullptr;
    }
    ai->LoopSound = SoundLoopStart(GetSoundLoops(), soundId, object->header.position, object->header.position,
                                   ObjectSoundOwner(&object->header));
}

void ActorStopLoopSound(ActorRecord* object, ActorAI* ai)
{
    // Does nothing when no loop is running.
    if (!ai->LoopSound) return;
    // Every sound of this owner is stopped, not only the loop, and then the loop itself.
    SoundStopOwner(ObjectSoundOwner(&object->header));
    SoundLoopStop(GetSoundLoops(), ai->LoopSound);
    ai->LoopSound = nullptr;
}

// ---- Effects and materials ----------------------------------------------------------------------
int32_t SpawnEffectAtObject(ObjectHeader* object, int32_t effectId, float x, float y, float z, int32_t /*spare*/)
{
    float at[3];
    CollisionRegion* region = nullptr;
    // The spawn point is the traced position toward x, y, z and the region found there, not x, y,
    // z as given.
    TraceMoveTo(object, x, y, z, at, &region, 0, 0);
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ObjectHeader* target = nullptr;
    // Defaults, kept for other classes: zero velocity, identity orientation, no target and flags
    // 1.
    uint32_t flags = 1;
    if (object->objectClass == OBJECT_ACTOR) {
        ActorRecord* actor = reinterpret_cast<ActorRecord*>(object);
        std::memcpy(velocity, actor->velocity, sizeof velocity);
        ActorFacingQuat(q, actor);
        target = actor->ai.Target;
        if (ActorModelMaterial(actor) == MATERIAL_FLESH) flags = 3;
    } else if (object->objectClass == OBJECT_SIMPLE) {
        const SimpleInstance* instance = reinterpret_cast<const SimpleInstance*>(object);
        std::memcpy(velocity, instance->velocity, sizeof velocity);
        // Simple instances take the orientation of their region's floor.
        RegionFloorQuat(q, instance->header.region);
    }
    return ParticleSpawnEffect(g_ParticleSystem, {.source = object,
                                                  .owner = object,
                                                  .target = target,
                                                  .effectId = effectId,
                                                  .velocity = {velocity[0], velocity[1], velocity[2]},
                                                  .orientation = {q[0], q[1], q[2], q[3]},
                                                  .position = {at[0], at[1], at[2]},
                                                  .region = region,
                                                  .spawnFlags = flags});
}

int32_t ObjectImpactMaterial(const ObjectHeader* object)
{
    const int32_t id = ObjectTypeId(object);
    // The special ids return 4 first; ids 9 and 10 would give 4 under the pair rule too.
    if (id == 9 || id == 10 || id == 100 || id == 102 || (id >= 1120 && id <= 1123)) return 4;
    // Pairs of ids from 1: 1-2 -> 0 .. 19-20 -> 9; 7-8 has no material of its own (3, as any other).
    if (id >= 1 && id <= 20) return (id - 1) / 2;
    // Zero, negative ids and ids above 20, other than the special ones, give 3.
    return 3;
}
