// sound_bench.cpp -- coded-sample decoding speed: 10 s of 22,050 Hz sound per code width and
// block size, each against memcpy of the same number of PCM bytes in the same run; and the sound
// device's mixing: 20 buffers (11,025 and 22,050 Hz, each with its volume and pan) into 22,050 and
// 44,100 Hz stereo, against adding 20 int16 arrays into one int32 array of the same length.
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "audio/decoder.h"
#include "bench_report.h"
#include "platform/sound/sound.h"

namespace {

constexpr uint32_t SAMPLES = 22050 * 10;
constexpr int ROUNDS = 30;
constexpr double FLOOR = 1.0 / 50;   // decoding must reach this fraction of memcpy's rate

constexpr int MIX_BUFFERS = 20;
constexpr uint64_t MIX_MS = 1000;     // one second of output per round
constexpr int MIX_ROUNDS = 10;
constexpr double MIX_CEILING = 8.0;   // mixing may take at most this many times the adds

uint64_t s_MixClock = 0;
uint64_t MixClock() { return s_MixClock; }

plat::WaveFormat Pcm(uint32_t rate, uint16_t channels)
{
    plat::WaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = 16;
    f.blockAlign = static_cast<uint16_t>(channels * 2);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// Seconds per round of the device mixing 20 looping buffers into `rate` stereo.
double MixSeconds(uint32_t rate, std::mt19937& random)
{
    plat::SoundSetOutput(plat::SoundSinkKind::Null);
    plat::SoundSetClock(MixClock);
    plat::SoundDevice* device = nullptr;
    plat::SoundCreateDevice(&device);
    plat::SoundBuffer* primary = nullptr;
    plat::SoundBufferDesc desc;
    desc.flags = plat::SOUND_BUFFER_PRIMARY;
    plat::SoundCreateBuffer(device, desc, &primary);
    plat::SoundBufferSetFormat(primary, Pcm(rate, 2));
    for (int i = 0; i < MIX_BUFFERS; ++i) {
        const plat::WaveFormat format = Pcm(i % 2 == 0 ? 11025 : 22050, 1);
        std::vector<int16_t> pcm(format.samplesPerSec / 2);   // half a second, looped
        for (int16_t& v : pcm)
            v = static_cast<int16_t>(random());
        plat::SoundBufferDesc secondary;
        secondary.flags = plat::SOUND_BUFFER_CTRL_VOLUME | plat::SOUND_BUFFER_CTRL_PAN;
        secondary.bytes = static_cast<uint32_t>(pcm.size() * 2);
        secondary.format = &format;
        plat::SoundBuffer* b = nullptr;
        plat::SoundCreateBuffer(device, secondary, &b);
        void* region = nullptr;
        uint32_t bytes = 0;
        plat::SoundBufferLock(b, 0, secondary.bytes, &region, &bytes, nullptr, nullptr, 0);
        std::memcpy(region, pcm.data(), bytes);
        plat::SoundBufferUnlock(b, region, bytes, nullptr, 0);
        plat::SoundBufferSetVolume(b, -100 * i);
        plat::SoundBufferSetPan(b, (i - MIX_BUFFERS / 2) * 500);
        plat::SoundBufferPlay(b, plat::SOUND_PLAY_LOOPING);
    }
    const double seconds = BestSeconds(MIX_ROUNDS, [&] {
        s_MixClock += MIX_MS;
        plat::SoundMixToClock(device);
    });
    plat::SoundReleaseDevice(device);
    plat::SoundSetClock(nullptr);
    return seconds;
}

// Seconds per round of adding 20 int16 arrays into one int32 array, each as long as a second of
// `rate` stereo.
double AddSeconds(uint32_t rate, std::mt19937& random)
{
    const size_t samples = static_cast<size_t>(rate) * 2 * MIX_MS / 1000;
    std::vector<std::vector<int16_t>> sources(MIX_BUFFERS, std::vector<int16_t>(samples));
    for (std::vector<int16_t>& source : sources)
        for (int16_t& v : source)
            v = static_cast<int16_t>(random());
    std::vector<int32_t> sum(samples);
    volatile int32_t sink = 0;
    const double seconds = BestSeconds(MIX_ROUNDS, [&] {
        std::fill(sum.begin(), sum.end(), 0);
        for (const std::vector<int16_t>& source : sources)
            for (size_t i = 0; i < samples; ++i)
                sum[i] += source[i];
        sink = sink + sum[samples / 2];
    });
    return seconds;
}

}  // namespace

int main()
{
    std::mt19937 random(2024);
    volatile int16_t sink = 0;
    bool pass = true;
    for (uint32_t rate : {22050u, 44100u}) {
        const double mix = MixSeconds(rate, random);
        const double add = AddSeconds(rate, random);
        const double ratio = mix / add;
        const bool fast = ratio <= MIX_CEILING;
        std::printf("mix 20 buffers into %u Hz stereo  %7.3f ms per second  adds %7.3f ms  "
                    "ratio %.1fx (at most %.0fx) %s\n",
                    rate, mix * 1e3, add * 1e3, ratio, MIX_CEILING, fast ? "ok" : "TOO SLOW");
        pass = pass && fast;
    }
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
