// sample_models.cpp -- the sample's block models and tiled floors.
#include "datagen/sample_models.h"

#include <algorithm>
#include <cmath>

#include "datagen/attributes.h"
#include "datagen/cartridge.h"
#include "datagen/geometry_writer.h"
#include "datagen/level_writer.h"
#include "datagen/light_writer.h"

namespace datagen {

namespace {

// Each block is six faces of four vertices, so 24 is both the slot count one block's codes load
// and the step by which later skins skip past earlier blocks.
constexpr uint32_t BLOCK_VERTICES = 24;

// Six faces of four vertices each, the top lightest and the sides shaded apart; the colour
// offsets (blue, green, red, in halves) carry the same colours for the lit-vertices draw.
void AddBlockVertices(const ModelBlock& b, std::vector<GeometryVertex>* out, Bytes* offsets)
{
    // Index 0 picks the low edge and 1 the high edge, so each face corner below selects its
    // coordinates by 0/1 flags; z is the height, running from bottom to top.
    const float x[2] = {b.centreX - b.halfX, b.centreX + b.halfX}, y[2] = {b.centreY - b.halfY, b.centreY + b.halfY};
    const float z[2] = {b.bottom, b.top};
    // Each face lists its corners in the order the triangle pairs in BlockCodes expect: corners
    // 0-1-2 and 1-3-2 cover the face.
    const int32_t faces[6][4][3] = {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}},   // top
                                    {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}},   // bottom
                                    {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},   // -y
                                    {{1, 1, 0}, {0, 1, 0}, {1, 1, 1}, {0, 1, 1}},   // +y
                                    {{0, 1, 0}, {0, 0, 0}, {0, 1, 1}, {0, 0, 1}},   // -x
                                    {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}};  // +x
    // Percent of the block's colour kept per face, in face order: top 100, bottom 45, then -y, +y,
    // -x, +x.
    const int32_t shade[6] = {100, 45, 80, 70, 60, 90};
    for (int32_t f = 0; f < 6; ++f) {
        for (const auto& c : faces[f]) {
            GeometryVertex v;
            v.x = static_cast<int16_t>(std::lround(x[c[0]]));
            v.y = static_cast<int16_t>(std::lround(y[c[1]]));
            v.z = static_cast<int16_t>(std::lround(z[c[2]]));
            uint8_t shaded[3];
            // Integer scaling: a channel of 200 on the bottom face gives 200 * 45 / 100 = 90.
            for (int32_t k = 0; k < 3; ++k) shaded[k] = static_cast<uint8_t>(b.colour[k] * shade[f] / 100);
            std::copy(shaded, shaded + 3, v.colour);
            out->push_back(v);
            // Offsets are four bytes per vertex, in blue, green, red order, halved: shaded {200,
            // 100, 50} is stored as {25, 50, 100, 0}.
            offsets->insert(offsets->end(), {static_cast<uint8_t>(shaded[2] / 2), static_cast<uint8_t>(shaded[1] / 2),
                                             static_cast<uint8_t>(shaded[0] / 2), 0});
        }
    }
}

// The codes of one block: its vertices loaded into slots 0-23 and its faces from both sides.
Bytes BlockCodes()
{
    Bytes codes = CodeLoad(0, BLOCK_VERTICES);
    for (uint32_t f = 0; f < 6; ++f) {
        const uint32_t v = 4 * f;
        // The second pair reverses the winding of the first, so each face shows whichever side it
        // is seen from.
        codes = Codes({codes, CodeTrianglePair(v, v + 1, v + 2, v + 1, v + 3, v + 2),
                       CodeTrianglePair(v, v + 2, v + 1, v + 1, v + 2, v + 3)});
    }
    return codes;
}

StoredMaterial ColouredMaterial()
{
    StoredMaterial m;
    m.flags = MODEL_UNLIT;   // the vertex colours as they stand
    return m;
}

}  // namespace

Bytes BlockModelGeometry(const std::vector<std::vector<ModelBlock>>& skins)
{
    // Blocks whose bone is not given a skeleton here index the two-bone chain.
    return BlockModelGeometry(skins, BoneChain(2));
}

