// playerinit.cpp -- a player's creation and resets: its two actors from the level's player start,
// the set-up for a game mode, the per-level, vitals, state, motion and weapon resets, the choice
// of character, and the teleport.
#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "base/bytes.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "menus/flowpages.h"
#include "menus/savepages.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "render/displaylist.h"
#include "player/hud.h"
#include "player/damage.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "world/levelparse.h"
#include "world/world.h"

namespace {

constexpr uint32_t BODY_FLAGS = 0x3110000;
constexpr uint32_t BODY_FLAGS_NOT_SPLIT = 0x10000000;
constexpr float NO_CHARACTER_EYE_HEIGHT = 82.944f;
constexpr float INVULNERABLE_AFTER_RESET = 60.0f;   // four seconds
constexpr int32_t CHARACTER_VARIANTS = 18;
constexpr int32_t NO_VARIANT = 255;
constexpr int32_t LIVES_SPEECH_ONE = 354;            // 354 for one life .. 345 for ten
constexpr int32_t LIVES_SPEECH_FRAME = 10;
constexpr int32_t CHARACTER_CLAWS = 10;
constexpr int32_t CHOSEN_CHARACTER = 11;
constexpr int32_t AMMO_ARROWS = 0;
constexpr int32_t AMMO_FLARES = 23;
constexpr int32_t ARENA_WEAPON_ROWS = 14;
constexpr int16_t ARENA_WEAPONS[ARENA_WEAPON_ROWS] = {1, 3, 4, 5, 7, 8, 9, 10, 11, 13, 15, 16, 20, 22};
constexpr int32_t ARENA_IN_HAND_BIT = 2;
constexpr int32_t NO_LEVEL_ID = 999;
constexpr float SLIDE_SPINE_TURN = 1.5707964f;   // while sliding the spine takes a further quarter turn

bool Network() { return g_NetSessionOpen != 0; }

const TypeAttributes* Character(const PlayerRecord* p) { return p->body.header.attributes; }

void CopyScale(ActorRecord* body)
{
    const TypeAttributes* a = body->header.attributes;
    if (a == nullptr) return;
    for (int32_t i = 0; i < 3; ++i) body->scale[i] = AttrFloat(a, ATTR_SCALE + 4 * i);
}

void InstallBodyCallbacks(ActorRecord* body)
{
    body->ai.TakeDamage = PlayerOnDamage;
    body->ai.PartHit = PlayerOnPartHit;
    body->ai.NodeHook = PlayerBodyPoseNode;
    body->ai.Draw = SplitScreen() ? PlayerDrawBodySplit : (Network() ? PlayerDrawBodyNet : nullptr);
}

void ResetWheel(WeaponWheel* w)
{
    w->wheelState = 0;
    w->openTimer = 0.0f;
    w->openness = 0.0f;
    w->rotation = 0.0f;
    w->pulse = 0.0f;
    w->entryCount = 0;
    w->selected = -1;
    w->quickMode = 1;
    w->pageToggled = 0;
    w->waterPage = 0;
    w->lastDirection = -1;
    for (int32_t i = 0; i < WHEEL_ENTRY_COUNT; ++i) {
        w->entries[i].angle = -10.0f * static_cast<float>(i) * (MATH_PI / 180.0f);
        w->entries[i].scale = 0.0f;
        w->entries[i].targetScale = 0.25f;
    }
}

void StartHealth(PlayerRecord* p)
{
    const TypeAttributes* a = Character(p);
    p->health = a != nullptr ? static_cast<int32_t>(AttrWord(a, ATTR_START_HEALTH)) * 256 : HEALTH_FULL;
    p->body.ai.Health = p->health;
}

void ChooseVariant(PlayerRecord* p)
{
    p->body.ai.classArea.raw[0] =
        static_cast<uint8_t>(p->character == 7 ? RandomInt() % CHARACTER_VARIANTS : NO_VARIANT);
}

// Arena (2) and team arena (3).
bool IsArenaGame() { return g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA; }

void SetHandWeapons(PlayerRecord* p, int32_t land, int32_t water, int32_t riding)
{
    p->currentWeapon = static_cast<int16_t>(land);
    p->pendingWeapon = static_cast<int16_t>(land);
    p->mediumWeapon[0] = static_cast<int16_t>(land);
    p->mediumWeapon[1] = static_cast<int16_t>(water);
    p->mediumWeapon[2] = static_cast<int16_t>(riding);
}

} // namespace

