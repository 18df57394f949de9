// objects_test.cpp -- actors (creation, flags, serials, the pool and its owner counters, ground
// alignment, the matrix), the object queries, simple instances and the matrix pool.
#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "level_fixture.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "support/kept_global.h"

namespace {

using namespace datagen;

// Every case below runs against this fixture: a loaded game whose level 1 floor is a slope, whose
// prop type has a four-animation model with scale 2, and with the arena level at 0, so the smaller
// active-actor limit applies.
class Objects : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // The world's own handling of actors: the creature class stays out of it.
        g_ObjectClasses[CLASS_CREATURE] = nullptr;
        CartridgeSpec spec = Spec();
        // Level 1 slopes up along x: half a unit of rise per unit.
        MeshSpec slope = FlatMesh();
        // The floor is a 5 by 5 grid of heights indexed row * 5 + column, and every row gets the
        // same values, so height changes only along the columns: index 7 (row 1, column 2) gets 2
        // * 256 = 512.
        slope.floor.assign(25, 0);
        for (int32_t r = 0; r <= 4; ++r) {
            for (int32_t c = 0; c <= 4; ++c) slope.floor[static_cast<size_t>(r * 5 + c)] = c * 256;
        }
        // Only level 1 takes the slope; level 0 keeps the spec's own collision, which the
        // ground-quaternion case reads as flat.
        spec.levels[1].collision = BuildCollisionEntry(slope);
        // The prop's model: keys 100, 200 (twice) and 300, scale factor 2.
        const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
        // The factor 2 multiplies a spawn's scale: a y scale of 1.5 comes out as 3 and the
        // untouched x scale as 2.
        spec.objectTypes[T_PROP].objectIndex = AnimObjectIndex(box, T_PROP, 2.0f, {100, 200, 200, 300});
        LoadGame(spec);
        g_ArenaLevel = 0;
    }

    // Builds init arguments for a type index, with its id from kTypeIds and its attributes from
    // the loaded world's table; flags stay at their default unless the caller sets them.
    ActorInitArgs Args(uint16_t type, float x, float y, float z, CollisionRegion* region) const
    {
        ActorInitArgs a;
        a.typeIndex = type;
        a.typeId = kTypeIds[type];
        a.attributes = TypeAttributesAt(&g_WorldState, type);
        a.region = region;
        a.position[0] = x;
        a.position[1] = y;
        a.position[2] = z;
        return a;
    }

    // The owner counter is optional; with nullptr the spawned actor counts into nothing.
    SpawnArgs Spawn(int32_t* counter = nullptr) const
    {
        SpawnArgs s;
        s.typeId = kTypeIds[T_PROP];
        s.attributes = TypeAttributesAt(&g_WorldState, T_PROP);
        s.ownerCounter = counter;
        // A view box around the origin.
        return s;
    }
};

