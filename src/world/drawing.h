// drawing.h -- drawing of the world's objects: actors with their skins, shadows and pre-lit
// colours, static objects with their lit-vertex blocks and animated vertex colours, simple
// instances and grid objects.
#pragma once

#include <cstdint>

#include "data/cache.h"
#include "world/animation.h"
#include "world/worldhooks.h"

struct ActorAI;
struct ActorRecord;
struct SimpleInstance;
struct SimpleInstancePool;
struct StaticObject;
struct ViewRecord;

inline constexpr int32_t WORLD_DRAWN_CREATURES_LISTED = 4;
// What the views drew this frame (reset by the world tick before the views draw).
struct WorldDrawCounts {
    int32_t actors;                   // actors whose Draw routine ran
    int32_t statics;                  // static objects queued
    int32_t shimmering;               // of them, those whose colours follow the colour wave
    int32_t simples;                  // simple instances and grid objects queued or drawn
    // The creatures (class 1) drawn in a view: how many, and the type id and state of the first few.
    int32_t creatures;
    int16_t creatureType[WORLD_DRAWN_CREATURES_LISTED];
    int16_t creatureState[WORLD_DRAWN_CREATURES_LISTED];
};
extern WorldDrawCounts g_WorldDrawCounts;
// The level frame whose counts the world reports once per level.
inline constexpr int32_t DRAW_REPORT_FRAME = 30;

// ---- Actors ---------------------------------------------------------------------------------
// What ActorDraw hands to the actor's Draw routine (its third argument) and on to the part draws.
struct ActorDrawContext {
    uint32_t drawModel;               // the actor is in the view
    uint32_t drawShadow;              // its shadow is in the view
    ViewRecord* view;
    CacheBlock* geometry;             // the held "anim geometry"
    const float* offset;              // 3 floats added to the blob-shadow position
    int32_t part;                     // which of the model's two parts this call draws
    int32_t skin;                     // chosen for the part
    int32_t shadowSkin;               // the part's second skin, for the projected shadow
};

// Actor flag: the actor casts a projected shadow (the model flattened onto the floor).
inline constexpr uint32_t ACTOR_PROJECTED_SHADOW = 0x10000000;
// Half width added around the view box when looking for a projected shadow in view.
inline constexpr float PROJECTED_SHADOW_REACH = 512.0f;

// Draws an actor into a view: visibility (the view's mask, box and volume, the projected-shadow
// box), the pose once a frame, then the actor's Draw routine with the draw context.
void ActorDraw(ActorRecord* actor, ViewRecord* view);
// The same with the view's parts fetched by the caller (ViewPartsOf), for a pass over many actors.
void ActorDrawInView(ActorRecord* actor, ViewRecord* view, const ViewParts& parts);
// Skins of part 0 or 1: the attribute bytes 14 + part and 16 + part; a creature in state 54..59
// (or in state 60 after one of them) takes byte 99 + (state - 54) for both.
void ActorPartSkins(const ActorRecord* actor, int32_t part, int32_t* skin, int32_t* shadowSkin);
// Draw routines (context: an ActorDrawContext). Batched queues the part with the simple-geometry
// batches, Part draws at once, Lit draws with the pre-lit vertex colours.
void ActorDrawPartBatched(ActorRecord* actor, ActorAI* ai, void* context);
void ActorDrawPart(ActorRecord* actor, ActorAI* ai, void* context);
void ActorDrawPartLit(ActorRecord* actor, ActorAI* ai, void* context);
// The actor's shadow: a blob, or the projected shadow built once a frame.
void ActorDrawShadow(ActorRecord* actor, ActorAI* ai, ActorDrawContext* context);
void ActorDrawProjectedShadow(ActorRecord* actor, ActorDrawContext* context, const float* shadowMatrix,
                              int32_t alpha);
// offset: 3 floats added to the blob's position (null: none); flat: lies 15.36 higher and half
// the size instead of 0.7 of it.
void ActorDrawBlobShadow(ActorRecord* actor, const float* offset, int32_t flat);
// The bone of the current skin nearest to (x, y, z): its 112-byte record copied to out, its index
// kept in the world (WorldState::nearestBone). 1 when a bone was found.
int32_t ActorNearestBone(ActorRecord* actor, float x, float y, float z, uint8_t* out);
// The nearest bone of a held "anim geometry" (its bone table, entry 3) whose part mask meets
// skinMask, each bone's box centre posed by its matrix of pose (one per bone, at most 128): its
// index with its record in *record, or -1.
int32_t NearestBoneIn(const CacheBlock* geometry, const float* pose, uint32_t skinMask, const float point[3],
                      const uint8_t** record);
// Material byte of the model's root bone; -1 when the geometry is not loaded (or has no bones).
int32_t ActorModelMaterial(const ActorRecord* actor);
// sqrt((sx^2 + sy^2 + sz^2) / 3) of the actor's scale.
float ActorScaleRadius(const ActorRecord* actor);
// The model info's scale factor; 1.0 without a loaded model.
float ActorModelScale(const ActorRecord* actor);
// The held "anim geometry" block (one reference for the caller), or null.
CacheBlock* ActorGeometryRequest(const ActorRecord* actor);

// ---- Static objects, simple instances and grid objects -------------------------------------
// The 64-entry wave the flagged vertex colours follow.
extern const int8_t g_ColourWave[64];

void StaticObjectDraw(StaticObject* object, ViewRecord* view);
// Requests the object's lit-vertex block ahead of drawing.
void StaticLitVerticesPrepare(StaticObject* object);
// Marks the lit-vertex block as used when the object was not drawn this frame.
void StaticLitVerticesKeepAlive(StaticObject* object);
// On even frame counts: every vertex of the current colours (an offset table of 20-byte vertex
// groups) whose flags hold any of 0x70 becomes its base colour plus the wave, in 0..255.
void AnimateVertexColours(uint8_t* current, uint32_t currentSize, const uint8_t* base, uint32_t baseSize);
// The colour table of a held lit-vertex block for drawing, animating it when it flickers and the
// stamp differs from the frame counter (stamp null: always). Null when the block is bad.
const uint8_t* LitVerticesColours(CacheBlock* lit, uint8_t* stamp);

void DrawSimpleInstance(SimpleInstance* instance);
// The pool's instances that the view sees; those near the end of their life fade out.
void DrawSimpleInstances(SimpleInstancePool* pool, ViewRecord* view);
