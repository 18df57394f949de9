// particle_motion.cpp -- one live particle's step: stuck and loose projectiles, pick-up of spent
// arrows and spears, growth and spin, travel items, guidance, the move with collision and the
// hand-over of each contact to the impact handlers, and the path fill.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "multiplayer/multiplayer.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/views.h"
#include "world/animation.h"
#include "world/world.h"
#include "world/worldstate.h"

const SpentProjectilePickup g_SpentProjectilePickups[SPENT_PROJECTILE_ROWS] = {
    {"arrow", 86, 411, 0, 0, 1, PickupSpentProjectile},
    {"arrow", 294, 411, 0, 0, 1, PickupSpentProjectile},
    {"volt arrow", 2, 411, 0, 1, 1, PickupSpentProjectile},
    {"1 spear", 15, -1, 0, 15, 1, PickupSpentProjectile},
};

namespace {
CollisionResult s_ParticleContact;
} // namespace

CollisionResult* g_ParticleContact = &s_ParticleContact;

namespace {

constexpr float PICKUP_REACH = 51.2f;
constexpr float PICKUP_HEIGHT_SLACK = 20.48f;
constexpr float GROWTH_CAPS[3] = {4096.0f, 4096.0f, 400.0f};

bool NetGame()
{
    return g_NetSessionOpen != 0;
}

float Length(const float v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

bool Normalized(float out[3], const float v[3])
{
    const float l = Length(v);
    if (!(l > 0.0f)) return false;
    for (int32_t i = 0; i < 3; ++i) out[i] = v[i] / l;
    return true;
}

float Half(const uint8_t* p, int32_t at)
{
    return p ? ShortFloatToFloat(ReadU16(p + at)) : 0.0f;
}

template <typename F>
void ForActivePlayers(F f)
{
    const ListHeader& l = g_Players.active;
    for (void* m = l.head; m; m = *reinterpret_cast<void**>(static_cast<char*>(m) + l.nextOffset))
        f(static_cast<PlayerRecord*>(m));
}

// Turns the velocity toward the aim direction by the fraction t (slerp of the two
// orientations), keeping the speed; the direction follows.
void TurnToward(ParticleSlot* p, const float aim[3], float t)
{
    const float speed = Length(p->velocity);
    float from[3];
    float to[3];
    if (!Normalized(to, aim)) return;
    if (!Normalized(from, p->velocity)) std::memcpy(from, p->direction, sizeof from);
    float qa[4];
    float qb[4];
    float q[4];
    QuatFromDirection(qa, from);
    QuatFromDirection(qb, to);
    QuatSlerpFast(q, t, qa, qb);
    float m[16];
    QuatToMatrix(q, m);
    const float forward[3] = {0.0f, 0.0f, 1.0f};
    float d[3];
    MatRotateVector(m, forward, d);
    Normalized(p->direction, d);
    for (int32_t i = 0; i < 3; ++i) p->velocity[i] = p->direction[i] * speed;
}

void KeepLoop(ParticleSlot* p, int32_t sound)
{
    if (p->loopSound && p->loopSound->effectId == sound && p->loopSound->handle >= 0) return;
    if (p->loopSound) SoundLoopStop(GetSoundLoops(), p->loopSound);
    p->loopSound = SoundLoopStart(GetSoundLoops(), sound, p->header.position, p->header.position, -1);
}

void StopLoop(ParticleSlot* p)
{
    if (p->loopSound) SoundLoopStop(GetSoundLoops(), p->loopSound);
    p->loopSound = nullptr;
}

// The release rule of a projectile stuck to an object: 0 stays, 1 loose, 2 loose and ends.
int32_t ReleaseRule(const ParticleSlot* p)
{
    const ObjectHeader* o = p->target;
    const ActorRecord* a = AsActor(o);
    const int32_t t = p->header.typeIndex;
    const bool updated = a && (a->flags & ACTOR_IN_PLAY);
    switch (t) {
    case 2:
    case 15:
    case 86:
    case 273:
    case 294: {
        bool loose = (p->flags & PARTICLE_SPECIAL_STICK) || !updated;
        if (a && (a->flags & ACTOR_PLAYER)) {
            const PlayerRecord* player = static_cast<const PlayerRecord*>(a->ai.Owner);
            if (player && player->health <= 0) loose = true;
        } else if (a && (a->ai.Flags & AI_CORPSE)) {
            loose = true;
        }
        if (NetGame() && t == 15) return 2;
        return loose ? 1 : 0;
    }
    case 4: return (a && a->ai.State == 32 && updated) ? 0 : 2;
    case 11:
        if (NetGame()) return 0;
        return (a && a->ai.State == 33 && updated) ? 0 : 2;
    case 45:
    case 79: return updated ? 0 : 2;
    case 298:
    case 306: return (a && a->ai.Health == 0) ? 2 : 0;
    default: return 0;
    }
}

void ComeLoose(ParticleSlot* p)
{
    p->flags = (p->flags & ~(PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE)) | PARTICLE_LOOSE;
    p->orientationMode = -7;
    p->age = 0.0f;
    p->velocity[1] = 0.0f;
    p->angles[2] = static_cast<float>(RandomInt() % 360) * MATH_DEGREE;
    if (p->flags & PARTICLE_SPECIAL_STICK) {
        p->velocity[0] = -p->direction[0];
        p->velocity[2] = -p->direction[2];
    } else {
        p->velocity[0] = 0.0f;
        p->velocity[2] = 0.0f;
    }
    p->movement.flags &= ~MOVE_STATIC_GEOMETRY;
    if (p->target) p->header.region = p->target->region;
}

// Single-player pick-up of a stuck or loose projectile; true when taken.
bool PickedUp(ParticleSlot* p)
{
    bool taken = false;
    ForActivePlayers([&](PlayerRecord* player) {
        if (taken || player->health <= 0 || player->state == PLAYER_STATE_STAND) return;
        const ObjectHeader* body = &player->body.header;
        const float base = body->position[1] + ObjectVerticalOffset(body);
        const float y = p->header.position[1];
        if (y < base - PICKUP_HEIGHT_SLACK || y > base + ObjectHeight(body) + PICKUP_HEIGHT_SLACK) return;
        const float dx = p->header.position[0] - body->position[0];
        const float dz = p->header.position[2] - body->position[2];
        if (!(std::sqrt(dx * dx + dz * dz) < ObjectRadius(body) + PICKUP_REACH)) return;
        for (const SpentProjectilePickup& row : g_SpentProjectilePickups) {
            if (row.particleType != p->header.typeIndex || !row.handler) continue;
            if (row.handler(player, &row)) {
                p->flags |= PARTICLE_EXPIRE;
                taken = true;
                return;
            }
        }
    });
    return taken;
}

void Grow(ParticleSlot* p)
{
    const float ticks = g_FrameTicks;
    if (p->effect.flags & EFFECT_LINEAR_GROWTH) {
        p->size[0] = std::min(p->size[0] + ticks * 10.24f * p->sizeRate[0], GROWTH_CAPS[0]);
        p->size[1] = std::min(p->size[1] + ticks * 10.24f * p->sizeRate[1], GROWTH_CAPS[1]);
        p->size[2] = std::min(p->size[2] + ticks * p->sizeRate[2], GROWTH_CAPS[2]);
        return;
    }
    // Toward rate x value by the fraction ticks, at most the whole way (a long frame must not
    // carry a size past its target).
    const float f = std::min(ticks, 1.0f);
    bool ended = false;
    for (int32_t i = 0; i < 3; ++i) {
        const float target = std::min(p->sizeRate[i] * p->size[i], GROWTH_CAPS[i]);
        p->size[i] += (target - p->size[i]) * f;
        if (p->size[i] < 0.0f) ended = true;
    }
    if (ended) {
        ParticleExpire(p);
        StopLoop(p);
        ParticleRemove(g_ParticleSystem, p);
    }
}

// The model info's node table (entry 3): 112-byte node records, the node's bone at +8.
constexpr int32_t MODEL_NODE_TABLE = 3;
constexpr uint32_t MODEL_NODE_BYTES = 112;
constexpr uint32_t MODEL_NODE_BONE = 8;
// How far a volt arrow stuck in a local player's body is moved out along its direction.
constexpr float LOCAL_BODY_ARROW_SHIFT = 61.44f;

// The world matrix of the model node an object was hit at (the bone of the node in this frame's
// pose), or null when the object has no posed model nodes or the node is not one of them.
const float* StuckNodeMatrix(const ObjectHeader* o, int32_t node)
{
    const ActorRecord* a = AsActor(o);
    if (!a || !a->pose || node < 0) return nullptr;
    // The info block is asked for by reference and given back once its node is read.
    CacheBlock* info = ActorReadModelInfo(a);
    if (!info) return nullptr;
    int32_t bone = -1;
    if (info->data) {
        const ByteView block{info->data, info->size};
        ByteView nodes{};
        if (TableCount(block) > MODEL_NODE_TABLE && TableEntryView(block, MODEL_NODE_TABLE, &nodes) &&
            nodes.size >= 8 && ReadU32(nodes.data) == MODEL_NODE_BYTES) {
            const uint32_t count = ReadU32(nodes.data + 4);
            if (count <= (nodes.size - 8) / MODEL_NODE_BYTES && static_cast<uint32_t>(node) < count)
                bone = static_cast<int32_t>(ReadU32(nodes.data + 8 + static_cast<uint32_t>(node) * MODEL_NODE_BYTES +
                                                    MODEL_NODE_BONE));
        }
    }
    CacheRelease(info);
    uint32_t mask = 0;
    if (bone < 0 || !ActorBonePartMask(a, bone, &mask)) return nullptr;
    return a->pose + static_cast<ptrdiff_t>(bone) * MATRIX_FLOATS;
}

ParticleHandlerWatcher s_HandlerWatcher = nullptr;

void Watch(const char* handler)
{
    if (s_HandlerWatcher) s_HandlerWatcher(handler);
}

// The types that follow the node of the object they are stuck in.
bool FollowsStuckNode(int32_t type)
{
    switch (type) {
    case 2:
    case 11:
    case 15:
    case 45:
    case 79:
    case 86:
    case 294:
    case 298:
    case 306: return true;
    default: return false;
    }
}

} // namespace

void ParticleHandlerWatch(ParticleHandlerWatcher watcher)
{
    s_HandlerWatcher = watcher;
}

int32_t ParticleUnderLiquid(const ParticleSlot* p)
{
    const CollisionRegion* r = p->header.region;
    if (!r) return (p->flags & PARTICLE_UNDER_LIQUID) ? 1 : 0;
    if (!(r->flags & REGION_LIQUID)) return 0;
    const RegionInfo* info = RegionInfoOf(&g_WorldState, r);
    if (!info || (info->groupFlags & 0x1000000)) return 0;
    return p->header.position[1] < info->liquidSurface ? 1 : 0;
}

void ParticleCurrentPosition(ParticleSlot* p, float position[3], float direction[3])
{
    std::memcpy(direction, p->velocity, 3 * sizeof(float));
    if ((p->flags & PARTICLE_STUCK_OBJECT) && p->target && FollowsStuckNode(p->header.typeIndex)) {
        const ObjectHeader* o = p->target;
        if (const float* m = StuckNodeMatrix(o, p->quiver)) {
            // While stuck the velocity holds the direction in the node's frame.
            MatTransformPoint(m, p->localPosition, p->header.position);
            MatRotateVector(m, p->velocity, direction);
            std::memcpy(p->direction, direction, sizeof p->direction);
            const ActorRecord* a = AsActor(o);
            if (NetGame() && p->header.typeIndex == 2 && o->attributes && o->attributes->objectClass == CLASS_PLAYER && a &&
                (a->flags & ACTOR_PLAYER)) {
                const PlayerRecord* player = static_cast<const PlayerRecord*>(a->ai.Owner);
                if (player && !NetPlayerIsRemote(player->netPlayer))
                    for (int32_t i = 0; i < 3; ++i) p->header.position[i] += direction[i] * LOCAL_BODY_ARROW_SHIFT;
            }
        } else {
            std::memcpy(p->header.position, o->position, sizeof p->header.position);
        }
        p->header.region = o->region;
    } else if ((p->flags & PARTICLE_CARRIED) && p->owner) {
        if (const ActorRecord* a = AsActor(p->owner)) {
            // A player's actor carries in the frame of its first-person view.
            const PlayerRecord* player =
                (a->flags & ACTOR_PLAYER) ? static_cast<const PlayerRecord*>(a->ai.Owner) : nullptr;
            if (player) PlayerViewTransformPoint(player, p->localPosition, p->header.position);
            else MatTransformPoint(a->matrix, p->localPosition, p->header.position);
        }
    }
    std::memcpy(position, p->header.position, 3 * sizeof(float));
}

namespace {

// A particle stuck in a surface or an object stays alive (a network game's stuck in a surface
// for 120 ticks); one in a surface stops quivering, one in an object comes loose by its release
// rule.
void HoldStuck(ParticleSlot* p, float ticks)
{
    if (p->flags & PARTICLE_STUCK_SURFACE) {
        if (NetGame()) {
            p->lifetime = 120;
        } else {
            p->age = 0.0f;
            p->lifetime = static_cast<int16_t>(p->frameRate * 32.0f);
        }
        p->quiver = static_cast<int8_t>(std::max(0.0f, static_cast<float>(p->quiver) - 6.0f * ticks));
    }
    if (p->flags & PARTICLE_STUCK_OBJECT) {
        const int32_t t = p->header.typeIndex;
        if (t != 11 && t != 45 && t != 79) {
            p->age = 0.0f;
            p->lifetime = static_cast<int16_t>(p->frameRate * 32.0f);
        }
        const int32_t rule = ReleaseRule(p);
        if (rule > 0) {
            ComeLoose(p);
            if (rule == 2) p->lifetime = 1;
        }
    }
}

// A loose particle falls with its movement class; landing on a floor lays it flat.
void FallLoose(ParticleSlot* p)
{
    if (MoveWithCollision(&p->header, p->header.position[0], p->header.position[1], p->header.position[2],
                          &p->movement, g_ParticleContact) > 0 &&
        g_ParticleContact->floorKind == 1)
        p->orientationMode = -3;
}

// The frame clock, growth and spin, then the travel items and the steering; false when the
// particle ended on the way. The contact's velocity is the particle's until the move, for the
// travel items to read.
bool GrowSpinAndSteer(ParticleSlot* p, float ticks)
{
    std::memcpy(p->previousPosition, p->header.position, sizeof p->previousPosition);
    std::memcpy(p->savedVelocity, p->velocity, sizeof p->savedVelocity);
    p->frameClock += g_ParticleTimeScale * p->frameRate * ticks / 15.0f;
    Grow(p);
    if (!(p->flags & PARTICLE_ALIVE)) return false;
    for (int32_t i = 0; i < 3; ++i) p->angles[i] += p->angularVelocity[i] * ticks;
    if (NetGame()) NetHitScratchClear();
    std::memcpy(g_ParticleContact->velocity, p->velocity, sizeof p->velocity);
    ParticleEmitTravelItems(p);
    if (!(p->flags & PARTICLE_ALIVE)) return false;
    ParticleSteer(p);
    return (p->flags & PARTICLE_ALIVE) != 0;
}

// Nearly still with nothing to pull it (no gravity, or gravity down while lying at height 0).
bool AtRest(const ParticleSlot* p)
{
    const float gravity = p->movement.gravity;
    const float speedSq = p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                          p->velocity[2] * p->velocity[2];
    return (gravity == 0.0f || (p->header.position[1] == 0.0f && gravity < 0.0f)) && speedSq < 0.001f;
}

// After a contact the direction points from the contact point to the particle (object, world
// object, wall, floor or ceiling, liquid surface: the first there is); a free-spinning particle
// that touched a floor or ceiling lies flat.
void FaceAwayFromContact(ParticleSlot* p, const CollisionResult* r)
{
    const float* point = nullptr;
    if (r->object) point = r->objectPoint;
    else if (r->worldObject) point = r->worldObjectPoint;
    else if (r->wallRegion) point = r->wallPoint;
    else if (r->floorKind != 0) {
        point = r->floorPoint;
        if (p->orientationMode == -7) p->orientationMode = -3;
    } else if (r->liquidRegion) point = r->liquidPoint;
    if (point) {
        const float d[3] = {p->header.position[0] - point[0], p->header.position[1] - point[1],
                            p->header.position[2] - point[2]};
        float n[3];
        if (Normalized(n, d)) std::memcpy(p->direction, n, sizeof n);   // a zero vector keeps it
    }
}

// The impact handlers of the move's contacts in order (events, liquid surface, wall, object,
// floor or ceiling), each only while the particle lives.
void RunImpactHandlers(ParticleSlot* p, const CollisionResult& hits)
{
    Watch("events");
    ParticleFireHitEvents(p);
    if (hits.liquidRegion && (p->flags & PARTICLE_ALIVE)) {
        Watch("liquid");
        ParticleCrossLiquidSurface(p);
    }
    if (hits.wallRegion && (p->flags & PARTICLE_ALIVE) && !(p->effect.flags & EFFECT_NO_WALL_ITEMS)) {
        Watch("wall");
        ParticleHitWall(p);
        if (p->effect.flags & EFFECT_WALL_ONCE) p->movement.wallResponse = RESPONSE_STOP;
    }
    if (hits.object && (p->flags & PARTICLE_ALIVE)) {
        if (hits.object->objectClass == OBJECT_STATIC && (p->movement.flags & MOVE_STATIC_GEOMETRY)) {
            Watch("static");
            ParticleHitStaticObject(p);
        } else {
            Watch("object");
            ParticleHitObject(p);
        }
    }
    if (hits.floorKind != 0 && (p->flags & PARTICLE_ALIVE) && !(p->effect.flags & EFFECT_NO_FLOOR_ITEMS)) {
        Watch(hits.floorKind == 1 ? "floor" : "ceiling");
        if (hits.floorKind == 1) ParticleHitFloor(p);
        else ParticleHitCeiling(p);
    }
}

// The move through the level with the particle's own movement class, and what it touched. A
// type 104 takes the object it touched as its target.
void MoveAndHit(ParticleSlot* p)
{
    const int32_t contacts = MoveWithCollision(&p->header, p->header.position[0], p->header.position[1],
                                               p->header.position[2], &p->movement, g_ParticleContact);
    const CollisionResult* r = g_ParticleContact;
    if (p->header.typeIndex == 104 && r->object) p->target = r->object;
    if (contacts > 0) FaceAwayFromContact(p, r);
    // The handlers see the move's contacts even after one of them has moved over the record.
    const CollisionResult hits = *r;
    RunImpactHandlers(p, hits);
}

} // namespace

void ParticleMove(ParticleSlot* p)
{
    if (p->age < 0.0f) return;
    const float ticks = g_FrameTicks;
    HoldStuck(p, ticks);
    if (p->flags & PARTICLE_LOOSE) FallLoose(p);
    // Outside a network game a player may pick up a spent arrow or spear; it then moves no more.
    if (!NetGame() && (p->flags & (PARTICLE_STUCK_SURFACE | PARTICLE_LOOSE)) && PickedUp(p)) return;
    if (!GrowSpinAndSteer(p, ticks)) return;
    if (AtRest(p)) return;
    if (!(p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE | PARTICLE_LOOSE | PARTICLE_NO_COLLISION)))
        MoveAndHit(p);
    // A received hit's damage and the hit note context hold for one move.
    g_FixedDamage = -1;
    if (NetGame()) NetHitScratchClear();
    if (!(p->flags & PARTICLE_ALIVE)) return;
    if (!(p->flags & PARTICLE_PATH_FILLER)) ParticleFillPath(p);
    if (p->netBits & PARTICLE_NET_PROXIMITY) TrackProjectilePlayerDistances(p, 0);
}

