// levelevents.cpp -- level events: matching a trigger against the events of an instance or a
// region group, link groups, timed events, and the dispatch of an event to the reaction of its
// target's object class.
#include <cstddef>
#include <cstring>

#include "audio/audio.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "player/views.h"
#include "text/text.h"
#include "world/world.h"

namespace {

// State bits of a level event: FIRED is set when an ungrouped event, or any event forced by
// FireLevelEventNow, is dispatched or given a timer; DONE is set once its trigger is marked
// finished; TRIGGERED is set whenever one of its low trigger bits arrives; COUNTED is set when a
// grouped event has taken its one step off the group counter.
constexpr uint8_t EVENT_FIRED = 0x10;
constexpr uint8_t EVENT_DONE = 0x20;
constexpr uint8_t EVENT_TRIGGERED = 0x40;
constexpr uint8_t EVENT_COUNTED = 0x80;
constexpr float MESSAGE_SECONDS = 4.0f;

// Set by LevelEventWatch and called first in DispatchLevelEvent with every event, so it also sees
// events that are then rejected for a bad kind, variant or slot.
LevelEventWatcher s_Watcher = nullptr;

// Faults of an event's fields, each reported once (a bit of the world's fault word).
enum EventFault : uint32_t {
    FAULT_KIND = 0x1,
    FAULT_VARIANT = 0x2,
    FAULT_TARGET = 0x4,
    FAULT_MESSAGE = 0x8,
    FAULT_GROUP = 0x10,
    FAULT_SLOT = 0x20,
};

// The fault bit stays set in w->eventFaults, so later faults of the same kind are silent even when
// their value differs; only the first value is printed.
void ReportFault(WorldState* w, EventFault fault, const char* what, int32_t value)
{
    if (w->eventFaults & fault) return;
    w->eventFaults |= fault;
    WorldReport("Level event: %s %d ignored", what, value);
}

// Timed delays, messages, cinemas and the skip of events whose persistent bit is already set all
// depend on this stage test.
bool Running(const WorldState* w)
{
    return w->stage == STAGE_RUNNING;
}

// The event's link group, or 0 for none or a group past the counters (reported once).
int32_t GroupOf(WorldState* w, const LevelEvent* e)
{
    // Group 0 means the event stands alone: it fires and finishes by itself and never touches a
    // counter.
    if (e->linkGroup == 0) return 0;
    // A group at or past the counter count is reported and then treated as group 0, so the event
    // behaves as ungrouped rather than indexing past the counters.
    if (e->linkGroup >= LinkGroupCounterCount(w)) {
        ReportFault(w, FAULT_GROUP, "link group", e->linkGroup);
        return 0;
    }
    return e->linkGroup;
}

// The event's target on the current level, or null (a target past the actors is reported once).
ActorRecord* TargetOf(WorldState* w, const LevelEvent* e)
{
    // A missing actor array reports the same fault as an index past actorCount, with the index as
    // the printed value.
    if (e->targetInstance >= w->actorCount || !w->levelActors) {
        ReportFault(w, FAULT_TARGET, "target instance", e->targetInstance);
        return nullptr;
    }
    return &w->levelActors[e->targetInstance];
}

// Runs fn on every event of a link group, instance events first.
template <typename Fn>
void ForEachInGroup(WorldState* w, int32_t group, Fn fn)
{
    // Instance events are visited before region events, so FireLinkGroup and FinishLinkGroup
    // dispatch in that order; a null list is skipped whatever its count.
    LevelEvent* lists[2] = {w->instanceEvents, w->regionEvents};
    const int32_t counts[2] = {w->instanceEventCount, w->regionEventCount};
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 0; i < counts[k] && lists[k]; ++i) {
            if (lists[k][i].linkGroup == group) fn(&lists[k][i]);
        }
    }
}