Bytes BlockModelGeometry(const std::vector<std::vector<ModelBlock>>& skins, const std::vector<BoneSpec>& skeleton)
{
    GeometryWriter g;
    std::vector<GeometryVertex> vertices;
    Bytes offsets;
    for (const auto& skin : skins)
        for (const ModelBlock& b : skin) AddBlockVertices(b, &vertices, &offsets);
    g.AddVertexArray(vertices);
    g.SetColourOffsets(offsets);
    // Every part reads the one vertex array from its start: a later skin first loads past the
    // vertices of the skins before it.
    uint32_t before = 0;
    // Each skin becomes its own part, one sub-list per part.
    for (const auto& skin : skins) {
        const int32_t part = g.AddPart();
        Bytes codes;
        // With two skins of 2 and 1 blocks, the second part first loads 48 vertices as two loads
        // of 24 before loading its own block.
        for (uint32_t skip = before; skip > 0;) {
            // One load never takes more than the 24 slots a block uses.
            const uint32_t n = std::min(skip, BLOCK_VERTICES);
            codes = Codes({codes, CodeLoad(0, n)});
            skip -= n;
        }
        for (const ModelBlock& b : skin) {
            // The bone's matrix is selected before each block's codes, so blocks of one skin may
            // follow different bones.
            codes = Codes({codes, CodeMatrix(b.bone), BlockCodes()});
            before += BLOCK_VERTICES;
        }
        g.AddSubList(part, ColouredMaterial(), Codes({codes, CodeEnd()}));
    }
    ByteWriter effects;
    // Two zero words, passed as both effect entries.
    effects.U32(0).U32(0);
    g.SetModelEntries(BoneTable(skeleton), effects.Data(), effects.Data());
    return g.Build();
}

// A single part with no bone matrices: the blocks' codes follow one another, each loading the next
// 24 vertices.
Bytes BlockSimpleGeometry(const std::vector<ModelBlock>& blocks)
{
    GeometryWriter g;
    std::vector<GeometryVertex> vertices;
    Bytes offsets;
    Bytes codes;
    for (const ModelBlock& b : blocks) {
        AddBlockVertices(b, &vertices, &offsets);
        codes = Codes({codes, BlockCodes()});
    }
    g.AddVertexArray(vertices);
    g.SetColourOffsets(offsets);
    g.AddSubList(g.AddPart(), ColouredMaterial(), Codes({codes, CodeEnd()}));
    return g.Build();
}

Bytes BlockModelIndex(const std::array<float, 6>& box, uint16_t attributes, const std::vector<int32_t>& keys,
                      const Bytes& geometry, const std::vector<Bytes>& animations,
                      const std::vector<NodeBoxSpec>& nodes)
{
    OffsetTableWriter table;
    for (const Bytes& a : animations) table.Add(a);
    OffsetTableWriter t;
    // The index holds three entries in order: object info, geometry, then the table of animations.
    t.Add(AnimObjectInfo(box, attributes, 1.0f, keys, nodes)).Add(geometry).Add(table);
    return t.Build();
}

