// players.cpp -- the players manager: the "Players" block and its four lists, the per-frame
// update of every player, pausing, and the queries by which the rest of the game finds players.
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <new>

#include "actors/particles.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/helpers.h"
#include "base/math.h"
#include "base/report.h"
#include "data/cache.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "menus/flowpages.h"
#include "menus/missionpages.h"
#include "menus/savepages.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "player/hud.h"
#include "player/player.h"
#include "player/playermove.h"
#include "player/views.h"
#include "player/weapons.h"
#include "world/world.h"

PlayersManager g_Players = {};
int32_t g_WorldFrozen = 0;
ReportHandler g_PlayersReportHandler = nullptr;

void PlayersInitLists(PlayersManager* manager)
{
    const size_t prev = offsetof(PlayerRecord, links) + offsetof(ListLinks, prev);
    const size_t next = offsetof(PlayerRecord, links) + offsetof(ListLinks, next);
    ListInit(&manager->inactive, prev, next);
    ListInit(&manager->active, prev, next);
    ListInit(&manager->parked, prev, next);
    ListInit(&manager->corpses, prev, next);
}

void PlayersReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportLine(g_PlayersReportHandler, format, args);
    va_end(args);
}

void PlayersSetReportHandler(ReportHandler handler)
{
    g_PlayersReportHandler = handler;
}

namespace {

// The cache's blocks are 4-byte aligned; the records (with pointers) start on 16 bytes.
constexpr uint32_t PLAYERS_ALIGN = 16;
constexpr uint32_t PLAYERS_BLOCK_FLAGS = CACHE_NEVER_MOVED | CACHE_LOCKED;
constexpr int32_t CORPSE_RECORDS = 4;
constexpr int32_t PAUSE_SOUND_KEPT = 300;
constexpr int32_t MODE_MISSION_STATUS_BLOCKED = 11;
constexpr int32_t SAVE_PORTAL_CINEMA = 400;

PlayerRecord* Next(const PlayerRecord* p)
{
    return static_cast<PlayerRecord*>(p->links.next);
}

PlayerRecord* Head(const ListHeader& list)
{
    return static_cast<PlayerRecord*>(list.head);
}

// Camera mode, loop sounds, level id and the hub-arrival flags cleared; the record reset.
void ClearForMode(PlayerRecord* p, int32_t slot, PlayerControlRecord* control)
{
    p->slot = slot;
    p->control = control;
    p->cameraMode = 0;
    p->loopSounds[0] = p->loopSounds[1] = nullptr;
    p->levelId = 0;
    p->missionStatusDue = 0;
    p->hubEntered = 0;
    PlayerResetState(p);
}

bool FirstPageIsPause(const ViewRecord* view)
{
    const auto* first = static_cast<const MenuPage*>(view->pages.header.head);
    return first != nullptr && g_PauseMenuPage != nullptr && first->def == g_PauseMenuPage;
}

bool GlobalPageOpen() { return g_MenuPages.header.count > 0; }

bool ViewPageOpen(const PlayerRecord* p)
{
    return p->view != nullptr && p->view->pages.header.count > 0;
}

float DistanceSq(const PlayerRecord* p, float x, float y, float z)
{
    const float* at = p->body.header.position;
    const float dx = at[0] - x;
    const float dy = at[1] - y;
    const float dz = at[2] - z;
    return dx * dx + dy * dy + dz * dz;
}

// The weapon wheel closes at once.
void CloseWheel(PlayerRecord* p)
{
    p->wheel.wheelState = 0;
    p->wheel.openTimer = 0.0f;
    p->wheel.openness = 0.0f;
    p->wheel.selected = -1;
}

void PauseForPlayer(PlayerRecord* p)
{
    g_GameState.paused = 1;
    SoundMute();
    SoundStopAll(PAUSE_SOUND_KEPT);
    SoundAmbientOff();
    CloseWheel(p);
    // The lives and life-force panels slide in again.
    p->panels[PANEL_LIVES].lastValue = -1;
    p->panels[PANEL_LIFE_FORCE].lastValue = -1;
    MenuOpen(&g_MenuPages, g_PauseMenuPage, static_cast<int32_t>(PlayerIndex(&g_Players, p)), p->input.pad, 0);
}

// The weapon the player asks for and the one in hand, reported as they change (the log shows the
// drum's steps and each switch once the old weapon is down).
void ReportWeaponChanges(const PlayersManager* m, const PlayerRecord* p, int32_t pendingBefore, int32_t currentBefore)
{
    if (p->pendingWeapon != pendingBefore)
        PlayersReport("Player %u: pending weapon %d -> %d", PlayerIndex(m, p), pendingBefore,
                      static_cast<int32_t>(p->pendingWeapon));
    if (p->currentWeapon != currentBefore && p->currentWeapon >= 0 && p->currentWeapon < WEAPON_COUNT)
        PlayersReport("Player %u: weapon %d -> %d, \"%s\"", PlayerIndex(m, p), currentBefore,
                      static_cast<int32_t>(p->currentWeapon), g_Weapons[p->currentWeapon]->name);
}

} // namespace

