// netdelta_test.cpp -- the player-state delta codec over plain player records: the compact and LAN
// encodings byte for byte, the rate and quiet rules on a stepped tick clock, the refusals of bad
// deltas, position smoothing and the packed orientation, and the shot records and hit notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/framestate.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "support/standin.h"
#include "datagen/particle_effects_writer.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/netshots.h"
#include "multiplayer/session.h"
#include "net_pool.h"
#include "player/damage.h"
#include "player/player.h"
#include "player/weapons.h"
#include "world/world.h"

namespace {

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

bool Bit(const std::vector<uint8_t>& delta, int32_t bit)
{
    const int32_t maskBytes = 2 + (delta[0] & 7);
    return bit / 8 < maskBytes && ((delta[bit / 8] >> (bit % 8)) & 1) != 0;
}

// A session of its own: a local net player and one remote one over plain records, no engine.
class Delta : public testing::Test {
protected:
    void SetUp() override
    {
        // No page left open by an earlier test: a shown page keeps the buttons out of a delta.
        g_MenuPages.header.count = 0;
        program_ = g_Net;
        g_Net = state_.get();
        net_pool::OpenPool(state_.get(), &players_);
        local_ = Take(&state_->pool.localList, &localRecord_, 700, "Me");
        remote_ = Take(&state_->pool.remoteList, &remoteRecord_, 800, "Peer");
        remote_->flags |= NETP_REMOTE;
        net_pool::ResetSession();
        g_NetSessionOpen = 1;
        // No particle pool here: a replayed shot is decided by the session and spawns nothing.
        programParticles_ = g_ParticleSystem;
        g_ParticleSystem = nullptr;
        g_NetDamageMultiplier = 1.0f;
        for (auto& row : g_CharacterHandicaps) row.v[2].f = 1.0f;
        NetClearReceivedHits();
        InitPacket();
        state_->frameTicks = 1.5f;
    }
    void TearDown() override
    {
        g_Net = program_;
        net_pool::ResetSession();
        g_MenuPages.header.count = 0;
        WorldObjectsReset();
        g_ParticleSystem = programParticles_;
        std::memcpy(g_CharacterHandicaps, g_CharacterHandicapDefaults, sizeof g_CharacterHandicaps);
    }
    NetPlayer* Take(ListHeader* list, PlayerRecord* record, uint32_t id, const char* name)
    {
        NetPlayer* p = net_pool::TakeNetPlayer(state_.get(), list, record, id, name);
        p->standingObject = -1;
        record->state = 2;
        record->health = 100 * 256;
        return p;
    }
    // One frame of the sender.
    std::vector<uint8_t> Send(float ticks = 1.5f)
    {
        state_->frameTicks = ticks;
        uint8_t buffer[NET_DELTA_MAX] = {};
        const int32_t n = BuildPlayerDelta(local_, buffer);
        return std::vector<uint8_t>(buffer, buffer + n);
    }
    // Sends the first (forced full) delta and one more, so that only changes follow.
    void Settle()
    {
        Send(1.5f);
        Send(3.0f);
    }
    int32_t Apply(const std::vector<uint8_t>& d, bool stale = false)
    {
        return ApplyPlayerDelta(remote_, d.data(), static_cast<int32_t>(d.size()), 1, stale);
    }

