// sample.h -- the sample data tree that ulmar2-mkdata writes and the program runs on.
#pragma once

#include <string>

#include "datagen/writer.h"

namespace datagen {

// The level-set file's data image: a cartridge index with one empty level and the picture sets
// of the 2-D drawing (datagen/fonts.h).
Bytes BuildSampleDataImage();

// Writes every file of the sample tree below dir; false (with a message) when one fails.
bool WriteSampleTree(const std::string& dir);

}  // namespace datagen
