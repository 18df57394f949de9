// netpeer_fuzz.cpp -- fuzz target: any bytes through the scripted peer's reading of an event
// message (the payload of another player's event object).
#include <cstddef>
#include <cstdint>
#include <string>

#include "netpeer/peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    PeerEventRead read;
    ReadPeerEventMessage(data, static_cast<int32_t>(size), "sender", [](uint32_t id) { return "?" + std::to_string(id); },
                         &read);
    if (read.lines.size() > size) {
        __builtin_trap();   // every line reads at least one byte of its section
    }
    return 0;
}
