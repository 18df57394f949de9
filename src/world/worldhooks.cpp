// worldhooks.cpp -- the hooks' defaults: zero words, queries that find nothing, requests that do
// nothing.
#include "world/worldhooks.h"

namespace {

// Backing words for the hooks that point at game data (cheat masks, difficulty, mode words and the
// like), so each such pointer is non-null and reads as zero until the game installs its own.
const uint32_t s_NoBits = 0;
const int32_t s_Zero = 0;
const uint8_t s_ZeroByte = 0;
// Six zero floats; activeBox and visibleBox both point at this one array.
const float s_EmptyBox[6] = {};

// Serves every hook that answers a count or a yes/no, such as gameplayMode, playerCount and
// netWarpPending. With netWarpPending at 0, LevelTransitionTick goes on to its own load instead of
// handing the warp to the network; with gameplayMode at 0, AnnounceNewCheats shows no message.
int32_t Never() { return 0; }
void Nothing() {}
void NoWorld(WorldState* /*world*/) {}
// With firstPlayer null, LoadRequestedLevel keeps no player state and RestoreKeptPlayer returns
// before reaching any other player hook.
PlayerRecord* NoPlayer() { return nullptr; }
ViewRecord* NoView() { return nullptr; }
void NoRect(uint32_t, int32_t, int32_t, int32_t, int32_t) {}
PlayerRecord* NoPlayerAt(int32_t /*i*/) { return nullptr; }
// Returns value-initialised parts, so each member is zero or null.
PlayerParts NoParts(PlayerRecord* /*player*/) { return {}; }
int32_t NotAPlayerActor(const ActorRecord* /*actor*/) { return 0; }
void NoPlayerActors(PlayerRecord*, const uint8_t*, CollisionRegion*, int32_t) {}
void NoPlayerStep(PlayerRecord* /*player*/) {}
void NoKeep(const PlayerRecord* /*player*/) {}
// Writes the out flags before failing, so a caller that reads them finds no bit set (no
// KEPT_CLIMBING among them); RestoreKeptPlayer already stops on the 0 result.
int32_t NoKeptState(PlayerRecord* /*player*/, uint32_t* keptFlags)
{
    *keptFlags = 0;
    return 0;
}
int32_t NoClimb(PlayerRecord* /*player*/, ObjectHeader* /*touched*/) { return 0; }
// Answers -1 where most other queries here answer 0.
int32_t NoWeapon(const PlayerRecord* /*player*/) { return -1; }
const ObjectHeader* NoRidden(const PlayerRecord* /*player*/) { return nullptr; }
float NoReduction(const PlayerRecord* /*player*/) { return 0.0f; }
int32_t NoAnswer(const PlayerRecord* /*player*/) { return 0; }
int32_t NoItem(const PlayerRecord* /*player*/, int32_t /*item*/) { return 0; }
int32_t NoTake(const ObjectHeader* /*item*/, const ObjectHeader* /*taker*/) { return 0; }
void NoFire(ActorRecord* /*weapon*/, const float* /*aim*/, int32_t /*projectile*/) {}
// Sets the out pointer to null along with the zero count, so a caller never reads an unset
// pointer.
int32_t NoSkyLayers(ByteView /*block*/, const uint8_t** records)
{
    *records = nullptr;
    return 0;
}
ViewParts NoViewParts(const ViewRecord* /*view*/) { return {}; }
void NoAim(ViewRecord* /*view*/, float /*yaw*/, float /*pitch*/, const float* /*eye*/) {}
// Reports every box as not visible to the view.
int32_t NothingVisible(const ViewRecord* /*view*/, const float* /*box*/) { return 0; }
int32_t NoMenus(ViewRecord* /*view*/) { return 0; }
void NoFlash(ViewRecord*, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void NoShake(ViewRecord* /*view*/, const ShakeRequest& /*shake*/) {}
void NoQuake(const ShakeRequest& /*shake*/) {}
void NoMessage(ViewRecord* /*view*/, const char* /*text*/) {}
void NoKeyedMessage(ViewRecord* /*view*/, const char* /*text*/, int32_t /*key*/, float /*seconds*/) {}

// Backs netSpeedMultiplier and netNodeExpansion, so both read as 0.0f until replaced.
const float s_ZeroFloat = 0.0f;
int32_t NoRow(int32_t /*typeWord*/, NetCharacterRow* /*row*/) { return 0; }
int32_t NotSpared(const NetPlayer* /*player*/) { return 0; }
void NoSplash(const float* /*point*/) {}
// Answers -1 and leaves the node untouched.
int32_t NoRedirect(MoveContext* /*ctx*/, ObjectHeader* /*projectile*/, int32_t* /*node*/) { return -1; }
int32_t NoFlag(const ObjectHeader* /*object*/) { return 0; }
void NoFlagSet(ObjectHeader* /*object*/, int32_t /*value*/) {}
int32_t NoNote(PlayerRecord* /*player*/, const ObjectHeader* /*object*/) { return 0; }
void NoObject(ObjectHeader* /*object*/) {}
void NoFlagReturn(ObjectHeader*, NetPlayer*, int32_t, int32_t) {}
// Prints nothing and reports 0.
int32_t NoPrint(const char* /*text*/) { return 0; }

} // namespace

// Designated initialisers must follow the struct's declaration order, and constinit makes the
// table a constant initialisation, so every default is in place before any dynamic initialiser
// could call a hook. ridingFlag is 0, so the mask clear in RestoreKeptPlayer removes no bit;
// weaponActorClass is left null.
constinit WorldHooks g_WorldHooks = {
    .activeCheats = &s_NoBits,
    .unlockedCheats = &s_NoBits,
    .difficulty = &s_Zero,
    .lightingGamma = &s_Zero,
    .bloodColour = &s_ZeroByte,
    .splitScreen = &s_ZeroByte,
    .splitTextureSet = &s_ZeroByte,
    .paused = &s_Zero,
    .currentMode = &s_Zero,
    .nextMode = &s_Zero,
    .endingStarted = &s_Zero,
    .worldFrozen = &s_Zero,
    .savedGameWaiting = &s_Zero,
    .cinemaHoldFlag = &s_Zero,
    .activeBox = s_EmptyBox,
    .visibleBox = s_EmptyBox,
    .gameplayMode = Never,
    .fillScreenRect = NoRect,
    .requestReturnToTitle = Nothing,
    .playerCount = Never,
    .playerAt = NoPlayerAt,
    .firstPlayer = NoPlayer,
    .playerParts = NoParts,
    .playerActorKind = NotAPlayerActor,
    .weaponActorClass = nullptr,
    .createPlayerActors = NoPlayerActors,
    .playersResetForLevel = Nothing,
    .playerStopLoopSounds = NoPlayerStep,
    .playerPlaceCamera = NoPlayerStep,
    .playerResetMotion = NoPlayerStep,
    .playerKeepState = NoKeep,
    .playerRestoreKeptState = NoKeptState,
    .playerTryClimb = NoClimb,
    .ridingFlag = 0,
    .playerCurrentWeapon = NoWeapon,
    .playerRiddenObject = NoRidden,
    .playerHeightReductions = NoReduction,
    .playerNotCollidable = NoAnswer,
    .playerHoldsItem = NoItem,
    .pickupCanTake = NoTake,
    .weaponActorFire = NoFire,
    .playersCollectVisible = NoWorld,
    .playersUpdate = Nothing,
    .playersAllFinished = Never,
    .playersPrepareFrame = NoWorld,
    .playersUpdateWeaponActors = Nothing,
    .skyLayerRecords = NoSkyLayers,
    .firstView = NoView,
    .usedViewsHead = NoView,
    .usedViewCount = Never,
    .builtInView = NoView,
    .viewParts = NoViewParts,
    .viewAim = NoAim,
    .viewBoundsVisible = NothingVisible,
    .viewMenusOpen = NoMenus,
    .viewStartFlash = NoFlash,
    .viewSetShake = NoShake,
    .quakeAdd = NoQuake,
    .viewShowMessage = NoMessage,
    .viewShowMessageKeyed = NoKeyedMessage,
    .viewsClearMessages = Nothing,
    .viewsResetOverlays = Nothing,
    .viewsLayout = Nothing,
    .viewsDraw = NoWorld,
    .netOrderedWarpPick = &s_Zero,
    .netArenaHealth = &s_Zero,
    .netSpeedMultiplier = &s_ZeroFloat,
    .netNodeExpansion = &s_ZeroFloat,
    .netArenaGame = Never,
    .netCaptureTheFlag = Never,
    .netAllPlaySame = Never,
    .netCharacterRow = NoRow,
    .netPlayerSpared = NotSpared,
    .netRememberRemotePlayers = Nothing,
    .netSessionHoldsWorld = Never,
    .netWarpPending = Never,
    .netApplyWarpAfterLoad = Nothing,
    .netSplashDamage = NoSplash,
    .netHitRedirect = NoRedirect,
    .worldObjectsReset = Nothing,
    .worldObjectsResetTimed = Nothing,
    .worldObjectGetFlag = NoFlag,
    .worldObjectSetFlag = NoFlagSet,
    .noteStandingObject = NoNote,
    .clearCarriedObject = NoObject,
    .ctfReturnFlag = NoFlagReturn,
    .messageLogPrint = NoPrint,
};
