// banks_test.cpp -- sample bank headers, capacities, strict RIFF entries, file reads, damaged
// forms and the effects bank's boxes and status line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/banks.h"
#include "audio_fixture.h"
#include "datagen/sound_writers.h"

namespace {

using datagen::SampleBankWriter;
using datagen::SampleEntryDamage;
using datagen::SampleEntryDesc;

// Ramp(5, 100) gives 100, 103, 106, 109, 112; each entry gets distinct values, so samples read
// from the wrong entry fail the comparison.
std::vector<int16_t> Ramp(int32_t n, int16_t start)
{
    std::vector<int16_t> v;
    for (int32_t i = 0; i < n; ++i)
        v.push_back(static_cast<int16_t>(start + i * 3));
    return v;
}

// The three entries differ in length (5, 9 and 2 samples) and rate, so a mix-up of sizes or
// formats between entries shows in any check.
SampleBankWriter ThreeRiffEntries(bool names)
{
    SampleBankWriter w;
    w.names = names;
    w.entries = {datagen::RiffEntry(Ramp(5, 100), 11025), datagen::RiffEntry(Ramp(9, -50), 22050),
                 datagen::RiffEntry(Ramp(2, 7), 11025)};
    w.entryNames = {"first", "second", "third"};
    return w;
}

// Reads from wherever the file position was left, so it checks the position a header read leaves
// as much as the data; bytes must be even.
std::vector<int16_t> ReadSamples(std::FILE* file, uint32_t bytes)
{
    std::vector<int16_t> v(bytes / 2);
    EXPECT_EQ(std::fread(v.data(), 1, bytes, file), bytes);
    return v;
}

std::vector<int16_t> SamplesAt(const uint8_t* p, uint32_t bytes)
{
    std::vector<int16_t> v(bytes / 2);
    std::memcpy(v.data(), p, bytes);
    return v;
}

// The search resumes one character past each match, so overlapping matches count too.
int32_t Count(const std::string& text, const std::string& piece)
{
    int32_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Filled by RecordStatus once a test installs it as the status sink; tests clear it first because
// it outlives each test.
std::vector<std::string> g_StatusLines;
void RecordStatus(const char* line) { g_StatusLines.push_back(line); }

class SampleBanks : public AudioFolder {};

TEST_F(SampleBanks, HeadersWithAndWithoutNamesFindTheDataArea)
{
    for (bool names : {true, false}) {
        datagen::SampleBankLayout layout;
        const SampleBankWriter w = ThreeRiffEntries(names);
        const std::string path = Write(names ? "named.11k" : "plain.11k", w.Build(&layout));

        ASSERT_EQ(OpenTauntBank(path.c_str()), 1);
        for (int32_t i = 0; i < 3; ++i) {
            WaveFormat format;
            uint32_t size = 0;
            ASSERT_EQ(ReadTauntHeader(i, &format, &size), 1) << i;
            // 44 is the length of the strict RIFF header (RIFF, fmt and data chunk heads), so the
            // next fread starts at the entry's first sample.
            EXPECT_EQ(std::ftell(TauntBankFile()), static_cast<long>(layout.entryStarts[i] + 44));
            EXPECT_EQ(size, w.entries[i].riffData.size());
            EXPECT_EQ(format.samplesPerSec, w.entries[i].rate);
            if (names) {
                EXPECT_STREQ(TauntName(i), w.entryNames[i].c_str());
            } else {
                EXPECT_EQ(TauntName(i), nullptr);
            }
        }

        ASSERT_EQ(OpenEffectsBank(path.c_str(), nullptr), 1);
        EXPECT_EQ(EffectsBankCount(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            WaveFormat format;
            uint32_t size = 0;
            const uint8_t* data = ParseRiffEntry(EffectsBankEntry(i), &format, &size);
            ASSERT_NE(data, nullptr) << i;
            std::vector<int16_t> expected(w.entries[i].riffData.size() / 2);
            std::memcpy(expected.data(), w.entries[i].riffData.data(), size);
            EXPECT_EQ(SamplesAt(data, size), expected);
        }
        // Indexes past the last entry or below zero answer an empty span rather than failing.
        EXPECT_TRUE(EffectsBankEntry(3).empty());
        EXPECT_TRUE(EffectsBankEntry(-1).empty());
    }
    // Neither header form may raise a message box.
    EXPECT_TRUE(plat::MessageBoxLog().empty());
}

// A 1500-character name keeps its first 1024; the correct name and header of entry 2 show the
// reader skipped the rest of the long one.
TEST_F(SampleBanks, NamesKeepTheirFirst1024Characters)
{
    SampleBankWriter w = ThreeRiffEntries(true);
    w.entryNames[1] = std::string(1500, 'n');
    ASSERT_EQ(OpenTauntBank(Write("taunts.11k", w.Build()).c_str()), 1);
    EXPECT_EQ(std::string(TauntName(1)), std::string(1024, 'n'));
    EXPECT_STREQ(TauntName(2), "third");
    // The format and size outputs may both be null.
    EXPECT_EQ(ReadTauntHeader(2, nullptr, nullptr), 1);
}

// Exactly 790 entries open silently; 791 open with one warning box, and entry 790 is dropped.
TEST_F(SampleBanks, TauntBankKeepsAtMost790Entries)
{
    ASSERT_EQ(OpenTauntBank(Write("t790.11k", datagen::ManyRiffEntries(790, true).Build()).c_str()),
              1);
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    EXPECT_EQ(TauntIndexValid(789), 1);
    EXPECT_EQ(TauntIndexValid(790), 0);

    datagen::SampleBankLayout layout;
    const std::string path = Write("t791.11k", datagen::ManyRiffEntries(791, true).Build(&layout));
    ASSERT_EQ(OpenTauntBank(path.c_str()), 1);
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0].text,
              "Maximum number of taunts have been exceeded;\nonly first 790 taunts will be loaded");
    EXPECT_EQ(TauntIndexValid(789), 1);
    EXPECT_EQ(TauntIndexValid(790), 0);
    EXPECT_EQ(TauntName(790), nullptr);
    EXPECT_STREQ(TauntName(789), "taunt789");
    // The table rows and names left out were read past: the data area is where it should be.
    WaveFormat format;
    uint32_t size = 0;
    ASSERT_EQ(ReadTauntHeader(789, &format, &size), 1);
    EXPECT_EQ(std::ftell(TauntBankFile()), static_cast<long>(layout.entryStarts[789] + 44));
    // ManyRiffEntries' entry 789 holds the pair {789, -789}, so this ties the read to that entry's
    // own data.
    EXPECT_EQ(ReadSamples(TauntBankFile(), size), (std::vector<int16_t>{789, -789}));
    EXPECT_EQ(ReadTauntHeader(790, &format, &size), 0);
}

// The speech bank reports its 256-entry limit on stderr only, never in a box.
TEST_F(SampleBanks, SpeechBankKeepsAtMost256Entries)
{
    testing::internal::CaptureStderr();
    ASSERT_EQ(OpenSpeechBank(Write("q5spch.11k", datagen::ManyRiffEntries(257, false).Build()).c_str()),
              1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("only the first 256"), std::string::npos);
    WaveFormat format;
    uint32_t size = 0;
    ASSERT_EQ(ReadSpeechHeader(255, &format, &size), 1);
    EXPECT_EQ(ReadSamples(SpeechBankFile(), size), (std::vector<int16_t>{255, -255}));
    EXPECT_EQ(ReadSpeechHeader(256, &format, &size), 0);
    EXPECT_EQ(ReadSpeechHeader(-1, &format, &size), 0);
    EXPECT_TRUE(plat::MessageBoxLog().empty());
}

// The effects bank's limit of 950 is reported on stderr, and the count is cut to it.
TEST_F(SampleBanks, EffectsBankKeepsAtMost950Entries)
{
    testing::internal::CaptureStderr();
    ASSERT_EQ(OpenEffectsBank(Write("q5snd.11k", datagen::ManyRiffEntries(951, true).Build()).c_str(),
                              nullptr),
              1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("only the first 950"), std::string::npos);
    EXPECT_EQ(EffectsBankCount(), 950);
    EXPECT_FALSE(EffectsBankEntry(949).empty());
    EXPECT_TRUE(EffectsBankEntry(950).empty());
}

// The order goes back and repeats, so each header read must seek to its own entry rather than read
// on from where the last one stopped.
TEST_F(SampleBanks, TauntReadsInARowEachAnswerTheirOwnEntry)
{
    const SampleBankWriter w = ThreeRiffEntries(true);
    ASSERT_EQ(OpenTauntBank(Write("taunts.11k", w.Build()).c_str()), 1);
    const int32_t order[] = {2, 1, 1, 0, 2};
    for (int32_t n : order) {
        uint32_t size = 0;
        ASSERT_EQ(ReadTauntHeader(n, nullptr, &size), 1) << n;
        std::vector<int16_t> expected(w.entries[n].riffData.size() / 2);
        std::memcpy(expected.data(), w.entries[n].riffData.data(), size);
        EXPECT_EQ(ReadSamples(TauntBankFile(), size), expected) << n;
    }
}

// Each damaged form is checked four ways: parsing the entry's bytes, the effects bank, the taunt
// bank and a lone wave file, and every reader must agree.
TEST_F(SampleBanks, RiffEntriesFollowTheStrictLayoutOnly)
{
    struct Case {
        SampleEntryDamage damage;
        bool accepted;
    };
    const Case cases[] = {
        {SampleEntryDamage::None, true},           {SampleEntryDamage::FmtSize18, false},
        {SampleEntryDamage::ListBeforeData, false}, {SampleEntryDamage::BadMagic, false},
        {SampleEntryDamage::TruncatedData, false},
    };
    for (const Case& c : cases) {
        SampleBankWriter w;
        w.entries = {datagen::RiffEntry(Ramp(4, 1), 11025)};
        w.entries[0].damage = c.damage;
        datagen::SampleBankLayout layout;
        const datagen::Bytes bytes = w.Build(&layout);
        const std::span<const uint8_t> entry(bytes.data() + layout.entryStarts[0],
                                             bytes.size() - layout.entryStarts[0]);
        EXPECT_EQ(ParseRiffEntry(entry, nullptr, nullptr) != nullptr, c.accepted);

        const std::string path = Write("bank.11k", bytes);
        // The refusal messages go to stderr; capturing keeps them out of the test output and they
        // are thrown away.
        testing::internal::CaptureStderr();
        ASSERT_EQ(OpenEffectsBank(path.c_str(), nullptr), 1);
        EXPECT_EQ(EffectsBankEntry(0).empty(), !c.accepted);
        ASSERT_EQ(OpenTauntBank(path.c_str()), 1);
        EXPECT_EQ(ReadTauntHeader(0, nullptr, nullptr), c.accepted ? 1 : 0);
        testing::internal::GetCapturedStderr();

        // A lone wave file is checked from its current position.
        const datagen::Bytes wave(entry.begin(), entry.end());
        // The lone file starts at the entry itself, so an accepted header leaves the position at
        // 44.
        std::FILE* file = std::fopen(Write("lone.wav", wave).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        uint32_t size = 0;
        EXPECT_EQ(ReadRiffHeader(file, nullptr, &size), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(std::ftell(file), 44);
        }
        std::fclose(file);
    }
    // Too short to hold a header at all.
    const uint8_t few[10] = {'R', 'I', 'F', 'F'};
    // Ten bytes, fewer than the 44 a header needs, even though the magic is right.
    EXPECT_EQ(ParseRiffEntry(std::span<const uint8_t>(few, sizeof few), nullptr, nullptr), nullptr);
    // A null file answers 0.
    EXPECT_EQ(ReadRiffHeader(nullptr, nullptr, nullptr), 0);
}

TEST_F(SampleBanks, DamagedEntriesAreNoneAndReportedOnce)
{
    // Each coded entry starts as the same whole 4-bit, one-word entry of 6 samples, and the lambda
    // breaks one field.
    auto coded = [](void (*edit)(SampleEntryDesc&)) {
        SampleEntryDesc e = datagen::CodedEntryFromWords(4, 1, 6, {0x00000000u}, 11025);
        edit(e);
        return e;
    };
    SampleBankWriter w;
    // Entries 0 and 1 are whole; entries 2 to 10 each carry one damage, the last being a RIFF
    // entry whose offset points past the end.
    w.entries = {
        datagen::RiffEntry(Ramp(3, 0), 11025),
        coded([](SampleEntryDesc&) {}),
        coded([](SampleEntryDesc& e) { e.damage = SampleEntryDamage::BadMagic; }),
        coded([](SampleEntryDesc& e) { e.samplesPerBlock = 7; }),
        coded([](SampleEntryDesc& e) { e.bytesPerBlock = 6; }),
        coded([](SampleEntryDesc& e) { e.bytesPerBlock = 0xFFFFFFFCu; }),
        coded([](SampleEntryDesc& e) { e.sampleCount = 0; }),
        coded([](SampleEntryDesc& e) { e.damage = SampleEntryDamage::TruncatedData; }),
        coded([](SampleEntryDesc& e) { e.damage = SampleEntryDamage::OffsetPastEnd; }),
        coded([](SampleEntryDesc& e) {
            e.codeBits = 2;   // a 2-bit block of one word holds 12 samples, not 6
            e.samplesPerBlock = 6;
        }),
        datagen::RiffEntry(Ramp(3, 0), 11025),
    };
    w.entries.back().damage = SampleEntryDamage::OffsetPastEnd;
    ASSERT_EQ(OpenEffectsBank(Write("q5snd.11c", w.Build()).c_str(), nullptr), 1);
    ASSERT_EQ(EffectsBankCount(), 11);
    EXPECT_FALSE(EffectsBankEntry(0).empty());
    EXPECT_FALSE(EffectsBankEntry(1).empty());
    EXPECT_NE(GetEffectSample(1, nullptr, nullptr), nullptr);
    testing::internal::CaptureStderr();
    // Two rounds over the damaged entries: the count below then shows each is reported once, not
    // on every use.
    for (int32_t round = 0; round < 2; ++round) {
        for (int32_t n = 2; n < 11; ++n) {
            EXPECT_TRUE(EffectsBankEntry(n).empty()) << n;
            EXPECT_EQ(GetEffectSample(n, nullptr, nullptr), nullptr) << n;
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (int32_t n = 2; n < 11; ++n)
        EXPECT_EQ(Count(log, "entry " + std::to_string(n) + " is not played"), 1) << n;
    // GetEffectSample decodes coded entries only, so even a whole RIFF entry answers null.
    EXPECT_EQ(GetEffectSample(0, nullptr, nullptr), nullptr) << "a RIFF entry is not coded";

    // The same damage in a file bank.
    SampleBankWriter t = ThreeRiffEntries(true);
    // In the speech bank entry 2 is read twice yet reported once, so two reports in all.
    t.entries[1].damage = SampleEntryDamage::OffsetPastEnd;
    t.entries[2].damage = SampleEntryDamage::TruncatedData;
    ASSERT_EQ(OpenSpeechBank(Write("q5spch.11k", t.Build()).c_str()), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadSpeechHeader(0, nullptr, nullptr), 1);
    EXPECT_EQ(ReadSpeechHeader(1, nullptr, nullptr), 0);
    EXPECT_EQ(ReadSpeechHeader(2, nullptr, nullptr), 0);
    EXPECT_EQ(ReadSpeechHeader(2, nullptr, nullptr), 0);
    EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), "is not played"), 2);
}

TEST_F(SampleBanks, DamagedHeadersFailTheOpen)
{
    datagen::SampleBankLayout layout;
    const SampleBankWriter good = ThreeRiffEntries(true);
    // Built only to learn dataBase, the offset where the entries begin after the table and names.
    good.Build(&layout);
    struct Case {
        const char* what;
        SampleBankWriter writer;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, void (*edit)(SampleBankWriter&, size_t)) {
        SampleBankWriter w = ThreeRiffEntries(true);
        edit(w, layout.dataBase);
        cases.push_back({what, w});
    };
    add("empty header", [](SampleBankWriter& w, size_t) { w.cutTo = 6; });
    add("cut in the table", [](SampleBankWriter& w, size_t) { w.cutTo = 20; });
    add("no names flag", [](SampleBankWriter& w, size_t) { w.cutTo = 32; });
    add("last name has no end", [](SampleBankWriter& w, size_t base) { w.cutTo = base - 1; });
    // An entry count far larger than the file could hold; the next case uses the largest 32-bit
    // count.
    add("N beyond the file", [](SampleBankWriter& w, size_t) { w.countOverride = 100000; });
    add("N far beyond", [](SampleBankWriter& w, size_t) { w.countOverride = 0xFFFFFFFFu; });
    for (const Case& c : cases) {
        const std::string path = Write("bad.11k", c.writer.Build());
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenTauntBank(path.c_str()), 0) << c.what;
        EXPECT_EQ(TauntIndexValid(0), 0) << c.what;
        EXPECT_EQ(TauntBankFile(), nullptr) << c.what;
        EXPECT_EQ(OpenSpeechBank(path.c_str()), 0) << c.what;
        // Clearing here leaves only the effects bank's box to be counted: it must show exactly
        // one, the fatal one.
        plat::MessageBoxClearLog();
        EXPECT_EQ(OpenEffectsBank(path.c_str(), nullptr), 0) << c.what;
        EXPECT_EQ(EffectsBankCount(), 0) << c.what;
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(plat::MessageBoxLog().size(), 1u) << c.what;
        EXPECT_EQ(plat::MessageBoxLog()[0].text,
                  "Unable to open " + path + "\n\nApplication Terminating.");
    }
    // A bank of no entries is whole and empty.
    SampleBankWriter none;
    // A header of zero entries opens, but has no valid index.
    EXPECT_EQ(OpenTauntBank(Write("none.11k", none.Build()).c_str()), 1);
    EXPECT_EQ(TauntIndexValid(0), 0);
}

