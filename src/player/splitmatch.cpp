// splitmatch.cpp -- the split-screen match: players joining and leaving, the time, frag and team
// limits, game over and the players' confirmation, the frag-tag roulette and the match clock; and
// for network games the respawn point away from the others and the dropped weapon.
#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "multiplayer/multiplayer.h"
#include "player/damage.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "multiplayer/session.h"
#include "player/netcalls.h"
#include "render/draw2d.h"
#include "world/levelparse.h"
#include "world/world.h"

namespace {

constexpr float JOIN_CLOSED_TICKS = 900.0f;      // the last 60 seconds of a timed match
constexpr int32_t ROULETTE_PICTURE = 507;
constexpr int32_t SOUND_CHOSEN = 10200;
constexpr int32_t CTF_GAME = 4;
constexpr int32_t CTF_KEY_TEAM_1 = 888;
constexpr int32_t CTF_KEY_OTHERS = 999;
constexpr int32_t RESPAWN_TRIES = 20;
constexpr float NO_REMOTE_DISTANCE = 10000000.0f;
constexpr uint32_t NET_JUST_RESPAWNED = 0x20;
constexpr uint32_t NET_DEAD = 0x10;
constexpr uint32_t NET_DROP_TO_REPORT = 0x4000000;
constexpr uint16_t INSTANCE_DROPPED = 0x40;
constexpr float OBSERVER_LIFT = 100.0f;

bool Network() { return g_NetSessionOpen != 0; }
bool GlobalPageOpen() { return g_MenuPages.header.count > 0; }
bool ViewPageOpen(const PlayerRecord* p) { return p->view != nullptr && p->view->pages.header.count > 0; }
bool HasFreeView(const PlayerRecord* p) { return p->view != nullptr && p->view->pages.header.count == 0; }

PlayerRecord* Head(const ListHeader& list) { return static_cast<PlayerRecord*>(list.head); }
PlayerRecord* Next(const PlayerRecord* p) { return static_cast<PlayerRecord*>(p->links.next); }

// The sum of one of a player's opponent tables over every index but its own.
int32_t SumOthers(const PlayersManager* m, const PlayerRecord* p, int32_t table)
{
    if (p->control == nullptr) return 0;
    const uint32_t own = PlayerIndex(m, p);
    int32_t sum = 0;
    for (uint32_t i = 0; i < 32; ++i)
        if (i != own) sum += p->control->opponentCounters[table][i];
    return sum;
}


bool Eligible(const PlayerRecord* p)
{
    return HasFreeView(p) && p->control != nullptr && p->control->excluded == 0;
}

void ClearExcluded(PlayersManager* m)
{
    for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p))
        if (p->control != nullptr && p->control->excluded == 1) p->control->excluded = 0;
}

void ClearChosenAndHealth(PlayersManager* m)
{
    for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p)) {
        if (p->control != nullptr) p->control->chosen = 0;
        PlayerApplyCharacterHealth(p);
    }
}

void DrawRouletteMark(const PlayerRecord* p)
{
    const ViewRecord* v = p->view;
    const float sx = v->width / 320.0f;
    const float sy = v->height / 240.0f;
    const float x = v->width * 0.5f + v->left - 16.0f * sx;
    const float y = v->height * 0.5f + v->top - 16.0f * sy;
    DrawPicture(ROULETTE_PICTURE, x, y, sx, sy, g_GameState.settings.opacity);
}

void BecomeIt(PlayerRecord* p)
{
    p->control->chosen = 1;
    SoundPlay(SOUND_CHOSEN);
    p->wheel.wheelState = 0;
    p->wheel.openTimer = 0.0f;
    p->wheel.openness = 0.0f;
    p->wheel.selected = -1;
    p->panels[PANEL_LIVES].lastValue = -1;
    p->panels[PANEL_LIFE_FORCE].lastValue = -1;
    p->fireHold = 0;
    WeaponActorEnterState(p, 1);
    PlayerApplyCharacterHealth(p);
}

} // namespace

