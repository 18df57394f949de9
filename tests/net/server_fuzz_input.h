// server_fuzz_input.h -- feeds any bytes to the game server's relay core as the streams and
// datagrams of three attached clients (two greeted, one not), with the clock stepped and the core
// run where the input says; then checks that everything the server sent passes a client's receive
// check. Used by fuzz/server_fuzz and replayed by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Input: records of {op, length, length bytes}. op bits 0-1: the client (3: no bytes; run the
// core after stepping the clock by (op >> 2) x 250 ms); bit 2: a datagram instead of stream bytes.
void ServerFeedInput(const uint8_t* data, size_t size);
// A record of the input format.
std::vector<uint8_t> ServerFuzzRecord(uint8_t op, const std::vector<uint8_t>& bytes);
