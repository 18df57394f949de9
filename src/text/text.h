// text.h -- the edition's text tables: every text the player sees comes from here.
#pragma once

enum class Edition { English, Italian, Spanish, French };

// The edition this program was linked with.
Edition TextEdition();
