// peer.cpp -- the scripted player: its objects, script, deltas, events and what it receives.
#include "netpeer/peer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <system_error>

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
// The event message: a 16-bit mask of sections (bit 0 carries no payload), the sections in
// order. A message with an empty mask changes nothing on a game's machine, and bytes after the
// last section are not read: the numbered trailer {tag, number, uint32 sequence} rides there.
constexpr uint16_t EVENT_TAUNT = 0x10;
constexpr uint16_t EVENT_KILL = 0x20;
constexpr uint16_t EVENT_CHAT = 0x1000;
constexpr int32_t EVENT_MESSAGE_MAX = 220;
constexpr int32_t TRAILER = 6;
constexpr int32_t CHAT_MAX = 190;             // with a kill and a taunt, the message stays within 220
constexpr uint8_t NO_WEAPON = 255;
constexpr int32_t INFO_DEATHS = 6;
constexpr int32_t INFO_TEAM = 12;
constexpr int32_t INFO_HEALTH = 17;
constexpr int32_t INFO_COLOUR = 18;
constexpr uint32_t LEVEL_LOCK_MS = 10000;     // no level change followed within 10 s of a switch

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
        } else if (action == "die") {
            l.action = PeerAction::Die;
            std::string word;
            bool ok = static_cast<bool>(words >> word);
            if (ok && word == "killer") {
                ok = static_cast<bool>(words >> l.text >> word);
            }
            ok = ok && word == "cause" && static_cast<bool>(words >> l.number) && l.number >= 0 && l.number <= 0xFFFF;
            if (!ok || l.text.size() > 16) {
                *error = "line " + std::to_string(number) + ": die needs [killer NAME] cause N (0..65535)";
                return false;
            }
        } else if (action == "chat") {
            l.action = PeerAction::Chat;
            std::getline(words >> std::ws, l.text);
            while (!l.text.empty() && (l.text.back() == ' ' || l.text.back() == '\t' || l.text.back() == '\r')) {
                l.text.pop_back();
            }
            if (l.text.empty() || l.text.size() > static_cast<size_t>(CHAT_MAX)) {
                *error = "line " + std::to_string(number) + ": chat needs a text of 1 to " + std::to_string(CHAT_MAX) +
                         " characters";
                return false;
            }
        } else if (action == "wait") {
            l.action = PeerAction::Wait;
            const bool named = static_cast<bool>(words >> l.text) && l.text.size() <= 64 && l.text[0] != '.' &&
                               std::all_of(l.text.begin(), l.text.end(), [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' ||
                                          c == '.';
                               });
            if (!named) {
                *error = "line " + std::to_string(number) +
                         ": wait needs a signal name (1 to 64 letters, digits, '-', '_', '.'; not starting with '.')";
                return false;
            }
        } else if (action == "taunt") {
            l.action = PeerAction::Taunt;
            if (!(words >> l.number) || l.number < 1 || l.number > 0xFFFF) {
                *error = "line " + std::to_string(number) + ": taunt needs a number 1..65535";
                return false;
            }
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
    // A full delta carries every field group a game's machine waits for before it counts the
    // player as known (a joiner waits for one from each player it finds): standing (state 2) with
    // weapon 1 and the stick at rest (bits 21, 24, 26), then the floats of the position (31-33)
    // and of yaw, pitch, forward and strafe speed and the vertical speed, all 0 (34-38).
    if (full) {
        mask |= uint64_t{1} << 21 | uint64_t{1} << 24 | uint64_t{1} << 26;
        bytes.push_back(2);
        bytes.push_back(1);
        bytes.push_back(0);
    }
    for (int32_t i = 0; i < 3; ++i) {
        if (full || now[i] != last[i]) {
            mask |= uint64_t{1} << (BIT_X + i);
            uint8_t f[4];
            std::memcpy(f, &now[i], 4);
            bytes.insert(bytes.end(), f, f + 4);
        }
    }
    if (full) {
        for (int32_t bit = 34; bit <= 38; ++bit) {
            mask |= uint64_t{1} << bit;
            bytes.insert(bytes.end(), 4, 0);   // 0.0f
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
    // The fields in bit order, stepped over by their fixed sizes; a shot (25, 30) or hit notes
    // (28) cannot be stepped over here.
    float* fields[3] = {&point->x, &point->y, &point->z};
    float got[3] = {point->x, point->y, point->z};
    int32_t at = width;
    for (int32_t bit = 13; bit < 8 * width; ++bit) {
        if ((mask & (uint64_t{1} << bit)) == 0) {
            continue;
        }
        int32_t n = 0;
        switch (bit) {
        case 16: case 20: case 21: case 22: case 24: case 26: case 27: n = 1; break;
        case 13: case 14: case 15: case 17: case 18: case 19: case 23: case 29: case 39: n = 2; break;
        case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 40: n = 4; break;
        default: return false;
        }
        if (at + n > size) {
            return false;
        }
        if (bit >= BIT_X && bit < BIT_X + 3) {
            std::memcpy(&got[bit - BIT_X], bytes + at, 4);
        }
        at += n;
    }
    for (int32_t i = 0; i < 3; ++i) {
        *fields[i] = got[i];
    }
    point->known = true;
    return true;
}

ScriptedPeer::ScriptedPeer(RtEngine* engine, int32_t number, std::vector<PeerScriptLine> script)
    : m_e(engine), m_number(number), m_script(std::move(script)), m_signalled([](const std::string& name) {
          std::error_code error;
          return std::filesystem::exists(name, error);
      })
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
    std::snprintf(player, sizeof player, "%s", m_name.empty() ? ("Player" + std::to_string(m_number)).c_str() : m_name.c_str());
    // The info block it shows from the start: a player of team 0 on level 0 with full health and
    // no colour. It changes only with the script's deaths and the level changes it follows.
    std::memset(m_info, 0, sizeof m_info);
    m_info[INFO_TEAM] = 0;
    m_info[INFO_LEVEL] = 0;
    m_info[INFO_HEALTH] = 100;
    m_info[INFO_COLOUR] = 0xFF;
    std::memcpy(info + RT_REAL_GP_DATA, m_info, sizeof m_info);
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
    m_lockUntil = nowMs;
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
    if (object->type == EVENT) {
        ReadEventMessage(id, object);
    }
}

void ScriptedPeer::SendInfo()
{
    rt_RealObjectUpdate(m_e, m_ids[INFO], 0, nullptr, nullptr, nullptr, 56, m_info, nullptr, 0x20);
}

void ScriptedPeer::SendEvents(bool second)
{
    uint8_t message[EVENT_MESSAGE_MAX] = {};
    uint16_t mask = 0;
    int32_t at = 2;
    if (m_taunt >= 0) {
        mask |= EVENT_TAUNT;
        const uint16_t taunt = static_cast<uint16_t>(m_taunt);
        const int16_t everybody = -1;
        std::memcpy(message + at, &taunt, 2);
        std::memcpy(message + at + 2, &everybody, 2);
        at += 4;
        m_taunt = -1;
    }
    if (m_killPending) {
        // The killer by name: its player id once its objects are known here; until then the kill
        // waits.
        int32_t killer = -1;
        bool known = m_killer.empty();
        int32_t own = 0;
        if (!known && m_killer == (m_name.empty() ? "Player" + std::to_string(m_number) : m_name) &&
            rt_ObjectGetUniqueId(m_e, m_ids[INFO], &own) == 1) {
            killer = own & 0xFFFF;
            known = true;
        }
        for (int32_t id = m_e->clientObjects + 1; !known && id <= m_e->clientObjects + m_e->serverObjects; ++id) {
            RtObject* o = nullptr;
            if (obj_GetObject(m_e, id, &o) == 1 && o->objectClass == RT_CLASS_REAL && o->name[0] == '0' &&
                o->name[1] == '-' && NameOf(o->name) == m_killer) {
                killer = static_cast<int32_t>(o->uniqueId & 0xFFFF);
                known = true;
            }
        }
        if (known) {
            const int16_t id16 = static_cast<int16_t>(killer);
            std::memcpy(m_kill + 2, &id16, 2);
            mask |= EVENT_KILL;
            std::memcpy(message + at, m_kill, sizeof m_kill);
            at += static_cast<int32_t>(sizeof m_kill);
            m_killPending = false;
            // A kill counts a death on the victim's own machine; the others see it with the next
            // change of its info block (a level change). Each update of the info object is kept
            // to what the game needs: under heavy loss a stream of them has cost later messages.
            uint16_t deaths = 0;
            std::memcpy(&deaths, m_info + INFO_DEATHS, 2);
            ++deaths;
            std::memcpy(m_info + INFO_DEATHS, &deaths, 2);
        }
    }
    if (!m_chat.empty()) {
        mask |= EVENT_CHAT;
        const int16_t everybody = -1;
        std::memcpy(message + at, &everybody, 2);
        std::memcpy(message + at + 2, m_chat.c_str(), m_chat.size() + 1);
        at += 2 + static_cast<int32_t>(m_chat.size()) + 1;
        m_chat.clear();
    }
    if (mask == 0 && !second) {
        return;   // only a kill whose killer is not known yet: nothing to send
    }
    message[0] = static_cast<uint8_t>(mask & 0xFF);
    message[1] = static_cast<uint8_t>(mask >> 8);
    message[at] = EVENT_TAG;
    message[at + 1] = static_cast<uint8_t>(m_number);
    PutU32(message + at + 2, m_eventSeq++);
    at += TRAILER;
    rt_DataObjectUpdate(m_e, m_ids[EVENT], at, message);
}

std::string ScriptedPeer::NameOf(const char* objectName) const
{
    const char* dash = static_cast<const char*>(std::memchr(objectName, '-', RT_NAME_SIZE));
    if (dash == nullptr) {
        return "?";
    }
    const std::string suffix(dash + 1, strnlen(dash + 1, static_cast<size_t>(RT_NAME_SIZE - (dash + 1 - objectName))));
    for (int32_t id = m_e->clientObjects + 1; id <= m_e->clientObjects + m_e->serverObjects; ++id) {
        RtObject* o = nullptr;
        if (obj_GetObject(m_e, id, &o) == 1 && o->objectClass == RT_CLASS_DATA && o->name[0] == '4' &&
            o->name[1] == '-' && std::strncmp(o->name + 2, suffix.c_str(), RT_NAME_SIZE - 2) == 0) {
            const RtDataClassData& d = o->cls.data;
            const size_t size = std::min<size_t>(d.size, sizeof d.payload);
            return std::string(reinterpret_cast<const char*>(d.payload), strnlen(reinterpret_cast<const char*>(d.payload), size));
        }
    }
    return "?" + suffix;
}

std::string ScriptedPeer::NameOfPlayerId(uint32_t playerId) const
{
    int32_t own = 0;
    if (rt_ObjectGetUniqueId(m_e, m_ids[INFO], &own) == 1 && (static_cast<uint32_t>(own) & 0xFFFF) == playerId) {
        return m_name.empty() ? "Player" + std::to_string(m_number) : m_name;
    }
    for (int32_t id = m_e->clientObjects + 1; id <= m_e->clientObjects + m_e->serverObjects; ++id) {
        RtObject* o = nullptr;
        if (obj_GetObject(m_e, id, &o) == 1 && o->objectClass == RT_CLASS_REAL && o->name[0] == '0' &&
            o->name[1] == '-' && (o->uniqueId & 0xFFFF) == playerId) {
            return NameOf(o->name);
        }
    }
    // Appended, not glued in front: inserting before a temporary string copies it over itself,
    // which the optimiser cannot tell from an overlapping copy.
    std::string unknown = "?";
    unknown += std::to_string(playerId);
    return unknown;
}

void ReadPeerEventMessage(const uint8_t* b, int32_t size, const std::string& sender,
                          const std::function<std::string(uint32_t)>& playerName, PeerEventRead* out)
{
    *out = PeerEventRead{};
    if (b == nullptr || size < 2 || (b[0] == 0xFF && b[1] == 0xFF)) {
        return;   // nothing, or a world-state chunk
    }
    const uint16_t mask = static_cast<uint16_t>(b[0] | (b[1] << 8));
    int32_t at = 2;
    auto has = [&](int32_t n) { return n >= 0 && at + n <= size; };
    auto u8 = [&] { return static_cast<uint32_t>(b[at++]); };
    auto u16 = [&] {
        const uint32_t v = static_cast<uint32_t>(b[at] | (b[at + 1] << 8));
        at += 2;
        return v;
    };
    auto refuse = [&](int32_t section) { out->lines.push_back("refused " + sender + " " + std::to_string(section)); };
    for (int32_t section = 1; section <= 12; ++section) {
        if ((mask & (1u << section)) == 0) {
            continue;
        }
        switch (section) {
        case 1: {
            if (!has(2)) return refuse(section);
            const uint32_t level = u8();
            const int32_t n = static_cast<int32_t>(u8());
            if (!has(4 * n)) return refuse(section);
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t word = ReadU32(b + at);
                at += 4;
                out->lines.push_back("object " + sender + " " + std::to_string(level) + " " + std::to_string(word >> 24) +
                                     " " + std::to_string(word & 0xFFFFFF));
            }
            break;
        }
        case 2:
            if (!has(4)) return refuse(section);
            at += 4;
            break;
        case 3: {
            if (!has(2)) return refuse(section);
            if (u16() == 0xFFFF) {
                if (!has(8)) return refuse(section);
                at += 8;
            }
            break;
        }
        case 4: {
            if (!has(4)) return refuse(section);
            const uint32_t taunt = u16();
            at += 2;
            out->lines.push_back("taunt " + sender + " " + std::to_string(taunt));
            break;
        }
        case 5: {
            if (!has(6)) return refuse(section);
            const uint32_t cause = u16();
            const int32_t killer = static_cast<int16_t>(u16());
            at += 2;
            out->lines.push_back("kill " + sender + " " + (killer == -1 ? std::string("-") : playerName(static_cast<uint32_t>(killer) & 0xFFFF)) +
                              " " + std::to_string(cause));
            break;
        }
        case 6: {
            if (!has(3)) return refuse(section);
            const uint32_t kind = u8();
            const int32_t ms = static_cast<int16_t>(u16());
            int32_t index = -1;
            if (kind == 3) {
                if (!has(2)) return refuse(section);
                index = static_cast<int16_t>(u16());
            }
            if (out->levelKind < 0) {
                out->levelKind = static_cast<int32_t>(kind);
                out->levelMs = ms;
                out->levelIndex = index;
            }
            out->lines.push_back("level " + sender + " " + std::to_string(kind) + " in " + std::to_string(ms) + " ms");
            break;
        }
        case 7: {
            if (!has(4)) return refuse(section);
            const int32_t n = static_cast<int32_t>(u16());
            at += 2;
            if (n > 8 || !has(4 * n)) return refuse(section);
            at += 4 * n;
            break;
        }
        case 8:
            if (!has(6)) return refuse(section);
            at += 6;
            break;
        case 9:
        case 10: {
            if (!has(4)) return refuse(section);
            at += 2;
            if (u16() != 0xFFFF) {
                if (!has(12)) return refuse(section);
                at += 12;
            }
            break;
        }
        case 11: {
            if (!has(1)) return refuse(section);
            const int32_t n = static_cast<int32_t>(u8());
            if (n > 8 || !has(3 * n)) return refuse(section);
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t owner = u16();
                const uint32_t weapon = u8();
                out->lines.push_back("pickup " + sender + " " + playerName(owner) + " " + std::to_string(weapon));
            }
            break;
        }
        default: {
            if (!has(2)) return refuse(section);
            at += 2;
            const void* zero = std::memchr(b + at, 0, static_cast<size_t>(size - at));
            if (zero == nullptr) return refuse(section);
            const char* text = reinterpret_cast<const char*>(b + at);
            out->lines.push_back("chat " + sender + ":" + text);
            at = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - b) + 1;
            break;
        }
        }
    }
    // The numbered trailer of a scripted peer's message.
    if (size - at == TRAILER && b[at] == EVENT_TAG) {
        out->numbered = true;
        out->number = b[at + 1];
        out->sequence = ReadU32(b + at + 2);
    }
}

