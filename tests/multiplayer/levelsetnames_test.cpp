// levelsetnames_test.cpp -- the level names of level-set files written by the datagen writers:
// names in file order, a missing file, and files whose levels index or names lie outside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "datagen/launcher_files.h"
#include "datagen/net_files.h"
#include "datagen/sample.h"
#include "datagen/writer.h"
#include "multiplayer/multiplayer.h"

namespace {

// Each test gets its own fresh folder under /tmp, made by mkdtemp in SetUp and removed with rm -rf
// in TearDown, so a test never reads another test's files.
class LevelSetNames : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/levelset_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    // Writes the bytes under the test's folder and returns the full path. A failed write is
    // reported without stopping the test, and the read that follows then fails as well.
    std::string Put(const std::string& name, const datagen::Bytes& bytes)
    {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(datagen::WriteFile(path, bytes));
        return path;
    }
    std::string folder;
};

TEST_F(LevelSetNames, GivesEveryNameInFileOrder)
{
    // The names include spaces and have different lengths. The reader has to return exactly these,
    // in this order, with a count of 5.
    const std::vector<std::string> written = {"Courtyard", "Catacombs", "Sky Temple", "Sunken Gate", "Bone Ring"};
    const std::string path = Put("Vull Match.lsm", datagen::BuildNamedLevelSet(written));
    std::vector<std::string> names;
    // The count starts at -1 so a reader that never sets it cannot pass by accident.
    int32_t count = -1;
    ASSERT_EQ(ReadLevelSetNames(path.c_str(), names, count), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(names, written);
}

// The sample tree's network level set is the one its host configuration plays, with both
// levels its rotation names and the flag field of capture-the-flag games after them.
TEST_F(LevelSetNames, TheSampleNetworkSetHoldsTheRotationsTwoLevelsAndTheFlagField)
{
    const std::string path = Put("Ombrivale.lsm", datagen::BuildSampleNetworkLevelSet());
    std::vector<std::string> names;
    int32_t count = -1;
    ASSERT_EQ(ReadLevelSetNames(path.c_str(), names, count), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"sample hub", "sample arena", "sample flag field"}));
    // The host configuration must name this set and play levels 0 and 1, which are its first two
    // names. "sample flag field" at index 2 stays outside the rotation.
    const datagen::Bytes config = datagen::SampleHostConfig();
    const std::string text(config.begin(), config.end());
    EXPECT_NE(text.find("LevelSet=Ombrivale"), std::string::npos) << text;
    EXPECT_NE(text.find("Levels=0 1"), std::string::npos) << text;
}

TEST_F(LevelSetNames, RefusesMissingAndDamagedFilesLeavingTheOutputsAlone)
{
    const datagen::Bytes good = datagen::BuildNamedLevelSet({"The Pit", "Bone Ring"});
    // The int32 at byte 24 of the root table is the levels index, the absolute offset of the
    // levels table. The table holds a level count at that offset, followed by one offset per level
    // starting four bytes after it.
    const int32_t index = ReadI32(good.data() + 24);
    // Returns a copy of the good file with one int32 overwritten at byte offset `at`, so each case
    // damages exactly one field.
    auto with = [&](size_t at, int32_t value) {
        datagen::Bytes bytes = good;
        PutI32(bytes.data() + at, value);
        return bytes;
    };
    // Level entries are relative to the levels table, so adding `index` gives the absolute offset
    // of the first level record. That record begins with its entry count, and entry k sits at 4 +
    // 4k, so entry 8 (the name start) is at +36 and entry 9 (the name end) at +40.
    const int32_t firstLevel = index + ReadI32(good.data() + index + 4);
    struct Case {
        const char* what;
        datagen::Bytes bytes;
    };
    // The level-count cases cover 0x10000000 levels at four bytes each, far larger than the file,
    // as well as -1 and 257, just over the limit of 256. Setting the record's entry count to 8
    // leaves it only entries 0 to 7, so the name entry is missing.
    const Case cases[] = {
        {"shorter than the root table", datagen::Bytes(good.begin(), good.begin() + 40)},
        {"levels index past the end", with(24, static_cast<int32_t>(good.size()) + 8)},
        {"negative levels index", with(24, -4)},
        {"a level count the file cannot hold", with(static_cast<size_t>(index), 0x10000000)},
        {"a negative level count", with(static_cast<size_t>(index), -1)},
        {"more than 256 levels", with(static_cast<size_t>(index), 257)},
        {"a level entry past the end", with(static_cast<size_t>(index) + 4, 0x7FFFFFF0)},
        {"a name running past the end", with(static_cast<size_t>(firstLevel) + 40, 0x7FFFFFF0)},
        {"a name ending before it starts", with(static_cast<size_t>(firstLevel) + 40, 0)},
        {"a level index without a name entry", with(static_cast<size_t>(firstLevel), 8)},
    };
    for (const Case& c : cases) {
        const std::string path = Put("damaged.lsm", c.bytes);
        // The outputs are preset to values the reader would never produce, so a refused read is
        // seen to leave them untouched.
        std::vector<std::string> names = {"kept"};
        int32_t count = 7;
        EXPECT_EQ(ReadLevelSetNames(path.c_str(), names, count), 0) << c.what;
        EXPECT_EQ(count, 7) << c.what;
        EXPECT_EQ(names, std::vector<std::string>{"kept"}) << c.what;
    }
    std::vector<std::string> names;
    int32_t count = 7;
    // A file that does not exist also returns 0 and leaves the count as it was.
    EXPECT_EQ(ReadLevelSetNames((folder + "/missing.lsm").c_str(), names, count), 0);
    EXPECT_EQ(count, 7);
}

TEST_F(LevelSetNames, ANameWithoutItsZeroIsRefusedAsADamagedFile)
{
    datagen::Bytes bytes = datagen::BuildNamedLevelSet({"Twin Forts"});
    const int32_t index = ReadI32(bytes.data() + 24);
    const int32_t level = index + ReadI32(bytes.data() + index + 4);
    const int32_t nameAt = level + ReadI32(bytes.data() + level + 36);   // entry 8
    const int32_t nameEnd = level + ReadI32(bytes.data() + level + 40);
    // Every zero byte inside the name's bounds becomes 'X', so the name has no terminator before
    // its end offset. The reader must refuse the file rather than read past that end.
    for (int32_t at = nameAt; at < nameEnd; ++at) {
        if (bytes[static_cast<size_t>(at)] == 0) {
            bytes[static_cast<size_t>(at)] = 'X';
        }
    }
    const std::string path = Put("CTF.lsm", bytes);
    std::vector<std::string> names = {"kept"};
    int32_t count = 3;
    EXPECT_EQ(ReadLevelSetNames(path.c_str(), names, count), 0);
    EXPECT_EQ(count, 3);
}

} // namespace
