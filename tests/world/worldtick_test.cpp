// worldtick_test.cpp -- the world tick over loaded levels: the whole sample hub and its level
// change, the level transitions and their fades, the timed events, the frame lists of many
// actors, the grid sections near the views and the relight.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actors/particles.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "data/streaming.h"
#include "datagen/sample.h"
#include "level_fixture.h"
#include "list_picture.h"
#include "world/automap.h"
#include "support/quiet_sound_engine.h"

namespace {

using namespace datagen;

// A frame as the frame loop builds it: the views' layout, then the world's tick.
void Frame()
{
    ViewsLayout(&g_Views);
    WorldTick(&g_WorldState);
}

class WorldTickTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        ParticleSpawnWatch([](int32_t id) { StandInNote("ParticleSpawnEffect", id); });
        ViewsReset(&g_Views);
        g_GameState.paused = 0;
        g_GameState.currentMode = MODE_GAMEPLAY;
        g_GameState.settings.difficulty = 16;
        g_GameState.settings.lightingGamma = 0;
        g_DemoPlaying = 0;
        g_FrameTicks = 1.0f;
        // The warp sound has a program, so its plays are counted.
        datagen::SoundProgramWriter sounds;
        datagen::SoundProgramDesc warp;
        warp.effectId = WARP_SOUND;
        warp.name = "warp";
        warp.layers.resize(1);
        sounds.programs = {warp};
        StartQuietSoundEngine(sounds);
        ClearPlays();
    }

    void TearDown() override
    {
        g_Views = ViewManager{};
        g_FrameTicks = 1.0f;
        g_GameState.currentMode = 0;
        LevelTest::TearDown();
    }

    // Plays of the sound engine since the last ClearPlays.
    void ClearPlays() { playsBefore = QuietSoundPlays(); }
    int32_t PlaysSince() const { return QuietSoundPlays() - playsBefore; }
    int32_t playsBefore = 0;

    void Ticks(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) WorldTick(&g_WorldState);
    }
};

// The fixture cartridge with a third level, and types whose records enter the frame lists.
CartridgeSpec RegisteringCartridge(int32_t levels = 3)
{
    CartridgeSpec s = LevelTest::Spec();
    for (IntelligenceSpec& a : s.intelligence) a.flags |= 0x100;
    while (static_cast<int32_t>(s.levels.size()) < levels)
        s.levels.push_back(LevelTest::Level("extra", {LevelTest::Row(T_PLAYER, 37, 0, 37)}));
    return s;
}

// ---- Whole level ----------------------------------------------------------------------------
struct RunDigest {
    int32_t slot;
    int32_t stage;
    uint32_t frames;
    float sky;
    int32_t maxTicked;
    int32_t maxCollidable;
    int32_t doorReports;
    std::vector<float> positions;
};

RunDigest RunSampleHub()
{
    WorldState& w = g_WorldState;
    RunDigest d{};
    for (int32_t i = 0; i < 300; ++i) {
        Frame();
        d.maxTicked = std::max(d.maxTicked, w.tickedCount);
        d.maxCollidable = std::max(d.maxCollidable, w.collidableCount);
    }
    d.doorReports = CountWorldReports("opened by event 6");
    RequestLevelChange(&w, 2000, 1);
    for (int32_t i = 0; i < 10; ++i) Frame();
    d.slot = w.currentLevelSlot;
    d.stage = w.stage;
    d.frames = w.levelFrameCounter;
    d.sky = w.skyAngle;
    for (int32_t i = 0; i < w.actorCount; ++i)
        for (float p : w.levelActors[i].header.position) d.positions.push_back(p);
    return d;
}

TEST_F(WorldTickTest, SampleHubTicksThenChangesToTheArenaTheSameWayTwice)
{
    UseImage(BuildSampleDataImage());
    // The player's view draws the world, its event statics among it.
    ViewsInit(&g_Views, 1);
    ASSERT_NE(PlayersFirst(&g_Players), nullptr);
    PlayersFirst(&g_Players)->view = ViewAlloc(&g_Views);
    RunDigest runs[2];
    for (RunDigest& run : runs) {
        WorldReports().clear();
        LoadGameData(&g_WorldState, nullptr);
        ASSERT_EQ(g_WorldState.stage, STAGE_RUNNING);
        ASSERT_EQ(g_WorldState.currentLevelSlot, 0);
        run = RunSampleHub();
        // The event static opened the door once; the lists never overflowed.
        EXPECT_EQ(run.doorReports, 1);
        EXPECT_LT(run.maxTicked, MAX_TICKED_OBJECTS);
        EXPECT_LT(run.maxCollidable, MAX_COLLIDABLE_OBJECTS);
        EXPECT_GT(run.maxTicked, 0);
        EXPECT_EQ(run.slot, 1);
        EXPECT_EQ(run.stage, STAGE_RUNNING);
        EXPECT_EQ(g_WorldState.warpKey, 2000);
        EXPECT_EQ(CountWorldReports("Level change to slot 1, key 2000: stage 4"), 1);
    }
    EXPECT_EQ(runs[0].frames, runs[1].frames);
    EXPECT_EQ(runs[0].sky, runs[1].sky);
    EXPECT_EQ(runs[0].positions, runs[1].positions);
    EXPECT_GT(StandInCount("ParticleSpawnEffect"), 0);   // the torch burns every frame
}

