// paks.h -- the controller pak layer: per-controller pak status and directory cache, note read,
// verified write and delete over the memory-card store, note names in the pak character set.
#pragma once

#include <cstdint>

#include "menus/pakstore.h"

inline constexpr int32_t PAK_CONTROLLERS = 4;
inline constexpr int32_t PAK_PAGE_BYTES = 256;
inline constexpr int32_t PAK_CHARSET_CODES = 66;
inline constexpr int32_t PAK_WRITE_ATTEMPTS = 4;
inline constexpr uint16_t PAK_COMPANY_CODE = 0x3135;   // "51"

inline constexpr int32_t PAK_STATUS_NOT_PROBED = 0;
inline constexpr int32_t PAK_STATUS_NO_PAK = 1;
inline constexpr int32_t PAK_STATUS_READY = 3;
inline constexpr int32_t PAK_ERROR_NONE = 0;
inline constexpr int32_t PAK_ERROR_NO_PAK = -2;

// One controller's cached directory: free bytes, then the 16 entries (516 bytes).
struct PakDirCache {
    int32_t freeBytes;
    PakNoteEntry entries[PAK_NOTE_COUNT];
};
static_assert(sizeof(PakDirCache) == 516);

extern int32_t g_PakStatus[PAK_CONTROLLERS];
extern int32_t g_PakError[PAK_CONTROLLERS];
extern PakDirCache g_PakDirCache[PAK_CONTROLLERS];   // "Mempak pakstate": 2,064 bytes
extern int32_t g_PakCacheValid;
extern int32_t g_PakChecked;                         // set by the pak pages

// The pak character set: code 0 ends a string, codes without a character show as "~".
extern const char PakCharset[PAK_CHARSET_CODES + 1];

void PakInit();
void PakProbe(int32_t controller);
// Runs under the caller's pad lock (PakProbe, and the write and delete steps).
int32_t PakMount(int32_t controller);
int32_t PakGetError(int32_t controller);
int32_t PakReadNote(int32_t controller, int32_t note, void* destination, uint32_t length);
// name: up to 16 characters, extension: up to 4, both NUL-ended when shorter; gameCode: 4 bytes.
int32_t PakWriteNote(int32_t controller, uint32_t length, const void* data, const char* name,
                     const char* extension, const char* gameCode);
int32_t PakDeleteNote(int32_t controller, int32_t note);
// outName receives 16 characters and outExtension 4, each with a NUL where the text ends.
int32_t PakGetNoteInfo(int32_t controller, int32_t note, int32_t* outUsed, char* outName,
                       char* outExtension, int32_t* outPages, uint16_t* outCompany,
                       int32_t* outGameCode);
int32_t PakNoteName(int32_t controller, int32_t note, const uint8_t** outName);
int32_t PakCountFreeNotes(int32_t controller, int32_t* outCount);
int32_t PakFreePages(int32_t controller, int32_t* outPages);
int32_t PakFreeExtension(int32_t controller, char* outExtension);   // 4 characters
int32_t BytesToPakPages(uint32_t bytes);
uint32_t SaveCrc32(const void* data, uint32_t length, uint32_t seed);

void PakNameToAscii(const uint8_t* codes, char* outChars, int32_t n);
// 1 when one of the first n characters is "~".
int32_t PakNameHasForeign(const char* chars, int32_t n);
// Copies a NUL-ended name, cut to fit outSize bytes with its NUL.
void PakNoteNameCopy(char* out, uint32_t outSize, const char* name);
int32_t PakNoteNameEqual(const char* a, const char* b);
int32_t PakNoteNameCompare(const char* a, const char* b, int32_t n);
void ClearPakChecked();

// The store calls the layer makes, as a table so that tests can stand between them.
struct PakStoreRoutines {
    int32_t (*createFile)(PakFileSystem*, uint16_t, int32_t, const uint8_t*, const uint8_t*,
                          int32_t, int32_t*);
    int32_t (*deleteFile)(PakFileSystem*, uint16_t, int32_t, const uint8_t*, const uint8_t*);
    int32_t (*fileState)(PakFileSystem*, int32_t, PakNoteEntry*);
    int32_t (*freeBytes)(PakFileSystem*, int32_t*);
    int32_t (*readWrite)(PakFileSystem*, int32_t, int32_t, int32_t, uint32_t, void*);
};
extern const PakStoreRoutines g_PakStoreAdapters;     // the memory-card store
void PakSetStoreRoutines(const PakStoreRoutines* routines);   // null: the memory-card store
