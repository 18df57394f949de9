// rnc_bench.cpp -- RNC unpacking speed: 1 MB of mixed data (text, runs, random) per method against
// memcpy of the same 1 MB in the same run, and how fast corrupt 1 MB blocks are turned away.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_report.h"
#include "data/rnc.h"
#include "datagen/rnc_pack.h"

namespace {

constexpr size_t DATA_BYTES = 1 << 20;
constexpr int ROUNDS = 30;

double MegabytesPerSecond(double seconds) { return double(DATA_BYTES) / (1 << 20) / seconds; }

}  // namespace

int main()
{
    std::vector<uint8_t> data = SampleMixedBytes(DATA_BYTES, 2024);
    std::vector<uint8_t> out(DATA_BYTES);
    volatile uint8_t sink = 0;

    double copy = BestSeconds(ROUNDS, [&] {
        std::memcpy(out.data(), data.data(), DATA_BYTES);
        sink = sink + out[DATA_BYTES / 2];
    });
    std::printf("memcpy      %9.1f MB/s\n", MegabytesPerSecond(copy));

    bool pass = true;
    for (int method : {1, 2}) {
        std::vector<uint8_t> block = RncPack(method, data);
        RncStatus status = RncStatus::Ok;
        double unpack = BestSeconds(ROUNDS, [&] {
            RncResult r = RncUnpack(block.data(), block.size(), out.data(), out.size());
            status = r.status;
        });
        bool same = status == RncStatus::Ok && out == data;
        double ratio = copy / unpack;    // fraction of memcpy's rate
        double floor = method == 1 ? 1.0 / 200 : 1.0 / 100;
        bool fast = ratio >= floor;
        std::printf("method %d    %9.1f MB/s  packed %.1f%%  ratio 1/%.0f of memcpy (need 1/%.0f) %s%s\n",
                    method, MegabytesPerSecond(unpack), 100.0 * double(block.size()) / DATA_BYTES,
                    1.0 / ratio, 1.0 / floor, fast ? "ok" : "TOO SLOW", same ? "" : " WRONG OUTPUT");

        // Corrupt blocks: a flipped byte late in the stream (caught by the packed checksum
        // before any decoding) and a stream cut short (caught by the header check).
        struct Defect {
            const char* name;
            std::vector<uint8_t> block;
        };
        std::vector<uint8_t> flipped = block;
        RncFlipByte(flipped, flipped.size() - 100, 0x10);
        const Defect defects[] = {
            {"flipped byte", flipped},
            {"cut short", RncCut(block, block.size() / 2)},
        };
        for (const Defect& d : defects) {
            RncStatus refused = RncStatus::Ok;
            double reject = BestSeconds(ROUNDS, [&] {
                refused = RncUnpack(d.block.data(), d.block.size(), out.data(), out.size()).status;
            });
            bool quick = reject <= unpack * 1.05;   // a little room for timer noise
            std::printf("  %-18s %-13s in %7.3f ms vs unpack %7.3f ms %s\n", d.name,
                        RncStatusName(refused), reject * 1e3, unpack * 1e3,
                        refused != RncStatus::Ok && quick ? "ok" : "SLOWER OR ACCEPTED");
            pass = pass && refused != RncStatus::Ok && quick;
        }
        pass = pass && fast && same;
    }
    return ReportVerdict("rnc_bench", pass);
}
