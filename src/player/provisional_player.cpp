// provisional_player.cpp -- the weapon, HUD, climbable, model and network calls of the
// player's creation, tick and movement, standing in until those land.
#include "player/provisional_player.h"

#include "base/standin.h"
#include "player/player.h"
#include "world/world.h"

void WeaponActorEnterState(PlayerRecord* /*player*/, int32_t state) { StandInNote("WeaponActorState", state); }
void WeaponActorSwitch(PlayerRecord* player) { StandInNote("WeaponActorSwitch", player->pendingWeapon); }
void WeaponActorInstallList(PlayerRecord* player) { StandInNote("WeaponActorInstallList", player->pendingWeapon); }
void PlayerUpdateScope(PlayerRecord* player) { StandInNote("PlayerUpdateScope", player->slot); }
void PlayerWeaponWaterSwap(PlayerRecord* player) { StandInNote("PlayerWeaponWaterSwap", player->slot); }
void PlayerUpdateWheel(PlayerRecord* player) { StandInNote("PlayerUpdateWheel", player->slot); }
void PlayerUpdateAim(PlayerRecord* player) { StandInNote("PlayerUpdateAim", player->slot); }

const int32_t* PlayerPanelScript(int32_t /*panel*/) { return nullptr; }

void PlayerDrawBodySplit(ActorRecord* /*object*/, ActorAI* /*ai*/, void* /*view*/) { StandInNote("PlayerDrawBodySplit", 0); }
void PlayerDrawBodyNet(ActorRecord* /*object*/, ActorAI* /*ai*/, void* /*view*/) { StandInNote("PlayerDrawBodyNet", 0); }

void ViewCameraWords(const ViewRecord* /*view*/, int32_t out[4])
{
    for (int32_t i = 0; i < 4; ++i) out[i] = 0;
}

int32_t PlayerCharacterModel(int32_t /*modelIndex*/) { return BODY_MODEL_SINGLE_PLAYER; }

void ActorChangeTypeKeepAnim(ActorRecord* actor, int32_t typeId)
{
    if (actor->typeId == typeId) return;
    StandInNote("ActorChangeType", typeId);
    actor->typeId = static_cast<int16_t>(typeId);
}

int32_t NetArenaState() { return 0; }
int32_t NetArenaForcedWeapon() { return -1; }
void ApplyPendingPush(PlayerRecord* /*player*/) {}
