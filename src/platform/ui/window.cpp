// window.cpp -- headless windows and per-thread message queues: post, send, get, peek and
// dispatch; window timers, paint requests, focus and activation, cursor and synthetic input.
#include "platform/ui/window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/ui/controls.h"
#include "platform/ui/surface.h"
#include "platform/ui/window_internal.h"

namespace plat {

// A send from another thread, waiting for the owner to run it.
struct SentCall {
    Message message;
    intptr_t result = 0;
    // Set under g_UiLock once the call has run or been dropped; the sender waits until it sees
    // this flag, so the record must live until then.
    bool done = false;
};

// One slot of the fixed g_Windows table. used marks the slot as taken, and thread is the id of the
// thread whose queue gets the window's messages; every field is read and written under g_UiLock.
struct Window {
    bool used = false;
    uint64_t thread = 0;
    WindowProc proc = nullptr;
    std::string title;
    bool visible = false;
    bool minimised = false;
    int32_t x = 0, y = 0;
    // For a top-level window the surface is the client area, and its size is the client size;
    // controls leave it empty and use width and height instead.
    Surface surface;
    // invalid means a paint is owed; invalidArea is the union of the areas invalidated since the
    // last validate and means nothing while invalid is false.
    bool invalid = false;
    Rect invalidArea;
    // Controls: their parent, id, style and place in the parent's client area.
    Window* parent = nullptr;
    int32_t id = 0;
    uint32_t style = 0;
    std::string className;
    int32_t width = 0, height = 0;
    bool enabled = true;
    // BringWindowToTop gives a window a fresh serial, so sorting by serial puts the most recently
    // created or raised window last.
    uint64_t serial = 0;                  // creation order
    // Set by SetWindowControlData; it is released when replaced or when the slot is next taken by
    // TakeWindow.
    std::shared_ptr<void> control;
};

namespace {

// A thread's queue holds posted messages in order and sends from other threads waiting for this
// thread to run them; timer and paint messages are not stored, because TakeLocked makes them on
// demand.
struct Queue {
    std::deque<Message> posted;
    std::deque<SentCall*> sent;
};

// dueMs is measured on the timer clock, and periodMs is never below TIMER_MIN_PERIOD_MS because
// SetTimer raises it.
struct WindowTimer {
    Window* window;
    uintptr_t id;
    uint32_t periodMs;
    uint64_t dueMs;
};

// One lock and one wake-up for every queue, window and timer: messages are few and short.
std::mutex g_UiLock;
std::condition_variable g_UiWake;
// Keyed by the ids CurrentThreadId hands out; a thread has a queue only once it has asked for its
// id.
std::map<uint64_t, Queue> g_Queues;
std::array<Window, MAX_WINDOWS> g_Windows;
std::vector<WindowTimer> g_WindowTimers;
std::vector<WindowClass> g_Classes;
// One focus and one active window shared by all threads, not one pair per thread.
Window* g_Focus = nullptr;
Window* g_Active = nullptr;
// The cursor position set by injected mouse moves; MouseMoveBy changes it relative to where it is.
int32_t g_CursorX = 0, g_CursorY = 0;

// Null means the host clock, TickMs; a test supplies its own clock through SetTimerClock.
std::atomic<TimerClock> g_TimerClock{nullptr};
std::atomic<CursorShape> g_Cursor{CursorShape::Arrow};
std::atomic<uint64_t> g_NextThreadId{1};
uint64_t g_NextSerial = 1;
// Each thread's idle hook, which GetMessage runs when nothing can be taken.
std::map<uint64_t, IdleHook> g_IdleHooks;

// With a test's clock the waits poll, since the clock may jump at any time.
constexpr uint32_t TEST_CLOCK_POLL_MS = 1;

// The caller holds g_UiLock and wakes the waiting sender afterwards with g_UiWake.
void CompleteSent(SentCall* call, intptr_t result)
{
    call->result = result;
    call->done = true;
}

// The calling thread's queue lives as long as the thread: when it ends, its queue goes and
// every send still waiting on it is answered 0.
struct ThreadQueueOwner {
    uint64_t id = 0;
    // Runs when the thread ends; id 0 means the thread never asked for its id and so has no queue
    // to remove.
    ~ThreadQueueOwner()
    {
        if (id == 0)
            return;
        std::lock_guard<std::mutex> hold(g_UiLock);
        auto found = g_Queues.find(id);
        if (found != g_Queues.end()) {
            // Senders waiting on this thread are answered 0 and woken by the notify below, because
            // nothing would ever run their calls.
            for (SentCall* call : found->second.sent)
                CompleteSent(call, 0);
            g_Queues.erase(found);
        }
        g_UiWake.notify_all();
    }
};

thread_local ThreadQueueOwner t_Queue;

// Accepts only a pointer to the start of an in-use g_Windows slot, so a stray or stale pointer
// gives false without its fields being read; the caller holds g_UiLock.
bool Live(const Window* window)
{
    // Compared as numbers: the pointer may come from anywhere.
    const auto at = reinterpret_cast<uintptr_t>(window);
    const auto first = reinterpret_cast<uintptr_t>(&g_Windows[0]);
    const auto last = reinterpret_cast<uintptr_t>(&g_Windows[MAX_WINDOWS - 1]);
    // A pointer one byte into slot 2 fails the modulo test, and a destroyed window's slot passes
    // the range tests but has used false.
    return at >= first && at <= last && (at - first) % sizeof(Window) == 0 && window->used;
}

Queue* QueueOf(uint64_t thread)
{
    auto found = g_Queues.find(thread);
    return found == g_Queues.end() ? nullptr : &found->second;
}

// Fails when the thread has no queue, for example when it has ended or never asked for its id;
// every waiter is woken, because one condition variable serves all threads.
bool PostLocked(uint64_t thread, const Message& message)
{
    Queue* queue = QueueOf(thread);
    if (!queue)
        return false;
    queue->posted.push_back(message);
    g_UiWake.notify_all();
    return true;
}

bool AreaEmpty(const Rect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Runs every send waiting for this thread; the lock is held on entry and exit, not during the
// procedures.
void RunSentCalls(std::unique_lock<std::mutex>& lock, uint64_t thread)
{
    // Calls queued while a procedure runs are picked up by the same loop, in the order they
    // arrived.
    for (;;) {
        Queue* queue = QueueOf(thread);
        if (!queue || queue->sent.empty())
            return;
        SentCall* call = queue->sent.front();
        queue->sent.pop_front();
        Window* window = call->message.window;
        // A window destroyed before its call runs is answered 0 without any procedure being
        // called.
        WindowProc proc = Live(window) ? window->proc : nullptr;
        // The lock is released around the procedure so it can post, send or create windows itself
        // without blocking on g_UiLock.
        lock.unlock();
        intptr_t result = proc ? proc(window, call->message.message, call->message.wParam,
                                      call->message.lParam)
                               : 0;
        lock.lock();
        CompleteSent(call, result);
        g_UiWake.notify_all();
    }
}

// The next message of the thread in priority order (posted, timer, paint), held lock.
bool TakeLocked(uint64_t thread, Message& out, bool remove)
{
    // Order: the first posted message, then the first due timer in g_WindowTimers order, then a
    // paint for the first invalid, visible top-level window; peeking with remove false leaves all
    // of them as they were.
    Queue* queue = QueueOf(thread);
    if (queue && !queue->posted.empty()) {
        out = queue->posted.front();
        if (remove)
            queue->posted.pop_front();
        return true;
    }
    const uint64_t now = TimerNowMs();
    for (WindowTimer& timer : g_WindowTimers) {
        if (timer.window->thread != thread || timer.dueMs > now)
            continue;
        out = Message{timer.window, WM_TIMER, timer.id, 0};
        // For example, period 100, due at 1000 and taken at 1350, becomes due at 1450, so one
        // WM_TIMER stands for all the missed periods.
        if (remove)
            timer.dueMs = now + timer.periodMs;   // a late timer fires once, not once per period
        return true;
    }
    for (Window& window : g_Windows) {
        // Only visible top-level windows are given WM_PAINT; a hidden window keeps its owed paint
        // until it is shown.
        if (window.used && window.thread == thread && window.visible && window.invalid &&
            !window.parent) {
            out = Message{&window, WM_PAINT, 0, 0};
            if (remove)
                window.invalid = false;   // taken: a loop that does not dispatch it is not asked again
            return true;
        }
    }
    return false;
}

// How long a waiting get may sleep before a timer of the thread falls due (-1: no timer).
int64_t WaitBudgetMs(uint64_t thread)
{
    // The result is the least time left to any of the thread's timers: 0 when one is already due,
    // or -1 when the thread has none.
    int64_t budget = -1;
    const uint64_t now = TimerNowMs();
    for (const WindowTimer& timer : g_WindowTimers) {
        if (timer.window->thread != thread)
            continue;
        int64_t left = timer.dueMs > now ? static_cast<int64_t>(timer.dueMs - now) : 0;
        if (budget < 0 || left < budget)
            budget = left;
    }
    // Under a test clock the wait is cut to the poll interval, because the test can move the clock
    // without waking anyone.
    if (budget >= 0 && g_TimerClock.load() != nullptr)
        budget = TEST_CLOCK_POLL_MS;
    return budget;
}

// With g_UiLock held, this removes everything that refers to the window: posted messages to it are
// dropped, waiting sends to it are answered 0, its timers are removed, and focus and activation on
// it are cleared, before the slot is marked unused.
void DropWindowLocked(Window* window)
{
    for (auto& [id, queue] : g_Queues) {
        std::erase_if(queue.posted, [window](const Message& m) { return m.window == window; });
        for (auto it = queue.sent.begin(); it != queue.sent.end();) {
            if ((*it)->message.window == window) {
                CompleteSent(*it, 0);
                it = queue.sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::erase_if(g_WindowTimers, [window](const WindowTimer& t) { return t.window == window; });
    if (g_Focus == window)
        g_Focus = nullptr;
    if (g_Active == window)
        g_Active = nullptr;
    window->used = false;
    window->proc = nullptr;
    window->surface = Surface{};
    window->title.clear();
    g_UiWake.notify_all();
}

bool EnabledChain(const Window* window)
{
    // A window takes input only when it and every ancestor are live and enabled, so disabling a
    // dialog also blocks input to all its controls.
    for (; window; window = window->parent) {
        if (!Live(window) || !window->enabled)
            return false;
    }
    return true;
}

// Input aimed at a dead or disabled window, or at one under a disabled parent, is dropped without
// notice.
void PostInput(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        if (!EnabledChain(window))
            return;
    }
    PostMessage(window, message, wParam, lParam);
}

// Mouse input at a point of a top-level window goes to the control under it.
void PostMouse(Window* window, uint32_t message, uintptr_t wParam, int32_t x, int32_t y)
{
    // ChildFromPoint turns the top-level point into the hit control's own coordinates; when no
    // control is there, the window itself gets the point unchanged.
    int32_t cx = x, cy = y;
    Window* target = ChildFromPoint(window, x, y, cx, cy);
    PostInput(target, message, wParam, MakePointParam(cx, cy));
}

} // namespace

// ---- Threads and queues -----------------------------------------------------------------

uint64_t CurrentThreadId()
{
    // Made on first use, with an empty queue filed for it; ids start at 1, so 0 always means no
    // id, and a thread can be posted to only after it has called this directly or through any UI
    // call.
    if (t_Queue.id == 0) {
        uint64_t id = g_NextThreadId.fetch_add(1);
        std::lock_guard<std::mutex> hold(g_UiLock);
        g_Queues[id];
        t_Queue.id = id;
    }
    return t_Queue.id;
}

bool PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    // Whichever thread posts, the message goes to the queue of the thread that owns the window;
    // posting to a dead window fails.
    if (!Live(window))
        return false;
    return PostLocked(window->thread, Message{window, message, wParam, lParam});
}

bool PostThreadMessage(uint64_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    // A null window marks a thread message; DispatchMessage returns 0 for it, because null is
    // never live.
    return PostLocked(threadId, Message{nullptr, message, wParam, lParam});
}

void PostQuitMessage(int32_t exitCode)
{
    // The exit code travels in wParam, and GetMessage returns false when it takes WM_QUIT.
    PostThreadMessage(CurrentThreadId(), WM_QUIT, static_cast<uintptr_t>(exitCode), 0);
}

intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const uint64_t self = CurrentThreadId();
    std::unique_lock<std::mutex> lock(g_UiLock);
    if (!Live(window))
        return 0;
    // On the owner thread the procedure runs at once with the lock released, ahead of anything
    // already queued.
    if (window->thread == self) {
        WindowProc proc = window->proc;
        lock.unlock();
        return proc(window, message, wParam, lParam);
    }
    // When the owner thread's queue is gone, the send is answered 0.
    Queue* queue = QueueOf(window->thread);
    if (!queue)
        return 0;
    SentCall call;
    call.message = Message{window, message, wParam, lParam};
    // call lives on this stack and stays valid, because this function returns only after done is
    // set, either by the owner or by the owner's queue or the window being dropped.
    queue->sent.push_back(&call);
    g_UiWake.notify_all();
    // While waiting, sends to this thread's own windows still run, so two threads sending to
    // each other do not stall.
    while (!call.done) {
        // Each round first runs the sends made to this thread, so when A sends to B while B sends
        // to A, both complete.
        RunSentCalls(lock, self);
        if (!call.done)
            g_UiWake.wait(lock);
    }
    return call.result;
}

bool GetMessage(Message& out)
{
    // Blocks until a message is taken; sends to this thread run on every round and are never
    // returned. Returns false only for WM_QUIT, whose exit code is in out.wParam.
    const uint64_t self = CurrentThreadId();
    std::unique_lock<std::mutex> lock(g_UiLock);
    for (;;) {
        RunSentCalls(lock, self);
        if (TakeLocked(self, out, true))
            return out.message != WM_QUIT;
        // With no timer the budget is -1 and the wait has no limit; 0 means a timer is due, and
        // the loop goes round again at once.
        int64_t budget = WaitBudgetMs(self);
        auto hook = g_IdleHooks.find(self);
        if (hook != g_IdleHooks.end() && hook->second) {
            IdleHook run = hook->second;
            lock.unlock();
            // The hook runs without the lock. A result of 0 means it did work and wants another
            // round, a positive value caps the wait, and a negative value leaves the budget as it
            // was.
            const int64_t wanted = run();
            lock.lock();
            if (wanted == 0)
                continue;
            if (wanted > 0) {
                // For example, a timer due in 50 ms and a hook asking for 20 ms give a 20 ms wait.
                budget = budget < 0 ? wanted : std::min(budget, wanted);
                if (g_TimerClock.load() != nullptr)
                    budget = TEST_CLOCK_POLL_MS;
            }
            // The timed wait is skipped when messages were posted while the hook ran, because
            // their notify came before this wait began and would otherwise be missed.
            if (budget > 0 && (QueueOf(self) == nullptr || QueueOf(self)->posted.empty()))
                g_UiWake.wait_for(lock, std::chrono::milliseconds(budget));
            else if (budget < 0)
                g_UiWake.wait(lock);
            continue;
        }
        if (budget < 0)
            g_UiWake.wait(lock);
        else if (budget > 0)
            g_UiWake.wait_for(lock, std::chrono::milliseconds(budget));
    }
}

bool PeekMessage(Message& out, bool remove)
{
    const uint64_t self = CurrentThreadId();
    std::unique_lock<std::mutex> lock(g_UiLock);
    // Runs waiting sends before looking, as GetMessage does, but never blocks; with remove false
    // an owed timer or paint stays owed, and WM_QUIT is returned like any other message.
    RunSentCalls(lock, self);
    return TakeLocked(self, out, remove);
}

bool IsMessageWaiting(Window* window, uint32_t message)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(window))
        return false;
    Queue* queue = QueueOf(window->thread);
    if (!queue)
        return false;
    // Only posted messages are checked; owed timers and paints do not count.
    for (const Message& m : queue->posted) {
        if (m.window == window && m.message == message)
            return true;
    }
    return false;
}

