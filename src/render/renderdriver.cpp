// renderdriver.cpp -- render driver discovery, binding, variables and the texture hand-over.
#include "render/renderdriver.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/report.h"
#include "data/dataimage.h"
#include "data/rnc.h"
#include "data/tables.h"
#include "platform/dynlib/dynlib.h"
#include "platform/dynlib/search.h"

// Discovers render driver libraries, binds the chosen one into the g_GfxDll function table and
// hands every texture in the data image over to it. FindRenderDrivers fills g_RenderDrivers from
// each library's info call. Once g_RenderDriver is chosen, BindRenderDriver or BindRenderDriverOps
// binds all required rows or none, and each driver call made here checks for a null entry.
// EnumerateTexturesToDriver numbers textures in a fixed order: the images of root entry 3, one
// built-in texture, then every tile of the picture sets in root entry 16. Wherever data is bad it
// hands over a placeholder, so later numbers never shift.
RenderDriverRecord g_RenderDrivers[GFXDLL_MAX_DRIVERS];
int32_t g_RenderDriverCount = 0;
int32_t g_RenderDriver = 0;
GfxDllOps g_GfxDll;

// Filled by ReadDriverStartVariables from driver variables 0 to 2; these defaults stand until
// then.
int32_t g_DriverGammaScale = 0;
int32_t g_DriverFillRects = 1;
int32_t g_DriverVariable2 = 0;

// Texture numbering set by EnumerateTexturesToDriver: images take 0 to count - 1, the built-in
// texture takes the next number, and picture tiles take the numbers after that.
int32_t g_ImageTextureCount = 0;
int32_t g_BuiltinTexture = 0;
int32_t g_FirstPictureTexture = 1;

namespace {

RenderDriverReportHandler s_ReportHandler = nullptr;
std::string s_Folder;                          // "" = the executable's folder
// Held open while g_GfxDll points into it; null when the ops came from BindRenderDriverOps or
// nothing is bound.
plat::dynlib::Library* s_Bound = nullptr;      // kept while the driver is in use
// Lets the missing-DumpScreen note appear once per binding.
bool s_DumpScreenLogged = false;
int32_t s_PictureSetCount = 0;
// The first texture number of each picture set, kept for at most MAX_PICTURE_SETS sets.
int32_t s_PictureSetFirst[MAX_PICTURE_SETS];

constexpr const char* DRIVER_PATTERN = "Video_*.so*";
constexpr const char* LINK_ERROR = "Error: Couldn't link to DLL function: ";

// GfxGetTextureSet returns this in place of a null table, so callers always get readable bytes.
alignas(4) const uint8_t EMPTY_TABLE[8] = {0, 0, 0, 0, 8, 0, 0, 0};

void Report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportLine(s_ReportHandler, format, args);
    va_end(args);
}

// A library path in the driver folder; only the file name of a stored name is used, so a
// record cannot point outside the folder.
std::string LibraryPath(const char* name)
{
    // Only '/' counts as a separator: "sub/Video_gl.so" becomes the folder plus "/Video_gl.so".
    const char* slash = strrchr(name, '/');
    return RenderDriverFolder() + "/" + (slash ? slash + 1 : name);
}

// ---- Binding table ------------------------------------------------------------------------
struct BindRow {
    const char* name;
    size_t offset;       // of the pointer in GfxDllOps
    bool required;       // the program calls it without checking
};

#define GFX_ROW(field, required) {"GFXDLL_" #field, offsetof(GfxDllOps, field), required}
const BindRow BIND_ROWS[] = {
    GFX_ROW(InitializeDriver, true),        GFX_ROW(ProcessDisplayList, true),
    GFX_ROW(BeginScene, true),              GFX_ROW(EndScene, true),
    GFX_ROW(ToggleOption, false),           GFX_ROW(GetOptionStatus, false),
    GFX_ROW(StartFrameTiming, false),       GFX_ROW(WaitAndGetFrameMSTime, true),
    GFX_ROW(DumpScreen, false),             GFX_ROW(changeViewportSize, false),
    GFX_ROW(ShutdownDriver, true),          GFX_ROW(ShowWindowsDisplay, true),
    GFX_ROW(SetZPlanes, false),             GFX_ROW(StartTextureEnumeration, true),
    GFX_ROW(EnumerateTexture, true),        GFX_ROW(FinishTextureEnumeration, true),
    GFX_ROW(GetTextureSetPtr, true),        GFX_ROW(CheckBloodColor, true),
    GFX_ROW(DoSettingsDialog, false),       GFX_ROW(SetCapsBits, true),
    GFX_ROW(FlushTextureCache, true),       GFX_ROW(SetDLLVariables, true),
};
#undef GFX_ROW

