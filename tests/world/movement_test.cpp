// movement_test.cpp -- movement with collision over small meshes: the class rows, gravity and
// drag, the contact responses and limits, slope following and the rise rule, the crossing
// rules, probes and traces, currents, footsteps and noise, region paths, and the sample hub.
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "base/framestate.h"
#include "base/math.h"
#include "support/standin.h"
#include "datagen/cartridge.h"
#include "datagen/sample.h"
#include "world_fixture.h"

namespace {

// The result of the test's moves, as the caller of a move keeps it.
CollisionResult s_Last;

using datagen::BuildCollisionEntry;
using datagen::MeshGroupInfo;
using datagen::MeshRegionIndex;
using datagen::MeshSpec;

constexpr float kCell = 15.0f;   // world units per mesh cell

// An actor to move: attribute class, ability word (+72), radius (+40) and height (+48).
struct Mover {
    // The attribute record the actor's header points at. The constructor writes radius, height and
    // ability into it.
    TypeAttributes attributes{};
    ActorRecord actor{};

    // The defaults give a living creature with no abilities, radius 10 and height 50.
    explicit Mover(int32_t objectClass = CLASS_CREATURE, uint32_t ability = 0, float radius = 10.0f,
                   float height = 50.0f)
    {
        attributes.objectClass = objectClass;
        AttrSetFloat(&attributes, 40, radius);
        AttrSetFloat(&attributes, 48, height);
        AttrSetWord(&attributes, 72, ability);
        actor.header.objectClass = OBJECT_ACTOR;
        actor.header.attributes = &attributes;
        // Nonzero health. Tests that need a dead mover set it to 0.
        actor.ai.Health = 100 << 8;
    }
    // Copies are barred because header.attributes points at this object's own attributes.
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    ObjectHeader* o() { return &actor.header; }
    // Writing through p() or v() changes the actor directly, with no collision.
    float* p() { return actor.header.position; }
    float* v() { return actor.velocity; }
    // Sets the point and the region as given, unchecked. A wrong region gives the next move a
    // wrong start.
    void Place(float x, float y, float z, CollisionRegion* region)
    {
        actor.header.position[0] = x;
        actor.header.position[1] = y;
        actor.header.position[2] = z;
        actor.header.region = region;
    }
};

class Movement : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_GameDataReady.store(1);
        CollisionInitClasses();
        g_FrameTicks = 1.0f;
        // A fixed seed, so random choices such as the path step repeat from run to run.
        g_RandomState = 0x12345;
        StandInClear();
    }

    void TearDown() override
    {
        g_FrameTicks = 0.0f;
        // Some tests install their own pass in slot 0. The default ObjectCylinderPass goes back
        // here so later tests collide with objects again.
        g_CollisionPasses[0] = ObjectCylinderPass;
        // The footsteps test installs a listener, and it is removed here so no later test calls
        // it.
        CreatureHearNoiseWatch(nullptr);
        WorldTest::TearDown();
    }

    // A mesh of columns x rows flat cells (floor 0 unless given) published as the level's mesh.
    void Use(const MeshSpec& spec)
    {
        spec_ = spec;
        mesh_ = BuildMesh(BuildCollisionEntry(spec));
        ASSERT_TRUE(mesh_.ok) << mesh_.why;
    }
    void Flat(int32_t columns, int32_t rows)
    {
        MeshSpec spec;
        spec.columns = columns;
        spec.rows = rows;
        Use(spec);
    }
    // Each cell has two triangles: t 0 is the lower and t 1 the upper, as the crossing and path
    // tests use them. A 10 by 1 mesh therefore has 20 regions.
    CollisionRegion* R(int32_t column, int32_t row, int32_t t)
    {
        return &mesh_.mesh.regions[MeshRegionIndex(spec_, column, row, t)];
    }
    // Returns the shared row itself, not a copy. Edits made through it last until the next
    // CollisionInitClasses.
    static MovementClass* Row(int32_t n) { return MovementClassRow(n); }

    MeshSpec spec_;
    BuiltMesh mesh_;
};

