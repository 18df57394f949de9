// sample.h -- the sample data tree that ulmar2-mkdata writes and the program runs on.
#pragma once

#include <string>

#include "datagen/writer.h"

namespace datagen {

// The level-set file's data image: for now a cartridge index with no entries.
Bytes BuildSampleDataImage();

// Writes every file of the sample tree below dir; false (with a message) when one fails.
bool WriteSampleTree(const std::string& dir);

}  // namespace datagen
