// tables_test.cpp -- offset and plane tables of the data image: nested access, checked views
// against bad counts and offsets, de-interleaving, and the two cache readers.
#include <gtest/gtest.h>

#include <string>

#include "data/dataimage.h"
#include "data/tables.h"
#include "datagen/data_image.h"
#include "datagen/tables.h"
#include "streaming_fixture.h"
#include "support/kept_global.h"

namespace {

using datagen::Bytes;

// Wraps a byte vector as a ByteView. The size is narrowed to 32 bits, which is ample for the small
// tables these tests build.
ByteView ViewOf(const Bytes& bytes)
{
    return ByteView{bytes.data(), static_cast<uint32_t>(bytes.size())};
}

// Builds a two-entry outer table: entry 0 is an inner table holding "abc" and entry 1 is empty.
// The faults go only to the outer Build, so the inner table is always well formed and each case
// damages just the outer one.
Bytes NestedAbc(const datagen::OffsetTableFaults& faults = {})
{
    datagen::OffsetTableWriter inner;
    inner.Add("abc");
    datagen::OffsetTableWriter outer;
    outer.Add(inner).AddEmpty();
    return outer.Build(faults);
}

TEST(OffsetTable, NestedEntriesCountFromTheirOwnTable)
{
    const Bytes table = NestedAbc();
    ByteView outer0;
    ByteView inner0;
    ASSERT_EQ(TableCount(ViewOf(table)), 2);
    ASSERT_TRUE(TableEntryView(ViewOf(table), 0, &outer0));
    // The inner index is resolved within outer0's own bytes, so its offsets count from the inner
    // table's start, not the outer one's.
    ASSERT_TRUE(TableEntryView(outer0, 0, &inner0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inner0.data), inner0.size), "abc");

    // The unchecked forms agree on a table the program built.
    const uint8_t* unchecked = TableEntry(TableEntry(table.data(), 0), 0);
    EXPECT_EQ(unchecked, inner0.data);
    int32_t size = -1;
    EXPECT_EQ(TableEntrySized(TableEntry(table.data(), 0), 0, &size), inner0.data);
    EXPECT_EQ(size, 3);

    // The empty last entry ends at off[N].
    ByteView empty;
    ASSERT_TRUE(TableEntryView(ViewOf(table), 1, &empty));
    EXPECT_EQ(empty.size, 0u);
    // An empty last entry starts at off[N], which is the table's end, so its data pointer lies one
    // past the last byte.
    EXPECT_EQ(empty.data, table.data() + table.size());
    EXPECT_EQ(TableEntrySize(table.data(), 1), 0);
    // Entry 0 starts at 0x10 and entry 1 at 0x20 (see the file-form addresses below), so entry 0
    // spans 16 bytes and entry 1 spans none.
    EXPECT_EQ(TableEntrySize(table.data(), 0), 16);

    // File form: the same offsets added to a data-image address.
    EXPECT_EQ(FileTableEntry(table.data(), 0x1000, 0), 0x1010u);
    EXPECT_EQ(FileTableEntrySized(table.data(), 0x1000, 1, &size), 0x1020u);
    EXPECT_EQ(size, 0);
}

TEST(OffsetTable, CheckedViewsRejectBadIndexOrderEndAndCount)
{
    struct Case {
        const char* what;
        datagen::OffsetTableFaults faults;
        int32_t index;
        uint32_t cut;   // bytes removed from the end of the table
    };
    datagen::OffsetTableFaults huge;
    huge.countDelta = 100;
    datagen::OffsetTableFaults negative;
    negative.countDelta = -3;
    datagen::OffsetTableFaults swapped;
    swapped.swapFirstOffsets = true;
    datagen::OffsetTableFaults pastEnd;
    pastEnd.endPastBy = 4;
    // Sizes here follow from the sound table: 16 header bytes plus 16 for the inner table is 32
    // bytes. Cutting 20 leaves 12, short of the header. A countDelta of -3 turns the count of 2
    // into -1, and swapping off[0] and off[1] puts them out of order.
    const Case cases[] = {
        {"index -1", {}, -1, 0},
        {"index N", {}, 2, 0},
        {"count past the bytes", huge, 0, 0},
        {"negative count", negative, 0, 0},
        {"offsets out of order", swapped, 0, 0},
        {"off[N] past the end", pastEnd, 1, 0},
        {"header cut short", {}, 0, 20},
    };
    // Each case's table is adopted as the data image: the image goes back as it was.
    const KeptGlobal imageBase(g_DataImageBase);
    const KeptGlobal imageSize(g_DataImageSize);
    for (const Case& c : cases) {
        Bytes table = NestedAbc(c.faults);
        // cut is zero except for the short-header case, so most tables keep their full length.
        table.resize(table.size() - c.cut);
        ByteView entry{};
        EXPECT_FALSE(TableEntryView(ViewOf(table), c.index, &entry)) << c.what;
        // The file form bounds entries by the image: here the table is the whole image.
        ASSERT_EQ(AdoptDataImage(table.data(), static_cast<uint32_t>(table.size())), 0);
        uint32_t address = 0;
        uint32_t size = 0;
        EXPECT_FALSE(FileTableEntryChecked(ViewOf(table), 0, c.index, &address, &size)) << c.what;
    }
    // An empty view reports -1, the same value a malformed count gives, so callers cannot mistake
    // it for a table of zero entries.
    EXPECT_EQ(TableCount(ByteView{}), -1);
}

