// missionpages.h -- the hubs' mission objectives and the mission status page.
#pragma once

#include <cstdint>

#include "menus/menus.h"

// Where the objective counters are read (tests put in their own; null: the world's link-group
// counters).
using MissionCounterReader = int32_t (*)(int32_t counter);
void MissionSetCounterReader(MissionCounterReader reader);
// 1 when every objective counter of the hub (1-6) is 0; 1 for any other hub.
int32_t MissionObjectivesDone(int32_t hub);
// Objective line `which` (0 first, 1 second) of the hub with its count filled in (40 bytes);
// outside the hubs the first line is "unavailable" and the second blank.
void MissionObjectiveLine(int32_t hub, int32_t which, char* out);
const char* MissionLevelName(int32_t hub);
const char* MissionObjectiveLabel(int32_t hub, int32_t which);

// "mission status" (from the pause page and on entering a hub) and "mission failed".
extern const MenuPageDef g_MissionStatusPage;
extern const MenuPageDef g_MissionFailedPage;
