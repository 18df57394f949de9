// launcher.cpp -- the French edition's launcher menu file.
#include "text/text.h"

const char* TextMenuFileName() { return "data\\singleFrench.mnu"; }
