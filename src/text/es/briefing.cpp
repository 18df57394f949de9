// briefing.cpp -- the mission briefing of the Spanish edition.
#include "text/text.h"

namespace {

// Spanish briefing: title "mision", pause-page item "objetivos", then six hub rows of seven
// strings each, with the level name first and objective lines after. A long objective is split
// across two strings, as "activar 3" then "balizas de socorro". Unused slots are "" and show as
// blank lines. The vespidas row fills all seven slots. The text carries no accented bytes.
const BriefingTexts BRIEFING = {
    "mision",
    "objetivos",
    {
        {"el puerto de selm", "activar 3", "balizas de socorro", "rescatar 4 ninos",
         "activar el portal de distorsion", "defender el totem de energia", ""},
        {"el rio de cenizas", "destruir 2 portales de espiritus", "destruir a las 3", "hermanas del dolor",
         "activar el portal de distorsion", "defender el totem de energia", ""},
        {"la cienaga de huesos", "rescatar 5 prisioneros", "destruir 3 depositos", "de municion",
         "activar el portal de distorsion", "defender el totem de energia", ""},
        {"la guarida de los palidos", "sellar 3 respiraderos termicos", "activar el portal de distorsion",
         "defender el totem de energia", "", "", ""},
        {"la colmena de las vespidas", "destruir los 3", "embriones de la reina", "destruir el ordenador",
         "central", "activar el portal de distorsion", "defender el totem de energia"},
        {"la nave celeste de vorgath", "recalibrar 4", "generadores de energia", "destruir 3",
         "plantas de ensamblaje", "activar el portal de distorsion", ""},
    },
};

} // namespace

// Returns the address of the file-local table, so for this edition the result is never null and
// the briefing page is shown.
const BriefingTexts* TextBriefing() { return &BRIEFING; }
