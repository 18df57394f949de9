// level_test.cpp -- loading the game data and a level through the synchronous cache: the slot
// rule, timed events, stages, the post-load routines and their refusals, the level pools.
#include <cstring>

#include "data/unpack.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "render/draw2d.h"
#include "render/effects.h"
#include "level_fixture.h"

namespace {

using namespace datagen;

// Function-local static, so it outlives each test; tests that read it clear it first, before the
// load they watch.
std::vector<int32_t>& SeenStages()
{
    static std::vector<int32_t> stages;
    return stages;
}

// Both hooks of a class table point here. Each call ignores its arguments and notes only the
// world's stage, so a test can tell in which stage each hook of the class ran.
void NoteStage(ActorRecord*, ActorAI*)
{
    SeenStages().push_back(g_WorldState.stage);
}

TEST_F(LevelTest, GameDataLoadsLevelZeroToRunning)
{
    // LoadGame goes through LoadGameData, which loads level 0, so everything below is the state
    // just after that first load.
    LoadGame(Spec());
    const WorldState& w = g_WorldState;
    EXPECT_EQ(w.stage, STAGE_RUNNING);
    EXPECT_EQ(w.currentLevelSlot, 0);
    EXPECT_STREQ(w.levelName, "first");
    EXPECT_STREQ(g_CrashLevelName, "first");
    EXPECT_EQ(w.levelCount, 2);
    EXPECT_EQ(w.sceneryWord, 1);
    EXPECT_EQ(w.actorCount, 1);
    EXPECT_EQ(w.playerStartCount, 1);
    // Expected count for the flat 4 x 4 mesh's collision entry; a defective level must leave this
    // at 0 instead.
    EXPECT_EQ(g_CollisionRegionCount, 32);
    EXPECT_EQ(g_Players.players[0].weaponActor.flags & ACTOR_PLAYER_WEAPON, ACTOR_PLAYER_WEAPON);
    EXPECT_FLOAT_EQ(g_Players.players[0].weaponActor.scale[0], 0.5f);
    EXPECT_EQ(g_Players.players[0].body.flags & ACTOR_PLAYER_BODY, ACTOR_PLAYER_BODY);
    // The body's AI points back to the player record that holds it.
    EXPECT_EQ(g_Players.players[0].body.ai.Owner, &g_Players.players[0]);
    // The level box runs from floor to ceiling over the mesh.
    EXPECT_FLOAT_EQ(g_LevelBoundingBox[0], 0.0f);
    // The mesh is 4 columns of 15 units, so the box's far x is 4 x 15 = 60.
    EXPECT_FLOAT_EQ(g_LevelBoundingBox[3], 60.0f);
    EXPECT_FLOAT_EQ(g_LevelBoundingBox[4], 240.0f);
}

TEST_F(LevelTest, ASlotPastTheCountLoadsTheLastAndDropsTheWarp)
{
    LoadGame(Spec());
    WorldState& w = g_WorldState;
    w.warpPending = 1;
    // levelCount + 3 = 5 is past both slots, so the loader falls back to the last slot, 1, and
    // clears the pending warp.
    EXPECT_TRUE(LoadLevel(&w, w.levelCount + 3, 1));
    EXPECT_EQ(w.currentLevelSlot, 1);
    EXPECT_STREQ(w.levelName, "second");
    EXPECT_EQ(w.warpPending, 0);
    // A valid slot with the warp asked keeps it.
    w.warpPending = 1;
    w.warpKey = 1234;
    // Slot 0 is in range, so the warp key set above survives the load.
    EXPECT_TRUE(LoadLevel(&w, 0, 1));
    EXPECT_EQ(w.warpPending, 1);
}

TEST_F(LevelTest, TheLevelLeftBehindIsKeptAsTheWayBack)
{
    LoadGame(Spec());
    WorldState& w = g_WorldState;
    EXPECT_EQ(w.returnLevelSlot, -1) << "the first level has none";
    // Loading slot 1 from slot 0 records 0 as the way back, and going back to 0 records 1.
    ASSERT_TRUE(LoadLevel(&w, 1, 0));
    EXPECT_EQ(w.returnLevelSlot, 0);
    ASSERT_TRUE(LoadLevel(&w, 0, 0));
    EXPECT_EQ(w.returnLevelSlot, 1);
    ASSERT_TRUE(LoadLevel(&w, 0, 0));
    EXPECT_EQ(w.returnLevelSlot, 1) << "a reload of the same level keeps the one before";
}

TEST_F(LevelTest, PendingTimedEventsRunFirstInOrder)
{
    CartridgeSpec spec = Spec();
    EventSpec a;
    a.persistentBit = 1;
    EventSpec b;
    b.persistentBit = 2;
    // Instance keys 0 and 1 each get one event, so instanceEvents holds two entries, a at 0 and b
    // at 1.
    spec.levels[0].links = LinksEntry({{0, a}, {1, b}}, {});
    LoadGame(spec);
    WorldState& w = g_WorldState;
    ASSERT_EQ(w.instanceEventCount, 2);
    ASSERT_EQ(w.freeTimedEvents.count, TIMED_EVENT_SLOTS);
    // Slots are taken from the free list and queued in the order 1, then 0, so the active list
    // runs the second event first; the watch then shows that list order wins over event index.
    for (int32_t i : {1, 0}) {
        TimedEventSlot* slot = static_cast<TimedEventSlot*>(w.freeTimedEvents.head);
        ListRemove(&w.freeTimedEvents, slot);
        slot->event = &w.instanceEvents[i];
        slot->delay = 30.0f;
        ListPushTail(&w.activeTimedEvents, slot);
    }
    LevelEvent* second = &w.instanceEvents[1];
    LevelEvent* first = &w.instanceEvents[0];
    // Cleared after LoadGame so that only the events run by the next LoadLevel are counted.
    WatchedEvents().clear();
    ASSERT_TRUE(LoadLevel(&w, 1, 0));
    ASSERT_EQ(WatchedEvents().size(), 2u);
    EXPECT_EQ(WatchedEvents()[0].event, second);
    EXPECT_EQ(WatchedEvents()[1].event, first);
    EXPECT_EQ(WatchedEvents()[0].slot, 0) << "run before the old level goes";
    // Every pending event ran and its slot went back, so the free list is full again.
    EXPECT_EQ(w.activeTimedEvents.count, 0);
    EXPECT_EQ(w.freeTimedEvents.count, TIMED_EVENT_SLOTS);
}

TEST_F(LevelTest, StagesOneToFourAndPersistentEventsReplayed)
{
    CartridgeSpec spec = Spec();
    spec.levels[0].animatedInstances =
        AnimatedInstancesEntry({LevelTest::Row(T_PLAYER, 7, 0, 7), Row(T_CREATURE_A, 22, 0, 7), Row(T_CREATURE_B, 37, 0, 7)});
    // Key 1 gets fired and grouped, key 2 gets unfired, and region 0 gets regionFired; bits 3, 4
    // and 6 are set below, bit 5 is not.
    EventSpec fired;        // kind 1: replayed in stages 2 and 3
    fired.kind = 1;
    fired.persistentBit = 3;
    EventSpec grouped;      // in a group whose counter is not 0: never replayed
    grouped.kind = 1;
    grouped.persistentBit = 4;
    grouped.linkGroup = 1;
    EventSpec unfired;      // bit clear
    unfired.kind = 6;
    unfired.persistentBit = 5;
    EventSpec regionFired;  // kind 6: stage 2 only
    regionFired.kind = 6;
    regionFired.persistentBit = 6;
    spec.levels[0].links = LinksEntry({{1, fired}, {1, grouped}, {2, unfired}}, {{0, regionFired}});
    // Group 1 has counter 2, which is not 0, so the grouped event is held back even though its bit
    // is set.
    spec.linkGroupTypes = {20, 40};
    spec.linkGroupCounters = {0, 2};
    UseImage(CartridgeWriter(spec).Build());
    // Only the tables are read, not a level, so the persistent bits can be set before level 0 is
    // loaded by hand.
    ASSERT_EQ(LoadGameDataTables(&g_WorldState, 0), 0);
    WorldState& w = g_WorldState;
    w.currentLevelSlot = 0;
    for (int32_t bit : {3, 4, 6}) SetEventBit(&w, bit, 1);

    // Both hooks of CLASS_CREATURE become NoteStage; with two creature rows that gives two calls
    // in stage 1 and two in stage 3.
    static const ObjectClassOps watch = {NoteStage, NoteStage};
    g_ObjectClasses[CLASS_CREATURE] = &watch;
    SeenStages().clear();
    WatchedEvents().clear();
    ASSERT_TRUE(LoadLevel(&w, 0, 0));
    EXPECT_EQ(w.stage, STAGE_RUNNING);
    // Class init while the instances are made (stage 1), class start in stage 3.
    EXPECT_EQ(SeenStages(), (std::vector<int32_t>{1, 1, 3, 3}));
    std::vector<std::pair<int32_t, uint8_t>> replayed;
    for (const WatchedEvent& e : WatchedEvents()) replayed.push_back({e.stage, e.event->persistentBit});
    // Pairs are (stage, persistent bit): bit 3 (kind 1) replays in stages 2 and 3, bit 6 (kind 6)
    // in stage 2 only, bit 4 is held by its group and bit 5 was never set.
    EXPECT_EQ(replayed, (std::vector<std::pair<int32_t, uint8_t>>{{2, 3}, {2, 6}, {3, 3}}));
    // The replayed events came in fired; the grouped one lost its refire bit.
    EXPECT_EQ(w.instanceEvents[0].state & EVENT_PERSISTED, EVENT_PERSISTED);
    EXPECT_EQ(w.instanceEvents[1].state & (EVENT_PERSISTED | EVENT_MAY_REFIRE), EVENT_PERSISTED);
    // The unfired event keeps only EVENT_MAY_REFIRE; neither its bit nor a replay marked it
    // persisted.
    EXPECT_EQ(w.instanceEvents[2].state, EVENT_MAY_REFIRE);
    EXPECT_EQ(CinemaEnabled(), 1);
}

// Stands in place of the fixture's watch: it still notes the stage, with no event, and then tries
// to set the prop's instance bit from inside the replay.
void WriteInstanceBitDuringReplay(WorldState* world, LevelEvent*)
{
    WatchLevelEvent(world, nullptr);
    SetInstanceBit(world, &world->levelActors[1], 1);
}

TEST_F(LevelTest, InstanceWritesOfTheStageTwoReplayChangeNothing)
{
    CartridgeSpec spec = Spec();
    spec.levels[0].animatedInstances = AnimatedInstancesEntry({LevelTest::Row(T_PLAYER, 7, 0, 7), Row(T_PROP, 22, 0, 7)});
    EventSpec e;
    e.kind = 6;   // replayed in stage 2 only
    e.persistentBit = 2;
    spec.levels[0].links = LinksEntry({{1, e}}, {});
    UseImage(CartridgeWriter(spec).Build());
    ASSERT_EQ(LoadGameDataTables(&g_WorldState, 0), 0);
    WorldState& w = g_WorldState;
    w.currentLevelSlot = 0;
    SetEventBit(&w, 2, 1);
    // Replaces the watch set up in SetUp; TearDown clears it for the next test.
    LevelEventWatch(WriteInstanceBitDuringReplay);
    ASSERT_TRUE(LoadLevel(&w, 0, 0));
    ASSERT_EQ(WatchedEvents().size(), 1u);
    EXPECT_EQ(WatchedEvents()[0].stage, STAGE_INSTANCES_CREATED);
    // The write made while stage 2 replayed left no trace, yet the same write made now, with the
    // level running, holds.
    EXPECT_EQ(TestInstanceBit(&w, &w.levelActors[1]), 0);
    SetInstanceBit(&w, &w.levelActors[1], 1);
    EXPECT_EQ(TestInstanceBit(&w, &w.levelActors[1]), 1);
}

TEST_F(LevelTest, MatrixPoolSizeFollowsTheLevelId)
{
    struct Case {
        int32_t id;
        int32_t split;
        int32_t matrices;
        int32_t special;
    };
    // Fields are level id, split screen, matrix count and arena flag. Example: id 7601 unsplit
    // gives 1200 matrices, a block of 1200 x 64 = 76800 bytes and a half size of 600; split, the
    // same id gives 2224, 1024 more, as 1000 does (1600 to 2624).
    const Case cases[] = {{7601, 0, 1200, 1}, {7100, 0, 3200, 1}, {1000, 0, 1600, 0}, {4666, 0, 3200, 1},
                          {1000, 1, 2624, 0}, {7601, 1, 2224, 1}};
    LoadGame(Spec());
    WorldState& w = g_WorldState;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MatrixCountForLevel(c.id, c.split), c.matrices);
        g_GameState.settings.splitScreen = static_cast<uint8_t>(c.split);
        // With a warp pending, the warp key is taken as the level id, so each case reloads slot 0
        // under a new id and the pool is sized again.
        w.warpKey = c.id;
        w.warpPending = 1;
        ASSERT_TRUE(LoadLevel(&w, 0, 1));
        ASSERT_NE(w.matricesBlock, nullptr);
        EXPECT_EQ(w.matricesBlock->size, static_cast<uint32_t>(c.matrices) * 64u);
        EXPECT_EQ(w.matrices.halfSize, c.matrices / 2);
        EXPECT_EQ(g_ArenaLevel, c.special);
    }
}

