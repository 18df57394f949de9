// speech_test.cpp -- speech phrases and taunts on a device of the test's clock: phrase slots and
// runs, the switches and network entries, streaming one entry at a time with bad entries passed
// over; taunt files found in the taunts folder, the bank layout by character, the queue of 16,
// buffer reuse, and positional taunts.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/soundengine.h"
#include "audio/soundprog.h"
#include "base/gamewords.h"
#include "datagen/sample_sound.h"
#include "device_fixture.h"
#include "player/views.h"

namespace {

using datagen::RiffEntry;
using datagen::SampleBankWriter;
using datagen::SampleEntryDesc;

// The run table written in SetUp lists one run per phrase id from PHRASE_BASE to PHRASE_BASE +
// 140. Which entries a slot expands to is decided by the code under test, as the cases below pin
// down: slot 5 gives entry 5, and slot 108 gives 202..211.
constexpr uint32_t PHRASE_BASE = 1000;   // phrase 1000 + s has slot s, for s in 0..140
// The speech bank holds entries 0..227, and the network-game entries 226 and 227 are its last two.
constexpr int32_t SPEECH_ENTRIES = 228;
// At two bytes a sample an entry fills 220 bytes, which is the gap the streaming test expects
// before the buffer's end.
constexpr int32_t ENTRY_SAMPLES = 110;   // 10 ms at 11,025 Hz
// Taunt bank indexes run from 0 to 786, so 787 is the first one refused.
constexpr int32_t TAUNT_ENTRIES = 787;

// For example, Phrase(108) is 1108.
int32_t Phrase(int32_t slot) { return static_cast<int32_t>(PHRASE_BASE) + slot; }

// Every sample holds 100 + n, so entries differ from each other and are never silent. That lets
// the mix checks look for any nonzero frame; for n = 3 each sample is 103.
SampleEntryDesc Tone(int32_t n, uint32_t rate, int32_t samples = ENTRY_SAMPLES)
{
    return RiffEntry(std::vector<int16_t>(static_cast<size_t>(samples), static_cast<int16_t>(100 + n)),
                     rate);
}

class SpeechAndTaunts : public AudioDevice {
protected:
    // The banks and taunt files must all exist before CreateDeviceAndChannels, because the taunts
    // folder is scanned there. The switches are cleared only after that, so every test starts with
    // them off.
    void SetUp() override
    {
        AudioDevice::SetUp();
        datagen::SpeechRunWriter runs;
        // The inclusive bound writes 141 runs, so slot 140 has a run and its refusal below comes
        // from QueueSpeechPhrase itself.
        for (uint32_t s = 0; s <= 140; ++s)
            runs.runs.push_back({PHRASE_BASE + s, 0});
        ASSERT_EQ(SoundReadBankTable(Write("q5snd.bpc", runs.Build()).c_str()), 1);

        SampleBankWriter speech;
        for (int32_t n = 0; n < SPEECH_ENTRIES; ++n)
            speech.entries.push_back(Tone(n, SPEECH_STREAM_RATE));
        speech.entries[1] = Tone(1, 22050);                                  // another rate
        speech.entries[2].damage = datagen::SampleEntryDamage::BadMagic;     // unreadable
        speech.entries[3] = Tone(3, SPEECH_STREAM_RATE, SPEECH_STREAM_BYTES / 2 + 1);   // too big
        ASSERT_EQ(OpenSpeechBank(Write("q5spch.11k", speech.Build()).c_str()), 1);

        SampleBankWriter taunts;
        for (int32_t n = 0; n < TAUNT_ENTRIES; ++n)
            taunts.entries.push_back(Tone(n, 11025, 50));
        ASSERT_EQ(OpenTauntBank(Write("taunts.11k", taunts.Build()).c_str()), 1);

        // Each name exercises one scanning rule, and TauntFilesAreFoundByPrefixAndNumber checks
        // which of them get marked.
        for (const char* name : {"dino0012.wav", "dino012.wav", "DINO0013.WAV", "rapt0065.wav",
                                 "flagcapture1.wav", "ulmr0081.wav", "avel0000.wav"})
            WriteTauntFile(name);
        CreateDeviceAndChannels();   // scans the taunts folder
        g_DisableAdOn = 0;
        g_DisableTaunts = 0;
        g_NetSessionOpen = 0;
    }
    // These globals outlive the fixture, so each is put back before the next test runs.
    void TearDown() override
    {
        g_DisableAdOn = 0;
        g_DisableTaunts = 0;
        g_NetSessionOpen = 0;
        SoundReadBankTable(nullptr);
        AudioDevice::TearDown();
    }