// ---- Transitions ------------------------------------------------------------------------------
TEST_F(WorldTickTest, KindZeroChangesAtOnceWithoutAFade)
{
    LoadGame(RegisteringCartridge());
    WorldState& w = g_WorldState;
    RequestLevelChange(&w, ~1, 0);
    EXPECT_EQ(LevelChangePending(&w), 1);
    WorldTick(&w);
    EXPECT_EQ(w.currentLevelSlot, 1);
    EXPECT_EQ(w.transitionState, 0);
    EXPECT_EQ(w.transitionFadeTime, 0.0f);
    EXPECT_EQ(LevelChangePending(&w), 0);
    EXPECT_EQ(PlaysSince(), 0);
    // A kind outside the table is kind 0.
    RequestLevelChange(&w, ~0, 9);
    EXPECT_EQ(w.transitionKind, 0);
}

TEST_F(WorldTickTest, KindTwoPlaysTheWarpSoundFadesOutFifteenTicksAndInFifteen)
{
    LoadGame(RegisteringCartridge());
    WorldState& w = g_WorldState;
    RequestLevelChange(&w, ~2, 2);
    ASSERT_EQ(PlaysSince(), 1);
    EXPECT_EQ(QuietSoundLast(), WARP_SOUND);
    EXPECT_EQ(g_FadeTable[2].blue, 255);
    EXPECT_EQ(g_FadeTable[2].red + g_FadeTable[2].green, 0);
    Ticks(14);
    EXPECT_EQ(w.transitionState, 1);
    EXPECT_EQ(w.currentLevelSlot, 0);
    EXPECT_FLOAT_EQ(w.transitionFadeTime, 14.0f);
    WorldTick(&w);
    EXPECT_EQ(w.currentLevelSlot, 2);
    EXPECT_EQ(w.warpPending, 0);
    EXPECT_EQ(w.transitionState, 2);
    Ticks(14);
    EXPECT_EQ(w.transitionState, 2);
    WorldTick(&w);
    EXPECT_EQ(w.transitionState, 0);
    // The ending plays no warp sound.
    ClearPlays();
    RequestLevelChange(&w, LEVEL_ENDING_ID, 2);
    EXPECT_EQ(PlaysSince(), 0);
}

// Both halves of a level change draw their fade over the whole screen: the fade-out (state 1) and
// the fade-in (state 2), in the kind's colour with the alpha the fade time gives (time x 255 over
// the kind's time); no change under way, or a kind without a fade, draws none.
std::vector<std::array<uint32_t, 5>>& FadeFills()
{
    static std::vector<std::array<uint32_t, 5>> fills;
    return fills;
}

TEST_F(WorldTickTest, BothHalvesOfALevelChangeDrawTheirFade)
{
    struct Case {
        int32_t state;
        int32_t kind;
        float time;
        bool drawn;
        uint32_t rgba;
    };
    const Case cases[] = {
        {0, 2, 7.5f, false, 0},
        {1, 2, 15.0f, true, 0xFFFF0000u},    // the warp's blue, the fade-out at its end
        {2, 2, 7.5f, true, 0x7FFF0000u},     // the fade-in halfway
        {2, 2, 0.0f, true, 0x00FF0000u},
        {2, 1, 0.75f, true, 0x7F000000u},    // black, halfway
        {2, 3, 7.5f, true, 0xFF000000u},
        {2, 0, 5.0f, false, 0},              // kind 0 has no fade
    };
    const auto saved = g_WorldHooks.fillScreenRect;
    g_WorldHooks.fillScreenRect = [](uint32_t rgba, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        FadeFills().push_back({rgba, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
                               static_cast<uint32_t>(y1)});
    };
    auto w = std::make_unique<WorldState>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " kind " << c.kind << " time " << c.time);
        FadeFills().clear();
        w->transitionState = c.state;
        w->transitionKind = c.kind;
        w->transitionFadeTime = c.time;
        WorldDrawFade(w.get());
        ASSERT_EQ(FadeFills().size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        const std::array<uint32_t, 5> whole = {c.rgba, 0, 0, static_cast<uint32_t>(g_ScreenWidth),
                                               static_cast<uint32_t>(g_ScreenHeight)};
        EXPECT_EQ(FadeFills()[0], whole) << std::hex << FadeFills()[0][0];
    }
    g_WorldHooks.fillScreenRect = saved;
}

TEST_F(WorldTickTest, TheEndingHoldsTheCutSceneAndStartsItsOwn)
{
    LoadGame(RegisteringCartridge());
    WorldState& w = g_WorldState;
    RequestLevelChange(&w, LEVEL_ENDING_ID, 0);
    WorldTick(&w);
    EXPECT_EQ(StandInCount("CinemaHoldAtEnd"), 1);
    EXPECT_EQ(StandInLastArgument("CinemaStart", -1), ENDING_CINEMA);
    // No destination has key 999: the slot of that number, clamped to the last level.
    EXPECT_EQ(w.currentLevelSlot, 2);
    EXPECT_EQ(CountWorldReports("No warp destination for 999"), 1);
}

