// soundengine_test.cpp -- the sound-effects engine: play refusals, program choice, stops and
// delayed layers, voice stealing through the pending list, layers past the bank and by chance,
// persistent sample substitutions, the looping-sound records, the flags a delayed layer takes, and
// plays against engine updates on two threads under the lock.
#include <atomic>
#include <cmath>
#include <thread>

#include "audio/audio.h"
#include "base/gamewords.h"
#include "support/standin.h"
#include "engine_fixture.h"
#include "support/quiet_sound_engine.h"

namespace {

using datagen::SoundProgramWriter;

// ---- Plays ------------------------------------------------------------------------------------

TEST_F(SoundEngineTest, SeventhPlayOfASmallIdIsRefusedLargerIdsAreNotLimited)
{
    SoundProgramWriter table;
    table.programs = {Program(10, {Layer(1)}), Program(300, {Layer(2)})};
    Start(table);
    // Each accepted play returns the next handle, so the six plays of effect 10 return 1 through
    // 6, and the seventh is refused with -1 without using up a handle.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(SoundPlay(10), i + 1);
    EXPECT_EQ(SoundPlay(10), -1);
    // Effect 300 is not held to that limit: all eight further plays return a handle.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_GE(SoundPlay(300), 0) << i;
    // The refused play took no handle, so the last of the eight plays of 300 got handle 14 (six
    // plus eight), and its single layer holds exactly one voice.
    EXPECT_EQ(VoicesOf(14).size(), 1u);
}

TEST_F(SoundEngineTest, SmallIdsNeverRepeatAProgramAndASingleProgramAlwaysPlays)
{
    // Samples past the bank: the plays choose programs but take no voices.
    SoundProgramWriter table;
    table.programs = {Program(20, {Layer(999)}), Program(20, {Layer(999)}),
                      Program(20, {Layer(999)}), Program(21, {Layer(999)})};
    Start(table);
    // Starting from -1 lets the first play of effect 20 choose any of its three programs.
    int32_t previous = -1;
    for (int32_t i = 0; i < 60; ++i) {
        ASSERT_GE(SoundPlay(20), 0);
        // lastProgram holds the table index of the chosen program, so two plays of effect 20 in a
        // row must land on different indices.
        EXPECT_NE(g_SoundEngine.lastProgram, previous) << i;
        previous = g_SoundEngine.lastProgram;
        ASSERT_GE(SoundPlay(21), 0);
        // Effect 21 has one program, at table index 3, so the no-repeat rule cannot turn it away
        // and it is chosen on every play.
        EXPECT_EQ(g_SoundEngine.lastProgram, 3);
        previous = 3;
    }
}

TEST_F(SoundEngineTest, WeightsPickByTheRandomRemainder)
{
    SoundProgramWriter table;
    table.programs = {Program(30, {Layer(999)}, 1), Program(30, {Layer(999)}, 1),
                      Program(30, {Layer(999)}, 2)};
    Start(table);
    // Every remainder 0 to 39 is tried. By the expected mapping, remainders 0 to 10 choose index
    // 0, 11 to 20 choose index 1, and 21 to 39 choose index 2. For example, 10 gives 0, 11 gives 1
    // and 21 gives 2.
    for (int32_t r = 0; r < 40; ++r) {
        // A state whose next draw leaves remainder r of the weight sum 40.
        uint32_t seed = 0;
        // Seeds are searched upward from 0 until one gives remainder r. RandomInt advances
        // g_RandomState, so the state is set again afterwards so that SoundPlay makes that same
        // draw.
        for (;; ++seed) {
            g_RandomState = seed;
            if (RandomInt() % 40 == r)
                break;
        }
        g_RandomState = seed;
        // Clearing the last choice keeps the previous round's program from being excluded by the
        // no-repeat rule.
        g_SoundEngine.lastProgram = -1;
        ASSERT_GE(SoundPlay(30), 0);
        const int32_t expected = r <= 10 ? 0 : (r <= 20 ? 1 : 2);
        EXPECT_EQ(g_SoundEngine.lastProgram, expected) << "remainder " << r;
    }
}

TEST_F(SoundEngineTest, StopsCountVoicesAndDropDelayedLayers)
{
    SoundProgramWriter table;
    // The second layer of 300 does not start at once; it waits in the pending list, so a single
    // pending entry is expected.
    table.programs = {Program(300, {Layer(1), Layer(2, 50, 5)}), Program(301, {})};
    Start(table);
    const SoundHandle h = SoundPlay(300);
    ASSERT_GE(h, 0);
    EXPECT_EQ(SoundPendingCount(), 1);
    // Stopping handle -1 finds no voices and leaves the pending layer alone.
    EXPECT_EQ(SoundStop(-1), 0);
    EXPECT_EQ(SoundPendingCount(), 1) << "-1 changes nothing";
    // The return value counts the one started voice. Stopping the handle also drops its waiting
    // layer.
    EXPECT_EQ(SoundStop(h), 1);
    EXPECT_EQ(SoundPendingCount(), 0);
    // The voice is not freed on the spot; it only carries a stop request until later updates.
    EXPECT_EQ(VoicesOf(h)[0]->stopRequested, 1);

    // A program without layers is refused and does not count.
    const SoundHandle counter = g_SoundEngine.handleCounter;
    EXPECT_EQ(SoundPlay(301), -1);
    EXPECT_EQ(g_SoundEngine.handleCounter, counter);
    EXPECT_EQ(SoundPlay(302), -1) << "no program";
}

TEST_F(SoundEngineTest, RefusedPlaysKeepTheNonPositionalSetting)
{
    SoundProgramWriter table;
    table.programs = {Program(1100, {Layer(1)})};
    Start(table);
    // While the muffle is set, effect 1100 is refused under either non-positional setting.
    SoundSetMuffle(1);
    for (int32_t flag : {0, 1}) {
        SoundSetNonPositional(flag);
        EXPECT_EQ(SoundPlay(1100), -1);
        // A refused play leaves the non-positional flag exactly as the caller set it.
        EXPECT_EQ(g_SoundEngine.nonPositional, flag);
    }
    // Once the muffle is cleared, the same effect plays again.
    SoundSetMuffle(0);
    EXPECT_GE(SoundPlay(1100), 0);
}

// ---- Stealing ---------------------------------------------------------------------------------

TEST_F(SoundEngineTest, OnlyALowerPriorityVoiceIsStolenAndItsLayerStartsWithinSixteenTicks)
{
    struct Case {
        int8_t busy, incoming;
        bool stolen;
    };
    // Only busy 40 against incoming 50 leads to a steal. Equal priorities, a higher busy priority,
    // and the pair 100 and 110 all leave the busy voices untouched.
    const Case cases[] = {{50, 50, false}, {60, 50, false}, {100, 110, false}, {40, 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy);
        // Each case starts from a released engine, so voices and pending entries from the previous
        // case do not carry over.
        ReleaseSound();
        SoundProgramWriter table;
        table.programs = {Program(300, {Layer(1, c.busy)}), Program(301, {Layer(2, c.incoming)})};
        Start(table);
        // Fill every voice with effect 300, one voice per play, so the second effect can only get
        // a voice by stealing one.
        for (int32_t i = 0; i < SOUND_VOICES; ++i)
            ASSERT_EQ(VoicesOf(SoundPlay(300)).size(), 1u);
        const SoundHandle h = SoundPlay(301);
        ASSERT_GE(h, 0);
        // A steal does not hand the voice over at once: the incoming layer waits in the pending
        // list while the busy voice is stopped.
        EXPECT_EQ(SoundPendingCount(), c.stolen ? 1 : 0);
        if (!c.stolen) {
            EXPECT_TRUE(VoicesOf(h).empty());
            continue;
        }
        int32_t updates = 0;
        // The loop allows up to 20 updates so that a late start is counted, not hidden; the
        // expectation is that it starts within 16.
        while (VoicesOf(h).empty() && updates < 20) {
            Update();
            ++updates;
        }
        EXPECT_LE(updates, 16);
        ASSERT_EQ(VoicesOf(h).size(), 1u);
        // The layer must end up on a real voice, not on the deferred marker.
        EXPECT_NE(VoicesOf(h)[0]->index, SOUND_DEFERRED_VOICE);
        EXPECT_EQ(SoundPendingCount(), 0);
    }
}

TEST_F(SoundEngineTest, AStolenVoicesLayerThatWaitsSixteenTicksIsDropped)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(1, 40)}), Program(301, {Layer(2, 50)})};
    Start(table, 30, 22050);   // the busy voices outlast the wait
    for (int32_t i = 0; i < SOUND_VOICES; ++i)
        SoundPlay(300);
    const SoundHandle h = SoundPlay(301);
    ASSERT_EQ(SoundPendingCount(), 1);
    // Twenty-one ticks pass while every busy voice is still sounding, which is more than the
    // sixteen-tick wait. The pending entry is gone without having started.
    Update(20);
    Update(1);
    EXPECT_EQ(SoundPendingCount(), 0);
    // More updates confirm that the dropped layer never gets a voice later.
    for (int32_t i = 0; i < 4; ++i)
        Update(1);
    EXPECT_TRUE(VoicesOf(h).empty());
}

