// passes_test.cpp -- the mover against other objects and the static geometry: object cylinders,
// pickups, one object contact per move, platforms carrying, world-object solids, projectiles and
// their owners against boxes, and the static geometry's collision lists.
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "actors/classarea.h"
#include "actors/particles.h"
#include "base/framestate.h"
#include "base/math.h"
#include "support/standin.h"
#include "datagen/geometry_writer.h"
#include "datagen/level_writer.h"
#include "render/geometry.h"
#include "world/movement_internal.h"
#include "world_fixture.h"

namespace {

// The result of the test's moves, as the caller of a move keeps it.
CollisionResult s_Last;

using datagen::MeshSpec;

// An actor with its own attribute record.
struct Body {
    TypeAttributes attributes{};
    ActorRecord actor{};

    Body(int32_t objectClass, float x, float y, float z)
    {
        attributes.objectClass = objectClass;
        actor.header.objectClass = OBJECT_ACTOR;
        actor.header.attributes = &attributes;
        actor.ai.Health = 100 << 8;
        actor.groundQuat[3] = 1.0f;
        Place(x, y, z);
    }
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    ObjectHeader* o() { return &actor.header; }
    float* p() { return actor.header.position; }
    void Place(float x, float y, float z)
    {
        actor.header.position[0] = x;
        actor.header.position[1] = y;
        actor.header.position[2] = z;
    }
    // A creature or player: radius +40, height +48.
    Body& Sized(float radius, float height)
    {
        AttrSetFloat(&attributes, 40, radius);
        AttrSetFloat(&attributes, 48, height);
        return *this;
    }
    // A platform's solid: kind, radius or width and depth, height.
    Body& Solid(int32_t kind, float size, float height)
    {
        AttrSetWord(&attributes, 24, static_cast<uint32_t>(kind));
        AttrSetFloat(&attributes, 28, size);
        AttrSetFloat(&attributes, 32, size);
        AttrSetFloat(&attributes, 40, size);
        AttrSetFloat(&attributes, 36, height);
        return *this;
    }
    void ViewBoxAround(float half)
    {
        for (int32_t i = 0; i < 3; ++i) {
            actor.viewBox[i] = actor.header.position[i] - half;
            actor.viewBox[3 + i] = actor.header.position[i] + half;
        }
    }
};

class Passes : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_GameDataReady.store(1);
        CollisionInitClasses();
        g_FrameTicks = 0.0f;   // no gravity: the moves go where they are aimed
        StandInClear();
    }
    void TearDown() override
    {
        g_NetSessionOpen = 0;
        g_GameState.settings.splitScreen = 0;
        StaticGeometrySourceSet(nullptr);
        WorldTest::TearDown();
    }
    static void Collidable(std::initializer_list<ObjectHeader*> objects)
    {
        g_WorldState.collidableCount = 0;
        for (ObjectHeader* o : objects) g_WorldState.collidable[g_WorldState.collidableCount++] = o;
    }
    static MovementClass* Row(int32_t n) { return MovementClassRow(n); }
};

// ---- Ray entries and pass 1 -------------------------------------------------------------------------
TEST_F(Passes, RayBoxEntryIsZeroFromInsideAndTheSlabFractionFromOutside)
{
    Body mover(CLASS_CREATURE, 0.0f, 0.0f, 0.0f);
    MoveContext ctx{};
    ctx.object = mover.o();
    ctx.move[0] = 100.0f;
    const float inside[6] = {-5.0f, -5.0f, -5.0f, 5.0f, 5.0f, 5.0f};
    const float ahead[6] = {40.0f, -5.0f, -5.0f, 60.0f, 5.0f, 5.0f};
    const float aside[6] = {40.0f, 10.0f, -5.0f, 60.0f, 20.0f, 5.0f};
    const float beyond[6] = {140.0f, -5.0f, -5.0f, 160.0f, 5.0f, 5.0f};
    float f = -1.0f;
    ASSERT_EQ(RayBoxEntry(&ctx, inside, &f), 1);
    EXPECT_EQ(f, 0.0f);
    ASSERT_EQ(RayBoxEntry(&ctx, ahead, &f), 1);
    EXPECT_FLOAT_EQ(f, 0.4f);
    EXPECT_EQ(RayBoxEntry(&ctx, aside, &f), 0);
    EXPECT_EQ(RayBoxEntry(&ctx, beyond, &f), 0);
    const float rect[4] = {40.0f, -5.0f, 60.0f, 5.0f};
    ASSERT_EQ(RayRectEntry(&ctx, rect, &f), 1);
    EXPECT_FLOAT_EQ(f, 0.4f);
}

