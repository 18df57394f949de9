// demo_test.cpp -- attract demos: run decoding, frame lengths, the demo list and its laps, the
// end of a demo, the settings snapshot, repeatability, the built-in recordings, and the return
// to the title.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/math.h"
#include "datagen/demo_writer.h"
#include "game/gamesettings.h"
#include "pads_fixture.h"

namespace {

// Plays recorded attract demos through the controller gathering and checks, frame by frame, what a
// demo feeds the first pad, the frame time it imposes, when it asks for another mode, and how it
// takes and restores the game settings. The Demos fixture installs record bytes as a
// null-terminated g_DemoList pointing into its own storage. Run arms the attract demo, starts the
// next one, and then steps Frame in the frame step's order: recorded length, ticks at 15 per
// second, demo time applied, poll clock advanced, controllers gathered. Trace keeps each frame's
// pad state, times, random draw and the frame on which the demo ended.
struct Trace {
    std::vector<uint32_t> held;
    std::vector<uint32_t> pressed;
    std::vector<int32_t> stickX;
    std::vector<float> ticks;
    std::vector<uint32_t> ms;
    std::vector<int32_t> draws;
    int32_t endedAt = -1;   // the frame on which the demo asked for another mode
};

class Demos : public PadWorld {
protected:
    // Owns the record bytes; records point into these vectors and list points into records, so all
    // three must stay alive while g_DemoList is in use.
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<DemoRecord> records;
    std::vector<const DemoRecord*> list;

    void Install(std::vector<std::vector<uint8_t>> recordBytes)
    {
        bytes = std::move(recordBytes);
        records.clear();
        list.clear();
        for (const auto& b : bytes) records.push_back({b.data(), static_cast<uint32_t>(b.size())});
        // The pointer list is built only after records is complete, so no later push_back can move
        // the entries it points to.
        for (const auto& r : records) list.push_back(&r);
        // The null entry marks the end of the list.
        list.push_back(nullptr);
        g_DemoList = list.data();
    }

    // One frame as the frame step and the gathering run it: the measured time is replaced by
    // the recorded one.
    void Frame(Trace& trace, int32_t f, uint32_t measuredMs, uint64_t pollMs)
    {
        g_FrameMs = measuredMs;
        // The recording's frame length takes the place of the measured time set just above.
        DemoAdvanceFrameLength();
        g_FrameTicks = static_cast<float>(g_FrameMs) * 15.0f / 1000.0f;
        DemoApplyFrameTime();
        g_PadTestClockMs += pollMs;
        GatherControllers(&g_GameState);
        trace.held.push_back(g_Pads[0].latchedHeld);
        trace.pressed.push_back(g_Pads[0].latchedPressed);
        trace.stickX.push_back(g_Pads[0].latchedStickX);
        trace.ticks.push_back(g_FrameTicks);
        trace.ms.push_back(g_FrameMs);
        // One random draw per frame, so repeatability covers the random sequence as well as the
        // input.
        trace.draws.push_back(RandomInt());
        // Only the first frame with fadeState 2 is recorded as the end.
        if (trace.endedAt < 0 && g_GameState.fadeState == 2) trace.endedAt = f;
        g_SecondFrameCounter += 1;
    }

