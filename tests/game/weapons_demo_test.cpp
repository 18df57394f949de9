// weapons_demo_test.cpp -- built-in demo 2 on the game thread with the sample data: the player
// steps the weapon drum up to the flame thrower, the tusk goes down and the flame thrower comes up
// with its name shown, and held fire sends a flame every second frame until it is let go; two
// steps down the drum then raise the nuke. The players' weapon lines, the flames and the loop
// sounds make the trace; two runs give the same one.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "actors/particles.h"
#include "audio/soundengine.h"
#include "base/framestate.h"
#include "support/standin.h"
#include "data/dataimage.h"
#include "datagen/demo_writer.h"
#include "datagen/sample.h"
#include "datagen/sample_sound.h"
#include "game/gamestate.h"
#include "pads/demo.h"
#include "player/player.h"
#include "player/views.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "support/quiet_sound_engine.h"
#include "support/temp_settings.h"
#include "thread_run.h"

namespace {

constexpr int32_t DEMO_PASSES = 700;
constexpr int32_t FLAME = 20;
constexpr int32_t LOOP_FLAME_IDLE = 424;
constexpr int32_t LOOP_FLAME_FIRE = 425;

struct WeaponsTrace {
    std::vector<std::string> lines;      // the first play's weapon lines
    std::vector<uint32_t> flameFrames;   // frame counter at each flame of the first play
    std::set<int32_t> loops;             // loop sounds seen started
    int32_t nameShown = 0;               // "flame thrower" lines queued on the player's view
    int32_t placements = 0;
};

std::mutex s_Lock;
WeaponsTrace s_Trace;

// The flame thrower's name lines in the view's queue (the queue keeps a line 1 s).
int32_t NamesQueued()
{
    const PlayerRecord* p = PlayersFirst(&g_Players);
    if (p == nullptr || p->view == nullptr) return 0;
    int32_t n = 0;
    for (auto* l = static_cast<const MessageLine*>(p->view->messages.head); l != nullptr;
         l = static_cast<const MessageLine*>(l->links.next))
        n += std::strcmp(l->text, "flame thrower") == 0 ? 1 : 0;
    return n;
}

// The loops the first player's two slots hold now (the sound engine's loop records), and the
// flame thrower's loops among the engine's latest plays (a loop that ended since still counts).
void NoteLoop()
{
    const PlayerRecord* p = PlayersFirst(&g_Players);
    if (p == nullptr) return;
    for (const SoundLoopRecord* loop : p->loopSounds)
        if (loop != nullptr && loop->effectId >= 0) s_Trace.loops.insert(loop->effectId);
    for (int32_t age = 0; const SoundPlayNote* note = SoundPlayLogNote(age); ++age)
        if (note->effectId == LOOP_FLAME_IDLE || note->effectId == LOOP_FLAME_FIRE) s_Trace.loops.insert(note->effectId);
}

void KeepWeaponLines(const char* text)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    if (std::strstr(text, "Player 0: character") == text) s_Trace.placements += 1;
    if (s_Trace.placements != 1) return;
    NoteLoop();
    if (std::strstr(text, "weapon") == nullptr && std::strstr(text, "fires projectile") == nullptr) return;
    s_Trace.lines.emplace_back(text);
    // The switch has just run on this thread: the name is in the view's queue now.
    if (std::strstr(text, "\"flame thrower\"") != nullptr) s_Trace.nameShown = NamesQueued();
}

void KeepFlames(int32_t effectId)
{
    std::lock_guard<std::mutex> hold(s_Lock);
    if (s_Trace.placements != 1 || effectId != FLAME) return;
    NoteLoop();   // the burning loop runs while the flames leave
    s_Trace.flameFrames.push_back(g_FrameCounter);
    NoteLoop();
}

