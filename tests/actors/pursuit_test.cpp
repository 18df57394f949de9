// pursuit_test.cpp -- target choice and pursuit in SimWorld: the target kinds, the think-slot
// rotation, forced targets, cut-scene keys, the calm creature's goal, fleeing, the sight cone
// with its stealth fields, and steering around obstacles.
#include <algorithm>
#include <cmath>

#include "actors/creatures.h"
#include "actors/pursuit.h"
#include "support/cinema_state.h"
#include "sim_world.h"

namespace {

// Degrees to radians, pi / 180.
constexpr float DEG = 0.017453292f;

// A creature type with default class flags 0x8000 and a size of 5 by 40, with mask 0x1F set on
// every second mask index from MASK_IDLE through MASK_FLEE.
datagen::TypeAttributesBuilder Seer(uint32_t classFlags = 0x8000)
{
    datagen::TypeAttributesBuilder b(CLASS_CREATURE);
    b.Kinds(1, 0, 0).ClassFlags(classFlags).Size(5.0f, 40.0f);
    for (int32_t mask = MASK_IDLE; mask <= MASK_FLEE; mask += 2) b.Mask(mask, 0x1F);
    return b;
}

class Pursuits : public SimWorld {
protected:
    void SetUp() override
    {
        SimWorld::SetUp();
        // The arena level and cut-scene state are globals, so they are reset on both sides of each
        // test to keep them from leaking between tests.
        g_ArenaLevel = 0;
        CinemaTestReset();
    }
    void TearDown() override
    {
        CinemaTestReset();
        SimWorld::TearDown();
    }

    // Only creature A takes the given attributes; creature B always gets the default Seer.
    void Load(const std::vector<datagen::InstanceRow>& rows, const datagen::TypeAttributesBuilder& a = Seer())
    {
        datagen::CartridgeSpec s = SimCartridge(rows);
        s.intelligence[T_CREATURE_A] = a.Spec();
        s.intelligence[T_CREATURE_B] = Seer().Spec();
        // The prop's slot holds a throwable.
        s.intelligence[T_PROP] = datagen::TypeAttributesBuilder(CLASS_THROWABLE).Size(6.0f, 8.0f).Spec();
        LoadSim(s);
        player_ = PlayersFirst(&g_Players);
        ASSERT_NE(player_, nullptr);
        // Player state 2 is the one the other tests use for a visible, targetable player. State 1
        // and state 8 are tested separately.
        player_->cameraMode = 1;
        player_->state = 2;
    }

    // A creature made ready to choose now: its think slot is the counter's.
    void Thinks(ActorRecord* a)
    {
        // The slot is set to the round-robin counter, and the count is raised to at least 1, so
        // the next choose step picks this creature.
        a->ai.ThinkSlot = static_cast<uint8_t>(g_WorldState.creatureRoundRobin);
        g_WorldState.creatureThinkCount = std::max(g_WorldState.creatureThinkCount, 1);
    }

    ObjectHeader* Body() { return &player_->body.header; }

