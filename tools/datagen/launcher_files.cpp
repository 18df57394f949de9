// launcher_files.cpp -- level-set trailers, menu and font files, settings and store texts.
#include "datagen/launcher_files.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include "datagen/cartridge.h"
#include "platform/ui/glyphs.h"
#include "input/input.h"

namespace datagen {

namespace {

// Writes the text followed by one zero byte, the string form that every menu and font field uses.
void String(ByteWriter& out, std::string_view text)
{
    out.Text(text).U8(0);
}

}  // namespace

// Each byte is XORed with 0x5A + i, kept to 8 bits. Text past the field is dropped, and the rest
// of the field is zeros scrambled the same way. Example: 'A' (0x41) at i = 0 becomes 0x41 ^ 0x5A =
// 0x1B.
std::array<uint8_t, LEVEL_SET_TRAILER_TEXT> ScrambleTrailerText(std::string_view text)
{
    std::array<uint8_t, LEVEL_SET_TRAILER_TEXT> field{};
    for (size_t i = 0; i < field.size(); ++i) {
        uint8_t plain = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
        field[i] = static_cast<uint8_t>(plain ^ (0x5A + i));
    }
    return field;
}

// When asked, appends a trailer to the image: the marker word, the two text lengths capped at
// LEVEL_SET_TRAILER_TEXT, and the two scrambled fields, whose size is fixed whatever the texts'
// lengths.
Bytes BuildLevelSetFile(const Bytes& image, bool withTrailer, std::string_view text1,
                        std::string_view text2)
{
    ByteWriter out;
    out.Raw(image);
    if (withTrailer) {
        auto length = [](std::string_view t) {
            return static_cast<uint8_t>(t.size() < LEVEL_SET_TRAILER_TEXT ? t.size()
                                                                          : LEVEL_SET_TRAILER_TEXT);
        };
        out.U16(LEVEL_SET_TRAILER_MARKER).U8(length(text1)).U8(length(text2));
        out.Raw(ScrambleTrailerText(text1));
        out.Raw(ScrambleTrailerText(text2));
    }
    return out.Take();
}

// Every level is a copy of the default spec's first level with only its name changed, so the
// default spec needs at least one level. The file always carries a trailer.
Bytes BuildNamedLevelSet(const std::vector<std::string>& levelNames)
{
    CartridgeSpec spec = DefaultCartridgeSpec();
    const LevelSpec model = spec.levels.front();
    spec.levels.clear();
    for (const std::string& name : levelNames) {
        LevelSpec level = model;
        level.name = name;
        spec.levels.push_back(level);
    }
    return BuildLevelSetFile(CartridgeWriter(spec).Build(), true, "Ulmar 2", "Multiplayer levels");
}

// The header runs in this order: version, client size, design size, page count and two flags. Then
// come the zero-terminated page names and one (colour, set flag) pair per colour slot.
Bytes BuildMenuFile(const MenuFileSpec& spec)
{
    ByteWriter out;
    out.I32(spec.version);
    out.I32(spec.clientWidth).I32(spec.clientHeight);
    out.I32(spec.designWidth).I32(spec.designHeight);
    out.I32(static_cast<int32_t>(spec.pageNames.size()));
    out.I32(spec.bitmapsFromResources).I32(spec.stackBase);
    for (const std::string& name : spec.pageNames)
        String(out, name);
    for (size_t i = 0; i < spec.colours.size(); ++i)
        out.U32(spec.colours[i]).I32(spec.colourSet[i]);
    // Only the first listsWritten lists are written. Each starts with its count, which listCounts
    // can override so that the count differs from the records that follow.
    for (size_t list = 0; list < spec.lists.size() && list < spec.listsWritten; ++list) {
        out.I32(spec.listCounts[list] ? *spec.listCounts[list] : static_cast<int32_t>(spec.lists[list].size()));
        for (const MenuRecordSpec& record : spec.lists[list]) {
            // Integer fields are written as 32-bit values and string fields zero-terminated, in
            // the order the builders below push them.
            for (const MenuField& field : record.fields) {
                if (const int32_t* value = std::get_if<int32_t>(&field))
                    out.I32(*value);
                else
                    String(out, std::get<std::string>(field));
            }
        }
    }
    return out.Take();
}

namespace {

// A rectangle is always four integer fields: x, y, width, height.
void Add(std::vector<MenuField>& f, MenuPos p)
{
    f.insert(f.end(), {p.x, p.y, p.w, p.h});
}
void Add(std::vector<MenuField>& f, MenuRgb c)
{
    f.insert(f.end(), {c.r, c.g, c.b});
}
// The height is pushed twice, filling two fields with the same value.
void Add(std::vector<MenuField>& f, const MenuFontSpec& font)
{
    f.push_back(font.face);
    f.push_back(font.height);
    f.push_back(font.height);
}

}  // namespace

// Lays out position, font, window id, text and back colours, then page, tooltip and enable flag.
// ComboBoxSpec and EditSpec follow the same pattern with their extra fields.
MenuRecordSpec ListBoxSpec(MenuPos pos, MenuFontSpec font, int32_t winId, MenuRgb colour, MenuRgb back, int32_t page,
                           std::string tooltip, int32_t enable)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    Add(r.fields, font);
    r.fields.push_back(winId);
    Add(r.fields, colour);
    Add(r.fields, back);
    r.fields.insert(r.fields.end(), {page, tooltip, enable});
    return r;
}

// Unlike the list box, the button's kind comes first and its caption sits between position and
// font.
MenuRecordSpec ButtonSpec(int32_t kind, MenuPos pos, std::string caption, MenuFontSpec font, int32_t winId, MenuRgb colour,
                          MenuRgb back, int32_t menuAction, int32_t page, std::string tooltip, int32_t enable)
{
    MenuRecordSpec r;
    r.fields.push_back(kind);
    Add(r.fields, pos);
    r.fields.push_back(caption);
    Add(r.fields, font);
    r.fields.push_back(winId);
    Add(r.fields, colour);
    Add(r.fields, back);
    r.fields.insert(r.fields.end(), {menuAction, page, tooltip, enable});
    return r;
}

