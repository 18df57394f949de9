// gameserver.cpp -- the relay core: connections, the greeting, unique ids, per-client id maps,
// relaying, repair of the datagram links, departures and the attached in-process clients.
//
// Each client has a link engine of its own: an engine instance whose control link stands for the
// client's stream and whose update link for its datagrams. The engine's writers build what the
// server sends, its receive check judges what the client sent, and its histories keep the last
// 256 datagram messages for RETRANSMIT and the arrivals for the repair of gaps.
#include "gameserver/gameserver.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "gameserver/loglimit.h"

namespace {

constexpr int32_t ACCEPTS_PER_RUN = 64;
constexpr int32_t DATAGRAMS_PER_RUN = 512;
constexpr int32_t STREAM_READ = 4096;
constexpr uint8_t SERVER_MACHINE_TYPE = 1;
constexpr uint8_t SERVER_VERSION[3] = {3, 42, 4};
constexpr uint16_t FLAG_HOST = 0x08;

enum class PeerKind { Socket, Attached };

struct Peer {
    bool used = false;
    PeerKind kind = PeerKind::Socket;
    bool host = false;
    int32_t number = 0;                    // for the log: 1, 2, ... in order of arrival
    plat::Socket tcp;
    plat::Ipv4 address = 0;
    uint16_t udpPort = 0;                  // announced in MACHINE TYPE; 0 none
    RtEngine* link = nullptr;              // the link engine
    std::vector<uint8_t> in;               // stream bytes not yet cut
    std::vector<uint8_t> out;              // stream bytes not yet sent (or read, when attached)
    std::vector<uint8_t> pack;             // datagram being filled
    bool readable = true;                  // the last wait found bytes (or an end) on the stream
    bool greeted = false;
    bool player = false;                   // not a ping connection
    bool udp = false;                      // OPEN CHANNEL {1}: updates by datagram
    bool closing = false;
    std::string reason;
    uint32_t clientObjects = 0;
    uint32_t serverObjects = 0;
    char name[RT_NAME_SIZE + 1] = {};
    uint32_t lastHeard = 0;
    uint32_t opened = 0;                   // when the connection was taken
    uint32_t greetedAt = 0;
    int32_t pingsWanted = 0;               // a ping connection: the replies its greeting asked for
    int32_t pingsAnswered = 0;
    uint32_t pingsDoneAt = 0;              // when the last reply it asked for went out
    int32_t createTokens = 0;              // creates it may make now (at most clientObjects)
    uint32_t createFilled = 0;             // when the bucket last gained a create
    std::vector<uint16_t> ownUnique;       // local id -> unique id of this client's objects
    std::vector<uint16_t> shown;           // unique id -> id offset (1 .. S) shown here, 0 none
    std::vector<uint16_t> slots;           // id offset - 1 -> unique id, 0 free
};

struct Object {
    int32_t owner = -1;
    uint32_t localId = 0;
    RtObjectImage image{};                 // the latest state, in the owner's ids
    uint32_t children[RT_OBJ_LIST_MAX] = {};
    uint8_t childCount = 0;
};

} // namespace

struct GameServer {
    GameServerSetup setup;
    plat::Socket listener;
    plat::Socket datagrams;
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    plat::Ipv4 address = 0;
    Peer peers[GS_MAX_PEERS];
    int32_t nextNumber = 1;
    std::vector<std::unique_ptr<Object>> objects;     // by unique id
    std::vector<uint32_t> releasedAt;                 // by unique id: when it was freed
    std::vector<uint8_t> everReleased;
    // The free unique ids, in the order they were freed (never used ones first): the front has
    // rested longest, so a churn of ids costs one step and keeps no one else's objects out.
    std::deque<uint16_t> freeUniques;
    Impairer outgoing;
    Impairer incoming;
    std::vector<ImpairedDatagram> due;
    GameServerStats stats;
    uint32_t started = 0;
    int32_t handled = 0;
    // After GameServerWait the next pass reads only the sockets the wait found ready; a pass
    // with no wait before it tries every socket.
    bool waited = false;
    // Paths without impairment skip the hold: datagrams are handled and sent as they come.
    bool incomingDirect = false;
    bool outgoingDirect = false;
    bool listenerReady = true;
    bool datagramsReady = true;
    GsLogLimiter limiter;                 // lines a peer can cause, by kind and address
    RtEngine* greeter = nullptr;          // the receive check of clients not greeted yet
    void* greeterHook = nullptr;          // its log hook's context: the client it checks
};

namespace {

uint32_t Now(GameServer* s)
{
    return s->setup.time.clockMs(s->setup.time.context);
}

uint16_t Clock16(GameServer* s)
{
    return static_cast<uint16_t>(s->setup.time.localMs(s->setup.time.context));
}

void Write(GameServer* s, const char* format, va_list args)
{
    if (s->setup.log == nullptr) {
        return;
    }
    char text[512];
    const uint32_t t = Now(s) - s->started;
    const int32_t lead = std::snprintf(text, sizeof text, "%u.%03u ", t / 1000, t % 1000);
    std::vsnprintf(text + lead, sizeof text - static_cast<size_t>(lead), format, args);
    s->setup.log(s->setup.logContext, text);
}

void WriteLine(GameServer* s, const char* format, ...) __attribute__((format(printf, 2, 3)));

void WriteLine(GameServer* s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(s, format, args);
    va_end(args);
}

// Writes the count lines the limiter handed back.
void WriteCounts(GameServer* s, std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        WriteLine(s, "%s", line.c_str());
    }
    lines.clear();
}

// A line that a peer's bytes caused: bounded by kind (its format) and by the address it came from,
// whatever that address is; the lines left out are counted.
void Log(GameServer* s, plat::Ipv4 from, const char* format, ...) __attribute__((format(printf, 3, 4)));

void Log(GameServer* s, plat::Ipv4 from, const char* format, ...)
{
    if (s->setup.log == nullptr) {
        return;
    }
    std::vector<std::string> counts;
    const bool allowed = s->limiter.Allow(Now(s), format, from, &counts);
    WriteCounts(s, counts);
    if (!allowed) {
        return;
    }
    va_list args;
    va_start(args, format);
    Write(s, format, args);
    va_end(args);
}

const char* Who(const Peer& p, char* out, size_t size)
{
    if (p.name[0] != '\0') {
        std::snprintf(out, size, "client %d \"%s\"", p.number, p.name);
    } else {
        std::snprintf(out, size, "client %d", p.number);
    }
    return out;
}

#define WHO(p) Who((p), who, sizeof who)

// ---- The link engines' hooks -------------------------------------------------------------------

struct HookContext {
    GameServer* server;
    int32_t index;
};

void FlushPack(GameServer* s, Peer& p);

int32_t PeerTransmit(void* context, RtLink* link, const uint8_t* bytes, int32_t size)
{
    HookContext* hc = static_cast<HookContext*>(context);
    GameServer* s = hc->server;
    Peer& p = s->peers[hc->index];
    if (!p.used || p.closing) {
        return -1;
    }
    if (link == &p.link->client.update && bytes[3] == RT_MSG_RETRANSMIT && size <= RT_MSG_MAX_SIZE) {
        // Requests for the client's missing datagrams go by stream: they cannot be lost, and they
        // spend none of the numbers of the datagram link, whose window is only 256 wide.
        uint8_t moved[RT_MSG_MAX_SIZE];
        std::memcpy(moved, bytes, static_cast<size_t>(size));
        --link->sendSequence;
        moved[2] = p.link->client.control.sendSequence++;
        moved[1] = msg_ComputeChecksum(std::span<const uint8_t>(moved, static_cast<size_t>(size)),
                                       static_cast<uint8_t>(size));
        link = &p.link->client.control;
        bytes = moved;
        if (static_cast<int32_t>(p.out.size()) + size > GS_STREAM_QUEUE_MAX) {
            return -1;
        }
        p.out.insert(p.out.end(), bytes, bytes + size);
        return 1;
    }
    if (link == &p.link->client.update) {
        if (p.kind != PeerKind::Socket || p.udpPort == 0) {
            return 1;   // an attached client has no datagram path
        }
        if (static_cast<int32_t>(p.pack.size()) + size > GS_DATAGRAM_MAX) {
            FlushPack(s, p);
        }
        p.pack.insert(p.pack.end(), bytes, bytes + size);
        return 1;
    }
    if (static_cast<int32_t>(p.out.size()) + size > GS_STREAM_QUEUE_MAX) {
        return -1;
    }
    p.out.insert(p.out.end(), bytes, bytes + size);
    return 1;
}

