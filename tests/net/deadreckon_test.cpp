// deadreckon_test.cpp -- objects moved on between updates: velocity and position, the 60 s
// limit, children, gp data of each kind, and values that would not be finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "net/net_harness.h"

namespace {

// Builds an in-use REAL object on transport 1 with the given flags and reckoning time. Its
// velocity and acceleration along x are both 1.
RtObject MovingReal(uint16_t flags, uint16_t drTime)
{
    RtObject o;
    o.objectClass = RT_CLASS_REAL;
    o.transport = 1;
    o.flags = static_cast<uint16_t>(RT_OBJ_FLAG_IN_USE | flags);
    o.drTime = drTime;
    RtRealClassData& r = o.cls.real;
    r.velocity[0] = 1.0f;
    r.acceleration[0] = 1.0f;
    return o;
}

} // namespace

// Half a second passes. The velocity is updated first, to 1 + 1 × 0.5 = 1.5, and the position then
// uses the new velocity: 1.5 × 0.5 = 0.75.
TEST(NetDeadReckoning, VelocityThenPositionOverHalfASecond)
{
    RtObject o = MovingReal(0x30, 1000);
    EXPECT_EQ(obj_DeadReckonReal(&o, 1500), 1);
    EXPECT_FLOAT_EQ(o.cls.real.velocity[0], 1.5f);
    EXPECT_FLOAT_EQ(o.cls.real.location[0], 0.75f);
    EXPECT_FLOAT_EQ(o.cls.real.location[1], 0.0f);
    EXPECT_EQ(o.drTime, 1500);
}

