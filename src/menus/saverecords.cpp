// saverecords.cpp -- building, writing, reading, checking and restoring the single-player save
// block and the multiplayer character note.
#include "menus/saverecords.h"

#include "base/bytes.h"
#include "game/gamestate.h"
#include "menus/menus.h"
#include "menus/paks.h"
#include "player/player.h"
#include "text/text.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>
#include <memory>

// The character note that SaveCharacterNote writes to the pak; CharacterNoteBuild fills a buffer
// of this size, with its CRC last.
uint8_t g_CharacterNote[CHARACTER_NOTE_BYTES];
// A copy of the most recent character note that ReadAndCheckNote found with a matching CRC and an
// in-range character; a note that fails either check never lands here.
uint8_t g_LastCharacterNote[CHARACTER_NOTE_BYTES];
// 21 visible characters and a NUL, filled by FillOtherNoteLine for any used note that is neither a
// valid save nor a valid character note.
char g_OtherNoteLine[22];
// Stays -1 until RestoreSaveBlock copies in the level slot read from a loaded block.
int32_t g_RestoredLevelSlot = -1;
SaveFlowState g_SaveFlow = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0};

namespace {

// The block being built for a save and the block being read for a load. Both live on the heap
// and are freed as soon as the save or load ends.
std::unique_ptr<uint8_t[]> g_BuildBlock;
// Equals the size allocated for g_BuildBlock, and is 0 whenever no block is held;
// SaveSinglePlayerNote compares it against the slot size.
uint32_t g_BuildLength = 0;
std::unique_ptr<uint8_t[]> g_LoadBlock;
uint32_t g_LoadLength = 0;

constexpr int32_t CINEMA_PORTAL_EXIT = 401;

// The progress-bit count comes from the world template, and both building and checking use it. A
// block written under a different template size therefore fails SaveBlockCheck.
uint32_t BitsSize()
{
    return g_WorldState.templateASize;
}

// The game code of a note as the pak layer takes it: 4 bytes, the first in the low byte.
void GameCodeBytes(int32_t code, char out[4])
{
    // PutI32 fixes the byte order independently of the host, so the same code always gives the
    // same 4 characters.
    uint8_t bytes[4];
    PutI32(bytes, code);
    std::memcpy(out, bytes, 4);
}

// Example: name "ABC" and extension "X" give "ABC", then 13 blanks, a blank at index 16, "X" at 17
// and blanks to 20. A name with foreign codes among its first 15 shows as "other game" instead.
void FillOtherNoteLine(const char* name, const char* extension)
{
    // Name blank-padded to 16, a blank, extension blank-padded to 4.
    char line[22];
    std::memset(line, ' ', 21);
    line[21] = '\0';
    if (PakNameHasForeign(name, 15) != 0) {
        std::memcpy(line, "other game", 10);
    } else {
        for (int32_t i = 0; i < PAK_NAME_CODES && name[i] != '\0'; ++i) line[i] = name[i];
    }
    for (int32_t i = 0; i < PAK_EXTENSION_CODES && extension[i] != '\0'; ++i) line[17 + i] = extension[i];
    std::memcpy(g_OtherNoteLine, line, sizeof line);
}

// Room for `pages` on the pak: a free entry and enough free pages.
bool PakHasRoom(int32_t controller, int32_t pages)
{
    // A note needs both a directory entry and its pages. If either query fails, the pak counts as
    // having no room.
    int32_t freePages = 0;
    int32_t freeNotes = 0;
    if (PakFreePages(controller, &freePages) != 0 || PakCountFreeNotes(controller, &freeNotes) != 0) return false;
    return freeNotes > 0 && freePages >= pages;
}

// Writes a note after the room test; an overwrite deletes the old note only once the new one was
// written and verified. Answers the message kind to open (10 saved, 13 or 14 failed) or -1 when
// the room test opened its own page.
int32_t WriteNoteFlow(MenuPage* page, int32_t controller, const uint8_t* data, uint32_t length,
                      const char* name, const char* gameCode)
{
    // The overwrite target is taken and cleared at once, so it is consumed by this write whatever
    // the outcome; -1 means nothing to replace.
    const int32_t old = g_SaveFlow.overwriteNote;
    g_SaveFlow.overwriteNote = -1;
    // The room test counts an old note that an overwrite replaces as still there: it stays
    // until the new note is written and verified.
    if (!PakHasRoom(controller, BytesToPakPages(length))) {
        // The room failure opens message 0 here, and -1 tells callers not to open a second
        // message.
        OpenSaveMessage(page, 0);
        return -1;
    }
    char extension[PAK_EXTENSION_CODES + 1] = {};
    if (PakFreeExtension(controller, extension) != 0) return 13;
    if (PakWriteNote(controller, length, data, name, extension, gameCode) != 0) return 13;
    // The delete runs only after a successful write. If it fails, both notes stay on the pak and
    // message 14 is reported even though the new note was written.
    if (old >= 0 && PakDeleteNote(controller, old) != 0) return 14;
    return 10;
}

} // namespace

