// shell_fixture.cpp -- the in-process shell runs: the sample tree, the test's driver and the logs.
#include "shell_fixture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/requests.h"
#include "platform/kernel/kernel.h"
#include "support/sample_copy.h"

namespace {

// Appends the call name under the driver lock. Callers must not already hold the lock, since
// std::mutex is not recursive.
void Note(const char* call)
{
    std::lock_guard<std::mutex> hold(FakeDriver().lock);
    FakeDriver().calls.emplace_back(call);
}

// Main-thread operations are noted; the frame operations of the game thread only answer.
extern "C" {
int32_t FakeInitialize(plat::Window*, const void*, int32_t, int32_t, int32_t*, int32_t* flag)
{
    // Noted before the lock is taken, for the same reason; FakeCaps follows the same order.
    Note("InitializeDriver");
    std::lock_guard<std::mutex> hold(FakeDriver().lock);
    // *flag becomes 1 only when the answer is 1 and a flag pointer was given; other answers leave
    // it untouched.
    if (FakeDriver().initializeAnswer == 1 && flag != nullptr) *flag = 1;
    return FakeDriver().initializeAnswer;
}
void FakeProcess(const uint32_t*) {}
void FakeBegin(int32_t) {}
void FakeEnd() {}
uint32_t FakeWait(uint32_t) { return 33; }
void FakeShutdown() { Note("ShutdownDriver"); }
void FakeShowWindows(int32_t show) { Note(show != 0 ? "ShowWindowsDisplay 1" : "ShowWindowsDisplay 0"); }
int32_t FakeStartEnumeration(int32_t, plat::Window*, int64_t) { return 1; }   // holds them already
void FakeEnumerate(const void*, uint32_t, plat::Window*) {}
void FakeFinishEnumeration(plat::Window*) {}
const uint8_t* FakeTextureSet(int32_t, int32_t*, const void*)
{
    static const uint8_t empty[16] = {};
    return empty;
}
void FakeBlood(int32_t, int32_t) {}
int32_t FakeCaps(plat::Window*, const void*, int32_t)
{
    Note("SetCapsBits");
    std::lock_guard<std::mutex> hold(FakeDriver().lock);
    return FakeDriver().capsAnswer;
}
void FakeFlush() {}
void FakeVariables(int32_t mode, int32_t number, int32_t* value)
{
    // Only the get mode answers: variable 0 reads 100 and every other number reads 1. Other modes
    // are ignored.
    if (mode == GFXDLL_VARIABLE_GET && value != nullptr) *value = number == 0 ? 100 : 1;
}
}

struct FakeRow {
    const char* name;
    void* op;
};

// The name-to-function table behind FakeDriverResolve, which SetUp hands to the shell as its
// driver resolver.
const FakeRow FAKE_ROWS[] = {
    {"GFXDLL_InitializeDriver", reinterpret_cast<void*>(FakeInitialize)},
    {"GFXDLL_ProcessDisplayList", reinterpret_cast<void*>(FakeProcess)},
    {"GFXDLL_BeginScene", reinterpret_cast<void*>(FakeBegin)},
    {"GFXDLL_EndScene", reinterpret_cast<void*>(FakeEnd)},
    {"GFXDLL_WaitAndGetFrameMSTime", reinterpret_cast<void*>(FakeWait)},
    {"GFXDLL_ShutdownDriver", reinterpret_cast<void*>(FakeShutdown)},
    {"GFXDLL_ShowWindowsDisplay", reinterpret_cast<void*>(FakeShowWindows)},
    {"GFXDLL_StartTextureEnumeration", reinterpret_cast<void*>(FakeStartEnumeration)},
    {"GFXDLL_EnumerateTexture", reinterpret_cast<void*>(FakeEnumerate)},
    {"GFXDLL_FinishTextureEnumeration", reinterpret_cast<void*>(FakeFinishEnumeration)},
    {"GFXDLL_GetTextureSetPtr", reinterpret_cast<void*>(FakeTextureSet)},
    {"GFXDLL_CheckBloodColor", reinterpret_cast<void*>(FakeBlood)},
    {"GFXDLL_SetCapsBits", reinterpret_cast<void*>(FakeCaps)},
    {"GFXDLL_FlushTextureCache", reinterpret_cast<void*>(FakeFlush)},
    {"GFXDLL_SetDLLVariables", reinterpret_cast<void*>(FakeVariables)},
};

// Combined with the pid in SetUp, it gives each test its own folder name, even across processes.
std::atomic<int32_t> s_TreeCounter{0};

} // namespace

