// geometry.cpp -- expansion of stored geometry into display-list commands, vertex animation,
// part drawing, shadow blobs and texture preloading.
#include "render/geometry.h"

#include <cmath>
#include <cstring>

#include "base/addr32.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "data/streaming.h"
#include "data/unpack.h"
#include "render/renderdriver.h"

namespace {

// ---- Little helpers ---------------------------------------------------------------------------
uint32_t Align8(uint32_t n)
{
    // Rounds up to the next multiple of 8; for example 13 becomes 16 and 16 stays 16.
    return (n + 7u) & ~7u;
}

// A table header is a count word, a word for the start of entry 0, then one word per entry for
// where that entry ends (which is also where the next one starts). For 3 entries that is 4*3 + 8 =
// 20 bytes, padded to 24.
uint32_t TableHeaderBytes(int32_t count)
{
    return Align8(4u * static_cast<uint32_t>(count) + 8u);
}

// Bases added to block offsets: matrix loads add a matrix offset to SEGMENT_MATRICES, and vertex
// loads add a record offset within the vertex table to SEGMENT_VERTICES.
constexpr uint32_t SEGMENT_MATRICES = 0x01000000;
constexpr uint32_t SEGMENT_VERTICES = 0x02000000;
constexpr uint32_t W0_SEGMENT1 = 0x060004BC;
constexpr uint32_t W0_SEGMENT2 = 0x060008BC;
constexpr uint32_t W0_LIGHT_COUNT = 0x020000BC;
constexpr uint32_t ONE_LIGHT = 0x80000040;
constexpr uint32_t W0_LIGHT = 0x00108603;
constexpr uint32_t W0_AMBIENT = 0x00108803;
constexpr uint32_t W0_TEXCOORD = 0x000014B2;

// ---- The expansion ----------------------------------------------------------------------------
// One pass over the stored bytes that both measures (out null) and writes.
struct Expander {
    // The same code runs twice, first with out null to get the size and then into a buffer of
    // exactly that size. Each step must therefore advance `at` identically in both passes.
    uint8_t* out;          // null: measure only
    uint32_t outSize;
    uint32_t at;           // next byte of the output
    // First failure reason only; later failures keep it.
    const char* fault;
    int32_t arrays;
    // Byte offset of an array's first record from the start of the vertex table. It is filled in
    // both passes because vertex-load commands need it even while measuring.
    uint32_t arrayOffset[GEOMETRY_MAX_VERTEX_ARRAYS];   // first record, from the vertex table
    int32_t arrayCount[GEOMETRY_MAX_VERTEX_ARRAYS];
};

// Returns false so callers can write `return Fail(...)` and unwind at once.
bool Fail(Expander& e, const char* why)
{
    if (e.fault == nullptr) e.fault = why;
    return false;
}

// Room for n more output bytes (always true while measuring).
bool Reserve(Expander& e, uint32_t n)
{
    // Keeps at + n within 0x7FFFFFFF without overflowing. Only the writing pass also checks the
    // buffer end.
    if (e.at > 0x7FFFFFFFu - n) return Fail(e, "geometry too large");
    if (e.out != nullptr && e.at + n > e.outSize) return Fail(e, "output overrun");
    return true;
}

// Writes are skipped while measuring; the caller still advances `at` itself.
void PutWord(Expander& e, uint32_t where, uint32_t v)
{
    if (e.out != nullptr) PutU32(e.out + where, v);
}

void PutBytes(Expander& e, uint32_t where, const uint8_t* bytes, uint32_t n)
{
    if (e.out != nullptr && n > 0) std::memcpy(e.out + where, bytes, n);
}

// Starts a table of count entries at the current (8-aligned) position; returns its offset.
bool BeginTable(Expander& e, int32_t count, uint32_t* table)
{
    // The header is zeroed so the count reads 0 until entries are closed. Word 1 gets the header
    // size, which is where entry 0 starts relative to the table.
    const uint32_t header = TableHeaderBytes(count);
    if (!Reserve(e, header)) return false;
    *table = e.at;
    if (e.out != nullptr) std::memset(e.out + e.at, 0, header);
    PutWord(e, *table + 4, header);
    e.at += header;
    return true;
}

// Closes entry i of a table: the entry ends at the current position, made a multiple of 8; the
// count grows to i + 1.
bool EndEntry(Expander& e, uint32_t table, int32_t i)
{
    // Pads with zero bytes up to the next multiple of 8. It then stores the entry's end relative
    // to the table in slot 2 + i, which readers take as the start of entry i + 1. For example, a
    // table at 0 with a 24-byte header whose entry 0 ends at byte 61 pads to 64, writes 64 at byte
    // 8 and sets the count to 1.
    const uint32_t end = Align8(e.at);
    if (!Reserve(e, end - e.at)) return false;
    if (e.out != nullptr) std::memset(e.out + e.at, 0, end - e.at);
    e.at = end;
    PutWord(e, table + 8 + 4u * static_cast<uint32_t>(i), e.at - table);
    // Updating the count on every close keeps the table readable up to the last finished entry.
    PutWord(e, table, static_cast<uint32_t>(i + 1));
    return true;
}

// Entry 0: the table of vertex arrays, copied as stored with every plane table turned into
// 20-byte records.
bool ExpandVertexTable(Expander& e, ByteView table)
{
    // TableCount gives a negative count when the table doesn't fit its entry.
    const int32_t arrays = TableCount(table);
    if (arrays < 0) return Fail(e, "vertex table outside its entry");
    if (arrays > GEOMETRY_MAX_VERTEX_ARRAYS) return Fail(e, "too many vertex arrays");
    if (!Reserve(e, table.size)) return false;
    // The whole table is copied first, so each array keeps its stored offset, and only its record
    // bytes are rewritten below.
    const uint32_t base = e.at;
    PutBytes(e, base, table.data, table.size);
    e.arrays = arrays;
    for (int32_t a = 0; a < arrays; ++a) {
        ByteView array;
        if (!TableEntryView(table, a, &array) || array.size < 8) return Fail(e, "vertex array outside its entry");
        const int64_t bytes = PlaneTableSize(array);
        // A negative plane-table size or a record size other than VERTEX_RECORD_BYTES rejects the
        // array.
        if (bytes < 0 || ReadU32(array.data) != VERTEX_RECORD_BYTES) return Fail(e, "bad vertex array");
        const uint32_t count = ReadU32(array.data + 4);
        const uint32_t offset = static_cast<uint32_t>(array.data - table.data);
        e.arrayOffset[a] = offset + 8;
        e.arrayCount[a] = static_cast<int32_t>(count);
        if (e.out != nullptr) {
            uint8_t* records = e.out + base + offset + 8;
            const uint8_t* planes = array.data + 8;
            // Stored arrays are plane-ordered: byte j of every record comes together. Output is
            // record-ordered. For count 3, byte 1 of record 2 is read from planes[1*3 + 2] =
            // planes[5] and written to records[2*VERTEX_RECORD_BYTES + 1].
            for (uint32_t r = 0; r < count; ++r)
                for (uint32_t j = 0; j < VERTEX_RECORD_BYTES; ++j)
                    records[r * VERTEX_RECORD_BYTES + j] = planes[j * count + r];
        }
    }
    e.at += table.size;
    return true;
}

// Copies an entry byte for byte into the output.
bool CopyEntry(Expander& e, ByteView entry)
{
    if (!Reserve(e, entry.size)) return false;
    PutBytes(e, e.at, entry.data, entry.size);
    e.at += entry.size;
    return true;
}

uint16_t BigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Spreads three 5-bit fields of w into bytes 1, 2 and 3 of the word; bit 15, which flagged the
// code, is dropped. For example 0x0421 gives fields 1, 1, 1 and so 0x01010100.
uint32_t TriangleWord(uint16_t w)
{
    return ((w >> 10) & 31u) << 8 | ((w >> 5) & 31u) << 16 | (w & 31u) << 24;
}

// Per part: the vertex array its loads read and how many vertices they have loaded so far.
struct PartVertices {
    // Index of the vertex array this part's loads read.
    int32_t array;
    // Loads read consecutive records, so this running count is where the next load starts in the
    // array.
    int32_t loaded;
};

// Expands one stream of compact codes into commands (written from e.at).
bool ExpandCodes(Expander& e, ByteView codes, PartVertices& part, uint32_t* commandCount)
{
    // Counts the commands written before the end command, which is written but not counted.
    uint32_t n = 0;
    uint32_t i = 0;
    for (;;) {
        if (i >= codes.size) return Fail(e, "codes without end");
        const uint8_t* c = codes.data + i;
        const uint32_t left = codes.size - i;
        const uint8_t first = c[0];
        uint32_t w0 = 0, w1 = 0, length = 0;
        // Byte 0 ends the stream: one 1-byte code that becomes the end command.
        if (first == 0) {
            w0 = 0xB8;
            length = 1;
        } else if (first & 0x80) {
            if (left < 2) return Fail(e, "codes without end");
            const bool pair = left >= 3 && (c[2] & 0x80);
            if (pair) {
                if (left < 4) return Fail(e, "codes without end");
                w0 = 0xB1 | TriangleWord(BigEndian16(c));
                w1 = TriangleWord(BigEndian16(c + 2));
                length = 4;
            } else {
                w0 = 0xBF;
                w1 = TriangleWord(BigEndian16(c));
                length = 2;
            }
        } else if ((first & 0xE0) == 0x20) {
            if (left < 2) return Fail(e, "codes without end");
            const uint16_t w = BigEndian16(c);
            const uint32_t v0 = (w >> 5) & 31u;
            uint32_t count = w & 31u;
            if (count == 0) count = 32;
            // The slot range must end by slot 32, and the part's array must still hold count more
            // records.
            if (v0 + count > 32) return Fail(e, "vertex load past slot 32");
            if (part.array < 0 || part.array >= e.arrays ||
                part.loaded + static_cast<int64_t>(count) > e.arrayCount[part.array])
                return Fail(e, "vertex load past the part's vertex array");
            w0 = 0x04 | v0 << 8 | count << 16;
            w1 = SEGMENT_VERTICES + e.arrayOffset[part.array] + VERTEX_RECORD_BYTES * static_cast<uint32_t>(part.loaded);
            part.loaded += static_cast<int32_t>(count);
            length = 2;
        } else if ((first & 0xE0) == 0x40) {
            if (left < 2) return Fail(e, "codes without end");
            w0 = DL_LOAD_MATRIX;
            w1 = SEGMENT_MATRICES + uint32_t{c[1]} * 64;
            length = 2;
        } else if ((first & 0xE0) == 0x60) {
            if (left < 5) return Fail(e, "codes without end");
            w0 = W0_TEXCOORD | uint32_t{first & 31u} << 16;
            w1 = uint32_t{c[1]} << 24 | uint32_t{c[2]} << 16 | uint32_t{c[3]} << 8 | c[4];
            length = 5;
        } else {
            return Fail(e, "bad code 0x01-0x1F");
        }
        // Every code, the end code included, becomes one 8-byte command.
        if (!Reserve(e, 8)) return false;
        PutWord(e, e.at, w0);
        PutWord(e, e.at + 4, w1);
        e.at += 8;
        i += length;
        if (first == 0) break;
        ++n;
    }
    *commandCount = n;
    return true;
}

// A stored sub-list is a table of a stored material and a code stream. The output is a 2-entry
// table of the converted Material and the expanded commands.
bool ExpandSubList(Expander& e, ByteView stored, PartVertices& part)
{
    ByteView material, codes;
    if (TableCount(stored) < 2 || !TableEntryView(stored, 0, &material) || !TableEntryView(stored, 1, &codes))
        return Fail(e, "sub-list outside its entry");
    // MaterialFromStored reads STORED_MATERIAL_BYTES, so a shorter entry is rejected before the
    // conversion.
    if (material.size < STORED_MATERIAL_BYTES) return Fail(e, "material outside its entry");
    uint32_t table;
    if (!BeginTable(e, 2, &table)) return false;
    if (!Reserve(e, sizeof(Material))) return false;
    if (e.out != nullptr) {
        Material m;
        MaterialFromStored(&m, material.data);
        std::memcpy(e.out + e.at, &m, sizeof m);
    }
    e.at += sizeof(Material);
    if (!EndEntry(e, table, 0)) return false;
    uint32_t commands = 0;
    // The part's vertex state is passed by reference, so loads keep counting across all sub-lists
    // of one part.
    if (!ExpandCodes(e, codes, part, &commands)) return false;
    return EndEntry(e, table, 1);
}

// Writes a table of parts, each a table of sub-lists.
bool ExpandParts(Expander& e, ByteView parts, int32_t animated)
{
    const int32_t count = TableCount(parts);
    if (count < 0) return Fail(e, "parts table outside its entry");
    uint32_t table;
    if (!BeginTable(e, count, &table)) return false;
    for (int32_t j = 0; j < count; ++j) {
        ByteView part;
        if (!TableEntryView(parts, j, &part)) return Fail(e, "part outside its entry");
        const int32_t subLists = TableCount(part);
        if (subLists < 0) return Fail(e, "part outside its entry");
        // Every part of animated geometry reads array 0. Static part j reads array j, or array 0
        // when j has no array of its own; the load count starts again at 0 for each part.
        PartVertices vertices{animated ? 0 : (j < e.arrays ? j : 0), 0};
        uint32_t partTable;
        if (!BeginTable(e, subLists, &partTable)) return false;
        for (int32_t i = 0; i < subLists; ++i) {
            ByteView subList;
            if (!TableEntryView(part, i, &subList)) return Fail(e, "sub-list outside its entry");
            if (!ExpandSubList(e, subList, vertices)) return false;
            if (!EndEntry(e, partTable, i)) return false;
        }
        if (!EndEntry(e, table, j)) return false;
    }
    return true;
}

} // namespace

