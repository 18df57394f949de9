// surface.h -- in-memory 32-bit surfaces (0x00RRGGBB per pixel) with fill and blit, written to
// and read from PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace plat {

struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;   // row by row from the top, width x height
};

// Sizes outside 0..WINDOW_MAX_SIDE give an empty surface.
void SurfaceResize(Surface& surface, int32_t width, int32_t height, uint32_t colour);
// Fills the area clipped to the surface.
void SurfaceFill(Surface& surface, const Rect& area, uint32_t colour);
// Copies the source area (clipped to the source) to (x, y) of the destination (clipped to it).
void SurfaceBlit(Surface& destination, int32_t x, int32_t y, const Surface& source,
                 const Rect& sourceArea);
uint32_t SurfacePixel(const Surface& surface, int32_t x, int32_t y);   // 0 outside

// An 8-bit RGB PNG of the surface; false (with a message on stderr) when it cannot be written.
bool SurfaceWritePng(const Surface& surface, const std::string& hostPath);
// Reads an 8-bit RGB or RGBA PNG (alpha dropped); false for a missing or malformed file or one
// larger than WINDOW_MAX_SIDE a side.
bool SurfaceReadPng(const std::string& hostPath, Surface& out);
// The window's surface as a PNG.
bool WindowWritePng(Window* window, const std::string& hostPath);

} // namespace plat