    std::unique_ptr<NetSessionState> state_ = std::make_unique<NetSessionState>();
    NetSessionState* program_ = nullptr;
    ParticleSystem* programParticles_ = nullptr;
    PlayersManager players_{};
    PlayerRecord localRecord_{};
    PlayerRecord remoteRecord_{};
    NetPlayer* local_ = nullptr;
    NetPlayer* remote_ = nullptr;
};

TEST_F(Delta, CompactFieldsGoByteForByteAndDecodeBack)
{
    struct Case {
        const char* what;
        void (*change)(PlayerRecord&);
        const char* hex;
    };
    const Case cases[] = {
        {"buttons only", [](PlayerRecord& r) { r.input.held = 0x10; }, "0800"},
        {"x 20000", [](PlayerRecord& r) { r.body.header.position[0] = 20000.0f; }, "020000800040 9c46"},
        {"x 100.25", [](PlayerRecord& r) { r.body.header.position[0] = 100.25f; }, "0040c900"},
        {"x -100.25", [](PlayerRecord& r) { r.body.header.position[0] = -100.25f; }, "004037ff"},
        {"stick 2.0", [](PlayerRecord& r) { r.input.turn = 2.0f; }, "020000047f"},
        {"forward 0.5", [](PlayerRecord& r) { r.forwardSpeed = 0.5f; }, "0100803200"},
        {"forward 10", [](PlayerRecord& r) { r.forwardSpeed = 10.0f; }, "010080e803"},
        {"forward 400", [](PlayerRecord& r) { r.forwardSpeed = 400.0f; }, "0300000010 0000c843"},
        {"yaw 2pi + 1", [](PlayerRecord& r) { r.body.yaw = 2.0f * 3.14159265f + 1.0f; }, "0020be28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        localRecord_ = PlayerRecord{};
        localRecord_.netPlayer = local_;
        localRecord_.state = 2;
        local_->delta = NetDeltaState{};
        local_->fullTimerRunning = 0;
        Settle();
        c.change(localRecord_);
        const std::vector<uint8_t> d = Send(3.0f);
        std::string want = c.hex;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(Hex(d), want);
        // Decoded back into the remote player.
        // Waiting for full information, the receiver takes positions as they come.
        remoteRecord_.body.header.position[0] = 0.0f;
        remoteRecord_.forwardSpeed = 0.0f;
        remote_->flags |= NETP_WAIT_FULL;
        ASSERT_EQ(Apply(d), 1);
        EXPECT_NEAR(remoteRecord_.body.header.position[0], localRecord_.body.header.position[0], 0.25f);
        EXPECT_FLOAT_EQ(remoteRecord_.forwardSpeed, localRecord_.forwardSpeed);
        EXPECT_EQ(remote_->receivedButtons, localRecord_.input.held & 0x10);
    }
    EXPECT_EQ(remote_->receivedStick, 127);
    EXPECT_NEAR(remote_->targetYaw, 1.0f, 1e-4f);
}

TEST_F(Delta, TheReceiverReadsWhatTheSenderNeverWritesAndTheExactSpeeds)
{
    // Bits 20 and 22 (int8 x 4), then 23 = 3072 and 29 = -3584.
    const uint8_t small[] = {0x01, 0x00, 0x50, 0xF8, 0x06};
    ASSERT_EQ(ApplyPlayerDelta(remote_, small, sizeof small, 1), 1);
    EXPECT_FLOAT_EQ(remoteRecord_.forwardSpeed, -2.0f);
    EXPECT_FLOAT_EQ(remoteRecord_.strafeSpeed, 1.5f);
    const uint8_t exact[] = {0x02, 0x00, 0x80, 0x20, 0x00, 0x0C, 0x00, 0xF2};
    ASSERT_EQ(ApplyPlayerDelta(remote_, exact, sizeof exact, 2), 1);
    EXPECT_EQ(remoteRecord_.forwardSpeed, 30.72f);
    EXPECT_EQ(remoteRecord_.strafeSpeed, -35.84f);
    // A 40-bit mask ends at bit 39: the four bytes after the standing object are not a trigger.
    DecodedDelta d{};
    const uint8_t wide[] = {0x03, 0x00, 0x00, 0x00, 0x80, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(DecodePlayerDelta(wide, sizeof wide, &d, nullptr), 1);
    EXPECT_EQ(d.word[39], 5);
    EXPECT_EQ(d.triggerKey, 0);
}

TEST_F(Delta, TheLanFormWritesEveryFieldAsFloatEveryFrame)
{
    g_NetIsLan = 1;
    localRecord_.body.header.position[0] = 100.25f;
    localRecord_.forwardSpeed = 0.5f;
    const std::vector<uint8_t> first = Send(0.1f);
    const std::vector<uint8_t> second = Send(0.1f);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(first.size(), 5u + 2 + 1 + 1 + 1 + 32);
    for (int32_t bit : {19, 21, 24, 26, 31, 32, 33, 34, 35, 36, 37, 38}) {
        EXPECT_TRUE(Bit(second, bit)) << bit;
    }
    for (int32_t bit : {13, 14, 15, 16, 17, 18, 20, 22, 23, 29}) {
        EXPECT_FALSE(Bit(second, bit)) << bit;
    }
}

TEST_F(Delta, RateAndQuietRulesOnTheTickClock)
{
    Settle();
    // A stick that changes every frame goes every 1.5 ticks: two deltas in three frames.
    float stick = -1.5f;
    for (int32_t f = 0; f < 3; ++f) {
        localRecord_.input.turn = stick += 0.05f;
        Send(1.0f);
    }
    int32_t sent = 0;
    for (int32_t f = 0; f < 30; ++f) {
        localRecord_.input.turn = stick += 0.05f;
        sent += Send(1.0f).empty() ? 0 : 1;
    }
    EXPECT_EQ(sent, 20);
    localRecord_.input.turn = 0.0f;
    Send(3.0f);
    Send(3.0f);

    // A start of movement goes at once, even between intervals.
    Send(1.0f);
    localRecord_.body.header.position[0] += 10.0f;
    localRecord_.body.header.position[1] += 0.05f;
    localRecord_.forwardSpeed = 5.0f;
    EXPECT_FALSE(Send(0.1f).empty());

    // Walking on at a steady speed: small changes wait for 7.5 ticks.
    std::vector<int32_t> deltas;
    for (int32_t f = 1; f <= 9; ++f) {
        localRecord_.body.header.position[0] += 1.0f;
        localRecord_.body.header.position[1] += 0.05f;
        if (!Send(1.0f).empty()) deltas.push_back(f);
    }
    ASSERT_FALSE(deltas.empty());
    EXPECT_EQ(deltas.front(), 8);

    // Turning while standing waits 3 ticks after the last delta.
    localRecord_.forwardSpeed = 0.0f;
    ASSERT_FALSE(Send(3.0f).empty());
    deltas.clear();
    for (int32_t f = 1; f <= 4; ++f) {
        localRecord_.body.yaw += 0.1f;
        if (!Send(1.0f).empty()) deltas.push_back(f);
    }
    ASSERT_FALSE(deltas.empty());
    EXPECT_EQ(deltas.front(), 3);

    // Nothing changes: nothing goes until the forced full delta, which writes every field; the
    // next one comes 75 ticks later.
    Send(3.0f);
    std::vector<uint8_t> full;
    for (int32_t f = 0; f < 80 && full.empty(); ++f) full = Send(1.0f);
    ASSERT_FALSE(full.empty());
    full.clear();
    int32_t frames = 0;
    while (full.empty() && frames < 200) {
        full = Send(1.0f);
        frames += 1;
    }
    EXPECT_EQ(frames, 76);
    for (int32_t bit : {13, 14, 15, 16, 17, 18, 19, 21, 23, 24, 26, 29}) {
        EXPECT_TRUE(Bit(full, bit)) << bit;
    }

    // An open menu sends the buttons and the stick as 0.
    localRecord_.input.held = 0x10 | 0x2000;
    localRecord_.input.turn = 1.0f;
    g_MenuPages.header.count = 1;
    const std::vector<uint8_t> menu = Send(3.0f);
    EXPECT_TRUE(menu.empty() || (!Bit(menu, 3) && !Bit(menu, 4) && !Bit(menu, 26)));
    g_MenuPages.header.count = 0;
    const std::vector<uint8_t> closed = Send(3.0f);
    EXPECT_TRUE(Bit(closed, 3) && Bit(closed, 4) && Bit(closed, 26));
}

TEST_F(Delta, BadDeltasAreRefusedWholeWithOneLineEach)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint8_t nanX[8] = {0x02, 0x00, 0x00, 0x80};
    std::memcpy(nanX + 4, &nan, 4);
    const std::vector<std::vector<uint8_t>> refused = {
        {0x05, 0, 0, 0, 0, 0, 0, 0},
        {0x06, 0, 0, 0, 0, 0, 0, 0},
        {0x07, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x01, 0x00, 0x01},                         // pitch (1 byte) missing
        {0x00, 0x40, 0x01},                         // x int16, one byte
        {0x02, 0x00, 0x00, 0x80, 0, 0, 0},          // x float, three bytes
        {0x01, 0x00, 0x20},                         // state missing
        {0x01, 0x00, 0x20, 37},                     // state 37
        {0x02, 0x00, 0x00, 0x01, 35},               // weapon 35
        {0x02, 0x00, 0x00, 0x10, 1, 0, 0x00, 0x40, 9, 0},   // two notes said, one there
        {0x02, 0x00, 0x00, 0x02, 1, 0},             // short shot cut
        std::vector<uint8_t>(nanX, nanX + 8),
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        const int32_t lines = MessageLogCount();
        const int32_t applied = remote_->deltasApplied;
        EXPECT_EQ(Apply(refused[i]), 0) << i;
        EXPECT_EQ(remote_->deltasApplied, applied) << i;
        EXPECT_EQ(MessageLogCount(), lines + 1) << i;
    }
    EXPECT_EQ(remote_->receivedMasks[0], 0u);
    EXPECT_NE(std::string(MessageLogLine(MessageLogCount() - 1)).find("Peer"), std::string::npos);
}

TEST_F(Delta, CorrectionsSnapOrSpreadAndStandingIsRelative)
{
    remoteRecord_.body.header.position[0] = 0.0f;
    struct Case {
        float x;
        float body;      // where the body is right after the delta
        float pushed;    // what the pushes add over the catch-up
    };
    const Case cases[] = {{4.0f, 4.0f, 0.0f}, {2004.0f, 2004.0f, 0.0f}, {2104.0f, 2004.0f, 100.0f}};
    for (const Case& c : cases) {
        const int16_t v = static_cast<int16_t>(c.x * 2.0f);
        const uint8_t d[] = {0x00, 0x40, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        remoteRecord_.moveTarget[0] = 0.0f;
        ASSERT_EQ(ApplyPlayerDelta(remote_, d, sizeof d, 1), 1);
        EXPECT_FLOAT_EQ(remoteRecord_.body.header.position[0], c.body) << c.x;
        g_FrameTicks = 1.0f;
        for (int32_t f = 0; f < 10; ++f) ApplyPendingPush(&remoteRecord_);
        EXPECT_NEAR(remoteRecord_.moveTarget[0], c.pushed, 1e-3f) << c.x;
    }
    // A share per tick: 100 over 7.5 ticks.
    remoteRecord_.body.header.position[0] = 0.0f;
    remoteRecord_.moveTarget[0] = 0.0f;
    remote_->smoothing[0][1] = 0.0f;
    const uint8_t d[] = {0x00, 0x40, 200, 0};
    ASSERT_EQ(ApplyPlayerDelta(remote_, d, sizeof d, 2), 1);
    ApplyPendingPush(&remoteRecord_);
    EXPECT_NEAR(remoteRecord_.moveTarget[0], 100.0f / 7.5f, 1e-3f);

    // Standing on object 1 at (1000, 50, 0): the sender sends the offset, the receiver adds it.
    ObjectHeader objects[2] = {};
    objects[1].position[0] = 1000.0f;
    objects[1].position[1] = 50.0f;
    g_NetSessionOpen = 1;
    WorldObjectsReset();
    ASSERT_NE(WorldObjectRegister(&objects[0], nullptr, 2), nullptr);
    ASSERT_NE(WorldObjectRegister(&objects[1], nullptr, 2), nullptr);
    Settle();
    localRecord_.body.header.position[0] = 1010.0f;
    localRecord_.body.header.position[1] = 60.0f;
    local_->standingObject = 1;
    const std::vector<uint8_t> sent = Send(3.0f);
    ASSERT_TRUE(Bit(sent, 39));
    EXPECT_EQ(local_->standingObject, -1);
    ASSERT_EQ(Apply(sent), 1);
    EXPECT_FLOAT_EQ(remoteRecord_.body.header.position[0], 1010.0f);
    EXPECT_FLOAT_EQ(remoteRecord_.body.header.position[1], 60.0f);
    EXPECT_FLOAT_EQ(remote_->contactTimer, 90.0f);
}

// A local yaw below -pi (or above pi) goes out wrapped into -pi .. pi, in the delta and in the
// packed state alike: -pi - 1 is sent as pi - 1 (22337 in steps of 1/10430).
TEST_F(Delta, AYawOutsidePiIsWrappedInTheDeltaAndThePackedState)
{
    constexpr float pi = 3.14159265f;
    struct Case {
        float yaw;
        const char* hex;
        int16_t packed;
    };
    const Case cases[] = {
        {-pi - 1.0f, "00204157", 22337},
        {-2.0f * pi - 3.5f, "00206571", 29029},
        {pi + 1.0f, "0020bfa8", -22337},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        localRecord_ = PlayerRecord{};
        localRecord_.netPlayer = local_;
        localRecord_.state = 2;
        local_->delta = NetDeltaState{};
        local_->fullTimerRunning = 0;
        Settle();
        localRecord_.body.yaw = c.yaw;
        EXPECT_EQ(Hex(Send(3.0f)), c.hex);
        EXPECT_GE(local_->delta.yaw.value, -pi);
        EXPECT_LE(local_->delta.yaw.value, pi);
        uint8_t packed[NET_PACKED_ORIENTATION];
        PackPlayerRealState(&localRecord_, packed);
        EXPECT_EQ(static_cast<int16_t>(packed[2] | (packed[3] << 8)), c.packed);
    }
}

TEST_F(Delta, PackedOrientationRoundTripAndItsStateCheck)
{
    local_->delta.yaw.value = -1.25f;
    local_->delta.pitch.value = 0.5f;
    local_->delta.state = 7;
    local_->delta.weapon = 12;
    local_->delta.region = nullptr;
    uint8_t packed[NET_PACKED_ORIENTATION];
    PackPlayerRealState(&localRecord_, packed);
    const int16_t yaw = static_cast<int16_t>(packed[2] | (packed[3] << 8));
    EXPECT_EQ(packed[0], 0xFF);
    EXPECT_EQ(yaw, -13038);   // -1.25 x 10430 = -13037.5, half away from zero
    EXPECT_EQ(static_cast<int8_t>(packed[4]), 41);   // 40.5
    EXPECT_EQ(packed[5], 7);
    EXPECT_EQ(packed[6], 12);
    g_NetJoining = 1;
    PackPlayerRealState(&localRecord_, packed);
    EXPECT_EQ(packed[5], 0x87);
    g_NetJoining = 0;

    // Region 0 (the level has none: 0 stays 0), state 37 leaves the state as it was.
    packed[0] = packed[1] = 0;
    packed[5] = 37;
    remoteRecord_.state = 2;
    ApplyPlayerRealState(&remoteRecord_, packed);
    EXPECT_EQ(remoteRecord_.state, 2);
    EXPECT_NEAR(remoteRecord_.body.yaw, -1.25f, 1e-4f);
    EXPECT_NEAR(remote_->targetPitch, 41.0f / 81.0f, 1e-6f);
    EXPECT_EQ(remoteRecord_.pendingWeapon, 12);
    // The parked bit parks the body.
    packed[5] = 0x82;
    ApplyPlayerRealState(&remoteRecord_, packed);
    EXPECT_EQ(remoteRecord_.body.header.position[0], NET_PARKED_POSITION);
}

TEST_F(Delta, FullInformationNeedsEveryGroup)
{
    uint32_t masks[2] = {0, 0};
    const int32_t compact[] = {13, 14, 15, 16, 17, 18, 21, 23, 24, 26, 29};
    for (int32_t bit : compact) masks[bit / 32] |= 1u << (bit % 32);
    EXPECT_TRUE(NetHasFullInfo(masks));
    masks[0] &= ~(1u << 26);
    EXPECT_FALSE(NetHasFullInfo(masks));
    uint32_t lan[2] = {(1u << 21) | (1u << 24) | (1u << 26) | (1u << 31), 0x7F};
    EXPECT_TRUE(NetHasFullInfo(lan));
}

TEST_F(Delta, ShotRecordsTravelFullOrShort)
{
    auto shoot = [&](uint8_t kind, float scale1, float scale2) {
        uint8_t* s = local_->shotBuffer;
        std::memset(s, 0, NET_SHOT_RECORD);
        s[0] = 0x34;
        s[1] = 0x12;
        s[2] = kind;
        s[3] = (scale1 != 1.0f || scale2 != 1.0f) ? 1 : 0;
        std::memcpy(s + 32, &scale1, 4);
        std::memcpy(s + 36, &scale2, 4);
        local_->shotWaiting = 1;
    };
    // LAN: the full record, 32 bytes with both scales 1.0.
    g_NetIsLan = 1;
    Send();
    const std::vector<uint8_t> plain = Send();
    shoot(5, 1.0f, 1.0f);
    const std::vector<uint8_t> withShot = Send();
    ASSERT_TRUE(Bit(withShot, 30));
    EXPECT_EQ(withShot.size(), plain.size() + 32);
    EXPECT_EQ(local_->shotWaiting, 0);
    // Internet: the short record; kind 2 carries (scale 1 - 0.5) x 255, urgently.
    g_NetIsLan = 0;
    Settle();
    shoot(2, 0.9f, 1.0f);
    const std::vector<uint8_t> shortShot = Send(0.1f);
    ASSERT_TRUE(Bit(shortShot, 25));
    EXPECT_EQ(Hex(shortShot), "02000002" "34120266");
    // Kinds 13 and 14 always go in full (here 40 bytes: a scale differs).
    shoot(13, 1.0f, 0.5f);
    const std::vector<uint8_t> full = Send(0.1f);
    ASSERT_TRUE(Bit(full, 30));
    EXPECT_EQ(full.size(), 4u + 40);
}

// A short shot record carries kind 2's speed scale (0.5..1.5) or kind 4's hit scale (0..1) in one
// byte of 255 steps: read back, the scale is the one written to the nearest step.
TEST(NetShotRecords, AShortRecordGivesBackItsScaleToTheNearestStep)
{
    struct Case {
        uint8_t kind;
        float speed;
        float hit;
    } cases[] = {
        {2, 0.5f, 1.0f}, {2, 0.9f, 1.0f},  {2, 1.0f, 1.0f},    {2, 1.2345f, 1.0f}, {2, 1.5f, 1.0f},
        {4, 1.0f, 0.0f}, {4, 1.0f, 0.37f}, {4, 1.0f, 0.999f}, {4, 1.0f, 1.0f},
    };
    const float halfStep = 0.5f / 255.0f + 1e-6f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " speed " << c.speed << " hit " << c.hit);
        auto player = std::make_unique<NetPlayer>();
        uint8_t* s = player->shotBuffer;
        s[0] = 0x34;
        s[1] = 0x12;
        s[2] = c.kind;
        s[3] = 1;
        std::memcpy(s + 32, &c.speed, 4);
        std::memcpy(s + 36, &c.hit, 4);
        uint8_t wire[8] = {};
        ASSERT_EQ(NetShotWriteShort(player.get(), wire), 4);
        uint8_t shot[NET_SHOT_RECORD];
        int32_t target = -1;
        ASSERT_TRUE(NetShotRead(wire, 4, false, shot, &target));
        EXPECT_EQ(shot[0], 0x34);
        EXPECT_EQ(shot[1], 0x12);
        EXPECT_EQ(shot[2], c.kind);
        EXPECT_EQ(shot[3], 1) << "the scales came with it";
        float speed = 0.0f, hit = 0.0f;
        std::memcpy(&speed, shot + 32, 4);
        std::memcpy(&hit, shot + 36, 4);
        EXPECT_NEAR(speed, c.speed, halfStep);
        EXPECT_NEAR(hit, c.hit, halfStep);
        EXPECT_EQ(target, 0);
    }
}

TEST_F(Delta, HitNotesAddUpPerVictimAndStopAtFour)
{
    PlayerRecord victims[5]{};
    NetPlayer* v[5];
    for (int32_t i = 0; i < 5; ++i) {
        v[i] = Take(&state_->pool.remoteList, &victims[i], 900 + i, "V");
        v[i]->flags |= NETP_REMOTE;
    }
    ASSERT_NE(NetQueueHitOnRemote(local_, v[0], 200 * 256), nullptr);
    uint8_t* note = NetQueueHitOnRemote(local_, v[0], 100 * 256);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note[4], 255);
    EXPECT_EQ(local_->hitCount, 1);
    for (int32_t i = 1; i < 4; ++i) EXPECT_NE(NetQueueHitOnRemote(local_, v[i], 10 * 256), nullptr);
    EXPECT_EQ(NetQueueHitOnRemote(local_, v[4], 10 * 256), nullptr);
    EXPECT_EQ(local_->hitCount, 4);
    // The character factor and the multiplier scale it; an invulnerable victim takes 0.
    local_->hitCount = 0;
    g_CharacterHandicaps[local_->info.character].v[2].f = 1.5f;
    g_NetDamageMultiplier = 2.0f;
    victims[1].invulnerable = 5.0f;
    EXPECT_EQ(NetQueueHitOnRemote(local_, v[0], 10 * 256)[4], 30);
    EXPECT_EQ(NetQueueHitOnRemote(local_, v[1], 10 * 256)[4], 0);

