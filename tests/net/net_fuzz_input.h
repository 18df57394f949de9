// net_fuzz_input.h -- feeds any bytes through one engine instance's receive path, as a TCP
// stream cut where the input says and as datagrams cut the same way: cutting, the receive
// check, the dispatcher and the objects. Used by fuzz/net_fuzz and replayed by the tests.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: byte 0 holds the number of cuts (low 3 bits) and the trace switches (bits 6, 7); then
// one byte per cut (the distance from the previous cut, less 1); the rest is the traffic.
void NetFeedInput(const uint8_t* data, size_t size);
