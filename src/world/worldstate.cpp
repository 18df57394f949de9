// worldstate.cpp -- the world context, the run-long table reads of the game data, the level
// light rule and the world state's accessors.
#include "actors/particles.h"
#include "world/worldstate.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/report.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "pads/rumble.h"
#include "world/persist.h"
#include "world/worldhooks.h"

// The single world context that holds the state, the persistent bit arrays and the collision mesh;
// the names below are references into its fields, so WorldContextReset clearing the context clears
// what each of them reads as well.
WorldContext g_WorldContext;
WorldState& g_WorldState = g_WorldContext.state;
// Array references keep the fixed sizes, so code taking g_PersistentBitsA or g_PersistentBitsB
// still sees PERSISTENT_A_SIZE or PERSISTENT_B_SIZE bytes and writes land in the context.
uint8_t (&g_PersistentBitsA)[PERSISTENT_A_SIZE] = g_WorldContext.persistentBitsA;
uint8_t (&g_PersistentBitsB)[PERSISTENT_B_SIZE] = g_WorldContext.persistentBitsB;
// Reference to the pointer field, not a copy, so setting g_CollisionRegions or
// g_CollisionRegionCount changes the mesh that RegionByIndex and RegionIndexOf read.
CollisionRegion*& g_CollisionRegions = g_WorldContext.mesh.regions;
int32_t& g_CollisionRegionCount = g_WorldContext.mesh.regionCount;