TEST_F(SampleBanks, EveryCutOfABankAnswersOnlyWholeEntries)
{
    SampleBankWriter w;
    w.entries = {datagen::RiffEntry(Ramp(6, 3), 11025),
                 datagen::CodedEntryFromWords(2, 2, 50, {0x1234u, 0x5678u, 0x9Au, 0xBCu}, 11025),
                 datagen::RiffEntry(Ramp(3, 9), 22050)};
    datagen::SampleBankLayout layout;
    const datagen::Bytes whole = w.Build(&layout);
    // Every prefix of the bank, from the empty file to the whole one.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string path = Write("cut.11c", {whole.begin(), whole.begin() + cut});
        testing::internal::CaptureStderr();
        plat::MessageBoxClearLog();
        const int32_t opened = OpenEffectsBank(path.c_str(), nullptr);
        const int32_t tauntOpened = OpenTauntBank(path.c_str());
        testing::internal::GetCapturedStderr();
        // A cut inside the header fails every open; only the empty file opens as an effects bank,
        // with its mapping box and no entries.
        if (cut < layout.dataBase) {
            EXPECT_EQ(tauntOpened, 0) << cut;
            EXPECT_EQ(EffectsBankCount(), 0) << cut;
            EXPECT_EQ(opened, cut == 0 ? 1 : 0) << cut << ": an empty file cannot be mapped";
            continue;
        }
        ASSERT_EQ(opened, 1) << cut;
        ASSERT_EQ(tauntOpened, 1) << cut;
        // Empties the cache so entry 1 is decoded from this cut's bytes, not answered from a slot
        // an earlier, longer cut filled.
        SampleCacheReset(0);
        for (int32_t n = 0; n < 3; ++n) {
            // An entry ends where the next begins, the last at layout.end; e.g. entry 0 counts as
            // whole once cut reaches entryStarts[1].
            const size_t end = n + 1 < 3 ? layout.entryStarts[n + 1] : layout.end;
            const bool whole = end <= cut;
            testing::internal::CaptureStderr();
            EXPECT_EQ(!EffectsBankEntry(n).empty(), whole) << "cut " << cut << " entry " << n;
            // Entry 1 is the coded one, so it is checked by decoding; the RIFF entries through the
            // taunt header reader.
            if (n == 1) {
                EXPECT_EQ(GetEffectSample(n, nullptr, nullptr) != nullptr, whole) << cut;
            } else {
                EXPECT_EQ(ReadTauntHeader(n, nullptr, nullptr), whole ? 1 : 0) << cut;
            }
            testing::internal::GetCapturedStderr();
        }
    }
}