void PeerLog(void* context, RtLineKind, const char* text)
{
    HookContext* hc = static_cast<HookContext*>(context);
    GameServer* s = hc->server;
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.front() == '\n')) {
        if (line.back() == '\n') {
            line.pop_back();
        } else {
            line.erase(line.begin());
        }
    }
    if (line.empty() || s->setup.log == nullptr) {
        return;
    }
    // The link engine bounds some of its lines itself, client by client; the address's share of
    // each kind (its text without its numbers) bounds them all, however many clients share it.
    const Peer& p = s->peers[hc->index];
    std::vector<std::string> counts;
    const bool allowed = s->limiter.Allow(Now(s), GsLineKind(line), p.address, &counts);
    WriteCounts(s, counts);
    if (allowed) {
        char who[64];
        WriteLine(s, "%s: %s\n", WHO(p), line.c_str());
    }
}

HookContext* ContextOf(GameServer* s, int32_t index)
{
    return new HookContext{s, index};
}

// ---- Peers -----------------------------------------------------------------------------------------

int32_t OpenPeer(GameServer* s, PeerKind kind, bool host)
{
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        Peer& p = s->peers[i];
        if (p.used) {
            continue;
        }
        p = Peer{};
        p.used = true;
        p.kind = kind;
        p.host = host;
        p.number = s->nextNumber++;
        p.lastHeard = Now(s);
        p.opened = p.lastHeard;
        return i;
    }
    return -1;
}

// The client's link engine, made when it greets: a connection that never greets costs no more
// than its socket, however many come and go.
bool MakeLink(GameServer* s, int32_t index, bool ping)
{
    Peer& p = s->peers[index];
    if (p.link != nullptr) {
        return true;
    }
    // A ping connection's link carries no objects: it only greets and answers pings.
    RtInstanceSetup setup;
    setup.clientObjects = ping ? 0 : RT_MAX_CLIENT_OBJECTS;
    setup.serverObjects = ping ? 0 : RT_MAX_SERVER_OBJECTS;
    setup.time = s->setup.time;
    HookContext* hc = ContextOf(s, index);
    setup.transmit = PeerTransmit;
    setup.transmitContext = hc;
    p.link = rt_NewInstance(setup);
    if (p.link == nullptr || msg_CreateModule(p.link) != 1) {
        rt_DeleteInstance(p.link);
        delete hc;
        p.link = nullptr;
        return false;
    }
    p.link->log = PeerLog;
    p.link->logContext = hc;
    // The server's clock: the local counter itself, the same for every link.
    p.link->clock.localStarted = true;
    p.link->clock.localOrigin = 0;
    p.link->client.control.open = true;
    p.link->client.defaultLink = &p.link->client.control;
    return true;
}

// The engine whose receive check judges what a client sends before it has a link of its own,
// its lines told as the client's.
RtEngine* Greeter(GameServer* s, int32_t index)
{
    static_cast<HookContext*>(s->greeterHook)->index = index;
    return s->greeter;
}

void Close(Peer& p, const char* reason)
{
    if (!p.closing) {
        p.closing = true;
        p.reason = reason;
    }
}

// ---- Ids ----------------------------------------------------------------------------------------

uint16_t NewUnique(GameServer* s)
{
    if (s->freeUniques.empty()) {
        return 0;
    }
    const uint16_t u = s->freeUniques.front();
    const uint32_t rested = Now(s) - s->releasedAt[u];
    if (s->everReleased[u] != 0 && rested < GS_UNIQUE_HOLD_MS) {
        // Every free id rests: the rest is cut short for the one that rested longest.
        Log(s, 0, "unique id %u given again after a rest of %u ms: every free id was resting\n", u, rested);
    }
    s->freeUniques.pop_front();
    return u;
}

// The id a client knows the object by: C + offset, or 0 when not shown there.
uint32_t ShownId(const Peer& p, uint16_t unique)
{
    if (unique == 0 || p.shown.empty() || p.shown[unique] == 0) {
        return 0;
    }
    return p.clientObjects + p.shown[unique];
}

uint16_t UniqueOfLocal(const Peer& p, uint32_t localId)
{
    return localId < p.ownUnique.size() ? p.ownUnique[localId] : 0;
}

// The recipient's id of an object named by its owner's local id.
uint32_t Translate(const Peer& owner, const Peer& to, uint32_t localId)
{
    return ShownId(to, UniqueOfLocal(owner, localId));
}

uint32_t Show(GameServer* s, Peer& p, uint16_t unique)
{
    char who[64];
    for (uint32_t slot = 0; slot < p.slots.size(); ++slot) {
        if (p.slots[slot] == 0) {
            p.slots[slot] = unique;
            p.shown[unique] = static_cast<uint16_t>(slot + 1);
            return p.clientObjects + slot + 1;
        }
    }
    Log(s, p.address, "%s: no room for object %u among its %u server objects, not shown\n", WHO(p), unique, p.serverObjects);
    return 0;
}

void Unshow(Peer& p, uint16_t unique)
{
    if (p.shown.empty() || p.shown[unique] == 0) {
        return;
    }
    p.slots[p.shown[unique] - 1u] = 0;
    p.shown[unique] = 0;
}

bool Receives(const Peer& p)
{
    return p.used && !p.closing && p.greeted && p.player;
}

bool PingConnection(const Peer& p)
{
    return p.used && !p.closing && p.greeted && !p.player;
}

// The ping connections open, from one address (or from all when all is set), but the one asking.
int32_t CountPings(const GameServer* s, plat::Ipv4 address, bool all, int32_t except)
{
    int32_t n = 0;
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        const Peer& p = s->peers[i];
        n += i != except && PingConnection(p) && (all || p.address == address) ? 1 : 0;
    }
    return n;
}

// A VERIFICATION that says no, and why (RT_REFUSED_*), as the server's first message on a link
// (sequence number 0).
void Refusal(GameServer* s, uint8_t (&bytes)[8], uint8_t reason)
{
    std::memset(bytes, 0, sizeof bytes);
    bytes[0] = static_cast<uint8_t>(msg_sizeof(RT_MSG_VERIFICATION));
    bytes[3] = RT_MSG_VERIFICATION;
    PutU16(bytes + 4, Clock16(s));
    bytes[RT_MSG_HEADER_SIZE + 1] = reason;
    bytes[1] = msg_ComputeChecksum(std::span<const uint8_t>(bytes, sizeof bytes), bytes[0]);
}

// A connection refused before it has a link of its own: a VERIFICATION that says no, as a full
// server's, then the close. What the client sent first is read away, so the close ends the
// connection in order and the refusal is read before it.
void RefuseSocket(GameServer* s, plat::Socket& c)
{
    uint8_t drain[512];
    for (int32_t k = 0; k < 8 && c.Receive(drain, sizeof drain) > 0; ++k) {
    }
    uint8_t bytes[8];
    Refusal(s, bytes, RT_REFUSED_FULL);
    c.Send(bytes, bytes[0]);
}

// A connection closed before it greeted is told so first: the client reports the refusal and its
// reason at once, not a connection that went quiet. The words go out as the peer departs.
void CloseUngreeted(GameServer* s, Peer& p, uint8_t reason, const char* why)
{
    uint8_t bytes[8];
    Refusal(s, bytes, reason);
    p.out.insert(p.out.end(), bytes, bytes + sizeof bytes);
    Close(p, why);
}

// ---- Sending ------------------------------------------------------------------------------------

RtLink* Control(Peer& p)
{
    return &p.link->client.control;
}

// Updates go by datagram once the client opened its channel.
RtLink* UpdateLink(Peer& p)
{
    return p.udp ? &p.link->client.update : &p.link->client.control;
}

// A reply by datagram to what came by datagram, while the link's next number is free.
RtLink* DatagramOrStream(Peer& p, bool datagram)
{
    RtLink* update = &p.link->client.update;
    return datagram && msg_DatagramNumberFree(p.link, update) ? update : Control(p);
}

// A message of a type only servers send (VERIFICATION, UNIQUE ID, NAME RESULT): the header, the
// body, zeros up to the declared size.
void SendBody(GameServer* s, Peer& p, uint8_t type, const uint8_t* body, int32_t bodySize)
{
    const int32_t size = msg_sizeof(type);
    uint8_t bytes[RT_MSG_MAX_SIZE] = {};
    RtLink* link = Control(p);
    bytes[0] = static_cast<uint8_t>(size);
    bytes[2] = link->sendSequence++;
    bytes[3] = type;
    PutU16(bytes + 4, Clock16(s));
    std::memcpy(bytes + RT_MSG_HEADER_SIZE, body, static_cast<size_t>(bodySize));
    bytes[1] = msg_ComputeChecksum(std::span<const uint8_t>(bytes, static_cast<size_t>(size)), static_cast<uint8_t>(size));
    if (msg_Transmit(p.link, link, bytes, size) != 1) {
        Close(p, "stream queue full");
    }
}