// ---- Creation -----------------------------------------------------------------------------------
void PlayerCreateActors(PlayerRecord* player, const uint8_t* row, CollisionRegion* region, int32_t /*rowIndex*/)
{
    PlayerRecord* p = player;
    uint8_t instance[INSTANCE_ROW_SIZE];
    std::memcpy(instance, row, sizeof instance);
    if (Network()) PutI16(instance + 32, 0);
    // The body, from the level's instance row; it keeps the region it was found in.
    ActorFromInstance(&g_WorldState, &p->body, instance);
    if (p->body.header.region == nullptr) p->body.header.region = region;
    p->body.ai.Owner = p;
    p->body.flags |= BODY_FLAGS;
    if (!SplitScreen()) p->body.flags |= BODY_FLAGS_NOT_SPLIT;
    InstallBodyCallbacks(&p->body);
    // The first-person weapon: half size, not collidable, sharing the body's place and damage routines.
    ActorFromInstance(&g_WorldState, &p->weaponActor, instance);
    if (p->weaponActor.header.region == nullptr) p->weaponActor.header.region = p->body.header.region;
    std::memcpy(p->weaponActor.header.position, p->body.header.position, sizeof p->body.header.position);
    p->weaponActor.ai.Owner = p;
    for (float& s : p->weaponActor.scale) s = 0.5f;
    p->weaponActor.flags &= ~ACTOR_COLLIDES;
    p->weaponActor.flags |= ACTOR_PLAYER_WEAPON;
    p->weaponActor.ai.TakeDamage = PlayerOnDamage;
    p->weaponActor.ai.PartHit = PlayerOnPartHit;
    p->weaponActor.ai.State = -1;
    p->currentWeapon = -1;
    WeaponActorEnterState(p, 0);
    WeaponActorSwitch(p);
    // A player with a view has its camera placed at once, or the running cut-scene's.
    if (p->view != nullptr) {
        PlayerPlaceCamera(p);
        if (CinemaIsPlaying()) CinemaApplyCamera(p->view);
    }
    // The body's scale is copied; network games start both actors level; the motion starts at rest.
    CopyScale(&p->body);
    if (Network()) {
        for (ActorRecord* a : {&p->body, &p->weaponActor}) {
            a->groundQuat[0] = a->groundQuat[1] = a->groundQuat[2] = 0.0f;
            a->groundQuat[3] = 1.0f;
        }
    }
    PlayerResetMotion(p);
}

void PlayerInitForMode(PlayerRecord* player, int32_t character, int32_t openSetupPage)
{
    PlayerRecord* p = player;
    // Into play: the character, a view, no network player or flags, the full body colour.
    p->cameraMode = 1;
    p->character = character;
    p->view = ViewAlloc(&g_Views);
    p->netPlayer = nullptr;
    p->carriedFlag = nullptr;
    p->ownTeamFlag = nullptr;
    p->ownTeamFlagType = -1;
    p->netParked = 0;
    p->bodyAlpha = 255;
    p->bodyColour = -1;
    // The weapon wheel starts empty.
    ResetWheel(&p->wheel);
    // The items, the life force, the parts and keys go; split-screen players have one life, others three.
    std::memset(p->items, 0, sizeof p->items);
    p->lifeForce = 0;
    std::memset(p->nukeParts, 0, sizeof p->nukeParts);
    std::memset(p->levelKeys, 0, sizeof p->levelKeys);
    p->lives = SplitScreen() ? 1 : 3;
    // The starting weapons; no invulnerability and no animation key yet.
    PlayerResetWeapons(p);
    p->invulnerable = 0.0f;
    p->animKey = p->lastAnimKey = -1;
    // The match counters of the player's control start again.
    if (p->control != nullptr) {
        PlayerControlRecord* c = p->control;
        std::memset(c->roundCounters, 0, sizeof c->roundCounters);
        std::memset(c->opponentCounters, 0, sizeof c->opponentCounters);
        c->deathCounted = c->finished = c->chosen = c->excluded = 0;
    }
    // The refill and world flags are cleared; the first hub counts as visited and entered.
    std::memset(p->ammoRefillTaken, 0, sizeof p->ammoRefillTaken);
    std::memset(p->healthRefillTaken, 0, sizeof p->healthRefillTaken);
    std::memset(p->worldFlags, 0, sizeof p->worldFlags);
    p->visitedHubs |= 1;
    p->briefedHubs = 0;
    p->hubEntered = 1;
    // Health, state and the rest of the vitals (split-screen players also start their obituaries).
    PlayerResetVitals(p);
    if (SplitScreen()) p->obituaryIndex = 0;
    // A new player outside demos, saved games and network games picks its set-up on a page.
    if (g_DemoPlaying != 0 || g_SavedGameWaiting != 0 || Network() || openSetupPage == 0) return;
    if (SplitScreen()) {
        if (p->control != nullptr) p->control->character = 0;
        p->character = 0;
        p->sittingOut = 1;
        // The player's set-up opens on its own view: the blood colour in team games, else the
        // character.
        const MenuPageDef* setup = g_GameState.match.teamGame != 0 ? &g_BloodColourPage : &g_CharacterLoadPage;
        MenuPageList* pages = p->view != nullptr ? &p->view->pages : &g_MenuPages;
        MenuOpen(pages, setup, p->slot, p->input.pad, 0);
    } else {
        MenuOpen(&g_MenuPages, &g_StartGamePage, p->slot, p->input.pad, 0);
    }
}