// Returns the byte size of the expansion, or 0 with *fault set. With out null it only measures,
// and with a buffer it writes.
uint32_t ExpandGeometryBytes(ByteView stored, int32_t animated, int32_t simple, uint8_t* out, uint32_t outSize,
                             const char** fault)
{
    // One reused expander per thread; every field the passes rely on is reset below.
    static thread_local Expander e;
    e.out = out;
    e.outSize = outSize;
    e.at = 0;
    e.fault = nullptr;
    e.arrays = 0;
    *fault = nullptr;

    const int32_t storedCount = TableCount(stored);
    // Stored geometry needs 3 entries, or 6 when animated. Simple static geometry gets a fourth
    // output entry made here.
    const int32_t need = animated ? 6 : 3;
    const int32_t entries = animated ? 6 : (simple ? 4 : 3);
    ByteView entry[6];
    bool ok = storedCount >= need;
    for (int32_t i = 0; ok && i < need; ++i) ok = TableEntryView(stored, i, &entry[i]);
    if (!ok) {
        *fault = "geometry table outside its bytes";
        return 0;
    }
    // The animation entry holds the frame-counter word and the time that AdvanceGeometryAnimation
    // reads, so it needs 8 bytes.
    if (animated && entry[3].size < 8) {
        *fault = "animation entry too short";
        return 0;
    }
    uint32_t top;
    // Output entry 0 is the interleaved vertex table, entry 1 a copy of stored entry 1, and entry
    // 2 the expanded parts.
    ok = BeginTable(e, entries, &top) && ExpandVertexTable(e, entry[0]) && EndEntry(e, top, 0) &&
         CopyEntry(e, entry[1]) && EndEntry(e, top, 1) && ExpandParts(e, entry[2], animated) &&
         EndEntry(e, top, 2);
    // The simple entry is a single command pair (0xFFFFFFFF, 0).
    if (ok && simple && !animated) {
        ok = Reserve(e, 8);
        if (ok) {
            PutWord(e, e.at, 0xFFFFFFFFu);
            PutWord(e, e.at + 4, 0);
            e.at += 8;
            ok = EndEntry(e, top, 3);
        }
    }
    // Animated stored entries 3..5 are copied unchanged.
    for (int32_t i = 3; ok && animated && i < 6; ++i) ok = CopyEntry(e, entry[i]) && EndEntry(e, top, i);
    if (!ok) {
        *fault = e.fault != nullptr ? e.fault : "bad geometry";
        return 0;
    }
    return e.at;
}

