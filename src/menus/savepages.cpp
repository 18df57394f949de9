// savepages.cpp -- the pages through which the player saves, loads and deletes notes on the
// controller paks: the saved-games list (five forms), save and note info, the message and
// question pages, the save portal page and the pak check before every pak step.
#include "menus/savepages.h"

#include "audio/audio.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "menus/flowpages.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "menus/paks.h"
#include "menus/saverecords.h"
#include "pads/pads.h"
#include "player/pickups.h"
#include "player/player.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>

using namespace menupages;

// Builds the pages for saving, loading and deleting notes on the controller paks and runs the flow
// between them through the shared g_SaveFlow state. Each saved-games list form opens through
// ListOpen, which resets the flow, sets its modes, records the list in g_FlowListPage and checks
// the pak; every later pak step calls PakPageCheck first, which opens a message page when the pak
// is missing or was changed. The message, question and info pages report back through
// SaveMessageOk and SaveQuestionAnswer, which pick the next page from the message kind, the flow's
// modes, g_MessageBack and g_FlowListPage. g_SavePak holds the chosen controller (-1 none); the
// boot check picks it from the paks present, and the save portal page starts a save from inside a
// level.
int32_t g_SavePak = -1;
// Survives ClearFlowFlags; SaveFlowBackPage reads it to send a finished load back to the pause
// page rather than the start-game return page.
int32_t g_SaveLoadFromPause = 0;

namespace {

// Picture id handed to MenuPictureId for the pak emblem.
constexpr int32_t SAVE_PICTURE = 385;
// The list's note lines are items 3..18, so an item's index minus this is its note number (item 3
// is note 0).
constexpr int32_t NOTE_LINE_FIRST = 3;
// Emblem, title, subtitle, 16 note lines, a spacer, the action line and cancel: 1 + 1 + 1 + 16 + 1
// + 1 + 1 = 22 items.
constexpr int32_t LIST_ITEMS = 22;
constexpr int32_t LIST_ACTION = 20;
constexpr int32_t LIST_CANCEL = 21;
// FormatNoteLine uses 26 of these bytes: 4 for the number, 21 for the field and the terminator.
constexpr int32_t NOTE_LINE_SIZE = 31;
// Cinema ids started by PortalRefill after a health or ammo refill.
constexpr int32_t CINEMA_PORTAL_HEALTH = 402;
constexpr int32_t CINEMA_PORTAL_AMMO = 403;

// Filled by RefreshNoteLines; the list's items point straight at these strings, so they must stay
// valid while the page shows.
char g_NoteLines[PAK_NOTE_COUNT][NOTE_LINE_SIZE];
// 1 when the note's line may be chosen under the flow's filter; free entries are always 0.
int32_t g_NoteSelectable[PAK_NOTE_COUNT];
// The list page of the running flow, reopened by the result pages.
const MenuPageDef* g_FlowListPage = nullptr;
// The page a message's "ok" opens (null: the flow ends).
const MenuPageDef* g_MessageBack = nullptr;
// Set by SaveInfoYes after a game save is restored; SaveMessageOk reads and clears it to choose a
// level change over RequestLoadSavedGame.
int32_t g_RestoredGameSave = 0;

// The pak emblem: centred above the title of the info, message and question pages; on the
// saved-games list, whose title takes the screen's width, to the right of the note lines.
MenuItemDef SavePicture(uint32_t flags = MENU_CENTRE, int16_t x = 0, int16_t y = 4)
{
    // Passive, so the cursor never stops on it; by default centred 4 units from the top.
    return MenuItemDef{MENU_ITEM_PICTURE, flags | MENU_PASSIVE, x, y, {0, 0, -1, 1}, MenuPictureId(SAVE_PICTURE),
                       MenuDrawPictureItem, nullptr, nullptr, 0};
}

// Every line below a page's title is in the medium font (style 3), the note lines in the small
// one (style 7): the longest texts ("game save memory menu", "continue without saving", a world's
// name) stay inside the 284 units of the screen's width, and the small font's short shadow
// keeps a greyed line's number readable.
constexpr uint32_t SAVE_TEXT = MenuStyle(3);
constexpr uint32_t NOTE_TEXT = MenuStyle(7);
// A note line's width: 25 characters of the small font's 8 units.
constexpr int16_t NOTE_LINE_UNITS = 25 * 8;
// The info, message and question pages' title sits below the emblem (4 + 48 units).
constexpr int16_t TITLE_BELOW_EMBLEM = 54;

// In boot mode with a pak chosen, that pak's controller wins; otherwise the page's pad index, and
// 0 when there is no page or pad.
int32_t ControllerOf(const MenuPage* page)
{
    if (g_SaveFlow.bootMode != 0 && g_SavePak >= 0) return g_SavePak;
    return page != nullptr && page->pad != nullptr ? page->pad->index : 0;
}

PadRecord* PadOfController(int32_t controller)
{
    // Null outside 0..LOCAL_PADS-1, e.g. for -1 when no pak is chosen.
    return controller >= 0 && controller < LOCAL_PADS ? &g_Pads[controller] : nullptr;
}

// Resets every flow field; overwriteNote -1 means no note is marked for overwriting, and the
// load-from-pause mark is carried across the reset.
void ClearFlowFlags()
{
    const int32_t keepLoadFromPause = g_SaveLoadFromPause;
    g_SaveFlow = SaveFlowState{};
    g_SaveFlow.overwriteNote = -1;
    g_SaveLoadFromPause = keepLoadFromPause;
}

// The new page inherits the source page's pad and user value; without a source page it takes the
// flow controller's pad and user value 0.
MenuPage* OpenFlowPage(const MenuPageDef* def, MenuPage* from)
{
    PadRecord* pad = from != nullptr ? from->pad : PadOfController(g_SaveFlow.controller);
    const int32_t user = from != nullptr ? from->userValue : 0;
    return MenuOpenPage(&g_MenuPages, def, nullptr, user, pad, 0);
}

// ---- Texts ------------------------------------------------------------------------------------
struct MessageForm {
    const char* title;
    const char* lines[5];
};

// Indexed by message kind: 0 full, 1 not found, 2/3/4 no pak to manage/save/load, 5 and 9 rumble,
// 6 no saving, 7 pak changed, 8 no controller, 10 saved, 11 corrupt, 12 deleted, 13/14 save/delete
// failed. Kinds 5 and 9 are also passed straight to SaveMessageOk by the portal and load paths
// without the page being opened.
const MessageForm MESSAGE_FORMS[SAVE_MESSAGE_KINDS] = {
    {"error", {"controller pak is full!", "delete a note to free", "up space.", "", ""}},
    {"error", {"controller pak not", "found!", "please insert a", "controller pak and", "try again."}},
    {"error", {"this game is controller", "pak compatible. please", "insert your controller", "pak now if you wish to",
               "manage it."}},
    {"error", {"this game is controller", "pak compatible. please", "insert your controller", "pak now if you wish to",
               "save."}},
    {"error", {"this game is controller", "pak compatible. please", "insert your controller", "pak now if you wish to",
               "load."}},
    {"important", {"this game is rumble pak", "compatible. please", "insert your rumble pak", "now if you wish to play",
                   "with it."}},
    {"important", {"controller pak not", "found! you will not", "be able to save your", "game.", ""}},
    {"error", {"controller pak", "was changed!", "please try", "again.", ""}},
    {"error", {"", "", "no controller", "", ""}},
    {"important", {"this game is rumble pak", "compatible. please", "insert your rumble pak", "now if you wish to play",
                   "with it."}},
    {"important", {"save was", "successful!", "", "", ""}},
    {"error", {"this note is corrupt", "and cannot be used.", "you may delete this", "note.", ""}},
    {"important", {"game was", "successfully", "deleted.", "", ""}},
    {"error", {"problem occurred", "while trying to", "save a note.", "", ""}},
    {"error", {"problem occurred", "while trying to", "delete a note.", "", ""}},
};

struct QuestionForm {
    const char* title;
    const char* lines[4];
    const char* yes;
    const char* no;
};

// Row 0 is never shown (SaveQuestionLine rejects kind 0); kinds 1 and 2 come from the boot check,
// 3 asks to overwrite, 4 asks to delete a corrupt note.
const QuestionForm QUESTION_FORMS[5] = {
    {"", {"", "", "", ""}, "", ""},
    {"error", {"not enough slots", "available to", "save.", ""}, "manage saved games", "continue without saving"},
    {"error", {"not enough notes or", "pages available to", "save all note types.", ""}, "manage saved games",
     "continue without saving"},
    {"overwrite", {"you will be deleting", "the old note.", "would you like to", "overwrite this note?"}, "yes", "no"},
    {"error", {"this note is corrupt", "and cannot be used.", "would you like to", "delete this note?"}, "yes", "no"},
};

// Indexed by LevelWorldNumber, 0..6; SaveWorldName answers "unknown level id" outside that range.
const char* const WORLD_NAMES[7] = {"the hub",         "port of selm",          "river of ashes",
                                    "mire of bones",   "lair of the pale ones", "hive of the vespids",
                                    "vorgath's skyvessel"};

// Indexed by a character note's character byte, 0..10; other values show as an empty name.
const char* const CHARACTER_NAMES[11] = {"Ulmar",    "Avel",     "Korr",      "Bone Gnawer", "Gorr Mak", "Dusk Rider",
                                         "Emberkin", "Mobu",     "Warmonger", "Velsin",      "Raptor"};

struct RankStep {
    int32_t upTo;
    const char* name;
};
// Ascending upper bounds; the first bound at or above the frags count names the rank, e.g. 150
// passes 49 and 149 and stops at 299, "harmless"; above 9998 RankName answers "elite".
const RankStep RANKS[] = {{49, "pathetic"},    {149, "poor"},       {299, "harmless"},  {499, "nuisance"},
                          {799, "acceptable"}, {1299, "average"},   {1999, "good"},     {2999, "excellent"},
                          {4499, "dangerous"}, {6499, "brutal"},    {9998, "savage"}};

// Right-aligns text in the last `width` characters of the template in out (40 bytes).
void RightAlign(char* out, const char* templateText, const char* text, int32_t width)
{
    // Copies the template (cut to LABEL_SIZE), then overwrites its tail with at most width leading
    // characters of text without moving the template's terminator; "Korr" on a 19-character
    // template lands in characters 15..18.
    std::snprintf(out, LABEL_SIZE, "%s", templateText);
    const int32_t length = static_cast<int32_t>(std::strlen(out));
    int32_t n = static_cast<int32_t>(std::strlen(text));
    if (n > width) n = width;
    std::memcpy(out + length - n, text, static_cast<size_t>(n));
}

} // namespace

