// sound_play_log.h -- the sound engine's plays as the tests read them: the engine appends a line
// per accepted play to the file ULMAR2_SOUND_LOG names ("frame F play E handle H at (x, y, z)");
// this header points that variable at a file of the test program's own before any play and
// reads the lines back. The newest SOUND_PLAY_LOG_NOTES plays since the last clear are kept.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "audio/soundengine.h"

inline constexpr int32_t SOUND_PLAY_LOG_NOTES = 64;

struct SoundPlayNote {
    uint32_t frame = 0;
    SoundHandle handle = -1;
    int32_t effectId = -1;
    float position[3] = {};
};

namespace sound_play_log {

inline std::string Path() { return "/tmp/ulmar-sound-plays-" + std::to_string(::getpid()) + ".txt"; }

// Set while the program starts, before the engine opens its log at its first play.
inline const bool g_PointedAtOwnFile = [] {
    const std::string path = Path();
    std::remove(path.c_str());
    setenv("ULMAR2_SOUND_LOG", path.c_str(), 1);
    std::atexit([] { std::remove(Path().c_str()); });
    return true;
}();

struct Reader {
    std::mutex lock;
    long offset = 0;                  // bytes of the file read so far
    int32_t count = 0;                // plays since the last clear
    std::deque<SoundPlayNote> newest; // newest first
};
inline Reader g_Reader;

// Reads the lines the engine appended since the last read (complete lines only).
inline void Catch(Reader& r)
{
    FILE* file = std::fopen(Path().c_str(), "r");
    if (file == nullptr) return;
    std::fseek(file, r.offset, SEEK_SET);
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const std::string text = line;
        if (text.empty() || text.back() != '\n') break;
        r.offset += static_cast<long>(text.size());
        SoundPlayNote n;
        if (std::sscanf(line, "frame %u play %d handle %d at (%f, %f, %f)", &n.frame, &n.effectId, &n.handle,
                        &n.position[0], &n.position[1], &n.position[2]) != 6)
            continue;
        r.newest.push_front(n);
        if (r.newest.size() > SOUND_PLAY_LOG_NOTES) r.newest.pop_back();
        r.count += 1;
    }
    std::fclose(file);
}

} // namespace sound_play_log

// The note `age` plays back (0 the newest), or null when fewer were kept. The note stays valid
// until the next call of these.
inline const SoundPlayNote* SoundPlayLogNote(int32_t age)
{
    sound_play_log::Reader& r = sound_play_log::g_Reader;
    std::lock_guard<std::mutex> hold(r.lock);
    sound_play_log::Catch(r);
    if (age < 0 || age >= static_cast<int32_t>(r.newest.size())) return nullptr;
    return &r.newest[static_cast<size_t>(age)];
}

// The newest note of an effect, or null.
inline const SoundPlayNote* SoundPlayLogFind(int32_t effectId)
{
    for (int32_t age = 0; const SoundPlayNote* n = SoundPlayLogNote(age); ++age)
        if (n->effectId == effectId) return n;
    return nullptr;
}

// Plays noted since the last clear.
inline int32_t SoundPlayLogCount()
{
    sound_play_log::Reader& r = sound_play_log::g_Reader;
    std::lock_guard<std::mutex> hold(r.lock);
    sound_play_log::Catch(r);
    return r.count;
}

inline void SoundPlayLogClear()
{
    sound_play_log::Reader& r = sound_play_log::g_Reader;
    std::lock_guard<std::mutex> hold(r.lock);
    sound_play_log::Catch(r);
    r.count = 0;
    r.newest.clear();
}
