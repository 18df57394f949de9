// text.h -- the edition's text tables: every text the player sees comes from here.
#pragma once

enum class Edition { English, Italian, Spanish, French };

// The edition this program was linked with.
Edition TextEdition();

// Null-ended line lists of the edition's screens.
// The legal screen: notices of the program's rights holders.
const char* const* TextLegalNotice();
// The credit scroll; a null entry ends it.
const char* const* TextCreditsLines();
// The rating screen.
const char* const* TextRatingLines();
// The boot controller-pak check: "accessing the", an empty line, "controller pak".
const char* const* TextPakCheckLines();
// The expansion-pak screen's line.
const char* TextExpansionFound();

// The launcher's compiled menu file of this edition ("data\single.mnu" and its translations).
const char* TextMenuFileName();

// ---- Level texts ----------------------------------------------------------------------------
// The notices level events and objects show by row: the text and the speech line played with it
// (0 none). LEVEL_TEXT_ROWS rows, then a row with a null text.
struct LevelTextEntry {
    const char* text;
    int speech;
};
inline constexpr int LEVEL_TEXT_ROWS = 89;
inline constexpr int LEVEL_TEXT_FADE_MARKER = 86;   // fades the shown cut-scene text out
const LevelTextEntry* TextLevelTexts();

// ---- Network overlay ------------------------------------------------------------------------
// The left x (virtual-screen units) of the overlay texts whose place differs by edition: the
// version text on the open console and the column headers and rows of the team, arena, team
// arena and capture-the-flag boards.
struct OverlayPositions {
    int versionX;
    int teamBoardX;
    int arenaBoardX;
    int teamArenaBoardX;
    int ctfBoardX;
};
const OverlayPositions& TextOverlayPositions();
// ---- Mission briefing -------------------------------------------------------------------------
// The briefing page of hubs 1-6: its title, the pause page's item that opens it, and per hub the
// level name and objective lines 1 to 6 ("" a blank line). Null: the edition has no briefing.
struct BriefingTexts {
    const char* title;
    const char* pauseItem;
    const char* hubs[6][7];
};
const BriefingTexts* TextBriefing();
