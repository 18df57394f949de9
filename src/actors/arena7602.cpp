// arena7602.cpp -- the last fight, arena 7602: the boss with eight parts counted over three
// stages, a broken part that regrows unless the core is hurt hard enough meanwhile, attack, wave
// and sound scripts, flight paths, pickups every 300 ticks and the ending chosen by the arena
// words.
#include <cmath>
#include <cstring>

#include "actors/bosses.h"
#include "actors/creatures.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "base/math.h"
#include "player/player.h"
#include "render/draw2d.h"
#include "world/collision.h"
#include "world/movement.h"

// Runs a three-stage boss fight whose whole state lives in the single global g_FinalBoss.
// FinalBossStart resets that state, installs the callbacks and enters state 0. On each update
// FinalBossTick then runs the current row of kFinalRows, the tint scripts, the shared countdown
// timers, the stage check, pickups, minion waves, sound scripts and the health meter. The states
// hand control to each other through ActorSetState and pass intent through the behaviour and
// movement codes, while FinalBossAttackStep walks the stage's attack lists to start strikes,
// knockbacks and flights. Only parts whose bit is set in the stage's counted mask take damage;
// stage three ends when the core falls.
FinalBoss g_FinalBoss = {};

// Pickup points, as x, y, z with y always 0, used by FinalBossDrops; the index picks the table:
// points 0 and 1 switch tables in stage 3, point 2 has its own tables, and the rest always use
// kDropsA.
const float g_FinalDropPoints[FINAL_DROP_POINTS][3] = {
    {-2388.48f, 0.0f, 0.0f}, {0.0f, 0.0f, -2324.48f}, {2314.24f, 0.0f, 0.0f},
    {-460.8f, 0.0f, -460.8f}, {460.8f, 0.0f, -460.8f}, {0.0f, 0.0f, 614.4f},
};

