// menufile.h -- the launcher's compiled menu file (page names, system colours, fifteen control
// lists) and its bitmap font file: the records in memory and their readers and writers, with
// every count, length, page and action checked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/draw.h"

namespace plat { struct Window; }

inline constexpr int32_t MENU_FILE_VERSION = 105;
inline constexpr int32_t FONT_FILE_VERSION = 4;
inline constexpr int32_t MENU_MAX_PAGES = 255;
inline constexpr int32_t MENU_MIN_PAGES = 2;        // RETURN and MAIN
inline constexpr int32_t MENU_SYSTEM_COLOURS = 25;
inline constexpr int32_t MENU_CONTROL_LISTS = 15;
inline constexpr int32_t MENU_MAX_STRING = 511;     // characters, without the terminator
inline constexpr int32_t FONT_GLYPHS = 256;
// The longest menu or font file read: a full menu file (255 pages, every list) is well under a
// megabyte, a font about 5 KB; a longer file is refused, naming it, before any of it is read.
inline constexpr uint64_t MENU_FILE_MAX_BYTES = 4ull * 1024 * 1024;
inline constexpr int32_t MENU_PAGE_RETURN = 0;
inline constexpr int32_t MENU_PAGE_MAIN = 1;

// ---- Shared field groups --------------------------------------------------------------------
struct MenuPosition {
    int32_t x = 0, y = 0, w = 0, h = 0;   // design pixels
};
// RED GREEN BLUE; -1 in red means no colour.
struct MenuColour {
    int32_t r = -1, g = -1, b = -1;
    bool Present() const { return r >= 0; }
    uint32_t Word() const { return plat::Rgb(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b)); }
};
// Face name, height, current height; the font is made on reading.
struct MenuFontBlock {
    std::string face;
    int32_t height = 0;
    int32_t currentHeight = 0;
    plat::Font font;
};
// A loaded bitmap (none: nothing loaded).
struct DibRecord {
    std::shared_ptr<plat::Surface> image;
    bool Loaded() const { return image != nullptr; }
};
void FreeDib(DibRecord& dib);

// ---- The fifteen record kinds, in file field order ----------------------------------------
struct ListBoxRecord {
    MenuPosition pos;
    MenuFontBlock font;
    int32_t winId = 0;
    MenuColour colour, back;
    int32_t page = 0;
    std::string tooltip;
    int32_t enableFlag = 0;
    plat::Window* window = nullptr;
    plat::Brush brush;
};

inline constexpr int32_t BUTTON_PUSH = 0;
inline constexpr int32_t BUTTON_RADIO = 1;
inline constexpr int32_t BUTTON_CHECK = 2;
struct ButtonRecord {
    int32_t kind = 0;
    MenuPosition pos;
    std::string caption;
    MenuFontBlock font;
    int32_t winId = 0;
    MenuColour colour, back;
    int32_t menuAction = -1;
    int32_t page = 0;
    std::string tooltip;
    int32_t enableFlag = 0;
    plat::Window* window = nullptr;
    plat::Brush brush;
};

struct ComboBoxRecord {
    MenuPosition pos;
    MenuFontBlock font;
    int32_t winId = 0;
    MenuColour colour, back;
    int32_t page = 0;
    std::string tooltip;
    int32_t dropList = 0;
    int32_t enableFlag = 0;
    plat::Window* window = nullptr;
    plat::Brush brush;
};

struct TButtonRecord {
    MenuPosition pos;
    MenuPosition hit;
    std::string normalMap, highlightMap, normalMask, helpInfo, sound, clickSound;
    int32_t winId = 0, keyUpId = 0, keyDownId = 0, clickMessage = 0, menuAction = -1, page = 0;
    int32_t tooltipId = -1;
    std::string tooltip;
    int32_t enableFlag = 0;
    DibRecord normal, highlight, mask;
    int32_t highlighted = 0;
};

struct TextRecord {
    MenuPosition pos;
    MenuColour colour;
    std::string caption;
    MenuFontBlock font;
    int32_t page = 0;
};

struct BackgroundRecord {
    std::string mapName;
    int32_t zero = 0;
    DibRecord bitmap;
};

struct HelpLineRecord {
    MenuPosition rect;   // XPOSBORDER, YPOSBORDER, WIDTHBORDER, HEIGHTBORDER
    MenuColour colour, back;
    MenuFontBlock font;
    int32_t page = 0;
    std::string text;    // at most 511 characters
};

