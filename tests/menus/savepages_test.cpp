// savepages_test.cpp -- the save and load pages: texts, the room test, failed writes and deletes,
// overwriting, corrupt notes, a changed pak, and the load route back into the game.
#include "save_fixture.h"

#include "base/bytes.h"
#include "menus/menus.h"

namespace {

// Item indexes on the pages, as Choose uses them: the first note line, the list's action and
// cancel items, and the yes items of the info and question pages.
constexpr int32_t LINE_1 = 3;
constexpr int32_t ACTION = 20;
constexpr int32_t LIST_CANCEL = 21;
constexpr int32_t INFO_YES = 8;
constexpr int32_t QUESTION_YES = 6;

// A full pak: 16 notes of 256 bytes, all named OTHER, with extensions A to P and fill seeds 0 to
// 15.
PakStoreWriter SixteenNotes()
{
    PakStoreWriter store;
    for (int32_t i = 0; i < 16; ++i)
        store.notes.push_back(paktest::MakeNote(i, "OTHER", std::string(1, static_cast<char>('A' + i)), 256,
                                                static_cast<uint8_t>(i)));
    return store;
}

// Store calls that fail where the test says.
struct FailingStore {
    bool create = false;
    bool write = false;
    bool remove = false;
    bool corruptReadBack = false;
};
FailingStore g_Fail;

// Routines in the order create, delete, state, free bytes and read-write. Each one forwards to the
// real adapter unless its flag is set.
const PakStoreRoutines FAILING_ROUTINES = {
    [](PakFileSystem* r, uint16_t c, int32_t g, const uint8_t* n, const uint8_t* e, int32_t s, int32_t* i) {
        // When the create flag is set, create answers 9 without creating anything.
        return g_Fail.create ? 9 : PakStoreCreateFile(r, c, g, n, e, s, i);
    },
    [](PakFileSystem* r, uint16_t c, int32_t g, const uint8_t* n, const uint8_t* e) {
        // When the remove flag is set, delete answers 5 and removes nothing.
        return g_Fail.remove ? 5 : PakStoreDeleteFile(r, c, g, n, e);
    },
    PakStoreFileState,
    PakStoreFreeBytes,
    [](PakFileSystem* r, int32_t i, int32_t m, int32_t o, uint32_t l, void* b) {
        // Writes answer 6 before the store is touched.
        if (m == PAK_STORE_WRITE && g_Fail.write) return 6;
        const int32_t answer = PakStoreReadWrite(r, i, m, o, l, b);
        // The read still answers as the store did, but bit 0 of the first byte is flipped, so a
        // read-back check sees different bytes; an empty read is left alone.
        if (m == PAK_STORE_READ && g_Fail.corruptReadBack && l > 0) static_cast<uint8_t*>(b)[0] ^= 1;
        return answer;
    },
};

// Used notes on pak 0, counted as 16 minus its free notes; the call's own answer is not checked.
int32_t UsedNotes()
{
    int32_t freeNotes = 0;
    PakCountFreeNotes(0, &freeNotes);
    return 16 - freeNotes;
}

} // namespace

