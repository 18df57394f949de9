// weaponrows.cpp -- the weapon actor's 13 state lists and the weapons' own rows, node routines
// (spinning barrels, blades and propellers) and frame routines (charging, fuel, loop sounds).
#include <algorithm>
#include <cmath>

#include "actors/actors.h"
#include "base/framestate.h"
#include "base/helpers.h"
#include "base/math.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "player/weaponinternal.h"
#include "world/world.h"

using namespace weapon;

namespace {

// Animation keys of the weapon models.
constexpr int32_t ANIM_RAISE = 20000;
constexpr int32_t ANIM_LOWER = 20010;
constexpr int32_t ANIM_IDLE = 20100;
constexpr int32_t ANIM_MOVING = 20110;
constexpr int32_t ANIM_DRAW = 20200;
constexpr int32_t ANIM_RELEASE = 20210;
constexpr int32_t ANIM_PUT_AWAY = 20249;
constexpr int32_t ANIM_RIDING_LEFT = 20250;
constexpr int32_t ANIM_RIDING_RIGHT = 20260;
constexpr int32_t ANIM_RIDING_SECOND = 20270;
// FireAnim tries these keys in this order, so a model that has several of them always plays the
// earliest one in the list.
constexpr int32_t FIRE_ANIMS[] = {675570, 675580, 675590, 675600};

constexpr float HEATWAVE_TOP_SPEED = 0.3490659f;
constexpr float HEATWAVE_THRESHOLD = 0.2617994f;
constexpr float HEATWAVE_NET_THRESHOLD = 0.1745329f;
constexpr float HEATWAVE_SPLIT_TOP_SPEED = 0.2792527f;
constexpr float HEATWAVE_DECAY = 0.006544985f;
constexpr float HEATWAVE_RUMBLE = 1.790493f;
// HeatwaveRun adds this to the shot timer once per projectile, so a long frame fires several
// shots. From a timer of 0, a 4-tick frame gives -4, then -2.125, then -0.25, then 1.625: three
// shots, with 1.625 carried into the next frame.
constexpr float CONTINUOUS_SHOT_TICKS = 1.875f;
constexpr float NUKE_FIRE_CHARGE = 0.2792527f;
constexpr float NUKE_TOP_CHARGE = 0.4712389f;
constexpr float NUKE_REST_CHARGE = 0.08726647f;
constexpr float NUKE_RUMBLE = 2.1220658f;
constexpr float BLADE_SPEED = 0.1745329f;
constexpr float BLADE_ACCELERATION = 0.0175f;
// BladeWheelFrame treats the wheel as thrown once the fire state has run this many ticks.
constexpr float BLADE_THROW_TICKS = 7.0f;
constexpr float PROPELLER_SPEED = 0.418879f;
constexpr float PROPELLER_IDLE = 0.01745329f;
constexpr float PROPELLER_IDLE_RATE = 0.008726646f;
constexpr float PROPELLER_RATE = 0.0525f;
constexpr float FLAME_WORD_TICKS = 30.0f;
constexpr int32_t FLAME_WORD = 45;
// FlameFire charges one unit of fuel when the trigger is let go this soon, so even a tap costs
// fuel.
constexpr float FLAME_SHORT_BURST = 3.0f;
constexpr int32_t SOUND_HEATWAVE_SPIN = 421;
constexpr int32_t SOUND_HEATWAVE_STOP = 422;
constexpr int32_t SOUND_HEATWAVE_FIRE = 423;
constexpr int32_t SOUND_HEATWAVE_TAIL = 437;
constexpr int32_t SOUND_FLAME_IDLE = 424;
constexpr int32_t SOUND_FLAME_FIRE = 425;
constexpr int32_t SOUND_SHOCK_CHARGE = 443;
constexpr int32_t SOUND_NUKE_CHARGE = 1124;
constexpr int32_t SOUND_PROPELLER = 1127;
constexpr int32_t PROJECTILE_HEATWAVE = 26;
constexpr int32_t PROJECTILE_HEATWAVE_SPLIT = 299;
constexpr int32_t PROJECTILE_FLAME = 20;
constexpr int32_t ANIMATION_FIRE = 4400;

// ---- Animation choices: a key the model lacks plays nothing (each tick counts as a pass) ----
int32_t KeyIfPresent(ActorRecord* actor, int32_t key)
{
    return AnimFindByKey(actor, key, -1) >= 0 ? key : -1;
}

// Turns a compile-time key into a plain function that can serve as a row's animation selector. The
// ai argument is ignored.
template <int32_t Key>
int32_t AnimKey(ActorRecord* actor, ActorAI* /*ai*/)
{
    return KeyIfPresent(actor, Key);
}

// The fire list: the first of its keys the model has.
int32_t FireAnim(ActorRecord* actor, ActorAI* /*ai*/)
{
    for (int32_t key : FIRE_ANIMS)
        if (AnimFindByKey(actor, key, -1) >= 0) return key;
    return -1;
}

// The riding gun's barrels take turns.
int32_t RidingAnim(ActorRecord* actor, ActorAI* ai)
{
    // Each selection flips alternate, so successive passes swap barrels. From 0 the first call
    // sets 1 and picks the left animation, and the next call picks the right one. With no owner it
    // always picks the left one and touches no state.
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return KeyIfPresent(actor, ANIM_RIDING_LEFT);
    p->weaponState.alternate = p->weaponState.alternate != 0 ? 0 : 1;
    return KeyIfPresent(actor, p->weaponState.alternate != 0 ? ANIM_RIDING_LEFT : ANIM_RIDING_RIGHT);
}

// Builds one state row. blend defaults to 0 and speed to 1.0, and the selector is stored through
// RoutineFieldRoutine so that it is called when the state is entered.
constexpr StateEntry Row(int32_t id, ActorRoutine enter, ActorRoutine update, AnimSelector anim, int32_t blend = 0,
                         float speed = 1.0f)
{
    return StateEntry{id, enter, update, nullptr, RoutineFieldRoutine(anim), speed, blend, 0};
}
// The terminating row that ends every list below.
constexpr StateEntry End()
{
    return StateEntry{STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0};
}

PlayerRecord* Owner(ActorAI* ai) { return OwnerOf(ai); }

// Uses the low bit of the frame counter. The frame routines stop loop sounds only on odd frames,
// not on every frame.
bool OddFrame() { return (g_FrameCounter & 1u) != 0; }

// Looks only at the weapon's first ammunition row and gives -1 when there is none, so UseAmmo and
// FlameFire ignore any alternate ammunition row.
int32_t AmmoTypeOf(int32_t weapon)
{
    const AmmoSpec* spec = g_Weapons[weapon]->ammoSpecs[0];
    return spec != nullptr ? spec->ammoType : -1;
}

void UseAmmo(PlayerRecord* p, int32_t weapon)
{
    const int32_t type = AmmoTypeOf(weapon);
    // Spends one unit of the first row's type and never takes a count below 0. A weapon with no
    // rows spends nothing.
    if (type >= 0 && p->ammo[type] > 0) --p->ammo[type];
}

// ---- Bow list: draw, release, put away -----------------------------------------------------------
void ShotDone(ActorRecord* actor, ActorAI* ai)
{
    // Returns to idle (state 2) once the release animation has played through one pass.
    if (AnimFinished(ai)) ActorSetState(actor, ai, 2);
}

void BowDraw(ActorRecord* actor, ActorAI* ai)
{
    // Does nothing while the trigger is held; the draw is measured only on release. At 10.5 ticks
    // in the state the draw is 10.5 × 2 / 21 = 1.0. Weapon 12 may reach 2.0 and sets no charge.
    // Other weapons stop at 1.5 (fixed at 1.5 with a power-up), and their charge reaches 1.0 after
    // 3.75 ticks. The last round goes straight to put-away (7) instead of release (5).
    PlayerRecord* p = Owner(ai);
    if (p == nullptr || FireHeld(p)) return;   // the string stays drawn
    const float time = ai->TimeInState;
    if (p->currentWeapon == 12) {
        g_BowDraw = std::clamp(time * 2.0f / 21.0f, 0.5f, 2.0f);
    } else {
        g_BowDraw = p->powerUp != 0 ? 1.5f : std::clamp(time * 2.0f / 21.0f, 0.5f, 1.5f);
        p->charge = std::min(1.0f, time * 2.0f / 15.0f + 0.5f);
    }
    ActorSetState(actor, ai, WeaponAmmoCount(p, p->currentWeapon) == 1 ? 7 : 5);
}

// ---- Heatwave cannons ------------------------------------------------------------------------------
void HeatwaveEnter(ActorRecord* actor, ActorAI* ai)
{
    // Clears the shot timer, so the first shot comes on the first frame the spin passes its
    // threshold. The spin loop starts here; the firing loop on channel 1 starts later in
    // HeatwaveRun.
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    p->weaponState.shotTimer = 0.0f;
    PlayerLoopSoundStart0(p, SOUND_HEATWAVE_SPIN);
    FireEnter(actor, ai);
}

// Unlike HeatwaveEnter, fires one projectile at once and starts both loop sounds on entry.
void HeatwaveSplitEnter(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    p->weaponState.shotTimer = 0.0f;
    FireEnter(actor, ai);
    PlayerFireProjectile(p, PROJECTILE_HEATWAVE_SPLIT);
    PlayerLoopSoundStart0(p, SOUND_HEATWAVE_SPIN);
    PlayerLoopSoundStart1(p, SOUND_HEATWAVE_FIRE);
}

// Runs while fire is held, fireHold is 0 and ammunition remains. The spin eases toward topSpeed,
// and shots begin only once it reaches threshold. The while loop checks ammunition before every
// shot, so a magazine can run dry in the middle of a frame. Otherwise the weapon goes to idle and
// stops its loops. The tail sound plays only if the firing loop had started; the stop sound always
// plays.
void HeatwaveRun(ActorRecord* actor, ActorAI* ai, float topSpeed, float fraction, float threshold, int32_t projectile)
{
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    WeaponActorState& s = p->weaponState;
    if (FireHeld(p) && p->fireHold == 0 && WeaponAmmoCount(p, p->currentWeapon) != 0) {
        EaseToward(&s.spinSpeed, topSpeed, fraction);
        if (s.spinSpeed < threshold) return;
        if (p->loopSounds[1] == nullptr) PlayerLoopSoundStart1(p, SOUND_HEATWAVE_FIRE);
        s.shotTimer -= g_FrameTicks;
        while (s.shotTimer <= 0.0f && WeaponAmmoCount(p, p->currentWeapon) != 0) {
            PlayerFireProjectile(p, projectile);
            s.shotTimer += CONTINUOUS_SHOT_TICKS;
        }
        return;
    }
    ActorSetState(actor, ai, 2);
    if (p->loopSounds[1] != nullptr) SoundPlayAt(SOUND_HEATWAVE_TAIL, p->body.header.position[0], p->body.header.position[1], p->body.header.position[2], nullptr, -1);
    PlayerStopLoopSounds(p);
    SoundPlayAt(SOUND_HEATWAVE_STOP, p->body.header.position[0], p->body.header.position[1], p->body.header.position[2], nullptr, -1);
}

void HeatwaveFire(ActorRecord* actor, ActorAI* ai)
{
    // Network games use the lower threshold, so shots start earlier in the spin-up.
    HeatwaveRun(actor, ai, HEATWAVE_TOP_SPEED, 0.2f, Network() ? HEATWAVE_NET_THRESHOLD : HEATWAVE_THRESHOLD,
                PROJECTILE_HEATWAVE);
}

void HeatwaveSplitFire(ActorRecord* actor, ActorAI* ai)
{
    // Eases twice as fast as the single-player cannon and has a threshold of 0, so it fires from
    // its first held frame.
    HeatwaveRun(actor, ai, HEATWAVE_SPLIT_TOP_SPEED, 0.4f, 0.0f, PROJECTILE_HEATWAVE_SPLIT);
}

// ---- Riding gun ------------------------------------------------------------------------------------
void RidingFire(ActorRecord* actor, ActorAI* ai)
{
    // Checks run in priority order: empty, then the second button (re-entering state 5), then
    // release, then the end of an animation pass. Re-entering state 4 picks the other barrel
    // through RidingAnim. The riding gun has no ammunition rows, so for a local player its count
    // is -1, not 0.
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    if (Empty(p, p->currentWeapon)) ActorSetState(actor, ai, 2);
    else if (Held(p, BUTTON_SECOND_FIRE)) EnterAgain(actor, ai, 5);
    else if (!FireHeld(p)) ActorSetState(actor, ai, 2);
    else if (AnimFinished(ai)) EnterAgain(actor, ai, 4);
}

// Holding fire with ammunition returns to barrel fire. Letting go of the second button returns to
// idle, and holding it keeps this state.
void RidingSecond(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    if (FireHeld(p) && WeaponAmmoCount(p, p->currentWeapon) != 0) EnterAgain(actor, ai, 4);
    else if (!Held(p, BUTTON_SECOND_FIRE)) ActorSetState(actor, ai, 2);
}

// ---- Flame thrower ---------------------------------------------------------------------------------
void FlameRaiseEnter(ActorRecord* actor, ActorAI* ai)
{
    // The idle flame loop runs on channel 0 from the moment the weapon is raised.
    RaiseEnter(actor, ai);
    if (PlayerRecord* p = Owner(ai)) PlayerLoopSoundStart0(p, SOUND_FLAME_IDLE);
}

void FlameEnter(ActorRecord* actor, ActorAI* ai)
{
    FireEnter(actor, ai);
    if (PlayerRecord* p = Owner(ai)) PlayerLoopSoundStart1(p, SOUND_FLAME_FIRE);
}

void FlameFire(ActorRecord* actor, ActorAI* ai)
{
    // While fire is held and fuel remains, the flame word is set after 30 ticks in the state. A
    // projectile goes out on frames whose parity is 1, and a fuel unit is spent when the frame
    // counter is a multiple of 3. On release, only the firing loop on channel 1 stops; the idle
    // loop keeps going.
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    const int32_t fuelType = AmmoTypeOf(WEAPON_FLAME_THROWER);
    if (FireHeld(p) && p->ammo[fuelType] > 0) {
        if (ai->TimeInState >= FLAME_WORD_TICKS) p->flameWord = FLAME_WORD;
        if (g_FrameParity == 1) PlayerFireProjectile(p, PROJECTILE_FLAME);
        if (g_FrameCounter % 3u == 0u) UseAmmo(p, WEAPON_FLAME_THROWER);
        return;
    }
    if (ai->TimeInState <= FLAME_SHORT_BURST) UseAmmo(p, WEAPON_FLAME_THROWER);
    PlayerLoopSoundStop1(p);
    ActorSetState(actor, ai, 2);
}

// ---- Nuke ------------------------------------------------------------------------------------------
void NukeEnter(ActorRecord* /*actor*/, ActorAI* ai)
{
    if (PlayerRecord* p = Owner(ai)) PlayerLoopSoundStart0(p, SOUND_NUKE_CHARGE);
}

void NukeCharge(ActorRecord* actor, ActorAI* ai)
{
    // While fire is held, NukeFrame builds the charge in spinSpeed. On release it fires only if
    // the charge reached NUKE_FIRE_CHARGE and fireDelay is spent. It then sets fireDelay to the
    // weapon's delay × 15, which is 75 for a delay of 5, and plays the release state 5 it takes
    // from the bow list. Otherwise it goes to idle without a shot.
    PlayerRecord* p = Owner(ai);
    if (p == nullptr || FireHeld(p)) return;   // the frame routine charges
    PlayerLoopSoundStop0(p);
    WeaponActorState& s = p->weaponState;
    if (s.spinSpeed >= NUKE_FIRE_CHARGE && s.fireDelay <= 0.0f) {
        s.fireDelay = g_Weapons[WEAPON_NUKE]->fireDelay * 15.0f;
        ActorSetState(actor, ai, 5);
    } else {
        ActorSetState(actor, ai, 2);
    }
}

// ---- Shock dart rifle --------------------------------------------------------------------------------
void ShockEnter(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    // Plays the charge sound at the camera when the player has a view, otherwise at the body.
    const float* at = p->view != nullptr ? p->view->cameraPosition : p->body.header.position;
    SoundPlayAt(SOUND_SHOCK_CHARGE, at[0], at[1], at[2], nullptr, -1);
    actor->player.time = 0.0f;
    FireEnter(actor, ai);
}

void ShockCharge(ActorRecord* actor, ActorAI* ai)
{
    // While fire is held it only rumbles. On release, the charge after 20.25 ticks is 20.25 ×
    // 0.0222 + 0.1 = 0.55, so per-shot becomes max(1, 1.65), cast to 1. After 40.5 ticks the
    // charge is 1.0 and per-shot is 3. Per-shot is written into the weapon's ammunition row, so it
    // stays until the next release or WeaponsRestore. A slot past the last row is treated as 0.
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    if (FireHeld(p)) {
        WeaponRumble(p, 0.1f + RandomFloat(0.2f));
        return;
    }
    p->charge = std::min(1.0f, ai->TimeInState * 0.022222223f + 0.1f);
    const AmmoChoice choice = WeaponAmmoSpec(p, p->currentWeapon);
    const int32_t slot = choice.slot < AMMO_SPECS_PER_WEAPON ? choice.slot : 0;
    WeaponSetPerShot(p->currentWeapon, slot, static_cast<int16_t>(std::max(1.0f, p->charge * 3.0f)));
    ActorSetState(actor, ai, 5);
    WeaponRumble(p, 0.0f);
}

// ---- Scorpion launchers and the flare --------------------------------------------------------------------
void ScorpionEnter(ActorRecord* actor, ActorAI* ai)
{
    // The round is spent on entry. The scorpion row uses 0 per shot. FireEnter runs only in
    // network games, and an empty launcher goes straight to put-away.
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    UseAmmo(p, p->currentWeapon);
    if (Network()) FireEnter(actor, ai);
    if (Empty(p, p->currentWeapon)) ActorSetState(actor, ai, 7);
}

// Calls FireEnter in every game and goes to put-away when the count reads 1 after it.
void ScorpionSplitEnter(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    FireEnter(actor, ai);
    if (WeaponAmmoCount(p, p->currentWeapon) == 1) ActorSetState(actor, ai, 7);
}

void FlareEnter(ActorRecord* actor, ActorAI* ai)
{
    PlayerRecord* p = Owner(ai);
    if (p == nullptr) return;
    FireEnter(actor, ai);
    // Starts the flare timer at 90 each time the flare is fired.
    p->weaponState.flareTimer = 90.0f;
}

// ---- The lists -----------------------------------------------------------------------------------
constexpr StateEntry BASE_ROWS[] = {
    Row(0, RaiseEnter, WeaponRaised, AnimKey<ANIM_RAISE>),
    Row(1, LowerEnter, WeaponLowered, AnimKey<ANIM_LOWER>, 2),
    Row(2, nullptr, WeaponIdle, AnimKey<ANIM_IDLE>),
    Row(3, nullptr, WeaponIdle, AnimKey<ANIM_MOVING>),
    Row(4, FireEnter, WeaponFireUpdate, FireAnim, 3),
    Row(7, nullptr, WeaponLowered, AnimKey<ANIM_PUT_AWAY>, 3),
    End(),
};
// Overrides state 4 with the drawing routine and adds release (5). The put-away row differs from
// the base one only in having no blend.
constexpr StateEntry BOW_ROWS[] = {
    Row(4, FireEnter, BowDraw, AnimKey<ANIM_DRAW>),
    Row(5, nullptr, ShotDone, AnimKey<ANIM_RELEASE>),
    Row(7, nullptr, WeaponLowered, AnimKey<ANIM_PUT_AWAY>),
    End(),
};
// State 4 has no enter routine, so FireEnter never runs for this list.
constexpr StateEntry TUSK_ROWS[] = {
    Row(4, nullptr, WeaponFireUpdate, AnimKey<ANIM_RELEASE>),
    End(),
};
constexpr StateEntry LONG_KNIFE_ROWS[] = {
    Row(4, FireEnter, WeaponFireUpdate, AnimKey<ANIM_RELEASE>),
    End(),
};
constexpr StateEntry HEATWAVE_ROWS[] = {
    Row(4, HeatwaveEnter, HeatwaveFire, FireAnim, 3),
    End(),
};
constexpr StateEntry HEATWAVE_SPLIT_ROWS[] = {
    Row(4, HeatwaveSplitEnter, HeatwaveSplitFire, FireAnim, 3),
    End(),
};
// Barrel fire blends over 8, and the second-fire state plays at double speed.
constexpr StateEntry RIDING_ROWS[] = {
    Row(4, FireEnter, RidingFire, RidingAnim, 8),
    Row(5, nullptr, RidingSecond, AnimKey<ANIM_RIDING_SECOND>, 0, 2.0f),
    End(),
};
constexpr StateEntry FLAME_ROWS[] = {
    Row(0, FlameRaiseEnter, WeaponRaised, AnimKey<ANIM_RAISE>),
    Row(4, FlameEnter, FlameFire, FireAnim, 3),
    End(),
};
constexpr StateEntry NUKE_ROWS[] = {
    Row(4, NukeEnter, NukeCharge, AnimKey<ANIM_DRAW>),
    End(),
};
constexpr StateEntry SHOCK_ROWS[] = {
    Row(4, ShockEnter, ShockCharge, AnimKey<ANIM_DRAW>),
    Row(5, nullptr, ShotDone, AnimKey<ANIM_RELEASE>),
    End(),
};
constexpr StateEntry SCORPION_ROWS[] = {
    Row(4, ScorpionEnter, WeaponFireUpdate, FireAnim, 3),
    End(),
};
// Network games fire and put away the scorpion launcher three times as fast.
constexpr StateEntry SCORPION_NET_ROWS[] = {
    Row(4, ScorpionEnter, WeaponFireUpdate, FireAnim, 3, 3.0f),
    Row(7, nullptr, WeaponLowered, AnimKey<ANIM_PUT_AWAY>, 3, 3.0f),
    End(),
};
constexpr StateEntry SCORPION_SPLIT_ROWS[] = {
    Row(4, ScorpionSplitEnter, WeaponFireUpdate, FireAnim, 3),
    End(),
};
constexpr StateEntry FLARE_ROWS[] = {
    Row(4, FlareEnter, WeaponFireUpdate, FireAnim, 3),
    End(),
};

} // namespace