    // The folder is created on first use. Each file is an 80-sample 11,025 Hz wave whose samples
    // all hold 1000 (100 + 900). An ASSERT failure here returns only from this helper.
    void WriteTauntFile(const std::string& name)
    {
        std::filesystem::create_directories(m_Root / "taunts");
        ASSERT_TRUE(datagen::WriteFile((m_Root / "taunts" / name).string(),
                                       datagen::BuildWaveFile(Tone(900, 11025, 80))));
    }

    // A null buffer, or a status query that does not return SOUND_OK, counts as not playing.
    static bool Playing(plat::SoundBuffer* buffer)
    {
        uint32_t status = 0;
        return buffer && plat::SoundBufferGetStatus(buffer, &status) == plat::SOUND_OK &&
               SoundStatusPlaying(status);
    }

    // The entries waiting in the speech ring, head first.
    static std::vector<int32_t> SpeechRing()
    {
        // The walk starts at head and wraps modulo SPEECH_QUEUE_SLOTS, so a ring that has passed
        // its last slot still reads in order. For example, head 15 with count 2 reads slots 15 and
        // then 0.
        std::vector<int32_t> entries;
        for (int32_t i = 0; i < g_SpeechStream.queueCount; ++i)
            entries.push_back(g_SpeechStream.queue[(g_SpeechStream.head + i) % SPEECH_QUEUE_SLOTS]);
        return entries;
    }

    // Both ends are included: Range(202, 211) holds ten entries.
    static std::vector<int32_t> Range(int32_t first, int32_t last)
    {
        std::vector<int32_t> v;
        for (int32_t n = first; n <= last; ++n) v.push_back(n);
        return v;
    }

    // The waiting taunts' entries and files, head first.
    static std::vector<std::string> TauntQueue()
    {
        // Each slot becomes its entry number, plus a space and the file name when the slot has
        // one, as in "12 dino0012.wav" or "170".
        std::vector<std::string> out;
        const TauntPlayback& t = g_TauntPlayback;
        for (int32_t i = 0; i < t.count; ++i) {
            const TauntQueueSlot& s = t.queue[(t.head + i) % TAUNT_QUEUE_SLOTS];
            out.push_back(std::to_string(s.entry) + (s.file[0] ? std::string(" ") + s.file : ""));
        }
        return out;
    }
};

// ---- Speech phrases -------------------------------------------------------------------------

TEST_F(SpeechAndTaunts, PhraseSlotsBecomeRunsOfEntries)
{
    struct Case {
        const char* what;
        int32_t phrase;
        int32_t answer;
        // The ring's contents after the call, head first.
        std::vector<int32_t> queued;
    };
    const Case cases[] = {
        {"a single slot", Phrase(5), 1, {5}},
        {"slot 108's run", Phrase(108), 1, Range(202, 211)},
        {"slot 69's run", Phrase(69), 1, Range(140, 144)},
        {"the last run", Phrase(138), 1, {224, 225}},
        {"slot 139", Phrase(139), 1, {139}},
        {"slot 140 is outside", Phrase(140), 0, {}},
        {"no slot", 7, 0, {}},
        {"a negative id only stops", -3, 1, {}},
    };
    // Each case first queues phrase 30. The expectations show that every call clears it, including
    // the refused ones (slot 140 and id 7) and a negative id that queues nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueueSpeechPhrase(Phrase(30), 255);   // something to stop
        EXPECT_EQ(QueueSpeechPhrase(c.phrase, 255), c.answer);
        EXPECT_EQ(SpeechRing(), c.queued);
        // The current phrase is -1 whenever nothing is queued, and otherwise it is the id that was
        // asked for.
        EXPECT_EQ(SpeechCurrentPhrase(), c.queued.empty() ? -1 : c.phrase);
    }
    StopSpeech();
    EXPECT_EQ(QueueSpeechPhrase(Phrase(9), 0), 1) << "volume 0 stops and answers 1";
    EXPECT_EQ(SpeechQueuedCount(), 0);
    EXPECT_EQ(SpeechCurrentPhrase(), -1);