    PlayerRecord* player_ = nullptr;
};

// ---- Target kinds -------------------------------------------------------------------------------
TEST_F(Pursuits, TargetKindsFollowTheirOrder)
{
    Load({Place(T_CREATURE_A, 100.0f, SIM_Z), Place(T_CREATURE_B, 140.0f, SIM_Z), Place(T_PROP, 160.0f, SIM_Z)});
    ActorRecord* a = Placed(0);
    ActorRecord* b = Placed(1);
    ActorRecord* thrown = Placed(2);
    // A copy of b with type 1615, outside the world's lists. It serves as a target header of that
    // type, which gives kind 7.
    ActorRecord bait = *b;
    bait.typeId = 1615;
    struct Case {
        const char* what;
        int32_t health;
        uint8_t pathMode;
        ObjectHeader* target;
        bool owner;
        float fear;
        int16_t viewerType;
        int16_t weapon;
        bool burning;
        int32_t arena;
        int32_t expected;
    } cases[] = {
        {"no health", 0, 0, Body(), false, 0.0f, 101, 0, false, 0, 6},
        {"no target", 10, 0, nullptr, false, 0.0f, 101, 0, false, 0, 3},
        {"no target on a path", 10, 2, nullptr, false, 0.0f, 101, 0, false, 0, 4},
        {"owner", 10, 0, &b->header, true, 0.0f, 101, 0, false, 0, 2},
        {"throwable", 10, 0, &thrown->header, false, 0.0f, 101, 0, false, 0, 5},
        {"bait", 10, 0, &bait.header, false, 0.0f, 101, 0, false, 0, 7},
        {"arena, fearful player", 10, 0, Body(), false, 30.0f, 101, 0, false, 1, 0},
        {"fearful player", 10, 0, Body(), false, 30.0f, 101, 0, false, 0, 1},
        {"fearful player, 202 and weapon 20", 10, 0, Body(), false, 30.0f, 202, 20, false, 0, 0},
        {"fearful player, 202 without weapon 20", 10, 0, Body(), false, 30.0f, 202, 3, false, 0, 1},
        {"burning", 10, 0, Body(), false, 0.0f, 101, 0, true, 0, 1},
        {"burning 202", 10, 0, Body(), false, 0.0f, 202, 0, true, 0, 0},
        {"plain", 10, 0, &b->header, false, 0.0f, 101, 0, false, 0, 0},
    };
    const int16_t type = a->typeId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->ai.Health = c.health;
        a->ai.Path.mode = c.pathMode;
        a->ai.Owner = c.owner ? static_cast<void*>(&b->header) : nullptr;
        player_->fearTimer = c.fear;
        player_->currentWeapon = c.weapon;
        a->typeId = c.viewerType;
        a->effectsMask = c.burning ? (a->effectsMask | EFFECT_BURNING) : (a->effectsMask & ~EFFECT_BURNING);
        g_ArenaLevel = c.arena;
        EXPECT_EQ(TargetKind(a, &a->ai, c.target), c.expected);
    }
    // The loop changes the type, arena and fear, so they are restored before the mark-mode checks.
    a->typeId = type;
    g_ArenaLevel = 0;
    player_->fearTimer = 0.0f;
    // The player's marked object flees in mark mode 2.
    a->ai.Health = 10;
    a->ai.Owner = nullptr;
    a->effectsMask &= ~EFFECT_BURNING;
    // With a zero fear timer, only the marked object and mark mode 2 make it flee. Mode 1 gives
    // the plain kind 0.
    player_->fearObject = &a->header;
    player_->fearMode = 2;
    EXPECT_EQ(TargetKind(a, &a->ai, Body()), 1);
    player_->fearMode = 1;
    EXPECT_EQ(TargetKind(a, &a->ai, Body()), 0);
}

