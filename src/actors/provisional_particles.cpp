// provisional_particles.cpp -- the particle spawn, standing in until the particle system lands:
// it notes the effect and makes nothing.
#include "actors/actors.h"
#include "base/standin.h"

ParticleSystem* g_ParticleSystem = nullptr;

int32_t ParticleSpawnEffect(ParticleSystem* /*system*/, ObjectHeader* /*source*/, ObjectHeader* /*owner*/,
                            int32_t* /*ownerCounter*/, ObjectHeader* /*target*/, int32_t effectId, float /*vx*/,
                            float /*vy*/, float /*vz*/, float /*qx*/, float /*qy*/, float /*qz*/, float /*qw*/,
                            float /*x*/, float /*y*/, float /*z*/, CollisionRegion* /*region*/,
                            int32_t /*orientationArgument*/, uint32_t /*spawnFlags*/)
{
    StandInNote("ParticleSpawnEffect", effectId);
    return 0;
}
