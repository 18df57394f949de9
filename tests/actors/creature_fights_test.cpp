// creature_fights_test.cpp -- whole fights between a creature and the player's body, walked frame by
// frame in an open arena: the creature chases the body and strikes, a blow that lands runs into
// the combo and the recover; it steps aside from a body that fires at it; a burning creature runs
// away; one that may pick things up takes a throwable, throws it at the body and comes on. Each
// fight is walked twice from the same seed and must give the same transcript.
#include <algorithm>
#include <cmath>
#include <string>

#include "actors/creatures.h"
#include "actors/throwables.h"
#include "datagen/animation_writer.h"
#include "player/weapons.h"
#include "sim_world.h"

namespace {

// The arena: 24 x 8 cells of plain floor (360 x 120) where creatures see a player up to 2048.
constexpr int32_t ARENA_COLUMNS = 24;
constexpr int32_t ARENA_ROWS = 8;
constexpr float ARENA_Z = 60.0f;
constexpr float MELEE_REACH = 110.0f;   // beyond the arrival distance of a chase (102.4)
constexpr int32_t MELEE = 14;
constexpr int32_t COMBO = 19;
constexpr int32_t RECOVER = 20;
constexpr int32_t DODGE_LEFT = 8;
constexpr int32_t DODGE_RIGHT = 9;
const std::array<float, 6> kBox = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
const std::array<float, 6> kRock = {-5.0f, 0.0f, -5.0f, 5.0f, 8.0f, 5.0f};

datagen::MeshSpec ArenaMesh()
{
    datagen::MeshSpec m;
    m.columns = ARENA_COLUMNS;
    m.rows = ARENA_ROWS;
    for (int32_t i = 0; i < ARENA_COLUMNS * ARENA_ROWS; ++i) {
        m.cellGroups.push_back(0);
        m.cellFlags.push_back(0);
        m.cellMasks.push_back(1);
    }
    m.groups.resize(1);
    m.groups[0].sightRange = 2150.4f;
    return m;
}

uint16_t ArenaRegion(float x, float z)
{
    return static_cast<uint16_t>(datagen::MeshRegionIndex(ArenaMesh(), static_cast<int32_t>(x / SIM_CELL),
                                                           static_cast<int32_t>(z / SIM_CELL), 0));
}

// The three-bone chain the animations below move: the root (on a translation track when it
// travels), a body turned by the rotation track 40 above it, and a bone 40 above that.
datagen::AnimationWriter Chain(int32_t keys, bool travels = false)
{
    datagen::BoneConstantSpec above;
    above.translation = {0.0f, 0.0f, 40.0f};
    datagen::AnimationWriter w;
    w.Keys(keys).Bone(travels ? 0 : -1, -1).Bone(-1, 0, above).Bone(-1, -1, above);
    return w;
}

// A second-long loop whose root travels `travel` forward, along the model's -y (the run, the flight).
datagen::Bytes Travel(float travel)
{
    constexpr int32_t keys = 16;
    std::vector<std::array<float, 3>> root;
    std::vector<std::array<float, 4>> body;
    for (int32_t k = 0; k < keys; ++k) {
        root.push_back({0.0f, -travel * static_cast<float>(k) / (keys - 1), 0.0f});
        body.push_back({0.0f, 0.0f, 0.0f, 1.0f});
    }
    datagen::AnimationWriter w = Chain(keys, true);
    w.Header(4, 0xFFFF, 1, 1, 15.0f);
    w.Translation(root).Rotation(body).Codec(0, 12, 8, 1);
    return w.Build();
}

// A blow of 14 keys whose middle key deals 6 points within 200 units (area damage, event 3).
datagen::Bytes Blow()
{
    constexpr int32_t keys = 14;
    std::vector<std::array<float, 4>> body;
    for (int32_t k = 0; k < keys; ++k) {
        const float half = 0.45f * std::sin(static_cast<float>(k) / (keys - 1) * 3.14159265f);
        body.push_back({std::sin(half), 0.0f, 0.0f, std::cos(half)});
    }
    datagen::AnimEventSpec hit;
    hit.id = 3;
    hit.key = keys / 2;
    hit.parameter1 = (6 * 256) << 16 | static_cast<int32_t>(200.0f / 0.04f);
    hit.parameter2 = 40;
    datagen::AnimationWriter w = Chain(keys);
    w.Header(0, 0xFFFF, 0, 0, 15.0f).Event(hit);
    w.Rotation(body).Codec(1, 14);
    return w.Build();
}

// A still loop of `keys` keys (idle, recover, dodges, pick-up).
datagen::Bytes Still(int32_t keys)
{
    std::vector<std::array<float, 4>> body(static_cast<size_t>(keys), {0.0f, 0.0f, 0.0f, 1.0f});
    datagen::AnimationWriter w = Chain(keys);
    w.Header(0, 0xFFFF, 0, 0, 15.0f);
    w.Rotation(body).Codec(1, 14);
    return w.Build();
}

// An alert kind-1 fighter with an idle, a run, the melee blow with its combo and recover, a flight
// and the dodges (when asked), and pick-up bits.
datagen::TypeAttributesBuilder Fighter(bool dodges, uint32_t pickUpBits = 0)
{
    datagen::TypeAttributesBuilder b(CLASS_CREATURE);
    b.Kinds(1, 0, 0).ClassFlags(0).Health(1000).Size(10.0f, 50.0f);
    for (int32_t mask : {MASK_IDLE, MASK_RUN, MASK_MELEE, MASK_COMBO, MASK_FLEE}) b.Mask(mask, 0x1);
    if (dodges) b.Mask(MASK_DODGE, 0x1);
    b.Float(76, MELEE_REACH).Word(72, pickUpBits);
    return b;
}

// The creature's animations by key (sorted).
const std::vector<int32_t> kFighterKeys = {1, 2010, 2700, 4000, 5000, 8000, 8100, 10000};

class Fights : public SimWorld {
protected:
    void SetUp() override
    {
        SimWorld::SetUp();
        g_ArenaLevel = 0;
        g_CurrentLevelId = 0;
        g_TotemObjective = TotemObjective{};
    }

