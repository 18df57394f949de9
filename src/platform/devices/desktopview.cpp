// desktopview.cpp -- the launcher's window on the desktop: an SDL window of the UI window's client
// size, its picture composed with its controls and the modal dialog over them, and the mouse and
// keys of that window injected into the UI window (or the dialog) as clicks, key messages and
// typed characters.
#include "platform/devices/desktopview.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/desktop.h"
#include "platform/devices/desktop_internal.h"
#include "platform/ui/controls.h"
#include "platform/ui/draw.h"
#include "platform/ui/dialog.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"

namespace plat::dev {

namespace {

constexpr uint32_t PRESENT_EVERY_MS = 30;

// The view's desktop window lives on the main thread; the routing fields are read by whichever
// thread takes the desktop's events, so they sit under the lock.
struct View {
    // Main thread only.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // The window's place on the desktop while it shows the UI window at that window's own size:
    // a larger dialog taking the view alone is centred over it, and the view goes back there.
    int32_t homeX = 0;
    int32_t homeY = 0;
    bool homeKnown = false;
    uint32_t lastPresent = 0;
    std::string title;
    // Routing, under the lock.
    std::mutex lock;
    plat::Window* shown = nullptr;
    plat::Window* dialog = nullptr;   // the modal dialog over the shown window, if any
    int32_t dialogX = 0;              // its place in the view
    int32_t dialogY = 0;
    uint32_t windowId = 0;
};

View s_View;

void Close()
{
    // A display that went away keeps its window: removing it would wait on the dead server.
    if (DesktopDisplayLost()) {
        s_View.texture = nullptr;
        s_View.renderer = nullptr;
        s_View.window = nullptr;
    }
    if (s_View.texture != nullptr) SDL_DestroyTexture(s_View.texture);
    if (s_View.renderer != nullptr) SDL_DestroyRenderer(s_View.renderer);
    if (s_View.window != nullptr) {
        SDL_DestroyWindow(s_View.window);
        SDL_SetHint(PROGRAM_PUMPS_HINT, "0");
    }
    s_View.texture = nullptr;
    s_View.renderer = nullptr;
    s_View.window = nullptr;
    s_View.width = 0;
    s_View.height = 0;
    s_View.homeKnown = false;
    s_View.title.clear();
    std::lock_guard<std::mutex> hold(s_View.lock);
    s_View.shown = nullptr;
    s_View.dialog = nullptr;
    s_View.windowId = 0;
}

// The display driver's thread, when it runs, stops pumping the desktop's events before the view
// makes its window (a reply the window waits for would otherwise be taken there).
void TakeOverPumping()
{
    SDL_SetHint(PROGRAM_PUMPS_HINT, "1");
    for (int32_t waited = 0; waited < 2000; waited += 2) {
        const char* hint = SDL_GetHint(DISPLAY_THREAD_PUMPS_HINT);
        if (hint == nullptr || hint[0] != '1') return;
        SDL_Delay(2);
    }
}

// The view's and the built-in box's pictures reach their windows through the display's own image
// requests, never through a graphics library: met by the display going away in the middle of a
// present, the library goes on with a window size the dead server never gave and reads past its
// buffers (SDL puts a window's surface through one where it can, unless told not to).
SDL_Renderer* PictureRenderer(SDL_Window* window)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// Windows keys of the UI layer for the desktop's keys the launcher and its dialogs act on.
uint32_t VirtualKey(SDL_Keycode key)
{
    switch (key) {
    case SDLK_ESCAPE: return plat::VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return plat::VK_RETURN;
    case SDLK_TAB: return plat::VK_TAB;
    case SDLK_BACKSPACE: return plat::VK_BACK;
    case SDLK_SPACE: return plat::VK_SPACE;
    case SDLK_LEFT: return plat::VK_LEFT;
    case SDLK_RIGHT: return plat::VK_RIGHT;
    case SDLK_UP: return plat::VK_UP;
    case SDLK_DOWN: return plat::VK_DOWN;
    default: break;
    }
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<uint32_t>(0x70 + (key - SDLK_F1));
    return 0;
}

// The UI window under a point of the view, with the point in its client coordinates: the modal
// dialog where it lies, else nothing while a dialog is up (the launcher under it takes no input),
// else the shown window.
plat::Window* Target(int32_t& x, int32_t& y)
{
    std::lock_guard<std::mutex> hold(s_View.lock);
    if (s_View.dialog != nullptr) {
        x -= s_View.dialogX;
        y -= s_View.dialogY;
        return s_View.dialog;
    }
    return s_View.shown;
}

plat::Window* KeyTarget()
{
    plat::Window* top = nullptr;
    {
        std::lock_guard<std::mutex> hold(s_View.lock);
        top = s_View.dialog != nullptr ? s_View.dialog : s_View.shown;
    }
    if (top == nullptr) return nullptr;
    plat::Window* focus = plat::FocusWindow();
    return focus != nullptr && plat::IsWindow(focus) && plat::TopLevelWindow(focus) == top ? focus : top;
}

// Makes the desktop window and its picture the size given. At the shown UI window's own size
// (`baseWidth` x `baseHeight`) the window stays where it is (or goes back there); a larger dialog
// taking the view alone is centred over that place and kept DIALOG_SCREEN_MARGIN inside the
// display, as the UI layer places its dialogs.
bool Resize(int32_t width, int32_t height, int32_t baseWidth, int32_t baseHeight)
{
    if (width == s_View.width && height == s_View.height && s_View.texture != nullptr) return true;
    const bool atBase = s_View.width == baseWidth && s_View.height == baseHeight;
    if (atBase || !s_View.homeKnown) {
        SDL_GetWindowPosition(s_View.window, &s_View.homeX, &s_View.homeY);
        s_View.homeKnown = true;
    }
    if (s_View.texture != nullptr) SDL_DestroyTexture(s_View.texture);
    s_View.texture = SDL_CreateTexture(s_View.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                       height);
    if (s_View.texture == nullptr) return false;
    SDL_SetWindowSize(s_View.window, width, height);
    int x = s_View.homeX, y = s_View.homeY;
    SDL_Rect bounds;
    if ((width != baseWidth || height != baseHeight) &&
        SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(s_View.window)), &bounds) == 0) {
        x = plat::DialogPlaceAxis(s_View.homeX, baseWidth, width, bounds.x, bounds.w);
        y = plat::DialogPlaceAxis(s_View.homeY, baseHeight, height, bounds.y, bounds.h);
    }
    int nowX = 0, nowY = 0;
    SDL_GetWindowPosition(s_View.window, &nowX, &nowY);
    if (x != nowX || y != nowY) SDL_SetWindowPosition(s_View.window, x, y);
    s_View.width = width;
    s_View.height = height;
    return true;
}

