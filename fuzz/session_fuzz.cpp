// session_fuzz.cpp -- fuzz target: what a remote player's objects carry into their readers. The
// first byte chooses the reader, the rest is its payload: 0 the info block (the first 20 bytes,
// zero-padded), 1 the name object's payload, 2 a player-state delta, 3 a delta through the delta
// queue, 4 the delta decoder alone, 5 the packed orientation of a position object (the first 7
// bytes, zero-padded), 6 a shot record (its first byte: 1 the full form, else the short one), 7 a
// world-state chunk from the player asked (marked and addressed to the local player). The remote
// player stays inside its checked ranges, the queue keeps whole records, the arena queue at most 8.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/netshots.h"
#include "multiplayer/session.h"
#include "player/player.h"
#include "world/objects.h"
#include "world/worldstate.h"

namespace {

struct Fixture {
    std::unique_ptr<NetSessionState> state = std::make_unique<NetSessionState>();
    std::vector<PlayerRecord> records = std::vector<PlayerRecord>(4);
    PlayersManager players{};
    PlayerRecord localRecord{};
    NetPlayer* remote = nullptr;

    Fixture()
    {
        NetSessionState* const program = g_Net;
        g_Net = state.get();
        const size_t prev = offsetof(PlayerRecord, links) + offsetof(ListLinks, prev);
        const size_t next = offsetof(PlayerRecord, links) + offsetof(ListLinks, next);
        ListInit(&players.inactive, prev, next);
        ListInit(&players.active, prev, next);
        ListInit(&players.parked, prev, next);
        ListInit(&players.corpses, prev, next);
        for (PlayerRecord& r : records) {
            ListPushTail(&players.inactive, &r);
        }
        state->players = &players;
        NetPlayerPoolInit(&state->pool);
        auto* local = static_cast<NetPlayer*>(state->pool.freeList.head);
        ListRemove(&state->pool.freeList, local);
        ListPushTail(&state->pool.localList, local);
        local->player = &localRecord;
        g_NetGame.levelCount = 4;
        InitPacket();
        g_Net = program;
    }