    // More entries are asked for than the ring has slots, and the count stops at
    // SPEECH_QUEUE_SLOTS.
    QueueSpeechSamples(10, 20);
    EXPECT_EQ(SpeechQueuedCount(), SPEECH_QUEUE_SLOTS) << "the ring holds 16";
}

TEST_F(SpeechAndTaunts, SwitchAndNetworkGameChooseEntries)
{
    // The switch only refuses slots; slot 68 and above still queue their usual entry.
    g_DisableAdOn = 1;
    EXPECT_EQ(QueueSpeechPhrase(Phrase(5), 255), 0) << "DISABLEADON refuses slots below 68";
    EXPECT_EQ(QueueSpeechPhrase(Phrase(67), 255), 0);
    EXPECT_EQ(QueueSpeechPhrase(Phrase(68), 255), 1);
    EXPECT_EQ(SpeechRing(), std::vector<int32_t>{68});
    g_DisableAdOn = 0;

    // In a network session, slot 1 plays entry 226 and slot 8 plays entry 227 instead of their own
    // entries.
    g_NetSessionOpen = 1;
    EXPECT_EQ(QueueSpeechPhrase(Phrase(1), 255), 1);
    EXPECT_EQ(SpeechRing(), std::vector<int32_t>{226});
    EXPECT_EQ(QueueSpeechPhrase(Phrase(8), 255), 1);
    EXPECT_EQ(SpeechRing(), std::vector<int32_t>{227});
    g_NetSessionOpen = 0;
    EXPECT_EQ(QueueSpeechPhrase(Phrase(1), 255), 1);
    EXPECT_EQ(SpeechRing(), std::vector<int32_t>{1});

    struct Case {
        int32_t volume;
        int32_t attenuation;
    };
    // Volume maps to attenuation: 255 gives 0, 128 gives -1025 and 1 gives -4210. The -1025 shows
    // up again as the buffer's volume in the streaming test.
    for (const Case& c : {Case{255, 0}, Case{128, -1025}, Case{1, -4210}}) {
        // Stopping first matters because asking again for the current phrase returns 0.
        StopSpeech();
        ASSERT_EQ(QueueSpeechPhrase(Phrase(2), c.volume), 1);
        EXPECT_EQ(g_SpeechStream.attenuation, c.attenuation) << c.volume;
    }
}

TEST_F(SpeechAndTaunts, EntriesStreamOneAtATimeIntoTheBuffersTail)
{
    // Volume 128 gives the -1025 attenuation that is checked on the buffer below.
    ASSERT_EQ(QueueSpeechPhrase(Phrase(137), 128), 1);   // entries 222 and 223
    plat::SoundBuffer* buffer = g_SpeechStream.buffer;
    // One update takes one entry off the ring and starts it, leaving entry 223 queued.
    UpdateSpeechStream();
    EXPECT_TRUE(Playing(buffer));
    EXPECT_EQ(SpeechQueuedCount(), 1);
    // Entry 222's 220 bytes end at the buffer's end, so the write position sits that far before
    // it.
    EXPECT_EQ(g_SpeechStream.writePosition, SPEECH_STREAM_BYTES - ENTRY_SAMPLES * 2);
    int32_t volume = 0;
    ASSERT_EQ(plat::SoundBufferGetVolume(buffer, &volume), plat::SOUND_OK);
    EXPECT_EQ(volume, -1025) << "the phrase's attenuation";
    UpdateSpeechStream();
    EXPECT_EQ(SpeechQueuedCount(), 1) << "the next entry waits while one plays";

    // 110 samples at 11,025 Hz last about 10 ms, so 30 ms on the test clock is enough for the
    // entry to end.
    g_SoundTestNow += 30;   // the first entry has ended
    EXPECT_FALSE(Playing(buffer));
    EXPECT_EQ(QueueSpeechPhrase(Phrase(137), 255), 0) << "still current: asking again does nothing";
    // Entry 223 starts, the ring empties, and the phrase stops being current.
    UpdateSpeechStream();
    EXPECT_TRUE(Playing(buffer));
    EXPECT_EQ(SpeechQueuedCount(), 0);
    EXPECT_EQ(SpeechCurrentPhrase(), -1) << "the queue ran empty";
    g_SoundTestNow += 30;
    // The entries' samples are nonzero, so any nonzero output frame shows they reached the mix.
    SoundMixToClock();
    bool heard = false;
    for (int16_t s : plat::SoundMemoryFrames()) heard = heard || s != 0;
    EXPECT_TRUE(heard) << "the entries were mixed into the output";

    EXPECT_EQ(QueueSpeechPhrase(Phrase(137), 255), 1) << "no longer current";
}