intptr_t DispatchMessage(const Message& message)
{
    WindowProc proc;
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        if (!Live(message.window))
            return 0;
        proc = message.window->proc;
    }
    intptr_t result = proc(message.window, message.message, message.wParam, message.lParam);
    if (message.message == WM_PAINT)
        ValidateWindow(message.window);   // a procedure that draws nothing must not be asked again
    return result;
}

bool TranslateMessage(const Message&)
{
    // No character messages are made from key messages; false is returned for every message.
    return false;
}

// ---- Windows ----------------------------------------------------------------------------

namespace {

// A free window slot, cleared and taken for the thread, with the named class's procedure and the
// next serial number; its class in *windowClass when asked. Null when the class is unknown or
// every slot is in use (reported). The caller holds g_UiLock.
Window* TakeWindow(std::string_view className, uint64_t thread, const WindowClass** windowClass)
{
    const WindowClass* found = nullptr;
    // RegisterWindowClass refuses duplicate names, so at most one class can match.
    for (const WindowClass& known : g_Classes) {
        if (known.name == className)
            found = &known;
    }
    if (!found)
        return nullptr;
    Window* window = nullptr;
    // The first free slot in table order is taken, so a pointer to a destroyed window passes Live
    // again once its slot is reused.
    for (Window& slot : g_Windows) {
        if (!slot.used) {
            window = &slot;
            break;
        }
    }
    if (!window) {
        std::fprintf(stderr, "ui: no free window (at most %d)\n", MAX_WINDOWS);
        return nullptr;
    }
    *window = Window{};
    window->used = true;
    window->thread = thread;
    window->proc = found->proc;
    window->className = found->name;
    window->serial = g_NextSerial++;
    if (windowClass)
        *windowClass = found;
    return window;
}

} // namespace