namespace {

// Null until WorldSetReportHandler is called; WorldReport passes whatever is held here to
// ReportLine on each call.
WorldReportHandler s_ReportHandler = nullptr;

// Writes each colour twice, into the working channel and its copy, so both start equal for every
// channel.
void SetLightColours(StaticLightSet* set, const uint8_t ambient[3], const uint8_t directional[3])
{
    for (int32_t i = 0; i < 3; ++i) {
        set->ambient[i] = set->ambientCopy[i] = ambient[i];
        set->directional[i] = set->directionalCopy[i] = directional[i];
    }
}

// Rebuilds the default light set from nothing: the struct is zeroed first, then the fixed colours
// and direction are written, so fields not set here read 0.
void SetDefaultLights()
{
    static const uint8_t kAmbient[3] = {56, 56, 56};
    static const uint8_t kDirectional[3] = {255, 255, 255};
    g_DefaultLightSet = StaticLightSet{};
    SetLightColours(&g_DefaultLightSet, kAmbient, kDirectional);
    g_DefaultLightSet.direction[0] = -42;
    g_DefaultLightSet.direction[1] = 30;
    g_DefaultLightSet.direction[2] = -36;
}

// Entry i of an image table whose words are in memory; false (reported) when it is bad.
bool EntryPlace(ByteView words, uint32_t tableAddress, int32_t i, const char* name, uint32_t* address,
                uint32_t* size)
{
    // FileTableEntryChecked fills address and size on success; on failure the table's name, the
    // entry and the table address go to the report and the caller gets false.
    if (FileTableEntryChecked(words, tableAddress, i, address, size)) return true;
    WorldReport("Bad data table \"%s\": no entry %d of the table at 0x%08X", name, i, tableAddress);
    return false;
}

// Fetches an entry whole (synchronously); an empty entry leaves the table empty.
bool LoadEntry(ByteView root, uint32_t rootAddress, int32_t i, const char* name, PostLoadRoutine routine,
               LoadedTable* out)
{
    *out = LoadedTable{};
    // The outputs start cleared, so on any failure the caller is left with an empty LoadedTable
    // and no block to free.
    uint32_t address = 0;
    uint32_t size = 0;
    if (!EntryPlace(root, rootAddress, i, name, &address, &size)) return false;
    // A zero-size entry is not an error: the table stays empty and true is returned, so callers
    // must test the view's data before reading.
    if (size == 0) return true;
    // The name goes along with the request and appears in the report when no block or no data
    // comes back.
    CacheBlock* block = CacheRequest(address, size, TABLE_REQUEST_FLAGS, nullptr, routine, name, 1);
    if (!block || !block->data) {
        WorldReport("Cannot load \"%s\" at 0x%08X", name, address);
        return false;
    }
    // The caller now owns the block and frees it with CacheFree; ReleaseGameDataTables does this
    // for the run-long tables.
    out->block = block;
    out->view = ByteView{block->data, block->size};
    return true;
}

// Fetches the count and offset words of an entry that is itself an offset table.
bool LoadIndex(ByteView root, uint32_t rootAddress, int32_t i, const char* name, uint32_t* tableAddress,
               LoadedTable* out)
{
    *out = LoadedTable{};
    *tableAddress = 0;
    // Same place lookup as LoadEntry, but the entry is read as an offset table rather than raw
    // bytes.
    uint32_t address = 0;
    uint32_t size = 0;
    if (!EntryPlace(root, rootAddress, i, name, &address, &size)) return false;
    // Fewer than 8 bytes cannot hold the table's header words, so such an entry is reported and
    // refused before any read.
    if (size < 8) {
        WorldReport("Bad data table \"%s\": %u bytes at 0x%08X", name, size, address);
        return false;
    }
    const uint8_t* words = nullptr;
    // CacheReadTable sets words to the table's first word; null means the read failed and nothing
    // is held.
    CacheBlock* block = CacheReadTable(&words, address, name);
    if (!block) return false;
    const ByteView view{words, block->size};
    // A negative count marks a table whose words do not parse; the block is given back here so a
    // refused table holds no memory.
    if (TableCount(view) < 0) {
        WorldReport("Bad data table \"%s\" at 0x%08X", name, address);
        CacheFree(block);
        return false;
    }
    *tableAddress = address;
    // tableAddress is set only on success; later entry lookups pass it with the view to
    // FileTableEntryChecked.
    out->block = block;
    out->view = view;
    return true;
}

// Copies the "intelligence" entries into native records, zero-filling short ones.
void BuildIntelligence(WorldState* world, ByteView table)
{
    // A count of 0 is a valid empty table and is skipped silently; only a negative count is
    // reported.
    const int32_t n = TableCount(table);
    if (n <= 0) {
        if (n < 0) WorldReport("Bad data table \"intelligence\"");
        return;
    }
    // The byte total is computed in 64 bits and refused above 32 bits, as CacheAlloc takes a
    // 32-bit size; for example a huge count times the record size would otherwise wrap to a small
    // block.
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(TypeAttributes);
    if (bytes > 0xFFFFFFFFu) return;
    // The native records live in their own never-moved, locked block, so pointers into
    // world->intelligence stay valid while the world runs.
    CacheBlock* block = CacheAlloc(static_cast<uint32_t>(bytes), CACHE_NEVER_MOVED | CACHE_LOCKED, "intelligence");
    if (!block || !block->data) {
        WorldReport("Cannot allocate %d attribute records", n);
        return;
    }
    TypeAttributes* records = reinterpret_cast<TypeAttributes*>(block->data);
    // Each record is zeroed before the copy: an entry of 10 bytes fills the first 10 and leaves
    // the rest 0, a longer entry is cut at sizeof(TypeAttributes), and an unreadable entry stays
    // all zero.
    for (int32_t i = 0; i < n; ++i) {
        records[i] = TypeAttributes{};
        ByteView entry;
        if (!TableEntryView(table, i, &entry)) continue;
        const uint32_t take = entry.size < sizeof(TypeAttributes) ? entry.size : sizeof(TypeAttributes);
        std::memcpy(&records[i], entry.data, take);
    }
    // The three fields are set together only after every record is built, so a failure above
    // leaves the world with no intelligence at all.
    world->intelligence = records;
    world->intelligenceCount = n;
    world->intelligenceBlock = block;
}

// Picture sets by position: each set's head starts with its tile count (most significant
// byte first); numbers run on from one set to the next.
void BuildPictureSets(WorldState* world)
{
    // Reads graphicsetIndex, so LoadGameDataTables must have loaded that table before calling
    // this.
    const ByteView table = world->graphicsetIndex.view;
    const int32_t n = TableCount(table);
    world->pictureSetCount = 0;
    int32_t next = 0;
    // Sets past MAX_PICTURE_SETS are dropped; the count grows with each position, including sets
    // whose head could not be read.
    for (int32_t i = 0; i < n && i < MAX_PICTURE_SETS; ++i) {
        uint32_t address = 0;
        uint32_t size = 0;
        int32_t tiles = 0;
        // Heads of 2 bytes are read big-endian: {0x01, 0x02} gives 258 tiles; a bad entry, a short
        // entry or a failed copy leaves tiles at 0.
        if (FileTableEntryChecked(table, world->graphicsetIndexAddress, i, &address, &size) && size >= 2) {
            uint8_t head[2] = {0, 0};
            if (DataCopy(0, address, head, 2) == 0) tiles = head[0] << 8 | head[1];
        }
        // Tile numbers continue across sets: tile counts 10 then 4 give ranges {0, 10} and {10,
        // 14}, and a zero-tile set gets an empty range at the running number.
        world->pictureSets[i] = PictureSet{next, next + tiles};
        next += tiles;
        world->pictureSetCount = i + 1;
    }
}

// Fixed-size record n of a table laid out as {int32 record size, int32 count, records}; null when
// the header is short, the size is not positive, n is out of range or the record runs past the
// bytes held.
const uint8_t* RecordOf(ByteView table, int32_t n)
{
    if (!table.data || table.size < 8 || n < 0) return nullptr;
    const int32_t size = ReadI32(table.data);
    const int32_t count = ReadI32(table.data + 4);
    if (size <= 0 || n >= count) return nullptr;
    // With record size 12 and n = 2 the record ends at byte 8 + 3 * 12 = 44, which must not exceed
    // table.size; the sum is done in 64 bits so large n or size cannot wrap.
    const uint64_t end = 8 + (static_cast<uint64_t>(n) + 1) * static_cast<uint64_t>(size);
    if (end > table.size) return nullptr;
    return table.data + 8 + static_cast<uint64_t>(n) * static_cast<uint64_t>(size);
}

// The rumble code's tables from the game data: the "rumble types" key table (key i belongs to
// record i of "rumbles", whose first two u16 are the curve ids an effect plays) and the curve
// records. Copied, so the rumble code never reads past what the tables hold.
struct RumbleData {
    // The vectors own the copied keys, entries and curve pointers; g_RumbleTables points at their
    // storage, so they must not be resized while the rumble code uses those pointers.
    std::vector<uint32_t> keys;
    std::vector<RumbleEntry> entries;
    std::vector<const void*> curves;
};
RumbleData g_RumbleData;

// Needs the curves, rumbles and rumble types tables already loaded; it is rebuilt from scratch, so
// a second call drops the earlier copies first.
void SetRumbleTables(const WorldState* world)
{
    RumbleData& d = g_RumbleData;
    d = RumbleData{};
    const ByteView keys = world->rumbleTypes.view;
    const ByteView rumbles = world->rumbles.view;
    // Rumble records must be at least 4 bytes for the two u16 curve ids to be read; otherwise no
    // keys are taken at all.
    const bool curveIdsFit = rumbles.data && rumbles.size >= 8 && ReadI32(rumbles.data) >= 4;
    const int32_t keyCount = curveIdsFit && keys.data && keys.size >= 8 ? ReadI32(keys.data + 4) : 0;
    // Keys are taken in order while both the key word and rumble record i exist; the first missing
    // one ends the list, so keys and entries always stay the same length and index-aligned.
    for (int32_t i = 0; i < keyCount && 8 + (static_cast<uint64_t>(i) + 1) * 4 <= keys.size; ++i) {
        const uint8_t* rumble = RecordOf(rumbles, i);
        if (!rumble) break;
        d.keys.push_back(static_cast<uint32_t>(ReadI32(keys.data + 8 + static_cast<uint64_t>(i) * 4)));
        d.entries.push_back(RumbleEntry{{ReadU16(rumble), ReadU16(rumble + 2)}});
    }
    // Curve records are gathered from index 0 until CurveRecord first returns null.
    for (int32_t n = 0; const uint8_t* curve = CurveRecord(world, n); ++n) d.curves.push_back(curve);
    // The table handed to the rumble code points into the vectors just filled; it is cleared
    // alongside g_RumbleData in ReleaseGameDataTables.
    g_RumbleTables = RumbleTables{d.keys.data(), d.entries.data(), static_cast<int32_t>(d.entries.size()),
                                  d.curves.data(), static_cast<int32_t>(d.curves.size())};
}

// Count of a stored {int32 unused, int32 count, s16 ids} table, limited to the ids present.
int32_t TypeIdCount(ByteView table)
{
    // The stored count is trusted only up to the ids the bytes can hold: 14 bytes leave room for 3
    // ids, so a stored count of 5 gives 3.
    if (!table.data || table.size < 8) return 0;
    const int32_t count = ReadI32(table.data + 4);
    if (count <= 0) return 0;
    const uint32_t room = (table.size - 8) / 2;
    return static_cast<uint32_t>(count) > room ? static_cast<int32_t>(room) : count;
}

} // namespace