// Puts the UI window's picture into the desktop window, with the modal dialog centred over it; a
// dialog larger than the window takes the view alone, at its own size, while it is up.
void Present(plat::Window* shown)
{
    plat::Surface base;
    if (!plat::ComposeWindow(shown, base)) return;
    plat::Window* dialog = plat::TopModalDialog();
    int32_t dx = 0, dy = 0;
    plat::Surface over;
    if (dialog == nullptr || !plat::ComposeWindow(dialog, over)) dialog = nullptr;
    const bool alone = dialog != nullptr && (over.width > base.width || over.height > base.height);
    if (dialog != nullptr && !alone) {
        dx = (base.width - over.width) / 2;
        dy = (base.height - over.height) / 2;
    }
    const int32_t width = alone ? over.width : base.width;
    const int32_t height = alone ? over.height : base.height;
    plat::Surface picture;
    plat::SurfaceResize(picture, width, height, 0);
    if (!alone) plat::SurfaceBlit(picture, 0, 0, base, plat::Rect{0, 0, base.width, base.height});
    if (dialog != nullptr) plat::SurfaceBlit(picture, dx, dy, over, plat::Rect{0, 0, over.width, over.height});
    if (picture.pixels.empty() || !Resize(width, height, base.width, base.height)) return;
    {
        std::lock_guard<std::mutex> hold(s_View.lock);
        s_View.dialog = dialog;
        s_View.dialogX = dx;
        s_View.dialogY = dy;
    }
    const std::string title = plat::WindowTitle(dialog != nullptr ? dialog : shown);
    if (title != s_View.title) {
        s_View.title = title;
        SDL_SetWindowTitle(s_View.window, title.c_str());
    }
    SDL_UpdateTexture(s_View.texture, nullptr, picture.pixels.data(), picture.width * 4);
    SDL_RenderClear(s_View.renderer);
    SDL_RenderCopy(s_View.renderer, s_View.texture, nullptr, nullptr);
    SDL_RenderPresent(s_View.renderer);
}

}  // namespace

