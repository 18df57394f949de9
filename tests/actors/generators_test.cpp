// generators_test.cpp -- timed generators: the product named by its type index, the count, the
// limit, the network wait, random items for the player's needs, the weapon switches and
// split-screen parking.
#include "actors/objectclasses.h"
#include "multiplayer/networld.h"
#include "game/gamestate.h"
#include "multiplayer/netsettings.h"
#include "object_world.h"

namespace {

// Every generator spec gets this one type id, so a test with several generators tells them apart
// by placed index, not by id.
constexpr int16_t GENERATOR_ID = 1670;
constexpr int16_t PICKUP_RECORD = T_PICKUP;   // the cartridge's class-8 attribute record

// A generator of the product type index (by default the health pickup 1701 of the sim cartridge)
// with its attribute record.
ObjectTypeSpec Generator(uint8_t flags, int16_t count, int16_t limit,
                         int16_t product = ObjectWorld::SimItemIndex(1701), int32_t kind = 0,
                         float waitMin = 10.0f, float waitMax = 10.0f, int16_t attributes = PICKUP_RECORD)
{
    // The builder fills the generator's class record field by field. Each setter returns the
    // builder, so one line can set several fields. The kind is cast to unsigned only to fit the
    // word setter's parameter.
    datagen::TypeAttributesBuilder a(CLASS_GENERATOR);
    a.ClassFlags(flags).Word(datagen::GENERATOR_KIND, static_cast<uint32_t>(kind));
    a.Short(datagen::GENERATOR_COUNT, count).Short(datagen::GENERATOR_MOST_ALIVE, limit);
    // Both waits default to 10.0. ARandomItemIsWhatThePlayerLacks expects that same 10.0 back on
    // the timer after a production.
    a.Float(datagen::GENERATOR_WAIT_MIN, waitMin).Float(datagen::GENERATOR_WAIT_MAX, waitMax);
    a.Short(datagen::GENERATOR_TYPE, product).Short(datagen::GENERATOR_ATTRIBUTES, attributes);
    // A first key count of 2 replaces ObjectTypeSpec's default of 20 for the generator's model.
    return {GENERATOR_ID, a, datagen::kGeneratorModelKeys, 2};
}

// An item type of the cartridge that no sim level places (a pickup's attribute record).
ObjectTypeSpec Item(int16_t id)
{
    // The record is empty and there are no model keys. The type only has to be among those loaded,
    // so LoadedTypeIndex can name it as a product.
    return {id, datagen::TypeAttributesBuilder(CLASS_SIMPLE), {}};
}

// Walks the simple list from its head. A pickup product is a simple instance, so this counts the
// pickups alive.
int32_t ActiveSimples()
{
    int32_t n = 0;
    for (SimpleInstance* s = g_WorldState.simples.activeHead; s; s = s->next) ++n;
    return n;
}

// The countdown to the next product, kept in the generator's class area.
float WaitTimer(const ActorRecord* g)
{
    return g->ai.classArea.generator.WaitTimer;
}

// Restores the switches and the network and player globals that the tests change, so each test
// starts from one local player with no network flags.
class Generators : public ObjectWorld {
protected:
    // The weapon switches, every one on; tear-down puts the game's back.
    uint8_t* AllWeaponSwitchesOn()
    {
        // The game's switches are copied out before being overwritten. switchesSaved_ then tells
        // TearDown there is something to restore.
        std::memcpy(savedSwitches_, g_GameState.settings.weaponSwitches, sizeof savedSwitches_);
        switchesSaved_ = true;
        // sizeof savedSwitches_ equals the game array's size (see the member's declaration), so
        // every switch byte becomes 1.
        std::memset(g_GameState.settings.weaponSwitches, 1, sizeof savedSwitches_);
        return g_GameState.settings.weaponSwitches;
    }

