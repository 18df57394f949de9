// cinema.cpp -- the cut-scene player: starting cut-scenes by key or level event, loading the
// decoded record, the clock, the begin step (player saved, destination level loaded), the timed
// events, the span end (player restored) and the end, and the queries of the views.
#include "world/cinema.h"

#include <cstring>

#include "audio/audio.h"
#include "base/bytes.h"
#include "base/framestate.h"
#include "data/streaming.h"
#include "game/gamestate.h"
#include "menus/menus.h"
#include "pads/pads.h"
#include "player/player.h"
#include "player/views.h"
#include "world/world.h"

// The one cut-scene state that every function here reads and writes; CinemaReset zeroes it apart
// from the descriptor.
CinemaState g_CinemaState;
// While 0, RequestKey, CinemaStartOnce and CinemaStartForEvent set no request, so starting by key
// or by event does nothing.
int32_t g_CinemaEnabled = 1;

namespace {

// The same request flags are used for the descriptor table and for each cut-scene record.
constexpr uint32_t CINEMA_REQUEST_FLAGS = 19;
// Added to an anchor object's yaw in AnchorRefresh.
constexpr float HALF_PI = 1.5707963267948966f;

// When set, it is called with the public function's name and its key (or 0) before that function
// does anything else.
CinemaWatcher s_Watcher = nullptr;
// Together with s_Ticked, this makes CinemaTick run at most once for each value of g_FrameCounter.
// CinemaReset clears s_Ticked, so the first tick after a reset runs even on the same frame.
uint32_t s_LastTickFrame = 0;
bool s_Ticked = false;

// The descriptor table (entry 0 of the "Cinemas index"), read synchronously; null when it cannot
// be read. *count is the number of descriptors that both the table and the index hold.
CacheBlock* ReadDescriptors(int32_t* count)
{
    *count = 0;
    const WorldState* w = &g_WorldState;
    // Entry 0 of the index is the descriptor table and entries 1..n are the records, so the count
    // of cut-scenes is the table count minus one.
    const int32_t cinemas = TableCount(w->cinemasIndex.view) - 1;
    if (cinemas <= 0) return nullptr;
    uint32_t address = 0;
    uint32_t size = 0;
    if (!FileTableEntryChecked(w->cinemasIndex.view, w->cinemasIndexAddress, 0, &address, &size) || size < 8)
        return nullptr;
    CacheBlock* block = CacheRequest(address, size, CINEMA_REQUEST_FLAGS, nullptr, nullptr, "Cinema descriptors", 1);
    if (!block) return nullptr;
    if (!block->data || block->size < 8) {
        CacheRelease(block);
        return nullptr;
    }
    // The block has an 8-byte header with a stored count at offset 4. n is the smallest of three
    // values: what fits after the header, the stored count when it is not negative, and the index
    // count. For example, 5 that fit, a stored 3 and an index count of 4 give 3.
    int64_t n = (static_cast<int64_t>(block->size) - 8) / CINEMA_DESCRIPTOR_SIZE;
    const int32_t stored = ReadI32(block->data + 4);
    if (stored >= 0 && stored < n) n = stored;
    if (n > cinemas) n = cinemas;
    *count = static_cast<int32_t>(n);
    return block;
}

// Descriptor i starts at 8 + i * CINEMA_DESCRIPTOR_SIZE. The copy reads from the block without an
// alignment requirement, and there is no bounds check, so callers keep i below the count that
// ReadDescriptors returned.
CinemaDescriptor DescriptorAt(const CacheBlock* block, int32_t i)
{
    CinemaDescriptor d;
    std::memcpy(&d, block->data + 8 + static_cast<size_t>(i) * CINEMA_DESCRIPTOR_SIZE, sizeof d);
    return d;
}

PlayerRecord* FirstPlayer()
{
    return g_Players.count > 0 ? PlayersFirst(&g_Players) : nullptr;
}

// Sets the request for the last descriptor with the key; whether one had it.
bool RequestKey(int32_t key, int32_t* destination)
{
    *destination = -1;
    if (!g_CinemaEnabled) return false;
    int32_t count = 0;
    CacheBlock* block = ReadDescriptors(&count);
    if (!block) return false;
    bool found = false;
    CinemaState& c = g_CinemaState;
    // The loop does not stop at the first match, so the last descriptor with the key wins. With
    // the key at entries 2 and 5, pending becomes 5.
    for (int32_t i = 0; i < count; ++i) {
        const CinemaDescriptor d = DescriptorAt(block, i);
        if (d.key != key) continue;
        found = true;
        c.pending = i;
        c.startRequest = 1;
        c.key = key;
        // An anchored cut-scene plays where its anchor is, so it sets no destination level and
        // reports -1.
        if ((d.flags & (CINEMA_ANCHOR_OBJECT | CINEMA_ANCHOR_PLAYER)) == 0) {
            c.destinationLevel = d.destinationLevel;
            *destination = d.destinationLevel;
        } else {
            *destination = -1;
        }
    }
    CacheRelease(block);
    return found;
}

void RunRoutine(CinemaRoutine* routine)
{
    // The stored routine is cleared before it is called, so each stored value runs at most once,
    // even if the routine starts or ends another cut-scene.
    const CinemaRoutine r = *routine;
    *routine = nullptr;
    if (r) r();
}

bool IsLevelChange(const LevelEvent* e)
{
    // Events matching one of these three kind and variant pairs are not fired from a cut-scene.
    // TriggerEvents hands them to CinemaStartForEvent instead, and HasNoLevelChange looks for
    // them.
    return (e->kind == 1 && e->variant == 5) || (e->kind == 9 && e->variant == 4) ||
           (e->kind == 10 && e->variant == 3);
}

// The event records of the decoded record {int32, int32 count, records of 12 bytes}.
uint8_t* EventRecords(int32_t* count)
{
    *count = 0;
    const CinemaState& c = g_CinemaState;
    // data points into block, so both must be present for the record to be read.
    if (!c.data || !c.block) return nullptr;
    ByteView events;
    // The events section is {int32, int32 count, records}. Each 12-byte record is read as a float
    // time at 0, a selector at 4 and an event index at 8. The count is taken as stored.
    if (!TableEntryView(ByteView{c.data, c.block->size}, CINEMA_EVENTS, &events) || events.size < 8) return nullptr;
    *count = ReadI32(events.data + 4);
    return const_cast<uint8_t*>(events.data) + 8;
}

LevelEvent* EventOf(const uint8_t* record)
{
    const WorldState* w = &g_WorldState;
    const int32_t selector = ReadI32(record + 4);
    const int32_t index = ReadI32(record + 8);
    // Selector 0 picks the instance events and any other value picks the region events. An index
    // outside the chosen list gives null, and callers skip that record.
    LevelEvent* list = selector == 0 ? w->instanceEvents : w->regionEvents;
    const int32_t n = selector == 0 ? w->instanceEventCount : w->regionEventCount;
    if (!list || index < 0 || index >= n) return nullptr;
    return list + index;
}

// Returns 1 also when the record has no events section or no events.
int32_t HasNoLevelChange()
{
    int32_t n = 0;
    const uint8_t* records = EventRecords(&n);
    for (int32_t i = 0; records && i < n; ++i) {
        const LevelEvent* e = EventOf(records + static_cast<size_t>(i) * CINEMA_EVENT_SIZE);
        if (e && IsLevelChange(e)) return 0;
    }
    return 1;
}

void RestorePlayer()
{
    CinemaState& c = g_CinemaState;
    WorldState* w = &g_WorldState;
    // Outside gameplay the player is not moved back. The restore counts as done and the save is
    // dropped.
    if (g_GameState.currentMode != MODE_GAMEPLAY) {
        c.playerRestored = 1;
        c.savePlayer = 0;
    } else if (!c.playerRestored && c.savedWarp != -1 && c.savedLevel != -1 && c.savePlayer) {
        c.playerRestored = 1;
        // The saved level is reloaded only if a cut-scene moved the player to another level.
        if (c.savedLevel != w->currentLevelSlot) LoadLevel(w, c.savedLevel, 1);
        // The warp key and the requested level id both go back to the saved warp. The transition
        // words and the pending warp are cleared so that no warp moves the player off the restored
        // place.
        w->warpKey = c.savedWarp;
        w->requestedLevelId = c.savedWarp;
        w->transitionWords[0] = w->transitionWords[1] = 0;
        w->warpPending = 0;
        PlayerRecord* p = FirstPlayer();
        if (p) {
            std::memcpy(p->body.header.position, c.savedPosition, sizeof c.savedPosition);
            p->body.yaw = c.savedYaw;
            // Begin saved the region as an index because a level reload replaces the region
            // records; here the index is turned back into the current record.
            p->body.header.region = RegionByIndex(w, c.savedRegion);
            PlayerPlaceCamera(p);
        }
        c.savePlayer = 0;
    }
    // The saved place is cleared on every path, so a second call restores nothing.
    c.savedWarp = -1;
    c.savedLevel = -1;
}

void SpanEndStep(bool alwaysRestore)
{
    CinemaState& c = g_CinemaState;
    SoundStopAll(-1);
    // The player is put back when forced (abort, end of a fade) or when the record fires no level
    // change. A cut-scene that changes level leaves the player in the new level.
    if (alwaysRestore || c.noLevelChange) RestorePlayer();
    RunRoutine(&c.spanEndRoutine);
    c.spanEnded = 1;
}

// The block is given back whole: its event times were written as they fired.
void FreeStep()
{
    // Unlike EndStep, this runs no routine and does not set ended. CinemaLoad and the abort paths
    // call it after EndStep to clear playing, held and fading.
    CinemaState& c = g_CinemaState;
    if (c.block) CacheFree(c.block);
    c.block = nullptr;
    c.data = nullptr;
    c.playing = c.held = c.fading = 0;
}

void EndStep()
{
    CinemaState& c = g_CinemaState;
    // The end routine runs after the block is freed and playing is cleared, so the routine sees no
    // cut-scene playing.
    if (c.block) CacheFree(c.block);
    c.block = nullptr;
    c.data = nullptr;
    c.playing = c.held = c.fading = 0;
    RunRoutine(&c.endRoutine);
    c.ended = 1;
}

void AnchorRefresh()
{
    CinemaState& c = g_CinemaState;
    // For an object anchor the yaw comes from the object only when its class is 1 (read as an
    // actor). Otherwise it is 0, and a quarter turn is added in both cases.
    if ((c.descriptor.flags & CINEMA_ANCHOR_OBJECT) && c.anchorObject) {
        std::memcpy(c.anchorPosition, c.anchorObject->position, sizeof c.anchorPosition);
        const float yaw = c.anchorObject->objectClass == 1 ? reinterpret_cast<ActorRecord*>(c.anchorObject)->yaw : 0.0f;
        c.anchorYaw = yaw + HALF_PI;
    } else if (c.descriptor.flags & CINEMA_ANCHOR_PLAYER) {
        const PlayerRecord* p = FirstPlayer();
        c.anchorPosition[0] = p ? p->body.header.position[0] : 0.0f;
        c.anchorPosition[1] = p ? p->body.header.position[1] : 0.0f;
        c.anchorPosition[2] = p ? p->body.header.position[2] : 0.0f;
        c.anchorYaw = p ? p->body.yaw : 0.0f;
    }
}

bool KeyKeepsNoSave(int32_t key)
{
    // Cut-scenes with these keys never save the player's place, even when their descriptor asks
    // for it.
    return (key >= 10 && key <= 80) || (key >= 400 && key <= 403) || key == 159;
}

int32_t CinemaLoad(int32_t index)
{
    CinemaState& c = g_CinemaState;
    // The record for index i is index entry i + 1, so i must be less than the table count minus
    // one.
    if (TableCount(g_WorldState.cinemasIndex.view) - 1 <= index || index < 0) return 0;
    // A cut-scene still playing ends first, so its owner's routines run exactly once.
    if (c.playing) {
        if (!c.spanEnded) SpanEndStep(false);
        if (!c.ended) EndStep();
        // FreeStep clears playing, so the state below starts from a stopped cut-scene.
        FreeStep();
    }
    uint32_t address = 0;
    uint32_t size = 0;
    if (!FileTableEntryChecked(g_WorldState.cinemasIndex.view, g_WorldState.cinemasIndexAddress, index + 1, &address,
                               &size))
        return 0;
    // CinemaDecode is passed as the decode callback, so c.data holds the decoded record that
    // EventRecords and CinemaRecordTimes read.
    CacheBlock* block = CacheRequest(address, size, CINEMA_REQUEST_FLAGS, nullptr, CinemaDecode, "Cinema", 1);
    if (!block) return 0;
    if (!block->data) {
        CacheRelease(block);
        return 0;
    }
    int32_t count = 0;
    CacheBlock* descriptors = ReadDescriptors(&count);
    // A loaded record with no descriptor is dropped. Both blocks are released so nothing stays
    // held after a failed load.
    if (!descriptors || index >= count) {
        if (descriptors) CacheRelease(descriptors);
        CacheRelease(block);
        return 0;
    }
    c.descriptor = DescriptorAt(descriptors, index);
    CacheRelease(descriptors);

    c.block = block;
    c.data = block->data;
    float total = 0.0f;
    // The record gives its total camera time (the span end), its first time and its end time. The
    // clock starts at the first time.
    CinemaRecordTimes(c.data, &total, &c.firstTime, &c.endTime);
    c.spanStart = 0.0f;
    c.spanEnd = total;
    c.clock = c.previousClock = c.startCopy = c.firstTime;

    const int32_t previousKey = c.key;
    // Loads from RequestKey or CinemaStartForEvent are triggered. A load requested by a
    // level-change event inside a cut-scene is not, because TriggerEvents clears startRequest
    // after that call.
    c.triggered = c.startRequest;
    c.playing = 1;
    c.started = c.begun = c.spanEnded = c.ended = 0;
    c.key = c.descriptor.key;

    // The anchor is refreshed at load so it is set before the camera first reads it.
    if ((c.descriptor.flags & CINEMA_ANCHOR_OBJECT) && c.anchorObject) {
        AnchorRefresh();
    } else if (c.descriptor.flags & CINEMA_ANCHOR_PLAYER) {
        AnchorRefresh();
    }

    int32_t events = 0;
    // The count is used only for the report line.
    EventRecords(&events);
    WorldReport("Cinema %d: key %d, camera %.2f s, %d event(s)", index, c.key, static_cast<double>(c.spanEnd), events);

    if (c.triggered) {
        // A descriptor with the save flag and key 200 gives savePlayer 1. With key 50, which falls
        // inside 10..80, it gives 0.
        c.savePlayer = (c.descriptor.flags & CINEMA_SAVE_PLAYER) != 0 && !KeyKeepsNoSave(c.key);
        c.playerRestored = 0;
        // Routines staged by CinemaStartWithCallbacks become active only on a triggered load. The
        // staged copies are cleared so the next cut-scene does not inherit them.
        c.endRoutine = c.nextEndRoutine;
        c.spanEndRoutine = c.nextSpanEndRoutine;
        c.nextEndRoutine = c.nextSpanEndRoutine = nullptr;
    } else {
        // An untriggered load keeps the caller's place in the sequence. Keys up to 2 take the
        // previous key, and the clock goes to the span start instead of the first time.
        if (c.key <= 2) c.key = previousKey;
        c.clock = c.spanStart;
        if (c.key == 159) c.savePlayer = 0;
    }
    return 1;
}

void Begin()
{
    CinemaState& c = g_CinemaState;
    WorldState* w = &g_WorldState;
    // Begin runs once per load; CinemaLoad clears begun.
    if (c.begun) return;
    if (c.triggered) {
        PlayerRecord* p = FirstPlayer();
        if (p) {
            PlayerResetMotion(p);
            // A place is saved only if none is held already. In a chain of cut-scenes the first
            // place is kept, the one before the chain started.
            if (c.savePlayer && c.savedLevel == -1) {
                c.savedWarp = w->warpKey;
                c.savedLevel = w->currentLevelSlot;
                std::memcpy(c.savedPosition, p->body.header.position, sizeof c.savedPosition);
                c.savedYaw = p->body.yaw;
                c.savedRegion = RegionIndexOf(w, p->body.header.region);
                c.playerRestored = 0;
            }
        }
        ViewsClearMessages(&g_Views);
        for (PadRecord& pad : g_Pads) RumbleStopAll(&pad.rumble);
    }
    // The destination level is loaded with the warp destination nearest the origin. warpPending
    // records whether one was found.
    if (c.destinationLevel >= 0 && c.destinationLevel != w->currentLevelSlot) {
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        int32_t found = 0;
        NearestWarpDest(w, origin, c.destinationLevel, w->warpDest, &found);
        w->warpPending = found;
        LoadLevel(w, c.destinationLevel, found);
    }
    // This is computed after the destination load, because EventOf reads the event lists of the
    // current level.
    c.noLevelChange = HasNoLevelChange();
    c.started = 1;
    // Cleared so a later load or Begin does not load the level again.
    c.destinationLevel = -1;
    c.begun = 1;
}

void Advance()
{
    CinemaState& c = g_CinemaState;
    if (!c.playing) return;
    c.previousClock = c.clock;
    // previousClock still catches up while frozen or held, so the two clocks are equal and no time
    // passes.
    if (g_WorldFrozen || c.held) return;
    // 15 frame ticks add 1 to the clock; 2 ticks add about 0.133.
    c.clock += g_FrameTicks / 15.0f;
    if (c.clock >= c.spanStart) Begin();
    // The clock stops at the end time, and a pending hold request turns into a hold there.
    if (c.clock >= c.endTime) {
        c.clock = c.endTime;
        if (c.holdRequest) {
            c.held = 1;
            c.holdRequest = 0;
        }
    }
}

void TriggerEvents()
{
    CinemaState& c = g_CinemaState;
    if (!c.playing || !c.started) return;
    int32_t n = 0;
    uint8_t* records = EventRecords(&n);
    // Once the clock reaches the span end, every remaining event fires whatever its time, so none
    // is left behind.
    const bool all = c.clock >= c.spanEnd;
    // A fired event can end the cut-scene, and the loop stops once playing is cleared.
    for (int32_t i = 0; records && i < n && c.playing; ++i) {
        uint8_t* r = records + static_cast<size_t>(i) * CINEMA_EVENT_SIZE;
        const float time = ReadF32(r);
        if (!(time > -10000.0f) || (!all && time > c.clock)) continue;
        // The time is overwritten before the event is looked up, so the record is marked even when
        // its event index does not resolve.
        PutF32(r, CINEMA_EVENT_DONE);
        LevelEvent* e = EventOf(r);
        if (!e) continue;
        WorldReport("Cinema key %d: level event %d fired at %.2f s", c.key, ReadI32(r + 8),
                    static_cast<double>(c.clock));
        if (IsLevelChange(e)) {
            // startRequest is cleared after the request so the load it causes runs as untriggered.
            CinemaStartForEvent(nullptr, e);
            c.startRequest = 0;
        } else {
            FireLevelEventNow(e);
        }
        e->state = static_cast<uint8_t>((e->state & ~0x10u) | 0x1u);
        // Each fired event has its persistent bit cleared in the world state.
        SetEventBit(&g_WorldState, e->persistentBit, 0);
    }
}

// Loads a cut-scene requested during this tick by events or routines, then advances it and fires
// its events so it starts on the same frame.
void LoadPendingAgain()
{
    CinemaState& c = g_CinemaState;
    if (c.pending < 0) return;
    CinemaLoad(c.pending);
    c.pending = -1;
    Advance();
    TriggerEvents();
}

bool HoldFlagSet()
{
    // The end stays on screen while the game's ending has started or the global hold flag is set.
    return g_GameState.endingStarted != 0 || g_CinemaHoldFlag != 0;
}

} // namespace

