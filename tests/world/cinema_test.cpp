// cinema_test.cpp -- the cut-scene player over records written by the data generator: starting by
// key and by event, the clock, holds, fades, events, the player's place over a level change, and
// the camera paths, field of view, fade and letterbox of a record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/framestate.h"
#include "datagen/cinema_writer.h"
#include "datagen/geometry_writer.h"
#include "game/gamestate.h"
#include "level_fixture.h"
#include "menus/menus.h"
#include "render/displaylist.h"
#include "render/geometry.h"

using datagen::CinemaDefect;
using datagen::CinemaDescriptorSpec;
using datagen::CinemaLinePath;
using datagen::CinemaPathSpec;
using datagen::CinemaRecordSpec;

namespace {

// Log of the routine names the four callbacks below record, in call order. It is one
// function-local vector shared by those routines and by Count, and SetUp empties it so each test
// reads only its own calls.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
// The A pair goes to the first cut-scene a test starts and the B pair to one that replaces it, so
// the log shows whose end and span routines ran.
void EndA() { Calls().push_back("endA"); }
void SpanA() { Calls().push_back("spanA"); }
void EndB() { Calls().push_back("endB"); }
void SpanB() { Calls().push_back("spanB"); }

// Counts how often a routine name occurs in the log; used where a routine must have run exactly
// once, however many ticks pass.
int Count(const std::string& name)
{
    int n = 0;
    for (const std::string& c : Calls()) n += c == name;
    return n;
}

// A record whose one straight path lasts 1.0 s. At the 15 ticks per second the tests' own counts
// use (45 ticks for 3 s), it ends on the fifteenth tick.
CinemaRecordSpec OneSecond()
{
    CinemaRecordSpec r;
    r.paths = {CinemaLinePath({0, 10, 0}, {10, 10, 0}, 2, 1.0f, {0, 0, 50})};
    return r;
}

// Descriptor for a key. A destination of -1 is the no-destination case, for which CinemaStart
// answers -1.
CinemaDescriptorSpec Key(int32_t key, int32_t destination = -1, uint32_t flags = 0)
{
    CinemaDescriptorSpec d;
    d.key = key;
    d.destinationLevel = destination;
    d.flags = flags;
    return d;
}

// Indices of the test cut-scenes.
enum : int32_t { C_KEY5, C_141, C_80, C_KEY9, C_KEY7_A, C_KEY7_B, C_EVENTS, C_CHAIN, C_CHAINED, C_VIEW, C_COUNT };

}  // namespace

