// automap_test.cpp -- the map over generated meshes: the seen-marking fill (doors, reach, the
// level's automap bits), the open, close and pan states of a pad, and the display list (cheat,
// hidden groups, colours and alpha, batches, the vertex limit).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/addr32.h"
#include "base/framestate.h"
#include "base/math.h"
#include "datagen/mesh_builder.h"
#include "drivers/record/record.h"
#include "drivers/soft/softdriver.h"
#include "drivers/soft/softraster.h"
#include "game/gamestate.h"
#include "pads/pads.h"
#include "player/player.h"
#include "list_picture.h"
#include "world_fixture.h"

using datagen::MeshRegionIndex;
using datagen::MeshSpec;

class AutomapTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_FrameTicks = 1.0f;
        AutomapInitBuffers(&g_Automap);
        g_GameState.currentMode = MODE_GAMEPLAY;
        g_GameState.nextMode = MODE_GAMEPLAY;
        g_GameState.paused = 0;
        g_GameState.settings.splitScreen = 0;
        g_NetSessionOpen = 0;
        g_GameDataReady = 1;
    }

    void TearDown() override
    {
        PlayersClear(&g_Players);
        g_Pads[0] = PadRecord{};
        g_GameState.currentMode = 0;
        g_GameDataReady = 0;
        WorldTest::TearDown();
    }

    // A strip of columns x rows cells, one group per cell unless given.
    void LoadStrip(MeshSpec mesh)
    {
        datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
        spec.levels[0].collision = BuildCollisionEntry(mesh);
        spec.levels[0].automapBitBytes = static_cast<uint32_t>(mesh.columns * mesh.rows * 2 / 8 + 8);
        ASSERT_EQ(LoadCartridge(spec), 0);
        ASSERT_TRUE(LoadLevelMesh(0));
        mesh_ = mesh;
    }

    CollisionRegion* Region(int32_t column, int32_t row, int32_t t)
    {
        return RegionByIndex(&g_WorldState, MeshRegionIndex(mesh_, column, row, t));
    }

    bool Seen(int32_t column, int32_t t)
    {
        return (Region(column, 0, t)->flags & REGION_AUTOMAP_SEEN) != 0;
    }

    // The emitted commands of one AutomapDraw.
    std::vector<DisplayListCommand> Draw()
    {
        return EmittedCommands([] { AutomapDraw(&g_Automap); });
    }

    PlayerRecord* Player()
    {
        StartCache();   // the players' records live in a cache block
        PlayersInitForMode(&g_Players, 1, 0);
        PlayerRecord* p = PlayersFirst(&g_Players);
        p->input.pad = &g_Pads[0];
        p->automapBlock = 0;
        return p;
    }

    MeshSpec mesh_;
};

TEST_F(AutomapTest, AClosedDoorStopsTheFillUntilItOpens)
{
    MeshSpec m;
    m.columns = 3;
    m.cellFlags = {0, REGION_SWITCHABLE, 0};
    LoadStrip(m);
    AutomapTrackPlayer(&g_Automap, Region(0, 0, 0), 0.0f, 5.0f, 0.0f, 5.0f);
    EXPECT_TRUE(Seen(0, 0) && Seen(0, 1));
    EXPECT_FALSE(Seen(1, 0) || Seen(1, 1) || Seen(2, 0));
    const int32_t index = MeshRegionIndex(m, 0, 0, 1);
    EXPECT_EQ(TestAutomapBit(&g_WorldState, index), 1);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(RegionByIndex(&g_WorldState, i)->flags & REGION_SEARCH_MARK, 0);
    // An opened door lets the next frame's fill pass.
    Region(1, 0, 0)->flags |= REGION_OPEN;
    Region(1, 0, 1)->flags |= REGION_OPEN;
    AutomapTrackPlayer(&g_Automap, Region(0, 0, 0), 0.0f, 5.0f, 0.0f, 5.0f);
    EXPECT_TRUE(Seen(1, 0) && Seen(1, 1) && Seen(2, 0) && Seen(2, 1));
    EXPECT_EQ(TestAutomapBit(&g_WorldState, MeshRegionIndex(m, 2, 0, 1)), 1);
}

