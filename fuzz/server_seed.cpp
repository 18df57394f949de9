// server_seed.cpp -- server_seed DIR: writes the game server fuzz seeds: each golden message a
// client sends, on the stream of a greeted client, and all of them in one run on streams and as
// datagrams, with the core run in between.
#include <cstdio>
#include <string>
#include <vector>

#include "golden_files.h"
#include "net/net_golden.h"
#include "net/server_fuzz_input.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: server_seed DIR\n");
        return 2;
    }
    const char* sent[] = {G_PING, G_NETTIME, G_RETRANSMIT, G_OPEN, G_FILTER, G_CREATE_DATA, G_CREATE_DATA_NAMED,
                          G_CREATE_REAL, G_CREATE_EVENT, G_CREATE_TEXT, G_SUPPRESS, G_CONTROL, G_OBJTYPE,
                          G_TXREQUEST, G_NAME, G_REAL_UPDATE_22, G_REAL_UPDATE_02, G_EVENT_UPDATE, G_DATA_UPDATE_0,
                          G_DATA_UPDATE_3, G_TEXT_WRITE, G_ID_LIST, G_DELETE, G_AM_MASTER, G_FIND_MASTER,
                          G_CALL_MASTER, G_MASTER_RESULT, G_CLOSE, G_MACHINE};
    std::vector<uint8_t> all;
    int written = 0;
    for (const char* golden : sent) {
        const std::vector<uint8_t> message = Hex(golden);
        const std::vector<uint8_t> seed = ServerFuzzRecord(1, message);
        written += Write(std::string(argv[1]) + "/golden" + std::to_string(written), seed) ? 1 : 0;
        const std::vector<uint8_t> stream = ServerFuzzRecord(1, message);
        const std::vector<uint8_t> datagram = ServerFuzzRecord(4 | 0, message);
        const std::vector<uint8_t> run = ServerFuzzRecord(3 | 4, {});
        all.insert(all.end(), stream.begin(), stream.end());
        all.insert(all.end(), datagram.begin(), datagram.end());
        all.insert(all.end(), run.begin(), run.end());
    }
    written += Write(std::string(argv[1]) + "/all", all) ? 1 : 0;
    std::printf("server_seed: %d seeds\n", written);
    return 0;
}
