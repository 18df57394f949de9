// player.h -- the player record and the players manager: what the rest of the game uses of the
// players. The limits, the record with its HUD and weapon-wheel parts, the manager, the state
// table, the character side tables, the saved part, the loop-sound slots, the split-screen match,
// the players' set-up, frame and queries, and what the level, the actors and the cut-scenes ask
// of a player. The families have their own headers: views.h (views, cameras, messages),
// weapons.h (weapons, ammunition, the weapon actor), pickups.h (inventory and pickups), damage.h
// (damage, death and lives), playermove.h (the tick and movement).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/cheatbits.h"
#include "base/lists.h"
#include "base/report.h"
#include "pads/pads.h"
#include "player/playerstates.h"
#include "render/draw2d.h"
#include "world/movement.h"
#include "world/objects.h"

struct CacheBlock;
struct CollisionRegion;
struct LightRecord;
struct NetPlayer;
struct PlayerControlRecord;
struct RegionInfo;
struct RumbleEffect;
struct SoundLoopRecord;
struct ViewRecord;
struct PlayerRecord;
struct WeaponRecord;
struct WorldState;

// ---- Limits -----------------------------------------------------------------------------------
inline constexpr int32_t MAX_PLAYERS = 36;              // records of a network game
inline constexpr int32_t WEAPON_COUNT = 35;
inline constexpr int32_t AMMO_TYPE_COUNT = 31;
inline constexpr int32_t ITEM_FIRST = 4000;
inline constexpr int32_t ITEM_COUNT = 1024;             // ids 4000..5023
inline constexpr int32_t WORLD_COUNT = 6;
inline constexpr int32_t WORLD_FLAG_COUNT = 10;
inline constexpr int32_t HUD_PANEL_COUNT = 9;
inline constexpr int32_t WHEEL_ENTRY_COUNT = 36;
inline constexpr int32_t OBITUARY_COUNT = 4;
inline constexpr int32_t OBITUARY_SIZE = 25;
inline constexpr int32_t LOOP_SOUND_SLOTS = 2;
inline constexpr int32_t PLAYER_SAVED_SIZE = 1300;      // the saved part of a record, in bytes

// Health in points x 256.
inline constexpr int32_t HEALTH_FULL = 25600;

// Flags of a state row.
inline constexpr uint32_t PSTATE_UNDER_WATER = 0x40;
inline constexpr uint32_t PSTATE_SURFACE = 0x80;
inline constexpr uint32_t PSTATE_SLIDING = 0x100;
inline constexpr uint32_t PSTATE_JUMPING = 0x800;
inline constexpr uint32_t PSTATE_RIDING = 0x8000;

// The body's daze flag, cleared by every state change.
inline constexpr uint32_t ACTOR_DAZED = 0x800000;

// ---- HUD records --------------------------------------------------------------------------------
// A counter panel: its slider and the value it last showed.
struct HudPanel {
    HudSlider slider;
    int32_t lastValue;
};

inline constexpr int32_t PANEL_AMMO = 0;
inline constexpr int32_t PANEL_HEALTH = 1;
inline constexpr int32_t PANEL_LIVES = 2;
inline constexpr int32_t PANEL_LIFE_FORCE = 3;
inline constexpr int32_t PANEL_SPARE = 4;
inline constexpr int32_t PANEL_MESSAGE_0 = 5;
inline constexpr int32_t PANEL_MESSAGE_1 = 6;
inline constexpr int32_t PANEL_SCORE = 7;
inline constexpr int32_t PANEL_TAGS = 8;

// The 3-D item drawn on the HUD while the scope is used.
struct HudItemRecord {
    int32_t itemShown;             // -1 none
    int32_t itemRequested;         // -1 none
    uint32_t modelAddress;
    uint8_t displayMatrices[2][64];   // one display-list matrix per display-list buffer
    float scale[3];
    float pitch;
    float roll;
    float spare;
    float position[3];
    int32_t itemState;             // 0 hidden, 1 rising, 2 up, 3 lowering
    float itemTimer;               // 0..3.75
};

struct WheelEntry {
    int32_t weapon;                // -1 empty slot
    const WeaponRecord* record;
    int32_t usable;                // owned and with ammunition, or needing none
    float angle;
    float scale;
    float targetScale;
};

