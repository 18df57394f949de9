// mkdata.cpp -- ulmar2-mkdata DIR: writes the sample data tree the program runs on.
#include <cstdio>

#include "datagen/sample.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ulmar2-mkdata DIR\n");
        return 2;
    }
    if (!datagen::WriteSampleTree(argv[1])) {
        return 1;
    }
    std::printf("sample data written to %s\n", argv[1]);
    return 0;
}
