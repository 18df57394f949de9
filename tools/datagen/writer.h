// writer.h -- little-endian byte writer and file output for the data generators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datagen {

using Bytes = std::vector<uint8_t>;

// Appends values in little-endian order; patches let a caller fill in sizes afterwards.
class ByteWriter {
public:
    ByteWriter& U8(uint8_t v);
    ByteWriter& U16(uint16_t v);
    ByteWriter& U32(uint32_t v);
    ByteWriter& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    ByteWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    ByteWriter& F32(float v);
    ByteWriter& Raw(std::span<const uint8_t> bytes);
    // The characters of text, without a terminator.
    ByteWriter& Text(std::string_view text);
    ByteWriter& Zeros(size_t count);
    // Zero bytes up to the next multiple of alignment.
    ByteWriter& AlignTo(size_t alignment);
    void PatchU32(size_t at, uint32_t v);

    size_t Size() const { return bytes_.size(); }
    const Bytes& Data() const { return bytes_; }
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Bytes of a text, without a terminator.
Bytes BytesOf(std::string_view text);

// Writes bytes to path, creating missing folders; false (with a message on stderr) on failure.
bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace datagen
