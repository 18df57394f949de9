// briefingpages.cpp -- the mission briefing of the editions that have one: the current hub's
// objectives as text, opened from the pause page or once on entering a hub.
#include <cstdio>

#include "audio/audio.h"
#include "audio/soundengine.h"
#include "menus/flowpages.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "world/world.h"

using namespace menupages;

namespace {

bool s_Override = false;
const BriefingTexts* s_Briefing = nullptr;
int32_t s_BriefingHub = 0;

constexpr int32_t BRIEFING_ITEMS = 10;
constexpr int32_t BRIEFING_TITLE = 1;
constexpr int32_t BRIEFING_NAME = 2;
constexpr int32_t BRIEFING_OK = 9;

void FillBriefing(MenuPage* page)
{
    const BriefingTexts* b = ObjectivesBriefing();
    page->items[BRIEFING_TITLE].data = b != nullptr ? b->title : "";
    for (int32_t line = 0; line < 7; ++line) page->items[BRIEFING_NAME + line].data = ObjectivesLine(s_BriefingHub, line);
}

// The log tells what the page shows.
void BriefingOpen(MenuPage* page, MenuPageList*)
{
    s_BriefingHub = LevelWorldNumber(g_CurrentLevelId);
    FillBriefing(page);
    std::fprintf(stderr, "Briefing page (%s): hub %d, \"%s\"\n",
                 page->def == &g_ObjectivesPageAuto ? "on entering the hub" : "from the pause page", s_BriefingHub,
                 ObjectivesLine(s_BriefingHub, 0));
}

int32_t BriefingOkFromPause(MenuItem* item, MenuPage* page, MenuPageList* list)
{
    SoundUnmute();
    // Loops paused by the pause page play again; running ones are not started twice.
    if (GetSoundLoops()->paused != 0) SoundLoopsResume(GetSoundLoops());
    MenuGoBack(item, page, list);
    return 1;
}

// Opened on entering a hub: play goes on, no pause page comes back.
int32_t BriefingOkAuto(MenuItem*, MenuPage*, MenuPageList*)
{
    SoundUnmute();
    // Loops paused by the pause page play again; running ones are not started twice.
    if (GetSoundLoops()->paused != 0) SoundLoopsResume(GetSoundLoops());
    return 1;
}

// The level name in the medium font and the objective lines in the small one: the longest
// lines ("attivare il portale di distorsione") are too wide for the screen in any larger style.
#define BRIEFING_LINES                                                                                    \
    Backdrop(BACKDROP_PAUSE), Title("", 10),                                                              \
        Text("", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(8), 0, 25, 0, 0, -1, 1, nullptr),                 \
        Line("", MenuStyle(7), 10, nullptr), Line("", MenuStyle(7), 2, nullptr),                          \
        Line("", MenuStyle(7), 2, nullptr), Line("", MenuStyle(7), 2, nullptr),                           \
        Line("", MenuStyle(7), 2, nullptr), Line("", MenuStyle(7), 2, nullptr)

const MenuItemDef BRIEFING_FROM_PAUSE_DEF[BRIEFING_ITEMS] = {BRIEFING_LINES,
                                                             Line("ok", MenuStyle(2), 12, BriefingOkFromPause)};
const MenuItemDef BRIEFING_AUTO_DEF[BRIEFING_ITEMS] = {BRIEFING_LINES, Line("ok", MenuStyle(2), 12, BriefingOkAuto)};
#undef BRIEFING_LINES

} // namespace

void ObjectivesSetBriefing(const BriefingTexts* briefing)
{
    s_Override = true;
    s_Briefing = briefing;
}

void ObjectivesUseEditionBriefing()
{
    s_Override = false;
    s_Briefing = nullptr;
}

const BriefingTexts* ObjectivesBriefing() { return s_Override ? s_Briefing : TextBriefing(); }

const char* ObjectivesPauseItemText()
{
    const BriefingTexts* b = ObjectivesBriefing();
    return b != nullptr ? b->pauseItem : "";
}

const char* ObjectivesLine(int32_t hub, int32_t line)
{
    const BriefingTexts* b = ObjectivesBriefing();
    if (b == nullptr || hub < 1 || hub > 6 || line < 0 || line > 6) return " ";
    const char* text = b->hubs[hub - 1][line];
    return text != nullptr ? text : "";
}

const MenuPageDef g_ObjectivesPageFromPause = {BRIEFING_FROM_PAUSE_DEF, BRIEFING_ITEMS, BriefingOpen, nullptr,
                                               MenuDrawPage, nullptr, BRIEFING_OK, 0, 0, nullptr};
const MenuPageDef g_ObjectivesPageAuto = {BRIEFING_AUTO_DEF, BRIEFING_ITEMS, BriefingOpen, nullptr, MenuDrawPage,
                                          nullptr, BRIEFING_OK, 0, 0, nullptr};
