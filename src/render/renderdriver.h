// renderdriver.h -- the program's side of the render driver: finding the driver libraries,
// binding the chosen one's operations, initialising it, its settings dialog, the driver
// variables, and handing it the data image's textures and the picture tiles at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/gfxdll.h"

// ---- Driver records and the bound operations ----------------------------------------------
extern RenderDriverRecord g_RenderDrivers[GFXDLL_MAX_DRIVERS];
extern int32_t g_RenderDriverCount;   // records filled
extern int32_t g_RenderDriver;        // the chosen record
// The chosen driver's operations; null until bound, and null for optional names it lacks.
extern GfxDllOps g_GfxDll;

// Every message of this module ("Error: Couldn't link to DLL function: ...", texture faults)
// goes to the handler, else to stderr (the debugger output of this host).
using RenderDriverReportHandler = void (*)(const char* text);
void SetRenderDriverReportHandler(RenderDriverReportHandler handler);

// Where the libraries are looked for: the executable's folder, unless a test names another
// (null or "" restores the executable's folder).
void SetRenderDriverFolder(const char* hostFolder);
std::string RenderDriverFolder();

// A driver asked for by name for this run (the desktop session asks for "Video_SDL"): chosen over
// the stored choice when discovery found it, and not stored. Null or empty asks for none.
void SetPreferredRenderDriver(const char* driverName);
const char* PreferredRenderDriver();

// Fills g_RenderDrivers from every "Video_*.so*" file of the driver folder, in name order: each
// library is loaded by its name cut at the first '.', asked for its records and freed. A
// library without GFXDLL_GetDriverInfo is logged and skipped; a count outside 0..free records is
// clamped and logged. Returns g_RenderDriverCount.
int32_t FindRenderDrivers(plat::Window* window);

// Loads the chosen record's library and binds its operations. 1 when bound; 0 when the library
// does not load or an operation the program calls is missing (each missing name is logged).
int32_t BindRenderDriver();
// The same binding from a table of operations inside the program (test drivers): resolve gives
// the operation of a GFXDLL_ name, or null.
using GfxResolveFn = void* (*)(const char* name);
int32_t BindRenderDriverOps(GfxResolveFn resolve);
// Forgets the bound operations and frees the bound library (tests; the program keeps its
// driver until it ends).
void UnbindRenderDriver();

// GFXDLL_InitializeDriver (window, driver data or null, width, height, word, flag): 1 ready,
// 0 failed with a message, anything else failed silently.
int32_t InitializeRenderDriver(plat::Window* window, int32_t width, int32_t height, int32_t* word,
                               int32_t* flag);

// Loads the chosen record's library again, runs its GFXDLL_DoSettingsDialog (null instance,
// launcher window, driver data or null, flag) and frees it. The dialog's answer; 0 when the
// library does not load or has no dialog.
int32_t RenderDriverSettingsDialog(plat::Window* launcher, int32_t flag);

// F12: GFXDLL_DumpScreen when the driver has it; without it the first request is logged and
// nothing is called.
void RenderDriverDumpScreen();

// ---- Driver variables ---------------------------------------------------------------------
extern int32_t g_DriverGammaScale;      // variable 0 x 128 / 100
extern int32_t g_DriverFillRects;       // variable 1: 0 disables FillScreenRect
extern int32_t g_DriverVariable2;       // variable 2, kept

inline constexpr int32_t DRIVER_VARIABLE_TEXTURE_RESETS = 3;
// Variable 7 of the drivers without a display (Video_Null, Video_Soft): the fixed frame time they
// report, in ms.
inline constexpr int32_t DRIVER_VARIABLE_FRAME_MS = 7;

// Start-up: variables 4 (detail), 5 (filter) and 6 (mipmap).
void SetDriverStartVariables(int32_t detail, int32_t filter, int32_t mipmap);
// Start-up: reads variables 0, 1 and 2 into the words above.
void ReadDriverStartVariables();
// GFXDLL_SetDLLVariables gets and sets (console commands, the texture-memory check); a get
// without a bound driver answers 0.
int32_t GetDriverVariable(int32_t number);
void SetDriverVariable(int32_t number, int32_t value);

// ---- Textures -----------------------------------------------------------------------------
// Texture numbers: image textures 0..T-1 (a texture-set id is its number), the built-in texture
// T (shadow blobs and decals), then the picture tiles from g_FirstPictureTexture = T + 1, set by
// set in the order of the picture sets index.
extern int32_t g_ImageTextureCount;
extern int32_t g_BuiltinTexture;
extern int32_t g_FirstPictureTexture;

inline constexpr int32_t MAX_PICTURE_SETS = 1024;            // first numbers kept
inline constexpr uint32_t STORED_TEXTURE_LIMIT = 400000;     // bytes of one stored texture
inline constexpr uint32_t UNPACKED_TEXTURE_LIMIT = 800000;
inline constexpr int32_t TILE_MAX_WIDTH = 240;               // rounded to 16; the width is a u8
inline constexpr int32_t TILE_MAX_HEIGHT = 255;
inline constexpr int32_t PLACEHOLDER_SIZE = 8;               // a texture that cannot be handed over

// Picture sets numbered and the first texture number of one (-1 when unknown).
int32_t PictureSetCount();
int32_t PictureSetFirstTexture(int32_t set);

// Hands the data image's textures, the built-in texture and every picture tile to the driver,
// reading through ReadDataImage before the image is mapped; then GFXDLL_CheckBloodColor (i, 1)
// for every image texture. A texture that cannot be read or converted is reported once and
// handed over as an 8 x 8 placeholder, so later numbers stay. A picture set whose head cannot be
// read, or whose tile count its bytes cannot hold (8 bytes of head a tile), is reported and has
// no tiles. Returns the count announced.
int32_t EnumerateTexturesToDriver(plat::Window* window);

// GFXDLL_GetTextureSetPtr (number, scratch, ref); never null (a table of count 0 when unknown
// or when no driver is bound).
const uint8_t* GfxGetTextureSet(int32_t number, int32_t* scratch, const void* ref);
