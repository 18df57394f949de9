// softdriver.cpp -- Video_Soft's operations: textures kept, lists walked with the shared
// checked walker and drawn command by command, frames shown, written as PNG and grabbed.
#include "drivers/soft/softdriver.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/common/bytes.h"
#include "drivers/common/dlwalk.h"
#include "drivers/common/texstore.h"
#include "drivers/soft/softraster.h"

namespace {

// Variables beyond the program's 0-6, as Video_Null answers them.
constexpr int32_t PROGRAM_VARIABLES = 7;
constexpr int32_t VARIABLE_FRAME_MS = 7;
constexpr int32_t VARIABLE_FRAMES = 100;
constexpr int32_t VARIABLE_LISTS = 101;
constexpr int32_t VARIABLE_COMMANDS = 102;
constexpr int32_t VARIABLE_TEXTURES = 103;
constexpr int32_t VARIABLE_FAULTS = 104;
constexpr int32_t GRAB_NUMBERS = 10000;   // grab0000.png .. grab9999.png

struct SoftDriver {
    std::mutex lock;   // everything below: the main and the game thread both call in
    TextureStore textures;
    std::vector<DlArena> arenas;
    SoftRaster raster;
    uint32_t shown[SOFT_PIXELS];
    int32_t variables[PROGRAM_VARIABLES] = {100, 1, 0, 0, 0, 2, 0};
    std::string outputFolder;
    int32_t every = SOFT_DEFAULT_EVERY;
    uint32_t frames = 0;
    uint32_t lists = 0;
    uint32_t commands = 0;
    uint32_t faults = 0;
    uint32_t written = 0;
    bool writeFailed = false;   // reported once
    // The texture rectangle being assembled: the index of its 0xE4 command.
    uint32_t rectIndex = 0;
    std::atomic<uint32_t> frameMs{SOFT_FRAME_MS};
    std::atomic<int32_t> desktopShown{0};
    SoftPresentFn present = nullptr;
    void* presentContext = nullptr;
};

SoftDriver s_Soft;

int32_t Field12(uint32_t word, int shift)
{
    return static_cast<int32_t>((word >> shift) & 0xFFF);
}

// ---- Commands -------------------------------------------------------------------------------
// Each runs under the driver's lock, on a command the walker has checked.

using CommandFn = void (*)(SoftDriver& d, const DlCommandView& c, const DlWalkState& state);

void DoMatrix(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    float m[16];
    for (int k = 0; k < 16; ++k) m[k] = DriverReadF32(c.target + 4 * k);
    const uint32_t flags = (c.w0 >> 8) & 0xFF;
    if (flags == (DL_W0_PROJECTION_MATRIX >> 8 & 0xFF)) memcpy(d.raster.projection, m, sizeof m);
    else memcpy(d.raster.model, m, sizeof m);
}

void DoMoveMemory(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    SoftRaster& r = d.raster;
    switch ((c.w0 >> 8) & 0xFF) {
    case DL_MOVE_SLOT_VIEWPORT: memcpy(r.viewport, c.target, sizeof r.viewport); break;
    case DL_MOVE_SLOT_LIGHT:
        memcpy(r.lightColour, c.target, sizeof r.lightColour);
        memcpy(r.lightDirection, c.target + 8, sizeof r.lightDirection);
        break;
    case DL_MOVE_SLOT_AMBIENT: memcpy(r.ambient, c.target, sizeof r.ambient); break;
    default: break;
    }
}

void DoVertices(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    SoftRasterLoadVertices(d.raster, c.target, (c.w0 >> 8) & 0xFF, (c.w0 >> 16) & 0xFF);
}

void DoTextureSelect(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    const uint32_t number = DlSelectTexture(c.w0);
    SoftRaster& r = d.raster;
    r.clampS = (c.w0 & DL_SELECT_CLAMP_S) != 0;
    r.clampT = (c.w0 & DL_SELECT_CLAMP_T) != 0;
    r.texture = SoftTexture{};
    if (number >= d.textures.textures.size()) return;
    const std::vector<uint8_t>& bytes = d.textures.textures[number];
    r.texture = SoftTextureView(bytes.data(), bytes.size(), d.textures.sizesPassed[number] == 0,
                                DlSelectImage(c.w1), DlSelectPalette(c.w1));
}

void DoModeWord(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    d.raster.modeWord = c.w1;
}

void DoTriangle(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    SoftRasterTriangle(d.raster, (c.w1 >> 8) & 0xFF, (c.w1 >> 16) & 0xFF, c.w1 >> 24);
}

void DoTwoTriangles(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    SoftRasterTriangle(d.raster, (c.w0 >> 8) & 0xFF, (c.w0 >> 16) & 0xFF, c.w0 >> 24);
    SoftRasterTriangle(d.raster, (c.w1 >> 8) & 0xFF, (c.w1 >> 16) & 0xFF, c.w1 >> 24);
}

void DoLine(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    SoftRasterLine(d.raster, DlLineSlotA(c.w1), DlLineSlotB(c.w1));
}

void DoTexCoords(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    SoftRasterSetTexCoords(d.raster, (c.w0 >> 16) & 0xFF, static_cast<int16_t>(c.w1 >> 16),
                           static_cast<int16_t>(c.w1 & 0xFFFF));
}

void DoClearGeometry(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    d.raster.geometryMode &= ~c.w1;
}

void DoSetGeometry(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    d.raster.geometryMode |= c.w1;
}

void DoRenderMode(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    d.raster.renderMode = c.w1;
}

void DoOtherMode(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    d.raster.otherMode = DlApplyOtherMode(d.raster.otherMode, c.w0, c.w1);
}

void DoTexture(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    d.raster.texturing = DlTextureOn(c.w0);
    if (d.raster.texturing) {
        d.raster.scaleS = DlTextureScaleS(c.w1);
        d.raster.scaleT = DlTextureScaleT(c.w1);
    }
}

void DoMoveWord(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    if (((c.w0 >> 24) & 0xFF) != DL_MOVE_WORD_LIGHTS) return;
    d.raster.lightCount = (c.w1 & 0xFFFF) >= 32 ? DlLightCount(c.w1) : 0;
}

// Corners in quarter pixels: upper left in word 0, the last pixel inside in word 1 (the
// program's full-screen scissor names pixel 319, 239).
void DoScissor(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    int32_t* s = d.raster.scissor;
    s[0] = std::min(Field12(c.w0, 8) / 4, SOFT_WIDTH);
    s[1] = std::min(Field12(c.w0, 20) / 4, SOFT_HEIGHT);
    s[2] = std::min(Field12(c.w1, 8) / 4, SOFT_WIDTH - 1);
    s[3] = std::min(Field12(c.w1, 20) / 4, SOFT_HEIGHT - 1);
}

void DoFillRect(SoftDriver& d, const DlCommandView& c, const DlWalkState&)
{
    SoftRasterFillRect(d.raster, Field12(c.w1, 8) & 0x3FF, Field12(c.w1, 20) & 0x3FF, Field12(c.w0, 8) & 0x3FF,
                       Field12(c.w0, 20) & 0x3FF);
}

void DoFillColour(SoftDriver& d, const DlCommandView& c, const DlWalkState&) { d.raster.fill = c.w1; }
void DoFogColour(SoftDriver& d, const DlCommandView& c, const DlWalkState&) { d.raster.fog = c.w1; }
void DoBlendColour(SoftDriver& d, const DlCommandView& c, const DlWalkState&) { d.raster.blend = c.w1; }
void DoPrimColour(SoftDriver& d, const DlCommandView& c, const DlWalkState&) { d.raster.prim = c.w1; }
void DoEnvColour(SoftDriver& d, const DlCommandView& c, const DlWalkState&) { d.raster.env = c.w1; }

// A texture rectangle is three commands in a row: 0xE4 corners, 0xB4 position, 0xB3 steps.
void DoTextureRect(SoftDriver& d, const DlCommandView& c, const DlWalkState& state)
{
    d.raster.rectCorners[0] = c.w0;
    d.raster.rectCorners[1] = c.w1;
    d.raster.rectPending = true;
    d.rectIndex = state.index;
}

void DoTexRectPosition(SoftDriver& d, const DlCommandView& c, const DlWalkState& state)
{
    if (!d.raster.rectPending || state.index != d.rectIndex + 1) {
        d.raster.rectPending = false;
        return;
    }
    d.raster.rectPosition[0] = static_cast<int16_t>(c.w1 >> 16);
    d.raster.rectPosition[1] = static_cast<int16_t>(c.w1 & 0xFFFF);
}

void DoTexRectSteps(SoftDriver& d, const DlCommandView& c, const DlWalkState& state)
{
    SoftRaster& r = d.raster;
    if (!r.rectPending || state.index != d.rectIndex + 2) {
        r.rectPending = false;
        return;
    }
    r.rectPending = false;
    SoftRasterTextureRect(r, Field12(r.rectCorners[1], 8), Field12(r.rectCorners[1], 20), Field12(r.rectCorners[0], 8),
                          Field12(r.rectCorners[0], 20), r.rectPosition[0], r.rectPosition[1],
                          static_cast<uint16_t>(c.w1 >> 16), static_cast<uint16_t>(c.w1 & 0xFFFF));
}

struct CommandRow {
    uint8_t opcode;
    CommandFn run;
};

// Commands that draw or change the drawing state; every other checked command changes nothing
// here (calls, ends, syncs, the depth and colour images, clip ratios).
const CommandRow COMMANDS[] = {
    {DL_OP_MATRIX, DoMatrix},
    {DL_OP_MOVE_MEMORY, DoMoveMemory},
    {DL_OP_VERTEX, DoVertices},
    {DL_OP_TEXTURE_SELECT, DoTextureSelect},
    {DL_OP_MODE_WORD, DoModeWord},
    {DL_OP_TRIANGLE2, DoTwoTriangles},
    {DL_OP_LINE, DoLine},
    {DL_OP_TEXCOORD, DoTexCoords},
    {DL_OP_CLEAR_GEOMETRY, DoClearGeometry},
    {DL_OP_SET_GEOMETRY, DoSetGeometry},
    {DL_OP_RENDER_MODE, DoRenderMode},
    {DL_OP_OTHER_MODE, DoOtherMode},
    {DL_OP_TEXTURE, DoTexture},
    {DL_OP_MOVE_WORD, DoMoveWord},
    {DL_OP_TRIANGLE, DoTriangle},
    {DL_OP_SCISSOR, DoScissor},
    {DL_OP_FILL_RECT, DoFillRect},
    {DL_OP_FILL_COLOUR, DoFillColour},
    {DL_OP_FOG_COLOUR, DoFogColour},
    {DL_OP_BLEND_COLOUR, DoBlendColour},
    {DL_OP_PRIM_COLOUR, DoPrimColour},
    {DL_OP_ENV_COLOUR, DoEnvColour},
    {DL_OP_TEXTURE_RECT, DoTextureRect},
    {DL_OP_TEXRECT_POSITION, DoTexRectPosition},
    {DL_OP_TEXRECT_STEPS, DoTexRectSteps},
};

void Visit(void* context, const DlCommandView& c, const DlWalkState& state)
{
    SoftDriver& d = *static_cast<SoftDriver*>(context);
    for (const CommandRow& row : COMMANDS) {
        if (row.opcode == c.opcode) {
            row.run(d, c, state);
            return;
        }
    }
}

// ---- Frames ---------------------------------------------------------------------------------

void StartFrame(SoftDriver& d)
{
    SoftRasterClear(d.raster);
    SoftRasterResetState(d.raster);
}

// Under the lock. Reports the first failure only, so that a full disk does not flood the log.
void WriteFrame(SoftDriver& d, const char* path)
{
    if (SoftWritePng(path, d.shown)) {
        ++d.written;
    } else if (!d.writeFailed) {
        d.writeFailed = true;
        fprintf(stderr, "Video_Soft: can't write %s\n", path);
    }
}

bool FileExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

void ReadEnvironment(SoftDriver& d)
{
    const char* folder = getenv("VIDEO_SOFT_DIR");
    const char* every = getenv("VIDEO_SOFT_EVERY");
    d.outputFolder = folder ? folder : "";
    d.every = SOFT_DEFAULT_EVERY;
    if (every && *every) {
        char* end = nullptr;
        const long n = strtol(every, &end, 10);
        if (end && *end == '\0' && n > 0 && n <= 1000000) d.every = static_cast<int32_t>(n);
    }
    if (!d.outputFolder.empty() && mkdir(d.outputFolder.c_str(), 0755) != 0 && errno != EEXIST)
        fprintf(stderr, "Video_Soft: can't make %s\n", d.outputFolder.c_str());
}

} // namespace

