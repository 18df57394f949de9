// net_files.cpp -- writers of the network engine's own files.
#include "datagen/net_files.h"

namespace datagen {

Bytes BuildNameTableFile(const std::vector<NameTableLine>& lines, const std::vector<std::string>& comments,
                         bool blankLines)
{
    std::string text;
    for (const std::string& comment : comments) {
        text += "# " + comment + "\n";
    }
    for (const NameTableLine& line : lines) {
        text += std::to_string(line.number) + "\t" + line.name + "\n";
        if (blankLines) {
            text += "\n";
        }
    }
    return BytesOf(text);
}

}  // namespace datagen