    Trace Run(int32_t frames, uint32_t measuredMs = 30, uint64_t pollMs = 17)
    {
        Trace trace;
        g_SecondFrameCounter = 0;
        ArmAttractDemo();
        NextDemo();
        // The measured time varies by 0 to 2 ms from frame to frame, which the recording must
        // override.
        for (int32_t f = 0; f < frames; ++f) Frame(trace, f, measuredMs + static_cast<uint32_t>(f % 3), pollMs);
        return trace;
    }
};

DemoWriter SampleDemo()
{
    DemoWriter w;
    w.level = 1201;
    w.duration = 10;
    // Runs are value and frame count: length 5 for 2 frames, 2 for 3, 4 for 200.
    w.frameLengths = {{5, 2}, {2, 3}, {4, 200}};
    DemoPlayerStreams p;
    // Buttons: A and B for 4 frames, nothing for 2, C up for 3, then nothing; stick X: 40 for 3,
    // -20 for 5, then 0.
    p.buttons = {{static_cast<int32_t>(PAD_A | PAD_B), 4}, {0, 2}, {static_cast<int32_t>(PAD_C_UP), 3}, {0, 100}};
    p.stickX = {{40, 3}, {-20, 5}, {0, 100}};
    p.stickY = {{0, 108}};
    w.players = {p};
    return w;
}

TEST_F(Demos, WriterPacksARunMostSignificantBitFirst)
{
    DemoWriter w = SampleDemo();
    const std::vector<uint8_t> record = w.Write();
    ASSERT_EQ(record.size() % 4, 0u);
    // A big-endian signed 16-bit word at word index i; word 9 holds a bit offset to player 0's
    // button stream.
    const auto word = [&](int32_t i) { return static_cast<int16_t>(record[2 * i] << 8 | record[2 * i + 1]); };
    EXPECT_EQ(word(0), 1);
    EXPECT_EQ(word(1), 1201);
    EXPECT_EQ(word(3), 10);
    // Player 0 sits in slot 1: its button stream opens with 110000000, W 010, R 11.
    const int32_t at = word(9);
    std::string bits;
    for (int32_t k = at; k < at + 14; ++k) bits += ((record[k / 8] >> (7 - k % 8)) & 1) != 0 ? '1' : '0';
    EXPECT_EQ(bits, "11000000001011");
}

TEST_F(Demos, RunsDecodeAndChainFrameByFrame)
{
    Install({SampleDemo().Write()});
    const Trace t = Run(9);
    const uint32_t ab = PAD_A | PAD_B;
    // Held follows the button runs; pressed is set only on the first frame of a new value, so A
    // and B show on frame 0 and C up on frame 6.
    EXPECT_EQ(t.held, (std::vector<uint32_t>{ab, ab, ab, ab, 0, 0, PAD_C_UP, PAD_C_UP, PAD_C_UP}));
    EXPECT_EQ(t.pressed, (std::vector<uint32_t>{ab, 0, 0, 0, 0, 0, PAD_C_UP, 0, 0}));
    EXPECT_EQ(t.stickX, (std::vector<int32_t>{40, 40, 40, -20, -20, -20, -20, -20, 0}));
    EXPECT_EQ(g_GameState.levelArgument, 1201);
    EXPECT_EQ(IsDemoPlaying(), 1);
}

TEST_F(Demos, FrameLengthsComeFromTheRecording)
{
    Install({SampleDemo().Write()});
    const Trace t = Run(6, 200);
    // Lengths 5, 2 and 4 give a quarter tick per unit (1.25, 0.5, 1.0), and the ms are ticks times
    // 1000/15 cut down (83, 33, 66), whatever the 200 ms measured.
    const float expected[] = {1.25f, 1.25f, 0.5f, 0.5f, 0.5f, 1.0f};
    ASSERT_EQ(t.ticks.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(t.ticks[i], expected[i]) << i;
    EXPECT_EQ(t.ms, (std::vector<uint32_t>{83, 83, 33, 33, 33, 66}));
}

TEST_F(Demos, TheListWrapsAndTheLapCountRisesOnTheFirstDemoOfALap)
{
    // Seventeen idle records at levels 1000 to 1016, so the level argument shows which demo
    // started.
    std::vector<std::vector<uint8_t>> seventeen;
    for (int16_t i = 0; i < 17; ++i) seventeen.push_back(DemoIdleRecord(static_cast<int16_t>(1000 + i), 5, 4));
    Install(seventeen);
    ArmAttractDemo();
    NextDemo();   // may close a lap that an earlier list left open
    const int32_t laps = DemoLapCount();
    EXPECT_EQ(g_GameState.levelArgument, 1000);
    for (int32_t i = 1; i < 17; ++i) {
        NextDemo();
        EXPECT_EQ(g_GameState.levelArgument, 1000 + i);
        EXPECT_EQ(DemoLapCount(), laps);
    }
    // After the last demo the list wraps to the first, and only that start raises the lap count.
    NextDemo();
    EXPECT_EQ(g_GameState.levelArgument, 1000);
    EXPECT_EQ(DemoLapCount(), laps + 1);
    NextDemo();
    EXPECT_EQ(g_GameState.levelArgument, 1001);
    EXPECT_EQ(DemoLapCount(), laps + 1);
}

TEST_F(Demos, NothingStartsUnarmedOrFromAnEmptyList)
{
    // Before ArmAttractDemo no demo starts, and an installed list holding only its terminator
    // starts none either.
    NextDemo();
    EXPECT_EQ(IsDemoPlaying(), 0);
    Install({});
    ArmAttractDemo();
    NextDemo();
    EXPECT_EQ(IsDemoPlaying(), 0);
}

TEST_F(Demos, ARealButtonGoesToTheTitleMenu)
{
    Install({SampleDemo().Write()});
    ControllerState polls[4 * 3] = {};
    // Polls are laid out 4 pads per poll, so index 4 * 2 + 1 is pad 1 on the third poll, and the
    // end lands on frame 2.
    polls[4 * 2 + 1] = {PAD_START, 0, 0, {}};   // pad 1, third poll
    InputScriptPolls(polls, 3);
    const Trace t = Run(5);
    EXPECT_EQ(t.endedAt, 2);
    EXPECT_EQ(g_GameState.nextMode, MODE_TITLE_MENU);
    EXPECT_EQ(t.held[3], 0u);   // an ended demo feeds nothing
}

TEST_F(Demos, RunningOutReturnsToTheLegalScreenOrUnderTheBenchmarkToTheNextDemo)
{
    Install({SampleDemo().Write()});
    const Trace t = Run(12);
    // A duration of 10 ends the demo on frame 9, one before the duration.
    EXPECT_EQ(t.endedAt, 9);   // duration 10
    EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN);

    // The settings and game state are put back before the second run, so it starts the demo
    // afresh.
    RestoreDemoSettings();
    g_GameState = {};
    g_CommandLine.benchmark = 1;
    // Under the benchmark nothing is polled and the demo's own presses (A and B, then C up) do
    // not count as a player's button.
    const Trace b = Run(12);
    EXPECT_EQ(b.endedAt, 9);
    EXPECT_EQ(g_GameState.nextMode, MODE_GAMEPLAY);
    // The demo still feeds its recorded C up on frame 6 under the benchmark.
    EXPECT_EQ(b.held[6], PAD_C_UP);
    // The return armed the next demo, which the gameplay start plays.
    NextDemo();
    EXPECT_EQ(IsDemoPlaying(), 1);
}

TEST_F(Demos, StartTakesDemoSettingsAndRestoreGivesBackTheWholeBlock)
{
    Install({SampleDemo().Write()});
    auto* raw = reinterpret_cast<uint8_t*>(&g_GameState.settings);
    // A byte pattern over the whole settings block lets the restore be checked byte for byte,
    // padding included.
    for (size_t i = 0; i < sizeof(GameSettingsBlock); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 3);
    const GameSettingsBlock before = g_GameState.settings;

    ArmAttractDemo();
    NextDemo();
    const GameSettingsBlock& s = g_GameState.settings;
    EXPECT_EQ(s.activeCheats, 12u);
    EXPECT_EQ(s.splitScreen, 0);
    EXPECT_EQ(s.localPlayerCount, 1);
    EXPECT_EQ(s.controls[0].horizontalSensitivity, 128);
    EXPECT_EQ(s.controls[0].verticalSensitivity, 128);
    EXPECT_EQ(s.controls[0].controlScheme, 1);
    EXPECT_LT(s.bloodLust[3], 9);
    EXPECT_EQ(s.fragTag[3], s.bloodLust[3]);
    EXPECT_EQ(s.teamBlood[3], s.bloodLust[3]);
    // A second start keeps the first snapshot.
    StartDemo(records.data());

    RestoreDemoSettings();
    // The restore gives back the block from before the first start, not one from the second start.
    EXPECT_EQ(std::memcmp(&g_GameState.settings, &before, sizeof before), 0);
    EXPECT_EQ(IsDemoPlaying(), 0);
}

// Two or more players split the screen, each on its own control record with the character it was
// recorded with; one player plays alone on the first record.
TEST_F(Demos, EachPlayerOfASplitScreenDemoPlaysItsRecordedCharacter)
{
    struct Case {
        std::vector<int16_t> characters;
    } cases[] = {{{4}}, {{3, 6}}, {{2, 5, 7}}, {{1, 3, 5, 6}}};
    for (const Case& c : cases) {
        const int32_t players = static_cast<int32_t>(c.characters.size());
        SCOPED_TRACE(players);
        DemoWriter w = SampleDemo();
        const DemoPlayerStreams first = w.players[0];
        w.players.clear();
        for (int16_t character : c.characters) {
            DemoPlayerStreams p = first;
            p.character = character;
            w.players.push_back(p);
        }
        Install({w.Write()});
        // Control records 1 to 4 are cleared, so the active flags and characters checked below
        // come only from the demo.
        for (int32_t i = 1; i <= 4; ++i) g_GameState.settings.controls[i] = PlayerControlRecord{};

        ArmAttractDemo();
        NextDemo();
        ASSERT_EQ(IsDemoPlaying(), players);
        const GameSettingsBlock& s = g_GameState.settings;
        EXPECT_EQ(s.localPlayerCount, players);
        EXPECT_EQ(s.splitScreen, players >= 2 ? 1 : 0);
        if (players >= 2) {
            for (int32_t i = 0; i < players; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(s.controls[i + 1].active, 1);
                // Player i of the recording lands in control record i + 1.
                EXPECT_EQ(s.controls[i + 1].character, c.characters[static_cast<size_t>(i)]);
            }
        }
        RestoreDemoSettings();
        DemoResetState();
    }
}

TEST_F(Demos, TheSameDemoRepeatsWhateverTheRealFrameTimes)
{
    Install({SampleDemo().Write()});
    const Trace a = Run(12, 16, 17);
    RestoreDemoSettings();
    g_GameState = {};
    // The second run also starts from another random state, and its draws must still match the
    // first's.
    g_RandomState = 0x12345678;
    const Trace b = Run(12, 120, 140);
    EXPECT_EQ(a.held, b.held);
    EXPECT_EQ(a.stickX, b.stickX);
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.draws, b.draws);
    EXPECT_EQ(a.endedAt, b.endedAt);
}

