// material.cpp -- materials from their stored records and their set-up in the display list.
#include "render/material.h"

#include <cstring>

#include "base/framestate.h"
#include "render/displaylist.h"
#include "render/renderhooks.h"

// Turns a 24-byte stored material into a Material and, when it is drawn, writes its set-up into
// the display list. SetupMaterial takes one of two paths. It either picks an image and palette
// from the cached texture-set header, or it emits a flat colour when the material has no texture
// or the CHEAT_GOURAUD bit is on. In both cases it then chooses a mode word, a render-mode preset
// and the geometry-mode bits. The tint globals here are shared state read on every SetupMaterial
// call, so they must hold the tinted object's values before its materials are set up.
float g_TintColour[3] = {255.0f, 255.0f, 255.0f};
float g_TintIntensity = 255.0f;
float g_TintAlpha = 255.0f;
int32_t g_TintMode = 0;

namespace {

constexpr uint32_t GEOMETRY_CLEAR = 0x62204;   // shade, smooth, culling, lighting, texture generation
constexpr uint32_t GEOMETRY_SHADE_SMOOTH = 0x204;
constexpr uint32_t GEOMETRY_LIGHTING = 0x20000;
constexpr uint32_t GEOMETRY_CULL = 0x2000;
constexpr uint32_t GEOMETRY_TEXGEN = 0x60000;
constexpr uint32_t OTHER_MODE_LOD_ON = 0x011000BA;

uint32_t ColourWord(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Red goes in the low byte and alpha in the high byte, e.g. (1, 2, 3, 4) gives 0x04030201.
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

uint8_t TintByte(float v)
{
    // NaN and anything not above 0 give 0, 255 or more gives 255, and the rest truncates (127.9
    // gives 127).
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// The tint colour with its intensity as alpha (the environment colour of tinted modes).
uint32_t TintWord()
{
    return ColourWord(TintByte(g_TintColour[0]), TintByte(g_TintColour[1]), TintByte(g_TintColour[2]),
                      TintByte(g_TintIntensity));
}

uint32_t MaterialColour(const Material* m)
{
    return ColourWord(m->prim[0], m->prim[1], m->prim[2], m->prim[3]);
}

uint32_t WithAlpha(uint32_t colour, uint8_t alpha)
{
    // Keeps R, G and B and replaces only the top byte, the alpha.
    return (colour & 0x00FFFFFF) | uint32_t{alpha} << 24;
}

uint32_t StoredEnvironmentWord(const Material* m)
{
    // The stored environment colour, with the second-pass alpha byte as its alpha.
    return ColourWord(m->env[0], m->env[1], m->env[2], m->secondPassAlpha);
}

// Mode word of a tinted material by tint mode: {translucent textured, opaque textured, untextured}.
int32_t TintedModeWord(int32_t tint, int32_t column)
{
    static const int32_t WORDS[8][3] = {
        {6, 13, 19}, {7, 14, 20}, {7, 14, 20}, {8, 15, 21}, {10, 16, 23}, {10, 16, 23}, {11, 17, 17}, {9, 9, 22},
    };
    // An out-of-range tint mode falls back to row 0 instead of reading past the table.
    if (tint < 0 || tint > 7) tint = 0;
    return WORDS[tint][column];
}

} // namespace

bool MaterialTextured(const Material* material)
{
    return material->texture.address != 0 && (*g_RenderHooks.activeCheats & CHEAT_GOURAUD) == 0;
}

void MaterialFromStored(Material* material, const uint8_t* stored)
{
    int32_t words[3];
    std::memcpy(words, stored, sizeof words);
    material->flags = static_cast<uint32_t>(words[2]);
    std::memcpy(material->prim, stored + 12, 4);
    std::memcpy(material->env, stored + 16, 3);
    material->secondPassAlpha = stored[19];
    // Width and height are copied in host byte order, like the three leading words.
    std::memcpy(&material->width, stored + 20, 2);
    std::memcpy(&material->height, stored + 22, 2);
    // Sort word 5 gives 11 with flag 0x40 and 10 without it.
    material->sortKey = static_cast<uint32_t>(words[1]) * 2 + ((words[2] & 0x40) ? 1 : 0);
    // A set id of -1 means no texture; any other id is resolved into the texture reference.
    if (words[0] == -1) {
        material->texture = EmptyTextureRef();
    } else {
        ResolveTextureSetRef(&material->texture, words[0]);
    }
}

int32_t SetupMaterial(const Material* m, int32_t frame)
{
    const uint32_t flags = m->flags;
    // Checked before anything is emitted, so a hidden material leaves the display list untouched.
    if ((flags & MATERIAL_HIDE_AT_ZERO_ALPHA) && m->prim[3] == 0) return 0;
    const int32_t tint = g_TintMode;
    const uint8_t tintAlpha = TintByte(g_TintAlpha);
    int32_t modeWord = 0;

    if (!MaterialTextured(m)) {
        DlEmit(DL_PIPE_SYNC, 0);
        // Under a tint the tint alpha scales the material's own.
        uint32_t colour = MaterialColour(m);
        // E.g. material alpha 200 under tint alpha 128 gives 200 x 128 / 255 = 100.
        if (tint != 0) colour = WithAlpha(colour, static_cast<uint8_t>(m->prim[3] * tintAlpha / 255));
        DlEmit(0xFA, colour);
        DlEmit(0xBB, 0);
        if (flags & MATERIAL_TRANSLUCENT) {
            modeWord = 18;
        } else if (tint == 0) {
            modeWord = 19;
        } else {
            DlEmit(0xFB, TintWord());
            modeWord = TintedModeWord(tint, 2);
            // Tint mode 6 re-emits the primitive colour with the tint alpha in place of the
            // material's.
            if (tint == 6) DlEmit(0xFA, WithAlpha(MaterialColour(m), tintAlpha));
        }
    } else {
        CacheBlock* header = RequestTextureHeader(&m->texture);
        if (header == nullptr) return 0;
        TextureSetInfo info;
        GetTextureSetInfo(header, &info, &m->texture);
        // A set the driver does not know has no images to choose among: skip the material.
        if (info.images <= 0 || info.firstImage == nullptr) {
            // Every path past RequestTextureHeader releases the header, here or once the mode word
            // is chosen.
            CacheRelease(header);
            return 0;
        }
        const uint8_t* image = info.firstImage;
        uint32_t f = static_cast<uint32_t>(frame);
        // A negative frame animates: the first image's byte 1 divides the second frame counter,
        // with 0 treated as 1, so counter 10 and divisor 3 give frame 3.
        if (frame < 0) {
            const uint32_t divisor = image[1] != 0 ? image[1] : 1;
            f = g_SecondFrameCounter / divisor;
        }
        // One frame number picks both the image and the palette, each wrapped by its own count:
        // frame 3 with 2 images gives image 1.
        const int32_t imageIndex = static_cast<int32_t>(f % static_cast<uint32_t>(info.images));
        const int32_t palette = info.palettes > 0 ? static_cast<int32_t>(f % static_cast<uint32_t>(info.palettes)) : 0;
        int32_t width = m->width;
        int32_t height = m->height;
        if (flags & MATERIAL_SIZE_FROM_SET) {
            // Exponent bytes are signed and offset by 6: -3 gives 1 << 3 = 8, 2 gives 256, and a
            // shift outside 0..15 gives size 0.
            const int32_t ws = static_cast<int8_t>(image[2]) + 6;
            const int32_t hs = static_cast<int8_t>(image[3]) + 6;
            width = ws >= 0 && ws < 16 ? 1 << ws : 0;
            height = hs >= 0 && hs < 16 ? 1 << hs : 0;
        }
        // Clamp adds 2 and mirror adds 1; the same wrap goes to both axes.
        const int32_t wrap = ((flags & MATERIAL_CLAMP) ? 2 : 0) + ((flags & MATERIAL_MIRROR) ? 1 : 0);
        EmitTextureSelect(&m->texture, header, imageIndex, palette, width, height, wrap, wrap, 0);
        if (flags & MATERIAL_LOD) DlEmit(OTHER_MODE_LOD_ON, 0x10000);
        // The first image's byte 4 rides in bits 16..23 of the primitive-colour command word,
        // which tint mode 6 reuses below.
        const uint32_t primWord0 = 0xFAu | uint32_t{image[4]} << 16;
        DlEmit(primWord0, MaterialColour(m));
        const uint8_t layer = image[5];

        if (flags & MATERIAL_ENVIRONMENT) {
            // Under a tint, the tint alpha replaces the material alpha as the environment alpha.
            DlEmit(0xFB, ColourWord(m->env[0], m->env[1], m->env[2], tint != 0 ? tintAlpha : m->prim[3]));
            if (flags & MATERIAL_TRANSLUCENT) {
                modeWord = !(flags & MATERIAL_NO_FOG) ? 2 : (tint != 0 ? 1 : 0);
            } else {
                modeWord = (flags & MATERIAL_NO_FOG) ? 3 : 4;
            }
        } else if (flags & MATERIAL_TRANSLUCENT) {
            // LOD materials whose first image has layer byte 4 or 5 take the stored environment
            // colour, here and in the opaque branch below.
            if ((flags & MATERIAL_LOD) && (layer == 4 || layer == 5)) {
                DlEmit(0xFB, StoredEnvironmentWord(m));
                modeWord = 35;
            } else if (flags & MATERIAL_LOD) {
                modeWord = 5;
            } else if (tint == 0) {
                modeWord = 6;
            } else {
                DlEmit(0xFB, TintWord());
                modeWord = TintedModeWord(tint, 0);
                if (tint == 6) DlEmit(primWord0, WithAlpha(MaterialColour(m), tintAlpha));
            }
        } else {
            if ((flags & MATERIAL_LOD) && layer == 4) {
                DlEmit(0xFB, StoredEnvironmentWord(m));
                modeWord = 37;
            } else if ((flags & MATERIAL_LOD) && layer == 5) {
                DlEmit(0xFB, StoredEnvironmentWord(m));
                modeWord = 36;
            } else if (tint == 0) {
                modeWord = 13;
            } else {
                DlEmit(0xFB, TintWord());
                modeWord = TintedModeWord(tint, 1);
                if (tint == 6) DlEmit(primWord0, WithAlpha(MaterialColour(m), tintAlpha));
            }
        }
        CacheRelease(header);
    }
    SetModeWord(modeWord);

    int32_t preset;
    // Hide-at-zero-alpha materials and tint modes 1, 4 and 6 share the first preset group; within
    // it the no-fog flag decides before anything else.
    if ((flags & MATERIAL_HIDE_AT_ZERO_ALPHA) || tint == 1 || tint == 4 || tint == 6) {
        if (tint != 0) {
            preset = (flags & MATERIAL_NO_FOG) ? 3 : 5;
        } else {
            preset = (flags & MATERIAL_NO_FOG) ? 3 : ((flags & MATERIAL_PRESET_CHOICE) ? 4 : 1);
        }
    } else if (flags & MATERIAL_ALT_OPAQUE) {
        preset = 6;
    } else if (flags & MATERIAL_PRESET_CHOICE) {
        preset = 7;
    } else {
        preset = 8;
    }
    SetRenderMode(preset);

    const bool noFog = (flags & MATERIAL_NO_FOG) != 0;
    // 0xB6 clears shading, culling, lighting and texture generation, plus the fog bit for no-fog
    // materials. 0xB7 then sets what this material needs, so none of these bits carries over from
    // the previous material.
    DlEmit(0xB6, GEOMETRY_CLEAR | (noFog ? g_FogGeometryBit : 0));
    uint32_t set = (noFog ? 0 : g_FogGeometryBit) | GEOMETRY_SHADE_SMOOTH;
    // Tint 7 turns lighting on even for translucent or unlit materials.
    if (tint == 7 || !(flags & (MATERIAL_TRANSLUCENT | MATERIAL_UNLIT))) set |= GEOMETRY_LIGHTING;
    if (!(flags & MATERIAL_NO_CULL)) set |= GEOMETRY_CULL;
    if (flags & MATERIAL_SIZE_FROM_SET) set |= GEOMETRY_TEXGEN;
    DlEmit(0xB7, set);
    return 1;
}
