// rnc_fuzz.cpp -- fuzz target: any input goes to RncUnpack with a bounded, exactly sized output
// buffer, and once more with its packed checksum made right so mutations reach the decoders;
// inputs without the signature are packed with both methods and must round-trip.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/rnc.h"
#include "datagen/rnc_pack.h"

namespace {

constexpr size_t MAX_OUTPUT = 1 << 18;
constexpr size_t MAX_ROUND_TRIP = 1 << 12;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void UnpackBounded(const uint8_t* data, size_t size)
{
    // The destination is as large as the header asks (within a bound), or one byte short of
    // it, so the sanitizer sees any write past what RncUnpack was given.
    size_t cap = 0;
    RncHeader header;
    if (RncReadHeader(data, size, &header) == RncStatus::Ok) {
        cap = header.unpackedSize < MAX_OUTPUT ? header.unpackedSize : MAX_OUTPUT;
        if ((header.leeway & 1) && cap > 0)
            --cap;
    }
    std::vector<uint8_t> src(data, data + size);   // exact-size copy: reads past it are caught
    std::vector<uint8_t> dst(cap);
    RncResult r = RncUnpack(src.data(), src.size(), dst.data(), dst.size());
    Check(r.status == RncStatus::Ok ? r.size <= cap : r.size == 0);
}

void RoundTrip(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size < MAX_ROUND_TRIP ? size : MAX_ROUND_TRIP);
    for (int method : {1, 2}) {
        std::vector<uint8_t> block = RncPack(method, bytes);
        std::vector<uint8_t> out(bytes.size());
        RncResult r = RncUnpack(block.data(), block.size(), out.data(), out.size());
        Check(r.status == RncStatus::Ok && r.size == bytes.size());
        Check(bytes.empty() || std::memcmp(out.data(), bytes.data(), bytes.size()) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UnpackBounded(data, size);
    RncHeader header;
    if (RncReadHeader(data, size, &header) == RncStatus::Ok) {
        std::vector<uint8_t> sealed(data, data + size);
        RncResealPackedCrc(sealed);
        UnpackBounded(sealed.data(), sealed.size());
    } else if (size < 3 || std::memcmp(data, "RNC", 3) != 0) {
        RoundTrip(data, size);
    }
    return 0;
}
