// crash_test.cpp -- the crash report: each case forks a child that installs the handler and
// faults; the parent checks how the child ended and what it appended to the report file.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/crashguard.h"
#include "base/switches.h"
#include "multiplayer/multiplayer.h"
#include "shell/cmdline.h"
#include "shell/crash.h"

// The faulting routines below carry no sanitizer checks, so the fault itself reaches the crash
// handler. The sanitizer runtime lets a program install its own handlers for fault signals
// (its default), so nothing more is needed for the handler to win.
#define UNCHECKED __attribute__((no_sanitize("address", "undefined"), noinline))

namespace {

// Upper bound in seconds for one child. RunChild arms alarm with it, so a child that hangs instead
// of faulting ends by SIGALRM. That fails the signal checks rather than leaving waitpid blocked.
constexpr unsigned CHILD_TIME_LIMIT_S = 30;

// Reads the whole file as raw bytes. A missing file yields an empty string, so a case whose
// handler wrote no report fails on its find checks.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts overlapping matches too, because each search restarts one character after the previous
// hit: "aa" in "aaa" counts 2. The tests use it to prove a header or module list appears exactly
// once.
size_t CountOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// The text between two markers ("" when either is missing).
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    size_t a = text.find(from);
    if (a == std::string::npos) {
        return "";
    }
    // The search for `to` starts after the end of `from`, so the two markers cannot match inside
    // each other. Adjacent markers also give "".
    a += from.size();
    size_t b = text.find(to, a);
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

// ---- Faults ---------------------------------------------------------------------------------

volatile uintptr_t g_BadAddress = 0x10;
// g_Zero is volatile so the divisor is only known at run time and the division really executes.
// g_Sink keeps loaded values from being discarded.
volatile int g_Zero = 0;
volatile int g_Sink = 0;
volatile int g_DepthLimit = 1 << 30;    // far deeper than any stack

// Stores to the low address 0x10. The report must print it as 0000000000000010 on a "Write to"
// line.
UNCHECKED void WriteBadAddress(void*)
{
    *reinterpret_cast<volatile int*>(g_BadAddress) = 1;
}

// Loads from the same address, which the report must show on a "Read from" line.
UNCHECKED void ReadBadAddress(void*)
{
    g_Sink = *reinterpret_cast<volatile int*>(g_BadAddress);
}

UNCHECKED void DivideByZero(void*)
{
    g_Sink = 100 / g_Zero;
}

UNCHECKED void JumpToUnmapped(void*)
{
    // Calls address 0x10 as code, so the fault happens at the instruction pointer itself, an
    // address that lies in no loaded module.
    auto target = reinterpret_cast<void (*)()>(g_BadAddress);
    target();
}

// Each level holds a 512-byte volatile array and reads it back after the recursive call. The call
// is therefore no tail call, and every level keeps its frame. The depth limit is volatile, so
// where the recursion ends is only known at run time.
UNCHECKED void Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth < g_DepthLimit) {
        Recurse(depth + 1);
    }
    g_Sink = frame[0];
}

// Given the 256 KiB thread stack of the stack-overflow case, a few hundred levels of 512-byte
// frames use it up.
UNCHECKED void OverflowStack(void*)
{
    Recurse(0);
}

void ThrowOut(void*)
{
    throw std::runtime_error("escaped");
}

// Runs on the child's own thread rather than a new one. If the exception leaves this function,
// noexcept makes it call std::terminate; the case expects SIGABRT together with the C++-exception
// text.
void TerminateFromGuard(void*) noexcept
{
    RunWithCrashGuard("game thread", ThrowOut, nullptr);
}

uintptr_t ThreadStackTop()
{
    // pthread_getattr_np fills attr with the calling thread's stack, and low is that stack's
    // lowest address. So low + size is the top, from which the x86-64 stack grows downward.
    pthread_attr_t attr;
    void* low = nullptr;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<uintptr_t>(low) + size;
}

