// launcher_files.h -- writers of the files the start-up shell and the launcher read: level-set
// files with their trailer, compiled menu files, bitmap font files, settings and store texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// ---- Compiled menu files ----------------------------------------------------------------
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
    // Counts written for the fifteen control lists; no records follow, so only zero counts make
    // a whole file (others serve refusal tests).
    std::array<int32_t, 15> listCounts{};
};

Bytes BuildMenuFile(const MenuFileSpec& spec);
// The pages the start-up shell goes to, and a set background colour.
MenuFileSpec SampleMenuFileSpec();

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

}  // namespace datagen