TEST_F(Objects, FloorSnapLiftsOrDropsOnlyWithinTheSnapHeight)
{
    struct Case {
        float y;
        uint32_t flags;
        bool region;
        float expected;
    };
    // Region 0's floor is at height 0: 51.1 above it is pulled down and 51.2 is not, so the snap
    // reach lies between them; -10 is lifted to the floor; a fixed actor or one with no region
    // keeps its y.
    const Case cases[] = {{51.1f, 0, true, 0.0f},     {51.2f, 0, true, 51.2f}, {-10.0f, 0, true, 0.0f},
                          {10.0f, ACTOR_FIXED, true, 10.0f}, {10.0f, 0, false, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        ActorRecord actor{};
        ActorInitArgs a = Args(T_PROP, 3.0f, c.y, 3.0f, c.region ? RegionByIndex(&g_WorldState, 0) : nullptr);
        a.flags = c.flags;
        ActorInit(&actor, a);
        EXPECT_FLOAT_EQ(actor.header.position[1], c.expected);
    }
}

TEST_F(Objects, InitFlagsFollowTheClassAndUnknownTypesChangeNothing)
{
    struct Case {
        uint16_t type;
        uint32_t flags;
        uint32_t set;
        uint32_t clear;
    };
    // For each type, set lists bits that must come out on and clear lists bits that must come out
    // off; a fixed creature loses root motion, a static type gets no model, and a prop loses the
    // blending bit it came in with.
    const Case cases[] = {
        {T_CREATURE_A, 0, ACTOR_IN_PLAY | ACTOR_ACTIVE | ACTOR_COLLIDES | ACTOR_ROOT_MOTION | ACTOR_MODEL_LOADED, 0},
        {T_CREATURE_A, ACTOR_FIXED, ACTOR_COLLIDES | ACTOR_MODEL_LOADED, ACTOR_ROOT_MOTION},
        {T_STATIC, 0, ACTOR_COLLIDES, ACTOR_ROOT_MOTION | ACTOR_MODEL_LOADED},
        {T_PROP, ACTOR_BLENDING, ACTOR_ACTIVE, ACTOR_BLENDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ActorRecord actor{};
        ActorInitArgs a = Args(c.type, 0, 0, 0, nullptr);
        a.flags = c.flags;
        ActorInit(&actor, a);
        EXPECT_EQ(actor.flags & c.set, c.set);
        EXPECT_EQ(actor.flags & c.clear, 0u);
        EXPECT_EQ(actor.header.objectClass, OBJECT_ACTOR);
        EXPECT_EQ(actor.effectsMask, ACTOR_EFFECTS_AT_INIT);
        EXPECT_EQ(actor.ai.Flags, AI_AT_START);
        EXPECT_EQ(actor.ai.State, -1);
        EXPECT_EQ(actor.ai.Pose, ActorBuildMatrix);
    }
    // With neither a known index nor a known id, the record is left as it was except that the
    // model-loaded bit is cleared: 0x12345678 keeps every other bit and the object class stays 0.
    ActorRecord untouched{};
    untouched.flags = 0x12345678;
    ActorInitArgs unknown = Args(T_PROP, 0, 0, 0, nullptr);
    unknown.typeIndex = -1;
    unknown.typeId = 4321;
    ActorInit(&untouched, unknown);
    EXPECT_EQ(untouched.flags, 0x12345678u & ~ACTOR_MODEL_LOADED);
    EXPECT_EQ(untouched.header.objectClass, 0);
    // A model found by its id: the view box is the model's box at the actor's place.
    ActorRecord placed{};
    ActorInitArgs byId = Args(T_PROP, 100.0f, 0.0f, 0.0f, nullptr);
    // An index of -1 with a valid id still finds the prop, fills in its index and counts its four
    // animation keys (100, 200, 200, 300).
    byId.typeIndex = -1;
    ActorInit(&placed, byId);
    EXPECT_EQ(placed.header.typeIndex, T_PROP);
    EXPECT_EQ(placed.animationCount, 4);
    EXPECT_FLOAT_EQ(placed.viewBox[0], 90.0f);
    EXPECT_FLOAT_EQ(placed.viewBox[3], 110.0f);
}

TEST_F(Objects, AnimationsAreFoundByKeyAndModelsGiveTheirScale)
{
    ActorRecord actor{};
    ActorInit(&actor, Args(T_PROP, 0, 0, 0, nullptr));
    // The third argument is an index not to return, and -1 excludes none; key 200 sits at indices
    // 1 and 2, so excluding one gives the other.
    EXPECT_EQ(AnimFindByKey(&actor, 100, -1), 0);
    EXPECT_EQ(AnimFindByKey(&actor, 300, -1), 3);
    EXPECT_EQ(AnimFindByKey(&actor, 200, 1), 2) << "the other index of a shared key";
    EXPECT_EQ(AnimFindByKey(&actor, 200, 2), 1);
    EXPECT_EQ(AnimFindByKey(&actor, 250, -1), -1);
    // Loading by key 300 succeeds with 0 and points both the AI's and the player's animation index
    // at its slot 3.
    EXPECT_EQ(ActorLoadModel(&actor, 300), 0);
    EXPECT_EQ(actor.ai.AnimIndex, 3);
    EXPECT_EQ(actor.player.requestedIndex, 3);
    // Without the model-loaded bit every lookup fails, even for a key the model has.
    actor.flags &= ~ACTOR_MODEL_LOADED;
    EXPECT_EQ(AnimFindByKey(&actor, 100, -1), -1) << "no model";

    SpawnArgs args;
    args.typeId = kTypeIds[T_PROP];
    args.scale[1] = 1.5f;
    ActorRecord* spawned = ActorSpawnFromModel(&g_WorldState.actorPool, args);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->header.attributes, TypeAttributesAt(&g_WorldState, T_PROP));
    EXPECT_FLOAT_EQ(spawned->scale[0], 2.0f);
    EXPECT_FLOAT_EQ(spawned->scale[1], 3.0f);
    // An id missing from the type table gives no actor.
    args.typeId = 4321;
    EXPECT_EQ(ActorSpawnFromModel(&g_WorldState.actorPool, args), nullptr);
}

TEST_F(Objects, SerialsCycleBelowTheWrap)
{
    // Starting one below 0x3FFFFE, the counter hands out 0x3FFFFE and then starts again at
    // 0x380000; 0x3FFFFF is never returned.
    ActorSerialReset(0x3FFFFD);
    EXPECT_EQ(ActorNextSerial(), 0x3FFFFEu);
    EXPECT_EQ(ActorNextSerial(), 0x380000u);
    EXPECT_EQ(ActorNextSerial(), 0x380001u);
}

TEST_F(Objects, PoolLimitsThreeActiveOutsideArenasAndThirtyTwoInOne)
{
    ActorPool& pool = g_WorldState.actorPool;
    // Outside an arena only three actors may be active, so the fourth spawn is refused.
    for (int32_t i = 0; i < 3; ++i) ASSERT_NE(ActorSpawn(&pool, Spawn()), nullptr) << i;
    EXPECT_EQ(ActorSpawn(&pool, Spawn()), nullptr);
    // In an arena the same pool fills to ACTOR_POOL_SIZE, counting the three already there.
    g_ArenaLevel = 1;
    for (int32_t i = 3; i < ACTOR_POOL_SIZE; ++i) ASSERT_NE(ActorSpawn(&pool, Spawn()), nullptr) << i;
    EXPECT_EQ(ActorSpawn(&pool, Spawn()), nullptr);
    EXPECT_EQ(ActorPoolActiveCount(&pool), ACTOR_POOL_SIZE);
    ActorRecord* spawned = &pool.slots[0].actor;
    EXPECT_EQ(spawned->flags & ACTOR_SPAWNED, ACTOR_SPAWNED);
    SpawnArgs noAttributes = Spawn();
    noAttributes.attributes = nullptr;
    g_ArenaLevel = 0;
    EXPECT_EQ(ActorSpawn(&pool, noAttributes), nullptr);
}

TEST_F(Objects, OwnerCountersAreGivenUpExactlyOnce)
{
    ActorPool& pool = g_WorldState.actorPool;
    // The first box holds every place the actors can be; the second is a unit cube far from the
    // origin, where these spawns sit, so culling with it puts every actor outside.
    const float everywhere[6] = {-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f};
    const float nowhere[6] = {1e8f, 1e8f, 1e8f, 1e8f + 1, 1e8f + 1, 1e8f + 1};
    int32_t count = 0;
    // Dead but visible: the counter goes at the next cull, the actor stays.
    ActorRecord* a = ActorSpawn(&pool, Spawn(&count));
    ASSERT_NE(a, nullptr);
    // A spawn with a counter adds one to it.
    EXPECT_EQ(count, 1);
    a->ai.Health = 0;
    ActorPoolCull(&pool, everywhere);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ActorPoolActiveCount(&pool), 1);
    // A second cull and a release after the counter was given up leave it at 0, so each actor
    // takes its one away only once.
    ActorPoolCull(&pool, everywhere);
    ActorRelease(a);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ActorPoolActiveCount(&pool), 0);
    // Outside the visible world: released, counter given up.
    ActorRecord* b = ActorSpawn(&pool, Spawn(&count));
    ASSERT_NE(b, nullptr);
    // An actor outside the box is released at once, its counter drops and its health is set to 0.
    ActorPoolCull(&pool, nowhere);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ActorPoolActiveCount(&pool), 0);
    EXPECT_EQ(b->ai.Health, 0);
    // Released by its owner; a second release is refused and reported.
    ActorRecord* c = ActorSpawn(&pool, Spawn(&count));
    // The first release gives the counter up; the second finds the slot already free, leaves the
    // counter alone and files one report under the ActorRelease name.
    ActorRelease(c);
    EXPECT_EQ(count, 0);
    ActorRelease(c);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CountWorldReports("ActorRelease"), 1);
    // An actor from the level's own array is no pool slot, so releasing it is also refused and
    // reported.
    ActorRelease(&g_WorldState.levelActors[0]);
    EXPECT_EQ(CountWorldReports("ActorRelease"), 2);
    // A spawner that goes away takes the counter it kept for its children with it.
    ActorRecord* parent = ActorSpawn(&pool, Spawn());
    // A word of the class area past what the prop class keeps there.
    int32_t* inParent = reinterpret_cast<int32_t*>(parent->ai.classArea.raw + CLASS_AREA_SIZE - 8);
    ActorRecord* child = ActorSpawn(&pool, Spawn(inParent));
    // The child's spawn added one to the word inside the parent's record.
    EXPECT_EQ(*inParent, 1);
    // Releasing the parent must cut the child loose from that word, so the child's later release
    // writes nothing into memory the pool may have handed on.
    ActorRelease(parent);
    *inParent = 7;   // the record's bytes belong to whoever takes the slot next
    ActorRelease(child);
    EXPECT_EQ(*inParent, 7) << "the child no longer counts into the released record";
}