    // They travel once, with the count in the first note, and arrive as this frame's notes.
    local_->hitCount = 0;
    g_NetDamageMultiplier = 1.0f;
    g_CharacterHandicaps[local_->info.character].v[2].f = 1.0f;
    Settle();
    NetHitNoteSetEvent(2, 77);
    NetQueueHitOnRemote(local_, v[0], 40 * 256);
    NetQueueHitOnRemote(local_, v[2], 20 * 256);
    const std::vector<uint8_t> d = Send(3.0f);
    NetHitScratchClear();
    ASSERT_TRUE(Bit(d, 28));
    EXPECT_EQ(local_->hitCount, 0);
    remote_->flags &= ~NETP_WAIT_FULL;
    ASSERT_EQ(Apply(d), 1);
    EXPECT_EQ(NetReceivedHitCount(), 2);
    const NetReceivedHit* hit = FindReceivedHit(77, remote_);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->note.target, 900);
    EXPECT_EQ(hit->note.damage, 40);
    EXPECT_EQ(FindReceivedHit(77, local_), nullptr);
    // The session's frame ends with its counter advanced, and the world tick that follows asks
    // for the notes the deltas of that frame brought: they are still there.
    state_->frames += 1;
    EXPECT_EQ(NetReceivedHitCount(), 2);
    ASSERT_NE(FindReceivedHit(77, remote_), nullptr);
    // The next frame's start empties them.
    NetFrameUpdate();
    EXPECT_EQ(NetReceivedHitCount(), 0);
    EXPECT_EQ(FindReceivedHit(77, remote_), nullptr);
}