// Scales a stored signed 16-bit angle by the S16_ANGLE_TO_RADIANS factor to get radians.
float AngleFromS16(int16_t stored)
{
    return static_cast<float>(stored) * S16_ANGLE_TO_RADIANS;
}

void WorldSetReportHandler(WorldReportHandler handler)
{
    s_ReportHandler = handler;
}

// Formats through ReportLine with the handler set by WorldSetReportHandler.
void WorldReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportLine(s_ReportHandler, format, args);
    va_end(args);
}

void WorldContextReset()
{
    // Zeroes the whole context, then sets each field whose starting value is not zero; a new field
    // needing a non-zero start must be set below.
    std::memset(static_cast<void*>(&g_WorldContext), 0, sizeof g_WorldContext);
    // The context points at the shared default light set, which SetDefaultLights rebuilds at the
    // end of this reset.
    g_WorldContext.defaultLightSet = &g_DefaultLightSet;
    WorldState& w = g_WorldContext.state;
    // Level slots start at -1, so no level reads as current or as the one to return to.
    w.currentLevelSlot = -1;
    w.returnLevelSlot = -1;
    w.transitionKind = 2;
    w.particles = g_ParticleSystem;
    // The fourth component of skyRotation starts at 1 and the others at 0.
    w.skyRotation[3] = 1.0f;
    w.weaponRangeEnd = WEAPON_RANGE_END;
    // The state's persistent bit pointers are set back to the context's own arrays after the
    // memset cleared them.
    w.persistentBitsA = g_WorldContext.persistentBitsA;
    w.persistentBitsB = g_WorldContext.persistentBitsB;
    SetDefaultLights();
    // Readers of g_GameDataReady see 0 until LoadGameDataTables completes.
    g_GameDataReady.store(0);
}

