// screens.cpp -- the French edition's legal, rating, pak-check and credit screen lines.
// English placeholders until the edition's translated texts land.
#include "text/text.h"

namespace {

const char* const kLegalNotice[] = {
    "Ulmar 2",
    "",
    "Copyright Brellan Interactive.",
    "All rights reserved.",
    "",
    "Ulmar and all related characters",
    "are trademarks of their owners.",
    "",
    "Unauthorised copying, hiring,",
    "lending or public performance",
    "of this program is prohibited.",
    nullptr,
};

const char* const kCredits[] = {
    "ULMAR 2",
    "",
    "DESIGN AND PROGRAMMING",
    "the Brellan engine team",
    "",
    "ART AND ANIMATION",
    "the Brellan art team",
    "",
    "SOUND AND MUSIC",
    "the Brellan audio team",
    "",
    "QUALITY ASSURANCE",
    "the Brellan test team",
    "",
    "THANK YOU FOR PLAYING",
    nullptr,
};

const char* const kRating[] = {
    "This game contains",
    "scenes of fantasy violence.",
    "",
    "Parental discretion is advised.",
    nullptr,
};

const char* const kPakCheck[] = {
    "accessing the",
    "",
    "controller pak",
    nullptr,
};

} // namespace

const char* const* TextLegalNotice() { return kLegalNotice; }
const char* const* TextCreditsLines() { return kCredits; }
const char* const* TextRatingLines() { return kRating; }
const char* const* TextPakCheckLines() { return kPakCheck; }
const char* TextExpansionFound() { return "EXPANSION PAK FOUND!"; }
