// cheats_test.cpp -- cheat entry on a code table of the test, the cheat and warp items, and the
// "edit" page's name slots.
#include "menu_fixture.h"

#include <cstring>

#include "audio/audio.h"
#include "audio/soundengine.h"
#include "menus/menus.h"
#include "support/quiet_sound_engine.h"
#include "world/world.h"

namespace {

// Item index of the code's entry line; SetUp expects the page to open with this item selected.
constexpr int32_t ENTRY_LINE = 2;
// Letter items run in alphabet order from here, so Type maps 'C' to item 3 + 2 = 5.
constexpr int32_t LETTER_A = 3;
constexpr int32_t DELETE_ITEM = 29;
constexpr int32_t ENTER_ITEM = 30;

// Codes of the test: two entries share "abc" so the later message wins; entry 10 is everything.
struct TestTable {
    // Scrambled form of each code; the entries point into these buffers, so the table must stay
    // alive while registered, which SetUp and TearDown keep by registering and clearing it.
    char codes[CHEAT_CODES][CHEAT_ENTRY_MAX + 1] = {};
    CheatCodeEntry entries[CHEAT_CODES] = {};
    TestTable()
    {
        const char* plain[CHEAT_CODES] = {"ABC", "XY", "QQ", "QQQ", "R", "S", "T", "U", "V", "ABC", "ALL", "W"};
        // Index 1 ("XY") carries 0x80 and indices 0 and 9 ("ABC") carry 0x20 and 0x8000; the
        // tests' expected unlock masks are these ORed onto the starting 0x4000000.
        const uint32_t masks[CHEAT_CODES] = {0x20, 0x80, 0x100, 0x40, 0x200, 0x400, 0x800, 0x1000, 0x4000, 0x8000,
                                             0xFFFFFFFFu, 0x400C7E0u};
        for (int32_t i = 0; i < CHEAT_CODES; ++i) {
            ScrambleCheatCode(plain[i], codes[i]);
            // The sound id is 600 + index, so only "XY" at index 1 gets 601, the one effect SetUp
            // gives a program.
            entries[i] = CheatCodeEntry{codes[i], "message", masks[i], 600 + i};
        }
    }
};

class CheatTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // The table is registered before the text is reset and the page opened, so entry starts
        // from a blank line against the test codes.
        SetCheatCodeTable(table.entries);
        CheatEntryResetText();
        // Only the cheat sound 601 has a program: the engine counts its plays alone.
        datagen::SoundProgramWriter sounds;
        datagen::SoundProgramDesc cheat;
        cheat.effectId = 601;
        cheat.name = "cheat";
        cheat.layers.resize(1);
        sounds.programs = {cheat};
        StartQuietSoundEngine(sounds);
        // Both masks start with only bit 0x4000000, so every expected mask below includes it.
        g_GameState.settings.activeCheats = 0x4000000;
        g_GameState.settings.unlockedCheats = 0x4000000;
        page = OpenActive(&g_EnterCheatPage);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->selected, ENTRY_LINE);
    }
    void TearDown() override
    {
        SetCheatCodeTable(nullptr);
        MenuTest::TearDown();
    }

    // Moves the selection and presses A in one update, the same path a player takes to activate an
    // item.
    void Select(int32_t item)
    {
        page->selected = static_cast<int16_t>(item);
        Update(BTN_A);
    }
    void Type(const char* letters)
    {
        // Accepts uppercase A to Z only; any other character would map outside the letter items.
        for (const char* p = letters; *p != '\0'; ++p) Select(LETTER_A + (*p - 'A'));
    }

    TestTable table;
    MenuPage* page = nullptr;
};