void ScriptedPeer::ReadEventMessage(int32_t, const RtObject* object)
{
    const RtDataClassData& d = object->cls.data;
    const int32_t size = std::min<int32_t>(d.size, static_cast<int32_t>(sizeof d.payload));
    PeerEventRead read;
    ReadPeerEventMessage(d.payload, size, NameOf(object->name), [this](uint32_t id) { return NameOfPlayerId(id); },
                         &read);
    m_heard.insert(m_heard.end(), read.lines.begin(), read.lines.end());
    // A level's end announced: this peer's level switches when the sender's does (the earlier of
    // the announced times), to the index it names or the rotation's next level; not within the
    // lockout after its last switch.
    const uint32_t now = m_last;
    if (read.levelKind >= 0 && read.levelKind <= 3 && static_cast<int32_t>(now - m_lockUntil) >= 0) {
        const uint32_t at = now + static_cast<uint32_t>(std::max(read.levelMs, 0));
        if (!m_switchPending || static_cast<int32_t>(at - m_switchAt) < 0) {
            m_switchAt = at;
        }
        if (!m_switchPending || read.levelIndex >= 0) {
            m_switchTo = read.levelIndex >= 0 ? read.levelIndex % m_levelCount
                                               : (m_info[INFO_LEVEL] + 1) % m_levelCount;
        }
        m_switchPending = true;
    }
    if (read.numbered) {
        m_numberSenders[read.number].insert(Suffix(object->name));
        ++m_events[read.number][read.sequence];
        m_eventArrivals[read.number].emplace(read.sequence, m_last);
    }
}

