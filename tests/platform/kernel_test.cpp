// kernel_test.cpp -- host threads, semaphores, critical sections, counters, reserved memory,
// read-only file views and stored-path resolution.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// ---- Threads ----------------------------------------------------------------------------

TEST(PlatThread, EntryRunsOnlyAfterResumeAndOnce)
{
    // A static variable is reachable from the captureless lambda that serves as the thread entry;
    // resetting it makes a repeated run start from zero.
    static std::atomic<int> runs{0};
    runs = 0;
    plat::Thread* thread = plat::ThreadCreateSuspended([](void*) { ++runs; }, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread has an id while it is still suspended.
    EXPECT_NE(plat::ThreadGetId(thread), 0u);
    plat::Sleep(50);
    EXPECT_EQ(runs.load(), 0);
    // While suspended, a 10 ms join times out and returns false.
    EXPECT_FALSE(plat::ThreadJoin(thread, 10));

    plat::ThreadResume(thread);
    // The second resume must not start the entry again, and runs ends at 1.
    plat::ThreadResume(thread);
    ASSERT_TRUE(plat::ThreadJoin(thread, 5000));
    plat::ThreadResume(thread);                    // after the end: still harmless
    // A join on a thread that has finished returns true even with a zero wait.
    EXPECT_TRUE(plat::ThreadJoin(thread, 0));
    EXPECT_EQ(runs.load(), 1);
}

TEST(PlatThread, KeepsTheAskedPriority)
{
    // Seeded with Normal so the check can tell whether the entry ever stored Lowest.
    static plat::ThreadPriority seen;
    seen = plat::ThreadPriority::Normal;
    plat::Thread* thread = plat::ThreadCreateSuspended(
        [](void*) {
            // A null thread stands for the calling thread, here the thread that runs the entry.
            plat::ThreadSetPriority(nullptr, plat::ThreadPriority::Lowest);
            seen = plat::ThreadGetPriority(nullptr);
        },
        nullptr);
    ASSERT_NE(thread, nullptr);
    // Priority can be set and read back while the thread is still suspended.
    plat::ThreadSetPriority(thread, plat::ThreadPriority::BelowNormal);
    EXPECT_EQ(plat::ThreadGetPriority(thread), plat::ThreadPriority::BelowNormal);
    plat::ThreadResume(thread);
    ASSERT_TRUE(plat::ThreadJoin(thread, 5000));
    EXPECT_EQ(seen, plat::ThreadPriority::Lowest);
    // After the join, the thread's priority reads as the value it set for itself, not the one set
    // from outside.
    EXPECT_EQ(plat::ThreadGetPriority(thread), plat::ThreadPriority::Lowest);
}

TEST(PlatThread, RefusesNullEntry)
{
    EXPECT_EQ(plat::ThreadCreateSuspended(nullptr, nullptr), nullptr);
    EXPECT_FALSE(plat::ThreadJoin(nullptr, 0));
}

// ---- Critical sections ------------------------------------------------------------------

TEST(PlatCriticalSection, ReentrantForOwnerExclusiveForOthers)
{
    static plat::CriticalSection section;
    static std::atomic<bool> entered{false};
    entered = false;
    // Entered twice by the main thread, so the other thread can get in only after two Leave calls.
    section.Enter();
    section.Enter();
    plat::Thread* thread = plat::ThreadCreateSuspended(
        [](void*) {
            section.Enter();
            entered = true;
            section.Leave();
        },
        nullptr);
    ASSERT_NE(thread, nullptr);
    plat::ThreadResume(thread);
    section.Leave();
    // The 30 ms pause gives the resumed thread time to block in Enter; the check shows only that
    // it did not get in during that time.
    plat::Sleep(30);
    EXPECT_FALSE(entered.load());   // still held once
    section.Leave();
    ASSERT_TRUE(plat::ThreadJoin(thread, 5000));
    EXPECT_TRUE(entered.load());
}

TEST(PlatQuickLock, ExcludesUnderContention)
{
    // The counter is read and written as two separate steps under the lock, so without exclusion
    // some updates would be lost and the total would fall short.
    struct Shared {
        plat::QuickLock lock;
        long counter = 0;
    };
    static Shared shared;
    // With 4 threads of 50000 rounds each, the counter must end at 200000.
    constexpr int THREADS = 4;
    constexpr long ROUNDS = 50000;
    std::vector<plat::Thread*> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.push_back(plat::ThreadCreateSuspended(
            [](void*) {
                for (long n = 0; n < ROUNDS; ++n) {
                    shared.lock.Enter();
                    long seen = shared.counter;
                    shared.counter = seen + 1;
                    shared.lock.Leave();
                }
            },
            nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    // All threads are created suspended and then resumed back to back, so they contend for the
    // lock at the same time.
    for (plat::Thread* thread : threads)
        plat::ThreadResume(thread);
    for (plat::Thread* thread : threads)
        ASSERT_TRUE(plat::ThreadJoin(thread, 60000));
    EXPECT_EQ(shared.counter, THREADS * ROUNDS);
}

TEST(PlatWordWait, ReturnsAtOnceOnChangeElseAfterTheBound)
{
    std::atomic<uint32_t> word{5};
    Clock::time_point start = Clock::now();
    // The word holds 5 and the expected value is 4; they already differ, so the call returns at
    // once instead of waiting 5000 ms.
    plat::WordWait(word, 4, 5000);   // already changed
    EXPECT_LT(ElapsedMs(start), 1000);
    start = Clock::now();
    // The word still equals the expected value, so the call waits out its 40 ms bound; 35 leaves
    // room for timer slack.
    plat::WordWait(word, 5, 40);
    EXPECT_GE(ElapsedMs(start), 35);
}

// ---- Counters -----------------------------------------------------------------------------

TEST(PlatCounters, TestSourcesReplaceAndRestoreTheHostClock)
{
    // A test source's value comes back from TickMs unchanged, even one wider than 32 bits.
    plat::SetTickSource([]() -> uint64_t { return 0x123456789ull; });
    EXPECT_EQ(plat::TickMs(), 0x123456789ull);
    // A null source restores the host clock.
    plat::SetTickSource(nullptr);

    uint64_t ms = plat::TickMs();
    plat::Sleep(20);
    // The check allows 19 rather than 20 because both tick readings are whole milliseconds.
    EXPECT_GE(plat::TickMs() - ms, 19u);
}

// ---- Virtual memory -----------------------------------------------------------------------

// A free, 1 MB-aligned range below 4 GB for the reservation tests.
uintptr_t FreeRange(size_t size)
{
    // Probes 1 MB steps from 0x30000000 up to 0xF0000000, reserving and then releasing each
    // candidate; it returns the first start that could be reserved, or 0 if none could.
    for (uintptr_t at = 0x30000000; at < 0xF0000000u; at += 0x100000) {
        if (void* p = plat::ReserveAt(at, size)) {
            plat::ReleaseReserved(p, size);
            return at;
        }
    }
    return 0;
}

TEST(PlatMemory, ReserveLandsExactlyNeverReplacesAndCommits)
{
    const size_t size = 0x20000;
    uintptr_t at = FreeRange(size);
    ASSERT_NE(at, 0u);
    void* range = plat::ReserveAt(at, size);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(range), at);
    // A second reservation at the same start fails rather than replacing the first one.
    EXPECT_EQ(plat::ReserveAt(at, size), nullptr);
    // 0x20000 bytes from at+0x10000 reach at+0x30000, which overlaps the last 0x10000 bytes of the
    // reserved range.
    EXPECT_EQ(plat::ReserveAt(at + 0x10000, size), nullptr);   // overlaps the end

    // Committed memory reads as zero before anything is written to it.
    ASSERT_TRUE(plat::Commit(range, size));
    auto* bytes = static_cast<uint8_t*>(range);
    EXPECT_EQ(bytes[size - 1], 0);
    bytes[0] = 7;
    bytes[size - 1] = 9;
    EXPECT_EQ(bytes[0] + bytes[size - 1], 16);
    plat::ReleaseReserved(range, size);
}

// ---- Files and paths ----------------------------------------------------------------------

class TempTree : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place inside the string's buffer, giving each test a
        // folder of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "ulmar-kernel-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Creates any missing parent folders, writes the bytes (an empty file by default) and returns
    // the full path.
    std::string Make(const std::string& relative, const std::string& bytes = "")
    {
        std::filesystem::path path = std::filesystem::path(m_root) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::string m_root;
};

using PlatMapFile = TempTree;

TEST_F(PlatMapFile, MapsTheWholeFileReadOnly)
{
    // The length argument keeps the embedded zero byte and the 0xFF after it.
    std::string path = Make("image.bin", std::string("\x01\x02\x03\x00\xFF", 5));
    plat::MappedFile view;
    ASSERT_EQ(plat::MapFileReadOnly(path, view), plat::MapResult::Ok);
    ASSERT_EQ(view.size, 5u);
    EXPECT_EQ(view.data[0], 1);
    EXPECT_EQ(view.data[4], 0xFF);
    EXPECT_GT(view.modifiedSeconds, 0);

    // Forking here is safe (no other thread runs now) and keeps the child from making a
    // temporary folder of its own that it could never remove.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Writing through the read-only view must kill the process.
    EXPECT_DEATH(const_cast<uint8_t*>(view.data)[0] = 9, "");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

TEST_F(PlatMapFile, ReportsMissingAndEmptyFiles)
{
    plat::MappedFile view;
    EXPECT_EQ(plat::MapFileReadOnly(m_root + "/none.bin", view), plat::MapResult::OpenFailed);
    // An empty file opens, but its mapping fails, and the view's data is left null.
    EXPECT_EQ(plat::MapFileReadOnly(Make("empty.bin"), view), plat::MapResult::MapFailed);
    EXPECT_EQ(view.data, nullptr);
}

using PlatResolvePath = TempTree;

TEST_F(PlatResolvePath, MatchesEachComponentExactlyElseWithoutCase)
{
    // Taunts and taunts differ only in case, so a case-insensitive match has two candidate
    // folders.
    Make("data/cartdata.pre");
    Make("data/keyboard.dft");
    Make("data/Taunts/a.wav");
    Make("data/taunts/b.wav");
    struct Case {
        const char* stored;
        const char* expected;
    };
    // Both slash kinds separate components and repeated separators collapse. An exact component
    // match wins; otherwise the first case-insensitive match in sorted order is used, where Taunts
    // sorts before taunts. Components that exist nowhere keep their stored spelling.
    const Case cases[] = {
        {"\\DATA\\CARTDATA.PRE", "/data/cartdata.pre"},
        {"/data//keyboard.dft", "/data/keyboard.dft"},
        {"\\\\data\\\\/KEYBOARD.DFT", "/data/keyboard.dft"},
        {"/data/missing.bin", "/data/missing.bin"},
        {"\\DATA\\NEWSAVE.FIL", "/data/NEWSAVE.FIL"},          // new file, existing folder
        {"\\Saves\\Slot1\\NOTE.DAT", "/Saves/Slot1/NOTE.DAT"}, // nothing exists below
        {"/data/taunts/", "/data/taunts/"},                    // exact match first
        {"\\DATA\\TAUNTS\\B.WAV", "/data/Taunts/B.WAV"},       // first in sorted order
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ResolvePath(m_root + c.stored), m_root + c.expected) << c.stored;
}

TEST_F(PlatResolvePath, ResolvesRelativeToTheWorkingFolder)
{
    Make("data/cartdata.pre");
    std::string previous = std::filesystem::current_path().string();
    // The working folder is restored before any EXPECT runs, so a failed check cannot leave later
    // tests in the temporary folder.
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    std::string resolved = plat::ResolvePath("DATA\\CARTDATA.PRE");
    std::string fresh = plat::ResolvePath(".\\Data\\new.key");
    ASSERT_EQ(chdir(previous.c_str()), 0);
    // A relative path stays relative and a leading "." is kept, while Data resolves to the
    // existing data folder.
    EXPECT_EQ(resolved, "data/cartdata.pre");
    EXPECT_EQ(fresh, "./data/new.key");
    // An empty path resolves to an empty string.
    EXPECT_EQ(plat::ResolvePath(""), "");
}

} // namespace

// A program started while the caller blocks SIGTERM (the game keeps its quit signals for a thread
// of its own) still ends by it; its exit code tells otherwise.
TEST(Process, AStartedProgramCanBeEndedBySignalsTheCallerBlocks)
{
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
    // The shell sends SIGTERM to itself and would otherwise exit 3; RunProgramAndWait is expected
    // to return -1 when the program ends by a signal and its exit code otherwise.
    const int result = plat::RunProgramAndWait("/bin/sh", {"-c", "kill -TERM $$; exit 3"});
    // The caller's signal mask is restored before the checks, so a failure does not leave SIGTERM
    // blocked for later tests.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(result, -1) << "the program ended normally: SIGTERM was blocked in it";
    EXPECT_EQ(plat::RunProgramAndWait("/bin/sh", {"-c", "exit 3"}), 3);
}
