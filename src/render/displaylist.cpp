// displaylist.cpp -- the checked display-list writer, the set-up lists and the render-state cache.
#include "render/displaylist.h"

#include <cstdio>

int32_t g_ScreenWidth = 320;
int32_t g_ScreenHeight = 240;
DisplayListWriter g_DisplayListWriter = {};
DisplayVertex g_UnitQuad[4] = {};

namespace {

// A reference to the global writer, so these routines and the inline DisplayListTake in the header
// read and move the same position, limit and counters.
DisplayListWriter& s_Writer = g_DisplayListWriter;

// -1 means no preset or mode word is known. The next call with any other value emits its command.
// A call with -1 itself counts as current and emits nothing.
int32_t s_CurrentPreset = -1;
int32_t s_CurrentModeWord = -1;

// The frame's set-up lists: the starting state every frame begins from. A: geometry mode (shade,
// smooth shading, back-face culling), texturing off, one light, the clip ratio 5 that the blob
// lists restore. B: the other-mode defaults (one cycle, perspective-correct bilinear texturing
// without palette or levels) and white primitive, black environment colours.
const DisplayListCommand s_SetupListA[] = {
    {0x000000B6, 0xFFFFFFFF}, {0x000000B7, 0x00002204}, {0x000000BB, 0},
    {0x020000BC, 0x80000040}, {0x040004BC, 5},          {0x04000CBC, 5},
    {0x040014BC, 0xFFFB},     {0x04001CBC, 0xFFFB},     {DL_END, 0},
};
const DisplayListCommand s_SetupListB[] = {
    {DL_PIPE_SYNC, 0},        {0x020400BA, 0},          {0x020600BA, 0},
    {0x020C00BA, 0x2000},     {0x020E00BA, 0},          {0x011000BA, 0},
    {0x011300BA, 0x80000},    {0x021400BA, 0},          {0xFFFF00FA, 0xFFFFFFFF},
    {0x000000FB, 0},          {DL_END, 0},
};

// Says which fog base, if any, RenderModeValue ORs into a preset's value.
enum class PresetBase : uint8_t { None, FS, FP };

struct PresetRow {
    PresetBase base;
    uint32_t value;
};

// Indexed by preset number 0 to 30. FS and FP rows get the current fog base ORed in when they are
// emitted, so ResetRenderState can change them without touching the table. With fog off, row 1
// gives 0x0C080000 | 0x1049D8 = 0x0C1849D8, which is row 0's plain value.
constexpr PresetRow kPresets[RENDER_MODE_PRESETS] = {
    {PresetBase::None, 0x0C1849D8}, {PresetBase::FS, 0x1049D8},   {PresetBase::None, 0x0C184A50},
    {PresetBase::None, 0x0C184B50}, {PresetBase::FS, 0x104DD8},   {PresetBase::FS, 0x1041F8},
    {PresetBase::FS, 0x113078},     {PresetBase::FS, 0x112E10},   {PresetBase::FS, 0x112478},
    {PresetBase::FS, 0x112438},     {PresetBase::FS, 0x112078},   {PresetBase::FS, 0x112038},
    {PresetBase::None, 0x005045D8}, {PresetBase::None, 0x00504B50}, {PresetBase::None, 0x005049D8},
    {PresetBase::None, 0x00504E50}, {PresetBase::None, 0x00504B53}, {PresetBase::None, 0x00553078},
    {PresetBase::None, 0x00553048}, {PresetBase::None, 0x00504340}, {PresetBase::None, 0},
    {PresetBase::None, 0x00504240}, {PresetBase::None, 0x0FA54040}, {PresetBase::FS, 0x104B50},
    {PresetBase::FS, 0x104E50},     {PresetBase::None, 0x0C184240}, {PresetBase::None, 0x0C184340},
    {PresetBase::None, 0x0F0A4000}, {PresetBase::None, 0x00507048}, {PresetBase::FS, 0x104F50},
    {PresetBase::FP, 0x104F50},
};

} // namespace

// Read only by ResetRenderState, so a change takes effect at the next reset.
int32_t g_LevelFogOn = 0;
uint32_t g_FogGeometryBit = 0;
uint32_t g_FogBaseFP = 0x0C080000;
uint32_t g_FogBaseFS = 0x0C080000;

// A null buffer, or one no bigger than the reserve, leaves no list open rather than a list with no
// room. The dropped and report counters carry over from earlier lists. With capacity 100000,
// drawing may write 99984 commands before the limit.
void DisplayListOpen(DisplayListCommand* start, int32_t capacity)
{
    if (start == nullptr || capacity <= DISPLAY_LIST_RESERVE) {
        DisplayListClose();
        return;
    }
    s_Writer.start = start;
    s_Writer.position = start;
    s_Writer.end = start + capacity;
    s_Writer.limit = s_Writer.end - DISPLAY_LIST_RESERVE;
}

// Only the pointers are cleared, so refusals counted before the close are still reported.
void DisplayListClose()
{
    s_Writer.start = nullptr;
    s_Writer.position = nullptr;
    s_Writer.limit = nullptr;
    s_Writer.end = nullptr;
}