namespace {

// Gives back the run-long tables of an earlier read, so a second read holds one set.
void ReleaseGameDataTables(WorldState* world)
{
    // Every run-long table LoadGameDataTables fills; a table added there must be added here or its
    // block stays held after a second read.
    LoadedTable* tables[] = {&world->levelsIndex,   &world->textureSets,      &world->objectTypes,
                             &world->objectsIndex,  &world->particleEffects,  &world->objectTypes2,
                             &world->binariesIndex, &world->particleSwooshes, &world->dynamicLights,
                             &world->curves,        &world->rumbles,          &world->rumbleTypes,
                             &world->graphicsetType, &world->graphicsetIndex, &world->cinemasIndex,
                             &world->linkGroupTypes};
    for (LoadedTable* t : tables) {
        if (t->block) CacheFree(t->block);
        *t = LoadedTable{};
    }
    // The rumble table view is cleared before the vectors it points into are dropped, so it never
    // refers to freed storage.
    g_RumbleTables = RumbleTables{};
    g_RumbleData = RumbleData{};
    // Both intelligence blocks are freed and all four fields cleared, so TypeAttributesAt and
    // FindTypeAttributes find nothing until the next read.
    if (world->intelligenceBlock) CacheFree(world->intelligenceBlock);
    if (world->intelligenceOriginal) CacheFree(world->intelligenceOriginal);
    world->intelligenceOriginal = nullptr;
    world->intelligenceBlock = nullptr;
    world->intelligence = nullptr;
    world->intelligenceCount = 0;
}

} // namespace

bool DataImageHoldsALevel()
{
    // Answers from the mapped image alone, without the cache: true only when the root index has
    // enough entries, the levels index has at least one level and the first level's table parses.
    if (!g_DataImageBase || g_DataImageSize == 0) return false;
    // The table at address, seen up to the end of the image (or its own size when known).
    const auto tableAt = [](uint32_t address, uint32_t size) {
        // Clamps each view to the image: with a 1000-byte image, a table at 900 of size 200 is
        // seen as 100 bytes, and an address past the end gives an empty view.
        const uint32_t room = address <= g_DataImageSize ? g_DataImageSize - address : 0;
        return ByteView{g_DataImageBase + (room ? address : 0), std::min(room, size)};
    };
    const ByteView root = tableAt(0, g_DataImageSize);
    // An image with fewer root entries than CARTRIDGE_ENTRY_COUNT is not taken as game data.
    if (TableCount(root) < CARTRIDGE_ENTRY_COUNT) return false;
    uint32_t levelsAddress = 0, levelsSize = 0;
    if (!FileTableEntryChecked(root, 0, CART_LEVELS_INDEX, &levelsAddress, &levelsSize) || levelsSize < 8)
        return false;
    const ByteView levels = tableAt(levelsAddress, levelsSize);
    if (TableCount(levels) < 1) return false;
    uint32_t indexAddress = 0, indexSize = 0;
    if (!FileTableEntryChecked(levels, levelsAddress, 0, &indexAddress, &indexSize) || indexSize < 8)
        return false;
    // A count of 0 still counts; only a table that does not parse makes the answer false.
    return TableCount(tableAt(indexAddress, indexSize)) >= 0;
}

