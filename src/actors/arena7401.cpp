// arena7401.cpp -- the fight of arena 7401: the pale watcher, its eleven eyes in three groups,
// waves of spawned creatures between them, the phase script and the three eye sequencers.
#include <cmath>

#include "actors/bosses.h"
#include "actors/creatures.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "multiplayer/multiplayer.h"
#include "player/player.h"
#include "render/draw2d.h"
#include "world/drawing.h"

// Runs the fight of level 7401: a watcher body and up to three groups of eyes, driven by one phase
// script that the body's tick steps through. EyeBossStart and EyeStart attach the body and each
// eye to their state tables and routines. On the body's first tick PhaseSetup gathers the placed
// eyes into g_EyeBoss and gives each a group, an index and a tint slot. Each phase then either
// waits on a condition in UpdatePhase or acts and advances at once. Eye phases open one group and
// start its sequencer, and only phase 9 lets hits lower the body's health.
EyeBossController g_EyeBoss = {};

// The fight's script: {phase, parameter 1, parameter 2}, ended by phase -1.
const EyePhaseStep g_EyePhaseScript[] = {
    {0, 0, 0}, {1, 0, 0},   {3, 16, 8}, {2, 0, 0}, {7, 0, 0},   {5, 0.5f, 0}, {8, 0, 0},   {3, 16, 8}, {7, 0, 0},
    {4, 0.5f, 0}, {8, 0, 0}, {3, 16, 8}, {7, 0, 0}, {6, 0.5f, 0}, {9, 0, 0},   {10, 0, 0}, {-1, 0, 0},
};

// Items: bits 0-3 the A eyes, 4-7 the B eyes, 8-10 the C eyes; 0x800 reads on past an item whose
// eyes are all dead; -1 ends the pattern.
const int32_t g_EyePatterns[EYE_GROUPS][13] = {
    {0x801, 0x802, 0x804, 0x808, 0, 0xF, 0, 0x801, 0x804, 0x802, 0x808, 0, -1},
    {0x810, 0x820, 0x840, 0x880, 0, 0x880, 0x840, 0x820, 0x810, 0, -1},
    {0x900, 0xA00, 0xC00, 0, 0xC00, 0xA00, 0x900, 0, -1},
};

