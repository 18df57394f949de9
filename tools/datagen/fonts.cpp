// fonts.cpp -- the picture sets painted with the raster font (platform/ui/glyphs.h).
#include "datagen/fonts.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/glyphs.h"

namespace datagen {

namespace {

// The characters shown by glyphs 0-63 of maps A and B (letters are drawn upper case, as both
// maps give the two cases one glyph); control characters 2-4 show boxes.
std::vector<uint8_t> BaseCharacters(uint8_t glyph40, uint8_t glyph41, uint8_t glyph61)
{
    std::vector<uint8_t> c;
    for (int ch = 'A'; ch <= 'Z'; ++ch) c.push_back(static_cast<uint8_t>(ch));
    for (int ch = '0'; ch <= '9'; ++ch) c.push_back(static_cast<uint8_t>(ch));
    const uint8_t rest[] = {',', '~', '^', '.', glyph40, glyph41, '_', '$', 0xC4, 0xD6, 0xDC, '!', '@', '(',
                            ')', ':', '=', '#', '-', '+', '?', '\'', ';', '/', '*', glyph61, 3, 4};
    c.insert(c.end(), std::begin(rest), std::end(rest));
    return c;
}

Bytes Rgba5551Row(const Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t rounded)
{
    Bytes row;
    for (int32_t i = 0; i < rounded; ++i) {
        const int32_t px = x + i;
        if (i >= width || px < 0 || px >= canvas.width || y < 0 || y >= canvas.height) {
            row.push_back(0);
            row.push_back(0);
            continue;
        }
        const uint8_t* p = canvas.rgba.data() + (static_cast<size_t>(y) * canvas.width + px) * 4;
        const uint32_t v = uint32_t{p[0]} >> 3 << 11 | uint32_t{p[1]} >> 3 << 6 | uint32_t{p[2]} >> 3 << 1 |
                           (p[3] >= 128 ? 1u : 0u);
        row.push_back(static_cast<uint8_t>(v >> 8));
        row.push_back(static_cast<uint8_t>(v));
    }
    return row;
}

// Paints a glyph of a character the text advances past by less than its cell: its inked columns
// alone, at the full width when they leave a pixel free on each side of the room, else at half
// the width, centred in the room, so that its ink never meets the next glyph's.
void PaintNarrowGlyph(Canvas& canvas, uint8_t character, float room, int32_t top, int32_t sx, int32_t sy)
{
    const uint8_t* rows = plat::GlyphRows(character);
    int32_t first = 5, last = -1;
    for (int32_t row = 0; row < 7; ++row)
        for (int32_t col = 0; col < 5; ++col)
            if (rows[row] & (0x10 >> col)) {
                first = std::min(first, col);
                last = std::max(last, col);
            }
    if (last < first) return;
    int32_t scale = sx;
    if (static_cast<float>((last - first + 1) * scale) > room - 2.0f && scale > 1) scale /= 2;
    const int32_t inked = (last - first + 1) * scale;
    const int32_t left = static_cast<int32_t>((room - static_cast<float>(inked)) / 2.0f + 0.5f);
    for (int32_t row = 0; row < 7; ++row)
        for (int32_t col = first; col <= last; ++col)
            if (rows[row] & (0x10 >> col)) {
                const int32_t x = left + (col - first) * scale;
                canvas.Fill(x, top + row * sy, x + scale, top + (row + 1) * sy, 255, 255, 255);
            }
}

}  // namespace

void Canvas::Set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

void Canvas::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) Set(x, y, r, g, b, a);
}

void PaintText(Canvas& canvas, const char* text, int32_t x, int32_t y, int32_t sx, int32_t sy, uint8_t r, uint8_t g,
               uint8_t b)
{
    for (const char* p = text; *p != '\0'; ++p, x += 6 * sx) {
        const uint8_t* rows = plat::GlyphRows(static_cast<uint8_t>(*p));
        for (int32_t row = 0; row < 7; ++row)
            for (int32_t col = 0; col < 5; ++col)
                if (rows[row] & (0x10 >> col)) canvas.Fill(x + col * sx, y + row * sy, x + (col + 1) * sx, y + (row + 1) * sy, r, g, b);
    }
}

