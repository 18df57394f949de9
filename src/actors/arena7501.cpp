// arena7501.cpp -- the fight of arena 7501: the Queen in her nest, egg pods hatching her brood,
// eight wave rows of hatching and attacking, one body part open to hits at a time.
#include <cmath>
#include <cstring>

#include "actors/bosses.h"
#include "actors/creatures.h"
#include "actors/objectclasses.h"
#include "base/lists.h"
#include "base/framestate.h"
#include "base/math.h"
#include "player/player.h"
#include "render/draw2d.h"
#include "world/drawing.h"

// Runs the arena 7501 Queen fight as a state table over one shared QueenFight record, g_Queen.
// QueenStart installs the hooks and enters state 0, whose routine calls QueenSetup to load part
// health, pods, nest and row 0. QueenTick runs every tick: it picks targets, runs the current
// state, hatches pods and moves rows forward when a hatching row is cleared. QueenTakeDamage hurts
// only the current row's part and advances the row once that part reaches zero. Row 6 forces the
// fall and row 7 forces death, and the reward and warp are granted once after the closing
// cut-scene.
QueenFight g_Queen = {};

// One row per wave, read through Row() by the current g_Queen.row. Minion and attack lists are id
// and weight pairs, and the first zero weight ends each list. A negative part in a row makes every
// hit on the Queen in that row return 0.
const QueenWaveRow g_QueenWaves[QUEEN_ROWS] = {
    {{{0, 100}, {0, 0}}, 3, 3, 0, {{4402, 40}, {4002, 10}, {0, 0}, {0, 0}}, -1, 15, 60},
    {{{0, 100}, {0, 0}}, 0, 0, 0, {{4402, 40}, {4002, 10}, {0, 0}, {0, 0}}, 4, 15, 60},
    {{{0, 100}, {0, 0}}, 4, 4, 0, {{4300, 40}, {4402, 10}, {4002, 20}, {0, 0}}, -1, 30, 45},
    {{{0, 100}, {0, 0}}, 0, 0, 1, {{4300, 40}, {4402, 10}, {4002, 20}, {0, 0}}, 1, 30, 45},
    {{{0, 100}, {0, 0}}, 4, 4, 0, {{4401, 40}, {4400, 40}, {4002, 10}, {0, 0}}, -1, 45, 45},
    {{{0, 100}, {0, 0}}, 0, 0, 1, {{4401, 40}, {4400, 40}, {4002, 10}, {0, 0}}, 2, 45, 45},
    {{{0, 100}, {0, 0}}, 0, 0, 0, {{4002, 1}, {0, 0}, {0, 0}, {0, 0}}, 3, 0, 0},
    {{{0, 100}, {0, 0}}, 0, 0, 0, {{4002, 1}, {0, 0}, {0, 0}, {0, 0}}, -1, 0, 0},
};

