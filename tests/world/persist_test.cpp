// persist_test.cpp -- persistent bits: template copies and their refusals, every setter and
// tester with its ignore rules, link-group counters, and the waiting saved game.
#include <cstring>
#include <vector>

#include "menus/menus.h"
#include "world_fixture.h"

namespace {

using datagen::CartridgeSpec;
using datagen::DefaultCartridgeSpec;

// The bytes of a bit array of template A: level slot, kind 0 instance, 1 grid, 2 event.
ByteView LevelArray(int32_t slot, int32_t kind)
{
    // Descends template A's nested tables along root entry 0, the level slot, the kind, then entry
    // 1, whose bytes the tests read as the bit array; the walk is bounded by templateASize, not by
    // the whole buffer.
    ByteView v{g_PersistentBitsA, g_WorldState.templateASize};
    const int32_t path[4] = {0, slot, kind, 1};
    for (int32_t step : path) {
        // Any step TableEntryView refuses yields an empty view, so callers see size 0 instead of a
        // partial walk.
        if (!TableEntryView(v, step, &v)) return ByteView{};
    }
    return v;
}

std::vector<uint8_t> SnapshotA()
{
    // Copies the whole PERSISTENT_A_SIZE buffer rather than just the template's size, so equality
    // with a later snapshot shows that no byte anywhere in it was written.
    return std::vector<uint8_t>(g_PersistentBitsA, g_PersistentBitsA + PERSISTENT_A_SIZE);
}

class PersistentBits : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        CartridgeSpec spec = DefaultCartridgeSpec();
        // A second level gives slot 1 a 2-byte instance array, so writes to a level other than the
        // current one can be checked.
        spec.levels.push_back(datagen::LevelSpec{});
        spec.levels[1].instanceBitBytes = 2;
        ASSERT_EQ(LoadCartridge(spec), 0);
        WorldState& w = g_WorldState;
        w.currentLevelSlot = 0;
        // Slot 0 is current and the stage is running; WritesDuringStage2ChangeNothing shows writes
        // are dropped in STAGE_INSTANCES_CREATED.
        w.stage = STAGE_RUNNING;
        // Level actors: 0 player start, 1 plain, 2 generator, 3 prop flagged 0x200, 4 switch
        // flagged 0x200, 5 spawned generator.
        attributes_[0].objectClass = CLASS_PLAYER;
        attributes_[2].objectClass = CLASS_GENERATOR;
        attributes_[3].objectClass = CLASS_PROP;
        attributes_[3].flags = 0x200;
        attributes_[4].objectClass = CLASS_SWITCH;
        attributes_[4].flags = 0x200;
        attributes_[5].objectClass = CLASS_GENERATOR;
        // Actor i uses attributes_[i]; actor 1 keeps zeroed attributes and so serves as the plain
        // case.
        for (int32_t i = 0; i < 6; ++i) actors_[i].header.attributes = &attributes_[i];
        // Actor 5 is a generator but is marked spawned, which keeps it out of the instance-bit
        // reads and writes done through the actor.
        actors_[5].flags = ACTOR_SPAWNED;
        w.levelActors = actors_;
        w.actorCount = 6;
        w.playerStartCount = 1;
    }

    void TearDown() override
    {
        // actors_ dies with the fixture, so the world's pointer to it is cleared before the
        // context reset.
        g_WorldState.levelActors = nullptr;
        WorldTest::TearDown();
    }

    TypeAttributes attributes_[6] = {};
    ActorRecord actors_[6] = {};
};

TEST_F(PersistentBits, BitNIsBitNMod8OfByteNDiv8)
{
    // Bit 9 lands in byte 9 / 8 = 1 as bit 9 % 8 = 1, so byte 1 reads 0x02 and byte 0 stays 0.
    SetEventBit(&g_WorldState, 9, 1);
    const ByteView events = LevelArray(0, 2);
    // Four event bytes hold bits 0 to 31, which is why 32 counts as out of range further down.
    ASSERT_EQ(events.size, 4u);
    EXPECT_EQ(events.data[0], 0x00);
    EXPECT_EQ(events.data[1], 0x02);
    EXPECT_EQ(TestEventBit(&g_WorldState, 9), 1);
    EXPECT_EQ(TestEventBit(&g_WorldState, 8), 0);
    SetEventBit(&g_WorldState, 9, 0);
    // events aliases the live array, so the clear shows without walking the tables again.
    EXPECT_EQ(events.data[1], 0x00);

    SetGridObjectBit(&g_WorldState, 31, 1);
    // Bit 31 is bit 7 of byte 3, giving 0x80; below, automap bit 12 is bit 4 of byte 1, giving
    // 0x10.
    EXPECT_EQ(LevelArray(0, 1).data[3], 0x80);
    EXPECT_EQ(TestGridObjectBit(&g_WorldState, 31), 1);

    SetAutomapBit(&g_WorldState, 12, 1);
    EXPECT_EQ(AutomapBitsOfLevel(&g_WorldState, 0).data[1], 0x10);
    EXPECT_EQ(TestAutomapBit(&g_WorldState, 12), 1);
}