TEST_F(SpeechAndTaunts, BadEntriesArePassedOver)
{
    // 0 plays; 1 is 22,050 Hz, 2 unreadable, 3 larger than the buffer; 4 plays.
    QueueSpeechSamples(0, 5);
    // Every update takes exactly one entry off the ring, played or not. A bad entry leaves the
    // buffer silent for that tick instead of moving on to the next entry.
    const bool expected[5] = {true, false, false, false, true};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        UpdateSpeechStream();
        EXPECT_EQ(SpeechQueuedCount(), 4 - i);
        EXPECT_EQ(Playing(g_SpeechStream.buffer), expected[i]);
        // Each played entry ends before the next update.
        g_SoundTestNow += 30;
    }
}

TEST_F(SpeechAndTaunts, NothingStreamsWithoutSound)
{
    ASSERT_EQ(QueueSpeechPhrase(Phrase(3), 255), 1);
    // With sound off the update does nothing: the entry stays queued and its phrase stays current.
    g_SoundOn.store(0);
    UpdateSpeechStream();
    EXPECT_EQ(SpeechQueuedCount(), 1);
    EXPECT_EQ(QueueSpeechPhrase(Phrase(3), 255), 0) << "current until its queue runs empty";
    g_SoundOn.store(1);
    // Stopping every sound also empties the speech ring.
    SoundStopAll(-1);
    EXPECT_EQ(SpeechQueuedCount(), 0);
}

// ---- Taunt files ----------------------------------------------------------------------------

