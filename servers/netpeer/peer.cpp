// peer.cpp -- the scripted player: its objects, script, deltas, events and what it receives.
#include "netpeer/peer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/bytes.h"

namespace {

constexpr int32_t INFO = 0;
constexpr int32_t POSITION = 1;
constexpr int32_t DELTA = 2;
constexpr int32_t EVENT = 3;
constexpr int32_t NAME = 4;
constexpr uint32_t EVENTS_AFTER_MS = 2000;    // the others have seen the event object by then
constexpr int32_t MASK_BYTES = 5;             // 40 bits: the float fields lie at 31 .. 33
constexpr int32_t BIT_X = 31;
constexpr uint8_t EVENT_TAG = 0xE7;

// The peers of this process, so the engine's update routine finds its peer by context.
std::vector<ScriptedPeer*> g_Peers;

// The suffix T of a "%d-%d" name, or 0.
uint32_t Suffix(const char* name)
{
    const char* dash = static_cast<const char*>(std::memchr(name, '-', RT_NAME_SIZE));
    return dash != nullptr ? static_cast<uint32_t>(std::strtoul(dash + 1, nullptr, 10)) : 0;
}

} // namespace

bool ParsePeerScript(const std::string& text, std::vector<PeerScriptLine>* out, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int32_t number = 0;
    out->clear();
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        double seconds = 0;
        std::string action;
        if (!(words >> seconds)) {
            std::string rest;
            if (std::istringstream(line) >> rest) {
                *error = "line " + std::to_string(number) + ": a time in seconds comes first";
                return false;
            }
            continue;   // empty
        }
        PeerScriptLine l;
        l.atMs = static_cast<uint32_t>(std::lround(seconds * 1000.0));
        words >> action;
        if (seconds < 0 || seconds > 86400) {
            *error = "line " + std::to_string(number) + ": time out of range";
            return false;
        }
        if (action == "move") {
            l.action = PeerAction::Move;
            if (!(words >> l.vx >> l.vz) || !std::isfinite(l.vx) || !std::isfinite(l.vz)) {
                *error = "line " + std::to_string(number) + ": move needs two speeds";
                return false;
            }
        } else if (action == "stop") {
            l.action = PeerAction::Stop;
        } else if (action == "leave") {
            l.action = PeerAction::Leave;
        } else {
            *error = "line " + std::to_string(number) + ": unknown action \"" + action + "\"";
            return false;
        }
        std::string extra;
        if (words >> extra) {
            *error = "line " + std::to_string(number) + ": unexpected \"" + extra + "\"";
            return false;
        }
        out->push_back(l);
    }
    return true;
}

std::vector<uint8_t> EncodePointDelta(const float now[3], const float last[3], bool full)
{
    std::vector<uint8_t> bytes(MASK_BYTES, 0);
    uint64_t mask = 3;   // width code: 40 bits
    for (int32_t i = 0; i < 3; ++i) {
        if (full || now[i] != last[i]) {
            mask |= uint64_t{1} << (BIT_X + i);
            uint8_t f[4];
            std::memcpy(f, &now[i], 4);
            bytes.insert(bytes.end(), f, f + 4);
        }
    }
    for (int32_t k = 0; k < MASK_BYTES; ++k) {
        bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(mask >> (8 * k));
    }
    return bytes;
}

bool ApplyPointDelta(const uint8_t* bytes, int32_t size, RemotePoint* point)
{
    if (size < 2) {
        return false;
    }
    const int32_t width = 2 + (bytes[0] & 7);
    if (width > 6 || size < width) {
        return false;
    }
    uint64_t mask = 0;
    for (int32_t k = 0; k < width; ++k) {
        mask |= static_cast<uint64_t>(bytes[k]) << (8 * k);
    }
    // Only the float position fields are known here; any other field cannot be stepped over.
    const uint64_t known = uint64_t{7} << BIT_X;
    if ((mask >> 13) & ~(known >> 13)) {
        return false;
    }
    int32_t at = width;
    float* fields[3] = {&point->x, &point->y, &point->z};
    for (int32_t i = 0; i < 3; ++i) {
        if (mask & (uint64_t{1} << (BIT_X + i))) {
            if (at + 4 > size) {
                return false;
            }
            std::memcpy(fields[i], bytes + at, 4);
            at += 4;
        }
    }
    point->known = true;
    return true;
}