// ---- Resets -------------------------------------------------------------------------------------
void PlayerResetVitals(PlayerRecord* player)
{
    PlayerRecord* p = player;
    // The pad's rumble is on again in single player.
    if (!SplitScreen() && !Network() && p->input.pad != nullptr) PadSetRumble(p->input.pad, 1);
    // Split-screen and network players take their character's record, health and variant; a single
    // player starts at full health.
    if (SplitScreen() || (Network() && g_GameDataReady.load() != 0)) {
        PlayerSetCharacterRecord(p);
        StartHealth(p);
        ChooseVariant(p);
    } else {
        p->health = HEALTH_FULL;
    }
    // A network character without health of its own takes its handicap row's.
    if (Network() && p->health == 0) {
        p->health = p->character >= 0 && p->character < CHARACTER_COUNT
                        ? g_CharacterHandicaps[p->character].v[4].i * 256
                        : HEALTH_FULL;
    }
    // A reset player is invulnerable for a while and starts in its first state, undazed and unbored.
    p->invulnerable = INVULNERABLE_AFTER_RESET;
    PlayerResetState(p);
    p->daze = 0.0f;
    p->altAmmo = 0;
    p->boredBy = nullptr;
    p->dazedBy = nullptr;
    // A single player who has started a level hears the lives left.
    if (!SplitScreen() && !Network() && g_GameState.currentMode == MODE_GAMEPLAY &&
        g_WorldState.levelFrameCounter > LIVES_SPEECH_FRAME && p->lives >= 1 && p->lives <= 10)
        SpeechPlay(LIVES_SPEECH_ONE + 1 - p->lives);
    // Split-screen players get their starting weapons again; network players also an empty wheel.
    if (SplitScreen()) {
        PlayerResetWeapons(p);
    } else if (Network()) {
        ResetWheel(&p->wheel);
        PlayerResetWeapons(p);
    }
}

void PlayerResetState(PlayerRecord* player)
{
    PlayerRecord* p = player;
    PlayerResetMotion(p);
    p->stateTime = 0.0f;
    p->moveTicks = 0.0f;
    p->crouch = 0.0f;
    p->crouchToggle = 0;
    p->scope = 0;
    p->viewZoom = 0.0f;
    p->zoomTarget = 0.0f;
    p->lockState = 0;
    p->lockTimer = 0.0f;
    p->lockTarget = nullptr;
    for (int32_t i = 0; i < 3; ++i) {
        p->crosshairPoint[i] = p->crosshairVelocity[i] = 0.0f;
        p->aimPoint[i] = p->aimPointVelocity[i] = 0.0f;
    }
    p->crosshair = -1;
    p->secondCrosshair = -1;
    p->lastSeenTarget = nullptr;
    p->aimOrientation[0] = p->aimOrientation[1] = p->aimOrientation[2] = 0.0f;
    p->aimOrientation[3] = 1.0f;
    PlayerSetState(p, &p->body, PLAYER_STATE_STAND);
    p->mount = nullptr;
    p->rideClock = 0.0f;
    p->rideShake = 0.0f;
    p->breath = 0.0f;
    p->drowning = 0;
    if (p->control != nullptr) p->control->deathCounted = 0;
    p->effectTimer = 0.0f;
}

