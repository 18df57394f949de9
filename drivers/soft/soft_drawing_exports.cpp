// soft_drawing_exports.cpp -- the GFXDLL_ names of Video_Soft's drawing, textures and variables,
// one object linked into both libraries that draw with it (Video_Soft and Video_SDL). Each
// library's own exports file adds the names it answers itself: driver info, start-up, frame
// timing, shut-down and the settings dialog.
#include "drivers/soft/softdriver.h"

GFXDLL_EXPORT void GFXDLL_ProcessDisplayList(const uint32_t* list) { SoftProcessDisplayList(list); }
GFXDLL_EXPORT void GFXDLL_BeginScene(int32_t cinema) { SoftBeginScene(cinema); }
GFXDLL_EXPORT void GFXDLL_EndScene(void) { SoftEndScene(); }
GFXDLL_EXPORT int32_t GFXDLL_ToggleOption(int32_t o) { return SoftToggleOption(o); }
GFXDLL_EXPORT int32_t GFXDLL_GetOptionStatus(int32_t o) { return SoftGetOptionStatus(o); }
GFXDLL_EXPORT void GFXDLL_StartFrameTiming(void) { SoftStartFrameTiming(); }
GFXDLL_EXPORT void GFXDLL_DumpScreen(void) { SoftDumpScreen(); }
GFXDLL_EXPORT void GFXDLL_changeViewportSize(int32_t w, int32_t h) { SoftChangeViewportSize(w, h); }
GFXDLL_EXPORT void GFXDLL_ShowWindowsDisplay(int32_t show) { SoftShowWindowsDisplay(show); }
GFXDLL_EXPORT void GFXDLL_SetZPlanes(float n, float f) { SoftSetZPlanes(n, f); }
GFXDLL_EXPORT int32_t GFXDLL_StartTextureEnumeration(int32_t count, plat::Window* w, int64_t t)
{
    return SoftStartTextureEnumeration(count, w, t);
}
GFXDLL_EXPORT void GFXDLL_EnumerateTexture(const void* t, uint32_t size, plat::Window* w)
{
    SoftEnumerateTexture(t, size, w);
}
GFXDLL_EXPORT void GFXDLL_FinishTextureEnumeration(plat::Window* w) { SoftFinishTextureEnumeration(w); }
GFXDLL_EXPORT const uint8_t* GFXDLL_GetTextureSetPtr(int32_t n, int32_t* s, const void* r)
{
    return SoftGetTextureSetPtr(n, s, r);
}
GFXDLL_EXPORT void GFXDLL_CheckBloodColor(int32_t t, int32_t s) { SoftCheckBloodColor(t, s); }
GFXDLL_EXPORT int32_t GFXDLL_SetCapsBits(plat::Window* w, const void* d, int32_t b) { return SoftSetCapsBits(w, d, b); }
GFXDLL_EXPORT void GFXDLL_FlushTextureCache(void) { SoftFlushTextureCache(); }
GFXDLL_EXPORT void GFXDLL_SetDLLVariables(int32_t m, int32_t n, int32_t* v) { SoftSetDLLVariables(m, n, v); }
