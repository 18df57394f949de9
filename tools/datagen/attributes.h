// attributes.h -- "intelligence" records by name: the fields each object class reads at their
// stored offsets, with defaults that make a working object of the class.
#pragma once

#include <cstdint>

#include "datagen/cartridge.h"

namespace datagen {

// Stored offsets of the fields the actor runtime and the classes read.
inline constexpr int32_t ATTR_CLASS_FLAGS = 20;     // u32 class flags
inline constexpr int32_t ATTR_HEALTH = 24;          // u32 points (classes 1, 4); s16 (class 7)
inline constexpr int32_t ATTR_SIZE_A = 24;          // f32 radius of classes 0, 5, 8, 10, 12
inline constexpr int32_t ATTR_SIZE_B = 28;          // f32 height of 0, 5, 8, 10, 12; radius of 2, 7
inline constexpr int32_t ATTR_SIZE_C = 32;          // f32 height of class 7
inline constexpr int32_t ATTR_DROP_MASK = 32;       // u32 creatures: item-drop mask
inline constexpr int32_t ATTR_DROP_MASK_2 = 36;     // u32 creatures: second item-drop mask
inline constexpr int32_t ATTR_RADIUS = 40;          // f32 classes 1, 4, 11
inline constexpr int32_t ATTR_EYE_HEIGHT = 44;
inline constexpr int32_t ATTR_HEIGHT = 48;
inline constexpr int32_t ATTR_DEAD_HEIGHT = 52;
inline constexpr int32_t ATTR_AGGRESSION = 64;      // u8 creatures
inline constexpr int32_t ATTR_HITS_TO_STUN = 65;    // u8 creatures
inline constexpr int32_t ATTR_WAKE_KEY = 28;        // s32 creatures
inline constexpr int32_t ATTR_WAKE_SOUND = 66;      // s16 creatures
inline constexpr int32_t ATTR_PAIN_SOUND = 68;      // s16 creatures
inline constexpr int32_t ATTR_KINDS = 96;           // s8 x 3 creatures
inline constexpr int32_t ATTR_VARIANTS = 99;        // s8 x 6 creatures: 53/54, 55..59
inline constexpr int32_t ATTR_DEATH_KEYS = 106;     // s16 x 6 creatures

class TypeAttributesBuilder {
public:
    // Defaults: every difficulty, ground-aligned, registered in the frame lists (flags 0x13C);
    // creatures and turrets 20 points, destructibles 10; sizes that make a body 25 wide and 80
    // tall (players 40 and 90).
    explicit TypeAttributesBuilder(int32_t objectClass);

    TypeAttributesBuilder& Flags(uint32_t flags);
    TypeAttributesBuilder& TypeWord(int16_t word);
    TypeAttributesBuilder& Team(uint8_t team);
    TypeAttributesBuilder& ClassFlags(uint32_t flags);
    // Points in the class's own width (u32, or s16 for destructibles).
    TypeAttributesBuilder& Health(uint32_t points);
    TypeAttributesBuilder& DropMasks(uint32_t mask, uint32_t mask2);
    TypeAttributesBuilder& Aggression(uint8_t aggression);
    TypeAttributesBuilder& HitsToStun(uint8_t hits);
    // Radius and height where the class keeps them (eye height too for classes 1, 4 and 11).
    TypeAttributesBuilder& Size(float radius, float height);

    // Creatures: the behaviour kind on the ground, in the air and in water (0: cannot live there).
    TypeAttributesBuilder& Kinds(int8_t ground, int8_t air, int8_t water);
    // Creatures: an animation mask word by its offset (118..154), the wake animation key, the wake
    // and pain sounds, and a death variant of state 53..59 with its key (54 shares 53's).
    TypeAttributesBuilder& Mask(int32_t offset, uint16_t bits);
    TypeAttributesBuilder& WakeKey(int32_t key);
    TypeAttributesBuilder& Sounds(int16_t wake, int16_t pain);
    TypeAttributesBuilder& DeathVariant(int32_t state, int8_t variant, int16_t key);

    // Any field by its stored offset (20..155).
    TypeAttributesBuilder& Word(int32_t offset, uint32_t value);
    TypeAttributesBuilder& Float(int32_t offset, float value);
    TypeAttributesBuilder& Short(int32_t offset, int16_t value);
    TypeAttributesBuilder& Byte(int32_t offset, uint8_t value);

    const IntelligenceSpec& Spec() const { return spec_; }
    // The stored 156-byte record.
    Bytes Record() const { return IntelligenceRecord(spec_); }

private:
    IntelligenceSpec spec_;
};

}  // namespace datagen