TEST_F(SpeechAndTaunts, TauntFilesAreFoundByPrefixAndNumber)
{
    // Found at channel creation: dino 12 and 13 (any case), rapt 65; dino012.wav has 11
    // characters, ulmr0081 is past the prefix's 80 and avel0000 is number 0.
    std::vector<std::string> marked;
    // Trying n from -1 to 81 also shows that nothing outside 1..80 is marked.
    for (int32_t p = 0; p < TAUNT_PREFIX_COUNT; ++p)
        for (int32_t n = -1; n <= 81; ++n)
            if (TauntFileOverride(p, n)) marked.push_back(std::string(TAUNT_PREFIXES[p]) + std::to_string(n));
    EXPECT_EQ(marked, (std::vector<std::string>{"dino12", "dino13", "rapt65"}));

    struct Case {
        const char* name;
        int32_t prefix;
        // The name is scanned as the given prefix index. The same gnaw names under prefixes 9 or
        // -1 mark nothing, so the name has to agree with the index.
        int32_t n;   // the taunt marked, 0 none
    };
    // The rejections cover a number past 80, past rapt's 65, a dot or a letter among the digits,
    // and a wrong or broken extension. An upper-case extension is accepted.
    const Case cases[] = {
        {"korr0080.wav", 4, 80}, {"korr0081.wav", 4, 0}, {"rapt0066.wav", 8, 0},
        {"warm0001.wav", 1, 1},  {"warm01.1.wav", 1, 0}, {"warmx001.wav", 1, 0},
        {"warm0002.wa", 1, 0},   {"warm0003.w.v", 1, 0}, {"gnaw0007.WAV", 3, 7},
        {"gnaw0008.wav", 9, 0},  {"gnaw0009.wav", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base count of 3 shows the three folder finds are still marked after the reset, and
        // each scanned name adds at most one.
        ResetTauntFiles();
        ScanTauntFiles(c.name, c.prefix);
        int32_t count = 0;
        for (int32_t p = 0; p < TAUNT_PREFIX_COUNT; ++p)
            for (int32_t n = 1; n <= 80; ++n) count += TauntFileOverride(p, n);
        EXPECT_EQ(count, 3 + (c.n != 0 ? 1 : 0));
        if (c.n != 0) {
            EXPECT_EQ(TauntFileOverride(c.prefix, c.n), 1);
        }
    }
    ScanTauntFiles(nullptr, 0);
}

TEST_F(SpeechAndTaunts, CharacterTauntsChooseFileOrBankEntry)
{
    struct Case {
        int32_t n;
        int32_t type;
        int32_t answer;
        const char* queued;   // entry and file
    };
    // Bank entries are a character's base plus n - 1. Dino's base of 160 turns taunt 11 into 170,
    // ulmr's base of 400 turns 80 into 479, and vlsn's 80 at 639 puts its base at 560. Types 5 and
    // 6 both reach dino's files, and types 0 and 7 both reach ulmr's entries.
    const Case cases[] = {
        {12, 5, 1, "12 dino0012.wav"},   // a file replaces dino's taunt 12
        {13, 6, 1, "13 dino0013.wav"},
        {11, 5, 1, "170"},               // dino's bank taunts start at 160
        {1, 0, 1, "400"},                // ulmr
        {80, 7, 1, "479"},
        {81, 0, 0, ""},                  // ulmr0081.wav is past the range: no flag, no entry
        {1, 1, 1, "0"},                  // avel
        {80, 9, 1, "639"},               // vlsn's last
        {1, 10, 1, "640"},               // rapt
        {64, 10, 1, "703"},
        {65, 10, 1, "65 rapt0065.wav"},
        {66, 10, 0, ""},
        {0, 5, 0, ""},
        {9999, 5, 0, ""},
        {10000, 2, 0, ""},
        {-1, 5, 0, ""},
        {5, 11, 0, ""},
        {5, -1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " of type " + std::to_string(c.type));
        // The queue is emptied by hand, so every accepted case lands in slot 0.
        g_TauntPlayback.count = 0;
        g_TauntPlayback.head = 0;
        for (TauntQueueSlot& s : g_TauntPlayback.queue) s = TauntQueueSlot{};
        // The volume and pan are stored in the slot as given.
        EXPECT_EQ(PlayCharacterTaunt(c.n, c.type, -300, 200), c.answer);
        const std::vector<std::string> expected =
            c.answer ? std::vector<std::string>{c.queued} : std::vector<std::string>{};
        EXPECT_EQ(TauntQueue(), expected);
        if (c.answer) {
            EXPECT_EQ(g_TauntPlayback.queue[0].volume, -300);
            EXPECT_EQ(g_TauntPlayback.queue[0].pan, 200);
        }
    }
}

TEST_F(SpeechAndTaunts, MultiplayerSoundsAndBankEntries)
{
    // Numbers 0..81 are accepted. The queue below shows n below 80 playing bank entry 705 + n,
    // while 80 and 81 are file names. Bank entries 785 and 786 also carry those two files.
    EXPECT_EQ(PlayMultiplayerSound(0), 1);
    EXPECT_EQ(PlayMultiplayerSound(79), 1);
    EXPECT_EQ(PlayMultiplayerSound(80), 1);
    EXPECT_EQ(PlayMultiplayerSound(81), 1);
    EXPECT_EQ(PlayMultiplayerSound(82), 0);
    EXPECT_EQ(PlayMultiplayerSound(-1), 0);
    EXPECT_EQ(PlayTauntBankEntry(785), 1);
    EXPECT_EQ(PlayTauntBankEntry(786), 1);
    EXPECT_EQ(PlayTauntBankEntry(3), 1);
    EXPECT_EQ(PlayTauntBankEntry(787), 0) << "past the bank";
    // flagcapture2.wav was never written, yet it is queued: a file's absence only shows up at
    // playback, as with missing.wav below.
    EXPECT_EQ(TauntQueue(), (std::vector<std::string>{"705", "784", "80 flagcapture1.wav",
                                                      "81 flagcapture2.wav", "785 flagcapture1.wav",
                                                      "786 flagcapture2.wav", "3"}));
    // Multiplayer sounds are queued at volume 0 and pan 0.
    EXPECT_EQ(g_TauntPlayback.queue[2].volume, 0);
    EXPECT_EQ(g_TauntPlayback.queue[2].pan, 0);
}

// ---- The taunt queue ------------------------------------------------------------------------

TEST_F(SpeechAndTaunts, TauntQueueRefusals)
{
    // Filling all 16 slots makes the 17th call return 0.
    for (int32_t i = 0; i < TAUNT_QUEUE_SLOTS; ++i) ASSERT_EQ(QueueTaunt(i, 0, 0, nullptr), 1);
    EXPECT_EQ(QueueTaunt(20, 0, 0, nullptr), 0) << "the 17th waits for room";
    // Assigning a fresh TauntPlayback empties the queue before the refusal checks.
    g_TauntPlayback = TauntPlayback{};
    EXPECT_EQ(QueueTaunt(787, 0, 0, nullptr), 0) << "no such bank entry";
    // With a file, bank entry 787 is accepted, but a negative entry is refused even with a file.
    EXPECT_EQ(QueueTaunt(787, 0, 0, "x.wav"), 1) << "a file needs no bank entry";
    EXPECT_EQ(QueueTaunt(-1, 0, 0, "x.wav"), 0);
    EXPECT_EQ(QueueTaunt(1, 0, 0, std::string(100, 'a').c_str()), 0) << "a name over 99 characters";
    EXPECT_EQ(QueueTaunt(1, 0, 0, std::string(99, 'a').c_str()), 1);
    g_DisableTaunts = 1;
    EXPECT_EQ(QueueTaunt(1, 0, 0, nullptr), 0) << "DISABLETAUNTS";
    // The switch also blocks a character taunt that has a file.
    EXPECT_EQ(PlayCharacterTaunt(12, 5, 0, 0), 0);
    g_DisableTaunts = 0;
    g_SoundOn.store(0);
    EXPECT_EQ(QueueTaunt(1, 0, 0, nullptr), 0) << "sound off";
    g_SoundOn.store(1);
    // Only the two calls accepted since the reset remain in the queue.
    EXPECT_EQ(TauntQueue(), (std::vector<std::string>{"787 x.wav", "1 " + std::string(99, 'a')}));
}

TEST_F(SpeechAndTaunts, TauntsPlayInTurnReusingABankBuffer)
{
    // The queue becomes entry 7, entry 7, dino0012.wav at (-200, -100), dino0012.wav at (0, 0),
    // and then entry 9.
    ASSERT_EQ(PlayTauntBankEntry(7), 1);
    ASSERT_EQ(PlayTauntBankEntry(7), 1);
    ASSERT_EQ(PlayCharacterTaunt(12, 5, -200, -100), 1);
    ASSERT_EQ(PlayCharacterTaunt(12, 5, 0, 0), 1);
    ASSERT_EQ(PlayTauntBankEntry(9), 1);

    UpdateTauntPlayback();
    plat::SoundBuffer* first = g_TauntPlayback.buffer;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Playing(first));
    EXPECT_EQ(g_TauntPlayback.current, 7);
    // The serial identifies the buffer, so an equal serial later means the buffer was not rebuilt.
    const uint32_t firstSerial = plat::SoundBufferSerial(first);
    UpdateTauntPlayback();
    EXPECT_EQ(g_TauntPlayback.count, 4) << "the next waits while one plays";

    // 50 samples at 11,025 Hz last under 5 ms, so 20 ms ends each taunt.
    g_SoundTestNow += 20;
    UpdateTauntPlayback();
    EXPECT_EQ(plat::SoundBufferSerial(g_TauntPlayback.buffer), firstSerial) << "entry 7 again: reused";
    EXPECT_TRUE(Playing(g_TauntPlayback.buffer));

    g_SoundTestNow += 20;
    // A file gets a new buffer with its slot's volume and pan, and its format comes from the wave.
    UpdateTauntPlayback();   // the file
    const uint32_t fileSerial = plat::SoundBufferSerial(g_TauntPlayback.buffer);
    EXPECT_NE(fileSerial, firstSerial);
    EXPECT_EQ(g_TauntPlayback.current, -1) << "a file is never kept";
    int32_t volume = 0, pan = 0;
    ASSERT_EQ(plat::SoundBufferGetVolume(g_TauntPlayback.buffer, &volume), plat::SOUND_OK);
    ASSERT_EQ(plat::SoundBufferGetPan(g_TauntPlayback.buffer, &pan), plat::SOUND_OK);
    EXPECT_EQ(volume, -200);
    EXPECT_EQ(pan, -100);
    EXPECT_EQ(g_TauntPlayback.format.samplesPerSec, 11025u);

    g_SoundTestNow += 20;
    // The same file is read into a new buffer again, unlike a repeated bank entry.
    UpdateTauntPlayback();   // the same file: read again
    EXPECT_NE(plat::SoundBufferSerial(g_TauntPlayback.buffer), fileSerial);

    g_SoundTestNow += 20;
    // Bank entry 9 becomes current and empties the queue.
    UpdateTauntPlayback();
    EXPECT_EQ(g_TauntPlayback.current, 9);
    EXPECT_EQ(g_TauntPlayback.count, 0);
    g_SoundTestNow += 20;
    SoundMixToClock();
    bool heard = false;
    for (int16_t s : plat::SoundMemoryFrames()) heard = heard || s != 0;
    EXPECT_TRUE(heard);

    // A file found as DINO0013.WAV is opened by its name in any case.
    ASSERT_EQ(PlayCharacterTaunt(13, 6, 0, 0), 1);
    UpdateTauntPlayback();
    EXPECT_TRUE(Playing(g_TauntPlayback.buffer));
    g_SoundTestNow += 20;

    // A file that cannot be read is passed over.
    ASSERT_EQ(QueueTaunt(3, 0, 0, "missing.wav"), 1);
    UpdateTauntPlayback();
    EXPECT_EQ(g_TauntPlayback.buffer, nullptr);
    EXPECT_EQ(g_TauntPlayback.count, 0);
}