// A received message sent on as it is but for the id, the link's sequence number and the
// checksum.
void Forward(GameServer* s, Peer& to, const uint8_t* message, int32_t idAt, uint32_t id, RtLink* link)
{
    const int32_t size = message[0];
    if (link == &to.link->client.update && !msg_DatagramNumberFree(to.link, link)) {
        // The datagram link's numbers went round within the hold time: the client could not tell
        // this message from the one last sent under its number, so it goes by stream.
        link = Control(to);
        ++s->stats.streamed;
    }
    uint8_t bytes[RT_MSG_MAX_SIZE];
    std::memcpy(bytes, message, static_cast<size_t>(size));
    if (idAt >= 0) {
        PutU32(bytes + idAt, id);
    }
    bytes[2] = link->sendSequence++;
    bytes[1] = msg_ComputeChecksum(std::span<const uint8_t>(bytes, static_cast<size_t>(size)), static_cast<uint8_t>(size));
    msg_RecordHistory(to.link, link, bytes[2], bytes[3], id, bytes, size);
    if (msg_Transmit(to.link, link, bytes, size) != 1) {
        Close(to, "stream queue full");
        return;
    }
    ++s->stats.relayed;
}

// OBJ CREATE of an object for a client that shows it under id; the payload of a DATA object too
// big for one message follows as a DATA UPDATE.
void SendCreate(GameServer* s, Peer& to, const Object& o, uint16_t unique, uint32_t id)
{
    const Peer& owner = s->peers[o.owner];
    RtObjCreateMsg m{};
    m.objectId = id;
    m.image = o.image;
    uint8_t* image = m.image.bytes;
    PutU32(image + RT_OBJ_ID, id);
    PutU32(image + RT_OBJ_UNIQUE_ID, unique);
    PutU32(image + RT_OBJ_PARENT_ID, Translate(owner, to, ReadU32(o.image.bytes + RT_OBJ_PARENT_ID)));
    image[RT_OBJ_OWNED] = 0;
    uint16_t flags = ReadU16(image + RT_OBJ_FLAGS);
    if (s->setup.markHost && owner.host) {
        flags |= FLAG_HOST;
    }
    PutU16(image + RT_OBJ_FLAGS, flags);
    uint8_t* cd = image + RT_OBJ_CLASS_DATA;
    if (image[RT_OBJ_CLASS] == RT_CLASS_REAL) {
        std::memset(cd + RT_REAL_CHILD_COUNT, 0, 24);   // the child list follows as OBJ ID LIST
    }
    int32_t sent = msg_SendObjCreate(to.link, Control(to), m);
    if (sent != 1 && image[RT_OBJ_CLASS] == RT_CLASS_DATA && cd[RT_DATA_SIZE] != 0) {
        RtDataUpdateMsg data{};
        data.timestamp = ReadU16(image + RT_OBJ_LAST_UPDATE);
        data.objectId = id;
        data.size = cd[RT_DATA_SIZE];
        std::memcpy(data.payload, cd + RT_DATA_PAYLOAD, data.size);
        cd[RT_DATA_SIZE] = 0;
        sent = msg_SendObjCreate(to.link, Control(to), m);
        if (sent == 1) {
            sent = msg_SendDataUpdate(to.link, Control(to), data);
        }
    }
    if (sent != 1) {
        Close(to, "stream queue full");
        return;
    }
    ++s->stats.relayed;
}

void SendChildren(GameServer* s, Peer& to, const Object& o, uint32_t id)
{
    if (o.childCount == 0) {
        return;
    }
    const Peer& owner = s->peers[o.owner];
    RtObjIdListMsg list{};
    list.selector = 1;
    list.objectId = id;
    for (int32_t i = 0; i < o.childCount; ++i) {
        const uint32_t child = Translate(owner, to, o.children[i]);
        if (child != 0) {
            list.ids[list.count++] = child;
        }
    }
    if (msg_SendObjIdList(to.link, Control(to), list) == 1) {
        ++s->stats.relayed;
    }
}

// ---- Objects --------------------------------------------------------------------------------------

void DeleteObject(GameServer* s, uint16_t unique)
{
    Object* o = s->objects[unique].get();
    if (o == nullptr) {
        return;
    }
    for (Peer& p : s->peers) {
        const uint32_t id = ShownId(p, unique);
        if (id == 0) {
            continue;
        }
        if (Receives(p)) {
            const RtObjDeleteMsg m{id};
            if (msg_SendObjDelete(p.link, Control(p), m) == 1) {
                ++s->stats.relayed;
            }
        }
        Unshow(p, unique);
    }
    Peer& owner = s->peers[o->owner];
    if (o->localId < owner.ownUnique.size()) {
        owner.ownUnique[o->localId] = 0;
    }
    s->objects[unique].reset();
    s->releasedAt[unique] = Now(s);
    s->everReleased[unique] = 1;
    s->freeUniques.push_back(unique);
    --s->stats.objects;
}

// Shows every object of the others to a client that just arrived, at its latest state and name,
// then the child lists.
void ShowAll(GameServer* s, int32_t index)
{
    Peer& p = s->peers[index];
    for (uint32_t u = 1; u <= GS_UNIQUE_MAX; ++u) {
        const Object* o = s->objects[u].get();
        if (o == nullptr || o->owner == index) {
            continue;
        }
        const uint32_t id = Show(s, p, static_cast<uint16_t>(u));
        if (id != 0) {
            SendCreate(s, p, *o, static_cast<uint16_t>(u), id);
        }
    }
    for (uint32_t u = 1; u <= GS_UNIQUE_MAX; ++u) {
        const Object* o = s->objects[u].get();
        const uint32_t id = o != nullptr ? ShownId(p, static_cast<uint16_t>(u)) : 0;
        if (id != 0) {
            SendChildren(s, p, *o, id);
        }
    }
}

void Depart(GameServer* s, int32_t index)
{
    Peer& p = s->peers[index];
    char who[64];
    if (p.greeted && p.player) {
        Log(s, p.address, "%s left: %s\n", WHO(p), p.reason.c_str());
        ++s->stats.departures;
    } else {
        Log(s, p.address, "%s closed: %s\n", WHO(p), p.reason.c_str());
    }
    for (uint32_t local = 0; local < p.ownUnique.size(); ++local) {
        if (p.ownUnique[local] != 0) {
            DeleteObject(s, p.ownUnique[local]);
        }
    }
    if (p.kind == PeerKind::Socket && !p.out.empty() && p.tcp.Valid()) {
        p.tcp.Send(p.out.data(), static_cast<int64_t>(p.out.size()));   // its last words, if they fit
    }
    if (p.link != nullptr) {
        HookContext* hc = static_cast<HookContext*>(p.link->transmitContext);
        p.link->log = nullptr;   // its module teardown lines say nothing about the client
        rt_DeleteInstance(p.link);
        delete hc;
    }
    p = Peer{};
}

// ---- Handling ----------------------------------------------------------------------------------------

int32_t CountPlayers(const GameServer* s)
{
    int32_t n = 0;
    for (const Peer& p : s->peers) {
        n += p.used && !p.closing && p.greeted && p.player ? 1 : 0;
    }
    return n;
}

bool PingGreeting(const RtMachineTypeMsg& m)
{
    return m.clientObjects == 0 && m.serverObjects == 0 && m.name[0] == '\0';
}

// Ping connections hold a bounded share of the places: a few from one address, a few in all. One
// past the share is told no before anything is made for it.
bool RefusedPing(GameServer* s, int32_t index)
{
    Peer& p = s->peers[index];
    if (CountPings(s, p.address, false, index) < GS_PING_PER_ADDRESS && CountPings(s, 0, true, index) < GS_PING_MAX) {
        return false;
    }
    char who[64];
    Log(s, p.address, "%s from %s refused: too many ping connections\n", WHO(p), plat::FormatIpv4(p.address).c_str());
    ++s->stats.refused;
    CloseUngreeted(s, p, RT_REFUSED_FULL, "too many ping connections");
    return true;
}