// Only creature events get a finish reaction. A copy is dispatched so the stored event keeps its
// variant and message: variant 2 reaches CreatureReactShow on the current level, and message 0
// shows no text. The copy keeps cinemaKey, so a key above 1 still starts a cinema while running.
void DispatchFinishCopy(WorldState* w, const LevelEvent* e)
{
    if (e->kind != CLASS_CREATURE) return;
    LevelEvent copy = *e;
    copy.variant = 2;
    copy.message = 0;
    DispatchLevelEvent(w, &copy);
}

// The events of a key in a sorted key table (key i belongs to event i): the first and the count.
int32_t KeyRange(const int32_t* keys, int32_t count, int32_t key, int32_t* first)
{
    *first = 0;
    while (*first < count && keys[*first] < key) ++*first;
    // first is the first index whose key is not below the key, and end then moves past the equal
    // keys. For keys {1,1,3,3,3,5} and key 3, first is 2, end is 5 and the count 3; for key 4,
    // first is 5 and the count 0.
    int32_t end = *first;
    while (end < count && keys[end] == key) ++end;
    return end - *first;
}

// A delayed event gets a timed slot only while running; in any other stage it is dispatched at
// once.
void StartOrDispatch(WorldState* w, LevelEvent* e)
{
    if (Running(w) && (e->state & EVENT_DELAYED)) StartTimedEvent(e);
    else DispatchLevelEvent(w, e);
}

// ---- Generic reactions ----------------------------------------------------------------------
void ReactSetState0(ActorRecord* target, ActorAI* ai, LevelEvent*) { ActorSetState(target, ai, 0); }
void ReactSetState1(ActorRecord* target, ActorAI* ai, LevelEvent*) { ActorSetState(target, ai, 1); }

void ReactSetBitOtherLevel(LevelEvent* e)
{
    SetInstanceBitOfLevel(&g_WorldState, e->levelSlot, e->targetInstance, 1);
}

void ReactClearBitOtherLevel(LevelEvent* e)
{
    SetInstanceBitOfLevel(&g_WorldState, e->levelSlot, e->targetInstance, 0);
}

void EventReactActivate(ActorRecord* target, ActorAI*, LevelEvent*)
{
    ActorAnimate(target);
    target->flags |= ACTOR_IN_PLAY | ACTOR_ACTIVE;
}

void EventReactDeactivate(ActorRecord* target, ActorAI*, LevelEvent*)
{
    target->flags &= ~(ACTOR_IN_PLAY | ACTOR_ACTIVE);
}

void EventReactSolid(ActorRecord* target, ActorAI*, LevelEvent*) { target->flags |= ACTOR_COLLIDES; }
void EventReactNotSolid(ActorRecord* target, ActorAI*, LevelEvent*) { target->flags &= ~ACTOR_COLLIDES; }

void EventReactCinema(ActorRecord* target, ActorAI*, LevelEvent* e)
{
    if (Running(&g_WorldState)) CinemaStartForEvent(target != nullptr ? &target->header : nullptr, e);
}

void EventReactCinemaOtherLevel(LevelEvent* e)
{
    if (Running(&g_WorldState)) CinemaStartForEvent(nullptr, e);
}

void EventReactSound(ActorRecord*, ActorAI*, LevelEvent* e) { SoundPlay(e->value); }
void EventReactSoundOtherLevel(LevelEvent* e) { SoundPlay(e->value); }

// Values below 256 go to MusicPlay; 256 and above go to SpeechPlay.
void EventReactSoundOrMusic(ActorRecord*, ActorAI*, LevelEvent* e)
{
    if (e->value < 256) MusicPlay(e->value);
    else SpeechPlay(e->value);
}

void EventReactMusicTrack(LevelEvent* e) { MusicPlay(e->value); }
void EventReactAmbient(ActorRecord*, ActorAI*, LevelEvent* e) { SoundSetAmbient(e->value); }
void EventReactAmbientOtherLevel(LevelEvent* e) { SoundSetAmbient(e->value); }
void Nothing(ActorRecord*, ActorAI*, LevelEvent*) {}

