// weapon_actor_test.cpp -- the first-person weapon actor driven through the players' frame:
// cycling and direct selection against the level's models, lowering and raising on a switch,
// the firing checks, repeating fire, and the continuous and charging weapons.
#include <cstring>
#include <vector>

#include "base/framestate.h"
#include "player/weapons.h"
#include "weapon_fixture.h"

namespace {

std::vector<int32_t>& Spawned()
{
    static std::vector<int32_t> ids;
    return ids;
}

} // namespace

TEST(WeaponRows, EveryWeaponReachesTheBaseRowsThroughItsList)
{
    const int32_t baseIds[] = {0, 1, 2, 3, 4, 7};
    for (int32_t w = 0; w < WEAPON_COUNT; ++w) {
        const StateTable* list = g_Weapons[w]->stateList;
        ASSERT_NE(list, nullptr) << w;
        for (int32_t id : baseIds) EXPECT_NE(StateTableFind(list, id), nullptr) << w << " state " << id;
    }
    // The bow list adds the release (5); nuke and shock dart inherit it; the riding gun has its own.
    for (int32_t w : {2, 3, 7, 12, 19, 22}) EXPECT_NE(StateTableFind(g_Weapons[w]->stateList, 5), nullptr) << w;
    EXPECT_EQ(StateTableFind(g_Weapons[4]->stateList, 5), nullptr);
    EXPECT_EQ(g_WeaponListNuke.next, &g_WeaponListBow);
    EXPECT_EQ(g_WeaponListShockDart.next, &g_WeaponListBow);
    EXPECT_EQ(g_WeaponListBow.next, &g_WeaponListBase);
    EXPECT_NE(StateTableFind(&g_WeaponListFlameThrower, 0), StateTableFind(&g_WeaponListBase, 0));
    // Node and frame routines: 11 both, 18 both, 20 frame, 21 both, 22 both, 28 both (sharing 11's
    // frame routine), 34 frame.
    struct Hooks {
        int32_t weapon;
        bool node;
        bool frame;
    };
    const Hooks hooks[] = {{11, true, true}, {18, true, true}, {20, false, true}, {21, true, true},
                           {22, true, true}, {28, true, true}, {34, false, true}, {4, false, false}};
    for (const Hooks& h : hooks) {
        EXPECT_EQ(g_Weapons[h.weapon]->nodeHook != nullptr, h.node) << h.weapon;
        EXPECT_EQ(g_Weapons[h.weapon]->frameRoutine != nullptr, h.frame) << h.weapon;
    }
    EXPECT_EQ(g_Weapons[28]->frameRoutine, g_Weapons[11]->frameRoutine);
    EXPECT_EQ(g_Weapons[28]->stateList, &g_WeaponListHeatwaveSplit);
    EXPECT_EQ(g_Weapons[26]->stateList, &g_WeaponListBase);
}

class WeaponActorTest : public WeaponHarness {
protected:
    void SetUp() override
    {
        WeaponHarness::SetUp();
        ParticleSpawnWatch([](int32_t id) { Spawned().push_back(id); });
        Spawned().clear();
        g_SecondFrameCounter = 10;
    }
    void TearDown() override
    {
        ParticleSpawnWatch(nullptr);
        g_FrameParity = 0;
        WeaponHarness::TearDown();
    }

    // Settles the player with the weapon in hand, idle (settle frames after it is current).
    void Hold(int32_t weapon, int32_t settle = 8)
    {
        p().pendingWeapon = static_cast<int16_t>(weapon);
        ASSERT_GE(RunUntilCurrent(weapon), 0) << weapon;
        Run({{settle, 0}});
        ASSERT_TRUE(WeaponState() == 2 || WeaponState() == 3) << WeaponState();
    }
};