namespace {

constexpr int32_t TYPE_BOSS = 1107;
constexpr int32_t FINAL_MINION_TYPE = 7602;
// Spawning pauses while minionsAlive is at or above this, even if the wave still has minions to
// place.
constexpr int32_t MOST_MINIONS = 8;
// Core damage taken during the regrow state; reaching it before the regrow timer runs out makes
// the broken part stay lost.
constexpr float CORE_STOPS_REGROW = 19200.0f;
// Starting value of the regrow countdown. FinalBossPartHook scales the regrowing bone by 1 -
// regrow / 90, so 90 gives scale 0, 45 gives 0.5 and 0 gives full size.
constexpr float REGROW_TICKS = 90.0f;
constexpr float FINAL_TURN = 0.2617994f;
constexpr float FINAL_NEAR = 460.8f;
// Positions below this height send the boss to state 25 to fly home, unless it is already in that
// state.
constexpr float FALL_LIMIT = -204.8f;
constexpr float FLY_STEP = 500.0f / 15.0f;       // horizontal units per tick
constexpr float RISE_STEP = 460.8f / 15.0f;      // vertical units per tick
// Height at or above which FlyToward cuts the vertical step to 0.001 per tick, whichever way the
// target lies.
constexpr float HIGH = 921.6f;
constexpr float DROP_LIFE = 285.0f;
// Flag bits toggled together on both movement copies by SetCrossings.
constexpr uint32_t CROSSINGS = 0x300;
constexpr uint32_t FOLLOWS_SLOPES = 0x8000;

constexpr int32_t PART_HEALTH_SMALL = 5120;
constexpr int32_t PART0_HEALTH = 20480;
constexpr int32_t PART2_HEALTH = 12800;
constexpr int32_t CORE_HEALTH = 51200;

constexpr float kSpawnPoints[2][3] = {{1670.12f, 1064.96f, 2816.0f}, {-1699.84f, 1064.96f, 2877.24f}};

// Attack-distance rows {state, shortest, longest}.
struct Reach {
    int32_t state;
    float shortest;
    float longest;
};
// Rows 0 and 5 are the same; 10.24 converts the listed distances, so 45 becomes 460.8 and 400
// becomes 4096.
constexpr Reach kReaches[] = {
    {9, 0, 45 * 10.24f}, {10, 0, 400 * 10.24f}, {11, 0, 400 * 10.24f}, {20, 0, 55 * 10.24f},
    {21, 0, 400 * 10.24f}, {9, 0, 45 * 10.24f}, {22, 0, 400 * 10.24f}, {27, 0, 400 * 10.24f},
};

// Each list is read until the first row of kind 5; first lists are used on the ground and second
// lists in flight, and a kind 6 or 7 row swaps between them.
constexpr FinalAttackRow kAttacks1A[] = {{3, 0, 1, 100, 0}, {2, 1, 1, 50, 0}, {3, 0, 1, 100, 0}, {2, 1, 1, 75, 0},
                                         {3, 0, 1, 100, 0}, {2, 1, 1, 100, 0}, {5, 0, 0, 0, 0}};
constexpr FinalAttackRow kAttacks1B[] = {{3, 4, 1, 100, 7.5f}, {3, 4, 1, 100, 7.5f}, {3, 4, 1, 100, 60}, {5, 0, 0, 0, 0}};
constexpr FinalAttackRow kAttacks2A[] = {{3, 5, 1.5f, 100, 0}, {3, 5, 1.5f, 100, 0}, {2, 3, 1, 100, 0},
                                         {3, 1, 1, 100, 0},    {3, 1, 1, 100, 0},    {3, 1, 1, 50, 0},
                                         {6, 0, 1, 20, 0},     {2, 1, 1, 40, 0},     {5, 0, 0, 0, 0}};
constexpr FinalAttackRow kAttacks2B[] = {{3, 7, 1, 75, 75},     {3, 4, 1, 100, 0},  {3, 4, 1, 100, 0},
                                         {3, 4, 1, 100, 7.5f},  {3, 4, 1, 100, 7.5f}, {3, 4, 1, 100, 15},
                                         {7, 0, 1, 60, 0},      {5, 0, 0, 0, 0}};
constexpr FinalAttackRow kAttacks3A[] = {{3, 3, 1, 100, 0},    {3, 3, 1, 100, 0},    {2, 2, 1, 100, 0},
                                         {3, 1, 1.3f, 100, 0}, {3, 1, 1.3f, 100, 0}, {3, 1, 1.3f, 100, 0},
                                         {3, 1, 1.3f, 40, 0},  {6, 0, 1, 75, 0},     {2, 1, 1, 100, 0},
                                         {5, 0, 0, 0, 0}};
constexpr FinalAttackRow kAttacks3B[] = {{3, 7, 1, 100, 45},       {3, 4, 1.25f, 100, 0}, {3, 4, 1.25f, 100, 0},
                                         {3, 7, 1, 100, 45},       {3, 4, 1.25f, 100, 0}, {3, 6, 1, 100, 7.5f},
                                         {3, 4, 1.25f, 100, 60},   {7, 0, 1, 50, 0},      {5, 0, 0, 0, 0}};
// Indexed by stage - 1, so stage must be 1 to 3 whenever UseFirstList or UseSecondList runs.
constexpr const FinalAttackRow* kFirstLists[3] = {kAttacks1A, kAttacks2A, kAttacks3A};
constexpr const FinalAttackRow* kSecondLists[3] = {kAttacks1B, kAttacks2B, kAttacks3B};

// Each wave list ends with a kind 4 row, which stops waves and can free the boss from its opening
// idle.
constexpr FinalWaveRow kWaves1[] = {{2, 3, 5, 120, 100, 0, 150}, {1, 4, 3, 7.5f, 100, 1, 120}, {4, 0, 0, 0, 100, 0, 0}};
constexpr FinalWaveRow kWaves2[] = {{2, 2, 5, 90, 100, 0, 120}, {1, 4, 3, 7.5f, 100, 1, 120}, {2, 1, 5, 90, 50, 0, 75},
                                    {2, 1, 5, 90, 50, 0, 75},   {2, 1, 5, 90, 50, 0, 90},     {4, 0, 0, 0, 100, 0, 0}};
constexpr FinalWaveRow kWaves3[] = {{2, 3, 5, 75, 100, 0, 90}, {1, 4, 3, 7.5f, 100, 1, 90}, {2, 3, 5, 75, 100, 0, 90},
                                    {1, 4, 3, 7.5f, 100, 1, 90}, {4, 0, 0, 0, 100, 0, 0}};
// Replaces the stage's waves when a part breaks in stage 2.
constexpr FinalWaveRow kWavesAfterBreak[] = {{1, 1, 3, 7.5f, 100, 0, 90}, {4, 0, 0, 0, 100, 0, 0}};
constexpr const FinalWaveRow* kStageWaves[3] = {kWaves1, kWaves2, kWaves3};

// Sound tables C, D, E and the scripts: the opening, the roar and the tail.
constexpr int16_t kSoundC[] = {15101, 10, 15102, 10, -1, 0};
// Weighted sound picks with id 0 play nothing, since FinalBossSoundStep only plays ids above 0.
constexpr int16_t kSoundD[] = {0, 40, 0, 10, 15105, 10, -1, 0};
constexpr int16_t kSoundE[] = {15106, 10, 15107, 10, 15108, 10, 15109, 10, 15110, 10, 15112, 10,
                               15113, 10, 15115, 10, 15116, 10, 15100, 10, -1, 0};
// Indexed by the TABLE_ values, which a kind 2 sound row carries as its value.
constexpr const int16_t* kSoundTables[3] = {kSoundC, kSoundD, kSoundE};
enum { TABLE_C, TABLE_D, TABLE_E };
enum { SCRIPT_OPENING, SCRIPT_ROAR, SCRIPT_TAIL };
// The opening and roar scripts each end by switching to the tail script with a kind 3 row; the
// tail repeats through its kind 6 row.
constexpr FinalSoundRow kOpening[] = {{5, 0, 100, 45, 0}, {0, 15111, 100, 75, 0}, {2, TABLE_D, 100, 1350, 0},
                                      {3, SCRIPT_TAIL, 100, 0, 0}, {4, 0, 100, 0, 0}};
constexpr FinalSoundRow kRoar[] = {{2, TABLE_C, 100, 225, 5}, {3, SCRIPT_TAIL, 100, 0, 0}, {4, 0, 100, 0, 0}};
constexpr FinalSoundRow kTail[] = {{2, TABLE_E, 100, 225, 10}, {6, 2, 100, 0, 0}, {4, 0, 100, 0, 0}};
constexpr const FinalSoundRow* kSoundScripts[3] = {kOpening, kRoar, kTail};

// Flight paths, each ended by a point below the ground.
constexpr float kPaths[3][5][3] = {
    {{-1024, 788.48f, 532.48f}, {0, 788.48f, -819.2f}, {1024, 788.48f, -532.48f}, {0, -1, 0}},
    {{-921.6f, 788.48f, -614.4f}, {921.6f, 788.48f, -614.4f}, {921.6f, 788.48f, 0}, {-921.6f, 788.48f, 0}, {0, -1, 0}},
    {{0, -1, 0}},
};

// Pickup tables are pairs of type id and weight, ended by -1; DropAt skips a drop when the pick
// comes back negative.
constexpr int16_t kDropsA[] = {2502, 7, 2503, 7, 2600, 15, 2203, 5, 2500, 5, 1702, 5, -1, 0};
constexpr int16_t kDropsB[] = {2502, 7, 2503, 7, 2600, 15, 2203, 5, 2500, 5, 1702, 15, -1, 0};
constexpr int16_t kDropsThird12[] = {1702, 5, -1, 0};
constexpr int16_t kDropsThird3[] = {1702, 9, -1, 0};

// Tint scripts: 5 colour (r, g, b, intensity), 6 fade (r, g, b, intensity, ticks), 0 end.
constexpr float kHitTint[] = {5, 255, 0, 0, 51, 6, 255, 0, 0, 0, 1.5f, 0};
constexpr float kBrokenTint[] = {5, 10, 115, 250, 127.5f, 6, 10, 115, 250, 0, 135, 0};
constexpr float kStageTint[] = {5, 255, 255, 255, 127.5f, 6, 255, 255, 255, 0, 7.5f, 0};

// The bone of each part that a regrowing part scales (-1 none).
constexpr int32_t kPartBones[FINAL_PARTS] = {108, -1, 104, 51, 28, 46, 41, -1};

// The fight's copies of movement rows 15 (walking) and 16 (flying).
MovementClass s_Walk = {};
// Copied from the global rows in FinalBossStart, so flag changes made here never touch the shared
// movement classes.
MovementClass s_Fly = {};
constexpr const MovementClass* WALK = &s_Walk;
constexpr const MovementClass* FLY = &s_Fly;

// Every helper reads and writes the one global fight, so only one such boss can be run at a time.
FinalBoss& F() { return g_FinalBoss; }
// States use a positive LoopCount as the gate before acting on or leaving their animation.
bool Loop(const ActorAI* ai) { return ai->LoopCount > 0; }

void SetCrossings(bool on)
{
    for (MovementClass* m : {&s_Walk, &s_Fly}) {
        if (on) m->flags |= CROSSINGS;
        else m->flags &= ~CROSSINGS;
    }
}

// key must lie in 200 .. 200 + FINAL_DEVICES - 1; a missing device is skipped, and a device
// already in the state is not set again.
void Device(int32_t key, int32_t state)
{
    ActorRecord* d = F().devices[key - 200];
    if (d && d->ai.State != state) ActorSetState(d, &d->ai, state);
}

// Falls back to the first player body when the AI has no target; null only when there is neither.
ObjectHeader* TargetOf(ActorRecord* o)
{
    if (o->ai.Target) return o->ai.Target;
    ActorRecord* body = BossFirstPlayerBody();
    return body ? &body->header : nullptr;
}

float DistanceTo(const ActorRecord* o, const float* p)
{
    const float dx = p[0] - o->header.position[0];
    const float dy = p[1] - o->header.position[1];
    const float dz = p[2] - o->header.position[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// With no target the distance is huge, so "far away" tests pass and every reach range fails.
float TargetDistance(ActorRecord* o)
{
    const ObjectHeader* t = TargetOf(o);
    return t ? DistanceTo(o, t->position) : 3.4e38f;
}

// Turns at most FINAL_TURN per call toward the target's yaw; nothing happens without a target.
void Turn(ActorRecord* o, ActorAI* ai)
{
    const ObjectHeader* t = TargetOf(o);
    if (t) ActorTurnToward(o, ai, FINAL_TURN, ActorYawToPoint(o, t->position[0], t->position[1], t->position[2]));
}

// The boss's own moves: the mover takes the actor from its move base (plus the animation's root
// motion), so the base follows every move made here.
void Moved(ActorRecord* o) { std::memcpy(o->ai.MoveBase, o->header.position, sizeof o->ai.MoveBase); }

// Moves the boss toward a point by at most the steps of one frame; the remaining distance.
float FlyToward(ActorRecord* o, const float* to)
{
    // Example at one tick: the flat step is 33.33, so a target 20 units away horizontally is
    // reached at once and one 100 away is closed to 66.67. The return is the full 3D distance, so
    // height counts toward the 50-unit arrival checks.
    float* at = o->header.position;
    const float dx = to[0] - at[0];
    const float dz = to[2] - at[2];
    const float flat = std::sqrt(dx * dx + dz * dz);
    const float step = FLY_STEP * g_FrameTicks;
    if (flat <= step) {
        at[0] = to[0];
        at[2] = to[2];
    } else {
        at[0] += dx / flat * step;
        at[2] += dz / flat * step;
    }
    const float rise = (at[1] >= HIGH ? 0.001f : RISE_STEP) * g_FrameTicks;
    const float dy = to[1] - at[1];
    at[1] += std::fabs(dy) <= rise ? dy : (dy > 0.0f ? rise : -rise);
    // Velocity is cleared and the move base synced so the mover starts from the position set here.
    std::memset(o->velocity, 0, sizeof o->velocity);
    Moved(o);
    return DistanceTo(o, to);
}

// Moves only the height toward the target, clamped to RISE_STEP per tick, and leaves x and z
// alone.
void SettleToward(ActorRecord* o, float height)
{
    float& y = o->header.position[1];
    const float step = RISE_STEP * g_FrameTicks;
    y += std::fabs(height - y) <= step ? height - y : (height > y ? step : -step);
    o->velocity[1] = 0.0f;
    Moved(o);
}

void TintParts(std::initializer_list<int32_t> parts, const float* script)
{
    for (int32_t p : parts) StartTintScript(&F().tints[p], script);
}

// The timer is zeroed so FinalBossSoundStep runs the script's first row on its next call.
void StartSounds(int32_t script)
{
    F().sounds = kSoundScripts[script];
    F().soundRow = 0;
    F().soundPassed = 0;
    F().timers[FT_SOUND] = 0.0f;
}

// attackRow -1 means no strike is pending, and attackNext 0 restarts the walk at the list's first
// row.
void UseFirstList()
{
    FinalBoss& f = F();
    f.attacks = kFirstLists[f.stage - 1];
    f.secondList = 0;
    f.attackRow = -1;
    f.attackNext = 0;
}

void UseSecondList()
{
    FinalBoss& f = F();
    f.attacks = kSecondLists[f.stage - 1];
    f.secondList = 1;
    f.attackRow = -1;
    f.attackNext = 0;
}

// Counts live actors in the pool that share the minion attributes; a null f.minion counts nothing.
int32_t LivingMinions()
{
    int32_t n = 0;
    for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail) {
        const ActorRecord& a = s->actor;
        if (a.header.attributes && a.header.attributes == F().minion && a.ai.Health > 0) ++n;
    }
    return n;
}

// ---- States -------------------------------------------------------------------------------------
void FindProps(ActorRecord* o, ActorAI* ai)
{
    // State 0: props of type 1107 are drawn and bone-hooked with the boss's own callbacks, so they
    // share its tints and regrow scaling.
    FinalBoss& f = F();
    f.propCount = FindActors(&g_WorldState, TYPE_BOSS, CLASS_PROP, -1, f.props, FINAL_PROPS);
    for (int32_t i = 0; i < f.propCount; ++i) {
        f.props[i]->ai.Draw = FinalBossDraw;
        f.props[i]->ai.NodeHook = FinalBossPartHook;
    }
    ActorSetState(o, ai, 28);
}

// State 28: shows the meter, starts the opening sound and the first waves, then rests in idle
// until the waves end.
void Opening(ActorRecord* o, ActorAI* ai)
{
    ShowPrimaryMeter(&g_Draw2D.meters, o, "Vorgath");
    StartSounds(SCRIPT_OPENING);
    FinalBossSetWaves(kWaves1);
    ActorSetState(o, ai, 5);
}

// While movement is 1, FinalBossTick keeps LastPosition pinned to home.
void IdleEnter(ActorRecord*, ActorAI*)
{
    F().vulnerable = 0;
    F().scriptsOn = 0;
    F().movement = 1;
}
// Behaviour 0 is set only by the end of a wave script, which sends the boss into the rise (state
// 6).
void IdleUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    if (f.behaviour == 0) {
        ActorSetState(o, ai, 6);
        return;
    }
    if (!Loop(ai)) return;
    f.behaviour = 5;
    // The pause is 0.5 to 4 seconds at 15 ticks each, so 7.5 to 60 ticks, read back in WaitUpdate.
    f.timers[FT_STATE] = RandomFloatRange(0.5f, 4.0f) * 15.0f;
    ActorSetState(o, ai, 1);
}

void WaitEnter(ActorRecord*, ActorAI*)
{
    const int32_t b = F().behaviour;
    // Only 5 (idle pause), 6 (after a strike) and 10 (target lost) are kept; any other behaviour
    // waits as 6.
    F().movement = (b == 5 || b == 6 || b == 10) ? b : 6;
}
void WaitUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    switch (f.movement) {
    // Waits for the target to be seen again before fighting.
    case 10:
        if (Loop(ai) && ai->PerceivedTarget) ActorSetState(o, ai, 7);
        break;
    case 5:
        // The wave script's end (behaviour mode 0) is kept for the idle state to see.
        if (f.behaviour == 0) ActorSetState(o, ai, 5);
        else if (Loop(ai) && f.timers[FT_STATE] <= 0.0f) {
            f.behaviour = 1;
            ActorSetState(o, ai, 5);
        }
        break;
    // The attack script may start a strike; otherwise the boss waits until the target moves past
    // FINAL_NEAR.
    default:
        if (f.scriptsOn && FinalBossAttackStep()) break;
        if (TargetDistance(o) > FINAL_NEAR) {
            f.behaviour = 2;
            ActorSetState(o, ai, 7);
        }
        break;
    }
}

