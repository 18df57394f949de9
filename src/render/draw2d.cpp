// draw2d.cpp -- text, numbers, rectangles and pictures as display-list commands, and the HUD
// meters' slide scripts.
#include "render/draw2d.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/framestate.h"
#include "base/bytes.h"
#include "base/gamewords.h"
#include "base/requests.h"
#include "base/switches.h"
#include "platform/kernel/kernel.h"
#include "render/displaylist.h"
#include "render/renderdriver.h"
#include "render/renderhooks.h"
#include "text/text.h"

// Shared by everything below: whether fonts are loaded, the picture texture chosen for the next
// draw, the text state, the three character maps and the two HUD meters.
Draw2DState g_Draw2D;

// Slide scripts are word lists read by ReadScript: 1 x y jumps, 2 n waits, 3 x y n glides, 4 a and
// 5 a fall, 6 stops. A park script jumps the meter 40 or 20 pixels up, then stops. The show script
// glides back to (0, 0), halving the distance each step, then stops.
const int32_t g_PrimaryParkScript[] = {1, 0, -40, 6};
const int32_t g_SecondaryParkScript[] = {1, 0, -20, 6};
const int32_t g_MeterShowScript[] = {3, 0, 0, 2, 6};

namespace {

constexpr uint32_t W0_TEXT_OTHER_MODE = 0x021400BA;   // cycle type
constexpr uint32_t W0_TEXTURE_ON = 0x010000BB;
constexpr uint32_t TEXTURE_FULL_SCALE = 0x80008000;
constexpr uint32_t W0_PALETTE_MODE = 0x020E00BA;
constexpr uint32_t W0_PERSPECTIVE = 0x011300BA;
constexpr uint32_t W0_FILTER = 0x020C00BA;
constexpr uint32_t W0_PRIM_COLOUR = 0xFFFF00FA;
constexpr uint32_t SELECT_CLAMP = 0xC0000000;   // clamp s and t
constexpr int32_t MODE_WORD_FILL = 25;
constexpr int32_t MODE_WORD_TEXT = 26;
constexpr int32_t MODE_WORD_PICTURES = 27;
constexpr int32_t MODE_WORD_TINTED_PICTURES = 1;
constexpr int32_t PRESET_2D = 21;
constexpr int32_t PRESET_PICTURES = 25;
// DrawImage and DrawMeter skip pictures when fewer than this many commands of the frame's budget
// are left.
constexpr int32_t IMAGE_FREE_COMMANDS = 1000;
constexpr int32_t IMAGE_FULL_SCALE = 104;
constexpr float UNSCALED_PICTURE = 0.75f;
constexpr int32_t FULL_SCREEN_PICTURE_HEIGHT = 240;
// Rectangle corners are in quarter pixels, so this caps a texture rectangle at 1023.75 pixels.
constexpr int32_t QUARTER_PIXEL_LIMIT = 0xFFF;
constexpr int32_t FILL_LIMIT = 1023;
// FrameTexture wraps frame 42 by the set's size, so this test fails only for an unknown or empty
// large-font set.
constexpr int32_t LARGE_FONT_MARKER_FRAME = 42;
// A falling meter counts as gone once its moving coordinate is above -90 or more than 96 pixels
// past the screen's size.
constexpr int32_t OFF_SCREEN_LOW = -90;
constexpr int32_t OFF_SCREEN_MARGIN = 96;
constexpr int32_t METER_ROW_PRIMARY = 8;
constexpr int32_t METER_ROW_SECONDARY = 21;
constexpr float TEXRECT_STEP_ONE = 1024.0f;   // texture-rectangle steps: 1/1024 texel per pixel
constexpr float TEXRECT_POSITION_ONE = 32.0f;   // texture-rectangle position: 1/32 texel

// ---- Character maps -----------------------------------------------------------------------
// Packed rows: the characters first..last take glyphs from `byte` upward (bit 7: accent flag).
struct MapRow {
    // byte is the first glyph number. Later characters count up from it, and bit 7 of the sum
    // becomes the accent flag in BuildCharacterMaps.
    uint8_t first;
    uint8_t last;
    uint8_t byte;
};

// Upper and lower case share glyphs 0 to 25 and digits take 26 to 35, so '5' is 26 + 5 = 31. Rows
// are applied in order, so when two rows name the same character the later one wins. Characters 2
// to 4 take glyphs 61 to 63.
constexpr MapRow MAP_A_ROWS[] = {
    {'A', 'Z', 0},  {'a', 'z', 0},  {'0', '9', 26}, {',', ',', 36}, {'~', '~', 37},   {'^', '^', 38},
    {'.', '.', 39}, {'"', '"', 40}, {'"', '"', 41}, {'_', '_', 42}, {'$', '$', 43},   {0xE4, 0xE4, 44},
    {0xC4, 0xC4, 44}, {0xF6, 0xF6, 45}, {0xD6, 0xD6, 45}, {0xFC, 0xFC, 46}, {0xDC, 0xDC, 46},
    {'!', '!', 47}, {'@', '@', 48}, {'(', '(', 49}, {')', ')', 50}, {':', ':', 51},   {'=', '=', 52},
    {'#', '#', 53}, {'-', '-', 54}, {'+', '+', 55}, {'?', '?', 56}, {'\'', '\'', 57}, {';', ';', 58},
    {'/', '/', 59}, {'*', '*', 60}, {2, 4, 61},
};

constexpr MapRow MAP_B_ROWS[] = {
    {'A', 'Z', 0},  {'a', 'z', 0},  {'0', '9', 26}, {',', ',', 36}, {'~', '~', 37},   {'^', '^', 38},
    {'.', '.', 39}, {'[', '[', 40}, {']', ']', 41}, {'_', '_', 42}, {'$', '$', 43},   {0xE4, 0xE4, 44},
    {0xC4, 0xC4, 44}, {0xF6, 0xF6, 45}, {0xD6, 0xD6, 45}, {0xFC, 0xFC, 46}, {0xDC, 0xDC, 46},
    {'!', '!', 47}, {'@', '@', 48}, {'(', '(', 49}, {')', ')', 50}, {':', ':', 51},   {'=', '=', 52},
    {'#', '#', 53}, {'-', '-', 54}, {'+', '+', 55}, {'?', '?', 56}, {'\'', '\'', 57}, {';', ';', 58},
    {'/', '/', 59}, {'*', '*', 60}, {'&', '&', 61},
};

// Lower case has its own glyphs from 78, so 'a' is 78 and 'z' is 103. Accented lower-case letters
// take 104 to 106, while the upper-case ones share 44 to 46 with the other maps.
constexpr MapRow MAP_C_ROWS[] = {
    {'A', 'Z', 0},    {'a', 'z', 78},   {'0', '9', 26},   {',', ',', 36},   {'~', '~', 77},   {'^', '^', 67},
    {'.', '.', 39},   {'"', '"', 41},   {'_', '_', 68},   {'$', '$', 65},   {'&', '&', 64},   {'%', '%', 66},
    {'[', '[', 69},   {']', ']', 70},   {'{', '{', 71},   {'}', '}', 72},   {'\\', '\\', 73}, {'|', '|', 74},
    {'<', '<', 75},   {'>', '>', 76},   {'`', '`', 57},   {0xE4, 0xE4, 104}, {0xF6, 0xF6, 105}, {0xFC, 0xFC, 106},
    {0xC4, 0xC4, 44}, {0xD6, 0xD6, 45}, {0xDC, 0xDC, 46}, {'!', '!', 47},   {'@', '@', 48},   {'(', '(', 49},
    {')', ')', 50},   {':', ':', 51},   {'=', '=', 52},   {'#', '#', 53},   {'-', '-', 54},   {'+', '+', 55},
    {'?', '?', 56},   {'\'', '\'', 57}, {';', ';', 58},   {'/', '/', 59},   {'*', '*', 60},   {2, 4, 61},
};

struct MapTable {
    const MapRow* rows;
    size_t count;
};

// Listed in map order, so BuildCharacterMaps can use a map's index for both this table and
// g_Draw2D.maps.
constexpr MapTable MAP_TABLES[CHARACTER_MAPS] = {
    {MAP_A_ROWS, sizeof MAP_A_ROWS / sizeof MAP_A_ROWS[0]},
    {MAP_B_ROWS, sizeof MAP_B_ROWS / sizeof MAP_B_ROWS[0]},
    {MAP_C_ROWS, sizeof MAP_C_ROWS / sizeof MAP_C_ROWS[0]},
};

// Latin-1 letters of the European editions: each takes the entry of a plain character of the
// same map, with or without the accent flag.
struct EuropeanRow {
    uint8_t code;
    char like;
    uint8_t accent;
};

// Applied after the plain rows of each map. Each code copies whatever glyph its like character has
// in that map at that point and takes accent as its flag. In map C, 0xE0 therefore gets glyph 78.
constexpr EuropeanRow EUROPEAN_ROWS[] = {
    {0xC0, 'A', 1}, {0xC1, 'A', 1}, {0xC2, 'A', 1}, {0xC8, 'E', 1}, {0xC9, 'E', 1}, {0xCA, 'E', 1},
    {0xCB, 'E', 1}, {0xCC, 'I', 1}, {0xCD, 'I', 1}, {0xCE, 'I', 1}, {0xCF, 'I', 1}, {0xD2, 'O', 1},
    {0xD3, 'O', 1}, {0xD4, 'O', 1}, {0xD9, 'U', 1}, {0xDA, 'U', 1}, {0xDB, 'U', 1}, {0xD1, 'N', 1},
    {0xE0, 'a', 1}, {0xE1, 'a', 1}, {0xE2, 'a', 1}, {0xE8, 'e', 1}, {0xE9, 'e', 1}, {0xEA, 'e', 1},
    {0xEB, 'e', 1}, {0xEC, 'i', 1}, {0xED, 'i', 1}, {0xEE, 'i', 1}, {0xEF, 'i', 0}, {0xF2, 'o', 1},
    {0xF3, 'o', 1}, {0xF4, 'o', 1}, {0xF9, 'u', 1}, {0xFA, 'u', 1}, {0xFB, 'u', 1}, {0xF1, 'n', 1},
    {0xC7, 'c', 0}, {0xE7, 'c', 0}, {0xE6, 'c', 0}, {0xBF, '?', 0}, {0xA1, '!', 0},
};

// ---- Frame-rate overlay state ---------------------------------------------------------------
struct FrameRateState {
    // A ring of the last FRAME_RATE_HISTORY frame times. historyNext is the next slot to
    // overwrite, and it wraps.
    uint32_t history[FRAME_RATE_HISTORY];
    int32_t historyNext;
    uint64_t totalMs;
    uint32_t frames;
    float benchmarkFps;      // recorded when the demo counter first reads 1
    int32_t benchmarkDone;
    uint64_t fileStartTick;
    uint32_t fileFrames;
    int32_t fileStarted;
    int32_t fileWritten;     // "FPS.TXT" and the quit request happen once
};

FrameRateState s_FrameRate;
Draw2DReportHandler s_ReportHandler = nullptr;

// Without a handler set through SetDraw2DReportHandler, messages go to stderr.
void Report(const char* text)
{
    if (s_ReportHandler != nullptr) {
        s_ReportHandler(text);
    } else {
        fprintf(stderr, "%s\n", text);
    }
}

// Each channel is masked to its low byte, so 256 becomes 0 and -1 becomes 255, rather than
// spilling into the next channel.
uint32_t Colour(int32_t r, int32_t g, int32_t b, int32_t a)
{
    return (static_cast<uint32_t>(r) & 0xFF) | (static_cast<uint32_t>(g) & 0xFF) << 8 |
           (static_cast<uint32_t>(b) & 0xFF) << 16 | (static_cast<uint32_t>(a) & 0xFF) << 24;
}

// Fill corners are whole pixels in 0 to 1023. Out-of-range values are clamped, not rejected.
int32_t ClampFill(int32_t v) { return v < 0 ? 0 : (v > FILL_LIMIT ? FILL_LIMIT : v); }

// Rounds to the nearest quarter pixel: 10.3 gives 41.2, then 41. NaN and negatives give 0, and
// large values give 0xFFF.
int32_t QuarterPixels(float v)
{
    const float q = std::round(v * 4.0f);
    if (!(q >= 0.0f)) return 0;
    return q > static_cast<float>(QUARTER_PIXEL_LIMIT) ? QUARTER_PIXEL_LIMIT : static_cast<int32_t>(q);
}

const PictureSet* FindSet(int32_t set) { return g_RenderHooks.graphicSetByType(set); }

int32_t FontPictureSet(int32_t font)
{
    switch (font) {
    case FONT_LARGE: return PICTURES_FONT_LARGE;
    case FONT_MEDIUM: return PICTURES_FONT_MEDIUM;
    case FONT_SMALL: return PICTURES_FONT_SMALL;
    default: return -1;
    }
}

// Large uses map B. Medium uses map C while the overlay's alternate-map flag is set. Every other
// font, small included, uses map A.
const CharMapEntry* FontMap(int32_t font)
{
    if (font == FONT_LARGE) return g_Draw2D.maps[MAP_B];
    if (font == FONT_MEDIUM && *g_RenderHooks.overlayAltCharMap != 0) return g_Draw2D.maps[MAP_C];
    return g_Draw2D.maps[MAP_A];
}

// Width and height of a texture handed to the driver: a driver texture record's format block,
// or the first image record of a texture set. 0 x 0 when the driver has neither.
bool TextureSize(int32_t texture, int32_t* width, int32_t* height)
{
    // The returned table starts with a count, then the offsets of the first block and of its end.
    // Both sizes come from bytes 2 and 3 of that block.
    int32_t scratch = 0;
    const uint8_t* table = GfxGetTextureSet(texture, &scratch, nullptr);
    if (table == nullptr || ReadI32(table) < 1) return false;
    const int32_t first = ReadI32(table + 4);
    const int32_t end = ReadI32(table + 8);
    if (first < 8 || end - first < 4) return false;
    const uint8_t* block = table + first;
    if (ReadI32(table) == 3 && first == 24) {   // driver texture record: format, 0, width, height
        *width = block[2];
        *height = block[3];
    } else if (end - first >= 8) {              // texture set: size exponents, 1 << (e + 6)
        // Signed exponents offset by 6: 0 gives 64, -2 gives 16. Anything outside 0 to 12 after
        // the offset is rejected, so sizes stay between 1 and 4096.
        const int32_t we = static_cast<int8_t>(block[2]) + 6;
        const int32_t he = static_cast<int8_t>(block[3]) + 6;
        if (we < 0 || we > 12 || he < 0 || he > 12) return false;
        *width = 1 << we;
        *height = 1 << he;
    } else {
        return false;
    }
    return *width > 0 && *height > 0;
}

// The texture of a set's frame: frame mod the set's size; -1 for an unknown or empty set or a
// negative frame.
int32_t FrameTexture(int32_t set, int32_t frame)
{
    // A frame past the end wraps: with 10 textures, frame 23 gives the set's fourth texture (index
    // 3).
    const PictureSet* s = FindSet(set);
    if (s == nullptr || frame < 0) return -1;
    const int32_t count = s->endTexture - s->firstTexture;
    if (count <= 0) return -1;
    return g_FirstPictureTexture + s->firstTexture + frame % count;
}

// One texture rectangle over (x0, y0)-(x1, y1) mapping the whole w x h texture; the parts left
// or above the screen are cut off (corners cannot be negative).
void EmitTextureRect(int32_t texture, float x0, float y0, float x1, float y1, int32_t w, int32_t h)
{
    // Rectangles that are empty, inverted or wholly left of or above the screen emit nothing.
    if (!(x1 > x0) || !(y1 > y0) || x1 <= 0.0f || y1 <= 0.0f) return;
    // The step is texels per pixel in 1/1024 units: a 16-texel-wide texture over 32 pixels gives
    // 16 * 1024 / 32 = 512. Shrinking a texture more than 64 times overflows the 16-bit step, so
    // such rectangles are skipped.
    const float stepS = static_cast<float>(w) * TEXRECT_STEP_ONE / (x1 - x0);
    const float stepT = static_cast<float>(h) * TEXRECT_STEP_ONE / (y1 - y0);
    if (stepS > 65535.0f || stepT > 65535.0f) return;
    float s = 0.0f;
    float t = 0.0f;
    // A corner left of the screen moves to 0 and the texture start moves with it. With x0 = -8 and
    // step 512, s starts 8 * 512 / 1024 = 4 texels in, written as 4 * 32 = 128.
    if (x0 < 0.0f) {
        s = -x0 * stepS / TEXRECT_STEP_ONE;
        x0 = 0.0f;
    }
    if (y0 < 0.0f) {
        t = -y0 * stepT / TEXRECT_STEP_ONE;
        y0 = 0.0f;
    }
    const uint32_t qx0 = static_cast<uint32_t>(QuarterPixels(x0)), qy0 = static_cast<uint32_t>(QuarterPixels(y0));
    const uint32_t qx1 = static_cast<uint32_t>(QuarterPixels(x1)), qy1 = static_cast<uint32_t>(QuarterPixels(y1));
    // Rounding to quarter pixels can make the rectangle empty. The four commands are written
    // together or not at all, so a full list never leaves half a rectangle.
    if (qx1 <= qx0 || qy1 <= qy0 || !DisplayListRoomFor(4)) return;
    // Only the low 16 bits of the texture number are sent, with both coordinates clamped.
    DlEmit(0xA9u | (static_cast<uint32_t>(texture) & 0xFFFF) << 8 | SELECT_CLAMP, 0);
    DlEmit((qy1 << 12 | qx1) << 8 | 0xE4u, (qy0 << 12 | qx0) << 8);
    const uint32_t s32 = static_cast<uint32_t>(static_cast<int32_t>(s * TEXRECT_POSITION_ONE)) & 0xFFFF;
    const uint32_t t32 = static_cast<uint32_t>(static_cast<int32_t>(t * TEXRECT_POSITION_ONE)) & 0xFFFF;
    DlEmit(0xB4, s32 << 16 | t32);
    DlEmit(0xB3, static_cast<uint32_t>(std::lround(stepS)) << 16 | static_cast<uint32_t>(std::lround(stepT)));
}

// ---- Glyph runs -------------------------------------------------------------------------------
struct AccentMark {
    int32_t left;
    int32_t top;
    int32_t width;
};

// One pass of a string: glyphs of the font from (x, y) at (sx, sy). The shadow pass draws in
// black, moved by the shadow spacing.
void GlyphRun(const char* text, float x, float y, float sx, float sy, int32_t font, int32_t alpha, bool shadow)
{
    // Each pass sets its own colours. The shadow pass is black with the caller's alpha, moved by
    // the shadow spacing times the integer screen-to-284 and screen-to-222 ratios, which are 1 at
    // 320 x 240.
    const TextState& ts = g_Draw2D.text;
    if (shadow) {
        DlEmit(DL_ENV_COLOUR, Colour(0, 0, 0, alpha));
        DlEmit(W0_PRIM_COLOUR, Colour(0, 0, 0, 255));
        x += static_cast<float>(g_ScreenWidth / 284 * ts.spacingX);
        y += static_cast<float>(g_ScreenHeight / 222 * ts.spacingY);
    } else {
        DlEmit(DL_ENV_COLOUR, Colour(ts.colour1[0], ts.colour1[1], ts.colour1[2], alpha));
        DlEmit(W0_PRIM_COLOUR, Colour(ts.colour2[0], ts.colour2[1], ts.colour2[2], 255));
    }
    const CharMapEntry* map = FontMap(font);
    const int32_t set = FontPictureSet(font);
    const float cell = static_cast<float>(FontCellSize(font));
    const bool marksAllowed = font == FONT_LARGE || font == FONT_MEDIUM;
    // Medium text outside a network session draws glyphs 37, 43 and 61 at a fixed screen-derived
    // scale, whatever scale the caller asked for. The pen still advances by that glyph's own
    // scale.
    const bool fixedScaleGlyphs = font == FONT_MEDIUM && g_NetSessionOpen == 0;
    AccentMark marks[MAX_ACCENT_MARKS];
    int32_t markCount = 0;

    float penX = x;
    const float penY = y;
    // Drawing stops at a newline as well as at the end, so only the first line of a string is
    // drawn.
    for (const char* p = text; *p != '\0' && *p != '\n'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const CharMapEntry& entry = map[c];
        // The large font's advance comes from the hook, which also receives the following
        // character. Other fonts advance one cell.
        const float advance = font == FONT_LARGE ? g_RenderHooks.charAdvance(p[0], p[1], cell, cell) : cell;
        float gx = sx;
        float gy = sy;
        if (fixedScaleGlyphs && (entry.glyph == 37 || entry.glyph == 43 || entry.glyph == 61)) {
            gx = static_cast<float>(g_ScreenWidth) / 284.0f;
            gy = static_cast<float>(g_ScreenHeight) / 222.0f;
        }
        if (entry.glyph != GLYPH_NONE) {
            // Positions are floored to whole pixels. The pen itself keeps its fraction, so
            // rounding does not build up along the line.
            DrawPicture(set, entry.glyph, std::floor(penX), std::floor(penY), gx, gy, 1);
            if (marksAllowed && entry.accent != 0 && markCount < MAX_ACCENT_MARKS) {
                // An accent is a bar one pixel above the glyph, starting 23% into its advance and
                // half an advance wide. Marks beyond MAX_ACCENT_MARKS are dropped.
                marks[markCount++] = AccentMark{static_cast<int32_t>(std::lround(penX + 0.23f * gx * advance)),
                                                static_cast<int32_t>(std::lround(penY - 1.0f)),
                                                static_cast<int32_t>(std::lround(0.5f * gx * advance))};
            }
        }
        penX += gx * advance;
    }
    if (markCount == 0) return;

    // The bars need fill state, so when no menu is open the state is switched to 2-D fills and
    // back to pictures afterwards. With a menu open, neither switch is made.
    const bool menuOpen = g_RenderHooks.anyMenuOpen() != 0;
    if (!menuOpen) Begin2DDrawing();
    for (int32_t i = 0; i < markCount; ++i) {
        const AccentMark& m = marks[i];
        // Bars use three quarters of the first text colour and of the alpha.
        FillRect(m.left, m.top, m.left + m.width, m.top + 1, ts.colour1[0] * 3 / 4, ts.colour1[1] * 3 / 4,
                 ts.colour1[2] * 3 / 4, static_cast<int32_t>(static_cast<float>(alpha) * 0.75f));
    }
    if (!menuOpen) BeginImageDrawing(alpha);
}

bool TextFont(int32_t font) { return font == FONT_LARGE || font == FONT_MEDIUM || font == FONT_SMALL; }

// ---- Slide scripts ----------------------------------------------------------------------------
bool OffScreen(float v, int32_t size)
{
    return v < static_cast<float>(OFF_SCREEN_LOW) || v > static_cast<float>(size + OFF_SCREEN_MARGIN);
}

// Reads commands until one takes steps or the script ends.
void ReadScript(HudSlider* s)
{
    // Jumps read on; a script of nothing but jumps still ends within its words, but a cursor
    // into a bad script is cut off rather than followed for ever.
    for (int32_t guard = 0; guard < 64; ++guard) {
        // A null cursor means no script, so the slider simply idles.
        if (s->script == nullptr) {
            s->state = SLIDER_IDLE;
            return;
        }
        const int32_t* w = s->script;
        switch (w[0]) {
        // A jump takes no frame, so the loop reads on to the next command.
        case 1:
            s->x = static_cast<float>(w[1]);
            s->y = static_cast<float>(w[2]);
            s->script = w + 3;
            continue;
        case 2:
            s->wait = w[1];
            s->script = w + 2;
            s->state = SLIDER_WAITING;
            return;
        case 3:
            s->targetX = static_cast<float>(w[1]);
            s->targetY = static_cast<float>(w[2]);
            // Each step covers 1/n of the remaining distance. Zero or a negative count gives 1,
            // which arrives in one step.
            s->stepFraction = w[3] > 0 ? 1.0f / static_cast<float>(w[3]) : 1.0f;
            s->script = w + 4;
            s->state = SLIDER_GLIDING;
            return;
        case 4:
        case 5:
            s->velocityX = 0.0f;
            s->velocityY = 0.0f;
            // The operand is 16.16 fixed point: 65536 adds one pixel per step to the velocity on
            // each step. Command 4 falls along y and command 5 along x.
            s->accelerationX = w[0] == 5 ? static_cast<float>(w[1]) / 65536.0f : 0.0f;
            s->accelerationY = w[0] == 4 ? static_cast<float>(w[1]) / 65536.0f : 0.0f;
            s->script = w + 2;
            s->state = w[0] == 4 ? SLIDER_FALLING : SLIDER_FALLING_SIDEWAYS;
            return;
        // The cursor stays on the stop word, and any unknown word clears the script, so either way
        // the slider stays idle until the next StartHudSlider.
        case 6:
            s->state = SLIDER_IDLE;
            return;
        default:
            s->script = nullptr;
            s->state = SLIDER_IDLE;
            return;
        }
    }
    // Reached only after 64 jumps in a row.
    s->script = nullptr;
    s->state = SLIDER_IDLE;
}

// The shown value moves only while the slider is at rest: down by at most 4 a call, up by at most
// 8, never past the value. Shown 50 with value 53 gives 53 at once.
void StepMeterValue(HudMeter* m)
{
    if (m->slider.state != SLIDER_IDLE) return;
    if (m->displayed > m->value) {
        m->displayed = m->displayed - 4 < m->value ? m->value : m->displayed - 4;
    } else if (m->displayed < m->value) {
        m->displayed = m->displayed + 8 > m->value ? m->value : m->displayed + 8;
    }
}

// Nothing moves or is drawn unless the frame picture's size is known.
void DrawMeter(HudMeter* m, int32_t baseRow, int32_t opacity, uint32_t rgb)
{
    int32_t w = 0;
    int32_t h = 0;
    const int32_t frame = FrameTexture(PICTURES_METER_FRAME, 0);
    if (frame < 0 || !TextureSize(frame, &w, &h)) return;
    StepHudSlider(&m->slider);
    // The slider's y is an offset from the meter's row, so a park script that moves it to -40
    // lifts the meter 40 pixels.
    const int32_t row = baseRow + static_cast<int32_t>(m->slider.y);
    StepMeterValue(m);
    const int32_t c = (g_ScreenWidth - w) / 2;
    // The bar starts 30 pixels inside the frame and covers displayed percent of its width less 60.
    // With a 200-pixel frame, 50 gives 70 pixels. Colour bytes are R, G and B from low to high,
    // and opacity 255 becomes alpha 200.
    FillRect(c + 30, row + 8, c + 30 + m->displayed * (w - 60) / 100, row + 14, static_cast<int32_t>(rgb & 0xFF),
             static_cast<int32_t>((rgb >> 8) & 0xFF), static_cast<int32_t>((rgb >> 16) & 0xFF), opacity * 200 / 255);
    if (DisplayListFree() >= IMAGE_FREE_COMMANDS) {
        DrawPicture(PICTURES_METER_FRAME, 0, static_cast<float>(c - 1), static_cast<float>(row + 2), 1.035f, 0.885f,
                    1);
    }
}

// Meters are not shown during a network session. Showing fills the meter to 100 and glides it back
// into place.
void ShowMeter(HudMeter* m, const void* owner, const char* label)
{
    if (g_NetSessionOpen != 0) return;
    m->owner = owner;
    m->label = label;
    m->value = 100;
    StartHudSlider(&m->slider, g_MeterShowScript);
}

// Clearing the owner stops DrawMeters from drawing this meter. The slider is restarted on the park
// script.
void HideMeter(HudMeter* m, const int32_t* park)
{
    m->owner = nullptr;
    StartHudSlider(&m->slider, park);
}

} // namespace

