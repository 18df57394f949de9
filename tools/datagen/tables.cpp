// tables.cpp -- writers of nested offset tables and byte-plane tables.
#include "datagen/tables.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace datagen {

OffsetTableWriter& OffsetTableWriter::Add(std::span<const uint8_t> bytes)
{
    // The bytes are copied into an entry the table owns, so later changes to the caller's buffer
    // do not reach the built table.
    entries_.emplace_back(bytes.begin(), bytes.end());
    return *this;
}

OffsetTableWriter& OffsetTableWriter::Add(std::string_view text) { return Add(BytesOf(text)); }

OffsetTableWriter& OffsetTableWriter::Add(const OffsetTableWriter& nested)
{
    // The nested table is built here, without faults, so entries added to it after this call do
    // not appear in this table.
    entries_.push_back(nested.Build());
    return *this;
}

OffsetTableWriter& OffsetTableWriter::AddEmpty()
{
    entries_.emplace_back();
    return *this;
}

Bytes OffsetTableWriter::Build(const OffsetTableFaults& faults) const
{
    const size_t count = entries_.size();
    std::vector<uint32_t> offsets;
    ByteWriter body;
    // Reserves the count word and the N + 1 offsets; with 2 entries that is 4 + 12 = 16 bytes, so
    // the first entry starts aligned and never needs padding.
    body.Zeros(4 + 4 * (count + 1));   // header, filled in below
    for (const Bytes& entry : entries_) {
        // Aligning before taking the offset puts the padding behind the previous entry, so each
        // offset is a multiple of 4.
        body.AlignTo(4);
        offsets.push_back(static_cast<uint32_t>(body.Size()));
        body.Raw(entry);
    }
    // The end offset is the unpadded size after the last entry.
    offsets.push_back(static_cast<uint32_t>(body.Size()));

    // With no entries only the end offset exists and nothing is swapped; with one entry its start
    // and the end offset trade places.
    if (faults.swapFirstOffsets && offsets.size() >= 2) {
        std::swap(offsets[0], offsets[1]);
    }
    if (faults.endPastBy != 0) {
        offsets.back() = static_cast<uint32_t>(body.Size()) + faults.endPastBy;
    }
    // The delta is added as a signed value, so count 3 with delta -5 is stored as 0xFFFFFFFE.
    body.PatchU32(0, static_cast<uint32_t>(static_cast<int32_t>(count) + faults.countDelta));
    for (size_t i = 0; i < offsets.size(); ++i) {
        body.PatchU32(4 + 4 * i, offsets[i]);
    }
    return body.Take();
}

PlaneTableWriter& PlaneTableWriter::AddRecord(std::span<const uint8_t> record)
{
    if (record.size() != recordSize_) {
        std::fprintf(stderr, "PlaneTableWriter: record of %zu bytes, table records are %u\n",
                     record.size(), recordSize_);
        std::abort();
    }
    // Records are kept row after row; Build turns them into planes.
    rows_.insert(rows_.end(), record.begin(), record.end());
    records_ += 1;
    return *this;
}

Bytes PlaneTableWriter::Build() const
{
    ByteWriter out;
    out.U32(recordSize_).U32(records_);
    // Plane j gathers byte j of every record: records AB and CD are written as A C B D.
    for (uint32_t j = 0; j < recordSize_; ++j) {
        for (uint32_t i = 0; i < records_; ++i) {
            out.U8(rows_[static_cast<size_t>(i) * recordSize_ + j]);
        }
    }
    return out.Take();
}

}  // namespace datagen
