// settings.cpp -- the game settings block: filled from "./ulmar2.ini" at start-up, the control
// records and their default names, the sensitivities, the volume steps and the stereo switch.
#include "base/cheatbits.h"
#include "menus/menus.h"

#include <cstring>

#include "base/settingsfile.h"
#include "game/gamestate.h"
#include "render/renderdriver.h"

namespace {

constexpr const char* DEFAULT_NAMES[4] = {"player 1", "player 2", "player 3", "player 4"};

// Bounds v to lo..hi, both ends included; for example, Clamp(300, 8, 248) gives 248.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A stored volume that is no number or lies outside a byte is refused (said, naming the file, the
// key and the text) and the default is used: never a wrapped value, nor silence by accident.
uint8_t ReadVolume(const char* key, int32_t defaultValue)
{
    // The 0..255 range check means the cast below cannot wrap. The value in use, stored or
    // default, is then written back under the same section and key.
    const int32_t v = ReadSettingIntRange("Audio", key, defaultValue, 0, 255);
    WriteSettingInt("Audio", key, v);
    return static_cast<uint8_t>(v);
}

uint8_t ReadSensitivity(const char* key)
{
    // Unlike a volume, an out-of-range sensitivity is clamped, not refused: 300 becomes 248 and 0
    // becomes 8. A missing key gives 128.
    return static_cast<uint8_t>(Clamp(ReadSettingInt("Game", key, 128), 8, 248));
}

} // namespace

// Only controller indices 0..3 get a "player N" name; any other index leaves the name as it is.
// The copy is the name field's size, taken from the start of the default text.
void SetDefaultPlayerName(PlayerControlRecord* record)
{
    if (record->controllerIndex < 4) {
        std::memcpy(record->name, DEFAULT_NAMES[record->controllerIndex], sizeof record->name);
    }
}

// Every record reads the same Game keys, so all records start with the same sensitivities and
// switches. Only the controller index tells them apart. The two switches are folded to exactly 0
// or 1.
void LoadControlSettings(PlayerControlRecord* record, int32_t controllerIndex)
{
    record->active = 0;
    record->controlScheme = 0;
    record->reserved268 = 0;
    record->reserved269 = 1;
    record->controllerIndex = static_cast<uint8_t>(controllerIndex);
    record->character = 0;
    record->horizontalSensitivity = ReadSensitivity("Horizontal");
    record->verticalSensitivity = ReadSensitivity("Vertical");
    record->autoAim = static_cast<uint8_t>(ReadSettingBool("Game", "UseAutoAim", 0) != 0 ? 1 : 0);
    record->quickWeaponSelect = static_cast<uint8_t>(ReadSettingBool("Game", "UseQuickWeaponSelect", 0) != 0 ? 1 : 0);
    record->handicap = 0;
    SetDefaultPlayerName(record);
}

void LoadGameSettings(GameSettingsBlock* block)
{
    block->musicVolume = ReadVolume("MusicVolume", 128);
    block->effectsVolume = ReadVolume("EffectsVolume", 250);
    block->speechVolume = ReadVolume("SpeechVolume", 255);

    // Difficulty falls back to 16 when the entry is missing or unreadable.
    block->difficulty = ReadSettingDifficulty("Game", "Difficulty", 16);
    // Gamma defaults to the render driver's current scale, so a missing key keeps what the driver
    // already uses.
    block->lightingGamma = Clamp(ReadSettingInt("Game", "LightingGamma", g_DriverGammaScale), 0, 128);
    // One clamped value feeds both the 16-bit step and the byte, so the two start equal.
    const int32_t opacity = Clamp(ReadSettingInt("Game", "Opacity", 160), 0, 255);
    block->opacityStep = static_cast<uint16_t>(opacity);
    block->opacity = static_cast<uint8_t>(opacity);
    block->bloodColour = static_cast<uint8_t>(ReadSettingBloodColor("Game", "Blood", 1));

    block->stereo = 1;
    block->reserved24 = 0;
    block->splitScreen = 0;
    block->localPlayerCount = 1;
    block->viewOption = 0;
    block->playerSpeedFactor = 1.0f;
    const uint8_t bloodLust[5] = {10, 0, 0, 0, 1};
    const uint8_t fragTag[5] = {0, 0, 0, 0, 1};
    const uint8_t teamBlood[5] = {10, 0, 0, 0, 1};
    std::memcpy(block->bloodLust, bloodLust, sizeof bloodLust);
    std::memcpy(block->fragTag, fragTag, sizeof fragTag);
    std::memcpy(block->teamBlood, teamBlood, sizeof teamBlood);
    block->pad47 = 0;
    // Of the 12 weapon switches, the first ten start on and the last two start off.
    for (int32_t i = 0; i < 12; ++i) {
        block->weaponSwitches[i] = i < 10 ? 1 : 0;
    }
    const uint8_t reserved60[4] = {0, 3, 0, 3};
    std::memcpy(block->reserved60, reserved60, sizeof reserved60);
    // Record k gets controller index k - 1, so record 1 and record 0 both name controller 0.
    // Record 0 is filled last and is the only one marked active.
    for (int32_t k = 1; k < CONTROL_RECORDS; ++k) {
        LoadControlSettings(&block->controls[k], k - 1);
    }
    LoadControlSettings(&block->controls[0], 0);
    block->controls[0].active = 1;
    block->reserved9568 = 0;
    block->activeCheats = CHEAT_WARP_CREDITS;
    block->unlockedCheats = CHEAT_WARP_CREDITS;
}

// Both sensitivity getters read control record 0 of the live settings, not the record of any other
// player.
uint8_t GetHorizontalSensitivity() { return g_GameState.settings.controls[0].horizontalSensitivity; }
uint8_t GetVerticalSensitivity() { return g_GameState.settings.controls[0].verticalSensitivity; }

// 255 is step 16. Any other byte maps to (volume - 128) / 8, truncated toward zero: 250 gives 15,
// 128 gives 0, 100 gives -3 and 0 gives -16.
int32_t VolumeStepOf(uint8_t volume) { return volume == 255 ? 16 : (static_cast<int32_t>(volume) - 128) / 8; }

// Console variables reach the setters with any number: (20 + 16) x 8 would wrap in a byte.
uint8_t VolumeOfStep(int32_t step)
{
    // After clamping, step 16 maps to 255 and any other step to (step + 16) x 8. For example, -16
    // gives 0 and 15 gives 248, so a stored 250 read as step 15 comes back as 248.
    step = Clamp(step, -16, 16);
    return step == 16 ? uint8_t{255} : static_cast<uint8_t>((step + 16) * 8);
}

int32_t GetMusicVolumeStep() { return VolumeStepOf(g_GameState.settings.musicVolume); }
int32_t GetEffectsVolumeStep() { return VolumeStepOf(g_GameState.settings.effectsVolume); }
int32_t GetSpeechVolumeStep() { return VolumeStepOf(g_GameState.settings.speechVolume); }
void SetMusicVolumeStep(int32_t step) { g_GameState.settings.musicVolume = VolumeOfStep(step); }
void SetEffectsVolumeStep(int32_t step) { g_GameState.settings.effectsVolume = VolumeOfStep(step); }
void SetSpeechVolumeStep(int32_t step) { g_GameState.settings.speechVolume = VolumeOfStep(step); }

uint8_t GetStereoSwitch() { return g_GameState.settings.stereo; }
void SetStereoSwitch(uint8_t on) { g_GameState.settings.stereo = on; }
