// server_fuzz.cpp -- fuzz target: any input through the game server's receive check and relay, as
// the streams and datagrams of several clients (see server_fuzz_input.h).
#include <cstddef>
#include <cstdint>

#include "net/server_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ServerFeedInput(data, size);
    return 0;
}
