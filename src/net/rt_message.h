// rt_message.h -- the engine's messages: the 6-byte header and its checksum, the message types
// and their sizes, the body records, the writers that send them through the instance's send
// buffer, the receive check and the readers.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct RtEngine;

inline constexpr int32_t RT_SEND_BUFFER_SIZE = 256;
inline constexpr int32_t RT_MSG_HEADER_SIZE = 6;
inline constexpr int32_t RT_MSG_MAX_SIZE = 255;      // the size byte is one byte

// Message types (byte 3 of the header).
inline constexpr uint8_t RT_MSG_MACHINE_TYPE = 1;
inline constexpr uint8_t RT_MSG_PING = 2;
inline constexpr uint8_t RT_MSG_NET_TIME = 3;
inline constexpr uint8_t RT_MSG_NET_OFFSET = 4;
inline constexpr uint8_t RT_MSG_RETRANSMIT = 5;
inline constexpr uint8_t RT_MSG_VERIFICATION = 6;
inline constexpr uint8_t RT_MSG_OPEN_CHANNEL = 7;
inline constexpr uint8_t RT_MSG_CLOSE_CHANNEL = 8;
inline constexpr uint8_t RT_MSG_FILTER_DATA = 9;
inline constexpr uint8_t RT_MSG_OBJ_CREATE = 15;
inline constexpr uint8_t RT_MSG_OBJ_DELETE = 16;
inline constexpr uint8_t RT_MSG_OBJ_SUPPRESS = 17;
inline constexpr uint8_t RT_MSG_OBJ_CONTROL = 18;
inline constexpr uint8_t RT_MSG_OBJ_TYPE = 19;
inline constexpr uint8_t RT_MSG_UNIQUE_ID = 20;
inline constexpr uint8_t RT_MSG_TX_REQUEST = 21;
inline constexpr uint8_t RT_MSG_NAME = 22;
inline constexpr uint8_t RT_MSG_NAME_RESULT = 23;
inline constexpr uint8_t RT_MSG_REAL_UPDATE = 25;
inline constexpr uint8_t RT_MSG_EVENT_UPDATE = 26;
inline constexpr uint8_t RT_MSG_DATA_UPDATE = 27;
inline constexpr uint8_t RT_MSG_TEXT_WRITE = 28;
inline constexpr uint8_t RT_MSG_OBJ_ID_LIST = 29;
inline constexpr uint8_t RT_MSG_AM_MASTER = 35;
inline constexpr uint8_t RT_MSG_FIND_MASTER = 36;
inline constexpr uint8_t RT_MSG_FOUND_MASTER = 37;
inline constexpr uint8_t RT_MSG_CALL_MASTER = 38;
inline constexpr uint8_t RT_MSG_FWD_MASTER = 39;
inline constexpr uint8_t RT_MSG_MASTER_RESULT = 40;
inline constexpr uint8_t RT_MSG_FWD_MASTER_RESULT = 41;
inline constexpr uint8_t RT_MSG_NONE = 42;           // "no message": never on the wire

struct RtMessageHeader {
    uint8_t size = 0;        // whole message, header included
    uint8_t checksum = 0;    // over bytes 2 .. size - 1
    uint8_t sequence = 0;    // the sending link's send counter
    uint8_t type = 0;
    uint16_t time = 0;       // low 16 bits of the net clock when written
};

inline constexpr int32_t RT_RECEIVE_BUFFER_SIZE = 4096;

// What a link keeps between reads: the carried-over start of a message cut at the end of a read
// (control and update links), or the message being read whole (ping link).
struct RtLinkReceive {
    uint8_t carry[RT_RECEIVE_BUFFER_SIZE] = {};
    int32_t carryLength = 0;
    uint8_t readingType = 42;        // 42: waiting for a header
    int32_t wanted = 6;              // bytes of the header or of the whole message
    int32_t cursor = 0;
    uint8_t message[RT_SEND_BUFFER_SIZE] = {};
    int32_t errors = 0;
};

// A link: its 8-bit send counter (0 when opened), its socket and what it has received.
struct RtLink {
    uint8_t sendSequence = 0;
    int32_t socketId = 0;            // 0: no socket
    bool open = false;
    RtLinkReceive receive;
};

