// textures_seed.cpp -- seeds of textures_fuzz: images of texture sets (stored, packed with either
// method) and picture sets of tiles of every kind.
#include "datagen/textures.h"
#include "seeds.h"

namespace {

// Builds a texture set of `images` identical entries, each with the same format and width and
// height exponents.
datagen::Bytes SetOf(uint8_t format, int8_t we, int8_t he, int images = 1)
{
    std::vector<datagen::TextureImage> list;
    for (int i = 0; i < images; ++i) {
        datagen::TextureImage image;
        image.format = format;
        image.widthExp = we;
        image.heightExp = he;
        list.push_back(image);
    }
    return datagen::BuildTextureSet(list);
}

} // namespace

SEED_ROUTINE(TextureSeeds)
{
    // Three sets, each stored with a different last argument (0, 1, 2); the second set holds two
    // images.
    const std::vector<datagen::Bytes> stored = {datagen::StoreTextureSet(SetOf(2, -3, -3), 0),
                                                datagen::StoreTextureSet(SetOf(0, -2, -1, 2), 1),
                                                datagen::StoreTextureSet(SetOf(5, -1, -3), 2)};
    datagen::PictureTile masked;
    masked.kind = 0;
    masked.width = 20;
    masked.height = 6;
    masked.stripWidth = 8;
    // Leaves stripWidth at its default, unlike the kind 0 and kind 2 tiles.
    datagen::PictureTile nibbles;
    nibbles.kind = 1;
    nibbles.width = 16;
    nibbles.height = 4;
    datagen::PictureTile bytes;
    bytes.kind = 2;
    bytes.width = 32;
    bytes.height = 3;
    bytes.stripWidth = 16;
    // The second picture set repeats the kind 2 tile, so one set mixes two kinds and holds a
    // duplicate.
    const std::vector<datagen::Bytes> pictures = {datagen::BuildPictureSet({masked, nibbles}),
                                                  datagen::BuildPictureSet({bytes, masked, bytes})};
    const datagen::Bytes image = datagen::BuildTextureDataImage(datagen::TextureSetsIndex(stored),
                                                                datagen::LevelsIndexStub(4),
                                                                datagen::PictureSetsIndex(pictures));
    seeds.Put("textures_fuzz", "sets_and_pictures", image, 0);
    // Choice 1 makes the recording driver decline the textures, so none are handed over; choice 0
    // has it take every announced texture.
    seeds.Put("textures_fuzz", "driver_holds_textures", image, 1);
}