TEST_F(WorldTickTest, AKeptClimbingPlayerTakesHoldOfTheFirstClimbable)
{
    CartridgeSpec cartridge = RegisteringCartridge();
    // The climbable stands ahead of the player (yaw 0 faces -z).
    InstanceRow climbable = Row(T_CREATURE_A, 30, 0, 20);
    climbable.typeId = 310;
    cartridge.levels[1].animatedInstances = AnimatedInstancesEntry({Row(T_PLAYER, 30, 0, 50), climbable});
    LoadGame(cartridge);
    // The player rides a climbable of the first level when the level changes.
    PlayerRecord* rider = PlayersFirst(&g_Players);
    ASSERT_NE(rider, nullptr);
    ASSERT_GT(g_WorldState.actorCount, 0);
    rider->mount = &g_WorldState.levelActors[0];
    rider->stateFlags |= PSTATE_RIDING;
    rider->health = 60 * 256;
    RequestLevelChange(&g_WorldState, ~1, 0);
    WorldTick(&g_WorldState);
    const PlayerRecord* p = PlayersFirst(&g_Players);
    EXPECT_EQ(p->health, 60 * 256) << "the kept health comes back";
    ASSERT_NE(p->mount, nullptr);
    EXPECT_EQ(p->mount->typeId, 310);
    EXPECT_EQ(p->state, 33);
    EXPECT_EQ(p->mount->ai.State, 44);   // the creature is carried
}

TEST_F(WorldTickTest, NewCheatsAreAnnouncedOnlyInGameplayOutsideDemos)
{
    struct Case {
        int32_t mode;
        int32_t demo;
        bool shown;
    } cases[] = {{MODE_GAMEPLAY, 0, true}, {MODE_TITLE_MENU, 0, false}, {MODE_GAMEPLAY, 1, false}};
    LoadGame(RegisteringCartridge());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.demo);
        ViewsReset(&g_Views);
        ViewsInit(&g_Views, 0);
        g_WorldState.cheatMaskAtLoad = 0;
        g_GameState.settings.activeCheats = 0x2;
        g_GameState.currentMode = c.mode;
        g_DemoPlaying = c.demo;
        RequestLevelChange(&g_WorldState, ~1, 0);
        WorldTick(&g_WorldState);
        const auto* line = static_cast<const MessageLine*>(g_Views.builtIn.messages.tail);
        EXPECT_EQ(line != nullptr && std::string(line->text) == "new cheat enabled", c.shown);
        EXPECT_EQ(g_WorldState.cheatMaskAtLoad, c.shown ? 0x2u : 0u);
    }
    g_GameState.settings.activeCheats = 0;
}

// ---- Timed events ------------------------------------------------------------------------------
LevelEvent DelayedEvent(uint16_t delay)
{
    LevelEvent e{};
    e.state = EVENT_DELAYED | EVENT_MAY_REFIRE;
    e.delay = delay;
    e.kind = CLASS_DEVICE;
    e.variant = 1;
    e.levelSlot = 5;
    return e;
}

TEST_F(WorldTickTest, AHalfSecondDelayFiresAfterSevenAndAHalfTicksNotWhilePausedOrChanging)
{
    LoadGame(RegisteringCartridge());
    WorldState& w = g_WorldState;
    LevelEvent e = DelayedEvent(0x3F00);
    StartTimedEvent(&e);
    ASSERT_EQ(w.activeTimedEvents.count, 1);
    g_FrameTicks = 2.5f;
    g_GameState.paused = 1;
    Ticks(4);
    g_GameState.paused = 0;
    Ticks(2);
    EXPECT_TRUE(WatchedEvents().empty());
    // A level change under way holds the countdown too.
    w.transitionState = 2;
    w.transitionKind = 3;
    w.transitionFadeTime = 7.5f;
    WorldTick(&w);
    w.transitionState = 0;
    w.transitionFadeTime = 0.0f;
    EXPECT_TRUE(WatchedEvents().empty());
    WorldTick(&w);
    ASSERT_EQ(WatchedEvents().size(), 1u);
    EXPECT_EQ(WatchedEvents()[0].event, &e);
    EXPECT_EQ(w.activeTimedEvents.count, 0);
    EXPECT_EQ(w.freeTimedEvents.count, TIMED_EVENT_SLOTS);
}

TEST_F(WorldTickTest, AFortyNinthPendingEventRunsTheOldestAtOnce)
{
    LoadGame(RegisteringCartridge());
    std::vector<LevelEvent> events(TIMED_EVENT_SLOTS + 1, DelayedEvent(0x4000));
    for (int32_t i = 0; i < TIMED_EVENT_SLOTS; ++i) StartTimedEvent(&events[static_cast<size_t>(i)]);
    EXPECT_TRUE(WatchedEvents().empty());
    StartTimedEvent(&events.back());
    ASSERT_EQ(WatchedEvents().size(), 1u);
    EXPECT_EQ(WatchedEvents()[0].event, &events[0]);
    EXPECT_EQ(g_WorldState.activeTimedEvents.count, TIMED_EVENT_SLOTS);
}

LevelEvent* s_StartedByReaction = nullptr;

void StartAnotherOnDispatch(WorldState* world, LevelEvent* event)
{
    WatchLevelEvent(world, event);
    if (s_StartedByReaction && event != s_StartedByReaction) {
        StartTimedEvent(s_StartedByReaction);
        s_StartedByReaction = nullptr;
    }
}