// Moves the stack pointer to `distance` bytes below the thread's stack top and writes to address
// 0 there. The handler runs on its own stack, so nothing is written at the moved stack pointer.
UNCHECKED void FaultBelowStackTop(void* distance)
{
    // With distance 52, the stack pointer ends 52 bytes below the top, and the dump then covers
    // those 52 bytes as 13 four-byte words.
    uintptr_t sp = ThreadStackTop() - reinterpret_cast<uintptr_t>(distance);
    // Loads the new stack pointer, then stores to absolute address 0, which raises SIGSEGV. The
    // "memory" clobber tells the compiler memory may have changed.
    asm volatile("mov %0, %%rsp\n\t"
                 "movl $0, 0\n\t"
                 :
                 : "r"(sp)
                 : "memory");
    __builtin_unreachable();
}

// ---- Children -------------------------------------------------------------------------------

struct GuardedThread {
    const char* name;
    void (*entry)(void*);
    void* arg;
    // 0 keeps the default thread stack size; RunInGuardedThread only sets a size when this is
    // nonzero.
    size_t stackSize;
};

// Unpacks the GuardedThread and runs its entry under the crash guard with the thread's name. The
// report prints that name after "Exception handler called in".
void* GuardedThreadBody(void* context)
{
    auto* t = static_cast<GuardedThread*>(context);
    RunWithCrashGuard(t->name, t->entry, t->arg);
    return nullptr;
}

// Runs the entry in a new thread under the crash guard and waits for it.
void RunInGuardedThread(GuardedThread thread)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (thread.stackSize != 0) {
        pthread_attr_setstacksize(&attr, thread.stackSize);
    }
    pthread_t id;
    // &thread points to this function's parameter. It stays valid because pthread_join waits
    // before the function returns. If creation fails, nothing runs and the child goes on to
    // _exit(0).
    if (pthread_create(&id, &attr, GuardedThreadBody, &thread) == 0) {
        pthread_join(id, nullptr);
    }
    pthread_attr_destroy(&attr);
}

struct ChildEnd {
    // false and 0 also describe a child that exited normally or one that could not be waited for.
    bool signalled = false;
    int signal = 0;
    std::string report;
};

class CrashReport : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the created folder's
        // name. Each test thus gets its own report file.
        char pattern[] = "/tmp/ulmar_crash_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_report = m_folder + "/errorlog.txt";
        // The game parameters a single-player start has (earlier tests may have hosted a LAN game).
        std::snprintf(g_LevelSetPath, sizeof g_LevelSetPath, "%s", "data/Ombrivale.lss");
        // An empty level name yields a "Level: " line with nothing after it.
        g_CrashLevelName[0] = '\0';
        std::snprintf(g_NetGameTypeText, sizeof g_NetGameTypeText, "%s", "Single Player");
        g_NetIsLan = 0;
        g_NetHosting = 0;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Forks a child that installs the handler, runs body and would exit 0 if nothing faulted.
    ChildEnd RunChild(void (*body)())
    {
        // Flushes all stdio buffers before fork, so text still buffered in the parent is not
        // written a second time by the child.
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(CHILD_TIME_LIMIT_S);
            // The handler and report path are set in the child before body runs, so the fault
            // lands in this test's folder. The child holds a copy of the fixture, so m_report is
            // valid there.
            InstallCrashHandler();
            SetCrashReportPath(m_report.c_str());
            body();
            // _exit skips atexit handlers and the test framework's cleanup of the copied state.
            // Exit code 0 shows up as not signalled.
            _exit(0);
        }
        ChildEnd end;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) {
            ADD_FAILURE() << "no child";
            return end;
        }
        end.signalled = WIFSIGNALED(status);
        end.signal = end.signalled ? WTERMSIG(status) : 0;
        // Read only after the child has been reaped, so the report is as complete as it will get.
        end.report = ReadFile(m_report);
        return end;
    }

    std::string m_folder;
    std::string m_report;
};

