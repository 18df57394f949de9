// missionpages.cpp -- the hubs' mission objectives: whether a hub's objectives are done, and the
// "mission status" / "mission failed" page that lists what is left.
#include "audio/audio.h"
#include "audio/soundengine.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "menus/missionpages.h"
#include "pads/pads.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>

using namespace menupages;

namespace {

struct Objective {
    const char* text;      // "x" is the sixth character from the end
    int32_t total;
    int32_t counter;
    const char* label;
};

struct HubRow {
    const char* levelName;
    Objective first;
    Objective second;
};

// Hubs 1-6.
const HubRow HUBS[6] = {
    {"port of selm", {"activated x of 3", 3, 2, "distress beacons"}, {"rescued x of 4", 4, 3, "children"}},
    {"river of ashes", {"destroyed x of 2", 2, 4, "spirit gates"}, {"destroyed x of 3", 3, 5, "sisters of sorrow"}},
    {"mire of bones", {"rescued x of 5", 5, 6, "prisoners"}, {"destroyed x of 3", 3, 7, "ammo storage facilities"}},
    {"lair of the pale ones", {"sealed x of 3", 3, 8, "thermal vents"}, {"", 0, -1, ""}},
    {"hive of the vespids", {"destroyed x of 3", 3, 9, "queen embryos"}, {"destroyed x of 1", 1, 10, "master computers"}},
    {"vorgath's skyvessel", {"recalibrated x of 4", 4, 11, "power generators"}, {"destroyed x of ?", 3, 12, "assembly plants"}},
};

constexpr int32_t HUB_6_PLANTS_COUNTER = 12;

int32_t g_MissionHub = 0;
int32_t g_MissionFailed = 0;
char g_ObjectiveLines[2][LABEL_SIZE];

const HubRow* HubOf(int32_t hub)
{
    return hub >= 1 && hub <= 6 ? &HUBS[hub - 1] : nullptr;
}

MissionCounterReader g_CounterReader = nullptr;

int32_t Remaining(int32_t counter)
{
    return g_CounterReader != nullptr ? g_CounterReader(counter) : LinkGroupCounter(&g_WorldState, counter);
}

} // namespace

void MissionSetCounterReader(MissionCounterReader reader) { g_CounterReader = reader; }

int32_t MissionObjectivesDone(int32_t hub)
{
    const HubRow* row = HubOf(hub);
    if (row == nullptr) return 1;
    if (Remaining(row->first.counter) != 0) return 0;
    if (row->second.counter >= 0 && Remaining(row->second.counter) != 0) return 0;
    return 1;
}

void MissionObjectiveLine(int32_t hub, int32_t which, char* out)
{
    const HubRow* row = HubOf(hub);
    out[0] = '\0';
    if (row == nullptr) {
        if (which == 0) std::snprintf(out, LABEL_SIZE, "unavailable");
        return;
    }
    const Objective& o = which == 0 ? row->first : row->second;
    std::snprintf(out, LABEL_SIZE, "%s", o.text);
    if (o.counter < 0) return;
    const int32_t length = static_cast<int32_t>(std::strlen(out));
    char* x = out + length - 6;
    const int32_t left = Remaining(o.counter);
    if (hub == 6 && which == 1 && o.counter == HUB_6_PLANTS_COUNTER) {
        // The plants' total shows only once they are all destroyed; until then only the count.
        if (left == 0) {
            std::snprintf(out, LABEL_SIZE, "destroyed 3 of 3");
        } else if (left >= 1 && left <= 3) {
            *x = static_cast<char>('0' + 3 - left);
        }
        return;
    }
    // A counter not started (total + 1), unknown (-1) or out of range keeps its "x".
    if (left >= 0 && left <= o.total) *x = static_cast<char>('0' + o.total - left);
}

const char* MissionLevelName(int32_t hub)
{
    const HubRow* row = HubOf(hub);
    return row != nullptr ? row->levelName : "";
}

const char* MissionObjectiveLabel(int32_t hub, int32_t which)
{
    const HubRow* row = HubOf(hub);
    if (row == nullptr) return "";
    return which == 0 ? row->first.label : row->second.label;
}

namespace {

constexpr int32_t MISSION_ITEMS = 8;
constexpr int32_t MISSION_OK = 7;

void FillLines(MenuPage* page)
{
    page->items[1].data = g_MissionFailed != 0 ? "mission failed" : "mission status";
    page->items[2].data = MissionLevelName(g_MissionHub);
    MissionObjectiveLine(g_MissionHub, 0, g_ObjectiveLines[0]);
    MissionObjectiveLine(g_MissionHub, 1, g_ObjectiveLines[1]);
    page->items[3].data = g_ObjectiveLines[0];
    page->items[4].data = MissionObjectiveLabel(g_MissionHub, 0);
    page->items[5].data = g_ObjectiveLines[1];
    page->items[6].data = MissionObjectiveLabel(g_MissionHub, 1);
}

void MissionStatusOpen(MenuPage* page, MenuPageList*)
{
    g_MissionHub = LevelWorldNumber(g_CurrentLevelId);
    g_MissionFailed = 0;
    FillLines(page);
}

void MissionFailedOpen(MenuPage* page, MenuPageList*)
{
    g_MissionHub = LevelWorldNumber(g_CurrentLevelId);
    g_MissionFailed = 1;
    FillLines(page);
}

// The counters may move while the page is open (a cut-scene, another player).
void MissionStatusLines(MenuItem*, MenuPage* page, MenuPageList*) { FillLines(page); }

int32_t MissionOk(MenuItem* item, MenuPage* page, MenuPageList* list)
{
    SoundUnmute();
    // Loops paused by the pause page play again; running ones are not started twice.
    if (GetSoundLoops()->paused != 0) SoundLoopsResume(GetSoundLoops());
    if (g_MissionFailed != 0) {
        PadStopAllRumble();
        PadSetRumbleAll(1);
    } else {
        MenuGoBack(item, page, list);
    }
    return 1;
}

const MenuItemDef MISSION_ITEMS_DEF[MISSION_ITEMS] = {
    Backdrop(BACKDROP_PAUSE),
    // The narrower title style keeps "mission status" and "mission failed" inside the screen; the
    // title and the lines close under it lie between the page frame's bands at 320 x 240 and at
    // 640 x 480.
    Title("mission status", 0, 6),
    Text("", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(2), 0, 4, 0, 0, -1, 1, nullptr, MissionStatusLines),
    Line("", MenuStyle(2), 3, nullptr),
    Line("", MenuStyle(2), 1, nullptr),
    Line("", MenuStyle(2), 3, nullptr),
    Line("", MenuStyle(2), 1, nullptr),
    Line("ok", MenuStyle(2), 3, MissionOk),
};

} // namespace

const MenuPageDef g_MissionStatusPage = {MISSION_ITEMS_DEF, MISSION_ITEMS, MissionStatusOpen, nullptr, MenuDrawPage,
                                         nullptr, MISSION_OK, 0, 0, nullptr};
const MenuPageDef g_MissionFailedPage = {MISSION_ITEMS_DEF, MISSION_ITEMS, MissionFailedOpen, nullptr, MenuDrawPage,
                                         nullptr, MISSION_OK, 0, 0, nullptr};
