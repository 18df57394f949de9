// demo.cpp -- attract demos and the benchmark.
#include "base/cheatbits.h"
#include "pads/demo.h"

#include <cstdio>

#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "pads/padhooks.h"
#include "pads/pads.h"

// The list NextDemo walks; ListLength counts a null pointer here as an empty list, so NextDemo
// then starts nothing.
const DemoRecord* const* g_DemoList = g_BuiltInDemos;

namespace {

constexpr int32_t MAX_DEMO_PLAYERS = DEMO_PLAYERS_MAX;
// Player i reads header slot PLAYER_SLOT[i]. For example, player 0 uses slot 1, so its buttons
// start at the bit offset in word 9, its sticks at words 13 and 17, and its character is word 5.
constexpr int32_t PLAYER_SLOT[MAX_DEMO_PLAYERS] = {1, 0, 3, 2};   // pairs swapped
constexpr uint32_t DEMO_ACTIVE_CHEATS = CHEAT_ALL_WEAPONS | CHEAT_UNLIMITED_AMMO;
// StartDemo draws RandomInt() modulo this count for the texture-set variant.
constexpr int32_t TEXTURE_SET_VARIANTS = 9;

// The recordable buttons in their stream order.
constexpr uint32_t BUTTON_ORDER[9] = {PAD_A, PAD_B, PAD_R, PAD_Z, PAD_C_UP,
                                      PAD_C_LEFT, PAD_C_RIGHT, PAD_C_DOWN, PAD_RIGHT};

struct DemoStreamReader;
// Decodes the next run record; false when the record's bytes end inside it.
using DemoDecoder = bool (*)(DemoStreamReader* reader);

// One reader per recorded stream. bitOffset is the next bit to read, framesLeft counts the frames
// the current value still holds, and decoder reads the next run into value. owner is the player
// index, or -1 for the frame-length stream.
struct DemoStreamReader {
    const DemoRecord* record;
    uint32_t bitOffset;
    int32_t owner;
    int32_t framesLeft;
    DemoDecoder decoder;
    int32_t value;
    int32_t spare;
};

// active is set by StartDemo and playing by the first StepDemoPlayback; DemoRuns accepts either.
// Once ended is set, the streams are no longer fed. position is the next list index. lapFlag is
// set when position wraps and is consumed by the next start, which bumps lapCount. framesLeft
// counts down from header word 3.
struct DemoState {
    int32_t armed;
    int32_t playing;
    int32_t active;
    int32_t firstStep;
    int32_t ended;
    int32_t snapshotSaved;
    int32_t position;
    int32_t lapFlag;
    int32_t lapCount;
    int32_t startCount;
    int32_t framesLeft;
    float elapsedTicks;
    int32_t playerCount;
    int32_t faultReported;
    DemoStreamReader buttons[MAX_DEMO_PLAYERS];
    DemoStreamReader stickX[MAX_DEMO_PLAYERS];
    DemoStreamReader stickY[MAX_DEMO_PLAYERS];
    DemoStreamReader frameLength;
};

// The single demo state that every function below reads and changes.
DemoState s_Demo = {};
int32_t s_DemoPlayingForTest = 0;

// Reads count bits, most significant first, starting at bitOffset. The end is checked in 64 bits
// so that a huge offset plus count cannot wrap past the test. On failure neither the offset nor
// *out changes.
bool ReadBits(DemoStreamReader* reader, uint32_t count, uint32_t* out)
{
    const uint64_t end = static_cast<uint64_t>(reader->bitOffset) + count;
    if (reader->record == nullptr || end > static_cast<uint64_t>(reader->record->size) * 8) {
        return false;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t k = reader->bitOffset + i;
        // Stream bit k is bit 7 - k % 8 of byte k / 8, so each byte is read from its high bit
        // down. For example, k = 10 reads bit 5 of byte 1.
        const uint32_t bit = (reader->record->bytes[k / 8] >> (7 - k % 8)) & 1u;
        value = (value << 1) | bit;
    }
    reader->bitOffset += count;
    *out = value;
    return true;
}

// Every run record ends with a 3-bit width W and a W-bit count R: the value holds R + 1 frames.
bool ReadRunLength(DemoStreamReader* reader)
{
    // A width of 0 reads no count bits, so R is 0 and the value holds one frame. A width of 3 with
    // count bits 101 gives R = 5 and 6 frames.
    uint32_t width = 0;
    uint32_t repeat = 0;
    if (!ReadBits(reader, 3, &width) || !ReadBits(reader, width, &repeat)) {
        return false;
    }
    reader->framesLeft = static_cast<int32_t>(repeat) + 1;
    return true;
}

bool DecodeButtons(DemoStreamReader* reader)
{
    uint32_t bits = 0;
    if (!ReadBits(reader, 9, &bits)) {
        return false;
    }
    uint32_t mask = 0;
    for (int32_t i = 0; i < 9; ++i) {
        // The first bit read (0x100 after the shift-in) maps to BUTTON_ORDER[0]. For example, bits
        // 0x101 give PAD_A | PAD_RIGHT.
        if ((bits & (0x100u >> i)) != 0) {
            mask |= BUTTON_ORDER[i];
        }
    }
    reader->value = static_cast<int32_t>(mask);
    return ReadRunLength(reader);
}

bool DecodeStick(DemoStreamReader* reader)
{
    uint32_t bits = 0;
    if (!ReadBits(reader, 8, &bits)) {
        return false;
    }
    // The 8 bits are taken as two's complement, so 0xF6 gives -10.
    reader->value = static_cast<int8_t>(static_cast<uint8_t>(bits));
    return ReadRunLength(reader);
}

bool DecodeFrameLength(DemoStreamReader* reader)
{
    uint32_t bits = 0;
    if (!ReadBits(reader, 2, &bits)) {
        return false;
    }
    // Two bits plus 2 give a frame length of 2 to 5 fields.
    reader->value = static_cast<int32_t>(bits) + 2;
    return ReadRunLength(reader);
}

// A big-endian signed word. The caller must make sure the record holds byte 2 * word + 1;
// StartDemo checks the whole header size first.
int16_t HeaderWord(const DemoRecord* record, int32_t word)
{
    const uint8_t* p = record->bytes + 2 * word;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
}

void StartReader(DemoStreamReader* reader, const DemoRecord* record, int32_t word, int32_t owner,
                 DemoDecoder decoder)
{
    const int16_t offset = HeaderWord(record, word);
    reader->record = record;
    // A negative offset lies outside the record: the first read ends the demo.
    reader->bitOffset = offset >= 0 ? static_cast<uint32_t>(offset) : UINT32_MAX / 2;
    reader->owner = owner;
    // With a count of 1, the first AdvanceReader drops it to 0 and decodes the first run at once.
    reader->framesLeft = 1;
    reader->decoder = decoder;
    reader->value = 0;
    reader->spare = 0;
}

// A stream that ends before the demo's duration ends the demo, as running out does.
void EndOnStreamFault()
{
    // Reported once per demo start, because StartDemo clears faultReported.
    if (s_Demo.faultReported == 0) {
        s_Demo.faultReported = 1;
        std::fprintf(stderr, "Demo %d: a recorded stream ends before the demo does.\n",
                     s_Demo.startCount);
    }
    s_Demo.ended = 1;
    g_PadHooks.requestReturnToTitle();
}

// One frame on: the reader's run count falls, and at 0 the next run is decoded.
bool AdvanceReader(DemoStreamReader* reader)
{
    reader->framesLeft -= 1;
    if (reader->framesLeft > 0) {
        return true;
    }
    // A decode failure is passed up to the caller, which ends the demo through EndOnStreamFault.
    return reader->decoder(reader);
}

// active covers a demo that has started but not stepped yet; playing covers it after its first
// step.
bool DemoRuns() { return s_Demo.active != 0 || s_Demo.playing != 0; }

// Keeps g_DemoPlaying current: called after every change of the demo's state.
void PublishDemoPlaying()
{
    // A non-zero test value wins over the demo's own state.
    g_DemoPlaying = s_DemoPlayingForTest != 0 ? s_DemoPlayingForTest : (DemoRuns() ? s_Demo.playerCount : 0);
}

int32_t ListLength(const DemoRecord* const* list)
{
    int32_t n = 0;
    while (list != nullptr && list[n] != nullptr) {
        n += 1;
    }
    return n;
}

} // namespace

