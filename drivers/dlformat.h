// dlformat.h -- the display-list command set that the program writes and every render driver
// reads: 8-byte commands, their opcodes and fields, and how word-1 addresses resolve.
#pragma once

#include <stdint.h>

// A command is two little-endian 32-bit words. Word 0: opcode in bits 0-7, small fields above.
// Word 1: one operand (an address, a colour R | G << 8 | B << 16 | A << 24, a mode value).
inline constexpr uint32_t DL_COMMAND_BYTES = 8;
inline uint8_t DlOpcode(uint32_t w0) { return static_cast<uint8_t>(w0 & 0xFF); }

// ---- Addresses in word 1 ------------------------------------------------------------------
// A value whose top byte is 1..15 is a segment address: segment (top byte) x 0x01000000 + offset,
// resolved through the segment base set by a move word (0xBC, index 6, offset 4 x segment).
// Top byte 0 adds segment 0's base (0, set by every frame's first command). Any other value is
// the host address itself: console memory lies at 0x10000000 and above. So data a list points
// at directly lies below 16 MB (the program's static data) or at 256 MB and above.
inline constexpr uint32_t DL_SEGMENTS = 16;
inline constexpr uint32_t DL_SEGMENT_OFFSET_MASK = 0x00FFFFFF;
inline uint32_t DlSegmentOf(uint32_t address) { return address >> 24; }
inline bool DlIsSegmentAddress(uint32_t address)
{
    return DlSegmentOf(address) >= 1 && DlSegmentOf(address) < DL_SEGMENTS;
}

// ---- Sizes the commands reach -------------------------------------------------------------
inline constexpr uint32_t DL_VERTEX_SLOTS = 32;
inline constexpr uint32_t DL_VERTEX_BYTES = 20;   // see "Vertices" below
inline constexpr uint32_t DL_MATRIX_BYTES = 64;
inline constexpr uint32_t DL_MOVE_MEMORY_BYTES = 16;
inline constexpr uint32_t DL_MAX_CALL_DEPTH = 16;         // nested calls below the top list
inline constexpr uint32_t DL_MAX_LIST_COMMANDS = 100000;  // a list ends (0xB8) within this many

// ---- The screen ---------------------------------------------------------------------------
// Every list draws on a logical screen of 320 x 240 pixels, (0, 0) at the upper left, y down;
// the driver scales it to its real resolution. Scissor and texture-rectangle corners are in
// quarter pixels (12 bits each); fill-rectangle corners are whole pixels (10 bits each).
// Scissor (0xED): w0 (y0 << 12 | x0) << 8 the upper left, w1 (y1 << 12 | x1) << 8 the lower
// right, which names the last pixel inside (the program's full-screen scissor is 0, 0 to 319,
// 239 in quarter pixels, 1276 and 956); pixels from x0 to x1 and y0 to y1, both included.
inline constexpr uint32_t DL_SCREEN_WIDTH = 320;
inline constexpr uint32_t DL_SCREEN_HEIGHT = 240;

// ---- Vertices -----------------------------------------------------------------------------
// A vertex is 20 bytes, as loaded by 0x04 from a vertex table:
//   0  x, y, z      int16 each, model units, transformed by the current model matrix
//   6  flags        u16; drivers ignore it (the program's lighting reads it: bit 7 unlit)
//   8  s, t         int16 each, texture coordinates (units below)
//   12 4 bytes      zero, ignored
//   16 colour       R, G, B, A bytes; while geometry bit 0x20000 (lighting) is set, bytes 16-18
//                   are instead a signed normal (x, y, z, each x 127) and byte 19 the alpha
// Texture coordinates are 1/32 texel (10.5 fixed point) scaled by the texture command (0xBB):
//   texel s = s / 32 x (0xBB s scale / 65536), texel t = t / 32 x (t scale / 65536)
// so with the usual scale 0x8000 (0.5) a texel is 64 units, and the corner 1.0 of a 16 x 16
// texture (the built-in one: unit quads, shadow blobs, decals) is written as 1024. Texel 0 is the
// texture's first column and row; coordinates past the texture wrap, mirror or clamp as the
// texture select says (clamp at the last texel).
inline constexpr uint32_t DL_VERTEX_X = 0;
inline constexpr uint32_t DL_VERTEX_Y = 2;
inline constexpr uint32_t DL_VERTEX_Z = 4;
inline constexpr uint32_t DL_VERTEX_FLAGS = 6;
inline constexpr uint32_t DL_VERTEX_S = 8;
inline constexpr uint32_t DL_VERTEX_T = 10;
inline constexpr uint32_t DL_VERTEX_COLOUR = 16;
inline constexpr int32_t DL_TEXCOORD_PER_TEXEL = 32;        // at scale 0x10000
inline constexpr uint32_t DL_TEXTURE_SCALE_HALF = 0x8000;    // the usual 0xBB scale
inline constexpr int16_t DL_BUILTIN_TEXTURE_CORNER = 1024;  // 16 texels at scale 0x8000

