// badfiles_test.cpp -- the built program run on each of its files damaged in turn (cut to half,
// its first bytes flipped, emptied, a folder in its place, unreadable): it stops with exit code 1
// and its own message where it cannot go on, else it goes on, and either way it says which file
// is wrong and how.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/pak_store_writer.h"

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

enum class Damage { Cut, Flipped, Empty, Folder, Unreadable };

const char* DamageName(Damage d)
{
    switch (d) {
    case Damage::Cut: return "cut to half";
    case Damage::Flipped: return "first hundredth flipped";
    case Damage::Empty: return "empty";
    case Damage::Folder: return "a folder";
    case Damage::Unreadable: return "unreadable";
    }
    return "";
}

struct BadFileCase {
    const char* file;            // in the tree
    Damage damage;
    int exitCode;
    const char* says;            // a line part the output must hold; empty: none asked for
    bool keptAsItIs = false;     // the damaged file is left byte for byte
};

class BadFiles : public ::testing::Test {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 200;

    void SetUp() override
    {
        tree_ = fs::temp_directory_path() / ("ulmar-badfiles-" + std::to_string(::getpid()));
        fs::remove_all(tree_);
        const fs::path build = BuildFolder();
        const std::string make =
            (build / "tools" / "datagen" / "ulmar2-mkdata").string() + " " + tree_.string() + " >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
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
        const std::string damaged = fs::is_regular_file(file) ? ReadText(file) : std::string();
        EXPECT_EQ(Run(), c.exitCode) << output_;
        if (*c.says != '\0') {
            EXPECT_NE(output_.find(c.says), std::string::npos) << output_;
        }
        if (c.exitCode == 1) {
            EXPECT_EQ(output_.find("Mode log: "), std::string::npos) << "no frame ran: " << output_;
        } else {
            EXPECT_NE(output_.find("Mode log: 18@0 1@1"), std::string::npos) << output_;
        }
        if (c.keptAsItIs) {
            EXPECT_EQ(ReadText(file), damaged);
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

} // namespace