namespace {

constexpr int32_t TYPE_BODY = 1104;
constexpr int32_t TYPE_EYE[EYE_GROUPS] = {1108, 1109, 1110};
constexpr int32_t EYE_MINION_1 = 7401;
constexpr int32_t EYE_MINION_2 = 7402;
constexpr int32_t BODY_HEALTH = 12800;                 // 50 points
// Points x 256: 100, 80 and 100 points for groups A, B and C.
constexpr int32_t EYE_HEALTH[EYE_GROUPS] = {25600, 20480, 25600};
// Phase 1 ends once the first player body is this close to the world origin.
constexpr float WAIT_RADIUS = 716.8f;
// A B eye whose last aim distance is at least this fires in state 5, a nearer one in state 4.
constexpr float FAR_EYE = 1228.8f;
// Minions appear at a random distance between SPAWN_NEAR and SPAWN_FAR from the body.
constexpr float SPAWN_NEAR = 1228.8f;
constexpr float SPAWN_FAR = 1536.0f;
constexpr float EYE_FLASH_TICKS = 2.25f;               // ticks before another hit flashes an eye
constexpr float FOCUS_TICKS = 150.0f;
// The most an eye turns per tick, in radians (about 4 degrees).
constexpr float EYE_TURN = 0.069813f;
// The full yaw swing each group allows around its spawn yaw: half of A's is pi, so wrapped angles
// are never clamped; B gets plus or minus 22.5 degrees, C plus or minus 15.
constexpr float EYE_CONE[EYE_GROUPS] = {MATH_TWO_PI, 0.7853982f, 0.5235988f};
// Ticks the body spends in its death state before the reward and the warp.
constexpr float END_WAIT = 120.0f;
constexpr int32_t CUT_SCENE = 350;
constexpr int32_t SOUND_WAKE = 10319;
constexpr int32_t SOUND_DEATH = 10318;
// A wave phase ends when no spawns are left and at most this many minions are alive.
constexpr int32_t WAVE_KEEP_ALIVE = 4;
constexpr uint32_t ACTOR_SHADOWED = 0x10000000;
constexpr uint32_t ACTOR_EYE_C = 0x20000;

// Called with each phase as EnterPhase enters it; null calls nothing.
EyePhaseWatcher s_PhaseWatcher = nullptr;

// The fight's own copy of movement row 16 (no gravity: the eyes hang where they are placed),
// taken at set-up.
MovementClass s_StillMove = {};
// Every row points here, so the copy that EyeBossStart makes into s_StillMove sets the movement of
// all rows at once.
constexpr const MovementClass* STILL = &s_StillMove;

// True once an animation pass has ended in the current state.
bool Loop(const ActorAI* ai) { return ai->LoopCount > 0; }

// ---- The body ------------------------------------------------------------------------------------
void BodyToWatch(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) ActorSetState(o, ai, 3);
}
// The watch lasts 15 to 75 ticks; state 5 then loops back to 3 through BodyToWatch after one pass.
void BodyWatchEnter(ActorRecord*, ActorAI* ai) { ai->StateTimer = RandomFloatRange(15.0f, 75.0f); }
void BodyWatch(ActorRecord* o, ActorAI* ai)
{
    Pursuit pursuit;
    PursuitUpdate(o, ai, &pursuit, 0, 1);
    if (ai->TimeInState >= ai->StateTimer) ActorSetState(o, ai, 5);
}
void BodyHit(ActorRecord* o, ActorAI* ai)
{
    // The hit reaction ends in state 7 after more than six passes.
    if (ai->LoopCount > 6) ActorSetState(o, ai, 7);
}
void BodyDeathEnter(ActorRecord*, ActorAI*) { SoundPlay(SOUND_DEATH); }