// ---- Substitutions ----------------------------------------------------------------------------

TEST_F(SoundEngineTest, SampleSubstitutionsByProgramLast)
{
    // Program i plays effect 1000 + i; a few programs hold the samples that are rewritten.
    SoundProgramWriter table;
    for (uint32_t i = 0; i < 946; ++i)
        table.programs.push_back(Program(1000 + i, {Layer(1)}));
    table.programs[822].layers = {Layer(27)};
    table.programs[866].layers = {Layer(884)};
    table.programs[926].layers = {Layer(62)};
    table.programs[938].layers = {Layer(884)};
    table.programs[5].layers = {Layer(27)};
    // The bank holds 920 samples of length 100.
    Start(table, 920, 100);

    // The first play of program 822 skips its sample-27 layer, so the handle has no voice. The
    // play also rewrites that layer's sample in the table itself.
    const SoundHandle skipped = SoundPlay(1822);
    ASSERT_GE(skipped, 0);
    EXPECT_TRUE(VoicesOf(skipped).empty()) << "a sample-27 layer is skipped on that play";
    EXPECT_EQ(SoundProgramAt(822)->layers[0].sampleId, 913);
    struct Case {
        int32_t effect;
        int32_t sample;
    };
    // The substitution depends on the program, not only on the sample. Sample 884 becomes 913
    // under program 866 but 915 under program 938. Sample 27 becomes 913 under program 822 but
    // stays 27 under program 5.
    const Case cases[] = {{1822, 913}, {1866, 913}, {1926, 914}, {1938, 915}, {1005, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        const std::vector<SoundVoice*> voices = VoicesOf(SoundPlay(c.effect));
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(voices[0]->sampleId, c.sample);
    }
}

// ---- Loops ------------------------------------------------------------------------------------

TEST_F(SoundEngineTest, LoopRecordsPauseResumeCheckAndRelease)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(1)})};
    Start(table);
    SoundLoopRecord records[2];
    SoundLoopList list;
    // The list can hold only the two records given here, so a third start has no record to take.
    SoundLoopListInit(&list, records, 2);
    const float at[3] = {0.0f, 0.0f, 0.0f};
    SoundLoopRecord* a = SoundLoopStart(&list, 300, at, nullptr, 77);
    SoundLoopRecord* b = SoundLoopStart(&list, 300, at, nullptr, 78);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SoundLoopStart(&list, 300, at, nullptr, 79), nullptr) << "no free record";
    // The first start passes owner 77 on to its voice.
    EXPECT_EQ(VoicesOf(a->handle)[0]->owner, 77);

    // Pausing stops the loops' voices; three updates let them free up, so the old handle has no
    // voices left.
    SoundLoopsPause(&list);
    for (int32_t i = 0; i < 3; ++i)
        Update();
    const SoundHandle paused = a->handle;
    EXPECT_EQ(SoundHandleVoices(paused), 0);
    // A check during the pause must not mistake the silenced loops for finished ones and clear
    // them.
    SoundLoopsCheck(&list);
    EXPECT_EQ(a->handle, paused) << "a check while paused changes nothing";
    EXPECT_EQ(a->effectId, 300);

    // Resuming starts each loop again under a new handle, and the new voice has owner -1 instead
    // of 77.
    SoundLoopsResume(&list);
    ASSERT_NE(a->handle, paused);
    EXPECT_EQ(VoicesOf(a->handle)[0]->owner, -1);
    // Only b is stopped, so the next check should clear b and keep a.
    SoundStop(b->handle);
    for (int32_t i = 0; i < 3; ++i)
        Update();
    // The check finds b's handle silent and clears its handle and effect to -1, while a keeps
    // effect 300.
    SoundLoopsCheck(&list);
    EXPECT_EQ(a->effectId, 300);
    EXPECT_EQ(b->handle, -1);
    EXPECT_EQ(b->effectId, -1);
    EXPECT_EQ(list.active != nullptr, true) << "a silent record stays active";

    // Stopping a null record stops nothing.
    EXPECT_EQ(SoundLoopStop(&list, nullptr), 0);
    // Release empties the active list and gives both records back, so they cannot be stopped
    // through the list and two new starts succeed again.
    SoundLoopsRelease(&list);
    EXPECT_EQ(list.active, nullptr);
    EXPECT_EQ(SoundLoopStop(&list, a), 0) << "no longer active";
    EXPECT_EQ(a->handle, -1);
    EXPECT_NE(SoundLoopStart(&list, 300, at, nullptr, -1), nullptr);
    EXPECT_NE(SoundLoopStart(&list, 300, at, nullptr, -1), nullptr);
}