// Fixture over a loaded level. SetUp puts the globals the player reads each tick into a known
// state, and TearDown stops and resets the player, so no cut-scene or view outlives its test.
class CinemaTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // No view of an earlier test's level: its region would not be of this one.
        g_Views = ViewManager{};
        Calls().clear();
        // A frame-time factor of 1, so every Tick advances the clock by the same step and the tick
        // counts in the tests stay tied to seconds.
        g_FrameTicks = 1.0f;
        g_WorldFrozen = 0;
        // Cleared because a set endingStarted holds a cut-scene at its end, as the hold test
        // shows.
        g_GameState.endingStarted = 0;
        g_CinemaHoldFlag = 0;
        g_GameState.currentMode = MODE_GAMEPLAY;
    }

    void TearDown() override
    {
        // Abort comes before reset: a cut-scene left playing or held is stopped and its block
        // dropped before the player's state is reset.
        CinemaAbort();
        CinemaReset();
        g_GameState.currentMode = 0;
        g_Views = ViewManager{};
        LevelTest::TearDown();
    }

    // Builds the cut-scene table. Records go in in the order of the C_ indices, so
    // g_CinemaState.pending can be compared with them. Only key 5's record takes the defect. Key 7
    // is added twice, with destinations 0 and 1, to show that the later descriptor wins. The third
    // fields of the event and chain records name link keys that LoadCinemas writes.
    static datagen::Bytes Cinemas(CinemaDefect defect = CinemaDefect::None)
    {
        datagen::CinemaWriter w;
        CinemaRecordSpec five;
        five.paths = {CinemaLinePath({0, 0, 0}, {30, 0, 0}, 4, 3.0f, {0, 0, 50})};
        w.Add(Key(5), five, defect);
        w.Add(Key(141), OneSecond());
        w.Add(Key(80), OneSecond());
        w.Add(Key(9, 1, 0x8), OneSecond());
        w.Add(Key(7, 0), OneSecond());
        w.Add(Key(7, 1), OneSecond());
        CinemaRecordSpec events = OneSecond();
        // Events at 0.2 s and 0.5 s fall inside the one-second span. The one at 5.0 s lies past it
        // and fires only when the span ends.
        events.events = {{0.2f, 0, 0}, {0.5f, 0, 1}, {5.0f, 0, 2}};
        w.Add(Key(20), events);
        CinemaRecordSpec chain = OneSecond();
        chain.events = {{0.1f, 0, 3}};
        w.Add(Key(21), chain);
        CinemaDescriptorSpec chained = Key(22, 0);
        // Matches the level-change link's target instance 3, so the chain record's event starts
        // this cut-scene.
        chained.eventTarget = 3;
        w.Add(chained, OneSecond());
        CinemaRecordSpec view = OneSecond();
        // Each fade key reads as red, green, blue, alpha, time. Alpha rises from 1/7 at -0.5 s to
        // 6/7 at 1.0 s, and the colour goes from (1, 0.5, 0) to (0, 0.5, 1).
        view.fades = {{1, 0.5f, 0, 1.0f / 7.0f, -0.5f}, {0, 0.5f, 1, 6.0f / 7.0f, 1.0f}};
        // Field-of-view keys as value then time: 30 at 0 s, 60 at 1 s.
        view.fovs = {{30.0f, 0.0f}, {60.0f, 1.0f}};
        CinemaDescriptorSpec d = Key(30);
        // Aspect 2 draws letterbox bars that leave a picture half as tall as the screen is wide;
        // aspect 0 draws none.
        d.aspect = 2;
        d.viewDistance = 100;
        d.fogColour = 0x123456;
        d.ownsMusicTrack = 1;
        w.Add(d, view);
        return w.Build();
    }

    // Loads the level with the cut-scene table and four links. Keys 0 to 2 are kind-0 events with
    // persistent bits 1 to 3. Key 3 is a kind-10 level change into slot 0 that targets instance 3.
    // The assert stops any test that would otherwise run in the wrong level.
    void LoadCinemas(CinemaDefect defect = CinemaDefect::None)
    {
        datagen::CartridgeSpec spec = Spec();
        spec.cinemas = Cinemas(defect);
        std::vector<datagen::LinkSpec> links;
        for (uint16_t i = 0; i < 3; ++i) {
            datagen::LinkSpec l;
            l.key = i;
            l.event.kind = 0;
            l.event.persistentBit = static_cast<uint8_t>(i + 1);
            links.push_back(l);
        }
        datagen::LinkSpec change;
        change.key = 3;
        change.event.kind = 10;
        change.event.variant = 3;
        change.event.targetInstance = 3;
        change.event.levelSlot = 0;
        links.push_back(change);
        spec.levels[0].links = datagen::LinksEntry(links, {});
        LoadGame(spec);
        ASSERT_EQ(g_WorldState.currentLevelSlot, 0);
    }

    // Each step bumps the frame counter before CinemaTick. Unless the clock is held or frozen, n
    // ticks advance it by n/15 s.
    static void Tick(int32_t n = 1)
    {
        for (int32_t i = 0; i < n; ++i) {
            g_FrameCounter += 1;
            CinemaTick();
        }
    }
};

// An unknown key returns -1 and runs both routines at once, end before span. That is the reverse
// of the span-then-end order of a cut-scene that plays out.
TEST_F(CinemaTest, AMissingKeyCallsBothRoutinesAtOnce)
{
    LoadCinemas();
    EXPECT_EQ(CinemaStartWithCallbacks(999, EndA, SpanA), -1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"endA", "spanA"}));
    EXPECT_EQ(CinemaIsIdle(), 1);
    EXPECT_EQ(CinemaStart(5), -1) << "no destination level";
    EXPECT_EQ(CinemaStart(7), 1) << "the last descriptor of a key wins";
    EXPECT_EQ(g_CinemaState.pending, C_KEY7_B);
    // While disabled, a start neither plays nor queues. Pending is cleared by hand first so the
    // check sees only what this call does, and Enable follows so no disabled state outlives the
    // test.
    CinemaDisable();
    g_CinemaState.pending = -1;
    EXPECT_EQ(CinemaStart(5), -1);
    EXPECT_EQ(g_CinemaState.pending, -1);
    CinemaEnable();
}

TEST_F(CinemaTest, KeyFivePlaysThroughItsSpanAndEnds)
{
    LoadCinemas();
    // Before anything has started, the field of view is 47.5 and there is no fog.
    EXPECT_FLOAT_EQ(CinemaFieldOfView(nullptr), 47.5f);
    EXPECT_EQ(CinemaFogColour(), CINEMA_NO_FOG);
    CinemaStartWithCallbacks(5, EndA, SpanA);
    Tick();
    ASSERT_EQ(CinemaIsPlaying(), 1);
    EXPECT_EQ(CinemaCurrentKey(), 5);
    // The span end is the path's duration, 3.0 s.
    EXPECT_FLOAT_EQ(g_CinemaState.spanEnd, 3.0f);
    EXPECT_EQ(CinemaCameraActive(), 1);
    EXPECT_EQ(CinemaFogColour(), CINEMA_NO_FOG);
    EXPECT_FLOAT_EQ(CinemaFieldOfView(nullptr), 47.5f) << "no field-of-view keys";
    Tick(44);   // 45 ticks: 3 seconds
    EXPECT_TRUE(Calls().empty());
    // The forty-sixth tick passes 3 s. The span routine runs, then the end routine, and the player
    // drops its record block.
    Tick();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"spanA", "endA"}));
    EXPECT_EQ(CinemaIsPlaying(), 0);
    EXPECT_EQ(CinemaIsIdle(), 1);
    EXPECT_EQ(g_CinemaState.block, nullptr);
}

