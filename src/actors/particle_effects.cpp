// particle_effects.cpp -- the "particle effects" table read through typed views, and the spawn:
// an effect id's layers become particles of the pool, with their children and attachments.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/networld.h"
#include "player/player.h"
#include "render/renderdriver.h"
#include "world/world.h"
#include "world/worldstate.h"

namespace {

constexpr uint32_t SUB_RECORD_SIZES[EFFECT_SUB_RECORDS] = {
    EFFECT_IMPACT_BYTES,    EFFECT_OFFSET_BYTES, EFFECT_ROTATION_BYTES, EFFECT_SIZE_BYTES, EFFECT_DIRECTION_BYTES,
    EFFECT_WOBBLE_BYTES,    EFFECT_MOTION_BYTES, EFFECT_COLOUR_BYTES,   EFFECT_SPAWN_BYTES};
constexpr float PLAYER_NEAR_SQ = 262144.0f;   // 512 units
constexpr int32_t EFFECT_SPLASH = 252;
// Effects whose pieces, made by a particle that has just hit a model node, stick in that node.
constexpr int32_t EFFECT_NODE_STICKER_A = 45;
constexpr int32_t EFFECT_NODE_STICKER_B = 79;

bool Fail(char* why, size_t whySize, const char* text)
{
    if (why && whySize) std::snprintf(why, whySize, "%s", text);
    return false;
}

bool NetGame()
{
    return g_NetSessionOpen != 0;
}

// Random 0..n: the generator mod (n + 1); 0 when n is 0 or below.
int32_t RandomUpTo(int32_t n)
{
    return n > 0 ? RandomInt() % (n + 1) : 0;
}

// Random mod n, 0 when n is 0 or below (a jitter of nothing draws nothing).
int32_t RandomMod(int32_t n)
{
    return n > 0 ? RandomInt() % n : 0;
}

float Range(const uint8_t* p, int32_t i)
{
    return DecodeRandomRange(ReadU32(p + 4 * i));
}

float Half(const uint8_t* p, int32_t at)
{
    return ShortFloatToFloat(ReadU16(p + at));
}

float DistanceSq(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

void Normalize(float v[3])
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

PlayerRecord* FirstActivePlayer()
{
    return static_cast<PlayerRecord*>(g_Players.active.head);
}

bool BloodOn()
{
    return g_GameState.settings.bloodColour != 0;
}

// Whether a live particle of the record already has this parent on the record's draw list.
bool ParentHasLive(ParticleSystem* system, const ParticleEffectView* record, const void* parent, int32_t list)
{
    const ListHeader& l = system->drawLists[list];
    for (void* m = l.head; m; m = *reinterpret_cast<void**>(static_cast<char*>(m) + l.nextOffset)) {
        const ParticleSlot* p = static_cast<const ParticleSlot*>(m);
        if ((p->flags & PARTICLE_ALIVE) && p->effect.record == record->record && p->parent == parent) return true;
    }
    return false;
}

// The tail of the lowest-numbered non-empty draw list 0..k, or null.
ParticleSlot* EvictionVictim(ParticleSystem* system, int32_t k)
{
    for (int32_t i = 0; i <= k; ++i)
        if (system->drawLists[i].tail) return static_cast<ParticleSlot*>(system->drawLists[i].tail);
    return nullptr;
}

int8_t OrientationMode(int32_t kind, int32_t argument)
{
    switch (kind) {
    case 0: return -4;
    case 1: return -5;
    case 3:
    case 4: return static_cast<int8_t>(argument);
    case 5: return -6;
    case 6: return -7;
    default: return (argument == -5 || argument == -3 || argument == -2) ? static_cast<int8_t>(argument) : -3;
    }
}

// Row 18 with the record's responses and motion values, and the class flags the record asks for.
void FillMovement(ParticleSlot* p, const ParticleEffectView* e, int32_t id)
{
    p->movement = *MovementClassRow(PARTICLE_MOVEMENT_ROW);
    p->movement.objectResponse = static_cast<uint8_t>(e->objectResponse);
    p->movement.wallResponse = e->wallResponse;
    p->movement.floorResponse = static_cast<uint8_t>(e->floorResponse);
    p->movement.gravity = Range(e->motion, 0);
    p->movement.bounce = Half(e->motion, 8);
    p->movement.friction = Half(e->motion, 10);
    p->movement.airDrag = Half(e->motion, 12);
    p->movement.liquidDrag = Half(e->motion, 14);
    if (id == 257 || id == 296) p->movement.flags |= MOVE_ONE_CONTACT;
    if (e->flags & EFFECT_WALL_ONCE) p->movement.flags |= MOVE_END_AT_WALL;
    if (e->flags & EFFECT_STATIC_GEOMETRY) p->movement.flags |= MOVE_STATIC_GEOMETRY;
    const ImpactItems hit = ImpactSlot(e, 4);
    if (id == 104 || (hit.event != IMPACT_NONE && (EventRowFlags(hit.event) & EVENT_ENDS_PARTICLE)))
        p->movement.flags |= 0x80000000u;
}

void Report(int32_t index, int32_t id, const char* why)
{
    std::fprintf(stderr, "Bad particle effect record %d (id %d): %s\n", index, id, why);
}

// The record as a view, checked and reported once per table.
bool CheckedRecord(ParticleSystem* system, int32_t index, ParticleEffectView* out)
{
    uint8_t& state = system->recordState[static_cast<size_t>(index)];
    if (state == 2) return false;
    char why[160] = "";
    if (!ParticleEffectRecordView(&system->effects, index, out, why, sizeof why)) {
        state = 2;
        Report(index, ParticleEffectId(&system->effects, index), why);
        return false;
    }
    state = 1;
    return true;
}

void MarkBlood(const ParticleSlot* p, int32_t mark)
{
    if (g_GfxDll.CheckBloodColor == nullptr) return;
    g_GfxDll.CheckBloodColor(p->effect.textureSet, mark);
    g_GfxDll.CheckBloodColor(p->texture.id, mark);
}

ParticleSpawnWatcher s_SpawnWatcher = nullptr;

// The network player of a player's actor (the shooter of its projectiles), or null.
NetPlayer* ShooterOf(const ObjectHeader* owner)
{
    if (!owner || owner->objectClass != OBJECT_ACTOR) return nullptr;
    const ActorRecord* a = reinterpret_cast<const ActorRecord*>(owner);
    if (!(a->flags & ACTOR_PLAYER)) return nullptr;
    const PlayerRecord* player = static_cast<const PlayerRecord*>(a->ai.Owner);
    return player ? player->netPlayer : nullptr;
}

// Whether the object is the body of a player of this machine.
bool IsLocalPlayerBody(const ObjectHeader* o)
{
    if (!o) return false;
    for (void* m = g_Players.active.head; m; m = *reinterpret_cast<void**>(static_cast<char*>(m) + g_Players.active.nextOffset)) {
        const PlayerRecord* player = static_cast<const PlayerRecord*>(m);
        if (&player->body.header == o) return !NetPlayerIsRemote(player->netPlayer);
    }
    return false;
}

// The network bits of a new particle, and what a hit under a liquid does to blood.
void NetShotBits(ParticleSlot* p, const ParticleEffectView* e, bool remote)
{
    const int32_t type = p->header.typeIndex;
    if (remote) p->netBits |= PARTICLE_NET_REMOTE;
    else if (type != 11) p->netBits |= PARTICLE_NET_LOCAL;
    std::memcpy(p->startPosition, p->header.position, sizeof p->startPosition);
    const ImpactItems hit = ImpactSlot(e, 4);
    const bool damaging = hit.event != IMPACT_NONE && (EventRowFlags(hit.event) & EVENT_DAMAGE);
    if (damaging) p->netBits |= PARTICLE_NET_DAMAGING;
    if (remote && damaging) {
        if (IsOwnerDecidedProjectile(type)) p->netBits |= PARTICLE_NET_PARK;
        if (IsProximityTrackedProjectile(type)) {
            p->netBits |= PARTICLE_NET_PROXIMITY;
            for (int32_t i = 0; i < PARTICLE_TRACKED_PLAYERS; ++i) {
                p->trackedPlayers[i] = nullptr;
                p->closestDistance[i] = 0xFFFF;
            }
            if (type != 14) p->netBits |= PARTICLE_NET_TRACKED;
        }
    }
    if (remote && type == 11 && IsLocalPlayerBody(p->target)) p->netBits |= PARTICLE_NET_LOCAL;
    if (damaging && g_NetDamageSwitchA && !g_NetDamageSwitchB) p->flags |= PARTICLE_REMOTE_DAMAGE;
    if (g_ParticleShortBlood && (e->flags & EFFECT_BLOOD)) {
        p->lifetime = 3;
        p->netBits |= PARTICLE_NET_SHORT_BLOOD;
        p->movement.gravity = 0.0f;
        p->movement.liquidDrag = 0.3f;
        for (float& v : p->velocity) v *= 0.25f;
    }
}

// The pool's slot whose header this is, or null when the object is not one of its particles.
ParticleSlot* SlotOfHeader(ParticleSystem* system, ObjectHeader* object)
{
    if (!system || !object) return nullptr;
    const auto* first = reinterpret_cast<const char*>(&system->slots[0]);
    const auto* end = reinterpret_cast<const char*>(&system->slots[PARTICLE_COUNT]);
    const auto* at = reinterpret_cast<const char*>(object);
    if (at < first || at >= end || (at - first) % static_cast<std::ptrdiff_t>(sizeof(ParticleSlot)) != 0)
        return nullptr;
    return reinterpret_cast<ParticleSlot*>(object);
}

} // namespace

float g_ParticleKeptImpulse[3] = {0.0f, 0.0f, 0.0f};

void ParticleSpawnWatch(ParticleSpawnWatcher watcher)
{
    s_SpawnWatcher = watcher;
}

// ---- The table ------------------------------------------------------------------------------
bool ParticleEffectsOpen(ByteView stored, int32_t objectCount, ParticleEffectsTable* out, char* why, size_t whySize)
{
    *out = ParticleEffectsTable{};
    ByteView data;
    ByteView ids;
    ByteView records;
    if (TableCount(stored) < 3 || !TableEntryView(stored, 0, &data) || !TableEntryView(stored, 1, &ids) ||
        !TableEntryView(stored, 2, &records))
        return Fail(why, whySize, "particle effects table without its three entries");
    if (ids.size < 8 || records.size < 8) return Fail(why, whySize, "particle effects counts missing");
    const int32_t idCount = ReadI32(ids.data + 4);
    const int32_t recordCount = ReadI32(records.data + 4);
    if (idCount != recordCount) {
        char text[96];
        std::snprintf(text, sizeof text, "%d effect ids for %d records", idCount, recordCount);
        return Fail(why, whySize, text);
    }
    if (idCount < 0 || 8 + static_cast<uint64_t>(idCount) * 4 > ids.size ||
        8 + static_cast<uint64_t>(recordCount) * EFFECT_RECORD_BYTES > records.size) {
        char text[96];
        std::snprintf(text, sizeof text, "%d effect records past their entries", idCount);
        return Fail(why, whySize, text);
    }
    for (int32_t i = 1; i < idCount; ++i) {
        if (ReadU32(ids.data + 8 + 4 * i) < ReadU32(ids.data + 8 + 4 * (i - 1))) {
            char text[96];
            std::snprintf(text, sizeof text, "effect id at %d out of order", i);
            return Fail(why, whySize, text);
        }
    }
    out->data = data;
    out->ids = ids.data + 8;
    out->records = records.data + 8;
    out->count = idCount;
    out->objectCount = objectCount;
    return true;
}

int32_t ParticleEffectId(const ParticleEffectsTable* table, int32_t index)
{
    if (index < 0 || index >= table->count) return 0;
    return ReadI32(table->ids + 4 * index);
}

int32_t ParticleEffectRange(const ParticleEffectsTable* table, int32_t id, int32_t* first, int32_t* last)
{
    int32_t lo = 0;
    int32_t hi = table->count;
    const uint32_t key = static_cast<uint32_t>(id);
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (ReadU32(table->ids + 4 * mid) < key) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= table->count || ReadU32(table->ids + 4 * lo) != key) return 0;
    int32_t end = lo;
    while (end + 1 < table->count && ReadU32(table->ids + 4 * (end + 1)) == key) ++end;
    *first = lo;
    *last = end;
    return 1;
}