// State 2 is reached through the roar after a break. coreDamage is zeroed here, so only hits taken
// while regrowing count toward cancelling the regrow.
void RegrowEnter(ActorRecord* o, ActorAI* ai)
{
    ai->AnimSpeedScale = 1.0f;
    F().airborne = 0;
    F().coreDamage = 0;
    SoundPlay(10105);
    ActorStartLoopSound(o, ai, 15137);
}
// Each frame in which core damage stays below the limit counts the timer down; the part returns at
// full health with its mask bit set. If the limit is reached first, the part stays at 0 with its
// bit cleared. Either way the break ends and the fight resumes.
void RegrowUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    const int32_t part = f.lastBroken;
    if (f.coreDamage < CORE_STOPS_REGROW) {
        f.regrow -= g_FrameTicks;
        if (f.regrow > 0.0f) return;
        f.regrow = 0.0f;
        f.health[part] = f.maximum[part];
        BossSetPartMask(o, BossPartMask(o) | (1u << part));
    } else {
        f.health[part] = 0;
        BossSetPartMask(o, BossPartMask(o) & ~(1u << part));
    }
    f.broken = 0;
    ActorStopLoopSound(o, ai);
    ActorSetState(o, ai, 7);
}

// Movement 0 ends the home pinning done by FinalBossTick.
void RiseEnter(ActorRecord*, ActorAI*) { F().movement = 0; }
void RiseUpdate(ActorRecord* o, ActorAI* ai)
{
    if (!Loop(ai)) return;
    // Devices 200 and 201 are set to state 0 before the boss leaves with crossings on and
    // behaviour 8.
    Device(200, 0);
    Device(201, 0);
    SetCrossings(true);
    F().behaviour = 8;
    ActorSetState(o, ai, 18);
}

void FightEnter(ActorRecord*, ActorAI* ai)
{
    FinalBoss& f = F();
    // Only an entry with behaviour 2 arms damage and the attack script; other entries keep the
    // current flags.
    if (f.behaviour == 2) {
        f.vulnerable = 1;
        f.scriptsOn = 1;
        f.movement = 2;
    }
    // Stage 1 plays at 1.0, stage 2 at 1.2 and stage 3 at 1.3 speed.
    ai->AnimSpeedScale = f.stage == 1 ? 1.0f : (f.stage == 2 ? 1.2f : 1.3f);
    // Each stage's parts flash once, the first time the fight state is entered in that stage.
    if (!f.stageTinted[f.stage]) {
        f.stageTinted[f.stage] = 1;
        if (f.stage == 1) TintParts({3, 4, 5, 6}, kStageTint);
        else if (f.stage == 2) TintParts({0, 2}, kStageTint);
        else TintParts({1}, kStageTint);
    }
}
void FightUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    // Losing every target sends the boss to wait with behaviour 10.
    if (!TargetOf(o)) {
        ai->AnimSpeedScale = 1.0f;
        f.behaviour = 10;
        ActorSetState(o, ai, 1);
        return;
    }
    Turn(o, ai);
    const bool ran = f.scriptsOn && FinalBossAttackStep();
    // A strike or flight started by the attack step has already changed state, so nothing more is
    // done here.
    if (ai->State != 7) return;
    if (!ran && TargetDistance(o) <= FINAL_NEAR) {
        ai->AnimSpeedScale = 1.0f;
        ActorSetState(o, ai, 1);
    }
}

