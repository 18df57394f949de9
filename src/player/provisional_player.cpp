// provisional_player.cpp -- the HUD, climbable, model and network calls of the
// player's creation, tick and movement, standing in until those land.
#include "player/provisional_player.h"

#include "base/standin.h"
#include "player/player.h"
#include "world/world.h"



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

