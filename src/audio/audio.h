// audio.h -- the sound-effects engine and sound devices: what the rest of the game uses.
// Provisional: SoundPlay stands in here until the audio subsystem lands; it only notes each call.
#pragma once

#include <cstdint>

// The handle of a started sound (the engine's running start count), or -1.
using SoundHandle = int32_t;

// Plays an effect without position. Provisional: notes the id and the calling thread, returns -1.
SoundHandle SoundPlay(int32_t effectId);

// Provisional: the calls noted by SoundPlay, oldest first (the newest 64 are kept).
int32_t SoundPlayNotedCount();
int32_t SoundPlayNotedId(int32_t i);
void SoundPlayNotesClear();
