// player.h -- players, weapons, pickups, views and cameras: what the rest of the game uses.
// The player record, the state table with the movement, death and end states, the players
// manager with the split-screen match, the player tick, damage, death, lives and warps,
// inventory, the weapon table and ammunition, pickups, the loop-sound slots, the views with their
// messages, sky layers and lens flares, and the players' drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/cheatbits.h"
#include "base/lists.h"
#include "base/report.h"
#include "menus/menus.h"
#include "pads/pads.h"
#include "player/playerstates.h"
#include "player/skylayers.h"
#include "render/draw2d.h"
#include "render/viewvolume.h"
#include "world/movement.h"
#include "world/objects.h"

struct CacheBlock;
struct DamageRecord;
struct CollisionRegion;
struct LightRecord;
struct NetPlayer;
struct RegionInfo;
struct RumbleEffect;
struct SoundLoopRecord;
struct ViewRecord;
struct PlayerRecord;
struct WeaponRecord;
struct WorldState;

// ---- Views: records ---------------------------------------------------------------------
// A view is one picture on the 320 x 240 screen: its viewport, camera, fog, flashes, shakes, menu
// pages and message lines. Split-screen play lays out up to four; the manager's built-in view
// covers the whole screen and is drawn last.
inline constexpr int32_t MAX_VIEWS = 4;
inline constexpr int32_t QUAKE_SOURCES = 8;
inline constexpr int32_t MESSAGE_LINES = 16;
inline constexpr int32_t MESSAGE_TEXT_SIZE = 64;        // a line keeps up to 63 characters
inline constexpr float VIEW_DEFAULT_FIELD_OF_VIEW = 47.5f;
inline constexpr float VIEW_DEFAULT_FAR_PLANE = 1024.0f;
inline constexpr int32_t VIEW_DEFAULT_FOG_NEAR = 995;
inline constexpr float VIEW_NEAR_PLANE = 16.0f;

// One axis of a shake: mode 0 random jitter, 1 sine, any other nothing.
struct ShakeOscillator {
    int32_t mode;
    float inputAmplitude;
    float amplitude;
    float magnitude;
    float phase;                   // degrees
};

// A world shake, felt by every view near it.
struct QuakeSource {
    ListLinks links;
    float position[3];
    float radius;                  // 1.0 when idle
    ShakeOscillator axes[3];
};

// The console viewport words of one display-list buffer, in quarter units.
struct ViewportWords {
    int16_t scale[4];
    int16_t translation[4];
};

// A line of a view's message queue (one slot of the manager's "Camera Texts" block).
struct MessageLine {
    ListLinks links;
    float holdTimer;               // ticks left in mode 3
    float holdTime;                // seconds x 15
    float scale;                   // 0..1
    int32_t mode;                  // 0 finished, 1 waiting, 2 appearing, 3 holding, 4 vanishing
    int32_t alpha;                 // 0..255
    int32_t key;                   // -1 none
    int32_t mediumFont;
    float fade;                    // subtitle fade, 0..1
    float x;                       // subtitle position and scale
    float y;
    float scaleX;
    float scaleY;
    char text[MESSAGE_TEXT_SIZE];  // the line's own copy: callers' texts may change after the call
};