// ---- Formatting ---------------------------------------------------------------------------------
void FormatNoteLine(int32_t index, const char* name, const char* extension, char* out)
{
    // The number takes the first four characters (" 1. " for index 0, "10. " for index 9); the
    // 21-character field then gets the name in columns 0..15 and the extension in 17..20, column
    // 16 staying a space. A null name leaves the number and blanks, the form of a free entry.
    std::snprintf(out, NOTE_LINE_SIZE, "%2d. ", index + 1);
    char* field = out + 4;
    std::memset(field, ' ', 21);
    field[21] = '\0';
    if (name != nullptr) {
        for (int32_t i = 0; i < 16 && name[i] != '\0'; ++i) field[i] = name[i];
        for (int32_t i = 0; extension != nullptr && i < 4 && extension[i] != '\0'; ++i) field[17 + i] = extension[i];
    }
}

const char* SaveWorldName(int32_t levelId)
{
    // World numbers outside 0..6 fall back to the "unknown level id" text.
    const int32_t world = LevelWorldNumber(levelId);
    return world >= 0 && world <= 6 ? WORLD_NAMES[world] : "unknown level id";
}

namespace {

// A clock word as a whole number; a stored word outside 0..limit (or not a number) shows as 0.
int32_t ClockPart(float value, float limit)
{
    // A NaN fails both comparisons and so also reads 0; the limits match the %3d and %02d fields
    // below, keeping the line a fixed width.
    return value >= 0.0f && value <= limit ? static_cast<int32_t>(value) : 0;
}

} // namespace

void FormatPlayClock(float hours, float minutes, float seconds, char* out)
{
    // Hours 1, minutes 5, seconds 7 give "time :  1.05.07"; 120 minutes exceeds 99 and shows as
    // 00.
    std::snprintf(out, LABEL_SIZE, "time :%3d.%02d.%02d", ClockPart(hours, 999.0f), ClockPart(minutes, 99.0f),
                  ClockPart(seconds, 99.0f));
}

const char* DifficultyLine(int32_t difficulty)
{
    // Only 16 and 32 are named; every other stored value shows as easy.
    if (difficulty == 16) return "difficulty :normal";
    if (difficulty == 32) return "difficulty :  hard";
    return "difficulty :  easy";
}

const char* CharacterTypeName(int32_t type)
{
    return type >= 0 && type <= 10 ? CHARACTER_NAMES[type] : "";
}

const char* RankName(int32_t frags)
{
    for (const RankStep& r : RANKS)
        if (frags <= r.upTo) return r.name;
    return "elite";
}

const char* SaveMessageLine(int32_t kind, int32_t line)
{
    if (kind < 0 || kind >= SAVE_MESSAGE_KINDS || line < 0 || line > 5) return "";
    return line == 0 ? MESSAGE_FORMS[kind].title : MESSAGE_FORMS[kind].lines[line - 1];
}

const char* SaveQuestionLine(int32_t kind, int32_t line)
{
    if (kind < 1 || kind > 4 || line < 0 || line > 6) return "";
    const QuestionForm& q = QUESTION_FORMS[kind];
    if (line == 0) return q.title;
    if (line == 5) return q.yes;
    if (line == 6) return q.no;
    return q.lines[line - 1];
}

const char* SaveNoteLineText(int32_t note)
{
    // Out-of-range notes read as empty, so callers need not check the index.
    return note >= 0 && note < PAK_NOTE_COUNT ? g_NoteLines[note] : "";
}

int32_t SaveNoteLineSelectable(int32_t note)
{
    return note >= 0 && note < PAK_NOTE_COUNT ? g_NoteSelectable[note] : 0;
}

// ---- Save pak choice --------------------------------------------------------------------------
void SelectSavePak()
{
    // A pak already chosen is kept; otherwise controllers are probed from 0 upward and the first
    // ready one is taken, and none leaves -1.
    if (g_SavePak >= 0) return;
    for (int32_t c = 0; c < PAK_CONTROLLERS; ++c) {
        PakProbe(c);
        if (g_PakStatus[c] == PAK_STATUS_READY) {
            g_SavePak = c;
            return;
        }
    }
    g_SavePak = -1;
}

int32_t HasSavePak() { return g_SavePak >= 0 ? 1 : 0; }