namespace {

// The image's tables checked against its bytes before any of them is loaded: a file cut short
// or damaged is said once, naming the file and what is wrong (a bad entry is then also refused
// where it is read). Checked: the cartridge index, its index tables, and each level's table.
struct IndexEntry {
    // The root index's entry number of a table to check, with the name used in the report.
    int32_t entry;
    const char* name;
};
// Only these root entries are checked; the levels index is the one whose own entries are followed
// further.
constexpr IndexEntry CHECKED_INDICES[] = {
    {CART_OBJECTS_INDEX, "objects index"},     {CART_TEXTURE_SETS, "texture sets index"},
    {CART_LEVELS_INDEX, "levels index"},       {CART_BINARIES_INDEX, "binaries index"},
    {CART_GRAPHICSET_INDEX, "graphicset index"}, {CART_CINEMAS_INDEX, "Cinemas index"},
};

// One table: true when sound; else said (the first fault of the file only) and false.
bool CheckedTable(uint32_t address, uint64_t span, const char* name, bool* said)
{
    // CheckImageTable returns null for a sound table, else a reason, and sets reach to how far the
    // table claims to extend.
    uint64_t reach = 0;
    const char* why = CheckImageTable(address, span, &reach);
    if (why == nullptr) return true;
    // After the first fault later faults are not reported, but each still returns false.
    if (*said) return false;
    *said = true;
    // A reach beyond the image means the file ends too early, so the report gives the file's size
    // and the byte reached; otherwise the reason from CheckImageTable is quoted.
    if (reach > g_DataImageSize) {
        WorldReport("Data file %s is cut short: it has %u bytes, its \"%s\" table at 0x%08X reaches byte %llu",
                    DataImageName(), g_DataImageSize, name, address, static_cast<unsigned long long>(reach));
    } else {
        WorldReport("Data file %s is damaged: its \"%s\" table at 0x%08X %s", DataImageName(), name, address, why);
    }
    return false;
}

// Only reports: it loads nothing and changes no state, and a root at or past the image's end is
// left to the cache read to refuse.
void CheckGameDataImage(uint32_t root)
{
    if (g_DataImageBase == nullptr || uint64_t{root} >= g_DataImageSize) return;
    bool said = false;
    // If the root index itself is bad nothing below it can be trusted, so checking stops there.
    if (!CheckedTable(root, g_DataImageSize - root, "cartridge index", &said)) return;
    const ByteView rv{g_DataImageBase + root, g_DataImageSize - root};
    for (const IndexEntry& index : CHECKED_INDICES) {
        uint32_t address = 0;
        uint32_t size = 0;
        // Entries that cannot be placed or are empty are skipped here; the loading code refuses
        // them where they are read.
        if (!FileTableEntryChecked(rv, root, index.entry, &address, &size) || size == 0) continue;
        // Only the levels index, and only when sound, has its level tables checked one by one.
        if (!CheckedTable(address, size, index.name, &said) || index.entry != CART_LEVELS_INDEX) continue;
        const ByteView levels{g_DataImageBase + address, size};
        for (int32_t i = 0; i < TableCount(levels); ++i) {
            uint32_t levelAddress = 0;
            uint32_t levelSize = 0;
            // For each level with a non-empty table, that table is checked; the said flag still
            // limits the file to one report.
            if (FileTableEntryChecked(levels, address, i, &levelAddress, &levelSize) && levelSize != 0) {
                CheckedTable(levelAddress, levelSize, "level index", &said);
            }
        }
    }
}

} // namespace

