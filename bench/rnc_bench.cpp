// rnc_bench.cpp -- RNC unpacking speed against zlib inflate of the same originals (packed with
// compress2 at level 9), for both methods on four kinds of data made here by a seeded generator:
// text, fixed-size binary records, a 32-bit picture and data with long runs. Each line gives the
// unpacker's MB/s, zlib's MB/s on the same bytes and their ratio (target: method 1 at least 1.0,
// method 2 at least 2.0, on every kind). Corrupt
// blocks must still be turned away no slower than a good one unpacks.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_report.h"
#include "data/rnc.h"
#include "datagen/rnc_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t KIND_BYTES = 512 * 1024;   // each kind is well above 200 KB
constexpr int ROUNDS = 40;
// Method 2 trades packing for speed: it must unpack twice as fast as inflate, method 1 as fast.
constexpr double TargetRatio(int method) { return method == 1 ? 1.0 : 2.0; }

// ---- Seeded generator (xorshift64*) -------------------------------------------------------
struct Random {
    uint64_t state;
    uint32_t Next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return uint32_t((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    uint32_t Below(uint32_t n) { return uint32_t((uint64_t(Next()) * n) >> 32); }
};

// English-like text: a vocabulary of 2000 made-up words drawn with a Zipf-like law, sentences of
// 5 to 20 words with commas, capitals, full stops and paragraph breaks.
Bytes MakeText(size_t size, uint64_t seed)
{
    Random rng{seed};
    static constexpr const char* kOnsets[] = {"", "b", "c", "d", "f", "g", "h", "l", "m", "n",
                                              "p", "r", "s", "t", "v", "w", "th", "st", "br", "gr",
                                              "ch", "sh", "pl", "tr"};
    static constexpr const char* kVowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "ie", "y"};
    static constexpr const char* kCodas[] = {"", "", "n", "r", "s", "t", "l", "nd", "ng", "st",
                                             "ck", "m", "rd", "ll"};
    std::vector<std::string> words(2000);
    for (std::string& word : words) {
        uint32_t syllables = 1 + rng.Below(3);
        for (uint32_t s = 0; s < syllables; ++s) {
            word += kOnsets[rng.Below(std::size(kOnsets))];
            word += kVowels[rng.Below(std::size(kVowels))];
            word += kCodas[rng.Below(std::size(kCodas))];
        }
    }
    Bytes out;
    out.reserve(size + 64);
    uint32_t left = 0;
    bool capital = true;
    while (out.size() < size) {
        if (left == 0)
            left = 5 + rng.Below(16);
        // Zipf-like: the index follows the cube of a uniform number, so low indices dominate.
        double u = double(rng.Next()) / 4294967296.0;
        const std::string& word = words[size_t(u * u * u * double(words.size()))];
        for (size_t i = 0; i < word.size(); ++i)
            out.push_back(uint8_t(capital && i == 0 ? word[i] - 'a' + 'A' : word[i]));
        capital = false;
        if (--left == 0) {
            out.push_back('.');
            out.push_back(rng.Below(5) == 0 ? '\n' : ' ');
            capital = true;
        } else {
            if (rng.Below(9) == 0)
                out.push_back(',');
            out.push_back(' ');
        }
    }
    out.resize(size);
    return out;
}

void PutLe(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// 48-byte records: an id counting up, a type out of 12, a name out of 40 (zero padded), a
// position that moves a little from one record to the next, flags, a 16-bit random value and a
// float that follows a slow curve.
Bytes MakeRecords(size_t size, uint64_t seed)
{
    Random rng{seed};
    static constexpr const char* kNames[] = {"crate", "barrel", "door", "lamp", "switch", "torch",
                                             "chest", "pillar", "gate", "lever", "banner", "statue",
                                             "ladder", "bridge", "rock", "tree", "bush", "fence",
                                             "table", "chair", "bed", "shelf", "pot", "bones",
                                             "skull", "key", "scroll", "gem", "coin", "arrow",
                                             "bow", "sword", "shield", "helmet", "boots", "ring",
                                             "amulet", "potion", "herb", "meat"};
    Bytes out;
    out.reserve(size + 48);
    int32_t x = 0, y = 0, z = 0;
    for (uint32_t id = 1000; out.size() < size; ++id) {
        PutLe(out, id, 4);
        PutLe(out, rng.Below(12), 2);
        PutLe(out, rng.Below(4) == 0 ? 0x8000u : 0u, 2);
        const char* name = kNames[rng.Below(std::size(kNames))];
        for (size_t i = 0; i < 16; ++i)
            out.push_back(i < std::strlen(name) ? uint8_t(name[i]) : 0);
        x += int32_t(rng.Below(129)) - 64;
        y += int32_t(rng.Below(33)) - 16;
        z += int32_t(rng.Below(257)) - 128;
        PutLe(out, uint32_t(x), 4);
        PutLe(out, uint32_t(y), 4);
        PutLe(out, uint32_t(z), 4);
        PutLe(out, rng.Next() & 0xFFFF, 2);
        PutLe(out, uint32_t(id % 7 == 0 ? 3 : 1), 2);
        float curve = float(std::sin(id * 0.01)) * 100.0f;
        uint32_t bits;
        std::memcpy(&bits, &curve, 4);
        PutLe(out, bits & 0xFFFFF000u, 4);   // low mantissa bits cleared, as a tool would round
        PutLe(out, 0, 4);
    }
    out.resize(size);
    return out;
}

// A 32-bit RGBA picture, 256 pixels wide, as a rendered texture page looks: a sky gradient with
// ordered dithering, a stone floor whose texels vary a little, flat-shaded boxes with hard edges
// and some cut-out (transparent) texels.
Bytes MakePicture(size_t size, uint64_t seed)
{
    Random rng{seed};
    constexpr uint32_t width = 256;
    const uint32_t height = uint32_t((size + width * 4 - 1) / (width * 4));
    static constexpr uint8_t kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9},
                                              {15, 7, 13, 5}};
    struct Box {
        uint32_t x0, y0, x1, y1;
        uint8_t r, g, b;
        bool cutOut;
    };
    std::vector<Box> boxes(60);
    for (Box& box : boxes) {
        box.x0 = rng.Below(width);
        box.y0 = rng.Below(height);
        box.x1 = box.x0 + 8 + rng.Below(80);
        box.y1 = box.y0 + 8 + rng.Below(60);
        box.r = uint8_t(rng.Next());
        box.g = uint8_t(rng.Next());
        box.b = uint8_t(rng.Next());
        box.cutOut = rng.Below(6) == 0;
    }
    Bytes out;
    out.reserve(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t r, g, b, a = 255;
            if (y < height / 2) {
                uint32_t d = kDither[y & 3][x & 3];
                r = 40 + (y * 16 * 80 / height + x * 8 + d) / 16;
                g = 90 + (y * 16 * 100 / height + x * 4 + d) / 16;
                b = 200 - (y * 16 * 40 / height + d) / 16;
            } else {
                bool dark = ((x >> 4) + (y >> 4)) & 1;
                uint32_t grain = rng.Below(3) == 0 ? rng.Below(16) : rng.Below(3);
                r = (dark ? 70 : 110) + grain;
                g = (dark ? 60 : 95) + grain;
                b = (dark ? 40 : 70) + grain / 2;
            }
            for (const Box& box : boxes) {
                if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) {
                    uint32_t shade = (y - box.y0) / 4;   // a little shading down the box
                    r = box.r;
                    g = box.g;
                    b = (box.b + shade) & 0xFF;
                    a = box.cutOut && ((x ^ y) & 4) ? 0 : 255;
                }
            }
            out.insert(out.end(), {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)});
        }
    }
    out.resize(size);
    return out;
}