// Measures, allocates, writes, then commits the output or rejects the request.
void ExpandGeometry(void*, CacheRequestRecord* request, int32_t animated, int32_t simple)
{
    if (!UnpackIfRnc(request, 1)) return;
    const CacheBlock* input = request->block;
    if (input == nullptr || input->data == nullptr) {
        CacheRejectRequest(request, "geometry without data");
        return;
    }
    const ByteView stored{input->data, input->size};
    const char* fault = nullptr;
    // A measured size of 0 means the stored bytes failed a check, and fault says which.
    const uint32_t size = ExpandGeometryBytes(stored, animated, simple, nullptr, 0, &fault);
    if (size == 0) {
        CacheRejectRequest(request, fault);
        return;
    }
    CacheBlock* output = CacheAllocOutput(request, size);
    if (output == nullptr) {
        // A failed allocation commits null rather than rejecting the request.
        CacheCommit(request, nullptr);
        return;
    }
    // The writing pass must reach exactly the measured size; otherwise the block is freed and the
    // request rejected.
    if (ExpandGeometryBytes(stored, animated, simple, output->data, size, &fault) != size) {
        CacheFree(output);
        CacheRejectRequest(request, fault != nullptr ? fault : "geometry changed size");
        return;
    }
    CacheCommit(request, output);
}