TEST_F(WorldTickTest, ATimedEventStartedByAReactionSurvivesTheCountdown)
{
    LoadGame(RegisteringCartridge());
    LevelEvent first = DelayedEvent(0x3F80);   // 1 s
    LevelEvent second = DelayedEvent(0x3F80);
    LevelEvent started = DelayedEvent(0x3F80);
    s_StartedByReaction = &started;
    LevelEventWatch(StartAnotherOnDispatch);
    StartTimedEvent(&first);
    StartTimedEvent(&second);
    Ticks(15);
    ASSERT_EQ(WatchedEvents().size(), 2u);
    // Both due events ran; the one each started waits with its whole delay.
    EXPECT_EQ(g_WorldState.activeTimedEvents.count, 1);
    const TimedEventSlot* slot = static_cast<const TimedEventSlot*>(g_WorldState.activeTimedEvents.head);
    EXPECT_EQ(slot->event, &started);
    EXPECT_FLOAT_EQ(slot->delay, 15.0f);
    Ticks(15);
    EXPECT_EQ(WatchedEvents().size(), 3u);
    EXPECT_EQ(WatchedEvents().back().event, &started);
}

// ---- Frame lists -------------------------------------------------------------------------------
std::vector<int32_t>& PoseOrder()
{
    static std::vector<int32_t> order;
    return order;
}

int32_t& DrawCount()
{
    static int32_t count = 0;
    return count;
}

void NotePose(ActorRecord*, ActorAI*)
{
    PoseOrder().push_back(DrawCount());
}

void NoteDraw(ActorRecord*, ActorAI*, void*)
{
    DrawCount() += 1;
}

// The sorted draws (see-through things) go farthest from the eye first, so nearer ones blend
// over farther ones; the list keeps that order afterwards.
TEST_F(WorldTickTest, SortedDrawsGoFarthestFromTheEyeFirst)
{
    WorldState& w = g_WorldState;
    const float offsets[] = {30.0f, 500.0f, -10.0f, 250.0f, -70.0f};
    ObjectHeader objects[5]{};
    ViewRecord view{};
    for (const float eyeX : {100.0f, 1000.0f}) {
        SCOPED_TRACE(eyeX);
        view.eye[0] = eyeX;
        view.eye[2] = 100.0f;
        for (int32_t i = 0; i < 5; ++i) {
            objects[i].objectClass = OBJECT_PARTICLE;   // drawn by no pass of its own
            objects[i].position[0] = 100.0f + offsets[i];
            objects[i].position[2] = 100.0f;
            w.sortedDraws[i] = &objects[i];
        }
        w.sortedDrawCount = 5;
        WorldDrawSortedObjects(&w, &view);
        float last = 1e30f;
        for (int32_t i = 0; i < 5; ++i) {
            const float distance = std::fabs(w.sortedDraws[i]->position[0] - eyeX);
            EXPECT_LT(distance, last) << "draw " << i;
            last = distance;
        }
    }
    w.sortedDrawCount = 0;
}

TEST_F(WorldTickTest, ListsKeepTheirCapacitiesAndDrawBeforeTicking)
{
    CartridgeSpec cartridge = RegisteringCartridge(1);
    std::vector<InstanceRow> rows = {Row(T_PLAYER, 7, 0, 7)};
    for (int32_t i = 0; i < 300; ++i) rows.push_back(Row(T_CREATURE_B, 5.0f + (i % 20) * 2.0f, 0, 5.0f + (i / 20) * 2.0f));
    cartridge.levels[0].animatedInstances = AnimatedInstancesEntry(rows);
    LoadGame(cartridge);
    WorldState& w = g_WorldState;
    ASSERT_EQ(w.actorCount, 301);
    ScriptWideView();
    for (int32_t i = 1; i < w.actorCount; ++i) {
        w.levelActors[i].ai.Pose = NotePose;
        w.levelActors[i].ai.Draw = NoteDraw;
    }
    PoseOrder().clear();
    DrawCount() = 0;
    g_SyncLoadFrames = 1;   // the models' geometry is there for the first draw
    WorldTick(&w);
    g_SyncLoadFrames = 0;
    EXPECT_EQ(w.tickedCount, MAX_TICKED_OBJECTS);
    EXPECT_EQ(w.creatureCount, MAX_FRAME_CREATURES);
    EXPECT_EQ(w.drawnActorCount, MAX_DRAWN_ACTORS);
    ActorRecord* a = w.levelActors;
    EXPECT_EQ(a[1].ai.ThinkSlot, 0);
    EXPECT_EQ(a[64].ai.ThinkSlot, 63);
    EXPECT_EQ(a[65].ai.ThinkSlot, 255);   // the 65th creature: ticked, not listed
    EXPECT_EQ(w.ticked[64], &a[65].header);
    // The 257th registered: neither ticked nor drawn.
    EXPECT_EQ(w.ticked[MAX_TICKED_OBJECTS - 1], &a[256].header);
    EXPECT_EQ(DrawCount(), MAX_TICKED_OBJECTS);
    // Every tick came after the last draw.
    ASSERT_EQ(PoseOrder().size(), static_cast<size_t>(MAX_TICKED_OBJECTS));
    EXPECT_EQ(PoseOrder().front(), MAX_TICKED_OBJECTS);
    // A hard setting leaves out the medium-only records.
    for (int32_t i = 1; i < w.actorCount; ++i) w.levelActors[i].header.attributes->flags &= ~0x20u;
    g_GameState.settings.difficulty = 32;
    WorldTick(&w);
    EXPECT_EQ(w.tickedCount, 0);
}