void AddTiledFloor(CartridgeSpec* spec, LevelSpec* level, float x0, float z0, float x1, float z1, float tile,
                   const uint8_t light[3], const uint8_t dark[3])
{
    // Model space is z up: a world point (x, 0, z) is stored as (x, z, 0); the normal is up.
    GeometryWriter g;
    std::vector<GeometryVertex> vertices;
    Bytes offsets;
    int32_t quads = 0;
    // Tiles start at x0 and z0 and step by the tile size while below the far edge, so with x0 = 0,
    // x1 = 25, tile = 10 three tiles are made and the last reaches 30.
    for (float z = z0; z < z1; z += tile) {
        for (float x = x0; x < x1; x += tile) {
            // Checkerboard parity from the tile's column plus row: column 1, row 0 is odd and
            // takes the dark colour.
            const bool odd = (static_cast<int32_t>(std::floor((x - x0) / tile)) +
                              static_cast<int32_t>(std::floor((z - z0) / tile))) % 2 != 0;
            const uint8_t* c = odd ? dark : light;
            // Corners follow the same order as a block face, so the same triangle pairs apply.
            const float corners[4][2] = {{x, z}, {x, z + tile}, {x + tile, z}, {x + tile, z + tile}};
            for (const auto& p : corners) {
                GeometryVertex v;
                v.x = static_cast<int16_t>(std::lround(p[0]));
                v.y = static_cast<int16_t>(std::lround(p[1]));
                v.z = 0;
                // The vertex colour is the same for every tile; the light or dark colour is
                // carried only by the offsets.
                v.colour[0] = 0;
                v.colour[1] = 0;
                v.colour[2] = 127;
                vertices.push_back(v);
                offsets.insert(offsets.end(), {static_cast<uint8_t>(c[2] / 2), static_cast<uint8_t>(c[1] / 2),
                                               static_cast<uint8_t>(c[0] / 2), 0});
            }
            ++quads;
        }
    }
    g.AddVertexArray(vertices);
    g.SetColourOffsets(offsets);
    Bytes codes;
    // Quads are loaded eight at a time, 32 slots per load: 20 quads load 32, 32, then 16 vertices.
    for (int32_t first = 0; first < quads; first += 8) {
        const int32_t count = std::min(8, quads - first);
        codes = Codes({codes, CodeLoad(0, static_cast<uint32_t>(4 * count))});
        for (int32_t i = 0; i < count; ++i) {
            // Slot numbers restart at 0 in each batch, matching the fresh load.
            const auto v = static_cast<uint32_t>(4 * i);
            codes = Codes({codes, CodeTrianglePair(v, v + 1, v + 2, v + 1, v + 3, v + 2),
                           CodeTrianglePair(v, v + 2, v + 1, v + 1, v + 2, v + 3)});
        }
    }
    g.AddSubList(g.AddPart(), ColouredMaterial(), Codes({codes, CodeEnd()}));

    ObjectTypeSpec type;
    type.id = 605;
    type.objectIndex = StatObjectIndexWith(g.Build());
    spec->objectTypes.push_back(type);
    IntelligenceSpec scenery;   // class 0 without the collidable bit
    scenery.objectClass = 0;
    scenery.flags = 0x13C;
    scenery.params.assign(64, 0);
    spec->intelligence.push_back(scenery);

    FullStaticSpec floor;
    // Both indexes point at the entries pushed just above, so these lines must follow those
    // push_backs.
    floor.typeIndex = static_cast<uint16_t>(spec->objectTypes.size() - 1);
    floor.attributes = static_cast<uint16_t>(spec->intelligence.size() - 1);
    floor.flags = 0x10;   // no collision
    floor.boxMin[0] = x0;
    floor.boxMin[1] = 0.0f;
    floor.boxMin[2] = z0;
    floor.boxMax[0] = x1;
    // The box is one unit tall, from the floor's height 0 up to 1.
    floor.boxMax[1] = 1.0f;
    floor.boxMax[2] = z1;
    GridSectionSpec section;
    section.full = {floor};
    // A soft light over the middle, so the floor keeps its own colours (a level without light
    // volumes lights its statics from the default direction instead).
    StoredLight soft;
    soft.centre[0] = 0.5f * (x0 + x1);
    // Centred 60 above the floor with half-size 60, the light's box spans heights 0 to 120 and 120
    // units across the floor's middle.
    soft.centre[1] = 60.0f;
    soft.centre[2] = 0.5f * (z0 + z1);
    soft.halfSize[0] = soft.halfSize[1] = soft.halfSize[2] = 60.0f;
    soft.hardness = 0.5f;
    soft.colour[0] = soft.colour[1] = soft.colour[2] = 0.3f;
    section.lights = {soft};
    // One grid cell anchored at x0, z0 whose side is the larger span: a 200 by 100 floor gives a
    // side of 200.
    level->gridBounds = GridBoundsEntry(1, 1, x0, z0, std::max(x1 - x0, z1 - z0), {});
    // Assignment replaces any sections the level already had.
    level->gridSections = {GridSectionEntry(section)};
}

}  // namespace datagen
