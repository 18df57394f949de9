// pages.h -- the launcher's page windows and page stack: the controls of the menu file put on
// the launcher window, scaled from the design size, drawn, highlighted under the mouse with a
// sound and a help text, and their clicks turned into page changes and the action message.
#pragma once

#include <cstdint>

#include "launcher/menufile.h"

namespace plat { struct Window; struct Surface; }

// The private message by which self-drawn buttons report a click (first parameter: WINID).
inline constexpr uint32_t MENU_ACTION_MESSAGE = 0x8006;
// The interface sound that lets the previous one finish.
inline constexpr const char* CLICK_SOUND_PATH = "sounds\\ClickSound.wav";
inline constexpr uint64_t INTERFACE_SOUND_GAP_MS = 100;

// What stays in the start-up shell and the pages and dialogs call: the title update and the
// system-key lock. The shell sets them at start-up; unset ones do nothing.
struct LauncherShellHooks {
    void (*updateTitle)() = nullptr;
    void (*lockSystemKeys)() = nullptr;
    void (*unlockSystemKeys)() = nullptr;
};
void SetLauncherShellHooks(const LauncherShellHooks& hooks);
const LauncherShellHooks& GetLauncherShellHooks();

// The launcher's background bitmap (bitmap resource 121), loaded by the start-up shell; the
// setup dialogs show it.
extern DibRecord g_LauncherBitmap;

// ---- Scaling ----------------------------------------------------------------------------
// v x c / d to the nearest integer, halves up; v when c = d (or d is not positive).
int32_t MenuScale(int32_t v, int32_t clientSize, int32_t designSize);
// (x, y, w, h) in design pixels: left scale(x), top scale(y), right scale(x + w - 1), bottom
// scale(y + h - 1).
plat::Rect MenuScaleRect(const MenuSet* set, const MenuPosition& p);

// ---- Page stack -------------------------------------------------------------------------
// The current page: the top of the stack, or MAIN when the stack is empty.
int32_t MenuCurrentPage(const MenuSet* set);
// Page name null or "RETURN" pops; any other named page is pushed (names match exactly); then the
// page is switched. Answers 1, or 0 (nothing changed) when no page has that name. A push onto a
// full stack is dropped (reported), and the current page is shown again.
int32_t MenuGotoPage(plat::Window* window, MenuSet* set, const char* pageName);
// Tooltips of the old page off and the new one's on, highlights cleared, the old page's controls
// hidden and the new page's shown when enabled, the page drawn, the pointer nudged one pixel.
void MenuSwitchPage(plat::Window* window, MenuSet* set, int32_t oldPage, int32_t newPage);
// Empties the page stack (the launcher shown again from the game), showing MAIN.
void MenuEmptyPageStack(plat::Window* window, MenuSet* set);
void MenuInputOn(MenuSet* set);
void MenuInputOff(MenuSet* set);

// ---- The window's messages ----------------------------------------------------------------
// First handler of every launcher window message; a non-zero answer (a colour message's brush)
// ends the processing of the message. The action message performs the button's MENUACTION and
// answers 0, so the window's own action table runs too.
intptr_t MenuMessageHook(plat::Window* window, void* instance, int32_t handledMode,
                         uint32_t message, uintptr_t wParam, intptr_t lParam, MenuSet* set,
                         uint32_t actionMessage, BitmapFont* fonts);
void MenuCreateWindows(plat::Window* window, void* instance, MenuSet* set, uint32_t actionMessage);
void MenuResize(plat::Window* window, MenuSet* set);
void MenuPaint(plat::Window* window, MenuSet* set, BitmapFont* fonts);
void MenuMouseMove(plat::Window* window, MenuSet* set, int32_t x, int32_t y, BitmapFont* fonts);
void MenuClick(plat::Window* window, MenuSet* set);
// Draws the current page's static parts into the picture (client size).
void MenuDrawPageStatic(plat::Window* window, plat::Surface& picture, MenuSet* set, BitmapFont* fonts);
// Prepares the current page's FTEXTBUTTON images for one state from the static picture.
void MenuDrawTextButtonImages(plat::Window* window, const plat::Surface& picture, MenuSet* set,
                              BitmapFont* fonts, int32_t highlighted);

// ---- Control calls by WINID ---------------------------------------------------------------
void MenuEnableControl(plat::Window* window, MenuSet* set, int32_t controlId, int32_t enabled);
// Flag 1 writes the HELPLINE text (511 characters at most); flag 0 clears it only when it shows
// exactly that text. Nothing happens without a HELPLINE.
void MenuSetStatusText(plat::Window* window, MenuSet* set, const char* text, int32_t flag);
// 1 when a BUTTON record has the low word of wParam as WINID (a push button with a MENUACTION
// then changes page), else 0.
int32_t MenuHandleCommand(plat::Window* window, MenuSet* set, uintptr_t wParam);
// The MENUACTION of the current page's FTEXTBUTTON, else TBUTTON, with that WINID.
void MenuPerformAction(plat::Window* window, MenuSet* set, int32_t controlId);

// Greys the launcher menu's joystick and mouse items when there is no such device, and checks its
// stereo or mono and 11 or 22 kHz items.
void UpdateControlMenuItems(plat::Window* window);