// ---- State ------------------------------------------------------------------------------------
void Draw2DReset()
{
    // Forgets loaded fonts and picture selection, rebuilds the maps for the current edition, parks
    // both meters and clears the frame-rate counters.
    g_Draw2D.fontsLoaded = 0;
    g_Draw2D.pictureTexture = -1;
    g_Draw2D.text = TextState{};
    BuildCharacterMaps(TextEdition() != Edition::English);
    InitMeterBars(&g_Draw2D.meters);
    s_FrameRate = FrameRateState{};
}

void SetDraw2DReportHandler(Draw2DReportHandler handler) { s_ReportHandler = handler; }

// ---- Text -------------------------------------------------------------------------------------
void BuildCharacterMaps(bool european)
{
    // Each map is built in three passes: every entry blank, then the plain rows, then, for
    // European editions, the Latin-1 rows copied from the plain letters.
    for (int32_t m = 0; m < CHARACTER_MAPS; ++m) {
        CharMapEntry* map = g_Draw2D.maps[m];
        for (int32_t c = 0; c < 256; ++c) map[c] = CharMapEntry{GLYPH_NONE, 0};
        const MapTable& table = MAP_TABLES[m];
        for (size_t i = 0; i < table.count; ++i) {
            const MapRow& row = table.rows[i];
            for (int32_t c = row.first; c <= row.last; ++c) {
                const int32_t byte = row.byte + (c - row.first);
                map[c] = CharMapEntry{static_cast<uint8_t>(byte & 0x7F), static_cast<uint8_t>(byte >> 7)};
            }
        }
        if (!european) continue;
        for (const EuropeanRow& row : EUROPEAN_ROWS) {
            map[row.code] = CharMapEntry{map[static_cast<unsigned char>(row.like)].glyph, row.accent};
        }
    }
}

