// pages_test.cpp -- the launcher's pages on a window: scaling, the drawn page probed at two
// sizes, hover with its sound and help line, clicks and the action message, enabling controls,
// page switches and the message hook's rules.
#include "launcher/launcher.h"

#include <filesystem>

#include "audio/audio.h"
#include "datagen/launcher_files.h"
#include "launcher/launcher_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/draw.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

namespace {

using datagen::MenuPos;

struct Sent {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
MenuSet* g_Set = nullptr;
BitmapFont* g_Fonts = nullptr;
std::vector<Sent> g_Sent;
uint64_t g_Now = 1000;
uint64_t TestClock() { return g_Now; }

intptr_t PagesProc(plat::Window* w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    if (m == MENU_ACTION_MESSAGE)
        g_Sent.push_back({m, wp, lp});
    const intptr_t hooked = MenuMessageHook(w, nullptr, 1, m, wp, lp, g_Set, MENU_ACTION_MESSAGE, g_Fonts);
    return hooked ? hooked : plat::DefWindowProc(w, m, wp, lp);
}

constexpr int32_t PAGE_OTHER = 2;

datagen::MenuFileSpec PagesSpec()
{
    datagen::MenuFileSpec spec;
    spec.pageNames = {"RETURN", "MAIN", "OTHER"};
    spec.colours[plat::COLOR_BTNFACE] = 0x00010203;
    spec.colourSet[plat::COLOR_BTNFACE] = 1;
    auto& l = spec.lists;
    l[datagen::LIST_BACKGROUND].push_back(datagen::BackgroundSpec("back.bmp"));
    l[datagen::LIST_RECBOX].push_back(datagen::RecBoxSpec({100, 40, 200, 100}, {255, 0, 0}, 1));
    l[datagen::LIST_BITMAP].push_back(datagen::BitmapSpec({400, 40, 100, 100}, "pic.bmp", "mask.bmp", 1));
    l[datagen::LIST_FTEXT].push_back(datagen::FTextSpec({40, 300, 16, 20}, "ABA", "Bars", 1));
    l[datagen::LIST_HELPLINE].push_back(datagen::HelpLineSpec({0, 450, 640, 20}, {255, 255, 0}, {-1, -1, -1}, {}, 1));
    datagen::SelfDrawnSpec a;
    a.winId = 500;
    a.menuAction = PAGE_OTHER;
    a.helpInfo = "help A";
    a.sound = "sounds\\hover.wav";
    a.clickSound = CLICK_SOUND_PATH;
    l[datagen::LIST_FTEXTBUTTON].push_back(datagen::FTextButtonSpec({0, 0, 16, 20}, {40, 200, 100, 30}, "A", "Bars", "", a));
    datagen::SelfDrawnSpec b = a;
    b.winId = 0;   // sends nothing
    b.helpInfo = "help B";
    l[datagen::LIST_FTEXTBUTTON].push_back(datagen::FTextButtonSpec({0, 0, 16, 20}, {160, 200, 100, 30}, "B", "Bars", "", b));
    datagen::SelfDrawnSpec c = a;
    c.winId = 510;
    c.helpInfo = "help C";
    l[datagen::LIST_ONOFFBUTTON].push_back(
        datagen::OnOffButtonSpec({280, 200, 100, 30}, "pic.bmp", "mask.bmp", "red.bmp", "", c));
    datagen::SelfDrawnSpec t = a;
    t.winId = 520;
    t.helpInfo = "help T";
    l[datagen::LIST_TBUTTON].push_back(
        datagen::TButtonSpec({400, 200, 40, 30}, {400, 200, 40, 30}, "pic.bmp", "red.bmp", "mask.bmp", t));
    datagen::SelfDrawnSpec x = a;
    x.winId = 530;
    x.helpInfo = "help X";
    l[datagen::LIST_TEXTBUTTON].push_back(
        datagen::TextButtonSpec({460, 200, 120, 30}, {0, 0, 255}, {255, 255, 255}, "XX", {"verdana", 20}, x));
    // A negative colour part: always the highlight colour.
    x.winId = 540;
    l[datagen::LIST_TEXTBUTTON].push_back(
        datagen::TextButtonSpec({460, 250, 120, 30}, {-1, 0, 0}, {255, 0, 255}, "YY", {"verdana", 20}, x));
    l[datagen::LIST_BUTTON].push_back(datagen::ButtonSpec(1, {40, 400, 80, 20}, "radio", {}, 600, {}, {}, PAGE_OTHER, 1, "r", 1));
    l[datagen::LIST_BUTTON].push_back(datagen::ButtonSpec(0, {140, 400, 80, 20}, "push", {}, 601, {}, {}, PAGE_OTHER, 1, "p", 1));
    l[datagen::LIST_EDIT].push_back(datagen::EditSpec(1, {240, 400, 80, 20}, {}, 700, {1, 2, 3}, {4, 5, 6}, PAGE_OTHER, "", 1));
    l[datagen::LIST_EDIT].push_back(datagen::EditSpec(1, {340, 400, 80, 20}, {}, 701, {1, 2, 3}, {4, 5, 6}, PAGE_OTHER, "", 0));
    return spec;
}

class Pages : public LauncherFolder {
protected:
    void SetUp() override
    {
        LauncherFolder::SetUp();
        Put("res/back.bmp", datagen::BuildFramedPicture(64, 48, 0x000040, 0x000040));
        // The picture is green; its mask black in the left half (drawn) and white in the right
        // (the page shows through).
        Put("res/pic.bmp", datagen::BuildFramedPicture(10, 10, 0x00FF00, 0x00FF00));
        Put("res/red.bmp", datagen::BuildFramedPicture(10, 10, 0xFF0000, 0xFF0000));
        std::vector<uint32_t> mask(100);
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = i % 10 < 5 ? 0 : 0xFFFFFF;
        Put("res/mask.bmp", datagen::BuildBmp(10, 10, 24, mask));
        const datagen::FontSpec bars = datagen::BarFontSpec("Bars", "bars.bmp", "");
        Put("res/bars.bmp", datagen::BuildGlyphSheet(bars, false));
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        g_Fonts = ReadFontsFromBytes(datagen::BuildFontFile({bars}));
        g_Set = ReadMenuSetFromBytes(datagen::BuildMenuFile(PagesSpec()), MENU_FILE_VERSION);
        ASSERT_NE(g_Set, nullptr);
        static bool registered = plat::RegisterWindowClass(plat::WindowClass{"PagesTest", PagesProc, 0, 0});
        ASSERT_TRUE(registered);
        g_Now += 1000;   // well after any interface sound of an earlier test
        plat::SetTimerClock(TestClock);
        savedFace_ = plat::GetSysColor(plat::COLOR_BTNFACE);
        g_Sent.clear();
        WaveFileCallsClear();
    }
    void TearDown() override
    {
        if (window_)
            plat::DestroyWindow(window_);
        plat::SetTimerClock(nullptr);
        FreeMenuSet(g_Set);
        FreeFontFile(g_Fonts);
        g_Set = nullptr;
        g_Fonts = nullptr;
        std::filesystem::current_path(saved_);
        LauncherFolder::TearDown();
    }
    void Open(int32_t width, int32_t height)
    {
        window_ = plat::CreateWindow("PagesTest", "pages", 0, 0, width, height);
        ASSERT_NE(window_, nullptr);
        plat::ShowWindow(window_, plat::ShowCommand::Show);
        Pump();
    }
    void Pump()
    {
        plat::Message m;
        while (plat::PeekMessage(m, true))
            plat::DispatchMessage(m);
    }
    void Move(int32_t x, int32_t y)
    {
        plat::SendMessage(window_, plat::WM_MOUSEMOVE, 0, plat::MakePointParam(x, y));
    }
    plat::Surface Picture()
    {
        plat::InvalidateRect(window_, nullptr);
        plat::UpdateWindow(window_);
        plat::Surface s;
        plat::ComposeWindow(window_, s);
        return s;
    }
    int32_t X(int32_t v) const { return MenuScale(v, g_Set->clientWidth, g_Set->designWidth); }
    int32_t Y(int32_t v) const { return MenuScale(v, g_Set->clientHeight, g_Set->designHeight); }