bool ParticleEffectRecordView(const ParticleEffectsTable* table, int32_t index, ParticleEffectView* out, char* why,
                              size_t whySize)
{
    *out = ParticleEffectView{};
    if (index < 0 || index >= table->count) return Fail(why, whySize, "no such record");
    const uint8_t* r = table->records + static_cast<size_t>(index) * EFFECT_RECORD_BYTES;
    const uint8_t** subs[EFFECT_SUB_RECORDS] = {&out->impact, &out->offset, &out->rotation, &out->size,
                                                &out->direction, &out->wobble, &out->motion, &out->colour,
                                                &out->spawn};
    static const char* const names[EFFECT_SUB_RECORDS] = {"impact table", "spawn offset", "rotation",
                                                          "size", "direction", "wobble", "motion", "colour",
                                                          "spawn parameters"};
    for (int32_t k = 0; k < EFFECT_SUB_RECORDS; ++k) {
        const uint32_t offset = ReadU32(r + 24 + 4 * k);
        if (static_cast<uint64_t>(offset) + SUB_RECORD_SIZES[k] > table->data.size) {
            char text[96];
            std::snprintf(text, sizeof text, "%s at %u past the data area of %u bytes", names[k], offset,
                          table->data.size);
            return Fail(why, whySize, text);
        }
        *subs[k] = table->data.data + offset;
    }
    out->record = r;
    out->flags = ReadU32(r);
    out->textureSet = ReadI16(r + 4);
    out->trailType = static_cast<int8_t>(r[6]);
    out->lightType = static_cast<int8_t>(r[7]);
    out->frameMode = r[8];
    out->objectResponse = static_cast<int8_t>(r[9]);
    out->wallResponse = r[10];
    out->floorResponse = static_cast<int8_t>(r[11]);
    out->sound = ReadI16(r + 12);
    out->turnLimit = ReadI16(r + 14);
    out->screenMask = r[16];
    out->model = ReadI32(r + 20);
    if (out->model < -1 || (out->model >= 0 && table->objectCount >= 0 && out->model >= table->objectCount)) {
        char text[96];
        std::snprintf(text, sizeof text, "model %d outside the objects index", out->model);
        *out = ParticleEffectView{};
        return Fail(why, whySize, text);
    }
    if (out->spawn[8] >= PARTICLE_DRAW_LISTS) {
        char text[96];
        std::snprintf(text, sizeof text, "draw list %u", out->spawn[8]);
        *out = ParticleEffectView{};
        return Fail(why, whySize, text);
    }
    return true;
}