TEST_F(Demos, BuiltInRecordsPlayTheirWholeDurationInsideTheirBytes)
{
    int32_t n = 0;
    for (const DemoRecord* const* r = g_BuiltInDemos; *r != nullptr; ++r, ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> copy((*r)->bytes, (*r)->bytes + (*r)->size);   // exact size: overreads show
        Install({copy});
        // The duration is the big-endian word at bytes 6 and 7, word 3 as in the writer's layout.
        const int32_t duration = static_cast<int16_t>(copy[6] << 8 | copy[7]);
        g_GameState = {};
        const Trace t = Run(duration + 3);
        // Each built-in record must run its full duration from its own bytes before asking for the
        // legal screen.
        EXPECT_EQ(t.endedAt, duration - 1);
        EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN);
        RestoreDemoSettings();
    }
    EXPECT_GE(n, 1);
    const std::vector<uint8_t> walk = DemoHubWalkRecord();
    ASSERT_EQ(g_BuiltInDemos[0]->size, walk.size());
    EXPECT_EQ(std::memcmp(g_BuiltInDemos[0]->bytes, walk.data(), walk.size()), 0);
    // Demo 1 is the writer's walk through the hub's damaging pool.
    const std::vector<uint8_t> hazard = DemoHubHazardRecord();
    ASSERT_GE(n, 2);
    ASSERT_EQ(g_BuiltInDemos[1]->size, hazard.size());
    EXPECT_EQ(std::memcmp(g_BuiltInDemos[1]->bytes, hazard.data(), hazard.size()), 0);
    // The weapons demo (the drum stepped to the flame thrower, fire held) is in the list as the
    // writer makes it.
    const std::vector<uint8_t> weapons = DemoHubWeaponsRecord();
    bool listed = false;
    for (const DemoRecord* const* r = g_BuiltInDemos; *r != nullptr; ++r)
        listed = listed || ((*r)->size == weapons.size() && std::memcmp((*r)->bytes, weapons.data(), weapons.size()) == 0);
    EXPECT_TRUE(listed);
}

