// creature_tables.cpp -- the creature's state tables (base, ground, air and water), the
// behaviour kinds that put their nodes in front of them, and the animation lists the row
// selectors choose from.
#include <array>

#include "actors/creatures.h"
#include "base/lists.h"

namespace {

// ---- Animation lists ----------------------------------------------------------------------------
// Five variants of one action in one medium: the medium's bits from low to high, keys base, base +
// step, ...
#define FIVE(base, bit, step)                                                                              \
    {(bit), (base)}, {(bit) << 1, (base) + (step)}, {(bit) << 2, (base) + 2 * (step)},                   \
        {(bit) << 3, (base) + 3 * (step)}, {(bit) << 4, (base) + 4 * (step)}
// Each macro gives one medium's five bits and keys a step of 1 apart. GROUND(1) gives the bits
// 0x1, 0x2, 0x4, 0x8 and 0x10 with the keys 1 to 5. AIR starts at bit 0x20 and WATER at bit 0x400,
// so each medium owns five bits in turn: 0-4, 5-9 and 10-14.
#define GROUND(base) FIVE(base, 0x1, 1)
#define AIR(base) FIVE(base, 0x20, 1)
#define WATER(base) FIVE(base, 0x400, 1)
// Every list below ends with this row, whose bit field is -1. No medium bit has that value.
constexpr ChooseAnimRow CHOICES_END = {-1, 0};
// A zero bit cannot match any mask. The row therefore works only as a separator between the main
// group and the group after it.
constexpr ChooseAnimRow FALLBACK = {0, 0};   // a fallback group follows

// Idle, noise and bait step their base by 10 per medium, as in 1, 10 and 20 or 200, 210 and 220.
// Walk and run step by 100, as in 2000, 2100 and 2200.
constexpr ChooseAnimRow kIdleG[] = {GROUND(1), CHOICES_END};
constexpr ChooseAnimRow kIdleA[] = {AIR(10), CHOICES_END};
constexpr ChooseAnimRow kIdleW[] = {WATER(20), CHOICES_END};
constexpr ChooseAnimRow kNoiseG[] = {GROUND(200), CHOICES_END};
constexpr ChooseAnimRow kNoiseA[] = {AIR(210), CHOICES_END};
constexpr ChooseAnimRow kNoiseW[] = {WATER(220), CHOICES_END};
constexpr ChooseAnimRow kBaitG[] = {GROUND(300), CHOICES_END};
constexpr ChooseAnimRow kBaitA[] = {AIR(310), CHOICES_END};
constexpr ChooseAnimRow kBaitW[] = {WATER(320), CHOICES_END};
constexpr ChooseAnimRow kFlinch1G[] = {GROUND(9600), CHOICES_END};
constexpr ChooseAnimRow kFlinch1A[] = {AIR(9610), CHOICES_END};
constexpr ChooseAnimRow kFlinch1W[] = {WATER(9620), CHOICES_END};
constexpr ChooseAnimRow kFlinch2G[] = {GROUND(9630), CHOICES_END};
constexpr ChooseAnimRow kFlinch2A[] = {AIR(9640), CHOICES_END};
constexpr ChooseAnimRow kFlinch2W[] = {WATER(9650), CHOICES_END};
constexpr ChooseAnimRow kWalkG[] = {GROUND(2000), CHOICES_END};
constexpr ChooseAnimRow kWalkA[] = {AIR(2100), CHOICES_END};
constexpr ChooseAnimRow kWalkW[] = {WATER(2200), CHOICES_END};
// The 2010 and 2020 keys are one group; the walk keys only when the model has none of them.
constexpr ChooseAnimRow kRunG[] = {GROUND(2010), GROUND(2020), FALLBACK, GROUND(2000), CHOICES_END};
constexpr ChooseAnimRow kRunA[] = {AIR(2110), AIR(2120), FALLBACK, AIR(2100), CHOICES_END};
constexpr ChooseAnimRow kRunW[] = {WATER(2210), WATER(2220), FALLBACK, WATER(2200), CHOICES_END};
// The second run's bases (3120, 3720 and 3420) don't follow the 10 or 100 medium step of the other
// lists. Each medium has its own base here.
constexpr ChooseAnimRow kRun2G[] = {GROUND(3120), CHOICES_END};
constexpr ChooseAnimRow kRun2A[] = {AIR(3720), CHOICES_END};
constexpr ChooseAnimRow kRun2W[] = {WATER(3420), CHOICES_END};
constexpr ChooseAnimRow kFleeG[] = {GROUND(2700), CHOICES_END};
constexpr ChooseAnimRow kFleeA[] = {AIR(2710), CHOICES_END};
constexpr ChooseAnimRow kFleeW[] = {WATER(2720), CHOICES_END};
constexpr ChooseAnimRow kMeleeG[] = {GROUND(4000), CHOICES_END};
constexpr ChooseAnimRow kMeleeA[] = {AIR(4010), CHOICES_END};
constexpr ChooseAnimRow kMeleeW[] = {WATER(4020), CHOICES_END};
constexpr ChooseAnimRow kAttack15G[] = {GROUND(4100), CHOICES_END};
constexpr ChooseAnimRow kAttack15A[] = {AIR(4110), CHOICES_END};
constexpr ChooseAnimRow kAttack15W[] = {WATER(4120), CHOICES_END};
// Attacks 16 and 18 have no water list. Their kActions rows give the attack-15 water list, keys
// 4120-4124, for water instead.
constexpr ChooseAnimRow kAttack16G[] = {GROUND(4200), CHOICES_END};
constexpr ChooseAnimRow kAttack16A[] = {AIR(4210), CHOICES_END};
constexpr ChooseAnimRow kAttack18G[] = {GROUND(4300), CHOICES_END};
constexpr ChooseAnimRow kAttack18A[] = {AIR(4310), CHOICES_END};
// This makes ten ground candidates with no FALLBACK between them. Each ground bit of the mask
// enables two keys, so bit 0x1 enables both 4400 and 4500.
constexpr ChooseAnimRow kAttack17G[] = {GROUND(4400), GROUND(4500), CHOICES_END};
constexpr ChooseAnimRow kAttack17A[] = {AIR(4410), CHOICES_END};
constexpr ChooseAnimRow kAttack17W[] = {WATER(4420), CHOICES_END};
constexpr ChooseAnimRow kRecoverG[] = {GROUND(5000), CHOICES_END};
constexpr ChooseAnimRow kRecoverA[] = {AIR(5010), CHOICES_END};
constexpr ChooseAnimRow kRecoverW[] = {WATER(5020), CHOICES_END};
// The dodges have ground lists only. kActions gives null for air and water, and MediumRows adds
// states 8 and 9 to the ground table alone.
constexpr ChooseAnimRow kDodgeLeftG[] = {GROUND(8000), CHOICES_END};
constexpr ChooseAnimRow kDodgeRightG[] = {GROUND(8100), CHOICES_END};
constexpr ChooseAnimRow kDeathG[] = {GROUND(7000), CHOICES_END};
constexpr ChooseAnimRow kDeathA[] = {AIR(7010), CHOICES_END};
// Here the step is 5, not 1, giving the keys 7020, 7025, 7030, 7035 and 7040. For water death
// variant v, kFloating and kSunk then hold the matching keys 7021 + 5v and 7022 + 5v.
constexpr ChooseAnimRow kDeathW[] = {FIVE(7020, 0x400, 5), CHOICES_END};
constexpr ChooseAnimRow kRunningDeathG[] = {GROUND(7500), CHOICES_END};
constexpr ChooseAnimRow kRunningDeathA[] = {AIR(7510), CHOICES_END};
constexpr ChooseAnimRow kRunningDeathW[] = {WATER(7520), CHOICES_END};
constexpr ChooseAnimRow kGoryDeathG[] = {GROUND(7100), CHOICES_END};
constexpr ChooseAnimRow kGoryDeathA[] = {AIR(7110), CHOICES_END};
constexpr ChooseAnimRow kGoryDeathW[] = {WATER(7120), CHOICES_END};
constexpr ChooseAnimRow kBlastDeathG[] = {GROUND(7200), CHOICES_END};
constexpr ChooseAnimRow kBlastDeathA[] = {AIR(7210), CHOICES_END};
constexpr ChooseAnimRow kBlastDeathW[] = {WATER(7220), CHOICES_END};
// The fire death has a ground list only. CreatureAnimList returns null for it in air and water.
constexpr ChooseAnimRow kFireDeathG[] = {GROUND(7400), CHOICES_END};
// The floating and sunk keys of a water death; the ground bits of the death mask decide.
constexpr ChooseAnimRow kFloating[] = {FIVE(7021, 0x1, 5), CHOICES_END};
// The sunk keys are 7022, 7027, 7032, 7037 and 7042, one past each floating key. They are gated by
// the same ground bits 0x1-0x10.
constexpr ChooseAnimRow kSunk[] = {FIVE(7022, 0x1, 5), CHOICES_END};
#undef FIVE
#undef GROUND
#undef AIR
#undef WATER

// This pairs an action's mask constant with one list per medium, indexed by medium. A null entry
// means the action has no animations in that medium.
struct ActionLists {
    int32_t mask;
    const ChooseAnimRow* lists[MEDIUM_COUNT];
};

// An action's index into this array is what CreatureAnimList and CreatureActionMask take, so
// inserting a row shifts every later action. Several actions share a mask: both runs use MASK_RUN,
// both dodges use MASK_DODGE, and four death rows use MASK_DEATH.
constexpr ActionLists kActions[ACT_COUNT] = {
    {MASK_IDLE, {kIdleG, kIdleA, kIdleW}},
    {MASK_NOISE, {kNoiseG, kNoiseA, kNoiseW}},
    {MASK_BAIT, {kBaitG, kBaitA, kBaitW}},
    {MASK_FLINCH_1, {kFlinch1G, kFlinch1A, kFlinch1W}},
    {MASK_FLINCH_2, {kFlinch2G, kFlinch2A, kFlinch2W}},
    {MASK_WALK, {kWalkG, kWalkA, kWalkW}},
    {MASK_RUN, {kRunG, kRunA, kRunW}},
    {MASK_RUN, {kRun2G, kRun2A, kRun2W}},
    {MASK_FLEE, {kFleeG, kFleeA, kFleeW}},
    {MASK_MELEE, {kMeleeG, kMeleeA, kMeleeW}},
    {MASK_ATTACK_15, {kAttack15G, kAttack15A, kAttack15W}},
    {MASK_ATTACK_16, {kAttack16G, kAttack16A, kAttack15W}},
    {MASK_ATTACK_18, {kAttack18G, kAttack18A, kAttack15W}},
    {MASK_ATTACK_17, {kAttack17G, kAttack17A, kAttack17W}},
    {MASK_COMBO, {kRecoverG, kRecoverA, kRecoverW}},
    {MASK_DODGE, {kDodgeLeftG, nullptr, nullptr}},
    {MASK_DODGE, {kDodgeRightG, nullptr, nullptr}},
    {MASK_DEATH, {kDeathG, kDeathA, kDeathW}},
    {MASK_RUNNING_DEATH, {kRunningDeathG, kRunningDeathA, kRunningDeathW}},
    {MASK_GORY_DEATH, {kGoryDeathG, kGoryDeathA, kGoryDeathW}},
    {MASK_BLAST_DEATH, {kBlastDeathG, kBlastDeathA, kBlastDeathW}},
    {MASK_DEATH, {kFireDeathG, nullptr, nullptr}},
    {MASK_DEATH, {kFloating, nullptr, nullptr}},
    {MASK_DEATH, {kSunk, nullptr, nullptr}},
};

// ---- State rows ---------------------------------------------------------------------------------
constexpr const MovementClass* Move(int32_t row)
{
    // This returns the address of movement class number row. It is constexpr so the rows below can
    // be built in constant expressions.
    return &g_MovementClasses[row];
}

// This packs the arguments in StateEntry field order. move is a MOVE_ROW_ index, turned into a
// movement class pointer through Move.
constexpr StateEntry Row(int32_t id, ActorRoutine enter, ActorRoutine update, int32_t move, RoutineOrTable anim,
                         float speed, int32_t blend, uint32_t flags)
{
    return StateEntry{id, enter, update, Move(move), anim, speed, blend, flags};
}

// Key names a fixed animation key. Sel, below, names a selector routine that picks the key when
// the state is entered. Both wrap their value as a RoutineOrTable.
constexpr RoutineOrTable Key(int32_t key)
{
    return RoutineFieldKey(key);
}
constexpr RoutineOrTable Sel(AnimSelector routine)
{
    return RoutineFieldRoutine(routine);
}
// This has the id STATE_END, null routines, no movement class and speed 0. It closes the base rows
// and each generated row array.
constexpr StateEntry END_ROW = {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0};

// The states every medium shares: wake, puppets, medium changes, vanishing, shape, the deaths.
constexpr StateEntry kBaseRows[] = {
    Row(CS_DORMANT, nullptr, DormantUpdate, MOVE_ROW_STATIONARY, Sel(DormantAnim), 1.0f, 5, 0),
    Row(CS_DELAYED_WAKE, nullptr, DelayUpdate, MOVE_ROW_STATIONARY, Sel(WakeAnim), 0.0f, 5, 0),
    Row(CS_WAKE, WakeEnter, WakeUpdate, MOVE_ROW_WALKING, Sel(WakeAnim), 1.0f, 5, 0),
    Row(CS_VANISH, nullptr, VanishUpdate, MOVE_ROW_WALKING, Key(11210), 1.0f, 5, 0),
    Row(24, ReappearEnter, ExitWhenAnimDone, MOVE_ROW_WALKING, Key(11200), 1.0f, 5, 0),
    Row(CS_SHAPE, ShapeEnter, ShapeUpdate, MOVE_ROW_WALKING, Key(11230), 1.0f, 5, 0),
    Row(CS_GROUND_TO_AIR, nullptr, BecomeFlyer, MOVE_ROW_FLYING, Key(1000), 1.0f, 5, 0),
    Row(CS_GROUND_TO_WATER, nullptr, BecomeSwimmer, MOVE_ROW_SWIMMING, Key(1010), 1.0f, 5, 0),
    Row(CS_AIR_TO_GROUND, nullptr, BecomeWalker, MOVE_ROW_WALKING, Key(1100), 1.0f, 5, 0),
    Row(CS_AIR_TO_WATER, nullptr, BecomeSwimmer, MOVE_ROW_SWIMMING, Key(1110), 1.0f, 5, 0),
    Row(CS_WATER_TO_GROUND, nullptr, BecomeWalker, MOVE_ROW_WALKING, Key(1200), 1.0f, 5, 0),
    Row(CS_WATER_TO_AIR, nullptr, BecomeFlyer, MOVE_ROW_FLYING, Key(1210), 1.0f, 5, 0),
    Row(CS_PUPPET_WAIT, nullptr, PuppetWait, MOVE_ROW_WALKING, Key(11299), 1.0f, 5, 0),
    Row(CS_PUPPET, nullptr, PuppetUpdate, MOVE_ROW_WALKING, Sel(PuppetAnim), 1.0f, 5, 0),
    Row(CS_KNOCKED_DOWN, nullptr, KnockDownUpdate, MOVE_ROW_WALKING, Sel(DeathAnim), 1.0f, 5, 0),
    Row(CS_DYING, DyingEnter, DyingUpdate, MOVE_ROW_DYING, Sel(DeathAnim), 1.0f, 0, 0),
    Row(53, DyingEnter, DyingUpdate, MOVE_ROW_DYING, Sel(DeathVariantAnim), 1.0f, 0, 0),
    Row(54, DyingEnter, DyingUpdate, MOVE_ROW_DYING, Sel(DeathVariantAnim), 1.0f, 0, 0),
    Row(55, DyingEnter, DyingUpdate, MOVE_ROW_DYING, Sel(DeathVariantAnim), 1.0f, 0, 0),
    Row(56, DyingEnter, DyingUpdate, MOVE_ROW_DYING, Sel(DeathVariantAnim), 1.0f, 0, 0),
    Row(57, DyingEnter, DyingUpdate, MOVE_ROW_DYING, Sel(DeathVariantAnim), 1.0f, 0, 0),
    Row(58, DyingEnter, DyingUpdate, MOVE_ROW_DYING, Sel(DeathVariantAnim), 1.0f, 0, 0),
    Row(59, DyingEnter, DyingUpdate, MOVE_ROW_DYING, Sel(DeathVariantAnim), 1.0f, 0, 0),
    Row(CS_FADING, FadeEnter, FadeUpdate, MOVE_ROW_DYING, Key(0), 1.0f, 0, 0),
    Row(CS_CHARRING, CharEnter, CharUpdate, MOVE_ROW_DYING, Key(0), 0.0f, 5, 0),
    END_ROW,
};

// The rows of one medium's table.
template <int32_t M>
constexpr auto MediumRows()
{
    // Ground walks, air flies and any other medium swims. MoveRowOf below uses the same mapping.
    constexpr int32_t move = M == MEDIUM_GROUND ? MOVE_ROW_WALKING : M == MEDIUM_AIR ? MOVE_ROW_FLYING : MOVE_ROW_SWIMMING;
    // The pick-up key becomes 10000, 10010 or 10020, the three keys PickUpUpdate tests. The held
    // dodges likewise step 8300, 8310 and 8320.
    constexpr int32_t k = 10 * M;   // the fixed keys' medium step
    constexpr uint32_t look = ROW_HEAD_LOOKS;
    // ROW_TURN_FIRST makes CreatureChase turn on the ground toward the aim instead of the move. It
    // also doubles the arrival distance in CreatureArrivalDistance: a path point reached while
    // calm then counts at 61.44 instead of 30.72.
    constexpr uint32_t turn = ROW_TURN_FIRST | ROW_HEAD_LOOKS;
    // The ground table fills 31 rows plus END_ROW, 32 of the 35 slots. Air and water fill 26 rows
    // plus END_ROW. Unused slots stay value-initialised after the end row.
    std::array<StateEntry, 35> rows{};
    int32_t n = 0;
    // This writes at slot n and then advances n, so n ends as the row count.
    auto add = [&](StateEntry e) { rows[static_cast<size_t>(n++)] = e; };
    // The four moving states share CreatureChase. It picks among walk, run and flee and sets the
    // result at the end of its tick. The second run waits for its pass to finish before it can be
    // left.
    add(Row(CS_WALK, nullptr, CreatureChase, move, Sel(SelectAnim<ACT_WALK, M>), 1.0f, 5, look));
    add(Row(CS_RUN, nullptr, CreatureChase, move, Sel(SelectAnim<ACT_RUN, M>), 1.0f, 5, look));
    add(Row(CS_RUN_2, nullptr, CreatureChase, move, Sel(SelectAnim<ACT_RUN_2, M>), 1.0f, 5, look));
    add(Row(CS_FLEE, nullptr, CreatureChase, move, Sel(SelectAnim<ACT_FLEE, M>), 1.0f, 5, look));
    if (M == MEDIUM_GROUND) {
        // CreatureDodgeCheck enters 8 when the line of fire is on side -1 and 9 when it is on side
        // 1. DodgeUpdate holds the keys HeldDodgeKey accepts while the creature stays in the line.
        add(Row(8, nullptr, DodgeUpdate, move, Sel(SelectAnim<ACT_DODGE_LEFT, M>), 1.0f, 5, 0));
        add(Row(9, nullptr, DodgeUpdate, move, Sel(SelectAnim<ACT_DODGE_RIGHT, M>), 1.0f, 5, 0));
    }
    // Idle runs the chase too. The creature sets off again as soon as the goal lies beyond the
    // arrival distance, or attacks when ChooseAttack gives a state.
    add(Row(CS_IDLE, nullptr, CreatureChase, move, Sel(SelectAnim<ACT_IDLE, M>), 1.0f, 5, turn));
    // CreatureChase enters 11 on reaching a path point flagged PATH_POINT_OWN_YAW. PathPointAnim
    // then picks a key from the point's idle and path masks.
    add(Row(11, nullptr, PathPointUpdate, move, Sel(PathPointAnim), 1.0f, 5, turn));
    add(Row(CS_NOISE, nullptr, InvestigateUpdate, move, Sel(SelectAnim<ACT_NOISE, M>), 1.0f, 5, turn));
    // CreatureChase enters 13 on reaching a bait. BaitUpdate keeps chasing from there.
    add(Row(13, nullptr, BaitUpdate, move, Sel(SelectAnim<ACT_BAIT, M>), 1.0f, 5, turn));
    // ChooseAttack in CreatureChase picks one of these states. It only does so when the target
    // lies within the facing tolerance.
    add(Row(14, AttackEnter, AttackUpdate, move, Sel(SelectAnim<ACT_MELEE, M>), 1.0f, 5, look));
    add(Row(15, AttackEnter, AttackUpdate, move, Sel(SelectAnim<ACT_ATTACK_15, M>), 1.0f, 5, look));
    add(Row(16, AttackEnter, AttackUpdate, move, Sel(SelectAnim<ACT_ATTACK_16, M>), 1.0f, 5, look));
    add(Row(17, AttackEnter, AttackUpdate, move, Sel(SelectAnim<ACT_ATTACK_17, M>), 1.0f, 5, look));
    add(Row(18, AttackEnter, AttackUpdate, move, Sel(SelectAnim<ACT_ATTACK_18, M>), 1.0f, 5, look));
    // The combo plays at 1.5 times speed.
    add(Row(19, ComboEnter, ComboUpdate, move, Sel(ComboAnim<M>), 1.5f, 5, ROW_COMBO | look));
    // The recovery blends in 2 instead of 5 used elsewhere, and leaves for idle after one pass.
    add(Row(20, nullptr, ExitWhenAnimDone, move, Sel(SelectAnim<ACT_RECOVER, M>), 1.0f, 2, ROW_RECOVER | look));
    // On entry, PickUpEnter puts the held actor into its carried state. PickUpUpdate throws it at
    // 0.7 of the animation or at the end of the pass, whichever comes first.
    add(Row(CS_PICK_UP, PickUpEnter, PickUpUpdate, move, Key(10000 + k), 1.0f, 5, ROW_NO_PICKUP));
    add(Row(22, nullptr, ExitWhenAnimDone, move, Key(10100 + k), 1.0f, 5, 0));
    // Taunt and stun both end in CS_GET_UP, which returns to idle after its pass.
    add(Row(CS_TAUNT, TauntEnter, TauntUpdate, move, Key(9000 + k), 1.0f, 5, 0));
    // The stun time is 240 ticks less 120 times the aggression share. At full aggression (255)
    // that is 120 ticks, and the cap is 240.
    add(Row(CS_STUNNED, StunEnter, StunUpdate, move, Key(9300 + k), 1.0f, 5, 0));
    add(Row(CS_GET_UP, nullptr, ExitWhenAnimDone, move, Key(9400 + k), 1.0f, 5, 0));
    // KnockBackEnter adds to any timer already running, and KnockBackUpdate caps the total at 105
    // ticks.
    add(Row(CS_KNOCKED_BACK, KnockBackEnter, KnockBackUpdate, move, Key(9100 + k), 1.0f, 5, 0));
    // Burning and frozen share the key 9200 + k. Burning deals damage each tick until its timer
    // runs out. Freezing kills the creature when its timer runs out.
    add(Row(CS_BURNING, BurnEnter, BurnUpdate, move, Key(9200 + k), 1.0f, 5, 0));
    add(Row(CS_FROZEN, FreezeEnter, FreezeUpdate, move, Key(9200 + k), 1.0f, 5, 0));
    // Shocked reuses FreezeEnter, so it gains 20 aggression and a timer. ExitWhenAnimDone never
    // reads that timer and leaves on the pass alone.
    add(Row(CS_SHOCKED, FreezeEnter, ExitWhenAnimDone, move, Key(9230 + k), 1.0f, 5, 0));
    // The flinch rows use the walking movement row in every medium. The other rows of this table
    // use the medium's own row.
    add(Row(CS_FLINCH_1, nullptr, ChaseWhenAnimDone, MOVE_ROW_WALKING, Sel(SelectAnim<ACT_FLINCH_1, M>), 1.0f, 5, 0));
    add(Row(CS_FLINCH_2, nullptr, ChaseWhenAnimDone, MOVE_ROW_WALKING, Sel(SelectAnim<ACT_FLINCH_2, M>), 1.0f, 5, 0));
    if (M == MEDIUM_GROUND) {
        // Only the ground table has the carried states, which use the carried movement row. The
        // carried attack plays at twice normal speed.
        add(Row(CS_CARRIED_MOVING, nullptr, CarriedUpdate, MOVE_ROW_CARRIED, Sel(SelectAnim<ACT_IDLE, M>), 1.0f, 5,
                ROW_CARRIED));
        add(Row(CS_CARRIED_STILL, nullptr, CarriedUpdate, MOVE_ROW_CARRIED, Sel(SelectAnim<ACT_RUN, M>), 1.0f, 5,
                ROW_CARRIED));
        add(Row(CS_CARRIED_ATTACK, nullptr, CarriedUpdate, MOVE_ROW_CARRIED, Sel(SelectAnim<ACT_MELEE, M>), 2.0f, 5,
                ROW_CARRIED));
    }
    // The end row sits right after the last added row, so lookups stop there and never reach the
    // unused slots.
    rows[static_cast<size_t>(n)] = END_ROW;
    return rows;
}

// These are built at compile time, and each node keeps a pointer into its array through data().
constexpr auto kGroundRows = MediumRows<MEDIUM_GROUND>();
constexpr auto kAirRows = MediumRows<MEDIUM_AIR>();
constexpr auto kWaterRows = MediumRows<MEDIUM_WATER>();

// Kind 0: the creature stays where it is; states 3-5 only choose the medium's idle animation.
template <int32_t M>
constexpr std::array<StateEntry, 4> StillRows()
{
    constexpr int32_t move = M == MEDIUM_GROUND ? MOVE_ROW_WALKING : M == MEDIUM_AIR ? MOVE_ROW_FLYING : MOVE_ROW_SWIMMING;
    // These rows have no enter or update routine, so nothing in them moves or turns the creature.
    return {Row(CS_WALK, nullptr, nullptr, move, Sel(SelectAnim<ACT_IDLE, M>), 1.0f, 5, ROW_HEAD_LOOKS),
            Row(CS_RUN, nullptr, nullptr, move, Sel(SelectAnim<ACT_IDLE, M>), 1.0f, 5, ROW_HEAD_LOOKS),
            Row(CS_RUN_2, nullptr, nullptr, move, Sel(SelectAnim<ACT_IDLE, M>), 1.0f, 5, ROW_HEAD_LOOKS), END_ROW};
}
// Each still node's parent is its medium table, whose parent is the base table. States other than
// these three come from those tables.
constexpr auto kStillGround = StillRows<MEDIUM_GROUND>();
constexpr auto kStillAir = StillRows<MEDIUM_AIR>();
constexpr auto kStillWater = StillRows<MEDIUM_WATER>();

// This has the same mapping as the move constant in MediumRows.
constexpr int32_t MoveRowOf(int32_t m)
{
    return m == MEDIUM_GROUND ? MOVE_ROW_WALKING : m == MEDIUM_AIR ? MOVE_ROW_FLYING : MOVE_ROW_SWIMMING;
}

// Kind 2: the stander faces and attacks from its spot in states 10 and 4.
template <int32_t M>
constexpr std::array<StateEntry, 3> StanderRows()
{
    // Both stander rows run StanderUpdate and choose the medium's idle animation.
    return {Row(CS_RUN, nullptr, StanderUpdate, MoveRowOf(M), Sel(SelectAnim<ACT_IDLE, M>), 1.0f, 5, ROW_HEAD_LOOKS),
            Row(CS_IDLE, nullptr, StanderUpdate, MoveRowOf(M), Sel(SelectAnim<ACT_IDLE, M>), 1.0f, 5, ROW_HEAD_LOOKS),
            END_ROW};
}
constexpr auto kStanderGround = StanderRows<MEDIUM_GROUND>();
constexpr auto kStanderAir = StanderRows<MEDIUM_AIR>();
constexpr auto kStanderWater = StanderRows<MEDIUM_WATER>();

// Kinds 3-5: one node for every medium, swimming (no gravity), with the water animations.
constexpr StateEntry kCruiserRows[] = {
    Row(CS_RUN, nullptr, CruiseUpdate, MOVE_ROW_SWIMMING, Sel(SelectAnim<ACT_RUN, MEDIUM_WATER>), 1.0f, 5, ROW_HEAD_LOOKS),
    Row(CS_RUN_2, nullptr, CruiseUpdate, MOVE_ROW_SWIMMING, Sel(SelectAnim<ACT_RUN, MEDIUM_WATER>), 1.0f, 5, ROW_HEAD_LOOKS),
    Row(CS_FLEE, DashEnter, DashUpdate, MOVE_ROW_SWIMMING, Sel(SelectAnim<ACT_RUN, MEDIUM_WATER>), 1.0f, 5, ROW_HEAD_LOOKS),
    Row(7, DashEnter, DashUpdate, MOVE_ROW_SWIMMING, Sel(SelectAnim<ACT_RUN, MEDIUM_WATER>), 1.0f, 5, ROW_HEAD_LOOKS),
    Row(CS_IDLE, HoverEnter, HoverUpdate, MOVE_ROW_SWIMMING, Sel(SelectAnim<ACT_IDLE, MEDIUM_WATER>), 1.0f, 5, ROW_HEAD_LOOKS),
    Row(16, nullptr, BiteRunUpdate, MOVE_ROW_SWIMMING, Sel(SelectAnim<ACT_ATTACK_15, MEDIUM_WATER>), 1.0f, 5, ROW_HEAD_LOOKS),
    Row(27, PassEnter, PassUpdate, MOVE_ROW_SWIMMING, Key(6020), 1.0f, 5, 0),
    END_ROW,
};

// Kind 6: the wanderer faces in 10 and circles in 4.
template <int32_t M>
constexpr std::array<StateEntry, 3> WandererRows()
{
    // Run circles with the run list, and idle faces with the idle list.
    return {Row(CS_RUN, nullptr, WanderUpdate, MoveRowOf(M), Sel(SelectAnim<ACT_RUN, M>), 1.0f, 5, ROW_HEAD_LOOKS),
            Row(CS_IDLE, nullptr, WanderFaceUpdate, MoveRowOf(M), Sel(SelectAnim<ACT_IDLE, M>), 1.0f, 5, ROW_HEAD_LOOKS),
            END_ROW};
}
constexpr auto kWandererGround = WandererRows<MEDIUM_GROUND>();
constexpr auto kWandererAir = WandererRows<MEDIUM_AIR>();
constexpr auto kWandererWater = WandererRows<MEDIUM_WATER>();

// Kind 7: the diving flyer cruises in 4 and dives in 14.
template <int32_t M>
constexpr std::array<StateEntry, 3> FlyerRows()
{
    // These rows lack ROW_HEAD_LOOKS. The dive plays the melee list.
    return {Row(CS_RUN, FlyerEnterCruise, FlyerUpdateCruise, MoveRowOf(M), Sel(SelectAnim<ACT_RUN, M>), 1.0f, 5, 0),
            Row(CS_ATTACK_FIRST, nullptr, FlyerUpdateDive, MoveRowOf(M), Sel(SelectAnim<ACT_MELEE, M>), 1.0f, 5, 0),
            END_ROW};
}
constexpr auto kFlyerGround = FlyerRows<MEDIUM_GROUND>();
constexpr auto kFlyerAir = FlyerRows<MEDIUM_AIR>();
constexpr auto kFlyerWater = FlyerRows<MEDIUM_WATER>();

} // namespace

