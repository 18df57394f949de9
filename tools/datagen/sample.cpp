// sample.cpp -- the sample data tree: one writer per file, in a table.
#include "datagen/sample.h"

#include <cstring>

#include "datagen/cartridge.h"
#include "datagen/fonts.h"
#include "datagen/launcher_files.h"
#include "datagen/tables.h"
#include "datagen/textures.h"

namespace datagen {

namespace {

Bytes SampleMenuFile()
{
    return BuildMenuFile(SampleMenuFileSpec());
}

FontSpec SampleSmallFont() { return BarFontSpec("Small", "fontsmall.bmp", "fontsmallmask.bmp"); }
FontSpec SampleLargeFont() { return BarFontSpec("Large", "fontlarge.bmp", ""); }

Bytes SampleFontFile()
{
    return BuildFontFile({SampleSmallFont(), SampleLargeFont()});
}

Bytes SmallSheet() { return BuildGlyphSheet(SampleSmallFont(), false); }
Bytes SmallMask() { return BuildGlyphSheet(SampleSmallFont(), true); }
Bytes LargeSheet() { return BuildGlyphSheet(SampleLargeFont(), false); }
// Launcher bitmap (121: black shows the button face), page background (122), button picture
// (123) and the start-up picture (134).
Bytes LauncherBitmap() { return BuildFramedPicture(64, 48, 0x000000, 0x808080); }
Bytes PageBackground() { return BuildFramedPicture(160, 120, 0x101840, 0x4060C0); }
Bytes ButtonPicture() { return BuildFramedPicture(40, 20, 0x206020, 0xC0E0C0); }
Bytes SplashPicture() { return BuildFramedPicture(80, 60, 0x602020, 0xE0C0C0); }

Bytes EmptyFile()
{
    return {};
}

int32_t ReadI32(const Bytes& bytes, size_t at)
{
    int32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The root table again with one entry replaced: entries are offset tables or plain records
// whose offsets count from their own first byte, so they move as they are.
Bytes ReplaceRootEntry(const Bytes& image, int32_t entry, const OffsetTableWriter& replacement)
{
    const int32_t count = ReadI32(image, 0);
    OffsetTableWriter root;
    for (int32_t i = 0; i < count; ++i) {
        if (i == entry) {
            root.Add(replacement);
            continue;
        }
        const size_t first = static_cast<size_t>(ReadI32(image, 4 + 4 * static_cast<size_t>(i)));
        const size_t end = static_cast<size_t>(ReadI32(image, 8 + 4 * static_cast<size_t>(i)));
        root.Add(std::span<const uint8_t>(image.data() + first, end - first));
    }
    return root.Build();
}

struct SampleFile {
    const char* path;   // below the tree's root
    Bytes (*build)();
};

constexpr SampleFile SAMPLE_FILES[] = {
    {"data/Ombrivale.lss", BuildSampleDataImage},
    {"ulmar2.ini", SampleSettingsIni},
    {"data/single.mnu", SampleMenuFile},
    {"data/singleItalian.mnu", SampleMenuFile},
    {"data/singleSpanish.mnu", SampleMenuFile},
    {"data/singleFrench.mnu", SampleMenuFile},
    {"data/fontbmp.bmf", SampleFontFile},
    {"res/fontsmall.bmp", SmallSheet},
    {"res/fontsmallmask.bmp", SmallMask},
    {"res/fontlarge.bmp", LargeSheet},
    {"res/121.bmp", LauncherBitmap},
    {"res/122.bmp", PageBackground},
    {"res/123.bmp", ButtonPicture},
    {"res/134.bmp", SplashPicture},
    {"sounds/ClickSound.wav", BuildClickSound},
    // Empty effect banks: the 11 kHz coded, 11 kHz plain and 22 kHz coded sample banks.
    {"data/q5snd.11c", EmptyFile},
    {"data/q5snd.11k", EmptyFile},
    {"data/q5snd.22c", EmptyFile},
};

}  // namespace

Bytes BuildSampleDataImage()
{
    // The cartridge index lies at byte 0 of the image: one empty level and the 2-D drawing's
    // picture sets (fonts, digits, meter frame, title picture) under their type keys.
    CartridgeSpec spec;
    spec.levels.push_back(LevelSpec{});
    const std::vector<PictureSetEntry> pictures = SamplePictureSets();
    std::vector<Bytes> sets;
    for (const PictureSetEntry& p : pictures) {
        spec.graphicsetTypes.push_back(p.type);
        spec.pictureSetTiles.push_back(static_cast<uint16_t>(p.set[0] << 8 | p.set[1]));
        sets.push_back(p.set);
    }
    return ReplaceRootEntry(CartridgeWriter(spec).Build(), ROOT_PICTURE_SETS, PictureSetsIndex(sets));
}

bool WriteSampleTree(const std::string& dir)
{
    for (const SampleFile& file : SAMPLE_FILES) {
        if (!WriteFile(dir + "/" + file.path, file.build())) {
            return false;
        }
    }
    return true;
}

}  // namespace datagen
