// paks.cpp -- the controller pak layer over the memory-card store. All four controllers' paks
// see the one store; each controller keeps its own status, error and directory cache.
#include "menus/paks.h"

#include "pads/pads.h"

#include <cassert>
#include <cstdio>
#include <cstring>

int32_t g_PakStatus[PAK_CONTROLLERS];
int32_t g_PakError[PAK_CONTROLLERS];
PakDirCache g_PakDirCache[PAK_CONTROLLERS];
int32_t g_PakCacheValid;
int32_t g_PakChecked;

// Codes 0-65: the string end, 14 unused codes, space, digits, letters and 14 marks.
const char PakCharset[PAK_CHARSET_CODES + 1] =
    "\0~~~~~~~~~~~~~~ 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#'*+,-./:=?@";
static_assert(sizeof(PakCharset) == PAK_CHARSET_CODES + 1);

const PakStoreRoutines g_PakStoreAdapters = {
    PakStoreCreateFile, PakStoreDeleteFile, PakStoreFileState, PakStoreFreeBytes,
    PakStoreReadWrite,
};

namespace {

constexpr int32_t STORE_NO_SUCH_NOTE = 5;       // console code of the store's -5
constexpr uint32_t PAK_TEMP_BYTES = PAK_SLOT_BYTES;

const PakStoreRoutines* g_PakStore = &g_PakStoreAdapters;

// The read and write temporaries: a note never exceeds one slot.
uint8_t g_PakReadTemp[PAK_TEMP_BYTES];
uint8_t g_PakWriteTemp[PAK_TEMP_BYTES];

// Whether this layer holds the pad lock: every store access runs under it, and a chain that
// took it already must not take it again (the token lock would wait for ever).
bool g_PakLockHeld = false;

void LogPak(const char* text, int32_t controller)
{
    std::fprintf(stderr, "Controller pak %d: %s\n", controller, text);
}

// Takes the pad lock for a pak access: no pad read runs until PakUnlock. False when the lock
// does not exist (the pads were never set up): the access is then not made.
bool PakLock()
{
    assert(!g_PakLockHeld && "the pad lock is already held by this call chain");
    if (PadLockAcquire(1) != 1)
        return false;
    g_PakLockHeld = true;
    // The pads are read right after taking the lock; the read state stays 2 (pak access) on
    // this host, where no other read state exists.
    PadRead();
    return true;
}

void PakUnlock()
{
    assert(g_PakLockHeld);
    g_PakLockHeld = false;
    PadLockRelease();
}

bool ValidController(int32_t controller)
{
    return controller >= 0 && controller < PAK_CONTROLLERS;
}

bool ValidNote(int32_t note)
{
    return note >= 0 && note < PAK_NOTE_COUNT;
}

bool PakReady(int32_t controller)
{
    return ValidController(controller) && g_PakStatus[controller] == PAK_STATUS_READY;
}

// A controller that is not connected reports an error in its status record; its pad is then
// not present.
bool ControllerReportsError(int32_t controller)
{
    return PadStatusError(controller) != 0;
}

void ClearCachedEntry(PakNoteEntry& entry)
{
    entry.size = 0;
    entry.gameCode = 0;
    entry.company = 0;
    entry.extension[0] = 0;
    entry.name[0] = 0;
}

uint64_t RoundToPages(uint32_t length)
{
    return (static_cast<uint64_t>(length) + PAK_PAGE_BYTES - 1) / PAK_PAGE_BYTES * PAK_PAGE_BYTES;
}

uint8_t PakCodeOf(char c)
{
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    // Codes 1-14 have no character of their own, so "~" is not in the set.
    for (int32_t code = 15; code < PAK_CHARSET_CODES; ++code) {
        if (PakCharset[code] == c)
            return static_cast<uint8_t>(code);
    }
    return 0;
}

// Up to n characters of a NUL-ended text into pak codes; the first 0 ends the name.
void TextToPakCodes(const char* text, uint8_t* codes, int32_t n)
{
    bool ended = false;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t code = ended ? 0 : PakCodeOf(text[i]);
        ended = ended || code == 0;
        codes[i] = code;
    }
}

struct CrcTable {
    uint32_t entries[256];
};

constexpr CrcTable MakeCrcTable()
{
    CrcTable table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table.entries[i] = c;
    }
    return table;
}

constexpr CrcTable CRC_TABLE = MakeCrcTable();

// One write attempt under the pad lock: create, write, and on a failed write delete again.
// 0, or -1 after any failure; the controller is remounted either way.
int32_t WriteNoteOnce(int32_t controller, uint32_t rounded, const uint8_t* name,
                      const uint8_t* extension, int32_t gameCode, int32_t& index)
{
    if (!PakLock())
        return -1;
    int32_t answer = 0;
    if (g_PakStore->createFile(nullptr, PAK_COMPANY_CODE, gameCode, name, extension,
                               static_cast<int32_t>(rounded), &index) != 0) {
        answer = -1;
    } else if (g_PakStore->readWrite(nullptr, index, PAK_STORE_WRITE, 0, rounded,
                                     g_PakWriteTemp) != 0) {
        answer = -1;
        if (g_PakStore->deleteFile(nullptr, PAK_COMPANY_CODE, gameCode, name, extension) != 0)
            LogPak("a note whose write failed could not be removed; it stays listed", controller);
    }
    PakMount(controller);
    PakUnlock();
    return answer;
}

} // namespace

