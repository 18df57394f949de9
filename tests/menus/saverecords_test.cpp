// saverecords_test.cpp -- the single-player save block and the character note: layout, build,
// write, read-back checks and restore.
#include "save_fixture.h"

#include "base/bytes.h"
#include "menus/menus.h"

#include <cmath>

namespace {

// Reads the 32-bit value at byte offset at of b, so each check below names its offset the way the
// layout does.
uint32_t U32(const uint8_t* b, size_t at) { return ReadU32(b + at); }

} // namespace

// Every field the block copies gets a distinct value, so a field written at the wrong offset shows
// up as a failed read below. The total length follows from the bits starting at 10896: 10896 +
// 4096 bits bytes = 14992, plus a 4-byte CRC gives 14996.
TEST_F(SaveFlowTest, BlockOfFourKilobytesOfBitsHasItsPinnedLayout)
{
    FillPlayer();
    g_GameState.clockTicks = 3.0f;
    g_GameState.clockSeconds = 5.0f;
    g_GameState.clockMinutes = 2.0f;
    g_GameState.clockHours = 1.0f;
    g_GameState.settings.difficulty = 32;
    g_GameState.settings.unlockedCheats = 0x1234;
    // The values are cut to a byte, so neighbouring bytes differ. The last byte, 4095 * 13 + 1 =
    // 53236, keeps 244, which shows the copy reaches the end of the 4096 bytes.
    for (uint32_t i = 0; i < 4096; ++i) g_PersistentBitsA[i] = static_cast<uint8_t>(i * 13 + 1);

    ASSERT_EQ(BuildSaveBlock(player.get()), 1);
    ASSERT_EQ(SaveBlockLength(), 14996u);
    EXPECT_EQ(BytesToPakPages(SaveBlockLength()), 59);
    uint8_t* b = SaveBlockBytes();
    // After sealing, the header holds the total length at 0 and the bits size at 4, and the CRC
    // fills the last four bytes.
    SaveBlockSeal(b, 4096);
    EXPECT_EQ(U32(b, 0), 14996u);
    EXPECT_EQ(U32(b, 4), 4096u);
    // The clock ticks at 8 and hours at 20 bound the clock fields, and the player starts right
    // after them at 24.
    EXPECT_EQ(ReadF32(b + 8), 3.0f);
    EXPECT_EQ(ReadF32(b + 20), 1.0f);
    EXPECT_EQ(ReadI32(b + 24), 4);                       // character, first word of the player
    EXPECT_EQ(ReadI32(b + 28), 200 * 256);
    // The position block starts at 1284 with the player's saved place, then the region, the level
    // slot and further position words up to the settings at 1324.
    EXPECT_EQ(ReadF32(b + 1284), 10.5f);
    EXPECT_EQ(ReadF32(b + 1292), 99.25f);
    EXPECT_EQ(ReadF32(b + 1296), 1.5f);
    EXPECT_EQ(ReadU16(b + 1300), 5);                     // region index
    EXPECT_EQ(ReadI32(b + 1304), 3);                     // level slot
    EXPECT_EQ(U32(b, 1308), 0x840u);
    EXPECT_EQ(ReadI16(b + 1312), 6);
    EXPECT_EQ(ReadI32(b + 1316), 1);
    EXPECT_EQ(ReadI32(b + 1320), 1);
    // The settings block starts at 1324, with unlockedCheats at +4 and difficulty at +8.
    EXPECT_EQ(ReadI32(b + 1324 + 8), 32);                // settings: difficulty
    EXPECT_EQ(U32(b, 1324 + 4), 0x1234u);
    EXPECT_EQ(b[10896], 1);
    EXPECT_EQ(b[10896 + 4095], static_cast<uint8_t>(4095 * 13 + 1));
    // The CRC covers 14,992 bytes with seed 11, computed here independently.
    EXPECT_EQ(U32(b, 14992), SaveRecordCrc(b, 14992, 11));
    // The check is given the full length and the bits size the block was built with, so it must
    // accept the sealed block unchanged.
    EXPECT_EQ(SaveBlockCheck(b, 14996, 4096), 1);
    // 10 is the limit the range test below uses as the level count, and the slot 3 written by
    // FillPlayer lies below it.
    EXPECT_EQ(SaveBlockRangesValid(b, 10), 1);
}

