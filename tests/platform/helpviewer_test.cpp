// helpviewer_test.cpp -- the launcher's help viewer: the help file's first 4 KB shown as plain text
// in a "Help" box, and a box that says so when the file cannot be opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/messagebox.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the temporary directory, named by process id, plus an empty
// box script and a cleared box log, so the box that ShowHelpFile shows is the only entry in the
// log.
class HelpViewer : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("ulmar-help-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        plat::MessageBoxScript({});
        plat::MessageBoxClearLog();
    }
    void TearDown() override
    {
        plat::MessageBoxClearLog();
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing during teardown.
        fs::remove_all(folder_, error);
    }

    // The text of the one box the viewer shows for a file of these bytes.
    std::string Shown(const std::string& bytes)
    {
        const fs::path file = folder_ / "help.hlp";
        // The temporary stream is closed at the end of the statement, so the whole file is on disk
        // before the viewer opens it.
        std::ofstream(file, std::ios::binary) << bytes;
        return ShownFor(file.string());
    }
    std::string ShownFor(const std::string& path)
    {
        plat::MessageBoxClearLog();
        // Whatever the viewer writes to stderr is captured and thrown away, which keeps it out of
        // the test output.
        testing::internal::CaptureStderr();
        // The test only compares this pointer with the owner recorded in the log.
        auto* owner = reinterpret_cast<plat::Window*>(0x2000);
        plat::ShowHelpFile(owner, path);
        testing::internal::GetCapturedStderr();
        const auto& log = plat::MessageBoxLog();
        // Anything other than exactly one box counts as a failure and yields an empty text.
        if (log.size() != 1) {
            ADD_FAILURE() << log.size() << " boxes shown";
            return {};
        }
        EXPECT_EQ(log[0].owner, owner);
        EXPECT_EQ(log[0].title, "Help");
        EXPECT_EQ(log[0].buttons, plat::MbButtons::Ok);
        EXPECT_EQ(log[0].icon, plat::MbIcon::Information);
        return log[0].text;
    }

    fs::path folder_;
};

TEST_F(HelpViewer, ShowsPlainTextKeepingTabsAndLineBreaksAndMarkingOtherControlBytes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain lines", "Keys\nF1 help\n", "Keys\nF1 help\n"},
        {"tabs stay", "Move\tarrows\n\tFire\tctrl", "Move\tarrows\n\tFire\tctrl"},
        {"a carriage return shows as a space", "one\r\ntwo\r", "one \ntwo "},
        {"other control bytes show as '?'", std::string("a\0b\x01\x1b\x1f\x7z", 8), "a?b????z"},
        {"bytes from the blank up stay", "~ !\xe9", "~ !\xe9"},
    };
    // SCOPED_TRACE labels any failure with the case's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Shown(c.bytes), c.shown);
    }
}

TEST_F(HelpViewer, ShowsOnlyTheFirstFourKilobytes)
{
    // A tab at the start and an 'e' at the end mark both ends of the cap: 4096 bytes show whole,
    // anything past 4096 is cut off, and 4095 bytes show as they are.
    std::string bytes(4096, 'h');
    bytes[0] = '\t';
    bytes[4095] = 'e';
    EXPECT_EQ(Shown(bytes), bytes);
    EXPECT_EQ(Shown(bytes + "tail past the cap\n"), bytes);
    EXPECT_EQ(Shown(bytes.substr(0, 4095)), bytes.substr(0, 4095));
}

TEST_F(HelpViewer, AFileThatCannotBeOpenedIsNamed)
{
    // The message names the full path it tried and ends with a full stop.
    const std::string missing = (folder_ / "qman.hlp").string();
    EXPECT_EQ(ShownFor(missing), "Cannot open the help file " + missing + ".");
}

} // namespace
