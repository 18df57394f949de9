// leveltexts.cpp -- the level texts of the Italian edition.
#include "text/text.h"

#include "text/common/level_texts_english.inc"