void Greet(GameServer* s, int32_t index, const RtMachineTypeMsg& m)
{
    Peer& p = s->peers[index];
    char who[64];
    std::memcpy(p.name, m.name, RT_NAME_SIZE);
    if (p.greeted) {
        Log(s, p.address, "%s: second MACHINE TYPE ignored\n", WHO(p));
        return;
    }
    if (m.machineType != 2 || m.version[0] != 3) {
        Log(s, p.address, "%s refused: machine type %d, version %d.%d.%d\n", WHO(p), m.machineType, m.version[0], m.version[1],
            m.version[2]);
        ++s->stats.refused;
        CloseUngreeted(s, p, RT_REFUSED_VERSION, "refused");
        return;
    }
    RtMachineTypeMsg reply{};
    reply.machineType = SERVER_MACHINE_TYPE;
    std::memcpy(reply.version, SERVER_VERSION, 3);
    reply.custom = s->udpPort;
    reply.worldId = m.worldId;
    const bool ping = PingGreeting(m);
    if (ping) {
        p.greeted = true;
        p.greetedAt = Now(s);
        p.pingsWanted = static_cast<int32_t>(std::clamp<uint32_t>(m.custom, 1, RT_PING_MAX));
        Log(s, p.address, "%s from %s: ping connection\n", WHO(p), plat::FormatIpv4(p.address).c_str());
        msg_SendMachineType(p.link, Control(p), reply);
        const uint8_t verified[1] = {1};
        SendBody(s, p, RT_MSG_VERIFICATION, verified, 1);
        return;
    }
    if (!p.host && (m.worldId < s->setup.worldFirst || m.worldId > s->setup.worldLast)) {
        Log(s, p.address, "%s refused: world %d is not this server's\n", WHO(p), m.worldId);
        ++s->stats.refused;
        CloseUngreeted(s, p, RT_REFUSED_WORLD, "another world");
        return;
    }
    // A hosted game's own limit holds up to what a game program can follow.
    const int32_t limit = s->setup.playerLimit != nullptr ? std::min(s->setup.playerLimit(), GS_GAME_PLAYERS)
                                                          : s->setup.maxPlayers;
    const int32_t players = CountPlayers(s);
    const bool full = players >= limit;
    // The gate (a hosted game's last place, held for the player its Game Manager let in) answers
    // a joiner as the limit does.
    if (full || (!p.host && s->setup.joinGate != nullptr && !s->setup.joinGate(p.address, players))) {
        if (full) {
            Log(s, p.address, "%s refused: the server is full (%d players)\n", WHO(p), limit);
        } else {
            Log(s, p.address, "%s refused: the last place is held for another player\n", WHO(p));
        }
        ++s->stats.refused;
        // Not verified, in place of the greeting: the client knows it was refused, not lost.
        CloseUngreeted(s, p, RT_REFUSED_FULL, "player limit");
        return;
    }
    p.greeted = true;
    p.greetedAt = Now(s);
    p.player = true;
    p.clientObjects = std::min<uint32_t>(m.clientObjects, RT_MAX_CLIENT_OBJECTS);
    p.serverObjects = std::min<uint32_t>(m.serverObjects, RT_MAX_SERVER_OBJECTS);
    p.link->clientObjects = static_cast<int32_t>(p.clientObjects);
    p.link->serverObjects = static_cast<int32_t>(p.serverObjects);
    p.ownUnique.assign(p.clientObjects + p.serverObjects + 1, 0);
    p.createTokens = static_cast<int32_t>(p.clientObjects);
    p.createFilled = p.greetedAt;
    p.shown.assign(GS_UNIQUE_MAX + 1, 0);
    p.slots.assign(p.serverObjects, 0);
    if (p.kind == PeerKind::Socket && !p.host && m.custom > 0 && m.custom <= 0xFFFF) {
        p.udpPort = static_cast<uint16_t>(m.custom);
        p.link->client.update.open = true;
    }
    Log(s, p.address, "%s joined from %s (udp port %d, objects %u/%u, world %d)\n", WHO(p), plat::FormatIpv4(p.address).c_str(),
        p.udpPort, p.clientObjects, p.serverObjects, m.worldId);
    msg_SendMachineType(p.link, Control(p), reply);
    ShowAll(s, index);
}

// One create from the client's bucket: C of them at its greeting, one more each
// 1/GS_CREATES_PER_SECOND s, never more than C waiting.
bool TakeCreate(GameServer* s, Peer& p)
{
    const uint32_t now = Now(s);
    const uint32_t step = 1000u / GS_CREATES_PER_SECOND;
    const uint32_t gained = (now - p.createFilled) / step;
    if (gained > 0) {
        p.createTokens = static_cast<int32_t>(
            std::min<uint32_t>(p.clientObjects, static_cast<uint32_t>(p.createTokens) + gained));
        p.createFilled += gained * step;
    }
    if (p.createTokens <= 0) {
        return false;
    }
    --p.createTokens;
    return true;
}

void HandleCreate(GameServer* s, int32_t index, const uint8_t* message)
{
    Peer& p = s->peers[index];
    char who[64];
    RtObjCreateMsg m{};
    msg_RecvObjCreate(p.link, &m, std::span<const uint8_t>(message, message[0]));
    const uint32_t local = m.objectId;
    // A client owns the ids 1 .. C of its greeting, so it holds at most C objects at once.
    if (local == 0 || local > p.clientObjects || p.ownUnique[local] != 0) {
        Log(s, p.address, "%s: OBJ CREATE of id %u ignored (in use or out of range)\n", WHO(p), local);
        ++s->stats.createsRefused;
        return;
    }
    if (!TakeCreate(s, p)) {
        Log(s, p.address, "%s: OBJ CREATE of id %u refused: more than %d creates a second\n", WHO(p), local,
            GS_CREATES_PER_SECOND);
        ++s->stats.createsRefused;
        return;
    }
    const uint16_t unique = NewUnique(s);
    if (unique == 0) {
        Log(s, p.address, "%s: no free unique id, object %u not shown\n", WHO(p), local);
        return;
    }
    auto o = std::make_unique<Object>();
    o->owner = index;
    o->localId = local;
    o->image = m.image;
    uint8_t* image = o->image.bytes;
    PutU32(image + RT_OBJ_ID, local);
    PutU32(image + RT_OBJ_UNIQUE_ID, unique);
    PutU16(image + RT_OBJ_FLAGS, static_cast<uint16_t>(ReadU16(image + RT_OBJ_FLAGS) & ~FLAG_HOST));
    const uint32_t parent = ReadU32(image + RT_OBJ_PARENT_ID);
    if (parent != 0 && UniqueOfLocal(p, parent) == 0) {
        PutU32(image + RT_OBJ_PARENT_ID, 0);
    }
    p.ownUnique[local] = unique;
    s->objects[unique] = std::move(o);
    ++s->stats.objects;
    uint8_t ack[8];
    PutU32(ack, local);
    PutU32(ack + 4, unique);
    SendBody(s, p, RT_MSG_UNIQUE_ID, ack, 8);
    Log(s, p.address, "%s: object %u (class %d, type %d) is unique id %u\n", WHO(p), local, image[RT_OBJ_CLASS], image[RT_OBJ_TYPE],
        unique);
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        Peer& to = s->peers[i];
        if (i == index || !Receives(to)) {
            continue;
        }
        const uint32_t id = Show(s, to, unique);
        if (id != 0) {
            SendCreate(s, to, *s->objects[unique], unique, id);
        }
    }
}

Object* Owned(GameServer* s, int32_t index, uint32_t local, uint16_t* unique)
{
    *unique = UniqueOfLocal(s->peers[index], local);
    return *unique != 0 ? s->objects[*unique].get() : nullptr;
}

bool NameTaken(GameServer* s, const char* name, uint16_t except)
{
    for (uint32_t u = 1; u <= GS_UNIQUE_MAX; ++u) {
        const Object* o = s->objects[u].get();
        if (o == nullptr || u == except || (ReadU16(o->image.bytes + RT_OBJ_FLAGS) & RT_OBJ_FLAG_NAMED) == 0) {
            continue;
        }
        if (std::strncmp(reinterpret_cast<const char*>(o->image.bytes + RT_OBJ_NAME), name, RT_NAME_SIZE) == 0) {
            return true;
        }
    }
    return false;
}

void HandleName(GameServer* s, int32_t index, const uint8_t* message)
{
    Peer& p = s->peers[index];
    char who[64];
    RtNameMsg m{};
    msg_RecvName(&m, std::span<const uint8_t>(message, message[0]));
    uint16_t unique = 0;
    Object* o = Owned(s, index, m.objectId, &unique);
    uint8_t result[6] = {};
    PutU32(result, m.objectId);
    if (o == nullptr) {
        Log(s, p.address, "%s: NAME for unknown object %u\n", WHO(p), m.objectId);
    } else if (NameTaken(s, m.name, unique)) {
        Log(s, p.address, "%s: name \"%s\" for object %u refused, in use\n", WHO(p), m.name, m.objectId);
    } else {
        result[4] = 1;
        uint8_t* image = o->image.bytes;
        std::memset(image + RT_OBJ_NAME, 0, RT_NAME_SIZE);
        std::memcpy(image + RT_OBJ_NAME, m.name, std::strlen(m.name));
        PutU16(image + RT_OBJ_FLAGS, static_cast<uint16_t>(ReadU16(image + RT_OBJ_FLAGS) | RT_OBJ_FLAG_NAMED));
        Log(s, p.address, "%s: object %u named \"%s\"\n", WHO(p), m.objectId, m.name);
    }
    SendBody(s, p, RT_MSG_NAME_RESULT, result, 6);
    if (result[4] != 1) {
        return;
    }
    for (Peer& to : s->peers) {
        const uint32_t id = ShownId(to, unique);
        if (id != 0 && Receives(to)) {
            RtNameMsg relay{};
            relay.objectId = id;
            std::memcpy(relay.name, m.name, sizeof relay.name);
            if (msg_SendName(to.link, Control(to), relay) == 1) {
                ++s->stats.relayed;
            }
        }
    }
}

