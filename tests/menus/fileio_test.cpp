// fileio_test.cpp -- the checked file calls' test hook, as the memory-card store relies on it.
#include "pak_test_support.h"

using namespace paktest;

namespace {

class FileHook : public StoreFolder {
protected:
    std::string PathOf(const char* name) const { return (DataFolder() / name).string(); }

    // Writes "abc" through the whole replace sequence; true when every call worked.
    bool WriteAndRename(const std::string& tmp, const std::string& final)
    {
        plat::File* file = plat::FileOpen(tmp, plat::FileMode::WriteNew);
        bool ok = file && plat::FileWrite(file, "abc", 3) && plat::FileFlush(file) &&
                  plat::FileSync(file);
        if (file && !plat::FileClose(file))
            ok = false;
        return ok && plat::FileRename(tmp, final);
    }
};

} // namespace

TEST_F(FileHook, FailsOnlyTheNthCallOfTheChosenKind)
{
    struct Case { plat::FileCall kind; int32_t n; bool renamed; };
    const Case cases[] = {
        {plat::FileCall::Write, 1, false},
        {plat::FileCall::Sync, 1, false},
        {plat::FileCall::Rename, 1, false},
        {plat::FileCall::Rename, 2, true},     // only one rename happens
        {plat::FileCall::Any, 6, false},       // the sixth call is the rename
        {plat::FileCall::Any, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 100 + c.n);
        plat::FileRemove(PathOf("final"));
        plat::FileHookFailNth(c.kind, c.n);
        EXPECT_EQ(WriteAndRename(PathOf("tmp"), PathOf("final")), c.renamed);
        EXPECT_EQ(plat::FileHookTriggered(), !c.renamed);
        EXPECT_EQ(plat::FileExists(PathOf("final")), c.renamed);
        plat::FileHookClear();
    }
}

TEST_F(FileHook, AStopLosesUnflushedBytesAndEverythingAfterIt)
{
    plat::FileHookStopAtStep(3);   // open and write pass; the flush and all later calls stop
    EXPECT_FALSE(WriteAndRename(PathOf("tmp"), PathOf("final")));
    EXPECT_TRUE(plat::FileExists(PathOf("tmp")));
    EXPECT_FALSE(plat::FileRemove(PathOf("tmp")));
    plat::FileHookClear();
    EXPECT_EQ(std::filesystem::file_size(PathOf("tmp")), 0u);
    EXPECT_FALSE(plat::FileExists(PathOf("final")));
}

TEST_F(FileHook, FlipsOneByteOfWhatMatchingReadsReturn)
{
    ASSERT_TRUE(WriteAndRename(PathOf("tmp"), PathOf("a.fil")));
    plat::FileHookFlipOnRead("a.fil", 1);
    plat::File* file = plat::FileOpen(PathOf("a.fil"), plat::FileMode::Read);
    ASSERT_NE(file, nullptr);
    char first = 0, rest[2] = {};
    EXPECT_TRUE(plat::FileRead(file, &first, 1));
    EXPECT_TRUE(plat::FileRead(file, rest, 2));
    char beyond = 0;
    EXPECT_FALSE(plat::FileRead(file, &beyond, 1));   // a short read is a failure
    plat::FileClose(file);
    EXPECT_EQ(first, 'a');
    EXPECT_EQ(rest[0], static_cast<char>('b' ^ 0xFF));
    EXPECT_EQ(rest[1], 'c');
    EXPECT_EQ(ReadBytes(PathOf("a.fil")), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

// The profile and config.vrd writes rely on it: a failed replace keeps the old file whole and
// leaves no temporary file beside it.
TEST_F(FileHook, AFailedReplaceKeepsTheOldContentsAndNoTemporaryFile)
{
    const std::string path = PathOf("settings.ini");
    for (plat::FileCall kind : {plat::FileCall::Write, plat::FileCall::Close, plat::FileCall::Rename}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_TRUE(plat::FileReplace(path, "old"));
        plat::FileHookFailNth(kind, 1);
        EXPECT_FALSE(plat::FileReplace(path, "new contents"));
        EXPECT_TRUE(plat::FileHookTriggered());
        plat::FileHookClear();
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "old");
        EXPECT_FALSE(plat::FileExists(path + ".new"));
    }
}

// A nearly full disk: writes fit while their bytes add up to the room left; the one that would
// pass it fails with nothing written, and a later one that fits the room still left works.
TEST_F(FileHook, AFullDiskRefusesTheWriteThatPassesTheRoomLeft)
{
    plat::FileHookDiskFull(5);
    EXPECT_TRUE(WriteAndRename(PathOf("tmp"), PathOf("a")));    // 3 bytes: 2 left
    EXPECT_FALSE(plat::FileHookTriggered());
    EXPECT_FALSE(WriteAndRename(PathOf("tmp"), PathOf("b")));   // 3 more do not fit
    EXPECT_TRUE(plat::FileHookTriggered());
    EXPECT_EQ(std::filesystem::file_size(PathOf("tmp")), 0u);
    EXPECT_TRUE(plat::FileReplace(PathOf("c"), "xy"));          // 2 do
    EXPECT_FALSE(plat::FileReplace(PathOf("c"), "z"));          // and then nothing
    plat::FileHookClear();
    EXPECT_EQ(ReadBytes(PathOf("a")), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(ReadBytes(PathOf("c")), (std::vector<uint8_t>{'x', 'y'}));
    EXPECT_FALSE(plat::FileExists(PathOf("b")));
}
