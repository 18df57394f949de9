// rt_recovery.cpp -- send and receive histories per link, the repair of datagram gaps, recovery
// plans for what the server asks to have again, and the message metrics.
//
// Repair: an update-link message is parsed once. An arrival already received, or one at or
// behind the last number received in order, is a duplicate and dropped. A gap is overdue once
// the next later arrival is one repair interval old (three latencies, at least 50 ms); it is
// asked for by RETRANSMIT {i, i} on the same link, again every interval, until it arrives or
// lies 192 numbers behind the newest, when it is given up so the window moves on.
#include "net/rt_recovery.h"

#include <algorithm>
#include <new>

#include "net/rt_client.h"
#include "net/rt_engine.h"

uint8_t g_RecoveryPlans[RT_MESSAGE_TYPES][RT_MESSAGE_TYPES];

namespace {

constexpr const char* PLAN_TEXTS[] = {
    "msg recovery plan: IGNORE MSG\n",         "msg recovery plan: ABORT CONNECTION\n",
    "msg recovery plan: RESEND CREATE\n",      "msg recovery plan: RESEND CREATE & UPDATE\n",
    "msg recovery plan: RESEND UPDATE\n",      "msg recovery plan: RESEND DELETE\n",
};

void FillPlans()
{
    for (auto& row : g_RecoveryPlans) {
        std::fill(std::begin(row), std::end(row), uint8_t{0});
    }
    // [lost][the last later message of the same object, 42 for none]
    g_RecoveryPlans[RT_MSG_OBJ_CREATE][RT_MSG_NONE] = RT_PLAN_RESEND_CREATE;
    g_RecoveryPlans[RT_MSG_OBJ_CREATE][RT_MSG_OBJ_CREATE] = RT_PLAN_ABORT;
    g_RecoveryPlans[RT_MSG_OBJ_CREATE][RT_MSG_REAL_UPDATE] = RT_PLAN_RESEND_CREATE_UPDATE;
    g_RecoveryPlans[RT_MSG_REAL_UPDATE][RT_MSG_NONE] = RT_PLAN_RESEND_UPDATE;
    g_RecoveryPlans[RT_MSG_REAL_UPDATE][RT_MSG_OBJ_CREATE] = RT_PLAN_ABORT;
    g_RecoveryPlans[RT_MSG_REAL_UPDATE][RT_MSG_REAL_UPDATE] = RT_PLAN_RESEND_UPDATE;
    g_RecoveryPlans[RT_MSG_OBJ_DELETE][RT_MSG_NONE] = RT_PLAN_RESEND_DELETE;
    g_RecoveryPlans[RT_MSG_OBJ_DELETE][RT_MSG_OBJ_CREATE] = RT_PLAN_ABORT;
    g_RecoveryPlans[RT_MSG_OBJ_DELETE][RT_MSG_REAL_UPDATE] = RT_PLAN_ABORT;
    g_RecoveryPlans[RT_MSG_OBJ_DELETE][RT_MSG_OBJ_DELETE] = RT_PLAN_ABORT;
}

RtSendHistoryEntry* SendEntries(RtEngine* engine, RtLink* link)
{
    const int32_t index = msg_LinkIndex(engine, link);
    RtRecoveryState& r = engine->messages;
    if (index < 0 || r.sendHistory.empty()) {
        return nullptr;
    }
    return &r.sendHistory[static_cast<size_t>(index) * RT_HISTORY_ENTRIES];
}

void ResetReceive(RtReceiveHistory& h)
{
    h = RtReceiveHistory{};
    // Before the first arrival the number before 0 counts as received in order, so a lost first
    // message is a gap like any other.
    h.low = RT_HISTORY_ENTRIES - 1;
    h.high = 0;
    h.entries[h.low].received = true;
}

uint8_t Mod(int32_t value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

// How far s lies behind the newest number received (0: the newest itself).
int32_t Behind(const RtReceiveHistory& h, uint8_t s)
{
    return Mod(h.high - 1 - s);
}

void MoveLow(RtReceiveHistory& h)
{
    while (Mod(h.low + 1) != h.high && h.entries[Mod(h.low + 1)].received) {
        h.low = Mod(h.low + 1);
    }
}

} // namespace

// ---- Module --------------------------------------------------------------------------------------

int32_t msg_AllocateMetrics(RtEngine* engine)
{
    RtRecoveryState& r = engine->messages;
    if (!r.metrics.empty()) {
        rt_Trace(engine, "MSG AllocateMetrics... message metric buffers already allocated.\n");
        return -1;
    }
    r.metrics.resize(static_cast<size_t>(RT_METRIC_ROWS * RT_MESSAGE_TYPES));
    for (int32_t row = 0; row < RT_METRIC_ROWS; ++row) {
        for (int32_t type = 0; type < RT_MESSAGE_TYPES; ++type) {
            r.metrics[static_cast<size_t>(row * RT_MESSAGE_TYPES + type)].type = static_cast<uint8_t>(type);
        }
    }
    rt_Log(engine, "Allocated space for %d message metric structures.\n", RT_METRIC_ROWS * RT_MESSAGE_TYPES);
    return 1;
}

int32_t msg_AllocateRecovery(RtEngine* engine)
{
    RtRecoveryState& r = engine->messages;
    if (!r.sendHistory.empty()) {
        rt_Trace(engine, "MSG AllocateRecovery... message recovery buffers already allocated.\n");
        return -1;
    }
    r.sendHistory.resize(static_cast<size_t>(RT_LINKS * RT_HISTORY_ENTRIES));
    rt_Log(engine, "Allocated space for %d message recovery structures.\n", RT_LINKS);
    r.receiveHistory.resize(RT_LINKS);
    for (RtReceiveHistory& h : r.receiveHistory) {
        ResetReceive(h);
    }
    rt_Log(engine, "Allocated space for %d message history structures.\n", RT_LINKS);
    return 1;
}

int32_t msg_CreateModule(RtEngine* engine)
{
    rt_Log(engine, "\nCreate the RT Message Module\n");
    if (msg_AllocateMetrics(engine) != 1 || msg_AllocateRecovery(engine) != 1) {
        return -1;
    }
    msg_InitVariableTables(engine);
    FillPlans();
    return 1;
}

void msg_DestroyModule(RtEngine* engine)
{
    RtRecoveryState& r = engine->messages;
    rt_Log(engine, "\nDestroy the RT Message Module\n");
    const int32_t metrics = static_cast<int32_t>(r.metrics.size());
    rt_Log(engine, "Release Metrics... Deallocated %d of %d metric structures.\n", RT_METRIC_ROWS * RT_MESSAGE_TYPES,
           metrics);
    const int32_t sends = static_cast<int32_t>(r.sendHistory.size() / RT_HISTORY_ENTRIES);
    const int32_t receives = static_cast<int32_t>(r.receiveHistory.size());
    rt_Log(engine, "Release Recovery... Deallocated %d of %d message recovery structures.\n", RT_LINKS, sends);
    rt_Log(engine, "Release Recovery... Deallocated %d of %d message history structures.\n", RT_LINKS, receives);
    r = RtRecoveryState{};
}

// ---- Histories -----------------------------------------------------------------------------------

int32_t msg_LinkIndex(RtEngine* engine, const RtLink* link)
{
    const RtClientState& c = engine->client;
    if (link == &c.control) {
        return 0;
    }
    if (link == &c.update) {
        return 1;
    }
    if (link == &c.ping) {
        return 2;
    }
    return -1;
}

void msg_RecordHistory(RtEngine* engine, RtLink* link, uint8_t sequence, uint8_t type, uint32_t objectId,
                       const uint8_t* bytes, int32_t size)
{
    // Only datagrams can be lost; the stream links keep no history.
    if (link != &engine->client.update || size <= 0 || size > RT_MSG_MAX_SIZE) {
        return;
    }
    RtSendHistoryEntry* entries = SendEntries(engine, link);
    if (entries == nullptr) {
        return;
    }
    RtSendHistoryEntry& e = entries[sequence];
    e.type = type;
    e.objectId = objectId;
    e.size = static_cast<uint8_t>(size);
    e.sentAt = rt_ClockMs(engine);
    e.used = true;
    e.resent = false;
    std::copy(bytes, bytes + size, e.bytes);
}

void msg_ClearHistory(RtEngine* engine, RtLink* link)
{
    RtSendHistoryEntry* entries = SendEntries(engine, link);
    if (entries != nullptr) {
        std::fill(entries, entries + RT_HISTORY_ENTRIES, RtSendHistoryEntry{});
    }
}

void msg_ResetHistories(RtEngine* engine, RtLink* link)
{
    msg_ClearHistory(engine, link);
    RtReceiveHistory* h = msg_ReceiveHistory(engine, link);
    if (h != nullptr) {
        ResetReceive(*h);
    }
}

RtReceiveHistory* msg_ReceiveHistory(RtEngine* engine, RtLink* link)
{
    const int32_t index = msg_LinkIndex(engine, link);
    RtRecoveryState& r = engine->messages;
    if (index < 0 || r.receiveHistory.empty()) {
        return nullptr;
    }
    return &r.receiveHistory[static_cast<size_t>(index)];
}

bool msg_InWindow(const RtReceiveHistory& h, uint8_t sequence)
{
    // Strictly between low and high, counting round the 256 numbers.
    const int32_t span = Mod(h.high - h.low);
    const int32_t at = Mod(sequence - h.low);
    return at > 0 && at < span;
}

uint32_t msg_Signature(std::span<const uint8_t> message)
{
    // The checksum and the sequence number are left out: a copy sent again under another number
    // (a resend, or a forged copy with its checksum made good) is the same message.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < message.size(); ++i) {
        if (i == 1 || i == 2) {
            continue;
        }
        hash = (hash ^ message[i]) * 16777619u;
    }
    return hash != 0 ? hash : 1;
}