MenuRecordSpec ComboBoxSpec(MenuPos pos, MenuFontSpec font, int32_t winId, MenuRgb colour, MenuRgb back, int32_t page,
                            std::string tooltip, int32_t dropList, int32_t enable)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    Add(r.fields, font);
    r.fields.push_back(winId);
    Add(r.fields, colour);
    Add(r.fields, back);
    r.fields.insert(r.fields.end(), {page, tooltip, dropList, enable});
    return r;
}

// Writes both rectangles, the three picture names and the shared self-drawn fields. An empty mask
// name is written as a lone zero byte.
MenuRecordSpec TButtonSpec(MenuPos pos, MenuPos hit, std::string normalMap, std::string highlightMap,
                           std::string normalMask, const SelfDrawnSpec& s)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    Add(r.fields, hit);
    r.fields.insert(r.fields.end(), {normalMap, highlightMap, normalMask, s.helpInfo, s.sound, s.clickSound});
    r.fields.insert(r.fields.end(), {s.winId, s.keyUpId, s.keyDownId, s.clickMessage, s.menuAction, s.page, s.tooltipId});
    r.fields.insert(r.fields.end(), {s.tooltip, s.enable});
    return r;
}

MenuRecordSpec TextSpec(MenuPos pos, MenuRgb colour, std::string caption, MenuFontSpec font, int32_t page)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    Add(r.fields, colour);
    r.fields.push_back(caption);
    Add(r.fields, font);
    r.fields.push_back(page);
    return r;
}

// A background record is only the bitmap name followed by the integer 0.
MenuRecordSpec BackgroundSpec(std::string mapName)
{
    return MenuRecordSpec{{mapName, 0}};
}

MenuRecordSpec HelpLineSpec(MenuPos rect, MenuRgb colour, MenuRgb back, MenuFontSpec font, int32_t page)
{
    MenuRecordSpec r;
    Add(r.fields, rect);
    Add(r.fields, colour);
    Add(r.fields, back);
    Add(r.fields, font);
    r.fields.push_back(page);
    return r;
}

MenuRecordSpec FTextSpec(MenuPos pos, std::string caption, std::string fontName, int32_t page)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    r.fields.insert(r.fields.end(), {caption, fontName, page});
    return r;
}

// Starts with an empty string field, written as a single zero byte, before the cell and hit
// rectangles.
MenuRecordSpec FTextButtonSpec(MenuPos cell, MenuPos hit, std::string caption, std::string normalFont,
                               std::string highlightFont, const SelfDrawnSpec& s)
{
    MenuRecordSpec r;
    r.fields.push_back(std::string());
    Add(r.fields, cell);
    Add(r.fields, hit);
    r.fields.insert(r.fields.end(), {caption, normalFont, highlightFont, s.helpInfo, s.sound, s.clickSound});
    r.fields.insert(r.fields.end(), {s.winId, s.keyUpId, s.keyDownId, s.clickMessage, s.menuAction, s.page, s.tooltipId});
    r.fields.insert(r.fields.end(), {s.tooltip, s.enable});
    return r;
}

// Orders the shared fields differently from the other self-drawn records: the help text comes
// before the ids, and the sounds come after the click message.
MenuRecordSpec TextButtonSpec(MenuPos pos, MenuRgb colour, MenuRgb highlight, std::string caption, MenuFontSpec font,
                              const SelfDrawnSpec& s)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    Add(r.fields, colour);
    Add(r.fields, highlight);
    r.fields.push_back(caption);
    Add(r.fields, font);
    r.fields.push_back(s.helpInfo);
    r.fields.insert(r.fields.end(), {s.winId, s.keyUpId, s.keyDownId, s.clickMessage});
    r.fields.insert(r.fields.end(), {s.sound, s.clickSound});
    r.fields.insert(r.fields.end(), {s.menuAction, s.page, s.tooltipId, s.tooltip, s.enable});
    return r;
}

MenuRecordSpec BitmapSpec(MenuPos pos, std::string mapName, std::string maskName, int32_t page)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    r.fields.insert(r.fields.end(), {mapName, maskName, page});
    return r;
}

// Uses its own order as well: the ids come right after the position, the help text after the
// sounds, and no menu action is written.
MenuRecordSpec OnOffButtonSpec(MenuPos pos, std::string normalMap, std::string normalMask, std::string highlightMap,
                               std::string highlightMask, const SelfDrawnSpec& s)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    r.fields.insert(r.fields.end(), {s.winId, s.keyUpId, s.keyDownId});
    r.fields.insert(r.fields.end(), {normalMap, normalMask, highlightMap, highlightMask, s.sound, s.clickSound, s.helpInfo});
    r.fields.insert(r.fields.end(), {s.clickMessage, s.page, s.tooltipId, s.tooltip, s.enable});
    return r;
}

MenuRecordSpec EditSpec(int32_t editKind, MenuPos pos, MenuFontSpec font, int32_t winId, MenuRgb colour, MenuRgb back,
                        int32_t page, std::string tooltip, int32_t enable)
{
    MenuRecordSpec r;
    r.fields.push_back(editKind);
    Add(r.fields, pos);
    Add(r.fields, font);
    r.fields.push_back(winId);
    Add(r.fields, colour);
    Add(r.fields, back);
    r.fields.insert(r.fields.end(), {page, tooltip, enable});
    return r;
}

// Writes exactly the same field layout as a list box.
MenuRecordSpec ListViewSpec(MenuPos pos, MenuFontSpec font, int32_t winId, MenuRgb colour, MenuRgb back, int32_t page,
                            std::string tooltip, int32_t enable)
{
    return ListBoxSpec(pos, font, winId, colour, back, page, tooltip, enable);
}

MenuRecordSpec RecBoxSpec(MenuPos pos, MenuRgb colour, int32_t page)
{
    MenuRecordSpec r;
    Add(r.fields, pos);
    Add(r.fields, colour);
    r.fields.push_back(page);
    return r;
}