// ---- Flags of delayed layers and the bank bound -----------------------------------------------

TEST_F(SoundEngineTest, ADelayedLayerTakesTheFlagsOfItsOwnPlay)
{
    SoundProgramWriter table;
    // Every layer here has a delay of 2, so each play goes through the pending list before it gets
    // a voice.
    table.programs = {Program(120, {Layer(1, 50, 2)}), Program(300, {Layer(2, 50, 2)}),
                      Program(438, {Layer(3, 50, 2)})};
    Start(table);
    SoundSetAmbient(120);
    // Plays the effect, then runs at most three updates until the delayed layer has a voice.
    const auto startDelayed = [](int32_t effect) {
        const SoundHandle h = SoundPlay(effect);
        for (int32_t i = 0; i < 3 && VoicesOf(h).empty(); ++i)
            Update();
        return h;
    };
    // The ambient voice's record goes back to the free list, and the next delayed layer gets it.
    ASSERT_EQ(VoicesOf(startDelayed(120)).size(), 1u);
    const SoundHandle h = startDelayed(300);
    ASSERT_EQ(VoicesOf(h).size(), 1u);
    // The record that the ambient voice used does not pass its ambient flag on to the voice of
    // effect 300.
    EXPECT_EQ(VoicesOf(h)[0]->ambient, 0);
    // Further updates would end an ambient voice whose effect is not the ambient one, so surviving
    // them shows that the flag really is clear.
    for (int32_t i = 0; i < 3; ++i)
        Update();
    ASSERT_EQ(VoicesOf(h).size(), 1u) << "lives past its first updates";
    EXPECT_EQ(VoicesOf(h)[0]->stopRequested, 0);

    // A delayed unmuffled effect plays at full volume under the muffle.
    SoundSetMuffle(1);
    const SoundHandle loud = startDelayed(438);
    ASSERT_EQ(VoicesOf(loud).size(), 1u);
    // The delayed layer takes the muffle setting of its own play, so the voice is not eligible for
    // muffling.
    EXPECT_EQ(VoicesOf(loud)[0]->muffleEligible, 0);
    EXPECT_EQ(ChannelVolume(VoicesOf(loud)[0]), 0);
}

