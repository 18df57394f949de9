// classarea.h -- the class area of the AI record: the bytes an object class owns, tagged with the
// class whose struct they hold (creatures, the world object classes, the boss fights' actors).
#pragma once

#include <cstdint>

struct ObjectHeader;
struct WorldObjectEntry;

// ---- The class area ---------------------------------------------------------------------------
// 48 bytes owned by the object class; the tag says whose struct the bytes hold. ActorAIInit
// leaves it zero (ClassAreaTag::None); a class init sets its tag with its struct.
enum class ClassAreaTag : uint8_t {
    None = 0,
    // The tag is the class number.
    Creature = 1,
    Platform = 2,
    Generator = 3,
    Turret = 4,
    Throwable = 5,
    Device = 6,
    Destructible = 7,
    Prop = 9,
    Switch = 10,
    // A boss fight's actors (bodies, eyes, the Queen): not a class number.
    Boss = 11,
};

// 48 bytes in the stored 32-bit layout; native pointers are 8 bytes, so the area is larger.
inline constexpr int32_t CLASS_AREA_SIZE = 72;

// ---- Creature class area ------------------------------------------------------------------------
struct CreatureArea {
    float Pitch;                      // radians: flyers and swimmers tilt with their climb
    float Roll;                       // radians: banking in turns
    ObjectHeader* Held;               // a throwable carried, or the player climbing the creature
    float TurnRate;                   // cruising flyers and swimmers
    float BaseScale;                  // 1.0; cruisers keep their spawn scale here
    float RangedCooldown;             // ticks before attacks 17 and 18 may be chosen again
    float TeleportTime;               // ticks before the next vanish
    float WanderTime;                 // ticks before a new random aim offset
    float MediumTime;                 // ticks before the next voluntary medium change
    int8_t KindPerMedium[3];          // behaviour kind on ground, in the air, in water; 0 cannot
    int8_t Medium;                    // 0 ground, 1 air, 2 water
    float ShapeTime;                  // ticks left of the alternate look
    float ShapeCooldown;              // ticks before the next shape change
    uint8_t Attached;                 // 1 while a climbing player carries it (its scale is saved)
    uint8_t Boost;                    // diving flyer: 1 once its cruise timer has run out
    float BurnFraction;               // the part of a point x 256 that burning has not dealt yet
    float CruiseHeight;               // diving flyer: the height it cruises at
    float CruiseTimer;                // diving flyer: ticks before it boosts
};

// ---- World object class areas ----
struct SwitchArea {
    int32_t AutoReset;                // non-zero: back to off once the on pass has played
    int32_t HandOverDone;             // type 1614: the roulette mark was taken
    WorldObjectEntry* Entry;          // the synchronised world object, or null
};
struct DeviceArea {
    float RearmTimer;                 // ticks; 0 none
    uint8_t Fired;                    // the state's trigger event has fired since its entry
    WorldObjectEntry* Entry;
};
struct DestructibleArea {
    WorldObjectEntry* Entry;
};
struct GeneratorArea {
    float WaitTimer;                  // ticks
    int32_t OwnerCounter;             // products alive
    int32_t ProductsLeft;
    uint8_t Reported;                 // a bad product index was reported
    WorldObjectEntry* Entry;
};
struct PlatformArea {
    WorldObjectEntry* Entry;
    float FallTimer;                  // ticks
    float FallDelay;                  // ticks counted toward the fall
    float Offset[3];                  // shake and fall
    float Tilt[2];                    // about x and z
    float BobAngle;
    uint8_t FallState;                // 0 normal, 1 falling, 2 rising back, 3 shaking, 4 sunk
};
struct TurretArea {
    float Pitch;                      // radians
    float RailSpeed;                  // rail position change per tick
    int32_t PitchBone;                // -1 none
    int32_t YawBone;                  // -1: the whole model turns
};
struct ThrowableArea {
    ObjectHeader* Holder;             // the creature carrying or throwing it (word 0: SetHolder)
    float Spin;                       // tumble angle, radians
    float SpinYaw;                    // yaw of the tumble axis relative to the object
};
struct PropArea {
    int32_t AnimKey;                  // the key being played
    float Spare[2];                   // 1.0 at load
};
// The actors of a boss fight: the parts drawn and open to hits, and the fight's words for one
// actor (bosses.h).
struct BossArea {
    uint32_t PartMask;                // the model parts (skins) drawn; all bits at the start
    int32_t TintIndex;                // the actor's tint state in its fight record
    int32_t Group;                    // an eye's group 0-2 (A, B, C); -1 the body
    int32_t GroupIndex;
    int32_t DiedThisPhase;
    int32_t Open;                     // an eye counted among its group's open eyes
    float FlashTimer;                 // ticks before another hit flashes
    float TargetDistance;             // kept by the eye's watch
};

struct ClassArea {
    ClassAreaTag tag;
    union {
        alignas(8) uint8_t raw[CLASS_AREA_SIZE];
        CreatureArea creature;
        SwitchArea sw;
        DeviceArea device;
        DestructibleArea destructible;
        GeneratorArea generator;
        PlatformArea platform;
        TurretArea turret;
        ThrowableArea throwable;
        PropArea prop;
        BossArea boss;
    };
};
static_assert(sizeof(CreatureArea) <= CLASS_AREA_SIZE);
static_assert(sizeof(PlatformArea) <= CLASS_AREA_SIZE && sizeof(GeneratorArea) <= CLASS_AREA_SIZE);
static_assert(sizeof(ThrowableArea) <= CLASS_AREA_SIZE);
