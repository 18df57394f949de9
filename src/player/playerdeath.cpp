// playerdeath.cpp -- the death states with their cut-scenes, lives and the return to a level, the
// end states of a match, and warps between levels with the hub and arena redirection.
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "menus/flowpages.h"
#include "menus/menus.h"
#include "menus/missionpages.h"
#include "multiplayer/multiplayer.h"
#include "player/damage.h"
#include "player/player.h"
#include "player/playermove.h"
#include "player/views.h"
#include "player/weapons.h"
#include "player/netcalls.h"
#include "world/levelparse.h"
#include "world/world.h"

namespace {

constexpr uint32_t REGION_NO_DEATH_CINEMA = 0x1000000;   // RegionInfo word at byte 68
constexpr uint32_t REGION_FEW_DEATH_CINEMAS = 0x80000;
constexpr int32_t DEATH_CINEMA_CROUCHED = 12;
constexpr int32_t DEATH_CINEMA_DROWNED = 50;
constexpr int32_t DEATH_CINEMA_LAST = 80;
constexpr int32_t DEATH_SCALE_TYPE_WORD = 3141;
constexpr float FALL_SPEED = 307.2f;
constexpr float DEATH_ROLL = 1.309f;
constexpr float LOSE_LIFE_AFTER = 37.5f;
constexpr float GAME_OVER_TICKS = 75.0f;
constexpr int32_t WARP_DESTS = 32;

// The player whose death cut-scene plays (there is one player when death cut-scenes play).
PlayerRecord* s_CinemaPlayer = nullptr;

bool Network() { return g_NetSessionOpen != 0; }
bool SinglePlayer() { return !SplitScreen() && !Network(); }
bool IsChosen(const PlayerRecord* p) { return p->control != nullptr && p->control->chosen == 1; }

void StopMotion(ActorRecord* body)
{
    body->velocity[0] = body->velocity[1] = body->velocity[2] = 0.0f;
}

int32_t TransitionKind() { return g_Players.active.count <= 1 ? 0 : 2; }

// The record's place: x, y, z, yaw, level slot, region index.
void PlaceAt(PlayerRecord* p, const uint8_t* dest)
{
    CollisionRegion* region = RegionByIndex(&g_WorldState, ReadI16(dest + 18));
    for (ActorRecord* a : {&p->body, &p->weaponActor}) {
        for (int32_t i = 0; i < 3; ++i) a->header.position[i] = ReadF32(dest + 4 * i);
        a->yaw = ReadF32(dest + 12);
        a->header.region = region;
    }
    PlayerResetForLevel(p);
}

bool MissionDone(int32_t hub) { return MissionObjectivesDone(hub) != 0; }

// An arena leads back to its hub until the hub's objectives are done, then on by progress.
int32_t ArenaRedirect(PlayerRecord* p, int32_t id)
{
    struct Arena {
        int32_t id, hub, word, done;
    };
    static constexpr Arena SIMPLE[] = {{7100, 1, 0, 1999}, {7200, 2, 1, 2999}, {7300, 3, 2, 3999}, {7601, 6, 7, 6999}};
    for (const Arena& a : SIMPLE) {
        if (id != a.id) continue;
        if (!MissionDone(a.hub)) {
            p->missionStatusDue = 1;
            return a.hub * 1000;
        }
        return p->worldFlags[a.word] != 0 ? a.done : id;
    }
    struct TwoStep {
        int32_t id, hub, first, second, middle, done;
    };
    static constexpr TwoStep STEPS[] = {{7400, 4, 3, 5, 7401, 4999}, {7500, 5, 4, 6, 7501, 5999}};
    for (const TwoStep& a : STEPS) {
        if (id != a.id) continue;
        if (!MissionDone(a.hub)) {
            p->missionStatusDue = 1;
            return a.hub * 1000;
        }
        if (p->worldFlags[a.first] == 0) return id;
        return p->worldFlags[a.second] == 0 ? a.middle : a.done;
    }
    return id;
}

int32_t HubNumber(int32_t id)
{
    return id >= 1000 && id <= 6000 && id % 1000 == 0 ? id / 1000 : 0;
}

float SumOfDistances(const uint8_t* dest)
{
    float sum = 0.0f;
    for (auto* q = static_cast<PlayerRecord*>(g_Players.active.head); q != nullptr;
         q = static_cast<PlayerRecord*>(q->links.next)) {
        if (q->view == nullptr) continue;
        float d2 = 0.0f;
        for (int32_t i = 0; i < 3; ++i) {
            const float d = ReadF32(dest + 4 * i) - q->body.header.position[i];
            d2 += d * d;
        }
        sum += std::sqrt(d2);
    }
    return sum;
}

} // namespace