// Records stored packed, by either method, are unpacked before they are read and play as the
// plain ones do; without the unpacking the packed bytes are refused as a bad record.
TEST_F(CinemaTest, PackedRecordsOfBothMethodsPlayThroughTheirSpans)
{
    datagen::CinemaWriter w;
    CinemaRecordSpec three;
    three.paths = {CinemaLinePath({0, 0, 0}, {30, 0, 0}, 4, 3.0f, {0, 0, 50})};
    three.fovs = {{30.0f, 0.0f}, {60.0f, 3.0f}};
    // The last argument picks the packing method, 1 or 2. Both records hold the same path with
    // field-of-view keys 30 at 0 s and 60 at 3 s.
    w.AddPacked(Key(5), three, 1);
    w.AddPacked(Key(6), three, 2);
    datagen::CartridgeSpec spec = Spec();
    spec.cinemas = w.Build();
    LoadGame(spec);
    // Emptied so the report count at the end covers only these two starts.
    WorldReports().clear();
    for (int32_t key : {5, 6}) {
        SCOPED_TRACE(key);
        Calls().clear();
        CinemaStartWithCallbacks(key, EndA, SpanA);
        Tick();
        ASSERT_EQ(CinemaIsPlaying(), 1);
        EXPECT_EQ(CinemaCurrentKey(), key);
        EXPECT_FLOAT_EQ(g_CinemaState.spanEnd, 3.0f);
        // After one tick, t is 1/45 of the keys' span, and the easing the view test traces (3t² −
        // 2t³) gives about 0.0015, or roughly 30.04°. That falls in range only if the keys came
        // from the unpacked record.
        EXPECT_GE(CinemaFieldOfView(nullptr), 30.0f) << "the record's keys are read";
        EXPECT_LT(CinemaFieldOfView(nullptr), 31.0f);
        Tick(44);
        EXPECT_TRUE(Calls().empty());
        Tick();
        EXPECT_EQ(Calls(), (std::vector<std::string>{"spanA", "endA"}));
        EXPECT_EQ(CinemaIsIdle(), 1);
    }
    EXPECT_EQ(CountWorldReports("Bad data block"), 0);
}

TEST_F(CinemaTest, KeyOneFortyOneStartsOnceAGame)
{
    LoadCinemas();
    PlayerRecord* p = PlayersFirst(&g_Players);
    ASSERT_NE(p, nullptr);
    // Cleared so this start counts as the first in the game. CinemaStartOnce then sets seenCinemas
    // to 1 and queues record C_141.
    p->seenCinemas = 0;
    CinemaStartOnce(141);
    EXPECT_EQ(g_CinemaState.pending, C_141);
    EXPECT_EQ(p->seenCinemas, 1u);
    Tick();
    CinemaAbort();
    // The second call finds the mark set and queues nothing, so nothing plays after the tick.
    CinemaStartOnce(141);
    EXPECT_EQ(g_CinemaState.pending, -1);
    Tick();
    EXPECT_EQ(CinemaIsPlaying(), 0);
}

TEST_F(CinemaTest, FadeOutActsOnlyOnEightyAndEndsItOnTheTwelfthTick)
{
    LoadCinemas();
    CinemaStart(5);
    Tick();
    // Key 5 ignores the fade-out, so fading stays 0.
    CinemaFadeOut();
    EXPECT_EQ(g_CinemaState.fading, 0);
    CinemaAbort();
    CinemaStartWithCallbacks(80, EndA, SpanA);
    Tick();
    CinemaHoldAtEnd();   // keeps it past its one second
    CinemaFadeOut();
    EXPECT_EQ(g_CinemaState.fading, 1);
    Tick(11);
    EXPECT_EQ(CinemaIsPlaying(), 1) << "fade level 1 - 11 x 2/15 is not yet below -0.5";
    // The twelfth tick takes the level to 1 − 12 × 2/15 = −0.6, below −0.5, so the cut-scene ends,
    // span routine first.
    Tick();
    EXPECT_EQ(CinemaIsPlaying(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"spanA", "endA"}));
}