TEST_F(AutomapTest, ARegionBeyondTheReachIsSeenButSpreadsNothing)
{
    MeshSpec m;
    m.columns = 32;
    LoadStrip(m);
    AutomapTrackPlayer(&g_Automap, Region(0, 0, 0), 0.0f, 7.0f, 0.0f, 7.0f);
    // Column 27's corner x = 405 lies within 409.6; column 28's first triangle lies wholly beyond.
    EXPECT_TRUE(Seen(27, 1));
    EXPECT_TRUE(Seen(28, 0));
    EXPECT_FALSE(Seen(28, 1));
    EXPECT_FALSE(Seen(29, 0));
    // Already seen regions keep their bit; a cleared bit is not written again.
    SetAutomapBit(&g_WorldState, MeshRegionIndex(m, 3, 0, 0), 0);
    AutomapTrackPlayer(&g_Automap, Region(0, 0, 0), 0.0f, 7.0f, 0.0f, 7.0f);
    EXPECT_EQ(TestAutomapBit(&g_WorldState, MeshRegionIndex(m, 3, 0, 0)), 0);
}

TEST_F(AutomapTest, PressOpensReleaseAndPressCloseAndThePanDriftsBack)
{
    PlayerRecord* p = Player();
    PadRecord& pad = g_Pads[0];
    auto frame = [&](uint32_t pressed, uint32_t held) {
        p->input.pressed = pressed;
        p->input.held = held;
        AutomapUpdate(&g_Automap);
    };
    frame(AUTOMAP_BUTTON, AUTOMAP_BUTTON);
    EXPECT_EQ(g_Automap.request, 1);
    EXPECT_EQ(g_Automap.state, 1);
    for (int32_t i = 0; i < 6; ++i) frame(0, AUTOMAP_BUTTON);
    EXPECT_EQ(g_Automap.state, 1) << "7.5 ticks to open";
    frame(0, AUTOMAP_BUTTON);
    EXPECT_EQ(g_Automap.state, 2);
    EXPECT_FLOAT_EQ(g_Automap.openFraction, 1.0f);
    frame(0, 0);
    EXPECT_EQ(g_Automap.request, 2) << "released: kept open";
    EXPECT_EQ(g_Automap.state, 2);

    pad.ext.mapScrollActive = 1;
    pad.ext.mapScrollBits = 1;
    for (int32_t i = 0; i < 4; ++i) frame(0, 0);
    EXPECT_FLOAT_EQ(g_Automap.panTargetZ, 4 * 153.6f);
    EXPECT_GT(g_Automap.panZ, 0.0f);
    pad.ext.mapScrollBits = 0;
    const float panned = g_Automap.panZ;
    frame(0, 0);
    EXPECT_FLOAT_EQ(g_Automap.panTargetZ, 0.0f);
    EXPECT_LT(g_Automap.panZ, panned) << "drifts back to the player";
    pad.ext.mapScrollActive = 0;

    frame(AUTOMAP_BUTTON, AUTOMAP_BUTTON);
    EXPECT_EQ(g_Automap.request, 0);
    EXPECT_EQ(g_Automap.state, 3);
    for (int32_t i = 0; i < 2; ++i) frame(0, AUTOMAP_BUTTON);
    EXPECT_EQ(g_Automap.state, 3) << "3.75 ticks to close";
    frame(0, 0);
    EXPECT_EQ(g_Automap.state, 0);
    EXPECT_EQ(g_Automap.panZ, 0.0f);
}

// A player placed on a new level gets a closed map centred on it: the map left open on the level
// before, kept open by its release and panned away, does not stay up.
TEST_F(AutomapTest, ANewLevelsStartClosesTheMapOnThePlayersPlace)
{
    PlayerRecord* p = Player();
    p->input.pressed = AUTOMAP_BUTTON;
    p->input.held = AUTOMAP_BUTTON;
    AutomapUpdate(&g_Automap);
    p->input.pressed = 0;
    p->input.held = 0;
    for (int32_t i = 0; i < 8; ++i) AutomapUpdate(&g_Automap);
    ASSERT_EQ(g_Automap.state, 2);
    ASSERT_EQ(g_Automap.request, 2);
    g_Automap.panTargetX = g_Automap.panX = 300.0f;

    CollisionRegion* start = Region(0, 0, 0);
    AutomapInit(&g_Automap, start, 1.5f, 5.0f, 2.0f, 7.0f);
    EXPECT_EQ(g_Automap.state, 0);
    EXPECT_EQ(g_Automap.request, 0);
    EXPECT_EQ(g_Automap.openFraction, 0.0f);
    EXPECT_EQ(g_Automap.panX, 0.0f);
    EXPECT_EQ(g_Automap.panTargetX, 0.0f);
    EXPECT_EQ(g_Automap.region, start);
    EXPECT_FLOAT_EQ(g_Automap.yaw, 1.5f);
    EXPECT_FLOAT_EQ(g_Automap.x, 5.0f);
    EXPECT_FLOAT_EQ(g_Automap.y, 2.0f);
    EXPECT_FLOAT_EQ(g_Automap.z, 7.0f);
    AutomapUpdate(&g_Automap);
    EXPECT_EQ(g_Automap.state, 0) << "no press: it stays closed";
}

