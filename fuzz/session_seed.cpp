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
}