bool RegisterWindowClass(const WindowClass& windowClass)
{
    // An empty name or a null procedure is refused, as is a name already registered, so the first
    // registration of a name stands.
    if (windowClass.name.empty() || !windowClass.proc)
        return false;
    std::lock_guard<std::mutex> hold(g_UiLock);
    for (const WindowClass& known : g_Classes) {
        if (known.name == windowClass.name)
            return false;
    }
    g_Classes.push_back(windowClass);
    return true;
}

Window* CreateWindow(std::string_view className, std::string_view title, int32_t x, int32_t y,
                     int32_t clientWidth, int32_t clientHeight)
{
    // The sizes are checked before any slot is taken; the position is not limited.
    if (clientWidth < 0 || clientHeight < 0 || clientWidth > WINDOW_MAX_SIDE ||
        clientHeight > WINDOW_MAX_SIDE)
        return nullptr;
    // Called on every create, before the class is looked up.
    RegisterControlClasses();
    const uint64_t self = CurrentThreadId();
    Window* window = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        const WindowClass* found = nullptr;
        // The window belongs to the calling thread, so its messages are delivered to that thread's
        // queue.
        window = TakeWindow(className, self, &found);
        if (!window)
            return nullptr;
        window->title = std::string(title);
        window->x = x;
        window->y = y;
        window->width = clientWidth;
        window->height = clientHeight;
        // The client surface starts filled with the class's background colour.
        SurfaceResize(window->surface, clientWidth, clientHeight, found->background);
    }
    // WM_CREATE runs on this thread with the lock free, and a result of -1 destroys the window and
    // fails the create; only after a good create are WM_SIZE and WM_MOVE sent, with the client
    // size and the position packed by MakePointParam.
    if (SendMessage(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    SendMessage(window, WM_SIZE, 0, MakePointParam(clientWidth, clientHeight));
    SendMessage(window, WM_MOVE, 0, MakePointParam(x, y));
    return window;
}

Window* CreateChildWindow(std::string_view className, std::string_view text, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, Window* parent,
                          int32_t id)
{
    if (width < 0 || height < 0 || width > WINDOW_MAX_SIDE || height > WINDOW_MAX_SIDE)
        return nullptr;
    RegisterControlClasses();
    Window* window = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        if (!Live(parent))
            return nullptr;
        // A control belongs to its parent's thread, whichever thread creates it.
        window = TakeWindow(className, parent->thread, nullptr);
        if (!window)
            return nullptr;
        window->title = std::string(text);
        window->parent = parent;
        window->id = id;
        // WS_CHILD is always added, and WS_VISIBLE and WS_DISABLED in style set the initial
        // visible and enabled states.
        window->style = style | WS_CHILD;
        window->visible = (style & WS_VISIBLE) != 0;
        window->enabled = (style & WS_DISABLED) == 0;
        window->x = x;
        window->y = y;
        window->width = width;
        window->height = height;
    }
    // Controls are sent only WM_CREATE, never WM_SIZE or WM_MOVE.
    if (SendMessage(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

std::vector<Window*> TopLevelWindows()
{
    const uint64_t self = CurrentThreadId();
    std::vector<Window*> list;
    std::lock_guard<std::mutex> hold(g_UiLock);
    for (Window& w : g_Windows) {
        // Only the calling thread's top-level windows are listed, oldest serial first, so the last
        // entry is the one most recently created or raised.
        if (w.used && !w.parent && w.thread == self)
            list.push_back(&w);
    }
    std::sort(list.begin(), list.end(), [](const Window* a, const Window* b) { return a->serial < b->serial; });
    return list;
}

Window* GetParent(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) ? window->parent : nullptr;
}

Window* TopLevelWindow(Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(window))
        return nullptr;
    // The walk climbs while the parent is live, so a dead parent stops it at the last live window.
    while (window->parent && Live(window->parent))
        window = window->parent;
    return window;
}

int32_t GetDlgCtrlID(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) ? window->id : 0;
}

