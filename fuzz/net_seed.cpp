// net_seed.cpp -- net_seed DIR: writes the fuzz seed corpus, the golden messages a client
// receives, alone and all together cut in a few places.
#include <cstdio>
#include <string>
#include <vector>

#include "net/net_golden.h"

namespace {

std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> bytes;
    for (const char* p = text; p[0] != '\0' && p[1] != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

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