// ---- Operations -----------------------------------------------------------------------------

int32_t SoftOfferDriverRecord(RenderDriverRecord* records, int32_t freeRecords, const char* name,
                              const char* displayName, int32_t sortKey)
{
    if (!records || freeRecords < 1) return 0;
    RenderDriverRecord& r = records[0];
    memset(&r, 0, sizeof r);
    snprintf(r.driverName, sizeof r.driverName, "%s", name);
    snprintf(r.libraryName, sizeof r.libraryName, "%s.so", name);
    snprintf(r.displayName, sizeof r.displayName, "%s", displayName);
    r.sortKey = sortKey;
    return 1;
}

int32_t SoftGetDriverInfo(plat::Window*, RenderDriverRecord* records, const char*, int32_t freeRecords)
{
    return SoftOfferDriverRecord(records, freeRecords, "Video_Soft", "Software (PNG frames)", SOFT_SORT_KEY);
}

int32_t SoftInitializeDriver(plat::Window*, const void*, int32_t, int32_t, int32_t*, int32_t* flag)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    ReadEnvironment(s_Soft);
    StartFrame(s_Soft);
    memcpy(s_Soft.shown, s_Soft.raster.colour, sizeof s_Soft.shown);
    if (flag) *flag = 1;
    return 1;
}

