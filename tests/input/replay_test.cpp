// replay_test.cpp -- the input fuzz target's kept cases (tests/input/input_cases/): each goes to
// the reader its first byte picks, as the fuzz target does, and must be read in bounds; a refused
// block leaves the live one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "input/input.h"
#include "input/padscript.h"
#include "support/fuzz_cases.h"

namespace {

// Every kept case uses its first byte, taken mod 3, to choose a reader and passes the remaining
// bytes to that reader.
TEST(InputFuzzCases, KeptCasesAreReadInBounds)
{
    const std::filesystem::path dir = TestSourceFolder(std::filesystem::path(__FILE__).parent_path() / "input_cases");
    int32_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty file has no selector byte, so it is skipped and not counted.
        if (file.empty()) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint8_t> bytes(file.begin() + 1, file.end());
        switch (file[0] % 3) {
        case 0: {
            DeviceDefinition def;
            if (ParseDeviceDefinitionFile(bytes.data(), bytes.size(), &def) == 1) {
                // A parsed product name must end with a NUL inside its array.
                EXPECT_LT(std::strlen(def.productName), sizeof def.productName);
            }
            break;
        }
        case 1: {
            // Starting from the defaults lets the snapshot show that a refused block, result 0,
            // leaves every byte of the live settings as they were.
            SetInputDefaults();
            const InputSettingsBlock live = g_InputSettings;
            if (ReadInputSettings(bytes.data(), bytes.size()) == 0) {
                EXPECT_EQ(std::memcmp(&live, &g_InputSettings, sizeof live), 0);
            }
            // Restoring the defaults keeps an accepted block from carrying into later cases.
            SetInputDefaults();
            break;
        }
        default: {
            std::vector<PadScriptLine> lines;
            std::vector<PadScriptError> errors;
            // Pad script output is not checked; the parse only has to return.
            ParsePadScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), lines,
                           errors);
            break;
        }
        }
        replayed += 1;
    }
    // Fails when the case folder yields nothing, rather than passing with no cases read.
    EXPECT_GT(replayed, 0);
}

} // namespace
