// weapon_select_test.cpp -- the weapon drum, the quick-select ring, the medium swap, aiming and
// firing on a bare player record (no level).
#include <cmath>
#include <string>
#include <vector>

#include "actors/particles.h"
#include "base/framestate.h"
#include "base/math.h"
#include "input/input.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "player_fixture.h"

namespace {

// Collects the id reported by each spawn the particle watcher sees, in call order. It is a
// function-local static so the captureless lambda in SetUp can reach it without capturing the
// fixture.
std::vector<int32_t>& Spawned()
{
    static std::vector<int32_t> ids;
    return ids;
}

// Holds the player report lines in the same way as Spawned. The handler gets a const char*, so
// each push_back copies the text into a std::string.
std::vector<std::string>& Reports()
{
    static std::vector<std::string> lines;
    return lines;
}

// Gives the world direction of local +Z under rotation q by building the 4x4 matrix and rotating
// (0,0,1). The aim tests compare facings and shot directions through it.
void Forward(float out[3], const float q[4])
{
    float m[16];
    QuatToMatrix(q, m);
    const float ahead[3] = {0.0f, 0.0f, 1.0f};
    MatRotateVector(m, ahead, out);
}

// Returns the angle in radians between two vectors of any length from their normalised dot
// product. The clamp keeps acos off NaN when rounding puts the cosine of two equal vectors just
// above 1.
float AngleBetween(const float a[3], const float b[3])
{
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    return std::acos(std::clamp(d / (la * lb), -1.0f, 1.0f));
}

} // namespace

class WeaponSelectTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // The hooks stay set for the whole test and TearDown sets them back to nullptr. The static
        // stores outlive each test, so they are emptied here before anything fires.
        ParticleSpawnWatch([](int32_t id) { Spawned().push_back(id); });
        Spawned().clear();
        Reports().clear();
        PlayersSetReportHandler([](const char* line) { Reports().push_back(line); });
        // A selection of -1 means no drum entry is chosen; the drum test expects a down step from
        // it to reach entry 0 and an up step to reach the last entry. A charge of 1 matches the
        // value every shot leaves behind.
        p().wheel.selected = -1;
        p().charge = 1.0f;
        g_FrameTicks = 1.0f;   // the wheel's timers count frames of one tick
    }
    void TearDown() override
    {
        // Each global a test changes goes back to its default: bow draw 1 and field of view 47.5.
        ParticleSpawnWatch(nullptr);
        PlayersSetReportHandler(nullptr);
        g_BowDraw = 1.0f;
        g_FieldOfView = 47.5f;
        PlayerTest::TearDown();
    }

    // Marks each weapon owned and sets the ammo of every non-null ammo spec to count. With a count
    // of 0 the weapon is owned but cannot fire, which the drum treats as unusable.
    void Give(std::initializer_list<int32_t> weapons, int16_t count = 10)
    {
        for (int32_t w : weapons) {
            p().owned[w] = 1;
            for (const AmmoSpec* s : g_Weapons[w]->ammoSpecs)
                if (s != nullptr) p().ammo[s->ammoType] = count;
        }
    }

    // One drum update with a weapon button pressed.
    void Step(uint32_t button)
    {
        // The press is cleared after the update, so it counts for one drum update only.
        p().input.pressed = button;
        WheelUpdateDrum(&p().wheel, &p());
        p().input.pressed = 0;
    }
};

