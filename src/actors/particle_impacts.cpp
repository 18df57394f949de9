// particle_impacts.cpp -- what a particle does when its move touches something: the 14 slots of
// its effect's impact table (event, child effect, sound), sticking arrows and spears into what
// they hit, decals on static objects, the level events of what a player's projectile hit, and
// the ending rules of its movement class.
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "player/player.h"
#include "render/effects.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/world.h"
#include "world/worldstate.h"

int32_t g_ParticleShortBlood = 0;

namespace {

constexpr int32_t SLOT_OBJECT_HIT = 4;
constexpr int32_t SLOT_EXPIRE = 10;
constexpr int32_t SLOT_EXPIRE_UNDER = 12;
constexpr int32_t EFFECT_SHORT_BLOOD = 492;
// Row flag of an impact event: sent from the particle rather than from the object hit.
constexpr uint32_t EVENT_FROM_PARTICLE = 0x2;
// Attribute flags of a hit object: a model-node hit makes it flinch; projectiles stick in it.
constexpr uint32_t ATTR_FLINCHES = 0x1000000;
constexpr uint32_t ATTR_TAKES_STUCK = 0x2000000;
// AI flag of a victim that never bleeds.
constexpr uint32_t AI_NO_BLOOD = 0x2;
constexpr int32_t NOISE_PROJECTILE = 3;
constexpr uint32_t CHILD_FLAGS = 0x200006u;

bool NetGame()
{
    return g_NetSessionOpen != 0;
}

PlayerRecord* PlayerOf(ObjectHeader* o)
{
    ActorRecord* a = AsActor(o);
    if (!a || !(a->flags & ACTOR_PLAYER)) return nullptr;
    return static_cast<PlayerRecord*>(a->ai.Owner);
}

// A material byte from data as a slot: 10 counts as 0, anything above 10 as 3.
int32_t MaterialSlot(int32_t m)
{
    if (m == 10) return 0;
    if (m < 0 || m > 10) return 3;
    return m;
}

void Remove(ParticleSlot* p)
{
    if (p->loopSound) SoundLoopStop(GetSoundLoops(), p->loopSound);
    p->loopSound = nullptr;
    ParticleRemove(g_ParticleSystem, p);
}

bool Damaging(uint16_t event)
{
    return event != IMPACT_NONE && (EventRowFlags(event) & EVENT_DAMAGE);
}

void Sound(uint16_t sound, const float at[3])
{
    if (sound != IMPACT_NONE) SoundPlayAt(static_cast<int16_t>(sound), at[0], at[1], at[2], nullptr, -1);
}

void Event(ObjectHeader* sender, ParticleSlot* p, const ImpactItems& items, const float at[3], uint32_t second)
{
    EventDispatch(sender, &p->header, items.event, -1, at, static_cast<int32_t>(items.params[0]),
                  static_cast<int32_t>(second));
}

// The surface items: event from the particle at the contact, the effect spawned at the contact in
// the surface's region with the direction of the hit, the sound.
void SurfaceItems(ParticleSlot* p, const ImpactItems& items, const float at[3], CollisionRegion* region,
                  int32_t orientationArgument)
{
    if (items.event != IMPACT_NONE) Event(&p->header, p, items, at, items.params[1]);
    if (items.effect != IMPACT_NONE && (p->flags & PARTICLE_ALIVE)) {
        float d[3];
        if (p->effect.flags & EFFECT_CONTACT_VELOCITY) std::memcpy(d, g_ParticleContact->velocity, sizeof d);
        else std::memcpy(d, p->velocity, sizeof d);
        float q[4];
        QuatFromDirection(q, d);
        ParticleSpawnEffect(g_ParticleSystem, {.source = &p->header,
                                               .owner = p->owner,
                                               .ownerCounter = p->ownerCounter,
                                               .target = p->target,
                                               .effectId = items.effect,
                                               .velocity = {d[0], d[1], d[2]},
                                               .orientation = {q[0], q[1], q[2], q[3]},
                                               .position = {at[0], at[1], at[2]},
                                               .region = region,
                                               .orientationArgument = orientationArgument,
                                               .spawnFlags = (p->flags & CHILD_FLAGS) | PARTICLE_SPAWN_BLOOD});
    }
    Sound(items.sound, at);
}

// A mark where a shot of a marking effect strikes the level's surface (materials 0, 2 and 3, as
// on static objects), facing back the way the shot came; the surface's region owns it.
void SurfaceDecal(const ParticleSlot* p, int32_t material, const float at[3], CollisionRegion* region)
{
    if (!(p->effect.flags & EFFECT_DECAL) || !(material == 0 || material == 2 || material == 3)) return;
    const CollisionResult& r = *g_ParticleContact;
    float n[3] = {r.normal[0], r.normal[1], r.normal[2]};
    if (n[0] * r.velocity[0] + n[1] * r.velocity[1] + n[2] * r.velocity[2] > 0.0f)
        for (float& c : n) c = -c;
    AddDecal(&g_RenderEffects, at[0], at[1], at[2], n[0], n[1], n[2], material, region);
}

void Spin(ParticleSlot* p)
{
    for (float& a : p->angularVelocity) a *= p->movement.friction;
}

// A particle that has just stuck: its final matrix goes to its trails, which it hands over, and
// its light goes out.
void HandOverAttachments(ParticleSlot* p)
{
    if (p->trail.trailCount != 0) {
        ParticleBuildMatrix(p);
        UpdateObjectTrails(&g_RenderEffects, &p->trail);
    }
    if (p->light) FreeLight(&g_LightPool, p->light);
    p->light = nullptr;
}

bool IsArrow(int32_t t)
{
    return t == 2 || t == 86 || t == 273 || t == 294;
}

bool IsExplosive(int32_t t)
{
    switch (t) {
    case 5: case 6: case 7: case 9: case 17: case 19: case 26: case 257: case 272: return true;
    default: return false;
    }
}

bool IsBullet(int32_t t)
{
    return t == 8 || t == 13 || t == 18;
}

} // namespace