namespace {

void Remember(RtReceiveHistory& h, uint32_t signature)
{
    if (signature != 0) {
        h.recent[h.recentAt] = signature;
        h.recentAt = (h.recentAt + 1) % RT_RECENT_SIGNATURES;
    }
}

bool Recent(const RtReceiveHistory& h, uint32_t signature)
{
    return signature != 0 && std::find(std::begin(h.recent), std::end(h.recent), signature) != std::end(h.recent);
}

void Open(RtReceiveHistoryEntry& e, uint32_t now)
{
    e = RtReceiveHistoryEntry{};
    e.opened = now;
    e.touched = true;
}

} // namespace

bool msg_NoteReceived(RtEngine* engine, RtLink* link, uint8_t s, uint32_t signature)
{
    RtReceiveHistory* found = msg_ReceiveHistory(engine, link);
    if (found == nullptr) {
        return true;
    }
    RtReceiveHistory& h = *found;
    if (engine->debugNetwork) {
        rt_Trace(engine, "  recv seq no %d, sock id %d udp\n", s, link->socketId);
    }
    const uint32_t now = rt_ClockMs(engine);
    RtReceiveHistoryEntry& e = h.entries[s];
    // A number at most 192 behind the newest is a gap filled late or a copy of what was parsed
    // already. Behind the window it can also be the sender's next use of the number after a run
    // of lost messages longer than the 64 numbers ahead (one lost datagram can carry that many).
    // The sender never uses a number again within RT_SEQUENCE_HOLD_MS, so a number seen here
    // within half of that is the same message: a copy, or a stale or forged datagram, dropped
    // and counted. Seen longer ago, the arrival is the newest, unless it is a message parsed
    // lately (a replay).
    const bool behind = Behind(h, s) < RT_HISTORY_GIVE_UP;
    const bool inWindow = msg_InWindow(h, s);
    const bool same = e.received && signature != 0 && e.signature == signature;
    if (behind && inWindow) {
        if (e.received && !e.given) {
            ++h.duplicates;
            return false;
        }
        if (Recent(h, signature)) {
            // Parsed already under another use of a number: a resend answering a request for
            // an earlier use. The gap stays open.
            ++h.duplicates;
            return false;
        }
        e.given = false;   // given up before it came: parsed now, once
        rt_LogRepeated(engine, "out-of-order sequence %d, socket %d, between %d and %d\n", s, link->socketId, h.low,
                       h.high);
        e.received = true;
        e.arrival = now;
        e.signature = signature;
        ++h.outOfOrder;
        Remember(h, signature);
        MoveLow(h);
        return true;
    }
    const bool current = e.touched && now - e.opened < RT_SEQUENCE_CURRENT_MS;
    // A gap given up lately (open too long while the datagrams or the requests were held up on
    // the way) is still waited for: its message, come late, is parsed once and the window stays.
    const bool lateGiven = e.given && (current || now - e.givenAt < RT_GAP_GIVE_UP_MS);
    if (behind) {
        if (lateGiven && !Recent(h, signature)) {
            // A gap given up before its message came: parsed now, once.
            rt_LogRepeated(engine, "late sequence %d, socket %d, given up before\n", s, link->socketId);
            e.given = false;
            e.arrival = now;
            e.signature = signature;
            ++h.outOfOrder;
            Remember(h, signature);
            return true;
        }
        if (same || signature == 0 || current || Recent(h, signature)) {
            if (same || signature == 0) {
                ++h.duplicates;
            } else {
                ++h.stale;
            }
            return false;
        }
        rt_LogRepeated(engine, "sequence %d, socket %d went round: %d to %d lost on the way\n", s, link->socketId, h.high,
               Mod(s - 1));
        for (uint8_t i = h.high; i != s; i = Mod(i + 1)) {
            Open(h.entries[i], now);
        }
        h.high = s;
        // What now lies 192 or more behind the newest is given up, as the repair would.
        for (uint8_t i = Mod(h.low + 1); i != s && Mod(s - i) >= RT_HISTORY_GIVE_UP; i = Mod(i + 1)) {
            if (!h.entries[i].received) {
                rt_LogRepeated(engine, "sequence %d, socket %d given up\n", i, link->socketId);
                ++h.given;
                h.entries[i].given = true;
                h.entries[i].givenAt = now;
            }
            h.entries[i].received = true;
            h.entries[i].signature = 0;
            h.low = i;
        }
    } else if ((current && same) || Recent(h, signature)) {
        // Ahead of the window and parsed lately: a copy from before the window moved (a resend
        // that came late, a replay).
        ++h.duplicates;
        return false;
    }
    // Newer: the numbers skipped on the way are gaps.
    for (uint8_t i = h.high; i != s; i = Mod(i + 1)) {
        Open(h.entries[i], now);
    }
    Open(e, now);
    e.received = true;
    e.arrival = now;
    e.signature = signature;
    Remember(h, signature);
    h.high = Mod(s + 1);
    for (int32_t k = 0; k < RT_HISTORY_CLEAR_AHEAD; ++k) {
        RtReceiveHistoryEntry& ahead = h.entries[Mod(h.high + k)];
        const uint32_t opened = ahead.opened;
        const bool touched = ahead.touched;
        ahead = RtReceiveHistoryEntry{};
        ahead.opened = opened;   // kept: a late copy of what was there is still known as one
        ahead.touched = touched;
    }
    MoveLow(h);
    return true;
}

