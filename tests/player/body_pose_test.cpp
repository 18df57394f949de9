// The players manager's start of a frame: the body's pose is built before any view draws when
// other screens (split-screen) or other programs (network play) see the body.
#include "harness_fixture.h"

#include "base/gamewords.h"

TEST_F(PlayerHarness, SplitScreenAndNetworkPlayPoseTheBodyBeforeAnyView)
{
    Load();
    ASSERT_NE(p().body.flags & ACTOR_MODEL_LOADED, 0u) << "the harness body has a model";
    struct Case {
        const char* play;
        int32_t splitScreen;
        int32_t network;
        bool posed;
    };
    const Case cases[] = {
        {"single player", 0, 0, false},
        {"split screen", 1, 0, true},
        {"network", 0, 1, true},
    };
    for (const Case& c : cases) {
        g_GameState.settings.splitScreen = c.splitScreen;
        g_NetSessionOpen = c.network;
        PlayersPrepareFrame(&g_Players, &g_WorldState);
        EXPECT_EQ((p().body.flags & ACTOR_POSED) != 0, c.posed) << c.play;
        EXPECT_EQ(p().body.pose != nullptr, c.posed) << c.play;
    }
    g_GameState.settings.splitScreen = 0;
    g_NetSessionOpen = 0;
}