// Also leaves the marker frame's texture selected in g_Draw2D.pictureTexture until the next
// DrawPicture.
int32_t InitFonts()
{
    g_Draw2D.fontsLoaded = 0;
    if (FrameTexture(PICTURES_FONT_LARGE, LARGE_FONT_MARKER_FRAME) >= 0) {
        SelectPictureFrame(PICTURES_FONT_LARGE, LARGE_FONT_MARKER_FRAME);
        g_Draw2D.fontsLoaded = 1;
    }
    BuildCharacterMaps(TextEdition() != Edition::English);
    return g_Draw2D.fontsLoaded;
}


// Does nothing until fonts are loaded. The text state is reset to its defaults here, so colours,
// scale and font must be set after this call.
void BeginTextDrawing()
{
    if (g_Draw2D.fontsLoaded == 0) return;
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(W0_TEXT_OTHER_MODE, 0x100000);
    SetModeWord(MODE_WORD_TEXT);
    SetRenderMode(PRESET_2D);
    DlEmit(W0_TEXTURE_ON, TEXTURE_FULL_SCALE);
    DlEmit(W0_PALETTE_MODE, 0);
    DlEmit(W0_PERSPECTIVE, 0);
    DlEmit(W0_FILTER, 0x2000);
    g_Draw2D.text = TextState{};
}

