// worldstate_test.cpp -- the game data root read into the world state, its accessors and the
// level light rule.
#include <functional>
#include <cstring>

#include "pads/rumble.h"
#include "world_fixture.h"

namespace {

using datagen::CartridgeSpec;
using datagen::DefaultCartridgeSpec;

class WorldData : public WorldTest {};

// The cheat mask active when the tables are read is kept as cheatMaskAtLoad, here 0x2040.
TEST_F(WorldData, TableReadsFillTheWorldAndSetReadyLast)
{
    CartridgeSpec spec = DefaultCartridgeSpec();
    spec.shootInfo = 7;
    g_GameState.settings.activeCheats = 0x2040;
    // g_GameDataReady is 0 before the load and 1 once it returns.
    EXPECT_EQ(g_GameDataReady.load(), 0);
    ASSERT_EQ(LoadCartridge(spec), 0);
    const WorldState& w = g_WorldState;
    EXPECT_EQ(g_GameDataReady.load(), 1);
    // The spec's shootInfo of 7 surfaces as intelligenceCount, while w.shootInfo reads 1.
    EXPECT_EQ(w.shootInfo, 1);
    EXPECT_EQ(w.intelligenceCount, 7);
    EXPECT_EQ(TableCount(w.levelsIndex.view), 1);
    EXPECT_EQ(TableCount(w.textureSets.view), 2);
    EXPECT_EQ(TableCount(w.objectsIndex.view), 7);
    EXPECT_EQ(TableCount(w.particleSwooshes.view), 2);
    EXPECT_EQ(w.templateALoaded, 1);
    EXPECT_GT(w.templateASize, 0u);
    EXPECT_GT(w.templateBSize, 0u);
    EXPECT_EQ(w.weaponRangeFirst, 0);
    EXPECT_EQ(w.weaponRangeEnd, 34);
    EXPECT_EQ(w.cheatMaskAtLoad, 0x2040u);
    // A fresh load leaves no level current.
    EXPECT_EQ(w.currentLevelSlot, -1);
    // The message operand is evaluated only on failure, when the vector holds at least one report.
    EXPECT_TRUE(WorldReports().empty()) << WorldReports().front();
}

TEST_F(WorldData, UnreadableRootLeavesTheDataNotReady)
{
    // An offset table of just two empty entries is too short to be the cartridge root.
    datagen::OffsetTableWriter tooShort;
    tooShort.AddEmpty().AddEmpty();
    UseImage(tooShort.Build());
    EXPECT_EQ(LoadGameDataTables(&g_WorldState, 0), -1);
    EXPECT_EQ(g_GameDataReady.load(), 0);
    EXPECT_EQ(CountWorldReports("Bad cartridge index"), 1);
}

// The image's tables are checked against its bytes when the game data is read: a file cut short
// or with a damaged table is said once, naming the file and the cut or the fault.
TEST_F(WorldData, ACutOrDamagedImageIsSaidByFileNameAndWhatIsWrong)
{
    const datagen::Bytes whole = datagen::CartridgeWriter(DefaultCartridgeSpec()).Build();
    // Reads a little-endian 32-bit word; for example, bytes 0x10, 0, 0, 0 give 16.
    auto word = [](const datagen::Bytes& b, uint32_t at) {
        return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
    };
    // Writes v back in the same little-endian order.
    auto put = [](datagen::Bytes& b, uint32_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    // Root offsets start at byte 4, one word per entry, so the levels index's offset sits at 4 + 4
    // * CART_LEVELS_INDEX.
    const uint32_t levels = word(whole, 4 + 4 * CART_LEVELS_INDEX);   // the levels index's place
    // Entry offsets are relative to their table: level 0's table lies at the levels index plus its
    // word at byte 4.
    const uint32_t level = levels + word(whole, levels + 4);            // level 0's table
    struct Case {
        const char* what;
        std::function<datagen::Bytes()> image;
        std::string said;   // empty: nothing said
    };
    // Expected text follows the file name. For a 1000-byte image the 78% cut keeps 780 bytes while
    // the root at 0 still reaches byte 1000. Zeroing the word at levels + 8 puts the second entry
    // before the first, and a count of 0x00FFFFFF cannot fit in level 0's table.
    const Case cases[] = {
        {"whole", [&] { return whole; }, ""},
        {"cut to 78%", [&] { return datagen::Bytes(whole.begin(), whole.begin() + whole.size() * 78 / 100); },
         "is cut short: it has " + std::to_string(whole.size() * 78 / 100) + " bytes, its \"cartridge index\" table at "
         "0x00000000 reaches byte " + std::to_string(whole.size())},
        {"one byte short", [&] { return datagen::Bytes(whole.begin(), whole.end() - 1); },
         "is cut short: it has " + std::to_string(whole.size() - 1) + " bytes, its \"cartridge index\" table at "
         "0x00000000 reaches byte " + std::to_string(whole.size())},
        {"levels index out of order", [&] { datagen::Bytes b = whole; put(b, levels + 8, 0); return b; },
         "is damaged: its \"levels index\" table at 0x" },
        {"level with a huge count", [&] { datagen::Bytes b = whole; put(b, level, 0x00FFFFFF); return b; },
         "is damaged: its \"level index\" table at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldReports().clear();
        // UseImage removes the previous temp file and maps a new one, so every case is read from
        // its own file.
        UseImage(c.image());
        // The return value is not checked; only what was reported matters here.
        LoadGameDataTables(&g_WorldState, 0);
        if (c.said.empty()) {
            EXPECT_EQ(CountWorldReports("Data file"), 0);
            continue;
        }
        // Exactly one report names a data file, and it begins with the temp path and then the
        // expected text.
        EXPECT_EQ(CountWorldReports("Data file"), 1);
        EXPECT_EQ(CountWorldReports("Data file " + path_ + " " + c.said), 1)
            << (WorldReports().empty() ? "" : WorldReports().front());
    }
}

TEST_F(WorldData, AccessorsAnswerInRangeAndRefuseOutOfRange)
{
    CartridgeSpec spec = DefaultCartridgeSpec();
    ASSERT_EQ(LoadCartridge(spec), 0);
    const WorldState* w = &g_WorldState;

    // Type id 1102 sits at index 1 and index 2 holds 3500; with seven object entries, 7 is the
    // first index refused.
    EXPECT_EQ(TypeIndexById(w, 1102), 1);
    EXPECT_EQ(TypeIndexById(w, 9999), -1);
    EXPECT_EQ(TypeIdByIndex(w, 2), 3500);
    EXPECT_EQ(TypeIdByIndex(w, 7), -1);
    EXPECT_EQ(TypeIdByIndex(w, -1), -1);

    // ObjectIndexAddress signals out of range with address 0.
    EXPECT_NE(ObjectIndexAddress(w, 6), 0u);
    EXPECT_EQ(ObjectIndexAddress(w, 7), 0u);
    EXPECT_EQ(ObjectIndexAddress(w, -1), 0u);

    ASSERT_NE(TypeAttributesAt(w, 6), nullptr);
    EXPECT_EQ(TypeAttributesAt(w, 6)->objectClass, 11);
    EXPECT_EQ(TypeAttributesAt(w, 6)->team, 255);
    EXPECT_EQ(TypeAttributesAt(w, -1), nullptr);
    EXPECT_EQ(TypeAttributesAt(w, 7), nullptr);

    // -1 works as a wildcard in either position: a first argument of 7 alone finds entry 4, a
    // second argument of 100 alone finds entry 5, and two wildcards give entry 0.
    EXPECT_EQ(FindTypeAttributes(w, 7, -1), TypeAttributesAt(w, 4));
    EXPECT_EQ(FindTypeAttributes(w, -1, 100), TypeAttributesAt(w, 5));
    EXPECT_EQ(FindTypeAttributes(w, -1, -1), TypeAttributesAt(w, 0));
    EXPECT_EQ(FindTypeAttributes(w, 2, 10), nullptr);

    // Both outputs start at 1 so that their zeroing on a refused index is visible.
    uint32_t address = 1;
    uint32_t size = 1;
    EXPECT_EQ(TextureSetAddress(w, 1, &address, &size), 1);
    EXPECT_EQ(size, 12u);
    // The address is an offset into g_DataImageBase; the set's first byte there is 2.
    EXPECT_EQ(g_DataImageBase[address], 2);
    EXPECT_EQ(TextureSetAddress(w, 2, &address, &size), 0);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(size, 0u);

    EXPECT_EQ(ParticleSwooshRecord(w, 1).size, 8u);
    EXPECT_EQ(ParticleSwooshRecord(w, 1).data[0], 0x22);
    // A missing swoosh record comes back with null data.
    EXPECT_EQ(ParticleSwooshRecord(w, 2).data, nullptr);
    ASSERT_NE(DynamicLightRecord(w, 1), nullptr);
    EXPECT_EQ(DynamicLightRecord(w, 1)[0], 0x44);
    EXPECT_EQ(DynamicLightRecord(w, 2), nullptr);
    EXPECT_EQ(DynamicLightRecord(w, -1), nullptr);
    // Index 1 has no curve record in the default spec.
    ASSERT_NE(CurveRecord(w, 0), nullptr);
    EXPECT_EQ(CurveRecord(w, 1), nullptr);
}

// A rumble type of the game data starts one effect per entry with its key, each playing the
// curves its entry names; an id past the curves plays nothing, and the tables go with the data.
TEST_F(WorldData, TheDatasRumbleTypesStartEffectsOnTheDatasCurves)
{
    CartridgeSpec spec = DefaultCartridgeSpec();
    // Curve 0 is filled with 0x55 and curve 1 with 0x66, so a curve pointer can be told apart by
    // its first byte.
    spec.curves = {datagen::Bytes(8, 0x55), datagen::Bytes(8, 0x66)};
    spec.rumbleSize = 6;
    // Six-byte entries; the results show curve ids taken from bytes 0 and 2: entry 0 names curves
    // 1 and 0, and entry 1 names curve 0 and curve 7, which is past the two curves and plays
    // nothing.
    spec.rumbles = {{1, 0, 0, 0, 9, 9}, {0, 0, 7, 0, 9, 9}, {1, 0, 1, 0, 9, 9}};
    // Keys are given per entry: entries 0 and 1 are keyed 4 and entry 2 is keyed 11, so type 4
    // starts two effects and type 11 starts one.
    spec.rumbleTypes = {4, 4, 11};
    ASSERT_EQ(LoadCartridge(spec), 0);

    RumbleEffect slots[3];
    RumbleList list;
    // Three slots hold the two type-4 effects and the one type-11 effect.
    RumbleListInit(&list, slots, 3);
    EXPECT_EQ(RumbleStartType(&g_WorldState, &list, 4, 0, nullptr, 0.0f, 1.0f), 2);
    EXPECT_EQ(slots[0].curves[0].curve, CurveRecord(&g_WorldState, 1));
    EXPECT_EQ(slots[0].curves[1].curve, CurveRecord(&g_WorldState, 0));
    EXPECT_EQ(static_cast<const uint8_t*>(slots[0].curves[0].curve)[0], 0x66);
    EXPECT_EQ(slots[1].curves[0].curve, CurveRecord(&g_WorldState, 0));
    EXPECT_EQ(slots[1].curves[1].curve, nullptr);
    // Key 5 names no entry and starts nothing.
    EXPECT_EQ(RumbleStartType(&g_WorldState, &list, 5, 0, nullptr, 0.0f, 1.0f), 0);
    EXPECT_EQ(RumbleStartType(&g_WorldState, &list, 11, 0, nullptr, 0.0f, 1.0f), 1);

    // Reloading the default data replaces the rumble tables, so after every effect is stopped,
    // type 4 no longer starts any.
    ASSERT_EQ(LoadCartridge(DefaultCartridgeSpec()), 0);
    RumbleStopAll(&list);
    EXPECT_EQ(RumbleStartType(&g_WorldState, &list, 4, 0, nullptr, 0.0f, 1.0f), 0);
}

TEST_F(WorldData, GraphicSetByTypeFindsTheSetAtTheKeysPosition)
{
    ASSERT_EQ(LoadCartridge(DefaultCartridgeSpec()), 0);
    struct Case {
        int32_t key;
        bool found;
        int32_t first, end;
    } cases[] = {{5, true, 0, 3}, {9, true, 3, 7}, {12, true, 7, 12}, {7, false, 0, 0}, {13, false, 0, 0}};
    for (const Case& c : cases) {
        const PictureSet* set = GraphicSetByType(&g_WorldState, c.key);
        ASSERT_EQ(set != nullptr, c.found) << c.key;
        if (set) {
            EXPECT_EQ(set->firstTexture, c.first) << c.key;
            EXPECT_EQ(set->endTexture, c.end) << c.key;
        }
    }
}

TEST_F(WorldData, RegionAccessorsCheckIndexesAndGroups)
{
    datagen::MeshSpec mesh;
    mesh.columns = 2;
    mesh.rows = 1;
    // Two cells in groups 0 and 1; only one group record is given, yet infoCount must come out as
    // 2.
    mesh.cellGroups = {0, 1};
    mesh.groups = {datagen::MeshGroupInfo{}};   // group 1 has a record too: infos = 2
    // BuildMesh publishes the mesh, which is what the world-state accessors below read.
    BuiltMesh b = BuildMesh(datagen::BuildCollisionEntry(mesh));
    ASSERT_TRUE(b.ok) << b.why;
    const WorldState* w = &g_WorldState;
    ASSERT_EQ(b.mesh.infoCount, 2);
    // Index 3 is the last region accepted and 4 the first refused.
    EXPECT_EQ(RegionByIndex(w, 3), &b.mesh.regions[3]);
    EXPECT_EQ(RegionByIndex(w, 4), nullptr);
    EXPECT_EQ(RegionByIndex(w, -1), nullptr);
    EXPECT_EQ(RegionIndexOf(w, &b.mesh.regions[3]), 3);
    EXPECT_EQ(RegionIndexOf(w, nullptr), -1);
    // Region 2 belongs to group 1 and maps to infos[1].
    EXPECT_EQ(RegionInfoOf(w, &b.mesh.regions[2]), &b.mesh.infos[1]);
    EXPECT_EQ(RegionInfoOf(w, nullptr), nullptr);
    // A group equal to infoCount is past the info array and is refused.
    b.mesh.regions[2].group = 2;   // equal to the count
    EXPECT_EQ(RegionInfoOf(w, &b.mesh.regions[2]), nullptr);
}

TEST_F(WorldData, FindActorsSkipsPlayerStartsMatchesAndStopsAtMax)
{
    ASSERT_EQ(LoadCartridge(DefaultCartridgeSpec()), 0);
    WorldState& w = g_WorldState;
    ActorRecord actors[6] = {};
    // Indexes into the type attributes, which decide each actor's class and word.
    const int32_t attributes[6] = {6, 1, 1, 4, 1, 2};   // intelligence entries
    const int16_t ids[6] = {311, 311, 1102, 311, 311, 1102};
    for (int32_t i = 0; i < 6; ++i) {
        actors[i].header.attributes = TypeAttributesAt(&w, attributes[i]);
        actors[i].typeId = ids[i];
    }
    w.levelActors = actors;
    w.actorCount = 6;
    w.playerStartCount = 1;

    // Fields are id, class, word and max, with -1 meaning any. Class 1 and word 10 both select
    // actors 1, 2 and 4, which use entry 1. Class 11 matches only actor 0, the skipped player
    // start, so it finds nothing.
    struct Case {
        int32_t id, objectClass, word, max;
        std::vector<int32_t> expected;
    } cases[] = {
        {311, -1, -1, 10, {1, 3, 4}},   // the player start (row 0) is skipped
        {-1, 1, -1, 10, {1, 2, 4}},
        {-1, -1, 10, 10, {1, 2, 4}},
        {1102, 2, 20, 10, {5}},
        {-1, -1, -1, 2, {1, 2}},        // stops at max
        {-1, 11, -1, 10, {}},
    };
    for (const Case& c : cases) {
        ActorRecord* out[10] = {};
        // out receives matching actors in array order, and n is how many were written.
        const int32_t n = FindActors(&w, c.id, c.objectClass, c.word, out, c.max);
        ASSERT_EQ(n, static_cast<int32_t>(c.expected.size())) << c.id << " " << c.objectClass;
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], &actors[c.expected[static_cast<size_t>(i)]]);
    }
    // actors is a local array, so the world's pointer to it is cleared before the test returns.
    w.levelActors = nullptr;
}

TEST_F(WorldData, ObjectBoundsFillsSpecialSlotsFromGeometry)
{
    CartridgeSpec spec = DefaultCartridgeSpec();
    // Erasing index 4 removes id 3502, so objectTypes[4] then holds 3503, which loses its
    // geometry.
    spec.objectTypes.erase(spec.objectTypes.begin() + 4);   // 3502 unknown
    spec.objectTypes[4].hasGeometry = false;                // 3503 without geometry
    ASSERT_EQ(LoadCartridge(spec), 0);
    WorldState* w = &g_WorldState;
    // Ids 3500 to 3504 fill specialBounds slots 0 to 4 in order; the expected numbers are the id
    // plus the word position, for example word 2 of 3501 is 3503.
    for (int32_t id = 3500; id <= 3504; ++id) ObjectBounds(w, id);
    EXPECT_EQ(w->specialBounds[0].words[0], 3500.0f);
    EXPECT_EQ(w->specialBounds[0].words[7], 3507.0f);
    EXPECT_EQ(w->specialBounds[1].words[2], 3503.0f);
    EXPECT_EQ(w->specialBounds[2].words[2], 0.0f);   // unknown id: third word stays 0
    EXPECT_EQ(w->specialBounds[3].words[2], 0.0f);
    EXPECT_EQ(w->specialBounds[4].words[2], 3506.0f);
    EXPECT_EQ(ObjectBounds(w, 311), 0);               // no slot
}

TEST_F(WorldData, LevelInfoLightsFollowTheDirectionRule)
{
    WorldState* w = &g_WorldState;
    struct Expect {
        uint8_t ambient[3], directional[3];
        int8_t direction[3];
    };
    auto check = [](const Expect& e, const char* what) {
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(g_DefaultLightSet.ambient[i], e.ambient[i]) << what;
            EXPECT_EQ(g_DefaultLightSet.ambientCopy[i], e.ambient[i]) << what;
            EXPECT_EQ(g_DefaultLightSet.directional[i], e.directional[i]) << what;
            EXPECT_EQ(g_DefaultLightSet.directionalCopy[i], e.directional[i]) << what;
            EXPECT_EQ(g_DefaultLightSet.direction[i], e.direction[i]) << what;
        }
    };
    // Defaults in place before any level: ambient 56, directional 255, direction (-42, 30, -36).
    check({{56, 56, 56}, {255, 255, 255}, {-42, 30, -36}}, "defaults before any level");