TEST(SavePageTexts, LinesRanksClockAndNames)
{
    char line[40];
    // Numbers count from 1, the name is padded to 16 and the extension to 4, giving 2 + 2 + 16 + 1
    // + 4 = 25 characters.
    FormatNoteLine(0, "ULMAR 2", "A", line);
    EXPECT_STREQ(line, " 1. ULMAR 2          A   ");
    // A null name and extension print as blanks, and index 15 shows as 16.
    FormatNoteLine(15, nullptr, nullptr, line);
    EXPECT_STREQ(line, "16.                      ");
    FormatNoteLine(9, "SIXTEEN LETTERS!", "ABCD", line);
    EXPECT_STREQ(line, "10. SIXTEEN LETTERS! ABCD");

    const struct {
        int32_t frags;
        const char* rank;
    } ranks[] = {{0, "pathetic"}, {49, "pathetic"}, {50, "poor"}, {1999, "good"}, {2000, "excellent"},
                 {9998, "savage"}, {9999, "elite"}};
    // Frag counts at the rank edges: 49 is still pathetic and 50 is poor, 1999 is good and 2000
    // excellent, 9998 is savage and 9999 elite.
    for (const auto& r : ranks) EXPECT_STREQ(RankName(r.frags), r.rank) << r.frags;

    // Hours, minutes and seconds, the last two with two digits each: 1, 2 and 5 give 1.02.05.
    FormatPlayClock(1.0f, 2.0f, 5.0f, line);
    EXPECT_STREQ(line, "time :  1.02.05");
    const char* names[11] = {"Ulmar", "Avel", "Korr", "Bone Gnawer", "Gorr Mak", "Dusk Rider",
                             "Emberkin", "Mobu", "Warmonger", "Velsin", "Raptor"};
    for (int32_t t = 0; t <= 10; ++t) EXPECT_STREQ(CharacterTypeName(t), names[t]);
    // 8, 16 and 32 name the three difficulties; 7 also reads as easy.
    EXPECT_STREQ(DifficultyLine(8), "difficulty :  easy");
    EXPECT_STREQ(DifficultyLine(16), "difficulty :normal");
    EXPECT_STREQ(DifficultyLine(32), "difficulty :  hard");
    EXPECT_STREQ(DifficultyLine(7), "difficulty :  easy");
    EXPECT_STREQ(SaveWorldName(99), "the hub");
    EXPECT_STREQ(SaveWorldName(6003), "vorgath's skyvessel");
    // An id with no world gives the fallback text.
    EXPECT_STREQ(SaveWorldName(7100), "unknown level id");
    EXPECT_STREQ(SaveMessageLine(10, 1), "save was");
    EXPECT_STREQ(SaveMessageLine(7, 2), "was changed!");
    EXPECT_STREQ(SaveQuestionLine(3, 4), "overwrite this note?");
    EXPECT_STREQ(SaveQuestionLine(1, 6), "continue without saving");
}

TEST_F(SaveFlowTest, FullPakRefusesTheSaveAndLeavesTheStoreAlone)
{
    WriteStore(SixteenNotes());
    const paktest::StoreSnapshot before = Snapshot();
    MenuPage* list = Open(&g_SaveGameSelectPage);
    ASSERT_NE(list, nullptr);
    // With all 16 entries used, the action opens message kind 0 instead of writing.
    Choose(list, ACTION);
    EXPECT_EQ(g_SaveFlow.messageKind, 0);
    EXPECT_NE(Find(&g_SaveMessagePage), nullptr);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SaveFlowTest, SaveOnAnEmptyPakIsListedAndLoads)
{
    MenuPage* list = Open(&g_SaveGameSelectPage);
    ASSERT_NE(list, nullptr);
    // On an empty pak the save succeeds with message kind 10 and leaves one note.
    Choose(list, ACTION);
    EXPECT_EQ(g_SaveFlow.messageKind, 10);
    EXPECT_EQ(UsedNotes(), 1);
    int32_t used = 0, pages = 0, code = 0;
    uint16_t company = 0;
    char name[16], ext[4];
    ASSERT_EQ(PakGetNoteInfo(0, 0, &used, name, ext, &pages, &company, &code), 0);
    EXPECT_EQ(std::string(name, strnlen(name, 16)), "ULMAR 2");
    EXPECT_EQ(pages, 59);
    EXPECT_EQ(code, 3);   // the level slot
    EXPECT_EQ(ext[0], 'A');

    // The load list allows the save and nothing else.
    MenuCloseAll(&g_MenuPages);
    PakProbe(0);
    ASSERT_EQ(PakWriteNote(0, 24, CharacterNoteBytes(CharacterNoteWriter{}).data(), "Q5 MULTI", "B", "NQ5E"), 0);
    list = Open(&g_LoadGamePage);
    ASSERT_NE(list, nullptr);
    // Only the save's line may be chosen: its menu item is enabled and the next one is not.
    EXPECT_EQ(SaveNoteLineSelectable(0), 1);
    EXPECT_EQ(SaveNoteLineSelectable(1), 0);
    EXPECT_NE(list->items[LINE_1].flags & MENU_ENABLED, 0u);
    EXPECT_EQ(list->items[LINE_1 + 1].flags & MENU_ENABLED, 0u);
    EXPECT_EQ(std::string(SaveNoteLineText(1)).substr(0, 16), " 2. Q5 MULTI    ");
}

