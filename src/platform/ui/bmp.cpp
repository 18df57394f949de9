// bmp.cpp -- bitmap files: the file header, the 40-byte (or longer) information header, a
// palette for 1-, 4- and 8-bit pictures, rows padded to four bytes, bottom-up unless the height
// is negative.
#include "platform/ui/bmp.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/kernel/fileio.h"

namespace plat {

namespace {

// The file header is 14 bytes, and the information header must be 40 to 124 bytes.
constexpr size_t FILE_HEADER_BYTES = 14;
constexpr uint32_t INFO_HEADER_MIN = 40;
constexpr uint32_t INFO_HEADER_MAX = 124;
// The limit on the file read: four bytes per pixel for the largest picture the size check allows,
// plus 4096 bytes.
constexpr uint64_t BMP_MAX_BYTES = 4ull * WINDOW_MAX_SIDE * WINDOW_MAX_SIDE + 4096;

// Reads little-endian values. The caller's length check must already cover at..at+3.
uint32_t U32(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Stores the reason when one was asked for, and returns false so callers can `return Fail(...)`.
bool Fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool ReadBmp(std::span<const uint8_t> bytes, Surface& out, std::string* why)
{
    // 54 bytes guarantee that every fixed field read below, up to offset 53, lies inside the data.
    if (bytes.size() < FILE_HEADER_BYTES + INFO_HEADER_MIN)
        return Fail(why, "shorter than its headers");
    if (bytes[0] != 'B' || bytes[1] != 'M')
        return Fail(why, "no BM signature");
    const uint32_t pixelOffset = U32(bytes, 10);
    const uint32_t infoSize = U32(bytes, 14);
    if (infoSize < INFO_HEADER_MIN || infoSize > INFO_HEADER_MAX ||
        FILE_HEADER_BYTES + infoSize > bytes.size())
        return Fail(why, "information header of an unknown size");
    const int32_t width = static_cast<int32_t>(U32(bytes, 18));
    const int32_t rawHeight = static_cast<int32_t>(U32(bytes, 22));
    const uint16_t planes = U16(bytes, 26);
    const uint16_t bits = U16(bytes, 28);
    const uint32_t compression = U32(bytes, 30);
    // This is the palette count field of the information header. A count of 0 means the full
    // palette for the pixel size.
    uint32_t paletteCount = U32(bytes, 46);
    const bool topDown = rawHeight < 0;
    // Widened before negating, so a height of INT32_MIN cannot overflow.
    const int64_t height = topDown ? -int64_t{rawHeight} : int64_t{rawHeight};
    if (width <= 0 || width > WINDOW_MAX_SIDE || height <= 0 || height > WINDOW_MAX_SIDE)
        return Fail(why, "size outside 1..4096 pixels");
    if (planes != 1 || compression != 0)
        return Fail(why, "compressed or multi-plane picture");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return Fail(why, "pixel size other than 1, 4, 8 or 24 bits");
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        // The full palette holds 2, 16 or 256 entries for 1, 4 or 8 bits.
        const uint32_t most = 1u << bits;
        if (paletteCount == 0)
            paletteCount = most;
        if (paletteCount > most)
            return Fail(why, "palette larger than the pixel size allows");
        const size_t at = FILE_HEADER_BYTES + infoSize;
        // The palette follows the information header directly, at four bytes per entry.
        if (at + size_t{paletteCount} * 4 > bytes.size())
            return Fail(why, "palette cut short");
        for (uint32_t i = 0; i < paletteCount; ++i) {
            const uint8_t* p = bytes.data() + at + i * 4;   // blue, green, red, unused
            palette.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
        }
    }
    // Each row is rounded up to whole 32-bit words. A 3-pixel 24-bit row has 72 bits, which
    // becomes 3 words or 12 bytes, and a 10-pixel 1-bit row becomes 4 bytes.
    const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
    // The subtraction cannot wrap because the offset was checked against the size first. Every row
    // must fit between the pixel offset and the end.
    if (pixelOffset < FILE_HEADER_BYTES + infoSize || pixelOffset > bytes.size() ||
        stride * static_cast<uint64_t>(height) > bytes.size() - pixelOffset)
        return Fail(why, "pixel rows cut short");
    Surface picture;
    SurfaceResize(picture, width, static_cast<int32_t>(height), 0);
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* from = bytes.data() + pixelOffset + row * stride;
        // Bottom-up files store the picture's last line first.
        const int64_t y = topDown ? row : height - 1 - row;
        uint32_t* to = picture.pixels.data() + y * width;
        for (int32_t x = 0; x < width; ++x) {
            if (bits == 24) {
                const uint8_t* p = from + x * 3;
                to[x] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
                continue;
            }
            const uint32_t bitAt = static_cast<uint32_t>(x) * bits;
            // The leftmost pixel sits in the high bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
            // 0 within byte 0.
            const uint32_t shift = 8 - bits - bitAt % 8;
            const uint32_t index = (from[bitAt / 8] >> shift) & ((1u << bits) - 1);
            // An index past the palette draws black.
            to[x] = index < palette.size() ? palette[index] : 0;
        }
    }
    // `out` changes only on success, so a failed read leaves the caller's surface as it was.
    out = std::move(picture);
    return true;
}

bool LoadBmpFile(const std::string& hostPath, Surface& out)
{
    // Each path that fails to parse is reported at most once per process, and the lock lets
    // threads share the set.
    static std::mutex reportedLock;
    static std::set<std::string> reported;
    std::vector<uint8_t> bytes;
    // A file that cannot be read returns false without a message.
    if (!FileReadAll(hostPath, BMP_MAX_BYTES, bytes))
        return false;
    std::string why;
    if (ReadBmp(bytes, out, &why))
        return true;
    std::lock_guard<std::mutex> hold(reportedLock);
    if (reported.insert(hostPath).second)
        std::fprintf(stderr, "%s: not a readable bitmap (%s)\n", hostPath.c_str(), why.c_str());
    return false;
}

} // namespace plat