EffectSpawnParams EffectSpawnParamsOf(const ParticleEffectView* effect)
{
    EffectSpawnParams s{};
    const uint8_t* p = effect->spawn;
    if (!p) return s;
    s.lifetime = ReadI16(p);
    s.lifetimeSpread = ReadI16(p + 2);
    s.chance = p[4];
    s.fadeMode = p[5];
    s.count = static_cast<int8_t>(p[6]);
    s.countSpread = static_cast<int8_t>(p[7]);
    s.drawList = p[8];
    s.fadeIn = p[9];
    s.fadeOut = p[10];
    s.framesPerSecond = static_cast<int8_t>(p[11]);
    s.pathFill = static_cast<int8_t>(p[12]);
    s.startDelay = static_cast<int8_t>(p[13]);
    s.orientationKind = static_cast<int8_t>(p[14]);
    s.noise = p[15];
    return s;
}

ImpactItems ImpactSlot(const ParticleEffectView* effect, int32_t m)
{
    ImpactItems items{{0, 0}, IMPACT_NONE, IMPACT_NONE, IMPACT_NONE};
    if (!effect->impact || m < 0 || m >= IMPACT_SLOTS) return items;
    const uint8_t* t = effect->impact;
    items.params[0] = ReadU32(t + 8 * m);
    items.params[1] = ReadU32(t + 8 * m + 4);
    items.effect = ReadU16(t + 112 + 2 * m);
    items.event = ReadU16(t + 140 + 2 * m);
    items.sound = ReadU16(t + 168 + 2 * m);
    return items;
}

