// cartridge.cpp -- data images with a full cartridge index, and the pieces they are made of.
#include "datagen/cartridge.h"

#include <cmath>
#include <cstring>

namespace datagen {

// Every record is zero-padded or cut to recordSize, so the table is always 8 + count × recordSize
// bytes. For example, size 20 with one 8-byte record gives 8 + 20 bytes, the last 12 of them zero.
Bytes RecordTable(uint32_t recordSize, const std::vector<Bytes>& records)
{
    ByteWriter w;
    w.U32(recordSize).U32(static_cast<uint32_t>(records.size()));
    for (const Bytes& r : records) {
        Bytes padded = r;
        padded.resize(recordSize, 0);
        w.Raw(padded);
    }
    return w.Take();
}

Bytes KeyTable(const std::vector<int32_t>& keys)
{
    ByteWriter w;
    // Keys are written in the order given and are never sorted here, so callers must pass them
    // already sorted.
    w.U32(0).U32(static_cast<uint32_t>(keys.size()));
    for (int32_t k : keys) w.I32(k);
    return w.Take();
}

Bytes TypeIdTable(const std::vector<int16_t>& ids)
{
    ByteWriter w;
    w.U32(0).U32(static_cast<uint32_t>(ids.size()));
    for (int16_t id : ids) w.I16(id);
    return w.Take();
}

int16_t S16Angle(float radians)
{
    // The result is rounded to nearest. For example, 0.5 radians gives 5215.03, which rounds to
    // 5215.
    return static_cast<int16_t>(std::lround(radians * 10430.06f));
}

uint16_t ShortFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // The low 16 mantissa bits are dropped without rounding. For example, 1.0f is 0x3F800000 and
    // becomes 0x3F80.
    return static_cast<uint16_t>(bits >> 16);
}

Bytes IntelligenceRecord(const IntelligenceSpec& spec)
{
    ByteWriter w;
    // The fields land at fixed offsets: class at 0, flags at 4, zero at 8, typeWord at 12, zeros
    // at 14-17, team at 18 and a zero at 19, so params start at byte 20.
    w.I32(spec.objectClass).U32(spec.flags).U32(0).I16(spec.typeWord).U8(0).U8(0).U8(0).U8(0).U8(spec.team).U8(0);
    Bytes params = spec.params;
    // Params are padded or truncated to 136 bytes, so every record is exactly
    // INTELLIGENCE_RECORD_SIZE bytes.
    params.resize(INTELLIGENCE_RECORD_SIZE - 20, 0);
    w.Raw(params);
    return w.Take();
}

Bytes LevelInfoRecord(const uint8_t directional[3], const uint8_t ambient[3], uint8_t flags, const int8_t direction[3])
{
    // Bytes 0-9 stay zero. Each direction component is stored as its two's-complement byte, so -1
    // becomes 0xFF.
    Bytes r(20, 0);
    for (int32_t i = 0; i < 3; ++i) {
        r[10 + i] = directional[i];
        r[13 + i] = ambient[i];
        r[17 + i] = static_cast<uint8_t>(direction[i]);
    }
    r[16] = flags;
    return r;
}

int16_t TypeIndexOf(const CartridgeSpec& spec, int16_t id)
{
    // This is a linear scan, and the first match wins when ids repeat. The position equals the
    // entry's index in root entries 0 and 2, because Build writes both in this same order.
    for (size_t i = 0; i < spec.objectTypes.size(); ++i) {
        if (spec.objectTypes[i].id == id) return static_cast<int16_t>(i);
    }
    return -1;
}

CartridgeSpec DefaultCartridgeSpec()
{
    CartridgeSpec s;
    const int16_t ids[] = {311, 1102, 3500, 3501, 3502, 3503, 3504};
    for (int16_t id : ids) {
        ObjectTypeSpec t;
        t.id = id;
        // Each type's bounds are id + i, so type 3500 gets 3500..3507 and every type's geometry
        // can be told apart.
        for (int32_t i = 0; i < 8; ++i) t.bounds[i] = static_cast<float>(id) + static_cast<float>(i);
        s.objectTypes.push_back(t);
    }
    const int32_t classes[] = {0, 1, 2, 6, 7, 10, 11};
    for (int32_t c : classes) {
        IntelligenceSpec a;
        a.objectClass = c;
        // For example, class 11 gets typeWord 110.
        a.typeWord = static_cast<int16_t>(c * 10);
        s.intelligence.push_back(a);
    }
    s.objectTypes2 = {311, 1102};
    s.textureSets = {Bytes(8, 1), Bytes(12, 2)};
    // There are three tile counts to match the three graphicset keys, because a key's position
    // names its picture set.
    s.pictureSetTiles = {3, 4, 5};
    s.graphicsetTypes = {5, 9, 12};
    s.linkGroupTypes = {20, 40};
    // There is one counter per link group key: 2 for key 20 and 0 for key 40.
    s.linkGroupCounters = {2, 0};
    s.particleSwooshes = {Bytes(12, 0x11), Bytes(8, 0x22)};
    s.dynamicLights = {Bytes(16, 0x33), Bytes(16, 0x44)};
    s.curves = {Bytes(8, 0x55)};
    s.levels.push_back(LevelSpec{});
    return s;
}

