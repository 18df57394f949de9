// loopsounds_test.cpp -- the player's two looping-sound slots.
#include "player_fixture.h"

TEST_F(PlayerTest, LoopSlotsStopTheOldLoopAndHoldWhilePausedOrChanging)
{
    PlayerLoopSoundStart0(&p(), 424);
    SoundLoopRecord* first = p().loopSounds[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PlayerLoopEffect(first), 424);

    PlayerLoopSoundStart0(&p(), 425);
    EXPECT_EQ(StandInCount("SoundLoopStop"), 1) << "an occupied slot stops first";
    EXPECT_EQ(StandInLastArgument("SoundLoopStop", -1), 424);
    EXPECT_EQ(PlayerLoopEffect(p().loopSounds[0]), 425);

    g_GameState.paused = 1;
    PlayerLoopSoundStart0(&p(), 426);
    PlayerLoopSoundStart1(&p(), 426);
    g_GameState.paused = 0;
    LevelChangePendingStandInSet(1);
    PlayerLoopSoundStart0(&p(), 427);
    LevelChangePendingStandInSet(0);
    EXPECT_EQ(PlayerLoopEffect(p().loopSounds[0]), 425) << "paused or a change pending leaves the slot";
    EXPECT_EQ(p().loopSounds[1], nullptr);
    EXPECT_EQ(StandInCount("SoundLoopStart"), 2);

    PlayerLoopSoundStart1(&p(), 430);
    PlayerStopLoopSounds(&p());
    EXPECT_EQ(p().loopSounds[0], nullptr);
    EXPECT_EQ(p().loopSounds[1], nullptr);
    EXPECT_EQ(StandInCount("SoundLoopStop"), 3);

    PlayerLoopSoundStop1(&p());
    PlayerLoopSoundStop0(&p());
    PlayerStopLoopSounds(&p());
    EXPECT_EQ(StandInCount("SoundLoopStop"), 3) << "stopping empty slots is harmless";
}