// The drum repeats whole laps of the usable weapons until it reaches at least 18 entries. For
// example, 5 owned gives 4 laps, so 20 entries; 1 gives 18; 7 gives 3 laps, so 21; 20 gives one
// lap.
TEST_F(WeaponSelectTest, DrumRepeatsTheUsableWeaponsInRingsOfAtLeastEighteen)
{
    struct Case {
        std::vector<int32_t> owned;
        int32_t entries;
    };
    const std::vector<Case> cases = {
        {{4, 6, 8, 10, 11}, 20},
        {{4}, 18},
        {{0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27}, 20},
        {{4, 6, 8, 10, 11, 12, 13}, 21},
    };
    for (const Case& c : cases) {
        // Owned weapons and the wheel are rebuilt for each case, so entries from the last case do
        // not carry over.
        std::memset(p().owned, 0, sizeof p().owned);
        p().wheel = WeaponWheel{};
        p().wheel.selected = -1;
        for (int32_t w : c.owned) Give({w});
        p().pendingWeapon = static_cast<int16_t>(c.owned[0]);
        Step(BUTTON_WEAPON_DOWN);
        const WeaponWheel& wheel = p().wheel;
        ASSERT_EQ(wheel.entryCount, c.entries) << c.owned.size();
        // Entries are spaced evenly round the circle, and entry 1 sits one step below entry 0.
        // With 20 entries the step is 18 degrees, as the final check confirms.
        const float step = 2.0f * MATH_PI / static_cast<float>(c.entries);
        EXPECT_NEAR(wheel.entries[1].angle, -step, 1e-5f);
        // With n weapons per lap, index n starts the second lap and holds the first weapon again.
        // When a single lap fills the drum (20 owned, 20 entries) this index wraps to 0.
        EXPECT_EQ(wheel.entries[c.owned.size() % static_cast<size_t>(c.entries)].weapon, c.owned[0]);
        EXPECT_EQ(wheel.wheelState, 1);
        // After a step the wheel is expected in state 1 with a 45-frame open timer, and lastStep
        // -1 marks the down direction.
        EXPECT_FLOAT_EQ(wheel.openTimer, 45.0f);
        EXPECT_EQ(wheel.lastStep, -1);
        // Down from the first owned weapon lands on the second; with one weapon owned, the next
        // entry is that same weapon.
        const int32_t expected = c.owned.size() > 1 ? c.owned[1] : c.owned[0];
        EXPECT_EQ(p().pendingWeapon, expected) << c.owned.size();
    }
    EXPECT_NEAR(2.0f * MATH_PI / 20.0f, 18.0f * MATH_PI / 180.0f, 1e-6f);
}

TEST_F(WeaponSelectTest, DrumTakesTheHigherOfTwoOwnedAlternatesAndStepsFromNoSelection)
{
    Give({2, 3, 6});
    p().pendingWeapon = 19;   // not on the drum: no selection
    Step(BUTTON_WEAPON_DOWN);
    const WeaponWheel& wheel = p().wheel;
    // Of the owned pair 2 and 3, only the higher one is expected on the drum, so 2 appears in no
    // entry.
    for (int32_t i = 0; i < wheel.entryCount; ++i) EXPECT_NE(wheel.entries[i].weapon, 2) << i;
    EXPECT_EQ(wheel.entries[0].weapon, 3);
    EXPECT_EQ(p().pendingWeapon, 3) << "+1 from no selection: entry 0";

    p().wheel = WeaponWheel{};
    p().wheel.selected = -1;
    p().pendingWeapon = 19;
    Step(BUTTON_WEAPON_UP);
    // Up from no selection wraps to the last entry. Each lap runs 3 then 6, so that entry holds 6.
    EXPECT_EQ(p().wheel.selected, p().wheel.entryCount - 1) << "-1 from no selection: the last entry";
    EXPECT_EQ(p().pendingWeapon, 6);
}

TEST_F(WeaponSelectTest, DrumWithNothingUsableEndsAfterOneLap)
{
    // With a count of 0 nothing is usable. The step is expected to go round the drum once and stop
    // back on an entry of weapon 4, with the pending weapon unchanged.
    Give({4, 6}, 0);
    p().pendingWeapon = 4;
    Step(BUTTON_WEAPON_DOWN);
    EXPECT_EQ(p().pendingWeapon, 4);
    EXPECT_EQ(p().wheel.entries[p().wheel.selected].weapon, 4);
    // The wheel opens and turns toward the selection; the timer closes it again.
    for (int32_t f = 0; f < 60; ++f) PlayerUpdateWheel(&p());
    // Sixty updates are more than the 4 + 45 + 4 frames the wheel needs to close. The drum leaves
    // fireHold at 0, whereas the quick ring sets it to 1.
    EXPECT_EQ(p().wheel.wheelState, 0);
    EXPECT_EQ(p().fireHold, 0);
}

