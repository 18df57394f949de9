// provisional_actors.cpp -- the object classes and the world-tick services of the particle
// system and the classes as the world calls them, standing in until they land.
#include "actors/actors.h"
#include "base/standin.h"
#include "world/world.h"

// ---- World-tick services ----------------------------------------------------------------------
void ParticlesDraw(void* /*view*/) { StandInNote("ParticlesDraw", 0); }
