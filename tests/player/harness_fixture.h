// harness_fixture.h -- the scripted-input harness: a level made of the mesh and level writers and
// loaded by the real LoadLevel, one player driven through the players manager's frame by scripts
// of {frames, buttons, stick, double presses}, and the trace a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/framestate.h"
#include "base/gamewords.h"
#include "support/standin.h"
#include "datagen/level_writer.h"
#include "datagen/mesh_builder.h"
#include "game/gamestate.h"
#include "pads/pads.h"
#include "player/player.h"
#include "player/views.h"
#include "player_sounds.h"
#include "world/level_fixture.h"

// The harness level: 6 x 40 cells of 15 units (x 0..90, z 0..600), floor 0. The player starts at
// (45, 0, 570) facing -z. Groups by row of cells (z = 15 r .. 15 r + 15):
//   rows 0-3 group 1: a pool (surface 120)   row 4 group 2: surface water (40)
//   row 5    group 3: wading (20)            row 7 group 7: a ceiling 100 high
//   row 8    group 4: warp to level 1000     row 9 group 5: bottomless
//   row 10   group 6: a launch region (2 s, arc 100, guarded by item 4382); others plain floor
// Beside the walkway, columns 0 and 1 of rows 14-16 (x 0..30, z 210..255) are a steep slope
// falling 60 toward +x onto the flat floor of column 2 (a slide's end).
namespace harness {

static_assert(datagen::MESH_REGION_STEEP == REGION_STEEP && datagen::MESH_REGION_LEDGE == REGION_LEDGE &&
              datagen::MESH_REGION_STEEP_BY_NORMAL == REGION_STEEP_BY_NORMAL);

inline constexpr float START_X = 45.0f;
inline constexpr float START_Z = 570.0f;
inline constexpr uint32_t GROUP_WADING = 0x1000000;
inline constexpr int32_t STEEP_FIRST_ROW = 14;
inline constexpr int32_t STEEP_LAST_ROW = 16;
inline constexpr float STEEP_DROP = 30.0f;   // per cell of x

struct Segment {
    int32_t frames;
    uint32_t buttons;
    int8_t stickX = 0;
    uint32_t doubles = 0;
};

struct TraceRow {
    int32_t state;
    float position[3];
    float velocity[3];
    int32_t health;
    int16_t weapon;
    bool operator==(const TraceRow& o) const
    {
        return state == o.state && std::memcmp(position, o.position, sizeof position) == 0 &&
               std::memcmp(velocity, o.velocity, sizeof velocity) == 0 && health == o.health && weapon == o.weapon;
    }
};

inline datagen::MeshSpec Mesh()
{
    datagen::MeshSpec m;
    m.columns = 6;
    m.rows = 40;
    const int32_t cells = m.columns * m.rows;
    m.cellGroups.assign(static_cast<size_t>(cells), 0);
    m.cellFlags.assign(static_cast<size_t>(cells), 0);
    m.ceiling.assign(static_cast<size_t>((m.columns + 1) * (m.rows + 1)), 8192);
    // Group of each row of cells.
    const int32_t rowGroups[11] = {1, 1, 1, 1, 2, 3, 0, 7, 4, 5, 6};
    for (int32_t c = 0; c < cells; ++c) {
        const int32_t row = c / m.columns;
        const int32_t g = row < 11 ? rowGroups[row] : 0;
        m.cellGroups[static_cast<size_t>(c)] = g;
        if (g >= 1 && g <= 3) m.cellFlags[static_cast<size_t>(c)] = REGION_LIQUID;
        if (g == 7) m.cellFlags[static_cast<size_t>(c)] = REGION_HAS_CEILING;
    }
    m.groups.resize(8);
    m.groups[1].liquidSurface = 120.0f;   // deeper than the eye
    m.groups[2].liquidSurface = 40.0f;    // between the feet and the eye
    m.groups[3].liquidSurface = 20.0f;    // the wading edge
    m.groups[3].groupFlags = GROUP_WADING;
    m.groups[4].groupFlags = 0x40000;     // warp
    m.groups[4].warpLevel = 1000;
    m.groups[5].groupFlags = 0x4000;      // bottomless
    m.groups[6].currentFlags = 0x10;      // launch, guarded by item 4382
    m.groups[6].groupFlags = 0x800;
    m.groups[6].launchSeconds = 2;
    m.groups[6].arcHeight = 100.0f;
    m.groups[6].launchTarget[0] = 45.0f;
    m.groups[6].launchTarget[2] = 300.0f;
    // The steep slope: the corners at x 0 and 15 of vertex rows 14-17 stand 60 and 30 high, so
    // the cells of rows 14-16 in columns 0 and 1 fall 30 in 15 toward +x.
    m.floor.assign(static_cast<size_t>((m.columns + 1) * (m.rows + 1)), 0);
    const auto stored = static_cast<int32_t>(STEEP_DROP / datagen::MESH_UNIT);
    for (int32_t r = STEEP_FIRST_ROW; r <= STEEP_LAST_ROW + 1; ++r) {
        m.floor[static_cast<size_t>(r * (m.columns + 1))] = 2 * stored;
        m.floor[static_cast<size_t>(r * (m.columns + 1) + 1)] = stored;
    }
    for (int32_t r = STEEP_FIRST_ROW; r <= STEEP_LAST_ROW; ++r)
        for (int32_t column = 0; column < 2; ++column)
            m.cellFlags[static_cast<size_t>(r * m.columns + column)] =
                datagen::MESH_REGION_STEEP | datagen::MESH_REGION_LEDGE;
    // Row 7's ceiling sits 100 above the floor (3413 stored units).
    for (int32_t x = 0; x <= m.columns; ++x) {
        m.ceiling[static_cast<size_t>(7 * (m.columns + 1) + x)] = 3413;
        m.ceiling[static_cast<size_t>(8 * (m.columns + 1) + x)] = 3413;
    }
    return m;
}

// The middle of each row of cells.
inline float RowZ(int32_t row) { return 15.0f * static_cast<float>(row) + 7.5f; }

// A character record: slides and jumps, 100 points, speed and jump factor 1, radius 20, eye
// height for the environment 80, height 92.16, scale 1.
inline datagen::IntelligenceSpec Character()
{
    datagen::IntelligenceSpec a;
    a.objectClass = CLASS_PLAYER;
    a.flags = 0x3C;
    a.params.assign(64, 0);
    auto put = [&](int32_t offset, const void* v) { std::memcpy(a.params.data() + offset - 20, v, 4); };
    const uint32_t flags = 0x3;
    const uint32_t health = 100;
    const float one = 1.0f;
    const float radius = 20.0f;
    const float eye = 80.0f;
    const float height = 92.16f;
    put(20, &flags);
    put(24, &health);
    put(28, &one);
    put(32, &one);
    put(40, &radius);
    put(44, &eye);
    put(48, &height);
    put(56, &one);
    put(60, &one);
    put(64, &one);
    return a;
}

} // namespace harness