// Written by BowDraw on each release; keeps its last value between shots.
float g_BowDraw = 1.0f;

// The only list with no parent. Every other list chains to it, directly or through the bow list.
const StateTable g_WeaponListBase = StateNode(nullptr, BASE_ROWS);
const StateTable g_WeaponListBow = StateNode(&g_WeaponListBase, BOW_ROWS);
const StateTable g_WeaponListTusk = StateNode(&g_WeaponListBase, TUSK_ROWS);
const StateTable g_WeaponListLongKnife = StateNode(&g_WeaponListBase, LONG_KNIFE_ROWS);
const StateTable g_WeaponListHeatwave = StateNode(&g_WeaponListBase, HEATWAVE_ROWS);
const StateTable g_WeaponListHeatwaveSplit = StateNode(&g_WeaponListBase, HEATWAVE_SPLIT_ROWS);
const StateTable g_WeaponListRidingGun = StateNode(&g_WeaponListBase, RIDING_ROWS);
const StateTable g_WeaponListFlameThrower = StateNode(&g_WeaponListBase, FLAME_ROWS);
// Built on the bow list, so the nuke gets its release row 5 and put-away row 7 from there.
const StateTable g_WeaponListNuke = StateNode(&g_WeaponListBow, NUKE_ROWS);
// Also built on the bow list; its own rows replace both 4 and 5, and put-away comes from the bow
// list.
const StateTable g_WeaponListShockDart = StateNode(&g_WeaponListBow, SHOCK_ROWS);
const StateTable g_WeaponListScorpion = StateNode(&g_WeaponListBase, SCORPION_ROWS);
const StateTable g_WeaponListScorpionNet = StateNode(&g_WeaponListBase, SCORPION_NET_ROWS);
const StateTable g_WeaponListScorpionSplit = StateNode(&g_WeaponListBase, SCORPION_SPLIT_ROWS);
const StateTable g_WeaponListFlare = StateNode(&g_WeaponListBase, FLARE_ROWS);