void SoftProcessDisplayList(const uint32_t* list)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    DlWalkConfig config;
    config.arenas = s_Soft.arenas.data();
    config.arenaCount = s_Soft.arenas.size();
    config.textureCount = static_cast<uint32_t>(s_Soft.textures.textures.size());
    const DlWalkResult result = DlWalkList(list, s_Soft.lists++, config, Visit, &s_Soft);
    s_Soft.commands += result.commands;
    s_Soft.raster.rectPending = false;
    if (result.faulted && s_Soft.faults++ < SOFT_FAULTS_LOGGED)
        fprintf(stderr, "Video_Soft: list %u, command %u, opcode 0x%02X: %s\n", result.fault.list, result.fault.index,
                result.fault.opcode, DlFaultName(result.fault.reason));
}

void SoftBeginScene(int32_t)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    StartFrame(s_Soft);
}

void SoftEndScene(void)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    memcpy(s_Soft.shown, s_Soft.raster.colour, sizeof s_Soft.shown);
    const uint32_t frame = ++s_Soft.frames;
    if (s_Soft.present) s_Soft.present(s_Soft.shown, s_Soft.presentContext);
    if (s_Soft.outputFolder.empty() || frame % static_cast<uint32_t>(s_Soft.every) != 0) return;
    char path[4096];
    snprintf(path, sizeof path, "%s/frame%06u.png", s_Soft.outputFolder.c_str(), frame);
    WriteFrame(s_Soft, path);
}