namespace {

// Builds a two-entry table: entry 0 is empty and entry 1 holds the content zero-padded or
// truncated to exactly `bytes` bytes.
Bytes TwoEntryBits(uint32_t bytes, const Bytes& content = {})
{
    Bytes bits = content;
    bits.resize(bytes, 0);
    OffsetTableWriter t;
    t.AddEmpty().Add(bits);
    return t.Build();
}

Bytes ObjectIndexEntry(const ObjectTypeSpec& type)
{
    // A supplied index replaces the whole generated entry, bounds and hasGeometry included.
    if (!type.objectIndex.empty()) return type.objectIndex;
    OffsetTableWriter geometry;
    if (type.hasGeometry) {
        ByteWriter bounds;
        for (float f : type.bounds) bounds.F32(f);
        OffsetTableWriter inner;
        inner.Add(bounds.Data());
        OffsetTableWriter middle;
        middle.Add(inner);
        OffsetTableWriter outer;
        outer.Add(middle);
        // The bounds sit three tables deep under geometry entry 2, which gives the path 2/0/0/0
        // that the readers expect.
        geometry.AddEmpty().AddEmpty().Add(outer);
    }
    // The index always has three entries, and only entry 1 can hold the geometry.
    OffsetTableWriter index;
    index.AddEmpty();
    if (type.hasGeometry) index.Add(geometry);
    else index.AddEmpty();
    index.AddEmpty();
    return index.Build();
}

Bytes LevelIndex(const LevelSpec& level)
{
    OffsetTableWriter t;
    // The level index has nine entries in a fixed order: info, collision, paths, animated
    // instances, grid bounds, grid sections, sky layers, links and name.
    if (level.levelInfo.empty()) t.Add(Bytes(20, 0));
    else t.Add(level.levelInfo);
    t.Add(level.collision);
    t.Add(level.paths);
    t.Add(level.animatedInstances);
    t.Add(level.gridBounds);
    OffsetTableWriter sections;
    for (const Bytes& section : level.gridSections) sections.Add(section);
    // With no grid sections, entry 5 is an empty entry rather than an empty table.
    if (level.gridSections.empty()) t.AddEmpty();
    else t.Add(sections);
    t.Add(level.skyLayers);
    t.Add(level.links);
    Bytes name = BytesOf(level.name);
    // For example, "level" is stored as 6 bytes with the zero, or 5 without it.
    if (level.nameTerminated) name.push_back(0);
    t.Add(name);
    return t.Build();
}

Bytes Padded(Bytes bytes, uint32_t padding)
{
    bytes.resize(bytes.size() + padding, 0);
    return bytes;
}

}  // namespace

Bytes PersistentTemplateA(const CartridgeSpec& spec)
{
    // Entry 0 holds one table per level, each made of three bit arrays: instance bits (seeded with
    // instanceBits), grid object bits and event bits.
    OffsetTableWriter levels;
    for (const LevelSpec& level : spec.levels) {
        OffsetTableWriter parts;
        parts.Add(TwoEntryBits(level.instanceBitBytes, level.instanceBits))
            .Add(TwoEntryBits(level.gridObjectBitBytes))
            .Add(TwoEntryBits(level.eventBitBytes));
        levels.Add(parts);
    }
    OffsetTableWriter image;
    image.Add(levels);
    Bytes counters(spec.linkGroupCounters.begin(), spec.linkGroupCounters.end());
    // The counters form a bit array sized to their own count. The defaults {2, 0} give a 2-byte
    // entry 1.
    image.Add(TwoEntryBits(static_cast<uint32_t>(counters.size()), counters));
    return Padded(image.Build(), spec.templateAPadding);
}

