// desktop_internal.h -- between the desktop's event source and the launcher's view.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/ui/messagebox.h"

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

// An event of the view's desktop window, given to the UI window it shows; false for any other.
bool DesktopViewTake(const SDL_Event& e);

// The message boxes of the UI layer shown on the desktop (over the view's window while it is up):
// the answer chosen, -1 when the box cannot be shown.
int DesktopMessageBox(plat::Window* owner, const std::string& text, const std::string& title,
                      plat::MbButtons buttons, plat::MbIcon icon);

}  // namespace plat::dev