TEST_F(LevelTest, RowZeroIsAPlayerStartAndCreaturesTakeTheFirstNearestPartner)
{
    CartridgeSpec spec = Spec();
    // Row 0 is a creature; the taker at x 30 has two candidates 15 away on either side.
    spec.levels[0].animatedInstances =
        AnimatedInstancesEntry({LevelTest::Row(T_CREATURE_B, 7, 0, 7), Row(T_CREATURE_B, 15, 0, 30), Row(T_CREATURE_A, 30, 0, 30),
                                Row(T_CREATURE_B, 45, 0, 30), Row(T_CREATURE_A, 45, 0, 50)});
    LoadGame(spec);
    WorldState& w = g_WorldState;
    ASSERT_EQ(w.actorCount, 5);
    EXPECT_EQ(w.playerStartCount, 1);
    EXPECT_FLOAT_EQ(g_Players.players[0].body.header.position[0], 7.0f) << "the player stands at row 0";
    EXPECT_FLOAT_EQ(g_Players.players[0].body.header.position[2], 7.0f);
    // The row's y is 0, yet the start's height comes out as 204.8.
    EXPECT_FLOAT_EQ(w.playerStart[1], 204.8f);
    EXPECT_EQ(w.levelActors[2].ai.Owner, &w.levelActors[1]) << "ties keep the first candidate";
    EXPECT_EQ(w.levelActors[4].ai.Owner, &w.levelActors[3]);
    EXPECT_EQ(w.levelActors[1].ai.Owner, nullptr);
    EXPECT_EQ(w.levelActors[0].ai.Owner, nullptr) << "player starts take no partner";
}