TEST_F(Passes, ATouchedPickupLetsTheMoverOnAndASecondObjectClearsTheIteration)
{
    // A player's body walks through a pickup it may take (touched, not stopped), then into a
    // creature: the move already has its object contact, so the creature is not recorded and
    // the iteration goes on to the target.
    Body player(CLASS_PLAYER, 0.0f, 0.0f, 0.0f);
    player.Sized(10.0f, 50.0f);
    player.actor.flags = ACTOR_PLAYER_BODY;
    SimpleInstance pickup{};
    pickup.header.objectClass = OBJECT_SIMPLE;
    pickup.header.position[0] = 100.0f;
    Body creature(CLASS_CREATURE, 200.0f, 0.0f, 0.0f);
    creature.Sized(10.0f, 50.0f);
    Collidable({&pickup.header, creature.o()});

    MovementClass m = *Row(1);
    m.flags |= MOVE_HITS_SIMPLES;
    MoveWithCollision(player.o(), 300.0f, 0.0f, 0.0f, &m, &s_Last);
    EXPECT_EQ(s_Last.object, &pickup.header);
    EXPECT_EQ(s_Last.objectValue, -1);
    EXPECT_FLOAT_EQ(player.p()[0], 300.0f);

    // A creature may not take it: the pickup is not touched at all, and the creature ahead stops
    // the mover.
    Body walker(CLASS_CREATURE, 0.0f, 0.0f, 0.0f);
    walker.Sized(10.0f, 50.0f);
    MoveWithCollision(walker.o(), 300.0f, 0.0f, 0.0f, &m, &s_Last);
    EXPECT_EQ(s_Last.object, creature.o());
    EXPECT_LT(walker.p()[0], 181.0f);

    // Without the class flag simple instances are not collided at all.
    Body other(CLASS_PLAYER, 0.0f, 0.0f, 0.0f);
    other.Sized(10.0f, 50.0f);
    other.actor.flags = ACTOR_PLAYER_BODY;
    Collidable({&pickup.header});
    m.flags &= ~MOVE_HITS_SIMPLES;
    MoveWithCollision(other.o(), 300.0f, 0.0f, 0.0f, &m, &s_Last);
    EXPECT_EQ(s_Last.object, nullptr);
}

TEST_F(Passes, DeadActorsAreSkippedUnderClassFlagOne)
{
    Body corpse(CLASS_CREATURE, 100.0f, 0.0f, 0.0f);
    corpse.Sized(10.0f, 50.0f);
    corpse.actor.ai.Health = 0;
    Collidable({corpse.o()});
    for (uint32_t skip : {0u, MOVE_SKIP_DEAD}) {
        Body mover(CLASS_CREATURE, 0.0f, 0.0f, 0.0f);
        mover.Sized(10.0f, 50.0f);
        MovementClass m = *Row(1);
        m.flags = (m.flags & ~MOVE_SKIP_DEAD) | skip;
        MoveWithCollision(mover.o(), 300.0f, 0.0f, 0.0f, &m, &s_Last);
        EXPECT_EQ(s_Last.object, skip ? nullptr : corpse.o()) << skip;
    }
}

// ---- Platforms and solids -------------------------------------------------------------------------
TEST_F(Passes, APlatformRisingLiftsWhatStandsOnItsTopAndSetsItsCarryFlags)
{
    struct Case {
        int32_t kind;
        float startY;                 // of the object on it (the top is 40; kind 0 its floor)
        float platformTo;             // the platform's target y (from 0)
        bool player;
        bool lifted;
    } cases[] = {
        {1, 40.0f, 10.0f, false, true},   {1, 50.0f, 10.0f, false, true},  {1, 50.5f, 10.0f, false, false},
        {1, 39.0f, 10.0f, false, false},  {1, 40.0f, -10.0f, false, false}, {2, 45.0f, 10.0f, true, true},
        {2, 45.0f, -10.0f, true, false},
    };
    for (const Case& c : cases) {
        Body platform(CLASS_PLATFORM, 0.0f, 0.0f, 0.0f);
        platform.Solid(c.kind, 40.0f, 40.0f);
        Body rider(c.player ? CLASS_PLAYER : CLASS_CREATURE, 5.0f, c.startY, 5.0f);
        rider.Sized(10.0f, 50.0f);
        if (c.player) rider.actor.flags = ACTOR_PLAYER_BODY;
        rider.actor.velocity[1] = -5.0f;
        Collidable({rider.o()});
        MoveWithCollision(platform.o(), 0.0f, c.platformTo, 0.0f, Row(1), &s_Last);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.startY << " to " << c.platformTo);
        if (c.lifted) {
            EXPECT_FLOAT_EQ(rider.p()[1], 40.0f + CARRY_CLEARANCE);
            EXPECT_EQ(rider.actor.standingOn, platform.o());
            EXPECT_EQ(rider.actor.velocity[1], 0.0f);
            EXPECT_EQ(platform.actor.ai.Flags & 0x30000u, c.player ? 0x30000u : 0x10000u);
        } else {
            EXPECT_EQ(rider.p()[1], c.startY);
            EXPECT_EQ(platform.actor.ai.Flags & 0x30000u, 0u);
        }
    }
}

