// banks.cpp -- sample bank headers, entry checks, the effects-bank mapping with its progress
// line, taunt and speech bank files, and the decoded-sample cache.
#include "audio/banks.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/decoder.h"
#include "base/bytes.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messagebox.h"

namespace {

// Pages are touched at this stride; the host's page is 4 KB.
constexpr size_t TOUCH_PAGE_BYTES = 4096;
// The touching loop starts this many pages in and reads each page both at its offset and this many
// pages before it, so a bank of 64 KB or less is not touched at all.
constexpr size_t TOUCH_LEAD_PAGES = 16;
// A dot is appended every (length - lead) / (33 × 4096) pages. For example, a bank of 65,536 +
// 1,351,680 bytes gives a dot every 10 pages over 330 pages: 33 dots.
constexpr size_t TOUCH_DOT_SPAN = 33;   // about 33 dots for a whole bank
// Text past 159 characters is cut off, both when set and when appended.
constexpr size_t BANK_STATUS_LINE_SIZE = 160;

// ---- Status line ----------------------------------------------------------------------------

void SilentSink(const char*) {}

// Receives the whole line after every change. SetSoundStatusSink(nullptr) puts this silent default
// back.
SoundStatusSink s_StatusSink = SilentSink;
char s_StatusLine[BANK_STATUS_LINE_SIZE] = {};

// Replaces the line, then hands the whole new line to the sink.
void StatusSet(const char* text)
{
    std::snprintf(s_StatusLine, sizeof s_StatusLine, "%s", text);
    s_StatusSink(s_StatusLine);
}

// Writes at the line's current end. Once the line is full, the room left is one byte, so only the
// terminator is written and the line stays as it was.
void StatusAppend(const char* text)
{
    const size_t used = std::strlen(s_StatusLine);
    std::snprintf(s_StatusLine + used, sizeof s_StatusLine - used, "%s", text);
    s_StatusSink(s_StatusLine);
}

// ---- Bank state -----------------------------------------------------------------------------

struct Bank {
    // An oversized or unmappable effects bank is marked open with a count of 0, so every entry
    // then reads as none.
    bool open = false;
    int32_t count = 0;                 // entries kept (at most the capacity)
    std::vector<uint32_t> offsets;     // from the data area
    std::vector<std::string> names;    // empty when the bank stores none
    uint64_t dataBase = 0;             // offset of the data area in the file
    // Entry positions must lie below this, and coded and RIFF checks measure the bytes from an
    // entry to this end.
    uint64_t length = 0;               // file length
    std::FILE* file = nullptr;         // taunt and speech banks stay open
    // One byte per kept entry. InstallHeader zeroes it, so a reopened bank reports again.
    std::vector<uint8_t> reported;     // a bad entry is reported once
};

Bank s_Effects;
Bank s_Taunts;
Bank s_Speech;
// Points into the mapping or into the caller's bytes. Those bytes must stay valid while the bank
// is open.
const uint8_t* s_EffectsView = nullptr;   // the whole mapped effects bank
plat::MappedFile s_EffectsMapping;          // removed when the bank is closed or replaced

// Resetting to a fresh Bank also drops the names, offsets and report flags, so a closed bank
// answers count 0.
void CloseBank(Bank& bank)
{
    if (bank.file)
        std::fclose(bank.file);
    bank = Bank{};
}

// The mapping is held outside the Bank record, so it is removed here separately.
void CloseEffectsBank()
{
    CloseBank(s_Effects);
    s_EffectsView = nullptr;
    plat::UnmapFile(s_EffectsMapping);
}

// Out-of-range entries are ignored, and each entry is logged at most once per opening.
void ReportBadEntry(Bank& bank, const char* label, int32_t n, const char* what)
{
    if (n < 0 || n >= bank.count || bank.reported[static_cast<size_t>(n)])
        return;
    bank.reported[static_cast<size_t>(n)] = 1;
    std::fprintf(stderr, "%s bank: entry %d is not played: %s\n", label, n, what);
}

// ---- Header reading -------------------------------------------------------------------------

// Sequential reads of a bank header from the mapped bytes or from an open file.
class HeaderSource {
public:
    // Reads from the span; the length is the span's size.
    explicit HeaderSource(std::span<const uint8_t> bytes) : m_Bytes(bytes), m_Length(bytes.size())
    {
    }
    // Reads start at the file's current position, which must be 0. OpenFileBank seeks there before
    // building this.
    HeaderSource(std::FILE* file, uint64_t length) : m_File(file), m_Length(length) {}

