// tables.h -- the containers of the data image: offset tables (nested, entries found through
// relative offsets) and plane tables (records stored byte plane by byte plane), checked views
// over their bytes, and the two cache readers that fetch a table or one entry of it.
#pragma once

#include <cstdint>

#include "data/cache.h"

// Bytes of a table (or of anything read from the image) and how many of them are there.
struct ByteView {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Request flags of the table readers: evict recent (0x10), caller bit (0x08), locked until
// freed (0x02), never moved (0x01): a table stays at one address until its owner frees it.
inline constexpr uint32_t TABLE_REQUEST_FLAGS = 0x1B;

// ---- Offset tables: checked ---------------------------------------------------------------
// Every parser of image bytes uses these. Entry i exists when 0 <= i < N, the N + 2 header words
// lie inside the view and 0 <= off[i] <= off[i+1] <= view size.
int32_t TableCount(ByteView table);                                  // N, or -1 when bad
bool TableEntryView(ByteView table, int32_t i, ByteView* entry);
// Entry i of a table whose words are in memory and whose place is the data-image offset
// tableAddress; the entry must end inside the image.
bool FileTableEntryChecked(ByteView tableWords, uint32_t tableAddress, int32_t i,
                           uint32_t* entryAddress, uint32_t* entrySize);

// The structure of the offset table at a data-image address whose entry spans span bytes, read
// in place in the image: its header inside the span and the image, its offsets in order. 0 when
// sound; else a fixed text of what is wrong, and *reach (when given) the image byte its last
// entry would end at (beyond the image when the file is cut short).
const char* CheckImageTable(uint32_t address, uint64_t span, uint64_t* reach);

// ---- Offset tables: the accessors themselves ---------------------------------------------
// They do not check i or the offsets: the checked reads above call them once the table has
// passed its checks, and a table the program builds itself may be read with them directly.
const uint8_t* TableEntry(const uint8_t* table, int32_t i);
const uint8_t* TableEntrySized(const uint8_t* table, int32_t i, int32_t* size);
int32_t TableEntrySize(const uint8_t* table, int32_t i);
uint32_t FileTableEntry(const uint8_t* tableWords, uint32_t tableAddress, int32_t i);
uint32_t FileTableEntrySized(const uint8_t* tableWords, uint32_t tableAddress, int32_t i, int32_t* size);

// ---- Plane tables -----------------------------------------------------------------------
// S x N + 8, or -1 when S or N is negative or the records do not fit the view.
int64_t PlaneTableSize(ByteView table);
// Rewrites the S planes of N bytes as N records of S bytes into buffer (same header); with
// inPlace the result is copied back over the source. False, touching nothing, when the table
// does not fit its bytes, the buffer is too small or the two overlap.
bool DeinterleavePlaneTable(uint8_t* source, uint32_t sourceSize, uint8_t* buffer, uint32_t bufferSize,
                            int32_t inPlace);

// ---- Cache readers (synchronous) ----------------------------------------------------------
// The whole table at tableAddress, locked and never moved, with one reference: give it back
// with CacheFree. Writes its bytes to *outWords (null on failure, which is reported).
// A reader that comes back to the table every frame asks with flags 0 instead: the block is
// then neither locked nor held, and given back with CacheRelease it stays cached for the next
// frame until the least-recently-used rule evicts it.
CacheBlock* CacheReadTable(const uint8_t** outWords, uint32_t tableAddress, const char* name,
                           uint32_t flags = TABLE_REQUEST_FLAGS);
// Entry i of a table whose words are in memory, requested with the table readers' flags.
CacheBlock* CacheRequestEntry(ByteView tableWords, int32_t i, uint32_t tableAddress, void* context,
                              PostLoadRoutine routine, const char* name);
