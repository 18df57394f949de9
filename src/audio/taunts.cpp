// taunts.cpp -- taunts and multiplayer announcements: the queue of 16, the taunt bank's layout by
// character, the players' own taunt files in the "taunts" folder that replace bank taunts, and
// the per-frame playback through the taunt buffer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "audio/audio.h"
#include "audio/banks.h"
#include "audio/channels.h"
#include "audio/soundengine.h"
#include "input/input.h"
#include "platform/dynlib/search.h"
#include "platform/kernel/kernel.h"
#include "platform/sound/sound.h"

// The index into this table is the prefix index used by CHARACTER_PREFIX, s_FileFlags and the bank
// entry arithmetic in PlayCharacterTaunt: prefix p's bank taunts start at p * TAUNTS_PER_PREFIX,
// except index 8.
const char* const TAUNT_PREFIXES[TAUNT_PREFIX_COUNT] = {"avel", "warm", "dino", "gnaw", "korr",
                                                        "ulmr", "grmk", "vlsn", "rapt"};

namespace {

// "rapt" has RAPT_TAUNTS taunts rather than TAUNTS_PER_PREFIX, and its bank entries start at
// RAPT_BANK_BASE instead of 8 * TAUNTS_PER_PREFIX.
constexpr int32_t RAPT_PREFIX = 8;
constexpr int32_t RAPT_BANK_BASE = 639;          // "rapt" taunt n is entry 639 + n
// ScanTauntFiles ignores every name of any other length.
constexpr int32_t TAUNT_NAME_LENGTH = 12;        // "dino0012.wav"
constexpr int32_t TAUNT_NUMBER_DIGITS = 4;
// Sounds 0..79 are bank entries at n + TAUNT_MULTIPLAYER_BASE, and 80 and 81 are files.
constexpr int32_t MULTIPLAYER_SOUND_LAST = 81;
constexpr const char* TAUNT_FOLDER = "taunts\\";
// Index 0 and 1 serve both multiplayer sounds 80 and 81 and bank entries TAUNT_FLAG_CAPTURE_ENTRY
// and TAUNT_FLAG_CAPTURE_ENTRY + 1.
constexpr const char* FLAG_CAPTURE_FILES[2] = {"flagcapture1.wav", "flagcapture2.wav"};
// Multiplayer sounds 80 and 81 are the flag-capture files.
constexpr int32_t MULTIPLAYER_FLAG_CAPTURE = 80;
// A distance gain and a pan 0..128 become hundredths of a decibel.
constexpr double PAN_SCALE = 78.125;

// Character type to prefix: 0 and 7 ulmr, 1 avel, 2 korr, 3 gnaw, 4 grmk, 5 and 6 dino,
// 8 warm, 9 vlsn, 10 rapt.
constexpr int32_t CHARACTER_PREFIX[TAUNT_CHARACTER_TYPES] = {5, 0, 4, 3, 6, 2, 2, 5, 1, 7, 8};

// Override flags, [prefix][n - 1]; "rapt" uses its first 65.
bool s_FileFlags[TAUNT_PREFIX_COUNT][TAUNTS_PER_PREFIX] = {};

// This count bounds n to 1..count in ScanTauntFiles, TauntFileOverride, PlayCharacterTaunt and the
// log loop, so "rapt" names beyond RAPT_TAUNTS are never flagged.
int32_t TauntsOfPrefix(int32_t prefixIndex)
{
    return prefixIndex == RAPT_PREFIX ? RAPT_TAUNTS : TAUNTS_PER_PREFIX;
}

// Queueing and playback both check this, so requests made while sound is off are refused rather
// than stored.
bool TauntServiceReady()
{
    return g_ChannelsCreated.load() != 0 && g_SoundOn.load() != 0;
}

// Clearing current makes the next UpdateTauntPlayback load its slot afresh. With no buffer, this
// only resets current.
void ReleaseTauntBuffer()
{
    TauntPlayback& t = g_TauntPlayback;
    if (t.buffer) {
        plat::SoundBufferRelease(t.buffer);
        t.buffer = nullptr;
    }
    t.current = -1;
}

// A buffer of the data that follows the header in the open file; false (no buffer) when it
// cannot be made or filled.
bool LoadTauntBuffer(std::FILE* file, const WaveFormat& format, uint32_t bytes)
{
    TauntPlayback& t = g_TauntPlayback;
    t.format = format;
    // The buffer is sized to the data bytes and filled from the file's current position, so the
    // header must have been read just before. If either step fails, the half-made buffer is
    // released and current becomes -1.
    if (CreateSoundBuffer(SoundDeviceObject(), &t.buffer, bytes, &t.format, 0, 0) !=
            plat::SOUND_OK ||
        FillBufferFromFile(t.buffer, file, bytes, 0) != 0) {
        ReleaseTauntBuffer();
        return false;
    }
    return true;
}

// Opens "taunts\<name>" through plat::ResolvePath. The file is closed whether or not the load
// succeeded.
bool LoadTauntFile(const char* name)
{
    std::FILE* file = std::fopen(plat::ResolvePath(std::string(TAUNT_FOLDER) + name).c_str(), "rb");
    if (!file)
        return false;
    WaveFormat format;
    uint32_t bytes = 0;
    // Because && short-circuits, no buffer is made unless the RIFF header parsed.
    const bool loaded = ReadRiffHeader(file, &format, &bytes) != 0 && LoadTauntBuffer(file, format, bytes);
    std::fclose(file);
    return loaded;
}

// The buffer is filled from the bank file's position after ReadTauntHeader, so that call must
// leave the file at this entry's data.
bool LoadTauntEntry(int32_t entry)
{
    WaveFormat format;
    uint32_t bytes = 0;
    return ReadTauntHeader(entry, &format, &bytes) != 0 &&
           LoadTauntBuffer(TauntBankFile(), format, bytes);
}

} // namespace