TEST_F(CinemaTest, AHoldStopsTheClockAtTheEndUntilAbort)
{
    LoadCinemas();
    CinemaStart(141);
    // Held at the end: 30 ticks run well past the one-second span, yet the clock stops at endTime
    // and the block stays loaded until Abort.
    CinemaHoldAtEnd();
    Tick(30);
    EXPECT_EQ(CinemaIsHeld(), 1);
    EXPECT_FLOAT_EQ(g_CinemaState.clock, g_CinemaState.endTime);
    EXPECT_NE(g_CinemaState.block, nullptr);
    EXPECT_EQ(CinemaIsPlaying(), 1);
    CinemaAbort();
    EXPECT_EQ(CinemaIsPlaying(), 0);
    EXPECT_EQ(g_CinemaState.block, nullptr);
    // The frame loop's hold flag holds it too.
    g_GameState.endingStarted = 1;
    CinemaStart(141);
    Tick(30);
    EXPECT_EQ(CinemaIsHeld(), 1);
}

TEST_F(CinemaTest, AFrozenWorldStopsTheClock)
{
    LoadCinemas();
    CinemaStart(5);
    Tick(3);
    const float clock = g_CinemaState.clock;
    // While frozen, ticks still run but the clock does not move; it resumes on the first tick
    // after the freeze lifts.
    g_WorldFrozen = 1;
    Tick(5);
    EXPECT_FLOAT_EQ(g_CinemaState.clock, clock);
    g_WorldFrozen = 0;
    Tick();
    EXPECT_GT(g_CinemaState.clock, clock);
}

TEST_F(CinemaTest, EventsFireInTimeOrderAndTheRestAtTheSpanEnd)
{
    LoadCinemas();
    CinemaStart(20);
    // Cleared after the start so only events fired by the cut-scene are counted.
    WatchedEvents().clear();
    Tick(2);   // 0.133 s
    EXPECT_TRUE(WatchedEvents().empty());
    Tick(2);   // 0.267 s
    // Four ticks put the clock at 0.267 s, past 0.2 s, which fires the first event. Each fired
    // event points at the world's instance event for the link key it names, here index 0.
    ASSERT_EQ(WatchedEvents().size(), 1u);
    EXPECT_EQ(WatchedEvents()[0].event, &g_WorldState.instanceEvents[0]);
    Tick(4);   // 0.533 s
    ASSERT_EQ(WatchedEvents().size(), 2u);
    EXPECT_EQ(WatchedEvents()[1].event, &g_WorldState.instanceEvents[1]);
    Tick(7);   // 1 s: the span ends, the event at 5 s fires with it
    ASSERT_EQ(WatchedEvents().size(), 3u);
    EXPECT_EQ(WatchedEvents()[2].event, &g_WorldState.instanceEvents[2]);
    EXPECT_EQ(g_WorldState.instanceEvents[2].state & 0x11, 0x1);
    EXPECT_EQ(TestEventBit(&g_WorldState, 3), 0) << "the fired event's persistent bit is cleared";
}

TEST_F(CinemaTest, ALevelChangeEventChainsTheEventsCutScene)
{
    LoadCinemas();
    // The chain record's one event, at 0.1 s, fires on tick 2 (0.133 s). It is the level-change
    // link, whose target instance 3 leads to CinemaStartForEvent(3) and so to the descriptor with
    // eventTarget 3, key 22.
    CinemaStart(21);
    Tick(3);
    EXPECT_EQ(StandInLastArgument("CinemaStartForEvent", -1), 3);
    EXPECT_EQ(CinemaCurrentKey(), 22) << "loaded at once after the events";
    EXPECT_EQ(g_CinemaState.pending, -1);
    EXPECT_EQ(g_CinemaState.triggered, 0) << "the chaining clears the start request";
}

TEST_F(CinemaTest, AReplacedCutScenesRoutinesRunOnce)
{
    LoadCinemas();
    // Key 5 is three ticks into its 3 s span when key 141 replaces it.
    CinemaStartWithCallbacks(5, EndA, SpanA);
    Tick(3);
    CinemaStartWithCallbacks(141, EndB, SpanB);
    // On the next tick, A's routines each run once for the replaced cut-scene. The counts after 30
    // more ticks show they are not run again, and that B's run once when 141's one second ends.
    Tick();
    EXPECT_EQ(Count("spanA"), 1);
    EXPECT_EQ(Count("endA"), 1);
    EXPECT_EQ(CinemaCurrentKey(), 141);
    Tick(30);
    EXPECT_EQ(Count("spanA"), 1);
    EXPECT_EQ(Count("endA"), 1);
    EXPECT_EQ(Count("spanB"), 1);
    EXPECT_EQ(Count("endB"), 1);
}

