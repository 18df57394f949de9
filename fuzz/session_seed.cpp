// session_seed.cpp -- seeds of session_fuzz: an info block, a name and the delta a local player
// sends.
#include <cstring>
#include <memory>

#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "player/player.h"
#include "seeds.h"

SEED_ROUTINE(SessionSeeds)
{
    datagen::Bytes info(NET_INFO_SIZE, 0);
    info[12] = 2;    // team
    info[14] = 3;    // character
    seeds.Put("session_fuzz", "info", info, 0);
    const char name[] = "Wanderer";
    seeds.Put("session_fuzz", "name", datagen::Bytes(name, name + sizeof name), 1);
    auto local = std::make_unique<NetPlayer>();
    PlayerRecord record{};
    record.body.header.position[0] = 12.5f;
    record.forwardSpeed = 3.0f;
    record.input.held = 0x2009;
    local->player = &record;
    uint8_t delta[220] = {};
    InitPacket();
    const int32_t size = BuildPlayerDelta(local.get(), delta);
    seeds.Put("session_fuzz", "delta", datagen::Bytes(delta, delta + size), 2);
    seeds.Put("session_fuzz", "queued", datagen::Bytes(delta, delta + size), 3);
    seeds.Put("session_fuzz", "decoded", datagen::Bytes(delta, delta + size), 4);
    const uint8_t packed[7] = {3, 0, 0x20, 0x4E, 40, 0x82, 5};
    seeds.Put("session_fuzz", "orientation", datagen::Bytes(packed, packed + 7), 5);
    // A full shot record with scales (40 bytes) and a short drill shot with its target.
    datagen::Bytes full(1 + 40, 0);
    full[0] = 1;
    full[1 + 2] = 9;
    full[1 + 3] = 1;
    const float one = 1.0f;
    for (int32_t at = 1 + 4; at < 1 + 40; at += 4) std::memcpy(&full[static_cast<size_t>(at)], &one, 4);
    seeds.Put("session_fuzz", "shot", full, 6);
    // An event message: points, a kill with no dropped weapon and a chat line to everybody.
    const uint8_t event[] = {0x28, 0x10, 40, 0, 5, 0, 0xFF, 0xFF, 1, 0xFF, 0xFF, 0xFF, 'h', 'i', 0};
    seeds.Put("session_fuzz", "event", datagen::Bytes(event, event + sizeof event), 8);
    const uint8_t drill[7] = {0, 0x10, 0x00, 11, 0, 0xBC, 0x02};
    seeds.Put("session_fuzz", "drill", datagen::Bytes(drill, drill + 7), 6);
    // A world-state chunk: an arena queue of two, the red flag dropped, two entries, the end.
    const uint32_t words[] = {253u << 24 | 2u, 0x00010002u, 0x12340100u, 800u, 900u, 254u << 24 | 1u,
                              0x00000006u, 0x42C80000u, 0x41200000u, 0xC2480000u, 0x00000002u, 0x01000001u,
                              0xFFFFFFFFu};
    datagen::Bytes chunk = {0xFF, 0xFF, 5, 0, 0, 0, 3, 0};
    for (uint32_t w : words) {
        for (int32_t k = 0; k < 4; ++k) chunk.push_back(static_cast<uint8_t>(w >> (8 * k)));
    }
    seeds.Put("session_fuzz", "world_state", chunk, 7);
}