    uint64_t Pos() const { return m_Pos; }
    uint64_t Length() const { return m_Length; }
    // Written as a subtraction so that pos + n cannot wrap. It relies on m_Pos never passing
    // m_Length, which every reader keeps.
    bool Has(uint64_t n) const { return n <= m_Length - m_Pos; }

    // On a short read it answers false and leaves the position where it was.
    bool U32(uint32_t& out)
    {
        uint8_t b[4];
        if (!Has(4))
            return false;
        if (m_File) {
            if (std::fread(b, 1, 4, m_File) != 4)
                return false;
        } else {
            std::memcpy(b, m_Bytes.data() + m_Pos, 4);
        }
        m_Pos += 4;
        out = ReadU32(b);
        return true;
    }

    bool Skip(uint64_t n)
    {
        if (!Has(n))
            return false;
        // The file is sought to the absolute target rather than relatively, so file and span
        // readers keep the same position.
        if (m_File && std::fseek(m_File, static_cast<long>(m_Pos + n), SEEK_SET) != 0)
            return false;
        m_Pos += n;
        return true;
    }

    // The next byte, or -1 at the end.
    int Byte()
    {
        if (!Has(1))
            return -1;
        // A failed fgetc does not advance the position and reads as -1.
        int c = m_File ? std::fgetc(m_File) : m_Bytes[m_Pos];
        if (c != EOF)
            ++m_Pos;
        return c == EOF ? -1 : c;
    }

private:
    std::span<const uint8_t> m_Bytes;
    std::FILE* m_File = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Pos = 0;
};

struct BankHeader {
    // N as stored in the file. It can exceed the offsets kept, and callers compare it with the
    // capacity to warn.
    uint32_t storedCount = 0;
    std::vector<uint32_t> offsets;
    std::vector<std::string> names;
    uint64_t dataBase = 0;
};

// Reads N, the table, the names flag and the names; keeps at most capacity entries (the rest
// are read past). False, with a log line, when a part does not lie inside the file.
bool ReadBankHeader(HeaderSource& in, int32_t capacity, const char* path, BankHeader& out)
{
    uint32_t count = 0;
    uint32_t unused = 0;
    // The header opens with N and a word that is read past.
    if (!in.U32(count) || !in.U32(unused)) {
        std::fprintf(stderr, "Sound bank \"%s\": header missing\n", path);
        return false;
    }
    // The whole table (8 bytes per entry) plus the 4-byte names flag must lie inside the file
    // before any entry is read. This is computed in 64 bits so a large N cannot wrap; for N = 3,
    // 28 bytes must remain.
    if (!in.Has(static_cast<uint64_t>(count) * 8 + 4)) {
        std::fprintf(stderr, "Sound bank \"%s\": table of %u entries runs past the end\n", path,
                     count);
        return false;
    }
    out.storedCount = count;
    const uint32_t limit = static_cast<uint32_t>(capacity);
    const uint32_t keep = count > limit ? limit : count;
    out.offsets.resize(keep);
    for (uint32_t i = 0; i < keep; ++i) {
        uint32_t size = 0;
        // Each entry is an offset and a size word; the size is discarded, and callers check entry
        // lengths from the file end instead.
        if (!in.U32(out.offsets[i]) || !in.U32(size))
            return false;
    }
    uint32_t namesFlag = 0;
    // The entries past the capacity are stepped over, 8 bytes each.
    if (!in.Skip(static_cast<uint64_t>(count - keep) * 8) || !in.U32(namesFlag))
        return false;
    if (namesFlag != 0) {
        out.names.resize(keep);
        // Every one of the N zero-terminated names is consumed, but only the first kept ones are
        // stored, each cut to BANK_NAME_MAX characters.
        for (uint32_t i = 0; i < count; ++i) {
            std::string* name = i < keep ? &out.names[i] : nullptr;
            for (;;) {
                const int c = in.Byte();
                if (c < 0) {
                    std::fprintf(stderr, "Sound bank \"%s\": name %u has no end\n", path, i);
                    return false;
                }
                if (c == 0)
                    break;
                if (name && name->size() < static_cast<size_t>(BANK_NAME_MAX))
                    *name += static_cast<char>(c);
            }
        }
    }
    // Offsets in the table count from this position, just after the header.
    out.dataBase = in.Pos();
    return out.dataBase <= in.Length();
}

void InstallHeader(Bank& bank, BankHeader& header, uint64_t length)
{
    bank.open = true;
    bank.count = static_cast<int32_t>(header.offsets.size());
    // The vectors are moved out of the header, but storedCount stays, so OpenTauntBank and
    // OpenSpeechBank can still compare it afterwards.
    bank.offsets = std::move(header.offsets);
    bank.names = std::move(header.names);
    bank.dataBase = header.dataBase;
    bank.length = length;
    bank.reported.assign(static_cast<size_t>(bank.count), 0);
}

// Opens a taunt or speech bank file and reads its header; the file stays open.
bool OpenFileBank(Bank& bank, const char* path, int32_t capacity, BankHeader& header)
{
    // The bank is closed first, so any failure below leaves it closed.
    CloseBank(bank);
    if (!path)
        return false;
    std::FILE* file = std::fopen(plat::ResolvePath(path).c_str(), "rb");
    if (!file)
        return false;
    // The length comes from seeking to the end. A failed seek or tell refuses the file.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    // An oversized file is refused before any header byte is read.
    if (static_cast<uint64_t>(length) > SOUND_BANK_MAX_BYTES) {
        std::fclose(file);
        std::fprintf(stderr, "Sound bank \"%s\": %ld bytes, longer than a sound bank can be (at "
                     "most %llu); it is not used\n", path, length,
                     static_cast<unsigned long long>(SOUND_BANK_MAX_BYTES));
        return false;
    }
    HeaderSource in(file, static_cast<uint64_t>(length));
    if (!ReadBankHeader(in, capacity, path, header)) {
        std::fclose(file);
        return false;
    }
    InstallHeader(bank, header, static_cast<uint64_t>(length));
    // The bank now owns the open file, and CloseBank closes it.
    bank.file = file;
    return true;
}

// ---- Entries --------------------------------------------------------------------------------

// Position of entry n in the file, or false when n is outside the count or the entry lies past
// the end.
bool EntryPosition(const Bank& bank, int32_t n, uint64_t& pos)
{
    if (!bank.open || n < 0 || n >= bank.count)
        return false;
    // Only the entry's start is checked here. Its length is checked by CheckCodedEntry,
    // ParseRiffEntry or ReadRiffHeader.
    pos = bank.dataBase + bank.offsets[static_cast<size_t>(n)];
    return pos < bank.length;
}

struct CodedEntry {
    uint32_t sampleCount = 0;
    uint32_t rate = 0;
    uint16_t codeBits = 0;
    uint32_t wordsPerBlock = 0;
    uint32_t samplesPerBlock = 0;
    uint32_t blocks = 0;
};

// Checks a coded entry's header against its width and the bytes that hold it; null when it
// passes, else what is wrong.
const char* CheckCodedEntry(std::span<const uint8_t> entry, CodedEntry& out)
{
    // The header's fields are read at byte offsets 4, 8, 62, 64 and 68, so all SAMPLE_HEADER_BYTES
    // must be present.
    if (entry.size() < static_cast<size_t>(SAMPLE_HEADER_BYTES))
        return "coded header runs past the end";
    const uint8_t* h = entry.data();
    if (static_cast<int32_t>(ReadU32(h)) != SAMPLE_CODED_MARK)
        return "not a coded entry";
    out.sampleCount = ReadU32(h + 4);
    out.rate = ReadU32(h + 8);
    out.codeBits = ReadU16(h + 62);
    const int16_t blockSamples = static_cast<int16_t>(ReadU16(h + 64));
    const uint32_t blockBytes = ReadU32(h + 68);
    // The block size must be a positive multiple of 4 that fits in 31 bits.
    if (blockBytes == 0 || blockBytes % 4 != 0 || blockBytes > 0x7FFFFFFFu)
        return "bytes per block not a positive multiple of 4";
    out.wordsPerBlock = blockBytes / 4;
    // Every width decodes at least one sample per word, so a block of more words than the
    // 16-bit samples-per-block field can count never matches it; refused first, its sample
    // count cannot wrap 32 bits and pass as a small block.
    if (out.wordsPerBlock > 0x7FFFu)
        return "samples per block disagree with the code width";
    out.samplesPerBlock = SamplesPerBlock(CodeWidthOf(out.codeBits), out.wordsPerBlock);
    // The stored samples-per-block must be positive and equal the value derived from the code
    // width and word count.
    if (blockSamples <= 0 || static_cast<uint32_t>(blockSamples) != out.samplesPerBlock)
        return "samples per block disagree with the code width";
    if (out.sampleCount == 0 || out.sampleCount > 0x7FFFFFFFu)
        return "sample count outside 1..2^31-1";
    // This is the number of blocks rounded up: 1,000 samples at 64 per block gives 999 / 64 + 1 =
    // 16 blocks.
    out.blocks = (out.sampleCount - 1) / out.samplesPerBlock + 1;
    // Computed in 64 bits; every block must fit in the bytes after the header.
    const uint64_t coded = static_cast<uint64_t>(out.blocks) * blockBytes;
    if (coded > entry.size() - static_cast<size_t>(SAMPLE_HEADER_BYTES))
        return "coded data runs past the end";
    return nullptr;
}

// ---- Decoded-sample cache -------------------------------------------------------------------

struct SampleCacheSlot {
    WaveFormat format;
    int16_t* pcm = nullptr;
    int32_t index = -1;          // effects-bank entry, -1 none
    // The played size is sample count × 2. The buffer can be larger because the last block is
    // decoded whole.
    int64_t byteCount = -1;
    // Empty slots keep 0, so eviction picks them before any used slot.
    uint64_t lastUse = 0;        // host milliseconds; 0 for an empty slot
    uint32_t useCount = 0;
    uint64_t capacity = 0;       // bytes allocated
};

SampleCacheSlot s_Slots[SAMPLE_CACHE_SLOTS];
int32_t s_CacheReady = 0;

void AnswerSlot(const SampleCacheSlot& slot, WaveFormat* format, uint32_t* size)
{
    if (format)
        *format = slot.format;
    if (size)
        *size = static_cast<uint32_t>(slot.byteCount);
}

// Reads the effects bank's header from its whole bytes and makes them the bank; false when the
// header does not fit them.
bool InstallEffectsBank(std::span<const uint8_t> bytes, const char* shown, bool showProgress)
{
    HeaderSource in(bytes);
    BankHeader header;
    if (!ReadBankHeader(in, EFFECTS_BANK_CAPACITY, shown, header))
        return false;
    // The extra entries were already read past; this only logs.
    if (header.storedCount > static_cast<uint32_t>(EFFECTS_BANK_CAPACITY))
        std::fprintf(stderr, "Effects bank \"%s\": %u entries, only the first %d are used\n",
                     shown, header.storedCount, EFFECTS_BANK_CAPACITY);
    // The line shows "Loading Sound File...", then dots while pages are read in, then "done.".
    if (showProgress) {
        StatusSet("Loading Sound File...");
        TouchMappedPages(bytes.data(), bytes.size(), true);
        StatusAppend("done.");
    }
    InstallHeader(s_Effects, header, bytes.size());
    s_EffectsView = bytes.data();
    return true;
}

} // namespace

