// levelparse.h -- checked readers of the level's stored tables: every count, record size, key
// order and offset is checked against the bytes before the loader converts anything. Each
// reader answers false with a reason when the entry is bad; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/cache.h"
#include "data/tables.h"

// Records of a record table {int32 size, int32 count, records from byte 8}.
struct StoredRecords {
    const uint8_t* data = nullptr;    // the first record
    int32_t count = 0;
    int32_t size = 0;
};

// A record table whose records are recordSize bytes and lie inside the view. An empty view is a
// table of no records.
bool ParseRecordTable(ByteView table, int32_t recordSize, StoredRecords* out, char* why, size_t whySize);
// A key table {int32, int32 count, count int32 keys} with its keys in ascending order.
bool ParseKeyTable(ByteView table, StoredRecords* out, char* why, size_t whySize);
// A plane table of recordSize-byte records that fits its view (an empty view: no records).
bool ParsePlaneTable(ByteView table, int32_t recordSize, int32_t* count, char* why, size_t whySize);

// "links": {0 instance keys, 1 instance events, 2 region keys, 3 region events}; each key table
// as long as its event table (20-byte events).
inline constexpr int32_t STORED_EVENT_SIZE = 20;
struct StoredLinks {
    StoredRecords keys[2];            // 0 instance, 1 region
    StoredRecords events[2];
};
bool ParseLinks(ByteView stored, StoredLinks* out, char* why, size_t whySize);

// "animated instances": a plane table of 40-byte rows.
inline constexpr int32_t INSTANCE_ROW_SIZE = 40;
bool ParseAnimatedInstances(ByteView stored, int32_t* count, char* why, size_t whySize);

// A stored grid section: four plane tables of 28-, 52-, 32- and 72-byte records.
struct StoredGridSection {
    ByteView parts[4];
    int32_t counts[4];
};
bool ParseGridSection(ByteView stored, StoredGridSection* out, char* why, size_t whySize);

// "grid bounds": column low and high edges, row low and high edges (float tables), then the
// C x R cells of 20 bytes.
inline constexpr int32_t GRID_CELL_SIZE = 20;
struct StoredGridBounds {
    int32_t columns = 0;
    int32_t rows = 0;
    StoredRecords cells;
};
bool ParseGridBounds(ByteView stored, StoredGridBounds* out, char* why, size_t whySize);

// "level paths": one entry per path, each {0 header, 1 record table of 28-byte points}.
inline constexpr int32_t PATH_POINT_SIZE = 28;
bool ParseLevelPaths(ByteView stored, int32_t* pathCount, char* why, size_t whySize);
// Path p's points (after ParseLevelPaths accepted the table).
bool LevelPathPoints(ByteView stored, int32_t p, StoredRecords* out);

// "warp dests": {0 key table, 1 record table of 20-byte records} of one count.
inline constexpr int32_t WARP_DEST_SIZE = 20;
struct StoredWarpDests {
    StoredRecords keys;
    StoredRecords records;
};
bool ParseWarpDests(ByteView stored, StoredWarpDests* out, char* why, size_t whySize);


// A loaded grid section's records of entry `entry` (0 static objects, 1 grid objects, 2 light
// volumes), counted in *count; null and 0 when the entry is missing or its records are not of
// the type's size. The records are the block's own bytes: the view only located them.
template <typename T>
T* SectionRecords(const CacheBlock* block, int32_t entry, int32_t* count)
{
    *count = 0;
    ByteView part;
    if (!block || !block->data || !TableEntryView(ByteView{block->data, block->size}, entry, &part) || part.size < 8)
        return nullptr;
    int32_t size = 0;
    int32_t n = 0;
    std::memcpy(&size, part.data, 4);
    std::memcpy(&n, part.data + 4, 4);
    if (size != static_cast<int32_t>(sizeof(T)) || n <= 0 || 8 + static_cast<uint64_t>(n) * sizeof(T) > part.size)
        return nullptr;
    *count = n;
    return reinterpret_cast<T*>(block->data + (part.data - block->data) + 8);
}
