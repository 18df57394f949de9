// handover_test.cpp -- the textures handed to the driver at start-up: numbering, image sets,
// the built-in texture, picture tiles, and placeholders for what cannot be handed over.
#include <gtest/gtest.h>

#include <cstring>

#include "base/bytes.h"
#include "data/dataimage.h"
#include "datagen/rnc_pack.h"
#include "datagen/textures.h"
#include "render/renderdriver.h"
#include "driver_fixtures.h"
#include "drivers/record/record.h"

namespace {

using datagen::Bytes;
using datagen::PictureTile;
using datagen::TextureImage;

// Reads the 32-bit word that starts at byte offset at of a record the driver received.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return ReadU32(b.data() + at); }

// Builds an unpacked texture set holding images copies of one image with this format and these
// signed width and height exponents; tests compare the driver's bytes against it.
Bytes SetOf(uint8_t format, int8_t we, int8_t he, int images = 1)
{
    std::vector<TextureImage> list;
    for (int i = 0; i < images; ++i) {
        TextureImage image;
        image.format = format;
        image.widthExp = we;
        image.heightExp = he;
        list.push_back(image);
    }
    return datagen::BuildTextureSet(list);
}

// Binds the recording driver through RecordResolve, so every hand-over is kept in RecordState; the
// report log and the record are reset before binding, and TearDown closes the image before
// unbinding.
class TextureHandOver : public testing::Test {
protected:
    void SetUp() override
    {
        CaptureReports();
        RecordReset();
        // An ASSERT failure in SetUp keeps the test body from running against an unbound driver.
        ASSERT_EQ(BindRenderDriverOps(RecordResolve), 1);
    }
    void TearDown() override
    {
        // Closes whatever image a test left open; the looping tests close their own before they
        // open the next one.
        CloseOpenedDataImage();
        UnbindRenderDriver();
        SetRenderDriverReportHandler(nullptr);
    }

    // Three image sets (the second packed with method 1, the third with method 2), and picture
    // sets of 2 and 3 tiles.
    void OpenStandardImage(int32_t answer)
    {
        // The three sets are (format 2, 0 x 0), (format 0, -1 x 1, two images) and (format 5, 2 x
        // -3), so the size exponents are not all the same.
        sets = {SetOf(2, 0, 0), SetOf(0, -1, 1, 2), SetOf(5, 2, -3)};
        // Set i is stored with method argument i, so one set goes through each of the three store
        // paths.
        const std::vector<Bytes> stored = {datagen::StoreTextureSet(sets[0], 0),
                                           datagen::StoreTextureSet(sets[1], 1),
                                           datagen::StoreTextureSet(sets[2], 2)};
        // Sets of 2 and 3 default tiles: 5 tiles in all, the 5 in the count 3 + 5 + 1.
        const std::vector<Bytes> pictures = {datagen::BuildPictureSet({PictureTile{}, PictureTile{}}),
                                             datagen::BuildPictureSet({PictureTile{}, PictureTile{}, PictureTile{}})};
        // The recording driver gives this answer when enumeration starts; the tests use 1 for a
        // driver that holds its own textures and 0 for one that takes them.
        RecordState().enumerationAnswer = answer;
        OpenTestDataImage(datagen::BuildTextureDataImage(datagen::TextureSetsIndex(stored),
                                                         datagen::LevelsIndexStub(4),
                                                         datagen::PictureSetsIndex(pictures)),
                          "handover.lss");
    }

