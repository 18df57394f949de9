// move_fuzz.cpp -- fuzz target: a stored "collision" entry that the mesh build accepts is made
// the level's mesh, and a mover walks, falls, probes and searches paths over it under the class
// row the first byte picks. Whatever shape the regions take, every move ends, stays in bounds and
// leaves no search mark.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/framestate.h"
#include "base/math.h"
#include "fuzz_support.h"
#include "world/world.h"

namespace {

// Keeps the attributes next to the actor whose header points at them, so that pointer stays valid
// for the whole input.
struct FuzzMover {
    TypeAttributes attributes{};
    ActorRecord actor{};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB are skipped.
    if (size < 1 || size > (1u << 20)) return 0;
    const FuzzInput in = SplitChoice(data, size);
    const ByteView view{in.bytes.empty() ? nullptr : in.bytes.data(), static_cast<uint32_t>(in.bytes.size())};
    char why[160];
    const uint32_t need = CollisionBuildSize(view, why, sizeof why);
    if (need == 0 || need > (1u << 24)) return 0;
    // The build storage is 64-bit words rounded up, so it is 8-byte aligned; for example, need 13
    // gives 2 words (16 bytes).
    std::vector<uint64_t> out((need + 7) / 8);
    CollisionMesh mesh{};
    if (!CollisionBuild(view, reinterpret_cast<uint8_t*>(out.data()), need, {}, &mesh, why, sizeof why)) return 0;
    // A mesh with no regions returns here because the start region below is picked with choice %
    // regionCount.
    if (mesh.regionCount == 0) return 0;

    WorldContextReset();
    CollisionPublish(&mesh);
    g_GameDataReady.store(1);
    CollisionInitClasses();
    g_FrameTicks = 1.0f;
    g_RandomState = in.choice;

    // A fresh FuzzMover on every input means no state carries over from the previous one.
    static FuzzMover m;
    m = FuzzMover{};
    // Bit 7 of the choice picks player or creature, and the low six bits go to word 72; for
    // example, 0x85 gives a player with word 5.
    m.attributes.objectClass = (in.choice & 0x80) ? CLASS_PLAYER : CLASS_CREATURE;
    AttrSetFloat(&m.attributes, 40, 10.0f);
    AttrSetFloat(&m.attributes, 48, 50.0f);
    AttrSetWord(&m.attributes, 72, in.choice & 0x3F);
    m.actor.header.objectClass = OBJECT_ACTOR;
    m.actor.header.attributes = &m.attributes;
    m.actor.ai.Health = 100 << 8;
    ObjectHeader* o = &m.actor.header;
    const MovementClass* movement = MovementClassRow(in.choice % MOVEMENT_CLASS_COUNT);

    // The start is region choice % regionCount, and the goal of the path search is always the last
    // region.
    CollisionRegion* start = &mesh.regions[in.choice % mesh.regionCount];
    CollisionRegion* goal = &mesh.regions[mesh.regionCount - 1];
    float centre[3];
    RegionCentroid(start, centre);
    o->region = start;
    for (int32_t i = 0; i < 3; ++i) o->position[i] = centre[i];
    static const float kMoves[][3] = {{40.0f, 0.0f, 0.0f}, {0.0f, -30.0f, 35.0f}, {-50.0f, 20.0f, -10.0f},
                                      {0.0f, 0.0f, 0.0f}, {5.0f, 300.0f, 5.0f}};
    for (const auto& d : kMoves) {
        // Vertical velocity is ten times the vertical step, so the last move (+300) sets 3000.
        m.actor.velocity[1] = d[1] * 10.0f;
        CollisionResult met;
        const int32_t n = MoveWithCollision(o, o->position[0] + d[0], o->position[1] + d[1], o->position[2] + d[2],
                                            movement, &met);
        FuzzCheck(n >= 0 && n <= 3);
        FuzzCheck(!o->region || RegionIndexOf(&g_WorldState, o->region) >= 0);
    }
    const MovementClass* used = nullptr;
    ObjectProbeMove(o, o->position[0] + 30.0f, o->position[1], o->position[2], &used);
    float point[3];
    RegionPathWaypoint(o, centre[0], centre[1], centre[2], goal, movement, point);
    RegionFarthestNeighbour(o, nullptr, centre[0], centre[1], centre[2], nullptr, movement, point);
    // After the waypoint and neighbour searches, no region may still carry the search mark.
    for (int32_t i = 0; i < mesh.regionCount; ++i) FuzzCheck(!(mesh.regions[i].flags & REGION_SEARCH_MARK));

    // Clearing the world and frame ticks makes the next input start without this mesh.
    WorldContextReset();
    g_FrameTicks = 0.0f;
    return 0;
}