void ArmAttractDemo() { s_Demo.armed = 1; }

// With three demos, positions 0, 1 and 2 start in turn. After demo 2, position wraps to 0 and
// lapFlag is set, and the next call increments lapCount to 1. position advances even when
// StartDemo rejects the record.
void NextDemo()
{
    if (s_Demo.armed == 0) {
        return;
    }
    const int32_t count = ListLength(g_DemoList);
    if (count == 0) {
        return;
    }
    // A list that shrank since the last call starts again from its first demo.
    if (s_Demo.position < 0 || s_Demo.position >= count) {
        s_Demo.position = 0;
    }
    StartDemo(g_DemoList[s_Demo.position]);
    if (s_Demo.lapFlag != 0) {
        // The first demo of a new lap: counted once.
        s_Demo.lapCount += 1;
        s_Demo.lapFlag = 0;
    }
    s_Demo.position += 1;
    if (s_Demo.position >= count) {
        s_Demo.lapFlag = 1;
        s_Demo.position = 0;
    }
}

void StartDemo(const DemoRecord* record)
{
    // The header needs 2 * 20 = 40 bytes; anything shorter is refused before HeaderWord reads it.
    if (record == nullptr || record->bytes == nullptr || record->size < 2 * DEMO_HEADER_WORDS) {
        std::fprintf(stderr, "Demo record too short to hold its header.\n");
        return;
    }
    const int32_t players = HeaderWord(record, 0);
    if (players < 1 || players > MAX_DEMO_PLAYERS) {
        std::fprintf(stderr, "Demo record with %d players.\n", players);
        return;
    }
    // startCount numbers the demo in the stream-fault message.
    s_Demo.startCount += 1;
    s_Demo.playing = 0;
    s_Demo.active = 1;
    s_Demo.ended = 0;
    s_Demo.firstStep = 1;
    s_Demo.faultReported = 0;
    s_Demo.elapsedTicks = 0.0f;
    // The settings are kept only once until RestoreDemoSettings clears snapshotSaved, so demos
    // played back to back never overwrite the kept settings with a demo's.
    if (s_Demo.snapshotSaved == 0) {
        g_PadHooks.keepSettings();
        s_Demo.snapshotSaved = 1;
    }
    for (int32_t i = 0; i < players; ++i) {
        const int32_t s = PLAYER_SLOT[i];
        StartReader(&s_Demo.buttons[i], record, 8 + s, i, DecodeButtons);
        StartReader(&s_Demo.stickX[i], record, 12 + s, i, DecodeStick);
        StartReader(&s_Demo.stickY[i], record, 16 + s, i, DecodeStick);
    }
    StartReader(&s_Demo.frameLength, record, 2, -1, DecodeFrameLength);
    // A value of 0 or less ends the demo on its first step, because the countdown then falls to 0
    // or below.
    s_Demo.framesLeft = HeaderWord(record, 3);
    s_Demo.playerCount = players;
    PublishDemoPlaying();
    *g_PadHooks.levelArgument = HeaderWord(record, 1);

    // The game's default settings, then the demo's: its players (two or more split the screen,
    // each with the character it was recorded with), its cheats, the first control record's
    // middle sensitivities and arcade scheme.
    DemoSettings demo{};
    demo.players = players;
    if (players >= 2) {
        for (int32_t i = 0; i < players; ++i) {
            demo.characters[i] = static_cast<uint8_t>(HeaderWord(record, 4 + PLAYER_SLOT[i]));
        }
    }
    demo.activeCheats = DEMO_ACTIVE_CHEATS;
    demo.sensitivity = 128;
    demo.controlScheme = 1;
    // One draw for the three texture-set bytes; the demo is playing, so it follows the frame
    // counter and repeats.
    demo.textureSetVariant = static_cast<uint8_t>(RandomInt() % TEXTURE_SET_VARIANTS);
    g_PadHooks.applyDemoSettings(demo);
}