uint32_t EventRowFlags(int32_t event)
{
    return event >= 0 && event < EVENT_TABLE_SIZE ? g_EventTable[event].flags : 0;
}

int32_t ParticleImpactMaterialSlot(int32_t material)
{
    return MaterialSlot(material);
}

void ParticleNodeMatrix(const ObjectHeader* o, int32_t node, float out[16])
{
    const ActorRecord* a =
        o && o->objectClass == OBJECT_ACTOR ? reinterpret_cast<const ActorRecord*>(o) : nullptr;
    uint32_t mask = 0;
    if (a && a->pose && node >= 0 && ActorBonePartMask(a, node, &mask)) {
        MatCopy(out, a->pose + node * 16);
    } else if (a) {
        MatCopy(out, a->matrix);
    } else if (o) {
        MatTranslation(out, o->position[0], o->position[1], o->position[2]);
    } else {
        MatIdentity(out);
    }
}

void ParticleExpire(ParticleSlot* p)
{
    const bool under = ParticleUnderLiquid(p) != 0;
    ImpactItems items = ImpactSlot(&p->effect, under ? SLOT_EXPIRE_UNDER : SLOT_EXPIRE);
    if (under && (p->netBits & PARTICLE_NET_SHORT_BLOOD) && items.effect != IMPACT_NONE)
        items.effect = EFFECT_SHORT_BLOOD;
    const float at[3] = {p->header.position[0], p->header.position[1], p->header.position[2]};
    if (items.event != IMPACT_NONE && !((p->flags & PARTICLE_REMOTE_DAMAGE) && Damaging(items.event)))
        Event(&p->header, p, items, at, items.params[1]);
    if (items.effect != IMPACT_NONE) ParticleSpawnChild(p, items.effect, p->orientationMode, PARTICLE_SPAWN_BLOOD);
    Sound(items.sound, at);
}

