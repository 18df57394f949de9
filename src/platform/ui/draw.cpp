// draw.cpp -- drawing on surfaces: system colours, the raster font, fills, rectangles,
// stretches and text.
#include "platform/ui/draw.h"

#include "platform/ui/glyphs.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace plat {

namespace {

// ---- System colours ---------------------------------------------------------------------
constexpr std::array<uint32_t, SYSTEM_COLOURS> DEFAULT_COLOURS = {
    Rgb(200, 200, 200), Rgb(0, 128, 128),   Rgb(0, 0, 128),     Rgb(128, 128, 128),
    Rgb(192, 192, 192), Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(192, 192, 192), Rgb(192, 192, 192),
    Rgb(128, 128, 128), Rgb(0, 0, 128),     Rgb(255, 255, 255), Rgb(192, 192, 192),
    Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(192, 192, 192),
    Rgb(255, 255, 255), Rgb(64, 64, 64),    Rgb(224, 224, 224), Rgb(0, 0, 0),
    Rgb(255, 255, 225),
};
// Guards g_Colours: GetSysColor and SetSysColors both take it, so a reader sees a batch from
// SetSysColors either entirely or not at all.
std::mutex g_ColourLock;
// Indexed by element number and holding colour words (0x00BBGGRR); it starts as DEFAULT_COLOURS
// and only SetSysColors changes it.
std::array<uint32_t, SYSTEM_COLOURS> g_Colours = DEFAULT_COLOURS;

// ---- The raster font (glyphs.h) in a 6 x 9 cell --------------------------------------------
constexpr int32_t CELL_COLUMNS = 6;
// A glyph has 7 rows; TextOut leaves cell row 0 blank above it and row 8 blank below, and
// CaptionOut draws the underline in that lower row.
constexpr int32_t CELL_ROWS = 9;

// The drawable area is the clip intersected with the surface; an empty or inverted clip means the
// whole surface, and no surface gives a 0 x 0 area. The intersection itself may be inverted, and
// then the callers' loops draw nothing.
Rect ClipOf(const DrawContext& dc)
{
    Rect whole{0, 0, dc.surface ? dc.surface->width : 0, dc.surface ? dc.surface->height : 0};
    if (dc.clip.right <= dc.clip.left || dc.clip.bottom <= dc.clip.top)
        return whole;
    return Rect{std::max(whole.left, dc.clip.left), std::max(whole.top, dc.clip.top),
                std::min(whole.right, dc.clip.right), std::min(whole.bottom, dc.clip.bottom)};
}

// Fills [x0, x1) x [y0, y1) in context coordinates with a pixel colour.
void FillPixels(DrawContext& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pixel)
{
    if (!dc.surface)
        return;
    const Rect c = ClipOf(dc);
    // The sums are done in 64 bits so origin plus coordinate cannot overflow, then clamped to the
    // clip. For example, x0 = -5 with originX = 10 and clip.left = 0 starts at column 5.
    const int64_t left = std::max<int64_t>(int64_t{x0} + dc.originX, c.left);
    const int64_t right = std::min<int64_t>(int64_t{x1} + dc.originX, c.right);
    const int64_t top = std::max<int64_t>(int64_t{y0} + dc.originY, c.top);
    const int64_t bottom = std::min<int64_t>(int64_t{y1} + dc.originY, c.bottom);
    for (int64_t y = top; y < bottom; ++y) {
        // Rows are width pixels apart; y and x stay inside the clip, which lies inside the
        // surface.
        uint32_t* row = dc.surface->pixels.data() + y * dc.surface->width;
        for (int64_t x = left; x < right; ++x)
            row[x] = pixel;
    }
}

} // namespace

uint32_t GetSysColor(int32_t element)
{
    // Out-of-range elements answer 0 without taking the lock.
    if (element < 0 || element >= SYSTEM_COLOURS)
        return 0;
    std::lock_guard<std::mutex> hold(g_ColourLock);
    return g_Colours[static_cast<size_t>(element)];
}

void SetSysColors(int32_t count, const int32_t* elements, const uint32_t* colours)
{
    std::lock_guard<std::mutex> hold(g_ColourLock);
    for (int32_t i = 0; i < count; ++i) {
        if (elements[i] >= 0 && elements[i] < SYSTEM_COLOURS)
            g_Colours[static_cast<size_t>(elements[i])] = colours[i] & 0x00FFFFFF;
    }
}

