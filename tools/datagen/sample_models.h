// sample_models.h -- the sample's drawn models of world objects, bosses and creatures: coloured
// blocks with an unlit material (the vertex colours are the model's colours; the same colours as
// baked offsets where a model is drawn through its lit vertices), sized for the eye whatever the
// object's collision.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "datagen/level_writer.h"
#include "datagen/writer.h"

namespace datagen {

struct LevelSpec;
struct CartridgeSpec;

// One block of a model: its half sizes across (model x) and in depth (model y, the world's z),
// its bottom and top (model z is up), its colour and the bone whose matrix places it.
struct ModelBlock {
    float halfX, halfY;
    float bottom, top;
    uint8_t colour[3];
    uint32_t bone;
    float centreX = 0.0f, centreY = 0.0f;   // the block's middle off the bone's axis
};

// The geometry of a model of two bones: part k draws the blocks of skins[k] (at most 32 parts).
Bytes BlockModelGeometry(const std::vector<std::vector<ModelBlock>>& skins);
// The same over the given skeleton (its bone table; each block's bone indexes it).
Bytes BlockModelGeometry(const std::vector<std::vector<ModelBlock>>& skins, const std::vector<BoneSpec>& skeleton);
// The geometry of a model without bones (a pickup or a static): one part of the blocks.
Bytes BlockSimpleGeometry(const std::vector<ModelBlock>& blocks);
// An animated model's index with the given geometry: its info, geometry and one stored animation
// per key (keys ascending, as AnimObjectInfo sorts them); with node boxes, the shots collide with
// them instead of the model's box.
Bytes BlockModelIndex(const std::array<float, 6>& box, uint16_t attributes, const std::vector<int32_t>& keys,
                      const Bytes& geometry, const std::vector<Bytes>& animations,
                      const std::vector<NodeBoxSpec>& nodes = {});

// A flat floor of tiles in two colours over [x0, x1] x [z0, z1], with its scenery type, its
// attributes (no collision) and one grid section holding it and a soft light, added to the level.
void AddTiledFloor(CartridgeSpec* spec, LevelSpec* level, float x0, float z0, float x1, float z1, float tile,
                   const uint8_t light[3], const uint8_t dark[3]);

}  // namespace datagen