// ---- Choice --------------------------------------------------------------------------------------
// The turn to choose goes round the listed creatures in game time, one place each 33 ms: at 30
// frames a second each chooses once every N frames, at 15 once every N / 2 (two turns a frame), at
// 60 once every 2N (a turn every other frame); so in game time every N x 33 ms at each rate. One
// left out of the list never chooses.
TEST_F(Pursuits, EachListedCreatureChoosesOnceEveryNTurnsInGameTimeAndAnUnlistedOneNever)
{
    struct Rate {
        const char* name;
        float frameMs;
        int32_t framesBetween;   // frames between two choices of one creature
    };
    constexpr int32_t N = 4;
    // One turn per 33 ms of game time. At 66 ms a frame two turns pass, so with N of 4 a creature
    // chooses every 2 frames. At 16.5 ms it chooses every 8 frames.
    const Rate rates[] = {{"30 a second", 33.0f, N}, {"15 a second", 66.0f, N / 2}, {"60 a second", 16.5f, 2 * N}};
    for (const Rate& rate : rates) {
        SCOPED_TRACE(rate.name);
        // Three listed creatures plus one of type B make creatureCount equal N, the one left out
        // included.
        Load({Place(T_CREATURE_A, 100.0f, SIM_Z), Place(T_CREATURE_A, 120.0f, SIM_Z), Place(T_CREATURE_A, 140.0f, SIM_Z),
              Place(T_CREATURE_B, 200.0f, SIM_Z)});
        // Target is reset to this dummy before each update, so any other value afterwards means a
        // choice was made on that frame.
        ObjectHeader sentinel{};
        std::vector<std::vector<int32_t>> chose(N);
        // Three gaps' worth of frames gives each listed creature exactly three choices.
        for (int32_t frame = 0; frame < 3 * rate.framesBetween; ++frame) {
            Step(1, rate.frameMs * TICKS_PER_SECOND / 1000.0f);
            ASSERT_EQ(g_WorldState.creatureCount, N);
            for (int32_t i = 0; i < N; ++i) {
                ActorRecord* a = Placed(i);
                // Re-marked after every Step, so the round robin cannot put it back into the list.
                if (i == N - 1) a->ai.ThinkSlot = 255;   // left out of the list
                // The attack flag and the forced target are cleared so that only the turn decides
                // whether a creature chooses.
                a->ai.Flags &= ~AI_TARGET_BY_ATTACK;
                a->ai.ForcedTarget = nullptr;
                a->ai.Target = &sentinel;
                Pursuit p;
                PursuitUpdate(a, &a->ai, &p, 0, 1);
                if (a->ai.Target != &sentinel) chose[static_cast<size_t>(i)].push_back(frame);
            }
        }
        for (int32_t i = 0; i < N - 1; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(chose[static_cast<size_t>(i)].size(), 3u);
            // Consecutive choice frames must differ by framesBetween. At 60 frames a second that
            // is 8.
            EXPECT_EQ(chose[static_cast<size_t>(i)][1] - chose[static_cast<size_t>(i)][0], rate.framesBetween);
            EXPECT_EQ(chose[static_cast<size_t>(i)][2] - chose[static_cast<size_t>(i)][1], rate.framesBetween);
        }
        EXPECT_TRUE(chose[N - 1].empty());
    }
}

TEST_F(Pursuits, AForcedTargetHoldsUntilItsTimeEnds)
{
    Load({Place(T_CREATURE_A, 100.0f, SIM_Z), Place(T_CREATURE_B, 200.0f, SIM_Z)});
    ActorRecord* a = Placed(0);
    ActorRecord* b = Placed(1);
    // The forced target is set to last 5.0.
    SetForcedTarget(a, &a->ai, &b->header, 5.0f);
    // Out of sight: the forced target is behind a calm creature with a sight cone.
    a->ai.Alerted = 0;
    a->yaw = -1.5707964f;   // facing -x, away from b
    // At one tick per update, updates 1 to 4 keep b even though it is out of sight, and from
    // update 5 the forced target is cleared.
    g_FrameTicks = 1.0f;
    for (int32_t tick = 1; tick <= 6; ++tick) {
        SCOPED_TRACE(tick);
        Thinks(a);
        Pursuit p;
        PursuitUpdate(a, &a->ai, &p, 1, 1);
        if (tick < 5) {
            EXPECT_EQ(a->ai.Target, &b->header);
            EXPECT_EQ(a->ai.PerceivedTarget, &b->header);
            EXPECT_EQ(p.Aim.Target, &b->header);
        } else {
            EXPECT_EQ(a->ai.ForcedTarget, nullptr);
            EXPECT_NE(a->ai.Target, &b->header);
        }
    }
}

