// softdriver.cpp -- Video_Soft's operations: textures kept, lists walked with the shared
// checked walker as they come and drawn command by command on drawing threads once their scene
// ends, frames shown in order, written as PNG and grabbed.
#include "drivers/soft/softdriver.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/common/bytes.h"
#include "drivers/common/dlwalk.h"
#include "drivers/common/texstore.h"
#include "drivers/soft/softraster.h"

namespace {

// Variables beyond the program's 0-6, as Video_Null answers them.
constexpr int32_t PROGRAM_VARIABLES = 7;
constexpr int32_t VARIABLE_FRAME_MS = 7;
constexpr int32_t VARIABLE_FRAMES = 100;
constexpr int32_t VARIABLE_LISTS = 101;
constexpr int32_t VARIABLE_COMMANDS = 102;
constexpr int32_t VARIABLE_TEXTURES = 103;
constexpr int32_t VARIABLE_FAULTS = 104;
constexpr int32_t GRAB_NUMBERS = 10000;   // grab0000.png .. grab9999.png

// What a frame is to draw, kept in order: a command of a list, a new scene (the image cleared,
// the state reset) or the end of a list.
enum class TapeKind : uint8_t { Command, StartFrame, ListEnd };

struct Frame;
using CommandFn = void (*)(Frame& f, const TextureStore& textures, const DlCommandView& c, uint32_t index);

constexpr uint32_t NO_TARGET = UINT32_MAX;

// A command as the walk checked it, kept to be drawn later: its words, its index in the list,
// the routine that draws it and, for a matrix, move memory or vertices, where the copy of the
// bytes it points at lies.
struct TapeEntry {
    TapeKind kind;
    uint8_t opcode;
    uint32_t w0, w1;
    uint32_t index;
    uint32_t target;   // offset into the tape's bytes, or NO_TARGET
    CommandFn run;
};

// Commands kept to be drawn, in order, and the bytes their targets point into.
struct Tape {
    std::vector<TapeEntry> entries;
    std::vector<uint8_t> bytes;
};

// One frame's image and drawing state, and what is still to be drawn on it. The program's lists
// are walked and checked when they come; their commands wait until the frame is drawn, which
// happens on a drawing thread once the scene ends (or at once, for a caller that looks at the
// image), so the program builds its next frame meanwhile.
struct Frame {
    SoftRaster raster{};
    uint32_t rectIndex = 0;   // the texture rectangle being assembled: the index of its 0xE4
    Tape tape;                // what a drawing thread draws once the scene has ended
    std::string png;          // where the frame is written when shown, or empty
    bool drawn = false;       // drawn and waiting for its turn to be shown (under the flight lock)
};

struct SoftDriver {
    std::mutex lock;   // everything below but the flight: the main and the game thread both call in
    TextureStore textures;   // read by the drawing threads; changed only with no frame in flight
    std::vector<DlArena> arenas;
    std::vector<std::unique_ptr<Frame>> pool;
    Frame* open = nullptr;   // the frame lists go to
    // The open frame's commands: recorded here, into memory the recording thread keeps warm, and
    // copied to the frame's own tape in one move when its scene ends.
    Tape stage;
    Frame* last = nullptr;   // the frame ended last: lists without a new scene draw on over it
    uint32_t shown[SOFT_PIXELS];   // written by the thread that shows frames
    int32_t variables[PROGRAM_VARIABLES] = {100, 1, 0, 0, 0, 2, 0};
    std::string outputFolder;
    int32_t every = SOFT_DEFAULT_EVERY;
    uint32_t frames = 0;
    uint32_t lists = 0;
    uint32_t commands = 0;
    uint32_t faults = 0;
    uint32_t written = 0;
    bool writeFailed = false;   // reported once
    std::atomic<uint32_t> frameMs{SOFT_FRAME_MS};
    std::atomic<int32_t> desktopShown{0};
    SoftPresentFn present = nullptr;
    void* presentContext = nullptr;