// ---- Class rows -------------------------------------------------------------------------------
TEST_F(Movement, ClassRowsAreCopiedAndRebuiltUndoingEdits)
{
    struct Case {
        int32_t row;
        uint32_t flags;
        uint8_t object, wall, floor;
        float gravity, bounce, friction, liquidDrag;
    } cases[] = {
        {0, 0x1E5EC329, 5, 2, 2, -2304.0f, 0.0f, 0.7f, 0.0f},
        {5, 0x1E7EC329, 5, 2, 2, -69.12f, 0.0f, 0.0f, 0.08f},
        {9, 0x0040CC0B, 5, 6, 2, -2304.0f, 0.3f, 0.7f, 0.0f},
        {16, 0x00424C0A, 5, 2, 2, 0.0f, 0.3f, 0.7f, 0.0f},
        {17, 0x1E0F7F08, 0, 3, 3, -1235.4815673828125f, 0.5f, 0.25f, 0.25f},
        {18, 0x5E0F7F08, 1, 3, 3, -4941.92626953125f, 0.70833331f, 0.1f, 0.0f},
        {26, 0x61000000, 1, 1, 1, 0.0f, 0.0f, 0.0f, 0.0f},
        {33, 0x1E4F7F09, 1, 3, 3, -1536.0f, 0.6f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const MovementClass* m = Row(c.row);
        EXPECT_EQ(m->flags, c.flags) << c.row;
        EXPECT_EQ(m->objectResponse, c.object) << c.row;
        EXPECT_EQ(m->wallResponse, c.wall) << c.row;
        EXPECT_EQ(m->floorResponse, c.floor) << c.row;
        EXPECT_EQ(m->gravity, c.gravity) << c.row;
        EXPECT_EQ(m->bounce, c.bounce) << c.row;
        EXPECT_EQ(m->friction, c.friction) << c.row;
        EXPECT_EQ(m->liquidDrag, c.liquidDrag) << c.row;
    }
    for (int32_t row = 0; row < MOVEMENT_CLASS_COUNT; ++row) EXPECT_NE(Row(row)->flags, 0u) << "row " << row << " filled";
    EXPECT_EQ(MovementClassRow(MOVEMENT_CLASS_COUNT), nullptr);

    // Boss code rewrites row 16's flags, creature code row 17's object response; a rebuild undoes
    // both. A result record's reset clears its contact slots.
    Row(16)->flags = 0xDEAD;
    Row(17)->objectResponse = 2;
    s_Last.objectValue = 7;
    // Any non-null pointer will do here; the check is only that the reset nulls it.
    s_Last.wallRegion = reinterpret_cast<CollisionRegion*>(&spec_);
    CollisionInitClasses();
    CollisionResultReset(&s_Last);
    EXPECT_EQ(Row(16)->flags, 0x00424C0Au);
    EXPECT_EQ(Row(17)->objectResponse, 0);
    EXPECT_EQ(s_Last.objectValue, -1);
    EXPECT_EQ(s_Last.wallRegion, nullptr);
}

// With the shared riding row, the mover keeps what it stands on and the 0x30000 bits. With a
// byte-identical copy it loses both and keeps only 0x4, so these rows are recognised by their
// address.
TEST_F(Movement, RidingRowsAreKnownByIdentityNeverByCopy)
{
    Flat(2, 2);
    for (int32_t row : {25, 27, 28, 32}) {
        for (bool copy : {false, true}) {
            Mover m;
            ObjectHeader under{};
            m.actor.standingOn = &under;
            // 0x30000 are the touch bits the probe test also sees cleared. 0x4 is an unrelated bit
            // that must survive either way.
            m.actor.ai.Flags = 0x30000 | 0x4;
            m.Place(5.0f, 10.0f, 5.0f, R(0, 0, 0));
            MovementClass own = *Row(row);
            // The target is one unit east; only the row pointer differs between the two runs.
            MoveWithCollision(m.o(), 6.0f, 10.0f, 5.0f, copy ? &own : Row(row), &s_Last);
            EXPECT_EQ(m.actor.standingOn, copy ? nullptr : &under) << "row " << row << (copy ? " copy" : "");
            EXPECT_EQ(m.actor.ai.Flags, copy ? 0x4u : 0x30004u) << "row " << row;
        }
    }
}

// ---- Gravity and drag -------------------------------------------------------------------------------
TEST_F(Movement, GravityAndDragOfOneTick)
{
    MeshSpec spec;
    spec.columns = 2;
    spec.rows = 1;
    // Cell 0 holds a pool with its surface at 50; cell 1 is dry.
    spec.cellFlags = {REGION_LIQUID, 0};
    MeshGroupInfo pool;
    pool.liquidSurface = 50.0f;
    spec.groups = {pool};
    Use(spec);

    // Row 0 from rest in the air: 5.12 lower, falling at 153.6.
    Mover fall;
    fall.Place(20.0f, 100.0f, 5.0f, R(1, 0, 0));
    // The target equals the start, so only gravity moves the mover. Row 0's -2304 divided by 15
    // gives a speed of -153.6. The drop is the mean speed over the tick, 76.8, divided by 15,
    // which is 5.12.
    EXPECT_EQ(MoveWithCollision(fall.o(), 20.0f, 100.0f, 5.0f, Row(0), &s_Last), 0);
    EXPECT_FLOAT_EQ(fall.p()[1], 100.0f - 5.12f);
    EXPECT_FLOAT_EQ(fall.v()[1], -153.6f);
    EXPECT_FLOAT_EQ(s_Last.velocity[1], -153.6f);

    // Row 5 in the pool: k = 15 x 0.08 = 1.2 below the surface, none above it.
    struct Case {
        float y;
        float k;
    } cases[] = {{30.0f, 1.2f}, {80.0f, 0.0f}};
    // Below the surface k is 1.2, so vx becomes 30 - 1.2 x 2 = 27.6 and vy becomes -300 + (-69.12
    // + 360) / 15 = -280.608. Above it k is 0, so vx stays 30 and vy is -304.608.
    for (const Case& c : cases) {
        Mover swim;
        swim.Place(5.0f, c.y, 5.0f, R(0, 0, 0));
        swim.v()[0] = 30.0f;
        swim.v()[1] = -300.0f;
        MoveWithCollision(swim.o(), 5.0f, c.y, 5.0f, Row(5), &s_Last);
        EXPECT_FLOAT_EQ(swim.v()[0], 30.0f - c.k * 30.0f / 15.0f) << c.y;
        EXPECT_FLOAT_EQ(swim.v()[1], -300.0f + (-69.12f + c.k * 300.0f) / 15.0f) << c.y;
    }
}

// With row 27 and the mover already at its target, the move returns 0 contacts and writes only the
// reset slots of the result.
TEST_F(Movement, AnObjectAtItsTargetWithoutGravityTouchesOnlyTheResetSlots)
{
    Flat(1, 1);
    Mover m;
    m.Place(3.0f, 4.0f, 2.0f, R(0, 0, 0));
    CollisionResult& r = s_Last;
    // The 0x7F byte fill means that any slot the move writes will differ from the untouched
    // pattern compared below.
    std::memset(&r, 0x7F, sizeof r);
    EXPECT_EQ(MoveWithCollision(m.o(), 3.0f, 4.0f, 2.0f, Row(27), &s_Last), 0);
    EXPECT_EQ(r.object, nullptr);
    EXPECT_EQ(r.objectValue, -1);
    EXPECT_EQ(r.wallRegion, nullptr);
    EXPECT_EQ(r.floorKind, 0);
    EXPECT_EQ(r.liquidRegion, nullptr);
    // A second record with the same fill. Velocity, normal and objectPoint must still match it
    // byte for byte.
    CollisionResult untouched;
    std::memset(&untouched, 0x7F, sizeof untouched);
    EXPECT_EQ(std::memcmp(r.velocity, untouched.velocity, sizeof r.velocity), 0);
    EXPECT_EQ(std::memcmp(r.normal, untouched.normal, sizeof r.normal), 0);
    EXPECT_EQ(std::memcmp(r.objectPoint, untouched.objectPoint, sizeof r.objectPoint), 0);
    EXPECT_FLOAT_EQ(m.p()[1], 4.0f);
}

// ---- Contacts -------------------------------------------------------------------------------------
// A pass in the first slot that meets a plane across every move halfway.
void HalfwayWall(MoveContext* ctx)
{
    const float* p = ctx->object->position;
    const float n[3] = {-ctx->move[0], -ctx->move[1], -ctx->move[2]};
    const float at[3] = {p[0] + ctx->move[0] * 0.5f, p[1] + ctx->move[1] * 0.5f, p[2] + ctx->move[2] * 0.5f};
    ContactResolve(ctx, n, at, 0, RESPONSE_SLIDE, 0.0f, 0);
}

// Flags 0 allow two contacts, MOVE_ONE_CONTACT one and MOVE_THREE_CONTACTS three. With both flags
// set, the single-contact limit wins.
TEST_F(Movement, CountedContactsAreLimitedByTheClassFlags)
{
    Flat(4, 4);
    g_CollisionPasses[0] = HalfwayWall;
    struct Case {
        uint32_t flags;
        int32_t limit;
    } cases[] = {{0, 2}, {MOVE_ONE_CONTACT, 1}, {MOVE_THREE_CONTACTS, 3}, {MOVE_ONE_CONTACT | MOVE_THREE_CONTACTS, 1}};
    for (const Case& c : cases) {
        MovementClass own = *Row(30);
        // A copy of row 30 with only the contact flags set, so the shared row is untouched.
        own.flags = c.flags;
        Mover m;
        m.Place(10.0f, 0.0f, 10.0f, R(0, 0, 0));
        EXPECT_EQ(MoveWithCollision(m.o(), 20.0f, 0.0f, 10.0f, &own, &s_Last), c.limit)
            << std::hex << c.flags;
        // One contact allowed: the slide stops right at the first contact.
        if (c.limit == 1) {
            // Going from x 10 toward 20, the first plane lies at 15, halfway.
            EXPECT_FLOAT_EQ(m.p()[0], 15.0f);
        }
    }
}

// A context for a move from the mover's place by move.
MoveContext ContextFor(Mover& m, const MovementClass* movement, const float move[3])
{
    MoveContext ctx{};
    ctx.object = m.o();
    ctx.movement = movement;
    ctx.result = &s_Last;
    ctx.fraction = 1.0f;
    ctx.moreContacts = true;
    ctx.gravity = true;
    for (int32_t i = 0; i < 3; ++i) {
        ctx.move[i] = move[i];
        ctx.target[i] = m.p()[i] + move[i];
        // Times 15, the same scale as the gravity check, where -2304 becomes -153.6 a tick.
        ctx.velocity[i] = move[i] * 15.0f;
    }
    return ctx;
}

// Row 17 has bounce 0.5 and friction 0.25. A move of 10 reaches the wall at x 1 with 9 left and
// bounces to 1 - 9 x 1.5 x 0.75 + 9 x 0.75 = -2.375. A move under 4.096 slides and ends 0.2048 off
// the plane, unless its horizontal part is also under 1.024, in which case it stops.
TEST_F(Movement, BouncesTurnIntoSlidesAndStopsOnShortMoves)
{
    Flat(1, 1);
    MovementClass bouncy = *Row(17);
    const float wall[3] = {-1.0f, 0.0f, 0.0f};   // a wall at x = 1 facing back
    const float on[3] = {1.0f, 0.0f, 0.0f};
    struct Case {
        float move[3];
        int32_t kind;       // iteration kind
        float targetX;      // new target's x when the move goes on
    } cases[] = {
        {{10.0f, 0.0f, 0.0f}, 3, 1.0f - 9.0f * (1.0f + 0.5f) * (1.0f - 0.25f) + 9.0f * (1.0f - 0.25f)},   // bounce
        {{3.0f, 0.0f, 0.0f}, 3, 1.0f - 0.2048f},    // under 4.096: a slide, pushed off the plane
        {{1.5f, -2.0f, 0.0f}, 3, 1.0f - 0.2048f},   // short, but 1.5 horizontally: slide
        {{1.01f, -3.0f, 0.0f}, 2, 0.0f},             // short and under 1.024 horizontally: stop
    };
    for (const Case& c : cases) {
        Mover m;
        m.Place(0.0f, 0.0f, 5.0f, R(0, 0, 0));
        MoveContext ctx = ContextFor(m, &bouncy, c.move);
        // 1 means the contact was taken. Kind 3 goes on toward newTarget; kind 2 ends the move
        // with no speed into the wall.
        ASSERT_EQ(ContactResolve(&ctx, wall, on, 0, RESPONSE_BOUNCE, bouncy.friction, 0), 1);
        EXPECT_EQ(ctx.kind, c.kind) << c.move[0];
        if (c.kind == 3) {
            EXPECT_NEAR(ctx.newTarget[0], c.targetX, 1e-4f) << c.move[0];
        }
        if (c.kind == 2) {
            EXPECT_EQ(ctx.velocity[0], 0.0f);
        }
    }
}

// The velocity a plane hit leaves under each response, for a mover going (150, 0, 150) into a wall
// across x, friction 0.2 (0.8 kept) and the class's bounce 0.5: a slide keeps the part along the
// wall, a bounce turns the part into it back at half, a speed-keeping slide turns the whole speed
// along the wall, a blend goes a quarter of the way from the slide to that, and a stop ends it.
TEST_F(Movement, APlaneHitTurnsTheVelocityByItsResponse)
{
    // Worked blend: whole is 150 x sqrt 2, about 212.13, so vz is 0.8 x (150 + 62.13 x 0.25),
    // about 132.43.
    Flat(1, 1);
    const MovementClass bouncy = *Row(17);
    ASSERT_FLOAT_EQ(bouncy.bounce, 0.5f);
    const float wall[3] = {-1.0f, 0.0f, 0.0f};
    const float on[3] = {5.0f, 0.0f, 0.0f};
    const float keep = 0.8f;
    const float whole = 150.0f * std::sqrt(2.0f);
    struct Case {
        const char* name;
        uint8_t kind;
        float vx, vz;
    } cases[] = {
        {"slide", RESPONSE_SLIDE, 0.0f, keep * 150.0f},
        {"bounce", RESPONSE_BOUNCE, keep * -75.0f, keep * 150.0f},
        {"speed-keeping slide", RESPONSE_SLIDE_KEEP_SPEED, 0.0f, whole},
        {"blend", RESPONSE_BLEND, 0.0f, keep * (150.0f + (whole - 150.0f) * 0.25f)},
        {"bounce or slide, off a slope", RESPONSE_BOUNCE_OR_SLIDE, keep * -75.0f, keep * 150.0f},
        {"stop", RESPONSE_STOP, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Mover m;
        m.Place(0.0f, 0.0f, 5.0f, R(0, 0, 0));
        // At ContextFor's scale, this move gives the velocity (150, 0, 150) that the cases are
        // worked from.
        const float move[3] = {10.0f, 0.0f, 10.0f};
        MoveContext ctx = ContextFor(m, &bouncy, move);
        ASSERT_EQ(ContactResolve(&ctx, wall, on, 0, c.kind, 0.2f, 0), 1) << c.name;
        EXPECT_NEAR(ctx.velocity[0], c.vx, 1e-3f) << c.name;
        EXPECT_NEAR(ctx.velocity[1], 0.0f, 1e-3f) << c.name;
        EXPECT_NEAR(ctx.velocity[2], c.vz, 1e-3f) << c.name;
    }
}

// Starting at -1 with allowBehind, the mover is put back on the plane. Starting at -5 it only
// reaches -3, since a fifth of the 10-unit move is 2. Without allowBehind, a mover behind the
// plane is refused. Starting 5 above, it meets the plane at 0.
TEST_F(Movement, AMoverBehindAPlaneIsPutBackAtMostAFifthOfItsMove)
{
    Flat(1, 1);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float floor[3] = {0.0f, 0.0f, 0.0f};
    struct Case {
        float startY;
        int32_t allowBehind;
        int32_t accepted;
        float pointY;
    } cases[] = {{-1.0f, 1, 1, 0.0f}, {-5.0f, 1, 1, -3.0f}, {-1.0f, 0, 0, 0.0f}, {5.0f, 1, 1, 0.0f}};
    for (const Case& c : cases) {
        Mover m;
        m.Place(5.0f, c.startY, 5.0f, R(0, 0, 0));
        const float move[3] = {0.0f, -10.0f, 0.0f};
        MoveContext ctx = ContextFor(m, Row(30), move);
        EXPECT_EQ(ContactResolve(&ctx, up, floor, 0, RESPONSE_SLIDE, 0.0f, c.allowBehind), c.accepted) << c.startY;
        if (c.accepted) {
            EXPECT_FLOAT_EQ(ctx.point[1], c.pointY) << c.startY;
        }
    }
    // The plane just slid along is not met again.
    Mover m;
    m.Place(5.0f, 5.0f, 5.0f, R(0, 0, 0));
    const float move[3] = {0.0f, -10.0f, 0.0f};
    MoveContext ctx = ContextFor(m, Row(30), move);
    // previous names a plane with the same normal and offset, so ContactResolve returns 0 rather
    // than meet it twice.
    ctx.previous = ContactShape{1, {0.0f, 1.0f, 0.0f}, 0.0f};
    EXPECT_EQ(ContactResolve(&ctx, up, floor, 0, RESPONSE_SLIDE, 0.0f, 1), 0);
}

// A radius-4 cylinder at x 10 has its near side at x 6, 6 units into a 20-unit move, so the
// fraction is 0.3. The normal written is the unnormalised -4, from the centre to the hit point.
TEST_F(Movement, CylinderContactMeetsTheSideFacingTheMover)
{
    Flat(1, 1);
    Mover m;
    m.Place(0.0f, 0.0f, 0.0f, R(0, 0, 0));
    const float centre[3] = {10.0f, 0.0f, 0.0f};
    const float move[3] = {20.0f, 0.0f, 0.0f};
    MoveContext ctx = ContextFor(m, Row(30), move);
    // A two-sided slide, toward the centre only, not from inside.
    const ContactRule slide{RESPONSE_SLIDE, 0.0f, 0, 1, 0};
    ASSERT_EQ(CylinderContact(&ctx, ContactCylinder{centre, 4.0f, 0.0f, 0.0f}, slide), 1);
    EXPECT_FLOAT_EQ(ctx.fraction, 0.3f);
    EXPECT_FLOAT_EQ(s_Last.normal[0], -4.0f);
    EXPECT_EQ(ctx.shape.kind, 2);
    // The same cylinder is not met again; a window below the entry point misses; moving away misses.
    ctx.previous = ctx.shape;
    ctx.fraction = 1.0f;
    EXPECT_EQ(CylinderContact(&ctx, ContactCylinder{centre, 4.0f, 0.0f, 0.0f}, slide), 0);
    ctx.previous = ContactShape{};
    // A height window from -1 to -5 lies below the mover's y of 0, so the cylinder is missed.
    EXPECT_EQ(CylinderContact(&ctx, ContactCylinder{centre, 4.0f, -1.0f, -5.0f}, slide), 0);
    const float away[3] = {-20.0f, 0.0f, 0.0f};
    MoveContext back = ContextFor(m, Row(30), away);
    EXPECT_EQ(CylinderContact(&back, ContactCylinder{centre, 4.0f, 0.0f, 0.0f}, slide), 0);
}

// ---- Ground ---------------------------------------------------------------------------------------
TEST_F(Movement, GroundFrictionKeepsThirtyPercentAndTheStepRiseSetsTheVerticalSpeed)
{
    Flat(3, 3);
    Mover walk;
    walk.Place(20.0f, 0.0f, 20.0f, R(1, 1, 0));
    walk.v()[0] = 100.0f;
    EXPECT_EQ(MoveWithCollision(walk.o(), 20.0f, 0.0f, 20.0f, Row(0), &s_Last), 0);
    EXPECT_FLOAT_EQ(walk.v()[0], 30.0f);
    EXPECT_FLOAT_EQ(walk.v()[1], 0.0f) << "no rise on the flat";
    EXPECT_NEAR(walk.p()[0], 20.0f + 100.0f / 15.0f, 1e-4f);
    EXPECT_FLOAT_EQ(walk.p()[1], 0.0f);

    // A rise of 204.8 or more is a teleport or a lift: the speed stays as the loop left it.
    struct Case {
        float rise;
        float vy;
    } cases[] = {{204.7f, 204.7f * 15.0f}, {204.8f, -153.6f * 0.3f}};
    for (const Case& c : cases) {
        Mover lift;
        // The mover starts rise units below the floor, so the floor contact lifts it to 0.
        lift.Place(20.0f, -c.rise, 20.0f, R(1, 1, 0));
        MoveWithCollision(lift.o(), 20.0f, -c.rise, 20.0f, Row(0), &s_Last);
        EXPECT_FLOAT_EQ(lift.p()[1], 0.0f);
        EXPECT_NEAR(lift.v()[1], c.vy, 0.05f) << c.rise;
    }
}

// Without slope following, a mover falling at -300 from 1 above the floor lands in one contact. A
// REGION_STEEP floor keeps all of vx 30, a plain floor keeps 30 percent, and vy becomes 0 either
// way.
TEST_F(Movement, ASteepFloorContactKeepsTheTangentialSpeed)
{
    struct Case {
        uint16_t flags;
        float keep;
    } cases[] = {{REGION_STEEP, 1.0f}, {0, 0.3f}};
    for (const Case& c : cases) {
        MeshSpec spec;
        spec.columns = 1;
        spec.rows = 1;
        spec.cellFlags = {c.flags};
        Use(spec);
        MovementClass own = *Row(0);
        // Slope following is turned off in the copy so that the fall ends in a floor contact.
        own.flags &= ~MOVE_FOLLOW_SLOPE;
        Mover m;
        m.Place(4.0f, 1.0f, 4.0f, R(0, 0, 0));
        m.v()[0] = 30.0f;
        m.v()[1] = -300.0f;
        EXPECT_EQ(MoveWithCollision(m.o(), 4.0f, 1.0f, 4.0f, &own, &s_Last), 1);
        EXPECT_EQ(s_Last.floorKind, 1);
        EXPECT_FLOAT_EQ(m.v()[0], 30.0f * c.keep) << c.flags;
        EXPECT_FLOAT_EQ(m.v()[1], 0.0f);
        EXPECT_GE(m.p()[1], 0.0f);
    }
}

// Column 0 is level, and from column 1 the floor rises 7.5 a cell, so column 2 starts at 7.5.
// Twelve ticks of 3 units carry the mover from x 5 past 30, and after each tick it must stand at
// the floor height under its point.
TEST_F(Movement, SlopeFollowingWalksUpTheRampKeepingTheHorizontalLength)
{
    MeshSpec spec;
    spec.columns = 3;
    spec.rows = 1;
    spec.floor = {0, 0, 256, 512, 0, 0, 256, 512};   // rises 7.5 a cell from column 1
    Use(spec);
    Mover m;
    m.Place(5.0f, 0.0f, 7.0f, R(0, 0, 0));
    for (int32_t i = 0; i < 12; ++i) {
        m.v()[0] = 45.0f;   // 3 units a tick
        // The target is the current place, so the mover advances only by its velocity.
        MoveWithCollision(m.o(), m.p()[0], m.p()[1], m.p()[2], Row(0), &s_Last);
        EXPECT_NEAR(m.p()[1], RegionFloorHeight(m.actor.header.region, m.p()[0], m.p()[2]), 1e-3f) << i;
    }
    EXPECT_GT(m.p()[0], 30.0f);
    EXPECT_TRUE(m.actor.header.region == R(2, 0, 0) || m.actor.header.region == R(2, 0, 1));
    EXPECT_GT(m.p()[1], 7.5f) << "up the ramp";
}

// ---- Crossing rules ------------------------------------------------------------------------------
TEST_F(Movement, CrossingRulesDecideRegionOrWall)
{
    // Two cells along x; the crossing is from cell 0's upper triangle over its east edge (edge 2)
    // into cell 1's lower triangle, at (15, y, 7.5).
    enum Floors { LEVEL, UPHILL, DOWNHILL };
    // BACK cuts the neighbour's link back; FROM cuts the crossing edge itself, as the loop below
    // writes them.
    enum Cut { NONE, BACK, FROM };
    struct Case {
        const char* name;
        uint16_t fromFlags, toFlags;
        uint32_t fromGroupFlags, toGroupFlags;
        uint8_t to82, to84;
        Cut cut;            // a link written as none: the neighbour's back link, or the crossing's own
        uint32_t classFlags;
        int32_t objectClass;
        uint32_t ability;
        bool dead;
        uint32_t aiFlags;
        Floors floors;
        float y;            // the mover's and the point's height
        float yaw;
        bool allowed;
    };
    // The cases at facing + 0.68 and facing + 0.72 are about 39 and 41 degrees off the crossing,
    // so the player's ledge limit lies between them.
    const float facing = -MATH_HALF_PI;   // toward +x
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"no neighbour", 0, 0, 0, 0, 0, 0, FROM, 0, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"closed door", 0, 0x2, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"open door", 0, 0x6, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"closed door, flag 0x10", 0, 0x2, 0, 0, 0, 0, NONE, 0x10, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"one-way without permission", 0x20, 0, 0, 0, 0, 0, BACK, 0, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"one-way with 0x20000", 0x20, 0, 0, 0, 0, 0, BACK, 0x20000, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"one-way, ability 0x2", 0x20, 0, 0, 0, 0, 0, BACK, 0, 1, 0x2, false, 0, LEVEL, 1, 0, true},
        {"one-way, dead", 0x20, 0, 0, 0, 0, 0, BACK, 0, 1, 0, true, 0, LEVEL, 1, 0, true},
        {"one-way, player", 0x20, 0, 0, 0, 0, 0, BACK, 0, 11, 0, false, 0, LEVEL, 1, 0, true},
        {"unchecked one-way", 0, 0, 0, 0, 0, 0, BACK, 0, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"ceiling below the point", 0, 0x40, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 300, 0, false},
        {"ceiling above the point", 0, 0x40, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 100, 0, true},
        {"kind 0x1000 entered", 0, 0x1000, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"kind 0x1000, 0x100", 0, 0x1000, 0, 0, 0, 0, NONE, 0x100, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"kind 0x1000, ability", 0, 0x1000, 0, 0, 0, 0, NONE, 0, 1, 0x200, false, 0, LEVEL, 1, 0, true},
        {"kind 0x1000 left", 0x1000, 0, 0, 0, 0, 0, NONE, 0x100, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"byte 84 entered", 0, 0, 0, 0, 0, 0x2, NONE, 0, 1, 0xFFFF, false, 0, LEVEL, 1, 0, false},
        {"byte 84, 0x400", 0, 0, 0, 0, 0, 0x2, NONE, 0x400, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"riders pass liquid", 0, 0x1, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0x40000, LEVEL, 1, 0, true},
        {"riders meet doors", 0, 0x2, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0x80000, LEVEL, 1, 0, false},
        {"liquid entered", 0, 0x1, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"liquid, ability 0x4", 0, 0x1, 0, 0, 0, 0, NONE, 0, 1, 0x4, false, 0, LEVEL, 1, 0, true},
        {"liquid, dead", 0, 0x1, 0, 0, 0, 0, NONE, 0, 1, 0, true, 0, LEVEL, 1, 0, true},
        {"liquid left", 0x1, 0, 0, 0, 0, 0, NONE, 0x40000, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"liquid left, 0x80000", 0x1, 0, 0, 0, 0, 0, NONE, 0x80000, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"not liquid by group", 0, 0x1, 0, 0x20000000, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"group 0x400000", 0, 0, 0, 0x400000, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"group 0x400000, dead", 0, 0, 0, 0x400000, 0, 0, NONE, 0, 1, 0, true, 0, LEVEL, 1, 0, true},
        {"group 0x400000 left", 0, 0, 0x400000, 0, 0, 0, NONE, 0x04000000, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"byte 82", 0, 0, 0, 0, 0x80, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"byte 82, ability", 0, 0, 0, 0, 0x80, 0, NONE, 0, 1, 0x800, false, 0, LEVEL, 1, 0, true},
        {"border 0x80", 0, 0x80, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"border 0x80 not tested", 0, 0x80, 0, 0, 0, 0, NONE, 0x80, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"border 0x80, 0x1000", 0, 0x80, 0, 0, 0, 0, NONE, 0x1000, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"only into steep, flat", 0, 0, 0, 0, 0, 0, NONE, 0x40, 1, 0, false, 0, LEVEL, 1, 0, false},
        {"only into steep, steep", 0, 0x8, 0, 0, 0, 0, NONE, 0x40, 1, 0, false, 0, LEVEL, 1, 0, true},
        {"downhill steep", 0, 0x8, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, DOWNHILL, 1, 0, false},
        {"downhill steep, 0x20000", 0, 0x8, 0, 0, 0, 0, NONE, 0x20000, 1, 0, false, 0, DOWNHILL, 1, 0, true},
        {"downhill steep, dead", 0, 0x8, 0, 0, 0, 0, NONE, 0, 1, 0, true, 0, DOWNHILL, 1, 0, true},
        {"level steep counts as down", 0, 0x8, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, LEVEL, 30, 0, false},
        {"uphill steep, feet low", 0, 0x8, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, UPHILL, 15.05f, 0, false},
        {"uphill steep, feet above", 0, 0x8, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, UPHILL, 15.2f, 0, true},
        {"uphill steep, climbs", 0, 0x8, 0, 0, 0, 0, NONE, 0x10000, 1, 0, false, 0, UPHILL, 1, 0, true},
        {"uphill steep, ability 0x1", 0, 0x8, 0, 0, 0, 0, NONE, 0, 1, 0x1, false, 0, UPHILL, 1, 0, true},
        {"out of steep", 0x8, 0, 0, 0, 0, 0, NONE, 0, 1, 0, false, 0, UPHILL, 1, 0, true},
        {"player off a ledge, feet low", 0x18, 0x8, 0, 0, 0, 0, NONE, 0, 11, 0, false, 0, LEVEL, 1.0f, 0, false},
        {"player off a ledge, feet up", 0x18, 0x8, 0, 0, 0, 0, NONE, 0, 11, 0, false, 0, LEVEL, 1.1f, 0, true},
        {"player onto a ledge facing it", 0, 0x18, 0, 0, 0, 0, NONE, 0, 11, 0, false, 0, UPHILL, 1, facing, true},
        {"player onto a ledge at 39 deg", 0, 0x18, 0, 0, 0, 0, NONE, 0, 11, 0, false, 0, UPHILL, 1,
         facing + 0.68f, true},
        {"player onto a ledge at 41 deg", 0, 0x18, 0, 0, 0, 0, NONE, 0, 11, 0, false, 0, UPHILL, 1,
         facing + 0.72f, false},
    };
    // Each case builds its own two-cell mesh, so flags and groups never carry over between cases.
    for (const Case& c : cases) {
        MeshSpec spec;
        spec.columns = 2;
        spec.rows = 1;
        spec.cellFlags = {c.fromFlags, c.toFlags};
        spec.floor.assign(6, 0);
        // Uphill raises floor entries 2 and 5 to 512, downhill raises entries 0 and 3, and level
        // leaves all six at 0.
        if (c.floors == UPHILL) spec.floor[2] = spec.floor[5] = 512;
        if (c.floors == DOWNHILL) spec.floor[0] = spec.floor[3] = 512;
        MeshGroupInfo from;
        from.groupFlags = c.fromGroupFlags;
        MeshGroupInfo to;
        to.groupFlags = c.toGroupFlags;
        to.kindByte82 = c.to82;
        to.kindByte84 = c.to84;
        spec.groups = {from, to};
        // A cut link is written as a region index and an edge. BACK removes edge 0 of cell 1's
        // lower triangle; FROM removes edge 2 of cell 0's upper triangle.
        if (c.cut == BACK) spec.cutLinks.push_back({MeshRegionIndex(spec, 1, 0, 0), 0});
        if (c.cut == FROM) spec.cutLinks.push_back({MeshRegionIndex(spec, 0, 0, 1), 2});
        Use(spec);
        Mover m(c.objectClass, c.ability);
        if (c.dead) m.actor.ai.Health = 0;
        m.actor.ai.Flags = c.aiFlags;
        m.actor.yaw = c.yaw;
        // From x 14 with a 2-unit move, the crossing point is the border at x 15, where cell 1
        // begins.
        m.Place(14.0f, c.y, 7.5f, R(0, 0, 1));
        MovementClass own = *Row(30);
        own.flags = c.classFlags;
        const float move[3] = {2.0f, 0.0f, 0.0f};
        MoveContext ctx = ContextFor(m, &own, move);
        const float point[3] = {15.0f, c.y, 7.5f};
        // The result is the region entered, cell 1's lower triangle, or null when the crossing
        // acts as a wall.
        EXPECT_EQ(RegionCrossAllowed(&ctx, R(0, 0, 1), 2, point), c.allowed ? R(1, 0, 0) : nullptr) << c.name;
    }
}