TEST_F(AutomapTest, NeverInSplitScreenOrNetworkGames)
{
    PlayerRecord* p = Player();
    for (int32_t which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        AutomapInitBuffers(&g_Automap);
        g_GameState.settings.splitScreen = which == 0;
        g_NetSessionOpen = which == 1;
        p->automapBlock = which == 2;
        p->input.pressed = p->input.held = AUTOMAP_BUTTON;
        AutomapUpdate(&g_Automap);
        EXPECT_EQ(g_Automap.state, 0);
        EXPECT_EQ(AutomapIsOpen(&g_Automap), 0);
    }
}

TEST_F(AutomapTest, DrawsSeenRegionsOrAllUnderTheCheatWithHeightFadedAlpha)
{
    MeshSpec m;
    m.columns = 2;
    m.groups.resize(2);
    m.groups[0].mapColour = 3;
    m.groups[1].mapColour = 14;   // above 10: drawn as 10 (black)
    LoadStrip(m);
    g_Automap.state = 2;
    g_Automap.openFraction = 1.0f;
    g_Automap.region = Region(0, 0, 0);
    g_Automap.x = 7.0f;
    g_Automap.z = 7.0f;
    const AutomapVertexSet& set = g_AutomapVertices[g_FrameParity & 1];
    Draw();
    EXPECT_EQ(set.lineCount, 0) << "nothing seen yet";
    g_GameState.settings.activeCheats = CHEAT_ALL_MAP;
    Draw();
    EXPECT_GT(set.lineCount, 0);
    g_GameState.settings.activeCheats = 0;

    AutomapTrackPlayer(&g_Automap, Region(0, 0, 0), 0.0f, 7.0f, 0.0f, 7.0f);
    // d = (floor - player y) / 10.24 x 4: alpha 255, 205 + d below -50, 305 - d from 51, at least 75.
    const struct {
        float y;
        uint8_t alpha, red;
    } cases[] = {
        {0.0f, 255, 200},     {129.28f, 255, 150},  {154.88f, 145, 150}, {-129.28f, 255, 250},
        {-131.84f, 254, 251}, {-154.88f, 245, 255}, {512.0f, 75, 150},   {-1024.0f, 75, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        g_Automap.y = c.y;
        Draw();
        ASSERT_GT(set.lineCount, 0);
        EXPECT_EQ(set.lines[0].a, c.alpha);
        EXPECT_EQ(set.lines[0].r, c.red) << "map colour 3: (B, 0, 0)";
        EXPECT_EQ(set.lines[0].g, 0);
    }
    // The border between the two groups is drawn once, in the lower group's colour.
    int32_t black = 0;
    for (int32_t i = 0; i < set.lineCount; ++i) black += set.lines[i].r == 0 && set.lines[i].g == 0;
    EXPECT_GT(black, 0);
    g_Automap.openFraction = 0.5f;
    g_Automap.y = 0.0f;
    Draw();
    EXPECT_EQ(set.lines[0].a, 127);
}

TEST_F(AutomapTest, BatchesKeepPairsWholeAndStopAtTheVertexLimit)
{
    MeshSpec m;
    m.columns = 40;
    m.rows = 40;
    LoadStrip(m);
    g_GameState.settings.activeCheats = CHEAT_ALL_MAP;
    g_Automap.state = 2;
    g_Automap.openFraction = 1.0f;
    g_Automap.region = Region(0, 20, 0);
    g_Automap.x = 300.0f;
    g_Automap.z = 300.0f;
    const AutomapVertexSet& set = g_AutomapVertices[g_FrameParity & 1];
    const std::vector<DisplayListCommand> list = Draw();
    EXPECT_GT(set.lineCount, AUTOMAP_VERTEX_STOP);
    EXPECT_LE(set.lineCount, AUTOMAP_LINE_VERTICES);
    // Walk the outline batches: every line's slots lie inside its batch of at most 32.
    int32_t batch = -1;
    int32_t loaded = 0;
    int32_t lines = 0;
    for (const DisplayListCommand& c : list) {
        const uint32_t op = c.w0 & 0xFF;
        if (op == 0x04) {
            if (c.w1 == Addr32(set.chevron)) break;
            batch = static_cast<int32_t>(c.w0 >> 16);
            EXPECT_LE(batch, AUTOMAP_BATCH);
            loaded += batch;
        } else if (op == 0xB5) {
            ASSERT_GT(batch, 0);
            EXPECT_LT(static_cast<int32_t>((c.w1 >> 16) & 0xFF) / 2, batch);
            EXPECT_LT(static_cast<int32_t>((c.w1 >> 8) & 0xFF) / 2, batch);
            ++lines;
        }
    }
    EXPECT_EQ(lines * 2, set.pairCount);
    EXPECT_GE(loaded, set.lineCount - 1);
}

TEST_F(AutomapTest, ATwentyThousandRegionLevelRevealsAndDraws)
{
    MeshSpec m;
    m.columns = 100;
    m.rows = 100;
    m.clusterSize = 64;
    for (int32_t cell = 0; cell < 10000; ++cell) m.cellGroups.push_back(cell % 1000);
    LoadStrip(m);
    AutomapTrackPlayer(&g_Automap, Region(50, 50, 0), 0.5f, 757.0f, 0.0f, 757.0f);
    int32_t seen = 0;
    for (int32_t i = 0; i < 20000; ++i) seen += (RegionByIndex(&g_WorldState, i)->flags & REGION_AUTOMAP_SEEN) != 0;
    EXPECT_GT(seen, 1000);
    EXPECT_LT(seen, 8000);
    g_Automap.state = 2;
    g_Automap.openFraction = 1.0f;
    Draw();
    EXPECT_GT(g_AutomapVertices[g_FrameParity & 1].lineCount, 0);
}

TEST_F(AutomapTest, TheMapsListWalksCleanAndShowsOutlinesChevronAndCompassInTheSoftwareDriver)
{
    // 20 x 10 cells of 15 units, a group per cell in map colour 1 (green), the player in the middle.
    MeshSpec m;
    m.columns = 20;
    m.rows = 10;
    m.groups.resize(200);
    for (datagen::MeshGroupInfo& g : m.groups) g.mapColour = 1;
    LoadStrip(m);
    AutomapTrackPlayer(&g_Automap, Region(10, 5, 0), 0.0f, 155.0f, 0.0f, 80.0f);
    g_Automap.state = 2;
    g_Automap.openFraction = 1.0f;
    std::vector<DisplayListCommand> list = Draw();
    ASSERT_GT(g_AutomapVertices[g_FrameParity & 1].lineCount, 0);
    list.push_back(DisplayListCommand{DL_END, 0});

    const std::vector<uint32_t> image = CheckedListPicture(list);
    auto count = [&](uint32_t rgb, int32_t y0, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < SOFT_WIDTH; ++x) n += (image[static_cast<size_t>(y * SOFT_WIDTH + x)] & 0xFFFFFF) == rgb;
        return n;
    };
    // The mesh is 30 x 15 pixels about the map's centre (W / 2, H / 2 - 16): outlines in the
    // green of brightness 200, the chevron (200, 200, 0) over them, the compass (200, 0, 200) at
    // the top.
    EXPECT_GT(count(200u << 8, 80, 130), 100);
    EXPECT_GT(count(200u | 200u << 8, 80, 130), 10);
    EXPECT_GT(count(200u | 200u << 16, 0, 60), 10);
    EXPECT_EQ(count(200u << 8, 0, 60) + count(200u << 8, 150, SOFT_HEIGHT), 0) << "nothing outside the mesh";
}

