// writer.cpp -- little-endian byte writer and file output for the data generators.
#include "datagen/writer.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace datagen {

ByteWriter& ByteWriter::U8(uint8_t v)
{
    bytes_.push_back(v);
    return *this;
}

ByteWriter& ByteWriter::U16(uint16_t v)
{
    // Low byte first.
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

ByteWriter& ByteWriter::U32(uint32_t v)
{
    // Shifts 0, 8, 16, 24 write the low byte first: 0x12345678 becomes 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes_.push_back(static_cast<uint8_t>(v >> shift));
    }
    return *this;
}

// The float's bit pattern is written as a 32-bit word, so it is stored little-endian.
ByteWriter& ByteWriter::F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }

ByteWriter& ByteWriter::Raw(std::span<const uint8_t> bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::Text(std::string_view text)
{
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

ByteWriter& ByteWriter::Zeros(size_t count)
{
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}

ByteWriter& ByteWriter::AlignTo(size_t alignment)
{
    // An alignment of 0 or 1 adds nothing, and the guard keeps the modulo from dividing by zero.
    while (alignment > 1 && bytes_.size() % alignment != 0) {
        bytes_.push_back(0);
    }
    return *this;
}

void ByteWriter::PatchU32(size_t at, uint32_t v)
{
    // Patching past the end grows the buffer; the bytes between the old end and the patch become
    // zero.
    if (at + 4 > bytes_.size()) {
        bytes_.resize(at + 4, 0);
    }
    for (int k = 0; k < 4; ++k) {
        bytes_[at + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes)
{
    std::filesystem::path target(path);
    std::error_code error;
    // A bare file name has no parent path, so no folder is made.
    if (target.has_parent_path()) {
        // The error_code form reports failure instead of throwing; a folder that already exists is
        // not an error.
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) {
            std::fprintf(stderr, "cannot create folder %s: %s\n",
                         target.parent_path().string().c_str(), error.message().c_str());
            return false;
        }
    }
    // trunc replaces any earlier content of the file.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failure to open, write or flush on close all show up in the
    // stream state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace datagen