    // Resets every global a test here may set before the base tear-down runs.
    void TearDown() override
    {
        if (switchesSaved_) std::memcpy(g_GameState.settings.weaponSwitches, savedSwitches_, sizeof savedSwitches_);
        g_NetRemotePlayerCount = 0;
        g_NetGameFlags = 0;
        g_NetGame.pickupFlags = 0;
        g_GameState.settings.localPlayerCount = 1;
        ObjectWorld::TearDown();
    }

private:
    // Sized from the game's own array, so both memcpy calls and the memset cover exactly the
    // switches.
    uint8_t savedSwitches_[sizeof g_GameState.settings.weaponSwitches] = {};
    bool switchesSaved_ = false;
};

// The record names its product by type index; what it makes carries that index and the type's
// id, and the log names the id. An index outside the object types, or a weapon pickup whose
// switch is off, makes nothing.
TEST_F(Generators, TheProductIsTheTypeItsIndexNames)
{
    // All switches go on first, so only the one cleared next can stop a weapon product.
    uint8_t* switches = AllWeaponSwitchesOn();
    switches[5] = 0;   // the switch of pickup 1519
    // Each case gives the product index and the record the generator hands on, the id expected (0
    // when nothing is made), and whether the product is a pooled actor or a simple.
    struct Case {
        int16_t product;       // type index
        int16_t attributes;
        int16_t id;            // the type id made, 0 nothing
        bool actor;
    } cases[] = {
        {T_CREATURE_A, T_CREATURE_A, kTypeIds[T_CREATURE_A], true},
        {T_CREATURE_B, T_CREATURE_B, kTypeIds[T_CREATURE_B], true},
        {SimItemIndex(1701), PICKUP_RECORD, 1701, false},
        {SimItemIndex(1703), PICKUP_RECORD, 1703, false},
        {LoadedTypeIndex(1), PICKUP_RECORD, 0, false},   // 1519, switched off
        {LoadedTypeIndex(2), PICKUP_RECORD, 0, false},   // past the last type
    };
    // Each case loads the level again, so the generator's counters start fresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        // Made inside the loop, so each case reads only its own log. The destructor removes the
        // file.
        ActorLogFile log;
        // Cleared on every round, so the report count after the loop sees only the last case, the
        // index past the last type.
        WorldReports().clear();
        // Types are the generator (position 0) and item 1519 (position 1). So LoadedTypeIndex(1)
        // names 1519 and LoadedTypeIndex(2) is one past the last type loaded.
        LoadObjects({Generator(0, 1, 1, c.product, 0, 10.0f, 10.0f, c.attributes), Item(1519)}, {{0, 40.0f, SIM_Z}});
        ActorRecord* g = Placed(0);
        // Variant 1 turns the generator on; TheCountEndsProductionUnlessUnlimited shows variant 2
        // turns it off.
        React(g, 1);
        Step(70);   // the first wait after loading is 45 to 60 ticks
        // OwnerCounter holds the products alive. Count and limit are both 1, so it can only be 0
        // or 1 here.
        const int32_t made = g->ai.classArea.generator.OwnerCounter;
        EXPECT_EQ(made, c.id ? 1 : 0);
        // The first count checks there is one production line; the second checks that line names
        // the expected id.
        EXPECT_EQ(log.Count(" produces "), c.id ? 1u : 0u);
        EXPECT_EQ(log.Count(" produces " + std::to_string(c.id)), c.id ? 1u : 0u);
        // Both list heads are read, and the case's actor flag picks which one holds the product.
        const auto* slot = static_cast<const PooledActorSlot*>(g_WorldState.actorPool.activeList.head);
        const SimpleInstance* item = g_WorldState.simples.activeHead;
        const ObjectHeader* product = c.actor ? (slot ? &slot->actor.header : nullptr)
                                              : (item ? &item->header : nullptr);
        EXPECT_EQ(product != nullptr, c.id != 0);
        if (!product) continue;
        // The made object keeps the index the record named, and ObjectTypeId maps it back to the
        // cartridge id.
        EXPECT_EQ(product->typeIndex, c.product);
        EXPECT_EQ(ObjectTypeId(product), c.id);
    }
    EXPECT_EQ(CountWorldReports("product type index"), 1) << "the unknown index, once";
}

