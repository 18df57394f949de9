// worldhooks.h -- what the world needs of the game above it, handed down by the game: the words of
// the game state and settings the world reads, the players and their views, the menus' flags, the
// network session's rules and services and the frame loop's requests. The world never includes
// the players, the menus, the sessions or the game; it asks through this record. Until the game hands its own down, every word reads 0, every query finds
// nothing and every request does nothing.
#pragma once

#include <cstdint>

#include "data/tables.h"

struct ActorRecord;
struct CollisionRegion;
struct MoveContext;
struct NetPlayer;
struct ObjectClassOps;
struct ObjectHeader;
struct PadRecord;
struct PlayerRecord;
struct ViewPlane;
struct ViewRecord;
struct WorldState;

// The parts of a player record the world reads and moves: pointers into the record, so a write
// lands in the player.
struct PlayerParts {
    ActorRecord* body;
    ActorRecord* weaponActor;
    ViewRecord* view;                    // null for records without a view
    NetPlayer* netPlayer;                // null outside network games
    PadRecord* pad;                      // the pad its input is read from, or null
    uint32_t pressed;                    // the input's buttons pressed this frame
    uint32_t held;                       // and held
    int32_t* flagWord;                   // the player flag word (non-zero keeps the automap closed)
    uint32_t* seenCinemas;               // bits 0..5: cut-scenes 141..146 seen
    uint32_t* stateFlags;
    uint32_t* previousStateFlags;
    const int32_t* reducedKnockBack;     // non-zero: the player takes a tenth of each knock-back
};

// The parts of a view the world draws and culls with (pointers into the view record).
// A shake of a view or of the world: a tenth of each axis' amplitude reaches its oscillator; a
// view feels it with an eased weight while its eye lies within radius of the source. The world's
// events ask for them through the hooks below; the views (player/views.h) arm them.
struct ShakeRequest {
    float amplitude[3] = {0.0f, 0.0f, 0.0f};   // x, y, z
    float radius = 0.0f;
    int32_t mode = 0;              // the oscillators' mode: 0 random jitter, 1 sine
    float source[3] = {0.0f, 0.0f, 0.0f};
};

struct ViewParts {
    ViewRecord* next;                    // the next view in use, or null
    const ViewPlane* planes;
    const float* box;                    // 3-D box: min x, y, z, max x, y, z
    const float* box2d;                  // min x, min z, max x, max z
    uint32_t mask;                       // the eye region's visibility mask
    const float* cameraMatrix;           // camera to world, 16 floats
    const float* orientation;            // quaternion, with the extra rotation
    const float* eye;                    // the eye position, 3 floats
    CollisionRegion* region;             // the eye's region, or null
    float eyeOffset;                     // the view's reference point above its eye
    float left;
    float top;
    float width;
    float height;
};

// A character's row of the network game's handicaps: its speed factor, health and maximum health.
struct NetCharacterRow {
    float speed;
    int32_t health;
    int32_t maxHealth;
};

