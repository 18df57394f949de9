// wave.cpp -- wave formats and the strict RIFF header check shared by bank entries and files.
#include "audio/wave.h"

#include <cstring>

#include "base/bytes.h"

namespace {

// Compares exactly four bytes with no terminator check, so the caller must already know four bytes
// are there.
bool TagAt(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

} // namespace

// Worked example: 22050 Hz, stereo, 16 bits gives blockAlign 16/8*2 = 4 and avgBytesPerSec 22050*4
// = 88200.
int32_t MakeWaveFormat(WaveFormat* format, uint32_t rate, int32_t stereo, int32_t sixteenBits)
{
    if (!format)
        return 0;
    format->formatTag = 1;
    format->channels = stereo ? 2 : 1;
    format->samplesPerSec = rate;
    format->bitsPerSample = sixteenBits ? 16 : 8;
    format->blockAlign = static_cast<uint16_t>(format->bitsPerSample / 8 * format->channels);
    format->avgBytesPerSec = rate * format->blockAlign;
    format->extraSize = 0;
    return 1;
}

int32_t ParseRiffHeaderBytes(std::span<const uint8_t> header, WaveFormat* format,
                             uint32_t* dataSize)
{
    // This length test guards every fixed offset read below, the last ending at byte 44.
    if (header.size() < RIFF_HEADER_BYTES)
        return 0;
    const uint8_t* h = header.data();
    // The RIFF size at offset 4 is not checked. The fmt length must be exactly 16, so the data tag
    // must follow at 36.
    if (!TagAt(h, "RIFF") || !TagAt(h + 8, "WAVE") || !TagAt(h + 12, "fmt ") ||
        ReadU32(h + 16) != 16 || !TagAt(h + 36, "data"))
        return 0;
    // Outputs are written only after every tag has matched, so a rejected header leaves them
    // untouched.
    if (format) {
        format->formatTag = ReadU16(h + 20);
        format->channels = ReadU16(h + 22);
        format->samplesPerSec = ReadU32(h + 24);
        format->avgBytesPerSec = ReadU32(h + 28);
        format->blockAlign = ReadU16(h + 32);
        format->bitsPerSample = ReadU16(h + 34);
        format->extraSize = 0;
    }
    if (dataSize)
        *dataSize = ReadU32(h + 40);
    return 1;
}

const uint8_t* ParseRiffEntry(std::span<const uint8_t> entry, WaveFormat* format,
                              uint32_t* dataSize)
{
    WaveFormat parsed;
    uint32_t size = 0;
    // Parsing into locals means a data size that fails the next test never reaches the caller's
    // outputs.
    if (!ParseRiffHeaderBytes(entry, &parsed, &size))
        return nullptr;
    // A successful parse proves entry.size() >= 44, so the subtraction cannot wrap. For example, a
    // 100-byte entry allows up to 56 data bytes.
    if (size > entry.size() - RIFF_HEADER_BYTES)
        return nullptr;
    if (format)
        *format = parsed;
    if (dataSize)
        *dataSize = size;
    return entry.data() + RIFF_HEADER_BYTES;
}

int32_t ReadRiffHeader(std::FILE* file, WaveFormat* format, uint32_t* dataSize)
{
    if (!file)
        return 0;
    // Measures from the current position to the end, then seeks back, so a header that starts
    // mid-file is checked against what follows it.
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, start, SEEK_SET) != 0)
        return 0;
    uint8_t header[RIFF_HEADER_BYTES];
    if (end - start < static_cast<long>(RIFF_HEADER_BYTES) ||
        std::fread(header, 1, sizeof header, file) != sizeof header)
        return 0;
    WaveFormat parsed;
    uint32_t size = 0;
    if (!ParseRiffHeaderBytes(header, &parsed, &size))
        return 0;
    // end - start is at least 44 here. Widening both sides keeps the comparison unsigned and
    // overflow-free.
    if (static_cast<uint64_t>(size) >
        static_cast<uint64_t>(end - start) - RIFF_HEADER_BYTES)
        return 0;
    if (format)
        *format = parsed;
    if (dataSize)
        *dataSize = size;
    return 1;
}
