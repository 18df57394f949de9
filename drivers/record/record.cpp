// record.cpp -- the recording driver's operations, its trace and its name table.
#include "drivers/record/record.h"

#include <string.h>

#include "drivers/common/optable.h"

namespace {

// The single recording state, returned by RecordState; every operation takes its lock before
// touching it.
RecordDriverState s_Record;

// Stores the pointer, not a copy: every caller passes a string literal, so it stays valid. The
// caller must hold the lock.
void NoteCall(const char* name)
{
    s_Record.calls.push_back(name);
}

// For example, word 0x0A141E00 with shift 8 gives 0x1E, which is 30.
int32_t Byte(uint32_t word, int shift)
{
    return static_cast<int32_t>((word >> shift) & 0xFF);
}

// These commands become State events that carry only their raw words, with a to d left at 0.
bool IsStateCommand(uint8_t op)
{
    switch (op) {
    case DL_OP_MODE_WORD: case DL_OP_CLEAR_GEOMETRY: case DL_OP_SET_GEOMETRY:
    case DL_OP_RENDER_MODE: case DL_OP_OTHER_MODE: case DL_OP_TEXTURE: case DL_OP_SCISSOR:
    case DL_OP_FILL_COLOUR: case DL_OP_FOG_COLOUR: case DL_OP_BLEND_COLOUR:
    case DL_OP_PRIM_COLOUR: case DL_OP_ENV_COLOUR: case DL_OP_MOVE_WORD:
        return true;
    default:
        return false;
    }
}

// Runs under the state lock (RecordProcessDisplayList holds it).
void Visit(void*, const DlCommandView& c, const DlWalkState&)
{
    // Every command's opcode is appended, but only the kinds tested below also produce an event.
    s_Record.opcodes.push_back(c.opcode);
    RecordEvent e{RecordEventKind::State, c.opcode, c.w0, c.w1, 0, 0, 0, 0};
    if (IsStateCommand(c.opcode)) {
        s_Record.events.push_back(e);
    } else if (c.opcode == DL_OP_TRIANGLE || c.opcode == DL_OP_TRIANGLE2) {
        e.kind = RecordEventKind::Triangle;
        // A single triangle keeps its vertex bytes in w1; a double triangle keeps its first in w0
        // and its second in w1. Bytes 1 to 3 become a, b and c, and byte 0 is dropped, so w1 =
        // 0x0A141E00 gives 30, 20 and 10.
        const uint32_t first = c.opcode == DL_OP_TRIANGLE ? c.w1 : c.w0;
        e.a = Byte(first, 8), e.b = Byte(first, 16), e.c = Byte(first, 24);
        s_Record.events.push_back(e);
        if (c.opcode == DL_OP_TRIANGLE2) {
            e.a = Byte(c.w1, 8), e.b = Byte(c.w1, 16), e.c = Byte(c.w1, 24);
            s_Record.events.push_back(e);
        }
    } else if (c.opcode == DL_OP_TEXTURE_SELECT) {
        e.kind = RecordEventKind::TextureSelect;
        // a is bits 8 to 23 of w0, b and c are the low and high halves of w1, and d is the top two
        // bits of w0.
        e.a = static_cast<int32_t>((c.w0 >> 8) & 0xFFFF);
        e.b = static_cast<int32_t>(c.w1 & 0xFFFF);
        e.c = static_cast<int32_t>(c.w1 >> 16);
        e.d = static_cast<int32_t>((c.w0 >> 30) & 3);
        s_Record.events.push_back(e);
    } else if (c.opcode == DL_OP_FILL_RECT) {
        e.kind = RecordEventKind::Rectangle;
        // Two 12-bit fields from bits 8 and 20 of each word; for example, w1 = 0x01400A00 gives a
        // = 10 and b = 20.
        e.a = static_cast<int32_t>((c.w1 >> 8) & 0xFFF), e.b = static_cast<int32_t>((c.w1 >> 20) & 0xFFF);
        e.c = static_cast<int32_t>((c.w0 >> 8) & 0xFFF), e.d = static_cast<int32_t>((c.w0 >> 20) & 0xFFF);
        s_Record.events.push_back(e);
    }
}

// The 22 operations by exported name, looked up by RecordResolve through FindNamedOperation; there
// is no entry for GFXDLL_GetDriverInfo.
const NamedOperation OPERATIONS[] = {
    {"GFXDLL_InitializeDriver", AsPointer(&RecordInitializeDriver)},
    {"GFXDLL_ProcessDisplayList", AsPointer(&RecordProcessDisplayList)},
    {"GFXDLL_BeginScene", AsPointer(&RecordBeginScene)},
    {"GFXDLL_EndScene", AsPointer(&RecordEndScene)},
    {"GFXDLL_ToggleOption", AsPointer(&RecordToggleOption)},
    {"GFXDLL_GetOptionStatus", AsPointer(&RecordGetOptionStatus)},
    {"GFXDLL_StartFrameTiming", AsPointer(&RecordStartFrameTiming)},
    {"GFXDLL_WaitAndGetFrameMSTime", AsPointer(&RecordWaitAndGetFrameMSTime)},
    {"GFXDLL_DumpScreen", AsPointer(&RecordDumpScreen)},
    {"GFXDLL_changeViewportSize", AsPointer(&RecordChangeViewportSize)},
    {"GFXDLL_ShutdownDriver", AsPointer(&RecordShutdownDriver)},
    {"GFXDLL_ShowWindowsDisplay", AsPointer(&RecordShowWindowsDisplay)},
    {"GFXDLL_SetZPlanes", AsPointer(&RecordSetZPlanes)},
    {"GFXDLL_StartTextureEnumeration", AsPointer(&RecordStartTextureEnumeration)},
    {"GFXDLL_EnumerateTexture", AsPointer(&RecordEnumerateTexture)},
    {"GFXDLL_FinishTextureEnumeration", AsPointer(&RecordFinishTextureEnumeration)},
    {"GFXDLL_GetTextureSetPtr", AsPointer(&RecordGetTextureSetPtr)},
    {"GFXDLL_CheckBloodColor", AsPointer(&RecordCheckBloodColor)},
    {"GFXDLL_DoSettingsDialog", AsPointer(&RecordDoSettingsDialog)},
    {"GFXDLL_SetCapsBits", AsPointer(&RecordSetCapsBits)},
    {"GFXDLL_FlushTextureCache", AsPointer(&RecordFlushTextureCache)},
    {"GFXDLL_SetDLLVariables", AsPointer(&RecordSetDLLVariables)},
};

} // namespace

