// collision_bench.cpp -- the object and static-geometry passes against a free fall in one region
// in the same run: a move past 512 collidables hitting none (at most 30x), the static pass over
// 128 candidates of 200 triangles each (at most 500x), and a projectile shot into a crowd of 256
// drawn actors whose models have node boxes (at most 50x).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "actors/particles.h"
#include "base/framestate.h"
#include "base/math.h"
#include "bench_mesh.h"
#include "bench_report.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/cartridge.h"
#include "datagen/geometry_writer.h"
#include "datagen/level_writer.h"
#include "game/gamestate.h"
#include "render/geometry.h"
#include "world/world.h"

namespace {

constexpr int32_t MOVES = 2000;
constexpr int ROUNDS = 5;
constexpr int32_t COLLIDABLES = 512;
constexpr int32_t STATICS = 128;
constexpr int32_t DRAWN = 256;

// Pairs an actor with its own type attributes, so that header.attributes can point into the same
// object. Every Body here is static, so those pointers stay valid for the whole run.
struct Body {
    TypeAttributes attributes{};
    ActorRecord actor{};
};

std::vector<uint8_t> s_Geometry;

// Serves the same expanded geometry to every static, whatever the object. It reports no cache
// block as held.
ByteView BenchGeometry(StaticObject* /*object*/, CacheBlock** held)
{
    *held = nullptr;
    return ByteView{s_Geometry.data(), static_cast<uint32_t>(s_Geometry.size())};
}

// 200 triangles over 32 vertices on a plane above the moves (the outcodes refuse them).
std::vector<uint8_t> TwoHundredTriangles()
{
    // Builds 32 vertices in 4 rows of 8. For example, i = 13 gives x = 5*4-16 = 4, y = 30+1 = 31
    // and z = 1*4-8 = -4. All y values fall between 30 and 33, above pass 2's path at y = 0.
    datagen::GeometryWriter g;
    std::vector<datagen::GeometryVertex> v(32);
    for (int32_t i = 0; i < 32; ++i) {
        v[static_cast<size_t>(i)].x = static_cast<int16_t>((i % 8) * 4 - 16);
        v[static_cast<size_t>(i)].y = static_cast<int16_t>(30 + (i / 8));
        v[static_cast<size_t>(i)].z = static_cast<int16_t>((i / 8) * 4 - 8);
    }
    g.AddVertexArray(v);
    datagen::Bytes codes = datagen::CodeLoad(0, 32);
    // There are 100 pairs, so 200 triangles. Since a = t % 30, a + 2 never passes 31, and (a + 8)
    // % 32 wraps; a = 29 gives 5.
    for (uint32_t t = 0; t < 100; ++t) {
        const uint32_t a = t % 30;
        codes = datagen::Codes({codes, datagen::CodeTrianglePair(a, a + 1, a + 2, a + 2, a + 1, (a + 8) % 32)});
    }
    codes = datagen::Codes({codes, datagen::CodeEnd()});
    g.AddSubList(g.AddPart(), datagen::StoredMaterial{}, codes);
    const datagen::Bytes stored = g.Build();
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    // The first call has no buffer and only returns the expanded size. The second call fills a
    // vector of exactly that size.
    const uint32_t size = ExpandGeometryBytes(view, 0, 0, nullptr, 0, &fault);
    std::vector<uint8_t> out(size);
    ExpandGeometryBytes(view, 0, 0, out.data(), size, &fault);
    return out;
}

}  // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    WorldContextReset();
    // The image: the default cartridge and a model with two node boxes.
    datagen::CartridgeSpec spec = datagen::DefaultCartridgeSpec();
    datagen::ObjectTypeSpec type;
    // Id 900 is the typeId that pass 3's actors are built with, so they get the model with the
    // node boxes.
    type.id = 900;
    datagen::NodeBoxSpec node;
    // A node box 10 units on each side around the origin. The second box is a copy with mask 2.
    node.box = {-5.0f, -5.0f, -5.0f, 5.0f, 5.0f, 5.0f};
    datagen::NodeBoxSpec other = node;
    other.mask = 2;
    type.objectIndex = datagen::AnimObjectIndex({-20.0f, -20.0f, -20.0f, 20.0f, 20.0f, 20.0f}, 0, 1.0f, {100}, 0,
                                                {node, other});
    spec.objectTypes.push_back(type);
    const std::string path = MapBenchImage("collision_bench", spec);
    // An empty path means the image could not be mapped, so the bench fails before any global
    // state is set up.
    if (path.empty()) return 1;

    datagen::MeshSpec meshSpec;
    meshSpec.columns = 80;
    meshSpec.rows = 1;
    std::vector<uint64_t> storage;
    CollisionMesh mesh{};
    if (!PublishBenchMesh("collision_bench", meshSpec, &storage, &mesh)) return 1;
    CollisionInitClasses();
    g_FrameTicks = 1.0f;
    // The place lambda puts every mover into this region.
    CollisionRegion* first = &mesh.regions[0];

    static Body mover;
    mover.attributes.objectClass = CLASS_CREATURE;
    AttrSetFloat(&mover.attributes, 40, 5.0f);
    AttrSetFloat(&mover.attributes, 48, 20.0f);
    mover.actor.header.objectClass = OBJECT_ACTOR;
    mover.actor.header.attributes = &mover.attributes;
    mover.actor.ai.Health = 100 << 8;
    ObjectHeader* o = &mover.actor.header;
    // Resets position, region and velocity before each move. Without it, every move would start
    // from where the last one ended, and the batches would not time the same work.
    auto place = [&](float x, float y, float z) {
        o->position[0] = x;
        o->position[1] = y;
        o->position[2] = z;
        o->region = first;
        mover.actor.velocity[0] = mover.actor.velocity[1] = mover.actor.velocity[2] = 0.0f;
    };
    auto fall = [&] {
        for (int32_t i = 0; i < MOVES; ++i) {
            place(4.0f, 1000.0f, 4.0f);
            // The target equals the start, 1000 units up. This fall is the baseline that each
            // measured pass is paired with.
            MoveWithCollision(o, 4.0f, 1000.0f, 4.0f, MovementClassRow(17), nullptr);
        }
    };

    // Pass 1: 512 creatures beside the way.
    static Body crowd[COLLIDABLES];
    // The creatures stand at x = 0, 2, ..., 1022 and z = 40. The mover's path at z = 4 runs 36
    // units beside them.
    for (int32_t i = 0; i < COLLIDABLES; ++i) {
        Body& b = crowd[i];
        b.attributes.objectClass = CLASS_CREATURE;
        AttrSetFloat(&b.attributes, 40, 5.0f);
        b.actor.header.objectClass = OBJECT_ACTOR;
        b.actor.header.attributes = &b.attributes;
        b.actor.header.position[0] = static_cast<float>(i) * 2.0f;
        b.actor.header.position[2] = 40.0f;
        // These fill the first 512 slots of the collidable table, and the count is set to match.
        g_WorldState.collidable[i] = &b.actor.header;
    }
    g_WorldState.collidableCount = COLLIDABLES;
    MovementClass plain = *MovementClassRow(1);
    auto crowdMove = [&] {
        for (int32_t i = 0; i < MOVES; ++i) {
            place(4.0f, 0.0f, 4.0f);
            // Moves from x = 4 to x = 300 past the crowd.
            MoveWithCollision(o, 300.0f, 0.0f, 4.0f, &plain, nullptr);
        }
    };

    // Pass 2: 128 statics of 200 triangles on the way, none hit.
    s_Geometry = TwoHundredTriangles();
    StaticGeometrySourceSet(BenchGeometry);
    // A 40-byte header followed by 128 StaticObject records.
    const uint64_t bytes = 40 + static_cast<uint64_t>(STATICS) * sizeof(StaticObject);
    // Rounds the size up to whole 8-byte words and zeroes it. This aligns the records and leaves
    // bytes 20 to 31 zero.
    std::vector<uint64_t> section((bytes + 7) / 8, 0);
    uint8_t* sectionBytes = reinterpret_cast<uint8_t*>(section.data());
    const int32_t words[7] = {3, 32, static_cast<int32_t>(bytes), static_cast<int32_t>(bytes),
                              static_cast<int32_t>(bytes), static_cast<int32_t>(sizeof(StaticObject)), STATICS};
    // The first five words go at offset 0. The record size and the count go at offset 32, just
    // before the records at offset 40.
    std::memcpy(sectionBytes, words, 20);
    std::memcpy(sectionBytes + 32, words + 5, 8);
    StaticObject* statics = reinterpret_cast<StaticObject*>(sectionBytes + 40);
    TypeAttributes staticAttributes{};
    for (int32_t i = 0; i < STATICS; ++i) {
        StaticObject& s = statics[i];
        s.header.attributes = &staticAttributes;
        MatIdentity(s.matrix);
        // Each static is translated to x = 20 + 7i, from 20 up to 909. Its box spans x ± 20, y
        // from -5 to 40 and z ± 20. The path along y = 0, z = 0 from x = 0 to 1000 therefore runs
        // inside every box, so all 128 become candidates. The triangles lie at y 30 to 33, so
        // nothing is hit.
        s.matrix[12] = 20.0f + static_cast<float>(i) * 7.0f;
        const float box[6] = {s.matrix[12] - 20.0f, -5.0f, -20.0f, s.matrix[12] + 20.0f, 40.0f, 20.0f};
        std::memcpy(s.box, box, sizeof box);
        s.geometryAddress = 0x1000;
    }
    CacheBlock sectionBlock{};
    sectionBlock.data = sectionBytes;
    sectionBlock.size = static_cast<uint32_t>(bytes);
    // The global now points at this stack block. The section is cleared again before main returns.
    g_WorldState.frameSections[0].block = &sectionBlock;
    // The bounds of ±10000 cover the whole path.
    const float bounds[4] = {-10000.0f, -10000.0f, 10000.0f, 10000.0f};
    std::memcpy(g_WorldState.frameSections[0].bounds, bounds, sizeof bounds);
    g_WorldState.frameSectionCount = 1;
    static Body point;
    point.actor.header.objectClass = OBJECT_ACTOR;
    point.actor.header.attributes = &point.attributes;
    auto staticMove = [&] {
        for (int32_t i = 0; i < MOVES; ++i) {
            point.actor.header.position[0] = 0.0f;
            point.actor.header.position[1] = 0.0f;
            point.actor.header.position[2] = 0.0f;
            MoveWithCollision(&point.actor.header, 1000.0f, 0.0f, 0.0f, MovementClassRow(26), nullptr);
        }
    };

    // Pass 3: a shot into a crowd of 256 actors with node boxes (16 x 16, 40 apart); it meets the
    // row ahead of it and hits the first node box on its way.
    static ActorRecord drawn[DRAWN];
    static TypeAttributes creature{};
    creature.objectClass = CLASS_CREATURE;
    for (int32_t i = 0; i < DRAWN; ++i) {
        ActorInitArgs args;
        args.typeId = 900;
        args.attributes = &creature;
        // The grid is 16 by 16, 40 apart: x runs from 100 to 700 and z = (i/16 - 8)*40 from -320
        // to 280. Only row 8 lies at z = 0 on the shot's line, and its first actor, i = 128 at x =
        // 100, is the one expected to be hit.
        args.position[0] = 100.0f + static_cast<float>(i % 16) * 40.0f;
        args.position[2] = static_cast<float>(i / 16 - 8) * 40.0f;
        args.flags = ACTOR_FIXED;
        ActorInit(&drawn[i], args);
        g_WorldState.drawnActors[i] = &drawn[i];
    }
    g_WorldState.drawnActorCount = DRAWN;
    static ParticleSlot shot;
    CollisionResult shotMet;
    auto shotMove = [&] {
        for (int32_t i = 0; i < MOVES; ++i) {
            // Each shot starts from a zeroed slot, at the origin.
            shot = ParticleSlot{};
            shot.header.objectClass = OBJECT_PARTICLE;
            MoveWithCollision(&shot.header, 1000.0f, 0.0f, 0.0f, MovementClassRow(18), &shotMet);
        }
    };
    // An untimed run that fills shotMet for the hit check.
    shotMove();
    const bool shotHits = shotMet.object == &drawn[8 * 16].header;

    // Pass 1 is timed while the crowd is registered. Zeroing the count afterwards keeps passes 2
    // and 3 from paying for it.
    const BestPair crowdTimes = BestSecondsInTurns(ROUNDS, crowdMove, fall);
    g_WorldState.collidableCount = 0;
    const BestPair staticTimes = BestSecondsInTurns(ROUNDS, staticMove, fall);
    const BestPair shotTimes = BestSecondsInTurns(ROUNDS, shotMove, fall);
    // The baseline is the smallest of the three fall timings, in ns per move. For example, 0.0002
    // s over 2000 moves gives 100 ns.
    const double base = 1e9 * std::min({crowdTimes.second, staticTimes.second, shotTimes.second}) / MOVES;
    const double crowdNs = 1e9 * crowdTimes.first / MOVES;
    const double staticNs = 1e9 * staticTimes.first / MOVES;
    const double shotNs = 1e9 * shotTimes.first / MOVES;
    std::printf("baseline (free fall in one region): %.1f ns\n", base);
    std::printf("past %d collidables hitting none: %.1f ns per move (%.1fx, at most 30x)\n", COLLIDABLES, crowdNs,
                crowdNs / base);
    std::printf("static pass over %d candidates of 200 triangles: %.1f ns per move (%.1fx, at most 500x)\n", STATICS,
                staticNs, staticNs / base);
    std::printf("a projectile through %d drawn actors with node boxes: %.1f ns per move (%.1fx, at most 50x)\n", DRAWN,
                shotNs, shotNs / base);
    std::printf("the shot hits the first actor of its row: %s\n", shotHits ? "yes" : "no");
    // All three ratios must stay within their limits and the shot must hit, or the verdict fails.
    const bool pass = crowdNs / base <= 30.0 && staticNs / base <= 500.0 && shotNs / base <= 50.0 && shotHits;
    // Detaches the stack-owned section block before it goes out of scope.
    g_WorldState.frameSections[0] = WorldState::FrameSection{};
    g_WorldState.frameSectionCount = 0;
    // Streaming stops before the image file it was mapped from is removed.
    StopStreaming();
    std::filesystem::remove(path);
    return ReportVerdict("collision_bench", pass);
}
