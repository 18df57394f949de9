// saverecords.h -- the two saved records kept on the controller paks: the single-player save block
// (player, settings, play clock, level progress bits; CRC seed 11) and the 24-byte character note
// (statistics, character, name; CRC seed 4), their byte checks, and the flow state the save and
// load pages share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "menus/menus.h"

struct PlayerRecord;

// ---- Save block layout (little-endian; L = the level progress bits' size) --------------------
inline constexpr uint32_t SAVE_FIXED_BYTES = 10900;         // the block is L + 10,900 bytes
inline constexpr uint32_t SAVE_TOTAL_SIZE = 0;
inline constexpr uint32_t SAVE_BITS_SIZE = 4;
inline constexpr uint32_t SAVE_CLOCK = 8;                   // 4 x 32-bit play clock words
inline constexpr uint32_t SAVE_PLAYER = 24;                 // 1,300 bytes of the player's saved part
inline constexpr uint32_t SAVE_POSITION = 1284;             // x, y, z, yaw
inline constexpr uint32_t SAVE_REGION = 1300;
inline constexpr uint32_t SAVE_LEVEL_SLOT = 1304;
inline constexpr uint32_t SAVE_STATE_FLAGS = 1308;
inline constexpr uint32_t SAVE_WEAPON = 1312;
inline constexpr uint32_t SAVE_MEDIUM = 1316;
inline constexpr uint32_t SAVE_POSITION_VALID = 1320;
inline constexpr uint32_t SAVE_SETTINGS = 1324;             // the whole settings block
inline constexpr uint32_t SAVE_BITS = 10896;                // then the CRC at 10,896 + L
inline constexpr uint32_t SAVE_CRC_SEED = 11;
inline constexpr uint32_t SAVE_KEPT_SETTINGS_BYTE = 9568;   // a restore leaves it as it is
// The largest L whose block still fits one note slot (32,768 bytes).
inline constexpr uint32_t SAVE_MAX_BITS = 32768 - SAVE_FIXED_BYTES;   // 21,868

// Range limits of a stored block beyond its CRC.
inline constexpr int32_t SAVE_MAX_CHARACTER = 10;
inline constexpr int32_t SAVE_MAX_WEAPON = 34;
inline constexpr int32_t SAVE_MAX_MEDIUM = 2;

// ---- Character note -------------------------------------------------------------------------
inline constexpr uint32_t CHARACTER_NOTE_BYTES = 24;
inline constexpr uint32_t NOTE_CHARACTER = 8;
inline constexpr uint32_t NOTE_NAME = 12;
inline constexpr uint32_t NOTE_CRC = 20;
inline constexpr uint32_t NOTE_CRC_SEED = 4;

inline constexpr const char* SAVE_NOTE_NAME = "ULMAR 2";
inline constexpr const char* CHARACTER_NOTE_NAME = "Q5 MULTI";

// The game code of character notes in this edition ("NQ5E" English, "NQ5X" the others).
const char* CharacterNoteGameCode();

// ---- Byte routines (no state) -------------------------------------------------------------
// The block's size for L bytes of progress bits.
inline constexpr uint32_t SaveBlockSize(uint32_t bits) { return bits + SAVE_FIXED_BYTES; }
// 1 when the first `read` bytes hold a whole block made with L = bits: 10,900 <= read, word 0 =
// bits + 10,900 <= read, word 1 = bits, and the CRC over the first word 0 - 4 bytes (seed 11)
// equals the last 4 bytes. Nothing is read beyond `read` bytes.
int32_t SaveBlockCheck(const uint8_t* bytes, uint32_t read, uint32_t bits);
// 1 when a checked block's fields are in range: level slot 0 .. levelCount - 1, character 0..10,
// weapon -1..34, medium 0..2.
int32_t SaveBlockRangesValid(const uint8_t* bytes, int32_t levelCount);
// Stores the CRC of a built block at 10,896 + L.
void SaveBlockSeal(uint8_t* bytes, uint32_t bits);
// 1 when the note's CRC (bytes 0-19, seed 4) matches its word at 20 and its character is 0..10.
int32_t CharacterNoteCheck(const uint8_t* note);
// Fills the note from a control record: its four round counters, character, three zero bytes,
// the 8 name bytes and the CRC.
void CharacterNoteBuild(const PlayerControlRecord* record, uint8_t* note);
// Little-endian reads of a block.
int32_t SaveReadI32(const uint8_t* at);
uint32_t SaveReadU32(const uint8_t* at);

