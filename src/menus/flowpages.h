// flowpages.h -- the pages around play: inventory, "continue ?", the network team, join/observe,
// character and colour pages, the split-screen set-up and score pages, the editions' mission
// briefing and the round statistics; and the routines the player code opens them with.
#pragma once

#include <cstdint>

#include "menus/menus.h"
#include "text/text.h"

struct PlayerRecord;

// ---- Inventory and the end of a single-player life (flowpages.cpp) ------------------------------
inline constexpr int32_t INVENTORY_ITEMS = 49;
extern const MenuPageDef g_InventoryPage;
extern const MenuPageDef g_ContinuePage;
// Whether the page's player owns the inventory icon (kind, index) of the inventory page.
int32_t InventoryIconOwned(const PlayerRecord* player, int32_t kind, int32_t index);
// The kind and index an inventory item carries in its item word.
inline constexpr uint32_t InventoryWord(int32_t kind, int32_t index)
{
    return static_cast<uint32_t>(kind) << 8 | static_cast<uint32_t>(index);
}

// Opened by the player's death and end states with the player's index in the players block.
void OpenContinuePage(int32_t playerIndex);
void ShowGameOverNotice(int32_t playerIndex);
void OpenRoundStatsPage(int32_t playerIndex);
void OpenFinalStatsPage(int32_t playerIndex);
void OpenFinalScorePage(int32_t playerIndex);

// ---- Network pages (netpages.cpp) ----------------------------------------------------------------
extern const MenuPageDef g_TeamPage;
extern const MenuPageDef g_JoinObservePage;
extern const MenuPageDef g_CharacterPage;
extern const MenuPageDef g_ColourPage;
// Fills the team item table (start-up; the pages fill it on first use too).
void TeamItemsInit();
// The team and character pages publish their state to the network layer (NetPublishTeamPage,
// NetPublishCharacterPage). The scale of the character page's model: 0.256 x word 14 of the
// character's attribute record, 0.16 without a record.
float CharacterModelScale(int32_t character);

// ---- Split-screen pages (splitpages.cpp) -----------------------------------------------------------
extern const MenuPageDef g_FinalScorePage;
extern const MenuPageDef g_PlayerSetupPage;
extern const MenuPageDef g_CharacterLoadPage;
extern const MenuPageDef g_BloodColourPage;
// The round statistics pages: [opening][local player]; openings: end of a round, end of the game,
// return from the pak pages.
inline constexpr int32_t STATS_ROUND_END = 0;
inline constexpr int32_t STATS_GAME_END = 1;
inline constexpr int32_t STATS_PAK_RETURN = 2;
extern const MenuPageDef g_RoundStatsPages[3][4];
// Any of the players manager's three end flags (the round or the game is over).
int32_t SplitScreenMatchEnded();
// Leaving a split-screen match or a single-player game after "no": with one player in the game
// the title is asked for, else the player leaves.
void PlayerQuitsGame(PlayerRecord* player);

// ---- Mission briefing (briefingpages.cpp) ---------------------------------------------------------
// The editions with a briefing have 20 pause items: the objectives item after "mission status".
extern const MenuPageDef g_ObjectivesPageFromPause;
extern const MenuPageDef g_ObjectivesPageAuto;
// The briefing in use: the edition's (text/text.h) unless a test put in its own (null: none).
void ObjectivesSetBriefing(const BriefingTexts* briefing);
void ObjectivesUseEditionBriefing();
const BriefingTexts* ObjectivesBriefing();
// The pause page's objectives item.
const char* ObjectivesPauseItemText();
// Line 0 the level name, 1-6 the objective lines of the hub; " " outside the hubs.
const char* ObjectivesLine(int32_t hub, int32_t line);
// The pause page of this edition (19 or 20 items).
const MenuPageDef* PausePageOfEdition();
extern const MenuPageDef g_PausePageBriefing;