uint32_t msg_RepairInterval(RtEngine* engine)
{
    const int32_t latency = std::max(rt_GetLatency(engine), 0);
    return std::clamp<uint32_t>(static_cast<uint32_t>(latency) * RT_REPAIR_LATENCIES, RT_REPAIR_MIN_MS, RT_REPAIR_MAX_MS);
}

bool msg_DatagramNumberFree(RtEngine* engine, RtLink* link)
{
    const RtSendHistoryEntry* entries = SendEntries(engine, link);
    if (entries == nullptr) {
        return true;
    }
    // The number itself rests for the hold time, and the one 192 before it (where the receiver
    // gives up a gap by number) must be older than a gap lives: a burst never pushes a gap out
    // of the receiver's window while it could still be repaired, even when the datagrams or the
    // requests by stream were held up on the way for a second or two.
    const uint32_t now = rt_ClockMs(engine);
    const RtSendHistoryEntry& e = entries[link->sendSequence];
    const RtSendHistoryEntry& far = entries[Mod(link->sendSequence - RT_HISTORY_GIVE_UP)];
    return (!e.used || now - e.sentAt >= RT_SEQUENCE_HOLD_MS) &&
           (!far.used || now - far.sentAt >= RT_GAP_GIVE_UP_MS) &&
           (!far.resent || now - far.resentAt >= RT_RESEND_LEAD_MS);
}