TEST_F(SaveFlowTest, WriteFailingAtAnyStepOpensMessage13AndChangesNothing)
{
    PakStoreWriter store;
    store.notes.push_back(paktest::MakeNote(0, "KEEP", "A", 256, 9));
    struct Row {
        const char* what;
        FailingStore fail;
    };
    // Each row breaks one step: create answers 9, write answers 6, or the read-back sees a flipped
    // byte.
    const Row rows[] = {{"create", {true, false, false, false}},
                        {"write", {false, true, false, false}},
                        {"read-back", {false, false, false, true}}};
    for (const Row& r : rows) {
        WriteStore(store);
        const paktest::StoreSnapshot before = Snapshot();
        g_Fail = r.fail;
        PakSetStoreRoutines(&FAILING_ROUTINES);
        MenuPage* list = Open(&g_SaveGameSelectPage);
        ASSERT_NE(list, nullptr);
        Choose(list, ACTION);
        // Every failure opens message 13 and leaves the KEEP store byte-identical.
        EXPECT_EQ(g_SaveFlow.messageKind, 13) << r.what;
        // Restored before the next row rewrites the store.
        PakSetStoreRoutines(nullptr);
        EXPECT_EQ(Snapshot(), before) << r.what;
        MenuCloseAll(&g_MenuPages);
    }
}

TEST_F(SaveFlowTest, OverwriteDeletesTheOldNoteOnlyAfterTheNewOneIsSafe)
{
    SaveBlockWriter old;
    // The old save records level slot 1, while the player's new save records the fixture's slot 3.
    old.levelSlot = 1;
    PakStoreWriter store;
    store.notes.push_back(SaveNoteOf(0, SaveBlockBytes(old), 1, "A"));
    WriteStore(store);
    PakProbe(0);
    MenuPage* from = Open(&g_SaveGameSelectPage);
    ASSERT_NE(from, nullptr);

    // A failing write keeps the old note readable.
    g_Fail = {false, true, false, false};
    PakSetStoreRoutines(&FAILING_ROUTINES);
    ASSERT_EQ(BuildSaveBlock(player.get()), 1);
    SaveBlockSeal(SaveBlockBytes(), 4096);
    g_SaveFlow.note = 0;
    g_SaveFlow.questionKind = 3;
    // Answering yes to question 3 while writes fail gives message 13, and note 0 still loads as
    // the level-1 save.
    SaveQuestionAnswer(from, 1);
    EXPECT_EQ(g_SaveFlow.messageKind, 13);
    PakSetStoreRoutines(nullptr);
    EXPECT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_SAVE);
    EXPECT_EQ(SaveReadI32(LoadedSaveBlock() + SAVE_LEVEL_SLOT), 1);

    // A failing delete keeps both.
    g_Fail = {false, false, true, false};
    PakSetStoreRoutines(&FAILING_ROUTINES);
    ASSERT_EQ(BuildSaveBlock(player.get()), 1);
    SaveBlockSeal(SaveBlockBytes(), 4096);
    g_SaveFlow.note = 0;
    // When deletes fail, the new note is written but the old one stays: message 14 and two notes.
    g_SaveFlow.writeRequested = 1;
    SaveQuestionAnswer(from, 1);
    EXPECT_EQ(g_SaveFlow.messageKind, 14);
    PakSetStoreRoutines(nullptr);
    EXPECT_EQ(UsedNotes(), 2);
    EXPECT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_SAVE);
    EXPECT_EQ(ReadAndCheckNote(0, 1), NOTE_KIND_SAVE);

    // A sound overwrite leaves only the new save.
    PakDeleteNote(0, 1);
    ASSERT_EQ(BuildSaveBlock(player.get()), 1);
    SaveBlockSeal(SaveBlockBytes(), 4096);
    g_SaveFlow.note = 0;
    SaveQuestionAnswer(from, 1);
    // Message 10 and one note left, which loads as level slot 3.
    EXPECT_EQ(g_SaveFlow.messageKind, 10);
    EXPECT_EQ(UsedNotes(), 1);
    // The one note left is the new save, whichever entry the store gave it.
    ASSERT_EQ(ReadAndCheckNote(0, 0), NOTE_KIND_SAVE);
    EXPECT_EQ(SaveReadI32(LoadedSaveBlock() + SAVE_LEVEL_SLOT), 3);
}