bool BringWindowToTop(Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(window))
        return false;
    // Raising only renews the serial; it neither shows nor activates the window.
    window->serial = g_NextSerial++;
    return true;
}

std::vector<Window*> ChildWindows(const Window* parent)
{
    std::vector<Window*> children;
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(parent))
        return children;
    for (Window& w : g_Windows) {
        // Only direct children are listed, sorted by serial, so the last one is drawn on top and
        // wins hit tests in ChildFromPoint.
        if (w.used && w.parent == parent)
            children.push_back(&w);
    }
    std::sort(children.begin(), children.end(),
              [](const Window* a, const Window* b) { return a->serial < b->serial; });
    return children;
}

Window* GetDlgItem(const Window* parent, int32_t id)
{
    // The first child with the id, oldest first, is returned, so later children with the same id
    // are never found.
    for (Window* child : ChildWindows(parent)) {
        if (GetDlgCtrlID(child) == id)
            return child;
    }
    return nullptr;
}

Rect ChildRect(const Window* child)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(child))
        return Rect{};
    // For a control this is in the parent's client coordinates; for a top-level window it is its
    // position with its create-time client size.
    return Rect{child->x, child->y, child->x + child->width, child->y + child->height};
}

void MoveWindow(Window* window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        if (!Live(window) || width < 0 || height < 0 || width > WINDOW_MAX_SIDE ||
            height > WINDOW_MAX_SIDE)
            return;
        window->x = x;
        window->y = y;
        // Controls take the new size, while a top-level window only moves; neither case sends
        // WM_MOVE or WM_SIZE.
        if (window->parent) {
            window->width = width;
            window->height = height;
            return;
        }
    }
    // A top-level window keeps its client size: only controls are sized here.
}