struct FTextRecord {
    MenuPosition pos;
    std::string caption, fontName;
    int32_t page = 0;
};

struct FTextButtonRecord {
    std::string unused;
    MenuPosition pos;    // WIDTH and HEIGHT: one character cell
    MenuPosition hit;
    std::string caption, normalFont, highlightFont, helpInfo, sound, clickSound;
    int32_t winId = 0, keyUpId = 0, keyDownId = 0, clickMessage = 0, menuAction = -1, page = 0;
    int32_t tooltipId = -1;
    std::string tooltip;
    int32_t enableFlag = 0;
    int32_t highlighted = 0;
    std::array<std::shared_ptr<plat::Surface>, 2> images;   // normal, highlighted
};

struct TextButtonRecord {
    MenuPosition pos;
    MenuColour colour, highlightColour;
    std::string caption;
    MenuFontBlock font;
    std::string helpInfo;
    int32_t winId = 0, keyUpId = 0, keyDownId = 0, clickMessage = 0;
    std::string sound, clickSound;
    int32_t menuAction = -1, page = 0, tooltipId = -1;
    std::string tooltip;
    int32_t enableFlag = 0;
    int32_t highlighted = 0;
};

struct BitmapRecord {
    MenuPosition pos;
    std::string mapName, maskName;
    int32_t page = 0;
    DibRecord bitmap, mask;
};

struct OnOffButtonRecord {
    MenuPosition pos;
    int32_t winId = 0, keyUpId = 0, keyDownId = 0;
    std::string normalMap, normalMask, highlightMap, highlightMask;
    std::string sound, clickSound, helpInfo;
    int32_t clickMessage = 0, page = 0, tooltipId = -1;
    std::string tooltip;
    int32_t enableFlag = 0;
    DibRecord normal, normalMaskBitmap, highlight, highlightMaskBitmap;
    int32_t currentState = 0;
    int32_t highlighted = 0;
};

inline constexpr int32_t EDIT_PLAIN = 1;        // EDIT
inline constexpr int32_t EDIT_HORIZONTAL = 0;   // HEDIT: scrolls horizontally
struct EditRecord {
    int32_t editKind = EDIT_PLAIN;
    MenuPosition pos;
    MenuFontBlock font;
    int32_t winId = 0;
    MenuColour colour, back;
    int32_t page = 0;
    std::string tooltip;
    int32_t enableFlag = 0;
    plat::Window* window = nullptr;
    plat::Brush brush;
};

struct ListViewRecord {
    MenuPosition pos;
    MenuFontBlock font;
    int32_t winId = 0;
    MenuColour colour, back;
    int32_t page = 0;
    std::string tooltip;
    int32_t enableFlag = 0;
    plat::Window* window = nullptr;
};

struct RecBoxRecord {
    MenuPosition pos;
    MenuColour colour;
    int32_t page = 0;
    plat::Brush brush;
    plat::Pen pen;
};

// A system colour element: the host's value saved while the launcher window lives, the file's
// colour (0x00BBGGRR) and whether the file sets it.
struct MenuSystemColour {
    uint32_t saved = 0;
    uint32_t colour = 0;
    int32_t set = 0;
};

// The launcher's page description. An empty string in the file is an absent one (empty here).
// Lists keep file order; BACKGROUND and HELPLINE keep only their first record.
struct MenuSet {
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t designWidth = 0;
    int32_t designHeight = 0;
    std::array<std::string, MENU_MAX_PAGES> pageNames;   // 0 "RETURN", 1 "MAIN"
    int32_t pageNameCount = 0;
    int32_t bitmapsFromResources = 0;
    int32_t stackBase = 0;
    std::array<int32_t, MENU_MAX_PAGES> pageStack{};
    int32_t stackDepth = 0;
    std::array<plat::Window*, MENU_MAX_PAGES> tooltips{};
    std::array<MenuSystemColour, MENU_SYSTEM_COLOURS> systemColours{};
    int32_t inputOn = 0;
    // The fifteen control lists, in file order.
    std::vector<ListBoxRecord> listBoxes;
    std::vector<ButtonRecord> buttons;
    std::vector<ComboBoxRecord> comboBoxes;
    std::vector<TButtonRecord> tButtons;
    std::vector<TextRecord> texts;
    std::vector<BackgroundRecord> backgrounds;   // at most one
    std::vector<HelpLineRecord> helpLines;       // at most one
    std::vector<FTextRecord> fTexts;
    std::vector<FTextButtonRecord> fTextButtons;
    std::vector<TextButtonRecord> textButtons;
    std::vector<BitmapRecord> bitmaps;
    std::vector<OnOffButtonRecord> onOffButtons;
    std::vector<EditRecord> edits;
    std::vector<ListViewRecord> listViews;
    std::vector<RecBoxRecord> recBoxes;
};