void ParticleEmitTravelItems(ParticleSlot* p)
{
    const ImpactItems items = ImpactSlot(&p->effect, ParticleUnderLiquid(p) ? 13 : 11);
    if (items.event != IMPACT_NONE)
        EventDispatch(&p->header, &p->header, items.event, -1, p->header.position, static_cast<int32_t>(items.params[0]),
                      static_cast<int32_t>(items.params[1]));
    if (items.effect != IMPACT_NONE && (p->flags & PARTICLE_ALIVE))
        ParticleSpawnChild(p, items.effect, p->orientationMode, PARTICLE_SPAWN_BLOOD);
    if (items.sound != IMPACT_NONE)
        SoundPlayAt(static_cast<int16_t>(items.sound), p->header.position[0], p->header.position[1],
                    p->header.position[2], nullptr, -1);
}

void ParticleSteer(ParticleSlot* p)
{
    const int32_t t = p->header.typeIndex;
    if (t == 11 || t == 297) {
        ParticleSteerHoming(p);
        return;
    }
    if (t == 14) {
        ParticleSteerSeeker(p);
        return;
    }
    if (t == 104) {
        ParticleSteerReturning(p);
        return;
    }
    if (t == 46) {
        ForActivePlayers([&](PlayerRecord* player) {
            const ObjectHeader* b = &player->body.header;
            const float centre[3] = {b->position[0], b->position[1] + ObjectVerticalOffset(b) + ObjectHeight(b) / 2.0f,
                                     b->position[2]};
            const float d[3] = {centre[0] - p->header.position[0], centre[1] - p->header.position[1],
                                centre[2] - p->header.position[2]};
            const float distance = Length(d);
            if (!(distance < 512.0f)) return;
            const float a = 1.0f - distance / 512.0f;
            for (int32_t i = 0; i < 3; ++i) p->velocity[i] -= RandomFloatRange(0.5f, 2.0f) * d[i] * a;
        });
        if (p->target) {
            const ObjectHeader* o = p->target;
            const float aim[3] = {o->position[0], o->position[1] + ObjectVerticalOffset(o), o->position[2]};
            for (int32_t i = 0; i < 3; ++i)
                p->velocity[i] += RandomFloatRange(0.3f, 0.7f) * (aim[i] - p->header.position[i]);
        }
        VecLimitLength(p->velocity, Half(p->effect.motion, 18));
        return;
    }
    if (t == 95 || t == 96) KeepLoop(p, 552);
    if (p->target && (p->effect.flags & EFFECT_HOMING) && p->effect.turnLimit != 0) {
        const ObjectHeader* o = p->target;
        const float centre[3] = {o->position[0], o->position[1] + ObjectVerticalOffset(o) + ObjectHeight(o) / 2.0f,
                                 o->position[2]};
        const float d[3] = {centre[0] - p->header.position[0], centre[1] - p->header.position[1],
                            centre[2] - p->header.position[2]};
        float to[3];
        float from[3];
        if (Normalized(to, d) && Normalized(from, p->velocity)) {
            const float j = ArcCos(from[0] * to[0] + from[1] * to[1] + from[2] * to[2]);
            const float k = static_cast<float>(p->effect.turnLimit) * MATH_DEGREE;
            TurnToward(p, d, j > k ? k / j : 1.0f);
        }
    }
    if (!(p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE | PARTICLE_LOOSE))) ParticleAccelerate(p);
    if (!(p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE))) ParticleWobble(p, 1.0f);
}

