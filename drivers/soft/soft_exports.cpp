// soft_exports.cpp -- the GFXDLL_ names Video_Soft.so answers itself; its drawing, textures and
// variables are exported by soft_drawing_exports.cpp, which Video_SDL.so shares.
#include "drivers/soft/softdriver.h"

GFXDLL_EXPORT int32_t GFXDLL_GetDriverInfo(plat::Window* w, RenderDriverRecord* records, const char* baseName,
                                           int32_t freeRecords)
{
    return SoftGetDriverInfo(w, records, baseName, freeRecords);
}
GFXDLL_EXPORT int32_t GFXDLL_InitializeDriver(plat::Window* w, const void* d, int32_t x, int32_t y, int32_t* word,
                                              int32_t* flag)
{
    return SoftInitializeDriver(w, d, x, y, word, flag);
}
GFXDLL_EXPORT uint32_t GFXDLL_WaitAndGetFrameMSTime(uint32_t ms) { return SoftWaitAndGetFrameMSTime(ms); }
GFXDLL_EXPORT void GFXDLL_ShutdownDriver(void) { SoftShutdownDriver(); }
GFXDLL_EXPORT int32_t GFXDLL_DoSettingsDialog(void* i, plat::Window* w, const void* d, int32_t f)
{
    return SoftDoSettingsDialog(i, w, d, f);
}