struct GlyphCell {
    int32_t defined = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// One bitmap font; fonts are chained in file order.
struct BitmapFont {
    int32_t fromResources = 0;
    std::string name;
    std::string bitmapName;
    std::string maskName;
    int32_t defaultWidth = 0;
    int32_t height = 0;
    DibRecord bitmap, mask;
    std::array<GlyphCell, FONT_GLYPHS> glyphs{};
    BitmapFont* next = nullptr;
};

// ---- The stream both files are read from and written to ------------------------------------
// Read mode takes bytes (the first read that does not fit fails the stream and every later read
// answers zero); write mode appends the same layout.
class MenuStream {
public:
    explicit MenuStream(std::span<const uint8_t> bytes) : m_in(bytes), m_writing(false) {}
    MenuStream() : m_writing(true) {}
    bool Writing() const { return m_writing; }
    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    bool AtEnd() const { return !m_writing && m_at == m_in.size(); }
    const std::vector<uint8_t>& Written() const { return m_out; }
    void Int(int32_t& value);
    friend void SerializeBytes(MenuStream& stream, uint8_t* bytes, size_t count);
    friend void SerializeString(MenuStream& stream, std::string& text);

private:
    std::span<const uint8_t> m_in;
    std::vector<uint8_t> m_out;
    size_t m_at = 0;
    bool m_writing;
    bool m_ok = true;
};

// Bytes as they stand.
void SerializeBytes(MenuStream& stream, uint8_t* bytes, size_t count);
// Up to and including a terminator; at most 511 characters (a longer one fails the stream).
void SerializeString(MenuStream& stream, std::string& text);
// The whole set after the version word; on reading, refuses what does not parse (see
// LoadMenuFile) and makes the fonts, brushes and pens.
bool SerializeMenuSet(MenuStream& stream, MenuSet& set);
// One font after its version word; on reading, loads its sheet and mask.
bool SerializeFont(MenuStream& stream, BitmapFont& font);

// ---- Loading ----------------------------------------------------------------------------------
// Reads the menu file at path (a stored path). Null when it cannot be opened or is refused: a
// page-name count outside 2..255, a string over 511 characters, a control page outside the pages,
// a MENUACTION outside -1..count - 1, a file ending inside a record, a font block whose font
// cannot be made ("unable to get font handle in line 1." titled "ERROR"). A file ending where a
// list begins leaves the remaining lists empty. A version other than expectedVersion shows
// "Incorrect file read, Ulmar2 file(s) may be corrupted!" and reading goes on. Input is on.
MenuSet* LoadMenuFile(const char* path, int32_t expectedVersion);
MenuSet* ReadMenuSetFromBytes(std::span<const uint8_t> bytes, int32_t expectedVersion);
// True when the last menu file read was refused for a font that could not be made: its own box
// has been shown, and the start ends (exit code 1) without another.
bool MenuFileFontFailed();
void FreeMenuSet(MenuSet* set);
// The file's bytes of a set (write mode): version word first.
std::vector<uint8_t> WriteMenuSet(MenuSet& set, int32_t version);

// Reads every font of the font file: the first font, or null when the file cannot be opened,
// holds no font or is malformed. A font version other than 4 shows "Incorrect FontBMP version
// number!" and reading goes on.
BitmapFont* LoadFontFile(const char* path);
// Why the last LoadMenuFile or LoadFontFile answered null: the file as named and what is wrong
// with it (say "data\single.mnu: not a readable menu file"), also written to stderr; empty
// after a load that worked.
const std::string& MenuLoadProblem();
BitmapFont* ReadFontsFromBytes(std::span<const uint8_t> bytes);
void FreeFontFile(BitmapFont* first);
std::vector<uint8_t> WriteFonts(BitmapFont* first);

// Frees the record, then loads the bitmap: with fromResources the name loses anything up to a
// ':', up to the last '\' and from the last '.', and is resource name n, the game tree's
// "res\n.bmp"; without it the name is a file. 1 when loaded.
int32_t LoadResourceBitmap(const std::string& name, DibRecord& dib, int32_t fromResources);
