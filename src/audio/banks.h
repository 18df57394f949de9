// banks.h -- the three sample banks (effects, taunts, speech) with their shared header, the
// effects bank's coded entries, and the 16-slot cache of decoded effect samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "audio/wave.h"

namespace plat { struct Window; }

inline constexpr int32_t EFFECTS_BANK_CAPACITY = 950;
inline constexpr int32_t TAUNT_BANK_CAPACITY = 790;
inline constexpr int32_t SPEECH_BANK_CAPACITY = 256;
inline constexpr int32_t BANK_NAME_MAX = 1024;          // characters kept of a stored name
// The longest bank file taken: 256 MB is hours of sound at the banks' rates, far beyond any
// bank; a longer file is refused, naming it, before any of it is read.
inline constexpr uint64_t SOUND_BANK_MAX_BYTES = 256ull * 1024 * 1024;
inline constexpr int32_t SAMPLE_HEADER_BYTES = 84;      // header of a coded entry
inline constexpr int32_t SAMPLE_CODED_MARK = -2;        // first int32 of a coded entry
inline constexpr int32_t SAMPLE_CACHE_SLOTS = 16;

// The launcher's status line: the bank loader hands the whole line to the sink at every
// redraw ("Loading Sound File...", then one more dot at a time, then "done."). The start-up
// shell installs its own; the default shows nothing. Null restores the default.
using SoundStatusSink = void (*)(const char* line);
void SetSoundStatusSink(SoundStatusSink sink);

// Opens the effects bank: its header, then the whole file mapped read-only, every page touched
// with progress dots on the status line. 1 when open. 0 when it cannot be opened or its header
// does not fit the file: the box "Unable to open %s\n\nApplication Terminating." has been shown
// and the caller ends the program. A mapping that fails shows its box and leaves the bank
// empty (count 0, every entry none); the answer is then 1 and the start-up goes on.
int32_t OpenEffectsBank(const char* path, plat::Window* launcherWindow);
// The effects bank from bytes in memory (which must outlive it), without boxes or progress: for
// tests and fuzzing. 1, or 0 when its header does not fit the bytes.
int32_t OpenEffectsBankBytes(std::span<const uint8_t> bytes);
// Closes a taunt bank open before, then opens this one; 1 when open (a bank of more than 790
// entries shows a box and keeps its first 790), 0 when it cannot be opened or is damaged.
int32_t OpenTauntBank(const char* path);
// Opens the speech bank (entries beyond 256 are left out); 1, or 0 as above.
int32_t OpenSpeechBank(const char* path);
// Closes the taunt and speech bank files and forgets all three banks (shut-down, tests).
void SoundBanksClose();

int32_t EffectsBankCount();
// Entry n of the effects bank, from its first byte to the end of the file, once its form has
// been checked (a strict RIFF image or a coded entry, headers and data inside the file). Empty
// for an index outside the count or a bad entry (reported once).
std::span<const uint8_t> EffectsBankEntry(int32_t n);
std::FILE* TauntBankFile();
std::FILE* SpeechBankFile();

// 1 when the taunt bank is open and 0 <= n < 790 and n < its count.
int32_t TauntIndexValid(int32_t n);
// Name of taunt entry n under the same test (null otherwise or when the bank has no names).
const char* TauntName(int32_t n);
// Seek the bank file to entry n (from the start of the file), check its RIFF header and answer
// the format and data size with the file at the samples; 0 for an index out of range or a bad
// entry (reported once).
int32_t ReadTauntHeader(int32_t n, WaveFormat* format, uint32_t* dataSize);
int32_t ReadSpeechHeader(int32_t n, WaveFormat* format, uint32_t* dataSize);

// PCM of coded effects-bank entry n (mono 16-bit at the entry's rate) through the cache; the
// size is the sample count x 2 bytes. Null when n is outside the bank, the entry is not a
// valid coded entry, or memory runs out. Valid until the slot is reused or the cache reset.
const int16_t* GetEffectSample(int32_t n, WaveFormat* format, uint32_t* size);
// Every slot loses its sample (memory freed when freeMemory is non-zero, else kept for reuse);
// the cache is then ready.
void SampleCacheReset(int32_t freeMemory);
int32_t SampleCacheReady();

// Reads one byte per page of a mapped bank to bring it into memory, 16 pages ahead of the
// reads behind them; with progress a dot joins the status line every (length - 16 pages) /
// 33 pages. Nothing happens for a length of at most 16 pages.
void TouchMappedPages(const uint8_t* data, size_t length, bool showProgress);