// ---- Starting and stopping --------------------------------------------------------------------
void CinemaWatch(CinemaWatcher watcher) { s_Watcher = watcher; }

// Only the request is made here; the load happens on the next CinemaTick. The result is the
// destination level of the last non-anchored match, or -1.
int32_t CinemaStart(int32_t key)
{
    if (s_Watcher) s_Watcher("CinemaStart", key);
    int32_t destination = -1;
    RequestKey(key, &destination);
    return destination;
}

int32_t CinemaStartWithCallbacks(int32_t key, CinemaRoutine endRoutine, CinemaRoutine spanEndRoutine)
{
    int32_t destination = -1;
    // When no descriptor has the key, both routines run at once, end routine first, so the
    // caller's continuation still runs.
    if (RequestKey(key, &destination) && g_CinemaState.key == key) {
        g_CinemaState.nextEndRoutine = endRoutine;
        g_CinemaState.nextSpanEndRoutine = spanEndRoutine;
    } else {
        if (endRoutine) endRoutine();
        if (spanEndRoutine) spanEndRoutine();
    }
    return destination;
}

void CinemaStartOnce(int32_t key)
{
    if (!g_CinemaEnabled) return;
    // Keys 141..146 use bits 0..5 of the player's seen mask; key 143 uses bit 2 (value 4). With no
    // player, nothing is recorded and the cut-scene plays every time.
    if (key >= 141 && key <= 146) {
        PlayerRecord* p = FirstPlayer();
        if (p) {
            const uint32_t bit = 1u << (key - 141);
            if (p->seenCinemas & bit) return;
            p->seenCinemas |= bit;
        }
    }
    CinemaStart(key);
}