// ---- Override files ---------------------------------------------------------------------------

void ScanTauntFiles(const char* name, int32_t prefixIndex)
{
    // Only the length and the digits are checked here; ResetTauntFiles has already matched the
    // prefix and ".wav" without regard to case.
    if (!name || prefixIndex < 0 || prefixIndex >= TAUNT_PREFIX_COUNT ||
        std::strlen(name) != TAUNT_NAME_LENGTH)
        return;
    const char* rest = name + 4;   // after the prefix
    const char* dot = std::strchr(rest, '.');
    // With 12 characters the single dot must sit at index 8 or later, as in "dino0012.wav" (dot at
    // 8). "dino012.wavx" (dot at 7) and names with a second dot are ignored.
    if (!dot || std::strchr(dot + 1, '.') || dot - name < 4 + TAUNT_NUMBER_DIGITS)
        return;
    int32_t n = 0;
    // The four characters before the dot must all be digits: "dino0012.wav" gives n = 12, while
    // "dino00a2.wav" is dropped.
    for (const char* d = dot - TAUNT_NUMBER_DIGITS; d < dot; ++d) {
        if (!std::isdigit(static_cast<unsigned char>(*d)))
            return;
        n = n * 10 + (*d - '0');
    }
    // n = 0 and numbers past the prefix's count are ignored; otherwise flag n - 1 is set.
    if (n >= 1 && n <= TauntsOfPrefix(prefixIndex))
        s_FileFlags[prefixIndex][n - 1] = true;
}

void ResetTauntFiles()
{
    // All flags are cleared before the rescan, so a file removed since the last scan no longer
    // overrides its taunt.
    std::memset(s_FileFlags, 0, sizeof s_FileFlags);
    // The folder is searched as "<prefix>*.wav" without regard to case.
    const std::string folder = plat::ResolvePath(TAUNT_FOLDER);
    // Every folder entry is listed; prefix and extension are filtered below.
    const std::vector<std::string> names = plat::dynlib::FindFiles(folder, "*");
    for (int32_t p = 0; p < TAUNT_PREFIX_COUNT; ++p) {
        for (const std::string& name : names) {
            // The size check keeps both the 4-character prefix compare and the ".wav" suffix
            // compare inside the string.
            if (name.size() >= 8 && strncasecmp(name.c_str(), TAUNT_PREFIXES[p], 4) == 0 &&
                strcasecmp(name.c_str() + name.size() - 4, ".wav") == 0)
                ScanTauntFiles(name.c_str(), p);
        }
    }
    // The log names the taunts that files replace.
    std::string list;
    int32_t marked = 0;
    for (int32_t p = 0; p < TAUNT_PREFIX_COUNT; ++p) {
        for (int32_t n = 1; n <= TauntsOfPrefix(p); ++n) {
            if (!s_FileFlags[p][n - 1])
                continue;
            char name[TAUNT_FILE_NAME_SIZE];
            // Names are rebuilt lowercase with four digits, so a file "DINO0012.WAV" is logged as
            // dino0012.wav.
            std::snprintf(name, sizeof name, "%s%04d.wav", TAUNT_PREFIXES[p], n);
            list += std::string(" ") + name;
            marked += 1;
        }
    }
    // Nothing is printed when no file overrides a taunt.
    if (marked > 0)
        std::fprintf(stderr, "Taunt files: %d replacing bank taunts:%s\n", marked, list.c_str());
}

