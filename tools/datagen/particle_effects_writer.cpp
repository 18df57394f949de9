// particle_effects_writer.cpp -- writes the "particle effects" table from named layer fields.
#include "datagen/particle_effects_writer.h"

#include "datagen/cartridge.h"
#include "datagen/tables.h"
#include "datagen/textures.h"

namespace datagen {

uint32_t PackRange(EffectRange r)
{
    return static_cast<uint32_t>(ShortFloat(r.base)) | static_cast<uint32_t>(ShortFloat(r.spread)) << 16;
}

ParticleEffectsWriter& ParticleEffectsWriter::Add(const EffectLayerSpec& layer)
{
    layers_.push_back(layer);
    return *this;
}

namespace {

template <size_t N>
void Ranges(ByteWriter& w, const std::array<EffectRange, N>& ranges)
{
    for (const EffectRange& r : ranges) w.U32(PackRange(r));
}

// The nine sub-records of a layer, each appended to the data area; their offsets in order.
std::array<uint32_t, 9> WriteSubRecords(ByteWriter& data, const EffectLayerSpec& l)
{
    std::array<uint32_t, 9> at{};
    at[0] = static_cast<uint32_t>(data.Size());
    for (const ImpactSlotSpec& s : l.impact) data.U32(s.params[0]).U32(s.params[1]);
    for (const ImpactSlotSpec& s : l.impact) data.U16(s.effect);
    for (const ImpactSlotSpec& s : l.impact) data.U16(s.event);
    for (const ImpactSlotSpec& s : l.impact) data.U16(s.sound);
    at[1] = static_cast<uint32_t>(data.Size());
    Ranges(data, l.offset);
    at[2] = static_cast<uint32_t>(data.Size());
    Ranges(data, l.rotation);
    at[3] = static_cast<uint32_t>(data.Size());
    Ranges(data, l.size);
    data.F32(l.shadowSize).F32(l.nearScale).F32(l.farScale);
    at[4] = static_cast<uint32_t>(data.Size());
    Ranges(data, l.direction);
    at[5] = static_cast<uint32_t>(data.Size());
    Ranges(data, l.wobble);
    data.U8(static_cast<uint8_t>(l.wobbleRamp));
    data.AlignTo(4);
    at[6] = static_cast<uint32_t>(data.Size());
    data.U32(PackRange(l.gravity)).U32(PackRange(l.launchSpeed));
    for (float v : {l.bounce, l.friction, l.airDrag, l.liquidDrag, l.acceleration, l.speedLimit})
        data.U16(ShortFloat(v));
    at[7] = static_cast<uint32_t>(data.Size());
    for (uint8_t c : l.colours) data.U8(c);
    data.U8(static_cast<uint8_t>(l.hueJitter)).U8(l.brighten).U8(l.darken);
    data.AlignTo(4);
    at[8] = static_cast<uint32_t>(data.Size());
    data.I16(l.lifetime).I16(l.lifetimeSpread).U8(l.chance).U8(l.fadeMode);
    data.U8(static_cast<uint8_t>(l.count)).U8(static_cast<uint8_t>(l.countSpread)).U8(l.drawList);
    data.U8(l.fadeIn).U8(l.fadeOut).U8(static_cast<uint8_t>(l.framesPerSecond));
    data.U8(static_cast<uint8_t>(l.pathFill)).U8(static_cast<uint8_t>(l.startDelay));
    data.U8(static_cast<uint8_t>(l.orientationKind)).U8(l.noise);
    return at;
}

}  // namespace

Bytes ParticleEffectsWriter::Build(const ParticleEffectsFaults& faults) const
{
    ByteWriter data;
    ByteWriter ids;
    ByteWriter records;
    const uint32_t n = static_cast<uint32_t>(layers_.size());
    ids.U32(0).U32(n + (faults.countsApart ? 1 : 0));
    records.U32(0).U32(n);
    std::vector<int32_t> idList;
    for (const EffectLayerSpec& l : layers_) idList.push_back(l.id);
    if (faults.idsOutOfOrder && idList.size() >= 2 && idList[0] != idList[1]) std::swap(idList[0], idList[1]);
    else if (faults.idsOutOfOrder && idList.size() >= 2) idList[0] = idList[1] + 1;
    for (int32_t id : idList) ids.I32(id);
    if (faults.countsApart) ids.I32(idList.empty() ? 0 : idList.back());
    for (uint32_t i = 0; i < n; ++i) {
        const EffectLayerSpec& l = layers_[i];
        std::array<uint32_t, 9> at = WriteSubRecords(data, l);
        if (faults.subRecordPastData && i + 1 == n) at[8] = 0x7FFFFFF0u;
        records.U32(l.flags).I16(l.textureSet).U8(static_cast<uint8_t>(l.trailType));
        records.U8(static_cast<uint8_t>(l.lightType)).U8(l.frameMode).U8(static_cast<uint8_t>(l.objectResponse));
        records.U8(l.wallResponse).U8(static_cast<uint8_t>(l.floorResponse)).I16(l.sound).I16(l.turnLimit);
        records.U8(l.screenMask).Zeros(3);
        records.I32(faults.badModelLayer == static_cast<int32_t>(i) ? 0x10000 : l.model);
        for (uint32_t o : at) records.U32(o);
    }
    OffsetTableWriter table;
    table.Add(data.Data()).Add(ids.Data()).Add(records.Data());
    return table.Build();
}

Bytes SampleSpriteSet()
{
    std::vector<TextureImage> frames;
    for (int32_t f = 0; f < 4; ++f) {
        TextureImage image;
        image.format = 0;
        image.widthExp = -2;   // 16 x 16
        image.heightExp = -2;
        const float radius = 7.5f - 1.5f * static_cast<float>(f);
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const float dx = static_cast<float>(x) - 7.5f;
                const float dy = static_cast<float>(y) - 7.5f;
                const float d = dx * dx + dy * dy;
                const float k = 1.0f - d / (radius * radius);
                image.pixels.push_back(static_cast<uint8_t>(k > 0.0f ? 255.0f * k : 0.0f));
            }
        }
        frames.push_back(image);
    }
    return BuildTextureSet(frames);
}

