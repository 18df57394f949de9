// level_fixture.h -- a small game data image with models, attribute records and levels made of
// the level writers, loaded through LoadGameData; a watch on the level events the loader runs.
#pragma once

#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "base/math.h"
#include "base/crashguard.h"
#include "support/standin.h"
#include "datagen/level_writer.h"
#include "player/player.h"
#include "support/wide_view.h"
#include "world_fixture.h"

// Type indexes of the test image.
enum TestType : uint16_t { T_PLAYER = 0, T_CREATURE_A, T_CREATURE_B, T_PLATFORM, T_STATIC, T_PICKUP, T_PROP };
// Attribute records (same positions): 0 player, 1 creature taking a partner (+20 = 0x2),
// 2 creature that may be one (+20 = 0x1), 3 platform, 4 static, 5 simple, 6 prop.
inline constexpr int16_t kTypeIds[] = {11, 101, 102, 201, 601, 701, 501};

inline int32_t ReadCount(ByteView table)
{
    int32_t n = 0;
    if (table.size >= 8) std::memcpy(&n, table.data + 4, 4);
    return n;
}

struct WatchedEvent {
    LevelEvent* event;
    int32_t stage;
    int32_t slot;
};

inline std::vector<WatchedEvent>& WatchedEvents()
{
    static std::vector<WatchedEvent> events;
    return events;
}

inline void WatchLevelEvent(WorldState* world, LevelEvent* event)
{
    WatchedEvents().push_back({event, world->stage, world->currentLevelSlot});
}

class LevelTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        StandInClear();
        WatchedEvents().clear();
        LevelEventWatch(WatchLevelEvent);
        g_NetSessionOpen = 0;
        g_GameState.settings.splitScreen = 0;
        // The players' records live in a cache block.
        StartCache();
        PlayersClear(&g_Players);
        PlayersInitForMode(&g_Players, 1, 0);
        g_GameState.settings.splitScreen = 0;
        ActorSerialReset();
        // The random generators start where a program starts, as when the test runs alone: what
        // the creatures choose then does not depend on the tests that ran before it.
        g_RandomState = 0;
        g_RandomState2 = 0;
        saved_ = std::to_array(g_ObjectClasses);
    }

    void TearDown() override
    {
        for (int32_t i = 0; i < OBJECT_CLASS_COUNT; ++i) g_ObjectClasses[i] = saved_[static_cast<size_t>(i)];
        LevelEventWatch(nullptr);
        PlayersClear(&g_Players);
        g_NetSessionOpen = 0;
        g_GameState.settings.splitScreen = 0;
        WorldTest::TearDown();
    }

public:
    static datagen::IntelligenceSpec Record(int32_t objectClass, uint32_t word20, float radius, float height)
    {
        datagen::IntelligenceSpec a;
        a.objectClass = objectClass;
        a.flags = 0x3C;
        a.params.assign(64, 0);
        std::memcpy(a.params.data(), &word20, 4);
        std::memcpy(a.params.data() + 4, &radius, 4);
        std::memcpy(a.params.data() + 8, &height, 4);
        std::memcpy(a.params.data() + 20, &radius, 4);
        std::memcpy(a.params.data() + 28, &height, 4);
        return a;
    }

    // A flat 4 x 4 mesh of 15-unit cells, floor 0.
    static datagen::MeshSpec FlatMesh()
    {
        datagen::MeshSpec m;
        m.columns = 4;
        m.rows = 4;
        return m;
    }

    static datagen::InstanceRow Row(uint16_t type, float x, float y, float z, uint16_t region = 0xFFFF)
    {
        datagen::InstanceRow r;
        r.position[0] = x;
        r.position[1] = y;
        r.position[2] = z;
        r.typeIndex = type;
        r.typeId = static_cast<uint16_t>(kTypeIds[type]);
        r.attributes = type;
        r.region = region;
        return r;
    }

    // A level of the flat mesh with the rows given.
    static datagen::LevelSpec Level(const std::string& name, const std::vector<datagen::InstanceRow>& rows)
    {
        datagen::LevelSpec l;
        l.name = name;
        l.collision = datagen::BuildCollisionEntry(FlatMesh());
        l.animatedInstances = datagen::AnimatedInstancesEntry(rows);
        return l;
    }

    static datagen::CartridgeSpec Spec()
    {
        datagen::CartridgeSpec s = datagen::DefaultCartridgeSpec();
        s.objectTypes.clear();
        const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
        for (int32_t i = 0; i < 7; ++i) {
            datagen::ObjectTypeSpec t;
            t.id = kTypeIds[i];
            if (i == T_STATIC) t.objectIndex = datagen::StatObjectIndex();
            else if (i == T_PICKUP) t.objectIndex = datagen::SimpObjectIndex();
            else t.objectIndex = datagen::AnimObjectIndex(box, static_cast<uint16_t>(i), 1.0f, {100, 200});
            s.objectTypes.push_back(t);
        }
        s.intelligence = {Record(11, 0, 30, 90), Record(1, 0x2, 25, 80), Record(1, 0x1, 25, 80), Record(2, 0, 60, 20),
                          Record(0, 0x2, 40, 60), Record(8, 0, 20, 20),  Record(9, 0, 20, 40)};
        s.levels = {Level("first", {Row(T_PLAYER, 7, 0, 7)}), Level("second", {Row(T_PLAYER, 22, 0, 22)})};
        return s;
    }

    // The image of spec, read with LoadGameData (which loads level 0).
    void LoadGame(const datagen::CartridgeSpec& spec)
    {
        UseImage(datagen::CartridgeWriter(spec).Build());
        LoadGameData(&g_WorldState, nullptr);
    }

    std::array<const ObjectClassOps*, OBJECT_CLASS_COUNT> saved_{};
};