// State 1 has no update, so the body rests there until the script sets another state; state 9
// plays the death sound and stays.
constexpr StateEntry kBodyRows[] = {
    {0, nullptr, BodyToWatch, STILL, RoutineFieldKey(23000), 1.0f, 5, 0},
    {1, nullptr, nullptr, STILL, RoutineFieldKey(23010), 1.0f, 5, 0},
    {2, nullptr, BodyToWatch, STILL, RoutineFieldKey(23020), 1.0f, 5, ROW_HEAD_LOOKS},
    {3, BodyWatchEnter, BodyWatch, STILL, RoutineFieldKey(23030), 1.0f, 5, ROW_HEAD_LOOKS},
    {4, nullptr, BodyToWatch, STILL, RoutineFieldKey(23040), 1.0f, 5, ROW_HEAD_LOOKS},
    {5, nullptr, BodyToWatch, STILL, RoutineFieldKey(23050), 1.0f, 5, ROW_HEAD_LOOKS},
    {6, nullptr, BodyHit, STILL, RoutineFieldKey(23051), 8.0f, 5, ROW_HEAD_LOOKS},
    {7, nullptr, BodyToWatch, STILL, RoutineFieldKey(23052), 4.0f, 5, ROW_HEAD_LOOKS},
    {8, nullptr, BodyToWatch, STILL, RoutineFieldKey(23040), 1.0f, 5, ROW_HEAD_LOOKS},
    {9, BodyDeathEnter, nullptr, STILL, RoutineFieldKey(23060), 1.0f, 5, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
const StateTable kBodyTable = StateNode(nullptr, kBodyRows);

// ---- The eyes --------------------------------------------------------------------------------------
void EyeOpen(ActorRecord* o, ActorAI* ai)
{
    BossArea* b = BossAreaOf(ai);
    // Opening restores full health and the placed position, region and yaw, whatever the eye went
    // through before.
    ai->Health = ai->MaxHealth;
    ai->LookYaw = ai->LookPitch = 0.0f;
    o->header.position[0] = ai->SpawnPosition[0];
    o->header.position[1] = ai->SpawnPosition[1];
    o->header.position[2] = ai->SpawnPosition[2];
    o->header.region = ai->SpawnRegion;
    o->yaw = ai->SpawnYaw;
    o->flags |= ACTOR_IN_PLAY;   // a closed eye is not updated; an open one is
    // An eye already open is not counted twice.
    if (!b->Open && b->Group >= 0 && b->Group < EYE_GROUPS) {
        b->Open = 1;
        ++g_EyeBoss.open[b->Group];
    }
}
void EyeToWatch(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) ActorSetState(o, ai, 2);
}
void EyeStopUpdating(ActorRecord* o, ActorAI* ai)
{
    // After one pass of the closing or dying animation the eye leaves play; phase 6 waits on this
    // flag.
    if (Loop(ai)) o->flags &= ~ACTOR_IN_PLAY;
}
void EyeWatch(ActorRecord* o, ActorAI* ai)
{
    BossArea* b = BossAreaOf(ai);
    Pursuit pursuit;
    PursuitUpdate(o, ai, &pursuit, 0, 1);
    // Kept for FireItem's choice between the B eyes' near and far states.
    b->TargetDistance = pursuit.Aim.Distance;
    const int32_t group = b->Group >= 0 && b->Group < EYE_GROUPS ? b->Group : 0;
    // wanted is the facing the target asks for, measured from the spawn yaw and clamped into the
    // cone; delta is the turn from the current yaw to it. Example: a B eye at spawn yaw 0 with its
    // target 1 radian off clamps to 0.3927 and turns 0.0698 per tick toward it.
    float wanted = o->yaw + pursuit.Aim.YawDelta - ai->SpawnYaw;
    WrapAngle(&wanted);
    const float half = EYE_CONE[group] * 0.5f;
    if (wanted > half) wanted = half;
    if (wanted < -half) wanted = -half;
    float delta = ai->SpawnYaw + wanted - o->yaw;
    WrapAngle(&delta);
    ActorTurnToward(o, ai, EYE_TURN, delta);
}
void EyeDie(ActorRecord*, ActorAI* ai)
{
    EyeBossController& c = g_EyeBoss;
    BossArea* b = BossAreaOf(ai);
    // Each eye's death plays the body's reaction state 8, unless the body is resting in state 1.
    if (c.body && c.body->ai.State != 1) ActorSetState(c.body, &c.body->ai, 8);
    // Keeps group C's chain from reopening an eye that already died in this phase.
    ++b->DiedThisPhase;
    if (b->Open && b->Group >= 0 && b->Group < EYE_GROUPS) {
        b->Open = 0;
        if (c.open[b->Group] > 0) --c.open[b->Group];
    }
    // Group C opens one eye at a time: a death opens the next by index and wraps, so with three
    // eyes the death of eye 2 opens eye 0.
    if (b->Group == 2 && c.count[2] > 0) {
        ActorRecord* next = c.eyes[2][(b->GroupIndex + 1) % c.count[2]];
        if (next && BossAreaOf(&next->ai)->DiedThisPhase == 0) ActorSetState(next, &next->ai, 0);
    }
}

// States 1 and 6 take the eye out of play after one pass; the firing states 3 to 5 return to the
// watch in state 2.
constexpr StateEntry kEyeRows[] = {
    {0, EyeOpen, EyeToWatch, STILL, RoutineFieldKey(23100), 1.0f, 5, 0},
    {1, nullptr, EyeStopUpdating, STILL, RoutineFieldKey(23110), 1.0f, 5, 0},
    {2, nullptr, EyeWatch, STILL, RoutineFieldKey(23120), 1.0f, 5, ROW_HEAD_LOOKS},
    {3, nullptr, EyeToWatch, STILL, RoutineFieldKey(23130), 1.0f, 5, ROW_HEAD_LOOKS},
    {4, nullptr, EyeToWatch, STILL, RoutineFieldKey(23140), 1.0f, 5, ROW_HEAD_LOOKS},
    {5, nullptr, EyeToWatch, STILL, RoutineFieldKey(23150), 1.0f, 5, ROW_HEAD_LOOKS},
    {6, EyeDie, EyeStopUpdating, STILL, RoutineFieldKey(23160), 1.0f, 5, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
const StateTable kEyeTable = StateNode(nullptr, kEyeRows);

TintState* TintOf(ActorAI* ai)
{
    const int32_t i = BossAreaOf(ai)->TintIndex;
    // The body has slot 0 and the eyes have 1 onward in group order; an index out of range draws
    // without a tint.
    return i >= 0 && i < g_EyeBoss.tintCount ? &g_EyeBoss.tints[i] : nullptr;
}

void HitFlash(ActorAI* ai)
{
    BossArea* b = BossAreaOf(ai);
    // While the timer runs, further hits neither restart the flash nor lengthen it.
    if (b->FlashTimer != 0.0f) return;
    b->FlashTimer = EYE_FLASH_TICKS;
    if (TintState* t = TintOf(ai)) StartTintScript(t, g_BossHitFlash);
}

void CountDownFlash(ActorAI* ai)
{
    BossArea* b = BossAreaOf(ai);
    // Stops at 0, which HitFlash reads as ready for the next flash.
    b->FlashTimer = b->FlashTimer - g_FrameTicks > 0.0f ? b->FlashTimer - g_FrameTicks : 0.0f;
}

void EyeDraw(ActorRecord* o, ActorAI* ai, void* context)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    const BossArea* b = BossAreaOf(ai);
    // The dying body and a dying B eye draw part 1.
    const bool partOne = (o->typeId == TYPE_BODY && ai->State == 9) || (b->Group == 1 && ai->State == 6);
    if (partOne) c->part = 1;
    int32_t skin = 0;
    int32_t shadowSkin = 0;
    ActorPartSkins(o, c->part, &skin, &shadowSkin);
    if (c->drawShadow) ActorDrawShadow(o, ai, c);
    BossDrawSkin(o, ai, context, skin, TintOf(ai));
    // Skins outside 0..31 give an empty mask.
    ai->SkinMask = skin >= 0 && skin < 32 ? 1u << skin : 0u;
}

void EyeDrawWithLid(ActorRecord* o, ActorAI* ai, void* context)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    ActorDrawPartBatched(o, ai, context);
    // Dead C eyes draw without the lid overlay.
    if (ai->Health <= 0) return;
    int32_t skin = 0;
    int32_t shadowSkin = 0;
    ActorPartSkins(o, 1, &skin, &shadowSkin);
    c->part = 1;
    BossDrawSkin(o, ai, context, skin, TintOf(ai));
}

// ---- Phases ----------------------------------------------------------------------------------------
void EnterPhase(int32_t phase);

void Advance()
{
    EyeBossController& c = g_EyeBoss;
    // A null script or the end marker stops the script; phases 7 and 8 call back into Advance from
    // EnterPhase, so one call can pass through several steps.
    if (!c.script || c.script->phase < 0) return;
    ++c.script;
    if (c.script->phase >= 0) EnterPhase(c.script->phase);
}

void ForEachEye(void (*routine)(ActorRecord*, int32_t group))
{
    for (int32_t g = 0; g < EYE_GROUPS; ++g)
        for (int32_t i = 0; i < g_EyeBoss.count[g]; ++i) routine(g_EyeBoss.eyes[g][i], g);
}

void StartSequencer(int32_t group, float parameter)
{
    EyeSequencer& s = g_EyeBoss.sequencers[group];
    // Each start begins with a fresh position, rotation and timer.
    s = EyeSequencer{};
    s.pattern = g_EyePatterns[group];
    // The period in ticks: the script's 0.5 gives 7.5.
    s.period = parameter * 15.0f;
}

void PhaseSetup()
{
    EyeBossController& c = g_EyeBoss;
    ActorRecord* found[16];
    int32_t tint = 0;
    c.body->ai.Health = c.body->ai.MaxHealth = BODY_HEALTH;
    BossAreaOf(&c.body->ai)->TintIndex = tint++;
    for (int32_t g = 0; g < EYE_GROUPS; ++g) {
        // Eyes found past the group's cap are left out of the fight.
        const int32_t most = g == 2 ? EYES_C : 4;
        const int32_t n = FindActors(&g_WorldState, TYPE_EYE[g], -1, -1, found, 16);
        c.count[g] = n < most ? n : most;
        for (int32_t i = 0; i < c.count[g]; ++i) {
            ActorRecord* e = found[i];
            c.eyes[g][i] = e;
            BossArea* b = BossAreaOf(&e->ai);
            // Eyes start closed with 0 health; EyeOpen raises them to MaxHealth.
            e->ai.Health = 0;
            e->ai.MaxHealth = EYE_HEALTH[g];
            b->Group = g;
            b->GroupIndex = i;
            b->TintIndex = tint++;
        }
    }
    c.tintCount = tint;
    InitTintState(&c.tints[0], c.body);
    for (int32_t g = 0; g < EYE_GROUPS; ++g)
        for (int32_t i = 0; i < c.count[g]; ++i) InitTintState(&c.tints[BossAreaOf(&c.eyes[g][i]->ai)->TintIndex], c.eyes[g][i]);
    c.minion1 = BossMinionAttributes(EYE_MINION_1);
    c.minion2 = BossMinionAttributes(EYE_MINION_2);
    c.spawnLeft = c.spawnAlive = c.spawnLimit = 0;
    ShowPrimaryMeter(&g_Draw2D.meters, c.body, "Pale");
    ClearClass3InstanceBits(&g_WorldState);
    // Moves the script from phase 0 to its next step, phase 1.
    Advance();
}

void EnterPhase(int32_t phase)
{
    EyeBossController& c = g_EyeBoss;
    c.phase = phase;
    // Each phase starts with every sequencer stopped and every eye's DiedThisPhase cleared.
    for (EyeSequencer& s : c.sequencers) s.pattern = nullptr;
    ForEachEye([](ActorRecord* e, int32_t) { BossAreaOf(&e->ai)->DiedThisPhase = 0; });
    if (s_PhaseWatcher) s_PhaseWatcher(phase);
    const EyePhaseStep* step = c.script;
    switch (phase) {
    case 2:
        CinemaStart(CUT_SCENE);
        break;
    case 3:
        // The script's {3, 16, 8} means sixteen spawns, with at most eight alive at once.
        c.spawnLeft = static_cast<int32_t>(step->parameter1);
        c.spawnLimit = static_cast<int32_t>(step->parameter2);
        SetClass3InstanceBits(&g_WorldState);
        break;
    case 4:
    case 5:
        ForEachEye([](ActorRecord* e, int32_t g) {
            // Phase 4 opens every A eye and phase 5 every B eye.
            if (g == g_EyeBoss.phase - 4) ActorSetState(e, &e->ai, 0);
        });
        StartSequencer(phase - 4, step->parameter1);
        SetClass3InstanceBits(&g_WorldState);
        break;
    case 6:
        // Only the first C eye opens here; EyeDie passes the turn on.
        if (c.count[2] > 0) ActorSetState(c.eyes[2][0], &c.eyes[2][0]->ai, 0);
        StartSequencer(2, step->parameter1);
        SetClass3InstanceBits(&g_WorldState);
        break;
    case 7:
        ActorSetState(c.body, &c.body->ai, 0);
        // Phases 7 and 8 act and go on to the next step at once.
        Advance();
        break;
    case 8:
        SoundPlay(SOUND_WAKE);
        ActorSetState(c.body, &c.body->ai, 1);
        Advance();
        break;
    case 9:
        ActorSetState(c.body, &c.body->ai, 0);
        break;
    case 10:
        PlayersSetInvulnerability(&g_Players, ARENA_INVULNERABLE_TICKS);
        ClearClass3InstanceBits(&g_WorldState);
        break;
    default:
        break;
    }
}

void UpdatePhase()
{
    EyeBossController& c = g_EyeBoss;
    switch (c.phase) {
    case 0:
        PhaseSetup();
        break;
    case 1: {
        const ActorRecord* body = BossFirstPlayerBody();
        if (!body) break;
        const float* p = body->header.position;
        // The distance is taken from the world origin, not from the body.
        if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) <= WAIT_RADIUS) Advance();
        break;
    }
    case 2:
        if (CinemaIsIdle()) Advance();
        break;
    case 3:
        EyeSpawnMinion();
        if (c.spawnLeft == 0 && c.spawnAlive <= WAVE_KEEP_ALIVE) Advance();
        break;
    case 4:
    case 5:
        // Ends when every eye of the group that opened has died and lowered the open count to 0.
        if (c.open[c.phase - 4] == 0) Advance();
        break;
    case 6: {
        bool any = false;
        // Phase 6 waits for every C eye to leave play, which comes after its dying animation, not
        // at the moment of its death.
        for (int32_t i = 0; i < c.count[2]; ++i) any = any || (c.eyes[2][i]->flags & ACTOR_IN_PLAY);
        if (!any) Advance();
        break;
    }
    case 9:
        if (c.body->ai.Health == 0) Advance();
        break;
    case 10:
        // finished lets the reward and warp happen once; TimeInState here counts time in the
        // body's death state.
        if (!c.finished && c.body->ai.TimeInState >= END_WAIT) {
            c.finished = 1;
            BossGrantReward(7401);
            BossWarpOut(7401);
        }
        break;
    default:
        break;
    }
}