namespace {

// A layer of effect `id`: `count` particles (plus up to `countSpread` more), each living
// `lifetime` ticks (plus up to `lifetimeSpread` more).
EffectLayerSpec Layer(int32_t id, uint32_t flags, int8_t count, int8_t countSpread, int16_t lifetime,
                      int16_t lifetimeSpread)
{
    EffectLayerSpec layer;
    layer.id = id;
    layer.flags = flags;
    layer.count = count;
    layer.countSpread = countSpread;
    layer.lifetime = lifetime;
    layer.lifetimeSpread = lifetimeSpread;
    return layer;
}

// Draws the layer from the frames of `spriteSet` in `frameMode`, at `framesPerSecond`.
void Frames(EffectLayerSpec& layer, int16_t spriteSet, uint8_t frameMode, int8_t framesPerSecond)
{
    layer.textureSet = spriteSet;
    layer.frameMode = frameMode;
    layer.framesPerSecond = framesPerSecond;
}

}  // namespace

std::vector<EffectLayerSpec> SampleEffectLayers(int16_t spriteSet)
{
    std::vector<EffectLayerSpec> layers;
    // 274: rain: a shower of long pale-blue drops falling from where it starts (1024 up) to the
    // floor, where they splash in puffs (652).
    EffectLayerSpec rain = Layer(274, 0x1, 24, 6, 45, 10);   // alpha falls over the lifetime
    rain.offset = {{{-240.0f, 480.0f}, {0.0f, 120.0f}, {-240.0f, 480.0f}}};
    rain.direction = {{{-0.05f, 0.1f}, {-1.0f, 0.0f}, {-0.05f, 0.1f}}};
    rain.gravity = {-600.0f, 0.0f};
    rain.launchSpeed = {300.0f, 80.0f};
    rain.size = {{{5.0f, 1.0f}, {0.0f, 0.0f}, {24.0f, 6.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}}};
    rain.colours = {{170, 200, 255, 255, 140, 170, 240, 230, 110, 140, 220, 160}};
    rain.floorResponse = 3;
    rain.wallResponse = 3;
    rain.impact[0].effect = 652;
    Frames(rain, spriteSet, 1, 4);
    rain.drawList = 1;
    layers.push_back(rain);
    // 284: the giant's armour spilling: bronze shards thrown out of the model's effect points,
    // falling and bouncing.
    EffectLayerSpec shards = Layer(284, 0x1, 3, 2, 24, 8);
    shards.direction = {{{-1.0f, 2.0f}, {0.2f, 1.0f}, {-1.0f, 2.0f}}};
    shards.gravity = {-900.0f, 0.0f};
    shards.launchSpeed = {150.0f, 80.0f};
    shards.bounce = 0.4f;
    shards.friction = 0.6f;
    shards.size = {{{7.0f, 2.0f}, {0.0f, 0.0f}, {7.0f, 2.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.97f, 0.0f}}};
    shards.colours = {{230, 180, 80, 255, 200, 150, 60, 230, 120, 90, 40, 120}};
    shards.hueJitter = 6;
    shards.wallResponse = 3;
    shards.floorResponse = 3;
    Frames(shards, spriteSet, 2, 20);
    shards.drawList = 1;
    layers.push_back(shards);
    // 285: an item appears: a short ring of flat sparkles rising from the floor.
    EffectLayerSpec appear = Layer(285, 0x1, 6, 2, 20, 5);   // alpha falls over the lifetime
    appear.offset = {{{-20.0f, 40.0f}, {0.0f, 10.0f}, {-20.0f, 40.0f}}};
    appear.launchSpeed = {60.0f, 30.0f};
    appear.size = {{{8.0f, 0.0f}, {0.0f, 0.0f}, {8.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.96f, 0.0f}}};
    appear.colours = {{255, 240, 160, 255, 255, 255, 120, 80, 20, 60, 40, 10}};
    appear.wallResponse = 3;
    appear.floorResponse = 3;
    layers.push_back(appear);
    // 650: sparks (fast, falling, bouncing) and a slower smoke puff rising and growing.
    EffectLayerSpec sparks = Layer(650, 0x1, 4, 3, 12, 6);
    sparks.direction = {{{-1.0f, 2.0f}, {0.5f, 1.0f}, {-1.0f, 2.0f}}};
    sparks.gravity = {-1200.0f, 0.0f};
    sparks.launchSpeed = {180.0f, 120.0f};
    sparks.bounce = 0.5f;
    sparks.friction = 0.5f;
    sparks.size = {{{3.0f, 0.0f}, {0.0f, 0.0f}, {3.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.9f, 0.0f}}};
    sparks.colours = {{255, 220, 120, 255, 180, 60, 200, 60, 0, 120, 20, 0}};
    sparks.hueJitter = 10;
    sparks.wallResponse = 3;
    sparks.floorResponse = 3;
    sparks.drawList = 1;
    // Drawn as looping blob frames with a ground shadow; landing puffs with a tick.
    Frames(sparks, spriteSet, 2, 30);
    sparks.flags |= 0x100000;
    sparks.shadowSize = 1.0f;
    sparks.impact[0].effect = 652;
    sparks.impact[0].sound = 414;
    layers.push_back(sparks);
    EffectLayerSpec smoke = Layer(650, 0x1 | 0x1000, 1, 1, 40, 10);   // alpha falls, linear growth
    smoke.chance = 80;
    smoke.direction = {{{-0.2f, 0.4f}, {1.0f, 0.0f}, {-0.2f, 0.4f}}};
    smoke.launchSpeed = {30.0f, 10.0f};
    // Linear growth adds 10.24 x the rate a tick: 0.02 widens the puff by about 0.2 a tick, some
    // 8 units over its life (at 0.2 it grew 2 a tick, to a sheet wider than the hub that rose
    // through the eye of a player standing by the generator).
    smoke.size = {{{12.0f, 4.0f}, {0.02f, 0.0f}, {12.0f, 4.0f}, {0.02f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    smoke.colours = {{90, 90, 90, 120, 120, 120, 40, 40, 40, 20, 20, 20}};
    smoke.darken = 20;
    smoke.wallResponse = 2;
    smoke.floorResponse = 2;
    smoke.startDelay = 2;
    Frames(smoke, spriteSet, 1, 4);
    layers.push_back(smoke);
    // 652: a puff where a spark lands: one flat grey blob lying on the surface, growing and fading.
    // Alpha falls, linear growth, snaps onto the floor.
    EffectLayerSpec puff = Layer(652, 0x1 | 0x1000 | 0x400, 1, 0, 14, 4);
    puff.chance = 60;
    puff.size = {{{4.0f, 0.0f}, {0.05f, 0.0f}, {4.0f, 0.0f}, {0.05f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    puff.colours = {{160, 150, 140, 120, 110, 100, 90, 90, 90, 60, 60, 60}};
    puff.orientationKind = 2;   // floor-aligned: the impact's surface
    Frames(puff, spriteSet, 1, 8);
    puff.drawList = 1;
    layers.push_back(puff);
    return layers;
}

}  // namespace datagen