void CinemaStartForEvent(ObjectHeader* object, const LevelEvent* event)
{
    if (!g_CinemaEnabled || !event) return;
    if (s_Watcher) s_Watcher("CinemaStartForEvent", event->targetInstance);
    int32_t count = 0;
    CacheBlock* block = ReadDescriptors(&count);
    if (!block) return;
    int32_t match = -1;
    // The last descriptor that matches both the event's target and its level slot wins.
    for (int32_t i = 0; i < count; ++i) {
        const CinemaDescriptor d = DescriptorAt(block, i);
        if (d.eventTarget == event->targetInstance && d.destinationLevel == event->levelSlot) match = i;
    }
    CacheRelease(block);
    if (match < 0) return;
    CinemaState& c = g_CinemaState;
    // The object is stored even when null. The player anchor does not use it.
    c.anchorObject = object;
    c.destinationLevel = event->levelSlot;
    c.pending = match;
    c.startRequest = 1;
}

void CinemaHoldAtEnd()
{
    if (s_Watcher) s_Watcher("CinemaHoldAtEnd", 0);
    g_CinemaState.holdRequest = 1;
}

void CinemaFadeOut()
{
    CinemaState& c = g_CinemaState;
    // Only a playing cut-scene with CINEMA_FADE_OUT_KEY fades, and a fade already running is not
    // restarted.
    if (!c.playing || c.key != CINEMA_FADE_OUT_KEY || c.fading) return;
    c.fadeLevel = 1.0f;
    c.fading = 1;
}

