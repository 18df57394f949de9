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

int32_t ActorSetState(ActorRecord* object, ActorAI* /*ai*/, int32_t /*id*/)
{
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
