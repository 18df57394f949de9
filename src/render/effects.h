// effects.h -- the render effects: ribbon trails behind particles and bones, tint scripts that
// colour the object being drawn, decals on static objects, and a small timer pool.
#pragma once

#include <cstdint>

#include "base/lists.h"
#include "render/displaylist.h"
#include "render/texref.h"

// ---- Limits -----------------------------------------------------------------------------
inline constexpr int32_t TRAIL_COUNT = 32;
inline constexpr int32_t TRAIL_SEGMENT_COUNT = 96;
inline constexpr int32_t TRAIL_VERTEX_BUDGET = 600;        // per frame, per display-list buffer
inline constexpr int32_t EFFECT_TIMER_COUNT = 3;
inline constexpr int32_t DECAL_COUNT = 100;
inline constexpr int32_t DECAL_BUCKETS = 10;                // one per impact material 0..9
inline constexpr int32_t TINT_SCRIPT_STEP_LIMIT = 64;      // commands run in one step at most
inline constexpr int32_t TRAIL_SHAPES = 4;

// Trail flags.
inline constexpr uint32_t TRAIL_FROM_PARTICLE = 0x2;
inline constexpr uint32_t TRAIL_CAMERA_FACING = 0x4;
inline constexpr uint32_t TRAIL_OWNER_KEYED = 0x8;

// Particle effect flags that trails read.
inline constexpr uint32_t EFFECT_TRAIL_ON_OWNER = 0x10000;
inline constexpr uint32_t EFFECT_TRAIL_CAMERA_FACING = 0x80000000u;

// ---- Particle trail state -------------------------------------------------------------------
// What the trails read of a particle after their start: its two matrices (one per display-list
// buffer), the number of trails counted on it and whether it draws a model. The particle system
// keeps one inside every particle; trails name their particle by this record.
struct ParticleTrailState {
    float matrix[2][16];             // per display-list buffer
    uint8_t trailCount;              // ribbon trails counted on it
    uint8_t drawsModel;              // drawn as a model rather than a sprite
};
// Marks a trail's texture for the blood colour: mark 2 for blood under blood setting 2, else 1.
void ParticleCheckBloodColor(int32_t bloodMark, const TextureRef* ref);
// Scale of particle time (1.0).
extern float g_ParticleTimeScale;

// ---- Records ------------------------------------------------------------------------------
// A "particle swooshes" record: 36 bytes then 12 per cross-section vertex.
inline constexpr uint32_t SWOOSH_HEADER_BYTES = 36;
inline constexpr uint32_t SWOOSH_VERTEX_BYTES = 12;
inline constexpr int32_t SWOOSH_MIN_VERTICES = 2;
inline constexpr int32_t SWOOSH_MAX_VERTICES = 16;

struct TrailShapePoint {
    float x, y, z;
    float unused[2];
};
struct TrailShape {
    const TrailShapePoint* points;
    int32_t count;                   // -1: any point reads (0, 0, 0)
};
extern const TrailShape g_TrailShapes[TRAIL_SHAPES];

struct TrailSegment {
    ListNode links;
    float life;                      // ticks; at 0 and below it counts down to -3, then is freed
    float position[3];
    float rowScale[3];               // camera-facing kind
    float matrix[2][16];             // per display-list buffer
    float v;
    float lengthToNext;
    ParticleTrailState* ownerParticle;     // owner-keyed trails
    int32_t detached;                // 1: just detached from its particle
};

struct RibbonTrail {
    ListNode links;
    const uint8_t* definition;       // the swoosh record (checked when the trail started)
    const TrailShape* shapeA;
    const TrailShape* shapeB;
    TextureRef texture;
    void* owner;                     // particle or actor; null once detached
    int32_t key;                     // particle type of owner-keyed trails, else -1
    float life;
    float v;
    float clockEnable;               // 0: the frame clock runs
    float frameClock;
    int32_t textureId;               // -1 none
    int32_t fixedFrame;              // -1 until picked
    uint32_t flags;
    NodeList segments;
    float totalLength;
    int32_t framesSinceAppend;
    // The particle whose trail count this trail raised; its count is lowered once, when the
    // trail detaches from it or ends (never a count of another kind of owner).
    ParticleTrailState* countedOn;
};

