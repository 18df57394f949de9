// net_harness.cpp -- the recording hooks and fake clocks the network engine tests run against.
#include "net/net_harness.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// All three time hooks share the context the constructor sets, the harness's own FakeTime, so each
// reads one field of it.
uint32_t FakeClockMs(void* context)
{
    return static_cast<FakeTime*>(context)->ms;
}

uint32_t FakeLocalMs(void* context)
{
    return static_cast<FakeTime*>(context)->local;
}

// The wall clock is copied as the test left it; the harness never advances it, unlike ms and
// local.
void FakeWall(void* context, RtWallClock* out)
{
    *out = static_cast<FakeTime*>(context)->wall;
}

// Every buffer is recorded with its link before anything else, so sent and sentLinks always hold
// one entry per call at matching indexes, even for failed or real sends.
int32_t RecordTransmit(void* context, RtLink* link, const uint8_t* bytes, int32_t size)
{
    NetHarness* h = static_cast<NetHarness*>(context);
    h->sent.emplace_back(bytes, bytes + size);
    h->sentLinks.push_back(link);
    // A link with a socket (or a hosting engine) also sends for real.
    if (h->transmitResult == 1 && ((link != nullptr && link->socketId != 0) || h->engine->intServerActive)) {
        return clt_SocketTransmit(h->engine, link, bytes, size);
    }
    return h->transmitResult;
}

// Each engine wait advances both clocks by idleStepMs before calling onIdle, so time passes
// without sleeping; Session uses onIdle to pump its server.
void StepOnIdle(void* context)
{
    NetHarness* h = static_cast<NetHarness*>(context);
    ++h->idleCalls;
    h->Step(h->idleStepMs);
    if (h->onIdle) {
        h->onIdle();
    }
}

void RecordLine(void* context, RtLineKind kind, const char* text)
{
    static_cast<NetHarness*>(context)->lines.push_back(LogLine{kind, text});
}

} // namespace

// The hooks receive this and &time as context, which is why copying is deleted: a copy would point
// its engine at the original and both destructors would delete the same engine.
NetHarness::NetHarness(int32_t clientObjects, int32_t serverObjects)
{
    RtInstanceSetup setup;
    setup.clientObjects = clientObjects;
    setup.serverObjects = serverObjects;
    setup.time.clockMs = FakeClockMs;
    setup.time.localMs = FakeLocalMs;
    setup.time.wallClock = FakeWall;
    setup.time.context = &time;
    setup.transmit = RecordTransmit;
    setup.transmitContext = this;
    setup.log = RecordLine;
    setup.logContext = this;
    setup.idle = StepOnIdle;
    setup.idleContext = this;
    engine = rt_NewInstance(setup);
}

void NetHarness::CreateModules(plat::Ipv4 bindAddress, int32_t strings)
{
    engine->bindAddress = bindAddress;
    const int32_t objects = engine->clientObjects + engine->serverObjects;
    // The id factory is sized to three per object and string: with the defaults 16 + 32 and no
    // strings that is 144.
    idf_CreateIdFact(engine, 3 * (objects + strings));
    rts_CreateModule(engine, RTS_SOCKETS);
    obj_CreateObjects(engine, engine->clientObjects, engine->serverObjects, strings);
    clt_ClearTickLists(engine);
    // The state is set directly to connected, so tests run connected code without going through
    // rt_Connect.
    engine->state = RT_STATE_CONNECTED;
}

NetHarness::~NetHarness()
{
    rt_DeleteInstance(engine);
}

// The cast to unsigned makes a negative step wrap around: Step(-5) adds 2^32 - 5, which leaves ms
// five lower.
void NetHarness::Step(int32_t ms)
{
    time.ms += static_cast<uint32_t>(ms);
    time.local += static_cast<uint32_t>(ms);
}

void NetHarness::UseFolder(const std::string& folder, const std::string& tag)
{
    engine->diag.profilePath = folder + "/ulmar2.ini";
    engine->diag.shmConfigPath = folder + "/RT_ShmCnfg.txt";
    engine->diag.mirrorName = TestMirrorName(tag);
}

std::string TestMirrorName(const std::string& tag)
{
    // The process id keeps test processes running at once from sharing a mirror, and the tag
    // separates tests within one process.
    return "ulmar2-test-" + std::to_string(::getpid()) + "-" + tag;
}

TestFolder::TestFolder(const std::string& tag)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("ulmar-net-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place; on failure path stays empty, and the destructor then
    // removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) {
        path = pattern;
    }
}

TestFolder::~TestFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path.empty()) {
        std::filesystem::remove_all(path, ignored);
    }
}

void TestFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::ofstream out(File(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string TestFolder::Read(const std::string& name) const
{
    std::ifstream in(File(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t NetHarness::CountLines(const std::string& fragment) const
{
    int32_t count = 0;
    for (const LogLine& line : lines) {
        // A line counts once however often the fragment appears in it.
        count += line.text.find(fragment) != std::string::npos ? 1 : 0;
    }
    return count;
}

std::string NetHarness::LastSentHex() const
{
    return sent.empty() ? std::string() : ToHex(sent.back());
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    int digits = 0;
    for (char c : hex) {
        int nibble = -1;
        if (c >= '0' && c <= '9') {
            nibble = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            nibble = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            nibble = c - 'A' + 10;
        }
        // Any character other than a hex digit is skipped, and a trailing lone digit is dropped:
        // "0a 1" gives the single byte 0x0a.
        if (nibble < 0) {
            continue;
        }
        value = value * 16 + static_cast<unsigned>(nibble);
        if (++digits == 2) {
            bytes.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char cell[4];
    for (size_t i = 0; i < count; ++i) {
        // Only bytes after the first get a leading space, so {0x06, 0x48} prints as "06 48", the
        // same layout as the golden strings; cell holds the space, two digits and the terminator.
        std::snprintf(cell, sizeof cell, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += cell;
    }
    return text;
}

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    return ToHex(bytes.data(), bytes.size());
}

void Resign(std::vector<uint8_t>& message)
{
    // message[0] is read before any length check, so the vector must not be empty.
    message[1] = msg_ComputeChecksum(message, message[0]);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