// ---- Set-up -------------------------------------------------------------------------------------
void PlayersClear(PlayersManager* manager)
{
    *manager = PlayersManager{};
    PlayersInitLists(manager);
    if (g_NetSessionOpen != 0) {
        g_PlayerStates[PLAYER_STATE_DEATH_FIRE].animKey = 7000;
        g_PlayerStates[PLAYER_STATE_DEATH_SLIDING].animKey = 7000;
        g_PlayerStates[PLAYER_STATE_DEATH_LIQUID].animKey = 7021;
        g_PlayerStates[PLAYER_STATE_DEATH_BOTTOMLESS].animKey = 7021;
    }
}

void PlayersInitForMode(PlayersManager* manager, int32_t count, int32_t openSetupPage)
{
    PlayersManager* m = manager;
    // A network game's block holds every player a session can have.
    if (g_NetSessionOpen != 0) {
        // The session lets go of every record before the block is made again.
        NetRemoveAllPlayers(&g_Net->pool);
        count = MAX_PLAYERS;
    }
    if (count < 0) count = 0;
    if (count > MAX_PLAYERS) count = MAX_PLAYERS;
    // The old block goes, with the pads' rumble and the cache's stale blocks.
    PlayersInitLists(m);
    PadSetRumbleAll(0);
    CacheEvictStale();
    if (m->block != nullptr) CacheFree(m->block);
    m->block = nullptr;
    m->players = nullptr;
    m->count = 0;
    // Every record starts zeroed on the inactive list, in array order.
    if (count == 0) return;
    const uint32_t bytes = static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(PlayerRecord)) + PLAYERS_ALIGN;
    CacheBlock* block = CacheAlloc(bytes, PLAYERS_BLOCK_FLAGS, "Players");
    if (block == nullptr || block->data == nullptr) {
        PlayersReport("Players: cannot allocate %d players", count);
        return;
    }
    const auto at = reinterpret_cast<uintptr_t>(block->data);
    auto* records = reinterpret_cast<PlayerRecord*>((at + PLAYERS_ALIGN - 1) & ~static_cast<uintptr_t>(PLAYERS_ALIGN - 1));
    std::memset(static_cast<void*>(records), 0, static_cast<size_t>(count) * sizeof(PlayerRecord));
    m->block = block;
    m->players = records;
    m->count = count;
    for (int32_t i = 0; i < count; ++i) {
        new (&records[i]) PlayerRecord{};
        ListPushTail(&m->inactive, &records[i]);
    }
    PlayerControlRecord* controls = g_GameState.settings.controls;
    if (!SplitScreen()) {
        // The single player plays on the pad of control record 0.
        PlayerRecord* p = &records[0];
        const int32_t pad = controls[0].controllerIndex < LOCAL_PADS ? controls[0].controllerIndex : 0;
        ClearForMode(p, pad, &controls[0]);
        PlayerInitForMode(p, controls[0].character, openSetupPage);
        ListRemove(&m->inactive, p);
        ListPushTail(&m->active, p);
    } else {
        // Split-screen players enter play when their control record is active.
        for (int32_t i = 0; i < count && i < LOCAL_PADS && i + 1 < CONTROL_RECORDS; ++i) {
            PlayerRecord* p = &records[i];
            ClearForMode(p, i, &controls[i + 1]);
            if (controls[i + 1].active == 0) continue;
            PlayerInitForMode(p, controls[i + 1].character, 1);
            ListRemove(&m->inactive, p);
            ListPushTail(&m->active, p);
        }
    }
    // The remote players' records wait for the session; four become corpse copies.
    if (g_NetSessionOpen != 0) {
        for (int32_t i = 1; i < count; ++i) ClearForMode(&records[i], i, &controls[0]);
        for (int32_t i = 0; i < CORPSE_RECORDS && m->inactive.count > 0; ++i) {
            PlayerRecord* p = Head(m->inactive);
            ListRemove(&m->inactive, p);
            ListPushTail(&m->corpses, p);
        }
    }
    // The session may use the records now; the frag-tag roulette starts by choosing; the particles
    // follow the players.
    m->ready = 1;
    g_GameState.match.rouletteState = 1;
    if (g_ParticleSystem != nullptr) g_ParticleSystem->playerTracking = 1;
    PlayersReport("Players: %d record(s) for the mode, %zu bytes each, saved part %d bytes", count,
                  sizeof(PlayerRecord), PLAYER_SAVED_SIZE);
}