TEST_F(WeaponActorTest, CyclingStepsOverTheQualifyingWeapons)
{
    LoadWith({0, 4, 6, 17, 20, 22});
    std::memset(p().owned, 0, sizeof p().owned);
    std::memset(p().ammo, 0, sizeof p().ammo);
    Give({0, 4, 8, 17, 20, 22});
    p().owned[6] = 1;   // no ammunition
    ASSERT_NE(p().input.pad, nullptr);
    struct Case {
        int32_t pending;
        int32_t request;
        int32_t result;
    };
    const Case cases[] = {
        {4, -1, 20},   // over 6 (empty), 8 (no model), 17 (water only) and 19
        {20, 1, 4},    // downward, over 19 and the same
        {22, -1, 0},   // wraps within 0..23
        {0, 1, 22},
        {18, -1, 20},  // jumps over 19
        {19, 1, 19},   // the riding gun does not cycle
    };
    for (const Case& c : cases) {
        p().pendingWeapon = static_cast<int16_t>(c.pending);
        PadExtSetWeaponCycle(0, c.request);
        const int32_t changed = PlayerCycleWeapon(&p().wheel, &p(), 0);
        EXPECT_EQ(p().pendingWeapon, c.result) << c.pending;
        EXPECT_EQ(changed, c.result != c.pending ? 1 : 0);
        EXPECT_EQ(p().input.pad->ext.weaponCycle, 0) << "the request is cleared";
    }
    // One qualifying weapon: nothing changes.
    std::memset(p().owned, 0, sizeof p().owned);
    p().owned[0] = 1;
    p().pendingWeapon = 0;
    PadExtSetWeaponCycle(0, 1);
    EXPECT_EQ(PlayerCycleWeapon(&p().wheel, &p(), 0), 0);
    EXPECT_EQ(p().pendingWeapon, 0);
    EXPECT_EQ(p().input.pad->ext.weaponCycle, 0);
}

TEST_F(WeaponActorTest, DirectSelectionWaitsForAModel)
{
    LoadWith({0, 4});
    Give({4, 8});
    p().pendingWeapon = 0;
    PadExtSelectWeapon(8, 0);   // owned, no model in the level
    EXPECT_EQ(PlayerSelectWeaponDirect(&p().wheel, &p(), 0), 0);
    EXPECT_EQ(p().input.pad->ext.weaponSelectRequested, 1u) << "stays requested";
    PadExtSelectWeapon(4, 0);
    EXPECT_EQ(PlayerSelectWeaponDirect(&p().wheel, &p(), 0), 1);
    EXPECT_EQ(p().pendingWeapon, 4);
    EXPECT_EQ(p().input.pad->ext.weaponSelectRequested, 0u);

    // Through the frame: the request for 8 waits while its model is missing, and once a level
    // with the model is loaded the same request makes it pending and the actor switches to it.
    PadExtSelectWeapon(8, 0);
    Run({{10, 0}});
    EXPECT_NE(p().pendingWeapon, 8);
    EXPECT_NE(p().currentWeapon, 8);
    EXPECT_EQ(p().input.pad->ext.weaponSelectRequested, 1u);
    LoadWith({0, 4, 8});
    Give({4, 8});
    ASSERT_EQ(p().input.pad->ext.weaponSelectRequested, 1u) << "the request outlives the load";
    EXPECT_GE(RunUntilCurrent(8), 0);
    EXPECT_EQ(p().pendingWeapon, 8);
    EXPECT_EQ(p().input.pad->ext.weaponSelectRequested, 0u);
}

TEST_F(WeaponActorTest, TheFrameTellsThePadWhetherTheQuickRingIsInUse)
{
    LoadWith({0});
    ASSERT_NE(p().control, nullptr);
    for (const uint8_t quick : {uint8_t{1}, uint8_t{0}, uint8_t{1}}) {
        p().control->quickWeaponSelect = quick;
        Frame(0);
        EXPECT_EQ(p().wheel.quickMode, quick);
        EXPECT_EQ(PadExtGetPlayerFlag(0), quick);
    }
    p().control->quickWeaponSelect = 0;
}