int32_t SoftToggleOption(int32_t) { return 0; }
int32_t SoftGetOptionStatus(int32_t) { return 0; }
void SoftStartFrameTiming(void) {}
void SoftChangeViewportSize(int32_t, int32_t) {}
void SoftSetZPlanes(float, float) {}
void SoftFlushTextureCache(void) {}
void SoftCheckBloodColor(int32_t, int32_t) {}
int32_t SoftDoSettingsDialog(void*, plat::Window*, const void*, int32_t) { return 0; }
void SoftFinishTextureEnumeration(plat::Window*) {}

// A fixed time keeps runs repeatable; a game suspended behind the desktop really waits it.
uint32_t SoftWaitAndGetFrameMSTime(uint32_t)
{
    const uint32_t fixed = s_Soft.frameMs.load();
    if (s_Soft.desktopShown.load()) std::this_thread::sleep_for(std::chrono::milliseconds(fixed));
    return fixed;
}

void SoftDumpScreen(void)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    char path[32];
    for (int32_t n = 0; n < GRAB_NUMBERS; ++n) {
        snprintf(path, sizeof path, "grab%04d.png", static_cast<int>(n));
        if (FileExists(path)) continue;
        WriteFrame(s_Soft, path);
        return;
    }
    fprintf(stderr, "Video_Soft: no free screen grab name\n");
}

void SoftSetPresenter(SoftPresentFn present, void* context)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    s_Soft.present = present;
    s_Soft.presentContext = context;
}

void SoftShowWindowsDisplay(int32_t show)
{
    s_Soft.desktopShown = show != 0;
}

void SoftShutdownDriver(void)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    printf("Video_Soft: %u frames, %u lists, %u faults, %u frames written\n", s_Soft.frames, s_Soft.lists,
           s_Soft.faults, s_Soft.written);
    fflush(stdout);
}