TEST_F(LevelTest, WarpPickCyclesDestinationsForThePlayers)
{
    CartridgeSpec spec = Spec();
    WarpDestSpec d;
    d.key = 3000;
    d.levelSlot = 1;
    d.position[0] = 50.0f;
    // 7 - 2 x pi = 0.7168..., the yaw the body ends up with.
    d.yaw = 7.0f;   // wrapped to 0.7168...
    d.region = 3;
    spec.warpDests = WarpDestsEntry({d});
    LoadGame(spec);
    WorldState& w = g_WorldState;
    w.warpKey = 3000;
    w.warpPending = 1;
    ASSERT_TRUE(LoadLevel(&w, 1, 1));
    const ActorRecord& body = g_Players.players[0].body;
    EXPECT_FLOAT_EQ(body.header.position[0], 50.0f);
    EXPECT_NEAR(body.yaw, 7.0f - 6.2831855f, 1e-3f);
    EXPECT_EQ(body.header.region, RegionByIndex(&w, 3));
    // Without a pending warp the nearest destination of the level sets the key.
    ASSERT_TRUE(LoadLevel(&w, 1, 0));
    EXPECT_EQ(w.warpKey, 3000);
    EXPECT_EQ(g_CurrentLevelId, 3000);
    EXPECT_EQ(w.warpPending, 1);
}

