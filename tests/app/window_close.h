// window_close.h -- the close box of a desktop window, asked for as a window manager does.
#pragma once

#include <string>

// Sends WM_DELETE_WINDOW to the window (an X window id) of the display; false when the display
// cannot be opened.
bool SendWindowCloseRequest(const std::string& display, unsigned long window);