void ExpandStaticGeometry(void* context, CacheRequestRecord* request)
{
    ExpandGeometry(context, request, 0, 0);
}

void ExpandSimpleGeometry(void* context, CacheRequestRecord* request)
{
    ExpandGeometry(context, request, 0, 1);
}

void ExpandAnimatedGeometry(void* context, CacheRequestRecord* request)
{
    ExpandGeometry(context, request, 1, 0);
}

// ---- Reading an expanded block (the program's own layout: offsets are trusted) -----------------
namespace {

// Reads an entry of an expanded table: entry i starts at the offset in slot 1 + i. A null table or
// an index outside 0..count-1 yields null, so nested calls pass null through.
const uint8_t* Entry(const uint8_t* table, int32_t i)
{
    if (table == nullptr || i < 0 || i >= static_cast<int32_t>(ReadU32(table))) return nullptr;
    return table + ReadU32(table + 4 + 4 * static_cast<uint32_t>(i));
}

// The sub-list table of one part, or null.
const uint8_t* PartTable(const CacheBlock* block, int32_t part)
{
    if (block == nullptr || block->data == nullptr) return nullptr;
    return Entry(Entry(block->data, GEOMETRY_PARTS), part);
}

} // namespace

// Number of parts; 0 for a missing block or parts table.
int32_t GeometryPartCount(const CacheBlock* block)
{
    if (block == nullptr || block->data == nullptr) return 0;
    const uint8_t* parts = Entry(block->data, GEOMETRY_PARTS);
    return parts ? static_cast<int32_t>(ReadU32(parts)) : 0;
}

