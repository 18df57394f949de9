// desktop.h -- the live event source of a desktop session: the keyboard, the mouse and the
// joysticks and game controllers of the machine, taken from SDL's event queue (which the display
// driver's thread pumps) and fed to the devices of devices.h before every read. The window's
// close button, focus changes and the display going away go to a handler the program gives.
// Mouse motion and the wheel reach the mouse only from the window that has the keyboard focus,
// and never the first motion after it takes the focus or the pointer comes back into it.
#pragma once

#include <cstdint>
#include <string>

namespace plat::dev {

// DisplayLost: the desktop's display went away (its server ended, or the connection to it broke).
// It comes once, on whatever thread met the loss; the desktop's windows are gone with it, and the
// program is expected to quit.
enum class DesktopEvent { Quit, FocusLost, FocusGained, DisplayLost };
using DesktopEventHandler = void (*)(DesktopEvent event);

// Opens the desktop's display for the session: SDL's video service, started once and kept until
// DesktopInputStop, so that every window of the session shares its one connection. (A display
// server that starts over when its last client leaves drops a connection made while it does: a
// service stopped and started again at once would fall to SDL's drivers that show nothing.) Only
// a driver that shows windows counts: false (the service stopped again) when SDL ends on its
// off-screen or dummy driver and SDL_VIDEODRIVER did not ask for it, or sees no screen.
bool DesktopDisplayOpen();

// Opens SDL's event, joystick and game-controller services and puts the live source in front of
// every device read, on the display DesktopDisplayOpen opened (or, where it was not called, on
// whatever video driver SDL starts); false, and the display given up, when they cannot be opened.
bool DesktopInputStart(DesktopEventHandler handler);
// Closes the services and the display.
void DesktopInputStop();
bool DesktopInputRunning();
// The program's exit status once its display has gone away.
inline constexpr int DISPLAY_LOST_EXIT_CODE = 1;
// Whether the display went away during the session, and its name (such as ":1"), "" before.
bool DesktopDisplayLost();
std::string DesktopLostDisplayName();
// Takes every queued event now (each device read does it first).
void DesktopInputPump();

// SDL's services (video, audio, events, joysticks) are started and stopped only through these, one
// at a time: SDL counts their users without a lock of its own. The last one stopped lets go of
// what SDL keeps for itself.
bool DesktopServiceStart(uint32_t sdlServices);
void DesktopServiceStop(uint32_t sdlServices);

// Asks the game's desktop window to take the system keys the desktop lets a window grab (while it
// has the focus), or to let them go. While they are held the task-switch combinations that reach
// the window are swallowed, not handed to the keyboard: Tab and Escape pressed with Alt, Escape
// pressed with Control (and the release of each key so swallowed); all other keys pass.
void DesktopHoldSystemKeys(bool hold);

// The key-map scan code of an SDL scan code (0x80 and above for extended keys), 0 for none.
uint8_t DesktopScanCode(int32_t sdlScancode);
// A hat's SDL direction bits as hundredths of degrees clockwise from up, JOY_HAT_CENTRED for none.
uint32_t DesktopHatValue(uint8_t sdlHat);
// An SDL axis value (-32768..32767) on the devices' 0..65535 scale.
int32_t DesktopAxisValue(int16_t sdlValue);

}  // namespace plat::dev
