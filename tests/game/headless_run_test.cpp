// headless_run_test.cpp -- the whole frame loop on its own thread with the null render driver
// and the sample data image: the modes follow one another the same way on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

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

constexpr int32_t HEADLESS_PASSES = 800;

std::vector<ModeLogEntry> RunOnce()
{
    g_GameState = {};
    return RunGameThreadPasses(HEADLESS_PASSES);
}

TEST(HeadlessRun, ModesFollowOneAnotherTheSameWayTwice)
{
    TempSettingsFile settings;
    ResetCommandLine();
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    SetRenderDriverFolder((exe.parent_path().parent_path() / "src" / "app").string().c_str());
    ASSERT_GT(FindRenderDrivers(nullptr), 0);
    g_RenderDriver = 0;
    ASSERT_EQ(BindRenderDriver(), 1);

    const datagen::Bytes image = datagen::BuildSampleDataImage();
    ASSERT_EQ(AdoptDataImage(image.data(), static_cast<uint32_t>(image.size())), 0);

    const std::vector<ModeLogEntry> first = RunOnce();
    const std::vector<ModeLogEntry> second = RunOnce();
    UnbindRenderDriver();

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