void SetSoundStatusSink(SoundStatusSink sink)
{
    s_StatusSink = sink ? sink : SilentSink;
}

// Answers 0 only when the file cannot be opened or its header does not fit. For an oversized or
// unmappable file it warns and answers 1, with the bank open but empty.
int32_t OpenEffectsBank(const char* path, plat::Window* launcherWindow)
{
    const char* shown = path ? path : "";
    // The slots name entries by index in the old bank, so they are emptied; their buffers are kept
    // for reuse.
    if (s_Effects.open)
        SampleCacheReset(0);   // cached samples belong to the bank being replaced
    CloseEffectsBank();

    char text[512];
    // The same terminating message serves the open failure and the header failure below.
    std::snprintf(text, sizeof text, "Unable to open %s\n\nApplication Terminating.", shown);
    // A file longer than any bank is refused before a page of it is mapped or read; the start-up
    // goes on without its sounds, as after a failed mapping.
    uint64_t bytes = 0;
    // When the size cannot be read, the mapping below decides instead.
    if (path && plat::FileSizeOf(plat::ResolvePath(path), bytes) && bytes > SOUND_BANK_MAX_BYTES) {
        char tooLong[512];
        std::snprintf(tooLong, sizeof tooLong,
                      "%s is %llu bytes, longer than a sound bank can be (at most %llu): its "
                      "sounds are not played.", shown, static_cast<unsigned long long>(bytes),
                      static_cast<unsigned long long>(SOUND_BANK_MAX_BYTES));
        plat::MessageBox(launcherWindow, tooLong, "Error", plat::MbButtons::Ok, plat::MbIcon::Warning);
        s_Effects.open = true;
        return 1;
    }
    plat::MappedFile view;
    // A null path is treated as a failed open.
    const plat::MapResult mapped =
        path ? plat::MapFileReadOnly(plat::ResolvePath(path), view) : plat::MapResult::OpenFailed;
    if (mapped == plat::MapResult::OpenFailed) {
        plat::MessageBox(launcherWindow, text, "Error", plat::MbButtons::Ok, plat::MbIcon::Error);
        return 0;
    }
    if (mapped == plat::MapResult::MapFailed) {
        // The start-up goes on; every entry of the bank is then none. The box names the file
        // (an empty one, or a folder in its place, cannot be mapped).
        char failed[512];
        std::snprintf(failed, sizeof failed,
                      "CreateFileMapping() failed.\n\n%s cannot be mapped: it is empty or not a "
                      "readable file.", shown);
        plat::MessageBox(launcherWindow, failed, "Error", plat::MbButtons::Ok, plat::MbIcon::Warning);
        s_Effects.open = true;
        return 1;
    }

    if (!InstallEffectsBank(std::span<const uint8_t>(view.data, view.size), shown, true)) {
        // The view is unmapped here because s_EffectsMapping has not taken it yet, so
        // CloseEffectsBank would not remove it.
        plat::UnmapFile(view);
        plat::MessageBox(launcherWindow, text, "Error", plat::MbButtons::Ok, plat::MbIcon::Error);
        return 0;
    }
    // Kept only on success, so CloseEffectsBank removes it when the bank is closed or replaced.
    s_EffectsMapping = view;
    return 1;
}

