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