float PlayerBaseEyeHeight(const PlayerRecord* player)
{
    const TypeAttributes* a = Character(player);
    if (a == nullptr) return NO_CHARACTER_EYE_HEIGHT;
    float eye = AttrFloat(a, ATTR_EYE_HEIGHT) * 0.9f;
    if (Network() && player->character >= 0 && player->character < CHARACTER_COUNT)
        eye *= g_CharacterEyeFactors[player->character];
    return eye;
}

void PlayerResetMotion(PlayerRecord* player)
{
    PlayerRecord* p = player;
    if (p->slot >= 0 && p->slot < MAX_PADS) PlayerInputBind(&p->input, &g_Pads[p->slot]);
    p->forwardSpeed = p->strafeSpeed = p->speed = p->lastFallSpeed = 0.0f;
    p->forwardImpulse = p->strafeImpulse = 0.0f;
    p->impulseCooldown = 0.0f;
    p->airTime = 0.0f;
    std::memset(p->recoil, 0, sizeof p->recoil);
    p->lookPitch = p->yawOffset = p->rollOffset = 0.0f;
    std::memset(p->viewSway, 0, sizeof p->viewSway);
    p->eyeOffsetX = p->eyeOffsetZ = 0.0f;
    p->bobAmplitude = p->bobRate = 0.0f;
    p->regionEyeOffset = 0.0f;
    p->fireHold = 0;
    p->wasOnGround = 1;
    p->eyeHeight = PlayerBaseEyeHeight(p);
    p->speedFactor = 1.0f;
    std::memcpy(p->moveTarget, p->body.header.position, sizeof p->moveTarget);
}

void PlayerResetWeapons(PlayerRecord* player)
{
    PlayerRecord* p = player;
    std::memset(p->owned, 0, sizeof p->owned);
    const bool keepArenaAmmo = Network() && IsArenaGame() && g_NetArena.state == ARENA_FIGHT;
    if (!keepArenaAmmo) std::memset(p->ammo, 0, sizeof p->ammo);
    if (!SplitScreen() && !Network()) {
        p->owned[WEAPON_TUSK] = p->owned[WEAPON_BOW] = p->owned[WEAPON_FLARE_GUN] = 1;
        p->ammo[AMMO_ARROWS] = 20;
        p->ammo[WEAPON_BLADE_WHEEL] = 1;
        p->ammo[AMMO_FLARES] = 1;
        SetHandWeapons(p, WEAPON_TUSK, WEAPON_TUSK, WEAPON_RIDING_GUN);
        return;
    }
    if (SplitScreen()) {
        if (p->character == CHARACTER_CLAWS) {
            p->owned[WEAPON_CLAW] = 1;
            SetHandWeapons(p, WEAPON_CLAW, WEAPON_CLAW, -1);
        } else {
            p->owned[WEAPON_MP_CROSSBOW] = p->owned[WEAPON_MP_HARPOON] = 1;
            SetHandWeapons(p, WEAPON_MP_CROSSBOW, WEAPON_MP_HARPOON, -1);
        }
        WeaponActorInstallList(p);
        return;
    }
    // Network games.
    int32_t hand = WEAPON_PISTOL;
    if (p->character == CHARACTER_CLAWS) {
        p->owned[WEAPON_CLAW] = 1;
        hand = WEAPON_CLAW;
    } else if (IsArenaGame()) {
        uint32_t mask = g_NetGame.arenaWeapons;
        if (mask == 0) mask = 1;
        int32_t lowest = -1;
        for (int32_t i = 0; i < ARENA_WEAPON_ROWS; ++i) {
            if (!(mask & (1u << i))) continue;
            p->owned[ARENA_WEAPONS[i]] = 1;
            if (lowest < 0) lowest = ARENA_WEAPONS[i];
        }
        const int32_t forced = g_NetArena.forcedWeapon;
        hand = forced >= 0 ? forced : (mask & (1u << ARENA_IN_HAND_BIT)) ? WEAPON_PISTOL : lowest;
    } else {
        p->owned[WEAPON_LONG_KNIFE] = p->owned[WEAPON_PISTOL] = 1;
        if (p->character == 3 || p->character == 4) {
            p->owned[WEAPON_SHOTGUN] = 1;
            hand = WEAPON_SHOTGUN;
        }
    }
    // The ammunition cleared above is refilled from the character's network start counts.
    if (!keepArenaAmmo) SetNetStartAmmo(p);
    p->mediumWeapon[0] = p->mediumWeapon[1] = static_cast<int16_t>(hand);
    p->mediumWeapon[2] = -1;
    p->pendingWeapon = static_cast<int16_t>(hand);
    p->weaponActor.ai.State = -1;
    p->currentWeapon = -1;
    WeaponActorEnterState(p, 0);
}

