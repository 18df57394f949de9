// ui_window_test.cpp -- message queues, send and dispatch, quitting, timers on a test clock,
// focus and activation, and synthetic input reaching a window procedure.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/ui/window.h"

namespace {

using namespace plat;

// What the test procedure saw, in order.
struct Seen {
    // The window the procedure was called for; with thread below, it shows which thread ran it.
    Window* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint64_t thread;
};
// Filled by RecordingProc in call order; SetUp clears it after creating the fixture's window so
// each test sees only its own messages.
std::vector<Seen> g_Seen;

// Records every call, then answers WM_APP + 1 with twice its wParam (21 gives 42) and passes every
// other message to DefWindowProc.
intptr_t RecordingProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    g_Seen.push_back(Seen{window, message, wParam, lParam, CurrentThreadId()});
    if (message == WM_APP + 1)
        return static_cast<intptr_t>(wParam) * 2;
    return DefWindowProc(window, message, wParam, lParam);
}

class UiWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the class is registered only once for all tests of the fixture.
        static bool registered = RegisterWindowClass(WindowClass{"TestClass", RecordingProc, 0, 0});
        ASSERT_TRUE(registered);
        window = CreateWindow("TestClass", "Test", 10, 20, 64, 48);
        ASSERT_NE(window, nullptr);
        // Queued creation messages are taken and dropped without dispatch, so they never reach a
        // test.
        Drain();
        g_Seen.clear();
    }
    void TearDown() override
    {
        DestroyWindow(window);
        // The test clock is removed and the queue drained so no timer or message reaches the next
        // test.
        SetTimerClock(nullptr);
        Drain();
    }
    static void Drain()
    {
        Message m;
        while (PeekMessage(m, true)) {
        }
    }
    std::vector<uint32_t> SeenMessages() const
    {
        std::vector<uint32_t> out;
        for (const Seen& s : g_Seen)
            out.push_back(s.message);
        return out;
    }
    Window* window = nullptr;
};

TEST_F(UiWindow, CreationSendsCreateSizeAndMoveAndKeepsTitle)
{
    g_Seen.clear();
    Window* other = CreateWindow("TestClass", "Other", 5, 6, 32, 16);
    ASSERT_NE(other, nullptr);
    // Creation sends, in order, WM_CREATE, WM_SIZE and WM_MOVE; the WM_SIZE lParam packs width 32
    // and height 16.
    ASSERT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_CREATE, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(PointParamX(g_Seen[1].lParam), 32);
    EXPECT_EQ(PointParamY(g_Seen[1].lParam), 16);
    EXPECT_EQ(WindowTitle(other), "Other");
    SetWindowTitle(other, "Renamed");
    EXPECT_EQ(WindowTitle(other), "Renamed");
    EXPECT_EQ(CreateWindow("NoSuchClass", "x", 0, 0, 1, 1), nullptr);
    DestroyWindow(other);
    EXPECT_FALSE(IsWindow(other));
}

TEST_F(UiWindow, PostedMessagesComeInPostOrderAndWmQuitEndsTheLoop)
{
    ASSERT_TRUE(PostMessage(window, WM_APP + 3, 1, 10));
    ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), WM_APP + 4, 2, 20));
    ASSERT_TRUE(PostMessage(window, WM_APP + 5, 3, 30));
    PostQuitMessage(7);
    // Posted after the quit, so the loop below stops before reaching it.
    ASSERT_TRUE(PostMessage(window, WM_APP + 6, 4, 40));   // after the quit: never taken

    std::vector<uint32_t> taken;
    Message m;
    // GetMessage returns false on WM_QUIT and leaves it in m with the exit code 7 in wParam.
    while (GetMessage(m)) {
        taken.push_back(m.message);
        DispatchMessage(m);
    }
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(taken, (std::vector<uint32_t>{WM_APP + 3, WM_APP + 4, WM_APP + 5}));
    // The thread message has no window: only the two window messages reached the procedure.
    EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_APP + 3, WM_APP + 5}));
    EXPECT_EQ(g_Seen[1].lParam, 30);
}