// ---- Transforms ---------------------------------------------------------------------------
// A matrix (0x01) is 16 little-endian f32, element k in row k / 4, for row vectors: p' = p M,
// translation in elements 12-14. Flags in w0 bits 8-15: 0x02 model matrix (replaces the
// current one), 0x03 projection matrix. A vertex goes to clip space as (x, y, z, 1) x model x
// projection and to the screen through the viewport; x/w and y/w run -1..1 across the viewport
// (y up), z/w -1..1 near to far. Before any projection command the projection is identity.
// Viewport record (move memory slot 0x80): 8 int16: scale x, y, z, 0, then translation x, y,
// z, 0, x and y in quarter pixels: screen x = (x/w) x scale x / 4 + translation x / 4, screen
// y = translation y / 4 - (y/w) x scale y / 4 (the program's full-screen viewport has scale and
// translation 2 x width, 2 x height). Depth z/w maps to 0..1 for the depth buffer.
// Light records (move memory): slot 0x88 takes the ambient colour (R, G, B bytes at 0, the rest
// ignored); slot 0x86 the directional light: colour R, G, B bytes at 0, direction x, y, z as
// signed bytes (x 127) at 8, in the space the model matrix maps into. The number of lights
// (move word index 2) counts the directional ones: value 0x80000000 + 32 x (lights + 1);
// 0x80000040 is one. With geometry bit 0x20000 a vertex's shade colour is
//   ambient + colour x max(0, normal' . direction)   (each channel clamped to 255)
// with normal' the vertex normal rotated by the model matrix and both vectors normalised; the
// alpha stays byte 19. Without lighting the shade is the vertex colour (0x4 shade set) or white.
// Clip-ratio move words (index 4) may be ignored: drivers clip at the screen edge.
// A line (0xB5) joins two loaded slots, each named twice its number: one pixel wide, shaded from
// its first slot's colour to its second's (its first's alone without smooth shading), combined
// and blended as a triangle's pixels are, drawn over whatever is there (no depth test). A line
// with an end behind the eye (w <= 0) is not drawn.
inline uint32_t DlLineSlotA(uint32_t w1) { return ((w1 >> 16) & 0xFF) / 2; }
inline uint32_t DlLineSlotB(uint32_t w1) { return ((w1 >> 8) & 0xFF) / 2; }
// Point lights (move memory slots 0x8A, 0x8C, ... 0x9C, ten 16-byte entries; geometry bit 0x4000
// switches them on): x, y, z int16 at 0 in the space the model matrix maps into; colour bytes
// B, G, R at 6, 7, 8 and a fourth byte at 9; range int16 at 10; a second parameter int16 at 12;
// 0x7F80 at 14. A vertex gains colour x max(0, 1 - d / range), d its distance to the light in
// that space; range -32768 switches the slot off. The second parameter is carried and unused by
// the project's drivers.
inline constexpr uint32_t DL_MOVE_SLOT_POINT_LIGHT = 0x8A;
inline constexpr uint32_t DL_POINT_LIGHT_SLOTS = 10;
inline constexpr uint32_t DL_GEOM_POINT_LIGHTS = 0x4000;
inline constexpr int16_t DL_POINT_LIGHT_OFF = -32768;
inline constexpr uint32_t DL_MOVE_SLOT_VIEWPORT = 0x80;
inline constexpr uint32_t DL_MOVE_SLOT_LIGHT = 0x86;
inline constexpr uint32_t DL_MOVE_SLOT_AMBIENT = 0x88;
inline constexpr uint32_t DL_ONE_LIGHT = 0x80000040;
inline uint32_t DlLightCount(uint32_t word) { return (word & 0xFFFF) / 32 - 1; }