// Values are kept as bytes, so 256 becomes 0.
void SetTextColours(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2)
{
    TextState& t = g_Draw2D.text;
    t.colour1[0] = static_cast<uint8_t>(r1);
    t.colour1[1] = static_cast<uint8_t>(g1);
    t.colour1[2] = static_cast<uint8_t>(b1);
    t.colour2[0] = static_cast<uint8_t>(r2);
    t.colour2[1] = static_cast<uint8_t>(g2);
    t.colour2[2] = static_cast<uint8_t>(b2);
}

void SetTextScale(float sx, float sy)
{
    g_Draw2D.text.scaleX = sx;
    g_Draw2D.text.scaleY = sy;
}

// Ignored until fonts are loaded, so the font stays at its default.
void SelectFontLarge()
{
    if (g_Draw2D.fontsLoaded != 0) g_Draw2D.text.font = FONT_LARGE;
}

void SelectFontMedium()
{
    if (g_Draw2D.fontsLoaded != 0) g_Draw2D.text.font = FONT_MEDIUM;
}

void SelectFontSmall()
{
    if (g_Draw2D.fontsLoaded != 0) g_Draw2D.text.font = FONT_SMALL;
}

// Cell sizes in pixels for font numbers 0, 1, 3, 4 and 5. Any other number gives 1, so widths and
// advances never come out zero.
int32_t FontCellSize(int32_t font)
{
    switch (font) {
    case 0: return 24;
    case 1: return 12;
    case 3: return 16;
    case 4: return 8;
    case 5: return 6;
    default: return 1;
    }
}

