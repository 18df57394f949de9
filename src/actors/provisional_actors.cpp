// provisional_actors.cpp -- the object classes and the world-tick services of the particle
// system and the classes as the world calls them, standing in until they land.
#include "actors/actors.h"
#include "base/standin.h"
#include "world/world.h"

const ObjectClassOps g_PlatformClass = {nullptr, nullptr};
const ObjectClassOps g_GeneratorClass = {nullptr, nullptr};
const ObjectClassOps g_TurretClass = {nullptr, nullptr};
const ObjectClassOps g_ThrowableClass = {nullptr, nullptr};
const ObjectClassOps g_DeviceClass = {nullptr, nullptr};
const ObjectClassOps g_DestructibleClass = {nullptr, nullptr};
const ObjectClassOps g_PropClass = {nullptr, nullptr};
const ObjectClassOps g_SwitchClass = {nullptr, nullptr};

void ParticlesInit()
{
    StandInNote("ParticlesInit", 0);
}

// ---- World-tick services ----------------------------------------------------------------------
namespace {
int32_t s_RequiredItemAnswer = 1;
}

void ParticlesUpdate() { StandInNote("ParticlesUpdate", 0); }
void ParticlesDraw(void* /*view*/) { StandInNote("ParticlesDraw", 0); }

int32_t ObjectCheckRequiredItem(ActorRecord* /*target*/, ObjectHeader* /*source*/)
{
    StandInNote("ObjectCheckRequiredItem", s_RequiredItemAnswer);
    return s_RequiredItemAnswer;
}

void ObjectCheckRequiredItemStandInSet(int32_t answer) { s_RequiredItemAnswer = answer; }
void DeviceRaiseTouchActivation(ActorRecord* /*device*/) { StandInNote("DeviceRaiseTouchActivation", 0); }

void DeviceSetRearmTimer(ActorRecord* /*device*/, float ticks)
{
    StandInNote("DeviceSetRearmTimer", static_cast<int32_t>(ticks));
}

int32_t PropCurrentAnim(const ActorRecord* /*actor*/) { return 0; }

void BossAnimationEvent(int32_t levelId, ObjectHeader* /*receiver*/, ObjectHeader* /*source*/, const float* /*point*/,
                        int32_t /*a1*/, int32_t /*a2*/)
{
    StandInNote("BossAnimationEvent", levelId);
}

void ClassReaction(ActorRecord* /*target*/, ActorAI* /*ai*/, LevelEvent* event)
{
    StandInNote("ClassReaction", event->kind * 100 + event->variant);
}