namespace {

void GiveUp(RtEngine* engine, RtLink* link, RtReceiveHistory& h, uint8_t lost)
{
    if (!h.entries[lost].received) {
        rt_LogRepeated(engine, "sequence %d, socket %d given up\n", lost, link->socketId);
        ++h.given;
        h.entries[lost].signature = 0;
        h.entries[lost].given = true;
        h.entries[lost].givenAt = rt_ClockMs(engine);
    }
    h.entries[lost].received = true;
}

} // namespace

void msg_RepairGaps(RtEngine* engine, RtLink* link)
{
    RtReceiveHistory* found = msg_ReceiveHistory(engine, link);
    if (found == nullptr || !link->open) {
        return;
    }
    RtReceiveHistory& h = *found;
    const uint32_t now = rt_ClockMs(engine);
    const uint32_t interval = msg_RepairInterval(engine);
    // Gaps too far behind, or open too long, are lost for good: the window moves past them
    // before the sender can use their numbers again.
    while (Mod(h.low + 1) != h.high) {
        const uint8_t next = Mod(h.low + 1);
        const RtReceiveHistoryEntry& e = h.entries[next];
        if (!e.received && Behind(h, next) < RT_HISTORY_GIVE_UP && now - e.opened < RT_GAP_GIVE_UP_MS) {
            break;
        }
        GiveUp(engine, link, h, next);
        h.low = next;
        MoveLow(h);
    }
    for (uint8_t i = Mod(h.low + 1); i != h.high; i = Mod(i + 1)) {
        RtReceiveHistoryEntry& gap = h.entries[i];
        if (!gap.received && now - gap.opened >= RT_GAP_GIVE_UP_MS) {
            GiveUp(engine, link, h, i);
        }
    }
    // Requests go by stream when there is one: they cannot be lost there, and they spend none of
    // the numbers of the datagram link.
    RtLink* ask = engine->client.control.open ? &engine->client.control : link;
    const int32_t backoff = ask == link ? RT_REPAIR_BACKOFF_MAX : 1;
    uint8_t previous = h.low;
    uint8_t i = Mod(h.low + 1);
    while (i != h.high) {
        if (h.entries[i].received) {
            previous = i;
            i = Mod(i + 1);
            continue;
        }
        uint8_t later = Mod(i + 1);
        while (later != h.high && !h.entries[later].received) {
            later = Mod(later + 1);
        }
        if (later == h.high) {
            break;
        }
        // The run of gaps i .. later - 1: the ones due now go out as one request per stretch.
        const uint32_t age = now - h.entries[later].arrival;
        uint8_t first = i;
        bool any = false;
        for (uint8_t k = i;; k = Mod(k + 1)) {
            RtReceiveHistoryEntry& gap = h.entries[k];
            const uint32_t wait = interval * static_cast<uint32_t>(std::clamp(gap.asks, 1, backoff));
            const bool due = k != later && age >= interval && (!gap.askedOnce || now - gap.asked >= wait);
            if (due) {
                if (!any) {
                    first = k;
                    any = true;
                }
                gap.asked = now;
                gap.askedOnce = true;
                ++gap.asks;
                continue;
            }
            if (any) {
                const uint8_t last = Mod(k - 1);
                rt_LogRepeated(engine,
                       "-----socket %d, packet %d overdue.  prev packet %d arrived at %u, post packet %d arrived at "
                       "%u, time now %u----\n",
                       link->socketId, first, previous, h.entries[previous].arrival, later, h.entries[later].arrival,
                       now);
                const RtRetransmitMsg request{first, last};
                RtSendRequest r{RT_MSG_RETRANSMIT, &request, 0};
                if (clt_SendMessage(engine, ask, &r) != 1) {
                    return;
                }
                ++h.asked;
                any = false;
            }
            if (k == later) {
                break;
            }
        }
        previous = later;
        i = Mod(later + 1);
    }
}