// ---- gp data -----------------------------------------------------------------------------
// The gp code (0 .. 72) gives the element type and count of a REAL or EVENT object's
// general-purpose variables: 0 none; 1-9 n floats; 10-18 n-9 int32; 19-36 n-18 int16;
// 37-72 n-36 bytes. The table gives the byte size.
inline constexpr int32_t RT_GP_CODE_MAX = 72;
inline constexpr int32_t RT_GP_DATA_MAX = 36;
inline constexpr std::array<uint8_t, RT_GP_CODE_MAX + 1> g_GpDataSizes = [] {
    std::array<uint8_t, RT_GP_CODE_MAX + 1> sizes{};
    for (int32_t code = 1; code <= RT_GP_CODE_MAX; ++code) {
        if (code <= 9) {
            sizes[code] = static_cast<uint8_t>(4 * code);
        } else if (code <= 18) {
            sizes[code] = static_cast<uint8_t>(4 * (code - 9));
        } else if (code <= 36) {
            sizes[code] = static_cast<uint8_t>(2 * (code - 18));
        } else {
            sizes[code] = static_cast<uint8_t>(code - 36);
        }
    }
    return sizes;
}();

// ---- Object image --------------------------------------------------------------------------
// The 300-byte image of a network object, as the attribute block of an object creation and the
// object part of OBJ CREATE carry it (little-endian, fixed offsets).
inline constexpr int32_t RT_OBJECT_IMAGE_SIZE = 300;
inline constexpr int32_t RT_OBJ_CLASS = 0;
inline constexpr int32_t RT_OBJ_TYPE = 1;
inline constexpr int32_t RT_OBJ_ID = 4;
inline constexpr int32_t RT_OBJ_UNIQUE_ID = 8;
inline constexpr int32_t RT_OBJ_PARENT_ID = 12;
inline constexpr int32_t RT_OBJ_TRANSPORT = 16;
inline constexpr int32_t RT_OBJ_FLAGS = 18;
inline constexpr int32_t RT_OBJ_OWNED = 20;
inline constexpr int32_t RT_OBJ_NAME = 21;
inline constexpr int32_t RT_OBJ_LAST_UPDATE = 44;
inline constexpr int32_t RT_OBJ_DR_TIME = 46;
inline constexpr int32_t RT_OBJ_APP = 48;
inline constexpr int32_t RT_OBJ_CLASS_DATA = 52;
inline constexpr int32_t RT_OBJ_CLASS_DATA_SIZE = 248;

inline constexpr uint8_t RT_CLASS_DATA = 1;
inline constexpr uint8_t RT_CLASS_REAL = 2;
inline constexpr uint8_t RT_CLASS_EVENT = 3;
inline constexpr uint8_t RT_CLASS_TEXT = 4;

inline constexpr uint16_t RT_OBJ_FLAG_NAMED = 0x04;

inline constexpr int32_t RT_NAME_SIZE = 20;
inline constexpr int32_t RT_TEXT_SIZE = 80;
inline constexpr int32_t RT_DATA_PAYLOAD_MAX = 220;
inline constexpr int32_t RT_OBJ_LIST_MAX = 5;       // child and directed lists
inline constexpr int32_t RT_FILTER_ENTRIES_MAX = 20;
inline constexpr int32_t RT_MASTER_PARAMS_MAX = RT_MSG_MAX_SIZE - 13;

// Class data offsets (from RT_OBJ_CLASS_DATA).
inline constexpr int32_t RT_DATA_SIZE = 0;
inline constexpr int32_t RT_DATA_PAYLOAD = 1;
inline constexpr int32_t RT_REAL_APPEARANCE = 0;
inline constexpr int32_t RT_REAL_LOCATION = 4;
inline constexpr int32_t RT_REAL_VELOCITY = 16;
inline constexpr int32_t RT_REAL_ACCELERATION = 28;
inline constexpr int32_t RT_REAL_GP_CODE = 40;
inline constexpr int32_t RT_REAL_GP_DATA = 44;
inline constexpr int32_t RT_REAL_GP_RATES = 80;
inline constexpr int32_t RT_REAL_CHILD_COUNT = 116;
inline constexpr int32_t RT_REAL_UPDATE_DATA = 164;   // what a REAL UPDATE may carry
inline constexpr int32_t RT_EVENT_TIMEOUT = 0;
inline constexpr int32_t RT_EVENT_GP_CODE = 32;
inline constexpr int32_t RT_EVENT_AFFECTED = 72;
inline constexpr int32_t RT_EVENT_DIRECTED = 76;