struct ViewRecord {
    ListLinks links;
    int32_t index;                 // position in the view array: the view's object bit is 8 << index
    float frameZoom[2];            // the viewport zoom copied for this frame
    int16_t kind;                  // 0: no camera hook
    float clock;                   // += ticks per frame
    int32_t showsBody;             // 1: the camera is outside the body
    // Camera input (ViewSetCamera).
    float yaw;
    float pitch;
    float yawOffset;
    float roll;
    float inputEye[3];
    float eyeHeight;               // above the eye point, for the fog-band test
    float extraRotation[4];        // x, y, z, w
    CollisionRegion* region;
    float zoom;                    // 0 none, 1 full
    float zoomedFieldOfView;       // degrees
    int32_t fogBand;
    uint16_t perspectiveNorm;
    float projectionFactor[2];     // horizontal, vertical
    // Underwater wobble.
    float wobbleScale[2];          // 1 when not under water
    float wobbleAmplitude[2];
    float wobblePhase[2];
    float wobbleSpeed[2];          // radians per tick
    // The view's own shake.
    float shakeSource[3];
    float shakeRadius;
    ShakeOscillator shake[3];
    float swayAmount;
    float swayLift;
    float viewportZoom[2];         // 1.0
    // The computed camera.
    float cameraPosition[3];
    float cameraAngles[3];         // yaw, pitch, roll
    float orientation[4];          // with the extra rotation
    float orientationPlain[4];     // without it
    float cameraMatrix[16];        // camera to world
    float cameraCopy[16];          // world to camera, turned by pi about y
    float viewProjection[16];      // world to clip
    float weaponProjection[16];    // the first-person weapon's
    float eye[3];                  // what ViewEyePosition answers
    // Viewport in screen units.
    float width;
    float height;
    float left;
    float top;
    ViewportWords viewports[2];    // one per display-list buffer
    // What the view sees: the view volume's corners (eye, then the four far corners), its six
    // planes, its 3-D box (min x, y, z, max x, y, z) and 2-D box (min x, min z, max x, max z).
    float corners[5][3];
    ViewPlane planes[VIEW_VOLUME_PLANES];
    float box[6];
    float box2d[4];
    float projections[2][16];      // per buffer: the projection the display list loads
    float hudMatrices[2][16];
    uint32_t mask;                 // the eye region's visibility mask
    float billboard[16];           // sprite frames: the camera's orientation, and its yaw alone
    float upright[16];
    // Fog.
    int32_t fogRecord;             // -1 none
    float fogBlend;                // 0..1
    uint8_t fogColour[4];
    uint8_t fogColourStart[4];
    float farPlane;
    float farPlaneStart;
    float fieldOfView;             // degrees
    float fieldOfViewStart;
    float flashTimer;
    int32_t fogNear;
    int32_t fogNearStart;
    int32_t flashState;            // 0 off, 1 fade in, 2 hold, 3 fade out
    // Red damage tint and the screen flash.
    float tintAlpha;
    uint8_t tintFade;
    uint8_t flashMaximum;
    uint8_t flashIn;
    uint8_t flashHold;
    uint8_t flashOut;
    uint8_t flashColour[3];
    uint8_t flashAlpha;
    MenuPageList pages;            // the view's menu page list
    ListHeader messages;           // the view's message lines
    ViewSkyLayers skyLayers;       // the view's active sky layers (their vertices load from here)
};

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

// ---- Inventory and items --------------------------------------------------------------------
inline constexpr int32_t ITEM_NUKE_PART = 4500;
inline constexpr int32_t ITEM_LEVEL_6_KEY = 4350;
inline constexpr int32_t WORLD_PICKUP_HEALTH = 1;
inline constexpr int32_t WORLD_PICKUP_AMMO = 0;

int32_t IsInventoryItem(const PlayerRecord* player, int32_t id);
void PlayerGiveItem(PlayerRecord* player, int32_t id);
void PlayerUseItem(PlayerRecord* player, int32_t id);
int32_t PlayerItemCount(const PlayerRecord* player, int32_t id);
int32_t PlayerItemCollected(const PlayerRecord* player, int32_t id);
int32_t WorldPickupAvailable(const PlayerRecord* player, int32_t kind, int32_t levelId);
int32_t WorldPickupTake(PlayerRecord* player, int32_t kind, int32_t levelId);
int32_t PlayerHealthBelowFull(const PlayerRecord* player);

// ---- Weapons and ammunition -----------------------------------------------------------------
inline constexpr int32_t WEAPON_TUSK = 0;
inline constexpr int32_t WEAPON_LONG_KNIFE = 1;
inline constexpr int32_t WEAPON_BOW = 2;
inline constexpr int32_t WEAPON_VOLT_BOW = 3;
inline constexpr int32_t WEAPON_PISTOL = 4;
inline constexpr int32_t WEAPON_SHOTGUN = 8;
inline constexpr int32_t WEAPON_BLADE_WHEEL = 21;
inline constexpr int32_t WEAPON_NUKE = 22;
inline constexpr int32_t WEAPON_FIRST_SPLIT_SCREEN = 24;
inline constexpr int32_t WEAPON_MP_CROSSBOW = 24;
inline constexpr int32_t WEAPON_MP_HARPOON = 32;
inline constexpr int32_t WEAPON_CLAW = 34;
inline constexpr int32_t AMMO_SPECS_PER_WEAPON = 3;

inline constexpr uint32_t WEAPON_ON_LAND = 0x1;
inline constexpr uint32_t WEAPON_UNDER_WATER = 0x2;
inline constexpr uint32_t WEAPON_ANY = 0x4;
inline constexpr uint32_t WEAPON_SPLIT_SCREEN = 0x8;