TEST_F(Objects, MatricesKeepActorsWithinTheWorldLimit)
{
    ActorRecord actor{};
    // At x = 30000 the actor is past the limit of 20000; building the matrix pulls both the stored
    // position and the matrix translation (elements 12 to 14) back to it.
    ActorInit(&actor, Args(T_PROP, 30000.0f, 0.0f, 0.0f, nullptr));
    actor.yaw = 0.0f;
    ActorBuildMatrix(&actor, &actor.ai);
    EXPECT_FLOAT_EQ(actor.header.position[0], 20000.0f);
    EXPECT_FLOAT_EQ(actor.matrix[12], 20000.0f);
    EXPECT_FLOAT_EQ(actor.matrix[13], 0.0f);
}

TEST_F(Objects, GroundQuaternionsFlatCreatureAndPlayer)
{
    WorldState& w = g_WorldState;
    float q[4];
    ActorRecord flat{};
    ActorInit(&flat, Args(T_CREATURE_A, 3.0f, 0.0f, 3.0f, RegionByIndex(&w, 0)));
    // On a flat floor the rotation is the identity, so w is 1.
    ComputeGroundQuat(q, &flat);
    EXPECT_FLOAT_EQ(q[3], 1.0f);

    // Loading level 1 swaps in the sloped floor, and region 0 now belongs to it.
    ASSERT_TRUE(LoadLevel(&w, 1, 0));
    CollisionRegion* sloped = RegionByIndex(&w, 0);
    // A rise of 0.5 per unit gives a tilt of atan(0.5), about 0.4636 radians, so the expected w is
    // cos(0.2318), about 0.9733, and the z part about 0.2298.
    const float tilt = std::atan(0.5f);
    ActorRecord creature{};
    ActorInit(&creature, Args(T_CREATURE_A, 3.0f, 0.0f, 3.0f, sloped));
    ComputeGroundQuat(q, &creature);
    EXPECT_NEAR(q[3], std::cos(tilt / 2), 1e-4f);
    EXPECT_NEAR(q[1], 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(q[2]), std::sin(tilt / 2), 1e-4f) << "tilted about z for a slope along x";
    ActorRecord body{};
    ActorInitArgs a = Args(T_PLAYER, 3.0f, 0.0f, 3.0f, sloped);
    a.flags = ACTOR_PLAYER_BODY;
    ActorInit(&body, a);
    float p[4];
    ComputeGroundQuat(p, &body);
    // The angle is 2 * acos(w); fmin keeps acos inside its domain if rounding pushes w just above
    // 1.
    const float bodyTilt = 2.0f * std::acos(std::fmin(1.0f, p[3]));
    EXPECT_LT(bodyTilt, tilt * 0.9f) << "a player leans less than the floor";
    EXPECT_GT(bodyTilt, 0.0f);
    // Fixed actors and riders stay upright.
    creature.flags |= ACTOR_FIXED;
    ComputeGroundQuat(q, &creature);
    EXPECT_FLOAT_EQ(q[3], 1.0f);
}

