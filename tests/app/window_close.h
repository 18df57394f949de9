// window_close.h -- a program's desktop window, found as it settles and closed by its close box
// as a window manager does.
#pragma once

#include <string>

// Sends WM_DELETE_WINDOW to the window (an X window id) of the display; false when the display
// cannot be opened.
bool SendWindowCloseRequest(const std::string& display, unsigned long window);
// The first visible window of the display whose name matches pattern, once a search finds the
// same one twice a quarter of a second apart; "" when none did within waitS seconds. A program's
// windows come and go as it starts (and as its launcher opens): a search fails outright when a
// window it looks at goes away meanwhile, and a window found once may be gone a moment later.
std::string SteadyWindow(const std::string& display, const std::string& pattern, int waitS);