// An actor that sits a tick out stops the frame's ticks for itself only: the rest of the frame sees
// the frame's ticks again.
TEST_F(WorldTickTest, AnActorSittingATickOutLeavesTheFrameTicksToTheOthers)
{
    CartridgeSpec cartridge = RegisteringCartridge(1);
    cartridge.levels[0].animatedInstances =
        AnimatedInstancesEntry({Row(T_PLAYER, 7, 0, 7), Row(T_CREATURE_B, 5, 0, 5), Row(T_CREATURE_B, 9, 0, 5)});
    LoadGame(cartridge);
    WorldState& w = g_WorldState;
    ASSERT_EQ(w.actorCount, 3);
    ScriptWideView();
    WorldTick(&w);
    ActorRecord* a = w.levelActors;
    ASSERT_GE(w.tickedCount, 2);
    ASSERT_EQ(w.ticked[0], &a[1].header);
    g_FrameTicks = 1.5f;
    a[1].ai.SkipTicks = 1;
    const float sitting = a[1].ai.TimeInState;
    WorldTick(&w);
    EXPECT_EQ(a[1].ai.SkipTicks, 0);
    EXPECT_EQ(a[1].ai.TimeInState, sitting);
    EXPECT_EQ(g_FrameTicks, 1.5f);
}

// A grid of cells x cells sections of one static each (lights in the first two), 100 units a cell.
CartridgeSpec GridCartridge(int32_t cells, bool gridObjects)
{
    CartridgeSpec cartridge = RegisteringCartridge(1);
    LevelSpec& level = cartridge.levels[0];
    level.gridBounds = GridBoundsEntry(cells, cells, 0.0f, 0.0f, 100.0f, {});
    for (int32_t i = 0; i < cells * cells; ++i) {
        GridSectionSpec section;
        CompactStaticSpec s;
        s.typeIndex = T_STATIC;
        s.attributes = T_STATIC;
        s.x = static_cast<uint8_t>((i % cells) * 100 / 81.92f + 1);
        s.z = static_cast<uint8_t>((i / cells) * 100 / 81.92f + 1);
        section.compact = {s};
        if (gridObjects) {
            GridObjectSpec g;
            g.position[0] = (i % cells) * 100.0f + 50.0f;
            g.position[2] = (i / cells) * 100.0f + 50.0f;
            g.typeIndex = T_PICKUP;
            g.attributes = T_PICKUP;
            section.objects = {g};
        }
        if (i < 2) {
            StoredLight light;
            light.centre[0] = (i % cells) * 100.0f + 50.0f;
            light.centre[1] = 50.0f;
            light.centre[2] = 50.0f;
            light.halfSize[0] = light.halfSize[1] = light.halfSize[2] = 60.0f;
            section.lights = {light};
        }
        level.gridSections.push_back(GridSectionEntry(section));
    }
    return cartridge;
}

TEST_F(WorldTickTest, SectionsPastOneHundredAndTwentyEightAreSkipped)
{
    LoadGame(GridCartridge(12, false));
    ScriptWideView();
    WorldState& w = g_WorldState;
    CollectGridSections(&w);
    EXPECT_EQ(w.frameSectionCount, MAX_FRAME_GRID_SECTIONS);
    ReleaseGridSections(&w);
    EXPECT_EQ(w.frameSectionCount, 0);
    EXPECT_EQ(w.collidableCount, 0);
}

// A split screen collects the sections any of its views sees: each view's 2-D box covers the
// middle of one cell of a 3 x 3 grid and nothing else, so the sections are exactly those cells.
TEST_F(WorldTickTest, SectionsSeenByAnyViewOfASplitScreenAreCollected)
{
    struct Case {
        std::vector<int32_t> cellPerView;   // the cell each view in use sees, in list order
    };
    const Case cases[] = {{{4}}, {{0, 8}}, {{5, 5, 1}}, {{2, 3, 6, 7}}};
    LoadGame(GridCartridge(3, false));
    WorldState& w = g_WorldState;
    for (const Case& c : cases) {
        ScriptWideView();
        ViewsInit(&g_Views, static_cast<int32_t>(c.cellPerView.size()));
        for (int32_t cell : c.cellPerView) {
            ViewRecord* view = ViewAlloc(&g_Views);
            ASSERT_NE(view, nullptr);
            const float x = (cell % 3) * 100.0f + 50.0f;
            const float z = (cell / 3) * 100.0f + 50.0f;
            const float box2d[4] = {x - 10.0f, z - 10.0f, x + 10.0f, z + 10.0f};
            std::memcpy(view->box2d, box2d, sizeof box2d);
        }
        CollectGridSections(&w);
        std::vector<int32_t> expected = c.cellPerView;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        std::vector<int32_t> collected;
        for (int32_t i = 0; i < w.frameSectionCount; ++i) {
            const float* b = w.frameSections[i].bounds;
            collected.push_back(static_cast<int32_t>((b[1] + b[3]) * 0.5f / 100.0f) * 3 +
                                static_cast<int32_t>((b[0] + b[2]) * 0.5f / 100.0f));
        }
        std::sort(collected.begin(), collected.end());
        EXPECT_EQ(collected, expected) << c.cellPerView.size() << " views";
        ReleaseGridSections(&w);
    }
}