// Fires the eyes an item addresses; the number that fired.
int32_t FireItem(int32_t item, int32_t rotation)
{
    EyeBossController& c = g_EyeBoss;
    int32_t fired = 0;
    for (int32_t g = 0; g < EYE_GROUPS; ++g) {
        // Group A reads item bits 0-3, B bits 4-7 and C bits 8-10; bit 11 (0x800) belongs to no
        // group and only EyeSequencerStep reads it.
        const uint32_t field = (static_cast<uint32_t>(item) >> (4 * g)) & (g == 2 ? 0x7u : 0xFu);
        const int32_t n = c.count[g];
        for (int32_t i = 0; i < n; ++i) {
            // Eye i answers bit (i + rotation) mod n, kept non-negative: with 4 eyes and rotation
            // 5, eye 0 answers bit 1.
            const int32_t bit = ((i + rotation) % n + n) % n;
            if (!((field >> bit) & 1u)) continue;
            ActorRecord* e = c.eyes[g][i];
            // Dead and closed eyes (health 0) neither fire nor count.
            if (e->ai.Health <= 0) continue;
            int32_t state = 3;
            if (g == 1) state = BossAreaOf(&e->ai)->TargetDistance >= FAR_EYE ? 5 : 4;
            if (g == 2) state = 4;
            ActorSetState(e, &e->ai, state);
            ++fired;
        }
    }
    return fired;
}

} // namespace

