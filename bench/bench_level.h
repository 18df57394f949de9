// bench_level.h -- the level the world benchmarks tick: a player and a number of ticked creatures
// in rows of 16 on a 40 x 40 floor, and 12 x 12 grid sections with a static each (128 of them are
// collected at once); its types are the player (11), the creature (101), the static (601) and a
// simple instance (701).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/framestate.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/cartridge.h"
#include "datagen/level_writer.h"
#include "datagen/mesh_builder.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "support/wide_view.h"
#include "world/world.h"

inline constexpr int32_t BENCH_LEVEL_CELLS = 12;   // 144 sections, 128 collected

inline datagen::IntelligenceSpec BenchIntelligence(int32_t objectClass, float radius, float height)
{
    datagen::IntelligenceSpec a;
    a.objectClass = objectClass;
    a.flags = 0x13C;
    a.params.assign(64, 0);
    std::memcpy(a.params.data() + 4, &radius, 4);
    std::memcpy(a.params.data() + 8, &height, 4);
    std::memcpy(a.params.data() + 20, &radius, 4);
    std::memcpy(a.params.data() + 28, &height, 4);
    return a;
}

// The cartridge with the one level; a benchmark may add to it before building.
inline datagen::CartridgeSpec BenchLevelCartridge(int32_t creatures)
{
    using namespace datagen;
    CartridgeSpec s = DefaultCartridgeSpec();
    s.objectTypes.clear();
    const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
    const int16_t ids[] = {11, 101, 601, 701};
    for (int32_t i = 0; i < 4; ++i) {
        ObjectTypeSpec t;
        t.id = ids[i];
        if (i == 2) t.objectIndex = StatObjectIndex();
        else if (i == 3) t.objectIndex = SimpObjectIndex();
        else t.objectIndex = AnimObjectIndex(box, static_cast<uint16_t>(i), 1.0f, {100});
        s.objectTypes.push_back(t);
    }
    s.intelligence = {BenchIntelligence(11, 30, 90), BenchIntelligence(1, 25, 80), BenchIntelligence(0, 40, 60),
                      BenchIntelligence(8, 20, 20)};
    LevelSpec level;
    level.name = "bench";
    MeshSpec mesh;
    mesh.columns = 40;
    mesh.rows = 40;
    level.collision = BuildCollisionEntry(mesh);
    std::vector<InstanceRow> rows;
    for (int32_t i = 0; i <= creatures; ++i) {
        InstanceRow r;
        r.position[0] = 20.0f + (i % 16) * 30.0f;
        r.position[2] = 20.0f + (i / 16) * 30.0f;
        r.typeIndex = i == 0 ? 0 : 1;
        r.typeId = static_cast<uint16_t>(ids[r.typeIndex]);
        r.attributes = r.typeIndex;
        rows.push_back(r);
    }
    level.animatedInstances = AnimatedInstancesEntry(rows);
    constexpr int32_t cells = BENCH_LEVEL_CELLS;
    level.gridBounds = GridBoundsEntry(cells, cells, 0.0f, 0.0f, 50.0f, {});
    for (int32_t i = 0; i < cells * cells; ++i) {
        GridSectionSpec section;
        CompactStaticSpec st;
        st.typeIndex = 2;
        st.attributes = 2;
        st.x = static_cast<uint8_t>((i % cells) * 50 / 81.92f);
        st.z = static_cast<uint8_t>((i / cells) * 50 / 81.92f);
        section.compact = {st};
        level.gridSections.push_back(GridSectionEntry(section));
    }
    s.levels = {level};
    return s;
}

// Adopts the image and loads its level in play, as a game with the given number of players
// (more than one share the screen), streaming on the calling thread, the views wide. The name
// starts the line that says what failed; answers whether the level is running.
inline bool BenchLoadLevel(const char* name, const std::vector<uint8_t>& image, int32_t players)
{
    if (AdoptDataImage(image.data(), static_cast<uint32_t>(image.size())) != 0) {
        std::printf("%s: image not adopted\n", name);
        return false;
    }
    StreamingConfig config;
    config.threads = false;
    StartStreaming(config);
    WorldContextReset();
    g_GameState.settings.difficulty = 16;
    g_GameState.currentMode = MODE_GAMEPLAY;
    if (players > 1) {
        g_GameState.settings.splitScreen = 1;
        for (int32_t i = 1; i <= players; ++i) g_GameState.settings.controls[i].active = 1;
    }
    PlayersInitForMode(&g_Players, players, 0);
    LoadGameData(&g_WorldState, image.data());
    if (g_WorldState.stage != STAGE_RUNNING) {
        std::printf("%s: level not loaded\n", name);
        return false;
    }
    ScriptWideView();
    g_FrameTicks = 1.0f;
    return true;
}