TEST_F(LevelTest, ASecondLoadResetsThePoolsTheLightPoolAndTheMeters)
{
    LoadGame(Spec());
    WorldState& w = g_WorldState;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // A simple, an actor and a light are taken and the meters are scribbled with 0x5A so the next
    // load has something to reset.
    ASSERT_NE(SpawnSimpleInstance(&w.simples, nullptr, kTypeIds[T_PICKUP], zero, zero, nullptr, 0.0f), nullptr);
    SpawnArgs args;
    args.typeId = kTypeIds[T_PROP];
    args.attributes = TypeAttributesAt(&w, T_PROP);
    ASSERT_NE(ActorSpawn(&w.actorPool, args), nullptr);
    ASSERT_NE(AllocLightByType(&g_LightPool, 0), nullptr);
    std::memset(static_cast<void*>(&g_Draw2D.meters), 0x5A, sizeof g_Draw2D.meters);
    ASSERT_TRUE(LoadLevel(&w, 1, 0));
    EXPECT_EQ(w.simples.activeHead, nullptr);
    EXPECT_EQ(ActorPoolActiveCount(&w.actorPool), 0);
    EXPECT_EQ(w.lightPool, &g_LightPool);
    EXPECT_EQ(FirstLight(&g_LightPool), nullptr);
    HudMeters fresh{};
    // A fresh HudMeters set up by InitMeterBars gives the values a reset must match.
    InitMeterBars(&fresh);
    EXPECT_EQ(g_Draw2D.meters.primary.displayed, fresh.primary.displayed);
    EXPECT_EQ(g_Draw2D.meters.primary.owner, fresh.primary.owner);
    EXPECT_EQ(g_Draw2D.meters.secondary.value, fresh.secondary.value);
    EXPECT_EQ(g_Draw2D.meters.secondary.label, fresh.secondary.label);
}

