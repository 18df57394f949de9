// bench_mesh.h -- what the world benchmarks share: a MeshSpec height field made the level's mesh.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/cartridge.h"
#include "datagen/mesh_builder.h"
#include "world/world.h"

// Writes the cartridge to a temporary image named after the benchmark, maps it, starts the
// streaming without threads and loads the game data tables. Returns the image's path, for the
// benchmark to remove at its end; empty (the reason printed under name) when the image cannot be
// written or mapped.
inline std::string MapBenchImage(const char* name, const datagen::CartridgeSpec& spec)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              (std::string(name) + "_" + std::to_string(getpid()) + ".img")).string();
    if (!datagen::CartridgeWriter(spec).WriteToFile(path) || MapDataFile(path.c_str()) != 0) {
        std::printf("%s: image not written\n", name);
        return {};
    }
    StreamingConfig config;
    config.threads = false;
    StartStreaming(config);
    LoadGameDataTables(&g_WorldState, 0);
    return path;
}

// A columns x rows field of 15-unit cells whose corner floors roll in steps of 64 stored units,
// in clusters of 16 regions.
inline datagen::MeshSpec RollingBenchMesh(int32_t columns, int32_t rows)
{
    datagen::MeshSpec field;
    field.columns = columns;
    field.rows = rows;
    for (int32_t row = 0; row <= rows; ++row) {
        for (int32_t column = 0; column <= columns; ++column) field.floor.push_back(((row * 7 + column * 3) % 11) * 64);
    }
    field.clusterSize = 16;
    return field;
}

// Builds the stored entry of the MeshSpec into storage and publishes it, the game data ready; false (with
// the reason printed under name) when the mesh is refused.
inline bool PublishBenchMesh(const char* name, const datagen::MeshSpec& spec, std::vector<uint64_t>* storage,
                             CollisionMesh* mesh)
{
    const datagen::Bytes stored = datagen::BuildCollisionEntry(spec);
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    char why[160] = "";
    const uint32_t size = CollisionBuildSize(view, why, sizeof why);
    storage->assign((size + 7) / 8, 0);
    if (size == 0 || !CollisionBuild(view, reinterpret_cast<uint8_t*>(storage->data()), size, {}, mesh, why, sizeof why)) {
        std::printf("%s: mesh not built: %s\n", name, why);
        return false;
    }
    CollisionPublish(mesh);
    g_GameDataReady.store(1);
    return true;
}
