// options.cpp -- the "options" and "sound options" pages: each value item shows its setting in a
// label printed over its template and writes every change to the settings file at once.
#include <atomic>
#include <cstdio>

#include "audio/audio.h"
#include "base/requests.h"
#include "base/settingsfile.h"
#include "data/cache.h"
#include "game/gamestate.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "pads/pads.h"
#include "player/player.h"

using namespace menupages;

// Music that SoundOptionsGoBack starts when the sound page is left; it is -1 until some other code
// sets it.
int32_t g_SoundOptionsMusic = -1;
// When nonzero, leaving the sound page mutes the sound and sets this back to 0, so a later visit
// from elsewhere does not mute.
int32_t g_SoundOptionsFromPause = 0;

namespace {

// Sizes both OPTIONS_ITEMS_DEF and s_Labels, so it must match the count of entries in that table.
constexpr int32_t OPTIONS_ITEMS = 12;
constexpr int32_t SOUND_ITEMS = 6;
// These indices point into page->items, so each must match the item's position in
// OPTIONS_ITEMS_DEF: 1 title, 2 difficulty, 3 auto aim, 4 blood, 11 go back.
constexpr int32_t ITEM_TITLE = 1;
constexpr int32_t ITEM_DIFFICULTY = 2;
constexpr int32_t ITEM_AUTO_AIM = 3;
constexpr int32_t ITEM_BLOOD = 4;
constexpr int32_t ITEM_GO_BACK = 11;
// Sample played after an effects volume change.
constexpr int32_t SAMPLE_EFFECT = 414;
// Music started when the music volume changes and nothing is playing.
constexpr int32_t LEVEL_MUSIC = 1;

// One label buffer per item, indexed by item->index, so each value line keeps its printed text
// between draws.
char s_Labels[OPTIONS_ITEMS][LABEL_SIZE];
char s_SoundLabels[SOUND_ITEMS][LABEL_SIZE];
// Counted up by RequestControllerPage; read by ControllerPageRequests and reset by
// ClearControllerPageRequests.
std::atomic<int32_t> s_ControllerPageRequests{0};

// The difficulty reads the merged state of every pad.
int32_t AnyLeft() { return (g_AnyPad.latchedRepeat & 0x20202u) != 0 ? 1 : 0; }
// Both pad tests return 1 or 0, and callers only compare the result with 0.
int32_t AnyRight() { return (g_AnyPad.latchedRepeat & 0x40101u) != 0 ? 1 : 0; }
int32_t AnyConfirm() { return (g_AnyPad.latchedPressed & (PAD_A | PAD_B | PAD_START)) != 0 ? 1 : 0; }

// ---- options ------------------------------------------------------------------------------
void OptionsPageHandlers(MenuPage* page, MenuPageList* /*list*/)
{
    // In a network session the difficulty and auto aim lines are hidden, and the title and blood
    // lines get y values of 40 and 20 in place of the table's 10 and 4.
    if (g_NetSessionOpen != 0) {
        ShowItem(&page->items[ITEM_DIFFICULTY], false);
        ShowItem(&page->items[ITEM_AUTO_AIM], false);
        page->items[ITEM_TITLE].y = 40;
        page->items[ITEM_BLOOD].y = 20;
    } else {
        // The first line 60 units down and "go back" 12 units below "setup controls", as that line
        // sits below the one above it: with 70 and 30 the page, centred, put "go back" and its
        // shadow past the screen's bottom edge, and with 70 and 20 they lay on the backdrop's
        // bottom rule.
        page->items[ITEM_DIFFICULTY].y = 60;
        page->items[ITEM_GO_BACK].y = 12;
    }
}

void DifficultyLabel(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    // The label is refreshed on every call, so the item becomes enabled or disabled as soon as the
    // mode changes.
    EnableItem(item, g_GameState.currentMode == MODE_TITLE_MENU);
    // The label maps 8 to easy and 32 to hard; any other value shows as normal.
    const int32_t d = g_GameState.settings.difficulty;
    SetLabel(item, s_Labels[item->index],
             d == 8 ? "difficulty   :     easy" : (d == 32 ? "difficulty   :     hard" : "difficulty   :   normal"));
}

int32_t DifficultySelect(MenuItem* /*item*/, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    // This is a reference, so the cycle below writes straight into the settings.
    int32_t& d = g_GameState.settings.difficulty;
    // Only the title menu changes it (the item is disabled elsewhere but may still be selected).
    if (g_GameState.currentMode != MODE_TITLE_MENU) {
        return 0;
    }
    // Left cycles 8 to 32, 16 to 8, and anything else to 16. Right or confirm cycles 8 to 16, 16
    // to 32, and anything else to 8.
    if (AnyLeft() != 0) {
        d = d == 8 ? 32 : (d == 16 ? 8 : 16);
    } else if (AnyRight() != 0 || AnyConfirm() != 0) {
        d = d == 8 ? 16 : (d == 16 ? 32 : 8);
    } else {
        // With no matching input, nothing is written to the settings file.
        return 0;
    }
    WriteSettingDifficulty("Game", "Difficulty", d);
    return 0;
}

void AutoAimLabel(MenuItem* item, MenuPage* page, MenuPageList* /*list*/)
{
    // The record belongs to the pad that owns the page, so each player sees their own setting.
    SetLabel(item, s_Labels[item->index],
             MenuPageControlRecord(page)->autoAim != 0 ? "auto aim     :       on" : "auto aim     :      off");
}

int32_t AutoAimSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    PlayerControlRecord* record = MenuPageControlRecord(page);
    // Only a value that differs from the stored one is kept and written, so a frame with no input
    // causes no file write.
    const int32_t v = MenuAdjustValue(page, record->autoAim, 1, 0, 1, 1);
    if (v != record->autoAim) {
        record->autoAim = static_cast<uint8_t>(v);
        WriteSettingBool("Game", "UseAutoAim", v);
    }
    return 0;
}

