// rt_message.cpp -- message header and checksum, declared sizes, the body writers and readers,
// and the check that every received message passes before a reader sees it.
#include "net/rt_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/bytes.h"
#include "net/rt_engine.h"

namespace {

// One row per message type number. declared is the whole message size with the header; received
// marks what msg_CheckReceived accepts, sent what msg_CheckFromClient accepts.
struct TypeRow {
    int16_t declared;   // 0: no such type
    bool received;      // the client parses it
    bool variable;      // real size given by the body's counts
    bool sent = false;  // a client sends it (what a server receives)
};

// Built at compile time with a row for each number up to RT_MSG_NONE; a number never passed to set
// keeps declared 0 and both flags false, so both checks reject it and msg_sizeof calls it weird.
constexpr std::array<TypeRow, RT_MSG_NONE + 1> TYPE_ROWS = [] {
    std::array<TypeRow, RT_MSG_NONE + 1> rows{};
    auto set = [&rows](uint8_t type, int16_t declared, bool received, bool variable) {
        rows[type] = TypeRow{declared, received, variable};
    };
    auto sent = [&rows](std::initializer_list<uint8_t> types) {
        for (uint8_t type : types) {
            rows[type].sent = true;
        }
    };
    set(RT_MSG_MACHINE_TYPE, 48, true, false);
    set(RT_MSG_PING, 6, true, false);
    set(RT_MSG_NET_TIME, 6, false, false);
    set(RT_MSG_NET_OFFSET, 8, true, false);
    set(RT_MSG_RETRANSMIT, 8, true, false);
    set(RT_MSG_VERIFICATION, 8, true, false);
    set(RT_MSG_OPEN_CHANNEL, 12, false, false);
    set(RT_MSG_CLOSE_CHANNEL, 12, false, false);
    set(RT_MSG_FILTER_DATA, 268, false, true);
    set(RT_MSG_OBJ_CREATE, 312, true, true);
    set(RT_MSG_OBJ_DELETE, 12, true, false);
    set(RT_MSG_OBJ_SUPPRESS, 16, false, false);
    set(RT_MSG_OBJ_CONTROL, 16, true, false);
    set(RT_MSG_OBJ_TYPE, 16, false, false);
    set(RT_MSG_UNIQUE_ID, 16, true, false);
    set(RT_MSG_TX_REQUEST, 16, false, false);
    set(RT_MSG_NAME, 36, true, false);
    set(RT_MSG_NAME_RESULT, 16, true, false);
    set(RT_MSG_REAL_UPDATE, 180, true, true);
    set(RT_MSG_EVENT_UPDATE, 108, true, true);
    set(RT_MSG_DATA_UPDATE, 236, true, true);
    set(RT_MSG_TEXT_WRITE, 96, true, false);
    set(RT_MSG_OBJ_ID_LIST, 36, true, true);
    set(RT_MSG_AM_MASTER, 10, false, false);
    set(RT_MSG_FIND_MASTER, 8, false, false);
    set(RT_MSG_FOUND_MASTER, 12, true, false);
    set(RT_MSG_CALL_MASTER, 20, false, true);
    set(RT_MSG_FWD_MASTER, 20, true, true);
    set(RT_MSG_MASTER_RESULT, 20, false, true);
    set(RT_MSG_FWD_MASTER_RESULT, 20, true, true);
    set(RT_MSG_NONE, 6, false, false);
    // VERIFICATION, UNIQUE ID, NAME RESULT, FOUND MASTER and the two forwards are left out here: a
    // client receives them but they are never accepted from one.
    sent({RT_MSG_MACHINE_TYPE, RT_MSG_PING, RT_MSG_NET_TIME, RT_MSG_NET_OFFSET, RT_MSG_RETRANSMIT,
          RT_MSG_OPEN_CHANNEL, RT_MSG_CLOSE_CHANNEL, RT_MSG_FILTER_DATA, RT_MSG_OBJ_CREATE, RT_MSG_OBJ_DELETE,
          RT_MSG_OBJ_SUPPRESS, RT_MSG_OBJ_CONTROL, RT_MSG_OBJ_TYPE, RT_MSG_TX_REQUEST, RT_MSG_NAME,
          RT_MSG_REAL_UPDATE, RT_MSG_EVENT_UPDATE, RT_MSG_DATA_UPDATE, RT_MSG_TEXT_WRITE, RT_MSG_OBJ_ID_LIST,
          RT_MSG_AM_MASTER, RT_MSG_FIND_MASTER, RT_MSG_CALL_MASTER, RT_MSG_MASTER_RESULT});
    return rows;
}();

// Width of the gp data for a code; a code above RT_GP_CODE_MAX gives 0, so no lookup goes past
// g_GpDataSizes.
int32_t GpSize(uint8_t code)
{
    return code <= RT_GP_CODE_MAX ? g_GpDataSizes[code] : 0;
}

// Appends body bytes after the header; a message may not pass RT_MSG_MAX_SIZE bytes, and
// anything that would is dropped and remembered.
class BodyWriter {
public:
    // Writing starts right after the header, at RT_MSG_HEADER_SIZE; the header bytes belong to
    // msg_PutHeader and msg_FinishHeader.
    explicit BodyWriter(uint8_t* message) : m_message(message) {}

    void U8(uint32_t value)
    {
        const uint8_t b = static_cast<uint8_t>(value);
        Bytes(&b, 1);
    }
    void U16(uint32_t value)
    {
        uint8_t b[2];
        PutU16(b, static_cast<uint16_t>(value));
        Bytes(b, 2);
    }
    void U32(uint32_t value)
    {
        uint8_t b[4];
        PutU32(b, value);
        Bytes(b, 4);
    }
    void F32(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        U32(bits);
    }
    void Bytes(const void* source, int32_t count)
    {
        // A zero or negative count writes nothing and leaves the size as it was.
        if (count <= 0) {
            return;
        }
        // Once a write would pass RT_MSG_MAX_SIZE nothing more is copied, yet the size keeps
        // growing so the log can report the size the message would have had; each later write then
        // fails the same test.
        if (m_size + count > RT_MSG_MAX_SIZE) {
            m_overflow = true;
            m_size += count;
            return;
        }
        std::memcpy(m_message + m_size, source, static_cast<size_t>(count));
        m_size += count;
    }
    // Text of at most fieldSize characters; the rest of the field stays zero.
    void Text(const char* text, int32_t fieldSize)
    {
        // strnlen stops at fieldSize, so a text filling the whole field goes out without a
        // terminator and the reader's Text adds one.
        const int32_t length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(fieldSize)));
        Bytes(text, length);
        Skip(fieldSize - length);
    }
    void Skip(int32_t count)
    {
        // Skips are written as zeros; a skip longer than the zero block is cut to it, and one of 0
        // or less writes nothing.
        static const uint8_t zeros[RT_SEND_BUFFER_SIZE] = {};
        Bytes(zeros, std::min(count, RT_SEND_BUFFER_SIZE));
    }

    int32_t Size() const { return m_size; }
    bool Overflow() const { return m_overflow; }