// Resets the pending attack row and animation speed; a negative behaviour leaves the current one
// unchanged.
void AttackDone(ActorRecord* o, ActorAI* ai, int32_t next, int32_t behaviour)
{
    ai->AnimSpeedScale = 1.0f;
    F().attackRow = -1;
    if (behaviour >= 0) F().behaviour = behaviour;
    ActorSetState(o, ai, next);
}
// After the strike the boss waits if it is close or just came from waiting; otherwise it goes back
// to the fight.
void Strike9(ActorRecord* o, ActorAI* ai)
{
    Turn(o, ai);
    if (!Loop(ai)) return;
    if (F().movement == 6 || TargetDistance(o) <= FINAL_NEAR) AttackDone(o, ai, 1, 6);
    else AttackDone(o, ai, 7, -1);
}
void Strike10(ActorRecord* o, ActorAI* ai)
{
    Turn(o, ai);
    if (Loop(ai)) AttackDone(o, ai, 1, 6);
}
void Strike11(ActorRecord* o, ActorAI* ai)
{
    Turn(o, ai);
    if (Loop(ai)) AttackDone(o, ai, 7, -1);
}
// Returns to flying (19) when airborne, else to the fight.
void Flinch(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) ActorSetState(o, ai, F().airborne ? 19 : 7);
}

void RoarEnter(ActorRecord*, ActorAI*) { StartSounds(SCRIPT_ROAR); }
void RoarUpdate(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) ActorSetState(o, ai, 2);
}

// Behaviours 3 and 4 (take-off) run for at least 18.75 ticks. Every entry delays the knockback
// slide by 15 ticks through FT_DEVICE.
void MoveEnter(ActorRecord*, ActorAI* ai)
{
    FinalBoss& f = F();
    ai->AnimSpeedScale = 1.0f;
    if (f.behaviour == 3 || f.behaviour == 4) f.timers[FT_STATE] = 18.75f;
    if (f.behaviour == 4) f.airborne = 1;
    f.timers[FT_DEVICE] = 15.0f;
}
void MoveUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    const float t = g_FrameTicks;
    switch (f.behaviour) {
    case 8: {
        // Behaviour 8, after the rise: the boss turns toward the point (5, 0, 180) and, once its
        // relative yaw is within 0.1, steps 24.576 forward each frame, not scaled by ticks.
        const float yaw = ActorYawToPoint(o, 5.0f, 0.0f, 180.0f);
        ActorTurnToward(o, ai, FINAL_TURN, yaw);
        if (std::fabs(yaw) <= 0.1f) {
            o->header.position[1] += 0.01024f;
            o->header.position[0] -= std::sin(o->yaw) * 24.576f;
            o->header.position[2] -= std::cos(o->yaw) * 24.576f;
            Moved(o);
        }
        if (Loop(ai)) ActorSetState(o, ai, 23);
        break;
    }
    // Behaviour 9, knockback: after the 15-tick delay it slides along yaw + knockAngle * pi at
    // knockSpeed * 10.24 per tick, so a speed of 2.5 gives 25.6 units a tick. It then lands with
    // behaviour 2.
    case 9:
        if (f.timers[FT_DEVICE] <= 0.0f) {
            const float a = o->yaw + f.knockAngle * MATH_PI;
            o->header.position[1] += 0.001f * t;
            o->header.position[0] -= std::sin(a) * f.knockSpeed * 10.24f * t;
            o->header.position[2] -= std::cos(a) * f.knockSpeed * 10.24f * t;
            Moved(o);
        }
        if (Loop(ai)) {
            f.behaviour = 2;
            ActorSetState(o, ai, 23);
        }
        break;
    // Take-off: behaviour 4 also climbs RISE_STEP per tick. Movement 3, the stage change, flies
    // home through state 25 with crossings on; otherwise the boss follows the path in state 19.
    case 3:
    case 4:
        if (f.behaviour == 4) {
            o->header.position[1] += RISE_STEP * t;
            Moved(o);
        }
        if (f.timers[FT_STATE] > 0.0f || !Loop(ai)) break;
        o->velocity[1] = 0.0f;
        if (f.movement == 3) {
            SetCrossings(true);
            ActorSetState(o, ai, 25);
        } else {
            ActorSetState(o, ai, 19);
        }
        break;
    default:
        if (Loop(ai)) ActorSetState(o, ai, 23);
        break;
    }
}

void FlyEnter(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    Pursuit pursuit;
    // Refreshes the pursuit data before the flight starts; the result is not used here.
    PursuitUpdate(o, ai, &pursuit, 0, 1);
    ai->AnimSpeedScale = 1.0f;
    // Behaviours 3, 4 and 11 become the flight mode: 3 stage change home, 4 patrol path, 11 return
    // after falling.
    if (f.behaviour == 11 || f.behaviour == 4 || f.behaviour == 3) f.movement = f.behaviour;
    // In stages 2 and 3 a patrol with no path position starts at the first point of path 0.
    if (f.movement == 4 && f.stage != 1 && f.pathPosition < 0) {
        f.path = 0;
        f.pathPosition = 0;
        std::memcpy(f.targetPoint, kPaths[0][0], sizeof f.targetPoint);
    }
    if (f.movement == 11 || f.movement == 3) std::memcpy(f.targetPoint, f.home, sizeof f.targetPoint);
}
void FlyUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    const float left = FlyToward(o, f.targetPoint);
    // While patrolling, the attack script runs first; once within 50 units, the next path point is
    // taken, and a null return keeps the old point.
    if (f.movement == 4) {
        if (f.scriptsOn && FinalBossAttackStep()) return;
        if (left <= 50.0f) {
            if (const float* next = FinalBossNextPathPoint()) std::memcpy(f.targetPoint, next, sizeof f.targetPoint);
        }
        return;
    }
    if (left > 50.0f) return;
    // Home reached during the stage change: the first list of the new stage is armed and the boss
    // descends through state 26.
    if (f.movement == 3) {
        UseFirstList();
        Device(200, 0);
        Device(201, 0);
        ActorSetState(o, ai, 26);
    } else if (f.movement == 11) {
        ActorSetState(o, ai, 23);
    }
}

void PullEnter(ActorRecord*, ActorAI*)
{
    // The pull starts after 15 ticks and lasts until the 11.25-tick FT_STATE runs out, so it
    // applies for about the last 3.75 ticks only if FT_DEVICE expires first; as set, FT_STATE ends
    // first and the pull never runs.
    F().timers[FT_DEVICE] = 15.0f;
    F().timers[FT_STATE] = 11.25f;
}
void PullUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    Turn(o, ai);
    ObjectHeader* t = TargetOf(o);
    if (t && t->objectClass == OBJECT_ACTOR && f.timers[FT_DEVICE] <= 0.0f && f.timers[FT_STATE] > 0.0f) {
        ActorRecord* a = reinterpret_cast<ActorRecord*>(t);
        const float dx = o->header.position[0] - t->position[0];
        const float dz = o->header.position[2] - t->position[2];
        const float len = std::sqrt(dx * dx + dz * dz);
        // The pull is added to velocity every frame, without tick scaling: 716.8 when the target
        // stands on something or is at or below ground, else 179.2.
        const float pull = a->standingOn || t->position[1] <= 0.0f ? 716.8f : 179.2f;
        if (len > 0.0f) {
            a->velocity[0] += dx / len * pull;
            a->velocity[2] += dz / len * pull;
        }
    }
    // Ends only after a loop with both timers at 0.
    if (Loop(ai) && f.timers[FT_DEVICE] <= 0.0f && f.timers[FT_STATE] <= 0.0f) AttackDone(o, ai, 7, -1);
}

