// skylayers.h -- the sky layers of a level (large horizontal textured planes named by the region
// groups, fading in and out as a view's camera moves between groups) and the lens flare. Each
// view keeps its own four active layers.
#pragma once

#include <cstdint>

#include "base/lists.h"
#include "data/tables.h"
#include "render/displaylist.h"
#include "render/texref.h"

struct ViewRecord;

inline constexpr int32_t SKY_LAYER_RECORD_BYTES = 44;
inline constexpr int32_t SKY_LAYER_BLOCK_HEADER = 8;     // a word not read, then the record count
inline constexpr int32_t SKY_LAYER_MAX_RECORDS = 16;     // the bits of a group's 16-bit mask
inline constexpr int32_t SKY_LAYERS_PER_VIEW = 4;
inline constexpr int32_t SKY_LAYER_SLOTS = 5;            // triangle slots per buffer (4 used)
inline constexpr uint8_t SKY_LAYER_FOLLOWS_CAMERA = 0x1; // the height follows the camera
inline constexpr uint8_t SKY_LAYER_FOLLOWS_FLOOR = 0x2;  // the height follows the floor
inline constexpr int32_t LENS_FLARE_PICTURE = 601;
inline constexpr int32_t LENS_FLARE_ELEMENTS = 7;

// One stored record of the level's sky-layers block (44 bytes, little-endian), as read. A float
// that is not finite is read as 0.
struct SkyLayerDef {
    int16_t texture;               // +0: texture-set reference; 0 never shows
    uint8_t primary[3];            // +2
    uint8_t environment[3];        // +5
    float scrollSpeed;             // +8
    float textureScale;            // +12
    float animationSpeed;          // +16: clock units per tick
    float baseHeight;              // +20
    float fadeDistance;            // +24
    float cameraFollow;            // +28
    float fadeRate;                // +32: fade units per tick
    uint8_t maxAlpha;              // +40
    uint8_t flags;                 // +41
};

// The records of a sky-layers block: the count the block claims, bounded by the whole records
// present and by 16; 0 for a block shorter than its header or a negative count. records points
// at the first record (null when none).
int32_t SkyLayerBlockRecords(ByteView block, const uint8_t** records);
SkyLayerDef SkyLayerDefRead(const uint8_t* record);

// An active layer of one view.
struct SkyLayer {
    ListLinks links;
    SkyLayerDef def;
    uint16_t bit;
    TextureRef texture;
    float scrollS;
    float scrollT;
    // Per display-list buffer, triangle slots of three vertices: the lists load them from here.
    DisplayVertex vertices[2][SKY_LAYER_SLOTS][3];
    float fade;                    // 0..1
    float clock;
    float height;                  // this frame's
    float clockSpeed;              // 1.0
    float textureScale;            // 1.0
    float heightOffset;            // 0.0
    float alphaScale;              // 1.0
};

struct ViewSkyLayers {
    SkyLayer layers[SKY_LAYERS_PER_VIEW];
    ListHeader freeLayers;
    ListHeader activeLayers;
    uint16_t activeBits;
};

// Steps one layer a frame: mask the camera group's layer bits, floor the floor height under the
// eye, below 1 when the eye is under the group's liquid surface, surface the height a layer then
// takes. Answers 1 when the layer has faded out and is to be freed.
int32_t SkyLayerStep(SkyLayer* layer, uint16_t mask, float floor, int32_t below, float surface,
                     const ViewRecord* view);
// Under a liquid surface at height liquid: answers 1 when the eye is below it, and the height a
// layer then takes, the surface less half the eye's depth (at most 20.48 less).
int32_t SkyLayerLiquidSurface(float liquid, float eyeY, float* surface);
// One frame of a view's layers over the level's records (count of them, 44 bytes each): the
// group's layers not yet active take free records, then every active one steps; the faded ones
// are freed. ViewUpdateSkyLayers runs it with the camera's group.
void SkyLayersUpdate(ViewSkyLayers* layers, const uint8_t* records, int32_t count, uint16_t mask, float floor,
                     int32_t below, float surface, const ViewRecord* view);
// Draws one layer into the open display list.
void SkyLayerDraw(SkyLayer* layer, ViewRecord* view);
// Sort orders over arrays of SkyLayer* for QuickSort: the higher first, the lower first.
int32_t SkyLayerHigherFirst(const void* a, const void* b);
int32_t SkyLayerLowerFirst(const void* a, const void* b);
// The global scale of the layers' scrolling (1.0 once play starts).
extern float g_SkyScrollScale;
