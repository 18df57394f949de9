// menu_run_test.cpp -- the whole frame loop with the null render driver and the sample data image,
// driven by a pad script: through the title menu into play, and the settings it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/requests.h"
#include "base/settingsfile.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/sample.h"
#include "game/gamemodes.h"
#include "game/gamethread.h"
#include "input/input.h"
#include "menus/menus.h"
#include "platform/kernel/kernel.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "thread_run.h"

namespace {

namespace fs = std::filesystem;

class MenuRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommandLine();
        image_ = datagen::BuildSampleDataImage();
        ASSERT_NO_FATAL_FAILURE(BindNullDriverWithSampleImage(image_));
        // The ini and script names carry the process id, so runs in separate processes use
        // separate files.
        ini_ = fs::temp_directory_path() / ("ulmar-menurun-" + std::to_string(::getpid()) + ".ini");
        script_ = fs::temp_directory_path() / ("ulmar-menurun-" + std::to_string(::getpid()) + ".pad");
        // Removing any old ini means the run begins with no settings file, and the one read back
        // is the one this run wrote.
        fs::remove(ini_);
        SetSettingsFile(ini_.string().c_str());
        ClearQuitRequest();
    }

    void TearDown() override
    {
        InputScriptClear();
        fs::remove(script_);
        SetSettingsFile(nullptr);
        UnbindRenderDriver();
        fs::remove(ini_);
        ClearQuitRequest();
    }

    std::vector<ModeLogEntry> Run(const std::string& script, int32_t passes)
    {
        // The temporary stream is flushed and closed at the end of the statement, before
        // InputScriptLoad reads the file.
        std::ofstream(script_, std::ios::binary) << script;
        EXPECT_EQ(InputScriptLoad(script_.string().c_str()), 1);
        EXPECT_EQ(InputScriptErrorCount(), 0);
        // Game state and the menu list are reset before each run, so every script starts from the
        // same point.
        g_GameState = {};
        MenuListInit(&g_MenuPages);
        // A program starts with an empty cheat entry; an earlier run in this process may have
        // typed into it.
        CheatEntryResetText();
        return RunGameThreadPasses(passes);
    }

    // Returns the whole ini as text; a missing file gives an empty string, so the finds below
    // fail.
    std::string Ini() const
    {
        std::ifstream in(ini_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    datagen::Bytes image_;
    fs::path ini_;
    fs::path script_;
};

TEST_F(MenuRun, ThroughTheTitleMenuIntoPlayWithTheDifficultySetToHard)
{
    const std::vector<ModeLogEntry> log = Run(datagen::SampleMenuPadScript(), 1400);
    // log.size() stands for "not found"; the loop keeps the first title-menu entry only.
    size_t title = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].mode == MODE_TITLE_MENU && title == log.size()) title = i;
    }
    ASSERT_LT(title, log.size()) << "the title menu was never reached";
    bool play = false;
    // Only gameplay entered after the first title menu counts, not any earlier play such as an
    // attract demo.
    for (size_t i = title + 1; i < log.size(); ++i) play = play || log[i].mode == MODE_GAMEPLAY;
    EXPECT_TRUE(play) << "no play after the title menu";
    EXPECT_NE(Ini().find("Difficulty=Hard"), std::string::npos) << Ini();
    // The difficulty written as Hard is held in the settings as 32.
    EXPECT_EQ(g_GameState.settings.difficulty, 32);
    EXPECT_EQ(g_GameState.settings.unlockedCheats, 0xFFFFFFFFu) << "the code typed on the enter cheat page";
    EXPECT_EQ(QuitRequested(), 0);
}

TEST_F(MenuRun, ExitToWindowsYesRequestsTheEndOfTheProgram)
{
    // The sample exit script answers yes on the exit page, so the run ends with the quit request
    // raised.
    Run(datagen::SampleExitPadScript(), 1400);
    EXPECT_EQ(QuitRequested(), 1);
}

} // namespace
