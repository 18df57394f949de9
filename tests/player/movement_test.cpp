// movement_test.cpp -- the player's tick and movement states driven by scripted input on a level
// loaded by the real level loader.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "harness_fixture.h"
#include "actors/actors.h"
#include "player/playermove.h"
#include "support/quiet_sound_engine.h"

using harness::RowZ;
using harness::Segment;

namespace {
// Pad bits the scripted frames press; DEG converts degrees to radians for the turn checks further
// down.
constexpr uint32_t FORWARD = 0x0008;
constexpr uint32_t BACKWARD = 0x0004;
constexpr uint32_t JUMP = 0x0010;
constexpr uint32_t CROUCH = 0x0400;
constexpr float DEG = MATH_PI / 180.0f;
} // namespace

TEST_F(PlayerHarness, WalkingSpeedsRiseAndDecayAndAForwardPressCostsACooldown)
{
    // The same checks run at three frame lengths, so the cooldown and the top speed are shown not
    // to depend on ticks per frame while the decay scales with them.
    for (float ticks : {1.0f, 0.39f, 1.25f}) {
        SCOPED_TRACE(ticks);
        Load();
        ticks_ = ticks;
        ASSERT_EQ(p().state, 2);
        // From standing (2) the first forward press only changes the state to walking (3).
        Frame(FORWARD);
        EXPECT_EQ(p().state, 3);
        // The forward press starts no stroke on land but costs 7.5 ticks of cooldown.
        EXPECT_FLOAT_EQ(p().forwardImpulse, 0.0f);
        EXPECT_FLOAT_EQ(p().impulseCooldown, 0.0f) << "standing only turns to walking";
        // Clearing held_ lets the next forward frame count as a fresh press in the walking state,
        // which is where the 7.5-tick cooldown is charged.
        held_ = 0;
        Frame(FORWARD);
        EXPECT_FLOAT_EQ(p().impulseCooldown, 7.5f);
        EXPECT_FLOAT_EQ(p().forwardImpulse, 0.0f);
        // Covers a little more than 8 ticks: at 0.39 ticks a frame, int(8 / 0.39) + 1 = 21 frames
        // (about 8.2 ticks); at 1.25, 6 + 1 = 7 frames (8.75 ticks).
        for (int32_t i = 0; i < static_cast<int32_t>(8.0f / ticks) + 1; ++i) Frame(FORWARD);
        EXPECT_FLOAT_EQ(p().forwardSpeed, 30.72f) << "the run record's top speed";
        const float before = p().forwardSpeed;
        Frame(0);
        // At 0.39 ticks one released frame removes 7.68 x 0.39 = 2.9952 from 30.72.
        EXPECT_NEAR(p().forwardSpeed, before - 7.68f * ticks, 1e-4f) << "released: it decays 7.68 a tick";
    }
}

TEST_F(PlayerHarness, SixTicksReachTheRunAndCrouchedSpeeds)
{
    Load();
    Frame(FORWARD);
    // The first press plus six more frames reaches 30.72; the second load does the same fully
    // crouched with the toggle on and must reach only 15.36, half the run record.
    for (int32_t i = 1; i <= 6; ++i) Frame(FORWARD);
    EXPECT_FLOAT_EQ(p().forwardSpeed, 30.72f);
    Load();
    p().crouch = 40.96f;
    p().crouchToggle = 1;
    Frame(FORWARD);
    for (int32_t i = 1; i <= 6; ++i) Frame(FORWARD);
    EXPECT_FLOAT_EQ(p().forwardSpeed, 15.36f) << "the crouched record";
}

TEST_F(PlayerHarness, WalkJumpLandGoesThroughTheAirStatesAndTwoRunsMatch)
{
    std::vector<harness::TraceRow> first;
    // Two fresh loads run the same script; the full traces are compared at the end to show the
    // result depends on nothing left over from an earlier run.
    for (int32_t run = 0; run < 2; ++run) {
        Load();
        trace_.clear();
        // Four frames forward, two with jump, eight forward and six idle give walking, rising (4),
        // falling (5), walking and standing.
        Run({{4, FORWARD}, {2, FORWARD | JUMP}, {8, FORWARD}, {6, 0}});
        const std::vector<int32_t> want = {3, 4, 5, 3, 2};
        EXPECT_EQ(States(), want);
        const SoundPlayNote* jump = SoundPlayLogFind(15041);
        ASSERT_NE(jump, nullptr) << "the jump's sound";
        // Played at the body where the jump began: where the frame before the rise left it.
        const float* takeOff = nullptr;
        // Starts at index 1 so i - 1 is valid; the take-off is the position of the frame just
        // before the first rising frame.
        for (size_t i = 1; i < trace_.size() && takeOff == nullptr; ++i)
            if (trace_[i].state == 4) takeOff = trace_[i - 1].position;
        ASSERT_NE(takeOff, nullptr);
        EXPECT_FLOAT_EQ(jump->position[0], takeOff[0]) << "played at the body";
        EXPECT_FLOAT_EQ(jump->position[2], takeOff[2]);
        SoundPlayLogClear();
        if (run == 0) first = trace_;
    }
    EXPECT_TRUE(first == trace_) << "the same script gives the same trace";
}