    // The drawing threads and the frames in flight.
    int32_t threadCount = -1;   // -1: as many as the processors allow
    std::vector<std::thread> threads;
    std::mutex flightLock;
    std::condition_variable work;      // a frame waits to be drawn, or the threads stop
    std::condition_variable settled;   // a frame was shown
    std::deque<Frame*> waiting;        // ended, not yet taken by a drawing thread
    std::deque<Frame*> flight;         // ended and not yet shown, in frame order
    bool showing = false;              // a thread is showing frames
    bool stop = false;

    ~SoftDriver();
};

SoftDriver s_Soft;

int32_t Field12(uint32_t word, int shift)
{
    return static_cast<int32_t>((word >> shift) & 0xFFF);
}

// ---- Commands -------------------------------------------------------------------------------
// Each runs on a command the walker has checked, on the frame that draws it.

void DoMatrix(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    float m[16];
    for (int k = 0; k < 16; ++k) m[k] = DriverReadF32(c.target + 4 * k);
    const uint32_t flags = (c.w0 >> 8) & 0xFF;
    if (flags == (DL_W0_PROJECTION_MATRIX >> 8 & 0xFF)) memcpy(f.raster.projection, m, sizeof m);
    else memcpy(f.raster.model, m, sizeof m);
}

void DoMoveMemory(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    SoftRaster& r = f.raster;
    switch ((c.w0 >> 8) & 0xFF) {
    case DL_MOVE_SLOT_VIEWPORT: memcpy(r.viewport, c.target, sizeof r.viewport); break;
    case DL_MOVE_SLOT_LIGHT:
        memcpy(r.lightColour, c.target, sizeof r.lightColour);
        memcpy(r.lightDirection, c.target + 8, sizeof r.lightDirection);
        break;
    case DL_MOVE_SLOT_AMBIENT: memcpy(r.ambient, c.target, sizeof r.ambient); break;
    default: break;
    }
}

void DoVertices(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    SoftRasterLoadVertices(f.raster, c.target, (c.w0 >> 8) & 0xFF, (c.w0 >> 16) & 0xFF);
}

void DoTextureSelect(Frame& f, const TextureStore& textures, const DlCommandView& c, uint32_t)
{
    const uint32_t number = DlSelectTexture(c.w0);
    SoftRaster& r = f.raster;
    r.clampS = (c.w0 & DL_SELECT_CLAMP_S) != 0;
    r.clampT = (c.w0 & DL_SELECT_CLAMP_T) != 0;
    r.texture = SoftTexture{};
    if (number >= textures.textures.size()) return;
    const std::vector<uint8_t>& bytes = textures.textures[number];
    r.texture = SoftTextureView(bytes.data(), bytes.size(), textures.sizesPassed[number] == 0,
                                DlSelectImage(c.w1), DlSelectPalette(c.w1));
}

void DoModeWord(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    f.raster.modeWord = c.w1;
}

void DoTriangle(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    SoftRasterTriangle(f.raster, (c.w1 >> 8) & 0xFF, (c.w1 >> 16) & 0xFF, c.w1 >> 24);
}

void DoTwoTriangles(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    SoftRasterTriangle(f.raster, (c.w0 >> 8) & 0xFF, (c.w0 >> 16) & 0xFF, c.w0 >> 24);
    SoftRasterTriangle(f.raster, (c.w1 >> 8) & 0xFF, (c.w1 >> 16) & 0xFF, c.w1 >> 24);
}

void DoLine(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    SoftRasterLine(f.raster, DlLineSlotA(c.w1), DlLineSlotB(c.w1));
}

void DoTexCoords(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    SoftRasterSetTexCoords(f.raster, (c.w0 >> 16) & 0xFF, static_cast<int16_t>(c.w1 >> 16),
                           static_cast<int16_t>(c.w1 & 0xFFFF));
}

void DoClearGeometry(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    f.raster.geometryMode &= ~c.w1;
}

void DoSetGeometry(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    f.raster.geometryMode |= c.w1;
}

void DoRenderMode(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    f.raster.renderMode = c.w1;
}

void DoOtherMode(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    f.raster.otherMode = DlApplyOtherMode(f.raster.otherMode, c.w0, c.w1);
}

void DoTexture(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    f.raster.texturing = DlTextureOn(c.w0);
    if (f.raster.texturing) {
        f.raster.scaleS = DlTextureScaleS(c.w1);
        f.raster.scaleT = DlTextureScaleT(c.w1);
    }
}

void DoMoveWord(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    if (((c.w0 >> 24) & 0xFF) != DL_MOVE_WORD_LIGHTS) return;
    f.raster.lightCount = (c.w1 & 0xFFFF) >= 32 ? DlLightCount(c.w1) : 0;
}

// Corners in quarter pixels: upper left in word 0, the last pixel inside in word 1 (the
// program's full-screen scissor names pixel 319, 239).
void DoScissor(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    int32_t* s = f.raster.scissor;
    s[0] = std::min(Field12(c.w0, 8) / 4, SOFT_WIDTH);
    s[1] = std::min(Field12(c.w0, 20) / 4, SOFT_HEIGHT);
    s[2] = std::min(Field12(c.w1, 8) / 4, SOFT_WIDTH - 1);
    s[3] = std::min(Field12(c.w1, 20) / 4, SOFT_HEIGHT - 1);
}

void DoFillRect(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t)
{
    SoftRasterFillRect(f.raster, Field12(c.w1, 8) & 0x3FF, Field12(c.w1, 20) & 0x3FF, Field12(c.w0, 8) & 0x3FF,
                       Field12(c.w0, 20) & 0x3FF);
}

void DoFillColour(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t) { f.raster.fill = c.w1; }
void DoFogColour(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t) { f.raster.fog = c.w1; }
void DoBlendColour(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t) { f.raster.blend = c.w1; }
void DoPrimColour(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t) { f.raster.prim = c.w1; }
void DoEnvColour(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t) { f.raster.env = c.w1; }

// A texture rectangle is three commands in a row: 0xE4 corners, 0xB4 position, 0xB3 steps.
void DoTextureRect(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t index)
{
    f.raster.rectCorners[0] = c.w0;
    f.raster.rectCorners[1] = c.w1;
    f.raster.rectPending = true;
    f.rectIndex = index;
}

void DoTexRectPosition(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t index)
{
    if (!f.raster.rectPending || index != f.rectIndex + 1) {
        f.raster.rectPending = false;
        return;
    }
    f.raster.rectPosition[0] = static_cast<int16_t>(c.w1 >> 16);
    f.raster.rectPosition[1] = static_cast<int16_t>(c.w1 & 0xFFFF);
}

void DoTexRectSteps(Frame& f, const TextureStore&, const DlCommandView& c, uint32_t index)
{
    SoftRaster& r = f.raster;
    if (!r.rectPending || index != f.rectIndex + 2) {
        r.rectPending = false;
        return;
    }
    r.rectPending = false;
    SoftRasterTextureRect(r, Field12(r.rectCorners[1], 8), Field12(r.rectCorners[1], 20), Field12(r.rectCorners[0], 8),
                          Field12(r.rectCorners[0], 20), r.rectPosition[0], r.rectPosition[1],
                          static_cast<uint16_t>(c.w1 >> 16), static_cast<uint16_t>(c.w1 & 0xFFFF));
}

struct CommandRow {
    uint8_t opcode;
    CommandFn run;
};

// Commands that draw or change the drawing state; every other checked command changes nothing
// here (calls, ends, syncs, the depth and colour images, clip ratios).
const CommandRow COMMANDS[] = {
    {DL_OP_MATRIX, DoMatrix},
    {DL_OP_MOVE_MEMORY, DoMoveMemory},
    {DL_OP_VERTEX, DoVertices},
    {DL_OP_TEXTURE_SELECT, DoTextureSelect},
    {DL_OP_MODE_WORD, DoModeWord},
    {DL_OP_TRIANGLE2, DoTwoTriangles},
    {DL_OP_LINE, DoLine},
    {DL_OP_TEXCOORD, DoTexCoords},
    {DL_OP_CLEAR_GEOMETRY, DoClearGeometry},
    {DL_OP_SET_GEOMETRY, DoSetGeometry},
    {DL_OP_RENDER_MODE, DoRenderMode},
    {DL_OP_OTHER_MODE, DoOtherMode},
    {DL_OP_TEXTURE, DoTexture},
    {DL_OP_MOVE_WORD, DoMoveWord},
    {DL_OP_TRIANGLE, DoTriangle},
    {DL_OP_SCISSOR, DoScissor},
    {DL_OP_FILL_RECT, DoFillRect},
    {DL_OP_FILL_COLOUR, DoFillColour},
    {DL_OP_FOG_COLOUR, DoFogColour},
    {DL_OP_BLEND_COLOUR, DoBlendColour},
    {DL_OP_PRIM_COLOUR, DoPrimColour},
    {DL_OP_ENV_COLOUR, DoEnvColour},
    {DL_OP_TEXTURE_RECT, DoTextureRect},
    {DL_OP_TEXRECT_POSITION, DoTexRectPosition},
    {DL_OP_TEXRECT_STEPS, DoTexRectSteps},
};

// The bytes a command's address points at, as far as the walk checked them.
size_t TargetBytes(const DlCommandView& c)
{
    switch (c.opcode) {
    case DL_OP_MATRIX: return DL_MATRIX_BYTES;
    case DL_OP_MOVE_MEMORY: return DL_MOVE_MEMORY_BYTES;
    case DL_OP_VERTEX: return size_t{(c.w0 >> 16) & 0xFF} * DL_VERTEX_BYTES;
    default: return 0;
    }
}

// The routine of each opcode, null for one that changes nothing here.
struct CommandTable {
    CommandFn run[256] = {};
};

const CommandTable& Commands()
{
    static const CommandTable table = [] {
        CommandTable t;
        for (const CommandRow& row : COMMANDS) t.run[row.opcode] = row.run;
        return t;
    }();
    return table;
}

// The walk's visitor: keeps each command that draws or changes the drawing state on the frame's
// tape, with a copy of what it points at (the program may reuse that memory once the list is
// handed over).
void Record(void* context, const DlCommandView& c, const DlWalkState& state)
{
    const CommandFn run = Commands().run[c.opcode];
    if (!run) return;
    Tape& tape = *static_cast<Tape*>(context);
    // Filled in place: an entry built aside and copied in is read back before its stores land.
    TapeEntry& entry = tape.entries.emplace_back();
    entry.kind = TapeKind::Command;
    entry.opcode = c.opcode;
    entry.w0 = c.w0;
    entry.w1 = c.w1;
    entry.index = state.index;
    entry.target = NO_TARGET;
    entry.run = run;
    const size_t size = c.target ? TargetBytes(c) : 0;
    if (size > 0) {
        const size_t at = tape.bytes.size();
        tape.bytes.resize(at + size);
        memcpy(tape.bytes.data() + at, c.target, size);
        entry.target = static_cast<uint32_t>(at);
    }
}

void Mark(Tape& tape, TapeKind kind)
{
    tape.entries.push_back(TapeEntry{kind, 0, 0, 0, 0, NO_TARGET, nullptr});
}

// ---- Frames ---------------------------------------------------------------------------------

void StartFrame(SoftRaster& r)
{
    SoftRasterClear(r);
    SoftRasterResetState(r);
}

// Draws what the tape holds on the frame, in order, and empties the tape.
void DrawTape(Frame& f, Tape& tape, const TextureStore& textures)
{
    for (const TapeEntry& e : tape.entries) {
        switch (e.kind) {
        case TapeKind::StartFrame: StartFrame(f.raster); break;
        case TapeKind::ListEnd: f.raster.rectPending = false; break;
        case TapeKind::Command: {
            const uint8_t* target = e.target == NO_TARGET ? nullptr : tape.bytes.data() + e.target;
            e.run(f, textures, DlCommandView{e.w0, e.w1, e.opcode, target}, e.index);
            break;
        }
        }
    }
    tape.entries.clear();
    tape.bytes.clear();
}

// Reports the first failure only, so that a full disk does not flood the log. On the thread
// that shows frames, or with none in flight.
void WriteFrame(SoftDriver& d, const char* path)
{
    if (SoftWritePng(path, d.shown)) {
        ++d.written;
    } else if (!d.writeFailed) {
        d.writeFailed = true;
        fprintf(stderr, "Video_Soft: can't write %s\n", path);
    }
}

// A drawn frame becomes the shown one: handed to the presenter and written when its number
// asks for it.
void Show(SoftDriver& d, const Frame& f)
{
    memcpy(d.shown, f.raster.colour, sizeof d.shown);
    if (d.present) d.present(d.shown, d.presentContext);
    if (!f.png.empty()) WriteFrame(d, f.png.c_str());
}

// Shows the drawn frames at the head of the flight, in frame order, one thread at a time; the
// flight lock is held on entry and on return.
void ShowDrawn(SoftDriver& d, std::unique_lock<std::mutex>& hold)
{
    if (d.showing) return;   // that thread shows this one too when its turn comes
    d.showing = true;
    while (!d.flight.empty() && d.flight.front()->drawn) {
        Frame* f = d.flight.front();
        hold.unlock();
        Show(d, *f);
        hold.lock();
        d.flight.pop_front();
        f->drawn = false;
    }
    d.showing = false;
    d.settled.notify_all();
}

void DrawingThread(SoftDriver* d)
{
    std::unique_lock<std::mutex> hold(d->flightLock);
    for (;;) {
        d->work.wait(hold, [d] { return d->stop || !d->waiting.empty(); });
        if (d->waiting.empty()) return;
        Frame* f = d->waiting.front();
        d->waiting.pop_front();
        hold.unlock();
        DrawTape(*f, f->tape, d->textures);
        hold.lock();
        f->drawn = true;
        ShowDrawn(*d, hold);
    }
}

// Drawing threads: one processor is left to the program's game thread and one to its other
// threads; at most six draw.
int32_t ThreadsForProcessors()
{
    const int32_t processors = static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(processors - 2, 1, SOFT_MAX_DRAWING_THREADS);
}

// Starts the drawing threads unless they run or none are wanted. The driver's start starts them,
// and so does the first frame handed over after the driver's shutdown or without its start.
void StartThreads(SoftDriver& d)
{
    if (d.threadCount < 0) d.threadCount = ThreadsForProcessors();
    if (!d.threads.empty() || d.threadCount == 0) return;
    d.stop = false;
    for (int32_t i = 0; i < d.threadCount; ++i) d.threads.emplace_back(DrawingThread, &d);
}

// Waits until every ended frame is drawn and shown.
void Settle(SoftDriver& d)
{
    std::unique_lock<std::mutex> hold(d.flightLock);
    d.settled.wait(hold, [&d] { return d.flight.empty() && !d.showing; });
}

void StopThreads(SoftDriver& d)
{
    Settle(d);
    {
        std::lock_guard<std::mutex> hold(d.flightLock);
        d.stop = true;
    }
    d.work.notify_all();
    for (std::thread& t : d.threads) t.join();
    d.threads.clear();
}

SoftDriver::~SoftDriver() { StopThreads(*this); }

// The frame lists go to. With none open (a list or a look at the image with no scene begun
// since the last ended), the frame ended last opens again once it is drawn, its image and state
// kept, as a frame drawn on over.
Frame& OpenFrame(SoftDriver& d)
{
    if (d.open) return *d.open;
    Settle(d);
    if (!d.last) {
        d.pool.push_back(std::make_unique<Frame>());
        d.last = d.pool.back().get();
    }
    d.open = d.last;
    return *d.open;
}

// A frame neither open, ended last nor in flight; one more while the pool allows, else the first
// to be shown.
Frame& FreeFrame(SoftDriver& d)
{
    std::unique_lock<std::mutex> hold(d.flightLock);
    const size_t most = static_cast<size_t>(std::max(d.threadCount, 0)) + 3;
    for (;;) {
        for (const std::unique_ptr<Frame>& f : d.pool)
            if (f.get() != d.last && f.get() != d.open &&
                std::find(d.flight.begin(), d.flight.end(), f.get()) == d.flight.end())
                return *f;
        if (d.pool.size() < most) {
            d.pool.push_back(std::make_unique<Frame>());
            return *d.pool.back();
        }
        d.settled.wait(hold);
    }
}

// Every ended frame shown and the open one drawn: before the textures change under them, and
// before a caller reads an image.
void DrawEverything(SoftDriver& d)
{
    Settle(d);
    if (d.open) DrawTape(*d.open, d.stage, d.textures);
}

// After the textures changed: a view into the old copies may be kept by no frame that draws on.
void ForgetTextureViews(SoftDriver& d)
{
    if (d.open) d.open->raster.texture = SoftTexture{};
    if (d.last) d.last->raster.texture = SoftTexture{};
}

// The driver as it starts: a cleared frame, shown, that lists without a scene draw on.
void StartOver(SoftDriver& d)
{
    Settle(d);
    Frame& f = FreeFrame(d);
    StartFrame(f.raster);
    d.stage.entries.clear();
    d.stage.bytes.clear();
    d.open = nullptr;
    d.last = &f;
    memcpy(d.shown, f.raster.colour, sizeof d.shown);
}

bool FileExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

void ReadEnvironment(SoftDriver& d)
{
    const char* folder = getenv("VIDEO_SOFT_DIR");
    const char* every = getenv("VIDEO_SOFT_EVERY");
    d.outputFolder = folder ? folder : "";
    d.every = SOFT_DEFAULT_EVERY;
    if (every && *every) {
        char* end = nullptr;
        const long n = strtol(every, &end, 10);
        if (end && *end == '\0' && n > 0 && n <= 1000000) d.every = static_cast<int32_t>(n);
    }
    if (!d.outputFolder.empty() && mkdir(d.outputFolder.c_str(), 0755) != 0 && errno != EEXIST)
        fprintf(stderr, "Video_Soft: can't make %s\n", d.outputFolder.c_str());
}

} // namespace