// Returns the state without locking: a caller reading it while the game thread runs must take its
// lock.
RecordDriverState& RecordState()
{
    return s_Record;
}

// Restores the defaults a test starts from: textures are always handed over, the driver is
// initialised before them, initialisation succeeds, and variables 0 and 1 are 100 and 1 with the
// rest 0.
void RecordReset()
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    s_Record.arenas.clear();
    TextureStoreClear(s_Record.textures);
    s_Record.calls.clear();
    s_Record.opcodes.clear();
    s_Record.events.clear();
    s_Record.faults.clear();
    s_Record.bloodTextures.clear();
    s_Record.bloodSettings.clear();
    s_Record.frameTimes.clear();
    s_Record.nextFrameTime = 0;
    const int32_t variables[8] = {100, 1, 0, 0, 0, 0, 0, 0};
    memcpy(s_Record.variables, variables, sizeof variables);
    s_Record.enumerationAnswer = 0;
    s_Record.capsAnswer = 0;
    s_Record.initializeAnswer = 1;
    s_Record.initializeWidth = 0;
    s_Record.initializeHeight = 0;
    s_Record.fileTime = 0;
    s_Record.lists = 0;
    s_Record.frames = 0;
    s_Record.cinema = 0;
    s_Record.desktopShown = 0;
}

// Address ranges passed to the walker for each later list.
void RecordAddArena(const void* base, size_t size)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    s_Record.arenas.push_back(DlArena{reinterpret_cast<uintptr_t>(base), size});
}

// Replaces the script and restarts it from its first time.
void RecordScriptFrameTimes(const std::vector<uint32_t>& times)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    s_Record.frameTimes = times;
    s_Record.nextFrameTime = 0;
}

// Compares by text, so every call made under that name is counted.
int32_t RecordCallCount(const char* name)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    int32_t n = 0;
    for (const char* call : s_Record.calls)
        if (strcmp(call, name) == 0) ++n;
    return n;
}

void* RecordResolve(const char* name)
{
    return FindNamedOperation(OPERATIONS, name);
}

int32_t RecordInitializeDriver(plat::Window*, const void*, int32_t width, int32_t height, int32_t*,
                               int32_t* flag)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_InitializeDriver");
    s_Record.initializeWidth = width;
    s_Record.initializeHeight = height;
    // The flag is set only when the scripted answer is 1, so 0 or any other answer leaves the
    // program's flag untouched.
    if (flag && s_Record.initializeAnswer == 1) *flag = 1;
    return s_Record.initializeAnswer;
}