const char* CharacterNoteGameCode()
{
    // The game code differs by text edition, so each edition's notes carry their own code.
    return TextEdition() == Edition::English ? "NQ5E" : "NQ5X";
}

int32_t SaveReadI32(const uint8_t* at) { return ReadI32(at); }
uint32_t SaveReadU32(const uint8_t* at) { return ReadU32(at); }

// Returns 1 only if the block is long enough for the fixed part, the stored total equals
// SaveBlockSize(bits) and fits in what was read, the stored bit count equals bits, and the CRC of
// every byte before the last four equals the value stored there.
int32_t SaveBlockCheck(const uint8_t* bytes, uint32_t read, uint32_t bits)
{
    if (bytes == nullptr || read < SAVE_FIXED_BYTES || bits > SAVE_MAX_BITS) return 0;
    const uint32_t total = ReadU32(bytes + SAVE_TOTAL_SIZE);
    if (total != SaveBlockSize(bits) || total > read) return 0;
    if (ReadU32(bytes + SAVE_BITS_SIZE) != bits) return 0;
    const uint32_t crcAt = total - 4;
    return SaveCrc32(bytes, crcAt, SAVE_CRC_SEED) == ReadU32(bytes + crcAt) ? 1 : 0;
}

// Example: a slot of 3 with levelCount 3 fails, because slots run from 0 to levelCount-1. The
// weapon is read as 16 bits and may be -1.
int32_t SaveBlockRangesValid(const uint8_t* bytes, int32_t levelCount)
{
    const int32_t slot = ReadI32(bytes + SAVE_LEVEL_SLOT);
    const int32_t character = ReadI32(bytes + SAVE_PLAYER);
    const int32_t weapon = ReadI16(bytes + SAVE_WEAPON);
    const int32_t medium = ReadI32(bytes + SAVE_MEDIUM);
    return slot >= 0 && slot < levelCount && character >= 0 && character <= SAVE_MAX_CHARACTER && weapon >= -1 &&
                   weapon <= SAVE_MAX_WEAPON && medium >= 0 && medium <= SAVE_MAX_MEDIUM
               ? 1
               : 0;
}

// Writes the CRC of every byte before SAVE_BITS + bits directly after the progress bits, so a
// block must be complete before it is sealed.
void SaveBlockSeal(uint8_t* bytes, uint32_t bits)
{
    const uint32_t at = SAVE_BITS + bits;
    PutU32(bytes + at, SaveCrc32(bytes, at, SAVE_CRC_SEED));
}

// The CRC covers every byte before NOTE_CRC; the character byte must also be in range.
int32_t CharacterNoteCheck(const uint8_t* note)
{
    if (SaveCrc32(note, NOTE_CRC, NOTE_CRC_SEED) != ReadU32(note + NOTE_CRC)) return 0;
    return note[NOTE_CHARACTER] <= SAVE_MAX_CHARACTER ? 1 : 0;
}