TEST(PlaneTable, DeinterleavesRecordsIntoABufferAndInPlace)
{
    datagen::PlaneTableWriter writer(3);
    const uint8_t r0[] = {'a', 'c', 'e'};
    const uint8_t r1[] = {'b', 'd', 'f'};
    writer.AddRecord(r0).AddRecord(r1);
    const Bytes planes = writer.Build();
    // 14 bytes is the 8-byte header (record size 3, count 2) plus 2 records of 3 bytes.
    ASSERT_EQ(PlaneTableSize(ViewOf(planes)), 14);
    EXPECT_EQ(std::string(planes.begin() + 8, planes.end()), "abcdef");   // planes (a,b) (c,d) (e,f)

    // De-interleaving keeps the header and lays the records back end to end: record 0 is "ace",
    // then record 1 is "bdf".
    const Bytes rows = {3, 0, 0, 0, 2, 0, 0, 0, 'a', 'c', 'e', 'b', 'd', 'f'};
    Bytes source = planes;
    Bytes buffer(14, 0);
    // With the last argument 0, the output goes to the buffer and the source must stay as it was.
    ASSERT_TRUE(DeinterleavePlaneTable(source.data(), 14, buffer.data(), 14, 0));
    EXPECT_EQ(buffer, rows);
    EXPECT_EQ(source, planes);

    Bytes scratch(20, 0);
    // With the last argument 1, the source is rewritten in place and the buffer serves as scratch.
    // A scratch area larger than the table, 20 bytes against 14, is accepted.
    ASSERT_TRUE(DeinterleavePlaneTable(source.data(), 14, scratch.data(), 20, 1));
    EXPECT_EQ(source, rows);
}

// Every refusal must leave both the source untouched and the output unwritten. In the overflow
// case S and N are both 0x10000, so S x N is 2^32, which wraps to 0 in 32 bits and would otherwise
// pass as a header-only table.
TEST(PlaneTable, RefusesTablesThatDoNotFitAndOverlappingBuffers)
{
    struct Case { const char* what; Bytes table; uint32_t bufferSize; };
    const Case cases[] = {
        {"negative size", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}, 64},
        {"negative count", {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}, 64},
        {"records past the bytes", {3, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5}, 64},
        {"S x N overflows 32 bits", {0, 0, 1, 0, 0, 0, 1, 0, 1}, 64},
        {"buffer too small", {3, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6}, 13},
    };
    for (const Case& c : cases) {
        Bytes source = c.table;
        Bytes buffer(c.bufferSize, 0x55);
        EXPECT_FALSE(DeinterleavePlaneTable(source.data(), static_cast<uint32_t>(source.size()), buffer.data(),
                                            c.bufferSize, 1)) << c.what;
        EXPECT_EQ(source, c.table) << c.what;
    }
    // Header words record size 2 and count 3 give a 14-byte table. The output starts 10 bytes into
    // the source, so bytes 10 to 13 overlap, and the call must be refused.
    Bytes both(40, 0);
    both[0] = 2;
    both[4] = 3;
    EXPECT_FALSE(DeinterleavePlaneTable(both.data(), 14, both.data() + 10, 14, 0));
}

// A table with a zero count or a zero record size has S x N = 0. Its size is therefore 8 even when
// the other word is 0x7FFFFFFF.
TEST(PlaneTable, NoRecordsOrRecordsOfNoBytesAreJustTheHeaderWhateverTheOtherWord)
{
    // Nothing to move, so nothing to do however large the other word is.
    const Bytes tables[] = {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}};
    for (const Bytes& table : tables) {
        Bytes source = table;
        Bytes buffer(8, 0x55);
        ASSERT_EQ(PlaneTableSize(ViewOf(source)), 8);
        EXPECT_TRUE(DeinterleavePlaneTable(source.data(), 8, buffer.data(), 8, 0));
        EXPECT_EQ(buffer, table);
    }
}

// ---- Cache readers ----------------------------------------------------------------------
using TableReaders = StreamingTest;

// Entry i holds 5 + 3i copies of the letter 'p' + i. Entry 1 is thus eight 'q' bytes, which the
// entry read below checks.
datagen::OffsetTableWriter TableOf(int32_t n)
{
    datagen::OffsetTableWriter t;
    for (int32_t i = 0; i < n; ++i) t.Add(std::string(5 + 3 * i, static_cast<char>('p' + i)));
    return t;
}