void EyePhaseWatch(EyePhaseWatcher watcher) { s_PhaseWatcher = watcher; }

void EyeSequencerStep(int32_t group)
{
    EyeSequencer& s = g_EyeBoss.sequencers[group];
    // With no pattern the group is idle.
    if (!s.pattern) return;
    s.timer -= g_FrameTicks;
    if (s.timer > 0.0f) return;
    // Adding the period keeps any overshoot, so the cadence holds when frame lengths vary.
    s.timer += s.period;
    // At most one pass of the pattern in a step: a pattern whose eyes are all dead cannot spin.
    int32_t length = 0;
    while (s.pattern[length] != -1) ++length;
    for (int32_t read = 0; read < length; ++read) {
        // At the end marker the pattern wraps and the rotation moves on by rotationStep.
        if (s.pattern[s.position] == -1) {
            s.position = 0;
            s.rotation += s.rotationStep;
        }
        const int32_t item = s.pattern[s.position++];
        const int32_t fired = FireItem(item, s.rotation);
        // Stops on a fire, on an item without 0x800 (a 0 is a rest beat), or when the group has no
        // open eye. Example: A item 0x801 with eye 0 dead fires nothing and reads on to 0x802 in
        // the same step.
        if (fired > 0 || !(item & 0x800) || g_EyeBoss.open[group] == 0) break;
    }
}

