// pages.cpp -- the launcher's page stack, input switch and message hook.
#include "launcher/pages.h"

#include <cstdio>
#include <cstring>

#include "platform/ui/window.h"

namespace {

// The index of the page with exactly that name, or -1.
int32_t FindPage(const MenuSet* set, const char* name)
{
    for (int32_t i = 0; i < set->pageNameCount; ++i) {
        if (set->pageNames[i] == name)
            return i;
    }
    return -1;
}

// Push (target above 0) or pop (target 0; an empty stack stays MAIN), then switch pages.
void PushOrPop(plat::Window* window, MenuSet* set, int32_t target)
{
    const int32_t old = MenuCurrentPage(set);
    if (target != MENU_PAGE_RETURN) {
        if (set->stackDepth >= MENU_MAX_PAGES) {
            std::fprintf(stderr, "launcher: page stack full (%d pages)\n", MENU_MAX_PAGES);
        } else {
            set->pageStack[set->stackDepth] = target;
            ++set->stackDepth;
        }
    } else if (set->stackDepth > 0) {
        --set->stackDepth;
    }
    MenuSwitchPage(window, set, old, MenuCurrentPage(set));
}

} // namespace

int32_t MenuCurrentPage(const MenuSet* set)
{
    if (!set || set->stackDepth <= 0)
        return MENU_PAGE_MAIN;
    return set->pageStack[set->stackDepth - 1];
}

int32_t MenuGotoPage(plat::Window* window, MenuSet* set, const char* pageName)
{
    if (!set)
        return 0;
    int32_t target = MENU_PAGE_RETURN;
    if (pageName) {
        target = FindPage(set, pageName);
        if (target < 0)
            return 0;
    }
    PushOrPop(window, set, target);
    return 1;
}

void MenuSwitchPage(plat::Window* window, MenuSet*, int32_t, int32_t)
{
    // No tooltips, highlights or child windows to switch: the page is drawn again whole.
    if (!window)
        return;
    plat::InvalidateRect(window, nullptr);
    plat::MouseMoveBy(1, 0);
}

void MenuEmptyPageStack(plat::Window* window, MenuSet* set)
{
    if (!set)
        return;
    const int32_t old = MenuCurrentPage(set);
    set->stackDepth = 0;
    if (old != MENU_PAGE_MAIN)
        MenuSwitchPage(window, set, old, MENU_PAGE_MAIN);
}

void MenuInputOn(MenuSet* set)
{
    if (set)
        set->inputOn = 1;
}

void MenuInputOff(MenuSet* set)
{
    if (set)
        set->inputOn = 0;
}

intptr_t MenuMessageHook(plat::Window* window, void*, int32_t, uint32_t message, uintptr_t wParam,
                         intptr_t lParam, MenuSet* set, uint32_t actionMessage, BitmapFont*)
{
    if (!set)
        return 0;
    if (message == actionMessage) {
        MenuPerformAction(window, set, static_cast<int32_t>(wParam));
        return 0;
    }
    if (message == plat::WM_SIZE) {
        set->clientWidth = plat::PointParamX(lParam);
        set->clientHeight = plat::PointParamY(lParam);
    }
    return 0;
}

void MenuEnableControl(plat::Window*, MenuSet*, int32_t, int32_t)
{
}

void MenuSetStatusText(plat::Window*, MenuSet*, const char*, int32_t)
{
}

int32_t MenuHandleCommand(plat::Window*, MenuSet*, uintptr_t)
{
    return 0;
}

void MenuPerformAction(plat::Window*, MenuSet*, int32_t)
{
}

void UpdateControlMenuItems(plat::Window*)
{
}