// ---- Probes and traces --------------------------------------------------------------------------------
TEST_F(Movement, ProbesGiveTheObjectBackAndKeepTheSharedResult)
{
    Flat(2, 2);
    Mover m;
    m.Place(25.0f, 0.0f, 25.0f, R(1, 1, 1));
    // A real move into the mesh's east wall.
    EXPECT_EQ(MoveWithCollision(m.o(), 40.0f, 0.0f, 25.0f, Row(30), &s_Last), 1);
    ASSERT_EQ(s_Last.wallRegion, R(1, 1, 1));
    EXPECT_EQ(s_Last.wallEdge, 2);
    // The mesh's east wall is at 30, two 15-unit cells, and the mover stops 0.2048 short of it.
    EXPECT_NEAR(m.p()[0], 30.0f - 0.2048f, 1e-4f);

    ObjectHeader under{};
    m.actor.standingOn = &under;
    m.actor.ai.Flags = 0x30000;
    m.v()[0] = 7.0f;
    m.actor.current[2] = 3.0f;
    m.Place(5.0f, 0.0f, 25.0f, R(0, 1, 0));
    const ObjectHeader before = m.actor.header;
    const MovementClass* used = nullptr;
    CollisionResult probe;
    // Going west from x 5 to -10 meets the west wall, edge 0 of R(0,1,0). The row that was used
    // comes back through used.
    EXPECT_EQ(ObjectProbeMove(m.o(), -10.0f, 0.0f, 25.0f, &used, &probe), 1);
    EXPECT_EQ(probe.wallRegion, R(0, 1, 0));
    EXPECT_EQ(probe.wallEdge, 0);
    EXPECT_EQ(std::memcmp(&m.actor.header, &before, sizeof before), 0);
    EXPECT_EQ(m.actor.standingOn, &under);
    EXPECT_EQ(m.v()[0], 7.0f);
    EXPECT_EQ(m.actor.current[2], 3.0f);
    EXPECT_EQ(m.actor.ai.Flags & 0x30000u, 0u) << "the trial move clears the touch bits";
    // Moving west is blocked by the wall and moving east to 10 is not; neither call moves the
    // mover.
    EXPECT_EQ(ObjectCanMoveTo(m.o(), -10.0f, 0.0f, 25.0f, Row(30)), 0);
    EXPECT_EQ(ObjectCanMoveTo(m.o(), 10.0f, 0.0f, 25.0f, Row(30)), 1);
    EXPECT_EQ(std::memcmp(&m.actor.header, &before, sizeof before), 0);

    float reached[3];
    CollisionRegion* region = nullptr;
    // A trace east to 40 stops near the wall at 30 but keeps y at 99, off the floor, and reports
    // the region it reached.
    TraceMoveTo(m.o(), 40.0f, 99.0f, 25.0f, reached, &region, 2, 5);
    EXPECT_NEAR(reached[0], 30.0f, 0.3f);
    EXPECT_EQ(reached[1], 99.0f);
    EXPECT_EQ(region, R(1, 1, 1));
    EXPECT_EQ(std::memcmp(&m.actor.header, &before, sizeof before), 0);
    // Row 27 still has floor and object responses of 0 after the trace.
    EXPECT_EQ(Row(27)->floorResponse, 0);
    EXPECT_EQ(Row(27)->objectResponse, 0);

    // The real move's result is still there.
    EXPECT_EQ(s_Last.wallRegion, R(1, 1, 1));
}