namespace {

constexpr int32_t TYPE_QUEEN = 1105;
constexpr int32_t TYPE_NEST = 1111;
constexpr int32_t TYPE_POD = 1617;
constexpr int32_t QUEEN_ARENA_KEY = 7501;
// Health per part, indexed by body part. Part 0 starts at zero, and the other four add up to
// 117760.
constexpr int32_t PART_HEALTH[QUEEN_PARTS] = {0, 65280, 38400, 7680, 6400};
// Equals the summed part health divided by 256 (117760 / 256 = 460), so full health reads as
// exactly 100 percent.
constexpr int32_t METER_POINTS = 460;

// Boss7501AnimEvent uses a picked minion index (0 or 1) to choose a row here: the attributes type
// to look up, the type to spawn, and a uniform scale.
struct MinionRow {
    int32_t typeId;
    int32_t spawnType;                // the spawn's type id
    float scale;
};
constexpr MinionRow kMinions[2] = {{7501, 707, 1.0f}, {7502, 708, 0.6f}};

// Size of a hit-part record. The static_assert in QueenTakeDamage checks that the mask read at
// HIT_PART_MASK fits inside it.
constexpr int32_t HIT_PART_RECORD = 112;
constexpr uint32_t HIT_FLINCHES = 0xC00000;
// QueenChoose compares this against squared XZ distance from the origin, so she dives only within
// 204.8 units of the arena's centre.
constexpr float NEST_RADIUS = 204.8f;
constexpr float LEAP_FAR = 1228.8f;
constexpr float ATTACK_NEAR = 921.6f;
constexpr float FACING_CONE = 0.5235988f;
constexpr float FIRE_CONE = 0.7853982f;
constexpr float TURN_FAST = 0.3490659f;
constexpr float QUEEN_TURN = 0.1745329f;
constexpr float TURN_SLOW = 0.01745329f;
constexpr float NEST_SLIDE = 51.2f;
// At the push frame the leap adds three quarters of the XZ gap to the target as velocity. A gap of
// 1600 in x adds 1200.
constexpr float LEAP_SHARE = 0.75f;
constexpr float LEAP_PUSH_FRAME = 10.0f;
constexpr float LEAP_STOP_FRAME = 20.0f;

// The fight's own copies of movement rows 15 (on the ground) and 16 (in the nest), taken at set-up.
MovementClass s_GroundMove = {};
MovementClass s_NestMove = {};
// The state rows point at these copies, so any state row reads whatever QueenSetup last copied
// into them.
constexpr const MovementClass* GROUND = &s_GroundMove;
constexpr const MovementClass* NEST = &s_NestMove;

// The current wave row. It relies on g_Queen.row staying inside 0..QUEEN_ROWS-1, which
// QueenNextRow keeps.
const QueenWaveRow& Row() { return g_QueenWaves[g_Queen.row]; }

// True once the current animation has finished at least one loop.
bool Loop(const ActorAI* ai) { return ai->LoopCount > 0; }

// Does nothing when no nest prop was found at set-up.
void NestPlay(int32_t key)
{
    if (g_Queen.nest) PropPlayAnim(g_Queen.nest, &g_Queen.nest->ai, key);
}

void SetSolid(ActorRecord* o, bool solid)
{
    if (solid) o->flags |= ACTOR_COLLIDES;
    else o->flags &= ~ACTOR_COLLIDES;
}

// Target order is perceived target first, then the stored target, then the first player's body.
// Returns null only when none of them exist.
ObjectHeader* TargetOf(ActorRecord* o)
{
    if (o->ai.PerceivedTarget) return o->ai.PerceivedTarget;
    if (o->ai.Target) return o->ai.Target;
    ActorRecord* body = BossFirstPlayerBody();
    return body ? &body->header : nullptr;
}

void TurnToTarget(ActorRecord* o, ActorAI* ai, float rate)
{
    const ObjectHeader* t = TargetOf(o);
    if (!t) return;
    ActorTurnToward(o, ai, rate, ActorYawToPoint(o, t->position[0], t->position[1], t->position[2]));
}

// -1 or 1 when the Queen stands in the first player's line of fire (the facing toggle set).
int32_t DodgeSide(ActorRecord* o, ActorAI* ai)
{
    if (!g_Queen.toggle) return 0;
    ActorRecord* body = BossFirstPlayerBody();
    return body ? ActorInLineOfFire(o, ai, &body->header, FIRE_CONE) : 0;
}

// Side -1 enters state 11 and side 1 enters state 12. Returns true only if the state change took,
// so callers stop their own logic for that tick.
bool Dodge(ActorRecord* o, ActorAI* ai)
{
    const int32_t side = DodgeSide(o, ai);
    if (side == -1) return ActorSetState(o, ai, 11) != 0;
    if (side == 1) return ActorSetState(o, ai, 12) != 0;
    return false;
}

// ---- State routines -------------------------------------------------------------------------------
void QueenIntro(ActorRecord* o, ActorAI* ai)
{
    ActorRecord* props[2];
    // Up to two Queen-type props take the Queen's draw hook and head-look hook. QueenDraw then
    // paints them with her part tints.
    const int32_t n = FindActors(&g_WorldState, TYPE_QUEEN, CLASS_PROP, -1, props, 2);
    for (int32_t i = 0; i < n; ++i) {
        props[i]->ai.Draw = o->ai.Draw;
        props[i]->ai.NodeHook = HeadLookBoneHook;
    }
    // Resets g_Queen a second time after QueenStart, fills the movement copies and loads row 0
    // before the intro cut-scene starts.
    QueenSetup(o);
    ActorSetState(o, ai, 1);
}

void IntroEnter(ActorRecord*, ActorAI*) { CinemaStart(300); }
void IntroUpdate(ActorRecord* o, ActorAI* ai)
{
    if (!CinemaIsIdle()) return;
    ActorRecord* spot[1];
    // If a Queen prop tagged with the arena key exists, she moves to its spot. Her last position
    // and move base are set too, so all three agree.
    if (FindActors(&g_WorldState, TYPE_QUEEN, CLASS_PROP, QUEEN_ARENA_KEY, spot, 1) == 1) {
        std::memcpy(o->header.position, spot[0]->header.position, sizeof o->header.position);
        std::memcpy(ai->LastPosition, spot[0]->header.position, sizeof ai->LastPosition);
        std::memcpy(ai->MoveBase, spot[0]->header.position, sizeof ai->MoveBase);
        o->header.region = spot[0]->header.region;
    }
    // After the intro she starts in the choose state and her health meter appears.
    ActorSetState(o, ai, 8);
    ShowPrimaryMeter(&g_Draw2D.meters, o, "Queen");
}

void HiddenEnter(ActorRecord*, ActorAI*)
{
    g_Queen.drawn = 0;
    SetClass3InstanceBits(&g_WorldState);
}
void HiddenUpdate(ActorRecord* o, ActorAI* ai)
{
    // Stays hidden until the row's hatching ends, then rises.
    if (!g_Queen.hatching) ActorSetState(o, ai, 3);
}
void RiseEnter(ActorRecord*, ActorAI*)
{
    NestPlay(23210);
    g_Queen.drawn = 1;
}
void RiseUpdate(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) ActorSetState(o, ai, 7);
}
void DiveEnter(ActorRecord* o, ActorAI*)
{
    NestPlay(23220);
    SetSolid(o, false);
}
void DiveUpdate(ActorRecord* o, ActorAI* ai)
{
    // She slides into the nest at the arena's centre.
    const float step = NEST_SLIDE * g_FrameTicks;
    // Each tick she moves toward 0 on x and z by NEST_SLIDE times the frame ticks, snapping to 0
    // once within one step. With one tick, x = 30 becomes 0 and x = -100 becomes -48.8.
    for (int32_t k : {0, 2}) {
        float& v = o->header.position[k];
        v = std::fabs(v) <= step ? 0.0f : v - (v > 0.0f ? step : -step);
        ai->MoveBase[k] = v;
    }
    // Waits for the dive animation to loop before settling in the nest.
    if (Loop(ai)) ActorSetState(o, ai, 5);
}
void NestEnter(ActorRecord*, ActorAI*)
{
    g_Queen.drawn = 0;
    NestPlay(23230);
}
void NestUpdate(ActorRecord* o, ActorAI* ai)
{
    if (!g_Queen.hatching) ActorSetState(o, ai, 6);
}
void EmergeEnter(ActorRecord* o, ActorAI*)
{
    NestPlay(23220);
    SetSolid(o, true);
}
void EmergeUpdate(ActorRecord* o, ActorAI* ai)
{
    if (ActorRecord* body = BossFirstPlayerBody()) {
        const float* p = body->header.position;
        // Adding the yaw toward the first player each tick turns her to face that player fully,
        // and WrapAngle keeps the sum in range.
        o->yaw += ActorYawToPoint(o, p[0], p[1], p[2]);
        WrapAngle(&o->yaw);
    }
    g_Queen.drawn = 1;
    // The nest animation, the attack state and the vulnerable pulse start only once the emerge
    // animation has looped.
    if (!Loop(ai)) return;
    NestPlay(23260);
    ActorSetState(o, ai, 7);
    const int32_t part = Row().vulnerablePart;
    // The pulse marks the part this row lets the players hurt. Rows with a negative part start no
    // pulse.
    if (part >= 0 && part < QUEEN_PARTS) StartTintScript(&g_Queen.tints[part], g_BossVulnerablePulse);
}