void BloodLabel(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    static const char* const LABELS[3] = {"blood color  :      off", "blood color  :      red",
                                          "blood color  :    green"};
    // Taking the value modulo 3 keeps any byte inside LABELS; for example, a value of 4 shows red.
    SetLabel(item, s_Labels[item->index], LABELS[g_GameState.settings.bloodColour % 3]);
}

int32_t BloodSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    uint8_t& blood = g_GameState.settings.bloodColour;
    const int32_t v = MenuAdjustValue(page, blood, 1, 0, 2, 1);
    if (v != blood) {
        blood = static_cast<uint8_t>(v);
        WriteSettingBloodColor("Game", "Blood", v);
    }
    return 0;
}

void OpacityLabel(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    // The step runs from 0 to 256 in 16s, so the level runs from 0 to 16. For example, a step of
    // 128 gives level 8, printed as "08".
    const int32_t level = g_GameState.settings.opacityStep / 16;
    if (level == 0) {
        SetLabel(item, s_Labels[item->index], "opacity      :    clear");
    } else if (level == 16) {
        SetLabel(item, s_Labels[item->index], "opacity      :   opaque");
    } else {
        char value[16];
        std::snprintf(value, sizeof value, "%02d", level);
        PrintLabel(item, s_Labels[item->index], "opacity      :         ", value);
    }
}

int32_t OpacitySelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    GameSettingsBlock& s = g_GameState.settings;
    const int32_t step = MenuAdjustValue(page, s.opacityStep, 16, 0, 256, 0);
    if (step != s.opacityStep) {
        s.opacityStep = static_cast<uint16_t>(step);
        // The step can reach 256, which does not fit the byte, so 256 is clamped to 255. That
        // clamped value is what gets written.
        s.opacity = static_cast<uint8_t>(step > 255 ? 255 : step);
        WriteSettingInt("Game", "Opacity", s.opacity);
    }
    return 0;
}