bool msg_CheckOverdue(RtEngine* engine, RtLink* link, uint8_t sequence, uint32_t signature)
{
    const bool parse = msg_NoteReceived(engine, link, sequence, signature);
    msg_RepairGaps(engine, link);
    return parse;
}

// ---- Recovery ------------------------------------------------------------------------------------

uint8_t msg_LastAssociated(RtEngine* engine, RtLink* link, uint8_t lost, uint8_t current, uint32_t objectId)
{
    const RtSendHistoryEntry* entries = SendEntries(engine, link);
    uint8_t type = RT_MSG_NONE;
    if (entries == nullptr) {
        return type;
    }
    for (uint8_t k = Mod(lost + 1); k != current && k != lost; k = Mod(k + 1)) {
        if (entries[k].type != 0 && entries[k].objectId == objectId) {
            type = entries[k].type;
        }
    }
    return type;
}

int32_t msg_Recover(RtEngine* engine, RtLink* link, uint8_t lost, uint8_t current)
{
    const RtSendHistoryEntry* entries = SendEntries(engine, link);
    const uint8_t type = entries != nullptr ? entries[lost].type : 0;
    const uint32_t objectId = entries != nullptr ? entries[lost].objectId : 0;
    const uint8_t later = msg_LastAssociated(engine, link, lost, current, objectId);
    const int32_t plan = type < RT_MESSAGE_TYPES && later < RT_MESSAGE_TYPES ? g_RecoveryPlans[type][later] : -1;
    if (plan >= 0 && plan < static_cast<int32_t>(std::size(PLAN_TEXTS))) {
        rt_LogRepeated(engine, "%s", PLAN_TEXTS[plan]);
    } else {
        rt_LogRepeated(engine, "no message recovery plan\n");
    }
    return plan;
}

