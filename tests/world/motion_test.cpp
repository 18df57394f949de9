// motion_test.cpp -- an actor's motion step and its moves: root motion through ActorMoveTo,
// region-group and touch events, the climbing keys without gravity, alignment rates, the
// down-slope question, and throwing simple instances.
#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "base/math.h"
#include "support/standin.h"
#include "datagen/level_writer.h"
#include "world_fixture.h"

namespace {

using datagen::MeshSpec;

// A minimal living actor for the motion step and ActorMoveTo. It owns its attribute record and its
// state row, and the actor points into both, so a Walker must stay where it was built. The floats
// at 40 and 48 are set to 1 and 5; the movement tests' Mover uses those slots for radius and
// height.
struct Walker {
    TypeAttributes attributes{};
    ActorRecord actor{};
    StateEntry row{};

    explicit Walker(int32_t objectClass)
    {
        attributes.objectClass = objectClass;
        AttrSetFloat(&attributes, 40, 1.0f);
        AttrSetFloat(&attributes, 48, 5.0f);
        actor.header.objectClass = OBJECT_ACTOR;
        actor.header.attributes = &attributes;
        // The ground quaternion starts as the identity, with w last; the alignment test slerps
        // from this start.
        actor.groundQuat[3] = 1.0f;
        // Health is 100 shifted left 8, that is 25600, so the actor counts as living.
        actor.ai.Health = 100 << 8;
        // -1 means no animation key. The climbing test writes keys from 11019 to 11027 here.
        actor.ai.AnimKey = -1;
        // The motion-step cases clear ACTOR_ACTIVE, or add ACTOR_FROZEN or ACTOR_PLAYER_BODY, on
        // top of these flags.
        actor.flags = ACTOR_MODEL_LOADED | ACTOR_ACTIVE;
    }
    // Copying is barred because header.attributes and ai.CurrentRow point into this very object,
    // so a copy would still point into the original.
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // Writing through the returned pointer moves the actor with no collision.
    float* p() { return actor.header.position; }
    // Sets the point and the region as given. Nothing checks that the point lies in the region, so
    // callers pass the region they know holds it.
    void Place(float x, float y, float z, CollisionRegion* region)
    {
        actor.header.position[0] = x;
        actor.header.position[1] = y;
        actor.header.position[2] = z;
        actor.header.region = region;
    }
    // Collides under the movement class row.
    void Collides(MovementClass* m)
    {
        // Only the pointer is kept, so m must outlive every move made with it, and any edit to m
        // reaches the move. For that reason the tests pass a copy of a shared row unless they mean
        // to watch the shared one.
        row.Movement = m;
        actor.ai.CurrentRow = &row;
        actor.flags |= ACTOR_COLLIDES;
    }
};

// Each test gets a 2 by 1 flat mesh, one tick per frame and freshly built class rows, so a row
// edit made in one test does not carry into the next.
class Motion : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_GameDataReady.store(1);
        // Rebuilding the rows here undoes edits such as the climbing test's gravity on row 30.
        CollisionInitClasses();
        // One tick, so each per-tick rate below applies exactly once per call.
        g_FrameTicks = 1.0f;
        StandInClear();
        MeshSpec spec;
        spec.columns = 2;
        spec.rows = 1;
        // Kept so R can turn a column into a region index of this same mesh.
        spec_ = spec;
        mesh_ = BuildMesh(datagen::BuildCollisionEntry(spec));
        ASSERT_TRUE(mesh_.ok) << mesh_.why;
    }
    void TearDown() override
    {
        // The tests set the global stage and the frame ticks. Both go back to zero so later
        // fixtures do not inherit them.
        g_FrameTicks = 0.0f;
        g_WorldState.stage = 0;
        WorldTest::TearDown();
    }
    // Returns region t 0 in row 0 of the given column. The mesh has only columns 0 and 1.
    CollisionRegion* R(int32_t column) { return &mesh_.mesh.regions[datagen::MeshRegionIndex(spec_, column, 0, 0)]; }

    MeshSpec spec_;
    BuiltMesh mesh_;
};

// Counts after-move calls in StateTimer, so a test can see that the routine ran exactly once per
// move.
void AfterMoveCounter(ActorRecord* actor, ActorAI*, const CollisionResult*)
{
    actor->ai.StateTimer += 1.0f;
}

// What the last actor move handed to its after-move routine.
CollisionResult s_Met;

// Copies the result by value, so the test can still read it after ActorMoveTo has returned.
void KeepWhatTheMoveMet(ActorRecord*, ActorAI*, const CollisionResult* met)
{
    s_Met = *met;
}

