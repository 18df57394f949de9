// headless_run_test.cpp -- the whole frame loop on its own thread with the null render driver
// and the sample data image: the modes follow one another the same way on every run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <vector>

#include "actors/particles.h"
#include "data/cache.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/sample.h"
#include "game/gamemodes.h"
#include "game/gamethread.h"
#include "platform/kernel/kernel.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"

namespace {

constexpr int32_t HEADLESS_PASSES = 1100;   // the intro cut-scenes play through

// Frees and releases of blocks nobody holds: a game run that frees what an earlier run kept
// hands other owners' blocks back to the cache.
std::atomic<int32_t> s_UnreferencedFrees{0};

void CountUnreferencedFrees(const char* text)
{
    if (std::strstr(text, "unreferenced") != nullptr) s_UnreferencedFrees.fetch_add(1);
}

std::vector<ModeLogEntry> RunOnce()
{
    g_GameState = {};
    return RunGameThreadPasses(HEADLESS_PASSES);
}

TEST(HeadlessRun, ModesFollowOneAnotherTheSameWayTwice)
{
    TempSettingsFile settings;
    ResetCommandLine();
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    ASSERT_NO_FATAL_FAILURE(BindNullDriverWithSampleImage(image));

    s_UnreferencedFrees.store(0);
    CacheSetReportHandler(CountUnreferencedFrees);
    const std::vector<ModeLogEntry> first = RunOnce();
    const std::vector<ModeLogEntry> second = RunOnce();
    CacheSetReportHandler(nullptr);
    UnbindRenderDriver();
    EXPECT_EQ(s_UnreferencedFrees.load(), 0);

    const int32_t expected[] = {18, 1, 18, 4, 18, 5, 18, 7, 18, 13, 18, 1};
    ASSERT_GE(first.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(first[i].mode, expected[i]) << "entry " << i;
    }
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].mode, second[i].mode) << "entry " << i;
        EXPECT_EQ(first[i].pass, second[i].pass) << "entry " << i;
    }
}

} // namespace
