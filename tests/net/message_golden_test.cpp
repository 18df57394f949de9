// message_golden_test.cpp -- every message writer against its bytes, and every reader against
// the same bytes read back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "net/net_golden.h"
#include "net/net_harness.h"

namespace {

// These write into the object image at byte offsets, copying each value's bytes as the host stores
// them.
void Put8(RtObjectImage& image, int32_t at, uint8_t v) { image.bytes[at] = v; }
void Put16(RtObjectImage& image, int32_t at, uint16_t v) { std::memcpy(image.bytes + at, &v, 2); }
void Put32(RtObjectImage& image, int32_t at, uint32_t v) { std::memcpy(image.bytes + at, &v, 4); }
void PutF(RtObjectImage& image, int32_t at, float v) { std::memcpy(image.bytes + at, &v, 4); }
void PutF(uint8_t* bytes, int32_t at, float v) { std::memcpy(bytes + at, &v, 4); }
// Short alias for the offset where class-specific data starts in the image. Every class field
// below is written at CD plus that field's offset.
constexpr int32_t CD = RT_OBJ_CLASS_DATA;

// The named variant sets flag bit 0x04 and the name "5-1". Both variants carry an 8-byte payload
// of 0x10 to 0x17.
RtObjCreateMsg DataObject(bool named)
{
    RtObjCreateMsg m{};
    m.objectId = 5;
    Put8(m.image, RT_OBJ_CLASS, RT_CLASS_DATA);
    Put8(m.image, RT_OBJ_TYPE, 2);
    Put32(m.image, RT_OBJ_ID, 5);
    Put8(m.image, RT_OBJ_TRANSPORT, 2);
    // Flag 0x05 is 0x01 with bit 0x04 added; only the named variant gets the name written below.
    Put16(m.image, RT_OBJ_FLAGS, named ? 0x05 : 0x01);
    Put16(m.image, RT_OBJ_DR_TIME, 0x0100);
    if (named) {
        std::memcpy(m.image.bytes + RT_OBJ_NAME, "5-1", 3);
    }
    Put8(m.image, CD + RT_DATA_SIZE, 8);
    for (int32_t i = 0; i < 8; ++i) {
        Put8(m.image, CD + RT_DATA_PAYLOAD + i, static_cast<uint8_t>(0x10 + i));
    }
    Put8(m.image, CD + RT_DATA_PAYLOAD + 8, 0x99);   // past the size: never sent
    return m;
}

// Gp code 56 has 20 bytes in g_GpDataSizes. Data and rates positions 0 to 19 hold counting values,
// and positions 20 onward hold 0x77, which must not reach the wire.
RtObjCreateMsg RealObject()
{
    RtObjCreateMsg m{};
    m.objectId = 6;
    Put8(m.image, RT_OBJ_CLASS, RT_CLASS_REAL);
    Put32(m.image, RT_OBJ_ID, 6);
    Put8(m.image, RT_OBJ_TRANSPORT, 1);
    Put16(m.image, RT_OBJ_FLAGS, 0x01);
    Put16(m.image, RT_OBJ_DR_TIME, 0x0100);
    Put32(m.image, CD + RT_REAL_APPEARANCE, 0xAABBCCDD);
    const float floats[9] = {1, 2, 3, 0.5f, 0, -1, 0, 0, -9.75f};
    for (int32_t i = 0; i < 9; ++i) {
        PutF(m.image, CD + RT_REAL_LOCATION + 4 * i, floats[i]);
    }
    Put8(m.image, CD + RT_REAL_GP_CODE, 56);   // 20 unsigned bytes
    for (int32_t i = 0; i < RT_GP_DATA_MAX; ++i) {
        // The 0x77 filler past the 20 used bytes is what the golden bytes and the read-back test
        // prove is left out.
        Put8(m.image, CD + RT_REAL_GP_DATA + i, static_cast<uint8_t>(i < 20 ? 1 + i : 0x77));
        Put8(m.image, CD + RT_REAL_GP_RATES + i, static_cast<uint8_t>(i < 20 ? 0x31 + i : 0x77));
    }
    Put8(m.image, CD + RT_REAL_CHILD_COUNT, 3);   // children are not sent
    return m;
}

// The affected and directed fields are set here so the read-back test can show they come back as
// zero.
RtObjCreateMsg EventObject()
{
    RtObjCreateMsg m{};
    m.objectId = 7;
    Put8(m.image, RT_OBJ_CLASS, RT_CLASS_EVENT);
    Put8(m.image, RT_OBJ_TYPE, 1);
    Put32(m.image, RT_OBJ_ID, 7);
    Put32(m.image, RT_OBJ_PARENT_ID, 6);
    Put8(m.image, RT_OBJ_TRANSPORT, 1);
    Put16(m.image, RT_OBJ_FLAGS, 0x01);
    Put16(m.image, RT_OBJ_DR_TIME, 0x0100);
    // Timeout 60, then a value of 3 at CD + 4, then six floats 1.0 to 6.0 from CD + 8.
    Put32(m.image, CD + RT_EVENT_TIMEOUT, 60);
    Put32(m.image, CD + 4, 3);
    for (int32_t i = 0; i < 6; ++i) {
        PutF(m.image, CD + 8 + 4 * i, static_cast<float>(i + 1));
    }
    Put8(m.image, CD + RT_EVENT_GP_CODE, 19);   // one int16; all 36 bytes travel anyway
    Put8(m.image, CD + 36, 0xEE);
    Put8(m.image, CD + 37, 0xFF);
    Put32(m.image, CD + RT_EVENT_AFFECTED, 2);  // the client never sends a directed list
    Put32(m.image, CD + RT_EVENT_DIRECTED, 9);
    return m;
}

// Byte CD is set to 1, yet the read-back test expects 0 there, so this byte does not travel in OBJ
// CREATE.
RtObjCreateMsg TextObject()
{
    RtObjCreateMsg m{};
    m.objectId = 8;
    Put8(m.image, RT_OBJ_CLASS, RT_CLASS_TEXT);
    Put8(m.image, RT_OBJ_TYPE, 4);
    Put32(m.image, RT_OBJ_ID, 8);
    Put8(m.image, RT_OBJ_TRANSPORT, 4);
    Put16(m.image, RT_OBJ_FLAGS, 0x01);
    Put16(m.image, RT_OBJ_DR_TIME, 0x0100);
    Put8(m.image, CD, 1);
    return m;
}

// classData is filled with 0x55, so any unselected variable sent by mistake would show in the
// golden bytes. Location is set to 1, 2, 3, and gp code 40 gets four data bytes 1 to 4.
RtRealUpdateMsg RealUpdate(uint8_t select)
{
    RtRealUpdateMsg m{};
    m.time = 0x0100;
    m.objectId = 6;
    m.ivalSelect = select;
    // This runs before the selected fields are set, so only those fields differ from 0x55.
    std::memset(m.classData, 0x55, sizeof m.classData);   // unselected variables never travel
    PutF(m.classData, RT_REAL_LOCATION, 1);
    PutF(m.classData, RT_REAL_LOCATION + 4, 2);
    PutF(m.classData, RT_REAL_LOCATION + 8, 3);
    m.classData[RT_REAL_GP_CODE] = 40;   // 4 unsigned bytes
    for (int32_t i = 0; i < 4; ++i) {
        m.classData[RT_REAL_GP_DATA + i] = static_cast<uint8_t>(1 + i);
    }
    return m;
}

// Gp code 19 has 2 bytes in g_GpDataSizes, which are set to 0xEE and 0xFF.
RtEventUpdateMsg EventUpdate()
{
    RtEventUpdateMsg m{};
    m.timestamp = 0x0100;
    m.eventId = 7;
    m.timeout = 60;
    m.appearance = 3;
    for (int32_t i = 0; i < 3; ++i) {
        m.location[i] = static_cast<float>(1 + i);
        m.velocity[i] = static_cast<float>(4 + i);
    }
    m.gpCode = 19;
    m.gpData[0] = 0xEE;
    m.gpData[1] = 0xFF;
    return m;
}

// Two entries with their distance floats stored as raw bits. memcpy copies the float's bytes into
// a uint32 without a cast that would convert the value.
RtFilterDataMsg Filter()
{
    RtFilterDataMsg m{};
    m.objectId = 3;
    m.centre[0] = 1;
    m.centre[1] = 2;
    m.centre[2] = 3;
    m.count = 2;
    uint32_t far = 0;
    uint32_t near = 0;
    const float farF = 10000000.0f;
    const float nearF = 100.0f;
    std::memcpy(&far, &farF, 4);
    std::memcpy(&near, &nearF, 4);
    m.entries[0] = RtFilterEntry{2, 0, far, 4};
    m.entries[1] = RtFilterEntry{2, 1, near, 4};
    return m;
}

// Two parameter bytes, 0xAA and 0xBB. The same body is used for CALL MASTER and MASTER RESULT.
RtMasterCallMsg MasterCall()
{
    RtMasterCallMsg m{};
    m.client = 0x01020304;
    m.callId = 7;
    m.function = 8;
    m.paramSize = 2;
    m.params[0] = 0xAA;
    m.params[1] = 0xBB;
    return m;
}

// A case pairs a writer call, which also reports the size written, with the hex the harness must
// see sent.
struct WriterCase {
    const char* name;
    std::function<int32_t(RtEngine*, RtLink*, int32_t*)> write;
    const char* hex;
};

// Built once on first use and shared by every run of the writer test.
const std::vector<WriterCase>& WriterCases()
{
    static const std::vector<WriterCase> cases = {
        {"MACHINE TYPE",
         [](RtEngine* e, RtLink* l, int32_t* s) {
             // Fields in order: machine type, three version bytes, custom 2010, 500 client and
             // 1000 server objects, world id 0x1234, and name "Ann". The read test checks each one
             // back.
             RtMachineTypeMsg m{2, {3, 42, 4}, 2010, 500, 1000, 0x1234, "Ann"};
             return msg_SendMachineType(e, l, m, s);
         },
         G_MACHINE},
        {"NET TIME", [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendNetTime(e, l, s); }, G_NETTIME},
        {"NET OFFSET",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendNetOffset(e, l, RtNetOffsetMsg{-5}, s); },
         G_NETOFFSET},
        {"RETRANSMIT",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendRetransmit(e, l, RtRetransmitMsg{250, 3}, s); },
         G_RETRANSMIT},
        {"OPEN CHANNEL",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendOpenChannel(e, l, RtOpenChannelMsg{1}, s); },
         G_OPEN},
        {"CLOSE CHANNEL", [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendCloseChannel(e, l, s); },
         G_CLOSE},
        {"FILTER DATA", [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendFilterData(e, l, Filter(), s); },
         G_FILTER},
        {"OBJ CREATE DATA",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendObjCreate(e, l, DataObject(false), s); },
         G_CREATE_DATA},
        {"OBJ CREATE DATA named",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendObjCreate(e, l, DataObject(true), s); },
         G_CREATE_DATA_NAMED},
        {"OBJ CREATE REAL",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendObjCreate(e, l, RealObject(), s); },
         G_CREATE_REAL},
        {"OBJ CREATE EVENT",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendObjCreate(e, l, EventObject(), s); },
         G_CREATE_EVENT},
        {"OBJ CREATE TEXT",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendObjCreate(e, l, TextObject(), s); },
         G_CREATE_TEXT},
        {"OBJ DELETE",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendObjDelete(e, l, RtObjDeleteMsg{9}, s); },
         G_DELETE},
        {"OBJ SUPPRESS",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendObjSuppress(e, l, RtObjSuppressMsg{9, 4}, s); },
         G_SUPPRESS},
        {"OBJ CONTROL",
         [](RtEngine* e, RtLink* l, int32_t* s) {
             // Object 9 with three following values 2, 1, 0; the reader test sends 1, 3, 0x30 as
             // method, transport and flags.
             return msg_SendObjControl(e, l, RtObjControlMsg{9, 2, 1, 0}, s);
         },
         G_CONTROL},
        {"OBJ TYPE",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendObjType(e, l, RtObjTypeMsg{9, 3}, s); },
         G_OBJTYPE},
        {"TX REQUEST",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendTxRequest(e, l, RtTxRequestMsg{2, 9}, s); },
         G_TXREQUEST},
        {"NAME", [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendName(e, l, RtNameMsg{9, 0, "1-7"}, s); },
         G_NAME},
        {"REAL UPDATE 0x22",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendRealUpdate(e, l, RealUpdate(0x22), s); },
         G_REAL_UPDATE_22},
        {"REAL UPDATE 0x02",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendRealUpdate(e, l, RealUpdate(0x02), s); },
         G_REAL_UPDATE_02},
        {"EVENT UPDATE",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendEventUpdate(e, l, EventUpdate(), s); },
         G_EVENT_UPDATE},
        {"DATA UPDATE empty",
         [](RtEngine* e, RtLink* l, int32_t* s) {
             // A DATA UPDATE with count 0 still sends time, id and count, with no payload bytes.
             return msg_SendDataUpdate(e, l, RtDataUpdateMsg{0x0100, 5, 0, {}}, s);
         },
         G_DATA_UPDATE_0},
        {"DATA UPDATE 3 bytes",
         [](RtEngine* e, RtLink* l, int32_t* s) {
             // Count 3 carries exactly the three listed payload bytes.
             return msg_SendDataUpdate(e, l, RtDataUpdateMsg{0x0100, 5, 3, {0xA1, 0xA2, 0xA3}}, s);
         },
         G_DATA_UPDATE_3},
        {"TEXT WRITE",
         [](RtEngine* e, RtLink* l, int32_t* s) {
             // Object 9, attribute byte 1 and text "hi".
             return msg_SendTextWrite(e, l, RtTextWriteMsg{9, 1, "hi"}, s);
         },
         G_TEXT_WRITE},
        {"AM MASTER",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendAmMaster(e, l, RtAmMasterMsg{{1, 2, 3}}, s); },
         G_AM_MASTER},
        {"FIND MASTER",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendFindMaster(e, l, RtFindMasterMsg{{4, 5}}, s); },
         G_FIND_MASTER},
        {"CALL MASTER",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendCallMaster(e, l, MasterCall(), s); },
         G_CALL_MASTER},
        {"MASTER RESULT",
         [](RtEngine* e, RtLink* l, int32_t* s) { return msg_SendMasterResult(e, l, MasterCall(), s); },
         G_MASTER_RESULT},
    };
    return cases;
}

} // namespace