// The point a homing projectile aims at: the target's aim point when it thinks, else its position.
static void HomingAimPoint(const ObjectHeader* o, float out[3])
{
    if (const ActorRecord* a = AsActor(o)) {
        std::memcpy(out, a->ai.AuxPoint, 3 * sizeof(float));
        return;
    }
    std::memcpy(out, o->position, 3 * sizeof(float));
}

void ParticleSteerHoming(ParticleSlot* p)
{
    if (p->flags & PARTICLE_STUCK_OBJECT) {
        StopLoop(p);
        return;
    }
    KeepLoop(p, 434);
    if (p->target && p->age > 7.0f) {
        float aim[3];
        HomingAimPoint(p->target, aim);
        float d[3] = {aim[0] - p->header.position[0], aim[1] - p->header.position[1], aim[2] - p->header.position[2]};
        const float distance = Length(d);
        if (distance < 102.4f) {
            TurnToward(p, d, 1.0f);
            return;
        }
        if (distance > 153.6f) d[1] += 102.4f;
        const float t = distance >= 1024.0f ? 0.04f
                                            : 1.0f - std::max(0.0f, distance - 204.8f) * 0.001220703125f * 0.86f;
        TurnToward(p, d, t);
    }
    ParticleAccelerate(p);
    if (!(NetGame() && !p->target)) ParticleWobble(p, 1.0f);
}

