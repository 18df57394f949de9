// dlwalk.cpp -- checked walk of one display list with its calls and branches.
#include "drivers/common/dlwalk.h"

#include <string.h>

namespace {

// Holds everything one DlWalkList call needs, created zeroed per call, so no walk sees state left
// by another.
struct Walker {
    const DlWalkConfig* config;
    DlWalkState state;
    DlWalkResult result;
    uint32_t listNumber;
    // Holds the next opcode of a texture rectangle that is in progress, so the three-command order
    // can be checked across iterations.
    uint8_t rectangleNext;   // the opcode a texture rectangle needs next, or 0
};

// A null address never passes. With no arenas configured, any nonzero address passes. Otherwise
// [address, address + bytes) must fit inside a single arena, and the offset is checked first so
// the subtraction cannot wrap. For example, with base 0x1000 and size 0x100, address 0x10F8 with 8
// bytes fits, but 16 bytes does not.
bool InArena(const Walker& w, uintptr_t address, size_t bytes)
{
    if (address == 0) return false;
    if (w.config->arenaCount == 0 || !w.config->arenas) return true;
    for (size_t i = 0; i < w.config->arenaCount; ++i) {
        const DlArena& a = w.config->arenas[i];
        if (address >= a.base && address - a.base <= a.size && bytes <= a.size - (address - a.base))
            return true;
    }
    return false;
}

// Records the list number, the command index, the opcode and the reason. It returns false so it
// can close an `x || Fail(...)` expression. Every caller then stops the walk, so only one fault is
// ever kept.
bool Fail(Walker& w, uint8_t opcode, DlFault reason)
{
    w.result.faulted = true;
    w.result.fault = DlFaultRecord{w.listNumber, w.state.index, opcode, reason};
    return false;
}

// Resolves a word-1 address (dlformat.h); false when its segment has no base yet.
bool Resolve(const Walker& w, uint32_t operand, uintptr_t* address)
{
    const uint32_t segment = DlSegmentOf(operand);
    if (DlIsSegmentAddress(operand)) {
        if (!(w.state.segmentSet & (1u << segment))) return false;
        *address = uintptr_t{w.state.segmentBase[segment]} + (operand & DL_SEGMENT_OFFSET_MASK);
        return true;
    }
    *address = segment == 0 ? uintptr_t{w.state.segmentBase[0]} + operand : uintptr_t{operand};
    return true;
}

// Slots at or past DL_VERTEX_SLOTS count as unloaded, which also keeps the shift in range.
bool SlotLoaded(const Walker& w, uint32_t slot)
{
    return slot < DL_VERTEX_SLOTS && (w.state.loadedSlots & (1u << slot)) != 0;
}

// The three slot numbers are bytes 1 to 3 of the word, and the low byte is ignored. For example,
// 0x0A0B0C00 names slots 0x0C, 0x0B and 0x0A.
bool TriangleLoaded(const Walker& w, uint32_t word)
{
    return SlotLoaded(w, (word >> 8) & 0xFF) && SlotLoaded(w, (word >> 16) & 0xFF) &&
           SlotLoaded(w, (word >> 24) & 0xFF);
}

} // namespace

// Returns a fixed string for each fault; a value outside the enum gets "unknown fault".
const char* DlFaultName(DlFault fault)
{
    switch (fault) {
    case DlFault::None: return "none";
    case DlFault::ListOutsideArena: return "list outside arenas";
    case DlFault::UnknownOpcode: return "unknown opcode";
    case DlFault::UnresolvedSegment: return "unresolved segment";
    case DlFault::CallOutsideArena: return "call outside arenas";
    case DlFault::CallTooDeep: return "calls nested too deep";
    case DlFault::VertexCount: return "bad vertex count";
    case DlFault::VerticesOutsideArena: return "vertices outside arenas";
    case DlFault::UnloadedSlot: return "triangle on an unloaded slot";
    case DlFault::MatrixOutsideArena: return "matrix outside arenas";
    case DlFault::MoveMemoryOutsideArena: return "move memory outside arenas";
    case DlFault::TextureNumber: return "texture number not handed over";
    case DlFault::NoEnd: return "no end within 100000 commands";
    case DlFault::TextureRectangle: return "texture rectangle incomplete";
    }
    return "unknown fault";
}