TEST_F(CinemaTest, KeyNineSavesThePlayerLoadsLevelOneAndRestoresThePlace)
{
    LoadCinemas();
    PlayerRecord* p = PlayersFirst(&g_Players);
    ASSERT_NE(p, nullptr);
    // The player's place before the start (position, yaw and region 2), to be compared after the
    // return.
    p->body.header.position[0] = 12.0f;
    p->body.header.position[2] = 8.0f;
    p->body.yaw = 0.75f;
    p->body.header.region = RegionByIndex(&g_WorldState, 2);
    EXPECT_EQ(CinemaStart(9), 1);
    StandInClear();
    // Set after the start so the check shows that the level change itself zeroes it.
    p->forwardSpeed = 5.0f;
    Tick();
    // Key 9's destination is level 1, loaded on the first tick; savedLevel keeps slot 0 to return
    // to.
    EXPECT_EQ(g_WorldState.currentLevelSlot, 1);
    EXPECT_EQ(p->forwardSpeed, 0.0f) << "the player's motion is reset";
    EXPECT_EQ(g_CinemaState.savedLevel, 0);
    // Changed while in level 1, so the restore must come from the saved copy and not from the body
    // as it stands.
    p->body.header.position[0] = 99.0f;
    p->body.yaw = 0.0f;
    // Twenty ticks pass the one-second span. The player goes back to slot 0 and gets back its
    // position, yaw and region, and savedLevel returns to -1.
    Tick(20);
    EXPECT_EQ(CinemaIsPlaying(), 0);
    EXPECT_EQ(g_WorldState.currentLevelSlot, 0);
    EXPECT_FLOAT_EQ(p->body.header.position[0], 12.0f);
    EXPECT_FLOAT_EQ(p->body.header.position[2], 8.0f);
    EXPECT_FLOAT_EQ(p->body.yaw, 0.75f);
    EXPECT_EQ(p->body.header.region, RegionByIndex(&g_WorldState, 2));
    // The view check runs only when the player has a view.
    if (p->view != nullptr) {
        EXPECT_FLOAT_EQ(p->view->inputEye[0], 12.0f) << "the camera follows the place";
    }
    EXPECT_EQ(g_CinemaState.savedLevel, -1);
}

TEST_F(CinemaTest, FieldOfViewFadeAndLetterboxFollowTheClock)
{
    LoadCinemas();
    CinemaStart(30);
    Tick();
    CinemaState& c = g_CinemaState;
    EXPECT_FLOAT_EQ(c.firstTime, -0.5f) << "the first fade key comes before the span";
    EXPECT_EQ(CinemaFogColour(), 0x123456u);
    EXPECT_FLOAT_EQ(CinemaViewDistance(), 1024.0f);
    EXPECT_EQ(CinemaOwnsMusicTrack(), 1);
    // The descriptor sets only ownsMusicTrack, so the volume stays unowned.
    EXPECT_EQ(CinemaOwnsMusicVolume(), 0);
    // Aspect 2 leaves a picture width/2 tall, and each bar is half of the height left over.
    const float bar = (static_cast<float>(g_ScreenHeight) - static_cast<float>(g_ScreenWidth) / 2.0f) * 0.5f;
    // Clock, expected field of view, fade alpha and bar height. At 0.25 s the field-of-view
    // fraction is 0.25, eased to 3 × 0.0625 − 2 × 0.015625 = 0.15625. For alpha at 0 s, the
    // fraction between fade keys is 0.5/1.5 = 1/3, giving 1/7 + 5/21 = 8/21, and 8/21 × 1.4 − 0.2
    // = 1/3.
    struct Case {
        float clock, fov, alpha, bar;
    } cases[] = {
        {-0.5f, 30.0f, 0.0f, 0.0f},           // alpha 1/7 is fully clear; bars clamped at 0
        {-0.3f, 30.0f, 2.0f / 15.0f, 0.0f},   // bars start growing
        {0.0f, 30.0f, 1.0f / 3.0f, bar},      // full at the span start
        {0.25f, 30.0f + 30.0f * 0.15625f, 0.5f, bar},
        {0.5f, 45.0f, 2.0f / 3.0f, bar},
        {1.0f, 60.0f, 1.0f, bar},             // alpha 6/7 is fully opaque
        {1.15f, 60.0f, 1.0f, bar * 0.5f},     // shrinking after the span end
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.clock);
        // The field of view and the bar read the state's clock, and the alpha takes the time as an
        // argument, so no tick is needed.
        c.clock = k.clock;
        EXPECT_NEAR(CinemaFieldOfView(nullptr), k.fov, 1e-3f);
        EXPECT_NEAR(CinemaFadeAlphaAt(k.clock), k.alpha, 1e-5f);  // linear in the keys, x 1.4 - 0.2
        EXPECT_NEAR(CinemaLetterboxBar(), k.bar, 1e-3f);
    }
    float colour[3];
    // At 0.25 s the fraction between the fade keys is 0.75/1.5 = 0.5, so red and blue each sit
    // halfway, at 0.5.
    CinemaFadeColourAt(colour, 0.25f);
    EXPECT_NEAR(colour[0], 0.5f, 1e-5f);
    EXPECT_NEAR(colour[2], 0.5f, 1e-5f);

    // The letterbox's commands: sync, mode words, black, two rectangles; none for aspect 0.
    std::vector<DisplayListCommand> list(64);
    c.clock = 0.5f;
    // Sixty-four slots, more than the seven written; the position minus the start gives the count
    // written.
    DisplayListOpen(list.data(), 64);
    ResetRenderState();
    CinemaDrawLetterbox();
    const int32_t written = static_cast<int32_t>(DisplayListPosition() - list.data());
    ASSERT_EQ(written, 7);
    EXPECT_EQ(list[0].w0, DL_PIPE_SYNC);
    EXPECT_EQ(list[1].w0, 0x021400BAu);
    EXPECT_EQ(list[4].w0, 0xFFFF00FAu);
    EXPECT_EQ(list[4].w1, 0xFF000000u);
    const uint32_t b = static_cast<uint32_t>(bar);
    const uint32_t w = static_cast<uint32_t>(g_ScreenWidth);
    const uint32_t h = static_cast<uint32_t>(g_ScreenHeight);
    // Each rectangle holds one corner in w0 and the other in w1, with y shifted 12 above x and the
    // pair 8 above the low byte. The top bar spans (0, 0) to (w, b); the bottom bar spans (0, h −
    // b) to (w, h).
    EXPECT_EQ(list[5].w0, ((b << 12 | w) << 8) | 0xF6u);
    EXPECT_EQ(list[5].w1, 0u);
    EXPECT_EQ(list[6].w0, ((h << 12 | w) << 8) | 0xF6u);
    EXPECT_EQ(list[6].w1, ((h - b) << 12) << 8);
    // With aspect 0 no command is written, so the position stays at seven.
    c.descriptor.aspect = 0;
    CinemaDrawLetterbox();
    EXPECT_EQ(DisplayListPosition() - list.data(), written);
    DisplayListClose();
}