void CinemaAbort()
{
    if (s_Watcher) s_Watcher("CinemaAbort", 0);
    CinemaState& c = g_CinemaState;
    if (!c.playing) return;
    // An abort always puts the player back, even after a level change.
    if (!c.spanEnded) SpanEndStep(true);
    if (!c.ended) EndStep();
    FreeStep();
}

void CinemaReset()
{
    CinemaState& c = g_CinemaState;
    // Everything except the descriptor is zeroed. The markers then go to -1, since 0 would be a
    // valid level, key and index.
    const CinemaDescriptor kept = c.descriptor;
    std::memset(&c, 0, sizeof c);
    c.descriptor = kept;
    c.savedWarp = c.savedLevel = -1;
    c.savedRegion = 0;
    c.destinationLevel = c.pending = c.key = -1;
    s_Ticked = false;
}

void CinemaEnable() { g_CinemaEnabled = 1; }
void CinemaDisable() { g_CinemaEnabled = 0; }
int32_t CinemaEnabled() { return g_CinemaEnabled; }

void CinemaForgetPlayerPlace()
{
    if (s_Watcher) s_Watcher("CinemaForgetPlayerPlace", 0);
    // With no saved place, RestorePlayer leaves the player where they are.
    g_CinemaState.savedWarp = -1;
    g_CinemaState.savedLevel = -1;
    g_CinemaState.savePlayer = 0;
}