void PlayerResetForLevel(PlayerRecord* player)
{
    PlayerRecord* p = player;
    // A split-screen player takes its character's record and body model on each level.
    if (SplitScreen()) {
        PlayerSetCharacterRecord(p);
        PlayerActorChangeType(&p->body, PlayerBodyModel(p));
    }
    // The held item is put away and the item model set back to its resting place.
    HudItemRecord& h = p->hudItem;
    h.itemState = 0;
    h.itemShown = h.itemRequested = -1;
    h.modelAddress = 0;
    h.itemTimer = 0.0f;
    h.scale[0] = 0.25f;
    h.scale[1] = 0.1875f;
    h.scale[2] = 0.25f;
    h.pitch = 0.0f;
    h.roll = 1.5707964f;
    h.spare = 0.0f;
    h.position[0] = 0.0f;
    h.position[1] = 437.5f;
    h.position[2] = -675.0f;
    p->heldObject = nullptr;
    // The pad's rumble is on again outside split-screen games.
    if (!SplitScreen() && p->input.pad != nullptr) PadSetRumble(p->input.pad, 1);
    // The panels slide in from their places; the message lines wait below the screen.
    struct Place {
        int32_t panel;
        float x, y;
    };
    const float below = static_cast<float>(g_ScreenHeight) + 96.0f;
    const Place places[] = {{PANEL_AMMO, 120.0f, 96.0f},  {PANEL_HEALTH, 48.0f, 96.0f},  {PANEL_LIVES, -64.0f, 16.0f},
                            {PANEL_LIFE_FORCE, 40.0f, 16.0f}, {PANEL_SCORE, 40.0f, 42.0f}, {PANEL_TAGS, 40.0f, 68.0f},
                            {PANEL_MESSAGE_0, 24.0f, below}, {PANEL_MESSAGE_1, 24.0f, below}};
    for (const Place& at : places) {
        InitHudSlider(&p->panels[at.panel].slider, at.x, at.y);
        if (at.panel != PANEL_MESSAGE_0 && at.panel != PANEL_MESSAGE_1)
            StartHudSlider(&p->panels[at.panel].slider, PlayerPanelScript(at.panel));
    }
    // The swim sound and crosshair clocks restart; the view takes the player's camera settings.
    p->swimSoundClock = 0.0f;
    p->crosshairClock = 0.0f;
    if (p->view != nullptr) ViewCameraWords(p->view, p->cameraSettings);
    // The state starts afresh.
    PlayerResetState(p);
    // The level played is the current one: on an arena level always, elsewhere unless a cut-scene
    // plays or no level has loaded.
    if (g_ArenaLevel != 0 || (!CinemaIsPlaying() && g_CurrentLevelId != NO_LEVEL_ID)) p->levelId = g_CurrentLevelId;
    // A single player owning the blade wheel has its one blade back.
    if (!SplitScreen() && !Network() && p->owned[WEAPON_BLADE_WHEEL]) p->ammo[WEAPON_BLADE_WHEEL] = 1;
    // The body's region sees it enter, once everything above is in place.
    if (p->body.header.region != nullptr) FireRegionEvents(p->body.header.region, 1, &p->body.header);
}

// ---- Characters ---------------------------------------------------------------------------------
void PlayerSetCharacterRecord(PlayerRecord* player)
{
    PlayerRecord* p = player;
    const bool chosen = p->control != nullptr && p->control->chosen != 0 && SplitScreen();
    TypeAttributes* a = FindTypeAttributes(&g_WorldState, CLASS_PLAYER, chosen ? CHOSEN_CHARACTER : p->character);
    if (a == nullptr) a = FindTypeAttributes(&g_WorldState, CLASS_PLAYER, -1);
    if (a == nullptr) a = FindTypeAttributes(&g_WorldState, -1, -1);
    if (a == nullptr) return;
    p->body.header.attributes = a;
    CopyScale(&p->body);
}

void PlayerApplyCharacterHealth(PlayerRecord* player)
{
    PlayerSetCharacterRecord(player);
    StartHealth(player);
    ChooseVariant(player);
}

