// draw.h -- drawing on 32-bit surfaces as the launcher and its dialogs use it: colour words,
// brushes, pens and fonts as plain values, a drawing context with text colours and an origin,
// nearest-neighbour stretches with a raster operation, rectangles, one-line text in the
// platform's own raster font, and the 25 system colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/surface.h"

namespace plat {

// Colour words as the game code stores them: 0x00BBGGRR. Surfaces hold 0x00RRGGBB.
inline constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}
inline constexpr uint32_t PixelOf(uint32_t colour)
{
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}
inline constexpr uint32_t ColourOfPixel(uint32_t pixel) { return PixelOf(pixel); }

// ---- System colours ---------------------------------------------------------------------
inline constexpr int32_t SYSTEM_COLOURS = 25;
inline constexpr int32_t COLOR_SCROLLBAR = 0;
inline constexpr int32_t COLOR_BACKGROUND = 1;
inline constexpr int32_t COLOR_MENU = 4;
inline constexpr int32_t COLOR_WINDOW = 5;
inline constexpr int32_t COLOR_WINDOWFRAME = 6;
inline constexpr int32_t COLOR_MENUTEXT = 7;
inline constexpr int32_t COLOR_WINDOWTEXT = 8;
inline constexpr int32_t COLOR_HIGHLIGHT = 13;
inline constexpr int32_t COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int32_t COLOR_BTNFACE = 15;
inline constexpr int32_t COLOR_BTNSHADOW = 16;
inline constexpr int32_t COLOR_GRAYTEXT = 17;
inline constexpr int32_t COLOR_BTNTEXT = 18;
inline constexpr int32_t COLOR_BTNHIGHLIGHT = 20;
inline constexpr int32_t COLOR_3DDKSHADOW = 21;
inline constexpr int32_t COLOR_INFOTEXT = 23;
inline constexpr int32_t COLOR_INFOBK = 24;
// The element's colour; 0 outside 0..24.
uint32_t GetSysColor(int32_t element);
// Sets count elements at once; elements outside 0..24 are skipped.
void SetSysColors(int32_t count, const int32_t* elements, const uint32_t* colours);

// ---- Brushes, pens, fonts -----------------------------------------------------------------
// A brush fills: solid in its colour, or hollow (fills nothing). A default brush is no brush.
struct Brush {
    bool exists = false;
    bool hollow = false;
    uint32_t colour = 0;
};
inline constexpr Brush SolidBrush(uint32_t colour) { return Brush{true, false, colour}; }
inline constexpr Brush HollowBrush() { return Brush{true, true, 0}; }

// A solid pen one pixel wide.
struct Pen {
    bool exists = false;
    uint32_t colour = 0;
};
inline constexpr Pen SolidPen(uint32_t colour) { return Pen{true, colour}; }

// The platform's one raster font scaled to a character height in pixels (negative heights count
// as their size; 0 is the default height). Heights above FONT_MAX_HEIGHT make no font.
inline constexpr int32_t FONT_DEFAULT_HEIGHT = 12;
inline constexpr int32_t FONT_MAX_HEIGHT = 1024;
struct Font {
    bool exists = false;
    int32_t height = 0;
};
// The font of that height, or a font that does not exist (exists false) when none can be made.
Font CreateFont(std::string_view face, int32_t height);
// The pixel height a font draws with (FONT_DEFAULT_HEIGHT for none).
int32_t FontPixelHeight(const Font* font);
// Advance of one character and width of a text on one line.
int32_t FontCharWidth(const Font* font);
int32_t TextWidth(const Font* font, std::string_view text);

// ---- Drawing context --------------------------------------------------------------------
inline constexpr int32_t TRANSPARENT = 1;
inline constexpr int32_t OPAQUE = 2;

struct DrawContext {
    Surface* surface = nullptr;
    int32_t originX = 0, originY = 0;   // added to every coordinate
    Rect clip{0, 0, 0, 0};              // in surface pixels; empty: the whole surface
    uint32_t textColour = 0;            // colour words
    uint32_t backColour = 0x00FFFFFF;
    int32_t backMode = OPAQUE;
    Font font;                          // none: the default height
    Brush brush;
    Pen pen;
};
DrawContext ContextFor(Surface& surface);

// Fills the rectangle (right and bottom exclusive) with the brush; a hollow or missing brush
// fills nothing.
void FillRect(DrawContext& dc, const Rect& area, const Brush& brush);
// The context's pen draws the border of [left, right) x [top, bottom), its brush fills inside.
void DrawRectangle(DrawContext& dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

enum class RasterOp { Copy, And, Or };
// Stretches the source part (sx, sy, sw, sh) to (x, y, w, h), nearest neighbour; source pixels
// outside the source surface are not drawn. Negative or zero sizes draw nothing.
void StretchBlit(DrawContext& dc, int32_t x, int32_t y, int32_t w, int32_t h, const Surface& source,
                 int32_t sx, int32_t sy, int32_t sw, int32_t sh, RasterOp op);

// One line of text with its top-left at (x, y), in the context's font and text colour; an
// opaque context fills the cells with its background colour first.
void TextOut(DrawContext& dc, int32_t x, int32_t y, std::string_view text);
// One line centred in the rectangle, both ways.
void DrawTextCentred(DrawContext& dc, const Rect& area, std::string_view text);

// Captions of buttons and labels mark their access letter with '&': "&x" shows x underlined,
// "&&" shows one '&', a lone '&' at the end shows nothing.
// The caption as it is shown, and where its underlined letter is (-1: none).
std::string CaptionShown(std::string_view caption, int32_t* underlined = nullptr);
int32_t CaptionWidth(const Font* font, std::string_view caption);
// TextOut and DrawTextCentred of a caption: its shown text, the access letter underlined.
void CaptionOut(DrawContext& dc, int32_t x, int32_t y, std::string_view caption);
void DrawCaptionCentred(DrawContext& dc, const Rect& area, std::string_view caption);

} // namespace plat
