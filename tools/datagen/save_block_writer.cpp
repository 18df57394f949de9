// save_block_writer.cpp -- save blocks and character notes for tests and the sample data.
#include "datagen/save_block_writer.h"

#include <algorithm>
#include <cstring>

namespace {

// Stores v lowest byte first whatever the host's byte order; the caller must have sized b so that
// at + 3 is in range.
void Put32(datagen::Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(datagen::Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutF(datagen::Bytes& b, size_t at, float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    Put32(b, at, u);
}

// Rounds up to whole 256-byte pages: 0 stays 0, 256 stays 256, and the default block of 14,996
// bytes becomes 15,104.
int32_t RoundedSize(size_t bytes)
{
    return static_cast<int32_t>((bytes + 255) / 256 * 256);
}

} // namespace

// The seed is inverted on entry and the result on exit, so seed 0 gives the plain CRC-32 and an
// earlier result passed as seed carries it on over further bytes.
uint32_t SaveRecordCrc(const uint8_t* data, size_t length, uint32_t seed)
{
    uint32_t crc = ~seed;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

datagen::Bytes SaveBlockBytes(const SaveBlockWriter& w)
{
    // The fixed part ends at 10,896, where the progress bits start, and the 4-byte CRC follows
    // them, so total is exactly 10,896 + bitsSize + 4.
    const size_t total = w.bitsSize + 10900;
    datagen::Bytes b(total, 0);
    // The sum is taken in int64, so a negative delta is stored as its wrapped unsigned value.
    Put32(b, 0, static_cast<uint32_t>(static_cast<int64_t>(total) + w.totalSizeDelta));
    Put32(b, 4, static_cast<uint32_t>(static_cast<int64_t>(w.bitsSize) + w.bitsSizeDelta));
    for (int i = 0; i < 4; ++i) PutF(b, 8 + 4 * i, w.clock[i]);
    // The player bytes go in first, so every field written after them (character at 24, health at
    // 28, lives at 34 and the rest up to 1,323) overwrites what the copy put there; the 1,300-byte
    // cap ends at 1,324, where the settings begin.
    std::copy_n(w.player.begin(), std::min<size_t>(w.player.size(), 1300), b.begin() + 24);
    Put32(b, 24, static_cast<uint32_t>(w.character));
    Put32(b, 28, static_cast<uint32_t>(w.health));
    Put16(b, 34, static_cast<uint16_t>(w.lives));
    Put32(b, 24 + 1036, static_cast<uint32_t>(w.levelId));
    for (int i = 0; i < 4; ++i) PutF(b, 1284 + 4 * i, w.position[i]);
    Put16(b, 1300, w.region);
    Put32(b, 1304, static_cast<uint32_t>(w.levelSlot));
    Put32(b, 1308, w.stateFlags);
    Put16(b, 1312, static_cast<uint16_t>(w.weapon));
    Put32(b, 1316, static_cast<uint32_t>(w.medium));
    Put32(b, 1320, static_cast<uint32_t>(w.positionValid));
    // Difficulty is written only when settings is empty; otherwise the settings copy supplies that
    // word.
    if (w.settings.empty()) Put32(b, 1324 + 8, static_cast<uint32_t>(w.difficulty));
    std::copy_n(w.settings.begin(), std::min<size_t>(w.settings.size(), 9572), b.begin() + 1324);
    // Fills all bitsSize bytes with bitsFill, then copies bits over the front; bits beyond
    // bitsSize are dropped.
    std::fill_n(b.begin() + 10896, w.bitsSize, w.bitsFill);
    std::copy_n(w.bits.begin(), std::min<size_t>(w.bits.size(), w.bitsSize), b.begin() + 10896);
    const size_t crcAt = 10896 + w.bitsSize;
    // The CRC covers every byte before it; adding one wraps 0xFFFFFFFF to 0, which still differs
    // from the right value.
    Put32(b, crcAt, SaveRecordCrc(b.data(), crcAt, 11) + (w.breakCrc ? 1u : 0u));
    return b;
}

datagen::Bytes CharacterNoteBytes(const CharacterNoteWriter& w)
{
    datagen::Bytes b(24, 0);
    for (int i = 0; i < 4; ++i) Put16(b, 2 * static_cast<size_t>(i), w.statistics[i]);
    b[8] = w.character;
    // Bytes 9 to 11 stay zero; a name longer than 8 bytes is cut.
    for (size_t i = 0; i < 8; ++i) b[12 + i] = i < w.name.size() ? static_cast<uint8_t>(w.name[i]) : ' ';
    Put32(b, 20, SaveRecordCrc(b.data(), 20, 4) + (w.breakCrc ? 1u : 0u));
    return b;
}

PakStoreNote SaveNoteOf(int32_t index, const datagen::Bytes& block, int32_t levelSlot, const std::string& extension)
{
    PakStoreNote note;
    note.index = index;
    note.size = RoundedSize(block.size());
    note.gameCode = levelSlot;
    note.name = "ULMAR 2";
    note.extension = extension;
    note.slotBytes = block;
    return note;
}

PakStoreNote CharacterNoteOf(int32_t index, const datagen::Bytes& bytes, const std::string& extension)
{
    PakStoreNote note;
    note.index = index;
    // One whole page, whatever the length of bytes (a CharacterNoteBytes note is 24).
    note.size = 256;
    note.gameCode = 0x4535514E;   // "NQ5E"
    note.name = "Q5 MULTI";
    note.extension = extension;
    note.slotBytes = bytes;
    return note;
}