void EyeSpawnMinion()
{
    EyeBossController& c = g_EyeBoss;
    // A spawn limit of 0 means no cap.
    if (c.spawnLeft <= 0 || (c.spawnLimit && c.spawnAlive >= c.spawnLimit)) return;
    if (!c.minion1) {
        c.spawnLeft = 0;   // no such creature type: the wave is over
        return;
    }
    const float angle = RandomFloatRange(-MATH_PI, MATH_PI);
    const float d = RandomFloatRange(SPAWN_NEAR, SPAWN_FAR);
    const float* p = c.body->header.position;
    // A random bearing around the body, at the body's height.
    const float toward[3] = {p[0] + std::sin(angle) * d, p[1], p[2] + std::cos(angle) * d};
    const float scale[3] = {0.5f, 0.5f, 0.5f};
    // Only a spawn that is made uses up the wave, so a refused one is tried again next tick.
    if (BossSpawnMinion(c.body, toward, EYE_MINION_1, c.minion1, angle, scale, nullptr, &c.spawnAlive)) --c.spawnLeft;
}

int32_t EyeMeterPercent()
{
    const EyeBossController& c = g_EyeBoss;
    // Sums in 64 bits; closed eyes count at 0 health. Example: two A eyes, one full and one
    // closed, give 25600 x 100 / 51200 = 50.
    int64_t health = 0;
    int64_t most = 0;
    for (int32_t g = 0; g < EYE_GROUPS; ++g) {
        for (int32_t i = 0; i < c.count[g]; ++i) {
            health += c.eyes[g][i]->ai.Health;
            most += c.eyes[g][i]->ai.MaxHealth;
        }
    }
    return most > 0 ? static_cast<int32_t>(health * 100 / most) : 0;
}