// Gives one record to each list kind, with distinct running numbers, so a reader that takes a
// field from the wrong place shows a wrong value. Colour slot 15 is the only colour marked as set.
MenuFileSpec EveryKindMenuFileSpec()
{
    MenuFileSpec spec;
    spec.pageNames = {"RETURN", "MAIN", "OTHER"};
    spec.colours[15] = 0x00112233;
    spec.colourSet[15] = 1;
    const MenuFontSpec font{"verdana", 14};
    SelfDrawnSpec s;
    s.winId = 11;
    s.keyUpId = 12;
    s.keyDownId = 13;
    s.clickMessage = 14;
    s.menuAction = 2;
    s.page = 1;
    s.tooltipId = 5;
    s.helpInfo = "help";
    s.sound = "sounds\\hover.wav";
    s.clickSound = "sounds\\ClickSound.wav";
    s.tooltip = "tip";
    auto& l = spec.lists;
    l[LIST_LISTBOX].push_back(ListBoxSpec({1, 2, 3, 4}, font, 21, {1, 2, 3}, {4, 5, 6}, 1, "list", 1));
    l[LIST_BUTTON].push_back(ButtonSpec(0, {5, 6, 7, 8}, "Push", font, 22, {7, 8, 9}, {-1, 0, 0}, 2, 1, "push", 1));
    l[LIST_BUTTON].push_back(ButtonSpec(1, {5, 16, 7, 8}, "Radio", font, 23, {7, 8, 9}, {-1, 0, 0}, -1, 1, "", 0));
    l[LIST_COMBOBOX].push_back(ComboBoxSpec({9, 10, 11, 12}, font, 24, {10, 11, 12}, {13, 14, 15}, 2, "combo", 1, 1));
    l[LIST_TBUTTON].push_back(TButtonSpec({13, 14, 15, 16}, {17, 18, 19, 20}, "n.bmp", "h.bmp", "m.bmp", s));
    l[LIST_TEXT].push_back(TextSpec({21, 22, 23, 24}, {16, 17, 18}, "Text", font, 1));
    l[LIST_BACKGROUND].push_back(BackgroundSpec("back.bmp"));
    l[LIST_HELPLINE].push_back(HelpLineSpec({25, 26, 27, 28}, {19, 20, 21}, {22, 23, 24}, font, 1));
    l[LIST_FTEXT].push_back(FTextSpec({29, 30, 31, 32}, "FText", "Large", 2));
    l[LIST_FTEXTBUTTON].push_back(FTextButtonSpec({33, 34, 35, 36}, {37, 38, 39, 40}, "FButton", "Small", "Large", s));
    l[LIST_TEXTBUTTON].push_back(TextButtonSpec({41, 42, 43, 44}, {25, 26, 27}, {28, 29, 30}, "TButton", font, s));
    l[LIST_BITMAP].push_back(BitmapSpec({45, 46, 47, 48}, "pic.bmp", "picmask.bmp", 1));
    l[LIST_ONOFFBUTTON].push_back(OnOffButtonSpec({49, 50, 51, 52}, "on.bmp", "onm.bmp", "off.bmp", "offm.bmp", s));
    l[LIST_EDIT].push_back(EditSpec(0, {53, 54, 55, 56}, font, 31, {31, 32, 33}, {34, 35, 36}, 1, "edit", 1));
    l[LIST_LISTVIEW].push_back(ListViewSpec({57, 58, 59, 60}, font, 32, {37, 38, 39}, {40, 41, 42}, 2, "view", 1));
    l[LIST_RECBOX].push_back(RecBoxSpec({61, 62, 63, 64}, {43, 44, 45}, 1));
    return spec;
}