// Every line of the report ends with CR LF.
bool AllLinesEndCrLf(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // A '\n' at position 0, or one after anything but '\r', is a bare line feed.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            return false;
        }
    }
    // Empty text fails, and so does text whose last line lacks its line end.
    return !text.empty() && text.back() == '\n';
}

TEST_F(CrashReport, AccessViolationInNamedThreadIsReportedOnceWithDirectionAndAddress)
{
    struct Case {
        void (*body)();
        const char* direction;
    };
    // Captureless lambdas convert to the plain function pointer RunChild takes.
    const Case cases[] = {
        {[] { RunInGuardedThread({"game thread", WriteBadAddress, nullptr, 0}); }, "Write to"},
        {[] { RunInGuardedThread({"game thread", ReadBadAddress, nullptr, 0}); }, "Read from"},
    };
    for (const Case& c : cases) {
        // The handler appends, so the previous case's report is removed first.
        std::filesystem::remove(m_report);
        ChildEnd end = RunChild(c.body);
        SCOPED_TRACE(c.direction);
        EXPECT_TRUE(end.signalled);
        EXPECT_EQ(end.signal, SIGSEGV);
        const std::string& r = end.report;
        // rfind(…, 0) == 0 is a prefix test. The report must open with four empty CRLF lines, then
        // the header naming program and module.
        EXPECT_EQ(r.rfind("\r\n\r\n\r\n\r\ntest_shell caused an Access Violation in module test_shell at ", 0), 0u)
            << r.substr(0, 200);
        EXPECT_EQ(CountOf(r, "Exception handler called in "), 1u);
        EXPECT_NE(r.find("\r\nException handler called in game thread.\r\n"), std::string::npos);
        EXPECT_NE(r.find(std::string("\r\n") + c.direction +
                         " location 0000000000000010 caused an access violation.\r\n"),
                  std::string::npos);
        EXPECT_NE(r.find(" processor(s), type 8664.\r\n"), std::string::npos);
        EXPECT_NE(r.find(" MBytes physical memory.\r\n"), std::string::npos);
        // Follows from SetUp's values: the empty level name, g_NetIsLan 0 giving Internet, and
        // g_NetHosting 0 giving No.
        EXPECT_NE(r.find("\r\n\r\nGame Parameters:\r\nLevel Set: data/Ombrivale.lss\r\nLevel: \r\n"
                         "Game Type: Single Player\r\nConnection: Internet\r\nHost: No\r\n\r\n"
                         "Registers:\r\nRAX="),
                  std::string::npos);
        EXPECT_NE(r.find("\r\nR12="), std::string::npos);
        EXPECT_NE(r.find("\r\n\tModule list: names, addresses, sizes, time stamps and file times:\r\n"),
                  std::string::npos);
        EXPECT_NE(r.find("/test_shell, loaded at 0x"), std::string::npos);
        EXPECT_TRUE(AllLinesEndCrLf(r));
    }
}

TEST_F(CrashReport, GameParametersComeFromTheirOwnersBuffers)
{
    // The parameters are set inside the child, so the parent's globals stay as SetUp left them.
    ChildEnd end = RunChild([] {
        SetLevelSetPath("data/arena.lsm");
        std::snprintf(g_CrashLevelName, sizeof(g_CrashLevelName), "Frozen Keep");
        std::snprintf(g_NetGameTypeText, sizeof(g_NetGameTypeText), "Capture the Flag");
        g_NetIsLan = 1;
        g_NetHosting = 1;
        RunInGuardedThread({"loader thread", WriteBadAddress, nullptr, 0});
    });
    EXPECT_NE(end.report.find("Game Parameters:\r\nLevel Set: data/arena.lsm\r\nLevel: Frozen Keep\r\n"
                              "Game Type: Capture the Flag\r\nConnection: LAN\r\nHost: Yes\r\n"),
              std::string::npos);
}

