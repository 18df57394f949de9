// shell_fixture.h -- the start-up shell run in-process: a sample tree in a folder of its own as
// the working folder, the driver records of the program's folder, and a driver of the test's own
// whose answers a test sets; boxes, stand-in calls and the shell's trace start empty.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "support/standin.h"
#include "datagen/launcher_files.h"
#include "datagen/sample.h"
#include "game/gamethread.h"
#include "launcher/launcher.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "shell/shell.h"

// ---- The test's driver ----------------------------------------------------------------------
struct FakeDriverState {
    std::mutex lock;
    int32_t initializeAnswer = 1;
    int32_t capsAnswer = 0;
    std::vector<std::string> calls;   // main-thread operations, in order
};
FakeDriverState& FakeDriver();
void FakeDriverReset();
void* FakeDriverResolve(const char* name);
std::vector<std::string> FakeDriverCalls();

// ---- The fixture ----------------------------------------------------------------------------
class ShellRunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // WinMain on this thread with the command line.
    int32_t Run(const char* commandLine) { return WinMain(nullptr, commandLine, 1); }
    // Path below the sample tree.
    std::string TreePath(const char* relative) const { return dir_ + "/" + relative; }
    void RemoveFromTree(const char* relative) { std::filesystem::remove(TreePath(relative)); }

    static std::vector<std::string> BoxTexts();
    static std::vector<std::string> Trace();
    static bool TraceHas(const char* step);

    std::string dir_;
    std::filesystem::path savedFolder_;
};
