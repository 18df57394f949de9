// loopsounds_test.cpp -- the player's two looping-sound slots on the sound engine's loop records.
#include "player_fixture.h"

#include "audio/soundengine.h"

namespace {

// The loop records on the engine's active list.
int32_t ActiveLoops()
{
    // Walks the engine's active list from its head until a null next link, so the count is zero
    // when no loop is playing.
    int32_t n = 0;
    for (const SoundLoopRecord* r = GetSoundLoops()->active; r != nullptr; r = r->next) ++n;
    return n;
}

} // namespace

TEST_F(PlayerTest, LoopSlotsStopTheOldLoopAndHoldWhilePausedOrChanging)
{
    // Slot 0 keeps a loop record whose handle must equal the one the play log noted for effect
    // 424, so the slot and the engine's voice are the same sound.
    PlayerLoopSoundStart0(&p(), 424);
    SoundLoopRecord* first = p().loopSounds[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->effectId, 424);
    EXPECT_GE(first->handle, 0) << "the engine played it";
    const SoundPlayNote* played = SoundPlayLogFind(424);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->handle, first->handle);

    // Starting into an occupied slot stops the old loop first, so the active list still holds one
    // record rather than two.
    PlayerLoopSoundStart0(&p(), 425);
    EXPECT_EQ(ActiveLoops(), 1) << "an occupied slot stops first";
    EXPECT_EQ(p().loopSounds[0]->effectId, 425);

    // Both starts are ignored while paused and again while a level change is pending;
    // transitionState is reset afterwards so the later starts go through.
    g_GameState.paused = 1;
    PlayerLoopSoundStart0(&p(), 426);
    PlayerLoopSoundStart1(&p(), 426);
    g_GameState.paused = 0;
    RequestLevelChange(&g_WorldState, 2000, 0);
    PlayerLoopSoundStart0(&p(), 427);
    g_WorldState.transitionState = 0;
    EXPECT_EQ(p().loopSounds[0]->effectId, 425) << "paused or a change pending leaves the slot";
    EXPECT_EQ(p().loopSounds[1], nullptr);
    EXPECT_EQ(ActiveLoops(), 1);

    PlayerLoopSoundStart1(&p(), 425);
    EXPECT_EQ(ActiveLoops(), 2);
    // Stops both slots together, emptying the slots and the engine's active list.
    PlayerStopLoopSounds(&p());
    EXPECT_EQ(p().loopSounds[0], nullptr);
    EXPECT_EQ(p().loopSounds[1], nullptr);
    EXPECT_EQ(ActiveLoops(), 0);

    // Stop calls on slots that are already null must leave the count at zero.
    PlayerLoopSoundStop1(&p());
    PlayerLoopSoundStop0(&p());
    PlayerStopLoopSounds(&p());
    EXPECT_EQ(ActiveLoops(), 0) << "stopping empty slots is harmless";
}

TEST_F(PlayerTest, LoopsFollowTheSlotsPointAndPauseAndResumeOnTheEngine)
{
    p().body.header.position[0] = 512.0f;
    p().body.header.position[2] = -256.0f;
    PlayerLoopSoundStart0(&p(), 424);
    PlayerLoopSoundStart1(&p(), 425);
    const SoundLoopRecord* idle = p().loopSounds[0];
    const SoundLoopRecord* fire = p().loopSounds[1];
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(fire, nullptr);
    // The view may give no eye point, so the expected follow point falls back to the body for slot
    // 1 and the weapon actor for slot 0.
    const float* eye = ViewEyePoint(p().view);
    const float* slot1 = eye != nullptr ? eye : p().body.header.position;
    EXPECT_EQ(fire->follow, slot1) << "slot 1 follows the eye, else the body";
    EXPECT_EQ(idle->follow, eye != nullptr ? eye : p().weaponActor.header.position);
    const SoundHandle before[2] = {idle->handle, fire->handle};

    // Pausing keeps the loop records but silences their voices; resuming plays each again, so both
    // handles must be newer than the later of the old ones.
    SoundLoopsPause(GetSoundLoops());
    EXPECT_EQ(SoundHandleVoices(before[0]) + SoundHandleVoices(before[1]), 0);
    const int32_t plays = SoundPlayLogCount();
    SoundLoopsResume(GetSoundLoops());
    EXPECT_EQ(SoundPlayLogCount() - plays, 2) << "resuming plays both loops again";
    EXPECT_GT(idle->handle, before[1]);
    EXPECT_GT(fire->handle, before[1]);
}