void DrawBuiltInMessageBox(plat::Surface& out, const std::string& text, const std::vector<BoxChoice>& choices,
                           std::vector<plat::Rect>& buttons)
{
    constexpr int32_t MARGIN = 16, LINE_GAP = 4, BUTTON_W = 84, BUTTON_H = 26, BUTTON_GAP = 12;
    const plat::Font font = plat::CreateFont("", plat::FONT_DEFAULT_HEIGHT);
    // The text's lines: its own line breaks, long lines wrapped at a blank (or cut), tabs as blanks.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= text.size() && static_cast<int32_t>(lines.size()) < BOX_MAX_LINES) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        for (char& c : line)
            if (c == '\t' || c == '\r') c = ' ';
        while (static_cast<int32_t>(line.size()) > BOX_WRAP_CHARACTERS && static_cast<int32_t>(lines.size()) < BOX_MAX_LINES) {
            size_t cut = line.rfind(' ', BOX_WRAP_CHARACTERS);
            if (cut == std::string::npos || cut == 0) cut = BOX_WRAP_CHARACTERS;
            lines.push_back(line.substr(0, cut));
            line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
        }
        if (static_cast<int32_t>(lines.size()) < BOX_MAX_LINES) lines.push_back(line);
        at = end + 1;
    }
    const int32_t lineHeight = plat::FontPixelHeight(&font) + LINE_GAP;
    int32_t textWidth = 0;
    for (const std::string& line : lines) textWidth = std::max(textWidth, plat::TextWidth(&font, line));
    const int32_t count = static_cast<int32_t>(choices.size());
    const int32_t rowWidth = count * BUTTON_W + std::max(0, count - 1) * BUTTON_GAP;
    const int32_t width = std::max({textWidth, rowWidth, 200}) + 2 * MARGIN;
    const int32_t textHeight = static_cast<int32_t>(lines.size()) * lineHeight;
    const int32_t height = MARGIN + textHeight + MARGIN + BUTTON_H + MARGIN;
    plat::SurfaceResize(out, width, height, plat::PixelOf(plat::GetSysColor(plat::COLOR_BTNFACE)));
    plat::DrawContext dc = plat::ContextFor(out);
    dc.font = font;
    dc.backMode = plat::TRANSPARENT;
    dc.textColour = plat::GetSysColor(plat::COLOR_BTNTEXT);
    for (size_t i = 0; i < lines.size(); ++i)
        plat::TextOut(dc, MARGIN, MARGIN + static_cast<int32_t>(i) * lineHeight, lines[i]);
    buttons.clear();
    int32_t x = (width - rowWidth) / 2;
    const int32_t y = MARGIN + textHeight + MARGIN;
    for (int32_t i = 0; i < count; ++i) {
        const plat::Rect r{x, y, x + BUTTON_W, y + BUTTON_H};
        buttons.push_back(r);
        dc.pen = plat::SolidPen(plat::GetSysColor(plat::COLOR_BTNHIGHLIGHT));
        dc.brush = plat::SolidBrush(plat::GetSysColor(plat::COLOR_BTNSHADOW));
        plat::DrawRectangle(dc, r.left, r.top, r.right, r.bottom);
        if (i == 0) {
            // The default button: a second frame.
            dc.brush = plat::HollowBrush();
            plat::DrawRectangle(dc, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
        }
        plat::DrawTextCentred(dc, r, choices[static_cast<size_t>(i)].text);
        x += BUTTON_W + BUTTON_GAP;
    }
}

