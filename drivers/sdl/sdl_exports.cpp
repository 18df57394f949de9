// sdl_exports.cpp -- the GFXDLL_ names of Video_SDL.so that are the window's own operations;
// Video_Soft's drawing, textures and variables come from soft_drawing_exports.cpp.
#include "drivers/sdl/sdldriver.h"

GFXDLL_EXPORT int32_t GFXDLL_GetDriverInfo(plat::Window* w, RenderDriverRecord* records, const char* baseName,
                                           int32_t freeRecords)
{
    return SdlGetDriverInfo(w, records, baseName, freeRecords);
}
GFXDLL_EXPORT int32_t GFXDLL_InitializeDriver(plat::Window* w, const void* d, int32_t x, int32_t y, int32_t* word,
                                              int32_t* flag)
{
    return SdlInitializeDriver(w, d, x, y, word, flag);
}
GFXDLL_EXPORT uint32_t GFXDLL_WaitAndGetFrameMSTime(uint32_t ms) { return SdlWaitAndGetFrameMSTime(ms); }
GFXDLL_EXPORT void GFXDLL_ShutdownDriver(void) { SdlShutdownDriver(); }
GFXDLL_EXPORT int32_t GFXDLL_DoSettingsDialog(void* i, plat::Window* w, const void* d, int32_t f)
{
    return SdlDoSettingsDialog(i, w, d, f);
}