// The probe row depends on the player-body flag, the ability bits and health. A player gets 21. A
// creature gets 22 with 0x4, 24 with 0xC or when dead with 0x8, 23 with 0x1, and 21 with none. A
// prop gets 21 even with 0x1.
TEST_F(Movement, ProbeClassFollowsTheMover)
{
    Flat(1, 1);
    struct Case {
        int32_t objectClass;
        uint32_t ability;
        bool player;
        bool dead;
        int32_t row;
    } cases[] = {
        {CLASS_PLAYER, 0x5, true, false, 21}, {CLASS_CREATURE, 0x4, false, false, 22},
        {CLASS_CREATURE, 0xC, false, false, 24}, {CLASS_CREATURE, 0x8, false, true, 24},
        {CLASS_CREATURE, 0x1, false, false, 23}, {CLASS_CREATURE, 0, false, false, 21},
        {CLASS_PROP, 0x1, false, false, 21},
    };
    for (const Case& c : cases) {
        Mover m(c.objectClass, c.ability);
        if (c.player) m.actor.flags = ACTOR_PLAYER_BODY;
        if (c.dead) m.actor.ai.Health = 0;
        m.Place(5.0f, 0.0f, 5.0f, R(0, 0, 0));
        const MovementClass* used = nullptr;
        ObjectProbeMove(m.o(), 6.0f, 0.0f, 5.0f, &used);
        EXPECT_EQ(used, Row(c.row)) << c.objectClass << " " << c.ability;
    }
}

