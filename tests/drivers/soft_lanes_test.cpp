// soft_lanes_test.cpp -- the software driver's span loops carry 4 pixels at once on every
// processor and 8 where the processor has 256-bit vectors: both must draw the same pixels. Two
// rasters draw the same triangles under every mode word, depth, blend and fog mode, flat and
// smooth, untextured and in each texel format, with fill and texture rectangles between them, and
// every colour word and depth value is compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "datagen/driver_textures.h"
#include "datagen/textures.h"
#include "drivers/dlformat.h"
#include "drivers/gfxdll.h"
#include "drivers/soft/softraster.h"

namespace {

// A small fixed generator, so that every run draws the same triangles.
class Numbers {
public:
    uint32_t Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    float Between(float low, float high) { return low + (high - low) * static_cast<float>(Next() % 65536) / 65535.0f; }
    uint32_t Colour() { return Next() | (Next() & 0xFF) << 24; }

private:
    uint32_t state_ = 12345u;
};

struct Texture {
    const char* name;
    datagen::Bytes table;
    bool record;           // a driver texture record, else a texture set
    uint32_t paletteMode;  // the other-mode palette field
};

std::vector<Texture> Textures()
{
    Numbers n;
    std::vector<Texture> out;
    datagen::Bytes rgba;
    for (int i = 0; i < 16 * 16; ++i)
        datagen::PutRgba5551(rgba, static_cast<uint8_t>(n.Next() & 31), static_cast<uint8_t>(n.Next() & 31),
                             static_cast<uint8_t>(n.Next() & 31), (n.Next() & 3) != 0);
    out.push_back({"RGBA5551 16 x 16", datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_RGBA5551, 16, 16, rgba), true, 0});
    datagen::Bytes ia44(12 * 10);
    for (uint8_t& b : ia44) b = static_cast<uint8_t>(n.Next());
    out.push_back({"IA44 12 x 10", datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_IA44, 12, 10, ia44), true, 0});
    datagen::Bytes i4(8 * 8);
    for (uint8_t& b : i4) b = static_cast<uint8_t>(n.Next());
    out.push_back({"I4 16 x 8", datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_I4, 16, 8, i4), true, 0});
    datagen::Bytes i8(8 * 8);
    for (uint8_t& b : i8) b = static_cast<uint8_t>(n.Next());
    out.push_back({"I8 8 x 8", datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_I8, 8, 8, i8), true, 0});
    // An 8 x 8 colour-indexed image through a palette of RGBA16 entries.
    datagen::TextureImage image;
    image.widthExp = -3;
    image.heightExp = -3;
    image.pixels = datagen::Bytes(64);
    for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(n.Next() & 7);
    datagen::Bytes palette;
    for (int i = 0; i < 8; ++i)
        datagen::PutRgba5551(palette, static_cast<uint8_t>(n.Next() & 31), static_cast<uint8_t>(n.Next() & 31),
                             static_cast<uint8_t>(n.Next() & 31), i != 0);
    out.push_back({"paletted 8 x 8", datagen::BuildTextureSet({image}, {palette}), false, 2});
    return out;
}

struct RenderCase {
    const char* name;
    uint32_t value;
};

constexpr uint32_t FOGS = 3u << 30;
constexpr uint32_t TEST_WRITE = DL_RM_DEPTH_TEST | DL_RM_DEPTH_WRITE;
const RenderCase RENDER_MODES[] = {
    {"no depth", 0},
    {"depth", TEST_WRITE},
    {"depth test only", DL_RM_DEPTH_TEST},
    {"decal", TEST_WRITE | DL_RM_DEPTH_DECAL},
    {"blended", TEST_WRITE | DL_RM_BLEND},
    {"fogged", TEST_WRITE | FOGS},
    {"fogged, blended decal", DL_RM_DEPTH_TEST | DL_RM_DEPTH_DECAL | DL_RM_BLEND | FOGS},
};

// Clip-space corners around a point of the screen, some of them behind the eye or far outside.
void PlaceTriangle(Numbers& n, SoftVertex* slots)
{
    const float cx = n.Between(-1.1f, 1.1f), cy = n.Between(-1.1f, 1.1f), size = n.Between(0.02f, 0.4f);
    for (int k = 0; k < 3; ++k) {
        SoftVertex& v = slots[k];
        const float w = (n.Next() % 50 == 0) ? n.Between(-2.0f, 0.5f) : n.Between(1.0f, 40.0f);
        const float far = (n.Next() % 40 == 0) ? 60.0f : 1.0f;   // now and then far off the screen
        v.clip[0] = (cx + n.Between(-size, size) * far) * w;
        v.clip[1] = (cy + n.Between(-size, size) * far) * w;
        v.clip[2] = n.Between(-0.95f, 0.95f) * w;
        v.clip[3] = w;
        v.s = n.Between(-40.0f, 40.0f);
        v.t = n.Between(-40.0f, 40.0f);
        v.shade = SoftRgba{n.Between(-0.1f, 1.1f), n.Between(0.0f, 1.0f), n.Between(0.0f, 1.0f), n.Between(0.0f, 1.0f)};
    }
}

