// worldlinks.cpp -- hands the world what it reads and asks of the game above it: the game state's
// and settings' words, the players and their views, the menus' flags, the network session's rules
// and services and the frame loop's requests. Each hook calls what the world called before it was handed down.
#include <cstring>

#include "game/gamestate.h"
#include "game/gamethread.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "player/damage.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/playermove.h"
#include "player/skylayers.h"
#include "player/views.h"
#include "player/weapons.h"
#include "world/worldhooks.h"

namespace {

// A character row's values: speed, health and maximum health (multiplayer/netsettings.h).
constexpr int32_t NET_ROW_SPEED = 0;
// The handicap row's value slots are read by these indices: speed as a float, health and maximum
// health as integers.
constexpr int32_t NET_ROW_HEALTH = 4;
constexpr int32_t NET_ROW_MAX_HEALTH = 5;

// Fills the network-session part of the world hooks and is called last by HandDownWorldHooks. The
// pointer fields give the world the live addresses of the session's words, so it reads their
// current values at each use rather than a copy taken here.
void HandDownSessionHooks(WorldHooks& h)
{
    h.netOrderedWarpPick = &g_NetOrderedWarpPick;
    h.netArenaHealth = &g_NetGame.arenaHealth;
    h.netSpeedMultiplier = &g_NetGame.speedMultiplier;
    h.netNodeExpansion = &g_NetGame.nodeExpansion;
    // Either arena type, team or not, answers 1; every other game type answers 0.
    h.netArenaGame = [] { return g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA ? 1 : 0; };
    h.netCaptureTheFlag = [] { return g_NetGameType == NET_GAME_CAPTURE_THE_FLAG ? 1 : 0; };
    h.netAllPlaySame = [] { return (g_NetGameFlags & NET_FLAG_ALL_SAME) != 0 ? 1 : 0; };
    // Copies one character's handicap values into the caller's row and answers 1.
    h.netCharacterRow = [](int32_t typeWord, NetCharacterRow* row) {
        // A type word outside 0..NET_HANDICAP_ROWS-1, such as -1 or NET_HANDICAP_ROWS itself,
        // answers 0 and leaves the row untouched.
        if (typeWord < 0 || typeWord >= NET_HANDICAP_ROWS) return 0;
        const CharacterHandicap& handicap = g_CharacterHandicaps[typeWord];
        *row = NetCharacterRow{handicap.v[NET_ROW_SPEED].f, handicap.v[NET_ROW_HEALTH].i,
                               handicap.v[NET_ROW_MAX_HEALTH].i};
        return 1;
    };
    // A player is spared when it is remote or observing; either flag alone is enough.
    h.netPlayerSpared = [](const NetPlayer* p) { return (p->flags & (NETP_REMOTE | NETP_OBSERVING)) != 0 ? 1 : 0; };
    h.netRememberRemotePlayers = NetRememberRemotePlayers;
    h.netSessionHoldsWorld = NetSessionHoldsWorld;
    h.netWarpPending = NetWarpPending;
    h.netApplyWarpAfterLoad = NetApplyWarpAfterLoad;
    h.netSplashDamage = NetSplashDamage;
    h.netHitRedirect = NetHitRedirect;
    h.worldObjectsReset = WorldObjectsReset;
    h.worldObjectsResetTimed = WorldObjectsResetTimed;
    // The lambdas here only adapt the argument types to the world's hook signatures and pass the
    // object straight on.
    h.worldObjectGetFlag = [](const ObjectHeader* o) { return WorldObjectGetFlag(o); };
    h.worldObjectSetFlag = [](ObjectHeader* o, int32_t value) { WorldObjectSetFlag(o, value); };
    // The world hands over an object header; it is turned into its world-object entry before the
    // standing note is made.
    h.noteStandingObject = [](PlayerRecord* p, const ObjectHeader* o) {
        return NoteStandingWorldObject(p, WorldObjectEntryOf(o));
    };
    h.clearCarriedObject = ClearCarriedObject;
    h.ctfReturnFlag = CtfReturnFlag;
    h.messageLogPrint = MessageLogPrint;
}

} // namespace