// ---- Spawning -------------------------------------------------------------------------------
namespace {

// What the layers of one spawn share: the request, its owner as the particles will know it, the
// spawn point and the contact the spawn set aside.
struct SpawnShared {
    ParticleSystem* system;
    const ParticleSpawnRequest* request;
    ObjectHeader* owner;              // null unless an actor or a particle
    const void* parent;               // the identity of the one-per-parent rule
    ParticleSlot* sourceParticle;     // the source when it is a particle
    NetPlayer* shooter;
    bool remoteShooter;
    float spawnPoint[3];
    float contactNormal[3];           // of the contact before the spawn (orientation mode -8)
    CollisionResult* savedResult;     // that contact
    CollisionResult* scratch;         // where the spawn's own traces write
};

// One layer (effect record) of a spawn as its particles are made.
struct SpawnLayer {
    ParticleEffectView e;
    EffectSpawnParams sp;
    int32_t index;
    int8_t orientation;
    float frame[16];                  // the spawn frame: turns the layer's ranges into the world
    bool carried;                     // the particles ride on their actor source
    bool remoteCarrier;               // a remote shooter's player: its particles are not carried
};

// An actor or particle owner is its own parent identity; a static object's serial stands for it
// and it owns nothing; any other owner gives no parent and owns nothing.
void NormaliseOwner(SpawnShared* s)
{
    ObjectHeader* owner = s->owner;
    if (owner && (owner->objectClass == OBJECT_ACTOR || owner->objectClass == OBJECT_PARTICLE)) {
        s->parent = owner;
    } else if (owner && owner->objectClass == OBJECT_STATIC) {
        const uint32_t serial = reinterpret_cast<StaticObject*>(owner)->serial;
        s->parent = reinterpret_cast<const void*>(static_cast<uintptr_t>(serial));
        s->owner = nullptr;
    } else {
        s->owner = nullptr;
    }
}

// The conditions of a layer: screen, one per parent, distance to the first player, orientation
// argument, blood, chance. The chance comes last, as it draws a random number.
bool LayerWanted(const SpawnShared& s, const ParticleEffectView& e, const EffectSpawnParams& sp, bool split,
                 const PlayerRecord* firstPlayer)
{
    if (!(e.screenMask & (split ? 0x2 : 0x1))) return false;
    if ((e.flags & EFFECT_ONE_PER_PARENT) && ParentHasLive(s.system, &e, s.parent, sp.drawList)) return false;
    if (e.flags & (EFFECT_NEAR_PLAYER | EFFECT_FAR_FROM_PLAYER)) {
        const float d = firstPlayer ? DistanceSq(s.spawnPoint, firstPlayer->body.header.position) : 0.0f;
        if ((e.flags & EFFECT_NEAR_PLAYER) && !(d < PLAYER_NEAR_SQ)) return false;
        if ((e.flags & EFFECT_FAR_FROM_PLAYER) && !(d > PLAYER_NEAR_SQ)) return false;
    }
    if (sp.orientationKind == 3 && s.request->orientationArgument < 0) return false;
    if ((e.flags & EFFECT_BLOOD) && (!BloodOn() || !(s.request->spawnFlags & PARTICLE_SPAWN_BLOOD))) return false;
    if ((e.flags & EFFECT_NO_BLOOD) && BloodOn()) return false;
    if (sp.chance < 100 && (RandomInt() % 1000) + 1 > sp.chance * 10) return false;
    return true;
}

// The spawn frame: the actor source's orientation (its particles carried), the particle source's
// matrix, the source's position, the identity, the turn toward the owner's target, or the
// request's orientation.
void LayerFrame(const SpawnShared& s, SpawnLayer* l)
{
    const ParticleEffectView& e = l->e;
    const ParticleSpawnRequest& r = *s.request;
    ObjectHeader* const source = r.source;
    float* const frame = l->frame;
    l->carried = false;
    l->remoteCarrier = false;
    if (e.flags & EFFECT_SPAWNER_FRAME) {
        if (source && source->objectClass == OBJECT_ACTOR) {
            QuatToMatrix(r.orientation, frame);
            MatScaleRows(frame, -1.0f, 1.0f, -1.0f);
            for (int32_t i = 0; i < 3; ++i) frame[12 + i] = source->position[i];
            l->remoteCarrier = s.remoteShooter;
            l->carried = !l->remoteCarrier;
        } else if (ParticleSlot* sourceParticle = s.sourceParticle) {
            if (!(sourceParticle->flags & PARTICLE_MATRIX_BUILT)) ParticleBuildMatrix(sourceParticle);
            MatCopy(frame, sourceParticle->trail.matrix[g_FrameParity & 1]);
            const float scale = sourceParticle->trail.drawsModel ? 2.857143f : 0.09765625f;
            MatScaleRows(frame, scale, scale, scale);
            if (sourceParticle->effect.flags & EFFECT_BOTTOM_PIVOT) frame[13] -= sourceParticle->size[1];
        } else if (source) {
            MatTranslation(frame, source->position[0], source->position[1], source->position[2]);
        } else {
            MatIdentity(frame);
        }
    } else if (e.flags & EFFECT_IDENTITY) {
        MatIdentity(frame);
    } else if ((e.flags & EFFECT_HOMING) && s.owner && r.target) {
        float toward[4];
        AimQuatTowardTarget(toward, s.owner, r.target);
        QuatToMatrix(toward, frame);
    } else {
        QuatToMatrix(r.orientation, frame);
    }
}

// A free slot at the head of draw list k, cleared. With none free, the oldest particle of the
// lowest-numbered non-empty list 0..k gives up its slot; null when there is still none.
ParticleSlot* TakeSlot(ParticleSystem* system, int32_t k)
{
    ParticleSlot* p = static_cast<ParticleSlot*>(system->freeList.head);
    if (!p) {
        if (ParticleSlot* victim = EvictionVictim(system, k)) {
            ParticleLogEnd(victim, "eviction");
            ParticleRemove(system, victim);
        }
        p = static_cast<ParticleSlot*>(system->freeList.head);
    }
    if (!p) return nullptr;
    ListRemove(&system->freeList, p);
    const uint32_t generation = p->generation + 1;
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->generation = generation;
    p->header.objectClass = OBJECT_PARTICLE;
    p->header.attributes = &g_ParticleAttributes;
    ListPushHead(&system->drawLists[k], p);
    p->list = &system->drawLists[k];
    return p;
}

// The particle's flags, record, family (parent, owner, target), blood marks, start delay, wobble,
// frame clock and lifetime.
void StartParticle(const SpawnShared& s, const SpawnLayer& l, ParticleSlot* p, int32_t lifetime)
{
    const ParticleEffectView& e = l.e;
    const EffectSpawnParams& sp = l.sp;
    const ParticleSpawnRequest& r = *s.request;
    p->flags = PARTICLE_ALIVE | r.spawnFlags | (l.carried ? PARTICLE_CARRIED : 0);

    p->texture = EmptyTextureRef();
    if (e.textureSet >= 0) ResolveTextureSetRef(&p->texture, e.textureSet);
    p->orientationMode = l.orientation;
    p->header.typeIndex = static_cast<uint16_t>(r.effectId);
    p->effect = e;
    p->effectIndex = l.index;
    p->effectFlags = e.flags;
    p->trail.drawsModel = e.model >= 0 ? 1 : 0;
    if (s.sourceParticle) p->parentParticle = ParticleHandle{s.sourceParticle, s.sourceParticle->generation};
    p->parent = s.parent;
    p->owner = s.owner;
    p->ownerCounter = r.ownerCounter;
    if (r.ownerCounter) *r.ownerCounter += 1;
    p->target = r.target;
    MarkBlood(p, ((e.flags & EFFECT_BLOOD) && g_GameState.settings.bloodColour == 2) ? 2 : 1);
    p->age = sp.startDelay < 0 ? static_cast<float>(sp.startDelay) : -static_cast<float>(RandomUpTo(sp.startDelay));
    for (int32_t a = 0; a < 2; ++a) {
        p->wobbleAmplitude[a] = Range(e.wobble, 3 * a);
        p->wobbleRate[a] = Range(e.wobble, 3 * a + 1) * MATH_TWO_PI / 15.0f;
        p->wobblePhase[a] = Range(e.wobble, 3 * a + 2) * MATH_TWO_PI;
    }
    p->wobbleRamp = static_cast<float>(static_cast<int8_t>(e.wobble[24]));
    p->frameClock = (e.flags & EFFECT_RANDOM_FRAME) ? static_cast<float>(RandomUpTo(lifetime)) : 0.0f;
    p->frameRate = static_cast<float>(sp.framesPerSecond);
    p->lifetime = static_cast<int16_t>((NetGame() && r.effectId == 11) ? 60 : lifetime);
    p->fixedFrame = -1;
}

// The direction (the layer's, turned by the frame, or the contact normal for mode -8), sizes,
// angles and intensity.
void ShapeParticle(const SpawnShared& s, const SpawnLayer& l, ParticleSlot* p)
{
    const ParticleEffectView& e = l.e;
    float d[3] = {Range(e.direction, 0), Range(e.direction, 1), Range(e.direction, 2)};
    Normalize(d);
    MatRotateVector(l.frame, d, p->direction);
    if (l.orientation == -8) {
        std::memcpy(p->direction, s.contactNormal, sizeof p->direction);
        Normalize(p->direction);
    }
    for (int32_t a = 0; a < 3; ++a) {
        p->size[a] = Range(e.size, 2 * a);
        p->sizeRate[a] = Range(e.size, 2 * a + 1);
        p->angles[a] = Range(e.rotation, 2 * a);
        p->angularVelocity[a] = Range(e.rotation, 2 * a + 1);
    }
    const bool flare = (e.flags & EFFECT_FLARE) && e.frameMode == 1;
    p->visibility = flare ? 0 : 255;
    p->intensity = flare ? 0.0f : 255.0f;
}

// Position: the offset turned by the frame, traced from the spawn point so that the particle
// stops at walls.
void PlaceParticle(const SpawnShared& s, const SpawnLayer& l, ParticleSlot* p)
{
    const ParticleEffectView& e = l.e;
    const ParticleSpawnRequest& r = *s.request;
    const float offset[3] = {Range(e.offset, 0), Range(e.offset, 1), Range(e.offset, 2)};
    float turned[3];
    MatRotateVector(l.frame, offset, turned);
    float point[3] = {r.position[0], r.position[1], r.position[2]};
    // A carried particle's frame already holds the source's position; a remote shooter's
    // player carries nothing, so its particles take the offset once more.
    if (!l.carried)
        for (int32_t a = 0; a < 3; ++a) point[a] += turned[a];
    if (l.remoteCarrier)
        for (int32_t a = 0; a < 3; ++a) point[a] += turned[a];
    if (r.region) {
        std::memcpy(p->header.position, s.spawnPoint, sizeof s.spawnPoint);
        p->header.region = r.region;
        float reached[3];
        CollisionRegion* at = r.region;
        TraceMoveTo(&p->header, point[0], point[1], point[2], reached, &at, e.floorResponse, e.objectResponse);
        std::memcpy(p->header.position, reached, sizeof reached);
        p->header.region = at;
    } else {
        std::memcpy(p->header.position, point, sizeof point);
    }
    if (l.carried) std::memcpy(p->localPosition, turned, sizeof turned);
    else std::memcpy(p->localPosition, p->header.position, sizeof p->localPosition);
    std::memcpy(p->previousPosition, p->header.position, sizeof p->previousPosition);
    std::memcpy(p->startPosition, p->header.position, sizeof p->startPosition);
}

// Velocity (the launch speed along the direction, plus the spawner's), colours and the movement
// class.
void LaunchParticle(const SpawnShared& s, const SpawnLayer& l, ParticleSlot* p, int32_t count)
{
    const ParticleEffectView& e = l.e;
    const ParticleSpawnRequest& r = *s.request;
    const float speed = Range(e.motion, 1);
    for (int32_t a = 0; a < 3; ++a) p->velocity[a] = p->direction[a] * speed;
    if (e.flags & EFFECT_ADD_SPAWNER_VELOCITY) {
        p->velocity[0] += r.velocity[0];
        p->velocity[1] += r.velocity[1];
        p->velocity[2] += r.velocity[2];
    }
    if (NetGame() && r.effectId == EFFECT_IMPULSE_PIECES && count == EFFECT_IMPULSE_PIECE_COUNT)
        for (int32_t a = 0; a < 3; ++a)
            p->velocity[a] = 0.4f * g_ParticleKeptImpulse[a] + RandomFloatRange(-2000.0f, 2000.0f);
    const int8_t hue = static_cast<int8_t>(e.colour[12]);
    const int32_t j = hue != 0 ? RandomMod(2 * hue) - hue : 0;
    const int32_t bright = RandomMod(e.colour[13]);
    const int32_t dark = RandomMod(e.colour[14]);
    std::memcpy(p->colourA, e.colour, 3);
    std::memcpy(p->colourB, e.colour + 3, 3);
    for (uint8_t* c : {p->colourA, p->colourB}) {
        RotateHue(static_cast<int8_t>(j), &c[0], &c[1], &c[2]);
        BlendTowardMax(bright, &c[0], &c[1], &c[2]);
        DarkenColour(dark, &c[0], &c[1], &c[2]);
    }
    FillMovement(p, &e, r.effectId);
}

// The active list, grouped by record: before the first particle of the same record, else at the
// head or the tail as the record asks. Frame-fade mode 3 stays off it.
void JoinActiveList(ParticleSystem* system, const SpawnLayer& l, ParticleSlot* p)
{
    if (l.sp.fadeMode == 3) return;
    ParticleSlot* same = nullptr;
    const ListHeader& al = system->activeList;
    for (void* m = al.head; m; m = *reinterpret_cast<void**>(static_cast<char*>(m) + al.nextOffset))
        if (static_cast<ParticleSlot*>(m)->effect.record == l.e.record) {
            same = static_cast<ParticleSlot*>(m);
            break;
        }
    if (same) ListInsertBefore(&system->activeList, same, p);
    else if (l.e.flags & EFFECT_ACTIVE_HEAD) ListPushHead(&system->activeList, p);
    else ListPushTail(&system->activeList, p);
    p->flags |= PARTICLE_ON_ACTIVE_LIST;
}

// The shot's scales, sticking at once, attachments (trail, light, sound), serial and network
// bits. The speed scale applies before a sticker sticks, and the hit scale is in place before
// the attachments start.
void FinishParticle(const SpawnShared& s, const SpawnLayer& l, ParticleSlot* p)
{
    const ParticleSpawnRequest& r = *s.request;
    for (float& v : p->velocity) v *= r.scales.speed;
    // Pieces of 45 and 79 made by a particle that has just hit a model node stick at once
    // to that node (the source's contact is the one the spawn set aside).
    if ((r.effectId == EFFECT_NODE_STICKER_A || r.effectId == EFFECT_NODE_STICKER_B) &&
        SlotOfHeader(s.system, r.source) && s.savedResult->object && s.savedResult->objectValue >= 0) {
        p->orientationMode = -4;
        g_ParticleContact = s.savedResult;
        ParticleStickToObject(p, nullptr,
                              ParticleImpactMaterialSlot(s.savedResult->objectNode[PARTICLE_NODE_MATERIAL_BYTE]));
        g_ParticleContact = s.scratch;
    }
    p->hitScale = r.scales.hit;
    ParticleStartAttachments(p, &l.e);
    p->serial = g_ProjectileSerial;
    g_ProjectileSerial = static_cast<uint16_t>((g_ProjectileSerial + 1) % PARTICLE_SERIAL_MODULO);
    p->shooter = s.shooter;
    p->netBits = 0;
    if (NetGame()) NetShotBits(p, &l.e, s.remoteShooter);
}

// The particles of one layer (record) of the effect; the number made.
int32_t SpawnLayerParticles(const SpawnShared& s, int32_t index, bool split, const PlayerRecord* firstPlayer)
{
    SpawnLayer l;
    if (!CheckedRecord(s.system, index, &l.e)) return 0;
    l.sp = EffectSpawnParamsOf(&l.e);
    l.index = index;
    if (!LayerWanted(s, l.e, l.sp, split, firstPlayer)) return 0;
    l.orientation = OrientationMode(l.sp.orientationKind, s.request->orientationArgument);
    if (l.sp.noise) AlertActorsToNoise(&g_WorldState, l.sp.noise, s.spawnPoint);
    LayerFrame(s, &l);

    int32_t made = 0;
    const int32_t count = l.sp.count + RandomUpTo(l.sp.countSpread);
    if (count <= 0) return 0;
    for (int32_t n = 0; n < count; ++n) {
        const int32_t lifetime = l.sp.lifetime + RandomUpTo(l.sp.lifetimeSpread);
        if (lifetime == 0) continue;
        ParticleSlot* p = TakeSlot(s.system, l.sp.drawList);
        if (!p) break;
        StartParticle(s, l, p, lifetime);
        ShapeParticle(s, l, p);
        PlaceParticle(s, l, p);
        LaunchParticle(s, l, p, count);
        JoinActiveList(s.system, l, p);
        FinishParticle(s, l, p);
        ++made;
    }
    return made;
}

} // namespace

