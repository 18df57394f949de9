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

// The world object classes' fields (offsets from the record's start).
// Switches (class 10): s16 animations of off and on (0: none), s8 part and skin drawn in each,
// the touch radius, and the gate's item and refusal message (also class 6).
inline constexpr int32_t SWITCH_ANIM_OFF = 32;
inline constexpr int32_t SWITCH_PART_OFF = 34;
inline constexpr int32_t SWITCH_PROXIMITY = 36;
inline constexpr int32_t SWITCH_ANIM_ON = 40;
inline constexpr int32_t GATE_ITEM = 42;
inline constexpr int32_t GATE_MESSAGE = 44;
inline constexpr int32_t SWITCH_PART_ON = 46;
// Devices (class 6): f32 re-arm ticks, s8 trigger points (1/127 of the animation, -1 never),
// f32 touch enter and leave radii.
inline constexpr int32_t DEVICE_REARM = 24;
inline constexpr int32_t DEVICE_TRIGGER_FIRST = 28;
inline constexpr int32_t DEVICE_TRIGGER_SECOND = 29;
inline constexpr int32_t DEVICE_ENTER_RADIUS = 32;
inline constexpr int32_t DEVICE_LEAVE_RADIUS = 36;
// Destructibles (class 7): u32 each; the second way's fields follow the first's by 20.
inline constexpr int32_t DESTRUCTIBLE_ANIM_WHOLE = 36;
inline constexpr int32_t DESTRUCTIBLE_PROXIMITY = 40;
inline constexpr int32_t DESTRUCTIBLE_ANIM_BROKEN = 44;
inline constexpr int32_t DESTRUCTIBLE_EFFECT = 48;
inline constexpr int32_t DESTRUCTIBLE_SOUND = 52;
inline constexpr int32_t DESTRUCTIBLE_DROPS = 56;
inline constexpr int32_t DESTRUCTIBLE_SECOND_WAY = 20;
// The arena totem (a class-7 record of type 1613): u32 time limit in seconds, s16 count of
// creatures sent at the player, s16 kill quota.
inline constexpr int32_t TOTEM_TIME = 84;
inline constexpr int32_t TOTEM_AT_PLAYER = 88;
inline constexpr int32_t TOTEM_KILLS = 90;
// Generators (class 3).
inline constexpr int32_t GENERATOR_KIND = 24;          // u32: 0 object, 1 effect, 2 random item
inline constexpr int32_t GENERATOR_COUNT = 28;         // s16
inline constexpr int32_t GENERATOR_MOST_ALIVE = 30;    // s16
inline constexpr int32_t GENERATOR_WAIT_MIN = 32;      // f32 ticks
inline constexpr int32_t GENERATOR_WAIT_MAX = 36;
inline constexpr int32_t GENERATOR_TYPE = 40;          // s16: the product's type index (TypeIndexOf)
inline constexpr int32_t GENERATOR_ATTRIBUTES = 42;    // s16
inline constexpr int32_t GENERATOR_EFFECT = 56;        // s16
// Props (class 9): u32 the key played at start.
inline constexpr int32_t PROP_START_KEY = 24;
// Platforms (class 2): s16 travel kind (0 a lift), u32 flags, u8 bob, linear and turn modes,
// then f32 fields.
inline constexpr int32_t PLATFORM_TRAVEL_KIND = 24;
inline constexpr int32_t PLATFORM_FLAGS = 56;
inline constexpr int32_t PLATFORM_BOB_MODE = 60;
inline constexpr int32_t PLATFORM_LINEAR = 61;
inline constexpr int32_t PLATFORM_TURN_MODE = 62;
inline constexpr int32_t PLATFORM_RISE = 64;
inline constexpr int32_t PLATFORM_DISTANCE = 68;
inline constexpr int32_t PLATFORM_HEADING = 72;
inline constexpr int32_t PLATFORM_TRAVEL_TIME = 76;
inline constexpr int32_t PLATFORM_TURN = 80;
inline constexpr int32_t PLATFORM_PHASE = 84;
inline constexpr int32_t PLATFORM_BOB_AMPLITUDE = 88;
inline constexpr int32_t PLATFORM_BOB_SPEED = 92;
inline constexpr int32_t PLATFORM_WAIT_START = 96;
inline constexpr int32_t PLATFORM_WAIT_END = 100;
inline constexpr int32_t PLATFORM_FALL_DELAY = 104;
inline constexpr int32_t PLATFORM_FALL_DEPTH = 108;
inline constexpr int32_t PLATFORM_FALL_TIME = 112;
// Turrets (class 4): s32 animation key and bones, f32 rates, fields and the rail, u8 rail modes.
inline constexpr int32_t TURRET_ANIM = 28;
inline constexpr int32_t TURRET_PITCH_BONE = 76;
inline constexpr int32_t TURRET_YAW_BONE = 80;
inline constexpr int32_t TURRET_TURN_RATE = 84;
inline constexpr int32_t TURRET_YAW_FIELD = 88;
inline constexpr int32_t TURRET_TRACK_RANGE = 92;
inline constexpr int32_t TURRET_TRACK_FIELD = 96;
inline constexpr int32_t TURRET_FIRE_RANGE = 100;
inline constexpr int32_t TURRET_FIRE_FIELD = 104;
inline constexpr int32_t TURRET_RAIL_RISE = 108;
inline constexpr int32_t TURRET_RAIL_LENGTH = 112;
inline constexpr int32_t TURRET_RAIL_DIRECTION = 116;
inline constexpr int32_t TURRET_RAIL_SPEED = 120;
inline constexpr int32_t TURRET_RAIL_START = 124;
inline constexpr int32_t TURRET_RAIL_MODE_TRACKING = 128;
inline constexpr int32_t TURRET_RAIL_MODE_IDLE = 129;

class TypeAttributesBuilder {
public:
    // Defaults: every difficulty, ground-aligned, registered in the frame lists (flags 0x13C);
    // creatures and turrets 20 points, destructibles 10; sizes that make a body 25 wide and 80
    // tall (players 40 and 90; generators, devices and props have none). The world object
    // classes work as they are: a switch plays 21010 off and 21020 on; a device never fires;
    // a destructible breaks by hits, silently, hiding at once; a generator makes nothing (type
    // -1) one at a time after 30 to 45 ticks; a platform travels in 30 ticks and waits 15 at
    // each end; a turret turns 0.1 a tick without limit, tracks within 1000 and fires within
    // 500 and 0.5 radians.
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
    void WorldObjectDefaults();
    IntelligenceSpec spec_;
};

}  // namespace datagen