struct WorldHooks {
    // ---- Words of the game state and its settings
    const uint32_t* activeCheats;        // the settings' cheat bits
    const uint32_t* unlockedCheats;
    const int32_t* difficulty;           // 8 easy, 16 medium, 32 hard: the type attributes' bits
    const int32_t* lightingGamma;        // 0..255
    const uint8_t* bloodColour;          // 0 off, 1 red, 2 green
    const uint8_t* splitScreen;          // non-zero in a split-screen game
    const uint8_t* splitTextureSet;      // the texture set a split-screen game draws statics with
    const int32_t* paused;
    const int32_t* currentMode;
    const int32_t* nextMode;
    const int32_t* endingStarted;        // the final cut-scene holds at its end
    // ---- Flags of the players and the menus
    const int32_t* worldFrozen;          // set by the players' update while the game is paused
    const int32_t* savedGameWaiting;     // a saved game waits to be restored
    const int32_t* cinemaHoldFlag;       // a finished cut-scene holds its last frame
    // ---- The views' boxes: what is active and what is seen this frame (6 floats each)
    const float* activeBox;
    const float* visibleBox;
    // ---- The frame loop
    int32_t (*gameplayMode)();           // the current mode is gameplay
    void (*fillScreenRect)(uint32_t rgba, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void (*requestReturnToTitle)();
    // ---- The players
    int32_t (*playerCount)();            // player records in use
    PlayerRecord* (*playerAt)(int32_t i);  // record i, 0 <= i < playerCount()
    PlayerRecord* (*firstPlayer)();      // the first active player, or null
    PlayerParts (*playerParts)(PlayerRecord* player);
    // An actor of class "player": 1 it is a player's body, 2 a player's first-person weapon, 0
    // neither; weaponActorClass is the weapons' class.
    int32_t (*playerActorKind)(const ActorRecord* actor);
    const ObjectClassOps* weaponActorClass;
    void (*createPlayerActors)(PlayerRecord* player, const uint8_t* row, CollisionRegion* region, int32_t rowIndex);
    void (*playersResetForLevel)();
    void (*playerStopLoopSounds)(PlayerRecord* player);
    void (*playerPlaceCamera)(PlayerRecord* player);
    void (*playerResetMotion)(PlayerRecord* player);
    void (*playerKeepState)(const PlayerRecord* player);
    int32_t (*playerRestoreKeptState)(PlayerRecord* player, uint32_t* keptFlags);
    // The climbing state takes hold of the object the body touched, when it can be climbed.
    int32_t (*playerTryClimb)(PlayerRecord* player, ObjectHeader* touched);
    uint32_t ridingFlag;                 // the state flag of a player riding a climbable
    int32_t (*playerCurrentWeapon)(const PlayerRecord* player);
    const ObjectHeader* (*playerRiddenObject)(const PlayerRecord* player);
    float (*playerHeightReductions)(const PlayerRecord* player);
    int32_t (*playerNotCollidable)(const PlayerRecord* player);
    int32_t (*playerHoldsItem)(const PlayerRecord* player, int32_t item);
    int32_t (*pickupCanTake)(const ObjectHeader* item, const ObjectHeader* taker);
    void (*weaponActorFire)(ActorRecord* weapon, const float aim[3], int32_t projectile);
    void (*playersCollectVisible)(WorldState* world);
    void (*playersUpdate)();
    int32_t (*playersAllFinished)();
    void (*playersPrepareFrame)(WorldState* world);
    void (*playersUpdateWeaponActors)();
    // The sky layers' block of a level: its record count, *records at the first.
    int32_t (*skyLayerRecords)(ByteView block, const uint8_t** records);
    // ---- The views
    ViewRecord* (*firstView)();          // the first view in use, else the built-in view
    ViewRecord* (*usedViewsHead)();      // the first view in use, or null
    int32_t (*usedViewCount)();
    ViewRecord* (*builtInView)();        // the full screen
    ViewParts (*viewParts)(const ViewRecord* view);
    // Aims the view's camera input: its yaw, pitch and eye (3 floats).
    void (*viewAim)(ViewRecord* view, float yaw, float pitch, const float eye[3]);
    int32_t (*viewBoundsVisible)(const ViewRecord* view, const float box[6]);
    int32_t (*viewMenusOpen)(ViewRecord* view);  // menu pages open on the view
    void (*viewStartFlash)(ViewRecord* view, uint8_t maximum, uint8_t red, uint8_t green, uint8_t blue, uint8_t fadeIn,
                           uint8_t hold, uint8_t fadeOut);
    void (*viewSetShake)(ViewRecord* view, const ShakeRequest& shake);
    void (*quakeAdd)(const ShakeRequest& shake);
    void (*viewShowMessage)(ViewRecord* view, const char* text);
    void (*viewShowMessageKeyed)(ViewRecord* view, const char* text, int32_t key, float seconds);
    void (*viewsClearMessages)();
    void (*viewsResetOverlays)();
    void (*viewsLayout)();
    void (*viewsDraw)(WorldState* world);
    // ---- The network session (asked while g_NetSessionOpen is set)
    const int32_t* netOrderedWarpPick;   // warp destinations are taken in order, not at random
    const int32_t* netArenaHealth;       // health the arena games add to each character's
    const float* netSpeedMultiplier;     // times each character's speed when above 0
    const float* netNodeExpansion;       // a damaging projectile's node growth, when above 0
    int32_t (*netArenaGame)();           // the game is an arena or a team arena
    int32_t (*netCaptureTheFlag)();
    int32_t (*netAllPlaySame)();         // every character plays like the first one
    // The handicap row of a character type: 0 when the type has none.
    int32_t (*netCharacterRow)(int32_t typeWord, NetCharacterRow* row);
    int32_t (*netPlayerSpared)(const NetPlayer* player);  // a remote or observing player: no knock-back
    void (*netRememberRemotePlayers)();
    int32_t (*netSessionHoldsWorld)();   // the session moves the world objects this frame
    int32_t (*netWarpPending)();
    void (*netApplyWarpAfterLoad)();
    void (*netSplashDamage)(const float point[3]);
    // A remote shooter's projectile is steered to the hit the shooter saw: its object's index and
    // *node, or -1.
    int32_t (*netHitRedirect)(MoveContext* ctx, ObjectHeader* projectile, int32_t* node);
    // The network world objects: reset at a level's load and when its actors have started, the
    // flag of a device, the object a player stands on (0: the note is refused), a carried object
    // let go and a flag sent back to its base.
    void (*worldObjectsReset)();
    void (*worldObjectsResetTimed)();
    int32_t (*worldObjectGetFlag)(const ObjectHeader* object);
    void (*worldObjectSetFlag)(ObjectHeader* object, int32_t value);
    int32_t (*noteStandingObject)(PlayerRecord* player, const ObjectHeader* object);
    void (*clearCarriedObject)(ObjectHeader* object);
    void (*ctfReturnFlag)(ObjectHeader* flag, NetPlayer* player, int32_t announce, int32_t reason);
    int32_t (*messageLogPrint)(const char* text);  // a line of the session's message log
};

extern WorldHooks g_WorldHooks;

// The view's parts, or none for no view. A pass over many objects fetches them once, as nothing
// it does moves the view's camera.
inline ViewParts ViewPartsOf(const ViewRecord* view)
{
    return view ? g_WorldHooks.viewParts(view) : ViewParts{};
}