void ParticleHitWall(ParticleSlot* p)
{
    const CollisionResult r = *g_ParticleContact;
    // After the first wall hit an effect of flag 0x800 gives neither items nor spin; the ending
    // rule below still holds (its wall response has become 1 by then).
    if (!((p->flags & PARTICLE_HIT_WALL) && (p->effect.flags & EFFECT_WALL_ONCE))) {
        const int32_t m = MaterialSlot(r.wallRegion ? RegionMaterialB(r.wallRegion) : 0);
        SurfaceDecal(p, m, r.wallPoint, r.wallRegion);
        SurfaceItems(p, ImpactSlot(&p->effect, m), r.wallPoint, r.wallRegion, r.wallEdge);
        Spin(p);
    }
    p->flags |= PARTICLE_HIT_WALL;
    if ((p->flags & PARTICLE_ALIVE) && p->movement.wallResponse == RESPONSE_STOP) Remove(p);
}

void ParticleHitFloor(ParticleSlot* p)
{
    const CollisionResult r = *g_ParticleContact;
    int32_t m = 0;
    if (r.floorRegion) m = RegionIsSteep(r.floorRegion) ? RegionMaterialB(r.floorRegion) : RegionMaterialA(r.floorRegion);
    SurfaceDecal(p, MaterialSlot(m), r.floorPoint, r.floorRegion);
    SurfaceItems(p, ImpactSlot(&p->effect, MaterialSlot(m)), r.floorPoint, r.floorRegion, -3);
    Spin(p);
    p->flags |= PARTICLE_TOUCHED_SURFACE;
    if ((p->flags & PARTICLE_ALIVE) && p->movement.floorResponse == RESPONSE_STOP) Remove(p);
}

void ParticleHitCeiling(ParticleSlot* p)
{
    const CollisionResult r = *g_ParticleContact;
    const int32_t m = r.floorRegion ? RegionMaterialB(r.floorRegion) : 0;
    SurfaceDecal(p, MaterialSlot(m), r.floorPoint, r.floorRegion);
    SurfaceItems(p, ImpactSlot(&p->effect, MaterialSlot(m)), r.floorPoint, r.floorRegion, -2);
    Spin(p);
    p->flags |= PARTICLE_TOUCHED_SURFACE;
    if ((p->flags & PARTICLE_ALIVE) && p->movement.floorResponse == RESPONSE_STOP) Remove(p);
}

void ParticleCrossLiquidSurface(ParticleSlot* p)
{
    const CollisionResult r = *g_ParticleContact;
    const int32_t m = r.liquidKind == 7 ? 7 : (r.liquidKind == 8 ? 8 : 1);
    p->flags ^= PARTICLE_UNDER_LIQUID;
    CollisionRegion* region = (p->movement.flags & MOVE_STATIC_GEOMETRY) ? nullptr : r.liquidRegion;
    SurfaceItems(p, ImpactSlot(&p->effect, m), r.liquidPoint, region, -5);
    p->flags |= PARTICLE_TOUCHED_SURFACE;
    if ((p->flags & PARTICLE_ALIVE) && (p->effect.flags & EFFECT_ENDS_IN_LIQUID)) Remove(p);
}

void ParticleMarkStickKind(ParticleSlot* p, int32_t material)
{
    if (p->header.typeIndex == 86 && material == 2) p->flags |= PARTICLE_SPECIAL_STICK;
}