uint32_t WindowStyle(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) ? window->style : 0;
}

std::string WindowClassName(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) ? window->className : std::string();
}

void EnableWindow(Window* window, bool enabled)
{
    bool changed;
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        if (!Live(window))
            return;
        // WM_ENABLE is sent only when the state really changes, after the lock is released.
        changed = window->enabled != enabled;
        window->enabled = enabled;
    }
    if (changed)
        SendMessage(window, WM_ENABLE, enabled ? 1 : 0, 0);
}

bool IsWindowEnabled(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) && window->enabled;
}

void SetWindowText(Window* window, std::string_view text)
{
    // The copy gives the procedure a zero-terminated string that lives through the send; the title
    // changes only if the procedure passes WM_SETTEXT on to DefWindowProc.
    const std::string copy(text);
    SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(copy.c_str()));
}

std::string GetWindowText(const Window* window)
{
    // Reads the stored title directly without sending WM_GETTEXT, so the procedure cannot change
    // what this returns.
    return WindowTitle(window);
}

// Descends through nested controls: each round finds the topmost visible, enabled child containing
// the point and makes the point relative to it, until no child is hit. For example, (30, 40) over
// a child at (10, 10) gives that child and (20, 30).
Window* ChildFromPoint(Window* window, int32_t x, int32_t y, int32_t& childX, int32_t& childY)
{
    childX = x;
    childY = y;
    for (;;) {
        Window* hit = nullptr;
        for (Window* child : ChildWindows(window)) {
            std::lock_guard<std::mutex> hold(g_UiLock);
            // Hidden or disabled children are passed over, so the point goes to whatever lies
            // beneath them, or to the parent.
            if (child->visible && child->enabled && childX >= child->x &&
                childX < child->x + child->width && childY >= child->y &&
                childY < child->y + child->height)
                hit = child;   // the last drawn lies on top
        }
        if (!hit)
            return window;
        std::lock_guard<std::mutex> hold(g_UiLock);
        childX -= hit->x;
        childY -= hit->y;
        window = hit;
    }
}

