// missionpages_test.cpp -- the hubs' objective lines and whether a hub's objectives are done.
#include "menu_fixture.h"

#include "menus/menus.h"
#include "menus/missionpages.h"
#include "world/world.h"

#include <map>

namespace {

// Counter id to value, read through ReadCounter; each row or case clears it so no earlier value
// leaks in.
std::map<int32_t, int32_t> g_Counters;

int32_t ReadCounter(int32_t counter)
{
    const auto it = g_Counters.find(counter);
    // A counter not in the map reads -1, the value the tests treat as unknown.
    return it != g_Counters.end() ? it->second : -1;
}

class MissionTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        g_Counters.clear();
        // Installed after MenuTest's set-up and removed in TearDown before MenuTest's teardown, so
        // no later test reads this map.
        MissionSetCounterReader(ReadCounter);
    }
    void TearDown() override
    {
        MissionSetCounterReader(nullptr);
        MenuTest::TearDown();
    }
    static std::string Line(int32_t hub, int32_t which)
    {
        // 40 characters is the room given to MissionObjectiveLine for a line.
        char out[40];
        MissionObjectiveLine(hub, which, out);
        return out;
    }
};

} // namespace

TEST_F(MissionTest, ObjectiveLinesShowTheCountOnlyWhileItMeansOne)
{
    const struct {
        int32_t hub, which, counter, value;
        const char* line;
    } rows[] = {
        {1, 0, 2, 1, "activated 2 of 3"},  {1, 0, 2, 3, "activated 0 of 3"},   {1, 0, 2, 0, "activated 3 of 3"},
        {1, 0, 2, 4, "activated x of 3"},  {1, 0, 2, -1, "activated x of 3"},  {1, 0, 2, 9, "activated x of 3"},
        {1, 1, 3, 4, "rescued 0 of 4"},    {5, 1, 10, 0, "destroyed 1 of 1"},  {5, 1, 10, 2, "destroyed x of 1"},
        {6, 1, 12, 0, "destroyed 3 of 3"}, {6, 1, 12, 4, "destroyed x of ?"},  {6, 1, 12, -1, "destroyed x of ?"},
        {6, 1, 12, 1, "destroyed 2 of ?"}, {6, 1, 12, 3, "destroyed 0 of ?"},  {6, 1, 12, 7, "destroyed x of ?"},
        {6, 0, 11, 2, "recalibrated 2 of 4"},
    };
    for (const auto& r : rows) {
        g_Counters.clear();
        g_Counters[r.counter] = r.value;
        EXPECT_EQ(Line(r.hub, r.which), r.line) << "hub " << r.hub << " counter " << r.counter << " at " << r.value;
    }
    // Hub 4 has no second objective, and hub 0 reads unavailable.
    EXPECT_EQ(Line(4, 1), "");
    EXPECT_STREQ(MissionObjectiveLabel(4, 1), "");
    EXPECT_EQ(Line(0, 0), "unavailable");
    EXPECT_EQ(Line(-1, 1), "");
    EXPECT_STREQ(MissionLevelName(7), "");
    EXPECT_STREQ(MissionLevelName(3), "mire of bones");
}

TEST_F(MissionTest, HubIsDoneWhenAllItsCountersAreZero)
{
    // Row i holds hub i's two counters; row 0 is unused and -1 marks hub 4's missing second
    // counter.
    const int32_t counters[7][2] = {{0, 0}, {2, 3}, {4, 5}, {6, 7}, {8, -1}, {9, 10}, {11, 12}};
    for (int32_t hub = 1; hub <= 6; ++hub) {
        g_Counters.clear();
        for (int32_t c : counters[hub])
            if (c >= 0) g_Counters[c] = 0;
        EXPECT_EQ(MissionObjectivesDone(hub), 1) << hub;
        for (int32_t c : counters[hub]) {
            if (c < 0) continue;
            g_Counters[c] = 1;
            // One counter at 1 or at the unknown -1 is enough to make the hub not done.
            EXPECT_EQ(MissionObjectivesDone(hub), 0) << hub << " counter " << c;
            g_Counters[c] = -1;
            EXPECT_EQ(MissionObjectivesDone(hub), 0) << hub << " counter " << c << " unknown";
            g_Counters[c] = 0;
        }
    }
    g_Counters.clear();
    // With no counters set, hubs 0, -1 and 7 still count as done.
    EXPECT_EQ(MissionObjectivesDone(0), 1);
    EXPECT_EQ(MissionObjectivesDone(-1), 1);
    EXPECT_EQ(MissionObjectivesDone(7), 1);
}

TEST_F(MissionTest, StatusPageNamesTheHubAndFailedPageSaysSo)
{
    // With this level id the status page names hub 2, whose counters are 4 and 5; worked: a total
    // of 2 minus 1 gives destroyed 1 of 2.
    g_CurrentLevelId = 2005;
    g_Counters[4] = 1;
    g_Counters[5] = 3;
    MenuPage* page = OpenActive(&g_MissionStatusPage);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(static_cast<const char*>(page->items[1].data), "mission status");
    EXPECT_STREQ(static_cast<const char*>(page->items[2].data), "river of ashes");
    EXPECT_STREQ(static_cast<const char*>(page->items[3].data), "destroyed 1 of 2");
    EXPECT_STREQ(static_cast<const char*>(page->items[6].data), "sisters of sorrow");
    MenuCloseAll(&list);
    // This level id makes the failed page read unavailable, as hub 0 does.
    g_CurrentLevelId = 7100;
    page = OpenActive(&g_MissionFailedPage);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(static_cast<const char*>(page->items[1].data), "mission failed");
    EXPECT_STREQ(static_cast<const char*>(page->items[3].data), "unavailable");
    MenuCloseAll(&list);
    // Put back so later tests do not start on this level.
    g_CurrentLevelId = 0;
}
