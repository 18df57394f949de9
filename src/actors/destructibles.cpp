// destructibles.cpp -- destructible objects (class 7): crates, barrels and walls that take
// damage, break one of two ways with a sound, an effect and a drop, and stay broken.
#include "actors/particles.h"
#include "actors/worldobjects.h"
#include "audio/audio.h"
#include "base/math.h"
#include "multiplayer/multiplayer.h"
#include "render/effects.h"

namespace {

// Attribute offset of the flags word whose D_ bits below pick which damage hurts, which way the
// object breaks and whether it hides after breaking.
constexpr int32_t D_FLAGS = 20;
constexpr int32_t D_ANIM_WHOLE = 36;
constexpr uint32_t D_HURT_BY_HITS = 0x1;
constexpr uint32_t D_HURT_BY_BLASTS = 0x2;
constexpr uint32_t D_HIDE_AFTER_FIRST = 0x4;
constexpr uint32_t D_HIDE_AFTER_SECOND = 0x20;
constexpr uint32_t D_BREAKS_SECOND_WAY = 0x40;
// Key returned by the whole-state selector when the attribute word at offset 36 is 0.
constexpr int32_t WHOLE_ANIM_DEFAULT = 21300;
constexpr uint32_t BROKEN_BITS = 0x40000;
// Only objects of this type also get TotemInit after the usual setup.
constexpr int32_t TYPE_TOTEM = 1613;

// One way of breaking: its attributes and its once-bit of the drops.
struct BreakWay {
    int32_t state;
    int32_t anim;
    int32_t effect;
    int32_t sound;
    int32_t masks;
    uint32_t dropDone;
    uint32_t hideFlag;
};
// Index 0 is state 1 and index 1 is state 2. Each way reads its animation, effect, sound and two
// drop-mask words (masks and masks + 4) from its own attribute offsets.
constexpr BreakWay kWays[2] = {
    {1, 44, 48, 52, 56, 0x4, D_HIDE_AFTER_FIRST},
    {2, 64, 68, 72, 76, 0x8, D_HIDE_AFTER_SECOND},
};

DestructibleArea* Area(ActorAI* ai)
{
    return AreaOf(ai, ClassAreaTag::Destructible, &ClassArea::destructible);
}

// Example: an attribute word of 0 gives key 21300; any other value is returned unchanged.
int32_t DestructibleAnimWhole(ActorRecord* object, ActorAI*)
{
    const int32_t key = static_cast<int32_t>(AttrWord(object->header.attributes, D_ANIM_WHOLE));
    return key != 0 ? key : WHOLE_ANIM_DEFAULT;
}
int32_t DestructibleAnimBroken(ActorRecord* object, ActorAI*)
{
    return static_cast<int32_t>(AttrWord(object->header.attributes, kWays[0].anim));
}
int32_t DestructibleAnimBroken2(ActorRecord* object, ActorAI*)
{
    return static_cast<int32_t>(AttrWord(object->header.attributes, kWays[1].anim));
}

// Sound, effect and drops of a way, only while the world runs. In a network game every peer
// drops the same items: the main random state is taken from the object's x and put back.
void BreakOutcome(ActorRecord* object, ActorAI* ai, const BreakWay& way)
{
    const TypeAttributes* a = object->header.attributes;
    const float* p = object->header.position;
    const int32_t sound = static_cast<int32_t>(AttrWord(a, way.sound));
    if (sound != -1) SoundPlayAt(static_cast<int16_t>(sound), p[0], p[1], p[2], nullptr, 0);
    const int32_t effect = static_cast<int32_t>(AttrWord(a, way.effect));
    if (effect != -1) SpawnEffectAtObject(&object->header, effect, p[0], p[1], p[2], 0);
    // The random state is saved before seeding and restored after the drops. Example: an x of
    // 123.9 seeds 123, so every peer rolls the same drops and the main random sequence then
    // continues as before.
    const uint32_t saved = g_RandomState;
    if (g_NetSessionOpen) g_RandomState = static_cast<uint32_t>(static_cast<int32_t>(p[0]));
    ActorDropItems(object, ai, way.dropDone, AttrWord(a, way.masks), AttrWord(a, way.masks + 4));
    if (g_NetSessionOpen) g_RandomState = saved;
    RemoveDecalsOfOwner(&g_RenderEffects, object);
}

// Sets the persistent bit, which makes DestructiblePostLoad restore this state. Collision is
// cleared only when health is 0, so a break forced by DestructibleReactBreak with health left
// keeps the object solid.
void DestructibleEnterBroken(ActorRecord* object, ActorAI* ai)
{
    const BreakWay& way = kWays[0];
    SetPersistentBit(object, 1);
    FireInstanceEvents(object, BROKEN_BITS, nullptr);
    if (ai->Health == 0) object->flags &= ~ACTOR_COLLIDES;
    if (AttrWord(object->header.attributes, way.anim) == 0) ObjectHide(object);
    if (WorldRunning()) BreakOutcome(object, ai, way);
    if (g_NetSessionOpen) WorldObjectSetState(Area(ai)->Entry, way.state);
    // Outside a running world, no sound, effect or drop is played. The animation starts at its end
    // and the object leaves play.
    if (!WorldRunning()) {
        object->flags |= ACTOR_START_AT_END;
        object->flags &= ~ACTOR_IN_PLAY;
    }
}

// Unlike the first way, this clears collision unconditionally and leaves the persistent bit
// untouched.
void DestructibleEnterBroken2(ActorRecord* object, ActorAI* ai)
{
    const BreakWay& way = kWays[1];
    object->flags &= ~ACTOR_COLLIDES;
    FireInstanceEvents(object, BROKEN_BITS, nullptr);
    if (AttrWord(object->header.attributes, way.anim) == 0) ObjectHide(object);
    if (WorldRunning()) BreakOutcome(object, ai, way);
    if (g_NetSessionOpen) WorldObjectSetState(Area(ai)->Entry, way.state);
}

void UpdateBroken(ActorRecord* object, ActorAI* ai, const BreakWay& way)
{
    // Hides the object once LoopCount is above zero, but only when the way's hide flag is set in
    // the flags word.
    if (ai->LoopCount > 0 && (AttrWord(object->header.attributes, D_FLAGS) & way.hideFlag)) ObjectHide(object);
}
void DestructibleUpdateBroken(ActorRecord* object, ActorAI* ai) { UpdateBroken(object, ai, kWays[0]); }
void DestructibleUpdateBroken2(ActorRecord* object, ActorAI* ai) { UpdateBroken(object, ai, kWays[1]); }

constexpr StateEntry kRows[] = {
    {0, nullptr, nullptr, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(DestructibleAnimWhole), 1.0f, 0, 0},
    {1, DestructibleEnterBroken, DestructibleUpdateBroken, WORLD_OBJECT_MOVEMENT,
     RoutineFieldRoutine(DestructibleAnimBroken), 1.0f, 0, 0},
    {2, DestructibleEnterBroken2, DestructibleUpdateBroken2, WORLD_OBJECT_MOVEMENT,
     RoutineFieldRoutine(DestructibleAnimBroken2), 1.0f, 0, 0},
    StateRowsEnd(),
};
const StateTable kTable = StateNode(nullptr, kRows);

// Returns 1 when the damage counted and 0 when it was ignored. A blast hurts only with bit 0x2 and
// any other hit only with bit 0x1. In a network game, particles marked PARTICLE_NET_HIT are
// ignored.
int32_t DestructibleTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage)
{
    const uint32_t flags = AttrWord(object->header.attributes, D_FLAGS);
    const bool blast = (damage->HitFlags & HIT_BLAST) != 0;
    if (!(((flags & D_HURT_BY_HITS) && !blast) || ((flags & D_HURT_BY_BLASTS) && blast))) return 0;
    if (g_NetSessionOpen) {
        const ObjectHeader* source = damage->Source;
        if (source && source->objectClass == OBJECT_PARTICLE &&
            (reinterpret_cast<const ParticleSlot*>(source)->netBits & PARTICLE_NET_HIT))
            return 0;
    }
    if (g_NetConnectionBroken) return 0;
    if (ai->Health == 0) return 0;   // broken already: breaks once
    // The sum is taken in 64 bits and clamped at 0 so it cannot wrap. Example: health 30 and
    // damage 50 give -20, which is stored as 0, and the object breaks. With D_BREAKS_SECOND_WAY
    // set it enters state 2, otherwise state 1.
    const int64_t left = static_cast<int64_t>(ai->Health) - damage->Amount;
    ai->Health = left < 0 ? 0 : static_cast<int32_t>(left);
    if (ai->Health == 0) ActorSetState(object, ai, (flags & D_BREAKS_SECOND_WAY) ? 2 : 1);
    return 1;
}