struct RtObjectImage {
    uint8_t bytes[RT_OBJECT_IMAGE_SIZE];
};

// ---- Variable tables -----------------------------------------------------------------------
// Which fields of the image OBJ CREATE and REAL UPDATE pack: {offset, size}. Common offsets are
// in the image, class offsets in the class data.
struct RtVarEntry {
    uint16_t offset;
    uint16_t size;
};

inline constexpr int32_t RT_VAR_COMMON = 8;
inline constexpr int32_t RT_VAR_REAL = 7;
inline constexpr int32_t RT_VAR_DATA = 2;
inline constexpr int32_t RT_VAR_EVENT = 7;
inline constexpr int32_t RT_VAR_TEXT = 1;

struct RtVarTables {
    RtVarEntry common[RT_VAR_COMMON];
    RtVarEntry name;
    RtVarEntry real[RT_VAR_REAL];
    RtVarEntry data[RT_VAR_DATA];
    RtVarEntry event[RT_VAR_EVENT];
    RtVarEntry eventDirected;
    RtVarEntry text[RT_VAR_TEXT];
};

void msg_InitVariableTables(RtEngine* engine);

// ---- Body records ----------------------------------------------------------------------------
// Texts received are kept within their fields; the extra byte always holds a terminating zero.
struct RtMachineTypeMsg {
    uint8_t machineType;
    uint8_t version[3];      // major, minor, patch
    uint32_t custom;         // UDP port, or the ping count on a ping link
    uint32_t clientObjects;
    uint32_t serverObjects;
    uint16_t worldId;
    char name[RT_NAME_SIZE + 1];
};

struct RtNetOffsetMsg { int16_t offset; };
struct RtRetransmitMsg { uint8_t low; uint8_t high; };
// A refusal (status 0) says why in the byte after the status: a server that gives no reason
// leaves it 0, which reads as a full server.
inline constexpr uint8_t RT_REFUSED_FULL = 0;       // no place for another player (or ping connection)
inline constexpr uint8_t RT_REFUSED_WORLD = 1;      // the world asked for is not the server's
inline constexpr uint8_t RT_REFUSED_NO_GREETING = 2; // closed before its greeting came (the server had no room to wait)
inline constexpr uint8_t RT_REFUSED_VERSION = 3;    // a machine type or version the server does not take
struct RtVerificationMsg { uint8_t status; uint8_t reason; };
struct RtOpenChannelMsg { uint8_t protocol; };   // 0 TCP, 1 UDP

struct RtFilterEntry {       // 12 bytes in memory; 7 travel
    uint8_t selector;
    uint8_t second;
    uint32_t value;
    uint8_t last;
};

struct RtFilterDataMsg {
    uint32_t objectId;
    uint32_t centre[3];
    uint8_t count;
    RtFilterEntry entries[RT_FILTER_ENTRIES_MAX];
};

struct RtObjCreateMsg {
    uint32_t objectId;
    RtObjectImage image;
};

struct RtObjDeleteMsg { uint32_t objectId; };
struct RtObjSuppressMsg { uint32_t objectId; uint8_t kind; };
struct RtObjControlMsg { uint32_t objectId; uint8_t method; uint8_t transport; uint16_t flags; };
struct RtObjTypeMsg { uint32_t objectId; uint8_t type; };
struct RtUniqueIdMsg { uint32_t objectId; uint32_t uniqueId; };
struct RtTxRequestMsg { uint8_t kind; uint32_t objectId; };   // 2 start, 3 stop
struct RtNameMsg { uint32_t objectId; uint8_t flag; char name[RT_NAME_SIZE + 1]; };
struct RtNameResultMsg { uint32_t objectId; uint8_t status; uint8_t selector; };

struct RtRealUpdateMsg {
    uint16_t time;
    uint32_t objectId;
    uint8_t ivalSelect;      // 0x01 appearance .. 0x40 gp rates
    uint8_t classData[RT_REAL_UPDATE_DATA];   // REAL class data layout
};

struct RtEventUpdateMsg {
    uint16_t timestamp;
    uint32_t eventId;
    uint32_t timeout;
    uint32_t appearance;
    float location[3];
    float velocity[3];
    uint8_t gpCode;
    uint8_t gpData[RT_GP_DATA_MAX];
};

