// arena7601.cpp -- the fight of arena 7601: the armoured giant. Its body is drawn as up to 15
// parts; in each of three stages only some parts are hurt and the damage empties armour pools,
// whose parts then vanish. Pickups drop around the arena, rain falls near the player, minions
// are called up by the animations, and cut-scenes lead from stage to stage and out to 6999.
#include <cmath>
#include <cstring>

#include "actors/bosses.h"
#include "actors/creatures.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "base/math.h"
#include "player/player.h"
#include "world/collision.h"
#include "world/movement.h"

// Runs the arena 7601 boss fight from the single global record g_Giant, which every routine here
// reads and writes. GiantStart resets that record, finds the props, arena objects and gate,
// installs the hooks and enters state 0. From then on the row table drives the fight. Each row's
// update routine picks, turns or times out into another state, and GiantTakeDamage drains armour
// pools, hides their parts and forces the stage-change states 9, 19 and 30. The cut-scene end
// callbacks move the fight on from the waiting states, and GiantTick steps the tints and the timed
// pickup drops on every update outside a cut-scene.
GiantBoss g_Giant = {};

// The four spots lie 2426.88 from the point (0, 512) on the x and z axes. Each angle range gives a
// sine and cosine sign that points into the arena. For example, the first spot's range of
// -π/2..π/2 keeps cos ≥ 0, so rain placed from it lands toward +z.
const GiantSpot g_GiantDropSpots[GIANT_DROP_SPOTS] = {
    {0.0f, 0.0f, -1914.88f, -1.5708f, 1.5708f},
    {2426.88f, 0.0f, 512.0f, 3.1416f, 6.2832f},
    {0.0f, 0.0f, 2938.88f, 1.5708f, 4.7124f},
    {-2426.88f, 0.0f, 512.0f, 0.0f, 3.1416f},
};

namespace {

// The type of the giant's props. GiantIntro collects these and gives them the giant's draw and
// bone hooks.
constexpr int32_t TYPE_GIANT = 1102;
// The type shared by the arena objects (key 7601) and the gate (key 7602). Both are looked up as
// switches.
constexpr int32_t TYPE_ARENA_OBJECT = 1616;
constexpr int32_t GIANT_ARENA_KEY = 7601;
constexpr int32_t GATE_KEY = 7602;
constexpr int32_t GIANT_MINION_TYPE = 7601;
// The turn rate passed to ActorTurnToward, π/12 (15°).
constexpr float GIANT_TURN = 0.2617994f;
// Stage 0 splits near and far at this distance. It is also the reach of event 1's strike and the
// range at which stage 0 kills the minions.
constexpr float GIANT_NEAR = 1228.8f;
constexpr float STAGE1_FAR = 1433.6f;
// Used both for stage 2's far test in GiantChoiceRows and for the distance at which Stalk stops.
constexpr float STAGE2_FAR = 460.8f;
// A player's body this close to a spot blocks drops there and makes the rain aim from that spot.
constexpr float SPOT_CLEAR = 460.8f;
constexpr int32_t RAIN_EFFECT = 274;
constexpr float SPOT_HEIGHT = 30.72f;
constexpr float RAIN_HEIGHT = 1024.0f;
constexpr uint32_t SPILL_BITS = 0x8000000u | 0x10000000u;   // effect 284 at the model's effect points
// The number of ring positions GiantRainPoint tries before keeping the last one.
constexpr int32_t RAIN_TRIES = 16;

// One row per stage. It holds the part mask to show, the parts that take hits, the armour pools as
// part bits, each pool's starting health, and the drop ring radii.
struct StageRow {
    uint32_t visible;
    uint32_t hurt;
    uint32_t pools;
    int32_t poolHealth;
    int32_t radiusMin;
    int32_t radiusMax;
};
// Stage 0 has six pools of 10240 (61440 in all), stage 1 has two of 38400 (76800), and stage 2 has
// one of 128000. The hurt masks are parts 10, 11, 12 and 14 in stages 0 and 1, and part 13 alone
// in stage 2.
constexpr StageRow kStages[3] = {
    {0x7DDD, 0x5C00, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 6) | (1u << 7) | (1u << 8), 10240, 512, 1536},
    {0x7C23, 0x5C00, (1u << 1) | (1u << 5), 38400, 1536, 2304},
    {0x7E01, 0x2000, 1u << 13, 128000, 512, 1536},
};

// The pools a hit of a kind drains in a stage, the first with health first; -1 ends.
constexpr int32_t kPoolChains[3][3][4] = {
    {{2, 3, 4, -1}, {6, 7, 8, -1}, {-1}},
    {{1, -1}, {5, -1}, {-1}},
    {{-1}, {-1}, {13, -1}},
};
// The parts of each hit kind: parts 10 and 11, parts 12 and 14, and part 13. A hit flashes every
// part of its kind.
constexpr uint32_t kKindTints[3] = {0xC00, 0x5000, 0x2000};

// Pairs of id and weight for PickWeightedId, ended by -1.
constexpr int16_t kStageDrops[] = {2501, 10, 2502, 5, 2600, 10, 2601, 5, 2500, 10, 2504, 5, 2503, 10, 2703, 10, -1, 0};
constexpr int16_t kSpotDrops1[] = {1701, 10, 1702, 3, -1, 0};
constexpr int16_t kSpotDrops2[] = {1701, 10, 1702, 10, -1, 0};
// GiantStageSetup drops this at the spots three times when stage 1 begins.
constexpr int16_t kStage1Start[] = {1701, 10, -1, 0};

