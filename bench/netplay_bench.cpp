// netplay_bench.cpp -- the network traffic of player-state deltas: 8 players on a seeded script of
// walking, turning, standing and firing, 60 s of stepped ticks. Each delta is one DATA UPDATE
// (its payload and a 13-byte header) sent by its player and relayed to the 7 others, so a player
// sends its own deltas and receives those of the others. The Internet form must stay within a
// budget of 2,048 bytes per second per player; the LAN form of the same run is the baseline.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_report.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "player/player.h"

namespace {

constexpr int32_t PLAYERS = 8;
constexpr float TICKS_PER_FRAME = 0.5f;      // 30 frames a second on a 15-tick clock
constexpr int32_t FRAMES = 60 * 30;          // 60 s
constexpr int32_t UPDATE_HEADER = 13;
constexpr double BUDGET = 2048.0;            // bytes per second per player

struct Walker {
    int32_t mode = 0;       // 0 stand, 1 walk, 2 turn, 3 walk and fire
    int32_t left = 0;       // frames left in the mode
};

// Total bytes sent over the run by all players (each delta counted once).
double RunScript(bool lan, uint32_t seed, int64_t* deltaCount)
{
    auto state = std::make_unique<NetSessionState>();
    NetSessionState* const program = g_Net;
    g_Net = state.get();
    NetPlayerPoolInit(&state->pool);
    std::vector<PlayerRecord> records(PLAYERS);
    std::vector<NetPlayer*> players;
    for (int32_t i = 0; i < PLAYERS; ++i) {
        auto* p = static_cast<NetPlayer*>(state->pool.freeList.head);
        ListRemove(&state->pool.freeList, p);
        ListPushTail(&state->pool.localList, p);
        p->player = &records[static_cast<size_t>(i)];
        p->playerId = static_cast<uint32_t>(100 + i);
        p->standingObject = -1;
        records[static_cast<size_t>(i)].netPlayer = p;
        records[static_cast<size_t>(i)].state = 2;
        records[static_cast<size_t>(i)].body.header.position[0] = 100.0f * static_cast<float>(i);
        players.push_back(p);
    }
    g_NetIsLan = lan ? 1 : 0;
    InitPacket();
    std::mt19937 random(seed);
    std::vector<Walker> walkers(PLAYERS);
    double bytes = 0.0;
    int64_t deltas = 0;
    uint8_t buffer[NET_DELTA_MAX];
    state->frameTicks = TICKS_PER_FRAME;
    for (int32_t f = 0; f < FRAMES; ++f) {
        for (int32_t i = 0; i < PLAYERS; ++i) {
            Walker& w = walkers[static_cast<size_t>(i)];
            PlayerRecord& r = records[static_cast<size_t>(i)];
            NetPlayer* p = players[static_cast<size_t>(i)];
            if (w.left-- <= 0) {
                w.mode = static_cast<int32_t>(random() % 4);
                w.left = 15 + static_cast<int32_t>(random() % 90);
            }
            r.forwardSpeed = (w.mode == 1 || w.mode == 3) ? 12.0f : 0.0f;
            r.input.held = (w.mode == 1 || w.mode == 3) ? 0x8 : 0;
            r.input.turn = w.mode == 2 ? 0.5f : 0.0f;
            if (w.mode == 2) r.body.yaw += 0.05f;
            if (r.forwardSpeed != 0.0f) {
                r.body.header.position[0] += std::sin(r.body.yaw) * r.forwardSpeed * TICKS_PER_FRAME;
                r.body.header.position[2] += std::cos(r.body.yaw) * r.forwardSpeed * TICKS_PER_FRAME;
            }
            if (w.mode == 3 && f % 15 == 0) {
                // A shot: the record the firing code leaves for the next delta.
                p->shotBuffer[0] = static_cast<uint8_t>(random());
                p->shotBuffer[1] = static_cast<uint8_t>(random() & 0x7F);
                p->shotBuffer[2] = 9;
                p->shotBuffer[3] = 0;
                p->shotWaiting = 1;
                p->weaponFired = 3;
                p->weaponFiredWaiting = 1;
                r.input.held |= 0x2000;
            }
            const int32_t n = BuildPlayerDelta(p, buffer);
            if (n > 0) {
                bytes += n + UPDATE_HEADER;
                deltas += 1;
            }
        }
    }
    g_NetIsLan = 0;
    g_Net = program;
    *deltaCount = deltas;
    return bytes;
}

} // namespace

int main()
{
    const double seconds = FRAMES * TICKS_PER_FRAME / 15.0;
    int64_t internetDeltas = 0;
    int64_t lanDeltas = 0;
    const double internet = RunScript(false, 1234, &internetDeltas);
    const double lan = RunScript(true, 1234, &lanDeltas);
    // Each player sends its own deltas and receives the 7 others' relayed ones: together every
    // delta of the run once.
    const auto perPlayer = [&](double total) { return total / seconds; };
    const double internetRate = perPlayer(internet);
    const double lanRate = perPlayer(lan);
    std::printf("netplay_bench: %d players, %.0f s, Internet %lld deltas, LAN %lld deltas\n", PLAYERS, seconds,
                static_cast<long long>(internetDeltas), static_cast<long long>(lanDeltas));
    std::printf("  Internet: %.0f B/s per player (sent + received), %.3f of the %.0f B/s budget\n", internetRate,
                internetRate / BUDGET, BUDGET);
    std::printf("  LAN baseline: %.0f B/s per player, %.3f of the budget; the Internet form is %.3f of it\n",
                lanRate, lanRate / BUDGET, internetRate / lanRate);
    return ReportVerdict("netplay_bench", internetRate / BUDGET <= 1.0);
}