// Fills g_WorldHooks. Most fields are addresses of words in g_GameState, its settings, the views
// and the network globals, so the world reads and writes them in place. The rest are functions
// that call the player, view, menu and session code with the program's global records supplied.
void HandDownWorldHooks()
{
    WorldHooks& h = g_WorldHooks;
    GameSettingsBlock& s = g_GameState.settings;
    h.activeCheats = &s.activeCheats;
    h.unlockedCheats = &s.unlockedCheats;
    h.difficulty = &s.difficulty;
    h.lightingGamma = &s.lightingGamma;
    h.bloodColour = &s.bloodColour;
    h.splitScreen = &s.splitScreen;
    // Points at the same settings slot that ApplyDemoSettings fills with a demo's texture-set
    // variant, so the world sees a demo's choice there.
    h.splitTextureSet = &s.bloodLust[3];
    h.paused = &g_GameState.paused;
    h.currentMode = &g_GameState.currentMode;
    h.nextMode = &g_GameState.nextMode;
    h.endingStarted = &g_GameState.endingStarted;
    h.worldFrozen = &g_WorldFrozen;
    h.savedGameWaiting = &g_SavedGameWaiting;
    h.cinemaHoldFlag = &g_CinemaHoldFlag;
    h.activeBox = g_Views.activeBox;
    h.visibleBox = g_Views.visibleBox;

    // Compares the current mode at call time, so a mode change made later in a pass is seen at
    // once.
    h.gameplayMode = [] { return g_GameState.currentMode == MODE_GAMEPLAY ? 1 : 0; };
    // Binds the global game state, so FillScreenRect's clamping to 0..1023 and its
    // nothing-for-alpha-0 rule apply to the world's rectangles.
    h.fillScreenRect = [](uint32_t rgba, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        FillScreenRect(&g_GameState, rgba, x0, y0, x1, y1);
    };
    h.requestReturnToTitle = [] { RequestReturnToTitle(&g_GameState); };

    h.playerCount = [] { return g_Players.count; };
    // There is no range check: i must lie in 0..count-1.
    h.playerAt = [](int32_t i) { return &g_Players.players[i]; };
    h.firstPlayer = [] { return PlayersFirst(&g_Players); };
    // Most parts are addresses inside the player record, so the world updates the flags and actors
    // in place. The view, network player, pad and button words are passed as they stand at the
    // call.
    h.playerParts = [](PlayerRecord* p) {
        return PlayerParts{.body = &p->body,
                           .weaponActor = &p->weaponActor,
                           .view = p->view,
                           .netPlayer = p->netPlayer,
                           .pad = p->input.pad,
                           .pressed = p->input.pressed,
                           .held = p->input.held,
                           .flagWord = &p->automapBlock,
                           .seenCinemas = &p->seenCinemas,
                           .stateFlags = &p->stateFlags,
                           .previousStateFlags = &p->previousStateFlags,
                           .reducedKnockBack = &p->reducedKnockBack};
    };
    // Answers 1 for a player's body, 2 for its weapon actor, and 0 for any other actor or while
    // there is no player array. The scan goes over the first count players and stops at the first
    // match.
    h.playerActorKind = [](const ActorRecord* actor) {
        if (!g_Players.players) return 0;
        for (int32_t i = 0; i < g_Players.count; ++i) {
            const PlayerRecord* p = &g_Players.players[i];
            if (actor == &p->body) return 1;
            if (actor == &p->weaponActor) return 2;
        }
        return 0;
    };
    h.weaponActorClass = &g_WeaponActorClass;
    h.createPlayerActors = PlayerCreateActors;
    h.playersResetForLevel = [] { PlayersResetForLevel(&g_Players); };
    h.playerStopLoopSounds = PlayerStopLoopSounds;
    h.playerPlaceCamera = PlayerPlaceCamera;
    h.playerResetMotion = PlayerResetMotion;
    h.playerKeepState = PlayerKeepState;
    h.playerRestoreKeptState = PlayerRestoreKeptState;
    // The player's own body is passed as the climbing actor.
    h.playerTryClimb = [](PlayerRecord* p, ObjectHeader* touched) { return PlayerTryClimb(p, &p->body, touched); };
    // This is the flag value itself, not a function, for the world to test against the player's
    // state flags.
    h.ridingFlag = PSTATE_RIDING;
    h.playerCurrentWeapon = PlayerCurrentWeapon;
    h.playerRiddenObject = PlayerRiddenObject;
    h.playerHeightReductions = PlayerHeightReductions;
    h.playerNotCollidable = PlayerNotCollidable;
    h.playerHoldsItem = PlayerHoldsItem;
    h.pickupCanTake = PickupCanTake;
    h.weaponActorFire = WeaponActorFire;
    h.playersCollectVisible = [](WorldState* world) { PlayersCollectVisible(&g_Players, world); };
    h.playersUpdate = [] { PlayersUpdate(&g_Players); };
    h.playersAllFinished = [] { return PlayersAllFinished(&g_Players); };
    h.playersPrepareFrame = [](WorldState* world) { PlayersPrepareFrame(&g_Players, world); };
    h.playersUpdateWeaponActors = [] { PlayersUpdateWeaponActors(&g_Players); };
    h.skyLayerRecords = SkyLayerBlockRecords;

    h.firstView = [] { return ViewsFirst(&g_Views); };
    // The list is followed through ViewParts.next until it reaches null, as CopyGameForSound walks
    // it.
    h.usedViewsHead = [] { return static_cast<ViewRecord*>(g_Views.usedViews.head); };
    h.usedViewCount = [] { return g_Views.usedViews.count; };
    h.builtInView = [] { return &g_Views.builtIn; };
    // The world's eyeOffset is filled from the view's eyeHeight.
    h.viewParts = [](const ViewRecord* v) {
        return ViewParts{.next = static_cast<ViewRecord*>(v->links.next),
                         .planes = v->planes,
                         .box = v->box,
                         .box2d = v->box2d,
                         .mask = v->mask,
                         .cameraMatrix = v->cameraMatrix,
                         .orientation = v->orientation,
                         .eye = v->eye,
                         .region = v->region,
                         .eyeOffset = v->eyeHeight,
                         .left = v->left,
                         .top = v->top,
                         .width = v->width,
                         .height = v->height};
    };
    // Sets the aim and copies sizeof inputEye bytes from eye, so eye must hold at least that many.
    h.viewAim = [](ViewRecord* v, float yaw, float pitch, const float eye[3]) {
        v->yaw = yaw;
        v->pitch = pitch;
        std::memcpy(v->inputEye, eye, sizeof v->inputEye);
    };
    h.viewBoundsVisible = ViewBoundsVisible;
    // Counts only the pages open in this view's own menu, not the shared menu pages.
    h.viewMenusOpen = [](ViewRecord* v) { return MenuCountOpen(&v->pages); };
    h.viewStartFlash = [](ViewRecord* v, uint8_t maximum, uint8_t red, uint8_t green, uint8_t blue, uint8_t fadeIn,
                          uint8_t hold, uint8_t fadeOut) {
        ViewStartFlash(v, maximum, red, green, blue, fadeIn, hold, fadeOut);
    };
    h.viewSetShake = [](ViewRecord* v, const ShakeRequest& shake) { ViewSetShake(v, shake); };
    h.quakeAdd = [](const ShakeRequest& shake) { QuakeAdd(&g_Views, shake); };
    // The message, quake and layout hooks supply the global views record that the world does not
    // hold.
    h.viewShowMessage = [](ViewRecord* v, const char* text) { ViewShowMessage(&g_Views, v, text); };
    h.viewShowMessageKeyed = [](ViewRecord* v, const char* text, int32_t key, float seconds) {
        ViewShowMessageKeyed(&g_Views, v, text, key, seconds);
    };
    h.viewsClearMessages = [] { ViewsClearMessages(&g_Views); };
    h.viewsResetOverlays = [] { ViewsResetOverlays(&g_Views); };
    h.viewsLayout = [] { ViewsLayout(&g_Views); };
    h.viewsDraw = [](WorldState* world) { ViewsDraw(&g_Views, world); };

    // The session hooks go in after the game, player and view hooks, writing into the same record.
    HandDownSessionHooks(h);
}