void AirStrikeEnter(ActorRecord* o, ActorAI* ai)
{
    // State 22 stops the boss in the air before striking; state 21 keeps its current velocity.
    if (ai->State == 22) std::memset(o->velocity, 0, sizeof o->velocity);
}
void AirStrikeUpdate(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) AttackDone(o, ai, 19, -1);
}
void DiveEnter(ActorRecord*, ActorAI* ai) { ai->AnimSpeedScale = 1.0f; }
void DiveUpdate(ActorRecord* o, ActorAI* ai)
{
    // While player.time is at most 9, the horizontal velocity is steered straight at the target.
    // Its size comes from AccelerateToward from the current horizontal speed, with a goal that
    // grows with distance: 1000 units gives 229.57.
    if (o->player.time <= 9.0f) {
        if (const ObjectHeader* t = TargetOf(o)) {
            const float dx = t->position[0] - o->header.position[0];
            const float dz = t->position[2] - o->header.position[2];
            const float d = std::sqrt(dx * dx + dz * dz);
            if (d > 0.0f) {
                const float speed = AccelerateToward(std::sqrt(o->velocity[0] * o->velocity[0] + o->velocity[2] * o->velocity[2]),
                                                     512.0f, d * 0.2295684f);
                o->velocity[0] = dx / d * speed;
                o->velocity[2] = dz / d * speed;
            }
        }
        o->velocity[1] = 0.001f;
    }
    if (Loop(ai)) AttackDone(o, ai, 19, -1);
}

void LandEnter(ActorRecord*, ActorAI* ai)
{
    ai->AnimSpeedScale = 1.0f;
    F().timers[FT_STATE] = 1.0f;
}
// The landing ends only after a loop and within 10 units above home height.
void LandUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    SettleToward(o, f.home[1]);
    if (!Loop(ai) || o->header.position[1] >= f.home[1] + 10.0f) return;
    f.airborne = 0;
    f.behaviour = 2;
    const float* at = o->header.position;
    // Crossings are turned off only when the boss lands within 1638.4 of the arena centre.
    if (std::sqrt(at[0] * at[0] + at[2] * at[2]) <= 1638.4f) SetCrossings(false);
    // A broken part goes through the roar to the regrow state.
    ActorSetState(o, ai, f.broken ? 16 : 7);
}

void DescendEnter(ActorRecord*, ActorAI* ai) { ai->AnimSpeedScale = 1.0f; }
void DescendUpdate(ActorRecord* o, ActorAI* ai)
{
    FinalBoss& f = F();
    // The stage change flies straight home in 3D; other descents only lower the height.
    if (f.movement == 3) FlyToward(o, f.home);
    else SettleToward(o, f.home[1]);
    if (!Loop(ai) || std::fabs(o->header.position[1] - f.home[1]) > 10.0f) return;
    std::memset(o->velocity, 0, sizeof o->velocity);
    SetCrossings(false);
    f.airborne = 0;
    // The stage change ends here: the boss snaps home facing yaw 0, the path restarts, and the new
    // stage's waves run while it idles. The stage was already raised by FinalBossStageCheck.
    if (f.movement == 3) {
        std::memcpy(o->header.position, f.home, sizeof f.home);
        Moved(o);
        o->yaw = 0.0f;
        f.behaviour = 1;
        f.pathPosition = -1;
        FinalBossSetWaves(kStageWaves[f.stage - 1]);
        ActorSetState(o, ai, 5);
    } else if (f.broken) {
        ActorSetState(o, ai, 16);
    } else {
        f.behaviour = 2;
        ActorSetState(o, ai, 7);
    }
}

// False when there is no player; any zero flag among the first ARENA_WORDS makes it false.
bool AllArenaWords()
{
    const PlayerRecord* p = PlayersFirst(&g_Players);
    if (!p) return false;
    for (int32_t i = 0; i < ARENA_WORDS; ++i)
        if (p->worldFlags[i] == 0) return false;
    return true;
}

// Damage is cut off and the players made invulnerable; the arena words are read before the reward
// is granted, and all set chooses cinema 370, otherwise 371.
void EndingEnter(ActorRecord*, ActorAI* ai)
{
    ai->TakeDamage = nullptr;
    PlayersSetInvulnerability(&g_Players, ARENA_INVULNERABLE_TICKS);
    const bool all = AllArenaWords();
    BossGrantReward(7602);
    CinemaStart(all ? 370 : 371);
}
void EndingUpdate(ActorRecord*, ActorAI*)
{
    // Runs once, after the cinema goes idle: it marks the boss's word on the first player and
    // warps out.
    if (!CinemaIsIdle() || F().ended) return;
    F().ended = 1;
    if (PlayerRecord* p = PlayersFirst(&g_Players)) p->worldFlags[BossWordIndex(7602)] = 1;
    BossWarpOut(7602);
}

