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
    // Each record is taken by value, so resizing leaves the caller's vector untouched; resize pads
    // a short record with zero bytes and cuts a longer one, so a 40-byte row written with
    // recordSize 44 gains four zero bytes and with 36 loses its last four.
    for (Bytes r : records) {
        r.resize(recordSize, 0);
        t.AddRecord(r);
    }
    return t.Build();
}

}  // namespace

// Fields go out in struct order and add up to 40 bytes (4 + 12 + 12 + four u16 + s16 + two u8),
// the row size that AnimatedInstancesEntry expects by default.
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
    // With the default recordSize of 40 the rows pass through unchanged; any other size reaches
    // PlaneTable, which pads or truncates every row to that size.
    return PlaneTable(recordSize, records);
}

// Writes a 20-byte event (u32, five u16, six u8), which is the record size LinksEntry gives its
// event tables.
Bytes LevelEventBytes(const EventSpec& e)
{
    ByteWriter w;
    w.U32(e.triggerMask).U16(e.targetInstance).U16(e.value).U16(e.cinemaKey).U16(e.levelSlot).U16(e.delay);
    w.U8(e.state).U8(e.linkGroup).U8(e.message).U8(e.kind).U8(e.variant).U8(e.persistentBit);
    return w.Take();
}

// Both lists are taken by value so they can be sorted here; stable_sort keeps links with equal
// keys in their given order, so each key stays beside its own event.
Bytes LinksEntry(std::vector<LinkSpec> instance, std::vector<LinkSpec> region, const LinksFaults& faults)
{
    auto byKey = [](const LinkSpec& a, const LinkSpec& b) { return a.key < b.key; };
    std::stable_sort(instance.begin(), instance.end(), byKey);
    std::stable_sort(region.begin(), region.end(), byKey);
    OffsetTableWriter t;
    // Pass 0 writes the instance pair of entries and pass 1 the region pair, giving the four
    // entries in the order keys, events, keys, events.
    for (int32_t k = 0; k < 2; ++k) {
        const std::vector<LinkSpec>& links = k == 0 ? instance : region;
        std::vector<int32_t> keys;
        std::vector<Bytes> events;
        for (const LinkSpec& l : links) {
            keys.push_back(l.key);
            events.push_back(LevelEventBytes(l.event));
        }
        // The faults touch only the instance keys and never the events. Reversing {5, 9} gives {9,
        // 5}; countMismatch then appends back() + 1, giving {9, 5, 6}: three keys against two
        // events, or the single key 0 when there are no links.
        if (k == 0 && faults.unsortedKeys) std::reverse(keys.begin(), keys.end());
        if (k == 0 && faults.countMismatch) keys.push_back(keys.empty() ? 0 : keys.back() + 1);
        t.Add(KeyTable(keys)).Add(RecordTable(20, events));
    }
    return t.Build();
}

Bytes LevelPathsEntry(const std::vector<std::vector<PathPointSpec>>& paths, uint32_t pointSize,
                      const std::vector<int16_t>& endModes)
{
    OffsetTableWriter t;
    // Each path becomes a nested offset table of two entries, a header and a point table.
    for (size_t n = 0; n < paths.size(); ++n) {
        const std::vector<PathPointSpec>& path = paths[n];
        std::vector<Bytes> points;
        for (const PathPointSpec& p : path) {
            ByteWriter w;
            for (float c : p.position) w.F32(c);
            // A point is 28 bytes: three position floats, region, angle and two raw words;
            // pointSize is passed on to RecordTable, so it can differ from this.
            w.I32(p.region).F32(p.angle).I32(p.word5).I32(p.word6);
            points.push_back(w.Take());
        }
        OffsetTableWriter entry;
        ByteWriter header;
        // The 8-byte header is end mode, point count and a zero word; a path past the end of
        // endModes gets end mode 0.
        header.I16(n < endModes.size() ? endModes[n] : 0).I16(static_cast<int16_t>(path.size())).U32(0);
        entry.Add(header.Take()).Add(RecordTable(pointSize, points));
        t.Add(entry);
    }
    return t.Build();
}

// Writes 28 bytes: 18 bytes of fields, six signed box bytes, then placement, x and z steps and a
// zero pad byte.
Bytes CompactStaticBytes(const CompactStaticSpec& s)
{
    ByteWriter w;
    w.U32(s.mask).F32(s.scale).I16(s.typeIndex).U16(s.region).U16(s.flags).U16(s.attributes).I16(s.y);
    for (int8_t b : s.box) w.U8(static_cast<uint8_t>(b));
    w.U8(s.placement).U8(s.x).U8(s.z).U8(0);
    return w.Take();
}

