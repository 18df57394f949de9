// briefing.cpp -- the mission briefing of the French edition.
#include "text/text.h"

namespace {

// French briefing: title "mission", pause-page item "objectifs", then six hub rows of seven
// strings, with the level name first and objectives after. Objectives too long for one line
// continue in the next string ("detruire les 3", "soeurs du chagrin"). "" slots are blank lines;
// the repaire row uses three of them and the ruche row uses none.
const BriefingTexts BRIEFING = {
    "mission",
    "objectifs",
    {
        {"le port de selm", "activer 3", "balises de detresse", "sauver 4 enfants",
         "activer le portail de distorsion", "defendre le totem energetique", ""},
        {"le fleuve de cendres", "detruire 2 portails des esprits", "detruire les 3", "soeurs du chagrin",
         "activer le portail de distorsion", "defendre le totem energetique", ""},
        {"le marais des os", "liberer 5 prisonniers", "detruire 3 depots", "de munitions",
         "activer le portail de distorsion", "defendre le totem energetique", ""},
        {"le repaire des blafards", "sceller 3 events thermiques", "activer le portail de distorsion",
         "defendre le totem energetique", "", "", ""},
        {"la ruche des vespides", "detruire les 3", "embryons de la reine", "detruire le calculateur",
         "central", "activer le portail de distorsion", "defendre le totem energetique"},
        {"le vaisseau celeste de vorgath", "recalibrer 4", "groupes electrogenes", "detruire 3",
         "chaines de montage", "activer le portail de distorsion", ""},
    },
};

} // namespace

// Returns the file-local table's address, so this edition always has a briefing page and never
// returns null.
const BriefingTexts* TextBriefing() { return &BRIEFING; }
