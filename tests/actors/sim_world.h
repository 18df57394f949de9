// sim_world.h -- SimWorld: a small level for the actor classes' tests. A strip of 16 x 4 cells
// (15 units each) in four groups of four columns: plain floor, a hazard (1 s, 4 points), liquid
// with its surface at 50, and liquid of the special kind. Actors are placed by the level loader
// from rows, the world walks at a fixed frame length with a seeded random state, and each frame
// adds the state changes it saw to a transcript (frame, serial, old -> new state).
#pragma once

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "actors/actors.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "support/standin.h"
#include "datagen/attributes.h"
#include "datagen/level_writer.h"
#include "game/gamestate.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/multiplayer.h"
#include "player/views.h"
#include "world/level_fixture.h"

inline constexpr int32_t SIM_COLUMNS = 16;
inline constexpr int32_t SIM_ROWS = 4;
inline constexpr float SIM_CELL = 15.0f;
inline constexpr int32_t SIM_GROUP_PLAIN = 0;
inline constexpr int32_t SIM_GROUP_HAZARD = 1;
inline constexpr int32_t SIM_GROUP_LIQUID = 2;
inline constexpr int32_t SIM_GROUP_SPECIAL_LIQUID = 3;
inline constexpr float SIM_LIQUID_SURFACE = 50.0f;

// A cell's x centre in a group (column 1 of the group's four), on row 1.
inline float SimGroupX(int32_t group)
{
    return (group * 4 + 1) * SIM_CELL + 5.0f;
}
inline constexpr float SIM_Z = 1.5f * SIM_CELL - 5.0f;

struct SimTransition {
    int32_t frame;
    uint32_t serial;
    int32_t from;
    int32_t to;
    bool operator==(const SimTransition&) const = default;
};

// A transition as failure messages show it: "frame 12: 00004 4 -> 10".
inline void PrintTo(const SimTransition& t, std::ostream* os)
{
    *os << "frame " << t.frame << ": " << t.serial << " " << t.from << " -> " << t.to;
}

struct SimHit {
    const ActorRecord* victim;
    DamageRecord damage;
};

inline std::vector<SimHit>& SimHits()
{
    static std::vector<SimHit> hits;
    return hits;
}

inline int32_t SimRecordHit(ActorRecord* object, ActorAI* ai, DamageRecord* damage)
{
    SimHits().push_back({object, *damage});
    ai->Health = std::max(0, ai->Health - damage->Amount);
    return 1;
}

class SimWorld : public LevelTest {
public:
    void SetUp() override
    {
        LevelTest::SetUp();
        SimHits().clear();
        g_GameState.paused = 0;
        g_GameState.settings.difficulty = 16;
        g_FrameTicks = 1.0f;
        g_RandomState = 12345;
        // A demo left playing by an earlier test in the process would have every draw of a frame
        // give the same value.
        g_DemoPlaying = 0;
        g_NetSessionOpen = 0;
        g_NetGame.pickupFlags = 0;
        ActorLogReset();
    }

    void TearDown() override
    {
        g_Views = ViewManager{};
        g_FrameTicks = 1.0f;
        g_NetSessionOpen = 0;
        g_NetGame.pickupFlags = 0;
        ActorLogReset();
        LevelTest::TearDown();
    }

    static datagen::MeshSpec SimMesh()
    {
        datagen::MeshSpec m;
        m.columns = SIM_COLUMNS;
        m.rows = SIM_ROWS;
        for (int32_t row = 0; row < SIM_ROWS; ++row) {
            for (int32_t column = 0; column < SIM_COLUMNS; ++column) {
                const int32_t group = column / 4;
                m.cellGroups.push_back(group);
                m.cellFlags.push_back(group >= SIM_GROUP_LIQUID ? REGION_LIQUID : 0);
                m.cellMasks.push_back(1);
            }
        }
        m.groups.resize(4);
        m.groups[SIM_GROUP_HAZARD].groupFlags = 0x80000;
        m.groups[SIM_GROUP_HAZARD].hazardInterval = 1.0f;
        m.groups[SIM_GROUP_HAZARD].hazardPoints = 4;
        m.groups[SIM_GROUP_LIQUID].liquidSurface = SIM_LIQUID_SURFACE;
        m.groups[SIM_GROUP_SPECIAL_LIQUID].liquidSurface = SIM_LIQUID_SURFACE;
        m.groups[SIM_GROUP_SPECIAL_LIQUID].groupFlags = 0x20000000;
        return m;
    }

    // The region index under (x, z) of the sim mesh: triangle 0 of its cell.
    static uint16_t SimRegion(float x, float z)
    {
        const datagen::MeshSpec m = SimMesh();
        return static_cast<uint16_t>(datagen::MeshRegionIndex(m, static_cast<int32_t>(x / SIM_CELL),
                                                               static_cast<int32_t>(z / SIM_CELL), 0));
    }

