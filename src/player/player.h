// player.h -- players, weapons, pickups, views and cameras: what the rest of the game uses.
// The player record, the state table, inventory, the weapon table and ammunition, pickups and
// the loop-sound slots are built; the players manager's calls, the views and the level services
// further down stand in until the rest of the player subsystem lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/lists.h"
#include "menus/menus.h"
#include "pads/pads.h"
#include "render/draw2d.h"
#include "render/viewvolume.h"
#include "world/objects.h"

struct CacheBlock;
struct LightRecord;
struct NetPlayer;
struct RegionInfo;
struct RumbleEffect;
struct SoundLoopRecord;
struct ViewRecord;
struct PlayerRecord;
struct WeaponRecord;
struct WorldState;

struct ViewRecord {
    // The computed camera and the fog's far plane, what the sound listener reads.
    float cameraPosition[3] = {};
    float cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float farPlane = 1024.0f;
    MenuPageList pages = {};       // the view's menu page list
    int32_t x = 0;                 // viewport in 2-D screen pixels (provisional: the view set-up
    int32_t y = 0;                 // of the views and cameras fills them)
    int32_t width = 0;
    int32_t height = 0;
    // What the world's draw passes read (provisional until the views land).
    float eye[3] = {};
    float box[6] = {};             // min x, y, z, max x, y, z of what the view sees
    float box2d[4] = {};           // min x, min z, max x, max z
    ViewPlane planes[VIEW_VOLUME_PLANES] = {};
    uint32_t mask = 0;             // the level parts the view shows
};

// ---- Limits -----------------------------------------------------------------------------------
inline constexpr int32_t MAX_PLAYERS = 36;              // records of a network game
inline constexpr int32_t PLAYER_STATE_COUNT = 37;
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
    int32_t automapBlock;          // non-zero keeps the automap closed
    float unseenTimer;             // ticks; creatures treat the player as absent while above 0
    float fearTimer;               // ticks; creatures flee while above 0
    ObjectHeader* fearObject;
    int32_t fearMode;              // 2: the fear object flees from the player
    uint32_t seenCinemas;          // bits 0..5: cut-scenes 141..146 seen
    int32_t reducedKnockBack;
    int32_t cinemaSwitch;          // 1 at init
    int32_t stuckProjectiles;      // projectiles of types 298 and 306 stuck in the body
    int32_t gameEnded;             // the game has been won
    int32_t rumbleTarget;
    float eventAimPoint[3];        // the weapon aim point set by a level event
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
inline constexpr uint32_t CHEAT_ALL_SPECIAL_OBJECTS = 0x10;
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
inline constexpr int32_t WEAPON_VOLT_BOW = 3;
inline constexpr int32_t WEAPON_BLADE_WHEEL = 21;
inline constexpr int32_t WEAPON_NUKE = 22;
inline constexpr int32_t WEAPON_FIRST_SPLIT_SCREEN = 24;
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
using WeaponNodeHook = void (*)(float* boneMatrix, ActorAI* ai);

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
    StateTable* stateList;         // installed with the weapon actor's states
    WeaponNodeHook nodeHook;
    WeaponActorRoutine frameRoutine;
};

// Indexed by weapon index. The rows and their ammunition rows are working copies that a network
// game's set-up may edit; WeaponsRestore puts the original values back.
extern WeaponRecord* const g_Weapons[WEAPON_COUNT];
void WeaponsRestore();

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
// The ammunition rows' original amounts and texts (outside network games).
void AmmoPickupsRestore();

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
    int32_t flashCount;                   // flashes started with ViewStartFlash
    int32_t lastFlash[7];                 // its arguments: alpha, red, green, blue, in, hold, out
    int32_t noViews = 1;                  // 1 until ViewsInit has allocated views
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
// The view's eye point, null for none (views carry no eye point yet: null).
const float* ViewEyePoint(const ViewRecord* view);
// Shows a message line on a view for a second; the stand-in keeps the text. Null view: nothing.
void ViewShowMessage(ViewManager* manager, ViewRecord* view, const char* text);
// Starts a screen flash on the view (fades in ticks) and returns the view; the stand-in keeps the
// arguments in g_Views. Null view: nothing.
ViewRecord* ViewStartFlash(ViewRecord* view, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue, uint8_t fadeIn,
                           uint8_t hold, uint8_t fadeOut);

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
// Noted ("ViewsResetOverlays").
void ViewsResetOverlays(ViewManager* manager);
// The object the player rides, the two height reductions, whether its body is out of collision
// in split-screen play (no) and its view's eye offset (0).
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