// Out-of-range prefixes or numbers answer 0 instead of reading outside s_FileFlags.
int32_t TauntFileOverride(int32_t prefixIndex, int32_t n)
{
    if (prefixIndex < 0 || prefixIndex >= TAUNT_PREFIX_COUNT || n < 1 ||
        n > TauntsOfPrefix(prefixIndex))
        return 0;
    return s_FileFlags[prefixIndex][n - 1] ? 1 : 0;
}

// ---- Requests ---------------------------------------------------------------------------------

int32_t PlayCharacterTaunt(int32_t n, int32_t characterType, int32_t volume, int32_t pan)
{
    // Taunt 0 would name the previous character's last taunt: refused.
    if (n <= 0 || characterType < 0 || characterType >= TAUNT_CHARACTER_TYPES)
        return 0;
    // For example, character type 5 maps to prefix 2, "dino".
    const int32_t prefix = CHARACTER_PREFIX[characterType];
    if (TauntFileOverride(prefix, n)) {
        char file[TAUNT_FILE_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s%04d.wav", TAUNT_PREFIXES[prefix], n);
        // A file slot carries n as its entry. UpdateTauntPlayback compares that only with current,
        // and file slots are always reloaded.
        return QueueTaunt(n, volume, pan, file);
    }
    if (n > TauntsOfPrefix(prefix))
        return 0;
    // Worked example: type 5 (dino), n = 3 gives entry 2 * TAUNTS_PER_PREFIX + 2. Rapt n = 1 gives
    // 640.
    const int32_t entry = prefix == RAPT_PREFIX ? RAPT_BANK_BASE + n : prefix * TAUNTS_PER_PREFIX + n - 1;
    return QueueTaunt(entry, volume, pan, nullptr);
}

int32_t PlayTauntAt(int32_t n, int32_t characterType, const float position[3],
                    const ViewRecord* view)
{
    // Taunt 0 passes this check but is refused by PlayCharacterTaunt.
    if (n < 0 || !position || !view)
        return 0;
    const SoundListener listener = g_AudioHooks.listenerOf(view);
    const float g = SoundDistanceGainHeld(position, &listener);
    // A gain of 0 or below means the position is out of hearing range, and nothing is queued.
    if (g <= 0.0f)
        return 0;
    const int32_t p = SoundPanFromPosition(position, &listener);
    // Volume in hundredths of a decibel: g = 1 gives 0, and g = 0.125 gives about 0.5 * 5000 -
    // 5000 = -2500. It nears -5000 as g falls to 0.
    const int32_t volume = static_cast<int32_t>(std::pow(static_cast<double>(g), 0.333) * 5000.0 - 5000.0);
    // Pan 0 gives -5000, 64 gives 0, and 128 gives 5000.
    const int32_t pan = static_cast<int32_t>((p - 64) * PAN_SCALE);
    return PlayCharacterTaunt(n, characterType, volume, pan);
}

// Multiplayer sounds always play at volume 0 and pan 0, that is, full volume and centre.
int32_t PlayMultiplayerSound(int32_t n)
{
    if (n < 0 || n > MULTIPLAYER_SOUND_LAST)
        return 0;
    if (n >= MULTIPLAYER_FLAG_CAPTURE)
        return QueueTaunt(n, 0, 0, FLAG_CAPTURE_FILES[n - MULTIPLAYER_FLAG_CAPTURE]);
    return QueueTaunt(n + TAUNT_MULTIPLAYER_BASE, 0, 0, nullptr);
}

// The two flag-capture entries are redirected to their files; every other entry plays from the
// bank.
int32_t PlayTauntBankEntry(int32_t entry)
{
    if (entry == TAUNT_FLAG_CAPTURE_ENTRY || entry == TAUNT_FLAG_CAPTURE_ENTRY + 1)
        return QueueTaunt(entry, 0, 0, FLAG_CAPTURE_FILES[entry - TAUNT_FLAG_CAPTURE_ENTRY]);
    return QueueTaunt(entry, 0, 0, nullptr);
}

int32_t QueueTaunt(int32_t entry, int32_t volume, int32_t pan, const char* file)
{
    TauntPlayback& t = g_TauntPlayback;
    // An empty string counts the same as no file.
    const bool named = file && file[0] != '\0';
    // A request is refused when sound is off, taunts are disabled, the entry is negative, a bank
    // entry is invalid, a file name leaves no room for its terminator in the slot, or all 16 slots
    // are full.
    if (!TauntServiceReady() || g_DisableTaunts != 0 || entry < 0 ||
        (!named && TauntIndexValid(entry) == 0) ||
        (named && std::strlen(file) >= TAUNT_FILE_NAME_SIZE) || t.count >= TAUNT_QUEUE_SLOTS)
        return 0;
    // Queued slots run contiguously from head, and free slots hold entry -1. The first free slot
    // after head is therefore just past the newest request, which keeps the queue in order. Since
    // count is below the slot count, the loop always finds one.
    int32_t slot = t.head;
    while (t.queue[slot].entry != -1)
        slot = (slot + 1) % TAUNT_QUEUE_SLOTS;
    TauntQueueSlot& s = t.queue[slot];
    s.entry = entry;
    s.pan = pan;
    s.volume = volume;
    std::snprintf(s.file, sizeof s.file, "%s", named ? file : "");
    t.count += 1;
    return 1;
}

// At most one request starts per call, and only once the previous taunt has stopped.
void UpdateTauntPlayback()
{
    TauntPlayback& t = g_TauntPlayback;
    if (!TauntServiceReady() || t.count == 0)
        return;
    // head is always the oldest queued request.
    TauntQueueSlot& slot = t.queue[t.head];
    const bool named = slot.file[0] != '\0';
    if (t.buffer) {
        uint32_t status = 0;
        const bool read = plat::SoundBufferGetStatus(t.buffer, &status) == plat::SOUND_OK;
        if (read && SoundStatusPlaying(status))
            return;   // the next taunt waits for this one
        // A stopped buffer is reused, rewound to 0, only when it still holds this same bank entry.
        // An unreadable status, a lost buffer, a different entry or a file slot forces a reload.
        if (!read || (status & plat::SOUND_STATUS_BUFFER_LOST) || t.current != slot.entry || named)
            ReleaseTauntBuffer();
        else
            plat::SoundBufferSetPosition(t.buffer, 0);
    }
    // current is set only when the load succeeds, so the check below skips playback after a failed
    // load.
    if (!t.buffer && (named ? LoadTauntFile(slot.file) : LoadTauntEntry(slot.entry)))
        t.current = slot.entry;
    if (t.buffer && t.current == slot.entry) {
        plat::SoundBufferSetVolume(t.buffer, slot.volume);
        plat::SoundBufferSetPan(t.buffer, slot.pan);
        plat::SoundBufferPlay(t.buffer, 0);
        // For a file slot, resetting current makes the next request release this buffer rather
        // than reuse it.
        if (named)
            t.current = -1;   // a file is read again every time
    }
    // The slot is cleared even when nothing played, so a taunt that fails to load does not block
    // the queue.
    slot = TauntQueueSlot{};
    t.count -= 1;
    // head stays put when the queue empties, leaving it on a free slot where QueueTaunt's search
    // starts.
    if (t.count > 0)
        t.head = (t.head + 1) % TAUNT_QUEUE_SLOTS;
}