// Writes 52 bytes: mask, position and scale floats, the box corners as six short floats, three
// u16, flags, the four signed quaternion bytes and one pad byte.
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

// Writes 32 bytes; the signed yaw is stored as its raw byte, followed by a zero pad.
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
    // The first three sizes equal the byte counts written by CompactStaticBytes, FullStaticBytes
    // and GridObjectBytes; the fourth is the size given to the lights' records.
    const uint32_t sizes[4] = {28, 52, 32, 72};
    std::vector<Bytes> parts[4];
    for (const CompactStaticSpec& s : spec.compact) parts[0].push_back(CompactStaticBytes(s));
    for (const FullStaticSpec& s : spec.full) parts[1].push_back(FullStaticBytes(s));
    for (const GridObjectSpec& s : spec.objects) parts[2].push_back(GridObjectBytes(s));
    for (const StoredLight& l : spec.lights) parts[3].push_back(StoredLightBytes(l));
    OffsetTableWriter t;
    for (int32_t i = 0; i < 4; ++i) {
        // Only the part whose index equals badRecordSizePart gets 4 extra bytes, which PlaneTable
        // fills with zeros; the default -1 or any value outside 0..3 leaves every part at its
        // normal size.
        const uint32_t size = sizes[i] + (spec.badRecordSizePart == i ? 4 : 0);
        t.Add(PlaneTable(size, parts[i]));
    }
    return t.Build();
}

namespace {

// Compact statics stand on this step of the grid (the game's own).
constexpr float COMPACT_STATIC_STEP = 81.92f;

// reach holds min x, min z, max x, max z. The first call (while *any is false) copies the box in
// and sets *any; every later call only widens the stored box to take in the new one.
void Reach(float reach[4], bool* any, float minX, float minZ, float maxX, float maxZ)
{
    if (!*any) {
        reach[0] = minX;
        reach[1] = minZ;
        reach[2] = maxX;
        reach[3] = maxZ;
        *any = true;
        return;
    }
    reach[0] = std::min(reach[0], minX);
    reach[1] = std::min(reach[1], minZ);
    reach[2] = std::max(reach[2], maxX);
    reach[3] = std::max(reach[3], maxZ);
}

// Cells are numbered row-major (n = r * columns + c), and each starts as its own square. With
// origin 0, cellSize 100 and 2 columns, cell 3 (row 1, column 1) spans 100..200 on both axes
// before any section widens it.
Bytes GridBounds(int32_t columns, int32_t rows, float originX, float originZ, float cellSize,
                 const std::vector<int32_t>& emptyCells, const std::vector<GridSectionSpec>* sections,
                 bool badCellCount)
{
    struct Cell {
        float bounds[4];
        bool empty;
    };
    std::vector<Cell> cells;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t n = r * columns + c;
            Cell cell{{originX + cellSize * c, originZ + cellSize * r, originX + cellSize * (c + 1),
                       originZ + cellSize * (r + 1)},
                      std::find(emptyCells.begin(), emptyCells.end(), n) != emptyCells.end()};
            float reach[4];
            // A cell is widened only when sections are given, the cell is not listed as empty, a
            // section with its index exists and that section holds something; any starts true so
            // Reach grows the cell's square instead of replacing it.
            if (sections != nullptr && !cell.empty && n < static_cast<int32_t>(sections->size()) &&
                GridSectionReach((*sections)[static_cast<size_t>(n)], reach)) {
                bool any = true;
                Reach(cell.bounds, &any, reach[0], reach[1], reach[2], reach[3]);
            }
            cells.push_back(cell);
        }
    }
    // A line's low edge is its cells' lowest, its high edge their highest.
    auto edges = [&](int32_t n, int32_t lines, bool ofColumns, bool high) {
        ByteWriter w;
        w.U32(0).U32(static_cast<uint32_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t side = (ofColumns ? 0 : 1) + (high ? 2 : 0);
            float edge = cells[static_cast<size_t>(ofColumns ? i : i * columns)].bounds[side];
            for (int32_t k = 0; k < lines; ++k) {
                const float b = cells[static_cast<size_t>(ofColumns ? k * columns + i : i * columns + k)].bounds[side];
                edge = high ? std::max(edge, b) : std::min(edge, b);
            }
            w.F32(edge);
        }
        return w.Take();
    };
    std::vector<Bytes> records;
    for (const Cell& cell : cells) {
        ByteWriter w;
        for (const float b : cell.bounds) w.F32(b);
        // A cell record is its four bounds followed by 1 when empty and 0 otherwise, 20 bytes in
        // all, matching the record table's size.
        w.I32(cell.empty ? 1 : 0);
        records.push_back(w.Take());
    }
    // Dropping the last record leaves the cell table one shorter than columns × rows, while the
    // edge lists still count every column and row.
    if (badCellCount) records.pop_back();
    OffsetTableWriter t;
    // Entry order: column low edges, column high edges, row low edges, row high edges, then the
    // cell records.
    t.Add(edges(columns, rows, true, false)).Add(edges(columns, rows, true, true));
    t.Add(edges(rows, columns, false, false)).Add(edges(rows, columns, false, true));
    t.Add(RecordTable(20, records));
    return t.Build();
}

}  // namespace