// Applies an update to the stored state, for clients that arrive later.
void Store(Object& o, const uint8_t* message, uint8_t type, RtEngine* link)
{
    uint8_t* image = o.image.bytes;
    uint8_t* cd = image + RT_OBJ_CLASS_DATA;
    const std::span<const uint8_t> m(message, message[0]);
    if (type == RT_MSG_DATA_UPDATE && image[RT_OBJ_CLASS] == RT_CLASS_DATA) {
        RtDataUpdateMsg d{};
        msg_RecvDataUpdate(&d, m);
        cd[RT_DATA_SIZE] = d.size;
        std::memcpy(cd + RT_DATA_PAYLOAD, d.payload, d.size);
        PutU16(image + RT_OBJ_LAST_UPDATE, d.timestamp);
        PutU16(image + RT_OBJ_DR_TIME, d.timestamp);
    } else if (type == RT_MSG_REAL_UPDATE && image[RT_OBJ_CLASS] == RT_CLASS_REAL) {
        RtRealUpdateMsg r{};
        msg_RecvRealUpdate(link, &r, m);
        static constexpr int32_t AT[5] = {RT_REAL_APPEARANCE, RT_REAL_LOCATION, RT_REAL_VELOCITY, RT_REAL_ACCELERATION,
                                          RT_REAL_GP_CODE};
        static constexpr int32_t SIZE[5] = {4, 12, 12, 12, 1};
        for (int32_t i = 0; i < 5; ++i) {
            if (r.ivalSelect & (1u << i)) {
                std::memcpy(cd + AT[i], r.classData + AT[i], static_cast<size_t>(SIZE[i]));
            }
        }
        const uint8_t code = std::min<uint8_t>(cd[RT_REAL_GP_CODE], RT_GP_CODE_MAX);
        if (r.ivalSelect & 0x20) {
            std::memcpy(cd + RT_REAL_GP_DATA, r.classData + RT_REAL_GP_DATA, g_GpDataSizes[code]);
        }
        if (r.ivalSelect & 0x40) {
            std::memcpy(cd + RT_REAL_GP_RATES, r.classData + RT_REAL_GP_RATES, g_GpDataSizes[code]);
        }
        PutU16(image + RT_OBJ_LAST_UPDATE, r.time);
        if (r.ivalSelect & 0x02) {
            PutU16(image + RT_OBJ_DR_TIME, r.time);
        }
    }
}

void HandleUpdate(GameServer* s, int32_t index, const uint8_t* message, uint8_t type)
{
    const int32_t idAt = msg_ObjectIdOffset(type);
    uint16_t unique = 0;
    Object* o = Owned(s, index, ReadU32(message + idAt), &unique);
    if (o == nullptr) {
        return;
    }
    Store(*o, message, type, s->peers[index].link);
    const bool update = type != RT_MSG_TEXT_WRITE;
    for (Peer& to : s->peers) {
        const uint32_t id = ShownId(to, unique);
        if (id != 0 && Receives(to)) {
            Forward(s, to, message, idAt, id, update ? UpdateLink(to) : Control(to));
        }
    }
}

void HandleControl(GameServer* s, int32_t index, const uint8_t* message)
{
    Peer& p = s->peers[index];
    char who[64];
    RtObjControlMsg m{};
    msg_RecvObjControl(&m, std::span<const uint8_t>(message, message[0]));
    uint16_t unique = 0;
    Object* o = Owned(s, index, m.objectId, &unique);
    if (o == nullptr || m.method != 2) {
        Log(s, p.address, "%s: OBJ CONTROL method %d for object %u not applied\n", WHO(p), m.method, m.objectId);
        return;
    }
    o->image.bytes[RT_OBJ_TRANSPORT] = m.transport;
    for (Peer& to : s->peers) {
        const uint32_t id = ShownId(to, unique);
        if (id != 0 && Receives(to)) {
            Forward(s, to, message, 6, id, Control(to));
        }
    }
}

void HandleIdList(GameServer* s, int32_t index, const uint8_t* message)
{
    Peer& p = s->peers[index];
    char who[64];
    RtObjIdListMsg m{};
    msg_RecvObjIdList(&m, std::span<const uint8_t>(message, message[0]));
    uint16_t unique = 0;
    Object* o = Owned(s, index, m.objectId, &unique);
    if (o == nullptr || m.selector != 1) {
        Log(s, p.address, "%s: OBJ ID LIST kind %d for object %u not applied\n", WHO(p), m.selector, m.objectId);
        return;
    }
    for (int32_t i = 0; i < o->childCount; ++i) {
        uint16_t u = 0;
        if (Object* child = Owned(s, index, o->children[i], &u)) {
            PutU32(child->image.bytes + RT_OBJ_PARENT_ID, 0);
        }
    }
    o->childCount = 0;
    for (int32_t i = 0; i < m.count; ++i) {
        uint16_t u = 0;
        if (Object* child = Owned(s, index, m.ids[i], &u)) {
            PutU32(child->image.bytes + RT_OBJ_PARENT_ID, m.objectId);
            o->children[o->childCount++] = m.ids[i];
        }
    }
    for (Peer& to : s->peers) {
        const uint32_t id = ShownId(to, unique);
        if (id != 0 && Receives(to)) {
            SendChildren(s, to, *o, id);
        }
    }
}

// One message that passed the receive check. datagram: it came by the update link.
void Handle(GameServer* s, int32_t index, const uint8_t* message, bool datagram)
{
    Peer& p = s->peers[index];
    char who[64];
    const uint8_t type = message[3];
    const std::span<const uint8_t> m(message, message[0]);
    p.lastHeard = Now(s);
    ++s->stats.messages;
    ++s->handled;
    if (!p.greeted && type != RT_MSG_MACHINE_TYPE) {
        Log(s, p.address, "%s: %s before MACHINE TYPE\n", WHO(p), msg_TypeName(type));
        Close(p, "no greeting");
        return;
    }
    if (p.greeted && !p.player && type != RT_MSG_PING && type != RT_MSG_MACHINE_TYPE && type != RT_MSG_CLOSE_CHANNEL) {
        Close(p, "ping connection sent more than pings");
        return;
    }
    switch (type) {
    case RT_MSG_MACHINE_TYPE: {
        RtMachineTypeMsg mt{};
        msg_RecvMachineType(&mt, m);
        if (!p.greeted && PingGreeting(mt) && RefusedPing(s, index)) {
            break;
        }
        if (!MakeLink(s, index, PingGreeting(mt))) {
            Close(p, "no memory for its link");
            break;
        }
        Greet(s, index, mt);
        break;
    }
    case RT_MSG_PING:
        msg_SendPing(p.link, DatagramOrStream(p, datagram));
        // A ping connection has had what it came for once its pings are answered.
        if (!p.player && ++p.pingsAnswered == p.pingsWanted) {
            p.pingsDoneAt = Now(s);
        }
        break;
    case RT_MSG_NET_TIME: {
        const RtMessageHeader h = msg_ReadHeader(m);
        const RtNetOffsetMsg offset{static_cast<int16_t>(static_cast<uint16_t>(Clock16(s) - h.time))};
        msg_SendNetOffset(p.link, DatagramOrStream(p, datagram), offset);
        break;
    }
    case RT_MSG_RETRANSMIT: {
        RtRetransmitMsg r{};
        msg_RecvRetransmit(&r, m);
        const int32_t before = p.link->messages.resent;
        clt_ProcessRetransmit(p.link, r);
        // A second copy in a datagram of its own: on a lossy path one lost datagram then costs
        // only one copy, not another round trip of the gap's short life.
        FlushPack(s, p);
        msg_ResendHeld(p.link, r.low, r.high);
        FlushPack(s, p);
        s->stats.resent += p.link->messages.resent - before;
        break;
    }
    case RT_MSG_OPEN_CHANNEL:
        p.udp = message[6] == 1 && p.udpPort != 0;
        Log(s, p.address, "%s: updates by %s\n", WHO(p), p.udp ? "datagram" : "stream");
        break;
    case RT_MSG_CLOSE_CHANNEL:
        Close(p, "CLOSE CHANNEL");
        break;
    case RT_MSG_OBJ_CREATE:
        HandleCreate(s, index, message);
        break;
    case RT_MSG_OBJ_DELETE: {
        uint16_t unique = 0;
        if (Owned(s, index, ReadU32(message + 6), &unique) != nullptr) {
            DeleteObject(s, unique);
        }
        break;
    }
    case RT_MSG_OBJ_CONTROL:
        HandleControl(s, index, message);
        break;
    case RT_MSG_NAME:
        HandleName(s, index, message);
        break;
    case RT_MSG_OBJ_ID_LIST:
        HandleIdList(s, index, message);
        break;
    case RT_MSG_DATA_UPDATE:
    case RT_MSG_REAL_UPDATE:
    case RT_MSG_EVENT_UPDATE:
    case RT_MSG_TEXT_WRITE:
        HandleUpdate(s, index, message, type);
        break;
    default:   // OBJ SUPPRESS, TX REQUEST, FILTER DATA, OBJ TYPE, the master calls, NET OFFSET
        Log(s, p.address, "%s: %s noted\n", WHO(p), msg_TypeName(type));
        break;
    }
}