int32_t GeometrySubListCount(const CacheBlock* block, int32_t part)
{
    const uint8_t* table = PartTable(block, part);
    return table ? static_cast<int32_t>(ReadU32(table)) : 0;
}

const uint8_t* GeometrySubList(const CacheBlock* block, int32_t part, int32_t i)
{
    return Entry(PartTable(block, part), i);
}

// Byte offset of the Material in an expanded sub-list.
const Material* SubListMaterial(const uint8_t* subList)
{
    return reinterpret_cast<const Material*>(subList + SUBLIST_MATERIAL);
}

// Start of a sub-list's expanded commands, which draw code calls into.
const uint8_t* SubListCommands(const uint8_t* subList)
{
    return subList + SUBLIST_COMMANDS;
}

const uint8_t* GeometryVertexTable(const CacheBlock* block)
{
    if (block == nullptr || block->data == nullptr) return nullptr;
    return Entry(block->data, GEOMETRY_VERTEX_TABLE);
}

int32_t GeometryVertexArrayCount(const CacheBlock* block)
{
    const uint8_t* table = GeometryVertexTable(block);
    return table ? static_cast<int32_t>(ReadU32(table)) : 0;
}

// Records of array a, with its record count in *count when count is not null.
uint8_t* GeometryVertexArray(const CacheBlock* block, int32_t a, int32_t* count)
{
    const uint8_t* array = Entry(GeometryVertexTable(block), a);
    if (array == nullptr) return nullptr;
    if (count) *count = static_cast<int32_t>(ReadU32(array + 4));
    return const_cast<uint8_t*>(array + 8);
}