// ---- Node and frame routines ---------------------------------------------------------------------
namespace {
// Gives 0 when the actor has no owner, so the node routines then leave the bones unrotated.
float SpinOf(ActorAI* ai)
{
    const PlayerRecord* p = OwnerOf(ai);
    return p != nullptr ? p->weaponState.spinAngle : 0.0f;
}
} // namespace

// Turns the bones at different rates. With an angle of 2, bone 1 turns 1, bone 7 turns 3 and bones
// 8 to 12 turn -3. Other bones are untouched.
void HeatwaveNode(float* m, ActorAI* ai, int32_t bone)
{
    const float a = SpinOf(ai);
    if (bone == 1) MatPreRotateZ(m, a * 0.5f);
    else if (bone == 7) MatPreRotateZ(m, a * 1.5f);
    else if (bone >= 8 && bone <= 12) MatPreRotateZ(m, a * -1.5f);
}

void HeatwaveSplitNode(float* m, ActorAI* ai, int32_t bone)
{
    if (bone == 2) MatPreRotateZ(m, SpinOf(ai) * -1.5f);
}

// Used by both heatwave rows. Outside the fire state, the spin slows by a fixed step each frame,
// not scaled by ticks, while the angle advances by ticks × speed × 2. At HEATWAVE_TOP_SPEED the
// rumble is about 0.625.
void HeatwaveFrame(ActorRecord* /*actor*/, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    WeaponActorState& s = p->weaponState;
    const float ticks = g_FrameTicks;
    if (ai->State != 4) s.spinSpeed = MoveToward(s.spinSpeed, 0.0f, HEATWAVE_DECAY);
    s.spinAngle += ticks * s.spinSpeed * 2.0f;
    WeaponRumble(p, std::min(1.0f, std::fabs(s.spinSpeed) * HEATWAVE_RUMBLE));
    if (OddFrame() && ai->State != 4) PlayerStopLoopSounds(p);
}

