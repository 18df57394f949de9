// netevents.cpp -- event messages: everything that happens once (a kill, a taunt, a chat line, a
// level change, world-object changes, flag and arena events, score updates) collected for up to
// half a second into one message of the player's event object, and applied on every other
// machine exactly once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "base/math.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/networld.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "player/player.h"
#include "player/views.h"
#include "world/world.h"

namespace {

// Flags that make a message due, and those that send it at once.
constexpr uint32_t DUE_FLAGS = 0x13b0e00;
constexpr uint32_t URGENT_FLAGS = 0x330e00;
// World-object changes in one message: with every other section at its largest this still fits.
constexpr int32_t WORLD_CHANGES_MAX = 22;
constexpr int32_t ARENA_QUEUE_MAX = 8;
constexpr int32_t PICKUPS_MAX = 8;
constexpr int32_t WEAPONS_MAX = 35;
constexpr int32_t WORLD_ENTRIES = 250;
constexpr float TAUNT_RANGE2 = 3072.0f * 3072.0f;
constexpr uint32_t GUARD_MS = 10000;
constexpr int32_t INTERFACE_CHAT_SOUND = 300;
// The longest chat line a message can carry alone: mask, target, text and its zero.
constexpr int32_t EVENT_CHAT_ALONE_MAX = EVENT_MESSAGE_MAX - 2 - 2 - 1;

std::string s_ChatOutgoing;

bool IsCtf() { return g_NetGameType == NET_GAME_CAPTURE_THE_FLAG; }

bool ValidTaunt(int32_t n) { return n >= 1 && n <= 80; }

// Bounded little-endian writer; the sections are sized so that nothing overflows the buffer.
struct Writer {
    uint8_t* out;
    int32_t at;
    void U8(uint32_t v) { out[at++] = static_cast<uint8_t>(v); }
    void U16(uint32_t v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F32(float f)
    {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
};

struct Reader {
    const uint8_t* in;
    int32_t size;
    int32_t at;
    bool Has(int32_t n) const { return n >= 0 && at + n <= size; }
    uint32_t U8() { return in[at++]; }
    uint32_t U16()
    {
        const uint32_t v = in[at] | (in[at + 1] << 8);
        at += 2;
        return v;
    }
    uint32_t U32()
    {
        const uint32_t lo = U16();
        return lo | (U16() << 16);
    }
    float F32()
    {
        const uint32_t v = U32();
        float f = 0.0f;
        std::memcpy(&f, &v, 4);
        return f;
    }
};

bool Carries(const NetPlayer* p) { return p->player != nullptr && p->player->carriedFlag != nullptr; }

// Whether a taunt or chat line for the target reaches the local player.
bool Addressed(const NetPlayer* sender, const NetPlayer* local, int32_t target)
{
    if (target == -1) return true;
    if (target == -2) return sender->info.team == local->info.team;
    return target >= 0 && static_cast<uint32_t>(target) == local->playerId;
}

const float* ListenerPosition(const NetPlayer* local)
{
    const PlayerRecord* r = local->player;
    if (r == nullptr) return nullptr;
    if (r->view != nullptr) return r->view->cameraPosition;
    return r->body.header.position;
}

// The exactly-once guard: an update time applied from this sender in the last 10 s.
bool SeenRecently(NetPlayer* sender, uint16_t time)
{
    const uint32_t now = NetTickMs();
    for (int32_t i = 0; i < 8; ++i) {
        if (sender->appliedEventTicks[i] != 0 && now - sender->appliedEventTicks[i] < GUARD_MS &&
            sender->appliedEventTimes[i] == time) {
            return true;
        }
    }
    const int32_t slot = sender->appliedEventNext & 7;
    sender->appliedEventTimes[slot] = time;
    sender->appliedEventTicks[slot] = now != 0 ? now : 1;
    sender->appliedEventNext = slot + 1;
    return false;
}

// Logs a refused section; false, as the message is read no further.
bool Refuse(const NetPlayer* sender, int32_t section)
{
    MessageLogPrintf("Event message from %s refused at section %d.", sender->name, section);
    return false;
}

bool ClaimWaits()
{
    if (IsCtf()) return false;
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) return false;
        if ((p->flags & NETP_CLAIM_WAITS) != 0) return true;
    }
}

void WriteClaim(Writer& w)
{
    NetPlayer* first = nullptr;
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) break;
        if ((p->flags & NETP_CLAIM_WAITS) == 0) continue;
        if (first == nullptr) first = p;
    }
    const uint32_t amount = static_cast<uint32_t>(std::clamp(first->damageDealt, 0, 0xFFFE));
    w.U32(amount | ((first->playerId & 0xFFFF) << 16));
    first->awardOwed = amount;
    first->flags &= ~NETP_CLAIM_WAITS;
}