private:
    uint8_t* m_message;
    int32_t m_size = RT_MSG_HEADER_SIZE;
    bool m_overflow = false;
};

// Reads body fields of one message, never past its size byte nor past the bytes given; a field
// beyond them reads as zeros.
class BodyReader {
public:
    // The limit is the smaller of the size byte and the bytes given: with size byte 40 and 30
    // bytes in the span, nothing past byte 30 is read.
    explicit BodyReader(std::span<const uint8_t> message)
        : m_bytes(message.data()),
          m_limit(message.empty() ? 0 : std::min<int32_t>(message[0], static_cast<int32_t>(message.size())))
    {
    }

    uint8_t U8()
    {
        uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }
    uint16_t U16()
    {
        uint8_t b[2] = {};
        Bytes(b, 2);
        return ReadU16(b);
    }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return ReadU32(b);
    }
    float F32()
    {
        const uint32_t bits = U32();
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void Bytes(void* target, int32_t count)
    {
        if (count <= 0) {
            return;
        }
        uint8_t* out = static_cast<uint8_t*>(target);
        // The position advances by the full count even when bytes run out, so later fields keep
        // their offsets and read as zeros. With limit 20 and position 18, a 4-byte read copies 2
        // bytes and zeroes 2.
        const int32_t available = std::clamp(m_limit - m_at, 0, count);
        if (available > 0) {
            std::memcpy(out, m_bytes + m_at, static_cast<size_t>(available));
        }
        std::memset(out + available, 0, static_cast<size_t>(count - available));
        m_at += count;
    }
    // A text field of fieldSize characters into a buffer of fieldSize + 1, always terminated.
    void Text(char* target, int32_t fieldSize)
    {
        // The target needs fieldSize + 1 bytes; the added zero makes a text that fills the whole
        // field end properly.
        Bytes(target, fieldSize);
        target[fieldSize] = '\0';
    }

private:
    const uint8_t* m_bytes;
    int32_t m_limit;
    int32_t m_at = RT_MSG_HEADER_SIZE;
};


// Messages are built in the instance's single send buffer, so one must be ended before the next is
// begun. Without a link the sequence byte is 0 and EndMessage then refuses the message.
BodyWriter BeginMessage(RtEngine* engine, RtLink* link, uint8_t type)
{
    // Zeroed first: the bytes a message leaves undefined then carry nothing of earlier messages.
    std::memset(engine->sendBuffer, 0, sizeof engine->sendBuffer);
    uint8_t* cursor = engine->sendBuffer;
    msg_PutHeader(engine, type, link != nullptr ? link->sendSequence : 0, &cursor);
    return BodyWriter(engine->sendBuffer);
}

// fixedSize > 0: the declared size of a fixed-size type; else the bytes written.
int32_t EndMessage(RtEngine* engine, RtLink* link, const BodyWriter& body, int32_t fixedSize,
                   int32_t* sizeOut)
{
    // The type is read back from header byte 3, where msg_PutHeader put it.
    const uint8_t type = engine->sendBuffer[3];
    if (link == nullptr) {
        return -1;
    }
    // An overflowed message is dropped after logging, before the link's sequence moves, so no
    // sequence number is spent on it.
    if (body.Overflow()) {
        rt_Log(engine, "MSG: message type %d of %d bytes does not fit in %d, not sent\n", type,
               body.Size(), RT_MSG_MAX_SIZE);
        return -1;
    }
    // Fixed types always go out at their declared size, padded by the zeroed buffer: a NET OFFSET
    // writes 2 body bytes and is sent as 8.
    const int32_t size = fixedSize > 0 ? fixedSize : body.Size();
    // The count moves before transmitting, so a message whose carrier fails still uses up its
    // sequence number.
    ++link->sendSequence;   // 8 bits: the 256th message carries 0 again
    msg_FinishHeader(engine->sendBuffer, static_cast<uint8_t>(size));
    if (sizeOut != nullptr) {
        *sizeOut = size;
    }
    // The object id for the history comes from the bytes just built, only when the type has one
    // inside the message; otherwise 0 is recorded.
    const int32_t at = msg_ObjectIdOffset(type);
    const uint32_t objectId = at > 0 && at + 4 <= size ? ReadU32(engine->sendBuffer + at) : 0;
    msg_RecordHistory(engine, link, engine->sendBuffer[2], type, objectId, engine->sendBuffer, size);
    msg_MetricSend(engine, type);
    return msg_Transmit(engine, link, engine->sendBuffer, size);
}

// Called before BeginMessage, so a refused message leaves the send buffer and the link's sequence
// untouched.
int32_t RefuseGpCode(RtEngine* engine, uint8_t type, uint32_t code)
{
    rt_Log(engine, "MSG: gp code %u above %d, message type %d not sent\n", code, RT_GP_CODE_MAX, type);
    return -1;
}

// Same as RefuseGpCode for a count above its bound; the bound appears in the log line.
int32_t RefuseCount(RtEngine* engine, uint8_t type, uint32_t count, int32_t bound)
{
    rt_Log(engine, "MSG: count %u above %d, message type %d not sent\n", count, bound, type);
    return -1;
}

} // namespace

// ---- Variable tables ---------------------------------------------------------------------------

void msg_InitVariableTables(RtEngine* engine)
{
    // Each entry is a field's offset and width: common and name entries point into the object
    // image, class entries into its class data. Packing and reading walk the tables in order, so
    // the order here is the order on the wire.
    RtVarTables& t = engine->varTables;
    t.common[0] = {RT_OBJ_CLASS, 1};
    t.common[1] = {RT_OBJ_TYPE, 1};
    t.common[2] = {RT_OBJ_ID, 4};
    t.common[3] = {RT_OBJ_UNIQUE_ID, 4};
    t.common[4] = {RT_OBJ_PARENT_ID, 4};
    t.common[5] = {RT_OBJ_TRANSPORT, 1};
    t.common[6] = {RT_OBJ_FLAGS, 2};
    t.common[7] = {RT_OBJ_DR_TIME, 2};
    t.name = {RT_OBJ_NAME, RT_NAME_SIZE};
    // The two gp entries are resized to g_GpDataSizes[gp code] when packed.
    t.real[0] = {RT_REAL_APPEARANCE, 4};
    t.real[1] = {RT_REAL_LOCATION, 12};
    t.real[2] = {RT_REAL_VELOCITY, 12};
    t.real[3] = {RT_REAL_ACCELERATION, 12};
    t.real[4] = {RT_REAL_GP_CODE, 1};
    t.real[5] = {RT_REAL_GP_DATA, RT_GP_DATA_MAX};
    t.real[6] = {RT_REAL_GP_RATES, RT_GP_DATA_MAX};
    // The payload length is replaced by the size byte when packed.
    t.data[0] = {RT_DATA_SIZE, 4};
    t.data[1] = {RT_DATA_PAYLOAD, RT_DATA_PAYLOAD_MAX};
    t.event[0] = {RT_EVENT_TIMEOUT, 4};
    // Event entries after the timeout use literal offsets; the last entry, the affected count, is
    // the one msg_SendObjCreate replaces by 0.
    t.event[1] = {4, 4};
    t.event[2] = {8, 12};
    t.event[3] = {20, 12};
    t.event[4] = {RT_EVENT_GP_CODE, 1};
    t.event[5] = {36, RT_GP_DATA_MAX};
    t.event[6] = {RT_EVENT_AFFECTED, 1};
    // Room for RT_OBJ_LIST_MAX ids of 4 bytes, read only when the affected byte is not 0.
    t.eventDirected = {RT_EVENT_DIRECTED, 4 * RT_OBJ_LIST_MAX};
    // A text object carries a single byte on creation.
    t.text[0] = {0, 1};
}

