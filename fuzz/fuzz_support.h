// fuzz_support.h -- what every fuzz target shares: a check that stops the run on a broken promise,
// and exact-size copies of the input so that a read past the bytes given is caught.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <cstdio>

// Stops the run, naming the promise that broke.
#define FuzzCheck(ok) FuzzCheckAt((ok), #ok, __FILE__, __LINE__)

inline void FuzzCheckAt(bool ok, const char* what, const char* file, int line)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::abort();
}

// The input split at its first byte: a small choice for the target, then the bytes to read.
struct FuzzInput {
    uint8_t choice = 0;
    std::vector<uint8_t> bytes;
};

inline FuzzInput SplitChoice(const uint8_t* data, size_t size)
{
    FuzzInput in;
    if (size == 0)
        return in;
    in.choice = data[0];
    in.bytes.assign(data + 1, data + size);
    return in;
}

// A folder for the files a target writes: memory-backed where the host has one, since the
// readers sync what they write.
inline const char* FuzzScratchFolder()
{
    static const char* folder = [] {
        FILE* probe = std::fopen("/dev/shm/.fuzz_probe", "wb");
        if (probe == nullptr) return "/tmp";
        std::fclose(probe);
        std::remove("/dev/shm/.fuzz_probe");
        return "/dev/shm";
    }();
    return folder;
}

// A folder of this process's own for the files a target writes, made in the scratch folder on
// first use and removed when the process ends: targets running side by side never share one.
inline const char* FuzzOwnFolder()
{
    // A plain array: the removal at exit runs after the statics with destructors have gone.
    static char folder[256] = {};
    if (folder[0] == '\0') {
        std::snprintf(folder, sizeof folder, "%s/ulmar-fuzz-XXXXXX", FuzzScratchFolder());
        FuzzCheck(mkdtemp(folder) != nullptr);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(FuzzOwnFolder(), error);
        });
    }
    return folder;
}

// Empties the target's own folder: every input starts from the same files, none that an input
// before it wrote.
inline void FuzzEmptyOwnFolder()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzOwnFolder(), error))
        std::filesystem::remove_all(entry.path(), error);
}

inline bool Inside(const uint8_t* p, size_t n, const uint8_t* base, size_t size)
{
    return p >= base && n <= size && static_cast<size_t>(p - base) <= size - n;
}