TEST_F(CrashReport, EarlierReportIsKeptAndTheNewOneFollowsFourEmptyLines)
{
    {
        // The stream closes at the end of the block, before the child appends.
        std::ofstream old(m_report, std::ios::binary);
        old << "older report\r\n";
    }
    ChildEnd end = RunChild([] { RunInGuardedThread({"cache thread", ReadBadAddress, nullptr, 0}); });
    // The old text stays unchanged, followed by four empty CRLF lines and then the new report.
    EXPECT_EQ(end.report.rfind("older report\r\n\r\n\r\n\r\n\r\ntest_shell caused ", 0), 0u);
}

TEST_F(CrashReport, ThreadsFaultingTogetherGiveOneWholeReport)
{
    ChildEnd end = RunChild([] {
        // Static so the captureless lambdas can reach it. Each thread spins until all N have
        // arrived, so the four faults start together.
        static std::atomic<int> ready{0};
        static void (*const faults[])(void*) = {WriteBadAddress, DivideByZero, ReadBadAddress,
                                                DivideByZero};
        constexpr int N = 4;
        pthread_t ids[N];
        for (int i = 0; i < N; ++i) {
            pthread_create(
                &ids[i], nullptr,
                [](void* f) -> void* {
                    RunWithCrashGuard(
                        "decompressor thread",
                        [](void* g) {
                            ready.fetch_add(1);
                            while (ready.load() < N) {
                            }
                            reinterpret_cast<void (*)(void*)>(g)(nullptr);
                        },
                        f);
                    return nullptr;
                },
                reinterpret_cast<void*>(faults[i]));
        }
        for (pthread_t id : ids) {
            pthread_join(id, nullptr);
        }
    });
    // Whichever fault the handler takes first decides the signal, so either is accepted. The
    // counts below prove there was only one report.
    EXPECT_TRUE(end.signal == SIGSEGV || end.signal == SIGFPE) << end.signal;
    EXPECT_EQ(CountOf(end.report, "Exception handler called in "), 1u);
    EXPECT_EQ(CountOf(end.report, "Module list:"), 1u);
    EXPECT_NE(end.report.find(", loaded at 0x"), std::string::npos);
    EXPECT_TRUE(AllLinesEndCrLf(end.report));
}

TEST_F(CrashReport, StackDumpRunsFromStackPointerToTheStackTopAndAtMost2048Words)
{
    struct Case {
        uintptr_t distance;     // stack pointer below the thread's stack top, in bytes
        size_t words;
    };
    // Words are 4 bytes: 52 bytes give 13 words, 32 give 8, and 4 give 1. 3 * 8192 = 24576 bytes
    // would give 6144 words, but the dump stops at 2048.
    const Case cases[] = {{52, 13}, {32, 8}, {4, 1}, {3 * 8192, 2048}};
    // Static because a captureless lambda cannot capture the loop variable; fork copies its value
    // into the child.
    static uintptr_t s_distance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        std::filesystem::remove(m_report);
        s_distance = c.distance;
        ChildEnd end = RunChild([] {
            RunInGuardedThread({"game thread", FaultBelowStackTop, reinterpret_cast<void*>(s_distance), 0});
        });
        EXPECT_EQ(end.signal, SIGSEGV);
        // getline splits on '\n' and leaves each line's '\r', which is checked and dropped below.
        std::string dump = Between(end.report, "\r\nStack dump:\r\n", "\r\n\tModule list:");
        ASSERT_FALSE(dump.empty()) << end.report;
        std::string rsp = Between(end.report, " RSP=", " ");
        std::istringstream lines(dump);
        std::string line;
        size_t words = 0;
        size_t lineCount = 0;
        while (std::getline(lines, line)) {
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
            if (lineCount == 0) {
                // The first line starts with the RSP value exactly as printed in the register
                // block, followed by ": ", 18 characters in all.
                EXPECT_EQ(line.substr(0, 18), rsp + ": ");
            }
            // Each word is 8 hex digits plus a separating space, so a line of n words has 18 + 9n
            // - 1 characters. For example, 8 words give 89, and (89 - 18 + 1) / 9 = 8. The next
            // check rejects any length that does not fit this pattern.
            size_t inLine = (line.size() - 18 + 1) / 9;
            EXPECT_EQ(line.size(), 18 + inLine * 9 - 1) << line;
            EXPECT_LE(inLine, 8u);
            words += inLine;
            ++lineCount;
        }
        EXPECT_EQ(words, c.words);
        // Eight words per line, so 13 words give 2 lines and 2048 give 256.
        EXPECT_EQ(lineCount, (c.words + 7) / 8);
    }
}