// The recordings into the sample's fight arenas are the writer's, each once in the list.
TEST_F(Demos, TheArenaRecordingsAreTheWritersOwn)
{
    const std::vector<uint8_t> arenas[] = {DemoArena7400Record(), DemoArena7401Record(), DemoArena7501Record(),
                                           DemoArena7601Record(), DemoArena7602Record()};
    for (const std::vector<uint8_t>& bytes : arenas) {
        // The level is the big-endian word at bytes 2 and 3; each arena record must match exactly
        // one list entry.
        const int32_t level = static_cast<int16_t>(bytes[2] << 8 | bytes[3]);
        SCOPED_TRACE(level);
        int32_t found = 0;
        for (const DemoRecord* const* r = g_BuiltInDemos; *r != nullptr; ++r) {
            if ((*r)->size == bytes.size() && std::memcmp((*r)->bytes, bytes.data(), bytes.size()) == 0) ++found;
        }
        EXPECT_EQ(found, 1);
    }
}

TEST_F(Demos, ATruncatedRecordEndsTheDemoWithoutReadingPastIt)
{
    std::vector<uint8_t> full = SampleDemo().Write();
    // Keeps 40 bytes, 44 bytes and all but the last 4; each cut record must end before the full
    // duration's frame 9 and still return to the legal screen.
    for (size_t keep : {size_t{40}, size_t{44}, full.size() - 4}) {
        SCOPED_TRACE(keep);
        Install({std::vector<uint8_t>(full.begin(), full.begin() + static_cast<ptrdiff_t>(keep))});
        g_GameState = {};
        const Trace t = Run(12);
        EXPECT_GE(t.endedAt, 0);
        EXPECT_LT(t.endedAt, 9);
        EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN);
        RestoreDemoSettings();
    }
}

