// world_fixture.h -- a fresh world context per test, the data cache in pump mode over a data
// image written to a temporary file, collected reports, and the level steps the loader will do
// (collision build and publish) for tests that need a level.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/cache.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/cartridge.h"
#include "datagen/mesh_builder.h"
#include "game/gamestate.h"
#include "menus/menus.h"
#include "support/cinema_state.h"
#include "world/world.h"

inline std::vector<std::string>& WorldReports()
{
    static std::vector<std::string> reports;
    return reports;
}

inline void CollectWorldReport(const char* text)
{
    WorldReports().push_back(text);
}

inline int CountWorldReports(const std::string& part)
{
    int n = 0;
    for (const std::string& r : WorldReports()) n += r.find(part) != std::string::npos;
    return n;
}

// A built mesh in memory of its own (8-aligned), published as the level's mesh.
struct BuiltMesh {
    std::vector<uint64_t> storage;
    CollisionMesh mesh{};
    bool ok = false;
    std::string why;
};

inline BuiltMesh BuildMesh(const datagen::Bytes& stored, const CollisionBuildOptions& options = {},
                           bool publish = true)
{
    BuiltMesh b;
    char why[160] = "";
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const uint32_t size = CollisionBuildSize(view, why, sizeof why);
    b.why = why;
    if (size == 0) return b;
    b.storage.assign((size + 7) / 8, 0);
    b.ok = CollisionBuild(view, reinterpret_cast<uint8_t*>(b.storage.data()), size, options, &b.mesh, why,
                          sizeof why);
    b.why = why;
    if (b.ok && publish) CollisionPublish(&b.mesh);
    return b;
}

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorldContextReset();
        WorldReports().clear();
        WorldSetReportHandler(CollectWorldReport);
        CacheSetReportHandler(CollectWorldReport);
        g_SavedGameWaiting = 0;
        g_GameState.settings.activeCheats = 0;
        CinemaTestReset();
    }

    void TearDown() override
    {
        // The cache is marked stopped too, so a SetUp after this TearDown starts it again.
        if (streaming_) StopStreaming();
        streaming_ = false;
        WorldContextReset();
        WorldSetReportHandler(nullptr);
        CacheSetReportHandler(nullptr);
        if (!path_.empty()) std::filesystem::remove(path_);
    }

    // Writes the image to a temporary file, maps it and starts the cache in pump mode.
    void UseImage(const datagen::Bytes& image)
    {
        static std::atomic<int> serial{0};
        if (!path_.empty()) std::filesystem::remove(path_);
        path_ = (std::filesystem::temp_directory_path() /
                 ("world_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".img"))
                    .string();
        ASSERT_TRUE(datagen::WriteFile(path_, image));
        ASSERT_EQ(MapDataFile(path_.c_str()), 0);
        StartCache();
    }

    // The cache in pump mode, for tests that allocate blocks without an image (once per test).
    void StartCache()
    {
        if (streaming_) return;
        StreamingConfig config;
        config.threads = false;
        StartStreaming(config);
        streaming_ = true;
    }

    // The cartridge as an image, and LoadGameData's table reads over it.
    int32_t LoadCartridge(const datagen::CartridgeSpec& spec)
    {
        UseImage(datagen::CartridgeWriter(spec).Build());
        return LoadGameDataTables(&g_WorldState, 0);
    }

    // What level loading does with a slot's collision entry: reads it, builds the mesh with the
    // slot's automap bits into a cache block and publishes it. True when a mesh was published.
    bool LoadLevelMesh(int32_t slot, int32_t cutsceneCamera = 0)
    {
        WorldState& w = g_WorldState;
        w.currentLevelSlot = slot;
        uint32_t address = 0;
        uint32_t size = 0;
        if (!FileTableEntryChecked(w.levelsIndex.view, w.levelsIndexAddress, slot, &address, &size)) return false;
        const uint8_t* words = nullptr;
        CacheBlock* index = CacheReadTable(&words, address, "level index");
        if (!index) return false;
        const ByteView indexWords{words, index->size};
        auto request = [&](int32_t entry, const char* what) -> CacheBlock* {
            uint32_t at = 0;
            uint32_t bytes = 0;
            if (!FileTableEntryChecked(indexWords, address, entry, &at, &bytes) || bytes == 0) return nullptr;
            return CacheRequestEntry(indexWords, entry, address, nullptr, nullptr, what);
        };
        CacheBlock* stored = request(LEVEL_COLLISION, "collision");
        CacheBlock* name = request(LEVEL_NAME, "level name");
        if (name) {
            SetLevelName(&w, ByteView{name->data, name->size});
            CacheFree(name);
        }
        bool ok = false;
        if (stored) {
            const ByteView view{stored->data, stored->size};
            char why[160] = "";
            const uint32_t need = CollisionBuildSize(view, why, sizeof why);
            CacheBlock* out = need ? CacheAlloc(need, CACHE_NEVER_MOVED | CACHE_LOCKED, "collision") : nullptr;
            CollisionBuildOptions options;
            options.automapBits = AutomapBitsOfLevel(&w, slot);
            options.cutsceneCamera = cutsceneCamera;
            CollisionMesh mesh{};
            if (out && CollisionBuild(view, out->data, out->size, options, &mesh, why, sizeof why)) {
                CollisionPublish(&mesh);
                w.collision.block = out;
                w.collision.view = ByteView{out->data, out->size};
                ok = true;
            }
            CacheFree(stored);
        }
        CacheFree(index);
        return ok;
    }

    std::string path_;
    bool streaming_ = false;
};