struct WeaponWheel {
    int32_t wheelState;            // 0 closed, 1 opening, 2 open, 3 closing
    float openTimer;
    float openness;                // 0..1
    float rotation;
    int32_t lastStep;
    float pulse;
    int32_t entryCount;
    WheelEntry entries[WHEEL_ENTRY_COUNT];
    int32_t selected;              // -1 none
    int32_t quickMode;
    int32_t quickPage;
    int32_t pageToggled;
    int32_t waterPage;
    int32_t lastDirection;         // -1 none
};

// The weapon actor's own words: cleared by each weapon switch (the timers and spinning parts).
struct WeaponActorState {
    float spinAngle;               // barrel or propeller angle (radians)
    float spinSpeed;               // radians per tick; the nuke's charge
    float one;                     // 1.0 after init
    float fireDelay;               // ticks: the pause after a shot
    int32_t partCount;             // model parts drawn (0: all)
    int32_t wheelPart;             // the blade wheel's blade part
    float flareTimer;              // ticks before the next flare
    float shotTimer;               // ticks to the next shot of a continuous weapon
    int32_t alternate;             // the riding gun's alternating barrel
    float rumble;                  // the weapon's last pad rumble, 0..1
};

// ---- The player record ----------------------------------------------------------------------
// One per player, local or remote. The body comes first, so the body's address is the record's.
// A zeroed record is a valid record out of play.
struct PlayerRecord {
    ActorRecord body;
    ActorRecord weaponActor;       // the first-person weapon, drawn at scale 0.5
    int32_t cameraMode;            // 0 out of play, 1 first person, 2 orbit camera
    int32_t slot;                  // controller index (single player) or player index
    PlayerControlRecord* control;
    ViewRecord* view;              // null for records without a view
    // The saved part (PlayerSavedWrite) runs from character to savedPositionValid.
    int32_t character;             // 0..11
    int32_t health;                // points x 256
    int16_t lifeForce;             // 0..99
    int16_t lives;
    uint8_t items[ITEM_COUNT];     // per item id 4000..5023: low nibble held, high nibble collected
    int32_t levelId;
    int32_t regionLevelId;
    int16_t ammo[AMMO_TYPE_COUNT];
    uint8_t owned[WEAPON_COUNT];
    int16_t currentWeapon;         // -1 none
    int16_t mediumWeapon[3];       // land, water, riding
    int32_t ammoRefillTaken[WORLD_COUNT];
    int32_t healthRefillTaken[WORLD_COUNT];
    int32_t worldFlags[WORLD_FLAG_COUNT];
    uint32_t visitedHubs;
    uint32_t briefedHubs;
    uint8_t nukeParts[WORLD_COUNT];
    uint8_t levelKeys[WORLD_COUNT];
    // The restore block: filled only by a restored save.
    float savedPosition[3];
    float savedYaw;
    uint16_t savedRegion;          // index of the body's region
    int32_t savedLevelSlot;
    uint32_t savedStateFlags;
    int16_t savedWeapon;
    int32_t savedMedium;
    int32_t savedPositionValid;    // 1 when the position words are set; 0 for a save-portal save
    // The movement state.
    int16_t state;
    int16_t previousState;
    int16_t tickState;
    float stateTime;
    uint32_t tickStateFlags;
    uint32_t previousStateFlags;
    uint32_t stateFlags;
    float moveTicks;
    float invulnerable;            // ticks; damage is ignored while above 0
    float muzzleFlash;
    LightRecord* flashLights[2];
    LightRecord* extraLight;
    PlayerControlInput input;
    float forwardSpeed;
    float strafeSpeed;
    float speed;
    float lastFallSpeed;
    int32_t wasOnGround;
    float forwardImpulse;
    float strafeImpulse;
    float impulseCooldown;
    float slideRate;
    float airTime;
    float moveTarget[3];
    float effectTimer;
    float recoil[4];
    float crouch;                  // 0..40.96: the first height reduction
    int32_t crouchToggle;
    float lookPitch;
    float yawOffset;
    float rollOffset;
    float viewSway[3];
    float eyeOffsetX;
    float eyeHeight;
    float eyeOffsetZ;
    float bobAmplitude;
    float bobRate;
    int32_t cameraSettings[4];
    int16_t pendingWeapon;
    float weaponPosition[3];
    float regionEyeOffset;
    float speedFactor;
    int32_t lockState;             // 0 none, 1 acquiring, 2 locked
    float lockTimer;
    ActorRecord* lockTarget;
    int32_t crosshair;             // image id, -1 none
    float crosshairPoint[3];
    float crosshairVelocity[3];
    ActorRecord* lastSeenTarget;
    int32_t secondCrosshair;
    float crosshairClock;
    float aimPoint[3];
    float aimPointVelocity[3];
    float aimOrientation[4];       // x, y, z, w
    int32_t scope;                 // 0 off, 1 on, 2 zooming
    float viewZoom;
    float zoomTarget;
    float launchTime;
    float launchYaw;
    RegionInfo* launchRegion;
    float launchStart[3];
    ActorRecord* mount;
    int32_t mountType;
    float mountSeat[3];
    float mountSaved[3];
    float rideClock;
    float rideShake;
    float breath;
    int32_t drowning;
    int32_t deathCinema;
    int32_t team;
    int32_t sittingOut;
    float gameOverTime;
    int32_t missionStatusDue;
    int32_t hubEntered;
    int32_t animKey;
    int32_t lastAnimKey;
    HudItemRecord hudItem;
    WeaponWheel wheel;
    HudPanel panels[HUD_PANEL_COUNT];
    RumbleEffect* heldObject;
    int32_t fireHold;
    SoundLoopRecord* loopSounds[LOOP_SOUND_SLOTS];   // null: the slot is empty
    float swimSoundClock;
    float charge;
    float daze;
    int32_t previousMedium;
    int32_t medium;                // 0 land, 1 under water, 2 riding
    int32_t altAmmo;
    ObjectHeader* boredBy;
    ObjectHeader* dazedBy;
    int32_t obituaryIndex;
    char obituaries[OBITUARY_COUNT][OBITUARY_SIZE];
    ListLinks links;               // on one of the players manager's lists
    NetPlayer* netPlayer;          // null outside network games
    ObjectHeader* carriedFlag;
    ObjectHeader* ownTeamFlag;
    int32_t ownTeamFlagType;       // 1804 red, 1805 blue, -1 none
    uint8_t netParked;
    uint8_t bodyAlpha;             // 255 opaque
    int32_t bodyColour;            // -1 none
    // Kept with the record but not saved.
    int32_t lookLocked;            // the look is held where it is
    float lookDamping;             // 0..1: slows the look (1 - damping x 0.99)
    int32_t lookHold;              // keeps the look from re-centring while moving
    float planeWalkerTimer;        // ticks
    int32_t flashlightEnergy;
    float submersion;              // depth below the surface / eyeHeight
    int32_t powerUp;
    int32_t flameWord;
    int32_t shotCounter;
    float heightReduction;         // the second height reduction (crouch is the first)
    int32_t automapBlock;          // the player flag word: non-zero keeps the automap closed;
                                   // 0x80 or 0x200 spare the player knock-backs in network play
    float unseenTimer;             // ticks; creatures treat the player as absent while above 0
    float fearTimer;               // ticks; creatures flee while above 0
    ObjectHeader* fearObject;
    int32_t fearMode;              // 2: the fear object flees from the player
    uint32_t seenCinemas;          // bits 0..5: cut-scenes 141..146 seen
    int32_t reducedKnockBack;      // non-zero: the player takes a tenth of each knock-back
    int32_t cinemaSwitch;          // 1 at init
    int32_t stuckProjectiles;      // projectiles of types 298 and 306 stuck in the body
    int32_t gameEnded;             // the game has been won
    int32_t rumbleTarget;
    float eventAimPoint[3];        // the weapon aim point set by a level event
    MovementClass moveClass;       // this frame's movement class, with the crouch bit
    float outOfLiquidTime;         // ticks without the water or wading flag
    int32_t lifeTaken;             // this death has cost its life (cleared on dying)
    WeaponActorState weaponState;  // the first-person weapon actor's timers and spinning parts
};
static_assert(std::is_trivially_copyable_v<PlayerRecord>, "a zeroed Players block holds valid records");
static_assert(offsetof(PlayerRecord, body) == 0, "the body's address is the record's");