// ---- Directory --------------------------------------------------------------------------------
void RefreshNoteLines(int32_t controller)
{
    // Every entry is first marked unselectable; a failed read or an unused entry then shows only
    // its number.
    for (int32_t n = 0; n < PAK_NOTE_COUNT; ++n) {
        int32_t used = 0, pages = 0, gameCode = 0;
        uint16_t company = 0;
        char name[PAK_NAME_CODES + 1] = {};
        char extension[PAK_EXTENSION_CODES + 1] = {};
        g_NoteSelectable[n] = 0;
        if (PakGetNoteInfo(controller, n, &used, name, extension, &pages, &company, &gameCode) != 0 || used == 0) {
            FormatNoteLine(n, nullptr, nullptr, g_NoteLines[n]);
            continue;
        }
        // Names are compared only for notes carrying this game's company code, so another game's
        // note of the same name is neither a save nor a character note.
        const bool ours = company == PAK_COMPANY_CODE;
        const bool isSave = ours && PakNoteNameEqual(name, SAVE_NOTE_NAME) == 0;
        const bool isCharacter = ours && PakNoteNameEqual(name, CHARACTER_NOTE_NAME) == 0;
        char shown[PAK_NAME_CODES + 1] = {};
        // A name holding codes outside the readable set shows as "other game" rather than its
        // codes.
        if (PakNameHasForeign(name, 15) != 0) {
            std::snprintf(shown, sizeof shown, "other game");
        } else if (isSave) {
            // A game save shows its level's name (the game code holds the level slot).
            char level[16] = {};
            GetLevelName(&g_WorldState, gameCode, level, 15);
            std::snprintf(shown, sizeof shown, "%s", level);
        } else {
            // Copies all 16 name codes; shown has one byte more, so it stays terminated.
            std::memcpy(shown, name, PAK_NAME_CODES);
        }
        FormatNoteLine(n, shown, extension, g_NoteLines[n]);
        const int32_t filter = g_SaveFlow.filter;
        // Filter 0 allows every used note, 1 only character notes, 2 only game saves.
        g_NoteSelectable[n] = filter == 0 || (filter == 1 && isCharacter) || (filter == 2 && isSave) ? 1 : 0;
    }
}

// ---- Pak check --------------------------------------------------------------------------------
const MenuPageDef* SaveFlowBackPage()
{
    // Checked in this order: boot mode, then writing, then loading; a flow in none of these modes
    // has no way back and answers null.
    if (g_SaveFlow.bootMode != 0) return &g_BootPakManagerPage;
    if (g_SaveFlow.writing != 0) {
        if (g_SaveFlow.characterNotes != 0) return &g_PlayerSetupPage;
        return g_SaveFlow.portalMode != 0 ? &g_SavePortalPage : g_PauseMenuPage;
    }
    if (g_SaveFlow.loading != 0) {
        if (g_SaveFlow.characterNotes != 0) return &g_CharacterLoadPage;
        if (g_SaveFlow.portalMode != 0) return &g_SavePortalPage;
        return g_SaveLoadFromPause != 0 ? g_PauseMenuPage : &g_StartGameReturnPage;
    }
    return nullptr;
}

// Probes first, then answers 0 to go ahead, -1 when a pak was swapped in (message 7, "was
// changed") and 1 when the pak is not ready or reports an error (message 2, 3 or 4 by mode). With
// quiet set no page opens. Outside any save, load or boot mode it always answers 0.
int32_t PakPageCheck(MenuPage* page, int32_t controller, int32_t quiet)
{
    PakProbe(controller);
    const int32_t error = PakGetError(controller);
    const bool anyMode = g_SaveFlow.writing != 0 || g_SaveFlow.loading != 0 || g_SaveFlow.bootMode != 0;
    if (!anyMode) return 0;
    // Checked before the ready test, so a newly inserted pak reports the change even when it is
    // ready.
    if (PadTakePakInserted(controller) != 0) {
        if (quiet == 0) {
            // Set here because kind 7 is the one kind OpenSaveMessage leaves g_MessageBack alone
            // for, so its "ok" leads back out of the flow rather than to the list.
            g_MessageBack = SaveFlowBackPage();
            OpenSaveMessage(page, 7);
        }
        return -1;
    }
    if (g_PakStatus[controller] == PAK_STATUS_READY && error == 0) return 0;
    g_SaveFlow.handled = 1;
    // Boot mode shows "manage" (2), writing shows "save" (3), loading shows "load" (4).
    if (quiet == 0) OpenSaveMessage(page, g_SaveFlow.bootMode != 0 ? 2 : (g_SaveFlow.writing != 0 ? 3 : 4));
    return 1;
}

