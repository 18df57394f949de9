// edition.cpp -- names the French edition.
#include "text/text.h"

Edition TextEdition() { return Edition::French; }
