// gamepages.cpp -- the pages through which a single-player game starts and pauses: the
// "start game" page and the pause page.
#include "audio/audio.h"
#include "audio/soundengine.h"
#include "base/framestate.h"
#include "game/gamestate.h"
#include "menus/flowpages.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "menus/missionpages.h"
#include "menus/paks.h"
#include "menus/savepages.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "pads/pads.h"
#include "player/player.h"
#include "world/world.h"

#include <cstring>

using namespace menupages;

namespace {

// ---- "start game" -------------------------------------------------------------------------------
constexpr int32_t START_ITEMS = 5;
// Index of "new game" in START_ITEMS_DEF (backdrop 0, title 1, new game 2), so both start pages
// open with it selected.
constexpr int32_t START_NEW_GAME = 2;

// Pad 0 stands in when the page has no pad, so the pak calls below always get a valid index.
int32_t PadIndexOf(const MenuPage* page)
{
    return page->pad != nullptr ? page->pad->index : 0;
}

// g_StartGamePage opens with a watch and a probe of the pad's pak; g_StartGameReturnPage, the same
// items, only watches (StartPageOpenWatch).
void StartPageOpenProbe(MenuPage* page, MenuPageList*)
{
    PadWatchPak(PadIndexOf(page));
    PakProbe(PadIndexOf(page));
}

void StartPageOpenWatch(MenuPage* page, MenuPageList*) { PadWatchPak(PadIndexOf(page)); }

// Only raises g_NewGameRequested for the game loop to act on; the 1 returned makes MenuUpdatePage
// shrink the start page away.
int32_t NewGameSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    PadWatchPak(PadIndexOf(page));
    g_NewGameRequested = 1;
    return 1;
}

// Marks the load as coming from the start page (the pause page's load sets 1), clears the pak
// check, and opens the load page with no back page, so MenuGoBack returns 0 there.
int32_t StartLoadSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    g_SaveLoadFromPause = 0;
    ClearPakChecked();
    MenuOpenPage(&g_MenuPages, &g_LoadGamePage, nullptr, page->userValue, page->pad, 0);
    return 1;
}

// Asks for the title menu and stops watching the pad's pak that the start page's open function
// watched.
int32_t StartGoBack(MenuItem*, MenuPage* page, MenuPageList*)
{
    RequestGameMode(&g_GameState, MODE_TITLE_MENU);
    PadUnwatchPak(PadIndexOf(page));
    return 1;
}

// The four-number groups are the item's steps; -1 and 1 move the selection one item back or on.
const MenuItemDef START_ITEMS_DEF[START_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    Title("start game", 10),
    Text("new game", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(2), 0, 40, 0, 0, -1, 1, NewGameSelect),
    Line("load", MenuStyle(2), 6, StartLoadSelect),
    Line("go back", MenuStyle(2), 6, StartGoBack),
};

// ---- Pause page ---------------------------------------------------------------------------------
enum PauseItem : int32_t {
    // Item indices of PAUSE_ITEMS_DEF, in the order PAUSE_HEAD and PAUSE_TAIL build them;
    // PAUSE_ITEMS counts them (19).
    P_BACKDROP, P_TITLE, P_RESUME, P_MISSION, P_INVENTORY, P_JOIN_GAME, P_JOIN_TEAM, P_FIND_ACTION,
    P_CHANGE_TEAM, P_CHANGE_CHARACTER, P_CHANGE_COLOR, P_OPTIONS, P_SOUND_OPTIONS, P_ENTER_CHEAT, P_CHEATS,
    P_SAVE, P_LOAD, P_QUIT, P_EXIT, PAUSE_ITEMS
};

// The editions with a briefing put their objectives item after "mission status".
constexpr int32_t P_OBJECTIVES_AT = P_MISSION + 1;

// On the briefing page every item after P_MISSION sits one place later: P_INVENTORY (4) becomes 5,
// while P_MISSION (3) stays 3.
int32_t Idx(const MenuPage* page, int32_t item)
{
    return page->def == &g_PausePageBriefing && item > P_MISSION ? item + 1 : item;
}

MenuItem* PauseItem(MenuPage* page, int32_t item) { return &page->items[Idx(page, item)]; }

// Each local pad's two rumble words, saved when the pause page opens and written back when it
// closes, so rumble stops while paused and resumes afterwards.
uint32_t g_SavedRumble[LOCAL_PADS][2];
// A platform's two travel fields (rise and distance) of its type attributes.
constexpr int32_t PLATFORM_RISE = 64;
// Offsets into the type attributes read with AttrFloat.
constexpr int32_t PLATFORM_DISTANCE = 68;

