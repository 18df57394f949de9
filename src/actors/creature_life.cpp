// creature_life.cpp -- the two ends of a creature's life: dormant, delayed wake and wake, the
// puppet states, the death chooser and the dying, fading and charring states; and the animation
// selectors that turn a creature's per-action masks into keys of its medium.
#include <algorithm>
#include <cstring>

#include "actors/actorlog.h"
#include "actors/creatures.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "input/input.h"

namespace {

// Runs the states at the start and end of a creature's life and chooses their animations. A
// dormant creature goes to wake, or a delay state counts down to it; wake plays the wake key, then
// runs. Puppet states follow the buttons of the first of three controllers with a button held.
// Death picks an animation by region and hit kind, the dying state leaves a corpse that drops
// items and then fades or is removed, and charring ends in a burst. CreatureChoose and
// CreatureChooseIfAny map an action and a medium to a key through the creature's mask, and
// CreatureRemove is the common exit that deactivates the object.
constexpr int32_t TYPE_PUPPET_WAKE_A = 505;
constexpr int32_t TYPE_PUPPET_WAKE_B = 901;
constexpr int32_t FIRST_PUPPET_CONTROLLER = 1;   // controllers 2, 3 and 4 drive the puppet
constexpr int32_t PUPPET_CONTROLLERS = 3;
constexpr float CORPSE_TICKS = 90.0f;
constexpr float FLATTEN_TICKS = 30.0f;
constexpr float FLATTEN_RATE = 0.01f;
constexpr float CHAR_TICKS = 150.0f;
constexpr float CHAR_BURN = 75.0f;
constexpr int32_t BURST_EFFECT = 23;
constexpr uint32_t FADE_REGION_TRIGGER = 128;     // the region is left
constexpr uint32_t DEATH_EVENT_BITS = 1;

// Maps button bits to keys 11300 to 11312 and ends at the -1 row; PuppetAnim adds 100 per
// controller, so the second controller's keys start at 11400.
constexpr ChooseAnimRow kPuppetButtons[] = {
    {0x800, 11300}, {0x400, 11301}, {0x200, 11302},  {0x100, 11303},  {0x8, 11304},
    {0x4, 11305},   {0x2, 11306},   {0x1, 11307},    {0x20, 11308},   {0x10, 11309},
    {0x2000, 11310}, {0x8000, 11311}, {0x4000, 11312}, {-1, 0},
};

bool IsCreatureObject(const ActorRecord* object)
{
    return object->header.attributes && object->header.attributes->objectClass == CLASS_CREATURE;
}

int32_t WakeKey(const ActorRecord* object)
{
    return static_cast<int32_t>(AttrWord(object->header.attributes, CR_WAKE_KEY));
}

// Types 505 and 901 wake only with one of five keys.
bool RestrictedWakeKey(int32_t key)
{
    // Accepts exactly 11030, 11040, 11050, 11060 and 11070.
    return key >= 11030 && key <= 11070 && key % 10 == 0;
}

bool HasRestrictedWake(const ActorRecord* object)
{
    return object->typeId == TYPE_PUPPET_WAKE_A || object->typeId == TYPE_PUPPET_WAKE_B;
}

// Starts an animation by key at once; 0 when the model lacks it.
int32_t StartAnimNow(ActorRecord* object, ActorAI* ai, int32_t key)
{
    const int32_t index = AnimFindByKey(object, key, -1);
    if (index < 0 || index >= 255) return 0;
    ai->AnimKey = static_cast<int16_t>(key);
    ai->AnimIndex = static_cast<int8_t>(index);
    // Clears the done flag and the loop count, so DyingUpdate waits for a full loop of the new
    // animation.
    ai->Flags &= ~AI_ANIM_DONE;
    ai->LoopCount = 0;
    return 1;
}

bool OneOfFive(int32_t key, int32_t first)
{
    // Matches first, first+5, and so on up to first+20: for 7020 that is 7020, 7025, 7030, 7035
    // and 7040.
    return key >= first && key <= first + 20 && (key - first) % 5 == 0;
}

} // namespace

// ---- Choosing ---------------------------------------------------------------------------------------
int32_t CreatureChoose(ActorRecord* object, ActorAI* ai, int32_t action, int32_t medium)
{
    const ChooseAnimRow* list = CreatureAnimList(action, medium);
    // Returns -1 when the action has no list in this medium.
    if (!list) return -1;
    return ActorChooseAnim(object, ai, list, CreatureMaskOf(object, CreatureActionMask(action)));
}