Bytes PersistentTemplateB(const CartridgeSpec& spec)
{
    // Entry 0 holds one single-entry table per level, carrying only that level's automap bits.
    OffsetTableWriter levels;
    for (const LevelSpec& level : spec.levels) {
        OffsetTableWriter parts;
        parts.Add(TwoEntryBits(level.automapBitBytes));
        levels.Add(parts);
    }
    OffsetTableWriter image;
    image.Add(levels);
    return Padded(image.Build(), spec.templateBPadding);
}

Bytes CartridgeWriter::Build() const
{
    const CartridgeSpec& s = spec_;
    // Root entries are positional (0-20), so each branch below adds exactly one entry per index.
    // Adding or dropping one would shift every later index.
    OffsetTableWriter root;

    OffsetTableWriter objects;   // 0
    std::vector<int16_t> ids;
    for (const ObjectTypeSpec& t : s.objectTypes) {
        objects.Add(ObjectIndexEntry(t));
        ids.push_back(t.id);
    }
    root.Add(objects);

    OffsetTableWriter intelligence;   // 1
    for (const IntelligenceSpec& a : s.intelligence) intelligence.Add(IntelligenceRecord(a));
    root.Add(intelligence);

    // The ids are collected in the same loop as entry 0, so position i here describes object index
    // entry i.
    root.Add(TypeIdTable(ids));   // 2

    OffsetTableWriter textures;   // 3
    for (const Bytes& t : s.textureSets) textures.Add(t);
    root.Add(textures);

    ParticleEffectsWriter effects;   // 4
    for (const EffectLayerSpec& layer : s.particleEffects) effects.Add(layer);
    root.Add(effects.Build(s.particleEffectFaults));

    OffsetTableWriter levels;   // 5
    for (const LevelSpec& level : s.levels) levels.Add(LevelIndex(level));
    root.Add(levels);

    root.Add(PersistentTemplateA(s));   // 6
    root.Add(PersistentTemplateB(s));   // 7

    if (s.warpDests.empty()) {   // 8: no destinations
        OffsetTableWriter warps;
        // The default entry 8 is a two-entry table: an empty key table and an empty table of
        // 20-byte records.
        warps.Add(KeyTable({})).Add(RecordTable(20, {}));
        root.Add(warps);
    } else {
        root.Add(s.warpDests);
    }

    root.Add(OffsetTableWriter{});   // 9 binaries index
    root.Add(TypeIdTable(s.objectTypes2));   // 10

    OffsetTableWriter swooshes;   // 11
    for (const Bytes& r : s.particleSwooshes) swooshes.Add(r);
    root.Add(swooshes);

    root.Add(RecordTable(s.dynamicLightSize, s.dynamicLights));   // 12
    root.Add(RecordTable(s.curveSize, s.curves));   // 13
    // Both rumble entries are written or left empty together, so the later indexes keep their
    // places. rumbleTypes is not checked against the rumble count.
    if (s.rumbles.empty()) {
        root.AddEmpty();   // 14 rumbles
        root.AddEmpty();   // 15 rumble types
    } else {
        root.Add(RecordTable(s.rumbleSize, s.rumbles));   // 14
        root.Add(KeyTable(s.rumbleTypes));                 // 15
    }

    OffsetTableWriter pictures;   // 16: each set's head starts with its tile count, high byte first
    for (uint16_t tiles : s.pictureSetTiles) {
        // For example, 260 tiles gives the head {0x01, 0x04, 0, 0}.
        const uint8_t head[4] = {static_cast<uint8_t>(tiles >> 8), static_cast<uint8_t>(tiles & 0xFF), 0, 0};
        pictures.Add(Bytes(head, head + 4));
    }
    root.Add(pictures);

    root.Add(KeyTable(s.graphicsetTypes));   // 17
    if (s.cinemas.empty()) {
        root.Add(OffsetTableWriter{});   // 18 Cinemas index
    } else {
        root.Add(s.cinemas);
    }
    root.Add(KeyTable(s.linkGroupTypes));   // 19

    ByteWriter shoot;   // 20
    // Entry 20 is just the 4-byte shootInfo.
    shoot.I32(s.shootInfo);
    root.Add(shoot.Data());
    return root.Build();
}

bool CartridgeWriter::WriteToFile(const std::string& path) const
{
    // Rebuilds the image on each call and returns WriteFile's result.
    return WriteFile(path, Build());
}

}  // namespace datagen
