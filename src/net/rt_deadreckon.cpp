// rt_deadreckon.cpp -- moves objects on between updates from the velocity, acceleration and gp
// rates of their last update. A step whose result would not be a finite number is not taken.
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "net/rt_engine.h"
#include "net/rt_object.h"

namespace {

// obj_DeadReckonReal refuses any step spanning more than this many seconds since the object's last
// reckoning time: it returns -1 and changes nothing, drTime included.
constexpr float DR_MAX_GAP_S = 60.0f;

float ElapsedSeconds(uint16_t t, uint16_t since)
{
    // The seconds from since to t, got from the 16-bit clock difference converted by
    // rt_MsToSeconds.
    return rt_MsToSeconds(rt_TimeDiff16(t, since));
}

// r x dt truncated toward zero, as a wrapping 32-bit step (r x dt may pass the int32 range).
uint32_t Step(double rate, float dt)
{
    // Example: rate 3, dt 0.5 gives 1.5, which truncates to 1; rate -3, dt 0.5 gives -1, which
    // becomes 0xFFFFFFFF, so adding it to a field subtracts one modulo 2^32.
    const double step = std::trunc(rate * static_cast<double>(dt));
    return static_cast<uint32_t>(static_cast<int64_t>(step));
}

} // namespace

int32_t obj_DeadReckonGpData(int32_t gpCode, uint8_t* data, const uint8_t* rates, float dt)
{
    // gpCode sets the layout: 1 to 9 are that many floats, 10 to 18 are gpCode-9 32-bit integers,
    // 19 to 36 are gpCode-18 16-bit integers, and higher codes are gpCode-36 bytes. For example,
    // code 20 advances two 16-bit fields at data+0 and data+2. Code 0 carries no data.
    if (gpCode < 0 || gpCode > RT_GP_CODE_MAX) {
        return RT_ERR_PARAMETER;
    }
    if (gpCode == 0) {
        return 1;
    }
    if (gpCode <= 9) {
        for (int32_t i = 0; i < gpCode; ++i) {
            const float d = ReadF32(data + 4 * i) + ReadF32(rates + 4 * i) * dt;
            // A float whose sum is not finite keeps its old value, and the other fields still
            // advance.
            if (std::isfinite(d)) {
                PutF32(data + 4 * i, d);
            }
        }
    } else if (gpCode <= 18) {
        for (int32_t i = 0; i < gpCode - 9; ++i) {
            // Rates are read signed, so a negative rate lowers the field, and the sum wraps modulo
            // 2^32.
            const uint32_t d = ReadU32(data + 4 * i) + Step(ReadI32(rates + 4 * i), dt);
            PutU32(data + 4 * i, d);
        }
    } else if (gpCode <= 36) {
        for (int32_t i = 0; i < gpCode - 18; ++i) {
            // Only the low 16 bits of the sum are kept.
            const uint16_t d = static_cast<uint16_t>(ReadU16(data + 2 * i) + Step(ReadI16(rates + 2 * i), dt));
            PutU16(data + 2 * i, d);
        }
    } else {
        for (int32_t i = 0; i < gpCode - 36; ++i) {
            data[i] = static_cast<uint8_t>(data[i] + Step(rates[i], dt));   // modulo 256
        }
    }
    return 1;
}

int32_t obj_DeadReckonReal(RtObject* object, uint16_t t)
{
    // Objects with transport 0 are never moved. When the object has a parent, location and
    // velocity are left alone and only gp data is reckoned.
    if (object->transport == 0) {
        return 1;
    }
    const float dt = ElapsedSeconds(t, object->drTime);
    if (dt > DR_MAX_GAP_S) {
        return -1;
    }
    RtRealClassData& r = object->cls.real;
    bool applied = false;
    if (object->parentId == 0) {
        // The step works on copies, so a non-finite result or the custom flag leaves the stored
        // velocity and location as they were.
        float velocity[3];
        float location[3];
        std::memcpy(velocity, r.velocity, sizeof velocity);
        std::memcpy(location, r.location, sizeof location);
        if (object->flags & RT_OBJ_DR_VELOCITY) {
            for (int32_t i = 0; i < 3; ++i) {
                // Velocity is advanced first, and location then uses the new velocity. Example: v
                // 2, a 1, dt 0.5 gives v 2.5 and a location change of 1.25.
                velocity[i] += r.acceleration[i] * dt;
            }
            applied = true;
        }
        if (object->flags & RT_OBJ_DR_POSITION) {
            for (int32_t i = 0; i < 3; ++i) {
                location[i] += velocity[i] * dt;
            }
            applied = true;
        }
        if (object->flags & RT_OBJ_DR_CUSTOM) {
            return -1;   // no custom routine exists
        }
        for (int32_t i = 0; i < 3; ++i) {
            if (!std::isfinite(velocity[i]) || !std::isfinite(location[i])) {
                return -1;   // an infinite or undefined value never reaches the game
            }
        }
        std::memcpy(r.velocity, velocity, sizeof velocity);
        std::memcpy(r.location, location, sizeof location);
    }
    if (object->flags & RT_OBJ_DR_GP) {
        // The result is ignored; an out-of-range gpCode leaves the data unchanged.
        obj_DeadReckonGpData(r.gpCode, r.gpData, r.gpRates, dt);
        applied = true;
    }
    // drTime moves only when a step was applied, so the next call measures dt from the last
    // applied step.
    if (applied) {
        object->drTime = t;
    }
    return 1;
}

int32_t obj_DeadReckonEvent(RtObject* object, uint16_t t)
{
    // Events have no gap limit and no acceleration. A non-finite location returns before drTime
    // moves. Without the position flag, drTime still advances to t.
    if (object->transport == 0) {
        return 1;
    }
    const float dt = ElapsedSeconds(t, object->drTime);
    RtEventClassData& v = object->cls.event;
    if (object->flags & RT_OBJ_DR_POSITION) {
        float location[3];
        for (int32_t i = 0; i < 3; ++i) {
            location[i] = v.location[i] + v.velocity[i] * dt;
            if (!std::isfinite(location[i])) {
                return 1;
            }
        }
        std::memcpy(v.location, location, sizeof location);
    }
    object->drTime = t;
    return 1;
}

void obj_DeadReckonAll(RtEngine* engine, uint16_t t)
{
    // Results are ignored, and classes other than REAL and EVENT are skipped.
    for (RtIdBuff* b = engine->objects.inUse.next; b != nullptr; b = b->next) {
        RtObject* object = static_cast<RtObject*>(b->record);
        if (object->objectClass == RT_CLASS_REAL) {
            obj_DeadReckonReal(object, t);
        } else if (object->objectClass == RT_CLASS_EVENT) {
            obj_DeadReckonEvent(object, t);
        }
    }
}