// ---- Animation --------------------------------------------------------------------------------
void AdvanceGeometryAnimation(CacheBlock* block, float dt)
{
    // Only blocks of at least 6 entries animate. Word 0 of the animation entry holds the frame
    // counter, so the animation advances at most once per frame however often it is called.
    if (block == nullptr || block->data == nullptr || ReadU32(block->data) < 6) return;
    uint8_t* anim = const_cast<uint8_t*>(Entry(block->data, GEOMETRY_ANIMATION));
    if (anim == nullptr || ReadU32(anim) == g_FrameCounter) return;
    PutU32(anim, g_FrameCounter);
    float time = ReadF32(anim + 4) + dt;
    const int32_t arrays = GeometryVertexArrayCount(block);
    // With fewer than 3 arrays there are no keyframes: the time is kept and nothing is blended.
    if (arrays < 3) {
        PutF32(anim + 4, time);
        return;
    }
    // Arrays 0 and 1 are outputs and arrays 2 onward are keyframes. The time wraps into [0, keys),
    // and a time that is not a number resets to 0.
    const int32_t keys = arrays - 2;
    time = std::fmod(time, static_cast<float>(keys));
    if (time < 0.0f) time += static_cast<float>(keys);
    if (!(time >= 0.0f) || time >= static_cast<float>(keys)) time = 0.0f;
    PutF32(anim + 4, time);

    // For time 2.25 with 4 keys, k is 2, the blend goes from array 4 to array 5, and h is 16384.
    // Each position is then (pb*16384 + pa*49152) >> 16, a quarter of the way. At k = 3 the next
    // key wraps to array 2.
    const int32_t k = static_cast<int32_t>(time);
    const float fraction = time - static_cast<float>(k);
    const int64_t h = static_cast<int64_t>(fraction * 65536.0f);
    const int64_t l = static_cast<int64_t>(fraction * 256.0f);
    int32_t outCount = 0, thisCount = 0, nextCount = 0;
    // The frame parity picks output array 0 or 1, so this frame does not write the array the
    // previous frame drew; GeometryVertexSegment picks the same one.
    uint8_t* out = GeometryVertexArray(block, g_FrameParity & 1, &outCount);
    const uint8_t* from = GeometryVertexArray(block, k % keys + 2, &thisCount);
    const uint8_t* to = GeometryVertexArray(block, (k + 1) % keys + 2, &nextCount);
    // All three arrays must have the same vertex count, or nothing is blended.
    if (!out || !from || !to || outCount != thisCount || outCount != nextCount) return;
    for (int32_t v = 0; v < outCount; ++v) {
        uint8_t* o = out + v * VERTEX_RECORD_BYTES;
        const uint8_t* a = from + v * VERTEX_RECORD_BYTES;
        const uint8_t* b = to + v * VERTEX_RECORD_BYTES;
        for (int32_t axis = 0; axis < 3; ++axis) {
            const int16_t pa = ReadI16(a + 2 * axis);
            const int16_t pb = ReadI16(b + 2 * axis);
            PutI16(o + 2 * axis, static_cast<int16_t>((pb * h + pa * (65536 - h)) >> 16));
        }
        // Bytes 16..18 of each record blend with the 8-bit fraction l.
        for (int32_t c = 16; c < 19; ++c)
            o[c] = static_cast<uint8_t>((b[c] * l + a[c] * (256 - l)) >> 8);
    }
}

// ---- Drawing ----------------------------------------------------------------------------------
uint32_t GeometryVertexSegment(const CacheBlock* block, const void* vertexTable)
{
    // A vertex table the caller names replaces the block's own.
    if (vertexTable != nullptr) return Addr32(vertexTable);
    const uint8_t* table = GeometryVertexTable(block);
    uint32_t base = Addr32(table);
    // Animated geometry draws the output array written this frame: its loads name array 0, so
    // the base moves by the distance to array 1 on odd frames (the arrays are alike).
    if (ReadU32(block->data) >= 6 && (g_FrameParity & 1)) {
        int32_t count0 = 0, count1 = 0;
        const uint8_t* a0 = GeometryVertexArray(block, 0, &count0);
        const uint8_t* a1 = GeometryVertexArray(block, 1, &count1);
        // The shift applies only when both output arrays exist with equal counts.
        if (a0 && a1 && count0 == count1) base += static_cast<uint32_t>(a1 - a0);
    }
    return base;
}

// Returns the number of commands written (2, or 5 with lights), or 0 when the list has no room for
// them. With segmentFlag set, the matrix goes out as segment 1 rather than as a matrix load.
int32_t EmitGeometryPrologue(const CacheBlock* block, const float* matrix, int32_t segmentFlag,
                             const void* lights, const void* vertexTable)
{
    const int32_t n = lights ? 5 : 2;
    if (!DisplayListRoomFor(n)) return 0;
    DlEmit(segmentFlag ? W0_SEGMENT1 : DL_LOAD_MATRIX, Addr32(matrix));
    if (lights) {
        // The light block holds the ambient value at its start and the light 8 bytes in.
        const uint32_t at = Addr32(lights);
        DlEmit(W0_LIGHT_COUNT, ONE_LIGHT);
        DlEmit(W0_LIGHT, at + 8);
        DlEmit(W0_AMBIENT, at);
    }
    DlEmit(W0_SEGMENT2, GeometryVertexSegment(block, vertexTable));
    return n;
}

