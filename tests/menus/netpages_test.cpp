// netpages_test.cpp -- the network pages: the team choice in each team game, join or observe, the
// character page with its model, and the colour page.
#include "save_fixture.h"

#include <memory>

#include "menus/flowpages.h"
#include "menus/menus.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"

namespace {

// Bit i is set for each visible item i; the pages here have under 32 items.
uint32_t Visible(const MenuPage* page)
{
    uint32_t bits = 0;
    for (int32_t i = 0; i < page->itemCount; ++i)
        if ((page->items[i].flags & MENU_VISIBLE) != 0) bits |= 1u << i;
    return bits;
}

// Bits first through last, both included; Range(4, 6) is 0x70.
uint32_t Range(int32_t first, int32_t last)
{
    uint32_t bits = 0;
    for (int32_t i = first; i <= last; ++i) bits |= 1u << i;
    return bits;
}

} // namespace

class NetPagesTest : public SaveFlowTest {
protected:
    void SetUp() override
    {
        SaveFlowTest::SetUp();
        g_NetSessionOpen = 1;
        // The session's local player the pages read and set.
        program_ = g_Net;
        g_Net = session_.get();
        NetPlayerPoolInit(&session_->pool);
        // The first free pool entry becomes the local player, moved from the free list to the
        // local list.
        local_ = static_cast<NetPlayer*>(session_->pool.freeList.head);
        ListRemove(&session_->pool.freeList, local_);
        ListPushTail(&session_->pool.localList, local_);
        // Linked both ways so the pages can reach the record from the player and the player from
        // the record.
        local_->player = &record_;
        record_.netPlayer = local_;
        // Defaults: team 0 of 2, character 0, colour -1.
        NetPagesStandInSet(0, 2, 0, -1);
    }
    void TearDown() override
    {
        g_NetSessionOpen = 0;
        g_NetGameType = 0;
        g_NetGame.teamCount = 0;
        g_NetTeamChosen = 0;
        g_Net = program_;
        SaveFlowTest::TearDown();
    }
    // The local player's team, the game's team count, character and colour.
    void NetPagesStandInSet(int32_t team, int32_t teamCount, int32_t character, int32_t colour)
    {
        local_->info.team = static_cast<uint8_t>(team);
        g_NetGame.teamCount = teamCount;
        local_->info.character = static_cast<uint8_t>(character);
        local_->info.colour = static_cast<int8_t>(colour);
    }
    std::unique_ptr<NetSessionState> session_ = std::make_unique<NetSessionState>();
    NetSessionState* program_ = nullptr;
    PlayerRecord record_{};
    NetPlayer* local_ = nullptr;

    // Steps the page until it is fully grown.
    static void Grow(MenuPage* page)
    {
        // At most 40 steps, so a page that never becomes active cannot hang the test.
        for (int32_t i = 0; i < 40 && page->state != MENU_ACTIVE; ++i) MenuUpdatePage(page, &g_MenuPages);
    }
};