void ParticleSteerSeeker(ParticleSlot* p)
{
    if (p->target && p->age > 1.0f) {
        const ObjectHeader* o = p->target;
        const float centre[3] = {o->position[0], o->position[1] + ObjectVerticalOffset(o) + ObjectHeight(o) / 2.0f,
                                 o->position[2]};
        const float d[3] = {centre[0] - p->header.position[0], centre[1] - p->header.position[1],
                            centre[2] - p->header.position[2]};
        const float distance = Length(d);
        if (distance <= 51.2f) {
            std::memcpy(p->header.position, o->position, sizeof p->header.position);
            return;
        }
        const float t = distance >= 1024.0f ? 0.04f
                                            : 0.9f - std::max(0.0f, distance - 204.8f) * 0.001220703125f * 0.86f;
        TurnToward(p, d, t);
    }
    ParticleAccelerate(p);
    ParticleWobble(p, 1.0f);
}

void ParticleSteerReturning(ParticleSlot* p)
{
    if (p->age <= 15.0f) {
        KeepLoop(p, 435);
        return;
    }
    const ActorRecord* owner = AsActor(p->owner);
    PlayerRecord* player = owner && (owner->flags & ACTOR_PLAYER) ? static_cast<PlayerRecord*>(owner->ai.Owner) : nullptr;
    if (!player) {
        // Nobody's hand to return to: caught at once.
        p->lifetime = 1;
        return;
    }
    float hand[3];
    const float handLocal[3] = {-26.624f, -20.48f, -143.36f};
    PlayerViewTransformPoint(player, handLocal, hand);
    float d[3] = {hand[0] - p->header.position[0], hand[1] - p->header.position[1], hand[2] - p->header.position[2]};
    const float distance = Length(d);
    if (distance < 512.0f / 3.0f || p->age >= 65.0f) {
        std::memcpy(p->header.position, hand, sizeof hand);
        p->lifetime = 1;
        if (player->currentWeapon == 21) player->weaponActor.ai.StateTimer = 0.7330383f;
        return;
    }
    if (distance > 512.0f + 30.72f) {
        const float farLocal[3] = {-102.4f, ObjectHeight(&player->body.header) / 2.0f, -512.0f};
        float far[3];
        PlayerViewTransformPoint(player, farLocal, far);
        for (int32_t i = 0; i < 3; ++i) d[i] = far[i] - p->header.position[i];
    }
    float from[3];
    float to[3];
    float t = 1.0f;
    if (Normalized(from, p->velocity) && Normalized(to, d) &&
        ArcCos(from[0] * to[0] + from[1] * to[1] + from[2] * to[2]) >= 0.2617994f)
        t = 0.5f;
    TurnToward(p, d, t);
    ParticleAccelerate(p);
    ParticleWobble(p, 1.0f);
}