void SensitivityLabel(MenuItem* item, const char* templateText, uint8_t value)
{
    // The byte is re-centred on 128 as a signed value and divided by 8. For example, 128 gives 0
    // ("norm"), 200 gives 9 ("  09") and 8 gives -15 (" -15").
    const int32_t s = static_cast<int8_t>(static_cast<uint8_t>(value - 128)) / 8;
    char text[16];
    if (s == 0) {
        std::snprintf(text, sizeof text, "norm");
    } else if (s > 0) {
        std::snprintf(text, sizeof text, "  %02d", s);
    } else {
        std::snprintf(text, sizeof text, " %03d", s);
    }
    PrintLabel(item, s_Labels[item->index], templateText, text);
}

void HorizontalLabel(MenuItem* item, MenuPage* page, MenuPageList* /*list*/)
{
    SensitivityLabel(item, "horz. sens.  :         ", MenuPageControlRecord(page)->horizontalSensitivity);
}

void VerticalLabel(MenuItem* item, MenuPage* page, MenuPageList* /*list*/)
{
    SensitivityLabel(item, "vert. sens.  :         ", MenuPageControlRecord(page)->verticalSensitivity);
}

void StepSensitivity(MenuPage* page, uint8_t* value, const char* key)
{
    // Steps of 8 from 8 to 248 keep the shown value between -15 and 15.
    const int32_t v = MenuAdjustValue(page, *value, 8, 8, 248, 0);
    if (v != *value) {
        *value = static_cast<uint8_t>(v);
        WriteSettingInt("Game", key, v);
    }
}

int32_t HorizontalSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    StepSensitivity(page, &MenuPageControlRecord(page)->horizontalSensitivity, "Horizontal");
    return 0;
}

int32_t VerticalSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    StepSensitivity(page, &MenuPageControlRecord(page)->verticalSensitivity, "Vertical");
    return 0;
}

void WeaponSelectLabel(MenuItem* item, MenuPage* page, MenuPageList* /*list*/)
{
    // Only the exact value 1 shows "quick"; any other value shows "norm".
    SetLabel(item, s_Labels[item->index],
             MenuPageControlRecord(page)->quickWeaponSelect == 1 ? "Weapon Select:    quick" : "Weapon Select:     norm");
}

int32_t WeaponSelectSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    PlayerControlRecord* record = MenuPageControlRecord(page);
    const int32_t v = MenuAdjustValue(page, record->quickWeaponSelect, 1, 0, 1, 1);
    if (v != record->quickWeaponSelect) {
        record->quickWeaponSelect = static_cast<uint8_t>(v);
        WriteSettingBool("Game", "UseQuickWeaponSelect", v);
    }
    return 0;
}

void BrightnessLabel(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    const int32_t gamma = g_GameState.settings.lightingGamma;
    // Gamma moves in 16s from 0 to 128, so 16 shows "  01", 128 shows "  08", and 0 shows "norm".
    if (gamma > 15) {
        char text[16];
        std::snprintf(text, sizeof text, "  %02d", gamma / 16);
        PrintLabel(item, s_Labels[item->index], "brightness   :         ", text);
    } else {
        SetLabel(item, s_Labels[item->index], "brightness   :     norm");
    }
    // Loads finish at once while the brightness is being set, so the lit picture follows it.
    g_SyncLoadFrames.fetch_add(2);
}

int32_t BrightnessSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    int32_t& gamma = g_GameState.settings.lightingGamma;
    const int32_t v = MenuAdjustValue(page, gamma, 16, 0, 128, 0);
    if (v != gamma) {
        gamma = v;
        WriteSettingInt("Game", "LightingGamma", v);
    }
    return 0;
}

int32_t SetupControlsSelect(MenuItem* /*item*/, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    // Bumps the request counter and posts the return to the controller page.
    RequestControllerPage();
    return 0;
}