TEST_F(TableReaders, ReadTableAsksForTheHeaderMadeAMultipleOf8AndStaysPut)
{
    datagen::DataImageWriter writer;
    writer.Add(TableOf(0));
    writer.Add(TableOf(1));
    writer.Add(TableOf(3));
    UseImage(writer.Build());
    Start();

    // Something below the tables that goes away later, leaving a hole they could slide into.
    CacheBlock* below = CacheAlloc(2000, 0, "below");
    // The header of an n-entry table is a 4-byte count plus n + 1 offsets: 8, 12 and 20 bytes for
    // n = 0, 1 and 3. Rounded up to a multiple of 8, these become 8, 16 and 24.
    const uint32_t expected[] = {8, 16, 24};
    CacheBlock* blocks[3];
    for (int32_t i = 0; i < 3; ++i) {
        const uint32_t address = datagen::DataImageWriter::EntryOffset(image_, i);
        const uint8_t* words = nullptr;
        blocks[i] = CacheReadTable(&words, address, "table");
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(blocks[i]->size, expected[i]);
        EXPECT_EQ(words, blocks[i]->data);
        EXPECT_EQ(blocks[i]->flags & CACHE_REQUEST_FLAGS, TABLE_REQUEST_FLAGS);
        // The tables hold 0, 1 and 3 entries, which is 2i - 1 for i of 1 and 2.
        EXPECT_EQ(TableCount(ByteView{words, blocks[i]->size}), i == 0 ? 0 : 2 * i - 1);
    }
    // The four blocks are "below" plus the three tables.
    EXPECT_EQ(CacheGetStats().usedBlocks, 4);   // no 4-byte header block stays behind

    uint8_t* before[3];
    for (int32_t i = 0; i < 3; ++i) before[i] = blocks[i]->data;
    // Freeing "below", evicting and ticking a frame gives the cache every chance to compact. The
    // table blocks must still keep their addresses and bytes.
    CacheFree(below);
    CacheEvictStale();
    CacheFrameTick();
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i]->data, before[i]);
        EXPECT_EQ(memcmp(blocks[i]->data, image_.data() + datagen::DataImageWriter::EntryOffset(image_, i),
                         blocks[i]->size), 0);
    }

    // An entry of the 3-entry table, read through its cached words.
    const uint32_t tableAddress = datagen::DataImageWriter::EntryOffset(image_, 2);
    // Entry 1 is read using only the cached header words plus the table's image address.
    CacheBlock* entry = CacheRequestEntry(ByteView{blocks[2]->data, blocks[2]->size}, 1, tableAddress,
                                          nullptr, nullptr, "entry");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->data), 8), "qqqqqqqq");
    // Index 3 equals the table's count, so the request is refused.
    EXPECT_EQ(CacheRequestEntry(ByteView{blocks[2]->data, blocks[2]->size}, 3, tableAddress, nullptr, nullptr,
                                "entry"), nullptr);
    CacheFree(entry);
    for (CacheBlock* b : blocks) CacheFree(b);
    EXPECT_EQ(CacheGetStats().usedBlocks, 0);
    ExpectSound();
}

TEST_F(TableReaders, ATableHolderSharesAndFreesOnlyItsOwnReference)
{
    datagen::DataImageWriter writer;
    writer.Add(TableOf(3));
    UseImage(writer.Build());
    Start();
    const uint32_t address = datagen::DataImageWriter::EntryOffset(image_, 0);
    const uint8_t* first = nullptr;
    const uint8_t* second = nullptr;
    CacheBlock* a = CacheReadTable(&first, address, "first holder");
    CacheBlock* b = CacheReadTable(&second, address, "second holder");
    // Two reads of the same address share one block rather than copying it.
    ASSERT_EQ(a, b);
    CacheFree(a);
    // After one holder frees, the block stays locked for the other holder, and its 24 header bytes
    // still match the image.
    EXPECT_TRUE(b->flags & CACHE_LOCKED);
    EXPECT_EQ(memcmp(second, image_.data() + address, 24), 0);
    CacheFree(b);
    EXPECT_EQ(CacheGetStats().usedBlocks, 0);
    ExpectSound();
}

TEST_F(TableReaders, BadTableAddressesAndCountsAreReportedNotRead)
{
    // The root table claims 1000 entries: its request is clamped at the image end, and the
    // checked view refuses it.
    datagen::DataImageWriter writer;
    writer.AddPattern(64);
    datagen::DataImageOptions options;
    // The one-entry root table is given a count 999 higher, so it claims 1000 entries.
    options.rootFaults.countDelta = 999;
    UseImage(writer.Build(options));
    Start();
    const uint8_t* words = nullptr;
    CacheBlock* root = CacheReadTable(&words, 0, "root");
    ASSERT_NE(root, nullptr);
    // A 1000-entry header would run past the image, so the request is clamped to the whole image.
    // The checked count then rejects it with -1.
    EXPECT_EQ(root->size, image_.size());
    EXPECT_EQ(TableCount(ByteView{words, root->size}), -1);
    CacheFree(root);

    // Two bytes before the end, not even the 4-byte count fits. The read fails, clears words and
    // files exactly one report.
    EXPECT_EQ(CacheReadTable(&words, static_cast<uint32_t>(image_.size()) - 2, "past"), nullptr);
    EXPECT_EQ(words, nullptr);
    EXPECT_EQ(CountReports("Bad data block"), 1);
    ExpectSound();
}

} // namespace
