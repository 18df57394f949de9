// weaponactor.cpp -- the first-person weapon actor: its class, the switch to the pending weapon,
// the fallback weapon, the firing checks, the per-frame update, its placement in front of the
// camera and its drawing, and the routines of the base state list.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "base/framestate.h"
#include "base/math.h"
#include "input/input.h"
#include "multiplayer/session.h"
#include "multiplayer/networld.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "player/weaponinternal.h"
#include "render/simplebatch.h"
#include "world/drawing.h"
#include "world/world.h"

using namespace weapon;

const ObjectClassOps g_WeaponActorClass = {WeaponActorInit, nullptr};

namespace {

constexpr uint32_t WEAPON_REPEATS = 0x4;
constexpr uint32_t ACTOR_HOLDS_REST = 0x400;
constexpr int32_t SOUND_CHOSEN_FIRE = 10200;
constexpr float STANDARD_FIELD_OF_VIEW = 47.5f;
constexpr float MODEL_OFFSET_UNIT = -10.24f;
constexpr float WIDE_VIEW_PULL = 135.0f;
constexpr float MIN_FIELD_OF_VIEW = 1.0f;
constexpr float MIN_WEAPON_EYE = 40.96f;

const WeaponRecord* Current(const PlayerRecord* p)
{
    return ValidWeapon(p->currentWeapon) ? g_Weapons[p->currentWeapon] : nullptr;
}

bool LocalObserver(const PlayerRecord* p)
{
    return Network() && !Remote(p) && NetLocalIsObserving();
}

} // namespace

// ---- Shared helpers -------------------------------------------------------------------------------
namespace weapon {

bool ModelLoaded(int32_t w)
{
    return ValidWeapon(w) && TypeIndexById(&g_WorldState, g_Weapons[w]->objectId) >= 0;
}

bool WheelUsable(const PlayerRecord* p, int32_t w)
{
    if (!ValidWeapon(w)) return false;
    if (Remote(p)) return true;
    if (w == WEAPON_BLADE_WHEEL && p->owned[WEAPON_BLADE_WHEEL] != 0) return true;
    const WeaponRecord* r = g_Weapons[w];
    if (r->ammoSpecs[0] == nullptr) return true;
    for (const AmmoSpec* spec : r->ammoSpecs) {
        if (spec != nullptr && p->ammo[spec->ammoType] > 0) return true;
    }
    return false;
}

bool IsChosen(const PlayerRecord* p)
{
    return SplitScreen() && g_Players.players != nullptr && PlayersChosen(&g_Players) == p;
}

void CountDown(float* value, float ticks)
{
    if (*value <= 0.0f) return;
    *value -= ticks;
    if (*value < 0.0f) *value = 0.0f;
}

int32_t Rest(const PlayerRecord* p)
{
    const int32_t state = p->state >= 0 && p->state < PLAYER_STATE_COUNT ? p->state : PLAYER_STATE_STAND;
    int32_t rest = g_PlayerStates[state].weaponRest;
    if (Network() && p->character == 10 && rest == 1) rest = 2;
    return rest;
}

void EnterAgain(ActorRecord* actor, ActorAI* ai, int32_t state)
{
    // The last-state word set to none: the state's enter routine runs again.
    ai->State = STATE_NONE;
    ActorSetState(actor, ai, state);
}

bool FireAllowed(ActorRecord* /*actor*/, ActorAI* ai)
{
    const PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr || !ValidWeapon(p->currentWeapon)) return false;
    const WeaponActorState& s = p->weaponState;
    const int32_t w = p->currentWeapon;
    if (s.fireDelay > 0.0f) return false;
    if (Empty(p, w) || IsChosen(p)) return false;
    if ((w == 13 || w == 29) && !Network() && p->lockState != 2) return false;
    if (w == WEAPON_FLARE_GUN && s.flareTimer > 0.0f) return false;
    if (p->fireHold != 0) return false;
    if (w == WEAPON_BLADE_WHEEL && p->ammo[g_Weapons[w]->ammoSpecs[0]->ammoType] <= 0) return false;
    if (Network()) {
        if (LocalObserver(p)) return false;
        if (ArenaGame()) {
            const int32_t round = g_NetArena.state;
            if (round == 0 || round == 1 || round == 6) return false;
        }
        if (p->health <= 0) return false;
    }
    return true;
}