int32_t CreatureChooseIfAny(ActorRecord* object, ActorAI* ai, int32_t action, int32_t medium)
{
    const ChooseAnimRow* list = CreatureAnimList(action, medium);
    if (!list) return -1;
    const uint32_t mask = CreatureMaskOf(object, CreatureActionMask(action));
    bool any = false;
    // Walks to the -1 terminator looking for any row that shares a bit with the mask; without one
    // it returns -1 instead of letting ActorChooseAnim pick.
    for (const ChooseAnimRow* row = list; row->Mask != -1; ++row) any = any || (static_cast<uint32_t>(row->Mask) & mask);
    if (!any) return -1;
    const int32_t key = ActorChooseAnim(object, ai, list, mask);
    // A chosen key that the model lacks also gives -1, so callers can fall back to another action.
    return AnimFindByKey(object, key, -1) >= 0 ? key : -1;
}

int32_t IdleAnimFirstMedium(ActorRecord* object, ActorAI* ai)
{
    int32_t medium = MEDIUM_GROUND;
    // Takes the first medium whose kind byte is non-zero, and ground when none is.
    for (int32_t m = 0; m < MEDIUM_COUNT; ++m) {
        if (CreatureKindByte(object, m) != 0) {
            medium = m;
            break;
        }
    }
    return CreatureChoose(object, ai, ACT_IDLE, medium);
}

template <int32_t Medium>
int32_t ComboAnim(ActorRecord* object, ActorAI* ai)
{
    WeightedTable table;
    ClearWeightedTable(&table);
    for (int32_t action : {ACT_MELEE, ACT_ATTACK_15, ACT_ATTACK_17}) {
        // On ground, each attack must also be allowed by its own mask; the air and water versions
        // add all three.
        if (Medium == MEDIUM_GROUND && !CreatureCanDo(object, CreatureActionMask(action), MEDIUM_GROUND)) continue;
        AddWeightedEntry(&table, CreatureChoose(object, ai, action, Medium), 10);
    }
    const int32_t key = PickFromWeightedTable(&table);
    // An empty table falls back to melee in the same medium.
    return key == -1 ? CreatureChoose(object, ai, ACT_MELEE, Medium) : key;
}
template int32_t ComboAnim<MEDIUM_GROUND>(ActorRecord*, ActorAI*);
template int32_t ComboAnim<MEDIUM_AIR>(ActorRecord*, ActorAI*);
template int32_t ComboAnim<MEDIUM_WATER>(ActorRecord*, ActorAI*);

// ---- Wake ---------------------------------------------------------------------------------------------
void DormantUpdate(ActorRecord* object, ActorAI* ai)
{
    // Non-creatures and creatures with CF_STAYS_DORMANT stay dormant for as long as this runs.
    if (!IsCreatureObject(object) || (CreatureFlags(object) & CF_STAYS_DORMANT)) return;
    ActorSetState(object, ai, CS_WAKE);
}

int32_t DormantAnim(ActorRecord* object, ActorAI* ai)
{
    const int32_t key = WakeKey(object);
    // A restricted type whose key is outside the five shows ground idle while dormant.
    if (HasRestrictedWake(object) && !RestrictedWakeKey(key)) return CreatureChoose(object, ai, ACT_IDLE, MEDIUM_GROUND);
    return key;
}

void DelayUpdate(ActorRecord* object, ActorAI* ai)
{
    ai->StateTimer = std::max(0.0f, ai->StateTimer - g_FrameTicks);
    if (ai->StateTimer <= 0.0f) ActorSetState(object, ai, CS_WAKE);
}

int32_t WakeAnim(ActorRecord* object, ActorAI* ai)
{
    const int32_t key = WakeKey(object);
    // Without a wake key the creature wakes into the idle of its first medium.
    if (key == 0) return IdleAnimFirstMedium(object, ai);
    // Restricted types wake with the key one above their dormant key: 11041 after 11040.
    if (HasRestrictedWake(object) && RestrictedWakeKey(key)) return key + 1;
    return key;
}

void WakeEnter(ActorRecord* object, ActorAI* /*ai*/)
{
    const int32_t sound = AttrShort(object->header.attributes, CR_WAKE_SOUND);
    if (sound == 0) return;
    const float* p = object->header.position;
    SoundPlayAt(sound, p[0], p[1], p[2], nullptr, ObjectSoundOwner(&object->header));
}

void WakeUpdate(ActorRecord* object, ActorAI* ai)
{
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 0, 1);
    ActorTurnToward(object, ai, CreatureTurnRate(object, ai), pursuit.Aim.YawDelta);
    // Waits for the first loop of the wake animation; with no wake key it goes to run at once.
    if (WakeKey(object) != 0 && ai->LoopCount == 0) return;
    ActorSetState(object, ai, CS_RUN);
}

// ---- Puppet -----------------------------------------------------------------------------------------
namespace {

// The first of the puppet's controllers with a button held, or -1.
int32_t PuppetController()
{
    for (int32_t i = 0; i < PUPPET_CONTROLLERS; ++i) {
        if (g_ControllerStates[FIRST_PUPPET_CONTROLLER + i].buttons != 0) return i;
    }
    return -1;
}

} // namespace