namespace {

// Calls of every sub-list of a part, each with its own material unless one is given.
int32_t CallSubLists(const CacheBlock* block, int32_t part, int32_t frame, bool ownMaterials)
{
    // Returns the sub-list count even when it stops early for lack of room. A sub-list whose
    // material setup fails is skipped, not drawn.
    const int32_t count = GeometrySubListCount(block, part);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* subList = GeometrySubList(block, part, i);
        if (ownMaterials) {
            if (!DisplayListRoomFor(MATERIAL_SETUP_COMMANDS + 1)) break;
            if (!SetupMaterial(SubListMaterial(subList), frame)) continue;
        }
        if (!DlEmit(DL_CALL, Addr32(SubListCommands(subList)))) break;
    }
    return count;
}

// A part draws only when it exists and the list has at least GEOMETRY_MIN_FREE_COMMANDS free.
bool PartDrawable(CacheBlock* block, int32_t part)
{
    if (block == nullptr || block->data == nullptr) return false;
    if (part < 0 || part >= GeometryPartCount(block)) return false;
    return DisplayListFree() >= GEOMETRY_MIN_FREE_COMMANDS;
}

// The material used by DrawGeometryPartPlain and returned by DefaultMaterial.
const Material s_DefaultMaterial = {0, 0, {0, 0, -1}, {255, 255, 255, 255}, {0, 0, 0}, 0, 0, 0};

} // namespace

const Material* DefaultMaterial()
{
    return &s_DefaultMaterial;
}

// Returns the part's sub-list count, or 0 when nothing was emitted.
int32_t DrawGeometryPart(CacheBlock* block, const float* matrix, int32_t segmentFlag, const void* lights,
                         const void* vertexTable, int32_t part, int32_t frame)
{
    if (!PartDrawable(block, part)) return 0;
    CachePinForFrame(block);
    if (!EmitGeometryPrologue(block, matrix, segmentFlag, lights, vertexTable)) return 0;
    return CallSubLists(block, part, frame, true);
}

void DrawGeometryPartFaded(int32_t alpha, CacheBlock* block, const float* matrix, int32_t segmentFlag,
                           const void* lights, const void* vertexTable, int32_t part)
{
    if (!PartDrawable(block, part)) return;
    CachePinForFrame(block);
    if (!EmitGeometryPrologue(block, matrix, segmentFlag, lights, vertexTable)) return;
    // The eight setup commands replace per-sub-list materials; the alpha goes in the top byte of
    // the 0xFA word.
    if (DisplayListRoomFor(8)) {
        DlEmit(DL_PIPE_SYNC, 0);
        DlEmit(0x020E00BA, 0);
        DlEmit(0x0100FFBB, 0x80008000);
        DlEmit(0xFA, static_cast<uint32_t>(alpha) << 24);
        DlEmit(DL_MODE_WORD, 25);
        DlEmit(DL_RENDER_MODE, g_FogBaseFS | 0x104E50);
        DlEmit(0xB6, 0x72204);
        DlEmit(0xB7, g_FogGeometryBit | 0x22204);
        CallSubLists(block, part, 0, false);
    }
    // Runs whether or not the commands fit.
    ForgetRenderState();
}

// One material serves every sub-list. A preset of -1 keeps the render mode SetupMaterial set.
int32_t DrawGeometryWithMaterial(const Material* material, int32_t preset, CacheBlock* block, const float* matrix,
                                 int32_t segmentFlag, const void* lights, const void* vertexTable, int32_t part,
                                 int32_t frame)
{
    if (!PartDrawable(block, part)) return 0;
    CachePinForFrame(block);
    if (!EmitGeometryPrologue(block, matrix, segmentFlag, lights, vertexTable)) return 0;
    if (!DisplayListRoomFor(MATERIAL_SETUP_COMMANDS + 1)) return 0;
    if (!SetupMaterial(material, frame)) return 0;
    if (preset != -1) SetRenderMode(preset);
    return CallSubLists(block, part, frame, false);
}

