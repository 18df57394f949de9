// framedriver.cpp -- the frame operations of the bound render driver, as the frame loop calls them.
#include "render/framedriver.h"

#include "render/renderdriver.h"

// The frame operations of the bound render driver. Without a driver the frame time is 0 (the
// floors then rule) and the lists are built but shown nowhere.
uint32_t DriverWaitAndGetFrameMs(uint32_t slotMs)
{
    return g_GfxDll.WaitAndGetFrameMSTime != nullptr ? g_GfxDll.WaitAndGetFrameMSTime(slotMs) : 0;
}

void DriverBeginScene(int32_t cinema)
{
    if (g_GfxDll.BeginScene != nullptr) {
        g_GfxDll.BeginScene(cinema);
    }
}

void DriverFlushTextureCache()
{
    if (g_GfxDll.FlushTextureCache != nullptr) {
        g_GfxDll.FlushTextureCache();
    }
}

void DriverProcessDisplayList(const DisplayListCommand* list)
{
    if (g_GfxDll.ProcessDisplayList != nullptr) {
        g_GfxDll.ProcessDisplayList(&list->w0);
    }
}

void DriverEndScene()
{
    if (g_GfxDll.EndScene != nullptr) {
        g_GfxDll.EndScene();
    }
}

int32_t DriverTextureResets() { return GetDriverVariable(DRIVER_VARIABLE_TEXTURE_RESETS); }

int32_t DriverFillRectsOn() { return g_DriverFillRects; }
