// launcher.cpp -- the Spanish edition's launcher menu file.
#include "text/text.h"

const char* TextMenuFileName() { return "data\\singleSpanish.mnu"; }