// ---- Opcodes --------------------------------------------------------------------------------
inline constexpr uint8_t DL_OP_MATRIX = 0x01;        // w0 0x00400201 model, 0x00400301 projection
inline constexpr uint8_t DL_OP_MOVE_MEMORY = 0x03;   // w0 bits 8-15 slot (0x80 viewport, 0x82..0x88)
inline constexpr uint8_t DL_OP_VERTEX = 0x04;        // v0 bits 8-15, count bits 16-23 (1-32)
inline constexpr uint8_t DL_OP_CALL = 0x06;          // bits 8-15: 0 call and return, 1 branch
inline constexpr uint8_t DL_OP_TEXTURE_SELECT = 0xA9;  // texture number bits 8-23, clamp s 30, t 31
inline constexpr uint8_t DL_OP_OVERLAY = 0xAE;       // w1 1 before the first-person overlay, 0 after
inline constexpr uint8_t DL_OP_MODE_WORD = 0xAF;
inline constexpr uint8_t DL_OP_TRIANGLE2 = 0xB1;     // slots in w0 and w1 bits 8-15, 16-23, 24-31
inline constexpr uint8_t DL_OP_LINE = 0xB5;          // slots x 2 in w1 bits 16-23 and 8-15
inline constexpr uint8_t DL_OP_TEXCOORD = 0xB2;      // slot bits 16-23; w1 s << 16 | t
inline constexpr uint8_t DL_OP_CLEAR_GEOMETRY = 0xB6;
inline constexpr uint8_t DL_OP_SET_GEOMETRY = 0xB7;
inline constexpr uint8_t DL_OP_END = 0xB8;
inline constexpr uint8_t DL_OP_RENDER_MODE = 0xB9;
inline constexpr uint8_t DL_OP_OTHER_MODE = 0xBA;    // shift bits 16-23, length bits 24-31
inline constexpr uint8_t DL_OP_TEXTURE = 0xBB;       // 0xBB alone: texturing off
inline constexpr uint8_t DL_OP_MOVE_WORD = 0xBC;     // offset bits 8-23, index bits 24-31
inline constexpr uint8_t DL_OP_TRIANGLE = 0xBF;      // slots in w1 bits 8-15, 16-23, 24-31
inline constexpr uint8_t DL_OP_PIPE_SYNC = 0xE7;
inline constexpr uint8_t DL_OP_FULL_SYNC = 0xE9;
inline constexpr uint8_t DL_OP_SCISSOR = 0xED;       // w1 (y << 12 | x) << 8, quarter pixels
inline constexpr uint8_t DL_OP_FILL_RECT = 0xF6;     // w0 lower right, w1 upper left, as scissor
inline constexpr uint8_t DL_OP_FILL_COLOUR = 0xF7;
inline constexpr uint8_t DL_OP_FOG_COLOUR = 0xF8;
inline constexpr uint8_t DL_OP_BLEND_COLOUR = 0xF9;
inline constexpr uint8_t DL_OP_PRIM_COLOUR = 0xFA;   // minimum level bits 16-23
inline constexpr uint8_t DL_OP_ENV_COLOUR = 0xFB;
inline constexpr uint8_t DL_OP_DEPTH_IMAGE = 0xFE;
inline constexpr uint8_t DL_OP_COLOUR_IMAGE = 0xFF;  // w1 the frame's colour buffer word

// Move-word indices (bits 24-31 of 0xBC).
inline constexpr uint32_t DL_MOVE_WORD_LIGHTS = 2;      // number of lights (0x80000040: one)
inline constexpr uint32_t DL_MOVE_WORD_CLIP = 4;        // clip ratios, offsets 4, 0xC, 0x14, 0x1C
inline constexpr uint32_t DL_MOVE_WORD_SEGMENT = 6;     // segment base, offset 4 x segment