void DestructibleInit(ActorRecord* object, ActorAI* ai)
{
    ai->StateChain = &kTable;
    ai->Update = RunRowUpdate;
    ai->TakeDamage = DestructibleTakeDamage;
    *Area(ai) = DestructibleArea{};
    if (object->typeId == TYPE_TOTEM) TotemInit(object, ai);
}

void DestructiblePostLoad(ActorRecord* object, ActorAI* ai)
{
    // An object saved as broken comes back in state 1. Otherwise it returns to the whole state and
    // is made solid again.
    if (PersistentBit(object)) {
        ActorSetState(object, ai, 1);
    } else {
        ActorSetState(object, ai, 0);
        object->flags |= ACTOR_COLLIDES;
    }
    if (g_NetSessionOpen) Area(ai)->Entry = WorldObjectRegister(&object->header, ai, CLASS_DESTRUCTIBLE);
}

} // namespace

const ObjectClassOps g_DestructibleClass = {DestructibleInit, DestructiblePostLoad};

// Breaks the first way whatever the health, and sets the persistent bit again so the break
// survives a reload.
void DestructibleReactBreak(ActorRecord* target, ActorAI* ai, LevelEvent*)
{
    ActorSetState(target, ai, 1);
    SetPersistentBit(target, 1);
}
