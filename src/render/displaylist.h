// displaylist.h -- display-list commands, the checked list writer and the render-state cache.
#pragma once

#include <cstdint>

// The logical screen in which every list, viewport, scissor and 2-D drawing is expressed; the
// render driver scales it to the real resolution.
extern int32_t g_ScreenWidth;    // 320
extern int32_t g_ScreenHeight;   // 240

// A display vertex as the command set loads it (20 bytes; see drivers/dlformat.h "Vertices").
struct DisplayVertex {
    int16_t x, y, z;
    uint16_t flag;
    int16_t s, t;           // 1/32 texel before the texture command's scale
    uint8_t unused[4];      // zero
    uint8_t r, g, b, a;
};
static_assert(sizeof(DisplayVertex) == 20, "vertex loads step 20 bytes");
// A unit quad in the x-z plane, opaque white, mapping the whole built-in 16 x 16 texture;
// prebuilt effect lists draw it.
extern DisplayVertex g_UnitQuad[4];

// One graphics command: opcode in the low byte of word 0, its small fields above it, one 32-bit
// operand in word 1 (a pointer below 4 GB, a colour R | G << 8 | B << 16 | A << 24, a mode value).
struct DisplayListCommand {
    uint32_t w0;
    uint32_t w1;
};
static_assert(sizeof(DisplayListCommand) == 8, "the render driver reads 8-byte commands");

inline constexpr int32_t DISPLAY_LIST_COMMANDS = 100000;   // commands per display-list buffer
// Commands kept back from drawing for the frame's end: the fade rectangle (six commands), the
// full synchronisation and the end of the list, with room to spare.
inline constexpr int32_t DISPLAY_LIST_RESERVE = 16;
// Commands a frame's list may spend on drawing: what drawing code calls "free" is this budget
// less the commands written (and never more than the buffer has left before its reserve).
inline constexpr int32_t DISPLAY_LIST_BUDGET = 21480;

inline constexpr uint32_t DL_CALL = 0x00000006;
inline constexpr uint32_t DL_BRANCH = 0x00000106;
inline constexpr uint32_t DL_MODE_WORD = 0x000000AF;
inline constexpr uint32_t DL_END = 0x000000B8;
inline constexpr uint32_t DL_RENDER_MODE = 0x1D0300B9;
inline constexpr uint32_t DL_PIPE_SYNC = 0x000000E7;
inline constexpr uint32_t DL_FULL_SYNC = 0x000000E9;
inline constexpr uint32_t DL_OVERLAY = 0x000000AE;         // brackets what is drawn over the world
inline constexpr uint32_t DL_ENV_COLOUR = 0x000000FB;      // the environment colour word follows
inline constexpr uint32_t DL_LOAD_MATRIX = 0x00400201;     // load the model-view matrix
inline constexpr uint32_t DL_LOAD_PROJECTION = 0x00400301; // load the projection matrix

// ---- The writer -------------------------------------------------------------------------
// Starts writing at start; capacity commands fit, the last DISPLAY_LIST_RESERVE of them only
// after DisplayListUseReserve.
void DisplayListOpen(DisplayListCommand* start, int32_t capacity);
// No list open: every emit is ignored (and not counted as dropped).
void DisplayListClose();
bool DisplayListIsOpen();
// The write position (null when no list is open).
DisplayListCommand* DisplayListPosition();
// Lets the frame's end write into the reserve.
void DisplayListUseReserve();
// Commands that drawing can still write: the budget less the commands written, bounded by the
// room before the reserve.
int32_t DisplayListFree();
// For an item of several commands that must not be cut: true when n commands fit now; else the
// n are counted as refused and nothing is written.
bool DisplayListRoomFor(int32_t n);
// The writer's state: where the open list starts, the write position (null: no list open), the
// end of what drawing may use, the end of the buffer (reserve included), the refusals since the
// last report and the reports made. Only the writer's routines change it; it is visible here so
// that DisplayListTake runs in line in drawing loops.
struct DisplayListWriter {
    DisplayListCommand* start;
    DisplayListCommand* position;
    DisplayListCommand* limit;
    DisplayListCommand* end;
    int32_t dropped;
    int32_t reports;
};
extern DisplayListWriter g_DisplayListWriter;
// DisplayListTake's way out when the n commands are not taken: null, the n counted as refused
// while a list is open and n is not negative.
DisplayListCommand* DisplayListTakeRefused(int32_t n);
// For an item of n commands written in place: the n commands to fill, the write position moved
// past them; null (and the n counted as refused) when they do not fit now.
inline DisplayListCommand* DisplayListTake(int32_t n)
{
    DisplayListWriter& w = g_DisplayListWriter;
    DisplayListCommand* at = w.position;
    if (n >= 0 && at != nullptr && w.limit - at >= n) {
        w.position = at + n;
        return at;
    }
    return DisplayListTakeRefused(n);
}
// Appends one command; false (and the refusal counted) when the list is full.
bool DlEmit(uint32_t w0, uint32_t w1);
// Commands refused since the last report.
int32_t DisplayListDropped();
// Once a frame: reports the refusals of the frame, if any, as "Display list full: %d commands
// dropped", and starts counting again. Returns the number reported.
int32_t DisplayListReportDropped();
// Reports made so far (tests read it).
int32_t DisplayListReportCount();

// The two set-up lists that every frame calls first. Static data (below 4 GB).
const DisplayListCommand* SetupListA();
const DisplayListCommand* SetupListB();

// ---- Render-state cache -----------------------------------------------------------------
// Level fog: set by level loading from the level record; read when the frame starts.
extern int32_t g_LevelFogOn;
// 0x10000 with level fog, else 0.
extern uint32_t g_FogGeometryBit;
// The two fog render-mode bases: 0xC4000000 / 0xC8000000 with level fog, 0x0C080000 without.
extern uint32_t g_FogBaseFP;
extern uint32_t g_FogBaseFS;

inline constexpr int32_t RENDER_MODE_PRESETS = 31;

// Forgets the preset and the mode word and sets the fog words from the level's fog switch.
void ResetRenderState();
// Forgets the preset and the mode word (after code that emits state commands itself).
void ForgetRenderState();
// Emits 0xAF w unless w is the current mode word.
void SetModeWord(int32_t w);
// 0 when n is current; else records n, emits its 0xB9 command (none for n above 30), returns 1.
int32_t SetRenderMode(int32_t n);
// The 0xB9 operand of preset n with the current fog bases (0 for n out of range).
uint32_t RenderModeValue(int32_t n);