// A platform's solid turns with the platform's tilt about x: its top slopes along z, higher at
// its middle by the slant of the raised edge.
TEST_F(Passes, APlatformsSolidTurnsWithItsTilt)
{
    Body platform(CLASS_PLATFORM, 100.0f, 0.0f, 0.0f);
    platform.Solid(SOLID_BOX, 40.0f, 40.0f);
    EXPECT_NEAR(SolidTopHeightAt(platform.o(), 100.0f, 10.0f), 40.0f, 1e-4f) << "no class area: level";
    platform.actor.ai.classArea.tag = ClassAreaTag::Platform;
    platform.actor.ai.classArea.platform = PlatformArea{};
    const float tilt = 0.1f;
    platform.actor.ai.classArea.platform.Tilt[0] = tilt;
    EXPECT_NEAR(SolidTopHeightAt(platform.o(), 100.0f, 0.0f), 40.0f / std::cos(tilt), 1e-2f);
    const float rise = SolidTopHeightAt(platform.o(), 100.0f, -10.0f) - SolidTopHeightAt(platform.o(), 100.0f, 10.0f);
    EXPECT_NEAR(std::fabs(rise), 20.0f * std::tan(tilt), 1e-2f);
}

TEST_F(Passes, EachSolidKindStopsAMoverAndLandsOneOnItsTop)
{
    for (int32_t kind : {SOLID_CYLINDER, SOLID_BOX}) {
        SCOPED_TRACE(kind);
        Body platform(CLASS_PLATFORM, 100.0f, 0.0f, 0.0f);
        platform.Solid(kind, 40.0f, 40.0f);   // radius 40, or a box 40 wide and deep
        Collidable({platform.o()});

        Body walker(CLASS_CREATURE, 0.0f, 10.0f, 0.0f);
        walker.Sized(10.0f, 50.0f);
        MoveWithCollision(walker.o(), 200.0f, 10.0f, 0.0f, Row(1), &s_Last);
        EXPECT_EQ(s_Last.worldObject, platform.o());
        const float face = kind == SOLID_CYLINDER ? 100.0f - 50.0f : 100.0f - 30.0f;
        EXPECT_LE(walker.p()[0], face + 0.3f);
        EXPECT_GE(walker.p()[0], face - 0.3f);

        Body faller(CLASS_CREATURE, 105.0f, 100.0f, 0.0f);
        faller.Sized(10.0f, 50.0f);
        MoveWithCollision(faller.o(), 105.0f, 0.0f, 0.0f, Row(1), &s_Last);
        EXPECT_EQ(s_Last.worldObject, platform.o());
        EXPECT_NEAR(faller.p()[1], 40.0f, 0.25f);
        EXPECT_EQ(faller.actor.standingOn, platform.o());
        EXPECT_EQ(platform.actor.ai.Flags & 0x10000u, 0x10000u);
        EXPECT_NEAR(SolidTopHeightAt(platform.o(), 100.0f, 0.0f), 40.0f, 1e-4f);
    }
}

// Inside an object tick a mover standing still visits only the collidables that can be
// platforms; what it meets must follow the list and the actors' set-up as they change mid-tick.
TEST_F(Passes, AStandingMoverInAnObjectTickMeetsThePlatformsOfTheListAsItIsNow)
{
    Body box(CLASS_CREATURE, 0.0f, 0.0f, 0.0f);   // set up as a creature first
    box.Solid(SOLID_BOX, 40.0f, 40.0f);
    Body other(CLASS_CREATURE, 300.0f, 0.0f, 0.0f);
    other.Sized(10.0f, 50.0f);
    Body stander(CLASS_CREATURE, 5.0f, 45.0f, 5.0f);
    stander.Sized(10.0f, 50.0f);
    // Settling straight down over the box's top, with no caps: nothing across the floor.
    MovementClass settle = *Row(1);
    settle.flags &= ~MOVE_CAPS;
    auto standStill = [&] {
        stander.Place(5.0f, 45.0f, 5.0f);
        MoveWithCollision(stander.o(), 5.0f, 41.0f, 5.0f, &settle, &s_Last);
        return stander.actor.standingOn;
    };

    for (bool inTick : {false, true}) {
        SCOPED_TRACE(inTick ? "in a tick" : "outside a tick");
        box.attributes.objectClass = CLASS_CREATURE;
        if (inTick) CylinderPassBeginTick();
        Collidable({other.o(), box.o()});
        EXPECT_EQ(standStill(), nullptr);
        // The box is set up again as a platform, the list unchanged.
        box.attributes.objectClass = CLASS_PLATFORM;
        CylinderPassActorSetUp();
        EXPECT_EQ(standStill(), box.o());
        // The list changes in place, to as many objects: the box leaves it, then comes back.
        Collidable({other.o(), stander.o()});
        EXPECT_EQ(standStill(), nullptr);
        Collidable({box.o(), other.o()});
        EXPECT_EQ(standStill(), box.o());
        if (inTick) CylinderPassEndTick();
    }
}