// Draws with the default material and a fixed render mode in place of the sub-lists' own
// materials.
void DrawGeometryPartPlain(CacheBlock* block, const float* matrix, int32_t segmentFlag, const void* lights,
                           const void* vertexTable, int32_t part, int32_t frame)
{
    if (!PartDrawable(block, part)) return;
    CachePinForFrame(block);
    if (!EmitGeometryPrologue(block, matrix, segmentFlag, lights, vertexTable)) return;
    if (DisplayListRoomFor(MATERIAL_SETUP_COMMANDS + 2) && SetupMaterial(&s_DefaultMaterial, frame)) {
        DlEmit(DL_RENDER_MODE, 0x0C184F50);
        DlEmit(DL_MODE_WORD, 2);
        CallSubLists(block, part, frame, false);
    }
    ForgetRenderState();
}

// ---- Shadow blobs -----------------------------------------------------------------------------
namespace {

// Lists A and B differ in the texture command and the render mode; word 1 of the vertex load is
// the unit quad's address, filled on first use.
DisplayListCommand s_BlobLists[2][SHADOW_BLOB_LIST_COMMANDS] = {
    {{0x020E00BA, 0},          {0x010000BB, 0x80008000}, {0xB6, 0x00062000}, {0xB7, 0x00010204},
     {DL_MODE_WORD, 0x22},     {DL_RENDER_MODE, 0xC8104B50}, {0x040004BC, 1}, {0x04000CBC, 1},
     {0x040014BC, 0xFFFF},     {0x04001CBC, 0xFFFF},     {0x00040004, 0},    {0x020100B1, 0x00030200},
     {0x040004BC, 5},          {0x04000CBC, 5},          {0x040014BC, 0xFFFB}, {0x04001CBC, 0xFFFB},
     {DL_END, 0}},
    {{0x020E00BA, 0},          {0x0100FFBB, 0x80008000}, {0xB6, 0x00062000}, {0xB7, 0x00010204},
     {DL_MODE_WORD, 0x22},     {DL_RENDER_MODE, 0xC8104E50}, {0x040004BC, 1}, {0x04000CBC, 1},
     {0x040014BC, 0xFFFF},     {0x04001CBC, 0xFFFF},     {0x00040004, 0},    {0x020100B1, 0x00030200},
     {0x040004BC, 5},          {0x04000CBC, 5},          {0x040014BC, 0xFFFB}, {0x04001CBC, 0xFFFB},
     {DL_END, 0}},
};
// Index of the command whose word 1 receives the unit quad's address.
constexpr int32_t BLOB_QUAD_LOAD = 10;

} // namespace

// Kind 0 picks list A and any other kind list B. The quad address is written on every call.
const DisplayListCommand* ShadowBlobList(int32_t kind)
{
    DisplayListCommand* list = s_BlobLists[kind == 0 ? 0 : 1];
    list[BLOB_QUAD_LOAD].w1 = Addr32(g_UnitQuad);
    return list;
}

// Four commands: the built-in texture, a colour with all low 24 bits set and alpha in the top
// byte, the matrix, and a call of the blob list. They are emitted only if all four fit, and render
// state is forgotten either way.
void DrawShadowBlob(const float* matrix, int32_t kind, int32_t alpha)
{
    const DisplayListCommand* list = ShadowBlobList(kind);
    if (DisplayListRoomFor(4)) {
        DlEmit(0xC00000A9u | (static_cast<uint32_t>(g_BuiltinTexture) & 0xFFFF) << 8, 0);
        DlEmit(0xFA, 0x00FFFFFFu + (static_cast<uint32_t>(alpha) << 24));
        DlEmit(DL_LOAD_MATRIX, Addr32(matrix));
        DlEmit(DL_CALL, Addr32(list));
    }
    ForgetRenderState();
}

// ---- Texture preloading -----------------------------------------------------------------------
void PreloadGeometryTextures(const CacheBlock* block)
{
    // Requests the texture header of every textured sub-list material now and releases it at once.
    // Materials with texture address 0 are skipped.
    const int32_t parts = GeometryPartCount(block);
    for (int32_t j = 0; j < parts; ++j) {
        const int32_t subLists = GeometrySubListCount(block, j);
        for (int32_t i = 0; i < subLists; ++i) {
            const Material* m = SubListMaterial(GeometrySubList(block, j, i));
            if (m->texture.address == 0) continue;
            CacheBlock* header = RequestTextureHeaderNow(&m->texture);
            if (header) CacheRelease(header);
        }
    }
}
