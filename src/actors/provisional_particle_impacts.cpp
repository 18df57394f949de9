// provisional_particle_impacts.cpp -- the particle impact handlers with only their ending rules
// (a response of 1 ends the particle; a liquid crossing toggles the under-liquid flag), and the
// services of the network game and the players' views the particles ask for, standing in until
// those land. Each notes its call.
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/math.h"
#include "base/standin.h"
#include "player/player.h"
#include "world/world.h"

namespace {

// Each collision handler first notes its call. The bounce handlers then scale the angular velocity
// by friction and set a touch flag. Any handler ends the particle through Remove when its response
// is RESPONSE_STOP or an effect or event flag asks for it. Remove always stops a looping sound
// before it frees the slot. The network helpers give fixed answers: no network player and always
// local. FindReceivedHit matches a single serial that ReceivedHitStandInSet stores, and -1 here
// means none is pending.
int32_t s_ReceivedSerial = -1;

void Remove(ParticleSlot* p)
{
    // Stopping the loop and clearing the pointer before ParticleRemove means the freed slot holds
    // no sound.
    if (p->loopSound) SoundLoopStop(GetSoundLoops(), p->loopSound);
    p->loopSound = nullptr;
    ParticleRemove(g_ParticleSystem, p);
}

} // namespace

void ParticleExpire(ParticleSlot* particle)
{
    StandInNote("ParticleExpire", particle->header.typeIndex);
}

void ParticleHitWall(ParticleSlot* p)
{
    // With EFFECT_WALL_ONCE set, only the first wall hit counts: later hits are not noted, damped
    // or able to remove the particle.
    if ((p->flags & PARTICLE_HIT_WALL) && (p->effect.flags & EFFECT_WALL_ONCE)) return;
    StandInNote("ParticleHitWall", p->header.typeIndex);
    // Each bounce multiplies the spin by friction; for example, a friction of 0.5 halves the
    // angular velocity on every hit.
    for (float& a : p->angularVelocity) a *= p->movement.friction;
    p->flags |= PARTICLE_HIT_WALL;
    if (p->movement.wallResponse == RESPONSE_STOP) Remove(p);
}

void ParticleHitFloor(ParticleSlot* p)
{
    StandInNote("ParticleHitFloor", p->header.typeIndex);
    for (float& a : p->angularVelocity) a *= p->movement.friction;
    p->flags |= PARTICLE_TOUCHED_SURFACE;
    if (p->movement.floorResponse == RESPONSE_STOP) Remove(p);
}

void ParticleHitCeiling(ParticleSlot* p)
{
    StandInNote("ParticleHitCeiling", p->header.typeIndex);
    for (float& a : p->angularVelocity) a *= p->movement.friction;
    // Ceiling hits are decided by the same floorResponse setting as floor hits.
    p->flags |= PARTICLE_TOUCHED_SURFACE;
    if (p->movement.floorResponse == RESPONSE_STOP) Remove(p);
}

void ParticleCrossLiquidSurface(ParticleSlot* p)
{
    StandInNote("ParticleCrossLiquidSurface", p->header.typeIndex);
    // XOR flips the flag, so entering sets it and leaving clears it, one toggle for each crossing.
    p->flags ^= PARTICLE_UNDER_LIQUID;
    p->flags |= PARTICLE_TOUCHED_SURFACE;
    if (p->effect.flags & EFFECT_ENDS_IN_LIQUID) Remove(p);
}

void ParticleHitObject(ParticleSlot* p)
{
    StandInNote("ParticleHitObject", p->header.typeIndex);
    const ObjectHeader* o = g_CollisionResult->object;
    // An inanimate object is answered with the wall response, and anything else with the object
    // response.
    const int32_t action = (o && ObjectIsInanimate(o)) ? p->movement.wallResponse : p->movement.objectResponse;
    // A particle that is already stuck is only noted; it is neither removed nor checked further.
    if (p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE)) return;
    const ImpactItems hit = ImpactSlot(&p->effect, 4);
    // The event in impact slot 4 ends the particle when its event-table row carries
    // EVENT_ENDS_PARTICLE; IMPACT_NONE never does.
    const bool ends = hit.event != IMPACT_NONE && (EventRowFlags(hit.event) & EVENT_ENDS_PARTICLE);
    if (action == RESPONSE_STOP || ends) Remove(p);
}

void ParticleHitStaticObject(ParticleSlot* p)
{
    StandInNote("ParticleHitStaticObject", p->header.typeIndex);
    if (p->flags & (PARTICLE_STUCK_OBJECT | PARTICLE_STUCK_SURFACE | PARTICLE_LOOSE)) return;
    if (p->movement.wallResponse == RESPONSE_STOP) Remove(p);
}

void ParticleFireHitEvents(ParticleSlot* /*particle*/) {}

uint32_t EventRowFlags(int32_t event)
{
    // Negative or out-of-range events give no flags, so they end nothing.
    return event >= 0 && event < EVENT_TABLE_SIZE ? g_EventTable[event].flags : 0;
}

NetPlayer* NetPlayerOfActor(const ActorRecord* /*actor*/)
{
    StandInNote("NetPlayerOfActor", 0);
    return nullptr;
}

int32_t NetPlayerIsLocal(const NetPlayer* /*player*/)
{
    return 1;
}

void ReceivedHitStandInSet(int32_t serial)
{
    s_ReceivedSerial = serial;
}

int32_t FindReceivedHit(uint16_t serial, const NetPlayer* /*shooter*/)
{
    StandInNote("FindReceivedHit", serial);
    // Serials are 16-bit and so never equal -1. A match is used up, so a second lookup of the same
    // serial returns 0.
    if (s_ReceivedSerial != static_cast<int32_t>(serial)) return 0;
    s_ReceivedSerial = -1;
    return 1;
}

void ScaleHitNoteByTravel(ParticleSlot* particle)
{
    StandInNote("ScaleHitNoteByTravel", particle->serial);
}

void AimQuatTowardTarget(float out[4], const ObjectHeader* owner, const ObjectHeader* target)
{
    float d[3] = {target->position[0] - owner->position[0], target->position[1] - owner->position[1],
                  target->position[2] - owner->position[2]};
    // Coincident positions would give a zero direction, so +z is used instead.
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) d[2] = 1.0f;
    QuatFromDirection(out, d);
}

void PlayerViewTransformPoint(const PlayerRecord* player, const float local[3], float out[3])
{
    StandInNote("PlayerViewTransformPoint", 0);
    MatTransformPoint(player->body.matrix, local, out);
}