WeaponsTrace RunWeaponsDemo(const DemoRecord* record)
{
    {
        std::lock_guard<std::mutex> hold(s_Lock);
        s_Trace = WeaponsTrace{};
    }
    const DemoRecord* list[] = {record, nullptr};
    g_DemoList = list;
    g_GameState = {};
    StandInClear();
    // The sample's sound programs: the engine accepts the loops' plays and notes them.
    StartQuietSoundEngine(datagen::SampleSoundPrograms());
    {
        const LoadsAtOnce loadsAtOnce;   // the weapons' models and animations in hand at the same pass
        RunGameThreadPasses(DEMO_PASSES);
    }
    SoundReadProgramTable(nullptr);   // the suites that follow find no programs, as before
    SoundEngineInit();
    g_DemoList = g_BuiltInDemos;
    std::lock_guard<std::mutex> hold(s_Lock);
    return s_Trace;
}

TEST(WeaponsDemo, TheDrumStepsToTheFlameThrowerWhichSendsAFlameEverySecondFrameTheSameWayTwice)
{
    TempSettingsFile settings;
    ResetCommandLine();
    ParseCommandLine("-GameIndex");
    const datagen::Bytes image = datagen::BuildSampleDataImage();
    ASSERT_NO_FATAL_FAILURE(BindNullDriverWithSampleImage(image));
    const std::vector<uint8_t> bytes = DemoHubWeaponsRecord();
    const DemoRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    g_PlayersReportHandler = KeepWeaponLines;
    ParticleSpawnWatch(KeepFlames);

    const WeaponsTrace first = RunWeaponsDemo(&record);
    const WeaponsTrace second = RunWeaponsDemo(&record);

    ParticleSpawnWatch(nullptr);
    g_PlayersReportHandler = nullptr;
    UnbindRenderDriver();
    ResetCommandLine();

    ASSERT_GE(first.placements, 1) << "the demo never placed its player";
    // The drum steps up from the tusk (not on the drum: every weapon is owned, and of two
    // alternates only the higher is listed) to its last entries; the tusk is down only after the
    // fourth step, so the flame thrower is the one raised; the first flame is reported.
    const std::vector<std::string> expected = {
        "Player 0: pending weapon 0 -> 23", "Player 0: pending weapon 23 -> 22", "Player 0: pending weapon 22 -> 21",
        "Player 0: pending weapon 21 -> 20", "Player 0: weapon 0 -> 20, \"flame thrower\"",
        "player 0 fires projectile 20 (flags 1)",
        // Then two steps down the drum put the nuke in hand.
        "Player 0: pending weapon 20 -> 21", "Player 0: pending weapon 21 -> 22", "Player 0: weapon 20 -> 22, \"nuke\""};
    EXPECT_EQ(first.lines, expected);
    EXPECT_EQ(first.nameShown, 1) << "\"flame thrower\" queued once";
    // Fire is held for 60 one-tick frames: a flame on every second frame while it lasts.
    ASSERT_GE(first.flameFrames.size(), 20u);
    for (size_t i = 1; i < first.flameFrames.size(); ++i)
        EXPECT_EQ(first.flameFrames[i] - first.flameFrames[i - 1], 2u) << "flame " << i;
    EXPECT_EQ(first.loops.count(LOOP_FLAME_IDLE), 1u);
    EXPECT_EQ(first.loops.count(LOOP_FLAME_FIRE), 1u);
    // The second play runs the same way. Where the flames start is not compared: the flame thrower
    // is raised only once its model has streamed in, which on a loaded machine can take the cold
    // first play a frame or two longer. The flames keep their rhythm and end when fire is let go.
    EXPECT_EQ(second.lines, first.lines);
    ASSERT_GE(second.flameFrames.size(), 20u);
    for (size_t i = 1; i < second.flameFrames.size(); ++i)
        EXPECT_EQ(second.flameFrames[i] - second.flameFrames[i - 1], 2u) << "second play, flame " << i;
    EXPECT_EQ(second.flameFrames.back(), first.flameFrames.back());
    EXPECT_EQ(second.loops, first.loops);
}

} // namespace