Font CreateFont(std::string_view, int32_t height)
{
    // Negative heights count by their size; the 64-bit negation keeps INT32_MIN from overflowing.
    // For example, -16 gives 16.
    const int64_t size = height < 0 ? -int64_t{height} : int64_t{height};
    if (size > FONT_MAX_HEIGHT)
        return Font{};
    return Font{true, size == 0 ? FONT_DEFAULT_HEIGHT : static_cast<int32_t>(size)};
}

int32_t FontPixelHeight(const Font* font)
{
    // A null font, a font that does not exist, or a non-positive height all draw at
    // FONT_DEFAULT_HEIGHT.
    return font && font->exists && font->height > 0 ? font->height : FONT_DEFAULT_HEIGHT;
}

int32_t FontCharWidth(const Font* font)
{
    // Cells are 6 wide for 9 high, floored and at least 1: height 12 gives 8, height 1 gives 0 and
    // then 1.
    return std::max(1, FontPixelHeight(font) * CELL_COLUMNS / CELL_ROWS);
}

int32_t TextWidth(const Font* font, std::string_view text)
{
    // The advance is fixed and counted per byte, so each byte of a multi-byte character takes a
    // cell of its own.
    return FontCharWidth(font) * static_cast<int32_t>(text.size());
}

DrawContext ContextFor(Surface& surface)
{
    DrawContext dc;
    dc.surface = &surface;
    return dc;
}

void FillRect(DrawContext& dc, const Rect& area, const Brush& brush)
{
    if (!brush.exists || brush.hollow)
        return;
    FillPixels(dc, area.left, area.top, area.right, area.bottom, PixelOf(brush.colour));
}

void DrawRectangle(DrawContext& dc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // An empty or inverted rectangle draws neither its fill nor its border.
    if (right <= left || bottom <= top)
        return;
    // The fill comes first so that the border pixels are drawn over its edge.
    FillRect(dc, Rect{left, top, right, bottom}, dc.brush);
    if (!dc.pen.exists)
        return;
    const uint32_t pixel = PixelOf(dc.pen.colour);
    // The four one-pixel edges are top, bottom, left and right; the corners are drawn twice, which
    // changes nothing for a solid pen.
    FillPixels(dc, left, top, right, top + 1, pixel);
    FillPixels(dc, left, bottom - 1, right, bottom, pixel);
    FillPixels(dc, left, top, left + 1, bottom, pixel);
    FillPixels(dc, right - 1, top, right, bottom, pixel);
}

void StretchBlit(DrawContext& dc, int32_t x, int32_t y, int32_t w, int32_t h, const Surface& source,
                 int32_t sx, int32_t sy, int32_t sw, int32_t sh, RasterOp op)
{
    if (!dc.surface || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || source.width <= 0 ||
        source.height <= 0)
        return;
    // Only the target is clipped; the source position below is measured from the unclipped corner,
    // so clipping cuts the image but does not shift it.
    const Rect c = ClipOf(dc);
    const int64_t left = std::max<int64_t>(int64_t{x} + dc.originX, c.left);
    const int64_t right = std::min<int64_t>(int64_t{x} + dc.originX + w, c.right);
    const int64_t top = std::max<int64_t>(int64_t{y} + dc.originY, c.top);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + dc.originY + h, c.bottom);
    for (int64_t ty = top; ty < bottom; ++ty) {
        // The source row is the floored proportion. With h = 4 and sh = 2, target rows 0 and 1
        // read sy and rows 2 and 3 read sy + 1.
        const int64_t fy = int64_t{sy} + (ty - (int64_t{y} + dc.originY)) * sh / h;
        // Rows outside the source leave the destination as it was.
        if (fy < 0 || fy >= source.height)
            continue;
        uint32_t* row = dc.surface->pixels.data() + ty * dc.surface->width;
        const uint32_t* from = source.pixels.data() + fy * source.width;
        for (int64_t tx = left; tx < right; ++tx) {
            const int64_t fx = int64_t{sx} + (tx - (int64_t{x} + dc.originX)) * sw / w;
            if (fx < 0 || fx >= source.width)
                continue;
            // And and Or combine with the pixel already on the surface; Copy replaces it.
            switch (op) {
            case RasterOp::Copy: row[tx] = from[fx]; break;
            case RasterOp::And: row[tx] &= from[fx]; break;
            case RasterOp::Or: row[tx] |= from[fx]; break;
            }
        }
    }
}