// The test saves through the menu, overwrites everything the save holds, then reads the note back
// and restores it. The result must match the state before the save, apart from one settings byte.
TEST_F(SaveFlowTest, SavedGameWrittenReadAndRestoredGivesTheSameGameBack)
{
    FillPlayer();
    g_GameState.clockHours = 2.0f;
    g_GameState.clockMinutes = 7.0f;
    g_GameState.clockSeconds = 41.0f;
    g_GameState.settings.unlockedCheats = 0x80;
    g_GameState.settings.difficulty = 8;
    // This byte is saved as 0x11 and scrambled to 0x77 before the load. Finding 0x77 afterwards
    // shows that restore leaves this byte alone.
    reinterpret_cast<uint8_t*>(&g_GameState.settings)[SAVE_KEPT_SETTINGS_BYTE] = 0x11;
    for (uint32_t i = 0; i < 4096; ++i) g_PersistentBitsA[i] = static_cast<uint8_t>(i ^ 0x5A);
    // This is a copy of the player's saved part before the save, used to compare against after the
    // restore.
    std::vector<uint8_t> savedPart(PLAYER_SAVED_SIZE);
    PlayerSavedWrite(player.get(), savedPart.data(), savedPart.size());
    const GameSettingsBlock savedSettings = g_GameState.settings;

    MenuPage* list = Open(&g_SaveGameSelectPage);
    ASSERT_NE(list, nullptr);
    // Message kind 10 is what the save page reports when the block is written; the bits-size test
    // below also gets 10 when the block fits.
    Choose(list, 20);
    ASSERT_NE(Find(&g_SaveMessagePage), nullptr);
    EXPECT_EQ(g_SaveFlow.messageKind, 10);
    MenuCloseAll(&g_MenuPages);

    // The game goes on and changes everything the save holds.
    PlayerRecord changed{};
    // Filling the player's saved part with 0x3C makes every byte differ from what was saved.
    std::memset(static_cast<void*>(&changed), 0x3C, sizeof changed);
    PlayerSavedRead(player.get(), reinterpret_cast<const uint8_t*>(&changed), PLAYER_SAVED_SIZE);
    g_GameState.clockHours = 9.0f;
    std::memset(&g_GameState.settings, 0x77, sizeof g_GameState.settings);
    std::memset(g_PersistentBitsA, 0, 4096);
    // The world's cheat mask is cleared, so 0x80 can only come back from the saved settings.
    g_WorldState.unlockedCheats = 0;

    // This starts a load from controller 0, note 0, with a clean flow state and no note marked for
    // overwrite.
    g_SaveFlow = SaveFlowState{};
    g_SaveFlow.overwriteNote = -1;
    g_SaveFlow.loading = 1;
    g_SaveFlow.controller = 0;
    g_SaveFlow.note = 0;
    // The note must be read and classed as a save before RestoreSaveBlock can use it.
    ASSERT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_SAVE);
    ASSERT_EQ(RestoreSaveBlock(list = Open(&g_SaveInfoPage)), 1);

    std::vector<uint8_t> restored(PLAYER_SAVED_SIZE);
    PlayerSavedWrite(player.get(), restored.data(), restored.size());
    // The position block holds the body's place at the time of the save.
    EXPECT_EQ(player->savedPosition[0], 10.5f);
    EXPECT_EQ(player->savedRegion, 5);
    EXPECT_EQ(player->savedLevelSlot, 3);
    EXPECT_EQ(player->savedPositionValid, 1);
    // Only the first 1260 bytes are compared. The player starts at 24 and 24 + 1260 = 1284, where
    // the position block begins; that block is checked through the saved fields above.
    EXPECT_TRUE(std::equal(restored.begin(), restored.begin() + 1260, savedPart.begin()));
    EXPECT_EQ(g_GameState.clockHours, 2.0f);
    EXPECT_EQ(g_GameState.clockMinutes, 7.0f);
    EXPECT_EQ(g_GameState.clockSeconds, 41.0f);
    EXPECT_EQ(g_WorldState.unlockedCheats, 0x80u);
    const uint8_t* now = reinterpret_cast<const uint8_t*>(&g_GameState.settings);
    const uint8_t* was = reinterpret_cast<const uint8_t*>(&savedSettings);
    for (uint32_t i = 0; i < sizeof(GameSettingsBlock); ++i) {
        if (i == SAVE_KEPT_SETTINGS_BYTE)
            EXPECT_EQ(now[i], 0x77) << "the kept byte stays as it was before the load";
        else
            ASSERT_EQ(now[i], was[i]) << "settings byte " << i;
    }
    // Every one of the 4096 persistent bits bytes must come back to its saved i ^ 0x5A value.
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(g_PersistentBitsA[i], static_cast<uint8_t>(i ^ 0x5A));
    EXPECT_EQ(g_SavedGameWaiting, 1);
    // The restored level slot is the 3 that FillPlayer stored.
    EXPECT_EQ(g_RestoredLevelSlot, 3);
}