TEST_F(Objects, QueriesAnswerByClass)
{
    // The header points at a scratch attribute record that set rebuilds from zero for each case,
    // so no field carries over from one class to the next.
    TypeAttributes a{};
    ObjectHeader o{};
    o.attributes = &a;
    // Floats go in at the given byte offsets, and the word at offset 20 selects variants within
    // some classes.
    auto set = [&](int32_t objectClass, std::initializer_list<std::pair<int32_t, float>> floats, uint32_t word20 = 0) {
        a = TypeAttributes{};
        a.objectClass = objectClass;
        for (const auto& f : floats) AttrSetFloat(&a, f.first, f.second);
        AttrSetWord(&a, 20, word20);
    };
    struct Case {
        int32_t objectClass;
        uint32_t word20;
        float height;
        float radius;
        float eye;
        uint32_t collidable;
    };
    // Each row lists the expected height, radius, eye height and collidable answer for one class;
    // 102.4, 122.88 and the later 81.92 are constants of the queries themselves, not field values,
    // since every field holds its own offset.
    const Case cases[] = {
        {0, 0x2, 28, 24, 0, 0x2}, {1, 0, 48, 40, 44, 0},  {2, 0, 0, 28, 0, 0},   {3, 0, 0, 0, 0, 0},
        {4, 0, 48, 40, 44, 0},    {5, 0, 28, 24, 24, 0},  {6, 0, 102.4f, 0, 0, 0}, {7, 0, 32, 28, 0, 0},
        {8, 0, 28, 24, 0, 1},     {8, 0x1, 122.88f, 24, 0, 1}, {9, 0, 0, 0, 0, 0}, {10, 0, 28, 24, 0, 0},
        {11, 0, 48, 40, 44, 1},   {12, 0x1, 28, 24, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectClass);
        // Each float field holds its own offset, so the answer names the field read.
        set(c.objectClass, {{24, 24}, {28, 28}, {32, 32}, {40, 40}, {44, 44}, {48, 48}}, c.word20);
        EXPECT_FLOAT_EQ(ObjectHeight(&o), c.height);
        EXPECT_FLOAT_EQ(ObjectRadius(&o), c.radius);
        EXPECT_FLOAT_EQ(ObjectEyeHeight(&o), c.eye);
        EXPECT_EQ(ObjectIsCollidable(&o), c.collidable);
    }
    set(8, {{28, 28}});
    EXPECT_FLOAT_EQ(ObjectRadius(&o), 81.92f) << "class 8 without a radius";
    set(2, {{28, 10}, {32, 30}, {40, 20}});
    AttrSetWord(&a, 24, 2);
    EXPECT_FLOAT_EQ(ObjectRadius(&o), 1.42f * 30.0f);
    // A dead creature reports its dead height.
    ActorRecord dead{};
    ActorInit(&dead, Args(T_CREATURE_A, 0, 0, 0, nullptr));
    // The creature's attributes are copied before being changed, so the loaded table stays as it
    // was for later cases.
    TypeAttributes creature = *dead.header.attributes;
    AttrSetFloat(&creature, 52, 12.0f);
    dead.header.attributes = &creature;
    EXPECT_FLOAT_EQ(ObjectHeight(&dead.header), 80.0f);
    dead.ai.Health = 0;
    // While alive the normal height gives 80; at zero health the dead height at offset 52 is read
    // instead.
    EXPECT_FLOAT_EQ(ObjectHeight(&dead.header), 12.0f);
}

