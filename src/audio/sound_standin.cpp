// sound_standin.cpp -- the sound calls that stand in until the audio subsystem lands.
#include "audio/audio.h"

#include <functional>
#include <mutex>
#include <thread>

namespace {

// The notes form a ring that keeps only the latest 64 SoundPlay calls.
constexpr int32_t MAX_NOTES = 64;

struct SoundNote {
    int32_t effectId;
    // A hash of the calling thread's id, so notes from different threads can be told apart.
    size_t thread;
};

std::mutex s_NotesLock;
SoundNote s_Notes[MAX_NOTES];
int32_t s_NoteCount = 0;   // notes kept, at most MAX_NOTES
int32_t s_NoteStart = 0;   // oldest kept note

} // namespace

SoundHandle SoundPlay(int32_t effectId)
{
    std::lock_guard<std::mutex> hold(s_NotesLock);
    const SoundNote note = {effectId, std::hash<std::thread::id>{}(std::this_thread::get_id())};
    // Until the ring is full, each note goes after the newest one. Once it is full, the newest
    // note overwrites the oldest and the start moves on. For example, the 65th call writes slot 0
    // and the start becomes 1.
    if (s_NoteCount < MAX_NOTES) {
        s_Notes[(s_NoteStart + s_NoteCount) % MAX_NOTES] = note;
        s_NoteCount += 1;
    } else {
        s_Notes[s_NoteStart] = note;
        s_NoteStart = (s_NoteStart + 1) % MAX_NOTES;
    }
    return -1;
}

int32_t SoundPlayNotedCount()
{
    std::lock_guard<std::mutex> hold(s_NotesLock);
    return s_NoteCount;
}

// Index 0 is the oldest kept note. Indexes outside the kept count give -1.
int32_t SoundPlayNotedId(int32_t i)
{
    std::lock_guard<std::mutex> hold(s_NotesLock);
    if (i < 0 || i >= s_NoteCount) {
        return -1;
    }
    return s_Notes[(s_NoteStart + i) % MAX_NOTES].effectId;
}

void SoundPlayNotesClear()
{
    std::lock_guard<std::mutex> hold(s_NotesLock);
    s_NoteCount = 0;
    s_NoteStart = 0;
}