// Tint scripts: 5 colour (r, g, b, intensity), 6 fade (r, g, b, intensity, ticks), 0 end.
constexpr float kStageStartTint[] = {5, 255, 255, 255, 255, 6, 255, 255, 255, 0, 1.5f, 0};
constexpr float kHitTint[] = {5, 255, 0, 0, 51, 6, 255, 0, 0, 0, 1.5f, 0};
// Only fades, so it lowers whatever tint a part already has down to zero intensity.
constexpr float kClearTint[] = {6, 255, 255, 255, 0, 1.5f, 0};

// Bones scaled by a prop's Spare[0]. The next list is scaled by Spare[1].
constexpr int32_t kPropScaledFirst[] = {21, 26, 31, 36, 46, 51, 56, 61};
constexpr int32_t kPropScaledSecond[] = {89, 93, 97, 101, 105, 109};

// The fight's own copies of movement row 15: the ordinary one and the one of the touching
// states, whose object response lets the giant pass through the player so the touch sees it.
MovementClass s_Move = {};
MovementClass s_TouchMove = {};
// Row entries point at these copies. GiantStart fills them, so they are valid only after it has
// run.
constexpr const MovementClass* MOVE = &s_Move;
constexpr const MovementClass* TOUCH = &s_TouchMove;
// The objectResponse written into the touch copy.
constexpr uint8_t PASS_THROUGH = 7;

// The state routines use this as their done test: most of them only move on once the loop count is
// above zero.
bool Loop(const ActorAI* ai) { return ai->LoopCount > 0; }

// Reads bit part of the boss's part mask. It is false while there is no boss.
bool PartVisible(int32_t part) { return g_Giant.boss && ((BossPartMask(g_Giant.boss) >> part) & 1u); }

// The target when it is a player's body or weapon, else null.
ActorRecord* TargetPlayer(ActorRecord* o)
{
    ObjectHeader* t = o->ai.Target;
    if (!t || t->objectClass != OBJECT_ACTOR) return nullptr;
    ActorRecord* a = reinterpret_cast<ActorRecord*>(t);
    return (a->flags & (ACTOR_PLAYER_BODY | ACTOR_PLAYER_WEAPON)) ? a : nullptr;
}