// Returns -1 only when the root index cannot be read or is too short; any other table that fails
// is reported and left empty, and the call still returns 0.
int32_t LoadGameDataTables(WorldState* world, uint32_t root, const GameDataHooks* hooks)
{
    // Earlier tables are released first, so loading twice never holds two sets.
    ReleaseGameDataTables(world);
    // Ready stays 0 throughout the load, so readers never see a half-filled set.
    g_GameDataReady.store(0);
    // A default hooks record stands in for a null argument, so each hook below is tested only for
    // its own null.
    const GameDataHooks none;
    if (!hooks) hooks = &none;
    const uint8_t* rootWords = nullptr;
    CacheBlock* rootBlock = CacheReadTable(&rootWords, root, "cartridge index");
    if (!rootBlock) {
        WorldReport("Cannot read the cartridge index at 0x%08X", root);
        return -1;
    }
    const ByteView rv{rootWords, rootBlock->size};
    // The image check runs once the root is read; it only reports, and loading continues whatever
    // it finds.
    CheckGameDataImage(root);
    if (TableCount(rv) < CARTRIDGE_ENTRY_COUNT) {
        WorldReport("Bad cartridge index at 0x%08X: %d entries", root, TableCount(rv));
        CacheFree(rootBlock);
        return -1;
    }

    LoadedTable shoot;
    // shootInfo changes only when the entry holds at least 4 bytes, becoming 1 for any non-zero
    // first word and 0 otherwise; the block is freed right after.
    if (LoadEntry(rv, root, CART_SHOOT_INFO, "shoot info", nullptr, &shoot) && shoot.view.size >= 4) {
        world->shootInfo = ReadI32(shoot.view.data) != 0 ? 1 : 0;
    }
    if (shoot.block) CacheFree(shoot.block);

    LoadIndex(rv, root, CART_LEVELS_INDEX, "levels index", &world->levelsIndexAddress, &world->levelsIndex);
    LoadIndex(rv, root, CART_TEXTURE_SETS, "texture sets index", &world->textureSetsAddress, &world->textureSets);
    LoadEntry(rv, root, CART_OBJECT_TYPES, "object types", nullptr, &world->objectTypes);
    LoadIndex(rv, root, CART_OBJECTS_INDEX, "objects index", &world->objectsIndexAddress, &world->objectsIndex);
    LoadedTable intelligence;
    // The raw entry is copied into native records and then freed; the intelligence hook runs only
    // after the copy so it sees the built records.
    if (LoadEntry(rv, root, CART_INTELLIGENCE, "intelligence", nullptr, &intelligence) && intelligence.block) {
        BuildIntelligence(world, intelligence.view);
        CacheFree(intelligence.block);
        if (hooks->intelligence) hooks->intelligence(world);
    }
    LoadEntry(rv, root, CART_PARTICLE_EFFECTS, "particle effects", hooks->particleEffects, &world->particleEffects);
    LoadEntry(rv, root, CART_OBJECT_TYPES_2, "object types", nullptr, &world->objectTypes2);
    LoadIndex(rv, root, CART_BINARIES_INDEX, "binaries index", &world->binariesIndexAddress, &world->binariesIndex);
    LoadEntry(rv, root, CART_PARTICLE_SWOOSHES, "particle swooshes", nullptr, &world->particleSwooshes);
    LoadEntry(rv, root, CART_DYNAMIC_LIGHTS, "dynamic lights", nullptr, &world->dynamicLights);
    // The templates are not loaded here; only their address and size are kept for the persistent
    // template copies below.
    EntryPlace(rv, root, CART_TEMPLATE_A, "persistent template A", &world->templateAAddress, &world->templateASize);
    EntryPlace(rv, root, CART_TEMPLATE_B, "persistent template B", &world->templateBAddress, &world->templateBSize);
    // Points the state at the context's arrays again before the templates are copied into them.
    world->persistentBitsA = g_PersistentBitsA;
    world->persistentBitsB = g_PersistentBitsB;
    // SetRumbleTables reads these three tables, so they must be loaded before it runs.
    LoadEntry(rv, root, CART_CURVES, "curves", hooks->unpack, &world->curves);
    LoadEntry(rv, root, CART_RUMBLES, "rumbles", hooks->unpack, &world->rumbles);
    LoadEntry(rv, root, CART_RUMBLE_TYPES, "rumble types", hooks->unpack, &world->rumbleTypes);
    SetRumbleTables(world);
    LoadEntry(rv, root, CART_GRAPHICSET_TYPE, "graphicset type", nullptr, &world->graphicsetType);
    LoadIndex(rv, root, CART_GRAPHICSET_INDEX, "graphicset index", &world->graphicsetIndexAddress,
              &world->graphicsetIndex);
    // Needs graphicsetIndex and its address from the line before.
    BuildPictureSets(world);
    LoadIndex(rv, root, CART_CINEMAS_INDEX, "Cinemas index", &world->cinemasIndexAddress, &world->cinemasIndex);
    LoadEntry(rv, root, CART_LINK_GROUP_TYPES, "link group types", nullptr, &world->linkGroupTypes);
    // The root index is needed only while the entries are placed, so its block is freed once all
    // of them are.
    CacheFree(rootBlock);

    // When a saved game waits to be restored the persistent bits are left untouched instead of
    // being overwritten by the templates.
    if (!*g_WorldHooks.savedGameWaiting) {
        CopyPersistentTemplateA(world);
        CopyPersistentTemplateB(world);
    }
    world->weaponRangeFirst = 0;
    world->weaponRangeEnd = WEAPON_RANGE_END;
    // The active cheat bits are recorded as they stand when the data is loaded.
    world->cheatMaskAtLoad = *g_WorldHooks.activeCheats;
    // Set last, so a reader that sees 1 finds every table above in place.
    g_GameDataReady.store(1);
    return 0;
}

// Needs at least 20 bytes of the level info; a shorter or missing record leaves lights, fog and
// direction unchanged.
void ApplyLevelInfoLights(WorldState* world, ByteView levelInfo)
{
    if (!levelInfo.data || levelInfo.size < 20) return;
    const uint8_t* p = levelInfo.data;
    // Bytes 13 to 15 become the ambient colour and bytes 10 to 12 the directional colour, working
    // and copy channels alike.
    SetLightColours(&g_DefaultLightSet, p + 13, p + 10);
    // Bit 0x4 of byte 16 chooses the render variant, and the fog flag follows it.
    world->renderVariant = (p[16] & 0x4) ? 1 : 0;
    g_LevelFogOn = world->renderVariant;   // the fog variants of the render-mode presets
    // The direction bytes are read as signed values.
    const float x = static_cast<int8_t>(p[17]);
    const float y = static_cast<int8_t>(p[18]);
    const float z = static_cast<int8_t>(p[19]);
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector cannot be scaled, so the colours and fog are applied but the direction stays
    // as it was.
    if (length == 0.0f) return;   // keeps the previous level's direction
    // Scales the vector to length 127: (3, 4, 0) has length 5, k is 25.4, giving (76.2, 101.6, 0),
    // which truncates to (76, 101, 0).
    const float k = 127.0f / length;
    const int16_t d[3] = {static_cast<int16_t>(x * k), static_cast<int16_t>(y * k), static_cast<int16_t>(z * k)};
    for (int32_t i = 0; i < 3; ++i) {
        world->lightDirection[i] = d[i];
        // Each scaled component lies within -127..127, so the 8-bit copy in the default light set
        // holds the same values as the world's 16-bit direction.
        g_DefaultLightSet.direction[i] = static_cast<int8_t>(d[i]);
    }
}