int32_t AttackPick(ActorRecord*, ActorAI*)
{
    // The buffer holds up to five id and weight pairs plus the -1, 0 terminator. The first zero
    // weight ends the copy.
    int16_t pairs[2 * 5 + 2] = {};
    int32_t n = 0;
    for (const QueenWeighted& w : Row().attacks) {
        if (w.weight <= 0) break;
        pairs[n++] = w.id;
        pairs[n++] = w.weight;
    }
    pairs[n] = -1;
    pairs[n + 1] = 0;
    const int32_t key = PickWeightedId(pairs);
    // A result that is not positive falls back to attack 4002. Row 0, for example, passes
    // {4402,40,4002,10,-1,0}.
    return key > 0 ? key : 4002;
}

void QueenAttackUpdate(ActorRecord* o, ActorAI* ai)
{
    // These two attacks clear the row's head-look flag. QueenTick then hides her target from the
    // head look, so her head eases back.
    if (ai->AnimKey == 4002 || ai->AnimKey == 4300) ai->RowFlags &= ~ROW_HEAD_LOOKS;
    // Attacks 4300 and 4401 run two loops before she returns to choosing, and every other attack
    // runs one.
    const int32_t loops = (ai->AnimKey == 4300 || ai->AnimKey == 4401) ? 2 : 1;
    if (ai->LoopCount >= loops) ActorSetState(o, ai, 8);
}

