// splitpages.cpp -- the split-screen game's pages: the team game's final score, each player's
// set-up (name, handicap, control), the character with its model and the character-note load,
// the blood colour, and the round statistics in their three openings for each of four players.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "base/framestate.h"
#include "game/gamestate.h"
#include "menus/flowpages.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "menus/paks.h"
#include "menus/savepages.h"
#include "pads/pads.h"
#include "player/damage.h"
#include "player/player.h"
#include "player/views.h"
#include "world/world.h"

using namespace menupages;

namespace {

// Builds the pages each split-screen player sees: the team game's final score, the player set-up,
// the character picker with its turning model, the blood-colour choice and the round statistics. A
// page finds its player through its pad first and its userValue index second. Text and model data
// live in per-slot static buffers, and SlotOf or userValue masked to 0..3 picks the slot, so four
// players' pages can be open at once without sharing a buffer. Most pages use CloseAtMatchEnd as
// their update, so they end once SplitScreenMatchEnded reports a finished round or game. The
// statistics items are shared by three openings that show different choices.
constexpr int32_t SPLIT_PLAYERS = 4;

// The pad's player comes first; the userValue index is used only when no player matches the pad
// and the index lies inside the player array. Otherwise the result is null.
PlayerRecord* PlayerOfPage(const MenuPage* page)
{
    if (page->pad != nullptr) {
        if (PlayerRecord* p = PlayerByController(&g_Players, page->pad)) return p;
    }
    if (g_Players.players != nullptr && page->userValue >= 0 && page->userValue < g_Players.count)
        return &g_Players.players[page->userValue];
    return nullptr;
}

// Masking with 3 keeps the buffer index in 0..3 whatever the name-entry index is; for example, 5
// maps to slot 1.
int32_t SlotOf(const MenuPage* page) { return NameEntryPlayerIndex(page) & (SPLIT_PLAYERS - 1); }

// The split-screen pages close as soon as the round or the game is over.
int32_t CloseAtMatchEnd(MenuPage*, MenuPageList*) { return SplitScreenMatchEnded(); }

// The player sits out only while its set-up is open: "play" brings it into the match.
int32_t PlaySelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    // Clearing sittingOut undoes what StatsRoundOpen set. The call returns 1 even when no player
    // is found.
    if (PlayerRecord* p = PlayerOfPage(page)) p->sittingOut = 0;
    return 1;
}

// ---- Final score --------------------------------------------------------------------------------
constexpr int32_t SCORE_ITEMS = 4;
// 120 ticks of g_FrameTicks; at 2 ticks a frame the score shows for 60 frames.
constexpr float SCORE_TICKS = 120.0f;
float s_ScoreTimer = 0.0f;
char s_ScoreLines[2][LABEL_SIZE];

void ScoreOpen(MenuPage*, MenuPageList*) { s_ScoreTimer = SCORE_TICKS; }

void ScoreLine(MenuItem* item, MenuPage*, MenuPageList*)
{
    // Item 1 is the blue line and reads team 0; item 2 reads team 1. The % 10000 keeps four
    // digits, so 12345 shows as 2345.
    const int32_t team = item->index == 1 ? 0 : 1;
    char value[16];
    std::snprintf(value, sizeof value, "%04d", g_GameState.match.teamScores[team] % 10000);
    PrintLabel(item, s_ScoreLines[team], item->def->data != nullptr ? static_cast<const char*>(item->def->data) : "",
               value);
}

// The team game's match ends for good: every player goes on to the round statistics. The
// players' game-over step runs as for a game without teams, whose end it is now.
void EndTeamMatch()
{
    // teamGame is zeroed only around PlayersGameOver and then restored, so the rest of the match
    // still sees the team game.
    SplitScreenMatch& match = g_GameState.match;
    const int32_t teamGame = match.teamGame;
    match.teamGame = 0;
    PlayersGameOver(&g_Players);
    match.teamGame = teamGame;
}