TEST_F(WeaponActorTest, SwitchLowersThenRaisesAndShowsTheName)
{
    LoadWith({0, 4, 20});
    Give({20});
    Run({{6, 0}});
    ASSERT_EQ(p().currentWeapon, 0);
    ViewsInit(&g_Views, 1);
    p().view = ViewAlloc(&g_Views);
    p().pendingWeapon = 20;
    std::vector<int32_t> states;
    for (int32_t f = 0; f < 20; ++f) {
        Frame(0);
        if (states.empty() || states.back() != WeaponState()) states.push_back(WeaponState());
    }
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 0);
    EXPECT_EQ(p().currentWeapon, 20);
    EXPECT_EQ(p().weaponActor.ai.StateChain, &g_WeaponListFlameThrower);
    EXPECT_EQ(p().weaponActor.typeId, g_Weapons[20]->objectId);
    ASSERT_NE(p().view, nullptr);
    const auto* line = static_cast<const MessageLine*>(p().view->messages.tail);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->text, "flame thrower");
    // A pending weapon outside the table keeps the current one.
    p().pendingWeapon = -1;
    WeaponActorSwitch(&p());
    EXPECT_EQ(p().currentWeapon, 20);
}

// A start, a respawn or a load takes the weapon in hand several times before the level runs (the
// class init, the player's set-up, the raise): its name shows once, not once per take.
TEST_F(WeaponActorTest, TheWeaponTakenAgainBeforeTheLevelRunsIsNamedOnce)
{
    LoadWith({0, 4, 20});
    Run({{6, 0}});
    ViewsInit(&g_Views, 1);
    p().view = ViewAlloc(&g_Views);
    const int32_t stage = g_WorldState.stage;
    g_WorldState.stage = STAGE_RUNNING - 1;
    WeaponActorInit(&p().weaponActor, &p().weaponActor.ai);
    for (int32_t i = 0; i < 3; ++i) WeaponActorSwitch(&p());
    for (int32_t f = 0; f < 6; ++f) Frame(0);
    g_WorldState.stage = stage;
    ViewShowMessage(&g_Views, p().view, "10 health");
    const char* name = g_Weapons[p().currentWeapon]->name;
    int32_t named = 0, others = 0;
    for (auto* line = static_cast<const MessageLine*>(p().view->messages.head); line != nullptr;
         line = static_cast<const MessageLine*>(line->links.next)) {
        (std::strcmp(line->text, name) == 0 ? named : others) += 1;
    }
    EXPECT_EQ(named, 1) << name;
    EXPECT_EQ(others, 1) << "other lines stay";
    // A switch to another weapon replaces the name still showing.
    g_WorldState.stage = STAGE_RUNNING;
    p().pendingWeapon = 4;
    WeaponActorSwitch(&p());
    g_WorldState.stage = stage;
    ASSERT_NE(p().view->messages.tail, nullptr);
    EXPECT_STREQ(static_cast<const MessageLine*>(p().view->messages.tail)->text, g_Weapons[4]->name);
    EXPECT_STREQ(static_cast<const MessageLine*>(p().view->messages.head)->text, "10 health");
}