void QueenChoose(ActorRecord* o, ActorAI* ai)
{
    g_Queen.drawn = 1;
    // She turns faster while the row is hatching.
    TurnToTarget(o, ai, g_Queen.hatching ? TURN_FAST : QUEEN_TURN);
    if (Dodge(o, ai)) return;
    const float* at = o->header.position;
    if (g_Queen.hatching) {
        // While hatching she only heads for the nest and dives once inside NEST_RADIUS. She never
        // leaps or attacks in this case.
        if (at[0] * at[0] + at[2] * at[2] <= NEST_RADIUS * NEST_RADIUS) ActorSetState(o, ai, 4);
        return;
    }
    const ObjectHeader* t = ai->PerceivedTarget;
    if (!t) return;
    // She acts only when the target lies within about 30 degrees of her facing.
    if (std::fabs(ActorYawToPoint(o, t->position[0], t->position[1], t->position[2])) > FACING_CONE) return;
    const float dx = t->position[0] - at[0];
    const float dz = t->position[2] - at[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    // At a distance of 1300 she leaps if the row allows it, and at 900 she attacks. Between 921.6
    // and 1228.8, or beyond that range in a row without leap, she keeps turning.
    if (d > LEAP_FAR && Row().leap) ActorSetState(o, ai, 9);
    else if (d < ATTACK_NEAR) ActorSetState(o, ai, 10);
}

void LeapEnter(ActorRecord*, ActorAI*) { g_Queen.leaped = 0; }
void QueenLeap(ActorRecord* o, ActorAI* ai)
{
    if (ai->AnimKey == 4100) {
        const float frame = o->player.time;
        // The leaped flag, cleared on entry by LeapEnter, limits the push to once per leap.
        if (!g_Queen.leaped && frame >= LEAP_PUSH_FRAME) {
            g_Queen.leaped = 1;
            if (const ObjectHeader* t = TargetOf(o)) {
                o->velocity[0] += LEAP_SHARE * (t->position[0] - o->header.position[0]);
                o->velocity[2] += LEAP_SHARE * (t->position[2] - o->header.position[2]);
            }
        }
        // From frame 20 on, the XZ velocity is zeroed every tick, which ends the lunge.
        if (frame >= LEAP_STOP_FRAME) o->velocity[0] = o->velocity[2] = 0.0f;
    }
    if (Loop(ai)) ActorSetState(o, ai, 8);
}

void DodgeUpdate7501(ActorRecord* o, ActorAI* ai)
{
    TurnToTarget(o, ai, QUEEN_TURN);
    if (Dodge(o, ai)) return;
    // A dodge that is not chained into another dodge returns to choosing after four loops.
    if (ai->LoopCount >= 4) ActorSetState(o, ai, 8);
}

void FlinchUpdate(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) ActorSetState(o, ai, 8);
}

void FallEnter(ActorRecord*, ActorAI*) { ClearClass3InstanceBits(&g_WorldState); }
void FallUpdate(ActorRecord* o, ActorAI* ai)
{
    // After the fall she lies in state 15. Only in that state can part 3 be hit.
    if (Loop(ai)) ActorSetState(o, ai, 15);
}
void DownEnter(ActorRecord*, ActorAI*)
{
    const int32_t part = Row().vulnerablePart;
    if (part >= 0 && part < QUEEN_PARTS) StartTintScript(&g_Queen.tints[part], g_BossDyingTint);
}
void DownUpdate(ActorRecord* o, ActorAI* ai) { TurnToTarget(o, ai, TURN_SLOW); }

