// edition.cpp -- names the Spanish edition.
#include "text/text.h"

Edition TextEdition() { return Edition::Spanish; }
