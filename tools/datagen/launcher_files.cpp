// launcher_files.cpp -- level-set trailers, menu and font files, settings and store texts.
#include "datagen/launcher_files.h"

namespace datagen {

namespace {

void String(ByteWriter& out, std::string_view text)
{
    out.Text(text).U8(0);
}

}  // namespace

std::array<uint8_t, LEVEL_SET_TRAILER_TEXT> ScrambleTrailerText(std::string_view text)
{
    std::array<uint8_t, LEVEL_SET_TRAILER_TEXT> field{};
    for (size_t i = 0; i < field.size(); ++i) {
        uint8_t plain = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
        field[i] = static_cast<uint8_t>(plain ^ (0x5A + i));
    }
    return field;
}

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
    for (int32_t count : spec.listCounts)
        out.I32(count);
    return out.Take();
}

MenuFileSpec SampleMenuFileSpec()
{
    MenuFileSpec spec;
    spec.pageNames = {"RETURN",      "MAIN",        "CONTROLLER", "INTERNETSTARTGAME",
                      "INTERNETJOINHOST", "LANJOINHOST"};
    constexpr size_t BUTTON_FACE = 15;   // system colour element of button faces
    spec.colours[BUTTON_FACE] = 0x00202020;
    spec.colourSet[BUTTON_FACE] = 1;
    return spec;
}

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
    for (int32_t code = 32; code < 128; ++code) {
        const int32_t cell = code - 32;
        font.glyphs[code] = GlyphSpec{1, (cell % 16) * font.defaultWidth, (cell / 16) * font.height,
                                      font.defaultWidth, font.height};
    }
    return font;
}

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
    });
}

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

}  // namespace datagen