// A null member makes DispatchLevelEvent return without acting for that level case.
constexpr LevelEventReactionPair NONE = {nullptr, nullptr};

// Each table is indexed by variant. Entry 0 is NONE because variant 0 is rejected as a fault
// before the lookup. The first member acts on a target of the current level; the second, when
// present, acts for an event whose slot names another level, often by setting or clearing that
// level's instance bit.
const LevelEventReactionPair kCreature[LEVEL_EVENT_VARIANTS] = {
    NONE, {CreatureReactWake, nullptr}, {CreatureReactShow, nullptr}, {Nothing, nullptr}, {Nothing, nullptr},
    {EventReactCinema, EventReactCinemaOtherLevel}, {EventReactSound, EventReactSoundOtherLevel},
    {EventReactSoundOrMusic, EventReactMusicTrack}, {EventReactAmbient, EventReactAmbientOtherLevel}, NONE, NONE};
const LevelEventReactionPair kPlatform[LEVEL_EVENT_VARIANTS] = {
    NONE, {PlatformReactGo, nullptr}, {PlatformReactGoBack, nullptr}, {PlatformReactPark, ReactClearBitOtherLevel},
    {PlatformReactRun, ReactSetBitOtherLevel}, {PlatformReactShow, nullptr}, {PlatformReactRequestGo, nullptr},
    {PlatformReactRequestBack, nullptr}, {PlatformReactHide, nullptr}, NONE, NONE};
const LevelEventReactionPair kGenerator[LEVEL_EVENT_VARIANTS] = {
    NONE, {GeneratorReactEnable, ReactSetBitOtherLevel}, {GeneratorReactDisable, ReactClearBitOtherLevel},
    NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE};
const LevelEventReactionPair kTurret[LEVEL_EVENT_VARIANTS] = {
    NONE, {TurretReactWake, nullptr}, {TurretReactShow, nullptr}, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE};
const LevelEventReactionPair kDevice[LEVEL_EVENT_VARIANTS] = {
    NONE, {ReactSetState0, ReactSetBitOtherLevel}, {ReactSetState1, ReactClearBitOtherLevel},
    NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE};
const LevelEventReactionPair kDestructible[LEVEL_EVENT_VARIANTS] = {
    NONE, {DestructibleReactBreak, ReactSetBitOtherLevel}, {EventReactNotSolid, nullptr}, {EventReactSolid, nullptr},
    {EventReactDeactivate, nullptr}, {EventReactActivate, nullptr}, NONE, NONE, NONE, NONE, NONE};
const LevelEventReactionPair kProp[LEVEL_EVENT_VARIANTS] = {
    NONE, {PropReactPlay, nullptr}, {PropReactHide, ReactSetBitOtherLevel}, {PropReactShow, ReactClearBitOtherLevel},
    {EventReactCinema, EventReactCinemaOtherLevel}, {EventReactSound, EventReactSoundOtherLevel},
    {EventReactSoundOrMusic, EventReactMusicTrack}, {EventReactAmbient, EventReactAmbientOtherLevel},
    {PropReactSkin, nullptr}, NONE, NONE};
const LevelEventReactionPair kSwitch[LEVEL_EVENT_VARIANTS] = {
    NONE, {ReactSetState1, ReactSetBitOtherLevel}, {ReactSetState0, ReactClearBitOtherLevel},
    {EventReactCinema, EventReactCinemaOtherLevel}, {EventReactDeactivate, nullptr},
    {EventReactSound, EventReactSoundOtherLevel}, {EventReactSoundOrMusic, EventReactMusicTrack},
    {EventReactAmbient, EventReactAmbientOtherLevel}, {EventReactNotSolid, nullptr}, {EventReactSolid, nullptr},
    {EventReactActivate, nullptr}};

} // namespace