TEST_F(WorldTickTest, GridObjectsKeepTheirLoadLightsUntilTheKeyChanges)
{
    LoadGame(GridCartridge(3, true));
    ScriptWideView();
    WorldState& w = g_WorldState;
    // Hold the first section and mark its grid object's light set.
    CollectGridSections(&w);
    ASSERT_EQ(w.frameSectionCount, 9);
    ReleaseGridSections(&w);
    uint32_t address = 0;
    uint32_t size = 0;
    ASSERT_TRUE(FileTableEntryChecked(w.gridSections.view, w.gridSectionsAddress, 0, &address, &size));
    CacheBlock* section = CacheRequest(address, size, GRID_SECTION_FLAGS, &w, GridSectionFixup, "grid section", 1);
    ASSERT_NE(section, nullptr);
    ByteView objects;
    ASSERT_TRUE(TableEntryView(ByteView{section->data, section->size}, 1, &objects));
    GridObject* g = reinterpret_cast<GridObject*>(section->data + (objects.data - section->data) + 8);
    std::memset(&g->lightSet, 7, sizeof g->lightSet);
    SetSyncLoadFrames(0);
    WorldTick(&w);
    EXPECT_EQ(g->lightSet.ambient[0], 7);
    EXPECT_EQ(w.relight, 0);
    g_GameState.settings.lightingGamma = 40;
    WorldTick(&w);
    EXPECT_EQ(w.relight, 1);
    EXPECT_NE(g->lightSet.ambient[0], 7);
    EXPECT_EQ(GetSyncLoadFrames(), 8);
    CacheRelease(section);
}


// A section whose only light is one volume lights the grid objects in it: the frame notes that
// its sections have lights, and the relight gives the object the set that volume makes at its
// middle, not the default set of a frame without lights.
TEST_F(WorldTickTest, ASectionWhoseOnlyLightIsOneVolumeLightsItsGridObject)
{
    LoadGame(GridCartridge(1, true));
    ScriptWideView();
    WorldState& w = g_WorldState;
    CollectGridSections(&w);
    ASSERT_EQ(w.frameSectionCount, 1);
    ASSERT_EQ(w.frameLights[0].count, 1);
    EXPECT_EQ(w.frameSectionsLit, 1);
    CacheBlock* section = w.frameSections[0].block;
    ByteView objects;
    ASSERT_TRUE(TableEntryView(ByteView{section->data, section->size}, 1, &objects));
    ASSERT_EQ(ReadCount(objects), 1);
    GridObject* g = reinterpret_cast<GridObject*>(section->data + (objects.data - section->data) + 8);
    std::memset(&g->lightSet, 7, sizeof g->lightSet);
    w.relight = 1;
    CollectVisibleStatics(&w);
    w.relight = 0;
    const float middle[3] = {g->header.position[0], g->header.position[1] + ObjectHeight(&g->header) * 0.5f,
                             g->header.position[2]};
    const LightVolume volume = w.frameLights[0].volumes[0];
    StaticLightSet lit{};
    ComputeStaticLightSet(&volume, 1, middle, &lit);
    EXPECT_EQ(std::memcmp(&g->lightSet, &lit, sizeof lit), 0);
    EXPECT_NE(std::memcmp(&g->lightSet, &g_DefaultLightSet, sizeof lit), 0) << "lit by the volume";
    ReleaseGridSections(&w);
}

// ---- The sample hub's dangers -------------------------------------------------------------------
// The player of the sample hub moved to (x, z) a few frames into the level, as a warp puts it;
// each later frame reports the player's health and the hub's creatures.
class SampleHubDangers : public WorldTickTest {
protected:
    void SetUp() override
    {
        WorldTickTest::SetUp();
        UseImage(BuildSampleDataImage());
        ViewsInit(&g_Views, 1);
        ASSERT_NE(PlayersFirst(&g_Players), nullptr);
        PlayersFirst(&g_Players)->view = ViewAlloc(&g_Views);
        LoadGameData(&g_WorldState, nullptr);
        ASSERT_EQ(g_WorldState.stage, STAGE_RUNNING);
        player = PlayersFirst(&g_Players);
        ASSERT_NE(player, nullptr);
        for (int32_t i = 0; i < 3; ++i) Frame();
    }

    static CollisionRegion* RegionAt(float x, float z)
    {
        const CollisionMesh& m = g_WorldContext.mesh;
        for (int32_t i = 0; i < m.regionCount; ++i)
            if (RegionIsValid(&m.regions[i]) && PointInRegionXZ(&m.regions[i], x, z)) return &m.regions[i];
        return nullptr;
    }

    void PlacePlayer(float x, float z)
    {
        ObjectHeader& h = player->body.header;
        h.position[0] = x;
        h.position[2] = z;
        h.region = RegionAt(x, z);
        ASSERT_NE(h.region, nullptr);
    }

    ActorRecord* Creature(int32_t typeId)
    {
        for (int32_t i = 0; i < g_WorldState.actorCount; ++i)
            if (g_WorldState.levelActors[i].typeId == typeId) return &g_WorldState.levelActors[i];
        return nullptr;
    }

    int32_t Health() const { return player->health / 256; }

    PlayerRecord* player = nullptr;
};