TEST_F(WeaponActorTest, FiringRefusals)
{
    LoadWith({0, 4, 13, 21, 23});
    Give({4, 13, 21, 23});
    Hold(4);
    ActorRecord* a = weapon();
    struct Case {
        const char* what;
        int32_t weapon;
        void (*setup)(PlayerRecord*);
        int32_t fires;
    };
    const Case cases[] = {
        {"allowed", 4, [](PlayerRecord*) {}, 1},
        {"fire delay", 4, [](PlayerRecord* q) { q->weaponState.fireDelay = 1.0f; }, 0},
        {"empty", 4, [](PlayerRecord* q) { q->ammo[2] = 0; }, 0},
        {"fire hold", 4, [](PlayerRecord* q) { q->fireHold = 1; }, 0},
        {"bore without lock", 13, [](PlayerRecord* q) { q->lockState = 1; }, 0},
        {"bore locked", 13, [](PlayerRecord* q) { q->lockState = 2; }, 1},
        {"flare timer", 23, [](PlayerRecord* q) { q->weaponState.flareTimer = 5.0f; }, 0},
        {"blade without ammunition", 21, [](PlayerRecord* q) { q->ammo[21] = 0; }, 0},
        {"fire released", 4, [](PlayerRecord* q) { q->input.held = 0; }, 0},
    };
    for (const Case& c : cases) {
        Give({4, 13, 21, 23});
        p().currentWeapon = static_cast<int16_t>(c.weapon);
        p().weaponState = WeaponActorState{};
        p().fireHold = 0;
        p().lockState = 0;
        p().input.held = BUTTON_FIRE;
        ActorSetState(a, &a->ai, 2);
        c.setup(&p());
        EXPECT_EQ(WeaponTryFire(a, &a->ai), c.fires) << c.what;
        EXPECT_EQ(WeaponState(), c.fires != 0 ? 4 : 2) << c.what;
    }
}

TEST_F(WeaponActorTest, HeldFireRepeatsWhileAmmunitionLasts)
{
    LoadWith({0, 4, 10});
    Give({4, 10});
    Hold(4);
    int32_t entries = 0;
    for (int32_t f = 0; f < 20; ++f) {
        Frame(BUTTON_FIRE);
        if (WeaponState() == 4 && weapon()->ai.TimeInState == 0.0f) ++entries;
    }
    EXPECT_GE(entries, 5) << "re-entered after each fire animation";
    p().ammo[2] = 0;
    Run({{4, BUTTON_FIRE}});
    EXPECT_NE(WeaponState(), 4);
    EXPECT_NE(p().pendingWeapon, 4) << "an empty weapon falls back";
    // The plasma rifle's one-second delay renews on each entry: 15 ticks between shots.
    Give({10});
    Hold(10);
    std::vector<int32_t> entered;
    for (int32_t f = 0; f < 40; ++f) {
        Frame(BUTTON_FIRE);
        if (WeaponState() == 4 && weapon()->ai.TimeInState == 0.0f) {
            entered.push_back(f);
            EXPECT_FLOAT_EQ(p().weaponState.fireDelay, 15.0f);
        }
    }
    ASSERT_GE(entered.size(), 2u);
    EXPECT_GE(entered[1] - entered[0], 15);
}

TEST_F(WeaponActorTest, HeatwaveFiresOnceItsBarrelsSpinThenEvery1875Ticks)
{
    LoadWith({0, 11});
    Give({11}, 100);
    Hold(11);
    int32_t first = -1;
    std::vector<int32_t> shots;
    for (int32_t f = 0; f < 40; ++f) {
        const float before = p().weaponState.spinSpeed;
        const size_t n = Spawned().size();
        Frame(BUTTON_FIRE);
        if (Spawned().size() > n) {
            for (size_t i = n; i < Spawned().size(); ++i) EXPECT_EQ(Spawned()[i], 26);
            if (first < 0) {
                first = f;
                EXPECT_LT(before, 0.2617994f);
                EXPECT_GE(p().weaponState.spinSpeed, 0.2617994f);
            }
            shots.push_back(f);
        }
    }
    ASSERT_GE(first, 0);
    int32_t inWindow = 0;
    for (int32_t f : shots) inWindow += f >= first && f < first + 15 ? 1 : 0;
    // Shots at 0, 1.875, ... 15 ticks after the first (a timer at 0 fires).
    EXPECT_EQ(inWindow, 9) << "one shot every 1.875 ticks";
    Frame(0);
    EXPECT_EQ(WeaponState(), 2);
}