void SetWindowControlData(Window* window, std::shared_ptr<void> data)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (Live(window))
        window->control = std::move(data);
}

void* WindowControlData(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) ? window->control.get() : nullptr;
}

// The hook belongs to the calling thread, and null removes it.
void SetThreadIdleHook(IdleHook hook)
{
    const uint64_t self = CurrentThreadId();
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (hook)
        g_IdleHooks[self] = hook;
    else
        g_IdleHooks.erase(self);
}

IdleHook ThreadIdleHook()
{
    const uint64_t self = CurrentThreadId();
    std::lock_guard<std::mutex> hold(g_UiLock);
    auto found = g_IdleHooks.find(self);
    return found == g_IdleHooks.end() ? nullptr : found->second;
}

void DestroyWindow(Window* window)
{
    if (!IsWindow(window))
        return;
    // Children are destroyed first, deepest first, so each gets WM_DESTROY before its parent does.
    for (Window* child : ChildWindows(window))
        DestroyWindow(child);
    // WM_DESTROY is sent while the window is still live so its procedure can still query it; the
    // slot is freed afterwards, and only if the procedure did not already destroy the window.
    SendMessage(window, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (Live(window))
        DropWindowLocked(window);
}

bool IsWindow(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window);
}

intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    // By default closing destroys the window; a procedure that handles WM_CLOSE itself can keep it
    // open.
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessage(window, WM_CLOSE, 0, 0);
        else if ((wParam & 0xFFF0) == SC_MINIMIZE)
            ShowWindow(window, ShowCommand::Minimise);
        return 0;
    case WM_PAINT:
        // Marks the window as painted so the paint is not owed again.
        ValidateWindow(window);
        return 0;
    case WM_SETTEXT:
        SetWindowTitle(window, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 1;
    case WM_GETTEXTLENGTH:
        return static_cast<intptr_t>(WindowTitle(window).size());
    case WM_GETTEXT: {
        // wParam is the buffer size in chars, including the terminator, and lParam is the buffer.
        // For example, title "Hello" with wParam 4 copies "Hel", ends it with a zero and returns
        // 3.
        if (wParam == 0 || lParam == 0)
            return 0;
        const std::string text = WindowTitle(window);
        const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        char* out = reinterpret_cast<char*>(lParam);
        text.copy(out, n);
        out[n] = '\0';
        return static_cast<intptr_t>(n);
    }
    default:
        return 0;
    }
}