void SetLevelName(WorldState* world, ByteView name)
{
    // The name buffer is cleared first, so the copy below always leaves a terminating zero.
    std::memset(world->levelName, 0, sizeof world->levelName);
    if (!name.data) return;
    // At most LEVEL_NAME_SIZE - 1 bytes are copied; a longer name is cut and a missing one leaves
    // an empty name.
    const uint32_t take = name.size < LEVEL_NAME_SIZE - 1 ? name.size : LEVEL_NAME_SIZE - 1;
    std::memcpy(world->levelName, name.data, take);
}

// ---- Accessors ----------------------------------------------------------------------------
TypeAttributes* TypeAttributesAt(const WorldState* world, int32_t n)
{
    // Null outside 0..intelligenceCount-1, which is also the case before the game data is loaded,
    // as the count is then 0.
    if (n < 0 || n >= world->intelligenceCount) return nullptr;
    return &world->intelligence[n];
}

TypeAttributes* FindTypeAttributes(const WorldState* world, int32_t objectClass, int32_t word)
{
    for (int32_t i = 0; i < world->intelligenceCount; ++i) {
        TypeAttributes* a = &world->intelligence[i];
        // -1 for either key matches anything, so the first record that fits is returned; with both
        // -1 that is record 0.
        if ((objectClass == -1 || a->objectClass == objectClass) && (word == -1 || a->typeWord == word)) return a;
    }
    return nullptr;
}

int32_t TypeIndexById(const WorldState* world, int32_t id)
{
    // objectTypes holds the s16 ids after an 8-byte header; an id's position is its type index.
    const ByteView t = world->objectTypes.view;
    const int32_t n = TypeIdCount(t);
    for (int32_t i = 0; i < n; ++i) {
        // Linear search that returns the first position holding id, or -1 when none does.
        if (ReadI16(t.data + 8 + 2 * i) == id) return i;
    }
    return -1;
}

int32_t TypeIdByIndex(const WorldState* world, int32_t n)
{
    const ByteView t = world->objectTypes.view;
    // Range comes from TypeIdCount, so indices past the ids the bytes hold give -1.
    if (n < 0 || n >= TypeIdCount(t)) return -1;
    return ReadI16(t.data + 8 + 2 * n);
}

uint32_t ObjectIndexAddress(const WorldState* world, int32_t n)
{
    uint32_t address = 0;
    uint32_t size = 0;
    // Returns 0 when entry n cannot be placed in the objects index.
    if (!FileTableEntryChecked(world->objectsIndex.view, world->objectsIndexAddress, n, &address, &size)) return 0;
    return address;
}

int32_t TextureSetAddress(const WorldState* world, int32_t n, uint32_t* address, uint32_t* size)
{
    *address = 0;
    *size = 0;
    // The outputs are cleared first, so on a 0 return they read 0.
    return FileTableEntryChecked(world->textureSets.view, world->textureSetsAddress, n, address, size) ? 1 : 0;
}

// The world argument is unused: regions always come from the context's collision mesh.
CollisionRegion* RegionByIndex(const WorldState*, int32_t n)
{
    const CollisionMesh& m = g_WorldContext.mesh;
    if (n < 0 || n >= m.regionCount) return nullptr;
    return &m.regions[n];
}

int32_t RegionIndexOf(const WorldState*, const CollisionRegion* region)
{
    const CollisionMesh& m = g_WorldContext.mesh;
    // Returns the region's index only when the pointer lies on a record boundary inside the mesh
    // array.
    if (!region || !m.regions) return -1;
    const uintptr_t base = reinterpret_cast<uintptr_t>(m.regions);
    const uintptr_t at = reinterpret_cast<uintptr_t>(region);
    if (at < base) return -1;
    const uintptr_t offset = at - base;
    // With a record size of 64, a pointer 128 bytes past the base gives index 2, while one 100
    // bytes past is not on a boundary and gives -1.
    if (offset % sizeof(CollisionRegion) != 0) return -1;
    const uintptr_t index = offset / sizeof(CollisionRegion);
    return index < static_cast<uintptr_t>(m.regionCount) ? static_cast<int32_t>(index) : -1;
}

ByteView ParticleSwooshRecord(const WorldState* world, int32_t n)
{
    ByteView entry;
    // An empty view when entry n is not present.
    if (!TableEntryView(world->particleSwooshes.view, n, &entry)) return ByteView{};
    return entry;
}

