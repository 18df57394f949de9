// levelparse.cpp -- checked readers of the level's stored tables.
#include "world/levelparse.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"

namespace {

bool Fail(char* why, size_t whySize, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Writes the reason only when a buffer with room is given, truncating it to fit, and always
// returns false so each check can end with return Fail(...).
bool Fail(char* why, size_t whySize, const char* format, ...)
{
    if (why && whySize > 0) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(why, whySize, format, args);
        va_end(args);
    }
    return false;
}

// Adds no checks to TableEntryView; each caller still parses the entry's own header.
bool Entry(ByteView table, int32_t i, ByteView* out)
{
    return TableEntryView(table, i, out);
}

} // namespace

// Resets *out and stores recordSize first, so an empty or rejected table still reports the
// expected size. An empty view or a zero count succeeds with no records, and a zero count is
// accepted before the size is compared.
bool ParseRecordTable(ByteView table, int32_t recordSize, StoredRecords* out, char* why, size_t whySize)
{
    *out = StoredRecords{};
    out->size = recordSize;
    if (table.size == 0) return true;
    if (!table.data || table.size < 8) return Fail(why, whySize, "record table of %u bytes", table.size);
    const int32_t size = ReadI32(table.data);
    const int32_t count = ReadI32(table.data + 4);
    if (count == 0) return true;
    if (size != recordSize) return Fail(why, whySize, "record size %d, not %d", size, recordSize);
    if (count < 0) return Fail(why, whySize, "record count %d", count);
    // Taken in 64 bits so a huge count cannot wrap: 3 records of 20 bytes need 8 + 60 = 68 bytes,
    // so a 64-byte view fails.
    const uint64_t need = 8 + static_cast<uint64_t>(count) * static_cast<uint64_t>(recordSize);
    if (need > table.size) return Fail(why, whySize, "%d records of %d bytes in %u bytes", count, recordSize, table.size);
    out->data = table.data + 8;
    out->count = count;
    return true;
}

// The int32 at byte 0 is not read. Key i sits at 8 + 4i and is compared with key i - 1 at 4 + 4i,
// so equal neighbours pass and only a drop fails.
bool ParseKeyTable(ByteView table, StoredRecords* out, char* why, size_t whySize)
{
    *out = StoredRecords{};
    out->size = 4;
    if (table.size == 0) return true;
    if (!table.data || table.size < 8) return Fail(why, whySize, "key table of %u bytes", table.size);
    const int32_t count = ReadI32(table.data + 4);
    // The count is checked for being negative before it is widened, so a negative count cannot
    // turn into a huge unsigned size.
    if (count < 0 || static_cast<uint64_t>(count) * 4 + 8 > table.size)
        return Fail(why, whySize, "%d keys in %u bytes", count, table.size);
    for (int32_t i = 1; i < count; ++i) {
        if (ReadI32(table.data + 8 + 4 * i) < ReadI32(table.data + 4 + 4 * i))
            return Fail(why, whySize, "key %d out of order", i);
    }
    out->data = table.data + 8;
    out->count = count;
    return true;
}

// Only a count comes back; whether the records fit the view is left to PlaneTableSize, whose
// negative result means they do not.
bool ParsePlaneTable(ByteView table, int32_t recordSize, int32_t* count, char* why, size_t whySize)
{
    *count = 0;
    if (table.size == 0) return true;
    if (!table.data || table.size < 8) return Fail(why, whySize, "plane table of %u bytes", table.size);
    const int32_t size = ReadI32(table.data);
    const int32_t n = ReadI32(table.data + 4);
    if (n == 0) return true;
    if (size != recordSize) return Fail(why, whySize, "plane record size %d, not %d", size, recordSize);
    if (PlaneTableSize(table) < 0) return Fail(why, whySize, "%d planes of %d bytes in %u bytes", size, n, table.size);
    *count = n;
    return true;
}

// Entries 2k and 2k + 1 are a key table and its event table with equal counts. If either entry is
// missing, the reason reports index 2k, and the sub-parsers' own reasons are passed on unchanged.
bool ParseLinks(ByteView stored, StoredLinks* out, char* why, size_t whySize)
{
    *out = StoredLinks{};
    if (TableCount(stored) < 4) return Fail(why, whySize, "links table of %d entries", TableCount(stored));
    for (int32_t k = 0; k < 2; ++k) {
        ByteView keys;
        ByteView events;
        if (!Entry(stored, 2 * k, &keys) || !Entry(stored, 2 * k + 1, &events))
            return Fail(why, whySize, "links entry %d", 2 * k);
        if (!ParseKeyTable(keys, &out->keys[k], why, whySize)) return false;
        if (!ParseRecordTable(events, STORED_EVENT_SIZE, &out->events[k], why, whySize)) return false;
        if (out->keys[k].count != out->events[k].count)
            return Fail(why, whySize, "%d keys for %d events", out->keys[k].count, out->events[k].count);
    }
    return true;
}

