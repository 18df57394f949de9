// softdriver.h -- Video_Soft, the software render driver: it draws each frame's display lists
// into a 320 x 240 image with a depth buffer (drivers/soft/softraster.h) and writes frames as
// PNG files, each pixel doubled (640 x 480), so that a person can look at what the program
// draws. Linked into test programs as a static library (its operations called directly) and built
// as Video_Soft.so beside the program.
//
// Each ended frame is drawn on one of a few drawing threads while the program builds the next
// (the lists are checked and copied when they come); frames are shown and written in order, and
// a frame to be written is on the disk when its scene has ended.
//
// Environment, read when the driver is initialised:
//   VIDEO_SOFT_DIR    a folder (made when missing): every N-th frame is written there as
//                     "frame%06d.png", numbered by the frames shown so far
//   VIDEO_SOFT_EVERY  N, default 10
// GFXDLL_DumpScreen writes the last shown frame as "grab%04d.png" in the working folder, the
// first number not taken.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "drivers/gfxdll.h"

inline constexpr uint32_t SOFT_FRAME_MS = 33;         // fixed, so that runs repeat
inline constexpr int32_t SOFT_DEFAULT_EVERY = 10;
inline constexpr int32_t SOFT_SORT_KEY = 1;           // above Video_Null's 0
inline constexpr int32_t SOFT_PNG_SCALE = 2;          // each pixel written 2 x 2
inline constexpr uint32_t SOFT_FAULTS_LOGGED = 10;    // later faults are only counted
inline constexpr int32_t SOFT_MAX_DRAWING_THREADS = 6;   // frames drawn side by side at most

// The operations (the library exports them under their GFXDLL_ names).
int32_t SoftGetDriverInfo(plat::Window* window, RenderDriverRecord* records, const char* baseName,
                          int32_t freeRecords);
int32_t SoftInitializeDriver(plat::Window* window, const void* data, int32_t width, int32_t height,
                             int32_t* word, int32_t* flag);
void SoftProcessDisplayList(const uint32_t* list);
void SoftBeginScene(int32_t cinema);
void SoftEndScene(void);
int32_t SoftToggleOption(int32_t option);
int32_t SoftGetOptionStatus(int32_t option);
void SoftStartFrameTiming(void);
uint32_t SoftWaitAndGetFrameMSTime(uint32_t frameMs);
void SoftDumpScreen(void);
void SoftChangeViewportSize(int32_t width, int32_t height);
void SoftShutdownDriver(void);
void SoftShowWindowsDisplay(int32_t show);
void SoftSetZPlanes(float nearPlane, float farPlane);
int32_t SoftStartTextureEnumeration(int32_t count, plat::Window* window, int64_t fileTime);
void SoftEnumerateTexture(const void* texture, uint32_t size, plat::Window* window);
void SoftFinishTextureEnumeration(plat::Window* window);
const uint8_t* SoftGetTextureSetPtr(int32_t number, int32_t* scratch, const void* ref);
void SoftCheckBloodColor(int32_t texture, int32_t setting);
int32_t SoftDoSettingsDialog(void* instance, plat::Window* window, const void* data, int32_t flag);
int32_t SoftSetCapsBits(plat::Window* window, const void* data, int32_t bits);
void SoftFlushTextureCache(void);
void SoftSetDLLVariables(int32_t mode, int32_t number, int32_t* value);

// A routine given every shown frame (SOFT_WIDTH x SOFT_HEIGHT words, R | G << 8 | B << 16 |
// A << 24), called on the thread that draws or shows frames, one frame at a time and in frame
// order: it copies what it needs and returns. Null stops it. A driver that shows frames on a
// screen uses it.
using SoftPresentFn = void (*)(const uint32_t* image, void* context);
void SoftSetPresenter(SoftPresentFn present, void* context);

// The one record a driver drawn by Video_Soft offers in GFXDLL_GetDriverInfo (its library is
// name + ".so"): 1 when written, 0 when there is no room.
int32_t SoftOfferDriverRecord(RenderDriverRecord* records, int32_t freeRecords, const char* name,
                              const char* displayName, int32_t sortKey);

// ---- For tests in the program's process ----------------------------------------------------
// Forgets textures, arenas, counts and the output folder, and clears both images.
void SoftReset();
// With arenas registered, lists may point only into them (as the recording driver checks).
void SoftAddArena(const void* base, size_t size);
// As the two environment variables; a null or empty folder writes no frames.
void SoftSetOutput(const char* folder, int32_t every);
// Copies of the image being drawn and of the last shown frame (SOFT_WIDTH x SOFT_HEIGHT words,
// R | G << 8 | B << 16 | A << 24).
void SoftCopyImage(uint32_t* out);
void SoftCopyShownImage(uint32_t* out);
// Lists that stopped at a fault.
uint32_t SoftFaultCount();
// How many threads draw ended frames: 0 draws each on the thread that ends its scene; below 0
// as many as the processors allow (the default). Waits for the frames in flight first.
void SoftSetDrawingThreads(int32_t count);
// Writes a 320 x 240 image as an RGB PNG of twice its size. False when the file cannot be
// written.
bool SoftWritePng(const char* path, const uint32_t* image);