// ---- Players manager ------------------------------------------------------------------------
struct PlayersManager {
    CacheBlock* block;             // the "Players" allocation, null when none
    PlayerRecord* players;
    int32_t count;
    ListHeader inactive;
    ListHeader active;
    int32_t ready;
    ListHeader parked;
    ListHeader corpses;
    int32_t portalSeen;
    int32_t portalOpened;
    int32_t rouletteDone;          // set by the caller of PlayersChosen once it takes the mark
};

extern PlayersManager g_Players;

// Empties the manager's four lists (inactive, active, parked, corpses), linked through the records'
// links.
void PlayersInitLists(PlayersManager* manager);

// Stops the rumble effects of every active player's pad and clears its rumble level.
void PlayersResetControllers(PlayersManager* manager);
// The active player whose input record is bound to the pad, else null.
PlayerRecord* PlayerByController(PlayersManager* manager, const PadRecord* pad);

// ---- State table ----------------------------------------------------------------------------
using PlayerStateRoutine = void (*)(PlayerRecord* player, ActorRecord* body);

// Rows of the movement classes' table the states move the body with.
inline constexpr int32_t MOVE_GROUND = 0;
inline constexpr int32_t MOVE_AIRBORNE = 2;
inline constexpr int32_t MOVE_GROUND_BACKWARDS = 3;
inline constexpr int32_t MOVE_SURFACE = 4;
inline constexpr int32_t MOVE_UNDER_WATER = 5;
inline constexpr int32_t MOVE_WADING = 6;
inline constexpr int32_t MOVE_DEAD_SINKING = 7;
inline constexpr int32_t MOVE_SCRIPTED = 8;
inline constexpr int32_t MOVE_FREE_FLIGHT = 20;
inline constexpr int32_t MOVE_STOPPED = 30;
inline constexpr int32_t MOVE_RIDING = 0;