TEST_F(WeaponSelectTest, WheelOpensForFourTicksStaysFortyFiveAndCloses)
{
    Give({4, 6});
    p().pendingWeapon = 4;
    Step(BUTTON_WEAPON_DOWN);
    EXPECT_EQ(p().wheel.wheelState, 1);
    int32_t opened = -1;
    int32_t closing = -1;
    int32_t closed = -1;
    // Records the first frame each wheel state appears and stops once the wheel is closed. With
    // one tick per frame, each call is one frame.
    for (int32_t f = 1; f <= 80 && closed < 0; ++f) {
        PlayerUpdateWheel(&p());
        if (opened < 0 && p().wheel.wheelState == 2) opened = f;
        if (closing < 0 && p().wheel.wheelState == 3) closing = f;
        if (p().wheel.wheelState == 0) closed = f;
    }
    EXPECT_EQ(opened, 4);
    EXPECT_EQ(closing, 4 + 45);
    EXPECT_EQ(closed, 4 + 45 + 4);
    // The wheel closes after 53 updates, but the expected pulse counts 52 frames of 30 degrees
    // each.
    EXPECT_NEAR(p().wheel.pulse, (4 + 45 + 3) * 30.0f * MATH_PI / 180.0f, 1e-3f);
}

TEST_F(WeaponSelectTest, QuickRingDirectionsByStick)
{
    // The pad lives on the stack, so input.pad is set back to nullptr before the test returns.
    PadRecord pad{};
    p().input.pad = &pad;
    struct Case {
        int8_t x;
        int8_t y;
        bool split;
        int32_t direction;
    };
    // Both axes below 60 give -1. Otherwise a diagonal is chosen when the axes differ by at most
    // 45: (80,35) differs by 45 and gives 1, while (80,34) differs by 46 and gives 2. The numbers
    // read clockwise from 0 as the cases show.
    const Case cases[] = {
        {30, 30, false, -1},   // within 60 of the centre
        {59, 0, false, -1},   {60, 0, false, 2},   {80, 35, false, 1},   // axes 45 apart: diagonal
        {80, 34, false, 2},   // 46 apart: the larger axis
        {-60, -60, false, 5}, {60, -60, false, 3}, {-60, 60, false, 7}, {0, -80, false, 4},
        {-80, 0, false, 6},   {80, 80, true, 0},   // never diagonal in split-screen games
    };
    for (const Case& c : cases) {
        // The play mode is set for each case, because split-screen play drops the diagonals.
        UsePlay(c.split ? Play::SplitScreen : Play::Single);
        pad.latchedStickX = c.x;
        pad.latchedStickY = c.y;
        EXPECT_EQ(QuickSelectDirection(&p().wheel, &p()), c.direction) << int(c.x) << "," << int(c.y);
    }
    p().input.pad = nullptr;
}

TEST_F(WeaponSelectTest, QuickRingRefusesUnusableSlotsAndShowsTheAlternateAfterAChoice)
{
    PadRecord pad{};
    p().input.pad = &pad;
    Give({0, 4, 5});
    p().pendingWeapon = 0;
    p().input.held = BUTTON_WEAPON_UP;
    // Holding weapon-up with a pad opens the quick ring and sets fireHold while the ring is shown.
    WheelUpdateQuick(&p().wheel, &p(), 0);
    EXPECT_EQ(p().wheel.wheelState, 1);
    EXPECT_EQ(p().fireHold, 1);
    EXPECT_EQ(p().wheel.entries[3].weapon, 5) << "the pistol's slot shows the owned alternate";
    // The bow's slot (right) is not owned: the refusal sounds every frame the stick stays.
    pad.latchedStickX = 80;
    // The log is cleared so the count covers only the next two updates: one refusal per update
    // while the stick stays right, and the pending weapon is untouched.
    SoundPlayLogClear();
    WheelUpdateQuick(&p().wheel, &p(), 0);
    WheelUpdateQuick(&p().wheel, &p(), 0);
    EXPECT_EQ(QuietPlaysOf(SOUND_SLOT_UNUSABLE), 2);
    EXPECT_EQ(SoundPlayLogCount(), 2);
    EXPECT_EQ(p().pendingWeapon, 0);
    // Down-right: the mag 45; the slot then offers the pistol.
    pad.latchedStickX = 60;
    pad.latchedStickY = -60;
    WheelUpdateQuick(&p().wheel, &p(), 0);
    // Choosing slot 3 makes 5 pending and selects slot 3. The slot then shows 4, the other weapon
    // of the pair.
    EXPECT_EQ(p().pendingWeapon, 5);
    EXPECT_EQ(p().wheel.selected, 3);
    EXPECT_EQ(p().wheel.entries[3].weapon, 4);
    p().input.pad = nullptr;
}