// No progress line and no message boxes. The bytes must outlive the bank, since entries point into
// them.
int32_t OpenEffectsBankBytes(std::span<const uint8_t> bytes)
{
    if (s_Effects.open)
        SampleCacheReset(0);
    CloseEffectsBank();
    return InstallEffectsBank(bytes, "(memory)", false) ? 1 : 0;
}

int32_t OpenTauntBank(const char* path)
{
    BankHeader header;
    if (!OpenFileBank(s_Taunts, path, TAUNT_BANK_CAPACITY, header))
        return 0;
    // Too many taunts warns in a box but still answers 1, with the first TAUNT_BANK_CAPACITY kept.
    if (header.storedCount > static_cast<uint32_t>(TAUNT_BANK_CAPACITY)) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Maximum number of taunts have been exceeded;\nonly first %d taunts will "
                      "be loaded",
                      TAUNT_BANK_CAPACITY);
        plat::MessageBox(nullptr, text, "Warning", plat::MbButtons::Ok, plat::MbIcon::Warning);
    }
    return 1;
}

int32_t OpenSpeechBank(const char* path)
{
    BankHeader header;
    if (!OpenFileBank(s_Speech, path, SPEECH_BANK_CAPACITY, header))
        return 0;
    if (header.storedCount > static_cast<uint32_t>(SPEECH_BANK_CAPACITY))
        std::fprintf(stderr, "Speech bank \"%s\": %u entries, only the first %d are used\n", path,
                     header.storedCount, SPEECH_BANK_CAPACITY);
    return 1;
}