TEST_F(Objects, OnGroundAndOnPlatformLimits)
{
    WorldState& w = g_WorldState;
    ObjectHeader o{};
    o.region = RegionByIndex(&w, 0);
    o.position[0] = o.position[2] = 3.0f;
    // On the flat region an object 0.512 above the floor still counts as on the ground, and 0.513
    // does not.
    o.position[1] = 0.512f;
    EXPECT_EQ(ObjectIsOnGround(&o), 1);
    o.position[1] = 0.513f;
    EXPECT_EQ(ObjectIsOnGround(&o), 0);

    ActorRecord platform{};
    ActorInit(&platform, Args(T_PLATFORM, 0.0f, 10.0f, 0.0f, nullptr));
    ActorRecord rider{};
    // The rider is 5.12 above the platform's origin and counts as standing on it; at 5.13 it no
    // longer does.
    ActorInit(&rider, Args(T_CREATURE_A, 0.0f, 15.12f, 0.0f, nullptr));
    rider.standingOn = &platform.header;
    EXPECT_EQ(ActorPlatformUnder(&rider.header), &platform.header);
    rider.header.position[1] = 15.13f;
    EXPECT_EQ(ActorPlatformUnder(&rider.header), nullptr);
    // A copy of the platform's attributes lies outside the loaded attribute table, so the rider is
    // not matched to any platform even at the height that worked above.
    TypeAttributes outside = *platform.header.attributes;
    platform.header.attributes = &outside;
    rider.header.position[1] = 15.12f;
    EXPECT_EQ(ActorPlatformUnder(&rider.header), nullptr) << "not a record of the loaded table";
}