// Straight 3D distance from the actor to p.
float DistanceTo(const ActorRecord* o, const float* p)
{
    const float dx = p[0] - o->header.position[0];
    const float dy = p[1] - o->header.position[1];
    const float dz = p[2] - o->header.position[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance on the x/z ground plane only, so height never affects the spot and centre tests.
float FlatDistance(const float* a, float x, float z)
{
    const float dx = a[0] - x;
    const float dz = a[2] - z;
    return std::sqrt(dx * dx + dz * dz);
}

// Without a target the giant keeps its yaw.
void Turn(ActorRecord* o, ActorAI* ai)
{
    const ObjectHeader* t = ai->Target;
    if (!t) return;
    ActorTurnToward(o, ai, GIANT_TURN, ActorYawToPoint(o, t->position[0], t->position[1], t->position[2]));
}

// Aims at the first player body only when nothing is targeted yet, then runs the pursuit update.
void Perceive(ActorRecord* o, ActorAI* ai)
{
    if (ActorRecord* body = BossFirstPlayerBody()) {
        if (!ai->Target) BossAimAtPlayer(ai, &body->header);
    }
    Pursuit pursuit;
    PursuitUpdate(o, ai, &pursuit, 0, 1);
}

// For example, mask 0xC00 starts the script on parts 10 and 11 only.
void TintParts(uint32_t mask, const float* script)
{
    for (int32_t p = 0; p < GIANT_PARTS; ++p)
        if ((mask >> p) & 1u) StartTintScript(&g_Giant.tints[p], script);
}

// When no row qualifies, for example with no player targeted, the state stays the same and the
// choice runs again on the next update. GiantChoiceRows reads counter before it is zeroed here,
// which is how Stalk's count reaches the stage 2 choice.
void Choose(ActorRecord* o, ActorAI* ai)
{
    int16_t pairs[16];
    if (GiantChoiceRows(o, pairs, 16) == 0) return;
    const int32_t pick = PickWeightedId(pairs);
    if (pick < 0) return;
    g_Giant.lastChoice = pick;
    g_Giant.counter = 0;
    ActorSetState(o, ai, pick);
}

// ---- Cut-scene ends ---------------------------------------------------------------------------------
// A cut-scene's end routine also runs when another cut-scene replaces it: each acts only while
// the giant still waits in the state that started it, so a late end never rewinds the fight.
bool Waiting(int32_t state) { return g_Giant.boss && g_Giant.boss->ai.State == state; }

// Enters stage 0's opening state 1 once the intro cut-scene is over.
void IntroEnds()
{
    if (Waiting(0)) ActorSetState(g_Giant.boss, &g_Giant.boss->ai, 1);
}

// Puts the first player at (0, 0, -2078.72) with body and weapon at yaw π, and sets the giant to
// yaw 0, before stage 1's first state. Waiting guarantees the boss pointer is non-null.
void Stage1CutEnds()
{
    if (!Waiting(9)) return;
    if (PlayerRecord* p = PlayersFirst(&g_Players)) {
        const float at[3] = {0.0f, 0.0f, -2078.72f};
        PlayerTeleport(p, at);
        PlayerPlaceCamera(p);
        p->body.yaw = MATH_PI;
        p->weaponActor.yaw = MATH_PI;
    }
    ActorRecord* b = g_Giant.boss;
    b->yaw = 0.0f;
    ActorSetState(b, &b->ai, 10);
}

void Stage2CutEnds()
{
    if (Waiting(19)) ActorSetState(g_Giant.boss, &g_Giant.boss->ai, 20);
}

// The dead giant stays in its last state while the warp takes the player away (starting the
// fight again would refill its armour and drop pickups during the warp).
void OutroEnds()
{
    // The reward is granted before the warp starts.
    if (!Waiting(31)) return;
    BossGrantReward(7601);
    BossWarpOut(7601);
}

// ---- State routines -----------------------------------------------------------------------------------
void GiantIntro(ActorRecord* o, ActorAI*)
{
    GiantBoss& g = g_Giant;
    g.propCount = FindActors(&g_WorldState, TYPE_GIANT, CLASS_PROP, -1, g.props, GIANT_PROPS);
    for (int32_t i = 0; i < g.propCount; ++i) {
        g.props[i]->ai.Draw = GiantDraw;
        g.props[i]->ai.NodeHook = GiantPropBoneHook;
    }
    GiantStageSetup(0);
    (void)o;
    CinemaStartWithCallbacks(200, IntroEnds, nullptr);
}

// These enter routines refill the stage's pools again after the cut-scene, this time with the
// start tint.
void Stage0Enter(ActorRecord*, ActorAI*) { GiantStageSetup(0); }
void Stage1Enter(ActorRecord*, ActorAI*) { GiantStageSetup(1); }
void Stage2Enter(ActorRecord*, ActorAI*) { GiantStageSetup(2); }

// Waits for a loop, fades the hurt parts and then hands over to the stage's choice state.
void ClearThen(ActorRecord* o, ActorAI* ai, int32_t next)
{
    if (!Loop(ai)) return;
    TintParts(g_Giant.hurtParts, kClearTint);
    ActorSetState(o, ai, next);
}
// 2, 12 and 22 are the choice states of stages 0, 1 and 2.
void Stage0Ready(ActorRecord* o, ActorAI* ai) { ClearThen(o, ai, 2); }
void Stage1Ready(ActorRecord* o, ActorAI* ai) { ClearThen(o, ai, 12); }
void Stage2Ready(ActorRecord* o, ActorAI* ai) { ClearThen(o, ai, 22); }

void TurnThen(ActorRecord* o, ActorAI* ai, int32_t next)
{
    Turn(o, ai);
    if (Loop(ai)) ActorSetState(o, ai, next);
}
void TurnTo2(ActorRecord* o, ActorAI* ai) { TurnThen(o, ai, 2); }
void TurnTo12(ActorRecord* o, ActorAI* ai) { TurnThen(o, ai, 12); }
void TurnTo22(ActorRecord* o, ActorAI* ai) { TurnThen(o, ai, 22); }
void To21(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) ActorSetState(o, ai, 21);
}
void To11(ActorRecord* o, ActorAI* ai)
{
    if (Loop(ai)) ActorSetState(o, ai, 11);
}

// After the summoning loop, every arena object goes to state 0. Event 2 earlier placed them near
// the player and set them to state 1.
void CallObjects(ActorRecord* o, ActorAI* ai)
{
    Turn(o, ai);
    if (!Loop(ai)) return;
    for (int32_t i = 0; i < g_Giant.arenaObjectCount; ++i)
        ActorSetState(g_Giant.arenaObjects[i], &g_Giant.arenaObjects[i]->ai, 0);
    ActorSetState(o, ai, 2);
}

// States 7 and 8 each set their own effect bit. GiantStageSetup(1) clears both bits, because an
// emptied last pool switches straight from 7 or 8 to state 9 and SpillUpdate never clears its bit.
void SpillEnter7(ActorRecord* o, ActorAI*) { o->effectsMask |= 0x8000000u; }
void SpillEnter8(ActorRecord* o, ActorAI*) { o->effectsMask |= 0x10000000u; }
void SpillUpdate(ActorRecord* o, ActorAI* ai)
{
    if (!Loop(ai)) return;
    o->effectsMask &= ~(ai->State == 7 ? 0x8000000u : 0x10000000u);
    ActorSetState(o, ai, 2);
}

void ChooseStage(ActorRecord* o, ActorAI* ai) { Choose(o, ai); }

// The counter advances only on updates after the first loop. Rain falls at counts 0, 3 and so on
// up to 30, which is 11 drops with the first aimed straight down. After count 31 the routine moves
// to state 17.
void RainAttack(ActorRecord* o, ActorAI* ai)
{
    if (!Loop(ai)) return;
    GiantBoss& g = g_Giant;
    if (g.counter % 3 == 0) GiantRainDrop(o, g.counter == 0);
    g.counter += 1;
    if (g.counter > 30) ActorSetState(o, ai, 17);
}

// This version turns and rains from the first update and ends on the loop, not by count. It zeroes
// the counter itself before the choice.
void RainAttack2(ActorRecord* o, ActorAI* ai)
{
    GiantBoss& g = g_Giant;
    Turn(o, ai);
    if (g.counter % 3 == 0) GiantRainDrop(o, g.counter == 0);
    g.counter += 1;
    if (Loop(ai)) {
        g.counter = 0;
        ActorSetState(o, ai, 22);
    }
}

// Keeps the counter at zero while the end animation plays.
void RainEnd(ActorRecord* o, ActorAI* ai)
{
    Turn(o, ai);
    g_Giant.counter = 0;
    if (Loop(ai)) ActorSetState(o, ai, 12);
}

// Ends after 100 updates, or earlier once the perceived target is within STAGE2_FAR and within
// 0.349 rad (20°) of the facing. The stage 2 choice then sends a timed-out stalk to 24 and a close
// one to 26 or 27.
void Stalk(ActorRecord* o, ActorAI* ai)
{
    Turn(o, ai);
    g_Giant.counter += 1;
    if (g_Giant.counter > 100) {
        ActorSetState(o, ai, 22);
        return;
    }
    const ObjectHeader* t = ai->PerceivedTarget;
    if (!t) return;
    const float d = DistanceTo(o, t->position);
    const float yaw = ActorYawToPoint(o, t->position[0], t->position[1], t->position[2]);
    if (d <= STAGE2_FAR && std::fabs(yaw) <= 0.34906587f) ActorSetState(o, ai, 22);
}

// Heads for the point (0, 512). When within 51.2 of it on the ground plane, rains there in state
// 28.
void GoToCentre(ActorRecord* o, ActorAI* ai)
{
    ActorTurnToward(o, ai, GIANT_TURN, ActorYawToPoint(o, 0.0f, 0.0f, 512.0f));
    if (FlatDistance(o->header.position, 0.0f, 512.0f) <= 51.2f) ActorSetState(o, ai, 28);
}

// Both prop scales are set to zero. During state 9 the bone hook grows Spare[0] by 0.01 per tick
// up to 1, so the first bone list reappears over about 100 ticks, while the second stays at zero.
void GiantToStage1(ActorRecord*, ActorAI*)
{
    for (int32_t i = 0; i < g_Giant.propCount; ++i) {
        PropArea& p = g_Giant.props[i]->ai.classArea.prop;
        p.Spare[0] = p.Spare[1] = 0.0f;
    }
    GiantStageSetup(1);
    CinemaStartWithCallbacks(210, Stage1CutEnds, nullptr);
}

void GiantToStage2(ActorRecord*, ActorAI*)
{
    for (int32_t i = 0; i < g_Giant.propCount; ++i) {
        PropArea& p = g_Giant.props[i]->ai.classArea.prop;
        p.Spare[0] = 1.0f;
        p.Spare[1] = 0.0f;
    }
    g_Giant.swellTimer = 0.0f;
    g_Giant.swellDirection = 0;
    GiantStageSetup(2);
    CinemaStartWithCallbacks(220, Stage2CutEnds, nullptr);
}

// Renews the players' invulnerability on every update until the death animation has looped.
void Dying(ActorRecord* o, ActorAI* ai)
{
    PlayersSetInvulnerability(&g_Players, ARENA_INVULNERABLE_TICKS);
    if (Loop(ai)) ActorSetState(o, ai, 31);
}

void GiantOutro(ActorRecord*, ActorAI*)
{
    PlayersSetInvulnerability(&g_Players, ARENA_INVULNERABLE_TICKS);
    CinemaStartWithCallbacks(230, OutroEnds, nullptr);
}

// ---- Animation selectors --------------------------------------------------------------------------------
int32_t AttackAnim(ActorRecord*, ActorAI*)
{
    int16_t pairs[6];
    int32_t n = 0;
    if (g_Giant.stage == 0) {
        if (BossPartMask(g_Giant.boss) & 0x1Cu) pairs[n++] = 22010, pairs[n++] = 4;
        if (BossPartMask(g_Giant.boss) & 0x1C0u) pairs[n++] = 22020, pairs[n++] = 4;
    } else {
        if (PartVisible(1)) pairs[n++] = 22100, pairs[n++] = 4;
        if (PartVisible(5)) pairs[n++] = 22110, pairs[n++] = 4;
    }
    pairs[n] = -1;
    pairs[n + 1] = 0;
    const int32_t key = n ? PickWeightedId(pairs) : -1;
    return key > 0 ? key : (g_Giant.stage == 0 ? 22010 : 22100);
}

// The rain animation depends on which of parts 1 and 5 are still shown.
int32_t RainAnim(ActorRecord*, ActorAI*)
{
    if (PartVisible(5)) return PartVisible(1) ? 22080 : 22210;
    return PartVisible(1) ? 22200 : 22180;
}

// The row index equals the state number. Rows keyed -1 (0, 2, 9, 12, 19, 22 and 31) only run code.
// The touching states 14 and 15 use the pass-through movement so that GiantTouch can see contact.
constexpr StateEntry kGiantRows[] = {
    {0, GiantIntro, nullptr, MOVE, RoutineFieldKey(-1), 1.0f, 5, 0},
    {1, Stage0Enter, Stage0Ready, MOVE, RoutineFieldKey(22190), 1.0f, 5, 0},
    {2, nullptr, ChooseStage, MOVE, RoutineFieldKey(-1), 1.0f, 5, 0},
    {3, nullptr, TurnTo2, MOVE, RoutineFieldKey(22190), 1.0f, 5, 0},
    {4, nullptr, TurnTo2, MOVE, RoutineFieldRoutine(AttackAnim), 1.0f, 5, 0},
    {5, nullptr, TurnTo2, MOVE, RoutineFieldKey(22040), 1.0f, 5, 0},
    {6, nullptr, CallObjects, MOVE, RoutineFieldKey(22030), 1.0f, 5, 0},
    {7, SpillEnter7, SpillUpdate, MOVE, RoutineFieldKey(22050), 1.0f, 5, 0},
    {8, SpillEnter8, SpillUpdate, MOVE, RoutineFieldKey(22060), 1.0f, 5, 0},
    {9, GiantToStage1, nullptr, MOVE, RoutineFieldKey(-1), 1.0f, 5, 0},
    {10, Stage1Enter, Stage1Ready, MOVE, RoutineFieldRoutine(AttackAnim), 1.0f, 5, 0},
    {11, nullptr, TurnTo12, MOVE, RoutineFieldKey(22180), 1.0f, 5, 0},
    {12, nullptr, ChooseStage, MOVE, RoutineFieldKey(-1), 1.0f, 5, 0},
    {13, nullptr, TurnTo12, MOVE, RoutineFieldRoutine(AttackAnim), 1.0f, 5, 0},
    {14, nullptr, To11, TOUCH, RoutineFieldKey(22070), 1.0f, 5, 0},
    {15, nullptr, To11, TOUCH, RoutineFieldKey(22075), 1.0f, 5, 0},
    {16, nullptr, RainAttack, MOVE, RoutineFieldRoutine(RainAnim), 1.0f, 5, 0},
    {17, nullptr, RainEnd, MOVE, RoutineFieldKey(22090), 1.0f, 5, 0},
    {18, nullptr, TurnTo12, MOVE, RoutineFieldKey(22120), 1.0f, 5, 0},
    {19, GiantToStage2, nullptr, MOVE, RoutineFieldKey(-1), 1.0f, 5, 0},
    {20, Stage2Enter, To21, MOVE, RoutineFieldKey(22140), 1.0f, 5, 0},
    {21, nullptr, Stage2Ready, MOVE, RoutineFieldKey(22150), 1.0f, 5, 0},
    {22, nullptr, ChooseStage, MOVE, RoutineFieldKey(-1), 1.0f, 5, 0},
    {23, nullptr, Stalk, MOVE, RoutineFieldKey(22130), 1.0f, 5, 0},
    {24, nullptr, GoToCentre, MOVE, RoutineFieldKey(22130), 1.0f, 5, 0},
    {25, nullptr, TurnTo22, MOVE, RoutineFieldKey(22220), 1.0f, 5, 0},
    {26, nullptr, TurnTo22, MOVE, RoutineFieldKey(22140), 1.0f, 5, 0},
    {27, nullptr, TurnTo22, MOVE, RoutineFieldKey(22150), 1.0f, 5, 0},
    {28, nullptr, RainAttack2, MOVE, RoutineFieldKey(22160), 1.0f, 5, 0},
    {29, nullptr, TurnTo22, MOVE, RoutineFieldKey(22170), 1.0f, 5, 0},
    {30, nullptr, Dying, MOVE, RoutineFieldKey(22230), 1.0f, 5, 0},
    {31, GiantOutro, nullptr, MOVE, RoutineFieldKey(-1), 1.0f, 5, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
const StateTable kGiantTable = StateNode(nullptr, kGiantRows);

// Multiplies only elements c*4+r with c and r below 3. Elements 12 to 15 keep their values, so the
// bone's translation is unchanged while its size changes.
void ScaleBone(float* m, float s)
{
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r) m[c * 4 + r] *= s;
}

// Looks up the collision region below (x, z) using height 0.
CollisionRegion* RegionAt(float x, float z)
{
    const float p[3] = {x, 0.0f, z};
    return FindRegionAtPoint(&g_WorldState, p);
}

// Spawns a still pickup at the point. The drop effect plays only if the spawn succeeded.
void DropAt(int32_t type, float x, float y, float z, float life)
{
    const float at[3] = {x, y, z};
    const float still[3] = {0.0f, 0.0f, 0.0f};
    SimpleInstance* s = SpawnSimpleInstance(&g_WorldState.simples, nullptr, type, still, at, RegionAt(x, z), life);
    if (s) SpawnEffectAtObject(&s->header, DROP_EFFECT, x, y, z, 0);
}

} // namespace

// ---- The fight -------------------------------------------------------------------------------------------
void GiantStart(ActorRecord* object, ActorAI* ai)
{
    g_CurrentLevelId = 7601;
    GiantBoss& g = g_Giant;
    g = GiantBoss{};
    g.boss = object;
    s_Move = g_MovementClasses[15];
    s_TouchMove = g_MovementClasses[15];
    s_TouchMove.objectResponse = PASS_THROUGH;
    g.arenaObjectCount = FindActors(&g_WorldState, TYPE_ARENA_OBJECT, CLASS_SWITCH, GIANT_ARENA_KEY, g.arenaObjects,
                                    GIANT_ARENA_OBJECTS);
    for (int32_t i = 0; i < g.arenaObjectCount; ++i) BossAreaOf(&g.arenaObjects[i]->ai);
    ActorRecord* gate[1];
    if (FindActors(&g_WorldState, TYPE_ARENA_OBJECT, CLASS_SWITCH, GATE_KEY, gate, 1) == 1) g.gate = gate[0];
    g.minion = BossMinionAttributes(GIANT_MINION_TYPE);
    ai->StateChain = &kGiantTable;
    ai->Update = GiantTick;
    ai->TakeDamage = GiantTakeDamage;
    ai->NodeHook = HeadLookBoneHook;
    ai->AfterMove = GiantTouch;
    ai->Draw = GiantDraw;
    ai->PartHit = nullptr;
    ai->classArea.tag = ClassAreaTag::None;
    BossAreaOf(ai);
    BossSetPartMask(object, 0xFFFFFFFFu);
    object->flags |= 0x4000000u;
    for (TintState& t : g.tints) InitTintState(&t, object);
    if (ActorRecord* body = BossFirstPlayerBody()) BossAimAtPlayer(ai, &body->header);
    ActorSetState(object, ai, 0);
}

// Ignores stages outside 0..2 and calls made while there is no boss. For example, stage 1 sets
// pools 1 and 5 to 38400 each, so poolsLeft is 2 and totalHealth equals totalMaximum at 76800. The
// start tint and the stage 1 pickups are skipped in the state that starts the stage's cut-scene.
void GiantStageSetup(int32_t stage)
{
    GiantBoss& g = g_Giant;
    if (stage < 0 || stage > 2 || !g.boss) return;
    const StageRow& row = kStages[stage];
    g.dropRadiusMin = row.radiusMin;
    g.dropRadiusMax = row.radiusMax;
    g.stage = stage;
    g.counter = 0;
    BossSetPartMask(g.boss, row.visible);
    g.hurtParts = row.hurt;
    g.livePools = row.pools;
    g.poolsLeft = 0;
    g.totalMaximum = 0;
    for (int32_t p = 0; p < GIANT_PARTS; ++p) {
        if (!((row.pools >> p) & 1u)) continue;
        g.health[p] = row.poolHealth;
        g.totalMaximum += row.poolHealth;
        ++g.poolsLeft;
    }
    g.totalHealth = g.totalMaximum;
    const int32_t state = g.boss->ai.State;
    const int32_t quiet = stage == 0 ? 0 : (stage == 1 ? 9 : 19);
    if (state != quiet) TintParts(g.hurtParts, kStageStartTint);
    if (stage == 1) {
        g.boss->effectsMask &= ~SPILL_BITS;
        if (state != 9)
            for (int32_t i = 0; i < 3; ++i) GiantSpotDrops(kStage1Start, 0.0f);
    }
}

// Returns 1 when a pool took damage and 0 when the hit was ignored. Only the lowest hurt part in
// the hit mask counts. For example, a 1280 hit on part 10 in stage 0 against pool 2 with 500 left
// takes 500, which empties pool 2, starts spill state 7 and hides part 2. Later kind 0 hits then
// drain pool 3. The state set when the last pool empties replaces the spill state.
int32_t GiantTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage)
{
    GiantBoss& g = g_Giant;
    if (g.boss != object || !damage->HitPart) return 0;
    uint32_t mask = 0;
    // The hit record's bytes at HIT_PART_MASK are copied rather than read through a cast.
    std::memcpy(&mask, damage->HitPart + HIT_PART_MASK, sizeof mask);
    mask &= g.hurtParts & 0x7FFFu;
    if (!mask) return 0;
    int32_t part = 0;
    while (!((mask >> part) & 1u)) ++part;
    int32_t kind = -1;
    if (part == 10 || part == 11) kind = 0;
    else if (part == 12 || part == 14) kind = 1;
    else if (part == 13) kind = 2;
    if (kind < 0) return 0;
    int32_t pool = -1;
    for (int32_t p : kPoolChains[g.stage][kind]) {
        if (p < 0) break;
        if (((g.livePools >> p) & 1u) && g.health[p] > 0) {
            pool = p;
            break;
        }
    }
    if (pool < 0) return 0;
    const int32_t taken = damage->Amount < g.health[pool] ? damage->Amount : g.health[pool];
    if (taken <= 0) return 0;
    g.health[pool] -= taken;
    g.totalHealth -= taken;
    TintParts(kKindTints[kind], kHitTint);
    if (g.health[pool] > 0) return 1;
    if (g.stage == 0) {
        g.poolsLeft -= 1;
        ActorSetState(object, ai, kind == 0 ? 7 : 8);
    }
    if (g.stage != 2) BossSetPartMask(object, BossPartMask(object) & ~(1u << pool));
    g.livePools &= ~(1u << pool);
    if (g.livePools == 0) ActorSetState(object, ai, g.stage == 0 ? 9 : (g.stage == 1 ? 19 : 30));
    return 1;
}

