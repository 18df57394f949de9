// data_image.h -- whole game data images for tests and the sample data: a root offset table at
// byte 0 whose entries are bytes, nested tables or pattern blocks, written to memory or a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datagen/tables.h"
#include "datagen/writer.h"

namespace datagen {

// The byte a pattern block holds at image offset i: a hash of i, so a test can check loaded
// bytes against their image offsets without keeping the image.
uint8_t PatternByte(uint32_t offset);
// An image of size bytes that is all pattern (no table).
Bytes PatternImage(uint32_t size);

struct DataImageOptions {
    OffsetTableFaults rootFaults;   // a bad count, offsets out of order or past the end
    uint32_t minimumSize = 0;       // pattern bytes are added after the root table up to this
};

class DataImageWriter {
public:
    // Each returns the entry's index in the root table.
    int32_t Add(std::span<const uint8_t> bytes);
    int32_t Add(const OffsetTableWriter& nested);
    // size bytes that hold PatternByte of their own image offsets.
    int32_t AddPattern(uint32_t size);

    int32_t Count() const { return static_cast<int32_t>(kinds_.size()); }
    Bytes Build(const DataImageOptions& options = {}) const;
    bool WriteToFile(const std::string& path, const DataImageOptions& options = {}) const;

    // Image offset of root entry i in a built image (reads the root table's offset word).
    static uint32_t EntryOffset(const Bytes& image, int32_t i);

private:
    OffsetTableWriter root_;
    std::vector<uint32_t> patternSizes_;   // 0 for entries that are not pattern blocks
    std::vector<uint8_t> kinds_;
};

}  // namespace datagen