// The carrier bit of a message from S: S now carries the other team's flag (a team mate with a
// smaller id keeps it), announced; with the bit clear S no longer carries its flag.
void NoteCarrier(NetPlayer* sender, NetPlayer* local, bool carries)
{
    PlayerRecord* record = sender->player;
    if (record == nullptr) return;
    if (!carries) {
        if (record->carriedFlag != nullptr) {
            ObjectHeader* object = record->carriedFlag;
            if (CtfFlagTeam(object) >= 0 && object->objectClass == OBJECT_SIMPLE) {
                auto* flag = reinterpret_cast<SimpleInstance*>(object);
                flag->flags = static_cast<uint16_t>((flag->flags & ~CTF_FLAG_CARRIED) | CTF_FLAG_STANDING);
            }
            record->carriedFlag = nullptr;
        }
        return;
    }
    if (record->carriedFlag != nullptr) return;
    const int32_t team = sender->info.team & 0x7F;
    if (team > 1) return;
    const int32_t flagTeam = team == 0 ? 1 : 0;
    ObjectHeader* flag = CtfFlagObject(flagTeam);
    if (flag == nullptr || !CtfClaimCarrier(sender, flag)) return;
    char line[160];
    std::snprintf(line, sizeof line, flagTeam == 1 ? "%s IS CARRYING THE BLUE FLAG" : "%s IS CARRYING THE RED FLAG",
                  sender->name);
    if ((local->info.team & 0x7F) == flagTeam) {
        const int32_t pick = static_cast<int32_t>(static_cast<uint32_t>(RandomInt()) % 3);
        PlayMultiplayerSound(pick == 0 ? 60 : pick == 1 ? 61 : flagTeam == 1 ? 67 : 76);
    }
    if (local->player != nullptr && local->player->view != nullptr) {
        ViewShowMessageTimed(&g_Views, local->player->view, MessageTextCopy(line), 3.0f);
    }
    MessageLogPrintHidden(line);
}

} // namespace

int32_t NetWriteEventObject(NetPlayer* player, uint8_t* buffer)
{
    const int32_t chunk = WriteWorldStateChunk(player, buffer);
    return chunk > 0 ? chunk : BuildEventMessage(player, buffer);
}

void NetReadEventObject(NetPlayer* sender, const uint8_t* payload, int32_t size, uint16_t updateTime, int32_t ageMs)
{
    if (payload == nullptr || size < 2) return;
    // A joining machine adds the rest of its first two seconds to the message's age.
    const int32_t age = ageMs + (g_NetJoining != 0 && g_Net != nullptr && g_Net->joinedTime < 2.0f
                                     ? static_cast<int32_t>((2.0f - g_Net->joinedTime) * 1000.0f)
                                     : 0);
    if (payload[0] == 0xFF && payload[1] == 0xFF) {
        ReadWorldStateChunk(payload, size, updateTime, age, sender);
    } else {
        ApplyEventMessage(sender, payload, size, updateTime, age);
    }
}

void ChatSendText(const char* text)
{
    s_ChatOutgoing = text != nullptr ? text : "";
    NetSendChat(NetLocalPlayer(), s_ChatOutgoing.c_str(), ChatRecipientTarget());
}

const char* ChatOutgoingText() { return s_ChatOutgoing.c_str(); }