void PuppetWait(ActorRecord* object, ActorAI* ai)
{
    if (PuppetController() >= 0) ActorSetState(object, ai, CS_PUPPET);
}

int32_t PuppetAnim(ActorRecord* object, ActorAI* ai)
{
    const int32_t c = PuppetController();
    if (c < 0) return CreatureChoose(object, ai, ACT_IDLE, MEDIUM_GROUND);
    const uint32_t buttons = g_ControllerStates[FIRST_PUPPET_CONTROLLER + c].buttons;
    // The second and third controllers shift the chosen key by 100 and 200.
    return ActorChooseAnim(object, ai, kPuppetButtons, buttons) + 100 * c;
}

void PuppetUpdate(ActorRecord* object, ActorAI* ai)
{
    // After one loop it goes back to waiting, which starts the puppet state again while a button
    // is still held.
    if (ai->LoopCount > 0) ActorSetState(object, ai, CS_PUPPET_WAIT);
}

// ---- Death ------------------------------------------------------------------------------------------
int32_t DeathAnim(ActorRecord* object, ActorAI* ai)
{
    if (!IsCreatureObject(object)) return 0;
    const int32_t medium = CreatureMedium(ai);
    const RegionInfo* info = object->header.region ? RegionInfoOf(&g_WorldState, object->header.region) : nullptr;
    // In a region with these flags a fire death is tried first, always from the ground list.
    if (info && ((info->groupFlags & 0x400000) || (info->kindByte82 & 0xC0))) {
        const int32_t fire = CreatureChooseIfAny(object, ai, ACT_FIRE_DEATH, MEDIUM_GROUND);
        if (fire >= 0) return fire;
    }
    // Hit kinds cascade: blast falls back to gory and gory to ordinary, and the kind that actually
    // played is written back into Flags; a blast with neither a blast nor a gory death leaves
    // HIT_ORDINARY.
    uint32_t kind = ai->Flags & AI_HIT_KINDS;
    int32_t key = -1;
    if (kind & (HIT_BLAST | HIT_BLAST_GORY)) {
        key = CreatureChooseIfAny(object, ai, ACT_BLAST_DEATH, medium);
        if (key < 0) kind = HIT_ORDINARY_GORY;
    }
    if (key < 0 && (kind & HIT_ORDINARY_GORY)) {
        key = CreatureChooseIfAny(object, ai, ACT_GORY_DEATH, medium);
        if (key < 0) kind = HIT_ORDINARY;
    }
    if (key < 0) {
        // The running death after a walk or run of the medium (keys 2000-2024, 2100.., 2200..).
        const int32_t moving = 2000 + 100 * medium;
        if (ai->AnimKey >= moving && ai->AnimKey <= moving + 24)
            key = CreatureChooseIfAny(object, ai, ACT_RUNNING_DEATH, medium);
        if (key < 0) key = CreatureChoose(object, ai, ACT_DEATH, medium);
    }
    ai->Flags = (ai->Flags & ~AI_HIT_KINDS) | (kind & AI_HIT_KINDS);
    return key;
}

int32_t DeathVariantAnim(ActorRecord* object, ActorAI* ai)
{
    return CreatureVariantKey(object, ai->State);
}

void CreatureMarkDead(ActorRecord* object, ActorAI* /*ai*/)
{
    // Spawned objects set no persistent bit and fire no death events.
    if (object->flags & ACTOR_SPAWNED) return;
    if (!(CreatureFlags(object) & CF_NO_PERSISTENT_BIT)) SetInstanceBit(&g_WorldState, object, 1);
    FireInstanceEvents(object, DEATH_EVENT_BITS, nullptr);
}

void CreatureRemove(ActorRecord* object, ActorAI* ai)
{
    // Only active objects are removed, so a second call returns here.
    if (!(object->flags & ACTOR_ACTIVE)) return;
    object->flags &= ~(ACTOR_IN_PLAY | ACTOR_ACTIVE);
    HolderLetGo(object);
    ActorLogDeactivate(object);
    ActorStopLoopSound(object, ai);
    // A spawned object is released only after it has been let go, logged and silenced.
    if (object->flags & ACTOR_SPAWNED) ActorRelease(object);
}

void CreatureBurst(ActorRecord* object, ActorAI* ai)
{
    // Once: a second hit in the same frame finds no damage routine and an inactive object.
    ai->TakeDamage = nullptr;
    if (!(object->flags & ACTOR_ACTIVE)) return;
    const float* p = object->header.position;
    SpawnEffectAtObject(&object->header, BURST_EFFECT, p[0], p[1], p[2], 0);
    CountCreatureKill();
    CreatureMarkDead(object, ai);
    CreatureRemove(object, ai);
}