namespace {

// ---- Saved-games list ---------------------------------------------------------------------------
const char* SubtitleText(const MenuPage* page)
{
    // In the writing forms the subtitle follows the cursor: on a note line "delete selected game",
    // on cancel nothing, elsewhere the save text.
    if (g_SaveFlow.bootMode != 0) return "game save memory menu";
    if (g_SaveFlow.loading != 0) return g_SaveFlow.characterNotes != 0 ? "load note" : "load selected game";
    if (page->selected >= NOTE_LINE_FIRST && page->selected < NOTE_LINE_FIRST + PAK_NOTE_COUNT)
        return "delete selected game";
    if (page->selected == LIST_CANCEL) return "";
    return g_SaveFlow.characterNotes != 0 ? "save note" : "save current game";
}

// Points each note line at its cached text and enables it from the cached selectable mark, then
// sets the action, title, cancel and subtitle texts for the form.
void ApplyLineStates(MenuPage* page)
{
    for (int32_t n = 0; n < PAK_NOTE_COUNT; ++n) {
        MenuItem* item = &page->items[NOTE_LINE_FIRST + n];
        item->data = g_NoteLines[n];
        EnableItem(item, g_NoteSelectable[n] != 0);
    }
    // The loading forms have no action: the line stays in its place, empty and not selectable, so
    // that the list lies where the other forms put it.
    MenuItem* action = &page->items[LIST_ACTION];
    const bool acts = g_SaveFlow.writing != 0 || g_SaveFlow.bootMode != 0;
    ShowItem(action, true);
    EnableItem(action, acts);
    if (!acts)
        action->data = "";
    else if (g_SaveFlow.bootMode != 0)
        action->data = "saved games";
    else
        action->data = g_SaveFlow.characterNotes != 0 ? "save character" : "save game";
    // The boot form shows no title, since its action line already reads "saved games".
    page->items[1].data = g_SaveFlow.bootMode != 0 ? "" : "saved games";
    page->items[LIST_CANCEL].data = g_SaveFlow.bootMode != 0 ? "exit" : "cancel";
    page->items[2].data = SubtitleText(page);
}

// portalMode is saved before ClearFlowFlags and put back after it, so a save begun at a portal
// still returns to the portal page. The page's definition becomes g_FlowListPage, which the result
// pages reopen. If the pak check fails the flow is marked handled, so ListUpdate answers 1 on its
// next call, and the note lines are not filled.
void ListOpen(MenuPage* page, int32_t writing, int32_t deleting, int32_t loading, int32_t characters, int32_t filter,
              int32_t boot)
{
    const int32_t portal = g_SaveFlow.portalMode;
    ClearFlowFlags();
    g_SaveFlow.writing = writing;
    g_SaveFlow.deleteOnSelect = deleting;
    g_SaveFlow.loading = loading;
    g_SaveFlow.characterNotes = characters;
    g_SaveFlow.filter = filter;
    g_SaveFlow.bootMode = boot;
    g_SaveFlow.portalMode = portal;
    g_SaveFlow.controller = ControllerOf(page);
    g_FlowListPage = page->def;
    // The list lies over the game's picture: a greyed note line's dark glyphs and their black
    // shadow a pixel off would run together, so the page draws its lines without one.
    page->shadow = 0;
    PadWatchPak(g_SaveFlow.controller);
    g_PakChecked = 1;
    if (PakPageCheck(page, g_SaveFlow.controller, 0) != 0) {
        g_SaveFlow.handled = 1;
        return;
    }
    RefreshNoteLines(g_SaveFlow.controller);
    ApplyLineStates(page);
    // The writing and boot forms start on the action line; the loading forms keep the definition's
    // first note line.
    if (writing != 0 || boot != 0) page->selected = LIST_ACTION;
}

// Arguments are writing, deleting, loading, character notes, filter and boot: this form loads
// character notes and shows only those (filter 1).
void LoadCharactersOpen(MenuPage* page, MenuPageList*) { ListOpen(page, 0, 0, 1, 1, 1, 0); }
// Both saving forms delete on select and show every used note (filter 0).
void SaveCharacterOpen(MenuPage* page, MenuPageList*) { ListOpen(page, 1, 1, 0, 1, 0, 0); }
// Loads game saves only (filter 2).
void LoadGameOpen(MenuPage* page, MenuPageList*) { ListOpen(page, 0, 0, 1, 0, 2, 0); }
void SaveGameOpen(MenuPage* page, MenuPageList*) { ListOpen(page, 1, 1, 0, 0, 0, 0); }
// The boot manager deletes on select and shows every note.
void BootListOpen(MenuPage* page, MenuPageList*) { ListOpen(page, 0, 1, 0, 0, 0, 1); }

// Once the flow is handled it answers 1 at once; the pak is re-checked only when the pad reports a
// pak inserted, and the subtitle is refreshed each time so it follows the cursor.
int32_t ListUpdate(MenuPage* page, MenuPageList*)
{
    if (g_SaveFlow.handled != 0) return 1;
    if (g_SaveFlow.bootMode != 0) PadTrackPakChanges();
    if (PadPakInserted(g_SaveFlow.controller) != 0 && PakPageCheck(page, g_SaveFlow.controller, 0) != 0) {
        g_SaveFlow.handled = 1;
        return 1;
    }
    page->items[2].data = SubtitleText(page);
    return 0;
}

int32_t NoteLineSelect(MenuItem* item, MenuPage* page, MenuPageList*)
{
    // Item 3 is note 0, item 18 note 15.
    const int32_t note = item->index - NOTE_LINE_FIRST;
    if (PakPageCheck(page, g_SaveFlow.controller, 0) != 0) return 1;
    g_SaveFlow.note = note;
    // LoadNote answering 0 means nothing opened (a free entry); any other answer leaves the list
    // for the page LoadNote opened.
    if (LoadNote(page) == 0) {
        // A free entry: the list refreshes.
        RefreshNoteLines(g_SaveFlow.controller);
        ApplyLineStates(page);
        return 0;
    }
    return 1;
}

int32_t ActionSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList*)
{
    const int32_t controller = g_SaveFlow.controller;
    // Tries the following controllers in turn and stops before coming back to the current one:
    // with PAK_CONTROLLERS 4, from controller 2 it tries 3, 0, then 1.
    if (g_SaveFlow.bootMode != 0) {
        // The next controller that has a pak; none ends the list.
        int32_t next = -1;
        for (int32_t k = 1; k <= PAK_CONTROLLERS && next < 0; ++k) {
            const int32_t c = (controller + k) % PAK_CONTROLLERS;
            if (c == controller) break;
            PakProbe(c);
            if (g_PakStatus[c] == PAK_STATUS_READY) next = c;
        }
        // Set even when none is found, so no pak remains chosen after the list ends.
        g_SavePak = next;
        if (next < 0) return 1;
        g_SaveFlow.controller = next;
        RefreshNoteLines(next);
        ApplyLineStates(page);
        return 0;
    }
    if (PakPageCheck(page, controller, 0) != 0) return 1;
    // Marked before either write path runs.
    g_SaveFlow.writeRequested = 1;
    if (g_SaveFlow.characterNotes != 0) {
        CharacterNoteBuild(MenuPageControlRecord(page), g_CharacterNote);
        SaveCharacterNote(page);
        return 1;
    }
    PlayerRecord* player = PlayerByController(&g_Players, page->pad);
    // Falls back to the first player when no player owns this page's pad.
    if (player == nullptr && g_Players.players != nullptr && g_Players.count > 0) player = &g_Players.players[0];
    // The block is sealed only when BuildSaveBlock succeeds, passing the 32-bit word stored at
    // byte 4 of the block; the note is written either way.
    if (BuildSaveBlock(player) != 0) SaveBlockSeal(SaveBlockBytes(), SaveReadU32(SaveBlockBytes() + 4));
    SaveSinglePlayerNote(page);
    return 1;
}

// Leaves the flow the way "cancel" does, opening the flow's way back.
int32_t LeaveFlow(MenuPage* page)
{
    // Boot mode goes back to the boot list itself; only outside boot mode is the pak's watch
    // dropped.
    FreeSaveBlocks();
    g_SaveFlow.worldHidden = 0;
    const MenuPageDef* back = g_SaveFlow.bootMode != 0 ? g_FlowListPage : SaveFlowBackPage();
    if (g_SaveFlow.bootMode == 0) PadUnwatchPak(g_SaveFlow.controller);
    if (back != nullptr) OpenFlowPage(back, page);
    return 1;
}

int32_t CancelSelect(MenuItem* /*item*/, MenuPage* page, MenuPageList*)
{
    // Exit opens no page: the flags are cleared and the list answers 1.
    if (g_SaveFlow.bootMode != 0) {
        // "exit" ends the boot check.
        FreeSaveBlocks();
        ClearFlowFlags();
        return 1;
    }
    return LeaveFlow(page);
}

// The list fills the screen: the title and the subtitle in the page frame's top band, the
// sixteen note lines one under the other between the bands, the action line and "cancel" in the
// bottom band, so that no line straddles a band's edge (half of it dark) at 320 x 240 or at
// 640 x 480.
MenuItemDef NoteLine(int32_t n)
{
    // Only the first note line carries a 9-unit offset; each line selects through NoteLineSelect.
    return Text("", MENU_ALIGN_LEFT | MENU_Y_AFTER | NOTE_TEXT, 0, n == 0 ? 9 : 0, 0, 0, -1, 1, NoteLineSelect);
}

// The emblem sits right of the note lines (200 + 6 units across, 60 down); items 1 and 2 are the
// title and subtitle, 3..18 the notes, 19 a spacer, 20 the action, 21 cancel.
const MenuItemDef LIST_ITEMS_DEF[LIST_ITEMS] = {
    SavePicture(0, NOTE_LINE_UNITS + 6, 60),
    Title("saved games", 0),
    Line("", SAVE_TEXT, 1, nullptr),
    NoteLine(0), NoteLine(1), NoteLine(2), NoteLine(3), NoteLine(4), NoteLine(5), NoteLine(6), NoteLine(7),
    NoteLine(8), NoteLine(9), NoteLine(10), NoteLine(11), NoteLine(12), NoteLine(13), NoteLine(14), NoteLine(15),
    Line("", SAVE_TEXT, 20, nullptr),
    Line("save game", SAVE_TEXT, 1, ActionSelect),
    Line("cancel", SAVE_TEXT, 1, CancelSelect),
};

