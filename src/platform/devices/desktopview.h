// desktopview.h -- a window of the UI layer (the launcher) shown on the desktop: its picture with
// its controls, and the modal dialog over it, copied into a desktop window of its own as the UI
// draws; the desktop's mouse and keys in that window given to it as its own input. The view is
// made, drawn and removed on the thread that owns the UI window (the main thread), from its idle
// time; nothing happens while the desktop's input (desktop.h) is not running.
#pragma once

#include <cstdint>
#include <string>

namespace plat { struct Window; }

namespace plat::dev {

// Shows the window on the desktop (replacing any window shown before), or takes the view away.
// False when the desktop is not in use or its window cannot be made.
bool DesktopViewShow(plat::Window* window, bool show);

// The main thread's idle work while the desktop is in use: the view's events and picture, then
// the desktop's events for the devices and the program's handler. Answers the wait in ms before it
// wants to run again.
inline constexpr int64_t DESKTOP_IDLE_MS = 10;
int64_t DesktopIdle();

}  // namespace plat::dev
