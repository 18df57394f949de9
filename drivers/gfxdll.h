// gfxdll.h -- the render-driver boundary: the driver record, the 23 GFXDLL_ operations a driver
// library exports, what each receives and returns and which thread calls it, and the texture
// records handed over at start-up. Included by the program and by every driver library.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A window is the platform's opaque window handle; drivers never look inside it.
namespace plat { struct Window; }

// ---- Driver records ---------------------------------------------------------------------
// Filled by the libraries through the pointer GFXDLL_GetDriverInfo receives; the array and its
// order belong to the program. Every text is terminated inside its field.
inline constexpr int32_t GFXDLL_MAX_DRIVERS = 20;
inline constexpr size_t GFXDLL_DRIVER_NAME_SIZE = 60;    // stored as "Driver" in config.vrd
inline constexpr size_t GFXDLL_LIBRARY_NAME_SIZE = 100;  // file name in the driver folder
inline constexpr size_t GFXDLL_DISPLAY_NAME_SIZE = 40;   // launcher title and menu
inline constexpr size_t GFXDLL_DRIVER_DATA_SIZE = 16;

struct RenderDriverRecord {
    char driverName[GFXDLL_DRIVER_NAME_SIZE];
    char libraryName[GFXDLL_LIBRARY_NAME_SIZE];
    char displayName[GFXDLL_DISPLAY_NAME_SIZE];
    int32_t sortKey;             // larger first
    int32_t showDialogFirst;     // show the settings dialog when the driver is first chosen
    int32_t reserved;            // cleared
    int32_t hasDriverData;
    uint8_t driverData[GFXDLL_DRIVER_DATA_SIZE];   // handed back on every call that takes it
};
static_assert(sizeof(RenderDriverRecord) == 232, "drivers write records at these offsets");
static_assert(offsetof(RenderDriverRecord, libraryName) == 60);
static_assert(offsetof(RenderDriverRecord, displayName) == 160);
static_assert(offsetof(RenderDriverRecord, sortKey) == 200);
static_assert(offsetof(RenderDriverRecord, showDialogFirst) == 204);
static_assert(offsetof(RenderDriverRecord, reserved) == 208);
static_assert(offsetof(RenderDriverRecord, hasDriverData) == 212);
static_assert(offsetof(RenderDriverRecord, driverData) == 216);

// ---- Texture records handed over ----------------------------------------------------------
// Textures are numbered in the order GFXDLL_EnumerateTexture receives them, from 0: the data
// image's texture sets 0..T-1, the built-in texture T, then every picture tile. The driver
// copies what it keeps; the program's buffers are reused for the next texture.
//
// A texture set (size > 0): the unpacked bytes of one entry of the data image's texture sets
// index, an offset table (count N, N + 1 offsets from the table's start) whose entry 0 holds
// 8-byte image records and whose later entries hold the pixels of each image, then palettes.
// Image record bytes: 0 pixel format, 1 animation divisor, 2 and 3 width and height exponents
// (signed; size = 1 << (e + 6), so -3..2 for 8..256), 4 minimum level, 5 layer kind, 6 number of
// images, 7 number of palettes.
//
// A driver texture record (size 0: the built-in texture and every picture tile), D pixel bytes:
//   0   count 3, offsets 24, 32, D + 48, D + 56, 4 zero bytes
//   24  format block: u8 format, u8 0, u8 width, u8 height, 4 zero bytes
//   32  nested table: count 1, offsets 16 and 16 + D, 4 zero bytes
//   48  D bytes of pixel rows
//   D+48 end block: count 0, offset 8
inline constexpr uint32_t GFXDLL_RECORD_OVERHEAD = 56;   // record bytes = D + 56
inline constexpr uint32_t GFXDLL_RECORD_PIXELS = 48;

// Pixel formats (byte 0 of an image record, the format byte of a driver texture record).
inline constexpr uint8_t GFXDLL_FORMAT_I8 = 0;       // 8-bit intensity
inline constexpr uint8_t GFXDLL_FORMAT_RGBA5551 = 2; // 16-bit, most significant byte first, alpha bit 0
inline constexpr uint8_t GFXDLL_FORMAT_I4 = 5;       // 4-bit intensity, high nibble first
inline constexpr uint8_t GFXDLL_FORMAT_IA44 = 6;     // 8-bit intensity (high nibble) and alpha (low)

// ---- Driver variables -----------------------------------------------------------------------
// GFXDLL_SetDLLVariables (mode, number, value): mode 0 sets *value, mode 1 fills *value.
inline constexpr int32_t GFXDLL_VARIABLE_SET = 0;
inline constexpr int32_t GFXDLL_VARIABLE_GET = 1;