// ---- Header and checksum -------------------------------------------------------------------

int32_t msg_PutHeader(RtEngine* engine, uint8_t type, uint8_t sequence, uint8_t** cursor)
{
    // Writes bytes 2 to 5 only; size and checksum wait for msg_FinishHeader, which needs the final
    // size. The time field keeps the low 16 bits of the net time.
    uint8_t* p = *cursor;
    const uint32_t time = rt_GetNetTime(engine);
    p[2] = sequence;
    p[3] = type;
    PutU16(p + 4, static_cast<uint16_t>(time));
    *cursor = p + RT_MSG_HEADER_SIZE;
    return 1;
}

int32_t msg_FinishHeader(uint8_t* message, uint8_t size)
{
    message[0] = size;
    // The span is at least 2 bytes so a size of 0 or 1 still forms a valid span; the checksum then
    // counts the missing bytes as 0.
    message[1] = msg_ComputeChecksum(std::span<const uint8_t>(message, std::max<int32_t>(size, 2)), size);
    return 1;
}

RtMessageHeader msg_ReadHeader(std::span<const uint8_t> message)
{
    uint8_t b[RT_MSG_HEADER_SIZE] = {};
    // Fewer than six bytes are padded with zeros, so a short input yields zero fields instead of a
    // read past the span.
    std::memcpy(b, message.data(), std::min<size_t>(message.size(), sizeof b));
    RtMessageHeader header;
    header.size = b[0];
    header.checksum = b[1];
    header.sequence = b[2];
    header.type = b[3];
    header.time = ReadU16(b + 4);
    return header;
}

// An 8-bit sum over bytes 2 to size - 1 with each carry out of the byte added back in: 0xF0 plus
// 0x20 is 0x110, which becomes 0x10 + 1 = 0x11. Bytes beyond the span count as 0.
uint8_t msg_ComputeChecksum(std::span<const uint8_t> message, uint8_t size)
{
    const int32_t count = static_cast<uint8_t>(size - 2);   // a size of 0 or 1 covers 254 or 255
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(2 + i);
        const uint32_t b = at < message.size() ? message[at] : 0;
        sum += b;
        if (sum > 0xFF) {
            sum = (sum & 0xFF) + 1;   // end-around carry
        }
    }
    return static_cast<uint8_t>(sum);
}

// Answers 1 on a match, else 0. The dump follows only when rt_LogRepeated let the first line out,
// so a suppressed report dumps nothing.
int32_t msg_ValidateChecksum(RtEngine* engine, std::span<const uint8_t> message, uint8_t size,
                             uint8_t checksum)
{
    const uint8_t computed = msg_ComputeChecksum(message, size);
    if (computed == checksum) {
        return 1;
    }
    // Every corrupt datagram comes here, so the report with its dump is bounded like the other
    // lines a peer's bytes can cause.
    if (!rt_LogRepeated(engine, "msg_ValidateChecksum, bad checksum, computed checksum 0x%02x, checksum in msg 0x%02x\n",
                        computed, checksum)) {
        return 0;
    }
    rt_Log(engine, "  msg size %d:\n", size);
    // The dump stays inside the 256-byte receive buffer; bytes not received print as 0x00.
    const int32_t covered = std::min<int32_t>(2 + static_cast<uint8_t>(size - 2), RT_SEND_BUFFER_SIZE);
    // Eight bytes per line and the last line is always full: for size 20 the lines start at 0, 8
    // and 16, the last showing bytes 16 to 23.
    for (int32_t line = 0; line < covered; line += 8) {
        uint8_t b[8];
        for (int32_t i = 0; i < 8; ++i) {
            const size_t at = static_cast<size_t>(line + i);
            b[i] = at < message.size() ? message[at] : 0;
        }
        rt_Log(engine, "    0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x\n", b[0], b[1],
               b[2], b[3], b[4], b[5], b[6], b[7]);
    }
    return 0;
}

// Takes the checksum from byte 1 (0 when there is none) and folds the answer to 1 or -1.
int32_t msg_TestChecksum(RtEngine* engine, std::span<const uint8_t> message, uint8_t size)
{
    const uint8_t inMessage = message.size() > 1 ? message[1] : 0;
    return msg_ValidateChecksum(engine, message, size, inMessage) == 1 ? 1 : -1;
}

// An unknown number prints a console line and answers 0, which EndMessage would take as a request
// to use the bytes written.
int32_t msg_sizeof(uint8_t type)
{
    if (type < TYPE_ROWS.size() && TYPE_ROWS[type].declared != 0) {
        return TYPE_ROWS[type].declared;
    }
    rt_Console("weird msg type in msg_sizeof()\n");
    return 0;
}

// RT_MSG_NONE has a row but is excluded here.
bool msg_KnownType(uint8_t type)
{
    return type < RT_MSG_NONE && TYPE_ROWS[type].declared != 0;
}

// Null for numbers without a name, for RT_MSG_NONE and for any number above it.
const char* msg_TypeName(uint8_t type)
{
    static constexpr const char* NAMES[RT_MSG_NONE] = {
        nullptr, "MACHINE TYPE", "PING", "NET TIME", "NET OFFSET", "RETRANSMIT", "VERIFICATION",
        "OPEN CHANNEL", "CLOSE CHANNEL", "FILTER DATA", nullptr, nullptr, nullptr, nullptr, nullptr,
        "OBJ CREATE", "OBJ DELETE", "OBJ SUPPRESS", "OBJ CONTROL", "OBJ TYPE", "UNIQUE ID", "TX REQUEST",
        "NAME", "NAME RESULT", nullptr, "REAL UPDATE", "EVENT UPDATE", "DATA UPDATE", "TEXT WRITE",
        "OBJ ID LIST", nullptr, nullptr, nullptr, nullptr, nullptr, "AM MASTER", "FIND MASTER",
        "FOUND MASTER", "CALL MASTER", "FWD MASTER", "MASTER RESULT", "FWD MASTER RESULT"};
    return type < RT_MSG_NONE ? NAMES[type] : nullptr;
}

// ---- Writers ---------------------------------------------------------------------------------