// ---- Joining and leaving ------------------------------------------------------------------------
void PlayersJoinAndLeave(PlayersManager* manager)
{
    PlayersManager* m = manager;
    if (Network()) return;
    const SplitScreenMatch& match = g_GameState.match;
    // A START on an idle pad brings its player in, unless the match is over or nearly so.
    for (PlayerRecord* p = Head(m->inactive), *next = nullptr; p != nullptr; p = next) {
        next = Next(p);
        PlayerInputRead(&p->input, p);
        if (match.gameOver != 0) continue;
        if (SplitScreen() && match.timeLeft >= 0.0f && match.timeLeft < JOIN_CLOSED_TICKS) continue;
        if (!(p->input.held & PAD_START) && p->cameraMode == 0) continue;
        p->cameraMode = 1;
        if (p->control != nullptr) p->control->active = 1;
        const int32_t character = p->control != nullptr ? p->control->character : 0;
        PlayerInitForMode(p, character, 1);
        WeaponActorEnterState(p, 2);
        PlayerWarpToLevel(p, g_GameState.levelArgument, 0, 1);
        ListRemove(&m->inactive, p);
        ListPushHead(&m->active, p);
    }
    // A player whose camera went off leaves, but never the last one.
    for (PlayerRecord* p = Head(m->active), *next = nullptr; p != nullptr; p = next) {
        next = Next(p);
        if (p->cameraMode != 0 || m->active.count <= 1) continue;
        if (p->view != nullptr) ViewFree(&g_Views, p->view);
        p->view = nullptr;
        ListRemove(&m->active, p);
        ListPushHead(&m->inactive, p);
    }
}

// ---- Limits and game over -----------------------------------------------------------------------
void SplitScreenCheckLimits(PlayersManager* manager)
{
    PlayersManager* m = manager;
    SplitScreenMatch& match = g_GameState.match;
    if (!SplitScreen() || match.gameOver != 0) return;
    const bool paused = g_GameState.paused != 0;
    // The match clock runs while someone plays and no page is open; at 0 the game is over.
    if (!GlobalPageOpen() && match.timeLeft > 0.0f && !paused) {
        bool playing = false;
        for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p))
            if (p->cameraMode != 0 && !ViewPageOpen(p)) playing = true;
        if (playing) {
            match.timeLeft -= g_FrameTicks;
            if (match.timeLeft <= 0.0f) {
                match.timeLeft = 0.0f;
                PlayersGameOver(m);
            }
        }
    }
    // A reached frag or tag limit ends the match too, but not a frag tag game's (its tags end it).
    if (!GlobalPageOpen() && SplitScreenLimitReached(m) != 0 && match.gameOver == 0 && !paused && match.limit > 0 &&
        match.fragTagGame == 0)
        PlayersGameOver(m);
}

int32_t SplitScreenLimitReached(PlayersManager* manager)
{
    PlayersManager* m = manager;
    const SplitScreenMatch& match = g_GameState.match;
    if (match.teamGame == 0) {
        for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p))
            if (SumOthers(m, p, OPPONENT_FRAGS_OF) >= match.limit) return 1;
        return 0;
    }
    int32_t sums[2] = {0, 0};
    for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p)) {
        if (p->team != 0 && p->team != 1) continue;
        sums[p->team] += SumOthers(m, p, OPPONENT_FRAGS_OF);
        if (sums[0] >= match.limit || sums[1] >= match.limit) return 1;
    }
    return 0;
}

void PlayersGameOver(PlayersManager* manager)
{
    SplitScreenMatch& match = g_GameState.match;
    if (match.gameOver != 0 || match.finished != 0) return;
    PadStopAllRumble();
    if (match.teamGame != 0) {
        if (match.teamGameOver != 0) return;
        match.teamGameOver = 1;
    } else {
        match.gameOver = 1;
    }
    for (PlayerRecord* p = Head(manager->active), *next = nullptr; p != nullptr; p = next) {
        next = Next(p);
        PlayerSetState(p, &p->body, PLAYER_STATE_GAME_OVER);
    }
}

int32_t PlayersAllFinished(PlayersManager* manager)
{
    SplitScreenMatch& match = g_GameState.match;
    if (match.gameOver == 0) return 0;
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p))
        if (p->control == nullptr || p->control->finished != 1) return 0;
    match.finished = 1;
    match.gameOver = 0;
    return 1;
}

