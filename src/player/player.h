// player.h -- players, views and cameras: what the rest of the game uses.
// Provisional: the player and view records carry only the fields that the engine core reads so
// far, and the manager only its array, until the player subsystem lands.
#pragma once

#include <cstdint>

#include "menus/menus.h"
#include "pads/pads.h"
#include "render/viewvolume.h"
#include "world/objects.h"

struct NetPlayer;
struct WorldState;

struct ViewRecord {
    MenuPageList pages;            // the view's menu page list
    int32_t x;                     // viewport in 2-D screen pixels (provisional: the view set-up
    int32_t y;                     // of the views and cameras fills them)
    int32_t width;
    int32_t height;
    // What the world's draw passes read (provisional until the views land).
    float eye[3];
    float box[6];                  // min x, y, z, max x, y, z of what the view sees
    float box2d[4];                // min x, min z, max x, max z
    ViewPlane planes[VIEW_VOLUME_PLANES];
    uint32_t mask;                 // the level parts the view shows
};

struct PlayerRecord {
    ActorRecord body;              // the player's body actor
    ActorRecord weapon;            // the first-person weapon actor
    int32_t slot;                  // index of the player's pad and controller state
    PlayerControlRecord* control;  // the player's settings: free look (expert scheme), look speed
    ViewRecord* view;              // null for records without a view
    PlayerControlInput input;
    int32_t lookLocked;            // the look is held where it is
    float lookDamping;             // 0..1: slows the look (1 - damping x 0.99)
    int32_t lookHold;              // keeps the look from re-centring while moving
    NetPlayer* netPlayer;
};

struct PlayersManager {
    PlayerRecord* players;         // provisional: every record of the array counts as active
    int32_t count;
};

extern PlayersManager g_Players;

// Stops the rumble effects of every active player's pad and clears its rumble level.
void PlayersResetControllers(PlayersManager* manager);
// The active player whose input record is bound to the pad, else null.
PlayerRecord* PlayerByController(PlayersManager* manager, const PadRecord* pad);

// ---- Game-loop services (provisional) ---------------------------------------------------
// Stand-ins for the players manager and the view manager calls of the frame loop and the game
// modes; replaced by the players manager, the views and cameras and the on-screen messages when
// the player subsystem lands.
inline constexpr int32_t MAX_VIEWS = 4;
inline constexpr int32_t VIEW_MESSAGE_SIZE = 64;

struct ViewManager {
    ViewRecord views[MAX_VIEWS];
    int32_t usedCount;                    // views in use, at most MAX_VIEWS
    ViewRecord builtIn;                   // the built-in view
    char lastMessage[VIEW_MESSAGE_SIZE];  // the text last shown with ViewShowMessage
    int32_t messageCount;
    // The frame's boxes (min x, y, z, max x, y, z) of all views' surroundings and of what they
    // see; the world's frame lists test against them.
    float activeBox[6];
    float visibleBox[6];
    int32_t scripted;                     // tests lay the views out themselves
};

extern ViewManager g_Views;

void ViewsReset(ViewManager* manager);
// count views in use (2 in network games), at most MAX_VIEWS.
void ViewsInit(ViewManager* manager, int32_t count);
void ViewsLayout(ViewManager* manager);
// Steps and draws the menus: the global pages in the full 320 x 240 screen, then each view's list.
void ViewsDraw(ViewManager* manager);
// Shows a message line on a view for a second; the stand-in keeps the text. Null view: nothing.
void ViewShowMessage(ViewManager* manager, ViewRecord* view, const char* text);

void PlayersClear(PlayersManager* manager);
// count players (36 in network games), keep 0 starts them afresh.
void PlayersInitForMode(PlayersManager* manager, int32_t count, int32_t keep);
PlayerRecord* PlayersFirst(PlayersManager* manager);
// The player's end-of-game flag (set once the game has been won).
int32_t PlayerEndOfGame(const PlayerRecord* player);
void PlayerSetEndOfGame(PlayerRecord* player, int32_t value);

// ---- Level services (provisional) -------------------------------------------------------
// Stand-ins for what level loading and the world's objects ask of the players; replaced when
// the player subsystem lands.
struct CollisionRegion;

// The class routines of first-person weapon actors (none yet).
extern const ObjectClassOps g_WeaponActorClass;
// Set while the players' update has stopped the world's play.
extern int32_t g_WorldFrozen;

// Noted ("PlayersResetForLevel", count).
void PlayersResetForLevel(PlayersManager* manager);
// Builds the player's body and weapon actors from a 40-byte player-start row placed in region
// (noted "PlayerCreateActors", row index): the body at the row's place (flag 0x100000), the
// weapon with it (0x200000), both owned by the player.
void PlayerCreateActors(PlayerRecord* player, const uint8_t* row, CollisionRegion* region, int32_t rowIndex);
void PlayerStopLoopSounds(PlayerRecord* player);
// Noted ("ViewsResetOverlays").
void ViewsResetOverlays(ViewManager* manager);
// The object the player rides (none yet), the two height reductions (0), whether its body is
// out of collision in split-screen play (no) and its view's eye offset (0).
const ObjectHeader* PlayerRiddenObject(const PlayerRecord* player);
float PlayerHeightReductions(const PlayerRecord* player);
int32_t PlayerNotCollidable(const PlayerRecord* player);
float PlayerViewEyeOffset(const PlayerRecord* player);

// ---- World-tick services (provisional) ------------------------------------------------------
// Stand-ins for what the world tick, the event table and the level transitions ask of the
// players and the views; each notes its call.
inline constexpr float VIEW_FIELD_OF_VIEW = 47.5f;   // degrees, the full-screen view
inline constexpr float VIEW_ACTIVE_RANGE = 4096.0f;   // the boxes' half width around the eye

// Unless the views are scripted: one full-screen view at the first player's body (the level's
// player start when there is no body), facing its yaw, with its boxes and planes.
void PlayersPrepareFrame(PlayersManager* manager, WorldState* world);
void PlayersCollectVisible(PlayersManager* manager, WorldState* world);
void PlayersUpdateWeapons(PlayersManager* manager);
void PlayersUpdate(PlayersManager* manager);
int32_t PlayersAllFinished(PlayersManager* manager);
void PlayerTryClimb(PlayerRecord* player, ObjectHeader* object, int32_t how);
// The player's current weapon (none yet: -1).
int32_t PlayerCurrentWeapon(const PlayerRecord* player);
// Whether the player holds an inventory item (none yet: 0).
int32_t PlayerHoldsItem(const PlayerRecord* player, int32_t item);
// Puts back the player state kept over a level change; 1 with the kept flags when there was one
// (the kept word is then cleared), else 0.
int32_t PlayerRestoreKeptState(PlayerRecord* player, uint32_t* keptFlags);
void PlayerStandInKeepState(PlayerRecord* player, uint32_t flags);
// Each view in use (the built-in view when none) runs the world's draw passes.
void ViewsDraw(ViewManager* manager, WorldState* world);
// A message line for seconds, replacing lines of the same key (noted with the key).
void ViewShowMessageKeyed(ViewManager* manager, ViewRecord* view, const char* text, float seconds, uint32_t key);
void ViewStartFlash(ViewRecord* view, const uint8_t colour[4], const uint8_t times[3]);
void ViewSetShake(ViewRecord* view, float amplitude, float second);
void QuakeAdd(const float point[3], int32_t low, int32_t high, int32_t third, float radius, int32_t mark);
void WeaponActorFire(ActorRecord* weapon, const float aim[3], int32_t projectile);
