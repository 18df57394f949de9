// dlwalk.h -- the display-list walker the driver libraries share: follows calls and branches,
// resolves segment addresses, checks every command before a driver acts on it, and hands each
// sound command to the driver's visitor. The first fault ends the walk of that list.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "drivers/dlformat.h"

// Memory a list may point into. With no arenas every non-null address is taken on trust (a
// driver serving the program, which owns the memory its lists reach).
struct DlArena {
    uintptr_t base;
    size_t size;
};

enum class DlFault : uint8_t {
    None,
    ListOutsideArena,     // a command to read lies outside every arena (or the list is null)
    UnknownOpcode,
    UnresolvedSegment,    // a segment address before its base was set
    CallOutsideArena,     // call or branch target
    CallTooDeep,          // more than 16 nested calls
    VertexCount,          // count outside 1..32 or v0 + count above 32
    VerticesOutsideArena,
    UnloadedSlot,         // a triangle names a slot no vertex load has filled
    MatrixOutsideArena,
    MoveMemoryOutsideArena,
    TextureNumber,        // texture select at or above the enumerated count
    NoEnd,                // the list did not end within 100,000 commands
    TextureRectangle,     // 0xE4 not followed by 0xB4 and 0xB3, or either of those alone
};

// Short lower-case text of a fault ("unknown opcode", ...).
const char* DlFaultName(DlFault fault);

struct DlFaultRecord {
    uint32_t list;        // the driver's running list number
    uint32_t index;       // commands walked in that list before the faulty one
    uint8_t opcode;
    DlFault reason;
};

struct DlWalkConfig {
    const DlArena* arenas = nullptr;
    size_t arenaCount = 0;
    uint32_t textureCount = 0;    // texture numbers handed over so far
};

// What the visitor sees of the walk when a command passes its checks.
struct DlWalkState {
    uint32_t segmentBase[DL_SEGMENTS];
    uint32_t segmentSet;                       // bit n: segment n's base was set
    uint32_t loadedSlots;                      // bit n: vertex slot n holds a vertex
    const uint8_t* slotVertex[DL_VERTEX_SLOTS];  // the 20-byte vertex in each loaded slot
    uint32_t depth;                            // nested calls below the top list
    uint32_t index;                            // commands walked before this one
};

// One checked command: its words, and for commands with an address operand the host pointer.
struct DlCommandView {
    uint32_t w0;
    uint32_t w1;
    uint8_t opcode;
    const uint8_t* target;   // resolved address of a matrix, move memory, vertices or list
};

using DlVisitFn = void (*)(void* context, const DlCommandView& command, const DlWalkState& state);

struct DlWalkResult {
    uint32_t commands;       // commands that passed their checks (the end command included)
    bool faulted;
    DlFaultRecord fault;
};

// Walks the list from its first command to the end of the top list. visit may be null.
DlWalkResult DlWalkList(const uint32_t* list, uint32_t listNumber, const DlWalkConfig& config,
                        DlVisitFn visit, void* context);