struct AmmoSpec {
    int16_t ammoType;
    int16_t maximum;
    int16_t projectile;            // particle-effect id of the shot
    int16_t perShot;               // 0 uses none
};

using WeaponActorRoutine = void (*)(ActorRecord* weapon, ActorAI* ai);
using WeaponNodeHook = void (*)(float* boneMatrix, ActorAI* ai, int32_t bone);

struct WeaponRecord {
    const char* name;
    int16_t objectId;
    int16_t icon;                  // -1 none
    int16_t hudItem;               // 0 or -1 none
    int16_t pickupType;            // -1 none
    int16_t alternate;             // -1 none
    int16_t crosshair;
    int16_t lockCrosshair;
    int16_t spare;
    uint32_t flags;
    float fireDelay;               // seconds
    float aimCone;                 // radians, full angle; 0 none
    const AmmoSpec* ammoSpecs[AMMO_SPECS_PER_WEAPON];   // ends at the first null
    float modelOffset[3];
    float drawRect[4];
    const StateTable* stateList;   // installed with the weapon actor's states
    WeaponNodeHook nodeHook;
    WeaponActorRoutine frameRoutine;
};

// Indexed by weapon index. The rows and their ammunition rows are working copies that a network
// game's set-up may edit; WeaponsRestore puts the original values back.
extern WeaponRecord* const g_Weapons[WEAPON_COUNT];
void WeaponsRestore();
// Writes the ammunition used per shot into the working copy of a weapon's row (the shock dart's
// charge); nothing for a slot without a row.
void WeaponSetPerShot(int32_t weapon, int32_t slot, int16_t perShot);
// Writes the maximum of an ammunition row into the working copy (network handicaps).
void WeaponSetAmmoMaximum(int32_t weapon, int32_t slot, int16_t maximum);

// HUD icon by ammunition type (-1 none).
extern const int16_t AmmoIconTable[AMMO_TYPE_COUNT];

// The row a shot would use and its slot. Without any row left with ammunition: the last row and
// the number of rows (so the slot is then no index); a weapon without rows: null and 0.
struct AmmoChoice {
    const AmmoSpec* spec;
    int32_t slot;
};
AmmoChoice WeaponAmmoSpec(const PlayerRecord* player, int32_t weapon);
// The count shown for the weapon: 1 for a remote network player, -1 for the owned blade wheel or
// a weapon without rows.
int32_t WeaponAmmoCount(const PlayerRecord* player, int32_t weapon);
int32_t AmmoTypeMaximum(const PlayerRecord* player, int32_t ammoType, int32_t ownedOnly);
// 1 when taken (count raised up to the maximum); 0 at or above the maximum.
int32_t PlayerAddAmmo(PlayerRecord* player, int32_t ammoType, int32_t amount);
// 0 for an id without an ammunition pickup row.
int32_t PlayerCanTakeAmmo(const PlayerRecord* player, int32_t pickupId);
int32_t PlayerFillAmmo(PlayerRecord* player);
// found 1 with the slot of the first row firing the projectile; else 0 and the rows examined.
struct AmmoFind {
    int32_t found;
    int32_t slot;
};
AmmoFind WeaponFindAmmoSpec(const PlayerRecord* player, int32_t weapon, int32_t projectile);

// ---- Weapon switching, aiming and firing ---------------------------------------------------
// Controller bits the weapon code reads.
inline constexpr uint32_t BUTTON_WEAPON_UP = 0x8000;
inline constexpr uint32_t BUTTON_WEAPON_DOWN = 0x4000;
inline constexpr uint32_t BUTTON_FIRE = 0x2000;
inline constexpr uint32_t BUTTON_SNIPER = 0x0100;
inline constexpr uint32_t BUTTON_JUMP = 0x0010;
inline constexpr uint32_t BUTTON_SECOND_FIRE = 0x0010;
inline constexpr uint32_t BUTTON_FORWARD = 0x0008;
inline constexpr uint32_t BUTTON_BACKWARD = 0x0004;
inline constexpr uint32_t BUTTON_MAP = 0x0020;

inline constexpr int32_t WEAPON_RIDING_GUN = 19;
inline constexpr int32_t WEAPON_FLAME_THROWER = 20;
inline constexpr int32_t WEAPON_FLARE_GUN = 23;
inline constexpr int32_t WEAPON_NO_RIDING = -1;
inline constexpr int32_t WHEEL_DRUM_MIN_ENTRIES = 18;
inline constexpr int32_t WHEEL_DRUM_MAX_ENTRIES = 36;
inline constexpr float WHEEL_OPEN_TICKS = 45.0f;
inline constexpr int32_t SOUND_SLOT_UNUSABLE = 5205;

