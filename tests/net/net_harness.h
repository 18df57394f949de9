// net_harness.h -- an engine instance bound to a fake time source, a recording transmit hook and
// a recording log sink, plus hex helpers for message bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "net/net.h"

struct FakeTime {
    uint32_t ms = 100000;      // millisecond clock
    uint32_t local = 7000;     // counter behind the local clock
    RtWallClock wall{};
};

struct LogLine {
    RtLineKind kind;
    std::string text;
};

class NetHarness {
public:
    explicit NetHarness(int32_t clientObjects = 16, int32_t serverObjects = 32);
    ~NetHarness();
    NetHarness(const NetHarness&) = delete;
    NetHarness& operator=(const NetHarness&) = delete;

    // Moves both counters by ms (negative steps the clocks back).
    void Step(int32_t ms);
    // Makes the id factory, the socket table and the object table (C, S and strings as given),
    // as engine creation does; sockets bind to the address.
    void CreateModules(plat::Ipv4 bindAddress = plat::IPV4_LOOPBACK, int32_t strings = 0);
    // Settings, name table and mirror of this test: folder/ulmar2.ini, folder/RT_ShmCnfg.txt and
    // a mirror named after the process and the tag.
    void UseFolder(const std::string& folder, const std::string& tag);
    // Lines whose text contains the fragment.
    int32_t CountLines(const std::string& fragment) const;
    std::string LastSentHex() const;

    RtEngine* engine = nullptr;
    FakeTime time;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<RtLink*> sentLinks;
    std::vector<LogLine> lines;
    int32_t transmitResult = 1;
    // Every wait of the engine steps the clocks by idleStepMs, then calls onIdle.
    int32_t idleStepMs = 10;
    int32_t idleCalls = 0;
    std::function<void()> onIdle;
};

// A folder of its own for one test, removed with everything in it afterwards.
struct TestFolder {
    explicit TestFolder(const std::string& tag);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    std::string File(const std::string& name) const { return path + "/" + name; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string Read(const std::string& name) const;
    std::string path;
};

// The mirror name a test uses: unique to the process and the tag.
std::string TestMirrorName(const std::string& tag);

std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const uint8_t* bytes, size_t count);
std::string ToHex(const std::vector<uint8_t>& bytes);
// Rewrites byte 1 so the checksum holds again after a test changed a message.
void Resign(std::vector<uint8_t>& message);
// The byte strings one after another, as one stream carries them.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts);