void ScriptedPeer::FollowLevel()
{
    if (m_switchPending && static_cast<int32_t>(m_last - m_switchAt) >= 0) {
        m_switchPending = false;
        m_lockUntil = m_last + LEVEL_LOCK_MS;
        if (m_info[INFO_LEVEL] != m_switchTo) {
            m_info[INFO_LEVEL] = static_cast<uint8_t>(m_switchTo);
            SendInfo();
            m_heard.push_back("switch to level index " + std::to_string(m_switchTo));
        }
    }
    // Every machine of a game switches levels together: the first remote player seen to move from
    // the level this peer plays to another one leads it there. A player that joins on another
    // level does not (its first info block only notes its level).
    for (int32_t id = m_e->clientObjects + 1; id <= m_e->clientObjects + m_e->serverObjects; ++id) {
        RtObject* o = nullptr;
        if (obj_GetObject(m_e, id, &o) != 1 || o->objectClass != RT_CLASS_REAL || o->name[0] != '0' || o->name[1] != '-') {
            m_levels.erase(id);
            continue;
        }
        const uint8_t* info = o->cls.real.gpData;
        if (info[0] == 0xFF && info[1] == 0xFF) {
            continue;   // still joining
        }
        const auto seen = m_levels.find(id);
        const bool moved = seen != m_levels.end() && seen->second != info[INFO_LEVEL] && seen->second == m_info[INFO_LEVEL];
        m_levels[id] = info[INFO_LEVEL];
        if (moved) {
            m_switchPending = false;
            m_lockUntil = m_last + LEVEL_LOCK_MS;
            m_info[INFO_LEVEL] = info[INFO_LEVEL];
            SendInfo();
            m_heard.push_back("follow " + NameOf(o->name) + " to level index " + std::to_string(info[INFO_LEVEL]));
        }
    }
}