TEST_F(Demos, ReturnToTitleStopsRumbleAndClearsTheGameFlags)
{
    // The second player reads a remote pad of a network game, which only the players'
    // controller reset reaches.
    g_NetSessionOpen = 1;
    // Player 1 is bound to pad 4 while the net session flag is set; the player list is then
    // cleared with the flag unset, and the flag is set again before the players are installed.
    PadInit();
    PlayerRecord players[2] = {};
    PlayerInputBind(&players[0].input, &g_Pads[0]);
    PlayerInputBind(&players[1].input, &g_Pads[4]);
    g_NetSessionOpen = 0;
    PlayersClear(&g_Players);
    g_NetSessionOpen = 1;
    g_Players.players = players;
    g_Players.count = 2;
    ListPushTail(&g_Players.active, &players[0]);
    ListPushTail(&g_Players.active, &players[1]);
    RumbleEffect* handle = nullptr;
    RumbleEffect* remoteHandle = nullptr;
    // Effects run on pad 0, on remote pad 4 and on the any-pad, and both pads get a rumble level,
    // so the return must stop all of them.
    RumbleStart(&g_Pads[0].rumble, nullptr, 0, nullptr, 0.0f, 0.0f, &handle);
    RumbleStart(&g_Pads[4].rumble, nullptr, 0, nullptr, 0.0f, 0.0f, &remoteHandle);
    EXPECT_NE(remoteHandle, nullptr);
    g_Pads[4].rumbleLevel = 1;
    RumbleStart(&g_AnyPad.rumble, nullptr, 0, nullptr, 0.0f, 0.0f, nullptr);
    g_Pads[0].rumbleLevel = 2;
    g_GameState.gameFlags[0] = 1;
    g_GameState.gameFlags[1] = 1;
    g_GameState.endingStarted = 1;

    // Without the benchmark, the return stops the rumble, clears the handles, levels, game flags
    // and ending, and fades to the legal screen.
    RequestReturnToTitle(&g_GameState);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(g_Pads[0].rumble.active.count, 0);
    EXPECT_EQ(g_AnyPad.rumble.active.count, 0);
    EXPECT_EQ(g_Pads[0].rumbleLevel, 0u);
    EXPECT_EQ(remoteHandle, nullptr);
    EXPECT_EQ(g_Pads[4].rumble.active.count, 0);
    EXPECT_EQ(g_Pads[4].rumbleLevel, 0u);
    EXPECT_EQ(g_GameState.gameFlags[0], 0);
    EXPECT_EQ(g_GameState.gameFlags[1], 0);
    EXPECT_EQ(g_GameState.endingStarted, 0);
    EXPECT_EQ(g_GameState.fadeState, 2);
    EXPECT_EQ(g_GameState.nextMode, MODE_LEGAL_SCREEN);

    g_CommandLine.benchmark = 1;
    // Under the benchmark the return goes to gameplay instead and arms the next demo, which
    // NextDemo then starts.
    RequestReturnToTitle(&g_GameState);
    EXPECT_EQ(g_GameState.nextMode, MODE_GAMEPLAY);
    NextDemo();   // armed by the return
    EXPECT_NE(IsDemoPlaying(), 0);
}

} // namespace