TEST_F(Passes, AFloorSlabActsOnlyInItsOwnGroup)
{
    MeshSpec spec;
    spec.columns = 2;
    spec.rows = 1;
    BuiltMesh mesh = BuildMesh(datagen::BuildCollisionEntry(spec));
    ASSERT_TRUE(mesh.ok) << mesh.why;
    CollisionRegion* left = &mesh.mesh.regions[datagen::MeshRegionIndex(spec, 0, 0, 0)];
    CollisionRegion* right = &mesh.mesh.regions[datagen::MeshRegionIndex(spec, 1, 0, 0)];
    ASSERT_NE(left->group, right->group);

    // The slab stands on the shared edge; a faller on either side overlaps it.
    Body slab(CLASS_PLATFORM, 15.0f, 0.0f, 0.5f);
    slab.Solid(SOLID_SLAB, 0.0f, 0.0f);
    slab.actor.header.region = left;
    Collidable({slab.o()});
    for (CollisionRegion* where : {left, right}) {
        Body faller(CLASS_CREATURE, where == left ? 14.0f : 16.0f, 5.0f, 0.5f);
        faller.Sized(1.0f, 5.0f);
        faller.actor.header.region = where;
        MoveWithCollision(faller.o(), faller.p()[0], -5.0f, 0.5f, Row(1), &s_Last);
        EXPECT_EQ(s_Last.worldObject, where == left ? slab.o() : nullptr);
    }

    // Carried by a rising slab: in its group only, and from below its top as well.
    for (CollisionRegion* where : {left, right}) {
        Body rider(CLASS_CREATURE, where == left ? 14.0f : 16.0f, -2.0f, 0.5f);
        rider.Sized(1.0f, 5.0f);
        rider.actor.header.region = where;
        Collidable({rider.o()});
        MoveWithCollision(slab.o(), 15.0f, 5.0f, 0.5f, Row(1), &s_Last);
        if (where == left) EXPECT_NEAR(rider.p()[1], 0.001f + CARRY_CLEARANCE, 1e-5f);
        else EXPECT_EQ(rider.p()[1], -2.0f);
        slab.Place(15.0f, 0.0f, 0.5f);
    }
}