// ---- Info pages ---------------------------------------------------------------------------------
constexpr int32_t INFO_ITEMS = 10;
// Item indices of "yes" and "no" on both info pages; the pages open with the cursor on "no".
constexpr int32_t INFO_YES = 8;
constexpr int32_t INFO_NO = 9;
// Static so the item data pointers set on opening stay valid while the page shows.
char g_InfoLines[4][LABEL_SIZE];

// Drops the loaded blocks and goes back to the flow's list, if one is recorded.
int32_t InfoNo(MenuItem*, MenuPage* page, MenuPageList*)
{
    FreeSaveBlocks();
    if (g_FlowListPage != nullptr) OpenFlowPage(g_FlowListPage, page);
    return 1;
}

// infoForm nonzero is the delete form. Without a loaded block only the titles change and the other
// lines keep their definitions' text.
void SaveInfoOpen(MenuPage* page, MenuPageList*)
{
    const uint8_t* b = LoadedSaveBlock();
    const bool deleting = g_SaveFlow.infoForm != 0;
    page->items[1].data = deleting ? "delete game" : "game info";
    page->items[7].data = deleting ? "delete?" : "load?";
    page->selected = INFO_NO;
    if (b == nullptr) return;
    // Reads the level id, clock, difficulty, health and lives at fixed offsets inside the loaded
    // block.
    const int32_t levelId = SaveReadI32(b + SAVE_PLAYER + 1036);
    page->items[2].data = SaveWorldName(levelId);
    float clock[4];
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t bits = SaveReadU32(b + SAVE_CLOCK + 4 * i);
        // Reinterprets the stored bits as a float without conversion.
        std::memcpy(&clock[i], &bits, 4);
    }
    // Clock words 3, 2 and 1 are shown as hours, minutes and seconds; word 0 is not shown.
    FormatPlayClock(clock[3], clock[2], clock[1], g_InfoLines[0]);
    page->items[3].data = g_InfoLines[0];
    page->items[4].data = DifficultyLine(SaveReadI32(b + SAVE_SETTINGS + 8));
    char value[16];
    // The stored health is divided by 256: 25600 shows as "100".
    std::snprintf(value, sizeof value, "%3d", SaveReadI32(b + SAVE_PLAYER + 4) / 256);
    PrintLabel(&page->items[5], g_InfoLines[1], "health     :      ", value);
    // Signed 16-bit little-endian: bytes 0xFF 0xFF give -1.
    const int32_t lives = static_cast<int16_t>(b[SAVE_PLAYER + 10] | b[SAVE_PLAYER + 11] << 8);
    std::snprintf(value, sizeof value, "%2d", lives);
    PrintLabel(&page->items[6], g_InfoLines[2], "lives      :      ", value);
}

// The delete form clears loading before restoring; the load form shows message 11 (corrupt) when
// the restore fails, and otherwise marks a game save and goes straight to SaveMessageOk with kind
// 9, which resumes the game.
int32_t SaveInfoYes(MenuItem*, MenuPage* page, MenuPageList*)
{
    if (PakPageCheck(page, g_SaveFlow.controller, 0) != 0) return 1;
    if (g_SaveFlow.infoForm != 0) {
        g_SaveFlow.loading = 0;
        RestoreSaveBlock(page);
        return 1;
    }
    if (RestoreSaveBlock(page) == 0) {
        FreeSaveBlocks();
        OpenSaveMessage(page, 11);
        return 1;
    }
    g_RestoredGameSave = 1;
    g_SaveFlow.messageKind = 9;
    SaveMessageOk(page);
    return 1;
}

// The info pages' question and answers: "yes" between the page frame's bands, "no" inside the
// bottom one, neither across a band's edge at 320 x 240 or at 640 x 480.
constexpr int16_t INFO_QUESTION_GAP = 6;
constexpr int16_t INFO_YES_GAP = 3;
constexpr int16_t INFO_NO_GAP = 9;

// Items 2..6 show the world, the clock, difficulty, health and lives; 7 is the question, 8 and 9
// the answers.
const MenuItemDef SAVE_INFO_ITEMS[INFO_ITEMS] = {
    SavePicture(),
    Title("game info", TITLE_BELOW_EMBLEM),
    Line("", SAVE_TEXT, 6, nullptr),
    Line("time :000.00.00", SAVE_TEXT, 2, nullptr),
    Line("", SAVE_TEXT, 2, nullptr),
    Line("health     :      ", SAVE_TEXT, 2, nullptr),
    Line("lives      :      ", SAVE_TEXT, 2, nullptr),
    Line("load?", SAVE_TEXT, INFO_QUESTION_GAP, nullptr),
    Line("yes", SAVE_TEXT, INFO_YES_GAP, SaveInfoYes),
    Line("no", SAVE_TEXT, INFO_NO_GAP, InfoNo),
};

// infoForm 0 loads, 1 deletes a character note and 2 shows another game's note as a single line
// under a name/extension header, hiding items 4 and 5.
void NoteInfoOpen(MenuPage* page, MenuPageList*)
{
    const int32_t form = g_SaveFlow.infoForm;
    page->items[1].data = form == 0 ? "note info" : "delete note";
    page->items[6].data = form == 0 ? "load?" : "delete?";
    page->selected = INFO_NO;
    if (form == 2) {
        page->items[2].data = "name             ext ";
        page->items[3].data = g_OtherNoteLine;
        ShowItem(&page->items[4], false);
        ShowItem(&page->items[5], false);
        return;
    }
    const uint8_t* note = g_LastCharacterNote;
    char name[9] = {};
    std::memcpy(name, note + NOTE_NAME, 8);
    // Trailing spaces and NULs of the 8-byte name are trimmed before it is right-aligned.
    for (int32_t i = 7; i >= 0 && (name[i] == ' ' || name[i] == '\0'); --i) name[i] = '\0';
    RightAlign(g_InfoLines[0], "name  :            ", name, 11);
    page->items[2].data = g_InfoLines[0];
    RightAlign(g_InfoLines[1], "type  :            ", CharacterTypeName(note[NOTE_CHARACTER]), 11);
    page->items[3].data = g_InfoLines[1];
    // Frags are a 16-bit little-endian count in bytes 4..5: 0x2C 0x01 gives 300, shown "0300" with
    // rank "nuisance".
    const int32_t frags = note[4] | note[5] << 8;
    char value[16];
    std::snprintf(value, sizeof value, "%04d", frags);
    RightAlign(g_InfoLines[2], "frags :            ", value, 11);
    page->items[4].data = g_InfoLines[2];
    RightAlign(g_InfoLines[3], "rank  :            ", RankName(frags), 11);
    page->items[5].data = g_InfoLines[3];
}

int32_t NoteInfoYes(MenuItem*, MenuPage* page, MenuPageList*)
{
    if (PakPageCheck(page, g_SaveFlow.controller, 0) != 0) return 1;
    // The delete forms go through RestoreSaveBlock with loading cleared, as SaveInfoYes does.
    if (g_SaveFlow.infoForm != 0) {
        g_SaveFlow.loading = 0;
        RestoreSaveBlock(page);
        return 1;
    }
    // Loading: statistics, character and name into the player's control record.
    PlayerControlRecord* record = MenuPageControlRecord(page);
    const uint8_t* note = g_LastCharacterNote;
    // Four 16-bit little-endian counters from bytes 0..7, so the frags count also lands in counter
    // 2.
    for (int32_t i = 0; i < 4; ++i) record->roundCounters[i] = static_cast<uint16_t>(note[2 * i] | note[2 * i + 1] << 8);
    record->character = note[NOTE_CHARACTER];
    std::memcpy(record->name, note + NOTE_NAME, 8);
    // Cleared so SaveMessageOk takes the RequestLoadSavedGame path rather than a level change.
    g_RestoredGameSave = 0;
    g_SaveFlow.messageKind = 9;
    SaveMessageOk(page);
    return 1;
}