// Cuts the stream bytes waiting for a client into messages and handles them. A size below 6 or a
// message that fails the check closes the client.
void CutStream(GameServer* s, int32_t index)
{
    Peer& p = s->peers[index];
    char who[64];
    size_t at = 0;
    while (at < p.in.size() && p.used && !p.closing) {
        const int32_t size = p.in[at];
        if (size < RT_MSG_HEADER_SIZE) {
            Log(s, p.address, "%s: message size %d below 6\n", WHO(p), size);
            ++s->stats.refused;
            Close(p, "garbage on the stream");
            break;
        }
        if (at + static_cast<size_t>(size) > p.in.size()) {
            break;
        }
        const std::span<const uint8_t> message(p.in.data() + at, static_cast<size_t>(size));
        if (msg_CheckFromClient(p.link != nullptr ? p.link : Greeter(s, index), message) != 1) {
            ++s->stats.refused;
            Close(p, "a message failed the receive check");
            break;
        }
        uint8_t copy[RT_MSG_MAX_SIZE];
        std::memcpy(copy, message.data(), message.size());
        Handle(s, index, copy, false);
        at += static_cast<size_t>(size);
    }
    if (p.used) {
        p.in.erase(p.in.begin(), p.in.begin() + static_cast<std::ptrdiff_t>(std::min(at, p.in.size())));
    }
}

// A datagram from a client's announced port: each message checked, duplicates dropped, gaps asked
// for. Garbage costs only the messages it spoils.
void HandleDatagram(GameServer* s, int32_t index, const uint8_t* bytes, int32_t length)
{
    Peer& p = s->peers[index];
    int32_t at = 0;
    while (at < length && p.used && !p.closing) {
        const std::span<const uint8_t> rest(bytes + at, static_cast<size_t>(length - at));
        if (msg_CheckFromClient(p.link, rest) != 1) {
            ++s->stats.badDatagrams;
            break;   // the rest of the datagram cannot be cut reliably
        }
        const int32_t size = rest[0];
        RtLink* update = &p.link->client.update;
        if (!msg_CheckOverdue(p.link, update, rest[2], msg_Signature(rest.first(static_cast<size_t>(size))))) {
            ++s->stats.duplicates;
        } else {
            uint8_t copy[RT_MSG_MAX_SIZE];
            std::memcpy(copy, rest.data(), static_cast<size_t>(size));
            Handle(s, index, copy, true);
        }
        at += size;
    }
}

// ---- Sockets ---------------------------------------------------------------------------------------

void FlushPack(GameServer* s, Peer& p)
{
    if (p.pack.empty()) {
        return;
    }
    if (s->outgoingDirect) {
        // Nothing to impair: the datagram goes now, as Release would hand it over at once.
        if (s->datagrams.Valid()) {
            s->datagrams.SendTo(p.pack.data(), static_cast<int64_t>(p.pack.size()), p.address, p.udpPort);
        }
    } else {
        s->outgoing.Submit(Now(s), p.pack.data(), static_cast<int32_t>(p.pack.size()), p.address, p.udpPort);
    }
    p.pack.clear();
}

// Connections that have not finished their greeting: socket clients before MACHINE TYPE.
bool Pending(const Peer& p)
{
    return p.used && !p.closing && p.kind == PeerKind::Socket && !p.greeted;
}

int32_t CountPending(const GameServer* s)
{
    int32_t n = 0;
    for (const Peer& p : s->peers) {
        n += Pending(p) ? 1 : 0;
    }
    return n;
}

void ReadStream(GameServer* s, int32_t index, bool readable);

int32_t CountPendingFrom(const GameServer* s, plat::Ipv4 address)
{
    int32_t n = 0;
    for (const Peer& p : s->peers) {
        n += Pending(p) && p.address == address ? 1 : 0;
    }
    return n;
}

// The pending connection to give way, of those past their grace: the oldest of the address given,
// or with none given the oldest of the address that holds the most; -1 when there is none.
int32_t PendingToClose(GameServer* s, const plat::Ipv4* address)
{
    const uint32_t now = Now(s);
    int32_t chosen = -1;
    int32_t chosenHeld = 0;
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        const Peer& p = s->peers[i];
        if (!Pending(p) || (address != nullptr && p.address != *address)) {
            continue;
        }
        if (now - p.opened < GS_GREETING_GRACE_MS) {
            continue;
        }
        const int32_t held = address != nullptr ? 0 : CountPendingFrom(s, p.address);
        if (chosen < 0 || held > chosenHeld || (held == chosenHeld && p.number < s->peers[chosen].number)) {
            chosen = i;
            chosenHeld = held;
        }
    }
    return chosen;
}

// Makes room for one more pending connection from an address: while the address holds its share,
// or all together hold theirs, the connection to give way is read once more (its greeting may
// have come) and, still without a greeting, told no and closed. Connections opened and held
// without a word, from one address or from many, cannot keep an honest player out: they give way
// once their grace is over.
void MakePendingRoom(GameServer* s, plat::Ipv4 address)
{
    for (;;) {
        int32_t index = -1;
        if (CountPendingFrom(s, address) >= GS_PENDING_PER_ADDRESS) {
            index = PendingToClose(s, &address);
        } else if (CountPending(s) >= GS_PENDING_MAX) {
            index = PendingToClose(s, nullptr);
        }
        if (index < 0) {
            return;
        }
        ReadStream(s, index, true);
        Peer& p = s->peers[index];
        if (Pending(p)) {
            CloseUngreeted(s, p, RT_REFUSED_NO_GREETING, "too many connections without a greeting");
        }
        if (p.closing) {
            Depart(s, index);
        }
    }
}

void Accept(GameServer* s)
{
    if (!s->listener.Valid() || (s->waited && !s->listenerReady)) {
        return;
    }
    for (int32_t k = 0; k < ACCEPTS_PER_RUN; ++k) {
        plat::Socket c = s->listener.Accept();
        if (!c.Valid()) {
            return;
        }
        // The far end's address: the one its datagrams must come from.
        plat::Ipv4 from = 0;
        uint16_t port = 0;
        c.PeerName(&from, &port);
        MakePendingRoom(s, from);
        const int32_t index = OpenPeer(s, PeerKind::Socket, false);
        if (index < 0) {
            ++s->stats.refused;
            Log(s, from, "connection refused from %s: no free place\n", plat::FormatIpv4(from).c_str());
            RefuseSocket(s, c);   // told so, then closed as c goes
            continue;
        }
        Peer& p = s->peers[index];
        c.SetNoDelay(true);
        p.address = from;
        p.tcp = std::move(c);
        char who[64];
        Log(s, p.address, "%s connected from %s port %d\n", WHO(p), plat::FormatIpv4(p.address).c_str(), port);
        // A client greets as soon as it is connected: its MACHINE TYPE is often here already.
        ReadStream(s, index, true);
        // Every other waiting connection (of its address, or in all) is within its grace: one
        // that has not greeted at once cannot wait beside them. An honest client's greeting
        // follows its connection at once, and is read here whenever the connection waited for
        // its turn, as it does while others crowd in.
        if (Pending(p) && (CountPendingFrom(s, from) > GS_PENDING_PER_ADDRESS || CountPending(s) > GS_PENDING_MAX)) {
            CloseUngreeted(s, p, RT_REFUSED_NO_GREETING, "too many connections without a greeting, all of them new");
            Depart(s, index);
        }
    }
}

int32_t FindDatagramPeer(GameServer* s, plat::Ipv4 from, uint16_t port)
{
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        const Peer& p = s->peers[i];
        if (p.used && !p.closing && p.kind == PeerKind::Socket && p.udpPort != 0 && p.address == from &&
            p.udpPort == port) {
            return i;
        }
    }
    return -1;
}