TEST_F(WeaponSelectTest, MediumSwapRemembersTheLandWeaponAndMountingSwitchesAtOnce)
{
    p().weaponActor.ai.Owner = player_.get();
    p().currentWeapon = 4;
    p().pendingWeapon = 4;
    // The three media weapons are indexed land, water and riding. State 10 moves the player to
    // medium 1: the current weapon 4 is stored as the land weapon and the water weapon 17 becomes
    // pending.
    p().mediumWeapon[0] = 0;
    p().mediumWeapon[1] = 17;
    p().mediumWeapon[2] = 19;
    p().state = 10;
    PlayerWeaponWaterSwap(&p());
    EXPECT_EQ(p().medium, 1);
    EXPECT_EQ(p().mediumWeapon[0], 4);
    EXPECT_EQ(p().pendingWeapon, 17);
    // Back on land, then mounted.
    p().currentWeapon = 17;
    // State 2 returns to land: the current weapon 17 is stored as the water weapon and 4 becomes
    // pending again.
    p().state = 2;
    PlayerWeaponWaterSwap(&p());
    EXPECT_EQ(p().pendingWeapon, 4);
    EXPECT_EQ(p().mediumWeapon[1], 17);
    p().currentWeapon = 4;
    // The riding flag gives medium 2. Unlike the water swap, it sets the current weapon as well as
    // the pending one.
    p().stateFlags = PSTATE_RIDING;
    PlayerWeaponWaterSwap(&p());
    EXPECT_EQ(p().medium, 2);
    EXPECT_EQ(p().pendingWeapon, 19);
    EXPECT_EQ(p().currentWeapon, 19) << "the riding gun is taken at once";
    // No riding weapon (split-screen records): the current weapon stays.
    p().stateFlags = 0;
    // This swap without the riding flag leaves medium 2 before the next case. With no riding
    // weapon stored, the pending weapon becomes -1 and the current weapon 24 is kept.
    PlayerWeaponWaterSwap(&p());
    p().currentWeapon = 24;
    p().mediumWeapon[2] = -1;
    p().stateFlags = PSTATE_RIDING;
    PlayerWeaponWaterSwap(&p());
    EXPECT_EQ(p().pendingWeapon, -1);
    EXPECT_EQ(p().currentWeapon, 24);
}

TEST_F(WeaponSelectTest, FiringUsesAmmunitionAndTurnsTheBodysAnimation)
{
    // Weapon 10 gets its ammo type 9 filled to 10, and one shot leaves 5. A single particle spawns
    // with the id that was passed in.
    Give({10, 23});
    p().currentWeapon = 10;
    PlayerFireProjectile(&p(), 9);
    EXPECT_EQ(p().ammo[9], 5) << "the plasma rifle uses 5";
    ASSERT_EQ(Spawned().size(), 1u);
    EXPECT_EQ(Spawned()[0], 9);
    p().currentWeapon = 23;
    PlayerFireProjectile(&p(), 0);
    EXPECT_EQ(p().ammo[23], 10) << "the flare uses none";
    struct Anim {
        int32_t key;
        float clock;
        int32_t after;
        float clockAfter;
    };
    // Each row gives the body animation key and clock before a shot and the values expected after
    // it. Keys 1, 2600 and 20 move to firing keys and keep a clock of 0.5. Key 4400 at 3.5
    // restarts at 0.5, 4405 at 2.5 keeps its clock, and key 7 is left alone. The ended flag is
    // cleared every time.
    const Anim anims[] = {
        {1, 0.5f, 4400, 0.5f},    {2600, 0.5f, 4405, 0.5f}, {20, 0.5f, 4420, 0.5f},
        {4400, 3.5f, 4400, 0.5f}, {4405, 2.5f, 4405, 2.5f}, {7, 1.0f, 7, 1.0f},
    };
    p().currentWeapon = 10;
    for (const Anim& a : anims) {
        p().animKey = a.key;
        p().body.player.time = a.clock;
        p().body.player.ended = 1;
        PlayerFireProjectile(&p(), 9);
        EXPECT_EQ(p().animKey, a.after) << a.key;
        EXPECT_FLOAT_EQ(p().body.player.time, a.clockAfter) << a.key;
        EXPECT_EQ(p().body.player.ended, 0);
    }
}

