// window.h -- headless windows: window procedures, per-thread message queues, numeric and
// private messages, window and periodic timers, focus and activation, cursor and synthetic input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct Window;
struct Surface;

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;   // right and bottom exclusive
};

// ---- Messages ---------------------------------------------------------------------------
// Numbers as the game code knows them. Private messages are WM_APP and above.
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_ENABLE = 0x000A;
inline constexpr uint32_t WM_SETTEXT = 0x000C;          // second parameter: const char*
inline constexpr uint32_t WM_GETTEXT = 0x000D;          // first: buffer size, second: char*
inline constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_SETFONT = 0x0030;          // first parameter: const Font*
inline constexpr uint32_t WM_GETFONT = 0x0031;
inline constexpr uint32_t WM_DRAWITEM = 0x002B;         // second parameter: DrawItemRecord*
inline constexpr uint32_t WM_NOTIFY = 0x004E;           // second parameter: NotifyHeader*
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_HSCROLL = 0x0114;
inline constexpr uint32_t WM_VSCROLL = 0x0115;
inline constexpr uint32_t WM_MENUSELECT = 0x011F;
inline constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
inline constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
inline constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t MM_MCINOTIFY = 0x03B9;
inline constexpr uint32_t WM_APP = 0x8000;

// Virtual keys the controls and dialogs act on.
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;

// Window styles.
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_HSCROLL = 0x00100000;
inline constexpr uint32_t WS_GROUP = 0x00020000;
inline constexpr uint32_t WS_TABSTOP = 0x00010000;

// A control's notification (WM_COMMAND): first parameter = id | code << 16, second = control.
inline constexpr uintptr_t MakeCommandParam(int32_t id, int32_t code)
{
    return (static_cast<uintptr_t>(static_cast<uint32_t>(code) & 0xFFFF) << 16) |
           (static_cast<uint32_t>(id) & 0xFFFF);
}
// The head of every WM_NOTIFY record.
struct NotifyHeader {
    Window* from = nullptr;
    int32_t id = 0;
    int32_t code = 0;
};

// WM_ACTIVATE's first parameter; WM_SYSCOMMAND's commands.
inline constexpr uintptr_t WA_INACTIVE = 0;
inline constexpr uintptr_t WA_ACTIVE = 1;
inline constexpr uintptr_t SC_MINIMIZE = 0xF020;
inline constexpr uintptr_t SC_CLOSE = 0xF060;

// Mouse positions travel in the second parameter: x in the low 16 bits, y in the next 16.
inline constexpr intptr_t MakePointParam(int32_t x, int32_t y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(y) & 0xFFFFu) << 16 |
                                 (static_cast<uint32_t>(x) & 0xFFFFu));
}
inline constexpr int32_t PointParamX(intptr_t p) { return static_cast<int16_t>(p & 0xFFFF); }
inline constexpr int32_t PointParamY(intptr_t p)
{
    return static_cast<int16_t>((p >> 16) & 0xFFFF);
}