    // Makes the actor the frame's one drawn actor, its view box around its object box: particles
    // and the sight probe meet drawn actors by those boxes.
    static void DrawOnly(ActorRecord* actor)
    {
        const float* at = actor->header.position;
        const float radius = ObjectRadius(&actor->header);
        const float bottom = at[1] + ObjectVerticalOffset(&actor->header);
        const float box[6] = {at[0] - radius, bottom, at[2] - radius,
                              at[0] + radius, bottom + ObjectHeight(&actor->header), at[2] + radius};
        std::memcpy(actor->viewBox, box, sizeof box);
        g_WorldState.drawnActors[0] = actor;
        g_WorldState.drawnActorCount = 1;
    }

    static datagen::InstanceRow Place(uint16_t type, float x, float z, int16_t yaw = 0)
    {
        datagen::InstanceRow r = Row(type, x, 0.0f, z, SimRegion(x, z));
        r.yaw = yaw;
        return r;
    }

    // The fixture's cartridge with records by class (creatures of 20 points) and one level of the
    // sim mesh with the rows (a player start first).
    static datagen::CartridgeSpec SimCartridge(const std::vector<datagen::InstanceRow>& rows,
                                          std::vector<std::vector<datagen::PathPointSpec>> paths = {},
                                          std::vector<int16_t> endModes = {})
    {
        datagen::CartridgeSpec s = Spec();
        s.intelligence = {datagen::TypeAttributesBuilder(CLASS_PLAYER).Spec(),
                          datagen::TypeAttributesBuilder(CLASS_CREATURE).ClassFlags(0x2).Spec(),
                          datagen::TypeAttributesBuilder(CLASS_CREATURE).ClassFlags(0x1).Spec(),
                          datagen::TypeAttributesBuilder(CLASS_PLATFORM).Size(60.0f, 20.0f).Spec(),
                          datagen::TypeAttributesBuilder(CLASS_STATIC).ClassFlags(0x2).Spec(),
                          datagen::TypeAttributesBuilder(CLASS_SIMPLE).Spec(),
                          datagen::TypeAttributesBuilder(CLASS_PROP).Spec()};
        // The items of the drop tables that the tests drop.
        for (int16_t id : {1701, 1702, 1703, 1704, 1705, 1706, 2200, 2201, 2202, 2203, 3010, 3011}) {
            datagen::ObjectTypeSpec t;
            t.id = id;
            t.objectIndex = datagen::SimpObjectIndex();
            s.objectTypes.push_back(t);
        }
        datagen::LevelSpec level;
        level.name = "sim";
        level.collision = datagen::BuildCollisionEntry(SimMesh());
        std::vector<datagen::InstanceRow> all = {Place(T_PLAYER, SimGroupX(0), SIM_Z)};
        all.insert(all.end(), rows.begin(), rows.end());
        level.animatedInstances = datagen::AnimatedInstancesEntry(all);
        if (!paths.empty()) level.paths = datagen::LevelPathsEntry(paths, 28, endModes);
        s.levels = {level};
        return s;
    }

    // Loads the level with a view that sees everything, so every actor is walked each frame.
    void LoadSim(const datagen::CartridgeSpec& spec)
    {
        ActorSerialReset();
        LoadGame(spec);
        ASSERT_EQ(g_WorldState.stage, STAGE_RUNNING);
        ScriptWideView();
        last_.assign(static_cast<size_t>(g_WorldState.actorCount), -1);
        for (int32_t i = 0; i < g_WorldState.actorCount; ++i) last_[static_cast<size_t>(i)] = g_WorldState.levelActors[i].ai.State;
        frame_ = 0;
        transcript_.clear();
        transcript_.reserve(4096);   // the transcript's own growth is not the world's
    }

    // The placed actor n (0 = the first row after the player start).
    ActorRecord* Placed(int32_t n) { return &g_WorldState.levelActors[g_WorldState.playerStartCount + n]; }

    // Frames of the world walk at the frame length.
    void Step(int32_t frames, float ticks = 1.0f)
    {
        for (int32_t f = 0; f < frames; ++f) {
            g_FrameTicks = ticks;
            WorldTick(&g_WorldState);
            ++frame_;
            for (int32_t i = 0; i < g_WorldState.actorCount; ++i) {
                const ActorRecord& a = g_WorldState.levelActors[i];
                int32_t& was = last_[static_cast<size_t>(i)];
                if (a.ai.State != was) transcript_.push_back({frame_, a.serial >> 10, was, a.ai.State});
                was = a.ai.State;
            }
        }
        g_FrameTicks = ticks;
    }

    // Moves an actor to a point of the sim mesh (its region with it).
    void MoveTo(ActorRecord* a, float x, float y, float z)
    {
        a->header.position[0] = x;
        a->header.position[1] = y;
        a->header.position[2] = z;
        a->header.region = RegionByIndex(&g_WorldState, SimRegion(x, z));
    }

    const std::vector<SimTransition>& Transcript() const { return transcript_; }

private:
    std::vector<int32_t> last_;
    std::vector<SimTransition> transcript_;
    int32_t frame_ = 0;
};