void EyeBossStart(ActorRecord* object, ActorAI* ai)
{
    g_CurrentLevelId = 7401;
    // The controller is cleared before anything else reads it.
    g_EyeBoss = EyeBossController{};
    // Copied before the first state switch uses STILL.
    s_StillMove = g_MovementClasses[16];
    EyeBossController& c = g_EyeBoss;
    ai->StateChain = &kBodyTable;
    ai->Update = EyeBossTick;
    ai->TakeDamage = EyeBossTakeDamage;
    ai->Draw = EyeDraw;
    ai->NodeHook = HeadLookBoneHook;
    ai->PartHit = nullptr;
    ai->AfterMove = nullptr;
    c.body = object;
    c.script = g_EyePhaseScript;
    // Phase 0 runs PhaseSetup on the body's first tick.
    EnterPhase(0);
    object->flags &= ~ACTOR_SHADOWED;
    ai->classArea.tag = ClassAreaTag::None;
    BossAreaOf(ai);
    ActorSetState(object, ai, 1);
    // PhaseSetup replaces this with the "Pale" meter.
    ShowPrimaryMeter(&g_Draw2D.meters, object, "EyeBall");
}

void EyeStart(ActorRecord* object, ActorAI* ai)
{
    ai->StateChain = &kEyeTable;
    ai->Update = EyeTick;
    ai->TakeDamage = EyeTakeDamage;
    ai->NodeHook = HeadLookBoneHook;
    ai->Draw = object->typeId == TYPE_EYE[2] ? EyeDrawWithLid : EyeDraw;
    ai->PartHit = nullptr;
    ai->AfterMove = nullptr;
    ai->classArea.tag = ClassAreaTag::None;
    BossAreaOf(ai);
    // A closed eye has 0 health, so EyeTakeDamage ignores it until it opens.
    ai->Health = 0;
    object->flags &= ~ACTOR_SHADOWED;
    if (object->typeId == TYPE_EYE[2]) object->flags |= ACTOR_EYE_C;
    if (ActorRecord* body = BossFirstPlayerBody()) BossAimAtPlayer(ai, &body->header);
    ai->Flags |= AI_HUNTS;
    ActorSetState(object, ai, 1);
    // Cleared after the state switch, so the eye starts out of play.
    object->flags &= ~ACTOR_IN_PLAY;
}