TEST_F(NetPagesTest, TeamPageShowsTheRunningGamesTeamsAndSelectsTheCurrentOne)
{
    struct Row {
        const char* what;
        int32_t gameType, teamCount, team;
        uint32_t visible;
        int32_t selected;
    };
    const Row rows[] = {
        {"team vullmatch, three teams", 1, 3, 2, 1u << 0 | 1u << 3 | Range(4, 6), 6},
        {"team arena, eight teams", 3, 8, 0, 1u << 1 | 1u << 3 | Range(4, 11), 4},
        {"capture the flag: the two flag teams", 4, 8, 1, 1u << 2 | 1u << 3 | Range(12, 13), 13},
    };
    for (const Row& r : rows) {
        g_NetGameType = r.gameType;
        NetPagesStandInSet(r.team, r.teamCount, 0, -1);
        MenuPage* page = Open(&g_TeamPage);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Visible(page), r.visible) << r.what;
        EXPECT_EQ(page->selected, r.selected) << r.what;
        const int32_t title = r.gameType == 1 ? 0 : (r.gameType == 3 ? 1 : 2);
        EXPECT_EQ(page->items[title].y, -50) << r.what;
        MenuCloseAll(&g_MenuPages);
    }

    // Capture the flag: moving to "blue team" remembers team 1 for the session; choosing sets it.
    g_NetGameType = 4;
    NetPagesStandInSet(0, 2, 0, -1);
    MenuPage* page = Open(&g_TeamPage);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(static_cast<const char*>(page->items[12].data), "red team");
    // The update reads the selected item: item 12 gives team 0 and item 13 gives team 1.
    page->def->update(page, &g_MenuPages);
    EXPECT_EQ(TeamPageChosen(), 0);
    EXPECT_FLOAT_EQ(g_NetPageMarks.teamGrow, page->grow) << "the network layer holds the page's grow";
    page->selected = 13;
    page->def->update(page, &g_MenuPages);
    EXPECT_EQ(TeamPageChosen(), 1);
    g_NetTeamChosen = 0;
    // Choosing item 13 sets the local team to 1, clears the chosen mark to -1 and sets
    // g_NetTeamChosen.
    EXPECT_EQ(Choose(page, 13), 1);
    EXPECT_EQ(NetGetLocalTeam(1), 1);
    EXPECT_EQ(TeamPageChosen(), -1);
    EXPECT_EQ(g_NetTeamChosen, 1);
    g_NetLevel.teamMenuPending = 1;
    MenuCloseAll(&g_MenuPages);
    EXPECT_EQ(g_NetLevel.teamMenuPending, 0) << "the closed team page takes the pending choice with it";
    // A page closed while it points at a team clears its marks.
    page = Open(&g_TeamPage);
    ASSERT_NE(page, nullptr);
    Grow(page);
    page->def->update(page, &g_MenuPages);
    ASSERT_EQ(TeamPageChosen(), 1);
    ASSERT_FLOAT_EQ(g_NetPageMarks.teamGrow, 1.0f);
    MenuCloseAll(&g_MenuPages);
    EXPECT_EQ(TeamPageChosen(), -1);
    EXPECT_FLOAT_EQ(g_NetPageMarks.teamGrow, 0.0f);

    // The other team games name theirs from the table.
    g_NetGameType = 1;
    NetPagesStandInSet(0, 2, 0, -1);
    page = Open(&g_TeamPage);
    EXPECT_STREQ(static_cast<const char*>(page->items[4].data), "team ozone");
    EXPECT_STREQ(static_cast<const char*>(page->items[11].data), "team lag");
    // Worked: item 5 is team 5 - 4 = 1.
    Choose(page, 5);
    EXPECT_EQ(NetGetLocalTeam(1), 1);
}

TEST_F(NetPagesTest, ObservingEndsTheWaitButJoiningATeamKeepsIt)
{
    g_NetGameType = 1;
    NetPagesStandInSet(NET_TEAM_NONE, 2, 0, -1);
    local_->flags |= NETP_OBSERVING | NETP_QUEUED;
    MenuPage* join = Open(&g_JoinObservePage);
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->selected, 0) << "join team";
    // Item 1 is observe; the page is closed before the flags are checked.
    Choose(join, 1);
    MenuCloseAll(&g_MenuPages);
    EXPECT_EQ(local_->flags & (NETP_OBSERVING | NETP_QUEUED), NETP_OBSERVING) << "watching, no longer waiting";

    local_->flags |= NETP_QUEUED;
    join = Open(&g_JoinObservePage);
    Choose(join, 0);
    // Choosing item 0 opens the team page with the join page as its back page.
    MenuPage* team = Find(&g_TeamPage);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->back, &g_JoinObservePage);
    // The team page's first update records the team in view before the join page goes.
    team->def->update(team, &g_MenuPages);
    // Called after the team page's update, so the join page's close finds a team in view and keeps
    // the player queued.
    join->def->close(join, &g_MenuPages);
    EXPECT_NE(local_->flags & NETP_QUEUED, 0u) << "a team is being chosen";
}