TEST_F(SoundEngineTest, ASamplePastTheProgramCountButInsideTheBankPlays)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(5)}), Program(301, {Layer(30)})};
    // The bank holds 30 samples, numbered 0 to 29, while the table has only two programs.
    Start(table, 30);
    ASSERT_EQ(VoicesOf(SoundPlay(300)).size(), 1u);
    // Sample 5 is valid because it lies inside the bank, even though there are only two programs.
    EXPECT_EQ(VoicesOf(SoundPlay(300))[0]->sampleId, 5);
    EXPECT_TRUE(VoicesOf(SoundPlay(301)).empty()) << "past the bank";
}

// With every voice busy, a layer whose sample is one past the bank's last (its id equal to the
// bank's count) is refused before any voice is chosen: it stops none and gets none. The bank's
// last sample, at the same priority, does take one of the busy voices.
TEST_F(SoundEngineTest, ALayerPastTheBankStopsNoBusyVoice)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(1, 40)}), Program(301, {Layer(30, 50)}), Program(302, {Layer(29, 50)})};
    Start(table, 30);
    for (int32_t i = 0; i < SOUND_VOICES; ++i)
        ASSERT_EQ(VoicesOf(SoundPlay(300)).size(), 1u) << i;
    const SoundHandle past = SoundPlay(301);
    EXPECT_TRUE(VoicesOf(past).empty());
    EXPECT_EQ(SoundPendingCount(), 0);
    // All voice records are checked for stop requests, but only the first SOUND_VOICES were
    // filled, so only those are checked for effect 300.
    for (int32_t v = 0; v < SOUND_VOICE_RECORDS; ++v) {
        EXPECT_EQ(SoundEngineVoice(v)->stopRequested, 0) << "voice " << v;
        if (v < SOUND_VOICES) {
            EXPECT_EQ(SoundEngineVoice(v)->effectId, 300) << "voice " << v;
        }
    }
    // Sample 29 is inside the bank, and priority 50 against the busy 40 makes it steal a voice.
    SoundPlay(302);
    EXPECT_EQ(SoundPendingCount(), 1) << "the last sample steals a voice";
}