MenuFileSpec SampleMenuFileSpec()
{
    MenuFileSpec spec;
    // 0 RETURN, 1 MAIN, 2 CONTROLLER, 3 INTERNETSTARTGAME, 4 INTERNETJOINHOST, 5 LANJOINHOST,
    // 6 SETUP, 7 LANSTARTGAME.
    spec.pageNames = {"RETURN",           "MAIN",        "CONTROLLER", "INTERNETSTARTGAME",
                      "INTERNETJOINHOST", "LANJOINHOST", "SETUP",      "LANSTARTGAME"};
    constexpr size_t BUTTON_FACE = 15;   // system colour elements of button faces and their text
    constexpr size_t BUTTON_TEXT = 18;
    spec.colours[BUTTON_FACE] = 0x00202020;
    spec.colourSet[BUTTON_FACE] = 1;
    // Light text on the dark faces, so that the dialogs' labels read.
    spec.colours[BUTTON_TEXT] = 0x00E0E0E0;
    spec.colourSet[BUTTON_TEXT] = 1;
    const MenuFontSpec font{"verdana", 12};
    const std::string click = "sounds\\ClickSound.wav";
    auto& l = spec.lists;
    l[LIST_BACKGROUND].push_back(BackgroundSpec("c:\\art\\140.bmp"));
    l[LIST_HELPLINE].push_back(HelpLineSpec({40, 444, 560, 16}, {255, 255, 0}, {-1, -1, -1}, font, 1));
    // Menu buttons in the large bitmap font: caption, WINID, MENUACTION, page, row.
    struct Entry {
        const char* caption;
        int32_t winId, action, page, row;
        const char* help;
    };
    // The five MAIN entries fill rows 0 to 4. Each of the other listed pages gets one RETURN
    // button in row 5 with action 0.
    const Entry entries[] = {
        {"START", SAMPLE_START_WINID, -1, 1, 0, "Start a single player game"},
        {"INTERNET", 710, -1, 1, 1, "Play on the Internet"},
        {"LAN", 720, -1, 1, 2, "Play on the local network"},
        {"SETUP", SAMPLE_SETUP_WINID, SAMPLE_PAGE_SETUP, 1, 3, "Set up controls, sound and video"},
        {"EXIT", 730, -1, 1, 4, "Leave the game"},
        {"RETURN", SAMPLE_RETURN_WINID, 0, SAMPLE_PAGE_SETUP, 5, "Back to the main page"},
        {"RETURN", 602, 0, 2, 5, "Back"},
        {"RETURN", 603, 0, 3, 5, "Back"},
        {"RETURN", 604, 0, 4, 5, "Back"},
        {"RETURN", 605, 0, 5, 5, "Back"},
        {"RETURN", 606, 0, 7, 5, "Back"},
    };
    for (const Entry& e : entries) {
        SelfDrawnSpec s;
        s.winId = e.winId;
        s.menuAction = e.action;
        s.page = e.page;
        s.helpInfo = e.help;
        s.sound = click;
        s.clickSound = click;
        // The tooltip id reuses the button's window id.
        s.tooltipId = e.winId;
        s.tooltip = e.help;
        // Hit rectangles stack 50 pixels apart from y = 110, so row 0 sits at 110 and row 5 at
        // 360. The cell rectangle is the same for every entry.
        const MenuPos hit{200, 110 + e.row * 50, 240, 36};
        l[LIST_FTEXTBUTTON].push_back(FTextButtonSpec({0, 0, 16, 20}, hit, e.caption, "Small", "Large", s));
    }
    l[LIST_FTEXT].push_back(FTextSpec({200, 40, 24, 30}, "ULMAR 2", "Large", 1));
    // Frames MAIN's five button rows: x 200 to 440 and y 110 to 346 lie inside 190..450 by
    // 100..360.
    l[LIST_RECBOX].push_back(RecBoxSpec({190, 100, 260, 260}, {0, 96, 160}, 1));
    // SETUP: the setup dialogs as bitmap buttons, key maps as text buttons, a picture, a switch.
    const int32_t setupIds[] = {900, 910, 920, 930, 940, 951};
    for (size_t i = 0; i < std::size(setupIds); ++i) {
        SelfDrawnSpec s;
        s.winId = setupIds[i];
        s.page = SAMPLE_PAGE_SETUP;
        s.sound = click;
        s.clickSound = click;
        const std::string id = std::to_string(setupIds[i]);
        // 951 gets its own help text. The others take their picture label plus " setup", so 900
        // gives "Keyboard setup".
        s.helpInfo = setupIds[i] == 951 ? std::string("Back to the game") : std::string(SampleSetupButtonLabel(setupIds[i])) + " setup";
        // Buttons step 95 pixels: i = 0 sits at x = 40 and i = 5 at x = 515, whose 80-pixel width
        // ends at 595.
        const int32_t x = 40 + static_cast<int32_t>(i) * 95;
        // Picture names follow the id, so 900 uses setup900.bmp and setup900h.bmp, with an empty
        // mask name.
        l[LIST_TBUTTON].push_back(
            TButtonSpec({x, 60, 80, 40}, {x, 60, 80, 40}, "setup" + id + ".bmp", "setup" + id + "h.bmp", "", s));
    }
    for (int32_t winId : {990, 995, 750}) {
        SelfDrawnSpec s;
        s.winId = winId;
        s.page = SAMPLE_PAGE_SETUP;
        s.helpInfo = winId == 750 ? "Help" : winId == 990 ? "Load a key map" : "Save a key map";
        // 990 sits at x = 40, 995 at 250 and 750 at 460, each 180 pixels wide on the row at y =
        // 400.
        const int32_t x = winId == 750 ? 460 : winId == 990 ? 40 : 250;
        l[LIST_TEXTBUTTON].push_back(
            TextButtonSpec({x, 400, 180, 24}, {200, 200, 200}, {255, 255, 0}, s.helpInfo, font, s));
    }
    l[LIST_TEXT].push_back(TextSpec({0, 20, 640, 24}, {255, 255, 255}, "SETUP", {"verdana", 20}, SAMPLE_PAGE_SETUP));
    l[LIST_BITMAP].push_back(BitmapSpec({500, 130, 100, 60}, "142.bmp", "", SAMPLE_PAGE_SETUP));
    l[LIST_RECBOX].push_back(RecBoxSpec({30, 50, 580, 60}, {255, 255, 255}, SAMPLE_PAGE_SETUP));
    {
        SelfDrawnSpec s;
        s.winId = 960;
        s.page = SAMPLE_PAGE_SETUP;
        s.helpInfo = "Switch";
        l[LIST_ONOFFBUTTON].push_back(OnOffButtonSpec({500, 200, 60, 30}, "switchoff.bmp", "", "switchon.bmp", "", s));
    }
    l[LIST_BUTTON].push_back(ButtonSpec(2, {40, 130, 200, 20}, "Windows system keys", font, 970, {255, 255, 255},
                                        {-1, -1, -1}, -1, SAMPLE_PAGE_SETUP, "System keys", 1));
    // CONTROLLER, where the game's "setup controls" brings the launcher: its title and, one above
    // the other, the keyboard, joystick and mouse setup dialogs, the key maps and the way back to
    // the game, each a button that says what it does.
    l[LIST_TEXT].push_back(
        TextSpec({0, 20, 640, 24}, {255, 255, 255}, "CONTROLLER", {"verdana", 20}, SAMPLE_PAGE_CONTROLLER));
    struct ControllerButton {
        int32_t winId;
        const char* caption;
        const char* help;
    };
    const ControllerButton controllerButtons[] = {
        {900, "Keyboard Setup", "Choose the keys of each game function"},
        {910, "Joystick Setup", "Set up a joystick or game controller"},
        {920, "Mouse Setup", "Set up the mouse's buttons and movement"},
        {990, "Load a Key Map", "Load a key map"},
        {995, "Save a Key Map", "Save a key map"},
        {951, "Back to the Game", "Back to the game"},
    };
    for (size_t i = 0; i < std::size(controllerButtons); ++i) {
        SelfDrawnSpec s;
        s.winId = controllerButtons[i].winId;
        s.page = SAMPLE_PAGE_CONTROLLER;
        s.helpInfo = controllerButtons[i].help;
        s.sound = click;
        s.clickSound = click;
        // Rows are 44 pixels apart from y = 80, so the sixth button (index 5) sits at y = 300.
        const int32_t y = 80 + static_cast<int32_t>(i) * 44;
        l[LIST_TEXTBUTTON].push_back(TextButtonSpec({200, y, 240, 28}, {200, 200, 200}, {255, 255, 0},
                                                    controllerButtons[i].caption, {"verdana", 16}, s));
    }
    // Every control without a caption of its own has a label above it or beside it.
    auto label = [&](int32_t page, MenuPos at, const char* caption) {
        l[LIST_TEXT].push_back(TextSpec(at, {255, 255, 255}, caption, font, page));
    };
    // The Picture label ends at y = 128, just above the bitmap at y = 130. The Switch label starts
    // at x = 564, just right of the switch spanning 500 to 560.
    label(SAMPLE_PAGE_SETUP, {500, 112, 100, 16}, "Picture");
    label(SAMPLE_PAGE_SETUP, {564, 207, 70, 16}, "Switch");
    // Every page but MAIN (which has the game's name) has its heading, as SETUP and CONTROLLER.
    const struct {
        int32_t page;
        const char* heading;
    } headings[] = {{3, "JOIN AN INTERNET GAME"}, {4, "INTERNET"}, {5, "LAN"}, {7, "JOIN A LAN GAME"}};
    // Headings sit at y = 12, slightly above SETUP's and CONTROLLER's y = 20.
    for (const auto& h : headings)
        l[LIST_TEXT].push_back(TextSpec({0, 12, 640, 24}, {255, 255, 255}, h.heading, {"verdana", 20}, h.page));
    // Labels at y = 42 sit above the combo boxes at y = 60, and Password at 252 sits above the
    // edit field at 270.
    for (int32_t page : {3, 7}) {
        label(page, {40, 42, 200, 16}, "Player name");
        label(page, {260, 42, 160, 16}, "Character");
        label(page, {440, 42, 160, 16}, "Colour");
        label(page, {260, 252, 200, 16}, "Password");
    }
    // INTERNETSTARTGAME and LANSTARTGAME (the same controls + 400): the player's name box with its
    // recent names, the character and colour lists, the password field, and the colour and
    // password labels (buttons the join flow enables and disables).
    for (const auto& [page, o] : {std::pair{3, 0}, {7, 400}}) {
        // The second page's ids are the first page's plus 400, so 800 becomes 1200 and 835 becomes
        // 1235.
        l[LIST_COMBOBOX].push_back(ComboBoxSpec({40, 60, 200, 100}, font, 800 + o, {255, 255, 255}, {0, 0, 64}, page,
                                                "Player name", 0, 1));
        l[LIST_COMBOBOX].push_back(ComboBoxSpec({260, 60, 160, 100}, font, 815 + o, {255, 255, 255}, {0, 0, 64}, page,
                                                "Character", 1, 1));
        l[LIST_COMBOBOX].push_back(ComboBoxSpec({440, 60, 160, 100}, font, 825 + o, {255, 255, 255}, {0, 0, 64}, page,
                                                "Colour", 1, 1));
        l[LIST_EDIT].push_back(EditSpec(0, {260, 270, 200, 22}, font, 835 + o, {255, 250, 1}, {0, 0, 0}, page,
                                        "Password", 1));
        for (const auto& [winId, caption] : {std::pair{830 + o, "Colour"}, {840 + o, "Password"}, {850 + o, "Refresh"}}) {
            // x = 40 + (winId - 830 - o) * 9 puts Colour, Password and Refresh at x = 40, 130 and
            // 220.
            l[LIST_BUTTON].push_back(ButtonSpec(0, {40 + (winId - 830 - o) * 9, 300, 80, 24}, caption, font, winId,
                                                {0, 0, 0}, {192, 192, 192}, -1, page, "", 1));
        }
    }
    // The join actions side by side: connect (the address of the command line), join, join as a
    // spectator.
    auto joinLabel = [](int32_t i) { return i == 0 ? "Connect" : i == 1 ? "Join Game" : "Join as Spectator"; };
    // (winId - 855) / 5 gives 0, 1 and 2 for 855, 860 and 865. It picks both the label and x = 40,
    // 230 or 420.
    for (int32_t winId : {855, 860, 865}) {
        SelfDrawnSpec s;
        s.winId = winId;
        s.page = 3;
        s.helpInfo = joinLabel(winId - 855 > 0 ? (winId - 855) / 5 : 0);
        l[LIST_TEXTBUTTON].push_back(TextButtonSpec({40 + (winId - 855) / 5 * 190, 340, 180, 24}, {200, 200, 200},
                                                    {255, 255, 0}, s.helpInfo, font, s));
    }
    // INTERNETJOINHOST and LANJOINHOST: host, list and join-by-address actions.
    for (const auto& [winId, page] : {std::pair{1000, 4}, {1010, 4}, {1020, 4}, {1100, 5}, {1110, 5}}) {
        SelfDrawnSpec s;
        s.winId = winId;
        s.page = page;
        // winId % 100 picks the label: 00 means host, 10 means list, and any other value means
        // join by address. The same value sets y = 100 + (winId % 100) * 4, giving 100, 140 and
        // 180.
        s.helpInfo = winId % 100 == 0 ? "Host a Game" : winId % 100 == 10 ? "List of Games" : "Join by Address";
        l[LIST_TEXTBUTTON].push_back(TextButtonSpec({220, 100 + (winId % 100) * 4, 200, 24}, {200, 200, 200},
                                                    {255, 255, 0}, s.helpInfo, font, s));
    }
    // LANSTARTGAME: the join actions.
    for (int32_t winId : {1255, 1260, 1265}) {
        SelfDrawnSpec s;
        s.winId = winId;
        s.page = 7;
        // Uses the same offsets as page 3 from base 1255: 1255, 1260 and 1265 give indices 0, 1
        // and 2.
        s.helpInfo = joinLabel((winId - 1255) / 5);
        l[LIST_TEXTBUTTON].push_back(TextButtonSpec({40 + (winId - 1255) / 5 * 190, 340, 180, 24}, {200, 200, 200},
                                                    {255, 255, 0}, s.helpInfo, font, s));
    }
    return spec;
}

