// levelset_fuzz.cpp -- fuzz target: any bytes as a level-set file whose level names are read by
// ReadLevelSetNames. A refused file leaves the outputs as they were; an accepted one gives one
// name a level, no longer than the file and without a zero inside.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "multiplayer/multiplayer.h"

namespace {

const std::string& FilePath()
{
    static const std::string path = [] {
        std::string pattern = std::string(FuzzScratchFolder()) + "/levelset_fuzzXXXXXX";
        FuzzCheck(mkdtemp(pattern.data()) != nullptr);
        static const std::string folder = pattern;
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        });
        return folder + "/set.lsm";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(FilePath().c_str(), "wb");
    FuzzCheck(file != nullptr);
    FuzzCheck(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
    std::vector<std::string> names = {"unchanged"};
    int32_t count = -7;
    const int32_t answer = ReadLevelSetNames(FilePath().c_str(), names, count);
    FuzzCheck(answer == 0 || answer == 1);
    if (answer == 0) {
        FuzzCheck(count == -7 && names.size() == 1 && names[0] == "unchanged");
        return 0;
    }
    FuzzCheck(count >= 0 && static_cast<size_t>(count) == names.size());
    FuzzCheck(static_cast<size_t>(count) <= size / 4);
    for (const std::string& name : names) {
        FuzzCheck(name.size() <= size);
        FuzzCheck(name.find('\0') == std::string::npos);
    }
    return 0;
}