// Counts every living creature in the active actor pool, whatever spawned it.
int32_t GiantLivingMinions()
{
    int32_t n = 0;
    for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail) {
        const ActorRecord& a = s->actor;
        if (a.header.attributes && a.header.attributes->objectClass == CLASS_CREATURE && a.ai.Health > 0) ++n;
    }
    return n;
}

// Returns the row count and always leaves the -1 terminator after the last row. The 2n+3 guard
// keeps room for it, so 16 slots hold at most 7 rows. For example, in stage 1 with the player far
// and totalHealth at 40000 of 76800 (r ≈ 0.52), state 18 gets weight 5.
int32_t GiantChoiceRows(ActorRecord* object, int16_t* pairs, int32_t capacity)
{
    GiantBoss& g = g_Giant;
    int32_t n = 0;
    auto add = [&](int32_t state, int32_t weight) {
        if (2 * n + 3 >= capacity) return;
        pairs[2 * n] = static_cast<int16_t>(state);
        pairs[2 * n + 1] = static_cast<int16_t>(weight);
        ++n;
    };
    if (capacity >= 2) pairs[0] = -1, pairs[1] = 0;
    ActorRecord* player = TargetPlayer(object);
    if (!player) return 0;
    const float d = DistanceTo(object, player->header.position);
    const float r = g.totalMaximum > 0 ? static_cast<float>(g.totalHealth) / static_cast<float>(g.totalMaximum) : 0.0f;
    switch (g.stage) {
    case 0:
        if (d > GIANT_NEAR) {
            g.spawnCounter = 0;
            if (GiantLivingMinions() > 2) add(6, 5);
            else add(5, 5);
        } else {
            add(4, 6);
            if (g.lastChoice == 4) add(3, 6);
        }
        break;
    case 1:
        if (d > STAGE1_FAR) {
            if (PartVisible(1) && PartVisible(5) && g.lastChoice != 15) add(15, 5);
            add(16, 5);
            add(18, r >= 0.75f ? 2 : (r >= 0.5f ? 5 : 10));
        } else {
            add(16, 5);
            add(13, 5);
        }
        break;
    default: {
        // Sight is tested only while at least 60% of the health remains. Below that v counts as
        // true.
        const bool v = r >= 0.6f ? ActorSightBlocked(player ? &player->header : nullptr, nullptr, &object->header) == 0
                                 : true;
        // When the last choice was a stalk, counter still holds that stalk's count, because Choose
        // zeroes it only after this call.
        if (g.lastChoice == 23) {
            if (g.counter <= 100) {
                add(26, 5);
                add(27, 5);
            } else {
                add(24, 5);
            }
        } else if (d > STAGE2_FAR) {
            if (GiantLivingMinions() <= 1) add(25, 4);
            add(29, 6);
            add(23, r >= 0.4f ? (v ? 9 : 12) : 6);
        } else {
            add(26, 5);
            add(27, 5);
        }
        break;
    }
    }
    pairs[2 * n] = -1;
    pairs[2 * n + 1] = 0;
    return n;
}

