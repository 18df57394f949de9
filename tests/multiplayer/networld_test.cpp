// networld_test.cpp -- the world-object table, its change words, the world-state chunks, deferred
// pickups, the pickups-taken queue and the object a player stands on.
#include "multiplayer/messagelog.h"
#include "networld_fixture.h"

#include <cmath>
#include <limits>

namespace networld_test {
namespace {

// Reads a little-endian 32-bit word at byte offset at. Bytes 02 00 00 01 give 0x01000002: table
// index 1 in the top byte, value 2 below it.
uint32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

// Adds helpers for the world-state exchange. Serve plays the player being asked, BecomeRequester
// turns this machine into the asking one, and Read feeds a chunk in.
class WorldState : public NetWorld {
protected:
    // Every chunk the local player serves to the requester, in order.
    std::vector<std::vector<uint8_t>> Serve(uint32_t requester)
    {
        // Restarting at chunk 0 for the requester lets one test serve twice to different targets.
        local_->worldStateChunk = 0;
        local_->worldStateTarget = static_cast<int16_t>(requester);
        std::vector<std::vector<uint8_t>> chunks;
        // Spare bytes past the limit, so a chunk longer than WORLD_CHUNK_MAX shows up in the size
        // checks rather than overrunning the buffer.
        uint8_t buffer[WORLD_CHUNK_MAX + 64];
        // WriteWorldStateChunk returns the chunk's length and 0 once serving has ended.
        for (int32_t n = WriteWorldStateChunk(local_, buffer); n > 0; n = WriteWorldStateChunk(local_, buffer)) {
            chunks.emplace_back(buffer, buffer + n);
            // Stops a writer that never returns 0 from looping forever.
            if (chunks.size() > 100) break;
        }
        return chunks;
    }
    // This machine becomes the requester 800 that asked the player 700 for the world state.
    void BecomeRequester()
    {
        // Ids swap: this machine becomes 800 and remotes_[0] becomes 700, the player it asked. The
        // chunks already served to 800 then count as answers to this machine's own request.
        local_->playerId = 800;
        remotes_[0]->playerId = 700;
        state_->worldStateRequested = 1;
        state_->worldStateDone = 0;
        state_->requestAsked = 700;
        local_->info.worldStateRequest = 700;
    }
    int32_t Read(const std::vector<uint8_t>& chunk, int32_t age = 0, NetPlayer* from = nullptr)
    {
        // The sender defaults to remotes_[0], the asked player. age is passed through so timed
        // records can be shortened by it.
        return ReadWorldStateChunk(chunk.data(), static_cast<int32_t>(chunk.size()), 1, age,
                                   from != nullptr ? from : remotes_[0]);
    }
};

// The same actor is accepted each time, so duplicates use up slots. The call after
// WORLD_OBJECT_SLOTS registrations returns null. With the session closed nothing registers.
TEST_F(NetWorld, RegistrationStopsAt250AndOutsideASession)
{
    ActorRecord* a = Actor();
    for (int32_t i = 0; i < WORLD_OBJECT_SLOTS; ++i) ASSERT_NE(Register(a, 10), nullptr) << i;
    EXPECT_EQ(Register(a, 10), nullptr);
    EXPECT_EQ(WorldObjectCount(), 250);
    WorldObjectsReset();
    g_NetSessionOpen = 0;
    EXPECT_EQ(Register(a, 10), nullptr);
}

// Change word = table index << 24 | state. Entry 1 at 0x123456 gives 0x01123456; entry 0 at 2
// gives 0x00000002. Entry 0's word comes out first even though entry 1 changed first. Draining the
// queue gives WORLD_CHANGE_NONE and clears g_NetWorldObjectsChanged.
TEST_F(NetWorld, ChangeWordsCarryTheIndexAndEachGoesOnce)
{
    ActorRecord* a = Actor();
    WorldObjectEntry* e0 = Register(a, 10);
    WorldObjectEntry* e1 = Register(a, 3);
    ASSERT_NE(e1, nullptr);
    WorldObjectSetState(e1, 0x123456);
    WorldObjectSetState(e0, 2);
    EXPECT_EQ(g_NetWorldObjectsChanged, 1);
    EXPECT_EQ(WorldObjectChangeCount(), 2);
    EXPECT_EQ(WorldObjectNextChange(), 0x00000002u);
    EXPECT_EQ(WorldObjectNextChange(), 0x01123456u);
    EXPECT_EQ(WorldObjectNextChange(), WORLD_CHANGE_NONE);
    EXPECT_EQ(g_NetWorldObjectsChanged, 0);
    // No level running: nothing is kept.
    g_WorldState.stage = STAGE_STARTING;
    WorldObjectSetState(e0, 1);
    EXPECT_EQ(WorldObjectChangeCount(), 0);
}

// A change applied from another machine must not be queued again, even when the new state's
// routine reports a change itself, as a switch does.
TEST_F(NetWorld, AppliedChangesAreNotAnnouncedAgain)
{
    ActorRecord* sw = Actor();
    ActorRecord* platform = Actor(ClassAreaTag::Platform);
    Register(sw, 10);
    Register(platform, 2);
    // A class that reports its own state changes, as the switches do, while a change applies.
    static WorldObjectEntry* reporter = nullptr;
    reporter = WorldObjectAt(0);
    static constexpr StateEntry rows[] = {
        {0, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0},
        {1, [](ActorRecord*, ActorAI*) { WorldObjectSetState(reporter, 1); }, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0},
        StateRowsEnd(),
    };
    static const StateTable table = StateNode(nullptr, rows);
    sw->ai.StateChain = &table;
    // Index 0, state 1: the reporter's routine runs while the change is being applied.
    WorldObjectApplyChange(0x00000001u, 1, 0, remotes_[0]);
    EXPECT_EQ(sw->ai.State, 1);
    EXPECT_EQ(WorldObjectChangeCount(), 0);
    EXPECT_TRUE(WorldObjectsOpen());
    WorldObjectApplyChange(0x01000002u, 1, 0, remotes_[0]);
    EXPECT_EQ(platform->ai.State, 2);
    // Applying a change to the platform sets the sender's contact timer to 90.
    EXPECT_FLOAT_EQ(remotes_[0]->contactTimer, 90.0f);
    // Indexes past the table and special records change nothing.
    WorldObjectApplyChange(0x02000001u, 1, 0, nullptr);
    WorldObjectApplyChange(0xFB000001u, 1, 0, nullptr);
    EXPECT_EQ(WorldObjectChangeCount(), 0);
    // Made here, a change is announced.
    sw->ai.StateChain = &kTable;
    ActorSetState(sw, &sw->ai, 0);
    sw->ai.StateChain = &table;
    ActorSetState(sw, &sw->ai, 1);
    EXPECT_EQ(WorldObjectChangeCount(), 1);
}

// For a generator and a device the low bits carry a time, and the age is taken off. A generator
// change of 2000 at age 500 gives WaitTimer 1500 * 0.015 and TimeInState 0. 100 at age 500 would
// go below zero, so it is held at 1 ms. The device at 3000 and age 1000 returns to state 0 with
// 2000 * 0.015 on RearmTimer.
TEST_F(NetWorld, TimedAndDeviceChangesTakeTheAgeOff)
{
    ActorRecord* generator = Actor(ClassAreaTag::Generator);
    ActorRecord* device = Actor(ClassAreaTag::Device);
    Register(generator, 3);
    WorldObjectEntry* held = Register(device, 6);
    generator->ai.TimeInState = 40.0f;
    WorldObjectApplyChange(0x00000000u | 2000u, 1, 500, nullptr);
    EXPECT_FLOAT_EQ(generator->ai.classArea.generator.WaitTimer, 1500 * 0.015f);
    EXPECT_FLOAT_EQ(generator->ai.TimeInState, 0.0f);
    WorldObjectApplyChange(0x00000000u | 100u, 1, 500, nullptr);
    EXPECT_FLOAT_EQ(generator->ai.classArea.generator.WaitTimer, 0.015f) << "at least 1 ms";
    ActorSetState(device, &device->ai, 1);
    WorldObjectApplyChange(0x01000000u | 3000u, 1, 1000, nullptr);
    EXPECT_EQ(device->ai.State, 0);
    EXPECT_FLOAT_EQ(device->ai.classArea.device.RearmTimer, 2000 * 0.015f);
    // A device held down here answers with "armed" instead.
    WorldObjectSetFlag(held, 1);
    ActorSetState(device, &device->ai, 1);
    WorldObjectApplyChange(0x01000000u | 3000u, 1, 0, nullptr);
    EXPECT_EQ(device->ai.State, 1);
    EXPECT_EQ(WorldObjectNextChange(), 0x01000000u);
    // WorldObjectsResetTimed puts the generator's wait back to 1.0.
    WorldObjectsResetTimed();
    EXPECT_FLOAT_EQ(generator->ai.classArea.generator.WaitTimer, 1.0f);
}

// All 250 slots alternate kinds 10 and 2 with states 1 to 5. Each chunk starts with 0xFFFF, the
// requester's id and the table count at bytes 6-7. It ends with WORLD_CHUNK_MORE, or with
// WORLD_CHUNK_DONE on the last one.
TEST_F(WorldState, AFullTableTravelsInChunksOfAtMost216Bytes)
{
    std::vector<ActorRecord*> switches;
    for (int32_t i = 0; i < WORLD_OBJECT_SLOTS; ++i) {
        switches.push_back(Actor());
        Register(switches.back(), i % 2 == 0 ? 10 : 2);
        ActorSetState(switches.back(), &switches.back()->ai, 1 + i % 5);
    }
    const auto chunks = Serve(800);
    ASSERT_GE(chunks.size(), 5u);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto& c = chunks[i];
        EXPECT_LE(c.size(), static_cast<size_t>(WORLD_CHUNK_MAX)) << i;
        EXPECT_EQ(c[0] | c[1] << 8, 0xFFFF);
        EXPECT_EQ(c[2] | c[3] << 8, 800);
        EXPECT_EQ(c[6] | c[7] << 8, 250);
        EXPECT_EQ(Word(c, c.size() - 4), i + 1 == chunks.size() ? WORLD_CHUNK_DONE : WORLD_CHUNK_MORE);
    }
    EXPECT_EQ(local_->worldStateChunk, -1) << "serving ended";
    // The requester's objects stand at 0 until the chunks arrive.
    BecomeRequester();
    // Zeroed so the restored states must come from the chunks.
    for (ActorRecord* a : switches) ActorSetState(a, &a->ai, 0);
    for (size_t i = 0; i + 1 < chunks.size(); ++i) {
        // Set above 0 so the reset of the wait that each read does can be seen.
        state_->requestTimer = 3.0f;
        EXPECT_EQ(Read(chunks[i]), 1);
        EXPECT_FLOAT_EQ(state_->requestTimer, 0.0f) << "more follow: the wait restarts";
        EXPECT_EQ(state_->worldStateDone, 0);
    }
    EXPECT_EQ(Read(chunks.back()), 1);
    EXPECT_EQ(state_->worldStateDone, 1);
    EXPECT_TRUE(LogHas("Received complete world state."));
    for (int32_t i = 0; i < WORLD_OBJECT_SLOTS; ++i) EXPECT_EQ(switches[static_cast<size_t>(i)]->ai.State, 1 + i % 5) << i;
    EXPECT_EQ(WorldObjectChangeCount(), 0) << "applied changes are not announced";
}

// A chunk is read only when it is for this machine and comes from the player it asked. The one
// served to 900 and the one relayed by remotes_[1] change nothing.
TEST_F(WorldState, OnlyTheAskedPlayersChunkForThisPlayerCounts)
{
    ActorRecord* a = Actor();
    Register(a, 10);
    ActorSetState(a, &a->ai, 2);
    const auto forOther = Serve(900);
    const auto forUs = Serve(800);
    BecomeRequester();
    ActorSetState(a, &a->ai, 0);
    EXPECT_EQ(Read(forOther[0]), 0);
    EXPECT_EQ(Read(forUs[0], 0, remotes_[1]), 0) << "not the player asked";
    EXPECT_EQ(a->ai.State, 0);
    EXPECT_EQ(Read(forUs[0]), 1);
    EXPECT_EQ(a->ai.State, 2);
    // Once the state is complete, a further chunk only clears the request field.
    local_->info.worldStateRequest = 700;
    ActorSetState(a, &a->ai, 0);
    // With the world state already complete, the chunk is not applied. It clears the local request
    // and marks the player's info as changed.
    EXPECT_EQ(Read(forUs[0]), 0);
    EXPECT_EQ(a->ai.State, 0);
    EXPECT_EQ(local_->info.worldStateRequest, 0);
    EXPECT_NE(local_->flags & NETP_INFO_CHANGED, 0u);
}

// Special records sit in the top byte. 251 carries the time left until the level ends, 252 the
// level-over switch time (0 here) and 253 the arena queue length followed by the queue. The reader
// takes the age (250) off the times and rebuilds them on its own clock.
TEST_F(WorldState, SpecialRecordsRoundTrip)
{
    g_NetGameFlags = NET_FLAG_TIME_LIMIT;
    g_NetGameType = 2;
    NetSetLevelEndTick(static_cast<uint32_t>(g_ClockMs) + 90000);
    g_NetArena.count = 3;
    g_NetArena.queue[0] = 700;
    g_NetArena.queue[1] = 900;
    g_NetArena.queue[2] = 1000;
    g_NetArena.state = 2;
    g_NetArena.pendingLoser = 1;
    g_NetArena.key = 0xBEEF;
    g_NetArena.timer = static_cast<uint32_t>(g_ClockMs) + 3000;
    const auto chunks = Serve(800);
    ASSERT_EQ(chunks.size(), 1u);
    const auto& c = chunks[0];
    EXPECT_EQ(Word(c, 8), 251u << 24 | 90000u);
    EXPECT_EQ(Word(c, 12), 252u << 24);
    EXPECT_EQ(Word(c, 16), 253u << 24 | 3u);
    BecomeRequester();
    ArenaReset();
    Advance(1);
    // Cleared so the end tick read back can only come from the chunk.
    NetSetLevelEndTick(0);
    ASSERT_EQ(Read(c, 250), 1);
    EXPECT_EQ(NetLevelEndTick(), static_cast<uint32_t>(g_ClockMs) + 90000 - 250);
    EXPECT_EQ(g_NetArena.state, 2);
    EXPECT_EQ(g_NetArena.pendingLoser, 1);
    EXPECT_EQ(g_NetArena.key, 0xBEEF);
    EXPECT_EQ(g_NetArena.timer, static_cast<uint32_t>(g_ClockMs) + 3000 - 250);
    ASSERT_EQ(g_NetArena.count, 4) << "the three sent and this player, added when missing";
    EXPECT_EQ(g_NetArena.queue[2], 1000u);
    EXPECT_EQ(g_NetArena.queue[3], 800u);

    // The level is over there: no entries, the switch time travels.
    g_NetGameType = 0;
    g_NetGameFlags = 0;
    // Ids back to normal, so the local player 700 serves 800.
    local_->playerId = 700;
    remotes_[0]->playerId = 800;
    ActorRecord* a = Actor();
    Register(a, 10);
    ActorSetState(a, &a->ai, 1);
    g_NetLevelOver = 1;
    NetMarkLevelOverAt(static_cast<uint32_t>(g_ClockMs) + 12000);
    const auto over = Serve(800);
    ASSERT_EQ(over.size(), 1u);
    // 16 bytes: the 8-byte header, the 252 record and the end word. The registered actor's entry
    // is left out while the level is over.
    EXPECT_EQ(over[0].size(), 16u);
    EXPECT_EQ(Word(over[0], 8), 252u << 24 | 12000u);
    BecomeRequester();
    g_NetLevelOver = 0;
    ASSERT_EQ(Read(over[0], 100), 1);
    EXPECT_EQ(g_NetLevelOver, 1);
    EXPECT_EQ(NetLevelSwitchTick(), static_cast<uint32_t>(g_ClockMs) + 12000 - 100);
}

// Header: requester 0x0320 (800), level 0 at bytes 4-5, count 2. Each case starts with a valid
// word setting entry 0 to state 3, then one word the reader rejects. The read returns 0, the state
// is not complete, one line is logged, and state 3 stays applied.
TEST_F(WorldState, ABadChunkStopsWhereItStopsFitting)
{
    ActorRecord* a = Actor();
    Register(a, 10);
    Register(a, 10);
    const std::vector<uint8_t> head = {0xFF, 0xFF, 0x20, 0x03, 0x00, 0x00, 0x02, 0x00};
    auto with = [&](std::vector<uint32_t> words) {
        std::vector<uint8_t> b = head;
        for (uint32_t w : words) {
            for (int32_t k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(w >> (8 * k)));
        }
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
    };
    const Case cases[] = {
        {"an entry past the sender's count", with({0x00000003u, 0x02000001u, WORLD_CHUNK_DONE})},
        {"entry 250 of a table of 2", with({0x00000003u, 0xFA000001u, WORLD_CHUNK_DONE})},
        {"an arena queue of 9", with({0x00000003u, 253u << 24 | 9u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"no end marker", with({0x00000003u})},
        {"an end marker cut short", [&] { auto b = with({0x00000003u}); b.push_back(0xFF); return b; }()},
        {"a record of no known kind", with({0x00000003u, 0xFF000004u, WORLD_CHUNK_DONE})},
    };
    for (const Case& c : cases) {
        BecomeRequester();
        // Restarts the log each case so LogCount counts only that case's line.
        MessageLogReset(112, 60.0f);
        ActorSetState(a, &a->ai, 0);
        EXPECT_EQ(Read(c.chunk), 0) << c.what;
        EXPECT_EQ(a->ai.State, 3) << c.what << ": the entry before stays applied";
        EXPECT_EQ(state_->worldStateDone, 0) << c.what;
        EXPECT_EQ(LogCount(), 1) << c.what;
    }
    // A level outside the rotation is not followed.
    BecomeRequester();
    std::vector<uint8_t> far = with({WORLD_CHUNK_DONE});
    // Byte 4 is the level; 9 lies outside the fixture's two-level rotation.
    far[4] = 9;
    EXPECT_EQ(Read(far), 0);
    EXPECT_EQ(g_NetGame.levelIndex, 0);
}

// remotes_[1] dropped weapon 7 while records_[1] (remotes_[0]) stands 300 from it. The local touch
// is therefore deferred and the dropper is marked as contested for 7. PickupTakenApply compares
// 16-bit times: taken 40 ms before our deferral, ours is dropped and the dropper's item cleared.
// Taken 40 ms after, ours stays.
TEST_F(NetWorld, TheLaterDeferralLosesADroppedWeaponRace)
{
    SimpleInstance weapon{};
    weapon.header.objectClass = OBJECT_SIMPLE;
    remotes_[1]->droppedObject = &weapon.header;
    remotes_[1]->droppedWeapon = 7;
    // The peer stands beside the weapon: the local touch is deferred.
    records_[1].body.header.position[0] = 300.0f;
    ASSERT_TRUE(DeferPickupIfContested(&records_[0], &weapon.header));
    EXPECT_EQ(DeferredPickupCount(), 1);
    EXPECT_EQ(remotes_[1]->contestedWeapon, 7);
    // The peer took it earlier than our deferral: ours goes, the weapon is freed.
    const uint16_t ours = static_cast<uint16_t>(g_ClockMs);
    PickupTakenApply(static_cast<uint16_t>(remotes_[1]->playerId), 7, static_cast<uint16_t>(ours - 40));
    EXPECT_EQ(DeferredPickupCount(), 0);
    EXPECT_EQ(remotes_[1]->droppedObject, nullptr);
    EXPECT_EQ(remotes_[1]->droppedWeapon, 255);

    // Taken later than our deferral: ours stands.
    remotes_[1]->droppedObject = &weapon.header;
    remotes_[1]->droppedWeapon = 7;
    ASSERT_TRUE(DeferPickupIfContested(&records_[0], &weapon.header));
    PickupTakenApply(static_cast<uint16_t>(remotes_[1]->playerId), 7, static_cast<uint16_t>(ours + 40));
    EXPECT_EQ(DeferredPickupCount(), 1);
    // Another weapon number is not this item.
    DeferredPickupsFlush();
    EXPECT_EQ(remotes_[1]->contestedWeapon, 255);
}

// Deferral needs four things. The item must be linked to a table entry other than 0. A living
// remote must be within SIMPLE_HALF_BOX + DEFER_CONTEST_REACH on x. The item sits at x 0.
TEST_F(NetWorld, DeferralNeedsAContenderAndALink)
{
    SimpleInstance item{};
    item.header.objectClass = OBJECT_SIMPLE;
    ActorRecord* generator = Actor(ClassAreaTag::Generator);
    WorldObjectEntry* first = Register(generator, 3);
    WorldObjectEntry* second = Register(generator, 3);
    records_[1].body.header.position[0] = 500.0f;
    WorldObjectSetLinked(first, &item.header);
    EXPECT_FALSE(DeferPickupIfContested(&records_[0], &item.header)) << "entry 0 is never deferred";
    WorldObjectSetLinked(first, nullptr);
    EXPECT_FALSE(DeferPickupIfContested(&records_[0], &item.header)) << "no entry, no owner";
    WorldObjectSetLinked(second, &item.header);
    records_[1].body.header.position[0] = SIMPLE_HALF_BOX + DEFER_CONTEST_REACH + 1.0f;
    EXPECT_FALSE(DeferPickupIfContested(&records_[0], &item.header)) << "out of reach";
    records_[1].body.header.position[0] = SIMPLE_HALF_BOX + DEFER_CONTEST_REACH - 1.0f;
    remotes_[0]->flags |= NETP_DEAD;
    EXPECT_FALSE(DeferPickupIfContested(&records_[0], &item.header)) << "a dead player contests nothing";
    remotes_[0]->flags &= ~NETP_DEAD;
    // Off the LAN, the longer deferral below applies.
    g_NetIsLan = 0;
    ASSERT_TRUE(DeferPickupIfContested(&records_[0], &item.header));
    // 30 ticks on the Internet; the reach shrinks as the timer runs, so walking off ends it.
    DeferredPickupsTick(10.0f);
    EXPECT_EQ(DeferredPickupCount(), 1);
    // After 10.5 ticks the reach has shrunk; the player is put just outside it, so the deferral
    // ends.
    records_[1].body.header.position[0] = SIMPLE_HALF_BOX + 20.0f * DEFER_SHRINK_PER_TICK + 50.0f;
    DeferredPickupsTick(0.5f);
    EXPECT_EQ(DeferredPickupCount(), 0);
}

// Ten items queued and eight returned: the queue keeps at most eight. Owner 1000 and weapon 12
// come from remotes_[2]'s dropped fields. Taking empties the queue.
TEST_F(NetWorld, PickupsTakenQueueHoldsEight)
{
    SimpleInstance item{};
    remotes_[2]->droppedObject = &item.header;
    remotes_[2]->droppedWeapon = 12;
    for (int32_t i = 0; i < 10; ++i) QueuePickupTaken(&item.header);
    NetPickupTaken out[PICKUPS_TAKEN_MAX];
    ASSERT_EQ(TakePickupsTaken(out), 8);
    EXPECT_EQ(out[7].owner, 1000);
    EXPECT_EQ(out[7].weapon, 12);
    EXPECT_EQ(TakePickupsTaken(out), 0);
    ClearCarriedObject(&item.header);
    EXPECT_EQ(remotes_[2]->droppedObject, nullptr);
    EXPECT_EQ(remotes_[2]->droppedWeapon, 255);
}

// A switch registered first makes the platform entry 1. The local player at (60, 30) on the
// platform at (50, 10) gets offset (10, 20). A remote counts as standing only while its contact
// timer is nonzero. A null entry gives 0.
TEST_F(NetWorld, StandingNotesTheOffsetOrTheContactTimer)
{
    ActorRecord* platform = Actor(ClassAreaTag::Platform);
    platform->header.position[0] = 50.0f;
    platform->header.position[1] = 10.0f;
    Register(Actor(), 10);
    WorldObjectEntry* e = Register(platform, 2);
    records_[0].body.header.position[0] = 60.0f;
    records_[0].body.header.position[1] = 30.0f;
    EXPECT_EQ(NoteStandingWorldObject(&records_[0], e), 1);
    EXPECT_EQ(local_->standingObject, 1);
    EXPECT_FLOAT_EQ(local_->standingOffset[0], 10.0f);
    EXPECT_FLOAT_EQ(local_->standingOffset[1], 20.0f);
    float at[3];
    ASSERT_TRUE(WorldObjectPosition(1, at));
    EXPECT_FLOAT_EQ(at[0], 50.0f);
    // Only entries 0 and 1 exist, so index 2 reports no position.
    EXPECT_FALSE(WorldObjectPosition(2, at));
    EXPECT_EQ(NoteStandingWorldObject(&records_[1], e), 0);
    remotes_[0]->contactTimer = 3.0f;
    EXPECT_EQ(NoteStandingWorldObject(&records_[1], e), 1);
    EXPECT_EQ(NoteStandingWorldObject(&records_[0], nullptr), 0);
}

} // namespace
} // namespace networld_test