void clt_ProcessRetransmit(RtEngine* engine, const RtRetransmitMsg& message)
{
    if (engine->debugNetwork) {
        rt_Trace(engine, "CLT: Process RETRANSMIT.\n");
    }
    RtLink* link = &engine->client.update;
    int32_t high = message.high;
    if (high < message.low) {
        high += RT_HISTORY_ENTRIES;
    }
    for (int32_t i = message.low; i <= high; ++i) {
        msg_Recover(engine, link, Mod(i), link->sendSequence);
    }
    msg_ResendHeld(engine, message.low, message.high);
}

void msg_ResendHeld(RtEngine* engine, uint8_t low, uint8_t high)
{
    RtLink* link = &engine->client.update;
    RtSendHistoryEntry* entries = SendEntries(engine, link);
    for (int32_t i = 0; i <= Mod(high - low); ++i) {
        const uint8_t lost = Mod(low + i);
        // What is still held goes out again as it was, its sequence number included: the
        // receiver's sequence and time rules judge it like any late datagram.
        // The number may carry a later message by now than the one the receiver misses (on a
        // quiet link a gap shows only when a later number comes, long after its send): the
        // receiver knows a message it parsed already by its signature and drops it, so the
        // resend is always safe.
        // Not once the number 192 after it went out (see RT_RESEND_LEAD_MS): the receiver gives
        // the gap up when that number comes.
        if (entries != nullptr && link->open && entries[lost].type != 0 && engine->transmit != nullptr &&
            Mod(link->sendSequence - 1 - lost) < RT_HISTORY_GIVE_UP) {
            if (engine->transmit(engine->transmitContext, link, entries[lost].bytes, entries[lost].size) == 1) {
                entries[lost].resent = true;
                entries[lost].resentAt = rt_ClockMs(engine);
                ++engine->messages.resent;
            }
        }
    }
}

// ---- Metrics -------------------------------------------------------------------------------------

namespace {

RtMessageMetric* Metric(RtEngine* engine, int32_t row, uint8_t type)
{
    RtRecoveryState& r = engine->messages;
    if (r.metrics.empty() || row < 0 || row >= RT_METRIC_ROWS || type >= RT_MESSAGE_TYPES) {
        return nullptr;
    }
    return &r.metrics[static_cast<size_t>(row * RT_MESSAGE_TYPES + type)];
}

void Interval(RtMessageMetric& m, uint32_t last, uint32_t now)
{
    if (last != 0) {
        m.interval = now - last;
        m.longest = std::max(m.longest, m.interval);
    }
}

} // namespace

void msg_MetricSend(RtEngine* engine, uint8_t type)
{
    RtMessageMetric* m = Metric(engine, RT_METRIC_ROW_ENGINE, type);
    if (m != nullptr) {
        const uint32_t now = rt_ClockMs(engine);
        Interval(*m, m->lastSend, now);
        m->lastSend = now;
        ++m->sent;
    }
}

void msg_MetricParse(RtEngine* engine, uint8_t type)
{
    RtMessageMetric* m = Metric(engine, RT_METRIC_ROW_ENGINE, type);
    if (m != nullptr) {
        const uint32_t now = rt_ClockMs(engine);
        Interval(*m, m->lastParse, now);
        m->lastParse = now;
        ++m->received;
    }
}

const RtMessageMetric* msg_Metric(RtEngine* engine, int32_t row, uint8_t type)
{
    return Metric(engine, row, type);
}