// Every case starts at x 3 with MoveBase x 5 and z 4. x ends at 5 if the actor was moved and stays
// 3 if not, and the animation player's index shows whether the step ran. At stage 3 an inactive
// creature still steps and moves; while running it does neither.
TEST_F(Motion, TheMotionStepMovesOnlyActorsOtherThanPlayersAndClassZeroToTheirMoveBase)
{
    struct Case {
        const char* what;
        int32_t objectClass;
        uint32_t extraFlags;
        bool active;
        int32_t stage;
        bool steps;                   // the step runs at all (animation)
        bool moves;                   // to the move base
    } cases[] = {
        {"creature", CLASS_CREATURE, 0, true, STAGE_RUNNING, true, true},
        {"platform", CLASS_PLATFORM, 0, true, STAGE_RUNNING, true, true},
        {"class 0", CLASS_STATIC, 0, true, STAGE_RUNNING, true, false},
        {"player body", CLASS_PLAYER, ACTOR_PLAYER_BODY, true, STAGE_RUNNING, true, false},
        {"frozen", CLASS_CREATURE, ACTOR_FROZEN, true, STAGE_RUNNING, false, false},
        {"inactive while running", CLASS_CREATURE, 0, false, STAGE_RUNNING, false, false},
        {"inactive while loading", CLASS_CREATURE, 0, false, 3, true, true},
    };
    // An image holding only an animations index of one still animation, 16 bytes in: the step's
    // animation takes its requested index 0 when it runs.
    datagen::OffsetTableWriter animations;
    // One still animation goes in an offset table placed 16 bytes into the image. Each actor's
    // animationsAddress points at those 16 bytes.
    animations.Add(datagen::StillAnimation(1));
    datagen::Bytes image(16, 0);
    const datagen::Bytes index = animations.Build();
    image.insert(image.end(), index.begin(), index.end());
    UseImage(image);
    // Set for the loop and put back to 0 after it.
    g_SyncLoadFrames = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_WorldState.stage = c.stage;
        Walker w(c.objectClass);
        w.Place(3.0f, 0.0f, 3.0f, R(0));
        w.actor.flags |= c.extraFlags;
        if (!c.active) w.actor.flags &= ~ACTOR_ACTIVE;
        // Both players start initialised, so currentIndex reads -1 unless the step chose an
        // animation.
        AnimPlayerInit(&w.actor.player);
        AnimPlayerInit(&w.actor.blendPlayer);
        w.actor.animationsAddress = 16;
        w.actor.animationCount = 1;
        w.actor.ai.MoveBase[0] = 5.0f;
        w.actor.ai.MoveBase[2] = 4.0f;
        ActorUpdateMotion(&w.actor);
        // Exact equality: a moved actor lands on the base x of 5, not just near it.
        EXPECT_EQ(w.p()[0], c.moves ? 5.0f : 3.0f);
        EXPECT_EQ(w.actor.player.currentIndex, c.steps ? 0 : -1) << "the animation step ran";
    }
    g_SyncLoadFrames = 0;
}

// Level events to watch: one per key, each with its trigger mask (kind 0: nothing to run).
struct WatchedEvents {
    // keys[i] pairs with events[i]. The world state points at both arrays, so the object must
    // outlive every move that may fire them.
    int32_t keys[2];
    LevelEvent events[2]{};

    // The events are value-initialised, so each has kind 0 and only its trigger mask set.
    WatchedEvents(int32_t keyA, uint32_t maskA, int32_t keyB, uint32_t maskB) : keys{keyA, keyB}
    {
        events[0].triggerMask = maskA;
        events[1].triggerMask = maskB;
    }
    // The tests read bit 0x40 of state as the sign that the event fired.
    bool Triggered(int32_t i) const { return (events[i].state & 0x40) != 0; }
};

// A creature and a platform make the same crossing, from x 13 in column 0 to x 17 in column 1.
// Both end in R(1), with R(0) as the previous region and one after-move call. Only the creature
// fires the leave and enter events.
TEST_F(Motion, MovingAcrossGroupsFiresLeftAndEnteredForCreaturesOnly)
{
    g_WorldState.stage = STAGE_RUNNING;
    for (int32_t objectClass : {CLASS_CREATURE, CLASS_PLATFORM}) {
        SCOPED_TRACE(objectClass);
        // The left region's group fires on leaving (128), the right one's on entering (64).
        WatchedEvents watched(R(0)->group, 128, R(1)->group, 64);
        // The world's region-event tables point at the local watched object.
        g_WorldState.regionEventKeys = watched.keys;
        g_WorldState.regionEvents = watched.events;
        g_WorldState.regionEventCount = 2;
        Walker w(objectClass);
        w.Place(13.0f, 0.0f, 1.0f, R(0));
        // A copy of row 1, so Collides points at a row no other test shares.
        MovementClass m = *MovementClassRow(1);
        w.Collides(&m);
        w.actor.ai.AfterMove = AfterMoveCounter;
        const float to[3] = {17.0f, 0.0f, 1.0f};
        ActorMoveTo(&w.actor, to);
        EXPECT_EQ(w.actor.header.region, R(1));
        EXPECT_EQ(w.actor.ai.PreviousRegion, R(0));
        EXPECT_EQ(w.actor.ai.StateTimer, 1.0f);
        const bool creature = objectClass == CLASS_CREATURE;
        EXPECT_EQ(watched.Triggered(0), creature);
        EXPECT_EQ(watched.Triggered(1), creature);
        // Cleared before watched goes out of scope at the end of the iteration, so no later move
        // reads the dead tables.
        g_WorldState.regionEventCount = 0;
    }
}