TEST_F(SpeechAndTaunts, ALostTauntBufferIsLoadedAgain)
{
    ASSERT_EQ(PlayTauntBankEntry(4), 1);
    UpdateTauntPlayback();
    const uint32_t serial = plat::SoundBufferSerial(g_TauntPlayback.buffer);
    // Losing the buffer stops it from being reused for the same entry 4: the next update builds a
    // new one with a new serial.
    plat::SoundLoseBuffer(g_TauntPlayback.buffer);
    ASSERT_EQ(PlayTauntBankEntry(4), 1);
    UpdateTauntPlayback();
    ASSERT_NE(g_TauntPlayback.buffer, nullptr);
    EXPECT_NE(plat::SoundBufferSerial(g_TauntPlayback.buffer), serial);
    EXPECT_TRUE(Playing(g_TauntPlayback.buffer));
}

TEST_F(SpeechAndTaunts, PositionalTauntsFollowDistanceAndSide)
{
    ViewRecord view{};
    ViewInit(&view);
    // A source at the camera itself should be heard at full volume and centred.
    const float at[3] = {view.cameraPosition[0], view.cameraPosition[1], view.cameraPosition[2]};
    // Taunt 3 of type 1 is entry 2, which is base 0 + 3 - 1.
    EXPECT_EQ(PlayTauntAt(3, 1, at, &view), 1);
    EXPECT_EQ(g_TauntPlayback.queue[0].entry, 2);
    EXPECT_EQ(g_TauntPlayback.queue[0].volume, 0) << "at the listener";
    EXPECT_EQ(g_TauntPlayback.queue[0].pan, 0);

    const float side[3] = {at[0] + 100.0f, at[1], at[2]};   // the view's right (+x facing -z), pan 128
    EXPECT_EQ(PlayTauntAt(3, 1, side, &view), 1);
    const SoundListener listener = g_AudioHooks.listenerOf(&view);
    // The volume is gain raised to 0.333, times 5000, minus 5000, so a gain of 1 gives the 0 seen
    // at the listener. A view pan of 128 becomes 5000.
    const float g = SoundDistanceGain(side, &listener);
    EXPECT_EQ(g_TauntPlayback.queue[1].volume,
              static_cast<int32_t>(std::pow(static_cast<double>(g), 0.333) * 5000.0 - 5000.0));
    EXPECT_EQ(g_TauntPlayback.queue[1].pan, 5000);

    // One unit past the falloff radius the taunt is refused, as is taunt -1, so only the first two
    // stay queued.
    const float far[3] = {at[0] + std::sqrt(g_SoundFalloffR2) + 1.0f, at[1], at[2]};
    EXPECT_EQ(PlayTauntAt(3, 1, far, &view), 0) << "out of hearing";
    EXPECT_EQ(PlayTauntAt(-1, 1, at, &view), 0);
    EXPECT_EQ(g_TauntPlayback.count, 2);
}