// Each row flips bit 0x40 at one offset inside a different region, so no region is left out of the
// CRC. Offset 1290 lies in the position block (1284..1323), 10973 in the bits, and 14993 in the
// CRC itself.
TEST_F(SaveFlowTest, AnyChangedByteOrAnotherBitsSizeMakesTheSaveAnotherGamesNote)
{
    SaveBlockWriter w;
    w.levelSlot = 2;
    const datagen::Bytes good = SaveBlockBytes(w);
    struct Row {
        const char* what;
        size_t at;
    };
    const Row rows[] = {{"header", 1}, {"bits size", 4}, {"player", 500}, {"position", 1290},
                        {"settings", 5000}, {"bits", 10896 + 77}, {"crc", 14993}};
    for (const Row& r : rows) {
        datagen::Bytes bad = good;
        bad[r.at] ^= 0x40;
        PakStoreWriter store;
        store.notes.push_back(SaveNoteOf(0, bad, 2, "A"));
        WriteStore(store);
        PakProbe(0);
        EXPECT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_OTHER) << r.what;
        // The line shown for another game's note is the same for every row, so it does not depend
        // on the block's contents.
        EXPECT_STREQ(g_OtherNoteLine, "ULMAR 2          A   ") << r.what;
    }
    PakStoreWriter store;
    store.notes.push_back(SaveNoteOf(0, good, 2, "A"));
    WriteStore(store);
    PakProbe(0);
    EXPECT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_SAVE);
    // Saves made with other game data are refused, however sound.
    g_WorldState.templateASize = 4100;
    EXPECT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_OTHER);
}

// Each row builds a block with a good CRC but one field just past its range, so only the range
// check can refuse it.
TEST_F(SaveFlowTest, SoundCrcIsNoRangeCheck)
{
    struct Row {
        const char* what;
        void (*change)(SaveBlockWriter&);
    };
    const Row rows[] = {
        {"level slot at the level count", [](SaveBlockWriter& w) { w.levelSlot = 10; }},
        {"negative level slot", [](SaveBlockWriter& w) { w.levelSlot = -1; }},
        {"character 11", [](SaveBlockWriter& w) { w.character = 11; }},
        {"weapon 35", [](SaveBlockWriter& w) { w.weapon = 35; }},
        {"medium 3", [](SaveBlockWriter& w) { w.medium = 3; }},
    };
    for (const Row& r : rows) {
        SaveBlockWriter w;
        r.change(w);
        PakStoreWriter store;
        store.notes.push_back(SaveNoteOf(0, SaveBlockBytes(w), 0, "A"));
        WriteStore(store);
        PakProbe(0);
        EXPECT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_OTHER) << r.what;
    }
    // The largest values in range pass.
    SaveBlockWriter w;
    // These are the upper bounds matching the failing rows: slot 9 under a count of 10, character
    // 10, weapon 34, medium 2.
    w.levelSlot = 9;
    w.character = 10;
    w.weapon = 34;
    w.medium = 2;
    PakStoreWriter store;
    store.notes.push_back(SaveNoteOf(0, SaveBlockBytes(w), 9, "A"));
    WriteStore(store);
    PakProbe(0);
    EXPECT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_SAVE);
}

// The check must compare the claimed total size with the bytes actually read before computing the
// CRC over them.
TEST_F(SaveFlowTest, BlockCheckReadsNoFurtherThanTheBytesRead)
{
    SaveBlockWriter w;
    const datagen::Bytes good = SaveBlockBytes(w);
    EXPECT_EQ(SaveBlockCheck(good.data(), static_cast<uint32_t>(good.size()), 4096), 1);
    // A copy of exactly the bytes read: a claimed size beyond them is refused before the CRC.
    for (uint32_t read : {10899u, 10900u, 14995u}) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + read);
        EXPECT_EQ(SaveBlockCheck(cut.data(), read, 4096), 0) << read;
    }
    SaveBlockWriter huge;
    // This claimed size is near the top of the signed 32-bit range and far beyond the bytes read,
    // and it must be refused as well.
    huge.totalSizeDelta = 0x7FFF0000;
    const datagen::Bytes claim = SaveBlockBytes(huge);
    EXPECT_EQ(SaveBlockCheck(claim.data(), static_cast<uint32_t>(claim.size()), 4096), 0);
}