void EyeBossTick(ActorRecord* object, ActorAI* ai)
{
    if (g_NetSessionOpen) return;
    EyeBossController& c = g_EyeBoss;
    // Only the body held by the controller drives the fight.
    if (c.body != object) return;
    // The head turns in the rows that let it and eases back in the others.
    HeadLookUpdate(object, ai, 0.0f);
    RunRowUpdate(object, ai);
    CountDownFlash(ai);
    UpdatePhase();
    // All tints, including the eyes', are stepped here by the body's tick.
    for (int32_t i = 0; i < c.tintCount; ++i) StepTintScript(&c.tints[i]);
    // The sequencers run after UpdatePhase, so a group opened in this tick can fire in the same
    // tick.
    for (int32_t g = 0; g < EYE_GROUPS; ++g) EyeSequencerStep(g);
    SetPrimaryMeter(&g_Draw2D.meters, EyeMeterPercent());
}

void EyeTick(ActorRecord* object, ActorAI* ai)
{
    ActorRecord* body = BossFirstPlayerBody();
    if (ai->Health > 0 && body) {
        BossAimAtPlayer(ai, &body->header);
        // Refreshed every tick, so the 150-tick forced target never lapses while the eye lives.
        ai->ForcedTarget = &body->header;
        ai->ForcedTargetTime = FOCUS_TICKS;
    }
    // An A eye looks down its whole turn: the look is pitched a quarter turn and keeps no yaw.
    const bool groupA = BossAreaOf(ai)->Group == 0;
    HeadLookUpdate(object, ai, groupA ? -MATH_HALF_PI : 0.0f);
    if (groupA) ai->LookYaw = 0.0f;
    RunRowUpdate(object, ai);
    CountDownFlash(ai);
}

int32_t EyeBossTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage)
{
    // A dead body and a body resting in state 1 are immune.
    if (ai->Health == 0 || ai->State == 1) return 0;
    // Before phase 9 a hit only plays reaction state 6 and is reported as not taken.
    if (g_EyeBoss.phase != 9) {
        ai->LoopCount = 0;
        ActorSetState(object, ai, 6);
        return 0;
    }
    // Subtracts in 64 bits and stops health at 0.
    const int64_t left = static_cast<int64_t>(ai->Health) - damage->Amount;
    ai->Health = left < 0 ? 0 : static_cast<int32_t>(left);
    HitFlash(ai);
    if (ai->Health == 0) {
        ActorSetState(object, ai, 9);
        SetSyncLoadFrames(8);
    }
    return 1;
}

int32_t EyeTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage)
{
    if (ai->Health <= 0) return 0;
    // Same clamp as the body; the death state 6 runs EyeDie once health reaches 0.
    const int64_t left = static_cast<int64_t>(ai->Health) - damage->Amount;
    ai->Health = left < 0 ? 0 : static_cast<int32_t>(left);
    HitFlash(ai);
    if (ai->Health == 0) ActorSetState(object, ai, 6);
    return 1;
}
