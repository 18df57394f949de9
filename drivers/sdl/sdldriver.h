// sdldriver.h -- Video_SDL, the desktop driver: Video_Soft's drawing shown in a window (or on the
// full screen), scaled with the aspect kept, presented on the driver's own display thread. The
// operations it does not name here are Video_Soft's (drivers/soft/softdriver.h).
#pragma once

#include <stdint.h>

#include "drivers/gfxdll.h"

#define SDL_DRIVER_WINDOW_TITLE "ulmar2"

inline constexpr int32_t SDL_SORT_KEY = -1;          // never the default: the program asks for it
inline constexpr uint32_t SDL_MIN_FRAME_MS = 16;     // the longest refresh a frame waits for
inline constexpr uint32_t SDL_MAX_FRAME_MS = 250;    // a longer wait is reported as this

int32_t SdlGetDriverInfo(plat::Window* window, RenderDriverRecord* records, const char* baseName,
                         int32_t freeRecords);
// Starts the display thread and opens the window at width x height (640 x 480 when out of range);
// 0 when there is no display or no window can be opened.
int32_t SdlInitializeDriver(plat::Window* window, const void* data, int32_t width, int32_t height,
                            int32_t* word, int32_t* flag);
uint32_t SdlWaitAndGetFrameMSTime(uint32_t frameMs);
void SdlShutdownDriver(void);
int32_t SdlDoSettingsDialog(void* instance, plat::Window* window, const void* data, int32_t flag);
bool SdlFullScreenChosen();
