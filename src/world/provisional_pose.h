// provisional_pose.h -- the actor pose as drawing asks for it, standing in until the animation
// runtime lands.
#pragma once

#include <cstdint>

#include "data/cache.h"

struct ActorRecord;

// Builds the actor's pose for this frame: one matrix per bone from the frame's matrix pool, the
// static lights at the body's centre (unless pre-lit), flag 0x200. 0 when no pose was built.
// Provisional: every bone takes the actor's matrix.
int32_t ActorPose(ActorRecord* actor, CacheBlock* geometry, CacheBlock* info);