// A layer starts by its chance: when the second random generator's draw modulo 100 is below the
// chance. Chance 0 never starts a voice and chance 100 always does.
TEST_F(SoundEngineTest, ALayersChanceDecidesWhetherItStarts)
{
    const uint8_t chances[] = {0, 1, 40, 99, 100};
    SoundProgramWriter table;
    for (uint32_t i = 0; i < 5; ++i) {
        datagen::SoundLayerDesc layer = Layer(1);
        layer.chance = chances[i];
        table.programs.push_back(Program(300 + i, {layer}));
    }
    Start(table, 30, 16);   // samples that end at the next update
    for (uint32_t i = 0; i < 5; ++i) {
        // The remainders lie on each side of the chance boundaries 1, 40 and 100.
        for (const int32_t remainder : {0, 1, 39, 40, 98, 99}) {
            SCOPED_TRACE(testing::Message() << "chance " << int{chances[i]} << ", draw " << remainder);
            // The same seed search as for the weights, but on the second generator. Its state is
            // set again so that the play makes the found draw.
            uint32_t seed = 0;
            for (;; ++seed) {
                g_RandomState2 = seed;
                if (RandomInt2() % 100 == remainder)
                    break;
            }
            g_RandomState2 = seed;
            const SoundHandle h = SoundPlay(static_cast<int32_t>(300 + i));
            ASSERT_GE(h, 0);
            // For example, chance 40 starts with draw 39 but not with draw 40; chance 0 never
            // starts and chance 100 always does.
            const bool starts = chances[i] == 100 || remainder < chances[i];
            EXPECT_EQ(VoicesOf(h).size(), starts ? 1u : 0u);
            // Stopping the handle and letting two updates pass frees the voice, so the next round
            // starts with every voice free.
            SoundStop(h);
            Update(2);
            ASSERT_TRUE(VoicesOf(h).empty()) << "the voice is free again";
        }
    }
}

// ---- Engine update and the small operations ----------------------------------------------------