// A restored save's place replaces the level's start once its level has loaded. A region index
// beyond the level's regions is reported, and the player starts at the level's start.
static void PlaceRestoredPlayer(PlayerRecord* p)
{
    if (PlayerRestorePending(p) == 0) return;
    const int32_t region = p->savedRegion;
    if (region >= g_CollisionRegionCount || p->savedLevelSlot != g_WorldState.currentLevelSlot) {
        PlayersReport("Player %u: the restored place (region %d of level slot %d) is not in this level of %d "
                      "regions; the player starts at the level's start",
                      PlayerIndex(&g_Players, p), region, p->savedLevelSlot, g_CollisionRegionCount);
        p->savedRegion = 0;
        p->savedPositionValid = 0;
        return;
    }
    std::memcpy(p->body.header.position, p->savedPosition, sizeof p->savedPosition);
    p->body.yaw = p->savedYaw;
    p->body.header.region = RegionByIndex(&g_WorldState, region);
    PlayerApplyRestoreBlock(p);
}

void PlayersResetForLevel(PlayersManager* manager)
{
    // A console-style restore block goes into the player records first, in gameplay only.
    if (g_GameState.currentMode == MODE_GAMEPLAY && GetPendingRestore() != nullptr) {
        ApplyPendingRestore();
        DropPendingRestoreBlock();
    }
    // The restored game's level has loaded (the level is running): its bits stay from now on.
    const bool restoring = g_SavedGameWaiting != 0 && g_WorldState.currentLevelSlot >= 0;
    if (restoring) g_SavedGameWaiting = 0;
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p)) {
        PlayerResetForLevel(p);
        if (restoring) PlaceRestoredPlayer(p);
        // The map starts closed on the new level, centred on the first player.
        if (p == Head(manager->active)) {
            const ActorRecord& body = p->body;
            AutomapInit(&g_Automap, body.header.region, body.yaw, body.header.position[0], body.header.position[1],
                        body.header.position[2]);
        }
        const float* at = p->body.header.position;
        if (p->body.header.attributes != nullptr)
            PlayersReport("Player %u: character %d at (%.1f, %.1f, %.1f), health %d, eye height %.2f",
                          PlayerIndex(manager, p), p->character, static_cast<double>(at[0]),
                          static_cast<double>(at[1]), static_cast<double>(at[2]), p->health / 256,
                          static_cast<double>(p->eyeHeight));
        if (p->view == nullptr) continue;
        PlayerPlaceCamera(p);
        if (CinemaIsPlaying()) CinemaApplyCamera(p->view);
    }
}