void WeaponRumble(PlayerRecord* p, float level)
{
    level = std::clamp(level, 0.0f, 1.0f);
    p->weaponState.rumble = level;
    if (p->input.pad != nullptr) PadSetRumble(p->input.pad, static_cast<uint32_t>(level * 255.0f));
}

// ---- Base rows ----------------------------------------------------------------------------------
void RaiseEnter(ActorRecord* actor, ActorAI* ai)
{
    WeaponActorSwitch(actor, ai);
}

void WeaponRaised(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    p->lockState = 0;
    p->lockTimer = 0.0f;
    p->lockTarget = nullptr;
    if (!AnimFinished(ai)) return;
    const WeaponRecord* w = Current(p);
    const bool repeats = w != nullptr && (w->flags & WEAPON_REPEATS) != 0;
    if (repeats && FireAllowed(actor, ai) && FireHeld(p) && !IsChosen(p)) {
        if (Remote(p)) ActorSetState(actor, ai, 2);
        else EnterAgain(actor, ai, 4);
        return;
    }
    ActorSetState(actor, ai, 2);
}

void LowerEnter(ActorRecord* /*actor*/, ActorAI* ai)
{
    if (PlayerRecord* p = OwnerOf(ai)) PlayerStopLoopSounds(p);
}

void WeaponLowered(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr || !AnimFinished(ai)) return;
    if (ValidWeapon(p->currentWeapon) && Empty(p, p->currentWeapon)) p->pendingWeapon = WeaponNextUsable(p);
    p->shotCounter = 0;
    if (IsChosen(p)) {
        if (p->input.pressed & BUTTON_FIRE) SoundPlayAt(SOUND_CHOSEN_FIRE, p->body.header.position[0], p->body.header.position[1], p->body.header.position[2], nullptr, -1);
        return;
    }
    if (Rest(p) != 1) {
        WeaponActorSwitch(actor, ai);
        ActorSetState(actor, ai, 0);
    }
}

void WeaponIdle(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    if (ValidWeapon(p->currentWeapon) && Empty(p, p->currentWeapon)) p->pendingWeapon = WeaponNextUsable(p);
    if (WeaponTryFire(actor, ai)) return;
    if (!(actor->flags & ACTOR_HOLDS_REST)) ActorSetState(actor, ai, Rest(p));
}

void FireEnter(ActorRecord* /*actor*/, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    if (const WeaponRecord* w = Current(p)) p->weaponState.fireDelay = w->fireDelay * TICKS_PER_SECOND;
    if (Network() && !Remote(p)) NetMarkShotToReport(p);
}

void WeaponFireUpdate(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr || !AnimFinished(ai)) return;
    const WeaponRecord* w = Current(p);
    const bool stop = p->weaponState.fireDelay > 0.0f || w == nullptr || !(w->flags & WEAPON_REPEATS) ||
                      Empty(p, p->currentWeapon) || !FireAllowed(actor, ai) || !FireHeld(p) || IsChosen(p) ||
                      Remote(p);
    if (stop) {
        ActorSetState(actor, ai, 2);
        return;
    }
    EnterAgain(actor, ai, 4);
}

} // namespace weapon

// ---- The class ------------------------------------------------------------------------------------
void WeaponActorInit(ActorRecord* actor, ActorAI* ai)
{
    ai->StateChain = &g_WeaponListBase;
    ai->Update = WeaponActorUpdate;
    ai->Draw = WeaponActorDraw;
    // Posing the weapon places it in front of the owner's camera, not at the body's feet.
    ai->Pose = [](ActorRecord* a, ActorAI* /*ai*/) { WeaponActorPlace(a, a->matrix); };
    if (PlayerRecord* p = OwnerOf(ai)) {
        p->weaponState = WeaponActorState{};
        p->weaponState.one = 1.0f;
        WeaponActorSwitch(actor, ai);
    }
    ActorSetState(actor, ai, 0);
}