// Binds every row through lookup; false when a required one is missing (all missing are logged).
template <typename Lookup>
bool BindRows(Lookup lookup)
{
    // Built in a local so that g_GfxDll goes from empty to filled in one assignment; optional rows
    // stay null when missing.
    GfxDllOps ops{};
    bool complete = true;
    for (const BindRow& row : BIND_ROWS) {
        void* operation = lookup(row.name);
        if (!operation) {
            Report("%s%s", LINK_ERROR, row.name);
            if (row.required) complete = false;
        }
        // The looked-up pointer is written into the field at its offset, null included.
        memcpy(reinterpret_cast<uint8_t*>(&ops) + row.offset, &operation, sizeof operation);
    }
    // A missing required row leaves every entry null, so callers see one consistent unbound state.
    g_GfxDll = complete ? ops : GfxDllOps{};
    s_DumpScreenLogged = false;
    return complete;
}

const void* ChosenDriverData()
{
    // Out of range, or with no driver data, the driver gets null.
    if (g_RenderDriver < 0 || g_RenderDriver >= g_RenderDriverCount) return nullptr;
    const RenderDriverRecord& r = g_RenderDrivers[g_RenderDriver];
    return r.hasDriverData ? r.driverData : nullptr;
}

void TerminateTexts(RenderDriverRecord& r)
{
    // The names are written by the driver library; forcing the last byte to zero keeps each string
    // terminated.
    r.driverName[sizeof r.driverName - 1] = '\0';
    r.libraryName[sizeof r.libraryName - 1] = '\0';
    r.displayName[sizeof r.displayName - 1] = '\0';
}

// ---- Image reading ------------------------------------------------------------------------
uint32_t BigU16(const uint8_t* p)
{
    // Big-endian 16-bit read: bytes 0x01 0x02 give 258.
    return uint32_t{p[0]} << 8 | p[1];
}

// An offset table of the image read before the mapping: its place, size and offsets.
struct FileTable {
    uint32_t address = 0;
    uint32_t size = 0;
    std::vector<uint8_t> words;   // count and offsets
    int32_t count = -1;           // -1: no sound table there
};

// Reads the head of the table filling [address, address + size) and checks its offsets.
FileTable ReadFileTable(uint32_t address, uint32_t size)
{
    FileTable t;
    t.address = address;
    t.size = size;
    uint8_t countWord[4];
    if (size < 8 || ReadDataImage(countWord, address, 4) != 0) return t;
    const int32_t n = static_cast<int32_t>(ReadU32(countWord));
    // The count word and n + 2 words must fit in size; the 64-bit product keeps a huge n from
    // wrapping. For example, n = 3 needs 20 bytes.
    if (n < 0 || 4 * (uint64_t{static_cast<uint32_t>(n)} + 2) > size) return t;
    t.words.resize(4 * (static_cast<size_t>(n) + 2));
    if (ReadDataImage(t.words.data(), address, static_cast<uint32_t>(t.words.size())) != 0) return t;
    // count stays -1 when any check above failed; otherwise TableCount sets it.
    t.count = TableCount(ByteView{t.words.data(), static_cast<uint32_t>(t.words.size())});
    return t;
}

// Entry i of a table read from the file: its image address and size, inside the table's bytes.
bool FileEntry(const FileTable& t, int32_t i, uint32_t* address, uint32_t* size)
{
    if (i < 0 || i >= t.count) return false;
    const int32_t b = static_cast<int32_t>(ReadU32(t.words.data() + 4 + 4 * i));
    const int32_t e = static_cast<int32_t>(ReadU32(t.words.data() + 8 + 4 * i));
    // Offsets are relative to the table's start and must lie inside it in order: address 1000 with
    // b 16 and e 48 gives address 1016 and size 32.
    if (b < 0 || b > e || static_cast<uint32_t>(e) > t.size) return false;
    *address = t.address + static_cast<uint32_t>(b);
    *size = static_cast<uint32_t>(e - b);
    return true;
}

