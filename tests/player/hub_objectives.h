// hub_objectives.h -- the hubs' objective counters as a test sets them: the menus' mission
// objectives read the counters through their reader, and a hub whose bit is set has all its
// counters at 0 (its objectives done); the others have one left each.
#pragma once

#include <cstdint>

#include "menus/missionpages.h"

inline uint32_t g_TestHubsDone = 0;

inline int32_t TestHubCounter(int32_t counter)
{
    // The objective counters of hubs 1-6: 2-3, 4-5, 6-7, 8, 9-10, 11-12.
    static constexpr int32_t HUB_OF_COUNTER[13] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
    if (counter < 0 || counter > 12 || HUB_OF_COUNTER[counter] == 0) return 0;
    return (g_TestHubsDone & (1u << (HUB_OF_COUNTER[counter] - 1))) != 0 ? 0 : 1;
}

// Hubs done by bit (bit 0 hub 1); 0 puts the world's own counters back.
inline void SetHubsDone(uint32_t bits, bool useWorld = false)
{
    g_TestHubsDone = bits;
    MissionSetCounterReader(useWorld ? nullptr : TestHubCounter);
}