int32_t ScoreUpdate(MenuPage*, MenuPageList*)
{
    // After the timer has run out, later updates return 1 without ending the match again, so
    // EndTeamMatch runs once for each ScoreOpen.
    if (s_ScoreTimer <= 0.0f) return 1;
    s_ScoreTimer -= g_FrameTicks;
    if (s_ScoreTimer > 0.0f) return 0;
    EndTeamMatch();
    return 1;
}

const MenuItemDef SCORE_ITEMS_DEF[SCORE_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    Text("blue blood score :    ", MENU_CENTRE | MenuStyle(2), 0, 70, 0, 0, -1, 1, nullptr, ScoreLine),
    Line(" red blood score :    ", MenuStyle(2), 4, nullptr, ScoreLine),
    Line("please wait.....", MenuStyle(2), 14, nullptr),
};

// ---- Player set-up ------------------------------------------------------------------------------
constexpr int32_t SETUP_ITEMS = 5;
constexpr int32_t SETUP_NAME = 1;
constexpr int32_t SETUP_PLAY = 4;
constexpr int32_t HANDICAP_MAX = 10;
char s_SetupLines[SPLIT_PLAYERS][3][LABEL_SIZE];

void SetupNameLine(MenuItem* item, MenuPage* page, MenuPageList*)
{
    char* buffer = s_SetupLines[SlotOf(page)][0];
    const PlayerControlRecord* c = MenuPageControlRecord(page);
    // Trailing spaces and NULs of the 8-byte name are cut, so "bob" followed by five spaces shows
    // as "bob" and an all-blank name shows as an empty line.
    int32_t n = 8;
    while (n > 0 && (c->name[n - 1] == ' ' || c->name[n - 1] == '\0')) --n;
    std::memcpy(buffer, c->name, static_cast<size_t>(n));
    buffer[n] = '\0';
    item->data = buffer;
}

void SetupHandicapLine(MenuItem* item, MenuPage* page, MenuPageList*)
{
    char* buffer = s_SetupLines[SlotOf(page)][1];
    const int32_t handicap = MenuPageControlRecord(page)->handicap;
    // A handicap of 0 reads "none", 10 or above reads "max", and 1..9 prints as two digits, for
    // example "03".
    if (handicap == 0) {
        SetLabel(item, buffer, "handicap : none");
    } else if (handicap >= HANDICAP_MAX) {
        SetLabel(item, buffer, "handicap :  max");
    } else {
        char value[8];
        std::snprintf(value, sizeof value, "%02d", handicap);
        PrintLabel(item, buffer, "handicap :     ", value);
    }
}

void SetupControlLine(MenuItem* item, MenuPage* page, MenuPageList*)
{
    SetLabel(item, s_SetupLines[SlotOf(page)][2],
             MenuPageControlRecord(page)->controlScheme != 0 ? "control :arcade" : "control :expert");
}

int32_t EditNameSelect(MenuItem*, MenuPage* page, MenuPageList* list)
{
    return MenuOpenSubPage(list, page, &g_NameEntryPage) != nullptr ? 1 : 0;
}

int32_t HandicapSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    PlayerControlRecord* c = MenuPageControlRecord(page);
    // Steps of 1 kept within 0..HANDICAP_MAX. Returning 0, unlike PlaySelect's 1, keeps this
    // choice on the open page.
    c->handicap = static_cast<uint8_t>(MenuAdjustValueLeftRight(page, c->handicap, 1, 0, HANDICAP_MAX, 0));
    return 0;
}

int32_t ControlSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    PlayerControlRecord* c = MenuPageControlRecord(page);
    // Any nonzero scheme turns into 0, and 0 turns into 1.
    c->controlScheme = c->controlScheme != 0 ? 0 : 1;
    return 0;
}

const MenuItemDef SETUP_ITEMS_DEF[SETUP_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    Text("", MENU_CENTRE | MenuStyle(2), 0, 50, 0, 0, -1, 1, EditNameSelect, SetupNameLine),
    Line("", MenuStyle(2), 8, HandicapSelect, SetupHandicapLine, MENU_SIDEWAYS_SELECT),
    Line("", MenuStyle(2), 4, ControlSelect, SetupControlLine, MENU_SIDEWAYS_SELECT),
    Line("play", MenuStyle(2), 12, PlaySelect),
};