struct PlayerStateRow {
    PlayerStateRoutine enter;      // either may be null
    PlayerStateRoutine update;
    int32_t moveClass;             // row of the movement classes' table
    uint32_t flags;
    int32_t animKey;               // 0 keeps the current key
    int32_t weaponRest;            // the weapon actor's rest: 1 lowered, 2 idle, 3 moving
};

// Indexed by state id; the movement states' routines are installed by their own code.
extern PlayerStateRow g_PlayerStates[PLAYER_STATE_COUNT];

// Enters state id: 1 when it was entered and stayed, 0 when refused or the enter routine moved
// on to another state.
int32_t PlayerSetState(PlayerRecord* player, ActorRecord* body, int32_t id);

// ---- Character side tables ------------------------------------------------------------------
inline constexpr int32_t CHARACTER_COUNT = 12;
// Pain sound in network games (-1 none).
extern const int32_t g_CharacterPainSounds[CHARACTER_COUNT];
// Multiplies the character's eye height (TypeAttributes +48) in network games.
extern const float g_CharacterEyeFactors[CHARACTER_COUNT];
// Health regained per second; a network game's set-up overwrites the row.
extern float g_CharacterRegeneration[CHARACTER_COUNT];
// Slide sound (-1 none).
extern const int32_t g_CharacterSlideSounds[CHARACTER_COUNT];
// The actor type of each character's body outside single player, by the character record's model
// index (TypeAttributes +12); the menus show the same models.
extern const int16_t g_CharacterModelTypes[CHARACTER_COUNT];
// The body's model in single player.
inline constexpr int32_t BODY_MODEL_SINGLE_PLAYER = 102;
// The body model of the chosen player of frag tag.
inline constexpr int32_t CHOSEN_BODY_MODEL = 102;

// ---- Saved part -----------------------------------------------------------------------------
// Writes the saved part (1,300 bytes, little-endian, padding zero) into out.
void PlayerSavedWrite(const PlayerRecord* player, uint8_t* out, size_t size);
// Reads a saved part back into the record: 0 (record untouched) when fewer than 1,300 bytes are
// given, else 1.
int32_t PlayerSavedRead(PlayerRecord* player, const uint8_t* bytes, size_t size);