// Item 7 is an empty spacer so that "yes" and "no" keep indices 8 and 9 on both info pages.
const MenuItemDef NOTE_INFO_ITEMS[INFO_ITEMS] = {
    SavePicture(),
    Title("note info", TITLE_BELOW_EMBLEM),
    Line("name  :            ", SAVE_TEXT, 6, nullptr),
    Line("type  :            ", SAVE_TEXT, 2, nullptr),
    Line("frags :            ", SAVE_TEXT, 2, nullptr),
    Line("rank  :            ", SAVE_TEXT, 2, nullptr),
    Line("load?", SAVE_TEXT, INFO_QUESTION_GAP, nullptr),
    Line("", SAVE_TEXT, 0, nullptr),
    Line("yes", SAVE_TEXT, INFO_YES_GAP, NoteInfoYes),
    Line("no", SAVE_TEXT, INFO_NO_GAP, InfoNo),
};

// ---- Message and question pages -----------------------------------------------------------------
constexpr int32_t MESSAGE_ITEMS = 8;
constexpr int32_t QUESTION_ITEMS = 8;

// Items 1..6 receive the title and five lines of the kind; kind 8 hides "ok", leaving no way out
// but MessageUpdate.
void MessageOpen(MenuPage* page, MenuPageList*)
{
    const int32_t kind = g_SaveFlow.messageKind;
    for (int32_t line = 0; line <= 5; ++line) page->items[1 + line].data = SaveMessageLine(kind, line);
    page->items[7].data = kind == 8 ? "" : "ok";
    ShowItem(&page->items[7], kind != 8);
    page->selected = 7;
}

// "no controller" has no "ok": it stays until a controller is connected.
int32_t MessageUpdate(MenuPage*, MenuPageList*)
{
    // Answers 1 once any pad is connected while "no controller" shows.
    return g_SaveFlow.messageKind == 8 && AnyPadConnected() != 0 ? 1 : 0;
}

int32_t MessageOkSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    SaveMessageOk(page);
    return 1;
}

// The message's five lines close under its title and "ok" close under them: the page then lies
// between the page frame's bands at 320 x 240 and at 640 x 480.
const MenuItemDef MESSAGE_ITEMS_DEF[MESSAGE_ITEMS] = {
    SavePicture(),
    Title("error", TITLE_BELOW_EMBLEM),
    Line("", SAVE_TEXT, 2, nullptr),
    Line("", SAVE_TEXT, 1, nullptr),
    Line("", SAVE_TEXT, 1, nullptr),
    Line("", SAVE_TEXT, 1, nullptr),
    Line("", SAVE_TEXT, 1, nullptr),
    Line("ok", SAVE_TEXT, 1, MessageOkSelect),
};

// Items 1..7 receive the title, the four lines, "yes" (item 6) and "no" (item 7); the cursor
// starts on "no".
void QuestionOpen(MenuPage* page, MenuPageList*)
{
    const int32_t kind = g_SaveFlow.questionKind;
    for (int32_t line = 0; line <= 6; ++line) page->items[1 + line].data = SaveQuestionLine(kind, line);
    page->selected = 7;
}

int32_t QuestionYesSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    SaveQuestionAnswer(page, 1);
    return 1;
}

int32_t QuestionNoSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    SaveQuestionAnswer(page, 0);
    return 1;
}

const MenuItemDef QUESTION_ITEMS_DEF[QUESTION_ITEMS] = {
    SavePicture(),
    Title("error", TITLE_BELOW_EMBLEM),
    Line("", SAVE_TEXT, 8, nullptr),
    Line("", SAVE_TEXT, 2, nullptr),
    Line("", SAVE_TEXT, 2, nullptr),
    Line("", SAVE_TEXT, 2, nullptr),
    Line("yes", SAVE_TEXT, 8, QuestionYesSelect),
    Line("no", SAVE_TEXT, 4, QuestionNoSelect),
};

// ---- Save portal page ---------------------------------------------------------------------------
constexpr int32_t PORTAL_ITEMS = 4;

// Sets up a writing flow with delete-on-select without ClearFlowFlags, so other flow fields are
// kept. Health and ammo are enabled only when the player owning this pad has that world pickup
// available on the current level.
void PortalOpenCommon(MenuPage* page, int32_t probe)
{
    g_SaveFlow.portalMode = 1;
    g_SaveFlow.writing = 1;
    g_SaveFlow.characterNotes = 0;
    g_SaveFlow.deleteOnSelect = 1;
    g_SaveFlow.controller = ControllerOf(page);
    PadWatchPak(g_SaveFlow.controller);
    // Only the first opening probes the pak; reopening after a save does not.
    if (probe != 0) PakProbe(g_SaveFlow.controller);
    PlayerRecord* player = PlayerByController(&g_Players, page->pad);
    const int32_t level = g_CurrentLevelId;
    EnableItem(&page->items[1], player != nullptr && WorldPickupAvailable(player, WORLD_PICKUP_HEALTH, level) != 0);
    EnableItem(&page->items[2], player != nullptr && WorldPickupAvailable(player, WORLD_PICKUP_AMMO, level) != 0);
}

void PortalFirstOpen(MenuPage* page, MenuPageList*) { PortalOpenCommon(page, 1); }
void PortalReopen(MenuPage* page, MenuPageList*) { PortalOpenCommon(page, 0); }

int32_t PortalUpdate(MenuPage* page, MenuPageList*)
{
    // Closes once the flow is handled, or when a newly inserted pak fails the check.
    if (g_SaveFlow.handled != 0) return 1;
    if (PadPakInserted(g_SaveFlow.controller) != 0 && PakPageCheck(page, g_SaveFlow.controller, 0) != 0) return 1;
    return 0;
}

void PortalClose(MenuPage* page, MenuPageList*)
{
    // Closing while the page is still fading in or growing marks the flow handled and keeps the
    // world hidden.
    if (g_SaveFlow.portalMode != 0 && (page->state == MENU_FADE_IN || page->state == MENU_GROW)) {
        g_SaveFlow.handled = 1;
        g_SaveFlow.worldHidden = 1;
    }
}

int32_t PortalSaveSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    // While a cinema plays and is not held, the select is refused with 0.
    if (CinemaIsPlaying() != 0 && CinemaIsHeld() == 0) return 0;
    g_SaveFlow.worldHidden = 1;
    MenuOpenPage(&g_MenuPages, &g_SaveGameSelectPage, nullptr, page->userValue, page->pad, 0);
    return 1;
}

int32_t PortalRefill(MenuPage* page, int32_t kind, int32_t cinema)
{
    PlayerRecord* player = PlayerByController(&g_Players, page->pad);
    // Answers 0 when no player owns the pad or no pickup could be taken; otherwise the cinema is
    // held at its end and started.
    if (player == nullptr || WorldPickupTake(player, kind, g_CurrentLevelId) == 0) return 0;
    CinemaHoldAtEnd();
    CinemaStartOnce(cinema);
    return 1;
}

int32_t PortalHealthSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    return PortalRefill(page, WORLD_PICKUP_HEALTH, CINEMA_PORTAL_HEALTH);
}

int32_t PortalAmmoSelect(MenuItem*, MenuPage* page, MenuPageList*)
{
    return PortalRefill(page, WORLD_PICKUP_AMMO, CINEMA_PORTAL_AMMO);
}