struct RtDataUpdateMsg {
    uint16_t timestamp;
    uint32_t objectId;
    uint8_t size;
    uint8_t payload[RT_DATA_PAYLOAD_MAX];
};

struct RtTextWriteMsg { uint32_t objectId; uint8_t attributes; char text[RT_TEXT_SIZE + 1]; };

struct RtObjIdListMsg {
    uint8_t selector;        // 1 child list, 2 directed list
    uint32_t objectId;
    uint8_t count;
    uint32_t ids[RT_OBJ_LIST_MAX];
};

struct RtAmMasterMsg { uint8_t values[3]; };
struct RtFindMasterMsg { uint8_t values[2]; };
struct RtFoundMasterMsg { uint8_t callId; uint32_t masterId; };

// CALL MASTER, FWD MASTER, MASTER RESULT and FWD MASTER RESULT share one body.
struct RtMasterCallMsg {
    uint32_t client;
    uint8_t callId;
    uint8_t function;
    uint8_t paramSize;
    uint8_t params[RT_MASTER_PARAMS_MAX];
};

// A received message: its header and the body record of its type.
struct RtReceived {
    RtMessageHeader header;
    union Body {
        RtMachineTypeMsg machineType;
        RtNetOffsetMsg netOffset;
        RtRetransmitMsg retransmit;
        RtVerificationMsg verification;
        RtObjCreateMsg objCreate;
        RtObjDeleteMsg objDelete;
        RtObjControlMsg objControl;
        RtUniqueIdMsg uniqueId;
        RtNameMsg name;
        RtNameResultMsg nameResult;
        RtRealUpdateMsg realUpdate;
        RtEventUpdateMsg eventUpdate;
        RtDataUpdateMsg dataUpdate;
        RtTextWriteMsg textWrite;
        RtObjIdListMsg objIdList;
        RtFoundMasterMsg foundMaster;
        RtMasterCallMsg master;
    } body;
};

// ---- Header and checksum ---------------------------------------------------------------------
// Writes sequence, type and the net time at the cursor (byte 0 of a message); bytes 0 and 1 are
// left for msg_FinishHeader. Leaves the cursor at byte 6.
int32_t msg_PutHeader(RtEngine* engine, uint8_t type, uint8_t sequence, uint8_t** cursor);
int32_t msg_FinishHeader(uint8_t* message, uint8_t size);
RtMessageHeader msg_ReadHeader(std::span<const uint8_t> message);   // missing bytes read as 0
// The 8-bit ones'-complement sum of bytes 2 .. 2 + (size - 2) mod 256 - 1; bytes beyond the
// span count as 0.
uint8_t msg_ComputeChecksum(std::span<const uint8_t> message, uint8_t size);
int32_t msg_ValidateChecksum(RtEngine* engine, std::span<const uint8_t> message, uint8_t size,
                             uint8_t checksum);   // 1 equal, 0 mismatch (logged with a dump)
int32_t msg_TestChecksum(RtEngine* engine, std::span<const uint8_t> message, uint8_t size);
int32_t msg_sizeof(uint8_t type);    // declared size; 0 and a console line for no such type
bool msg_KnownType(uint8_t type);    // a type of the message table (42 excluded)
const char* msg_TypeName(uint8_t type);   // the name traces print, or null

// ---- Writers -----------------------------------------------------------------------------------
// Each writes one message into the instance's send buffer (zeroed first), stamps the link's send
// counter, finishes the header and hands the bytes to msg_Transmit. Result: the transmit result,
// or -1 with nothing sent when the record cannot travel. The real size goes to *size.
int32_t msg_Transmit(RtEngine* engine, RtLink* link, const uint8_t* bytes, int32_t size);

