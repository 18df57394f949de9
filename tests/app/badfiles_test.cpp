// badfiles_test.cpp -- the built program run on each of its files damaged in turn (cut to half,
// its first bytes flipped, emptied, a folder in its place, unreadable): it stops with exit code 1
// and its own message where it cannot go on, else it goes on, and either way it says which file
// is wrong and how.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/pak_store_writer.h"
#include "support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

enum class Damage { Cut, Flipped, Empty, Folder, Unreadable, Huge };

const char* DamageName(Damage d)
{
    switch (d) {
    case Damage::Cut: return "cut to half";
    case Damage::Flipped: return "first hundredth flipped";
    case Damage::Empty: return "empty";
    case Damage::Folder: return "a folder";
    case Damage::Unreadable: return "unreadable";
    case Damage::Huge: return "grown to 3 GB";
    }
    return "";
}

struct BadFileCase {
    const char* file;            // in the tree
    Damage damage;
    int exitCode;
    const char* says;            // a line part the output must hold; empty: none asked for
    bool keptAsItIs = false;     // the damaged file is left byte for byte
    const char* never = "";      // a line part the output must not hold; empty: none
};

// Far longer than any file of the tree may be; the program must not read it whole.
constexpr uintmax_t HUGE_BYTES = uintmax_t{3} << 30;

// The largest resident size of any child process waited for so far, in bytes.
long ChildrenPeakBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss * 1024L;
}

class BadFiles : public ::testing::Test {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 200;

    void SetUp() override
    {
        tree_ = fs::temp_directory_path() / ("ulmar-badfiles-" + std::to_string(::getpid()));
        fs::remove_all(tree_);
        const fs::path build = BuildFolder();
        ASSERT_TRUE(testsupport::CopyWrittenSampleTree(build, tree_));
        fs::copy_file(build / "src" / "app" / "ulmar2", tree_ / "ulmar2");
        fs::copy_file(build / "src" / "app" / "Video_Null.so", tree_ / "Video_Null.so");
        // A save store with two notes, and the key map a first run writes.
        PakStoreWriter store;
        for (int32_t i = 0; i < 2; ++i) {
            PakStoreNote note;
            note.index = i;
            note.size = 1024;
            note.gameCode = 0x4535514E;
            note.name = i == 0 ? "ONE" : "TWO";
            note.extension = "A";
            note.slotBytes.assign(1024, static_cast<uint8_t>(i + 1));
            store.notes.push_back(note);
        }
        ASSERT_TRUE(WritePakStore(store, tree_.string()));
        ASSERT_EQ(Run(), 0) << output_;
        ASSERT_TRUE(fs::exists(tree_ / "data" / "default.key")) << output_;
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(tree_, error);
    }

