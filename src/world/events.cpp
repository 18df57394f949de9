// events.cpp -- the event table: world effects raised by number (sounds, particle effects, area
// damage, flashes, shakes, messages, rumble, boss hooks, spawns, speech, looping sounds), their
// delivery to one receiver or a broadcast, the area-damage worker and the attached effects.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "actors/particles.h"
#include "audio/audio.h"
#include "base/cheatbits.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "pads/pads.h"
#include "render/viewvolume.h"
#include "world/collision.h"
#include "world/world.h"
#include "world/worldhooks.h"

int32_t g_FixedDamage = -1;

namespace {

constexpr float EVENT25_REACH = 76.8f;
constexpr float HIT_SHAKE_RADIUS = 1024.0f;   // a hit's view shake: full at the body, gone at this distance
constexpr uint32_t AI_KNOCK_UP = 0x2000;
constexpr int32_t PART_MULTIPLIER_BYTE = 104;   // a model part record's damage multiplier (f32)
constexpr int32_t PART_KIND_BYTE = 101;         // a model part record's kind byte
constexpr int32_t MELEE_STRIKE_EFFECT = 233;    // a melee blow striking a hard part
constexpr uint32_t MELEE_STRIKE_RUMBLE = 3;

bool IsPlayer(const ObjectHeader* o)
{
    const ActorRecord* a = AsActor(o);
    return a && (a->flags & ACTOR_PLAYER);
}

PlayerRecord* PlayerOf(ObjectHeader* o)
{
    ActorRecord* a = AsActor(o);
    return a && (a->flags & ACTOR_PLAYER) ? static_cast<PlayerRecord*>(a->ai.Owner) : nullptr;
}

bool NetOrSplit()
{
    return g_NetSessionOpen || *g_WorldHooks.splitScreen;
}

// ---- Routines -----------------------------------------------------------------------------------
int32_t PositionalSound(ObjectHeader* receiver, ObjectHeader* source, const float point[3], int32_t effect)
{
    if (*g_WorldHooks.paused) return 0;
    intptr_t owner = -1;
    if (source && (source->objectClass == OBJECT_ACTOR || source->objectClass == OBJECT_PARTICLE))
        owner = reinterpret_cast<intptr_t>(source);
    if (effect >= 450 && effect <= 459) owner = -1;
    float pitch = 1.0f;
    if (ClassOf(source) == CLASS_CREATURE && source->objectClass == OBJECT_ACTOR) {
        if (*g_WorldHooks.activeCheats & CHEAT_TINY) pitch = 2.5f;
        else if (*g_WorldHooks.activeCheats & CHEAT_BIG_HEAD) pitch = 0.35f;
    }
    (void)receiver;
    SoundPlayAtScaled(effect, point[0], point[1], point[2], nullptr, owner, pitch);
    return 0;
}

int32_t EvSound(ObjectHeader* r, ObjectHeader* s, int32_t, const float p[3], int32_t a1, int32_t)
{
    return PositionalSound(r, s, p, a1);
}

int32_t EvEffect(ObjectHeader* r, ObjectHeader*, int32_t, const float p[3], int32_t a1, int32_t)
{
    SpawnEffectAtObject(r, a1, p[0], p[1], p[2], 0);
    return 0;
}

template <uint32_t Kind, int32_t Falloff, int32_t Turn>
int32_t EvDamage(ObjectHeader* r, ObjectHeader* s, int32_t n, const float p[3], int32_t a1, int32_t a2)
{
    AreaDamage(r, s, n, p, a1, a2, {.falloff = Falloff, .turn = Turn, .kind = Kind});
    return 0;
}

int32_t EvDamageCreatures(ObjectHeader* r, ObjectHeader* s, int32_t n, const float p[3], int32_t a1, int32_t a2)
{
    if (ClassOf(r) == CLASS_CREATURE) AreaDamage(r, s, n, p, a1, a2, {.kind = HIT_ORDINARY});
    return 0;
}

int32_t EvBlastInReach(ObjectHeader* r, ObjectHeader* s, int32_t n, const float p[3], int32_t a1, int32_t a2)
{
    if (std::fabs(r->position[1] - p[1]) <= EVENT25_REACH) AreaDamage(r, s, n, p, a1, a2, {.falloff = true, .kind = HIT_BLAST});
    return 0;
}

int32_t NoOperation(ObjectHeader*, ObjectHeader*, int32_t, const float*, int32_t, int32_t) { return 0; }

template <bool Mark>
int32_t EvRegionGroup(ObjectHeader* r, ObjectHeader*, int32_t n, const float p[3], int32_t, int32_t)
{
    float reached[3];
    CollisionRegion* region = nullptr;
    TraceMoveTo(r, p[0], p[1], p[2], reached, &region, 0, 0);
    if (!region) return 0;
    const bool wasOpen = (region->flags & REGION_OPEN) != 0;
    if (Mark) RegionGroupMark(region);
    else RegionGroupUnmark(region);
    const bool open = (region->flags & REGION_OPEN) != 0;
    if (open != wasOpen)
        WorldReport("Region group %d %s by event %d", region->group, open ? "opened" : "closed", n);
    return 0;
}

int32_t EvFlash(ObjectHeader*, ObjectHeader*, int32_t, const float p[3], int32_t a1, int32_t a2)
{
    const uint8_t colour[4] = {static_cast<uint8_t>(a1), static_cast<uint8_t>(a1 >> 8), static_cast<uint8_t>(a1 >> 16),
                               static_cast<uint8_t>(a1 >> 24)};
    const uint8_t times[3] = {static_cast<uint8_t>(a2), static_cast<uint8_t>(a2 >> 8), static_cast<uint8_t>(a2 >> 16)};
    // Byte 3 is the flash's maximum alpha.
    const auto flash = [&](ViewRecord* view) {
        if (PointInsidePlanes(g_WorldHooks.viewParts(view).planes, p).inside)
            g_WorldHooks.viewStartFlash(view, colour[3], colour[0], colour[1], colour[2], times[0], times[1], times[2]);
    };
    if (g_WorldHooks.usedViewsHead() == nullptr) flash(g_WorldHooks.builtInView());
    for (ViewRecord* view = g_WorldHooks.usedViewsHead(); view != nullptr; view = g_WorldHooks.viewParts(view).next) {
        flash(view);
    }
    return 0;
}

int32_t EvWeaponFire(ObjectHeader* r, ObjectHeader*, int32_t, const float p[3], int32_t a1, int32_t)
{
    if (ActorRecord* weapon = AsActor(r)) g_WorldHooks.weaponActorFire(weapon, p, a1);
    return 0;
}

template <int32_t Mark>
int32_t EvQuake(ObjectHeader*, ObjectHeader*, int32_t, const float p[3], int32_t a1, int32_t a2)
{
    const float radius = static_cast<float>(static_cast<uint32_t>(a2) >> 16) * 10.24f;
    // Each amplitude is a signed 16-bit word: x and y the low and high halves of a1, z the low half of a2.
    const auto amplitude = [](int32_t word) { return static_cast<float>(static_cast<int16_t>(word)); };
    const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(a1) >> 16);
    g_WorldHooks.quakeAdd({.amplitude = {amplitude(a1), amplitude(high), amplitude(a2)},
                           .radius = radius,
                           .mode = Mark,
                           .source = {p[0], p[1], p[2]}});
    return 0;
}