FileTable RootEntryTable(const FileTable& root, int32_t i)
{
    uint32_t address = 0;
    uint32_t size = 0;
    // A missing entry gives an empty table with count -1, which the loops below treat as no
    // entries.
    if (!FileEntry(root, i, &address, &size)) return FileTable{};
    return ReadFileTable(address, size);
}

// ---- Texture records ----------------------------------------------------------------------
constexpr int32_t ROOT_TEXTURE_SETS = 3;
constexpr int32_t ROOT_PICTURE_SETS = 16;
constexpr uint32_t PICTURE_SET_HEAD = 4;     // tile count, reserved word
constexpr uint32_t TILE_HEAD = 8;            // kind, 0, width, height, strip width
constexpr uint32_t PICTURE_SET_LIMIT = 8u << 20;

// A driver texture record around D pixel bytes (gfxdll.h); the pixels go at GFXDLL_RECORD_PIXELS.
std::vector<uint8_t> DriverRecord(uint8_t format, uint32_t width, uint32_t height, uint32_t d)
{
    // The record is zero-filled, so every byte not written below stays 0; width and height are
    // stored as single bytes.
    std::vector<uint8_t> r(d + GFXDLL_RECORD_OVERHEAD, 0);
    PutU32(&r[0], 3);
    PutU32(&r[4], 24);
    PutU32(&r[8], 32);
    PutU32(&r[12], d + 48);
    PutU32(&r[16], d + 56);
    r[24] = format;
    r[26] = static_cast<uint8_t>(width);
    r[27] = static_cast<uint8_t>(height);
    PutU32(&r[32], 1);
    PutU32(&r[36], 16);
    PutU32(&r[40], 16 + d);   // the end of the nested table's one entry
    PutU32(&r[d + 48], 0);
    PutU32(&r[d + 52], 8);
    return r;
}

uint8_t CheckerPixel(uint32_t x, uint32_t y)
{
    // Pixels alternate in 2 x 2 blocks: (0, 0) is 0x00, while (2, 0) and (0, 2) are 0xFF.
    return ((x / 2 + y / 2) & 1) ? 0xFF : 0x00;
}

std::vector<uint8_t> TilePlaceholder()
{
    const uint32_t n = PLACEHOLDER_SIZE;
    std::vector<uint8_t> r = DriverRecord(GFXDLL_FORMAT_I8, n, n, n * n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) r[GFXDLL_RECORD_PIXELS + y * n + x] = CheckerPixel(x, y);
    return r;
}

// An 8 x 8 texture set of one 8-bit intensity image (exponents -3: 1 << 3 = 8).
std::vector<uint8_t> ImagePlaceholder()
{
    const uint32_t n = PLACEHOLDER_SIZE;
    std::vector<uint8_t> t(16 + 8 + n * n, 0);
    PutU32(&t[0], 2);
    PutU32(&t[4], 16);
    PutU32(&t[8], 24);
    PutU32(&t[12], 24 + n * n);
    const uint8_t record[8] = {GFXDLL_FORMAT_I8, 1, 0xFD, 0xFD, 0, 0, 1, 0};
    memcpy(&t[16], record, sizeof record);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) t[24 + y * n + x] = CheckerPixel(x, y);
    return t;
}

// The built-in 16 x 16 texture: a soft round blob, dark, opaque at its centre and clear at its
// rim (intensity in the high nibble, alpha in the low).
std::vector<uint8_t> BuiltinTexture()
{
    std::vector<uint8_t> r = DriverRecord(GFXDLL_FORMAT_IA44, 16, 16, 256);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            // Offsets from the centre, in half pixels: x = 7 gives -1 and x = 0 gives -15.
            const int32_t dx = 2 * x - 15;
            const int32_t dy = 2 * y - 15;
            const int32_t d2 = dx * dx + dy * dy;   // in half pixels; the rim is at 16
            // Only the low alpha nibble is written, so intensity stays 0. The centre pixel (7, 7)
            // has d2 = 2 and alpha 15 x 254 / 256 = 14; the corners have d2 = 450 and alpha 0.
            const int32_t alpha = d2 >= 256 ? 0 : 15 * (256 - d2) / 256;
            r[GFXDLL_RECORD_PIXELS + static_cast<size_t>(y * 16 + x)] = static_cast<uint8_t>(alpha);
        }
    }
    return r;
}