int32_t msg_SendMachineType(RtEngine*, RtLink*, const RtMachineTypeMsg&, int32_t* size = nullptr);
int32_t msg_SendPing(RtEngine*, RtLink*, int32_t* size = nullptr);
int32_t msg_SendNetTime(RtEngine*, RtLink*, int32_t* size = nullptr);
int32_t msg_SendNetOffset(RtEngine*, RtLink*, const RtNetOffsetMsg&, int32_t* size = nullptr);
int32_t msg_SendRetransmit(RtEngine*, RtLink*, const RtRetransmitMsg&, int32_t* size = nullptr);
int32_t msg_SendOpenChannel(RtEngine*, RtLink*, const RtOpenChannelMsg&, int32_t* size = nullptr);
int32_t msg_SendCloseChannel(RtEngine*, RtLink*, int32_t* size = nullptr);
int32_t msg_SendFilterData(RtEngine*, RtLink*, const RtFilterDataMsg&, int32_t* size = nullptr);
int32_t msg_SendObjCreate(RtEngine*, RtLink*, const RtObjCreateMsg&, int32_t* size = nullptr);
int32_t msg_SendObjDelete(RtEngine*, RtLink*, const RtObjDeleteMsg&, int32_t* size = nullptr);
int32_t msg_SendObjSuppress(RtEngine*, RtLink*, const RtObjSuppressMsg&, int32_t* size = nullptr);
int32_t msg_SendObjControl(RtEngine*, RtLink*, const RtObjControlMsg&, int32_t* size = nullptr);
int32_t msg_SendObjType(RtEngine*, RtLink*, const RtObjTypeMsg&, int32_t* size = nullptr);
int32_t msg_SendTxRequest(RtEngine*, RtLink*, const RtTxRequestMsg&, int32_t* size = nullptr);
int32_t msg_SendName(RtEngine*, RtLink*, const RtNameMsg&, int32_t* size = nullptr);
int32_t msg_SendRealUpdate(RtEngine*, RtLink*, const RtRealUpdateMsg&, int32_t* size = nullptr);
int32_t msg_SendEventUpdate(RtEngine*, RtLink*, const RtEventUpdateMsg&, int32_t* size = nullptr);
int32_t msg_SendDataUpdate(RtEngine*, RtLink*, const RtDataUpdateMsg&, int32_t* size = nullptr);
int32_t msg_SendTextWrite(RtEngine*, RtLink*, const RtTextWriteMsg&, int32_t* size = nullptr);
int32_t msg_SendObjIdList(RtEngine*, RtLink*, const RtObjIdListMsg&, int32_t* size = nullptr);
int32_t msg_SendAmMaster(RtEngine*, RtLink*, const RtAmMasterMsg&, int32_t* size = nullptr);
int32_t msg_SendFindMaster(RtEngine*, RtLink*, const RtFindMasterMsg&, int32_t* size = nullptr);
int32_t msg_SendCallMaster(RtEngine*, RtLink*, const RtMasterCallMsg&, int32_t* size = nullptr);
int32_t msg_SendMasterResult(RtEngine*, RtLink*, const RtMasterCallMsg&, int32_t* size = nullptr);

// ---- Receiving ---------------------------------------------------------------------------------
// The one check every received message passes before any reader: the size lies in 6 .. the bytes
// received, the type is one the client receives, the size agrees with the type's declared size
// or the length its counts give, counts and codes lie within their bounds, object ids lie in
// 1 .. client + server objects, and the checksum holds. 1, or -1 with one log line saying why.
int32_t msg_CheckReceived(RtEngine* engine, std::span<const uint8_t> received);
// The same check for a message a client sent, as a server receives it: the types a client sends
// instead of those it receives; object ids lie in the client's own range 1 .. client + server.
int32_t msg_CheckFromClient(RtEngine* engine, std::span<const uint8_t> received);
// Offset of the object id a message names (6, 7 or 8), or -1 for none.
int32_t msg_ObjectIdOffset(uint8_t type);
// Check, then read the message at the start of the bytes into *out: 1, or -1 (nothing read).
int32_t msg_Receive(RtEngine* engine, std::span<const uint8_t> received, RtReceived* out);

// Readers copy a body into its record and return 1. They never read past the message's size.
int32_t msg_RecvMachineType(RtMachineTypeMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvNetOffset(RtNetOffsetMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvRetransmit(RtRetransmitMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvVerification(RtVerificationMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvObjCreate(RtEngine* engine, RtObjCreateMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvObjDelete(RtObjDeleteMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvObjControl(RtObjControlMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvUniqueId(RtUniqueIdMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvName(RtNameMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvNameResult(RtNameResultMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvRealUpdate(RtEngine* engine, RtRealUpdateMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvEventUpdate(RtEventUpdateMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvDataUpdate(RtDataUpdateMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvTextWrite(RtTextWriteMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvObjIdList(RtObjIdListMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvFoundMaster(RtFoundMasterMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvFwdMaster(RtMasterCallMsg* out, std::span<const uint8_t> message);
int32_t msg_RecvFwdMasterResult(RtMasterCallMsg* out, std::span<const uint8_t> message);
