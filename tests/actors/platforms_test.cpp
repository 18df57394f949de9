// platforms_test.cpp -- moving platforms: the eased travel, requests, touch-gated falls, the
// shake, a lift's group floor, parking, and a travel time of zero.
#include <cmath>

#include "actors/objectclasses.h"
#include "object_world.h"

namespace {

// The type id that every platform spec in these tests carries.
constexpr int16_t PLATFORM_ID = 1690;
// Touch bits that StepTouched ORs into ai.Flags. By default it sets both. The repeat-fall and
// shake tests pass AI_TOUCHED_ANY alone, so in those tests a touch by anything starts the delay.
constexpr uint32_t AI_TOUCHED_ANY = 0x10000;
constexpr uint32_t AI_TOUCHED_PLAYER = 0x20000;

// Sets the flags word and the rise. A nonzero distance also sets travel kind 1 with that distance,
// so a zero distance leaves both unset. For example, (0, 100, 200) gives the 100 and 200 that the
// ease test checks against MoveBase[1] and MoveBase[2].
datagen::TypeAttributesBuilder PlatformAttributes(uint32_t flags, float rise, float distance = 0.0f)
{
    datagen::TypeAttributesBuilder a(CLASS_PLATFORM);
    a.Word(datagen::PLATFORM_FLAGS, flags).Float(datagen::PLATFORM_RISE, rise);
    if (distance != 0.0f) a.Short(datagen::PLATFORM_TRAVEL_KIND, 1).Float(datagen::PLATFORM_DISTANCE, distance);
    return a;
}

// Pairs the attributes with PLATFORM_ID and the platform model keys.
ObjectTypeSpec Platform(const datagen::TypeAttributesBuilder& a)
{
    return {PLATFORM_ID, a, datagen::kPlatformModelKeys, 2};
}

class Platforms : public ObjectWorld {
protected:
    // Loads the platforms and runs them (variant 4 sets their bits).
    void LoadRunning(const std::vector<ObjectTypeSpec>& types, const std::vector<PlacedObject>& placed)
    {
        // LoadObjects alone leaves platforms parked, as the parked test shows.
        LoadObjects(types, placed);
        // Reaction 4 is applied by placement index, so placed[i] is Placed(i) in every test that
        // uses this helper.
        for (size_t i = 0; i < placed.size(); ++i) React(Placed(static_cast<int32_t>(i)), 4);
    }

    // Frames stepped with the platform touched by a player.
    void StepTouched(ActorRecord* p, int32_t frames, uint32_t touch = AI_TOUCHED_PLAYER | AI_TOUCHED_ANY)
    {
        for (int32_t f = 0; f < frames; ++f) {
            // The bits are set again before every single step. One untouched Step is enough to
            // restart a crumbling ledge's delay.
            p->ai.Flags |= touch;
            Step(1);
        }
    }
};

TEST_F(Platforms, ThePlaceFollowsTheEaseOrALine)
{
    // The two platforms differ only in PLATFORM_LINEAR: the first eases its travel, the second
    // moves in a straight proportion.
    LoadRunning({Platform(PlatformAttributes(0, 100.0f, 200.0f)),
                 Platform(PlatformAttributes(0, 100.0f, 200.0f).Byte(datagen::PLATFORM_LINEAR, 1))},
                {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}});
    struct Case {
        float t;
        float eased;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.1464466f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 2; ++i) {
            ActorRecord* p = Placed(i);
            // The timer is written directly and PlatformPlace is called with no Step, so only the
            // placement maths is under test.
            p->ai.StateTimer = c.t;
            PlatformPlace(p, &p->ai);
            const float share = i == 0 ? c.eased : std::clamp(c.t, 0.0f, 1.0f);
            // The offsets from SpawnPosition are share x rise in height and share x distance along
            // z. At t 0.5 that is +50 and +100.
            EXPECT_NEAR(p->ai.MoveBase[1], p->ai.SpawnPosition[1] + share * 100.0f, 1e-3f) << c.t;
            EXPECT_NEAR(p->ai.MoveBase[2], p->ai.SpawnPosition[2] + share * 200.0f, 1e-3f) << c.t;
        }
    }
}

TEST_F(Platforms, AStartPhaseOfAHalfStartsHalfwayAndGoesOnToTheEnd)
{
    // A phase of 0.5 on a rise of 60 gives the 30 checked after the first frame.
    LoadRunning({Platform(PlatformAttributes(0, 60.0f).Float(datagen::PLATFORM_PHASE, 0.5f))}, {{0, 40.0f, SIM_Z}});
    ActorRecord* p = Placed(0);
    Step(1);
    EXPECT_NEAR(p->header.position[1], 30.0f, 1e-3f);
    // The assert requires state 2 to be reached within 60 frames, after which the platform stands
    // at the full rise.
    ASSERT_GT(StepUntil(p, 2, 60), 0);
    EXPECT_NEAR(p->header.position[1], 60.0f, 1e-3f);
    // Starting halfway, the first recorded transition is still to state 1, not back toward 0.
    EXPECT_EQ(Transcript().front().to, 1) << "out first";
}

