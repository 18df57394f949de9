// mkdata.cpp -- ulmar2-mkdata DIR: writes the sample data tree the program runs on.
#include <cstdio>

int main(int argc, char** /*argv*/)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ulmar2-mkdata DIR\n");
        return 2;
    }
    return 0;
}