FakeDriverState& FakeDriver()
{
    // A function-local static, created on first call, so the fakes and the tests share one state.
    static FakeDriverState state;
    return state;
}

void FakeDriverReset()
{
    std::lock_guard<std::mutex> hold(FakeDriver().lock);
    // The same values as the struct's initialisers; the call log is emptied too.
    FakeDriver().initializeAnswer = 1;
    FakeDriver().capsAnswer = 0;
    FakeDriver().calls.clear();
}

void* FakeDriverResolve(const char* name)
{
    // Linear search on the exact name; an unknown name gives nullptr.
    for (const FakeRow& row : FAKE_ROWS) {
        if (std::strcmp(row.name, name) == 0) return row.op;
    }
    return nullptr;
}

std::vector<std::string> FakeDriverCalls()
{
    std::lock_guard<std::mutex> hold(FakeDriver().lock);
    // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
    // noting.
    return FakeDriver().calls;
}

void ShellRunTest::SetUp()
{
    dir_ = (std::filesystem::temp_directory_path() /
            ("ulmar-shell-" + std::to_string(::getpid()) + "-" + std::to_string(s_TreeCounter++)))
               .string();
    // Removes leftovers from an earlier process with the same pid and counter before copying.
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(testsupport::CopySampleTree(
        dir_, [](const std::filesystem::path& folder) { return datagen::WriteSampleTree(folder.string()); }));
    // Written after the copy, so it replaces the tree's config store with one holding only this
    // driver entry.
    ASSERT_TRUE(datagen::WriteFile(TreePath("data/config.vrd"),
                                   datagen::BuildConfigStoreFile({{"Brellan\\Ulmar", "Driver", "Video_Null"}})));
    savedFolder_ = std::filesystem::current_path();
    // The shell's relative paths, such as data/…, now resolve inside the tree.
    std::filesystem::current_path(dir_);

    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    // The driver folder is found relative to the test program: two levels above the program's
    // folder, then src/app.
    SetRenderDriverFolder((exe.parent_path().parent_path() / "src" / "app").string().c_str());
    // The pid suffix keeps concurrent test processes from seeing each other as the running
    // instance.
    plat::SetSingleInstanceSuffix("-shell-test-" + std::to_string(::getpid()));
    FakeDriverReset();
    // The resolver is set after the reset, so the first run sees the default answers.
    SetShellDriverResolve(FakeDriverResolve);
    SetLauncherLoopHook(nullptr);
    SetFrameQuitLimit(3);
    plat::MessageBoxClearLog();
    StandInClear();
    ShellTraceClear();
    ClearQuitRequest();
    // A program starts with no launcher shown over its game (a request test may leave it shown,
    // and the game then reads no pad).
    g_LauncherShown.store(0);
}

void ShellRunTest::TearDown()
{
    SetFrameQuitLimit(0);
    SetShellDriverResolve(nullptr);
    SetLauncherLoopHook(nullptr);
    SetRenderDriverFolder(nullptr);
    UnbindRenderDriver();
    plat::SetSingleInstanceSuffix("");
    // Restored before the tree is removed, so the process never keeps a deleted working folder.
    std::filesystem::current_path(savedFolder_);
    std::filesystem::remove_all(dir_);
    ResetCommandLine();
}

std::vector<std::string> ShellRunTest::BoxTexts()
{
    std::vector<std::string> texts;
    for (const plat::MessageBoxRecord& box : plat::MessageBoxLog()) texts.push_back(box.text);
    return texts;
}

std::vector<std::string> ShellRunTest::Trace()
{
    std::vector<std::string> steps;
    // Copies the shell's trace by index, up to its current count.
    for (int32_t i = 0; i < ShellTraceCount(); ++i) steps.emplace_back(ShellTraceAt(i));
    return steps;
}

bool ShellRunTest::TraceHas(const char* step)
{
    const std::vector<std::string> steps = Trace();
    // A step matches only if the whole text is equal.
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}