int32_t PortalGoBack(MenuItem*, MenuPage* page, MenuPageList*)
{
    // Clears the portal marks, then kind 5 through SaveMessageOk stops the rumble, drops the pak
    // watch, returns from the portal and clears the flow.
    g_Players.portalSeen = 0;
    g_Players.portalOpened = 0;
    g_SaveFlow.worldHidden = 0;
    g_SaveFlow.messageKind = 5;
    SaveMessageOk(page);
    g_SaveFlow.portalMode = 0;
    return 1;
}

// The first item sits centred 60 units down; each later one follows 4 units below.
const MenuItemDef PORTAL_ITEMS_DEF[PORTAL_ITEMS] = {
    Text("   save", MENU_CENTRE | MenuStyle(2), 0, 60, 0, 0, -1, 1, PortalSaveSelect),
    Line(" health", MenuStyle(2), 4, PortalHealthSelect),
    Line("   ammo", MenuStyle(2), 4, PortalAmmoSelect),
    Line("go back", MenuStyle(2), 4, PortalGoBack),
};

// ---- Boot pak check -----------------------------------------------------------------------------
int32_t g_BootListAsked = 0;

// Runs in this order: no pad connected gives message 8; no ready pak gives message 4; START held
// on the chosen controller opens the pak manager list at once. Otherwise the first ready pak, from
// g_SavePak on, that holds one of this game's notes or has a free note and enough free pages ends
// the check silently. Failing that, the pak with the most free pages is chosen and question 1 or 2
// is asked.
void BootOpen(MenuPage* page, MenuPageList* list)
{
    ClearFlowFlags();
    g_SaveFlow.bootMode = 1;
    g_SaveFlow.deleteOnSelect = 1;
    g_BootListAsked = 0;
    if (AnyPadConnected() == 0) {
        g_SaveFlow.handled = 1;
        OpenSaveMessage(page, 8);
        return;
    }
    SelectSavePak();
    if (g_SavePak < 0) {
        g_SaveFlow.handled = 1;
        OpenSaveMessage(page, 4);
        return;
    }
    g_SaveFlow.controller = g_SavePak;
    // The boot form is opened without a pad: START is read on the chosen save pak's controller.
    if (page->pad == nullptr) page->pad = PadOfController(g_SavePak);
    if (page->pad != nullptr && ((page->pad->held | page->pad->latchedHeld) & PAD_START) != 0) {
        PakProbe(g_SavePak);
        if (g_PakStatus[g_SavePak] != PAK_STATUS_READY) {
            g_SaveFlow.handled = 1;
            OpenSaveMessage(page, 4);
            return;
        }
        g_BootListAsked = 1;
        ListOpen(page, 0, 1, 0, 0, 0, 1);
        return;
    }
    (void)list;
    // Pages a game save needs, from the save block size of the current template A size.
    const int32_t needed = BytesToPakPages(SaveBlockSize(g_WorldState.templateASize));
    int32_t best = -1, bestPages = -1, bestNotes = 0;
    for (int32_t k = 0; k < PAK_CONTROLLERS; ++k) {
        // Starts from the pak chosen by SelectSavePak and wraps round the controllers.
        const int32_t c = (g_SavePak + k) % PAK_CONTROLLERS;
        PakProbe(c);
        if (g_PakStatus[c] != PAK_STATUS_READY) continue;
        int32_t freeNotes = 0, freePages = 0;
        PakCountFreeNotes(c, &freeNotes);
        PakFreePages(c, &freePages);
        bool holdsOurs = false;
        for (int32_t n = 0; n < PAK_NOTE_COUNT; ++n) {
            int32_t used = 0, pages = 0, code = 0;
            uint16_t company = 0;
            char name[PAK_NAME_CODES + 1] = {};
            char extension[PAK_EXTENSION_CODES + 1] = {};
            if (PakGetNoteInfo(c, n, &used, name, extension, &pages, &company, &code) == 0 && used != 0 &&
                company == PAK_COMPANY_CODE &&
                (PakNoteNameEqual(name, SAVE_NOTE_NAME) == 0 || PakNoteNameEqual(name, CHARACTER_NOTE_NAME) == 0))
                holdsOurs = true;
        }
        if (holdsOurs || (freeNotes > 0 && freePages >= needed)) {
            g_SavePak = c;
            g_SaveFlow.handled = 1;
            return;
        }
        // Strictly greater, so on a tie the controller tried first is kept.
        if (freePages > bestPages) {
            best = c;
            bestPages = freePages;
            bestNotes = freeNotes;
        }
    }
    if (best >= 0) g_SavePak = best;
    g_SaveFlow.controller = g_SavePak;
    g_SaveFlow.handled = 1;
    // No free note or no free page asks question 1 (not enough slots); otherwise question 2 (not
    // enough for every note type).
    if (bestNotes == 0 || bestPages <= 0)
        OpenSaveQuestion(page, 1);
    else
        OpenSaveQuestion(page, 2);
}

int32_t BootUpdate(MenuPage* page, MenuPageList* list)
{
    // Until the boot check has opened the list, it answers 1 at once; afterwards it tracks pak
    // changes and updates as the list does.
    if (g_BootListAsked == 0) return 1;
    PadTrackPakChanges();
    return ListUpdate(page, list);
}

} // namespace

// ---- Page definitions ---------------------------------------------------------------------------
const MenuPageDef g_LoadCharacterNotesPage = {LIST_ITEMS_DEF, LIST_ITEMS, LoadCharactersOpen, nullptr, MenuDrawPage,
                                              ListUpdate, NOTE_LINE_FIRST, 0, 0, nullptr};
// All six list pages share LIST_ITEMS_DEF and differ in their open function and starting item: the
// loading forms start on the first note line, the others on the action line, and only the boot
// check updates through BootUpdate.
const MenuPageDef g_SaveCharacterPage = {LIST_ITEMS_DEF, LIST_ITEMS, SaveCharacterOpen, nullptr, MenuDrawPage,
                                         ListUpdate, LIST_ACTION, 0, 0, nullptr};
const MenuPageDef g_LoadGamePage = {LIST_ITEMS_DEF, LIST_ITEMS, LoadGameOpen, nullptr, MenuDrawPage,
                                    ListUpdate, NOTE_LINE_FIRST, 0, 0, nullptr};
const MenuPageDef g_SaveGameSelectPage = {LIST_ITEMS_DEF, LIST_ITEMS, SaveGameOpen, nullptr, MenuDrawPage,
                                          ListUpdate, LIST_ACTION, 0, 0, nullptr};
const MenuPageDef g_BootPakManagerPage = {LIST_ITEMS_DEF, LIST_ITEMS, BootListOpen, nullptr, MenuDrawPage,
                                          ListUpdate, LIST_ACTION, 0, 0, nullptr};
const MenuPageDef g_BootPakCheckPage = {LIST_ITEMS_DEF, LIST_ITEMS, BootOpen, nullptr, MenuDrawPage,
                                        BootUpdate, LIST_ACTION, 0, 0, nullptr};
// Both info pages start on "no" (item 9).
const MenuPageDef g_SaveInfoPage = {SAVE_INFO_ITEMS, INFO_ITEMS, SaveInfoOpen, nullptr, MenuDrawPage,
                                    nullptr, INFO_NO, 0, 0, nullptr};
const MenuPageDef g_NoteInfoPage = {NOTE_INFO_ITEMS, INFO_ITEMS, NoteInfoOpen, nullptr, MenuDrawPage,
                                    nullptr, INFO_NO, 0, 0, nullptr};