void CinemaTick()
{
    CinemaState& c = g_CinemaState;
    // Repeat calls within one frame return at once.
    if (s_Ticked && s_LastTickFrame == g_FrameCounter) return;
    s_Ticked = true;
    s_LastTickFrame = g_FrameCounter;

    if (c.pending >= 0) {
        CinemaLoad(c.pending);
        c.pending = -1;
    }
    Advance();
    TriggerEvents();
    LoadPendingAgain();

    if (c.fading) {
        // The level falls by 2/15 per tick. From 1.0 it passes -0.5 after 12 ticks, and then the
        // cut-scene is ended with the player restored.
        c.fadeLevel -= g_FrameTicks * 2.0f / 15.0f;
        if (c.fadeLevel < -0.5f) {
            c.fading = 0;
            c.fadeLevel = 0.0f;
            if (c.playing) {
                if (!c.spanEnded) SpanEndStep(true);
                if (!c.ended) EndStep();
                FreeStep();
            }
            return;
        }
    }
    LoadPendingAgain();

    // The normal end: the span end and then the end, once the clock reaches each. Neither runs
    // while held or while the hold flag is set.
    if (c.playing && !c.held && !HoldFlagSet()) {
        if (c.clock >= c.spanEnd && !c.spanEnded) SpanEndStep(false);
        if (c.clock >= c.endTime && !c.ended) EndStep();
    }
    LoadPendingAgain();

    if (c.playing) {
        // Set every frame while a cut-scene plays.
        SetSyncLoadFrames(10);
        // With the hold flag set and both ends reached, the cut-scene holds on its last frame
        // instead of ending.
        if (c.clock >= c.endTime && c.clock >= c.spanEnd && HoldFlagSet() && !c.held) {
            c.held = 1;
            c.holdRequest = 0;
        }
    }
}