    // Step lists directional before ambient, while Expect lists ambient first.
    struct Step {
        uint8_t directional[3], ambient[3], flags;
        int8_t direction[3];
        Expect expect;
        int16_t lightDirection[3];
        uint8_t variant;
    } steps[] = {
        {{200, 100, 50}, {10, 20, 30}, 0x4, {0, 64, 0}, {{10, 20, 30}, {200, 100, 50}, {0, 127, 0}}, {0, 127, 0}, 1},
        {{1, 2, 3}, {4, 5, 6}, 0, {0, 0, 0}, {{4, 5, 6}, {1, 2, 3}, {0, 127, 0}}, {0, 127, 0}, 0},
        {{1, 2, 3}, {4, 5, 6}, 0, {-3, 0, 4}, {{4, 5, 6}, {1, 2, 3}, {-76, 0, 101}}, {-76, 0, 101}, 0},
    };
    // Flag 0x4 selects render variant 1. Direction (0, 64, 0) is scaled to length 127, giving (0,
    // 127, 0), and a zero direction keeps the previous one. (-3, 0, 4) has length 5, so -3/5 * 127
    // = -76.2 and 4/5 * 127 = 101.6 become -76 and 101, with fractions dropped.
    for (const Step& s : steps) {
        const datagen::Bytes info = datagen::LevelInfoRecord(s.directional, s.ambient, s.flags, s.direction);
        ApplyLevelInfoLights(w, ByteView{info.data(), static_cast<uint32_t>(info.size())});
        check(s.expect, "after a level");
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(w->lightDirection[i], s.lightDirection[i]);
        EXPECT_EQ(w->renderVariant, s.variant);
    }
    const uint8_t shortRecord[12] = {};
    // A 12-byte record is too short and leaves the last level's lights in place.
    ApplyLevelInfoLights(w, ByteView{shortRecord, sizeof shortRecord});
    check({{4, 5, 6}, {1, 2, 3}, {-76, 0, 101}}, "a short record changes nothing");
}