void DeathEnter(ActorRecord*, ActorAI*)
{
    // Players stay invulnerable through the death cut-scene, renewed every tick in DeathUpdate.
    PlayersSetInvulnerability(&g_Players, ARENA_INVULNERABLE_TICKS);
    CinemaStart(310);
}
void DeathUpdate(ActorRecord*, ActorAI* ai)
{
    PlayersSetInvulnerability(&g_Players, ARENA_INVULNERABLE_TICKS);
    ai->TakeDamage = nullptr;
    g_Queen.drawn = 0;
    // StateTimer works as a once flag: the reward and the warp run on the first idle tick after
    // the cut-scene and never again.
    if (!CinemaIsIdle() || ai->StateTimer != 0.0f) return;
    ai->StateTimer = 1.0f;   // the reward and the warp once
    BossGrantReward(7501);
    BossWarpOut(7501);
}

// Each row holds the state id, the enter and update routines, the movement copy and the animation
// key. State 10 picks its animation through AttackPick. ROW_HEAD_LOOKS enables the head look in
// that state.
constexpr StateEntry kQueenRows[] = {
    {0, QueenIntro, nullptr, NEST, RoutineFieldKey(9400), 1.0f, 5, 0},
    {1, IntroEnter, IntroUpdate, NEST, RoutineFieldKey(9400), 1.0f, 5, 0},
    {2, HiddenEnter, HiddenUpdate, NEST, RoutineFieldKey(9400), 1.0f, 5, 0},
    {3, RiseEnter, RiseUpdate, GROUND, RoutineFieldKey(9400), 1.0f, 5, ROW_HEAD_LOOKS},
    {4, DiveEnter, DiveUpdate, NEST, RoutineFieldKey(2030), 1.0f, 5, ROW_HEAD_LOOKS},
    {5, NestEnter, NestUpdate, NEST, RoutineFieldKey(0), 1.0f, 5, ROW_HEAD_LOOKS},
    {6, EmergeEnter, EmergeUpdate, GROUND, RoutineFieldKey(2040), 1.0f, 5, ROW_HEAD_LOOKS},
    {7, nullptr, QueenAttackUpdate, GROUND, RoutineFieldKey(4001), 1.0f, 5, ROW_HEAD_LOOKS},
    {8, nullptr, QueenChoose, GROUND, RoutineFieldKey(2010), 1.0f, 5, ROW_HEAD_LOOKS},
    {9, LeapEnter, QueenLeap, GROUND, RoutineFieldKey(4100), 1.0f, 5, ROW_HEAD_LOOKS},
    {10, nullptr, QueenAttackUpdate, GROUND, RoutineFieldRoutine(AttackPick), 1.0f, 5, ROW_HEAD_LOOKS},
    {11, nullptr, DodgeUpdate7501, GROUND, RoutineFieldKey(8000), 1.0f, 5, ROW_HEAD_LOOKS},
    {12, nullptr, DodgeUpdate7501, GROUND, RoutineFieldKey(8100), 1.0f, 5, ROW_HEAD_LOOKS},
    {13, nullptr, FlinchUpdate, GROUND, RoutineFieldKey(9000), 1.0f, 5, 0},
    {14, FallEnter, FallUpdate, GROUND, RoutineFieldKey(7000), 1.0f, 5, 0},
    {15, DownEnter, DownUpdate, GROUND, RoutineFieldKey(7001), 1.0f, 5, 0},
    {16, DeathEnter, DeathUpdate, GROUND, RoutineFieldKey(7000), 1.0f, 5, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
const StateTable kQueenTable = StateNode(nullptr, kQueenRows);

void QueenDraw(ActorRecord* o, ActorAI* ai, void* context)
{
    if (o == g_Queen.queen) {
        if (!g_Queen.drawn) return;
        // For the Queen, drawing stops when g_Queen.drawn is 0, and the vertical draw offset is
        // cleared in every state but 2. The props given this hook draw always.
        if (ai->State != 2) o->drawOffsetY = 0.0f;
    }
    BossDrawParts(o, ai, context, g_Queen.tints, QUEEN_PARTS);
}

// The pods' squared distances to the nearest player, for the sort.
struct PodDistance {
    float distanceSq;
    ActorRecord* pod;
};

// Orders pods by ascending squared distance, so QueenHatch tries the nearest pods first.
int32_t ComparePods(const void* a, const void* b)
{
    const float da = static_cast<const PodDistance*>(a)->distanceSq;
    const float db = static_cast<const PodDistance*>(b)->distanceSq;
    return da > db ? 1 : (da < db ? -1 : 0);
}

void SwapPods(void* a, void* b)
{
    PodDistance t = *static_cast<PodDistance*>(a);
    *static_cast<PodDistance*>(a) = *static_cast<PodDistance*>(b);
    *static_cast<PodDistance*>(b) = t;
}

int32_t LivingMinions()
{
    int32_t n = 0;
    for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail) {
        const ActorRecord& a = s->actor;
        // Counts every creature in the active pool with health above zero, whatever spawned it.
        if (a.header.attributes && a.header.attributes->objectClass == CLASS_CREATURE && a.ai.Health > 0) ++n;
    }
    return n;
}

// Returns the pod switch's AutoReset value, or 0 for a pod whose class area is not a switch.
int32_t PodOpen(ActorRecord* pod)
{
    return pod->ai.classArea.tag == ClassAreaTag::Switch ? pod->ai.classArea.sw.AutoReset : 0;
}

} // namespace