std::vector<std::string> ScriptedPeer::TakeHeard()
{
    std::vector<std::string> out;
    out.swap(m_heard);
    return out;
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
        if (m_script[m_next].action == PeerAction::Wait) {
            // Held here until the signal comes; the lines after it then keep their spacing from
            // this line, counted from now.
            if (!m_signalled(m_script[m_next].text)) {
                break;
            }
            const uint32_t late = nowMs - m_script[m_next].atMs;
            for (size_t i = ++m_next; i < m_script.size(); ++i) {
                m_script[i].atMs += late;
            }
            continue;
        }
        const PeerScriptLine& l = m_script[m_next++];
        if (l.action == PeerAction::Move) {
            m_vx = l.vx;
            m_vz = l.vz;
        } else if (l.action == PeerAction::Stop) {
            m_vx = 0;
            m_vz = 0;
        } else if (l.action == PeerAction::Die) {
            // A second death before the first went out replaces it: one kill a message.
            m_killPending = true;
            m_killer = l.text;
            const uint16_t cause = static_cast<uint16_t>(l.number);
            std::memcpy(m_kill, &cause, 2);
            // Killed by another player: a weapon's kill (kind 1); alone: the player's own death
            // (kind 4), whose cause picks the text.
            m_kill[4] = l.text.empty() ? 4 : 1;
            m_kill[5] = NO_WEAPON;
        } else if (l.action == PeerAction::Chat) {
            m_chat = l.text;
        } else if (l.action == PeerAction::Taunt) {
            m_taunt = l.number;
        } else {
            if (const RtReceiveHistory* h = msg_ReceiveHistory(m_e, &m_e->client.update); h != nullptr) {
                repair = Repair{h->outOfOrder, h->given, h->duplicates, h->stale, h->asked};
            }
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
    const bool second = static_cast<int32_t>(nowMs - m_lastEvent) >= static_cast<int32_t>(PEER_EVENT_MS);
    if (second) {
        m_lastEvent += PEER_EVENT_MS;
        m_eventsOn = true;
    }
    if (m_eventsOn) {
        FollowLevel();
        if (second || m_killPending || !m_chat.empty() || m_taunt >= 0) {
            SendEvents(second);
        }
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
                m_deltaTimes.erase(id);
                ++m_deleted;
            }
            continue;
        }
        if (!m_watched[static_cast<size_t>(id)] && o->objectClass == RT_CLASS_DATA && o->transport != 0) {
            // Every event message counts, so event objects are followed message by message; the
            // engine's table of such followers has 49 places, room for the event objects of 31
            // others but not for their delta objects too. A point needs only its latest delta,
            // read below whenever the object's update time moves.
            if (o->type == EVENT && rt_RegisterContinuousUpdate(m_e, id, m_slot, OnUpdate) != 1) {
                m_heard.push_back("cannot follow the events of " + NameOf(o->name) + ": " +
                                  rt_ErrorString(rt_GetLastError(m_e)));
            }
            if (o->type == DELTA) {
                ApplyPointDelta(o->cls.data.payload, o->cls.data.size, &m_points[id]);
                m_deltaTimes[id] = o->lastUpdate;
            }
            m_watched[static_cast<size_t>(id)] = true;
        } else if (m_watched[static_cast<size_t>(id)] && o->objectClass == RT_CLASS_DATA && o->type == DELTA) {
            const auto seen = m_deltaTimes.find(id);
            if (seen == m_deltaTimes.end() || seen->second != o->lastUpdate) {
                m_deltaTimes[id] = o->lastUpdate;
                ++deltasReceived;
                ApplyPointDelta(o->cls.data.payload, o->cls.data.size, &m_points[id]);
            }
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
