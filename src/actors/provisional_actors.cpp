// provisional_actors.cpp -- the actor runtime, the object classes and the particle system as
// the world calls them, standing in until they land.
#include <cstring>

#include "actors/actors.h"
#include "base/standin.h"
#include "world/world.h"

const ObjectClassOps g_CreatureClass = {nullptr, nullptr};
const ObjectClassOps g_PlatformClass = {nullptr, nullptr};
const ObjectClassOps g_GeneratorClass = {nullptr, nullptr};
const ObjectClassOps g_TurretClass = {nullptr, nullptr};
const ObjectClassOps g_ThrowableClass = {nullptr, nullptr};
const ObjectClassOps g_DeviceClass = {nullptr, nullptr};
const ObjectClassOps g_DestructibleClass = {nullptr, nullptr};
const ObjectClassOps g_PropClass = {nullptr, nullptr};
const ObjectClassOps g_SwitchClass = {nullptr, nullptr};

void ActorAIInit(ActorRecord* object, ActorAI* ai, const ObjectClassOps* ops)
{
    void* owner = ai->Owner;
    std::memset(static_cast<void*>(ai), 0, sizeof *ai);
    ai->Owner = owner;
    ai->Flags = AI_AT_START;
    ai->SkinMask = 0xFFFFFFFFu;
    ai->HitsToFlinch = 100;
    ai->Aggression = 128;
    ai->Health = ai->MaxHealth = 100 << 8;
    if (object->header.attributes) ai->Team = static_cast<int8_t>(object->header.attributes->team);
    ai->Pose = ActorBuildMatrix;
    ai->Draw = ActorDrawPartBatched;
    ai->State = -1;
    ai->AnimState = -1;
    ai->PreviousState = -1;
    ai->CurrentRow = nullptr;
    for (int32_t i = 0; i < 3; ++i) {
        ai->LastPosition[i] = ai->MoveBase[i] = object->header.position[i];
        ai->SpawnPosition[i] = ai->SearchPoint[i] = object->header.position[i];
    }
    ai->LastYaw = ai->AimYaw = ai->SpawnYaw = object->yaw;
    ai->AimHeight = object->header.position[1];
    ai->SpawnRegion = ai->SearchRegion = object->header.region;
    if (object->header.region && object->header.attributes && (object->header.attributes->flags & 0x4))
        ai->SearchPoint[1] = RegionFloorHeight(object->header.region, object->header.position[0],
                                               object->header.position[2]);
    ai->AnimSpeedScale = ai->RowSpeed = 1.0f;
    ai->FlinchAxis[0] = 1.0f;
    ai->AnimIndex = -1;
    ai->AnimKey = -1;
    for (int8_t& bone : ai->FlinchBones) bone = -1;
    ai->FlinchParam = 20;
    ai->Path = PathFollow{0, 255, -1};
    if (ops && ops->init) ops->init(object, ai);
    if (object->flags & 0x8000000) ai->LoopCount = 1;
}

void ActorTick(ActorRecord* /*object*/, ActorAI* /*ai*/)
{
    StandInNote("ActorTick", g_WorldState.stage);
}

int32_t ActorSetState(ActorRecord* object, ActorAI* /*ai*/, int32_t id)
{
    StandInNote("ActorSetState", id);
    if (g_WorldState.stage == STAGE_INSTANCES_CREATED) return 1;
    if (g_WorldState.stage == STAGE_RUNNING) object->flags |= ACTOR_IN_PLAY;
    return 0;
}

void PathFollowStart(PathFollow* path, int32_t pathIndex, const float point[3])
{
    path->mode = 0;
    path->path = static_cast<uint8_t>(pathIndex);
    path->node = static_cast<int16_t>(NearestLevelPathPoint(&g_WorldState, pathIndex, point));
}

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

void SpawnEffectAtObject(ObjectHeader* /*object*/, int32_t effect, const float* /*point*/, int32_t /*variant*/)
{
    StandInNote("SpawnEffectAtObject", effect);
}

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
void ActorStartLoopSound(ActorRecord* /*actor*/, int32_t effect) { StandInNote("ActorStartLoopSound", effect); }
void ActorStopLoopSound(ActorRecord* /*actor*/) { StandInNote("ActorStopLoopSound", 0); }

void BossAnimationEvent(int32_t levelId, ObjectHeader* /*receiver*/, ObjectHeader* /*source*/, const float* /*point*/,
                        int32_t /*a1*/, int32_t /*a2*/)
{
    StandInNote("BossAnimationEvent", levelId);
}

void ClassReaction(ActorRecord* /*target*/, ActorAI* /*ai*/, LevelEvent* event)
{
    StandInNote("ClassReaction", event->kind * 100 + event->variant);
}

int32_t ObjectImpactMaterial(const ObjectHeader* object)
{
    const int32_t id = ObjectTypeId(object);
    if (id == 9 || id == 10 || id == 100 || id == 102 || (id >= 1120 && id <= 1123)) return 4;
    // Pairs of ids from 1: 1-2 -> 0 .. 19-20 -> 9; 7-8 has no material of its own (3, as any other).
    if (id >= 1 && id <= 20) return (id - 1) / 2;
    return 3;
}