// Rows give the state id, enter and update handlers, movement class, routine key and further
// fields; 19 and 25 share the flight handlers, 24 and 26 share the descent, and state 15 has no
// handlers. The STATE_END row ends the table.
constexpr StateEntry kFinalRows[] = {
    {0, nullptr, FindProps, WALK, RoutineFieldKey(1), 1.0f, 5, 0},
    {28, nullptr, Opening, WALK, RoutineFieldKey(0), 1.0f, 5, 0},
    {5, IdleEnter, IdleUpdate, WALK, RoutineFieldKey(5), 1.0f, 5, ROW_HEAD_LOOKS},
    {1, WaitEnter, WaitUpdate, WALK, RoutineFieldKey(1), 1.0f, 5, 0},
    {2, RegrowEnter, RegrowUpdate, WALK, RoutineFieldKey(2), 1.0f, 5, ROW_HEAD_LOOKS},
    {6, RiseEnter, RiseUpdate, WALK, RoutineFieldKey(6000), 1.0f, 5, ROW_HEAD_LOOKS},
    {7, FightEnter, FightUpdate, WALK, RoutineFieldKey(2010), 1.0f, 5, ROW_HEAD_LOOKS},
    {9, nullptr, Strike9, WALK, RoutineFieldKey(4000), 1.0f, 5, ROW_HEAD_LOOKS},
    {10, nullptr, Strike10, WALK, RoutineFieldKey(4300), 1.0f, 5, ROW_HEAD_LOOKS},
    {11, nullptr, Strike11, WALK, RoutineFieldKey(4301), 1.0f, 5, ROW_HEAD_LOOKS},
    {14, nullptr, Flinch, WALK, RoutineFieldKey(9000), 1.0f, 5, 0},
    {15, nullptr, nullptr, WALK, RoutineFieldKey(7000), 1.0f, 5, 0},
    {16, RoarEnter, RoarUpdate, WALK, RoutineFieldKey(9200), 1.0f, 5, 0},
    {18, MoveEnter, MoveUpdate, FLY, RoutineFieldKey(1000), 1.0f, 5, 0},
    {19, FlyEnter, FlyUpdate, FLY, RoutineFieldKey(2111), 1.0f, 5, 0},
    {25, FlyEnter, FlyUpdate, FLY, RoutineFieldKey(2112), 1.0f, 5, 0},
    {20, PullEnter, PullUpdate, WALK, RoutineFieldKey(4010), 1.0f, 5, 0},
    {21, AirStrikeEnter, AirStrikeUpdate, FLY, RoutineFieldKey(4011), 1.0f, 5, 0},
    {22, AirStrikeEnter, AirStrikeUpdate, FLY, RoutineFieldKey(4012), 1.0f, 5, 0},
    {27, DiveEnter, DiveUpdate, FLY, RoutineFieldKey(4013), 1.0f, 5, 0},
    {23, LandEnter, LandUpdate, FLY, RoutineFieldKey(2031), 1.0f, 5, 0},
    {24, DescendEnter, DescendUpdate, FLY, RoutineFieldKey(2031), 1.0f, 5, 0},
    {26, DescendEnter, DescendUpdate, FLY, RoutineFieldKey(2032), 1.0f, 5, 0},
    {29, EndingEnter, EndingUpdate, WALK, RoutineFieldKey(0), 1.0f, 5, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
const StateTable kFinalTable = StateNode(nullptr, kFinalRows);

// point must be 0 or 1. On a failed spawn nothing changes; on success the minion searches toward
// (0, 768, 0) in the captured player region. FT_SPAWN keeps devices 202 and 203 open for 120
// ticks.
void Spawn(int32_t point)
{
    FinalBoss& f = F();
    const float half[3] = {2.0f, 2.0f, 2.0f};
    ActorRecord* m = BossSpawnMinion(f.boss, kSpawnPoints[point], FINAL_MINION_TYPE, f.minion, 0.0f, half, nullptr,
                                     &f.minionsAlive);
    if (!m) return;
    const float goal[3] = {0.0f, 768.0f, 0.0f};
    std::memcpy(m->ai.SearchPoint, goal, sizeof goal);
    m->ai.SearchRegion = f.spawnRegion;
    f.toSpawn -= 1;
    f.timers[FT_SPAWN] = 120.0f;
}

// The pickup appears at DROP_HEIGHT over the point but takes the region found at ground level
// there, and lives DROP_LIFE ticks.
void DropAt(const int16_t* table, const float* at)
{
    const int32_t type = PickWeightedId(table);
    if (type < 0) return;
    const float p[3] = {at[0], DROP_HEIGHT, at[2]};
    const float still[3] = {0.0f, 0.0f, 0.0f};
    const float ground[3] = {at[0], 0.0f, at[2]};
    SimpleInstance* s = SpawnSimpleInstance(&g_WorldState.simples, nullptr, type, still, p,
                                            FindRegionAtPoint(&g_WorldState, ground), DROP_LIFE);
    if (s) SpawnEffectAtObject(&s->header, DROP_EFFECT, p[0], p[1], p[2], 0);
}

} // namespace

// ---- The fight -------------------------------------------------------------------------------------
void FinalBossStart(ActorRecord* object, ActorAI* ai)
{
    // The whole fight is reset before anything else, so a restart leaves nothing from an earlier
    // fight behind.
    g_CurrentLevelId = 7602;
    FinalBoss& f = F();
    f = FinalBoss{};
    f.boss = object;
    s_Walk = g_MovementClasses[15];
    s_Fly = g_MovementClasses[16];
    ai->StateChain = &kFinalTable;
    ai->Update = FinalBossTick;
    ai->TakeDamage = FinalBossTakeDamage;
    ai->NodeHook = FinalBossPartHook;
    ai->Draw = FinalBossDraw;
    ai->PartHit = nullptr;
    ai->AfterMove = nullptr;
    ai->classArea.tag = ClassAreaTag::None;
    BossAreaOf(ai);
    // Every part bit starts visible.
    BossSetPartMask(object, 0xFFFFFFFFu);
    // Devices are found by key 200 onward; a key that does not match exactly one device leaves a
    // null slot, which Device and the wave step skip.
    for (int32_t key = 200; key < 200 + FINAL_DEVICES; ++key) {
        ActorRecord* d[1];
        f.devices[key - 200] = FindActors(&g_WorldState, -1, CLASS_DEVICE, key, d, 1) == 1 ? d[0] : nullptr;
    }
    f.minion = BossMinionAttributes(FINAL_MINION_TYPE);
    for (TintState& t : f.tints) InitTintState(&t, object);
    FinalBossStageSetup(1);
    f.behaviour = 1;
    f.movement = 1;
    FinalBossSetWaves(kWaves1);
    f.speeds[0] = 100.0f;
    f.speeds[1] = 5.0f;
    f.speeds[2] = 180.0f;
    f.pathPosition = -1;
    UseFirstList();
    // No sound script runs until the opening state starts one.
    f.soundRow = -1;
    // Home is the spawn position; landings, descents and fall recovery all return to it.
    std::memcpy(f.home, object->header.position, sizeof f.home);
    if (ActorRecord* body = BossFirstPlayerBody()) BossAimAtPlayer(ai, &body->header);
    ActorSetState(object, ai, 0);
    // Any negative LookFirst becomes -1.
    ai->LookFirst = ai->LookFirst < 0 ? -1 : ai->LookFirst;
}

// Counted masks: 0x78 is parts 3 to 6, 0x05 is parts 0 and 2, and 0x02 is part 1, the core. Stage
// 1 fills all of them; later stages refill only their own parts. Other stage values change
// nothing.
void FinalBossStageSetup(int32_t stage)
{
    FinalBoss& f = F();
    switch (stage) {
    case 1:
        for (int32_t p : {3, 4, 5, 6}) f.health[p] = f.maximum[p] = PART_HEALTH_SMALL;
        f.health[0] = f.maximum[0] = PART0_HEALTH;
        f.health[2] = f.maximum[2] = PART2_HEALTH;
        f.health[1] = f.maximum[1] = CORE_HEALTH;
        f.counted = 0x78;
        // Only the first stage delays its first attack by 30 ticks.
        f.timers[FT_ATTACK] = 30.0f;
        break;
    case 2:
        f.health[0] = f.maximum[0] = PART0_HEALTH;
        f.health[2] = f.maximum[2] = PART2_HEALTH;
        f.counted = 0x05;
        break;
    case 3:
        f.health[1] = f.maximum[1] = CORE_HEALTH;
        f.counted = 0x02;
        break;
    default: return;
    }
    f.stage = stage;
    f.broken = 0;
}

// Restarts the given list from row 0 with no spawns or bursts pending and waves enabled.
void FinalBossSetWaves(const FinalWaveRow* rows)
{
    FinalBoss& f = F();
    f.waves = rows;
    f.waveRow = 0;
    f.wavesOn = 1;
    f.waveStarted = 0;
    f.toSpawn = 0;
    f.bursts = 0;
}

int32_t FinalBossTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage)
{
    FinalBoss& f = F();
    // Damage lands only on this boss while vulnerable and with a hit part; the part mask is copied
    // out byte-wise from the hit part record.
    if (f.boss != object || !f.vulnerable || !damage->HitPart) return 0;
    uint32_t mask = 0;
    std::memcpy(&mask, damage->HitPart + HIT_PART_MASK, sizeof mask);
    const int32_t amount = damage->Amount;
    int32_t taken = 0;
    bool broke = false;
    const bool wasBroken = f.broken != 0;
    for (int32_t part = 0; part < FINAL_PARTS && !broke; ++part) {
        if (!((mask >> part) & 1u)) continue;
        // While a part is broken, only hits on the core count, and they go to coreDamage instead
        // of health.
        if (wasBroken) {
            if (part != 1) continue;
            f.coreDamage += amount;
            StartTintScript(&f.tints[1], kHitTint);
            taken = 1;
            continue;
        }
        // Health never goes below 0. A part reaching 0 in stages 1 or 2 breaks and stops all
        // further damage from this hit; in stage 3 the core's death is left to
        // FinalBossStageCheck.
        if (((f.counted >> part) & 1u) && f.health[part] > 0) {
            f.health[part] = f.health[part] > amount ? f.health[part] - amount : 0;
            taken = 1;
            if (f.health[part] == 0 && f.stage != 3) {
                StartTintScript(&f.tints[part], kBrokenTint);
                f.lastBroken = part;
                broke = true;
                break;
            }
            StartTintScript(&f.tints[part], kHitTint);
        }
        // In stage 1 a blast on the core, which is not counted there, deals half damage to each
        // living part from 3 to 6 in order. For example, 1000 deals 500 to each, stopping at the
        // first part that breaks.
        if (part == 1 && f.stage == 1 && (damage->HitFlags & HIT_BLAST)) {
            const int32_t half = amount * 128 / 256;
            for (int32_t p : {3, 4, 5, 6}) {
                if (f.health[p] <= 0) continue;
                f.health[p] = f.health[p] > half ? f.health[p] - half : 0;
                taken = 1;
                if (f.health[p] == 0) {
                    StartTintScript(&f.tints[p], kBrokenTint);
                    f.lastBroken = p;
                    broke = true;
                    break;
                }
                StartTintScript(&f.tints[p], kHitTint);
            }
        }
    }
    // A break while airborne descends first; on the ground the boss is knocked back a random 0 to
    // 2 half-turns at speed 2.5 to 4 and the regrow timer starts.
    if (broke) {
        if (f.stage == 2) FinalBossSetWaves(kWavesAfterBreak);
        f.broken = 1;
        if (f.airborne) {
            ActorSetState(object, ai, 24);
        } else {
            f.regrow = REGROW_TICKS;
            f.knockAngle = RandomFloatRange(0.0f, 2.0f);
            f.knockSpeed = RandomFloatRange(2.5f, 4.0f);
            f.behaviour = 9;
            ActorSetState(object, ai, 18);
        }
    }
    return taken;
}