// Each writer runs in a fresh harness at time 0x0100 on a fresh link, so the time and sequence
// bytes match those in its golden string.
TEST(NetMessageWriters, EachTypeWritesItsGoldenBytes)
{
    for (const WriterCase& c : WriterCases()) {
        SCOPED_TRACE(c.name);
        NetHarness h;
        rt_SetNetTime(h.engine, 0x0100);
        RtLink link;
        int32_t size = -1;
        ASSERT_EQ(c.write(h.engine, &link, &size), 1);
        ASSERT_EQ(h.sent.size(), 1u);
        // The sent bytes are compared as hex, with the golden string run through FromHex and
        // ToHex.
        EXPECT_EQ(h.LastSentHex(), ToHex(FromHex(c.hex)));
        // The size reported through the out-parameter equals the length of the datagram sent.
        EXPECT_EQ(size, static_cast<int32_t>(h.sent.back().size()));
        EXPECT_EQ(h.sentLinks.back(), &link);
        // A new link starts at sequence 0, and one send advances it to 1.
        EXPECT_EQ(link.sendSequence, 1);
    }
}

TEST(NetMessageWriters, PingCarriesTheNetTimeAndTheLinkSequence)
{
    NetHarness h;
    rt_SetNetTime(h.engine, 0x1234);
    RtLink link;
    // PING takes no body; the golden bytes carry time 0x1234 and the link's sequence.
    ASSERT_EQ(msg_SendPing(h.engine, &link), 1);
    EXPECT_EQ(h.LastSentHex(), G_PING);

    // OBJ ID LIST {kind 1, id 7, ids 0x11, 0x22} as the link's sixth message, at time 0x0100.
    link.sendSequence = 5;
    rt_SetNetTime(h.engine, 0x0100);
    const RtObjIdListMsg list{1, 7, 2, {0x11, 0x22}};
    ASSERT_EQ(msg_SendObjIdList(h.engine, &link, list), 1);
    EXPECT_EQ(h.LastSentHex(), G_ID_LIST);
}