int32_t EvMessage(ObjectHeader* r, ObjectHeader*, int32_t, const float*, int32_t a1, int32_t)
{
    if (a1 <= 0 || a1 >= LEVEL_MESSAGE_ROWS) return 0;
    PlayerRecord* player = PlayerOf(r);
    ViewRecord* own = player ? g_WorldHooks.playerParts(player).view : nullptr;
    ViewRecord* view = own ? own : g_WorldHooks.builtInView();
    g_WorldHooks.viewShowMessage(view, LevelMessageText(a1));
    if (const int32_t speech = LevelMessageSpeech(a1)) SpeechPlay(speech);
    return 0;
}

int32_t EvRumble(ObjectHeader* r, ObjectHeader*, int32_t, const float*, int32_t a1, int32_t a2)
{
    // A player's own pad; the shared rumble target of the world comes with the controllers'.
    PlayerRecord* player = PlayerOf(r);
    PadRecord* pad = player ? g_WorldHooks.playerParts(player).pad : nullptr;
    if (!pad) return 0;
    const float radius = static_cast<float>(static_cast<int16_t>(a2)) * 10.24f;
    const float strength = static_cast<float>((static_cast<uint32_t>(a2) >> 16) & 0xFF) / 255.0f;
    RumbleStartType(&g_WorldState, &pad->rumble, static_cast<uint32_t>(a1), 0, nullptr, radius, strength);
    return 0;
}

int32_t EvBossHook(ObjectHeader* r, ObjectHeader* s, int32_t, const float p[3], int32_t a1, int32_t a2)
{
    const int32_t level = g_CurrentLevelId;
    if (level == 7501 || level == 7601 || level == 7602) BossAnimationEvent(level, r, s, p, a1, a2);
    return 0;
}