void PlayerSetCharacter(PlayerRecord* player, int32_t character)
{
    player->character = character;
    PlayerApplyCharacterHealth(player);
    PlayerResetWeapons(player);
    PlayerActorChangeType(&player->body, PlayerBodyModel(player));
}

int32_t PlayerActorChangeType(ActorRecord* actor, int32_t typeId)
{
    const int32_t playing = actor->player.currentIndex > 0 ? actor->player.currentIndex : 0;
    return ActorChangeType(&g_WorldState, actor, typeId, -playing);
}

int32_t PlayerBodyModel(const PlayerRecord* player)
{
    if (!SplitScreen() && !Network()) return BODY_MODEL_SINGLE_PLAYER;
    if (SplitScreen() && player->control != nullptr && player->control->chosen != 0) return CHOSEN_BODY_MODEL;
    // The character's body, by its record's model index; the character number when no record
    // of a player character is there.
    const TypeAttributes* a = player->body.header.attributes;
    const int32_t index = a != nullptr && a->objectClass == CLASS_PLAYER ? a->typeWord : player->character;
    if (index < 0 || index >= CHARACTER_COUNT) return g_CharacterModelTypes[0];
    return g_CharacterModelTypes[index];
}

int32_t PlayerTeleport(PlayerRecord* player, const float point[3])
{
    CollisionRegion* region = FindRegionAtPoint(&g_WorldState, point);
    for (ActorRecord* a : {&player->body, &player->weaponActor}) {
        std::memcpy(a->header.position, point, 3 * sizeof(float));
        a->header.region = region;
    }
    return region != nullptr ? 1 : 0;
}

void PlayerBodyPoseNode(float* boneMatrix, ActorAI* ai, int32_t bone)
{
    const auto* p = static_cast<const PlayerRecord*>(ai->Owner);
    if (p == nullptr) return;
    const TypeAttributes* a = Character(p);
    if (a == nullptr) return;
    const int32_t first = static_cast<int8_t>(a->params[ATTR_SPINE_FIRST - 20]);
    const int32_t last = static_cast<int8_t>(a->params[ATTR_SPINE_LAST - 20]);
    const float divisor = AttrFloat(a, ATTR_SPINE_DIVISOR);
    if (first < 0 || last < first || bone < first || bone > last || !(divisor > 0.0f)) return;
    const float pitch = p->lookPitch + (p->state == PLAYER_STATE_SLIDE ? SLIDE_SPINE_TURN : 0.0f);
    // Turned in the node's own frame: it keeps its place.
    float turn[16];
    MatRotationX(turn, -pitch / divisor);
    float out[16];
    MatMultiply(out, turn, boneMatrix);
    std::memcpy(boneMatrix, out, sizeof out);
}

// ---- The state kept over a level change -----------------------------------------------------------

namespace {

// The first player's weapon, health values and state flags between the level change that kept
// them and the restore after the load.
struct KeptState {
    uint32_t word = 0;        // non-zero while a state is kept
    const PlayerRecord* player = nullptr;
    int16_t weapon = -1;
    int32_t health = 0;
    int16_t lifeForce = 0;
    uint32_t flags = 0;
};
KeptState s_Kept;

} // namespace

void PlayerKeepState(const PlayerRecord* player)
{
    // Split-screen and network games place their players themselves after a load.
    if (player == nullptr || SplitScreen() || Network()) return;
    s_Kept.word = 1;
    s_Kept.player = player;
    s_Kept.weapon = player->currentWeapon;
    s_Kept.health = player->health;
    s_Kept.lifeForce = player->lifeForce;
    s_Kept.flags = player->stateFlags;
    if (player->mount == nullptr) s_Kept.flags &= ~PSTATE_RIDING;
}

int32_t PlayerRestoreKeptState(PlayerRecord* player, uint32_t* keptFlags)
{
    if (player == nullptr || s_Kept.word == 0 || s_Kept.player != player) return 0;
    s_Kept.word = 0;
    // The kept weapon is the one in hand again (a pending change stays pending).
    player->currentWeapon = s_Kept.weapon;
    player->health = s_Kept.health;
    player->lifeForce = s_Kept.lifeForce;
    player->stateFlags = s_Kept.flags;
    if (keptFlags != nullptr) *keptFlags = s_Kept.flags;
    return 1;
}