void WeaponActorSwitch(ActorRecord* /*actor*/, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    // A local observer keeps the weapon it has.
    if (LocalObserver(p) && ValidWeapon(p->currentWeapon)) return;
    // Nothing to switch once the level runs and the pending weapon is in hand.
    if (p->pendingWeapon == p->currentWeapon && g_WorldState.stage == STAGE_RUNNING) return;
    // A pending weapon outside the table (no riding weapon) keeps the current one.
    if (!ValidWeapon(p->pendingWeapon)) return;
    // The pending weapon comes into the hand with its state list and node routine; its name is shown
    // (not in the first frames, not to an observer) and its spin, wheel part and fire delay start afresh.
    p->currentWeapon = p->pendingWeapon;
    const WeaponRecord* w = g_Weapons[p->currentWeapon];
    ai->StateChain = w->stateList != nullptr ? w->stateList : &g_WeaponListBase;
    ai->NodeHook = w->nodeHook;
    if (Network()) WheelIndexOfCurrent(&p->wheel, p);
    if (g_SecondFrameCounter > 4 && !LocalObserver(p))
        ViewShowMessageReplacing(&g_Views, p->view, w->name, MESSAGE_KEY_WEAPON_NAME);
    WeaponActorState& s = p->weaponState;
    s.spinAngle = s.spinSpeed = 0.0f;
    s.wheelPart = 0;
    s.fireDelay = 0.0f;
}

void WeaponActorFire(ActorRecord* weapon, const float* /*aim*/, int32_t projectile)
{
    if (weapon == nullptr || !(weapon->flags & ACTOR_PLAYER_WEAPON)) return;
    if (PlayerRecord* p = OwnerOf(&weapon->ai)) PlayerFireProjectile(p, projectile);
}

int16_t WeaponNextUsable(PlayerRecord* player)
{
    PlayerRecord* p = player;
    const uint32_t medium = MediumFlag(BodyEnvironment(p));
    auto usable = [&](int32_t w) {
        return ValidWeapon(w) && p->owned[w] != 0 && WeaponAmmoCount(p, w) != 0 && (g_Weapons[w]->flags & medium) != 0;
    };
    const int32_t first = g_WorldState.weaponRangeFirst;
    const int32_t limit = std::min<int32_t>(g_WorldState.weaponRangeEnd, WEAPON_COUNT);
    for (int32_t w = p->currentWeapon + 1; w < limit; ++w) {
        if (w == 12 || w == WEAPON_FLARE_GUN) continue;
        if (usable(w)) return static_cast<int16_t>(w);
    }
    for (int32_t w = p->currentWeapon - 1; w > first; --w) {
        if (w == 12) continue;
        if (usable(w)) return static_cast<int16_t>(w);
    }
    if (SplitScreen()) return WEAPON_FIRST_SPLIT_SCREEN;
    return Network() ? 1 : 0;
}

int32_t WeaponTryFire(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr || !FireAllowed(actor, ai)) return 0;
    if (FireHeld(p) && !Remote(p)) {
        EnterAgain(actor, ai, 4);
        return 1;
    }
    if (p->currentWeapon == WEAPON_RIDING_GUN && Held(p, BUTTON_SECOND_FIRE)) {
        EnterAgain(actor, ai, 5);
        return 1;
    }
    return 0;
}

void WeaponActorPlace(ActorRecord* actor, float out[16])
{
    const PlayerRecord* p = OwnerOf(&actor->ai);
    const WeaponRecord* w = p != nullptr ? Current(p) : nullptr;
    // The weapon's model offset, and the model's tenth scale.
    float offset[3] = {0.0f, 0.0f, 0.0f};
    if (w != nullptr)
        for (int32_t i = 0; i < 3; ++i) offset[i] = w->modelOffset[i] * MODEL_OFFSET_UNIT;
    const float scale[3] = {actor->scale[0] * 0.1f, actor->scale[1] * 0.1f, actor->scale[2] * 0.1f};
    // A wider view pulls the model back toward the camera (a console value below 1 degree
    // counts as 1, so 0 divides by nothing).
    const bool inLiquid = p != nullptr && (p->body.ai.Flags & AI_IN_LIQUID) != 0;
    if (g_FieldOfView != STANDARD_FIELD_OF_VIEW && !inLiquid)
        offset[2] -= (STANDARD_FIELD_OF_VIEW / std::max(MIN_FIELD_OF_VIEW, g_FieldOfView) - 1.0f) * WIDE_VIEW_PULL;
    // The camera's orientation and place, or without a view the body's yaw and eye.
    float rotation[16];
    float position[3];
    if (p != nullptr && p->view != nullptr) {
        QuatToMatrix(p->view->orientation, rotation);
        std::memcpy(position, p->view->cameraPosition, sizeof position);
    } else {
        const ActorRecord* body = p != nullptr ? &p->body : actor;
        MatRotationY(rotation, body->yaw);
        std::memcpy(position, body->header.position, sizeof position);
        position[1] += std::max(MIN_WEAPON_EYE, p != nullptr ? p->eyeHeight : 0.0f);
    }
    // Scaled and offset, with the model's up and forward rows swapped, then turned and placed.
    float local[16];
    MatScale(local, scale[0], scale[1], scale[2]);
    MatAddTranslation(local, offset);
    MatSwapRows12(local);
    MatMultiply(out, local, rotation);
    MatAddTranslation(out, position);
}