void PlayersResetControllers(PlayersManager* manager)
{
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p)) {
        PadRecord* pad = p->input.pad;
        if (pad == nullptr) continue;
        RumbleStopAll(&pad->rumble);
        pad->rumbleLevel = 0;
    }
}

void PlayersSetInvulnerability(PlayersManager* manager, float ticks)
{
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p)) p->invulnerable = ticks;
}

// ---- Per frame ----------------------------------------------------------------------------------
// In a network game the local player's input is held back for the tick while a page is open (the
// pad stays bound), so the page's buttons do not move the player. The tick runs unless the game is
// paused or a page other than the pause page covers the player's view; the state and weapon
// changes it made go to the log.
static void TickPlayer(const PlayersManager* m, PlayerRecord* p)
{
    PlayerControlInput saved = p->input;
    const bool mute = g_NetSessionOpen != 0 && p->netPlayer != nullptr && PlayerIsRemote(p) == 0 &&
                      (GlobalPageOpen() || ViewPageOpen(p));
    if (mute) {
        std::memset(static_cast<void*>(&p->input), 0, sizeof p->input);
        p->input.pad = saved.pad;
    }
    if (g_GameState.paused == 0) {
        const bool ticks = p->view == nullptr || p->view->pages.header.count == 0 || FirstPageIsPause(p->view);
        const int32_t before = p->state;
        const int32_t pendingBefore = p->pendingWeapon;
        if (ticks) PlayerTick(p);
        if (p->state != before)
            PlayersReport("Player %u: state %d -> %d", PlayerIndex(m, p), before, static_cast<int32_t>(p->state));
        ReportWeaponChanges(m, p, pendingBefore, p->currentWeapon);
    }
    if (mute) p->input = saved;
}

// The view's camera and the automap follow the body where the tick left it, paused or not.
static void FollowBody(PlayerRecord* p)
{
    if (p->view != nullptr) PlayerPlaceCamera(p);
    const ActorRecord& body = p->body;
    if (body.header.region != nullptr)
        AutomapTrackPlayer(&g_Automap, body.header.region, body.yaw, body.header.position[0], body.header.position[1],
                           body.header.position[2]);
}

// START newly pressed on the player's pad; the confirm sound plays unless a cut-scene plays, and
// the pause keeps it while it stops every other sound.
static void StartButton(PlayerRecord* p)
{
    if (PadMenuStart(p->input.pad) == 0) return;
    if (CinemaIsPlaying()) {
        CinemaFadeOut();
    } else if (!GlobalPageOpen() && (p->health > 0 || g_NetSessionOpen != 0) && p->view != nullptr && !ViewPageOpen(p) &&
               !(g_GameState.match.gameOver != 0 && SplitScreen())) {
        PauseForPlayer(p);
    }
}

// The editions with a briefing show each hub's objectives once, on entering it; a due mission
// status goes first and the briefing waits for a later frame.
static void HubPages(const PlayersManager* m, PlayerRecord* p)
{
    if (ObjectivesBriefing() != nullptr && g_DemoPlaying == 0 && p->hubEntered != 0 && p->missionStatusDue == 0) {
        const int32_t world = LevelWorldNumber(g_CurrentLevelId);
        if (world >= 1 && world <= WORLD_COUNT) {
            const uint32_t bit = 1u << (world - 1);
            if ((p->visitedHubs & bit) != 0 && (p->briefedHubs & bit) == 0) {
                p->briefedHubs |= bit;
                MenuOpen(&g_MenuPages, &g_ObjectivesPageAuto, static_cast<int32_t>(PlayerIndex(m, p)), p->input.pad, 0);
            }
            p->hubEntered = 0;
        }
    }
    if (p->missionStatusDue != 0) {
        const int32_t world = LevelWorldNumber(g_CurrentLevelId);
        if (world >= 1 && world <= WORLD_COUNT && (p->visitedHubs & (1u << (world - 1))) != 0)
            MenuOpen(&g_MenuPages, &g_MissionFailedPage, static_cast<int32_t>(PlayerIndex(m, p)), p->input.pad, 0);
        p->missionStatusDue = 0;
    }
}