// Closing the console resets the chat entry's outgoing text. A line already sent with Return
// waits only for its event message (up to half a second) and is in the log as said: it still
// goes out.
void ChatSendReset()
{
    s_ChatOutgoing.clear();
}

void NetRequestTaunt(NetPlayer* player, int32_t taunt, int32_t target)
{
    if (player == nullptr || !ValidTaunt(taunt)) return;
    player->tauntRequest = static_cast<uint16_t>(taunt);
    player->tauntTarget = static_cast<int16_t>(target);
}

void NetSendChat(NetPlayer* player, const char* text, int32_t target)
{
    if (player == nullptr || text == nullptr) return;
    // A line longer than a message alone can carry is cut so that it can ever be sent.
    std::snprintf(player->chatText, sizeof player->chatText, "%.*s", EVENT_CHAT_ALONE_MAX, text);
    player->chatTarget = static_cast<int16_t>(target);
}

void NetSendClaimsNow()
{
    NetPlayer* local = NetLocalPlayer();
    if (local != nullptr) local->eventTimer = EVENT_COLLECT_TICKS;
}

namespace {

// A typed chat text that is a number naming a taunt is sent as that taunt, to the chat's target.
void TauntFromTypedNumber(NetPlayer* p)
{
    if (p->chatText[0] != '\0') {
        char* end = nullptr;
        const long n = std::strtol(p->chatText, &end, 10);
        if (end != p->chatText && *end == '\0' && n > 0 && ValidTaunt(static_cast<int32_t>(n))) {
            NetRequestTaunt(p, static_cast<int32_t>(n), p->chatTarget);
            p->chatText[0] = '\0';
        }
    }
}

// Whether anything waits to be sent; while it does the event timer runs, so that kills, points,
// taunts and chat collect for up to half a second into one message. The urgent flags, changed
// world objects and taken pickups make the message go at once.
bool CountTowardsMessage(NetPlayer* p, bool worldChanged, bool pickups)
{
    const bool due = p->killPending != 0 || worldChanged || ClaimWaits() || p->chatText[0] != '\0' ||
                     p->tauntRequest != 0 || pickups || (p->flags & DUE_FLAGS) != 0;
    if (!due) return false;
    p->eventTimer += g_Net != nullptr ? g_Net->frameTicks : 0.0f;
    if ((p->flags & URGENT_FLAGS) != 0 || worldChanged || pickups) {
        p->eventTimer = std::max(p->eventTimer, EVENT_COLLECT_TICKS);
    }
    return true;
}

// The section writers below each write their section when it has something to say and return
// its bit of the mask (0 when they wrote nothing).

// World objects: the level they belong to and up to WORLD_CHANGES_MAX change words; the rest wait
// for the next message.
uint16_t WriteWorldObjects(Writer& w, bool worldChanged)
{
    if (!worldChanged) return 0;
    uint32_t words[WORLD_CHANGES_MAX];
    int32_t n = 0;
    while (n < WORLD_CHANGES_MAX) {
        const uint32_t word = WorldObjectNextChange();
        if (word == WORLD_CHANGE_NONE) break;
        words[n++] = word;
    }
    w.U8(static_cast<uint32_t>(g_NetGame.levelIndex));
    w.U8(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        w.U32(words[i]);
        NetTraceEvent("object %d %u %u", g_NetGame.levelIndex & 0xFF, words[i] >> 24, words[i] & 0xFFFFFF);
    }
    return EVENT_WORLD;
}

uint16_t WriteAwardClaim(Writer& w)
{
    if (!ClaimWaits()) return 0;
    WriteClaim(w);
    return EVENT_CLAIM;
}

uint16_t WritePoints(Writer& w, NetPlayer* p)
{
    if ((p->flags & NETP_SEND_POINTS) == 0) return 0;
    if (IsCtf()) {
        w.U16(0xFFFF);
        w.U16(p->info.points);
        // The three category totals follow the seven per-kind counters.
        for (int32_t k = 0; k < 3; ++k) w.U16(std::min<uint32_t>(p->ctfCounters[7 + k], 0xFFFF));
    } else {
        // 0xFFFF marks the Capture-the-Flag form, so a full score goes out one lower.
        w.U16(p->info.points == 0xFFFF ? 0xFFFE : p->info.points);
    }
    p->flags &= ~NETP_SEND_POINTS;
    return EVENT_POINTS;
}

// The sender hears its own taunt here; the others hear it when the message arrives.
uint16_t WriteTaunt(Writer& w, NetPlayer* p)
{
    if (p->tauntRequest == 0) return 0;
    if (p->player != nullptr) {
        PlayTauntAt(p->tauntRequest, p->info.character, p->player->body.header.position, p->player->view);
    }
    w.U16(p->tauntRequest);
    w.U16(static_cast<uint16_t>(p->tauntTarget));
    p->tauntRequest = 0;
    return EVENT_TAUNT;
}

// The player's death goes out with its kill record, and counts in its info block.
uint16_t WriteKill(Writer& w, NetPlayer* p)
{
    if (p->killPending == 0) return 0;
    p->info.deaths = static_cast<uint16_t>(p->info.deaths + 1);
    p->flags |= NETP_INFO_CHANGED;
    w.U16(p->killCause);
    w.U16(static_cast<uint16_t>(p->killerId));
    w.U8(p->killKind);
    w.U8(p->killDropped);
    p->killPending = 0;
    return EVENT_KILL;
}

// A level end this machine reached: its kind (the first flag in the order frag, time, point,
// forced decides), the time left to the switch, and for a forced change the level to go to.
uint16_t WriteLevelChange(Writer& w, NetPlayer* p)
{
    if ((p->flags & (NETP_LEVEL_FRAG | NETP_LEVEL_TIME | NETP_LEVEL_POINT | NETP_LEVEL_FORCED)) == 0) return 0;
    const int32_t kind = (p->flags & NETP_LEVEL_FRAG) != 0    ? 0
                         : (p->flags & NETP_LEVEL_TIME) != 0  ? 1
                         : (p->flags & NETP_LEVEL_POINT) != 0 ? 2
                                                              : 3;
    const int32_t ms = std::clamp(static_cast<int32_t>(g_NetLevel.switchTime - NetTickMs()), 0, 0x7FFF);
    w.U8(static_cast<uint32_t>(kind));
    w.U16(static_cast<uint32_t>(ms));
    if (kind == 3) w.U16(static_cast<uint32_t>(g_NetGame.levelIndex));
    p->flags &= ~(NETP_LEVEL_FRAG | NETP_LEVEL_TIME | NETP_LEVEL_POINT | NETP_LEVEL_FORCED);
    return EVENT_LEVEL;
}

// The arena queue with its key, which this machine also keeps as its own queue's key.
uint16_t WriteArenaQueue(Writer& w, NetPlayer* p)
{
    if ((p->flags & NETP_SEND_QUEUE) == 0) return 0;
    const int32_t n = std::clamp(g_NetArena.count, 0, ARENA_QUEUE_MAX);
    const uint16_t key = static_cast<uint16_t>((p->boutWins + p->boutLosses + p->playerId) & 0x7FFF);
    g_NetArena.key = key;
    w.U16(static_cast<uint32_t>(n));
    w.U16(key);
    for (int32_t i = 0; i < n; ++i) w.U32(g_NetArena.queue[i]);
    g_NetArena.sendQueue = 0;
    p->flags &= ~NETP_SEND_QUEUE;
    return EVENT_QUEUE;
}

uint16_t WriteArenaState(Writer& w, NetPlayer* p)
{
    if ((p->flags & NETP_SEND_ARENA) == 0) return 0;
    const int32_t left = static_cast<int32_t>(g_NetArena.timer - NetTickMs());
    w.U16(static_cast<uint32_t>(std::clamp(left, 0, 0xFFFF)));
    w.U16(static_cast<uint32_t>(g_NetArena.state));
    w.U16(static_cast<uint32_t>(g_NetArena.winner));
    g_NetArena.sendState = 0;
    p->flags &= ~NETP_SEND_ARENA;
    return EVENT_ARENA;
}

// A flag's full state (0 red, 1 blue); its position goes only when it is away from its base.
uint16_t WriteFlag(Writer& w, NetPlayer* p, int32_t flag)
{
    const uint32_t bit = flag == 0 ? NETP_SEND_RED_FLAG : NETP_SEND_BLUE_FLAG;
    if ((p->flags & bit) == 0) return 0;
    uint8_t state[CTF_FLAG_SECTION] = {};
    const int16_t reason = static_cast<int16_t>(g_CtfLastReason);
    state[2] = state[3] = 0xFF;
    if (const ObjectHeader* object = CtfFlagObject(flag)) CtfWriteFlagState(object, state);
    std::memcpy(state, &reason, 2);
    const int32_t length = state[2] == 0xFF && state[3] == 0xFF ? 4 : CTF_FLAG_SECTION;
    std::memcpy(w.out + w.at, state, static_cast<size_t>(length));
    w.at += length;
    p->flags &= ~bit;
    return flag == 0 ? EVENT_RED_FLAG : EVENT_BLUE_FLAG;
}

uint16_t WritePickups(Writer& w, const NetPickupTaken* taken, int32_t takenCount)
{
    if (takenCount <= 0) return 0;
    w.U8(static_cast<uint32_t>(takenCount));
    for (int32_t i = 0; i < takenCount; ++i) {
        w.U16(taken[i].owner);
        w.U8(taken[i].weapon);
    }
    return EVENT_PICKUPS;
}

// The chat line, last: it goes in while the payload stays below 220 bytes and the whole message
// fits the event object; otherwise it waits for a later message.
uint16_t WriteChat(Writer& w, NetPlayer* p)
{
    const int32_t chatLength = static_cast<int32_t>(std::strlen(p->chatText));
    const int32_t withChat = w.at + 2 + chatLength + 1;
    if (!(chatLength > 0 && withChat < EVENT_CHAT_LIMIT && 2 + withChat <= EVENT_MESSAGE_MAX)) return 0;
    w.U16(static_cast<uint16_t>(p->chatTarget));
    std::memcpy(w.out + w.at, p->chatText, static_cast<size_t>(chatLength) + 1);
    w.at += chatLength + 1;
    if (CharacterVoice(p->info.character) >= 0) SpeakAsCharacter(p->chatText, p->info.character);
    p->chatText[0] = '\0';
    return EVENT_CHAT;
}

} // namespace