// ---- Operations ---------------------------------------------------------------------------
// Threads: the main thread calls GetDriverInfo, InitializeDriver, SetCapsBits, SetDLLVariables
// at start, the texture hand-over, DoSettingsDialog, ShowWindowsDisplay, DumpScreen and
// ShutdownDriver; the game thread calls the frame operations (BeginScene, ProcessDisplayList,
// EndScene, WaitAndGetFrameMSTime), SetDLLVariables after frames, FlushTextureCache,
// GetTextureSetPtr and CheckBloodColor. The two threads overlap, so a driver serialises its own
// state.
extern "C" {

// Main thread. Fills up to freeRecords records from records[0]; returns how many it filled.
// baseName: the library's file name cut at its first '.'.
typedef int32_t (*GfxGetDriverInfoFn)(plat::Window* window, RenderDriverRecord* records,
                                      const char* baseName, int32_t freeRecords);
// Main thread. driverData: the record's 16 bytes, or null when it has none. word: 1 on entry,
// the driver's to use; flag: the program's driver-initialised flag, set to 1 by the driver when
// the display is up. Returns 1 ready, 0 failed (the program shows a box), else failed silently.
typedef int32_t (*GfxInitializeDriverFn)(plat::Window* window, const void* driverData, int32_t width,
                                         int32_t height, int32_t* word, int32_t* flag);
// Game thread. list: the first command of a finished display list (drivers/dlformat.h). The list
// and everything it points into stay valid only during the call.
typedef void (*GfxProcessDisplayListFn)(const uint32_t* list);
// Game thread. cinema: 1 while a cut-scene plays, else 0.
typedef void (*GfxBeginSceneFn)(int32_t cinema);
// Game thread. The frame is shown.
typedef void (*GfxEndSceneFn)(void);
// Never called by the program.
typedef int32_t (*GfxToggleOptionFn)(int32_t option);
typedef int32_t (*GfxGetOptionStatusFn)(int32_t option);
typedef void (*GfxStartFrameTimingFn)(void);
typedef void (*GfxChangeViewportSizeFn)(int32_t width, int32_t height);
typedef void (*GfxSetZPlanesFn)(float nearPlane, float farPlane);
// Game thread. frameMs: the milliseconds the slot about to be built was last built with. Returns
// the milliseconds of the last displayed frame.
typedef uint32_t (*GfxWaitAndGetFrameMSTimeFn)(uint32_t frameMs);
// Main thread (F12). Saves a screen grab. Optional.
typedef void (*GfxDumpScreenFn)(void);
// Main thread, at quit. The display is restored.
typedef void (*GfxShutdownDriverFn)(void);
// Main thread. show: 1 gives the desktop back, 0 takes the screen again.
typedef void (*GfxShowWindowsDisplayFn)(int32_t show);
// Main thread. count: textures to come (pictures + T + 1); fileTime: the data file's
// modification time in seconds since 1970. Returns 0 when every texture is to be handed over
// now, non-zero when the driver already holds them (nothing is then enumerated).
typedef int32_t (*GfxStartTextureEnumerationFn)(int32_t count, plat::Window* window, int64_t fileTime);
// Main thread. texture: a texture set (size its bytes) or a driver texture record (size 0). The
// texture takes the next number.
typedef void (*GfxEnumerateTextureFn)(const void* texture, uint32_t size, plat::Window* window);
// Main thread. The textures are ready.
typedef void (*GfxFinishTextureEnumerationFn)(plat::Window* window);
// Game thread. The offset table the driver keeps for texture number (its entry 0 is the image
// records, or the format block of a driver texture record). Never null: an unknown number gives
// a table of count 0. scratch: a word the driver may write; ref: the caller's texture
// reference, opaque to the driver.
typedef const uint8_t* (*GfxGetTextureSetPtrFn)(int32_t number, int32_t* scratch, const void* ref);
// Main thread at start (setting 1 for every image texture), game thread later. setting: the
// blood option + 1.
typedef void (*GfxCheckBloodColorFn)(int32_t texture, int32_t setting);
// Main thread. instance: opaque program handle (null here). Optional.
typedef int32_t (*GfxDoSettingsDialogFn)(void* instance, plat::Window* window, const void* driverData,
                                         int32_t flag);
// Main thread. Returns 0 when the driver is initialised before the textures, else after them.
typedef int32_t (*GfxSetCapsBitsFn)(plat::Window* window, const void* driverData, int32_t bits);
// Game thread, by level loading.
typedef void (*GfxFlushTextureCacheFn)(void);
// Main thread at start, game thread after frames and from console commands.
typedef void (*GfxSetDLLVariablesFn)(int32_t mode, int32_t number, int32_t* value);

} // extern "C"

// The operations bound from one driver library, in binding order. Null for names the library
// does not export (only the optional ones may stay null once binding succeeded).
struct GfxDllOps {
    GfxInitializeDriverFn InitializeDriver;
    GfxProcessDisplayListFn ProcessDisplayList;
    GfxBeginSceneFn BeginScene;
    GfxEndSceneFn EndScene;
    GfxToggleOptionFn ToggleOption;
    GfxGetOptionStatusFn GetOptionStatus;
    GfxStartFrameTimingFn StartFrameTiming;
    GfxWaitAndGetFrameMSTimeFn WaitAndGetFrameMSTime;
    GfxDumpScreenFn DumpScreen;
    GfxChangeViewportSizeFn changeViewportSize;
    GfxShutdownDriverFn ShutdownDriver;
    GfxShowWindowsDisplayFn ShowWindowsDisplay;
    GfxSetZPlanesFn SetZPlanes;
    GfxStartTextureEnumerationFn StartTextureEnumeration;
    GfxEnumerateTextureFn EnumerateTexture;
    GfxFinishTextureEnumerationFn FinishTextureEnumeration;
    GfxGetTextureSetPtrFn GetTextureSetPtr;
    GfxCheckBloodColorFn CheckBloodColor;
    GfxDoSettingsDialogFn DoSettingsDialog;
    GfxSetCapsBitsFn SetCapsBits;
    GfxFlushTextureCacheFn FlushTextureCache;
    GfxSetDLLVariablesFn SetDLLVariables;
};

// Exported names, for libraries: default visibility whatever the build's preset.
#define GFXDLL_EXPORT extern "C" __attribute__((visibility("default")))