// ---- Operations -----------------------------------------------------------------------------

int32_t SoftOfferDriverRecord(RenderDriverRecord* records, int32_t freeRecords, const char* name,
                              const char* displayName, int32_t sortKey)
{
    if (!records || freeRecords < 1) return 0;
    RenderDriverRecord& r = records[0];
    memset(&r, 0, sizeof r);
    snprintf(r.driverName, sizeof r.driverName, "%s", name);
    snprintf(r.libraryName, sizeof r.libraryName, "%s.so", name);
    snprintf(r.displayName, sizeof r.displayName, "%s", displayName);
    r.sortKey = sortKey;
    return 1;
}

int32_t SoftGetDriverInfo(plat::Window*, RenderDriverRecord* records, const char*, int32_t freeRecords)
{
    return SoftOfferDriverRecord(records, freeRecords, "Video_Soft", "Software (PNG frames)", SOFT_SORT_KEY);
}

int32_t SoftInitializeDriver(plat::Window*, const void*, int32_t, int32_t, int32_t*, int32_t* flag)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    ReadEnvironment(s_Soft);
    StartThreads(s_Soft);
    StartOver(s_Soft);
    if (flag) *flag = 1;
    return 1;
}

void SoftProcessDisplayList(const uint32_t* list)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    DlWalkConfig config;
    config.arenas = s_Soft.arenas.data();
    config.arenaCount = s_Soft.arenas.size();
    config.textureCount = static_cast<uint32_t>(s_Soft.textures.textures.size());
    OpenFrame(s_Soft);
    const DlWalkResult result = DlWalkList(list, s_Soft.lists++, config, Record, &s_Soft.stage);
    Mark(s_Soft.stage, TapeKind::ListEnd);
    s_Soft.commands += result.commands;
    if (result.faulted && s_Soft.faults++ < SOFT_FAULTS_LOGGED)
        fprintf(stderr, "Video_Soft: list %u, command %u, opcode 0x%02X: %s\n", result.fault.list, result.fault.index,
                result.fault.opcode, DlFaultName(result.fault.reason));
}

