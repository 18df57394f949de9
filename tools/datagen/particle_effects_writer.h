// particle_effects_writer.h -- the "particle effects" table (cartridge entry 4) from named
// fields: one layer per record, ranges given as base and spread and stored as short-float halves.
// Fault options write the damaged tables the reader must refuse.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

// A packed range: base and spread, each stored as the upper half of its float.
struct EffectRange {
    float base = 0.0f;
    float spread = 0.0f;
};
uint32_t PackRange(EffectRange r);

struct ImpactSlotSpec {
    uint32_t params[2] = {0, 0};
    uint16_t effect = 0xFFFF;
    uint16_t event = 0xFFFF;
    uint16_t sound = 0xFFFF;
};

// One layer (record) of an effect.
struct EffectLayerSpec {
    int32_t id = 0;
    uint32_t flags = 0;
    int16_t textureSet = -1;
    int8_t trailType = -1;
    int8_t lightType = -1;
    uint8_t frameMode = 0;
    int8_t objectResponse = 0;
    uint8_t wallResponse = 0;
    int8_t floorResponse = 0;
    int16_t sound = 0;
    int16_t turnLimit = 0;
    uint8_t screenMask = 0x3;
    int32_t model = -1;
    std::array<ImpactSlotSpec, 14> impact{};
    std::array<EffectRange, 3> offset{};
    std::array<EffectRange, 6> rotation{};          // angle 0, rate 0, angle 1, rate 1, angle 2, rate 2
    std::array<EffectRange, 6> size{{{1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}}};
    float shadowSize = 0.0f;
    float nearScale = 0.0f;
    float farScale = 0.0f;
    std::array<EffectRange, 3> direction{{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    std::array<EffectRange, 6> wobble{};            // amplitude A, rate A, phase A, amplitude B, ...
    int8_t wobbleRamp = 0;
    EffectRange gravity{};
    EffectRange launchSpeed{};
    float bounce = 0.0f;
    float friction = 0.0f;
    float airDrag = 0.0f;
    float liquidDrag = 0.0f;
    float acceleration = 0.0f;
    float speedLimit = 0.0f;
    std::array<uint8_t, 12> colours{{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
    int8_t hueJitter = 0;
    uint8_t brighten = 0;
    uint8_t darken = 0;
    int16_t lifetime = 30;
    int16_t lifetimeSpread = 0;
    uint8_t chance = 100;
    uint8_t fadeMode = 0;
    int8_t count = 1;
    int8_t countSpread = 0;
    uint8_t drawList = 0;
    uint8_t fadeIn = 0;
    uint8_t fadeOut = 0;
    int8_t framesPerSecond = 15;
    int8_t pathFill = 0;
    int8_t startDelay = 0;
    int8_t orientationKind = 0;
    uint8_t noise = 0;
};

struct ParticleEffectsFaults {
    bool idsOutOfOrder = false;       // the first two ids swapped (needs two layers)
    bool countsApart = false;         // the id count one more than the record count
    bool subRecordPastData = false;   // the last layer's spawn parameters past the data area
    int32_t badModelLayer = -1;       // this layer's model index far outside the objects index
};

class ParticleEffectsWriter {
public:
    ParticleEffectsWriter& Add(const EffectLayerSpec& layer);
    std::vector<EffectLayerSpec>& Layers() { return layers_; }
    // Layers in the order given (ids must ascend unless a fault says otherwise).
    Bytes Build(const ParticleEffectsFaults& faults = {}) const;

private:
    std::vector<EffectLayerSpec> layers_;
};

// The sample effects: 650 (sparks and smoke, drawn from the sprite set spriteSet with shadows;
// sparks landing on a floor or wall puff: effect 652 and sound 414), 652 and 285 (an item
// appearing). spriteSet -1: untextured.
std::vector<EffectLayerSpec> SampleEffectLayers(int16_t spriteSet = -1);
// The sample's sprite set: four 16 x 16 8-bit frames of a soft round blob, shrinking.
Bytes SampleSpriteSet();

}  // namespace datagen
