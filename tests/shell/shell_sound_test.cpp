// shell_sound_test.cpp -- WinMain in-process with the sound updated by the main thread's timer
// (-soundThread) while the game thread plays the sample pad script through the title menu, a new
// game, a saved game restored and its level loaded again. Under ThreadSanitizer the run is the
// check that the timer's update reads only what the game thread handed the sound engine.
#include "shell_fixture.h"

#include "audio/soundengine.h"
#include "input/input.h"
#include "menus/menus.h"
#include "menus/saverecords.h"
#include "support/loads_at_once.h"

namespace {

// The sample pad script saves the game at frame 1342 and loads it again at 1480; the level it
// restores is loaded by frame 1510.
constexpr int32_t FRAMES_PAST_THE_RESTORED_LEVEL = 1530;

class ShellSound : public ShellRunTest {
protected:
    void TearDown() override
    {
        InputScriptClear();
        ShellRunTest::TearDown();
    }
};

TEST_F(ShellSound, TheTimersUpdateRunsThroughARestoredSavesLevelLoad)
{
    SetShellDriverResolve(nullptr);   // the null driver of the program's folder, as a headless run
    const LoadsAtOnce loadsAtOnce;    // the script's presses meet the same modes under any load
    ASSERT_EQ(InputScriptLoad(TreePath("pads/title_menu.txt").c_str()), 1);
    SetFrameQuitLimit(FRAMES_PAST_THE_RESTORED_LEVEL);
    g_RestoredLevelSlot = -1;
    g_SavedGameWaiting = 0;
    EXPECT_EQ(Run("-SkipConfig -soundThread"), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(g_RestoredLevelSlot, 0) << "no saved game restored";
    EXPECT_EQ(g_SavedGameWaiting, 0) << "the restored game's level never loaded";
    EXPECT_TRUE(TraceHas("StopSoundTimer"));
    // The game thread never updates the engine in this mode: its ticks are the timer's.
    EXPECT_GT(g_SoundEngine.tick, 0u);
}

} // namespace
