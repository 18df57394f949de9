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
inline constexpr uint32_t DL_VERTEX_BYTES = 20;   // x, y, z (i16), flags, s, t, colour RGBA
inline constexpr uint32_t DL_MATRIX_BYTES = 64;
inline constexpr uint32_t DL_MOVE_MEMORY_BYTES = 16;
inline constexpr uint32_t DL_MAX_CALL_DEPTH = 16;         // nested calls below the top list
inline constexpr uint32_t DL_MAX_LIST_COMMANDS = 100000;  // a list ends (0xB8) within this many

// ---- Opcodes --------------------------------------------------------------------------------
inline constexpr uint8_t DL_OP_MATRIX = 0x01;        // w0 0x00400201 model, 0x00400301 projection
inline constexpr uint8_t DL_OP_MOVE_MEMORY = 0x03;   // w0 bits 8-15 slot (0x80 viewport, 0x82..0x88)
inline constexpr uint8_t DL_OP_VERTEX = 0x04;        // v0 bits 8-15, count bits 16-23 (1-32)
inline constexpr uint8_t DL_OP_CALL = 0x06;          // bits 8-15: 0 call and return, 1 branch
inline constexpr uint8_t DL_OP_TEXTURE_SELECT = 0xA9;  // texture number bits 8-23, clamp s 29, t 30
inline constexpr uint8_t DL_OP_MODE_WORD = 0xAF;
inline constexpr uint8_t DL_OP_TRIANGLE2 = 0xB1;     // slots in w0 and w1 bits 8-15, 16-23, 24-31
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
    {DL_OP_MODE_WORD, DlOperand::None, "mode word"},
    {DL_OP_TRIANGLE2, DlOperand::None, "two triangles"},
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
};

// The row of an opcode, or null when lists may not hold it.
inline const DlOpcodeInfo* DlFindOpcode(uint8_t opcode)
{
    for (const DlOpcodeInfo& info : DL_OPCODES)
        if (info.opcode == opcode) return &info;
    return nullptr;
}