// The map is turned so the player's heading points up the screen: for every yaw the chevron's
// apex lies straight above the player, a point ahead of the player lies above it too, and the
// compass needle points where the map puts world -z.
TEST_F(AutomapTest, TheHeadingPointsUpAndTheNeedleAgreesWithTheMap)
{
    MeshSpec m;
    m.columns = 4;
    m.rows = 4;
    m.groups.resize(16);
    LoadStrip(m);
    const AutomapVertexSet& set = g_AutomapVertices[g_FrameParity & 1];
    auto screen = [](const float matrix[16], float x, float y) {
        const float p[3] = {x, y, 0.0f};
        std::array<float, 3> out{};
        MatTransformPoint(matrix, p, out.data());
        return out;
    };
    for (const float yaw : {0.0f, 0.7f, 1.5707964f, 3.1415927f, -2.2f}) {
        SCOPED_TRACE(yaw);
        AutomapTrackPlayer(&g_Automap, Region(1, 1, 0), yaw, 20.0f, 0.0f, 20.0f);
        g_Automap.state = 2;
        g_Automap.openFraction = 1.0f;
        Draw();
        const auto player = screen(set.mapMatrix, 20.0f, 20.0f);
        const auto apex = screen(set.mapMatrix, set.chevron[0].x, set.chevron[0].y);
        const auto back = screen(set.mapMatrix, set.chevron[1].x, set.chevron[1].y);
        EXPECT_NEAR(apex[0], player[0], 0.2f);
        EXPECT_LT(apex[1], player[1] - 3.0f) << "the apex points up the screen";
        EXPECT_GT(back[1], player[1] + 3.0f);
        const auto ahead = screen(set.mapMatrix, 20.0f - 100.0f * std::sin(yaw), 20.0f - 100.0f * std::cos(yaw));
        EXPECT_NEAR(ahead[0], player[0], 0.2f);
        EXPECT_NEAR(ahead[1], player[1] - 10.0f, 0.2f) << "ten pixels up for 100 units ahead";
        // The needle from its root to its tip, against world -z on the map.
        const auto root = screen(set.compassMatrix, set.compass[0].x, set.compass[0].y);
        const auto tip = screen(set.compassMatrix, set.compass[1].x, set.compass[1].y);
        const auto north = screen(set.mapMatrix, 20.0f, 20.0f - 100.0f);
        const float nx = tip[0] - root[0], ny = tip[1] - root[1];
        const float mx = north[0] - player[0], my = north[1] - player[1];
        EXPECT_GT((nx * mx + ny * my) / (std::hypot(nx, ny) * std::hypot(mx, my)), 0.99f);
    }
}

