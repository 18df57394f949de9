// level_fuzz.cpp -- fuzz target: the first byte picks one of the level's stored tables, the rest
// is that table. Every reader of the level loader checks it; whatever it accepts is then read
// through, record by record, so the sanitizers see any read past the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "actors/particles.h"
#include "fuzz_support.h"
#include "world/collision.h"
#include "world/levelparse.h"
#include "world/world.h"

namespace {

volatile uint32_t g_Sink = 0;

void Touch(const uint8_t* p, uint64_t n)
{
    uint32_t sum = 0;
    for (uint64_t i = 0; i < n; ++i) sum += p[i];
    g_Sink = g_Sink + sum;
}

void TouchRecords(const StoredRecords& r)
{
    if (r.count > 0) Touch(r.data, static_cast<uint64_t>(r.count) * static_cast<uint64_t>(r.size));
}

// Every byte of a plane table's records.
void TouchPlanes(ByteView table, int32_t count, int32_t size)
{
    if (count > 0) Touch(table.data + 8, static_cast<uint64_t>(count) * static_cast<uint64_t>(size));
}

int32_t g_Reactions = 0;

void CountReaction(WorldState*, LevelEvent*)
{
    g_Reactions += 1;
}

// Each event of an accepted links table is dispatched in a running level of three actors, then
// the whole table is matched against every trigger bit: groups, timed events and the reactions
// of every class and variant run on the mutated fields.
void DispatchEvents(const StoredLinks& links)
{
    WorldState& w = g_WorldState;
    static ActorRecord actors[3];
    for (ActorRecord& a : actors) a = ActorRecord{};
    w.stage = STAGE_RUNNING;
    w.currentLevelSlot = 0;
    w.levelCount = 2;
    w.levelActors = actors;
    w.actorCount = 3;
    w.eventFaults = 0;
    TimedEventsInit(&w);
    LevelEventWatch(CountReaction);
    for (int32_t k = 0; k < 2; ++k) {
        if (links.events[k].count <= 0) continue;
        std::vector<LevelEvent> events(static_cast<size_t>(links.events[k].count));
        std::memcpy(events.data(), links.events[k].data, events.size() * sizeof(LevelEvent));
        for (const LevelEvent& e : events) {
            LevelEvent copy = e;
            DispatchLevelEvent(&w, &copy);
        }
        FireMatchingEvents(events.data(), static_cast<int32_t>(events.size()), 0, 0x3FC1FF, 0x3800, 0x3800, nullptr);
        AdvanceTimedEvents(&w);
        TimedEventsInit(&w);   // the events live in this call only
    }
    LevelEventWatch(nullptr);
    w.levelActors = nullptr;
    w.actorCount = 0;
    w.stage = STAGE_NO_LEVEL;
}

enum Table : uint8_t {
    LINKS,
    INSTANCES,
    GRID_SECTION,
    GRID_BOUNDS,
    PATHS,
    WARP_DESTS,
    PARTICLE_EFFECTS,
    COLLISION,
    TABLE_COUNT,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    // A copy of its own size, so reads past the table hit the sanitizer's red zone.
    const FuzzInput in = SplitChoice(data, size);
    const ByteView view{in.bytes.empty() ? nullptr : in.bytes.data(), static_cast<uint32_t>(in.bytes.size())};
    char why[160];
    switch (static_cast<Table>(in.choice % TABLE_COUNT)) {
    case LINKS: {
        StoredLinks links;
        if (ParseLinks(view, &links, why, sizeof why)) {
            for (int32_t k = 0; k < 2; ++k) {
                TouchRecords(links.keys[k]);
                TouchRecords(links.events[k]);
            }
            DispatchEvents(links);
        }
        break;
    }
    case INSTANCES: {
        int32_t count = 0;
        if (ParseAnimatedInstances(view, &count, why, sizeof why)) TouchPlanes(view, count, INSTANCE_ROW_SIZE);
        break;
    }
    case GRID_SECTION: {
        StoredGridSection section;
        static const int32_t kSizes[4] = {28, 52, 32, 72};
        if (ParseGridSection(view, &section, why, sizeof why)) {
            for (int32_t i = 0; i < 4; ++i) TouchPlanes(section.parts[i], section.counts[i], kSizes[i]);
        }
        break;
    }
    case GRID_BOUNDS: {
        StoredGridBounds bounds;
        if (ParseGridBounds(view, &bounds, why, sizeof why)) TouchRecords(bounds.cells);
        break;
    }
    case PATHS: {
        int32_t paths = 0;
        if (ParseLevelPaths(view, &paths, why, sizeof why)) {
            for (int32_t p = 0; p < paths; ++p) {
                StoredRecords points;
                FuzzCheck(LevelPathPoints(view, p, &points));   // accepted paths stay readable
                TouchRecords(points);
            }
        }
        break;
    }
    case WARP_DESTS: {
        StoredWarpDests dests;
        if (ParseWarpDests(view, &dests, why, sizeof why)) {
            TouchRecords(dests.keys);
            TouchRecords(dests.records);
        }
        break;
    }
    case PARTICLE_EFFECTS: {
        ParticleEffectsTable effects;
        if (ParticleEffectsOpen(view, -1, &effects, why, sizeof why)) {
            Touch(effects.data.data, effects.data.size);
            if (effects.count > 0) Touch(effects.records, static_cast<uint64_t>(effects.count) * EFFECT_RECORD_BYTES);
        }
        break;
    }
    case COLLISION: {
        const uint32_t need = CollisionBuildSize(view, why, sizeof why);
        if (need > 0 && need <= (1u << 24)) {
            std::vector<uint64_t> out((need + 7) / 8);
            CollisionMesh mesh{};
            CollisionBuildOptions options;
            if (CollisionBuild(view, reinterpret_cast<uint8_t*>(out.data()), need, options, &mesh, why, sizeof why)) {
                for (int32_t i = 0; i < mesh.regionCount; ++i) {
                    for (const CollisionVertex* v : mesh.regions[i].vertex) {
                        if (v) Touch(reinterpret_cast<const uint8_t*>(v), sizeof *v);
                    }
                }
            }
        }
        break;
    }
    case TABLE_COUNT:
        break;
    }
    return 0;
}