// "join game" and "find the action" make the local observer a player; a remote record asks
// nothing of the session.
TEST_F(NetPagesTest, LeavingObserverModeJoinsTheLocalPlayerOnly)
{
    g_NetGameType = 0;
    PlayerRecord remote{};
    NetPlayer other{};
    other.flags = NETP_REMOTE;
    remote.netPlayer = &other;
    for (int32_t nearOther : {0, 1}) {
        NetPagesStandInSet(NET_TEAM_NONE, 2, 0, -1);
        local_->flags = NETP_OBSERVING;
        // A remote record and a null record must leave the local flags as they were, for both
        // values of nearOther.
        NetLeaveObserver(&remote, nearOther);
        NetLeaveObserver(nullptr, nearOther);
        EXPECT_EQ(local_->flags, NETP_OBSERVING) << nearOther;
        NetLeaveObserver(&record_, nearOther);
        EXPECT_EQ(local_->flags & NETP_OBSERVING, 0u) << nearOther;
        EXPECT_NE(local_->flags & NETP_INFO_CHANGED, 0u) << nearOther;
        // The local player leaves NET_TEAM_NONE for team 0.
        EXPECT_EQ(local_->info.team, 0) << nearOther;
    }
}

TEST_F(NetPagesTest, CharacterPageShowsTheModelOnceGrownAndFollowsTheSelection)
{
    NetPagesStandInSet(0, 2, 4, -1);
    EXPECT_FLOAT_EQ(CharacterModelScale(99), 0.16f) << "no attribute record";
    MenuPage* page = Open(&g_CharacterPage);
    ASSERT_NE(page, nullptr);
    // Worked: character 4 selects item 5; the character items run from 5 to 11.
    EXPECT_EQ(page->selected, 5);
    EXPECT_STREQ(static_cast<const char*>(page->items[5].data), "Gorr Mak");
    EXPECT_STREQ(static_cast<const char*>(page->items[11].data), "Raptor");
    EXPECT_EQ(g_NetPageMarks.characterShown, 4) << "published to the network layer";
    MenuItem* model = &page->items[12];
    EXPECT_EQ(model->flags & MENU_VISIBLE, 0u);
    page->def->update(page, &g_MenuPages);
    EXPECT_EQ(model->flags & MENU_VISIBLE, 0u) << "hidden while the page grows";
    Grow(page);
    page->def->update(page, &g_MenuPages);
    EXPECT_NE(model->flags & MENU_VISIBLE, 0u) << "shown once grown";
    page->selected = 9;
    page->def->update(page, &g_MenuPages);
    // Item 9 shows character 8, one less than the item.
    EXPECT_EQ(g_NetPageMarks.characterShown, 8);
    EXPECT_EQ(static_cast<const MenuModelDef*>(model->data)->classWord, 8);
    EXPECT_EQ(Choose(page, 9), 1);
    EXPECT_EQ(NetGetLocalCharacter(), 8);
    MenuCloseAll(&g_MenuPages);
    EXPECT_EQ(g_NetPageMarks.characterShown, -1) << "the closed page clears its mark";
}

TEST_F(NetPagesTest, ColourPageSelectsTheCurrentColourAndSetsTheChosenOne)
{
    // Each pair is a colour and the item it selects: item is colour + 2, so -1 selects 1.
    const int32_t cases[][2] = {{-1, 1}, {0, 2}, {4, 6}};
    for (const auto& c : cases) {
        NetPagesStandInSet(0, 2, 0, c[0]);
        MenuPage* page = Open(&g_ColourPage);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->selected, c[1]) << "colour " << c[0];
        MenuCloseAll(&g_MenuPages);
    }
    MenuPage* page = Open(&g_ColourPage);
    EXPECT_STREQ(static_cast<const char*>(page->items[5].data), "yellow");
    Choose(page, 5);
    // Worked: item 5 gives colour 5 - 2 = 3.
    EXPECT_EQ(NetGetLocalColor(), 3);
    Choose(page, 1);
    EXPECT_EQ(NetGetLocalColor(), -1) << "none";
}