void SoundBanksClose()
{
    // Emptied before the effects bank goes, for the same reason as in OpenEffectsBank; buffers are
    // kept.
    SampleCacheReset(0);   // cached samples belong to the bank being closed
    CloseEffectsBank();
    CloseBank(s_Taunts);
    CloseBank(s_Speech);
}

int32_t EffectsBankCount()
{
    return s_Effects.count;
}

// The span returned runs from the entry to the end of the file, not just over the entry. The
// entry's first word picks the check: the coded mark means a coded header, anything else must be a
// strict RIFF image.
std::span<const uint8_t> EffectsBankEntry(int32_t n)
{
    uint64_t pos = 0;
    if (!s_EffectsView || !EntryPosition(s_Effects, n, pos)) {
        // Only an in-range entry whose offset lies past the end is reported here.
        if (s_EffectsView && n >= 0 && n < s_Effects.count)
            ReportBadEntry(s_Effects, "Effects", n, "offset past the end of the file");
        return {};
    }
    std::span<const uint8_t> entry(s_EffectsView + pos, s_Effects.length - pos);
    const char* bad = nullptr;
    if (entry.size() >= 4 && static_cast<int32_t>(ReadU32(entry.data())) == SAMPLE_CODED_MARK) {
        CodedEntry coded;
        bad = CheckCodedEntry(entry, coded);
    } else if (!ParseRiffEntry(entry, nullptr, nullptr)) {
        bad = "not a strict RIFF image or its data runs past the end";
    }
    if (bad) {
        ReportBadEntry(s_Effects, "Effects", n, bad);
        return {};
    }
    return entry;
}