// Quick-select pages: [page][split-screen][slot], pages first, second, under water; -1 empty.
extern const int16_t g_QuickSelectPages[3][2][8];
// The bow's draw power, set by the weapon actor before a shot; 1.0 between shots.
extern float g_BowDraw;

// The per-frame medium swap, weapon selection, scope and aim of the player's tick.
void PlayerWeaponWaterSwap(PlayerRecord* player);
void PlayerUpdateWheel(PlayerRecord* player);
int32_t PlayerSelectWeaponDirect(WeaponWheel* wheel, PlayerRecord* player, uint32_t environment);
int32_t PlayerCycleWeapon(WeaponWheel* wheel, PlayerRecord* player, uint32_t environment);
void WheelUpdateDrum(WeaponWheel* wheel, PlayerRecord* player);
void WheelUpdateQuick(WeaponWheel* wheel, PlayerRecord* player, uint32_t environment);
// Lays the drum out: the usable weapons (usableCount of them, in order) repeated rings times.
void WheelLayoutDrum(WeaponWheel* wheel, int32_t rings, const int32_t* usable, int32_t usableCount,
                     PlayerRecord* player);
void WheelLayoutQuick(WeaponWheel* wheel, int32_t firstPage, PlayerRecord* player);
int32_t WheelMissingWeapon(const WeaponWheel* wheel, const PlayerRecord* player);
// The drum entry of the current weapon (-1 none); selects it.
int32_t WheelIndexOfCurrent(WeaponWheel* wheel, PlayerRecord* player);
// 0..7 clockwise from up, -1 when the stick lies within 60 of the centre.
int32_t QuickSelectDirection(const WeaponWheel* wheel, const PlayerRecord* player);
void PlayerUpdateScope(PlayerRecord* player);
void HudItemAnimate(HudItemRecord* item, PlayerRecord* player);
void PlayerUpdateAim(PlayerRecord* player);
// The shot's orientation bent toward the best target in the weapon's cone (out, returned);
// target and its aim point when one was found (else null and untouched).
float* PlayerAutoAim(float out[4], PlayerRecord* player, ActorRecord** outTarget, float outPoint[3]);
int32_t PlayerCanLockOn(const PlayerRecord* player, ActorRecord* actor);
void PlayerFireProjectile(PlayerRecord* player, int32_t projectile);

// ---- The first-person weapon actor ------------------------------------------------------------
void WeaponActorInit(ActorRecord* actor, ActorAI* ai);
void WeaponActorSwitch(ActorRecord* actor, ActorAI* ai);
int16_t WeaponNextUsable(PlayerRecord* player);
int32_t WeaponTryFire(ActorRecord* actor, ActorAI* ai);
// The weapon model's matrix in front of the camera (16 floats, row vectors).
void WeaponActorPlace(ActorRecord* actor, float out[16]);
void WeaponActorUpdate(ActorRecord* actor, ActorAI* ai);
void WeaponActorDraw(ActorRecord* actor, ActorAI* ai, void* view);
// The player's weapon actor: enter a state, switch to the pending weapon, install the pending
// weapon's state list.
void WeaponActorEnterState(PlayerRecord* player, int32_t state);
void WeaponActorSwitch(PlayerRecord* player);
void WeaponActorInstallList(PlayerRecord* player);
// The 13 state lists of the weapon actor.
extern const StateTable g_WeaponListBase;
extern const StateTable g_WeaponListBow;
extern const StateTable g_WeaponListTusk;
extern const StateTable g_WeaponListLongKnife;
extern const StateTable g_WeaponListHeatwave;
extern const StateTable g_WeaponListHeatwaveSplit;
extern const StateTable g_WeaponListRidingGun;
extern const StateTable g_WeaponListFlameThrower;
extern const StateTable g_WeaponListNuke;
extern const StateTable g_WeaponListShockDart;
extern const StateTable g_WeaponListScorpion;
// The scorpion launcher's list in network games.
extern const StateTable g_WeaponListScorpionNet;
extern const StateTable g_WeaponListScorpionSplit;
extern const StateTable g_WeaponListFlare;
// The node and frame routines of the weapons that have them.
void HeatwaveNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void HeatwaveSplitNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void HeatwaveFrame(ActorRecord* actor, ActorAI* ai);
void TorpedoNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void TorpedoFrame(ActorRecord* actor, ActorAI* ai);
void FlameThrowerFrame(ActorRecord* actor, ActorAI* ai);
void BladeWheelNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void BladeWheelFrame(ActorRecord* actor, ActorAI* ai);
void NukeNode(float* boneMatrix, ActorAI* ai, int32_t bone);
void NukeFrame(ActorRecord* actor, ActorAI* ai);
void RaptorClawFrame(ActorRecord* actor, ActorAI* ai);