// ---- Character load -----------------------------------------------------------------------------
constexpr int32_t LOAD_ITEMS = 3;
constexpr int32_t LOAD_MODEL = 1;
constexpr int32_t LAST_CHARACTER = 10;
MenuModelDef s_LoadModels[SPLIT_PLAYERS];

void ShowLoadModel(MenuPage* page, int32_t character)
{
    // Each slot owns its own def, because the model item keeps a pointer to it after this call
    // returns.
    MenuModelDef& def = s_LoadModels[SlotOf(page)];
    // The character turns in the middle of its view, 120 units before the camera.
    def = MenuModelDef{1120, CLASS_PLAYER, character, 0.0f, 0.0f, -120.0f, 0.0f, 0.0f, 0.0f, 50, 80, 0.087f};
    // The fixed scale in the initialiser is replaced by the character's own model scale on all
    // three axes.
    def.scaleX = def.scaleY = def.scaleZ = CharacterModelScale(character);
    MenuItem* model = &page->items[LOAD_MODEL];
    model->data = &def;
    // MENU_MODEL_STARTED is cleared before MenuModelSetType, so the item takes the new character
    // instead of keeping the one it started with.
    model->flags &= ~MENU_MODEL_STARTED;
    MenuModelSetType(model, CLASS_PLAYER, character);
}

int32_t CharacterOfPage(MenuPage* page)
{
    const int32_t character = MenuPageControlRecord(page)->character;
    // A stored character above 10 reads as 0, so a bad record still shows a valid model.
    return character <= LAST_CHARACTER ? character : 0;
}

void LoadOpen(MenuPage* page, MenuPageList*)
{
    page->selected = LOAD_MODEL;
    ShowLoadModel(page, CharacterOfPage(page));
}

// Confirm takes the character; left and right step through them.
int32_t LoadModelSelect(MenuItem*, MenuPage* page, MenuPageList* list)
{
    PlayerControlRecord* c = MenuPageControlRecord(page);
    const int32_t character = CharacterOfPage(page);
    if (MenuPadConfirm(page) == 0) {
        const int32_t step = MenuPadLeft(page) != 0 ? -1 : (MenuPadRight(page) != 0 ? 1 : 0);
        // Adding LAST_CHARACTER + 1 before the modulo keeps the sum positive, so stepping wraps
        // both ways: left from 0 gives (0 - 1 + 11) % 11 = 10, and right from 10 gives 0. Without
        // left or right, the step is 0 and the same model is shown again.
        const int32_t next = (character + step + LAST_CHARACTER + 1) % (LAST_CHARACTER + 1);
        c->character = static_cast<uint8_t>(next);
        ShowLoadModel(page, next);
        return 0;
    }
    // On confirm the player takes the character shown, then the set-up page opens as a sub-page of
    // this one.
    if (PlayerRecord* p = PlayerOfPage(page)) PlayerSetCharacter(p, character);
    MenuOpenSubPage(list, page, &g_PlayerSetupPage);
    return 1;
}

int32_t LoadNotesSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    // All sound stops and the pak-checked state is cleared before the notes page opens on the
    // global list with this page's player index and pad.
    SoundStopAll(-1);
    ClearPakChecked();
    MenuOpenPage(&g_MenuPages, &g_LoadCharacterNotesPage, nullptr, page->userValue, page->pad, 0);
    return 1;
}

const MenuItemDef LOAD_ITEMS_DEF[LOAD_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    MenuItemDef{MENU_ITEM_MODEL, MENU_CENTRE | MENU_SIDEWAYS_SELECT, 0, 30, {0, 0, 1, 1}, nullptr, MenuDrawModelItem,
                nullptr, LoadModelSelect, 0},
    Line("load", MenuStyle(2), 8, LoadNotesSelect),
};

// ---- Blood colour -------------------------------------------------------------------------------
constexpr int32_t BLOOD_ITEMS = 3;

