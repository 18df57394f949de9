// fuzz_cases.h -- the mended finds of a fuzz target kept in a folder of its test folder, read
// whole for the replay tests (none when the folder does not exist).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

inline std::vector<std::vector<uint8_t>> FuzzCasesIn(const std::filesystem::path& dir)
{
    std::vector<std::vector<uint8_t>> cases;
    if (!std::filesystem::is_directory(dir))
        return cases;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        cases.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return cases;
}
