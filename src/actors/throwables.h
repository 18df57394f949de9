// throwables.h -- object class 5: loose objects creatures pick up, carry in both hands and throw.
#pragma once

#include <cstdint>

#include "actors/actors.h"
#include "actors/objectclasses.h"

// States of a throwable.
inline constexpr int32_t THROWABLE_IDLE = 0;
inline constexpr int32_t THROWABLE_CARRIED = 1;
inline constexpr int32_t THROWABLE_THROWN = 2;

// Animation keys of the three states and the holder's pick-up-and-throw key.
inline constexpr int32_t THROWABLE_KEY_IDLE = 12000;
inline constexpr int32_t THROWABLE_KEY_CARRIED = 12010;
inline constexpr int32_t THROWABLE_KEY_THROWN = 12020;
inline constexpr int32_t HOLDER_PICK_UP_KEY = 10000;

// The holder's hand bones: the grip is their midpoint.
inline constexpr int32_t HOLDER_HAND_BONE_A = 10;
inline constexpr int32_t HOLDER_HAND_BONE_B = 19;

// A thrown object's hit on an actor: 5 points, push 25.6.
inline constexpr int32_t THROWABLE_HIT_DAMAGE = 1280;
inline constexpr float THROWABLE_HIT_PUSH = 25.6f;

// Class routines (slots 0 and 1 of g_ThrowableClass).
void ThrowableInit(ActorRecord* object, ActorAI* ai);
void ThrowablePostLoad(ActorRecord* object, ActorAI* ai);
// The grip point between the holder's hands, each raised by the object's height (the holder's
// position when it has no pose; the object's own without a holder).
void HolderHandPoint(ActorRecord* object, ActorAI* ai, float out[3]);
// Row routines, the after-move hit and the pose.
void ThrowableIdleUpdate(ActorRecord* object, ActorAI* ai);
void CarryEnter(ActorRecord* object, ActorAI* ai);
void CarryUpdate(ActorRecord* object, ActorAI* ai);
void ThrowEnter(ActorRecord* object, ActorAI* ai);
void ThrownUpdate(ActorRecord* object, ActorAI* ai);
void ThrowableAfterMove(ActorRecord* object, ActorAI* ai, const CollisionResult* contact);
void ThrowablePose(ActorRecord* object, ActorAI* ai);
// Drops the holder link on both sides when the object is a throwable held by the holder
// (the holder died, was deactivated or released); nothing otherwise.
void ThrowableLoseHolder(ActorRecord* object, ObjectHeader* holder);
extern const StateTable g_ThrowableTable;