// 1 when the unpacked bytes are a texture set whose image records all give sizes of 8..256.
bool SoundTextureSet(const uint8_t* data, uint32_t size)
{
    const ByteView set{data, size};
    ByteView records;
    // Entry 0 must hold whole 8-byte image records; bytes 2 and 3 of each record are signed size
    // exponents.
    if (TableCount(set) < 1 || !TableEntryView(set, 0, &records)) return false;
    if (records.size < 8 || records.size % 8 != 0) return false;
    for (uint32_t at = 0; at < records.size; at += 8) {
        for (uint32_t b = 2; b <= 3; ++b) {
            const int32_t e = static_cast<int8_t>(records.data[at + b]);
            if (e < -3 || e > 2) return false;   // 1 << (e + 6) outside 8..256
        }
    }
    return true;
}

struct Buffers {
    // Allocated once per hand-over and reused for every image.
    std::vector<uint8_t> stored = std::vector<uint8_t>(STORED_TEXTURE_LIMIT);
    std::vector<uint8_t> unpacked = std::vector<uint8_t>(UNPACKED_TEXTURE_LIMIT);
};

void HandOverImage(const FileTable& sets, int32_t i, Buffers& buffers, plat::Window* window)
{
    uint32_t address = 0;
    uint32_t size = 0;
    const char* fault = nullptr;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // The first failing check sets the reason, so each bad entry is reported once and then
    // replaced.
    if (!FileEntry(sets, i, &address, &size)) {
        fault = "no entry in the texture sets index";
    } else if (size > STORED_TEXTURE_LIMIT) {
        fault = "stored bytes over 400000";
    } else if (ReadDataImage(buffers.stored.data(), address, size) != 0) {
        fault = "cannot be read";
    } else {
        const RncResult unpacked = RncUnpack(buffers.stored.data(), size, buffers.unpacked.data(),
                                             buffers.unpacked.size());
        // Unpacked data is handed over as stored; packed data must unpack into the second buffer.
        if (unpacked.status == RncStatus::NotPacked) {
            data = buffers.stored.data();
            length = size;
        } else if (unpacked.status == RncStatus::Ok) {
            data = buffers.unpacked.data();
            length = unpacked.size;
        } else {
            fault = unpacked.status == RncStatus::TooLarge ? "unpacks to over 800000 bytes" : "does not unpack";
        }
        if (data && !SoundTextureSet(data, length)) fault = "not a texture set with sizes of 8 to 256";
    }
    if (fault) {
        // Each entry sends exactly one texture to the driver, placeholder or real, so later
        // numbers stay aligned with entries.
        Report("Texture %d: %s; an 8 x 8 placeholder takes its number", i, fault);
        const std::vector<uint8_t> placeholder = ImagePlaceholder();
        g_GfxDll.EnumerateTexture(placeholder.data(), static_cast<uint32_t>(placeholder.size()), window);
        return;
    }
    g_GfxDll.EnumerateTexture(data, length, window);
}

uint32_t RowBytes(uint32_t kind, uint32_t pixels)
{
    // Kind 0 is 16-bit, kind 1 is 4-bit and any other kind is 8-bit, so 16 pixels take 32, 8 or 16
    // bytes.
    if (kind == 0) return 2 * pixels;
    if (kind == 1) return pixels / 2;
    return pixels;
}

uint8_t TileFormat(uint32_t kind)
{
    if (kind == 0) return GFXDLL_FORMAT_RGBA5551;
    if (kind == 1) return GFXDLL_FORMAT_I4;
    return GFXDLL_FORMAT_I8;
}