int32_t msg_Transmit(RtEngine* engine, RtLink* link, const uint8_t* bytes, int32_t size)
{
    // With no hook nothing is sent; any hook answer other than 1 becomes -1.
    if (engine->transmit == nullptr) {
        return -1;
    }
    return engine->transmit(engine->transmitContext, link, bytes, size) == 1 ? 1 : -1;
}

int32_t msg_SendMachineType(RtEngine* e, RtLink* link, const RtMachineTypeMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_MACHINE_TYPE);
    // Wire order: machine type, 3 version bytes, custom, the two object counts, world id, then the
    // name padded to RT_NAME_SIZE; msg_RecvMachineType reads the same order.
    w.U8(m.machineType);
    w.Bytes(m.version, 3);
    w.U32(m.custom);
    w.U32(m.clientObjects);
    w.U32(m.serverObjects);
    w.U16(m.worldId);
    w.Text(m.name, RT_NAME_SIZE);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_MACHINE_TYPE), size);
}

int32_t msg_SendPing(RtEngine* e, RtLink* link, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_PING);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_PING), size);
}

int32_t msg_SendNetTime(RtEngine* e, RtLink* link, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_NET_TIME);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_NET_TIME), size);
}

int32_t msg_SendNetOffset(RtEngine* e, RtLink* link, const RtNetOffsetMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_NET_OFFSET);
    // The signed offset travels as its 16-bit pattern and msg_RecvNetOffset casts it back, so -3
    // arrives as -3.
    w.U16(static_cast<uint16_t>(m.offset));
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_NET_OFFSET), size);
}

int32_t msg_SendRetransmit(RtEngine* e, RtLink* link, const RtRetransmitMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_RETRANSMIT);
    w.U8(m.low);
    w.U8(m.high);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_RETRANSMIT), size);
}

int32_t msg_SendOpenChannel(RtEngine* e, RtLink* link, const RtOpenChannelMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_OPEN_CHANNEL);
    w.U8(m.protocol);
    // The body is 5 bytes, and the declared 12 leaves one trailing zero byte.
    w.U32(0);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_OPEN_CHANNEL), size);
}

int32_t msg_SendCloseChannel(RtEngine* e, RtLink* link, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_CLOSE_CHANNEL);
    w.U32(0);   // any value serves
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_CLOSE_CHANNEL), size);
}

int32_t msg_SendFilterData(RtEngine* e, RtLink* link, const RtFilterDataMsg& m, int32_t* size)
{
    // A count above RT_FILTER_ENTRIES_MAX refuses the whole message rather than cutting the list.
    if (m.count > RT_FILTER_ENTRIES_MAX) {
        return RefuseCount(e, RT_MSG_FILTER_DATA, m.count, RT_FILTER_ENTRIES_MAX);
    }
    BodyWriter w = BeginMessage(e, link, RT_MSG_FILTER_DATA);
    w.U32(m.objectId);
    for (uint32_t value : m.centre) {
        w.U32(value);
    }
    w.U8(m.count);
    // Each entry takes 7 bytes and the count sits at offset 22, so the message is 23 + 7 per
    // entry, the length VariableLength expects: 2 entries make 37.
    for (int32_t i = 0; i < m.count; ++i) {
        const RtFilterEntry& entry = m.entries[i];
        w.U8(entry.selector);
        w.U8(entry.second);
        w.U32(entry.value);
        w.U8(entry.last);
    }
    return EndMessage(e, link, w, 0, size);
}

int32_t msg_SendObjCreate(RtEngine* e, RtLink* link, const RtObjCreateMsg& m, int32_t* size)
{
    const RtVarTables& t = e->varTables;
    const uint8_t* image = m.image.bytes;
    const uint8_t* cd = image + RT_OBJ_CLASS_DATA;
    const uint8_t objectClass = image[RT_OBJ_CLASS];
    // Only classes RT_CLASS_DATA to RT_CLASS_TEXT are packed; the image's class byte decides the
    // layout of everything after the common fields.
    if (objectClass < RT_CLASS_DATA || objectClass > RT_CLASS_TEXT) {
        rt_Log(e, "MSG: object class %d, OBJ CREATE not sent\n", objectClass);
        return -1;
    }
    // The payload size and gp codes are checked before anything is built, as VariableLength checks
    // them on receipt.
    if (objectClass == RT_CLASS_DATA && cd[RT_DATA_SIZE] > RT_DATA_PAYLOAD_MAX) {
        return RefuseCount(e, RT_MSG_OBJ_CREATE, cd[RT_DATA_SIZE], RT_DATA_PAYLOAD_MAX);
    }
    if (objectClass == RT_CLASS_REAL && cd[RT_REAL_GP_CODE] > RT_GP_CODE_MAX) {
        return RefuseGpCode(e, RT_MSG_OBJ_CREATE, cd[RT_REAL_GP_CODE]);
    }
    if (objectClass == RT_CLASS_EVENT && cd[RT_EVENT_GP_CODE] > RT_GP_CODE_MAX) {
        return RefuseGpCode(e, RT_MSG_OBJ_CREATE, cd[RT_EVENT_GP_CODE]);
    }

    BodyWriter w = BeginMessage(e, link, RT_MSG_OBJ_CREATE);
    w.U32(m.objectId);
    // The common fields take 19 bytes after the object id, putting the class byte at offset 10,
    // the parent at 20 and the flags at 25 of the message.
    for (const RtVarEntry& entry : t.common) {
        w.Bytes(image + entry.offset, entry.size);
    }
    // The name is packed only for a named object; VariableLength adds RT_NAME_SIZE on the same
    // flag.
    if (ReadU16(image + RT_OBJ_FLAGS) & RT_OBJ_FLAG_NAMED) {
        w.Bytes(image + t.name.offset, t.name.size);
    }
    switch (objectClass) {
    case RT_CLASS_DATA:
        // The size word carries the first three payload bytes; the payload then follows whole.
        w.Bytes(cd + t.data[0].offset, t.data[0].size);
        w.Bytes(cd + t.data[1].offset, cd[RT_DATA_SIZE]);
        break;
    case RT_CLASS_REAL: {
        const int32_t gp = GpSize(cd[RT_REAL_GP_CODE]);
        // Gp data and gp rates both take the width of the object's gp code, the other parts their
        // table width: 41 fixed bytes plus twice the gp width, as VariableLength computes.
        for (int32_t i = 0; i < RT_VAR_REAL; ++i) {
            w.Bytes(cd + t.real[i].offset, i >= 5 ? gp : t.real[i].size);
        }
        break;
    }
    case RT_CLASS_EVENT:
        // The client never sends a directed list: the affected count goes out as 0.
        for (int32_t i = 0; i < RT_VAR_EVENT - 1; ++i) {
            w.Bytes(cd + t.event[i].offset, t.event[i].size);
        }
        w.U8(0);
        break;
    default:
        // The text class: its single table byte.
        w.Bytes(cd + t.text[0].offset, t.text[0].size);
        break;
    }
    return EndMessage(e, link, w, 0, size);
}