const uint8_t* DynamicLightRecord(const WorldState* world, int32_t n)
{
    return RecordOf(world->dynamicLights.view, n);
}

const uint8_t* CurveRecord(const WorldState* world, int32_t n)
{
    return RecordOf(world->curves.view, n);
}

// Binary search, so the keys must be stored in ascending order; the stored count is cut to the
// words present, and -1 means the key is absent.
int32_t KeyTablePosition(ByteView table, int32_t key)
{
    if (!table.data || table.size < 8) return -1;
    int32_t count = ReadI32(table.data + 4);
    const uint32_t room = (table.size - 8) / 4;
    if (count <= 0) return -1;
    if (static_cast<uint32_t>(count) > room) count = static_cast<int32_t>(room);
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        // The midpoint is taken as lo + (hi - lo) / 2 so the sum cannot overflow.
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t k = ReadI32(table.data + 8 + 4 * mid);
        if (k == key) return mid;
        if (k < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

const PictureSet* GraphicSetByType(const WorldState* world, int32_t key)
{
    // The key's position in the graphicset type table picks the picture set at the same position,
    // so the two tables must be in the same order.
    const int32_t at = KeyTablePosition(world->graphicsetType.view, key);
    // A position past the sets built (for example beyond MAX_PICTURE_SETS) gives null.
    if (at < 0 || at >= world->pictureSetCount) return nullptr;
    return &world->pictureSets[at];
}

int32_t FindActors(const WorldState* world, int32_t typeId, int32_t objectClass, int32_t word, ActorRecord** out,
                   int32_t max)
{
    int32_t found = 0;
    if (!world->levelActors) return 0;
    // Starts after the first playerStartCount actors, so those are never returned; the search
    // stops once max actors are stored.
    for (int32_t i = world->playerStartCount; i < world->actorCount && found < max; ++i) {
        ActorRecord* a = &world->levelActors[i];
        const TypeAttributes* attributes = a->header.attributes;
        if (typeId != -1 && a->typeId != typeId) continue;
        // When a class or word filter is given, an actor without attributes never matches; -1
        // disables that filter.
        if (objectClass != -1 && (!attributes || attributes->objectClass != objectClass)) continue;
        if (word != -1 && (!attributes || attributes->typeWord != word)) continue;
        out[found++] = a;
    }
    return found;
}

int32_t ObjectBounds(WorldState* world, int32_t typeId)
{
    // Only ids in the special bounds range have a slot: SPECIAL_BOUNDS_FIRST_ID + 3 fills slot 3,
    // and ids outside the range return 0 without reading data.
    const int32_t slot = typeId - SPECIAL_BOUNDS_FIRST_ID;
    if (slot < 0 || slot >= SPECIAL_BOUNDS_COUNT) return 0;
    const int32_t index = TypeIndexById(world, typeId);
    if (index < 0) return 0;
    uint32_t address = 0;
    uint32_t size = 0;
    if (!FileTableEntryChecked(world->objectsIndex.view, world->objectsIndexAddress, index, &address, &size) ||
        size < 8) {
        return 0;
    }
    const uint8_t* words = nullptr;
    // The object's own index table is read so its entry 1, the geometry, can be fetched.
    CacheBlock* objectIndex = CacheReadTable(&words, address, "object index");
    if (!objectIndex) return 0;
    int32_t filled = 0;
    const ByteView indexWords{words, objectIndex->size};
    uint32_t geometryAddress = 0;
    uint32_t geometrySize = 0;
    CacheBlock* geometry = nullptr;
    if (FileTableEntryChecked(indexWords, address, 1, &geometryAddress, &geometrySize) && geometrySize >= 8)
        geometry = CacheRequestEntry(indexWords, 1, address, nullptr, nullptr, "geometry");
    if (geometry && geometry->data) {
        // Entry 2/0/0/0 of the geometry: its first 32 bytes are the bounds.
        ByteView view{geometry->data, geometry->size};
        // The geometry is followed as nested tables: entry 2, then entry 0 three times; a step
        // that fails stops the walk.
        const int32_t path[4] = {2, 0, 0, 0};
        bool ok = true;
        for (int32_t step : path) ok = ok && TableEntryView(view, step, &view);
        // Only the first sizeof(ObjectBoundsSlot) bytes are copied, and only when the final entry
        // holds at least that many; otherwise the slot keeps its old value.
        if (ok && view.size >= sizeof(ObjectBoundsSlot)) {
            std::memcpy(&world->specialBounds[slot], view.data, sizeof(ObjectBoundsSlot));
            filled = 1;
        }
    }
    // Both blocks are freed whatever happened above; the return is 1 only when the slot was
    // filled.
    if (geometry) CacheFree(geometry);
    CacheFree(objectIndex);
    return filled;
}