// ---- Frag tag -----------------------------------------------------------------------------------
void FragTagUpdate(PlayersManager* manager)
{
    PlayersManager* m = manager;
    SplitScreenMatch& match = g_GameState.match;
    if (match.fragTagGame == 0) return;
    // Only tags end the match.
    for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p)) {
        if (SumOthers(m, p, OPPONENT_TAGS_OF) < match.limit) continue;
        if (match.limit > 0 && match.gameOver == 0) {
            PlayersGameOver(m);
            return;
        }
        break;
    }
    // The players the roulette may choose.
    int32_t n = 0;
    for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p))
        if (Eligible(p)) ++n;
    // The roulette: it starts at a random eligible player, steps through them, and the one it stops at
    // is the chosen player.
    switch (match.rouletteState) {
    case 1:
        ClearChosenAndHealth(m);
        if (n >= 1) {
            const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(RandomInt()) % static_cast<uint32_t>(n));
            match.rouletteStep = r;
            match.rouletteStart = r;
            match.rouletteState = 2;
        }
        break;
    case 2: {
        // With no one eligible the wheel waits where it is.
        if (n == 0) break;
        const int32_t which = match.rouletteStep % n;
        PlayerRecord* highlighted = nullptr;
        int32_t i = 0;
        for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p)) {
            if (!Eligible(p)) continue;
            if (i++ == which) {
                highlighted = p;
                break;
            }
        }
        if (highlighted != nullptr && HasFreeView(highlighted)) DrawRouletteMark(highlighted);
        match.rouletteStep += 1;
        if (highlighted != nullptr && match.rouletteStep >= (5 - n) * 20 - match.rouletteStart) {
            ClearExcluded(m);
            match.rouletteState = 3;
            BecomeIt(highlighted);
        }
        break;
    }
    case 3:
        break;
    default:
        ClearExcluded(m);
        ClearChosenAndHealth(m);
        match.rouletteState = 1;
        break;
    }
}

// ---- The clock ----------------------------------------------------------------------------------
int32_t SplitScreenClockVisible(float timeLeft, uint32_t frameCounter)
{
    if (timeLeft <= 0.0f) return 0;
    const float seconds = timeLeft / 15.0f;
    const float minutes = std::floor(seconds / 60.0f);
    const float rest = seconds - minutes * 60.0f;
    if (minutes == 0.0f && rest < 30.0f && frameCounter % 15 < 5) return 0;
    return 1;
}

void SplitScreenDrawClock(ViewRecord* view)
{
    const float timeLeft = g_GameState.match.timeLeft;
    const int32_t alpha = g_GameState.settings.opacity;
    BeginImageDrawing(alpha);
    if (view == nullptr || SplitScreenClockVisible(timeLeft, g_FrameCounter) == 0) return;
    float seconds = timeLeft / 15.0f;
    const int32_t minutes = static_cast<int32_t>(seconds / 60.0f);
    seconds -= static_cast<float>(minutes) * 60.0f;
    const float sx = view->width / 320.0f;
    const float sy = view->height / 240.0f;
    const float y = g_Views.usedViews.count == 1 ? 20.0f : 115.0f;
    DrawNumber(minutes, 160.0f - 6.0f * sx, y, sx, sy, alpha, 1, 1);
    DrawNumber(static_cast<int32_t>(seconds), 160.0f + 2.0f * sx, y, sx, sy, alpha, 0, 2);
}

void ViewDrawClock(ViewRecord* view) { SplitScreenDrawClock(view); }

