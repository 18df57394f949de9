// rules_fixture.h -- one session of its own on a stepped millisecond clock: a players manager,
// one local net player ("Me", id 700) and scripted remote players, for the kill, event and rule
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/standin.h"
#include "gm_fixture.h"
#include "input/input.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "net/net.h"
#include "net/rt_engine.h"
#include "net_pool.h"
#include "player/player.h"

// Fixture whose SetUp swaps its own session record into g_Net, builds an engine whose clocks both
// read clock_, opens a player pool of twelve inactive records plus the local player "Me" (id 700),
// and marks the session open with three levels; TearDown puts the program's session back before
// deleting the engine and resetting shared globals.
class RulesSession : public GmFolder {
protected:
    // The context is &clock_, so Advance moves the engine's time.
    static uint32_t ClockMs(void* c) { return *static_cast<uint32_t*>(c); }
    static void Wall(void*, RtWallClock* out) { *out = RtWallClock{}; }

    void SetUp() override
    {
        GmFolder::SetUp();
        // Saved before the swap so TearDown can restore the program's record.
        program_ = g_Net;
        g_Net = state_.get();
        RtInstanceSetup setup;
        setup.clientObjects = 5;
        setup.serverObjects = 16;
        setup.time.clockMs = ClockMs;
        // Both clocks read the same counter, so they always agree.
        setup.time.localMs = ClockMs;
        setup.time.wallClock = Wall;
        setup.time.context = &clock_;
        engine_ = rt_NewInstance(setup);
        engine_->diag.profilePath = folder_ + "/none.ini";
        engine_->diag.shmConfigPath = folder_ + "/none.txt";
        state_->engine = engine_;
        net_pool::OpenPool(state_.get(), &players_);
        // The records must sit on the inactive list before any remote player is added from it.
        for (PlayerRecord& r : records_) ListPushTail(&players_.inactive, &r);
        local_ = net_pool::TakeNetPlayer(state_.get(), &state_->pool.localList, &localRecord_, 700, "Me");
        localRecord_.health = 100 * 256;
        net_pool::ResetSession();
        g_NetSessionOpen = 1;
        g_NetGame.levelCount = 3;
        // Levels 0, 1 and 2, one per slot of levelCount.
        for (int32_t i = 0; i < 3; ++i) g_NetGame.levels[i] = static_cast<uint8_t>(i);
        g_ConsoleLevel = -1;
        for (std::string& t : g_ObituaryTexts) t.clear();
        state_->frameTicks = 1.0f;
        StandInClear();
    }
    void TearDown() override
    {
        // Restored first, so nothing after it runs against the freed fixture record.
        g_Net = program_;
        rt_DeleteInstance(engine_);
        net_pool::ResetSession();
        g_ConsoleLevel = -1;
        for (std::string& t : g_ObituaryTexts) t.clear();
        GmFolder::TearDown();
    }
    NetPlayer* AddRemote(uint32_t id, const char* name, uint8_t team = 0)
    {
        NetInfoBlock info{};
        info.team = team;
        return net_pool::AddRemotePlayer(state_.get(), id, name, info);
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < MessageLogCount(); ++i) out.emplace_back(MessageLogLine(i));
        return out;
    }
    bool Printed(const std::string& line) const { return net_pool::MessageLogHas(line); }
    int32_t CountContaining(const std::string& part) const
    {
        int32_t n = 0;
        // Counts lines, not occurrences: a line holding the part twice adds 1.
        for (const std::string& l : Lines()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // Unsigned: the sum wraps past 2^32 - 1, far above the 800000 start.
    void Advance(uint32_t ms) { clock_ += ms; }

    uint32_t clock_ = 800000;
    RtEngine* engine_ = nullptr;
    std::unique_ptr<NetSessionState> state_ = std::make_unique<NetSessionState>();
    NetSessionState* program_ = nullptr;
    std::vector<PlayerRecord> records_ = std::vector<PlayerRecord>(12);
    PlayerRecord localRecord_{};
    PlayersManager players_{};
    NetPlayer* local_ = nullptr;
};