// The base table has no parent, so every chain of nodes ends here.
const StateTable g_CreatureBaseTable = StateNode(nullptr, kBaseRows);
// Each medium table chains to the base table. Its own rows are looked at first, then the base
// rows.
const StateTable g_CreatureGroundTable = StateNode(&g_CreatureBaseTable, kGroundRows.data());
const StateTable g_CreatureAirTable = StateNode(&g_CreatureBaseTable, kAirRows.data());
const StateTable g_CreatureWaterTable = StateNode(&g_CreatureBaseTable, kWaterRows.data());

namespace {

const StateTable kStillGroundNode = StateNode(&g_CreatureGroundTable, kStillGround.data());
const StateTable kStillAirNode = StateNode(&g_CreatureAirTable, kStillAir.data());
const StateTable kStillWaterNode = StateNode(&g_CreatureWaterTable, kStillWater.data());

// Both routines are null. Only the still nodes' three rows distinguish this kind from the generic
// one.
const BehaviourKind kStill = {nullptr, nullptr, {&kStillGroundNode, &kStillAirNode, &kStillWaterNode}};
// This kind has no node of its own and uses the three medium tables directly, with
// CreatureAlertTick as its second routine.
const BehaviourKind kGeneric = {nullptr, CreatureAlertTick,
                                {&g_CreatureGroundTable, &g_CreatureAirTable, &g_CreatureWaterTable}};

const StateTable kStanderGroundNode = StateNode(&g_CreatureGroundTable, kStanderGround.data());
const StateTable kStanderAirNode = StateNode(&g_CreatureAirTable, kStanderAir.data());
const StateTable kStanderWaterNode = StateNode(&g_CreatureWaterTable, kStanderWater.data());
const BehaviourKind kStander = {StanderSelect, CreatureAlertTick,
                                {&kStanderGroundNode, &kStanderAirNode, &kStanderWaterNode}};

// One node serves all three media. Its parent is the water table, so states the cruiser lacks come
// from the water rows.
const StateTable kCruiserNode = StateNode(&g_CreatureWaterTable, kCruiserRows);
const BehaviourKind kCruiser = {CruiseSelect, CruiseFrame, {&kCruiserNode, &kCruiserNode, &kCruiserNode}};

const StateTable kWandererGroundNode = StateNode(&g_CreatureGroundTable, kWandererGround.data());
const StateTable kWandererAirNode = StateNode(&g_CreatureAirTable, kWandererAir.data());
const StateTable kWandererWaterNode = StateNode(&g_CreatureWaterTable, kWandererWater.data());
const BehaviourKind kWanderer = {WanderSelect, WanderFrame,
                                 {&kWandererGroundNode, &kWandererAirNode, &kWandererWaterNode}};

const StateTable kFlyerGroundNode = StateNode(&g_CreatureGroundTable, kFlyerGround.data());
const StateTable kFlyerAirNode = StateNode(&g_CreatureAirTable, kFlyerAir.data());
const StateTable kFlyerWaterNode = StateNode(&g_CreatureWaterTable, kFlyerWater.data());
const BehaviourKind kFlyer = {FlyerSelect, FlyerFrame, {&kFlyerGroundNode, &kFlyerAirNode, &kFlyerWaterNode}};

} // namespace

// Kinds 2 to 7 are the stander, the cruisers (three variants of one), the wanderer and the
// diving flyer.
const BehaviourKind* const g_BehaviourKinds[BEHAVIOUR_KIND_COUNT] = {
    &kStill, &kGeneric, &kStander, &kCruiser, &kCruiser, &kCruiser, &kWanderer, &kFlyer,
};

// This returns null for an action or medium out of range. It also returns null where the action
// has no list in that medium, such as the dodges, fire death, floating and sunk in air and water.
const ChooseAnimRow* CreatureAnimList(int32_t action, int32_t medium)
{
    if (action < 0 || action >= ACT_COUNT || medium < 0 || medium >= MEDIUM_COUNT) return nullptr;
    return kActions[action].lists[medium];
}

// This returns 0 for an action out of range, so the caller gets no animation bits.
int32_t CreatureActionMask(int32_t action)
{
    return action >= 0 && action < ACT_COUNT ? kActions[action].mask : 0;
}
