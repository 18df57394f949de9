// server_fuzz_input.h -- feeds any bytes to the game server's relay core as the streams and
// datagrams of three attached clients (two greeted, one not), with the clock stepped and the core
// run where the input says; then checks that everything the server sent each client passes that
// client's own receive check, with the object counts it greeted with. Used by fuzz/server_fuzz and
// replayed by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/rt_engine.h"

// Input: records of {op, length, length bytes}. op bits 0-1: the client (3: no bytes; run the
// core after stepping the clock by (op >> 2) x 250 ms); bit 2: a datagram instead of stream bytes.
void ServerFeedInput(const uint8_t* data, size_t size);
// A record of the input format.
std::vector<uint8_t> ServerFuzzRecord(uint8_t op, const std::vector<uint8_t>& bytes);
// A client's greeting (MACHINE TYPE) with these object counts.
std::vector<uint8_t> ServerFuzzGreeting(const char* name, uint32_t clientObjects, uint32_t serverObjects);

// One connection as its client sees it. Its engine has the object counts of its greeting (cut to
// the engine's maxima, as the server cuts them), so the ids the server may show it run 1 .. its
// client plus server objects. Until its first message is a greeting that passes the receive check
// it has none: the server closes a connection whose first message is anything else, and a
// greeting after the first is ignored.
class ServerFuzzClient {
public:
    explicit ServerFuzzClient(const RtInstanceSetup& time);
    ~ServerFuzzClient();
    ServerFuzzClient(const ServerFuzzClient&) = delete;
    ServerFuzzClient& operator=(const ServerFuzzClient&) = delete;

    // Stream bytes the server took from this client.
    void NoteWritten(std::span<const uint8_t> bytes);
    // Whether every message of bytes, which the server sent this client, passes its receive check.
    bool Accepts(std::span<const uint8_t> bytes) const;

private:
    RtInstanceSetup time_;
    std::vector<uint8_t> firstBytes_;
    bool firstSeen_ = false;
    RtEngine* engine_ = nullptr;
};