    // A headless run of 30 frames in the tree: its exit status; its output is kept.
    int Run()
    {
        const std::string command = "cd " + tree_.string() + " && ULMAR2_VIDEO=headless ULMAR2_INSTANCE=-badfiles-" +
                                    std::to_string(::getpid()) + " ULMAR2_FRAMES=30 timeout -k 5 " +
                                    std::to_string(RUN_LIMIT_SECONDS) + " ./ulmar2 -SkipConfig >output.txt 2>&1";
        const int status = std::system(command.c_str());
        output_ = ReadText(tree_ / "output.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Spoil(const fs::path& path, Damage damage)
    {
        std::string bytes = ReadText(path);
        switch (damage) {
        case Damage::Cut: WriteText(path, bytes.substr(0, bytes.size() / 2)); break;
        case Damage::Flipped:
            for (size_t i = 0; i < bytes.size() / 100 + 1 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
            WriteText(path, bytes);
            break;
        case Damage::Empty: WriteText(path, ""); break;
        case Damage::Folder:
            fs::remove(path);
            fs::create_directory(path);
            break;
        case Damage::Unreadable: ::chmod(path.c_str(), 0); break;
        case Damage::Huge: fs::resize_file(path, HUGE_BYTES); break;   // sparse: costs no disk
        }
    }

    void RunCases(const std::vector<BadFileCase>& cases);

    fs::path tree_;
    std::string output_;
};


constexpr const char* LEVEL_INDEX = "It holds no readable level index: the file is damaged or cut short.";
constexpr const char* CANT_LOAD = "Can't load file data/Ombrivale.lss";
constexpr const char* KEY_MAP = "The key map data\\default.key cannot be read; it is kept";
constexpr const char* MENU_BOX = "Unable to load menu file(s)";
constexpr const char* BANK = "q5snd.22c cannot be mapped: it is empty or not a readable file.";

// Runs the program once per case, each on the tree with only that file damaged; then once on
// the whole tree again.
void BadFiles::RunCases(const std::vector<BadFileCase>& cases)
{
    // Permissions do not keep the superuser out: the unreadable rows need another user.
    const bool canBarReads = ::geteuid() != 0;
    const fs::path kept = tree_ / "kept";
    for (const BadFileCase& c : cases) {
        if (c.damage == Damage::Unreadable && !canBarReads) continue;
        SCOPED_TRACE(std::string(c.file) + ", " + DamageName(c.damage));
        const fs::path file = tree_ / c.file;
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
        Spoil(file, c.damage);
        const bool huge = c.damage == Damage::Huge;
        const std::string damaged = fs::is_regular_file(file) && !huge ? ReadText(file) : std::string();
        EXPECT_EQ(Run(), c.exitCode) << output_;
        if (*c.says != '\0') {
            EXPECT_NE(output_.find(c.says), std::string::npos) << output_;
        }
        if (*c.never != '\0') {
            EXPECT_EQ(output_.find(c.never), std::string::npos) << output_;
        }
        if (c.exitCode == 1) {
            EXPECT_EQ(output_.find("Mode log: "), std::string::npos) << "no frame ran: " << output_;
        } else {
            EXPECT_NE(output_.find("Mode log: 18@0 1@1"), std::string::npos) << output_;
        }
        if (c.keptAsItIs) {
            if (huge) {
                EXPECT_EQ(fs::file_size(file), HUGE_BYTES);
            } else {
                EXPECT_EQ(ReadText(file), damaged);
            }
        }
        if (huge) {
            // Read whole, the file would have made the program this large.
            EXPECT_LT(ChildrenPeakBytes(), 1L << 30);
        }
        EXPECT_EQ(output_.find("Sanitizer"), std::string::npos) << output_;
        EXPECT_FALSE(fs::exists(tree_ / "errorlog.txt")) << output_;
        ::chmod(file.c_str(), 0644);
        fs::remove_all(file);
        fs::copy_file(kept, file);
    }
    EXPECT_EQ(Run(), 0) << output_;
}

TEST_F(BadFiles, ADataImageWithoutAReadableLevelIndexStopsTheGameWithExitCodeOne)
{
    RunCases({{"data/Ombrivale.lss", Damage::Cut, 1, LEVEL_INDEX},
              {"data/Ombrivale.lss", Damage::Flipped, 1, LEVEL_INDEX},
              {"data/Ombrivale.lss", Damage::Empty, 1, CANT_LOAD},
              {"data/Ombrivale.lss", Damage::Folder, 1, CANT_LOAD},
              {"data/Ombrivale.lss", Damage::Unreadable, 1, CANT_LOAD}});
}

TEST_F(BadFiles, MenuAndFontFilesStopTheLauncherNamingTheFile)
{
    RunCases({{"data/single.mnu", Damage::Cut, 1, "data\\single.mnu: not a readable menu file"},
              {"data/single.mnu", Damage::Flipped, 1, "data\\single.mnu: not a readable menu file"},
              {"data/single.mnu", Damage::Empty, 1, MENU_BOX},
              {"data/single.mnu", Damage::Folder, 1, "data\\single.mnu: the menu file cannot be opened or read"},
              {"data/fontbmp.bmf", Damage::Cut, 1, "data\\fontbmp.bmf: not a readable font file"},
              {"data/fontbmp.bmf", Damage::Flipped, 1, "data\\fontbmp.bmf: not a readable font file"},
              {"data/fontbmp.bmf", Damage::Empty, 1, MENU_BOX},
              {"data/fontbmp.bmf", Damage::Folder, 1, "data\\fontbmp.bmf: the font file cannot be opened or read"},
              {"data/fontbmp.bmf", Damage::Unreadable, 1, "data\\fontbmp.bmf: the font file cannot be opened or read"}});
}

TEST_F(BadFiles, SettingsKeyMapSoundBankAndSaveStoreAreNamed)
{
    RunCases({{"ulmar2.ini", Damage::Cut, 0, ""},
              {"ulmar2.ini", Damage::Flipped, 0, ""},
              {"ulmar2.ini", Damage::Empty, 0, ""},
              {"ulmar2.ini", Damage::Folder, 0, "Settings cannot be written to ./ulmar2.ini"},
              {"ulmar2.ini", Damage::Unreadable, 0, "Settings cannot be written to ./ulmar2.ini"},
              {"data/default.key", Damage::Cut, 0, KEY_MAP, true},
              {"data/default.key", Damage::Flipped, 0, KEY_MAP, true},
              {"data/default.key", Damage::Empty, 0, KEY_MAP, true},
              {"data/default.key", Damage::Folder, 0, KEY_MAP},
              {"data/q5snd.22c", Damage::Cut, 0, ""},
              {"data/q5snd.22c", Damage::Flipped, 1, "Unable to open data\\q5snd.22c\n\nApplication Terminating."},
              {"data/q5snd.22c", Damage::Empty, 0, BANK},
              {"data/q5snd.22c", Damage::Folder, 0, BANK},
              {"data/ulmar.dir", Damage::Cut, 0, "", true},
              {"data/ulmar.dir", Damage::Flipped, 0, "", true},
              {"data/ulmar.dir", Damage::Empty, 0, "", true},
              {"data/ulmar.fil", Damage::Cut, 0, "", true},
              {"data/ulmar.fil", Damage::Folder, 0, ""}});
}

// Files grown far past any real one (3 GB, sparse) are refused unread, by name and as too long:
// the settings are not read nor replaced, the game goes on without the sound bank's sounds, and
// the menu and font files end the start with a box naming them.
TEST_F(BadFiles, FilesLongerThanAnyRealOneAreRefusedUnreadByName)
{
    RunCases({{"ulmar2.ini", Damage::Huge, 0,
               "Settings file ./ulmar2.ini is 3221225472 bytes, longer than a settings file can be", true,
               "not a writable file"},
              {"data/q5snd.22c", Damage::Huge, 0,
               "data\\q5snd.22c is 3221225472 bytes, longer than a sound bank can be", true},
              {"data/single.mnu", Damage::Huge, 1,
               "Unable to load menu file(s)\ndata\\single.mnu: 3221225472 bytes, longer than a menu file can be",
               true},
              {"data/fontbmp.bmf", Damage::Huge, 1,
               "Unable to load menu file(s)\ndata\\fontbmp.bmf: 3221225472 bytes, longer than a font file can be",
               true}});
}

// A save on a real full disk: the data folder on a small memory disk of its own, with room for
// the store's directory but not for a new data file. The save from the pause page fails; the note
// it made is gone again at once (the directory lists the two notes it had, nothing waits to be
// mended), and the next start finds nothing to mend. The memory disk needs a mount namespace of
// the test's own (unshare, as the superuser or in a user namespace); without one the test is
// skipped.
TEST_F(BadFiles, ASaveOnAFullDiskLeavesNoNoteListedAndNothingToMend)
{
    const fs::path out = tree_ / "full-disk";
    fs::create_directories(out);
    const std::string run = "ULMAR2_VIDEO=headless ULMAR2_INSTANCE=-badfiles-" + std::to_string(::getpid()) +
                            " timeout -k 5 " + std::to_string(RUN_LIMIT_SECONDS) + " ./ulmar2 -SkipConfig";
    // Inside the namespace: the data folder moves onto a memory disk 16 pages larger than what it
    // holds; the game saves and loads from its pause page; what the store holds then is copied
    // out; a second start does the same (its first use of the store would mend what the first
    // left). The mount ends with the namespace.
    const std::string script =
        "set -e; cd " + tree_.string() + "; mv data data.full; mkdir data; "
        "pages=$(du -s --block-size=4096 data.full | cut -f1); "
        "mount -t tmpfs -o size=$(( (pages + 16) * 4096 )) tmpfs data; "
        "cp -a data.full/. data/; touch full-disk/mounted; set +e; "
        "ULMAR2_FRAMES=1700 ULMAR2_PAD_SCRIPT=pads/title_menu.txt " + run + " >full-disk/first.txt 2>&1; "
        "echo $? >full-disk/first.status; "
        "cp data/ulmar.dir full-disk/; ls data >full-disk/listing.txt; "
        "ULMAR2_FRAMES=1700 ULMAR2_PAD_SCRIPT=pads/title_menu.txt " + run +
        " >full-disk/second.txt 2>&1; echo $? >full-disk/second.status";
    const char* unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -rm";
    std::system((std::string(unshare) + " sh -c '" + script + "' >" + (out / "setup.txt").string() + " 2>&1").c_str());
    if (!fs::exists(out / "mounted")) {
        GTEST_SKIP() << "no memory disk could be mounted here: " << ReadText(out / "setup.txt");
    }
    const std::string first = ReadText(out / "first.txt");
    EXPECT_EQ(ReadText(out / "first.status"), "0\n") << first;
    // The disk was full where it mattered: the data file could not be written.
    EXPECT_NE(first.find("cannot write data\\ulmar.fil"), std::string::npos) << first;
    EXPECT_EQ(first.find("stays listed"), std::string::npos) << first;
    EXPECT_EQ(first.find("Saved game restored"), std::string::npos) << first;
    EXPECT_EQ(first.find("Sanitizer"), std::string::npos) << first;
    const std::string listing = ReadText(out / "listing.txt");
    EXPECT_EQ(listing.find("ulmar.dir.unfilled"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
    const std::string dir = ReadText(out / "ulmar.dir");
    ASSERT_EQ(dir.size(), 516u);
    for (size_t i = 0; i < 16; ++i) {
        int32_t size = 0;
        std::memcpy(&size, dir.data() + 4 + 32 * i, 4);
        EXPECT_EQ(size, i < 2 ? 1024 : 0) << "entry " << i;
    }
    const std::string second = ReadText(out / "second.txt");
    EXPECT_EQ(ReadText(out / "second.status"), "0\n") << second;
    EXPECT_NE(second.find("cannot write data\\ulmar.fil"), std::string::npos) << second;
    EXPECT_EQ(second.find("never filled"), std::string::npos) << second;
    EXPECT_EQ(second.find("stays listed"), std::string::npos) << second;
}

} // namespace