    NetPlayer* Remote()
    {
        if (remote == nullptr) {
            const uint8_t info[NET_INFO_SIZE] = {};
            remote = NetAddRemotePlayer(&state->pool, 9, 9, info, 1);
            FuzzCheck(remote != nullptr);
        }
        return remote;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static Fixture fixture;
    // The readers work on the fixture's session; the program's own is put back afterwards.
    NetSessionState* const program = g_Net;
    // The level's clock and end are the program's too: a chunk or a message may end the level.
    const NetLevelState level = g_NetLevel;
    const int32_t levelOver = g_NetLevelOver;
    // No world is loaded here: a chunk naming another level starts it without loading anything,
    // and the level change a restarted player may ask for is the program's to forget.
    const int32_t stage = g_WorldState.stage;
    const int32_t transition[3] = {g_WorldState.transitionState, g_WorldState.transitionKind,
                                   g_WorldState.requestedLevelId};
    g_WorldState.stage = 0;
    g_Net = fixture.state.get();
    NetPlayer* p = fixture.Remote();
    const uint8_t* payload = data + 1;
    const int32_t length = static_cast<int32_t>(size - 1);
    switch (data[0] % 9) {
    case 0: {
        uint8_t block[NET_INFO_SIZE] = {};
        std::memcpy(block, payload, std::min<size_t>(size - 1, NET_INFO_SIZE));
        NetApplyInfoBlock(p, block);
        FuzzCheck(p->info.character < 12);
        FuzzCheck((p->info.team & 0x7F) <= 8);
        FuzzCheck(p->info.colour >= -1 && p->info.colour <= 8);
        FuzzCheck(p->info.levelIndex < 4);
        break;
    }
    case 1:
        NetTakeName(p->name, payload, length);
        FuzzCheck(std::strlen(p->name) <= 16);
        break;
    case 2:
        ApplyPlayerDelta(p, payload, length, 3);
        break;
    case 4: {
        static DecodedDelta d;
        if (DecodePlayerDelta(payload, length, &d, nullptr) == 1) {
            FuzzCheck(d.maskBytes >= 2 && d.maskBytes <= 6 && d.maskBytes <= length);
            FuzzCheck(d.word[21] < 37 && d.word[24] < WEAPON_COUNT && d.word[27] < WEAPON_COUNT);
            FuzzCheck(d.noteCount >= 0 && d.noteCount <= NET_HIT_NOTES);
            for (int32_t bit = 31; bit <= 38; ++bit) {
                FuzzCheck(std::isfinite(d.value[bit]));
            }
        }
        break;
    }
    case 5: {
        uint8_t packed[NET_PACKED_ORIENTATION] = {};
        std::memcpy(packed, payload, std::min<size_t>(size - 1, NET_PACKED_ORIENTATION));
        if (p->player != nullptr) {
            ApplyPlayerRealState(p->player, packed);
            FuzzCheck(p->player->state >= 0 && p->player->state < 37);
            FuzzCheck(p->player->pendingWeapon < WEAPON_COUNT);
        }
        break;
    }
    case 6: {
        if (length < 5) {
            break;
        }
        uint8_t shot[NET_SHOT_RECORD];
        int32_t target = 0;
        const bool full = payload[0] == 1;
        const int32_t n = length - 1;
        const int32_t need = full ? (payload[4] != 0 ? 40 : 32) : 4;
        if (n >= need && NetShotRead(payload + 1, n, full, shot, &target)) {
            for (int32_t at = 4; at < NET_SHOT_RECORD; at += 4) {
                float v;
                std::memcpy(&v, shot + at, 4);
                FuzzCheck(std::isfinite(v));
            }
        }
        break;
    }
    case 7: {
        // A few world objects without a class, both flags, and a request waiting for the chunk.
        static ObjectHeader objects[3] = {};
        static SimpleInstance flags[2] = {};
        NetSessionState& s = *g_Net;
        NetPlayer* local = NetLocalPlayer();
        const int32_t open = g_NetSessionOpen;
        g_NetSessionOpen = 1;
        WorldObjectsReset();
        for (ObjectHeader& o : objects) WorldObjectRegister(&o, nullptr, 10);
        g_NetSessionOpen = open;
        for (int32_t t = 0; t < 2; ++t) {
            flags[t].header.objectClass = OBJECT_SIMPLE;
            g_CtfFlags[t].flag = &flags[t].header;
        }
        local->playerId = 5;
        s.worldStateRequested = 1;
        s.worldStateDone = 0;
        s.requestAsked = static_cast<int32_t>(p->playerId);
        std::vector<uint8_t> chunk(payload, payload + length);
        if (chunk.size() >= 4) {
            chunk[0] = chunk[1] = 0xFF;
            chunk[2] = 5;
            chunk[3] = 0;
        }
        const int32_t level = g_NetGame.levelIndex;
        ReadWorldStateChunk(chunk.data(), static_cast<int32_t>(chunk.size()), 1, 0, p);
        FuzzCheck(g_NetGame.levelIndex >= 0 && g_NetGame.levelIndex < g_NetGame.levelCount);
        g_NetGame.levelIndex = level;
        FuzzCheck(g_NetArena.count >= 0 && g_NetArena.count <= ARENA_QUEUE_SIZE);
        FuzzCheck(g_NetArena.pendingLoser >= -1 && g_NetArena.pendingLoser < std::max(g_NetArena.count, 1));
        FuzzCheck(WorldObjectCount() == 3);
        for (const SimpleInstance& f : flags) {
            for (float v : f.header.position) FuzzCheck(std::isfinite(v));
        }
        break;
    }
    case 8: {
        static uint16_t time = 0;
        const int32_t points = p->info.points;
        ApplyEventMessage(p, payload, length, ++time, 0);
        FuzzCheck(p->info.points >= points);
        FuzzCheck(MessageLogCount() >= 0);
        break;
    }
    default: {
        NetSessionState& s = *g_Net;
        if (NetQueueDelta(p, 4, payload, length) == 1) {
            FuzzCheck(s.queueWrite > 0 && s.queueWrite <= NET_DELTA_QUEUE_SIZE);
        }
        NetReceivePlayerDeltas();
        FuzzCheck(s.queueRead == s.queueWrite);
        break;
    }
    }
    g_Net = program;
    g_NetLevel = level;
    g_NetLevelOver = levelOver;
    g_WorldState.stage = stage;
    g_WorldState.transitionState = transition[0];
    g_WorldState.transitionKind = transition[1];
    g_WorldState.requestedLevelId = transition[2];
    return 0;
}