TEST_F(Generators, TheCountEndsProductionUnlessUnlimited)
{
    // All three have limit 100. The first has count 0 and no flags, the second count 0 with class
    // flag 0x1, the third count 3.
    LoadObjects({Generator(0, 0, 100), Generator(0x1, 0, 100), Generator(0, 3, 100)},
                {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}, {2, 160.0f, SIM_Z}});
    // No React has been sent yet, so nothing may be made.
    Step(100);
    EXPECT_EQ(ActiveSimples(), 0) << "a generator runs only with its bit set";
    for (int32_t i = 0; i < 3; ++i) React(Placed(i), 1);
    Step(300);
    EXPECT_EQ(Placed(0)->ai.classArea.generator.OwnerCounter, 0) << "count 0 never produces";
    // 10 is only this test's lower bound over 300 frames. The limit of 100 is never reached.
    EXPECT_GE(Placed(1)->ai.classArea.generator.OwnerCounter, 10) << "unlimited goes on";
    EXPECT_EQ(Placed(2)->ai.classArea.generator.OwnerCounter, 3);
    // ProductsLeft counts down from the count, reaching 0 after the third product.
    EXPECT_EQ(Placed(2)->ai.classArea.generator.ProductsLeft, 0);
    // Variant 2 turns generator 1 off, so its counter must hold over the next 100 frames.
    React(Placed(1), 2);
    const int32_t made = Placed(1)->ai.classArea.generator.OwnerCounter;
    Step(100);
    EXPECT_EQ(Placed(1)->ai.classArea.generator.OwnerCounter, made) << "switched off";
}

TEST_F(Generators, AtTheLimitTheWaitDoesNotRun)
{
    // Count 5 but limit 1. Once one product is alive, the generator must sit in state 0 with
    // TimeInState held at 0, its wait not running.
    LoadObjects({Generator(0, 5, 1)}, {{0, 40.0f, SIM_Z}});
    ActorRecord* g = Placed(0);
    React(g, 1);
    // 60 frames cover the first wait after loading.
    Step(60);
    EXPECT_EQ(ActiveSimples(), 1);
    EXPECT_EQ(g->ai.State, 0);
    EXPECT_EQ(g->ai.TimeInState, 0.0f);
    // Freeing the product directly drops OwnerCounter to 0 and lets the wait run again.
    FreeSimpleInstance(g_WorldState.simples.activeHead);
    EXPECT_EQ(g->ai.classArea.generator.OwnerCounter, 0);
    Step(30);
    EXPECT_EQ(ActiveSimples(), 1) << "taking the product lets the next come";
}

TEST_F(Generators, TheNetworkWaitShrinksWithMorePlayersAndWeaponsComeAtOnce)
{
    // An open session makes this load a network game. Generator 1's product, LoadedTypeIndex(2),
    // is item 2100, the third type handed in; the weapon checks below act on that generator.
    g_NetSessionOpen = 1;
    LoadObjects({Generator(0, 5, 1), Generator(0, 5, 1, LoadedTypeIndex(2)), Item(2100)},
                {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}});
    ActorRecord* g = Placed(0);
    EXPECT_EQ(WaitTimer(g), 1.0f) << "a network game's timed objects restart when the level loads";
    ASSERT_NE(WorldObjectEntryOf(&g->header), nullptr);
    // The generator is registered as a world object entry, with kind 3.
    EXPECT_EQ(WorldObjectEntryOf(&g->header)->kind, 3);
    struct Case {
        int32_t remote;
        float wait;
    } cases[] = {{0, 50.0f}, {10, 25.0f}, {16, 10.0f}, {30, 10.0f}};
    // Entering state 1 and then state 0 again makes the generator compute a fresh wait for the
    // current remote count. 0 remotes give 50, 10 give 25, and both 16 and 30 give 10.
    for (const Case& c : cases) {
        g_NetRemotePlayerCount = c.remote;
        ActorSetState(g, &g->ai, 1);
        ActorSetState(g, &g->ai, 0);
        EXPECT_FLOAT_EQ(WaitTimer(g), c.wait) << c.remote;
    }
    ActorRecord* weapons = Placed(1);
    // With NET_FLAG_WEAPONS_REMAIN, the weapon generator's fresh wait is 0, while the health
    // generator re-entered just after still waits.
    g_NetGameFlags = NET_FLAG_WEAPONS_REMAIN;
    ActorSetState(weapons, &weapons->ai, 1);
    ActorSetState(weapons, &weapons->ai, 0);
    EXPECT_EQ(WaitTimer(weapons), 0.0f);
    ActorSetState(g, &g->ai, 1);
    ActorSetState(g, &g->ai, 0);
    EXPECT_GT(WaitTimer(g), 0.0f) << "only weapons";
}