TEST_F(Delta, DirectHitsOnTheLocalPlayerApplyAtOnceAndKeyMinusOneHalves)
{
    struct Case {
        int16_t key;
        int32_t damage;
        int32_t taken;
    };
    for (const Case& c : {Case{-1, 40, 20}, Case{-2, 40, 40}}) {
        localRecord_.health = 100 * 256;
        localRecord_.state = 2;
        const uint8_t d[] = {0x02, 0x00, 0x00, 0x10, static_cast<uint8_t>(c.key), static_cast<uint8_t>(c.key >> 8),
                             700 & 0xFF, 700 >> 8, static_cast<uint8_t>(c.damage), 0};
        remote_->flags &= ~NETP_WAIT_FULL;
        ASSERT_EQ(ApplyPlayerDelta(remote_, d, sizeof d, 3), 1);
        EXPECT_EQ(localRecord_.health, (100 - c.taken) * 256) << c.key;
        EXPECT_EQ(NetReceivedHitCount(), 0);
    }
    // A note naming nobody is skipped.
    const uint8_t nobody[] = {0x02, 0x00, 0x00, 0x10, 5, 0, 0x39, 0x05, 9, 0};
    ASSERT_EQ(ApplyPlayerDelta(remote_, nobody, sizeof nobody, 4), 1);
    EXPECT_EQ(NetReceivedHitCount(), 0);
}

