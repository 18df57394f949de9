// session_fuzz.cpp -- fuzz target: what a remote player's objects carry into their readers. The
// first byte chooses the reader, the rest is its payload: 0 the info block (the first 20 bytes,
// zero-padded), 1 the name object's payload, 2 a player-state delta, 3 a delta through the delta
// queue, 4 the delta decoder alone, 5 the packed orientation of a position object (the first 7
// bytes, zero-padded), 6 a shot record (its first byte: 1 the full form, else the short one). The
// remote player stays inside its checked ranges and the queue keeps whole records.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/netshots.h"
#include "multiplayer/session.h"
#include "player/player.h"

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
    g_Net = fixture.state.get();
    NetPlayer* p = fixture.Remote();
    const uint8_t* payload = data + 1;
    const int32_t length = static_cast<int32_t>(size - 1);
    switch (data[0] % 8) {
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
    return 0;
}