// A new scene clears the frame: what an open frame still held to draw would be cleared away.
void SoftBeginScene(int32_t)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    if (!s_Soft.open) s_Soft.open = &FreeFrame(s_Soft);
    s_Soft.stage.entries.clear();
    s_Soft.stage.bytes.clear();
    Mark(s_Soft.stage, TapeKind::StartFrame);
}

// The frame goes to a drawing thread, which shows it after the frames before it. A frame to be
// written as a file is on the disk when this returns.
void SoftEndScene(void)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    StartThreads(s_Soft);
    Frame& f = OpenFrame(s_Soft);
    const uint32_t frame = ++s_Soft.frames;
    f.png.clear();
    if (!s_Soft.outputFolder.empty() && frame % static_cast<uint32_t>(s_Soft.every) == 0) {
        char path[4096];
        snprintf(path, sizeof path, "%s/frame%06u.png", s_Soft.outputFolder.c_str(), frame);
        f.png = path;
    }
    s_Soft.open = nullptr;
    s_Soft.last = &f;
    if (s_Soft.threadCount == 0) {
        DrawTape(f, s_Soft.stage, s_Soft.textures);
        Show(s_Soft, f);
        return;
    }
    f.tape.entries.assign(s_Soft.stage.entries.begin(), s_Soft.stage.entries.end());
    f.tape.bytes.assign(s_Soft.stage.bytes.begin(), s_Soft.stage.bytes.end());
    s_Soft.stage.entries.clear();
    s_Soft.stage.bytes.clear();
    {
        std::lock_guard<std::mutex> flight(s_Soft.flightLock);
        s_Soft.waiting.push_back(&f);
        s_Soft.flight.push_back(&f);
    }
    s_Soft.work.notify_one();
    if (!f.png.empty()) Settle(s_Soft);
}