TEST_F(WeaponSelectTest, ScopedAndChargedShotsAndTheSpawnFlags)
{
    // In the network case the shot is this machine's own player's, so the session allows it.
    NetPlayer own{};
    p().netPlayer = &own;
    Give({3, 10, 27, 7});
    p().ammo[0] = 5;
    struct Case {
        int32_t weapon;
        int32_t scope;
        int32_t network;
        float charge;
        int32_t projectile;
        int32_t spawned;
    };
    // The spawned id depends on scope, play mode and charge: unscoped 3 spawns 2 unchanged, and
    // scoped 10 in network play spawns 9 unchanged. Weapon 7 at charge 1, 0.5 and 0 gives 466, 463
    // and 460, 3 less for each half of charge lost.
    const Case cases[] = {
        {3, 1, 0, 1.0f, 2, 273}, {3, 1, 0, 1.0f, 86, 294}, {3, 0, 0, 1.0f, 2, 2},
        {10, 1, 0, 1.0f, 9, 272}, {10, 1, 1, 1.0f, 9, 9},  {27, 1, 0, 1.0f, 303, 314},
        {7, 0, 0, 1.0f, 4, 466},  {7, 0, 0, 0.5f, 4, 463}, {7, 0, 0, 0.0f, 4, 460},
    };
    for (const Case& c : cases) {
        UsePlay(c.network != 0 ? Play::Network : Play::Single);
        Spawned().clear();
        p().currentWeapon = static_cast<int16_t>(c.weapon);
        p().scope = c.scope;
        p().charge = c.charge;
        // The alternate ammunition is switched on only for the case that fires projectile 86.
        p().altAmmo = c.projectile == 86 ? 1 : 0;
        g_BowDraw = 1.4f;
        PlayerFireProjectile(&p(), c.projectile);
        ASSERT_EQ(Spawned().size(), 1u) << c.weapon;
        EXPECT_EQ(Spawned()[0], c.spawned) << c.weapon << " " << c.projectile;
        // After every shot the bow draw and the charge are back at 1, whatever they were set to
        // before.
        EXPECT_FLOAT_EQ(g_BowDraw, 1.0f);
        EXPECT_FLOAT_EQ(p().charge, 1.0f);
    }
    UsePlay(Play::Single);
    p().scope = 0;
    p().altAmmo = 0;
    // The first shot after a raise is reported with its spawn flags: 5 under water, else 1.
    p().currentWeapon = 10;
    // The counter is zeroed before each shot, so both shots count as first after a raise and are
    // reported. The earlier report is second from last.
    p().shotCounter = 0;
    PlayerFireProjectile(&p(), 9);
    p().shotCounter = 0;
    p().body.ai.Flags |= 0x80;
    PlayerFireProjectile(&p(), 9);
    ASSERT_GE(Reports().size(), 2u);
    EXPECT_NE(Reports()[Reports().size() - 2].find("flags 1"), std::string::npos) << Reports()[0];
    EXPECT_NE(Reports().back().find("flags 5"), std::string::npos) << Reports().back();
    // The session refuses a remote player's shot outside its replay: nothing spawns, the
    // globals still reset.
    UsePlay(Play::Network);
    // Marking this machine's record as remote makes the session refuse the shot. The bow draw of 2
    // shows that the reset still happens.
    own.flags |= NETP_REMOTE;
    Spawned().clear();
    g_BowDraw = 2.0f;
    PlayerFireProjectile(&p(), 9);
    EXPECT_TRUE(Spawned().empty());
    EXPECT_FLOAT_EQ(g_BowDraw, 1.0f);
    UsePlay(Play::Single);
    p().netPlayer = nullptr;
}