    static datagen::InstanceRow At(uint16_t type, float x, float z, int16_t yaw = 0)
    {
        datagen::InstanceRow r = Row(type, x, 0.0f, z, ArenaRegion(x, z));
        r.yaw = yaw;
        return r;
    }

    // The player starts at `bodyX`; the creature (and a throwable when asked) are placed by x.
    void Load(const datagen::TypeAttributesBuilder& creature, float bodyX, float creatureX, float throwableX = -1.0f)
    {
        datagen::CartridgeSpec s = SimCartridge({});
        s.intelligence[T_CREATURE_A] = creature.Spec();
        s.intelligence[T_PROP] = datagen::TypeAttributesBuilder(CLASS_THROWABLE).Size(5.0f, 8.0f).Spec();
        s.objectTypes[T_CREATURE_A].objectIndex = datagen::AnimObjectIndex(
            kBox, T_CREATURE_A, 1.0f, kFighterKeys, datagen::BoneChain(3),
            {Still(30), Travel(60.0f), Travel(60.0f), Blow(), Still(12), Still(10), Still(10), Still(16)});
        s.objectTypes[T_PROP].objectIndex =
            datagen::AnimObjectIndex(kRock, T_PROP, 1.0f, {THROWABLE_KEY_IDLE, THROWABLE_KEY_CARRIED, THROWABLE_KEY_THROWN});
        std::vector<datagen::InstanceRow> rows = {At(T_PLAYER, bodyX, ARENA_Z), At(T_CREATURE_A, creatureX, ARENA_Z)};
        if (throwableX >= 0.0f) rows.push_back(At(T_PROP, throwableX, ARENA_Z));
        s.levels[0].collision = datagen::BuildCollisionEntry(ArenaMesh());
        s.levels[0].animatedInstances = datagen::AnimatedInstancesEntry(rows);
        LoadSim(s);
        player_ = PlayersFirst(&g_Players);
        ASSERT_NE(player_, nullptr);
        player_->cameraMode = 1;
        player_->state = 2;
        // The body only counts the hits it takes.
        Body()->ai.TakeDamage = SimRecordHit;
        Body()->ai.Health = 100000;
    }

