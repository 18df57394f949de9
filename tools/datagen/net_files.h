// net_files.h -- writers of the network engine's own files: the name table of its shared-memory
// mirror (RT_ShmCnfg.txt).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

struct NameTableLine {
    int32_t number = 0;
    std::string name;
};

// Lines "%d\t%s\n", after the comment lines ("# ..."), each followed by an empty line when
// blankLines is set.
Bytes BuildNameTableFile(const std::vector<NameTableLine>& lines, const std::vector<std::string>& comments = {},
                         bool blankLines = false);

}  // namespace datagen