TEST_F(UiWindow, SendRunsTheProcedureOnItsOwnThread)
{
    // On the window's own thread a send calls the procedure directly and returns its answer, 21 *
    // 2.
    EXPECT_EQ(SendMessage(window, WM_APP + 1, 21, 0), 42);
    ASSERT_EQ(g_Seen.size(), 1u);
    Message m;
    EXPECT_FALSE(PeekMessage(m, false));   // a send never goes through the queue

    // From another thread the owner runs it in its next get.
    std::atomic<intptr_t> answer{0};
    // A send from another thread waits until the owning thread takes messages; the loop peeks
    // until the procedure has run a second time, then the sender gets 5 * 2 = 10.
    std::thread sender([&] { answer = SendMessage(window, WM_APP + 1, 5, 0); });
    while (g_Seen.size() < 2)
        PeekMessage(m, true);
    sender.join();
    EXPECT_EQ(answer.load(), 10);
    // The procedure ran on the test's thread, not on the sender's.
    EXPECT_EQ(g_Seen[1].thread, CurrentThreadId());
}

TEST_F(UiWindow, PeekFindsAWaitingAppMessageWithoutTakingIt)
{
    EXPECT_FALSE(IsMessageWaiting(window, WM_APP));
    PostMessage(window, WM_APP, 0, 0);
    EXPECT_TRUE(IsMessageWaiting(window, WM_APP));
    EXPECT_FALSE(IsMessageWaiting(window, WM_APP + 1));
    Message m;
    // Peeking without removing leaves the message waiting.
    ASSERT_TRUE(PeekMessage(m, false));
    EXPECT_TRUE(IsMessageWaiting(window, WM_APP));
    ASSERT_TRUE(PeekMessage(m, true));
    EXPECT_EQ(m.message, WM_APP);
    EXPECT_FALSE(IsMessageWaiting(window, WM_APP));
    EXPECT_FALSE(PeekMessage(m, true));
}

// Atomic because a mover thread and the periodic timer's thread read or move it while the test
// runs; it starts at 1000.
std::atomic<uint64_t> g_FakeNow{1000};
uint64_t FakeClock()
{
    return g_FakeNow.load();
}

TEST_F(UiWindow, WindowTimersFollowTheInstalledClock)
{
    SetTimerClock(FakeClock);
    // Due at 1000 + 45000 = 46000: after adding 44999 the clock reads 45999 and nothing comes, one
    // more reaches the due time.
    ASSERT_TRUE(SetTimer(window, 1, 45000));
    Message m;
    EXPECT_FALSE(PeekMessage(m, true));
    g_FakeNow += 44999;
    EXPECT_FALSE(PeekMessage(m, true));
    g_FakeNow += 1;
    ASSERT_TRUE(PeekMessage(m, true));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_FALSE(PeekMessage(m, true));   // once per period, not once per look

    // Far behind: one WM_TIMER, not one per missed period.
    g_FakeNow += 45000 * 3;
    ASSERT_TRUE(PeekMessage(m, true));
    EXPECT_FALSE(PeekMessage(m, true));

    // A blocking get wakes when the clock moves past the due time.
    std::thread mover([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_FakeNow += 45000;
    });
    ASSERT_TRUE(GetMessage(m));
    mover.join();
    EXPECT_EQ(m.message, WM_TIMER);

    EXPECT_TRUE(KillTimer(window, 1));
    // A timer already killed cannot be killed again.
    EXPECT_FALSE(KillTimer(window, 1));
    g_FakeNow += 100000;
    EXPECT_FALSE(PeekMessage(m, true));
}

std::atomic<int32_t> g_Ticks{0};
void CountTick(void*)
{
    ++g_Ticks;
}