void ParticleStickToObject(ParticleSlot* p, const float* nodeMatrix, int32_t material)
{
    ObjectHeader* o = g_ParticleContact->object;
    if (!o) return;
    const int32_t node = g_ParticleContact->objectValue;
    float m[16];
    if (nodeMatrix) MatCopy(m, nodeMatrix);
    else ParticleNodeMatrix(o, node, m);
    float inverse[16];
    MatInverse(inverse, m);
    MatTransformPoint(inverse, g_ParticleContact->objectPoint, p->localPosition);
    float v[3] = {g_ParticleContact->velocity[0], g_ParticleContact->velocity[1], g_ParticleContact->velocity[2]};
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        for (float& c : v) c /= l;
    MatInverseRotateVector(m, v, p->velocity);
    p->target = o;
    p->flags |= PARTICLE_STUCK_OBJECT;
    p->quiver = static_cast<int8_t>(node);
    if (ActorRecord* a = AsActor(o); a && ClassOf(o) == CLASS_CREATURE) {
        const float* at = p->owner ? p->owner->position : g_ParticleContact->objectPoint;
        const float point[3] = {at[0], at[1], at[2]};
        CreatureHearNoise(a, &a->ai, point, NOISE_PROJECTILE);
    }
    ParticleMarkStickKind(p, material);
}

namespace {

// An object hit as its stages see it: the contact the move left, and what the hit takes of the
// object before the object's part-hit routine may kill, deactivate or release it.
struct ObjectHit {
    CollisionResult contact;
    ObjectHeader* object;
    ActorRecord* actor;              // the object when it is an actor
    int32_t type;                    // the particle's
    bool inanimate;
    int32_t action;                  // the movement class's response to this object
    bool nodeHit;                    // a model node of the object was touched
    float point[3];                  // the contact point
    int32_t attrClass;
    PlayerRecord* victimPlayer;
    bool isPlayer;
    uint32_t aiFlags;
};

// The impact material: the object's own without a node, 3 for an inanimate object in a network
// game, 4 for type 13, else the node's material byte.
int32_t HitMaterial(const ObjectHit& h)
{
    int32_t m;
    if (!h.nodeHit) m = ObjectImpactMaterial(h.object);
    else if (NetGame() && h.inanimate) m = 3;
    else if (h.type == 13) m = 4;
    else m = MaterialSlot(h.contact.objectNode[PARTICLE_NODE_MATERIAL_BYTE]);
    return MaterialSlot(m);
}

// A touched node makes an actor that flinches flinch, and sticks arrows, spears and the like
// into an actor that takes them (a player takes one spike at a time).
void FlinchAndStick(ParticleSlot* p, const ObjectHit& h, int32_t m)
{
    const CollisionResult& r = h.contact;
    ObjectHeader* o = h.object;
    ActorRecord* actor = h.actor;
    const int32_t type = h.type;
    const uint32_t attrFlags = o->attributes ? o->attributes->flags : 0;
    if (!h.nodeHit || !actor) return;
    float node[16];
    ParticleNodeMatrix(o, r.objectValue, node);
    if (attrFlags & ATTR_FLINCHES)
        ActorStartHitFlinch(actor, &actor->ai, node, r.objectPoint, r.velocity, r.objectValue);
    if (attrFlags & ATTR_TAKES_STUCK) {
        bool stick = type == 2 || type == 15 || type == 86 || type == 294;
        if (type == 11 && (r.objectNode[PARTICLE_NODE_SECOND_MATERIAL_BYTE] & 3) == 1) stick = true;
        if ((type == 298 || type == 306) && ClassOf(o) == CLASS_PLAYER) {
            PlayerRecord* owner = PlayerOf(o);
            if (owner && owner->stuckProjectiles == 0) {
                owner->stuckProjectiles = 1;
                stick = true;
            }
        }
        if (stick) {
            ParticleStickToObject(p, node, m);
            HandOverAttachments(p);
        }
    }
}

// Material 5 counts as 4; under a liquid surface blood becomes short-lived (a network game's
// object-hit event) or takes the slot of material 6.
int32_t LiquidMaterial(ParticleSlot* p, int32_t m, const ImpactItems& objectSlot)
{
    if (m == 5) {
        m = 4;
        p->flags |= PARTICLE_HIT_AS_MATERIAL_4;
    }
    if (m == 4 && ParticleUnderLiquid(p)) {
        if (NetGame() && objectSlot.event != IMPACT_NONE) g_ParticleShortBlood = 1;
        else m = 6;
    }
    return m;
}

// What the rest of the hit needs of the object, taken before its part-hit routine runs.
void NoteVictim(ObjectHit* h)
{
    const CollisionResult& r = h->contact;
    h->point[0] = r.objectPoint[0];
    h->point[1] = r.objectPoint[1];
    h->point[2] = r.objectPoint[2];
    h->attrClass = ClassOf(h->object);
    h->victimPlayer = PlayerOf(h->object);
    h->isPlayer = h->victimPlayer != nullptr;
    h->aiFlags = h->actor ? h->actor->ai.Flags : 0;
}

// The hit note of a network game: a hit on a local player is marked with the projectile's type,
// shooter and serial; a local shooter's hit on a remote player names the victim.
void NoteNetworkHit(const ParticleSlot* p, const ObjectHit& h)
{
    NetPlayer* victimNet = (NetGame() && h.isPlayer) ? NetPlayerOfActor(&h.victimPlayer->body) : nullptr;
    if (!NetGame()) return;
    if (victimNet && NetPlayerIsLocal(victimNet)) {
        NetHitNoteMarkLocal(h.type, p->shooter);
        NetHitNoteSetEvent(2, p->serial);
    }
    if (p->shooter && NetPlayerIsLocal(p->shooter) && victimNet && !NetPlayerIsLocal(victimNet))
        NetHitNoteVictim(victimNet, p->shooter, p->serial);
}

// One impact event, from the particle or from the object (while the object is still active). A
// remote shot's damage is the shooter's machine's to send; type 86's damage takes its hit scale.
void SendHitEvent(ParticleSlot* p, const ObjectHit& h, const ImpactItems& it)
{
    if (it.event == IMPACT_NONE) return;
    const bool damaging = Damaging(it.event);
    if (damaging && (p->flags & PARTICLE_REMOTE_DAMAGE)) return;
    uint32_t second = it.params[1];
    if (damaging && h.type == 86)
        second = static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(second)) *
                                                             p->hitScale));
    if (EventRowFlags(it.event) & EVENT_FROM_PARTICLE) Event(&p->header, p, it, h.point, second);
    else if (!h.actor || (h.actor->flags & ACTOR_ACTIVE)) Event(h.object, p, it, h.point, second);
}