// Byte 2 of each message is the link's sequence: 0 for the first, 255 for the 256th, and 0 again
// for the 257th, as an 8-bit counter wraps.
TEST(NetMessageWriters, SendCounterWrapsAfter256Messages)
{
    NetHarness h;
    RtLink link;
    for (int32_t i = 0; i < 257; ++i) {
        ASSERT_EQ(msg_SendNetTime(h.engine, &link), 1);
    }
    EXPECT_EQ(h.sent[0][2], 0);
    EXPECT_EQ(h.sent[255][2], 255);
    EXPECT_EQ(h.sent[256][2], 0);
}

// While the time is frozen, both messages carry 0x2000 even though 250 was stepped between them.
// After unfreezing, the low byte shows 0x2000 + 250 = 0x20FA.
TEST(NetMessageWriters, MessagesStampedWhileFrozenShareOneTime)
{
    NetHarness h;
    rt_SetNetTime(h.engine, 0x2000);
    rt_FreezeNetTime(h.engine, true);
    RtLink link;
    msg_SendNetTime(h.engine, &link);
    h.Step(250);
    msg_SendNetTime(h.engine, &link);
    // The time is stored low byte first: byte 4 is 0x00 and byte 5 is 0x20.
    EXPECT_EQ(h.sent[0][4], 0x00);
    EXPECT_EQ(h.sent[0][5], 0x20);
    EXPECT_EQ(h.sent[1][5], 0x20);
    rt_FreezeNetTime(h.engine, false);
    msg_SendNetTime(h.engine, &link);
    EXPECT_EQ(h.sent[2][4], 0xFA);   // 0x2000 + 250
}