void TextOut(DrawContext& dc, int32_t x, int32_t y, std::string_view text)
{
    const int32_t height = FontPixelHeight(&dc.font);
    const int32_t width = FontCharWidth(&dc.font);
    // The background covers the whole run of cells, including the blank rows and columns, before
    // any ink.
    if (dc.backMode == OPAQUE)
        FillPixels(dc, x, y, x + width * static_cast<int32_t>(text.size()), y + height,
                   PixelOf(dc.backColour));
    const uint32_t ink = PixelOf(dc.textColour);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* rows = GlyphRows(static_cast<uint8_t>(text[i]));
        const int32_t cellX = x + width * static_cast<int32_t>(i);
        // Each pixel of the cell takes the glyph bit under it (nearest neighbour).
        for (int32_t py = 0; py < height; ++py) {
            // For height 12, py 0 and 1 map to row -1 and are skipped, py 2 maps to glyph row 0,
            // and py 11 maps to row 7 and is skipped.
            const int32_t row = py * CELL_ROWS / height - 1;   // one blank row above
            if (row < 0 || row >= 7)
                continue;
            for (int32_t px = 0; px < width; ++px) {
                // Column 5 is the blank spacing column; bit 0x10 of a glyph row is its leftmost
                // column.
                const int32_t col = px * CELL_COLUMNS / width;
                if (col < 5 && (rows[row] & (0x10 >> col)))
                    FillPixels(dc, cellX + px, y + py, cellX + px + 1, y + py + 1, ink);
            }
        }
    }
}

void DrawTextCentred(DrawContext& dc, const Rect& area, std::string_view text)
{
    const int32_t w = TextWidth(&dc.font, text);
    const int32_t h = FontPixelHeight(&dc.font);
    // When the text is wider than the area, the offset goes negative and the text starts left of
    // the area; halves are truncated.
    const int32_t x = area.left + (area.right - area.left - w) / 2;
    const int32_t y = area.top + (area.bottom - area.top - h) / 2;
    TextOut(dc, x, y, text);
}

// Two examples: "Save &As" shows "Save As" with mark 5, and "&&x" shows "&x" with no mark.
std::string CaptionShown(std::string_view caption, int32_t* underlined)
{
    std::string shown;
    int32_t mark = -1;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            shown.push_back(caption[i]);
            continue;
        }
        // A lone trailing '&' is dropped.
        if (i + 1 >= caption.size()) break;
        // Only the first single '&' sets the mark; "&&" yields an unmarked '&'.
        if (caption[i + 1] != '&' && mark < 0) mark = static_cast<int32_t>(shown.size());
        shown.push_back(caption[++i]);
    }
    if (underlined != nullptr) *underlined = mark;
    return shown;
}

int32_t CaptionWidth(const Font* font, std::string_view caption) { return TextWidth(font, CaptionShown(caption)); }

void CaptionOut(DrawContext& dc, int32_t x, int32_t y, std::string_view caption)
{
    int32_t mark = -1;
    const std::string shown = CaptionShown(caption, &mark);
    TextOut(dc, x, y, shown);
    if (mark < 0) return;
    // The underline: the cell's last row, below the glyph, under the glyph's columns.
    const int32_t width = FontCharWidth(&dc.font);
    const int32_t height = FontPixelHeight(&dc.font);
    const int32_t left = x + width * mark;
    // For height 12 the cell is 8 wide, so the underline is 1 pixel thick on row y + 11 and 8 * 5
    // / 6 = 6 pixels long, covering the glyph's columns but not the spacing.
    const int32_t thickness = std::max(1, height / 12);
    FillPixels(dc, left, y + height - thickness, left + width * 5 / CELL_COLUMNS, y + height, PixelOf(dc.textColour));
}

void DrawCaptionCentred(DrawContext& dc, const Rect& area, std::string_view caption)
{
    // The width comes from the shown text, so the '&' markers do not widen the caption.
    const int32_t w = CaptionWidth(&dc.font, caption);
    const int32_t h = FontPixelHeight(&dc.font);
    CaptionOut(dc, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
               caption);
}

} // namespace plat