// Indexed by event kind. A null row makes DispatchLevelEvent return right after the watcher call,
// so such events show no message and start no cinema.
const LevelEventReactionPair* const g_LevelEventReactions[LEVEL_EVENT_KINDS] = {
    nullptr, kCreature, kPlatform, kGenerator, kTurret, nullptr, kDevice,
    kDestructible, nullptr, kProp, kSwitch, nullptr, nullptr};

void LevelEventWatch(LevelEventWatcher watcher)
{
    s_Watcher = watcher;
}

// ---- Firing -----------------------------------------------------------------------------------
void FireInstanceEvents(ActorRecord* actor, uint32_t bits, ObjectHeader* source)
{
    WorldState* w = &g_WorldState;
    // Spawned actors and pointers outside levelActors have no instance events: the key of an
    // instance event is the actor's index in that array.
    if (!actor || (actor->flags & ACTOR_SPAWNED) || !w->levelActors) return;
    if (actor < w->levelActors || actor >= w->levelActors + w->actorCount) return;
    int32_t first = 0;
    const int32_t n = KeyRange(w->instanceEventKeys, w->instanceEventCount, static_cast<int32_t>(actor - w->levelActors),
                               &first);
    // Fixed masks split the incoming bits into trigger bits and condition bits. The last argument
    // tells FireMatchingEvents which bits of an event's mask are conditions; instance and region
    // events use different masks.
    if (n > 0) FireMatchingEvents(w->instanceEvents + first, n, 0, bits & 0x3FC1FF, bits & 0x400000, 0x400000, source);
}

void FireRegionEvents(CollisionRegion* region, uint32_t bits, ObjectHeader* source)
{
    WorldState* w = &g_WorldState;
    if (!region) return;
    int32_t first = 0;
    // Region events are keyed by the region's group, so every region of one group shares the same
    // events.
    const int32_t n = KeyRange(w->regionEventKeys, w->regionEventCount, region->group, &first);
    if (n > 0) FireMatchingEvents(w->regionEvents + first, n, 0, bits & 0x7FF, bits & 0x3800, 0x3800, source);
}

void FireMatchingEvents(LevelEvent* events, int32_t count, uint32_t required, uint32_t lowBits, uint32_t conditionBits,
                        uint32_t conditionMask, ObjectHeader* source)
{
    WorldState* w = &g_WorldState;
    for (int32_t i = 0; i < count; ++i) {
        LevelEvent* e = &events[i];
        // Outside running play, an event whose persistent bit is set is passed over entirely,
        // neither marked nor fired.
        if (!Running(w) && TestEventBit(w, e->persistentBit)) continue;
        const uint32_t mask = e->triggerMask;
        const int32_t group = GroupOf(w, e);
        // 1: trigger marking.
        if (!(e->state & EVENT_DONE) && (lowBits & mask)) {
            e->state |= EVENT_TRIGGERED;
            if (group == 0) {
                e->state |= EVENT_DONE;
                DispatchFinishCopy(w, e);
            } else if (LinkGroupAllTriggered(group)) {
                FinishLinkGroup(group);
            }
        }
        // 2: match.
        if (required != 0 && !(required & mask)) continue;
        if (lowBits != 0 && !(lowBits & mask)) continue;
        // 3: a switch operated by someone without its item stays.
        if (e->levelSlot == w->currentLevelSlot && source && e->kind == CLASS_SWITCH && e->variant == 1) {
            ActorRecord* target = TargetOf(w, e);
            if (!target || !ObjectCheckRequiredItem(target, source)) continue;
        }
        // 4-5
        if ((mask & conditionMask) && !(conditionBits & mask & conditionMask)) continue;
        // A fired event fires again only with EVENT_MAY_REFIRE; LinksFixup clears that bit for
        // every grouped event.
        if ((e->state & EVENT_FIRED) && !(e->state & EVENT_MAY_REFIRE)) continue;
        // 6: firing.
        if (group == 0) {
            e->state |= EVENT_FIRED;
            SetEventBit(w, e->persistentBit, 1);
            StartOrDispatch(w, e);
        } else if (!(e->state & EVENT_COUNTED)) {
            SetEventBit(w, e->persistentBit, 1);
            e->state |= EVENT_COUNTED;
            DecrementLinkGroupCounter(w, group);
            if (LinkGroupCounterIsZero(w, group)) FireLinkGroup(group);
        }
    }
}

