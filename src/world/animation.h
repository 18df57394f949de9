// animation.h -- skeletal animation: the offset-table builders, the decoding of stored animations
// into sampled key arrays, the animation players with looping, cross-fades, root motion and
// animation events, and the per-frame pose of an actor's bones with flinches and sway.
#pragma once

#include <cstdint>

#include "data/cache.h"
#include "data/tables.h"
#include "world/objects.h"

// ---- Limits and flags ---------------------------------------------------------------------------
inline constexpr int32_t ANIM_MAX_BONES = 128;             // a model has at most this many bones
inline constexpr uint32_t ANIM_NO_LOOP = 0xFFFF;           // loop key: continue from key 0
inline constexpr uint32_t TABLE_BUILD_MARKER = 0xDEADBEEF; // an offset word not yet filled
inline constexpr int32_t ANIM_EVENT_SIZE = 28;
inline constexpr int32_t ANIM_TRACK_HEADER_SIZE = 32;
inline constexpr int32_t ANIM_CONSTANT_SIZE = 20;          // 3 f32 translation, 4 s16 rotation
inline constexpr int32_t ANIM_KEY_SIZE = 16;               // one decoded key: 4 floats
inline constexpr int32_t BONE_RECORD_SIZE = 112;
inline constexpr float ANIM_YAW_SCALE = 0.000095876726f;   // pi / 32767
inline constexpr float ANIM_ROTATION_SCALE = 0.00003051851f; // 1 / 32767
inline constexpr int32_t FLINCH_START = 25;

inline constexpr uint32_t ACTOR_SWAYS = 0x800000;
inline constexpr uint32_t ACTOR_BLEND_EVENTS = 0x4000000;   // the blend player fires events too
inline constexpr uint32_t ACTOR_CEILING_PUSH = 0x20000000;
inline constexpr int32_t TYPE_TURNING_PROP = 311;           // turns by root yaw without root motion

// Decoded animation entries (an offset table of six; entry 5 {0 header, 1 translations, 2 rotations}).
inline constexpr int32_t ANIM_HEADER = 0;
inline constexpr int32_t ANIM_BONE_MAP = 1;
inline constexpr int32_t ANIM_CONSTANTS = 2;
inline constexpr int32_t ANIM_INFO = 3;
inline constexpr int32_t ANIM_EVENTS = 4;
inline constexpr int32_t ANIM_TRACKS = 5;

// ---- Offset-table building -------------------------------------------------------------------
// The header of a table of count entries: (count x 4 + 15) rounded down to 8.
uint32_t TableBuildHeaderSize(int32_t count);
// Writes the count, the header size as entry 0's start and the marker in the other offsets.
void TableBuildInit(uint8_t* table, int32_t count);
// Fills the first marked offset with the previous one plus length, copies source (when given)
// to the entry and returns its address; null when every entry is built.
uint8_t* TableBuildAppend(uint8_t* table, const void* source, uint32_t length);

// ---- Decoding ---------------------------------------------------------------------------------
// The decoding of a stored animation. With out null it only measures. Returns the decoded size,
// or 0 with *fault set when the stored bytes are bad (counts past their entries, a width above
// 32, segments short of the keys, a stream read past its end). Tools, the fuzzer and tests use
// it directly; AnimDecode is the cache's form.
uint32_t AnimDecodeBytes(ByteView stored, uint8_t* out, uint32_t outSize, const char** fault);
// A decoder run twice on a stored block: first to size its output (out null), then to fill it;
// each returns the size written, 0 with *fault set on bad data.
using TwoPassDecoder = uint32_t (*)(ByteView stored, uint8_t* out, uint32_t outSize, const char** fault);
// Decodes a request's block into an output block of the size the first pass found. Bad data
// rejects the request; a second pass that fails without a fault rejects it with changedFault, or,
// when that is null, commits no output (the request may come again).
void DecodeInTwoPasses(CacheRequestRecord* request, TwoPassDecoder decode, const char* changedFault);
// The post-load routine of every "animation" request (decompressor thread): bad data rejects
// the request (reported once, never loaded again).
void AnimDecode(void* context, CacheRequestRecord* request);