int32_t GetFontCellSize() { return FontCellSize(g_Draw2D.text.font); }

// With centring, x is the centre. On a 320-pixel screen the room is 276 pixels; a 300-pixel string
// is squeezed by 276 / 300 = 0.92 and starts at x - 138, while a 100-pixel string starts at x -
// 50.
void DrawString(const char* text, float x, float y, int32_t alpha, int32_t centre, int32_t shadow, float sx, float sy)
{
    if (g_Draw2D.fontsLoaded == 0 || text == nullptr) return;
    const TextState& ts = g_Draw2D.text;
    float scaleX = ts.scaleX * sx;
    const float scaleY = ts.scaleY * sy;
    if (centre != 0) {
        const float unit = static_cast<float>(GetFontCellSize()) * scaleX;
        const float width = g_RenderHooks.measureTextWidth(text, unit, unit);
        const float room = static_cast<float>(g_ScreenWidth - 44);
        if (width > room) {
            scaleX *= room / width;
            x -= room / 2.0f;
        } else {
            x -= width / 2.0f;
        }
    }
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(DL_ENV_COLOUR, Colour(ts.colour1[0], ts.colour1[1], ts.colour1[2], alpha));
    DlEmit(W0_PRIM_COLOUR, Colour(ts.colour2[0], ts.colour2[1], ts.colour2[2], 255));
    // The colour commands are emitted even when the font cannot draw text.
    if (!TextFont(ts.font)) return;
    // The shadow pass goes first, so the main pass lands on top of it.
    if (shadow != 0) GlyphRun(text, x, y, scaleX, scaleY, ts.font, alpha, true);
    GlyphRun(text, x, y, scaleX, scaleY, ts.font, alpha, false);
}

