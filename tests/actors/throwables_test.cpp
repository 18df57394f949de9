// throwables_test.cpp -- throwable objects in SimWorld: the throw's speeds by holder, the hit on
// an actor, resting, the carry toward the hands, and the holder link dropped when the holder
// dies, is deactivated or is released.
#include <cmath>

#include "actors/creatures.h"
#include "actors/throwables.h"
#include "sim_world.h"

namespace {

// The box is given as min x, y, z and then max x, y, z: 20 wide and 50 tall around the origin.
const std::array<float, 6> kBox = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};

class Throwables : public SimWorld {
protected:
    // Uses the SimWorld cartridge and replaces two of its records. T_CREATURE_A gets its own kinds
    // and class flags, and T_PROP becomes a 6 × 8 throwable whose model has the idle, carried and
    // thrown keys.
    void Load(const std::vector<datagen::InstanceRow>& rows)
    {
        datagen::CartridgeSpec s = SimCartridge(rows);
        datagen::TypeAttributesBuilder creature(CLASS_CREATURE);
        creature.Kinds(1, 0, 0).ClassFlags(0x8000);
        s.intelligence[T_CREATURE_A] = creature.Spec();
        s.intelligence[T_PROP] = datagen::TypeAttributesBuilder(CLASS_THROWABLE).Size(6.0f, 8.0f).Spec();
        s.objectTypes[T_PROP].objectIndex =
            datagen::AnimObjectIndex(kBox, T_PROP, 1.0f, {THROWABLE_KEY_IDLE, THROWABLE_KEY_CARRIED, THROWABLE_KEY_THROWN});
        LoadSim(s);
    }

    // A creature holding the throwable (both sides of the link).
    void Hold(ActorRecord* holder, ActorRecord* t)
    {
        // The holder side sets the link, and the assertion checks that the throwable side points
        // back to the holder.
        CreatureSetHeld(holder, &holder->ai, &t->header);
        ASSERT_EQ(HolderOf(&t->ai), &holder->header);
    }

    // Horizontal speed only, from x and z; the rise is checked separately in velocity[1].
    static float Flat(const ActorRecord* t)
    {
        return std::sqrt(t->velocity[0] * t->velocity[0] + t->velocity[2] * t->velocity[2]);
    }
};

TEST_F(Throwables, AThrowableStartsIdleAndIsFoundOnlyWhileIdle)
{
    Load({Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_PROP, 80.0f, SIM_Z)});
    ActorRecord* t = Placed(1);
    EXPECT_EQ(t->ai.State, THROWABLE_IDLE);
    EXPECT_EQ(t->ai.classArea.tag, ClassAreaTag::Throwable);
    Step(1);
    // One frame is stepped before the search so that the world has walked the new actors.
    EXPECT_EQ(NearestIdleThrowable(&g_WorldState, &Placed(0)->header), t);
    Hold(Placed(0), t);
    Placed(0)->ai.State = CS_PICK_UP;
    ActorSetState(t, &t->ai, THROWABLE_CARRIED);
    Step(1);
    // Once the throwable is carried it is no longer found, even though it is still the nearest.
    EXPECT_EQ(NearestIdleThrowable(&g_WorldState, &Placed(0)->header), nullptr) << "carried";
}

