// fuzz_cases.h -- the mended finds of a fuzz target kept in a folder of its test folder, read
// whole for the replay tests (none when the folder does not exist), and their replay through the
// target's own routine.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// A folder named from a test's __FILE__. A compiler cache may shorten __FILE__ to a path
// relative to the folder the compiler ran in: the build folder (the test program's parent
// folder) or the test program's own folder, whatever folder the test runs in.
inline std::filesystem::path TestSourceFolder(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    if (!dir.is_relative())
        return dir;
    std::error_code error;
    const fs::path programFolder = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (const fs::path& base : {programFolder.parent_path(), programFolder}) {
        if (!error && fs::is_directory(base / dir))
            return base / dir;
    }
    return dir;
}

inline std::vector<std::vector<uint8_t>> FuzzCasesIn(const std::filesystem::path& named)
{
    const std::filesystem::path dir = TestSourceFolder(named);
    std::vector<std::vector<uint8_t>> cases;
    if (!std::filesystem::is_directory(dir))
        return cases;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        cases.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return cases;
}

// A fuzz target's routine, renamed from its entry point when the test includes its source.
using FuzzTargetRoutine = int (*)(const uint8_t* data, size_t size);

// Runs every find kept in dir through the target: each must run to its end (answer 0). Returns
// how many ran.
inline size_t ReplayFuzzCases(const std::filesystem::path& dir, FuzzTargetRoutine target)
{
    const auto cases = FuzzCasesIn(dir);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(target(cases[i].data(), cases[i].size()), 0) << "find " << i << " of " << dir;
    return cases.size();
}

// The same for the finds kept in cases/<name>/ beside the test file (its __FILE__).
inline size_t ReplayFuzzCases(const char* testFile, const char* name, FuzzTargetRoutine target)
{
    return ReplayFuzzCases(std::filesystem::path(testFile).parent_path() / "cases" / name, target);
}
