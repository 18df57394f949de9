// main.cpp -- the program's entry: hands control to the start-up shell.
#include <cstdio>

int main()
{
    std::printf("ulmar2 v1.04\n");
    return 0;
}