// ---- Pickups --------------------------------------------------------------------------------
struct PickupEntry;
using PickupHandler = int32_t (*)(PlayerRecord* player, const PickupEntry* row, ObjectHeader* item);

// One row of the pickup tables: the common head, the kind's values, the handler.
struct PickupEntry {
    const char* text;              // may be empty
    int16_t itemId;
    int16_t sound;                 // 0 none
    int16_t speech;                // 0 none
    int16_t values[3];             // weapons: weapon, ammunition type, amount; ammunition: type,
                                   // amount; health: amount, limit; life force: amount
    PickupHandler handler;
};

inline constexpr uint32_t PICKUP_KIND_WEAPON = 0x200;
inline constexpr uint32_t PICKUP_KIND_AMMO = 0x400;
inline constexpr uint32_t PICKUP_KIND_HEALTH = 0x800;
inline constexpr uint32_t PICKUP_KIND_FLAG = 0x1000;

// Flag bits of an item object (a simple instance or grid object) that the pickups use.
inline constexpr uint16_t ITEM_TAKEN = 0x1;
inline constexpr uint16_t ITEM_NETWORK_OBJECT = 0x8;     // a synchronised network world object

// Non-zero while pickups are handed over without feedback (a deferred network pickup).
extern int32_t g_PickupSilent;

int32_t PickupCanTake(const ObjectHeader* item, const ObjectHeader* taker);
void PickupTouch(PlayerRecord* player, ObjectHeader* item);
int32_t PickupDispatch(PlayerRecord* player, ObjectHeader* item, int32_t id);
const PickupEntry* PickupAmmoRow(int32_t id);
void PickupKindBits(uint32_t* flags, int32_t id);
uint32_t IsWeaponPickupBit(uint32_t word);
uint32_t IsHealthPickupBit(uint32_t word);
// Network amounts and texts of the ammunition rows.
void AmmoPickupsForNetwork();
// The ammunition and weapon rows' original amounts and texts (outside network games).
void AmmoPickupsRestore();
// The amount of ammunition the pickup rows of a weapon give (the rows before the split-screen set).
void WeaponPickupSetAmount(int32_t weapon, int16_t amount);
// The weapon pickup row of an item id (null none).
const PickupEntry* PickupWeaponRow(int32_t id);

// A spent projectile that can be picked up (20 bytes stored: text, particle type, sound, a zero
// word, ammunition type, amount, handler).
struct SpentProjectilePickup;
using SpentPickupHandler = int32_t (*)(PlayerRecord* player, const SpentProjectilePickup* row);
struct SpentProjectilePickup {
    const char* text;
    uint16_t particleType;
    int16_t sound;                 // -1 none
    int32_t zero;
    int16_t ammoType;              // -1 none
    int16_t amount;
    SpentPickupHandler handler;
};
// Hands over the row's ammunition: non-zero when taken; feedback unless pickups are silent.
int32_t PickupSpentProjectile(PlayerRecord* player, const SpentProjectilePickup* row);

// ---- Loop sounds ----------------------------------------------------------------------------
// Starts the effect looping in slot 0 (at the view's eye, or the weapon actor without a view) or
// slot 1 (the view's eye, or the body); nothing while paused or a level change is pending.
void PlayerLoopSoundStart0(PlayerRecord* player, int32_t sound);
void PlayerLoopSoundStart1(PlayerRecord* player, int32_t sound);
void PlayerLoopSoundStop0(PlayerRecord* player);
void PlayerLoopSoundStop1(PlayerRecord* player);
void PlayerStopLoopSounds(PlayerRecord* player);

// ---- Views and cameras ------------------------------------------------------------------
struct WorldState;