// Converts the tile at set[at...]; its stored bytes end at *end. Null (with why) when the tile is
// unusable; *end is 0 when its bytes cannot even be found (the set's later tiles are lost too).
bool ConvertTile(const uint8_t* set, uint32_t setSize, uint32_t at, std::vector<uint8_t>* out,
                 uint32_t* end, const char** why)
{
    *end = 0;
    // The second test subtracts from setSize only once the first has ruled out setSize <
    // TILE_HEAD, so the unsigned arithmetic cannot wrap.
    if (setSize < TILE_HEAD || at > setSize - TILE_HEAD) {
        *why = "header past the set's end";
        return false;
    }
    const uint32_t kind = set[at];
    const uint32_t width = BigU16(set + at + 2);
    const uint32_t height = BigU16(set + at + 4);
    const uint32_t strip = BigU16(set + at + 6);
    if (strip == 0 || strip % 2 != 0) {
        *why = "strip width not a positive even number";
        return false;
    }
    // Width rounds up to a multiple of 16 and is cut into strips: width 20 with strip 8 gives 32
    // pixels in 4 strips.
    const uint32_t rounded = (width + 15) & ~15u;
    const uint32_t strips = (rounded + strip - 1) / strip;
    const uint32_t stripRow = RowBytes(kind, strip);
    const uint32_t maskRow = kind == 0 ? strip / 2 : 0;
    // Each strip stores height rows of pixels and, for kind 0, height rows of mask of strip / 2
    // bytes. For example, kind 0 with 4 strips of 8 and height 10 takes 4 x 10 x (16 + 4) = 800
    // bytes.
    const uint64_t stored = uint64_t{strips} * height * (stripRow + maskRow);
    if (stored > setSize - TILE_HEAD - at) {
        *why = "pixels past the set's end";
        return false;
    }
    *end = at + TILE_HEAD + static_cast<uint32_t>(stored);
    if (width == 0 || height == 0 || rounded > TILE_MAX_WIDTH || height > TILE_MAX_HEIGHT) {
        *why = "size outside 1..240 x 1..255";
        return false;
    }

    const uint32_t outRow = RowBytes(kind, rounded);
    *out = DriverRecord(TileFormat(kind), rounded, height, outRow * height);
    uint8_t* pixels = out->data() + GFXDLL_RECORD_PIXELS;
    const uint8_t* stripData = set + at + TILE_HEAD;
    for (uint32_t k = 0; k < strips; ++k) {
        const uint32_t first = k * stripRow;
        // The last strip is clipped to the row: kind 0 with rounded width 32 (64 bytes) and strip
        // 24 (48 bytes) copies 48 bytes, then 16.
        const uint32_t copy = outRow - first < stripRow ? outRow - first : stripRow;
        const uint8_t* mask = stripData + size_t{height} * stripRow;
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = pixels + size_t{y} * outRow + first;
            memcpy(row, stripData + size_t{y} * stripRow, copy);
            // Transparent pixels: a clear mask bit clears the pixel's alpha bit (bit 0 of its
            // second byte); bit 7 masks the pair's first pixel, bit 3 its second.
            // (16-bit strips are whole pairs: copy is a multiple of 4.)
            for (uint32_t p = 0; kind == 0 && p < copy / 4; ++p) {
                const uint8_t m = mask[size_t{y} * maskRow + p];
                if (!(m & 0x80)) row[4 * p + 1] &= 0xFE;
                if (!(m & 0x08)) row[4 * p + 3] &= 0xFE;
            }
        }
        // Strips follow one another, each with its pixel rows first and its mask rows after.
        stripData += size_t{height} * (stripRow + maskRow);
    }
    return true;
}