void PakInit()
{
    std::memset(g_PakDirCache, 0, sizeof g_PakDirCache);
    g_PakCacheValid = 1;
}

void PakProbe(int32_t controller)
{
    if (!ValidController(controller))
        return;
    if (!PakLock()) {
        g_PakStatus[controller] = PAK_STATUS_NO_PAK;
        return;
    }
    g_PakStatus[controller] = PakMount(controller) == 1 ? PAK_STATUS_READY : PAK_STATUS_NO_PAK;
    PakUnlock();
}

int32_t PakMount(int32_t controller)
{
    if (!ValidController(controller))
        return 0;
    assert(g_PakLockHeld && "PakMount runs under its caller's pad lock");
    if (ControllerReportsError(controller)) {
        g_PakError[controller] = PAK_ERROR_NO_PAK;
        return 0;
    }
    g_PakStatus[controller] = PAK_STATUS_READY;
    PakDirCache& cache = g_PakDirCache[controller];
    for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i) {
        PakNoteEntry& entry = cache.entries[i];
        int32_t answer = g_PakStore->fileState(nullptr, i, &entry);
        if (answer != 0 && answer != STORE_NO_SUCH_NOTE)
            answer = g_PakStore->fileState(nullptr, i, &entry);
        // An entry that still cannot be read is shown as free rather than as stale bytes.
        if (answer != 0)
            ClearCachedEntry(entry);
        g_PakStore->freeBytes(nullptr, &cache.freeBytes);
    }
    g_PakError[controller] = PAK_ERROR_NONE;
    return 1;
}

int32_t PakGetError(int32_t controller)
{
    return PakReady(controller) ? g_PakError[controller] : PAK_ERROR_NO_PAK;
}

int32_t PakReadNote(int32_t controller, int32_t note, void* destination, uint32_t length)
{
    if (!PakReady(controller))
        return PAK_ERROR_NO_PAK;
    const uint64_t rounded = RoundToPages(length);
    if (!ValidNote(note) || rounded > PAK_TEMP_BYTES || (length > 0 && !destination))
        return -1;
    if (!PakLock())
        return -1;
    const int32_t answer = g_PakStore->readWrite(nullptr, note, PAK_STORE_READ, 0,
                                                 static_cast<uint32_t>(rounded), g_PakReadTemp);
    PakUnlock();
    if (answer != 0)
        return -1;
    if (length > 0)
        std::memcpy(destination, g_PakReadTemp, length);
    return 0;
}

int32_t PakWriteNote(int32_t controller, uint32_t length, const void* data, const char* name,
                     const char* extension, const char* gameCode)
{
    if (!PakReady(controller))
        return PAK_ERROR_NO_PAK;
    const uint64_t rounded = RoundToPages(length);
    if (rounded == 0 || rounded > PAK_TEMP_BYTES || !data || !name || !extension || !gameCode)
        return -1;
    uint8_t nameCodes[PAK_NAME_CODES];
    uint8_t extensionCodes[PAK_EXTENSION_CODES];
    TextToPakCodes(name, nameCodes, PAK_NAME_CODES);
    TextToPakCodes(extension, extensionCodes, PAK_EXTENSION_CODES);
    int32_t code = 0;
    std::memcpy(&code, gameCode, sizeof code);   // four characters, the first in the low byte

    for (int32_t attempt = 1; attempt <= PAK_WRITE_ATTEMPTS; ++attempt) {
        if (!PakReady(controller))
            return PAK_ERROR_NO_PAK;
        // The caller's buffer holds length bytes: the rounded note is written from a copy
        // padded with zeros.
        std::memset(g_PakWriteTemp, 0, static_cast<size_t>(rounded));
        std::memcpy(g_PakWriteTemp, data, length);
        int32_t index = -1;
        if (WriteNoteOnce(controller, static_cast<uint32_t>(rounded), nameCodes, extensionCodes,
                          code, index) != 0)
            return -1;
        if (PakReadNote(controller, index, g_PakWriteTemp, static_cast<uint32_t>(rounded)) == 0 &&
            std::memcmp(g_PakWriteTemp, data, length) == 0)
            return 0;
        if (PakDeleteNote(controller, index) != 0) {
            LogPak("a note that did not read back could not be removed; it stays listed",
                   controller);
            return -1;
        }
    }
    return -1;
}