void QueenSetup(ActorRecord* queen)
{
    QueenFight& f = g_Queen;
    // Clears every field before filling it in, so a restart begins with no carried-over health,
    // eggs or pods.
    f = QueenFight{};
    f.queen = queen;
    s_GroundMove = g_MovementClasses[15];
    s_NestMove = g_MovementClasses[16];
    for (int32_t i = 0; i < QUEEN_PARTS; ++i) {
        f.health[i] = PART_HEALTH[i];
        InitTintState(&f.tints[i], queen);
    }
    f.rowsPassed = 1;
    f.row = 0;
    f.eggsLeft = Row().eggs;
    // A row hatches only when its first minion weight and its egg count are both nonzero.
    f.hatching = Row().minions[0].weight != 0 && Row().eggs != 0;
    ActorRecord* nest[1];
    f.nest = FindActors(&g_WorldState, TYPE_NEST, CLASS_PROP, QUEEN_ARENA_KEY, nest, 1) == 1 ? nest[0] : nullptr;
    f.podCount = FindActors(&g_WorldState, TYPE_POD, CLASS_SWITCH, QUEEN_ARENA_KEY, f.pods, QUEEN_PODS);
    // A pod goes back to closed after it hatched, so that it can hatch again.
    for (int32_t i = 0; i < f.podCount; ++i)
        if (f.pods[i]->ai.classArea.tag == ClassAreaTag::Switch) f.pods[i]->ai.classArea.sw.AutoReset = 1;
    // Looks up attribute records for both minion kinds once, for later spawns.
    for (int32_t i = 0; i < 2; ++i) f.minions[i] = BossMinionAttributes(kMinions[i].typeId);
    f.toggle = 0;
    f.toggleTimer = 0.0f;
    f.drawn = 1;
}

void QueenStart(ActorRecord* object, ActorAI* ai)
{
    g_CurrentLevelId = 7501;
    g_Queen = QueenFight{};
    g_Queen.queen = object;
    g_Queen.drawn = 1;
    ai->StateChain = &kQueenTable;
    ai->Update = QueenTick;
    ai->TakeDamage = QueenTakeDamage;
    ai->NodeHook = HeadLookBoneHook;
    ai->Draw = QueenDraw;
    ai->PartHit = nullptr;
    ai->AfterMove = nullptr;
    ai->classArea.tag = ClassAreaTag::None;
    BossAreaOf(ai);
    BossSetPartMask(object, 0xFFFFFFFFu);
    ActorSetState(object, ai, 0);
}

void QueenNextRow()
{
    QueenFight& f = g_Queen;
    // The last row never advances, so a later part kill or empty hatch leaves the row unchanged.
    if (f.row >= QUEEN_ROWS - 1) return;   // the last row stays
    ++f.rowsPassed;
    ++f.row;
    f.toggleTimer = 0.0f;
    // Eggs accumulate, so eggs left over from the previous row add to the new row's count.
    f.eggsLeft += Row().eggs;
    f.hatching = Row().minions[0].weight != 0 && Row().eggs != 0;
    if (!f.queen) return;
    // Reaching row 6 forces the fall, and reaching row 7 forces death, from any state.
    if (f.row == 6) ActorSetState(f.queen, &f.queen->ai, 14);
    if (f.row == 7) ActorSetState(f.queen, &f.queen->ai, 16);
}