// Builds a BMP with a 14-byte file header and a 40-byte info header, pixels given as 0x00RRGGBB
// with the vector's row 0 at the top of the image. Rows are padded to 4 bytes: stride = (width *
// bits + 31) / 32 * 4. For example, 13 pixels at 24 bits gives 343 / 32 = 10, times 4 = 40 bytes,
// of which 39 are used.
Bytes BuildBmp(int32_t width, int32_t height, int32_t bits, const std::vector<uint32_t>& pixels, bool topDown,
               const std::vector<uint32_t>& palette)
{
    const uint32_t stride = (static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31) / 32 * 4;
    // A palette is written only at 8 bits or fewer, at 4 bytes per entry.
    const uint32_t paletteBytes = bits <= 8 ? static_cast<uint32_t>(palette.size()) * 4 : 0;
    const uint32_t offset = 14 + 40 + paletteBytes;
    ByteWriter out;
    out.U8('B').U8('M').U32(offset + stride * static_cast<uint32_t>(height)).U32(0).U32(offset);
    // A negative height marks a top-down file.
    out.U32(40).I32(width).I32(topDown ? -height : height).U16(1).U16(static_cast<uint16_t>(bits)).U32(0);
    out.U32(stride * static_cast<uint32_t>(height)).U32(2835).U32(2835);
    out.U32(bits <= 8 ? static_cast<uint32_t>(palette.size()) : 0).U32(0);
    // Palette entries are written blue, green, red, zero from each 0x00RRGGBB value.
    if (bits <= 8)
        for (uint32_t c : palette)
            out.U8(static_cast<uint8_t>(c)).U8(static_cast<uint8_t>(c >> 8)).U8(static_cast<uint8_t>(c >> 16)).U8(0);
    for (int32_t i = 0; i < height; ++i) {
        // Bottom-up files store the vector's last pixel row first.
        const int32_t row = topDown ? i : height - 1 - i;
        std::vector<uint8_t> bytes(stride, 0);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if (bits == 24) {
                // 24-bit pixels are stored blue, green, red.
                bytes[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(p);
                bytes[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
                bytes[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(p >> 16);
            } else {
                // Sub-byte pixels are packed from the high bit. At 1 bit per pixel, x = 3 gets
                // shift 8 - 1 - 3 = 4, landing in bit 4 of byte 0. The value is not masked to the
                // depth.
                const uint32_t bit = static_cast<uint32_t>(x) * static_cast<uint32_t>(bits);
                bytes[bit / 8] |= static_cast<uint8_t>(p << (8 - static_cast<uint32_t>(bits) - bit % 8));
            }
        }
        out.Raw(bytes);
    }
    return out.Take();
}

// Builds a 24-bit picture filled with one colour inside a 2-pixel border.
Bytes BuildFramedPicture(int32_t width, int32_t height, uint32_t fill, uint32_t border)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = border;
    return BuildBmp(width, height, 24, pixels);
}

Bytes BuildLabelPicture(int32_t width, int32_t height, uint32_t fill, uint32_t border, uint32_t ink,
                        std::string_view text)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    auto put = [&](int32_t x, int32_t y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = colour;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
                put(x, y, border);
    // Each glyph takes 6 pixels, and the last drops its gap. "ON" is 2 * 6 - 1 = 11 wide, centred
    // in 60 at left = 24, with top = (30 - 7) / 2 = 11.
    const int32_t textWidth = static_cast<int32_t>(text.size()) * 6 - 1;
    const int32_t left = (width - textWidth) / 2, top = (height - 7) / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ')
            continue;
        // Glyph rows are 5 bits wide, with bit 0x10 the leftmost column. Spaces are skipped, not
        // looked up.
        const uint8_t* rows = plat::GlyphRows(static_cast<uint8_t>(text[i]));
        for (int32_t row = 0; row < 7; ++row)
            for (int32_t column = 0; column < 5; ++column)
                if ((rows[row] & (0x10 >> column)) != 0)
                    put(left + static_cast<int32_t>(i) * 6 + column, top + row, ink);
    }
    return BuildBmp(width, height, 24, pixels);
}