// reach is written only through Reach, so when the section holds no statics or grid objects it is
// left as given and false is returned; lights never count toward the reach.
bool GridSectionReach(const GridSectionSpec& section, float reach[4])
{
    bool any = false;
    for (const CompactStaticSpec& s : section.compact) {
        // A compact static stands x grid steps of 81.92 along x, negated when placement bit 0x10
        // is set (0x20 for z). For example, x = 2 with 0x10 gives -163.84, and the default box of
        // -5..5 (× 10.24) then spans -215.04..-112.64; the quarter-turn bits are not applied to
        // the box.
        const float x = static_cast<float>(s.x) * COMPACT_STATIC_STEP * ((s.placement & 0x10) ? -1.0f : 1.0f);
        const float z = static_cast<float>(s.z) * COMPACT_STATIC_STEP * ((s.placement & 0x20) ? -1.0f : 1.0f);
        Reach(reach, &any, x + s.box[0] * 10.24f, z + s.box[4] * 10.24f, x + s.box[1] * 10.24f, z + s.box[5] * 10.24f);
    }
    for (const FullStaticSpec& s : section.full) {
        // Full statics add their unscaled, unrotated box to their position; scale and quat play no
        // part here.
        Reach(reach, &any, s.position[0] + s.boxMin[0], s.position[2] + s.boxMin[2], s.position[0] + s.boxMax[0],
              s.position[2] + s.boxMax[2]);
    }
    for (const GridObjectSpec& o : section.objects) {
        // A grid object reaches a square of halfSize around its position, whatever its yaw.
        Reach(reach, &any, o.position[0] - o.halfSize, o.position[2] - o.halfSize, o.position[0] + o.halfSize,
              o.position[2] + o.halfSize);
    }
    return any;
}

Bytes GridBoundsEntry(int32_t columns, int32_t rows, float originX, float originZ, float cellSize,
                      const std::vector<int32_t>& emptyCells, bool badCellCount)
{
    return GridBounds(columns, rows, originX, originZ, cellSize, emptyCells, nullptr, badCellCount);
}

Bytes GridBoundsEntry(int32_t columns, int32_t rows, float originX, float originZ, float cellSize,
                      const std::vector<int32_t>& emptyCells, const std::vector<GridSectionSpec>& sections)
{
    return GridBounds(columns, rows, originX, originZ, cellSize, emptyCells, &sections, false);
}

