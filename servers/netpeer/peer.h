// peer.h -- a scripted player for the game server: one engine instance with a player's five
// objects (info, position, delta, event, name, as the game makes them), a point that moves as its
// script says and streams as player-state deltas (floats; a full delta every 75 ticks), event
// messages in the game's own form on its event object (a numbered one each second, and its
// scripted deaths, chat lines and taunts), and what it receives by sender: the numbered messages,
// and each world-object change, kill, chat line, taunt, level change and dropped weapon taken of
// the others' event messages. It follows only the others' event objects message by message (the
// engine follows 49 objects that way, room for 31 others) and reads their points from their delta
// objects as these change.
// It plays the level the others play: it follows the announced ends of levels and the first
// player seen to switch.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "net/net.h"

inline constexpr int32_t PEER_OBJECTS = 5;
inline constexpr int32_t PEER_CLIENT_OBJECTS = 5;
inline constexpr int32_t PEER_SERVER_OBJECTS = 160;
inline constexpr uint32_t PEER_EVENT_MS = 1000;
inline constexpr uint32_t PEER_FULL_MS = 5000;      // 75 ticks of 15 a second

enum class PeerAction { Move, Stop, Leave, Die, Chat, Taunt, Wait };

struct PeerScriptLine {
    uint32_t atMs = 0;
    PeerAction action = PeerAction::Stop;
    float vx = 0;
    float vz = 0;
    std::string text;    // Die: the killer's name (empty: none); Chat: the line; Wait: the signal's name
    int32_t number = 0;  // Die: the cause; Taunt: the taunt number
};

// Lines "<seconds> move <vx> <vz>", "<seconds> stop", "<seconds> leave",
// "<seconds> die [killer NAME] cause N", "<seconds> chat TEXT", "<seconds> taunt N",
// "<seconds> wait NAME"; '#' starts a comment. A wait holds the script at its line until the
// signal NAME comes (by default a file of that name in the working folder; letters, digits, '-',
// '_' and '.', not starting with '.'); the lines after it count their times on from then. False
// with error set ("line %d: ...") for anything else.
bool ParsePeerScript(const std::string& text, std::vector<PeerScriptLine>* out, std::string* error);

struct RemotePoint {
    float x = 0;
    float y = 0;
    float z = 0;
    bool known = false;
};