// Runs the row update before the stage 0 minion purge and the drops, so a state change this update
// is already in place when they run. In stage 0, a player within GIANT_NEAR sets every living
// creature's health to 0 and sends it to state 52.
void GiantTick(ActorRecord* object, ActorAI* ai)
{
    GiantBoss& g = g_Giant;
    if (g.boss != object) return;
    if (ActorRecord* body = BossFirstPlayerBody()) {
        if (!ai->Target) BossAimAtPlayer(ai, &body->header);
    }
    HeadLookUpdate(object, ai, 0.0f);
    RunRowUpdate(object, ai);
    if (g.stage == 0) {
        ActorRecord* player = TargetPlayer(object);
        if (player && DistanceTo(object, player->header.position) < GIANT_NEAR) {
            for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail) {
                ActorRecord& a = s->actor;
                if (!a.header.attributes || a.header.attributes->objectClass != CLASS_CREATURE || a.ai.Health <= 0)
                    continue;
                a.ai.Health = 0;
                ActorSetState(&a, &a.ai, 52);
            }
        }
    }
    // The drops.
    for (TintState& t : g.tints) {
        if (CinemaCameraActive()) break;
        StepTintScript(&t);
    }
    // Both drop counters stop during cut-scenes. The single drop comes after 76 updates in stage 1
    // and 151 otherwise, and spot drops after 526 updates in stages 1 and 2 only.
    if (CinemaCameraActive()) return;
    g.dropFrames[0] += 1;
    g.dropFrames[1] += 1;
    const int32_t singleAfter = g.stage == 1 ? 75 : 150;
    if (g.dropFrames[0] > singleAfter) {
        g.dropFrames[0] = 0;
        GiantSingleDrop();
    }
    if (g.stage != 0 && g.dropFrames[1] > 525) {
        g.dropFrames[1] = 0;
        GiantSpotDrops(g.stage == 1 ? kSpotDrops1 : kSpotDrops2, 330.0f);
    }
}