TEST_F(SampleBanks, MissingEffectsBankShowsTheFatalBox)
{
    // The box must record the owner window handed to the open.
    auto* owner = reinterpret_cast<plat::Window*>(0x4000);
    const std::string path = (m_Root / "data" / "q5snd.22c").string();
    EXPECT_EQ(OpenEffectsBank(path.c_str(), owner), 0);
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0].text,
              "Unable to open " + path + "\n\nApplication Terminating.");
    EXPECT_EQ(plat::MessageBoxLog()[0].title, "Error");
    EXPECT_EQ(plat::MessageBoxLog()[0].owner, owner);
    // The same missing file fails the taunt and speech opens without adding a box.
    EXPECT_EQ(OpenTauntBank(path.c_str()), 0);
    EXPECT_EQ(OpenSpeechBank(path.c_str()), 0);
    EXPECT_EQ(plat::MessageBoxLog().size(), 1u) << "taunt and speech banks fail quietly";
}

TEST_F(SampleBanks, UnmappableEffectsBankLeavesItEmpty)
{
    // An empty file still opens (answer 1), but with a mapping error box and no entries.
    const std::string path = Write("q5snd.11k", {});
    EXPECT_EQ(OpenEffectsBank(path.c_str(), nullptr), 1);
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(plat::MessageBoxLog()[0].text,
              "CreateFileMapping() failed.\n\n" + path + " cannot be mapped: it is empty or not a readable file.");
    EXPECT_EQ(plat::MessageBoxLog()[0].title, "Error");
    EXPECT_EQ(EffectsBankCount(), 0);
    EXPECT_TRUE(EffectsBankEntry(0).empty());
    EXPECT_EQ(GetEffectSample(0, nullptr, nullptr), nullptr);
}