TEST_F(Throwables, TheThrowsSpeedsFollowTheHolder)
{
    Load({Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_PROP, 80.0f, SIM_Z)});
    ActorRecord* holder = Placed(0);
    ActorRecord* t = Placed(1);
    ActorRecord* body = &PlayersFirst(&g_Players)->body;
    struct Case {
        const char* what;
        int32_t holderState;
        bool target;
        float flatLow, flatHigh, riseLow, riseHigh;
    } cases[] = {
        {"aimed at 512", CS_PICK_UP, true, 768.0f, 1280.0f, 130.05f, 216.75f + 2.56f},
        {"thrown without a target", CS_PICK_UP, false, 512.0f, 512.0f, 358.4f, 358.4f + 2.56f},
        {"knocked out of the throw", CS_IDLE, true, 51.2f, 51.2f, 204.8f, 204.8f + 2.56f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 200 seeds exercise the random spread of each throw. With a target 512 away, the expected
        // flat speed lies between 768 and 1280, that is 1.5 to 2.5 times the distance.
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            g_RandomState = seed * 7919u;
            ActorSetState(t, &t->ai, THROWABLE_IDLE);
            Hold(holder, t);
            holder->ai.State = static_cast<int8_t>(c.holderState);
            holder->ai.Target = c.target ? &body->header : nullptr;
            // The target 512 from the throwable's raised point.
            body->header.position[0] = t->header.position[0] + 512.0f;
            // The target is put at the throwable's raised height, so the aim is level and the
            // distance is 512.
            body->header.position[1] = t->header.position[1] + t->drawOffsetY;
            body->header.position[2] = t->header.position[2];
            ActorSetState(t, &t->ai, THROWABLE_THROWN);
            ASSERT_GE(Flat(t), c.flatLow - 0.01f);
            ASSERT_LE(Flat(t), c.flatHigh + 0.01f);
            ASSERT_GE(t->velocity[1], c.riseLow - 0.01f);
            ASSERT_LE(t->velocity[1], c.riseHigh + 0.01f);
        }
    }
    // Thrown along the holder's facing.
    holder->yaw = 0.0f;
    holder->ai.State = CS_PICK_UP;
    holder->ai.Target = nullptr;
    ActorSetState(t, &t->ai, THROWABLE_IDLE);
    Hold(holder, t);
    ActorSetState(t, &t->ai, THROWABLE_THROWN);
    EXPECT_NEAR(t->velocity[0], 0.0f, 0.01f);
    EXPECT_NEAR(t->velocity[2], -512.0f, 0.01f);
}

TEST_F(Throwables, AFlyingThrowableHurtsTheFirstActorItMeetsOnceAndRests)
{
    Load({Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_PROP, 80.0f, SIM_Z)});
    ActorRecord* victim = Placed(0);
    ActorRecord* t = Placed(1);
    victim->ai.TakeDamage = SimRecordHit;
    StaticObject wall{};
    wall.header.objectClass = OBJECT_STATIC;
    struct Case {
        const char* what;
        ObjectHeader* met;
        size_t hits;
        int32_t state;
    } cases[] = {
        {"a static object", &wall.header, 0, THROWABLE_THROWN},
        {"nothing", nullptr, 0, THROWABLE_THROWN},
        {"an actor", &victim->header, 1, THROWABLE_IDLE},
        {"the same actor again, resting", &victim->header, 1, THROWABLE_IDLE},
    };
    // The cases run in order on one throwable. A static object or nothing leaves it flying; the
    // first actor it meets takes the hit and the throwable rests; meeting the same actor while
    // resting adds no second hit.
    t->velocity[0] = 100.0f;
    ActorSetState(t, &t->ai, THROWABLE_THROWN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CollisionResult met;
        CollisionResultReset(&met);
        met.object = c.met;
        ThrowableAfterMove(t, &t->ai, &met);
        ASSERT_EQ(SimHits().size(), c.hits);
        EXPECT_EQ(t->ai.State, c.state);
    }
    EXPECT_EQ(SimHits()[0].victim, victim);
    EXPECT_EQ(SimHits()[0].damage.Amount, THROWABLE_HIT_DAMAGE);
    EXPECT_EQ(SimHits()[0].damage.Source, &t->header);
    EXPECT_EQ(SimHits()[0].damage.HitFlags, HIT_ORDINARY);
    EXPECT_FLOAT_EQ(SimHits()[0].damage.Push, 25.6f);

    // A flight that stops dead rests.
    ActorSetState(t, &t->ai, THROWABLE_THROWN);
    // A thrown object with zero velocity goes back to idle.
    t->velocity[0] = t->velocity[1] = t->velocity[2] = 0.0f;
    ThrownUpdate(t, &t->ai);
    EXPECT_EQ(t->ai.State, THROWABLE_IDLE);
}