// Uses neither the text state's scale nor its font. Nothing is emitted for an unknown font or
// before fonts are loaded.
void DrawStringRaw(const char* text, float x, float y, float sx, float sy, int32_t shadow, int32_t alpha, int32_t font)
{
    if (g_Draw2D.fontsLoaded == 0 || text == nullptr || !TextFont(font)) return;
    if (shadow != 0) GlyphRun(text, x, y, sx, sy, font, alpha, true);
    GlyphRun(text, x, y, sx, sy, font, alpha, false);
}

// alpha is not used, and no sign is drawn. For -42 with minimumDigits 3: shown 42, digits {0, 0,
// 4, 2}, two places raised to three, drawn as 042. Right-aligned numbers end at x and are drawn
// from the last digit leftwards. A 1 takes 70% of a digit's width.
void DrawNumber(int32_t value, float x, float y, float sx, float sy, int32_t /*alpha*/, int32_t rightAligned,
                int32_t minimumDigits)
{
    // The most negative value has no absolute value; anything past four digits shows 9999.
    const int32_t magnitude = value == INT_MIN ? INT_MAX : (value < 0 ? -value : value);
    const int32_t shown = magnitude > 9999 ? 9999 : magnitude;
    const int32_t digits[4] = {shown / 1000, shown / 100 % 10, shown / 10 % 10, shown % 10};
    int32_t places = digits[0] != 0 ? 4 : (digits[1] != 0 ? 3 : (digits[2] != 0 ? 2 : 1));
    if (places < minimumDigits) places = minimumDigits > 4 ? 4 : minimumDigits;
    const float width = 13.0f * sx;
    auto digitWidth = [width](int32_t d) { return d == 1 ? width * 0.7f : width; };
    if (rightAligned != 0) {
        for (int32_t i = 3; i >= 4 - places; --i) {
            x -= digitWidth(digits[i]);
            DrawPicture(PICTURES_DIGITS, digits[i], x, y, sx * 0.5f, sy * 0.5f, 1);
        }
    } else {
        for (int32_t i = 4 - places; i < 4; ++i) {
            DrawPicture(PICTURES_DIGITS, digits[i], x, y, sx * 0.5f, sy * 0.5f, 1);
            x += digitWidth(digits[i]);
        }
    }
}

// BeginTextDrawing resets the text state, so the colours must be set after it. Both colours come
// from the low three bytes and the alpha from the top byte.
void DrawTextLine(int32_t font, const char* text, float x, float y, float scaleX, float scaleY, uint32_t rgba)
{
    if (g_Draw2D.fontsLoaded == 0 || text == nullptr) return;
    BeginTextDrawing();
    const int32_t r = static_cast<int32_t>(rgba & 0xFF), g = static_cast<int32_t>((rgba >> 8) & 0xFF),
                  b = static_cast<int32_t>((rgba >> 16) & 0xFF);
    SetTextColours(r, g, b, r, g, b);
    DrawStringRaw(text, x, y, scaleX, scaleY, 0, static_cast<int32_t>(rgba >> 24), font);
}

// Uses the same advance rule as GlyphRun but only scaleX, and leaves out the fixed-scale medium
// glyphs.
float TextLineWidth(int32_t font, const char* text, float scaleX)
{
    if (g_Draw2D.fontsLoaded == 0 || text == nullptr) return 0.0f;
    const float cell = static_cast<float>(FontCellSize(font));
    float width = 0.0f;
    for (const char* p = text; *p != '\0' && *p != '\n'; ++p)
        width += scaleX * (font == FONT_LARGE ? g_RenderHooks.charAdvance(p[0], p[1], cell, cell) : cell);
    return width;
}

// ---- Shapes -----------------------------------------------------------------------------------
void Begin2DDrawing()
{
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(W0_TEXT_OTHER_MODE, 0);
    SetRenderMode(PRESET_2D);
    SetModeWord(MODE_WORD_FILL);
}

// The three commands are written together or not at all. Corners are clamped to 0 to 1023 and
// packed as y << 12 | x.
void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g, int32_t b, int32_t a)
{
    if (!DisplayListRoomFor(3)) return;
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(W0_PRIM_COLOUR, Colour(r, g, b, a));
    const uint32_t ux0 = static_cast<uint32_t>(ClampFill(x0)), uy0 = static_cast<uint32_t>(ClampFill(y0));
    const uint32_t ux1 = static_cast<uint32_t>(ClampFill(x1)), uy1 = static_cast<uint32_t>(ClampFill(y1));
    DlEmit((uy1 << 12 | ux1) << 8 | 0xF6u, (uy0 << 12 | ux0) << 8);
}

// The side strips run between the top and bottom bands, so no pixel is drawn twice.
void DrawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness, int32_t r, int32_t g,
                     int32_t b, int32_t a)
{
    FillRect(x0, y0, x1, y0 + thickness, r, g, b, a);
    FillRect(x0, y1 - thickness, x1, y1, r, g, b, a);
    FillRect(x0, y0 + thickness, x0 + thickness, y1 - thickness, r, g, b, a);
    FillRect(x1 - thickness, y0 + thickness, x1, y1 - thickness, r, g, b, a);
}

// r, g and b of 200 give light 255 and dark 100. The face is drawn first, then top and right, then
// bottom and left, so the last strips cover the corners.
void DrawBevelBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t border, int32_t sunken, int32_t r,
                  int32_t g, int32_t b, int32_t a)
{
    // The lighter colour saturates: a doubled 200 kept as a byte would be darker than the face.
    auto lighter = [](int32_t c) { return c * 2 > 255 ? 255 : c * 2; };
    const int32_t light[3] = {lighter(r & 0xFF), lighter(g & 0xFF), lighter(b & 0xFF)};
    const int32_t dark[3] = {(r & 0xFF) / 2, (g & 0xFF) / 2, (b & 0xFF) / 2};
    const int32_t* topRight = sunken != 0 ? dark : light;
    const int32_t* bottomLeft = sunken != 0 ? light : dark;
    FillRect(x0, y0, x1, y1, r, g, b, a);
    FillRect(x0, y0, x1, y0 + border, topRight[0], topRight[1], topRight[2], a);
    FillRect(x1 - border, y0, x1, y1, topRight[0], topRight[1], topRight[2], a);
    FillRect(x0, y1 - border, x1, y1, bottomLeft[0], bottomLeft[1], bottomLeft[2], a);
    FillRect(x0, y0, x0 + border, y1, bottomLeft[0], bottomLeft[1], bottomLeft[2], a);
}