// A long text message fills much of the buffer first. After the short OBJ DELETE, every byte from
// 10 onward must be zero, so none of the earlier message is left.
TEST(NetMessageWriters, SendBufferIsZeroedBeforeEachMessage)
{
    NetHarness h;
    RtLink link;
    msg_SendTextWrite(h.engine, &link, RtTextWriteMsg{9, 1, "a long text that fills many bytes of the buffer"});
    msg_SendObjDelete(h.engine, &link, RtObjDeleteMsg{9});
    for (int32_t i = 10; i < RT_SEND_BUFFER_SIZE; ++i) {
        ASSERT_EQ(h.engine->sendBuffer[i], 0) << "byte " << i;
    }
}

// Each case breaks one send limit: the 255-byte size, the 220-byte payload, gp code 72, the object
// class, an update with nothing selected, 5 ids or 20 filter entries. Every rejected send must
// return -1, send nothing, leave the sequence at 0 and log one line.
TEST(NetMessageWriters, MessagesThatCannotTravelAreNotSent)
{
    struct Case {
        const char* name;
        std::function<int32_t(RtEngine*, RtLink*)> write;
    };
    const Case cases[] = {
        {"named DATA with 203 payload bytes",
         [](RtEngine* e, RtLink* l) {
             RtObjCreateMsg m = DataObject(true);
             // 203 payload bytes push a named DATA image to 256 bytes, one more than the size byte
             // can hold.
             Put8(m.image, CD + RT_DATA_SIZE, 203);
             return msg_SendObjCreate(e, l, m);
         }},
        {"DATA payload above 220",
         [](RtEngine* e, RtLink* l) {
             RtObjCreateMsg m = DataObject(false);
             Put8(m.image, CD + RT_DATA_SIZE, 221);
             return msg_SendObjCreate(e, l, m);
         }},
        {"REAL with gp code 73",
         [](RtEngine* e, RtLink* l) {
             RtObjCreateMsg m = RealObject();
             Put8(m.image, CD + RT_REAL_GP_CODE, 73);
             return msg_SendObjCreate(e, l, m);
         }},
        {"object class 5",
         [](RtEngine* e, RtLink* l) {
             RtObjCreateMsg m = TextObject();
             Put8(m.image, RT_OBJ_CLASS, 5);
             return msg_SendObjCreate(e, l, m);
         }},
        {"REAL UPDATE gp code 73",
         [](RtEngine* e, RtLink* l) {
             RtRealUpdateMsg m = RealUpdate(0x20);
             m.classData[RT_REAL_GP_CODE] = 73;
             return msg_SendRealUpdate(e, l, m);
         }},
        {"REAL UPDATE with nothing selected",
         [](RtEngine* e, RtLink* l) { return msg_SendRealUpdate(e, l, RealUpdate(0)); }},
        {"EVENT UPDATE gp code 73",
         [](RtEngine* e, RtLink* l) {
             RtEventUpdateMsg m = EventUpdate();
             m.gpCode = 73;
             return msg_SendEventUpdate(e, l, m);
         }},
        {"DATA UPDATE of 221 bytes",
         [](RtEngine* e, RtLink* l) { return msg_SendDataUpdate(e, l, RtDataUpdateMsg{0, 5, 221, {}}); }},
        {"OBJ ID LIST of 6 ids",
         [](RtEngine* e, RtLink* l) { return msg_SendObjIdList(e, l, RtObjIdListMsg{1, 7, 6, {}}); }},
        {"FILTER DATA of 21 entries",
         [](RtEngine* e, RtLink* l) {
             RtFilterDataMsg m = Filter();
             m.count = 21;
             return msg_SendFilterData(e, l, m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetHarness h;
        RtLink link;
        EXPECT_EQ(c.write(h.engine, &link), -1);
        EXPECT_TRUE(h.sent.empty());
        // A refused message does not use up a sequence number.
        EXPECT_EQ(link.sendSequence, 0);
        EXPECT_EQ(h.lines.size(), 1u);
    }

    // The largest named DATA image that fits: 202 payload bytes make 255.
    NetHarness h;
    RtLink link;
    RtObjCreateMsg m = DataObject(true);
    Put8(m.image, CD + RT_DATA_SIZE, 202);
    int32_t size = 0;
    // 255 is the largest value the one-byte size can hold, so 202 is the largest named DATA
    // payload.
    EXPECT_EQ(msg_SendObjCreate(h.engine, &link, m, &size), 1);
    EXPECT_EQ(size, 255);
}

// When transmit fails, the send returns -1, but the datagram was still handed over once.
TEST(NetMessageWriters, FailedTransmitIsReported)
{
    NetHarness h;
    h.transmitResult = -1;
    RtLink link;
    EXPECT_EQ(msg_SendPing(h.engine, &link), -1);
    EXPECT_EQ(h.sent.size(), 1u);
}

// ---- Readers ------------------------------------------------------------------------------

namespace {

// Expects the bytes to be accepted, then returns what the readers decoded. A rejection fails the
// calling test here.
RtReceived ReadBack(NetHarness& h, const std::vector<uint8_t>& bytes)
{
    RtReceived out{};
    EXPECT_EQ(msg_Receive(h.engine, bytes, &out), 1);
    return out;
}

// Every write uses a new link and time 0x0100. If nothing was sent, an empty vector is returned,
// which ReadBack then sees rejected.
std::vector<uint8_t> WriteOne(NetHarness& h, const std::function<int32_t(RtEngine*, RtLink*)>& write)
{
    RtLink link;
    rt_SetNetTime(h.engine, 0x0100);
    EXPECT_EQ(write(h.engine, &link), 1);
    return h.sent.empty() ? std::vector<uint8_t>() : h.sent.back();
}

} // namespace

// Client message types are written with their own writers and read back, so each field must
// survive the trip.
TEST(NetMessageReaders, FixedBodiesRoundTrip)
{
    NetHarness h;
    RtReceived r = ReadBack(h, WriteOne(h, [](RtEngine* e, RtLink* l) {
        RtMachineTypeMsg m{2, {3, 42, 4}, 2010, 500, 1000, 0x1234, "Ann"};
        return msg_SendMachineType(e, l, m);
    }));
    EXPECT_EQ(r.header.type, RT_MSG_MACHINE_TYPE);
    EXPECT_EQ(r.header.time, 0x0100);
    EXPECT_EQ(r.body.machineType.machineType, 2);
    EXPECT_EQ(r.body.machineType.version[1], 42);
    EXPECT_EQ(r.body.machineType.custom, 2010u);
    EXPECT_EQ(r.body.machineType.clientObjects, 500u);
    EXPECT_EQ(r.body.machineType.serverObjects, 1000u);
    EXPECT_EQ(r.body.machineType.worldId, 0x1234);
    EXPECT_STREQ(r.body.machineType.name, "Ann");

    r = ReadBack(h, WriteOne(h, [](RtEngine* e, RtLink* l) { return msg_SendNetOffset(e, l, {-5}); }));
    EXPECT_EQ(r.body.netOffset.offset, -5);

    r = ReadBack(h, WriteOne(h, [](RtEngine* e, RtLink* l) { return msg_SendRetransmit(e, l, {250, 3}); }));
    EXPECT_EQ(r.body.retransmit.low, 250);
    EXPECT_EQ(r.body.retransmit.high, 3);

    r = ReadBack(h, WriteOne(h, [](RtEngine* e, RtLink* l) { return msg_SendObjDelete(e, l, {9}); }));
    EXPECT_EQ(r.body.objDelete.objectId, 9u);

    r = ReadBack(h, WriteOne(h, [](RtEngine* e, RtLink* l) { return msg_SendObjControl(e, l, {9, 1, 3, 0x30}); }));
    EXPECT_EQ(r.body.objControl.objectId, 9u);
    EXPECT_EQ(r.body.objControl.method, 1);
    EXPECT_EQ(r.body.objControl.transport, 3);
    EXPECT_EQ(r.body.objControl.flags, 0x30);

    r = ReadBack(h, WriteOne(h, [](RtEngine* e, RtLink* l) { return msg_SendName(e, l, {9, 0, "1-7"}); }));
    EXPECT_EQ(r.body.name.objectId, 9u);
    EXPECT_STREQ(r.body.name.name, "1-7");

    r = ReadBack(h, WriteOne(h, [](RtEngine* e, RtLink* l) { return msg_SendTextWrite(e, l, {9, 1, "hi"}); }));
    EXPECT_EQ(r.body.textWrite.attributes, 1);
    EXPECT_STREQ(r.body.textWrite.text, "hi");

    r = ReadBack(h, WriteOne(h, [](RtEngine* e, RtLink* l) { return msg_SendPing(e, l); }));
    EXPECT_EQ(r.header.type, RT_MSG_PING);
    EXPECT_EQ(r.header.time, 0x0100);
}

// These types come only from the server, so there is no writer to call. They are read from fixed
// golden bytes.
TEST(NetMessageReaders, ServerOnlyBodiesReadFromGoldenBytes)
{
    NetHarness h;
    RtReceived r = ReadBack(h, FromHex(G_VERIFICATION));
    EXPECT_EQ(r.body.verification.status, 1);

    r = ReadBack(h, FromHex(G_UNIQUE_ID));
    EXPECT_EQ(r.body.uniqueId.objectId, 9u);
    EXPECT_EQ(r.body.uniqueId.uniqueId, 0xDEADBEEFu);

    r = ReadBack(h, FromHex(G_NAME_RESULT));
    EXPECT_EQ(r.body.nameResult.objectId, 9u);
    EXPECT_EQ(r.body.nameResult.status, 1);
    EXPECT_EQ(r.body.nameResult.selector, 0);

    r = ReadBack(h, FromHex(G_FOUND_MASTER));
    EXPECT_EQ(r.body.foundMaster.callId, 7);
    EXPECT_EQ(r.body.foundMaster.masterId, 0x12345678u);

    r = ReadBack(h, FromHex(G_FWD_MASTER));
    EXPECT_EQ(r.header.type, RT_MSG_FWD_MASTER);
    EXPECT_EQ(r.body.master.client, 0x01020304u);
    EXPECT_EQ(r.body.master.callId, 7);
    EXPECT_EQ(r.body.master.function, 8);
    ASSERT_EQ(r.body.master.paramSize, 2);
    EXPECT_EQ(r.body.master.params[1], 0xBB);

    r = ReadBack(h, FromHex(G_FWD_MASTER_RESULT));
    EXPECT_EQ(r.header.type, RT_MSG_FWD_MASTER_RESULT);
    EXPECT_EQ(r.body.master.paramSize, 0);

    // The server's version and UDP port; a 20-character name stays within its field.
    r = ReadBack(h, FromHex(G_SERVER_MACHINE));
    EXPECT_EQ(r.body.machineType.version[2], 7);
    EXPECT_EQ(r.body.machineType.custom, 2600u);
    EXPECT_STREQ(r.body.machineType.name, "ABCDEFGHIJKLMNOPQRST");
    r = ReadBack(h, FromHex(G_SERVER_NAME20));
    EXPECT_STREQ(r.body.name.name, "ABCDEFGHIJKLMNOPQRST");
}

// Only the type byte of the CALL MASTER bytes is changed, so the same body must decode under both
// forwarded types.
TEST(NetMessageReaders, MasterCallBodiesReadAsForwarded)
{
    // CALL MASTER and MASTER RESULT share their body with the two forwarded types.
    NetHarness h;
    for (uint8_t type : {RT_MSG_FWD_MASTER, RT_MSG_FWD_MASTER_RESULT}) {
        std::vector<uint8_t> bytes = FromHex(G_CALL_MASTER);
        // Changing byte 3 changes the checksum, so Resign is called after it.
        bytes[3] = type;
        Resign(bytes);
        const RtReceived r = ReadBack(h, bytes);
        EXPECT_EQ(r.body.master.client, MasterCall().client);
        EXPECT_EQ(0, std::memcmp(r.body.master.params, MasterCall().params, 2));
    }
}

// The round trip restores the image from class through flags and the name. Only the class data
// fields the message carries come back; the rest reads as zero.
TEST(NetMessageReaders, ObjectCreateRoundTripsEachClass)
{
    NetHarness h;
    const RtObjCreateMsg data = DataObject(true);
    RtReceived r = ReadBack(h, FromHex(G_CREATE_DATA_NAMED));
    EXPECT_EQ(r.body.objCreate.objectId, 5u);
    const uint8_t* got = r.body.objCreate.image.bytes;
    // The image up to RT_OBJ_OWNED must match byte for byte.
    EXPECT_EQ(0, std::memcmp(got, data.image.bytes, RT_OBJ_OWNED));   // class .. flags
    EXPECT_STREQ(reinterpret_cast<const char*>(got + RT_OBJ_NAME), "5-1");
    // The dead-reckoning time 0x0100 comes back low byte first.
    EXPECT_EQ(got[RT_OBJ_DR_TIME], 0x00);
    EXPECT_EQ(got[RT_OBJ_DR_TIME + 1], 0x01);
    EXPECT_EQ(0, std::memcmp(got + CD, data.image.bytes + CD, 1 + 8));   // size and payload
    EXPECT_EQ(got[CD + 9], 0);   // bytes past the payload size are not carried

    r = ReadBack(h, FromHex(G_CREATE_DATA));
    EXPECT_EQ(r.body.objCreate.image.bytes[RT_OBJ_NAME], 0);   // unnamed: empty name

    const RtObjCreateMsg real = RealObject();
    r = ReadBack(h, FromHex(G_CREATE_REAL));
    got = r.body.objCreate.image.bytes;
    // 41 bytes: the 4-byte appearance, nine 4-byte floats and the gp code byte.
    EXPECT_EQ(0, std::memcmp(got + CD, real.image.bytes + CD, 41));
    // Only the 20 bytes that gp code 56 uses are carried; position 20 reads 0, not the 0x77
    // filler.
    EXPECT_EQ(0, std::memcmp(got + CD + RT_REAL_GP_DATA, real.image.bytes + CD + RT_REAL_GP_DATA, 20));
    EXPECT_EQ(0, std::memcmp(got + CD + RT_REAL_GP_RATES, real.image.bytes + CD + RT_REAL_GP_RATES, 20));
    EXPECT_EQ(got[CD + RT_REAL_GP_DATA + 20], 0);
    EXPECT_EQ(got[CD + RT_REAL_CHILD_COUNT], 0);

    const RtObjCreateMsg event = EventObject();
    r = ReadBack(h, FromHex(G_CREATE_EVENT));
    got = r.body.objCreate.image.bytes;
    EXPECT_EQ(got[RT_OBJ_PARENT_ID], 6);
    // All 72 bytes of the event class data match. The affected and directed fields set in
    // EventObject come back as zero.
    EXPECT_EQ(0, std::memcmp(got + CD, event.image.bytes + CD, 72));
    EXPECT_EQ(got[CD + RT_EVENT_AFFECTED], 0);
    EXPECT_EQ(got[CD + RT_EVENT_DIRECTED], 0);

    r = ReadBack(h, FromHex(G_CREATE_TEXT));
    got = r.body.objCreate.image.bytes;
    EXPECT_EQ(got[RT_OBJ_CLASS], RT_CLASS_TEXT);
    EXPECT_EQ(got[CD], 0);   // a new text object starts empty
}

// The last byte of the golden event is set to 2, then 20 bytes of ids (3, then 4) are appended and
// the size byte is raised. The reader must place these ids in the directed field.
TEST(NetMessageReaders, ObjectCreateFromServerCarriesDirectedIds)
{
    NetHarness h;
    std::vector<uint8_t> bytes = FromHex(G_CREATE_EVENT);
    const size_t affectedAt = bytes.size() - 1;
    bytes[affectedAt] = 2;
    const uint8_t ids[20] = {3, 0, 0, 0, 4};
    bytes.insert(bytes.end(), ids, ids + 20);
    // The size byte must grow to cover the 20 added bytes, or the ids would lie past the message.
    bytes[0] = static_cast<uint8_t>(bytes.size());
    Resign(bytes);
    const RtReceived r = ReadBack(h, bytes);
    const uint8_t* cd = r.body.objCreate.image.bytes + CD;
    EXPECT_EQ(cd[RT_EVENT_DIRECTED], 3);
    EXPECT_EQ(cd[RT_EVENT_DIRECTED + 4], 4);
    EXPECT_EQ(cd[RT_EVENT_AFFECTED], 0);
}

// Only the variables the update selects come back. The select byte reads 0x32 from the 0x22 golden
// bytes, and the appearance left at 0x55 by the writer reads 0.
TEST(NetMessageReaders, UpdatesRoundTrip)
{
    NetHarness h;
    RtReceived r = ReadBack(h, FromHex(G_REAL_UPDATE_22));
    const RtRealUpdateMsg& ru = r.body.realUpdate;
    EXPECT_EQ(ru.time, 0x0100);
    EXPECT_EQ(ru.objectId, 6u);
    EXPECT_EQ(ru.ivalSelect, 0x32);
    const RtRealUpdateMsg sent = RealUpdate(0x22);
    EXPECT_EQ(0, std::memcmp(ru.classData + RT_REAL_LOCATION, sent.classData + RT_REAL_LOCATION, 12));
    EXPECT_EQ(ru.classData[RT_REAL_GP_CODE], 40);
    EXPECT_EQ(0, std::memcmp(ru.classData + RT_REAL_GP_DATA, sent.classData + RT_REAL_GP_DATA, 4));
    // Appearance was not selected, so its 0x55 filler is absent and reads as zero.
    EXPECT_EQ(ru.classData[RT_REAL_APPEARANCE], 0);   // not selected, not carried

    r = ReadBack(h, FromHex(G_EVENT_UPDATE));
    const RtEventUpdateMsg ev = EventUpdate();
    EXPECT_EQ(r.body.eventUpdate.eventId, ev.eventId);
    EXPECT_EQ(r.body.eventUpdate.timeout, ev.timeout);
    EXPECT_EQ(r.body.eventUpdate.appearance, ev.appearance);
    EXPECT_EQ(r.body.eventUpdate.velocity[2], 6.0f);
    EXPECT_EQ(r.body.eventUpdate.gpCode, 19);
    EXPECT_EQ(r.body.eventUpdate.gpData[1], 0xFF);

    r = ReadBack(h, FromHex(G_DATA_UPDATE_3));
    EXPECT_EQ(r.body.dataUpdate.objectId, 5u);
    ASSERT_EQ(r.body.dataUpdate.size, 3);
    EXPECT_EQ(r.body.dataUpdate.payload[2], 0xA3);

    // A count of 0 is read back as a size of 0.
    r = ReadBack(h, FromHex(G_DATA_UPDATE_0));
    EXPECT_EQ(r.body.dataUpdate.size, 0);

    r = ReadBack(h, FromHex(G_ID_LIST));
    // The header's sequence byte holds the 5 set before that send.
    EXPECT_EQ(r.header.sequence, 5);
    EXPECT_EQ(r.body.objIdList.selector, 1);
    EXPECT_EQ(r.body.objIdList.objectId, 7u);
    ASSERT_EQ(r.body.objIdList.count, 2);
    EXPECT_EQ(r.body.objIdList.ids[0], 0x11u);
    EXPECT_EQ(r.body.objIdList.ids[1], 0x22u);
}