// ---- Death states -------------------------------------------------------------------------------
void PlayerStartScriptedAnim(PlayerRecord* player, ActorRecord* body, int32_t cutScene)
{
    PlayerRecord* p = player;
    // The death cut-scene plays only for a lone player, not riding, off the arenas, for a death other
    // than the crouched one, where the region allows it (some regions allow only the plain deaths').
    const RegionInfo* info = body->header.region != nullptr ? RegionInfoOf(&g_WorldState, body->header.region) : nullptr;
    const uint32_t group = info != nullptr ? info->groupFlags : 0;
    const bool riding = p->mount != nullptr || (p->previousStateFlags & PSTATE_RIDING) != 0;
    bool use = g_ArenaLevel == 0 && !riding && g_Players.active.count < 2 && cutScene != DEATH_CINEMA_CROUCHED &&
               !(group & REGION_NO_DEATH_CINEMA);
    if ((group & REGION_FEW_DEATH_CINEMAS) && cutScene != 20 && cutScene != 30 && cutScene != 40) use = false;
    p->deathCinema = use ? 1 : 0;
    // The death scale is set before the cut-scene starts, as its end routine may run at once.
    if (const TypeAttributes* a = FindTypeAttributes(&g_WorldState, -1, DEATH_SCALE_TYPE_WORD))
        for (int32_t i = 0; i < 3; ++i) body->scale[i] = AttrFloat(a, ATTR_SCALE + 4 * i);
    // The cut-scene takes the scenery away until it ends; a drowning keeps the under-water colour.
    if (!use) return;
    if (cutScene == DEATH_CINEMA_DROWNED) ViewsKeepUnderWaterColour(1);
    g_WorldState.sceneryWord = 0;
    s_CinemaPlayer = p;
    CinemaStartWithCallbacks(cutScene, DeathCinemaEnded, nullptr);
}

void DeathStateUpdate(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    if (p->state == PLAYER_STATE_DEATH_BOTTOMLESS && !Network()) body->velocity[1] = -FALL_SPEED;
    if (p->deathCinema != 0) return;
    if (!(p->stateFlags & PSTATE_RIDING)) EaseToward(&p->rollOffset, DEATH_ROLL, 0.25f);
    if (Network()) EaseToward(&p->lookPitch, 0.0f, 0.25f);
    if (p->stateTime >= LOSE_LIFE_AFTER) PlayerLoseLife(p);
}

void DeathCinemaEnded()
{
    PlayerRecord* p = s_CinemaPlayer != nullptr ? s_CinemaPlayer : PlayersFirst(&g_Players);
    s_CinemaPlayer = nullptr;
    if (p != nullptr) {
        if (p->lives == 1) PlayerLoseLife(p);
        else PlayerSetState(p, &p->body, PLAYER_STATE_DEATH_CINEMA_80);
    }
    g_WorldState.sceneryWord = 1;
    ViewsKeepUnderWaterColour(0);
}

void DeathCinemaEnter(PlayerRecord* player, ActorRecord* /*body*/)
{
    s_CinemaPlayer = player;
    CinemaStartWithCallbacks(DEATH_CINEMA_LAST, DeathCinema80Ended, nullptr);
}