// A static source passes when a2 names its receiver's variant; an actor source when its part a2
// is visible.
bool ConditionHolds(const ObjectHeader* r, const ObjectHeader* s, int32_t a2, bool byVariant)
{
    if (s && s->objectClass == OBJECT_STATIC) {
        if (byVariant) return r && r->attributes && a2 == r->attributes->byte14;
        return r && a2 == (r->typeIndex & 0xFF);
    }
    if (const ActorRecord* a = AsActor(s)) return a2 >= 0 && a2 < 32 && (a->ai.SkinMask >> a2) & 1u;
    return true;
}

int32_t EvConditionalSound(ObjectHeader* r, ObjectHeader* s, int32_t, const float p[3], int32_t a1, int32_t a2)
{
    if (ConditionHolds(r, s, a2, true)) PositionalSound(r, s, p, a1);
    return 0;
}

int32_t EvConditionalEffect(ObjectHeader* r, ObjectHeader* s, int32_t, const float p[3], int32_t a1, int32_t a2)
{
    if (ConditionHolds(r, s, a2, false)) SpawnEffectAtObject(r, a1, p[0], p[1], p[2], 0);
    return 0;
}

template <bool Set>
int32_t EvAttachedBit(ObjectHeader* r, ObjectHeader*, int32_t, const float*, int32_t a1, int32_t)
{
    ActorRecord* a = AsActor(r);
    if (!a || ClassOf(r) != CLASS_CREATURE) return 0;
    const uint32_t bit = 1u << (static_cast<uint32_t>(a1) % 32u);
    if (Set) a->effectsMask |= bit;
    else a->effectsMask &= ~bit;
    return 0;
}

int32_t EvSpawn(ObjectHeader* r, ObjectHeader*, int32_t, const float*, int32_t a1, int32_t a2)
{
    SpawnArgs args;
    args.typeId = a1;
    args.region = r->region;
    for (int32_t i = 0; i < 3; ++i) args.position[i] = r->position[i];
    if (const ActorRecord* a = AsActor(r)) {
        for (int32_t i = 0; i < 3; ++i) args.velocity[i] = a->velocity[i];
    }
    float parameter;
    std::memcpy(&parameter, &a2, 4);
    for (float& s : args.scale) s = parameter;
    ActorSpawnFromModel(&g_WorldState.actorPool, args);
    return 0;
}

int32_t EvFootstep(ObjectHeader* r, ObjectHeader* s, int32_t, const float p[3], int32_t a1, int32_t a2)
{
    if (a2 != ObjectSurfaceMaterial(r)) return 0;
    PositionalSound(r, s, p, a1);
    return 0;
}

int32_t EvSpeech(ObjectHeader*, ObjectHeader*, int32_t, const float*, int32_t a1, int32_t)
{
    SpeechPlay(a1);
    return 0;
}

int32_t EvLoopStart(ObjectHeader* r, ObjectHeader*, int32_t, const float*, int32_t a1, int32_t)
{
    ActorRecord* a = AsActor(r);
    if (a && ClassOf(r) == CLASS_CREATURE && !*g_WorldHooks.paused) ActorStartLoopSound(a, &a->ai, a1);
    return 0;
}

int32_t EvLoopStop(ObjectHeader* r, ObjectHeader*, int32_t, const float*, int32_t, int32_t)
{
    ActorRecord* a = AsActor(r);
    if (a && ClassOf(r) == CLASS_CREATURE) ActorStopLoopSound(a, &a->ai);
    return 0;
}

} // namespace

const EventRow g_EventTable[EVENT_TABLE_SIZE] = {
    {EvSound, 0},                                          // 0 positional sound
    {EvEffect, 0},                                         // 1 particle effect
    {EvDamageCreatures, 0x4},                              // 2 area damage, creatures only
    {EvDamage<HIT_ORDINARY, 1, 0>, 0x6},                  // 3
    {EvDamage<HIT_ORDINARY, 1, 1>, 0x6},                  // 4 turning the victim
    {NoOperation, 0xA},                                    // 5
    {EvRegionGroup<true>, 0x10},                           // 6 marks the region group
    {EvRegionGroup<false>, 0x10},                          // 7 unmarks it
    {EvEffect, 0},                                         // 8
    {EvFlash, 0},                                          // 9 view flash
    {NoOperation, 0},                                      // 10
    {EvWeaponFire, 0},                                     // 11
    {EvQuake<1>, 0},                                       // 12 world shake
    {EvQuake<0>, 0},                                       // 13
    {EvMessage, 0},                                        // 14
    {EvDamage<HIT_ORDINARY_GORY, 1, 0>, 0x6},                      // 15
    {EvDamage<HIT_ORDINARY_GORY, 1, 1>, 0x6},                      // 16
    {EvDamage<HIT_BLAST, 1, 0>, 0x7},                     // 17 explosive
    {EvDamage<HIT_BLAST, 1, 1>, 0x7},                     // 18
    {EvDamage<HIT_BLAST_GORY, 1, 0>, 0x6},                // 19
    {EvDamage<HIT_BLAST_GORY, 1, 1>, 0x6},                // 20
    {EvRumble, 0},                                         // 21
    {EvBossHook, 0},                                       // 22
    {EvConditionalSound, 0},                               // 23
    {EvConditionalEffect, 0},                              // 24
    {EvBlastInReach, 0x7},                                 // 25
    {EvAttachedBit<true>, 0},                              // 26
    {EvAttachedBit<false>, 0},                             // 27
    {EvSpawn, 0},                                          // 28
    {EvFootstep, 0},                                       // 29
    {EvSpeech, 0},                                         // 30
    {EvLoopStart, 0},                                      // 31
    {EvLoopStop, 0},                                       // 32
};