int32_t PakDeleteNote(int32_t controller, int32_t note)
{
    if (!PakReady(controller))
        return PAK_ERROR_NO_PAK;
    if (!ValidNote(note))
        return -1;
    const PakNoteEntry entry = g_PakDirCache[controller].entries[note];
    if (!PakLock())
        return -1;
    const int32_t answer = g_PakStore->deleteFile(nullptr, entry.company, entry.gameCode,
                                                  entry.name, entry.extension);
    PakMount(controller);
    PakUnlock();
    return answer != 0 ? -1 : 0;
}

int32_t PakGetNoteInfo(int32_t controller, int32_t note, int32_t* outUsed, char* outName,
                       char* outExtension, int32_t* outPages, uint16_t* outCompany,
                       int32_t* outGameCode)
{
    if (!PakReady(controller))
        return PAK_ERROR_NO_PAK;
    if (!ValidNote(note) || !outUsed || !outName || !outExtension || !outPages || !outCompany ||
        !outGameCode)
        return -1;
    const PakNoteEntry& entry = g_PakDirCache[controller].entries[note];
    if (entry.size == 0) {
        *outUsed = 0;
        return 0;
    }
    *outUsed = 1;
    *outPages = entry.size / PAK_PAGE_BYTES;
    *outCompany = entry.company;
    *outGameCode = entry.gameCode;
    PakNameToAscii(entry.name, outName, PAK_NAME_CODES);
    PakNameToAscii(entry.extension, outExtension, PAK_EXTENSION_CODES);
    return 0;
}

int32_t PakNoteName(int32_t controller, int32_t note, const uint8_t** outName)
{
    if (!PakReady(controller))
        return PAK_ERROR_NO_PAK;
    if (!ValidNote(note) || !outName)
        return -1;
    *outName = g_PakDirCache[controller].entries[note].name;
    return 0;
}

int32_t PakCountFreeNotes(int32_t controller, int32_t* outCount)
{
    if (!PakReady(controller))
        return PAK_ERROR_NO_PAK;
    if (!outCount)
        return -1;
    int32_t count = 0;
    for (const PakNoteEntry& entry : g_PakDirCache[controller].entries)
        count += entry.size == 0;
    *outCount = count;
    return 0;
}

int32_t PakFreePages(int32_t controller, int32_t* outPages)
{
    if (!PakReady(controller))
        return PAK_ERROR_NO_PAK;
    if (!outPages)
        return -1;
    *outPages = g_PakDirCache[controller].freeBytes / PAK_PAGE_BYTES;
    return 0;
}

int32_t PakFreeExtension(int32_t controller, char* outExtension)
{
    if (!PakReady(controller))
        return PAK_ERROR_NO_PAK;
    if (!outExtension)
        return -1;
    uint32_t usedLetters = 0;
    for (int32_t note = 0; note < PAK_NOTE_COUNT; ++note) {
        int32_t used = 0, pages = 0, gameCode = 0;
        uint16_t company = 0;
        char name[PAK_NAME_CODES];
        char extension[PAK_EXTENSION_CODES];
        if (PakGetNoteInfo(controller, note, &used, name, extension, &pages, &company,
                           &gameCode) != 0)
            return -1;
        if (used && extension[0] >= 'A' && extension[0] <= 'P')
            usedLetters |= 1u << (extension[0] - 'A');
    }
    for (int32_t letter = 0; letter < PAK_NOTE_COUNT; ++letter) {
        if ((usedLetters & (1u << letter)) == 0) {
            outExtension[0] = static_cast<char>('A' + letter);
            outExtension[1] = outExtension[2] = outExtension[3] = 0;
            return 0;
        }
    }
    return -1;
}

int32_t BytesToPakPages(uint32_t bytes)
{
    return static_cast<int32_t>((static_cast<uint64_t>(bytes) + 255) >> 8);
}

uint32_t SaveCrc32(const void* data, uint32_t length, uint32_t seed)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = ~seed;
    for (uint32_t i = 0; i < length; ++i)
        crc = CRC_TABLE.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PakNameToAscii(const uint8_t* codes, char* outChars, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        outChars[i] = codes[i] < PAK_CHARSET_CODES ? PakCharset[codes[i]] : '~';
}

int32_t PakNameHasForeign(const char* chars, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (chars[i] == '~')
            return 1;
    }
    return 0;
}

void PakNoteNameCopy(char* out, uint32_t outSize, const char* name)
{
    if (outSize == 0)
        return;
    std::snprintf(out, outSize, "%s", name);
}

int32_t PakNoteNameEqual(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int32_t>(*x) - static_cast<int32_t>(*y);
}

int32_t PakNoteNameCompare(const char* a, const char* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return static_cast<int32_t>(x) - static_cast<int32_t>(y);
        if (x == 0)
            return 0;
    }
    return 0;
}

void ClearPakChecked()
{
    g_PakChecked = 0;
}

void PakSetStoreRoutines(const PakStoreRoutines* routines)
{
    g_PakStore = routines ? routines : &g_PakStoreAdapters;
}
