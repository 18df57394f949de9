// dataimage_test.cpp -- opening, reading and mapping the data image: the level-set file, the
// fallback copy, the failure codes and their boxes, and the swap-file box of the heap commit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "data/dataimage.h"
#include "datagen/data_image.h"
#include "platform/ui/messagebox.h"
#include "shell/cmdline.h"
#include "streaming_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder named by process id and an empty message-box log.
class DataImage : public StreamingTest {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("ulmar-dataimage-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        plat::MessageBoxClearLog();
    }

    void TearDown() override
    {
        // The base teardown runs first, then the data file is closed, and only then is its folder
        // removed.
        StreamingTest::TearDown();
        CloseDataFile();
        fs::remove_all(dir_);
    }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// A missing file gives -1 and an empty file gives -2, and each shows one "Error" box with the
// path.
TEST_F(DataImage, MapFailuresReturnTheirCodesWithOneBox)
{
    const std::string missing = PathOf("missing.lss");
    EXPECT_EQ(MapDataFile(missing.c_str()), -1);
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0].text, "Error opening data file: " + missing);
    EXPECT_EQ(plat::MessageBoxLog()[0].title, "Error");

    const std::string empty = PathOf("empty.lss");
    ASSERT_TRUE(datagen::WriteFile(empty, datagen::Bytes{}));
    EXPECT_EQ(MapDataFile(empty.c_str()), -2);
    ASSERT_EQ(plat::MessageBoxLog().size(), 2u);
    EXPECT_EQ(plat::MessageBoxLog()[1].text, "Error mapping data file: " + empty);
    // Adopting a zero-length buffer is refused with the same -2 as an empty file.
    EXPECT_EQ(AdoptDataImage(reinterpret_cast<const uint8_t*>("x"), 0), -2);
}

TEST_F(DataImage, MapsAWholeFileAsTheImage)
{
    const std::string path = PathOf("Level.lss");
    ASSERT_TRUE(datagen::WriteFile(path, datagen::PatternImage(5000)));
    ASSERT_EQ(MapDataFile(path.c_str()), 0);
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    EXPECT_EQ(g_DataImageSize, 5000u);
    uint8_t bytes[16];
    // Reads the last 16 bytes of the 5000-byte image, from 4984 up to 5000.
    ASSERT_EQ(DataCopy(0, 4984, bytes, 16), 0);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], datagen::PatternByte(4984 + i));
    // Starting one byte later would read past the end, so the copy fails with -1.
    EXPECT_EQ(DataCopy(0, 4985, bytes, 16), -1);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(CloseDataFile(), 0);
}

TEST_F(DataImage, LevelSetFileIsReadBeforeItIsMapped)
{
    const std::string path = PathOf("Set.lss");
    ASSERT_TRUE(datagen::WriteFile(path, datagen::PatternImage(3000)));
    // OpenDataImage opens the level-set file and reports its size and time before anything is
    // mapped.
    ASSERT_TRUE(SetLevelSetPath(path));
    ASSERT_EQ(OpenDataImage(), 0);
    EXPECT_FALSE(DataImageIsMemoryCopy());
    EXPECT_EQ(DataImageFileSize(), 3000u);
    EXPECT_GT(DataImageFileTime(), 0);
    uint8_t bytes[8];
    ASSERT_EQ(ReadDataImage(bytes, 2992, 8), 0);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], datagen::PatternByte(2992 + i));
    // 2993 + 8 runs one byte past the 3000-byte file, so the read is refused.
    EXPECT_EQ(ReadDataImage(bytes, 2993, 8), -1);
    CloseOpenedDataImage();
    // Mapping works after the opened file is closed.
    ASSERT_EQ(MapDataImage(), 0);
    EXPECT_EQ(g_DataImageSize, 3000u);
}

TEST_F(DataImage, FallbackCopyIsTheImageAndServesRequests)
{
    fs::create_directories(dir_ / "data");
    ASSERT_TRUE(datagen::WriteFile(PathOf("data/CartData.pre"), datagen::PatternImage(20000)));
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    // The level-set file is missing, so OpenDataImage falls back to data/CartData.pre in the
    // current folder and holds it as a copy in memory.
    ASSERT_TRUE(SetLevelSetPath("data/missing.lss"));
    const int32_t opened = OpenDataImage();
    // The folder is restored before the assertion, so an early return cannot leave the process in
    // the temporary folder.
    fs::current_path(previous);
    ASSERT_EQ(opened, 0);
    EXPECT_TRUE(DataImageIsMemoryCopy());
    uint8_t bytes[4];
    ASSERT_EQ(ReadDataImage(bytes, 100, 4), 0);
    EXPECT_EQ(bytes[3], datagen::PatternByte(103));

    ASSERT_EQ(MapDataImage(), 0);
    EXPECT_EQ(g_DataImageSize, 20000u);
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    Start();
    // 19000 + 1000 ends exactly at the 20000-byte image; a request one byte later runs past it and
    // gets null.
    CacheBlock* b = CacheRequest(19000, 1000, 0, nullptr, nullptr, "fallback", 1);
    EXPECT_TRUE(MatchesImage(b, 19000, 1000));
    EXPECT_EQ(CacheRequest(19001, 1000, 0, nullptr, nullptr, "past the end", 1), nullptr);
    CacheRelease(b);
    ExpectSound();
}

TEST_F(DataImage, NeitherFileGivesMinusOne)
{
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    ASSERT_TRUE(SetLevelSetPath("nothing.lss"));
    const int32_t opened = OpenDataImage();
    fs::current_path(previous);
    EXPECT_EQ(opened, -1);
}

TEST_F(DataImage, SwapFileBoxAsksRetryOrCancel)
{
    EXPECT_FALSE(ShowSwapFileFull());   // headless: Cancel
    // The scripted Retry answers the second box, so it returns true; both boxes are logged, and
    // the first is the one inspected below.
    plat::MessageBoxScript({plat::MbResult::Retry});
    EXPECT_TRUE(ShowSwapFileFull());
    ASSERT_EQ(plat::MessageBoxLog().size(), 2u);
    const plat::MessageBoxRecord& box = plat::MessageBoxLog()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, "Memory allocation failed.  Swapfile must be full, free up some space on swap volume.");
    EXPECT_EQ(box.title, "Memory Allocation Failure");
    EXPECT_EQ(box.buttons, plat::MbButtons::RetryCancel);
}

} // namespace