// Flag that marks each value line as taking sideways input.
constexpr uint32_t VALUE = MENU_SIDEWAYS_SELECT;

// The entry order must agree with the ITEM_ constants, which OptionsPageHandlers uses to index
// page->items.
const MenuItemDef OPTIONS_ITEMS_DEF[OPTIONS_ITEMS] = {
    Backdrop(BACKDROP_TITLE),
    Title("options", 10),
    Text("difficulty   :     easy", MENU_CENTRE | MenuStyle(3) | VALUE, 0, 60, 0, 0, -1, 1, DifficultySelect,
         DifficultyLabel),
    Line("auto aim     :      off", MenuStyle(3), 4, AutoAimSelect, AutoAimLabel, VALUE),
    Line("blood color  :      off", MenuStyle(3), 4, BloodSelect, BloodLabel, VALUE),
    Line("opacity      :         ", MenuStyle(3), 4, OpacitySelect, OpacityLabel, VALUE),
    Line("horz. sens.  :         ", MenuStyle(3), 4, HorizontalSelect, HorizontalLabel, VALUE),
    Line("vert. sens.  :         ", MenuStyle(3), 4, VerticalSelect, VerticalLabel, VALUE),
    Line("Weapon Select:     norm", MenuStyle(3), 4, WeaponSelectSelect, WeaponSelectLabel, VALUE),
    Line("brightness   :         ", MenuStyle(3), 4, BrightnessSelect, BrightnessLabel, VALUE),
    Line("setup controls", MenuStyle(3), 12, SetupControlsSelect),
    Line("go back", MenuStyle(3), 12, MenuGoBack),
};

// ---- sound options -------------------------------------------------------------------------
struct VolumeItem {
    // The settings key under "Audio"; normal, max and off are whole labels, and templateText takes
    // a printed number.
    const char* key;
    const char* normal;
    const char* max;
    const char* off;
    const char* templateText;
};

// Indexed by def->extra % 3 in the same order as VolumeField: 0 music, 1 effects, 2 speech.
const VolumeItem VOLUMES[3] = {
    {"MusicVolume", "music volume  :  norm", "music volume  :   max", "music volume  :   off", "music volume  :      "},
    {"EffectsVolume", "sfx volume    :  norm", "sfx volume    :   max", "sfx volume    :   off", "sfx volume    :      "},
    {"SpeechVolume", "speech volume :  norm", "speech volume :   max", "speech volume :   off", "speech volume :      "},
};

uint8_t* VolumeField(uint32_t which)
{
    GameSettingsBlock& s = g_GameState.settings;
    // Any value other than 0 or 1 selects the speech volume.
    return which == 0 ? &s.musicVolume : (which == 1 ? &s.effectsVolume : &s.speechVolume);
}

void VolumeLabel(MenuItem* item, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    const VolumeItem& v = VOLUMES[item->def->extra % 3];
    // The value is (volume - 128) / 8, truncated toward zero. For example, 128 and 130 both give 0
    // ("norm"), 248 gives 15 ("max"), 0 gives -16 ("off"), and 200 gives 9.
    const int32_t s = (static_cast<int32_t>(*VolumeField(item->def->extra % 3)) - 128) / 8;
    char* buffer = s_SoundLabels[item->index];
    if (s == 0) {
        SetLabel(item, buffer, v.normal);
    } else if (s == 15) {
        SetLabel(item, buffer, v.max);
    } else if (s == -16) {
        SetLabel(item, buffer, v.off);
    } else {
        char text[16];
        // A positive value prints as "   9"; a negative one such as -5 prints as "  -5".
        std::snprintf(text, sizeof text, s > 0 ? "  %2d" : " %3d", s);
        PrintLabel(item, buffer, v.templateText, text);
    }
}

