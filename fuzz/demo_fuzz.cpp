// demo_fuzz.cpp -- fuzz target: any bytes as a recorded attract demo, started as the gameplay
// start does (StartDemo, or armed and taken from the demo list) and played frame by frame as the
// frame step and the controller gathering do. A record the start refuses changes nothing; a
// playing demo reads only inside its bytes, feeds frame lengths of 2..5 fields, recordable
// buttons only, and its settings snapshot is given back whole. Every input starts from the same
// state: the game's words, the demo's, and no settings file (the demo start reads the settings
// file and writes its volumes back; that file is the target's own, emptied for each input).
#include <cstring>
#include <string>

#include "base/framestate.h"
#include "base/settingsfile.h"
#include "fuzz_support.h"
#include "game/gamestate.h"
#include "pads/demo.h"
#include "pads/pads.h"

namespace {

// The nine recordable buttons.
constexpr uint32_t RECORDABLE = PAD_A | PAD_B | PAD_R | PAD_Z | PAD_C_UP | PAD_C_LEFT | PAD_C_RIGHT |
                                PAD_C_DOWN | PAD_RIGHT;
// Frames played per input: a record may ask for 32767.
constexpr int32_t FRAME_BUDGET = 2000;

void Reset()
{
    FuzzEmptyOwnFolder();
    SetSettingsFile((std::string(FuzzOwnFolder()) + "/ulmar2.ini").c_str());
    RestoreDemoSettings();
    DemoResetState();
    g_GameState = {};
    g_FrameTicks = 1.0f;
    g_FrameMs = 0;
    PadInit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HandDownServiceHooks();   // as the program does at its start
    const FuzzInput in = SplitChoice(data, size);
    const std::vector<uint8_t> bytes = in.bytes;   // exact-size copy
    const DemoRecord record{bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())};
    const DemoRecord* list[2] = {&record, nullptr};

    Reset();
    auto* raw = reinterpret_cast<uint8_t*>(&g_GameState.settings);
    for (size_t i = 0; i < sizeof(GameSettingsBlock); ++i) raw[i] = static_cast<uint8_t>(i * 13 + in.choice);
    const GameSettingsBlock before = g_GameState.settings;

    if (in.choice & 1) {
        g_DemoList = list;
        ArmAttractDemo();
        NextDemo();
    } else {
        StartDemo(&record);
    }
    const int32_t players = IsDemoPlaying();
    if (players == 0) {
        FuzzCheck(std::memcmp(&g_GameState.settings, &before, sizeof before) == 0);
    } else {
        FuzzCheck(players >= 1 && players <= 4);
        FuzzCheck(bytes.size() >= 2 * DEMO_HEADER_WORDS);
        FuzzCheck(g_GameState.settings.localPlayerCount == players);
        const uint32_t measured = 16u + (in.choice >> 1);
        for (int32_t f = 0; f < FRAME_BUDGET && g_GameState.fadeState != 2; ++f) {
            g_FrameMs = measured;
            DemoAdvanceFrameLength();
            FuzzCheck(g_FrameMs <= 5);
            DemoApplyFrameTime();
            FuzzCheck(g_FrameTicks >= 0.0f && g_FrameTicks <= 1.2501f);   // 5 fields of 15/60 tick
            DemoOverridePads();
            for (int32_t i = 0; i < players; ++i) FuzzCheck((g_Pads[i].latchedHeld & ~RECORDABLE) == 0);
        }
        RestoreDemoSettings();
        FuzzCheck(std::memcmp(&g_GameState.settings, &before, sizeof before) == 0);
        FuzzCheck(IsDemoPlaying() == 0);
    }
    DemoResetState();
    g_DemoList = g_BuiltInDemos;
    SetSettingsFile(nullptr);
    return 0;
}