// The object under the player moves: a class-2 object whose type attributes give either of its
// two speed fields a value.
bool OnMovingPlatform(const PlayerRecord* player)
{
    // A null player, or a player standing on nothing, is not on a moving platform.
    const ObjectHeader* under = player != nullptr ? player->body.standingOn : nullptr;
    if (under == nullptr || under->objectClass != 2 || under->attributes == nullptr) return false;
    return AttrFloat(under->attributes, PLATFORM_RISE) != 0.0f || AttrFloat(under->attributes, PLATFORM_DISTANCE) != 0.0f;
}

// Net game types 1, 3 and 4 are the ones the pause page treats as team games.
bool TeamGame()
{
    const int32_t type = g_NetGameType;
    return type == 1 || type == 3 || type == 4;
}

void PausePageOpen(MenuPage* page, MenuPageList*)
{
    // Set through Idx so that the briefing page and the plain page both start on "resume game".
    page->selected = static_cast<int16_t>(Idx(page, P_RESUME));
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        g_SavedRumble[i][0] = g_Pads[i].rumbleWords[0];
        g_SavedRumble[i][1] = g_Pads[i].rumbleWords[1];
    }
    // Rumble is saved before it is stopped, so PausePageClose can restore the words as they were.
    PadStopAllRumble();
    SoundLoopsPause(GetSoundLoops());
    static const int32_t GENERAL[] = {P_RESUME, P_OPTIONS, P_SOUND_OPTIONS, P_ENTER_CHEAT, P_CHEATS,
                                      P_SAVE,   P_LOAD,    P_QUIT,          P_EXIT};
    // Every item is hidden first, so the items shown depend only on the checks below, made again
    // on each open.
    for (int32_t i = 0; i < page->itemCount; ++i) ShowItem(&page->items[i], false);
    for (int32_t g : GENERAL) ShowItem(PauseItem(page, g), true);
    const bool briefing = page->def == &g_PausePageBriefing;
    PlayerRecord* player = PlayerByController(&g_Players, page->pad);
    // Without a network session the page shows the single-player items and returns; in a session
    // the backdrop, title, mission status and objectives stay hidden.
    if (g_NetSessionOpen == 0) {
        ShowItem(PauseItem(page, P_BACKDROP), true);
        ShowItem(PauseItem(page, P_TITLE), true);
        ShowItem(PauseItem(page, P_MISSION), true);
        // The briefing goes with the mission status.
        if (briefing) {
            ShowItem(&page->items[P_OBJECTIVES_AT], true);
            // The objectives item's text comes from the edition when the page opens; its
            // definition holds no text.
            page->items[P_OBJECTIVES_AT].data = ObjectivesPauseItemText();
        }
        ShowItem(PauseItem(page, P_INVENTORY), true);
        // Save stays visible but cannot be chosen in an arena level or while standing on a moving
        // platform.
        if (g_ArenaLevel != 0 || OnMovingPlatform(player)) EnableItem(PauseItem(page, P_SAVE), false);
        return;
    }
    // In a session the join, find-action and team items follow whether the player is a spectator
    // and whether the game has teams. Save, load and quit are hidden.
    const NetPlayer* net = player != nullptr ? player->netPlayer : nullptr;
    const bool spectator = NetPlayerIsSpectator(net) != 0;
    const bool teams = TeamGame();
    ShowItem(PauseItem(page, P_JOIN_GAME), spectator && !teams);
    ShowItem(PauseItem(page, P_JOIN_TEAM), spectator && teams);
    ShowItem(PauseItem(page, P_FIND_ACTION), spectator);
    ShowItem(PauseItem(page, P_CHANGE_TEAM), !spectator && teams);
    ShowItem(PauseItem(page, P_CHANGE_CHARACTER), true);
    ShowItem(PauseItem(page, P_CHANGE_COLOR), !teams);
    ShowItem(PauseItem(page, P_SAVE), false);
    ShowItem(PauseItem(page, P_LOAD), false);
    ShowItem(PauseItem(page, P_QUIT), false);
}

void PausePageClose(MenuPage*, MenuPageList*)
{
    // Stops whatever rumble ran during the pause, then puts back the words saved on open.
    PadStopAllRumble();
    for (int32_t i = 0; i < LOCAL_PADS; ++i) {
        g_Pads[i].rumbleWords[0] = g_SavedRumble[i][0];
        g_Pads[i].rumbleWords[1] = g_SavedRumble[i][1];
    }
}

int32_t ResumeSelect(MenuItem*, MenuPage*, MenuPageList*)
{
    // Loops paused by the pause page play again; running ones are not started twice.
    if (GetSoundLoops()->paused != 0) SoundLoopsResume(GetSoundLoops());
    SoundUnmute();
    SoundAmbientOn();
    return 1;
}

// Opens the page with the pause page as its back page; 1 on success shrinks the pause page, and 0
// on a failed open leaves it up.
int32_t Sub(MenuPage* page, MenuPageList* list, const MenuPageDef* def)
{
    return MenuOpenSubPage(list, page, def) != nullptr ? 1 : 0;
}