int32_t EventCall(ObjectHeader* receiver, ObjectHeader* source, int32_t n, const float point[3], int32_t a1, int32_t a2)
{
    if (n < 0 || n >= EVENT_TABLE_SIZE || !g_EventTable[n].routine) return 0;
    return g_EventTable[n].routine(receiver, source, n, point, a1, a2);
}

int32_t EventDispatch(ObjectHeader* sender, ObjectHeader* source, int32_t n, int32_t /*ignored*/, const float point[3],
                      int32_t a1, int32_t a2)
{
    WorldState* w = &g_WorldState;
    if (n < 0 || n >= EVENT_TABLE_SIZE) {
        // Event numbers come from the image; one past the table is reported once.
        static bool reported = false;
        if (!reported) WorldReport("Event %d ignored: the table has %d rows", n, EVENT_TABLE_SIZE);
        reported = true;
        return w->stage;
    }
    const EventRow& row = g_EventTable[n];
    if (w->stage != STAGE_RUNNING && !(row.flags & EVENT_WHILE_LOADING)) return w->stage;
    if (!(row.flags & EVENT_BROADCAST)) {
        EventCall(sender, source, n, point, a1, a2);
        return 0;
    }
    if (row.flags & EVENT_ALL_ACTORS) {
        for (int32_t i = 0; i < w->actorCount; ++i) {
            ObjectHeader* r = &w->levelActors[i].header;
            if (r != sender) EventCall(r, source, n, point, a1, a2);
        }
    } else {
        for (int32_t i = 0; i < w->tickedCount; ++i) {
            ObjectHeader* r = w->ticked[i];
            if (r != sender) EventCall(r, source, n, point, a1, a2);
        }
    }
    for (int32_t i = 0; i < g_WorldHooks.playerCount(); ++i) {
        const PlayerParts p = g_WorldHooks.playerParts(g_WorldHooks.playerAt(i));
        if (&p.body->header == sender || &p.weaponActor->header == sender || !p.body->header.attributes) continue;
        EventCall(&p.body->header, source, n, point, a1, a2);
    }
    return 0;
}

// ---- Area damage ---------------------------------------------------------------------------------
int32_t CanDamage(const ObjectHeader* victim, const ObjectHeader* source)
{
    if (!victim || victim == source) return 0;
    if (IsPlayer(victim) && !ObjectIsCollidable(victim)) return 0;
    const ActorRecord* a = AsActor(source);
    if (!a || NetOrSplit()) return 1;
    const bool victimPlayer = IsPlayer(victim);
    const ActorRecord* v = AsActor(victim);
    if (v && v->typeId == a->typeId) return 0;
    if (!victimPlayer && !(v && (v->flags & ACTOR_COLLIDES))) return 0;
    if (g_WorldState.specialLevel && !victimPlayer && !IsPlayer(source)) return 0;
    const int32_t c = ClassOf(victim);
    if (c != CLASS_CREATURE && c != CLASS_TURRET && c != CLASS_DESTRUCTIBLE && c != CLASS_PLAYER) return 0;
    return 1;
}