TEST_F(WeaponSelectTest, AutoAimBendsTheShotByAFadingShareOfTheAngle)
{
    // A minimal creature: an actor with creature attributes and nonzero health. It is the only
    // ticked object, so the aim search finds nothing else.
    TypeAttributes creatureAttributes{};
    creatureAttributes.objectClass = CLASS_CREATURE;
    ActorRecord creature{};
    creature.header.objectClass = OBJECT_ACTOR;
    creature.header.attributes = &creatureAttributes;
    creature.ai.Health = 100 << 8;
    g_WorldState.ticked[0] = &creature.header;
    g_WorldState.tickedCount = 1;
    // The eye height and the creature's y of 0 are set so that each case varies only the sideways
    // angle to the creature.
    const float aimHeight = 0.75f * ObjectHeight(&creature.header);
    p().eyeHeight = aimHeight;
    Give({4});
    p().currentWeapon = 4;
    float facingQuat[4];
    ActorFacingQuat(facingQuat, &p().body);
    float facing[3];
    Forward(facing, facingQuat);
    const float half = g_Weapons[4]->aimCone * 0.5f;
    // Targets to the side of the facing at angle a: the shot turns by a x (1 - a/h)^(1/4).
    struct Case {
        float a;
        float turn;
    };
    const Case cases[] = {
        {half / 2.0f, half / 2.0f * std::pow(0.5f, 0.25f)},
        {0.0f, 0.0f},
        {half * 1.01f, 0.0f},   // outside the cone: no target
    };
    for (const Case& c : cases) {
        // Side is the facing turned 90 degrees in the horizontal plane ((x,z) to (-z,x)),
        // perpendicular to any facing. The creature is placed 1000 units out at angle a.
        const float side[3] = {-facing[2], 0.0f, facing[0]};
        for (int32_t i = 0; i < 3; ++i)
            creature.header.position[i] = (facing[i] * std::cos(c.a) + side[i] * std::sin(c.a)) * 1000.0f;
        creature.header.position[1] = 0.0f;
        ActorRecord* target = nullptr;
        float point[3];
        float out[4];
        PlayerAutoAim(out, &p(), &target, point);
        float shot[3];
        Forward(shot, out);
        EXPECT_NEAR(AngleBetween(shot, facing), c.turn, 2e-3f) << c.a;
        // A target is expected only inside the half cone, so none is found at 1.01 times the half
        // angle.
        EXPECT_EQ(target != nullptr, c.a < half) << c.a;
        if (c.turn > 0.0f) {
            float toTarget[3] = {creature.header.position[0], 0.0f, creature.header.position[2]};
            EXPECT_LT(AngleBetween(shot, toTarget), c.a) << "the shot turns toward the target";
        }
    }
    // A weapon without a cone leaves the facing.
    p().currentWeapon = 0;
    creature.header.position[0] = facing[0] * 1000.0f + 30.0f;
    float out[4];
    ActorRecord* target = nullptr;
    PlayerAutoAim(out, &p(), &target, nullptr);
    EXPECT_EQ(target, nullptr);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], facingQuat[i]);
    // The stack creature must not stay in the world's ticked list once the test returns.
    g_WorldState.tickedCount = 0;
}

TEST_F(WeaponSelectTest, LockOnTakesTheWeaponsLockTimeAndRestartsForANewCandidate)
{
    TypeAttributes creatureAttributes{};
    creatureAttributes.objectClass = CLASS_CREATURE;
    ActorRecord a{};
    ActorRecord b{};
    for (ActorRecord* c : {&a, &b}) {
        c->header.objectClass = OBJECT_ACTOR;
        c->header.attributes = &creatureAttributes;
        c->ai.Health = 100 << 8;
    }
    float facingQuat[4];
    ActorFacingQuat(facingQuat, &p().body);
    float facing[3];
    Forward(facing, facingQuat);
    p().eyeHeight = 0.75f * ObjectHeight(&a.header);
    // Only x and z are set, and both creatures stand at the same point 500 units ahead. Swapping
    // ticked[0] alone changes the candidate.
    for (int32_t i = 0; i < 3; i += 2) a.header.position[i] = b.header.position[i] = facing[i] * 500.0f;
    g_WorldState.ticked[0] = &a.header;
    g_WorldState.tickedCount = 1;
    Give({16});
    p().currentWeapon = 16;   // scorpion launcher: 7.5 ticks
    int32_t locked = -1;
    for (int32_t f = 1; f <= 20 && locked < 0; ++f) {
        PlayerUpdateAim(&p());
        if (p().lockState == 2) locked = f;
    }
    // A lock time of 7.5 ticks at one tick per update is reached on update 8.
    EXPECT_EQ(locked, 8);
    EXPECT_EQ(p().lockTarget, &a);
    PlayerUpdateAim(&p());
    // Once locked, the crosshair is the weapon's lock crosshair and the second crosshair is that
    // value plus 100.
    EXPECT_EQ(p().crosshair, g_Weapons[16]->lockCrosshair);
    EXPECT_EQ(p().secondCrosshair, g_Weapons[16]->lockCrosshair + 100);
    // A new candidate replaces the locked one only once seen for the lock time.
    g_WorldState.ticked[0] = &b.header;
    int32_t replaced = -1;
    for (int32_t f = 1; f <= 20 && replaced < 0; ++f) {
        PlayerUpdateAim(&p());
        if (p().lockTarget == &b) replaced = f;
    }
    // The new creature also needs 8 updates, because the lock time starts again for each new
    // candidate.
    EXPECT_EQ(replaced, 8);
    // A weapon without crosshair has no lock.
    p().currentWeapon = 20;
    PlayerUpdateAim(&p());
    // For weapon 20 the state drops to 0 and the crosshair to -1.
    EXPECT_EQ(p().lockState, 0);
    EXPECT_EQ(p().crosshair, -1);
    g_WorldState.tickedCount = 0;
}

