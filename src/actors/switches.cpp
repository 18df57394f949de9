// switches.cpp -- toggle switches (class 10), two-state devices (class 6) and the required-item
// gate that stands before a player operates an object that needs a key item.
#include "actors/worldobjects.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "multiplayer/multiplayer.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/views.h"
#include "render/effects.h"
#include "render/simplebatch.h"

namespace {

// Switch attributes.
constexpr int32_t SW_FLAGS = 20;
// Byte offsets into the type attributes. The off and on animation keys are read as shorts. Each
// part offset is followed by its skin byte at offset + 1, which SwitchDraw reads as `at + 1`.
constexpr int32_t SW_ANIM_OFF = 32;
constexpr int32_t SW_PART_OFF = 34;
constexpr int32_t SW_ANIM_ON = 40;
constexpr int32_t SW_PART_ON = 46;
// Bits of the flags byte at SW_FLAGS. SW_SOLID makes SwitchInit set ACTOR_COLLIDES.
// SW_HIDE_AFTER_ON hides the switch once its on animation has looped, or at once when it enters
// the on state outside a running world.
constexpr uint8_t SW_SOLID = 0x1;
constexpr uint8_t SW_HIDE_AFTER_ON = 0x2;
// Device attributes.
constexpr int32_t DEV_FLAGS = 20;
// DEV_REARM is read as a float of ticks. The two trigger bytes are read as signed: -1 turns that
// side's trigger off, and any other value T fires the side's event at T/127 of its animation.
constexpr int32_t DEV_REARM = 24;
constexpr int32_t DEV_TRIGGER_FIRST = 28;
constexpr int32_t DEV_TRIGGER_SECOND = 29;
// DEV_REARMS lets state 0 start a re-arm timer that returns the device to state 1.
// DEV_NOT_NETWORKED keeps DevicePostLoad from registering the device in a net session.
constexpr uint8_t DEV_REARMS = 0x1;
constexpr uint8_t DEV_NOT_NETWORKED = 0x2;
// The gate's attributes (both classes).
constexpr int32_t GATE_ITEM = 42;
constexpr int32_t GATE_MESSAGE = 44;
constexpr float GATE_MESSAGE_SECONDS = 4.0f;

// Switch types with their own handling. After load, TYPE_REPLAYS_ON and TYPE_ROULETTE clear
// ACTOR_START_AT_END. TYPE_GOES_AWAY moves to state 2 after its on pass, and it is hidden outright
// when it loads already on.
constexpr int32_t TYPE_REPLAYS_ON = 1611;
constexpr int32_t TYPE_GOES_AWAY = 1612;
constexpr int32_t TYPE_ROULETTE = 1614;
constexpr float GONE_TICKS = 30.0f;

// Instance event bits fired on entering each switch state and each device state, and the object
// event numbers a device side fires at most once per entry.
constexpr uint32_t SWITCH_OFF_BITS = 0x200000;
constexpr uint32_t SWITCH_ON_BITS = 0x80000;
constexpr uint32_t DEVICE_FIRST_BITS = 0x4000;
constexpr uint32_t DEVICE_SECOND_BITS = 0x8000;
constexpr int32_t DEVICE_FIRST_EVENT = 6;
constexpr int32_t DEVICE_SECOND_EVENT = 7;
// Scales a signed trigger byte to a share of the animation's keys. For example, T = 64 on a 40-key
// animation gives 64 × 40 / 127 ≈ 20.2.
constexpr float TRIGGER_UNIT = 0.007874016f;   // 1/127

// The switch's part of the class area, found through AreaOf with the Switch tag. Dev below does
// the same for devices.
SwitchArea* Sw(ActorAI* ai)
{
    return AreaOf(ai, ClassAreaTag::Switch, &ClassArea::sw);
}

DeviceArea* Dev(ActorAI* ai)
{
    return AreaOf(ai, ClassAreaTag::Device, &ClassArea::device);
}

// Called on entering the switch's on state and on entering either device state.
void RemoveDecals(ActorRecord* object)
{
    RemoveDecalsOfOwner(&g_RenderEffects, object);
}

// ---- Switches -----------------------------------------------------------------------------------
int32_t SwitchAnimOff(ActorRecord* object, ActorAI*)
{
    // Selector routine of the off row. It returns the off key and also sets the switch active when
    // there is a key, or clears ACTOR_ACTIVE when the key is 0.
    const int32_t key = AttrShort(object->header.attributes, SW_ANIM_OFF);
    if (key != 0) object->flags |= ACTOR_ACTIVE;
    else object->flags &= ~ACTOR_ACTIVE;
    return key;
}

int32_t SwitchAnimOn(ActorRecord* object, ActorAI*)
{
    // Selector routine of the on row. With no on key, the switch is hidden rather than marked
    // active.
    const int32_t key = AttrShort(object->header.attributes, SW_ANIM_ON);
    if (key != 0) object->flags |= ACTOR_ACTIVE;
    else ObjectHide(object);
    return key;
}

void SwitchEnterOff(ActorRecord* object, ActorAI* ai)
{
    // Off is recorded as persistent bit 0.
    SetPersistentBit(object, 0);
    FireInstanceEvents(object, SWITCH_OFF_BITS, nullptr);
    // Clearing HandOverDone lets the next on-entry of a roulette hand over to a player again.
    Sw(ai)->HandOverDone = 0;
}

void SwitchEnterOn(ActorRecord* object, ActorAI* ai)
{
    SwitchArea* s = Sw(ai);
    // A change made on this machine (g_NetChangedHere, set by DeviceRaiseTouchActivation) is sent
    // through the entry registered in SwitchPostLoad. The flag is then cleared, so the change is
    // sent once.
    if (g_NetSessionOpen && g_NetChangedHere) {
        WorldObjectSetState(s->Entry, 1);
        g_NetChangedHere = 0;
    }
    SetPersistentBit(object, 1);
    FireInstanceEvents(object, SWITCH_ON_BITS, nullptr);
    RemoveDecals(object);
    // In a running world the on animation plays out. Otherwise the switch is set to start at the
    // end of that animation, may be hidden by SW_HIDE_AFTER_ON, and leaves play if it has no on
    // key.
    if (WorldRunning()) return;
    object->flags |= ACTOR_START_AT_END;
    const TypeAttributes* a = object->header.attributes;
    if (AttrByte(a, SW_FLAGS) & SW_HIDE_AFTER_ON) ObjectHide(object);
    if (AttrShort(a, SW_ANIM_ON) == 0) object->flags &= ~ACTOR_IN_PLAY;
}

// The roulette's chosen player: the first active player whose control record is marked chosen.
PlayerRecord* PlayersChosen()
{
    // The players array is checked for null before indexing. A player is chosen only when its
    // control record's chosen field is exactly 1 and it is in the active list.
    for (int32_t i = 0; g_Players.players && i < g_Players.count; ++i) {
        PlayerRecord* p = &g_Players.players[i];
        if (p->control && p->control->chosen == 1 && ListContains(&g_Players.active, p)) return p;
    }
    return nullptr;
}

void SwitchUpdateOn(ActorRecord* object, ActorAI* ai)
{
    SwitchArea* s = Sw(ai);
    // A roulette hands over only while PreviousState differs from State and before HandOverDone is
    // set. If no player is chosen, nothing is marked.
    if (object->typeId == TYPE_ROULETTE && ai->PreviousState != ai->State && s->HandOverDone == 0) {
        if (PlayerRecord* p = PlayersChosen()) {
            // The player's mark moves from chosen to picked, and rouletteDone is set on the
            // players' record.
            p->control->chosen = 0;
            p->control->picked = 1;
            g_Players.rouletteDone = 1;
            s->HandOverDone = 1;
        }
    }
    // The rest waits for a completed pass of the on animation. Then SW_HIDE_AFTER_ON hides the
    // switch, a nonzero AutoReset returns it to off, and otherwise a go-away type moves to state
    // 2.
    if (ai->LoopCount == 0) return;
    if (AttrByte(object->header.attributes, SW_FLAGS) & SW_HIDE_AFTER_ON) ObjectHide(object);
    if (s->AutoReset != 0) ActorSetState(object, ai, 0);
    else if (object->typeId == TYPE_GOES_AWAY) ActorSetState(object, ai, 2);
}

void SwitchEnterGone(ActorRecord*, ActorAI* ai)
{
    // The gone state draws through FadeDraw instead of SwitchDraw. SwitchUpdateGone hides the
    // object once it has spent GONE_TICKS in the state.
    ai->Draw = FadeDraw;
}

void SwitchUpdateGone(ActorRecord* object, ActorAI* ai)
{
    if (ai->TimeInState >= GONE_TICKS) ObjectHide(object);
}

void SwitchDraw(ActorRecord* object, ActorAI* ai, void* context)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    // State 0 draws the off part and skin; states 1 and 2 draw the on ones. Both bytes are read as
    // signed.
    const int32_t at = ai->State == 0 ? SW_PART_OFF : SW_PART_ON;
    const TypeAttributes* a = object->header.attributes;
    c->part = static_cast<int8_t>(AttrByte(a, at));
    c->skin = c->shadowSkin = static_cast<int8_t>(AttrByte(a, at + 1));
    // A skin outside 0..31 (a byte of 0xFF reads -1) gives an empty mask, and nothing is drawn.
    // Skin 3 gives mask 8.
    ai->SkinMask = c->skin >= 0 && c->skin < 32 ? 1u << c->skin : 0u;
    if (!ai->SkinMask) return;
    if (c->drawShadow) ActorDrawShadow(object, ai, c);
    // The model is queued only when a pose exists, with the light set chosen by this frame's
    // parity.
    if (c->drawModel && object->pose)
        QueueSimpGeometry(c->geometry, object->pose, 1, &object->lightSets[g_FrameParity & 1], nullptr, c->skin, ai->Team);
}