// A restored position waits for the level load.
int32_t PlayerRestorePending(const PlayerRecord* player);
// After the restored level loaded: pending weapon, medium and state flags from the block,
// current weapon 0, the body's AI health from health; the block's two pending words cleared.
// 1 when it acted, 0 when nothing was pending.
int32_t PlayerApplyRestoreBlock(PlayerRecord* player);

// ---- Loop sounds ----------------------------------------------------------------------------
// Starts the effect looping in slot 0 (at the view's eye, or the weapon actor without a view) or
// slot 1 (the view's eye, or the body); nothing while paused or a level change is pending.
void PlayerLoopSoundStart0(PlayerRecord* player, int32_t sound);
void PlayerLoopSoundStart1(PlayerRecord* player, int32_t sound);
void PlayerLoopSoundStop0(PlayerRecord* player);
void PlayerLoopSoundStop1(PlayerRecord* player);
void PlayerStopLoopSounds(PlayerRecord* player);

// ---- Game-loop services ----------------------------------------------------------------------
// The player's end-of-game flag (set once the game has been won).
int32_t PlayerEndOfGame(const PlayerRecord* player);

// ---- Level services ---------------------------------------------------------------------------
struct CollisionRegion;

// Builds the player's body and weapon actors from a 40-byte player-start row placed in region:
// the body at the row's place with flags 0x3110000 (and 0x10000000 outside split-screen play),
// the weapon with it at scale 0.5 (0x200000), both owned by the player. Runs on the game thread
// inside LoadLevel.
void PlayerCreateActors(PlayerRecord* player, const uint8_t* row, CollisionRegion* region, int32_t rowIndex);
// The object the player rides, the two height reductions and whether its body is out of
// collision in split-screen play (while it sits out).
const ObjectHeader* PlayerRiddenObject(const PlayerRecord* player);
float PlayerHeightReductions(const PlayerRecord* player);
int32_t PlayerNotCollidable(const PlayerRecord* player);

// The player's current weapon (-1 none).
int32_t PlayerCurrentWeapon(const PlayerRecord* player);
// Whether the player holds an inventory item.
int32_t PlayerHoldsItem(const PlayerRecord* player, int32_t item);
// Puts back the player state kept over a level change; 1 with the kept flags when there was one
// (the kept word is then cleared), else 0.
int32_t PlayerRestoreKeptState(PlayerRecord* player, uint32_t* keptFlags);
// Keeps the player's weapon, health values and state flags (PSTATE_RIDING while it rides a
// climbable) for PlayerRestoreKeptState after a level change; single-player games only.
void PlayerKeepState(const PlayerRecord* player);


// ---- Split-screen match and network respawn ----------------------------------------------------
// Joining and leaving of split-screen players, then the limits and frag tag (the end of the
// players' frame).
void PlayersJoinAndLeave(PlayersManager* manager);
void SplitScreenCheckLimits(PlayersManager* manager);
int32_t SplitScreenLimitReached(PlayersManager* manager);
void PlayersGameOver(PlayersManager* manager);
void FragTagUpdate(PlayersManager* manager);
void SplitScreenDrawClock(ViewRecord* view);
// Whether the clock shows: some time left, and not on the blinking frames of its last 30 s.
int32_t SplitScreenClockVisible(float timeLeft, uint32_t frameCounter);
// Places a network player at a start point away from the remote players.
void PlayerRespawn(PlayerRecord* player);
// Drops the weapon as its pickup, life speed x 0.015 ticks.
void PlayerDropWeapon(PlayerRecord* player, int32_t weapon, float speed);