Bytes BuildSamplePicture()
{
    constexpr int32_t W = 100, H = 60;
    std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            uint32_t c = 0;
            if (y < 36) {
                // Sky from deep blue to pale near the hills.
                const uint32_t b = 150 + static_cast<uint32_t>(y) * 3, g = 60 + static_cast<uint32_t>(y) * 4;
                c = (g / 2) << 16 | g << 8 | b;
            } else {
                c = 0x2E6B2A;   // grass
            }
            // Two hills and a sun.
            const int32_t hill1 = 36 - (16 - std::abs(x - 28)) / 2, hill2 = 36 - (22 - std::abs(x - 72)) / 2;
            if (y >= std::min(hill1, hill2) && y < 36) c = 0x3C5A32;
            const int32_t dx = x - 80, dy = y - 12;
            // Draws a disc of radius 6 around (80, 12).
            if (dx * dx + dy * dy <= 36) c = 0xF8E060;
            // The border is set last so that it covers the sun and hills at the edges.
            if (x < 2 || y < 2 || x >= W - 2 || y >= H - 2) c = 0xC0C0C0;
            pixels[static_cast<size_t>(y) * W + static_cast<size_t>(x)] = c;
        }
    }
    // The game's name on the grass.
    const std::string_view name = "ULMAR 2";
    // "ULMAR 2" is 7 glyphs and 41 pixels wide, so left = (100 - 42 + 1) / 2 = 29. Rows 44 to 50
    // lie on the grass, and these fixed sizes keep every write inside the 100 x 60 picture.
    const int32_t left = (W - static_cast<int32_t>(name.size()) * 6 + 1) / 2;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ' ') continue;
        const uint8_t* rows = plat::GlyphRows(static_cast<uint8_t>(name[i]));
        for (int32_t row = 0; row < 7; ++row)
            for (int32_t column = 0; column < 5; ++column)
                if ((rows[row] & (0x10 >> column)) != 0)
                    pixels[static_cast<size_t>(44 + row) * W + static_cast<size_t>(left + static_cast<int32_t>(i) * 6 + column)] =
                        0xFFFFFF;
    }
    return BuildBmp(W, H, 24, pixels);
}

// The ON picture is green with a light green border and white text. The OFF picture is grey with
// grey text.
Bytes BuildSampleSwitch(bool on)
{
    return on ? BuildLabelPicture(60, 30, 0x1E6E28, 0x90FF90, 0xFFFFFF, "ON")
              : BuildLabelPicture(60, 30, 0x404048, 0xA0A0A0, 0xC8C8C8, "OFF");
}

