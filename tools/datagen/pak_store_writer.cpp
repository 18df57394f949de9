// pak_store_writer.cpp -- the memory-card store writer: little-endian, byte by byte.
#include "datagen/pak_store_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int32_t STORE_MAGIC = 1054;
constexpr size_t NOTE_COUNT = 16;
constexpr size_t ENTRY_BYTES = 32;
constexpr size_t SLOT_BYTES = 0x8000;
// The directory is a 4-byte magic followed by 16 entries of 32 bytes, 516 bytes in all. The data
// file is the magic followed by 16 slots of 32,768 bytes, 524,292 bytes in all, with slot i at 4 +
// i x 32,768.
constexpr size_t DIR_BYTES = 4 + NOTE_COUNT * ENTRY_BYTES;
constexpr size_t DATA_BYTES = 4 + NOTE_COUNT * SLOT_BYTES;

// Writes value little-endian at offsets at..at+3 without a bounds check. Every caller's offset
// lies inside the buffer before any damage cuts it.
void PutInt32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Text longer than max is cut to max codes. Shorter text leaves the remaining bytes as they were,
// which is zero in a fresh buffer.
void PutCodes(std::vector<uint8_t>& bytes, size_t at, const std::string& text, size_t max)
{
    const std::vector<uint8_t> codes = PakCodesOfText(text);
    for (size_t i = 0; i < codes.size() && i < max; ++i)
        bytes[at + i] = codes[i];
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // An empty buffer still creates an empty file. The fclose result is checked as well, so a
    // failed flush of buffered bytes reports false.
    const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && wrote;
}

} // namespace

uint8_t PakCodeOfChar(char c)
{
    // Letters of either case share codes 26..51, so 'a' and 'A' both give 26. Any character not
    // listed gives 0.
    static const char MARKS[] = "!\"#'*+,-./:=?@";   // codes 52..65
    if (c == ' ')
        return 15;
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(16 + (c - '0'));
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(26 + (c - 'A'));
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(26 + (c - 'a'));
    for (size_t i = 0; MARKS[i] != '\0'; ++i) {
        if (MARKS[i] == c)
            return static_cast<uint8_t>(52 + i);
    }
    return 0;
}

std::vector<uint8_t> PakCodesOfText(std::string_view text)
{
    std::vector<uint8_t> codes;
    for (char c : text)
        codes.push_back(PakCodeOfChar(c));
    return codes;
}

std::vector<uint8_t> PakStoreDirectoryBytes(const PakStoreWriter& writer)
{
    std::vector<uint8_t> bytes(DIR_BYTES, 0);
    PutInt32(bytes, 0, writer.damage == PakStoreDamage::DirBadMagic ? STORE_MAGIC + 1 : STORE_MAGIC);
    // Notes with an index outside 0..15 are skipped, and a later note with the same index
    // overwrites the earlier entry. The entry layout is: size at +0, game code at +4, company low
    // then high byte at +8, extension codes at +10..13, name codes at +14..29.
    for (const PakStoreNote& note : writer.notes) {
        if (note.index < 0 || static_cast<size_t>(note.index) >= NOTE_COUNT)
            continue;
        const size_t at = 4 + static_cast<size_t>(note.index) * ENTRY_BYTES;
        PutInt32(bytes, at, note.size);
        PutInt32(bytes, at + 4, note.gameCode);
        bytes[at + 8] = static_cast<uint8_t>(note.company);
        bytes[at + 9] = static_cast<uint8_t>(note.company >> 8);
        PutCodes(bytes, at + 10, note.extension, 4);
        PutCodes(bytes, at + 14, note.name, 16);
    }
    // Damage is applied after the notes, so 40,000 replaces whatever size note 0 wrote into entry
    // 0.
    if (writer.damage == PakStoreDamage::DirEntrySize40000)
        PutInt32(bytes, 4, 40000);
    if (writer.damage == PakStoreDamage::DirShort)
        bytes.resize(100);
    return bytes;
}

std::vector<uint8_t> PakStoreDataBytes(const PakStoreWriter& writer)
{
    std::vector<uint8_t> bytes(DATA_BYTES, 0);
    PutInt32(bytes, 0, writer.damage == PakStoreDamage::DataBadMagic ? STORE_MAGIC + 1 : STORE_MAGIC);
    for (const PakStoreNote& note : writer.notes) {
        if (note.index < 0 || static_cast<size_t>(note.index) >= NOTE_COUNT)
            continue;
        // Slot bytes beyond 32,768 are dropped. Only the copied prefix of a slot changes, so a
        // later note with the same index overwrites only as many bytes as it carries.
        const size_t count = note.slotBytes.size() < SLOT_BYTES ? note.slotBytes.size() : SLOT_BYTES;
        if (count > 0)
            std::memcpy(bytes.data() + 4 + static_cast<size_t>(note.index) * SLOT_BYTES,
                        note.slotBytes.data(), count);
    }
    if (writer.damage == PakStoreDamage::DataShort)
        bytes.resize(1000);
    return bytes;
}

bool WritePakStore(const PakStoreWriter& writer, const std::string& rootFolder)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(rootFolder) / "data";
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    // The directory is written first; if that fails, the data file is not attempted. DataMissing
    // suppresses the data file even when writeData is set.
    if (writer.writeDirectory && !WriteFile(folder / "ulmar.dir", PakStoreDirectoryBytes(writer)))
        return false;
    if (writer.writeData && writer.damage != PakStoreDamage::DataMissing &&
        !WriteFile(folder / "ulmar.fil", PakStoreDataBytes(writer)))
        return false;
    return true;
}