struct ViewManager {
    CacheBlock* camerasBlock;      // "Cameras": the view array
    ViewRecord* views;
    int32_t viewCount;
    ListHeader freeViews;
    ListHeader usedViews;          // its count: the views on screen
    int32_t viewMode;              // 2
    ViewRecord builtIn;            // the full screen; its pages are g_MenuPages
    CacheBlock* textsBlock;        // "Camera Texts": the message line pool
    MessageLine* textSlots;
    int32_t textSlotCount;
    ListHeader freeTexts;
    QuakeSource quakes[QUAKE_SOURCES];
    ListHeader freeQuakes;
    ListHeader activeQuakes;       // newest first
    int32_t noViews;               // 1 until ViewsInit has allocated views
    float layoutTimer;             // 30 while a split-screen layout moves
    // The frame's boxes (min x, y, z, max x, y, z) the world's frame lists test against: all
    // views' surroundings, and what they see; and the first view's fog band.
    float activeBox[6];
    float visibleBox[6];
    int32_t fogBand;
};

extern ViewManager g_Views;

void ViewsReset(ViewManager* manager);
// count views (2 in network games, at most MAX_VIEWS); a failed allocation is reported and
// leaves no views (or no message lines).
void ViewsInit(ViewManager* manager, int32_t count);
void ViewsResetOverlays(ViewManager* manager);
// The first free view, initialised and in use; null when none is free.
ViewRecord* ViewAlloc(ViewManager* manager);
// Stops the view's player's loop sounds, returns its lines to the pool and frees the view.
void ViewFree(ViewManager* manager, ViewRecord* view);
void ViewInit(ViewRecord* view);
void ViewSetCamera(ViewRecord* view, int32_t showsBody, float yaw, float pitch, float yawOffset, float roll,
                   float eyeX, float eyeY, float eyeZ, float eyeHeight, float qx, float qy, float qz, float qw,
                   CollisionRegion* region, float zoom, float zoomedFieldOfView);
void ViewUpdateRegion(ViewRecord* view);
void ViewEyePosition(float out[3], const ViewRecord* view);
// The view's eye point, null for no view.
const float* ViewEyePoint(const ViewRecord* view);
ViewRecord* ViewSetShake(ViewRecord* view, float ax, float ay, float az, float radius, int32_t mode, float x, float y,
                         float z);
void QuakeAdd(ViewManager* manager, float ax, float ay, float az, float radius, int32_t mode, float x, float y,
              float z);
ViewRecord* ViewStartFlash(ViewRecord* view, uint8_t maximum, uint8_t red, uint8_t green, uint8_t blue,
                           uint8_t fadeIn, uint8_t hold, uint8_t fadeOut);
// Starts the red damage tint.
ViewRecord* ViewSetFlashMode(ViewRecord* view, uint8_t alpha, uint8_t fade);
PlayerRecord* PlayerByView(const ViewRecord* view);
int32_t ViewBoundsVisible(const ViewRecord* view, const float box[6]);
void ViewProjectToScreen(const ViewRecord* view, const float point[3], float* x, float* y);
ViewRecord* ViewResetWobble(ViewRecord* view);
void ViewsLayout(ViewManager* manager);
void ViewComputeCamera(ViewManager* manager, ViewRecord* view);
void ViewEmitViewport(ViewRecord* view);
void ViewsDraw(ViewManager* manager, WorldState* world);
void ViewLoadHudMatrix(ViewRecord* view);
// The parts of the frame step and of drawing, for the tests.
int32_t ShakeOscillatorStep(ShakeOscillator* oscillator);
float ShakeOscillatorValue(const ShakeOscillator* oscillator);
void ViewStepFlash(ViewRecord* view);
void ViewRegionFog(ViewManager* manager, ViewRecord* view, PlayerRecord* player);
// A point of the player's view frame in the world: by the view's camera matrix, by the body's
// matrix for a player without a view.
void PlayerViewTransformPoint(const PlayerRecord* player, const float local[3], float out[3]);
// The network player of a player's body or weapon actor (null for other actors and outside
// network games), and whether a network player plays on this machine.
NetPlayer* NetPlayerOfActor(const ActorRecord* actor);
int32_t NetPlayerIsLocal(const NetPlayer* player);
// The view's four camera words (the camera's yaw and eye point, as the fall camera keeps them).
void ViewCameraWords(const ViewRecord* view, int32_t out[4]);
// While set (the drowning cut-scene), the views' fog keeps the region's under-water colour.
void ViewsKeepUnderWaterColour(int32_t keep);
void ViewRegionSway(ViewRecord* view, float angles[3]);
void ViewDrawWorld(ViewManager* manager, ViewRecord* view, WorldState* world);
void ViewDrawEffects(ViewManager* manager, ViewRecord* view);
// The first view in use, or the built-in view when none is.
ViewRecord* ViewsFirst(ViewManager* manager);
// The field of view the camera uses: clamped to 1..89 degrees.
float ViewClampFieldOfView(float degrees);