class PlayerHarness : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        g_GameState.nextMode = MODE_GAMEPLAY;
        g_GameState.currentMode = MODE_GAMEPLAY;
        g_GameState.paused = 0;
        g_DemoPlaying = 0;
        PadInit();
    }

    void TearDown() override
    {
        g_GameState.paused = 0;
        g_FrameTicks = 1.0f;
        g_CurrentLevelId = 1000;
        MenuCloseAll(&g_MenuPages);   // the pages the death and end states opened
        ViewsReset(&g_Views);
        LevelTest::TearDown();
    }

    void Load(float startZ = harness::START_Z)
    {
        datagen::CartridgeSpec spec = Spec();
        spec.intelligence[T_PLAYER] = harness::Character();
        datagen::LevelSpec level;
        level.name = "harness";
        level.collision = datagen::BuildCollisionEntry(harness::Mesh());
        level.animatedInstances = datagen::AnimatedInstancesEntry({Row(T_PLAYER, harness::START_X, 0, startZ)});
        if (!regionLinks_.empty()) level.links = datagen::LinksEntry({}, regionLinks_);
        spec.levels = {level, Level("second", {Row(T_PLAYER, 22, 0, 22)})};
        LoadGame(spec);
        StartPlayerSounds();   // the engine notes the player's plays in its play log
        held_ = 0;
        ticks_ = 1.0f;
        trace_.clear();
        player_ = PlayersFirst(&g_Players);
        ASSERT_NE(player_, nullptr);
        ASSERT_NE(player_->body.header.region, nullptr);
        StandInClear();
    }

    PlayerRecord& p() { return *player_; }

    // One frame: the pad's latched masks as a controller gives them, the player's input read
    // before the manager's frame (so the script meets no one-frame lag), then the frame.
    void Frame(uint32_t buttons, int8_t stickX = 0, uint32_t doubles = 0)
    {
        PadRecord& pad = g_Pads[0];
        pad.latchedPreviousHeld = held_;
        pad.latchedHeld = buttons;
        pad.latchedPressed = buttons & ~held_;
        pad.latchedDouble = doubles;
        pad.latchedTap = 0;
        pad.latchedRepeat = 0;
        pad.latchedStickX = stickX;
        pad.latchedStickY = 0;
        held_ = buttons;
        g_FrameTicks = ticks_;
        PlayerInputRead(&p().input, &p());
        PlayersUpdate(&g_Players);
        harness::TraceRow row{};
        row.state = p().state;
        std::memcpy(row.position, p().body.header.position, sizeof row.position);
        std::memcpy(row.velocity, p().body.velocity, sizeof row.velocity);
        row.health = p().health;
        row.weapon = p().currentWeapon;
        trace_.push_back(row);
    }

    void Run(const std::vector<harness::Segment>& script)
    {
        for (const harness::Segment& s : script)
            for (int32_t f = 0; f < s.frames; ++f) Frame(s.buttons, s.stickX, f == 0 ? s.doubles : 0);
    }

    // The states of the trace with repeats dropped.
    std::vector<int32_t> States() const
    {
        std::vector<int32_t> out;
        for (const harness::TraceRow& r : trace_)
            if (out.empty() || out.back() != r.state) out.push_back(r.state);
        return out;
    }

    // Region events of the next Load, keyed by region group.
    std::vector<datagen::LinkSpec> regionLinks_;
    PlayerRecord* player_ = nullptr;
    uint32_t held_ = 0;
    float ticks_ = 1.0f;
    std::vector<harness::TraceRow> trace_;
};