// What one frame of the map left behind: the seen flags and automap bits of every region, the
// outline vertices and pairs, and the display list.
struct MapFrame {
    std::vector<uint8_t> seen;
    std::vector<uint8_t> bits;
    std::vector<DisplayVertex> lines;
    std::vector<int16_t> pairs;
    std::vector<DisplayListCommand> list;
};

bool SameVertex(const DisplayVertex& a, const DisplayVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST_F(AutomapTest, TheShortcutsSeeAndDrawWhatThePlainWalkDoes)
{
    // Three meshes: rooms of 4 x 4 cells with a hidden room and a row of doors; one big room of
    // rolling floor in clusters of 64; and a long strip. Two players walk about (still, creeping,
    // striding, leaping), the doors open and close, the map turns and pans, the cheat comes and
    // goes; every frame the shortcuts must leave what the plain walk leaves.
    struct Case {
        const char* name;
        MeshSpec mesh;
    };
    std::vector<Case> cases;
    {
        MeshSpec m;
        m.columns = 48;
        m.rows = 40;
        for (int32_t row = 0; row < m.rows; ++row) {
            for (int32_t column = 0; column < m.columns; ++column) {
                m.cellGroups.push_back((row / 4) * (m.columns / 4) + column / 4);
                m.cellFlags.push_back(column == 20 ? REGION_SWITCHABLE : 0);
            }
        }
        m.groups.resize(static_cast<size_t>((m.rows / 4) * (m.columns / 4)));
        for (size_t g = 0; g < m.groups.size(); ++g) m.groups[g].mapColour = static_cast<uint8_t>(g % 11);
        m.groups[14].groupFlags = AUTOMAP_HIDDEN_GROUP;
        cases.push_back({"rooms", m});
    }
    {
        MeshSpec m;
        m.columns = 60;
        m.rows = 60;
        m.clusterSize = 64;
        for (int32_t row = 0; row <= m.rows; ++row) {
            for (int32_t column = 0; column <= m.columns; ++column) m.floor.push_back(((row * 5 + column * 3) % 13) * 96);
        }
        for (int32_t cell = 0; cell < m.columns * m.rows; ++cell) m.cellGroups.push_back(cell % 7 == 0 ? cell : 1);
        cases.push_back({"rolling", m});
    }
    {
        MeshSpec m;
        m.columns = 120;
        m.rows = 2;
        cases.push_back({"strip", m});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t regions = c.mesh.columns * c.mesh.rows * 2;
        std::vector<MapFrame> frames[2];
        for (int32_t run = 0; run < 2; ++run) {
            const bool shortcuts = run == 0;
            for (int32_t i = 0; i < regions; ++i) SetAutomapBit(&g_WorldState, i, 0);
            LoadStrip(c.mesh);
            AutomapUseShortcuts(shortcuts ? 1 : 0);
            AutomapInitBuffers(&g_Automap);
            g_Automap.state = 2;
            g_Automap.openFraction = 1.0f;
            const float width = c.mesh.columns * 15.0f;
            const float depth = c.mesh.rows * 15.0f;
            for (int32_t frame = 0; frame < 90; ++frame) {
                // The first player: still for a while, creeping, then striding, then a leap.
                const float t = static_cast<float>(frame);
                float x = 37.0f + (frame < 10 ? 0.0f : frame < 40 ? 0.05f * (t - 10.0f) : 1.5f + 9.0f * (t - 40.0f));
                if (frame >= 70) x = width - 40.0f - 0.5f * (t - 70.0f);
                x = std::min(x, width - 2.0f);
                const float z = std::min(depth - 2.0f, 4.0f + (frame < 40 ? 0.0f : 0.4f * (t - 40.0f)));
                const float at[3] = {x, 100.0f, z};
                AutomapTrackPlayer(&g_Automap, FindRegionAtPoint(&g_WorldState, at), 0.01f * t, x, 0.5f * t, z);
                // A second player standing still elsewhere on even frames.
                if (frame % 2 == 0) {
                    const float there[3] = {width * 0.75f, 100.0f, depth * 0.5f};
                    AutomapTrackPlayer(&g_Automap, FindRegionAtPoint(&g_WorldState, there), 1.0f, there[0], 0.0f, there[2]);
                    AutomapTrackPlayer(&g_Automap, FindRegionAtPoint(&g_WorldState, at), 0.01f * t, x, 0.5f * t, z);
                }
                // The doors open at frame 30 and close at 60 (every switchable region).
                if (frame == 30 || frame == 60) {
                    for (int32_t i = 0; i < regions; ++i) {
                        CollisionRegion* r = RegionByIndex(&g_WorldState, i);
                        if (!(r->flags & REGION_SWITCHABLE)) continue;
                        if (frame == 30) r->flags |= REGION_OPEN;
                        else r->flags &= static_cast<uint16_t>(~REGION_OPEN);
                    }
                }
                g_Automap.panX = frame >= 50 && frame < 55 ? 300.0f : 0.0f;
                g_GameState.settings.activeCheats = frame >= 80 && frame < 83 ? CHEAT_ALL_MAP : 0;
                MapFrame out;
                out.list = Draw();
                const AutomapVertexSet& set = g_AutomapVertices[g_FrameParity & 1];
                out.lines.assign(set.lines, set.lines + set.lineCount);
                out.pairs.assign(set.pairs, set.pairs + set.pairCount);
                for (int32_t i = 0; i < regions; ++i) {
                    out.seen.push_back((RegionByIndex(&g_WorldState, i)->flags & REGION_AUTOMAP_SEEN) != 0);
                    out.bits.push_back(static_cast<uint8_t>(TestAutomapBit(&g_WorldState, i)));
                }
                frames[run].push_back(std::move(out));
            }
            g_GameState.settings.activeCheats = 0;
        }
        AutomapUseShortcuts(1);

        ASSERT_EQ(frames[0].size(), frames[1].size());
        int32_t drawn = 0;
        int32_t grew = 0;
        for (size_t f = 0; f < frames[0].size(); ++f) {
            SCOPED_TRACE(f);
            const MapFrame& a = frames[0][f];
            const MapFrame& b = frames[1][f];
            ASSERT_EQ(a.seen, b.seen);
            ASSERT_EQ(a.bits, b.bits);
            ASSERT_EQ(a.lines.size(), b.lines.size());
            for (size_t i = 0; i < a.lines.size(); ++i) ASSERT_TRUE(SameVertex(a.lines[i], b.lines[i])) << i;
            ASSERT_EQ(a.pairs, b.pairs);
            ASSERT_EQ(a.list.size(), b.list.size());
            for (size_t i = 0; i < a.list.size(); ++i) {
                ASSERT_EQ(a.list[i].w0, b.list[i].w0) << i;
                ASSERT_EQ(a.list[i].w1, b.list[i].w1) << i;
            }
            drawn += !a.lines.empty();
            grew += f > 0 && a.seen != frames[0][f - 1].seen;
        }
        // The walk really saw new ground on some frames and drew on all.
        EXPECT_EQ(drawn, static_cast<int32_t>(frames[0].size()));
        EXPECT_GT(grew, 3);
    }
}
