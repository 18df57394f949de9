// soft_run.h -- the game thread run on the sample data with the software driver writing its
// pictures (HubRun: a pad script played with a hook on the gameplay updates), and the reading of
// those pictures: the share of the lower half that is drawn and the horizontal pan of a band of
// rows between two pictures.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/requests.h"
#include "data/dataimage.h"
#include "datagen/sample.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "menus/menus.h"
#include "platform/ui/surface.h"
#include "player/player.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/temp_settings.h"
#include "thread_run.h"

// The sample pad script's way into a new game: past the legal screen and the title picture,
// "start game", then "new game" (the last line is at frame 452).
inline std::string NewGameScript()
{
    const std::string briefing = datagen::SampleBriefingPadScript();
    const std::string last = "452 0000 0 0\n";
    const size_t end = briefing.find(last);
    return end == std::string::npos ? std::string() : briefing.substr(0, end + last.size());
}

// Binds the software driver built beside the program, writing every nth frame into folder.
inline void BindSoftDriver(const datagen::Bytes& image, const std::filesystem::path& folder, int32_t every)
{
    setenv("VIDEO_SOFT_DIR", folder.c_str(), 1);
    setenv("VIDEO_SOFT_EVERY", std::to_string(every).c_str(), 1);
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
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

inline void UnbindSoftDriver()
{
    UnbindRenderDriver();
    unsetenv("VIDEO_SOFT_DIR");
    unsetenv("VIDEO_SOFT_EVERY");
}

// A run of the game thread on the sample data with the software driver, played through a pad
// script, with an optional hook on the gameplay mode's update: it sees the player after every
// update and may place it. The run keeps the data image and has a settings file of its own; the
// folder holds the pictures, every `every`th frame (with the software driver; with every 0 the
// null driver draws nothing). Everything is put back and removed when the run goes.
class HubRun {
public:
    using Hook = void (*)(PlayerRecord* player);

    // every 0: the null driver, which draws nothing (a run that only watches the play).
    HubRun(const std::string& name, datagen::Bytes image, int32_t every) : image_(std::move(image)), soft_(every > 0)
    {
        const std::string id = std::to_string(::getpid());
        folder_ = std::filesystem::temp_directory_path() / ("ulmar-" + name + "-" + id);
        script_ = std::filesystem::temp_directory_path() / ("ulmar-" + name + "-" + id + ".pad");
        std::filesystem::remove_all(folder_);
        ResetCommandLine();
        ClearQuitRequest();
        if (soft_) {
            BindSoftDriver(image_, folder_, every);
        } else {
            BindNullDriverWithSampleImage(image_);
        }
    }
    ~HubRun()
    {
        if (soft_) {
            UnbindSoftDriver();
        } else {
            UnbindRenderDriver();
        }
        ResetCommandLine();
        std::filesystem::remove_all(folder_);
        std::filesystem::remove(script_);
    }
    HubRun(const HubRun&) = delete;
    HubRun& operator=(const HubRun&) = delete;

    // Plays the pad script for `passes` passes of the game thread, the hook (when given) called
    // after each gameplay update.
    void Play(const std::string& pad, int32_t passes, Hook hook)
    {
        std::ofstream(script_, std::ios::binary) << pad;
        ASSERT_EQ(InputScriptLoad(script_.string().c_str()), 1);
        s_Hook = hook;
        s_Original = g_GameModeTable[MODE_GAMEPLAY].update;
        g_GameModeTable[MODE_GAMEPLAY].update = Update;
        g_GameState = {};
        MenuListInit(&g_MenuPages);
        // A run that writes many pictures takes long on a loaded machine.
        EXPECT_FALSE(RunGameThreadPasses(passes, WAIT_CAP_MS).empty());
        g_GameModeTable[MODE_GAMEPLAY].update = s_Original;
        InputScriptClear();
    }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    static constexpr int32_t WAIT_CAP_MS = 900000;

    static void Update(GameState* state)
    {
        s_Original(state);
        if (PlayerRecord* p = PlayersFirst(&g_Players); p != nullptr && s_Hook != nullptr) s_Hook(p);
    }

    static inline Hook s_Hook = nullptr;
    static inline GameModeHandler s_Original = nullptr;
    TempSettingsFile settings_;
    datagen::Bytes image_;   // the data image the game reads while the run lives
    bool soft_;
    std::filesystem::path folder_;
    std::filesystem::path script_;
};

inline std::filesystem::path FramePath(const std::filesystem::path& folder, uint32_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame%06u.png", frame);
    return folder / name;
}

// The share of the picture's lower half that is not the clear colour (black).
inline double LowerHalfDrawn(const plat::Surface& s)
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

// The brightness of each column over rows y0..y1 (exclusive).
inline std::vector<double> ColumnBand(const plat::Surface& s, int32_t y0, int32_t y1)
{
    std::vector<double> band(static_cast<size_t>(s.width), 0.0);
    for (int32_t x = 0; x < s.width; ++x) {
        for (int32_t y = y0; y < y1; ++y) {
            const uint32_t p = plat::SurfacePixel(s, x, y);
            band[static_cast<size_t>(x)] += static_cast<double>((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF));
        }
    }
    return band;
}

// How far the band's picture moved to the right from a to b, in pixels (negative: to the left):
// the shift that matches them best over at least half the width.
inline int32_t BandPan(const std::vector<double>& a, const std::vector<double>& b, int32_t most)
{
    const int32_t n = static_cast<int32_t>(a.size());
    int32_t best = 0;
    double bestError = -1.0;
    for (int32_t shift = -most; shift <= most; ++shift) {
        double error = 0.0;
        int32_t count = 0;
        for (int32_t x = 0; x < n; ++x) {
            const int32_t xb = x + shift;
            if (xb < 0 || xb >= n) continue;
            const double d = a[static_cast<size_t>(x)] - b[static_cast<size_t>(xb)];
            error += d * d;
            count += 1;
        }
        if (count < n / 2) continue;
        error /= count;
        if (bestError < 0.0 || error < bestError) {
            bestError = error;
            best = shift;
        }
    }
    return best;
}