void RecordProcessDisplayList(const uint32_t* list)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_ProcessDisplayList");
    DlWalkConfig config;
    config.arenas = s_Record.arenas.data();
    config.arenaCount = s_Record.arenas.size();
    config.textureCount = static_cast<uint32_t>(s_Record.textures.textures.size());
    // A recording driver without arenas would trust every address: refuse that instead.
    static const DlArena NO_ARENA{1, 0};
    if (config.arenaCount == 0) {
        config.arenas = &NO_ARENA;
        config.arenaCount = 1;
    }
    // Lists are numbered from 0 since the last reset; each faulted list adds one fault record.
    const DlWalkResult result = DlWalkList(list, s_Record.lists++, config, Visit, nullptr);
    if (result.faulted) s_Record.faults.push_back(result.fault);
}

void RecordBeginScene(int32_t cinema)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_BeginScene");
    s_Record.cinema = cinema;
}

void RecordEndScene(void)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_EndScene");
    ++s_Record.frames;
}

int32_t RecordToggleOption(int32_t)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_ToggleOption");
    return 0;
}

int32_t RecordGetOptionStatus(int32_t)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_GetOptionStatus");
    return 0;
}

void RecordStartFrameTiming(void)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_StartFrameTiming");
}

uint32_t RecordWaitAndGetFrameMSTime(uint32_t frameMs)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_WaitAndGetFrameMSTime");
    // Scripted times are returned in order, then the caller's own value; a script of {16, 50}
    // gives 16, 50, then frameMs.
    if (s_Record.nextFrameTime < s_Record.frameTimes.size()) return s_Record.frameTimes[s_Record.nextFrameTime++];
    return frameMs;
}

void RecordDumpScreen(void)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_DumpScreen");
}

void RecordChangeViewportSize(int32_t, int32_t)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_changeViewportSize");
}

void RecordShutdownDriver(void)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_ShutdownDriver");
}

void RecordShowWindowsDisplay(int32_t show)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_ShowWindowsDisplay");
    s_Record.desktopShown = show;
}

void RecordSetZPlanes(float, float)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_SetZPlanes");
}

int32_t RecordStartTextureEnumeration(int32_t count, plat::Window*, int64_t fileTime)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_StartTextureEnumeration");
    // The store is emptied even when the answer is non-zero, in which case nothing is enumerated
    // and it stays empty.
    TextureStoreClear(s_Record.textures);
    s_Record.textures.announced = count;
    s_Record.fileTime = fileTime;
    return s_Record.enumerationAnswer;
}

void RecordEnumerateTexture(const void* texture, uint32_t size, plat::Window*)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_EnumerateTexture");
    TextureStoreAdd(s_Record.textures, texture, size);
}

void RecordFinishTextureEnumeration(plat::Window*)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_FinishTextureEnumeration");
}

const uint8_t* RecordGetTextureSetPtr(int32_t number, int32_t*, const void*)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_GetTextureSetPtr");
    return TextureStoreTable(s_Record.textures, number);
}

void RecordCheckBloodColor(int32_t texture, int32_t setting)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_CheckBloodColor");
    // The two vectors grow together, so index i of each describes the same call.
    s_Record.bloodTextures.push_back(texture);
    s_Record.bloodSettings.push_back(setting);
}

int32_t RecordDoSettingsDialog(void*, plat::Window*, const void*, int32_t)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_DoSettingsDialog");
    // Always reports 1, whatever it is given.
    return 1;
}

int32_t RecordSetCapsBits(plat::Window*, const void*, int32_t)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_SetCapsBits");
    return s_Record.capsAnswer;
}

void RecordFlushTextureCache(void)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_FlushTextureCache");
}

void RecordSetDLLVariables(int32_t mode, int32_t number, int32_t* value)
{
    std::lock_guard<std::mutex> hold(s_Record.lock);
    NoteCall("GFXDLL_SetDLLVariables");
    // Only numbers 0 to 7 are kept; out of range, or with an unknown mode, *value is left as it
    // was.
    if (!value || number < 0 || number >= 8) return;
    if (mode == GFXDLL_VARIABLE_SET) s_Record.variables[number] = *value;
    else if (mode == GFXDLL_VARIABLE_GET) *value = s_Record.variables[number];
}
