// provisional_shots.cpp -- the network shot replay the player's firing asks for, standing in
// until the session layer lands: every shot is spawned, and each call is noted.
#include "base/standin.h"
#include "multiplayer/multiplayer.h"

namespace {
int32_t s_ShotAnswer = 1;
} // namespace

int32_t NetSyncWeaponShot(PlayerRecord* /*player*/, int32_t projectile, float* /*origin*/, float* /*orientation*/,
                          ActorRecord** /*target*/)
{
    StandInNote("NetSyncWeaponShot", projectile);
    return s_ShotAnswer;
}

void NetSyncWeaponShotStandInSet(int32_t answer) { s_ShotAnswer = answer; }

void NetShotRandomRestore() { StandInNote("NetShotRandomRestore", 0); }

void NetMarkShotToReport(PlayerRecord* /*player*/) { StandInNote("NetShotToReport", 0); }