TEST_F(PlayerHarness, ACeilingEndsTheRiseAtATenthOfTheSpeeds)
{
    // Under the low ceiling the body has 8 units of headroom.
    Load(RowZ(7));
    p().forwardSpeed = 20.0f;
    p().strafeSpeed = 10.0f;
    Frame(JUMP);
    EXPECT_EQ(p().previousState, 2);
    EXPECT_EQ(p().state, 5) << "the jump met the ceiling at once";
    EXPECT_LE(p().body.velocity[1], 0.0f);
    EXPECT_FLOAT_EQ(p().forwardSpeed, 2.0f) << "the speeds drop to a tenth";
    EXPECT_FLOAT_EQ(p().strafeSpeed, 1.0f);
}

TEST_F(PlayerHarness, TheJumpTest)
{
    struct Case {
        const char* what;
        float airTime;
        uint32_t environment;
        int32_t scope;
        bool canJump;
        int32_t level;
        int32_t state;
        float speed;
    } cases[] = {
        {"11.25 ticks off the ground still jump", 11.25f, 0, 0, true, 1000, 4, 389.12f},
        {"11.26 do not", 11.26f, 0, 0, true, 1000, 2, 0.0f},
        {"low headroom", 0.0f, 0x2000, 0, true, 1000, 2, 0.0f},
        {"low headroom, the other bit", 0.0f, 0x4000, 0, true, 1000, 2, 0.0f},
        {"the scope is up", 0.0f, 0, 1, true, 1000, 2, 0.0f},
        {"the character may not jump", 0.0f, 0, 0, false, 1000, 2, 0.0f},
        {"level 7601 jumps higher", 0.0f, 0, 0, true, 7601, 4, 481.28f},
    };
    // Each case calls the standing state's update directly with a fresh jump press and one tick,
    // so only the jump rule decides between rising (4) and staying at 2.
    Load();
    TypeAttributes* a = p().body.header.attributes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting to standing with no vertical speed stops a jump from one case leaking into the
        // next.
        PlayerSetState(&p(), &p().body, 2);
        p().body.velocity[1] = 0.0f;
        p().airTime = c.airTime;
        p().body.ai.Flags = c.environment;
        p().scope = c.scope;
        // 0x3 and 0x1 differ only in bit 0x2, the character's permission to jump.
        a->params[0] = c.canJump ? 0x3 : 0x1;
        g_CurrentLevelId = c.level;
        p().input = PlayerControlInput{};
        p().input.pressed = JUMP;
        g_FrameTicks = 1.0f;
        g_PlayerStates[PLAYER_STATE_STAND].update(&p(), &p().body);
        EXPECT_EQ(p().state, c.state);
        // 389.12 is the normal take-off speed; on level 7601 it is 481.28.
        EXPECT_FLOAT_EQ(p().body.velocity[1], c.speed);
    }
    // The attributes belong to the loaded character, so the jump bit and the scope are put back
    // for later code.
    a->params[0] = 0x3;
    p().scope = 0;
}

TEST_F(PlayerHarness, CrouchTogglesOnAPressAndOnlyTheCopyTakesTheLowProfileBit)
{
    Load();
    // The shared ground row's flags are saved to prove that the 0x80 low-profile bit is set only
    // on the player's own copy.
    const uint32_t rowFlags = MovementClassRow(MOVE_GROUND)->flags;
    Frame(CROUCH);
    EXPECT_EQ(p().crouchToggle, 1);
    // Holding crouch for 24 more frames only deepens the crouch to about 40.96; the toggle changes
    // on presses alone.
    for (int32_t i = 0; i < 24; ++i) Frame(CROUCH);
    EXPECT_EQ(p().crouchToggle, 1) << "holding does nothing more";
    EXPECT_NEAR(p().crouch, 40.96f, 0.5f);
    EXPECT_NE(p().moveClass.flags & 0x80u, 0u);
    EXPECT_EQ(MovementClassRow(MOVE_GROUND)->flags, rowFlags) << "the shared row is untouched";
    // A frame without crouch releases the button so the next crouch frame is a second press.
    Frame(0);
    Frame(CROUCH);
    EXPECT_EQ(p().crouchToggle, 0) << "a second press stands up";
    bool lowWhileShallow = false;
    // Each frame while standing back up is checked: the 0x80 bit must already be gone once the
    // crouch is under 30.72.
    for (int32_t i = 0; i < 24; ++i) {
        Frame(0);
        if (p().crouch < 30.72f && (p().moveClass.flags & 0x80u)) lowWhileShallow = true;
    }
    EXPECT_FALSE(lowWhileShallow) << "the bit goes with a crouch below 30.72";
    EXPECT_EQ(p().moveClass.flags & 0x80u, 0u);
    // A jump clears the toggle.
    Frame(CROUCH);
    EXPECT_EQ(p().crouchToggle, 1);
    Frame(JUMP);
    EXPECT_EQ(p().state, 4);
    EXPECT_EQ(p().crouchToggle, 0);
    // Low headroom crouches whatever the toggle says.
    p().crouch = 0.0f;
    for (int32_t i = 0; i < 20; ++i) PlayerUpdateCrouch(&p(), &p().body, 0x2000, MovementClassRow(MOVE_GROUND));
    EXPECT_NEAR(p().crouch, 40.96f, 0.5f);
    EXPECT_EQ(p().crouchToggle, 0);
}

TEST_F(PlayerHarness, TheEyeStaysAtLeast4096AboveTheFeet)
{
    // The view pool is reset and given one view so ViewAlloc has one to hand out.
    ViewsReset(&g_Views);
    ViewsInit(&g_Views, 1);
    Load();
    p().view = ViewAlloc(&g_Views);
    ASSERT_NE(p().view, nullptr);
    // With the crouch at 40.96 the eye is placed 40.96 above the position rather than 50; with no
    // crouch it is the full eye height.
    p().eyeHeight = 50.0f;
    p().crouch = 40.96f;
    PlayerPlaceCamera(&p());
    EXPECT_FLOAT_EQ(p().view->inputEye[1], p().body.header.position[1] + 40.96f);
    p().crouch = 0.0f;
    PlayerPlaceCamera(&p());
    EXPECT_FLOAT_EQ(p().view->inputEye[1], p().body.header.position[1] + 50.0f);
}