TEST_F(SoundEngineTest, AmbientReplaysEveryFourTicksDuringPlayUnlessSwitchedOff)
{
    // The layer's sample lies past the bank: a replay counts as a play and takes no voice.
    SoundProgramWriter table;
    table.programs = {Program(120, {Layer(999)})};
    Start(table);
    struct Case {
        int32_t mode, killSwitch, replayOn, ambient, plays;
    };
    // Only gameplay mode, with the kill switch off, replays on and ambient 120, gives any replays:
    // two over the twelve updates. Every other case gives none.
    const Case cases[] = {{MODE_GAMEPLAY, 0, 1, 120, 2}, {MODE_GAMEPLAY, 1, 1, 120, 0},
                          {MODE_TITLE_MENU, 0, 1, 120, 0}, {MODE_GAMEPLAY, 0, 0, 120, 0},
                          {MODE_GAMEPLAY, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        // The trace packs mode, kill switch and replay setting into one number for each case.
        SCOPED_TRACE(c.mode * 100 + c.killSwitch * 10 + c.replayOn);
        // Reinitializing resets the handle counter and the tick, so each case counts its replays
        // from zero.
        SoundEngineInit();
        SoundTicks();
        g_GameModeNow = c.mode;   // what the game thread publishes after each pass
        g_CommandLine.ambientSoundsOff = c.killSwitch;
        SoundSetAmbient(c.ambient);
        if (c.replayOn == 0)
            SoundAmbientOff();
        for (int32_t i = 0; i < 12; ++i)
            Update();   // engine ticks 0..11 when each update looks
        // Each replay counts as a play and takes a handle, so the counter equals the number of
        // replays.
        EXPECT_EQ(g_SoundEngine.handleCounter, c.plays);
        EXPECT_EQ(g_SoundEngine.tick, 12u);
    }
}

TEST_F(SoundEngineTest, AnAmbientVoiceEndsWhenItsEffectIsNoLongerTheAmbientOne)
{
    SoundProgramWriter table;
    table.programs = {Program(40, {Layer(1)}), Program(120, {Layer(2)}), Program(300, {Layer(3)})};
    Start(table);
    // Voice is started as the ambient effect; other is a plain effect that the ambient rule does
    // not touch.
    SoundSetAmbient(120);
    SoundVoice* voice = VoicesOf(SoundPlay(120))[0];
    SoundVoice* other = VoicesOf(SoundPlay(300))[0];
    Update();
    EXPECT_EQ(voice->stopRequested, 0);
    SoundSetAmbient(40);
    Update();
    // Once the ambient effect changes to 40, the next update puts a stop request on the voice of
    // 120.
    EXPECT_EQ(voice->stopRequested, 1);
    EXPECT_EQ(other->stopRequested, 0);
}

TEST_F(SoundEngineTest, StopsByEffectOwnerGroupAndAllButOne)
{
    SoundProgramWriter table;
    // 301's layer carries group bit 0x1000; 302's layer is delayed and stays pending.
    table.programs = {Program(300, {Layer(1)}), Program(301, {Layer(2, 50, 0, 0x1000)}),
                      Program(302, {Layer(3, 50, 4)})};
    Start(table);
    struct Case {
        const char* name;
        void (*stop)();
        int32_t stopped300, stopped301;
        int32_t pendingLeft;
    };
    // The effect, owner and group stops reach only the matching voices and keep the pending layer.
    // Stopping all but 300 keeps the voice of 300 and also drops the pending layer.
    const Case cases[] = {
        {"effect", [] { SoundStopEffect(301); }, 0, 1, 1},
        {"owner", [] { SoundStopOwner(7); }, 1, 1, 1},
        {"group", [] { SoundStopGroup(0x1000); }, 0, 1, 1},
        {"all but 300", [] { SoundStopAll(300); }, 0, 1, 0},
    };
    // An owner gets one voice per effect: the second play of 301 for owner 7 gets none, while
    // owner 8 still gets one.
    EXPECT_EQ(VoicesOf(SoundPlayAt(301, 0, 0, 0, nullptr, 7)).size(), 1u);
    EXPECT_TRUE(VoicesOf(SoundPlayAt(301, 0, 0, 0, nullptr, 7)).empty()) << "one per owner";
    EXPECT_EQ(VoicesOf(SoundPlayAt(301, 0, 0, 0, nullptr, 8)).size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reinitializing before each case gives it fresh voices and an empty pending list.
        SoundEngineInit();
        SoundVoice* a = VoicesOf(SoundPlayAt(300, 0, 0, 0, nullptr, 7))[0];
        SoundVoice* b = VoicesOf(SoundPlayAt(301, 0, 0, 0, nullptr, 7))[0];
        // Effect 302 has no owner, so stopping owner 7 leaves its pending layer in place.
        SoundPlay(302);
        ASSERT_EQ(SoundPendingCount(), 1);
        c.stop();
        EXPECT_EQ(a->stopRequested, c.stopped300);
        EXPECT_EQ(b->stopRequested, c.stopped301);
        EXPECT_EQ(SoundPendingCount(), c.pendingLeft);
    }
    StandInClear();
    SoundSetEffectMix(0.5f);
    // A mix of 0.5 gives 20. A mix of 3.0 gives 40, not six times 20, so the addition goes no
    // higher than 40.
    EXPECT_EQ(g_SoundEngine.effectMixAddition, 20);
    SoundSetEffectMix(3.0f);
    EXPECT_EQ(g_SoundEngine.effectMixAddition, 40);
    QueueSpeechSamples(4, 3);
    // Stopping everything also clears the mix addition and the queued speech samples.
    SoundStopAll(-1);
    EXPECT_EQ(g_SoundEngine.effectMixAddition, 0);
    EXPECT_EQ(SpeechQueuedCount(), 0) << "speech stopped";
    LoadQuietSpeechRuns({614});
    g_GameState.settings.speechVolume = 200;
    SpeechPlay(614);
    EXPECT_EQ(SpeechCurrentPhrase(), 614);
    // For volume 200: (200/255)^0.333 is about 0.9223, times 5000 is about 4611.6, minus 5000 is
    // -388.4, and the cast truncates that to -388.
    EXPECT_EQ(g_SpeechStream.attenuation,
              static_cast<int32_t>(std::pow(200 / 255.0, 0.333) * 5000.0 - 5000.0))
        << "the settings' speech volume";
    StopSpeech();
}

// ---- Two threads --------------------------------------------------------------------------------

// Each engine update sets the music volume: the settings' music volume, scaled by a region's music
// volume when one is set (1-255); with none set (0) the setting holds as it is.
TEST_F(SoundEngineTest, MusicKeepsTheSettingsVolumeUnlessARegionScalesIt)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(1)})};
    Start(table);
    g_GameState.settings.musicVolume = 200;
    struct Case {
        int32_t region;
        int32_t volume;
    } cases[] = {{0, 200}, {255, 200}, {128, 200 * 128 / 255}, {0, 200}, {1, 0}};
    for (const Case& c : cases) {
        MusicSetVolume(c.region);
        Update();
        EXPECT_NEAR(CdMusicGain(), static_cast<float>(c.volume) / 255.0f, 1e-5f) << "region " << c.region;
        EXPECT_EQ(MusicVolumeOff(), c.volume == 0 ? 1 : 0) << "region " << c.region;
    }
    // Clearing the region keeps later tests from being scaled by it.
    MusicSetVolume(0);
}

