// tables.cpp -- offset tables, plane tables and the cache readers of the data image.
#include "data/tables.h"

#include "base/bytes.h"
#include "data/cache_state.h"
#include "data/dataimage.h"
#include "data/streaming.h"

#include <cstring>

namespace {

// The offset words of entry i after the checks every stored table must pass.
bool CheckedOffsets(ByteView table, int32_t i, uint64_t limit, int32_t* begin, int32_t* end)
{
    const int32_t n = TableCount(table);
    // A bad table, whose count is -1, fails every index; i must name one of the N entries, because
    // entry i is bounded by offsets i and i + 1.
    if (n < 0 || i < 0 || i >= n) return false;
    // TableCount has proved that the count word and N + 1 offsets fit, so off[i] at 4 + 4i and
    // off[i+1] at 8 + 4i both lie inside the view.
    const int32_t b = ReadI32(table.data + 4 + 4 * i);
    const int32_t e = ReadI32(table.data + 8 + 4 * i);
    // Offsets count from the table start, and an entry may not run backwards or past limit:
    // offsets 16 and 40 with a limit of 32 fail.
    if (b < 0 || b > e || static_cast<uint64_t>(e) > limit) return false;
    *begin = b;
    *end = e;
    return true;
}

} // namespace

int32_t TableCount(ByteView table)
{
    // The count word itself needs four bytes, and a null view counts as bad.
    if (!table.data || table.size < 4) return -1;
    const int32_t n = ReadI32(table.data);
    // The header is the count plus N + 1 offsets, 4(N + 2) bytes, worked out in 64 bits so a huge
    // N cannot wrap; N = 3 needs 20 bytes.
    if (n < 0 || 4 * (static_cast<uint64_t>(n) + 2) > table.size) return -1;
    return n;
}

bool TableEntryView(ByteView table, int32_t i, ByteView* entry)
{
    int32_t begin = 0;
    int32_t end = 0;
    // The limit is the view's own size, so the entry lies wholly inside the bytes given.
    if (!CheckedOffsets(table, i, table.size, &begin, &end)) return false;
    int32_t size = 0;
    // The unchecked accessor runs only after the offsets have passed, so the size, off[i+1] -
    // off[i], is never negative here.
    const uint8_t* data = TableEntrySized(table.data, i, &size);
    *entry = ByteView{data, static_cast<uint32_t>(size)};
    return true;
}

bool FileTableEntryChecked(ByteView tableWords, uint32_t tableAddress, int32_t i,
                           uint32_t* entryAddress, uint32_t* entrySize)
{
    // A table placed past the image end leaves no room, and this test also keeps the subtraction
    // below from wrapping.
    if (tableAddress > g_DataImageSize) return false;
    int32_t begin = 0;
    int32_t end = 0;
    // Offsets count from tableAddress, so with a 0x1000-byte image and a table at 0xF00, off[i+1]
    // may be at most 0x100.
    if (!CheckedOffsets(tableWords, i, g_DataImageSize - tableAddress, &begin, &end)) return false;
    int32_t size = 0;
    *entryAddress = FileTableEntrySized(tableWords.data, tableAddress, i, &size);
    *entrySize = static_cast<uint32_t>(size);
    return true;
}

const char* CheckImageTable(uint32_t address, uint64_t span, uint64_t* reach)
{
    // Until more is known, the reach is the table's own address, and the early failures report
    // that address.
    if (reach) *reach = address;
    // At least the count word must lie inside the image.
    if (!g_DataImageBase || uint64_t{address} + 4 > g_DataImageSize) return "lies outside the file";
    const uint64_t inImage = g_DataImageSize - uint64_t{address};
    const uint8_t* table = g_DataImageBase + address;
    const int32_t n = ReadI32(table);
    if (n < 0) return "has a negative count";
    // The count plus N + 1 offsets, worked out in 64 bits.
    const uint64_t header = 4 * (static_cast<uint64_t>(n) + 2);
    // The span is tested before the image, so a header too big for its entry is reported as such
    // even when the file is also short.
    if (header > span) return "has more offsets than its entry holds";
    if (header > inImage) {
        // The reach then marks where the header would end.
        if (reach) *reach = uint64_t{address} + header;
        return "ends past the end of the file";
    }
    int32_t last = 0;
    // The N + 1 offsets may never decrease; starting last at 0 also rejects a negative first
    // offset.
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t off = ReadI32(table + 4 + 4 * static_cast<uint64_t>(i));
        if (off < last) return "has an entry that ends before it begins";
        last = off;
    }
    // The final offset is where the last entry ends.
    if (reach) *reach = uint64_t{address} + static_cast<uint64_t>(last);
    // A file cut short is reported ahead of an entry that overruns its span.
    if (static_cast<uint64_t>(last) > inImage) return "ends past the end of the file";
    if (static_cast<uint64_t>(last) > span) return "has an entry that ends past the table";
    return nullptr;
}

const uint8_t* TableEntry(const uint8_t* table, int32_t i)
{
    // Entry i starts at its offset from the table start; neither i nor the offset is checked here.
    return table + ReadI32(table + 4 + 4 * i);
}

const uint8_t* TableEntrySized(const uint8_t* table, int32_t i, int32_t* size)
{
    *size = TableEntrySize(table, i);
    return TableEntry(table, i);
}