// The ring is centred on x = 0, z = 0. For example, stage 0's radii put the drop 512 to 1536 from
// there.
void GiantSingleDrop()
{
    const GiantBoss& g = g_Giant;
    const int32_t type = PickWeightedId(kStageDrops);
    if (type < 0) return;
    const float d = RandomFloatRange(static_cast<float>(g.dropRadiusMin), static_cast<float>(g.dropRadiusMax));
    const float angle = RandomFloatRange(-MATH_PI, MATH_PI);
    DropAt(type, std::sin(angle) * d, DROP_HEIGHT, std::cos(angle) * d, g.stage == 1 ? 600.0f : 450.0f);
}

// Every spot draws its type and its offset even when it is then skipped. The offsets are whole
// steps of 10.24 from truncated values in -15..15.
void GiantSpotDrops(const int16_t* table, float life)
{
    const ActorRecord* body = BossFirstPlayerBody();
    for (const GiantSpot& s : g_GiantDropSpots) {
        const int32_t type = PickWeightedId(table);
        const float dx = std::trunc(RandomFloatRange(-15.0f, 15.0f)) * 10.24f;
        const float dz = std::trunc(RandomFloatRange(-15.0f, 15.0f)) * 10.24f;
        if (body && FlatDistance(body->header.position, s.x, s.z) < SPOT_CLEAR) continue;
        if (type < 0) continue;
        DropAt(type, s.x + dx, SPOT_HEIGHT, s.z + dz, life);
    }
}

