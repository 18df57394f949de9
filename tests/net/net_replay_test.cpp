// net_replay_test.cpp -- replays the receive-path fuzz finds kept in net_cases/, and the golden
// messages as the fuzz seeds feed them, through the fuzz target's own routine; and the name-table
// finds kept in shmcnfg_cases/ through the name-table reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "net/net_fuzz_input.h"
#include "net/net_golden.h"
#include "net/net_harness.h"
#include "support/fuzz_cases.h"

TEST(NetReplay, KeptFindsAndGoldenSeedsRunClean)
{
    // Every regular file except README is replayed; the test makes no assertions of its own, so it
    // passes whenever each NetFeedInput call returns.
    const std::filesystem::path dir = TestSourceFolder(std::filesystem::path(__FILE__).parent_path() / "net_cases");
    int32_t replayed = 0;
    if (std::filesystem::exists(dir)) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README") {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            NetFeedInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    // 0xC3 has bits 7 and 6 set and low bits 3; the cut bytes 9, 40 and 120 put cuts at 10, 10 +
    // 41 = 51 and 51 + 121 = 172 bytes into the traffic.
    std::vector<uint8_t> all = {0xC3, 9, 40, 120};   // traces on, three cuts
    for (const char* golden : G_RECEIVED) {
        // A leading 0 means no cuts and no traces, so each message arrives as one chunk.
        std::vector<uint8_t> seed = {0};
        const std::vector<uint8_t> message = FromHex(golden);
        seed.insert(seed.end(), message.begin(), message.end());
        all.insert(all.end(), message.begin(), message.end());
        NetFeedInput(seed.data(), seed.size());
    }
    NetFeedInput(all.data(), all.size());
    // The count is only recorded, so a missing net_cases folder still passes with zero.
    RecordProperty("replayed", replayed);
}

TEST(NetReplay, KeptNameTableFindsRunClean)
{
    // Unlike net_cases, this folder is taken straight from __FILE__ and read through FuzzCasesIn.
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "shmcnfg_cases";
    for (const std::vector<uint8_t>& bytes : FuzzCasesIn(dir)) {
        RtNameEntry entries[RT_MIRROR_NAME_ENTRIES];
        int32_t extra = 0;
        const int32_t count =
            rt_ParseNameTable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), entries, &extra);
        EXPECT_LE(count, RT_MIRROR_NAME_ENTRIES);
        for (int32_t i = 0; i < count; ++i) {
            // strnlen returning less than RT_MIRROR_NAME_SIZE means a terminator lies inside the
            // field, so every parsed name is terminated.
            EXPECT_LT(strnlen(entries[i].name, RT_MIRROR_NAME_SIZE), static_cast<size_t>(RT_MIRROR_NAME_SIZE));
        }
    }
}