// The mover goes from x 3 to 20, through the other actor at x 12. The move meets that actor, and
// only the event whose mask is 32 fires.
TEST_F(Motion, ACreatureTouchingAnActorFiresItsTouchEvents)
{
    g_WorldState.stage = STAGE_RUNNING;
    Walker w(CLASS_CREATURE);
    w.Place(3.0f, 0.0f, 1.0f, R(0));
    MovementClass m = *MovementClassRow(1);
    w.Collides(&m);
    Walker other(CLASS_CREATURE);
    other.Place(12.0f, 0.0f, 1.0f, R(0));
    // The touched actor is level actor 0, with a touch event (32) and an event of another trigger.
    WatchedEvents watched(0, 32, 0, 64);
    // The other actor is level actor 0, the actor that instance-event key 0 refers to. It is also
    // the only collidable object.
    g_WorldState.levelActors = &other.actor;
    g_WorldState.actorCount = 1;
    g_WorldState.instanceEventKeys = watched.keys;
    g_WorldState.instanceEvents = watched.events;
    g_WorldState.instanceEventCount = 2;
    g_WorldState.collidable[0] = &other.actor.header;
    g_WorldState.collidableCount = 1;
    const float to[3] = {20.0f, 0.0f, 1.0f};
    w.actor.ai.AfterMove = KeepWhatTheMoveMet;
    ActorMoveTo(&w.actor, to);
    EXPECT_EQ(s_Met.object, &other.actor.header);
    EXPECT_TRUE(watched.Triggered(0));
    EXPECT_FALSE(watched.Triggered(1));
    // All of these world-state pointers name stack objects, so they are cleared before the test
    // ends.
    g_WorldState.collidableCount = 0;
    g_WorldState.instanceEventCount = 0;
    g_WorldState.levelActors = nullptr;
    g_WorldState.actorCount = 0;
}

// Row 30 gets row 0's gravity so the keys have something to cancel. Because the target is the
// starting point, only gravity could change y. Key 11019 falls, 11020 and 11027 keep y at 50, and
// the shared row must stay byte for byte as it was.
TEST_F(Motion, ClimbingKeysMoveWithoutGravityAndLeaveTheSharedRowAlone)
{
    MovementClass* row30 = MovementClassRow(30);
    row30->gravity = -2304.0f;
    // The snapshot is taken after the gravity edit, so memcmp catches any write the move makes to
    // the shared row.
    const MovementClass before = *row30;
    for (int16_t key : {int16_t{11019}, int16_t{11020}, int16_t{11027}}) {
        SCOPED_TRACE(key);
        Walker w(CLASS_CREATURE);
        w.Place(3.0f, 50.0f, 3.0f, R(0));
        w.Collides(row30);
        w.actor.ai.AnimKey = key;
        const float to[3] = {3.0f, 50.0f, 3.0f};
        ActorMoveTo(&w.actor, to);
        const bool weightless = key != 11019;
        EXPECT_EQ(w.p()[1] == 50.0f, weightless);
        EXPECT_EQ(std::memcmp(row30, &before, sizeof before), 0);
    }
    // Without a row or the collision flag the point is simply taken.
    Walker free(CLASS_CREATURE);
    free.Place(3.0f, 50.0f, 3.0f, R(0));
    const float far[3] = {500.0f, -70.0f, 9.0f};
    ActorMoveTo(&free.actor, far);
    EXPECT_EQ(free.p()[0], 500.0f);
    EXPECT_EQ(free.p()[1], -70.0f);
}