// ---- On-screen messages ---------------------------------------------------------------------
MessageLine* ViewAddMessage(ViewManager* manager, ViewRecord* view, const char* text, int32_t mode, float seconds,
                            int32_t key);
// A line for a second; null view: nothing.
MessageLine* ViewShowMessage(ViewManager* manager, ViewRecord* view, const char* text);
MessageLine* ViewShowMessageTimed(ViewManager* manager, ViewRecord* view, const char* text, float seconds);
// Replaces the view's lines that carry the key.
MessageLine* ViewShowMessageKeyed(ViewManager* manager, ViewRecord* view, const char* text, int32_t key,
                                  float seconds);
void ViewsClearMessages(ViewManager* manager);
void ViewDrawMessages(ViewManager* manager, ViewRecord* view);
void ViewDrawSubtitles(ViewManager* manager, ViewRecord* view);

// ---- What the views' drawing asks of the players -------------------------------------------
// The players' poses for a view, their bodies, first-person weapons and HUDs (playerdraw.cpp);
// the sky layers and lens flares of a view (skylayers.cpp).
void PlayersPoseForView(PlayersManager* manager, ViewRecord* view);
void PlayersDrawBodies(PlayersManager* manager, ViewRecord* view);
void PlayersDrawWeapons(PlayersManager* manager, ViewRecord* view);
void PlayersDrawHuds(PlayersManager* manager, ViewRecord* view);
void ViewUpdateSkyLayers(ViewRecord* view);
void ViewDrawSkyLayers(ViewRecord* view);
void SkyLayersReset(ViewRecord* view);
void DrawLensFlare(ViewRecord* view, float x, float y, float intensity);
// The lens flares of the particles the view sees.
void ViewDrawFlares(ViewRecord* view);
// The split-screen clock on the first view.
void ViewDrawClock(ViewRecord* view);

// ---- Game-loop services ----------------------------------------------------------------------
// The player's end-of-game flag (set once the game has been won).
int32_t PlayerEndOfGame(const PlayerRecord* player);

// ---- Level services ---------------------------------------------------------------------------
struct CollisionRegion;

// The class routines of first-person weapon actors (init WeaponActorInit).
extern const ObjectClassOps g_WeaponActorClass;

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
void WeaponActorFire(ActorRecord* weapon, const float aim[3], int32_t projectile);

// ---- Damage, death and lives --------------------------------------------------------------------
struct ParticleSlot;

// The hit a network game describes before the damage code runs: kind 0 none, 1 direct, 2 splash,
// 4 self or world; the weapon or cause id; the attacker's net player. PlayerApplyDamage takes it.
struct PendingNetHit {
    int32_t kind;
    int32_t id;
    NetPlayer* attacker;
    int32_t valid;
};
extern PendingNetHit g_PendingNetHit;

