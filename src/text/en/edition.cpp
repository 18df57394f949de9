// edition.cpp -- names the English edition.
#include "text/text.h"

Edition TextEdition() { return Edition::English; }
