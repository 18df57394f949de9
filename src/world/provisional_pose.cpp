// provisional_pose.cpp -- the actor pose that drawing asks for, standing in until the animation
// runtime lands: every bone takes the actor's matrix.
#include <cstring>

#include "base/framestate.h"
#include "data/tables.h"
#include "render/geometry.h"
#include "world/provisional_pose.h"
#include "world/world.h"

namespace {

// Bones of a model: entry 3 of its expanded "anim geometry", one entry per bone (1 without).
int32_t BoneCount(const CacheBlock* geometry)
{
    ByteView bones;
    if (!geometry || !geometry->data || !TableEntryView(ByteView{geometry->data, geometry->size}, 3, &bones))
        return 1;
    const int32_t n = TableCount(bones);
    return n >= 1 && n <= 128 ? n : 1;
}

} // namespace

int32_t ActorPose(ActorRecord* actor, CacheBlock* geometry, CacheBlock* /*info*/)
{
    const int32_t n = BoneCount(geometry);
    float* pose = MatrixPoolAlloc(&g_WorldState.matrices, n);
    if (!pose) return 0;
    for (int32_t i = 0; i < n; ++i) std::memcpy(pose + MATRIX_FLOATS * i, actor->matrix, sizeof actor->matrix);
    actor->pose = pose;
    if (!(actor->flags & ACTOR_PRELIT)) {
        const float centre[3] = {actor->header.position[0],
                                 actor->header.position[1] + actor->drawOffsetY + ObjectHeight(&actor->header) * 0.5f,
                                 actor->header.position[2]};
        SampleStaticLights(&g_WorldState, centre, &actor->lightSets[g_FrameParity & 1]);
    }
    actor->flags |= ACTOR_POSED;
    return 1;
}