// Skips every match, condition and FIRED test; it is used for whole link groups.
void FireLevelEventNow(LevelEvent* e)
{
    WorldState* w = &g_WorldState;
    e->state |= EVENT_FIRED;
    SetEventBit(w, e->persistentBit, 1);
    StartOrDispatch(w, e);
}

void FinishLevelEvent(LevelEvent* e)
{
    e->state |= EVENT_DONE;
    DispatchFinishCopy(&g_WorldState, e);
}

// A group with no events counts as all triggered.
int32_t LinkGroupAllTriggered(int32_t group)
{
    bool all = true;
    ForEachInGroup(&g_WorldState, group, [&](LevelEvent* e) { all = all && (e->state & EVENT_TRIGGERED); });
    return all ? 1 : 0;
}

void FireLinkGroup(int32_t group)
{
    ForEachInGroup(&g_WorldState, group, [](LevelEvent* e) { FireLevelEventNow(e); });
}

void FinishLinkGroup(int32_t group)
{
    ForEachInGroup(&g_WorldState, group, [](LevelEvent* e) { FinishLevelEvent(e); });
}

// ---- Dispatch ---------------------------------------------------------------------------------
void DispatchLevelEvent(WorldState* w, LevelEvent* e)
{
    // The watcher runs even for events that the checks below reject.
    if (s_Watcher) s_Watcher(w, e);
    if (e->kind >= LEVEL_EVENT_KINDS) {
        ReportFault(w, FAULT_KIND, "kind", e->kind);
        return;
    }
    const LevelEventReactionPair* table = g_LevelEventReactions[e->kind];
    if (!table) return;
    // Messages and cinemas run before the variant check, so an event with a bad variant still
    // shows its text.
    if (Running(w)) {
        // Message 0 shows nothing. A negative message falls through both branches without a
        // report.
        if (e->message >= LEVEL_MESSAGE_ROWS) {
            ReportFault(w, FAULT_MESSAGE, "message", e->message);
        } else if (e->message > 0) {
            // The first view; the default view in split-screen play or without views.
            const bool split = g_GameState.settings.splitScreen != 0;
            // In split-screen play the built-in view gets the message; otherwise the first view
            // from ViewsFirst.
            ViewRecord* view = split ? &g_Views.builtIn : ViewsFirst(&g_Views);
            // The message is keyed by the level frame counter and lasts MESSAGE_SECONDS; speech
            // plays only when the row has a nonzero speech id.
            ViewShowMessageKeyed(&g_Views, view, LevelMessageText(e->message), static_cast<int32_t>(w->levelFrameCounter),
                                 MESSAGE_SECONDS);
            if (const int32_t speech = LevelMessageSpeech(e->message)) SpeechPlay(speech);
        }
        // cinemaKey values 0 and 1 start no cinema.
        if (e->cinemaKey > 1) CinemaStart(e->cinemaKey);
    }
    if (e->variant < 1 || e->variant >= LEVEL_EVENT_VARIANTS) {
        ReportFault(w, FAULT_VARIANT, "variant", e->variant);
        return;
    }
    const LevelEventReactionPair& pair = table[e->variant];
    // A current-level event needs a valid target. An event for another level needs a slot below
    // levelCount before its other-level reaction runs.
    if (e->levelSlot == w->currentLevelSlot) {
        if (!pair.current) return;
        if (ActorRecord* target = TargetOf(w, e)) pair.current(target, &target->ai, e);
    } else if (pair.other) {
        if (e->levelSlot >= w->levelCount) ReportFault(w, FAULT_SLOT, "level slot", e->levelSlot);
        else pair.other(e);
    }
}

