// netpages.cpp -- the network game's pages: choosing a team, joining or observing, the character
// with its turning model, and the colour.
#include <cstdio>

#include "audio/audio.h"
#include "menus/flowpages.h"
#include "menus/menupages.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "world/world.h"

using namespace menupages;

namespace {

// An item counts as hidden when MENU_VISIBLE is clear.
bool Hidden(const MenuItem* item) { return (item->flags & MENU_VISIBLE) == 0; }

// ---- Team choice --------------------------------------------------------------------------------
constexpr int32_t TEAM_ITEMS = 14;
// Items 4-11 are the eight named teams, and items 12-13 are the two capture-the-flag teams.
constexpr int32_t TEAM_FIRST = 4;
constexpr int32_t TEAM_CTF_FIRST = 12;
constexpr int32_t TEAM_NAMES = 10;
constexpr int16_t TEAM_TITLE_Y = -50;

// The team item definitions point at these buffers. The names therefore appear only once
// TeamItemsInit has filled them, which TeamOpen does on the first open.
char s_TeamNames[TEAM_NAMES][LABEL_SIZE];
bool s_TeamNamesFilled = false;
// A value of -1 makes TeamUpdate treat its first frame as a selection change.
int32_t s_TeamLastSelected = -1;

// This maps a game type to the index of its title item (0-2); -1 means no title is shown.
int32_t ModeTitleOf(int32_t gameType)
{
    switch (gameType) {
    case NET_GAME_TEAM_VULL_MATCH: return 0;
    case NET_GAME_TEAM_ARENA: return 1;
    case NET_GAME_CAPTURE_THE_FLAG: return 2;
    default: return -1;
    }
}

int32_t TeamOfItem(int32_t item)
{
    // In capture the flag, item 13 is team 1. In other games, item 6 is team 2.
    return item - (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG ? TEAM_CTF_FIRST : TEAM_FIRST);
}

void TeamOpen(MenuPage* page, MenuPageList*)
{
    if (!s_TeamNamesFilled) TeamItemsInit();
    // Everything is hidden first, then only the mode title, the prompt (item 3) and the teams that
    // are in play are shown.
    for (int32_t i = 0; i < page->itemCount; ++i) ShowItem(&page->items[i], false);
    const int32_t title = ModeTitleOf(g_NetGameType);
    if (title >= 0) {
        ShowItem(&page->items[title], true);
        page->items[title].y = TEAM_TITLE_Y;
    }
    ShowItem(&page->items[3], true);
    // A negative local team counts as team 0.
    const int32_t team = NetGetLocalTeam(0) < 0 ? 0 : NetGetLocalTeam(0);
    if (g_NetGameType == NET_GAME_CAPTURE_THE_FLAG) {
        ShowItem(&page->items[TEAM_CTF_FIRST], true);
        ShowItem(&page->items[TEAM_CTF_FIRST + 1], true);
        // In capture the flag, a local team above 1 selects the first flag team.
        page->selected = static_cast<int16_t>(TEAM_CTF_FIRST + (team > 1 ? 0 : team));
    } else {
        int32_t count = g_NetGame.teamCount;
        if (count < 1) count = 1;
        // The team count is clamped to 1-8. With a count of 3, items 4-6 show, and a local team of
        // 5 falls back to item 4.
        if (count > TEAM_CTF_FIRST - TEAM_FIRST) count = TEAM_CTF_FIRST - TEAM_FIRST;
        for (int32_t i = 0; i < count; ++i) ShowItem(&page->items[TEAM_FIRST + i], true);
        page->selected = static_cast<int16_t>(TEAM_FIRST + (team < count ? team : 0));
    }
    s_TeamLastSelected = -1;
}

// The network layer holds the page's grow each frame and the team chosen when the selection moved.
int32_t TeamUpdate(MenuPage* page, MenuPageList*)
{
    // Normally the team from TeamPageChosen is published. On a frame where the selection moved,
    // the team under the new selection is published instead.
    int32_t chosen = TeamPageChosen();
    if (page->selected != s_TeamLastSelected) {
        s_TeamLastSelected = page->selected;
        chosen = TeamOfItem(page->selected);
    }
    NetPublishTeamPage(page->grow, chosen);
    return 0;
}

void TeamClose(MenuPage*, MenuPageList*) { NetClearPageMark(0); }

int32_t TeamItemSelect(MenuItem* item, MenuPage*, MenuPageList*)
{
    NetSetLocalTeam(TeamOfItem(item->index));
    // The session remembers that a team was picked here (a new join forgets it).
    g_NetTeamChosen = 1;
    // Picking a team publishes the stored grow with no chosen team (-1).
    NetPublishTeamPage(g_NetPageMarks.teamGrow, -1);
    return 1;
}

MenuItemDef TeamItem(int32_t n, int8_t up, int8_t down)
{
    return Text(s_TeamNames[n], MENU_CENTRE | MENU_Y_AFTER | MenuStyle(2), 0, 2, 0, 0, up, down, TeamItemSelect);
}

MenuItemDef ModeTitle(const char* text)
{
    return Text(text, MENU_CENTRE | MENU_TITLE | MenuStyle(0), 0, TEAM_TITLE_Y, 0, 0, -1, 1, nullptr);
}

const MenuItemDef TEAM_ITEMS_DEF[TEAM_ITEMS] = {
    ModeTitle("team vullmatch"),
    ModeTitle("team arena"),
    ModeTitle("capture the flag"),
    Text("choose your team", MENU_CENTRE | MenuStyle(2), 0, 60, 0, 0, -1, 1, nullptr),
    TeamItem(0, -1, 1), TeamItem(1, -1, 1), TeamItem(2, -1, 1), TeamItem(3, -1, 1),
    TeamItem(4, -1, 1), TeamItem(5, -1, 1), TeamItem(6, -1, 1), TeamItem(7, -1, 1),
    // The two flag teams stand in for the team names when the game is capture the flag.
    Text(s_TeamNames[8], MENU_CENTRE | MENU_KEEP_TOP | MenuStyle(2), 0, 0, 0, 0, -1, 1, TeamItemSelect),
    Text(s_TeamNames[9], MENU_CENTRE | MENU_Y_AFTER | MenuStyle(2), 0, 2, 0, 0, -1, 1, TeamItemSelect),
};

// ---- Join or observe ----------------------------------------------------------------------------
constexpr int32_t JOIN_ITEMS = 2;

int32_t JoinTeamSelect(MenuItem*, MenuPage* page, MenuPageList* list)
{
    // This returns 1 only when the team page actually opened.
    return MenuOpenSubPage(list, page, &g_TeamPage) != nullptr ? 1 : 0;
}

void JoinOpen(MenuPage* page, MenuPageList*) { page->selected = 0; }

// A player who leaves without a team keeps watching: the wait for a side ends.
void JoinClose(MenuPage*, MenuPageList*)
{
    if (TeamPageChosen() < 0) NetClearTeamWait();
}

const MenuItemDef JOIN_ITEMS_DEF[JOIN_ITEMS] = {
    Text("join team", MENU_CENTRE | MenuStyle(2), 0, 80, 0, 0, -1, 1, JoinTeamSelect),
    Line("observe", MenuStyle(2), 6, MenuSelectAnswer<SoundAvailable>),
};

// ---- Character ----------------------------------------------------------------------------------
constexpr int32_t CHARACTER_ITEMS = 13;
// Items 1-11 are the character names and item 12 is the turning model.
constexpr int32_t CHARACTER_MODEL = 12;
constexpr int32_t CHARACTER_COUNT_SHOWN = 11;
// This is the attribute word 14, counting from 0, at byte offset 14 * 4 = 56.
constexpr int32_t ATTR_WORD_14 = 14 * 4;

// The character turns on the right of the names, 120 units before the camera.
MenuModelDef s_CharacterModel = {1120, CLASS_PLAYER, 0, 36.0f, 0.0f, -120.0f, 0.16f, 0.16f, 0.16f, 50, 80, 0.087f};
// A value of -1 makes the first CharacterUpdate at full size show the selected character.
int32_t s_CharacterShown = -1;

void ShowCharacterModel(MenuPage* page, int32_t character)
{
    MenuItem* model = &page->items[CHARACTER_MODEL];
    const float scale = CharacterModelScale(character);
    s_CharacterModel.classWord = character;
    // The model is scaled evenly by the character's attribute. Clearing MENU_MODEL_STARTED before
    // setting the new type makes the item treat the new character as not yet started.
    s_CharacterModel.scaleX = s_CharacterModel.scaleY = s_CharacterModel.scaleZ = scale;
    model->data = &s_CharacterModel;
    model->flags &= ~MENU_MODEL_STARTED;
    MenuModelSetType(model, CLASS_PLAYER, character);
    s_CharacterShown = character;
    NetPublishCharacterPage(character);
}

void CharacterOpen(MenuPage* page, MenuPageList*)
{
    int32_t character = NetGetLocalCharacter();
    // A character outside 0-10 falls back to 0. Item 1 + character selects its name.
    if (character < 0 || character >= CHARACTER_COUNT_SHOWN) character = 0;
    page->selected = static_cast<int16_t>(1 + character);
    ShowCharacterModel(page, character);
    // The model stays hidden until the page has fully grown; CharacterUpdate then shows it.
    ShowItem(&page->items[CHARACTER_MODEL], false);
}

int32_t CharacterUpdate(MenuPage* page, MenuPageList*)
{
    MenuItem* model = &page->items[CHARACTER_MODEL];
    if (page->grow < 1.0f) {
        ShowItem(model, false);
        return 0;
    }
    // The title (item 0) gives -1 and is ignored. The model is rebuilt only when the selection
    // moves to a different name.
    const int32_t character = page->selected - 1;
    if (character >= 0 && character < CHARACTER_COUNT_SHOWN && character != s_CharacterShown)
        ShowCharacterModel(page, character);
    if (Hidden(model)) model->flags |= MENU_VISIBLE;
    return 0;
}

void CharacterClose(MenuPage*, MenuPageList*) { NetClearPageMark(1); }

int32_t CharacterNameSelect(MenuItem* item, MenuPage*, MenuPageList*)
{
    // Items 1-11 give characters 0-10.
    NetSetLocalCharacter(item->index - 1);
    return 1;
}

// The eleven names in the medium font: in the large one they would not fit the screen's height.
MenuItemDef Name(const char* text, int16_t gap)
{
    return Text(text, MENU_ALIGN_LEFT | MENU_Y_AFTER | MenuStyle(8), 20, gap, 0, 0, -1, 1, CharacterNameSelect);
}

const MenuItemDef CHARACTER_ITEMS_DEF[CHARACTER_ITEMS] = {
    Title("select character", 10, 2),   // the narrow title style: the long title fits the screen
    Name("Ulmar", 14), Name("Avel", 2), Name("Korr", 2), Name("Bone Gnawer", 2), Name("Gorr Mak", 2),
    Name("Dusk Rider", 2), Name("Emberkin", 2), Name("Mobu", 2), Name("Warmonger", 2), Name("Velsin", 2),
    Name("Raptor", 2),
    MenuItemDef{MENU_ITEM_MODEL, MENU_PASSIVE, 170, 50, {0, 0, -1, 1}, &s_CharacterModel, MenuDrawModelItem, nullptr,
                nullptr, 0},
};

// ---- Colour -------------------------------------------------------------------------------------
constexpr int32_t COLOUR_ITEMS = 7;

void ColourOpen(MenuPage* page, MenuPageList*)
{
    int32_t colour = NetGetLocalColor();
    // Colour -1 means none and 0-4 are the five colours; anything else becomes none. Item 2 +
    // colour is selected, so colour 4 selects item 6, "purple".
    if (colour < -1 || colour > 4) colour = -1;
    page->selected = static_cast<int16_t>(2 + colour);
}

int32_t ColourSelect(MenuItem* item, MenuPage*, MenuPageList*)
{
    // The "none" item (1) sets colour -1, and items 2-6 set colours 0-4.
    NetSetLocalColor(item->index - 2);
    return 1;
}

const MenuItemDef COLOUR_ITEMS_DEF[COLOUR_ITEMS] = {
    Title("select color", 10, 6),   // the narrower title style: the long title fits the screen
    Text("none", MENU_CENTRE | MENU_Y_AFTER | MenuStyle(2), 0, 20, 0, 0, -1, 1, ColourSelect),
    Line("red", MenuStyle(2), 2, ColourSelect),
    Line("blue", MenuStyle(2), 2, ColourSelect),
    Line("green", MenuStyle(2), 2, ColourSelect),
    Line("yellow", MenuStyle(2), 2, ColourSelect),
    Line("purple", MenuStyle(2), 2, ColourSelect),
};

} // namespace