// The note is zeroed first so that padding bytes are fixed before the CRC is taken over everything
// ahead of NOTE_CRC, the same span CharacterNoteCheck tests.
void CharacterNoteBuild(const PlayerControlRecord* record, uint8_t* note)
{
    std::memset(note, 0, CHARACTER_NOTE_BYTES);
    for (int32_t i = 0; i < 4; ++i) PutU16(note + 2 * i, record->roundCounters[i]);
    note[NOTE_CHARACTER] = record->character;
    std::memcpy(note + NOTE_NAME, record->name, sizeof record->name);
    PutU32(note + NOTE_CRC, SaveCrc32(note, NOTE_CRC, NOTE_CRC_SEED));
}

// Any earlier built block is dropped first, so a return of 0 leaves no block. Returns 1 with a
// block of SaveBlockSize(bits) bytes.
int32_t BuildSaveBlock(PlayerRecord* player)
{
    g_BuildBlock.reset();
    g_BuildLength = 0;
    const uint32_t bits = BitsSize();
    if (player == nullptr || bits > SAVE_MAX_BITS) return 0;
    const uint32_t length = SaveBlockSize(bits);
    g_BuildBlock = std::make_unique<uint8_t[]>(length);
    g_BuildLength = length;
    uint8_t* b = g_BuildBlock.get();
    std::memset(b, 0, length);

    PlayerSavedWrite(player, b + SAVE_PLAYER, PLAYER_SAVED_SIZE);
    // In portal mode the position area stays zero and SAVE_POSITION_VALID stays 0, which marks the
    // saved position as unused.
    std::memset(b + SAVE_POSITION, 0, SAVE_SETTINGS - SAVE_POSITION);
    PutI32(b + SAVE_LEVEL_SLOT, g_WorldState.currentLevelSlot);
    if (g_SaveFlow.portalMode == 0) {
        const ActorRecord& body = player->body;
        for (int32_t i = 0; i < 3; ++i) PutF32(b + SAVE_POSITION + 4 * i, body.header.position[i]);
        PutF32(b + SAVE_POSITION + 12, body.yaw);
        const int32_t region = RegionIndexOf(&g_WorldState, body.header.region);
        // A body whose region is not found (a negative index) is stored as region 0.
        PutU16(b + SAVE_REGION, static_cast<uint16_t>(region < 0 ? 0 : region));
        PutU32(b + SAVE_STATE_FLAGS, player->stateFlags);
        PutI16(b + SAVE_WEAPON, player->currentWeapon);
        PutI32(b + SAVE_MEDIUM, player->medium);
        PutI32(b + SAVE_POSITION_VALID, 1);
    }
    std::memcpy(b + SAVE_SETTINGS, &g_GameState.settings, sizeof(GameSettingsBlock));
    PutF32(b + SAVE_CLOCK, g_GameState.clockTicks);
    PutF32(b + SAVE_CLOCK + 4, g_GameState.clockSeconds);
    PutF32(b + SAVE_CLOCK + 8, g_GameState.clockMinutes);
    PutF32(b + SAVE_CLOCK + 12, g_GameState.clockHours);
    // The total size and bit count recorded here are what SaveBlockCheck compares on load.
    PutU32(b + SAVE_TOTAL_SIZE, length);
    PutU32(b + SAVE_BITS_SIZE, bits);
    std::memcpy(b + SAVE_BITS, g_PersistentBitsA, bits);
    return 1;
}

uint8_t* SaveBlockBytes() { return g_BuildBlock.get(); }
uint32_t SaveBlockLength() { return g_BuildLength; }

const uint8_t* LoadedSaveBlock() { return g_LoadBlock.get(); }

// Drops both the build block and the load block and zeroes their lengths.
void FreeSaveBlocks()
{
    g_BuildBlock.reset();
    g_BuildLength = 0;
    g_LoadBlock.reset();
    g_LoadLength = 0;
}