// ---- Timed events -----------------------------------------------------------------------------
void TimedEventsInit(WorldState* w)
{
    // Both lists link slots through the same prev and next fields, so a slot is on only one list
    // at a time; every slot starts on the free list.
    ListInit(&w->activeTimedEvents, offsetof(TimedEventSlot, prev), offsetof(TimedEventSlot, next));
    ListInit(&w->freeTimedEvents, offsetof(TimedEventSlot, prev), offsetof(TimedEventSlot, next));
    for (TimedEventSlot& slot : w->timedEvents) {
        slot = TimedEventSlot{};
        ListPushTail(&w->freeTimedEvents, &slot);
    }
}

void StartTimedEvent(LevelEvent* e)
{
    WorldState* w = &g_WorldState;
    // A free slot is used first.
    TimedEventSlot* slot = static_cast<TimedEventSlot*>(w->freeTimedEvents.head);
    if (slot) {
        ListRemove(&w->freeTimedEvents, slot);
    } else {
        // Every slot waits: the oldest runs now and its slot is reused.
        slot = static_cast<TimedEventSlot*>(w->activeTimedEvents.tail);
        // With no slots at all the event is dropped.
        if (!slot) return;
        // New slots go to the head, so the tail holds the oldest start; that event is dispatched
        // at once, before the new one is stored.
        ListRemove(&w->activeTimedEvents, slot);
        LevelEvent* oldest = slot->event;
        slot->event = nullptr;
        if (oldest) DispatchLevelEvent(w, oldest);
    }
    slot->event = e;
    // The stored delay is converted and multiplied by 15, in the units that g_FrameTicks
    // subtracts: a delay of 2.0 waits 30.
    slot->delay = ShortFloatToFloat(e->delay) * 15.0f;
    ListPushHead(&w->activeTimedEvents, slot);
}

void AdvanceTimedEvents(WorldState* w)
{
    // Due events leave their slots before any runs, so that a reaction may start (or force)
    // timed events without breaking this walk.
    LevelEvent* due[TIMED_EVENT_SLOTS];
    int32_t dueCount = 0;
    TimedEventSlot* slot = static_cast<TimedEventSlot*>(w->activeTimedEvents.head);
    while (slot) {
        TimedEventSlot* next = slot->next;
        // A slot whose event has lost EVENT_DELAYED keeps its place without counting down.
        if (slot->event && (slot->event->state & EVENT_DELAYED)) {
            slot->delay -= g_FrameTicks;
            if (slot->delay <= 0.0f) {
                ListRemove(&w->activeTimedEvents, slot);
                due[dueCount++] = slot->event;
                slot->event = nullptr;
                slot->delay = 0.0f;
                ListPushTail(&w->freeTimedEvents, slot);
            }
        }
        slot = next;
    }
    // Dispatching after the walk also keeps the due order: head first, that is, the most recent
    // starts first.
    for (int32_t i = 0; i < dueCount; ++i) DispatchLevelEvent(w, due[i]);
}

const char* LevelMessageText(int32_t row)
{
    static_assert(LEVEL_MESSAGE_ROWS == LEVEL_TEXT_ROWS, "one row per level text");
    // Rows outside the table give an empty text instead of reading past it.
    return row >= 0 && row < LEVEL_MESSAGE_ROWS ? TextLevelTexts()[row].text : "";
}

int32_t LevelMessageSpeech(int32_t row)
{
    // Rows outside the table give speech 0, which DispatchLevelEvent treats as no speech.
    return row >= 0 && row < LEVEL_MESSAGE_ROWS ? TextLevelTexts()[row].speech : 0;
}
