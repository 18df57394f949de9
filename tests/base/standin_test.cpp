// standin_test.cpp -- the provisional neighbour services that the game loop relies on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "base/standin.h"
#include "datagen/writer.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "menus/menus.h"
#include "platform/kernel/kernel.h"

namespace {

TEST(GameLoopServices, EffectsVolumeSteps)
{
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
        EXPECT_FLOAT_EQ(CharAdvance(c.ch, c.next, 10.0f, 20.0f), c.expect) << c.ch;
    }
    EXPECT_FLOAT_EQ(MeasureTextWidth("at\nMM", 10.0f, 20.0f), 18.0f);
    EXPECT_FLOAT_EQ(MeasureTextWidth("", 10.0f, 20.0f), 0.0f);
}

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
    EXPECT_EQ(MenuCountOpen(&list), 2);
}

uint64_t s_FakeMs = 0;
uint64_t FakeMs() { return s_FakeMs; }

TEST(GameLoopServices, InputTicksCarryTheRemainder)
{
    plat::SetTickSource(FakeMs);
    s_FakeMs = 1000;
    InputTicksReset();
    EXPECT_EQ(InputTicks(), 0u);
    s_FakeMs += 40;
    EXPECT_EQ(InputTicks(), 2u);
    s_FakeMs += 10;
    EXPECT_EQ(InputTicks(), 0u);
    s_FakeMs += 1;
    EXPECT_EQ(InputTicks(), 1u);
    plat::SetTickSource(nullptr);
}

TEST(GameLoopServices, MusicIgnoresTheSameIdAndTheCdChangesAtMostEveryThreeSeconds)
{
    plat::SetTickSource(FakeMs);
    s_FakeMs = 50000;
    CdReset();
    MusicPlay(-1);
    StandInClear();
    MusicPlay(16);
    MusicPlay(16);
    EXPECT_EQ(MusicCurrent(), 16);
    EXPECT_EQ(StandInCount("CdPlayGameMusic"), 0);
    CdPlayGameMusic(16);
    EXPECT_EQ(CdCurrentMusic(), 16);
    s_FakeMs += 2999;
    CdPlayGameMusic(5);
    EXPECT_EQ(CdCurrentMusic(), 16);
    s_FakeMs += 1;
    CdPlayGameMusic(5);
    EXPECT_EQ(CdCurrentMusic(), 5);
    MusicPlay(0);   // 0 stops the CD at once
    EXPECT_EQ(CdCurrentMusic(), -1);
    plat::SetTickSource(nullptr);
}

TEST(GameLoopServices, SoundBankMaskNamesTheBanksPresent)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    const fs::path tree = fs::temp_directory_path() / ("ulmar-banks-" + std::to_string(::getpid()));
    struct Case {
        std::vector<const char*> files;
        uint32_t mask;
    };
    const Case cases[] = {
        {{"q5snd.11c"}, SOUND_BANK_11C},
        {{"q5snd.11k"}, SOUND_BANK_11K},
        {{"Q5SND.22C"}, SOUND_BANK_22C},   // found whatever the case of the name
        {{"q5snd.11c", "q5snd.11k", "q5snd.22c"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        fs::remove_all(tree);
        for (const char* name : c.files) {
            ASSERT_TRUE(datagen::WriteFile((tree / "data" / name).string(), datagen::Bytes{}));
        }
        fs::current_path(tree);
        EXPECT_EQ(SoundBankPresence(nullptr), c.mask);
        // Loading answers 1 exactly when the bank of the rate (and coding) is there.
        EXPECT_EQ(SoundLoadBanks(nullptr, 11025, 1), (c.mask & SOUND_BANK_11C) != 0 ? 1 : 0);
        EXPECT_EQ(SoundLoadBanks(nullptr, 11025, 0), (c.mask & SOUND_BANK_11K) != 0 ? 1 : 0);
        EXPECT_EQ(SoundLoadBanks(nullptr, 22050, 1), (c.mask & SOUND_BANK_22C) != 0 ? 1 : 0);
        fs::current_path(home);
    }
    fs::remove_all(tree);
}

TEST(GameLoopServicesDeathTest, NoSoundBankEndsTheProgramWithExitCodeOne)
{
    // The test runs where no data folder with sound banks exists.
    EXPECT_EXIT(SoundBankPresence(nullptr), ::testing::ExitedWithCode(1), "No sound effect files found!");
}

} // namespace