// ---- Pass 3 -------------------------------------------------------------------------------------------
TEST_F(Passes, AProjectileSparesItsOwnerByTheOwnerRules)
{
    struct Case {
        const char* what;
        bool targetIsOwner;
        int32_t targetClass;
        uint32_t effectFlags;
        bool split;
        bool net;
        bool playerBody;
        uint8_t netBits;
        float travelled;
        bool hit;
    } cases[] = {
        {"owner of class 0", true, CLASS_STATIC, 0, false, false, false, 0, 100.0f, true},
        {"effect flag 0x40", true, CLASS_STATIC, 0x40, false, false, false, 0, 100.0f, false},
        {"split-screen", true, CLASS_STATIC, 0, true, false, false, 0, 100.0f, false},
        {"owner a creature", true, CLASS_CREATURE, 0, false, false, false, 0, 100.0f, false},
        {"owner a turret", true, CLASS_TURRET, 0, false, false, false, 0, 100.0f, false},
        {"another creature", false, CLASS_CREATURE, 0, false, false, false, 0, 100.0f, true},
        {"network body, no hit", false, CLASS_PLAYER, 0, false, true, true, 0, 100.0f, false},
        {"network body, hit", false, CLASS_PLAYER, 0, false, true, true, 0x4, 100.0f, true},
        {"own body under 20", true, CLASS_PLAYER, 0, false, true, true, 0x4, 19.9f, false},
        {"own body at 20", true, CLASS_PLAYER, 0, false, true, true, 0x4, 20.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_GameState.settings.splitScreen = c.split ? 1 : 0;
        g_NetSessionOpen = c.net ? 1 : 0;
        Body target(c.targetClass, 100.0f, 0.0f, 0.0f);
        target.ViewBoxAround(10.0f);
        if (c.playerBody) target.actor.flags = ACTOR_PLAYER_BODY;
        Body stranger(CLASS_STATIC, 0.0f, 0.0f, 0.0f);
        g_WorldState.drawnActors[0] = &target.actor;
        g_WorldState.drawnActorCount = 1;

        ParticleSlot shot{};
        shot.header.objectClass = OBJECT_PARTICLE;
        shot.owner = c.targetIsOwner ? target.o() : stranger.o();
        shot.effectFlags = c.effectFlags;
        shot.netBits = c.netBits;
        shot.travelled = c.travelled;
        MoveWithCollision(&shot.header, 200.0f, 0.0f, 0.0f, Row(18), &s_Last);
        EXPECT_EQ(s_Last.object, c.hit ? target.o() : nullptr);
        if (c.hit) EXPECT_LT(shot.header.position[0], 100.0f);
        else EXPECT_FLOAT_EQ(shot.header.position[0], 200.0f);
    }
}

TEST_F(Passes, ASplashShotHurtsTheObjectItHitOnceAndPushesItAlongItsFlight)
{
    Body target(CLASS_CREATURE, 100.0f, 0.0f, 0.0f);
    target.Sized(10.0f, 20.0f).ViewBoxAround(10.0f);
    static int32_t hits;
    static int32_t amount;
    hits = 0;
    amount = 0;
    target.actor.ai.TakeDamage = [](ActorRecord*, ActorAI*, DamageRecord* d) {
        hits += 1;
        amount = d->Amount;
        return 1;
    };
    g_WorldState.drawnActors[0] = &target.actor;
    g_WorldState.drawnActorCount = 1;
    const int32_t stage = g_WorldState.stage;
    g_WorldState.stage = STAGE_RUNNING;
    ParticleSlot shot{};
    shot.header.objectClass = OBJECT_PARTICLE;
    shot.header.typeIndex = 104;
    shot.velocity[0] = 200.0f;
    for (int32_t i = 0; i < 2; ++i) {
        shot.header.position[0] = 0.0f;
        MoveWithCollision(&shot.header, 200.0f, 0.0f, 0.0f, Row(18), &s_Last);
    }
    g_WorldState.stage = stage;
    EXPECT_EQ(shot.lastHit, target.o());
    // 100 points once (the second pass meets the object it remembers), and a push of 409.6 east.
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(amount, 100 << 8);
    EXPECT_NEAR(target.actor.velocity[0], 409.6f, 0.01f);
    EXPECT_NEAR(target.actor.velocity[2], 0.0f, 0.01f);
}

TEST_F(Passes, NodeBoxesAreTestedByTheActorsNodeMaskAndRecordTheirNode)
{
    datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
    datagen::ObjectTypeSpec type;
    type.id = 900;
    datagen::NodeBoxSpec wide;                 // node 0: mask 1, +-10
    datagen::NodeBoxSpec narrow;               // node 1: mask 2, +-5
    narrow.mask = 2;
    narrow.box = {-5.0f, -5.0f, -5.0f, 5.0f, 5.0f, 5.0f};
    type.objectIndex = datagen::AnimObjectIndex({-20.0f, -20.0f, -20.0f, 20.0f, 20.0f, 20.0f}, 0, 1.0f, {100}, 0,
                                                {wide, narrow});
    spec.objectTypes.push_back(type);
    ASSERT_EQ(LoadCartridge(spec), 0);
    CollisionInitClasses();

    TypeAttributes attributes{};
    attributes.objectClass = CLASS_CREATURE;
    for (uint32_t mask : {1u, 2u}) {
        SCOPED_TRACE(mask);
        ActorRecord target{};
        ActorInitArgs args;
        args.typeId = 900;
        args.attributes = &attributes;
        args.position[0] = 100.0f;
        args.flags = ACTOR_FIXED;
        ActorInit(&target, args);
        ASSERT_NE(target.flags & ACTOR_MODEL_LOADED, 0u);
        target.ai.SkinMask = mask;
        g_WorldState.drawnActors[0] = &target;
        g_WorldState.drawnActorCount = 1;

        ParticleSlot shot{};
        shot.header.objectClass = OBJECT_PARTICLE;
        MoveWithCollision(&shot.header, 200.0f, 0.0f, 0.0f, Row(18), &s_Last);
        EXPECT_EQ(s_Last.object, &target.header);
        EXPECT_EQ(s_Last.objectValue, mask == 1 ? 0 : 1);
        uint32_t recorded = 0;
        std::memcpy(&recorded, s_Last.objectNode, 4);
        EXPECT_EQ(recorded, mask);
        EXPECT_NEAR(shot.header.position[0], mask == 1 ? 90.0f : 95.0f, 0.01f);
    }
}

// ---- Pass 2: static geometry ---------------------------------------------------------------------------
// A wall quad at x = 50 facing -x (toward a mover coming from the origin), as expanded geometry.
struct Wall {
    std::vector<uint8_t> expanded;
    std::vector<uint64_t> sectionStorage;
    CacheBlock sectionBlock{};
};

std::vector<uint8_t> ExpandedWall(uint32_t listFlags, bool facingAway)
{
    datagen::GeometryWriter g;
    const int16_t x = 50;
    g.AddVertexArray({{x, -20, -20}, {x, 20, -20}, {x, 20, 20}, {x, -20, 20}});
    const int32_t part = g.AddPart();
    datagen::StoredMaterial material;
    material.flags = listFlags;
    const datagen::Bytes triangles = facingAway ? datagen::CodeTrianglePair(0, 1, 2, 0, 2, 3)
                                                : datagen::CodeTrianglePair(0, 2, 1, 0, 3, 2);
    g.AddSubList(part, material, datagen::Codes({datagen::CodeLoad(0, 4), triangles, datagen::CodeEnd()}));
    const datagen::Bytes stored = g.Build();
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    const uint32_t size = ExpandGeometryBytes(view, 0, 0, nullptr, 0, &fault);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(ExpandGeometryBytes(view, 0, 0, out.data(), size, &fault), size);
    return out;
}

std::vector<uint8_t> g_TestGeometry;

ByteView TestGeometry(StaticObject* /*object*/, CacheBlock** held)
{
    *held = nullptr;
    return ByteView{g_TestGeometry.data(), static_cast<uint32_t>(g_TestGeometry.size())};
}

class StaticPass : public Passes {
protected:
    void SetUp() override
    {
        Passes::SetUp();
        datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
        for (int16_t id : {15, 19}) {
            datagen::ObjectTypeSpec type;
            type.id = id;
            spec.objectTypes.push_back(type);
        }
        ASSERT_EQ(LoadCartridge(spec), 0);
        CollisionInitClasses();
        StaticGeometrySourceSet(TestGeometry);
        attributes_.objectClass = CLASS_STATIC;
    }

    // n wall statics in one frame section (the first nearest), of the type index.
    void Section(int32_t n, uint16_t typeIndex)
    {
        const uint64_t bytes = 32 + 8 + static_cast<uint64_t>(n) * sizeof(StaticObject);
        storage_.assign((bytes + 7) / 8, 0);
        uint8_t* base = reinterpret_cast<uint8_t*>(storage_.data());
        const int32_t words[5] = {3, 32, static_cast<int32_t>(bytes), static_cast<int32_t>(bytes),
                                  static_cast<int32_t>(bytes)};
        std::memcpy(base, words, sizeof words);
        const int32_t header[2] = {static_cast<int32_t>(sizeof(StaticObject)), n};
        std::memcpy(base + 32, header, sizeof header);
        objects_ = reinterpret_cast<StaticObject*>(base + 40);
        for (int32_t i = 0; i < n; ++i) {
            StaticObject& o = objects_[i];
            o.header.objectClass = OBJECT_STATIC;
            o.header.typeIndex = typeIndex;
            o.header.attributes = &attributes_;
            MatIdentity(o.matrix);
            o.matrix[12] = static_cast<float>(i) * 0.01f;
            const float box[6] = {o.matrix[12] + 49.0f, -21.0f, -21.0f, o.matrix[12] + 51.0f, 21.0f, 21.0f};
            std::memcpy(o.box, box, sizeof box);
            o.geometryAddress = 0x1000 + static_cast<uint32_t>(i);
        }
        block_.data = base;
        block_.size = static_cast<uint32_t>(bytes);
        g_WorldState.frameSections[0].block = &block_;
        const float bounds[4] = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};
        std::memcpy(g_WorldState.frameSections[0].bounds, bounds, sizeof bounds);
        g_WorldState.frameSectionCount = 1;
    }
    void TearDown() override
    {
        g_WorldState.frameSections[0] = WorldState::FrameSection{};
        g_WorldState.frameSectionCount = 0;
        Passes::TearDown();
    }

    // A point mover under row 26 (static geometry, wall response 1).
    float MoveAcross(const MovementClass* m)
    {
        Body mover(CLASS_STATIC, 0.0f, 0.0f, 0.0f);
        MoveWithCollision(mover.o(), 100.0f, 0.0f, 0.0f, m, &s_Last);
        return mover.p()[0];
    }

    static constexpr uint16_t kPlain = 0;     // type 3500: material 3
    static constexpr uint16_t kWater = 7;     // type 15: material 7
    static constexpr uint16_t kSpecial = 8;   // type 19: material 9
    TypeAttributes attributes_{};
    std::vector<uint64_t> storage_;
    StaticObject* objects_ = nullptr;
    CacheBlock block_{};
};

