// sink.cpp -- the sound device's output sinks: nothing, the memory record, a 16-bit PCM WAV file.
#include "platform/sound/sink.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace plat {

namespace {

constexpr uint32_t WAV_HEADER_BYTES = 44;

std::mutex g_MemoryLock;
std::vector<int16_t> g_MemoryFrames;

uint32_t ChannelsOf(const WaveFormat& f) { return f.channels == 1 ? 1 : 2; }

class NullSink final : public SoundSink {
public:
    void Write(const int16_t*, uint32_t) override {}
    void SetFormat(const WaveFormat&) override {}
    void Finish() override {}
};

class MemorySink final : public SoundSink {
public:
    explicit MemorySink(const WaveFormat& format) : m_Channels(ChannelsOf(format))
    {
        std::lock_guard<std::mutex> hold(g_MemoryLock);
        g_MemoryFrames.clear();
    }
    void Write(const int16_t* samples, uint32_t frames) override
    {
        std::lock_guard<std::mutex> hold(g_MemoryLock);
        g_MemoryFrames.insert(g_MemoryFrames.end(), samples, samples + frames * m_Channels);
    }
    void SetFormat(const WaveFormat& format) override { m_Channels = ChannelsOf(format); }
    void Finish() override {}

private:
    uint32_t m_Channels;
};

void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

// A 16-bit PCM WAV file in the output format. Its sizes are rewritten after each second of sound
// and at the end, so a run stopped on the way still leaves a playable file. The file keeps the
// format of its first frame: a later change of the output format ends what it records.
class WavSink final : public SoundSink {
public:
    WavSink(const std::string& path, const WaveFormat& format) : m_Path(path), m_Format(format)
    {
        m_File = std::fopen(path.c_str(), "wb");
        if (!m_File) {
            std::fprintf(stderr, "Sound output \"%s\" cannot be written\n", path.c_str());
            return;
        }
        WriteHeader();
    }
    ~WavSink() override { Finish(); }

    void Write(const int16_t* samples, uint32_t frames) override
    {
        if (!m_File || m_Stopped)
            return;
        const uint32_t channels = ChannelsOf(m_Format);
        // Little-endian 16-bit samples, as the host stores them.
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * channels * 2);
        for (size_t i = 0; i < static_cast<size_t>(frames) * channels; ++i)
            PutU16(&bytes[i * 2], static_cast<uint16_t>(samples[i]));
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_File) != bytes.size()) {
            std::fprintf(stderr, "Sound output \"%s\": write failed\n", m_Path.c_str());
            m_Stopped = true;
            return;
        }
        m_DataBytes += static_cast<uint32_t>(bytes.size());
        m_SinceSizes += frames;
        if (m_SinceSizes >= m_Format.samplesPerSec) {
            m_SinceSizes = 0;
            WriteHeader();
        }
    }

    void SetFormat(const WaveFormat& format) override
    {
        if (!m_File || m_Stopped)
            return;
        if (m_DataBytes == 0) {
            m_Format = format;
            WriteHeader();
        } else if (format.samplesPerSec != m_Format.samplesPerSec ||
                   ChannelsOf(format) != ChannelsOf(m_Format)) {
            std::fprintf(stderr, "Sound output \"%s\": the output format changed; the file ends "
                                 "here\n", m_Path.c_str());
            WriteHeader();
            m_Stopped = true;
        }
    }

    void Finish() override
    {
        if (!m_File)
            return;
        WriteHeader();
        std::fclose(m_File);
        m_File = nullptr;
    }

private:
    // Rewrites the header with the sizes so far and returns to the end of the data.
    void WriteHeader()
    {
        const uint32_t channels = ChannelsOf(m_Format);
        const uint32_t align = channels * 2;
        uint8_t h[WAV_HEADER_BYTES];
        std::memcpy(h, "RIFF", 4);
        PutU32(h + 4, 36 + m_DataBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        PutU32(h + 16, 16);
        PutU16(h + 20, 1);
        PutU16(h + 22, channels);
        PutU32(h + 24, m_Format.samplesPerSec);
        PutU32(h + 28, m_Format.samplesPerSec * align);
        PutU16(h + 32, align);
        PutU16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        PutU32(h + 40, m_DataBytes);
        std::fseek(m_File, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, m_File);
        std::fseek(m_File, 0, SEEK_END);
        std::fflush(m_File);
    }

    std::string m_Path;
    WaveFormat m_Format;
    std::FILE* m_File = nullptr;
    uint32_t m_DataBytes = 0;
    uint32_t m_SinceSizes = 0;   // frames since the sizes were last written
    bool m_Stopped = false;
};

} // namespace

std::unique_ptr<SoundSink> MakeSoundSink(SoundSinkKind kind, const std::string& wavPath,
                                         const WaveFormat& format)
{
    switch (kind) {
    case SoundSinkKind::Memory:
        return std::make_unique<MemorySink>(format);
    case SoundSinkKind::Wav:
        return std::make_unique<WavSink>(wavPath, format);
    case SoundSinkKind::Live:
        return MakeLiveSoundSink(format);
    case SoundSinkKind::Null:
        break;
    }
    return std::make_unique<NullSink>();
}

std::vector<int16_t> SoundMemoryFrames()
{
    std::lock_guard<std::mutex> hold(g_MemoryLock);
    return g_MemoryFrames;
}

} // namespace plat