TEST_F(UiWindow, PeriodicTimerRunsOnTheClockAndIsJoinedWhenStopped)
{
    SetTimerClock(FakeClock);
    g_Ticks = 0;
    EXPECT_EQ(StartPeriodicTimer(0, CountTick, nullptr), 0u);   // below the 1 ms minimum
    uint32_t id = StartPeriodicTimer(16, CountTick, nullptr);
    ASSERT_NE(id, 0u);
    // Real time passes but the test clock stands still, so no tick may come.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_Ticks.load(), 0);   // the test clock has not moved
    g_FakeNow += 16;
    // Waits up to about 2000 ms of real time for the one tick the 16-unit advance makes due.
    for (int i = 0; i < 2000 && g_Ticks.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_Ticks.load(), 1);
    ASSERT_TRUE(StopPeriodicTimer(id));
    const int32_t after = g_Ticks.load();
    // After the stop, a hundred periods' worth of clock gives no further ticks.
    g_FakeNow += 1600;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_Ticks.load(), after);
    EXPECT_FALSE(StopPeriodicTimer(id));

    // Periods are counted: a begin raises the count to 1 and an end without a matching begin is
    // refused.
    EXPECT_TRUE(TimerBeginPeriod(1));
    EXPECT_EQ(TimerPeriodsInUse(), 1);
    EXPECT_TRUE(TimerEndPeriod(1));
    EXPECT_FALSE(TimerEndPeriod(1));
}

// The sound-timer rule: a tick posts WM_APP only when none waits.
Window* g_TickWindow = nullptr;
// Posts WM_APP only if none is already waiting for the window, so a second tick before the queue
// is read adds nothing.
void PostAppUnlessWaiting(void*)
{
    if (!IsMessageWaiting(g_TickWindow, WM_APP))
        PostMessage(g_TickWindow, WM_APP, 0, 0);
}

// Both ticks run on another thread; the second sees the first's WM_APP waiting, leaving one in the
// queue.
TEST_F(UiWindow, TwoTicksFromTheTimerThreadLeaveOneAppMessage)
{
    g_TickWindow = window;
    std::thread timerThread([] {
        PostAppUnlessWaiting(nullptr);
        PostAppUnlessWaiting(nullptr);
    });
    timerThread.join();
    int32_t apps = 0;
    Message m;
    while (PeekMessage(m, true))
        apps += m.message == WM_APP;
    EXPECT_EQ(apps, 1);
}

TEST_F(UiWindow, SyntheticClickAndKeysReachTheProcedure)
{
    // A click gives a move, a button down and a button up, in that order, each carrying the point
    // (30, 12).
    InjectClick(window, 30, 12);
    InjectKey(window, 0x7B, true);
    Message m;
    while (PeekMessage(m, true))
        DispatchMessage(m);
    ASSERT_EQ(SeenMessages(),
              (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN}));
    EXPECT_EQ(PointParamX(g_Seen[2].lParam), 30);
    EXPECT_EQ(PointParamY(g_Seen[2].lParam), 12);
    // The injected key code arrives unchanged in WM_KEYDOWN's wParam.
    EXPECT_EQ(g_Seen[3].wParam, 0x7Bu);

    // A relative move goes to the active window from where the pointer is.
    SetActiveWindow(window);
    g_Seen.clear();
    // A relative move needs an active window to go to; from the pointer's last place at x 30 it
    // lands at 31.
    MouseMoveBy(1, 0);
    while (PeekMessage(m, true))
        DispatchMessage(m);
    ASSERT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_MOUSEMOVE}));
    EXPECT_EQ(PointParamX(g_Seen[0].lParam), 31);
    SetActiveWindow(nullptr);
}

TEST_F(UiWindow, InjectedFocusAndActivationSendTheirMessages)
{
    // Injected focus and activation call the procedure directly, so the messages are seen without
    // pumping; afterwards neither focus nor activation is left on any window.
    InjectActivate(window, true);
    InjectFocus(window, true);
    InjectFocus(window, false);
    InjectActivate(window, false);
    EXPECT_EQ(SeenMessages(),
              (std::vector<uint32_t>{WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATE}));
    EXPECT_EQ(g_Seen[0].wParam, WA_ACTIVE);
    EXPECT_EQ(g_Seen[3].wParam, WA_INACTIVE);
    EXPECT_EQ(FocusWindow(), nullptr);
    EXPECT_EQ(ActiveWindow(), nullptr);
}