int BuiltInMessageBox(const std::string& text, const std::string& title, const std::vector<BoxChoice>& choices)
{
    // Shown on the display the desktop's session holds: nothing here starts or stops a service.
    if (choices.empty() || DesktopDisplayLost() || SDL_WasInit(SDL_INIT_VIDEO) == 0) return -1;
    plat::Surface picture;
    std::vector<plat::Rect> buttons;
    DrawBuiltInMessageBox(picture, text, choices, buttons);
    // While the box is up this thread takes the desktop's events, as the view does.
    const char* pumped = SDL_GetHint(PROGRAM_PUMPS_HINT);
    const bool programPumped = pumped != nullptr && pumped[0] == '1';
    TakeOverPumping();
    auto restore = [programPumped] {
        if (!programPumped) SDL_SetHint(PROGRAM_PUMPS_HINT, "0");
    };
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, picture.width,
                                          picture.height, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window != nullptr ? PictureRenderer(window) : nullptr;
    SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                  SDL_TEXTUREACCESS_STREAMING, picture.width,
                                                                  picture.height)
                                               : nullptr;
    if (texture == nullptr) {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        restore();
        return -1;
    }
    SDL_UpdateTexture(texture, nullptr, picture.pixels.data(), picture.width * 4);
    SDL_RaiseWindow(window);
    const uint32_t id = SDL_GetWindowID(window);
    // Events that come before the desktop has given the box the keys or the mouse carry no window.
    auto ours = [id](uint32_t windowId) { return windowId == id || windowId == 0; };
    int answer = -1;
    while (answer < 0) {
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100) == 0) continue;
        switch (e.type) {
        case SDL_KEYDOWN:
            if (!ours(e.key.windowID)) break;
            if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) answer = choices.front().answer;
            if (e.key.keysym.sym == SDLK_ESCAPE) answer = choices.back().answer;
            break;
        case SDL_MOUSEBUTTONUP:
            if (!ours(e.button.windowID) || e.button.button != SDL_BUTTON_LEFT) break;
            for (size_t i = 0; i < buttons.size(); ++i) {
                const plat::Rect& r = buttons[i];
                if (e.button.x >= r.left && e.button.x < r.right && e.button.y >= r.top && e.button.y < r.bottom)
                    answer = choices[i].answer;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_CLOSE) answer = choices.back().answer;
            break;
        default: break;   // the rest waits: the box is modal
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    restore();
    return answer;
}

int DesktopMessageBox(plat::Window* /*owner*/, const std::string& text, const std::string& title,
                      plat::MbButtons buttons, plat::MbIcon icon)
{
    if (DesktopDisplayLost()) return -1;
    using plat::MbResult;
    struct Choice {
        MbResult answer;
        const char* text;
    };
    std::vector<Choice> choices;
    switch (buttons) {
    case plat::MbButtons::Ok: choices = {{MbResult::Ok, "OK"}}; break;
    case plat::MbButtons::OkCancel: choices = {{MbResult::Ok, "OK"}, {MbResult::Cancel, "Cancel"}}; break;
    case plat::MbButtons::YesNo: choices = {{MbResult::Yes, "Yes"}, {MbResult::No, "No"}}; break;
    case plat::MbButtons::YesNoCancel:
        choices = {{MbResult::Yes, "Yes"}, {MbResult::No, "No"}, {MbResult::Cancel, "Cancel"}};
        break;
    case plat::MbButtons::RetryCancel: choices = {{MbResult::Retry, "Retry"}, {MbResult::Cancel, "Cancel"}}; break;
    case plat::MbButtons::AbortRetryIgnore:
        choices = {{MbResult::Abort, "Abort"}, {MbResult::Retry, "Retry"}, {MbResult::Ignore, "Ignore"}};
        break;
    }
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < choices.size(); ++i) {
        uint32_t flags = 0;
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == choices.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{flags, static_cast<int>(choices[i].answer), choices[i].text});
    }
    const uint32_t kind = icon == plat::MbIcon::Error     ? SDL_MESSAGEBOX_ERROR
                          : icon == plat::MbIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
    SDL_Window* parent = nullptr;
    {
        std::lock_guard<std::mutex> hold(s_View.lock);
        parent = s_View.window;
    }
    const SDL_MessageBoxData box{kind, parent, title.c_str(), text.c_str(), static_cast<int>(data.size()),
                                 data.data(), nullptr};
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) == 0) return chosen;
    // The desktop's box could not be drawn (on X, a server without its font): the built-in one.
    std::vector<BoxChoice> own;
    for (const Choice& c : choices) own.push_back(BoxChoice{static_cast<int>(c.answer), c.text});
    return BuiltInMessageBox(text, title, own);
}