int32_t msg_SendObjDelete(RtEngine* e, RtLink* link, const RtObjDeleteMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_OBJ_DELETE);
    w.U32(m.objectId);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_OBJ_DELETE), size);
}

int32_t msg_SendObjSuppress(RtEngine* e, RtLink* link, const RtObjSuppressMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_OBJ_SUPPRESS);
    w.U32(m.objectId);
    w.U8(1);
    w.U8(m.kind);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_OBJ_SUPPRESS), size);
}

int32_t msg_SendObjControl(RtEngine* e, RtLink* link, const RtObjControlMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_OBJ_CONTROL);
    w.U32(m.objectId);
    w.U8(m.method);
    w.U8(m.transport);
    w.U16(m.flags);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_OBJ_CONTROL), size);
}

int32_t msg_SendObjType(RtEngine* e, RtLink* link, const RtObjTypeMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_OBJ_TYPE);
    w.U32(m.objectId);
    w.U8(m.type);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_OBJ_TYPE), size);
}

int32_t msg_SendTxRequest(RtEngine* e, RtLink* link, const RtTxRequestMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_TX_REQUEST);
    w.U8(m.kind);
    w.U32(m.objectId);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_TX_REQUEST), size);
}

int32_t msg_SendName(RtEngine* e, RtLink* link, const RtNameMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_NAME);
    w.U32(m.objectId);
    w.U8(m.flag);
    w.Text(m.name, RT_NAME_SIZE);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_NAME), size);
}

int32_t msg_SendRealUpdate(RtEngine* e, RtLink* link, const RtRealUpdateMsg& m, int32_t* size)
{
    // A mask with no bits is refused with a trace line; nothing is built and the sequence stays.
    if (m.ivalSelect == 0) {
        rt_Trace(e, "MSG: no instance variables selected\n");
        return -1;
    }
    uint8_t mask = m.ivalSelect;
    // Bits 5 and 6 select gp data and rates, bit 4 the code: a mask of 0x22 goes out as 0x32.
    if (mask & 0x60) {
        mask |= 0x10;   // gp data always travels with its code
    }
    const uint8_t code = m.classData[RT_REAL_GP_CODE];
    if ((mask & 0x10) && code > RT_GP_CODE_MAX) {
        return RefuseGpCode(e, RT_MSG_REAL_UPDATE, code);
    }
    const RtVarTables& t = e->varTables;
    BodyWriter w = BeginMessage(e, link, RT_MSG_REAL_UPDATE);
    w.U16(m.time);
    w.U32(m.objectId);
    w.U8(mask);
    // Bit i selects table entry i, written in ascending order. After 2 time bytes, the object id
    // at 8 and the mask at 12, a mask of 0x03 adds 4 + 12 bytes for a 29-byte message.
    for (int32_t i = 0; i < RT_VAR_REAL; ++i) {
        if (mask & (1u << i)) {
            w.Bytes(m.classData + t.real[i].offset, i >= 5 ? GpSize(code) : t.real[i].size);
        }
    }
    return EndMessage(e, link, w, 0, size);
}

int32_t msg_SendEventUpdate(RtEngine* e, RtLink* link, const RtEventUpdateMsg& m, int32_t* size)
{
    // Header, timestamp, id, timeout, appearance and the six floats end at byte 44, where the gp
    // code goes; VariableLength reads it there and expects 45 plus its width.
    if (m.gpCode > RT_GP_CODE_MAX) {
        return RefuseGpCode(e, RT_MSG_EVENT_UPDATE, m.gpCode);
    }
    BodyWriter w = BeginMessage(e, link, RT_MSG_EVENT_UPDATE);
    w.U16(m.timestamp);
    w.U32(m.eventId);
    w.U32(m.timeout);
    w.U32(m.appearance);
    for (float v : m.location) {
        w.F32(v);
    }
    for (float v : m.velocity) {
        w.F32(v);
    }
    w.U8(m.gpCode);
    w.Bytes(m.gpData, GpSize(m.gpCode));
    return EndMessage(e, link, w, 0, size);
}

int32_t msg_SendDataUpdate(RtEngine* e, RtLink* link, const RtDataUpdateMsg& m, int32_t* size)
{
    // The size byte lands at offset 12, so the message is 13 plus the payload size.
    if (m.size > RT_DATA_PAYLOAD_MAX) {
        return RefuseCount(e, RT_MSG_DATA_UPDATE, m.size, RT_DATA_PAYLOAD_MAX);
    }
    BodyWriter w = BeginMessage(e, link, RT_MSG_DATA_UPDATE);
    w.U16(m.timestamp);
    w.U32(m.objectId);
    w.U8(m.size);
    w.Bytes(m.payload, m.size);
    return EndMessage(e, link, w, 0, size);
}

int32_t msg_SendTextWrite(RtEngine* e, RtLink* link, const RtTextWriteMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_TEXT_WRITE);
    w.U32(m.objectId);
    w.U8(m.attributes);
    w.Text(m.text, RT_TEXT_SIZE);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_TEXT_WRITE), size);
}

int32_t msg_SendObjIdList(RtEngine* e, RtLink* link, const RtObjIdListMsg& m, int32_t* size)
{
    // Selector at 6, object id at 7, count at 11, ids from 12: the offsets msg_ObjectIdOffset and
    // VariableLength use.
    if (m.count > RT_OBJ_LIST_MAX) {
        return RefuseCount(e, RT_MSG_OBJ_ID_LIST, m.count, RT_OBJ_LIST_MAX);
    }
    BodyWriter w = BeginMessage(e, link, RT_MSG_OBJ_ID_LIST);
    w.U8(m.selector);
    w.U32(m.objectId);
    w.U8(m.count);
    for (int32_t i = 0; i < m.count; ++i) {
        w.U32(m.ids[i]);
    }
    return EndMessage(e, link, w, 0, size);
}

int32_t msg_SendAmMaster(RtEngine* e, RtLink* link, const RtAmMasterMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_AM_MASTER);
    // Three value bytes; the declared size of 10 leaves the last body byte zero.
    w.Bytes(m.values, 3);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_AM_MASTER), size);
}

int32_t msg_SendFindMaster(RtEngine* e, RtLink* link, const RtFindMasterMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, RT_MSG_FIND_MASTER);
    // Two value bytes fill the 8-byte declared size.
    w.Bytes(m.values, 2);
    return EndMessage(e, link, w, msg_sizeof(RT_MSG_FIND_MASTER), size);
}

namespace {

// Shared by CALL MASTER and MASTER RESULT: client at 6, call id 10, function 11, parameter size
// 12, then the parameters, whose copied count is capped at RT_MASTER_PARAMS_MAX.
int32_t SendMasterCall(RtEngine* e, RtLink* link, uint8_t type, const RtMasterCallMsg& m, int32_t* size)
{
    BodyWriter w = BeginMessage(e, link, type);
    w.U32(m.client);
    w.U8(m.callId);
    w.U8(m.function);
    w.U8(m.paramSize);
    w.Bytes(m.params, std::min<int32_t>(m.paramSize, RT_MASTER_PARAMS_MAX));
    return EndMessage(e, link, w, 0, size);
}

} // namespace

