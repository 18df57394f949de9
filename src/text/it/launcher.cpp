// launcher.cpp -- the Italian edition's launcher menu file.
#include "text/text.h"

const char* TextMenuFileName() { return "data\\singleItalian.mnu"; }