// The damage routine of both player actors; 1 when the hit reached the pipeline.
int32_t PlayerOnDamage(ActorRecord* actor, ActorAI* ai, DamageRecord* record);
// Applies amount (points x 256); deathState -1 lets the death choose, 29 nothing prevents.
void PlayerApplyDamage(PlayerRecord* player, ActorRecord* actor, int32_t amount, uint32_t kinds, int32_t deathState);
void PlayerDie(PlayerRecord* player, ActorRecord* actor, uint32_t kinds, int32_t deathState);
// The death state a death of these hit kinds takes in the player's present state.
int32_t PlayerDeathStateFor(const PlayerRecord* player, uint32_t kinds);
void PlayerObituary(PlayerRecord* victim, PlayerRecord* killer, const DamageRecord* record);
void PlayerUpdateBreath(PlayerRecord* player, ActorRecord* body);
// The part-hit routine of both player actors (the hitter is the projectile).
void PlayerOnPartHit(ActorRecord* actor, ActorAI* ai, void* hitter);
void PlayerPartHitReaction(PlayerRecord* player, ActorAI* ai, const uint8_t* part, ParticleSlot* projectile);
void PlayerLoseLife(PlayerRecord* player);
void PlayerRestart(PlayerRecord* player);
void PlayerRespawnAfterDeath(PlayerRecord* player, int32_t character);
// Sends the player to a level, redirecting hubs and arenas by progress; split-screen players go
// to the destination farthest from the others on the loaded level.
void PlayerWarpToLevel(PlayerRecord* player, int32_t levelId, int32_t kind, int32_t respawn);
// The level a warp to levelId leads to (the hub and arena redirection; sets the hub flags).
int32_t PlayerWarpRedirect(PlayerRecord* player, int32_t levelId, int32_t respawn);
// State routines of death, the end states and the bore.
void PlayerStartScriptedAnim(PlayerRecord* player, ActorRecord* body, int32_t cutScene);
void DeathStateUpdate(PlayerRecord* player, ActorRecord* body);
void DeathCinemaEnter(PlayerRecord* player, ActorRecord* body);
void DeathCinemaEnded();
void DeathCinema80Ended();
void OutOfLivesEnter(PlayerRecord* player, ActorRecord* body);
void StatsPageEnter(PlayerRecord* player, ActorRecord* body);
void FinalScoreEnter(PlayerRecord* player, ActorRecord* body);
void GameOverEnter(PlayerRecord* player, ActorRecord* body);
void GameOverUpdate(PlayerRecord* player, ActorRecord* body);
void BoredEnter(PlayerRecord* player, ActorRecord* body);
void BoredUpdate(PlayerRecord* player, ActorRecord* body);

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

// ---- The tick and its support routines --------------------------------------------------------
// While set, a network player falling into a bottomless region keeps this camera, looking down,
// and its body stays above the floor.
struct FallCamera {
    int32_t set;
    float yaw;
    float eye[3];
    float floor;
};
extern FallCamera g_FallCamera;
struct OrbitCamera {
    float angle;                   // radians
    float distance;
};
extern OrbitCamera g_OrbitCamera;
// The ceiling above the local network player (1e7 none).
extern float g_NetCeiling;
// The height of a standard player body, kept while the network collision height is adjusted.
extern float g_StandardPlayerHeight;

// Fields of a region's RegionInfo record the player reads, by their stored offsets.
inline constexpr int32_t REGION_INFO_EYE_OFFSET = 44;
inline constexpr int32_t REGION_INFO_SPEED = 48;
inline constexpr int32_t REGION_INFO_LAUNCH_TARGET = 52;
inline constexpr int32_t REGION_INFO_ARC_HEIGHT = 64;
inline constexpr int32_t REGION_INFO_WARP_LEVEL = 72;
inline constexpr int32_t REGION_INFO_LEVEL_ID = 76;
float RegionInfoFloat(const RegionInfo* info, int32_t offset);
int32_t RegionInfoInt(const RegionInfo* info, int32_t offset);

void PlayerTick(PlayerRecord* player);
void PlayerTickWeaponActor(PlayerRecord* player);
void PlayerRegenerateHealth(PlayerRecord* player);
void PlayerUpdateSpeedFactor(PlayerRecord* player, ActorRecord* body, const RegionInfo* info);
void PlayerUpdateLights(PlayerRecord* player);
void PlayerPlaceLight(PlayerRecord* player, LightRecord** slot, int32_t type, float offset);
void PlayerClampToWorld(PlayerRecord* player, ActorRecord* body);

// ---- Movement ---------------------------------------------------------------------------------
void PlayerLookControl(PlayerRecord* player, float minPitch, float maxPitch);
void PlayerIdleBob(PlayerRecord* player, ActorRecord* body);
void PlayerWalkBob(PlayerRecord* player, ActorRecord* body);
// Crouching on the player's copy of the state's movement class (the shared row is untouched).
void PlayerUpdateCrouch(PlayerRecord* player, ActorRecord* body, uint32_t environment, const MovementClass* movement);
int32_t PlayerCheckWater(PlayerRecord* player, ActorRecord* body);
int32_t PlayerCheckLaunch(PlayerRecord* player, ActorRecord* body);
// Mounts the creature the body touched this frame (the shared collision result's object) when it
// is a type-310 creature faced within 45 degrees; 1 when mounted.
int32_t PlayerTryClimb(PlayerRecord* player, ActorRecord* body, const MovementClass* movement);
void PlayerReleaseClimb(PlayerRecord* player, ActorRecord* body);
void PlayerRideMove(PlayerRecord* player, ActorRecord* body);
int32_t PlayerRideCollide(PlayerRecord* player, ActorRecord* body);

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