TEST_F(StaticPass, ABackFaceIsSkippedUnlessTheListIsDoubleSided)
{
    struct Case {
        uint32_t flags;
        bool away;
        bool stops;
    } cases[] = {{0, false, true}, {0, true, false}, {0x4, true, true}, {0x4, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << (c.away ? " away" : " facing"));
        g_TestGeometry = ExpandedWall(c.flags, c.away);
        Section(1, kPlain);
        const float x = MoveAcross(Row(26));
        if (c.stops) {
            EXPECT_NEAR(x, 50.0f, 0.01f);
            EXPECT_EQ(s_Last.object, &objects_[0].header);
        } else {
            EXPECT_FLOAT_EQ(x, 100.0f);
        }
    }
}

TEST_F(StaticPass, OfMoreThan128CandidatesTheLaterOnesAreNeverTested)
{
    g_TestGeometry = ExpandedWall(0, false);
    // 128 walls from x = 60 on, then one at 50: the 129th in collection order is never tested,
    // though it is the nearest.
    Section(129, kPlain);
    for (int32_t i = 0; i < 129; ++i) {
        StaticObject& o = objects_[i];
        const float x = i < 128 ? 60.0f + static_cast<float>(i) * 0.25f : 50.0f;
        o.matrix[12] = x - 50.0f;
        o.box[0] = x - 1.0f;
        o.box[3] = x + 1.0f;
    }
    EXPECT_NEAR(MoveAcross(Row(26)), 60.0f, 0.01f);
    std::swap(objects_[0], objects_[128]);
    EXPECT_NEAR(MoveAcross(Row(26)), 50.0f, 0.01f);
}