// Fixed first words of the frame's own commands.
inline constexpr uint32_t DL_W0_MODEL_MATRIX = 0x00400201;
inline constexpr uint32_t DL_W0_PROJECTION_MATRIX = 0x00400301;
inline constexpr uint32_t DL_W0_VIEWPORT = 0x00108003;
inline constexpr uint32_t DL_W0_LIGHT_COLOUR = 0x00108603;   // light colour and direction
inline constexpr uint32_t DL_W0_LIGHT_AMBIENT = 0x00108803;
inline constexpr uint32_t DL_W0_CALL = 0x00000006;
inline constexpr uint32_t DL_W0_BRANCH = 0x00000106;
inline constexpr uint32_t DL_W0_SEGMENT0 = 0x060000BC;       // segment 0 base := word 1
inline constexpr uint32_t DL_W0_RENDER_MODE = 0x1D0300B9;    // shift 3, 29 bits
inline constexpr uint32_t DL_W0_FILL_OTHER_MODE = 0x021400BA;
inline constexpr uint32_t DL_W0_PRIM_COLOUR_FULL = 0xFFFF00FA;

// ---- Geometry mode (0xB6 clears the bits of word 1, 0xB7 sets them) -----------------------
// Every frame starts with all bits clear until its set-up lists run.
inline constexpr uint32_t DL_GEOM_SHADE = 0x4;          // vertex colours shade the triangle
inline constexpr uint32_t DL_GEOM_SMOOTH = 0x200;       // shading interpolated; else each
                                                        // triangle takes its first vertex's
inline constexpr uint32_t DL_GEOM_CULL_BACK = 0x2000;   // drop triangles seen from behind
inline constexpr uint32_t DL_GEOM_FOG = 0x10000;        // fog factor from depth (render mode)
inline constexpr uint32_t DL_GEOM_LIGHTING = 0x20000;   // shade from normals and lights
inline constexpr uint32_t DL_GEOM_TEXGEN = 0x40000;     // s, t from the rotated normal
inline constexpr uint32_t DL_GEOM_TEXGEN_LINEAR = 0x80000;
// Front faces: vertices a, b, c run counter-clockwise as seen on the screen with y up (that
// is, clockwise in the screen's y-down pixels). Texture generation: s = (1 + nx') / 2 x width,
// t = (1 + ny') / 2 x height texels, nx' and ny' the normal rotated by the model matrix and
// normalised, width and height those of the selected image; the linear bit changes nothing.

// ---- Render mode (0xB9, word 1) --------------------------------------------------------------
// The program's 31 presets (src/render/displaylist.cpp) use these bits; drivers ignore the rest.
inline constexpr uint32_t DL_RM_DEPTH_TEST = 0x10;      // compare with the depth buffer
inline constexpr uint32_t DL_RM_DEPTH_WRITE = 0x20;     // write the depth buffer
inline constexpr uint32_t DL_RM_DEPTH_MODE = 0xC00;
inline constexpr uint32_t DL_RM_DEPTH_OPAQUE = 0x000;
inline constexpr uint32_t DL_RM_DEPTH_INTER = 0x400;    // interpenetrating
inline constexpr uint32_t DL_RM_DEPTH_XLU = 0x800;      // translucent
inline constexpr uint32_t DL_RM_DEPTH_DECAL = 0xC00;    // passes when equal (with a small slope)
inline constexpr uint32_t DL_RM_BLEND = 0x4000;         // blend by the combined alpha; else the
                                                        // pixel is replaced (alpha ignored)