PictureTile TileFromCanvas(const Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height)
{
    PictureTile tile;
    tile.kind = 0;
    tile.width = static_cast<uint16_t>(width);
    tile.height = static_cast<uint16_t>(height);
    const int32_t rounded = (width + 15) & ~15;
    tile.stripWidth = static_cast<uint16_t>(rounded);
    for (int32_t row = 0; row < height; ++row) {
        const Bytes bytes = Rgba5551Row(canvas, x, y + row, width, rounded);
        tile.pixels.insert(tile.pixels.end(), bytes.begin(), bytes.end());
    }
    tile.mask.assign(static_cast<size_t>(rounded / 2) * height, 0xFF);   // the pixels' own alpha bits
    return tile;
}

std::vector<PictureTile> FontTiles(const std::vector<uint8_t>& characters, int32_t width, int32_t height, int32_t sx,
                                   int32_t sy, int32_t top, float (*advance)(uint8_t character))
{
    std::vector<PictureTile> tiles;
    for (uint8_t c : characters) {
        Canvas canvas(width, height);
        const float room = advance != nullptr ? advance(c) : 0.0f;
        if (room > 0.0f) {
            PaintNarrowGlyph(canvas, c, room, top, sx, sy);
        } else {
            const char text[2] = {static_cast<char>(c), '\0'};
            PaintText(canvas, text, 0, top, sx, sy, 255, 255, 255);
        }
        tiles.push_back(TileFromCanvas(canvas, 0, 0, width, height));
    }
    return tiles;
}

float LargeFontNarrowAdvance(uint8_t character)
{
    // The game advances the large font by its 24-pixel cell, but by half a cell after 'I' and 'i'
    // and by 0.4 of one after '!' and '.'.
    switch (character) {
    case 'I':
    case 'i': return 12.0f;
    case '!':
    case '.': return 9.6f;
    default: return 0.0f;
    }
}

std::vector<uint8_t> LargeFontCharacters()
{
    return BaseCharacters('[', ']', '&');
}

std::vector<PictureTile> LargeFontTiles()
{
    return FontTiles(LargeFontCharacters(), 32, 24, 4, 3, 1, LargeFontNarrowAdvance);
}

std::vector<uint8_t> SmallFontCharacters()
{
    return BaseCharacters('"', '"', 2);
}

std::vector<uint8_t> MediumFontCharacters()
{
    std::vector<uint8_t> c = BaseCharacters('"', '"', 2);
    const uint8_t more[] = {'&', '$', '%', '^', '_', '[', ']', '{', '}', '\\', '|', '<', '>', '~'};
    c.insert(c.end(), std::begin(more), std::end(more));
    for (int ch = 'a'; ch <= 'z'; ++ch) c.push_back(static_cast<uint8_t>(ch));
    c.push_back(0xE4);
    c.push_back(0xF6);
    c.push_back(0xFC);
    return c;
}

