// play_view_test.cpp -- a new game on the sample data as a player starts it: through the title
// menu's "start game" and "new game" into the hub, drawn by the software driver. The player
// stands at the hub's start with the eye at its height over the floor, facing into the hub, and
// the lower half of the picture shows the level (floor, kerbs, the land round the hub), not the
// clear colour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/requests.h"
#include "datagen/sample.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "launcher/settingsfile.h"
#include "menus/menus.h"
#include "platform/ui/surface.h"
#include "player/player.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "thread_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t PLAY_PASSES = 640;
constexpr float EYE_HEIGHT = 82.944f;   // without a character record

// The sample pad script's way into a new game: past the legal screen and the title picture,
// "start game", then "new game".
std::string NewGameScript()
{
    const std::string briefing = datagen::SampleBriefingPadScript();
    const std::string last = "452 0000 0 0\n";
    const size_t end = briefing.find(last);
    return end == std::string::npos ? std::string() : briefing.substr(0, end + last.size());
}

// Binds the software driver built beside the program, writing every 20th frame into folder.
void BindSoftDriver(const datagen::Bytes& image, const fs::path& folder)
{
    setenv("VIDEO_SOFT_DIR", folder.c_str(), 1);
    setenv("VIDEO_SOFT_EVERY", "20", 1);
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    SetRenderDriverFolder((exe.parent_path().parent_path() / "src" / "app").string().c_str());
    ASSERT_GT(FindRenderDrivers(nullptr), 0);
    g_RenderDriver = -1;
    for (int32_t i = 0; i < g_RenderDriverCount; ++i) {
        if (std::strstr(g_RenderDrivers[i].libraryName, "Soft") != nullptr) g_RenderDriver = i;
    }
    ASSERT_GE(g_RenderDriver, 0) << "no software driver beside the program";
    ASSERT_EQ(BindRenderDriver(), 1);
    int32_t word = 1;
    int32_t flag = 0;
    ASSERT_EQ(InitializeRenderDriver(nullptr, 640, 480, &word, &flag), 1);
    ASSERT_EQ(AdoptDataImage(image.data(), static_cast<uint32_t>(image.size())), 0);
}

// The share of the picture's lower half that is not the clear colour (black).
double LowerHalfDrawn(const plat::Surface& s)
{
    int64_t drawn = 0;
    int64_t all = 0;
    for (int32_t y = s.height / 2; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            drawn += (plat::SurfacePixel(s, x, y) & 0xFFFFFFu) != 0;
            all += 1;
        }
    }
    return all > 0 ? static_cast<double>(drawn) / static_cast<double>(all) : 0.0;
}

TEST(PlayView, ANewGameStandsTheEyeOverTheHubFloorAndTheLowerHalfShowsTheLevel)
{
    const std::string id = std::to_string(::getpid());
    const fs::path frames = fs::temp_directory_path() / ("ulmar-playview-" + id);
    const fs::path ini = fs::temp_directory_path() / ("ulmar-playview-" + id + ".ini");
    const fs::path script = fs::temp_directory_path() / ("ulmar-playview-" + id + ".pad");
    fs::remove_all(frames);
    fs::remove(ini);
    ResetCommandLine();
    SetSettingsFile(ini.string().c_str());
    ClearQuitRequest();
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    ASSERT_NO_FATAL_FAILURE(BindSoftDriver(image, frames));
    const std::string pad = NewGameScript();
    ASSERT_FALSE(pad.empty());
    std::ofstream(script, std::ios::binary) << pad;
    ASSERT_EQ(InputScriptLoad(script.string().c_str()), 1);
    g_GameState = {};
    MenuListInit(&g_MenuPages);
    RunGameThreadPasses(PLAY_PASSES);
    InputScriptClear();
    UnbindRenderDriver();
    SetSettingsFile(nullptr);
    unsetenv("VIDEO_SOFT_DIR");
    unsetenv("VIDEO_SOFT_EVERY");

    // The player as the run left it: on the hub's floor (height 0) at its start, facing +z.
    const PlayerRecord* p = PlayersFirst(&g_Players);
    ASSERT_NE(p, nullptr) << "no player was placed";
    EXPECT_NEAR(p->body.header.position[0], datagen::SampleHubAt(datagen::SAMPLE_HUB_START_CELL[0]), 2.0f)
        << "at the hub's start";
    EXPECT_NEAR(p->body.header.position[2], datagen::SampleHubAt(datagen::SAMPLE_HUB_START_CELL[1]), 2.0f)
        << "at the hub's start";
    EXPECT_NEAR(p->body.header.position[1], 0.0f, 1.0f) << "the body stands on the floor";
    EXPECT_NEAR(p->eyeHeight, EYE_HEIGHT, 16.0f) << "the eye over the feet (with the idle bob)";
    EXPECT_NEAR(std::fabs(p->body.yaw), 3.14159f, 0.2f) << "the start faces into the hub";

    plat::Surface last;
    ASSERT_TRUE(plat::SurfaceReadPng((frames / "frame000620.png").string(), last));
    EXPECT_GT(LowerHalfDrawn(last), 0.9) << "the lower half shows the floor and the land round the hub";
    fs::remove_all(frames);
    fs::remove(script);
    fs::remove(ini);
}

} // namespace