int32_t TableEntrySize(const uint8_t* table, int32_t i)
{
    // The size is the gap to the next offset: offsets 12 and 30 give 18 bytes.
    return ReadI32(table + 8 + 4 * i) - ReadI32(table + 4 + 4 * i);
}

uint32_t FileTableEntry(const uint8_t* tableWords, uint32_t tableAddress, int32_t i)
{
    // The offset held in memory, added to the table's image address, gives the entry's image
    // address.
    return tableAddress + static_cast<uint32_t>(ReadI32(tableWords + 4 + 4 * i));
}

uint32_t FileTableEntrySized(const uint8_t* tableWords, uint32_t tableAddress, int32_t i, int32_t* size)
{
    *size = TableEntrySize(tableWords, i);
    return FileTableEntry(tableWords, tableAddress, i);
}

int64_t PlaneTableSize(ByteView table)
{
    if (!table.data || table.size < 8) return -1;
    const int32_t s = ReadI32(table.data);
    const int32_t n = ReadI32(table.data + 4);
    if (s < 0 || n < 0) return -1;
    // S times N cannot overflow in 64 bits, since both are below 2^31; S = 4 and N = 10 give 48
    // bytes.
    const uint64_t total = static_cast<uint64_t>(s) * static_cast<uint64_t>(n) + 8;
    if (total > table.size) return -1;
    return static_cast<int64_t>(total);
}

bool DeinterleavePlaneTable(uint8_t* source, uint32_t sourceSize, uint8_t* buffer, uint32_t bufferSize,
                            int32_t inPlace)
{
    const int64_t total = PlaneTableSize(ByteView{source, sourceSize});
    // PlaneTableSize fails on a source too short for its S x N records.
    if (total < 0 || !buffer || static_cast<uint64_t>(total) > bufferSize) return false;
    // The total-byte ranges from each start must not overlap, because the rewrite reads source
    // while it writes buffer.
    if (buffer < source + total && source < buffer + total) return false;
    const uint32_t s = static_cast<uint32_t>(ReadI32(source));
    const uint32_t n = static_cast<uint32_t>(ReadI32(source + 4));
    // The S and N words are copied unchanged.
    memcpy(buffer, source, 8);
    // No records, or records of no bytes, leave nothing to move however large the other word
    // is; otherwise the work is bounded by the bytes there (S x N).
    if (s != 0 && n != 0) {
        for (uint32_t j = 0; j < s; ++j) {
            // Byte i of plane j becomes byte j of record i: with S = 2 and N = 3, a0 a1 a2 b0 b1
            // b2 becomes a0 b0 a1 b1 a2 b2.
            for (uint32_t i = 0; i < n; ++i) buffer[8 + i * s + j] = source[8 + i + j * n];
        }
    }
    // The copy back covers the header and the records, total bytes in all.
    if (inPlace) memcpy(source, buffer, static_cast<size_t>(total));
    return true;
}

CacheBlock* CacheReadTable(const uint8_t** outWords, uint32_t tableAddress, const char* name, uint32_t flags)
{
    *outWords = nullptr;
    // The count comes straight from the image: a 4-byte request would be answered by the
    // cached table itself, and freeing it would pull the table from its other holders.
    if (!g_DataImageBase || uint64_t{tableAddress} + 4 > g_DataImageSize) {
        CacheReport("Bad data block at 0x%08X: table outside the data image", tableAddress);
        return nullptr;
    }
    const int32_t n = ReadI32(g_DataImageBase + tableAddress);
    if (n < 0) {
        CacheReport("Bad data block at 0x%08X: table count %d", tableAddress, n);
        return nullptr;
    }
    // The 4N + 8 bytes of count and offsets, made a multiple of 8, kept inside the image.
    uint64_t size = (4 * static_cast<uint64_t>(n) + 15) & ~uint64_t{7};
    // For N = 3 the 20 header bytes round up to 24; a table near the image end gets only the bytes
    // left, so the request never reaches past the image.
    const uint64_t room = g_DataImageSize - uint64_t{tableAddress};
    if (size > room) size = room;
    CacheBlock* block = CacheRequest(tableAddress, static_cast<uint32_t>(size), flags, nullptr, nullptr, name, 1);
    if (!block) {
        CacheReport("No room for table \"%s\" at 0x%08X", name ? name : "", tableAddress);
        return nullptr;
    }
    *outWords = block->data;
    return block;
}

CacheBlock* CacheRequestEntry(ByteView tableWords, int32_t i, uint32_t tableAddress, void* context,
                              PostLoadRoutine routine, const char* name)
{
    uint32_t address = 0;
    uint32_t size = 0;
    // The address and size come from checked offsets, so a bad index, or an entry that ends past
    // the image, is reported rather than requested.
    if (!FileTableEntryChecked(tableWords, tableAddress, i, &address, &size)) {
        CacheReport("Bad data block at 0x%08X: no entry %d", tableAddress, i);
        return nullptr;
    }
    // Unlike CacheReadTable, the flags are fixed to TABLE_REQUEST_FLAGS; context and routine are
    // passed on to the request.
    return CacheRequest(address, size, TABLE_REQUEST_FLAGS, context, routine, name, 1);
}
