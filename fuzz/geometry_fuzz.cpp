// geometry_fuzz.cpp -- fuzz target: any bytes as stored static, simple or animated geometry. The
// expansion measures and then writes into a buffer of exactly the measured size, or refuses with
// a fault; what it accepts is a well-formed block: tables inside their entries, sub-lists of a
// material and commands ended by the end command, and vertex loads inside the part's vertex array.
// The same bytes then go through the cache's post-load routine and are drawn as the program draws
// them (parts with their materials, plain, faded, batched, animated), and the recording driver
// walks the lists.
#include "base/bytes.h"
#include "base/framestate.h"
#include "data/tables.h"
#include "render_harness.h"

namespace {

// Entry i of a table, which must lie inside the table's bytes.
ByteView Entry(ByteView table, int32_t i)
{
    ByteView entry;
    FuzzCheck(TableEntryView(table, i, &entry));
    FuzzCheck(entry.size == 0 || Inside(entry.data, entry.size, table.data, table.size));
    return entry;
}

// The expanded block, checked entry by entry.
void CheckExpanded(ByteView block, int32_t entries)
{
    FuzzCheck(TableCount(block) == entries);
    const ByteView vertices = Entry(block, GEOMETRY_VERTEX_TABLE);
    const int32_t arrays = TableCount(vertices);
    FuzzCheck(arrays >= 0 && arrays <= GEOMETRY_MAX_VERTEX_ARRAYS);
    for (int32_t a = 0; a < arrays; ++a) {
        const ByteView array = Entry(vertices, a);
        FuzzCheck(array.size >= 8 && ReadU32(array.data) == VERTEX_RECORD_BYTES);
        FuzzCheck(8 + uint64_t{ReadU32(array.data + 4)} * VERTEX_RECORD_BYTES <= array.size);
    }
    const ByteView parts = Entry(block, GEOMETRY_PARTS);
    const int32_t partCount = TableCount(parts);
    FuzzCheck(partCount >= 0);
    for (int32_t j = 0; j < partCount; ++j) {
        const ByteView part = Entry(parts, j);
        const int32_t subLists = TableCount(part);
        FuzzCheck(subLists >= 0);
        for (int32_t i = 0; i < subLists; ++i) {
            const ByteView subList = Entry(part, i);
            FuzzCheck(TableCount(subList) == 2);
            const ByteView material = Entry(subList, 0);
            FuzzCheck(material.data == subList.data + SUBLIST_MATERIAL && material.size >= sizeof(Material));
            const ByteView commands = Entry(subList, 1);
            FuzzCheck(commands.data == subList.data + SUBLIST_COMMANDS && commands.size % 8 == 0);
            bool ended = false;
            for (uint32_t at = 0; at + 8 <= commands.size && !ended; at += 8) {
                const uint32_t w0 = ReadU32(commands.data + at);
                const uint32_t w1 = ReadU32(commands.data + at + 4);
                ended = w0 == DL_END;
                if ((w0 & 0xFF) == 0x04) {
                    // A vertex load: inside the vertex table, and inside one of its arrays.
                    const uint32_t count = w0 >> 16;
                    FuzzCheck(count >= 1 && count <= 32 && ((w0 >> 8) & 0xFF) + count <= 32);
                    FuzzCheck((w1 & 0xFF000000u) == 0x02000000u);
                    const uint32_t offset = w1 - 0x02000000u;
                    FuzzCheck(offset + uint64_t{count} * VERTEX_RECORD_BYTES <= vertices.size);
                    bool inArray = false;
                    for (int32_t a = 0; a < arrays && !inArray; ++a) {
                        const ByteView array = Entry(vertices, a);
                        const uint32_t first = static_cast<uint32_t>(array.data - vertices.data) + 8;
                        inArray = offset >= first &&
                                  offset + uint64_t{count} * VERTEX_RECORD_BYTES <=
                                      first + uint64_t{ReadU32(array.data + 4)} * VERTEX_RECORD_BYTES;
                    }
                    FuzzCheck(inArray);
                }
            }
            FuzzCheck(ended);
        }
    }
}

// The block through the cache, drawn every way the program draws geometry.
void Draw(const std::vector<uint8_t>& stored, int32_t animated, int32_t simple, uint8_t choice)
{
    harness::Begin(stored);
    g_FrameParity = (choice >> 4) & 1;   // odd frames draw the animation's second output array
    const PostLoadRoutine routine = animated ? ExpandAnimatedGeometry : simple ? ExpandSimpleGeometry : ExpandStaticGeometry;
    CacheBlock* block = CacheRequest(harness::BLOCK_KEY, static_cast<uint32_t>(stored.size()), 0, nullptr, routine,
                                     "geometry", 1);
    if (block != nullptr && block->data != nullptr) {
        const int32_t parts = GeometryPartCount(block);
        PreloadGeometryTextures(block);
        AdvanceGeometryAnimation(block, 0.25f + static_cast<float>(choice >> 4));
        for (int32_t part = 0; part < parts && part < 4; ++part) {
            const float* matrices = harness::g_Matrices[0];
            DrawGeometryPart(block, matrices, 1, harness::g_Lights, nullptr, part, -1);
            DrawGeometryPartPlain(block, matrices, 1, nullptr, nullptr, part, 0);
            DrawGeometryPartFaded(128, block, matrices, 1, harness::g_Lights, nullptr, part);
            DrawGeometryWithMaterial(DefaultMaterial(), -1, block, matrices, 1, nullptr, nullptr, part, 0);
            QueueSimpGeometry(block, matrices, 1, harness::g_Lights, nullptr, part, 0);
        }
        FlushSimpBatches();
        CacheRelease(block);
        harness::WalkList(true);
    } else if (block != nullptr) {
        CacheRelease(block);
    }
    g_FrameParity = 0;
    harness::End();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    const std::vector<uint8_t> stored = in.bytes;   // exact-size copy
    const int32_t animated = (in.choice & 3) == 2;
    const int32_t simple = (in.choice & 3) == 1;
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    const uint32_t measured = ExpandGeometryBytes(view, animated, simple, nullptr, 0, &fault);
    if (measured == 0) {
        FuzzCheck(fault != nullptr);
    } else {
        FuzzCheck(fault == nullptr && measured % 8 == 0);
        std::vector<uint8_t> out(measured, 0xA5);
        FuzzCheck(ExpandGeometryBytes(view, animated, simple, out.data(), measured, &fault) == measured);
        CheckExpanded(ByteView{out.data(), measured}, animated ? 6 : simple ? 4 : 3);
        // One byte short: refused, and nothing written past the buffer.
        std::vector<uint8_t> shortOut(measured - 1, 0xA5);
        FuzzCheck(ExpandGeometryBytes(view, animated, simple, shortOut.data(), measured - 1, &fault) == 0);
    }
    if (stored.size() > 0 && stored.size() <= 0x40000) Draw(stored, animated, simple, in.choice);
    return 0;
}