bool ParseAnimatedInstances(ByteView stored, int32_t* count, char* why, size_t whySize)
{
    return ParsePlaneTable(stored, INSTANCE_ROW_SIZE, count, why, whySize);
}

bool ParseGridSection(ByteView stored, StoredGridSection* out, char* why, size_t whySize)
{
    // The record size that each of the four parts must state, by entry index.
    static const int32_t kSizes[4] = {28, 52, 32, 72};
    *out = StoredGridSection{};
    if (TableCount(stored) < 4) return Fail(why, whySize, "grid section of %d entries", TableCount(stored));
    for (int32_t i = 0; i < 4; ++i) {
        if (!Entry(stored, i, &out->parts[i])) return Fail(why, whySize, "grid section entry %d", i);
        if (!ParsePlaneTable(out->parts[i], kSizes[i], &out->counts[i], why, whySize)) return false;
    }
    return true;
}

// Edge tables 0 to 3 are read only for their count. Low and high edges must agree, and entry 4
// must hold columns x rows cells: 3 columns and 2 rows need 6 cells, at least 8 + 120 bytes.
bool ParseGridBounds(ByteView stored, StoredGridBounds* out, char* why, size_t whySize)
{
    *out = StoredGridBounds{};
    if (TableCount(stored) < 5) return Fail(why, whySize, "grid bounds of %d entries", TableCount(stored));
    int32_t counts[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < 4; ++i) {
        ByteView edges;
        if (!Entry(stored, i, &edges) || edges.size < 8) return Fail(why, whySize, "grid edge table %d", i);
        counts[i] = ReadI32(edges.data + 4);
        if (counts[i] < 0 || static_cast<uint64_t>(counts[i]) * 4 + 8 > edges.size)
            return Fail(why, whySize, "grid edge table %d: %d edges", i, counts[i]);
    }
    if (counts[0] != counts[1] || counts[2] != counts[3])
        return Fail(why, whySize, "grid edges %d/%d columns, %d/%d rows", counts[0], counts[1], counts[2], counts[3]);
    ByteView cells;
    if (!Entry(stored, 4, &cells)) return Fail(why, whySize, "grid cells");
    if (!ParseRecordTable(cells, GRID_CELL_SIZE, &out->cells, why, whySize)) return false;
    // Widened to 64 bits so the product of two large counts cannot overflow.
    if (static_cast<int64_t>(counts[0]) * counts[2] != out->cells.count)
        return Fail(why, whySize, "%d grid cells for %d x %d", out->cells.count, counts[0], counts[2]);
    out->columns = counts[0];
    out->rows = counts[2];
    return true;
}

// Walks one path the way ParseLevelPaths does, but with no reason buffer, so a bad p just yields
// false.
bool LevelPathPoints(ByteView stored, int32_t p, StoredRecords* out)
{
    ByteView path;
    ByteView points;
    *out = StoredRecords{};
    if (!Entry(stored, p, &path) || TableCount(path) < 2 || !Entry(path, 1, &points)) return false;
    return ParseRecordTable(points, PATH_POINT_SIZE, out, nullptr, 0);
}

// Each path's entry 1 is parsed only as a check and its records are dropped; *pathCount stays 0
// unless every path passes.
bool ParseLevelPaths(ByteView stored, int32_t* pathCount, char* why, size_t whySize)
{
    *pathCount = 0;
    if (stored.size == 0) return true;
    const int32_t n = TableCount(stored);
    if (n < 0) return Fail(why, whySize, "level paths table");
    for (int32_t p = 0; p < n; ++p) {
        ByteView path;
        ByteView points;
        if (!Entry(stored, p, &path) || TableCount(path) < 2 || !Entry(path, 1, &points))
            return Fail(why, whySize, "level path %d", p);
        StoredRecords records;
        if (!ParseRecordTable(points, PATH_POINT_SIZE, &records, why, whySize)) return false;
    }
    *pathCount = n;
    return true;
}

// Key i pairs with record i, so both tables must parse and agree in count.
bool ParseWarpDests(ByteView stored, StoredWarpDests* out, char* why, size_t whySize)
{
    *out = StoredWarpDests{};
    ByteView keys;
    ByteView records;
    if (TableCount(stored) < 2 || !Entry(stored, 0, &keys) || !Entry(stored, 1, &records))
        return Fail(why, whySize, "warp dests table");
    if (!ParseKeyTable(keys, &out->keys, why, whySize)) return false;
    if (!ParseRecordTable(records, WARP_DEST_SIZE, &out->records, why, whySize)) return false;
    if (out->keys.count != out->records.count)
        return Fail(why, whySize, "%d warp keys for %d records", out->keys.count, out->records.count);
    return true;
}