void WeaponActorUpdate(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    WeaponActorState& s = p->weaponState;
    // The rest the player's state asks of the weapon: lowered, idle or moving.
    const int32_t rest = Rest(p);
    // The flare and fire delays count down; only the blade wheel keeps its part.
    CountDown(&s.flareTimer, g_FrameTicks);
    CountDown(&s.fireDelay, g_FrameTicks);
    if (p->currentWeapon != WEAPON_BLADE_WHEEL) s.wheelPart = 0;
    // An actor built while the level loaded has no state yet: it raises its weapon.
    if (ai->CurrentRow == nullptr) ActorSetState(actor, ai, 0);
    // A lowered rest, or a different pending weapon, puts the weapon away.
    if (rest == 1) {
        ActorSetState(actor, ai, 1);
    } else if (p->pendingWeapon != p->currentWeapon && ValidWeapon(p->pendingWeapon)) {
        p->powerUp = 0;
        ActorSetState(actor, ai, 1);
    }
    // The state list's row runs, then the weapon's own frame routine.
    RunRowUpdate(actor, ai);
    const WeaponRecord* w = Current(p);
    if (w != nullptr && w->frameRoutine != nullptr) w->frameRoutine(actor, ai);
    // The actor takes the model of the weapon now in hand.
    if (w != nullptr) ActorChangeType(&g_WorldState, actor, w->objectId, 0);
}

void WeaponActorDraw(ActorRecord* actor, ActorAI* ai, void* context)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    if (SplitScreen() && p->view != nullptr && p->view->pages.header.count > 0) return;
    if (p->mount != nullptr && p->mount->ai.Draw != nullptr) p->mount->ai.Draw(p->mount, &p->mount->ai, nullptr);
    WeaponActorPlace(actor, actor->matrix);
    const int32_t part = p->currentWeapon == WEAPON_BLADE_WHEEL ? p->weaponState.wheelPart
                         : p->currentWeapon == 7                ? 0
                                                                : -1;
    // The weapon model joins the frame's simple-geometry batches with this buffer's pose; the part
    // argument reaches the part drawer as the instance's frame value.
    auto* c = static_cast<ActorDrawContext*>(context);
    if (c == nullptr || c->geometry == nullptr || actor->pose == nullptr || !c->drawModel) return;
    int32_t skin = 0;
    int32_t shadowSkin = 0;
    ActorPartSkins(actor, 0, &skin, &shadowSkin);
    if (skin < 0 || skin >= 32) skin = 0;
    QueueSimpGeometry(c->geometry, actor->pose, 1, &actor->lightSets[g_FrameParity & 1], nullptr, skin, part);
}

// ---- The player's weapon actor ----------------------------------------------------------------
void WeaponActorEnterState(PlayerRecord* player, int32_t state)
{
    ActorSetState(&player->weaponActor, &player->weaponActor.ai, state);
}

void WeaponActorSwitch(PlayerRecord* player)
{
    WeaponActorSwitch(&player->weaponActor, &player->weaponActor.ai);
}

void WeaponActorInstallList(PlayerRecord* player)
{
    const int32_t w = player->pendingWeapon;
    ActorAI* ai = &player->weaponActor.ai;
    ai->StateChain = ValidWeapon(w) && g_Weapons[w]->stateList != nullptr ? g_Weapons[w]->stateList : &g_WeaponListBase;
    ai->NodeHook = ValidWeapon(w) ? g_Weapons[w]->nodeHook : nullptr;
}

int32_t PlayerCurrentWeapon(const PlayerRecord* player) { return player != nullptr ? player->currentWeapon : -1; }