TEST_F(WorldData, LevelNameKeepsAtMost63Bytes)
{
    CartridgeSpec spec = DefaultCartridgeSpec();
    // Seventy unterminated bytes must be cut to 63.
    spec.levels[0].name = std::string(70, 'n');
    spec.levels[0].nameTerminated = false;
    spec.levels.push_back(datagen::LevelSpec{});
    spec.levels[1].name = "Hub of the Ninth";
    ASSERT_EQ(LoadCartridge(spec), 0);
    // LoadLevelMesh reads the level's name entry and passes it to SetLevelName; its mesh result is
    // not needed here.
    LoadLevelMesh(0);
    EXPECT_EQ(std::strlen(g_WorldState.levelName), 63u);
    LoadLevelMesh(1);
    EXPECT_STREQ(g_WorldState.levelName, "Hub of the Ninth");
}

TEST(WorldAngles, StoredAnglesScaleByPiOver32767)
{
    // 32767 maps to pi, so the scale is pi / 32767, about 0.00009587673 per unit.
    EXPECT_FLOAT_EQ(AngleFromS16(32767), 3.1415927f);
    EXPECT_FLOAT_EQ(AngleFromS16(-16384), -16384 * 0.00009587673f);
    // S16Angle turns the float back into exactly the stored value.
    EXPECT_EQ(datagen::S16Angle(AngleFromS16(12345)), 12345);
    // ShortFloat keeps a float's upper 16 bits: 1.5 is 0x3FC00000, giving 0x3FC0.
    EXPECT_EQ(datagen::ShortFloat(1.5f), 0x3FC0);
}

}  // namespace
