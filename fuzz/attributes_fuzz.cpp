// attributes_fuzz.cpp -- fuzz target: a class byte and a 156-byte "intelligence" record (shorter
// inputs are zero-filled; four more bytes are the region group's flags) build an actor's AI
// through ActorAIInit and its class init and start, on a level of one region; then the actor
// switches through its class's states (or a small state chain), takes hits, meets the level
// events of its class and ticks at three frame lengths; a creature (class 1) runs its own class
// with its states, hits and noises, with a foe to aim at and to meet in its moves. Health always fits its 8.8 form and is never taken below 0 by
// a hit on a world object, and the switches keep the record consistent. A class-7 record of type
// word 1613 stands as the arena totem (type 1613): its time limit, the count sent at the
// player and its quota (+84, +88, +90) come from the record; it takes no damage and its two
// meters stay within 0..100.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "actors/particles.h"
#include "actors/actors.h"
#include "base/framestate.h"
#include "base/math.h"
#include "fuzz_support.h"
#include "game/gamestate.h"
#include "render/draw2d.h"
#include "world/movement.h"
#include "world/world.h"

namespace {

constexpr uint32_t RECORD_SIZE = sizeof(TypeAttributes);
constexpr int16_t TOTEM_TYPE = 1613;

void RaiseLoop(ActorRecord*, ActorAI* ai)
{
    ai->Flags |= AI_ANIM_DONE;
}
void Back(ActorRecord* object, ActorAI* ai)
{
    if (ai->LoopCount > 1) ActorSetState(object, ai, 1);
}
int32_t SelectByState(ActorRecord*, ActorAI* ai)
{
    return ai->State == 3 ? -1 : 100 + ai->State;
}
const int16_t kKeys[] = {100, 10, 200, 0, 300, 5, -1};

constexpr StateEntry kRows[] = {
    {1, nullptr, Back, nullptr, RoutineFieldKey(0), 1.0f, 5, 0},
    {2, RaiseLoop, Back, nullptr, RoutineFieldKey(100), -1.0f, 5, ROW_STOPS | ROW_FORCE_ANIM},
    {3, nullptr, Back, nullptr, RoutineFieldRoutine(SelectByState), 2.5f, 0, ROW_OWN_SPEED},
    {4, nullptr, nullptr, nullptr, RoutineFieldKeyList(kKeys), 0.5f, 2, 0},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
constexpr StateTable kChain = {nullptr, kRows};

struct FuzzLevel {
    CollisionVertex vertices[3];
    CollisionRegion region;
    RegionInfo info;
};

int32_t Hurt(ActorRecord*, ActorAI* ai, DamageRecord* damage)
{
    ai->Health -= damage->Amount;
    return 1;
}

// A creature runs its own class: started, then switched through its states, ticked, hit with
// every kind of hit and handed noises; its behaviour kinds and medium stay in their tables, its
// health between 0 and its start, and the row in force is the state's.
void CreatureRun(ActorRecord* actor, const uint8_t* extra)
{
    ActorAI& ai = actor->ai;
    if (const ObjectClassOps* ops = g_ObjectClasses[CLASS_CREATURE]; ops && ops->start) ops->start(actor, &ai);
    static const int32_t kStates[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                      20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 41,
                                      42, 43, 44, 45, 46, 49, 50, 51, 52, 53, 55, 58, 60, 61};
    static const uint32_t kHits[] = {HIT_ORDINARY, HIT_ORDINARY_GORY, HIT_BLAST, HIT_BLAST_GORY, HIT_FIRE};
    static const float kTicks[] = {1.0f, 0.39f, 1.875f};
    ParticleSlot particle{};
    particle.header.objectClass = OBJECT_PARTICLE;
    uint8_t part[112] = {};
    part[101] = extra[0];
    // A foe to aim at, bite and be met by the creature's moves: the attack, dash and dive states
    // reach their hits through the after-move routine.
    static ActorRecord foe;
    foe = ActorRecord{};
    foe.header.objectClass = OBJECT_ACTOR;
    foe.header.region = actor->header.region;
    foe.header.position[0] = 50.0f + static_cast<float>(extra[2] % 64);
    foe.header.position[2] = 50.0f;
    foe.ai.Health = foe.ai.MaxHealth = 100 * 256;
    foe.ai.TakeDamage = Hurt;
    CollisionResult met;
    CollisionResultReset(&met);
    met.object = &foe.header;
    for (int32_t i = 0; i < 32; ++i) {
        const int32_t pick = (extra[1 + i % 3] + i * 7) % static_cast<int32_t>(std::size(kStates));
        if (ai.StateChain) {
            const int32_t result = ActorSetState(actor, &ai, kStates[pick]);
            FuzzCheck(result == 0 || result == 1);
        }
        // The behaviour kind's chain may change under a running state (its medium or kind chain
        // is put in front each frame): the row in force keeps the state's id.
        if (ai.CurrentRow) FuzzCheck(ai.CurrentRow->Id == ai.State);
        if (ai.classArea.tag == ClassAreaTag::Creature) {
            for (int8_t kind : ai.classArea.creature.KindPerMedium) FuzzCheck(kind >= 0 && kind < 8);
            FuzzCheck(ai.classArea.creature.Medium >= 0 && ai.classArea.creature.Medium < 3);
        }
        if (extra[3] & (1u << (i % 8))) ai.Target = ai.PerceivedTarget = &foe.header;
        g_FrameTicks = kTicks[i % 3];
        ActorTick(actor, &ai);
        if (ai.AfterMove && (i & 2)) ai.AfterMove(actor, &ai, &met);
        for (const float p : actor->header.position) FuzzCheck(std::isfinite(p));
        for (const float v : actor->velocity) FuzzCheck(std::isfinite(v));
        DamageRecord d;
        particle.header.typeIndex = static_cast<uint16_t>(extra[i % 4] + i);
        ObjectHeader* source = (i & 4) ? &particle.header : nullptr;
        DamageRecordFill(&d, source, (extra[i % 4] + 1) * 64, 25.6f, kHits[i % 5], (i & 8) ? part : nullptr);
        ActorDeliverDamage(actor, &ai, &d);
        if (ai.PartHit) ai.PartHit(actor, &ai, &particle);
        CreatureHearNoise(actor, &ai, actor->header.position, 1 + i % 4);
        FuzzCheck(ai.Health >= 0 && ai.Health <= ai.MaxHealth);
        if (!(actor->flags & ACTOR_ACTIVE)) break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    // The objects may draw and spawn effects: the drawing code reads the game's words, as the
    // game's one-time set-up hands them down.
    HandDownRenderHooks();
    const FuzzInput in = SplitChoice(data, size);
    std::vector<uint8_t> record(RECORD_SIZE + 4, 0);
    if (!in.bytes.empty()) std::memcpy(record.data(), in.bytes.data(), std::min(in.bytes.size(), record.size()));

    WorldContextReset();
    g_GameDataReady.store(1);
    CollisionInitClasses();
    static FuzzLevel level;
    level = FuzzLevel{};
    level.vertices[0] = CollisionVertex{0.0f, 0.0f, 0.0f, 240.0f};
    level.vertices[1] = CollisionVertex{0.0f, 0.0f, 300.0f, 240.0f};
    level.vertices[2] = CollisionVertex{300.0f, 0.0f, 0.0f, 240.0f};
    level.region.flags = static_cast<uint16_t>((in.choice & 0x40) ? REGION_LIQUID : 0);
    for (int32_t i = 0; i < 3; ++i) level.region.vertex[i] = &level.vertices[i];
    level.region.visibilityMask = 1;
    std::memcpy(&level.info.groupFlags, record.data() + RECORD_SIZE, 4);
    level.info.hazardInterval = 0.5f;
    level.info.hazardPoints = 3;
    level.info.liquidSurface = 40.0f;
    CollisionMesh mesh{&level.info, 1, level.vertices, 3, &level.region, 1, nullptr, 0};
    CollisionPublish(&mesh);
    g_WorldState.stage = STAGE_RUNNING;
    static const int32_t kDifficulties[] = {8, 16, 32, 0};
    g_GameState.settings.difficulty = kDifficulties[(in.choice >> 4) & 3];
    g_RandomState = in.choice;

    static TypeAttributes attributes;
    std::memcpy(&attributes, record.data(), RECORD_SIZE);
    attributes.objectClass = in.choice % OBJECT_CLASS_COUNT;
    static ActorRecord actor;
    actor = ActorRecord{};
    actor.header.objectClass = OBJECT_ACTOR;
    actor.header.attributes = &attributes;
    actor.header.region = &level.region;
    actor.header.position[0] = actor.header.position[2] = 50.0f;
    actor.flags = ACTOR_ACTIVE | ACTOR_COLLIDES | ((in.choice & 0x80) ? ACTOR_START_AT_END : 0);
    actor.groundQuat[3] = 1.0f;
    const bool totem = attributes.objectClass == CLASS_DESTRUCTIBLE && attributes.typeWord == TOTEM_TYPE;
    const int32_t savedMode = g_GameState.currentMode;
    if (totem) {
        actor.typeId = TOTEM_TYPE;
        g_GameState.currentMode = MODE_GAMEPLAY;
    }
    const ObjectClassOps* ops = g_ObjectClasses[attributes.objectClass];
    ActorAIInit(&actor, &actor.ai, ops);
    ActorAI& ai = actor.ai;
    FuzzCheck(ai.Health == ai.MaxHealth);
    FuzzCheck(ai.Health % 256 == 0);
    FuzzCheck(ai.State == STATE_NONE && ai.CurrentRow == nullptr);
    if (attributes.objectClass == CLASS_CREATURE) {
        CreatureRun(&actor, record.data() + RECORD_SIZE);
        WorldContextReset();
        g_FrameTicks = 1.0f;
        g_GameState.settings.difficulty = 16;
        return 0;
    }
    // The world object classes start as the level loader starts them, and keep their own
    // chain and tick.
    const bool worldObject = attributes.objectClass != CLASS_CREATURE && ai.StateChain != nullptr;
    if (worldObject && ops->start) {
        g_WorldState.stage = STAGE_STARTING;
        ops->start(&actor, &ai);
        g_WorldState.stage = STAGE_RUNNING;
    }
    if (!ai.StateChain) ai.StateChain = &kChain;
    if (!ai.TakeDamage && !worldObject) ai.TakeDamage = Hurt;
    if (!worldObject) ai.Update = RunRowUpdate;
    const LevelEventReactionPair* reactions = g_LevelEventReactions[attributes.objectClass];

    static const float kTicks[] = {1.0f, 0.39f, 1.875f};
    static const int32_t kIds[] = {0, 1, 2, 3, 4, 5, 62, 63, 64};
    for (int32_t i = 0; i < 24; ++i) {
        const int32_t id = kIds[(i * 7 + in.choice) % 9];
        const int32_t result = ActorSetState(&actor, &ai, id);
        FuzzCheck(result == 0 || result == 1);
        if (result == 1) FuzzCheck(ai.State == id && ai.CurrentRow && ai.CurrentRow->Id == id);
        if (ai.CurrentRow) FuzzCheck(StateTableFind(ai.StateChain, ai.State) == ai.CurrentRow);
        if (worldObject) {
            uint32_t word = 0;
            std::memcpy(&word, record.data() + 4 * (i % 39), 4);
            DamageRecord hit;
            const int32_t before = ai.Health;
            ActorDeliverDamage(&actor, &ai, DamageRecordFill(&hit, nullptr, static_cast<int32_t>(word & 0xFFFFF), 0.0f,
                                                            (i & 1) ? HIT_BLAST : HIT_ORDINARY, nullptr));
            // A hit never takes health below 0 (a stored negative health stays until one counts).
            FuzzCheck(ai.Health >= 0 || ai.Health == before);
            if (totem) FuzzCheck(ai.Health == before);
            const int32_t variant = 1 + (i + in.choice) % (LEVEL_EVENT_VARIANTS - 1);
            if (reactions && reactions[variant].current) {
                LevelEvent event{};
                event.kind = static_cast<uint8_t>(attributes.objectClass);
                event.variant = static_cast<uint8_t>(variant);
                event.value = static_cast<uint16_t>(word >> 16);
                reactions[variant].current(&actor, &ai, &event);
            }
        }
        g_FrameTicks = kTicks[i % 3];
        ActorTick(&actor, &ai);
        ActorUpdateMotion(&actor);
        FuzzCheck(ai.HazardTime >= 0.0f);
        for (const float p : actor.header.position) FuzzCheck(std::isfinite(p));
        if (totem) {
            const HudMeters& m = g_Draw2D.meters;
            FuzzCheck(m.primary.value >= 0 && m.primary.value <= 100);
            FuzzCheck(m.secondary.value >= 0 && m.secondary.value <= 100);
        }
    }
    if (totem) {
        g_TotemObjective = TotemObjective{};
        g_Draw2D.meters = HudMeters{};
        g_GameState.currentMode = savedMode;
    }
    WorldContextReset();
    g_FrameTicks = 1.0f;
    g_GameState.settings.difficulty = 16;
    return 0;
}