int32_t BloodSelect(MenuItem* item, MenuPage* page, MenuPageList* list)
{
    PlayerRecord* p = PlayerOfPage(page);
    if (p != nullptr) {
        // Item 1 (blue) puts the player in team 0 and item 2 (red) in team 1. The character is
        // reset on both the player and the control record.
        p->team = item->index == 1 ? 0 : 1;
        p->character = 0;
    }
    MenuPageControlRecord(page)->character = 0;
    // The character page opens on the player's own view list when there is one, otherwise on the
    // list this page came from.
    MenuPageList* own = p != nullptr && p->view != nullptr ? &p->view->pages : list;
    MenuOpen(own, &g_CharacterLoadPage, page->userValue, page->pad, 0);
    return 1;
}

const MenuItemDef BLOOD_ITEMS_DEF[BLOOD_ITEMS] = {
    Text("choose", MENU_CENTRE | MenuStyle(2), 0, 60, 0, 0, -1, 1, nullptr),
    Line("blue blood", MenuStyle(2), 10, BloodSelect),
    Line("red blood", MenuStyle(2), 4, BloodSelect),
};

// ---- Round statistics ---------------------------------------------------------------------------
constexpr int32_t STATS_ITEMS = 16;
enum StatsItem : int32_t {
    S_BACKDROP, S_HEADING, S_ONE, S_TWO, S_THREE, S_FOUR, S_TOTALS, S_TAGS, S_FRAGS, S_DEATHS, S_SUICIDES,
    S_CONTINUE, S_YES, S_NO, S_SAVE, S_DONE
};
// Maps the four total lines from tags to suicides onto roundCounters indices 3, 2, 1 and 0.
constexpr int32_t COUNTER_OF_LINE[4] = {3, 2, 1, 0};   // tags, frags, deaths, suicides
char s_StatsLines[SPLIT_PLAYERS][9][LABEL_SIZE];

bool TagMode() { return g_GameState.match.fragTagGame != 0; }

const PlayerControlRecord* ControlOfIndex(int32_t index)
{
    if (g_Players.players == nullptr || index < 0 || index >= g_Players.count) return nullptr;
    return g_Players.players[index].control;
}

void StatsLine(MenuItem* item, MenuPage* page, MenuPageList*)
{
    const int32_t self = page->userValue;
    const PlayerControlRecord* c = ControlOfIndex(self);
    // The row is the item index minus S_ONE, so the four opponent lines use rows 0..3 and the four
    // total lines use rows 5..8.
    char* buffer = s_StatsLines[self & (SPLIT_PLAYERS - 1)][item->index - S_ONE];
    const auto* templateText = static_cast<const char*>(item->def->data);
    char value[8];
    if (item->index <= S_FOUR) {
        const int32_t opponent = item->index - S_ONE;
        // In a tag game the line counts tags of that opponent, otherwise frags. The % 100 keeps
        // two digits.
        const int32_t count = c != nullptr ? c->opponentCounters[TagMode() ? OPPONENT_TAGS_OF : OPPONENT_FRAGS_OF][opponent] : 0;
        std::snprintf(value, sizeof value, "%02d", count % 100);
        PrintLabel(item, buffer, templateText, value);
        // The opponent's name over the start of the line.
        if (const PlayerControlRecord* o = ControlOfIndex(opponent)) {
            // The opponent's name, stopping at 8 characters or a NUL, is written over the first
            // characters of the template, whose label takes exactly 8 characters before the colon.
            for (int32_t i = 0; i < 8 && o->name[i] != '\0'; ++i) buffer[i] = o->name[i];
        }
        return;
    }
    const int32_t counter = COUNTER_OF_LINE[item->index - S_TAGS];
    // With no control record the totals show 0000.
    std::snprintf(value, sizeof value, "%04d", c != nullptr ? c->roundCounters[counter] % 10000 : 0);
    PrintLabel(item, buffer, templateText, value);
}

void StatsHeading(MenuItem* item, MenuPage*, MenuPageList*) { item->data = TagMode() ? "you tagged" : "you fragged"; }

int32_t PadControllerOf(const MenuPage* page) { return page->pad != nullptr ? page->pad->index : 0; }