int32_t ParticleSpawnEffect(ParticleSystem* system, const ParticleSpawnRequest& request)
{
    if (s_SpawnWatcher) s_SpawnWatcher(request.effectId);
    if (!system || g_GameState.paused) return 0;
    SpawnShared s{};
    s.system = system;
    s.request = &request;
    s.owner = request.owner;
    s.shooter = NetGame() ? ShooterOf(request.owner) : nullptr;
    s.remoteShooter = NetPlayerIsRemote(s.shooter) != 0;

    // The spawn's own traces write to a scratch contact: the contact before the spawn is the one
    // its sticking pieces and orientation mode -8 read, and the caller's to read afterwards.
    CollisionResult scratch{};
    CollisionResult* const savedResult = g_ParticleContact;
    s.savedResult = savedResult;
    s.scratch = &scratch;
    for (int32_t a = 0; a < 3; ++a) s.contactNormal[a] = savedResult->normal[a];
    g_ParticleContact = &scratch;
    CollisionResultReset(&scratch);
    std::memcpy(s.spawnPoint, request.position, sizeof s.spawnPoint);
    if (request.effectId == EFFECT_SPLASH) {
        // The blast's attacker is the player whose projectile made it.
        g_NetBlastAttacker = s.shooter;
        SplashDamage(&g_WorldState, s.spawnPoint);
        g_NetBlastAttacker = nullptr;
    }

    int32_t first = 0;
    int32_t last = -1;
    if (!ParticleEffectRange(&system->effects, request.effectId, &first, &last)) {
        g_ParticleContact = savedResult;
        return 0;
    }
    NormaliseOwner(&s);
    ObjectHeader* const source = request.source;
    s.sourceParticle =
        source && source->objectClass == OBJECT_PARTICLE ? reinterpret_cast<ParticleSlot*>(source) : nullptr;
    const bool split = g_GameState.settings.splitScreen != 0;
    const PlayerRecord* firstPlayer = FirstActivePlayer();

    int32_t made = 0;
    for (int32_t index = first; index <= last; ++index) made += SpawnLayerParticles(s, index, split, firstPlayer);
    g_ParticleContact = savedResult;
    if (made > 0) ParticleLogSpawn(request.effectId, made);
    return made;
}

