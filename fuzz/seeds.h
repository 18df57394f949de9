// seeds.h -- the seed corpora of the fuzz targets: each <target>_seed.cpp registers a routine
// that writes its target's seeds with the datagen writers; fuzz_seed DIR runs them all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "datagen/writer.h"

struct Seeds {
    std::filesystem::path dir;
    int written = 0;

    // Writes DIR/<target>/<name>: the choice byte (see fuzz_support.h), then the bytes.
    void Put(const std::string& target, const std::string& name, const datagen::Bytes& bytes,
             uint8_t choice = 0);
};

using SeedRoutine = void (*)(Seeds& seeds);

// Registers a seed routine; used through SEED_ROUTINE at file scope.
bool RegisterSeedRoutine(SeedRoutine routine);

#define SEED_ROUTINE(name)                                                  \
    static void name(Seeds& seeds);                                         \
    static const bool name##Registered = RegisterSeedRoutine(name);         \
    static void name(Seeds& seeds)
