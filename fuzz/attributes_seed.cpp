// attributes_seed.cpp -- seeds of attributes_fuzz: the default record of each object class, a
// hazard group, a huge health at hard difficulty, an easy one-point creature, a falling
// platform and a rail turret.
#include <cstdint>

#include "datagen/attributes.h"
#include "seeds.h"

namespace {

datagen::Bytes WithGroup(datagen::Bytes record, uint32_t groupFlags)
{
    for (int32_t i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(groupFlags >> (8 * i)));
    return record;
}

} // namespace

SEED_ROUTINE(AttributesSeeds)
{
    for (int32_t c = 0; c <= 12; ++c) {
        seeds.Put("attributes_fuzz", "class" + std::to_string(c), datagen::TypeAttributesBuilder(c).Record(),
                  static_cast<uint8_t>(c | 0x10));
    }
    seeds.Put("attributes_fuzz", "hazard",
              WithGroup(datagen::TypeAttributesBuilder(1).Record(), 0x80000 | 0x400000), static_cast<uint8_t>(1 | 0x10));
    seeds.Put("attributes_fuzz", "huge_hard", datagen::TypeAttributesBuilder(1).Health(0xFFFFFFFFu).Record(),
              static_cast<uint8_t>(1 | 0x20));
    // World objects that move: a shaking, falling ledge and a sweeping rail turret.
    seeds.Put("attributes_fuzz", "platform_falls",
              datagen::TypeAttributesBuilder(2)
                  .Word(datagen::PLATFORM_FLAGS, 0x400000 | 0x1000000)
                  .Float(datagen::PLATFORM_RISE, 30.0f)
                  .Float(datagen::PLATFORM_FALL_TIME, 5.0f)
                  .Record(),
              static_cast<uint8_t>(2 | 0x10));
    seeds.Put("attributes_fuzz", "turret_rail",
              datagen::TypeAttributesBuilder(4)
                  .Float(datagen::TURRET_RAIL_LENGTH, 40.0f)
                  .Float(datagen::TURRET_RAIL_SPEED, 4.0f)
                  .Byte(datagen::TURRET_RAIL_MODE_IDLE, 1)
                  .Record(),
              static_cast<uint8_t>(4 | 0x10));
    seeds.Put("attributes_fuzz", "liquid_easy", datagen::TypeAttributesBuilder(4).Health(1).Record(),
              static_cast<uint8_t>(4 | 0x40));
}
