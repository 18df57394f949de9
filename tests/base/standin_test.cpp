// standin_test.cpp -- the provisional neighbour services that the game loop relies on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio/audio.h"
#include "support/standin.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "menus/menus.h"
#include "platform/cdaudio/cdaudio.h"
#include "platform/kernel/kernel.h"

namespace {

TEST(GameLoopServices, EffectsVolumeSteps)
{
    // The table expects step 0 to give 128, step 15 to give 248, step 16 to be held at 255 and
    // step -16 to reach 0; each call writes the result into g_GameState.settings.effectsVolume.
    const int32_t steps[] = {16, 15, 0, -16};
    const uint8_t volumes[] = {255, 248, 128, 0};
    for (int32_t i = 0; i < 4; ++i) {
        SetEffectsVolumeStep(steps[i]);
        EXPECT_EQ(g_GameState.settings.effectsVolume, volumes[i]) << steps[i];
    }
}

TEST(GameLoopServices, CharacterAdvances)
{
    struct Case {
        char ch;
        char next;
        float expect;
    } cases[] = {{'!', 'x', 4.0f}, {'.', 0, 4.0f}, {'I', 'x', 5.0f}, {'m', 'x', 12.0f}, {'A', 't', 8.0f},
                 {'a', 'x', 10.0f}, {'l', 'T', 7.0f}, {'L', 'x', 10.0f}, {'$', 'x', 20.0f}, {'~', 'x', 20.0f},
                 {'z', 'x', 10.0f}};
    for (const Case& c : cases) {
        // CharAdvance takes the character, the one after it, and the two sizes passed here as 10
        // and 20; the expected advances depend on both the character and its neighbour (compare
        // 'l' before 'T' with 'L' before 'x').
        EXPECT_FLOAT_EQ(CharAdvance(c.ch, c.next, 10.0f, 20.0f), c.expect) << c.ch;
    }
    EXPECT_FLOAT_EQ(MeasureTextWidth("at\nMM", 10.0f, 20.0f), 18.0f);
    // Empty text measures 0.
    EXPECT_FLOAT_EQ(MeasureTextWidth("", 10.0f, 20.0f), 0.0f);
}

// The three pages are linked by hand in both directions, with head, tail and count set to match.
TEST(GameLoopServices, MenuCountSkipsPagesFadingOut)
{
    MenuPage a{}, b{}, c{};
    a.state = 1;
    b.state = 4;
    c.state = 2;
    a.next = &b;
    b.prev = &a;
    b.next = &c;
    c.prev = &b;
    MenuPageList list{};
    list.header.head = &a;
    list.header.tail = &c;
    list.header.count = 3;
    // Only the page with state 4 is left out of the count, so three linked pages give 2.
    EXPECT_EQ(MenuCountOpen(&list), 2);
}

// This fake clock is installed through plat::SetTickSource, so each test sets the time by hand
// instead of waiting.
uint64_t s_FakeMs = 0;
uint64_t FakeMs() { return s_FakeMs; }

TEST(GameLoopServices, InputTicksCarryTheRemainder)
{
    plat::SetTickSource(FakeMs);
    s_FakeMs = 1000;
    // The reset takes the current fake time as the start, so the first read gives 0.
    InputTicksReset();
    EXPECT_EQ(InputTicks(), 0u);
    s_FakeMs += 40;
    // Each read returns whole ticks since the last read and keeps the leftover milliseconds: 40 ms
    // gives 2, the next 10 ms complete no tick, and 1 ms more completes the third.
    EXPECT_EQ(InputTicks(), 2u);
    s_FakeMs += 10;
    EXPECT_EQ(InputTicks(), 0u);
    s_FakeMs += 1;
    EXPECT_EQ(InputTicks(), 1u);
    // The default source is put back so later tests do not read the frozen clock.
    plat::SetTickSource(nullptr);
}

TEST(GameLoopServices, MusicIgnoresTheSameIdAndZeroStopsTheCd)
{
    plat::SetTickSource(FakeMs);
    s_FakeMs = 50000;
    plat::CdSetDisc({});
    ASSERT_EQ(CdOpenFirstDrive(nullptr), 1);
    CdSetUserMode(0);
    // -1 and a repeated 16 are both sent; the current id ends as 16 and nothing reaches the CD
    // yet.
    MusicPlay(-1);
    MusicPlay(16);
    MusicPlay(16);
    EXPECT_EQ(MusicCurrent(), 16);
    EXPECT_EQ(CdCurrentTrack(), -1) << "the game loop hands the id to the CD";
    // Only this hand-off starts the CD, and id 16 selects track 13.
    CdPlayGameMusic(MusicCurrent());
    EXPECT_EQ(CdCurrentTrack(), 13);
    MusicPlay(0);   // 0 stops the CD at once
    EXPECT_EQ(CdCurrentTrack(), -1);
    EXPECT_EQ(CdIsPlaying(), 0);
    CdClose();
    // The user mode and the tick source are put back for later tests.
    CdSetUserMode(1);
    plat::SetTickSource(nullptr);
}

} // namespace