int32_t BuildEventMessage(NetPlayer* p, uint8_t* buffer)
{
    if (p == nullptr || buffer == nullptr) return 0;
    TauntFromTypedNumber(p);
    const bool worldChanged = WorldObjectChangeCount() > 0;
    // A due message is always built in this call (taken pickups send at once), so the queue is
    // taken here.
    NetPickupTaken taken[PICKUPS_TAKEN_MAX] = {};
    const int32_t takenCount = std::clamp(TakePickupsTaken(taken), 0, PICKUPS_TAKEN_MAX);
    const bool pickups = takenCount > 0;
    if (!CountTowardsMessage(p, worldChanged, pickups)) return 0;
    if (p->eventTimer < EVENT_COLLECT_TICKS) return 0;
    // The sections in the order of their bits, which is the order the receiver reads them in.
    uint8_t body[EVENT_MESSAGE_MAX];
    Writer w{body, 0};
    uint16_t mask = 0;
    mask |= WriteWorldObjects(w, worldChanged);
    mask |= WriteAwardClaim(w);
    mask |= WritePoints(w, p);
    mask |= WriteTaunt(w, p);
    mask |= WriteKill(w, p);
    mask |= WriteLevelChange(w, p);
    mask |= WriteArenaQueue(w, p);
    mask |= WriteArenaState(w, p);
    for (int32_t flag = 0; flag < 2; ++flag) mask |= WriteFlag(w, p, flag);
    mask |= WritePickups(w, taken, takenCount);
    mask |= WriteChat(w, p);
    // Every message says whether its sender carries a flag (bit 0, no section), and stands for the
    // keep-alive the player owed.
    if (Carries(p)) mask |= EVENT_CARRIER;
    p->flags &= ~NETP_KEEP_ALIVE;
    buffer[0] = static_cast<uint8_t>(mask & 0xFF);
    buffer[1] = static_cast<uint8_t>(mask >> 8);
    std::memcpy(buffer + 2, body, static_cast<size_t>(w.at));
    p->eventTimer = 0.0f;
    return 2 + w.at;
}