int32_t ParticleSpawnChild(ParticleSlot* particle, int32_t effectId, int32_t orientationArgument, uint32_t spawnFlags)
{
    float d[3];
    if (particle->effect.flags & EFFECT_CONTACT_VELOCITY) std::memcpy(d, g_ParticleContact->velocity, sizeof d);
    else std::memcpy(d, particle->velocity, sizeof d);
    float q[4];
    QuatFromDirection(q, d);
    // A sprite drawn about an offset centre gives its children that centre as their start, traced
    // from the particle when it has a region.
    float at[3] = {particle->header.position[0], particle->header.position[1], particle->header.position[2]};
    CollisionRegion* region = particle->header.region;
    if (particle->effect.model < 0 && (particle->angles[0] != 0.0f || particle->angles[1] != 0.0f)) {
        float m[16];
        MatTranslation(m, -particle->angles[0], -particle->angles[1], 0.0f);
        MatPostRotateZ(m, particle->angles[2]);
        float base[16];
        if (ParticleOrientationBase(particle, ParticleSingleView(), base)) {
            float turned[16];
            MatMultiply(turned, m, base);
            MatCopy(m, turned);
        }
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        float offset[3];
        MatTransformPoint(m, origin, offset);
        const float centre[3] = {at[0] + offset[0], at[1] + offset[1], at[2] + offset[2]};
        if (region) {
            float reached[3];
            TraceMoveTo(&particle->header, centre[0], centre[1], centre[2], reached, &region,
                        particle->effect.floorResponse, particle->effect.objectResponse);
            std::memcpy(at, reached, sizeof at);
        } else {
            std::memcpy(at, centre, sizeof at);
        }
    }
    return ParticleSpawnEffect(g_ParticleSystem, {.source = &particle->header,
                                                  .owner = particle->owner,
                                                  .ownerCounter = particle->ownerCounter,
                                                  .target = particle->target,
                                                  .effectId = effectId,
                                                  .velocity = {d[0], d[1], d[2]},
                                                  .orientation = {q[0], q[1], q[2], q[3]},
                                                  .position = {at[0], at[1], at[2]},
                                                  .region = region,
                                                  .orientationArgument = orientationArgument,
                                                  .spawnFlags = spawnFlags | (particle->flags & 0x200006u)});
}