// Rows 0 off, 1 on and 2 gone; key -1 on the gone row means no animation. The ids ascend from 0,
// so StateNode marks the node direct.
constexpr StateEntry kSwitchRows[] = {
    {0, SwitchEnterOff, nullptr, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(SwitchAnimOff), 1.0f, 0, 0},
    {1, SwitchEnterOn, SwitchUpdateOn, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(SwitchAnimOn), 1.0f, 0, 0},
    {2, SwitchEnterGone, SwitchUpdateGone, WORLD_OBJECT_MOVEMENT, RoutineFieldKey(-1), 1.0f, 0, 0},
    StateRowsEnd(),
};
const StateTable kSwitchTable = StateNode(nullptr, kSwitchRows);

void SwitchInit(ActorRecord* object, ActorAI* ai)
{
    // Every switch shares this one constant chain. Update goes through RunRowUpdate for the rows'
    // RowUpdate routines.
    ai->StateChain = &kSwitchTable;
    ai->Update = RunRowUpdate;
    ai->Draw = SwitchDraw;
    *Sw(ai) = SwitchArea{};
    if (AttrByte(object->header.attributes, SW_FLAGS) & SW_SOLID) object->flags |= ACTOR_COLLIDES;
    else object->flags &= ~ACTOR_COLLIDES;
}