// ---- Currents -----------------------------------------------------------------------------------------
TEST_F(Movement, CurrentsEasePushTurnAndLift)
{
    struct Case {
        const char* name;
        uint8_t flags;
        int8_t direction[3];
        uint32_t aiFlags;
        float push[3];
        float dx;
        float dyaw;
        float vy;
    } cases[] = {
        {"directional", 0x81, {127, 0, 0}, 0, {3.6f, 0.0f, 0.0f}, 3.6f, 0.0f, 14.0f},
        {"rising", 0x81, {0, 127, 0}, 0, {0.0f, 3.6f, 0.0f}, 0.0f, 0.0f, 3.6f * 20.48f + 4.0f},
        {"turning", 0x83, {127, 0, 0}, 0, {3.6f, 0.0f, 0.0f}, 3.6f, 1.5f, 14.0f},
        {"turning clockwise", 0x85, {127, 0, 0}, 0, {3.6f, 0.0f, 0.0f}, 3.6f, -1.5f, 14.0f},
        {"facing", 0xA1, {127, 0, 0}, 0, {3.6f, 0.0f, 0.0f}, 3.6f, -6.0f, 14.0f},
        {"off", 0x01, {127, 0, 0}, 0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 10.0f},
        {"off, swimming", 0x01, {127, 0, 0}, 0x200, {3.6f, 0.0f, 0.0f}, 3.6f, 0.0f, 14.0f},
        {"riding", 0x81, {127, 0, 0}, 0x40000, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 10.0f},
        {"not directional", 0x80, {127, 0, 0}, 0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 10.0f},
    };
    for (const Case& c : cases) {
        RegionInfo info{};
        info.currentFlags = c.flags;
        info.currentStrength = 2;
        for (int32_t i = 0; i < 3; ++i) info.currentDirection[i] = c.direction[i];
        Mover m;
        m.actor.ai.Flags = c.aiFlags;
        // The cases without a push expect this starting vy of 10 back. A directional push adds 4;
        // a rising one adds 3.6 x 20.48 + 4 = 77.728.
        m.v()[1] = 10.0f;
        float position[3] = {1.0f, 2.0f, 3.0f};
        ObjectApplyRegionCurrent(m.o(), &info, position, 1);
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(m.actor.current[i], c.push[i], 1e-4f) << c.name << " " << i;
        EXPECT_NEAR(position[0], 1.0f + c.dx, 1e-4f) << c.name;
        // Yaw starts at 0, so the expected yaw is the case's degrees times 0.017453292.
        EXPECT_NEAR(m.actor.yaw, c.dyaw * 0.017453292f, 1e-5f) << c.name;
        EXPECT_NEAR(m.v()[1], c.vy, 1e-3f) << c.name;
    }
}

