// data_image.cpp -- whole game data images with pattern blocks.
#include "datagen/data_image.h"

#include <cstring>

namespace datagen {

// Mixes the offset with alternating xor-shifts and multiplies and keeps the low byte, so the
// result depends on the offset alone and neighbouring offsets give unrelated bytes.
uint8_t PatternByte(uint32_t offset)
{
    uint32_t x = offset + 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return static_cast<uint8_t>(x);
}

Bytes PatternImage(uint32_t size)
{
    Bytes image(size);
    for (uint32_t i = 0; i < size; ++i) image[i] = PatternByte(i);
    return image;
}

int32_t DataImageWriter::Add(std::span<const uint8_t> bytes)
{
    root_.Add(bytes);
    patternSizes_.push_back(0);
    // kinds_ and patternSizes_ grow in step with root_, so index i names the same entry in all
    // three; kind 0 marks raw bytes.
    kinds_.push_back(0);
    return Count() - 1;
}

int32_t DataImageWriter::Add(const OffsetTableWriter& nested)
{
    root_.Add(nested);
    patternSizes_.push_back(0);
    kinds_.push_back(1);
    return Count() - 1;
}

// Kind 2 marks a pattern block; its size is kept so Build knows how many bytes to overwrite.
int32_t DataImageWriter::AddPattern(uint32_t size)
{
    // Placeholder bytes; Build fills them once their place is known.
    root_.Add(Bytes(size, 0));
    patternSizes_.push_back(size);
    kinds_.push_back(2);
    return Count() - 1;
}

uint32_t DataImageWriter::EntryOffset(const Bytes& image, int32_t i)
{
    uint32_t v = 0;
    // Entry i's offset word sits after the leading 4-byte word, e.g. i = 2 reads bytes 12 to 15 in
    // host order; an image too short for it gives 0.
    const size_t at = 4 + 4 * static_cast<size_t>(i);
    if (at + 4 <= image.size()) memcpy(&v, image.data() + at, 4);
    return v;
}

Bytes DataImageWriter::Build(const DataImageOptions& options) const
{
    Bytes image = root_.Build(options.rootFaults);
    // Pattern blocks are placed by the good table, whatever faults the stored one carries.
    const Bytes good = root_.Build();
    for (int32_t i = 0; i < Count(); ++i) {
        if (kinds_[i] != 2) continue;
        const uint32_t at = EntryOffset(good, i);
        // Each byte gets PatternByte of its own image offset, and writing stops at the image's
        // end.
        for (uint32_t k = 0; k < patternSizes_[i] && at + k < image.size(); ++k) image[at + k] = PatternByte(at + k);
    }
    // Pattern bytes continue the offsets from the current end; an image already at minimumSize or
    // larger is left as it is.
    for (uint32_t i = static_cast<uint32_t>(image.size()); i < options.minimumSize; ++i) image.push_back(PatternByte(i));
    return image;
}

bool DataImageWriter::WriteToFile(const std::string& path, const DataImageOptions& options) const
{
    const Bytes image = Build(options);
    return WriteFile(path, image);
}

}  // namespace datagen
