// screens.cpp -- the Italian edition's legal, rating, pak-check and credit screen lines
// (Latin-1 bytes).
#include "text/text.h"

namespace {

// Legal screen lines as Latin-1 bytes, "" blank and nullptr the end. The list holds eleven lines,
// one fewer than the Spanish list, because the character and trademark clause fits on two lines.
const char* const kLegalNotice[] = {
    "Ulmar 2",
    "",
    "Copyright Brellan Interactive.",
    "Tutti i diritti riservati.",
    "",
    "Ulmar e tutti i personaggi correlati",
    "sono marchi dei rispettivi proprietari.",
    "",
    "Sono vietati la copia, il noleggio,",
    "il prestito e la rappresentazione",
    "pubblica di questo programma.",
    nullptr,
};

// Credit scroll, as heading, team and blank line. "QUALIT\xC0" ends its literal, so no split is
// needed.
const char* const kCredits[] = {
    "ULMAR 2",
    "",
    "PROGETTAZIONE E PROGRAMMAZIONE",
    "il gruppo motore Brellan",
    "",
    "GRAFICA E ANIMAZIONE",
    "il gruppo grafico Brellan",
    "",
    "SUONO E MUSICA",
    "il gruppo audio Brellan",
    "",
    "CONTROLLO QUALIT\xC0",
    "il gruppo collaudo Brellan",
    "",
    "GRAZIE PER AVER GIOCATO",
    nullptr,
};

// Rating screen: two sentences over two lines each, separated by a blank line.
const char* const kRating[] = {
    "Questo gioco contiene",
    "scene di violenza fantastica.",
    "",
    "Si consiglia la supervisione",
    "dei genitori.",
    nullptr,
};

// Pak-check lines: the translated lead-in, a blank line and the untranslated "controller pak".
const char* const kPakCheck[] = {
    "accesso al",
    "",
    "controller pak",
    nullptr,
};

} // namespace

// Each accessor returns its static nullptr-ended array, read line by line up to the nullptr.
const char* const* TextLegalNotice() { return kLegalNotice; }
const char* const* TextCreditsLines() { return kCredits; }
const char* const* TextRatingLines() { return kRating; }
const char* const* TextPakCheckLines() { return kPakCheck; }
// A single plain-ASCII string, with no escapes.
const char* TextExpansionFound() { return "EXPANSION PAK TROVATO!"; }
