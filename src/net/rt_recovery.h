// rt_recovery.h -- the message module's tables: per-link send and receive histories, the repair
// of datagram gaps (RETRANSMIT requests), the recovery plans for what the server asks to have
// again, and the message metrics.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "net/rt_message.h"

struct RtEngine;
struct RtLink;

inline constexpr int32_t RT_HISTORY_ENTRIES = 256;          // one per sequence number
inline constexpr int32_t RT_HISTORY_CLEAR_AHEAD = 50;       // entries cleared past the newest
inline constexpr int32_t RT_HISTORY_GIVE_UP = 192;          // a gap this far behind is lost
inline constexpr uint32_t RT_REPAIR_MIN_MS = 50;            // shortest repair interval
inline constexpr int32_t RT_REPAIR_LATENCIES = 3;           // repair interval in latencies
// A gap asked for by datagram n times waits n intervals (at most 4) before the next request: each
// request spends a number of the link. Asked for by stream it is asked again every interval.
inline constexpr int32_t RT_REPAIR_BACKOFF_MAX = 4;
// A datagram link's sender never uses a number again within this time of its last use, and a
// number that joined the receiver's window less than RT_SEQUENCE_CURRENT_MS ago still names the
// same message (a late fill, a copy, or a stale or forged datagram): the margins cover the
// longest delay of a datagram. A gap lives RT_GAP_GIVE_UP_MS, longer than the hold: its repair
// asks by stream, which can stall for a second or two while players come and go, and a resend
// that brings a later use of the number is known by its signature and dropped.
inline constexpr uint32_t RT_SEQUENCE_HOLD_MS = 1500;
inline constexpr uint32_t RT_SEQUENCE_CURRENT_MS = RT_SEQUENCE_HOLD_MS - 250;
inline constexpr uint32_t RT_GAP_GIVE_UP_MS = 3000;
// A resend of a number leads the number 192 after it by at least this much (the longest delay of
// a datagram), and no resend follows it: a receiver that gave the gap up by number would take a
// resend that comes after that number for the sender's next use of its own and move the window.
inline constexpr uint32_t RT_RESEND_LEAD_MS = RT_SEQUENCE_HOLD_MS - RT_SEQUENCE_CURRENT_MS;
// The longest repair interval: a gap is asked for several times within the hold time, whatever
// the latency measured when the link was opened.
inline constexpr uint32_t RT_REPAIR_MAX_MS = RT_SEQUENCE_CURRENT_MS / 5;
inline constexpr int32_t RT_RECENT_SIGNATURES = 2048;      // parsed messages remembered against replays
inline constexpr int32_t RT_METRIC_ROWS = 10;
inline constexpr int32_t RT_MESSAGE_TYPES = 45;
inline constexpr int32_t RT_METRIC_ROW_ENGINE = 1;          // the row the engine writes
inline constexpr int32_t RT_LINKS = 3;                      // control, update, ping

// Recovery plans.
inline constexpr int32_t RT_PLAN_IGNORE = 0;
inline constexpr int32_t RT_PLAN_ABORT = 1;
inline constexpr int32_t RT_PLAN_RESEND_CREATE = 2;
inline constexpr int32_t RT_PLAN_RESEND_CREATE_UPDATE = 3;
inline constexpr int32_t RT_PLAN_RESEND_UPDATE = 4;
inline constexpr int32_t RT_PLAN_RESEND_DELETE = 5;

extern uint8_t g_RecoveryPlans[RT_MESSAGE_TYPES][RT_MESSAGE_TYPES];

// What a datagram link sent under one sequence number, byte for byte.
struct RtSendHistoryEntry {
    uint8_t type = 0;
    uint32_t objectId = 0;
    uint8_t size = 0;
    uint32_t sentAt = 0;        // millisecond clock
    bool used = false;
    uint32_t resentAt = 0;      // when it last went out again on request
    bool resent = false;
    uint8_t bytes[RT_MSG_MAX_SIZE] = {};
};

struct RtReceiveHistoryEntry {
    bool received = false;
    uint32_t arrival = 0;       // millisecond clock
    uint32_t opened = 0;        // when the number joined the window (arrived or became a gap)
    bool touched = false;       // opened is set
    uint32_t asked = 0;         // when a RETRANSMIT last asked for it
    bool askedOnce = false;
    int32_t asks = 0;
    bool given = false;         // given up unparsed: a late arrival is still parsed once
    uint32_t givenAt = 0;       // when it was given up
    uint32_t signature = 0;     // of the message parsed under this number (0: not known)
};

