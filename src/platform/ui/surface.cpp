// surface.cpp -- 32-bit surfaces: resize, fill, blit, and PNG files through libpng.
#include "platform/ui/surface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace plat {

namespace {

// The part of area that lies inside a width x height surface.
Rect Clip(const Rect& area, int32_t width, int32_t height)
{
    // Intersects area with 0..width by 0..height; an area wholly outside gives an empty or
    // inverted rectangle, and the callers' loops then run no times.
    return Rect{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width),
                std::min(area.bottom, height)};
}

} // namespace

void SurfaceResize(Surface& surface, int32_t width, int32_t height, uint32_t colour)
{
    // A side out of range gives a 0 x 0 surface rather than a clamped one, so pixels always holds
    // exactly width x height values.
    if (width < 0 || height < 0 || width > WINDOW_MAX_SIDE || height > WINDOW_MAX_SIDE)
        width = height = 0;
    surface.width = width;
    surface.height = height;
    surface.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}

void SurfaceFill(Surface& surface, const Rect& area, uint32_t colour)
{
    Rect r = Clip(area, surface.width, surface.height);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* row = surface.pixels.data() + static_cast<size_t>(y) * surface.width;
        // The end is held at no less than the start, so a clipped area whose right lies left of
        // its left fills nothing.
        std::fill(row + std::max(r.left, 0), row + std::max(r.right, r.left), colour);
    }
}

void SurfaceBlit(Surface& destination, int32_t x, int32_t y, const Surface& source,
                 const Rect& sourceArea)
{
    Rect from = Clip(sourceArea, source.width, source.height);
    // Shift the source area so that its left-top lands at (x, y) plus what clipping took off.
    int32_t dx = x + (from.left - sourceArea.left);
    int32_t dy = y + (from.top - sourceArea.top);
    // The destination rectangle has the clipped source's size; clipping it to the destination
    // trims rows and columns, and sy and sx below map each kept destination pixel back to its
    // source pixel.
    Rect to = Clip(Rect{dx, dy, dx + (from.right - from.left), dy + (from.bottom - from.top)},
                   destination.width, destination.height);
    for (int32_t row = to.top; row < to.bottom; ++row) {
        int32_t sy = from.top + (row - dy);
        int32_t sx = from.left + (to.left - dx);
        int32_t count = to.right - to.left;
        // A destination clipped to no width copies nothing on any row, so the loop ends at once.
        if (count <= 0)
            return;
        uint32_t* toRow = destination.pixels.data() + static_cast<size_t>(row) * destination.width;
        const uint32_t* fromRow = source.pixels.data() + static_cast<size_t>(sy) * source.width;
        // memmove, because source and destination may be the same surface with overlapping rows.
        std::memmove(toRow + to.left, fromRow + sx, static_cast<size_t>(count) * sizeof(uint32_t));
    }
}

uint32_t SurfacePixel(const Surface& surface, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= surface.width || y >= surface.height)
        return 0;
    return surface.pixels[static_cast<size_t>(y) * surface.width + x];
}

bool SurfaceWritePng(const Surface& surface, const std::string& hostPath)
{
    if (surface.width <= 0 || surface.height <= 0) {
        std::fprintf(stderr, "%s: an empty surface makes no picture\n", hostPath.c_str());
        return false;
    }
    // Each 0x00RRGGBB pixel becomes three bytes R, G, B, and the top byte is dropped.
    std::vector<uint8_t> rgb(surface.pixels.size() * 3);
    for (size_t i = 0; i < surface.pixels.size(); ++i) {
        uint32_t p = surface.pixels[i];
        rgb[i * 3] = static_cast<uint8_t>(p >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(p);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(surface.width);
    image.height = static_cast<png_uint_32>(surface.height);
    image.format = PNG_FORMAT_RGB;
    // Row stride 0 tells libpng the rows are packed at width x 3 bytes each, and convert_to_8_bit
    // 0 says the data is already 8-bit.
    if (!png_image_write_to_file(&image, hostPath.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", hostPath.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

bool SurfaceReadPng(const std::string& hostPath, Surface& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, hostPath.c_str()))
        return false;
    // The size is checked against the header before the pixel buffer is made, so an image with
    // huge declared sides is refused before any allocation.
    if (image.width == 0 || image.height == 0 || image.width > WINDOW_MAX_SIDE ||
        image.height > WINDOW_MAX_SIDE) {
        png_image_free(&image);
        return false;
    }
    // Asking for RGB makes libpng convert whatever format is stored to three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The surface is resized only after a read succeeds, so on any failure out keeps its old
    // contents.
    SurfaceResize(out, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), 0);
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = static_cast<uint32_t>(rgb[i * 3]) << 16 |
                        static_cast<uint32_t>(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}

} // namespace plat
