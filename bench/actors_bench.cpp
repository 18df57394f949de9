// actors_bench.cpp -- state switches: ActorSetState to the rows of the last node of a four-node
// chain against a std::unordered_map lookup of the same ids, in the same run. The switch (row
// walk, bookkeeping, enter routine) must stay within 3x the map lookup.
#include <array>
#include <cstdio>
#include <unordered_map>

#include "actors/actors.h"
#include "bench_report.h"
#include "game/gamestate.h"
#include "world/world.h"

namespace {

constexpr int32_t NODES = 4;
constexpr int32_t ROWS_PER_NODE = 8;
constexpr int32_t SWITCHES = 200000;
constexpr int ROUNDS = 7;

constexpr std::array<StateEntry, ROWS_PER_NODE + 1> NodeRows(int32_t node)
{
    std::array<StateEntry, ROWS_PER_NODE + 1> rows{};
    for (int32_t i = 0; i < ROWS_PER_NODE; ++i)
        rows[i] = StateEntry{node * ROWS_PER_NODE + i, nullptr, nullptr, nullptr, RoutineFieldKey(0), 1.0f, 5, 0};
    rows[ROWS_PER_NODE].Id = STATE_END;
    return rows;
}

constexpr auto kRows0 = NodeRows(0);
constexpr auto kRows1 = NodeRows(1);
constexpr auto kRows2 = NodeRows(2);
constexpr auto kRows3 = NodeRows(3);
constexpr StateTable kNode3 = StateNode(nullptr, kRows3.data());
constexpr StateTable kNode2 = StateNode(&kNode3, kRows2.data());
constexpr StateTable kNode1 = StateNode(&kNode2, kRows1.data());
constexpr StateTable kNode0 = StateNode(&kNode1, kRows0.data());

// The last two rows of the last node, switched between in turns.
constexpr int32_t LAST = NODES * ROWS_PER_NODE - 1;

}  // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    WorldContextReset();
    g_WorldState.stage = STAGE_RUNNING;
    static ActorRecord actor{};
    actor.header.objectClass = OBJECT_ACTOR;
    ActorAIInit(&actor, &actor.ai, nullptr);
    actor.ai.StateChain = &kNode0;

    std::unordered_map<int32_t, const StateEntry*> map;
    for (const StateTable* node = &kNode0; node; node = node->next)
        for (const StateEntry* row = node->rows; row->Id != STATE_END; ++row) map.emplace(row->Id, row);

    volatile int32_t sink = 0;
    volatile int32_t base = LAST - 1;
    const BestPair best = BestSecondsInTurns(
        ROUNDS,
        [&] {
            for (int32_t i = 0; i < SWITCHES; ++i) sink = sink + ActorSetState(&actor, &actor.ai, base + (i & 1));
        },
        [&] {
            for (int32_t i = 0; i < SWITCHES; ++i) sink = sink + map.find(base + (i & 1))->second->Id;
        });
    const double find = BestSeconds(ROUNDS, [&] {
        for (int32_t i = 0; i < SWITCHES; ++i) sink = sink + StateTableFind(&kNode0, base + (i & 1))->Id;
    });
    std::printf("StateTableFind    %9.3f ns/lookup\n", find / SWITCHES * 1e9);
    const double ratio = best.first / best.second;
    std::printf("chain of %d nodes of %d rows, switching between ids %d and %d\n", NODES, ROWS_PER_NODE, LAST - 1, LAST);
    std::printf("ActorSetState     %9.3f ns/switch\n", best.first / SWITCHES * 1e9);
    std::printf("unordered_map     %9.3f ns/lookup\n", best.second / SWITCHES * 1e9);
    const bool pass = ratio <= 3.0 && actor.ai.State == LAST;
    std::printf("ratio %.2fx (need at most 3x)\n", ratio);
    return ReportVerdict("actors_bench", pass);
}
