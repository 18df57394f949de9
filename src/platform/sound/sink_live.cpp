// sink_live.cpp -- the live output: the mix played on the desktop's sound device through SDL, at
// the device's rate (SDL converts), from a bounded ring the device's callback drains. A mix that
// runs ahead of the device loses what does not fit (counted); a device that runs dry plays
// silence (counted). Neither drifts: the ring never holds more than LIVE_QUEUE_MS.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/devices/desktop.h"
#include "platform/sound/sink.h"

namespace plat {

namespace {

// The ring's depth in milliseconds of output. At 22050 Hz stereo it holds 22050*200/1000 = 4410
// frames, or 8820 samples.
constexpr uint32_t LIVE_QUEUE_MS = 200;
// The callback size asked of SDL. Fill works from the byte count each callback passes, so a
// different granted size still works.
constexpr uint16_t LIVE_DEVICE_FRAMES = 1024;

// Write and Fill both take this lock while already holding m_Lock. SoundLiveStats takes it alone,
// so the two locks are always taken in the same order.
std::mutex g_LiveStatsLock;
LiveSoundStats g_LiveStats;

class LiveSink final : public SoundSink {
public:
    explicit LiveSink(const WaveFormat& format) { Open(format); }
    ~LiveSink() override { Finish(); }

    // The mixer thread writes here while SDL's callback thread drains the ring in Fill.
    void Write(const int16_t* samples, uint32_t frames) override
    {
        // With no device open, frames are discarded and not counted as dropped.
        if (m_Device == 0) return;
        std::lock_guard<std::mutex> hold(m_Lock);
        const size_t capacity = m_Ring.size() / m_Channels;
        // Worked example: capacity 4410 with 4000 queued leaves room for 410 frames. A 1024-frame
        // write keeps 410 and counts 614 as dropped.
        const size_t room = capacity - m_Queued;
        const size_t take = std::min<size_t>(frames, room);
        for (size_t f = 0; f < take; ++f) {
            // New frames go after the queued ones, wrapping at capacity. For example, m_Read 4000
            // with 400 queued puts frame 10 at ring frame 0.
            const size_t at = ((m_Read + m_Queued + f) % capacity) * m_Channels;
            std::memcpy(&m_Ring[at], samples + f * m_Channels, m_Channels * sizeof(int16_t));
        }
        m_Queued += take;
        std::lock_guard<std::mutex> stats(g_LiveStatsLock);
        g_LiveStats.droppedFrames += frames - take;
        g_LiveStats.queuedFrames = m_Queued;
        g_LiveStats.maxQueuedFrames = std::max<uint64_t>(g_LiveStats.maxQueuedFrames, m_Queued);
    }

    void SetFormat(const WaveFormat& format) override
    {
        // With the same rate and channel count, the open device and the queued sound are kept. Any
        // change reopens and discards what was queued.
        if (format.samplesPerSec == m_Rate && (format.channels == 1 ? 1u : 2u) == m_Channels) return;
        // The device is closed before Open reassigns the ring, so the callback is not running
        // while the ring is resized.
        Finish();
        Open(format);
    }

    void Finish() override
    {
        if (m_Device == 0) return;
        SDL_CloseAudioDevice(m_Device);   // waits for the callback to return
        m_Device = 0;
        // This balances the start done in Open. It is reached only when a device was opened,
        // because Open stops the service itself when opening fails.
        dev::DesktopServiceStop(SDL_INIT_AUDIO);
    }

private:
    void Open(const WaveFormat& format)
    {
        m_Rate = format.samplesPerSec;
        m_Channels = format.channels == 1 ? 1 : 2;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            // This is the same frame count SoundLiveQueueLimit reports, times the channel count.
            // For example, 44100 Hz stereo gives 8820 frames and 17640 samples.
            m_Ring.assign(static_cast<size_t>(m_Rate) * LIVE_QUEUE_MS / 1000 * m_Channels, 0);
            m_Read = 0;
            m_Queued = 0;
        }
        // On either failure m_Device stays 0, so Write and Finish become no-ops.
        if (!dev::DesktopServiceStart(SDL_INIT_AUDIO)) {
            std::fprintf(stderr, "Sound: no sound device: %s\n", SDL_GetError());
            return;
        }
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(m_Rate);
        // Host-order 16-bit samples, matching the int16_t frames held in the ring.
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(m_Channels);
        want.samples = LIVE_DEVICE_FRAMES;
        want.callback = Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_Device == 0) {
            std::fprintf(stderr, "Sound: the sound device cannot be opened: %s\n", SDL_GetError());
            dev::DesktopServiceStop(SDL_INIT_AUDIO);
            return;
        }
        std::printf("Sound: %u Hz %s on \"%s\"\n", m_Rate, m_Channels == 1 ? "mono" : "stereo",
                    SDL_GetCurrentAudioDriver());
        std::fflush(stdout);
        // Unpausing is the last step, so callbacks only begin once the ring and m_Device are set.
        SDL_PauseAudioDevice(m_Device, 0);
    }

    static void Callback(void* self, Uint8* stream, int bytes)
    {
        // SDL passes back the userdata set in Open, which is this sink.
        static_cast<LiveSink*>(self)->Fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes));
    }

    void Fill(int16_t* out, size_t bytes)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        // For example, a 4096-byte request on stereo output is 1024 frames.
        const size_t wanted = bytes / (m_Channels * sizeof(int16_t));
        const size_t capacity = m_Ring.size() / m_Channels;
        const size_t take = std::min(wanted, m_Queued);
        for (size_t f = 0; f < take; ++f) {
            std::memcpy(out + f * m_Channels, &m_Ring[((m_Read + f) % capacity) * m_Channels],
                        m_Channels * sizeof(int16_t));
        }
        // Whatever the ring cannot supply is zero-filled silence. Such a short fill is counted as
        // one underrun below.
        std::memset(out + take * m_Channels, 0, (wanted - take) * m_Channels * sizeof(int16_t));
        m_Read = (m_Read + take) % capacity;
        m_Queued -= take;
        std::lock_guard<std::mutex> stats(g_LiveStatsLock);
        g_LiveStats.playedFrames += take;
        g_LiveStats.queuedFrames = m_Queued;
        if (take < wanted) g_LiveStats.underruns += 1;
    }

    std::mutex m_Lock;               // the ring, between the mixer and the device's callback
    std::vector<int16_t> m_Ring;
    size_t m_Read = 0;               // frame index of the oldest queued frame
    size_t m_Queued = 0;             // frames queued
    uint32_t m_Rate = 22050;
    uint32_t m_Channels = 2;
    SDL_AudioDeviceID m_Device = 0;
};

} // namespace

// The counters are reset for each new live sink, so they describe only the latest one.
std::unique_ptr<SoundSink> MakeLiveSoundSink(const WaveFormat& format)
{
    {
        std::lock_guard<std::mutex> stats(g_LiveStatsLock);
        g_LiveStats = LiveSoundStats{};
    }
    return std::make_unique<LiveSink>(format);
}

LiveSoundStats SoundLiveStats()
{
    std::lock_guard<std::mutex> stats(g_LiveStatsLock);
    return g_LiveStats;
}

uint32_t SoundLiveQueueLimit(uint32_t samplesPerSec) { return samplesPerSec * LIVE_QUEUE_MS / 1000; }

} // namespace plat