// The air rate is 0.0375 a tick. 4 ticks give 0.15, 8 give 0.3, and 30 give 1.125, which is capped
// to 1 and lands exactly on the target quaternion.
TEST_F(Motion, AlignmentRatesAreCappedAtOne)
{
    MeshSpec spec;
    spec.floor = {0, 0, 512, 512};   // a slope along z
    BuiltMesh slope = BuildMesh(datagen::BuildCollisionEntry(spec));
    ASSERT_TRUE(slope.ok) << slope.why;
    CollisionRegion* r = &slope.mesh.regions[0];
    for (float ticks : {4.0f, 8.0f, 30.0f}) {
        SCOPED_TRACE(ticks);
        g_FrameTicks = ticks;
        Walker w(CLASS_CREATURE);
        w.attributes.flags |= ATTR_ALIGNS_TO_GROUND;
        w.Place(3.0f, 20.0f, 3.0f, r);   // in the air: 0.0375 a tick
        float target[4];
        // The target is read before the align call changes groundQuat.
        ComputeGroundQuat(target, &w.actor);
        ActorAlignToGround(&w.actor);
        const float rate = std::fmin(ticks * 0.0375f, 1.0f);
        float expected[4];
        const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The slerp starts from the identity because each Walker starts with that ground
        // quaternion.
        QuatSlerpFast(expected, rate, identity, target);
        for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(w.actor.groundQuat[i], expected[i], 1e-5f);
        if (ticks == 30.0f) {
            for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(w.actor.groundQuat[i], target[i], 1e-5f);
        }
    }
}

// Facing down the slope needs the feet between the lowest and highest corner heights, bounds
// included, and the floor normal ahead. Just outside either bound, turned half round, or with no
// region, the answer is 0.
TEST_F(Motion, FacingDownTheSlopeNeedsTheFeetWithinTheCornersAndTheNormalAhead)
{
    MeshSpec spec;
    spec.floor = {0, 0, 512, 512};   // rises toward +z: 15 units over the cell
    BuiltMesh slope = BuildMesh(datagen::BuildCollisionEntry(spec));
    ASSERT_TRUE(slope.ok) << slope.why;
    CollisionRegion* r = &slope.mesh.regions[0];
    // The lowest and highest floor heights over the region's corners, the bounds the feet must lie
    // within.
    float low = 1e9f;
    float high = -1e9f;
    for (const CollisionVertex* v : r->vertex) {
        low = std::fmin(low, v->floorY);
        high = std::fmax(high, v->floorY);
    }
    ASSERT_LT(low, high);
    float n[3];
    RegionFloorNormal(n, r);
    // The sign of sin(yaw) n.x + cos(yaw) n.z decides; the normal has no x part here.
    const float downYaw = n[2] > 0.0f ? 0.0f : MATH_PI;
    struct Case {
        float y;
        float yaw;
        int32_t expected;
    } cases[] = {
        {low, downYaw, 1}, {high, downYaw, 1}, {(low + high) / 2, downYaw, 1}, {low - 0.01f, downYaw, 0},
        {high + 0.01f, downYaw, 0}, {low, downYaw + MATH_PI, 0},
    };
    for (const Case& c : cases) {
        Walker w(CLASS_CREATURE);
        w.Place(3.0f, c.y, 3.0f, r);
        w.actor.yaw = c.yaw;
        EXPECT_EQ(ActorFacesDownSlope(&w.actor), c.expected) << c.y << " " << c.yaw;
    }
    // Never placed, so its region is the value-initialised null.
    Walker nowhere(CLASS_CREATURE);
    EXPECT_EQ(ActorFacesDownSlope(&nowhere.actor), 0);
}

// A fixed random state makes the launch repeatable. The instance must start near x 17 in column 1
// at height 6, with speed 409.6, velocity pointing upward and life 45.
TEST_F(Motion, ALaunchedInstanceStartsAtTheTracedPointNearlyUpAt409_6)
{
    ASSERT_EQ(LoadCartridge(datagen::DefaultCartridgeSpec()), 0);
    // The mesh is built after the cartridge is loaded, and both the thrower and the expected
    // region come from it.
    BuiltMesh again = BuildMesh(datagen::BuildCollisionEntry(spec_));
    ASSERT_TRUE(again.ok);
    SimpleInstancePoolInit(&g_WorldState.simples);
    g_RandomState = 0x2468;
    Walker thrower(CLASS_CREATURE);
    thrower.Place(3.0f, 2.0f, 1.0f, &again.mesh.regions[0]);
    SimpleInstance* s = LaunchSimpleInstance(&thrower.actor.header, 17.0f, 6.0f, 1.0f, 3500, 45.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->header.position[0], 17.0f, 0.01f);
    EXPECT_EQ(s->header.position[1], 6.0f);
    EXPECT_EQ(s->header.region, &again.mesh.regions[datagen::MeshRegionIndex(spec_, 1, 0, 0)]);
    // The length of the velocity vector, checked against 409.6 whatever its direction.
    const float speed = std::sqrt(s->velocity[0] * s->velocity[0] + s->velocity[1] * s->velocity[1] +
                                  s->velocity[2] * s->velocity[2]);
    EXPECT_NEAR(speed, 409.6f, 0.01f);
    EXPECT_GT(s->velocity[1], 0.0f);
    EXPECT_EQ(s->life, 45.0f);
    // The thrower is given back where it was.
    EXPECT_EQ(thrower.p()[0], 3.0f);
}

} // namespace
