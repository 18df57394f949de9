// remote_copy_test.cpp -- a network player's copy on another machine, wading in a region with a
// current: the harness level's player made the remote copy of a sender whose deltas the test
// builds and applies frame by frame, as the session does, with no engine in between.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "base/framestate.h"
#include "base/math.h"
#include "harness_fixture.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/net_pool.h"
#include "multiplayer/session.h"
#include "player/player.h"
#include "player/playermove.h"
#include "world/world.h"

namespace {

constexpr int32_t WADING_ROW = 5;

class RemoteCopy : public PlayerHarness {
protected:
    void TearDown() override
    {
        if (current_ != nullptr) current_->currentFlags = 0;
        current_ = nullptr;
        g_Net = program_;
        net_pool::ResetSession();
        WorldObjectsReset();
        PlayerHarness::TearDown();
    }

    // The harness level with its player wading in the middle of the wading row, made the remote
    // copy of a sender that stands on the same spot; the wading row's current as given.
    void LoadCopy(uint8_t currentFlags, uint8_t strength)
    {
        Load(harness::RowZ(WADING_ROW));
        SetCurrent(currentFlags, strength);
        program_ = g_Net;
        state_ = std::make_unique<NetSessionState>();
        g_Net = state_.get();
        net_pool::OpenPool(state_.get(), &netPlayers_);
        net_pool::ResetSession();
        g_NetSessionOpen = 1;
        InitPacket();
        sender_ = net_pool::TakeNetPlayer(state_.get(), &state_->pool.localList, &senderRecord_, 700, "First");
        copy_ = net_pool::TakeNetPlayer(state_.get(), &state_->pool.remoteList, &p(), 800, "First");
        copy_->flags |= NETP_REMOTE;
        senderRecord_ = PlayerRecord{};
        senderRecord_.netPlayer = sender_;
        senderRecord_.body.header.region = p().body.header.region;
        std::memcpy(senderRecord_.body.header.position, p().body.header.position, sizeof(float[3]));
        senderRecord_.body.yaw = p().body.yaw;
        senderRecord_.state = PLAYER_STATE_WADE_STILL;
        senderRecord_.health = 100 * 256;
        senderRecord_.currentWeapon = p().currentWeapon;
        updateTime_ = 1;
        deltas_ = 0;
    }

    // The current of the wading row's region group: flags and strength, directed east (+x); taken
    // off again as the test ends.
    void SetCurrent(uint8_t flags, uint8_t strength)
    {
        current_ = RegionInfoOf(&g_WorldState, p().body.header.region);
        ASSERT_NE(current_, nullptr);
        current_->currentFlags = flags;
        current_->currentStrength = strength;
        current_->currentDirection[0] = 127;
    }

    // One frame of 1 tick: the sender's delta, if one is due, applied to the copy, then the copy's
    // tick.
    void Frame()
    {
        state_->frameTicks = 1.0f;
        uint8_t buffer[NET_DELTA_MAX] = {};
        const int32_t n = BuildPlayerDelta(sender_, buffer);
        if (n > 0) {
            ApplyPlayerDelta(copy_, buffer, n, updateTime_, false);
            deltas_ += 1;
        }
        updateTime_ += 33;
        g_FrameTicks = 1.0f;
        PlayerTick(&p());
        g_FrameTicks = 1.0f;
    }

    float Apart()
    {
        const float* a = p().body.header.position;
        const float* b = senderRecord_.body.header.position;
        return std::fabs(a[0] - b[0]) + std::fabs(a[2] - b[2]);
    }

    std::unique_ptr<NetSessionState> state_ = std::make_unique<NetSessionState>();
    NetSessionState* program_ = nullptr;
    PlayersManager netPlayers_{};
    PlayerRecord senderRecord_{};
    NetPlayer* sender_ = nullptr;
    NetPlayer* copy_ = nullptr;
    RegionInfo* current_ = nullptr;
    uint16_t updateTime_ = 1;
    int32_t deltas_ = 0;
};

// The sender stands in the current, held where it is by something its machine has and this one
// may not (creatures and their shots are each machine's own): its deltas say so, by
// carrying no new position, as it turns on the spot (a delta every few ticks) and as it stands
// still (only the forced full delta every 75 ticks). The copy shows it where it stands: the
// current does not carry it off between the sender's deltas. Through 160 ticks: past two forced
// full deltas.
TEST_F(RemoteCopy, ACopyWhoseSenderStandsInACurrentStaysWhereItsDeltasPutIt)
{
    struct Case {
        const char* what;
        float turn;   // the sender's yaw change a frame
    } cases[] = {{"turning on the spot", 0.05f}, {"standing still", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadCopy(0x81, 2);
        float worst = 0.0f;
        for (int32_t frame = 0; frame < 160; ++frame) {
            senderRecord_.body.yaw += c.turn;
            WrapAngle(&senderRecord_.body.yaw);
            Frame();
            ASSERT_TRUE(p().state == PLAYER_STATE_WADE_STILL || p().state == PLAYER_STATE_WADE_MOVING)
                << "frame " << frame << " state " << p().state;
            worst = std::fmax(worst, Apart());
        }
        EXPECT_GT(deltas_, 1);
        EXPECT_LT(worst, 1.0f) << "the copy at x " << p().body.header.position[0] << ", its sender at x "
                               << senderRecord_.body.header.position[0];
        TearDown();
        SetUp();
    }
}

// The current still carries the copy of a sender that moves (its speeds not both 0): such a
// sender's deltas leave out positions for up to 7.5 ticks while it goes on as before, so its copy
// goes on as the sender does, the current included. And the current carries a local player.
TEST_F(RemoteCopy, TheCurrentCarriesTheCopyOfAMovingSenderAndALocalPlayer)
{
    LoadCopy(0x81, 2);
    senderRecord_.strafeSpeed = 0.5f;
    for (int32_t frame = 0; frame < 4; ++frame) Frame();
    const float before = p().body.header.position[0];
    for (int32_t frame = 0; frame < 8; ++frame) Frame();
    EXPECT_GT(p().body.header.position[0], before + 3.0f) << "a moving sender's copy";

    // The same body as a local player.
    TearDown();
    SetUp();
    Load(harness::RowZ(WADING_ROW));
    SetCurrent(0x81, 2);
    g_NetSessionOpen = 1;
    const float start = p().body.header.position[0];
    for (int32_t frame = 0; frame < 8; ++frame) {
        g_FrameTicks = 1.0f;
        PlayerTick(&p());
    }
    EXPECT_GT(p().body.header.position[0], start + 3.0f) << "a local player";
    g_NetSessionOpen = 0;
}

} // namespace