namespace {

// A received message while its sections are applied: the sender, the local player, the reader at
// the next section, and the message's update time and age. Each section stage below returns
// false when it refused the section, which ends the message there.
struct Incoming {
    NetPlayer* sender;
    NetPlayer* local;
    Reader r;
    uint16_t updateTime;
    int32_t ageMs;
};

// World-object changes count only on the level they were made on; every entry index is checked
// before any change is applied.
bool ApplyWorldObjects(Incoming& m)
{
    Reader& r = m.r;
    if (!r.Has(2)) return Refuse(m.sender, 1);
    const uint32_t level = r.U8();
    const int32_t n = static_cast<int32_t>(r.U8());
    if (!r.Has(4 * n)) return Refuse(m.sender, 1);
    for (int32_t i = 0; i < n; ++i) {
        if ((r.in[r.at + 4 * i + 3]) >= WORLD_ENTRIES) return Refuse(m.sender, 1);
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t word = r.U32();
        NetTraceEvent("object %s %u %u %u", m.sender->name, level, word >> 24, word & 0xFFFFFF);
        if (level == static_cast<uint32_t>(g_NetGame.levelIndex)) {
            WorldObjectApplyChange(word, m.updateTime, m.ageMs, m.sender);
        }
    }
    return true;
}

// A claim names the local player: the damage it dealt the sender, in total; only the increase
// over the last claim is credited.
bool ApplyAwardClaim(Incoming& m)
{
    if (!m.r.Has(4)) return Refuse(m.sender, 2);
    const uint32_t claim = m.r.U32();
    const uint32_t amount = claim & 0xFFFF;
    if ((claim >> 16) == (m.local->playerId & 0xFFFF)) {
        const int32_t increase =
            std::max(0, static_cast<int32_t>(amount) - static_cast<int32_t>(m.sender->awardClaimed));
        m.local->info.points = static_cast<uint16_t>(std::min(0xFFFF, m.local->info.points + increase));
        m.sender->awardClaimed = amount;
        m.local->flags |= NETP_INFO_CHANGED;
    }
    return true;
}

// The sender's points (and flag totals) only ever rise.
bool ApplyPoints(Incoming& m)
{
    Reader& r = m.r;
    NetPlayer* sender = m.sender;
    if (!r.Has(2)) return Refuse(sender, 3);
    const uint32_t first = r.U16();
    if (first == 0xFFFF) {
        if (!r.Has(8)) return Refuse(sender, 3);
        const uint32_t points = r.U16();
        sender->info.points = static_cast<uint16_t>(std::max<uint32_t>(sender->info.points, points));
        for (int32_t k = 0; k < 3; ++k) sender->ctfCounters[7 + k] = std::max(sender->ctfCounters[7 + k], r.U16());
    } else {
        sender->info.points = static_cast<uint16_t>(std::max<uint32_t>(sender->info.points, first));
    }
    return true;
}

// A taunt is heard when it is addressed to the local player and the sender is within earshot of
// the local camera.
bool ApplyTaunt(Incoming& m)
{
    NetPlayer* sender = m.sender;
    NetPlayer* local = m.local;
    if (!m.r.Has(4)) return Refuse(sender, 4);
    const int32_t taunt = static_cast<int32_t>(m.r.U16());
    const int32_t target = static_cast<int16_t>(m.r.U16());
    if (!ValidTaunt(taunt)) return Refuse(sender, 4);
    const float* ear = ListenerPosition(local);
    if (Addressed(sender, local, target) && sender->player != nullptr && ear != nullptr) {
        const float* from = sender->player->body.header.position;
        float d2 = 0.0f;
        for (int32_t k = 0; k < 3; ++k) d2 += (from[k] - ear[k]) * (from[k] - ear[k]);
        if (d2 <= TAUNT_RANGE2) {
            MessageLogPrintf("%s sends taunt #%d", sender->name, taunt);
            PlayTauntAt(taunt, sender->info.character, from, local->player->view);
        }
    }
    return true;
}

// The sender died: the kill is handled here as on its own machine, its sounds stop, and the
// weapon it dropped flies for what is left of 20 s after the message's age.
bool ApplyKill(Incoming& m)
{
    NetPlayer* sender = m.sender;
    if (!m.r.Has(NET_KILL_RECORD)) return Refuse(sender, 5);
    uint8_t record[NET_KILL_RECORD];
    std::memcpy(record, m.r.in + m.r.at, NET_KILL_RECORD);
    m.r.at += NET_KILL_RECORD;
    if (record[5] != 255 && record[5] >= WEAPONS_MAX) return Refuse(sender, 5);
    HandleKillEvent(sender, record);
    if (sender->player != nullptr) {
        PlayerStopLoopSounds(sender->player);
        if (record[5] != 255 && 20000 - m.ageMs > 0) {
            PlayerDropWeapon(sender->player, record[5], static_cast<float>(20000 - m.ageMs));
        }
    }
    return true;
}

bool ApplyLevelChange(Incoming& m)
{
    Reader& r = m.r;
    if (!r.Has(3)) return Refuse(m.sender, 6);
    const int32_t kind = static_cast<int32_t>(r.U8());
    const int32_t ms = static_cast<int16_t>(r.U16());
    int32_t index = -1;
    if (kind == 3) {
        if (!r.Has(2)) return Refuse(m.sender, 6);
        index = static_cast<int16_t>(r.U16());
    }
    if (kind > 3) return Refuse(m.sender, 6);
    NetApplyLevelChange(m.sender, kind, ms, index, m.ageMs);
    return true;
}

bool ApplyArenaQueue(Incoming& m)
{
    Reader& r = m.r;
    if (!r.Has(4)) return Refuse(m.sender, 7);
    const int32_t n = static_cast<int32_t>(r.U16());
    const uint16_t key = static_cast<uint16_t>(r.U16());
    if (n > ARENA_QUEUE_MAX || !r.Has(4 * n)) return Refuse(m.sender, 7);
    uint32_t entries[ARENA_QUEUE_MAX] = {};
    for (int32_t i = 0; i < n; ++i) entries[i] = r.U32();
    ArenaApplyQueue(entries, n, key);
    return true;
}

bool ApplyArenaState(Incoming& m)
{
    if (!m.r.Has(6)) return Refuse(m.sender, 8);
    const int32_t ms = static_cast<int32_t>(m.r.U16());
    const int32_t state = static_cast<int32_t>(m.r.U16());
    const int32_t side = static_cast<int32_t>(m.r.U16());
    ArenaApplyState(ms, state, side, m.ageMs);
    return true;
}

// A flag's full state (0 red, 1 blue): at its base the position is not sent (zeros); a position
// sent must be a finite one.
bool ApplyFlag(Incoming& m, int32_t flag)
{
    Reader& r = m.r;
    const int32_t section = 9 + flag;
    if (!r.Has(4)) return Refuse(m.sender, section);
    uint8_t state[CTF_FLAG_SECTION] = {};
    std::memcpy(state, r.in + r.at, 4);
    r.at += 4;
    if (!(state[2] == 0xFF && state[3] == 0xFF)) {
        if (!r.Has(12)) return Refuse(m.sender, section);
        std::memcpy(state + 4, r.in + r.at, 12);
        r.at += 12;
        float position[3];
        std::memcpy(position, state + 4, sizeof position);
        if (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2])) {
            return Refuse(m.sender, section);
        }
    }
    CtfApplyFlagState(state, CtfFlagObject(flag), m.sender);
    return true;
}