void ShowOnly(MenuPage* page, std::initializer_list<int32_t> shown)
{
    for (int32_t i = 0; i < page->itemCount; ++i) ShowItem(&page->items[i], false);
    for (int32_t i : shown) ShowItem(&page->items[i], true);
    // The tags line is enabled only when it was just shown and the match is a tag game, so it
    // stays hidden in a frag game's statistics.
    EnableItem(&page->items[S_TAGS], (page->items[S_TAGS].flags & MENU_VISIBLE) != 0 && TagMode());
}

void StatsRoundOpen(MenuPage* page, MenuPageList*)
{
    ShowOnly(page, {S_BACKDROP, S_HEADING, S_ONE, S_TWO, S_THREE, S_FOUR, S_TOTALS, S_TAGS, S_FRAGS, S_DEATHS,
                    S_SUICIDES, S_CONTINUE, S_YES, S_NO});
    // The player sits out while the round statistics are open; PlaySelect or the set-up's "play"
    // clears this again.
    if (g_Players.players != nullptr && page->userValue >= 0 && page->userValue < g_Players.count)
        g_Players.players[page->userValue].sittingOut = 1;
}

// "save" (the first choice) is there while the player's pad holds a ready pak; "done" always.
void ShowGameEnd(MenuPage* page)
{
    ShowOnly(page, {S_BACKDROP, S_HEADING, S_ONE, S_TWO, S_THREE, S_FOUR, S_TOTALS, S_TAGS, S_FRAGS, S_DEATHS,
                    S_SUICIDES, S_DONE});
    const int32_t c = PadControllerOf(page);
    // Save shows only for a controller in 0..PAK_CONTROLLERS - 1 whose pak status is ready.
    // Without one, the choice starts on "done" instead of the page's initial S_SAVE.
    const bool pak = c >= 0 && c < PAK_CONTROLLERS && g_PakStatus[c] == PAK_STATUS_READY;
    ShowItem(&page->items[S_SAVE], pak);
    page->selected = static_cast<int16_t>(pak ? S_SAVE : S_DONE);
}

void StatsGameOpen(MenuPage* page, MenuPageList*)
{
    // The pak is watched and probed before ShowGameEnd reads its status.
    PadWatchPak(PadControllerOf(page));
    PakProbe(PadControllerOf(page));
    ShowGameEnd(page);
}

void StatsPakReturnOpen(MenuPage* page, MenuPageList*)
{
    // On the return from the pak pages the status is read before watching restarts, and there is
    // no probe here.
    ShowGameEnd(page);
    PadWatchPak(PadControllerOf(page));
}

PlayerRecord* StatsPlayer(const MenuPage* page)
{
    if (g_Players.players == nullptr || page->userValue < 0 || page->userValue >= g_Players.count) return nullptr;
    return &g_Players.players[page->userValue];
}

int32_t StatsYes(MenuItem*, MenuPage* page, MenuPageList*)
{
    if (PlayerRecord* p = StatsPlayer(page)) PlayerRestart(p);
    return 1;
}

int32_t StatsNo(MenuItem*, MenuPage* page, MenuPageList*)
{
    PlayerRecord* p = StatsPlayer(page);
    // In a tag game, a leaving player whose control record has chosen equal to 1 sets the match's
    // rouletteState to 1 before it quits.
    if (TagMode() && p != nullptr && p->control != nullptr && p->control->chosen == 1)
        g_GameState.match.rouletteState = 1;
    PlayerQuitsGame(p);
    return 1;
}

int32_t StatsSave(MenuItem*, MenuPage* page, MenuPageList*)
{
    MenuOpenPage(&g_MenuPages, &g_SaveCharacterPage, nullptr, page->userValue, page->pad, 0);
    return 1;
}

int32_t StatsDone(MenuItem*, MenuPage* page, MenuPageList*)
{
    PlayerRecord* p = StatsPlayer(page);
    // Done only marks the control record finished; nothing else changes here.
    if (p != nullptr && p->control != nullptr) p->control->finished = 1;
    return 1;
}