TEST_F(Pursuits, ACreatureThatMayPickUpGoesForTheNearestIdleThrowable)
{
    struct Case {
        uint32_t pickUpBits;
        bool target;
        int32_t throwableState;
        bool takesIt;
    } cases[] = {
        {0x40, true, 0, true},    // may pick up on the ground, and has a target to throw at
        {0x80, true, 0, false},   // only in the air
        {0x40, false, 0, false},  // nothing to throw at
        {0x40, true, 2, false},   // in flight: not idle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pickUpBits * 10 + c.throwableState);
        // Each row reloads the world with the row's pick-up bits. The TearDown and SetUp at the
        // end of the row reset the fixture for the next one.
        Load({Place(T_CREATURE_A, 100.0f, SIM_Z), Place(T_PROP, 80.0f, SIM_Z)}, Seer().Word(72, c.pickUpBits));
        ActorRecord* a = Placed(0);
        ActorRecord* t = Placed(1);
        // One frame builds the throwable list before the throwable's state is changed.
        Step(1);   // the frame's throwable list
        t->ai.State = static_cast<int8_t>(c.throwableState);
        a->ai.Alerted = 1;
        a->ai.Target = c.target ? Body() : nullptr;
        // When the throwable is not taken, the alerted creature falls back to the player body.
        ObjectHeader* chosen = ChooseTarget(a, &a->ai, 0, 1);
        EXPECT_EQ(chosen, c.takesIt ? &t->header : Body());
        if (c.takesIt) {
            a->ai.PerceivedTarget = chosen;
            // Slot 255 keeps PursuitUpdate from choosing again, so it acts on the throwable
            // already set.
            a->ai.ThinkSlot = 255;   // keep the choice
            Pursuit p;
            PursuitUpdate(a, &a->ai, &p, 1, 0);
            EXPECT_EQ(p.Move.Kind, TARGET_KIND_THROWABLE);
            EXPECT_NEAR(p.Move.FlatGoal[0], t->header.position[0], 1e-3f) << "no keep-off: it walks onto it";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Pursuits, DuringACutSceneOnlyCameraKeys10To60AllowATarget)
{
    Load({Place(T_CREATURE_A, 100.0f, SIM_Z)});
    ActorRecord* a = Placed(0);
    a->ai.Alerted = 1;
    EXPECT_EQ(ChooseTarget(a, &a->ai, 1, 0), Body()) << "no cut-scene";
    // Keys 9 and 61 sit just outside the band, and 10 and 60 show that both ends of the band are
    // included.
    for (const auto& [key, allowed] : {std::pair{9, false}, {10, true}, {60, true}, {61, false}}) {
        SCOPED_TRACE(key);
        CinemaTestPlay(1, 1, key);
        ASSERT_TRUE(CinemaCameraActive());
        EXPECT_EQ(ChooseTarget(a, &a->ai, 1, 0), allowed ? Body() : nullptr);
    }
}

TEST_F(Pursuits, ACalmCreatureTakesNoMoveGoalAndHeadsForItsSearchPoint)
{
    Load({Place(T_CREATURE_A, 100.0f, SIM_Z)});
    ActorRecord* a = Placed(0);
    a->ai.Alerted = 0;
    // Calm, with no chasing of an attacker and no forced target, the creature has nothing to
    // pursue but the search point at x 40.
    a->ai.Flags &= ~AI_CHASE_ATTACKER;
    a->ai.ForcedTarget = nullptr;
    a->ai.SearchPoint[0] = 40.0f;
    a->ai.SearchPoint[2] = SIM_Z;
    a->ai.SearchRegion = RegionByIndex(&g_WorldState, SimRegion(40.0f, SIM_Z));
    Thinks(a);
    Pursuit p;
    PursuitUpdate(a, &a->ai, &p, 1, 0);
    EXPECT_EQ(a->ai.PerceivedTarget, nullptr);
    EXPECT_EQ(p.Move.Kind, TARGET_KIND_SEARCH);
    EXPECT_EQ(p.Move.Target, nullptr);
    // The creature stands at x 100, so a goal below that heads toward x 40.
    EXPECT_LT(p.Move.Goal[0], a->header.position[0]) << "toward the search point, kept off by the radius";
    // Alerted, the same creature goes for the player.
    a->ai.Alerted = 1;
    Thinks(a);
    PursuitUpdate(a, &a->ai, &p, 1, 0);
    EXPECT_EQ(a->ai.PerceivedTarget, Body());
    EXPECT_EQ(p.Move.Kind, TARGET_KIND_TARGET);
}

TEST_F(Pursuits, AFleeingViewerWithNoNeighbourAndNoWaypointAimsAtTheTarget)
{
    Load({Place(T_CREATURE_A, 100.0f, SIM_Z)});
    ActorRecord* a = Placed(0);
    player_->fearTimer = 30.0f;
    ASSERT_EQ(TargetKind(a, &a->ai, Body()), TARGET_KIND_FLEE);
    // With no region, the flee point falls back to the target itself.
    a->header.region = nullptr;   // no region: no neighbour, no way
    const float* t = Body()->position;
    EXPECT_EQ(TargetPoint(a, &a->ai, Body()), 1);
    EXPECT_FLOAT_EQ(a->ai.AimHeight, t[1]);
    // The aim yaw is the creature's own yaw plus the turn toward the point.
    EXPECT_NEAR(a->ai.AimYaw, a->yaw + ActorYawToPoint(a, t[0], t[1], t[2]), 1e-5f);
    // Any other kind without a way fails.
    player_->fearTimer = 0.0f;
    a->ai.SearchRegion = nullptr;
    EXPECT_EQ(TargetPoint(a, &a->ai, nullptr), 1) << "no region of its own: the point is taken as it is";
}

// ---- Sight -----------------------------------------------------------------------------------------
TEST_F(Pursuits, TheSightConeKeepsToRangeAndBothFields)
{
    Load({Place(T_CREATURE_A, 100.0f, SIM_Z), Place(T_CREATURE_B, 140.0f, SIM_Z)});
    ActorRecord* a = Placed(0);
    ActorRecord* b = Placed(1);
    // An identity ground quaternion leaves the cone set by yaw alone.
    a->yaw = 0.0f;   // facing -z
    a->groundQuat[0] = a->groundQuat[1] = a->groundQuat[2] = 0.0f;
    a->groundQuat[3] = 1.0f;
    // b is put level with a, at the same height and draw offset, so a case's vertical angle is the
    // only height difference.
    b->header.position[1] = a->header.position[1];
    b->drawOffsetY = a->drawOffsetY;
    struct Case {
        float horizontal;   // degrees off the facing
        float vertical;
        float distance;
        float fieldH;
        float fieldV;
        int32_t expected;
    } cases[] = {
        {0.0f, 0.0f, 100.0f, 140.0f, 105.0f, 1},   {69.0f, 0.0f, 100.0f, 140.0f, 105.0f, 1},
        {71.0f, 0.0f, 100.0f, 140.0f, 105.0f, 0},  {0.0f, 52.0f, 100.0f, 140.0f, 105.0f, 1},
        {0.0f, 53.5f, 100.0f, 140.0f, 105.0f, 0},  {0.0f, 22.0f, 100.0f, 140.0f, 45.0f, 1},
        {0.0f, 23.5f, 100.0f, 140.0f, 45.0f, 0},   {0.0f, 0.0f, 2047.0f, 140.0f, 105.0f, 1},
        {0.0f, 0.0f, 2049.0f, 140.0f, 105.0f, 0},  {52.0f, 0.0f, 100.0f, 105.0f, 78.75f, 1},
        {53.5f, 0.0f, 100.0f, 105.0f, 78.75f, 0},  {180.0f, 0.0f, 100.0f, 140.0f, 105.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horizontal * 1000 + c.vertical + c.distance * 0.001f);
        // b is placed by spherical offset from a's facing. At 0, 0 and 100 it sits 100 straight
        // along -z.
        const float flat = c.distance * std::cos(c.vertical * DEG);
        b->header.position[0] = a->header.position[0] - flat * std::sin(c.horizontal * DEG);
        b->header.position[2] = a->header.position[2] - flat * std::cos(c.horizontal * DEG);
        b->header.position[1] = a->header.position[1] + c.distance * std::sin(c.vertical * DEG);
        // The range is 2048 and the fields are passed in radians.
        EXPECT_EQ(ActorInSightCone(a, &b->header, 2048.0f, c.fieldH * DEG, c.fieldV * DEG), c.expected);
    }
}

TEST_F(Pursuits, ACalmCreatureSeesAStealthyPlayerWithNarrowerFieldsAndHalfTheRange)
{
    Load({Place(T_CREATURE_A, 100.0f, SIM_Z)});
    ActorRecord* a = Placed(0);
    RegionInfo* info = ObjectRegionInfo(Body());
    ASSERT_NE(info, nullptr);
    info->levelExtent = 2150.4f;   // a sight range of 2048
    a->yaw = 0.0f;
    a->groundQuat[0] = a->groundQuat[1] = a->groundQuat[2] = 0.0f;
    a->groundQuat[3] = 1.0f;
    // The player 60 degrees off the facing (inside 140, outside 105 degrees), level with the eye.
    ActorRecord* body = &player_->body;
    body->header.position[0] = a->header.position[0] - 20.0f * std::sin(60.0f * DEG);
    body->header.position[2] = a->header.position[2] - 20.0f * std::cos(60.0f * DEG);
    body->header.position[1] = a->header.position[1] + 0.9f * (ObjectHeight(&a->header) - ObjectHeight(Body()));
    struct Case {
        int16_t playerState;
        int8_t alerted;
        bool seen;
    } cases[] = {{2, 0, true}, {8, 0, false}, {8, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerState * 10 + c.alerted);
        player_->state = c.playerState;
        a->ai.Alerted = c.alerted;
        EXPECT_EQ(ChooseTarget(a, &a->ai, 1, 0), c.seen ? Body() : nullptr);
    }
    // A player in state 1 is never a target; nor while creatures treat it as absent.
    a->ai.Alerted = 1;
    player_->state = 1;
    EXPECT_EQ(ChooseTarget(a, &a->ai, 1, 0), nullptr);
    player_->state = 2;
    // A running unseen timer hides even a targetable, alerted player.
    player_->unseenTimer = 10.0f;
    EXPECT_EQ(ChooseTarget(a, &a->ai, 1, 0), nullptr);
}

// ---- Steering -----------------------------------------------------------------------------------
TEST_F(Pursuits, SteeringTurnsAsideFromWallsOnlyForDrawnObjects)
{
    Load({Place(T_CREATURE_A, 100.0f, SIM_Z), Place(T_CREATURE_B, 115.0f, SIM_Z)});
    ActorRecord* a = Placed(0);
    ActorRecord* b = Placed(1);
    // One frame builds the collidable list that steering probes.
    Step(1);   // the frame's collidable objects
    MoveTo(a, 100.0f, 0.0f, SIM_Z);
    MoveTo(b, 115.0f, 0.0f, SIM_Z);
    a->yaw = 0.0f;
    const float* p = a->header.position;
    // The point is 20 along +x, with b at x 115 standing in the way.
    const float toward[3] = {p[0] + 20.0f, p[1], p[2]};   // b stands in the way
    const float d = ActorYawToPoint(a, toward[0], toward[1], toward[2]);

    a->flags &= ~ACTOR_POSED;
    EXPECT_FLOAT_EQ(SteerAround(a, toward[0], toward[1], toward[2], nullptr, 1.5f), d) << "not drawn";
    a->flags |= ACTOR_POSED;
    // Passing b as the target keeps it from being counted as an obstacle.
    EXPECT_FLOAT_EQ(SteerAround(a, toward[0], toward[1], toward[2], &b->header, 1.5f), d) << "only the target ahead";

    // The turn aside is 30 k + 15 degrees for some k of 1..5.
    auto steppedAside = [](float turned, float straight) {
        float off = turned - straight;
        WrapAngle(&off);
        off = std::fabs(off) / DEG;
        for (int32_t k = 1; k <= 5; ++k)
            if (std::fabs(off - (30.0f * static_cast<float>(k) + 15.0f)) < 0.01f) return true;
        return false;
    };
    // b is moved away so that only the mesh lies between a at z 6 and the point at z -30.
    MoveTo(b, 200.0f, 0.0f, SIM_Z);
    MoveTo(a, 100.0f, 0.0f, 6.0f);
    const float wall[3] = {100.0f, 0.0f, -30.0f};
    const float dw = ActorYawToPoint(a, wall[0], wall[1], wall[2]);
    EXPECT_TRUE(steppedAside(SteerAround(a, wall[0], wall[1], wall[2], nullptr, 1.5f), dw)) << "the mesh's edge";
    a->flags &= ~ACTOR_POSED;
    EXPECT_FLOAT_EQ(SteerAround(a, wall[0], wall[1], wall[2], nullptr, 1.5f), dw) << "not drawn: no probing";
}

} // namespace