void SwitchPostLoad(ActorRecord* object, ActorAI* ai)
{
    // The persistent bit picks the state after load: set means on, clear means off.
    if (PersistentBit(object)) {
        ActorSetState(object, ai, 1);
        if (object->typeId == TYPE_REPLAYS_ON || object->typeId == TYPE_ROULETTE) object->flags &= ~ACTOR_START_AT_END;
        if (object->typeId == TYPE_GOES_AWAY) ObjectHide(object);
    } else {
        ActorSetState(object, ai, 0);
    }
    // Entry is registered only in a net session. SwitchEnterOn passes it to WorldObjectSetState.
    if (g_NetSessionOpen) Sw(ai)->Entry = WorldObjectRegister(&object->header, ai, CLASS_SWITCH);
}

// ---- Devices --------------------------------------------------------------------------------------
struct DeviceSide {
    // What differs between the two device states: the persistent bit each writes, its instance
    // bits, its object event, and the attribute offset of its trigger byte.
    int32_t persistent;
    uint32_t instanceBits;
    int32_t event;
    int32_t triggerAt;
};
// Index 0 serves state 0 and writes persistent 1; index 1 serves state 1 and writes 0.
// DevicePostLoad maps the bit back the same way.
constexpr DeviceSide kSides[2] = {
    {1, DEVICE_FIRST_BITS, DEVICE_FIRST_EVENT, DEV_TRIGGER_FIRST},
    {0, DEVICE_SECOND_BITS, DEVICE_SECOND_EVENT, DEV_TRIGGER_SECOND},
};

void DeviceEnter(ActorRecord* object, ActorAI* ai, const DeviceSide& side)
{
    DeviceArea* d = Dev(ai);
    // Fired is cleared on each entry, so the side's event can fire once during this visit.
    d->Fired = 0;
    SetPersistentBit(object, side.persistent);
    FireInstanceEvents(object, side.instanceBits, nullptr);
    // Only entering state 0 clears the re-arm timer, and in a session it also sends state 0
    // through the entry.
    if (side.persistent) {
        d->RearmTimer = 0.0f;
        if (g_NetSessionOpen) WorldObjectSetState(d->Entry, 0);
    }
    RemoveDecals(object);
    // Outside a running world the event fires at once, and Fired stops DeviceUpdate from firing it
    // again.
    if (!WorldRunning()) {
        FireObjectEvent(object, side.event);
        d->Fired = 1;
        object->flags |= ACTOR_START_AT_END;
    }
}