MenuItemDef Counter(const char* text, int16_t gap)
{
    // Each counter line is passive and is filled by StatsLine from its template.
    return Line(text, MenuStyle(2), gap, nullptr, StatsLine, MENU_PASSIVE);
}

const MenuItemDef STATS_ITEMS_DEF[STATS_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    Text("you fragged", MENU_CENTRE | MenuStyle(2), 0, 20, 0, 0, -1, 1, nullptr, StatsHeading),
    Counter("one     :0000", 4), Counter("two     :0000", 2), Counter("three   :0000", 2), Counter("four    :0000", 2),
    Line("totals", MenuStyle(2), 6, nullptr, nullptr, MENU_PASSIVE),
    Counter("tags    :0000", 2), Counter("frags   :0000", 2), Counter("deaths  :0000", 2),
    Counter("suicides:0000", 2),
    Line("continue ?", MenuStyle(2), 8, nullptr, nullptr, MENU_PASSIVE),
    Line("yes", MenuStyle(2), 2, StatsYes),
    Line("no", MenuStyle(2), 2, StatsNo),
    Line("save", MenuStyle(2), 8, StatsSave),
    Line("done", MenuStyle(2), 2, StatsDone),
};

constexpr MenuPageDef StatsDef(MenuPageRoutine open, MenuPageUpdate update, int16_t initial)
{
    // Every opening shares the 16 items and differs only in its open routine, its update and its
    // initial choice.
    return MenuPageDef{STATS_ITEMS_DEF, STATS_ITEMS, open, nullptr, MenuDrawPage, update, initial, 0, 0, nullptr};
}

} // namespace

int32_t SplitScreenMatchEnded()
{
    const SplitScreenMatch& match = g_GameState.match;
    // Any one of the three match flags is enough.
    return match.gameOver != 0 || match.finished != 0 || match.teamGameOver != 0 ? 1 : 0;
}

// The initial choice 3 is the "please wait" line.
const MenuPageDef g_FinalScorePage = {SCORE_ITEMS_DEF, SCORE_ITEMS, ScoreOpen, nullptr, MenuDrawPage, ScoreUpdate,
                                      3, 0, 0, nullptr};
const MenuPageDef g_PlayerSetupPage = {SETUP_ITEMS_DEF, SETUP_ITEMS, nullptr, nullptr, MenuDrawPage, CloseAtMatchEnd,
                                       SETUP_PLAY, 0, 0, nullptr};
const MenuPageDef g_CharacterLoadPage = {LOAD_ITEMS_DEF, LOAD_ITEMS, LoadOpen, nullptr, MenuDrawPage, CloseAtMatchEnd,
                                         LOAD_MODEL, 0, 0, nullptr};
const MenuPageDef g_BloodColourPage = {BLOOD_ITEMS_DEF, BLOOD_ITEMS, nullptr, nullptr, MenuDrawPage, CloseAtMatchEnd,
                                       1, 0, 0, nullptr};

// Each player's three openings share the items; the opening decides what shows and what is chosen.
const MenuPageDef g_RoundStatsPages[3][4] = {
    {StatsDef(StatsRoundOpen, CloseAtMatchEnd, S_YES), StatsDef(StatsRoundOpen, CloseAtMatchEnd, S_YES),
     StatsDef(StatsRoundOpen, CloseAtMatchEnd, S_YES), StatsDef(StatsRoundOpen, CloseAtMatchEnd, S_YES)},
    {StatsDef(StatsGameOpen, nullptr, S_SAVE), StatsDef(StatsGameOpen, nullptr, S_SAVE),
     StatsDef(StatsGameOpen, nullptr, S_SAVE), StatsDef(StatsGameOpen, nullptr, S_SAVE)},
    {StatsDef(StatsPakReturnOpen, nullptr, S_SAVE), StatsDef(StatsPakReturnOpen, nullptr, S_SAVE),
     StatsDef(StatsPakReturnOpen, nullptr, S_SAVE), StatsDef(StatsPakReturnOpen, nullptr, S_SAVE)},
};