// The hub's running creature (type 102) stands in the west room, on the way into the hub. A player
// who comes some 54 units from it (inside its blow's reach of 80), is seen and struck: within two
// seconds it turns on the player and strikes, and the player's health falls blow by blow.
TEST_F(SampleHubDangers, TheRunnerSeesAndStrikesAPlayerWhoComesNear)
{
    ActorRecord* runner = Creature(102);
    ASSERT_NE(runner, nullptr);
    EXPECT_NEAR(runner->header.position[0], SampleHubAt(SAMPLE_HUB_RUNNER_CELL[0]), 1.0f);
    EXPECT_NEAR(runner->header.position[2], SampleHubAt(SAMPLE_HUB_RUNNER_CELL[1]), 1.0f);
    // West of it, in the cell between it and the generator, facing +x.
    const float x = SampleHubAt(SAMPLE_HUB_RUNNER_CELL[0]) - 54.0f;
    const float z = SampleHubAt(SAMPLE_HUB_RUNNER_CELL[1]);
    ASSERT_NO_FATAL_FAILURE(PlacePlayer(x, z));
    player->body.yaw = -1.5707964f;   // facing +x, toward the creature
    WorldReports().clear();
    EXPECT_GT(std::hypot(runner->header.position[0] - x, runner->header.position[2] - z), 45.0f);
    int32_t struckAt = -1;
    for (int32_t tick = 0; tick < 60 && struckAt < 0; ++tick) {
        Frame();
        if (runner->ai.State == 14 || runner->ai.State == 19) struckAt = tick;
    }
    ASSERT_GE(struckAt, 0) << "the creature strikes within two seconds (state " << runner->ai.State << ")";
    EXPECT_EQ(runner->ai.Target, &player->body.header);
    const int32_t before = Health();
    for (int32_t tick = 0; tick < 90; ++tick) Frame();
    EXPECT_LT(Health(), before) << "its blows hurt the player";
    EXPECT_EQ(runner->ai.Target, &player->body.header);
    // The view showed it striking: the log names the creature and its attack state.
    EXPECT_GT(CountWorldReports("Creatures on screen at frame"), 0);
    EXPECT_GT(CountWorldReports("type 102 state 14") + CountWorldReports("type 102 state 19"), 0);
}

// A new player at the start is given time: the runner wakes and turns on the player, but from
// where it stands (some 190 units off, too near for a run) its blow does not reach, so ten seconds
// at the start pass unhurt and without a blow; once the player steps toward it (to some 130
// units), it strikes.
// Where nothing stands between them, the runner runs at a player who stands still beyond its
// wait (past 204.8 from its goal) and stops 102.4 short of its goal, less a frame's step (the
// largest at 15 frames a second, a tick a frame); its blow reaches less than that, so it never
// strikes him.
TEST_F(SampleHubDangers, TheRunnerStopsItsRunAtAStandingPlayerBeyondItsBlow)
{
    ActorRecord* runner = Creature(102);
    ASSERT_NE(runner, nullptr);
    const float rx = runner->header.position[0], rz = runner->header.position[2];
    // East of it, across the open west room: 280 units off, beyond where it waits.
    ASSERT_NO_FATAL_FAILURE(PlacePlayer(rx + 280.0f, rz));
    player->body.yaw = 1.5707964f;   // facing -x, toward the creature
    bool ran = false;
    float nearest = 1e9f;
    for (int32_t frame = 0; frame < 150; ++frame) {
        g_FrameTicks = 1.0f;
        Frame();
        ran = ran || runner->ai.State == 4;
        const float d = std::hypot(runner->header.position[0] - player->body.header.position[0],
                                   runner->header.position[2] - player->body.header.position[2]);
        nearest = std::min(nearest, d);
        ASSERT_FALSE(runner->ai.State == 14 || runner->ai.State == 19) << "a blow at frame " << frame << ", " << d;
    }
    EXPECT_TRUE(ran) << "the runner ran at the player";
    EXPECT_LT(nearest, 204.8f) << "its run brought it near";
}

TEST_F(SampleHubDangers, TheRunnerLeavesANewPlayerAtTheStartAloneUntilHeComesOn)
{
    ActorRecord* runner = Creature(102);
    ASSERT_NE(runner, nullptr);
    const float sx = SampleHubAt(SAMPLE_HUB_START_CELL[0]), sz = SampleHubAt(SAMPLE_HUB_START_CELL[1]);
    ASSERT_NO_FATAL_FAILURE(PlacePlayer(sx, sz));
    const int32_t before = player->health;
    auto attacking = [&] { return runner->ai.State == 14 || runner->ai.State == 19; };
    for (int32_t tick = 0; tick < 150; ++tick) {
        Frame();
        ASSERT_FALSE(attacking()) << "a blow at tick " << tick << " on a player at the start";
    }
    EXPECT_EQ(player->health, before) << "nothing hurts a player at the start";
    EXPECT_GT(runner->ai.Health, 0);
    // Stepping from the start toward the creature, to 130 units from it.
    const float rx = runner->header.position[0], rz = runner->header.position[2];
    const float d = std::hypot(rx - sx, rz - sz);
    ASSERT_GT(d, 170.0f);
    ASSERT_NO_FATAL_FAILURE(PlacePlayer(rx + (sx - rx) * 130.0f / d, rz + (sz - rz) * 130.0f / d));
    int32_t struckAt = -1;
    for (int32_t tick = 0; tick < 60 && struckAt < 0; ++tick) {
        Frame();
        if (attacking()) struckAt = tick;
    }
    EXPECT_GE(struckAt, 0) << "the creature strikes a player who comes on (state " << runner->ai.State << ")";
}

