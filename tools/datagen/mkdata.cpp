// mkdata.cpp -- ulmar2-mkdata DIR: writes the sample data tree the program runs on.
#include <cstdio>
#include <cstring>

#include "datagen/sample.h"

namespace {

constexpr const char* USAGE =
    "usage: ulmar2-mkdata DIR\n"
    "Writes the sample data tree the program runs on (data/, ulmar2.ini, the pad scripts and\n"
    "the rest) into the folder DIR, made when missing. A folder whose name begins with '-' is\n"
    "given as ./-NAME.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // A word that looks like an option is none this tool knows, not a folder to fill.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (!datagen::WriteSampleTree(argv[1])) {
        return 1;
    }
    std::printf("sample data written to %s\n", argv[1]);
    return 0;
}
