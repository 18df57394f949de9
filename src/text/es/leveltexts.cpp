// leveltexts.cpp -- the level texts of the Spanish edition.
#include "text/text.h"

#include "text/common/level_texts_english.inc"