// Starts on "ok" (item 7); MessageUpdate lets "no controller" close itself.
const MenuPageDef g_SaveMessagePage = {MESSAGE_ITEMS_DEF, MESSAGE_ITEMS, MessageOpen, nullptr, MenuDrawPage,
                                       MessageUpdate, 7, 0, 0, nullptr};
// Starts on "no" (item 7).
const MenuPageDef g_SaveQuestionPage = {QUESTION_ITEMS_DEF, QUESTION_ITEMS, QuestionOpen, nullptr, MenuDrawPage,
                                        nullptr, 7, 0, 0, nullptr};
// Both portal pages share the items; the first opening probes the pak, the reopen used after a
// save does not.
const MenuPageDef g_SavePortalPage = {PORTAL_ITEMS_DEF, PORTAL_ITEMS, PortalFirstOpen, PortalClose, MenuDrawPage,
                                      PortalUpdate, 0, 0, 0, nullptr};
const MenuPageDef g_SavePortalReopenPage = {PORTAL_ITEMS_DEF, PORTAL_ITEMS, PortalReopen, PortalClose, MenuDrawPage,
                                            PortalUpdate, 0, 0, 0, nullptr};

// ---- Result pages -------------------------------------------------------------------------------
void OpenSaveMessage(MenuPage* from, int32_t kind)
{
    g_SaveFlow.messageKind = kind;
    // Every kind but 7 sends "ok" back to the flow's list; kind 7 keeps the way back PakPageCheck
    // set.
    if (kind != 7) g_MessageBack = g_FlowListPage;
    OpenFlowPage(&g_SaveMessagePage, from);
}

void OpenSaveQuestion(MenuPage* from, int32_t kind)
{
    g_SaveFlow.questionKind = kind;
    OpenFlowPage(&g_SaveQuestionPage, from);
}

void OpenSaveInfo(MenuPage* from, int32_t form)
{
    g_SaveFlow.infoForm = form;
    OpenFlowPage(&g_SaveInfoPage, from);
}

void OpenNoteInfo(MenuPage* from, int32_t form)
{
    g_SaveFlow.infoForm = form;
    OpenFlowPage(&g_NoteInfoPage, from);
}

void SavePortalReturn()
{
    const WorldState& w = g_WorldState;
    // The world's return slot is used when set, else the current slot, else slot 0.
    int32_t slot = w.returnLevelSlot >= 0 ? w.returnLevelSlot : w.currentLevelSlot;
    if (slot < 0) slot = 0;
    // The slot is passed bitwise inverted: slot 3 goes as -4.
    RequestLevelChange(&g_WorldState, ~slot, 2);
}

void SaveMessageOk(MenuPage* page)
{
    const int32_t kind = g_SaveFlow.messageKind;
    // "No controller" is not dismissed here; MessageUpdate closes it.
    if (kind == 8) return;
    // Both finishing kinds stop the rumble on the flow's pad and drop the pak watch.
    if (kind == 5 || kind == 9) {
        PadRecord* pad = PadOfController(g_SaveFlow.controller);
        if (pad != nullptr) PadStopRumble(pad);
        PadUnwatchPak(g_SaveFlow.controller);
    }
    if (kind == 9) {
        FreeSaveBlocks();
        // Read before the reset, since ClearFlowFlags does not clear it and it must not carry into
        // the next flow.
        const bool gameSave = g_RestoredGameSave != 0;
        g_RestoredGameSave = 0;
        ClearFlowFlags();
        // The game goes on: the sound the pause muted comes back.
        SoundUnmute();
        SoundAmbientOn();
        if (gameSave) {
            // The saved level loads over the running one; the players keep their restored parts.
            RequestLevelChange(&g_WorldState, ~g_RestoredLevelSlot, 2);
        } else {
            RequestLoadSavedGame(&g_GameState);
        }
        return;
    }
    // Leaving the portal: returns from the portal level and ends the flow.
    if (kind == 5) {
        SavePortalReturn();
        ClearFlowFlags();
        return;
    }
    // "You will not be able to save" during the boot check ends it without opening a page.
    if (kind == 6 && g_SaveFlow.bootMode != 0) {
        ClearFlowFlags();
        return;
    }
    if (kind == 10) {
        // Saved: back where the save began (the pause page, or the portal page at a portal).
        const MenuPageDef* back = g_SaveFlow.portalMode != 0 ? &g_SavePortalReopenPage : SaveFlowBackPage();
        FreeSaveBlocks();
        if (back != nullptr) OpenFlowPage(back, page);
        return;
    }
    if (kind == 12 || kind == 13 || kind == 14) {
        // The flow's list again, which shows the pak as it now is.
        if (g_FlowListPage != nullptr) OpenFlowPage(g_FlowListPage, page);
        return;
    }
    // Every other kind goes to g_MessageBack when set, else the flow's way back; a return to the
    // portal page unhides the world.
    const MenuPageDef* back = g_MessageBack != nullptr ? g_MessageBack : SaveFlowBackPage();
    if (g_SaveFlow.portalMode != 0 && back != nullptr && (back == &g_SavePortalPage)) g_SaveFlow.worldHidden = 0;
    // A failed game load re-probes: a ready pak returns to the list, otherwise to the way back.
    if (kind == 4 && g_SaveFlow.loading != 0 && g_SaveFlow.characterNotes == 0) {
        PakProbe(g_SaveFlow.controller);
        back = g_PakStatus[g_SaveFlow.controller] == PAK_STATUS_READY ? g_FlowListPage : SaveFlowBackPage();
    }
    // A failed save at a portal re-probes: a ready pak opens the save list again, otherwise the
    // reopened portal page.
    if (kind == 3 && g_SaveFlow.portalMode != 0) {
        PakProbe(g_SaveFlow.controller);
        back = g_PakStatus[g_SaveFlow.controller] == PAK_STATUS_READY ? &g_SaveGameSelectPage : &g_SavePortalReopenPage;
    }
    // Cleared so the next message starts from the list again.
    g_MessageBack = nullptr;
    if (back != nullptr) OpenFlowPage(back, page);
}

// "Yes": kind 3 marks the selected note for overwriting and writes the save; kind 4 deletes the
// note and reports message 12 or, when the delete fails, 14, freeing the loaded blocks either way;
// kinds 1 and 2 open the list. "No": kinds 1 and 2 end the boot check or leave the flow; kinds 3
// and 4 return to the list.
void SaveQuestionAnswer(MenuPage* page, int32_t yes)
{
    const int32_t kind = g_SaveFlow.questionKind;
    if (yes != 0) {
        if (kind == 3) {
            g_SaveFlow.overwriteNote = g_SaveFlow.note;
            g_SaveFlow.writeRequested = 1;
            SaveSinglePlayerNote(page);
            return;
        }
        if (kind == 4) {
            const int32_t failed = PakDeleteNote(g_SaveFlow.controller, g_SaveFlow.note) != 0;
            FreeSaveBlocks();
            OpenSaveMessage(page, failed ? 14 : 12);
            return;
        }
        // "manage saved games": the list; in boot mode this ends the boot check with the list.
        const MenuPageDef* list = g_SaveFlow.bootMode != 0 ? &g_BootPakManagerPage : g_FlowListPage;
        if (list != nullptr) OpenFlowPage(list, page);
        return;
    }
    if (kind == 1 || kind == 2) {
        if (g_SaveFlow.bootMode != 0) {
            ClearFlowFlags();
            return;
        }
        LeaveFlow(page);
        return;
    }
    if (g_FlowListPage != nullptr) OpenFlowPage(g_FlowListPage, page);
}
