// fuzz_cases_test.cpp -- replays the mended finds of the multiplayer folder's fuzz targets through
// the targets themselves (tests/multiplayer/cases/levelset_fuzz/, cases/gm_fuzz/): each must now
// run to its end.
#include <gtest/gtest.h>

#include <unistd.h>

#include "menus/menus.h"
#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput LevelSetFuzzOneInput
#include "fuzz/levelset_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput GameManagerFuzzOneInput
#include "fuzz/gm_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, LevelSetFindsRunToTheirEnd)
{
    ReplayFuzzCases(__FILE__, "levelset_fuzz", LevelSetFuzzOneInput);
    const uint8_t empty[1] = {0};
    EXPECT_EQ(LevelSetFuzzOneInput(empty, 0), 0) << "an empty file is refused";
}

TEST(FuzzCases, GameManagerFindsRunToTheirEnd)
{
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ReplayFuzzCases(__FILE__, "gm_fuzz", GameManagerFuzzOneInput);
    // One short input per reader.
    for (uint8_t choice = 0; choice < 7; ++choice) {
        const uint8_t input[] = {choice, '\\', 'b', 'a', 's', 'i', 'c', '\\', '\n'};
        EXPECT_EQ(GameManagerFuzzOneInput(input, sizeof input), 0);
    }
    EXPECT_EQ(chdir(here), 0);
}

#define LLVMFuzzerTestOneInput SessionFuzzOneInput
#include "fuzz/session_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, SessionFindsRunToTheirEnd)
{
    NetSessionState* const program = g_Net;
    ReplayFuzzCases(__FILE__, "session_fuzz", SessionFuzzOneInput);
    // Each reader with a short payload and with one longer than any record.
    for (uint8_t choice = 0; choice < 9; ++choice) {
        const uint8_t shortInput[] = {choice, 0x03, 0xFF};
        EXPECT_EQ(SessionFuzzOneInput(shortInput, sizeof shortInput), 0);
        uint8_t longInput[300];
        std::memset(longInput, 0xFF, sizeof longInput);
        longInput[0] = choice;
        longInput[1] = 0x04;
        EXPECT_EQ(SessionFuzzOneInput(longInput, sizeof longInput), 0);
    }
    EXPECT_EQ(g_Net, program);
}

TEST(FuzzCases, SessionReadersTakeSeededNoise)
{
    // Short seeded noise through every reader: deltas with any mask and payload, packed
    // orientations and shot records; each must run to its end.
    NetSessionState* const program = g_Net;
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    uint8_t input[64];
    for (int32_t i = 0; i < 4000; ++i) {
        const size_t size = 2 + next() % (sizeof input - 2);
        for (size_t k = 0; k < size; ++k) input[k] = next();
        input[0] = static_cast<uint8_t>(2 + i % 5);
        input[1] = static_cast<uint8_t>(input[1] & 0x07);   // mostly usable widths
        EXPECT_EQ(SessionFuzzOneInput(input, size), 0);
    }
    EXPECT_EQ(g_Net, program);
    // The noise may have opened pages (a level change's notices): none stays for the next test.
    g_MenuPages.header.count = 0;
}

TEST(FuzzCases, SessionWorldStateChunksTakeSeededNoise)
{
    // World-state chunks of records with any code and count, cut anywhere: each runs to its end.
    NetSessionState* const program = g_Net;
    uint32_t state = 777;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    static const uint8_t codes[] = {0x00, 0x01, 0x02, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    uint8_t input[1 + 8 + 4 * 24];
    for (int32_t i = 0; i < 3000; ++i) {
        input[0] = 7;
        for (size_t k = 1; k < 9; ++k) input[k] = next() % 4;
        for (size_t k = 9; k < sizeof input; k += 4) {
            for (size_t b = 0; b < 3; ++b) input[k + b] = next() % 12;
            input[k + 3] = codes[next() % sizeof codes];
        }
        const size_t size = 1 + next() % (sizeof input - 1);
        EXPECT_EQ(SessionFuzzOneInput(input, size), 0);
    }
    EXPECT_EQ(g_Net, program);
    // The noise may have opened pages (a level change's notices): none stays for the next test.
    g_MenuPages.header.count = 0;
}