// Returns false only when no player is targeted. Near a spot, the rain lands 460.8 to 921.6 from
// that spot, inside its inward angle range. Otherwise a first drop lands straight above the player
// at once, and later drops are taken from a ring of 204.8 to 921.6 around the player. The height
// is always the fixed world y of RAIN_HEIGHT.
bool GiantRainPoint(ActorRecord* object, bool first, float out[3])
{
    const ActorRecord* player = TargetPlayer(object);
    if (!player) return false;
    const float* at = player->header.position;
    for (const GiantSpot& s : g_GiantDropSpots) {
        if (FlatDistance(at, s.x, s.z) >= SPOT_CLEAR) continue;
        const float d = RandomFloatRange(460.8f, 921.6f);
        const float a = RandomFloatRange(s.angleFrom, s.angleTo);
        out[0] = s.x + std::sin(a) * d;
        out[1] = RAIN_HEIGHT;
        out[2] = s.z + std::cos(a) * d;
        return true;
    }
    // Tried again until the point stands clear of every spot; after the last try it stays.
    for (int32_t tries = 0; tries < RAIN_TRIES; ++tries) {
        const float d = first ? 0.0f : RandomFloatRange(204.8f, 921.6f);
        const float a = first ? 0.0f : RandomFloatRange(-MATH_PI, MATH_PI);
        out[0] = at[0] + std::sin(a) * d;
        out[1] = RAIN_HEIGHT;
        out[2] = at[2] + std::cos(a) * d;
        bool clear = true;
        for (const GiantSpot& s : g_GiantDropSpots) clear = clear && FlatDistance(out, s.x, s.z) > SPOT_CLEAR;
        if (clear || first) break;
    }
    return true;
}

// GiantRainPoint has already confirmed the target player, so the pointer here is non-null.
void GiantRainDrop(ActorRecord* object, bool first)
{
    float p[3];
    if (!GiantRainPoint(object, first, p)) return;
    ActorRecord* player = TargetPlayer(object);
    SpawnEffectAtObject(&player->header, RAIN_EFFECT, p[0], p[1], p[2], 0);
}