int32_t OptionsSelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_OptionsPage); }
int32_t EnterCheatSelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_EnterCheatPage); }
int32_t CheatsSelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_CheatsPage); }
int32_t QuitSelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_QuitGamePage); }
int32_t ExitSelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_ExitToWindowsPage); }

// Before the sound options open, all sounds stop (300 is passed to SoundStopAll), ambient sound
// and menu sounds go off, the current music is recorded, and non-positional sound is set, with
// g_SoundOptionsFromPause marking where the page came from.
int32_t SoundOptionsSelect(MenuItem*, MenuPage* page, MenuPageList* list)
{
    SoundStopAll(300);
    SoundAmbientOff();
    g_SoundOptionsMusic = MusicCurrent();
    SoundSetNonPositional(1);
    g_SoundOptionsFromPause = 1;
    MenuSoundsOff();
    return Sub(page, list, &g_SoundOptionsPage);
}

int32_t MissionStatusSelect(MenuItem*, MenuPage* page, MenuPageList* list)
{
    return Sub(page, list, &g_MissionStatusPage);
}

int32_t InventorySelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_InventoryPage); }
int32_t ObjectivesSelect(MenuItem*, MenuPage* page, MenuPageList* list)
{
    return Sub(page, list, &g_ObjectivesPageFromPause);
}
int32_t TeamSelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_TeamPage); }
int32_t CharacterSelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_CharacterPage); }
int32_t ColourSelect(MenuItem*, MenuPage* page, MenuPageList* list) { return Sub(page, list, &g_ColourPage); }

// Leaves observer mode with 0; "find the action" passes 1. Both return 1, so the pause page
// closes.
int32_t JoinGameSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    NetLeaveObserver(PlayerByController(&g_Players, page->pad), 0);
    return 1;
}

int32_t FindActionSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    NetLeaveObserver(PlayerByController(&g_Players, page->pad), 1);
    return 1;
}

int32_t SaveGameSelect(MenuItem*, MenuPage* page, MenuPageList* list)
{
    return Sub(page, list, &g_SaveGameSelectPage);
}

int32_t LoadGameSelect(MenuItem*, MenuPage* page, MenuPageList* list)
{
    // Unlike StartLoadSelect, this marks the load as coming from the pause page.
    g_SaveLoadFromPause = 1;
    return Sub(page, list, &g_LoadGamePage);
}

// The pause page's lines use the small form of the medium font, one unit apart, the first at
// its own place below the title (higher with the objectives' line): the title and eleven lines
// (twelve with the objectives) then lie between the page frame's two bands at 320 x 240 and at
// 640 x 480, no line half in a band.
constexpr uint32_t PAUSE_STYLE = MenuStyle(3);

// Backdrop, title, resume and mission status, in the order of P_BACKDROP to P_MISSION; firstY
// places "resume game" below the title.
#define PAUSE_HEAD(firstY)                                                                                   \
    Backdrop(BACKDROP_PAUSE), Title("paused", 0),                                                            \
        Text("resume game", MENU_CENTRE | PAUSE_STYLE, 0, firstY, 0, 0, -1, 1, ResumeSelect),                \
        Line("mission status", PAUSE_STYLE, 1, MissionStatusSelect)
// The fifteen items from P_INVENTORY to P_EXIT in enum order; "join team" and "change team" both
// open the team page.
#define PAUSE_TAIL                                                                                           \
    Line("inventory", PAUSE_STYLE, 1, InventorySelect), Line("join game", PAUSE_STYLE, 1, JoinGameSelect),  \
        Line("join team", PAUSE_STYLE, 1, TeamSelect), Line("find the action", PAUSE_STYLE, 1, FindActionSelect), \
        Line("change team", PAUSE_STYLE, 1, TeamSelect), Line("change character", PAUSE_STYLE, 1, CharacterSelect), \
        Line("change color", PAUSE_STYLE, 1, ColourSelect), Line("options", PAUSE_STYLE, 1, OptionsSelect),     \
        Line("sound options", PAUSE_STYLE, 1, SoundOptionsSelect),                                            \
        Line("enter cheat", PAUSE_STYLE, 1, EnterCheatSelect), Line("cheats", PAUSE_STYLE, 1, CheatsSelect),    \
        Line("save game", PAUSE_STYLE, 1, SaveGameSelect), Line("load game", PAUSE_STYLE, 1, LoadGameSelect),   \
        Line("quit game", PAUSE_STYLE, 1, QuitSelect), Line("exit to windows", PAUSE_STYLE, 1, ExitSelect)