TEST_F(CinemaTest, EachCorruptRecordIsRejectedOnce)
{
    // Each defect is checked first directly against the decoder, then through a loaded table.
    const CinemaDefect defects[] = {
        CinemaDefect::TooFewEntries,       CinemaDefect::PathTooFewEntries,   CinemaDefect::KnotCountPastEntry,
        CinemaDefect::TimesShort,          CinemaDefect::FlagsShort,          CinemaDefect::FadeCountPastEntry,
        CinemaDefect::EventCountPastEntry, CinemaDefect::FovCountPastEntry,   CinemaDefect::NegativeCount,
    };
    for (CinemaDefect defect : defects) {
        SCOPED_TRACE(static_cast<int>(defect));
        CinemaRecordSpec r;
        r.paths = {CinemaLinePath({0, 0, 0}, {30, 0, 0}, 4, 3.0f, {0, 0, 50})};
        r.fades = {{0, 0, 0, 1, 0}};
        r.events = {{0.5f, 0, 0}};
        r.fovs = {{40, 0}};
        // The record has a path, a fade, an event and a field-of-view key, so every count has an
        // entry to run past.
        const datagen::Bytes bytes = datagen::CinemaRecord(r, defect);
        const char* fault = nullptr;
        // Called with no output buffer; for every defect it must return 0 and name a fault.
        EXPECT_EQ(CinemaDecodeBytes(ByteView{bytes.data(), static_cast<uint32_t>(bytes.size())}, nullptr, 0, &fault), 0u);
        EXPECT_NE(fault, nullptr);
    }
    LoadCinemas(CinemaDefect::KnotCountPastEntry);
    // Cleared so the count covers only the two starts below.
    WorldReports().clear();
    CinemaStart(5);
    Tick();
    EXPECT_EQ(CinemaIsPlaying(), 0);
    EXPECT_EQ(CinemaIsIdle(), 1);
    // A second start of the same bad record is refused again, but the report count stays at one.
    CinemaStart(5);
    Tick();
    EXPECT_EQ(CinemaIsPlaying(), 0);
    EXPECT_EQ(CountWorldReports("Bad data block"), 1);
}

// ---- The anchored camera's wall probe -------------------------------------------------------------
namespace {

// A double-sided wall quad in the plane model x = 0, 40 units square about the model's origin.
std::vector<uint8_t>& ProbeWall()
{
    // Expanded geometry of the probe wall, filled by BuildProbeWall and served for every static.
    static std::vector<uint8_t> expanded;
    return expanded;
}

// Static geometry source for the probe test: the same wall for any object, with held set to null.
ByteView ProbeWallGeometry(StaticObject* /*object*/, CacheBlock** held)
{
    *held = nullptr;
    return ByteView{ProbeWall().data(), static_cast<uint32_t>(ProbeWall().size())};
}

// Four corners at x = 0 spanning ±20 in y and z, drawn as two triangles (0, 2, 1) and (0, 3, 2)
// over loaded vertices 0 to 3.
void BuildProbeWall()
{
    datagen::GeometryWriter g;
    g.AddVertexArray({{0, -20, -20}, {0, 20, -20}, {0, 20, 20}, {0, -20, 20}});
    datagen::StoredMaterial material;
    material.flags = 0x4;   // double-sided: the placement's row swap mirrors the winding
    g.AddSubList(g.AddPart(), material,
                 datagen::Codes({datagen::CodeLoad(0, 4), datagen::CodeTrianglePair(0, 2, 1, 0, 3, 2), datagen::CodeEnd()}));
    const datagen::Bytes stored = g.Build();
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    // The first call, with no buffer, returns the expanded size. The second writes into a buffer
    // of that size and must return the same size.
    const uint32_t size = ExpandGeometryBytes(view, 0, 0, nullptr, 0, &fault);
    ProbeWall().assign(size, 0);
    ASSERT_EQ(ExpandGeometryBytes(view, 0, 0, ProbeWall().data(), size, &fault), size);
}

}  // namespace