TEST_F(Platforms, RequestsAreUsedUpUnlessKept)
{
    // Both platforms need a go request (0x10). The second also has 0x40, whose request is kept and
    // not used up.
    LoadRunning({Platform(PlatformAttributes(0x10, 30.0f)), Platform(PlatformAttributes(0x10 | 0x40, 30.0f))},
                {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}});
    Step(100);
    EXPECT_EQ(Placed(0)->ai.State, 0) << "no go request, no leaving";
    // Reaction 1 is the request. The first platform's state changes to 1 at once, with no Step in
    // between.
    React(Placed(0), 1);
    React(Placed(1), 1);
    EXPECT_EQ(Placed(0)->ai.State, 1);
    Step(200);
    EXPECT_EQ(Placed(0)->ai.State, 0) << "the request was used";
    int32_t goes = 0;
    // A transition's serial is compared with the actor's serial shifted right by 10. Each match
    // going to state 1 counts as one departure.
    for (const SimTransition& t : Transcript()) goes += t.serial == Placed(1)->serial >> 10 && t.to == 1;
    EXPECT_GE(goes, 2) << "a kept request goes again";
}

TEST_F(Platforms, ACrumblingLedgeFallsOnlyAfterAWholeDelayStoodOn)
{
    const uint32_t crumbles = 0x400000 | 0x4000000;
    // With a rise of 0 only the fall moves the ledge: a delay of 10, a depth of 50 and a fall time
    // of 20.
    LoadRunning({Platform(PlatformAttributes(crumbles, 0.0f)
                              .Float(datagen::PLATFORM_FALL_DELAY, 10.0f)
                              .Float(datagen::PLATFORM_FALL_DEPTH, 50.0f)
                              .Float(datagen::PLATFORM_FALL_TIME, 20.0f))},
                {{0, 40.0f, SIM_Z}});
    ActorRecord* p = Placed(0);
    // That makes 18 touched frames in all, but split 9 and 9 by an untouched frame, so no run
    // reaches the delay of 10.
    StepTouched(p, 9);
    Step(1);
    StepTouched(p, 9);
    EXPECT_EQ(p->ai.classArea.platform.FallState, 0) << "stepping off restarts the delay";
    // Two more touched frames make a run of 11, past the delay, so the fall starts.
    StepTouched(p, 2);
    EXPECT_EQ(p->ai.classArea.platform.FallState, 1);
    // Tracking 25 frames outlasts the fall time of 20, so the minimum reached is the full depth, 0
    // - 50 = -50.
    float lowest = 0.0f;
    for (int32_t f = 0; f < 25; ++f) {
        StepTouched(p, 1);
        lowest = std::min(lowest, p->header.position[1]);
    }
    EXPECT_NEAR(lowest, -50.0f, 1e-3f);
    EXPECT_EQ(p->ai.classArea.platform.FallState, 2) << "and it rises back";
}

// Touched once, a falling platform counts its delay, falls, rises back, and counts a whole new
// delay from nothing: untouched it stays up, touched again it waits the delay before falling.
TEST_F(Platforms, ARisenPlatformWaitsAWholeNewDelayBeforeFallingAgain)
{
    // Only 0x400000 is set here, without the crumbling ledge's 0x4000000. A fall time of 5 keeps
    // the fall and the rise short.
    LoadRunning({Platform(PlatformAttributes(0x400000, 0.0f)
                              .Float(datagen::PLATFORM_FALL_DELAY, 10.0f)
                              .Float(datagen::PLATFORM_FALL_DEPTH, 50.0f)
                              .Float(datagen::PLATFORM_FALL_TIME, 5.0f))},
                {{0, 40.0f, SIM_Z}});
    ActorRecord* p = Placed(0);
    const auto fallState = [p] { return p->ai.classArea.platform.FallState; };
    // Steps untouched until FallState is 1, giving up after 100 frames.
    const auto framesUntilFalling = [&] {
        int32_t frames = 0;
        while (fallState() != 1 && frames < 100) {
            Step(1);
            ++frames;
        }
        return frames;
    };
    StepTouched(p, 1, AI_TOUCHED_ANY);
    // One touched frame, then untouched frames. Unlike the crumbling ledge, the delay keeps
    // counting, so the wait lands near the delay of 10.
    const int32_t firstWait = 1 + framesUntilFalling();
    EXPECT_GE(firstWait, 9);
    EXPECT_LE(firstWait, 11);
    int32_t frames = 0;
    while (fallState() != 0 && frames < 100) {
        Step(1);
        ++frames;
    }
    ASSERT_EQ(fallState(), 0) << "fallen and risen back";
    EXPECT_NEAR(p->header.position[1], 0.0f, 1e-3f);
    // Forty untouched frames, four times the delay, must never start another fall.
    for (int32_t f = 0; f < 40; ++f) {
        Step(1);
        ASSERT_EQ(fallState(), 0) << "untouched, it stays up (frame " << f << ")";
    }
    StepTouched(p, 1, AI_TOUCHED_ANY);
    // The second wait must equal the first exactly, so nothing from the first count carries over.
    EXPECT_EQ(1 + framesUntilFalling(), firstWait) << "a whole new delay";
}