ScriptedPeer::ScriptedPeer(RtEngine* engine, int32_t number, std::vector<PeerScriptLine> script)
    : m_e(engine), m_number(number), m_script(std::move(script))
{
    m_x = 10.0f * static_cast<float>(number);
    for (size_t i = 0; i < g_Peers.size(); ++i) {
        if (g_Peers[i] == nullptr) {
            m_slot = static_cast<int32_t>(i);
        }
    }
    if (m_slot < 0) {
        m_slot = static_cast<int32_t>(g_Peers.size());
        g_Peers.push_back(nullptr);
    }
    g_Peers[static_cast<size_t>(m_slot)] = this;
}

ScriptedPeer::~ScriptedPeer()
{
    g_Peers[static_cast<size_t>(m_slot)] = nullptr;
}

int32_t ScriptedPeer::Name()
{
    for (int32_t attempt = 0; attempt < 20; ++attempt) {
        m_ticks = rt_ClockMs(m_e) + static_cast<uint32_t>(m_number) * 7 + static_cast<uint32_t>(attempt);
        bool ok = true;
        for (int32_t i = 0; i < PEER_OBJECTS && ok; ++i) {
            char name[RT_NAME_SIZE];
            std::snprintf(name, sizeof name, "%d-%u", i, m_ticks);
            ok = rt_ObjectName(m_e, m_ids[i], name, true, attempt, 0, nullptr) == 1;
        }
        if (ok) {
            return 1;
        }
    }
    return 0;
}

int32_t ScriptedPeer::Start(uint32_t nowMs)
{
    RtObjectImage blocks[PEER_OBJECTS] = {};
    uint8_t* info = blocks[INFO].bytes + RT_OBJ_CLASS_DATA;
    info[RT_REAL_GP_CODE] = 56;   // 20 signed bytes
    info[RT_REAL_GP_DATA] = 0xFF;
    info[RT_REAL_GP_DATA + 1] = 0xFF;
    uint8_t* position = blocks[POSITION].bytes + RT_OBJ_CLASS_DATA;
    const float far[3] = {1000000.0f, 1000000.0f, 1000000.0f};
    std::memcpy(position + RT_REAL_LOCATION, far, sizeof far);
    position[RT_REAL_GP_CODE] = 43;   // 7 signed bytes
    position[RT_REAL_GP_DATA] = 0xFF;
    position[RT_REAL_GP_DATA + 1] = 0xFF;
    position[RT_REAL_GP_DATA + 5] = 0x02;
    blocks[DELTA].bytes[RT_OBJ_CLASS_DATA + RT_DATA_SIZE] = 8;
    blocks[EVENT].bytes[RT_OBJ_CLASS_DATA + RT_DATA_SIZE] = 8;
    char player[RT_DATA_PAYLOAD_MAX] = {};
    std::snprintf(player, sizeof player, "Player%d", m_number);
    blocks[NAME].bytes[RT_OBJ_CLASS_DATA + RT_DATA_SIZE] = static_cast<uint8_t>(std::strlen(player) + 1);
    std::memcpy(blocks[NAME].bytes + RT_OBJ_CLASS_DATA + RT_DATA_PAYLOAD, player, std::strlen(player) + 1);
    static constexpr uint8_t CLASSES[PEER_OBJECTS] = {RT_CLASS_REAL, RT_CLASS_REAL, RT_CLASS_DATA, RT_CLASS_DATA,
                                                      RT_CLASS_DATA};
    static constexpr int32_t PARENTS[PEER_OBJECTS] = {-1, -1, POSITION, INFO, INFO};
    for (int32_t i = 0; i < PEER_OBJECTS; ++i) {
        if (rt_ObjectCreate(m_e, &m_ids[i], CLASSES[i], i, &blocks[i]) != 1) {
            return 0;
        }
        if (PARENTS[i] >= 0 && rt_ChildObjectAdd(m_e, m_ids[PARENTS[i]], m_ids[i]) != 1) {
            return 0;
        }
    }
    if (Name() != 1) {
        return 0;
    }
    for (int32_t i = 0; i < PEER_OBJECTS; ++i) {
        rt_ObjectSetTransport(m_e, m_ids[i], CLASSES[i] == RT_CLASS_DATA ? 2 : 1);
    }
    // Without an update link (its port taken meanwhile by another program) updates stay on the
    // stream: slower under load, but whole.
    datagrams = rt_SetNetProtocol(m_e, 1) == 1;
    m_last = nowMs;
    m_lastFull = nowMs;
    m_lastEvent = nowMs + EVENTS_AFTER_MS - PEER_EVENT_MS;
    for (PeerScriptLine& l : m_script) {
        l.atMs += nowMs;   // script times count from the start
    }
    SendDelta(true);
    return 1;
}