TEST_F(Delta, ReplayedShotsDrawTheShootersRandomNumbersAndNameTheDrillTarget)
{
    ShotScales scales;
    localRecord_.currentWeapon = 18;
    float origin[3] = {1, 2, 3};
    float orientation[4] = {0, 0, 0, 1};
    ActorRecord* target = &remoteRecord_.body;
    g_RandomState = 12345;
    ASSERT_EQ(NetSyncWeaponShot(&localRecord_, 231, origin, orientation, &target, &scales), 1);
    EXPECT_EQ(local_->shotWaiting, 1);
    std::vector<int32_t> shooter;
    for (int32_t i = 0; i < 4; ++i) shooter.push_back(RandomInt());
    NetShotRandomRestore(&localRecord_);
    EXPECT_EQ(g_RandomState, 12345u);

    // The remote side takes the record (as a drill shot at the local player) and draws the same.
    std::memcpy(remote_->shotBuffer, local_->shotBuffer, NET_SHOT_RECORD);
    remote_->shotBuffer[2] = 11;
    remote_->shotTarget = 700;
    remote_->flags |= NETP_SHOT_RECEIVED;
    remoteRecord_.currentWeapon = -1;
    float o2[3];
    float q2[4];
    ActorRecord* aimed = nullptr;
    g_RandomState = 999;
    ASSERT_EQ(NetSyncWeaponShot(&remoteRecord_, 11, o2, q2, &aimed, &scales), 1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(RandomInt(), shooter[static_cast<size_t>(i)]) << i;
    NetShotRandomRestore(&remoteRecord_);
    EXPECT_EQ(g_RandomState, 999u);
    EXPECT_FLOAT_EQ(o2[2], 3.0f);
    EXPECT_EQ(aimed, &localRecord_.body);
    EXPECT_STREQ(MessageLogLine(MessageLogCount() - 1), "Skull drill locked onto Me!");
    EXPECT_EQ(remote_->shotTarget, 0);
    // A remote player's synchronised shot never fires unless replayed.
    remote_->flags &= ~NETP_SHOT_RECEIVED;
    remoteRecord_.currentWeapon = 18;
    EXPECT_EQ(NetSyncWeaponShot(&remoteRecord_, 231, o2, q2, &aimed, &scales), 0);
    NetShotRandomRestore(&remoteRecord_);
}

TEST_F(Delta, ProjectilesThatNeverCameNearAreMarkedMissed)
{
    auto slot = std::make_unique<ParticleSlot>();
    slot->header.typeIndex = 13;
    slot->trackedPlayers[0] = &localRecord_;
    struct Case {
        uint16_t closest;
        bool near;
    };
    for (const Case& c : {Case{1474, true}, Case{1475, false}, Case{0xFFFF, false}}) {
        slot->closestDistance[0] = c.closest;
        slot->netBits = 0;
        EXPECT_EQ(ProjectileCameNearPlayer(&localRecord_, nullptr, slot.get()), c.near) << c.closest;
        EXPECT_EQ((slot->netBits & PARTICLE_NET_MISSED) != 0, !c.near);
    }
    // Untracked kinds always count as near.
    slot->header.typeIndex = 5;
    EXPECT_TRUE(ProjectileCameNearPlayer(&localRecord_, nullptr, slot.get()));

    // A note on a local player shrinks with a projectile that fell short.
    slot->startPosition[0] = 0.0f;
    slot->header.position[0] = 50.0f;
    localRecord_.body.header.position[0] = 200.0f;
    NetReceivedHit hit{{3, 700, 100, 0}, remote_};
    ScaleHitNoteByTravel(&hit, slot.get());
    EXPECT_EQ(hit.note.damage, 25);
}

TEST_F(Delta, AStaleDeltaFiresItsOneShotPartsOnly)
{
    uint8_t d[4 + 4 + 4] = {0x02, 0x00, 0x00, 0x82};   // x float (bit 31) and a short shot (bit 25)
    d[4] = 0x21;
    d[6] = 5;
    const float x = 5000.0f;
    std::memcpy(d + 8, &x, 4);
    remoteRecord_.body.header.position[0] = 1.0f;
    remoteRecord_.currentWeapon = -1;
    remote_->flags &= ~NETP_WAIT_FULL;
    ASSERT_EQ(ApplyPlayerDelta(remote_, d, sizeof d, 9, true), 1);
    EXPECT_EQ(remoteRecord_.body.header.position[0], 1.0f);
    EXPECT_EQ(remote_->shotBuffer[0], 0x21);
    EXPECT_EQ(remote_->shotBuffer[2], 5);
    EXPECT_EQ(remote_->deltasApplied, 0);
}

// Deltas leave out a state and weapon that did not change, so one overtaken by a later delta still
// gives the state and weapon it carries unless a newer delta gave them: a reordered forced full
// delta corrects a receiver that missed the change, and an old one never undoes a newer change.
TEST_F(Delta, AnOvertakenDeltaGivesItsStateAndWeaponOnlyWhereNoNewerOneDid)
{
    auto apply = [this](const std::vector<uint8_t>& d, uint16_t time, bool stale) {
        return ApplyPlayerDelta(remote_, d.data(), static_cast<int32_t>(d.size()), time, stale);
    };
    const std::vector<uint8_t> full = Send(1.5f);   // the first delta is a forced full one
    Send(3.0f);
    ASSERT_EQ(apply(full, 5, false), 1);
    localRecord_.state = 3;
    localRecord_.currentWeapon = 4;
    const std::vector<uint8_t> walking = Send();   // state 3, weapon 4
    localRecord_.body.header.position[0] += 40.0f;
    const std::vector<uint8_t> moved = Send();     // neither
    ASSERT_EQ(apply(moved, 20, false), 1);
    EXPECT_EQ(remote_->delta.state, 2);
    ASSERT_EQ(apply(walking, 10, true), 1);
    EXPECT_EQ(remote_->delta.state, 3);
    EXPECT_EQ(remoteRecord_.state, 3);
    EXPECT_EQ(remote_->delta.weapon, 4);
    EXPECT_EQ(remoteRecord_.pendingWeapon, 4);

    localRecord_.state = 2;
    ASSERT_EQ(apply(Send(), 30, false), 1);        // state 2 again
    ASSERT_EQ(apply(walking, 25, true), 1);        // older than that change
    EXPECT_EQ(remote_->delta.state, 2);
    EXPECT_EQ(remoteRecord_.state, 2);
    EXPECT_EQ(remote_->delta.weapon, 4) << "no newer delta gave a weapon: the old one's stands";
    // Across the wrap of the 16-bit update time.
    localRecord_.currentWeapon = 5;
    ASSERT_EQ(apply(Send(), 65530, true), 1) << "sent before the wrap, arriving after time 30";
    EXPECT_EQ(remote_->delta.weapon, 4);
}

// A forced full delta that a later delta overtook (a lost datagram repaired late, or one held
// back on the way) is applied as an old one; its fields still count as received, so the wait for
// full information ends with it and the next shot is replayed, not left out until the next
// forced full delta five seconds on.
TEST_F(Delta, AnOvertakenFullDeltaStillEndsTheWaitForFullInformation)
{
    auto apply = [this](const std::vector<uint8_t>& d, uint16_t time, bool stale) {
        return ApplyPlayerDelta(remote_, d.data(), static_cast<int32_t>(d.size()), time, stale);
    };
    remote_->flags |= NETP_WAIT_FULL;
    remote_->receivedMasks[0] = remote_->receivedMasks[1] = 0;
    const std::vector<uint8_t> full = Send(1.5f);   // the first delta is a forced full one
    localRecord_.body.header.position[0] += 40.0f;
    const std::vector<uint8_t> moved = Send(3.0f);
    ASSERT_EQ(apply(moved, 20, false), 1);
    EXPECT_FALSE(NetHasFullInfo(remote_->receivedMasks)) << "a change alone is not full information";
    ASSERT_EQ(apply(full, 10, true), 1);
    EXPECT_TRUE(NetHasFullInfo(remote_->receivedMasks));
    EXPECT_EQ(remote_->deltasApplied, 1) << "the old one is not applied as the newest";
}

TEST_F(Delta, APlacedRemotePlayerKillsLocalPlayersInItsTeleportZone)
{
    localRecord_.body.header.position[0] = 30.0f;
    localRecord_.invulnerable = 50.0f;
    remoteRecord_.body.header.position[0] = 0.0f;
    const int32_t before = MessageLogCount();
    NetPlacementEffect(&remoteRecord_);
    // The death's obituary says it, once.
    int32_t said = 0;
    for (int32_t i = before; i < MessageLogCount(); ++i) {
        said += std::string(MessageLogLine(i)) == "Me was in Peer's teleport zone." ? 1 : 0;
    }
    EXPECT_EQ(said, 1);
    EXPECT_EQ(localRecord_.invulnerable, 0.0f);
    EXPECT_LE(localRecord_.health, 0);
    // The death code's kill record still overlays the net record's first words.
    local_->player = &localRecord_;
    // Outside 40 units nothing happens.
    const int32_t lines = MessageLogCount();
    localRecord_.health = 100 * 256;
    localRecord_.state = 2;
    localRecord_.body.header.position[0] = 40.0f;
    NetPlacementEffect(&remoteRecord_);
    EXPECT_EQ(MessageLogCount(), lines);
    EXPECT_EQ(localRecord_.health, 100 * 256);
}

// Damage this machine deals to a remote player is not applied here: the hit log turns it into a
// note of the local shooter (a melee weapon's mark, or the projectile's serial) for the victim's
// machine, and only for the victim the projectile itself struck.
TEST_F(Delta, TheHitLogTurnsDamageOnRemotePlayersIntoTheShootersNotes)
{
    PlayerRecord otherRecord{};
    NetPlayer* other = Take(&state_->pool.remoteList, &otherRecord, 801, "Other");
    other->flags |= NETP_REMOTE;
    struct Case {
        const char* what;
        int32_t meleeMark;        // 0: no melee
        NetPlayer* meleeHolder;
        bool projectile;          // the particle move struck remote_ (serial 0)
        PlayerRecord* victim;
        int32_t notes;
        int16_t key;
    };
    const Case cases[] = {
        {"no hit log", 0, nullptr, false, &remoteRecord_, 0, 0},
        {"long knife", -1, local_, false, &remoteRecord_, 1, -1},
        {"claw on another", -2, local_, false, &otherRecord, 1, -2},
        {"a remote player's knife", -1, remote_, false, &remoteRecord_, 0, 0},
        {"projectile on its victim", 0, nullptr, true, &remoteRecord_, 1, 0},
        {"its blast on another", 0, nullptr, true, &otherRecord, 0, 0},
    };
    for (const Case& c : cases) {
        local_->hitCount = 0;
        remoteRecord_.health = otherRecord.health = 100 * 256;
        NetHitScratchClear();
        NetHitLogSetMelee(c.meleeHolder, c.meleeMark);
        if (c.projectile) NetHitNoteVictim(remote_, local_, 0);
        PlayerApplyDamage(c.victim, nullptr, 30 * 256, 0, -1);
        NetHitLogSetMelee(nullptr, 0);
        NetHitScratchClear();
        EXPECT_EQ(c.victim->health, 100 * 256) << c.what;
        ASSERT_EQ(local_->hitCount, c.notes) << c.what;
        if (c.notes == 1) {
            const uint8_t* note = local_->hitNotes[0];
            EXPECT_EQ(static_cast<int16_t>(note[0] | (note[1] << 8)), c.key) << c.what;
            EXPECT_EQ(note[2] | (note[3] << 8), static_cast<int32_t>(c.victim->netPlayer->playerId)) << c.what;
            EXPECT_EQ(note[4], 30) << c.what;
        }
    }
    EXPECT_EQ(NetHitLogMode(), 0);
    EXPECT_EQ(remote_->hitCount, 0);
    // The particle code finds the net player of a player's body and tells local from remote.
    localRecord_.body.flags |= ACTOR_PLAYER_BODY;
    localRecord_.body.ai.Owner = &localRecord_;
    EXPECT_EQ(NetPlayerOfActor(&localRecord_.body), local_);
    EXPECT_EQ(NetPlayerIsLocal(local_), 1);
    EXPECT_EQ(NetPlayerIsLocal(remote_), 0);
    EXPECT_EQ(NetPlayerIsRemote(remote_), 1);
}

// A shot's projectile takes the shot's stamp as its serial on the shooter's machine and in the
// replay, so notes and triggers name it alike everywhere; a received trigger sets the bit the
// collision pass reads on that one projectile of that owner.
TEST_F(Delta, ShotProjectilesShareTheirKeyAndATriggerMarksTheOneNamed)
{
    ShotScales scales;
    localRecord_.currentWeapon = 18;
    float origin[3] = {1, 2, 3};
    float orientation[4] = {0, 0, 0, 1};
    g_ProjectileSerial = 4321;
    ASSERT_EQ(NetSyncWeaponShot(&localRecord_, 231, origin, orientation, nullptr, &scales), 1);
    NetShotRandomRestore(&localRecord_);
    const int32_t stamp = static_cast<uint16_t>(local_->shotBuffer[0] | (local_->shotBuffer[1] << 8));
    EXPECT_EQ(g_ProjectileSerial, stamp);
    std::memcpy(remote_->shotBuffer, local_->shotBuffer, NET_SHOT_RECORD);
    remote_->flags |= NETP_SHOT_RECEIVED;
    remoteRecord_.currentWeapon = -1;
    g_ProjectileSerial = 7;
    ASSERT_EQ(NetSyncWeaponShot(&remoteRecord_, 231, origin, orientation, nullptr, &scales), 1);
    NetShotRandomRestore(&remoteRecord_);
    EXPECT_EQ(g_ProjectileSerial, stamp);
    remote_->flags &= ~NETP_SHOT_RECEIVED;

    auto system = std::make_unique<ParticleSystem>();
    ParticleSystem* kept = g_ParticleSystem;
    g_ParticleSystem = system.get();
    struct Slot {
        NetPlayer* shooter;
        uint16_t serial;
        bool triggered;
    };
    const Slot slots[] = {{remote_, 5, true}, {remote_, 6, false}, {local_, 5, false}};
    for (size_t i = 0; i < std::size(slots); ++i) {
        system->slots[i].flags = PARTICLE_ALIVE;
        system->slots[i].shooter = slots[i].shooter;
        system->slots[i].serial = slots[i].serial;
    }
    TriggerRemoteProjectile(5, 800);
    for (size_t i = 0; i < std::size(slots); ++i) {
        EXPECT_EQ((system->slots[i].netBits & PARTICLE_NET_TRIGGERED) != 0, slots[i].triggered) << i;
    }
    g_ParticleSystem = kept;
}

// A remote shooter's projectile that carries a received hit note is steered into the body of the
// player the note names, on the victim's machine as on any other: the move keeps its vector and
// ends in the middle of the body, the note's node is the one tested and its damage becomes the
// fixed damage of the hit. Without a note for that projectile, for a projectile of this machine,
// one already marked missed or one that never came near the body, nothing is steered.
TEST_F(Delta, AReceivedHitSteersTheShootersProjectileIntoTheStruckBody)
{
    auto system = std::make_unique<ParticleSystem>();
    WorldState& w = g_WorldState;
    const int32_t keptCount = w.drawnActorCount;
    ActorRecord* keptActors[2] = {w.drawnActors[0], w.drawnActors[1]};
    ActorRecord stranger{};
    w.drawnActors[0] = &stranger;
    w.drawnActors[1] = &localRecord_.body;
    w.drawnActorCount = 2;
    localRecord_.body.header.position[0] = 300.0f;
    localRecord_.body.header.position[1] = 20.0f;
    localRecord_.body.header.position[2] = -80.0f;

    struct Case {
        const char* what;
        uint8_t netBits;
        uint16_t serial;
        bool tracked;        // a proximity-tracked kind whose closest approach is far
        bool bodyDrawn;
        int32_t index;       // -1: not steered
    };
    const Case cases[] = {
        {"a remote shooter's projectile with its note", PARTICLE_NET_REMOTE | PARTICLE_NET_PARK, 77, false, true, 1},
        {"another key", PARTICLE_NET_REMOTE | PARTICLE_NET_PARK, 78, false, true, -1},
        {"a local projectile", PARTICLE_NET_LOCAL, 77, false, true, -1},
        {"marked missed", PARTICLE_NET_REMOTE | PARTICLE_NET_MISSED, 77, false, true, -1},
        {"never came near", PARTICLE_NET_REMOTE | PARTICLE_NET_PROXIMITY, 77, true, true, -1},
        {"the body is not drawn", PARTICLE_NET_REMOTE, 77, false, false, -1},
    };
    for (const Case& c : cases) {
        NetClearReceivedHits();
        NetKeepReceivedHit(NetReceivedHit{NetHitNote{77, 700, 35, 3}, remote_});
        ParticleSlot& p = system->slots[0];
        p = ParticleSlot{};
        p.header.objectClass = OBJECT_PARTICLE;
        p.header.typeIndex = c.tracked ? 13 : 5;
        p.header.position[0] = 10.0f;
        p.netBits = c.netBits;
        p.serial = c.serial;
        p.shooter = remote_;
        if (c.tracked) {
            p.trackedPlayers[0] = &localRecord_;
            p.closestDistance[0] = 1500;
        }
        w.drawnActors[1] = c.bodyDrawn ? &localRecord_.body : &stranger;
        MoveContext ctx{};
        ctx.object = &p.header;
        const float move[3] = {8.0f, -2.0f, 4.0f};
        for (int32_t i = 0; i < 3; ++i) {
            ctx.move[i] = move[i];
            ctx.target[i] = p.header.position[i] + move[i];
        }
        ctx.fraction = 0.25f;
        ctx.kind = 2;
        g_FixedDamage = -1;
        int32_t node = 99;
        const int32_t index = NetHitRedirect(&ctx, &p.header, &node);
        EXPECT_EQ(index, c.index) << c.what;
        if (c.index < 0) {
            EXPECT_EQ(node, -1) << c.what;
            EXPECT_EQ(g_FixedDamage, -1) << c.what;
            EXPECT_EQ(ctx.kind, 2) << c.what;
            EXPECT_EQ(p.netBits, c.netBits | (c.tracked ? PARTICLE_NET_MISSED : 0)) << c.what;
            continue;
        }
        EXPECT_EQ(node, 3) << c.what;
        EXPECT_EQ(g_FixedDamage, 35) << c.what;
        EXPECT_EQ(p.netBits & (PARTICLE_NET_REDIRECTED | 0x3), PARTICLE_NET_REDIRECTED) << c.what;
        EXPECT_EQ(ctx.kind, 0) << c.what;
        EXPECT_EQ(ctx.fraction, 1.0f) << c.what;
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(ctx.target[i], localRecord_.body.header.position[i]) << c.what << " axis " << i;
            EXPECT_FLOAT_EQ(p.header.position[i], ctx.target[i] - move[i]) << c.what << " axis " << i;
        }
    }

    // A steered move shorter than the body is wide starts inside the body and still strikes it:
    // the box pass records the contact on the body, pushed back from the start.
    NetClearReceivedHits();
    NetKeepReceivedHit(NetReceivedHit{NetHitNote{77, 700, 35, 0}, remote_});
    w.drawnActors[1] = &localRecord_.body;
    const float* at = localRecord_.body.header.position;
    const float viewBox[6] = {at[0] - 28.0f, at[1] - 10.0f, at[2] - 28.0f, at[0] + 28.0f, at[1] + 180.0f, at[2] + 28.0f};
    std::memcpy(localRecord_.body.viewBox, viewBox, sizeof viewBox);
    localRecord_.body.header.position[1] = 20.0f;
    ParticleSlot& p = system->slots[0];
    p = ParticleSlot{};
    p.header.objectClass = OBJECT_PARTICLE;
    p.header.typeIndex = 5;
    p.netBits = PARTICLE_NET_REMOTE;
    p.serial = 77;
    p.shooter = remote_;
    std::memcpy(p.header.position, at, sizeof p.header.position);
    p.header.position[0] += 40.0f;
    p.header.position[1] += 90.0f;
    MovementClass bullet{};
    bullet.flags = MOVE_BOXES;
    bullet.objectResponse = RESPONSE_STOP;
    bullet.wallResponse = RESPONSE_STOP;
    MoveContext ctx{};
    ctx.object = &p.header;
    ctx.movement = &bullet;
    ctx.move[0] = -20.0f;
    for (int32_t i = 0; i < 3; ++i) ctx.target[i] = p.header.position[i] + ctx.move[i];
    ctx.fraction = 1.0f;
    g_FixedDamage = -1;
    CollisionResult result{};
    ctx.result = &result;
    ObjectBoxPass(&ctx);
    EXPECT_EQ(g_FixedDamage, 35);
    EXPECT_EQ(ctx.slot, ContactSlot::Object);
    EXPECT_EQ(ctx.slotObject, &localRecord_.body.header);
    EXPECT_LT(ctx.fraction, 1.0f);

    g_FixedDamage = -1;
    NetClearReceivedHits();
    w.drawnActors[0] = keptActors[0];
    w.drawnActors[1] = keptActors[1];
    w.drawnActorCount = keptCount;
}