TEST_F(SoundEngineTest, GameThreadPlaysAndMainThreadUpdatesShareTheLock)
{
    // With the sound thread switched on, Start sets up the lock that the two threads share.
    g_CommandLine.soundThread = 1;
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(1, 40), Layer(2, 50, 3)}), Program(301, {Layer(3, 60)})};
    Start(table);
    ASSERT_EQ(g_SoundEngine.lockInUse, 1);
    std::atomic<bool> done{false};
    // Runs updates again and again on a second thread while this thread plays and stops sounds.
    std::thread main([&done] {
        while (!done.load())
            SoundUpdate();
    });
    int32_t started = 0;
    for (int32_t i = 0; i < 400; ++i) {
        const SoundHandle h = SoundPlay(i % 3 == 0 ? 301 : 300);
        if (h >= 0)
            ++started;
        // Program 300 has two layers and 301 has one, so no handle ever holds more than two
        // voices.
        EXPECT_LE(SoundHandleVoices(h), 2);
        if (i % 5 == 0)
            SoundStop(h);
        if (i % 50 == 0)
            SoundStopAll(-1);
    }
    done.store(true);
    main.join();
    // The counter advances only for accepted plays, so it matches the number of handles that came
    // back non-negative.
    EXPECT_EQ(g_SoundEngine.handleCounter, started);
    // After the updater has joined, no voice is left halfway through starting.
    EXPECT_EQ(g_SoundEngine.startingVoice.load(), -1);
    for (int32_t v = 0; v < SOUND_VOICES; ++v) {
        const SoundVoice* voice = SoundEngineVoice(v);
        // A voice's channel and serial are either both set or both -1, and the engine's channel
        // table holds each voice's channel.
        EXPECT_EQ(voice->channel == -1, voice->serial == -1) << v;
        EXPECT_EQ(g_SoundEngine.voiceChannels[v], voice->channel) << v;
    }
}