// ---- Footsteps and noise -----------------------------------------------------------------------------
std::vector<ActorRecord*> g_Heard;

// Keeps only the listeners told loudness 1, in the order they are called.
void Heard(ActorRecord* object, const float* /*point*/, int32_t loudness)
{
    if (loudness == 1) g_Heard.push_back(object);
}

TEST_F(Movement, FootstepsFollowTheSurfaceAndEveryListedCreatureHears)
{
    // Maps surface material to step sound. -1 maps to -1, and 200, past the listed range, gives
    // 927.
    const int32_t table[][2] = {{-1, -1}, {0, 927}, {1, 929}, {2, 926}, {3, 925}, {4, 927}, {5, 929},
                                {6, 929}, {7, 929}, {8, 929}, {9, 927}, {10, 928}, {200, 927}};
    for (const auto& row : table) EXPECT_EQ(StepSoundForSurface(row[0]), row[1]) << row[0];

    MeshSpec spec;
    spec.columns = 1;
    spec.rows = 1;
    MeshGroupInfo stone;
    // Material 2, which the table maps to sound 926.
    stone.materialA = 2;
    spec.groups = {stone};
    Use(spec);
    Mover walker;
    walker.Place(5.0f, 0.0f, 5.0f, R(0, 0, 0));
    Mover a;
    Mover b;
    Mover c;
    g_WorldState.creatures[0] = &a.actor;
    g_WorldState.creatures[1] = &b.actor;
    g_WorldState.creatures[2] = &c.actor;
    // Three listed creatures, each of which must be told of the step once, in list order.
    g_WorldState.creatureCount = 3;
    g_Heard.clear();
    CreatureHearNoiseWatch(Heard);
    ObjectPlayStepSound(walker.o());
    EXPECT_EQ(StepSoundForSurface(ObjectSurfaceMaterial(walker.o())), 926) << "the step sound of the floor";
    EXPECT_EQ(g_Heard, (std::vector<ActorRecord*>{&a.actor, &b.actor, &c.actor}));

    // No floor under the walker: no sound and no noise.
    MeshGroupInfo hole;
    // Group flag 0x4000 leaves the walker with no floor, as the checks below show: material -1 and
    // no new listener call.
    hole.groupFlags = 0x4000;
    spec.groups = {hole};
    Use(spec);
    walker.Place(5.0f, 0.0f, 5.0f, R(0, 0, 0));
    StandInClear();
    ObjectPlayStepSound(walker.o());
    EXPECT_EQ(StepSoundForSurface(ObjectSurfaceMaterial(walker.o())), -1);
    EXPECT_EQ(g_Heard.size(), 3u);
    // Cleared so the world state no longer lists the stack Movers.
    g_WorldState.creatureCount = 0;
}