// A local shooter's mine set off here sends its trigger once in the next delta; on the other
// machines the trigger marks that shooter's copy of the mine with that key, which goes off at once.
TEST_F(Delta, AMineSetOffHereGoesOffOnTheOtherMachines)
{
    auto system = std::make_unique<ParticleSystem>();
    ParticleSystem* kept = g_ParticleSystem;
    g_ParticleSystem = system.get();
    const int32_t keptTicked = g_WorldState.tickedCount;
    g_WorldState.tickedCount = 0;
    Settle();
    // The mine and a grenade beside it, which sets it off.
    ParticleSlot& mine = system->slots[0];
    ParticleSlot& grenade = system->slots[1];
    for (ParticleSlot* p : {&mine, &grenade}) {
        p->flags = PARTICLE_ALIVE;
        p->lifetime = 900;
        p->shooter = local_;
    }
    mine.header.typeIndex = 34;
    mine.serial = 412;
    grenade.header.typeIndex = 12;
    ParticleSlot* list[] = {&mine, &grenade};
    ParticleProximityCheck(system.get(), &mine, list, 2);
    EXPECT_EQ(mine.lifetime, 1);
    // The receiving side's copy: the same shooter and key, fired by a remote shooter.
    ParticleSlot& copy = system->slots[2];
    copy.flags = PARTICLE_ALIVE;
    copy.lifetime = 900;
    copy.header.typeIndex = 34;
    copy.serial = 412;
    copy.shooter = local_;
    copy.netBits = PARTICLE_NET_REMOTE;
    copy.header.position[0] = 5000.0f;   // nothing near it here
    ParticleSlot* alone[] = {&copy};
    ParticleProximityCheck(system.get(), &copy, alone, 1);
    EXPECT_EQ(copy.lifetime, 900);

    const std::vector<uint8_t> d = Send(3.0f);
    ASSERT_FALSE(d.empty());
    ASSERT_TRUE(Bit(d, 40)) << Hex(d);
    ASSERT_EQ(Apply(d), 1);
    EXPECT_NE(copy.netBits & PARTICLE_NET_TRIGGERED, 0);
    ParticleProximityCheck(system.get(), &copy, alone, 1);
    EXPECT_EQ(copy.lifetime, 1);
    // The mine already going off sends nothing more.
    ParticleProximityCheck(system.get(), &mine, list, 2);
    const std::vector<uint8_t> after = Send(3.0f);
    EXPECT_TRUE(after.empty() || !Bit(after, 40)) << Hex(after);

    g_WorldState.tickedCount = keptTicked;
    g_ParticleSystem = kept;
}

