// launcher.cpp -- the English edition's launcher menu file.
#include "text/text.h"

const char* TextMenuFileName() { return "data\\single.mnu"; }