bool ApplyRedFlag(Incoming& m) { return ApplyFlag(m, 0); }

bool ApplyBlueFlag(Incoming& m) { return ApplyFlag(m, 1); }

// Dropped weapons the sender took; every weapon number is checked before any entry is applied.
bool ApplyPickups(Incoming& m)
{
    Reader& r = m.r;
    if (!r.Has(1)) return Refuse(m.sender, 11);
    const int32_t n = static_cast<int32_t>(r.U8());
    if (n > PICKUPS_MAX || !r.Has(3 * n)) return Refuse(m.sender, 11);
    for (int32_t i = 0; i < n; ++i) {
        if (r.in[r.at + 3 * i + 2] >= WEAPONS_MAX) return Refuse(m.sender, 11);
    }
    for (int32_t i = 0; i < n; ++i) {
        const int16_t owner = static_cast<int16_t>(r.U16());
        const uint8_t weapon = static_cast<uint8_t>(r.U8());
        PickupTakenApply(static_cast<uint16_t>(owner), weapon, m.updateTime);
    }
    return true;
}

// A chat line addressed to the local player is printed in the chat colour and spoken in the
// sender's voice, or announced by the chat sound when the character has no voice.
bool ApplyChat(Incoming& m)
{
    Reader& r = m.r;
    NetPlayer* sender = m.sender;
    if (!r.Has(2)) return Refuse(sender, 12);
    const int32_t target = static_cast<int16_t>(r.U16());
    const void* zero = std::memchr(r.in + r.at, 0, static_cast<size_t>(r.size - r.at));
    if (zero == nullptr) return Refuse(sender, 12);
    const char* text = reinterpret_cast<const char*>(r.in + r.at);
    if (Addressed(sender, m.local, target)) {
        char line[300];
        std::snprintf(line, sizeof line, "%s:%s", sender->name, text);
        MessageLogPrintColored(line, 2);
        if (CharacterVoice(sender->info.character) >= 0) {
            SpeakAsCharacter(text, sender->info.character);
        } else {
            SoundPlay(INTERFACE_CHAT_SOUND);
        }
    }
    return true;
}