void SetWindowTitle(Window* window, std::string_view title)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (Live(window))
        window->title = std::string(title);
}

std::string WindowTitle(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) ? window->title : std::string();
}

void ShowWindow(Window* window, ShowCommand command)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(window))
        return;
    // Every command except Hide makes the window visible. Minimise also sets minimised and Restore
    // clears it, while Show leaves it as it was; activation is never changed here.
    switch (command) {
    case ShowCommand::Hide:
        window->visible = false;
        break;
    case ShowCommand::Show:
    case ShowCommand::ShowNoActivate:
        window->visible = true;
        break;
    case ShowCommand::Minimise:
        window->visible = true;
        window->minimised = true;
        break;
    case ShowCommand::Restore:
        window->visible = true;
        window->minimised = false;
        break;
    }
    // Waking the waiters lets a waiting GetMessage hand out a paint owed to a window that is now
    // visible.
    g_UiWake.notify_all();
}

bool IsWindowVisible(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) && window->visible;
}

bool IsWindowMinimised(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) && window->minimised;
}

void UpdateWindow(Window* window)
{
    bool paint;
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        // Sends WM_PAINT directly only when a paint is owed, then clears the owed state even if
        // the procedure did not.
        paint = Live(window) && window->invalid;
    }
    if (paint) {
        SendMessage(window, WM_PAINT, 0, 0);
        ValidateWindow(window);
    }
}

Rect ClientRect(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(window))
        return Rect{};
    // A control's client area is its own size, while a top-level window's is its surface's size.
    if (window->parent)
        return Rect{0, 0, window->width, window->height};
    return Rect{0, 0, window->surface.width, window->surface.height};
}

void WindowPosition(const Window* window, int32_t& x, int32_t& y)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    x = Live(window) ? window->x : 0;
    y = Live(window) ? window->y : 0;
}

void InvalidateRect(Window* window, const Rect* area)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(window) || window->parent)
        return;   // controls are drawn with their window
    // The area is clipped to the client surface, and an empty result changes nothing. For example,
    // an owed (0,0,10,10) plus (5,5,20,20) on a 100x100 window gives (0,0,20,20).
    Rect whole{0, 0, window->surface.width, window->surface.height};
    Rect add = area ? *area : whole;
    add.left = std::max(add.left, 0);
    add.top = std::max(add.top, 0);
    add.right = std::min(add.right, whole.right);
    add.bottom = std::min(add.bottom, whole.bottom);
    if (AreaEmpty(add))
        return;
    if (!window->invalid) {
        window->invalidArea = add;
    } else {
        Rect& r = window->invalidArea;
        r = Rect{std::min(r.left, add.left), std::min(r.top, add.top), std::max(r.right, add.right),
                 std::max(r.bottom, add.bottom)};
    }
    window->invalid = true;
    // Wakes the owning thread so a waiting GetMessage can take the WM_PAINT.
    g_UiWake.notify_all();
}

Rect InvalidArea(const Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return Live(window) && window->invalid ? window->invalidArea : Rect{};
}

void ValidateWindow(Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (Live(window))
        window->invalid = false;
}

Surface* WindowSurface(Window* window)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    // The pointer leads into the slot and is used without g_UiLock, so the window must stay alive
    // while the caller uses it.
    return Live(window) ? &window->surface : nullptr;
}

// ---- Focus, activation, cursor ----------------------------------------------------------

void SetFocus(Window* window)
{
    Window* old;
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        // Null clears the focus, and a dead window is ignored. The messages go out after the lock
        // is released: the old window loses focus before the new one gains it, and each is told
        // about the other.
        if (window && !Live(window))
            return;
        old = g_Focus;
        if (old == window)
            return;
        g_Focus = window;
    }
    if (old)
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<uintptr_t>(window), 0);
    if (window)
        SendMessage(window, WM_SETFOCUS, reinterpret_cast<uintptr_t>(old), 0);
}

Window* FocusWindow()
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return g_Focus;
}

void SetActiveWindow(Window* window)
{
    Window* old;
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        if (window && !Live(window))
            return;
        old = g_Active;
        if (old == window)
            return;
        g_Active = window;
    }
    // Same order as for focus: WA_INACTIVE goes to the old window with the new one in lParam, then
    // WA_ACTIVE goes to the new window with the old one.
    if (old)
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<intptr_t>(window));
    if (window)
        SendMessage(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<intptr_t>(old));
}

Window* ActiveWindow()
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    return g_Active;
}

void InjectActivate(Window* window, bool active)
{
    // Gaining goes through SetActiveWindow; losing applies only to the window that is currently
    // active, and names no other window in lParam.
    if (active) {
        SetActiveWindow(window);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        if (!Live(window) || g_Active != window)
            return;
        g_Active = nullptr;
    }
    SendMessage(window, WM_ACTIVATE, WA_INACTIVE, 0);
}