// ---- Pictures ---------------------------------------------------------------------------------
void BeginImageDrawing(int32_t alpha)
{
    // The environment colour is white with the caller's alpha, so pictures are drawn untinted
    // until SetImageColour.
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(W0_TEXT_OTHER_MODE, 0x100000);
    SetModeWord(MODE_WORD_PICTURES);
    SetRenderMode(PRESET_PICTURES);
    DlEmit(DL_ENV_COLOUR, static_cast<uint32_t>(alpha & 0xFF) << 24 | 0xFFFFFFu);
    DlEmit(W0_TEXTURE_ON, TEXTURE_FULL_SCALE);
    DlEmit(W0_PALETTE_MODE, 0);
    DlEmit(W0_PERSPECTIVE, 0);
}

void SetImageColour(int32_t r, int32_t g, int32_t b, int32_t alpha)
{
    // Pictures multiplied by the environment colour, alpha too.
    SetModeWord(MODE_WORD_TINTED_PICTURES);
    DlEmit(DL_ENV_COLOUR, Colour(r, g, b, alpha));
}

void SelectPictureFrame(int32_t set, int32_t frame) { g_Draw2D.pictureTexture = FrameTexture(set, frame); }

// The pipe sync is written even when nothing is drawn. The selected texture is cleared after use,
// so one selection never carries into a later draw.
void DrawPicture(int32_t set, int32_t frame, float x, float y, float sx, float sy, int32_t scaled)
{
    DlEmit(DL_PIPE_SYNC, 0);
    SelectPictureFrame(set, frame);
    const int32_t texture = g_Draw2D.pictureTexture;
    g_Draw2D.pictureTexture = -1;
    int32_t w = 0;
    int32_t h = 0;
    if (texture < 0 || !TextureSize(texture, &w, &h)) return;
    // A picture 240 texels high is drawn as two textures filling the screen: this texture on the
    // left half and the next one on the right, each stretched to half the width and the full
    // height, ignoring sx and sy.
    if (h == FULL_SCREEN_PICTURE_HEIGHT) {
        const float half = static_cast<float>(g_ScreenWidth) / 2.0f;
        const float bottom = y + static_cast<float>(g_ScreenHeight);
        EmitTextureRect(texture, x, y, x + half, bottom, w, h);
        int32_t w2 = 0;
        int32_t h2 = 0;
        if (TextureSize(texture + 1, &w2, &h2)) EmitTextureRect(texture + 1, x + half, y, x + 2.0f * half, bottom, w2, h2);
        return;
    }
    // Unscaled pictures are drawn at three quarters of their texel size.
    const float fx = scaled != 0 ? sx : UNSCALED_PICTURE;
    const float fy = scaled != 0 ? sy : UNSCALED_PICTURE;
    EmitTextureRect(texture, x, y, x + static_cast<float>(w) * fx, y + static_cast<float>(h) * fy, w, h);
}

void DrawImage(int32_t image, int32_t frame, float x, float y, float sx, float sy, int32_t scaled)
{
    // Set 104 is drawn at full scale and every other set at three quarters. Nothing is drawn
    // before game data is ready or when fewer than 1000 budget commands are left.
    if (DisplayListFree() < IMAGE_FREE_COMMANDS || g_GameDataReady.load() == 0) return;
    const float f = image == IMAGE_FULL_SCALE ? 1.0f : UNSCALED_PICTURE;
    DrawPicture(image, frame, x, y, sx * f, sy * f, scaled);
}

void GetImageDimensions(int32_t image, int32_t frame, int32_t* width, int32_t* height)
{
    // Before game data is ready the outputs are left as they were. Otherwise they are set to 0 x 0
    // when the size is unknown.
    if (g_GameDataReady.load() == 0) return;
    int32_t w = 0;
    int32_t h = 0;
    const int32_t texture = FrameTexture(image, frame);
    if (texture < 0 || !TextureSize(texture, &w, &h)) {
        w = 0;
        h = 0;
    }
    *width = w;
    *height = h;
}

// Measures frame 0. Returns 1 with the size, or 0 with 0 x 0.
int32_t PictureSize(int32_t picture, int32_t* width, int32_t* height)
{
    int32_t w = 0;
    int32_t h = 0;
    const int32_t texture = FrameTexture(picture, 0);
    if (texture < 0 || !TextureSize(texture, &w, &h)) {
        *width = 0;
        *height = 0;
        return 0;
    }
    *width = w;
    *height = h;
    return 1;
}

void DrawPicture(int32_t picture, float x, float y, float scaleX, float scaleY, int32_t alpha)
{
    BeginImageDrawing(alpha);
    DrawPicture(picture, 0, x, y, scaleX, scaleY, 1);
}

// ---- Meters -------------------------------------------------------------------------------------
void InitHudSlider(HudSlider* slider, float x, float y)
{
    *slider = HudSlider{};
    slider->onScreen = 1;
    slider->x = x;
    slider->y = y;
    slider->targetX = x;
    slider->targetY = y;
    slider->state = SLIDER_IDLE;
}

// Only the cursor and state change. The script takes effect at the next StepHudSlider, which reads
// it from the meter's current position.
void StartHudSlider(HudSlider* slider, const int32_t* script)
{
    slider->script = script;
    slider->onScreen = 1;
    slider->state = SLIDER_READING;
    slider->wait = 0;
}

void StepHudSlider(HudSlider* s)
{
    switch (s->state) {
    case SLIDER_READING:
        ReadScript(s);
        return;
    case SLIDER_WAITING:
        // A wait of n idles n steps and reads on at the step after.
        if (s->wait > 0) {
            s->wait -= 1;
            return;
        }
        ReadScript(s);
        return;
    case SLIDER_GLIDING: {
        // Each step covers a fixed fraction of the remaining distance, so the steps shrink. From
        // 20 pixels away at one half: 10, 5, 2.5 and so on, until both deltas fall below a quarter
        // pixel and the slider snaps to the target.
        const float dx = (s->targetX - s->x) * s->stepFraction;
        const float dy = (s->targetY - s->y) * s->stepFraction;
        if (std::fabs(dx) < 0.25f && std::fabs(dy) < 0.25f) {
            s->x = s->targetX;
            s->y = s->targetY;
            ReadScript(s);
            return;
        }
        s->x += dx;
        s->y += dy;
        return;
    }
    case SLIDER_FALLING:
    case SLIDER_FALLING_SIDEWAYS: {
        // Velocity gathers the acceleration each step. Only the axis the command falls along is
        // tested against the screen.
        s->velocityX += s->accelerationX;
        s->velocityY += s->accelerationY;
        s->x += s->velocityX;
        s->y += s->velocityY;
        const bool gone = s->state == SLIDER_FALLING ? OffScreen(s->y, g_ScreenHeight) : OffScreen(s->x, g_ScreenWidth);
        if (gone) {
            s->onScreen = 0;
            ReadScript(s);
        }
        return;
    }
    default:
        return;
    }
}