// A platform's motion over its last tick, as a speed: its displacement since the tick began over
// the frame's length (15 ticks a second); nothing for an object that is no actor or a frame of no
// length.
TEST_F(Objects, APlatformsMotionIsItsTickDisplacementPerSecond)
{
    ActorRecord platform{};
    ActorInit(&platform, Args(T_PLATFORM, 0.0f, 10.0f, 0.0f, nullptr));
    platform.ai.LastPosition[0] = 0.0f;
    platform.ai.LastPosition[1] = 8.0f;
    // The platform moved from (0, 8, 1) to (0, 10, 0); over 2 ticks that becomes 2 * 15 / 2 = 15
    // in y and -1 * 15 / 2 = -7.5 in z.
    platform.ai.LastPosition[2] = 1.0f;
    float motion[3];
    // g_FrameTicks is shared with every other case, so it is saved here and restored at the end.
    const float saved = g_FrameTicks;
    g_FrameTicks = 2.0f;
    ActorHomeOffsetVector(&platform.header, motion);
    EXPECT_FLOAT_EQ(motion[0], 0.0f);
    EXPECT_FLOAT_EQ(motion[1], 15.0f);
    EXPECT_FLOAT_EQ(motion[2], -7.5f);
    g_FrameTicks = 0.0f;
    ActorHomeOffsetVector(&platform.header, motion);
    EXPECT_FLOAT_EQ(motion[1], 0.0f);
    g_FrameTicks = 2.0f;
    // A bare header has no actor record behind it, so its motion is zero whatever its position.
    ObjectHeader still{};
    still.position[1] = 50.0f;
    ActorHomeOffsetVector(&still, motion);
    EXPECT_FLOAT_EQ(motion[1], 0.0f);
    g_FrameTicks = saved;
}

