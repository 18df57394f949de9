// turrets_test.cpp -- turrets: the fire window, a limited mount, the sweeping rail, the wreck
// across a reload, and a rail of no length.
#include <cmath>

#include "object_world.h"

namespace {

constexpr int16_t TURRET_ID = 1695;
constexpr float PI = 3.14159265f;

datagen::TypeAttributesBuilder TurretAttributes()
{
    datagen::TypeAttributesBuilder a(CLASS_TURRET);
    a.Float(datagen::TURRET_TRACK_RANGE, 150.0f).Float(datagen::TURRET_FIRE_RANGE, 80.0f);
    return a;
}

ObjectTypeSpec Turret(const datagen::TypeAttributesBuilder& a)
{
    return {TURRET_ID, a, datagen::kTurretModelKeys, 2};
}

class Turrets : public ObjectWorld {
protected:
    // The player's body as every turret's target, placed at (x, z).
    ObjectHeader* TargetAt(float x, float z)
    {
        ActorRecord* body = &PlayersFirst(&g_Players)->body;
        MoveTo(body, x, 0.0f, z);
        return &body->header;
    }

    void Aim(ActorRecord* turret, ObjectHeader* target) { SetForcedTarget(turret, &turret->ai, target, 1.0e6f); }

    static float Turned(const ActorRecord* t)
    {
        float d = t->yaw - t->ai.SpawnYaw;
        WrapAngle(&d);
        return d;
    }
};

TEST_F(Turrets, FiringFollowsTheTargetInAndOutOfTheWindow)
{
    // A quarter turn faces -x.
    LoadObjects({Turret(TurretAttributes())}, {{0, 200.0f, 30.0f, 0.0f, 16384}});
    ActorRecord* t = Placed(0);
    ASSERT_EQ(t->ai.State, 1);
    ASSERT_GT(StepUntil(t, 62, 30), 0);
    Aim(t, TargetAt(150.0f, 30.0f));
    EXPECT_GT(StepUntil(t, 63, 10), 0);
    TargetAt(90.0f, 30.0f);   // 110 away: tracked, out of fire range
    EXPECT_GT(StepUntil(t, 62, 10), 0);
    TargetAt(140.0f, 30.0f);
    EXPECT_GT(StepUntil(t, 63, 10), 0);
}

TEST_F(Turrets, ALimitedMountStopsAtItsEdgeAndTurnsBackWhenTheTargetGoes)
{
    LoadObjects({Turret(TurretAttributes().Float(datagen::TURRET_YAW_FIELD, PI / 2).Float(datagen::TURRET_TRACK_RANGE, 100.0f)),
                 Turret(TurretAttributes())},
                {{0, 120.0f, 30.0f}, {1, 150.0f, 30.0f}});
    ActorRecord* limited = Placed(0);
    ActorRecord* free = Placed(1);
    StepUntil(limited, 62, 30);
    // The target stands to the turrets' side (yaw 0 faces -z, so +x is a quarter turn).
    Aim(limited, TargetAt(200.0f, 30.0f));
    Aim(free, &PlayersFirst(&g_Players)->body.header);
    Step(60);
    EXPECT_NEAR(std::fabs(Turned(limited)), PI / 4, 1e-4f);
    EXPECT_GT(std::fabs(Turned(free)), PI / 4 + 0.2f);
    TargetAt(10.0f, 50.0f);   // beyond the limited turret's tracking range
    Step(60);
    EXPECT_NEAR(Turned(limited), 0.0f, 1e-4f);
}

TEST_F(Turrets, ASweepingRailReversesExactlyAtItsEnds)
{
    LoadObjects({Turret(TurretAttributes()
                            .Float(datagen::TURRET_RAIL_LENGTH, 100.0f)
                            .Float(datagen::TURRET_RAIL_DIRECTION, PI / 2)
                            .Float(datagen::TURRET_RAIL_SPEED, 10.0f)
                            .Byte(datagen::TURRET_RAIL_MODE_IDLE, 1))},
                {{0, 100.0f, 30.0f}});
    ActorLogFile log;
    ActorRecord* t = Placed(0);
    // Nothing to track: the player counts as absent, so the turret sweeps its rail.
    PlayersFirst(&g_Players)->unseenTimer = 1.0e6f;
    StepUntil(t, 62, 30);
    bool reachedEnd = false;
    bool backAtStart = false;
    float far = 0.0f;
    for (int32_t f = 0; f < 60 && !backAtStart; ++f) {
        Step(1);
        const float p = t->ai.StateTimer;
        ASSERT_GE(p, 0.0f);
        ASSERT_LE(p, 1.0f);
        if (p == 1.0f) {
            reachedEnd = true;
            far = t->header.position[0];
        }
        if (reachedEnd && p == 0.0f) backAtStart = true;
    }
    EXPECT_TRUE(reachedEnd);
    EXPECT_TRUE(backAtStart);
    EXPECT_NEAR(far, 200.0f, 1e-3f) << "the rail runs 100 along its direction (+x)";
    Step(3);
    EXPECT_GT(t->ai.StateTimer, 0.0f) << "and out again";
    // The actor log shows each turn once.
    EXPECT_EQ(log.Count("rail turns at end 1"), 1u) << log.Text();
    EXPECT_EQ(log.Count("rail turns at end 0"), 1u) << log.Text();
}

TEST_F(Turrets, AWreckStaysAWreckWithoutDroppingAgain)
{
    LoadObjects({Turret(TurretAttributes().Word(datagen::ATTR_DROP_MASK, 0x1))}, {{0, 40.0f, 30.0f}});
    ActorRecord* t = Placed(0);
    DamageRecord d;
    ActorDeliverDamage(t, &t->ai, DamageRecordFill(&d, nullptr, 500 * 256, 0.0f, HIT_ORDINARY, nullptr));
    EXPECT_EQ(t->ai.State, 64);
    EXPECT_EQ(t->ai.Health, 0);
    EXPECT_EQ(t->ai.TakeDamage, nullptr);
    EXPECT_NE(g_WorldState.simples.activeHead, nullptr) << "the wreck dropped its item";
    Reload();
    t = Placed(0);
    EXPECT_EQ(t->ai.State, 64);
    EXPECT_TRUE((t->flags & ACTOR_START_AT_END) || t->player.time >= t->player.keyCount - 1);
    EXPECT_EQ(g_WorldState.simples.activeHead, nullptr) << "nothing drops again";
    EXPECT_EQ(t->ai.TakeDamage, nullptr);
}

TEST_F(Turrets, AFoldedTurretWakesByItsEvent)
{
    g_FrameTicks = 1.0f;
    LoadObjects({Turret(TurretAttributes().ClassFlags(0x800))}, {{0, 40.0f, 30.0f}});
    EXPECT_EQ(g_FrameTicks, 1.0f) << "the level's first motion step leaves the frame's ticks as they were";
    ActorRecord* t = Placed(0);
    EXPECT_EQ(t->ai.State, 0);
    EXPECT_FALSE(t->flags & ACTOR_IN_PLAY);
    React(t, 1);
    EXPECT_EQ(t->ai.State, 1);
    EXPECT_TRUE(Shown(t));
    EXPECT_GT(StepUntil(t, 62, 30), 0);
}

TEST_F(Turrets, ARailOfNoLengthFollowsNowhere)
{
    LoadObjects({Turret(TurretAttributes().Byte(datagen::TURRET_RAIL_MODE_TRACKING, 2).Float(datagen::TURRET_RAIL_SPEED, 5.0f))},
                {{0, 100.0f, 30.0f}});
    ActorRecord* t = Placed(0);
    StepUntil(t, 62, 30);
    Aim(t, TargetAt(100.0f, 10.0f));
    Step(20);
    EXPECT_EQ(t->ai.StateTimer, 0.0f);
    EXPECT_TRUE(std::isfinite(t->header.position[0]) && std::isfinite(t->header.position[2]));
}

TEST_F(Turrets, ATurretFacesAlongItsBarrelWhateverTheGroundBelow)
{
    LoadObjects({Turret(TurretAttributes())}, {{0, 100.0f, 30.0f}});
    ActorRecord* t = Placed(0);
    ASSERT_EQ(t->ai.classArea.tag, ClassAreaTag::Turret);
    // Half a turn of yaw cancels the facing's own half turn, leaving the pitch alone: a quarter
    // turn about x keeps x and lays y along z, however the ground is tilted.
    t->yaw = -PI;
    t->ai.classArea.turret.Pitch = PI / 2.0f;
    const float tilted[4] = {0.0f, 0.0f, std::sin(0.3f), std::cos(0.3f)};
    for (int32_t i = 0; i < 4; ++i) t->groundQuat[i] = tilted[i];
    const float x[3] = {1.0f, 0.0f, 0.0f}, y[3] = {0.0f, 1.0f, 0.0f};
    float fx[3], fy[3];
    ActorRotateVector(fx, t, x);
    ActorRotateVector(fy, t, y);
    EXPECT_NEAR(fx[0], 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(fy[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(fy[1], 0.0f, 1e-5f);
    // Level, it turns with its yaw like any object on flat ground.
    t->ai.classArea.turret.Pitch = 0.0f;
    t->yaw = 0.0f;
    ActorRotateVector(fx, t, x);
    EXPECT_NEAR(fx[0], -1.0f, 1e-5f);
}

} // namespace
