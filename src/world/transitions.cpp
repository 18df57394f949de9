// transitions.cpp -- level changes: the request, the fade out, the load of the level whose warp
// destination matches the key, the player state kept over the change, and the fade in.
#include <cstring>

#include "audio/audio.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "world/levelparse.h"
#include "world/world.h"
#include "world/worldhooks.h"

const FadeRow g_FadeTable[FADE_KINDS] = {
    {0.0f, 0, 0, 0},     // no fade drawn
    {1.5f, 0, 0, 0},     // black
    {15.0f, 0, 0, 255},  // blue
    {7.5f, 0, 0, 0},     // black
};

namespace {

constexpr uint32_t KEPT_CLIMBING = 0x8000;
constexpr int32_t CLIMBABLE_TYPE_ID = 310;
constexpr float CHEAT_MESSAGE_SECONDS = 4.0f;

// Loads what the requested id names: a slot (~slot), else the level of one of the key's warp
// destinations (the slot equal to the key when there is none).
void LoadRequestedLevel(WorldState* w)
{
    const int32_t id = w->requestedLevelId;
    int32_t slot = 0;
    if (id < 0) {
        slot = ~id;
        w->warpPending = 0;
    } else {
        uint8_t dest[WARP_DEST_SIZE] = {};
        w->warpPending = PickWarpDests(w, -1, id, dest, 1);
        if (w->warpPending) {
            std::memcpy(w->warpDest, dest, sizeof w->warpDest);
            slot = ReadU16(dest + 16);
        } else {
            if (!(w->eventFaults & 0x80000000u)) WorldReport("No warp destination for %d", id);
            w->eventFaults |= 0x80000000u;
            slot = id;
        }
    }
    w->warpKey = id;
    // The first player's weapon, health and state (a ridden climbable among them) outlast the load.
    if (PlayerRecord* player = g_WorldHooks.firstPlayer()) g_WorldHooks.playerKeepState(player);
    LoadLevel(w, slot, w->warpPending);
    WorldReport("Level change to slot %d, key %d: stage %d", w->currentLevelSlot, id, w->stage);
}

// The first player's state kept over the change comes back; a climbing player takes hold of the
// level's first climbable again.
void RestoreKeptPlayer(WorldState* w)
{
    PlayerRecord* player = g_WorldHooks.firstPlayer();
    uint32_t flags = 0;
    if (!player || !g_WorldHooks.playerRestoreKeptState(player, &flags) || !(flags & KEPT_CLIMBING)) return;
    for (int32_t i = 0; i < w->actorCount; ++i) {
        ActorRecord* a = &w->levelActors[i];
        if (a->typeId != CLIMBABLE_TYPE_ID) continue;
        // The climbable stands as the object the body touched; the player's previous flags are
        // cleared so that the mount is taken again.
        const PlayerParts parts = g_WorldHooks.playerParts(player);
        *parts.previousStateFlags = 0;
        *parts.stateFlags &= ~g_WorldHooks.ridingFlag;
        g_WorldHooks.playerTryClimb(player, &a->header);
        return;
    }
}

void AnnounceNewCheats(WorldState* w)
{
    const uint32_t mask = *g_WorldHooks.activeCheats;
    if (mask == w->cheatMaskAtLoad || !g_WorldHooks.gameplayMode() || g_DemoPlaying) return;
    g_WorldHooks.viewShowMessageKeyed(g_WorldHooks.builtInView(), "new cheat enabled", 0, CHEAT_MESSAGE_SECONDS);
    w->cheatMaskAtLoad = mask;
}

} // namespace

void RequestLevelChange(WorldState* world, int32_t id, int32_t kind)
{
    if (kind < 0 || kind >= FADE_KINDS) kind = 0;
    world->requestedLevelId = id;
    world->transitionKind = kind;
    world->transitionState = 1;
    if (kind == 2 && id != LEVEL_ENDING_ID) SoundPlay(WARP_SOUND);
}

int32_t LevelChangePending(const WorldState* world)
{
    return world->transitionState != 0 ? 1 : 0;
}

void LevelTransitionTick(WorldState* w)
{
    const int32_t kind = w->transitionKind >= 0 && w->transitionKind < FADE_KINDS ? w->transitionKind : 0;
    const float time = g_FadeTable[kind].time;
    if (w->transitionState == 1) {
        if (w->transitionFadeTime != time) {
            w->transitionFadeTime += g_FrameTicks;
            if (w->transitionFadeTime > time) w->transitionFadeTime = time;
        }
        if (w->transitionFadeTime != time) return;
        if (g_WorldHooks.netWarpPending()) {
            w->transitionFadeTime = 0.0f;
            w->transitionState = 0;
            g_WorldHooks.netApplyWarpAfterLoad();
            return;
        }
        CinemaForgetPlayerPlace();
        if (w->requestedLevelId == LEVEL_ENDING_ID) {
            CinemaHoldAtEnd();
            CinemaStart(ENDING_CINEMA);
        }
        w->transitionState = kind != 0 ? 2 : 0;
        if (w->transitionState == 0) w->transitionFadeTime = 0.0f;
        LoadRequestedLevel(w);
        RestoreKeptPlayer(w);
        AnnounceNewCheats(w);
    } else if (w->transitionState == 2) {
        if (w->transitionFadeTime != 0.0f) {
            w->transitionFadeTime -= g_FrameTicks;
            if (w->transitionFadeTime < 0.0f) w->transitionFadeTime = 0.0f;
        }
        if (w->transitionFadeTime == 0.0f) w->transitionState = 0;
    }
}