TEST_F(Objects, SimpleInstancePoolRecyclesTheOldestOutsideNetworkPlay)
{
    SimpleInstancePool& pool = g_WorldState.simples;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    int32_t first = 0;
    int32_t rest = 0;
    // Only the first instance counts into first; every later one counts into rest.
    SimpleInstance* oldest = SpawnSimpleInstance(&pool, &first, kTypeIds[T_PICKUP], zero, zero, nullptr, 0.0f);
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->flags, SIMPLE_SPAWN_FLAGS);
    for (int32_t i = 1; i < MAX_SIMPLES_COUNT; ++i)
        ASSERT_NE(SpawnSimpleInstance(&pool, &rest, kTypeIds[T_PICKUP], zero, zero, nullptr, 0.0f), nullptr);
    EXPECT_EQ(first, 1);
    // With all MAX_SIMPLES_COUNT records taken, the next spawn takes the oldest one, removes it
    // from first's count and adds it to rest's.
    SimpleInstance* newest = SpawnSimpleInstance(&pool, &rest, kTypeIds[T_PICKUP], zero, zero, nullptr, 0.0f);
    EXPECT_EQ(newest, oldest) << "the 201st takes the oldest record";
    EXPECT_EQ(first, 0);
    EXPECT_EQ(rest, MAX_SIMPLES_COUNT);
    // An id missing from the type table gives no instance even with a counter of nullptr.
    EXPECT_EQ(SpawnSimpleInstance(&pool, nullptr, 4321, zero, zero, nullptr, 0.0f), nullptr) << "unknown type";
    // A protected oldest is never recycled.
    pool.activeTail->flags |= SIMPLE_PROTECTED;
    SimpleInstance* tail = pool.activeTail;
    EXPECT_EQ(SpawnSimpleInstance(&pool, &rest, kTypeIds[T_PICKUP], zero, zero, nullptr, 0.0f), nullptr);
    // Freeing a protected instance leaves it at the tail of the active list.
    FreeSimpleInstance(tail);
    EXPECT_EQ(pool.activeTail, tail);
    // Network play reports instead of recycling. The session closes again before the fixture
    // clears the players, which in a session would give the death rows the network keys.
    const KeptGlobal session(g_NetSessionOpen);
    g_NetSessionOpen = 1;
    tail->flags &= static_cast<uint16_t>(~SIMPLE_PROTECTED);
    MessageLogReset(112, 60.0f);
    // In a session the full pool refuses the spawn and writes exactly one line to the message log.
    EXPECT_EQ(SpawnSimpleInstance(&pool, &rest, kTypeIds[T_PICKUP], zero, zero, nullptr, 0.0f), nullptr);
    ASSERT_EQ(MessageLogCount(), 1);
    EXPECT_STREQ(MessageLogLine(0), "Error: Can't alloc simple instance. Increase MAX_SIMPLES_COUNT.");
}

TEST_F(Objects, SimpleInstancesLiveFadeAndLeaveTheActiveBox)
{
    SimpleInstancePool& pool = g_WorldState.simples;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const float far[3] = {5000.0f, 0.0f, 0.0f};
    const float box[6] = {-1000, -1000, -1000, 1000, 1000, 1000};
    // The last argument is the lifetime in ticks; 0 means the instance never expires.
    SimpleInstance* timed = SpawnSimpleInstance(&pool, nullptr, kTypeIds[T_PICKUP], zero, zero, nullptr, 7.5f);
    SimpleInstance* forever = SpawnSimpleInstance(&pool, nullptr, kTypeIds[T_PICKUP], zero, zero, nullptr, 0.0f);
    SimpleInstance* away = SpawnSimpleInstance(&pool, nullptr, kTypeIds[T_PICKUP], zero, far, nullptr, 0.0f);
    SimpleInstance* kept = SpawnSimpleInstance(&pool, nullptr, kTypeIds[T_PICKUP], zero, far, nullptr, 1.0f);
    kept->flags |= SIMPLE_PROTECTED;
    EXPECT_EQ(SimpleInstanceFadeAlpha(timed), 255);
    // After 3.75 of 7.5 ticks half the life is gone, so alpha is 255 * 0.5 = 127.5, which comes
    // out as 127.
    g_FrameTicks = 3.75f;
    UpdateSimpleInstances(&pool, box);
    EXPECT_EQ(SimpleInstanceFadeAlpha(timed), 127);
    EXPECT_EQ(SimpleInstanceFadeAlpha(forever), 255);
    // The far instance sits at x = 5000, outside the box of half-width 1000, so the update frees
    // it.
    EXPECT_EQ(away->poolFlags & SIMPLE_IN_USE, 0u) << "left behind outside the active box";
    EXPECT_EQ(kept->poolFlags & SIMPLE_IN_USE, SIMPLE_IN_USE) << "protected instances are never freed";
    // A second 3.75 ticks brings the timed instance to its full 7.5 and frees it, while the one
    // with lifetime 0 stays.
    UpdateSimpleInstances(&pool, box);
    EXPECT_EQ(timed->poolFlags & SIMPLE_IN_USE, 0u);
    EXPECT_EQ(forever->poolFlags & SIMPLE_IN_USE, SIMPLE_IN_USE);
    // Frame ticks go back to zero so later cases start with no elapsed time.
    g_FrameTicks = 0.0f;
}

