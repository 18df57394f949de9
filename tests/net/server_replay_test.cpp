// server_replay_test.cpp -- replays the game server fuzz finds kept in server_cases/, and the
// golden client messages as the fuzz seeds feed them, through the fuzz target's own routine.
#include <gtest/gtest.h>

#include <filesystem>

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
