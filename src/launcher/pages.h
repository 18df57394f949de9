// pages.h -- the launcher's page stack and input switch, the first handler of the launcher
// window's messages, and the page, control and status calls.
#pragma once

#include <cstdint>

#include "launcher/menufile.h"

namespace plat { struct Window; }

// The private message by which self-drawn buttons report a click (first parameter: WINID).
inline constexpr uint32_t MENU_ACTION_MESSAGE = 0x8006;

// The current page: the top of the stack, or MAIN when the stack is empty.
int32_t MenuCurrentPage(const MenuSet* set);
// Page name null or "RETURN" pops; any other named page is pushed (names match exactly); then the
// page is switched. Answers 1, or 0 (nothing changed) when no page has that name. A push onto a
// full stack is dropped (reported), and the current page is shown again.
int32_t MenuGotoPage(plat::Window* window, MenuSet* set, const char* pageName);
// Shows the new page in place of the old one: the window is redrawn and the pointer nudged one
// pixel right so that hover highlighting is worked out again at once.
void MenuSwitchPage(plat::Window* window, MenuSet* set, int32_t oldPage, int32_t newPage);
// Empties the page stack (the launcher shown again from the game), showing MAIN.
void MenuEmptyPageStack(plat::Window* window, MenuSet* set);
void MenuInputOn(MenuSet* set);
void MenuInputOff(MenuSet* set);

// First handler of every launcher window message; a non-zero answer ends the processing of the
// message. It keeps the set's client size on WM_SIZE and answers 0 for every message, so the
// action message reaches the window's own action table.
intptr_t MenuMessageHook(plat::Window* window, void* instance, int32_t handledMode,
                         uint32_t message, uintptr_t wParam, intptr_t lParam, MenuSet* set,
                         uint32_t actionMessage, BitmapFont* fonts);

// Control calls by WINID. The sets read hold no controls, so these find none: nothing changes
// and MenuHandleCommand answers 0.
void MenuEnableControl(plat::Window* window, MenuSet* set, int32_t controlId, int32_t enabled);
void MenuSetStatusText(plat::Window* window, MenuSet* set, const char* text, int32_t flag);
int32_t MenuHandleCommand(plat::Window* window, MenuSet* set, uintptr_t wParam);
void MenuPerformAction(plat::Window* window, MenuSet* set, int32_t controlId);

// Greys and checks the launcher menu's items; the launcher menu has no items here.
void UpdateControlMenuItems(plat::Window* window);