int32_t SoftStartTextureEnumeration(int32_t count, plat::Window*, int64_t)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    TextureStoreClear(s_Soft.textures);
    s_Soft.textures.announced = count;
    s_Soft.raster.texture = SoftTexture{};   // it pointed into the copies just dropped
    return 0;
}

void SoftEnumerateTexture(const void* texture, uint32_t size, plat::Window*)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    // The copies may move as the store grows: no view may keep pointing into them.
    s_Soft.raster.texture = SoftTexture{};
    TextureStoreAdd(s_Soft.textures, texture, size);
}

const uint8_t* SoftGetTextureSetPtr(int32_t number, int32_t*, const void*)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    return TextureStoreTable(s_Soft.textures, number);
}

int32_t SoftSetCapsBits(plat::Window*, const void*, int32_t)
{
    return 0;   // initialise the driver before the textures
}

void SoftSetDLLVariables(int32_t mode, int32_t number, int32_t* value)
{
    if (!value) return;
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    if (mode == GFXDLL_VARIABLE_SET) {
        if (number >= 0 && number < PROGRAM_VARIABLES) s_Soft.variables[number] = *value;
        if (number == VARIABLE_FRAME_MS) s_Soft.frameMs = *value < 1 ? SOFT_FRAME_MS : static_cast<uint32_t>(*value);
        return;
    }
    if (mode != GFXDLL_VARIABLE_GET) return;
    switch (number) {
    case VARIABLE_FRAME_MS: *value = static_cast<int32_t>(s_Soft.frameMs.load()); break;
    case VARIABLE_FRAMES: *value = static_cast<int32_t>(s_Soft.frames); break;
    case VARIABLE_LISTS: *value = static_cast<int32_t>(s_Soft.lists); break;
    case VARIABLE_COMMANDS: *value = static_cast<int32_t>(s_Soft.commands); break;
    case VARIABLE_TEXTURES: *value = static_cast<int32_t>(s_Soft.textures.textures.size()); break;
    case VARIABLE_FAULTS: *value = static_cast<int32_t>(s_Soft.faults); break;
    default: *value = number >= 0 && number < PROGRAM_VARIABLES ? s_Soft.variables[number] : 0; break;
    }
}

// ---- Tests ----------------------------------------------------------------------------------

void SoftReset()
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    TextureStoreClear(s_Soft.textures);
    s_Soft.arenas.clear();
    const int32_t variables[PROGRAM_VARIABLES] = {100, 1, 0, 0, 0, 2, 0};
    memcpy(s_Soft.variables, variables, sizeof variables);
    s_Soft.outputFolder.clear();
    s_Soft.every = SOFT_DEFAULT_EVERY;
    s_Soft.frames = s_Soft.lists = s_Soft.commands = s_Soft.faults = s_Soft.written = 0;
    s_Soft.writeFailed = false;
    s_Soft.frameMs = SOFT_FRAME_MS;
    s_Soft.desktopShown = 0;
    StartFrame(s_Soft);
    memcpy(s_Soft.shown, s_Soft.raster.colour, sizeof s_Soft.shown);
}

void SoftAddArena(const void* base, size_t size)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    s_Soft.arenas.push_back(DlArena{reinterpret_cast<uintptr_t>(base), size});
}

void SoftSetOutput(const char* folder, int32_t every)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    s_Soft.outputFolder = folder ? folder : "";
    s_Soft.every = every > 0 ? every : SOFT_DEFAULT_EVERY;
}

void SoftCopyImage(uint32_t* out)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    memcpy(out, s_Soft.raster.colour, sizeof s_Soft.raster.colour);
}

void SoftCopyShownImage(uint32_t* out)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    memcpy(out, s_Soft.shown, sizeof s_Soft.shown);
}

uint32_t SoftFaultCount()
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    return s_Soft.faults;
}

bool SoftWritePng(const char* path, const uint32_t* image)
{
    if (!path || !image) return false;
    constexpr int32_t width = SOFT_WIDTH * SOFT_PNG_SCALE;
    constexpr int32_t height = SOFT_HEIGHT * SOFT_PNG_SCALE;
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = image[(y / SOFT_PNG_SCALE) * SOFT_WIDTH + x / SOFT_PNG_SCALE];
            uint8_t* out = &rgb[(size_t{static_cast<size_t>(y)} * width + static_cast<size_t>(x)) * 3];
            out[0] = static_cast<uint8_t>(p);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p >> 16);
        }
    }
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}