namespace {

float SourceScale(const ObjectHeader* source)
{
    const ActorRecord* a = AsActor(source);
    return a ? ActorScaleRadius(a) : 1.0f;
}

// Turns the pair (a, b) of a vector's axes by angle in their plane: a' = a cos + b sin,
// b' = b cos - a sin.
void RotatePair(float& a, float& b, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float turnedA = a * c + b * s;
    b = -a * s + b * c;
    a = turnedA;
}

// Turns a vector about the x axis (+z toward +y for a positive angle).
void RotateX(float v[3], float angle) { RotatePair(v[1], v[2], angle); }

void RotateY(float v[3], float angle) { RotatePair(v[0], v[2], angle); }

// Turns a push so that its +z axis points along a direction (a particle source's way of
// aiming its knock-back): pitched up toward the direction's height, then turned to its heading.
void TurnPushToward(float v[3], const float dir[3])
{
    const float flat = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
    RotateX(v, std::atan2(dir[1], flat));
    RotateY(v, std::atan2(dir[0], dir[2]));
}

constexpr int32_t PARTICLE_FLAME_BURST = 14;     // pushes up, or away from itself in network play and blasts
constexpr float FLAME_BURST_PUSH = 512.0f;
constexpr float SPLASH_SHOT_PUSH = 409.6f;
constexpr float FLAME_BURST_RISE = 7.68f;

constexpr uint32_t PLAYER_NO_KNOCK_BACK = 0x80 | 0x200;   // bits of the player flag word
constexpr float REDUCED_KNOCK_BACK = 0.1f;

// How much of a knock-back a victim takes: a player in network play takes none while it is a
// remote player or an observer or while its player flag word holds 0x80 or 0x200, and a tenth
// while its reduced-knock-back word is set; everything else takes it whole.
float KnockBackShare(const ObjectHeader* victim)
{
    const ActorRecord* a = AsActor(victim);
    if (!a || !(a->flags & ACTOR_PLAYER) || !a->ai.Owner) return 1.0f;
    const PlayerParts player = g_WorldHooks.playerParts(static_cast<PlayerRecord*>(a->ai.Owner));
    if (g_NetSessionOpen) {
        if (player.netPlayer && g_WorldHooks.netPlayerSpared(player.netPlayer)) return 0.0f;
        if (static_cast<uint32_t>(*player.flagWord) & PLAYER_NO_KNOCK_BACK) return 0.0f;
    }
    return *player.reducedKnockBack ? REDUCED_KNOCK_BACK : 1.0f;
}

// The knock-back of a hit: a2 holds a signed scale byte and signed x, y, z bytes. An actor source
// pushes along its facing; a particle source along the direction its type gives. The victim's
// share (KnockBackShare) scales it.
void KnockBackVector(const ObjectHeader* victim, const ObjectHeader* source, int32_t a2, uint32_t kind,
                     float out[3])
{
    const uint32_t bits = static_cast<uint32_t>(a2);
    const float s = static_cast<float>(static_cast<int8_t>(bits & 0xFF)) * 0.8062992f;
    out[0] = static_cast<float>(static_cast<int8_t>(bits >> 8)) * s;
    out[1] = static_cast<float>(static_cast<int8_t>(bits >> 16)) * s;
    out[2] = static_cast<float>(static_cast<int8_t>(bits >> 24)) * s;
    if (const ActorRecord* a = AsActor(source)) {
        if (a->ai.Flags & AI_KNOCK_UP) {
            out[0] = out[2] = 0.0f;
            out[1] = 133.12f;
        } else {
            RotateY(out, a->yaw + 3.1415927f);
        }
        return;
    }
    if (!source || source->objectClass != OBJECT_PARTICLE) return;
    const auto* particle = reinterpret_cast<const ParticleSlot*>(source);
    const int32_t type = source->typeIndex;
    float dir[3] = {0.0f, 0.0f, 1.0f};
    if (type == PARTICLE_FLAME_BURST && (g_NetSessionOpen || (kind & HIT_BLAST))) {
        dir[0] = victim->position[0] - source->position[0];
        dir[1] = FLAME_BURST_RISE;
        dir[2] = victim->position[2] - source->position[2];
    } else if (type == PARTICLE_FLAME_BURST) {
        dir[0] = dir[2] = 0.0f;
        dir[1] = 1.0f;
        out[0] = out[1] = 0.0f;
        out[2] = FLAME_BURST_PUSH;
    } else if (type == PARTICLE_SPLASH_SHOT) {
        dir[0] = particle->velocity[0];
        dir[1] = 0.0f;
        dir[2] = particle->velocity[2];
        out[0] = out[1] = 0.0f;
        out[2] = SPLASH_SHOT_PUSH;
        // A shot with no flight across the ground has no way to push: none.
        if (dir[0] == 0.0f && dir[2] == 0.0f) out[2] = 0.0f;
    }
    TurnPushToward(out, dir);
}

void KnockBack(const ObjectHeader* victim, const ObjectHeader* source, int32_t a2, uint32_t kind, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    if (g_WorldState.specialLevel || ObjectTypeId(victim) == 403) return;
    const float share = KnockBackShare(victim);
    if (share == 0.0f) return;
    KnockBackVector(victim, source, a2, kind, out);
    for (int32_t i = 0; i < 3; ++i) out[i] *= share;
}

// The node a particle source struck when its recorded contact is this victim: copied out, since
// the damage routine may move things and reuse the contact record.
bool DirectHitNode(const ObjectHeader* victim, const ObjectHeader* source, uint8_t out[NODE_RECORD_SIZE])
{
    if (!source || source->objectClass != OBJECT_PARTICLE) return false;
    const CollisionResult& r = *g_ParticleContact;
    if (r.object != victim || r.objectValue < 0) return false;
    std::memcpy(out, r.objectNode, NODE_RECORD_SIZE);
    return true;
}

// The damage factor of a struck part: its multiplier (the float at byte 104), except for blasts
// in split-screen or network play and, in network play, the splash shots of type 20; there the
// shots of types 5 and 6 double a multiplier of exactly 2 and type 7 strikes at 1.
float PartDamageFactor(const uint8_t part[NODE_RECORD_SIZE], const ObjectHeader* source, uint32_t kind)
{
    const int32_t particleType = source && source->objectClass == OBJECT_PARTICLE ? source->typeIndex : -1;
    if ((kind & HIT_BLAST) && NetOrSplit()) return 1.0f;
    if (g_NetSessionOpen && particleType == 20) return 1.0f;
    float m = 1.0f;
    std::memcpy(&m, part + PART_MULTIPLIER_BYTE, sizeof m);
    if (g_NetSessionOpen) {
        if ((particleType == 5 || particleType == 6) && m == 2.0f) m = 4.0f;
        if (particleType == 7) m = 1.0f;
    }
    return m;
}

// The damage of a hit: factor x D, truncated. A part's multiplier comes from the model data: a
// value that is not a number deals nothing, and one beyond the 32-bit range deals its limit.
int32_t DamageTotal(float factor, int32_t damage)
{
    const float product = factor * static_cast<float>(damage);
    if (std::isnan(product)) return 0;
    constexpr float INT_FLOAT_LIMIT = 2147483520.0f;   // the largest float below 2^31
    if (product >= INT_FLOAT_LIMIT) return 2147483520;
    if (product <= -INT_FLOAT_LIMIT) return -2147483520;
    return static_cast<int32_t>(product);
}

// A melee blow on a part of kind 4 or 5 strikes sparks at the hit (their variant by the kind) and
// shakes the striking player's pad.
void MeleeStrike(ObjectHeader* victim, PlayerRecord* player, uint8_t partKind, const float at[3])
{
    if (partKind != 4 && partKind != 5) return;
    SpawnEffectAtObject(victim, MELEE_STRIKE_EFFECT, at[0], at[1], at[2], partKind == 5 ? 3 : 1);
    if (PadRecord* pad = g_WorldHooks.playerParts(player).pad)
        RumbleStartType(&g_WorldState, &pad->rumble, MELEE_STRIKE_RUMBLE, 0, nullptr, 0.0f, 1.0f);
}

// A player's melee weapon (weapons 0, 1 and 34) strikes near its holder's body, raised by half
// its height; in network play it reaches twice as far and in full. The striking player, or null
// when the source is no melee weapon.
PlayerRecord* MeleeReach(ActorRecord* sourceActor, float p[3], float* radius, AreaDamageStyle* style)
{
    if (!sourceActor || !(sourceActor->flags & ACTOR_PLAYER_WEAPON)) return nullptr;
    PlayerRecord* player = static_cast<PlayerRecord*>(sourceActor->ai.Owner);
    const int32_t weapon = player ? g_WorldHooks.playerCurrentWeapon(player) : -1;
    if (!player || !(weapon == 0 || weapon == 1 || weapon == 34)) return nullptr;
    ObjectHeader* bodyHeader = &g_WorldHooks.playerParts(player).body->header;
    const float* body = bodyHeader->position;
    const float raise = ObjectHeight(bodyHeader) * 0.5f;
    const float target[3] = {body[0], body[1] + raise, body[2]};
    for (int32_t i = 0; i < 3; ++i) p[i] += (target[i] - p[i]) * 0.75f;
    if (g_NetSessionOpen) {
        *radius *= 2.0f;
        style->falloff = false;
    }
    return player;
}

// The two sides of a hit, each also as an actor (null when it is none), taken before the damage
// is delivered, as they were when it struck.
struct HitSides {
    ObjectHeader* victim;
    ActorRecord* victimActor;
    ObjectHeader* source;
    ActorRecord* sourceActor;
};

// The model part a hit strikes: a particle's direct hit on this victim carries the node it
// struck, and strikes in full; any other hit strikes the visible part nearest the point, when
// the victim has a posed model. The damage routine reads the struck part (bosses are hurt only
// through their parts).
struct StruckPart {
    uint8_t node[NODE_RECORD_SIZE];
    bool direct;
    bool found;
};

void FindStruckPart(const HitSides& hit, const float p[3], StruckPart* part)
{
    part->direct = DirectHitNode(hit.victim, hit.source, part->node);
    ActorRecord* v = hit.victimActor;
    part->found = part->direct || (v && ActorNearestBone(v, p[0], p[1], p[2], part->node));
}

// A hit that falls off shrinks with the distance from the point to the victim's height span, to
// nothing at the reach (the radius and the victim's own); a network blast keeps a third at the
// reach. False when the victim lies beyond the reach.
bool FallOff(const ObjectHeader* victim, const float p[3], float radius, uint32_t kind, float* factor)
{
    const float base = victim->position[1] + ObjectVerticalOffset(victim);
    float y = p[1];
    if (y < base) y = base;
    if (y > base + ObjectHeight(victim)) y = base + ObjectHeight(victim);
    const float dx = victim->position[0] - p[0];
    const float dy = y - p[1];
    const float dz = victim->position[2] - p[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float reach = radius + ObjectRadius(victim);
    if (d > reach) return false;
    if (reach > 0.0f) {
        const float share = g_NetSessionOpen && (kind & HIT_BLAST) ? 0.66667f : 1.0f;
        *factor *= 1.0f - share * d / reach;
    }
    return true;
}

// The amount a received network hit note fixes replaces the next hit on a player, once; a hit on
// anything else is dropped while it waits, and a fixed amount of 0 only flashes the player's view.
// False when the hit goes no further.
bool ApplyFixedDamage(ObjectHeader* victim, int32_t* total)
{
    if (g_FixedDamage == -1) return true;
    if (!IsPlayer(victim)) return false;
    *total = g_FixedDamage * 256;
    g_FixedDamage = -1;
    if (*total != 0) return true;
    PlayerRecord* player = PlayerOf(victim);
    ViewRecord* view = player ? g_WorldHooks.playerParts(player).view : nullptr;
    if (view) g_WorldHooks.viewStartFlash(view, 255, 192, 0, 192, 0, 0, 0);
    return false;
}

// What an actor's landed hit does on its side: its attack has connected; a recovering or combo
// blow shakes the struck player's view; a melee blow on a hard part strikes sparks; a player's
// blast fires the victim's instance events.
void NoteHitLanded(const HitSides& hit, PlayerRecord* meleePlayer, const StruckPart& part, const float p[3],
                   uint32_t kind)
{
    ObjectHeader* victim = hit.victim;
    ObjectHeader* source = hit.source;
    ActorRecord* sourceActor = hit.sourceActor;
    sourceActor->ai.Flags |= AI_ATTACK_CONNECTED;
    PlayerRecord* player = PlayerOf(victim);
    const StateEntry* row = sourceActor->ai.CurrentRow;
    ViewRecord* view = player ? g_WorldHooks.playerParts(player).view : nullptr;
    if (view && row) {
        const float amplitude = (row->Flags & ROW_RECOVER) ? 20.0f : ((row->Flags & ROW_COMBO) ? 10.0f : 0.0f);
        // A jitter felt in full at the victim's body and fading over a view's default far plane.
        if (amplitude > 0.0f) {
            const float* at = victim->position;
            g_WorldHooks.viewSetShake(view, {.amplitude = {amplitude, amplitude * 5.0f, 0.0f},
                                             .radius = HIT_SHAKE_RADIUS,
                                             .mode = 0,
                                             .source = {at[0], at[1], at[2]}});
        }
    }
    if (meleePlayer && part.found) MeleeStrike(victim, meleePlayer, part.node[PART_KIND_BYTE], p);
    if (IsPlayer(source) && (kind & HIT_BLAST) && hit.victimActor) FireInstanceEvents(hit.victimActor, 16, source);
}

// A creature or player is pushed by the hit and, for a row that turns it, turns halfway toward
// the source.
void PushAndTurn(const HitSides& hit, const float push[3], bool turn)
{
    const ObjectHeader* victim = hit.victim;
    const ObjectHeader* source = hit.source;
    ActorRecord* v = hit.victimActor;
    const int32_t victimClass = ClassOf(victim);
    if (v && (victimClass == CLASS_CREATURE || victimClass == CLASS_PLAYER)) {
        for (int32_t i = 0; i < 3; ++i) v->velocity[i] += push[i];
        if (turn && source) {
            const float dx = source->position[0] - victim->position[0];
            const float dz = source->position[2] - victim->position[2];
            float delta = std::atan2(-dx, -dz) - v->yaw;
            WrapAngle(&delta);
            v->yaw += delta * 0.5f;
        }
    }
}

} // namespace

void AreaDamage(ObjectHeader* victim, ObjectHeader* source, int32_t /*n*/, const float point[3], int32_t a1,
                int32_t a2, AreaDamageStyle style)
{
    if (!CanDamage(victim, source)) return;
    float p[3] = {point[0], point[1], point[2]};
    ActorRecord* sourceActor = AsActor(source);
    float radius = static_cast<float>(static_cast<uint32_t>(a1) & 0xFFFF) * 0.04f * SourceScale(source);
    PlayerRecord* meleePlayer = MeleeReach(sourceActor, p, &radius, &style);
    const int32_t damage = static_cast<int32_t>(static_cast<uint32_t>(a1) >> 16);
    float factor = 1.0f;
    StruckPart part;
    const HitSides hit{victim, AsActor(victim), source, sourceActor};
    FindStruckPart(hit, p, &part);
    if (part.found) factor = PartDamageFactor(part.node, source, style.kind);
    if (style.falloff && !part.direct && !FallOff(victim, p, radius, style.kind, &factor)) return;
    int32_t total = DamageTotal(factor, damage);
    if (total == 0) return;
    if (!ApplyFixedDamage(victim, &total)) return;
    float push[3];
    KnockBack(victim, source, a2, style.kind, push);
    // A melee blow does not push.
    if (meleePlayer) push[0] = push[1] = push[2] = 0.0f;
    ActorRecord* v = hit.victimActor;
    if (v && v->ai.TakeDamage) {
        DamageRecord record{source, total, radius, style.kind, part.found ? part.node : nullptr};
        ActorDeliverDamage(v, &v->ai, &record);
    }
    if (sourceActor) NoteHitLanded(hit, meleePlayer, part, p, style.kind);
    PushAndTurn(hit, push, style.turn);
}

// ---- Attached effects ------------------------------------------------------------------------------
namespace {

int32_t AttachedEffect(uint32_t bit)
{
    if (bit == 0x2) return 81;
    if (bit == 0x8) return 92;
    if (bit >= 0x80 && bit <= 0x400000) {
        int32_t n = 0;
        while ((0x80u << n) != bit) ++n;
        return 172 + n;
    }
    if (bit == 0x8000000 || bit == 0x10000000) return 284;
    if (bit == 0x20000000) return 489;
    if (bit == 0x40000000) return 490;
    if (bit == 0x80000000u) return 491;
    return -1;
}

int32_t AttachedDamageStep(uint32_t bit)
{
    switch (bit) {
    case 0x800000: return 5;
    case 0x1000000: return 10;
    case 0x2000000: return 15;
    case 0x4000000: return 20;
    default: return 0;
    }
}

} // namespace

void EmitAttachedEffects(const AttachedEffectPoint* points, int32_t count, const float* partMatrices,
                         ActorRecord* actor, const uint8_t* partKinds)
{
    for (int32_t i = 0; i < count; ++i) {
        const AttachedEffectPoint& point = points[i];
        const uint32_t on = point.mask & actor->effectsMask;
        if (!on) continue;
        float at[3];
        MatTransformPoint(partMatrices + static_cast<ptrdiff_t>(point.part) * 16, point.position, at);
        const uint8_t partKind = partKinds ? partKinds[point.part] : 0;
        for (int32_t b = 0; b < 32; ++b) {
            const uint32_t bit = 1u << b;
            if (!(on & bit)) continue;
            if (const int32_t effect = AttachedEffect(bit); effect >= 0) {
                SpawnEffectAtObject(&actor->header, effect, at[0], at[1], at[2], partKind == 5 ? 2 : 0);
            } else if (const int32_t step = AttachedDamageStep(bit); step > 0) {
                // The actor's own scale of its model (an actor made from a model already carries
                // the model's factor in it); a scale of 0 is read as 1.
                const float scale = actor->scale[0] != 0.0f ? actor->scale[0] : 1.0f;
                const uint32_t low = static_cast<uint32_t>(5.0f / scale * 256.0f) & 0xFFFF;
                const uint32_t a1 = low | static_cast<uint32_t>(step * 256) << 16;
                EventDispatch(&actor->header, &actor->header, 3, -1, at, static_cast<int32_t>(a1), 0);
            } else if (bit == 0x40) {
                for (int32_t c = 0; c < 3; ++c) actor->ai.AuxPoint[c] = at[c];
                const bool bleeding = ClassOf(&actor->header) == CLASS_CREATURE && actor->ai.State == 33;
                if (!bleeding || *g_WorldHooks.bloodColour == 0) continue;
                float reached[3];
                CollisionRegion* region = nullptr;
                TraceMoveTo(&actor->header, at[0], at[1], at[2], reached, &region, 0, 0);
                const int32_t variant = partKind == 5 ? 3 : 1;
                if (actor->ai.TimeInState < 15.0f) SpawnEffectAtObject(&actor->header, 230, reached[0], reached[1], reached[2], variant);
                SpawnEffectAtObject(&actor->header, 138, reached[0], reached[1], reached[2], variant);
            }
        }
    }
}