// A queued message. Parameters are pointer-sized so that a message may carry any pointer.
struct Message {
    Window* window = nullptr;   // null for a thread message
    uint32_t message = WM_NULL;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

using WindowProc = intptr_t (*)(Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

// ---- Threads and queues -----------------------------------------------------------------
// Every thread gets its message queue on its first use of any call below; its id is unique
// for the process and never 0.
uint64_t CurrentThreadId();

// Appends to the queue of the window's thread (PostMessage) or of a thread by id. False for a
// destroyed window or a thread that has no queue.
bool PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool PostThreadMessage(uint64_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts WM_QUIT (first parameter: the exit code) to the calling thread.
void PostQuitMessage(int32_t exitCode);

// Runs the window's procedure and answers its result: directly on the window's own thread;
// from another thread the call waits until the owner takes it in its next get or peek.
intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Takes the next message of the calling thread, waiting for one. Posted messages come in post
// order; when none waits, a due window timer gives WM_TIMER, then a window with an invalid area
// gives WM_PAINT. Answers false when the message is WM_QUIT (which ends a message loop).
bool GetMessage(Message& out);
// As GetMessage without waiting: false when nothing is there; remove = false leaves it queued.
bool PeekMessage(Message& out, bool remove);
// True when a posted message with that number for that window waits in its thread's queue;
// callable from any thread.
bool IsMessageWaiting(Window* window, uint32_t message);
// Calls the procedure of the message's window (nothing for a thread message or a destroyed
// window) and answers its result; after WM_PAINT the window's area counts as drawn.
intptr_t DispatchMessage(const Message& message);
// Headless windows take no text input: no character messages are made. Answers false.
bool TranslateMessage(const Message& message);

// ---- Windows ----------------------------------------------------------------------------
struct WindowClass {
    std::string name;
    WindowProc proc = nullptr;
    int32_t iconResource = 0;
    uint32_t background = 0;   // 0x00RRGGBB
};
// False when the name is empty, the procedure missing or the name taken.
bool RegisterWindowClass(const WindowClass& windowClass);

// A window of a registered class, owned by the calling thread, hidden, with a 32-bit surface of
// its client size (at most WINDOW_MAX_SIDE a side). WM_CREATE is sent before it returns; a
// result of -1 destroys it again. Null for an unknown class, a bad size or a full pool.
inline constexpr int32_t WINDOW_MAX_SIDE = 4096;
inline constexpr int32_t MAX_WINDOWS = 512;   // top-level windows and controls together
Window* CreateWindow(std::string_view className, std::string_view title, int32_t x, int32_t y,
                     int32_t clientWidth, int32_t clientHeight);
// A control of a registered class inside parent, at (x, y) of the parent's client area, with
// the text, style and id given. Shown when the style has WS_VISIBLE. WM_CREATE is sent as for
// any window. Null when the parent is no window.
Window* CreateChildWindow(std::string_view className, std::string_view text, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, Window* parent,
                          int32_t id);
Window* GetParent(const Window* window);
// The top-level window a control lies in (the window itself for a top-level one).
Window* TopLevelWindow(Window* window);
int32_t GetDlgCtrlID(const Window* window);
// The first child of parent with that id; null when none.
Window* GetDlgItem(const Window* parent, int32_t id);
// Moves the window last in its parent's drawing order: it is drawn over its siblings and takes
// the clicks where they overlap (a combo box's dropped list). False for no window.
bool BringWindowToTop(Window* window);
// Children of a window in creation order (drawing order).
std::vector<Window*> ChildWindows(const Window* parent);
// A child's place in its parent's client area (right and bottom exclusive).
Rect ChildRect(const Window* child);
void MoveWindow(Window* window, int32_t x, int32_t y, int32_t width, int32_t height);
uint32_t WindowStyle(const Window* window);
std::string WindowClassName(const Window* window);
// A disabled window takes no injected input (nor do the controls inside it).
void EnableWindow(Window* window, bool enabled);
bool IsWindowEnabled(const Window* window);
// WM_SETTEXT / WM_GETTEXT on the window's procedure; DefWindowProc keeps the text as the title.
void SetWindowText(Window* window, std::string_view text);
std::string GetWindowText(const Window* window);
// The top window's deepest shown and enabled child under (x, y) of its client area, with the
// point in that child's coordinates; the window itself when no child lies there.
Window* ChildFromPoint(Window* window, int32_t x, int32_t y, int32_t& childX, int32_t& childY);

// The calling thread's top-level windows in creation order.
std::vector<Window*> TopLevelWindows();

// Sends WM_DESTROY, drops the window's timers and queued messages; its slot may be reused.
void DestroyWindow(Window* window);
bool IsWindow(const Window* window);
intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

void SetWindowTitle(Window* window, std::string_view title);
std::string WindowTitle(const Window* window);

enum class ShowCommand { Hide, Show, ShowNoActivate, Minimise, Restore };
void ShowWindow(Window* window, ShowCommand command);
bool IsWindowVisible(const Window* window);
bool IsWindowMinimised(const Window* window);
// Sends WM_PAINT at once when part of the window is invalid.
void UpdateWindow(Window* window);

Rect ClientRect(const Window* window);
void WindowPosition(const Window* window, int32_t& x, int32_t& y);
// Headless screen size.
inline constexpr int32_t HEADLESS_SCREEN_WIDTH = 1024;
inline constexpr int32_t HEADLESS_SCREEN_HEIGHT = 768;

// Marks the area (null: the whole client area) to be drawn by the next WM_PAINT.
void InvalidateRect(Window* window, const Rect* area);
// The invalid area (empty when none); ValidateWindow clears it.
Rect InvalidArea(const Window* window);
void ValidateWindow(Window* window);

// The window's 32-bit surface (client size), valid while the window lives.
Surface* WindowSurface(Window* window);

// Idle hook of the calling thread: GetMessage calls it whenever the thread's queue holds nothing
// to take. It answers 0 when it did something (the queue is looked at again), a wait in ms
// before it wants to be called again, or -1 when it has nothing more to do. Null removes it.
using IdleHook = int64_t (*)();
void SetThreadIdleHook(IdleHook hook);
IdleHook ThreadIdleHook();

// ---- Focus, activation, cursor ----------------------------------------------------------
// SetFocus sends WM_KILLFOCUS to the window losing the focus, then WM_SETFOCUS to the new one;
// SetActiveWindow sends WM_ACTIVATE (WA_INACTIVE, then WA_ACTIVE) the same way.
void SetFocus(Window* window);
Window* FocusWindow();
void SetActiveWindow(Window* window);
Window* ActiveWindow();
// Host events injected by tests: the window gains or loses the activation or the focus as if
// the user had switched programs (the same messages as above).
void InjectActivate(Window* window, bool active);
void InjectFocus(Window* window, bool gained);

enum class CursorShape { None, Arrow, Wait };
void SetCursor(CursorShape shape);
CursorShape CurrentCursor();

// ---- Synthetic input --------------------------------------------------------------------
// Posted to the window like real input; the cursor position follows (client coordinates).
void InjectMouseMove(Window* window, int32_t x, int32_t y);
// A left click: WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP at (x, y).
void InjectClick(Window* window, int32_t x, int32_t y);
void InjectKey(Window* window, uint32_t virtualKey, bool down);
// A relative move of the cursor, as a mouse would make it: posts WM_MOUSEMOVE to the active
// window (nothing when none) at the new position.
void MouseMoveBy(int32_t dx, int32_t dy);
void CursorPosition(int32_t& x, int32_t& y);

// ---- Timers -----------------------------------------------------------------------------
// The clock every timer runs on: the host's tick count by default; a test installs its own
// (null restores the host's).
using TimerClock = uint64_t (*)();
void SetTimerClock(TimerClock clock);
uint64_t TimerNowMs();
bool TimerClockIsHost();

// Window timer: WM_TIMER (first parameter: id) on the window's thread every periodMs (at least
// 1). Setting an id again restarts it. KillTimer answers false when there was none.
bool SetTimer(Window* window, uintptr_t id, uint32_t periodMs);
bool KillTimer(Window* window, uintptr_t id);

// Periodic timer: a thread of its own calls callback(arg) every periodMs (at least 1; missed
// periods are not caught up one by one). Answers an id (0 when refused).
inline constexpr uint32_t TIMER_MIN_PERIOD_MS = 1;
inline constexpr uint32_t TIMER_MAX_PERIOD_MS = 1000000;
using TimerCallback = void (*)(void* arg);
uint32_t StartPeriodicTimer(uint32_t periodMs, TimerCallback callback, void* arg);
// Stops the timer and joins its thread (not from inside its own callback: answers false).
bool StopPeriodicTimer(uint32_t id);
// The timer resolution periods asked for and not yet ended (the host needs nothing; the count
// lets callers' pairing be checked).
bool TimerBeginPeriod(uint32_t periodMs);
bool TimerEndPeriod(uint32_t periodMs);
int32_t TimerPeriodsInUse();

// ---- Single instance and debug output ---------------------------------------------------
// Claims the name for this process (an abstract local socket, freed however the process ends).
// Held: another process (or an earlier claim here) holds it. TooLong: the name with its suffix is
// longer than a local socket's name can be (SINGLE_INSTANCE_NAME_MAX bytes), so no copy could
// hold it. Failed: the host refused the socket for another reason (errno is kept).
enum class InstanceClaim { Claimed, Held, TooLong, Failed };
inline constexpr size_t SINGLE_INSTANCE_NAME_MAX = 107;
InstanceClaim ClaimSingleInstance(std::string_view name);
// Gives up this process's claim of the name.
void ReleaseSingleInstance(std::string_view name);
// Tests give every claimed name a suffix of their own, so runs in parallel do not collide.
void SetSingleInstanceSuffix(std::string_view suffix);

// The program's debug output: written to stderr as it stands.
void DebugOutput(std::string_view text);

} // namespace plat