// Events: the material slot's, and the damaging object-hit event for another material (not on a
// player in a network or split-screen game). The damage reads the struck node from the contact,
// which the part-hit routine may have moved over, so the contact is put back first. The
// material slot's items.
ImpactItems SendHitEvents(ParticleSlot* p, const ObjectHit& h, int32_t m, const ImpactItems& objectSlot)
{
    *g_ParticleContact = h.contact;
    const ImpactItems items = ImpactSlot(&p->effect, m);
    SendHitEvent(p, h, items);
    if (m != SLOT_OBJECT_HIT && Damaging(objectSlot.event)) {
        const bool skip = (NetGame() && h.attrClass == CLASS_PLAYER) ||
                          (SplitScreen() && (h.attrClass == CLASS_PLAYER || p->movement.wallResponse == h.action));
        if (!skip) SendHitEvent(p, h, objectSlot);
    }
    return items;
}

// The slot's effect at the contact (a network game's type 19 makes 22 on a player, else 415).
// Team mates do not bleed on each other unless the game says so: the blood setting is off for
// the spawn.
void SpawnHitEffect(ParticleSlot* p, const ObjectHit& h, const ImpactItems& items, uint32_t blood)
{
    const uint8_t savedBlood = g_GameState.settings.bloodColour;
    if (NetGame() && !(g_NetGameFlags & NET_FLAG_FRIENDLY_FIRE) && h.isPlayer) {
        const PlayerRecord* shooter = PlayerOf(p->owner);
        if (shooter && shooter->team == h.victimPlayer->team) g_GameState.settings.bloodColour = 0;
    }
    int32_t effect = items.effect;
    if (NetGame() && h.type == 19) effect = h.isPlayer ? 22 : 415;
    if (effect != IMPACT_NONE && (p->flags & PARTICLE_ALIVE)) {
        *g_ParticleContact = h.contact;
        ParticleSpawnChild(p, effect, -8, blood);
    }
    g_GameState.settings.bloodColour = savedBlood;
}

