// displaywatch.cpp -- the desktop's display going away, noticed and told to the program rather than
// ending the process.
//
// When the X server ends (killed, crashed, a remote display's connection dropped), Xlib calls its
// I/O error handler and then the connection's exit handler, whose default ends the process with
// exit(1) on whichever thread met the error: static destructors would then run under the game's
// live threads. The desktop session holds SDL's video service from its start to its stop, so that
// all its windows share one connection; that connection's exit handler is replaced by one that
// returns (Xlib then answers every later call on it with a failure and calls no handler again),
// and the I/O error handler tells the program, which quits as its own exit does. SDL's window
// calls that wait for the server's events would wait for ever on a dead connection: once the
// display is gone nothing of the desktop's (nor the display driver, told by DISPLAY_LOST_HINT)
// makes or removes a window. A connection the session does not hold (one the library opened
// apart) keeps Xlib's exit handler: the program is told, then the process ends at once with
// DISPLAY_LOST_EXIT_CODE, running no static destructor under its threads. Errors of requests that
// the graphics library reports after the loss are dropped, as their default handler ends the
// process too.
//
// Xlib is reached through the library SDL has loaded: the program does not link it.
#include "platform/devices/desktop.h"
#include "platform/devices/desktop_internal.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

// Last: Xlib's macros (None, Status, Bool) would rename the UI layer's names in the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace plat::dev {

namespace {

using SetIoErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
using DisplayName = char* (*)(Display*);
using UnlockUserLock = void (*)(Display*);

struct DisplayWatch {
    std::atomic<Display*> held{nullptr};   // the session's connection, its exit handler replaced
    std::atomic<bool> claimed{false};      // by the first thread that meets the loss
    std::atomic<bool> lost{false};
    std::atomic<DesktopEventHandler> handler{nullptr};
    std::atomic<DisplayName> displayName{nullptr};
    std::atomic<UnlockUserLock> unlock{nullptr};
    std::atomic<XErrorHandler> previousErrorHandler{nullptr};
    char name[128] = {};                   // written once by that thread, before `lost` is set
    bool installed = false;                // the I/O error handler (main thread only)
};

DisplayWatch s_Watch;

// Xlib takes the connection's user lock for the thread that met the error before calling the exit
// handler (the process was to end on that thread): let go of it, or every other thread's next
// call on the connection would wait for ever rather than fail.
void KeepProcessOnIoError(Display* display, void*)
{
    if (const UnlockUserLock unlock = s_Watch.unlock.load()) unlock(display);
}

int DisplayWentAway(Display* display)
{
    if (!s_Watch.claimed.exchange(true)) {
        const DisplayName displayName = s_Watch.displayName.load();
        const char* name = display != nullptr && displayName != nullptr ? displayName(display) : nullptr;
        SDL_strlcpy(s_Watch.name, name != nullptr ? name : "", sizeof s_Watch.name);
        s_Watch.lost.store(true);
        SDL_SetHint(DISPLAY_LOST_HINT, "1");
        if (const DesktopEventHandler handler = s_Watch.handler.load()) handler(DesktopEvent::DisplayLost);
    }
    if (display != s_Watch.held.load()) {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(DISPLAY_LOST_EXIT_CODE);
    }
    return 0;
}

// A request's error. Once the display has gone the graphics library still reports the requests it
// can no longer make (a buffer swap on a window the server took with it): those are dropped, since
// the default handler would end the process. Before, the error goes where it went before.
int RequestFailed(Display* display, XErrorEvent* error)
{
    if (s_Watch.claimed.load()) return 0;
    const XErrorHandler previous = s_Watch.previousErrorHandler.load();
    return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

// Finds the session's connection through a window that is never shown, and takes its I/O errors.
// Only where SDL draws through Xlib, which it has loaded by now; elsewhere nothing changes.
void WatchDisplay(DesktopEventHandler handler)
{
    s_Watch.handler.store(handler);
    if (handler == nullptr) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    const auto setHandler = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    const auto setExitHandler = reinterpret_cast<SetIoErrorExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"));
    const auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
    s_Watch.displayName.store(reinterpret_cast<DisplayName>(dlsym(xlib, "XDisplayString")));
    s_Watch.unlock.store(reinterpret_cast<UnlockUserLock>(dlsym(xlib, "XUnlockDisplay")));
    dlclose(xlib);   // SDL keeps it loaded while its video service is up
    if (setHandler == nullptr || setErrorHandler == nullptr) return;
    if (setExitHandler != nullptr && s_Watch.held.load() == nullptr) {
        if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)) {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(probe, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
                setExitHandler(info.info.x11.display, KeepProcessOnIoError, nullptr);
                s_Watch.held.store(info.info.x11.display);
            }
            SDL_DestroyWindow(probe);
        }
    }
    if (!s_Watch.installed) {
        setHandler(DisplayWentAway);
        s_Watch.previousErrorHandler.store(setErrorHandler(RequestFailed));
        s_Watch.installed = true;
    }
}

bool DesktopDisplayLost() { return s_Watch.lost.load(); }

std::string DesktopLostDisplayName() { return s_Watch.lost.load() ? std::string(s_Watch.name) : std::string(); }

}  // namespace plat::dev
