// sound_bench.cpp -- coded-sample decoding speed: 10 s of 22,050 Hz sound per code width and
// block size, each against memcpy of the same number of PCM bytes in the same run.
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "audio/decoder.h"
#include "bench_report.h"

namespace {

constexpr uint32_t SAMPLES = 22050 * 10;
constexpr int ROUNDS = 30;
constexpr double FLOOR = 1.0 / 50;   // decoding must reach this fraction of memcpy's rate

}  // namespace

int main()
{
    std::mt19937 random(2024);
    volatile int16_t sink = 0;
    bool pass = true;
    for (uint16_t width : {1, 2, 3, 4}) {
        for (uint32_t w : {1u, 4u, 16u}) {
            const uint32_t perBlock = SamplesPerBlock(width, w);
            const uint32_t blocks = (SAMPLES - 1) / perBlock + 1;
            const uint32_t samples = blocks * perBlock;
            std::vector<uint8_t> coded(static_cast<size_t>(blocks) * w * 4);
            for (uint8_t& b : coded)
                b = static_cast<uint8_t>(random());
            std::vector<int16_t> pcm(samples);
            std::vector<int16_t> copyFrom(samples, 1);

            const double copy = BestSeconds(ROUNDS, [&] {
                std::memcpy(pcm.data(), copyFrom.data(), samples * sizeof(int16_t));
                sink = sink + pcm[samples / 2];
            });
            const double decode = BestSeconds(ROUNDS, [&] {
                SampleDecodeState state;
                state.source = coded.data();
                state.destination = pcm.data();
                state.wordsPerBlock = w;
                state.codeBits = width;
                state.blockCount = blocks;
                DecodeSample(&state);
                sink = sink + pcm[samples / 2];
            });
            const double ratio = copy / decode;
            const bool fast = ratio >= FLOOR;
            std::printf("width %u W %2u  decode %8.1f Msamples/s  memcpy %8.1f Msamples/s  "
                        "ratio 1/%.1f (need 1/%.0f) %s\n",
                        width, w, samples / decode / 1e6, samples / copy / 1e6, 1.0 / ratio,
                        1.0 / FLOOR, fast ? "ok" : "TOO SLOW");
            pass = pass && fast;
        }
    }
    return ReportVerdict("sound_bench", pass);
}