void TorpedoNode(float* m, ActorAI* ai, int32_t bone)
{
    if (bone == 2) MatPreRotateZ(m, SpinOf(ai));
}

// Swimming means being under water with nonzero forward speed and not lowering. The spin rate
// follows |forwardSpeed| × 0.0525, so a speed of 2 gives 0.105, or 0.42 when the propeller is
// reversing. Otherwise the spin settles at a slow idle in its current direction. The angle step is
// not scaled by ticks.
void TorpedoFrame(ActorRecord* /*actor*/, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    WeaponActorState& s = p->weaponState;
    const bool underWater = p->state == PLAYER_STATE_UNDER_WATER_STILL || p->state == PLAYER_STATE_UNDER_WATER_MOVING;
    const bool swimming = underWater && p->forwardSpeed != 0.0f && ai->State != 1;
    if (swimming) {
        const float target = p->forwardSpeed > 0.0f ? PROPELLER_SPEED : -PROPELLER_SPEED;
        float rate = std::fabs(p->forwardSpeed) * PROPELLER_RATE;
        if ((target > 0.0f) != (s.spinSpeed > 0.0f) && s.spinSpeed != 0.0f) rate *= 4.0f;
        s.spinSpeed = MoveToward(s.spinSpeed, target, rate);
        if (p->loopSounds[0] == nullptr) PlayerLoopSoundStart0(p, SOUND_PROPELLER);
    } else {
        const float target = s.spinSpeed < 0.0f ? -PROPELLER_IDLE : PROPELLER_IDLE;
        s.spinSpeed = MoveToward(s.spinSpeed, target, PROPELLER_IDLE_RATE);
        PlayerLoopSoundStop0(p);
    }
    s.spinAngle -= s.spinSpeed;
}