// ---- The save blocks ("Single Save Block") ----------------------------------------------------
// Builds the block of the player into the save block (the previous one is freed). At a portal the
// position fields are zero but for the level slot. 0 (no block) when the progress bits are larger
// than a note slot can hold.
int32_t BuildSaveBlock(PlayerRecord* player);
// The built block and its size (null, 0 when none).
uint8_t* SaveBlockBytes();
uint32_t SaveBlockLength();
// Frees the built block and the block being loaded.
void FreeSaveBlocks();

// The character note buffer and the copy of the last note read.
extern uint8_t g_CharacterNote[CHARACTER_NOTE_BYTES];
extern uint8_t g_LastCharacterNote[CHARACTER_NOTE_BYTES];
// The 21-character line of a note that is not ours ("name            ext " with its NUL).
extern char g_OtherNoteLine[22];
// The level slot of the last restored save (-1 none).
extern int32_t g_RestoredLevelSlot;

// ---- Flow state shared by the save and load pages ---------------------------------------------
struct SaveFlowState {
    int32_t writing;              // the page saves
    int32_t deleteOnSelect;       // choosing a listed note offers to delete it
    int32_t loading;
    int32_t characterNotes;       // 1 character notes, 0 game saves
    int32_t filter;               // 0 all, 1 character notes, 2 game saves
    int32_t bootMode;
    int32_t portalMode;
    int32_t handled;
    int32_t worldHidden;
    int32_t messageKind;
    int32_t questionKind;
    int32_t infoForm;
    int32_t note;                 // the note of the current choice
    int32_t controller;           // the controller of the current choice
    int32_t writeRequested;       // the page asked for a write
    int32_t overwriteNote;        // the note a confirmed overwrite replaces (-1 none)
    int32_t fromTitle;            // the load began on the start page, not the pause page
};
extern SaveFlowState g_SaveFlow;

// What a chosen note turned out to be.
inline constexpr int32_t NOTE_KIND_FREE = 0;
inline constexpr int32_t NOTE_KIND_CHARACTER = 1;
inline constexpr int32_t NOTE_KIND_SAVE = 2;
inline constexpr int32_t NOTE_KIND_OTHER = 3;   // another game's, or one that fails its checks

// Reads and checks note `note` of the controller's pak: a character note goes to the last-note
// copy, a save block into the load block; anything else fills g_OtherNoteLine.
int32_t ReadAndCheckNote(int32_t controller, int32_t note);
// The checked block being loaded (null when none).
const uint8_t* LoadedSaveBlock();

// Writes the built save block as a "ULMAR 2" note (room test, first free extension, game code =
// the level slot) and opens the result page. With overwriteNote set, the old note is deleted only
// after the new one was written and verified. 1 when a write was tried.
int32_t SaveSinglePlayerNote(MenuPage* page);
// The same for the character note of the page's control record.
int32_t SaveCharacterNote(MenuPage* page);
// Reads and checks g_SaveFlow.note and opens the page for what it is.
int32_t LoadNote(MenuPage* page);
// Load path: the checked block goes into the player of the page's controller, the settings (but
// byte 9568), the play clock and the progress bits; delete path: deletes the note. 1 when done.
int32_t RestoreSaveBlock(MenuPage* page);

// ---- Result pages (savepages.cpp) -----------------------------------------------------------
// Open on the global page list with the page's pad; `from` may be null.
void OpenSaveMessage(MenuPage* from, int32_t kind);
void OpenSaveQuestion(MenuPage* from, int32_t kind);
// Save info (0 load form, 1 delete form) and note info (0 load, 1 delete, 2 other-note delete).
void OpenSaveInfo(MenuPage* from, int32_t form);
void OpenNoteInfo(MenuPage* from, int32_t form);
