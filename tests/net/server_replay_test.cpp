// server_replay_test.cpp -- replays the game server fuzz finds kept in server_cases/, and the
// golden client messages as the fuzz seeds feed them, through the fuzz target's own routine; and
// checks how that target judges what each client receives.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/bytes.h"
#include "net/net_golden.h"
#include "net/net_harness.h"
#include "net/server_fuzz_input.h"
#include "support/fuzz_cases.h"

TEST(ServerReplay, KeptFindsAndGoldenSeedsRunClean)
{
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "server_cases";
    for (const std::vector<uint8_t>& bytes : FuzzCasesIn(dir)) {
        ServerFeedInput(bytes.data(), bytes.size());
    }
    std::vector<uint8_t> all;
    for (const char* golden : {G_CREATE_DATA_NAMED, G_CREATE_REAL, G_NAME, G_ID_LIST, G_CONTROL, G_REAL_UPDATE_22,
                               G_DATA_UPDATE_3, G_TEXT_WRITE, G_EVENT_UPDATE, G_OPEN, G_DELETE, G_CLOSE}) {
        const std::vector<uint8_t> message = FromHex(golden);
        for (uint8_t op : {uint8_t{0}, uint8_t{1}, uint8_t{5}, uint8_t{2}}) {
            const std::vector<uint8_t> record = ServerFuzzRecord(op, message);
            all.insert(all.end(), record.begin(), record.end());
        }
        const std::vector<uint8_t> run = ServerFuzzRecord(3 | 8, {});
        all.insert(all.end(), run.begin(), run.end());
    }
    ServerFeedInput(all.data(), all.size());
}

namespace {

// An OBJ DELETE the server sends a client, naming object id.
std::vector<uint8_t> DeleteOf(uint32_t id)
{
    std::vector<uint8_t> m = FromHex(G_DELETE);
    PutU32(m.data() + 6, id);
    Resign(m);
    return m;
}

} // namespace

// The fuzz target judges what the server sends each client by the object counts that client
// greeted with, as the server takes them: its first message, when a greeting that passes the
// check; counts cut to the engine's maxima; later greetings ignored.
TEST(ServerReplay, EachClientIsJudgedByTheCountsItGreetedWith)
{
    const std::vector<uint8_t> small = ServerFuzzGreeting("small", 16, 64);
    const std::vector<uint8_t> most = ServerFuzzGreeting("most", 500, 1000);
    std::vector<uint8_t> spoiled = most;
    spoiled[1] ^= 1;
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> written;   // stream writes, in order
        uint32_t id;
        bool accepted;
    };
    const Case cases[] = {
        {"not greeted", {}, 1, false},
        {"16/64: the last id", {small}, 80, true},
        {"16/64: one past", {small}, 81, false},
        {"500/1000: the first shown", {most}, 501, true},
        {"500/1000: the last id", {most}, 1500, true},
        {"500/1000: one past", {most}, 1501, false},
        {"counts above the maxima are cut", {ServerFuzzGreeting("over", 600, 1200)}, 1501, false},
        {"no server objects", {ServerFuzzGreeting("none", 500, 0)}, 501, false},
        {"a greeting written in pieces", {std::vector<uint8_t>(most.begin(), most.begin() + 20),
                                          std::vector<uint8_t>(most.begin() + 20, most.end())}, 1500, true},
        {"a second greeting is ignored", {small, most}, 81, false},
        {"a FILTER DATA before the greeting", {FromHex(G_FILTER), most}, 1, false},
        {"a greeting that fails the check", {spoiled}, 1, false},
        {"garbage first", {{2, 0, 0}, most}, 1, false},
    };
    for (const Case& c : cases) {
        ServerFuzzClient client{RtInstanceSetup{}};
        for (const std::vector<uint8_t>& bytes : c.written) {
            client.NoteWritten(bytes);
        }
        EXPECT_EQ(client.Accepts(DeleteOf(c.id)), c.accepted) << c.what;
    }
    // Every message of what the server sent is judged, and a bad checksum or size still fails.
    ServerFuzzClient client{RtInstanceSetup{}};
    client.NoteWritten(most);
    std::vector<uint8_t> badSum = DeleteOf(501);
    badSum[1] ^= 1;
    std::vector<uint8_t> badSize = DeleteOf(501);
    badSize[0] = 13;
    badSize.push_back(0);
    EXPECT_TRUE(client.Accepts(Join({DeleteOf(501), DeleteOf(1500)})));
    EXPECT_FALSE(client.Accepts(Join({DeleteOf(501), DeleteOf(1501)})));
    EXPECT_FALSE(client.Accepts(badSum));
    EXPECT_FALSE(client.Accepts(badSize));
}
