// worldobjects_sim_test.cpp -- the world object classes running together in SimWorld at three
// frame lengths: the same switches at nearly the same times, and one transcript per seed.
#include <algorithm>
#include <cmath>
#include <map>

#include "object_world.h"

namespace {

struct Switch {
    int32_t from;
    int32_t to;
    float at;                         // ticks
};
using Timeline = std::map<uint32_t, std::vector<Switch>>;   // by serial

class ObjectsRun : public ObjectWorld, public ::testing::WithParamInterface<float> {
protected:
    // A re-arming device, a generator of three items, a cycling platform and a lift, and a
    // sweeping turret, run for 400 ticks from the seed.
    Timeline Run(uint32_t seed, float ticks)
    {
        if (runs_++ > 0) {
            TearDown();
            SetUp();
        }
        datagen::TypeAttributesBuilder device(CLASS_DEVICE);
        device.ClassFlags(0x1).Float(datagen::DEVICE_REARM, 30.0f);
        datagen::TypeAttributesBuilder generator(CLASS_GENERATOR);
        generator.Short(datagen::GENERATOR_COUNT, 3).Short(datagen::GENERATOR_MOST_ALIVE, 5);
        generator.Float(datagen::GENERATOR_WAIT_MIN, 20.0f).Float(datagen::GENERATOR_WAIT_MAX, 40.0f);
        generator.Short(datagen::GENERATOR_TYPE, SimItemIndex(1701)).Short(datagen::GENERATOR_ATTRIBUTES, T_PICKUP);
        datagen::TypeAttributesBuilder platform(CLASS_PLATFORM);
        platform.Short(datagen::PLATFORM_TRAVEL_KIND, 1).Float(datagen::PLATFORM_DISTANCE, 40.0f);
        datagen::TypeAttributesBuilder lift(CLASS_PLATFORM);
        lift.Float(datagen::PLATFORM_RISE, 24.0f);
        datagen::TypeAttributesBuilder turret(CLASS_TURRET);
        turret.Float(datagen::TURRET_RAIL_LENGTH, 40.0f).Float(datagen::TURRET_RAIL_SPEED, 4.0f);
        turret.Float(datagen::TURRET_RAIL_DIRECTION, 1.5707964f).Byte(datagen::TURRET_RAIL_MODE_IDLE, 1);
        LoadObjects({{1650, device, datagen::kDeviceModelKeys},
                     {1670, generator, datagen::kGeneratorModelKeys},
                     {1690, platform, datagen::kPlatformModelKeys},
                     {1691, lift, datagen::kPlatformModelKeys},
                     {1695, turret, datagen::kTurretModelKeys}},
                    {{0, 40.0f, SIM_Z}, {1, 70.0f, SIM_Z}, {2, 100.0f, SIM_Z}, {3, 20.0f, SIM_Z}, {4, 150.0f, SIM_Z}});
        g_RandomState = seed;
        React(Placed(0), 1);
        React(Placed(1), 1);
        React(Placed(2), 4);
        React(Placed(3), 4);
        Step(static_cast<int32_t>(std::lround(400.0f / ticks)), ticks);
        items_ = 3 - Placed(1)->ai.classArea.generator.ProductsLeft;
        Timeline out;
        for (const SimTransition& t : Transcript()) out[t.serial].push_back({t.from, t.to, static_cast<float>(t.frame) * ticks});
        return out;
    }

    int32_t runs_ = 0;
    int32_t items_ = 0;
};

TEST_P(ObjectsRun, FrameLengthsShiftSwitchesByAFrameAtMost)
{
    const float ticks = GetParam();
    const Timeline base = Run(5, 1.0f);
    const int32_t baseItems = items_;
    const Timeline other = Run(5, ticks);
    EXPECT_EQ(baseItems, 3);
    EXPECT_EQ(items_, baseItems) << "the same productions";
    ASSERT_EQ(base.size(), other.size());
    ASSERT_GE(base.size(), 4u);
    // A stretch ends on a frame boundary: a frame of the longer length. An animation's pass is
    // counted in the frame it ends and the class update sees the count on the next tick, a frame
    // later at each length: their difference too.
    const float slack = std::max(1.0f, ticks) + std::fabs(ticks - 1.0f) + 1e-3f;
    for (const auto& [serial, switches] : base) {
        SCOPED_TRACE(serial);
        const std::vector<Switch>& theirs = other.at(serial);
        ASSERT_EQ(switches.size(), theirs.size());
        float last = 0.0f;
        float theirLast = 0.0f;
        for (size_t i = 0; i < switches.size(); ++i) {
            EXPECT_EQ(switches[i].from, theirs[i].from);
            EXPECT_EQ(switches[i].to, theirs[i].to);
            // Each stretch between two switches takes the same time, give or take a frame.
            EXPECT_NEAR(switches[i].at - last, theirs[i].at - theirLast, slack) << "switch " << i;
            last = switches[i].at;
            theirLast = theirs[i].at;
        }
    }
}

TEST_P(ObjectsRun, OneSeedGivesOneTranscript)
{
    const float ticks = GetParam();
    Run(9, ticks);
    const std::vector<SimTransition> first = Transcript();
    Run(9, ticks);
    EXPECT_EQ(Transcript(), first);
    EXPECT_GE(first.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, ObjectsRun, ::testing::Values(1.0f, 0.39f, 1.875f));

} // namespace
