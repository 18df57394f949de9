// savepages.h -- the save and load pages: the saved-games list in its five forms, save and note
// info, messages 0-14, questions 1-4, the save portal page and the boot pak check, and the pak
// check that runs before every pak step.
#pragma once

#include <cstdint>

#include "menus/menus.h"

inline constexpr int32_t SAVE_MESSAGE_KINDS = 15;

extern const MenuPageDef g_LoadCharacterNotesPage;
extern const MenuPageDef g_SaveCharacterPage;
extern const MenuPageDef g_LoadGamePage;
extern const MenuPageDef g_SaveGameSelectPage;
extern const MenuPageDef g_BootPakManagerPage;
extern const MenuPageDef g_BootPakCheckPage;
extern const MenuPageDef g_SaveInfoPage;
extern const MenuPageDef g_NoteInfoPage;
extern const MenuPageDef g_SaveMessagePage;
extern const MenuPageDef g_SaveQuestionPage;
extern const MenuPageDef g_SavePortalPage;
extern const MenuPageDef g_SavePortalReopenPage;
extern const MenuPageDef g_StartGamePage;
// The same page as the saved-game pages reopen it: it only watches the pak, without a probe.
extern const MenuPageDef g_StartGameReturnPage;
// The notice shown when no continue is left: the title follows 120 ticks later.
extern const MenuPageDef g_GameOverNoticePage;

// Set by "load game" on the pause page, cleared by "load" on the start page.
extern int32_t g_SaveLoadFromPause;

// Probes the pak and reacts: 0 when the pak is ready and unchanged; -1 after a changed pak
// (message 7); 1 after a missing pak or an error (message 2, 3 or 4). quiet: no page opens.
int32_t PakPageCheck(MenuPage* page, int32_t controller, int32_t quiet);
// The page a flow returns to in its current mode (null: none).
const MenuPageDef* SaveFlowBackPage();
// Re-reads the pak's directory into the 16 note lines.
void RefreshNoteLines(int32_t controller);
const char* SaveNoteLineText(int32_t note);
int32_t SaveNoteLineSelectable(int32_t note);
// The "ok" step of the current message kind, and the answer to the current question.
void SaveMessageOk(MenuPage* page);
void SaveQuestionAnswer(MenuPage* page, int32_t yes);
// Leaving the save portal: the level played before the current one is requested with the warp
// fade (transition kind 2); with none, the current level starts again from its start.
void SavePortalReturn();

// Texts.
// " 1. " and the 16 name characters, a blank, the 4 extension characters (31 bytes with NUL);
// a null name shows a free entry.
void FormatNoteLine(int32_t index, const char* name, const char* extension, char* out);
const char* SaveWorldName(int32_t levelId);
void FormatPlayClock(float hours, float minutes, float seconds, char* out);
const char* DifficultyLine(int32_t difficulty);
const char* CharacterTypeName(int32_t type);
const char* RankName(int32_t frags);
// Line 0 the title, 1-5 the lines (messages); 0 title, 1-4 lines, 5 yes, 6 no (questions).
const char* SaveMessageLine(int32_t kind, int32_t line);
const char* SaveQuestionLine(int32_t kind, int32_t line);