void ScriptedPeer::SendDelta(bool full)
{
    const float now[3] = {m_x, m_y, m_z};
    if (!full && m_anySent && std::memcmp(now, m_sent, sizeof now) == 0) {
        return;
    }
    const std::vector<uint8_t> delta = EncodePointDelta(now, m_sent, full || !m_anySent);
    rt_DataObjectUpdate(m_e, m_ids[DELTA], static_cast<int32_t>(delta.size()), delta.data());
    std::memcpy(m_sent, now, sizeof now);
    m_anySent = true;
    ++deltasSent;
}

void ScriptedPeer::OnUpdate(int32_t id, uint8_t, RtObject* object, int32_t context)
{
    if (context >= 0 && static_cast<size_t>(context) < g_Peers.size() && g_Peers[static_cast<size_t>(context)]) {
        g_Peers[static_cast<size_t>(context)]->Received(id, object);
    }
}

void ScriptedPeer::Received(int32_t id, RtObject* object)
{
    const RtDataClassData& d = object->cls.data;
    if (object->type == DELTA) {
        ++deltasReceived;
        ApplyPointDelta(d.payload, d.size, &m_points[id]);
    } else if (object->type == EVENT && d.size >= 6 && d.payload[0] == EVENT_TAG) {
        ++m_events[d.payload[1]][ReadU32(d.payload + 2)];
    }
}

void ScriptedPeer::Step(uint32_t nowMs)
{
    if (m_left) {
        return;
    }
    const float dt = static_cast<float>(nowMs - m_last) / 1000.0f;
    m_last = nowMs;
    m_x += m_vx * dt;
    m_z += m_vz * dt;
    while (m_next < m_script.size() && static_cast<int32_t>(nowMs - m_script[m_next].atMs) >= 0) {
        const PeerScriptLine& l = m_script[m_next++];
        if (l.action == PeerAction::Move) {
            m_vx = l.vx;
            m_vz = l.vz;
        } else if (l.action == PeerAction::Stop) {
            m_vx = 0;
            m_vz = 0;
        } else {
            for (int32_t id : m_ids) {
                rt_ObjectDelete(m_e, id);
            }
            rt_Disconnect(m_e);
            m_left = true;
            return;
        }
    }
    const bool full = nowMs - m_lastFull >= PEER_FULL_MS;
    if (full) {
        m_lastFull = nowMs;
    }
    SendDelta(full);
    if (static_cast<int32_t>(nowMs - m_lastEvent) >= static_cast<int32_t>(PEER_EVENT_MS)) {
        m_lastEvent += PEER_EVENT_MS;
        uint8_t event[8] = {EVENT_TAG, static_cast<uint8_t>(m_number)};
        PutU32(event + 2, m_eventSeq++);
        rt_DataObjectUpdate(m_e, m_ids[EVENT], sizeof event, event);
    }
    // New remote objects: watch deltas and events as they come.
    const int32_t total = m_e->clientObjects + m_e->serverObjects;
    m_watched.resize(static_cast<size_t>(total + 1), false);
    for (int32_t id = m_e->clientObjects + 1; id <= total; ++id) {
        RtObject* o = nullptr;
        const bool live = obj_GetObject(m_e, id, &o) == 1;
        if (!live) {
            if (m_watched[static_cast<size_t>(id)]) {
                m_watched[static_cast<size_t>(id)] = false;
                m_points.erase(id);
                ++m_deleted;
            }
            continue;
        }
        if (!m_watched[static_cast<size_t>(id)] && o->objectClass == RT_CLASS_DATA && o->transport != 0) {
            if (o->type == DELTA || o->type == EVENT) {
                rt_RegisterContinuousUpdate(m_e, id, m_slot, OnUpdate);
                if (o->type == DELTA) {
                    ApplyPointDelta(o->cls.data.payload, o->cls.data.size, &m_points[id]);
                }
            }
            m_watched[static_cast<size_t>(id)] = true;
        }
    }
}

std::map<uint32_t, RemotePoint> ScriptedPeer::Points() const
{
    std::map<uint32_t, RemotePoint> out;
    for (const auto& [id, point] : m_points) {
        RtObject* o = nullptr;
        if (obj_GetObject(m_e, id, &o) == 1 && (o->flags & RT_OBJ_FLAG_NAMED) != 0) {
            out[Suffix(o->name)] = point;
        }
    }
    return out;
}

std::map<uint32_t, int32_t> ScriptedPeer::RemoteObjects() const
{
    std::map<uint32_t, int32_t> out;
    for (int32_t id = m_e->clientObjects + 1; id <= m_e->clientObjects + m_e->serverObjects; ++id) {
        RtObject* o = nullptr;
        if (obj_GetObject(m_e, id, &o) == 1 && (o->flags & RT_OBJ_FLAG_NAMED) != 0) {
            ++out[Suffix(o->name)];
        }
    }
    return out;
}