// Whether the state's trigger point has come: a one-animation model at once; else the state's
// animation must be the one playing and requested, and either have finished a pass (not while
// blending) or have played T/127 of its keys.
bool DeviceTriggerReached(ActorRecord* object, ActorAI* ai, int32_t t)
{
    if (object->animationCount == 1) return true;
    const AnimPlayer* p = &object->player;
    // AnimIndex is read as an unsigned byte, so -1 compares as 255.
    const int32_t index = static_cast<uint8_t>(ai->AnimIndex);
    if (p->currentIndex != index || p->requestedIndex != index) return false;
    const bool blending = (object->flags & ACTOR_BLENDING) != 0;
    if (ai->LoopCount > 0 && !blending) return true;
    // While blending, an animation of two keys or fewer takes its time from the blend player
    // instead.
    const AnimPlayer* timed = blending && p->keyCount <= 2 ? &object->blendPlayer : p;
    return timed->time >= static_cast<float>(t) * TRIGGER_UNIT * static_cast<float>(timed->keyCount);
}

void DeviceUpdate(ActorRecord* object, ActorAI* ai, const DeviceSide& side)
{
    DeviceArea* d = Dev(ai);
    // The trigger byte is sign-extended, so 0xFF gives -1 and turns this side's trigger off.
    const int32_t t = static_cast<int8_t>(AttrByte(object->header.attributes, side.triggerAt));
    // The event fires once per entry: it marks the region group, and again would change nothing.
    if (t != -1 && !d->Fired && DeviceTriggerReached(object, ai, t)) {
        d->Fired = 1;
        FireObjectEvent(object, side.event);
        // Once the trigger passes, the side's persistent bit is written again.
        SetPersistentBit(object, side.persistent);
    }
}

// Each row routine binds its side's record to the shared enter and update code.
void DeviceEnterFirst(ActorRecord* object, ActorAI* ai) { DeviceEnter(object, ai, kSides[0]); }
void DeviceEnterSecond(ActorRecord* object, ActorAI* ai) { DeviceEnter(object, ai, kSides[1]); }

void DeviceUpdateFirst(ActorRecord* object, ActorAI* ai)
{
    DeviceUpdate(object, ai, kSides[0]);
    const TypeAttributes* a = object->header.attributes;
    // The re-arm time starts once the animation has looped, unless a timer already runs: one that
    // a peer announced runs on from its own start (its age taken off), and raising it back to the
    // full time here would announce it again to that peer, and so on every frame.
    const float rearm = AttrFloat(a, DEV_REARM);
    if ((AttrByte(a, DEV_FLAGS) & DEV_REARMS) && ai->LoopCount > 0 && Dev(ai)->RearmTimer == 0.0f && rearm != 0.0f)
        DeviceSetRearmTimer(object, rearm);
    const float timer = Dev(ai)->RearmTimer;
    // A running timer is measured against TimeInState, which DeviceSetRearmTimer zeroes when a
    // timer starts from none. For example, a re-arm of 90 returns the device to state 1 after 90
    // ticks.
    if (timer != 0.0f && ai->TimeInState >= timer) ActorSetState(object, ai, 1);
}

void DeviceUpdateSecond(ActorRecord* object, ActorAI* ai) { DeviceUpdate(object, ai, kSides[1]); }

// Two rows with fixed animation keys. The ids 0 and 1 ascend, so the node is direct.
constexpr StateEntry kDeviceRows[] = {
    {0, DeviceEnterFirst, DeviceUpdateFirst, WORLD_OBJECT_MOVEMENT, RoutineFieldKey(21010), 1.0f, 0, 0},
    {1, DeviceEnterSecond, DeviceUpdateSecond, WORLD_OBJECT_MOVEMENT, RoutineFieldKey(21020), 1.0f, 0, 0},
    StateRowsEnd(),
};
const StateTable kDeviceTable = StateNode(nullptr, kDeviceRows);

void DeviceInit(ActorRecord*, ActorAI* ai)
{
    // Devices set no Draw routine here.
    ai->StateChain = &kDeviceTable;
    ai->Update = RunRowUpdate;
    *Dev(ai) = DeviceArea{};
}

