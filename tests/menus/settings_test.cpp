// settings_test.cpp -- the settings block read from the settings file, the volume steps, and the
// "options" and "sound options" pages writing each change back.
#include "menu_fixture.h"

#include <cstring>

#include "menus/menus.h"
#include "render/renderdriver.h"

namespace {

// Keeps all bytes of the fixed name field, trailing zeros included, so padding is compared too.
std::string Name(const PlayerControlRecord& r) { return std::string(r.name, sizeof r.name); }

TEST_F(MenuTest, AnEmptySettingsFileGivesTheDefaultsAndGetsTheAudioKeys)
{
    // The lighting gamma default comes from this driver value, which is reset at the end of the
    // test.
    g_DriverGammaScale = 64;
    GameSettingsBlock block{};
    LoadGameSettings(&block);
    EXPECT_EQ(block.difficulty, 16);
    EXPECT_EQ(block.opacityStep, 160);
    EXPECT_EQ(block.opacity, 160);
    EXPECT_EQ(block.lightingGamma, 64);
    EXPECT_EQ(block.activeCheats, 0x4000000u);
    EXPECT_EQ(block.unlockedCheats, 0x4000000u);
    EXPECT_EQ(block.bloodColour, 1);
    EXPECT_EQ(block.controls[0].active, 1);
    EXPECT_EQ(block.controls[0].controllerIndex, 0);
    EXPECT_EQ(Name(block.controls[0]), "player 1");
    for (int32_t k = 1; k < CONTROL_RECORDS; ++k) {
        EXPECT_EQ(block.controls[k].active, 0) << k;
        // Each record from 1 on is inactive and is given controller k - 1. That is why records 1
        // and 0 both carry the name "player 1".
        EXPECT_EQ(block.controls[k].controllerIndex, k - 1) << k;
        EXPECT_EQ(block.controls[k].horizontalSensitivity, 128) << k;
    }
    EXPECT_EQ(Name(block.controls[1]), "player 1");
    EXPECT_EQ(Name(block.controls[4]), "player 4");
    EXPECT_EQ(Name(block.controls[5]), std::string(8, '\0')) << "higher indices keep their name bytes";
    // The empty file gets the default audio keys written back into it.
    const std::string ini = Ini();
    EXPECT_NE(ini.find("MusicVolume=128"), std::string::npos) << ini;
    EXPECT_NE(ini.find("EffectsVolume=250"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SpeechVolume=255"), std::string::npos) << ini;
    g_DriverGammaScale = 0;
}

// A volume no byte holds is refused and takes its default, never silence by wrapping.
TEST_F(MenuTest, AStoredVolumeOutsideAByteTakesItsDefault)
{
    // Three bad forms are tried: too large for any integer, negative, and not a number. Each one
    // falls back to its default instead of wrapping.
    WriteIni("[Audio]\nEffectsVolume=99999999999999999999\nMusicVolume=-1\nSpeechVolume=loud\n");
    GameSettingsBlock block{};
    testing::internal::CaptureStderr();
    LoadGameSettings(&block);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(block.effectsVolume, 250);
    EXPECT_EQ(block.musicVolume, 128);
    EXPECT_EQ(block.speechVolume, 255);
    EXPECT_NE(said.find("[Audio] MusicVolume=-1 is outside 0..255; 128 is used"), std::string::npos) << said;
    EXPECT_NE(Ini().find("EffectsVolume=250"), std::string::npos);
}

TEST_F(MenuTest, StoredGameKeysAreReadAndUnknownTextsTakeTheirDefaults)
{
    WriteIni("[Game]\nBlood=green\nDifficulty=12\nHorizontal=200\nUseAutoAim=TRUE\nOpacity=999\n");
    GameSettingsBlock block{};
    LoadGameSettings(&block);
    // A known text such as "green" maps to its value. The unknown difficulty 12 falls back to the
    // default 16, and opacity 999 is held at 255.
    EXPECT_EQ(block.bloodColour, 2);
    EXPECT_EQ(block.difficulty, 16);
    EXPECT_EQ(block.controls[0].horizontalSensitivity, 200);
    EXPECT_EQ(block.controls[0].autoAim, 1);
    EXPECT_EQ(block.opacity, 255) << "held at the end of a byte, not wrapped";
}

TEST_F(MenuTest, VolumeStepsBothWays)
{
    const struct {
        uint8_t volume;
        int32_t step;
    } reads[] = {{255, 16}, {248, 15}, {128, 0}, {127, 0}, {0, -16}};
    for (const auto& c : reads) EXPECT_EQ(VolumeStepOf(c.volume), c.step) << int(c.volume);
    const struct {
        int32_t step;
        uint8_t volume;
    } sets[] = {{16, 255}, {15, 248}, {-16, 0}, {20, 255}, {-20, 0}};
    for (const auto& c : sets) {
        SetMusicVolumeStep(c.step);
        EXPECT_EQ(g_GameState.settings.musicVolume, c.volume) << c.step;
        EXPECT_EQ(GetMusicVolumeStep(), VolumeStepOf(c.volume));
    }
}

// The value items of "options": select with left and right, labels printed over the templates.
TEST_F(MenuTest, OptionsPageStepsItsValuesAndWritesOnlyTheChangedKey)
{
    // Difficulty is enabled only in the title menu, which the end of this test checks.
    g_GameState.currentMode = MODE_TITLE_MENU;
    g_GameState.settings.difficulty = 8;
    PlayerControlRecord& record = g_GameState.settings.controls[0];
    record.horizontalSensitivity = 8;
    MenuPage* page = OpenActive(&g_OptionsPage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->items[2].y, 60);
    EXPECT_EQ(page->items[11].y, 12);   // "go back" and its shadow stay above the backdrop's bottom rule

    auto label = [&](int32_t item) { return std::string(static_cast<const char*>(page->items[item].data)); };
    EXPECT_EQ(label(2), "difficulty   :     easy");
    // The label shows (8 - 128) / 8 = -15.
    EXPECT_EQ(label(6), "horz. sens.  :      -15");

    // Difficulty reads the merged pads: right 8 -> 16 -> 32 -> 8, left 8 -> 32.
    page->selected = 2;
    const int32_t rights[] = {16, 32, 8};
    for (int32_t expect : rights) {
        // Difficulty reads the merged pads' latched repeat, so it is set alongside each press and
        // cleared afterwards, before the other items are tested.
        g_AnyPad.latchedRepeat = BTN_RIGHT;
        Update(BTN_RIGHT);
        EXPECT_EQ(g_GameState.settings.difficulty, expect);
    }
    g_AnyPad.latchedRepeat = BTN_LEFT;
    Update(BTN_LEFT);
    g_AnyPad.latchedRepeat = 0;
    EXPECT_EQ(g_GameState.settings.difficulty, 32);
    EXPECT_NE(Ini().find("Difficulty=Hard"), std::string::npos);
    EXPECT_EQ(Ini().find("Horizontal"), std::string::npos) << "only the changed key is written";

    // Horizontal sensitivity: 8 .. 248, labels " -15", "norm", "  15".
    page->selected = 6;
    Update(BTN_LEFT);
    EXPECT_EQ(record.horizontalSensitivity, 8) << "clamped";
    EXPECT_EQ(Ini().find("Horizontal"), std::string::npos) << "unchanged: nothing written";
    // Fifteen steps of 8 take 8 to 128, shown as "norm". The later 20 presses go past the 15
    // needed to reach 248, which shows the value is clamped there.
    for (int32_t i = 0; i < 15; ++i) Update(BTN_RIGHT);
    EXPECT_EQ(record.horizontalSensitivity, 128);
    Update();   // labels follow in the next frame's item updates
    EXPECT_EQ(label(6), "horz. sens.  :     norm");
    for (int32_t i = 0; i < 20; ++i) Update(BTN_RIGHT);
    EXPECT_EQ(record.horizontalSensitivity, 248);
    Update();
    EXPECT_EQ(label(6), "horz. sens.  :       15");
    EXPECT_NE(Ini().find("Horizontal=248"), std::string::npos);

    // Opacity: steps of 16 up to 256, whose byte is 255 (not 0), down to 0 ("clear").
    page->selected = 5;
    g_GameState.settings.opacityStep = 224;
    g_GameState.settings.opacity = 224;
    // 224 goes to 240 and then 256, and the third press stays at 256. The stored byte becomes 255,
    // not 0.
    for (int32_t i = 0; i < 3; ++i) Update(BTN_RIGHT);
    EXPECT_EQ(g_GameState.settings.opacityStep, 256) << "clamped";
    EXPECT_EQ(g_GameState.settings.opacity, 255);
    EXPECT_NE(Ini().find("Opacity=255"), std::string::npos);
    Update();
    EXPECT_EQ(label(5), "opacity      :   opaque");
    Update(BTN_LEFT);
    EXPECT_EQ(g_GameState.settings.opacity, 240);
    Update();
    // 240 is step 240 / 16 = 15. Going down to 0 takes 15 presses, and the 16th shows the value is
    // clamped at 0.
    EXPECT_EQ(label(5), "opacity      :       15");
    for (int32_t i = 0; i < 16; ++i) Update(BTN_LEFT);
    EXPECT_EQ(g_GameState.settings.opacity, 0);
    Update();
    EXPECT_EQ(label(5), "opacity      :    clear");

    // Outside the title menu the difficulty is disabled and does not change.
    g_GameState.currentMode = MODE_GAMEPLAY;
    Update();
    EXPECT_EQ(page->items[2].flags & MENU_ENABLED, 0u);
    page->selected = 2;
    g_AnyPad.latchedRepeat = BTN_RIGHT;
    Update(BTN_RIGHT);
    g_AnyPad.latchedRepeat = 0;
    EXPECT_EQ(g_GameState.settings.difficulty, 32);

    // "setup controls" raises the request for the launcher's controller page once.
    ClearControllerPageRequests();
    page->selected = 10;
    Update(BTN_A);
    EXPECT_EQ(ControllerPageRequests(), 1);
    EXPECT_EQ(page->state, MENU_ACTIVE);
}

TEST_F(MenuTest, InNetworkPlayTheDifficultyAndAutoAimAreHidden)
{
    // The flag is set only around the call, so the hiding is decided when the page opens.
    g_NetSessionOpen = 1;
    MenuPage* page = MenuOpen(&list, &g_OptionsPage, 0, &pad, 0);
    g_NetSessionOpen = 0;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->items[2].flags & (MENU_VISIBLE | MENU_ENABLED), 0u);
    EXPECT_EQ(page->items[3].flags & (MENU_VISIBLE | MENU_ENABLED), 0u);
    // With items 2 and 3 hidden, item 1 sits at 40 and item 4 moves up to 20.
    EXPECT_EQ(page->items[1].y, 40);
    EXPECT_EQ(page->items[4].y, 20);
}

TEST_F(MenuTest, SoundOptionsStepAVolumeByEightAndNeverShow247)
{
    g_GameState.settings.effectsVolume = 240;
    MenuPage* page = OpenActive(&g_SoundOptionsPage);
    ASSERT_NE(page, nullptr);
    page->selected = 3;
    // 240 + 8 = 248. The next step, 248 + 8 = 256, is held at 255 and shown as "max", and stepping
    // down from 255 gives 248, so 247 never appears.
    Update(BTN_RIGHT);
    EXPECT_EQ(g_GameState.settings.effectsVolume, 248);
    Update(BTN_RIGHT);
    EXPECT_EQ(g_GameState.settings.effectsVolume, 255);
    Update();
    EXPECT_EQ(std::string(static_cast<const char*>(page->items[3].data)), "sfx volume    :   max");
    Update(BTN_LEFT);
    EXPECT_EQ(g_GameState.settings.effectsVolume, 248);
    EXPECT_NE(Ini().find("EffectsVolume=248"), std::string::npos);
    g_GameState.settings.effectsVolume = 96;
    Update();
    // The label shows (96 - 128) / 8 = -4.
    EXPECT_EQ(std::string(static_cast<const char*>(page->items[3].data)), "sfx volume    :    -4");
}

} // namespace