TEST_F(CinemaTest, TheAnchoredEyeStopsAtAStaticsWallAndTheFrameIsLeftAsItWas)
{
    // A cut-scene anchored to the first player (flag 0x2): the target 5 units ahead of the body
    // along x, the eye 20 units ahead, both 20 up. A static stands at (30, 20, 30) in the level's
    // one grid section, its wall across x = 30.
    BuildProbeWall();
    datagen::CartridgeSpec cartridge = Spec();
    datagen::CinemaWriter w;
    CinemaRecordSpec flight;
    // Path coordinates are in record units. Multiplying world distances by s places the eye 20
    // ahead and 20 up (20.5 ahead after 2 s) and the target 5 ahead and 20 up.
    const float s = 1.0f / CINEMA_WORLD_SCALE;
    flight.paths = {CinemaLinePath({20 * s, 20 * s, 0}, {20.5f * s, 20 * s, 0}, 2, 2.0f, {5 * s, 20 * s, 0})};
    w.Add(Key(40, -1, 0x2), flight);
    cartridge.cinemas = w.Build();
    datagen::GridSectionSpec section;
    datagen::FullStaticSpec wall;
    wall.position[0] = 30.0f;
    wall.position[1] = 20.0f;
    wall.position[2] = 30.0f;
    // The static's box is ±2 across x and ±20 in y and z about its position, so it covers x 28 to
    // 32 around z = 30.
    wall.boxMin[0] = -2.0f;
    wall.boxMin[1] = wall.boxMin[2] = -20.0f;
    wall.boxMax[0] = 2.0f;
    wall.boxMax[1] = wall.boxMax[2] = 20.0f;
    wall.typeIndex = T_STATIC;
    wall.attributes = T_STATIC;
    section.full = {wall};
    cartridge.levels[0].gridBounds = datagen::GridBoundsEntry(1, 1, 0.0f, 0.0f, 60.0f, {});
    cartridge.levels[0].gridSections = {datagen::GridSectionEntry(section)};
    LoadGame(cartridge);
    // Statics take their geometry from the probe wall until the source is set back to null at the
    // end.
    StaticGeometrySourceSet(ProbeWallGeometry);
    ScriptWideView();
    ViewRecord camera{};
    ViewRecord* view = &camera;
    PlayerRecord* p = PlayersFirst(&g_Players);
    ASSERT_NE(p, nullptr);
    CinemaStart(40);
    Tick();
    ASSERT_EQ(CinemaCameraActive(), 1);

    // The frame as the world tick leaves it: its sections held, an object in the collidable and
    // sorted lists; the body moving and standing on something.
    WorldState& world = g_WorldState;
    // The section's block is held here and its reference count noted, so the probe's own release
    // can be checked against it.
    CollectGridSections(&world);
    ASSERT_EQ(world.frameSectionCount, 1);
    CacheBlock* held = world.frameSections[0].block;
    const int32_t references = held->refCount;
    ObjectHeader other{};
    world.collidable[0] = &other;
    world.collidableCount = 1;
    world.sortedDraws[0] = &other;
    world.sortedDrawCount = 1;
    // Body fields the probe must leave alone; they are checked after every camera update.
    p->body.velocity[1] = -3.0f;
    p->body.current[0] = 0.5f;
    p->body.standingOn = &other;
    p->body.flags = 0x1234;

    struct Case {
        float bodyX;
        float eyeX;   // where the eye ends
    } cases[] = {
        {15.0f, 30.0f},   // target 20, eye 35: the wall at 30 stands between them
        {2.0f, 22.0f},    // target 7, eye 22: nothing between them
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bodyX);
        p->body.header.position[0] = k.bodyX;
        p->body.header.position[1] = 0.0f;
        p->body.header.position[2] = 30.0f;
        p->body.yaw = 0.0f;
        // The region is taken from the position so the probe starts from the body's real region.
        p->body.header.region = FindRegionAtPoint(&world, p->body.header.position);
        // Copy of the header to compare byte for byte after the update.
        const ObjectHeader header = p->body.header;
        CinemaCameraUpdate(view);
        // With the body at x = 15 the eye would be at 35, beyond the wall at 30, so it stops
        // there. At x = 2 it reaches 22 unhindered.
        EXPECT_NEAR(view->inputEye[0], k.eyeX, 0.05f);
        EXPECT_NEAR(view->inputEye[1], 20.0f, 0.05f);
        EXPECT_NEAR(view->inputEye[2], 30.0f, 0.05f);
        EXPECT_EQ(std::memcmp(&p->body.header, &header, sizeof header), 0);
        EXPECT_FLOAT_EQ(p->body.velocity[1], -3.0f);
        EXPECT_FLOAT_EQ(p->body.current[0], 0.5f);
        EXPECT_EQ(p->body.standingOn, &other);
        EXPECT_EQ(p->body.flags, 0x1234u);
        EXPECT_EQ(world.frameSectionCount, 1);
        EXPECT_EQ(world.frameSections[0].block, held);
        EXPECT_EQ(held->refCount, references) << "the probe releases only the sections it took";
        EXPECT_EQ(world.collidableCount, 1);
        EXPECT_EQ(world.collidable[0], &other);
        EXPECT_EQ(world.sortedDrawCount, 1);
        EXPECT_EQ(world.sortedDraws[0], &other);
    }
    ReleaseGridSections(&world);
    StaticGeometrySourceSet(nullptr);
}