// ---- Queries ----------------------------------------------------------------------------------
int32_t CinemaIsPlaying() { return g_CinemaState.playing; }
int32_t CinemaIsHeld() { return g_CinemaState.held; }
// A pending request counts as not idle even before it is loaded.
int32_t CinemaIsIdle() { return !g_CinemaState.playing && g_CinemaState.pending == -1; }

int32_t CinemaCameraActive()
{
    const CinemaState& c = g_CinemaState;
    // The span bounds are inclusive at both ends.
    return c.playing && c.spanStart <= c.clock && c.clock <= c.spanEnd;
}

int32_t CinemaShowsPlayerBody()
{
    // The player body is shown only while the camera runs a player-anchored cut-scene.
    return CinemaCameraActive() && (g_CinemaState.descriptor.flags & CINEMA_ANCHOR_PLAYER) != 0;
}

// When nothing is playing, the music is left to the game.
int32_t CinemaOwnsMusicTrack() { return g_CinemaState.playing ? g_CinemaState.descriptor.ownsMusicTrack : 0; }
int32_t CinemaOwnsMusicVolume() { return g_CinemaState.playing ? g_CinemaState.descriptor.ownsMusicVolume : 0; }

uint32_t CinemaFogColour()
{
    // CINEMA_NO_FOG is returned when nothing is playing.
    return g_CinemaState.playing ? g_CinemaState.descriptor.fogColour : CINEMA_NO_FOG;
}

float CinemaViewDistance()
{
    // The descriptor's view distance is scaled by CINEMA_WORLD_SCALE; the result is 0 when nothing
    // is playing.
    return g_CinemaState.playing ? static_cast<float>(g_CinemaState.descriptor.viewDistance) * CINEMA_WORLD_SCALE
                                 : 0.0f;
}

int32_t CinemaCurrentKey() { return g_CinemaState.key; }

// The view is not used; the angle depends only on the clock.
float CinemaFieldOfView(const ViewRecord* /*view*/)
{
    return g_CinemaState.playing ? CinemaFieldOfViewAt(g_CinemaState.clock) : CINEMA_DEFAULT_FIELD_OF_VIEW;
}

void CinemaApplyCamera(ViewRecord* view)
{
    // Leaves the view untouched when nothing is playing.
    if (g_CinemaState.playing) CinemaCameraUpdate(view);
}

// Called whether or not a cut-scene is playing.
void CinemaDrawOverlay(ViewRecord* view) { CinemaDrawFade(view); }

// Always the empty string.
const char* CinemaText() { return ""; }