// With 0x10 the acceleration is not applied, so 59 s give 1 × 59 = 59. A 61 s gap returns -1 and
// leaves the time alone. Transport 0 and a child with 0x10 return 1 but move nothing, and 0x80
// returns -1.
TEST(NetDeadReckoning, LongGapsInactiveObjectsAndChildrenStay)
{
    struct Case {
        const char* name;
        uint16_t flags;
        uint8_t transport;
        uint32_t parent;
        // The sums 62000 and 60000 still fit the 16-bit time.
        uint16_t t;
        int32_t result;
        float location;
        uint16_t drTime;
    };
    const Case cases[] = {
        {"61 s untouched", 0x30, 1, 0, 1000 + 61000, -1, 0.0f, 1000},
        {"59 s moves", 0x10, 1, 0, 1000 + 59000, 1, 59.0f, 1000 + 59000},
        {"inactive", 0x30, 0, 0, 1500, 1, 0.0f, 1000},
        {"child with 0x10 stays", 0x10, 1, 7, 1500, 1, 0.0f, 1000},
        {"custom method has no routine", 0x80, 1, 0, 1500, -1, 0.0f, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtObject o = MovingReal(c.flags, 1000);
        o.transport = c.transport;
        o.parentId = c.parent;
        EXPECT_EQ(obj_DeadReckonReal(&o, c.t), c.result);
        EXPECT_FLOAT_EQ(o.cls.real.location[0], c.location);
        EXPECT_EQ(o.drTime, c.drTime);
    }
}

TEST(NetDeadReckoning, ChildGpDataAdvances)
{
    // A child with 0x50 keeps its location, but its gp data still advances and its reckoning time
    // still moves to 1500.
    RtObject o = MovingReal(0x50, 1000);
    o.parentId = 3;
    o.cls.real.gpCode = 40;   // 4 unsigned bytes
    o.cls.real.gpData[0] = 250;
    o.cls.real.gpRates[0] = 20;
    EXPECT_EQ(obj_DeadReckonReal(&o, 1500), 1);
    // 250 + 20 × 0.5 = 260, which wraps to 4.
    EXPECT_EQ(o.cls.real.gpData[0], 4);   // 250 + 10, modulo 256
    EXPECT_FLOAT_EQ(o.cls.real.location[0], 0.0f);
    EXPECT_EQ(o.drTime, 1500);
}

TEST(NetDeadReckoning, GpDataOfEachKind)
{
    uint8_t data[RT_GP_DATA_MAX] = {};
    uint8_t rates[RT_GP_DATA_MAX] = {};
    const float f = 2.0f;
    const float fr = -4.0f;
    std::memcpy(data, &f, 4);
    std::memcpy(rates, &fr, 4);
    // A float value: 2 + (-4 × 0.5) = 0.
    EXPECT_EQ(obj_DeadReckonGpData(1, data, rates, 0.5f), 1);
    float out = 0;
    std::memcpy(&out, data, 4);
    EXPECT_FLOAT_EQ(out, 0.0f);

    const int32_t i = 100;
    const int32_t ir = -3;   // -3 x 0.5 truncates to -1
    std::memcpy(data, &i, 4);
    std::memcpy(rates, &ir, 4);
    EXPECT_EQ(obj_DeadReckonGpData(10, data, rates, 0.5f), 1);
    int32_t iout = 0;
    std::memcpy(&iout, data, 4);
    EXPECT_EQ(iout, 99);

    const int16_t s = 32767;
    const int16_t sr = 4;
    std::memcpy(data, &s, 2);
    std::memcpy(rates, &sr, 2);
    // A 16-bit value: 32767 + 4 × 0.5 = 32769, which wraps to -32767.
    EXPECT_EQ(obj_DeadReckonGpData(19, data, rates, 0.5f), 1);
    int16_t sout = 0;
    std::memcpy(&sout, data, 2);
    EXPECT_EQ(sout, -32767);   // wraps as 16 bits

    const int32_t big = std::numeric_limits<int32_t>::max();
    std::memcpy(rates, &big, 4);
    // The largest rate times 60 s still returns 1, while an unknown code 73 returns
    // RT_ERR_PARAMETER.
    EXPECT_EQ(obj_DeadReckonGpData(10, data, rates, 60.0f), 1);   // no overflow trap
    EXPECT_EQ(obj_DeadReckonGpData(73, data, rates, 0.5f), RT_ERR_PARAMETER);
}

// A single infinite velocity component fails the whole step: x keeps 0 although its own velocity
// is finite, and the time stays 1000. The EVENT path likewise leaves a NaN axis at 0.
TEST(NetDeadReckoning, NonFiniteResultsAreNeverWritten)
{
    RtObject o = MovingReal(0x10, 1000);
    o.cls.real.velocity[1] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(obj_DeadReckonReal(&o, 1500), -1);
    EXPECT_FLOAT_EQ(o.cls.real.location[0], 0.0f);
    EXPECT_EQ(o.cls.real.location[1], 0.0f);
    EXPECT_EQ(o.drTime, 1000);

    RtObject e;
    e.objectClass = RT_CLASS_EVENT;
    e.transport = 1;
    e.flags = RT_OBJ_FLAG_IN_USE | 0x10;
    e.drTime = 1000;
    e.cls.event.velocity[2] = std::numeric_limits<float>::quiet_NaN();
    obj_DeadReckonEvent(&e, 2000);
    EXPECT_EQ(e.cls.event.location[2], 0.0f);
}

// Both objects are set to time 1000 and given an x velocity of 2. One pass at 2000 moves each by 2
// × 1 s.
TEST(NetDeadReckoning, AllObjectsAtOneTime)
{
    NetHarness h(10, 20);
    h.CreateModules();
    int32_t real = 0;
    int32_t event = 0;
    ASSERT_EQ(obj_NewObject(h.engine, &real, RT_CLASS_REAL, 0), 1);
    ASSERT_EQ(obj_NewObject(h.engine, &event, RT_CLASS_EVENT, 0), 1);
    for (int32_t id : {real, event}) {
        obj_SetTransport(h.engine, id, 1);
        obj_SetTimes(h.engine, id, 1000, true);
        RtObject* o = nullptr;
        obj_GetObject(h.engine, id, &o);
        o->flags |= 0x10;
        (id == real ? o->cls.real.velocity : o->cls.event.velocity)[0] = 2.0f;
    }
    obj_DeadReckonAll(h.engine, 2000);
    RtObject* o = nullptr;
    obj_GetObject(h.engine, real, &o);
    EXPECT_FLOAT_EQ(o->cls.real.location[0], 2.0f);
    obj_GetObject(h.engine, event, &o);
    EXPECT_FLOAT_EQ(o->cls.event.location[0], 2.0f);
}