// ---- Splines ------------------------------------------------------------------------------------
class CinemaSplineTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        StartCache();
    }

    // Builds n knots from 3n point coordinates and n times into 2 + 9n floats. Evaluation reads
    // from the third float on, nine floats per knot, of which the fourth to sixth hold second
    // derivatives (checked below).
    std::vector<float> Build(const std::vector<float>& points, const std::vector<float>& times)
    {
        const int32_t n = static_cast<int32_t>(times.size());
        std::vector<float> out(2 + static_cast<size_t>(n) * 9);
        EXPECT_EQ(CinemaSplineBuild(n, points.data(), times.data(), reinterpret_cast<uint8_t*>(out.data())), 1);
        return out;
    }
};

TEST_F(CinemaSplineTest, KnotsHoldMoveLinearlyAndEaseAtTheEnds)
{
    // One knot holds.
    std::vector<float> one = Build({4, 5, 6}, {2});
    float p[3];
    // A single knot gives its point at any time, here 10 s against its time of 2.
    CinemaSplineEval(p, one.data() + 2, 1, 10.0f);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{4, 5, 6}));

    // Four even collinear knots: linear in the middle, 37.5 % and 62.5 % at the outer halves.
    std::vector<float> line = Build({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, {0, 1, 2, 3});
    // Times before 0 and after 3 clamp to the end knots. Between 1 and 2, x equals t. The outer
    // spans ease, giving 0.375 at 0.5 and 2.625 at 2.5, symmetric about the middle.
    const struct {
        float t, x;
    } cases[] = {{-1, 0}, {0, 0}, {0.5f, 0.375f}, {1, 1}, {1.5f, 1.5f}, {1.25f, 1.25f}, {2.5f, 2.625f}, {3, 3}, {9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        CinemaSplineEval(p, line.data() + 2, 4, c.t);
        EXPECT_NEAR(p[0], c.x, 1e-5f);
        EXPECT_NEAR(p[1], 0.0f, 1e-6f);
    }

    // Coincident knots: a zero chord interval gives straight segments (no second derivatives).
    std::vector<float> bent = Build({0, 0, 0, 0, 0, 0, 10, 5, 0}, {0, 1, 2});
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t f = 3; f < 6; ++f) EXPECT_EQ(bent[2 + k * 9 + f], 0.0f);
    // On straight segments, the point at 1.5 lies halfway from (0, 0) to (10, 5), so y is half of
    // x.
    CinemaSplineEval(p, bent.data() + 2, 3, 1.5f);
    EXPECT_NEAR(p[1] * 2.0f, p[0], 1e-4f) << "on the straight segment";
    float zeros[3] = {1, 1, 1};
    const float y[3] = {0, 5, 1};
    const float x[3] = {0, 0, 1};
    // Given x values 0, 0, 1, the zero first interval zeroes all three outputs, overwriting the
    // ones.
    SplineSecondDerivatives(3, y, x, zeros);
    EXPECT_EQ(std::vector<float>(zeros, zeros + 3), (std::vector<float>{0, 0, 0}));
    // A true curve has a non-zero middle second derivative.
    const float x2[3] = {0, 1, 2};
    SplineSecondDerivatives(3, y, x2, zeros);
    // With unit intervals and zero end values, 4 × M1 = 6 × ((1 − 5) − (5 − 0)) = −54, so M1 =
    // −13.5.
    EXPECT_NEAR(zeros[1], 6.0f * ((1 - 5) - (5 - 0)) / 4.0f, 1e-4f);
}