    // The hits the body took, and those of them from a source.
    int32_t BodyHits(const ObjectHeader* source = nullptr, int32_t amount = 0) const
    {
        int32_t n = 0;
        for (const SimHit& h : SimHits())
            n += h.victim == &player_->body && (!source || h.damage.Source == source) && (!amount || h.damage.Amount == amount);
        return n;
    }

    ActorRecord* Creature() { return Placed(0); }
    ActorRecord* Body() { return &player_->body; }

    // Keeps the body where the script puts it: at x on the arena's middle line, standing still.
    void HoldBody(float x)
    {
        ActorRecord* b = Body();
        b->header.position[0] = x;
        b->header.position[1] = 0.0f;
        b->header.position[2] = ARENA_Z;
        b->header.region = RegionByIndex(&g_WorldState, ArenaRegion(x, ARENA_Z));
        b->velocity[0] = b->velocity[1] = b->velocity[2] = 0.0f;
    }

    // Walks frames with the body held at x; stops early when `until` holds.
    template <typename Until>
    int32_t Walk(int32_t frames, float bodyX, Until until)
    {
        for (int32_t f = 0; f < frames; ++f) {
            HoldBody(bodyX);
            Step(1);
            if (until()) return f + 1;
        }
        return frames;
    }
    int32_t Walk(int32_t frames, float bodyX)
    {
        return Walk(frames, bodyX, [] { return false; });
    }

    // The states the creature switched to, in order.
    std::vector<int32_t> CreatureStates() const
    {
        std::vector<int32_t> states;
        const uint32_t serial = const_cast<Fights*>(this)->Creature()->serial >> 10;
        for (const SimTransition& t : Transcript())
            if (t.serial == serial) states.push_back(t.to);
        return states;
    }

    static bool Has(const std::vector<int32_t>& states, int32_t state)
    {
        return std::find(states.begin(), states.end(), state) != states.end();
    }

    // The states of the creature as a string ("4 14 19 ..."), for failure messages.
    std::string StatesText() const
    {
        std::string s;
        for (int32_t state : CreatureStates()) s += std::to_string(state) + " ";
        return s;
    }

    // Runs a fight twice from one seed and checks that both runs give one transcript.
    template <typename FightFn>
    std::vector<SimTransition> Twice(FightFn fight)
    {
        g_RandomState = 99;
        fight();
        const std::vector<SimTransition> first = Transcript();
        TearDown();
        SetUp();
        g_RandomState = 99;
        fight();
        EXPECT_EQ(Transcript(), first) << "the same seed gives the same fight";
        return first;
    }

