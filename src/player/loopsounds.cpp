// loopsounds.cpp -- the player's two looping-sound slots: weapons that hum, charge or burn start
// their loops here, and the player code stops them on death, warps, level ends and game end.
#include "player/player.h"
#include "player/views.h"

#include "audio/soundengine.h"
#include "game/gamestate.h"
#include "world/world.h"

namespace {

// The point a slot's loop follows: the view's eye, else the weapon actor (slot 0) or the body.
const float* SlotPosition(PlayerRecord* player, int32_t slot)
{
    if (const float* eye = ViewEyePoint(player->view)) return eye;
    return slot == 0 ? player->weaponActor.header.position : player->body.header.position;
}

void Start(PlayerRecord* player, int32_t slot, int32_t sound)
{
    if (LevelChangePending(&g_WorldState) != 0 || g_GameState.paused != 0) return;
    SoundLoopStop(GetSoundLoops(), player->loopSounds[slot]);
    // The loop follows the slot's point; it is no owner's (no uniqueness key).
    const float* at = SlotPosition(player, slot);
    player->loopSounds[slot] = SoundLoopStart(GetSoundLoops(), sound, at, at, -1);
}

void Stop(PlayerRecord* player, int32_t slot)
{
    SoundLoopStop(GetSoundLoops(), player->loopSounds[slot]);
    player->loopSounds[slot] = nullptr;
}

} // namespace

void PlayerLoopSoundStart0(PlayerRecord* player, int32_t sound) { Start(player, 0, sound); }
void PlayerLoopSoundStart1(PlayerRecord* player, int32_t sound) { Start(player, 1, sound); }
void PlayerLoopSoundStop0(PlayerRecord* player) { Stop(player, 0); }
void PlayerLoopSoundStop1(PlayerRecord* player) { Stop(player, 1); }

void PlayerStopLoopSounds(PlayerRecord* player)
{
    Stop(player, 0);
    Stop(player, 1);
}