TEST_F(PersistentBits, InstanceBitsFollowTheirIgnoreRules)
{
    WorldState* w = &g_WorldState;
    const ByteView bits = LevelArray(0, 0);
    struct Case {
        const char* what;
        int32_t actor;
        bool written;
    } cases[] = {
        {"player start row", 0, true},
        {"plain actor", 1, true},
        {"generator", 2, true},
        {"prop with 0x200", 3, false},
        {"switch with 0x200", 4, false},
        {"spawned actor", 5, false},
    };
    // Each case writes through the actor pointer; the raw bit checked is the actor's index in
    // levelActors.
    for (const Case& c : cases) {
        SetInstanceBit(w, &actors_[c.actor], 1);
        EXPECT_EQ(BitArrayTest(bits, c.actor), c.written ? 1 : 0) << c.what;
        EXPECT_EQ(TestInstanceBit(w, &actors_[c.actor]), c.written ? 1 : 0) << c.what;
    }
    // A spawned actor never reads its bit, even when the bit at its position is set.
    SetInstanceBitOfLevel(w, 0, 5, 1);
    // SetInstanceBitOfLevel takes a raw index and writes bit 5 although actor 5 is spawned.
    EXPECT_EQ(BitArrayTest(bits, 5), 1);
    EXPECT_EQ(TestInstanceBit(w, &actors_[5]), 0);
    // Pointers outside the level actor array neither read nor write.
    ActorRecord stranger = actors_[1];
    const std::vector<uint8_t> before = SnapshotA();
    SetInstanceBit(w, &stranger, 0);
    EXPECT_EQ(TestInstanceBit(w, &stranger), 0);
    EXPECT_EQ(TestInstanceBit(w, nullptr), 0);
    EXPECT_EQ(SnapshotA(), before);
}

// On current slot 0, indexes 3 and 4 are skipped because of their actors' 0x200 flag; on slot 1
// the same indexes are written, and bits 3 and 4 give 0x08 | 0x10 = 0x18.
TEST_F(PersistentBits, SetOfLevelSkipsFlaggedActorsOnlyOnTheCurrentLevel)
{
    WorldState* w = &g_WorldState;
    SetInstanceBitOfLevel(w, 0, 3, 1);
    SetInstanceBitOfLevel(w, 0, 4, 1);
    EXPECT_EQ(LevelArray(0, 0).data[0], 0x00);
    SetInstanceBitOfLevel(w, 1, 3, 1);
    SetInstanceBitOfLevel(w, 1, 4, 1);
    EXPECT_EQ(LevelArray(1, 0).data[0], 0x18);
}

TEST_F(PersistentBits, WritesDuringStage2ChangeNothing)
{
    WorldState* w = &g_WorldState;
    w->stage = STAGE_INSTANCES_CREATED;
    const std::vector<uint8_t> before = SnapshotA();
    SetInstanceBit(w, &actors_[1], 1);
    SetInstanceBitOfLevel(w, 1, 2, 1);
    SetClass3InstanceBits(w);
    EXPECT_EQ(SnapshotA(), before);
    w->stage = STAGE_RUNNING;
    // Once the stage is running the same call writes; the expected 0x04 is bit 2.
    SetClass3InstanceBits(w);
    EXPECT_EQ(LevelArray(0, 0).data[0], 0x04);   // actor 2 only: actor 5 is spawned
    ClearClass3InstanceBits(w);
    EXPECT_EQ(LevelArray(0, 0).data[0], 0x00);
}

TEST_F(PersistentBits, OutOfRangeIndexesLeaveTheirNeighboursUnchanged)
{
    WorldState* w = &g_WorldState;
    // Prefilling the event bytes with 0x5A makes any stray write into them or a neighbour show up
    // in the snapshot comparison.
    std::memset(const_cast<uint8_t*>(LevelArray(0, 2).data), 0x5A, 4);
    const std::vector<uint8_t> before = SnapshotA();
    // Negative indexes; 32 and 33, just past the 32 event bits; and 1 << 30, whose byte offset 1
    // << 27 lies far past the buffer.
    for (int32_t index : {-1, -9, 32, 33, 1 << 30}) {
        SetEventBit(w, index, 1);
        SetEventBit(w, index, 0);
        SetGridObjectBit(w, index, 1);
        SetAutomapBit(w, index, 1);
        SetInstanceBitOfLevel(w, 0, index, 1);
        EXPECT_EQ(TestEventBit(w, index), 0) << index;
    }
    // Slots -1, 2 (one past the two levels) and 1000 are all refused.
    for (int32_t slot : {-1, 2, 1000}) SetInstanceBitOfLevel(w, slot, 0, 1);
    DecrementLinkGroupCounter(w, 2);
    DecrementLinkGroupCounter(w, -1);
    // A refused position answers 0, not 1, from the zero test.
    EXPECT_EQ(LinkGroupCounterIsZero(w, 2), 0);
    EXPECT_EQ(SnapshotA(), before);
    // With no current level, even clearing event bit 0 must write nothing.
    w->currentLevelSlot = -1;
    SetEventBit(w, 0, 0);
    EXPECT_EQ(SnapshotA(), before);
}