// Percent of remaining health over the counted parts' maxima. With parts 3 to 6 at 5120 each, two
// down and two full, this gives 10240 * 100 / 20480 = 50.
int32_t FinalBossMeterPercent()
{
    const FinalBoss& f = g_FinalBoss;
    int64_t sum = 0;
    int64_t most = 0;
    for (int32_t p = 0; p < FINAL_PARTS; ++p) {
        if (!((f.counted >> p) & 1u)) continue;
        sum += f.health[p] > 0 ? f.health[p] : 0;
        most += f.maximum[p];
    }
    if (most <= 0) return 0;
    return static_cast<int32_t>(sum * 100 / most);
}

void FinalBossStageCheck()
{
    FinalBoss& f = F();
    // No stage change or ending is checked while a part is broken.
    if (f.broken || !f.boss) return;
    ActorRecord* o = f.boss;
    // Stages 1 and 2 end when no counted part has health left. The next stage is set up at once,
    // which refills its parts, and the boss leaves to fly home with damage, attacks and waves
    // switched off.
    if (f.stage != 3) {
        bool left = false;
        for (int32_t p = 0; p < FINAL_PARTS; ++p) left = left || (((f.counted >> p) & 1u) && f.health[p] > 0);
        if (left) return;
        f.behaviour = 3;
        f.movement = 3;
        std::memcpy(f.targetPoint, f.home, sizeof f.targetPoint);
        f.vulnerable = 0;
        f.scriptsOn = 0;
        f.wavesOn = 0;
        FinalBossStageSetup(f.stage + 1);
        ActorSetState(o, &o->ai, 18);
    } else if (f.health[1] <= 0 && o->ai.State != 29) {
        ActorSetState(o, &o->ai, 29);
    }
}

void FinalBossDrops()
{
    const int32_t stage = F().stage;
    for (int32_t i = 0; i < FINAL_DROP_POINTS; ++i) {
        const int16_t* table = kDropsA;
        if (i < 2 && stage == 3) table = kDropsB;
        if (i == 2) table = stage == 3 ? kDropsThird3 : kDropsThird12;
        DropAt(table, g_FinalDropPoints[i]);
    }
}

// Returns 1 when it has started, or is holding, an attack, which tells the caller to do nothing
// more this frame. A pending kind 3 row keeps returning 1 until the target comes within its reach;
// it is cleared by AttackDone.
int32_t FinalBossAttackStep()
{
    FinalBoss& f = F();
    if (!f.attacks || !f.boss) return 0;
    ActorRecord* o = f.boss;
    if (f.attackRow >= 0) {
        const FinalAttackRow& row = f.attacks[f.attackRow];
        if (row.kind != 3) {
            f.attackRow = -1;
            return 0;
        }
        const Reach& r = kReaches[row.value];
        const float d = TargetDistance(o);
        if (d < r.shortest || d > r.longest) return 1;
        o->ai.AnimSpeedScale = row.speed;
        ActorSetState(o, &o->ai, r.state);
        return 1;
    }
    // New rows are chosen only when the FT_ATTACK wait from the last chosen row has run out.
    if (f.timers[FT_ATTACK] > 0.0f) return 0;
    int32_t rows = 0;
    while (f.attacks[rows].kind != 5) ++rows;
    if (rows == 0) return 0;
    // Each row is tried at most once a frame; the walk goes on from there next frame.
    for (int32_t tries = 0; tries < rows; ++tries) {
        // Rows are rolled against their chance in order from attackNext, wrapping before the kind
        // 5 end. The first that passes sets the next wait and acts.
        if (f.attacks[f.attackNext].kind == 5) f.attackNext = 0;
        const int32_t index = f.attackNext;
        const FinalAttackRow& row = f.attacks[index];
        f.attackNext = index + 1;
        if (f.attacks[f.attackNext].kind == 5) f.attackNext = 0;
        if (RandomInt() % 100 >= row.chance) continue;
        f.timers[FT_ATTACK] = row.wait;
        switch (row.kind) {
        // Knockback: value 1 slides along the facing yaw at 2.5, value 2 takes a random angle and
        // speed, and any other value turns half around at 4.
        case 2:
            f.behaviour = 9;
            f.knockAngle = row.value == 1 ? 0.0f : (row.value == 2 ? RandomFloatRange(0.0f, 2.0f) : 1.0f);
            f.knockSpeed = row.value == 1 ? 2.5f : (row.value == 2 ? RandomFloatRange(3.0f, 4.5f) : 4.0f);
            ActorSetState(o, &o->ai, 18);
            return 1;
        case 3:
            // The strike becomes pending and is tried at once through the pending branch.
            f.attackRow = index;
            return FinalBossAttackStep();
        case 6:
            // Take off and switch to the second list; kind 7 below switches back and descends.
            UseSecondList();
            f.behaviour = 4;
            ActorSetState(o, &o->ai, 18);
            return 1;
        case 7:
            UseFirstList();
            f.behaviour = 2;
            ActorSetState(o, &o->ai, 24);
            return 1;
        default:
            return 1;
        }
    }
    return 0;
}

// waitKind below 4 adds no randomness. Otherwise the wait moves by a whole number of 15-tick
// steps, from -(k - 3) to k - 3. For example, waitKind 5 gives an offset of -30 to +30 ticks.
float FinalBossWaveWait(const FinalWaveRow& row)
{
    const int32_t k = row.waitKind < 3 ? 3 : row.waitKind;
    const int32_t span = 2 * (k - 3);
    const int32_t r = span > 0 ? static_cast<int32_t>(static_cast<uint32_t>(RandomInt()) % static_cast<uint32_t>(span + 1)) : 0;
    return row.wait + 15.0f * static_cast<float>(r - (k - 3));
}

void FinalBossWaveStep()
{
    FinalBoss& f = F();
    if (!f.waves || !f.wavesOn) return;
    // waveRow must not pass the kind 4 end row, which is the only row that stops waves.
    const FinalWaveRow& row = f.waves[f.waveRow];
    if (!f.waveStarted) {
        if (f.timers[FT_WAVE] > 0.0f) return;
        if (row.kind == 4) {
            // The script's end lets the boss leave its opening idle for the fight.
            f.wavesOn = 0;
            if (f.boss && (f.boss->ai.State == 5 || f.boss->ai.State == 1)) f.behaviour = 0;
            return;
        }
        f.waveStarted = 1;
        // A failed chance roll runs the row empty: it ends at once, apart from its hold and pause.
        if (RandomInt() % 100 >= row.chance) {
            f.toSpawn = f.bursts = 0;
        } else {
            int32_t kind = row.kind;
            // Kind 3 picks minions or bursts at random; kind 1 spawns count minions and kind 2
            // fires device 4 count times.
            if (kind == 3) kind = (RandomInt() & 1) ? 1 : 2;
            f.toSpawn = kind == 1 ? row.count : 0;
            f.bursts = kind == 2 ? row.count : 0;
        }
    }
    if (f.bursts > 0 && f.timers[FT_BURST] <= 0.0f) {
        if (ActorRecord* d = f.devices[4]) ActorSetState(d, &d->ai, 0);
        f.bursts -= 1;
        f.timers[FT_BURST] = FinalBossWaveWait(row);
    }
    // Spawning keeps devices 202 and 203 open and spawns while the wave timer is at 0, resetting
    // the timer after each spawn; once spawning is over and FT_SPAWN has expired, the devices are
    // set to state 1.
    if (f.toSpawn > 0) {
        Device(202, 0);
        Device(203, 0);
        for (int32_t point = 0; point < 2 && f.toSpawn > 0 && f.timers[FT_WAVE] <= 0.0f; ++point) {
            if (f.minionsAlive >= MOST_MINIONS) break;
            Spawn(point);
            f.timers[FT_WAVE] = FinalBossWaveWait(row);
        }
    } else if (f.timers[FT_SPAWN] <= 0.0f) {
        Device(202, 1);
        Device(203, 1);
    }
    // A row with hold also waits until every minion is dead, then pauses for its pause time before
    // the next row.
    const bool done = f.toSpawn == 0 && f.bursts == 0 && (!row.hold || LivingMinions() == 0);
    if (!done) return;
    f.waveStarted = 0;
    f.timers[FT_WAVE] = row.pause;
    f.waveRow += 1;
}