// ---- Region paths -------------------------------------------------------------------------------------
bool AnyMark(const CollisionMesh& m)
{
    // True if any region still has REGION_SEARCH_MARK. Every path call must leave none behind.
    for (int32_t i = 0; i < m.regionCount; ++i) {
        if (m.regions[i].flags & REGION_SEARCH_MARK) return true;
    }
    return false;
}

// A near target comes back unchanged. A far one gives the centroid of the region one or two steps
// up the path, chosen by bit 0x10 of the random state, which is read and not advanced. A closed
// door gives 0, and a mover standing on something gets the target point itself.
TEST_F(Movement, PathWaypointsStepUpTheFoundPath)
{
    Flat(10, 1);   // a corridor of 20 regions
    Mover m;
    m.Place(2.0f, 0.0f, 2.0f, R(0, 0, 0));
    float out[3];
    // Near targets come back as they are.
    EXPECT_EQ(RegionPathWaypoint(m.o(), 20.0f, 0.0f, 5.0f, R(1, 0, 0), Row(30), out), 1);
    EXPECT_FLOAT_EQ(out[0], 20.0f);
    EXPECT_FALSE(AnyMark(mesh_.mesh));

    // Far: one step up the path (bit 0x10 clear) or two (set).
    struct Case {
        uint32_t random;
        CollisionRegion* expected;
    } cases[] = {{0x0, R(0, 0, 1)}, {0x10, R(1, 0, 0)}};
    for (const Case& c : cases) {
        g_RandomState = c.random;
        // The far target lies in the last cell, column 9's upper triangle.
        ASSERT_EQ(RegionPathWaypoint(m.o(), 140.0f, 0.0f, 5.0f, R(9, 0, 1), Row(30), out), 1);
        float centre[3];
        RegionCentroid(c.expected, centre);
        EXPECT_FLOAT_EQ(out[0], centre[0]) << c.random;
        EXPECT_FLOAT_EQ(out[2], centre[2]) << c.random;
        EXPECT_EQ(g_RandomState, c.random) << "read, not advanced";
        EXPECT_FALSE(AnyMark(mesh_.mesh));
    }

    // A closed door in the corridor: no path, and no mark left.
    R(5, 0, 0)->flags |= REGION_SWITCHABLE;
    R(5, 0, 1)->flags |= REGION_SWITCHABLE;
    EXPECT_EQ(RegionPathWaypoint(m.o(), 140.0f, 0.0f, 5.0f, R(9, 0, 1), Row(30), out), 0);
    EXPECT_FALSE(AnyMark(mesh_.mesh));
    // The mover standing on something goes straight for the point.
    ObjectHeader under{};
    // With standingOn set, the search is skipped and the point is returned, even though the door
    // is still closed.
    m.actor.standingOn = &under;
    EXPECT_EQ(RegionPathWaypoint(m.o(), 140.0f, 0.0f, 5.0f, R(9, 0, 1), Row(30), out), 1);
    EXPECT_FLOAT_EQ(out[0], 140.0f);
}

// A mark stored in the cell flags is cleared when the mesh is built, so the search does not treat
// cell 2 as visited, and the path to column 5 runs through it.
TEST_F(Movement, AStoredSearchMarkIsDroppedAtBuild)
{
    MeshSpec spec;
    spec.columns = 6;
    spec.rows = 1;
    spec.cellFlags = {0, 0, REGION_SEARCH_MARK, 0, 0, 0};
    Use(spec);
    EXPECT_FALSE(AnyMark(mesh_.mesh));
    Mover m;
    m.Place(2.0f, 0.0f, 2.0f, R(0, 0, 0));
    float out[3];
    EXPECT_EQ(RegionPathWaypoint(m.o(), 80.0f, 0.0f, 5.0f, R(5, 0, 1), Row(30), out), 1) << "the path runs through it";
}

TEST_F(Movement, PathSearchStaysWithinItsNodesOnAWideMesh)
{
    // 30 by 30 cells give 1800 regions. The search may give up on the far diagonal targets but
    // must clear its marks either way, while cell (2, 2) is close enough to be found.
    Flat(30, 30);   // 1,800 regions, far more than the search may visit
    Mover m;
    m.Place(2.0f, 0.0f, 2.0f, R(0, 0, 0));
    float out[3];
    for (int32_t column : {3, 12, 29}) {
        RegionPathWaypoint(m.o(), 0.0f, 0.0f, 0.0f, R(column, column, 1), Row(30), out);
        EXPECT_FALSE(AnyMark(mesh_.mesh)) << column;
    }
    // Near enough to be found within the nodes.
    EXPECT_EQ(RegionPathWaypoint(m.o(), 0.0f, 0.0f, 0.0f, R(2, 2, 1), Row(30), out), 1);
}