// ---- HUD pictures: the counter panel (two frames), ammunition and panel icons, crosshairs ----------
namespace {

PictureTile Icon(uint8_t r, uint8_t g, uint8_t b, const char* mark)
{
    Canvas c(16, 16);
    c.Fill(1, 1, 15, 15, 20, 20, 24);
    c.Fill(2, 2, 14, 14, r, g, b);
    PaintText(c, mark, 3, 4, 2, 1, 250, 250, 250);
    return TileFromCanvas(c, 0, 0, 16, 16);
}

// A crosshair: four arms round a centre dot; 16 x 16 or 32 x 32 tiles. The arms are two texels
// thick, so that a picture drawn at three quarters of its size keeps them.
PictureTile Crosshair(int32_t size, uint8_t r, uint8_t g, uint8_t b)
{
    Canvas c(size, size);
    const int32_t m = size / 2;
    for (int32_t i = 2; i < size - 2; ++i) {
        if (i > m - 4 && i < m + 3) continue;
        for (int32_t k : {m - 1, m}) {
            c.Set(i, k, r, g, b);
            c.Set(k, i, r, g, b);
        }
    }
    c.Fill(m - 1, m - 1, m + 1, m + 1, r, g, b);
    return TileFromCanvas(c, 0, 0, size, size);
}

void AddHudPictureSets(std::vector<PictureSetEntry>* sets)
{
    // Panel 300: frame 0 the lower panels' plate, frame 1 the upper panels' plate.
    std::vector<PictureTile> plates;
    for (int32_t f = 0; f < 2; ++f) {
        Canvas plate(48, 16);
        plate.Fill(0, 0, 48, 16, 30, 40, 60, 200);
        plate.Fill(1, 1, 47, 15, f == 0 ? 60 : 40, f == 0 ? 80 : 60, f == 0 ? 120 : 90, 200);
        plates.push_back(TileFromCanvas(plate, 0, 0, 48, 16));
    }
    sets->push_back({300, BuildPictureSet(plates)});
    // Ammunition icons 200-220: a coloured square each; 221 the nine frames of the draw meter.
    for (int32_t id = 200; id <= 220; ++id) {
        const uint8_t k = static_cast<uint8_t>((id - 200) * 11);
        sets->push_back({id, BuildPictureSet({Icon(static_cast<uint8_t>(200 - k), static_cast<uint8_t>(90 + k / 2), static_cast<uint8_t>(40 + k), "A")})});
    }
    std::vector<PictureTile> meter;
    for (int32_t f = 0; f <= 8; ++f) {
        Canvas c(16, 16);
        c.Fill(1, 1, 15, 15, 20, 20, 24);
        c.Fill(2, 14 - f * 12 / 8, 14, 14, 230, 200, 60);
        meter.push_back(TileFromCanvas(c, 0, 0, 16, 16));
    }
    sets->push_back({221, BuildPictureSet(meter)});
    // Panel icons: life force, lives, health, frags, the chosen mark (4 frames), tags, the flags.
    sets->push_back({501, BuildPictureSet({Icon(60, 170, 220, "F")})});
    sets->push_back({502, BuildPictureSet({Icon(220, 190, 60, "L")})});
    sets->push_back({503, BuildPictureSet({Icon(200, 30, 30, "+")})});
    for (int32_t id = 506; id <= 507; ++id) sets->push_back({id, BuildPictureSet({Icon(120, 200, 80, "K")})});
    sets->push_back({508, BuildPictureSet({Icon(250, 80, 20, "*"), Icon(230, 110, 20, "*"), Icon(210, 140, 20, "*"),
                                           Icon(230, 110, 20, "*")})});
    sets->push_back({509, BuildPictureSet({Icon(160, 60, 200, "T")})});
    sets->push_back({510, BuildPictureSet({Icon(200, 40, 40, "R")})});
    sets->push_back({511, BuildPictureSet({Icon(40, 60, 200, "B")})});
    // Crosshairs: main 700-740, second 800-811.
    const struct {
        int32_t id;
        int32_t size;
        uint8_t r, g, b;
    } crosshairs[] = {{700, 32, 120, 250, 120}, {701, 16, 250, 120, 120}, {710, 32, 120, 250, 120},
                      {711, 32, 250, 80, 80},   {720, 16, 120, 250, 120}, {721, 16, 250, 80, 80},
                      {730, 16, 250, 250, 250}, {740, 32, 200, 200, 250}, {800, 32, 250, 200, 80},
                      {801, 16, 250, 200, 80},  {810, 32, 250, 160, 60},  {811, 32, 250, 120, 40}};
    for (const auto& x : crosshairs) sets->push_back({x.id, BuildPictureSet({Crosshair(x.size, x.r, x.g, x.b)})});
}

}  // namespace

