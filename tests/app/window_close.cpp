// window_close.cpp -- kept apart from the tests: the X library's names clash with the test
// framework's.
#include "window_close.h"

#include <X11/Xlib.h>

bool SendWindowCloseRequest(const std::string& display, unsigned long window)
{
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return true;
}