TEST_F(CheatTest, TypingInsertsAtTheCursorUpToTwentyTwoLetters)
{
    // Twenty-two letters fill the entry; the next letter is dropped without changing the text.
    Type("ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_EQ(g_CheatEntry.length, 22);
    Type("W");
    EXPECT_EQ(g_CheatEntry.length, 22) << "a 23rd letter is ignored";
    EXPECT_EQ(std::string(g_CheatEntry.text), "ABCDEFGHIJKLMNOPQRSTUV");

    CheatEntryResetText();
    Type("AC");
    // Left and right move the cursor only while the entry line is selected.
    page->selected = LETTER_A;
    Update(BTN_LEFT);
    EXPECT_EQ(g_CheatEntry.cursor, 2);
    page->selected = ENTRY_LINE;
    Update(BTN_LEFT);
    EXPECT_EQ(g_CheatEntry.cursor, 1);
    EXPECT_EQ(page->selected, ENTRY_LINE);
    // Inserting at cursor 1 in "AC" gives "ABC" and moves the cursor to 2.
    Type("B");
    EXPECT_EQ(std::string(g_CheatEntry.text), "ABC") << "the rest moves right";
    EXPECT_EQ(g_CheatEntry.cursor, 2);
    // Delete removes the character before the cursor: from cursor 2 in "ABC" that is 'B', leaving
    // "AC".
    Select(DELETE_ITEM);
    EXPECT_EQ(std::string(g_CheatEntry.text), "AC");
    // At cursor 0 there is no character before the cursor, so Delete changes nothing.
    g_CheatEntry.cursor = 0;
    Select(DELETE_ITEM);
    EXPECT_EQ(std::string(g_CheatEntry.text), "AC") << "delete at 0 does nothing";
    EXPECT_EQ(page->state, MENU_ACTIVE);
}

TEST_F(CheatTest, ACodeUnlocksItsMaskAndPlaysItsSoundButNotWithALetterMore)
{
    Type("XY");
    Select(ENTER_ITEM);
    EXPECT_EQ(g_GameState.settings.unlockedCheats, 0x4000080u);
    EXPECT_EQ(g_CheatEntry.message, 1);
    EXPECT_EQ(QuietSoundPlays(), 1) << "sound 601";

    // The text becomes "XYZ", which matches no code: message -1, no new sound and no new unlock.
    Type("Z");
    Select(ENTER_ITEM);
    EXPECT_EQ(g_CheatEntry.message, -1);
    EXPECT_EQ(QuietSoundPlays(), 1) << "sound 601";
    EXPECT_EQ(g_GameState.settings.unlockedCheats, 0x4000080u);

    CheatEntryResetText();
    Type("ABC");
    Select(ENTER_ITEM);
    // Both "ABC" entries unlock, 0x20 | 0x8000 = 0x8020, and the message index ends at the later
    // entry, 9.
    EXPECT_EQ(g_CheatEntry.message, 9) << "both match: the later message stays";
    EXPECT_EQ(g_GameState.settings.unlockedCheats, 0x40080A0u);

    CheatEntryResetText();
    // The "ALL" mask sets every bit, and entering a code leaves the typed text in place.
    Type("ALL");
    Select(ENTER_ITEM);
    EXPECT_EQ(g_GameState.settings.unlockedCheats, 0xFFFFFFFFu);
    EXPECT_EQ(std::string(g_CheatEntry.text), "ALL") << "the typed text stays";
}

TEST_F(MenuTest, WarpTargetStepsOverLockedTargets)
{
    uint32_t& unlocked = g_GameState.settings.unlockedCheats;
    unlocked = 0x4000000;
    // With only bit 0x4000000 unlocked, 10 is the only target, so stepping either way from any
    // start lands on 10.
    EXPECT_EQ(WarpTargetStep(0, 1, 1), 10);
    EXPECT_EQ(WarpTargetStep(10, 1, 0), 10);
    EXPECT_EQ(WarpTargetStep(3, -1, 0), 10);
    unlocked = 0x800000 | 0x400000;
    EXPECT_EQ(WarpTargetStep(5, 1, 0), 6);
    EXPECT_EQ(WarpTargetStep(6, 1, 0), 7);
    // Stepping up past 7, the highest unlocked target here, wraps back to 6.
    EXPECT_EQ(WarpTargetStep(7, 1, 0), 6);
    unlocked = 0;
    // With nothing unlocked there is no target, and the result is -1.
    EXPECT_EQ(WarpTargetStep(0, 1, 1), -1);
}

TEST_F(MenuTest, CheatItemsToggleOnlyTheirUnlockedBit)
{
    GameSettingsBlock& s = g_GameState.settings;
    // Bit 0x1 unlocks item 2 (invincibility) while item 3 stays locked and disabled.
    s.unlockedCheats = 0x4000000 | 0x1;
    s.activeCheats = 0;
    MenuPage* page = OpenActive(&g_CheatsPage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selected, 18);
    EXPECT_NE(page->items[2].flags & MENU_ENABLED, 0u);
    EXPECT_EQ(page->items[3].flags & MENU_ENABLED, 0u) << "infinite lives is locked";
    page->selected = 2;
    // Right toggles the selected cheat's active bit; the following Update() refreshes the item's
    // label text to show "on".
    Update(BTN_RIGHT);
    EXPECT_EQ(s.activeCheats, 0x1u);
    Update();
    EXPECT_EQ(std::string(static_cast<const char*>(page->items[2].data)), "invincibility         :  on");
    page->selected = 3;
    Update(BTN_RIGHT);
    // On a locked item the same input leaves activeCheats unchanged.
    EXPECT_EQ(s.activeCheats, 0x1u) << "a locked cheat never switches";
    EXPECT_NE(page->items[17].flags & MENU_VISIBLE, 0u) << "the credits are always a target";
}

TEST_F(MenuTest, WarpItemIsHiddenWithoutATargetAndInSplitOrNetworkPlay)
{
    struct Case {
        const char* name;
        uint32_t unlocked;
        uint8_t split;
        int32_t network;
        bool shown;
    } cases[] = {{"credits", 0x4000000, 0, 0, true},
                 {"nothing", 0, 0, 0, false},
                 {"split screen", 0x4000000, 1, 0, false},
                 {"network", 0xFFFFFFFF, 0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GameState.settings.unlockedCheats = c.unlocked;
        g_GameState.settings.splitScreen = c.split;
        g_NetSessionOpen = c.network;
        // A new page is opened for each case because item visibility is checked right after
        // MenuOpen.
        MenuPage* page = MenuOpen(&list, &g_CheatsPage, 0, &pad, 0);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ((page->items[17].flags & MENU_VISIBLE) != 0, c.shown);
    }
    // The split-screen and network globals are shared across tests, so they are put back to 0.
    g_NetSessionOpen = 0;
    g_GameState.settings.splitScreen = 0;
}

TEST_F(MenuTest, WarpConfirmInPlayRequestsALevelChangeAndCloses)
{
    // 0x10000 adds a second target besides the one from bit 0x4000000; item 17 is the warp item.
    g_GameState.settings.unlockedCheats = 0x10000 | 0x4000000;
    g_GameState.currentMode = MODE_GAMEPLAY;
    MenuPage* page = OpenActive(&g_CheatsPage);
    page->selected = 17;
    // In gameplay, confirming the warp fills the world's level request and transition fields, and
    // the page starts shrinking to close.
    Update(BTN_A);
    EXPECT_EQ(g_WorldState.requestedLevelId, 1000);
    EXPECT_EQ(g_WorldState.transitionKind, 2);
    EXPECT_EQ(g_WorldState.transitionState, 1);
    EXPECT_EQ(page->state, MENU_SHRINK);
}

TEST_F(MenuTest, ClaimStartControllerTakesTheFirstPadThatConfirms)
{
    // g_Pads is global, so its records are saved here and copied back at the end for later tests.
    PadRecord saved[LOCAL_PADS];
    std::memcpy(saved, g_Pads, sizeof saved);
    for (PadRecord& p : g_Pads) p.latchedPressed = 0;
    // Player 3's control is set active so the test can show that claiming a controller clears it.
    g_GameState.settings.controls[3].active = 1;
    MenuPage* page = MenuOpen(&list, &g_CheatsPage, 0, &g_AnyPad, 0);
    // Only pad 2 has Start latched, so it is claimed: player 0's controller index becomes 2 and
    // the page reads from pad 2 from then on.
    g_Pads[2].latchedPressed = PAD_START;
    ClaimStartController(page);
    EXPECT_EQ(g_GameState.settings.controls[0].controllerIndex, 2);
    EXPECT_EQ(g_GameState.settings.controls[3].active, 0);
    EXPECT_EQ(page->pad, &g_Pads[2]);
    EXPECT_EQ(g_SoundEngine.mute.muted, 0);
    g_Pads[2].latchedPressed = 0;
    // With the page back on g_AnyPad and no pad pressed, claiming falls back to pad 0.
    page->pad = &g_AnyPad;
    ClaimStartController(page);
    EXPECT_EQ(g_GameState.settings.controls[0].controllerIndex, 0) << "no pad newly confirms: pad 0";
    std::memcpy(g_Pads, saved, sizeof saved);
}

// ---- name entry ---------------------------------------------------------------------------
constexpr int32_t CHAR_A = 5;
// Delete and Done follow the 26 letter items at 5 to 30.
constexpr int32_t CHAR_DELETE = 43;
constexpr int32_t CHAR_DONE = 44;

// Names have no terminator, so the whole fixed-size field is read; the tests compare
// eight-character strings such as "alice   ".
std::string Name(const PlayerControlRecord& r) { return std::string(r.name, sizeof r.name); }

class NameEntryTest : public MenuTest {
protected:
    MenuPage* OpenFor(int32_t player)
    {
        MenuPage* page = OpenActive(&g_NameEntryPage, player);
        EXPECT_NE(page, nullptr);
        return page;
    }
    void Select(MenuPage* page, int32_t item)
    {
        page->selected = static_cast<int16_t>(item);
        Update(BTN_A);
    }
    void Type(MenuPage* page, const char* text)
    {
        for (const char* p = text; *p != '\0'; ++p) Select(page, CHAR_A + (*p - 'a'));
    }
};

TEST_F(NameEntryTest, NamesAreStoredBlankPaddedWithoutATerminator)
{
    // The page for player 0 edits controls[1], one slot above the player number.
    PlayerControlRecord& record = g_GameState.settings.controls[1];
    LoadControlSettings(&record, 0);
    // A marker in the field after the name; the later test checks that saving the name leaves it
    // unchanged.
    record.deathCounted = 0x5A;
    MenuPage* page = OpenFor(0);
    EXPECT_NE(page->items[1].flags & MENU_VISIBLE, 0u);
    EXPECT_EQ(page->items[2].flags & MENU_VISIBLE, 0u);
    EXPECT_EQ(g_NameEntrySlots[0].length, 0) << "\"player 1\" opens empty";
    // "alicebob" fills the eight characters and 'x' is dropped; three deletes leave "alice", and
    // typing 'x' gives "alicex".
    Type(page, "alicebobx");
    EXPECT_EQ(std::string(g_NameEntrySlots[0].text), "alicebob") << "a ninth character is ignored";
    Select(page, CHAR_DELETE);
    Select(page, CHAR_DELETE);
    Select(page, CHAR_DELETE);
    Type(page, "x");
    EXPECT_EQ(std::string(g_NameEntrySlots[0].text), "alicex");
}

TEST_F(NameEntryTest, DoneWritesTheSlotAndAnEmptyNameGetsTheDefault)
{
    PlayerControlRecord& record = g_GameState.settings.controls[1];
    LoadControlSettings(&record, 0);
    record.deathCounted = 0x5A;
    MenuPage* page = OpenFor(0);
    Type(page, "alice");
    Select(page, CHAR_DONE);
    // A five-letter name is saved padded with three blanks to fill the field.
    EXPECT_EQ(Name(record), "alice   ");
    EXPECT_EQ(record.deathCounted, 0x5A) << "byte 283 unchanged";
    EXPECT_EQ(page->state, MENU_SHRINK);

    PlayerControlRecord& second = g_GameState.settings.controls[2];
    LoadControlSettings(&second, 1);
    // A stored name opens with its trailing blanks removed, so "bob     " opens as "bob".
    std::memcpy(second.name, "bob     ", 8);
    MenuPage* other = OpenFor(1);
    EXPECT_EQ(std::string(g_NameEntrySlots[1].text), "bob");
    for (int32_t i = 0; i < 3; ++i) Select(other, CHAR_DELETE);
    // After three deletes the name is empty, and Done stores the default "player 2" for player 1.
    Select(other, CHAR_DONE);
    EXPECT_EQ(Name(second), "player 2");
    EXPECT_EQ(Name(record), "alice   ") << "the slots stay apart";
}

TEST_F(NameEntryTest, ANinthCharacterIsIgnoredAndFourSlotsStayApart)
{
    // Each player p gets its settings loaded into controls[p + 1], matching where the page writes
    // the name.
    for (int32_t p = 0; p < 4; ++p) LoadControlSettings(&g_GameState.settings.controls[p + 1], p);
    // Four pages open at once, each on its own list as on the players' views.
    MenuPageList lists[4];
    MenuPage* pages[4];
    for (int32_t p = 0; p < 4; ++p) {
        MenuListInit(&lists[p]);
        pages[p] = MenuOpen(&lists[p], &g_NameEntryPage, p, nullptr, 0);
        ASSERT_NE(pages[p], nullptr);
    }
    auto type = [&](int32_t p, const char* text) {
        for (const char* c = text; *c != '\0'; ++c) {
            // Calls the add-character handler straight on each page, so no pad input or Update is
            // needed to type on four pages at once.
            NameEntryAddChar(&pages[p]->items[CHAR_A + (*c - 'a')], pages[p], &lists[p]);
        }
    };
    type(0, "abcdefghi");
    type(3, "zz");
    EXPECT_EQ(std::string(g_NameEntrySlots[0].text), "abcdefgh");
    EXPECT_EQ(g_NameEntrySlots[0].length, 8);
    EXPECT_EQ(std::string(g_NameEntrySlots[3].text), "zz");
    EXPECT_EQ(g_NameEntrySlots[1].length, 0);
    // Writing the stored default by hand shows that a slot holding the default name opens empty.
    std::memcpy(g_GameState.settings.controls[3].name, "player 3", 8);
    MenuPage* third = OpenFor(2);
    EXPECT_EQ(g_NameEntrySlots[2].length, 0) << "a stored \"player 3\" opens empty";
    EXPECT_NE(third, nullptr);
}

} // namespace