// A bank longer than any bank (a 3 GB one was once mapped and every page of it read in) is
// refused by name before any of it is read: the effects bank with a warning box, the start going
// on without its sounds; the taunt and speech banks on stderr, staying silent.
TEST_F(SampleBanks, ABankLongerThanAnyBankIsRefusedByNameUnread)
{
    // Two lengths: one byte past SOUND_BANK_MAX_BYTES, and 3 << 30 = 3221225472 bytes.
    for (const uint64_t bytes : {SOUND_BANK_MAX_BYTES + 1, uint64_t{3} << 30}) {
        SCOPED_TRACE(bytes);
        plat::MessageBoxClearLog();
        const std::string path = Write("q5snd.22c", ThreeRiffEntries(true).Build());
        std::filesystem::resize_file(path, bytes);   // sparse: a good header, then zeros
        const std::string size = std::to_string(bytes);
        const std::string bound = std::to_string(SOUND_BANK_MAX_BYTES);
        EXPECT_EQ(OpenEffectsBank(path.c_str(), nullptr), 1);
        ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
        EXPECT_EQ(plat::MessageBoxLog()[0].text,
                  path + " is " + size + " bytes, longer than a sound bank can be (at most " + bound +
                      "): its sounds are not played.");
        EXPECT_EQ(EffectsBankCount(), 0);
        EXPECT_TRUE(EffectsBankEntry(0).empty());

        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenTauntBank(path.c_str()), 0);
        EXPECT_EQ(OpenSpeechBank(path.c_str()), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        // The taunt and speech opens each print this exact line once, so it appears twice.
        EXPECT_EQ(Count(log, "Sound bank \"" + path + "\": " + size +
                                 " bytes, longer than a sound bank can be (at most " + bound +
                                 "); it is not used\n"),
                  2) << log;
        EXPECT_EQ(TauntBankFile(), nullptr);
        EXPECT_EQ(SpeechBankFile(), nullptr);
        // Closes the banks so the next round's open starts from nothing.
        SoundBanksClose();
    }
}