void ParticleAccelerate(ParticleSlot* p)
{
    float a = Half(p->effect.motion, 16);
    if (a == 0.0f) return;
    float factor = 1.0f;
    if (NetGame()) {
        a *= 2.0f * g_FrameTicks;
        if (p->header.typeIndex == 11 && !p->target) {
            a *= 1.3333f;
            factor = 1.3333f;
        }
    }
    for (int32_t i = 0; i < 3; ++i) p->velocity[i] += p->direction[i] * a;
    const float limit = Half(p->effect.motion, 18) * factor;
    const float speed = Length(p->velocity);
    if ((a > 0.0f && speed > limit) || (a < 0.0f && speed < limit))
        for (int32_t i = 0; i < 3; ++i) p->velocity[i] = p->direction[i] * limit;
}

void ParticleWobble(ParticleSlot* p, float factor)
{
    const float r = (p->wobbleRamp > 0.0f && p->age < p->wobbleRamp) ? p->age / p->wobbleRamp : 1.0f;
    const float f = r * factor;
    const float* d = p->direction;
    const float axisA[3] = {d[2], 0.0f, -d[0]};
    const float axisB[3] = {axisA[1] * d[2] - axisA[2] * d[1], axisA[2] * d[0] - axisA[0] * d[2],
                            axisA[0] * d[1] - axisA[1] * d[0]};
    const float* axes[2] = {axisA, axisB};
    for (int32_t k = 0; k < 2; ++k) {
        const float old = p->wobblePhase[k];
        p->wobblePhase[k] += f * g_FrameTicks * p->wobbleRate[k];
        if (p->wobbleAmplitude[k] > 0.0f) {
            const float s = p->wobbleAmplitude[k] * f * (std::sin(p->wobblePhase[k]) - std::sin(old));
            for (int32_t i = 0; i < 3; ++i) p->velocity[i] += s * axes[k][i];
        }
    }
}