void FlameThrowerFrame(ActorRecord* /*actor*/, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    // Restarts the idle loop whenever none is playing, except while lowering. Outside the fire
    // state, the firing loop is stopped on odd frames.
    if (p->loopSounds[0] == nullptr && ai->State != 1) PlayerLoopSoundStart0(p, SOUND_FLAME_IDLE);
    if (OddFrame() && ai->State != 4) PlayerLoopSoundStop1(p);
}

void BladeWheelNode(float* m, ActorAI* ai, int32_t bone)
{
    if (bone == 2) MatPreRotateZ(m, SpinOf(ai) * -0.5f);
}

// The wheel keeps spinning up in every state. wheelPart becomes 1 with no ammunition or once the
// throw is 7 ticks into the fire state, and returns to 0 otherwise.
void BladeWheelFrame(ActorRecord* /*actor*/, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    WeaponActorState& s = p->weaponState;
    s.spinSpeed = MoveToward(s.spinSpeed, BLADE_SPEED, BLADE_ACCELERATION);
    s.spinAngle += s.spinSpeed * g_FrameTicks;
    const bool thrown = ai->State == 4 && ai->TimeInState >= BLADE_THROW_TICKS;
    s.wheelPart = (p->ammo[AmmoTypeOf(WEAPON_BLADE_WHEEL)] <= 0 || thrown) ? 1 : 0;
}