TEST_F(Throwables, TheCarryPullsTowardTheHandsAndLetsGoWhenTheThrowEnds)
{
    Load({Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_PROP, 80.0f, SIM_Z)});
    ActorRecord* holder = Placed(0);
    ActorRecord* t = Placed(1);
    Hold(holder, t);
    holder->ai.State = CS_PICK_UP;
    holder->ai.AnimKey = HOLDER_PICK_UP_KEY;
    holder->player.keyCount = 20;
    // The pull starts at 0.3 of 20 keys, that is 6, so at time 2 StateTimer stays 0.
    holder->player.time = 2.0f;   // before 0.3 of the length: no pull yet
    ActorSetState(t, &t->ai, THROWABLE_CARRIED);
    g_FrameTicks = 1.0f;
    CarryUpdate(t, &t->ai);
    EXPECT_EQ(t->ai.StateTimer, 0.0f);
    holder->player.time = 6.0f;
    // MoveBase is reset to the current position so the pull is measured from there.
    std::memcpy(t->ai.MoveBase, t->header.position, sizeof t->ai.MoveBase);
    CarryUpdate(t, &t->ai);
    // Each update adds 0.25 at a frame length of 1, so the throwable moves a quarter of the way.
    EXPECT_FLOAT_EQ(t->ai.StateTimer, 0.25f);
    const float expected = t->header.position[0] + 0.25f * (holder->header.position[0] - t->header.position[0]);
    EXPECT_FLOAT_EQ(t->ai.MoveBase[0], expected) << "a quarter of the way to the grip (the holder has no pose)";
    EXPECT_FLOAT_EQ(t->ai.classArea.throwable.Spin, 0.08726647f) << "first half of the animation";
    EXPECT_EQ(t->ai.State, THROWABLE_CARRIED);
    // Five more updates take StateTimer to 1 and no further.
    for (int32_t i = 0; i < 5; ++i) CarryUpdate(t, &t->ai);
    EXPECT_FLOAT_EQ(t->ai.StateTimer, 1.0f);
    holder->ai.State = CS_IDLE;
    // Once the holder leaves CS_PICK_UP, the carry turns into a throw.
    CarryUpdate(t, &t->ai);
    EXPECT_EQ(t->ai.State, THROWABLE_THROWN);
}

TEST_F(Throwables, AHolderThatDiesOrIsDeactivatedLeavesNoLink)
{
    struct Case {
        const char* what;
        void (*lose)(ActorRecord* holder);
    } cases[] = {
        {"killed",
         [](ActorRecord* h) {
             DamageRecord d;
             // 1000 × 256 damage, enough to kill the holder.
             ActorDeliverDamage(h, &h->ai, DamageRecordFill(&d, nullptr, 1000 * 256, 0.0f, HIT_ORDINARY, nullptr));
         }},
        {"removed", [](ActorRecord* h) { CreatureRemove(h, &h->ai); }},
        {"deactivated",
         [](ActorRecord* h) {
             h->flags &= ~ACTOR_ACTIVE;
             CreatureUpdate(h, &h->ai);
         }},
    };
    // Each case loads its own level, and TearDown/SetUp between cases reset the globals that the
    // fixture sets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Place(T_CREATURE_A, 40.0f, SIM_Z), Place(T_PROP, 80.0f, SIM_Z)});
        ActorRecord* holder = Placed(0);
        ActorRecord* t = Placed(1);
        Hold(holder, t);
        holder->ai.State = CS_PICK_UP;
        ActorSetState(t, &t->ai, THROWABLE_CARRIED);
        c.lose(holder);
        EXPECT_EQ(HolderOf(&t->ai), nullptr);
        EXPECT_EQ(holder->ai.classArea.creature.Held, nullptr);
        // The carry ends with a drop at the slow speeds.
        CarryUpdate(t, &t->ai);
        EXPECT_EQ(t->ai.State, THROWABLE_THROWN);
        EXPECT_NEAR(Flat(t), 51.2f, 0.01f);
        TearDown();
        SetUp();
    }
}

TEST_F(Throwables, AReleasedPooledHolderLeavesNoLink)
{
    Load({Place(T_PROP, 80.0f, SIM_Z)});
    ActorRecord* t = Placed(0);
    SpawnArgs args;
    args.typeIndex = T_CREATURE_A;
    args.typeId = 101;
    args.attributes = &g_WorldState.intelligence[T_CREATURE_A];
    args.region = t->header.region;
    args.position[0] = 40.0f;
    args.position[2] = SIM_Z;
    // The holder comes from the actor pool rather than the level rows, so releasing it goes
    // through ActorRelease.
    ActorRecord* holder = ActorSpawn(&g_WorldState.actorPool, args);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(CreatureAreaOf(&holder->ai), nullptr);
    Hold(holder, t);
    ActorRelease(holder);
    EXPECT_EQ(HolderOf(&t->ai), nullptr);
}

} // namespace
