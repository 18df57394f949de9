// netpeer_seed.cpp -- seeds of netpeer_fuzz: event messages as the game and the scripted peers
// send them (a kill, a chat line with the numbered trailer, the points of the flag form, a level
// change, taunts and pickups, a world-state chunk).
#include "seeds.h"

SEED_ROUTINE(NetPeerEventSeeds)
{
    seeds.Put("netpeer_fuzz", "kill", {0x20, 0, 5, 0, 7, 0, 1, 255});
    seeds.Put("netpeer_fuzz", "chat_numbered", {0, 0x10, 0xFF, 0xFF, 'h', 'i', 0, 0xE7, 42, 9, 0, 0, 0});
    seeds.Put("netpeer_fuzz", "flag_points", {0x28, 0, 0xFF, 0xFF, 1, 0, 2, 0, 3, 0, 4, 0, 3, 0, 7, 0, 1, 255});
    seeds.Put("netpeer_fuzz", "level_taunt", {0x50, 0, 12, 0, 0xFF, 0xFF, 3, 0x20, 0x4E, 1, 0});
    seeds.Put("netpeer_fuzz", "flag_pickups",
              {0x00, 0x0E, 6, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 7, 0, 4});
    seeds.Put("netpeer_fuzz", "world_arena", {0x82, 0x01, 0, 1, 1, 2, 3, 4, 1, 0, 5, 0, 9, 0, 0, 0, 1, 0, 2, 0, 3, 0});
    seeds.Put("netpeer_fuzz", "chunk", {0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF});
}