// The save portal's page opens once its cinema holds at the end, on the view of the first player
// free to see it.
static void SavePortalPage(PlayersManager* m, PlayerRecord* p)
{
    if (!GlobalPageOpen() && CinemaCameraActive() && CinemaCurrentKey() == SAVE_PORTAL_CINEMA && p->view != nullptr &&
        !ViewPageOpen(p) && m->portalSeen == 0) {
        m->portalSeen = 1;
        m->portalOpened = 0;
    }
    if (m->portalSeen != 0 && CinemaIsHeld() && m->portalOpened == 0 && p->view != nullptr) {
        m->portalOpened = 1;
        MenuOpen(&p->view->pages, &g_SavePortalPage, static_cast<int32_t>(PlayerIndex(m, p)), p->input.pad, 0);
    }
}

void PlayersUpdate(PlayersManager* manager)
{
    PlayersManager* m = manager;
    // Nothing once the game is leaving play for the title menu or the blocked mission-status mode.
    if (g_GameState.nextMode == MODE_TITLE_MENU || g_GameState.nextMode == MODE_MISSION_STATUS_BLOCKED) return;
    g_WorldFrozen = g_GameState.paused != 0 ? 1 : 0;
    // The sound engine hears the frame from the first player's view (the built-in view without one).
    const PlayerRecord* listener = Head(m->active);
    SoundSetListenerView(listener != nullptr && listener->view != nullptr ? listener->view : &g_Views.builtIn);
    // A tick may park the record it ticks, so the next one is taken first.
    for (PlayerRecord* p = Head(m->active), *next = nullptr; p != nullptr; p = next) {
        next = Next(p);
        TickPlayer(m, p);
        FollowBody(p);
    }
    // The input read after the ticks is the next frame's; the pages it opens cover the next tick.
    for (PlayerRecord* p = Head(m->active); p != nullptr; p = Next(p)) {
        PlayerInputRead(&p->input, p);
        StartButton(p);
        HubPages(m, p);
        SavePortalPage(m, p);
    }
    PlayersJoinAndLeave(m);
    // The match rules see the players who joined and left this frame.
    SplitScreenCheckLimits(m);
    FragTagUpdate(m);
}

void PlayersUpdateWeaponActors(PlayersManager* manager)
{
    if (g_GameState.nextMode == MODE_TITLE_MENU || g_GameState.nextMode == MODE_MISSION_STATUS_BLOCKED) return;
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p)) {
        if (CinemaCameraActive() || p->lives <= 0) {
            PlayerStopLoopSounds(p);
            continue;
        }
        if (g_GameState.paused != 0 || ViewPageOpen(p)) continue;
        p->weaponActor.flags |= ACTOR_PLAYER_WEAPON;
        const int32_t pendingBefore = p->pendingWeapon;
        const int32_t currentBefore = p->currentWeapon;
        PlayerTickWeaponActor(p);
        ReportWeaponChanges(manager, p, pendingBefore, currentBefore);
    }
}