Bytes WarpDestsEntry(std::vector<WarpDestSpec> dests)
{
    // Sorting a by-value copy keeps each record next to its key; a record is 20 bytes (three
    // position floats, yaw, level slot, region).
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

// Each bone becomes a nested table of its child list and its 112-byte record, in the order the
// bones are given.
Bytes BoneTable(const std::vector<BoneSpec>& bones)
{
    OffsetTableWriter table;
    for (const BoneSpec& b : bones) {
        ByteWriter children;
        children.U32(0).U32(static_cast<uint32_t>(b.children.size()));
        for (int32_t c : b.children) children.U32(static_cast<uint32_t>(c));
        ByteWriter record;
        // The eight corners come from the bits of k: bit 0 picks max x, bit 1 max y and bit 2 max
        // z, so k = 5 writes (max x, min y, max z). That makes 96 bytes.
        for (int32_t k = 0; k < 8; ++k) {
            record.F32((k & 1) ? b.max[0] : b.min[0]);
            record.F32((k & 2) ? b.max[1] : b.min[1]);
            record.F32((k & 4) ? b.max[2] : b.min[2]);
        }
        // The loop counts byte offsets 96..99 and writes four zero bytes; parent then lands at
        // 100, flags at 101, material at 102, multiplier at 104 and part mask at 108.
        for (int32_t k = 96; k < 100; ++k) record.U8(0);
        // The parent is stored as its raw byte, so the root's -1 becomes 0xFF.
        record.U8(static_cast<uint8_t>(b.parent)).U8(b.flags).U8(b.material).U8(0);
        record.F32(b.multiplier).U32(b.partMask);
        OffsetTableWriter bone;
        bone.Add(children.Data()).Add(record.Data());
        table.Add(bone.Build());
    }
    return table.Build();
}

// For n = 3 the boxes span z -10..10, 20..40 and 50..70, the parents are -1, 0 and 1, the part
// masks 1, 2 and 1, and the children {1}, {2} and none; n = 0 gives an empty chain.
std::vector<BoneSpec> BoneChain(int32_t n)
{
    std::vector<BoneSpec> bones(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        BoneSpec& b = bones[static_cast<size_t>(i)];
        b.min[2] = 30.0f * static_cast<float>(i) - 10.0f;
        b.max[2] = 30.0f * static_cast<float>(i) + 10.0f;
        b.parent = static_cast<int8_t>(i - 1);
        b.partMask = 1u << (i & 1);
        if (i + 1 < n) b.children = {i + 1};
    }
    if (n > 0) bones[0].material = 7;
    return bones;
}

Bytes ModelGeometry(int32_t bones, uint16_t topVertexFlags, uint32_t materialFlags)
{
    // A bone count of 0 or less gives the empty skeleton, and so a model without bones.
    return ModelGeometry(bones > 0 ? BoneChain(bones) : std::vector<BoneSpec>{}, topVertexFlags, materialFlags);
}

Bytes ModelGeometry(const std::vector<BoneSpec>& skeleton, uint16_t topVertexFlags, uint32_t materialFlags)
{
    GeometryWriter g;
    std::vector<GeometryVertex> box;
    // Bit 0 of i picks +x, bit 1 the top (y 100) and bit 2 +z, so vertices 2, 3, 6 and 7 are the
    // top four that receive topVertexFlags.
    for (int32_t i = 0; i < 8; ++i) {
        GeometryVertex v;
        v.x = static_cast<int16_t>((i & 1) ? 50 : -50);
        v.y = static_cast<int16_t>((i & 2) ? 100 : 0);
        v.z = static_cast<int16_t>((i & 4) ? 50 : -50);
        if (i & 2) v.flags = topVertexFlags;
        box.push_back(v);
    }
    g.AddVertexArray(box);
    StoredMaterial m;
    m.flags = materialFlags;
    if (!skeleton.empty()) {
        // Two skins of the same box, each drawn with the pose's root matrix; no effect points.
        for (int32_t skin = 0; skin < 2; ++skin) {
            const int32_t part = g.AddPart();
            // The triangle pair uses vertices 0 to 3, all at z = -50, so each skin draws only that
            // face of the box.
            g.AddSubList(part, m, Codes({CodeMatrix(0), CodeLoad(0, 8), CodeTrianglePair(0, 1, 2, 1, 3, 2), CodeEnd()}));
        }
        ByteWriter effects;
        effects.U32(0).U32(0);
        // The same empty list (zero word, count 0) is passed for both of the last two model
        // entries.
        g.SetModelEntries(BoneTable(skeleton), effects.Data(), effects.Data());
    } else {
        const int32_t part = g.AddPart();
        g.AddSubList(part, m, Codes({CodeLoad(0, 8), CodeTrianglePair(0, 1, 2, 1, 3, 2), CodeEnd()}));
    }
    return g.Build();
}

Bytes AnimObjectInfo(const std::array<float, 6>& box, uint16_t attributes, float scale,
                     const std::vector<int32_t>& animationKeys, const std::vector<NodeBoxSpec>& nodes,
                     const LookRangeSpec& look)
{
    ByteWriter record;
    for (float b : box) record.F32(b);
    // The box takes 24 bytes, the look bytes 24 to 26 and a pad byte 27; then attributes at 28 and
    // the scale as a short float at 30, 32 bytes in all.
    record.U8(static_cast<uint8_t>(look.first)).U8(static_cast<uint8_t>(look.last)).U8(look.bones).U8(0);
    record.U16(attributes).U16(ShortFloat(scale));
    OffsetTableWriter t;
    t.Add(record.Data()).Add(KeyTable(animationKeys));
    if (!nodes.empty()) {
        ByteWriter table;
        // Each node record is 112 bytes: 12 bytes of mask, factor and bone, a 24-byte box, zero
        // words from 36 to 99, then bytes 100 to 111 laid out as in a bone record.
        table.U32(112).U32(static_cast<uint32_t>(nodes.size()));
        for (const NodeBoxSpec& n : nodes) {
            table.U32(n.mask).F32(n.factor).U32(static_cast<uint32_t>(n.bone));
            for (float b : n.box) table.F32(b);
            for (int32_t pad = 36; pad < 100; pad += 4) table.U32(0);
            table.U8(0).U8(n.flags).U8(n.material).U8(0).F32(n.multiplier).U32(n.partMask);
        }
        // The empty entry 2 keeps the node table at entry 3; without nodes the info has only two
        // entries.
        t.AddEmpty().Add(table.Take());
    }
    return t.Build();
}

Bytes StillAnimation(int32_t bones)
{
    AnimationWriter w;
    w.Keys(2).Codec(2);
    // Makes one Bone(-1, -1) call per bone, so a count of 0 or less adds no bones.
    for (int32_t b = 0; b < bones; ++b) w.Bone(-1, -1);
    return w.Build();
}

Bytes AnimObjectIndex(const std::array<float, 6>& box, uint16_t attributes, float scale,
                      const std::vector<int32_t>& animationKeys, int32_t bones,
                      const std::vector<NodeBoxSpec>& nodes, const LookRangeSpec& look)
{
    OffsetTableWriter animations;
    // One still animation per key whatever the key values, built for the same bone count as the
    // chain that ModelGeometry(bones) draws.
    for (size_t i = 0; i < animationKeys.size(); ++i) animations.Add(StillAnimation(bones));
    OffsetTableWriter t;
    t.Add(AnimObjectInfo(box, attributes, scale, animationKeys, nodes, look)).Add(ModelGeometry(bones)).Add(animations);
    return t.Build();
}

Bytes AnimObjectIndex(const std::array<float, 6>& box, uint16_t attributes, float scale,
                      const std::vector<int32_t>& animationKeys, const std::vector<BoneSpec>& skeleton,
                      const std::vector<Bytes>& animations)
{
    OffsetTableWriter table;
    for (size_t i = 0; i < animationKeys.size(); ++i) {
        // Animations beyond the number of keys are never added; keys past the given animations get
        // still ones sized to the skeleton.
        if (i < animations.size()) table.Add(animations[i]);
        else table.Add(StillAnimation(static_cast<int32_t>(skeleton.size())));
    }
    OffsetTableWriter t;
    t.Add(AnimObjectInfo(box, attributes, scale, animationKeys)).Add(ModelGeometry(skeleton)).Add(table);
    return t.Build();
}

Bytes WorldObjectModelIndex(const std::array<float, 6>& box, uint16_t attributes, const std::vector<int32_t>& keys,
                            int32_t firstKeyCount)
{
    constexpr int32_t BONES = 2;
    AnimationWriter first;
    // Only the first key's animation has firstKeyCount keys; AnimObjectIndex fills the rest with
    // still ones, and an empty key list yields no animations at all.
    first.Keys(firstKeyCount).Codec(2);
    for (int32_t b = 0; b < BONES; ++b) first.Bone(-1, -1);
    return AnimObjectIndex(box, attributes, 1.0f, keys, BoneChain(BONES), {first.Build()});
}

Bytes StatObjectIndex()
{
    return StatObjectIndex({});
}

Bytes StatObjectIndex(const std::vector<StaticEventSpec>& events, uint16_t topVertexFlags, uint32_t materialFlags)
{
    ByteWriter table;
    table.U32(0).U32(static_cast<uint32_t>(events.size()));
    for (const StaticEventSpec& e : events) {
        // Each 28-byte event is a zero key, the id, 0xFFFF as bone (-1 as s16) and two zero bytes,
        // then the offset and the two parameters.
        table.U16(0).U16(e.id).U16(0xFFFF).U16(0);
        table.F32(e.offset[0]).F32(e.offset[1]).F32(e.offset[2]);
        table.U32(static_cast<uint32_t>(e.parameter1)).U32(static_cast<uint32_t>(e.parameter2));
    }
    OffsetTableWriter t;
    // Entries 0 and 2 are empty so that the geometry sits at 1 and the events at 3.
    t.AddEmpty().Add(ModelGeometry(0, topVertexFlags, materialFlags)).AddEmpty().Add(table.Data());
    return t.Build();
}

Bytes StatObjectIndexWith(const Bytes& geometry)
{
    // Same layout with an empty event list (zero word, count 0) and the caller's geometry in entry
    // 1.
    ByteWriter events;
    events.U32(0).U32(0);
    OffsetTableWriter t;
    t.AddEmpty().Add(geometry).AddEmpty().Add(events.Data());
    return t.Build();
}

Bytes CrateGeometry(int16_t half, uint32_t listFlags, CrateFault fault)
{
    GeometryWriter g;
    std::vector<GeometryVertex> box;
    for (int32_t i = 0; i < 8; ++i) {
        GeometryVertex v;
        v.x = static_cast<int16_t>((i & 1) ? half : -half);
        v.y = static_cast<int16_t>((i & 2) ? 2 * half : 0);
        v.z = static_cast<int16_t>((i & 4) ? half : -half);
        box.push_back(v);
    }
    g.AddVertexArray(box);
    const int32_t part = g.AddPart();
    StoredMaterial m;
    m.flags = listFlags;
    // SlotPast32 replaces the first load with CodeLoad(28, 8), and LoadPastArray appends a second
    // CodeLoad(0, 8) after it; the face codes that follow stay the same.
    Bytes codes = fault == CrateFault::SlotPast32 ? CodeLoad(28, 8) : CodeLoad(0, 8);
    if (fault == CrateFault::LoadPastArray) codes = Codes({codes, CodeLoad(0, 8)});
    // -x, +x, -z, +z, top, bottom: each pair winds out of the box.
    const uint32_t faces[6][6] = {{0, 4, 2, 4, 6, 2}, {1, 3, 5, 5, 3, 7}, {0, 2, 1, 1, 2, 3},
                                  {4, 5, 6, 5, 7, 6}, {2, 6, 3, 3, 6, 7}, {0, 1, 4, 1, 5, 4}};
    for (const auto& f : faces) codes = Codes({codes, CodeTrianglePair(f[0], f[1], f[2], f[3], f[4], f[5])});
    // NoEnd leaves the codes without CodeEnd; every other choice ends the list with it.
    if (fault != CrateFault::NoEnd) codes = Codes({codes, CodeEnd()});
    g.AddSubList(part, m, codes);
    return g.Build();
}

Bytes SimpObjectIndex()
{
    OffsetTableWriter t;
    // The simple index has only an empty entry 0 and the unboned geometry at 1.
    t.AddEmpty().Add(ModelGeometry(0));
    return t.Build();
}

Bytes SkyLayerRecordBytes(const SkyLayerSpec& l)
{
    // Writes 44 bytes: texture, two colour triples, seven floats, a zero word, max alpha, flags
    // and a zero u16.
    ByteWriter w;
    w.I16(l.texture);
    for (uint8_t c : l.primary) w.U8(c);
    for (uint8_t c : l.environment) w.U8(c);
    w.F32(l.scrollSpeed).F32(l.textureScale).F32(l.animationSpeed).F32(l.baseHeight).F32(l.fadeDistance);
    w.F32(l.cameraFollow).F32(l.fadeRate).U32(0);
    w.U8(l.maxAlpha).U8(l.flags).U16(0);
    return w.Data();
}

Bytes SkyLayersEntry(const std::vector<SkyLayerSpec>& layers, std::optional<int32_t> claimedCount)
{
    ByteWriter w;
    // The header is the record size 44 and a count; claimedCount replaces only the count, and
    // every layer's record is still appended directly after the header, not through an offset
    // table.
    w.U32(44).I32(claimedCount.value_or(static_cast<int32_t>(layers.size())));
    Bytes out = w.Data();
    for (const SkyLayerSpec& l : layers) {
        const Bytes r = SkyLayerRecordBytes(l);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

}  // namespace datagen