// Any other id gives an empty label, which draws a bordered picture with no text.
std::string_view SampleSetupButtonLabel(int32_t winId)
{
    switch (winId) {
    case 900: return "Keyboard";
    case 910: return "Joystick";
    case 920: return "Mouse";
    case 930: return "Audio";
    case 940: return "Video";
    case 951: return "To Game";
    default: return "";
    }
}

// A lit picture turns both its border and its text yellow.
Bytes BuildSampleSetupButton(int32_t winId, bool lit)
{
    return BuildLabelPicture(80, 40, 0x303848, lit ? 0xFFFF00 : 0xC0C0C0, lit ? 0xFFFF00 : 0xFFFFFF,
                             SampleSetupButtonLabel(winId));
}

// Builds a 13 x 13 box with a black border, green inside when chosen and white otherwise.
Bytes BuildChoicePicture(bool chosen)
{
    constexpr int32_t SIDE = 13;
    return chosen ? BuildFramedPicture(SIDE, SIDE, 0x20C020, 0x000000)
                  : BuildFramedPicture(SIDE, SIDE, 0xFFFFFF, 0x000000);
}

// Writes 441 silent 16-bit mono samples at 22050 Hz, which is 20 ms. The byte rate is 44100 =
// 22050 * 2 and each block is 2 bytes. The RIFF size 36 + data counts everything after its own
// field.
Bytes BuildClickSound()
{
    constexpr uint32_t SAMPLES = 441;
    ByteWriter out;
    out.Text("RIFF").U32(36 + SAMPLES * 2).Text("WAVE");
    out.Text("fmt ").U32(16).U16(1).U16(1).U32(22050).U32(44100).U16(2).U16(16);
    out.Text("data").U32(SAMPLES * 2).Zeros(SAMPLES * 2);
    return out.Take();
}

// Writes a font count, then each font's head followed by every slot of its glyphs array, defined
// or not, as five 32-bit values.
Bytes BuildFontFile(const std::vector<FontSpec>& fonts)
{
    ByteWriter out;
    out.I32(static_cast<int32_t>(fonts.size()));
    for (const FontSpec& font : fonts) {
        out.I32(font.version).I32(font.fromResources);
        String(out, font.name);
        String(out, font.bitmapName);
        String(out, font.maskName);
        out.I32(font.defaultWidth).I32(font.height);
        for (const GlyphSpec& g : font.glyphs)
            out.I32(g.defined).I32(g.x).I32(g.y).I32(g.w).I32(g.h);
    }
    return out.Take();
}

FontSpec SampleFontSpec(std::string_view name)
{
    FontSpec font;
    font.name = std::string(name);
    font.bitmapName = "font" + std::string(name) + ".bmp";
    // Codes 32 to 127 are laid out 16 to a row from cell 0. 'A' (65) is cell 33, column 1, row 2,
    // so it sits at x = defaultWidth, y = 2 * height.
    for (int32_t code = 32; code < 128; ++code) {
        const int32_t cell = code - 32;
        font.glyphs[code] = GlyphSpec{1, (cell % 16) * font.defaultWidth, (cell / 16) * font.height,
                                      font.defaultWidth, font.height};
    }
    return font;
}

FontSpec BarFontSpec(std::string_view name, std::string_view sheet, std::string_view mask)
{
    FontSpec font;
    font.name = std::string(name);
    font.bitmapName = std::string(sheet);
    font.maskName = std::string(mask);
    font.defaultWidth = 8;
    font.height = 10;
    for (int32_t code = 32; code < 128; ++code) {
        // Codes divisible by 11 (33, 44, ... 121) are left as the spec's default entries, leaving
        // gaps in the set.
        if (code % 11 == 0)
            continue;
        const int32_t cell = code - 32;
        // Cells step 12 pixels, and widths vary from 4 to 8 by code % 5. For example, 'A' (65) is
        // 4 + 0 = 4 wide at x = 12, y = 24.
        font.glyphs[static_cast<size_t>(code)] = GlyphSpec{1, (cell % 16) * 12, (cell / 16) * 12, 4 + code % 5, 10};
    }
    return font;
}

FontSpec LetterFontSpec(std::string_view name, std::string_view sheet, std::string_view mask)
{
    FontSpec font;
    font.name = std::string(name);
    font.bitmapName = std::string(sheet);
    font.maskName = std::string(mask);
    font.defaultWidth = 6;
    font.height = 10;
    // Covers codes 32 to 126 in 12-pixel cells; space is 4 wide and every other glyph 6.
    for (int32_t code = 32; code < 127; ++code) {
        const int32_t cell = code - 32;
        font.glyphs[static_cast<size_t>(code)] = GlyphSpec{1, (cell % 16) * 12, (cell / 16) * 12, code == ' ' ? 4 : 6, 10};
    }
    return font;
}

Bytes BuildLetterSheet(const FontSpec& font, bool mask)
{
    // 16 x 6 cells of 12 pixels hold codes 32 to 127, which is 96 cells.
    constexpr int32_t WIDTH = 16 * 12, HEIGHT = 6 * 12;
    // The mask is the inverse of the sheet: a white ground with black glyphs, where the sheet is
    // black with white glyphs.
    std::vector<uint32_t> pixels(WIDTH * HEIGHT, mask ? 0x00FFFFFFu : 0u);
    // Space (32) has no pixels, so drawing starts at 33. Undefined glyphs are skipped.
    for (int32_t code = 33; code < 127; ++code) {
        const GlyphSpec& g = font.glyphs[static_cast<size_t>(code)];
        if (!g.defined)
            continue;
        const uint8_t* rows = plat::GlyphRows(static_cast<uint8_t>(code));
        for (int32_t row = 0; row < 7; ++row)
            for (int32_t column = 0; column < 5; ++column) {
                if ((rows[row] & (0x10 >> column)) == 0)
                    continue;
                // Glyphs are drawn one pixel down from the cell top. Pixels past the sheet's right
                // or bottom edge are dropped.
                const int32_t x = g.x + column, y = g.y + 1 + row;
                if (x < WIDTH && y < HEIGHT)
                    pixels[static_cast<size_t>(y) * WIDTH + static_cast<size_t>(x)] = mask ? 0u : 0x00FFFFFFu;
            }
    }
    return BuildBmp(WIDTH, HEIGHT, 24, pixels);
}