    plat::Window* window_ = nullptr;
    std::filesystem::path saved_;
    uint32_t savedFace_ = 0;
};

TEST(MenuScaling, NearestHalvesUpAndRectangles)
{
    struct Case {
        int32_t v, c, d, scaled;
    };
    const Case cases[] = {{100, 640, 640, 100}, {100, 800, 640, 125}, {2, 800, 640, 3},
                          {639, 800, 640, 799}, {479, 600, 480, 599}, {7, 632, 640, 7}, {5, 0, 0, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(MenuScale(c.v, c.c, c.d), c.scaled) << c.v << " " << c.c << "/" << c.d;
    MenuSet set;
    set.clientWidth = 800;
    set.clientHeight = 600;
    set.designWidth = 640;
    set.designHeight = 480;
    const plat::Rect r = MenuScaleRect(&set, MenuPosition{0, 0, 640, 480});
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 799);
    EXPECT_EQ(r.bottom, 599);
}

TEST_F(Pages, TheDrawnPageAtTwoSizes)
{
    for (const auto& [w, h] : {std::pair{632, 453}, {800, 600}}) {
        SCOPED_TRACE(w);
        Open(w, h);
        const plat::Surface s = Picture();
        EXPECT_EQ(plat::SurfacePixel(s, w - 3, 5), 0x000040u);                   // background
        EXPECT_EQ(plat::SurfacePixel(s, X(100), Y(60)), 0xFF0000u);              // RECBOX left edge
        EXPECT_EQ(plat::SurfacePixel(s, X(100 + 200 + 1) - 1, Y(60)), 0xFF0000u); // right edge
        EXPECT_EQ(plat::SurfacePixel(s, X(100 + 200 + 1), Y(60)), 0x000040u);
        EXPECT_EQ(plat::SurfacePixel(s, X(410), Y(90)), 0x00FF00u);   // BITMAP: masked half drawn
        EXPECT_EQ(plat::SurfacePixel(s, X(490), Y(90)), 0x00FF40u);   // the rest ORed on the page
        // FTEXT "ABA": bars of 4 + c mod 5 sheet pixels, scale 16 / 8 = 2: A is 4 + 0 wide; B
        // (66) has no glyph and advances by the default width 8 x 2.
        EXPECT_EQ(plat::SurfacePixel(s, X(40 + 1), Y(305)), 0xFFFFFFu);
        EXPECT_EQ(plat::SurfacePixel(s, X(40 + 9), Y(305)), 0x000040u);      // past A's 8 pixels
        EXPECT_EQ(plat::SurfacePixel(s, X(40 + 8 + 1), Y(305)), 0x000040u);  // B starts at 4 x 2
        EXPECT_EQ(plat::SurfacePixel(s, X(40 + 23), Y(305)), 0x000040u);
        EXPECT_EQ(plat::SurfacePixel(s, X(40 + 24 + 1), Y(305)), 0xFFFFFFu); // the second A at 8 + 16
        plat::DestroyWindow(window_);
        window_ = nullptr;
    }
}

// Pixels of one colour inside a client rectangle, and their bounding box.
struct Found {
    int32_t count = 0;
    plat::Rect box{1 << 20, 1 << 20, -1, -1};
};
Found FindColour(const plat::Surface& s, const plat::Rect& r, uint32_t pixel)
{
    Found f;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (plat::SurfacePixel(s, x, y) == pixel) {
                ++f.count;
                f.box = {std::min(f.box.left, x), std::min(f.box.top, y), std::max(f.box.right, x + 1),
                         std::max(f.box.bottom, y + 1)};
            }
    return f;
}

TEST_F(Pages, SelfDrawnButtonsAndTheHelpLineAsPainted)
{
    Open(800, 600);
    const plat::Rect whole{0, 0, 800, 600};
    const plat::Rect textButton = MenuScaleRect(g_Set, MenuPosition{460, 200, 120, 30});
    const plat::Rect helpLine = MenuScaleRect(g_Set, MenuPosition{0, 450, 640, 20});
    plat::Surface s = Picture();
    // TBUTTON and ONOFFBUTTON (state 0): the normal picture through its mask, black on the left
    // (the picture drawn) and white on the right (ORed on the page).
    for (const auto& [left, width] : {std::pair{400, 40}, {280, 100}}) {
        SCOPED_TRACE(left);
        EXPECT_EQ(plat::SurfacePixel(s, X(left + 2), Y(215)), 0x00FF00u);
        EXPECT_EQ(plat::SurfacePixel(s, X(left + width - 2), Y(215)), 0x00FF40u);
    }
    // TEXTBUTTON: its colour, centred in its rectangle on a transparent background; the one with
    // a negative colour part in its highlight colour.
    const Found blue = FindColour(s, whole, 0x0000FFu);
    ASSERT_GT(blue.count, 0);
    EXPECT_GE(blue.box.left, textButton.left);
    EXPECT_LE(blue.box.right, textButton.right);
    // (sums of both edges: the centres within two pixels)
    EXPECT_NEAR(blue.box.left + blue.box.right, textButton.left + textButton.right, 4);
    EXPECT_NEAR(blue.box.top + blue.box.bottom, textButton.top + textButton.bottom, 4);
    EXPECT_EQ(FindColour(s, textButton, 0xFFFFFFu).count, 0);
    EXPECT_EQ(plat::SurfacePixel(s, textButton.left + 1, textButton.top + 1), 0x000040u);
    EXPECT_GT(FindColour(s, MenuScaleRect(g_Set, MenuPosition{460, 250, 120, 30}), 0xFF00FFu).count, 0);
    // The help line draws nothing while it has no text.
    EXPECT_EQ(FindColour(s, helpLine, 0xFFFF00u).count, 0);

    // Over the TBUTTON: its highlight picture through the same mask; its help text in yellow on the
    // page (transparent background).
    Move(X(420), Y(215));
    s = Picture();
    EXPECT_EQ(plat::SurfacePixel(s, X(402), Y(215)), 0xFF0000u);
    EXPECT_EQ(plat::SurfacePixel(s, X(438), Y(215)), 0xFF0040u);
    const Found help = FindColour(s, helpLine, 0xFFFF00u);
    EXPECT_GT(help.count, 0);
    EXPECT_EQ(FindColour(s, helpLine, 0x000040u).count + help.count,
              (helpLine.right - helpLine.left) * (helpLine.bottom - helpLine.top));
    // Over the TEXTBUTTON: the highlight colour in place of its own.
    Move(X(500), Y(215));
    s = Picture();
    EXPECT_EQ(FindColour(s, textButton, 0x0000FFu).count, 0);
    EXPECT_EQ(FindColour(s, textButton, 0xFFFFFFu).count, blue.count);
    // The ONOFFBUTTON's highlight does not change its picture; its state does: HIGHLIGHTMAP,
    // copied as it has no mask.
    Move(X(300), Y(215));
    EXPECT_EQ(plat::SurfacePixel(Picture(), X(378), Y(215)), 0x00FF40u);
    plat::SendMessage(window_, plat::WM_LBUTTONUP, 0, plat::MakePointParam(X(300), Y(215)));
    s = Picture();
    EXPECT_EQ(plat::SurfacePixel(s, X(282), Y(215)), 0xFF0000u);
    EXPECT_EQ(plat::SurfacePixel(s, X(378), Y(215)), 0xFF0000u);
    plat::DestroyWindow(window_);
    window_ = nullptr;

    // A help line with BACKCOLOR: the text cells filled with it.
    datagen::MenuFileSpec form = PagesSpec();
    form.lists[datagen::LIST_HELPLINE][0] = datagen::HelpLineSpec({0, 450, 640, 20}, {255, 255, 0}, {0, 0, 128}, {}, 1);
    FreeMenuSet(g_Set);
    g_Set = ReadMenuSetFromBytes(datagen::BuildMenuFile(form), MENU_FILE_VERSION);
    ASSERT_NE(g_Set, nullptr);
    Open(800, 600);
    Move(X(50), Y(210));
    s = Picture();
    EXPECT_GT(FindColour(s, helpLine, 0xFFFF00u).count, 0);
    const Found back = FindColour(s, helpLine, 0x000080u);
    EXPECT_GT(back.count, 0);
    EXPECT_NEAR(back.box.left + back.box.right, helpLine.left + helpLine.right, 4);
}

TEST_F(Pages, HoverSoundHelpLineAndClicks)
{
    Open(640, 480);
    Move(50, 210);   // on A
    g_Now += 20;
    Move(170, 210);  // on B
    g_Now += 20;
    Move(290, 210);  // on the switch
    EXPECT_EQ(WaveFileCalls().size(), 1u);   // three hovers within 50 ms: one sound
    EXPECT_EQ(g_Set->helpLines[0].text, "help C");
    Move(50, 210);   // leaving C clears its text; A writes its own
    EXPECT_EQ(g_Set->helpLines[0].text, "help A");
    MenuSetStatusText(window_, g_Set, "other", 0);   // not the shown text: kept
    EXPECT_EQ(g_Set->helpLines[0].text, "help A");
    g_Now += 200;
    Move(290, 210);
    g_Now += 150;
    plat::SendMessage(window_, plat::WM_LBUTTONUP, 0, plat::MakePointParam(290, 210));
    g_Now += 150;
    plat::SendMessage(window_, plat::WM_LBUTTONUP, 0, plat::MakePointParam(290, 210));
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_EQ(g_Sent[0].wParam, 510u);
    EXPECT_EQ(g_Sent[0].lParam, 1);
    EXPECT_EQ(g_Sent[1].lParam, 0);
    const auto calls = WaveFileCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.back().path, CLICK_SOUND_PATH);
    EXPECT_EQ(calls.back().keepPlaying, 1);              // after the click: let it finish
    EXPECT_EQ(calls[calls.size() - 2].keepPlaying, 0);   // after a hover sound: not
    EXPECT_EQ(calls.back().loop, 0);
    EXPECT_EQ(calls.back().pan, 0);
    g_Sent.clear();
    Move(170, 210);   // B has WINID 0: its click sends nothing
    plat::SendMessage(window_, plat::WM_LBUTTONUP, 0, 0);
    EXPECT_TRUE(g_Sent.empty());
}

TEST_F(Pages, EnablingControlsAndSwitchingPages)
{
    Open(640, 480);
    Move(50, 210);
    ASSERT_EQ(g_Set->fTextButtons[0].highlighted, 1);
    plat::ValidateWindow(window_);
    MenuEnableControl(window_, g_Set, 500, 0);
    EXPECT_EQ(g_Set->fTextButtons[0].highlighted, 0);
    const plat::Rect area = plat::InvalidArea(window_);
    EXPECT_EQ(area.left, 40);
    EXPECT_EQ(area.right, 40 + 100 - 1 + 1);   // the hit rectangle grown by one
    EXPECT_EQ(area.bottom, 200 + 30 - 1 + 1);
    MenuEnableControl(window_, g_Set, 500, 1);

    plat::Window* radio = g_Set->buttons[0].window;
    plat::Window* edit = g_Set->edits[0].window;
    plat::Window* hidden = g_Set->edits[1].window;
    EXPECT_FALSE(plat::IsWindowVisible(edit));   // page OTHER
    // A radio click with a MENUACTION keeps the page; a push button changes it.
    plat::SendMessage(window_, plat::WM_COMMAND, plat::MakeCommandParam(600, 0), reinterpret_cast<intptr_t>(radio));
    EXPECT_EQ(MenuCurrentPage(g_Set), 1);
    Move(50, 210);
    plat::SendMessage(window_, plat::WM_COMMAND, plat::MakeCommandParam(601, 0), 0);
    EXPECT_EQ(MenuCurrentPage(g_Set), PAGE_OTHER);
    EXPECT_FALSE(plat::IsWindowVisible(radio));
    EXPECT_TRUE(plat::IsWindowVisible(edit));
    EXPECT_FALSE(plat::IsWindowVisible(hidden));   // ENABLEFLAG 0
    EXPECT_EQ(g_Set->fTextButtons[0].highlighted, 0);
    EXPECT_FALSE(plat::TooltipIsActive(g_Set->tooltips[1]));
    EXPECT_TRUE(plat::TooltipIsActive(g_Set->tooltips[PAGE_OTHER]));
    // A real control on the current page hides and shows.
    MenuEnableControl(window_, g_Set, 700, 0);
    EXPECT_FALSE(plat::IsWindowVisible(edit));
    MenuEnableControl(window_, g_Set, 700, 1);
    EXPECT_TRUE(plat::IsWindowVisible(edit));

    // Input off: a click does nothing, a queued action message still changes page.
    MenuGotoPage(window_, g_Set, "RETURN");
    MenuInputOff(g_Set);
    Move(50, 210);
    EXPECT_EQ(g_Set->fTextButtons[0].highlighted, 0);
    plat::PostMessage(window_, MENU_ACTION_MESSAGE, 500, 0);
    Pump();
    EXPECT_EQ(MenuCurrentPage(g_Set), PAGE_OTHER);
}

// The status line follows the control under the mouse: the hint of a button of the page left
// behind goes with it, while one that a disabled button left (nothing hovered since) stays.
TEST_F(Pages, TheStatusLineDropsTheOldPagesHintOnASwitch)
{
    Open(640, 480);
    Move(50, 210);   // on A, of MAIN
    ASSERT_EQ(g_Set->helpLines[0].text, "help A");
    MenuGotoPage(window_, g_Set, "OTHER");
    EXPECT_EQ(MenuCurrentPage(g_Set), PAGE_OTHER);
    EXPECT_EQ(g_Set->helpLines[0].text, "") << "the main page's hint over the other page";
    MenuGotoPage(window_, g_Set, "RETURN");
    Move(50, 210);
    ASSERT_EQ(g_Set->helpLines[0].text, "help A");
    MenuEnableControl(window_, g_Set, 500, 0);
    EXPECT_EQ(g_Set->helpLines[0].text, "help A");
}

TEST_F(Pages, ColourMessagesAndTheSavedColours)
{
    Open(640, 480);
    EXPECT_EQ(plat::GetSysColor(plat::COLOR_BTNFACE), 0x00010203u);
    plat::DrawContext dc;
    const intptr_t brush = plat::SendMessage(window_, plat::WM_CTLCOLOREDIT, reinterpret_cast<uintptr_t>(&dc),
                                             reinterpret_cast<intptr_t>(g_Set->edits[0].window));
    ASSERT_NE(brush, 0);
    EXPECT_EQ(reinterpret_cast<const plat::Brush*>(brush)->colour, plat::Rgb(4, 5, 6));
    EXPECT_EQ(dc.textColour, plat::Rgb(1, 2, 3));
    plat::DrawContext other;
    const intptr_t black = plat::SendMessage(window_, plat::WM_CTLCOLOREDIT, reinterpret_cast<uintptr_t>(&other), 0);
    ASSERT_NE(black, 0);
    EXPECT_EQ(reinterpret_cast<const plat::Brush*>(black)->colour, plat::Rgb(0, 0, 0));
    EXPECT_EQ(other.textColour, plat::Rgb(255, 250, 1));
    EXPECT_EQ(other.backColour, plat::Rgb(0, 0, 0));
    EXPECT_EQ(other.backMode, plat::OPAQUE);
    EXPECT_EQ(plat::SendMessage(window_, plat::WM_CTLCOLORBTN, reinterpret_cast<uintptr_t>(&dc), 0), 0);
    plat::DestroyWindow(window_);
    window_ = nullptr;
    EXPECT_EQ(plat::GetSysColor(plat::COLOR_BTNFACE), savedFace_);
}

} // namespace