void NukeNode(float* m, ActorAI* ai, int32_t bone)
{
    const float a = SpinOf(ai);
    if (bone == 1) MatPreRotateZ(m, -a);
    else if (bone == 12) MatPreRotateZ(m, 2.0f * a);
}

// The angle advances with the old speed before the speed is updated. In the fire state the charge
// eases toward its top; otherwise it falls or rises to the rest level at 0.008 per frame. At the
// top charge f is about 1, so the rumble swings between 0.05 and 0.85 with the angle.
void NukeFrame(ActorRecord* /*actor*/, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    if (p == nullptr) return;
    WeaponActorState& s = p->weaponState;
    const float ticks = g_FrameTicks;
    s.spinAngle += s.spinSpeed * ticks;
    if (ai->State == 4) EaseToward(&s.spinSpeed, NUKE_TOP_CHARGE, 0.025f);
    else s.spinSpeed = MoveToward(s.spinSpeed, NUKE_REST_CHARGE, 0.008f);
    const float f = s.spinSpeed * NUKE_RUMBLE;
    WeaponRumble(p, f * (f * (std::sin(s.spinAngle * 1.5f) * 0.4f + 0.4f)) + f * 0.05f);
}

void RaptorClawFrame(ActorRecord* /*actor*/, ActorAI* ai)
{
    PlayerRecord* p = OwnerOf(ai);
    // Sets the fire animation while fire is held and never resets it here.
    if (p != nullptr && FireHeld(p)) p->animKey = ANIMATION_FIRE;
}
