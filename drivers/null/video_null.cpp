// video_null.cpp -- Video_Null, the headless render driver: no display; it keeps the textures it
// is given, checks and counts every display list, and reports a fixed frame time so that runs
// repeat exactly.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "drivers/common/dlwalk.h"
#include "drivers/common/texstore.h"
#include "drivers/gfxdll.h"

namespace {

// Reported by WaitAndGetFrameMSTime on every frame until variable 7 is set to something else.
constexpr uint32_t DEFAULT_FRAME_MS = 33;
// ProcessDisplayList compares the count from before its own increment, so faults 0 to 9, the first
// ten, are printed.
constexpr uint32_t FAULTS_LOGGED = 10;   // later faults are only counted

// Variables beyond the program's 0-6.
constexpr int32_t VARIABLE_FRAME_MS = 7;          // 0: measured between frames
// Read-only counters: a set of 100 to 104 is ignored, and a get returns the running total cast to
// int32_t.
constexpr int32_t VARIABLE_FRAMES = 100;
constexpr int32_t VARIABLE_LISTS = 101;
constexpr int32_t VARIABLE_COMMANDS = 102;
constexpr int32_t VARIABLE_TEXTURES = 103;
constexpr int32_t VARIABLE_FAULTS = 104;
// Size of the variables array: numbers 0 to 6 are stored exactly as set.
constexpr int32_t PROGRAM_VARIABLES = 7;

// The counters are atomic, so the frame operations on the game thread can update them without the
// lock; the lock covers the texture store and the variables array, which both threads reach.
struct NullDriver {
    std::mutex lock;                 // textures and variables: main and game thread
    TextureStore textures;
    // Returned by a get of 0 to 6 until the program sets them.
    int32_t variables[PROGRAM_VARIABLES] = {100, 1, 0, 0, 0, 2, 0};
    // Zero switches WaitAndGetFrameMSTime to the measured time between its calls.
    std::atomic<uint32_t> frameMs{DEFAULT_FRAME_MS};
    std::atomic<int32_t> desktopShown{0};
    std::atomic<uint32_t> frames{0};
    std::atomic<uint32_t> lists{0};
    std::atomic<uint32_t> commands{0};
    std::atomic<uint32_t> faults{0};
    std::chrono::steady_clock::time_point lastFrame = std::chrono::steady_clock::now();
};

NullDriver s_Null;

// Milliseconds since the previous call or since InitializeDriver, restarting the interval each
// time; for example, calls at 1000 ms and 1041 ms give 41. A negative difference gives 0.
uint32_t MeasuredMs()
{
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - s_Null.lastFrame).count();
    s_Null.lastFrame = now;
    return ms < 0 ? 0u : static_cast<uint32_t>(ms);
}

// Locked because the main thread can clear and refill the store during a texture hand-over while
// the game thread asks.
uint32_t TextureCount()
{
    std::lock_guard<std::mutex> hold(s_Null.lock);
    return static_cast<uint32_t>(s_Null.textures.textures.size());
}

} // namespace

// Fills only records[0] and ignores the window and base name; it returns 0 when there is no room.
// Each snprintf cuts and terminates inside its field.
GFXDLL_EXPORT int32_t GFXDLL_GetDriverInfo(plat::Window*, RenderDriverRecord* records, const char*,
                                           int32_t freeRecords)
{
    if (!records || freeRecords < 1) return 0;
    RenderDriverRecord& r = records[0];
    snprintf(r.driverName, sizeof r.driverName, "%s", "Video_Null");
    snprintf(r.libraryName, sizeof r.libraryName, "%s", "Video_Null.so");
    snprintf(r.displayName, sizeof r.displayName, "%s", "Null (headless)");
    r.sortKey = 0;
    r.showDialogFirst = 0;
    r.reserved = 0;
    r.hasDriverData = 0;
    memset(r.driverData, 0, sizeof r.driverData);
    return 1;
}

GFXDLL_EXPORT int32_t GFXDLL_InitializeDriver(plat::Window*, const void*, int32_t, int32_t, int32_t*,
                                              int32_t* flag)
{
    // Restarting the interval here keeps start-up time out of the first measured frame.
    s_Null.lastFrame = std::chrono::steady_clock::now();
    if (flag) *flag = 1;
    return 1;
}

GFXDLL_EXPORT void GFXDLL_ProcessDisplayList(const uint32_t* list)
{
    // fetch_add returns the old count, so lists are numbered 0, 1, 2 in the order they arrive.
    const uint32_t number = s_Null.lists.fetch_add(1);
    DlWalkConfig config;
    // The current texture count is passed to the walker so that it has the number of textures
    // handed over.
    config.textureCount = TextureCount();
    const DlWalkResult result = DlWalkList(list, number, config, nullptr, nullptr);
    // Commands are added whether or not the list faulted.
    s_Null.commands += result.commands;
    if (result.faulted) {
        if (s_Null.faults.fetch_add(1) < FAULTS_LOGGED)
            fprintf(stderr, "Video_Null: list %u, command %u, opcode 0x%02X: %s\n", result.fault.list,
                    result.fault.index, result.fault.opcode, DlFaultName(result.fault.reason));
    }
}

GFXDLL_EXPORT void GFXDLL_BeginScene(int32_t) {}

