// level_writer.h -- writers of a level's stored tables and of object models: animated
// instances, links (level events), level paths, grid bounds and grid sections (static and grid
// objects, lights), warp destinations, and the object indexes of animated, static and simple
// models. Each has the defects a reader must refuse.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "datagen/animation_writer.h"
#include "datagen/light_writer.h"
#include "datagen/writer.h"

namespace datagen {

// ---- Animated instances -----------------------------------------------------------------------
struct InstanceRow {
    int32_t word0 = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    uint16_t typeIndex = 0;
    uint16_t typeId = 0;
    uint16_t region = 0xFFFF;
    uint16_t attributes = 0;
    int16_t yaw = 0;                  // x pi/32767
    uint8_t flags = 0;
    uint8_t path = 255;
};
Bytes InstanceRowBytes(const InstanceRow& row);
// A plane table of 40-byte rows; recordSize other than 40 writes a bad table.
Bytes AnimatedInstancesEntry(const std::vector<InstanceRow>& rows, uint32_t recordSize = 40);

// ---- Links ------------------------------------------------------------------------------------
struct EventSpec {
    uint32_t triggerMask = 0;
    uint16_t targetInstance = 0;
    uint16_t value = 0;
    uint16_t cinemaKey = 0;
    uint16_t levelSlot = 0;
    uint16_t delay = 0;               // short float seconds
    uint8_t state = 0x1;
    uint8_t linkGroup = 0;
    uint8_t message = 0;
    uint8_t kind = 0;
    uint8_t variant = 0;
    uint8_t persistentBit = 0;
};
Bytes LevelEventBytes(const EventSpec& e);
struct LinkSpec {
    int32_t key = 0;
    EventSpec event;
};
struct LinksFaults {
    bool unsortedKeys = false;        // instance keys written in descending order
    bool countMismatch = false;       // one instance key more than events
};
// {0 instance keys, 1 instance events, 2 region keys, 3 region events}; links sorted by key.
Bytes LinksEntry(std::vector<LinkSpec> instance, std::vector<LinkSpec> region, const LinksFaults& faults = {});

// ---- Level paths ------------------------------------------------------------------------------
struct PathPointSpec {
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t region = -1;
    float angle = 0.0f;
    int32_t word5 = 0;
    int32_t word6 = 0;
};
// One entry per path {0 header (8 bytes: s16 end mode, s16 point count), 1 record table of 28-byte
// points}; pointSize other than 28 writes bad point tables; end modes 0 when not given.
Bytes LevelPathsEntry(const std::vector<std::vector<PathPointSpec>>& paths, uint32_t pointSize = 28,
                      const std::vector<int16_t>& endModes = {});

// ---- Grid -------------------------------------------------------------------------------------
struct CompactStaticSpec {
    uint32_t mask = 1;
    float scale = 1.0f;
    int16_t typeIndex = 0;
    uint16_t region = 0xFFFF;
    uint16_t flags = 0;
    uint16_t attributes = 0;
    int16_t y = 0;                    // x 5.12
    int8_t box[6] = {-5, 5, 0, 10, -5, 5};   // min x, max x, min y, max y, min z, max z (x 10.24)
    uint8_t placement = 0;            // quarter turns, 0x10 negate x, 0x20 negate z
    uint8_t x = 0;                    // grid steps
    uint8_t z = 0;
};
Bytes CompactStaticBytes(const CompactStaticSpec& s);

struct FullStaticSpec {
    uint32_t mask = 1;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float boxMin[3] = {-50.0f, 0.0f, -50.0f};
    float boxMax[3] = {50.0f, 100.0f, 50.0f};
    uint16_t typeIndex = 0;
    uint16_t region = 0xFFFF;
    uint16_t attributes = 0;
    uint8_t flags = 0;
    int8_t quat[4] = {0, 0, 0, 127};
};
Bytes FullStaticBytes(const FullStaticSpec& s);

struct GridObjectSpec {
    uint32_t mask = 1;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float halfSize = 40.0f;
    uint16_t typeIndex = 0;
    uint16_t region = 0xFFFF;
    uint16_t flags = 0;
    uint16_t persistentIndex = 0;
    uint16_t attributes = 0xFFFF;
    int8_t yaw = 0;                   // x 2 pi / 254
};
Bytes GridObjectBytes(const GridObjectSpec& s);

struct GridSectionSpec {
    std::vector<CompactStaticSpec> compact;
    std::vector<FullStaticSpec> full;
    std::vector<GridObjectSpec> objects;
    std::vector<StoredLight> lights;
    int32_t badRecordSizePart = -1;   // part 0..3 written with records 4 bytes longer
};
Bytes GridSectionEntry(const GridSectionSpec& spec);

// Columns and rows of equal cells of size cellSize from (originX, originZ); empty lists the
// cells without a section (row-major index).
Bytes GridBoundsEntry(int32_t columns, int32_t rows, float originX, float originZ, float cellSize,
                      const std::vector<int32_t>& emptyCells, bool badCellCount = false);
// The same grid whose cells' bounds also reach over what their sections hold (section n is cell
// n's; a cell past the list, or listed in empty, has none): the game fetches a section only while
// its cell's bounds meet a view, so a static standing out of its cell (scenery spanning a level)
// is drawn from wherever it is seen. A column's edges (and a row's) are its cells' lowest and
// highest.
Bytes GridBoundsEntry(int32_t columns, int32_t rows, float originX, float originZ, float cellSize,
                      const std::vector<int32_t>& emptyCells, const std::vector<GridSectionSpec>& sections);
// The x-z reach (min x, min z, max x, max z) of a section's statics and grid objects as the game
// places them; false when it holds none.
bool GridSectionReach(const GridSectionSpec& section, float reach[4]);

// ---- Sky layers -------------------------------------------------------------------------------
// One 44-byte record of a level's sky-layers block (entry 6).
struct SkyLayerSpec {
    int16_t texture = 0;              // texture-set id; 0 never shows
    uint8_t primary[3] = {255, 255, 255};
    uint8_t environment[3] = {0, 0, 0};
    float scrollSpeed = 0.0f;
    float textureScale = 1.0f;
    float animationSpeed = 0.0f;
    float baseHeight = 0.0f;
    float fadeDistance = 0.0f;
    float cameraFollow = 0.0f;
    float fadeRate = 0.1f;
    uint8_t maxAlpha = 255;
    uint8_t flags = 0;                // 1 the height follows the camera, 2 the floor
};
Bytes SkyLayerRecordBytes(const SkyLayerSpec& layer);
// {uint32 44, uint32 count, records}; a claimed count is written instead of the records' number.
Bytes SkyLayersEntry(const std::vector<SkyLayerSpec>& layers, std::optional<int32_t> claimedCount = std::nullopt);

// ---- Warp destinations ------------------------------------------------------------------------
struct WarpDestSpec {
    int32_t key = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;
    uint16_t levelSlot = 0;
    int16_t region = -1;
};
// {0 key table, 1 record table of 20-byte records}, sorted by key.
Bytes WarpDestsEntry(std::vector<WarpDestSpec> dests);

// ---- Object models ----------------------------------------------------------------------------
// A bone of a model: its box (eight corners in model space are written from min and max), parent
// (-1 at the root), flags, material, part mask and child list.
struct BoneSpec {
    float min[3] = {-10.0f, -10.0f, -10.0f};
    float max[3] = {10.0f, 10.0f, 10.0f};
    int8_t parent = -1;
    uint8_t flags = 0;
    uint8_t material = 0;
    uint32_t partMask = 1;
    std::vector<int32_t> children;
    float multiplier = 1.0f;   // the damage multiplier of a hit on the bone's part (byte 104)
};
// Entry 3 of "anim geometry": one table per bone {0 child list {int32, count, indices}, 1 the
// 112-byte bone record}.
Bytes BoneTable(const std::vector<BoneSpec>& bones);
// A chain of n bones: bone i's box centred 30 x i up the model's z axis, parent i - 1, part mask
// 1 << (i & 1); the root's material is 7.
std::vector<BoneSpec> BoneChain(int32_t n);
// The geometry of a model: one vertex array of a box and one part (two skins: parts 0 and 1 for
// animated models, which load matrix 0 of their pose first), with the bone table of a chain of
// `bones` bones for animated models and an empty effect-point list (entry 4). topVertexFlags:
// the flag word of the box's four top vertices (0x70 makes their colours follow the colour wave);
// materialFlags: the flags of its material (MODEL_UNLIT for a static drawn with pre-lit colours).
Bytes ModelGeometry(int32_t bones, uint16_t topVertexFlags = 0, uint32_t materialFlags = 0);
// The same with the given skeleton (none: a model without bones).
Bytes ModelGeometry(const std::vector<BoneSpec>& skeleton, uint16_t topVertexFlags = 0, uint32_t materialFlags = 0);
// The material flag of a model drawn with its vertex colours, without the frame's lights.
inline constexpr uint32_t MODEL_UNLIT = 0x40;
// A model node's collision box (a 112-byte record of the node table): the mask tested against
// the actor's node mask (+0), the size factor (+4), the bone whose matrix places it (+8), its box
// (+12, six floats). A struck node is the hit part of the damage it takes, read as a bone record
// is: so its last bytes are laid out as a bone record's: the part's flags at byte 101 (bits 0-1
// kind, bit 2 side), its material at 102, the damage multiplier (f32) at 104 and the model parts
// it stands for at 108.
struct NodeBoxSpec {
    uint32_t mask = 1;
    float factor = 10.0f;
    int32_t bone = 0;
    std::array<float, 6> box = {-10.0f, -10.0f, -10.0f, 10.0f, 10.0f, 10.0f};
    uint8_t flags = 0;
    uint8_t material = 0;
    float multiplier = 1.0f;
    uint32_t partMask = 1;
};
// "anim object info": {0 the 32-byte model info (local box, attributes index at +28, scale short
// float at +30), 1 the sorted animation key table}; with node boxes also 2 (empty) and 3 the node
// table {112, count, records}.
// The head-look bones of a model's info (bytes 24-26): first and last bone, and the bones the
// turn spreads over (0: none).
struct LookRangeSpec {
    int8_t first = 0;
    int8_t last = 0;
    uint8_t bones = 0;
};
Bytes AnimObjectInfo(const std::array<float, 6>& box, uint16_t attributes, float scale,
                     const std::vector<int32_t>& animationKeys, const std::vector<NodeBoxSpec>& nodes = {},
                     const LookRangeSpec& look = {});
// A still animation of two keys: every bone of a model of `bones` bones keeps its rest place
// (no translation, no turn), looping without events.
Bytes StillAnimation(int32_t bones);
// "anim object index" {0 info, 1 geometry, 2 animations index (one still animation per key)}.
Bytes AnimObjectIndex(const std::array<float, 6>& box, uint16_t attributes, float scale,
                      const std::vector<int32_t>& animationKeys, int32_t bones = 2,
                      const std::vector<NodeBoxSpec>& nodes = {}, const LookRangeSpec& look = {});
// The same with a skeleton and stored animations (AnimationWriter), one per key; keys past the
// animations given get still ones.
Bytes AnimObjectIndex(const std::array<float, 6>& box, uint16_t attributes, float scale,
                      const std::vector<int32_t>& animationKeys, const std::vector<BoneSpec>& skeleton,
                      const std::vector<Bytes>& animations);
// A world object's model: two bones, one animation per key (ascending), the first of
// firstKeyCount keys (one a tick) and the others still ones of two keys.
Bytes WorldObjectModelIndex(const std::array<float, 6>& box, uint16_t attributes, const std::vector<int32_t>& keys,
                            int32_t firstKeyCount = 20);
// The keys of each world object class's model.
inline const std::vector<int32_t> kSwitchModelKeys = {21010, 21020};
inline const std::vector<int32_t> kDeviceModelKeys = {21010, 21020};
inline const std::vector<int32_t> kPlatformModelKeys = {21100, 21110, 21120, 21130, 21140};
inline const std::vector<int32_t> kGeneratorModelKeys = {21200, 21210};
inline const std::vector<int32_t> kDestructibleModelKeys = {21300};
inline const std::vector<int32_t> kTurretModelKeys = {12100, 12110, 12120};
// "stat object index" {0, 1 geometry, 2, 3 static events (none)}; "simp object index" {0, 1 geometry}.
Bytes StatObjectIndex();
// A static model with static events: 28-byte records {u16 key, u16 event id, s16 bone, 2 bytes,
// model-space offset x, y, z, parameters 1 and 2}.
struct StaticEventSpec {
    uint16_t id = 0;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    int32_t parameter1 = 0;
    int32_t parameter2 = 0;
};
Bytes StatObjectIndex(const std::vector<StaticEventSpec>& events, uint16_t topVertexFlags = 0,
                      uint32_t materialFlags = 0);
// A "stat object index" whose geometry is the given stored geometry.
Bytes StatObjectIndexWith(const Bytes& geometry);

// A crate's "stat geometry": a box half wide and twice half high on its base, each face a
// triangle pair facing out, in one collision list with the given flags (0x4 double-sided, 0x280
// walked only for material 9). The faults write lists the geometry expansion refuses.
enum class CrateFault { None, SlotPast32, LoadPastArray, NoEnd };
Bytes CrateGeometry(int16_t half, uint32_t listFlags, CrateFault fault = CrateFault::None);
Bytes SimpObjectIndex();

}  // namespace datagen
