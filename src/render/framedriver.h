// framedriver.h -- the frame operations of the bound render driver, as the frame loop calls them.
#pragma once

#include <cstdint>

#include "render/displaylist.h"

// The driver's last displayed frame time; 0 without a driver (the floors then rule).
uint32_t DriverWaitAndGetFrameMs(uint32_t slotMs);
// Without a driver the lists are built but shown nowhere.
void DriverBeginScene(int32_t cinema);
// Asks the driver to drop its cached textures (level loading); nothing without a driver.
void DriverFlushTextureCache();
void DriverProcessDisplayList(const DisplayListCommand* list);
void DriverEndScene();
// Driver variable 3, the texture-memory reset count.
int32_t DriverTextureResets();
// Driver variable 1 as read at start-up: 0 turns FillScreenRect off.
int32_t DriverFillRectsOn();
