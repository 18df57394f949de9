// attributes.cpp -- "intelligence" records by name, with working defaults per class.
#include "datagen/attributes.h"

#include <cstring>

namespace datagen {

namespace {

// params holds the record from offset 20 on, so params[0] is stored offset 20. The field writers
// ignore offsets below it.
constexpr int32_t PARAMS_AT = 20;
constexpr int32_t CLASS_CREATURE = 1;
constexpr int32_t CLASS_PLATFORM = 2;
constexpr int32_t CLASS_GENERATOR = 3;
constexpr int32_t CLASS_TURRET = 4;
constexpr int32_t CLASS_DEVICE = 6;
constexpr int32_t CLASS_DESTRUCTIBLE = 7;
constexpr int32_t CLASS_PROP = 9;
constexpr int32_t CLASS_SWITCH = 10;
constexpr int32_t CLASS_PLAYER = 11;

}  // namespace

TypeAttributesBuilder::TypeAttributesBuilder(int32_t objectClass)
{
    spec_.objectClass = objectClass;
    spec_.flags = 0x13C;
    // Zero-filling the whole params span gives every in-range offset storage and leaves unset
    // fields at zero.
    spec_.params.assign(INTELLIGENCE_RECORD_SIZE - PARAMS_AT, 0);
    // Creature and turret defaults come first. Size and then the class's world-object fields are
    // written after them, so where offsets overlap, the later writes win.
    if (objectClass == CLASS_CREATURE || objectClass == CLASS_TURRET) {
        Health(20);
        Aggression(128);
        HitsToStun(3);
        Float(ATTR_DEAD_HEIGHT, 20.0f);
    }
    if (objectClass == CLASS_CREATURE) {
        // No death variants until a record names them.
        for (int32_t slot = 0; slot < 6; ++slot) Byte(ATTR_VARIANTS + slot, 0xFF);
    } else if (objectClass == CLASS_DESTRUCTIBLE) {
        Health(10);
    }
    if (objectClass == CLASS_PLAYER) Size(40.0f, 90.0f);
    else Size(25.0f, 80.0f);
    // Runs last, after Size. This is why Size writes nothing for generators: GENERATOR_COUNT at 28
    // would otherwise be overwritten by a height.
    WorldObjectDefaults();
}

void TypeAttributesBuilder::WorldObjectDefaults()
{
    switch (spec_.objectClass) {
    case CLASS_SWITCH: Short(SWITCH_ANIM_OFF, 21010).Short(SWITCH_ANIM_ON, 21020); break;
    case CLASS_DEVICE: Byte(DEVICE_TRIGGER_FIRST, 0xFF).Byte(DEVICE_TRIGGER_SECOND, 0xFF); break;
    case CLASS_DESTRUCTIBLE:
        ClassFlags(0x1);
        for (int32_t way = 0; way < 2; ++way) {
            // The second way's effect and sound sit 20 bytes after the first's. Both ways get
            // all-ones in these words.
            const int32_t at = way * DESTRUCTIBLE_SECOND_WAY;
            Word(DESTRUCTIBLE_EFFECT + at, 0xFFFFFFFFu).Word(DESTRUCTIBLE_SOUND + at, 0xFFFFFFFFu);
        }
        break;
    case CLASS_GENERATOR:
        Short(GENERATOR_COUNT, 1).Short(GENERATOR_MOST_ALIVE, 1).Float(GENERATOR_WAIT_MIN, 30.0f);
        Float(GENERATOR_WAIT_MAX, 45.0f).Short(GENERATOR_TYPE, -1).Short(GENERATOR_ATTRIBUTES, -1);
        Short(GENERATOR_EFFECT, -1);
        break;
    case CLASS_PLATFORM:
        Byte(PLATFORM_BOB_MODE, 2).Byte(PLATFORM_TURN_MODE, 3).Float(PLATFORM_TRAVEL_TIME, 30.0f);
        Float(PLATFORM_WAIT_START, 15.0f).Float(PLATFORM_WAIT_END, 15.0f);
        break;
    case CLASS_TURRET:
        Word(TURRET_PITCH_BONE, 0xFFFFFFFFu).Word(TURRET_YAW_BONE, 0xFFFFFFFFu).Float(TURRET_TURN_RATE, 0.1f);
        Float(TURRET_YAW_FIELD, 7.0f).Float(TURRET_TRACK_RANGE, 1000.0f).Float(TURRET_TRACK_FIELD, 6.3f);
        Float(TURRET_FIRE_RANGE, 500.0f).Float(TURRET_FIRE_FIELD, 0.5f);
        break;
    default: break;
    }
}

TypeAttributesBuilder& TypeAttributesBuilder::Flags(uint32_t flags)
{
    spec_.flags = flags;
    return *this;
}

TypeAttributesBuilder& TypeAttributesBuilder::TypeWord(int16_t word)
{
    spec_.typeWord = word;
    return *this;
}

TypeAttributesBuilder& TypeAttributesBuilder::Team(uint8_t team)
{
    spec_.team = team;
    return *this;
}

TypeAttributesBuilder& TypeAttributesBuilder::ClassFlags(uint32_t flags)
{
    return Word(ATTR_CLASS_FLAGS, flags);
}

TypeAttributesBuilder& TypeAttributesBuilder::Health(uint32_t points)
{
    // Destructibles keep health as s16 at the same offset, so only the low 16 bits of points are
    // stored.
    if (spec_.objectClass == CLASS_DESTRUCTIBLE) return Short(ATTR_HEALTH, static_cast<int16_t>(points));
    return Word(ATTR_HEALTH, points);
}

TypeAttributesBuilder& TypeAttributesBuilder::DropMasks(uint32_t mask, uint32_t mask2)
{
    return Word(ATTR_DROP_MASK, mask).Word(ATTR_DROP_MASK_2, mask2);
}

TypeAttributesBuilder& TypeAttributesBuilder::Aggression(uint8_t aggression)
{
    return Byte(ATTR_AGGRESSION, aggression);
}

TypeAttributesBuilder& TypeAttributesBuilder::HitsToStun(uint8_t hits)
{
    return Byte(ATTR_HITS_TO_STUN, hits);
}

TypeAttributesBuilder& TypeAttributesBuilder::Kinds(int8_t ground, int8_t air, int8_t water)
{
    return Byte(ATTR_KINDS, static_cast<uint8_t>(ground))
        .Byte(ATTR_KINDS + 1, static_cast<uint8_t>(air))
        .Byte(ATTR_KINDS + 2, static_cast<uint8_t>(water));
}

TypeAttributesBuilder& TypeAttributesBuilder::Mask(int32_t offset, uint16_t bits)
{
    return Short(offset, static_cast<int16_t>(bits));
}

TypeAttributesBuilder& TypeAttributesBuilder::WakeKey(int32_t key)
{
    return Word(ATTR_WAKE_KEY, static_cast<uint32_t>(key));
}

TypeAttributesBuilder& TypeAttributesBuilder::Sounds(int16_t wake, int16_t pain)
{
    return Short(ATTR_WAKE_SOUND, wake).Short(ATTR_PAIN_SOUND, pain);
}

TypeAttributesBuilder& TypeAttributesBuilder::DeathVariant(int32_t state, int8_t variant, int16_t key)
{
    // States 53, 54 and anything lower share slot 0, and 55..59 map to slots 1..5. For example,
    // state 57 gives slot 3: the variant byte at 102 and the key at 106 + 6 = 112.
    const int32_t slot = state <= 54 ? 0 : state - 54;
    return Byte(ATTR_VARIANTS + slot, static_cast<uint8_t>(variant)).Short(ATTR_DEATH_KEYS + 2 * slot, key);
}

TypeAttributesBuilder& TypeAttributesBuilder::Size(float radius, float height)
{
    switch (spec_.objectClass) {
    case CLASS_CREATURE:
    case CLASS_TURRET:
    case CLASS_PLAYER:
        // Eye height is three quarters of the height, so the default 80 gives 60.
        return Float(ATTR_RADIUS, radius).Float(ATTR_EYE_HEIGHT, height * 0.75f).Float(ATTR_HEIGHT, height);
    case CLASS_PLATFORM: return Float(ATTR_SIZE_B, radius);
    // No sizes: their first fields are their own.
    case CLASS_GENERATOR:
    case CLASS_DEVICE:
    case CLASS_PROP: return *this;
    // Destructibles keep radius and height one field later than the default classes, because
    // offset 24 holds their s16 health.
    case CLASS_DESTRUCTIBLE: return Float(ATTR_SIZE_B, radius).Float(ATTR_SIZE_C, height);
    default: return Float(ATTR_SIZE_A, radius).Float(ATTR_SIZE_B, height);
    }
}

TypeAttributesBuilder& TypeAttributesBuilder::Word(int32_t offset, uint32_t value)
{
    // Writes only when all four bytes fall inside params. Offsets below 20, or a word that would
    // run past the record's end, are silently dropped rather than partly written. The bytes go in
    // host order.
    if (offset >= PARAMS_AT && offset + 4 <= static_cast<int32_t>(INTELLIGENCE_RECORD_SIZE))
        std::memcpy(spec_.params.data() + (offset - PARAMS_AT), &value, 4);
    return *this;
}

TypeAttributesBuilder& TypeAttributesBuilder::Float(int32_t offset, float value)
{
    uint32_t bits = 0;
    // Stores the float's bit pattern through Word, so the same bounds check applies.
    std::memcpy(&bits, &value, 4);
    return Word(offset, bits);
}

TypeAttributesBuilder& TypeAttributesBuilder::Short(int32_t offset, int16_t value)
{
    // Same bounds rule as Word, for two bytes.
    if (offset >= PARAMS_AT && offset + 2 <= static_cast<int32_t>(INTELLIGENCE_RECORD_SIZE))
        std::memcpy(spec_.params.data() + (offset - PARAMS_AT), &value, 2);
    return *this;
}

TypeAttributesBuilder& TypeAttributesBuilder::Byte(int32_t offset, uint8_t value)
{
    // A single byte needs only its own offset inside 20 .. INTELLIGENCE_RECORD_SIZE - 1.
    if (offset >= PARAMS_AT && offset < static_cast<int32_t>(INTELLIGENCE_RECORD_SIZE))
        spec_.params[static_cast<size_t>(offset - PARAMS_AT)] = value;
    return *this;
}

}  // namespace datagen