// Acts once per request: the flag is cleared before writing, so a second call returns 0 without
// touching the pak.
int32_t SaveSinglePlayerNote(MenuPage* page)
{
    if (g_SaveFlow.writeRequested == 0) return 0;
    g_SaveFlow.writeRequested = 0;
    const int32_t controller = g_SaveFlow.controller;
    int32_t kind = 13;
    // A block larger than a note slot would run into the next note's slot: nothing is written.
    if (g_BuildBlock != nullptr && g_BuildLength <= static_cast<uint32_t>(PAK_SLOT_BYTES)) {
        char gameCode[4];
        // The note's game code carries the saved level slot.
        GameCodeBytes(SaveReadI32(g_BuildBlock.get() + SAVE_LEVEL_SLOT), gameCode);
        kind = WriteNoteFlow(page, controller, g_BuildBlock.get(), g_BuildLength, SAVE_NOTE_NAME, gameCode);
    }
    // The block is freed whatever the outcome, so a retry must build it again.
    FreeSaveBlocks();
    if (kind < 0) return 0;
    // Only a successful portal save starts the portal-exit cut-scene.
    if (kind == 10 && g_SaveFlow.portalMode != 0) CinemaStartOnce(CINEMA_PORTAL_EXIT);
    OpenSaveMessage(page, kind);
    return 1;
}

// Writes g_CharacterNote with the edition's game code; the FreeSaveBlocks call also drops any save
// block still held.
int32_t SaveCharacterNote(MenuPage* page)
{
    if (g_SaveFlow.writeRequested == 0) return 0;
    g_SaveFlow.writeRequested = 0;
    const int32_t kind = WriteNoteFlow(page, g_SaveFlow.controller, g_CharacterNote, CHARACTER_NOTE_BYTES,
                                       CHARACTER_NOTE_NAME, CharacterNoteGameCode());
    FreeSaveBlocks();
    if (kind < 0) return 0;
    OpenSaveMessage(page, kind);
    return 1;
}

// Returns FREE when the info query fails or the entry is unused. Returns CHARACTER or SAVE only
// when the company code, name, size and checks all pass. Any other used note returns OTHER with
// its line filled. PakNoteNameEqual answers 0 on a match.
int32_t ReadAndCheckNote(int32_t controller, int32_t note)
{
    // The previous load block goes first, so any failed read leaves no block behind.
    g_LoadBlock.reset();
    g_LoadLength = 0;
    int32_t used = 0, pages = 0, gameCode = 0;
    uint16_t company = 0;
    char name[PAK_NAME_CODES + 1] = {};
    char extension[PAK_EXTENSION_CODES + 1] = {};
    if (PakGetNoteInfo(controller, note, &used, name, extension, &pages, &company, &gameCode) != 0 || used == 0)
        return NOTE_KIND_FREE;
    if (company == PAK_COMPANY_CODE) {
        if (PakNoteNameEqual(name, CHARACTER_NOTE_NAME) == 0) {
            uint8_t buffer[CHARACTER_NOTE_BYTES] = {};
            // The note's pages must hold the whole character note before it is read.
            if (pages * PAK_PAGE_BYTES >= static_cast<int32_t>(CHARACTER_NOTE_BYTES) &&
                PakReadNote(controller, note, buffer, CHARACTER_NOTE_BYTES) == 0 && CharacterNoteCheck(buffer) != 0) {
                std::memcpy(g_LastCharacterNote, buffer, sizeof buffer);
                return NOTE_KIND_CHARACTER;
            }
        } else if (PakNoteNameEqual(name, SAVE_NOTE_NAME) == 0) {
            // At most the note's own size is read; the checks look no further than that.
            const uint32_t read = static_cast<uint32_t>(pages) * PAK_PAGE_BYTES;
            // The lower bound keeps the fixed fields readable; the upper bound limits the read to
            // one slot.
            if (read >= SAVE_FIXED_BYTES && read <= static_cast<uint32_t>(PAK_SLOT_BYTES)) {
                auto block = std::make_unique<uint8_t[]>(read);
                if (PakReadNote(controller, note, block.get(), read) == 0 &&
                    SaveBlockCheck(block.get(), read, BitsSize()) != 0 &&
                    SaveBlockRangesValid(block.get(), g_WorldState.levelCount) != 0) {
                    // A block is kept only after the read, the CRC and size check, and the range
                    // check all pass.
                    g_LoadBlock = std::move(block);
                    g_LoadLength = read;
                    return NOTE_KIND_SAVE;
                }
            }
        }
    }
    // Notes with our company code that fail their checks also arrive here and show as other notes.
    FillOtherNoteLine(name, extension);
    return NOTE_KIND_OTHER;
}