// Reads what a client's stream holds (tried when readable, or always after a pass without a
// wait) and handles the whole messages.
void ReadStream(GameServer* s, int32_t index, bool readable)
{
    Peer& p = s->peers[index];
    if (!p.used || p.closing || p.kind != PeerKind::Socket) {
        return;
    }
    uint8_t buffer[STREAM_READ];
    while (readable) {
        const int64_t got = p.tcp.Receive(buffer, sizeof buffer);
        if (got == 0) {
            Close(p, "connection closed");
            break;
        }
        if (got < 0) {
            const int error = plat::SocketLastError();
            if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                Close(p, "connection failed");
            }
            break;
        }
        p.in.insert(p.in.end(), buffer, buffer + got);
        if (p.in.size() > static_cast<size_t>(GS_STREAM_QUEUE_MAX)) {
            Close(p, "too much unread");
            break;
        }
    }
    CutStream(s, index);
}

void ReadStreams(GameServer* s)
{
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        ReadStream(s, i, !s->waited || s->peers[i].readable);
    }
}

// A datagram as it arrives (after the impairment, if any): handled for the client it came from.
void HandleArrival(GameServer* s, const uint8_t* bytes, int32_t length, plat::Ipv4 from, uint16_t port)
{
    const int32_t index = FindDatagramPeer(s, from, port);
    if (index < 0) {
        ++s->stats.foreignDatagrams;
        Log(s, from, "datagram from %s port %d dropped: not a client's\n", plat::FormatIpv4(from).c_str(), port);
        return;
    }
    HandleDatagram(s, index, bytes, length);
}

void ReadDatagrams(GameServer* s)
{
    if (!s->datagrams.Valid()) {
        return;
    }
    uint8_t buffer[RT_RECEIVE_BUFFER_SIZE];
    const int32_t most = s->waited && !s->datagramsReady ? 0 : DATAGRAMS_PER_RUN;
    for (int32_t k = 0; k < most; ++k) {
        plat::Ipv4 from = 0;
        uint16_t port = 0;
        const int64_t got = s->datagrams.ReceiveFrom(buffer, sizeof buffer, &from, &port);
        if (got < 0) {
            break;
        }
        if (got == 0) {   // nothing to cut: dropped, counted against its sender
            if (FindDatagramPeer(s, from, port) >= 0) {
                ++s->stats.badDatagrams;
            } else {
                ++s->stats.foreignDatagrams;
            }
            continue;
        }
        if (s->incomingDirect) {
            HandleArrival(s, buffer, static_cast<int32_t>(got), from, port);
        } else {
            s->incoming.Submit(Now(s), buffer, static_cast<int32_t>(got), from, port);
        }
    }
    if (s->incomingDirect) {
        return;
    }
    s->due.clear();
    s->incoming.Release(Now(s), &s->due);
    for (const ImpairedDatagram& d : s->due) {
        HandleArrival(s, d.bytes.data(), static_cast<int32_t>(d.bytes.size()), d.address, d.port);
    }
}

void SendAll(GameServer* s)
{
    for (Peer& p : s->peers) {
        if (p.used) {
            FlushPack(s, p);
        }
    }
    s->due.clear();
    s->outgoing.Release(Now(s), &s->due);
    for (const ImpairedDatagram& d : s->due) {
        if (s->datagrams.Valid()) {
            s->datagrams.SendTo(d.bytes.data(), static_cast<int64_t>(d.bytes.size()), d.address, d.port);
        }
    }
    for (Peer& p : s->peers) {
        if (!p.used || p.kind != PeerKind::Socket || p.out.empty()) {
            continue;
        }
        const int64_t sent = p.tcp.Send(p.out.data(), static_cast<int64_t>(p.out.size()));
        if (sent > 0) {
            p.out.erase(p.out.begin(), p.out.begin() + sent);
        } else if (sent < 0) {
            const int error = plat::SocketLastError();
            if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                Close(p, "connection failed");
            }
        }
    }
}

void Watch(GameServer* s)
{
    const uint32_t now = Now(s);
    if (s->setup.log != nullptr) {
        std::vector<std::string> counts;
        s->limiter.Sweep(now, &counts);
        WriteCounts(s, counts);
    }
    for (Peer& p : s->peers) {
        if (!p.used || p.closing) {
            continue;
        }
        if (!p.host && now - p.lastHeard >= GS_SILENCE_MS) {
            Close(p, "silent for 30 s");
            continue;
        }
        if (Pending(p) && now - p.opened >= GS_PENDING_MS) {
            CloseUngreeted(s, p, RT_REFUSED_NO_GREETING, "no greeting in 5 s");
            continue;
        }
        if (PingConnection(p) && p.pingsAnswered >= p.pingsWanted && now - p.pingsDoneAt >= GS_PING_LINGER_MS) {
            Close(p, "pings answered");
            continue;
        }
        if (PingConnection(p) && now - p.greetedAt >= GS_PING_MS) {
            Close(p, "ping connection open 10 s");
            continue;
        }
        if (p.udpPort != 0) {
            const int32_t before = msg_ReceiveHistory(p.link, &p.link->client.update)->asked;
            msg_RepairGaps(p.link, &p.link->client.update);
            s->stats.asked += msg_ReceiveHistory(p.link, &p.link->client.update)->asked - before;
        }
    }
}

void Reap(GameServer* s)
{
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        if (s->peers[i].used && s->peers[i].closing) {
            Depart(s, i);
        }
    }
}

} // namespace

// ---- Public ----------------------------------------------------------------------------------------------

GameServer* GameServerCreate(const GameServerSetup& setup, std::string* error)
{
    auto s = std::make_unique<GameServer>();
    s->setup = setup;
    if (s->setup.time.clockMs == nullptr || s->setup.time.localMs == nullptr) {
        // The host's clocks, as an engine instance reads them.
        RtEngine* probe = rt_NewInstance(RtInstanceSetup{});
        if (s->setup.time.clockMs == nullptr) {
            s->setup.time.clockMs = probe->time.clockMs;
        }
        if (s->setup.time.localMs == nullptr) {
            s->setup.time.localMs = probe->time.localMs;
        }
        if (s->setup.time.wallClock == nullptr) {
            s->setup.time.wallClock = probe->time.wallClock;
        }
        rt_DeleteInstance(probe);
    }
    s->outgoing = Impairer(setup.impairment);
    GameServerImpairment in = setup.impairment;
    in.seed = setup.impairment.seed * 2 + 1;
    s->incoming = Impairer(in);
    s->incomingDirect = !s->incoming.Active();
    s->outgoingDirect = !s->outgoing.Active();
    s->objects.resize(GS_UNIQUE_MAX + 1);
    s->releasedAt.assign(GS_UNIQUE_MAX + 1, 0);
    s->everReleased.assign(GS_UNIQUE_MAX + 1, 0);
    for (uint32_t u = 1; u <= GS_UNIQUE_MAX; ++u) {
        s->freeUniques.push_back(static_cast<uint16_t>(u));
    }
    s->started = Now(s.get());
    s->address = setup.address != 0 || setup.bindAll ? setup.address : plat::DefaultBindAddress();
    const int32_t udp = setup.udpPort >= 0 ? setup.udpPort : setup.port;
    s->tcpPort = static_cast<uint16_t>(setup.port + 1);
    s->udpPort = static_cast<uint16_t>(udp);
    if (setup.listen) {
        // Names the address, the port and the reason the failing call really had.
        auto fail = [&](int32_t port, const char* reason) {
            if (error != nullptr) {
                char text[200];
                std::snprintf(text, sizeof text, "cannot bind %s:%d: %s", plat::FormatIpv4(s->address).c_str(), port,
                              reason);
                *error = text;
            }
            return nullptr;
        };
        // A port is never wrapped into another: TCP listens on port + 1, which must be a port.
        if (setup.port < 0 || setup.port + 1 > 0xFFFF) {
            return fail(setup.port + 1, "not a TCP port (the server's port + 1 must be 1..65535)");
        }
        if (udp > 0xFFFF) {
            return fail(udp, "not a UDP port (1..65535)");
        }
        s->listener = plat::Socket(plat::SocketKind::Stream);
        if (!s->listener.Valid()) {
            return fail(s->tcpPort, std::strerror(plat::SocketLastError()));
        }
        s->listener.SetReuseAddress(true);
        if (!s->listener.Bind(s->address, s->tcpPort) || !s->listener.Listen(RTS_BACKLOG * 4)) {
            return fail(s->tcpPort, std::strerror(plat::SocketLastError()));
        }
        s->datagrams = plat::Socket(plat::SocketKind::Datagram);
        if (!s->datagrams.Valid()) {
            return fail(s->udpPort, std::strerror(plat::SocketLastError()));
        }
        s->datagrams.SetBuffers(1 << 20, 1 << 20);
        if (!s->datagrams.Bind(s->address, s->udpPort)) {
            return fail(s->udpPort, std::strerror(plat::SocketLastError()));
        }
        plat::Ipv4 bound = 0;
        s->listener.LocalName(&bound, &s->tcpPort);
        s->datagrams.LocalName(&bound, &s->udpPort);
    }
    RtInstanceSetup greeter;
    greeter.time = s->setup.time;
    s->greeter = rt_NewInstance(greeter);
    s->greeterHook = ContextOf(s.get(), 0);
    s->greeter->log = PeerLog;
    s->greeter->logContext = s->greeterHook;
    WriteLine(s.get(), "game server on %s: TCP port %d, UDP port %d, %d players, worlds %d..%d\n",
        plat::FormatIpv4(s->address).c_str(), s->tcpPort, s->udpPort, setup.maxPlayers, setup.worldFirst,
        setup.worldLast);
    return s.release();
}