// Long runs: runs of one byte (mostly 32 to 4000 long), separated by short stretches of random
// and repeated two-byte patterns, as in sparse maps and padded tables.
Bytes MakeRuns(size_t size, uint64_t seed)
{
    Random rng{seed};
    Bytes out;
    out.reserve(size + 8192);
    while (out.size() < size) {
        uint32_t length = 32 + rng.Below(rng.Below(4) == 0 ? 4000 : 400);
        uint8_t value = rng.Below(3) == 0 ? 0 : uint8_t(rng.Next());
        out.insert(out.end(), length, value);
        uint32_t noise = rng.Below(24);
        for (uint32_t i = 0; i < noise; ++i)
            out.push_back(uint8_t(rng.Next()));
        if (rng.Below(3) == 0) {
            uint8_t p = uint8_t(rng.Next()), q = uint8_t(rng.Next());
            for (uint32_t i = 0, n = 8 + rng.Below(200); i < n; ++i)
                out.push_back(i & 1 ? q : p);
        }
    }
    out.resize(size);
    return out;
}

double MegabytesPerSecond(size_t bytes, double seconds) { return double(bytes) / 1e6 / seconds; }

struct Kind {
    const char* name;
    Bytes data;
};

}  // namespace

int main()
{
    const Kind kinds[] = {
        {"text", MakeText(KIND_BYTES, 0x7E47)},
        {"records", MakeRecords(KIND_BYTES, 0x4EC0)},
        {"picture", MakePicture(KIND_BYTES, 0x9C7)},
        {"runs", MakeRuns(KIND_BYTES, 0x4A5)},
    };
    volatile uint8_t sink = 0;
    bool pass = true;
    double worst[3] = {0.0, 1e9, 1e9};

    std::printf("%-8s %-7s %9s %9s %9s %9s %6s\n", "method", "data", "packed", "zlib", "unpack",
                "inflate", "ratio");
    std::printf("%-8s %-7s %9s %9s %9s %9s %6s\n", "", "", "% of orig", "% of orig", "MB/s", "MB/s",
                "");
    for (const Kind& kind : kinds) {
        const Bytes& data = kind.data;
        Bytes out(data.size());

        uLongf zlibSize = compressBound(uLong(data.size()));
        Bytes zlibBlock(zlibSize);
        if (compress2(zlibBlock.data(), &zlibSize, data.data(), uLong(data.size()), 9) != Z_OK) {
            std::printf("%s: compress2 failed\n", kind.name);
            return 1;
        }
        zlibBlock.resize(zlibSize);
        Bytes zlibOut(data.size());
        bool zlibSame = false;
        auto inflateStep = [&] {
            uLongf outSize = uLongf(zlibOut.size());
            zlibSame = uncompress(zlibOut.data(), &outSize, zlibBlock.data(),
                                  uLong(zlibBlock.size())) == Z_OK && outSize == data.size();
            sink = sink + zlibOut[zlibOut.size() / 2];
        };

        for (int method : {1, 2}) {
            Bytes block = RncPack(method, data);
            std::fill(out.begin(), out.end(), 0);
            RncStatus status = RncStatus::Ok;
            auto unpackStep = [&] {
                status = RncUnpack(block.data(), block.size(), out.data(), out.size()).status;
                sink = sink + out[out.size() / 2];
            };
            BestPair best = BestSecondsInTurns(ROUNDS, inflateStep, unpackStep);
            double inflate = best.first;
            double unpack = best.second;
            bool same = status == RncStatus::Ok && out == data && zlibSame && zlibOut == data;
            double ratio = inflate / unpack;
            const double target = TargetRatio(method);
            bool ok = same && ratio >= target;
            worst[method] = std::min(worst[method], ratio);
            std::printf("method %d %-7s %8.1f%% %8.1f%% %9.1f %9.1f %6.2f %s%s\n", method, kind.name,
                        100.0 * double(block.size()) / double(data.size()),
                        100.0 * double(zlibBlock.size()) / double(data.size()),
                        MegabytesPerSecond(data.size(), unpack),
                        MegabytesPerSecond(data.size(), inflate), ratio,
                        ratio >= target ? "ok" : "TOO SLOW",
                        same ? "" : " WRONG OUTPUT");
            pass = pass && ok;

            // Corrupt blocks: a flipped byte late in the stream (caught by the packed checksum
            // before any decoding) and a stream cut short (caught by the header check).
            const Bytes flipped = [&] {
                Bytes b = block;
                RncFlipByte(b, b.size() - 100, 0x10);
                return b;
            }();
            const Bytes cut = RncCut(block, block.size() / 2);
            for (const Bytes* bad : {&flipped, &cut}) {
                RncStatus refused = RncStatus::Ok;
                double reject = BestSeconds(ROUNDS, [&] {
                    refused = RncUnpack(bad->data(), bad->size(), out.data(), out.size()).status;
                });
                bool quick = reject <= unpack * 1.05;   // a little room for timer noise
                if (refused == RncStatus::Ok || !quick) {
                    std::printf("  %s block: %s in %.3f ms vs unpack %.3f ms: SLOWER OR ACCEPTED\n",
                                bad == &cut ? "cut-short" : "flipped", RncStatusName(refused),
                                reject * 1e3, unpack * 1e3);
                    pass = false;
                }
            }
        }
    }
    for (int method : {1, 2})
        std::printf("method %d: lowest ratio to zlib inflate %.2f (need %.2f)\n", method, worst[method],
                    TargetRatio(method));
    return ReportVerdict("rnc_bench", pass);
}