void InjectFocus(Window* window, bool gained)
{
    // Gaining goes through SetFocus; losing applies only to the window that currently has focus,
    // and names no other window in wParam.
    if (gained) {
        SetFocus(window);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        if (!Live(window) || g_Focus != window)
            return;
        g_Focus = nullptr;
    }
    SendMessage(window, WM_KILLFOCUS, 0, 0);
}

void SetCursor(CursorShape shape)
{
    g_Cursor.store(shape);
}

CursorShape CurrentCursor()
{
    return g_Cursor.load();
}

// ---- Synthetic input --------------------------------------------------------------------

void InjectMouseMove(Window* window, int32_t x, int32_t y)
{
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        // The cursor position is recorded even when the post is then dropped, for example over a
        // disabled window.
        g_CursorX = x;
        g_CursorY = y;
    }
    PostMouse(window, WM_MOUSEMOVE, 0, x, y);
}

void InjectClick(Window* window, int32_t x, int32_t y)
{
    constexpr uintptr_t LEFT_BUTTON = 0x0001;   // key-state flag of a held left button
    InjectMouseMove(window, x, y);
    // A click is a move, then a down with the left-button flag in wParam, then an up, all aimed at
    // the control under the point.
    PostMouse(window, WM_LBUTTONDOWN, LEFT_BUTTON, x, y);
    PostMouse(window, WM_LBUTTONUP, 0, x, y);
}

void InjectKey(Window* window, uint32_t virtualKey, bool down)
{
    // Key data: a repeat count of 1; a release also has the previous-state and transition bits.
    const intptr_t keyData = down ? 1 : static_cast<intptr_t>(0xC0000001u);
    // As with mouse input, no key is posted to a dead or disabled window or to one under a
    // disabled parent.
    PostInput(window, down ? WM_KEYDOWN : WM_KEYUP, virtualKey, keyData);
}

void MouseMoveBy(int32_t dx, int32_t dy)
{
    Window* target;
    int32_t x, y;
    {
        std::lock_guard<std::mutex> hold(g_UiLock);
        g_CursorX += dx;
        g_CursorY += dy;
        x = g_CursorX;
        y = g_CursorY;
        // Relative moves go to the active window, else to the focused one, and the new position is
        // taken as a point in that window's client area; with neither window, only the position
        // changes.
        target = g_Active ? g_Active : g_Focus;
    }
    if (target)
        PostMouse(target, WM_MOUSEMOVE, 0, x, y);
}

void CursorPosition(int32_t& x, int32_t& y)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    x = g_CursorX;
    y = g_CursorY;
}

// ---- Window timers ----------------------------------------------------------------------

void SetTimerClock(TimerClock clock)
{
    g_TimerClock.store(clock);
    // Waiters are woken so their budgets are worked out again on the new clock.
    g_UiWake.notify_all();
}

uint64_t TimerNowMs()
{
    TimerClock clock = g_TimerClock.load();
    // Window timers, GetMessage waits and the UI script's waits all read this clock.
    return clock ? clock() : TickMs();
}

bool TimerClockIsHost()
{
    return g_TimerClock.load() == nullptr;
}

bool SetTimer(Window* window, uintptr_t id, uint32_t periodMs)
{
    // A period below TIMER_MIN_PERIOD_MS is raised to it, and the first tick falls one period
    // after this call.
    if (periodMs < TIMER_MIN_PERIOD_MS)
        periodMs = TIMER_MIN_PERIOD_MS;
    const uint64_t due = TimerNowMs() + periodMs;
    std::lock_guard<std::mutex> hold(g_UiLock);
    if (!Live(window))
        return false;
    // Setting an existing window and id pair restarts that timer with the new period instead of
    // adding a second one.
    for (WindowTimer& timer : g_WindowTimers) {
        if (timer.window == window && timer.id == id) {
            timer.periodMs = periodMs;
            timer.dueMs = due;
            g_UiWake.notify_all();
            return true;
        }
    }
    g_WindowTimers.push_back(WindowTimer{window, id, periodMs, due});
    g_UiWake.notify_all();
    return true;
}

bool KillTimer(Window* window, uintptr_t id)
{
    std::lock_guard<std::mutex> hold(g_UiLock);
    // Matched by pointer and id without a liveness check; false when nothing matched.
    size_t removed = std::erase_if(g_WindowTimers, [window, id](const WindowTimer& t) {
        return t.window == window && t.id == id;
    });
    return removed > 0;
}

// ---- Debug output -----------------------------------------------------------------------

void DebugOutput(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    // Flushed at once so the text is out before the caller goes on.
    std::fflush(stderr);
}

} // namespace plat