void QueenHatch()
{
    QueenFight& f = g_Queen;
    PodDistance order[QUEEN_PODS];
    for (int32_t i = 0; i < f.podCount; ++i) {
        ActorRecord* pod = f.pods[i];
        // A pod keeps this value when no player is active, which sorts it last.
        float best = 3.4e38f;
        for (int32_t p = 0; g_Players.players && p < g_Players.count; ++p) {
            PlayerRecord* pl = &g_Players.players[p];
            if (!ListContains(&g_Players.active, pl)) continue;
            const float* at = pl->body.header.position;
            const float d = ActorEyeDistanceSq(pod, at[0], at[1], at[2]);
            if (d < best) best = d;
        }
        order[i] = {best, pod};
        // Idle pods whose AutoReset is 1 get a fresh random idle animation speed on every hatch
        // pass.
        if (pod->ai.State == 0 && PodOpen(pod) == 1) pod->ai.AnimSpeedScale = RandomFloatRange(0.75f, 1.25f);
    }
    // The loop below needs pods ordered nearest first so eggs hatch close to the players.
    QuickSort(order, f.podCount, sizeof order[0], ComparePods, SwapPods);
    // Stops when eggs run out or the active count reaches the row's limit. With a limit of 3 and 1
    // active, at most two pods start.
    for (int32_t i = 0; i < f.podCount && f.eggsLeft > 0 && f.active < Row().mostActive; ++i) {
        ActorRecord* pod = order[i].pod;
        if (pod->ai.State != 0) continue;
        if (!ActorSetState(pod, &pod->ai, 1)) continue;
        pod->ai.AnimSpeedScale = RandomFloatRange(1.5f, 2.0f);
        --f.eggsLeft;
        ++f.active;
    }
}

void QueenTick(ActorRecord* object, ActorAI* ai)
{
    QueenFight& f = g_Queen;
    // Only the actor recorded as the Queen runs the fight, so the props sharing her hooks do
    // nothing here.
    if (f.queen != object) return;
    // She keeps to her spawn point and hunts the first player, who is her second target except
    // while she hatches or lies down.
    std::memcpy(ai->SearchPoint, ai->SpawnPosition, sizeof ai->SearchPoint);
    ai->SearchRegion = ai->SpawnRegion;
    ActorRecord* body = BossFirstPlayerBody();
    if (body && !ai->Target) ai->Target = &body->header;
    // While hatching or down she has no perceived target and chases whoever attacks her. Otherwise
    // she perceives the first player's body.
    if (f.hatching || ai->State == 15) {
        ai->PerceivedTarget = nullptr;
        ai->Flags |= AI_CHASE_ATTACKER;
    } else {
        if (body) ai->PerceivedTarget = &body->header;
        ai->Flags &= ~AI_CHASE_ATTACKER;
    }
    // Her head and her state run before the fight's bookkeeping below.
    // An attack that cleared the row's head look lets the head ease back as if without a target.
    ObjectHeader* target = ai->Target;
    // The target is hidden only for the head-look call and restored right after, so state logic
    // still sees it.
    if (!(ai->RowFlags & ROW_HEAD_LOOKS)) ai->Target = nullptr;
    HeadLookUpdate(object, ai, 0.0f);
    ai->Target = target;
    RunRowUpdate(object, ai);
    // The part tints flash even while a cut-scene holds the fight.
    for (TintState& t : f.tints) StepTintScript(&t);
    // Cut-scenes and the intro states freeze hatching, row changes and the toggle.
    if (CinemaCameraActive() || ai->State == 0 || ai->State == 1) return;
    // Pods hatch while eggs are left, counting the pods still hatching with the living minions.
    f.active = LivingMinions();
    for (int32_t i = 0; i < f.podCount; ++i) f.active += f.pods[i]->ai.State == 1 ? 1 : 0;
    // QueenHatch starts as many idle pods as the eggs left and the row's active limit allow.
    if (f.eggsLeft > 0) QueenHatch();
    // A hatching row ends once its eggs are hatched and their minions dead.
    if (f.hatching && f.eggsLeft + f.active < 1) QueenNextRow();
    // The nest casts no projected shadow, and goes on to its next animation once 23230 has played.
    if (f.nest) {
        f.nest->flags &= ~ACTOR_PROJECTED_SHADOW;
        if (PropCurrentAnim(f.nest) == 23230 && f.nest->ai.LoopCount > 0) NestPlay(23260);
    }
    // The facing toggle flips after the row's wait: set for wait A, clear for wait B.
    f.toggleTimer -= g_FrameTicks;
    // The row's waits give the length of each phase. A new row zeroes the timer, so the toggle
    // flips on the next tick.
    if (f.toggleTimer <= 0.0f) {
        const int32_t wasSet = f.toggle;
        f.toggle = !f.toggle;
        f.toggleTimer = wasSet ? Row().waitB : Row().waitA;
    }
}