// Bits 16-31: the blend equation. Top two bits 3 (the program's fog bases FP 0xC4000000 and FS
// 0xC8000000) select fog blending: with geometry bit 0x10000 the colour, before the alpha
// blend, moves toward the fog colour (0xF8) by the fog factor. Other values blend without fog.
inline bool DlRenderModeFogs(uint32_t value) { return (value >> 30) == 3; }
// Bits 16-23 0x55 without DL_RM_BLEND (the program's presets 17 and 18, which the pen-and-ink
// cheat puts in place of 13 and 19): the colour in weighted by its alpha and the image's colour
// by the image's coverage, applied where the coverage is partial, that is on the outlines of
// what was drawn. A fill rectangle in it paints its colour over whole surfaces and the
// background and keeps the image's colour on those outlines: the view drawn as ink lines on
// paper. A driver that keeps no coverage takes as outline a pixel that lies clearly in front of
// a neighbour (a silhouette, a step between surfaces). Triangles in it draw as without it.
inline bool DlRenderModeInk(uint32_t value) { return ((value >> 16) & 0xFF) == 0x55 && (value & DL_RM_BLEND) == 0; }

struct DlRenderModeBits {
    bool depthTest;
    bool depthWrite;
    uint32_t depthMode;   // DL_RM_DEPTH_OPAQUE ... DL_RM_DEPTH_DECAL
    bool blend;
    bool fog;
};
inline DlRenderModeBits DlDecodeRenderMode(uint32_t value)
{
    return DlRenderModeBits{(value & DL_RM_DEPTH_TEST) != 0, (value & DL_RM_DEPTH_WRITE) != 0,
                            value & DL_RM_DEPTH_MODE, (value & DL_RM_BLEND) != 0, DlRenderModeFogs(value)};
}

// ---- Other mode (0xBA: w0 shift in bits 16-23, length in 24-31; w1 holds the field already
// shifted: the driver's other-mode word takes w1's bits [shift, shift + length)) ---------
inline constexpr uint32_t DL_OM_ALPHA_DITHER = 4;       // (4, 2); drivers may ignore
inline constexpr uint32_t DL_OM_COLOUR_DITHER = 6;      // (6, 2); drivers may ignore
inline constexpr uint32_t DL_OM_TEXTURE_FILTER = 12;    // (12, 2): 0 point, 2 bilinear, 3 average
inline constexpr uint32_t DL_OM_PALETTE = 14;           // (14, 2): 0 none, 2 RGBA16 palette, 3 IA16
inline constexpr uint32_t DL_OM_LOD = 16;               // (16, 1): 1 level-of-detail texturing
inline constexpr uint32_t DL_OM_PERSPECTIVE = 19;       // (19, 1): 1 perspective-correct texturing
inline constexpr uint32_t DL_OM_CYCLE = 20;             // (20, 2): 0 one cycle, 1 two cycles,
                                                        // 2 copy, 3 fill; drivers may ignore
inline uint32_t DlOtherModeShift(uint32_t w0) { return (w0 >> 16) & 0xFF; }
inline uint32_t DlOtherModeLength(uint32_t w0) { return (w0 >> 24) & 0xFF; }
inline uint32_t DlApplyOtherMode(uint32_t current, uint32_t w0, uint32_t w1)
{
    const uint32_t shift = DlOtherModeShift(w0), length = DlOtherModeLength(w0);
    if (shift >= 32 || length == 0) return current;
    const uint32_t mask = (length >= 32 - shift ? 0xFFFFFFFFu : ((1u << length) - 1)) << shift;
    return (current & ~mask) | (w1 & mask);
}