// With -soundThread the update on the other thread reads only what the game thread handed over:
// the game's frames move the view's camera and change the volumes while the update runs, and
// what the game writes after its last hand-over is heard only from the next one.
TEST_F(SoundEngineTest, TheSoundThreadsUpdateReadsWhatTheGameThreadHandedOver)
{
    g_CommandLine.soundThread = 1;
    SoundProgramWriter table;
    // The layer follows, so each update places it again from the handed-over view.
    table.programs = {Program(300, {Layer(1, 40, 0, LAYER_FOLLOW)})};
    Start(table);
    ASSERT_EQ(g_SoundEngine.lockInUse, 1);
    ViewRecord& view = g_Views.builtIn;
    std::atomic<bool> done{false};
    std::thread timer([&done] {
        while (!done.load())
            SoundUpdate();
    });
    constexpr int32_t FRAMES = 200;
    for (int32_t frame = 0; frame < FRAMES; ++frame) {
        view.cameraPosition[0] = static_cast<float>(frame);
        view.cameraMatrix[0] = frame % 2 == 0 ? 1.0f : -1.0f;
        view.farPlane = 4000.0f + static_cast<float>(frame);
        g_GameState.settings.effectsVolume = static_cast<uint8_t>(frame);
        g_GameState.settings.musicVolume = static_cast<uint8_t>(FRAMES - frame);
        // Hands this frame's view and settings over to the update thread.
        SoundTakeGameCopy();
        if (frame % 20 == 0)
            SoundPlayAt(300, 100.0f, 0.0f, 0.0f, nullptr, -1);
    }
    done.store(true);
    timer.join();

    // Runs one update on a fresh thread, as the sound thread would.
    auto updateOnTheSoundThread = [] { std::thread([] { SoundUpdate(); }).join(); };
    // These writes come after the last hand-over, so the next update must not see them yet.
    view.cameraPosition[0] = 5000.0f;
    g_GameState.settings.effectsVolume = 255;
    updateOnTheSoundThread();
    // The last hand-over was frame 199, so the effects factor is 199/255 and the camera position
    // is 199.
    EXPECT_FLOAT_EQ(g_SoundEngine.effectsFactor, (FRAMES - 1) / 255.0f) << "the game's word, not handed over";
    EXPECT_FLOAT_EQ(g_SoundEngine.game.builtIn.position[0], FRAMES - 1.0f);
    EXPECT_FLOAT_EQ(g_SoundEngine.game.builtIn.farPlane, 4000.0f + (FRAMES - 1));
    // After a new hand-over, volume 255 gives a factor of 1 and the camera moves to 5000.
    SoundTakeGameCopy();
    updateOnTheSoundThread();
    EXPECT_FLOAT_EQ(g_SoundEngine.effectsFactor, 1.0f);
    EXPECT_FLOAT_EQ(g_SoundEngine.game.builtIn.position[0], 5000.0f);
}

} // namespace
