// screens.cpp -- the French edition's legal, rating, pak-check and credit screen lines
// (Latin-1 bytes).
#include "text/text.h"

namespace {

// Legal screen lines as Latin-1 bytes, "" being a blank line and nullptr the end. No escape here
// needs splitting into separate literals, since none is followed by a hex digit ("r\xE9serv\xE9s",
// "associ\xE9s").
const char* const kLegalNotice[] = {
    "Ulmar 2",
    "",
    "Copyright Brellan Interactive.",
    "Tous droits r\xE9serv\xE9s.",
    "",
    "Ulmar et tous les personnages",
    "associ\xE9s sont des marques",
    "de leurs propri\xE9taires.",
    "",
    "Toute copie, location, pr\xEAt ou",
    "repr\xE9sentation publique de ce",
    "programme est interdite.",
    nullptr,
};

// Credit scroll, as heading, team and blank line. Accented capitals such as "CONTR\xD4LE
// QUALIT\xC9" are single Latin-1 bytes.
const char* const kCredits[] = {
    "ULMAR 2",
    "",
    "CONCEPTION ET PROGRAMMATION",
    "l'\xE9quipe moteur Brellan",
    "",
    "GRAPHISMES ET ANIMATION",
    "l'\xE9quipe artistique Brellan",
    "",
    "SON ET MUSIQUE",
    "l'\xE9quipe son Brellan",
    "",
    "CONTR\xD4LE QUALIT\xC9",
    "l'\xE9quipe de test Brellan",
    "",
    "MERCI D'AVOIR JOU\xC9",
    nullptr,
};

// Rating screen: four lines, one fewer than the Spanish and Italian lists, because the parental
// line fits on one row.
const char* const kRating[] = {
    "Ce jeu contient des sc\xE8nes",
    "de violence fantastique.",
    "",
    "Contr\xF4le parental recommand\xE9.",
    nullptr,
};

// Pak-check lines: the translated lead-in, a blank line, then the untranslated "controller pak".
const char* const kPakCheck[] = {
    "acc\xE8s au",
    "",
    "controller pak",
    nullptr,
};

} // namespace

// Each accessor hands back its static nullptr-ended array; lines are read in order until the
// nullptr.
const char* const* TextLegalNotice() { return kLegalNotice; }
const char* const* TextCreditsLines() { return kCredits; }
const char* const* TextRatingLines() { return kRating; }
const char* const* TextPakCheckLines() { return kPakCheck; }
// A single string; the space before "!" is part of the shown text, and "\xC9T" needs no split
// because 'T' is not a hex digit.
const char* TextExpansionFound() { return "EXPANSION PAK D\xC9TECT\xC9 !"; }
