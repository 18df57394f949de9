// sample_arenas.cpp -- the sample's fight arenas: the totem arena 7400 (defend the totem for 20
// seconds against the creatures of two generators, six kills to win), the pale watcher's arena
// 7401 (the body and its eleven eyes) and the Queen's arena 7501 (the Queen, her spot, the nest
// and eight pods). Each is a flat floor of 8 x 8 cells of 60 units around the origin with the
// player start at (0, -150) facing the fight; every model animation lasts 10 frames, the pods'
// hatching one firing the boss animation event (22) half-way. The armoured giant's arena 7601 and
// the last fight's arena 7602 are the same kind of floor, wider.
#include "datagen/sample_arenas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "datagen/animation_writer.h"
#include "datagen/attributes.h"
#include "datagen/cartridge.h"
#include "datagen/level_writer.h"
#include "datagen/mesh_builder.h"
#include "datagen/sample_models.h"

namespace datagen {

namespace {

// The small arenas' floors: 8 x 8 cells of 60 units (2048 stored units). The creatures find their
// way over the floor's regions with a search of at most 150 of them: a floor of 128 regions lets
// the spawned creatures find the way to the totem or the player from anywhere in the arena (on a
// floor of 15-unit cells, 2048 regions, the search gives out a few cells away and they wander).
constexpr int32_t CELLS = 8;
constexpr int32_t CELL_STORED = MESH_CELL_STORED * 4;
constexpr float START_X = 0.0f;
constexpr float START_Z = -150.0f;
constexpr float FACING_NORTH_TO_SOUTH = 3.1415927f;   // facing +z, toward the fight

// An arena's floor: a square of `cells` x `cells` cells of `stored` stored units (512: 15 world
// units) around the origin, one group.
MeshSpec ArenaMesh(int32_t cells, int32_t stored = MESH_CELL_STORED)
{
    MeshSpec m;
    m.columns = cells;
    m.rows = cells;
    m.cellStored = stored;
    m.originX = -cells / 2 * stored;
    m.originZ = -cells / 2 * stored;
    m.cellGroups.assign(static_cast<size_t>(cells * cells), 0);
    m.cellFlags.assign(static_cast<size_t>(cells * cells), 0);
    m.cellMasks.assign(static_cast<size_t>(cells * cells), 1);
    m.groups.resize(1);
    m.groups[0].sightRange = 2150.4f;
    return m;
}

float ArenaCell(int32_t stored = MESH_CELL_STORED)
{
    return static_cast<float>(stored) * MESH_UNIT;
}

float ArenaHalf(int32_t cells, int32_t stored = MESH_CELL_STORED)
{
    return static_cast<float>(cells) * ArenaCell(stored) * 0.5f;
}

// The region (first triangle of the cell) under (x, z) on an arena floor of `cells` cells,
// clamped to the floor.
uint16_t ArenaRegion(int32_t cells, float x, float z, int32_t stored = MESH_CELL_STORED)
{
    const float half = ArenaHalf(cells, stored);
    const float cell = ArenaCell(stored);
    const int32_t c = std::clamp(static_cast<int32_t>((x + half) / cell), 0, cells - 1);
    const int32_t r = std::clamp(static_cast<int32_t>((z + half) / cell), 0, cells - 1);
    MeshSpec m;
    m.columns = cells;
    m.rows = cells;
    return static_cast<uint16_t>(MeshRegionIndex(m, c, r, 0));
}

// A 10-frame animation of a two-bone model; with the event, event 22 at frame 5.
Bytes TenFrames(bool event)
{
    AnimationWriter w;
    w.Keys(10).Codec(2);
    for (int32_t b = 0; b < 2; ++b) w.Bone(-1, -1);
    if (event) {
        AnimEventSpec e;
        e.key = 5;
        e.id = 22;
        e.offset = {0.0f, 0.0f, 20.0f};
        w.Event(e);
    }
    return w.Build();
}

// The keys a spawned creature covers ground with: its walk and its run.
constexpr int32_t KEY_WALK = 2000;
constexpr int32_t KEY_RUN = 2010;

// A stride of a two-bone model: a second (16 keys) whose root travels `distance` units forward
// (the model's -y, the way it faces), so that a creature playing it moves by its root motion.
Bytes Stride(float distance)
{
    constexpr int32_t keys = 16;
    std::vector<std::array<float, 3>> root;
    for (int32_t k = 0; k < keys; ++k)
        root.push_back({0.0f, -distance * static_cast<float>(k) / static_cast<float>(keys - 1), 0.0f});
    AnimationWriter w;
    w.Keys(keys).Codec(2);
    w.Bone(0, -1).Bone(-1, -1);
    w.Header(4, 0xFFFF, 1, 1, 15.0f);
    w.Translation(root);
    return w.Build();
}

struct ArenaType {
    int16_t id;
    TypeAttributesBuilder attributes;
    std::vector<int32_t> keys;
    int32_t eventKey = 0;
    bool strides = false;   // the walk and the run travel (a creature that comes on)
};

struct Placed {
    int32_t type;   // position in the arena's types
    float x;
    float z;
    int16_t yaw = 0;   // x pi/32767
};

// The types' records and models (one model per type id) added to the cartridge; their type and
// attribute indices.
struct AddedTypes {
    std::vector<uint16_t> typeIndex;
    std::vector<uint16_t> attributes;
};

// The armoured giant (about 310 high), one skin per part: 0 its legs and trunk; 10 and 11 its
// left arm, 12 and 14 its right arm, 13 its head (the parts that take hits); the stage-0 armour
// 2-4 on the left arm and 6-8 on the right (bronze); the stage-1 armour 1 (breastplate) and 5
// (shoulder yoke); 9 the core that glows through in stage 2.
std::vector<std::vector<ModelBlock>> GiantSkins()
{
    const uint8_t skin[3] = {190, 140, 110};
    const uint8_t bronze[3] = {200, 150, 60};
    std::vector<std::vector<ModelBlock>> parts(15);
    parts[0] = {{20, 20, 0, 130, {110, 95, 85}, 0, -35.0f}, {20, 20, 0, 130, {110, 95, 85}, 0, 35.0f},
                {60, 34, 130, 260, {130, 110, 95}, 0}};
    parts[1] = {{56, 6, 150, 250, {170, 175, 195}, 0, 0.0f, -38.0f}};
    parts[5] = {{76, 40, 258, 272, {150, 150, 175}, 0}};
    parts[9] = {{22, 6, 180, 224, {240, 70, 40}, 0, 0.0f, -38.0f}};
    parts[13] = {{24, 24, 262, 312, {skin[0], skin[1], skin[2]}, 0}};
    for (int32_t side = 0; side < 2; ++side) {
        const float x = side == 0 ? -82.0f : 82.0f;
        const int32_t upper = side == 0 ? 10 : 12;
        const int32_t lower = side == 0 ? 11 : 14;
        const int32_t plate = side == 0 ? 2 : 6;
        parts[static_cast<size_t>(upper)] = {{15, 15, 170, 255, {skin[0], skin[1], skin[2]}, 0, x}};
        parts[static_cast<size_t>(lower)] = {{15, 15, 80, 170, {skin[0], skin[1], skin[2]}, 0, x}};
        const ModelBlock plates[3] = {{19, 19, 200, 250, {bronze[0], bronze[1], bronze[2]}, 0, x},
                                      {19, 19, 100, 150, {bronze[0], bronze[1], bronze[2]}, 0, x},
                                      {24, 24, 248, 270, {bronze[0], bronze[1], bronze[2]}, 0, x}};
        for (int32_t k = 0; k < 3; ++k) parts[static_cast<size_t>(plate + k)] = {plates[k]};
    }
    return parts;
}

// The last boss (about 170 high), one skin per part: 7 its body and head; 1 the core (8 the spent
// core it shows at its end); 0 and 2 its claws (stage 2); 3 and 4 its horns, 5 and 6 its wings
// (stage 1).
std::vector<std::vector<ModelBlock>> LastBossSkins()
{
    const uint8_t hide[3] = {150, 60, 160};
    std::vector<std::vector<ModelBlock>> parts(9);
    parts[7] = {{12, 12, 0, 40, {70, 35, 80}, 0, -20.0f}, {12, 12, 0, 40, {70, 35, 80}, 0, 20.0f},
                {35, 25, 40, 140, {90, 45, 100}, 0}, {18, 18, 140, 165, {110, 55, 120}, 0}};
    parts[1] = {{14, 6, 80, 112, {255, 210, 60}, 0, 0.0f, -26.0f}};
    parts[8] = {{14, 6, 80, 112, {60, 60, 60}, 0, 0.0f, -26.0f}};
    parts[0] = {{12, 12, 50, 130, {hide[0], hide[1], hide[2]}, 0, -50.0f}};
    parts[2] = {{12, 12, 50, 130, {hide[0], hide[1], hide[2]}, 0, 50.0f}};
    parts[3] = {{5, 5, 162, 192, {230, 220, 200}, 0, -12.0f}};
    parts[4] = {{5, 5, 162, 192, {230, 220, 200}, 0, 12.0f}};
    parts[5] = {{30, 3, 90, 160, {120, 40, 60}, 0, -66.0f, 26.0f}};
    parts[6] = {{30, 3, 90, 160, {120, 40, 60}, 0, 66.0f, 26.0f}};
    return parts;
}

// A boss's node boxes: one per block of each drawn part, around the block, placed by the block's
// bone and tested while its part is drawn (node mask 1 << part); the parts a hit on it strikes
// are the part's own and, for the giant's armour, the limb it covers, so a shot into a plate
// hurts the arm beneath. The cull cube about the bone reaches the block's farthest corner.
std::vector<NodeBoxSpec> BossNodes(int16_t id, const std::vector<std::vector<ModelBlock>>& skins)
{
    // The giant's plates: 2-4 on the left arm (upper 10, lower 11), 6-8 on the right (12, 14).
    auto covered = [id](int32_t part) -> uint32_t {
        if (id != 1102) return 0;
        switch (part) {
        case 2:
        case 4: return 1u << 10;
        case 3: return 1u << 11;
        case 6:
        case 8: return 1u << 12;
        case 7: return 1u << 14;
        default: return 0;
        }
    };
    std::vector<NodeBoxSpec> nodes;
    for (size_t part = 0; part < skins.size() && part < 32; ++part) {
        for (const ModelBlock& b : skins[part]) {
            NodeBoxSpec n;
            n.mask = 1u << part;
            n.partMask = n.mask | covered(static_cast<int32_t>(part));
            n.bone = static_cast<int32_t>(b.bone);
            n.box = {b.centreX - b.halfX, b.centreY - b.halfY, b.bottom,
                     b.centreX + b.halfX, b.centreY + b.halfY, b.top};
            n.factor = 0.0f;
            for (float v : n.box) n.factor = std::max(n.factor, std::abs(v));
            nodes.push_back(n);
        }
    }
    return nodes;
}

// The drawn look of the arenas' types: coloured blocks (model -y is the way a model faces), one
// skin per drawn part: the body's second skin is its vulnerable look, the eyes' their open (or,
// for the C eyes, lid) look, the Queen's five skins her five parts. Empty for a type without one.
std::vector<std::vector<ModelBlock>> ArenaSkins(int16_t id)
{
    auto twice = [](const std::vector<ModelBlock>& skin) { return std::vector<std::vector<ModelBlock>>{skin, skin}; };
    auto eye = [](uint8_t r, uint8_t g, uint8_t b) {
        const std::vector<ModelBlock> closed = {{10, 10, 18, 38, {235, 235, 245}, 0}, {5, 11, 24, 32, {r, g, b}, 0}};
        const std::vector<ModelBlock> open = {{12, 12, 16, 40, {255, 250, 250}, 0}, {6, 13, 23, 33, {r, g, b}, 0},
                                              {3, 14, 26, 30, {20, 20, 20}, 0}};
        return std::vector<std::vector<ModelBlock>>{closed, open};
    };
    switch (id) {
    case 300: return twice({{8, 8, 0, 36, {170, 60, 50}, 0}, {6, 6, 36, 48, {220, 180, 150}, 0}});
    case 1613: return twice({{9, 9, 0, 70, {200, 160, 60}, 0}, {16, 16, 70, 82, {250, 220, 90}, 0}});
    case 1605: return twice({{14, 14, 0, 10, {70, 70, 90}, 0}, {6, 6, 10, 24, {80, 230, 230}, 0}});
    case 1104:
        return {{{34, 22, 0, 96, {225, 220, 205}, 0}, {22, 16, 96, 120, {240, 235, 225}, 0}},
                {{34, 22, 0, 96, {240, 150, 150}, 0}, {22, 16, 96, 120, {255, 120, 120}, 0}}};
    case 1108: return eye(40, 80, 220);
    case 1109: return eye(40, 190, 70);
    case 1110:
        return {{{10, 10, 18, 38, {235, 235, 245}, 0}, {5, 11, 24, 32, {230, 200, 30}, 0}},
                {{12, 12, 38, 42, {120, 60, 90}, 0}}};
    case 7401:
    case 7402: return twice({{8, 8, 0, 30, {190, 190, 170}, 0}, {6, 6, 30, 40, {150, 150, 130}, 0}});
    case 1105:
        return {{{24, 26, 10, 44, {120, 40, 140}, 0}},
                {{12, 12, 34, 60, {190, 70, 200}, 0, 0.0f, -30.0f}},
                {{6, 16, 14, 24, {90, 30, 110}, 0, -30.0f, -24.0f}},
                {{20, 24, 6, 36, {160, 120, 60}, 0, 0.0f, 40.0f}},
                {{6, 16, 14, 24, {90, 30, 110}, 0, 30.0f, -24.0f}}};
    case 1111: return twice({{40, 40, 0, 6, {110, 80, 50}, 0}});
    case 1617: return twice({{9, 9, 0, 22, {170, 200, 120}, 0}, {6, 6, 22, 28, {200, 230, 150}, 0}});
    case 707:
    case 708: return twice({{10, 12, 0, 12, {90, 60, 110}, 0}, {5, 5, 12, 18, {130, 90, 160}, 0, 0.0f, -8.0f}});
    case 1102: return GiantSkins();
    case 1107: return LastBossSkins();
    case 1616: return twice({{10, 10, 0, 40, {120, 120, 130}, 0}, {14, 14, 40, 48, {220, 120, 40}, 0}});
    case 1650:
        return {{{6, 6, 0, 120, {90, 80, 70}, 0, -40.0f}, {6, 6, 0, 120, {90, 80, 70}, 0, 40.0f},
                 {34, 4, 0, 112, {150, 60, 40}, 0}},
                {{6, 6, 0, 120, {90, 80, 70}, 0, -40.0f}, {6, 6, 0, 120, {90, 80, 70}, 0, 40.0f}}};
    case 7601:
        return twice({{14, 12, 0, 50, {110, 130, 60}, 0}, {10, 10, 50, 70, {150, 170, 90}, 0, 0.0f, -4.0f}});
    case 7602:
        return twice({{16, 14, 0, 60, {150, 40, 60}, 0}, {11, 11, 60, 84, {210, 70, 90}, 0, 0.0f, -4.0f}});
    case 2500:
    case 2501:
    case 2502:
    case 2503:
    case 2504:
    case 2600:
    case 2601:
    case 2703:
    case 2203:
    case 1702: return twice({{10, 10, 0, 16, {230, 200, 60}, 0}, {6, 6, 16, 22, {250, 250, 200}, 0}});
    default: return {};
    }
}

AddedTypes AddTypes(CartridgeSpec* spec, const std::vector<ArenaType>& types)
{
    const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
    AddedTypes out;
    for (const ArenaType& t : types) {
        out.attributes.push_back(static_cast<uint16_t>(spec->intelligence.size()));
        spec->intelligence.push_back(t.attributes.Spec());
        auto known = std::find_if(spec->objectTypes.begin(), spec->objectTypes.end(),
                                  [&](const ObjectTypeSpec& o) { return o.id == t.id; });
        if (known != spec->objectTypes.end()) {
            out.typeIndex.push_back(static_cast<uint16_t>(known - spec->objectTypes.begin()));
            continue;
        }
        std::vector<int32_t> keys = t.keys;
        std::sort(keys.begin(), keys.end());
        std::vector<Bytes> animations;
        for (int32_t k : keys) {
            if (t.strides && k == KEY_WALK) animations.push_back(Stride(30.0f));
            else if (t.strides && k == KEY_RUN) animations.push_back(Stride(60.0f));
            else animations.push_back(TenFrames(k == t.eventKey));
        }
        ObjectTypeSpec o;
        o.id = t.id;
        const std::vector<std::vector<ModelBlock>> skins = ArenaSkins(t.id);
        if (skins.empty()) {
            o.objectIndex = AnimObjectIndex(box, out.attributes.back(), 1.0f, keys, BoneChain(2), animations);
        } else {
            // The model's box in its own space (z up), around its blocks: the box the frame
            // lists, the view and the shots test.
            std::array<float, 6> blocks = {-10.0f, -10.0f, 0.0f, 10.0f, 10.0f, 50.0f};
            for (const auto& skin : skins) {
                for (const ModelBlock& b : skin) {
                    blocks[0] = std::min(blocks[0], b.centreX - b.halfX);
                    blocks[1] = std::min(blocks[1], b.centreY - b.halfY);
                    blocks[2] = std::min(blocks[2], b.bottom);
                    blocks[3] = std::max(blocks[3], b.centreX + b.halfX);
                    blocks[4] = std::max(blocks[4], b.centreY + b.halfY);
                    blocks[5] = std::max(blocks[5], b.top);
                }
            }
            // The bosses are hurt part by part: their shots strike node boxes.
            const bool parts = t.id == 1102 || t.id == 1107;
            o.objectIndex = BlockModelIndex(blocks, out.attributes.back(), keys, BlockModelGeometry(skins), animations,
                                            parts ? BossNodes(t.id, skins) : std::vector<NodeBoxSpec>{});
        }
        out.typeIndex.push_back(static_cast<uint16_t>(spec->objectTypes.size()));
        spec->objectTypes.push_back(o);
    }
    return out;
}

// An arena level's frame: the floor's size in cells, the player start (position and yaw in
// radians, also the warp destination's) and whether the floor is drawn as tiles; a wide floor's
// cell side (stored units), its tiles' side and its far haze.
struct ArenaLevel {
    int32_t levelId;
    const char* name;
    int32_t cells = CELLS;
    float startX = START_X;
    float startZ = START_Z;
    float startYaw = FACING_NORTH_TO_SOUTH;
    bool tiledFloor = true;
    int32_t cellStored = CELL_STORED;
    float tile = 30.0f;
    bool haze = false;
};

// One arena level with the player start and the placed types (the types only named, such as
// minions and pickups, are added without a row), and its warp destination.
void AddArena(CartridgeSpec* spec, std::vector<WarpDestSpec>* dests, const ArenaLevel& arena,
              const std::vector<ArenaType>& types, const std::vector<Placed>& places)
{
    const AddedTypes added = AddTypes(spec, types);
    InstanceRow start;
    start.position[0] = arena.startX;
    start.position[2] = arena.startZ;
    start.typeIndex = 0;   // the player (type 11, record 0)
    start.typeId = 11;
    start.region = ArenaRegion(arena.cells, arena.startX, arena.startZ, arena.cellStored);
    std::vector<InstanceRow> rows = {start};
    for (const Placed& p : places) {
        InstanceRow r;
        r.position[0] = p.x;
        r.position[2] = p.z;
        r.typeIndex = added.typeIndex[static_cast<size_t>(p.type)];
        r.typeId = static_cast<uint16_t>(types[static_cast<size_t>(p.type)].id);
        r.attributes = added.attributes[static_cast<size_t>(p.type)];
        r.region = ArenaRegion(arena.cells, p.x, p.z, arena.cellStored);
        r.yaw = p.yaw;
        r.flags = 0x1;
        rows.push_back(r);
    }
    LevelSpec level;
    level.name = arena.name;
    MeshSpec mesh = ArenaMesh(arena.cells, arena.cellStored);
    if (arena.haze) {
        // A clear evening haze that lets the view reach across a wide arena (the default far
        // plane, 1024, would hide its drop spots, doors and spawn points).
        MeshGroupInfo& g = mesh.groups[0];
        g.fogRecord = 1;
        const uint8_t haze[4] = {70, 80, 110, 255};
        std::copy(haze, haze + 4, g.fogColour);
        g.fogNear = 3000;
        g.fogFar = 6000.0f;
    }
    level.collision = BuildCollisionEntry(mesh);
    level.animatedInstances = AnimatedInstancesEntry(rows);
    if (arena.tiledFloor) {
        // A floor of tiles the size of the arena (30 units, or the wide arenas' flagstones).
        const float half = ArenaHalf(arena.cells, arena.cellStored);
        const uint8_t light[3] = {150, 140, 120}, dark[3] = {100, 95, 85};
        AddTiledFloor(spec, &level, -half, -half, half, half, arena.tile, light, dark);
    }
    WarpDestSpec d;
    d.key = arena.levelId;
    d.position[0] = arena.startX;
    d.position[2] = arena.startZ;
    d.yaw = arena.startYaw;
    d.levelSlot = static_cast<uint16_t>(spec->levels.size());
    d.region = static_cast<int16_t>(start.region);
    spec->levels.push_back(level);
    dests->push_back(d);
}

// The keys of the arenas' creatures that others spawn (the totem's runners, the watcher's and the
// Queen's minions): idle, walk, run and a blow, so they are posed, drawn and move as they come on.
const std::vector<int32_t> kMinionKeys = {1, KEY_WALK, KEY_RUN, 4000};

TypeAttributesBuilder Creature(int16_t word = 0)
{
    TypeAttributesBuilder b(1);
    if (word) b.TypeWord(word);
    return b;
}

// The creature record's animation masks (ground variant 1 of each: keys 1, 2010, 2000 and 4000)
// and its melee reach.
constexpr int32_t MINION_MASK_IDLE = 118;
constexpr int32_t MINION_MASK_RUN = 120;
constexpr int32_t MINION_MASK_WALK = 122;
constexpr int32_t MINION_MASK_MELEE = 126;
constexpr int32_t MINION_MELEE_REACH = 76;

// A spawned creature that comes on: a chaser on the ground (behaviour kind 1; a creature of kind
// 0 stands where it spawned), alert from the start (no calm flag), idling, walking and running
// with the strides of its model and striking at what it reaches within 80 units; its body is 24
// wide and 48 tall, about its model's size, so that a wave finds its way round the first to arrive.
// It chooses its goal as every chaser does: the nearest of the totem and the player it sees.
TypeAttributesBuilder Minion(int16_t word)
{
    TypeAttributesBuilder b = Creature(word);
    b.Kinds(1, 0, 0);
    for (int32_t mask : {MINION_MASK_IDLE, MINION_MASK_RUN, MINION_MASK_WALK, MINION_MASK_MELEE}) b.Mask(mask, 0x1);
    b.Float(MINION_MELEE_REACH, 80.0f).Size(12.0f, 48.0f);
    return b;
}

// 7400: the totem (1613) in the middle, two generators of creatures (type 300) to its left and
// right, switched on by the totem; 20 seconds, two creatures sent at the player, a quota of six.
void AddTotemArena(CartridgeSpec* spec, std::vector<WarpDestSpec>* dests)
{
    constexpr int16_t RUNNER = 300;
    std::vector<ArenaType> types = {{RUNNER, Minion(RUNNER), kMinionKeys, 0, true}};
    const AddedTypes runner = AddTypes(spec, types);
    TypeAttributesBuilder totem(7);
    totem.Word(TOTEM_TIME, 20).Short(TOTEM_AT_PLAYER, 2).Short(TOTEM_KILLS, 6);
    TypeAttributesBuilder generator(3);
    generator.Short(GENERATOR_COUNT, 8)
        .Short(GENERATOR_MOST_ALIVE, 3)
        .Float(GENERATOR_WAIT_MIN, 30.0f)
        .Float(GENERATOR_WAIT_MAX, 45.0f)
        .Short(GENERATOR_TYPE, static_cast<int16_t>(runner.typeIndex[0]))
        .Short(GENERATOR_ATTRIBUTES, static_cast<int16_t>(runner.attributes[0]));
    types = {{1613, totem, {21300, 21301, 21302, 21303}}, {1605, generator, kGeneratorModelKeys}};
    AddArena(spec, dests, {7400, "sample totem arena"}, types, {{0, 0.0f, 50.0f}, {1, -150.0f, 150.0f}, {1, 150.0f, 150.0f}});
}

// 7401: the pale watcher's body (1104) at the back, its four A eyes, four B eyes and three C
// eyes in rows in front of it; the minions 7401 and 7402.
void AddEyeArena(CartridgeSpec* spec, std::vector<WarpDestSpec>* dests)
{
    std::vector<int32_t> body, eye;
    for (int32_t k = 23000; k <= 23060; k += 10) body.push_back(k);
    body.insert(body.end(), {23051, 23052});
    for (int32_t k = 23100; k <= 23160; k += 10) eye.push_back(k);
    const std::vector<ArenaType> types = {{1104, Creature(), body},
                                          {1108, Creature(), eye},
                                          {1109, Creature(), eye},
                                          {1110, Creature(), eye},
                                          {7401, Minion(7401), kMinionKeys, 0, true},
                                          {7402, Minion(7402), kMinionKeys, 0, true}};
    std::vector<Placed> places = {{0, 0.0f, 150.0f}};
    for (int32_t i = 0; i < 4; ++i) places.push_back({1, -150.0f + 100.0f * static_cast<float>(i), 100.0f});
    for (int32_t i = 0; i < 4; ++i) places.push_back({2, -150.0f + 100.0f * static_cast<float>(i), 50.0f});
    for (int32_t i = 0; i < 3; ++i) places.push_back({3, -100.0f + 100.0f * static_cast<float>(i), 0.0f});
    AddArena(spec, dests, {7401, "sample eye arena"}, types, places);
}

// 7501: the Queen (1105) off the centre, her spot (a 1105 prop) and the nest (1111) at the centre,
// eight pods (1617) in a row between her and the player; the minions 707 and 708.
void AddQueenArena(CartridgeSpec* spec, std::vector<WarpDestSpec>* dests)
{
    TypeAttributesBuilder spot(9);
    spot.TypeWord(7501);
    TypeAttributesBuilder nest(9);
    nest.TypeWord(7501);
    TypeAttributesBuilder pod(10);
    pod.TypeWord(7501);
    const std::vector<int32_t> queen = {2010, 2030, 2040, 4001, 4002, 4100, 4300, 4400,
                                        4401, 4402, 7000, 7001, 8000, 8100, 9000, 9400};
    const std::vector<ArenaType> types = {{1105, Creature(), queen},
                                          {1105, spot, {9400}},
                                          {1111, nest, {23210, 23220, 23230, 23260}},
                                          {1617, pod, kSwitchModelKeys, 21020},
                                          {707, Minion(7501), kMinionKeys, 0, true},
                                          {708, Minion(7502), kMinionKeys, 0, true}};
    std::vector<Placed> places = {{0, 60.0f, 120.0f}, {1, 0.0f, 0.0f}, {2, 0.0f, 0.0f}};
    for (int32_t i = 0; i < 8; ++i)
        places.push_back({3, -200.0f + 50.0f * static_cast<float>(i), 100.0f + 10.0f * static_cast<float>(i)});
    AddArena(spec, dests, {7501, "sample queen arena"}, types, places);
}

// ---- The wide arenas 7601 (the armoured giant) and 7602 (the last fight) ----------------------------
// Both fights reach across thousands of units (drop spots at up to 2938.88, rain, flights, the
// pickup points and the minions' spawn points near z 2877), so their floors reach +-3000: 100 x 100 cells of 60 units. The stored
// regions name their corners and neighbours in 16 bits, so a floor of 15-unit cells could not be
// wider than about +-1350.
constexpr int32_t WIDE_CELLS = 100;
constexpr int32_t WIDE_CELL_STORED = MESH_CELL_STORED * 4;
constexpr int16_t ROW_FACING_SOUTH = 32767;   // a placed row's yaw of pi: facing +z

// A wide arena's frame: its floor of 250-unit flagstones and its haze, the player start.
ArenaLevel WideLevel(int32_t levelId, const char* name, float startX, float startZ, float startYaw)
{
    ArenaLevel a{levelId, name, WIDE_CELLS, startX, startZ, startYaw};
    a.cellStored = WIDE_CELL_STORED;
    a.tile = 250.0f;
    a.haze = true;
    return a;
}

// The pickups a fight drops, as simple objects of their own ids.
void AddPickupTypes(std::vector<ArenaType>* types, std::initializer_list<int16_t> ids)
{
    for (int16_t id : ids) types->push_back({id, TypeAttributesBuilder(8), {}});
}

// 7601: the giant (1102) north of the centre facing the player, six arena objects (switches 1616
// keyed 7601) in a row in front of it, the gate (a 1616 keyed 7602) between them and the giant,
// its four props (1102, the cut-scenes' stand-ins) out of the way behind it; the minion 7601 and
// the pickups it drops. The player starts 800 from the giant on the far side of the centre,
// facing it, so the giant and the pickups it drops around the centre are in view.
void AddGiantArena(CartridgeSpec* spec, std::vector<WarpDestSpec>* dests)
{
    std::vector<int32_t> giant;
    for (int32_t k = 22010; k <= 22230; k += 10) giant.push_back(k);
    giant.push_back(22075);
    TypeAttributesBuilder object(10);
    object.TypeWord(7601);
    TypeAttributesBuilder gate(10);
    gate.TypeWord(7602);
    std::vector<ArenaType> types = {{1102, Creature(), giant},
                                    {1616, object, kSwitchModelKeys},
                                    {1616, gate, kSwitchModelKeys},
                                    {1102, TypeAttributesBuilder(9), {22190}},
                                    {7601, Creature(7601), {}}};
    AddPickupTypes(&types, {2500, 2501, 2502, 2503, 2504, 2600, 2601, 2703, 1701, 1702});
    std::vector<Placed> places = {{0, 0.0f, 300.0f, ROW_FACING_SOUTH}};
    for (int32_t i = 0; i < 6; ++i) places.push_back({1, -300.0f + 100.0f * static_cast<float>(i), 700.0f});
    places.push_back({2, 0.0f, 600.0f});
    for (int32_t i = 0; i < 4; ++i) places.push_back({3, -900.0f + 600.0f * static_cast<float>(i), -600.0f});
    AddArena(spec, dests, WideLevel(7601, "sample giant arena", 0.0f, 1100.0f, 0.0f), types, places);
}

// 7602: the last boss (1107) in the middle with its prop (1107) beside it, the devices (1650)
// keyed 200, 201 and 204 in a row to the south (204 bursts with each wave), the minions' doors
// 202 and 203 just behind their spawn points at the far end; the minion 7602 and the pickups.
// The minion comes on like the other arenas' minions (a chaser that runs at the player and can be
// shot down), so that a player can clear the waves the boss waits for before it fights.
// The player starts 300 north of the boss, facing it and the doors beyond.
void AddFinalArena(CartridgeSpec* spec, std::vector<WarpDestSpec>* dests)
{
    const std::vector<int32_t> boss = {1,    2,    5,    1000, 2010, 2031, 2032, 2111, 2112, 4000,
                                       4010, 4011, 4012, 4013, 4300, 4301, 6000, 7000, 9000, 9200};
    std::vector<ArenaType> types = {{1107, Creature(), boss},
                                    {1107, TypeAttributesBuilder(9), {1}},
                                    {7602, Minion(7602), kMinionKeys, 0, true}};
    for (int16_t key = 200; key <= 204; ++key) {
        TypeAttributesBuilder device(6);
        device.TypeWord(key);
        types.push_back({1650, device, kDeviceModelKeys});
    }
    AddPickupTypes(&types, {2500, 2502, 2503, 2600, 2203, 1702});
    std::vector<Placed> places = {{0, 0.0f, 0.0f}, {1, 300.0f, 300.0f}};
    const float devices[5][2] = {{-400.0f, 600.0f}, {400.0f, 600.0f}, {1670.0f, 2950.0f}, {-1700.0f, 2980.0f},
                                 {0.0f, 600.0f}};
    for (int32_t i = 0; i < 5; ++i) places.push_back({3 + i, devices[i][0], devices[i][1]});
    AddArena(spec, dests, WideLevel(7602, "sample final arena", 0.0f, -300.0f, FACING_NORTH_TO_SOUTH), types, places);
}
}  // namespace

void AddSampleArenas(CartridgeSpec* spec, const WarpDestSpec& home, std::vector<WarpDestSpec>* dests)
{
    AddTotemArena(spec, dests);
    AddEyeArena(spec, dests);
    AddQueenArena(spec, dests);
    // The fights' ends warp home to the hub.
    for (int32_t key : {4999, 5999}) {
        WarpDestSpec d = home;
        d.key = key;
        dests->push_back(d);
    }
    // The giant's and the last fight's arenas; their ends warp home too.
    AddGiantArena(spec, dests);
    AddFinalArena(spec, dests);
    for (int32_t key : {6999, 8000}) {
        WarpDestSpec d = home;
        d.key = key;
        dests->push_back(d);
    }
}

}  // namespace datagen