// Fills each defined glyph's whole rectangle, showing where the font places each glyph on the
// sheet.
Bytes BuildGlyphSheet(const FontSpec& font, bool mask)
{
    constexpr int32_t WIDTH = 16 * 12, HEIGHT = 6 * 12;
    std::vector<uint32_t> pixels(WIDTH * HEIGHT, mask ? 0x00FFFFFFu : 0u);
    for (const GlyphSpec& g : font.glyphs) {
        if (!g.defined)
            continue;
        for (int32_t y = g.y; y < g.y + g.h && y < HEIGHT; ++y)
            for (int32_t x = g.x; x < g.x + g.w && x < WIDTH; ++x)
                pixels[static_cast<size_t>(y) * WIDTH + static_cast<size_t>(x)] = mask ? 0u : 0x00FFFFFFu;
    }
    return BuildBmp(WIDTH, HEIGHT, 24, pixels);
}

// Sections are written in order of first appearance, each listing its entries in input order even
// when sections interleave in the input. A blank line separates sections, and repeated keys are
// written each time they occur.
Bytes BuildIniFile(const std::vector<IniEntry>& entries)
{
    std::vector<std::string> sections;
    for (const IniEntry& e : entries) {
        bool known = false;
        for (const std::string& s : sections)
            known = known || s == e.section;
        if (!known)
            sections.push_back(e.section);
    }
    std::string text;
    for (const std::string& section : sections) {
        if (!text.empty())
            text += "\n";
        text += "[" + section + "]\n";
        for (const IniEntry& e : entries) {
            if (e.section == section)
                text += e.key + "=" + e.value + "\n";
        }
    }
    return BytesOf(text);
}

Bytes SampleSettingsIni()
{
    return BuildIniFile({
        {"Audio", "Mode", "stereo"},
        {"Audio", "EffectsVolume", "248"},
        {"Audio", "SampleRate", "22khz"},
        {"System Variables", "DETAIL", "0"},
        {"System Variables", "FILTER", "2"},
        {"System Variables", "MIPMAP", "FALSE"},
        // The network engine keeps its log, RT_Log.txt, in the run folder.
        {"RTLINK", "EnableLog", "1"},
        {"RTLINK", "RtlinkPath", ".\\"},
        {"RTLINK", "LogFile", "RT_Log.txt"},
    });
}

// Spaces in the key path and value name become '^', so the first space on a line ends the name
// while values keep their spaces. Padding appends that many '~' after the last line.
Bytes BuildConfigStoreFile(const std::vector<StoreEntry>& entries, size_t padding)
{
    std::string text;
    for (const StoreEntry& e : entries) {
        std::string full = e.keyPath + "\\" + e.valueName;
        for (char& c : full) {
            if (c == ' ')
                c = '^';
        }
        text += full + " " + e.value + "\n";
    }
    text.append(padding, '~');
    return BytesOf(text);
}

// Writes zeros for the binding block and the definitions around real counts: 4 + 2460 + 16 + 4 +
// 1276 * joysticks bytes, so 2484 with none. The four player entries are -1.
Bytes BuildKeyConfigFile(uint32_t version, uint32_t joysticks)
{
    constexpr size_t BINDING_BLOCK_BYTES = 2460;
    constexpr size_t DEFINITION_BYTES = 1276;
    ByteWriter out;
    out.U32(version).Zeros(BINDING_BLOCK_BYTES);
    for (int player = 0; player < 4; ++player)
        out.I32(-1);
    out.U32(joysticks).Zeros(DEFINITION_BYTES * joysticks);
    return out.Take();
}

// When storedCount is set, it is written in place of the real number of definitions, so the count
// can disagree with what follows.
Bytes BuildKeyConfig(const KeyConfigSpec& shape)
{
    ByteWriter out;
    out.U32(shape.version);
    const Bytes block = BuildInputBlock(shape.block);
    out.Raw(std::span<const uint8_t>(block.data(), block.size()));
    for (int32_t j : shape.playerJoystick)
        out.I32(j);
    out.U32(shape.storedCount.value_or(static_cast<uint32_t>(shape.definitions.size())));
    for (const DeviceDefinitionSpec& def : shape.definitions) {
        const Bytes bytes = BuildDeviceDefinition(def);
        out.Raw(std::span<const uint8_t>(bytes.data(), bytes.size()));
    }
    return out.Take();
}

namespace {

// WrongMagic replaces the character at index 5, so the magic must be at least 6 characters long;
// both callers pass 6.
void DefaultsHead(ByteWriter& out, std::string_view magic, DefaultsFlaw flaw)
{
    std::string m(magic);
    if (flaw == DefaultsFlaw::WrongMagic)
        m[5] = '?';
    out.Text(m).U32(flaw == DefaultsFlaw::Version2 ? 2 : 1);
}

}  // namespace

Bytes BuildKeyboardDefaultsFile(const KeyboardDefaultsSpec& shape, DefaultsFlaw flaw)
{
    ByteWriter out;
    DefaultsHead(out, "JXKBRD", flaw);
    for (int32_t f : shape.keyFunction)
        out.I32(f);
    for (int32_t p : shape.keyPlayer)
        out.I32(p);
    return out.Take();
}

Bytes BuildMouseDefaultsFile(const MouseDefaultsSpec& shape, DefaultsFlaw flaw)
{
    ByteWriter out;
    DefaultsHead(out, "JXMOUS", flaw);
    // Writes five single bytes before the 32-bit button functions.
    out.U8(shape.xUse).U8(shape.yUse).U8(shape.lookDirection).U8(shape.xActive).U8(shape.yActive);
    for (int32_t f : shape.buttons)
        out.I32(f);
    return out.Take();
}

// Keys listed in DEFAULT_KEYS take their function, with a later entry for the same scan code
// overwriting an earlier one. Every other key keeps the spec's default.
KeyboardDefaultsSpec StandardKeyboardDefaults()
{
    KeyboardDefaultsSpec shape;
    for (const DefaultKeyBinding& key : DEFAULT_KEYS)
        shape.keyFunction[key.scanCode] = key.function;
    return shape;
}

}  // namespace datagen