TEST_F(LevelTest, GridSectionsBuildStaticsGridObjectsAndLights)
{
    CartridgeSpec spec = Spec();
    GridSectionSpec section;
    CompactStaticSpec turned;
    turned.typeIndex = T_STATIC;
    turned.attributes = T_STATIC;
    // Placement 0x13 with x 2, z 1, y 10; the hidden copy has flag 0x40 and no placement, and the
    // full static sits at x 12.
    turned.placement = 0x13;
    turned.x = 2;
    turned.z = 1;
    turned.y = 10;
    CompactStaticSpec hidden = turned;
    hidden.flags = 0x40;
    hidden.placement = 0;
    section.compact = {turned, hidden};
    FullStaticSpec full;
    full.typeIndex = T_STATIC;
    full.attributes = T_STATIC;
    full.position[0] = 12.0f;
    section.full = {full};
    GridObjectSpec taken;
    taken.typeIndex = T_PICKUP;
    taken.persistentIndex = 5;
    taken.position[1] = 10.0f;
    GridObjectSpec kept = taken;
    kept.persistentIndex = 6;
    kept.yaw = 127;
    section.objects = {taken, kept};
    StoredLight light;
    light.halfSize[0] = light.halfSize[1] = light.halfSize[2] = 500.0f;
    light.wrap = 0.5f;
    section.lights = {light};
    spec.levels[0].gridSections = {GridSectionEntry(section)};
    // One 1 x 1 grid, so the section above is cell 0.
    spec.levels[0].gridBounds = GridBoundsEntry(1, 1, 0.0f, 0.0f, 60.0f, {});
    LoadGame(spec);
    WorldState& w = g_WorldState;
    // Grid object bit 5 is set after the game loads, so when the section is read below its first
    // object comes out gone.
    SetGridObjectBit(&w, 5, 1);
    uint32_t address = 0;
    uint32_t size = 0;
    ASSERT_TRUE(FileTableEntryChecked(w.gridSections.view, w.gridSectionsAddress, 0, &address, &size));
    // The section is requested straight from the cache with its fixup, so the test owns the block
    // and frees it at the end.
    CacheBlock* block = CacheRequest(address, size, TABLE_REQUEST_FLAGS, &w, GridSectionFixup, "grid section", 1);
    ASSERT_NE(block, nullptr);
    const ByteView loaded{block->data, block->size};
    // Three tables follow: statics, grid objects and lights.
    ASSERT_EQ(TableCount(loaded), 3);
    ByteView part;
    ASSERT_TRUE(TableEntryView(loaded, 0, &part));
    ASSERT_EQ(ReadCount(part), 3);
    const StaticObject* statics = reinterpret_cast<const StaticObject*>(part.data + 8);
    // Placement 0x13: x negated, three quarter turns about y.
    EXPECT_FLOAT_EQ(statics[0].header.position[0], -2 * COMPACT_GRID_STEP);
    EXPECT_FLOAT_EQ(statics[0].header.position[2], COMPACT_GRID_STEP);
    EXPECT_FLOAT_EQ(statics[0].header.position[1], 51.2f);
    float turn[16];
    // Three quarter turns is 3 x pi / 2 = 4.712389; rows 1 and 2 are swapped to match the stored
    // matrix, and only the x and z rotation entries are compared.
    MatRotationY(turn, 4.712389f);
    MatSwapRows12(turn);
    for (int32_t i : {0, 2, 8, 10}) EXPECT_NEAR(statics[0].matrix[i], turn[i], 1e-6f) << i;
    EXPECT_EQ(statics[0].header.attributes, TypeAttributesAt(&w, T_STATIC));
    // No geometry: a box of 204.8 around the position, every view.
    EXPECT_FLOAT_EQ(statics[1].box[3] - statics[1].box[0], 204.8f);
    EXPECT_EQ(statics[1].visibilityMask, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(statics[2].header.position[0], 12.0f);
    EXPECT_NE(statics[0].serial, statics[1].serial);
    ASSERT_TRUE(TableEntryView(loaded, 1, &part));
    ASSERT_EQ(ReadCount(part), 2);
    const GridObject* grid = reinterpret_cast<const GridObject*>(part.data + 8);
    // Object 0 has persistent index 5, whose bit was set above; object 1 (index 6) stays drawable.
    EXPECT_EQ(grid[0].flags & SIMPLE_GONE, SIMPLE_GONE) << "its bit was set";
    EXPECT_EQ(grid[1].flags & (SIMPLE_GONE | SIMPLE_DRAWABLE), SIMPLE_DRAWABLE);
    // A stored yaw of 127 comes out as pi, and the scale as 0.35.
    EXPECT_NEAR(grid[1].yaw, 3.1415927f, 1e-5f);
    EXPECT_FLOAT_EQ(grid[1].scale, 0.35f);
    ASSERT_TRUE(TableEntryView(loaded, 2, &part));
    EXPECT_EQ(ReadCount(part), 1);
    // The grid object's light set comes from the section's light.
    EXPECT_GT(grid[1].lightSet.ambient[0], 5);
    CacheFree(block);
}

// A named way to break level 0's spec; the name is also turned into the test's name.
struct Defect {
    const char* name;
    void (*apply)(CartridgeSpec* spec);
};

// Each defect touches level 0 only, so level 1 stays sound and each test can show that the loader
// recovers.
const Defect kDefects[] = {
    {"unsorted link keys",
     [](CartridgeSpec* s) {
         LinksFaults f;
         f.unsortedKeys = true;
         s->levels[0].links = LinksEntry({{1, EventSpec{}}, {2, EventSpec{}}}, {}, f);
     }},
    {"link keys without events",
     [](CartridgeSpec* s) {
         LinksFaults f;
         f.countMismatch = true;
         s->levels[0].links = LinksEntry({{1, EventSpec{}}}, {}, f);
     }},
    {"instance rows of 44 bytes",
     [](CartridgeSpec* s) { s->levels[0].animatedInstances = AnimatedInstancesEntry({LevelTest::Row(T_PLAYER, 7, 0, 7)}, 44); }},
    {"path points of 32 bytes",
     [](CartridgeSpec* s) { s->levels[0].paths = LevelPathsEntry({{PathPointSpec{}}}, 32); }},
    {"collision regions of 24 bytes",
     [](CartridgeSpec* s) {
         MeshSpec m = LevelTest::FlatMesh();
         m.faults.badRecordSizePart = 2;
         s->levels[0].collision = BuildCollisionEntry(m);
     }},
    {"grid cells short of columns x rows",
     [](CartridgeSpec* s) { s->levels[0].gridBounds = GridBoundsEntry(2, 2, 0.0f, 0.0f, 30.0f, {}, true); }},
    {"a player row after placed rows",
     [](CartridgeSpec* s) {
         s->levels[0].animatedInstances =
             AnimatedInstancesEntry({LevelTest::Row(T_PLAYER, 7, 0, 7), LevelTest::Row(T_PROP, 22, 0, 7), LevelTest::Row(T_PLAYER, 37, 0, 7)});
     }},
    {"bad RNC data in the links",
     [](CartridgeSpec* s) {
         Bytes packed = {'R', 'N', 'C', 1, 0, 0, 0, 64, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
         // Raw bytes replace level 0's links entry, which the loader must reject as bad RNC data.
         s->levels[0].links = packed;
     }},
};

class LevelDefects : public LevelTest, public ::testing::WithParamInterface<Defect> {};

TEST_P(LevelDefects, FailTheLoadOnceReportedAndNeverHang)
{
    CartridgeSpec spec = Spec();
    GetParam().apply(&spec);
    LoadGame(spec);
    WorldState& w = g_WorldState;
    // The failed load leaves no level: no slot, no actors, no collision regions.
    EXPECT_EQ(w.stage, STAGE_NO_LEVEL);
    EXPECT_EQ(w.currentLevelSlot, -1);
    EXPECT_EQ(w.levelActors, nullptr);
    EXPECT_EQ(g_CollisionRegionCount, 0);
    ASSERT_GE(CountWorldReports("Level 0"), 1);
    const int32_t reports = static_cast<int32_t>(WorldReports().size());
    const int32_t rejected = CountWorldReports("Bad data block");
    // The bad block is refused at most once, however the defect shows itself.
    EXPECT_LE(rejected, 1);
    // Asked again, the load fails as fast, refusing nothing anew.
    EXPECT_FALSE(LoadLevel(&w, 0, 0));
    EXPECT_EQ(CountWorldReports("Bad data block"), rejected);
    EXPECT_GT(static_cast<int32_t>(WorldReports().size()), reports);
    // The good level still loads.
    EXPECT_TRUE(LoadLevel(&w, 1, 0));
    EXPECT_EQ(w.stage, STAGE_RUNNING);
}

INSTANTIATE_TEST_SUITE_P(EachDefect, LevelDefects, ::testing::ValuesIn(kDefects),
                         [](const ::testing::TestParamInfo<Defect>& info) {
                             std::string name;
                             // Test names take only letters, digits and underscores, so every
                             // other character becomes '_': "unsorted link keys" becomes
                             // unsorted_link_keys.
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

TEST_F(LevelTest, PlatformsOfTheStandardSizeLoseBitZeroAndNetworkChangesNeverCompound)
{
    CartridgeSpec spec = Spec();
    // A platform record with word 0x3 at +20 and a triple of floats at +12; only the first float
    // differs between the two records.
    auto platform = [](float a) {
        IntelligenceSpec r = Record(2, 0x3, 0, 0);
        const float triple[3] = {a, 256.0f, 1228.8f};
        std::memcpy(r.params.data() + 12, triple, 12);
        return r;
    };
    spec.intelligence.push_back(platform(307.25f));
    spec.intelligence.push_back(platform(307.35f));
    IntelligenceSpec player = Record(11, 0, 30, 90);
    player.typeWord = 3;
    spec.intelligence.push_back(player);
    LoadGame(spec);
    WorldState& w = g_WorldState;
    // The record with 307.25 lost bit 0 (0x3 to 0x2); the one with 307.35 keeps 0x3.
    EXPECT_EQ(AttrWord(TypeAttributesAt(&w, 7), 20), 0x2u);
    EXPECT_EQ(AttrWord(TypeAttributesAt(&w, 8), 20), 0x3u);
    const TypeAttributes* p = TypeAttributesAt(&w, 9);
    EXPECT_FLOAT_EQ(AttrFloat(p, 40), 30.0f);
    g_NetSessionOpen = 1;
    // Called twice, yet the value at +40 goes from 30 to 37.5 only once, since each call works
    // from the records as read.
    IntelligenceNetworkAdjust(&w);
    IntelligenceNetworkAdjust(&w);
    EXPECT_FLOAT_EQ(AttrFloat(p, 40), 37.5f) << "x1.25 once";
    EXPECT_EQ(p->flags & 0x4u, 0u);
    g_NetSessionOpen = 0;
    IntelligenceNetworkAdjust(&w);
    // With no network session the adjustment gives back 30, the value as read.
    EXPECT_FLOAT_EQ(AttrFloat(p, 40), 30.0f);
    EXPECT_EQ(AttrWord(TypeAttributesAt(&w, 7), 20), 0x2u) << "the copy keeps the platform edit";
}

// In a network game each character's record takes its row's speed, health and maximum health
// (the arena health on top in the arena games); with every character the same, all take the
// first character's values, except the record of kind 10.
TEST_F(LevelTest, NetworkCharactersTakeTheirRowsSpeedAndHealth)
{
    CartridgeSpec spec = Spec();
    for (int16_t kind : {0, 4, 10}) {
        IntelligenceSpec r = Record(11, 0, 30, 90);
        r.typeWord = kind;
        spec.intelligence.push_back(r);
    }
    LoadGame(spec);
    WorldState& w = g_WorldState;
    // The three records of kinds 0, 4 and 10 were appended last, so they sit at the end of the
    // intelligence table.
    const int32_t first = w.intelligenceCount - 3;
    const TypeAttributes* ulmar = TypeAttributesAt(&w, first);
    const TypeAttributes* gorr = TypeAttributesAt(&w, first + 1);
    const TypeAttributes* ten = TypeAttributesAt(&w, first + 2);
    // The network globals are saved here and restored at the end, so later tests see them
    // unchanged.
    const NetGameSettings savedGame = g_NetGame;
    const int32_t savedType = g_NetGameType;
    const uint32_t savedFlags = g_NetGameFlags;
    g_NetSessionOpen = 1;
    struct Case {
        int32_t type;
        float multiplier;
        float speed;
        uint32_t health;
        uint32_t most;
    };
    // Row 4: speed 0.9, health 140, maximum 220; arena health 50.
    for (const Case& c : {Case{0, 0.0f, 0.9f, 140, 220}, Case{0, 2.0f, 1.8f, 140, 220}, Case{2, 0.0f, 0.9f, 190, 270},
                          Case{3, 1.0f, 0.9f, 190, 270}, Case{4, 0.0f, 0.9f, 140, 220}}) {
        g_NetGameType = c.type;
        g_NetGame.speedMultiplier = c.multiplier;
        g_NetGame.arenaHealth = 50;
        IntelligenceNetworkAdjust(&w);
        EXPECT_FLOAT_EQ(AttrFloat(gorr, 28), c.speed) << c.type;
        EXPECT_EQ(AttrWord(gorr, 24), c.health) << c.type;
        EXPECT_EQ(AttrWord(gorr, 68), c.most) << c.type;
    }
    g_NetGameType = 0;
    g_NetGame.speedMultiplier = 0.0f;
    // With every character the same, the kind-4 record takes the first 52 parameter bytes of the
    // kind-0 record, and with them its health of 100 and speed of 1.25.
    g_NetGameFlags |= NET_FLAG_ALL_SAME;
    IntelligenceNetworkAdjust(&w);
    EXPECT_EQ(std::memcmp(gorr->params, ulmar->params, 52), 0);
    EXPECT_EQ(AttrWord(gorr, 24), 100u);
    EXPECT_FLOAT_EQ(AttrFloat(gorr, 28), 1.25f);
    EXPECT_EQ(AttrWord(ten, 24), 100u);
    EXPECT_FLOAT_EQ(AttrFloat(ten, 28), 1.0f);
    EXPECT_FLOAT_EQ(AttrFloat(ten, 32), 1.0f);
    EXPECT_FLOAT_EQ(AttrFloat(ten, 36), 0.0f);
    // Outside a network game the records are as read.
    g_NetSessionOpen = 0;
    IntelligenceNetworkAdjust(&w);
    // Offset 28 reads 90 again, the height that Record wrote there.
    EXPECT_FLOAT_EQ(AttrFloat(gorr, 28), 90.0f);
    // Restores the values saved above.
    g_NetGame = savedGame;
    g_NetGameType = savedType;
    g_NetGameFlags = savedFlags;
}

TEST_F(LevelTest, LevelPathsResolveRegionsAndWrapAngles)
{
    CartridgeSpec spec = Spec();
    PathPointSpec a;
    a.region = 2;
    a.angle = 4.0f;
    PathPointSpec b;
    b.position[0] = 20.0f;
    PathPointSpec c;
    c.position[0] = 40.0f;
    // Path 0 has three points at x 0, 20 and 40, and path 1 has none.
    spec.levels[0].paths = LevelPathsEntry({{a, b, c}, {}});
    LoadGame(spec);
    const WorldState& w = g_WorldState;
    ASSERT_EQ(LevelPathCount(&w), 2);
    ASSERT_EQ(LevelPathPointCount(&w, 0), 3);
    EXPECT_EQ(LevelPathPointCount(&w, 1), 0);
    EXPECT_EQ(LevelPathPointAt(&w, 0, 0)->region, RegionByIndex(&w, 2));
    EXPECT_EQ(LevelPathPointAt(&w, 0, 1)->region, nullptr);
    // Angle 4 wraps to 4 - 2 x pi.
    EXPECT_NEAR(LevelPathPointAt(&w, 0, 0)->angle, 4.0f - 6.2831855f, 1e-5f);
    const float near[3] = {29.0f, 0.0f, 0.0f};
    // From x 29, the point at 20 is 9 away and the point at 40 is 11 away, so index 1 wins; an
    // empty path gives -1.
    EXPECT_EQ(NearestLevelPathPoint(&w, 0, near), 1);
    EXPECT_EQ(NearestLevelPathPoint(&w, 1, near), -1);
    EXPECT_EQ(LevelPathPointAt(&w, 0, 3), nullptr);
}

TEST_F(LevelTest, WarpPicksAndLevelQueries)
{
    CartridgeSpec spec = Spec();
    WarpDestSpec d;
    d.key = 1000;
    d.levelSlot = 0;
    WarpDestSpec e = d;
    e.position[0] = 30.0f;
    WarpDestSpec other = d;
    other.key = 2000;
    other.levelSlot = 1;
    // Two destinations with key 1000 are in slot 0 at x 0 and x 30, and one with key 2000 is in
    // slot 1.
    spec.warpDests = WarpDestsEntry({d, e, other});
    LoadGame(spec);
    WorldState& w = g_WorldState;
    uint8_t out[8][20];
    EXPECT_EQ(PickWarpDests(&w, 0, 1000, out, 8), 2) << "n past the matches gives the matches";
    EXPECT_EQ(PickWarpDests(&w, -1, 2000, out, 8), 1);
    EXPECT_EQ(PickWarpDests(&w, 1, 1000, out, 8), 0);
    // A slot or key of -1 matches any, so -1 and -1 give all three records.
    EXPECT_EQ(PickWarpDests(&w, -1, -1, out, 8), 3);
    EXPECT_EQ(PickWarpDests(&w, 0, 1000, out, 1), 1);
    // The nearest destination; the first record is a destination like any other.
    const float at[3] = {1.0f, 0.0f, 0.0f};
    int32_t found = 0;
    uint8_t record[20];
    // From x 1, the destination at x 0 is 1 away and the one at x 30 is 29 away, so the first is
    // found and its record starts with x 0.
    EXPECT_EQ(NearestWarpDest(&w, at, 0, record, &found), 1000);
    EXPECT_EQ(found, 1);
    float x;
    std::memcpy(&x, record, 4);
    EXPECT_FLOAT_EQ(x, 0.0f);
    // No destination is in slot 5: the key comes back 0 and found is 0.
    EXPECT_EQ(NearestWarpDest(&w, at, 5, record, &found), 0);
    EXPECT_EQ(found, 0);

    struct Id {
        int32_t id;
        int32_t world;
    };
    for (const Id& c : {Id{99, 0}, Id{999, -1}, Id{1000, 1}, Id{1998, 1}, Id{1999, 0}, Id{4666, 4}, Id{6999, 0},
                        Id{7000, -1}, Id{0, -1}}) {
        EXPECT_EQ(LevelWorldNumber(c.id), c.world) << c.id;
    }
    char name[4] = {'x', 'x', 'x', 'x'};
    GetLevelName(&w, 1, name, 3);
    // With a size of 3, only "sec" is written and the fourth byte keeps its 'x', with no
    // terminator written within the limit.
    EXPECT_EQ(std::string(name, 4), "secx");
}

} // namespace
