// pakstore.h -- the memory-card store: "data\ulmar.dir" (16 note entries) and "data\ulmar.fil"
// (16 slots of 32 KB), shared by all four controller paks, and the adapters the pak layer calls.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int32_t PAK_STORE_MAGIC = 1054;
inline constexpr int32_t PAK_NOTE_COUNT = 16;
inline constexpr int32_t PAK_NAME_CODES = 16;
inline constexpr int32_t PAK_EXTENSION_CODES = 4;
inline constexpr int32_t PAK_SLOT_BYTES = 0x8000;                               // 32,768
inline constexpr int32_t PAK_STORE_BYTES = PAK_SLOT_BYTES * PAK_NOTE_COUNT;     // 0x80000
inline constexpr int32_t PAK_NOTE_ENTRY_BYTES = 32;
inline constexpr int32_t PAK_DIR_FILE_BYTES = 4 + PAK_NOTE_COUNT * PAK_NOTE_ENTRY_BYTES;   // 516
inline constexpr int32_t PAK_DATA_FILE_BYTES = 4 + PAK_STORE_BYTES;                         // 524,292

// Store answers: 0 or a note index on success, else one of these.
inline constexpr int32_t PAK_STORE_NOT_FOUND = -5;     // unreadable or damaged store, free entry, bad argument
inline constexpr int32_t PAK_STORE_WRITE_FAILED = -6;  // a file write failed; nothing changed
inline constexpr int32_t PAK_STORE_FULL = -8;          // 16 notes already
inline constexpr int32_t PAK_STORE_EXISTS = -9;        // a note of that name and extension exists

inline constexpr int32_t PAK_STORE_READ = 0;
inline constexpr int32_t PAK_STORE_WRITE = 1;

// One directory entry as stored (little-endian) and as the pak layer caches it.
struct PakNoteEntry {
    int32_t size;                          // bytes; 0 = free entry
    int32_t gameCode;                      // four characters, the first in the low byte
    uint16_t company;                      // "51": 0x35 low, 0x31 high
    uint8_t extension[PAK_EXTENSION_CODES];   // pak codes, NUL-ended
    uint8_t name[PAK_NAME_CODES];             // pak codes, NUL-ended when shorter than 16
    uint8_t padding[2];
};
static_assert(sizeof(PakNoteEntry) == PAK_NOTE_ENTRY_BYTES);

// The folder the two stored names ("data\ulmar.dir", "data\ulmar.fil") are found under, by the
// host's case-insensitive lookup; empty (the default) is the game's own folder.
void PakStoreSetRoot(std::string_view hostFolder);

// Store operations. Names and extensions are pak codes, read up to their first 0 and at most
// 16 and 4 codes.
int32_t PakFileCreate(uint16_t company, int32_t gameCode, const uint8_t* name,
                      const uint8_t* extension, int32_t size);
int32_t PakFileDelete(uint16_t company, int32_t gameCode, const uint8_t* name,
                      const uint8_t* extension);
int32_t PakFileState(int32_t index, PakNoteEntry* outEntry);
int32_t PakFileFreeBytes(int32_t* outBytes);
int32_t PakFileReadWrite(int32_t index, int32_t mode, int32_t offset, uint32_t length,
                         void* buffer);

// Adapters in the form of the console's pak file-system calls: the record is ignored and a
// store answer -n becomes the console code n.
struct PakFileSystem;
int32_t PakStoreCreateFile(PakFileSystem* record, uint16_t company, int32_t gameCode,
                           const uint8_t* name, const uint8_t* extension, int32_t size,
                           int32_t* outIndex);
int32_t PakStoreDeleteFile(PakFileSystem* record, uint16_t company, int32_t gameCode,
                           const uint8_t* name, const uint8_t* extension);
int32_t PakStoreFileState(PakFileSystem* record, int32_t index, PakNoteEntry* outEntry);
int32_t PakStoreFreeBytes(PakFileSystem* record, int32_t* outBytes);
int32_t PakStoreReadWrite(PakFileSystem* record, int32_t index, int32_t mode, int32_t offset,
                          uint32_t length, void* buffer);