int32_t SoftToggleOption(int32_t) { return 0; }
int32_t SoftGetOptionStatus(int32_t) { return 0; }
void SoftStartFrameTiming(void) {}
void SoftChangeViewportSize(int32_t, int32_t) {}
void SoftSetZPlanes(float, float) {}
void SoftFlushTextureCache(void) {}
void SoftCheckBloodColor(int32_t, int32_t) {}
int32_t SoftDoSettingsDialog(void*, plat::Window*, const void*, int32_t) { return 0; }
void SoftFinishTextureEnumeration(plat::Window*) {}

// A fixed time keeps runs repeatable; a game suspended behind the desktop really waits it.
uint32_t SoftWaitAndGetFrameMSTime(uint32_t)
{
    const uint32_t fixed = s_Soft.frameMs.load();
    if (s_Soft.desktopShown.load()) std::this_thread::sleep_for(std::chrono::milliseconds(fixed));
    return fixed;
}

void SoftDumpScreen(void)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    Settle(s_Soft);
    char path[32];
    for (int32_t n = 0; n < GRAB_NUMBERS; ++n) {
        snprintf(path, sizeof path, "grab%04d.png", static_cast<int>(n));
        if (FileExists(path)) continue;
        WriteFrame(s_Soft, path);
        return;
    }
    fprintf(stderr, "Video_Soft: no free screen grab name\n");
}

