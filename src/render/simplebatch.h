// simplebatch.h -- batched, material-sorted drawing of simple objects: instances of one geometry
// part are gathered into batches, batches are spread over material nodes in two sorted trees
// (opaque, translucent), and the frame draws each material once with all its instances.
#pragma once

#include <cstdint>

#include "data/cache.h"

inline constexpr int32_t SIMP_BATCH_INSTANCES = 32;   // instances of one block and part per batch
inline constexpr int32_t SIMP_MAX_BLOCKS = 256;       // blocks queued per frame
inline constexpr int32_t SIMP_MAX_MATERIALS = 150;    // material nodes per frame
inline constexpr int32_t SIMP_MAX_INSTANCES = 750;    // instance records per frame

// Empties the batch state (frame start). Blocks queued and not flushed keep their reference.
void ResetSimpBatches();

// Adds an instance of a geometry part (vertexTable null: the block's own). A new block, part or
// frame value, or a full batch, flushes the current batch first; a block entering the queue gets
// a reference until FlushSimpBatches; at 256 queued blocks a new block's instance is dropped.
void QueueSimpGeometry(CacheBlock* block, const float* matrix, int32_t segmentFlag, const void* lights,
                       const void* vertexTable, int32_t part, int32_t frame);

// Flushes the current batch, draws the sorted materials (opaque in key order, the second pass of
// opaque materials flagged 0x4000, translucent in key order), pins every queued block for the
// frame and releases its reference, and empties the state. Returns the number of blocks.
int32_t FlushSimpBatches();

// Draws a simple object: its 24-byte "simp object index" at indexAddress names the geometry in
// entry 1, requested as "geometry" and expanded as simple geometry; queued with a matrix load
// when both are cached. Now: synchronous requests; else asynchronous (drawn once cached).
void DrawSimpObjectNow(uint32_t indexAddress, const float* matrix, const void* lights, int32_t part,
                       int32_t frame);
void DrawSimpObject(uint32_t indexAddress, const float* matrix, const void* lights, int32_t part, int32_t frame);

// Counts of the current frame (tests and tools).
struct SimpBatchStats {
    int32_t queuedBlocks;
    int32_t materialNodes;
    int32_t instanceRecords;
    int32_t droppedInstances;
};
SimpBatchStats GetSimpBatchStats();