// Acts only in states 14 and 15, and only on a player's body or weapon that is the giant's target
// or perceived target. The victim is pushed 1536 along the direction from (0, 512) to the giant
// and 409.6 upward, then takes 1280 damage. A giant standing exactly at (0, 512) gives no sideways
// push.
void GiantTouch(ActorRecord* object, ActorAI* ai, const CollisionResult* contact)
{
    if (g_Giant.boss != object || (ai->State != 14 && ai->State != 15)) return;
    const CollisionResult* r = contact;
    if (!r || !r->object || r->object->objectClass != OBJECT_ACTOR) return;
    if (r->object != ai->Target && r->object != ai->PerceivedTarget) return;
    ActorRecord* victim = reinterpret_cast<ActorRecord*>(r->object);
    if (!(victim->flags & (ACTOR_PLAYER_BODY | ACTOR_PLAYER_WEAPON))) return;
    const float dx = object->header.position[0];
    const float dz = object->header.position[2] - 512.0f;
    const float len = std::sqrt(dx * dx + dz * dz);
    if (len > 0.0f) {
        victim->velocity[0] += dx / len * 1536.0f;
        victim->velocity[2] += dz / len * 1536.0f;
    }
    victim->velocity[1] += 409.6f;
    DamageRecord d;
    DamageRecordFill(&d, &object->header, 1280, 102.4f, HIT_ORDINARY, nullptr);
    ActorDeliverDamage(victim, &victim->ai, &d);
}

// The boss and its props both draw through this, each part with its own tint from g_Giant.
void GiantDraw(ActorRecord* object, ActorAI* ai, void* context)
{
    BossDrawParts(object, ai, context, g_Giant.tints, GIANT_PARTS);
}

// Only actors with a prop class area are handled. Each prop's scales are advanced on bone 0 and
// then applied to the bones in the two lists. With several props, swellDirection is shared, so the
// first prop to pass 3 turns every prop to shrinking.
void GiantPropBoneHook(float* boneMatrix, ActorAI* ai, int32_t bone)
{
    if (ai->classArea.tag != ClassAreaTag::Prop) return;
    PropArea& p = ai->classArea.prop;
    GiantBoss& g = g_Giant;
    if (bone == 0 && g.boss) {
        const int32_t state = g.boss->ai.State;
        const float t = g_FrameTicks;
        if (state == 9) {
            p.Spare[0] = std::fmin(p.Spare[0] + t * 0.01f, 1.0f);
        } else if (state == 19) {
            // The swell timer is the fight's: only the first prop moves it.
            if (g.propCount > 0 && &g.props[0]->ai == ai) g.swellTimer += t / 15.0f;
            if (g.swellTimer >= 8.8f) {
                if (!g.swellDirection) {
                    p.Spare[1] += t * 0.4f;
                    if (p.Spare[1] > 3.0f) g.swellDirection = 1;
                } else {
                    p.Spare[1] = std::fmax(p.Spare[1] - t * 0.12f, 1.0f);
                }
            }
        } else if (state >= 30) {
            p.Spare[1] = 1.0f;
        }
    }
    for (int32_t b : kPropScaledFirst)
        if (b == bone) ScaleBone(boneMatrix, p.Spare[0]);
    for (int32_t b : kPropScaledSecond)
        if (b == bone) ScaleBone(boneMatrix, p.Spare[1]);
}

// Handles the events raised by the giant's animations and ignores any other actor. Value 0 spawns
// a minion if no more than two creatures live, except while a player is within GIANT_NEAR outside
// stage 2. Values 1 and 4 strike a non-falling player within their reach. Value 2 places each
// arena object behind the player, within ±30° of the opposite of their yaw, 153.6 to 256 away and
// 51.2 to 204.8 lower. Value 5 adds the full player-to-giant offset to the player's velocity.
void Boss7601AnimEvent(ActorRecord* object, const float point[3], int32_t value)
{
    GiantBoss& g = g_Giant;
    if (!g.boss || object != g.boss) return;
    ActorAI* ai = &object->ai;
    Perceive(object, ai);
    ActorRecord* player = TargetPlayer(object);
    const float d = player ? DistanceTo(object, player->header.position) : 0.0f;
    const PlayerRecord* owner = player ? static_cast<const PlayerRecord*>(player->ai.Owner) : nullptr;
    auto strike = [&](float reach) {
        if (!player || d >= reach || (owner && owner->state == PLAYER_STATE_FALL)) return;
        EventDispatch(&object->header, &object->header, 3, 0, player->header.position, 1280 << 16 | 2560, 0);
    };
    switch (value) {
    case 0: {
        if (GiantLivingMinions() > 2) return;
        if (g.stage != 2 && player && d <= GIANT_NEAR) return;
        const float half[3] = {0.5f, 0.5f, 0.5f};
        if (BossSpawnMinion(object, point, GIANT_MINION_TYPE, g.minion, 0.0f, half, object->velocity, nullptr))
            g.spawnCounter += 1;
        break;
    }
    case 1: strike(GIANT_NEAR); break;
    case 2:
        if (!player) return;
        for (int32_t i = 0; i < g.arenaObjectCount; ++i) {
            ActorRecord* a = g.arenaObjects[i];
            const float dist = RandomFloatRange(153.6f, 256.0f);
            const float angle = player->yaw + MATH_PI + RandomFloatRange(-0.5235988f, 0.5235988f);
            const float h = RandomFloatRange(-204.8f, -51.2f);
            a->header.position[0] = player->header.position[0] + std::sin(angle) * dist;
            a->header.position[1] = player->header.position[1] + h;
            a->header.position[2] = player->header.position[2] + std::cos(angle) * dist;
            ActorSetState(a, &a->ai, 1);
        }
        break;
    case 3:
        if (player) EventDispatch(&object->header, &object->header, 3, 0, player->header.position, 2560 << 16 | 2560, 0);
        break;
    case 4: strike(STAGE1_FAR); break;
    case 5:
        if (!player) return;
        for (int32_t k = 0; k < 3; ++k) player->velocity[k] += object->header.position[k] - player->header.position[k];
        break;
    default: break;
    }
}