GFXDLL_EXPORT void GFXDLL_EndScene(void)
{
    // Only the frame count changes; BeginScene ignores the cinema flag.
    ++s_Null.frames;
}

// The operations the program never calls, plus the settings dialog, do nothing and return 0.
GFXDLL_EXPORT int32_t GFXDLL_ToggleOption(int32_t) { return 0; }
GFXDLL_EXPORT int32_t GFXDLL_GetOptionStatus(int32_t) { return 0; }
GFXDLL_EXPORT void GFXDLL_StartFrameTiming(void) {}
GFXDLL_EXPORT void GFXDLL_changeViewportSize(int32_t, int32_t) {}
GFXDLL_EXPORT void GFXDLL_SetZPlanes(float, float) {}
GFXDLL_EXPORT void GFXDLL_DumpScreen(void) {}   // nothing is shown, so there is nothing to grab
GFXDLL_EXPORT void GFXDLL_FlushTextureCache(void) {}
GFXDLL_EXPORT void GFXDLL_CheckBloodColor(int32_t, int32_t) {}
GFXDLL_EXPORT int32_t GFXDLL_DoSettingsDialog(void*, plat::Window*, const void*, int32_t) { return 0; }

// A fixed time keeps runs repeatable; a game suspended behind the desktop really waits it, so
// that it does not spin.
GFXDLL_EXPORT uint32_t GFXDLL_WaitAndGetFrameMSTime(uint32_t)
{
    // The argument is ignored. With variable 7 set to 20, each call returns 20 at once, or sleeps
    // 20 ms first while the desktop is shown; with 0 it returns MeasuredMs().
    const uint32_t fixed = s_Null.frameMs.load();
    if (fixed == 0) return MeasuredMs();
    if (s_Null.desktopShown.load()) std::this_thread::sleep_for(std::chrono::milliseconds(fixed));
    return fixed;
}

GFXDLL_EXPORT void GFXDLL_ShowWindowsDisplay(int32_t show)
{
    s_Null.desktopShown = show != 0;
}

GFXDLL_EXPORT void GFXDLL_ShutdownDriver(void)
{
    // Written to stdout and flushed so that the totals appear even if the process ends right
    // after.
    printf("Video_Null: %u frames, %u lists, %u commands, %u textures, %u faults\n", s_Null.frames.load(),
           s_Null.lists.load(), s_Null.commands.load(), TextureCount(), s_Null.faults.load());
    fflush(stdout);
}

GFXDLL_EXPORT int32_t GFXDLL_StartTextureEnumeration(int32_t count, plat::Window*, int64_t)
{
    // Returning 0 makes the program hand over every texture again, so the store is emptied first
    // and numbering restarts at 0.
    std::lock_guard<std::mutex> hold(s_Null.lock);
    TextureStoreClear(s_Null.textures);
    s_Null.textures.announced = count;
    return 0;
}

GFXDLL_EXPORT void GFXDLL_EnumerateTexture(const void* texture, uint32_t size, plat::Window*)
{
    std::lock_guard<std::mutex> hold(s_Null.lock);
    TextureStoreAdd(s_Null.textures, texture, size);
}

GFXDLL_EXPORT void GFXDLL_FinishTextureEnumeration(plat::Window*) {}

GFXDLL_EXPORT const uint8_t* GFXDLL_GetTextureSetPtr(int32_t number, int32_t*, const void*)
{
    std::lock_guard<std::mutex> hold(s_Null.lock);
    return TextureStoreTable(s_Null.textures, number);
}

GFXDLL_EXPORT int32_t GFXDLL_SetCapsBits(plat::Window*, const void*, int32_t)
{
    return 0;   // initialise the driver before the textures
}

GFXDLL_EXPORT void GFXDLL_SetDLLVariables(int32_t mode, int32_t number, int32_t* value)
{
    // A null value is ignored in both modes.
    if (!value) return;
    std::lock_guard<std::mutex> hold(s_Null.lock);
    if (mode == GFXDLL_VARIABLE_SET) {
        if (number >= 0 && number < PROGRAM_VARIABLES) s_Null.variables[number] = *value;
        // A negative value becomes 0, which selects the measured time; for example, setting -5 and
        // then getting 7 gives 0.
        if (number == VARIABLE_FRAME_MS) s_Null.frameMs = *value < 0 ? 0u : static_cast<uint32_t>(*value);
        return;
    }
    if (mode != GFXDLL_VARIABLE_GET) return;
    switch (number) {
    case VARIABLE_FRAME_MS: *value = static_cast<int32_t>(s_Null.frameMs.load()); break;
    case VARIABLE_FRAMES: *value = static_cast<int32_t>(s_Null.frames.load()); break;
    case VARIABLE_LISTS: *value = static_cast<int32_t>(s_Null.lists.load()); break;
    case VARIABLE_COMMANDS: *value = static_cast<int32_t>(s_Null.commands.load()); break;
    // The store is read directly, since the lock is already held by this call.
    case VARIABLE_TEXTURES: *value = static_cast<int32_t>(s_Null.textures.textures.size()); break;
    case VARIABLE_FAULTS: *value = static_cast<int32_t>(s_Null.faults.load()); break;
    // Numbers 0 to 6 come from the array; anything else that is unknown gives 0.
    default: *value = number >= 0 && number < PROGRAM_VARIABLES ? s_Null.variables[number] : 0; break;
    }
}