TEST_F(SaveFlowTest, BitsTooLargeForOneNoteWriteNothing)
{
    PakProbe(0);
    const paktest::StoreSnapshot before = Snapshot();
    // This bits size would make the block larger than one note holds. The save must stop with
    // message kind 13 and leave the store unchanged, as the snapshot comparison shows.
    g_WorldState.templateASize = 21869;
    MenuPage* list = Open(&g_SaveGameSelectPage);
    ASSERT_NE(list, nullptr);
    Choose(list, 20);
    EXPECT_EQ(g_SaveFlow.messageKind, 13);
    EXPECT_EQ(Snapshot(), before);

    // One byte less fits exactly one slot.
    g_WorldState.templateASize = 21868;
    MenuCloseAll(&g_MenuPages);
    list = Open(&g_SaveGameSelectPage);
    Choose(list, 20);
    EXPECT_EQ(g_SaveFlow.messageKind, 10);
}

// In portal mode every byte from the position block up to the settings is zero except the
// four-byte level slot, while the player is still written.
TEST_F(SaveFlowTest, PortalSaveStoresOnlyTheLevelSlot)
{
    FillPlayer();
    g_SaveFlow.portalMode = 1;
    ASSERT_EQ(BuildSaveBlock(player.get()), 1);
    const uint8_t* b = SaveBlockBytes();
    for (uint32_t at = SAVE_POSITION; at < SAVE_SETTINGS; ++at) {
        if (at >= SAVE_LEVEL_SLOT && at < SAVE_LEVEL_SLOT + 4) continue;
        ASSERT_EQ(b[at], 0) << at;
    }
    EXPECT_EQ(ReadI32(b + SAVE_LEVEL_SLOT), 3);
    EXPECT_EQ(ReadI32(b + SAVE_PLAYER), 4);
}

// The note holds the round counter as 16 bits at 4, the character at 8, three zero bytes, and the
// eight name bytes at 12. It ends with a CRC over those 20 bytes with seed 4, stored at 20.
TEST_F(SaveFlowTest, CharacterNoteKeepsAllEightLettersAndItsCrc)
{
    PlayerControlRecord record{};
    record.roundCounters[0] = 1;
    record.roundCounters[2] = 600;
    record.character = 10;
    std::memcpy(record.name, "ABCDEFGH", 8);
    uint8_t note[CHARACTER_NOTE_BYTES];
    CharacterNoteBuild(&record, note);
    EXPECT_EQ(std::memcmp(note + 12, "ABCDEFGH", 8), 0);
    EXPECT_EQ(ReadU16(note + 4), 600);
    EXPECT_EQ(note[8], 10);
    EXPECT_EQ(note[9] | note[10] | note[11], 0);
    EXPECT_EQ(U32(note, 20), SaveRecordCrc(note, 20, 4));
    EXPECT_EQ(CharacterNoteCheck(note), 1);

    CharacterNoteWriter w;
    w.statistics[0] = 1;
    w.statistics[2] = 600;
    w.character = 10;
    w.name = "ABCDEFGH";
    // The test writer must produce the same bytes as CharacterNoteBuild, so the notes stored in
    // the rows below match what the game builds.
    EXPECT_EQ(CharacterNoteBytes(w), datagen::Bytes(note, note + CHARACTER_NOTE_BYTES));
    struct Row {
        const char* what;
        CharacterNoteWriter writer;
        int32_t kind;
    };
    CharacterNoteWriter badCrc;
    badCrc.breakCrc = true;
    CharacterNoteWriter raptor;
    raptor.character = 10;
    CharacterNoteWriter eleven;
    eleven.character = 11;
    // A note with a broken CRC, or with character 11, is classed as another game's note. Character
    // 10 is the highest that is accepted.
    const Row rows[] = {{"bad crc", badCrc, NOTE_KIND_OTHER},
                        {"character 10", raptor, NOTE_KIND_CHARACTER},
                        {"character 11", eleven, NOTE_KIND_OTHER}};
    for (const Row& r : rows) {
        PakStoreWriter store;
        store.notes.push_back(CharacterNoteOf(0, CharacterNoteBytes(r.writer), "A"));
        WriteStore(store);
        PakProbe(0);
        EXPECT_EQ(ReadAndCheckNote(0, 0), r.kind) << r.what;
    }
}

TEST_F(SaveFlowTest, NotesOfAnotherCompanyAreAnotherGames)
{
    PakStoreWriter store;
    PakStoreNote other = SaveNoteOf(0, SaveBlockBytes(SaveBlockWriter{}), 0, "B");
    // This company code differs from the game's, so even a well-formed save block is classed as
    // another game's note.
    other.company = 0x3036;
    store.notes.push_back(other);
    WriteStore(store);
    PakProbe(0);
    EXPECT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_OTHER);
    EXPECT_STREQ(g_OtherNoteLine, "ULMAR 2          B   ");
    // Note 2 was never written, so it reads as free.
    EXPECT_EQ(ReadAndCheckNote(0, 2), NOTE_KIND_FREE);
}