TEST_F(PersistentBits, LinkGroupCountersByKeyAndPosition)
{
    WorldState* w = &g_WorldState;
    // Counters are read by key: 20 holds 2, 40 holds 0, and 30 is no key, so it gives -1.
    EXPECT_EQ(LinkGroupCounter(w, 20), 2);
    EXPECT_EQ(LinkGroupCounter(w, 40), 0);
    EXPECT_EQ(LinkGroupCounter(w, 30), -1);
    EXPECT_EQ(LinkGroupCounterIsZero(w, 1), 1);
    DecrementLinkGroupCounter(w, 1);
    // Decrementing position 1 moved key 40's counter from 0 to 255, so counters wrap as unsigned
    // bytes.
    EXPECT_EQ(LinkGroupCounter(w, 40), 255);
    EXPECT_EQ(LinkGroupCounterIsZero(w, 1), 0);
    // Two decrements at position 0 bring that counter to zero.
    DecrementLinkGroupCounter(w, 0);
    DecrementLinkGroupCounter(w, 0);
    EXPECT_EQ(LinkGroupCounterIsZero(w, 0), 1);
}

TEST_F(PersistentBits, WaitingSavedGameSuppressesEveryReload)
{
    WorldState* w = &g_WorldState;
    SetEventBit(w, 3, 1);
    SetAutomapBit(w, 3, 1);
    w->weaponRangeEnd = 7;
    // With a saved game waiting, each reset and the table reload keep the event and automap bits.
    g_SavedGameWaiting = 1;
    ResetPersistentState(w);
    ResetLevelProgressBits(w);
    ResetAutomapBits(w);
    ASSERT_EQ(LoadGameDataTables(w, 0), 0);
    // The reload leaves currentLevelSlot at -1, so slot 0 is chosen again before the bits are
    // tested.
    w->currentLevelSlot = 0;
    EXPECT_EQ(TestEventBit(w, 3), 1);
    EXPECT_EQ(TestAutomapBit(w, 3), 1);
    EXPECT_EQ(w->weaponRangeEnd, 34);   // set whatever waits

    // Without a waiting game, each reset clears only its own bits: automap first, events after.
    g_SavedGameWaiting = 0;
    ResetAutomapBits(w);
    EXPECT_EQ(TestEventBit(w, 3), 1);
    EXPECT_EQ(TestAutomapBit(w, 3), 0);
    ResetLevelProgressBits(w);
    EXPECT_EQ(TestEventBit(w, 3), 0);
}

TEST_F(PersistentBits, OversizedTemplateIsRefusedAndTheImageKept)
{
    // SetUp's cartridge is dropped and streaming_ is cleared, so LoadCartridge's UseImage starts
    // the cache again for the new image.
    StopStreaming();
    streaming_ = false;
    WorldContextReset();
    CartridgeSpec spec = DefaultCartridgeSpec();
    // Padding each template by its whole buffer size makes it larger than the buffer can hold.
    spec.templateAPadding = PERSISTENT_A_SIZE;
    spec.templateBPadding = PERSISTENT_B_SIZE;
    std::memset(g_PersistentBitsA, 0xAB, PERSISTENT_A_SIZE);
    std::memset(g_PersistentBitsB, 0xCD, PERSISTENT_B_SIZE);
    // The load still returns 0; only template A's loaded flag and one report per template show the
    // refusal.
    ASSERT_EQ(LoadCartridge(spec), 0);
    EXPECT_EQ(g_WorldState.templateALoaded, 0);
    EXPECT_EQ(CountWorldReports("template A"), 1);
    EXPECT_EQ(CountWorldReports("template B"), 1);
    // The prefill survives in both buffers, so a refused template is not partly copied.
    for (uint32_t i = 0; i < PERSISTENT_A_SIZE; ++i) ASSERT_EQ(g_PersistentBitsA[i], 0xAB) << i;
    for (uint32_t i = 0; i < PERSISTENT_B_SIZE; ++i) ASSERT_EQ(g_PersistentBitsB[i], 0xCD) << i;
    // Nothing reads or writes through a refused template.
    g_WorldState.currentLevelSlot = 0;
    SetEventBit(&g_WorldState, 0, 0);
    EXPECT_EQ(TestEventBit(&g_WorldState, 0), 0);
    // Key 20, which answered 2 from an accepted template, now answers -1 like an unknown key.
    EXPECT_EQ(LinkGroupCounter(&g_WorldState, 20), -1);
    EXPECT_EQ(g_PersistentBitsA[100], 0xAB);
}

}  // namespace
