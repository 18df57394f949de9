// attributes.cpp -- "intelligence" records by name, with working defaults per class.
#include "datagen/attributes.h"

#include <cstring>

namespace datagen {

namespace {

constexpr int32_t PARAMS_AT = 20;
constexpr int32_t CLASS_CREATURE = 1;
constexpr int32_t CLASS_PLATFORM = 2;
constexpr int32_t CLASS_TURRET = 4;
constexpr int32_t CLASS_DESTRUCTIBLE = 7;
constexpr int32_t CLASS_PLAYER = 11;

}  // namespace

TypeAttributesBuilder::TypeAttributesBuilder(int32_t objectClass)
{
    spec_.objectClass = objectClass;
    spec_.flags = 0x13C;
    spec_.params.assign(INTELLIGENCE_RECORD_SIZE - PARAMS_AT, 0);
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
    const int32_t slot = state <= 54 ? 0 : state - 54;
    return Byte(ATTR_VARIANTS + slot, static_cast<uint8_t>(variant)).Short(ATTR_DEATH_KEYS + 2 * slot, key);
}

TypeAttributesBuilder& TypeAttributesBuilder::Size(float radius, float height)
{
    switch (spec_.objectClass) {
    case CLASS_CREATURE:
    case CLASS_TURRET:
    case CLASS_PLAYER:
        return Float(ATTR_RADIUS, radius).Float(ATTR_EYE_HEIGHT, height * 0.75f).Float(ATTR_HEIGHT, height);
    case CLASS_PLATFORM: return Float(ATTR_SIZE_B, radius);
    case CLASS_DESTRUCTIBLE: return Float(ATTR_SIZE_B, radius).Float(ATTR_SIZE_C, height);
    default: return Float(ATTR_SIZE_A, radius).Float(ATTR_SIZE_B, height);
    }
}

TypeAttributesBuilder& TypeAttributesBuilder::Word(int32_t offset, uint32_t value)
{
    if (offset >= PARAMS_AT && offset + 4 <= static_cast<int32_t>(INTELLIGENCE_RECORD_SIZE))
        std::memcpy(spec_.params.data() + (offset - PARAMS_AT), &value, 4);
    return *this;
}

TypeAttributesBuilder& TypeAttributesBuilder::Float(int32_t offset, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return Word(offset, bits);
}

TypeAttributesBuilder& TypeAttributesBuilder::Short(int32_t offset, int16_t value)
{
    if (offset >= PARAMS_AT && offset + 2 <= static_cast<int32_t>(INTELLIGENCE_RECORD_SIZE))
        std::memcpy(spec_.params.data() + (offset - PARAMS_AT), &value, 2);
    return *this;
}

TypeAttributesBuilder& TypeAttributesBuilder::Byte(int32_t offset, uint8_t value)
{
    if (offset >= PARAMS_AT && offset < static_cast<int32_t>(INTELLIGENCE_RECORD_SIZE))
        spec_.params[static_cast<size_t>(offset - PARAMS_AT)] = value;
    return *this;
}

}  // namespace datagen