TEST_F(WeaponSelectTest, AimSpringFollowsTheForwardPoint)
{
    Give({4});
    p().currentWeapon = 4;
    PlayerUpdateAim(&p());
    EXPECT_EQ(p().crosshair, 730);
    EXPECT_EQ(p().secondCrosshair, -1);
    EXPECT_EQ(p().lockState, 1);
    const float ahead[3] = {0.0f, 0.0f, -1024.0f};
    float forward[3];
    MatTransformPoint(p().view->cameraMatrix, ahead, forward);
    // Move the view's forward point: the spring takes it 0.1 of the gap, keeping 0.65 of its speed.
    const float start = p().aimPoint[0];
    // Moving the view 100 along x gives a gap of 100. With no speed at the start, the point moves
    // 0.1 × 100 = 10, and the stored speed is 0.65 × 10 = 6.5.
    p().view->cameraMatrix[12] += 100.0f;
    PlayerUpdateAim(&p());
    EXPECT_NEAR(p().aimPoint[0] - start, 10.0f, 1e-3f);
    EXPECT_NEAR(p().aimPointVelocity[0], 6.5f, 1e-3f);
}

TEST_F(WeaponSelectTest, NextUsableWeaponUpThenDownThenTheFallback)
{
    struct Case {
        Play play;
        int32_t current;
        std::vector<int32_t> owned;
        int32_t next;
    };
    const std::vector<Case> cases = {
        {Play::Single, 4, {4, 8, 12}, 8},      // upward first
        {Play::Single, 4, {2, 4, 12, 23}, 2},  // skips the flash pod and the flare upward
        {Play::Single, 13, {12, 13}, 0},       // skips the flash pod downward
        {Play::Single, 4, {23, 4}, 0},         // the flare is never taken upward
        {Play::SplitScreen, 25, {25}, 24},
        {Play::Network, 4, {4}, 1},
    };
    for (const Case& c : cases) {
        UsePlay(c.play);
        // Owned weapons and ammo are cleared so that no earlier case's weapons count.
        std::memset(p().owned, 0, sizeof p().owned);
        std::memset(p().ammo, 0, sizeof p().ammo);
        for (int32_t w : c.owned)
            if (w != c.current) Give({w});
        // The current weapon is owned but given no ammo, so only the other weapons have rounds.
        // The split-screen and network cases expect 24 and 1 even though neither is owned.
        p().owned[c.current] = 1;
        p().currentWeapon = static_cast<int16_t>(c.current);
        EXPECT_EQ(WeaponNextUsable(&p()), c.next) << c.current;
    }
}

TEST_F(WeaponSelectTest, WeaponModelMovesBackForAWideView)
{
    p().currentWeapon = 4;
    p().weaponActor.ai.Owner = player_.get();
    p().weaponActor.scale[0] = p().weaponActor.scale[1] = p().weaponActor.scale[2] = 0.5f;
    // Matrices are filled for two fields of view with the view unset. Entries 12 to 14 hold the
    // translation, and their distance apart is expected to be 63.75.
    p().view = nullptr;
    float narrow[16];
    float wide[16];
    g_FieldOfView = 47.5f;
    WeaponActorPlace(&p().weaponActor, narrow);
    g_FieldOfView = 90.0f;
    WeaponActorPlace(&p().weaponActor, wide);
    float moved = 0.0f;
    for (int32_t i = 12; i < 15; ++i) moved += (wide[i] - narrow[i]) * (wide[i] - narrow[i]);
    EXPECT_NEAR(std::sqrt(moved), 63.75f, 0.01f);
    g_FieldOfView = 0.0f;   // clamped to 1 degree: no division by zero
    WeaponActorPlace(&p().weaponActor, wide);
    // Every matrix entry must stay finite at a field of view of zero.
    for (float v : wide) EXPECT_TRUE(std::isfinite(v));
}