// ---- The sample tree's files ----------------------------------------------------------------

class SampleSpeechFiles : public AudioDevice {};

TEST_F(SampleSpeechFiles, CreditsPhraseAndTheTauntFilesPlay)
{
    // The phrases, banks and files come from the sample tree here, not from generated tones.
    ASSERT_EQ(SoundReadBankTable(Write("q5snd.bpc", datagen::SampleSpeechRunTable()).c_str()), 1);
    ASSERT_EQ(OpenSpeechBank(Write("q5spch.11k", datagen::SampleSpeechBank()).c_str()), 1);
    ASSERT_EQ(OpenTauntBank(Write("taunts.11k", datagen::SampleTauntBank()).c_str()), 1);
    for (const char* name : {"dino0012.wav", "flagcapture1.wav"})
        ASSERT_TRUE(datagen::WriteFile((m_Root / "taunts" / name).string(), datagen::SampleTauntFile(600.0)));
    CreateDeviceAndChannels();

    // In the sample run table, phrase 614 queues ten entries.
    ASSERT_EQ(QueueSpeechPhrase(614, 255), 1);
    EXPECT_EQ(SpeechQueuedCount(), 10) << "slot 108: entries 202..211";
    // At most 40 updates run, each moving the clock 110 ms past a 100 ms entry, and the queue
    // never grows.
    for (int32_t i = 0; i < 40 && SpeechQueuedCount() > 0; ++i) {
        const int32_t before = SpeechQueuedCount();
        UpdateSpeechStream();
        EXPECT_LE(SpeechQueuedCount(), before);
        g_SoundTestNow += 110;   // each entry lasts 100 ms
    }
    EXPECT_EQ(SpeechQueuedCount(), 0);
    EXPECT_EQ(SpeechCurrentPhrase(), -1);
    for (int32_t n = 0; n < datagen::SAMPLE_SPEECH_ENTRIES; ++n)
        EXPECT_EQ(ReadSpeechHeader(n, nullptr, nullptr), 1) << n;

    // dino0012.wav is found as prefix 2's taunt 12.
    EXPECT_EQ(TauntFileOverride(2, 12), 1);
    EXPECT_EQ(TauntIndexValid(786), 1);
    EXPECT_EQ(TauntIndexValid(787), 0);
    ASSERT_EQ(PlayCharacterTaunt(12, 5, 0, 0), 1);
    ASSERT_EQ(PlayMultiplayerSound(80), 1);
    // rapt accepts no taunt past 65. With no rapt file in this tree, taunt 65 plays bank entry
    // 704.
    ASSERT_EQ(PlayCharacterTaunt(80, 10, 0, 0), 0) << "rapt has 65";
    ASSERT_EQ(PlayCharacterTaunt(65, 10, 0, 0), 1);
    EXPECT_EQ(g_TauntPlayback.queue[2].entry, 704) << "rapt's last taunt from the bank";
    // Each update plays one of the three queued taunts, with 250 ms between them.
    for (int32_t i = 0; i < 3; ++i) {
        UpdateTauntPlayback();
        EXPECT_NE(g_TauntPlayback.buffer, nullptr) << i;
        EXPECT_EQ(g_TauntPlayback.count, 2 - i);
        g_SoundTestNow += 250;
    }
}

} // namespace
