// particles.cpp -- the particle pool: its lists, removal with the once-per-life clean-up, the
// per-tick update, the parked projectiles of remote shooters, and the effect handles.
#include "actors/particles.h"

#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/cache.h"
#include "game/gamestate.h"
#include "multiplayer/multiplayer.h"
#include "player/player.h"
#include "player/weapons.h"
#include "world/world.h"
#include "world/worldstate.h"

namespace {

// The single pool that g_ParticleSystem points at; its 256 slots are reused for the whole run,
// never allocated per particle.
ParticleSystem s_Pool;

constexpr int32_t TYPE_RETURNING_BLADE = 104;
constexpr int32_t BLADE_WEAPON = 21;
constexpr int32_t TYPE_PROXIMITY_MINE = 34;
constexpr int32_t TYPE_BLAST = 87;
constexpr int32_t TYPE_GRENADE = 12;
constexpr float NEAR_SQ = 65536.0f;          // 256 units
constexpr float MINE_CHAIN_SQ = 262144.0f;   // 512 units

// Callers compare against squared radii (256 squared is 65536, 512 squared is 262144), so no
// square root is taken.
float DistanceSq(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

ParticleSlot* NextOn(const ListHeader* list, ParticleSlot* p)
{
    // A list header records where its next pointer sits inside a slot, so the same walk serves
    // lists threaded through links and the active list threaded through activeLinks.
    return static_cast<ParticleSlot*>(*reinterpret_cast<void**>(reinterpret_cast<char*>(p) + list->nextOffset));
}

void InitList(ListHeader* list)
{
    // Free, draw and parked lists all share links, so a slot is on at most one of them, while
    // activeLinks lets it sit on the active list at the same time.
    ListInit(list, offsetof(ParticleSlot, links.prev), offsetof(ParticleSlot, links.next));
}

// The owning player of an actor (a player's body or weapon), or null.
PlayerRecord* OwningPlayer(const ObjectHeader* o)
{
    // The class is checked before the cast, so only actor records are read as ActorRecord.
    if (!o || o->objectClass != OBJECT_ACTOR) return nullptr;
    const ActorRecord* a = reinterpret_cast<const ActorRecord*>(o);
    if (!(a->flags & ACTOR_PLAYER)) return nullptr;
    return static_cast<PlayerRecord*>(a->ai.Owner);
}

void StopLoop(ParticleSlot* p)
{
    if (p->loopSound) SoundLoopStop(GetSoundLoops(), p->loopSound);
    // Nulled after stopping, so a second call does nothing.
    p->loopSound = nullptr;
}

void BuildSpriteQuad()
{
    // (x, y, u, v) of the four corners; each corner: s16 x, y, 0, 0, f32 u, v, u8 r, g, b, a.
    const float corners[SPRITE_QUAD_CORNERS][4] = {{-1, 1, 1, 1}, {1, 1, 0, 1}, {1, -1, 0, 0}, {-1, -1, 1, 0}};
    // Zeroing first leaves bytes 4..7 of each 20-byte corner at 0. Corner 0, for example, becomes
    // x=-1, y=1, u=1, v=1, in opaque white.
    std::memset(g_ParticleSpriteQuad, 0, sizeof g_ParticleSpriteQuad);
    for (int32_t i = 0; i < SPRITE_QUAD_CORNERS; ++i) {
        uint8_t* c = g_ParticleSpriteQuad + i * SPRITE_CORNER_BYTES;
        const int16_t x = static_cast<int16_t>(corners[i][0]);
        const int16_t y = static_cast<int16_t>(corners[i][1]);
        // memcpy writes the values into the byte buffer without alignment or aliasing concerns.
        std::memcpy(c + 0, &x, 2);
        std::memcpy(c + 2, &y, 2);
        std::memcpy(c + 8, &corners[i][2], 4);
        std::memcpy(c + 12, &corners[i][3], 4);
        c[16] = c[17] = c[18] = c[19] = 255;
    }
}

// Takes a particle off every list and frees it (to the head of the free list).
void FreeSlot(ParticleSystem* system, ParticleSlot* p)
{
    // ALIVE is cleared first, so a later ParticleFromHandle on this slot returns null even before
    // its generation changes.
    p->flags &= ~(PARTICLE_ALIVE | PARTICLE_IN_SNAPSHOT);
    if (p->list) ListRemove(p->list, p);
    ListPushHead(&system->freeList, p);
    p->list = &system->freeList;
    // The active list is left separately because its links are independent of the list in p->list.
    if (p->flags & PARTICLE_ON_ACTIVE_LIST) {
        ListRemove(&system->activeList, p);
        p->flags &= ~PARTICLE_ON_ACTIVE_LIST;
    }
}

} // namespace

ParticleSystem* g_ParticleSystem = &s_Pool;
TypeAttributes g_ParticleAttributes;
uint8_t g_ParticleSpriteQuad[SPRITE_QUAD_CORNERS * SPRITE_CORNER_BYTES];
float g_ParticleFlatMatrix[16];
uint16_t g_ProjectileSerial = 0;
EffectHandles g_EffectHandles;

void ParticlesInit(ParticleSystem* system, ByteView effectsTable, int32_t objectCount)
{
    TypeAttributesInitDefault(&g_ParticleAttributes);
    BuildSpriteQuad();
    MatRotationX(g_ParticleFlatMatrix, 1.5707964f);

    InitList(&system->freeList);
    ListInit(&system->activeList, offsetof(ParticleSlot, activeLinks.prev), offsetof(ParticleSlot, activeLinks.next));
    for (ListHeader& l : system->drawLists) InitList(&l);
    InitList(&system->parkedList);
    for (ParticleSlot& p : system->slots) {
        // The generation survives the memset and is raised by one. A handle taken before this
        // rebuild then no longer matches its slot.
        const uint32_t generation = p.generation;
        std::memset(static_cast<void*>(&p), 0, sizeof p);
        p.generation = generation + 1;
        p.header.objectClass = OBJECT_PARTICLE;
        p.header.attributes = &g_ParticleAttributes;
        p.fixedFrame = -1;
        // Pushing to the tail keeps the free list in slot order, slot 0 first.
        ListPushTail(&system->freeList, &p);
        p.list = &system->freeList;
    }
    char why[160] = "";
    system->effects = ParticleEffectsTable{};
    // On a failed open the reason in why is dropped and the pool runs with an empty table, count
    // 0. An empty table also skips the open.
    if (effectsTable.size > 0 && !ParticleEffectsOpen(effectsTable, objectCount, &system->effects, why, sizeof why))
        system->effects = ParticleEffectsTable{};
    // One state byte per record, all starting at 0 (unchecked).
    system->recordState.assign(static_cast<size_t>(system->effects.count), 0);
    system->playerTracking = 0;
}

ParticleSlot* ParticleFromHandle(ParticleHandle handle)
{
    ParticleSlot* p = handle.slot;
    // A handle is live only while its slot still has the same generation and is ALIVE. A null
    // slot, a respawned slot or a freed slot all give null.
    if (!p || p->generation != handle.generation || !(p->flags & PARTICLE_ALIVE)) return nullptr;
    return p;
}

void ParticleReleaseLinks(ParticleSystem* system, ParticleSlot* particle)
{
    if (particle->header.typeIndex == TYPE_RETURNING_BLADE) {
        if (PlayerRecord* player = OwningPlayer(particle->owner)) {
            // A returning blade hands its owner one round back of the blade weapon's ammo type,
            // and only when that type indexes inside the ammo array.
            const AmmoChoice choice = WeaponAmmoSpec(player, BLADE_WEAPON);
            if (choice.spec && choice.spec->ammoType >= 0 && choice.spec->ammoType < AMMO_TYPE_COUNT)
                player->ammo[choice.spec->ammoType] = 1;
        }
    }
    if (ParticleSlot* parent = ParticleFromHandle(particle->parentParticle)) {
        // Only a parent of type 2 or 273 ends with its child. It gets its own clean-up through
        // ParticleRemove, and it stays if it is NOT_REMOVABLE.
        if (parent->header.typeIndex == 2 || parent->header.typeIndex == 273) {
            particle->parentParticle = ParticleHandle{};
            StopLoop(parent);
            ParticleRemove(system, parent);
        }
    }
    particle->parentParticle = ParticleHandle{};
    StopLoop(particle);
    if (particle->trail.trailCount != 0) {
        // The trails are updated once more with a freshly built matrix, so they end at the
        // particle's last position.
        ParticleBuildMatrix(particle);
        particle->flags |= PARTICLE_MATRIX_BUILT;
        UpdateObjectTrails(&g_RenderEffects, &particle->trail);
    }
    if (particle->light) FreeLight(&g_LightPool, particle->light);
    particle->light = nullptr;
    // The owner's counter drops by one. The pointer is then nulled so the count is never taken
    // twice.
    if (particle->ownerCounter) *particle->ownerCounter -= 1;
    particle->ownerCounter = nullptr;
}

void ParticleRemove(ParticleSystem* system, ParticleSlot* particle)
{
    // Removing a dead or non-removable particle is a no-op.
    if (!(particle->flags & PARTICLE_ALIVE) || (particle->flags & PARTICLE_NOT_REMOVABLE)) return;
    ParticleReleaseLinks(system, particle);
    FreeSlot(system, particle);
    // A particle marked to park goes from the free list's head onto the parked list with a zeroed
    // timer. Clearing the park bit makes its next removal free it for good.
    if (particle->netBits & PARTICLE_NET_PARK) {
        ListRemove(&system->freeList, particle);
        ListPushHead(&system->parkedList, particle);
        particle->list = &system->parkedList;
        particle->parkTime = 0.0f;
        particle->netBits &= static_cast<uint8_t>(~PARTICLE_NET_PARK);
    }
}

void ParticlesRemoveAll(ParticleSystem* system)
{
    // A removal may take a parent particle of the same list with it, so each list is walked
    // again from its head after every removal; slots that cannot go stay where they are.
    for (ListHeader& list : system->drawLists) {
        bool removed = true;
        while (removed) {
            removed = false;
            for (ParticleSlot* p = static_cast<ParticleSlot*>(list.head); p; p = NextOn(&list, p)) {
                if ((p->flags & PARTICLE_ALIVE) && !(p->flags & PARTICLE_NOT_REMOVABLE)) {
                    ParticleRemove(system, p);
                    removed = true;
                    break;
                }
            }
        }
    }
}

void ParticlesForgetObject(ParticleSystem* system, const ObjectHeader* object)
{
    if (!system || !object) return;
    for (ParticleSlot& p : system->slots) {
        // Every slot is scanned, free and parked ones included, so a parked projectile that gets
        // revived keeps no stale pointer.
        if (p.owner == object) p.owner = nullptr;
        if (p.target == object) p.target = nullptr;
        if (p.parent == object) p.parent = nullptr;
        if (p.lastHit == object) p.lastHit = nullptr;
    }
}

int32_t ParticleLiveCount(const ParticleSystem* system)
{
    int32_t n = 0;
    // Only the draw lists count. Free and parked slots are excluded.
    for (const ListHeader& l : system->drawLists) n += l.count;
    return n;
}

void ParticlesResolveRemoteHits(ParticleSystem* system)
{
    ParticleSlot* p = static_cast<ParticleSlot*>(system->parkedList.head);
    while (p) {
        // next is read first because p may move to another list below.
        ParticleSlot* next = NextOn(&system->parkedList, p);
        // Only parked projectiles of remote shooters look for a received hit, matched by serial
        // and shooter.
        NetReceivedHit* hit =
            (p->netBits & PARTICLE_NET_REMOTE) ? FindReceivedHit(static_cast<int16_t>(p->serial), p->shooter) : nullptr;
        if (hit != nullptr) {
            ScaleHitNoteByTravel(hit, p);
            // The clean-up runs again (it finds nothing left to free), then the slot goes from
            // the free list to the head of its draw list, not onto the active list, and flies on
            // alive toward the hit its owner's machine decided.
            p->flags = PARTICLE_ALIVE;
            ParticleRemove(system, p);
            ListRemove(&system->freeList, p);
            // The record's draw list is taken modulo 3, so any byte value selects a valid list.
            ListHeader* draw = &system->drawLists[EffectSpawnParamsOf(&p->effect).drawList % PARTICLE_DRAW_LISTS];
            ListPushHead(draw, p);
            p->list = draw;
            p->activeLinks = ListLinks{};
            // Set again because FreeSlot cleared ALIVE, and the assignment drops every other flag.
            p->flags = PARTICLE_ALIVE;
            // The projectile resumes with the velocity saved for it.
            std::memcpy(p->velocity, p->savedVelocity, sizeof p->velocity);
            if (p->netBits & PARTICLE_NET_PROXIMITY) p->netBits |= PARTICLE_NET_TRACKED;
        }
        p = next;
    }
}

namespace {

// A mine goes off. In a network game a mine of a local shooter tells the other machines, whose
// copies of it go off with it; a remote shooter's copy goes off once its owner's trigger came.
void MineGoesOff(ParticleSlot* particle)
{
    // The lifetime check means the trigger is sent at most once: after the first call lifetime is
    // 1.
    if (particle->lifetime != 1 && g_NetSessionOpen != 0 && particle->shooter != nullptr &&
        NetPlayerIsLocal(particle->shooter) != 0)
        NetTriggerProjectile(particle->shooter, static_cast<int16_t>(particle->serial));
    particle->lifetime = 1;
}

} // namespace

void ParticleProximityCheck(ParticleSystem* /*system*/, ParticleSlot* particle, ParticleSlot** list, int32_t count)
{
    // A remote copy that was already triggered goes off without any distance test and without
    // sending anything.
    if ((particle->netBits & PARTICLE_NET_REMOTE) && (particle->netBits & PARTICLE_NET_TRIGGERED)) {
        particle->lifetime = 1;
        return;
    }
    const WorldState* w = &g_WorldState;
    for (int32_t i = 0; i < w->tickedCount; ++i) {
        const ObjectHeader* o = w->ticked[i];
        if (!o || o->objectClass != OBJECT_ACTOR) continue;
        const ActorRecord* a = reinterpret_cast<const ActorRecord*>(o);
        // Any ticked actor with health left within 256 units sets it off.
        if (a->ai.Health > 0 && DistanceSq(o->position, particle->header.position) <= NEAR_SQ) {
            MineGoesOff(particle);
            return;
        }
    }
    for (void* m = g_Players.active.head; m; m = *reinterpret_cast<void**>(static_cast<char*>(m) + g_Players.active.nextOffset)) {
        const PlayerRecord* player = static_cast<const PlayerRecord*>(m);
        // Dead players and the mine's own owner are skipped.
        if (player->health <= 0 || &player->body.header == particle->owner) continue;
        if (DistanceSq(player->body.header.position, particle->header.position) <= NEAR_SQ) {
            MineGoesOff(particle);
            return;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const ParticleSlot* o = list[i];
        if (o == particle) continue;
        const int32_t t = o->header.typeIndex;
        // Another grenade or mine within 512 units sets it off. Blasts in the list are passed over
        // here.
        if ((t == TYPE_GRENADE || t == TYPE_PROXIMITY_MINE) &&
            DistanceSq(o->header.position, particle->header.position) <= MINE_CHAIN_SQ) {
            MineGoesOff(particle);
            return;
        }
    }
}

// The frame's particles age and move on the creatures' time scale (the parked ones wait on the
// frame's own ticks); then the grenades, mines and blasts still alive meet each other.
static void AgeAndMoveParticles(ParticleSystem* system, ParticleSlot* const* snapshot, int32_t n)
{
    FrameTicksScope particleTime;
    // From here g_FrameTicks is scaled by g_ParticleTimeScale. ParticlesUpdate keeps the unscaled
    // value beforehand for the parked timers.
    ScaleFrameTicks(g_ParticleTimeScale);
    ParticleSlot* interactions[PARTICLE_COUNT];
    int32_t interactionCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        ParticleSlot* p = snapshot[i];
        // This skips slots that were removed earlier in this pass, for example a parent taken
        // along with its child.
        if ((p->flags & (PARTICLE_ALIVE | PARTICLE_IN_SNAPSHOT)) != (PARTICLE_ALIVE | PARTICLE_IN_SNAPSHOT)) continue;
        // The mask clears exactly PARTICLE_DRAWN_VIEWS and PARTICLE_MATRIX_BUILT.
        p->flags &= 0xFFEFFF87u;
        // The light stays off unless the particle moves this tick.
        if (p->light) p->light->active = 0;
        // For example, with lifetime 30 and age 29.5 the particle still moves. Once age passes 30
        // it expires on the next update.
        if (static_cast<float>(p->lifetime) > p->age && p->lifetime != 1 && !(p->flags & PARTICLE_EXPIRE)) {
            const float* box = g_LevelBoundingBox;
            const float* q = p->header.position;
            // The box is half-open: minimums in box[0..2] and maximums in box[3..5], each maximum
            // excluded.
            const bool inside = box[0] <= q[0] && q[0] < box[3] && box[1] <= q[1] && q[1] < box[4] &&
                                box[2] <= q[2] && q[2] < box[5];
            if (inside) {
                ParticleMove(p);
                if (p->light) {
                    for (int32_t k = 0; k < 3; ++k)
                        p->light->position[k] = static_cast<int16_t>(static_cast<int32_t>(p->header.position[k]));
                    // This maps the 0..255 intensity to 0..1.
                    p->light->intensity = p->intensity * 0.003921569f;
                    p->light->active = 1;
                }
                // Age advances only after a successful move, by the scaled ticks.
                p->age += g_FrameTicks;
            } else {
                ParticleLogEnd(p, "box");
                ParticleRemove(system, p);
            }
        } else {
            ParticleLogEnd(p, "expiry");
            ParticleExpire(p);
            // ParticleExpire may already have removed the particle. Only a survivor is removed
            // here.
            if (p->flags & PARTICLE_ALIVE) ParticleRemove(system, p);
        }
        if (p->flags & PARTICLE_ALIVE) {
            const int32_t t = p->header.typeIndex;
            if (t == TYPE_GRENADE || t == TYPE_PROXIMITY_MINE || t == TYPE_BLAST) interactions[interactionCount++] = p;
        }
    }
    // Interactions run only after every particle has moved, so all distances use this tick's
    // positions.
    for (int32_t i = 0; i < interactionCount; ++i) {
        ParticleSlot* p = interactions[i];
        if (p->header.typeIndex == TYPE_PROXIMITY_MINE) {
            ParticleProximityCheck(system, p, interactions, interactionCount);
        } else if (p->header.typeIndex == TYPE_BLAST) {
            for (int32_t k = 0; k < interactionCount; ++k) {
                ParticleSlot* o = interactions[k];
                if (o->header.typeIndex != TYPE_BLAST &&
                    DistanceSq(o->header.position, p->header.position) <= NEAR_SQ)
                    o->lifetime = 1;
            }
        }
    }
}

void ParticlesUpdate(ParticleSystem* system)
{
    // Resolving first lets revived projectiles join this tick's snapshot.
    ParticlesResolveRemoteHits(system);

    ParticleSlot* snapshot[PARTICLE_COUNT];
    int32_t n = 0;
    for (ListHeader& list : system->drawLists) {
        // The snapshot is capped at PARTICLE_COUNT, so the arrays in AgeAndMoveParticles cannot
        // overflow.
        for (ParticleSlot* p = static_cast<ParticleSlot*>(list.head); p && n < PARTICLE_COUNT; p = NextOn(&list, p)) {
            p->flags = (p->flags | PARTICLE_IN_SNAPSHOT) & ~PARTICLE_MATRIX_BUILT;
            snapshot[n++] = p;
        }
    }
    // While paused or in a transition the snapshot flags are still set, but nothing ages and
    // parked timers stand still.
    if (g_GameState.paused || g_WorldState.transitionState != 0) return;

    const float unscaled = g_FrameTicks;
    AgeAndMoveParticles(system, snapshot, n);

    ParticleSlot* p = static_cast<ParticleSlot*>(system->parkedList.head);
    while (p) {
        ParticleSlot* next = NextOn(&system->parkedList, p);
        p->parkTime += unscaled;
        // A parked projectile that no hit claims within 15 unscaled ticks is freed.
        if (p->parkTime > PARTICLE_PARK_TICKS) {
            p->flags = PARTICLE_ALIVE;
            ParticleRemove(system, p);   // net bit 0x1 is already clear: to the free list for good
        }
        p = next;
    }
}

void EffectHandlesReset(EffectHandles* record)
{
    // This leaves state 0 and every handle null.
    std::memset(static_cast<void*>(record), 0, sizeof *record);
}

void EffectHandlesRelease(EffectHandles* record)
{
    for (CacheBlock*& h : record->handles) {
        // Each block is freed once and its pointer nulled, so a second release frees nothing and
        // only sets state to 1 again.
        if (h) CacheFree(h);
        h = nullptr;
    }
    record->state = 1;
}