TEST_F(PlayerHarness, WaterStates)
{
    struct Case {
        const char* what;
        float z;
        int32_t state;
    } cases[] = {
        {"under water", RowZ(1), 11},
        {"surface water", RowZ(4), 9},
        {"wading", RowZ(5), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two idle frames after loading in each water row; the state must be the expected one or
        // the number just below it.
        Load(c.z);
        Frame(0);
        Frame(0);
        EXPECT_TRUE(p().state == c.state || p().state == c.state - 1) << p().state;
    }
    // Out of the wading edge for 2 ticks: walking again.
    Load(RowZ(5));
    Frame(0);
    ASSERT_EQ(p().state, 12);
    // Yaw pi faces +z, toward row 6 and out of the pool.
    p().body.yaw = MATH_PI;   // facing +z, out of the pool
    int32_t frames = 0;
    // Walks forward for at most 40 frames until walking (3); the body must then be more than 7.5
    // past the wading row.
    while (p().state != 3 && frames < 40) {
        Frame(FORWARD);
        ++frames;
    }
    EXPECT_EQ(p().state, 3);
    EXPECT_GT(p().body.header.position[2], RowZ(5) + 7.5f);
}

TEST_F(PlayerHarness, ALaunchFliesItsTimeAlongTheArcAndAnItemStopsIt)
{
    // RowZ(10) is a launch region: one frame puts the player in state 32 and fixes launchStart.
    Load(RowZ(10));
    Frame(0);
    ASSERT_EQ(p().state, 32);
    const float startY = p().launchStart[1];
    // Two seconds: 30 ticks; half way the body is the arc height above the line.
    for (int32_t i = 0; i < 15; ++i) Frame(0);
    // Fifteen of the 30 ticks is half way, where the target is 100 above the start height.
    EXPECT_NEAR(p().moveTarget[1], startY + 100.0f, 0.5f);
    EXPECT_EQ(p().state, 32);
    for (int32_t i = 0; i < 15; ++i) Frame(0);
    EXPECT_EQ(p().state, 2);
    // Item 4382 guards against a region whose flags word has 0x800.
    Load(RowZ(10));
    // With item 4382 held, the same region never starts the launch.
    p().items[4382 - ITEM_FIRST] = 1;
    Frame(0);
    Frame(0);
    EXPECT_NE(p().state, 32);
}

TEST_F(PlayerHarness, WarpBottomlessAndNoLives)
{
    // One frame in the RowZ(8) warp region requests level 1000 and leaves the change pending.
    Load(RowZ(8));
    Frame(0);
    EXPECT_EQ(g_WorldState.requestedLevelId, 1000);
    EXPECT_EQ(LevelChangePending(&g_WorldState), 1);
    // A bottomless fall kills whatever protects the player; without the death cut-scene's data
    // the life goes at once and the player is sent back with full health.
    for (const uint32_t cheats : {0u, 0x1u}) {
        // RowZ(9) is bottomless; 60 ticks of invulnerability and cheat 0x1 still lose exactly one
        // life in one frame.
        Load(RowZ(9));
        g_WorldState.transitionState = 0;
        g_GameState.settings.activeCheats = cheats;
        p().invulnerable = 60.0f;
        const int16_t lives = p().lives;
        Frame(0);
        EXPECT_EQ(p().lives, lives - 1) << cheats;
        EXPECT_EQ(p().health, HEALTH_FULL) << cheats;
        EXPECT_EQ(p().state, 2) << cheats;
        EXPECT_EQ(LevelChangePending(&g_WorldState), 1) << cheats;
    }
    g_GameState.settings.activeCheats = 0;
    // Without lives the body stays where it is.
    Load();
    // With no lives, six forward frames leave z unchanged.
    p().lives = 0;
    const float z = p().body.header.position[2];
    Run({{6, FORWARD}});
    EXPECT_FLOAT_EQ(p().body.header.position[2], z);
}

TEST_F(PlayerHarness, AFrameWithoutTicksMovesNothingButClampsPlacesAndCheats)
{
    Load();
    // With zero ticks per frame no state update runs and nothing moves, yet the weapon actor is
    // snapped back to the body and cheat 0x8 fills ammo 9 to 150 and ammo 2 to 50 while ammo 21
    // stays 1.
    ticks_ = 0.0f;
    g_GameState.settings.activeCheats = 0x8;
    p().weaponActor.header.position[0] = 999.0f;
    p().ammo[21] = 1;
    const float z = p().body.header.position[2];
    Run({{3, FORWARD}});
    EXPECT_EQ(p().state, 2) << "no state update";
    EXPECT_FLOAT_EQ(p().body.header.position[2], z);
    EXPECT_FLOAT_EQ(p().weaponActor.header.position[0], p().body.header.position[0]);
    EXPECT_EQ(p().ammo[9], 150);
    EXPECT_EQ(p().ammo[2], 50);
    EXPECT_EQ(p().ammo[21], 1) << "the blade wheel's ammunition is kept";
    g_GameState.settings.activeCheats = 0;
}

TEST_F(PlayerHarness, ABodyFarOutInABottomlessRegionIsClampedOntoTheSphere)
{
    Load(RowZ(9));
    // Far out at x 30000 in the bottomless row, the clamp puts the body at y -1 and pulls it onto
    // the 20000-radius sphere.
    p().body.header.position[0] = 30000.0f;
    p().body.header.position[1] = 0.0f;
    PlayerClampToWorld(&p(), &p().body);
    const float* at = p().body.header.position;
    EXPECT_FLOAT_EQ(at[1], -1.0f) << "one below the floor";
    EXPECT_NEAR(std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]), 20000.0f, 1.0f);
}

