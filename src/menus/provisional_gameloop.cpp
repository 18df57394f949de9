// provisional_gameloop.cpp -- the settings, text-width, page and save-pak services that the game
// loop uses, standing in until the menu engine, the option pages and the save pages land.
#include "menus/menus.h"

#include "base/standin.h"
#include "game/gamestate.h"

const MenuPageDef* const g_TitleMenuPage = nullptr;
int32_t g_SavePak = -1;
int32_t g_NewGameRequested = 0;
int32_t g_CinemaHoldFlag = 0;
int32_t g_SavedGameWaiting = 0;

void SetEffectsVolumeStep(int32_t step)
{
    // Step 16 is full volume; any other step is 8 units around 128 and then clamped: step 0 gives
    // 128, step -16 gives 0, step 15 gives 248, step -20 clamps to 0.
    int32_t volume = step == 16 ? 255 : (step + 16) * 8;
    volume = volume < 0 ? 0 : (volume > 255 ? 255 : volume);
    g_GameState.settings.effectsVolume = static_cast<uint8_t>(volume);
}

int32_t GetEffectsVolumeStep()
{
    const int32_t volume = g_GameState.settings.effectsVolume;
    // The inverse of the setter: 255 reads 16, 128 reads 0, 248 reads 15.
    return volume == 255 ? 16 : volume / 8 - 16;
}

float CharAdvance(char ch, char next, float unit, float special)
{
    const bool beforeT = next == 't' || next == 'T';
    switch (ch) {
    case '!': case '.': return unit * 0.4f;
    case 'I': case 'i': return unit * 0.5f;
    case 'M': case 'm': return unit * 1.2f;
    case 'A': case 'a': return beforeT ? unit * 0.8f : unit;
    case 'L': case 'l': return beforeT ? unit * 0.7f : unit;
    case '$': case '&': case '~': return special;
    default: return unit;
    }
}

float MeasureTextWidth(const char* text, float unit, float special)
{
    float width = 0.0f;
    if (text == nullptr) {
        return width;
    }
    // Stops at the terminator or the first newline, so only the first line is measured; p[1] may
    // be the terminator, which only turns off the before-'t' narrowing.
    for (const char* p = text; *p != '\0' && *p != '\n'; ++p) {
        width += CharAdvance(p[0], p[1], unit, special);
    }
    return width;
}

MenuPage* MenuOpen(MenuPageList* /*list*/, const MenuPageDef* /*def*/, int32_t /*userValue*/,
                   int32_t pad, int32_t /*extra*/)
{
    StandInNote("MenuOpen", pad);
    return nullptr;
}

void SelectSavePak()
{
    StandInNote("SelectSavePak", 0);
    g_SavePak = -1;
}

int32_t HasSavePak() { return g_SavePak >= 0 ? 1 : 0; }