// ---- Texturing ------------------------------------------------------------------------------
// 0xBB: texturing on when any bit of w0 from bit 16 up is set (0x010000BB, 0x0100FFBB,
// 0x011400BB), off for 0xBB alone; bits 8-15 are ignored. Word 1: t scale in bits 16-31, s scale in bits
// 0-15, each / 65536 (see "Vertices"); the batched draw sends a material's stored width and
// height here, which are scales in these units.
inline bool DlTextureOn(uint32_t w0) { return (w0 >> 16) != 0; }
inline uint32_t DlTextureScaleS(uint32_t w1) { return w1 & 0xFFFF; }
inline uint32_t DlTextureScaleT(uint32_t w1) { return w1 >> 16; }
// 0xA9 texture select: w0 bits 8-23 the texture number (a texture-set id, the built-in texture,
// a picture tile), bit 30 clamp s, bit 31 clamp t (else repeat), bits 24-29 zero; w1
// palette in bits 16-31, image in bits 0-15. The image record (gfxdll.h) gives the size and
// the animation divisor; an image or palette at or past the set's count is taken modulo it.
inline constexpr uint32_t DL_SELECT_CLAMP_S = 0x40000000;
inline constexpr uint32_t DL_SELECT_CLAMP_T = 0x80000000;
inline uint32_t DlSelectTexture(uint32_t w0) { return (w0 >> 8) & 0xFFFF; }
inline uint32_t DlSelectImage(uint32_t w1) { return w1 & 0xFFFF; }
inline uint32_t DlSelectPalette(uint32_t w1) { return w1 >> 16; }
// 0xFA primitive colour: w0 bits 16-23 a minimum level (ignored by drivers without levels),
// w1 the colour. 0xFB environment colour, 0xF8 fog colour, 0xF9 blend colour: w1 the colour.
// 0xF7 fill colour: w1 R, G, B, A bytes as every colour word; fill rectangles drawn in the fill
// cycle (other mode (20, 2) = 3) paint it as it is, without blending (the program's screen
// clear writes 0x00010001, a black of R 1, B 1).
// 0xFF colour image: w1 the frame's colour buffer word (the program writes its frame slot's
// word before it clears the screen); w0 is 0xFF alone. Drivers draw into their own image and
// may ignore it; 0xFE depth image likewise.

// ---- Texture rectangle (2-D pictures) -------------------------------------------------------
// Three commands in a row: 0xE4 corners, 0xB4 texture position, 0xB3 steps.
//   0xE4: w0 = lower-right corner (exclusive) ((y1 << 12 | x1) << 8) | 0xE4, w1 = upper-left
//         (y0 << 12 | x0) << 8, quarter pixels, 12 bits each (as the scissor).
//   0xB4: w1 = s << 16 | t: the texel at the upper-left corner, 1/32 texel (int16 each).
//   0xB3: w1 = ds/dx << 16 | dt/dy: texels per screen pixel, 1/1024 texel (u16 each).
// The pixel at screen (x, y) takes the texel (s + (x - x0) x ds/dx, t + (y - y0) x dt/dy), clamped
// to the image: a picture of W x H texels drawn over w x h pixels has steps W x 1024 / w and
// H x 1024 / h and so maps its whole texture at any scale. Colour and alpha follow the mode word
// (27 for pictures); depth is neither tested nor written.
inline constexpr uint8_t DL_OP_TEXTURE_RECT = 0xE4;
inline constexpr uint8_t DL_OP_TEXRECT_POSITION = 0xB4;
inline constexpr uint8_t DL_OP_TEXRECT_STEPS = 0xB3;
inline constexpr int32_t DL_TEXRECT_STEP_ONE = 1024;   // one texel per pixel

// ---- Fill rectangle --------------------------------------------------------------------------
// 0xF6: w0 ((y1 << 12 | x1) << 8) | 0xF6 lower right (exclusive), w1 (y0 << 12 | x0) << 8 upper
// left, whole pixels of the 320 x 240 screen, 10 significant bits each, clipped by the scissor.
// Painted with the primitive colour (0xFA) whatever the mode word, blended by its alpha when
// the render mode blends; in the fill cycle (other mode (20, 2) = 3) with the fill colour
// (0xF7) unblended. Depth neither tested nor written.

// ---- Mode words (0xAF) --------------------------------------------------------------------
// The colour and alpha a pixel takes before the render mode blends it, from:
//   T  the texel (RGBA 0..1; white when texturing is off), V the shade (vertex colour or lit
//   colour, white without 0x4 shade or lighting), P the primitive colour (0xFA), E the
//   environment colour (0xFB). Products are per channel; lerp (a, b, f) = a + (b - a) f; a
//   tint colour rides in E with its strength in E's alpha.
// Any mode word not listed draws like 13.
enum class DlTerm : uint8_t {
    One,       // 1
    T, TV, TE, TEV, P, PV, V, E, EV,
    TVlerpE,   // lerp (T V, E, E.a)
    PVlerpE,   // lerp (P V, E, E.a)
    TVaddE,    // T V + E x E.a
    PVaddE,    // P V + E x E.a
    TP,        // T P
    ElerpP,    // lerp (E, P, T): two colours graded by the texel's intensity
    TaPa, TaEa, Ta, Pa, TaPaEa, TaVa, Va,
};