bool DesktopViewTake(const SDL_Event& e)
{
    uint32_t id = 0;
    {
        std::lock_guard<std::mutex> hold(s_View.lock);
        id = s_View.windowId;
    }
    if (id == 0) return false;
    // Mouse events that come before the desktop has given the view the mouse carry no window.
    auto ours = [id](uint32_t windowId) { return windowId == id || windowId == 0; };
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        if (!ours(e.motion.windowID)) return false;
        int32_t x = e.motion.x, y = e.motion.y;
        if (plat::Window* target = Target(x, y)) plat::InjectMouseMove(target, x, y);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!ours(e.button.windowID)) return false;
        // A click is whole at the release, where the UI takes it.
        if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
            int32_t x = e.button.x, y = e.button.y;
            if (plat::Window* target = Target(x, y)) plat::InjectClick(target, x, y);
        }
        return true;
    }
    case SDL_MOUSEWHEEL: return e.wheel.windowID == id;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.windowID != id) return false;
        const uint32_t vk = VirtualKey(e.key.keysym.sym);
        if (vk != 0) {
            if (plat::Window* target = KeyTarget()) plat::InjectKey(target, vk, e.type == SDL_KEYDOWN);
        }
        return true;
    }
    case SDL_TEXTINPUT: {
        if (e.text.windowID != id) return false;
        if (plat::Window* target = KeyTarget()) {
            for (const char* c = e.text.text; *c != '\0'; ++c) {
                const auto ch = static_cast<unsigned char>(*c);
                if (ch >= 0x20 && ch < 0x7F) plat::PostMessage(target, plat::WM_CHAR, ch, 1);
            }
        }
        return true;
    }
    case SDL_WINDOWEVENT:
        if (e.window.windowID != id) return false;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            // Closing the launcher's window: a dialog over it ends as Cancel; else the window is
            // asked to close (WM_CLOSE), as by its own close box.
            plat::Window* dialog = nullptr;
            plat::Window* shown = nullptr;
            {
                std::lock_guard<std::mutex> hold(s_View.lock);
                dialog = s_View.dialog;
                shown = s_View.shown;
            }
            if (dialog != nullptr) {
                plat::PostMessage(dialog, plat::WM_KEYDOWN, plat::VK_ESCAPE, 1);
            } else if (shown != nullptr) {
                plat::PostMessage(shown, plat::WM_CLOSE, 0, 0);
            }
        }
        return true;
    default: return false;
    }
}

bool DesktopViewShow(plat::Window* window, bool show)
{
    if (!show || window == nullptr) {
        if (s_View.window != nullptr) Close();
        return true;
    }
    if (!DesktopInputRunning() || DesktopDisplayLost()) return false;
    if (s_View.window != nullptr) {
        std::lock_guard<std::mutex> hold(s_View.lock);
        if (s_View.shown == window) return true;
    }
    Close();
    const plat::Rect client = plat::ClientRect(window);
    const int32_t width = client.right - client.left;
    const int32_t height = client.bottom - client.top;
    // The window is made on the display the session holds (DesktopDisplayOpen).
    if (width <= 0 || height <= 0) return false;
    TakeOverPumping();
    // The click that brings the launcher's window to the front also counts, as in any dialog.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    s_View.title = plat::WindowTitle(window);
    s_View.window = SDL_CreateWindow(s_View.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, SDL_WINDOW_SHOWN);
    if (s_View.window == nullptr) {
        SDL_SetHint(PROGRAM_PUMPS_HINT, "0");
        return false;
    }
    // Drawn in software: the launcher is a still picture, and no graphics context is needed.
    s_View.renderer = PictureRenderer(s_View.window);
    if (s_View.renderer == nullptr || !Resize(width, height, width, height)) {
        Close();
        return false;
    }
    s_View.lastPresent = 0;
    SDL_RaiseWindow(s_View.window);
    {
        std::lock_guard<std::mutex> hold(s_View.lock);
        s_View.shown = window;
        s_View.dialog = nullptr;
        s_View.windowId = SDL_GetWindowID(s_View.window);
    }
    Present(window);
    return true;
}

int64_t DesktopIdle()
{
    if (!DesktopInputRunning()) return -1;
    if (s_View.window != nullptr && DesktopDisplayLost()) Close();
    if (s_View.window != nullptr) {
        plat::Window* shown = nullptr;
        {
            std::lock_guard<std::mutex> hold(s_View.lock);
            shown = s_View.shown;
        }
        if (shown == nullptr || !plat::IsWindow(shown)) {
            Close();
        } else {
            SDL_PumpEvents();
            const uint32_t now = SDL_GetTicks();
            // The loss may be met while the events are taken: nothing is drawn after it.
            if (DesktopDisplayLost()) {
                Close();
            } else if (s_View.lastPresent == 0 || now - s_View.lastPresent >= PRESENT_EVERY_MS) {
                s_View.lastPresent = now == 0 ? 1 : now;
                Present(shown);
            }
        }
    }
    DesktopInputPump();
    return DESKTOP_IDLE_MS;
}

}  // namespace plat::dev