// ---- Players manager: set-up, frame and queries -----------------------------------------------
// Set by the players' update each frame while the game is paused: the world's play stands still.
extern int32_t g_WorldFrozen;
// Zeroes the manager and its four lists; in network games four death rows take other keys.
void PlayersClear(PlayersManager* manager);
// Rebuilds the records for a game mode: count records (36 in network games) in the cache block
// "Players"; the local players in play. openSetupPage 1 opens the single player's start page or
// a split-screen player's set-up page (not during demos, restores or network games). A failed
// allocation is reported and leaves no records.
void PlayersInitForMode(PlayersManager* manager, int32_t count, int32_t openSetupPage);
// Every active player's level reset and camera.
void PlayersResetForLevel(PlayersManager* manager);
void PlayersSetInvulnerability(PlayersManager* manager, float ticks);
// The frame's ticks, cameras, inputs and pausing of every player (the world's object tick).
void PlayersUpdate(PlayersManager* manager);
int32_t PlayersAllFinished(PlayersManager* manager);
void PlayersUpdateWeaponActors(PlayersManager* manager);
// Before drawing: the block pinned, both actors' frames started; a view whose player has no body
// yet looks out from the level's start (the built-in view too while no view is in use).
void PlayersPrepareFrame(PlayersManager* manager, WorldState* world);
void PlayersCollectVisible(PlayersManager* manager, WorldState* world);
PlayerRecord* PlayersFirst(PlayersManager* manager);
PlayerRecord* PlayersChosen(PlayersManager* manager);
// The nearest active player (squared distance; the first of equals), null for none.
PlayerRecord* PlayersNearest(PlayersManager* manager, float x, float y, float z);
PlayerRecord* PlayersNearestAlive(PlayersManager* manager, float x, float y, float z, const PlayerRecord* excluded);
uint32_t PlayerIndex(const PlayersManager* manager, const PlayerRecord* player);
// The players' report lines (placements, state changes, items taken): to the handler set, or to
// stderr when none is. The handler runs on the thread that reports (the game thread).
extern ReportHandler g_PlayersReportHandler;
void PlayersReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PlayersSetReportHandler(ReportHandler handler);

// ---- A player's set-up and resets -------------------------------------------------------------
void PlayerInitForMode(PlayerRecord* player, int32_t character, int32_t openSetupPage);
void PlayerResetForLevel(PlayerRecord* player);
void PlayerResetVitals(PlayerRecord* player);
void PlayerResetState(PlayerRecord* player);
void PlayerResetWeapons(PlayerRecord* player);
void PlayerSetCharacterRecord(PlayerRecord* player);
void PlayerSetCharacter(PlayerRecord* player, int32_t character);
void PlayerApplyCharacterHealth(PlayerRecord* player);
// The body's model: 102 in single player, else the character's.
int32_t PlayerBodyModel(const PlayerRecord* player);
// Gives a player's actor another type through the actor runtime, its model reloaded on the
// animation it plays (the first one when it plays none).
int32_t PlayerActorChangeType(ActorRecord* actor, int32_t typeId);
// 82.944 without a character record, else its eye height x 0.9 (x its network factor).
float PlayerBaseEyeHeight(const PlayerRecord* player);
// Moves both actors to the point and the region there; 1 when a region holds it.
int32_t PlayerTeleport(PlayerRecord* player, const float point[3]);
// The character record's spine: the first and last model node that bend with the look (signed
// bytes at +72 and +73) and the divisor of the bend (float at +76).
inline constexpr int32_t ATTR_SPINE_FIRST = 72;
inline constexpr int32_t ATTR_SPINE_LAST = 73;
inline constexpr int32_t ATTR_SPINE_DIVISOR = 76;
// The body's node hook: each node of the spine turns about its X by -(lookPitch, plus a quarter
// turn while sliding) / the divisor, so the third-person body looks up and down with the player.
// No spine (first < 0 or last < first) or a divisor of 0 or less bends nothing.
void PlayerBodyPoseNode(float* boneMatrix, ActorAI* ai, int32_t bone);

// ---- Actor services -----------------------------------------------------------------------------
// What the actor runtime and the cut-scenes ask of the players.
// The player whose body the object is (its Owner), or null for any other object.
PlayerRecord* PlayerOfBody(const ObjectHeader* object);
// Whether the player holds the fire button (control flag 0x2000): the record's fire-hold word.
int32_t PlayerFireHeld(const PlayerRecord* player);
// What a cut-scene asks of the first player when it takes the camera and when it gives the player
// back its place.
void PlayerResetMotion(PlayerRecord* player);
void PlayerPlaceCamera(PlayerRecord* player);
// The network player of a player's body or weapon actor (null for other actors and outside
// network games), and whether a network player plays on this machine.
NetPlayer* NetPlayerOfActor(const ActorRecord* actor);
int32_t NetPlayerIsLocal(const NetPlayer* player);