void ParticleStartAttachments(ParticleSlot* particle, const ParticleEffectView* record)
{
    float position[3];
    float direction[3];
    ParticleCurrentPosition(particle, position, direction);
    if (record->trailType >= 0) {
        const int32_t mark = ((record->flags & EFFECT_BLOOD) && g_GameState.settings.bloodColour == 2) ? 2 : 1;
        StartObjectTrail(&g_RenderEffects, &particle->trail, particle->owner, particle->header.typeIndex,
                         record->flags, mark, record->trailType);
    }
    particle->light = record->lightType >= 0 ? AllocLightByType(&g_LightPool, record->lightType) : nullptr;
    if ((particle->flags & PARTICLE_SILENT) || record->sound == 0) return;
    const int32_t t = particle->header.typeIndex;
    if (t == 34 || t == 95 || t == 96) {
        if (particle->loopSound && particle->loopSound->effectId == record->sound && particle->loopSound->handle >= 0)
            return;
        if (particle->loopSound) SoundLoopStop(GetSoundLoops(), particle->loopSound);
        particle->loopSound =
            SoundLoopStart(GetSoundLoops(), record->sound, particle->header.position, particle->header.position, -1);
    } else {
        SoundPlayAt(record->sound, position[0], position[1], position[2], nullptr, -1);
    }
}