void DyingEnter(ActorRecord* object, ActorAI* ai)
{
    ai->Health = 0;
    ai->AnimState = STATE_NONE;
    object->flags |= ACTOR_ROOT_MOTION;
    const int32_t cls = object->header.attributes ? object->header.attributes->objectClass : -1;
    // Only creatures and turrets in the gory-to-last dying states are corpses from entry; the rest
    // become corpses in DyingUpdate.
    if ((cls == CLASS_CREATURE || cls == CLASS_TURRET) && ai->State >= CS_DYING_GORY && ai->State <= CS_DYING_LAST)
        ai->Flags |= AI_CORPSE;
    CreatureMarkDead(object, ai);
}

void DyingUpdate(ActorRecord* object, ActorAI* ai)
{
    // A death in water floats after its pass and sinks once on the ground; a model without the
    // floating or sunk animation goes on as any other corpse.
    if (CreatureMedium(ai) == MEDIUM_WATER) {
        if (OneOfFive(ai->AnimKey, 7020)) {
            // Floats only once the first pass of the death animation has looped.
            if (ai->LoopCount == 0) return;
            if (StartAnimNow(object, ai, CreatureChoose(object, ai, ACT_FLOATING, MEDIUM_GROUND))) return;
        } else if (OneOfFive(ai->AnimKey, 7021)) {
            if (!ObjectIsOnGround(&object->header)) return;
            if (StartAnimNow(object, ai, CreatureChoose(object, ai, ACT_SUNK, MEDIUM_GROUND))) return;
        }
    }
    // TimeInState is held at 0 until the death animation's first loop ends, so the 90-tick corpse
    // wait counts from there.
    if (ai->LoopCount == 0) {
        ai->TimeInState = 0.0f;
        return;
    }
    if (ai->State == CS_DYING_GORY) {
        // A gory death moves on to its second state instead of becoming a corpse here.
        ActorSetState(object, ai, CS_DYING_GORY_2);
        return;
    }
    ai->Flags |= AI_CORPSE;
    object->flags &= ~(ACTOR_LIVE_BODY | ACTOR_ROOT_MOTION);
    // Runs each tick once the corpse stage is reached, passing AI_ITEMS_DROPPED with both drop
    // masks.
    ActorDropItems(object, ai, AI_ITEMS_DROPPED, AttrWord(object->header.attributes, CR_DROP_MASK),
                   AttrWord(object->header.attributes, CR_DROP_MASK_2));
    if (ai->TimeInState >= CORPSE_TICKS) ActorSetState(object, ai, CS_FADING);
    // Creatures with CF_CORPSE_REMOVED are removed at once instead of fading.
    if (CreatureFlags(object) & CF_CORPSE_REMOVED) CreatureRemove(object, ai);
}

// ---- Fading -----------------------------------------------------------------------------------------
void FadeEnter(ActorRecord* object, ActorAI* ai)
{
    ai->Draw = FadeDraw;
    ai->Flags |= AI_CORPSE;
    object->effectsMask = 0;
    object->flags &= ~(ACTOR_COLLIDES | ACTOR_LIVE_BODY);
    ActorStopLoopSound(object, ai);
    // Fires the region trigger for the region the corpse occupies.
    FireRegionEvents(object->header.region, FADE_REGION_TRIGGER, &object->header);
}

void FadeUpdate(ActorRecord* object, ActorAI* ai)
{
    ai->BurnTime = 0.0f;
    object->effectsMask &= ~EFFECT_BURNING;
    ActorStopLoopSound(object, ai);
    const bool done = ai->TimeInState >= FLATTEN_TICKS;
    // The rate ramps from 0 to 1% per update over 30 ticks of TimeInState, reaching 0.5% at 15
    // ticks; it widens x and z, shrinks y, and the object is removed once 30 ticks are reached.
    const float f = done ? FLATTEN_RATE : ai->TimeInState / FLATTEN_TICKS * FLATTEN_RATE;
    object->scale[0] *= 1.0f + f;
    object->scale[2] *= 1.0f + f;
    object->scale[1] *= 1.0f - f;
    if (done) CreatureRemove(object, ai);
}

// ---- Charring ---------------------------------------------------------------------------------------
void CharEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    // Burning lasts 75 ticks, and the loop sound stops once BurnTime reaches zero; the burst comes
    // at 150 ticks in the state.
    ai->BurnTime = CHAR_BURN;
    ai->Draw = FlyerDrawCharring;
}

void CharUpdate(ActorRecord* object, ActorAI* ai)
{
    if (ai->BurnTime <= 0.0f) ActorStopLoopSound(object, ai);
    // CreatureBurst clears TakeDamage and removes the object, so the burst happens only once.
    if (ai->TimeInState >= CHAR_TICKS) CreatureBurst(object, ai);
}