void InitMeterBars(HudMeters* meters)
{
    // Each meter starts at (0, 0) and reads its park script once, ending 40 or 20 pixels up and
    // idle. A shown value of -1 marks that nothing has been drawn yet.
    HudMeter* both[2] = {&meters->primary, &meters->secondary};
    const int32_t* parks[2] = {g_PrimaryParkScript, g_SecondaryParkScript};
    for (int32_t i = 0; i < 2; ++i) {
        HudMeter* m = both[i];
        InitHudSlider(&m->slider, 0.0f, 0.0f);
        StartHudSlider(&m->slider, parks[i]);
        StepHudSlider(&m->slider);
        m->owner = nullptr;
        m->label = nullptr;
        m->value = 0;
        m->displayed = -1;
    }
}

void ShowPrimaryMeter(HudMeters* meters, const void* owner, const char* label) { ShowMeter(&meters->primary, owner, label); }
void ShowSecondaryMeter(HudMeters* meters, const void* owner, const char* label)
{
    ShowMeter(&meters->secondary, owner, label);
}
// The percent is not clamped. DrawMeter moves the shown value towards it a few points per frame.
void SetPrimaryMeter(HudMeters* meters, int32_t percent) { meters->primary.value = percent; }
void SetSecondaryMeter(HudMeters* meters, int32_t percent) { meters->secondary.value = percent; }
void HidePrimaryMeter(HudMeters* meters) { HideMeter(&meters->primary, g_PrimaryParkScript); }
void HideSecondaryMeter(HudMeters* meters) { HideMeter(&meters->secondary, g_SecondaryParkScript); }

void DrawMeters(HudMeters* meters, int32_t currentMode, int32_t opacity)
{
    // Nothing is drawn unless a meter has an owner, the mode is the game mode and the cinema
    // camera is off. A single BeginImageDrawing serves both meters.
    if (meters->primary.owner == nullptr && meters->secondary.owner == nullptr) return;
    if (currentMode != METERS_GAME_MODE || g_RenderHooks.cinemaCameraActive() != 0) return;
    BeginImageDrawing(opacity);
    if (meters->primary.owner != nullptr) DrawMeter(&meters->primary, METER_ROW_PRIMARY, opacity, 0x32FF32);
    if (meters->secondary.owner != nullptr) DrawMeter(&meters->secondary, METER_ROW_SECONDARY, opacity, 0x3232FF);
}


// ---- Frame-rate overlay -------------------------------------------------------------------------
void DrawFrameRate()
{
    const CommandLineSwitches& options = g_CommandLine;
    // Runs only when the frame rate or frame time is asked for, or a game index was given.
    if (options.showFrameRate == 0 && options.showFrameTime == 0 && options.gameIndex == 0) return;
    FrameRateState& f = s_FrameRate;

    BeginTextDrawing();
    SelectFontLarge();
    SetTextScale(0.8f, 0.7f);
    SetTextColours(255, 255, 255, 255, 255, 255);

    f.history[f.historyNext] = g_FrameMs;
    f.historyNext = (f.historyNext + 1) % FRAME_RATE_HISTORY;
    uint32_t sum = 0;
    for (uint32_t ms : f.history) sum += ms;
    // The means are floored at 1 ms, so the divisions for frames per second never divide by zero.
    const uint32_t recentMean = sum / FRAME_RATE_HISTORY > 0 ? sum / FRAME_RATE_HISTORY : 1;
    f.totalMs += g_FrameMs;
    f.frames += 1;
    const uint64_t runMean64 = f.totalMs / f.frames;
    const uint32_t runMean = runMean64 > 0 ? static_cast<uint32_t>(runMean64) : 1;

    char line[96];
    if (options.benchmark != 0) {
        // The benchmark figure is taken once, from the mean over the whole run, on the first frame
        // the demo's lap counter reads 1. Until then dots move one place every two frames.
        if (f.benchmarkDone == 0 && g_RenderHooks.demoLapCount() == 1) {
            f.benchmarkFps = 1000.0f / static_cast<float>(runMean);
            f.benchmarkDone = 1;
        }
        if (f.benchmarkDone != 0) {
            snprintf(line, sizeof line, "%sq5marks %2.1f fps", GAME_VERSION_TEXT, static_cast<double>(f.benchmarkFps));
        } else {
            static const char* const dots[4] = {".   ", " .  ", "  . ", "   ."};
            snprintf(line, sizeof line, "%sq5marks %4s fps", GAME_VERSION_TEXT, dots[(f.frames / 2) % 4]);
        }
        DrawString(line, 70.0f, 26.0f, 255, 0, 0, 0.5f, 0.5f);
    }
    if (options.showFrameTime != 0) {
        snprintf(line, sizeof line, "avg %3d ms         cur %3d ms", static_cast<int32_t>(runMean),
                 static_cast<int32_t>(recentMean));
    } else {
        snprintf(line, sizeof line, "avg %2.1f fps     cur %2.1f fps", 1000.0 / runMean, 1000.0 / recentMean);
    }
    DrawString(line, 20.0f, 10.0f, 255, 0, 0, 0.5f, 0.5f);

    // With a game index, frames are counted from the first call until the lap counter leaves 0.
    // The rate is then written once and a quit is requested: 600 frames over 20000 ms gives 30.00.
    if (options.gameIndex == 0 || f.fileWritten != 0) return;
    if (f.fileStarted == 0) {
        f.fileStarted = 1;
        f.fileStartTick = plat::TickMs();
    }
    f.fileFrames += 1;
    if (g_RenderHooks.demoLapCount() == 0) return;
    f.fileWritten = 1;
    const uint64_t elapsed = plat::TickMs() - f.fileStartTick;
    const double fps = static_cast<double>(f.fileFrames) * 1000.0 / static_cast<double>(elapsed > 0 ? elapsed : 1);
    FILE* file = fopen(FPS_FILE, "wt");
    if (file == nullptr) {
        Report("Can't write FPS.TXT");
    } else {
        fprintf(file, "%5.2f Ulmar2 %s\n", fps, GAME_VERSION_TEXT);
        fclose(file);
    }
    RequestQuit();
}