void HandOverPictureSet(const FileTable& index, int32_t s, uint32_t tiles, std::vector<uint8_t>& buffer,
                        plat::Window* window)
{
    uint32_t address = 0;
    uint32_t size = 0;
    // A set that cannot be read or is oversized still hands over one placeholder for each counted
    // tile.
    bool readable = FileEntry(index, s, &address, &size) && size <= PICTURE_SET_LIMIT;
    if (readable) {
        // The buffer only ever grows and is shared by all sets.
        if (buffer.size() < size) buffer.resize(size);
        readable = ReadDataImage(buffer.data(), address, size) == 0;
    }
    uint32_t at = PICTURE_SET_HEAD;
    for (uint32_t t = 0; t < tiles; ++t) {
        std::vector<uint8_t> record;
        const char* why = "picture set cannot be read";
        uint32_t end = 0;
        // When the tile position is lost (at is 0), conversion is skipped without a report; the
        // loss was reported for the tile that caused it.
        if (readable && at != 0 && ConvertTile(buffer.data(), size, at, &record, &end, &why)) {
            g_GfxDll.EnumerateTexture(record.data(), 0, window);
        } else {
            if (at != 0) Report("Picture set %d, tile %u: %s; an 8 x 8 placeholder takes its number", s, t, why);
            const std::vector<uint8_t> placeholder = TilePlaceholder();
            g_GfxDll.EnumerateTexture(placeholder.data(), 0, window);
        }
        at = end;   // 0 once the tiles can no longer be found: reported once above
    }
}

} // namespace

// ---- Discovery and binding ------------------------------------------------------------------
void SetRenderDriverReportHandler(RenderDriverReportHandler handler)
{
    s_ReportHandler = handler;
}

void SetRenderDriverFolder(const char* hostFolder)
{
    s_Folder = hostFolder ? hostFolder : "";
}

std::string RenderDriverFolder()
{
    return s_Folder.empty() ? plat::dynlib::ExecutableFolder() : s_Folder;
}

namespace {
std::string s_PreferredDriver;
}

void SetPreferredRenderDriver(const char* driverName) { s_PreferredDriver = driverName != nullptr ? driverName : ""; }

const char* PreferredRenderDriver() { return s_PreferredDriver.c_str(); }

int32_t FindRenderDrivers(plat::Window* window)
{
    // Whole records are cleared, not only the flag words: a library that claims more records
    // than it wrote leaves the rest empty rather than stale.
    memset(g_RenderDrivers, 0, sizeof g_RenderDrivers);
    g_RenderDriverCount = 0;
    const std::string folder = RenderDriverFolder();
    for (const std::string& file : plat::dynlib::FindFiles(folder, DRIVER_PATTERN)) {
        // The name up to its first dot is reloaded as a .so file: "Video_gl.so.1" loads
        // "Video_gl.so".
        const std::string base = file.substr(0, file.find('.'));
        plat::dynlib::Library* library = plat::dynlib::Load(folder + "/" + base + ".so");
        if (!library) continue;
        auto info = reinterpret_cast<GfxGetDriverInfoFn>(plat::dynlib::Bind(library, "GFXDLL_GetDriverInfo"));
        if (!info) {
            Report("%sGFXDLL_GetDriverInfo", LINK_ERROR);
            plat::dynlib::Unload(library);
            continue;
        }
        const int32_t free = GFXDLL_MAX_DRIVERS - g_RenderDriverCount;
        // The library writes into the free slots that follow the records already filled, under its
        // base name.
        int32_t filled = info(window, &g_RenderDrivers[g_RenderDriverCount], base.c_str(), free);
        // A claim outside 0..free is clamped: a negative claim keeps nothing and too many keeps
        // only the free slots.
        if (filled < 0 || filled > free) {
            Report("Driver library %s claims %d records of %d free", file.c_str(), filled, free);
            filled = filled < 0 ? 0 : free;
        }
        for (int32_t i = 0; i < filled; ++i) TerminateTexts(g_RenderDrivers[g_RenderDriverCount + i]);
        g_RenderDriverCount += filled;
        // The library is unloaded once its records are stored; binding loads it again by name.
        plat::dynlib::Unload(library);
    }
    return g_RenderDriverCount;
}

int32_t BindRenderDriver()
{
    // Any earlier binding is dropped first, so a failure here leaves nothing bound.
    UnbindRenderDriver();
    if (g_RenderDriver < 0 || g_RenderDriver >= g_RenderDriverCount) return 0;
    plat::dynlib::Library* library = plat::dynlib::Load(LibraryPath(g_RenderDrivers[g_RenderDriver].libraryName));
    if (!library) return 0;
    if (!BindRows([library](const char* name) { return plat::dynlib::Bind(library, name); })) {
        plat::dynlib::Unload(library);
        return 0;
    }
    s_Bound = library;
    return 1;
}