void DeathCinema80Ended()
{
    PlayerRecord* p = s_CinemaPlayer != nullptr ? s_CinemaPlayer : PlayersFirst(&g_Players);
    s_CinemaPlayer = nullptr;
    if (p != nullptr) PlayerLoseLife(p);
}

// ---- Lives --------------------------------------------------------------------------------------
void PlayerLoseLife(PlayerRecord* player)
{
    PlayerRecord* p = player;
    ActorRecord* body = &p->body;
    // A lone player changes level at once, more players through the split-screen transition.
    const int32_t kind = TransitionKind();
    // A network player is out of lives and waits for the session's respawn.
    if (Network()) {
        PlayerSetState(p, body, PLAYER_STATE_OUT_OF_LIVES);
        return;
    }
    // One life a death, however often the death state asks; the infinite-lives cheat keeps it.
    if (p->lifeTaken == 0) {
        p->lifeTaken = 1;
        const bool kept = SinglePlayer() && (g_GameState.settings.activeCheats & CHEAT_INFINITE_LIVES) != 0;
        if (!kept && p->lives > 0) p->lives = static_cast<int16_t>(p->lives - 1);
    }
    // With lives left the player goes back to its level and starts afresh.
    if (p->lives > 0) {
        PlayerWarpToLevel(p, p->levelId, kind, 1);
        PlayerResetVitals(p);
        return;
    }
    // Out of lives: a split-screen player other than the chosen one lies until its death animation ends.
    if (SplitScreen() && !IsChosen(p) && body->player.ended == 0) return;
    PlayerSetState(p, body, PLAYER_STATE_OUT_OF_LIVES);
}

void PlayerRestart(PlayerRecord* player)
{
    PlayerRecord* p = player;
    p->lives = SplitScreen() ? 1 : 3;
    PlayerResetVitals(p);
    p->sittingOut = 0;
    if (!Network()) {
        PlayerWarpToLevel(p, p->levelId, TransitionKind(), 1);
        return;
    }
    if (NetGameEnded() == 0) NetClearTeamWait();
    g_FallCamera.set = 0;
    PlayerRespawn(p);
}

void PlayerRespawnAfterDeath(PlayerRecord* player, int32_t character)
{
    PlayerRecord* p = player;
    if (p->control != nullptr) p->control->active = 1;
    PlayerInitForMode(p, character, 1);
    WeaponActorEnterState(p, 2);
    if (!Network()) PlayerWarpToLevel(p, g_GameState.levelArgument, 0, 1);
}

// ---- End states ---------------------------------------------------------------------------------
void OutOfLivesEnter(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    StopMotion(body);
    PlayerStopLoopSounds(p);
    const int32_t index = static_cast<int32_t>(PlayerIndex(&g_Players, p));
    if (Network()) {
        if (PlayerIsRemote(p) == 0) NetOnLocalPlayerDeath(p);
    } else if (SplitScreen()) {
        OpenRoundStatsPage(index);
    } else if (p->lives > 0) {
        OpenContinuePage(index);
    } else {
        ShowGameOverNotice(index);
    }
}

// A lone player out of lives has one way on: the "continue ?" page or the game-over notice, which
// lead to play or to the title. Should neither be open while the game is not on its way to another
// mode (the page could not be made, or something closed it), it opens again.
void OutOfLivesUpdate(PlayerRecord* player, ActorRecord* /*body*/)
{
    PlayerRecord* p = player;
    if (Network() || SplitScreen() || g_GameState.fadeState == 2) return;
    if (g_MenuPages.header.count > 0) return;
    const int32_t index = static_cast<int32_t>(PlayerIndex(&g_Players, p));
    PlayersReport("Player %d: out of lives with no page open; it opens again", index);
    if (p->lives > 0) {
        OpenContinuePage(index);
    } else {
        ShowGameOverNotice(index);
    }
}

void StatsPageEnter(PlayerRecord* player, ActorRecord* /*body*/)
{
    PlayerRecord* p = player;
    p->daze = 0.0f;
    PlayerStopLoopSounds(p);
    if (SplitScreen()) OpenFinalStatsPage(static_cast<int32_t>(PlayerIndex(&g_Players, p)));
}

