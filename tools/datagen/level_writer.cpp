// level_writer.cpp -- writers of a level's stored tables and of object models.
#include "datagen/level_writer.h"

#include <algorithm>
#include <cstring>

#include "datagen/cartridge.h"
#include "datagen/geometry_writer.h"
#include "datagen/tables.h"

namespace datagen {

namespace {

Bytes PlaneTable(uint32_t recordSize, const std::vector<Bytes>& records)
{
    PlaneTableWriter t(recordSize);
    for (Bytes r : records) {
        r.resize(recordSize, 0);
        t.AddRecord(r);
    }
    return t.Build();
}

}  // namespace

Bytes InstanceRowBytes(const InstanceRow& row)
{
    ByteWriter w;
    w.I32(row.word0);
    for (float p : row.position) w.F32(p);
    for (float s : row.scale) w.F32(s);
    w.U16(row.typeIndex).U16(row.typeId).U16(row.region).U16(row.attributes).I16(row.yaw).U8(row.flags).U8(row.path);
    return w.Take();
}

Bytes AnimatedInstancesEntry(const std::vector<InstanceRow>& rows, uint32_t recordSize)
{
    std::vector<Bytes> records;
    for (const InstanceRow& r : rows) records.push_back(InstanceRowBytes(r));
    return PlaneTable(recordSize, records);
}

Bytes LevelEventBytes(const EventSpec& e)
{
    ByteWriter w;
    w.U32(e.triggerMask).U16(e.targetInstance).U16(e.value).U16(e.cinemaKey).U16(e.levelSlot).U16(e.delay);
    w.U8(e.state).U8(e.linkGroup).U8(e.message).U8(e.kind).U8(e.variant).U8(e.persistentBit);
    return w.Take();
}

Bytes LinksEntry(std::vector<LinkSpec> instance, std::vector<LinkSpec> region, const LinksFaults& faults)
{
    auto byKey = [](const LinkSpec& a, const LinkSpec& b) { return a.key < b.key; };
    std::stable_sort(instance.begin(), instance.end(), byKey);
    std::stable_sort(region.begin(), region.end(), byKey);
    OffsetTableWriter t;
    for (int32_t k = 0; k < 2; ++k) {
        const std::vector<LinkSpec>& links = k == 0 ? instance : region;
        std::vector<int32_t> keys;
        std::vector<Bytes> events;
        for (const LinkSpec& l : links) {
            keys.push_back(l.key);
            events.push_back(LevelEventBytes(l.event));
        }
        if (k == 0 && faults.unsortedKeys) std::reverse(keys.begin(), keys.end());
        if (k == 0 && faults.countMismatch) keys.push_back(keys.empty() ? 0 : keys.back() + 1);
        t.Add(KeyTable(keys)).Add(RecordTable(20, events));
    }
    return t.Build();
}

Bytes LevelPathsEntry(const std::vector<std::vector<PathPointSpec>>& paths, uint32_t pointSize)
{
    OffsetTableWriter t;
    for (const std::vector<PathPointSpec>& path : paths) {
        std::vector<Bytes> points;
        for (const PathPointSpec& p : path) {
            ByteWriter w;
            for (float c : p.position) w.F32(c);
            w.I32(p.region).F32(p.angle).I32(p.word5).I32(p.word6);
            points.push_back(w.Take());
        }
        OffsetTableWriter entry;
        entry.Add(Bytes(8, 0)).Add(RecordTable(pointSize, points));
        t.Add(entry);
    }
    return t.Build();
}

Bytes CompactStaticBytes(const CompactStaticSpec& s)
{
    ByteWriter w;
    w.U32(s.mask).F32(s.scale).I16(s.typeIndex).U16(s.region).U16(s.flags).U16(s.attributes).I16(s.y);
    for (int8_t b : s.box) w.U8(static_cast<uint8_t>(b));
    w.U8(s.placement).U8(s.x).U8(s.z).U8(0);
    return w.Take();
}

Bytes FullStaticBytes(const FullStaticSpec& s)
{
    ByteWriter w;
    w.U32(s.mask);
    for (float p : s.position) w.F32(p);
    for (float c : s.scale) w.F32(c);
    for (float b : s.boxMin) w.U16(ShortFloat(b));
    for (float b : s.boxMax) w.U16(ShortFloat(b));
    w.U16(s.typeIndex).U16(s.region).U16(s.attributes).U8(s.flags);
    for (int8_t q : s.quat) w.U8(static_cast<uint8_t>(q));
    w.U8(0);
    return w.Take();
}

Bytes GridObjectBytes(const GridObjectSpec& s)
{
    ByteWriter w;
    w.U32(s.mask);
    for (float p : s.position) w.F32(p);
    w.F32(s.halfSize).U16(s.typeIndex).U16(s.region).U16(s.flags).U16(s.persistentIndex).U16(s.attributes);
    w.U8(static_cast<uint8_t>(s.yaw)).U8(0);
    return w.Take();
}

Bytes GridSectionEntry(const GridSectionSpec& spec)
{
    const uint32_t sizes[4] = {28, 52, 32, 72};
    std::vector<Bytes> parts[4];
    for (const CompactStaticSpec& s : spec.compact) parts[0].push_back(CompactStaticBytes(s));
    for (const FullStaticSpec& s : spec.full) parts[1].push_back(FullStaticBytes(s));
    for (const GridObjectSpec& s : spec.objects) parts[2].push_back(GridObjectBytes(s));
    for (const StoredLight& l : spec.lights) parts[3].push_back(StoredLightBytes(l));
    OffsetTableWriter t;
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t size = sizes[i] + (spec.badRecordSizePart == i ? 4 : 0);
        t.Add(PlaneTable(size, parts[i]));
    }
    return t.Build();
}