// A stuck or loose particle stays; else the particle ends when its class stops at objects, a
// network game's type 415 hit a player, or the slot's event ends particles.
void EndAfterHit(ParticleSlot* p, const ObjectHit& h, const ImpactItems& items)
{
    if (!(p->flags & PARTICLE_ALIVE) || (p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE | PARTICLE_LOOSE)))
        return;
    const bool ends = h.action == RESPONSE_STOP || (NetGame() && h.isPlayer && h.type == 415) ||
                      (items.event != IMPACT_NONE && (EventRowFlags(items.event) & EVENT_ENDS_PARTICLE));
    if (ends) Remove(p);
}

} // namespace

void ParticleHitObject(ParticleSlot* p)
{
    ObjectHit h{};
    h.contact = *g_ParticleContact;
    h.object = h.contact.object;
    if (!h.object) return;
    h.type = p->header.typeIndex;
    h.inanimate = ObjectIsInanimate(h.object) != 0;
    h.action = h.inanimate ? p->movement.wallResponse : p->movement.objectResponse;
    if (!p->header.region) p->header.region = h.object->region;
    h.nodeHit = h.contact.objectValue >= 0;
    int32_t m = HitMaterial(h);
    h.actor = AsActor(h.object);
    FlinchAndStick(p, h, m);
    const ImpactItems objectSlot = ImpactSlot(&p->effect, SLOT_OBJECT_HIT);
    // The short-blood switch holds for this hit's effect alone.
    const int32_t savedShortBlood = g_ParticleShortBlood;
    m = LiquidMaterial(p, m, objectSlot);
    NoteVictim(&h);
    // The victim's part-hit routine; blood unless it never bleeds.
    if (h.actor && h.actor->ai.PartHit) h.actor->ai.PartHit(h.actor, &h.actor->ai, p);
    const uint32_t blood = (h.aiFlags & AI_NO_BLOOD) ? 0 : PARTICLE_SPAWN_BLOOD;
    NoteNetworkHit(p, h);
    const ImpactItems items = SendHitEvents(p, h, m, objectSlot);
    SpawnHitEffect(p, h, items, blood);
    g_ParticleShortBlood = savedShortBlood;
    Sound(items.sound, h.point);
    EndAfterHit(p, h, items);
}