void GameServerDestroy(GameServer* server)
{
    if (server == nullptr) {
        return;
    }
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        if (server->peers[i].used) {
            Close(server->peers[i], "server stopped");
        }
    }
    SendAll(server);
    Reap(server);
    WriteLine(server, "game server stopped: %d messages, %d relayed, %d resent, %d departures\n", server->stats.messages,
        server->stats.relayed, server->stats.resent, server->stats.departures);
    server->greeter->log = nullptr;
    rt_DeleteInstance(server->greeter);
    delete static_cast<HookContext*>(server->greeterHook);
    delete server;
}

int32_t GameServerRun(GameServer* s)
{
    s->handled = 0;
    Accept(s);
    ReadStreams(s);
    ReadDatagrams(s);
    Watch(s);
    Reap(s);
    SendAll(s);
    s->waited = false;
    return s->handled;
}

int32_t GameServerWait(GameServer* s, uint32_t mostMs)
{
    const uint32_t now = Now(s);
    uint32_t wait = mostMs;
    auto until = [&](uint32_t due) {
        const int32_t left = static_cast<int32_t>(due - now);
        wait = std::min(wait, static_cast<uint32_t>(std::max(left, 0)));
    };
    uint32_t due = 0;
    if (s->incoming.NextDue(&due)) {
        until(due);
    }
    if (s->outgoing.NextDue(&due)) {
        until(due);
    }
    plat::SocketWait waits[GS_MAX_PEERS + 2];
    int32_t index[GS_MAX_PEERS + 2];
    int32_t n = 0;
    waits[n++] = plat::SocketWait{&s->listener};
    waits[n++] = plat::SocketWait{&s->datagrams};
    for (int32_t i = 0; i < GS_MAX_PEERS; ++i) {
        Peer& p = s->peers[i];
        if (!p.used) {
            continue;
        }
        if (p.closing || !p.pack.empty()) {
            wait = 0;   // a departure or a datagram waits for the next pass
        }
        if (!p.closing && !p.host) {
            until(p.lastHeard + GS_SILENCE_MS);
        }
        if (Pending(p)) {
            until(p.opened + GS_PENDING_MS);
        }
        if (PingConnection(p)) {
            until(p.pingsAnswered >= p.pingsWanted ? p.pingsDoneAt + GS_PING_LINGER_MS : p.greetedAt + GS_PING_MS);
        }
        if (!p.closing && p.udpPort != 0) {
            // An open gap in the client's numbers is asked for again after the repair interval.
            const RtReceiveHistory* h = msg_ReceiveHistory(p.link, &p.link->client.update);
            if (h != nullptr && static_cast<uint8_t>(h->low + 1) != h->high) {
                wait = std::min(wait, std::max<uint32_t>(msg_RepairInterval(p.link) / 4, 1));
            }
        }
        if (p.kind == PeerKind::Socket) {
            index[n] = i;
            waits[n++] = plat::SocketWait{&p.tcp, !p.out.empty()};
        }
    }
    const int32_t ready = plat::WaitSockets(waits, n, wait);
    if (ready < 0) {
        return -1;   // every socket is tried on the next pass
    }
    s->waited = true;
    s->listenerReady = waits[0].readable;
    s->datagramsReady = waits[1].readable;
    for (int32_t k = 2; k < n; ++k) {
        s->peers[index[k]].readable = waits[k].readable;
    }
    return ready;
}

void GameServerSetWorld(GameServer* server, int32_t world)
{
    server->setup.worldFirst = world;
    server->setup.worldLast = world;
    WriteLine(server, "accepting world %d only\n", world);
}

GameServerStats GameServerGetStats(const GameServer* server)
{
    GameServerStats stats = server->stats;
    stats.players = CountPlayers(server);
    stats.impairedOut = server->outgoing.Counts();
    stats.impairedIn = server->incoming.Counts();
    return stats;
}

uint16_t GameServerTcpPort(const GameServer* server)
{
    return server->tcpPort;
}

uint16_t GameServerUdpPort(const GameServer* server)
{
    return server->udpPort;
}

uint16_t GameServerTime(GameServer* server)
{
    return Clock16(server);
}

int32_t GameServerAttach(GameServer* server, bool host)
{
    const int32_t index = OpenPeer(server, PeerKind::Attached, host);
    if (index >= 0) {
        server->peers[index].address = plat::IPV4_LOOPBACK;
    }
    return index;
}

namespace {

Peer* Attached(GameServer* s, int32_t handle)
{
    if (handle < 0 || handle >= GS_MAX_PEERS) {
        return nullptr;
    }
    Peer& p = s->peers[handle];
    return p.used && p.kind == PeerKind::Attached ? &p : nullptr;
}

} // namespace

int32_t GameServerPeerWrite(GameServer* server, int32_t handle, const uint8_t* bytes, int32_t length)
{
    Peer* p = Attached(server, handle);
    if (p == nullptr || p->closing || bytes == nullptr || length <= 0) {
        return 0;
    }
    p->in.insert(p->in.end(), bytes, bytes + length);
    CutStream(server, handle);
    if (p->closing) {
        Reap(server);
        return 0;
    }
    return 1;
}

void GameServerPeerDatagram(GameServer* server, int32_t handle, const uint8_t* bytes, int32_t length)
{
    Peer* p = Attached(server, handle);
    if (p != nullptr && !p->closing && p->greeted && length > 0) {
        p->link->client.update.open = true;
        HandleDatagram(server, handle, bytes, length);
    }
}

int32_t GameServerPeerRead(GameServer* server, int32_t handle, uint8_t* buffer, int32_t room, int32_t* length)
{
    *length = 0;
    Peer* p = Attached(server, handle);
    if (p == nullptr || room <= 0) {
        return 0;
    }
    const int32_t n = std::min(room, static_cast<int32_t>(p->out.size()));
    if (n <= 0) {
        return 1;
    }
    std::memcpy(buffer, p->out.data(), static_cast<size_t>(n));
    p->out.erase(p->out.begin(), p->out.begin() + n);
    *length = n;
    return 1;
}

bool GameServerPeerOpen(const GameServer* server, int32_t handle)
{
    return handle >= 0 && handle < GS_MAX_PEERS && server->peers[handle].used && !server->peers[handle].closing;
}

int32_t GameServerSnapshot(const GameServer* server, RtSnapshotEntry* out, int32_t room)
{
    int32_t n = 0;
    for (size_t unique = 0; unique < server->objects.size() && n < room; ++unique) {
        const Object* o = server->objects[unique].get();
        if (o == nullptr || o->owner < 0) {
            continue;
        }
        const uint8_t* image = o->image.bytes;
        const uint8_t objectClass = image[RT_OBJ_CLASS];
        if (objectClass != RT_CLASS_DATA && objectClass != RT_CLASS_REAL) {
            continue;
        }
        RtSnapshotEntry& e = out[n++];
        e = RtSnapshotEntry{};
        e.id = static_cast<uint32_t>(unique);
        e.uniqueId = static_cast<uint32_t>(unique);
        e.objectClass = objectClass;
        e.type = image[RT_OBJ_TYPE];
        // The parent in the same numbering as the ids: the owner's local id made unique.
        const Peer& owner = server->peers[o->owner];
        const uint32_t parent = ReadU32(image + RT_OBJ_PARENT_ID);
        e.parentId = parent < owner.ownUnique.size() ? owner.ownUnique[parent] : 0;
        const uint8_t* data = image + RT_OBJ_CLASS_DATA;
        if (objectClass == RT_CLASS_DATA) {
            e.size = std::min<uint8_t>(data[RT_DATA_SIZE], RT_DATA_PAYLOAD_MAX);
            std::memcpy(e.bytes, data + RT_DATA_PAYLOAD, e.size);
        } else {
            e.size = data[RT_REAL_GP_CODE];
            std::memcpy(e.bytes, data + RT_REAL_GP_DATA, RT_GP_DATA_MAX);
        }
    }
    return n;
}
