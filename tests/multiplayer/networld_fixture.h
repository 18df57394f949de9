// networld_fixture.h -- a session of its own for the shared-world rules: a local net player and
// three remote ones over plain records, no engine, a stepped millisecond clock, a running level,
// and world objects made of bare actors whose states have no routines.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actors/actorlog.h"
#include "actors/actors.h"
#include "actors/worldobjects.h"
#include "support/standin.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "net_pool.h"
#include "platform/kernel/kernel.h"
#include "player/player.h"
#include "world/worldstate.h"

namespace networld_test {

// One clock shared by every test file (inline). SetUp never resets it, so it keeps growing across
// tests. Tests therefore build their expected times from g_ClockMs rather than from fixed numbers.
inline uint64_t g_ClockMs = 1000000;
// Installed as the platform tick source in SetUp and removed in TearDown.
inline uint64_t ClockMs() { return g_ClockMs; }

// States 0..5 without routines or animation.
inline constexpr StateEntry kRows[] = {
    {0, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0}, {1, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0},
    {2, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0}, {3, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0},
    {4, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0}, {5, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0},
    StateRowsEnd(),
};
inline const StateTable kTable = StateNode(nullptr, kRows);

// The fixture swaps its own NetSessionState into g_Net and forces the running stage, putting both
// back in TearDown. Players come from the pool opened on that state. The local player is id 700 on
// records_[0]. remotes_[i] has id 800 + 100 * i on records_[i + 1]. Tests rely on these ids and on
// that record mapping.
class NetWorld : public testing::Test {
protected:
    void SetUp() override
    {
        program_ = g_Net;
        g_Net = state_.get();
        stage_ = g_WorldState.stage;
        // World-object changes are kept only while the stage is STAGE_RUNNING;
        // NetWorld.ChangeWordsCarryTheIndexAndEachGoesOnce depends on it.
        g_WorldState.stage = STAGE_RUNNING;
        plat::SetTickSource(ClockMs);
        g_ActorLogOff = 1;
        // The pool has to be open before Take draws players from it.
        net_pool::OpenPool(state_.get(), &players_);
        local_ = Take(&state_->pool.localList, &records_[0], 700, "Me");
        for (int32_t i = 0; i < 3; ++i) {
            remotes_[i] = Take(&state_->pool.remoteList, &records_[i + 1], 800 + 100 * static_cast<uint32_t>(i),
                               i == 0 ? "Peer" : i == 1 ? "Other" : "Third");
            // Marked remote by flag, so the code under test tells them apart from the local
            // player.
            remotes_[i]->flags |= NETP_REMOTE;
        }
        net_pool::ResetSession();
        g_NetSessionOpen = 1;
        g_NetIsLan = 1;
        // Two levels in the rotation: a chunk naming level 9 falls outside it.
        g_NetGame.levelCount = 2;
        g_NetGame.speedMultiplier = 0.0f;
        StandInClear();
        // The world-object table, dropped items, arena and flag state are globals, so each test
        // starts them empty.
        WorldObjectsReset();
        NetClearDroppedItems();
        ArenaReset();
        CtfReset();
    }
    void TearDown() override
    {
        WorldObjectsReset();
        // Deferred pickups a test left pending are flushed here, so none outlives the test that
        // made it.
        DeferredPickupsFlush();
        ArenaReset();
        CtfReset();
        g_Net = program_;
        g_WorldState.stage = stage_;
        plat::SetTickSource(nullptr);
        net_pool::ResetSession();
    }
    NetPlayer* Take(ListHeader* list, PlayerRecord* record, uint32_t id, const char* name)
    {
        NetPlayer* p = net_pool::TakePlayingNetPlayer(state_.get(), list, record, id, name);
        // Far off on x so no remote player counts as near an item until a test moves it.
        record->body.header.position[0] = 100000.0f;   // far away until a test places it
        return p;
    }
    // The two teams' flags standing at their bases, red at x 1000, blue at x -1000.
    void PlaceFlags()
    {
        PlaceFlag(red_, 0, 1000.0f);
        PlaceFlag(blue_, 1, -1000.0f);
    }
    // Registers the instance as the team's flag, standing, with its base at the same x.
    void PlaceFlag(SimpleInstance& flag, int32_t team, float x)
    {
        flag.header.objectClass = OBJECT_SIMPLE;
        flag.header.position[0] = x;
        flag.flags = CTF_FLAG_STANDING;
        g_CtfFlags[team].flag = &flag.header;
        g_CtfFlags[team].base[0] = x;
        g_CtfFlags[team].hasBase = 1;
    }
    // A bare actor of a state chain without routines, in state 0.
    ActorRecord* Actor(ClassAreaTag tag = ClassAreaTag::Switch)
    {
        // Each actor lives in its own heap block, so growing the vector never moves actors that
        // table entries already point at.
        actors_.push_back(std::make_unique<ActorRecord>());
        ActorRecord* a = actors_.back().get();
        a->header.objectClass = OBJECT_ACTOR;
        a->ai.StateChain = &kTable;
        // -1 is no row, so the ActorSetState call below places the actor in state 0.
        a->ai.State = -1;
        a->ai.classArea.tag = tag;
        ActorSetState(a, &a->ai, 0);
        return a;
    }
    WorldObjectEntry* Register(ActorRecord* a, int32_t kind) { return WorldObjectRegister(&a->header, &a->ai, kind); }
    bool LogHas(const std::string& text) const { return net_pool::MessageLogHas(text); }
    int32_t LogCount() const { return MessageLogCount(); }
    void Advance(uint32_t ms) { g_ClockMs += ms; }

    // Flag objects handed to g_CtfFlags by PlaceFlag; they live as long as the fixture.
    SimpleInstance red_{};
    SimpleInstance blue_{};
    std::unique_ptr<NetSessionState> state_ = std::make_unique<NetSessionState>();
    NetSessionState* program_ = nullptr;
    int32_t stage_ = 0;
    PlayersManager players_{};
    // records_[0] is the local player's; records_[i + 1] belongs to remotes_[i].
    PlayerRecord records_[4]{};
    NetPlayer* local_ = nullptr;
    NetPlayer* remotes_[3]{};
    std::vector<std::unique_ptr<ActorRecord>> actors_;
};

} // namespace networld_test