void PlayersPrepareFrame(PlayersManager* manager, WorldState* world)
{
    if (manager->block != nullptr) CachePinForFrame(manager->block);
    bool placed = false;
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p)) {
        ActorNewFrame(&p->body);
        ActorNewFrame(&p->weaponActor);
        PlayerApplyAnimInfo(&p->body, 0);
        // Other screens and other programs see this body, so its pose is built before any view.
        if (SplitScreen() || g_NetSessionOpen != 0) ActorBuildPose(&p->body, 1);
        if (p->view == nullptr) continue;
        placed = true;
        // A player whose body the level has not built yet looks out from the level's start.
        if (p->body.header.attributes == nullptr) {
            const float* at = world->playerStart;
            ViewSetCamera(p->view, {.eye = {at[0], at[1], at[2]},
                                    .region = world->playerStartRegion,
                                    .zoomedFieldOfView = VIEW_DEFAULT_FIELD_OF_VIEW});
        }
    }
    if (!placed && g_Views.usedViews.count == 0) {
        const float* at = world->playerStart;
        ViewSetCamera(&g_Views.builtIn, {.eye = {at[0], at[1], at[2]},
                                         .region = world->playerStartRegion,
                                         .zoomedFieldOfView = VIEW_DEFAULT_FIELD_OF_VIEW});
    }
}

void PlayersCollectVisible(PlayersManager* manager, WorldState* world)
{
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p)) {
        p->body.drawOffsetY = 0.0f;
        p->weaponActor.drawOffsetY = 0.0f;
        if (!ObjectIsCollidable(&p->body.header)) continue;
        if (world->collidableCount < MAX_COLLIDABLE_OBJECTS) world->collidable[world->collidableCount++] = &p->body.header;
        if (world->drawnActorCount < MAX_DRAWN_ACTORS) world->drawnActors[world->drawnActorCount++] = &p->body;
    }
}

// ---- Queries ------------------------------------------------------------------------------------
PlayerRecord* PlayersFirst(PlayersManager* manager) { return Head(manager->active); }

PlayerRecord* PlayersChosen(PlayersManager* manager)
{
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p))
        if (p->control != nullptr && p->control->chosen == 1) return p;
    return nullptr;
}

PlayerRecord* PlayersNearest(PlayersManager* manager, float x, float y, float z)
{
    PlayerRecord* best = nullptr;
    float bestDistance = 0.0f;
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p)) {
        const float d = DistanceSq(p, x, y, z);
        if (best == nullptr || d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

PlayerRecord* PlayersNearestAlive(PlayersManager* manager, float x, float y, float z, const PlayerRecord* excluded)
{
    PlayerRecord* best = nullptr;
    float bestDistance = 0.0f;
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p)) {
        if (p->health == 0 || p == excluded) continue;
        const float d = DistanceSq(p, x, y, z);
        if (best == nullptr || d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

uint32_t PlayerIndex(const PlayersManager* manager, const PlayerRecord* player)
{
    if (manager->players == nullptr || player == nullptr) return 0;
    return static_cast<uint32_t>(player - manager->players);
}

PlayerRecord* PlayerByController(PlayersManager* manager, const PadRecord* pad)
{
    for (PlayerRecord* p = Head(manager->active); p != nullptr; p = Next(p))
        if (p->input.pad == pad) return p;
    return nullptr;
}

// ---- What the actors and the world ask of a player ----------------------------------------------

PlayerRecord* PlayerOfBody(const ObjectHeader* object)
{
    if (!object || object->objectClass != OBJECT_ACTOR) return nullptr;
    const ActorRecord* actor = reinterpret_cast<const ActorRecord*>(object);
    return (actor->flags & ACTOR_PLAYER_BODY) ? static_cast<PlayerRecord*>(actor->ai.Owner) : nullptr;
}

int32_t PlayerFireHeld(const PlayerRecord* player) { return player && player->fireHold ? 1 : 0; }

int32_t PlayerEndOfGame(const PlayerRecord* player) { return player != nullptr ? player->gameEnded : 0; }

const ObjectHeader* PlayerRiddenObject(const PlayerRecord* player)
{
    return player->mount != nullptr ? &player->mount->header : nullptr;
}

float PlayerHeightReductions(const PlayerRecord* player) { return player->crouch + player->heightReduction; }

int32_t PlayerNotCollidable(const PlayerRecord* player)
{
    return g_GameState.settings.splitScreen != 0 && player->sittingOut != 0 ? 1 : 0;
}