void TeamItemsInit()
{
    static const char* const NAMES[TEAM_NAMES] = {"team ozone", "team nitro", "team fusion", "team rocket",
                                                  "team slash", "team frag",  "team scarecrow", "team lag",
                                                  "red team",   "blue team"};
    // Each name is copied into its LABEL_SIZE buffer, cut short if it is longer.
    for (int32_t i = 0; i < TEAM_NAMES; ++i) std::snprintf(s_TeamNames[i], LABEL_SIZE, "%s", NAMES[i]);
    s_TeamNamesFilled = true;
}

float CharacterModelScale(int32_t character)
{
    const TypeAttributes* a = FindTypeAttributes(&g_WorldState, CLASS_PLAYER, character);
    // The scale is 0.256 times the attribute, so an attribute of 0.625 gives 0.16, the model's
    // starting scale. A character with no attributes also gets 0.16.
    return a != nullptr ? 0.256f * AttrFloat(a, ATTR_WORD_14) : 0.16f;
}

const MenuPageDef g_TeamPage = {TEAM_ITEMS_DEF, TEAM_ITEMS, TeamOpen, TeamClose, MenuDrawPage, TeamUpdate,
                                TEAM_FIRST, 0, 0, &g_PausePage};
const MenuPageDef g_JoinObservePage = {JOIN_ITEMS_DEF, JOIN_ITEMS, JoinOpen, JoinClose, MenuDrawPage, nullptr, 0,
                                       0, 0, nullptr};
const MenuPageDef g_CharacterPage = {CHARACTER_ITEMS_DEF, CHARACTER_ITEMS, CharacterOpen, CharacterClose,
                                     MenuDrawPage, CharacterUpdate, 1, 0, 0, &g_PausePage};
const MenuPageDef g_ColourPage = {COLOUR_ITEMS_DEF, COLOUR_ITEMS, ColourOpen, nullptr, MenuDrawPage, nullptr, 1, 0, 0,
                                  &g_PausePage};