void ParticleHitStaticObject(ParticleSlot* p)
{
    const CollisionResult r = *g_ParticleContact;
    ObjectHeader* o = r.object;
    if (!o) return;
    const int32_t type = p->header.typeIndex;
    // The object's material; 5 counts as 4.
    int32_t m = MaterialSlot(ObjectImpactMaterial(o));
    if (m == 5) {
        m = 4;
        p->flags |= PARTICLE_HIT_AS_MATERIAL_4;
    }
    // In split-screen play a hit under a liquid surface only expires the particle.
    if (SplitScreen() && ParticleUnderLiquid(p)) {
        ParticleExpire(p);
        Remove(p);
        return;
    }
    // A decal on materials 0, 2 and 3 when the effect leaves one.
    if ((m == 0 || m == 2 || m == 3) && (p->effect.flags & EFFECT_DECAL))
        AddDecal(&g_RenderEffects, r.objectPoint[0], r.objectPoint[1], r.objectPoint[2], r.normal[0], r.normal[1],
                 r.normal[2], m, o);
    // Shafts stick in the surface, backed out a random depth along their flight.
    if (type == 15 || type == 86 || type == 205 || type == 294) {
        p->flags |= PARTICLE_STUCK_SURFACE;
        std::memcpy(p->header.position, r.objectPoint, sizeof p->header.position);
        std::memcpy(p->velocity, r.velocity, sizeof p->velocity);
        float d[3] = {r.velocity[0], r.velocity[1], r.velocity[2]};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (l > 0.0f)
            for (float& c : d) c /= l;
        std::memcpy(p->direction, d, sizeof d);
        const float back = RandomFloatRange(-49.92f, 0.0f);
        for (int32_t i = 0; i < 3; ++i) p->header.position[i] += d[i] * back;
        p->quiver = 127;
        ParticleMarkStickKind(p, m);
        HandOverAttachments(p);
    }
    // Out of the surface along its normal, then the items: the event, the effect (a network
    // game's type 19 from its serial), the sound.
    float n[3] = {r.normal[0], r.normal[1], r.normal[2]};
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (nl > 0.0f)
        for (int32_t i = 0; i < 3; ++i) p->header.position[i] += n[i] / nl * 1.024f;
    if (NetGame() && type == 11 && !p->target) p->flags |= PARTICLE_EXPIRE;
    const ImpactItems items = ImpactSlot(&p->effect, m);
    if (items.event != IMPACT_NONE)
        Event((EventRowFlags(items.event) & EVENT_FROM_PARTICLE) ? &p->header : o, p, items, r.objectPoint,
              items.params[1]);
    if (items.effect != IMPACT_NONE && (p->flags & PARTICLE_ALIVE)) {
        *g_ParticleContact = r;
        if (NetGame() && type == 19) {
            // Every machine sprays alike: the spawn runs from the projectile's serial.
            const uint32_t savedRandom = g_RandomState;
            const uint16_t savedSerial = g_ProjectileSerial;
            g_RandomState = static_cast<uint32_t>(p->serial) | (static_cast<uint32_t>(p->serial) << 16);
            g_ProjectileSerial = static_cast<uint16_t>((p->serial + 2) % PARTICLE_SERIAL_MODULO);
            ParticleSpawnChild(p, items.effect, -8, PARTICLE_SPAWN_BLOOD);
            g_RandomState = savedRandom;
            if (p->netBits & PARTICLE_NET_REMOTE) g_ProjectileSerial = savedSerial;
        } else {
            ParticleSpawnChild(p, items.effect, -8, PARTICLE_SPAWN_BLOOD);
        }
    }
    Sound(items.sound, r.objectPoint);
    // A stuck or loose particle stays; else the particle ends when its class stops at walls.
    if (!(p->flags & PARTICLE_ALIVE) || (p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE | PARTICLE_LOOSE)))
        return;
    if (p->movement.wallResponse == RESPONSE_STOP) Remove(p);
}

void ParticleFireHitEvents(ParticleSlot* p)
{
    ActorRecord* owner = AsActor(p->owner);
    // Only a player's projectiles fire level events; a creature's fire none.
    if (!owner || !(owner->flags & ACTOR_PLAYER)) return;
    const int32_t t = p->header.typeIndex;
    const CollisionResult* r = g_ParticleContact;
    if (r->wallRegion) {
        const uint32_t bits = IsArrow(t) ? 16u : IsExplosive(t) ? 8u : IsBullet(t) ? 32u : 0u;
        if (bits) FireRegionEvents(r->wallRegion, bits, &p->header);
    }
    if (ActorRecord* a = AsActor(r->object)) {
        const uint32_t bits = IsArrow(t) ? 8u : IsExplosive(t) ? 4u : IsBullet(t) ? 16u : 0u;
        if (bits) FireInstanceEvents(a, bits, &p->header);
    }
}
