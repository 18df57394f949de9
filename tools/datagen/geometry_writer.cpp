// geometry_writer.cpp -- stored geometry blocks and compact codes.
#include "datagen/geometry_writer.h"

#include "datagen/rnc_pack.h"
#include "datagen/tables.h"

namespace datagen {

// Writes the 20-byte record as six 16-bit fields (12 bytes), then four zero bytes, then the four
// colour bytes in array order.
Bytes VertexRecordBytes(const GeometryVertex& v)
{
    ByteWriter w;
    w.I16(v.x).I16(v.y).I16(v.z).U16(v.flags).I16(v.s).I16(v.t).Zeros(4);
    for (uint8_t c : v.colour) w.U8(c);
    return w.Take();
}

// Writes the 24-byte material as three 32-bit words, four primitive bytes, four environment bytes
// and two 16-bit sizes. The default width and height of -32768 therefore appear as the bytes of
// 0x8000.
Bytes StoredMaterialBytes(const StoredMaterial& m)
{
    ByteWriter w;
    w.I32(m.textureSet).I32(m.sort).U32(m.flags);
    for (uint8_t c : m.prim) w.U8(c);
    for (uint8_t c : m.env) w.U8(c);
    w.I16(m.width).I16(m.height);
    return w.Take();
}

namespace {

Bytes BigEndian(uint32_t w)
{
    return Bytes{static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
}

// Packs three 5-bit indices under bit 15, and indices above 31 keep only their low five bits.
// Example: (1, 2, 3) gives 0x8000 | 0x400 | 0x40 | 3 = 0x8443, written 0x84 0x43, whose first byte
// has bit 7 set.
uint32_t TriangleBits(uint32_t a, uint32_t b, uint32_t c)
{
    return 0x8000 | (a & 31) << 10 | (b & 31) << 5 | (c & 31);
}

} // namespace

Bytes CodeTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    return BigEndian(TriangleBits(a, b, c));
}

Bytes CodeTrianglePair(uint32_t a, uint32_t b, uint32_t c, uint32_t a2, uint32_t b2, uint32_t c2)
{
    return Codes({CodeTriangle(a, b, c), CodeTriangle(a2, b2, c2)});
}

// A count of 32 wraps to 0 through the mask. CodeLoad(0, 32) gives 0x2000, written 0x20 0x00.
Bytes CodeLoad(uint32_t v0, uint32_t count)
{
    return BigEndian(0x2000 | (v0 & 31) << 5 | (count & 31));
}

Bytes CodeMatrix(uint32_t n)
{
    return Bytes{0x40, static_cast<uint8_t>(n)};
}

// Writes five bytes: 0x60 with the slot in its low five bits, then the word with its most
// significant byte first.
Bytes CodeTexCoord(uint32_t slot, uint32_t word)
{
    return Bytes{static_cast<uint8_t>(0x60 | (slot & 31)), static_cast<uint8_t>(word >> 24),
                 static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

Bytes CodeEnd()
{
    return Bytes{0};
}

Bytes Codes(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Arrays are numbered in the order they are added, and the index is the array's position in entry
// 0 of the built block.
int32_t GeometryWriter::AddVertexArray(const std::vector<GeometryVertex>& vertices)
{
    arrays_.push_back(vertices);
    return static_cast<int32_t>(arrays_.size()) - 1;
}

GeometryWriter& GeometryWriter::SetColourOffsets(const Bytes& table)
{
    colourOffsets_ = table;
    hasColourOffsets_ = true;
    return *this;
}

int32_t GeometryWriter::AddPart()
{
    parts_.emplace_back();
    return static_cast<int32_t>(parts_.size()) - 1;
}

GeometryWriter& GeometryWriter::AddSubList(int32_t part, const StoredMaterial& material, const Bytes& codes)
{
    return AddSubListBytes(part, StoredMaterialBytes(material), codes);
}

// at() throws std::out_of_range for a part index that AddPart has not returned.
GeometryWriter& GeometryWriter::AddSubListBytes(int32_t part, const Bytes& material, const Bytes& codes)
{
    parts_.at(static_cast<size_t>(part)).push_back(SubList{material, codes, false});
    return *this;
}

GeometryWriter& GeometryWriter::AddBrokenSubList(int32_t part, const StoredMaterial& material)
{
    parts_.at(static_cast<size_t>(part)).push_back(SubList{StoredMaterialBytes(material), {}, true});
    return *this;
}

GeometryWriter& GeometryWriter::SetAnimation(uint32_t stamp, float time, const Bytes& entry4, const Bytes& entry5)
{
    animated_ = true;
    ByteWriter w;
    w.U32(stamp).F32(time);
    animation_[0] = w.Take();
    animation_[1] = entry4;
    animation_[2] = entry5;
    return *this;
}

GeometryWriter& GeometryWriter::SetAnimationEntries(const Bytes& entry3, const Bytes& entry4, const Bytes& entry5)
{
    animated_ = true;
    animation_[0] = entry3;
    animation_[1] = entry4;
    animation_[2] = entry5;
    return *this;
}

// The top table has three fixed entries. Entry 0 holds one plane table of 20-byte records per
// vertex array, entry 1 the colour offsets (an empty entry when none were set), and entry 2 one
// table per part with a {material, codes} table per sub-list. Entries 3-5 follow only after
// SetAnimation or SetAnimationEntries.
Bytes GeometryWriter::Build() const
{
    OffsetTableWriter vertexTable;
    for (const std::vector<GeometryVertex>& array : arrays_) {
        PlaneTableWriter planes(20);
        for (const GeometryVertex& v : array) planes.AddRecord(VertexRecordBytes(v));
        vertexTable.Add(planes.Build());
    }
    OffsetTableWriter colours;
    if (hasColourOffsets_) {
        colours.Add(colourOffsets_);
    } else {
        colours.AddEmpty();
    }
    OffsetTableWriter partsTable;
    for (const std::vector<SubList>& part : parts_) {
        OffsetTableWriter partTable;
        for (const SubList& subList : part) {
            OffsetTableWriter entry;
            entry.Add(subList.material);
            // A broken sub-list's table ends after its material, one entry shorter than the
            // others.
            if (!subList.broken) entry.Add(subList.codes);
            partTable.Add(entry);
        }
        partsTable.Add(partTable);
    }
    OffsetTableWriter top;
    top.Add(vertexTable).Add(colours).Add(partsTable);
    if (animated_) {
        for (const Bytes& entry : animation_) top.Add(entry);
    }
    return top.Build();
}

// Packs the same bytes Build returns, passing the method number through unchanged.
Bytes GeometryWriter::BuildPacked(int method) const
{
    const Bytes plain = Build();
    return RncPack(method, plain);
}

}  // namespace datagen