bool DisplayListIsOpen() { return s_Writer.position != nullptr; }

DisplayListCommand* DisplayListPosition() { return s_Writer.position; }

// Only an open list is changed. The limit stays at the buffer's end until the next
// DisplayListOpen.
void DisplayListUseReserve()
{
    if (s_Writer.position != nullptr) {
        s_Writer.limit = s_Writer.end;
    }
}

// The result is the smaller of the budget left and the room before the limit, floored at 0. With
// 21000 commands written in a 100000-command buffer: budget 480, room 78984, result 480. DlEmit
// and DisplayListTake check only the limit, so the budget binds only callers that ask for it here.
int32_t DisplayListFree()
{
    if (s_Writer.position == nullptr) {
        return 0;
    }
    const int32_t room = static_cast<int32_t>(s_Writer.limit - s_Writer.position);
    const int32_t budget = DISPLAY_LIST_BUDGET - static_cast<int32_t>(s_Writer.position - s_Writer.start);
    const int32_t free = budget < room ? budget : room;
    return free > 0 ? free : 0;
}

// Never writes. On refusal the whole n is added to dropped. With no list open it returns false
// without counting. A negative n always fits an open list.
bool DisplayListRoomFor(int32_t n)
{
    if (s_Writer.position == nullptr) {
        return false;
    }
    if (static_cast<int32_t>(s_Writer.limit - s_Writer.position) >= n) {
        return true;
    }
    s_Writer.dropped += n;
    return false;
}

DisplayListCommand* DisplayListTakeRefused(int32_t n)
{
    // A negative n is neither taken nor counted.
    if (n >= 0) DisplayListRoomFor(n);   // counts the n as refused when a list is open and they do not fit
    return nullptr;
}

// Starts on a cache line of its own: the routine every drawing loop calls runs at one speed
// wherever the link happens to place it.
__attribute__((aligned(64))) bool DlEmit(uint32_t w0, uint32_t w1)
{
    if (s_Writer.position == nullptr) {
        return false;
    }
    // Each command refused at the limit counts one drop, so a frame that keeps emitting past the
    // limit reports every command it lost.
    if (s_Writer.position >= s_Writer.limit) {
        s_Writer.dropped += 1;
        return false;
    }
    s_Writer.position->w0 = w0;
    s_Writer.position->w1 = w1;
    s_Writer.position += 1;
    return true;
}

int32_t DisplayListDropped() { return s_Writer.dropped; }

// The count is reset whether or not anything was printed, so each report covers only the refusals
// since the previous one.
int32_t DisplayListReportDropped()
{
    const int32_t dropped = s_Writer.dropped;
    if (dropped > 0) {
        std::fprintf(stderr, "Display list full: %d commands dropped\n", dropped);
        s_Writer.reports += 1;
    }
    s_Writer.dropped = 0;
    return dropped;
}

int32_t DisplayListReportCount() { return s_Writer.reports; }

const DisplayListCommand* SetupListA() { return s_SetupListA; }
const DisplayListCommand* SetupListB() { return s_SetupListB; }

// The caches are forgotten first, so the next SetRenderMode emits even an unchanged preset with
// the new fog bases. Without fog, both bases are the same word.
void ResetRenderState()
{
    ForgetRenderState();
    if (g_LevelFogOn != 0) {
        g_FogGeometryBit = 0x10000;
        g_FogBaseFP = 0xC4000000;
        g_FogBaseFS = 0xC8000000;
    } else {
        g_FogGeometryBit = 0;
        g_FogBaseFP = 0x0C080000;
        g_FogBaseFS = 0x0C080000;
    }
}

void ForgetRenderState()
{
    s_CurrentPreset = -1;
    s_CurrentModeWord = -1;
}

// w is recorded before the emit, so repeated calls with the same w emit at most once until
// ForgetRenderState.
void SetModeWord(int32_t w)
{
    if (w == s_CurrentModeWord) {
        return;
    }
    s_CurrentModeWord = w;
    DlEmit(DL_MODE_WORD, static_cast<uint32_t>(w));
}

// FS and FP rows take whichever fog bases the last ResetRenderState chose. Unknown numbers give 0
// rather than reading outside the table.
uint32_t RenderModeValue(int32_t n)
{
    if (n < 0 || n >= RENDER_MODE_PRESETS) {
        return 0;
    }
    const PresetRow& row = kPresets[n];
    switch (row.base) {
    case PresetBase::FS: return g_FogBaseFS | row.value;
    case PresetBase::FP: return g_FogBaseFP | row.value;
    case PresetBase::None: break;
    }
    return row.value;
}

// An out-of-range n is still recorded and returns 1 without emitting. Repeating the same n then
// returns 0. Callers can tell a change from a repeat, not whether a command was written.
int32_t SetRenderMode(int32_t n)
{
    if (n == s_CurrentPreset) {
        return 0;
    }
    s_CurrentPreset = n;
    if (n >= 0 && n < RENDER_MODE_PRESETS) {
        DlEmit(DL_RENDER_MODE, RenderModeValue(n));
    }
    return 1;
}