TEST_F(SaveFlowTest, CorruptCharacterNoteIsListedAndMayBeDeleted)
{
    CharacterNoteWriter bad;
    // breakCrc makes the note fail its check.
    bad.breakCrc = true;
    PakStoreWriter store;
    store.notes.push_back(CharacterNoteOf(0, CharacterNoteBytes(bad), "A"));
    WriteStore(store);
    MenuPage* list = Open(&g_LoadCharacterNotesPage);
    ASSERT_NE(list, nullptr);
    // A corrupt note stays selectable so that it can be deleted.
    EXPECT_EQ(SaveNoteLineSelectable(0), 1);
    Choose(list, LINE_1);
    MenuPage* question = Find(&g_SaveQuestionPage);
    ASSERT_NE(question, nullptr);
    // Question kind 4 shows the corrupt text; answering yes deletes the note, gives message 12 and
    // leaves no notes.
    EXPECT_EQ(g_SaveFlow.questionKind, 4);
    EXPECT_STREQ(static_cast<const char*>(question->items[2].data), "this note is corrupt");
    Choose(question, QUESTION_YES);
    EXPECT_EQ(g_SaveFlow.messageKind, 12);
    EXPECT_EQ(UsedNotes(), 0);
}

TEST_F(SaveFlowTest, ForeignNameIsShownAsAnotherGame)
{
    PakStoreWriter store;
    store.notes.push_back(paktest::MakeNote(0, "RACER", "A", 256, 1));
    WriteStore(store);
    // Code 5 has no character of its own.
    std::vector<uint8_t> dir = paktest::ReadBytes(root / "data" / "ulmar.dir");
    // Entry 0 begins at byte 4; its sixteenth byte becomes 5, and the directory is written back
    // whole.
    dir[4 + 14 + 2] = 5;
    std::ofstream(root / "data" / "ulmar.dir", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(dir.data()), static_cast<std::streamsize>(dir.size()));
    MenuPage* list = Open(&g_SaveGameSelectPage);
    ASSERT_NE(list, nullptr);
    // A note with that code is listed as another game, keeping its extension, and choosing it
    // offers to delete it.
    EXPECT_STREQ(SaveNoteLineText(0), " 1. other game       A   ");
    Choose(list, LINE_1);
    MenuPage* info = Find(&g_NoteInfoPage);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(static_cast<const char*>(info->items[1].data), "delete note");
    EXPECT_STREQ(g_OtherNoteLine, "other game       A   ");
}

TEST_F(SaveFlowTest, PakChangedWhileTheListIsOpenClosesItWithMessage7)
{
    // A pak is present on controller 0 before the list opens.
    PadSetPakPresent(0, 1);
    MenuPage* list = Open(&g_SaveGameSelectPage);
    ASSERT_NE(list, nullptr);
    PadTrackPakChanges();
    // No change has been tracked yet, so the list stays open.
    EXPECT_EQ(list->def->update(list, &g_MenuPages), 0);
    PadSetPakPresent(0, 0);
    PadTrackPakChanges();
    PadSetPakPresent(0, 1);
    PadTrackPakChanges();
    // A removal and reinsertion across tracks counts as a change, so the update closes the list
    // and opens message 7.
    EXPECT_EQ(list->def->update(list, &g_MenuPages), 1);
    EXPECT_EQ(g_SaveFlow.messageKind, 7);
    EXPECT_NE(Find(&g_SaveMessagePage), nullptr);
    // Restores the pak state for later tests.
    PadSetPakPresent(0, 0);
}