// The file is shared with the header reads, which seek before each read, so callers need not
// restore the position.
std::FILE* TauntBankFile()
{
    return s_Taunts.file;
}

std::FILE* SpeechBankFile()
{
    return s_Speech.file;
}

int32_t TauntIndexValid(int32_t n)
{
    return s_Taunts.open && n >= 0 && n < TAUNT_BANK_CAPACITY && n < s_Taunts.count ? 1 : 0;
}

const char* TauntName(int32_t n)
{
    // Null also when the bank stores no names. The pointer is valid until the bank is closed or
    // reopened.
    if (!TauntIndexValid(n) || s_Taunts.names.empty())
        return nullptr;
    return s_Taunts.names[static_cast<size_t>(n)].c_str();
}

namespace {

int32_t ReadFileBankHeader(Bank& bank, const char* label, int32_t n, WaveFormat* format,
                           uint32_t* dataSize)
{
    uint64_t pos = 0;
    if (!bank.file || n < 0 || n >= bank.count)
        return 0;
    // fseek's non-zero answer counts as failure, just like an entry past the end.
    if (!EntryPosition(bank, n, pos) || std::fseek(bank.file, static_cast<long>(pos), SEEK_SET)) {
        ReportBadEntry(bank, label, n, "offset past the end of the file");
        return 0;
    }
    if (!ReadRiffHeader(bank.file, format, dataSize)) {
        ReportBadEntry(bank, label, n, "not a strict RIFF image or its data runs past the end");
        return 0;
    }
    return 1;
}

} // namespace

int32_t ReadTauntHeader(int32_t n, WaveFormat* format, uint32_t* dataSize)
{
    if (!TauntIndexValid(n))
        return 0;
    return ReadFileBankHeader(s_Taunts, "Taunt", n, format, dataSize);
}

int32_t ReadSpeechHeader(int32_t n, WaveFormat* format, uint32_t* dataSize)
{
    // The capacity is checked here; ReadFileBankHeader then checks the count.
    if (n < 0 || n >= SPEECH_BANK_CAPACITY)
        return 0;
    return ReadFileBankHeader(s_Speech, "Speech", n, format, dataSize);
}