int32_t msg_SendCallMaster(RtEngine* e, RtLink* link, const RtMasterCallMsg& m, int32_t* size)
{
    return SendMasterCall(e, link, RT_MSG_CALL_MASTER, m, size);
}

int32_t msg_SendMasterResult(RtEngine* e, RtLink* link, const RtMasterCallMsg& m, int32_t* size)
{
    return SendMasterCall(e, link, RT_MSG_MASTER_RESULT, m, size);
}

// ---- Receive check -----------------------------------------------------------------------------

namespace {

int32_t Reject(RtEngine* e, std::span<const uint8_t> rx, const char* why)
{
    // Size and type are read only when those bytes exist; fewer than 4 bytes are logged with type
    // -1.
    const int32_t size = rx.empty() ? 0 : rx[0];
    const int32_t type = rx.size() > 3 ? rx[3] : -1;
    // Every message a peer makes up comes here: bounded like the other lines its bytes can cause.
    rt_LogRepeated(e, "MSG: rejected message type %d, size %d, %d bytes received: %s\n", type, size,
                   static_cast<int32_t>(rx.size()), why);
    return -1;
}

bool IdInRange(const RtEngine* e, uint32_t id)
{
    // Ids run from 1 to the sum of the two object limits and 0 is never in range: with 500 and
    // 1000 the range is 1 to 1500.
    return id >= 1 && id <= static_cast<uint32_t>(e->clientObjects + e->serverObjects);
}

// The length a variable-size message's counts give, or -1 with the reason. Only bytes below
// size are read.
int32_t VariableLength(const uint8_t* m, int32_t size, const char** why)
{
    // Each count is read only after need has confirmed that many bytes lie below size, so a short
    // message is rejected instead of read past its end.
    const uint8_t type = m[3];
    auto need = [&](int32_t bytes) {
        if (size < bytes) {
            *why = "too short for its counts";
            return false;
        }
        return true;
    };
    switch (type) {
    case RT_MSG_OBJ_CREATE: {
        if (!need(29)) {
            return -1;
        }
        // The common fields end at offset 29; the flags word at 25 decides whether the name
        // follows.
        const int32_t base = 29 + ((ReadU16(m + 25) & RT_OBJ_FLAG_NAMED) ? RT_NAME_SIZE : 0);
        switch (m[10]) {
        case RT_CLASS_DATA:
            if (!need(base + 1)) {
                return -1;
            }
            if (m[base] > RT_DATA_PAYLOAD_MAX) {
                *why = "payload above 220 bytes";
                return -1;
            }
            // The 4-byte size word and then the payload its first byte counts: a payload of 10
            // gives base + 14.
            return base + 4 + m[base];
        case RT_CLASS_REAL:
            if (!need(base + 41)) {
                return -1;
            }
            if (m[base + 40] > RT_GP_CODE_MAX) {
                *why = "gp code above 72";
                return -1;
            }
            // 41 fixed bytes with the gp code at base + 40, then gp data and gp rates at the
            // code's width each.
            return base + 41 + 2 * g_GpDataSizes[m[base + 40]];
        case RT_CLASS_EVENT:
            if (!need(base + 70)) {
                return -1;
            }
            if (m[base + 32] > RT_GP_CODE_MAX) {
                *why = "gp code above 72";
                return -1;
            }
            // The event's gp data goes out at full width whatever its code, so the length is base
            // + 70 unless the affected byte at base + 69 brings in the directed list.
            return base + 70 + (m[base + 69] != 0 ? 4 * RT_OBJ_LIST_MAX : 0);
        case RT_CLASS_TEXT:
            return base + 1;
        default:
            *why = "object class outside 1-4";
            return -1;
        }
    }
    case RT_MSG_REAL_UPDATE: {
        if (!need(13)) {
            return -1;
        }
        // Widths selected by mask bits 0 to 3, in the table's order; bit 4 adds the code byte read
        // from the message.
        static constexpr int32_t FIXED[5] = {4, 12, 12, 12, 1};
        const uint8_t mask = m[12];
        int32_t at = 13;
        uint8_t code = 0;
        for (int32_t i = 0; i < 4; ++i) {
            at += (mask & (1u << i)) ? FIXED[i] : 0;
        }
        if (mask & 0x10) {
            if (!need(at + 1)) {
                return -1;
            }
            code = m[at];
            if (code > RT_GP_CODE_MAX) {
                *why = "gp code above 72";
                return -1;
            }
            at += 1;
        }
        // Without bit 4 the code stays 0, so bits 5 and 6 add g_GpDataSizes[0] each; mask 0x30
        // with code c gives 14 plus the width of c.
        at += (mask & 0x20) ? g_GpDataSizes[code] : 0;
        at += (mask & 0x40) ? g_GpDataSizes[code] : 0;
        return at;
    }
    case RT_MSG_EVENT_UPDATE:
        if (!need(45)) {
            return -1;
        }
        if (m[44] > RT_GP_CODE_MAX) {
            *why = "gp code above 72";
            return -1;
        }
        return 45 + g_GpDataSizes[m[44]];
    case RT_MSG_DATA_UPDATE:
        if (!need(13)) {
            return -1;
        }
        if (m[12] > RT_DATA_PAYLOAD_MAX) {
            *why = "payload above 220 bytes";
            return -1;
        }
        return 13 + m[12];
    case RT_MSG_OBJ_ID_LIST:
        if (!need(12)) {
            return -1;
        }
        if (m[11] > RT_OBJ_LIST_MAX) {
            *why = "more than 5 ids";
            return -1;
        }
        return 12 + 4 * m[11];
    case RT_MSG_FILTER_DATA:
        if (!need(23)) {
            return -1;
        }
        if (m[22] > RT_FILTER_ENTRIES_MAX) {
            *why = "more than 20 filter entries";
            return -1;
        }
        return 23 + 7 * m[22];
    default:   // the master calls and their forwards
        if (!need(13)) {
            return -1;
        }
        // Master calls and forwards: 13 bytes, then as many parameter bytes as the byte at 12
        // says.
        return 13 + m[12];
    }
}

} // namespace

// Where a type carries its object id, or -1; EndMessage uses it for the send history and
// CheckMessage for the range check, so both read the same layout.
int32_t msg_ObjectIdOffset(uint8_t type)
{
    switch (type) {
    case RT_MSG_OBJ_CREATE:
    case RT_MSG_OBJ_DELETE:
    case RT_MSG_OBJ_CONTROL:
    case RT_MSG_UNIQUE_ID:
    case RT_MSG_NAME:
    case RT_MSG_NAME_RESULT:
    case RT_MSG_TEXT_WRITE:
        return 6;
    case RT_MSG_REAL_UPDATE:
    case RT_MSG_EVENT_UPDATE:
    case RT_MSG_DATA_UPDATE:
        return 8;
    case RT_MSG_OBJ_ID_LIST:
        return 7;
    default:
        return -1;
    }
}