// A full delta (the sender's forced one) puts the body where its sender is at once, so a
// correction that pushes cannot deliver (a wall in the way) ends within one forced full delta.
TEST_F(Delta, AFullDeltaSetsTheBodyWhereItsSenderIs)
{
    localRecord_.body.header.position[0] = 100.0f;
    localRecord_.body.header.position[2] = -40.0f;
    remoteRecord_.body.header.position[0] = 0.0f;
    remoteRecord_.body.header.position[2] = 0.0f;
    remote_->flags &= ~NETP_WAIT_FULL;
    const std::vector<uint8_t> full = Send(1.5f);
    ASSERT_TRUE(Bit(full, 31) || Bit(full, 14));
    ASSERT_EQ(Apply(full), 1);
    EXPECT_FLOAT_EQ(remoteRecord_.body.header.position[0], 100.0f);
    EXPECT_FLOAT_EQ(remoteRecord_.body.header.position[2], -40.0f);
    EXPECT_EQ(remote_->smoothing[0][0], 0.0f);
}

} // namespace

// A machine whose effect table lacks a shot's projectile leaves that shot out and keeps the rest
// of its delta; a sender records only the shots whose kind names its projectile on the other
// machines and whose effect it has.
TEST_F(Delta, ShotsTheRecordCannotNameStayOutAndAnUnknownKindLosesOnlyItsShot)
{
    ShotScales scales;
    datagen::ParticleEffectsWriter writer;
    for (int32_t id : {5, 273, 296}) {
        datagen::EffectLayerSpec layer;
        layer.id = id;
        writer.Add(layer);
    }
    const datagen::Bytes bytes = writer.Build();
    auto system = std::make_unique<ParticleSystem>();
    char why[160] = "";
    ASSERT_TRUE(ParticleEffectsOpen(ByteView{bytes.data(), static_cast<uint32_t>(bytes.size())}, -1, &system->effects,
                                    why, sizeof why))
        << why;
    ParticleSystem* kept = g_ParticleSystem;
    g_ParticleSystem = system.get();

    // The sender: which weapon fires a projectile through its ammunition is the weapon table's.
    auto weaponFiring = [&](int32_t projectile) {
        for (int32_t w = 0; w < WEAPON_COUNT; ++w) {
            if (WeaponFindAmmoSpec(&localRecord_, w, projectile).found != 0) return w;
        }
        return -1;
    };
    struct Sent {
        int32_t projectile;
        int32_t alt;
        int32_t kind;   // -1: no record
    };
    const Sent sent[] = {
        {5, 0, 5},       // in the table
        {6, 0, -1},      // no effect here
        {296, 0, -1},    // its kind byte (40) would name another projectile
        {2, 1, 253},     // the alternate fire's projectile (273) travels as 253
        {2, 0, -1},      // projectile 2 itself has no effect here
    };
    for (const Sent& c : sent) {
        localRecord_.currentWeapon = static_cast<int16_t>(weaponFiring(c.projectile));
        ASSERT_GE(localRecord_.currentWeapon, 0) << c.projectile;
        localRecord_.altAmmo = c.alt;
        local_->shotWaiting = 0;
        float origin[3] = {1, 2, 3};
        float orientation[4] = {0, 0, 0, 1};
        EXPECT_EQ(NetSyncWeaponShot(&localRecord_, c.projectile, origin, orientation, nullptr, &scales), 1) << c.projectile;
        NetShotRandomRestore(&localRecord_);
        EXPECT_EQ(local_->shotWaiting, c.kind >= 0 ? 1 : 0) << c.projectile;
        if (c.kind >= 0) {
            EXPECT_EQ(local_->shotBuffer[2], c.kind) << c.projectile;
        }
    }
    localRecord_.altAmmo = 0;

    // The receiver: a short shot of kind 6 beside x as a float (bit 31); then one of kind 5. The
    // game stands paused, so the replayed shot spawns nothing: there is no level to spawn into.
    const int32_t wasPaused = g_GameState.paused;
    g_GameState.paused = 1;
    remote_->flags &= ~NETP_WAIT_FULL;
    remoteRecord_.currentWeapon = -1;
    remoteRecord_.body.header.position[0] = 1.0f;
    auto delta = [](uint8_t kind, float x) {
        std::vector<uint8_t> d = {0x02, 0x00, 0x00, 0x82, 0x21, 0x00, kind, 0x00, 0, 0, 0, 0};
        std::memcpy(d.data() + 8, &x, 4);
        return d;
    };
    std::memset(remote_->shotBuffer, 0, NET_SHOT_RECORD);
    const int32_t lines = MessageLogCount();
    EXPECT_EQ(Apply(delta(6, 5000.0f)), 1);
    EXPECT_EQ(remote_->deltasApplied, 1);
    EXPECT_EQ(remoteRecord_.body.header.position[0], 5000.0f);
    EXPECT_EQ(remote_->shotBuffer[2], 0);
    ASSERT_EQ(MessageLogCount(), lines + 1);
    EXPECT_STREQ(MessageLogLine(MessageLogCount() - 1), "Left out a shot from Peer: kind 6 is no projectile here.");
    // The same kind again is said no more; its position still arrives.
    EXPECT_EQ(Apply(delta(6, 6200.0f)), 1);
    EXPECT_EQ(remoteRecord_.body.header.position[0], 6200.0f);
    EXPECT_EQ(MessageLogCount(), lines + 1);
    // A kind this machine has is replayed.
    EXPECT_EQ(Apply(delta(5, 7400.0f)), 1);
    EXPECT_EQ(remote_->shotBuffer[2], 5);
    EXPECT_EQ(remote_->shotBuffer[0], 0x21);
    EXPECT_EQ(remote_->deltasApplied, 3);

    g_GameState.paused = wasPaused;
    g_ParticleSystem = kept;
}
