// dialog.cpp -- modal dialogs: template to windows, the modal loop, the dialog keys.
#include "platform/ui/dialog.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/ui/controls.h"
#include "platform/ui/draw.h"

namespace plat {

namespace {

constexpr const char* DIALOG_CLASS = "#32770";

struct OpenDialog {
    Window* window = nullptr;
    DialogProc proc = nullptr;
    bool ended = false;
    intptr_t result = 0;
    uint64_t thread = 0;
};

// Innermost last; main thread only, so no lock.
std::vector<OpenDialog*> g_Open;

OpenDialog* Find(const Window* window)
{
    for (OpenDialog* d : g_Open) {
        if (d->window == window)
            return d;
    }
    return nullptr;
}

intptr_t DialogWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    OpenDialog* open = Find(window);
    if (open && open->proc) {
        const intptr_t answer = open->proc(window, message, wParam, lParam);
        if (answer != 0)
            return answer;   // handled; colour messages answer their brush
    }
    switch (message) {
    case WM_CLOSE:
        // The close box asks the dialog for Cancel.
        SendMessage(window, WM_COMMAND, MakeCommandParam(IDCANCEL, 0), 0);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessage(window, WM_CLOSE, 0, 0);
            return 0;
        }
        return DefWindowProc(window, message, wParam, lParam);
    case WM_PAINT:
        ValidateWindow(window);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

bool InsideDialog(Window* window, Window* dialog)
{
    for (Window* w = window; w; w = GetParent(w)) {
        if (w == dialog)
            return true;
    }
    return false;
}

// The dialog keys: Return gives IDOK, Escape IDCANCEL, for key presses in the dialog or its
// controls. True when the message was taken.
bool DialogKey(Window* dialog, const Message& m)
{
    if (m.message != WM_KEYDOWN || !InsideDialog(m.window, dialog))
        return false;
    // A combo box with its list dropped takes Return and Escape itself: they close the list.
    if (m.window != dialog && WindowClassName(m.window) == COMBOBOX_CLASS &&
        SendMessage(m.window, CB_GETDROPPEDSTATE, 0, 0) == 1)
        return false;
    if (m.wParam == VK_RETURN) {
        SendMessage(dialog, WM_COMMAND, MakeCommandParam(IDOK, 0), 0);
        return true;
    }
    if (m.wParam == VK_ESCAPE) {
        SendMessage(dialog, WM_COMMAND, MakeCommandParam(IDCANCEL, 0), 0);
        return true;
    }
    return false;
}

} // namespace

int32_t DialogPlaceAxis(int32_t ownerAt, int32_t ownerSize, int32_t size, int32_t screenAt, int32_t screenSize)
{
    const int32_t centred = ownerAt + (ownerSize - size) / 2;
    return std::max(screenAt + DIALOG_SCREEN_MARGIN, std::min(centred, screenAt + screenSize - DIALOG_SCREEN_MARGIN - size));
}

intptr_t DialogBox(const DialogTemplate& dialogTemplate, Window* owner, DialogProc proc,
                   intptr_t initParam)
{
    static bool registered = RegisterWindowClass(WindowClass{DIALOG_CLASS, DialogWindowProc, 0, 0});
    (void)registered;
    OpenDialog open;
    open.proc = proc;
    open.thread = CurrentThreadId();
    // Centred over the owner (the screen without one), and kept on the screen with room for a
    // frame round it.
    int32_t x = 0, y = 0, ownerWidth = HEADLESS_SCREEN_WIDTH, ownerHeight = HEADLESS_SCREEN_HEIGHT;
    if (owner) {
        WindowPosition(owner, x, y);
        const Rect area = ClientRect(owner);
        ownerWidth = area.right;
        ownerHeight = area.bottom;
    }
    x = DialogPlaceAxis(x, ownerWidth, dialogTemplate.width, 0, HEADLESS_SCREEN_WIDTH);
    y = DialogPlaceAxis(y, ownerHeight, dialogTemplate.height, 0, HEADLESS_SCREEN_HEIGHT);
    Window* dialog = CreateWindow(DIALOG_CLASS, dialogTemplate.title, x, y, dialogTemplate.width,
                                  dialogTemplate.height);
    if (!dialog)
        return -1;
    if (Surface* surface = WindowSurface(dialog))
        SurfaceFill(*surface, Rect{0, 0, surface->width, surface->height}, PixelOf(GetSysColor(COLOR_BTNFACE)));
    open.window = dialog;
    g_Open.push_back(&open);
    Window* first = nullptr;
    for (const DialogItem& item : dialogTemplate.items) {
        Window* control = CreateChildWindow(item.className, item.text, item.style | WS_VISIBLE,
                                            item.x, item.y, item.width, item.height, dialog, item.id);
        if (control && !first)
            first = control;
    }
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (owner)
        EnableWindow(owner, false);
    ShowWindow(dialog, ShowCommand::Show);
    Window* oldActive = ActiveWindow();
    SetActiveWindow(dialog);
    if (DialogWindowProc(dialog, WM_INITDIALOG, reinterpret_cast<uintptr_t>(first), initParam) != 0 && first)
        SetFocus(first);
    Message m;
    bool quit = false;
    while (!open.ended) {
        if (PeekMessage(m, true)) {
            if (m.message == WM_QUIT) {
                quit = true;
                break;
            }
            if (!DialogKey(dialog, m)) {
                TranslateMessage(m);
                DispatchMessage(m);
            }
            continue;
        }
        // Idle: the thread's idle hook (a script) runs; without one, or when it is done, the
        // dialog ends as Cancel.
        IdleHook hook = ThreadIdleHook();
        const int64_t wanted = hook ? hook() : -1;
        if (open.ended)
            break;
        if (wanted < 0) {
            EndDialog(dialog, IDCANCEL);
            break;
        }
        if (wanted > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(wanted, 5)));
    }
    g_Open.pop_back();
    if (owner && ownerWasEnabled)
        EnableWindow(owner, true);
    DestroyWindow(dialog);
    if (oldActive && IsWindow(oldActive))
        SetActiveWindow(oldActive);
    if (quit) {
        PostQuitMessage(static_cast<int32_t>(m.wParam));   // the outer loop ends too
        return IDCANCEL;
    }
    return open.result;
}

bool EndDialog(Window* dialog, intptr_t result)
{
    OpenDialog* open = Find(dialog);
    if (!open)
        return false;
    open->ended = true;
    open->result = result;
    return true;
}

Window* TopModalDialog()
{
    const uint64_t self = CurrentThreadId();
    for (auto it = g_Open.rbegin(); it != g_Open.rend(); ++it) {
        if ((*it)->thread == self && !(*it)->ended)
            return (*it)->window;
    }
    return nullptr;
}

} // namespace plat