namespace {

// The check of msg_CheckReceived; fromClient picks the types a server receives instead.
int32_t CheckMessage(RtEngine* engine, std::span<const uint8_t> received, bool fromClient)
{
    // Each check makes the next one safe: bytes present, size at least a header, size within the
    // bytes received, type in the table, checksum, length, then ids.
    if (received.empty()) {
        return Reject(engine, received, "nothing received");
    }
    const int32_t size = received[0];
    if (size < RT_MSG_HEADER_SIZE) {
        return Reject(engine, received, "size below 6");
    }
    // Bytes past the size are allowed and ignored from here on.
    if (static_cast<size_t>(size) > received.size()) {
        return Reject(engine, received, "size above the bytes received");
    }
    const uint8_t* m = received.data();
    const uint8_t type = m[3];
    if (type >= TYPE_ROWS.size() || !(fromClient ? TYPE_ROWS[type].sent : TYPE_ROWS[type].received)) {
        return Reject(engine, received, fromClient ? "not a type a client sends" : "not a type the client receives");
    }
    // Only the size's bytes enter the checksum, so trailing bytes cannot change it.
    if (msg_ComputeChecksum(received.first(static_cast<size_t>(size)), static_cast<uint8_t>(size)) != m[1]) {
        return Reject(engine, received, "bad checksum");
    }
    if (TYPE_ROWS[type].variable) {
        const char* why = "size differs from the length its counts give";
        // A negative length comes with its reason set by VariableLength.
        const int32_t length = VariableLength(m, size, &why);
        if (length < 0) {
            return Reject(engine, received, why);
        }
        // The size byte and the counts must agree exactly; either one larger than the other is
        // refused.
        if (length != size) {
            return Reject(engine, received, "size differs from the length its counts give");
        }
    } else if (size != TYPE_ROWS[type].declared) {
        return Reject(engine, received, "size differs from the declared size");
    }
    const int32_t idAt = msg_ObjectIdOffset(type);
    // Ids are checked against this instance's object limits, not against records that exist.
    if (idAt >= 0 && !IdInRange(engine, ReadU32(m + idAt))) {
        return Reject(engine, received, "object id out of range");
    }
    if (type == RT_MSG_OBJ_CREATE) {
        // Offset 20 holds the parent id; 0 means no parent and is the one value allowed outside
        // the range.
        const uint32_t parent = ReadU32(m + 20);
        if (parent != 0 && !IdInRange(engine, parent)) {
            return Reject(engine, received, "parent id out of range");
        }
    }
    if (type == RT_MSG_OBJ_ID_LIST) {
        // The count at 11 is already known to be at most RT_OBJ_LIST_MAX with its ids inside the
        // size, since VariableLength passed.
        for (int32_t i = 0; i < m[11]; ++i) {
            if (!IdInRange(engine, ReadU32(m + 12 + 4 * i))) {
                return Reject(engine, received, "listed id out of range");
            }
        }
    }
    return 1;
}

} // namespace

int32_t msg_CheckReceived(RtEngine* engine, std::span<const uint8_t> received)
{
    return CheckMessage(engine, received, false);
}

int32_t msg_CheckFromClient(RtEngine* engine, std::span<const uint8_t> received)
{
    return CheckMessage(engine, received, true);
}

// Only messages passing msg_CheckReceived are parsed, and each reader sees exactly size bytes; the
// result is reset first so members a reader skips are zero.
int32_t msg_Receive(RtEngine* engine, std::span<const uint8_t> received, RtReceived* out)
{
    if (msg_CheckReceived(engine, received) != 1) {
        return -1;
    }
    const std::span<const uint8_t> m = received.first(received[0]);
    *out = RtReceived{};
    out->header = msg_ReadHeader(m);
    RtReceived::Body& b = out->body;
    switch (out->header.type) {
    case RT_MSG_MACHINE_TYPE: return msg_RecvMachineType(&b.machineType, m);
    case RT_MSG_NET_OFFSET: return msg_RecvNetOffset(&b.netOffset, m);
    case RT_MSG_RETRANSMIT: return msg_RecvRetransmit(&b.retransmit, m);
    case RT_MSG_VERIFICATION: return msg_RecvVerification(&b.verification, m);
    case RT_MSG_OBJ_CREATE: return msg_RecvObjCreate(engine, &b.objCreate, m);
    case RT_MSG_OBJ_DELETE: return msg_RecvObjDelete(&b.objDelete, m);
    case RT_MSG_OBJ_CONTROL: return msg_RecvObjControl(&b.objControl, m);
    case RT_MSG_UNIQUE_ID: return msg_RecvUniqueId(&b.uniqueId, m);
    case RT_MSG_NAME: return msg_RecvName(&b.name, m);
    case RT_MSG_NAME_RESULT: return msg_RecvNameResult(&b.nameResult, m);
    case RT_MSG_REAL_UPDATE: return msg_RecvRealUpdate(engine, &b.realUpdate, m);
    case RT_MSG_EVENT_UPDATE: return msg_RecvEventUpdate(&b.eventUpdate, m);
    case RT_MSG_DATA_UPDATE: return msg_RecvDataUpdate(&b.dataUpdate, m);
    case RT_MSG_TEXT_WRITE: return msg_RecvTextWrite(&b.textWrite, m);
    case RT_MSG_OBJ_ID_LIST: return msg_RecvObjIdList(&b.objIdList, m);
    case RT_MSG_FOUND_MASTER: return msg_RecvFoundMaster(&b.foundMaster, m);
    case RT_MSG_FWD_MASTER: return msg_RecvFwdMaster(&b.master, m);
    case RT_MSG_FWD_MASTER_RESULT: return msg_RecvFwdMasterResult(&b.master, m);
    default: return 1;   // PING replies carry only their header
    }
}

// ---- Readers -------------------------------------------------------------------------------------

int32_t msg_RecvMachineType(RtMachineTypeMsg* out, std::span<const uint8_t> message)
{
    // Readers start after the header and read through a BodyReader, so a field past the size reads
    // as zeros rather than failing.
    BodyReader r(message);
    *out = RtMachineTypeMsg{};
    out->machineType = r.U8();
    r.Bytes(out->version, 3);
    out->custom = r.U32();
    out->clientObjects = r.U32();
    out->serverObjects = r.U32();
    out->worldId = r.U16();
    r.Text(out->name, RT_NAME_SIZE);
    return 1;
}

int32_t msg_RecvNetOffset(RtNetOffsetMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    // The cast restores the sign the sender gave the 16-bit pattern.
    out->offset = static_cast<int16_t>(r.U16());
    return 1;
}