struct DlModeWordRow {
    uint32_t word;
    DlTerm colour;
    DlTerm alpha;
    const char* use;
};

inline constexpr DlModeWordRow DL_MODE_WORDS[] = {
    {0, DlTerm::TE, DlTerm::TaPa, "textured, environment colour, translucent, no fog"},
    {1, DlTerm::TE, DlTerm::TaEa, "textured, environment colour, translucent, tinted"},
    {2, DlTerm::TEV, DlTerm::TaPa, "textured, environment colour, translucent"},
    {3, DlTerm::TE, DlTerm::Ta, "textured, environment colour, opaque, no fog"},
    {4, DlTerm::TEV, DlTerm::Ta, "textured, environment colour, opaque"},
    {5, DlTerm::TV, DlTerm::TaPa, "textured, level of detail, translucent"},
    {6, DlTerm::TV, DlTerm::TaPa, "textured, translucent"},
    {7, DlTerm::TV, DlTerm::TaPaEa, "textured, translucent, tint alpha (tint modes 1, 2)"},
    {8, DlTerm::TVlerpE, DlTerm::TaPa, "textured, translucent, tint colour (tint mode 3)"},
    {9, DlTerm::EV, DlTerm::TaPa, "textured, tint silhouette (tint mode 7)"},
    {10, DlTerm::TVaddE, DlTerm::TaPa, "textured, translucent, tint glow (tint modes 4, 5)"},
    {11, DlTerm::TVlerpE, DlTerm::TaPa, "textured, translucent, tint colour and alpha (tint mode 6)"},
    {13, DlTerm::TV, DlTerm::Ta, "textured, opaque"},
    {14, DlTerm::TV, DlTerm::TaEa, "textured, opaque, tint alpha (tint modes 1, 2)"},
    {15, DlTerm::TVlerpE, DlTerm::Ta, "textured, opaque, tint colour (tint mode 3)"},
    {16, DlTerm::TVaddE, DlTerm::Ta, "textured, opaque, tint glow (tint modes 4, 5)"},
    {17, DlTerm::TVlerpE, DlTerm::TaPa, "tint colour and alpha (tint mode 6), P.a the tint alpha"},
    {18, DlTerm::PV, DlTerm::Pa, "untextured, translucent"},
    {19, DlTerm::PV, DlTerm::Pa, "untextured"},
    {20, DlTerm::PV, DlTerm::TaPaEa, "untextured, tint alpha (tint modes 1, 2)"},
    {21, DlTerm::PVlerpE, DlTerm::Pa, "untextured, tint colour (tint mode 3)"},
    {22, DlTerm::EV, DlTerm::Pa, "untextured, tint silhouette (tint mode 7)"},
    {23, DlTerm::PVaddE, DlTerm::Pa, "untextured, tint glow (tint modes 4, 5)"},
    {25, DlTerm::TV, DlTerm::TaPa, "faded geometry; fill rectangles use P"},
    {26, DlTerm::TE, DlTerm::TaEa, "bitmap text in the environment colour (the text's face) at its alpha"},
    {27, DlTerm::T, DlTerm::TaEa, "pictures, alpha in the environment colour"},
    {28, DlTerm::V, DlTerm::Va, "untextured trails"},
    {0x22, DlTerm::TP, DlTerm::TaPa, "shadow blobs and decals"},
    {35, DlTerm::TEV, DlTerm::TaPa, "layered texture (layer kind 4 or 5), translucent"},
    {36, DlTerm::TEV, DlTerm::Ta, "layered texture, layer kind 5, opaque"},
    {37, DlTerm::TVaddE, DlTerm::Ta, "layered texture, layer kind 4, opaque"},
    {40, DlTerm::TV, DlTerm::TaVa, "textured trails (formats 0, 1)"},
    {41, DlTerm::ElerpP, DlTerm::TaVa, "textured trails (format 3) graded between E and P"},
};

