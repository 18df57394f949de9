// settings_standin.cpp -- the settings defaults and page-list count that stand in until the menu
// engine and the settings pages land.
#include "menus/menus.h"

#include <cstring>

// Gives the settings block fixed defaults without reading any settings file, and counts the open
// pages of a page list. The global page list starts zero-initialised.
MenuPageList g_MenuPages = {};

namespace {

// Every field gets a fixed value here, including sensitivities of 128 and both switches off. The
// name is only set for indices 0..3, and a negative index is refused as well.
void LoadControlDefaults(PlayerControlRecord* record, int32_t controllerIndex)
{
    static const char* const kDefaultNames[4] = {"player 1", "player 2", "player 3", "player 4"};
    record->active = 0;
    record->horizontalSensitivity = 128;
    record->verticalSensitivity = 128;
    record->controlScheme = 0;
    record->reserved268 = 0;
    record->reserved269 = 1;
    record->autoAim = 0;
    record->controllerIndex = static_cast<uint8_t>(controllerIndex);
    record->character = 0;
    record->quickWeaponSelect = 0;
    record->handicap = 0;
    if (controllerIndex >= 0 && controllerIndex < 4) {
        std::memcpy(record->name, kDefaultNames[controllerIndex], sizeof record->name);
    }
}

} // namespace

// The values match the defaults that a settings file without entries would yield, except lighting
// gamma, which is fixed at 0 instead of following the driver.
void LoadGameSettings(GameSettingsBlock* block)
{
    block->difficulty = 16;
    block->lightingGamma = 0;
    block->opacityStep = 160;
    block->opacity = 160;
    block->stereo = 1;
    block->musicVolume = 128;
    block->effectsVolume = 250;
    block->speechVolume = 255;
    block->bloodColour = 1;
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
    for (int32_t i = 0; i < 12; ++i) {
        block->weaponSwitches[i] = i < 10 ? 1 : 0;
    }
    const uint8_t reserved60[4] = {0, 3, 0, 3};
    std::memcpy(block->reserved60, reserved60, sizeof reserved60);
    // Record 0 is filled first, and record k of the loop gets controller index k - 1.
    // LoadControlDefaults clears active, so the flag for record 0 has to be set after that call.
    LoadControlDefaults(&block->controls[0], 0);
    for (int32_t k = 1; k < CONTROL_RECORDS; ++k) {
        LoadControlDefaults(&block->controls[k], k - 1);
    }
    block->controls[0].active = 1;
    block->reserved9568 = 0;
    block->activeCheats = 0x4000000;
    block->unlockedCheats = 0x4000000;
}

// Follows the next links from head until null and counts each page whose state is not 4. An empty
// list gives 0.
int32_t MenuCountOpen(const MenuPageList* list)
{
    int32_t open = 0;
    for (const MenuPage* page = list->head; page != nullptr; page = page->next) {
        if (page->state != 4) {
            open += 1;
        }
    }
    return open;
}
