// edition.cpp -- names the Italian edition.
#include "text/text.h"

Edition TextEdition() { return Edition::Italian; }