TEST_F(StaticPass, SpecialListsNeedMaterialNineAndWaterPassesIntoTheLiquidSlots)
{
    g_TestGeometry = ExpandedWall(0x200, false);
    Section(1, kPlain);
    EXPECT_FLOAT_EQ(MoveAcross(Row(26)), 100.0f);
    Section(1, kSpecial);
    EXPECT_NEAR(MoveAcross(Row(26)), 50.0f, 0.01f);

    // Material 7 under class flag 0x8 is passed through and recorded in the liquid slots; without
    // the flag it is a wall.
    g_TestGeometry = ExpandedWall(0, false);
    Section(1, kWater);
    MovementClass m = *Row(26);
    m.flags |= MOVE_RECORD_SPECIAL;
    EXPECT_FLOAT_EQ(MoveAcross(&m), 100.0f);
    EXPECT_EQ(s_Last.liquidKind, 7);
    EXPECT_EQ(s_Last.object, nullptr);
    EXPECT_NEAR(MoveAcross(Row(26)), 50.0f, 0.01f);
}

TEST_F(StaticPass, AWalkOfAPartCheckedBeforeFindsWhatTheFirstWalkFound)
{
    // A part walked before is skipped whole when every vertex it loads lies to one side of the
    // ray. Along the wall's edges and corners, and with the wall turned, the second walk must find
    // exactly what the first (which checks and remembers the part) found.
    g_TestGeometry = ExpandedWall(0x4, false);   // double-sided: a crossing either way counts
    const ByteView geometry{g_TestGeometry.data(), static_cast<uint32_t>(g_TestGeometry.size())};
    Section(1, kPlain);
    StaticObject& wall = objects_[0];
    MovementClass m = *Row(26);
    m.flags &= ~MOVE_FIRST_SURFACE_ENDS;   // a walk that ends at its first contact is not remembered
    Body mover(CLASS_STATIC, 0.0f, 0.0f, 0.0f);
    auto walk = [&](const float from[3], const float to[3]) {
        mover.Place(from[0], from[1], from[2]);
        MoveContext ctx{};
        ctx.object = mover.o();
        ctx.movement = &m;
        ctx.result = &s_Last;
        ctx.fraction = 1.0f;
        for (int32_t i = 0; i < 3; ++i) {
            ctx.target[i] = to[i];
            ctx.move[i] = to[i] - from[i];
        }
        EXPECT_EQ(StaticCollisionListsWalk(&ctx, &wall, geometry), 1);
        return ctx.fraction;
    };
    // The wall's edges lie at +-20; offsets on them, just inside and outside, and anywhere.
    const float edges[] = {-20.0f, 20.0f, -19.999f, 19.999f, -20.001f, 20.001f, 0.0f};
    uint32_t seed = 0x2545F491u;
    auto random = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    int32_t hits = 0;
    int32_t misses = 0;
    for (int32_t i = 0; i < 600; ++i) {
        // Turned about the upright through the wall's centre (x 50), some mirrored upside down.
        const float yaw = (i % 3 == 0) ? (i % 2 ? 3.14159265f : 0.0f) : random(-3.14159265f, 3.14159265f);
        MatIdentity(wall.matrix);
        wall.matrix[0] = wall.matrix[10] = std::cos(yaw);
        wall.matrix[8] = std::sin(yaw);
        wall.matrix[2] = -wall.matrix[8];
        if (i % 7 < 3) wall.matrix[5] = -1.0f;
        wall.matrix[12] = 50.0f - 50.0f * wall.matrix[0];
        wall.matrix[14] = -50.0f * wall.matrix[2];
        const float y = (i % 2 == 0) ? edges[i / 2 % 7] : random(-25.0f, 25.0f);
        const float z = (i % 5 < 2) ? edges[i / 5 % 7] : random(-25.0f, 25.0f);
        const float slant = (i % 4 == 0) ? 0.0f : random(-0.1f, 0.1f);
        // Across the wall one way or the other, some moves ending about where they would meet it.
        const float side = (i % 8 < 4) ? 1.0f : -1.0f;
        const float from[3] = {random(20.0f, 40.0f) + (side < 0.0f ? 40.0f : 0.0f), y, z};
        const float way = side * ((i % 6 == 5) ? std::fabs(50.0f - from[0]) + random(-1.0f, 1.0f) : 100.0f);
        const float to[3] = {from[0] + way, y + way * slant, z - 0.5f * way * slant};
        SCOPED_TRACE(testing::Message() << "case " << i << ": yaw " << yaw << ", y " << y << ", z " << z);
        StaticGeometrySourceSet(TestGeometry);   // forgets the parts checked before
        const float first = walk(from, to);
        const float second = walk(from, to);
        EXPECT_EQ(std::bit_cast<uint32_t>(first), std::bit_cast<uint32_t>(second)) << first << " then " << second;
        (first < 1.0f ? hits : misses) += 1;
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TEST_F(StaticPass, EachCorruptListIsRefusedOnceAndNothingOutsideItIsRead)
{
    const std::vector<uint8_t> good = ExpandedWall(0, false);
    // The commands of the first sub-list of the first part: its load first, its end last.
    const ByteView block{good.data(), static_cast<uint32_t>(good.size())};
    ByteView parts, part, subList, commands;
    ASSERT_TRUE(TableEntryView(block, GEOMETRY_PARTS, &parts));
    ASSERT_TRUE(TableEntryView(parts, 0, &part));
    ASSERT_TRUE(TableEntryView(part, 0, &subList));
    ASSERT_TRUE(TableEntryView(subList, 1, &commands));
    size_t load = static_cast<size_t>(commands.data - good.data());
    size_t end = load + commands.size - 8;
    while (good[load] != 0x04) load += 8;
    while (good[end] != 0xB8) end -= 8;
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>& g, size_t load, size_t end);
    } cases[] = {
        {"slot 32", [](std::vector<uint8_t>& g, size_t l, size_t) { g[l + 1] = 30; }},
        {"past the vertices", [](std::vector<uint8_t>& g, size_t l, size_t) { g[l + 4] += 40; }},
        {"no end", [](std::vector<uint8_t>& g, size_t, size_t e) { g[e] = 0x00; }},
        {"slot not loaded", [](std::vector<uint8_t>& g, size_t l, size_t) { g[l + 2] = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldReports().clear();
        CollisionInitClasses();
        StaticGeometrySourceSet(TestGeometry);
        g_TestGeometry = good;
        c.spoil(g_TestGeometry, load, end);
        // Nothing past the block: it is copied into storage of its exact size.
        Section(1, kPlain);
        EXPECT_FLOAT_EQ(MoveAcross(Row(26)), 100.0f);
        EXPECT_FLOAT_EQ(MoveAcross(Row(26)), 100.0f);
        EXPECT_EQ(CountWorldReports("Bad collision list"), 1);
    }
}

} // namespace