    PlayerRecord* player_ = nullptr;
};

TEST_F(Fights, TheCreatureChasesTheBodyStrikesAndALandedBlowRunsIntoTheCombo)
{
    int32_t hits = 0;
    Twice([&] {
        Load(Fighter(false), 300.0f, 40.0f);
        const float start = Creature()->header.position[0];
        // It runs at the body (state 4) and closes in.
        Walk(400, 300.0f, [&] { return Creature()->ai.State == MELEE; });
        ASSERT_EQ(Creature()->ai.State, MELEE) << StatesText();
        EXPECT_GT(Creature()->header.position[0], start + 100.0f) << "it ran at the body";
        Walk(300, 300.0f);
        hits = BodyHits(&Creature()->header);
    });
    const std::vector<int32_t> states = CreatureStates();
    EXPECT_TRUE(Has(states, CS_RUN)) << StatesText();
    EXPECT_TRUE(Has(states, COMBO)) << "a blow that lands goes on into the combo: " << StatesText();
    EXPECT_TRUE(Has(states, RECOVER)) << StatesText();
    EXPECT_GT(hits, 1) << "the blows hurt the body";
}

TEST_F(Fights, TheCreatureDodgesABodyThatFiresAtIt)
{
    Twice([&] {
        datagen::TypeAttributesBuilder dodger = Fighter(true);
        dodger.Aggression(255);
        Load(dodger, 330.0f, 40.0f);
        // The body faces the creature with its trigger held and ammunition in hand; the creature
        // runs at it down its line of fire.
        int32_t weapon = 0;
        int32_t type = -1;
        // (a weapon whose count shows what it holds: not the blade wheel, which counts none)
        for (; weapon < WEAPON_COUNT && type < 0; ++weapon) {
            const AmmoChoice ammo = WeaponAmmoSpec(player_, weapon);
            if (!ammo.spec) continue;
            player_->ammo[ammo.spec->ammoType] = 50;
            if (WeaponAmmoCount(player_, weapon) >= 1) type = ammo.spec->ammoType;
            else player_->ammo[ammo.spec->ammoType] = 0;
        }
        ASSERT_GE(type, 0);
        player_->currentWeapon = static_cast<int16_t>(weapon - 1);
        player_->pendingWeapon = player_->currentWeapon;   // the weapon actor keeps it in hand
        player_->ammo[type] = 50;
        player_->fireHold = 1;
        Body()->yaw = MATH_PI * 0.5f;   // facing -x, down the arena at the creature
        Walk(300, 330.0f, [&] { return Creature()->ai.State == DODGE_LEFT || Creature()->ai.State == DODGE_RIGHT; });
    });
    const std::vector<int32_t> states = CreatureStates();
    EXPECT_TRUE(Has(states, DODGE_LEFT) || Has(states, DODGE_RIGHT)) << StatesText();
}

TEST_F(Fights, ABurningCreatureRunsAwayFromTheBody)
{
    Twice([&] {
        Load(Fighter(false), 330.0f, 40.0f);
        Walk(20, 330.0f);
        ASSERT_EQ(Creature()->ai.State, CS_RUN) << StatesText();
        // Set alight on its way: it turns and flees (state 6), opening the distance while it burns.
        Creature()->ai.BurnTime = 90.0f;
        const float before = std::fabs(Creature()->header.position[0] - 330.0f);
        Walk(60, 330.0f);
        EXPECT_EQ(Creature()->ai.State, CS_FLEE) << StatesText();
        EXPECT_GT(std::fabs(Creature()->header.position[0] - 330.0f), before + 30.0f) << "it runs away";
        // The fire out, it comes back at the body.
        Walk(200, 330.0f, [&] { return Creature()->ai.State == MELEE; });
        EXPECT_EQ(Creature()->ai.State, MELEE) << StatesText();
    });
    EXPECT_TRUE(Has(CreatureStates(), CS_FLEE)) << StatesText();
}

TEST_F(Fights, TheCreaturePicksUpTheThrowableThrowsItAtTheBodyAndComesOn)
{
    std::vector<int32_t> throwableStates;
    Twice([&] {
        Load(Fighter(false, 0x40), 320.0f, 40.0f, 100.0f);
        ActorRecord* rock = Placed(1);
        ASSERT_EQ(rock->ai.State, THROWABLE_IDLE);
        bool carried = false;
        bool thrown = false;
        bool hit = false;
        Walk(600, 320.0f, [&] {
            carried |= rock->ai.State == THROWABLE_CARRIED;
            thrown |= rock->ai.State == THROWABLE_THROWN;
            hit |= BodyHits(&rock->header, THROWABLE_HIT_DAMAGE) > 0;
            return hit && Creature()->ai.State == MELEE;
        });
        EXPECT_TRUE(carried) << "picked up, the throwable is carried";
        EXPECT_TRUE(thrown);
        // Once it flew clear of the thrower, neither side keeps the link.
        EXPECT_EQ(CreatureAreaOf(&Creature()->ai)->Held, nullptr);
        EXPECT_EQ(HolderOf(&rock->ai), nullptr);
        EXPECT_TRUE(hit) << "the throw hurts the body";
        EXPECT_EQ(BodyHits(&rock->header), BodyHits(&rock->header, THROWABLE_HIT_DAMAGE)) << "5 points a hit";
    });
    const std::vector<int32_t> states = CreatureStates();
    const auto pickUp = std::find(states.begin(), states.end(), CS_PICK_UP);
    ASSERT_NE(pickUp, states.end()) << StatesText();
    EXPECT_NE(std::find(pickUp, states.end(), MELEE), states.end()) << "after the throw it comes on: " << StatesText();
}

} // namespace
