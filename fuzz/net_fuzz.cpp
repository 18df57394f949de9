// net_fuzz.cpp -- fuzz target: any input through one network engine's receive path, as a
// stream and as datagrams (see net_fuzz_input.h).
#include <cstddef>
#include <cstdint>

#include "net/net_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NetFeedInput(data, size);
    return 0;
}