void ParticleFillPath(ParticleSlot* p)
{
    const int32_t n = EffectSpawnParamsOf(&p->effect).pathFill;
    if (n <= 0) return;
    float q[4];
    QuatFromDirection(q, p->velocity);
    for (int32_t i = 1; i <= n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n + 1);
        float at[3];
        for (int32_t a = 0; a < 3; ++a) at[a] = p->previousPosition[a] + (p->header.position[a] - p->previousPosition[a]) * f;
        ParticleSpawnEffect(g_ParticleSystem, {.source = &p->header,
                                               .owner = p->owner,
                                               .ownerCounter = p->ownerCounter,
                                               .target = p->target,
                                               .effectId = p->header.typeIndex,
                                               .velocity = {p->velocity[0], p->velocity[1], p->velocity[2]},
                                               .orientation = {q[0], q[1], q[2], q[3]},
                                               .position = {at[0], at[1], at[2]},
                                               .region = p->header.region,
                                               .spawnFlags = 0x20E001u});
    }
}

void AimQuatTowardTarget(float out[4], const ObjectHeader* owner, const ObjectHeader* target)
{
    float d[3] = {target->position[0] - owner->position[0], target->position[1] - owner->position[1],
                  target->position[2] - owner->position[2]};
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) d[2] = 1.0f;
    QuatFromDirection(out, d);
}