int32_t msg_RecvRetransmit(RtRetransmitMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->low = r.U8();
    out->high = r.U8();
    return 1;
}

int32_t msg_RecvVerification(RtVerificationMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->status = r.U8();
    out->reason = r.U8();
    return 1;
}

int32_t msg_RecvObjCreate(RtEngine* engine, RtObjCreateMsg* out, std::span<const uint8_t> message)
{
    const RtVarTables& t = engine->varTables;
    BodyReader r(message);
    *out = RtObjCreateMsg{};
    uint8_t* image = out->image.bytes;
    uint8_t* cd = image + RT_OBJ_CLASS_DATA;
    out->objectId = r.U32();
    for (const RtVarEntry& entry : t.common) {
        r.Bytes(image + entry.offset, entry.size);
    }
    if (ReadU16(image + RT_OBJ_FLAGS) & RT_OBJ_FLAG_NAMED) {
        r.Bytes(image + t.name.offset, t.name.size);   // otherwise the name stays empty
    }
    switch (image[RT_OBJ_CLASS]) {
    case RT_CLASS_DATA:
        r.Bytes(cd + t.data[0].offset, t.data[0].size);
        // The payload length is capped at RT_DATA_PAYLOAD_MAX so the copy stays within the payload
        // field.
        r.Bytes(cd + t.data[1].offset, std::min<int32_t>(cd[RT_DATA_SIZE], RT_DATA_PAYLOAD_MAX));
        break;
    case RT_CLASS_REAL:
        for (int32_t i = 0; i < RT_VAR_REAL; ++i) {
            r.Bytes(cd + t.real[i].offset, i >= 5 ? GpSize(cd[RT_REAL_GP_CODE]) : t.real[i].size);
        }
        // The child count is cleared after the reads, so no byte read into the class data remains
        // in it.
        cd[RT_REAL_CHILD_COUNT] = 0;
        break;
    case RT_CLASS_EVENT:
        for (const RtVarEntry& entry : t.event) {
            r.Bytes(cd + entry.offset, entry.size);
        }
        // The directed list is read only when the affected byte is set, matching the 4 *
        // RT_OBJ_LIST_MAX bytes VariableLength counted for it.
        if (cd[RT_EVENT_AFFECTED] != 0) {
            r.Bytes(cd + t.eventDirected.offset, t.eventDirected.size);
        }
        // Four bytes from the affected count are then cleared, so the created event starts with
        // them at 0.
        std::memset(cd + RT_EVENT_AFFECTED, 0, 4);
        break;
    case RT_CLASS_TEXT:
        r.Bytes(cd + t.text[0].offset, t.text[0].size);
        std::memset(cd, 0, 12);   // a new text object starts empty, both ring indices 0
        break;
    default:
        break;
    }
    return 1;
}

int32_t msg_RecvObjDelete(RtObjDeleteMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->objectId = r.U32();
    return 1;
}

int32_t msg_RecvObjControl(RtObjControlMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->objectId = r.U32();
    out->method = r.U8();
    out->transport = r.U8();
    out->flags = r.U16();
    return 1;
}

int32_t msg_RecvUniqueId(RtUniqueIdMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->objectId = r.U32();
    out->uniqueId = r.U32();
    return 1;
}

int32_t msg_RecvName(RtNameMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->objectId = r.U32();
    out->flag = r.U8();
    r.Text(out->name, RT_NAME_SIZE);
    return 1;
}

int32_t msg_RecvNameResult(RtNameResultMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->objectId = r.U32();
    out->status = r.U8();
    out->selector = r.U8();
    return 1;
}

int32_t msg_RecvRealUpdate(RtEngine* engine, RtRealUpdateMsg* out, std::span<const uint8_t> message)
{
    const RtVarTables& t = engine->varTables;
    BodyReader r(message);
    *out = RtRealUpdateMsg{};
    out->time = r.U16();
    out->objectId = r.U32();
    out->ivalSelect = r.U8();
    // Fields the mask does not select keep the zeros of the reset result.
    for (int32_t i = 0; i < RT_VAR_REAL; ++i) {
        if (out->ivalSelect & (1u << i)) {
            // gp parts take the size of the gp code just read (0 when the message has none).
            const int32_t size = i >= 5 ? GpSize(out->classData[RT_REAL_GP_CODE]) : t.real[i].size;
            r.Bytes(out->classData + t.real[i].offset, size);
        }
    }
    return 1;
}

int32_t msg_RecvEventUpdate(RtEventUpdateMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    *out = RtEventUpdateMsg{};
    out->timestamp = r.U16();
    out->eventId = r.U32();
    out->timeout = r.U32();
    out->appearance = r.U32();
    for (float& v : out->location) {
        v = r.F32();
    }
    for (float& v : out->velocity) {
        v = r.F32();
    }
    out->gpCode = r.U8();
    // The gp data width follows the code just read.
    r.Bytes(out->gpData, GpSize(out->gpCode));
    return 1;
}

int32_t msg_RecvDataUpdate(RtDataUpdateMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    *out = RtDataUpdateMsg{};
    out->timestamp = r.U16();
    out->objectId = r.U32();
    out->size = r.U8();
    r.Bytes(out->payload, std::min<int32_t>(out->size, RT_DATA_PAYLOAD_MAX));
    return 1;
}

int32_t msg_RecvTextWrite(RtTextWriteMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->objectId = r.U32();
    out->attributes = r.U8();
    r.Text(out->text, RT_TEXT_SIZE);
    return 1;
}

int32_t msg_RecvObjIdList(RtObjIdListMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    *out = RtObjIdListMsg{};
    out->selector = r.U8();
    out->objectId = r.U32();
    // The count is capped so the loop never writes past ids; a checked message already keeps
    // within it.
    out->count = std::min<uint8_t>(r.U8(), RT_OBJ_LIST_MAX);
    for (int32_t i = 0; i < out->count; ++i) {
        out->ids[i] = r.U32();
    }
    return 1;
}

int32_t msg_RecvFoundMaster(RtFoundMasterMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    out->callId = r.U8();
    out->masterId = r.U32();
    return 1;
}

namespace {

// Shared by both forwards with the layout SendMasterCall writes; the parameter copy is capped at
// RT_MASTER_PARAMS_MAX.
int32_t RecvMasterCall(RtMasterCallMsg* out, std::span<const uint8_t> message)
{
    BodyReader r(message);
    *out = RtMasterCallMsg{};
    out->client = r.U32();
    out->callId = r.U8();
    out->function = r.U8();
    out->paramSize = r.U8();
    r.Bytes(out->params, std::min<int32_t>(out->paramSize, RT_MASTER_PARAMS_MAX));
    return 1;
}

} // namespace

int32_t msg_RecvFwdMaster(RtMasterCallMsg* out, std::span<const uint8_t> message)
{
    return RecvMasterCall(out, message);
}

int32_t msg_RecvFwdMasterResult(RtMasterCallMsg* out, std::span<const uint8_t> message)
{
    return RecvMasterCall(out, message);
}