TEST(SoftLanes, FourAndEightLanesDrawTheSamePixelsInEveryMode)
{
    auto narrow = std::make_unique<SoftRaster>();
    auto wide = std::make_unique<SoftRaster>();
    SoftRasterClear(*narrow);
    SoftRasterClear(*wide);
    SoftRasterResetState(*narrow);
    SoftRasterResetState(*wide);
    if (wide->lanes != 8) GTEST_SKIP() << "this processor draws 4 lanes only";
    narrow->lanes = 4;

    const std::vector<Texture> textures = Textures();
    Numbers n;
    int32_t cases = 0;
    uint64_t drawn = 0;
    for (const DlModeWordRow& row : DL_MODE_WORDS) {
        for (const RenderCase& mode : RENDER_MODES) {
            // Flat untextured, smooth untextured, then smooth in each texture in turn.
            for (int32_t kind = 0; kind < 3; ++kind) {
                const Texture& texture = textures[static_cast<size_t>(cases) % textures.size()];
                const uint32_t prim = n.Colour(), env = n.Colour(), fog = n.Colour();
                const bool clampS = (n.Next() & 1) != 0, clampT = (n.Next() & 1) != 0;
                std::vector<SoftVertex> corners(3 * 8);
                for (size_t t = 0; t < corners.size(); t += 3) PlaceTriangle(n, &corners[t]);
                // A fill and a texture rectangle of any size, partly off the screen now and then.
                int32_t rect[4], quarter[4];
                for (int k = 0; k < 2; ++k) {
                    const int32_t extent = k == 0 ? SOFT_WIDTH : SOFT_HEIGHT;
                    rect[k] = static_cast<int32_t>(n.Next() % static_cast<uint32_t>(extent + 10));
                    rect[k + 2] = rect[k] + static_cast<int32_t>(n.Next() % 40);
                    quarter[k] = static_cast<int32_t>(n.Next() % static_cast<uint32_t>(4 * extent));
                    quarter[k + 2] = quarter[k] + static_cast<int32_t>(n.Next() % 160);
                }
                const int16_t rectS = static_cast<int16_t>(n.Next()), rectT = static_cast<int16_t>(n.Next());
                const uint16_t stepS = static_cast<uint16_t>(n.Next() % 4096), stepT = static_cast<uint16_t>(n.Next() % 4096);
                for (SoftRaster* r : {narrow.get(), wide.get()}) {
                    for (int k = 0; k < 16; ++k) r->projection[k] = (k % 5 == 0) ? 1.0f : 0.0f;
                    r->projection[10] = 51.0f / 49.0f;   // a far plane of 50
                    r->projection[11] = 1.0f;
                    r->projection[15] = 0.0f;
                    r->modeWord = row.word;
                    r->renderMode = mode.value;
                    r->geometryMode = DL_GEOM_FOG | (kind == 0 ? 0u : DL_GEOM_SMOOTH);
                    r->prim = prim;
                    r->env = env;
                    r->fog = fog;
                    r->texturing = kind == 2;
                    r->texture = SoftTextureView(texture.table.data(), texture.table.size(), texture.record, 0, 0);
                    r->otherMode = texture.paletteMode << DL_OM_PALETTE;
                    r->clampS = clampS;
                    r->clampT = clampT;
                    for (size_t t = 0; t < corners.size(); t += 3) {
                        memcpy(r->slots, &corners[t], 3 * sizeof(SoftVertex));
                        SoftRasterTriangle(*r, 0, 1, 2);
                        SoftRasterTriangle(*r, 0, 2, 1);   // either winding, one is culled or drawn
                    }
                    SoftRasterFillRect(*r, rect[0], rect[1], rect[2], rect[3]);
                    SoftRasterTextureRect(*r, quarter[0], quarter[1], quarter[2], quarter[3], rectS, rectT, stepS, stepT);
                }
                ASSERT_TRUE(narrow->texturing == false || narrow->texture.valid) << texture.name;
                if (memcmp(narrow->colour, wide->colour, sizeof narrow->colour) != 0 ||
                    memcmp(narrow->depth, wide->depth, sizeof narrow->depth) != 0) {
                    int32_t i = 0;
                    while (narrow->colour[i] == wide->colour[i] &&
                           memcmp(&narrow->depth[i], &wide->depth[i], sizeof(float)) == 0)
                        ++i;
                    FAIL() << "mode word " << row.word << ", " << mode.name << ", kind " << kind << ", "
                           << texture.name << ": pixel " << i % SOFT_WIDTH << ", " << i / SOFT_WIDTH << " is "
                           << std::hex << narrow->colour[i] << " in 4 lanes, " << wide->colour[i] << " in 8";
                }
                ++cases;
            }
        }
        // Count what the last modes drew, so that the comparison cannot pass on an empty image.
        for (int32_t i = 0; i < SOFT_PIXELS; ++i) drawn += narrow->colour[i] != 0xFF000000u;
        SoftRasterClear(*narrow);
        SoftRasterClear(*wide);
    }
    EXPECT_GT(drawn, uint64_t{SOFT_PIXELS});
}

} // namespace