TEST_F(Movement, FarthestReachableNeighbour)
{
    // From the middle cell's lower triangle at (22, 22), heading away from the origin, the
    // farthest neighbour is the upper triangle. With bit 0x10 set and that region excluded,
    // another non-null region comes back. With no region, the fallback region and point are
    // returned.
    Flat(3, 3);
    Mover m;
    m.Place(22.0f, 0.0f, 22.0f, R(1, 1, 0));
    float out[3];
    // From the middle cell's lower triangle, away from (0, 0, 0): the neighbour over the diagonal.
    EXPECT_EQ(RegionFarthestNeighbour(m.o(), nullptr, 0.0f, 0.0f, 0.0f, nullptr, Row(30), out), R(1, 1, 1));
    // Excluded while the random bit is set.
    g_RandomState = 0x10;
    CollisionRegion* second = RegionFarthestNeighbour(m.o(), R(1, 1, 1), 0.0f, 0.0f, 0.0f, nullptr, Row(30), out);
    EXPECT_NE(second, R(1, 1, 1));
    EXPECT_NE(second, nullptr);
    // No region: the fallback.
    m.actor.header.region = nullptr;
    // out takes the point given, so its y is 2.
    EXPECT_EQ(RegionFarthestNeighbour(m.o(), nullptr, 1.0f, 2.0f, 3.0f, R(0, 0, 0), Row(30), out), R(0, 0, 0));
    EXPECT_FLOAT_EQ(out[1], 2.0f);
}

// ---- Re-entry ---------------------------------------------------------------------------------------
Mover* g_Inner = nullptr;

// A pass that runs a whole second move from inside the first. g_Inner is cleared first, so the
// inner move's own pass finds nothing and does not run again.
void MovesSomethingElse(MoveContext* /*ctx*/)
{
    if (g_Inner) {
        Mover* inner = g_Inner;
        g_Inner = nullptr;
        CollisionResult own;
        MoveWithCollision(inner->o(), 40.0f, 0.0f, 5.0f, MovementClassRow(30), &own);
    }
}

// The outer move, from z 5 to -5, hits the mesh wall on edge 2 of R(1,0,0) while its pass moves
// the inner mover east to the wall at 30. s_Last must still hold the outer wall, and exactly one
// world report names MoveWithCollision.
TEST_F(Movement, AMoveStartedInsideAnotherKeepsTheOuterResult)
{
    Flat(2, 1);
    Mover outer;
    Mover inner;
    outer.Place(25.0f, 0.0f, 5.0f, R(1, 0, 0));
    inner.Place(5.0f, 0.0f, 2.0f, R(0, 0, 0));
    g_Inner = &inner;
    g_CollisionPasses[0] = MovesSomethingElse;
    EXPECT_EQ(MoveWithCollision(outer.o(), 25.0f, 0.0f, -5.0f, Row(30), &s_Last), 1);
    EXPECT_EQ(s_Last.wallRegion, R(1, 0, 0)) << "the outer move's wall";
    EXPECT_EQ(s_Last.wallEdge, 2);
    // The inner move used its own result, so its stop at the east wall shows only in the mover's
    // place.
    EXPECT_NEAR(inner.p()[0], 30.0f - 0.2048f, 1e-3f) << "the inner move ran";
    EXPECT_EQ(CountWorldReports("MoveWithCollision"), 1);
}

// ---- The sample hub -------------------------------------------------------------------------------
TEST_F(Movement, SampleHubDoorStopsUntilOpenedAndThePoolSlowsAFall)
{
    // The sample hub is loaded as a level, and its regions are indexed with an 8 by 6 spec that
    // matches its layout. A player walking east is stopped at the door and at the walls beside it
    // until the door cell's group is marked, then gets past onto the ramp. A diver falling into
    // the pool at (2, 5) under row 5 slows on every tick that starts below the surface while
    // falling.
    datagen::CartridgeSpec spec;
    datagen::AddSampleWorld(&spec);
    ASSERT_EQ(LoadCartridge(spec), 0);
    ASSERT_TRUE(LoadLevelMesh(0));
    const CollisionMesh& mesh = g_WorldContext.mesh;
    MeshSpec hub;
    hub.columns = 8;
    hub.rows = 6;
    auto region = [&](int32_t column, int32_t row, int32_t t) {
        return &mesh.regions[MeshRegionIndex(hub, column, row, t)];
    };
    Mover player(CLASS_PLAYER, 0, 30.0f, 90.0f);
    constexpr float CELL = datagen::SAMPLE_HUB_CELL;
    // before is 8 units short of the wall at 6 cells, and past is 25 beyond it.
    const float wall = 6 * CELL, before = wall - 8.0f, past = wall + 25.0f;

    // East from the room into the door cell (6, 3): a wall at x = 6 cells on edge 2.
    player.Place(before, 0.0f, 3.5f * CELL, region(5, 3, 1));
    EXPECT_EQ(MoveWithCollision(player.o(), past, 0.0f, 3.5f * CELL, Row(0), &s_Last), 1);
    EXPECT_EQ(s_Last.wallRegion, region(5, 3, 1));
    EXPECT_EQ(s_Last.wallEdge, 2);
    EXPECT_NEAR(player.p()[0], wall - 0.2048f, 1e-3f);
    // The walls beside the door hold too.
    player.Place(before, 0.0f, 2.5f * CELL, region(5, 2, 1));
    MoveWithCollision(player.o(), past, 0.0f, 2.5f * CELL, Row(0), &s_Last);
    EXPECT_LT(player.p()[0], wall);

    // Marking the door cell's group lets the same move through.
    RegionGroupMark(region(6, 3, 0));
    player.Place(before, 0.0f, 3.5f * CELL, region(5, 3, 1));
    MoveWithCollision(player.o(), past, 0.0f, 3.5f * CELL, Row(0), &s_Last);
    EXPECT_EQ(s_Last.wallRegion, nullptr);
    EXPECT_GT(player.p()[0], past - 2.0f);
    CollisionRegion* door = player.actor.header.region;
    EXPECT_TRUE(door == region(6, 3, 0) || door == region(6, 3, 1));
    EXPECT_NEAR(player.p()[1], RegionFloorHeight(door, player.p()[0], player.p()[2]), 1e-3f) << "on the ramp's floor";
    // Above 2, so the player stands on the ramp's rise rather than at level 0.
    EXPECT_GT(player.p()[1], 2.0f);

    // A fall into the pool (cell (2, 5)) slows under row 5 below its surface.
    Mover diver(CLASS_PLAYER, 0, 30.0f, 90.0f);
    diver.Place(2 * CELL + 12.0f, 100.0f, 5 * CELL + 18.0f, region(2, 5, 0));
    diver.v()[1] = -300.0f;
    float fastest = 0.0f;
    // Stops after 30 ticks, or once the diver is no more than 1 above the floor level of 0.
    for (int32_t tick = 0; tick < 30 && diver.p()[1] > 1.0f; ++tick) {
        const float before = diver.v()[1];
        const float startY = diver.p()[1];
        MoveWithCollision(diver.o(), diver.p()[0], diver.p()[1], diver.p()[2], Row(5), &s_Last);
        const RegionInfo* info = RegionInfoOf(&g_WorldState, diver.actor.header.region);
        ASSERT_NE(info, nullptr);
        if (startY < info->liquidSurface && before < 0.0f) {
            EXPECT_GT(diver.v()[1], before) << "slowed in the water, tick " << tick;
        }
        // fastest keeps the most negative vy. Starting at -300 and ending below it shows that the
        // fall gained speed in the air before reaching the water.
        fastest = std::fmin(fastest, diver.v()[1]);
    }
    EXPECT_LT(fastest, -300.0f) << "it fell faster in the air";
}

} // namespace