// The hazard pit east of the start (cell (2, 1), drawn red in the scenery) hurts a player standing
// in it, once the start's protection has run out, and nothing hurts a player back at the start.
TEST_F(SampleHubDangers, TheHazardPitHurtsOnlyWhileThePlayerStandsInIt)
{
    ASSERT_NO_FATAL_FAILURE(PlacePlayer(2.5f * SAMPLE_HUB_CELL, 1.5f * SAMPLE_HUB_CELL));
    // The hub's runner strikes a player near the start; here the creatures take the player for
    // absent, so only the pit hurts.
    player->unseenTimer = 1e9f;
    const int32_t before = Health();
    // The pit strikes once a second (its interval), not once for each look the player's tick
    // takes at its surroundings: eight seconds give eight hits at most (the first waits a tick).
    int32_t hits = 0;
    int32_t last = player->health;
    for (int32_t tick = 0; tick < 120; ++tick) {
        Frame();
        hits += player->health < last ? 1 : 0;
        last = player->health;
    }
    EXPECT_GE(hits, 7);
    EXPECT_LE(hits, 8);
    EXPECT_LE(Health(), before - 8) << "the pit's hits of 4 points";
    ASSERT_NO_FATAL_FAILURE(PlacePlayer(SampleHubAt(SAMPLE_HUB_START_CELL[0]), SampleHubAt(SAMPLE_HUB_START_CELL[1])));
    Frame();
    const int32_t out = Health();
    for (int32_t tick = 0; tick < 90; ++tick) Frame();
    EXPECT_EQ(Health(), out) << "standing at the start, out of the pit, nothing hurts";
}

// The map of the hub, as the software driver draws it with the whole map shown: the hub's outer
// edge and the wall between the two rooms are drawn, and so is the outline of a cell something
// acts on by its group (the pool), but not the grid between the plain cells of one room.
TEST_F(SampleHubDangers, TheMapOutlinesTheHubsRoomsAndNotItsCells)
{
    const float cx = 4 * SAMPLE_HUB_CELL, cz = 3 * SAMPLE_HUB_CELL;   // the hub's middle
    AutomapInitBuffers(&g_Automap);
    AutomapTrackPlayer(&g_Automap, RegionAt(cx, cz), 3.1415927f, cx, 0.0f, cz);
    g_Automap.state = 2;
    g_Automap.openFraction = 1.0f;
    g_GameState.settings.activeCheats = CHEAT_ALL_MAP;
    std::vector<DisplayListCommand> list = EmittedCommands([] { AutomapDraw(&g_Automap); });
    g_GameState.settings.activeCheats = 0;
    list.push_back(DisplayListCommand{DL_END, 0});
    const std::vector<uint32_t> image = CheckedListPicture(list);
    // One screen pixel is 10 world units; turned by the yaw pi (the player faces +z, up the
    // screen), world x runs right to left and world z up the screen.
    auto sx = [&](float x) { return static_cast<int32_t>(SOFT_WIDTH / 2 - (x - cx) / 10.0f); };
    auto sy = [&](float z) { return static_cast<int32_t>(SOFT_HEIGHT / 2 - 16 - (z - cz) / 10.0f); };
    // Map pixels (the grey of map colour 0) in the world rectangle x0..x1, z0..z1.
    auto outline = [&](float x0, float x1, float z0, float z1) {
        int32_t n = 0;
        for (int32_t y = std::min(sy(z0), sy(z1)); y <= std::max(sy(z0), sy(z1)); ++y) {
            for (int32_t x = std::min(sx(x0), sx(x1)); x <= std::max(sx(x0), sx(x1)); ++x) {
                if (x < 0 || y < 0 || x >= SOFT_WIDTH || y >= SOFT_HEIGHT) continue;
                const uint32_t px = image[static_cast<size_t>(y * SOFT_WIDTH + x)];
                const uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
                n += r >= 150 && r == g && g == b;
            }
        }
        return n;
    };
    const float cell = SAMPLE_HUB_CELL;
    EXPECT_GT(outline(-10.0f, 10.0f, cell, 5 * cell), 20) << "the hub's west edge";
    EXPECT_GT(outline(6 * cell - 10.0f, 6 * cell + 10.0f, 0.5f * cell, 2.5f * cell), 8) << "the wall between the rooms";
    EXPECT_GT(outline(2 * cell - 10.0f, 2 * cell + 10.0f, 5.2f * cell, 5.8f * cell), 2) << "the pool's west side";
    // Cells (3, 3) to (4, 4) and (0, 4) to (1, 5) are plain floor of the west room: no line between them.
    EXPECT_EQ(outline(3.2f * cell, 4.8f * cell, 3.2f * cell, 4.8f * cell), 0) << "grid lines inside the west room";
    EXPECT_EQ(outline(0.2f * cell, 1.8f * cell, 4.2f * cell, 5.8f * cell), 0) << "grid lines inside the west room";
    EXPECT_EQ(outline(6.2f * cell, 7.8f * cell, 4.2f * cell, 5.8f * cell), 0) << "grid lines inside the east room";
}

} // namespace