// The sections in the order of their bits, which is the order they follow each other in.
struct EventSection {
    uint16_t bit;
    bool (*apply)(Incoming& m);
};
constexpr EventSection EVENT_SECTIONS[] = {
    {EVENT_WORLD, ApplyWorldObjects}, {EVENT_CLAIM, ApplyAwardClaim}, {EVENT_POINTS, ApplyPoints},
    {EVENT_TAUNT, ApplyTaunt},        {EVENT_KILL, ApplyKill},        {EVENT_LEVEL, ApplyLevelChange},
    {EVENT_QUEUE, ApplyArenaQueue},   {EVENT_ARENA, ApplyArenaState}, {EVENT_RED_FLAG, ApplyRedFlag},
    {EVENT_BLUE_FLAG, ApplyBlueFlag}, {EVENT_PICKUPS, ApplyPickups},  {EVENT_CHAT, ApplyChat},
};

} // namespace

void ApplyEventMessage(NetPlayer* sender, const uint8_t* payload, int32_t size, uint16_t updateTime, int32_t ageMs)
{
    NetPlayer* local = NetLocalPlayer();
    if (g_NetJoining != 0 || sender == nullptr || local == nullptr || payload == nullptr || size < 2) return;
    Incoming m{sender, local, Reader{payload, size, 0}, updateTime, ageMs};
    const uint16_t mask = static_cast<uint16_t>(m.r.U16());
    if (mask == 0 || SeenRecently(sender, updateTime)) return;
    // Bit 0: whether the sender carries a flag.
    if (IsCtf()) NoteCarrier(sender, local, (mask & EVENT_CARRIER) != 0);
    // A refused section ends the message; the sections before it stay applied.
    for (const EventSection& section : EVENT_SECTIONS) {
        if ((mask & section.bit) != 0 && !section.apply(m)) return;
    }
}
