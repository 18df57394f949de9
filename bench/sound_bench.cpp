// sound_bench.cpp -- coded-sample decoding speed: 10 s of 22,050 Hz sound per code width and
// block size, each against memcpy of the same number of PCM bytes in the same run; the sound
// device's mixing: 20 buffers (11,025 and 22,050 Hz, each with its volume and pan) into 22,050 and
// 44,100 Hz stereo, against adding 20 int16 arrays into one int32 array of the same length; and
// the sound engine's update with 16 voices that follow moving sources and 32 pending starts,
// against the 16 distance gains and pans from position that those voices need; and 32 voices
// (buffers of 11,025, 22,050 and 44,100 Hz, each with its volume, pan and a changed frequency on
// every fourth) mixed into 44,100 Hz stereo, against real time.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/audio.h"
#include "audio/banks.h"
#include "audio/decoder.h"
#include "audio/soundengine.h"
#include "datagen/sound_writers.h"
#include "game/gamestate.h"
#include "platform/kernel/kernel.h"
#include "player/views.h"
#include "bench_report.h"
#include "platform/sound/sound.h"

namespace {

constexpr uint32_t SAMPLES = 22050 * 10;
constexpr int ROUNDS = 30;
constexpr double FLOOR = 1.0 / 10;   // decoding must reach this fraction of memcpy's rate

constexpr int MIX_BUFFERS = 20;
constexpr uint64_t MIX_MS = 1000;     // one second of output per round
constexpr int MIX_ROUNDS = 10;
constexpr double MIX_CEILING = 8.0;   // mixing may take at most this many times the adds
constexpr int VOICES = 32;
constexpr double VOICES_SHARE = 1.0 / 20;   // 32 voices may take at most this share of real time

constexpr int UPDATE_ROUNDS = 20;
constexpr int UPDATES_PER_ROUND = 2000;
constexpr double UPDATE_CEILING = 10.0;   // an update may take this many times the arithmetic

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

// Seconds per round (one second of sound) of the device mixing `buffers` looping buffers into
// `rate` stereo; with `varied`, the buffers' rates take turns over 11,025, 22,050 and 44,100 Hz
// and every fourth plays at a changed frequency.
double MixSeconds(uint32_t rate, std::mt19937& random, int buffers = MIX_BUFFERS, bool varied = false)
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
    static constexpr uint32_t RATES[] = {11025, 22050, 44100};
    for (int i = 0; i < buffers; ++i) {
        const plat::WaveFormat format = Pcm(varied ? RATES[i % 3] : (i % 2 == 0 ? 11025 : 22050), 1);
        std::vector<int16_t> pcm(format.samplesPerSec / 2);   // half a second, looped
        for (int16_t& v : pcm)
            v = static_cast<int16_t>(random());
        plat::SoundBufferDesc secondary;
        secondary.flags = plat::SOUND_BUFFER_CTRL_VOLUME | plat::SOUND_BUFFER_CTRL_PAN |
                          (varied ? plat::SOUND_BUFFER_CTRL_FREQUENCY : 0u);
        secondary.bytes = static_cast<uint32_t>(pcm.size() * 2);
        secondary.format = &format;
        plat::SoundBuffer* b = nullptr;
        plat::SoundCreateBuffer(device, secondary, &b);
        void* region = nullptr;
        uint32_t bytes = 0;
        plat::SoundBufferLock(b, 0, secondary.bytes, &region, &bytes, nullptr, nullptr, 0);
        std::memcpy(region, pcm.data(), bytes);
        plat::SoundBufferUnlock(b, region, bytes, nullptr, 0);
        plat::SoundBufferSetVolume(b, -100 * (i % 20));
        plat::SoundBufferSetPan(b, (i % 20 - 10) * 500);
        if (varied && i % 4 == 3)
            plat::SoundBufferSetFrequency(b, format.samplesPerSec * 3 / 4);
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

uint64_t s_EngineClock = 100000;
uint64_t EngineClock() { return s_EngineClock; }

// The engine on a null device: 16 voices of a looping sample at positions that follow 16 sources
// on a circle, and 32 starts that wait out a long delay. The ratio of one update to the 16 gains
// and pans it needs.
double EngineUpdateRatio()
{
    plat::SetTickSource(EngineClock);
    plat::SoundSetOutput(plat::SoundSinkKind::Null);
    g_GameState.settings.effectsVolume = 255;
    g_GameState.settings.musicVolume = 255;
    g_GameState.settings.stereo = 1;
    ViewsReset(&g_Views);
    ViewsInit(&g_Views, 1);
    ViewAlloc(&g_Views);

    datagen::SampleBankWriter bank;
    for (int32_t n = 0; n < 30; ++n)
        bank.entries.push_back(datagen::RiffEntry(std::vector<int16_t>(2205, 1000), 22050));
    const std::vector<uint8_t> bankBytes = bank.Build();
    datagen::SoundProgramWriter table;
    datagen::SoundProgramDesc follow;
    follow.effectId = 300;
    datagen::SoundLayerDesc layer;
    layer.sampleId = 22;   // loads into a looping buffer
    layer.flags = LAYER_FOLLOW | 0x8000;
    follow.layers = {layer};
    datagen::SoundProgramDesc waiting;
    waiting.effectId = 301;
    datagen::SoundLayerDesc late;
    late.sampleId = 3;
    late.delay = 60000;
    waiting.layers = {late};
    table.programs = {follow, waiting};
    const std::string path = "/tmp/ulmar-sound-bench-" + std::to_string(getpid()) + ".spc";
    datagen::WriteFile(path, table.Build());
    SoundReadProgramTable(path.c_str());
    std::remove(path.c_str());
    OpenEffectsBankBytes(bankBytes);
    CreateSoundDevice(nullptr);
    SoundEngineInit();

    float sources[SOUND_VOICES][3];
    for (int32_t i = 0; i < SOUND_VOICES; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / SOUND_VOICES;
        sources[i][0] = 1500.0f * std::cos(a);
        sources[i][1] = 0.0f;
        sources[i][2] = 1500.0f * std::sin(a);
        SoundPlayAt(300, sources[i][0], 0.0f, sources[i][2], sources[i], -1);
    }
    for (int32_t i = 0; i < SOUND_PENDING_STARTS; ++i)
        SoundPlay(301);
    int32_t busy = 0;
    for (int32_t v = 0; v < SOUND_VOICES; ++v)
        busy += SoundEngineVoice(v)->channel >= 0 ? 1 : 0;
    std::printf("engine: %d voices following, %d starts pending\n", busy, SoundPendingCount());

    const SoundListener listener = g_AudioHooks.listenerOf(ViewsFirst(&g_Views));
    const SoundListener* view = &listener;
    volatile float sink = 0.0f;
    float turn = 0.0f;
    const BestPair best = BestSecondsInTurns(
        UPDATE_ROUNDS,
        [&] {
            for (int i = 0; i < UPDATES_PER_ROUND; ++i) {
                turn += 0.001f;
                for (float* p : sources)
                    p[1] = turn;
                SoundUpdate();
            }
        },
        [&] {
            for (int i = 0; i < UPDATES_PER_ROUND; ++i) {
                float sum = 0.0f;
                for (float* p : sources) {
                    p[1] = turn;
                    sum += SoundDistanceGain(p, view) + static_cast<float>(SoundPanFromPosition(p, view));
                }
                sink = sink + sum;
            }
        });
    busy = 0;
    for (int32_t v = 0; v < SOUND_VOICES; ++v)
        busy += SoundEngineVoice(v)->channel >= 0 ? 1 : 0;
    std::printf("engine: %d voices still following, %d starts still pending\n", busy,
                SoundPendingCount());
    ReleaseSound();
    SoundBanksClose();
    plat::SetTickSource(nullptr);
    return best.first / best.second;
}

}  // namespace

int main()
{
    HandDownServiceHooks();
    std::mt19937 random(2024);
    volatile int16_t sink = 0;
    bool pass = true;
    const double update = EngineUpdateRatio();
    const bool quick = update <= UPDATE_CEILING;
    std::printf("sound update with 16 following voices and 32 pending starts: %.1fx the 16 gains "
                "and pans (at most %.0fx) %s\n",
                update, UPDATE_CEILING, quick ? "ok" : "TOO SLOW");
    pass = pass && quick;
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
    {
        const double voices = MixSeconds(44100, random, VOICES, true);
        const double share = voices * 1e3 / static_cast<double>(MIX_MS);
        const bool fast = share <= VOICES_SHARE;
        std::printf("mix %d voices into 44100 Hz stereo  %7.3f ms per second of sound  1/%.0f of real time "
                    "(need at most 1/%.0f) %s\n",
                    VOICES, voices * 1e3, 1.0 / share, 1.0 / VOICES_SHARE, fast ? "ok" : "TOO SLOW");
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