int32_t IsDemoPlaying() { return g_DemoPlaying; }

void SetDemoPlayingForTest(int32_t playing)
{
    s_DemoPlayingForTest = playing;
    PublishDemoPlaying();
}

// Each call feeds one frame. Every demo player's three readers advance, and a failed decode ends
// the demo and stops the loop. The current values then go into the demo pads' latched fields, or
// zeros once the demo has ended.
void StepDemoPlayback()
{
    if (!DemoRuns()) {
        return;
    }
    s_Demo.playing = 1;
    if (s_Demo.ended == 0) {
        for (int32_t i = 0; i < s_Demo.playerCount && s_Demo.ended == 0; ++i) {
            if (!AdvanceReader(&s_Demo.buttons[i]) || !AdvanceReader(&s_Demo.stickX[i]) ||
                !AdvanceReader(&s_Demo.stickY[i])) {
                EndOnStreamFault();
            }
        }
    }
    s_Demo.firstStep = 0;
    for (int32_t i = 0; i < s_Demo.playerCount; ++i) {
        PadRecord& pad = g_Pads[i];
        // Once the demo has ended, the demo pads read nothing held and centred sticks through the
        // fade.
        const bool feed = s_Demo.ended == 0;
        pad.latchedHeld = feed ? static_cast<uint32_t>(s_Demo.buttons[i].value) : 0;
        pad.latchedStickX = feed ? static_cast<int8_t>(s_Demo.stickX[i].value) : 0;
        pad.latchedStickY = feed ? static_cast<int8_t>(s_Demo.stickY[i].value) : 0;
    }
    s_Demo.elapsedTicks += g_FrameTicks;
    if (s_Demo.ended != 0) {
        return;
    }
    // pressed reads the latched pressed masks before DemoOverridePads recomputes them, so it sees
    // only the real presses latched this frame, on any local pad.
    s_Demo.framesLeft -= 1;
    bool pressed = false;
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        pressed = pressed || g_Pads[i].latchedPressed != 0;
    }
    // A header count of 3 ends the demo on the third step. A real press ends it at once and also
    // asks for the title menu.
    if (s_Demo.framesLeft <= 0 || pressed) {
        s_Demo.ended = 1;
        g_PadHooks.requestReturnToTitle();
        if (pressed) {
            g_PadHooks.requestTitleMenu();
        }
    }
}