TEST_F(PlayerHarness, SpeedFactorByCharacterRegionAndGame)
{
    Load();
    // The region's speed factor is written raw at byte 48 of RegionInfo; each case resets state,
    // character factor (attribute 28), region factor and environment bits.
    RegionInfo* info = RegionInfoOf(&g_WorldState, p().body.header.region);
    TypeAttributes* a = p().body.header.attributes;
    struct Case {
        const char* what;
        int32_t network;
        int32_t state;
        float character;
        float region;
        uint32_t environment;
        float want;
    } cases[] = {
        {"character times region", 0, 2, 1.5f, 2.0f, 0, 3.0f},
        {"on a platform the region does not count", 0, 2, 1.5f, 2.0f, 0x40000, 1.5f},
        {"network walking", 1, 3, 1.0f, 1.0f, 0, 1.3333f},
        {"observers move at 1", 0, 1, 1.5f, 2.0f, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_NetSessionOpen = c.network;
        p().state = static_cast<int16_t>(c.state);
        AttrSetFloat(a, 28, c.character);
        std::memcpy(reinterpret_cast<uint8_t*>(info) + 48, &c.region, 4);
        p().body.ai.Flags = c.environment;
        PlayerUpdateSpeedFactor(&p(), &p().body, info);
        EXPECT_NEAR(p().speedFactor, c.want, 1e-4f);
    }
    // The network flag is global and is cleared for the tests that follow.
    g_NetSessionOpen = 0;
}

TEST_F(PlayerHarness, RegenerationIsForCharacterOneInSplitScreenAndNetworkGames)
{
    // One tick of regeneration adds 128 / 15, which is 8 in integer arithmetic, so 1000 becomes
    // 1008; 25598 stops at 25600 rather than 25606.
    Load();
    struct Case {
        const char* what;
        int32_t split;
        int32_t character;
        int32_t health;
        int32_t want;
        int32_t network = 0;
    } cases[] = {
        {"single player never", 0, 1, 1000, 1000},
        {"split-screen character 1", 1, 1, 1000, 1000 + 128 / 15},
        {"up to the start health", 1, 1, 25600 - 2, 25600},
        {"character 0 does not", 1, 0, 1000, 1000},
        {"network character 1", 0, 1, 1000, 1000 + 128 / 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_GameState.settings.splitScreen = static_cast<uint8_t>(c.split);
        g_NetSessionOpen = c.network;
        p().character = c.character;
        p().health = c.health;
        g_FrameTicks = 1.0f;
        PlayerRegenerateHealth(&p());
        EXPECT_EQ(p().health, c.want);
    }
    // Split-screen and network settings are global and are put back after the cases.
    g_GameState.settings.splitScreen = 0;
    g_NetSessionOpen = 0;
}

TEST_F(PlayerHarness, RidingTurnsWithThePulseDashesAndThrowsTheRiderOff)
{
    Load();
    ActorRecord& body = p().body;
    // State 33 with mount type 310 is the riding state PlayerRideMove works on.
    PlayerSetState(&p(), &body, 33);
    p().mountType = 310;
    // The turn rate pulses between 0.06 and 0.08 of 80 degrees per unit of turn (eased by 0.9); a
    // positive turn turns right, lowering the yaw.
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int32_t i = 0; i < 30; ++i) {
        p().input = PlayerControlInput{};
        p().input.turn = 1.0f;
        g_FrameTicks = 1.0f;
        const float before = body.yaw;
        PlayerRideMove(&p(), &body);
        // Dividing the yaw lost this frame by 0.9 x 80 degrees reads back the pulse's fraction,
        // which must stay between 0.06 and 0.08.
        const float rate = (before - body.yaw) / (0.9f * 80.0f * DEG);
        lowest = std::min(lowest, rate);
        highest = std::max(highest, rate);
    }
    EXPECT_GE(lowest, 0.06f - 1e-4f);
    EXPECT_LE(highest, 0.08f + 1e-4f);
    // A spread of more than 0.01 over 30 frames shows the rate really pulses.
    EXPECT_GT(highest - lowest, 0.01f);
    // Riding sets the eye to 163.84 and asks for weapon 19.
    EXPECT_FLOAT_EQ(p().eyeHeight, 163.84f);
    EXPECT_EQ(p().pendingWeapon, 19);
    // A double forward press dashes.
    p().input = PlayerControlInput{};
    // A double forward press starts a 90-tick effect and sets the forward speed to 69.12.
    p().input.doublePress = FORWARD;
    PlayerRideMove(&p(), &body);
    EXPECT_FLOAT_EQ(p().effectTimer, 90.0f);
    EXPECT_FLOAT_EQ(p().forwardSpeed, 69.12f);
    // Thrown off backwards.
    body.yaw = 0.0f;
    const float x = body.header.position[0];
    const float y = body.header.position[1];
    const float z = body.header.position[2];
    PlayerReleaseClimb(&p(), &body);
    EXPECT_EQ(p().state, 5);
    EXPECT_EQ(p().mount, nullptr);
    EXPECT_FLOAT_EQ(body.header.position[0], x);
    EXPECT_FLOAT_EQ(body.header.position[1], y + 163.84f);
    EXPECT_FLOAT_EQ(body.header.position[2], z + 102.4f);
    EXPECT_FLOAT_EQ(body.velocity[1], 358.4f);
    EXPECT_FLOAT_EQ(body.velocity[2], 358.4f);
}

namespace {

// Puts the player on the steep slope beside the walkway, facing down it (+x), at rest.
void StandOnTheSlope(PlayerRecord& player, float x)
{
    // The slope's floor falls with x: at x 10 it is STEEP_DROP x (2 - 10 / 15) = STEEP_DROP x 4/3;
    // the teleport must succeed and land in a steep region.
    const float floor = harness::STEEP_DROP * (2.0f - x / 15.0f);
    const float at[3] = {x, floor, RowZ(15)};
    ASSERT_EQ(PlayerTeleport(&player, at), 1);
    ASSERT_TRUE(RegionIsSteep(player.body.header.region));
    // Yaw pi/2 faces +x, down the slope; moveTarget is set to the same point as the position.
    player.body.yaw = MATH_PI / 2.0f;
    std::memcpy(player.moveTarget, at, sizeof at);
}

} // namespace

TEST_F(PlayerHarness, ASteepSlopeSlidesOnlyACharacterThatMaySlideAndItsEndStands)
{
    struct Case {
        const char* what;
        uint32_t characterFlags;
        bool slides;
    } cases[] = {
        {"may slide (0x1)", 0x3, true},
        {"may not slide", 0x2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load();
        TypeAttributes* a = p().body.header.attributes;
        // 0x3 has the 0x1 slide bit; 0x2 lacks it, so that character keeps standing.
        a->params[0] = static_cast<uint8_t>(c.characterFlags);
        StandOnTheSlope(p(), 10.0f);
        Frame(0);
        // The 0x1000 environment bit marks facing down a steep floor and is set in both cases;
        // only the character flag decides the slide state 14.
        EXPECT_NE(p().body.ai.Flags & 0x1000u, 0u) << "facing down a steep floor";
        EXPECT_EQ(p().state == 14, c.slides) << p().state;
        a->params[0] = 0x3;
    }
    // The slide faces up the slope: pressing forward scrambles up it, the look leaning down, until
    // the body stands above the slope's top and walks on.
    Load();
    StandOnTheSlope(p(), 10.0f);
    // Set 0.5 off the slope's direction, one frame eases the yaw by 0.9, leaving 0.5 x 0.1 = 0.05.
    p().body.yaw = MATH_PI / 2.0f + 0.5f;
    Frame(0);
    ASSERT_EQ(p().state, 14);
    EXPECT_NEAR(p().body.yaw, MATH_PI / 2.0f + 0.05f, 1e-4f) << "eased (0.9) toward the slope's direction";
    bool leaned = false;
    // Presses forward for at most 40 frames while sliding; somewhere the look must lean down, and
    // it must end walking, past x 5 toward -x, with the pitch back at 0.
    for (int32_t i = 0; i < 40 && p().state == 14; ++i) {
        Frame(FORWARD);
        if (p().state == 14 && p().lookPitch < 0.0f) leaned = true;
    }
    EXPECT_TRUE(leaned);
    EXPECT_EQ(p().state, 3) << "standing goes on to walking while forward is held";
    EXPECT_LT(p().body.header.position[0], 5.0f) << "it climbed toward -x";
    EXPECT_FLOAT_EQ(p().lookPitch, 0.0f);
    // A slide that comes onto a floor that is not steep stands the player up, looking level.
    Load();
    StandOnTheSlope(p(), 10.0f);
    Run({{3, 0}});
    ASSERT_EQ(p().state, 14);
    ASSERT_LT(p().lookPitch, 0.0f);
    // Moving the sliding body onto flat floor at x 37.5 makes the next frame leave 14 for standing
    // and level the look.
    const float flat[3] = {37.5f, 0.0f, RowZ(15)};
    ASSERT_EQ(PlayerTeleport(&p(), flat), 1);
    std::memcpy(p().moveTarget, flat, sizeof flat);
    Frame(0);
    EXPECT_EQ(p().previousState, 14);
    EXPECT_EQ(p().state, 2);
    EXPECT_FLOAT_EQ(p().lookPitch, 0.0f);
}

TEST_F(PlayerHarness, LandingFasterThanTheStepSpeedPlaysTheStepSoundOnce)
{
    // The plain floor's step sound (material 0) has a program: the engine notes its plays.
    struct Case {
        // A 150 fall lands fast enough for one play of the floor's step sound 927; a 2 step down
        // plays none.
        const char* what;
        float height;
        int32_t plays;
    } cases[] = {
        {"a long fall", 150.0f, 1},
        {"a step down", 2.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load();
        float at[3];
        std::memcpy(at, p().body.header.position, sizeof at);
        at[1] += c.height;
        ASSERT_EQ(PlayerTeleport(&p(), at), 1);
        std::memcpy(p().moveTarget, at, sizeof at);
        // The quiet engine counts plays of effect 927 only; fastest keeps the most negative fall
        // speed seen, printed if the count is wrong.
        StartQuietSoundEngineFor({927});
        float fastest = 0.0f;
        for (int32_t i = 0; i < 40; ++i) {
            Frame(0);
            fastest = std::min(fastest, p().lastFallSpeed);
        }
        EXPECT_FLOAT_EQ(p().body.header.position[1], 0.0f) << "landed";
        EXPECT_EQ(QuietPlaysOf(927), c.plays) << "fastest fall " << fastest;
    }
}

TEST_F(PlayerHarness, TheBodysSpineNodesBendWithTheLook)
{
    Load();
    ASSERT_EQ(p().body.ai.NodeHook, PlayerBodyPoseNode) << "installed on the body";
    TypeAttributes* a = p().body.header.attributes;
    // The character's params are indexed from attribute 20, so the spine range here is nodes 2 to
    // 4.
    a->params[ATTR_SPINE_FIRST - 20] = 2;
    a->params[ATTR_SPINE_LAST - 20] = 4;
    // Each node in range turns about X by minus the look pitch over the divisor: -0.3 / 3 = -0.1;
    // sliding (14) adds a quarter turn, -(0.3 + pi/2) / 2; divisor 0 or a node outside the range
    // turns nothing.
    struct Case {
        const char* what;
        int32_t bone;
        int16_t state;
        float divisor;
        float angle;   // the turn about X the node takes
    } cases[] = {
        {"first node", 2, 2, 3.0f, -0.1f},
        {"last node", 4, 3, 3.0f, -0.1f},
        {"before the range", 1, 2, 3.0f, 0.0f},
        {"after the range", 5, 2, 3.0f, 0.0f},
        {"sliding leans a quarter turn more", 3, 14, 2.0f, -(0.3f + 1.5707964f) / 2.0f},
        {"no divisor bends nothing", 3, 2, 0.0f, 0.0f},
    };
    p().lookPitch = 0.3f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p().state = c.state;
        AttrSetFloat(a, ATTR_SPINE_DIVISOR, c.divisor);
        float node[16];
        MatTranslation(node, 5.0f, 6.0f, 7.0f);
        PlayerBodyPoseNode(node, &p().body.ai, c.bone);
        // In the 4x4 node, elements 5, 6 and 9 hold cos, sin and -sin of the turn about X; element
        // 0 and the translation 12 to 14 must stay as they were.
        EXPECT_NEAR(node[5], std::cos(c.angle), 1e-5f);
        EXPECT_NEAR(node[6], std::sin(c.angle), 1e-5f);
        EXPECT_NEAR(node[9], -std::sin(c.angle), 1e-5f);
        EXPECT_FLOAT_EQ(node[0], 1.0f) << "about X only";
        EXPECT_FLOAT_EQ(node[12], 5.0f) << "the node keeps its place";
        EXPECT_FLOAT_EQ(node[13], 6.0f);
        EXPECT_FLOAT_EQ(node[14], 7.0f);
    }
    // A character without a spine (first node -1) bends nothing.
    a->params[ATTR_SPINE_FIRST - 20] = 0xFF;
    AttrSetFloat(a, ATTR_SPINE_DIVISOR, 1.0f);
    float node[16];
    MatIdentity(node);
    PlayerBodyPoseNode(node, &p().body.ai, 0);
    EXPECT_FLOAT_EQ(node[5], 1.0f);
    p().state = 2;
}

TEST_F(PlayerHarness, TheJumpSpeedIsTheCharactersJumpFactorTimes38912)
{
    Load();
    TypeAttributes* a = p().body.header.attributes;
    // Entering the rising state sets the vertical speed to attribute 32 times 389.12: 0.5 gives
    // 194.56 and 1.25 gives 486.4; the attribute is put back to 1 after.
    for (float factor : {0.5f, 1.25f}) {
        SCOPED_TRACE(factor);
        AttrSetFloat(a, 32, factor);
        PlayerSetState(&p(), &p().body, 4);
        EXPECT_FLOAT_EQ(p().body.velocity[1], factor * 389.12f);
    }
    AttrSetFloat(a, 32, 1.0f);
}

TEST_F(PlayerHarness, AWarpRegionWarpsWithKindOneOrTwoByItsByte84)
{
    // In the RowZ(8) warp region a zero byte 84 requests transition kind 2, any other value kind
    // 1, both to level 1000.
    for (uint8_t byte84 : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(byte84);
        Load(RowZ(8));
        RegionInfo* info = RegionInfoOf(&g_WorldState, p().body.header.region);
        ASSERT_NE(info, nullptr);
        info->kindByte84 = byte84;
        g_WorldState.transitionKind = 0;
        Frame(0);
        EXPECT_EQ(g_WorldState.requestedLevelId, 1000);
        EXPECT_EQ(g_WorldState.transitionKind, byte84 != 0 ? 1 : 2);
    }
}

TEST_F(PlayerHarness, ASilentLaunchRegionIsHeldOffByItem4383AndPlaysNoSound)
{
    struct Case {
        const char* what;
        int32_t item;
        bool launches;
    } cases[] = {
        {"no item", 0, true},
        {"item 4382 guards only the other kind", 4382, true},
        {"item 4383", 4383, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(RowZ(10));
        RegionInfo* info = RegionInfoOf(&g_WorldState, p().body.header.region);
        ASSERT_NE(info, nullptr);
        // Clearing 0x800 and setting 0x10 in byte 84 makes this launch region the silent kind:
        // item 4382 does not stop it, item 4383 does.
        info->groupFlags &= ~0x800u;
        info->kindByte84 |= 0x10;
        if (c.item != 0) p().items[c.item - ITEM_FIRST] = 1;
        SoundPlayLogClear();
        Frame(0);
        Frame(0);
        // After two frames the launch may be under way or just begun, so state 32 in either field
        // counts; effect 5200 must never play.
        EXPECT_EQ(p().state == 32 || p().previousState == 32, c.launches) << p().state;
        EXPECT_EQ(QuietPlaysOf(5200), 0) << "a silent region's launch makes no sound";
    }
}

namespace {

// Filled by RecordEvent and cleared before each case, so the order of leave and enter events can
// be compared.
std::vector<int32_t> g_FiredBits;   // the persistent bits of the events dispatched, in order

void RecordEvent(WorldState* /*world*/, LevelEvent* event) { g_FiredBits.push_back(event->persistentBit); }

// A link keyed by region group with the event's trigger mask and bit; mask 0x2 fires on leaving
// and 0x1 on entering.
datagen::LinkSpec RegionLink(int32_t group, uint32_t mask, uint8_t bit)
{
    datagen::LinkSpec l;
    l.key = group;
    l.event.triggerMask = mask;
    l.event.persistentBit = bit;
    return l;
}

} // namespace

TEST_F(PlayerHarness, CrossingIntoAnotherGroupFiresItsLeaveThenEnterEventsWithTheItemsProtection)
{
    // Leaving the plain floor (group 0) fires bit 1; entering the wading edge (group 3) fires
    // bit 2, and bit 3 only for a player protected by item 4381 (condition 0x800).
    regionLinks_ = {RegionLink(0, 0x2, 1), RegionLink(3, 0x1, 2), RegionLink(3, 0x1 | 0x800, 3)};
    struct Case {
        const char* what;
        bool item;
        std::vector<int32_t> fired;
    } cases[] = {
        {"unprotected", false, {1, 2}},
        {"item 4381", true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(RowZ(6));
        // Inside one triangle of row 6, 2 from row 5: the next region is the wading edge's.
        const float at[3] = {52.0f, 0.0f, 92.0f};
        // The teleport must land in group 0 before walking, so the crossing into group 3 is the
        // first one seen.
        ASSERT_EQ(PlayerTeleport(&p(), at), 1);
        std::memcpy(p().moveTarget, at, sizeof at);
        ASSERT_EQ(p().body.header.region->group, 0);
        if (c.item) p().items[4381 - ITEM_FIRST] = 1;
        g_FiredBits.clear();
        LevelEventWatch(RecordEvent);
        // Walks forward for at most 20 frames until the group changes; the watcher is removed so
        // later tests dispatch no events into g_FiredBits.
        for (int32_t i = 0; i < 20 && p().body.header.region->group == 0; ++i) Frame(FORWARD);
        LevelEventWatch(nullptr);
        EXPECT_EQ(p().body.header.region->group, 3);
        EXPECT_EQ(g_FiredBits, c.fired);
    }
    regionLinks_.clear();
}

TEST_F(PlayerHarness, ADoublePressOnAMountPutsItInItsDashState)
{
    Load();
    // A mount whose state table has only the dash state.
    static const StateEntry rows[] = {
        {46, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 0, 0},
        {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
    };
    // The mount's table holds only state 46 before the end marker, and the mount starts at -1 so a
    // change to 46 is visible.
    static const StateTable table{nullptr, rows};
    auto mount = std::make_unique<ActorRecord>();
    mount->ai.StateChain = &table;
    mount->ai.State = -1;
    ActorRecord& body = p().body;
    PlayerSetState(&p(), &body, 33);
    p().mountType = 310;
    // The mount is owned by the unique_ptr; the player's pointer to it is cleared at the end
    // before it is freed.
    p().mount = mount.get();
    p().input = PlayerControlInput{};
    g_FrameTicks = 1.0f;
    PlayerRideMove(&p(), &body);
    EXPECT_EQ(mount->ai.State, -1) << "no dash without the double press";
    p().input.doublePress = FORWARD;
    PlayerRideMove(&p(), &body);
    EXPECT_EQ(mount->ai.State, 46);
    EXPECT_FLOAT_EQ(p().effectTimer, 90.0f);
    EXPECT_FLOAT_EQ(p().forwardSpeed, 69.12f);
    p().mount = nullptr;
}

TEST_F(PlayerHarness, TheRegionsSpeedFactorCountsInTheAirOnlyWithItsByte83Flag8)
{
    Load();
    RegionInfo* info = RegionInfoOf(&g_WorldState, p().body.header.region);
    ASSERT_NE(info, nullptr);
    const float region = 2.0f;
    // A region factor of 2 at byte 48; 50 above the floor counts as in the air, and environment
    // 0x80000 stands for standing on another object.
    std::memcpy(reinterpret_cast<uint8_t*>(info) + 48, &region, 4);
    struct Case {
        const char* what;
        float height;          // above the floor
        uint8_t byte83;
        uint32_t environment;
        float want;
    } cases[] = {
        {"in the air", 50.0f, 0, 0, 1.0f},
        {"in the air, byte 83 flag 8", 50.0f, 0x8, 0, 2.0f},
        {"on another object", 0.0f, 0, 0x80000, 1.0f},
        {"on an object, byte 83 flag 8", 0.0f, 0x8, 0x80000, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p().state = 2;
        p().body.header.position[1] = c.height;
        info->currentFlags = c.byte83;
        p().body.ai.Flags = c.environment;
        PlayerUpdateSpeedFactor(&p(), &p().body, info);
        EXPECT_FLOAT_EQ(p().speedFactor, c.want);
    }
    // Flags and height are put back so the region and body are as loaded.
    info->currentFlags = 0;
    p().body.header.position[1] = 0.0f;
}

// Facing -z a view has +x on its right. A positive turn (the right key's stick value, a stick or
// the mouse moved right) turns the body toward +x, lowering the yaw, by the same angle per tick
// whatever the frame's ticks; strafing right moves it toward +x.
TEST_F(PlayerHarness, TurningAndStrafingRightGoTowardTheViewsRightAtOneRatePerTick)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    // The yaw after a turn held for the given frames of the given ticks, from yaw 0.
    const auto yawAfterTurn = [this](int8_t stick, int32_t frames, float ticks) {
        p().body.yaw = 0.0f;
        ticks_ = ticks;
        for (int32_t f = 0; f < frames; ++f) Frame(0, stick);
        ticks_ = 1.0f;
        return p().body.yaw;
    };
    // Twelve frames of 0.5 and twenty-four of 0.25 are both 6 ticks, so equal yaws show the turn
    // is a rate per tick.
    const float atHalf = yawAfterTurn(60, 12, 0.5f);
    const float atQuarter = yawAfterTurn(60, 24, 0.25f);
    EXPECT_LT(atHalf, -0.1f) << "the right key's turn lowers the yaw";
    EXPECT_NEAR(atQuarter, atHalf, 1e-3f) << "the same turn per tick at twice the frame rate";
    EXPECT_NEAR(yawAfterTurn(-60, 12, 0.5f), -atHalf, 1e-3f) << "the left key's raises it as far";
    // The body faces along (sin, cos) of yaw + pi; a positive x component means it turned from -z
    // toward +x.
    const float facing[3] = {std::sin(atHalf + MATH_PI), 0.0f, std::cos(atHalf + MATH_PI)};
    EXPECT_GT(facing[0], 0.1f) << "turned right from -z, the body faces toward +x";

    // A mouse moved right: its pending turn is taken at once, to the right.
    p().body.yaw = 0.0f;
    // A mouse turn of 0.1 is taken whole in one frame, so the yaw becomes -0.1.
    g_Pads[0].ext.turnActive = 1;
    g_Pads[0].ext.turnDelta = 0.1f;
    Frame(0);
    EXPECT_NEAR(p().body.yaw, -0.1f, 1e-4f);

    // Strafing right from yaw 0 moves toward +x.
    p().body.yaw = 0.0f;
    const float x = p().body.header.position[0];
    const float z = p().body.header.position[2];
    // Bit 0x0001 strafes right: six frames must move the body more than 10 toward +x while z stays
    // within 1.
    Run({{6, 0x0001}});
    EXPECT_GT(p().body.header.position[0], x + 10.0f) << "strafe right goes to the view's right";
    EXPECT_NEAR(p().body.header.position[2], z, 1.0f);
}

// Standing, a turn to the right plays the turn-right animation 2910 and a turn to the left 2900,
// whichever control turns (the turn keys or the mouse); standing still plays 1.
TEST_F(PlayerHarness, AStandingTurnPlaysTheAnimationOfItsSide)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        const char* what;
        int8_t stickX;      // the turn keys
        float mouseTurn;    // a mouse turn (positive: moved right)
        int32_t animKey;
    } cases[] = {
        {"the right key", 127, 0.0f, 2910},
        {"the left key", -127, 0.0f, 2900},
        {"the mouse moved right", 0, 0.1f, 2910},
        {"the mouse moved left", 0, -0.1f, 2900},
        {"no turn", 0, 0.0f, 1},
    };
    // The cases run in turn on one loaded player, so each must leave it standing for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(p().state, 2);
        g_Pads[0].ext.turnActive = c.mouseTurn != 0.0f ? 1 : 0;
        g_Pads[0].ext.turnDelta = c.mouseTurn;
        const float before = p().body.yaw;
        Frame(0, c.stickX);
        ASSERT_EQ(p().state, 2) << "turning on the spot stands";
        // For the turning cases the yaw must change by more than a degree this frame, so the
        // animation follows a real turn.
        if (c.animKey != 1) {
            EXPECT_GT(std::fabs(p().body.yaw - before), DEG) << "more than a degree this frame";
        }
        EXPECT_EQ(p().animKey, c.animKey);
    }
}

// A rider's view rolls (eased by 0.1) toward 8 degrees per unit of turn, into the turn, less the
// turn the frame made: (8 x turn - the yaw turned right) x pi/180.
TEST_F(PlayerHarness, ARidersRollLeansIntoTheTurnLessTheTurnMade)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    ActorRecord& body = p().body;
    PlayerSetState(&p(), &body, 33);
    p().mountType = 310;
    // Each side starts from no roll and one tick, so the roll is one 0.1 step toward 8 degrees per
    // unit of turn less what the mount turned.
    for (float turn : {1.0f, -1.0f}) {
        SCOPED_TRACE(turn);
        p().input = PlayerControlInput{};
        p().input.turn = turn;
        p().rollOffset = 0.0f;
        g_FrameTicks = 1.0f;
        const float before = body.yaw;
        PlayerRideMove(&p(), &body);
        const float turnedRight = before - body.yaw;
        ASSERT_GT(turnedRight * turn, 0.5f * DEG) << "the mount turned the way of the turn";
        // Worked for turn 1: if the mount turned 0.1 right, the roll is 0.1 x (8 - 0.1) x pi/180,
        // about 0.0138, positive like the turn.
        EXPECT_NEAR(p().rollOffset, 0.1f * (8.0f * turn - turnedRight) * DEG, 1e-6f);
        EXPECT_GT(p().rollOffset * turn, 0.0f) << "leaning into the turn";
    }
}