std::vector<PictureSetEntry> SamplePictureSets()
{
    std::vector<PictureSetEntry> sets;
    // Medium font (type 1): 16 x 12 tiles, glyph pixels twice as wide as high for a cell of 12;
    // the glyphs start one row down, so an accent mark (one pixel above the tile) sits clear
    // above a capital.
    sets.push_back({1, BuildPictureSet(FontTiles(MediumFontCharacters(), 16, 12, 2, 1, 1))});
    // Large font (type 2): 32 x 24 tiles for a cell of 24.
    sets.push_back({2, BuildPictureSet(LargeFontTiles())});

    // Digits (type 4): drawn at half scale, 13 pixels apart at scale 1.
    std::vector<PictureTile> digits;
    for (int ch = '0'; ch <= '9'; ++ch) {
        Canvas canvas(32, 32);
        const char text[2] = {static_cast<char>(ch), '\0'};
        PaintText(canvas, text, 2, 2, 4, 4, 255, 230, 120);
        digits.push_back(TileFromCanvas(canvas, 0, 0, 32, 32));
    }
    sets.push_back({4, BuildPictureSet(digits)});

    // Small font (type 6): 16 x 8 tiles for a cell of 8.
    sets.push_back({6, BuildPictureSet(FontTiles(SmallFontCharacters(), 16, 8, 1, 1, 0))});

    // Meter frame (type 401): a bordered bar with a clear inside, where the value bar shows.
    Canvas frame(160, 16);
    frame.Fill(0, 0, 160, 16, 200, 200, 210);
    frame.Fill(2, 2, 158, 14, 90, 90, 100);
    frame.Fill(29, 5, 131, 13, 0, 0, 0, 0);
    sets.push_back({401, BuildPictureSet({TileFromCanvas(frame, 0, 0, 160, 16)})});

    // Menu backdrops (types 900 for the title's pages, 901 for the pause page's): 320 x 240 in two
    // halves, a dark gradient with a frame for the menu text to sit on.
    for (int32_t type = 900; type <= 901; ++type) {
        Canvas backdrop(320, 240);
        for (int32_t y = 0; y < 240; ++y) {
            const uint8_t shade = static_cast<uint8_t>(10 + y * 50 / 240);
            if (type == 900) {
                backdrop.Fill(0, y, 320, y + 1, static_cast<uint8_t>(shade / 2), static_cast<uint8_t>(shade / 3), shade);
            } else {
                backdrop.Fill(0, y, 320, y + 1, shade, static_cast<uint8_t>(shade / 2), static_cast<uint8_t>(shade / 3));
            }
        }
        backdrop.Fill(8, 8, 312, 10, 160, 130, 60);
        backdrop.Fill(8, 230, 312, 232, 160, 130, 60);
        sets.push_back({type, BuildPictureSet({TileFromCanvas(backdrop, 0, 0, 160, 240),
                                               TileFromCanvas(backdrop, 160, 0, 160, 240)})});
    }

    // Title picture (type 902): 320 x 240 in two halves of 160 x 240.
    Canvas title(320, 240);
    for (int32_t y = 0; y < 240; ++y) {
        const uint8_t shade = static_cast<uint8_t>(20 + y * 100 / 240);
        title.Fill(0, y, 320, y + 1, static_cast<uint8_t>(shade / 3), static_cast<uint8_t>(shade / 2), shade);
    }
    title.Fill(20, 60, 300, 64, 220, 180, 60);
    title.Fill(20, 150, 300, 154, 220, 180, 60);
    PaintText(title, "ULMAR 2", 160 - 7 * 6 * 6 / 2, 78, 6, 9, 250, 220, 120);
    PaintText(title, "sample data", 160 - 11 * 6 * 2 / 2, 180, 2, 2, 200, 200, 220);
    sets.push_back({902, BuildPictureSet({TileFromCanvas(title, 0, 0, 160, 240), TileFromCanvas(title, 160, 0, 160, 240)})});

    // The console's background (type 104): four frames of 128 x 64 stone blocks, each frame's
    // courses shifted, so that each opening of the console shows the next one.
    std::vector<PictureTile> console;
    for (int32_t f = 0; f < 4; ++f) {
        Canvas stone(128, 64);
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 128; ++x) {
                const int32_t course = y / 16;
                const int32_t joint = (x + course * 24 + f * 40) % 48;
                const bool mortar = y % 16 == 0 || joint == 0;
                const uint8_t grain = static_cast<uint8_t>((x * 7 + y * 13 + f * 29) % 23);
                if (mortar) {
                    stone.Set(x, y, 40, 36, 32);
                } else {
                    stone.Set(x, y, static_cast<uint8_t>(150 + grain), static_cast<uint8_t>(140 + grain),
                              static_cast<uint8_t>(120 + grain + f * 10));
                }
            }
        }
        console.push_back(TileFromCanvas(stone, 0, 0, 128, 64));
    }
    sets.push_back({104, BuildPictureSet(console)});

    // The save pages' emblem (type 385): a pak card, 64 x 48, and the game-over picture (type 100):
    // 128 x 48 with its words.
    Canvas pak(64, 48);
    pak.Fill(0, 0, 64, 48, 40, 60, 110);
    pak.Fill(4, 4, 60, 44, 90, 120, 180);
    pak.Fill(10, 30, 54, 40, 210, 190, 90);
    PaintText(pak, "PAK", 14, 10, 2, 2, 250, 250, 250);
    sets.push_back({385, BuildPictureSet({TileFromCanvas(pak, 0, 0, 64, 48)})});
    Canvas over(128, 48);
    over.Fill(0, 0, 128, 48, 60, 10, 10);
    over.Fill(2, 2, 126, 46, 120, 20, 20);
    PaintText(over, "GAME OVER", 10, 16, 2, 2, 250, 220, 200);
    sets.push_back({100, BuildPictureSet({TileFromCanvas(over, 0, 0, 128, 48)})});

    AddHudPictureSets(&sets);

    // The picture-set table is searched by key: the sets go in key order.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const PictureSetEntry& a, const PictureSetEntry& b) { return a.type < b.type; });
    return sets;
}

}  // namespace datagen
