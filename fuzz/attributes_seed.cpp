// attributes_seed.cpp -- seeds of attributes_fuzz: the default record of each object class, a
// hazard group, a huge health at hard difficulty, an easy one-point creature, creatures with
// kinds, masks, death variants and wake keys, a falling platform and a rail turret.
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
    // Creatures of the kinds and masks the class reads: an amphibian with its death variants and
    // wake key, and one whose kind bytes lie outside the table.
    datagen::TypeAttributesBuilder amphibian(1);
    amphibian.Kinds(1, 0, 1).WakeKey(11000).Sounds(3001, 3002).DeathVariant(53, 0, 7700).DeathVariant(56, 1, 7720);
    for (int32_t mask = 118; mask <= 154; mask += 2) amphibian.Mask(mask, 0x4C05);
    seeds.Put("attributes_fuzz", "creature_amphibian", WithGroup(amphibian.Record(), 0x02020004),
              static_cast<uint8_t>(1 | 0x40));
    datagen::TypeAttributesBuilder odd(1);
    odd.Kinds(9, -3, 7).ClassFlags(0x100000 | 0x40 | 0x400 | 0x200 | 0x10000);
    seeds.Put("attributes_fuzz", "creature_odd_kinds", WithGroup(odd.Record(), 0x0B060201), static_cast<uint8_t>(1 | 0x20));
    // One creature of each behaviour kind 2-7, with every attack, dodge and combo mask in its
    // media and the reaches of its attacks; the foe is its target in every frame.
    for (int8_t kind = 2; kind <= 7; ++kind) {
        datagen::TypeAttributesBuilder k(1);
        k.Kinds(kind, kind, kind).ClassFlags(0x100 | 0x200 | 0x400 | 0x40 | 0x100000 | 0x20000);
        for (int32_t mask = 118; mask <= 154; mask += 2) k.Mask(mask, 0x7FFF);
        for (int32_t reach = 76; reach <= 92; reach += 4) k.Float(reach, 200.0f);
        seeds.Put("attributes_fuzz", "creature_kind" + std::to_string(kind), WithGroup(k.Record(), 0x55000102),
                  static_cast<uint8_t>(1 | ((kind & 1) ? 0x40 : 0x10)));
    }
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
    // Arena totems (type word 1613): a mission as the sample's, a quota of 0, no time at all, and
    // a negative quota with a huge time.
    struct Totem {
        const char* name;
        uint32_t seconds;
        int16_t atPlayer;
        int16_t quota;
    };
    for (const Totem& t : {Totem{"totem", 20, 2, 6}, Totem{"totem_no_quota", 20, 0, 0}, Totem{"totem_no_time", 0, 3, 4},
                           Totem{"totem_negative", 0x7FFFFFFFu, -5, -2}}) {
        datagen::TypeAttributesBuilder totem(7);
        totem.TypeWord(1613).Word(datagen::TOTEM_TIME, t.seconds).Short(datagen::TOTEM_AT_PLAYER, t.atPlayer);
        totem.Short(datagen::TOTEM_KILLS, t.quota);
        seeds.Put("attributes_fuzz", t.name, totem.Record(), static_cast<uint8_t>(7 | 0x10));
    }
    seeds.Put("attributes_fuzz", "liquid_easy", datagen::TypeAttributesBuilder(4).Health(1).Record(),
              static_cast<uint8_t>(4 | 0x40));
}