// ---- Players ------------------------------------------------------------------------------------
// 1 when the animation of the index is decoded and held by the player (index -1: none, 0).
int32_t AnimPlayerLoad(AnimPlayer* player, ByteView animations, uint32_t animationsAddress, int32_t index);
// Takes a requested change when allowed and decoded (the old animation moves to the blend
// player; changed 1), else (re)loads the current animation.
void AnimPlayerUpdate(AnimPlayer* player, ByteView animations, uint32_t animationsAddress, int32_t allowChange,
                      int32_t* changed, AnimPlayer* blend);
void AnimPlayerRelease(AnimPlayer* player);
int32_t AnimPlayerReady(const AnimPlayer* player);

// A key from pairs (s16 key, s16 weight) ended by key -1, weighted among those with an
// animation; -1 when none has one.
int32_t AnimFindAnyKey(ActorRecord* actor, const int16_t* list, int32_t avoid);
// 1 when the request was taken: a missing index is refused, and so is any change during a
// cross-fade unless forced.
int32_t AnimPlayByKey(ActorRecord* actor, int32_t key, int32_t force);
int32_t AnimPlayIndex(ActorRecord* actor, int32_t index, int32_t force);

// ---- Playback -----------------------------------------------------------------------------------
// Moves the player's time on by the frame, firing the events passed and looping; move is the
// root bone's model-space travel and turn the root yaw change over the step.
void AnimAdvance(AnimPlayer* player, float move[3], float* turn, ActorRecord* actor);
// The bone's translation at a time (its constant without a track).
void AnimSampleTranslation(const AnimPlayer* player, int32_t bone, float t, float out[3]);

// What sampling a frame of a held animation needs: the entries and the two key pairs.
struct AnimFramePair {
    ByteView boneMap;
    ByteView constants;
    const uint8_t* translations;      // decoded track tables
    const uint8_t* rotations;
    int32_t translationTracks;
    int32_t rotationTracks;
    int32_t keys;                     // keys per decoded track
    float fraction;
    int32_t rotationKey[2];
    int32_t translationKey[2];
};
// 0 when the player holds no decoded animation.
int32_t AnimFramePairOf(const AnimPlayer* player, AnimFramePair* out);
// The bone's translation and rotation (x, y, z, w) in a frame; slerp joins the rotation keys by
// the shortest arc, else component by component without renormalising.
void AnimSampleBone(const AnimFramePair* frame, int32_t bone, int32_t slerp, float translation[3], float rotation[4]);
// Bones 0 .. count - 1, each as AnimSampleBone gives it.
void AnimSampleBones(const AnimFramePair* frame, int32_t count, int32_t slerp, float (*translations)[3],
                     float (*rotations)[4]);

// Dispatches the events of the held animation with from <= key < to.
void AnimFireEvents(ActorRecord* actor, AnimPlayer* player, float from, float to);
// Events dispatched by animations since the world context was reset.
uint32_t AnimEventTally();

// The held header of the model's animations index (released with CacheRelease), or null.
CacheBlock* ActorAnimationsIndex(const ActorRecord* actor, ByteView* words);
// The frame's animation of an actor: player change and cross-fade, playback, root motion.
void ActorAnimate(ActorRecord* actor);

// ---- Poses ----------------------------------------------------------------------------------------
// Builds the pose once per frame (drawing calls it); 1 when the actor has a pose.
int32_t ActorBuildPose(ActorRecord* actor, int32_t sync);
// The pose from the held "anim geometry" and "anim object info" blocks: one matrix per bone from
// the frame's matrix pool. 1 when built.
int32_t ActorPose(ActorRecord* actor, CacheBlock* geometry, CacheBlock* modelInfo);
// 1 when the actor's model has the bone, with the bone's part mask (0 while its geometry is not
// loaded).
int32_t ActorBonePartMask(const ActorRecord* actor, int32_t bone, uint32_t* partMask);
// Starts a flinch of the bone and its three nearest ancestors at a hit.
void ActorStartHitFlinch(ActorRecord* actor, ActorAI* ai, const float* boneMatrix, const float hit[3],
                         const float direction[3], int32_t bone);
// Turns a bone's world matrix about the flinch axis by the flinch curve (the hit bone counts
// the flinch down).
void BoneFlinchBend(ActorRecord* actor, ActorAI* ai, float* world, int32_t bone, int32_t weight);
// Turns a bone's world matrix by the sway of its flags.
void BoneWobble(const ActorRecord* actor, uint32_t flags, float* world);
