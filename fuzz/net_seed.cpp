// net_seed.cpp -- net_seed DIR: writes the fuzz seed corpus, the golden messages a client
// receives, alone and all together cut in a few places.
#include <cstdio>
#include <string>
#include <vector>

#include "golden_files.h"
#include "net/net_golden.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: net_seed DIR\n");
        return 2;
    }
    std::vector<uint8_t> all = {3, 9, 40, 120};   // three cuts
    int written = 0;
    for (const char* golden : G_RECEIVED) {
        std::vector<uint8_t> seed = {0};
        const std::vector<uint8_t> message = Hex(golden);
        seed.insert(seed.end(), message.begin(), message.end());
        all.insert(all.end(), message.begin(), message.end());
        written += Write(std::string(argv[1]) + "/golden" + std::to_string(written), seed) ? 1 : 0;
    }
    written += Write(std::string(argv[1]) + "/all", all) ? 1 : 0;
    std::printf("net_seed: %d seeds\n", written);
    return 0;
}