TEST_F(SaveFlowTest, LoadingASaveRequestsItsLevelFromPauseAndStartPageAlike)
{
    // The pause page first, then the start page; both must act the same.
    for (int32_t fromPause = 1; fromPause >= 0; --fromPause) {
        SaveBlockWriter w;
        // Slot 7 is requested as ~7, that is -8. Health 50 * 256 shows as 50, clock part 3 becomes
        // clockHours, and the bits fill lands in the persistent bits.
        w.levelSlot = 7;
        w.health = 50 * 256;
        w.clock[3] = 4.0f;
        w.bitsFill = 0xA5;
        PakStoreWriter store;
        store.notes.push_back(SaveNoteOf(0, SaveBlockBytes(w), 7, "A"));
        WriteStore(store);
        g_GameState.nextMode = 0;
        g_GameState.clockHours = 0.0f;
        g_WorldState.requestedLevelId = 0;
        g_WorldState.transitionKind = 0;
        g_SaveLoadFromPause = fromPause;

        MenuPage* list = Open(&g_LoadGamePage);
        ASSERT_NE(list, nullptr);
        Choose(list, LINE_1);
        MenuPage* info = Find(&g_SaveInfoPage);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(static_cast<const char*>(info->items[1].data), "game info");
        EXPECT_STREQ(static_cast<const char*>(info->items[5].data), "health     :    50");
        Choose(info, INFO_YES);
        EXPECT_EQ(g_WorldState.requestedLevelId, ~7) << fromPause;
        EXPECT_EQ(g_WorldState.transitionKind, 2);
        // Mode 11 belongs to a loaded character, not to a loaded save.
        EXPECT_NE(g_GameState.nextMode, 11);
        EXPECT_EQ(player->health, 50 * 256);
        EXPECT_EQ(g_GameState.clockHours, 4.0f);
        EXPECT_EQ(g_PersistentBitsA[100], 0xA5);
        EXPECT_EQ(g_SavedGameWaiting, 1);
        MenuCloseAll(&g_MenuPages);
        // g_SavedGameWaiting is set by the load and cleared again for the next pass.
        g_SavedGameWaiting = 0;
    }
}

TEST_F(SaveFlowTest, ALoadedCharacterGoesOnThroughTheLoadedGameModeAndCancelReturnsToTheStartPage)
{
    PakStoreWriter store;
    store.notes.push_back(CharacterNoteOf(0, CharacterNoteBytes(CharacterNoteWriter{}), "A"));
    WriteStore(store);
    // Values that the loaded character's request must overwrite or clear.
    g_GameState.nextMode = 0;
    g_GameState.fadeState = 0;
    g_GameState.warpFlag = 1;
    g_GameState.endingStarted = 1;
    g_GameState.clockHours = 3.0f;
    MenuPage* list = Open(&g_LoadCharacterNotesPage);
    ASSERT_NE(list, nullptr);
    Choose(list, LINE_1);
    MenuPage* info = Find(&g_NoteInfoPage);
    ASSERT_NE(info, nullptr);
    Choose(info, INFO_YES);
    // The loaded game's request: mode 11 after a fade, and nothing of a warp or an ending kept.
    EXPECT_EQ(g_GameState.nextMode, 11);
    EXPECT_EQ(g_GameState.fadeState, 2);
    EXPECT_EQ(g_GameState.warpFlag, 0);
    EXPECT_EQ(g_GameState.endingStarted, 0);
    EXPECT_EQ(g_GameState.clockHours, 0.0f);
    MenuCloseAll(&g_MenuPages);

    // Cancelling a load opened from the start page goes back to it, watching the pak only.
    g_SaveLoadFromPause = 0;
    list = Open(&g_LoadGamePage);
    ASSERT_NE(list, nullptr);
    Choose(list, LIST_CANCEL);
    EXPECT_NE(Find(&g_StartGameReturnPage), nullptr);
    EXPECT_EQ(Find(&g_StartGamePage), nullptr);
}