TEST_F(Platforms, AShakeLastsFortyFiveTicks)
{
    // A fall delay of 1 lets two touched frames get past it straight into the shake, state 3.
    LoadRunning({Platform(PlatformAttributes(0x800000 | 0x1000000, 0.0f).Float(datagen::PLATFORM_FALL_DELAY, 1.0f))},
                {{0, 40.0f, SIM_Z}});
    ActorRecord* p = Placed(0);
    StepTouched(p, 2, AI_TOUCHED_ANY);
    ASSERT_EQ(p->ai.classArea.platform.FallState, 3);
    int32_t shaking = 0;
    while (p->ai.classArea.platform.FallState == 3 && shaking < 100) {
        Step(1);
        ++shaking;
    }
    // The 45 to 47 window allows for the frame on which the shake starts and ends. State 4
    // follows.
    EXPECT_GE(shaking, 45);
    EXPECT_LE(shaking, 47);
    EXPECT_EQ(p->ai.classArea.platform.FallState, 4) << "then it sinks";
}

TEST_F(Platforms, ALiftCarriesItsGroupFloor)
{
    // The rise of 24 is the floor height expected at the platform's own x, z once it is up.
    LoadRunning({Platform(PlatformAttributes(0, 24.0f))}, {{0, 40.0f, SIM_Z}});
    ActorRecord* p = Placed(0);
    // The region is taken before the platform moves, and the floor is read from that same region
    // at both ends of the travel.
    CollisionRegion* region = p->header.region;
    ASSERT_NE(region, nullptr);
    ASSERT_GT(StepUntil(p, 2, 80), 0);
    Step(1);
    EXPECT_NEAR(p->header.position[1], 24.0f, 1e-3f);
    EXPECT_NEAR(RegionFloorHeight(region, 40.0f, SIM_Z), 24.0f, 1e-3f);
    ASSERT_GT(StepUntil(p, 0, 80), 0);
    Step(1);
    // Back at state 0, the group floor returns to 0.
    EXPECT_NEAR(RegionFloorHeight(region, 40.0f, SIM_Z), 0.0f, 1e-3f);
}

TEST_F(Platforms, AParkedPlatformIsNeitherSolidNorUpdatedUntilRun)
{
    // Loaded without reaction 4, the platform stays parked.
    LoadObjects({Platform(PlatformAttributes(0, 30.0f))}, {{0, 40.0f, SIM_Z}});
    ActorRecord* p = Placed(0);
    // Sixty frames change nothing: it is not in play, not collidable, still in state 0, and has
    // recorded no transition.
    Step(60);
    EXPECT_FALSE(p->flags & ACTOR_IN_PLAY);
    EXPECT_FALSE(p->flags & ACTOR_COLLIDES);
    EXPECT_EQ(p->ai.State, 0);
    EXPECT_TRUE(Transcript().empty());
    // Reaction 4 makes it solid after one Step, and it then leaves for state 1.
    React(p, 4);
    Step(1);
    EXPECT_TRUE(p->flags & ACTOR_COLLIDES);
    EXPECT_GT(StepUntil(p, 1, 60), 0);
    // Reaction 3 parks it again, and collision is off after the next Step.
    React(p, 3);
    Step(1);
    EXPECT_FALSE(p->flags & ACTOR_COLLIDES);
}

TEST_F(Platforms, ATravelTimeOfZeroIsInstant)
{
    LoadRunning({Platform(PlatformAttributes(0, 30.0f).Float(datagen::PLATFORM_TRAVEL_TIME, 0.0f))},
                {{0, 40.0f, SIM_Z}});
    ActorRecord* p = Placed(0);
    for (int32_t f = 0; f < 80; ++f) {
        // Frame lengths alternate between 1 and 0 ticks, so a zero travel time meets both a zero
        // and a nonzero delta. Every frame must leave the height and the timer finite.
        Step(1, f % 2 ? 0.0f : 1.0f);
        ASSERT_TRUE(std::isfinite(p->header.position[1]));
        ASSERT_TRUE(std::isfinite(p->ai.StateTimer));
    }
    // At least three transitions in 80 frames show that the platform keeps cycling and does not
    // stall.
    EXPECT_GE(Transcript().size(), 3u);
}

} // namespace