struct RtReceiveHistory {
    RtReceiveHistoryEntry entries[RT_HISTORY_ENTRIES];
    uint8_t low = 0;            // the last number received in order
    uint8_t high = 0;           // one past the newest number received
    int32_t duplicates = 0;     // arrivals already received or behind the window, dropped
    int32_t outOfOrder = 0;     // gaps filled late
    int32_t given = 0;          // gaps given up as lost
    int32_t asked = 0;          // RETRANSMIT requests sent
    int32_t stale = 0;          // arrivals under a number seen lately for another message, dropped
    uint32_t recent[RT_RECENT_SIGNATURES] = {};   // signatures of the last messages parsed
    int32_t recentAt = 0;
};

struct RtMessageMetric {
    uint8_t type = 0;
    int32_t sent = 0;
    int32_t received = 0;
    uint32_t lastSend = 0;
    uint32_t lastParse = 0;
    uint32_t interval = 0;      // between the last two
    uint32_t longest = 0;
};

struct RtRecoveryState {
    std::vector<RtMessageMetric> metrics;                  // RT_METRIC_ROWS x RT_MESSAGE_TYPES
    std::vector<RtSendHistoryEntry> sendHistory;           // RT_LINKS x RT_HISTORY_ENTRIES
    std::vector<RtReceiveHistory> receiveHistory;          // RT_LINKS
    int32_t resent = 0;                                    // messages sent again on request
};

// ---- Module ------------------------------------------------------------------------------------
int32_t msg_CreateModule(RtEngine* engine);
void msg_DestroyModule(RtEngine* engine);
int32_t msg_AllocateMetrics(RtEngine* engine);
int32_t msg_AllocateRecovery(RtEngine* engine);

// ---- Histories ---------------------------------------------------------------------------------
// The history index of a link: 0 control, 1 update, 2 ping, -1 none.
int32_t msg_LinkIndex(RtEngine* engine, const RtLink* link);
void msg_RecordHistory(RtEngine* engine, RtLink* link, uint8_t sequence, uint8_t type, uint32_t objectId,
                       const uint8_t* bytes, int32_t size);
void msg_ClearHistory(RtEngine* engine, RtLink* link);
// Both histories of the link back to their opening state: nothing sent, nothing received.
void msg_ResetHistories(RtEngine* engine, RtLink* link);
RtReceiveHistory* msg_ReceiveHistory(RtEngine* engine, RtLink* link);
bool msg_InWindow(const RtReceiveHistory& history, uint8_t sequence);

// A non-zero digest of a message as it arrived but for its checksum and sequence number: a copy or
// a resend of it has the same one, under any number.
uint32_t msg_Signature(std::span<const uint8_t> message);
// Notes an arrival: true when the message is to be parsed, false for a duplicate. With the
// message's signature (0: not known) a number behind the window that names another message than
// the one parsed under it is told apart from a copy: the sender's numbers went round past a run
// of lost messages, and the arrival is the newest.
bool msg_NoteReceived(RtEngine* engine, RtLink* link, uint8_t sequence, uint32_t signature = 0);
// The repair interval: three latencies, at least 50 ms and at most RT_REPAIR_MAX_MS.
uint32_t msg_RepairInterval(RtEngine* engine);
// True when the link's next number was last used at least RT_SEQUENCE_HOLD_MS ago (or never) and
// the number 192 before it at least RT_GAP_GIVE_UP_MS ago, and went out again on request (if at
// all) at least RT_RESEND_LEAD_MS ago: a datagram may carry it. Otherwise the message goes by
// stream.
bool msg_DatagramNumberFree(RtEngine* engine, RtLink* link);
// Asks for the overdue gaps of the link, one RETRANSMIT {first, last} per run, by stream when the
// control link is open; a gap open for RT_GAP_GIVE_UP_MS or 192 behind the newest is given up.
void msg_RepairGaps(RtEngine* engine, RtLink* link);
// Note the arrival, then ask for what is overdue: true when the message is to be parsed.
bool msg_CheckOverdue(RtEngine* engine, RtLink* link, uint8_t sequence, uint32_t signature = 0);

// ---- Recovery ----------------------------------------------------------------------------------
uint8_t msg_LastAssociated(RtEngine* engine, RtLink* link, uint8_t lost, uint8_t current, uint32_t objectId);
int32_t msg_Recover(RtEngine* engine, RtLink* link, uint8_t lost, uint8_t current);
void clt_ProcessRetransmit(RtEngine* engine, const RtRetransmitMsg& message);
// Sends again, as they went, the messages the update link still holds under the numbers low to
// high (counting round): the resend of clt_ProcessRetransmit without the recovery look-up. A
// sender that packs datagrams calls it once more after a flush, so that one lost datagram does
// not lose every copy of a resend.
void msg_ResendHeld(RtEngine* engine, uint8_t low, uint8_t high);

// ---- Metrics -----------------------------------------------------------------------------------
void msg_MetricSend(RtEngine* engine, uint8_t type);
void msg_MetricParse(RtEngine* engine, uint8_t type);
const RtMessageMetric* msg_Metric(RtEngine* engine, int32_t row, uint8_t type);