TEST_F(WeaponActorTest, ShockDartChargeSetsTheDartsUsed)
{
    LoadWith({0, 7});
    Give({7}, 30);
    Hold(7);
    Frame(BUTTON_FIRE);
    ASSERT_EQ(WeaponState(), 4);
    Frame(0);
    EXPECT_EQ(WeaponState(), 5);
    EXPECT_EQ(g_Weapons[7]->ammoSpecs[0]->perShot, 1);
    Run({{8, 0}});
    Frame(BUTTON_FIRE);
    ASSERT_EQ(WeaponState(), 4);
    Run({{41, BUTTON_FIRE}});
    Frame(0);
    EXPECT_EQ(g_Weapons[7]->ammoSpecs[0]->perShot, 3);
    EXPECT_FLOAT_EQ(p().charge, 1.0f);
}

TEST_F(WeaponActorTest, NukeLaunchesOnlyFromItsFiringCharge)
{
    LoadWith({0, 22});
    Give({22}, 5);
    Hold(22);
    Frame(BUTTON_FIRE);
    ASSERT_EQ(WeaponState(), 4);
    Frame(0);
    EXPECT_EQ(WeaponState(), 2) << "released before the charge";
    Frame(BUTTON_FIRE);
    ASSERT_EQ(WeaponState(), 4);
    int32_t frames = 0;
    while (p().weaponState.spinSpeed < 0.2792527f && frames < 100) {
        Frame(BUTTON_FIRE);
        ++frames;
    }
    Frame(0);
    EXPECT_EQ(WeaponState(), 5);
    EXPECT_FLOAT_EQ(p().weaponState.fireDelay, 75.0f);
}

TEST_F(WeaponActorTest, FlameThrowerSendsAFlameEverySecondFrameAndBurnsFuelEveryThird)
{
    LoadWith({0, 20});
    Give({20}, 50);
    Hold(20);
    ASSERT_NE(p().loopSounds[0], nullptr);
    EXPECT_EQ(p().loopSounds[0]->effectId, 424) << "the idle loop runs while the flame thrower is held";
    EXPECT_EQ(QuietPlaysOf(424), 1);
    int32_t flames = 0;
    const int16_t fuel = p().ammo[20];
    int32_t thirds = 0;
    for (int32_t f = 0; f < 12; ++f) {
        g_FrameParity = f & 1;
        g_FrameCounter = static_cast<uint32_t>(f);
        const size_t n = Spawned().size();
        const bool firing = WeaponState() == 4;
        Frame(BUTTON_FIRE);
        if (Spawned().size() > n) {
            ++flames;
            EXPECT_EQ(Spawned().back(), 20);
            EXPECT_EQ(g_FrameParity, 1);
        }
        if (firing && f % 3 == 0) ++thirds;
    }
    EXPECT_GE(flames, 5);
    EXPECT_EQ(fuel - p().ammo[20], thirds);
    EXPECT_GE(QuietPlaysOf(425), 1) << "the burning loop started while fire was held";
    g_FrameParity = 0;
    Frame(0);
    EXPECT_EQ(WeaponState(), 2);
    g_FrameParity = 1;
    Frame(0);
    EXPECT_EQ(p().loopSounds[1], nullptr) << "the burning loop stops on release";
    ASSERT_NE(p().loopSounds[0], nullptr);
    EXPECT_EQ(p().loopSounds[0]->effectId, 424);
    g_FrameParity = 0;
}