TEST_F(UiWindow, ShowMinimiseCursorAndPaint)
{
    EXPECT_FALSE(IsWindowVisible(window));
    Message m;
    InvalidateRect(window, nullptr);
    // Invalidating a hidden window queues no paint; showing it does, and once dispatched no
    // further paint is asked for.
    EXPECT_FALSE(PeekMessage(m, true));   // a hidden window is not painted
    ShowWindow(window, ShowCommand::Show);
    ASSERT_TRUE(PeekMessage(m, true));
    EXPECT_EQ(m.message, WM_PAINT);
    DispatchMessage(m);
    EXPECT_FALSE(PeekMessage(m, true));   // drawn: not asked again

    ShowWindow(window, ShowCommand::Minimise);
    EXPECT_TRUE(IsWindowMinimised(window));
    ShowWindow(window, ShowCommand::Restore);
    EXPECT_FALSE(IsWindowMinimised(window));

    SetCursor(CursorShape::Wait);
    EXPECT_EQ(CurrentCursor(), CursorShape::Wait);
    SetCursor(CursorShape::Arrow);
}

TEST_F(UiWindow, DestroyedWindowLosesItsMessagesAndTimers)
{
    Window* other = CreateWindow("TestClass", "Other", 0, 0, 8, 8);
    ASSERT_NE(other, nullptr);
    PostMessage(other, WM_APP + 9, 0, 0);
    // A 1 ms timer; the 3 ms sleep below lets it come due on the real clock TearDown restored, had
    // the window lived.
    SetTimer(other, 3, 1);
    g_Seen.clear();
    DestroyWindow(other);
    // Destroying sends only WM_DESTROY and drops the posted message and the timer.
    EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_DESTROY}));
    EXPECT_FALSE(PostMessage(other, WM_APP, 0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    Message m;
    EXPECT_FALSE(PeekMessage(m, true));
    // Posting to a destroyed window fails, and a send to it returns 0 without calling the
    // procedure.
    EXPECT_EQ(SendMessage(other, WM_APP + 1, 1, 0), 0);
}

TEST_F(UiWindow, CloseCommandDestroysThroughTheDefaultProcedure)
{
    Window* other = CreateWindow("TestClass", "Other", 0, 0, 8, 8);
    ASSERT_NE(other, nullptr);
    SendMessage(other, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(other));
}

TEST(UiInstance, SecondClaimOfTheNameFailsUntilReleased)
{
    // The process id in the suffix keeps the name apart from other test runs; it is reset to empty
    // at the end.
    SetSingleInstanceSuffix("-ui-test-" + std::to_string(::getpid()));
    ASSERT_EQ(ClaimSingleInstance("Ulmar2AppMutex"), InstanceClaim::Claimed);
    EXPECT_EQ(ClaimSingleInstance("Ulmar2AppMutex"), InstanceClaim::Held);
    ReleaseSingleInstance("Ulmar2AppMutex");
    EXPECT_EQ(ClaimSingleInstance("Ulmar2AppMutex"), InstanceClaim::Claimed);
    ReleaseSingleInstance("Ulmar2AppMutex");
    SetSingleInstanceSuffix("");
}

// A name longer than a local socket's name is no claim another copy holds: it is said as such,
// at the exact limit and not before.
TEST(UiInstance, ANameLongerThanASocketNameIsTooLongNotHeld)
{
    const std::string base = "Ulmar2AppMutex";
    const std::string tag = "-ui-long-" + std::to_string(::getpid());
    // Padding sized so the name built from base, tag and padding is exactly
    // SINGLE_INSTANCE_NAME_MAX characters, which still claims; one more character makes it
    // TooLong.
    const std::string fits(SINGLE_INSTANCE_NAME_MAX - base.size() - tag.size(), 'x');
    SetSingleInstanceSuffix(tag + fits);
    EXPECT_EQ(ClaimSingleInstance(base), InstanceClaim::Claimed);
    EXPECT_EQ(ClaimSingleInstance(base), InstanceClaim::Held);
    ReleaseSingleInstance(base);
    SetSingleInstanceSuffix(tag + fits + "x");
    EXPECT_EQ(ClaimSingleInstance(base), InstanceClaim::TooLong);
    // A name too long is never claimed, so a second try is TooLong again, not Held.
    EXPECT_EQ(ClaimSingleInstance(base), InstanceClaim::TooLong);
    SetSingleInstanceSuffix("");
}

TEST(UiDebug, OutputGoesToStandardError)
{
    testing::internal::CaptureStderr();
    DebugOutput("QuitApp\n");
    // The text reaches standard error exactly as given, newline included.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QuitApp\n");
}

} // namespace
