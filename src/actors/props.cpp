// props.cpp -- animated props (class 9): scenery that plays an animation, picks a new idle when
// a one-off animation ends, and is shown, hidden, replayed or reskinned by level events.
#include "actors/worldobjects.h"
#include "game/gamestate.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"

namespace {

// Props keep their current animation key in the class area, and the single state row plays
// whatever key PropAnimSelector reads from there. PropInit installs that row and sets the flags,
// shadow and drawing. PropPostLoad then loads the start key from the attributes, enters state 0
// and re-hides a prop whose persistent bit is set. Each tick PropUpdate swaps a finished one-off
// for an idle through PropPlayAnim. The level-event reactions share PropPlayAnim and record
// visibility in the persistent bit, which PostLoad reads back: 1 means hidden, 0 means shown.
constexpr int32_t P_START_KEY = 24;
constexpr int32_t ONE_OFF_FIRST = 4000;
constexpr int32_t ONE_OFF_LAST = 5024;
constexpr uint32_t PROP_FLAGS = 0x20000 | 0x1000000 | 0x2000000;
constexpr uint32_t AI_SHOWN_IN_CUT_SCENE = 0x200;
constexpr int32_t TYPE_ARENA_SHADOWLESS_A = 50;
constexpr int32_t TYPE_ARENA_SHADOWLESS_B = 1111;
constexpr int32_t TYPE_ALL_PARTS = 1107;
constexpr int32_t CUT_SCENE_ALL_PARTS = 111;
constexpr int32_t MODEL_PARTS = 2;

// The idle keys 1..5 a finished one-off animation chooses among.
constexpr ChooseAnimRow kIdleRows[] = {{1, 1}, {2, 2}, {4, 3}, {8, 4}, {16, 5}, {-1, 0}};

PropArea* Area(ActorAI* ai)
{
    return AreaOf(ai, ClassAreaTag::Prop, &ClassArea::prop);
}

int32_t PropAnimSelector(ActorRecord*, ActorAI* ai)
{
    return Area(ai)->AnimKey;
}

void PropUpdate(ActorRecord* object, ActorAI* ai)
{
    const int32_t playing = ai->AnimKey;
    // Only keys 4000 through 5024 inclusive count as one-offs, and a LoopCount above zero means
    // the animation has completed at least once. For example, key 4010 with LoopCount 1 is
    // replaced by an idle, while key 3 is never replaced.
    if (playing < ONE_OFF_FIRST || playing > ONE_OFF_LAST || ai->LoopCount == 0) return;
    PropPlayAnim(object, ai, ActorChooseAnim(object, ai, kIdleRows, 0xFFFFFFFFu));
}

void PropDrawAllParts(ActorRecord* object, ActorAI* ai, void* context)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    // MODEL_PARTS is 2, so part 0 and then part 1 are drawn through the same context, which is
    // left with part set to 1.
    for (int32_t part = 0; part < MODEL_PARTS; ++part) {
        c->part = part;
        ActorDrawPart(object, ai, c);
    }
}

constexpr StateEntry kRows[] = {
    {0, nullptr, PropUpdate, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(PropAnimSelector), 1.0f, 0, 0},
    StateRowsEnd(),
};
const StateTable kTable = StateNode(nullptr, kRows);

void PropInit(ActorRecord* object, ActorAI* ai)
{
    // With this table and RunRowUpdate, each tick runs the row's PropUpdate, and the row asks
    // PropAnimSelector for its animation.
    ai->StateChain = &kTable;
    ai->Update = RunRowUpdate;
    *Area(ai) = PropArea{};
    object->flags |= PROP_FLAGS;
    // The projected shadow is on except in split screen, and it is taken off again for the two
    // listed type ids in arena and team-arena network games.
    if (!g_GameState.settings.splitScreen) object->flags |= ACTOR_PROJECTED_SHADOW;
    if (g_NetSessionOpen && (g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA) &&
        (object->typeId == TYPE_ARENA_SHADOWLESS_A || object->typeId == TYPE_ARENA_SHADOWLESS_B))
        object->flags &= ~ACTOR_PROJECTED_SHADOW;
    // The draw is replaced only for type 1107, and only when cut-scene key 111 is current at init
    // time.
    if (object->typeId == TYPE_ALL_PARTS && CinemaCurrentKey() == CUT_SCENE_ALL_PARTS) ai->Draw = PropDrawAllParts;
}

void PropPostLoad(ActorRecord* object, ActorAI* ai)
{
    PropArea* p = Area(ai);
    // The start key is the attribute word at offset 24. It must be stored before ActorSetState so
    // that the row selects it.
    p->AnimKey = static_cast<int32_t>(AttrWord(object->header.attributes, P_START_KEY));
    ActorSetState(object, ai, 0);
    p->Spare[0] = p->Spare[1] = 1.0f;
    // PropReactHide sets this bit, so a prop hidden before a load stays hidden after it.
    if (PersistentBit(object)) ObjectHide(object);
}

} // namespace

const ObjectClassOps g_PropClass = {PropInit, PropPostLoad};

int32_t PropCurrentAnim(const ActorRecord* actor)
{
    // A null actor or an actor of another class gives 0.
    return actor && actor->ai.classArea.tag == ClassAreaTag::Prop ? actor->ai.classArea.prop.AnimKey : 0;
}

void PropPlayAnim(ActorRecord* object, ActorAI* ai, int32_t key)
{
    // Resetting LoopCount means a newly started one-off must complete a loop again before
    // PropUpdate replaces it.
    ai->AnimState = STATE_NONE;   // the row's animation is chosen again
    ai->LoopCount = 0;
    Area(ai)->AnimKey = key;
    AnimPlayByKey(object, key, 1);
    ActorAnimate(object);
}

void PropReactPlay(ActorRecord* target, ActorAI* ai, LevelEvent* event)
{
    // The event's value is used as the animation key.
    PropPlayAnim(target, ai, event->value);
    ObjectShow(target);
    ActorAnimate(target);
    SetPersistentBit(target, 0);
}

void PropReactHide(ActorRecord* target, ActorAI*, LevelEvent*)
{
    ObjectHide(target);
    SetPersistentBit(target, 1);
}

void PropReactShow(ActorRecord* target, ActorAI* ai, LevelEvent*)
{
    ObjectShow(target);
    if (CinemaCameraActive()) ai->Flags |= AI_SHOWN_IN_CUT_SCENE;
    ActorAnimate(target);
    SetPersistentBit(target, 0);
}

// The attribute record is shared: every prop of the entry changes skin.
void PropReactSkin(ActorRecord* target, ActorAI*, LevelEvent* event)
{
    TypeAttributes* a = target->header.attributes;
    if (!a) return;
    // Only the low 8 bits are kept. For example, a value of 0x1203 writes 3 to both bytes. An
    // entry with no attribute record is left unchanged.
    a->byte14 = a->byte16 = static_cast<uint8_t>(event->value & 0xFF);
}