// The sample data's weapon models: a firearm's firing animation sends exactly one shot of its
// ammunition's projectile per press, using one round; the weapons that fire from their own
// routines send nothing from the animation (the heatwave's barrels have not spun yet on the
// press, and the flame thrower sends flames on odd frames only).
TEST_F(WeaponActorTest, SampleFirearmsFireOnceThroughTheirFiringAnimation)
{
    struct Case {
        int32_t weapon;
        int32_t projectile;   // -1: nothing leaves on the press
        int32_t used;
    };
    const Case cases[] = {{4, 5, 1}, {5, 6, 1}, {8, 8, 1}, {15, 13, 1}, {16, 14, 1}, {11, -1, 0}, {20, -1, 0}};
    std::vector<int32_t> weapons = {0};
    for (const Case& c : cases) weapons.push_back(c.weapon);
    LoadWith(weapons, {}, true);
    for (const Case& c : cases) {
        Give({c.weapon}, 10);
        Hold(c.weapon, 20);   // the sample's models take 8 ticks to raise
        const AmmoSpec* spec = g_Weapons[c.weapon]->ammoSpecs[0];
        const int16_t before = p().ammo[spec->ammoType];
        Spawned().clear();
        g_FrameParity = 0;
        Frame(BUTTON_FIRE);
        EXPECT_EQ(WeaponState(), 4) << c.weapon;
        if (c.projectile >= 0) Run({{12, 0}});
        const std::vector<int32_t> expected =
            c.projectile >= 0 ? std::vector<int32_t>{c.projectile} : std::vector<int32_t>{};
        EXPECT_EQ(Spawned(), expected) << c.weapon;
        EXPECT_EQ(before - p().ammo[spec->ammoType], c.used) << c.weapon;
        Run({{12, 0}});
    }
}

// A new single-player game holds the tusk, the bow and the flare (with the sample's models): each
// fires from its own animation when fire is pressed and released. The tusk's swing hurts the
// creature standing in front and spends nothing; the bow looses an arrow (86) for one of its
// arrows; the flare sends its flare (0) and keeps its single flare. The firearms of the other
// rows send their ammunition's projectile for one round.
TEST_F(WeaponActorTest, EverySampleWeaponFiresInASinglePlayerGame)
{
    struct Case {
        int32_t weapon;
        int32_t projectile;   // -1: a blow, no projectile
        int32_t used;
        int32_t holdFrames;   // fire held this long, then released
    };
    const Case cases[] = {{0, -1, 0, 1}, {2, 86, 1, 6}, {23, 0, 0, 1}, {4, 5, 1, 1}, {8, 8, 1, 1}, {15, 13, 1, 1}};
    std::vector<int32_t> weapons;
    for (const Case& c : cases) weapons.push_back(c.weapon);
    // The creature stands 50 units ahead of the player, who faces -z.
    LoadWith(weapons, {}, true, {Row(T_CREATURE_A, harness::START_X, 0, harness::START_Z - 50.0f)});
    ASSERT_EQ(g_NetSessionOpen, 0);
    ActorRecord* creature = nullptr;
    for (int32_t i = 0; i < g_WorldState.actorCount; ++i)
        if (g_WorldState.levelActors[i].typeId == kTypeIds[T_CREATURE_A]) creature = &g_WorldState.levelActors[i];
    ASSERT_NE(creature, nullptr);
    // The world's tick lists the creature near the player among the objects a blow can reach.
    g_WorldState.ticked[0] = &creature->header;
    g_WorldState.tickedCount = 1;
    PlayerResetWeapons(&p());   // what a new game gives: the tusk in hand, the bow and the flare
    EXPECT_EQ(p().ammo[g_Weapons[2]->ammoSpecs[0]->ammoType], 20);
    EXPECT_EQ(p().ammo[g_Weapons[23]->ammoSpecs[0]->ammoType], 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        if (c.weapon != 0 && c.weapon != 2 && c.weapon != 23) Give({c.weapon}, 10);
        Hold(c.weapon, 20);   // the sample's models take 8 ticks to raise
        const AmmoSpec* spec = g_Weapons[c.weapon]->ammoSpecs[0];
        const int16_t before = spec != nullptr ? p().ammo[spec->ammoType] : 0;
        const int32_t health = creature->ai.Health;
        Spawned().clear();
        g_FrameParity = 0;
        Run({{c.holdFrames, BUTTON_FIRE}});
        EXPECT_EQ(WeaponState(), 4);
        Run({{20, 0}});
        const std::vector<int32_t> expected =
            c.projectile >= 0 ? std::vector<int32_t>{c.projectile} : std::vector<int32_t>{};
        EXPECT_EQ(Spawned(), expected);
        if (spec != nullptr) {
            EXPECT_EQ(before - p().ammo[spec->ammoType], c.used);
        }
        if (c.projectile < 0) EXPECT_LT(creature->ai.Health, health) << "the blow hurts the creature in front";
        else EXPECT_EQ(creature->ai.Health, health);
        EXPECT_TRUE(WeaponState() == 2 || WeaponState() == 3) << WeaponState();
    }
    g_WorldState.tickedCount = 0;
}

