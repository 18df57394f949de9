// pages.cpp -- the launcher's page windows: controls made from the menu file, scaling, the
// static picture and the self-drawn controls, hover and click, the page stack and the message
// hook.
#include "launcher/pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "platform/ui/controls.h"
#include "platform/ui/draw.h"
#include "platform/ui/window.h"

DibRecord g_LauncherBitmap;

namespace {

// Filled only by SetLauncherShellHooks and returned by GetLauncherShellHooks; nothing else in this
// file reads these hooks.
LauncherShellHooks s_Hooks;

// The off-screen picture of the current page's static parts, and the fonts the hook was last
// handed (page switches draw with them).
plat::Surface s_Picture;
// Replaced at the top of every MenuMessageHook call. Redraw, and so page switches and resizes,
// draws with whatever fonts the latest message brought. It is null until the hook first runs.
BitmapFont* s_Fonts = nullptr;

// Interface sounds: when the last one played and whether it was the click.
bool s_SoundPlayed = false;
// s_SoundPlayed gates the time check in PlayInterfaceSound, so the very first interface sound is
// never held back by the gap.
uint64_t s_LastSoundMs = 0;
bool s_LastWasClick = false;

// Edit windows that are no record get yellow text on black.
const plat::Brush BLACK_BRUSH = plat::SolidBrush(plat::Rgb(0, 0, 0));

// ---- Small helpers ------------------------------------------------------------------------
int32_t FindPage(const MenuSet* set, const char* name)
{
    // Returns the index of the first page name that compares equal to name. Returns -1 when there
    // is none, and MenuGotoPage then refuses the switch.
    for (int32_t i = 0; i < set->pageNameCount; ++i) {
        if (set->pageNames[static_cast<size_t>(i)] == name)
            return i;
    }
    return -1;
}

plat::Rect Grown(plat::Rect r)
{
    // Widens a rectangle by one pixel to the right and downward. MenuScaleRect makes its right and
    // bottom edges the last covered pixel, so the widened rectangle also takes in that last column
    // and row when it is invalidated.
    r.right += 1;
    r.bottom += 1;
    return r;
}

void Invalidate(plat::Window* window, const plat::Rect& r)
{
    // A null window is allowed so that state changes still happen without a repaint request.
    if (window)
        plat::InvalidateRect(window, &r);
}

bool Inside(const plat::Rect& r, int32_t x, int32_t y)
{
    // Right and bottom are exclusive here. With a rectangle from MenuScaleRect, whose corner is
    // the last covered pixel, that last column and row do not count as inside.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

const BitmapFont* FindFont(const BitmapFont* fonts, const std::string& name)
{
    // Walks the font list through next and returns the first font whose name matches. Returns null
    // when the list is empty or no font matches, and callers then skip the text.
    for (const BitmapFont* f = fonts; f; f = f->next) {
        if (f->name == name)
            return f;
    }
    return nullptr;
}

// Mask ANDed, then the bitmap ORed; copied when there is no mask.
void DrawMasked(plat::DrawContext& dc, const plat::Rect& r, const DibRecord& bitmap, const DibRecord& mask)
{
    // A missing bitmap draws nothing, even when a mask is loaded. The mask and the bitmap are both
    // stretched from their full size to the same target rectangle.
    if (!bitmap.Loaded())
        return;
    const plat::Surface& image = *bitmap.image;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (mask.Loaded()) {
        plat::StretchBlit(dc, r.left, r.top, w, h, *mask.image, 0, 0, mask.image->width, mask.image->height,
                          plat::RasterOp::And);
        plat::StretchBlit(dc, r.left, r.top, w, h, image, 0, 0, image.width, image.height, plat::RasterOp::Or);
    } else {
        plat::StretchBlit(dc, r.left, r.top, w, h, image, 0, 0, image.width, image.height, plat::RasterOp::Copy);
    }
}

// Bitmap-font text from (x, y) in design pixels: each character with a glyph drawn from its cell
// scaled by (scaleX, scaleY) and the client scale; the advance grows by the glyph width (the
// default width without a glyph) x scaleX.
void DrawFontText(plat::DrawContext& dc, const MenuSet* set, const BitmapFont& font, double x, double y,
                  double scaleX, double scaleY, const std::string& text)
{
    if (!font.bitmap.Loaded())
        return;
    // advance is measured in design pixels times scaleX. It is added to x before scaling, so
    // spacing scales with the client the same way the glyph cells do.
    double advance = 0;
    for (unsigned char ch : text) {
        const GlyphCell& g = font.glyphs[ch];
        if (g.defined) {
            // The cell is truncated to whole design pixels before scaling, and its size is the
            // glyph size times the font scale.
            const MenuPosition cell{static_cast<int32_t>(x + advance), static_cast<int32_t>(y),
                                    static_cast<int32_t>(g.w * scaleX), static_cast<int32_t>(g.h * scaleY)};
            // Each of the four edges is scaled on its own rather than scaling the width.
            // Neighbouring glyphs then meet on the same client pixel instead of leaving rounding
            // gaps.
            const int32_t left = MenuScale(cell.x, set->clientWidth, set->designWidth);
            const int32_t top = MenuScale(cell.y, set->clientHeight, set->designHeight);
            const int32_t right = MenuScale(cell.x + cell.w, set->clientWidth, set->designWidth);
            const int32_t bottom = MenuScale(cell.y + cell.h, set->clientHeight, set->designHeight);
            if (font.mask.Loaded()) {
                plat::StretchBlit(dc, left, top, right - left, bottom - top, *font.mask.image, g.x, g.y, g.w, g.h,
                                  plat::RasterOp::And);
                plat::StretchBlit(dc, left, top, right - left, bottom - top, *font.bitmap.image, g.x, g.y, g.w,
                                  g.h, plat::RasterOp::Or);
            } else {
                plat::StretchBlit(dc, left, top, right - left, bottom - top, *font.bitmap.image, g.x, g.y, g.w,
                                  g.h, plat::RasterOp::Copy);
            }
        }
        // Characters without a glyph still take space. With scaleX 1.5, a defined glyph 8 wide
        // moves the next character 12 design pixels on, and an undefined one moves it defaultWidth
        // x 1.5.
        advance += (g.defined ? g.w : font.defaultWidth) * scaleX;
    }
}

// A font's scale for a cell of w x h design pixels; false when the font has no size.
bool FontScale(const BitmapFont& font, int32_t w, int32_t h, double& scaleX, double& scaleY)
{
    // Example: a cell of 24 x 32 design pixels and a font with defaultWidth 8 and height 16 give
    // scaleX 3 and scaleY 2. A zero or negative font dimension would divide by zero, so the text
    // is skipped instead.
    if (font.defaultWidth <= 0 || font.height <= 0)
        return false;
    scaleX = static_cast<double>(w) / font.defaultWidth;
    scaleY = static_cast<double>(h) / font.height;
    return true;
}

void PushOrPop(plat::Window* window, MenuSet* set, int32_t target)
{
    // The page is taken before the stack changes, so MenuSwitchPage can hide the old page's
    // controls and tooltips.
    const int32_t old = MenuCurrentPage(set);
    if (target != MENU_PAGE_RETURN) {
        // A full stack logs the error and keeps its depth. The switch below then runs with the old
        // and new pages equal, which re-shows and redraws the same page.
        if (set->stackDepth >= MENU_MAX_PAGES) {
            std::fprintf(stderr, "launcher: page stack full (%d pages)\n", MENU_MAX_PAGES);
        } else {
            set->pageStack[static_cast<size_t>(set->stackDepth)] = target;
            ++set->stackDepth;
        }
    } else if (set->stackDepth > 0) {
        // Popping an empty stack does nothing, and MenuCurrentPage keeps reporting the main page.
        --set->stackDepth;
    }
    // This runs even when the page did not change, so every navigation request ends in a redraw.
    MenuSwitchPage(window, set, old, MenuCurrentPage(set));
}

// Interface sound rule: at most one every 100 ms; the click lets the previous buffer finish.
void PlayInterfaceSound(const std::string& path)
{
    // Records with no sound have an empty path, and they neither play nor reset the gap timer.
    if (path.empty())
        return;
    const uint64_t now = plat::TimerNowMs();
    // The subtraction is unsigned, so it relies on the timer never going backwards. A sound asked
    // for inside the gap is dropped, not queued.
    if (s_SoundPlayed && now - s_LastSoundMs < INTERFACE_SOUND_GAP_MS)
        return;
    // The second argument is 1 only when the sound played last time was the click sound.
    PlayWaveFile(path.c_str(), s_LastWasClick ? 1 : 0, 0, SfxVolumeAttenuation(), 0);
    s_SoundPlayed = true;
    s_LastSoundMs = now;
    // This is recorded after playing, so it describes the sound just started and decides the
    // argument for the next call.
    s_LastWasClick = path == CLICK_SOUND_PATH;
}

plat::Font ScaledFont(MenuFontBlock& block, const MenuSet* set)
{
    // The height is rounded to the nearest pixel. Example: height 20, client 600 and design 480
    // give (24000 + 480) / 960 = 25. With no design height, the block keeps the currentHeight it
    // already had.
    if (set->designHeight > 0)
        block.currentHeight = static_cast<int32_t>(
            (static_cast<int64_t>(block.height) * set->clientHeight * 2 + set->designHeight) / (2 * set->designHeight));
    // If the font cannot be made, the block keeps its previous font. The return value is always
    // the block's current font.
    plat::Font font = plat::CreateFont(block.face, block.currentHeight);
    if (font.exists)
        block.font = font;
    return block.font;
}

// Runs fn(window, page, enableFlag) for every real control record.
template <typename Fn>
void ForEachWindowRecord(MenuSet* set, Fn fn)
{
    // Only the five kinds of child-window controls are visited. The self-drawn buttons have no
    // window and are handled by their own loops.
    for (ButtonRecord& r : set->buttons) fn(r.window, r.page, r.enableFlag);
    for (ListBoxRecord& r : set->listBoxes) fn(r.window, r.page, r.enableFlag);
    for (ComboBoxRecord& r : set->comboBoxes) fn(r.window, r.page, r.enableFlag);
    for (EditRecord& r : set->edits) fn(r.window, r.page, r.enableFlag);
    for (ListViewRecord& r : set->listViews) fn(r.window, r.page, r.enableFlag);
}

void AddRectTool(plat::Window* window, MenuSet* set, int32_t page, int32_t toolId, const std::string& text)
{
    // Registers a rectangle tool on the page's tooltip window, keyed by the record's tooltipId on
    // the launcher window. Its rectangle is only given later by SetToolRect in MenuResize. It is
    // skipped for a negative id, empty text, a page outside the tooltip array or a page without a
    // tooltip window.
    if (toolId < 0 || text.empty() || page < 0 || page >= MENU_MAX_PAGES || !set->tooltips[static_cast<size_t>(page)])
        return;
    plat::ToolInfo tool;
    tool.flags = plat::TTF_SUBCLASS;
    tool.window = window;
    tool.id = static_cast<uintptr_t>(toolId);
    tool.text = text;
    plat::SendMessage(set->tooltips[static_cast<size_t>(page)], plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
}

void AddWindowTool(plat::Window* window, MenuSet* set, int32_t page, plat::Window* control, const std::string& text)
{
    if (!control || text.empty() || page < 0 || page >= MENU_MAX_PAGES || !set->tooltips[static_cast<size_t>(page)])
        return;
    plat::ToolInfo tool;
    // Here the control's handle serves as the tool id, so the tooltip follows the child window
    // wherever MenuResize moves it and needs no rectangle.
    tool.flags = plat::TTF_IDISHWND | plat::TTF_CENTERTIP | plat::TTF_SUBCLASS;
    tool.window = window;
    tool.id = reinterpret_cast<uintptr_t>(control);
    tool.text = text;
    plat::SendMessage(set->tooltips[static_cast<size_t>(page)], plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
}

void SetToolRect(plat::Window* window, MenuSet* set, int32_t page, int32_t toolId, const plat::Rect& r)
{
    // Only tools added by AddRectTool with the same page and id are affected. The same guards
    // apply, except that text is not needed.
    if (toolId < 0 || page < 0 || page >= MENU_MAX_PAGES || !set->tooltips[static_cast<size_t>(page)])
        return;
    plat::ToolInfo tool;
    tool.window = window;
    tool.id = static_cast<uintptr_t>(toolId);
    tool.rect = r;
    plat::SendMessage(set->tooltips[static_cast<size_t>(page)], plat::TTM_NEWTOOLRECT, 0, reinterpret_cast<intptr_t>(&tool));
}

plat::Window* MakeControl(plat::Window* window, const char* className, const std::string& text, uint32_t style,
                          const MenuPosition& pos, int32_t id, int32_t page, MenuFontBlock& font)
{
    // Children are created at their design position. MenuResize later moves them to the scaled
    // rectangle.
    plat::Window* control = plat::CreateChildWindow(className, text, style | plat::WS_CHILD | plat::WS_VISIBLE,
                                                    pos.x, pos.y, pos.w, pos.h, window, id);
    if (!control)
        return nullptr;
    // The address of the block's font is sent. ScaledFont later replaces block.font in place, so
    // the record's font block must stay where it is while the control lives.
    plat::SendMessage(control, plat::WM_SETFONT, reinterpret_cast<uintptr_t>(&font.font), 0);
    // Every control not on the main page starts hidden; MenuSwitchPage shows it when its page
    // comes up. Main-page controls are visible from creation.
    if (page != MENU_PAGE_MAIN)
        plat::ShowWindow(control, plat::ShowCommand::Hide);
    return control;
}

// Colour messages: the record's text colour, background and brush.
intptr_t RecordColours(plat::DrawContext* dc, const MenuColour& colour, const MenuColour& back, const plat::Brush& brush)
{
    // The text colour is applied even without a brush. Without a brush the result is 0, and the
    // background colour is then left alone.
    if (dc && colour.Present())
        dc->textColour = colour.Word();
    if (!brush.exists)
        return 0;
    if (dc && back.Present())
        dc->backColour = back.Word();
    return reinterpret_cast<intptr_t>(&brush);
}

intptr_t ColourEdit(MenuSet* set, plat::DrawContext* dc, plat::Window* control)
{
    // An edit that is not a record may be the edit part of a combo box, so combo boxes are
    // searched next with the combo's own colours.
    for (EditRecord& r : set->edits) {
        if (r.window == control)
            return RecordColours(dc, r.colour, r.back, r.brush);
    }
    for (ComboBoxRecord& r : set->comboBoxes) {
        if (r.window == control)
            return RecordColours(dc, r.colour, r.back, r.brush);
    }
    // Any other edit window gets opaque yellow text on black.
    if (dc) {
        dc->backMode = plat::OPAQUE;
        dc->textColour = plat::Rgb(255, 250, 1);
        dc->backColour = plat::Rgb(0, 0, 0);
    }
    return reinterpret_cast<intptr_t>(&BLACK_BRUSH);
}

intptr_t ColourList(MenuSet* set, plat::DrawContext* dc, plat::Window* control)
{
    // A combo box gets its colours on this message only while its list is dropped down. Otherwise
    // 0 is returned, as for unknown list boxes.
    for (ListBoxRecord& r : set->listBoxes) {
        if (r.window == control)
            return RecordColours(dc, r.colour, r.back, r.brush);
    }
    for (ComboBoxRecord& r : set->comboBoxes) {
        // CB_GETDROPPEDSTATE is asked only of the control whose colours are wanted.
        if (r.window == control && plat::SendMessage(control, plat::CB_GETDROPPEDSTATE, 0, 0))
            return RecordColours(dc, r.colour, r.back, r.brush);
    }
    return 0;
}

intptr_t ColourButton(MenuSet* set, plat::DrawContext* dc, plat::Window* control)
{
    // Handles both button and static colour messages. Only the button records are searched, so
    // other statics get 0.
    for (ButtonRecord& r : set->buttons) {
        if (r.window != control)
            continue;
        if (dc && r.colour.Present())
            dc->textColour = r.colour.Word();
        if (!r.brush.exists)
            return 0;
        if (dc) {
            // Radio and check buttons without a background colour draw transparently, so their
            // label sits on the page picture. All other cases set the record's background word,
            // even one without a colour.
            if ((r.kind == BUTTON_RADIO || r.kind == BUTTON_CHECK) && !r.back.Present())
                dc->backMode = plat::TRANSPARENT;
            else
                dc->backColour = r.back.Word();
        }
        return reinterpret_cast<intptr_t>(&r.brush);
    }
    return 0;
}

void RestoreColours(MenuSet* set)
{
    // Writes back every colour saved in MenuCreateWindows, not only the ones the set changed,
    // using the element indices 0 to MENU_SYSTEM_COLOURS - 1.
    int32_t elements[MENU_SYSTEM_COLOURS];
    uint32_t colours[MENU_SYSTEM_COLOURS];
    for (int32_t i = 0; i < MENU_SYSTEM_COLOURS; ++i) {
        elements[i] = i;
        colours[i] = set->systemColours[static_cast<size_t>(i)].saved;
    }
    plat::SetSysColors(MENU_SYSTEM_COLOURS, elements, colours);
}

void Redraw(plat::Window* window, MenuSet* set)
{
    // The static picture must come first. Both text-button images, normal (0) and highlighted (1),
    // are cut out of it.
    MenuDrawPageStatic(window, s_Picture, set, s_Fonts);
    MenuDrawTextButtonImages(window, s_Picture, set, s_Fonts, 0);
    MenuDrawTextButtonImages(window, s_Picture, set, s_Fonts, 1);
}

} // namespace

void SetLauncherShellHooks(const LauncherShellHooks& hooks) { s_Hooks = hooks; }
const LauncherShellHooks& GetLauncherShellHooks() { return s_Hooks; }

// ---- Scaling ----------------------------------------------------------------------------
int32_t MenuScale(int32_t v, int32_t clientSize, int32_t designSize)
{
    // Equal sizes or an unusable design size return v unchanged. That also avoids dividing by
    // zero.
    if (clientSize == designSize || designSize <= 0)
        return v;
    // Nearest integer, halves up: floor((2 v c + d) / 2 d).
    const int64_t n = 2 * int64_t{v} * clientSize + designSize;
    const int64_t d = 2 * int64_t{designSize};
    // Example: v 1, client 3, design 2: n = 8, d = 4, q = 2, so 1.5 rounds up to 2. Example: v
    // 100, client 800, design 640 gives 125.
    int64_t q = n / d;
    // C++ division truncates toward zero, so a negative non-whole quotient is moved down one to
    // get the floor. Example: v -2, client 1, design 3: n = -1, d = 6, truncation gives 0 and the
    // floor gives -1, the nearest integer to -0.67.
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    // The 64-bit arithmetic cannot overflow for 32-bit inputs, but the result can exceed the int32
    // range, so it is clamped.
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

plat::Rect MenuScaleRect(const MenuSet* set, const MenuPosition& p)
{
    const int32_t cw = set->clientWidth, dw = set->designWidth, ch = set->clientHeight, dh = set->designHeight;
    // Right and bottom are the scaled last covered pixel, not one past it. Example at equal sizes:
    // x 10 and w 20 give left 10 and right 29.
    return plat::Rect{MenuScale(p.x, cw, dw), MenuScale(p.y, ch, dh), MenuScale(p.x + p.w - 1, cw, dw),
                      MenuScale(p.y + p.h - 1, ch, dh)};
}

// ---- Page stack -------------------------------------------------------------------------
int32_t MenuCurrentPage(const MenuSet* set)
{
    // A null set or an empty stack means the main page. The stack holds only pages pushed on top
    // of it.
    if (!set || set->stackDepth <= 0)
        return MENU_PAGE_MAIN;
    return set->pageStack[static_cast<size_t>(set->stackDepth - 1)];
}

int32_t MenuGotoPage(plat::Window* window, MenuSet* set, const char* pageName)
{
    if (!set)
        return 0;
    // A null name means going back one page. An unknown name leaves the stack alone and returns 0.
    int32_t target = MENU_PAGE_RETURN;
    if (pageName) {
        target = FindPage(set, pageName);
        if (target < 0)
            return 0;
    }
    PushOrPop(window, set, target);
    return 1;
}

void MenuSwitchPage(plat::Window* window, MenuSet* set, int32_t oldPage, int32_t newPage)
{
    if (!set)
        return;
    // Only the new page's tooltips show.
    if (oldPage >= 0 && oldPage < MENU_MAX_PAGES && set->tooltips[static_cast<size_t>(oldPage)])
        plat::SendMessage(set->tooltips[static_cast<size_t>(oldPage)], plat::TTM_ACTIVATE, 0, 0);
    // Each page's tooltip window is switched on its own, so the main and other pages' tips never
    // show at once.
    if (newPage >= 0 && newPage < MENU_MAX_PAGES && set->tooltips[static_cast<size_t>(newPage)])
        plat::SendMessage(set->tooltips[static_cast<size_t>(newPage)], plat::TTM_ACTIVATE, 1, 0);
    // No button stays highlighted from the old page; hovering sets the highlight again. A button
    // the mouse was over takes its help text out of the status line as it would on leaving, so
    // the line never shows the old page's hint over the new one.
    auto leave = [&](auto& records) {
        // A highlighted record asks for its own help text to be removed. MenuSetStatusText only
        // clears the line when it still shows that text.
        for (auto& r : records) {
            if (r.highlighted != 0) MenuSetStatusText(window, set, r.helpInfo.c_str(), 0);
            r.highlighted = 0;
        }
    };
    leave(set->tButtons);
    leave(set->fTextButtons);
    leave(set->onOffButtons);
    leave(set->textButtons);
    // The old page's controls hide; the new page's enabled ones show without taking the focus.
    ForEachWindowRecord(set, [&](plat::Window* control, int32_t page, int32_t) {
        // Hiding runs before showing. When the old and new pages are the same, the page's enabled
        // controls therefore end up visible.
        if (control && page == oldPage)
            plat::ShowWindow(control, plat::ShowCommand::Hide);
    });
    ForEachWindowRecord(set, [&](plat::Window* control, int32_t page, int32_t enableFlag) {
        // Only an enable flag of exactly 1 shows a control. Controls disabled by MenuEnableControl
        // stay hidden.
        if (control && page == newPage && enableFlag == 1)
            plat::ShowWindow(control, plat::ShowCommand::ShowNoActivate);
    });
    // With no window, the stack and visibility change but nothing is drawn.
    if (!window)
        return;
    // The new page's static picture and button images, then a repaint.
    Redraw(window, set);
    plat::InvalidateRect(window, nullptr);
    // A one-pixel mouse move makes the hover highlighting follow the new page at once.
    plat::MouseMoveBy(1, 0);
}

void MenuEmptyPageStack(plat::Window* window, MenuSet* set)
{
    if (!set)
        return;
    // The depth is reset even when already on the main page. The switch runs only when another
    // page was showing.
    const int32_t old = MenuCurrentPage(set);
    set->stackDepth = 0;
    if (old != MENU_PAGE_MAIN)
        MenuSwitchPage(window, set, old, MENU_PAGE_MAIN);
}

void MenuInputOn(MenuSet* set)
{
    // inputOn is read by MenuMessageHook to drop key, command and mouse messages; the action
    // message gets through either way.
    if (set)
        set->inputOn = 1;
}

void MenuInputOff(MenuSet* set)
{
    if (set)
        set->inputOn = 0;
}

// ---- Creation, resize, drawing -----------------------------------------------------------
void MenuCreateWindows(plat::Window* window, void*, MenuSet* set, uint32_t actionMessage)
{
    // The system colours are saved for the window's end; the set's own apply in one call.
    int32_t elements[MENU_SYSTEM_COLOURS];
    uint32_t colours[MENU_SYSTEM_COLOURS];
    int32_t count = 0;
    for (int32_t i = 0; i < MENU_SYSTEM_COLOURS; ++i) {
        MenuSystemColour& c = set->systemColours[static_cast<size_t>(i)];
        // Every element's current colour is saved before any change. RestoreColours writes all of
        // them back when the window is destroyed.
        c.saved = plat::GetSysColor(i);
        if (c.set == 1) {
            elements[count] = i;
            colours[count] = c.colour;
            ++count;
        }
    }
    // Only the elements the set marks with set == 1 are packed into the arrays, so count can be 0.
    plat::SetSysColors(count, elements, colours);
    // One tooltip window per page; only the return and main pages' start active.
    for (int32_t page = 0; page < set->pageNameCount; ++page) {
        // The tooltip window's index matches the page index, and every page-based lookup in this
        // file relies on that.
        plat::Window* tip = plat::CreateChildWindow(plat::TOOLTIP_CLASS, "", 0, 0, 0, 0, 0, window, 0);
        set->tooltips[static_cast<size_t>(page)] = tip;
        // New tooltip windows are left active only for the return and main pages. MenuSwitchPage
        // turns the others on and off.
        if (tip && page != MENU_PAGE_RETURN && page != MENU_PAGE_MAIN)
            plat::SendMessage(tip, plat::TTM_ACTIVATE, 0, 0);
    }
    // The same flag decides, for every bitmap below, how LoadResourceBitmap looks up the name.
    const int32_t fromResources = set->bitmapsFromResources;
    // The drawn buttons: their bitmaps, tooltips and click message.
    for (OnOffButtonRecord& r : set->onOffButtons) {
        LoadResourceBitmap(r.normalMap, r.normal, fromResources);
        LoadResourceBitmap(r.normalMask, r.normalMaskBitmap, fromResources);
        LoadResourceBitmap(r.highlightMap, r.highlight, fromResources);
        LoadResourceBitmap(r.highlightMask, r.highlightMaskBitmap, fromResources);
        AddRectTool(window, set, r.page, r.tooltipId, r.tooltip);
        r.highlighted = 0;
        // Every self-drawn button reports its click with the action message. MenuMessageHook
        // routes that message back to MenuPerformAction, so clicks can change pages even with
        // input off.
        r.clickMessage = static_cast<int32_t>(actionMessage);
    }
    for (FTextButtonRecord& r : set->fTextButtons) {
        r.clickMessage = static_cast<int32_t>(actionMessage);
        AddRectTool(window, set, r.page, r.tooltipId, r.tooltip);
    }
    for (TextButtonRecord& r : set->textButtons) {
        r.clickMessage = static_cast<int32_t>(actionMessage);
        AddRectTool(window, set, r.page, r.tooltipId, r.tooltip);
    }
    for (TButtonRecord& r : set->tButtons) {
        LoadResourceBitmap(r.normalMap, r.normal, fromResources);
        LoadResourceBitmap(r.highlightMap, r.highlight, fromResources);
        LoadResourceBitmap(r.normalMask, r.mask, fromResources);
        r.highlighted = 0;
        r.clickMessage = static_cast<int32_t>(actionMessage);
        AddRectTool(window, set, r.page, r.tooltipId, r.tooltip);
    }
    // Backgrounds and bitmaps.
    for (BackgroundRecord& r : set->backgrounds)
        LoadResourceBitmap(r.mapName, r.bitmap, fromResources);
    for (BitmapRecord& r : set->bitmaps) {
        LoadResourceBitmap(r.mapName, r.bitmap, fromResources);
        LoadResourceBitmap(r.maskName, r.mask, fromResources);
    }
    // The push, radio and check buttons as child windows.
    for (ButtonRecord& r : set->buttons) {
        // Every button can be tabbed to. Kinds other than radio and check become centred push
        // buttons.
        uint32_t style = plat::WS_TABSTOP;
        if (r.kind == BUTTON_RADIO)
            style |= plat::BS_AUTORADIOBUTTON;
        else if (r.kind == BUTTON_CHECK)
            style |= plat::BS_AUTOCHECKBOX;
        else
            style |= plat::BS_PUSHBUTTON | plat::BS_CENTER | plat::BS_VCENTER;
        r.window = MakeControl(window, plat::BUTTON_CLASS, r.caption, style, r.pos, r.winId, r.page, r.font);
        AddWindowTool(window, set, r.page, r.window, r.tooltip);
    }
    // List boxes, combo boxes, edit fields and list views as child windows.
    for (ListBoxRecord& r : set->listBoxes) {
        r.window = MakeControl(window, plat::LISTBOX_CLASS, "",
                               plat::WS_BORDER | plat::WS_VSCROLL | plat::WS_HSCROLL | plat::WS_TABSTOP |
                                   plat::LBS_HASSTRINGS | plat::LBS_NOTIFY,
                               r.pos, r.winId, r.page, r.font);
        AddWindowTool(window, set, r.page, r.window, r.tooltip);
    }
    for (ComboBoxRecord& r : set->comboBoxes) {
        // A dropList of 1 makes a list-only combo box. Any other value gives one with an editable
        // field.
        r.window = MakeControl(window, plat::COMBOBOX_CLASS, "",
                               plat::WS_VSCROLL | plat::WS_HSCROLL | plat::WS_TABSTOP | plat::CBS_AUTOHSCROLL |
                                   plat::CBS_HASSTRINGS | (r.dropList == 1 ? plat::CBS_DROPDOWNLIST : plat::CBS_DROPDOWN),
                               r.pos, r.winId, r.page, r.font);
        AddWindowTool(window, set, r.page, r.window, r.tooltip);
    }
    for (EditRecord& r : set->edits) {
        // Only horizontal edits scroll sideways as the user types past the edge.
        r.window = MakeControl(window, plat::EDIT_CLASS, "",
                               plat::WS_BORDER | plat::WS_TABSTOP | (r.editKind == EDIT_HORIZONTAL ? plat::ES_AUTOHSCROLL : 0),
                               r.pos, r.winId, r.page, r.font);
        AddWindowTool(window, set, r.page, r.window, r.tooltip);
    }
    for (ListViewRecord& r : set->listViews) {
        r.window = MakeControl(window, plat::LISTVIEW_CLASS, "", plat::LVS_REPORT, r.pos, r.winId, r.page, r.font);
        if (r.window) {
            // The extended style and colours are set only when the list view was created. The
            // tooltip call below guards its own null.
            plat::SendMessage(r.window, plat::LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                              plat::LVS_EX_ONECLICKACTIVATE | plat::LVS_EX_FULLROWSELECT | plat::LVS_EX_HEADERDRAGDROP |
                                  plat::LVS_EX_GRIDLINES);
            if (r.colour.Present())
                plat::SendMessage(r.window, plat::LVM_SETTEXTCOLOR, 0, r.colour.Word());
            if (r.back.Present())
                plat::SendMessage(r.window, plat::LVM_SETTEXTBKCOLOR, 0, r.back.Word());
        }
        AddWindowTool(window, set, r.page, r.window, r.tooltip);
    }
}

void MenuResize(plat::Window* window, MenuSet* set)
{
    // The picture is resized before the fonts and controls, and Redraw at the end repaints it at
    // the new size. WM_SIZE sets clientWidth and clientHeight first.
    plat::SurfaceResize(s_Picture, set->clientWidth, set->clientHeight, 0);
    // These rectangles match the areas MenuMouseMove tests. Text-with-font and T buttons use hit,
    // while the other two kinds use pos.
    for (FTextButtonRecord& r : set->fTextButtons)
        SetToolRect(window, set, r.page, r.tooltipId, MenuScaleRect(set, r.hit));
    for (TextButtonRecord& r : set->textButtons)
        SetToolRect(window, set, r.page, r.tooltipId, MenuScaleRect(set, r.pos));
    for (TButtonRecord& r : set->tButtons)
        SetToolRect(window, set, r.page, r.tooltipId, MenuScaleRect(set, r.hit));
    for (OnOffButtonRecord& r : set->onOffButtons)
        SetToolRect(window, set, r.page, r.tooltipId, MenuScaleRect(set, r.pos));
    // Self-drawn texts and help lines only need the new font height. The child controls also get
    // moved in place below.
    for (TextRecord& r : set->texts) ScaledFont(r.font, set);
    for (TextButtonRecord& r : set->textButtons) ScaledFont(r.font, set);
    for (HelpLineRecord& r : set->helpLines) ScaledFont(r.font, set);
    // The font is rescaled even when the control is missing, so the record keeps a height for the
    // current size.
    auto place = [&](plat::Window* control, MenuFontBlock& font, const MenuPosition& pos) {
        ScaledFont(font, set);
        if (!control)
            return;
        plat::SendMessage(control, plat::WM_SETFONT, reinterpret_cast<uintptr_t>(&font.font), 0);
        const plat::Rect r = MenuScaleRect(set, pos);
        // A rectangle whose right edge is before its left gives size 0, not a negative one.
        plat::MoveWindow(control, r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
    };
    for (ButtonRecord& r : set->buttons) place(r.window, r.font, r.pos);
    for (ListBoxRecord& r : set->listBoxes) place(r.window, r.font, r.pos);
    for (ComboBoxRecord& r : set->comboBoxes) place(r.window, r.font, r.pos);
    for (EditRecord& r : set->edits) place(r.window, r.font, r.pos);
    for (ListViewRecord& r : set->listViews) place(r.window, r.font, r.pos);
    // Text-button images are cut from the picture at its scaled positions, so they must be made
    // again after every resize.
    Redraw(window, set);
}

void MenuDrawPageStatic(plat::Window*, plat::Surface& picture, MenuSet* set, BitmapFont* fonts)
{
    // The picture can be handed in at a stale size, so it is sized here as well as in MenuResize.
    if (picture.width != set->clientWidth || picture.height != set->clientHeight)
        plat::SurfaceResize(picture, set->clientWidth, set->clientHeight, 0);
    // Clearing first keeps parts of the previous page from showing where nothing is drawn.
    plat::SurfaceFill(picture, plat::Rect{0, 0, picture.width, picture.height}, 0);
    plat::DrawContext dc = plat::ContextFor(picture);
    const int32_t page = MenuCurrentPage(set);
    // The background first: everything else is drawn over it.
    for (BackgroundRecord& r : set->backgrounds) {
        // Backgrounds are not filtered by page. Every loaded one is stretched over the whole
        // picture, and the last drawn covers the earlier ones.
        if (r.bitmap.Loaded())
            plat::StretchBlit(dc, 0, 0, picture.width, picture.height, *r.bitmap.image, 0, 0, r.bitmap.image->width,
                              r.bitmap.image->height, plat::RasterOp::Copy);
    }
    // Rectangles of the page.
    for (RecBoxRecord& r : set->recBoxes) {
        // Only the current page's boxes are drawn. The drawing context is copied, so each box's
        // brush and pen do not leak into later drawing.
        if (r.page != page)
            continue;
        plat::DrawContext box = dc;
        box.brush = r.brush;
        box.pen = r.pen;
        const MenuPosition p = r.pos;
        // The far corner is pos + size + 1, one pixel further than MenuScaleRect's last covered
        // pixel.
        plat::DrawRectangle(box, MenuScale(p.x, set->clientWidth, set->designWidth),
                            MenuScale(p.y, set->clientHeight, set->designHeight),
                            MenuScale(p.x + p.w + 1, set->clientWidth, set->designWidth),
                            MenuScale(p.y + p.h + 1, set->clientHeight, set->designHeight));
    }
    // Bitmaps: the mask, then the picture.
    for (BitmapRecord& r : set->bitmaps) {
        // Bitmaps are filtered by page and drawn with their mask if one is loaded.
        if (r.page == page)
            DrawMasked(dc, MenuScaleRect(set, r.pos), r.bitmap, r.mask);
    }
    // Bitmap-font texts.
    for (FTextRecord& r : set->fTexts) {
        // A text whose font is unknown or has no size is skipped.
        const BitmapFont* font = FindFont(fonts, r.fontName);
        double sx, sy;
        if (r.page == page && font && FontScale(*font, r.pos.w, r.pos.h, sx, sy))
            DrawFontText(dc, set, *font, r.pos.x, r.pos.y, sx, sy, r.caption);
    }
    // Texts in a system font, over everything else.
    for (TextRecord& r : set->texts) {
        if (r.page != page)
            continue;
        plat::DrawContext text = dc;
        text.backMode = plat::TRANSPARENT;
        text.font = r.font.font;
        // A negative colour component means no colour, and the context keeps its default text
        // colour.
        if (r.colour.r >= 0 && r.colour.g >= 0 && r.colour.b >= 0)
            text.textColour = r.colour.Word();
        // A text without a positive width and height is drawn with its corner at pos.x, pos.y as
        // given. Otherwise it is centred in its scaled rectangle.
        if (r.pos.w <= 0 || r.pos.h <= 0)
            plat::TextOut(text, r.pos.x, r.pos.y, r.caption);
        else
            plat::DrawTextCentred(text, MenuScaleRect(set, r.pos), r.caption);
    }
}

void MenuDrawTextButtonImages(plat::Window*, const plat::Surface& picture, MenuSet* set, BitmapFont* fonts,
                              int32_t highlighted)
{
    // One call fills a single image slot, 0 for normal and 1 for highlighted, for each
    // text-with-font button of the current page.
    const int32_t page = MenuCurrentPage(set);
    const size_t state = highlighted ? 1 : 0;
    for (FTextButtonRecord& r : set->fTextButtons) {
        if (r.page != page)
            continue;
        const plat::Rect hit = MenuScaleRect(set, r.hit);
        // Captions are drawn into work, not into picture. The drawn text of one button therefore
        // never shows in another's image.
        plat::Surface work = picture;
        // The highlighted image falls back to the normal font when no highlight font is named.
        const std::string& name = highlighted && !r.highlightFont.empty() ? r.highlightFont : r.normalFont;
        const BitmapFont* font = FindFont(fonts, name);
        double sx, sy;
        if (font && FontScale(*font, r.pos.w, r.pos.h, sx, sy)) {
            int32_t width = 0;
            // Caption width is counted in unscaled glyph pixels, with defaultWidth for characters
            // without a glyph, as DrawFontText advances.
            for (unsigned char ch : r.caption)
                width += font->glyphs[ch].defined ? font->glyphs[ch].w : font->defaultWidth;
            // Centres the caption in hit, using integer halves. Example: hit x 100 and w 80,
            // caption 30 wide with sx 2: x = 140 - 30 = 110, and the text spans 110 to 170 of 100
            // to 180.
            const double x = r.hit.x + r.hit.w / 2 - (width / 2) * sx;
            const double y = r.hit.y + r.hit.h / 2 - (r.pos.h / 2) * sy;
            plat::DrawContext dc = plat::ContextFor(work);
            DrawFontText(dc, set, *font, x, y, sx, sy, r.caption);
        }
        // The image covers only the scaled hit rectangle. MenuPaint blits it back at hit's corner,
        // so the stored image also carries the background under the button.
        auto image = std::make_shared<plat::Surface>();
        plat::SurfaceResize(*image, std::max(0, hit.right - hit.left), std::max(0, hit.bottom - hit.top), 0);
        plat::SurfaceBlit(*image, 0, 0, work, hit);
        // A button whose font is missing still gets an image, holding just the background.
        r.images[state] = image;
    }
}

void MenuPaint(plat::Window* window, MenuSet* set, BitmapFont*)
{
    // Nothing is painted without a window surface.
    plat::Surface* surface = plat::WindowSurface(window);
    if (!surface)
        return;
    plat::Rect area = plat::InvalidArea(window);
    // An empty invalid area repaints the whole client area.
    if (area.right <= area.left || area.bottom <= area.top)
        area = plat::ClientRect(window);
    // Only the invalid part of the static picture is copied. The self-drawn buttons are then drawn
    // over it in full.
    plat::SurfaceBlit(*surface, area.left, area.top, s_Picture, area);
    plat::DrawContext dc = plat::ContextFor(*surface);
    const int32_t page = MenuCurrentPage(set);
    // A T button draws its highlight bitmap while hovered. Both states share the normal mask.
    for (TButtonRecord& r : set->tButtons) {
        if (r.page == page && r.enableFlag)
            DrawMasked(dc, MenuScaleRect(set, r.pos), r.highlighted ? r.highlight : r.normal, r.mask);
    }
    for (OnOffButtonRecord& r : set->onOffButtons) {
        if (r.page != page || !r.enableFlag)
            continue;
        // An on-off button shows its state, not its hover: state 1 draws the highlight bitmap with
        // its mask.
        if (r.currentState == 1)
            DrawMasked(dc, MenuScaleRect(set, r.pos), r.highlight, r.highlightMaskBitmap);
        else
            DrawMasked(dc, MenuScaleRect(set, r.pos), r.normal, r.normalMaskBitmap);
    }
    for (FTextButtonRecord& r : set->fTextButtons) {
        if (r.page != page || !r.enableFlag)
            continue;
        // Falls back to the normal image when no highlighted image exists. A button with neither
        // is skipped.
        const std::shared_ptr<plat::Surface>& image = r.highlighted && r.images[1] ? r.images[1] : r.images[0];
        if (!image)
            continue;
        const plat::Rect hit = MenuScaleRect(set, r.hit);
        plat::SurfaceBlit(*surface, hit.left, hit.top, *image, plat::Rect{0, 0, image->width, image->height});
    }
    for (TextButtonRecord& r : set->textButtons) {
        if (r.page != page || !r.enableFlag)
            continue;
        plat::DrawContext text = dc;
        text.backMode = plat::TRANSPARENT;
        text.font = r.font.font;
        const bool anyNegative = r.colour.r < 0 || r.colour.g < 0 || r.colour.b < 0;
        // A normal colour with any negative component means the highlight colour is used all the
        // time.
        text.textColour = r.highlighted || anyNegative ? r.highlightColour.Word() : r.colour.Word();
        plat::DrawTextCentred(text, MenuScaleRect(set, r.pos), r.caption);
    }
    // Help lines are not filtered by page. Each one with text is drawn on every page.
    for (HelpLineRecord& r : set->helpLines) {
        if (r.text.empty())
            continue;
        plat::DrawContext text = dc;
        const bool backNegative = r.back.r < 0 || r.back.g < 0 || r.back.b < 0;
        // A background colour with any negative component draws the line transparently. Otherwise
        // it is painted opaque behind the text.
        text.backMode = backNegative ? plat::TRANSPARENT : plat::OPAQUE;
        text.backColour = r.back.Word();
        if (r.colour.r >= 0 && r.colour.g >= 0 && r.colour.b >= 0)
            text.textColour = r.colour.Word();
        text.font = r.font.font;
        plat::DrawTextCentred(text, MenuScaleRect(set, r.rect), r.text);
    }
}

// ---- Hover and click ------------------------------------------------------------------------
void MenuMouseMove(plat::Window* window, MenuSet* set, int32_t x, int32_t y, BitmapFont*)
{
    // Each self-drawn button of the current page changes only on crossing its edge. Entering
    // highlights it, plays its sound and sets the status line; leaving undoes the highlight and
    // the status text.
    const int32_t page = MenuCurrentPage(set);
    auto hover = [&](int32_t recordPage, int32_t enableFlag, int32_t& highlighted, const plat::Rect& area,
                     const plat::Rect& drawn, const std::string& sound, const std::string& help) {
        if (recordPage != page || !enableFlag)
            return;
        // area is the rectangle tested for the mouse and drawn is the one invalidated. They differ
        // only for T buttons.
        const bool inside = Inside(area, x, y);
        if (inside && !highlighted) {
            // Overlapping buttons can both be highlighted, and MenuClick then acts on both.
            highlighted = 1;
            Invalidate(window, drawn);
            PlayInterfaceSound(sound);
            MenuSetStatusText(window, set, help.c_str(), 1);
        } else if (!inside && highlighted) {
            // No sound plays on leaving. Only the help text is taken back, and only if the line
            // still shows it.
            highlighted = 0;
            Invalidate(window, drawn);
            MenuSetStatusText(window, set, help.c_str(), 0);
        }
    };
    // T buttons react inside hit but repaint pos, the rectangle their bitmap is drawn in.
    for (TButtonRecord& r : set->tButtons)
        hover(r.page, r.enableFlag, r.highlighted, MenuScaleRect(set, r.hit), MenuScaleRect(set, r.pos), r.sound,
              r.helpInfo);
    for (OnOffButtonRecord& r : set->onOffButtons)
        hover(r.page, r.enableFlag, r.highlighted, MenuScaleRect(set, r.pos), MenuScaleRect(set, r.pos), r.sound,
              r.helpInfo);
    for (FTextButtonRecord& r : set->fTextButtons)
        hover(r.page, r.enableFlag, r.highlighted, MenuScaleRect(set, r.hit), MenuScaleRect(set, r.hit), r.sound,
              r.helpInfo);
    for (TextButtonRecord& r : set->textButtons)
        hover(r.page, r.enableFlag, r.highlighted, MenuScaleRect(set, r.pos), MenuScaleRect(set, r.pos), r.sound,
              r.helpInfo);
}

void MenuClick(plat::Window* window, MenuSet* set)
{
    const int32_t page = MenuCurrentPage(set);
    // Nothing is sent without a window, with message 0 or with winId 0. The button still plays its
    // click sound.
    auto report = [&](int32_t message, int32_t winId, intptr_t value) {
        if (window && message != 0 && winId != 0)
            plat::SendMessage(window, static_cast<uint32_t>(message), static_cast<uintptr_t>(winId), value);
    };
    // Every enabled, highlighted button of the current page acts, not just the first. The click is
    // tied to hover state, not to the press position.
    for (TButtonRecord& r : set->tButtons) {
        if (r.page == page && r.enableFlag && r.highlighted) {
            PlayInterfaceSound(r.clickSound);
            report(r.clickMessage, r.winId, 0);
        }
    }
    for (FTextButtonRecord& r : set->fTextButtons) {
        if (r.page == page && r.enableFlag && r.highlighted) {
            PlayInterfaceSound(r.clickSound);
            report(r.clickMessage, r.winId, 0);
        }
    }
    for (TextButtonRecord& r : set->textButtons) {
        if (r.page == page && r.enableFlag && r.highlighted) {
            PlayInterfaceSound(r.clickSound);
            report(r.clickMessage, r.winId, 0);
        }
    }
    for (OnOffButtonRecord& r : set->onOffButtons) {
        if (r.page == page && r.enableFlag && r.highlighted) {
            PlayInterfaceSound(r.clickSound);
            // The state flips before reporting, so the message carries the new state. Example: a
            // button in state 0 sends 1.
            r.currentState = r.currentState ? 0 : 1;
            report(r.clickMessage, r.winId, r.currentState);
            Invalidate(window, MenuScaleRect(set, r.pos));
        }
    }
}

// ---- Control calls ----------------------------------------------------------------------
void MenuEnableControl(plat::Window* window, MenuSet* set, int32_t controlId, int32_t enabled)
{
    // Only the first record with controlId is changed. Self-drawn kinds are searched before the
    // window controls.
    if (!set)
        return;
    const int32_t page = MenuCurrentPage(set);
    // Disabling also drops the highlight, so MenuClick and MenuPaint treat the button as not
    // hovered. The status text it set stays.
    auto selfDrawn = [&](int32_t& enableFlag, int32_t& highlighted, int32_t recordPage, const plat::Rect& r) {
        enableFlag = enabled;
        if (!enabled)
            highlighted = 0;
        if (recordPage == page)
            Invalidate(window, Grown(r));
    };
    // The repaint covers only buttons on the current page. Others show the new flag when their
    // page is drawn.
    for (TButtonRecord& r : set->tButtons)
        if (r.winId == controlId)
            return selfDrawn(r.enableFlag, r.highlighted, r.page, MenuScaleRect(set, r.pos));
    for (OnOffButtonRecord& r : set->onOffButtons)
        if (r.winId == controlId)
            return selfDrawn(r.enableFlag, r.highlighted, r.page, MenuScaleRect(set, r.pos));
    for (FTextButtonRecord& r : set->fTextButtons)
        if (r.winId == controlId)
            return selfDrawn(r.enableFlag, r.highlighted, r.page, MenuScaleRect(set, r.hit));
    for (TextButtonRecord& r : set->textButtons)
        if (r.winId == controlId)
            return selfDrawn(r.enableFlag, r.highlighted, r.page, MenuScaleRect(set, r.pos));
    // A control on another page only stores the flag. MenuSwitchPage shows it later only if the
    // flag is exactly 1.
    auto real = [&](int32_t& enableFlag, plat::Window* control, int32_t recordPage) {
        enableFlag = enabled;
        if (control && recordPage == page)
            plat::ShowWindow(control, enabled ? plat::ShowCommand::ShowNoActivate : plat::ShowCommand::Hide);
    };
    for (ButtonRecord& r : set->buttons)
        if (r.winId == controlId)
            return real(r.enableFlag, r.window, r.page);
    for (ListBoxRecord& r : set->listBoxes)
        if (r.winId == controlId)
            return real(r.enableFlag, r.window, r.page);
    for (ComboBoxRecord& r : set->comboBoxes)
        if (r.winId == controlId)
            return real(r.enableFlag, r.window, r.page);
    for (EditRecord& r : set->edits)
        if (r.winId == controlId)
            return real(r.enableFlag, r.window, r.page);
    for (ListViewRecord& r : set->listViews)
        if (r.winId == controlId)
            return real(r.enableFlag, r.window, r.page);
}

void MenuSetStatusText(plat::Window* window, MenuSet* set, const char* text, int32_t flag)
{
    // Only the first help line is used as the status line. A set without help lines ignores status
    // text.
    if (!set || set->helpLines.empty())
        return;
    HelpLineRecord& line = set->helpLines.front();
    // A null text stands for an empty string. The text is cut to MENU_MAX_STRING before both
    // setting and comparing, so a long hint still clears itself.
    const std::string given = text ? std::string(text).substr(0, MENU_MAX_STRING) : std::string();
    // Clearing needs a match. Example: leaving A after entering B leaves B's hint, because the
    // line no longer shows A's.
    if (flag == 1)
        line.text = given;
    else if (line.text == given)
        line.text.clear();
    Invalidate(window, MenuScaleRect(set, line.rect));
}

int32_t MenuHandleCommand(plat::Window* window, MenuSet* set, uintptr_t wParam)
{
    if (!set)
        return 0;
    // Only the low 16 bits of wParam are taken as the control id.
    const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
    for (ButtonRecord& r : set->buttons) {
        if (r.winId != id)
            continue;
        // Only push buttons with a menu action navigate. Radio and check buttons are claimed
        // without a page change.
        if (r.kind == BUTTON_PUSH && r.menuAction >= 0)
            PushOrPop(window, set, r.menuAction);
        // Any matching button returns 1, whether or not a page changed.
        return 1;
    }
    return 0;
}

void MenuPerformAction(plat::Window* window, MenuSet* set, int32_t controlId)
{
    if (!set)
        return;
    const int32_t page = MenuCurrentPage(set);
    // Text-with-font buttons are searched before T buttons, and both must be on the current page.
    int32_t action = -1;
    bool found = false;
    for (FTextButtonRecord& r : set->fTextButtons) {
        if (r.page == page && r.winId == controlId) {
            action = r.menuAction;
            found = true;
            break;
        }
    }
    if (!found) {
        for (TButtonRecord& r : set->tButtons) {
            if (r.page == page && r.winId == controlId) {
                action = r.menuAction;
                break;
            }
        }
    }
    // Only an action naming a known page navigates. -1 or an unknown button does nothing.
    if (action >= 0 && action < set->pageNameCount)
        PushOrPop(window, set, action);
}

// ---- The hook ---------------------------------------------------------------------------
intptr_t MenuMessageHook(plat::Window* window, void* instance, int32_t, uint32_t message, uintptr_t wParam,
                         intptr_t lParam, MenuSet* set, uint32_t actionMessage, BitmapFont* fonts)
{
    if (!set)
        return 0;
    // Kept for Redraw, which has no fonts argument.
    s_Fonts = fonts;
    // The action message, whether input is on or off.
    if (message == actionMessage) {
        // The action message is handled before the input check, so self-drawn button clicks that
        // were already sent still navigate.
        MenuPerformAction(window, set, static_cast<int32_t>(wParam));
        return 0;
    }
    // With input off, keys, commands and the mouse do nothing.
    if (!set->inputOn && (message == plat::WM_KEYDOWN || message == plat::WM_COMMAND || message == plat::WM_MOUSEMOVE ||
                          message == plat::WM_LBUTTONDOWN || message == plat::WM_LBUTTONUP))
        return 0;
    // These casts mean something only for the colour messages, which carry the drawing context and
    // the control in wParam and lParam.
    auto* dc = reinterpret_cast<plat::DrawContext*>(wParam);
    auto* control = reinterpret_cast<plat::Window*>(lParam);
    switch (message) {
    case plat::WM_CREATE:
    case plat::WM_INITDIALOG:
        // Both creation messages build the controls, so the same hook serves plain windows and
        // dialogs.
        MenuCreateWindows(window, instance, set, actionMessage);
        return 0;
    case plat::WM_DESTROY:
        // Restores the system colours and drops the picture. The page stack and records are left
        // as they are.
        RestoreColours(set);
        s_Picture = plat::Surface{};
        return 0;
    case plat::WM_SIZE:
        // The new client size is stored before MenuResize, which scales everything from it.
        set->clientWidth = plat::PointParamX(lParam);
        set->clientHeight = plat::PointParamY(lParam);
        MenuResize(window, set);
        plat::InvalidateRect(window, nullptr);
        return 0;
    case plat::WM_SETFOCUS:
        plat::InvalidateRect(window, nullptr);
        return 0;
    case plat::WM_ACTIVATE:
        // Only activation repaints. Deactivation leaves the window as drawn.
        if ((wParam & 0xFFFF) != plat::WA_INACTIVE)
            plat::InvalidateRect(window, nullptr);
        return 0;
    case plat::WM_PAINT:
        MenuPaint(window, set, fonts);
        return 0;
    case plat::WM_COMMAND:
        MenuHandleCommand(window, set, wParam);
        return 0;
    case plat::WM_CTLCOLOREDIT:
        return ColourEdit(set, dc, control);
    case plat::WM_CTLCOLORLISTBOX:
        return ColourList(set, dc, control);
    case plat::WM_CTLCOLORBTN:
    case plat::WM_CTLCOLORSTATIC:
        return ColourButton(set, dc, control);
    case plat::WM_MOUSEMOVE:
        // The arrow cursor is set on every mouse move, before the hover test.
        plat::SetCursor(plat::CursorShape::Arrow);
        MenuMouseMove(window, set, plat::PointParamX(lParam), plat::PointParamY(lParam), fonts);
        return 0;
    case plat::WM_LBUTTONUP:
        // Clicks act on button release and use the hover state from the last mouse move, not
        // lParam.
        MenuClick(window, set);
        return 0;
    default:
        return 0;
    }
}