struct EffectTimer;
using EffectTimerRoutine = void (*)(EffectTimer* timer);
struct EffectTimer {
    ListNode links;
    float time;
    float period;
    int32_t count;
    int32_t spare;
    EffectTimerRoutine routine;
};

struct DecalRecord {
    ListLinks links;
    float matrix[16];
    void* owner;
};

struct RenderEffects {
    DisplayVertex trailVertices[2][TRAIL_VERTEX_BUDGET];
    int32_t vertexBudget;
    DisplayVertex* nextVertex;
    TrailSegment segments[TRAIL_SEGMENT_COUNT];
    NodeList freeSegments;
    RibbonTrail trailRecords[TRAIL_COUNT];
    NodePool trails;
    EffectTimer timerRecords[EFFECT_TIMER_COUNT];
    NodePool timers;
    DecalRecord decalRecords[DECAL_COUNT];
    ListHeader decalBuckets[DECAL_BUCKETS];
    ListHeader freeDecals;
    int32_t decalThisFrame;          // the once-per-frame decal turn is taken
};

// The one record (static data: lists point into it).
extern RenderEffects g_RenderEffects;

// The level's bounding box (min x, y, z, max x, y, z), set by level loading.
extern float g_LevelBoundingBox[6];

// ---- Frame ----------------------------------------------------------------------------------
void InitRenderEffects(RenderEffects* effects);
void BeginEffectsFrame(RenderEffects* effects);

// ---- Trails ---------------------------------------------------------------------------------
// Starts (or, for owner-keyed effects, reuses) a trail of swoosh record trailType on a particle:
// owner, type and effect flags are what the particle was spawned with, bloodMark what its blood
// check hands on. A record that fails its checks starts nothing and is reported once.
void StartObjectTrail(RenderEffects* effects, ParticleTrailState* particle, void* owner, int32_t type,
                      uint32_t effectFlags, int32_t bloodMark, int32_t trailType);
void TrailAppendSegment(RenderEffects* effects, RibbonTrail* trail, const float matrix[16]);
// A segment from bone (definition bone index) of bones for each living trail the object owns.
void AppendTrailsFromBones(RenderEffects* effects, void* object, const float* bones, int32_t boneCount);
void AppendTrailsFromMatrix(RenderEffects* effects, ParticleTrailState* particle, const float matrix[16]);
// The particle goes away: its trails detach and fade on their own.
void UpdateObjectTrails(RenderEffects* effects, ParticleTrailState* particle);
// 0 when the trail has ended.
int32_t TrailAge(RenderEffects* effects, RibbonTrail* trail);
void UpdateTrails(RenderEffects* effects);
// cameraMatrix: the view's camera matrix; row 2 is its forward axis.
void DrawTrails(RenderEffects* effects, const float cameraMatrix[16]);
// Reports of bad swoosh records so far.
int32_t TrailReportCount();

// ---- Tints ----------------------------------------------------------------------------------
inline constexpr int32_t TINT_IDLE = 0;
inline constexpr int32_t TINT_WAITING = 1;
inline constexpr int32_t TINT_FADING_ALPHA = 4;
inline constexpr int32_t TINT_FADING_COLOUR = 6;

struct TintState {
    void* owner;
    int32_t command;
    float timer;
    const float* scriptStart;
    const float* cursor;
    float alpha;
    float alphaFrom, alphaTo, alphaTime;
    float intensity;
    float intensityFrom, intensityTo;
    float colourTime;
    float colour[3];
    float colourFrom[3];
    float colourTo[3];
};

void InitTintState(TintState* state, void* owner);
// A script is float words: a command code, then its arguments (see effects.cpp).
void StartTintScript(TintState* state, const float* script);
void StepTintScript(TintState* state);
void SelectTint(const TintState* state);
void ClampTint();

// ---- Decals ---------------------------------------------------------------------------------
DecalRecord* AddDecal(RenderEffects* effects, float x, float y, float z, float nx, float ny, float nz,
                      int32_t material, void* owner);
void RemoveDecalsOfOwner(RenderEffects* effects, void* owner);
void DrawDecals(RenderEffects* effects);
// The static decal list and quad, for readers of the lists.
const DisplayListCommand* DecalSetupList();
inline constexpr int32_t DECAL_SETUP_COMMANDS = 12;
const DisplayVertex* DecalQuad();
