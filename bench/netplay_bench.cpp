// netplay_bench.cpp -- the network traffic of a network game: 8 players on a seeded script of
// walking, turning, standing and firing, 60 s of stepped ticks. Each player-state delta and each
// message of the event object (event messages: kills, chat lines; world-state chunks: a player
// joins every 15 s and one of the others sends it the state of the level's 60 world objects) is
// one DATA UPDATE (its payload and a 13-byte header) sent by its player and relayed to the 7
// others, so a player sends its own and receives those of the others. The Internet form must stay
// within a budget of 2,048 bytes per second per player; the LAN form of the same run is the
// baseline.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_report.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "player/player.h"

namespace {

constexpr int32_t PLAYERS = 8;
constexpr float TICKS_PER_FRAME = 0.5f;      // 30 frames a second on a 15-tick clock
constexpr int32_t FRAMES = 60 * 30;          // 60 s
constexpr int32_t UPDATE_HEADER = 13;
constexpr double BUDGET = 2048.0;            // bytes per second per player
constexpr int32_t WORLD_OBJECTS = 60;        // switches, each in state 1, 2 or 3
constexpr int32_t JOIN_FRAMES = 15 * 30;     // a world state served every 15 s

// What the run sent: bytes of all messages, and the count of each kind.
struct Traffic {
    double bytes = 0.0;
    int64_t deltas = 0;
    int64_t events = 0;
    int64_t chunks = 0;
};

struct Walker {
    int32_t mode = 0;       // 0 stand, 1 walk, 2 turn, 3 walk and fire
    int32_t left = 0;       // frames left in the mode
};

// What all players sent over the run (each message counted once).
Traffic RunScript(bool lan, uint32_t seed)
{
    auto state = std::make_unique<NetSessionState>();
    NetSessionState* const program = g_Net;
    g_Net = state.get();
    NetPlayerPoolInit(&state->pool);
    // The level's world objects, registered as a network game's level registers them.
    std::vector<ActorRecord> objects(WORLD_OBJECTS);
    g_NetSessionOpen = 1;
    WorldObjectsReset();
    for (int32_t i = 0; i < WORLD_OBJECTS; ++i) {
        ActorRecord& a = objects[static_cast<size_t>(i)];
        a.header.objectClass = OBJECT_ACTOR;
        a.ai.State = 1 + i % 3;
        WorldObjectRegister(&a.header, &a.ai, 10);
    }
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
    Traffic t;
    uint8_t buffer[NET_DELTA_MAX];
    uint8_t event[std::max(EVENT_MESSAGE_MAX, WORLD_CHUNK_MAX)];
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
                t.bytes += n + UPDATE_HEADER;
                t.deltas += 1;
            }
            // Now and then a player dies (killed by the next one) or says something; every 15 s
            // one of them serves a joining player the world state.
            if (random() % 600 == 0) {
                p->killPending = 1;
                p->killCause = 5;
                p->killerId = static_cast<int16_t>(100 + (i + 1) % PLAYERS);
                p->killKind = 1;
                p->killDropped = 255;
            }
            if (random() % 900 == 0) NetSendChat(p, "over here, by the pool", -1);
            if (f % JOIN_FRAMES == JOIN_FRAMES - 1 && i == (f / JOIN_FRAMES) % PLAYERS) {
                p->worldStateChunk = 0;
                p->worldStateTarget = 200;
            }
            const int32_t chunk = WriteWorldStateChunk(p, event);
            const int32_t m = chunk > 0 ? chunk : BuildEventMessage(p, event);
            if (m > 0) {
                t.bytes += m + UPDATE_HEADER;
                (chunk > 0 ? t.chunks : t.events) += 1;
            }
        }
    }
    WorldObjectsReset();
    g_NetSessionOpen = 0;
    g_NetIsLan = 0;
    g_Net = program;
    return t;
}

} // namespace

int main()
{
    const double seconds = FRAMES * TICKS_PER_FRAME / 15.0;
    const Traffic internetRun = RunScript(false, 1234);
    const Traffic lanRun = RunScript(true, 1234);
    const double internet = internetRun.bytes;
    const double lan = lanRun.bytes;
    // Each player sends its own deltas and receives the 7 others' relayed ones: together every
    // delta of the run once.
    const auto perPlayer = [&](double total) { return total / seconds; };
    const double internetRate = perPlayer(internet);
    const double lanRate = perPlayer(lan);
    std::printf("netplay_bench: %d players, %.0f s, Internet %lld deltas, LAN %lld deltas\n", PLAYERS, seconds,
                static_cast<long long>(internetRun.deltas), static_cast<long long>(lanRun.deltas));
    std::printf("  event object: %lld event messages and %lld world-state chunks (%d world objects, a join every %d s)\n",
                static_cast<long long>(internetRun.events), static_cast<long long>(internetRun.chunks), WORLD_OBJECTS,
                JOIN_FRAMES / 30);
    std::printf("  Internet: %.0f B/s per player (sent + received), %.3f of the %.0f B/s budget\n", internetRate,
                internetRate / BUDGET, BUDGET);
    std::printf("  LAN baseline: %.0f B/s per player, %.3f of the budget; the Internet form is %.3f of it\n",
                lanRate, lanRate / BUDGET, internetRate / lanRate);
    return ReportVerdict("netplay_bench", internetRate / BUDGET <= 1.0);
}