TEST_F(SampleBanks, LoadingLineGainsDotsWhileThePagesAreTouched)
{
    g_StatusLines.clear();
    SetSoundStatusSink(RecordStatus);

    SampleBankWriter small = ThreeRiffEntries(true);
    ASSERT_EQ(OpenEffectsBank(Write("small.11k", small.Build()).c_str(), nullptr), 1);
    // A bank this small gets only the opening line and the closing one, no dots.
    EXPECT_EQ(g_StatusLines,
              (std::vector<std::string>{"Loading Sound File...", "Loading Sound File...done."}));

    // 200 pages: (200 - 16) / 33 = 5, so a dot every 5 of the 184 touched pages.
    SampleBankWriter big;
    // 2048 * 200 samples of 2 bytes are 819200 bytes, 200 pages of 4096; the resize makes the file
    // exactly those 200 pages.
    big.entries = {datagen::RiffEntry(std::vector<int16_t>(2048 * 200, 1), 11025)};
    datagen::Bytes bytes = big.Build();
    bytes.resize(200 * 4096);
    g_StatusLines.clear();
    ASSERT_EQ(OpenEffectsBank(Write("big.11k", bytes).c_str(), nullptr), 1);
    // 184 / 5 = 36 whole steps, so the opening line, 36 lines each one dot longer, and the done
    // line: 38.
    ASSERT_EQ(g_StatusLines.size(), 1u + 36u + 1u);
    EXPECT_EQ(g_StatusLines.front(), "Loading Sound File...");
    EXPECT_EQ(g_StatusLines[1], "Loading Sound File....");
    EXPECT_EQ(g_StatusLines.back(), "Loading Sound File..." + std::string(36, '.') + "done.");
}

TEST_F(SampleBanks, TouchingAShortViewReadsNothing)
{
    g_StatusLines.clear();
    SetSoundStatusSink(RecordStatus);
    // Nothing is read: a null view of up to 16 pages would fault if it were.
    TouchMappedPages(nullptr, 16 * 4096, true);
    const std::vector<uint8_t> view(16 * 4096 + 1, 0);
    TouchMappedPages(view.data(), view.size(), true);   // one page, no dots: quotient 0
    // A view shorter than one page touches nothing and adds no line.
    TouchMappedPages(view.data(), 100, true);
    EXPECT_TRUE(g_StatusLines.empty());
}

} // namespace
