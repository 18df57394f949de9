// sample_arenas.h -- the sample's fight arenas 7400 (the totem), 7401, 7501, 7601 and 7602 (the
// bosses).
#pragma once

#include <vector>

#include "datagen/level_writer.h"

namespace datagen {

struct CartridgeSpec;
// Appends the arena levels with their types and records, and their warp destinations (keys
// 7400, 7401, 7501, 7601 and 7602) with the fights' ends 4999, 5999, 6999 and 8000 at the home
// destination.
void AddSampleArenas(CartridgeSpec* spec, const WarpDestSpec& home, std::vector<WarpDestSpec>* dests);

}  // namespace datagen