int32_t VolumeSelect(MenuItem* item, MenuPage* page, MenuPageList* /*list*/)
{
    const uint32_t which = item->def->extra % 3;
    uint8_t* field = VolumeField(which);
    int32_t v = MenuAdjustValue(page, *field, 8, 0, 255, 0);
    // The steps from 0 land on 8k; 247 is 255 less a step and is shown as 248.
    if (v == 247) {
        v = 248;
    }
    // An unchanged value returns before the write and before any music or sample is played.
    if (v == *field) {
        return 0;
    }
    *field = static_cast<uint8_t>(v);
    WriteSettingInt("Audio", VOLUMES[which].key, v);
    // A music change starts the level music only when no music is current. An effects change plays
    // the sample so the new level is heard. A speech change plays nothing.
    if (which == 0 && MusicCurrent() <= 0) {
        MusicPlay(LEVEL_MUSIC);
    } else if (which == 1) {
        SoundPlay(SAMPLE_EFFECT);
    }
    return 0;
}

int32_t SoundOptionsGoBack(MenuItem* item, MenuPage* page, MenuPageList* list)
{
    // All sounds are stopped and positional sound is switched off before the saved music is
    // restarted.
    SoundStopAll(-1);
    SoundSetNonPositional(0);
    if (g_SoundOptionsFromPause != 0) {
        SoundMute();
        g_SoundOptionsFromPause = 0;
    }
    MusicPlay(g_SoundOptionsMusic);
    MenuSoundsOn();
    // The page's return value is whatever MenuGoBack returns.
    return MenuGoBack(item, page, list);
}

MenuItemDef VolumeLine(const char* text, uint32_t which, int16_t y)
{
    // The extra field set below chooses the entry in VOLUMES and the field that VolumeField
    // returns.
    MenuItemDef def = Line(text, MenuStyle(3), y, VolumeSelect, VolumeLabel, VALUE);
    def.extra = which;
    return def;
}

// The music line is item 2, the page's starting item; the sfx and speech lines follow it 4 units
// apart.
const MenuItemDef SOUND_ITEMS_DEF[SOUND_ITEMS] = {
    Backdrop(BACKDROP_TITLE),
    Title("sound options", 10, 6),   // the large font at 0.8: the title stays inside the screen
    Text("music volume  :      ", MENU_CENTRE | MenuStyle(3) | VALUE, 0, 80, 0, 0, -1, 1, VolumeSelect, VolumeLabel, 0),
    VolumeLine("sfx volume    :      ", 1, 4),
    VolumeLine("speech volume :      ", 2, 4),
    Line("go back", MenuStyle(3), 30, SoundOptionsGoBack),
};

} // namespace

// The page opens on the difficulty line, and OptionsPageHandlers lays out its items.
const MenuPageDef g_OptionsPage = {OPTIONS_ITEMS_DEF, OPTIONS_ITEMS, OptionsPageHandlers, nullptr, MenuDrawPage,
                                   nullptr, ITEM_DIFFICULTY, 0, 0, nullptr};
// The page opens on item 2, the music volume line.
const MenuPageDef g_SoundOptionsPage = {SOUND_ITEMS_DEF, SOUND_ITEMS, nullptr, nullptr, MenuDrawPage,
                                        nullptr, 2, 0, 0, nullptr};

PlayerControlRecord* MenuPageControlRecord(MenuPage* page)
{
    // A null page, no player for the pad, or a player without a control record all fall back to
    // controls[0], so the result is never null.
    PlayerRecord* player = page != nullptr ? PlayerByController(&g_Players, page->pad) : nullptr;
    if (player != nullptr && player->control != nullptr) {
        return player->control;
    }
    return &g_GameState.settings.controls[0];
}

void RequestControllerPage()
{
    // The counter is raised before the return is posted.
    s_ControllerPageRequests.fetch_add(1);
    PostReturnToControllerPage();
}

int32_t ControllerPageRequests() { return s_ControllerPageRequests.load(); }
// Resets the count to 0 with one atomic store.
void ClearControllerPageRequests() { s_ControllerPageRequests.store(0); }
