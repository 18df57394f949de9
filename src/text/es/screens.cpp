// screens.cpp -- the Spanish edition's legal, rating, pak-check and credit screen lines
// (Latin-1 bytes).
#include "text/text.h"

namespace {

// Legal screen lines as Latin-1 bytes, "" being a blank line and nullptr the end. "p\xFA" "blica"
// is split into two literals because a hex escape takes every following hex digit, so an unsplit
// "\xFAb" would swallow the 'b'.
const char* const kLegalNotice[] = {
    "Ulmar 2",
    "",
    "Copyright Brellan Interactive.",
    "Todos los derechos reservados.",
    "",
    "Ulmar y todos los personajes",
    "relacionados son marcas",
    "de sus propietarios.",
    "",
    "Queda prohibida la copia, el alquiler,",
    "el pr\xE9stamo o la exhibici\xF3n",
    "p\xFA" "blica de este programa.",
    nullptr,
};

// Credit scroll: each capitalised heading is followed by its team line and a blank line. "GR\xC1"
// "FICOS", "art\xED" "stico" and "M\xDA" "SICA" are split for the same hex-digit reason.
const char* const kCredits[] = {
    "ULMAR 2",
    "",
    "DISE\xD1O Y PROGRAMACI\xD3N",
    "el equipo de motor de Brellan",
    "",
    "GR\xC1" "FICOS Y ANIMACI\xD3N",
    "el equipo art\xED" "stico de Brellan",
    "",
    "SONIDO Y M\xDA" "SICA",
    "el equipo de sonido de Brellan",
    "",
    "CONTROL DE CALIDAD",
    "el equipo de pruebas de Brellan",
    "",
    "GRACIAS POR JUGAR",
    nullptr,
};

// Rating screen lines: two sentences split over two lines each, with a blank line between them.
const char* const kRating[] = {
    "Este juego contiene",
    "escenas de violencia fant\xE1stica.",
    "",
    "Se recomienda la supervisi\xF3n",
    "de los padres.",
    nullptr,
};

// Boot pak-check lines; "controller pak" is left untranslated.
const char* const kPakCheck[] = {
    "accediendo al",
    "",
    "controller pak",
    nullptr,
};

} // namespace

// Each accessor returns its file-local array, which stays valid for the whole run, and the caller
// reads lines up to the nullptr.
const char* const* TextLegalNotice() { return kLegalNotice; }
const char* const* TextCreditsLines() { return kCredits; }
const char* const* TextRatingLines() { return kRating; }
const char* const* TextPakCheckLines() { return kPakCheck; }
// A single string, not a list; the leading "\xA1" is a separate literal so that the 'E' after it
// is not read as part of the escape.
const char* TextExpansionFound() { return "\xA1" "EXPANSION PAK ENCONTRADO!"; }
