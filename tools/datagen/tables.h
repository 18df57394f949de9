// tables.h -- writers of the data image's two table layouts: nested offset tables and byte-plane
// tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "datagen/writer.h"

namespace datagen {

// Faults an offset table can be written with, for tests of readers that must reject them.
struct OffsetTableFaults {
    int32_t countDelta = 0;       // the stored count is the real count plus this
    bool swapFirstOffsets = false;  // off[0] and off[1] exchanged (out of order)
    uint32_t endPastBy = 0;       // the last offset points this many bytes past the end
};

// An OffsetTable: int32 count N, N + 1 int32 offsets from the table's first byte, then the
// entries, each starting 4-byte aligned (the padding belongs to the entry before it). An entry
// is bytes or a nested table.
class OffsetTableWriter {
public:
    OffsetTableWriter& Add(std::span<const uint8_t> bytes);
    OffsetTableWriter& Add(std::string_view text);
    OffsetTableWriter& Add(const OffsetTableWriter& nested);
    OffsetTableWriter& AddEmpty();

    size_t Count() const { return entries_.size(); }
    Bytes Build(const OffsetTableFaults& faults = {}) const;

private:
    std::vector<Bytes> entries_;
};

// A PlaneTable: int32 record size S, int32 record count N, then S planes of N bytes (plane j
// holds byte j of every record). Records go in whole, in row order.
class PlaneTableWriter {
public:
    explicit PlaneTableWriter(uint32_t recordSize) : recordSize_(recordSize) {}

    // The record must be exactly the record size; anything else stops the program, as a test
    // fixture that cannot be built is a fault of the test.
    PlaneTableWriter& AddRecord(std::span<const uint8_t> record);

    uint32_t RecordCount() const { return records_; }
    Bytes Build() const;

private:
    uint32_t recordSize_;
    Bytes rows_;
    uint32_t records_ = 0;
};

}  // namespace datagen