TEST_F(CrashReport, JumpToUnmappedAddressShowsUnreadableCodeBytes)
{
    ChildEnd end = RunChild([] { RunInGuardedThread({"game thread", JumpToUnmapped, nullptr, 0}); });
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_NE(end.report.find(" in module Unknown at "), std::string::npos);
    std::string unreadable;
    for (int i = 0; i < 16; ++i) {
        unreadable += "?? ";
    }
    EXPECT_NE(end.report.find("Bytes at CS:EIP:\r\n" + unreadable + "\r\nStack dump:\r\n"),
              std::string::npos)
        << end.report;
    EXPECT_EQ(CountOf(end.report, "Exception handler called in "), 1u);
}

TEST_F(CrashReport, EachFaultKindHasItsTextAndEndsTheProcessByItsSignal)
{
    struct Case {
        void (*body)();
        const char* text;
        int signal;
        bool accessViolationLine;
    };
    // The 256 KiB stack makes the overflow come quickly. The stack overflow raises SIGSEGV, yet
    // like the other cases it must print no access-violation line.
    const Case cases[] = {
        {[] { RunInGuardedThread({"loader thread", OverflowStack, nullptr, 256 * 1024}); },
         "a Stack Overflow", SIGSEGV, false},
        {[] { RunInGuardedThread({"loader thread", DivideByZero, nullptr, 0}); },
         "an Integer Divide by Zero", SIGFPE, false},
        {[] { TerminateFromGuard(nullptr); }, "a Microsoft C++ Exception", SIGABRT, false},
        {[] { RunInGuardedThread({"loader thread", [](void*) { std::abort(); }, nullptr, 0}); },
         "Unknown exception type", SIGABRT, false},
        {[] { RunInGuardedThread({"loader thread", [](void*) { raise(SIGTRAP); }, nullptr, 0}); },
         "a Breakpoint", SIGTRAP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::filesystem::remove(m_report);
        ChildEnd end = RunChild(c.body);
        EXPECT_TRUE(end.signalled);
        EXPECT_EQ(end.signal, c.signal);
        EXPECT_NE(end.report.find(std::string(" caused ") + c.text + " in module "),
                  std::string::npos)
            << end.report.substr(0, 300);
        // The process ends by its own signal after the report; that signal writes nothing more.
        EXPECT_EQ(CountOf(end.report, "Exception handler called in "), 1u);
        // False for every case here, so the "caused an access violation" line belongs only to
        // plain access violations.
        EXPECT_EQ(end.report.find("caused an access violation") != std::string::npos,
                  c.accessViolationLine);
        EXPECT_TRUE(AllLinesEndCrLf(end.report));
    }
}

TEST_F(CrashReport, UnguardedThreadIsReportedAsUnknown)
{
    // Runs on the child's main thread without RunWithCrashGuard, so no thread name is known and
    // the report says Unknown.
    ChildEnd end = RunChild([] { WriteBadAddress(nullptr); });
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_NE(end.report.find("Exception handler called in Unknown.\r\n"), std::string::npos);
}

} // namespace