// In delete mode every used note opens an info page: mode 1 for saves and character notes, 2 for
// anything else. In load mode, other notes open question 4 instead. A free entry returns 0 and
// opens nothing.
int32_t LoadNote(MenuPage* page)
{
    const int32_t kind = ReadAndCheckNote(g_SaveFlow.controller, g_SaveFlow.note);
    if (kind == NOTE_KIND_FREE) return 0;
    if (g_SaveFlow.deleteOnSelect != 0) {
        if (kind == NOTE_KIND_SAVE)
            OpenSaveInfo(page, 1);
        else if (kind == NOTE_KIND_CHARACTER)
            OpenNoteInfo(page, 1);
        else
            OpenNoteInfo(page, 2);
        return 1;
    }
    if (kind == NOTE_KIND_CHARACTER)
        OpenNoteInfo(page, 0);
    else if (kind == NOTE_KIND_SAVE)
        OpenSaveInfo(page, 0);
    else
        OpenSaveQuestion(page, 4);
    return 1;
}

int32_t RestoreSaveBlock(MenuPage* page)
{
    if (g_SaveFlow.loading == 0) {
        // The delete path.
        const int32_t failed = PakDeleteNote(g_SaveFlow.controller, g_SaveFlow.note) != 0;
        FreeSaveBlocks();
        // Message 12 follows a successful delete and message 14 a failed one.
        OpenSaveMessage(page, failed ? 14 : 12);
        return failed ? 0 : 1;
    }
    const uint8_t* b = g_LoadBlock.get();
    PlayerRecord* player = PlayerByController(&g_Players, page != nullptr ? page->pad : nullptr);
    if (b == nullptr || player == nullptr) return 0;
    const uint32_t bits = SaveReadU32(b + SAVE_BITS_SIZE);
    // The bit count is bounded by the destination array, even though the block was already checked
    // against BitsSize when it was read.
    if (bits > sizeof g_PersistentBitsA) return 0;
    PlayerSavedRead(player, b + SAVE_PLAYER, PLAYER_SAVED_SIZE);

    GameSettingsBlock& settings = g_GameState.settings;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&settings);
    // This one settings byte keeps its current value across the restore; all other settings come
    // from the block.
    const uint8_t kept = raw[SAVE_KEPT_SETTINGS_BYTE];
    std::memcpy(raw, b + SAVE_SETTINGS, sizeof(GameSettingsBlock));
    raw[SAVE_KEPT_SETTINGS_BYTE] = kept;

    g_GameState.clockTicks = ReadF32(b + SAVE_CLOCK);
    g_GameState.clockSeconds = ReadF32(b + SAVE_CLOCK + 4);
    g_GameState.clockMinutes = ReadF32(b + SAVE_CLOCK + 8);
    g_GameState.clockHours = ReadF32(b + SAVE_CLOCK + 12);
    // The unlocked cheats follow the restored settings into the world state.
    g_WorldState.unlockedCheats = settings.unlockedCheats;
    std::memcpy(g_PersistentBitsA, b + SAVE_BITS, bits);
    g_Players.portalSeen = 0;
    g_Players.portalOpened = 0;
    g_RestoredLevelSlot = SaveReadI32(b + SAVE_LEVEL_SLOT);
    // Clamps clock values to the range 0-999 for the log: 12.7 logs 12, while -1 and 1500 both log
    // 0.
    const auto whole = [](float v) { return v >= 0.0f && v < 1000.0f ? static_cast<int32_t>(v) : 0; };
    std::fprintf(stderr, "Saved game restored: level slot %d, play clock %d.%02d.%02d, %u bytes of progress bits\n",
                 g_RestoredLevelSlot, whole(g_GameState.clockHours), whole(g_GameState.clockMinutes),
                 whole(g_GameState.clockSeconds), bits);
    // The saved bits stay while the saved level loads; no held cut-scene frame survives the load.
    g_SavedGameWaiting = 1;
    g_CinemaHoldFlag = 0;
    return 1;
}