int32_t BindRenderDriverOps(GfxResolveFn resolve)
{
    UnbindRenderDriver();
    // For ops supplied by a resolver rather than a loaded library; s_Bound stays null.
    return BindRows([resolve](const char* name) { return resolve(name); }) ? 1 : 0;
}

void UnbindRenderDriver()
{
    // The ops are cleared before the unload, so no pointer into unloaded code remains.
    g_GfxDll = GfxDllOps{};
    if (s_Bound) plat::dynlib::Unload(s_Bound);
    s_Bound = nullptr;
}

int32_t InitializeRenderDriver(plat::Window* window, int32_t width, int32_t height, int32_t* word,
                               int32_t* flag)
{
    if (!g_GfxDll.InitializeDriver) return 0;
    // 0 when no driver is bound.
    return g_GfxDll.InitializeDriver(window, ChosenDriverData(), width, height, word, flag);
}

int32_t RenderDriverSettingsDialog(plat::Window* launcher, int32_t flag)
{
    if (g_RenderDriver < 0 || g_RenderDriver >= g_RenderDriverCount) return 0;
    // Loads its own handle, separate from the binding, and unloads it before returning.
    plat::dynlib::Library* library = plat::dynlib::Load(LibraryPath(g_RenderDrivers[g_RenderDriver].libraryName));
    if (!library) return 0;
    auto dialog = reinterpret_cast<GfxDoSettingsDialogFn>(plat::dynlib::Bind(library, "GFXDLL_DoSettingsDialog"));
    int32_t answer = 0;
    if (dialog) {
        answer = dialog(nullptr, launcher, ChosenDriverData(), flag);
    } else {
        Report("%sGFXDLL_DoSettingsDialog", LINK_ERROR);
    }
    plat::dynlib::Unload(library);
    return answer;
}

void RenderDriverDumpScreen()
{
    if (g_GfxDll.DumpScreen) {
        g_GfxDll.DumpScreen();
    } else if (!s_DumpScreenLogged) {
        s_DumpScreenLogged = true;
        Report("The render driver cannot save screen grabs (no GFXDLL_DumpScreen)");
    }
}

// ---- Driver variables -----------------------------------------------------------------------
int32_t GetDriverVariable(int32_t number)
{
    int32_t value = 0;
    // 0 when no driver is bound or the driver leaves value untouched.
    if (g_GfxDll.SetDLLVariables) g_GfxDll.SetDLLVariables(GFXDLL_VARIABLE_GET, number, &value);
    return value;
}

void SetDriverVariable(int32_t number, int32_t value)
{
    if (g_GfxDll.SetDLLVariables) g_GfxDll.SetDLLVariables(GFXDLL_VARIABLE_SET, number, &value);
}

void SetDriverStartVariables(int32_t detail, int32_t filter, int32_t mipmap)
{
    SetDriverVariable(4, detail);
    SetDriverVariable(5, filter);
    SetDriverVariable(6, mipmap);
}

void ReadDriverStartVariables()
{
    // Variable 0 is rescaled from a base of 100 to 128: 100 gives 128 and 75 gives 96.
    g_DriverGammaScale = GetDriverVariable(0) * 128 / 100;
    g_DriverFillRects = GetDriverVariable(1);
    g_DriverVariable2 = GetDriverVariable(2);
}

// ---- Textures -------------------------------------------------------------------------------
int32_t PictureSetCount()
{
    return s_PictureSetCount;
}

int32_t PictureSetFirstTexture(int32_t set)
{
    // -1 for sets past the count or past the kept first numbers.
    if (set < 0 || set >= s_PictureSetCount || set >= MAX_PICTURE_SETS) return -1;
    return s_PictureSetFirst[set];
}