// 4 head items and 15 tail items fill the 19 entries.
const MenuItemDef PAUSE_ITEMS_DEF[PAUSE_ITEMS] = {PAUSE_HEAD(40), PAUSE_TAIL};
// The objectives item's text is the edition's (filled when the page opens).
const MenuItemDef PAUSE_BRIEFING_ITEMS_DEF[PAUSE_ITEMS + 1] = {
    PAUSE_HEAD(25), Line("objectives", PAUSE_STYLE, 1, ObjectivesSelect, nullptr), PAUSE_TAIL};
#undef PAUSE_HEAD
#undef PAUSE_TAIL

// ---- Game-over notice ---------------------------------------------------------------------------
constexpr int32_t NOTICE_ITEMS = 2;
// The notice counts down 120 frame ticks before it asks for the title.
constexpr float NOTICE_TICKS = 120.0f;
constexpr int32_t GAME_OVER_PICTURE = 100;
// Ticks left on the game-over notice; set by NoticeOpen, lowered by the text item's update.
float g_NoticeTimer = 0.0f;
// Set once the title has been asked for, so that NoticeUpdate and NoticeClose ask only once
// between them.
bool g_NoticeDone = false;

void NoticeOpen(MenuPage*, MenuPageList*)
{
    g_NoticeTimer = NOTICE_TICKS;
    g_NoticeDone = false;
}

// Attached as the text item's update, so it runs each frame after the page update; the timer is
// clamped at 0.
void NoticeCountDown(MenuItem*, MenuPage*, MenuPageList*)
{
    g_NoticeTimer -= g_FrameTicks;
    if (g_NoticeTimer < 0.0f) g_NoticeTimer = 0.0f;
}

// Runs before the line's count-down: the title is asked for on the update after the one that
// reached 0.
int32_t NoticeUpdate(MenuPage*, MenuPageList*)
{
    // Returning 1 sends the page to fade-out in MenuUpdatePage, without the shrink.
    if (g_NoticeTimer > 0.0f) return 0;
    // The page fades out over the next frames: the title is asked for once.
    if (!g_NoticeDone) RequestReturnToTitle(&g_GameState);
    g_NoticeDone = true;
    return 1;
}

// The notice is the player's only way on from a lost game: closed before its time ran out (a
// confirm press on it closes it, as on any page), it asks for the title then.
void NoticeClose(MenuPage*, MenuPageList*)
{
    if (!g_NoticeDone) RequestReturnToTitle(&g_GameState);
    g_NoticeDone = true;
}

// The picture is passive, so it gets no highlight bar; the empty text item below it only carries
// the count-down and is the page's initial item.
const MenuItemDef NOTICE_ITEMS_DEF[NOTICE_ITEMS] = {
    MenuItemDef{MENU_ITEM_PICTURE, MENU_CENTRE | MENU_PASSIVE, 70, 60, {0, 0, -1, 1}, MenuPictureId(GAME_OVER_PICTURE),
                MenuDrawPictureItem, nullptr, nullptr, 0},
    Text("", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(2), 0, 10, 0, 0, -1, 1, nullptr, NoticeCountDown),
};

} // namespace

// The initial item 1 is the text item with no select function, so a confirm press shrinks the page
// and NoticeClose runs when it is freed.
const MenuPageDef g_GameOverNoticePage = {NOTICE_ITEMS_DEF, NOTICE_ITEMS, NoticeOpen, NoticeClose, MenuDrawPage,
                                          NoticeUpdate, 1, 0, 0, nullptr};

// The two start pages share their items and differ only in their open function.
const MenuPageDef g_StartGamePage = {START_ITEMS_DEF, START_ITEMS, StartPageOpenProbe, nullptr, MenuDrawPage,
                                     nullptr, START_NEW_GAME, 0, 0, nullptr};
const MenuPageDef g_StartGameReturnPage = {START_ITEMS_DEF, START_ITEMS, StartPageOpenWatch, nullptr, MenuDrawPage,
                                           nullptr, START_NEW_GAME, 0, 0, nullptr};
const MenuPageDef g_PausePage = {PAUSE_ITEMS_DEF, PAUSE_ITEMS, PausePageOpen, PausePageClose, MenuDrawPage,
                                 nullptr, P_RESUME, 0, 0, nullptr};
// One item more than g_PausePage for the objectives line; both pages share their open and close
// functions, which tell them apart by def.
const MenuPageDef g_PausePageBriefing = {PAUSE_BRIEFING_ITEMS_DEF, PAUSE_ITEMS + 1, PausePageOpen, PausePageClose,
                                         MenuDrawPage, nullptr, P_RESUME, 0, 0, nullptr};

// The briefing page only when a briefing is set; ObjectivesSetBriefing with null falls back to the
// 19-item page.
const MenuPageDef* PausePageOfEdition()
{
    return ObjectivesBriefing() != nullptr ? &g_PausePageBriefing : &g_PausePage;
}
