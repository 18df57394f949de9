// messagebox_test.cpp -- message boxes are recorded and answered by script, then headlessly.
#include <gtest/gtest.h>

#include "platform/ui/messagebox.h"

namespace {

using plat::MbButtons;
using plat::MbIcon;
using plat::MbResult;

// With an empty script each box gets its headless answer, and the table fixes that answer per
// button set: the first button, except RetryCancel, which gets Cancel, so an automatic reply never
// asks to try again.
TEST(PlatMessageBox, HeadlessAnswersNeverLoop)
{
    struct Case {
        MbButtons buttons;
        MbResult answer;
    };
    const Case cases[] = {
        {MbButtons::Ok, MbResult::Ok},           {MbButtons::OkCancel, MbResult::Ok},
        {MbButtons::YesNo, MbResult::Yes},       {MbButtons::YesNoCancel, MbResult::Yes},
        {MbButtons::RetryCancel, MbResult::Cancel}, {MbButtons::AbortRetryIgnore, MbResult::Abort},
    };
    // The script is cleared first because answers left by another test would otherwise answer
    // these boxes.
    plat::MessageBoxScript({});
    for (const Case& c : cases)
        EXPECT_EQ(plat::MessageBox(nullptr, "t", "T", c.buttons, MbIcon::None), c.answer);
}

TEST(PlatMessageBox, ScriptAnswersInOrderThenHeadlessAndEveryBoxIsLogged)
{
    // The log is cleared first so that entries 0 to 2 belong to this test's boxes only.
    plat::MessageBoxClearLog();
    // The two scripted answers serve the first two boxes in order, and the third box finds the
    // script used up and gets the headless Cancel for RetryCancel.
    plat::MessageBoxScript({MbResult::Retry, MbResult::No});
    // This owner is only compared, never dereferenced, to show that the log keeps the pointer
    // exactly as it was passed.
    auto* owner = reinterpret_cast<plat::Window*>(0x1000);

    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::MessageBox(owner, "Disk full", "Save", MbButtons::RetryCancel, MbIcon::Warning),
              MbResult::Retry);
    EXPECT_EQ(plat::MessageBox(nullptr, "Quit?", "Game", MbButtons::YesNo, MbIcon::Question),
              MbResult::No);
    EXPECT_EQ(plat::MessageBox(nullptr, "Again", "Save", MbButtons::RetryCancel, MbIcon::None),
              MbResult::Cancel);
    std::string printed = testing::internal::GetCapturedStderr();
    // Each box, scripted or headless, prints its title, a colon and space, its text, and a newline
    // to stderr.
    EXPECT_EQ(printed, "Save: Disk full\nGame: Quit?\nSave: Again\n");

    const auto& log = plat::MessageBoxLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].owner, owner);
    EXPECT_EQ(log[0].text, "Disk full");
    EXPECT_EQ(log[0].title, "Save");
    EXPECT_EQ(log[0].buttons, MbButtons::RetryCancel);
    EXPECT_EQ(log[0].icon, MbIcon::Warning);
    EXPECT_EQ(log[0].answer, MbResult::Retry);
    EXPECT_EQ(log[1].answer, MbResult::No);
    EXPECT_EQ(log[2].answer, MbResult::Cancel);

    plat::MessageBoxClearLog();
    EXPECT_TRUE(plat::MessageBoxLog().empty());
}

} // namespace