void SoftSetPresenter(SoftPresentFn present, void* context)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    Settle(s_Soft);
    s_Soft.present = present;
    s_Soft.presentContext = context;
}

void SoftShowWindowsDisplay(int32_t show)
{
    s_Soft.desktopShown = show != 0;
}

void SoftShutdownDriver(void)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    StopThreads(s_Soft);
    printf("Video_Soft: %u frames, %u lists, %u faults, %u frames written\n", s_Soft.frames, s_Soft.lists,
           s_Soft.faults, s_Soft.written);
    fflush(stdout);
}

int32_t SoftStartTextureEnumeration(int32_t count, plat::Window*, int64_t)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    DrawEverything(s_Soft);
    TextureStoreClear(s_Soft.textures);
    s_Soft.textures.announced = count;
    ForgetTextureViews(s_Soft);   // they pointed into the copies just dropped
    return 0;
}

void SoftEnumerateTexture(const void* texture, uint32_t size, plat::Window*)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    DrawEverything(s_Soft);
    // The copies may move as the store grows: no view may keep pointing into them.
    ForgetTextureViews(s_Soft);
    TextureStoreAdd(s_Soft.textures, texture, size);
}

const uint8_t* SoftGetTextureSetPtr(int32_t number, int32_t*, const void*)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    return TextureStoreTable(s_Soft.textures, number);
}

