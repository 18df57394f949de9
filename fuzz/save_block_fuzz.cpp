// save_block_fuzz.cpp -- fuzz target: any bytes as a stored single-player save block checked
// against any progress-bits size, and as a character note. A block is accepted only when its
// size word, bits-size word and CRC agree within the bytes given; an accepted block's save-info
// texts (world, play clock, difficulty, health and lives) are built from it; a note is accepted
// only with a matching CRC and a character of 0..10.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "menus/savepages.h"
#include "menus/saverecords.h"

namespace {

uint32_t Read32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

float ReadFloat(const std::vector<uint8_t>& b, size_t at)
{
    const uint32_t u = Read32(b, at);
    float f = 0.0f;
    std::memcpy(&f, &u, 4);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const FuzzInput in = SplitChoice(data, size);
    const std::vector<uint8_t>& bytes = in.bytes;
    const uint32_t read = static_cast<uint32_t>(bytes.size());

    // The bits size the game data would have: the block's own claim (choice bit 0), else a size
    // the choice byte picks around the common one.
    uint32_t bits = 4096 + static_cast<uint32_t>(in.choice >> 1) * 64;
    if ((in.choice & 1) != 0 && read >= 8) bits = Read32(bytes, 4);
    const int32_t accepted = SaveBlockCheck(bytes.empty() ? nullptr : bytes.data(), read, bits);
    if (accepted != 0) {
        FuzzCheck(read >= SAVE_FIXED_BYTES && bits <= SAVE_MAX_BITS);
        FuzzCheck(Read32(bytes, 0) == bits + SAVE_FIXED_BYTES && Read32(bytes, 0) <= read);
        FuzzCheck(Read32(bytes, 4) == bits);
        SaveBlockRangesValid(bytes.data(), 1 + in.choice);
        char line[64];
        FormatPlayClock(ReadFloat(bytes, SAVE_CLOCK + 12), ReadFloat(bytes, SAVE_CLOCK + 8),
                        ReadFloat(bytes, SAVE_CLOCK + 4), line);
        FuzzCheck(std::strlen(line) == std::strlen("time :000.00.00"));
        FuzzCheck(SaveWorldName(static_cast<int32_t>(Read32(bytes, SAVE_PLAYER + 1036))) != nullptr);
        FuzzCheck(DifficultyLine(static_cast<int32_t>(Read32(bytes, SAVE_SETTINGS + 8))) != nullptr);
    }
    if (read >= CHARACTER_NOTE_BYTES) {
        const std::vector<uint8_t> note(bytes.begin(), bytes.begin() + CHARACTER_NOTE_BYTES);
        if (CharacterNoteCheck(note.data()) != 0) {
            FuzzCheck(note[NOTE_CHARACTER] <= SAVE_MAX_CHARACTER);
            FuzzCheck(CharacterTypeName(note[NOTE_CHARACTER])[0] != '\0');
            FuzzCheck(RankName(note[4] | note[5] << 8) != nullptr);
        }
    }
    return 0;
}