    // The unpacked sets, kept so the tests can compare them with what the driver received.
    std::vector<Bytes> sets;
};

TEST_F(TextureHandOver, ADriverHoldingTheTexturesGetsNoneYetEveryImageIsCheckedForBlood)
{
    OpenStandardImage(1);
    // Nine textures are still counted: 3 images, the built-in and 5 tiles.
    EXPECT_EQ(EnumerateTexturesToDriver(nullptr), 3 + 5 + 1);
    const RecordDriverState& s = RecordState();
    EXPECT_EQ(s.textures.announced, 9);
    // Nine are announced, but no texture bytes are passed and enumeration is never finished, while
    // each of the three image textures still gets a blood check with setting 1.
    EXPECT_TRUE(s.textures.textures.empty());
    EXPECT_EQ(RecordCallCount("GFXDLL_FinishTextureEnumeration"), 0);
    EXPECT_EQ(s.bloodTextures, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(s.bloodSettings, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(TextureHandOver, ImagesThenTheBuiltInThenTilesInNumberOrder)
{
    OpenStandardImage(0);
    EXPECT_EQ(EnumerateTexturesToDriver(nullptr), 9);
    const RecordDriverState& s = RecordState();
    // Numbering: images 0 to 2, the built-in 3, then tiles 4 and 5 from set 0 and 6 to 8 from set
    // 1.
    ASSERT_EQ(s.textures.textures.size(), 9u);
    EXPECT_EQ(s.fileTime, DataImageFileTime());
    for (size_t i = 0; i < 3; ++i) {
        // Image textures are passed with their unpacked size; the built-in and the tiles are
        // passed with size 0.
        EXPECT_EQ(s.textures.sizesPassed[i], sets[i].size()) << "texture " << i;
        EXPECT_EQ(s.textures.textures[i], sets[i]) << "texture " << i << " unpacked as written";
    }
    // Size bytes stay the signed exponents the set was written with.
    EXPECT_EQ(static_cast<int8_t>(s.textures.textures[2][U32(s.textures.textures[2], 4) + 3]), -3);

    EXPECT_EQ(g_ImageTextureCount, 3);
    EXPECT_EQ(g_BuiltinTexture, 3);
    const std::vector<uint8_t>& builtin = s.textures.textures[3];
    EXPECT_EQ(s.textures.sizesPassed[3], 0u);
    // The built-in is 16 by 16 (bytes 26 and 27): 256 pixel bytes plus 56 bytes around them, and
    // the word at 40 is 272 = 16 + 256, the same end-word rule the tile test checks as 16 + d.
    ASSERT_EQ(builtin.size(), 256u + 56u);
    EXPECT_EQ(builtin[24], 6);
    EXPECT_EQ(builtin[26], 16);
    EXPECT_EQ(builtin[27], 16);
    EXPECT_EQ(U32(builtin, 32), 1u);
    EXPECT_EQ(U32(builtin, 36), 16u);
    EXPECT_EQ(U32(builtin, 40), 272u);

    // Tiles start right after the built-in: set 0 at 4, set 1 at 4 + 2 = 6, and an index past the
    // two sets gives -1.
    EXPECT_EQ(g_FirstPictureTexture, 4);
    EXPECT_EQ(PictureSetCount(), 2);
    EXPECT_EQ(PictureSetFirstTexture(0), 4);
    EXPECT_EQ(PictureSetFirstTexture(1), 6);
    EXPECT_EQ(PictureSetFirstTexture(2), -1);
    for (size_t i = 4; i < 9; ++i) EXPECT_EQ(s.textures.sizesPassed[i], 0u) << "tile " << i;
    EXPECT_EQ(RecordCallCount("GFXDLL_FinishTextureEnumeration"), 1);
    EXPECT_EQ(s.bloodTextures.size(), 3u);

    // The driver answers for the numbers it was given.
    const uint8_t* table = GfxGetTextureSet(3, nullptr, nullptr);
    // The driver answers for a number it was given: 3 is the built-in record.
    EXPECT_EQ(table[24], 6);
    // Number 99 was never handed over, and the first word of what comes back is 0.
    EXPECT_EQ(U32(std::vector<uint8_t>(GfxGetTextureSet(99, nullptr, nullptr), GfxGetTextureSet(99, nullptr, nullptr) + 4), 0), 0u);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(TextureHandOver, ABadTextureBecomesAPlaceholderAndLaterNumbersStay)
{
    Bytes corrupt = datagen::StoreTextureSet(SetOf(0, 0, 0), 1);
    // Flips a byte near the end of the packed stream, then reseals the packed checksum so that
    // only the stream itself is damaged.
    RncFlipByte(corrupt, corrupt.size() - 2);
    RncResealPackedCrc(corrupt);
    Bytes huge = datagen::StoreTextureSet(SetOf(0, 0, 0), 1);
    RncPatch32(huge, 4, 900000);   // claims an unpacked size over the buffer
    struct Case {
        const char* name;
        Bytes stored;
    } cases[] = {
        {"stored over 400000 bytes", Bytes(400001, 0)},
        {"corrupt packed stream", corrupt},
        {"unpacks over 800000 bytes", huge},
        {"width of 512", datagen::StoreTextureSet(SetOf(0, 3, 0), 0)},
        {"height of 4", datagen::StoreTextureSet(SetOf(0, 0, -4), 0)},
        {"not a table", Bytes{1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so the record and the report count cover only this image.
        RecordReset();
        ClearReports();
        const Bytes good = SetOf(2, 1, 1);
        const std::vector<Bytes> stored = {c.stored, good};
        OpenTestDataImage(datagen::BuildTextureDataImage(datagen::TextureSetsIndex(stored), datagen::LevelsIndexStub(0),
                                                         datagen::PictureSetsIndex({datagen::BuildPictureSet({PictureTile{}})})),
                          "bad.lss");
        EXPECT_EQ(EnumerateTexturesToDriver(nullptr), 4);
        const RecordDriverState& s = RecordState();
        ASSERT_EQ(s.textures.textures.size(), 4u);
        const std::vector<uint8_t>& placeholder = s.textures.textures[0];
        // The placeholder is 88 bytes, and its width byte 0xFD is -3 as a signed byte, the
        // smallest exponent the boundary test accepts.
        ASSERT_EQ(placeholder.size(), 16u + 8u + 64u);
        EXPECT_EQ(placeholder[16 + 2], 0xFD) << "8 wide";
        EXPECT_EQ(s.textures.textures[1], good);
        EXPECT_EQ(s.textures.sizesPassed[2], 0u);
        EXPECT_EQ(s.textures.textures[2][24], 6) << "the built-in keeps number 2";
        // Exactly one report for the one bad texture, naming its number.
        EXPECT_EQ(Reports().size(), 1u);
        EXPECT_TRUE(ReportsContain("Texture 0:"));
        // Closed inside the loop so the next case opens a fresh image under the same name.
        CloseOpenedDataImage();
    }
}

TEST_F(TextureHandOver, SizeExponentsOutsideMinusThreeToTwoAreRefusedAtTheBoundary)
{
    struct Case {
        int8_t widthExp, heightExp;
        bool handedAsWritten;
    } cases[] = {
        {-3, 2, true}, {2, -3, true}, {-4, 0, false}, {0, -4, false}, {3, 0, false}, {0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.widthExp} << " x " << int{c.heightExp});
        RecordReset();
        ClearReports();
        const Bytes set = SetOf(0, c.widthExp, c.heightExp);
        OpenTestDataImage(datagen::BuildTextureDataImage(datagen::TextureSetsIndex({datagen::StoreTextureSet(set, 0)}),
                                                         datagen::LevelsIndexStub(0), datagen::PictureSetsIndex({})),
                          "sizes.lss");
        // The one image texture plus the built-in; there are no picture sets.
        EXPECT_EQ(EnumerateTexturesToDriver(nullptr), 2);
        const RecordDriverState& s = RecordState();
        ASSERT_EQ(s.textures.textures.size(), 2u);
        // A refused set still takes number 0 as a placeholder, so the count stays 2 and only the
        // bytes differ.
        EXPECT_EQ(s.textures.textures[0] == set, c.handedAsWritten);
        EXPECT_EQ(ReportsContain("Texture 0:"), !c.handedAsWritten);
        CloseOpenedDataImage();
    }
}

// A tile count is read from the set's head: a count its bytes cannot hold (8 bytes of head a tile)
// is damage, and the set has no tiles rather than a placeholder for each tile counted.
TEST_F(TextureHandOver, APictureSetCountingMoreTilesThanItsBytesHoldHasNoTiles)
{
    struct Case {
        const char* name;
        Bytes middle;        // the second of three sets
        int32_t counted;     // its tiles
    };
    // The count is the first two bytes, high byte first (0xFF 0xFF is 65535, 0 3 is 3); 20 bytes
    // are a 4-byte head plus room for two 8-byte tile heads, so 3 do not fit and 2 do.
    const Case cases[] = {
        {"65535 tiles in 4 bytes", Bytes{0xFF, 0xFF, 0, 0}, 0},
        {"3 tile heads of room for 2", Bytes{0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"2 tile heads of room for 2", Bytes{0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordReset();
        ClearReports();
        const std::vector<Bytes> pictures = {datagen::BuildPictureSet({PictureTile{}, PictureTile{}}), c.middle,
                                             datagen::BuildPictureSet({PictureTile{}})};
        OpenTestDataImage(datagen::BuildTextureDataImage(datagen::TextureSetsIndex({}), datagen::LevelsIndexStub(0),
                                                         datagen::PictureSetsIndex(pictures)),
                          "counted_tiles.lss");
        // Built-in, 2 tiles of set 0, the middle set's tiles, 1 tile of set 2: for a refused count
        // 1 + 2 + 0 + 1 = 4.
        EXPECT_EQ(EnumerateTexturesToDriver(nullptr), 1 + 2 + c.counted + 1);
        CloseOpenedDataImage();
        // Checked after closing: the handed-over records stay in RecordState once the image is
        // closed.
        EXPECT_EQ(RecordState().textures.textures.size(), static_cast<size_t>(1 + 2 + c.counted + 1));
        // Set 1 starts at 3 (built-in 0, set 0 at 1 and 2) whether or not it has tiles, and set 2
        // follows it at 3 + counted.
        EXPECT_EQ(PictureSetFirstTexture(1), 3);
        EXPECT_EQ(PictureSetFirstTexture(2), 3 + c.counted);
        // A refused count is reported against the set's number together with "cannot fit".
        EXPECT_EQ(ReportsContain("Picture set 1: "), c.counted == 0);
        EXPECT_EQ(ReportsContain("cannot fit"), c.counted == 0);
    }
}

TEST_F(TextureHandOver, AnImageWithoutTexturesStillHandsOverTheBuiltIn)
{
    // An image with an empty offset table has no texture sets and no picture sets: the built-in
    // takes number 0 and pictures would start at 1.
    OpenTestDataImage(datagen::OffsetTableWriter().Build(), "empty.lss");
    EXPECT_EQ(EnumerateTexturesToDriver(nullptr), 1);
    EXPECT_EQ(RecordState().textures.textures.size(), 1u);
    EXPECT_EQ(g_FirstPictureTexture, 1);
}

// ---- Picture tiles ----------------------------------------------------------------------------
class PictureTiles : public TextureHandOver {
protected:
    // Hands over one picture set and returns its tiles' records.
    std::vector<std::vector<uint8_t>> HandOver(const std::vector<PictureTile>& tiles)
    {
        // Only the record is reset, so reports add up over a test from the clear in SetUp.
        RecordReset();
        OpenTestDataImage(datagen::BuildTextureDataImage(datagen::TextureSetsIndex({}), datagen::LevelsIndexStub(0),
                                                         datagen::PictureSetsIndex({datagen::BuildPictureSet(tiles)})),
                          "tiles.lss");
        EnumerateTexturesToDriver(nullptr);
        CloseOpenedDataImage();
        const auto& t = RecordState().textures.textures;
        // Number 0 is the built-in, since there are no image textures, so the tiles' records start
        // at index 1.
        return std::vector<std::vector<uint8_t>>(t.begin() + 1, t.end());
    }
};

TEST_F(PictureTiles, RowsAreTheRoundedWidthInBytesOfTheTileKind)
{
    struct Case {
        uint8_t kind;
        uint16_t stripWidth;
        uint32_t rowBytes;
        uint8_t format;
    } cases[] = {{0, 16, 32, 2}, {1, 16, 8, 5}, {2, 16, 16, 0}, {2, 6, 16, 0}, {0, 4, 32, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " strip " << c.stripWidth);
        PictureTile tile;
        tile.kind = c.kind;
        tile.width = 10;
        tile.height = 3;
        tile.stripWidth = c.stripWidth;
        tile.pixels.resize(size_t{datagen::TileStoredRowBytes(tile)} * tile.height);
        // Pixel bytes are i * 5 + 1, so a byte taken from the wrong place shows up.
        for (size_t i = 0; i < tile.pixels.size(); ++i) tile.pixels[i] = static_cast<uint8_t>(i * 5 + 1);
        const auto records = HandOver({tile});
        ASSERT_EQ(records.size(), 1u);
        const std::vector<uint8_t>& r = records[0];
        // For kind 0, d = 32 * 3 = 96: the record is 152 bytes, the word at 12 is 144, the word at
        // 40 is 112 and pixels start at byte 48.
        const uint32_t d = c.rowBytes * 3;
        ASSERT_EQ(r.size(), d + 56);
        EXPECT_EQ(r[24], c.format);
        EXPECT_EQ(r[26], 16);
        EXPECT_EQ(r[27], 3);
        EXPECT_EQ(U32(r, 12), d + 48);
        EXPECT_EQ(U32(r, 40), 16 + d) << "the nested table's end word";
        EXPECT_EQ(U32(r, d + 52), 8u);
        // Each output row is the stored row over all strips, cut at the rounded width (mask all
        // set, so no alpha bit changes).
        const uint32_t stored = datagen::TileStoredRowBytes(tile);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < c.rowBytes; ++x)
                ASSERT_EQ(r[48 + y * c.rowBytes + x], tile.pixels[y * stored + x]) << "row " << y << " byte " << x;
    }
}

TEST_F(PictureTiles, MaskBitsSevenAndThreeKeepTheAlphaOfThePairsPixels)
{
    PictureTile tile;
    tile.kind = 0;
    tile.width = 2;
    tile.height = 1;
    tile.stripWidth = 16;
    // All pixel bytes 0xFF, so only a cleared alpha bit can change a value; each 2-byte pixel
    // keeps that bit as the low bit of its second byte.
    tile.pixels.assign(datagen::TileStoredRowBytes(tile), 0xFF);
    tile.mask.assign(datagen::TileMaskRowBytes(tile), 0x80);
    tile.mask[1] = 0x08;
    // Traced: 0x80 keeps pixel 0 (px[1]) and clears pixel 1 (px[3]); 0x08 clears px[5] and keeps
    // px[7]; 0x88 keeps both px[9] and px[11]: bit 7 of a mask byte rules the first pixel of a
    // pair, bit 3 the second.
    tile.mask[2] = 0x88;
    const auto records = HandOver({tile});
    ASSERT_EQ(records.size(), 1u);
    const uint8_t* px = records[0].data() + 48;
    EXPECT_EQ(px[1], 0xFF) << "0x80: first pixel keeps its alpha bit";
    EXPECT_EQ(px[3], 0xFE) << "0x80: second pixel's alpha bit cleared";
    EXPECT_EQ(px[0], 0xFF) << "only the low bit of the second byte changes";
    EXPECT_EQ(px[5], 0xFE);
    EXPECT_EQ(px[7], 0xFF);
    EXPECT_EQ(px[9], 0xFF);
    EXPECT_EQ(px[11], 0xFF);
}

TEST_F(PictureTiles, ATileTooWideForItsWidthByteBecomesAPlaceholder)
{
    PictureTile wide;
    wide.kind = 2;
    wide.width = 241;   // 256 once rounded
    wide.height = 2;
    PictureTile tall;
    tall.kind = 2;
    // A height of 256 is one more than the height byte can hold, as the rounded width of 256 is
    // for the width byte.
    tall.height = 256;
    const auto records = HandOver({wide, tall, PictureTile{}});
    ASSERT_EQ(records.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        // Both are 120-byte placeholders 8 wide, each with its own report, and the default third
        // tile still converts at 16 wide.
        EXPECT_EQ(records[i].size(), 64u + 56u) << i;
        EXPECT_EQ(records[i][26], 8) << i;
    }
    EXPECT_EQ(records[2][26], 16) << "the next tile converts";
    EXPECT_EQ(Reports().size(), 2u);
}

} // namespace

// Tile counts come from the image: their sum must not carry the texture count past int32.
TEST_F(TextureHandOver, TileCountsSummingPastTheIntegerRangeKeepTheCountPositive)
{
    struct Case {
        const char* name;
        // 32768 sets of 65535 tiles is 2^31 - 32768, so a last set of 32767 brings the total to
        // 2^31 - 1 and the built-in carries it to 2^31, while 65535 goes further past.
        uint16_t lastSetTiles;   // after 32768 sets of 65535 tiles
    };
    const Case cases[] = {
        {"total 2^31 - 1, plus the built-in", 32767},
        {"total past 2^31", 65535},
    };
    const Bytes full = {0xFF, 0xFF, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The odd set is pushed last, at index 32768, the set the expected report names.
        std::vector<Bytes> pictures(32768, full);
        pictures.push_back(Bytes{static_cast<uint8_t>(c.lastSetTiles >> 8), static_cast<uint8_t>(c.lastSetTiles), 0, 0});
        RecordReset();
        RecordState().enumerationAnswer = 1;   // the driver keeps its textures: nothing is walked
        ClearReports();
        OpenTestDataImage(datagen::BuildTextureDataImage(datagen::TextureSetsIndex({}), datagen::LevelsIndexStub(0),
                                                         datagen::PictureSetsIndex(pictures)),
                          "many_tiles.lss");
        const int32_t count = EnumerateTexturesToDriver(nullptr);
        CloseOpenedDataImage();
        // A sum that wrapped past int32 would come back zero or negative.
        EXPECT_GT(count, 0);
        EXPECT_TRUE(ReportsContain("Picture set 32768"));
    }
}