int32_t SoftSetCapsBits(plat::Window*, const void*, int32_t)
{
    return 0;   // initialise the driver before the textures
}

void SoftSetDLLVariables(int32_t mode, int32_t number, int32_t* value)
{
    if (!value) return;
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    if (mode == GFXDLL_VARIABLE_SET) {
        if (number >= 0 && number < PROGRAM_VARIABLES) s_Soft.variables[number] = *value;
        if (number == VARIABLE_FRAME_MS) s_Soft.frameMs = *value < 1 ? SOFT_FRAME_MS : static_cast<uint32_t>(*value);
        return;
    }
    if (mode != GFXDLL_VARIABLE_GET) return;
    switch (number) {
    case VARIABLE_FRAME_MS: *value = static_cast<int32_t>(s_Soft.frameMs.load()); break;
    case VARIABLE_FRAMES: *value = static_cast<int32_t>(s_Soft.frames); break;
    case VARIABLE_LISTS: *value = static_cast<int32_t>(s_Soft.lists); break;
    case VARIABLE_COMMANDS: *value = static_cast<int32_t>(s_Soft.commands); break;
    case VARIABLE_TEXTURES: *value = static_cast<int32_t>(s_Soft.textures.textures.size()); break;
    case VARIABLE_FAULTS: *value = static_cast<int32_t>(s_Soft.faults); break;
    default: *value = number >= 0 && number < PROGRAM_VARIABLES ? s_Soft.variables[number] : 0; break;
    }
}