void DevicePostLoad(ActorRecord* object, ActorAI* ai)
{
    // Persistent bit 1 restores state 0 and bit 0 restores state 1, matching kSides.
    ActorSetState(object, ai, PersistentBit(object) ? 0 : 1);
    // Registration needs a session and a clear DEV_NOT_NETWORKED flag; otherwise Entry keeps its
    // reset value.
    if (g_NetSessionOpen && !(AttrByte(object->header.attributes, DEV_FLAGS) & DEV_NOT_NETWORKED))
        Dev(ai)->Entry = WorldObjectRegister(&object->header, ai, CLASS_DEVICE);
}

bool IsDevice(const ActorRecord* object)
{
    // The public device routines below use this check to return early for anything that is not a
    // device.
    return object && object->header.attributes && object->header.attributes->objectClass == CLASS_DEVICE;
}

} // namespace

// Class operation records: init, then post-load.
const ObjectClassOps g_SwitchClass = {SwitchInit, SwitchPostLoad};
const ObjectClassOps g_DeviceClass = {DeviceInit, DevicePostLoad};

void DeviceSetRearmTimer(ActorRecord* device, float ticks)
{
    if (!IsDevice(device)) return;
    ActorAI* ai = &device->ai;
    DeviceArea* d = Dev(ai);
    // A nonzero time no longer than the running timer is ignored, so a timer can only grow.
    // Passing 0 always clears it.
    if (ticks != 0.0f && ticks <= d->RearmTimer) return;
    // A timer started from none restarts the state clock, so it counts from now. Raising a running
    // timer keeps the time already spent.
    if (d->RearmTimer == 0.0f) ai->TimeInState = 0.0f;
    d->RearmTimer = ticks;
    // The timer is sent to peers in milliseconds through the world-object entry.
    if (g_NetSessionOpen) WorldObjectSetState(d->Entry, static_cast<int32_t>(static_cast<double>(ticks) * TICKS_TO_MILLISECONDS));
}

int32_t DeviceRearmTicks(ActorRecord* device)
{
    // Returns -1 for a non-device or a device not in state 0, 0 when no timer runs, and otherwise
    // the milliseconds left, at least 1. For example, with 90 of 90 ticks spent it returns 1, not
    // 0.
    if (!IsDevice(device) || device->ai.State != 0) return -1;
    const float timer = Dev(&device->ai)->RearmTimer;
    if (timer == 0.0f) return 0;
    const double left = static_cast<double>(timer - device->ai.TimeInState) * TICKS_TO_MILLISECONDS;
    return left < 1.0 ? 1 : static_cast<int32_t>(left);
}

void DeviceRaiseTouchActivation(ActorRecord* /*device*/)
{
    // Marks the next switch on-entry as made here. The device argument is not read.
    if (g_NetSessionOpen) g_NetChangedHere = 1;
}

// ---- The required-item gate -------------------------------------------------------------------
int32_t ObjectCheckRequiredItem(ActorRecord* object, ObjectHeader* activator)
{
    const TypeAttributes* a = object->header.attributes;
    const int32_t item = AttrShort(a, GATE_ITEM);
    // Returns 1 (allowed) when no item is required, the object is not in state 0, or the activator
    // is missing or not an actor.
    if (item == 0 || object->ai.State != 0 || !activator || activator->objectClass != OBJECT_ACTOR) return 1;
    ActorRecord* actor = reinterpret_cast<ActorRecord*>(activator);
    // Only player actors are gated.
    if (!(actor->flags & ACTOR_PLAYER)) return 1;
    PlayerRecord* player = static_cast<PlayerRecord*>(actor->ai.Owner);
    // The player comes from the actor's owner, or else from its body.
    if (!player) player = PlayerOfBody(activator);
    if (player && PlayerItemCount(player, item) != 0) {
        // Holding at least one of the item passes the gate, and PlayerUseItem is called on it.
        PlayerUseItem(player, item);
        return 1;
    }
    const int32_t message = AttrShort(a, GATE_MESSAGE);
    // The message row must lie in 1..LEVEL_MESSAGE_ROWS-1. With no player or view, the built-in
    // view shows it.
    if (message > 0 && message < LEVEL_MESSAGE_ROWS) {
        ViewRecord* view = player && player->view ? player->view : &g_Views.builtIn;
        // Keyed by the object, so that a repeated refusal replaces its line.
        ViewShowMessageKeyed(&g_Views, view, LevelMessageText(message), static_cast<int32_t>(object->serial >> 10),
                             GATE_MESSAGE_SECONDS);
        // Speech plays only for a nonzero id. A refusal returns 0 whether or not a message was
        // shown.
        if (const int32_t speech = LevelMessageSpeech(message)) SpeechPlay(speech);
    }
    return 0;
}