TEST_F(SaveFlowTest, BootCheckTakesAPakWithRoomOrAsksAboutAFullOne)
{
    // A full pak at boot: question kind 1, pak 0 chosen, and the store left untouched.
    WriteStore(SixteenNotes());
    const paktest::StoreSnapshot before = Snapshot();
    MenuPage* boot = Open(&g_BootPakCheckPage);
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(g_SaveFlow.questionKind, 1);
    EXPECT_NE(Find(&g_SaveQuestionPage), nullptr);
    EXPECT_EQ(g_SavePak, 0);
    EXPECT_EQ(Snapshot(), before);
    MenuCloseAll(&g_MenuPages);

    // A pak with a note of ours is taken at once, and the check page closes by itself.
    PakStoreWriter store;
    store.notes.push_back(CharacterNoteOf(0, CharacterNoteBytes(CharacterNoteWriter{}), "A"));
    WriteStore(store);
    // Resets the chosen pak and the flow state so the next check starts fresh.
    g_SavePak = -1;
    g_SaveFlow = SaveFlowState{};
    boot = Open(&g_BootPakCheckPage);
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(Find(&g_SaveQuestionPage), nullptr);
    EXPECT_EQ(HasSavePak(), 1);
    // The check page's update answers 1, closing it.
    EXPECT_EQ(boot->def->update(boot, &g_MenuPages), 1);

    // Without any controller: "no controller", which has no "ok" and waits for one.
    MenuCloseAll(&g_MenuPages);
    // Every local pad reports itself absent.
    for (int32_t c = 0; c < LOCAL_PADS; ++c) PadSetStatusError(c, PAD_STATUS_ERROR_ABSENT);
    boot = Open(&g_BootPakCheckPage);
    MenuPage* message = Find(&g_SaveMessagePage);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(g_SaveFlow.messageKind, 8);
    // Message 8 hides item 7, and its update keeps the message open until pad 0 clears its error.
    EXPECT_EQ(message->items[7].flags & MENU_VISIBLE, 0u);
    EXPECT_EQ(message->def->update(message, &g_MenuPages), 0);
    PadSetStatusError(0, 0);
    EXPECT_EQ(message->def->update(message, &g_MenuPages), 1);
    // All pads are restored.
    for (int32_t c = 0; c < LOCAL_PADS; ++c) PadSetStatusError(c, 0);
}

TEST_F(SaveFlowTest, PortalGoBackLeavesForTheLevelPlayedBefore)
{
    // Item index of the go-back choice on the portal page.
    constexpr int32_t GO_BACK = 3;
    const struct {
        int32_t returnSlot, currentSlot, requested;
    } rows[] = {{1, 3, ~1}, {-1, 3, ~3}, {-1, -1, ~0}};
    for (const auto& r : rows) {
        g_WorldState.returnLevelSlot = r.returnSlot;
        g_WorldState.currentLevelSlot = r.currentSlot;
        g_WorldState.requestedLevelId = 0;
        g_WorldState.transitionKind = 0;
        g_WorldState.transitionState = 0;
        g_Players.portalSeen = 1;
        g_Players.portalOpened = 1;
        MenuPage* portal = Open(&g_SavePortalPage);
        ASSERT_NE(portal, nullptr);
        EXPECT_EQ(g_SaveFlow.portalMode, 1);
        // Set here so the choice can be seen to clear it.
        g_SaveFlow.worldHidden = 1;
        // The choice answers 1 and leaves a level change pending with transition 2, with the
        // portal flags and portal mode cleared.
        EXPECT_EQ(Choose(portal, GO_BACK), 1);
        EXPECT_EQ(g_WorldState.requestedLevelId, r.requested) << r.returnSlot << " " << r.currentSlot;
        EXPECT_EQ(g_WorldState.transitionKind, 2);
        EXPECT_EQ(LevelChangePending(&g_WorldState), 1);
        EXPECT_EQ(g_Players.portalSeen, 0);
        EXPECT_EQ(g_Players.portalOpened, 0);
        EXPECT_EQ(g_SaveFlow.worldHidden, 0);
        EXPECT_EQ(g_SaveFlow.portalMode, 0);
        MenuCloseAll(&g_MenuPages);
    }
}