// position is kept, so the next armed demo carries on through the list.
void RestoreDemoSettings()
{
    if (s_Demo.snapshotSaved != 0) {
        g_PadHooks.restoreKeptSettings();
        s_Demo.snapshotSaved = 0;
    }
    s_Demo.armed = 0;
    s_Demo.playing = 0;
    s_Demo.active = 0;
    PublishDemoPlaying();
}

// Unlike RestoreDemoSettings, this forgets the kept settings without putting them back.
void DemoResetState()
{
    s_Demo.armed = 0;
    s_Demo.playing = 0;
    s_Demo.active = 0;
    s_Demo.ended = 0;
    s_Demo.position = 0;
    s_Demo.snapshotSaved = 0;
    PublishDemoPlaying();
}

// This stores the raw field count in g_FrameMs; DemoApplyFrameTime replaces it with milliseconds.
void DemoAdvanceFrameLength()
{
    if (!DemoRuns()) {
        return;
    }
    // Once the demo has ended its streams are done: the last frame length holds through the fade.
    if (s_Demo.ended == 0 && !AdvanceReader(&s_Demo.frameLength)) {
        EndOnStreamFault();
    }
    g_FrameMs = static_cast<uint32_t>(s_Demo.frameLength.value);
}

void DemoApplyFrameTime()
{
    if (!DemoRuns()) {
        return;
    }
    const int32_t fields = s_Demo.frameLength.value;
    // For example, 3 fields give 3 * 15 / 60 = 0.75 ticks and 3000 / 60 = 50 ms. For 2 fields the
    // integer division gives 33 ms.
    g_FrameTicks = static_cast<float>(fields) * 15.0f * (1.0f / 60.0f);
    g_FrameMs = static_cast<uint32_t>(fields * 1000 / 60);
}

// The recorded held mask of each demo pad becomes presses against the previous latched held mask.
// Tap, double and repeat are cleared on every local pad, so menu repeats do not reach the game
// during a demo.
void DemoOverridePads()
{
    if (!DemoRuns()) {
        return;
    }
    StepDemoPlayback();
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        PadRecord& pad = g_Pads[i];
        pad.latchedPressed = pad.latchedHeld & ~pad.latchedPreviousHeld;
        pad.latchedTap = 0;
        pad.latchedDouble = 0;
        pad.latchedRepeat = 0;
    }
}

int32_t DemoLapCount() { return s_Demo.lapCount; }