int32_t EnumerateTexturesToDriver(plat::Window* window)
{
    // The root table spans the whole file, starting at address 0.
    const FileTable root = ReadFileTable(0, static_cast<uint32_t>(DataImageFileSize()));
    if (root.count < 0) Report("Texture hand-over: the data image has no root table");
    const FileTable sets = RootEntryTable(root, ROOT_TEXTURE_SETS);
    const FileTable pictures = RootEntryTable(root, ROOT_PICTURE_SETS);
    const int32_t images = sets.count < 0 ? 0 : sets.count;

    // Tile counts head each picture set; an unreadable head counts no tiles.
    const int32_t setCount = pictures.count < 0 ? 0 : pictures.count;
    std::vector<uint32_t> tiles(static_cast<size_t>(setCount), 0);
    int64_t tileTotal = 0;
    for (int32_t s = 0; s < setCount; ++s) {
        uint32_t address = 0;
        uint32_t size = 0;
        uint8_t head[2];
        if (FileEntry(pictures, s, &address, &size) && size >= PICTURE_SET_HEAD &&
            ReadDataImage(head, address, 2) == 0) {
            tiles[static_cast<size_t>(s)] = BigU16(head);
            // Every tile starts with its own head: a count the set's bytes cannot hold is damage,
            // and would otherwise have the driver take a placeholder for each counted tile.
            if (tiles[static_cast<size_t>(s)] > (size - PICTURE_SET_HEAD) / TILE_HEAD) {
                Report("Picture set %d: %u tiles cannot fit in its %u bytes; it has no tiles", s,
                       tiles[static_cast<size_t>(s)], size);
                tiles[static_cast<size_t>(s)] = 0;
            }
        } else {
            Report("Picture set %d: no readable head; it has no tiles", s);
        }
        // Texture numbers are int32: tiles that would carry them past its range are not counted.
        if (tileTotal + tiles[static_cast<size_t>(s)] > INT32_MAX - int64_t{images} - 1) {
            Report("Picture set %d: %u tiles would number textures past %d; it has no tiles", s,
                   tiles[static_cast<size_t>(s)], INT32_MAX);
            tiles[static_cast<size_t>(s)] = 0;
        }
        tileTotal += tiles[static_cast<size_t>(s)];
    }
    if (setCount > MAX_PICTURE_SETS)
        Report("Picture sets: %d in the image, first texture numbers kept for %d", setCount, MAX_PICTURE_SETS);

    g_ImageTextureCount = images;
    g_BuiltinTexture = images;
    g_FirstPictureTexture = images + 1;
    // Only the first MAX_PICTURE_SETS sets keep a first number, but all setCount sets are handed
    // over below.
    s_PictureSetCount = setCount < MAX_PICTURE_SETS ? setCount : MAX_PICTURE_SETS;
    int32_t next = g_FirstPictureTexture;
    for (int32_t s = 0; s < s_PictureSetCount; ++s) {
        s_PictureSetFirst[s] = next;
        next += static_cast<int32_t>(tiles[static_cast<size_t>(s)]);
    }
    // Images, the built-in texture and every counted tile; this count is returned even when no
    // driver is bound.
    const int32_t count = static_cast<int32_t>(tileTotal) + images + 1;
    if (!g_GfxDll.StartTextureEnumeration) return count;

    // BindRows sets the required rows all or none, which the later enumeration calls rely on. A
    // nonzero answer skips the hand-over.
    if (g_GfxDll.StartTextureEnumeration(count, window, DataImageFileTime()) == 0) {
        Buffers buffers;
        for (int32_t i = 0; i < images; ++i) HandOverImage(sets, i, buffers, window);
        const std::vector<uint8_t> builtin = BuiltinTexture();
        g_GfxDll.EnumerateTexture(builtin.data(), 0, window);
        std::vector<uint8_t> setBuffer;
        for (int32_t s = 0; s < setCount; ++s)
            HandOverPictureSet(pictures, s, tiles[static_cast<size_t>(s)], setBuffer, window);
        g_GfxDll.FinishTextureEnumeration(window);
    }
    // Runs for every image whether or not the hand-over took place.
    for (int32_t i = 0; i < images; ++i) g_GfxDll.CheckBloodColor(i, 1);
    return count;
}

const uint8_t* GfxGetTextureSet(int32_t number, int32_t* scratch, const void* ref)
{
    if (!g_GfxDll.GetTextureSetPtr) return EMPTY_TABLE;
    const uint8_t* table = g_GfxDll.GetTextureSetPtr(number, scratch, ref);
    // Never null: a missing driver or a missing table gives the empty table.
    return table ? table : EMPTY_TABLE;
}