class ScriptedPeer {
public:
    ScriptedPeer(RtEngine* engine, int32_t number, std::vector<PeerScriptLine> script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // The player name its name object carries (default "Player<number>"); before Start.
    void SetName(const std::string& name) { m_name = name; }
    // The length of the game's level rotation (default 2): an announced level end without an
    // index leads to the rotation's next level.
    void SetLevelCount(int32_t count) { m_levelCount = count > 0 ? count : 1; }
    // What says a script's wait is over, by the wait's signal name. By default: a file of that
    // name exists in the working folder (a test driving the peer from outside creates it).
    void SetSignal(std::function<bool(const std::string&)> signalled) { m_signalled = std::move(signalled); }
    // Creates the engine's objects after rt_Connect: the five objects, their child lists and names
    // (retried with a new tick on refusal), then updates by datagram. 1, or 0 with the step failed.
    int32_t Start(uint32_t nowMs);
    // After each rt_Tick: the script, the point, its delta, the event each second, new remote
    // objects.
    void Step(uint32_t nowMs);
    bool Left() const { return m_left; }

    int32_t Number() const { return m_number; }
    uint32_t Ticks() const { return m_ticks; }      // the "%d-%d" suffix of its objects' names
    float X() const { return m_x; }
    float Z() const { return m_z; }
    int32_t EventsSent() const { return static_cast<int32_t>(m_eventSeq); }
    // Events received from each sender: sequence -> times received.
    const std::map<int32_t, std::map<uint32_t, int32_t>>& Events() const { return m_events; }
    // When each numbered message first came (the peer's clock), by sender and number.
    const std::map<int32_t, std::map<uint32_t, uint32_t>>& EventArrivals() const { return m_eventArrivals; }
    // The players (by the name suffix of their objects) whose numbered messages carried each
    // number: a number of more than one player mixes their counts in Events().
    const std::map<int32_t, std::set<uint32_t>>& NumberSenders() const { return m_numberSenders; }
    // The remote points by the name suffix of their objects.
    std::map<uint32_t, RemotePoint> Points() const;
    // Remote objects by name suffix: how many of the five are known.
    std::map<uint32_t, int32_t> RemoteObjects() const;
    int32_t Deleted() const { return m_deleted; }
    // What the others' event messages said, one line each, in arrival order: "object SENDER LEVEL
    // ENTRY VALUE" for each world-object change (a pickup taken, a door moved), "kill VICTIM
    // KILLER CAUSE" (KILLER "-" for none), "chat SENDER:TEXT", "taunt SENDER N", "level SENDER
    // KIND MS", "pickup SENDER OWNER WEAPON", "refused SENDER SECTION" for a section that does
    // not fit;
    // and its own level changes: "switch to level index N" at an announced switch, "follow NAME
    // to level index N" after a player seen to move.
    // Names the peer does not know yet read "?ID".
    std::vector<std::string> TakeHeard();
    // The level index its info block shows: it switches when another player announces the end
    // of the level (at the announced time), or when it sees another player move from its level.
    int32_t LevelIndex() const { return m_info[INFO_LEVEL]; }
    static constexpr int32_t INFO_LEVEL = 13;
    bool datagrams = false;       // updates go by datagram (else by stream)
    // What the repair of its datagram link did, as it was when the peer left: gaps filled late,
    // given up (their messages lost), copies and stale arrivals dropped, repair requests sent.
    struct Repair {
        int32_t late = 0;
        int32_t given = 0;
        int32_t copies = 0;
        int32_t stale = 0;
        int32_t asked = 0;
    };
    Repair repair;
    int32_t deltasSent = 0;
    int32_t deltasReceived = 0;   // remote deltas read (a delta that another replaced before a step is not)

private:
    static void OnUpdate(int32_t id, uint8_t objectClass, RtObject* object, int32_t context);
    void Received(int32_t id, RtObject* object);
    void SendDelta(bool full);
    int32_t Name();
    void SendInfo();
    // One event message: the waiting scripted events, the numbered trailer; with second set it
    // goes even when nothing waits.
    void SendEvents(bool second);
    void ReadEventMessage(int32_t id, const RtObject* object);
    void FollowLevel();
    // The player name of the remote player whose objects end in this suffix, or "?ID".
    std::string NameOf(const char* objectName) const;
    std::string NameOfPlayerId(uint32_t playerId) const;

    RtEngine* m_e;
    int32_t m_number;
    std::vector<PeerScriptLine> m_script;
    size_t m_next = 0;
    std::function<bool(const std::string&)> m_signalled;
    int32_t m_ids[PEER_OBJECTS] = {};
    uint32_t m_ticks = 0;
    float m_x = 0;
    float m_y = 0;
    float m_z = 0;
    float m_vx = 0;
    float m_vz = 0;
    float m_sent[3] = {};
    bool m_anySent = false;
    uint32_t m_last = 0;
    uint32_t m_lastFull = 0;
    uint32_t m_lastEvent = 0;
    uint32_t m_eventSeq = 0;
    bool m_eventsOn = false;
    bool m_left = false;
    int32_t m_slot = -1;
    std::vector<bool> m_watched;
    std::map<int32_t, RemotePoint> m_points;     // by remote delta object id
    std::map<int32_t, std::map<uint32_t, int32_t>> m_events;
    std::map<int32_t, std::map<uint32_t, uint32_t>> m_eventArrivals;
    std::map<int32_t, std::set<uint32_t>> m_numberSenders;
    std::map<int32_t, uint16_t> m_deltaTimes;     // the update time of each remote delta object last read
    int32_t m_deleted = 0;
    std::string m_name;
    uint8_t m_info[20] = {};
    // Scripted events waiting for the next message.
    bool m_killPending = false;
    uint8_t m_kill[6] = {};
    std::string m_killer;
    std::string m_chat;
    int32_t m_taunt = -1;
    std::vector<std::string> m_heard;
    std::map<int32_t, uint8_t> m_levels;   // the level index of each remote info object
    int32_t m_levelCount = 2;
    bool m_switchPending = false;
    uint32_t m_switchAt = 0;
    int32_t m_switchTo = 0;
    uint32_t m_lockUntil = 0;
};

// What one event message says (see ScriptedPeer::TakeHeard for the lines), and its numbered
// trailer when it has one. A world-state chunk (first word 0xFFFF) says nothing; a section that
// does not fit the bytes gives a "refused" line and ends the reading.
struct PeerEventRead {
    std::vector<std::string> lines;
    bool numbered = false;
    int32_t number = 0;
    uint32_t sequence = 0;
    int32_t levelKind = -1;    // the level change section: kind, ms until the switch, index (kind 3)
    int32_t levelMs = 0;
    int32_t levelIndex = -1;
};
void ReadPeerEventMessage(const uint8_t* bytes, int32_t size, const std::string& sender,
                          const std::function<std::string(uint32_t)>& playerName, PeerEventRead* out);

// Player-state delta of a point: the mask (40 bits wide when a float field is set) and the
// floats of x (bit 31), y (32), z (33). Returns the bytes; full writes all three.
std::vector<uint8_t> EncodePointDelta(const float now[3], const float last[3], bool full);
// Applies a delta to a point: false when the delta is malformed.
bool ApplyPointDelta(const uint8_t* bytes, int32_t size, RemotePoint* point);