Bytes GridBoundsEntry(int32_t columns, int32_t rows, float originX, float originZ, float cellSize,
                      const std::vector<int32_t>& emptyCells, bool badCellCount)
{
    auto edges = [](int32_t n, float origin, float size, float shift) {
        ByteWriter w;
        w.U32(0).U32(static_cast<uint32_t>(n));
        for (int32_t i = 0; i < n; ++i) w.F32(origin + size * static_cast<float>(i) + shift);
        return w.Take();
    };
    std::vector<Bytes> cells;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t n = r * columns + c;
            const bool empty = std::find(emptyCells.begin(), emptyCells.end(), n) != emptyCells.end();
            ByteWriter w;
            w.F32(originX + cellSize * c).F32(originZ + cellSize * r);
            w.F32(originX + cellSize * (c + 1)).F32(originZ + cellSize * (r + 1));
            w.I32(empty ? 1 : 0);
            cells.push_back(w.Take());
        }
    }
    if (badCellCount) cells.pop_back();
    OffsetTableWriter t;
    t.Add(edges(columns, originX, cellSize, 0.0f)).Add(edges(columns, originX, cellSize, cellSize));
    t.Add(edges(rows, originZ, cellSize, 0.0f)).Add(edges(rows, originZ, cellSize, cellSize));
    t.Add(RecordTable(20, cells));
    return t.Build();
}

Bytes WarpDestsEntry(std::vector<WarpDestSpec> dests)
{
    std::stable_sort(dests.begin(), dests.end(), [](const WarpDestSpec& a, const WarpDestSpec& b) { return a.key < b.key; });
    std::vector<int32_t> keys;
    std::vector<Bytes> records;
    for (const WarpDestSpec& d : dests) {
        keys.push_back(d.key);
        ByteWriter w;
        for (float p : d.position) w.F32(p);
        w.F32(d.yaw).U16(d.levelSlot).I16(d.region);
        records.push_back(w.Take());
    }
    OffsetTableWriter t;
    t.Add(KeyTable(keys)).Add(RecordTable(20, records));
    return t.Build();
}

Bytes ModelGeometry(int32_t bones)
{
    return ModelGeometry(bones > 0 ? BoneChain(bones) : std::vector<BoneSpec>{});
}

Bytes ModelGeometry(const std::vector<BoneSpec>& skeleton)
{
    GeometryWriter g;
    std::vector<GeometryVertex> box;
    for (int32_t i = 0; i < 8; ++i) {
        GeometryVertex v;
        v.x = static_cast<int16_t>((i & 1) ? 50 : -50);
        v.y = static_cast<int16_t>((i & 2) ? 100 : 0);
        v.z = static_cast<int16_t>((i & 4) ? 50 : -50);
        box.push_back(v);
    }
    g.AddVertexArray(box);
    const int32_t part = g.AddPart();
    StoredMaterial m;
    g.AddSubList(part, m, Codes({CodeLoad(0, 8), CodeTrianglePair(0, 1, 2, 1, 3, 2), CodeEnd()}));
    if (!skeleton.empty()) {
        ByteWriter effects;
        effects.U32(0).U32(0);
        g.SetAnimationEntries(SkeletonEntry(skeleton), effects.Data(), effects.Data());
    }
    return g.Build();
}

Bytes AnimObjectInfo(const std::array<float, 6>& box, uint16_t attributes, float scale,
                     const std::vector<int32_t>& animationKeys)
{
    ByteWriter record;
    for (float b : box) record.F32(b);
    record.U32(0).U16(attributes).U16(ShortFloat(scale));
    OffsetTableWriter t;
    t.Add(record.Data()).Add(KeyTable(animationKeys));
    return t.Build();
}

Bytes AnimObjectIndex(const std::array<float, 6>& box, uint16_t attributes, float scale,
                      const std::vector<int32_t>& animationKeys, int32_t bones)
{
    OffsetTableWriter animations;
    for (size_t i = 0; i < animationKeys.size(); ++i) animations.AddEmpty();
    OffsetTableWriter t;
    t.Add(AnimObjectInfo(box, attributes, scale, animationKeys)).Add(ModelGeometry(bones)).Add(animations);
    return t.Build();
}

Bytes AnimObjectIndex(const std::array<float, 6>& box, uint16_t attributes, float scale,
                      const std::vector<int32_t>& animationKeys, const std::vector<BoneSpec>& skeleton,
                      const std::vector<Bytes>& animations)
{
    OffsetTableWriter table;
    for (size_t i = 0; i < animationKeys.size(); ++i) {
        if (i < animations.size()) table.Add(animations[i]);
        else table.AddEmpty();
    }
    OffsetTableWriter t;
    t.Add(AnimObjectInfo(box, attributes, scale, animationKeys)).Add(ModelGeometry(skeleton)).Add(table);
    return t.Build();
}

Bytes StatObjectIndex()
{
    return StatObjectIndex({});
}

Bytes StatObjectIndex(const std::vector<StaticEventSpec>& events)
{
    ByteWriter table;
    table.U32(0).U32(static_cast<uint32_t>(events.size()));
    for (const StaticEventSpec& e : events) {
        table.U16(0).U16(e.id).U16(0xFFFF).U16(0);
        table.F32(e.offset[0]).F32(e.offset[1]).F32(e.offset[2]);
        table.U32(static_cast<uint32_t>(e.parameter1)).U32(static_cast<uint32_t>(e.parameter2));
    }
    OffsetTableWriter t;
    t.AddEmpty().Add(ModelGeometry(0)).AddEmpty().Add(table.Data());
    return t.Build();
}

Bytes SimpObjectIndex()
{
    OffsetTableWriter t;
    t.AddEmpty().Add(ModelGeometry(0));
    return t.Build();
}

}  // namespace datagen