const int16_t* GetEffectSample(int32_t n, WaveFormat* format, uint32_t* size)
{
    if (n < 0)
        return nullptr;
    // A hit refreshes the slot's use time and count, so it is evicted later.
    for (SampleCacheSlot& slot : s_Slots) {
        if (slot.index == n && slot.pcm) {
            slot.lastUse = plat::TickMs();
            slot.useCount += 1;
            AnswerSlot(slot, format, size);
            return slot.pcm;
        }
    }

    const std::span<const uint8_t> entry = EffectsBankEntry(n);
    CodedEntry coded;
    // Only coded entries are decoded and cached; RIFF entries answer null here.
    if (entry.empty() || CheckCodedEntry(entry, coded) != nullptr)
        return nullptr;
    // Whole blocks are allocated: 16 blocks × 64 samples × 2 = 2,048 bytes, while the slot reports
    // 2,000 for 1,000 samples.
    const uint64_t needed =
        static_cast<uint64_t>(coded.samplesPerBlock) * coded.blocks * sizeof(int16_t);

    // The least recently used slot is chosen, with empty slots first and ties going to the lowest
    // slot.
    SampleCacheSlot* victim = &s_Slots[0];
    for (SampleCacheSlot& slot : s_Slots)
        if (slot.lastUse < victim->lastUse)
            victim = &slot;

    // A buffer already large enough is reused; otherwise it is freed and replaced.
    if (victim->capacity < needed || !victim->pcm) {
        std::free(victim->pcm);
        victim->pcm = static_cast<int16_t*>(std::malloc(static_cast<size_t>(needed)));
        victim->capacity = victim->pcm ? needed : 0;
    }
    // On a failed allocation the slot is emptied, so a later lookup misses.
    if (!victim->pcm) {
        victim->index = -1;
        victim->byteCount = -1;
        victim->lastUse = 0;
        victim->useCount = 0;
        return nullptr;
    }

    SampleDecodeState state;
    state.source = entry.data() + SAMPLE_HEADER_BYTES;
    state.destination = victim->pcm;
    state.wordsPerBlock = coded.wordsPerBlock;
    state.codeBits = coded.codeBits;
    state.blockCount = coded.blocks;
    DecodeSample(&state);

    victim->index = n;
    victim->byteCount = static_cast<int64_t>(coded.sampleCount) * 2;
    victim->lastUse = plat::TickMs();
    victim->useCount = 1;
    // The slot's format is built from the entry's own rate.
    MakeWaveFormat(&victim->format, coded.rate, 0, 1);
    AnswerSlot(*victim, format, size);
    return victim->pcm;
}

// With freeMemory 0 the buffers are kept for reuse; only the slot contents are forgotten.
void SampleCacheReset(int32_t freeMemory)
{
    for (SampleCacheSlot& slot : s_Slots) {
        if (freeMemory) {
            std::free(slot.pcm);
            slot.pcm = nullptr;
            slot.capacity = 0;
        }
        slot.index = -1;
        slot.byteCount = -1;
        slot.lastUse = 0;
        slot.useCount = 0;
    }
    s_CacheReady = 1;
}

int32_t SampleCacheReady()
{
    return s_CacheReady;
}

void TouchMappedPages(const uint8_t* data, size_t length, bool showProgress)
{
    const size_t lead = TOUCH_LEAD_PAGES * TOUCH_PAGE_BYTES;
    if (!data || length <= lead)
        return;
    // This is 0 when the bank is shorter than the lead plus 33 pages, and then no dots are shown.
    const size_t dotEvery = (length - lead) / (TOUCH_DOT_SPAN * TOUCH_PAGE_BYTES);
    // Volatile reads make each page actually be read, so it is brought in now rather than at first
    // play.
    const volatile uint8_t* bytes = data;
    size_t pages = 0;
    for (size_t at = lead; at < length; at += TOUCH_PAGE_BYTES) {
        (void)bytes[at];
        (void)bytes[at - lead];
        ++pages;
        if (showProgress && dotEvery > 0 && pages % dotEvery == 0)
            StatusAppend(".");
    }
}