void FinalBossSoundStep()
{
    FinalBoss& f = F();
    if (!f.sounds || f.timers[FT_SOUND] > 0.0f) return;
    int32_t rows = 0;
    while (f.sounds[rows].kind != 4 && rows < 16) ++rows;
    for (int32_t tries = 0; tries <= rows && f.sounds; ++tries) {
        const FinalSoundRow& row = f.sounds[f.soundRow];
        if (row.kind == 4) {
            f.sounds = nullptr;
            return;
        }
        // A failed roll moves to the next row, wrapping to row 0 before the end row.
        if (RandomInt() % 100 >= row.chance) {
            f.soundRow = f.sounds[f.soundRow + 1].kind == 4 ? 0 : f.soundRow + 1;
            continue;
        }
        // The wait is the row's wait plus 0 to random seconds, at 15 ticks each.
        const float wait = row.wait + RandomFloatRange(0.0f, row.random) * 15.0f;
        switch (row.kind) {
        case 1:
            if (row.value != -1) SoundPlay(row.value);
            break;
        case 2: {
            const int32_t id = PickWeightedId(kSoundTables[row.value]);
            if (id > 0) SoundPlay(id);
            break;
        }
        case 3:
            // The new script starts from its first row with the timer at 0, so it runs on the next
            // call.
            StartSounds(row.value);
            return;
        case 5: break;
        case 6:
            // The repeat row: the script goes back to its first row, which plays again after this
            // row's wait.
            f.soundPassed += 1;
            f.soundRow = 0;
            f.timers[FT_SOUND] = wait;
            return;
        default:
            return;   // any other kind holds the script
        }
        f.timers[FT_SOUND] = wait;
        f.soundRow += 1;
        return;
    }
}

const float* FinalBossNextPathPoint()
{
    FinalBoss& f = F();
    // An invalid path falls back to 0, and pathPosition -1 starts at the first point. A point
    // below ground ends the path: stage 1 always returns to path 0, while later stages go 0 to 1,
    // and path 2 leads back to 0. For example, stage 2 after path 0's third point moves on to path
    // 1's first point.
    if (f.path < 0 || f.path > 2) f.path = 0;
    f.pathPosition = f.pathPosition < 0 ? 0 : f.pathPosition + 1;
    for (int32_t guard = 0; guard < 4; ++guard) {
        if (kPaths[f.path][f.pathPosition][1] >= 0.0f) return kPaths[f.path][f.pathPosition];
        f.path = (f.stage == 1 || f.path >= 2) ? 0 : f.path + 1;
        f.pathPosition = 0;
    }
    // Null only if four path changes found no point at or above ground.
    return nullptr;
}

void FinalBossTick(ActorRecord* object, ActorAI* ai)
{
    FinalBoss& f = F();
    // Only the registered boss runs the fight; props and other actors that share the callbacks
    // return here.
    if (f.boss != object) return;
    if (ActorRecord* body = BossFirstPlayerBody()) {
        if (!ai->Target) BossAimAtPlayer(ai, &body->header);
    }
    HeadLookUpdate(object, ai, 0.0f);
    // The state row runs before the timers count down, so states see this frame's timers before
    // they are reduced.
    RunRowUpdate(object, ai);
    for (TintState& t : f.tints) StepTintScript(&t);
    if (f.movement == 1) std::memcpy(ai->LastPosition, f.home, sizeof f.home);
    // Every timer counts down by the frame's ticks and stops at 0.
    for (float& t : f.timers)
        if (t > 0.0f) t = t > g_FrameTicks ? t - g_FrameTicks : 0.0f;
    // In stage 3, coreLevel rises at the 38400, 25600 and 12800 core health marks, which are 75,
    // 50 and 25 percent of 51200, and never falls.
    if (f.stage == 3) {
        int32_t level = 0;
        if (f.health[1] < 38400) level = 1;
        if (f.health[1] < 25600) level = 2;
        if (f.health[1] < 12800) level = 3;
        if (level > f.coreLevel) f.coreLevel = level;
    }
    if (f.timers[FT_DROP] <= 0.0f) {
        FinalBossDrops();
        f.timers[FT_DROP] = 300.0f;
    }
    FinalBossStageCheck();
    // The minions' search region is taken once from the first player body and then kept.
    if (!f.spawnRegion) {
        if (ActorRecord* body = BossFirstPlayerBody()) f.spawnRegion = body->header.region;
    }
    FinalBossWaveStep();
    FinalBossSoundStep();
    SetPrimaryMeter(&g_Draw2D.meters, FinalBossMeterPercent());
    // Falling below the limit forces the fly-home with behaviour 11.
    if (object->header.position[1] < FALL_LIMIT && ai->State != 25) {
        f.behaviour = 11;
        ActorSetState(object, ai, 25);
    }
}

void FinalBossDraw(ActorRecord* object, ActorAI* ai, void* context)
{
    // In the ending, the core's mask bit is cleared while the parts are drawn, the core is drawn
    // as skin 8 with its tint if it was visible, and then the mask is restored.
    if (F().boss == object && ai->State == 29) {
        // The dying core is drawn as model part 8.
        const uint32_t mask = BossPartMask(object);
        BossSetPartMask(object, mask & ~0x2u);
        BossDrawParts(object, ai, context, F().tints, FINAL_PARTS);
        if (mask & 0x2u) BossDrawSkin(object, ai, context, 8, &F().tints[1]);
        BossSetPartMask(object, mask);
        return;
    }
    BossDrawParts(object, ai, context, F().tints, FINAL_PARTS);
}

void FinalBossPartHook(float* boneMatrix, ActorAI* ai, int32_t bone)
{
    HeadLookBoneHook(boneMatrix, ai, bone);
    const FinalBoss& f = g_FinalBoss;
    // Only the bone of the last broken part is scaled, and only during a break; parts mapped to -1
    // never scale.
    if (!f.broken || f.lastBroken < 0 || f.lastBroken >= FINAL_PARTS || kPartBones[f.lastBroken] != bone) return;
    const float s = 1.0f - f.regrow * 0.011111111f;
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r) boneMatrix[c * 4 + r] *= s;
}

// Slope following is set on both movement copies only while the pursuit is refreshed, then
// cleared. Event 2 hits a target within 409.6 while part 2 lives, and event 1 hits one within
// 716.8 while part 0 lives, passing their packed values through.
void Boss7602AnimEvent(ActorRecord* object, const float* /*point*/, int32_t value)
{
    FinalBoss& f = F();
    if (f.boss != object) return;
    // The perception follows slopes while it is refreshed.
    s_Walk.flags |= FOLLOWS_SLOPES;
    s_Fly.flags |= FOLLOWS_SLOPES;
    Pursuit pursuit;
    PursuitUpdate(object, &object->ai, &pursuit, 0, 1);
    s_Walk.flags &= ~FOLLOWS_SLOPES;
    s_Fly.flags &= ~FOLLOWS_SLOPES;
    const ObjectHeader* t = TargetOf(object);
    if (!t) return;
    const float d = DistanceTo(object, t->position);
    if (value == 2 && d <= 409.6f && f.health[2] > 0)
        EventDispatch(&object->header, &object->header, 3, 0, t->position, 1024 << 16 | 2560, 0);
    if (value == 1 && d <= 716.8f && f.health[0] > 0)
        EventDispatch(&object->header, &object->header, 3, 0, t->position, 2048 << 16 | 2560, 0);
}
