// datagen_test.cpp -- the byte writer, the table writers and the sample tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "actors/particles.h"
#include "base/bytes.h"
#include "datagen/attributes.h"
#include "datagen/cartridge.h"
#include "datagen/particle_effects_writer.h"
#include "datagen/sample.h"
#include "datagen/tables.h"
#include "datagen/writer.h"
#include "player/player.h"
#include "player/weapons.h"

using datagen::Bytes;

namespace {

int32_t WordAt(const Bytes& bytes, size_t at)
{
    return ReadI32(bytes.data() + at);
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        path_ = std::filesystem::temp_directory_path() /
                ("datagen_test_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace

TEST(ByteWriter, WritesLittleEndianAndAligns)
{
    datagen::ByteWriter w;
    w.U8(0x01).U16(0x0302).U32(0x07060504).I16(-2).AlignTo(4).F32(1.0f).Text("ab");
    w.PatchU32(12, 0xAABBCCDD);
    const Bytes expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE, 0xFF, 0x00, 0x00, 0x00,
                            0xDD, 0xCC, 0xBB, 0xAA, 'a', 'b'};
    EXPECT_EQ(w.Data(), expected);
}

TEST(OffsetTableWriter, NestedTableGoldenBytes)
{
    datagen::OffsetTableWriter inner;
    inner.Add("abc");
    datagen::OffsetTableWriter outer;
    outer.Add(inner).AddEmpty();
    const Bytes expected = {
        2, 0, 0, 0,  16, 0, 0, 0,  32, 0, 0, 0,  32, 0, 0, 0,   // N = 2, entries at 16 and 32
        1, 0, 0, 0,  12, 0, 0, 0,  15, 0, 0, 0,  'a', 'b', 'c', // nested: N = 1, "abc"
        0,                                                      // pad before the empty entry
    };
    EXPECT_EQ(outer.Build(), expected);
}

TEST(OffsetTableWriter, EmptyTableIsACountAndOneOffsetToItsEnd)
{
    EXPECT_EQ(datagen::OffsetTableWriter().Build(), (Bytes{0, 0, 0, 0, 8, 0, 0, 0}));
}

TEST(OffsetTableWriter, WritesTheFaultsAskedFor)
{
    datagen::OffsetTableWriter table;
    table.Add("abcd").Add("ef");
    const Bytes good = table.Build();
    ASSERT_EQ(good.size(), 22u);
    EXPECT_EQ(WordAt(good, 4), 16);
    EXPECT_EQ(WordAt(good, 8), 20);
    EXPECT_EQ(WordAt(good, 12), 22);

    datagen::OffsetTableFaults wrongCount;
    wrongCount.countDelta = 3;
    Bytes bad = table.Build(wrongCount);
    EXPECT_EQ(WordAt(bad, 0), 5);
    EXPECT_EQ(bad.size(), good.size());

    datagen::OffsetTableFaults outOfOrder;
    outOfOrder.swapFirstOffsets = true;
    bad = table.Build(outOfOrder);
    EXPECT_EQ(WordAt(bad, 4), 20);
    EXPECT_EQ(WordAt(bad, 8), 16);

    datagen::OffsetTableFaults pastEnd;
    pastEnd.endPastBy = 100;
    bad = table.Build(pastEnd);
    EXPECT_EQ(WordAt(bad, 12), 122);
    EXPECT_EQ(bad.size(), good.size());
}

TEST(PlaneTableWriter, TurnsRowsIntoPlanes)
{
    datagen::PlaneTableWriter table(3);
    const uint8_t first[] = {'a', 'c', 'e'};
    const uint8_t second[] = {'b', 'd', 'f'};
    table.AddRecord(first).AddRecord(second);
    EXPECT_EQ(table.RecordCount(), 2u);
    const Bytes expected = {3, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(table.Build(), expected);
    EXPECT_EQ(datagen::PlaneTableWriter(4).Build(), (Bytes{4, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PlaneTableWriterDeathTest, RefusesARecordOfTheWrongSize)
{
    datagen::PlaneTableWriter table(3);
    const uint8_t shortRecord[] = {1, 2};
    EXPECT_DEATH(table.AddRecord(shortRecord), "record of 2 bytes");
}

TEST(SampleTree, HoldsACartridgeIndexOfEveryEntry)
{
    TempDir dir;
    ASSERT_TRUE(datagen::WriteSampleTree(dir.Path() + "/sample"));
    std::ifstream in(dir.Path() + "/sample/data/Ombrivale.lss", std::ios::binary);
    ASSERT_TRUE(in.good());
    Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(image, datagen::BuildSampleDataImage());
    ASSERT_GE(image.size(), 4u);
    EXPECT_EQ(image[0], 21);   // the 21 root entries, count little-endian
}

// Each firearm whose sample model fires sends a projectile of its weapon's ammunition, and the
// sample's effects (a table the game opens only with its ids in order) hold that projectile, so
// its shot shows here and on the other machines of a network game.
TEST(SampleTree, EveryFirearmsShotHasItsEffect)
{
    datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
    datagen::AddSampleWorld(&spec);
    datagen::ParticleEffectsWriter writer;
    for (const datagen::EffectLayerSpec& layer : spec.particleEffects) writer.Add(layer);
    const Bytes bytes = writer.Build();
    ParticleEffectsTable table;
    char why[160] = "";
    ASSERT_TRUE(ParticleEffectsOpen(ByteView{bytes.data(), static_cast<uint32_t>(bytes.size())}, -1, &table, why,
                                    sizeof why))
        << why;
    const std::vector<datagen::SampleFirearm> firearms = datagen::SampleFirearms();
    ASSERT_FALSE(firearms.empty());
    for (const datagen::SampleFirearm& f : firearms) {
        int32_t weapon = -1;
        for (int32_t w = 0; w < WEAPON_COUNT && weapon < 0; ++w) {
            if (g_Weapons[w]->objectId == f.objectId) weapon = w;
        }
        ASSERT_GE(weapon, 0) << f.objectId;
        EXPECT_NE(WeaponFindAmmoSpec(nullptr, weapon, f.projectile).found, 0) << f.objectId;
        int32_t first = 0;
        int32_t last = 0;
        EXPECT_EQ(ParticleEffectRange(&table, f.projectile, &first, &last), 1) << f.projectile;
    }
}

// A generator's product word holds a type index: an object type id written there instead names
// no type (the game reports it and the generator makes nothing), as the network start points'
// health generators once did.
TEST(SampleTree, EveryGeneratorsProductIsATypeIndex)
{
    for (const bool network : {false, true}) {
        datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
        datagen::AddSampleWorld(&spec, network);
        int32_t generators = 0;
        for (const datagen::IntelligenceSpec& record : spec.intelligence) {
            const size_t at = datagen::GENERATOR_TYPE - 20;   // params start at +20
            if (record.objectClass != 3 || record.params.size() < at + 2) continue;
            const int16_t product = static_cast<int16_t>(record.params[at] | record.params[at + 1] << 8);
            EXPECT_TRUE(product == -1 || (product >= 0 && static_cast<size_t>(product) < spec.objectTypes.size()))
                << "network " << network << ": product " << product;
            ++generators;
        }
        EXPECT_GT(generators, 0) << "network " << network;
    }
}

TEST(SampleTree, ReportsAFolderThatCannotBeMade)
{
    TempDir dir;
    ASSERT_TRUE(datagen::WriteFile(dir.Path() + "/plain", Bytes{1}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(datagen::WriteSampleTree(dir.Path() + "/plain"));   // a file, not a folder
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// The tool as a user runs it: --help (or -h) prints its usage and writes nothing; any other word
// that looks like an option, or a wrong count of words, is refused with the usage and 2 instead
// of becoming the name of a folder to fill.
TEST(MkdataTool, HelpPrintsTheUsageAndAnOptionIsNeverAFolder)
{
    TempDir dir;
    const std::filesystem::path tool =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "datagen" /
        "ulmar2-mkdata";
    struct Case {
        const char* arguments;
        int exitCode;
        bool usageOnStdout;
    };
    const Case cases[] = {{"--help", 0, true}, {"-h", 0, true},   {"--force", 2, false},
                          {"", 2, false},      {"a b", 2, false}, {"-", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string command = "cd " + dir.Path() + " && " + tool.string() + " " + c.arguments +
                                    " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        std::ifstream out(dir.Path() + "/out.txt"), err(dir.Path() + "/err.txt");
        const std::string said((std::istreambuf_iterator<char>(c.usageOnStdout ? out : err)), {});
        EXPECT_EQ(said.rfind("usage: ulmar2-mkdata DIR\n", 0), 0u) << said;
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            ++entries;
        EXPECT_EQ(entries, 2u) << "only the two output files";
    }
}
