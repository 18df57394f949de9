// briefing.cpp -- the mission briefing of the Italian edition. "\x92" is the edition's apostrophe,
// drawn as an accent mark by its bitmap text.
#include "text/text.h"

namespace {

// Italian briefing: title "missione", pause-page item "obiettivi", then six hub rows of seven
// strings, with the level name first. Long objectives continue in the next string, as "distruggere
// il computer" then "principale". "" slots are blank lines. "d\x92" "assemblaggio" is split so
// that the hex escape does not also take the 'a', which is a hex digit.
const BriefingTexts BRIEFING = {
    "missione",
    "obiettivi",
    {
        {"il porto di selm", "attivare 3", "segnalatori di danni", "liberare 4 bambini",
         "attivare il portale di distorsione", "difendere il totem di energia", ""},
        {"il fiume di ceneri", "distruggere 2 portali degli spiriti", "distruggere le 3", "sorelle del dolore",
         "attivare il portale di distorsione", "difendere il totem di energia", ""},
        {"la palude delle ossa", "recuperare 5 prigionieri", "distruggere 3 depositi", "di munizioni",
         "attivare il portale di distorsione", "difendere il totem di energia", ""},
        {"la tana degli esseri pallidi", "sigillare 3 sfiatatoi termali", "attivare il portale di distorsione",
         "difendere il totem di energia", "", "", ""},
        {"il nido delle vespidi", "distruggere i 3", "embrioni della regina", "distruggere il computer", "principale",
         "attivare il portale di distorsione", "difendere il totem di energia"},
        {"la nave celeste di vorgath", "ricalibrare 4", "generatori di energia", "distruggere 3",
         "impianti d\x92" "assemblaggio", "attivare il portale di distorsione", ""},
    },
};

} // namespace

// Returns the file-local table's address, so this edition's briefing is never null.
const BriefingTexts* TextBriefing() { return &BRIEFING; }
