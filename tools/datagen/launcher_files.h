// launcher_files.h -- writers of the files the start-up shell and the launcher read: level-set
// files with their trailer, compiled menu files, bitmap font files, settings and store texts.
#pragma once

#include <array>
#include <optional>
#include <variant>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datagen/input_files.h"
#include "datagen/writer.h"

namespace datagen {

// ---- Level-set files --------------------------------------------------------------------
// The trailer: u16 marker, u8 length of each text, two 21-byte text fields stored scrambled.
inline constexpr size_t LEVEL_SET_TRAILER_BYTES = 46;
inline constexpr uint16_t LEVEL_SET_TRAILER_MARKER = 0xEAEA;
inline constexpr size_t LEVEL_SET_TRAILER_TEXT = 21;

// A text field of the trailer: each byte exclusive-or 0x5A plus its position, zero-padded to
// 21 bytes (longer texts are cut). Unscrambling is the same operation.
std::array<uint8_t, LEVEL_SET_TRAILER_TEXT> ScrambleTrailerText(std::string_view text);

// The data image, then the trailer when asked for.
Bytes BuildLevelSetFile(const Bytes& image, bool withTrailer, std::string_view text1 = "Ulmar 2",
                        std::string_view text2 = "Sample level set");

// A multiplayer level set (".lsm"): a data image whose levels carry these names, with the
// trailer.
Bytes BuildNamedLevelSet(const std::vector<std::string>& levelNames);

// ---- Compiled menu files ----------------------------------------------------------------
// A record is its fields in file order: ints and strings.
using MenuField = std::variant<int32_t, std::string>;
struct MenuRecordSpec {
    std::vector<MenuField> fields;
};

// The fifteen lists, in file order.
enum MenuList : size_t {
    LIST_LISTBOX, LIST_BUTTON, LIST_COMBOBOX, LIST_TBUTTON, LIST_TEXT, LIST_BACKGROUND,
    LIST_HELPLINE, LIST_FTEXT, LIST_FTEXTBUTTON, LIST_TEXTBUTTON, LIST_BITMAP, LIST_ONOFFBUTTON,
    LIST_EDIT, LIST_LISTVIEW, LIST_RECBOX,
};

struct MenuFileSpec {
    int32_t version = 105;
    int32_t clientWidth = 632;
    int32_t clientHeight = 453;
    int32_t designWidth = 640;
    int32_t designHeight = 480;
    std::vector<std::string> pageNames = {"RETURN", "MAIN"};
    int32_t bitmapsFromResources = 1;
    int32_t stackBase = 1;
    std::array<uint32_t, 25> colours{};   // 0x00BBGGRR
    std::array<int32_t, 25> colourSet{};
    std::array<std::vector<MenuRecordSpec>, 15> lists;
    // A count written in place of a list's own (its records still follow).
    std::array<std::optional<int32_t>, 15> listCounts{};
    // Lists written: the file ends after this many (15: all).
    size_t listsWritten = 15;
};

Bytes BuildMenuFile(const MenuFileSpec& spec);

// Field groups.
struct MenuPos {
    int32_t x = 0, y = 0, w = 0, h = 0;
};
struct MenuRgb {
    int32_t r = -1, g = -1, b = -1;
};
struct MenuFontSpec {
    std::string face = "verdana";
    int32_t height = 12;
};

// One maker per record kind, the fields in file order.
MenuRecordSpec ListBoxSpec(MenuPos pos, MenuFontSpec font, int32_t winId, MenuRgb colour, MenuRgb back, int32_t page,
                           std::string tooltip, int32_t enable);
MenuRecordSpec ButtonSpec(int32_t kind, MenuPos pos, std::string caption, MenuFontSpec font, int32_t winId, MenuRgb colour,
                          MenuRgb back, int32_t menuAction, int32_t page, std::string tooltip, int32_t enable);
MenuRecordSpec ComboBoxSpec(MenuPos pos, MenuFontSpec font, int32_t winId, MenuRgb colour, MenuRgb back, int32_t page,
                            std::string tooltip, int32_t dropList, int32_t enable);
struct SelfDrawnSpec {   // the fields the self-drawn buttons share
    int32_t winId = 0, keyUpId = 0, keyDownId = 0, clickMessage = 0, menuAction = -1, page = 1, tooltipId = -1;
    std::string helpInfo, sound, clickSound, tooltip;
    int32_t enable = 1;
};
MenuRecordSpec TButtonSpec(MenuPos pos, MenuPos hit, std::string normalMap, std::string highlightMap,
                           std::string normalMask, const SelfDrawnSpec& s);
MenuRecordSpec TextSpec(MenuPos pos, MenuRgb colour, std::string caption, MenuFontSpec font, int32_t page);
MenuRecordSpec BackgroundSpec(std::string mapName);
MenuRecordSpec HelpLineSpec(MenuPos rect, MenuRgb colour, MenuRgb back, MenuFontSpec font, int32_t page);
MenuRecordSpec FTextSpec(MenuPos pos, std::string caption, std::string fontName, int32_t page);
MenuRecordSpec FTextButtonSpec(MenuPos cell, MenuPos hit, std::string caption, std::string normalFont,
                               std::string highlightFont, const SelfDrawnSpec& s);
MenuRecordSpec TextButtonSpec(MenuPos pos, MenuRgb colour, MenuRgb highlight, std::string caption, MenuFontSpec font,
                              const SelfDrawnSpec& s);
MenuRecordSpec BitmapSpec(MenuPos pos, std::string mapName, std::string maskName, int32_t page);
MenuRecordSpec OnOffButtonSpec(MenuPos pos, std::string normalMap, std::string normalMask, std::string highlightMap,
                               std::string highlightMask, const SelfDrawnSpec& s);
MenuRecordSpec EditSpec(int32_t editKind, MenuPos pos, MenuFontSpec font, int32_t winId, MenuRgb colour, MenuRgb back,
                        int32_t page, std::string tooltip, int32_t enable);
MenuRecordSpec ListViewSpec(MenuPos pos, MenuFontSpec font, int32_t winId, MenuRgb colour, MenuRgb back, int32_t page,
                            std::string tooltip, int32_t enable);
MenuRecordSpec RecBoxSpec(MenuPos pos, MenuRgb colour, int32_t page);

// One record of every kind on page 1, every field distinct (round trips).
MenuFileSpec EveryKindMenuFileSpec();
// The sample launcher: the pages the shell goes to (MAIN, SETUP, CONTROLLER, the join and start
// pages), every control kind, the shell's action WINIDs and the network pages' controls.
MenuFileSpec SampleMenuFileSpec();
// Page indices of the sample.
inline constexpr int32_t SAMPLE_PAGE_CONTROLLER = 2;
inline constexpr int32_t SAMPLE_PAGE_SETUP = 6;
inline constexpr int32_t SAMPLE_START_WINID = 700;
inline constexpr int32_t SAMPLE_SETUP_WINID = 600;
inline constexpr int32_t SAMPLE_RETURN_WINID = 601;

// ---- Bitmaps ----------------------------------------------------------------------------
// A bitmap file of pixels (0x00RRGGBB, rows from the top): 24-bit, or 1-, 4- or 8-bit with the
// palette given (pixels then hold palette indices); bottom-up unless topDown.
Bytes BuildBmp(int32_t width, int32_t height, int32_t bits, const std::vector<uint32_t>& pixels, bool topDown = false,
               const std::vector<uint32_t>& palette = {});
// A glyph sheet drawn in code for FontSpec glyphs: each defined glyph a white bar on black;
// its mask black under the bar, white elsewhere.
Bytes BuildGlyphSheet(const struct FontSpec& font, bool mask);
// A picture of one colour with a border of another.
Bytes BuildFramedPicture(int32_t width, int32_t height, uint32_t fill, uint32_t border);
// A framed picture with a line of text in its middle, in 5 x 7 letters of the ink colour.
Bytes BuildLabelPicture(int32_t width, int32_t height, uint32_t fill, uint32_t border, uint32_t ink,
                        std::string_view text);
// The sample Setup page's picture (a small scene under a sky, "res/142.bmp") and its switch's two
// pictures ("res/switchoff.bmp", on: "res/switchon.bmp"), each saying its state.
Bytes BuildSamplePicture();
Bytes BuildSampleSwitch(bool on);
// The sample launcher's setup buttons (900, 910, 920, 930, 940, 951): their labels and pictures
// ("setup900.bmp", lit: "setup900h.bmp").
std::string_view SampleSetupButtonLabel(int32_t winId);
Bytes BuildSampleSetupButton(int32_t winId, bool lit);
// The 13 x 13 row pictures of the arena weapons list: a box, filled when chosen.
Bytes BuildChoicePicture(bool chosen);
// A short silent PCM wave file.
Bytes BuildClickSound();

// ---- Bitmap font files ------------------------------------------------------------------
struct GlyphSpec {
    int32_t defined = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

struct FontSpec {
    int32_t version = 4;
    int32_t fromResources = 1;
    std::string name = "Small";
    std::string bitmapName = "fontsmall.bmp";
    std::string maskName;
    int32_t defaultWidth = 8;
    int32_t height = 12;
    std::array<GlyphSpec, 256> glyphs{};
};

Bytes BuildFontFile(const std::vector<FontSpec>& fonts);
// A font whose printable characters 32..127 sit in a sheet of 16 cells a row.
FontSpec SampleFontSpec(std::string_view name);
// The bar font: glyph c of 32..127 is a bar 4 + (c mod 5) pixels wide and 10 high in a cell of
// 12 x 12 (16 cells a row); codes divisible by 11 have no glyph. Default width 8, height 10.
FontSpec BarFontSpec(std::string_view name, std::string_view sheet, std::string_view mask);
// The letter font of the sample launcher: every character 32..126 a readable 5 x 7 letter (one
// pixel above, two below, one to its right: 6 x 10) in a cell of 12 x 12, 16 cells a row; a blank
// is 4 wide. Default width 6, height 10.
FontSpec LetterFontSpec(std::string_view name, std::string_view sheet, std::string_view mask);
// Its sheet: white letters on black; its mask: black under each letter's pixels, white elsewhere.
Bytes BuildLetterSheet(const FontSpec& font, bool mask);

// ---- Settings and store texts -----------------------------------------------------------
struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};
// Sections in the order they first appear, each entry "key=value".
Bytes BuildIniFile(const std::vector<IniEntry>& entries);
// The sample tree's "./ulmar2.ini".
Bytes SampleSettingsIni();

struct StoreEntry {
    std::string keyPath;     // "Brellan\\Ulmar"
    std::string valueName;   // "Driver"
    std::string value;
};
// "data\config.vrd": one "keypath\name value" line each, blanks of the name written as '^', then
// padding characters when asked for.
Bytes BuildConfigStoreFile(const std::vector<StoreEntry>& entries, size_t padding = 0);

// ---- Key maps ---------------------------------------------------------------------------
// A key map of that version: zeroed bindings, no joystick given to any player, then `joysticks`
// zeroed joystick definitions.
Bytes BuildKeyConfigFile(uint32_t version, uint32_t joysticks);

// A key map of sound parts: the binding block, the player-to-joystick map and the definitions;
// the stored joystick count is the definitions' unless given.
struct KeyConfigSpec {
    uint32_t version = 202;
    InputBlockSpec block;
    std::array<int32_t, 4> playerJoystick{-1, -1, -1, -1};
    std::vector<DeviceDefinitionSpec> definitions;
    std::optional<uint32_t> storedCount;
};
Bytes BuildKeyConfig(const KeyConfigSpec& shape);

// ---- Keyboard and mouse defaults files ("JXKBRD", 2,058 bytes; "JXMOUS", 31 bytes) ----------
enum class DefaultsFlaw { None, WrongMagic, Version2 };
// Scan code to function (62 none) and to player.
struct KeyboardDefaultsSpec {
    std::array<int32_t, 256> keyFunction;
    std::array<int32_t, 256> keyPlayer{};
    KeyboardDefaultsSpec() { keyFunction.fill(62); }
};
Bytes BuildKeyboardDefaultsFile(const KeyboardDefaultsSpec& shape, DefaultsFlaw flaw = DefaultsFlaw::None);
struct MouseDefaultsSpec {
    uint8_t xUse = 0;              // rotate
    uint8_t yUse = 1;              // look
    uint8_t lookDirection = 0xFF;  // forward looks down
    uint8_t xActive = 1;
    uint8_t yActive = 1;
    std::array<int32_t, 4> buttons{6, 5, 62, 62};
};
Bytes BuildMouseDefaultsFile(const MouseDefaultsSpec& shape, DefaultsFlaw flaw = DefaultsFlaw::None);
// The keyboard's default bindings, as a fresh install has them.
KeyboardDefaultsSpec StandardKeyboardDefaults();

}  // namespace datagen