void FinalScoreEnter(PlayerRecord* player, ActorRecord* /*body*/)
{
    player->daze = 0.0f;
    if (player == PlayersFirst(&g_Players)) OpenFinalScorePage(static_cast<int32_t>(PlayerIndex(&g_Players, player)));
}

void GameOverEnter(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    p->gameOverTime = 0.0f;
    PlayerStopLoopSounds(p);
    StopMotion(body);
    p->daze = 0.0f;
    p->animKey = 1;
}

void GameOverUpdate(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    StopMotion(body);
    p->gameOverTime += g_FrameTicks;
    const bool first = g_GameState.match.gameOver != 0;
    const bool second = g_GameState.match.teamGameOver != 0;
    if (p->gameOverTime < GAME_OVER_TICKS && !(first && second)) return;
    PlayerSetState(p, body, second && !first ? PLAYER_STATE_FINAL_SCORE : PLAYER_STATE_STATS_PAGE);
}

// ---- Warps --------------------------------------------------------------------------------------
int32_t PlayerWarpRedirect(PlayerRecord* player, int32_t levelId, int32_t respawn)
{
    PlayerRecord* p = player;
    int32_t id = levelId;
    // The hubs mark their entry and the mission status due; the arenas lead back to their hub until
    // it is done (a respawn on an arena level only moves the arena's second half).
    const bool arenaRespawn = g_ArenaLevel != 0 && respawn != 0;
    if (!arenaRespawn) {
        if (const int32_t hub = HubNumber(id)) {
            p->hubEntered = 1;
            if (!MissionDone(hub)) p->missionStatusDue = 1;
        }
        id = ArenaRedirect(p, id);
    } else if (id == 7401) {
        id = 4666;
    }
    // A respawn shows no mission status and does not count as entering the hub.
    if (respawn != 0) {
        p->missionStatusDue = 0;
        p->hubEntered = 0;
    }
    // The hub reached counts as visited.
    if (const int32_t hub = HubNumber(id)) p->visitedHubs |= 1u << (hub - 1);
    return id;
}

void PlayerWarpToLevel(PlayerRecord* player, int32_t levelId, int32_t kind, int32_t respawn)
{
    PlayerRecord* p = player;
    // A warp stops the loop sounds and the rumble.
    PlayerStopLoopSounds(p);
    if (p->input.pad != nullptr) PadStopRumble(p->input.pad);
    // The hubs' and arenas' redirection.
    const int32_t id = PlayerWarpRedirect(p, levelId, respawn);
    uint8_t dests[WARP_DESTS * WARP_DEST_SIZE];
    // Split-screen games: the destination farthest from everyone on the loaded level.
    if (SplitScreen()) {
        const int32_t n = PickWarpDests(&g_WorldState, g_WorldState.currentLevelSlot, id, dests, WARP_DESTS);
        if (n > 0) {
            int32_t best = 0;
            float bestSum = -1.0f;
            for (int32_t i = 0; i < n; ++i) {
                const float sum = SumOfDistances(dests + i * WARP_DEST_SIZE);
                if (sum >= bestSum) {
                    bestSum = sum;
                    best = i;
                }
            }
            PlaceAt(p, dests + best * WARP_DEST_SIZE);
            return;
        }
    } else {
        // One destination: on the loaded arena level the player is placed at once; a network game notes
        // it for the session and changes level by the network's transition.
        const int32_t n = PickWarpDests(&g_WorldState, -1, id, dests, 1);
        if (n > 0) {
            const bool loaded = ReadU16(dests + 16) == static_cast<uint16_t>(g_WorldState.currentLevelSlot);
            if (loaded && g_ArenaLevel != 0) {
                PlaceAt(p, dests);
                return;
            }
            if (Network()) {
                NetNoteWarpDestination(p, dests);
                kind = 3;
            }
        }
    }
    // Anything else changes the level.
    RequestLevelChange(&g_WorldState, id, kind);
}
