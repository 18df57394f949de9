// geometry.h -- geometry blocks: the post-load expansion of stored geometry (vertex arrays,
// parts, sub-lists of material and compact codes) into display-list commands, the keyframed
// vertex animation, the drawing of one part, shadow blobs and texture preloading.
#pragma once

#include <cstdint>

#include "data/cache.h"
#include "data/tables.h"
#include "render/displaylist.h"
#include "render/material.h"

// ---- Expanded block layout -----------------------------------------------------------------
// An offset table of 3 (static), 4 (simple) or 6 (animated) entries, every table header 4 N + 8
// bytes rounded up to 8 and every entry starting 8-aligned:
//   0  the vertex table: a table of vertex arrays, each 8 bytes {record size 20, count} then the
//      20-byte vertices; arrays 0 and 1 of animated geometry are the animation's output arrays
//   1  the colour-offset table, as stored
//   2  the parts: part j a table of sub-lists; sub-list i a 2-entry table {material at 16,
//      commands at 48 ended by 0xB8}
//   3  simple: {-1, 0}; animated: entries 3, 4, 5 as stored, entry 3 {frame stamp, time, ...}
inline constexpr int32_t GEOMETRY_VERTEX_TABLE = 0;
inline constexpr int32_t GEOMETRY_COLOUR_OFFSETS = 1;
inline constexpr int32_t GEOMETRY_PARTS = 2;
inline constexpr int32_t GEOMETRY_ANIMATION = 3;
inline constexpr uint32_t SUBLIST_MATERIAL = 16;
inline constexpr uint32_t SUBLIST_COMMANDS = 48;
inline constexpr int32_t GEOMETRY_MAX_VERTEX_ARRAYS = 256;
inline constexpr uint32_t VERTEX_RECORD_BYTES = 20;

// Fewer free commands than this and a part is not drawn.
inline constexpr int32_t GEOMETRY_MIN_FREE_COMMANDS = 3000;

// The expansion of stored geometry bytes. With out null it only measures. Returns the expanded
// size, or 0 with *fault set when the stored bytes are bad: a code 0x01-0x1F, no 0 terminator,
// a vertex load past slot 32 or past the part's vertex array, a table, sub-list or material
// outside its entry. Tools and tests use it directly; ExpandGeometry is the cache's form.
uint32_t ExpandGeometryBytes(ByteView stored, int32_t animated, int32_t simple, uint8_t* out,
                             uint32_t outSize, const char** fault);

// The post-load routine core: unpacks (to the heap top), measures, allocates, writes, commits;
// bad data rejects the request (reported once, never loaded again).
void ExpandGeometry(void* context, CacheRequestRecord* request, int32_t animated, int32_t simple);
void ExpandStaticGeometry(void* context, CacheRequestRecord* request);     // (0, 0)
void ExpandSimpleGeometry(void* context, CacheRequestRecord* request);     // (0, 1)
void ExpandAnimatedGeometry(void* context, CacheRequestRecord* request);   // (1, 0)

// ---- Reading an expanded block ----------------------------------------------------------------
int32_t GeometryPartCount(const CacheBlock* block);
int32_t GeometrySubListCount(const CacheBlock* block, int32_t part);
// Sub-list i of a part (null when out of range); its material and commands.
const uint8_t* GeometrySubList(const CacheBlock* block, int32_t part, int32_t i);
const Material* SubListMaterial(const uint8_t* subList);
const uint8_t* SubListCommands(const uint8_t* subList);
// The vertex table (entry 0) and vertex array a of it (null when out of range).
const uint8_t* GeometryVertexTable(const CacheBlock* block);
uint8_t* GeometryVertexArray(const CacheBlock* block, int32_t a, int32_t* count);
int32_t GeometryVertexArrayCount(const CacheBlock* block);

// ---- Animation ----------------------------------------------------------------------------
// Once per frame: time += dt, wrapped into [0, K) over the K = arrays - 2 keyframes, and output
// array g_FrameParity blended from keyframes k and k + 1. Fewer than 3 arrays: no animation.
void AdvanceGeometryAnimation(CacheBlock* block, float dt);

// ---- Drawing ------------------------------------------------------------------------------
// matrix: one 64-byte matrix, or with segmentFlag the matrix array that segment 1 names. lights:
// a light set (ambient at 0, directional at 8) or null. vertexTable: null for the block's own.
// All three must be cache or static memory. frame: texture frame, < 0 animates.
int32_t DrawGeometryPart(CacheBlock* block, const float* matrix, int32_t segmentFlag, const void* lights,
                         const void* vertexTable, int32_t part, int32_t frame);
void DrawGeometryPartFaded(int32_t alpha, CacheBlock* block, const float* matrix, int32_t segmentFlag,
                           const void* lights, const void* vertexTable, int32_t part);
int32_t DrawGeometryWithMaterial(const Material* material, int32_t preset, CacheBlock* block,
                                 const float* matrix, int32_t segmentFlag, const void* lights,
                                 const void* vertexTable, int32_t part, int32_t frame);
void DrawGeometryPartPlain(CacheBlock* block, const float* matrix, int32_t segmentFlag, const void* lights,
                           const void* vertexTable, int32_t part, int32_t frame);

// The matrix, lights and segment commands that come before a geometry's sub-lists (shared with
// the batches). Commands written, or 0 when there was no room for all of them.
int32_t EmitGeometryPrologue(const CacheBlock* block, const float* matrix, int32_t segmentFlag,
                             const void* lights, const void* vertexTable);
// The segment-2 address of a block's vertex table for this frame (the animation's current
// output array for animated geometry).
uint32_t GeometryVertexSegment(const CacheBlock* block, const void* vertexTable);

// Shadow blob: the built-in texture clamped both ways, white at alpha, matrix, and prebuilt list
// A (kind 0) or B (any other kind).
void DrawShadowBlob(const float* matrix, int32_t kind, int32_t alpha);
const DisplayListCommand* ShadowBlobList(int32_t kind);
inline constexpr int32_t SHADOW_BLOB_LIST_COMMANDS = 17;

// Requests and releases every textured material's header synchronously, so the headers are
// cached when the geometry is drawn.
void PreloadGeometryTextures(const CacheBlock* block);

// The material of DrawGeometryPartPlain: untextured opaque white.
const Material* DefaultMaterial();
