// errorbox_test.cpp -- the error box: title "Error", error icon, the launcher window as owner.
#include <gtest/gtest.h>

#include "platform/ui/messagebox.h"
#include "shell/errorbox.h"

namespace {

TEST(ErrorBox, TitledErrorOwnedByTheLauncherWindowOnceSet)
{
    // Clears the log so that only this test's two boxes are counted.
    plat::MessageBoxClearLog();
    ShowErrorBox("Error opening data file: data/none.lss");
    // The static char only supplies a distinct non-null address to act as owner; the test just
    // compares it.
    static char launcherWindow;
    auto* owner = reinterpret_cast<plat::Window*>(&launcherWindow);
    SetErrorBoxOwner(owner);
    ShowErrorBox("second");
    // Resets the owner so boxes in later tests are unowned again, like the first box here.
    SetErrorBoxOwner(nullptr);

    const auto& log = plat::MessageBoxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].owner, nullptr);
    EXPECT_EQ(log[0].title, "Error");
    EXPECT_EQ(log[0].text, "Error opening data file: data/none.lss");
    EXPECT_EQ(log[0].buttons, plat::MbButtons::Ok);
    EXPECT_EQ(log[0].icon, plat::MbIcon::Error);
    EXPECT_EQ(log[1].owner, owner);
    plat::MessageBoxClearLog();
}

} // namespace
