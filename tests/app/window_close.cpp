// window_close.cpp -- kept apart from the tests: the X library's names clash with the test
// framework's.
#include "window_close.h"

#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

// Opens a display connection of its own on each call and closes it before returning, so it needs
// no other X state; XCloseDisplay also flushes the queued event, so the request has gone out by
// the time true comes back.
bool SendWindowCloseRequest(const std::string& display, unsigned long window)
{
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    // The ClientMessage typed WM_PROTOCOLS with WM_DELETE_WINDOW in its first long, at format 32,
    // is the form a window manager sends when the close box is pressed.
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return true;
}

std::string SteadyWindow(const std::string& display, const std::string& pattern, int waitS)
{
    const std::string search =
        "DISPLAY=" + display + " xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null";
    std::string seen;
    // At 250 ms a try, waitS * 4 tries spend about waitS seconds.
    for (int tries = 0; tries < waitS * 4; ++tries) {
        std::string id;
        if (FILE* out = popen(search.c_str(), "r")) {
            char chunk[256];
            while (fgets(chunk, sizeof chunk, out) != nullptr) id += chunk;   // all of it, then the status
            // A failed search drops any partial output, so a window that vanished mid-search
            // counts as none seen.
            if (pclose(out) != 0) id.clear();
        }
        id = id.substr(0, id.find('\n'));
        // Only two equal, non-empty answers in a row return, e.g. "", "42", "42" returns "42" on
        // the third try.
        if (!id.empty() && id == seen) return id;
        seen = id;
        usleep(250000);
    }
    return "";
}
