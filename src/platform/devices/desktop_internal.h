// desktop_internal.h -- between the desktop's event source and the launcher's view.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/devices/desktop.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/surface.h"

namespace plat::dev {

// "1" while the display driver's thread pumps the desktop's events. The view sets the second to
// "1" while its window is up: the driver's thread then stops pumping (and says so by the first),
// and the view pumps on its own thread, since two pumping threads take each other's window
// replies. The driver names the same hints.
inline constexpr const char* DISPLAY_THREAD_PUMPS_HINT = "ULMAR2_DISPLAY_THREAD_PUMPS";
inline constexpr const char* PROGRAM_PUMPS_HINT = "ULMAR2_PROGRAM_PUMPS";
// "1" while the program asks for the desktop's system keys: the display driver's window takes
// them (SDL's keyboard grab) while it has the focus. The driver names the same hint.
inline constexpr const char* HOLD_SYSTEM_KEYS_HINT = "ULMAR2_HOLD_SYSTEM_KEYS";
// "1" once the desktop's display has gone away: from then on no window is made or removed (SDL
// would wait for ever for the dead server's answer). The driver names the same hint.
inline constexpr const char* DISPLAY_LOST_HINT = "ULMAR2_DISPLAY_LOST";

// Whether the windows of SDL's video driver `driver` show anywhere: not those of SDL's off-screen
// and dummy drivers, where it falls when no display answers, unless they were asked for by name
// (`asked`: SDL_VIDEODRIVER, whose names are then the only drivers SDL tries).
bool DesktopDriverShowsWindows(const char* driver, const char* asked);

// Hands the display's loss to the handler (nullptr: to nobody) and, on the first call with one,
// takes the I/O errors of the session's display connection (displaywatch.cpp). Called with the
// video service up, by the desktop's start and stop.
void WatchDisplay(DesktopEventHandler handler);

// An event of the view's desktop window, given to the UI window it shows; false for any other.
bool DesktopViewTake(const SDL_Event& e);

// The message boxes of the UI layer shown on the desktop (over the view's window while it is up):
// the answer chosen, -1 when the box cannot be shown. Where the desktop's own box cannot be drawn
// (an X server without the font it asks for), the box is the built-in one below.
int DesktopMessageBox(plat::Window* owner, const std::string& text, const std::string& title,
                      plat::MbButtons buttons, plat::MbIcon icon);

// A button of a message box: the answer it gives and its caption.
struct BoxChoice {
    int answer;
    const char* text;
};
inline constexpr int32_t BOX_MAX_LINES = 40;        // lines of text shown; a longer text is cut
inline constexpr int32_t BOX_WRAP_CHARACTERS = 64;  // a longer line wraps at a blank before this
// The built-in box's picture (its text in the UI layer's raster font, its buttons below, the first
// one framed as the default) drawn into `out`, which takes the box's size; the buttons' places
// are written to `buttons` (one per choice).
void DrawBuiltInMessageBox(plat::Surface& out, const std::string& text, const std::vector<BoxChoice>& choices,
                           std::vector<plat::Rect>& buttons);
// Shows the built-in box in a desktop window of its own titled `title` and waits for its answer:
// a click on a button, Return (the first button), Escape or the window's close box (the last).
// -1 when its window cannot be made.
int BuiltInMessageBox(const std::string& text, const std::string& title, const std::vector<BoxChoice>& choices);

}  // namespace plat::dev
