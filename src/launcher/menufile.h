// menufile.h -- the launcher's compiled menu file (page names, system colours, control lists)
// and its bitmap font file, read with every count and length checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plat { struct Window; }

inline constexpr int32_t MENU_FILE_VERSION = 105;
inline constexpr int32_t FONT_FILE_VERSION = 4;
inline constexpr int32_t MENU_MAX_PAGES = 255;
inline constexpr int32_t MENU_SYSTEM_COLOURS = 25;
inline constexpr int32_t MENU_CONTROL_LISTS = 15;
inline constexpr int32_t MENU_MAX_STRING = 511;     // characters, without the terminator
inline constexpr int32_t FONT_GLYPHS = 256;
inline constexpr int32_t MENU_PAGE_RETURN = 0;
inline constexpr int32_t MENU_PAGE_MAIN = 1;

// A system colour element: the host's value saved while the launcher window lives, the file's
// colour (0x00BBGGRR) and whether the file sets it.
struct MenuSystemColour {
    uint32_t saved = 0;
    uint32_t colour = 0;
    int32_t set = 0;
};

// The launcher's page description. An empty string in the file is an absent one (empty here).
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
    std::array<plat::Window*, MENU_MAX_PAGES> tooltips{};   // none: headless pages have no tips
    std::array<MenuSystemColour, MENU_SYSTEM_COLOURS> systemColours{};
    int32_t inputOn = 0;
    // The fifteen control lists hold no controls: a file whose lists are not empty is refused.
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
    std::array<GlyphCell, FONT_GLYPHS> glyphs{};
    BitmapFont* next = nullptr;
};

// Reads the menu file at path (a stored path): null when it cannot be opened, is cut short, has
// a page-name count outside 0..255, a string over 511 characters, or controls in its lists. A
// version other than expectedVersion shows "Incorrect file read, Ulmar2 file(s) may be
// corrupted!" and reading goes on. Input is on in the set returned.
MenuSet* LoadMenuFile(const char* path, int32_t expectedVersion);
void FreeMenuSet(MenuSet* set);

// Reads every font of the font file: the first font, or null when the file cannot be opened,
// holds no font or is malformed. A font version other than 4 shows "Incorrect FontBMP version
// number!" and reading goes on.
BitmapFont* LoadFontFile(const char* path);
void FreeFontFile(BitmapFont* first);
