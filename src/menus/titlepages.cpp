// titlepages.cpp -- the title menu and the "quit game" and "exit to windows" confirmations.
#include "audio/audio.h"
#include "base/requests.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "pads/pads.h"

using namespace menupages;

namespace {

constexpr int32_t TITLE_ITEMS = 7;
constexpr int32_t CONFIRM_ITEMS = 5;
constexpr int32_t CONFIRM_NO = 4;
constexpr int32_t SOUND_OPTIONS_MUSIC = 16;

int32_t StartGameSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* /*list*/)
{
    g_GameState.settings.splitScreen = 0;
    g_GameState.settings.localPlayerCount = 1;
    ClaimStartController(page);
    RequestStartLevel(&g_GameState, -1);
    return 1;
}

int32_t OpenSub(MenuPage* page, MenuPageList* list, const MenuPageDef* def)
{
    return MenuOpenSubPage(list, page, def) != nullptr ? 1 : 0;
}

int32_t EnterCheatSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* list)
{
    return OpenSub(page, list, &g_EnterCheatPage);
}

int32_t CheatsSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* list)
{
    return OpenSub(page, list, &g_CheatsPage);
}

int32_t OptionsSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* list)
{
    return OpenSub(page, list, &g_OptionsPage);
}

int32_t SoundOptionsSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* list)
{
    SoundStopAll(-1);
    g_SoundOptionsMusic = MusicCurrent();
    MusicPlay(SOUND_OPTIONS_MUSIC);
    SoundSetNonPositional(1);
    MenuSoundsOff();
    if (OpenSub(page, list, &g_SoundOptionsPage) != 0) {
        return 1;
    }
    // No room for the page: the title menu stays as it was.
    SoundSetNonPositional(0);
    MusicPlay(g_SoundOptionsMusic);
    MenuSoundsOn();
    return 0;
}

int32_t ExitToWindowsSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList* list)
{
    return OpenSub(page, list, &g_ExitToWindowsPage);
}

const MenuItemDef TITLE_ITEMS_DEF[TITLE_ITEMS] = {
    Backdrop(BACKDROP_TITLE),
    Text("start game", MENU_CENTRE | MenuStyle(2), 0, 0, 0, 0, -1, 1, StartGameSelect),
    Line("enter cheat", MenuStyle(2), 6, EnterCheatSelect),
    Line("cheats", MenuStyle(2), 6, CheatsSelect),
    Line("options", MenuStyle(2), 6, OptionsSelect),
    Line("sound options", MenuStyle(2), 6, SoundOptionsSelect),
    Line("exit to windows", MenuStyle(2), 6, ExitToWindowsSelect),
};

// ---- confirmations ----------------------------------------------------------------------
void ConfirmOpen(MenuPage* page, MenuPageList* /*list*/) { page->selected = CONFIRM_NO; }

void LeaveMusic()
{
    MusicPlay(-1);
    SoundUnmute();
    MusicStop();
}

int32_t ConfirmQuitGame(MenuItem* /*item*/, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    LeaveMusic();
    RequestReturnToTitle(&g_GameState);
    return 1;
}

int32_t ConfirmExitToWindows(MenuItem* /*item*/, MenuPage* /*page*/, MenuPageList* /*list*/)
{
    LeaveMusic();
    RequestQuit();
    return 1;
}

const MenuItemDef QUIT_ITEMS_DEF[CONFIRM_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    Title("quit game", 10),
    Text("are you sure?", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(2), 0, 24, 0, 0, -1, 1, nullptr),
    Line("yes", MenuStyle(2), 8, ConfirmQuitGame),
    Line("no", MenuStyle(2), 4, MenuGoBack),
};

const MenuItemDef EXIT_ITEMS_DEF[CONFIRM_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    // The narrower title style keeps the long title inside the screen.
    Title("exit to windows", 10, 6),
    Text("are you sure?", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(2), 0, 24, 0, 0, -1, 1, nullptr),
    Line("yes", MenuStyle(2), 8, ConfirmExitToWindows),
    Line("no", MenuStyle(2), 4, MenuGoBack),
};

} // namespace

const MenuPageDef g_TitleMenuPageDef = {TITLE_ITEMS_DEF, TITLE_ITEMS, nullptr, nullptr, MenuDrawPage,
                                        nullptr, 1, 0, 0, nullptr};
const MenuPageDef* const g_TitleMenuPage = &g_TitleMenuPageDef;

// Their back page is the pause page, which they receive when the pause page exists; opened as
// sub-pages they go back to the page that opened them.
const MenuPageDef g_QuitGamePage = {QUIT_ITEMS_DEF, CONFIRM_ITEMS, ConfirmOpen, nullptr, MenuDrawPage,
                                    nullptr, CONFIRM_NO, 0, 0, nullptr};
const MenuPageDef g_ExitToWindowsPage = {EXIT_ITEMS_DEF, CONFIRM_ITEMS, ConfirmOpen, nullptr, MenuDrawPage,
                                         nullptr, CONFIRM_NO, 0, 0, nullptr};
