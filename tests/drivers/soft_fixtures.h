// soft_fixtures.h -- tiny scenes for the software driver tests: lists, vertices and matrices
// written into the driver test arena, drawn in the program's process, and the image read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "datagen/driver_textures.h"
#include "render/displaylist.h"
#include "driver_fixtures.h"
#include "drivers/soft/softdriver.h"
#include "drivers/soft/softraster.h"

inline constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return r | g << 8 | b << 16 | a << 24;
}

inline constexpr uint32_t OPAQUE_BLACK = Rgba(0, 0, 0);

// Render-mode values: none, depth only, and the program's presets for 2-D fills (21, blended)
// and pictures (25, blended).
inline constexpr uint32_t RM_NONE = 0;
inline constexpr uint32_t RM_DEPTH = DL_RM_DEPTH_TEST | DL_RM_DEPTH_WRITE;
inline const uint32_t RM_PRESET_21 = RenderModeValue(21);
inline const uint32_t RM_PRESET_25 = RenderModeValue(25);

// Writes a list at the arena's start and its data from 64 KB on; draws it into a fresh frame.
class SoftScene : public testing::Test {
protected:
    void SetUp() override
    {
        SoftReset();
        arena_ = DriverTestArena(DRIVER_TEST_ARENA_SIZE);
        std::memset(arena_, 0, 1u << 20);
        SoftAddArena(arena_, DRIVER_TEST_ARENA_SIZE);
        data_ = 0x10000;
        list_ = ListWriter(arena_);
        SoftBeginScene(0);
    }

    // Copies bytes into the arena (8-byte aligned) and gives their 32-bit address.
    uint32_t Place(const void* bytes, size_t size)
    {
        uint8_t* at = arena_ + data_;
        std::memcpy(at, bytes, size);
        data_ += (size + 7) & ~size_t{7};
        return Address32(at);
    }
    uint32_t Place(const datagen::Bytes& bytes) { return Place(bytes.data(), bytes.size()); }

    // A model matrix that takes x, y in screen pixels (y down) and z / 1000 to depth.
    uint32_t PixelMatrix()
    {
        float m[16] = {};
        m[0] = 1.0f / 160.0f;
        m[5] = -1.0f / 120.0f;
        m[10] = 1.0f / 1000.0f;
        m[12] = -1.0f;
        m[13] = 1.0f;
        m[15] = 1.0f;
        return Place(m, sizeof m);
    }

    ListWriter& L() { return list_; }
    void Put(uint32_t w0, uint32_t w1) { list_.Put(w0, w1); }
    void Model(uint32_t address) { Put(DL_W0_MODEL_MATRIX, address); }
    void Vertices(uint32_t first, const std::vector<datagen::DlVertex>& v)
    {
        const uint32_t address = Place(datagen::BuildDlVertices(v.data(), v.size()));
        Put(DL_OP_VERTEX | first << 8 | static_cast<uint32_t>(v.size()) << 16, address);
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) { Put(DL_OP_TRIANGLE, a << 8 | b << 16 | c << 24); }
    void RenderMode(uint32_t value) { Put(DL_W0_RENDER_MODE, value); }
    void ModeWord(uint32_t word) { Put(DL_OP_MODE_WORD, word); }
    void Prim(uint32_t colour) { Put(DL_W0_PRIM_COLOUR_FULL, colour); }
    void Env(uint32_t colour) { Put(DL_OP_ENV_COLOUR, colour); }
    void SetGeometry(uint32_t bits) { Put(DL_OP_SET_GEOMETRY, bits); }
    void TextureOn() { Put(0x010000BB, 0x80008000); }
    void Select(uint32_t texture, uint32_t clampBits = 0, uint32_t image = 0)
    {
        Put(DL_OP_TEXTURE_SELECT | texture << 8 | clampBits, image);
    }
    void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
    {
        Put(((y1 << 12 | x1) << 8) | DL_OP_FILL_RECT, (y0 << 12 | x0) << 8);
    }
    void Scissor(uint32_t x0q, uint32_t y0q, uint32_t x1q, uint32_t y1q)
    {
        Put(((y0q << 12 | x0q) << 8) | DL_OP_SCISSOR, (y1q << 12 | x1q) << 8);
    }
    void TextureRect(uint32_t x0q, uint32_t y0q, uint32_t x1q, uint32_t y1q, int16_t s, int16_t t, uint16_t dsdx,
                     uint16_t dtdy)
    {
        Put(((y1q << 12 | x1q) << 8) | DL_OP_TEXTURE_RECT, (y0q << 12 | x0q) << 8);
        Put(DL_OP_TEXRECT_POSITION, static_cast<uint32_t>(static_cast<uint16_t>(s)) << 16 | static_cast<uint16_t>(t));
        Put(DL_OP_TEXRECT_STEPS, uint32_t{dsdx} << 16 | dtdy);
    }
    // A screen-sized fill in one colour, not blended.
    void Background(uint32_t colour)
    {
        RenderMode(RM_NONE);
        Prim(colour);
        Fill(0, 0, SOFT_WIDTH, SOFT_HEIGHT);
    }

    // Ends the list, draws it and keeps the image.
    void Draw()
    {
        list_.End();
        SoftProcessDisplayList(list_.List());
        image_.resize(SOFT_PIXELS);
        SoftCopyImage(image_.data());
    }

    uint32_t Pixel(int32_t x, int32_t y) const { return image_[static_cast<size_t>(y * SOFT_WIDTH + x)]; }
    // Pixels of the given colour within [x0, x1) x [y0, y1).
    int32_t Count(uint32_t colour, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = SOFT_WIDTH, int32_t y1 = SOFT_HEIGHT) const
    {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) n += Pixel(x, y) == colour;
        return n;
    }

    uint8_t* arena_ = nullptr;
    size_t data_ = 0;
    ListWriter list_{nullptr};
    std::vector<uint32_t> image_;
};

// Channel c (0 R, 1 G, 2 B) of a pixel.
inline int32_t Channel(uint32_t pixel, int c)
{
    return static_cast<int32_t>((pixel >> (8 * c)) & 0xFF);
}