// In a network game a generator of health pickups plays only when the game's pick-up flags
// have health on (the host's "Health" setting).
TEST_F(Generators, HealthPickupsFollowTheGamesPickupFlags)
{
    // Each round reloads under its own pickup flags, so ACTOR_IN_PLAY reflects those flags as they
    // stood at load time.
    for (const uint32_t flags : {NET_PICKUP_RELICS, NET_PICKUP_HEALTH}) {
        SCOPED_TRACE(flags);
        g_NetSessionOpen = 1;
        g_NetGame.pickupFlags = flags;
        LoadObjects({Generator(0, 5, 1)}, {{0, 40.0f, SIM_Z}});
        EXPECT_EQ((Placed(0)->flags & ACTOR_IN_PLAY) != 0, flags == NET_PICKUP_HEALTH);
    }
}

TEST_F(Generators, ARandomItemIsWhatThePlayerLacks)
{
    // Flag 0x40, product -1 and kind 2: the item is chosen when production comes, from what the
    // player lacks. Count and limit are 10.
    LoadObjects({Generator(0x40, 10, 10, -1, 2)}, {{0, 40.0f, SIM_Z}});
    ActorRecord* g = Placed(0);
    PlayerRecord* player = PlayersFirst(&g_Players);
    // Health is held in units of 256; 100 * 256 counts as full health here.
    player->health = 100 * 256;
    React(g, 1);
    // State 1 is production, and StepUntil returns the frame it was reached (or -1).
    const int32_t produced = StepUntil(g, 1, 30);
    ASSERT_GT(produced, 0);
    EXPECT_EQ(ActiveSimples(), 0) << "a full-health player gets no health";
    ASSERT_GT(StepUntil(g, 0, 30), 0);
    EXPECT_FLOAT_EQ(WaitTimer(g), 10.0f) << "and the generator waits again";
    // Half health, so the next production must make exactly one of the health items 1701 to 1703.
    player->health = 50 * 256;
    ASSERT_GT(StepUntil(g, 1, 30), 0);
    ASSERT_EQ(ActiveSimples(), 1);
    const int32_t item = g_WorldState.simples.activeHead->header.typeIndex;
    EXPECT_TRUE(item == TypeIndexById(&g_WorldState, 1701) || item == TypeIndexById(&g_WorldState, 1702) ||
                item == TypeIndexById(&g_WorldState, 1703));
}

TEST_F(Generators, WeaponSwitchesGovernWeaponPickups)
{
    // With every switch on except 5, only switch 5 can refuse a pickup in the table. Setting 9
    // explicitly lets the last check show what clearing it does.
    uint8_t* switches = AllWeaponSwitchesOn();
    switches[5] = 0;   // settings byte 53
    switches[9] = 1;   // byte 57
    struct Case {
        int32_t type;
        int32_t allowed;
    } cases[] = {{1519, 0}, {2118, 0}, {2122, 1}, {1522, 1}, {1701, 1}, {1515, 1}};
    // PickupWeaponAllowed takes a pickup's type id. Here 1519 and 2118 are refused, the rest
    // allowed.
    for (const Case& c : cases) EXPECT_EQ(PickupWeaponAllowed(c.type), c.allowed) << c.type;
    switches[9] = 0;
    EXPECT_EQ(PickupWeaponAllowed(1523), 0);
}

TEST_F(Generators, OneLocalPlayerSplitScreenGeneratorsParkElsewhere)
{
    // A generator with flag 0x10 is in play with one local player only when splitScreen is 1.
    // splitScreen is put back after each round because TearDown does not reset it.
    for (const int32_t split : {0, 1}) {
        SCOPED_TRACE(split);
        g_GameState.settings.splitScreen = static_cast<uint8_t>(split);
        g_GameState.settings.localPlayerCount = 1;
        LoadObjects({Generator(0x10, 5, 1)}, {{0, 40.0f, SIM_Z}});
        EXPECT_EQ((Placed(0)->flags & ACTOR_IN_PLAY) != 0, split == 1);
        g_GameState.settings.splitScreen = 0;
    }
}

} // namespace