TEST_F(WeaponActorTest, ScopeZoomsWithinItsRangeOnceItsHudItemIsUp)
{
    LoadWith({0, 10, 27}, {3203});
    Give({10, 27});
    g_FrameTicks = 1.0f;
    struct Case {
        int32_t weapon;
        float start;
    };
    for (const Case c : {Case{10, 0.2f}, Case{27, 0.7f}}) {
        p().currentWeapon = static_cast<int16_t>(c.weapon);
        p().scope = 0;
        p().viewZoom = 0.0f;
        p().hudItem = HudItemRecord{};
        p().hudItem.itemShown = p().hudItem.itemRequested = -1;
        p().input.held = BUTTON_SNIPER;
        p().input.pressed = BUTTON_SNIPER;
        PlayerUpdateScope(&p());
        p().input.pressed = 0;
        p().input.held = 0;
        EXPECT_EQ(p().scope, 1) << c.weapon;
        EXPECT_FLOAT_EQ(p().zoomTarget, c.start) << c.weapon;
        EXPECT_EQ(p().hudItem.itemShown, 3203);
        // The item rises over 3.75 ticks; the view zoom waits for it.
        int32_t up = 0;
        while (p().hudItem.itemState != 2 && up < 10) {
            EXPECT_FLOAT_EQ(p().viewZoom, 0.0f);
            PlayerUpdateScope(&p());
            ++up;
        }
        EXPECT_EQ(up, 4);
        PlayerUpdateScope(&p());
        EXPECT_GT(p().viewZoom, 0.0f);
    }
    // Jump with forward zooms in by 0.025 a frame up to 1.0; with backward out down to 0.2.
    p().input.held = BUTTON_JUMP | BUTTON_FORWARD;
    const float before = p().zoomTarget;
    PlayerUpdateScope(&p());
    EXPECT_NEAR(p().zoomTarget, before + 0.025f, 1e-6f);
    EXPECT_EQ(p().scope, 2);
    for (int32_t f = 0; f < 40; ++f) PlayerUpdateScope(&p());
    EXPECT_FLOAT_EQ(p().zoomTarget, 1.0f);
    p().input.held = BUTTON_JUMP | BUTTON_BACKWARD;
    for (int32_t f = 0; f < 60; ++f) PlayerUpdateScope(&p());
    EXPECT_FLOAT_EQ(p().zoomTarget, 0.2f);
    // Off: the target is 0 and the view zoom eases down, then snaps to 0 below 0.01.
    p().input.held = BUTTON_SNIPER;
    p().input.pressed = BUTTON_SNIPER;
    PlayerUpdateScope(&p());
    p().input.pressed = 0;
    p().input.held = 0;
    EXPECT_EQ(p().scope, 0);
    int32_t frames = 0;
    while (p().viewZoom > 0.0f && frames < 20) {
        EXPECT_GE(p().viewZoom, 0.005f);
        PlayerUpdateScope(&p());
        ++frames;
    }
    EXPECT_FLOAT_EQ(p().viewZoom, 0.0f);
    EXPECT_EQ(p().hudItem.itemState, 3) << "lowering once the view zoom is 0";
    for (int32_t f = 0; f < 5; ++f) PlayerUpdateScope(&p());
    EXPECT_EQ(p().hudItem.itemState, 0);
}