// The row of a mode word (13's row for a word not listed).
inline const DlModeWordRow& DlFindModeWord(uint32_t word)
{
    for (const DlModeWordRow& row : DL_MODE_WORDS)
        if (row.word == word) return row;
    for (const DlModeWordRow& row : DL_MODE_WORDS)
        if (row.word == 13) return row;
    return DL_MODE_WORDS[0];
}

// Operand kinds, for readers that walk lists generically.
enum class DlOperand : uint8_t {
    None,        // word 1 is a value or unused
    Matrix,      // 64 bytes at an address
    MoveMemory,  // 16 bytes at an address
    Vertices,    // count x 20 bytes at an address
    List,        // a display list at an address
};

struct DlOpcodeInfo {
    uint8_t opcode;
    DlOperand operand;
    const char* name;
};

// Every opcode a list may hold. A reader treats any other opcode as a fault.
inline constexpr DlOpcodeInfo DL_OPCODES[] = {
    {DL_OP_MATRIX, DlOperand::Matrix, "matrix"},
    {DL_OP_MOVE_MEMORY, DlOperand::MoveMemory, "move memory"},
    {DL_OP_VERTEX, DlOperand::Vertices, "vertices"},
    {DL_OP_CALL, DlOperand::List, "call"},
    {DL_OP_TEXTURE_SELECT, DlOperand::None, "texture select"},
    {DL_OP_OVERLAY, DlOperand::None, "overlay bracket"},
    {DL_OP_MODE_WORD, DlOperand::None, "mode word"},
    {DL_OP_TRIANGLE2, DlOperand::None, "two triangles"},
    {DL_OP_LINE, DlOperand::None, "line"},
    {DL_OP_TEXCOORD, DlOperand::None, "texture coordinates"},
    {DL_OP_CLEAR_GEOMETRY, DlOperand::None, "clear geometry mode"},
    {DL_OP_SET_GEOMETRY, DlOperand::None, "set geometry mode"},
    {DL_OP_END, DlOperand::None, "end"},
    {DL_OP_RENDER_MODE, DlOperand::None, "render mode"},
    {DL_OP_OTHER_MODE, DlOperand::None, "other mode"},
    {DL_OP_TEXTURE, DlOperand::None, "texture"},
    {DL_OP_MOVE_WORD, DlOperand::None, "move word"},
    {DL_OP_TRIANGLE, DlOperand::None, "triangle"},
    {DL_OP_PIPE_SYNC, DlOperand::None, "pipe sync"},
    {DL_OP_FULL_SYNC, DlOperand::None, "full sync"},
    {DL_OP_SCISSOR, DlOperand::None, "scissor"},
    {DL_OP_FILL_RECT, DlOperand::None, "fill rectangle"},
    {DL_OP_FILL_COLOUR, DlOperand::None, "fill colour"},
    {DL_OP_FOG_COLOUR, DlOperand::None, "fog colour"},
    {DL_OP_BLEND_COLOUR, DlOperand::None, "blend colour"},
    {DL_OP_PRIM_COLOUR, DlOperand::None, "primitive colour"},
    {DL_OP_ENV_COLOUR, DlOperand::None, "environment colour"},
    {DL_OP_DEPTH_IMAGE, DlOperand::None, "depth image"},
    {DL_OP_COLOUR_IMAGE, DlOperand::None, "colour image"},
    {DL_OP_TEXTURE_RECT, DlOperand::None, "texture rectangle"},
    {DL_OP_TEXRECT_POSITION, DlOperand::None, "texture rectangle position"},
    {DL_OP_TEXRECT_STEPS, DlOperand::None, "texture rectangle steps"},
};

// The row of an opcode, or null when lists may not hold it.
inline const DlOpcodeInfo* DlFindOpcode(uint8_t opcode)
{
    for (const DlOpcodeInfo& info : DL_OPCODES)
        if (info.opcode == opcode) return &info;
    return nullptr;
}
