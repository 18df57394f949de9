// sample_arenas.h -- the sample's fight arenas 7400 (the totem), 7401 and 7501 (the bosses).
#pragma once

#include <vector>

#include "datagen/level_writer.h"

namespace datagen {

struct CartridgeSpec;
// Appends the three arena levels with their types and records, and their warp destinations
// (keys 7400, 7401 and 7501) with the fights' ends 4999 and 5999 at the home destination.
void AddSampleArenas(CartridgeSpec* spec, const WarpDestSpec& home, std::vector<WarpDestSpec>* dests);

}  // namespace datagen