int32_t QueenTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage)
{
    QueenFight& f = g_Queen;
    // Returning 0 means the hit was ignored: this happens with no hit-part record, while hatching,
    // or with no valid vulnerable part.
    if (!damage->HitPart || f.hatching) return 0;
    const int32_t part = Row().vulnerablePart;
    if (part < 0 || part >= QUEEN_PARTS) return 0;
    // Part 3 can be hurt only while she lies down in state 15.
    if (part == 3 && ai->State != 15) return 0;
    uint32_t mask = 0;
    // Reads the hit part's bit mask by memcpy from the record's bytes, and the hit counts only if
    // the current part's bit is set.
    std::memcpy(&mask, damage->HitPart + HIT_PART_MASK, sizeof mask);
    static_assert(HIT_PART_MASK + sizeof(uint32_t) <= HIT_PART_RECORD);
    if (!((mask >> part) & 1u)) return 0;
    const bool down = ai->State == 15;
    // Hits carrying a flinch flag interrupt her unless she is down.
    if (!down && (damage->HitFlags & HIT_FLINCHES)) ActorSetState(object, ai, 13);
    f.health[part] -= damage->Amount;
    StartTintScript(&f.tints[part], g_BossHitFlashStrong);
    // A part at zero is clamped to 0 and removed from her part mask, and she flinches. The fight
    // then moves to the next row.
    if (f.health[part] <= 0) {
        f.health[part] = 0;
        BossSetPartMask(object, BossPartMask(object) & ~(1u << part));
        if (!down) ActorSetState(object, ai, 13);
        QueenNextRow();
    }
    // Part 1 at 65280 taking 256 damage falls to 65024. With part 1 empty the sum is 52480, and
    // 52480 / 256 * 100 / 460 = 44.
    SetPrimaryMeter(&g_Draw2D.meters, QueenMeterPercent());
    return 1;
}

int32_t QueenMeterPercent()
{
    int64_t sum = 0;
    for (int32_t h : g_Queen.health) sum += h;
    // Integer division truncates at each step, and the result is clamped to 0..100.
    const int64_t percent = sum / 256 * 100 / METER_POINTS;
    return static_cast<int32_t>(percent > 100 ? 100 : (percent < 0 ? 0 : percent));
}

void Boss7501AnimEvent(ActorRecord* object, const float point[3], int32_t /*value*/)
{
    const QueenFight& f = g_Queen;
    if (!f.queen) return;
    // Room for two id and weight pairs plus the -1, 0 terminator. The row's minion ids serve as
    // indices into kMinions.
    int16_t pairs[2 * 2 + 2] = {};
    int32_t n = 0;
    for (int32_t i = 0; i < 2; ++i) {
        const QueenWeighted& w = Row().minions[i];
        if (w.weight <= 0) break;
        pairs[n++] = w.id;
        pairs[n++] = w.weight;
    }
    pairs[n] = -1;
    pairs[n + 1] = 0;
    const int32_t pick = PickWeightedId(pairs);
    // Any pick outside 0..1 spawns nothing.
    if (pick < 0 || pick > 1) return;
    const MinionRow& m = kMinions[pick];
    // The minion spawns at the event point with the Queen's yaw and velocity and the row's uniform
    // scale.
    const float scale[3] = {m.scale, m.scale, m.scale};
    BossSpawnMinion(object, point, m.spawnType, f.minions[pick], object->yaw, scale, object->velocity, nullptr);
}