// ---- Network respawn and drops ------------------------------------------------------------------
void PlayerRespawn(PlayerRecord* player)
{
    PlayerRecord* p = player;
    NetPlayer* np = p->netPlayer;
    const bool observer = np != nullptr && (np->flags & NETP_OBSERVING) != 0;
    uint8_t dest[WARP_DEST_SIZE] = {};
    bool found = NetTakeForcedDestination(p, dest) != 0;
    if (!found) {
        // Every remote player's position (all 35 other records at most).
        float remote[MAX_PLAYERS][3];
        int32_t remotes = 0;
        for (PlayerRecord* q = Head(g_Players.active); q != nullptr && remotes < MAX_PLAYERS; q = Next(q)) {
            if (q == p || PlayerIsRemote(q) == 0) continue;
            std::memcpy(remote[remotes++], q->body.header.position, sizeof remote[0]);
        }
        // A random distance band from the remote players; an observer's band is fixed and close.
        const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(RandomInt()) % 300u);
        const float d = static_cast<float>(r) * 10.24f + 358.4f;
        float nearSq = d * d;
        float farSq = (d + 7680.0f) * (d + 7680.0f);
        if (observer) {
            nearSq = 358.4f * 358.4f;
            farSq = 2560.0f * 2560.0f;
        }
        // Destinations are drawn until one lies in the band (CTF teams draw from their own), or the tries
        // run out; with no remote player the first one does. When none lies in the band, the one
        // farthest from the remote players stands: on a small level (an arena) no point is that far
        // from another player, and a player placed on another's point kills it.
        int32_t key = 0;
        if (g_NetGameType == CTF_GAME) key = p->team == 1 ? CTF_KEY_TEAM_1 : CTF_KEY_OTHERS;
        uint8_t farthest[WARP_DEST_SIZE] = {};
        float farthestSq = -1.0f;
        bool inBand = false;
        for (int32_t attempt = 0; attempt < RESPAWN_TRIES; ++attempt) {
            found = PickWarpDests(&g_WorldState, g_WorldState.currentLevelSlot, key, dest, 1) > 0;
            if (remotes == 0 || !found) break;
            float m = NO_REMOTE_DISTANCE;
            for (int32_t i = 0; i < remotes; ++i) {
                float s = 0.0f;
                for (int32_t k = 0; k < 3; ++k) {
                    const float dk = ReadF32(dest + 4 * k) - remote[i][k];
                    s += dk * dk;
                }
                if (s < m) m = s;
            }
            if (nearSq < m && m < farSq) {
                inBand = true;
                break;
            }
            if (m > farthestSq) {
                farthestSq = m;
                std::memcpy(farthest, dest, sizeof dest);
            }
        }
        if (found && remotes > 0 && !inBand) std::memcpy(dest, farthest, sizeof dest);
    }
    // The body and the weapon actor stand at the destination, reset for the level.
    if (found) {
        CollisionRegion* region = RegionByIndex(&g_WorldState, ReadI16(dest + 18));
        for (ActorRecord* a : {&p->body, &p->weaponActor}) {
            for (int32_t k = 0; k < 3; ++k) a->header.position[k] = ReadF32(dest + 4 * k);
            a->yaw = ReadF32(dest + 12);
            a->header.region = region;
        }
        PlayerResetForLevel(p);
    }
    // The session hears of the respawn at once; an observer is lifted and waits to be released.
    if (np != nullptr) np->flags |= NET_JUST_RESPAWNED;
    NetForcePositionSend(p);
    if (!observer) NetFilterAround(p);
    if (np != nullptr) np->flags &= ~NET_DEAD;
    if (observer) {
        p->body.header.position[1] += OBSERVER_LIFT;
        p->weaponActor.header.position[1] += OBSERVER_LIFT;
        PlayerSetState(p, &p->body, PLAYER_STATE_OBSERVE_WAIT);
        if (np != nullptr) np->flags &= ~NET_JUST_RESPAWNED;
    }
}

void PlayerDropWeapon(PlayerRecord* player, int32_t weapon, float speed)
{
    PlayerRecord* p = player;
    if (weapon < 0 || weapon >= WEAPON_COUNT) return;
    const int32_t pickup = g_Weapons[weapon]->pickupType;
    if (pickup < 0) return;
    // The same weapon always flies the same way: the random seed is the weapon's while it is thrown.
    const uint32_t seed = g_RandomState;
    g_RandomState = static_cast<uint32_t>(weapon) | (static_cast<uint32_t>(weapon) << 16);
    const float* at = p->body.header.position;
    SimpleInstance* dropped = LaunchSimpleInstance(&p->body.header, at[0], at[1], at[2], pickup, speed * 0.015f);
    g_RandomState = seed;
    // A dropped pickup is marked and, in network games, remembered as the player's one drop.
    if (dropped == nullptr) return;
    dropped->flags |= INSTANCE_DROPPED;
    NetPlayer* np = p->netPlayer;
    if (np == nullptr) return;
    // The previous drop is freed only while the net player still holds it: clearing a carried
    // object elsewhere forgets it here.
    if (np->droppedObject != nullptr) FreeSimpleInstance(reinterpret_cast<SimpleInstance*>(np->droppedObject));
    np->droppedObject = &dropped->header;
    np->droppedWeapon = weapon;
    if (Network() && PlayerIsRemote(p) == 0) np->flags |= NET_DROP_TO_REPORT;
}
