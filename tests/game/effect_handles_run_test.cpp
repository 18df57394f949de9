// effect_handles_run_test.cpp -- the game thread's start leaves the particle data's effect
// handles released (state 1, every handle clear), whatever an earlier run left in them.
#include <gtest/gtest.h>

#include "actors/particles.h"
#include "data/cache.h"
#include "datagen/sample.h"
#include "game/gamethread.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"

namespace {

TEST(EffectHandlesRun, TheGameThreadsStartLeavesThemReleased)
{
    TempSettingsFile settings;
    ResetCommandLine();
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    ASSERT_NO_FATAL_FAILURE(BindNullDriverWithSampleImage(image));
    g_EffectHandles.state = 7;
    g_GameState = {};
    RunGameThreadPasses(2);
    UnbindRenderDriver();
    EXPECT_EQ(g_EffectHandles.state, 1u);
    for (CacheBlock* h : g_EffectHandles.handles) EXPECT_EQ(h, nullptr);
}

} // namespace
