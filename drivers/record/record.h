// record.h -- Video_Record, the recording render driver for tests: it checks every display list
// against the arenas a test registers, keeps a trace of what the lists do and the textures it
// was given, and answers frame times from a script. Linked into test programs as a static
// library (bound through RecordResolve) and built as Video_Record.so for binding by file.
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "drivers/common/dlwalk.h"
#include "drivers/common/texstore.h"
#include "drivers/gfxdll.h"

enum class RecordEventKind : uint8_t {
    State,           // a render-state command: a, b unused
    Triangle,        // a, b, c: the vertex slots
    TextureSelect,   // a: texture number, b: image, c: palette, d: clamp bits (s 1, t 2)
    Rectangle,       // a, b: upper left, c, d: lower right (fill rectangle, quarter units dropped)
};

struct RecordEvent {
    RecordEventKind kind;
    uint8_t opcode;
    uint32_t w0;
    uint32_t w1;
    int32_t a, b, c, d;
};

struct RecordDriverState {
    std::mutex lock;                       // main thread and game thread
    std::vector<DlArena> arenas;
    TextureStore textures;
    std::vector<const char*> calls;        // every operation called, by its GFXDLL_ name
    std::vector<uint8_t> opcodes;          // every command walked, all lists in order
    std::vector<RecordEvent> events;
    std::vector<DlFaultRecord> faults;
    std::vector<int32_t> bloodTextures;    // CheckBloodColor: texture numbers, in order
    std::vector<int32_t> bloodSettings;
    std::vector<uint32_t> frameTimes;      // answers of WaitAndGetFrameMSTime, in order
    size_t nextFrameTime = 0;
    int32_t variables[8] = {100, 1, 0, 0, 0, 0, 0, 0};
    int32_t enumerationAnswer = 0;         // what StartTextureEnumeration answers
    int32_t capsAnswer = 0;                // what SetCapsBits answers
    int32_t initializeAnswer = 1;
    int32_t initializeWidth = 0;
    int32_t initializeHeight = 0;
    int64_t fileTime = 0;
    uint32_t lists = 0;
    uint32_t frames = 0;
    int32_t cinema = 0;
    int32_t desktopShown = 0;
};

// The driver's one state (of this copy of the library).
RecordDriverState& RecordState();
// Forgets everything: arenas, textures, trace, script, answers.
void RecordReset();
void RecordAddArena(const void* base, size_t size);
// WaitAndGetFrameMSTime answers these in order, then the frame time it is passed.
void RecordScriptFrameTimes(const std::vector<uint32_t>& times);
// Calls of one operation so far.
int32_t RecordCallCount(const char* name);

// The in-process operation of a GFXDLL_ name, or null.
void* RecordResolve(const char* name);

// The operations themselves (the library exports them under their GFXDLL_ names).
int32_t RecordInitializeDriver(plat::Window* window, const void* data, int32_t width, int32_t height,
                               int32_t* word, int32_t* flag);
void RecordProcessDisplayList(const uint32_t* list);
void RecordBeginScene(int32_t cinema);
void RecordEndScene(void);
int32_t RecordToggleOption(int32_t option);
int32_t RecordGetOptionStatus(int32_t option);
void RecordStartFrameTiming(void);
uint32_t RecordWaitAndGetFrameMSTime(uint32_t frameMs);
void RecordDumpScreen(void);
void RecordChangeViewportSize(int32_t width, int32_t height);
void RecordShutdownDriver(void);
void RecordShowWindowsDisplay(int32_t show);
void RecordSetZPlanes(float nearPlane, float farPlane);
int32_t RecordStartTextureEnumeration(int32_t count, plat::Window* window, int64_t fileTime);
void RecordEnumerateTexture(const void* texture, uint32_t size, plat::Window* window);
void RecordFinishTextureEnumeration(plat::Window* window);
const uint8_t* RecordGetTextureSetPtr(int32_t number, int32_t* scratch, const void* ref);
void RecordCheckBloodColor(int32_t texture, int32_t setting);
int32_t RecordDoSettingsDialog(void* instance, plat::Window* window, const void* data, int32_t flag);
int32_t RecordSetCapsBits(plat::Window* window, const void* data, int32_t bits);
void RecordFlushTextureCache(void);
void RecordSetDLLVariables(int32_t mode, int32_t number, int32_t* value);
