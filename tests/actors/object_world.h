// object_world.h -- ObjectWorld: SimWorld with the world object classes' types added to its
// cartridge (each a model with its class's keys and an attribute record), placed by rows, with
// the instance events that link them.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "actors/actorlog.h"
#include "sim_world.h"

// The actor log written to a temporary file while the record lives.
class ActorLogFile {
public:
    ActorLogFile()
        : path_(std::filesystem::temp_directory_path() / ("object_log_" + std::to_string(getpid()) + ".txt"))
    {
        std::filesystem::remove(path_);
        setenv("ULMAR2_ACTOR_LOG", path_.c_str(), 1);
        ActorLogReset();
    }
    ~ActorLogFile()
    {
        unsetenv("ULMAR2_ACTOR_LOG");
        ActorLogReset();
        std::filesystem::remove(path_);
    }
    ActorLogFile(const ActorLogFile&) = delete;
    ActorLogFile& operator=(const ActorLogFile&) = delete;
    std::string Text() const
    {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // How many lines hold the text.
    size_t Count(const std::string& part) const
    {
        std::istringstream in(Text());
        size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::filesystem::path path_;
};

struct ObjectTypeSpec {
    int16_t id;
    datagen::TypeAttributesBuilder attributes;
    std::vector<int32_t> keys;
    int32_t firstKeyCount = 20;
};

struct PlacedObject {
    int32_t type;                     // position in the types given
    float x;
    float z;
    float y = 0.0f;
    int16_t yaw = 0;
};

class ObjectWorld : public SimWorld {
public:
    // Loads the sim level with the types and the objects placed (after the player start, in the
    // order given: Placed(n) is objects[n]); links are instance events keyed by placed index + 1.
    // switchable: every floor region may be opened and closed (events 6 and 7).
    void LoadObjects(const std::vector<ObjectTypeSpec>& types, const std::vector<PlacedObject>& objects,
                     const std::vector<datagen::LinkSpec>& links = {}, bool switchable = false)
    {
        datagen::CartridgeSpec s = SimCartridge({});
        if (switchable) {
            datagen::MeshSpec mesh = SimMesh();
            for (uint16_t& f : mesh.cellFlags) f |= REGION_SWITCHABLE;
            s.levels[0].collision = datagen::BuildCollisionEntry(mesh);
        }
        const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
        std::vector<uint16_t> typeIndex;
        std::vector<uint16_t> attributeIndex;
        for (const ObjectTypeSpec& t : types) {
            typeIndex.push_back(static_cast<uint16_t>(s.objectTypes.size()));
            attributeIndex.push_back(static_cast<uint16_t>(s.intelligence.size()));
            datagen::ObjectTypeSpec o;
            o.id = t.id;
            o.objectIndex = datagen::WorldObjectModelIndex(box, attributeIndex.back(), t.keys, t.firstKeyCount);
            s.objectTypes.push_back(o);
            s.intelligence.push_back(t.attributes.Spec());
        }
        std::vector<datagen::InstanceRow> rows = {Place(T_PLAYER, SimGroupX(0), SIM_Z)};
        for (const PlacedObject& p : objects) {
            datagen::InstanceRow r;
            r.position[0] = p.x;
            r.position[1] = p.y;
            r.position[2] = p.z;
            r.typeIndex = typeIndex[static_cast<size_t>(p.type)];
            r.typeId = static_cast<uint16_t>(types[static_cast<size_t>(p.type)].id);
            r.attributes = attributeIndex[static_cast<size_t>(p.type)];
            r.region = SimRegion(p.x, p.z);
            r.yaw = p.yaw;
            r.flags = 0x1;   // fixed: placed where the row says
            rows.push_back(r);
        }
        s.levels[0].animatedInstances = datagen::AnimatedInstancesEntry(rows);
        s.levels[0].links = datagen::LinksEntry(links, {});
        LoadSim(s);
    }

    // The type index LoadObjects gives the n-th of the types it is handed, and that of an item of
    // the sim cartridge (what a generator names as its product).
    static int16_t LoadedTypeIndex(int32_t n)
    {
        return static_cast<int16_t>(SimCartridge({}).objectTypes.size() + static_cast<size_t>(n));
    }
    static int16_t SimItemIndex(int16_t id) { return datagen::TypeIndexOf(SimCartridge({}), id); }

    // Loads the level again (its persistent bits kept).
    void Reload()
    {
        ASSERT_TRUE(LoadLevel(&g_WorldState, 0, 0));
        ScriptWideView();
    }

    // A level event on a placed object (kind = its class), fired through its dispatch.
    static void React(ActorRecord* target, int32_t variant, uint16_t value = 0)
    {
        LevelEvent e{};
        e.kind = static_cast<uint8_t>(target->header.attributes->objectClass);
        e.variant = static_cast<uint8_t>(variant);
        e.value = value;
        e.levelSlot = static_cast<uint16_t>(g_WorldState.currentLevelSlot);
        e.targetInstance = static_cast<uint16_t>(target - g_WorldState.levelActors);
        DispatchLevelEvent(&g_WorldState, &e);
    }

    static int32_t Bit(const ActorRecord* a) { return TestInstanceBit(&g_WorldState, a); }
    static bool Shown(const ActorRecord* a) { return (a->flags & (ACTOR_IN_PLAY | ACTOR_ACTIVE)) == (ACTOR_IN_PLAY | ACTOR_ACTIVE); }
    static bool Hidden(const ActorRecord* a) { return (a->flags & (ACTOR_IN_PLAY | ACTOR_ACTIVE)) == 0; }

    // Steps until the actor is in the state (at most frames): the frames stepped, -1 never.
    int32_t StepUntil(const ActorRecord* a, int32_t state, int32_t frames, float ticks = 1.0f)
    {
        for (int32_t f = 1; f <= frames; ++f) {
            Step(1, ticks);
            if (a->ai.State == state) return f;
        }
        return -1;
    }
};

// An instance event of a placed object's trigger bits on another placed object.
inline datagen::LinkSpec Link(int32_t from, uint32_t bits, int32_t target, uint8_t variant, uint8_t bit,
                              int32_t targetClass)
{
    datagen::LinkSpec l;
    l.key = from + 1;
    l.event.triggerMask = bits;
    l.event.targetInstance = static_cast<uint16_t>(target + 1);
    l.event.kind = static_cast<uint8_t>(targetClass);
    l.event.variant = variant;
    l.event.persistentBit = bit;
    return l;
}
