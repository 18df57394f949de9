// peer.h -- a scripted player for the game server: one engine instance with a player's five
// objects (info, position, delta, event, name, as the game makes them), a point that moves as its
// script says and streams as player-state deltas (floats; a full delta every 75 ticks), a
// numbered message on its event object each second, and counts of what it receives by sender.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/net.h"

inline constexpr int32_t PEER_OBJECTS = 5;
inline constexpr int32_t PEER_CLIENT_OBJECTS = 5;
inline constexpr int32_t PEER_SERVER_OBJECTS = 160;
inline constexpr uint32_t PEER_EVENT_MS = 1000;
inline constexpr uint32_t PEER_FULL_MS = 5000;      // 75 ticks of 15 a second

enum class PeerAction { Move, Stop, Leave };

struct PeerScriptLine {
    uint32_t atMs = 0;
    PeerAction action = PeerAction::Stop;
    float vx = 0;
    float vz = 0;
};

// Lines "<seconds> move <vx> <vz>", "<seconds> stop", "<seconds> leave"; '#'
// starts a comment. False with error set ("line %d: ...") for anything else.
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
    // The remote points by the name suffix of their objects.
    std::map<uint32_t, RemotePoint> Points() const;
    // Remote objects by name suffix: how many of the five are known.
    std::map<uint32_t, int32_t> RemoteObjects() const;
    int32_t Deleted() const { return m_deleted; }
    bool datagrams = false;       // updates go by datagram (else by stream)
    int32_t deltasSent = 0;
    int32_t deltasReceived = 0;

private:
    static void OnUpdate(int32_t id, uint8_t objectClass, RtObject* object, int32_t context);
    void Received(int32_t id, RtObject* object);
    void SendDelta(bool full);
    int32_t Name();

    RtEngine* m_e;
    int32_t m_number;
    std::vector<PeerScriptLine> m_script;
    size_t m_next = 0;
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
    int32_t m_deleted = 0;
};

// Player-state delta of a point: the mask (40 bits wide when a float field is set) and the
// floats of x (bit 31), y (32), z (33). Returns the bytes; full writes all three.
std::vector<uint8_t> EncodePointDelta(const float now[3], const float last[3], bool full);
// Applies a delta to a point: false when the delta is malformed.
bool ApplyPointDelta(const uint8_t* bytes, int32_t size, RemotePoint* point);