// Walks commands in order, validating each before following it. visit sees each accepted command,
// and the result holds the count of accepted commands plus the first fault, if there is one.
DlWalkResult DlWalkList(const uint32_t* list, uint32_t listNumber, const DlWalkConfig& config,
                        DlVisitFn visit, void* context)
{
    Walker w{};
    w.config = &config;
    w.listNumber = listNumber;
    memset(&w.state, 0, sizeof w.state);

    // A stack of return addresses. Only plain calls push onto it, and END pops from it.
    const uint8_t* returns[DL_MAX_CALL_DEPTH];
    const uint8_t* at = reinterpret_cast<const uint8_t*>(list);
    for (;;) {
        // The command count runs across calls and branches, so a list that branches back on itself
        // ends with NoEnd instead of looping forever.
        if (w.state.index >= DL_MAX_LIST_COMMANDS) {
            Fail(w, 0, DlFault::NoEnd);
            break;
        }
        // The command's own bytes are checked before they are copied, so the memcpy below stays
        // inside an arena whenever arenas are configured.
        if (!InArena(w, reinterpret_cast<uintptr_t>(at), DL_COMMAND_BYTES)) {
            Fail(w, 0, DlFault::ListOutsideArena);
            break;
        }
        uint32_t words[2];
        memcpy(words, at, sizeof words);
        DlCommandView command{words[0], words[1], DlOpcode(words[0]), nullptr};
        const DlOpcodeInfo* info = DlFindOpcode(command.opcode);
        if (!info) {
            Fail(w, command.opcode, DlFault::UnknownOpcode);
            break;
        }

        // A texture rectangle is three commands in a row: 0xE4, 0xB4, 0xB3.
        const bool rectanglePart = command.opcode == DL_OP_TEXRECT_POSITION || command.opcode == DL_OP_TEXRECT_STEPS;
        // A rectangle in progress accepts only its expected next part, so TEXTURE_RECT followed by
        // STEPS faults at STEPS. An END in the middle also faults. With no rectangle open, a stray
        // POSITION or STEPS faults.
        if (w.rectangleNext != 0 ? command.opcode != w.rectangleNext : rectanglePart) {
            Fail(w, command.opcode, DlFault::TextureRectangle);
            break;
        }
        w.rectangleNext = command.opcode == DL_OP_TEXTURE_RECT       ? DL_OP_TEXRECT_POSITION
                          : command.opcode == DL_OP_TEXRECT_POSITION ? DL_OP_TEXRECT_STEPS
                                                                     : 0;

        uintptr_t address = 0;
        // Only opcodes whose table entry declares an operand resolve word 1; the rest ignore it.
        if (info->operand != DlOperand::None && !Resolve(w, command.w1, &address)) {
            Fail(w, command.opcode, DlFault::UnresolvedSegment);
            break;
        }
        // By default the walk moves to the following command; CALL and END may replace next.
        const uint8_t* next = at + DL_COMMAND_BYTES;
        bool ended = false;
        bool ok = true;
        switch (command.opcode) {
        case DL_OP_MATRIX:
            ok = InArena(w, address, DL_MATRIX_BYTES) || Fail(w, command.opcode, DlFault::MatrixOutsideArena);
            break;
        case DL_OP_MOVE_MEMORY:
            ok = InArena(w, address, DL_MOVE_MEMORY_BYTES) ||
                 Fail(w, command.opcode, DlFault::MoveMemoryOutsideArena);
            break;
        case DL_OP_VERTEX: {
            const uint32_t v0 = (command.w0 >> 8) & 0xFF;
            const uint32_t count = (command.w0 >> 16) & 0xFF;
            // v0 and count come from bytes 1 and 2 of word 0. The load must hold at least one
            // vertex and end no later than the last slot, and the whole vertex block must lie in
            // an arena.
            if (count < 1 || count > DL_VERTEX_SLOTS || v0 + count > DL_VERTEX_SLOTS) {
                ok = Fail(w, command.opcode, DlFault::VertexCount);
            } else if (!InArena(w, address, size_t{count} * DL_VERTEX_BYTES)) {
                ok = Fail(w, command.opcode, DlFault::VerticesOutsideArena);
            } else {
                for (uint32_t i = 0; i < count; ++i) {
                    // Loaded bits are never cleared during the walk, so a later triangle, even
                    // inside a called list, may use slots loaded earlier.
                    w.state.loadedSlots |= 1u << (v0 + i);
                    w.state.slotVertex[v0 + i] = reinterpret_cast<const uint8_t*>(address) + i * DL_VERTEX_BYTES;
                }
            }
            break;
        }
        case DL_OP_CALL: {
            // A nonzero byte 1 of word 0 makes this a branch. It jumps without pushing a return,
            // so the depth limit does not apply, and its END returns to the caller of the list
            // that branched.
            const bool branch = ((command.w0 >> 8) & 0xFF) != 0;
            if (!InArena(w, address, DL_COMMAND_BYTES)) {
                ok = Fail(w, command.opcode, DlFault::CallOutsideArena);
            } else if (!branch && w.state.depth >= DL_MAX_CALL_DEPTH) {
                ok = Fail(w, command.opcode, DlFault::CallTooDeep);
            } else {
                if (!branch) returns[w.state.depth++] = next;
                next = reinterpret_cast<const uint8_t*>(address);
            }
            break;
        }
        case DL_OP_TEXTURE_SELECT:
            // The texture number comes from bits 8 to 23. A textureCount of zero rejects every
            // selection.
            ok = ((command.w0 >> 8) & 0xFFFF) < config.textureCount ||
                 Fail(w, command.opcode, DlFault::TextureNumber);
            break;
        case DL_OP_TRIANGLE:
            ok = TriangleLoaded(w, command.w1) || Fail(w, command.opcode, DlFault::UnloadedSlot);
            break;
        case DL_OP_TRIANGLE2:
            ok = (TriangleLoaded(w, command.w0) && TriangleLoaded(w, command.w1)) ||
                 Fail(w, command.opcode, DlFault::UnloadedSlot);
            break;
        case DL_OP_LINE:
            ok = (SlotLoaded(w, DlLineSlotA(command.w1)) && SlotLoaded(w, DlLineSlotB(command.w1))) ||
                 Fail(w, command.opcode, DlFault::UnloadedSlot);
            break;
        case DL_OP_MOVE_WORD:
            // For example, a MOVE_WORD whose offset field is 0x18 sets segment 6. Segments at or
            // past DL_SEGMENTS are ignored without a fault.
            if (((command.w0 >> 24) & 0xFF) == DL_MOVE_WORD_SEGMENT) {
                const uint32_t segment = ((command.w0 >> 8) & 0xFFFF) / 4;
                if (segment < DL_SEGMENTS) {
                    w.state.segmentBase[segment] = command.w1;
                    w.state.segmentSet |= 1u << segment;
                }
            }
            break;
        case DL_OP_END:
            // END at depth 0 finishes the walk; deeper, it pops back to the command after the
            // matching call.
            if (w.state.depth == 0) {
                ended = true;
            } else {
                next = returns[--w.state.depth];
            }
            break;
        default:
            break;
        }
        // A failed command is neither visited nor counted.
        if (!ok) break;

        // target is the resolved address for operand opcodes, and null for the rest.
        command.target = info->operand == DlOperand::None ? nullptr : reinterpret_cast<const uint8_t*>(address);
        // visit receives the state after this command took effect, such as new loaded slots or the
        // depth after a push.
        if (visit) visit(context, command, w.state);
        ++w.result.commands;
        ++w.state.index;
        // The final END is visited and counted before the loop stops.
        if (ended) break;
        at = next;
    }
    return w.result;
}