TEST_F(Objects, StaticLightSetsBlackenUnderTheCheatAndKeepAZeroDirection)
{
    const float point[3] = {0.0f, 0.0f, 0.0f};
    StaticLightSet set{};
    // With no lights and a count of 0 every channel is raised to the lowest value 5, and the
    // direction stays zero.
    ComputeStaticLightSet(nullptr, 0, point, &set);
    EXPECT_EQ(set.ambient[0], 5) << "channels are clamped to 5..255";
    EXPECT_EQ(set.directional[2], 5);
    EXPECT_EQ(set.direction[0], 0);
    EXPECT_EQ(set.direction[1], 0);
    // Under the blackout cheat the colours drop to 0 and the direction's first component becomes
    // 127; the cheat is cleared again right after.
    g_GameState.settings.activeCheats = CHEAT_BLACKOUT;
    ComputeStaticLightSet(nullptr, 0, point, &set);
    EXPECT_EQ(set.ambient[0], 0);
    EXPECT_EQ(set.directional[0], 0);
    EXPECT_EQ(set.direction[0], 127);
    g_GameState.settings.activeCheats = 0;
    // Without a collected section the default set is sampled.
    SampleStaticLights(&g_WorldState, point, &set);
    EXPECT_EQ(std::memcmp(&set, &g_DefaultLightSet, sizeof set), 0);
}

TEST_F(Objects, MatrixPoolHandsOutExactlyItsHalf)
{
    std::vector<float> store(10 * MATRIX_FLOATS);
    MatrixPool pool{};
    // The frame parity picks which half of the store a frame uses; with parity 1 it is the second
    // half.
    g_FrameParity = 1;
    MatrixPoolInit(&pool, store.data(), 10);
    // Ten matrices give two halves of five, and initialising the store sets element 15 of the last
    // matrix to 1.
    EXPECT_EQ(pool.halfSize, 5);
    EXPECT_FLOAT_EQ(store[9 * MATRIX_FLOATS + 15], 1.0f);
    // Five matrices fill the second half exactly, starting at matrix 5, so even one more is
    // refused.
    float* first = MatrixPoolAlloc(&pool, 5);
    EXPECT_EQ(first, store.data() + 5 * MATRIX_FLOATS);
    EXPECT_EQ(MatrixPoolAlloc(&pool, 1), nullptr);
    g_FrameParity = 0;
    // After switching to parity 0 the first half is used: 6 is more than the half holds, then 2
    // and 3 are handed out one after the other and use it up.
    MatrixPoolNextFrame(&pool);
    EXPECT_EQ(MatrixPoolAlloc(&pool, 6), nullptr);
    EXPECT_EQ(MatrixPoolAlloc(&pool, 2), store.data());
    EXPECT_EQ(MatrixPoolAlloc(&pool, 3), store.data() + 2 * MATRIX_FLOATS);
    EXPECT_EQ(MatrixPoolAlloc(&pool, 1), nullptr);
}

} // namespace