// ---- Tests ----------------------------------------------------------------------------------

void SoftReset()
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    DrawEverything(s_Soft);
    TextureStoreClear(s_Soft.textures);
    s_Soft.arenas.clear();
    const int32_t variables[PROGRAM_VARIABLES] = {100, 1, 0, 0, 0, 2, 0};
    memcpy(s_Soft.variables, variables, sizeof variables);
    s_Soft.outputFolder.clear();
    s_Soft.every = SOFT_DEFAULT_EVERY;
    s_Soft.frames = s_Soft.lists = s_Soft.commands = s_Soft.faults = s_Soft.written = 0;
    s_Soft.writeFailed = false;
    s_Soft.frameMs = SOFT_FRAME_MS;
    s_Soft.desktopShown = 0;
    ForgetTextureViews(s_Soft);
    StartOver(s_Soft);
}

void SoftAddArena(const void* base, size_t size)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    s_Soft.arenas.push_back(DlArena{reinterpret_cast<uintptr_t>(base), size});
}

void SoftSetOutput(const char* folder, int32_t every)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    s_Soft.outputFolder = folder ? folder : "";
    s_Soft.every = every > 0 ? every : SOFT_DEFAULT_EVERY;
}

void SoftCopyImage(uint32_t* out)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    Frame& f = OpenFrame(s_Soft);
    DrawTape(f, s_Soft.stage, s_Soft.textures);
    memcpy(out, f.raster.colour, sizeof f.raster.colour);
}

void SoftCopyShownImage(uint32_t* out)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    Settle(s_Soft);
    memcpy(out, s_Soft.shown, sizeof s_Soft.shown);
}

uint32_t SoftFaultCount()
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    return s_Soft.faults;
}

void SoftSetDrawingThreads(int32_t count)
{
    std::lock_guard<std::mutex> hold(s_Soft.lock);
    StopThreads(s_Soft);
    s_Soft.threadCount = std::min(count, SOFT_MAX_DRAWING_THREADS);
    StartThreads(s_Soft);
}

bool SoftWritePng(const char* path, const uint32_t* image)
{
    if (!path || !image) return false;
    constexpr int32_t width = SOFT_WIDTH * SOFT_PNG_SCALE;
    constexpr int32_t height = SOFT_HEIGHT * SOFT_PNG_SCALE;
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = image[(y / SOFT_PNG_SCALE) * SOFT_WIDTH + x / SOFT_PNG_SCALE];
            uint8_t* out = &rgb[(size_t{static_cast<size_t>(y)} * width + static_cast<size_t>(x)) * 3];
            out[0] = static_cast<uint8_t>(p);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p >> 16);
        }
    }
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}
