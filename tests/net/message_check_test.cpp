// message_check_test.cpp -- header checksum, declared sizes, and the check that turns away bad
// received messages before any reader sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "net/net_harness.h"

// Each case is traced as an 8-bit sum with the carry folded back in: 0xFF + 0x01 = 0x100 becomes
// 0x00 + 1 = 0x01, 0x80 + 0x80 gives the same, and 0xFF + 0xFF = 0x1FE becomes 0xFE + 1 = 0xFF.
TEST(NetChecksum, OnesComplementSumOfBytesTwoOnward)
{
    // Pairs the bytes the checksum should cover with the value it must produce from them.
    struct Case {
        std::vector<uint8_t> covered;   // bytes 2 .. size - 1
        uint8_t expected;
    };
    const Case cases[] = {
        {{0xFF, 0x01}, 0x01},   // 256 wraps to 0, the carry makes 1
        {{0x80, 0x80}, 0x01},
        {{0x00}, 0x00},
        {{}, 0x00},             // size 2
        {{0x10, 0x20, 0x30}, 0x60},
        {{0xFF, 0xFF}, 0xFF},
    };
    for (const Case& c : cases) {
        // Bytes 0 and 1 hold non-zero filler, so a sum that wrongly included the size or checksum
        // byte would change the result.
        std::vector<uint8_t> m = {0xAA, 0xBB};   // size and checksum bytes are not covered
        m.insert(m.end(), c.covered.begin(), c.covered.end());
        // The trailing 0x7F lies past the size passed below; any case that picks it up fails.
        m.push_back(0x7F);                       // past the size: not covered either
        // The size is the two header bytes plus the covered bytes, so the empty case passes size 2
        // and must sum nothing, giving 0.
        EXPECT_EQ(msg_ComputeChecksum(m, static_cast<uint8_t>(2 + c.covered.size())), c.expected);
    }
}

// Bytes 2 to 5 are 0x00 + 0x02 + 0x34 + 0x12 = 0x48. Overwriting bytes 0 and 1 leaves the sum
// unchanged, and raising byte 5 by one raises it to 0x49.
TEST(NetChecksum, SixByteMessageCoversItsFourHeaderBytes)
{
    std::vector<uint8_t> m = {0x06, 0x00, 0x00, 0x02, 0x34, 0x12};
    EXPECT_EQ(msg_ComputeChecksum(m, 6), 0x48);
    m[0] = 0x99;
    m[1] = 0x99;
    EXPECT_EQ(msg_ComputeChecksum(m, 6), 0x48);
    m[5] = 0x13;
    EXPECT_EQ(msg_ComputeChecksum(m, 6), 0x49);
}

TEST(NetChecksum, SizeZeroOrOneCoversTheWholeBufferAndNoMore)
{
    // Every byte of the buffer is 1, so the expected 254 is simply the number of bytes counted
    // from byte 2 to the buffer's end; a sum that small needs no end-around carry.
    const std::vector<uint8_t> ones(RT_SEND_BUFFER_SIZE, 0x01);
    // A size byte of 0 is expected to count all bytes from 2 to the end of the buffer, not zero
    // bytes, which is why the result equals the size-1 case below.
    EXPECT_EQ(msg_ComputeChecksum(ones, 0), 254);
    // 255 bytes from byte 2 would need byte 256: outside the buffer it counts as 0.
    EXPECT_EQ(msg_ComputeChecksum(ones, 1), 254);
}

// The bytes covered are 1 through 8, which sum to 36 = 0x24. The checksum byte (index 1) is 0x00,
// so the same message passes when 0x24 is supplied but fails when its own byte 1 is used.
TEST(NetChecksum, MismatchIsLoggedWithADumpInsideTheBuffer)
{
    NetHarness h;
    std::vector<uint8_t> m = {0x0A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    // With the expected value passed in explicitly, a match returns 1 and writes nothing to the
    // log.
    EXPECT_EQ(msg_ValidateChecksum(h.engine, m, 10, 0x24), 1);
    EXPECT_TRUE(h.lines.empty());
    // msg_TestChecksum takes the expected value from byte 1 of the message. Here that is 0x00
    // against a computed 0x24, so it returns -1 and logs the reason, the size and the dump.
    EXPECT_EQ(msg_TestChecksum(h.engine, m, 10), -1);
    // Four lines: the reason, the size, then 10 bytes dumped in rows of 8, which takes two rows.
    ASSERT_EQ(h.lines.size(), 4u);
    EXPECT_EQ(h.lines[0].text,
              "msg_ValidateChecksum, bad checksum, computed checksum 0x24, checksum in msg 0x00\n");
    EXPECT_EQ(h.lines[1].text, "  msg size 10:\n");
    EXPECT_EQ(h.lines[2].text, "    0x0a, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06\n");
    // The last line is filled with the bytes after the message; none were received.
    EXPECT_EQ(h.lines[3].text, "    0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00\n");

    // A size byte of 1 would cover 257 bytes; the dump stops at the 256-byte buffer.
    h.lines.clear();
    // The size byte becomes 1, and the buffer it is checked against is the 10-byte vector.
    m[0] = 1;
    msg_TestChecksum(h.engine, m, 1);
    // The dump is capped at 256 bytes. At 8 per row that is 32 rows, plus the reason and size
    // lines.
    EXPECT_EQ(h.lines.size(), 2u + 32u);
}

// Every corrupt message of a datagram is tested, reported with its dump and dropped; a peer that
// sends nothing else cannot make the log grow past the bound of repeated lines.
TEST(NetChecksum, CorruptDatagramsAreReportedWithTheirDumpWithinTheBoundAndDropped)
{
    // The PING here is six bytes: the four header bytes and a body of 0x1234.
    NetHarness h;
    std::vector<uint8_t> m = {0x06, 0x00, 0x00, RT_MSG_PING, 0x34, 0x12};
    // XOR with 0xFF changes every bit of the correct checksum, so the stored byte can never match.
    m[1] = static_cast<uint8_t>(msg_ComputeChecksum(m, 6) ^ 0xFF);
    // Twice the repeat bound is sent. Each call still returns 0, and the counts below prove that
    // logging stops at the bound while dropping goes on.
    for (int32_t i = 0; i < 2 * RT_LOG_REPEAT_MAX; ++i) {
        EXPECT_EQ(clt_ReceiveDatagram(h.engine, m), 0);
    }
    // Counts log lines that begin with the given text; rfind at position 0 only matches a prefix.
    const auto count = [&](const std::string& start) {
        return std::count_if(h.lines.begin(), h.lines.end(),
                             [&](const auto& line) { return line.text.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(count("msg_ValidateChecksum, bad checksum"), RT_LOG_REPEAT_MAX);
    EXPECT_EQ(count("  msg size 6:"), RT_LOG_REPEAT_MAX);
    EXPECT_EQ(count("bad checksum on udp socket!!!"), RT_LOG_REPEAT_MAX);
    ASSERT_GE(h.lines.size(), 4u);
    // A six-byte message logs three lines first (reason, size, one row of 8), so the socket's own
    // line is the fourth.
    EXPECT_EQ(h.lines[3].text, "bad checksum on udp socket!!!\n");   // after the message's dump
}

// Each listed type must report its fixed size. Every other type must return 0 and print one
// complaint to stdout rather than to the harness log.
TEST(NetMessageSizes, DeclaredSizesAndUnknownTypes)
{
    const std::pair<uint8_t, int32_t> declared[] = {
        {1, 48}, {2, 6}, {3, 6}, {4, 8}, {5, 8}, {6, 8}, {7, 12}, {8, 12}, {9, 268}, {15, 312},
        {16, 12}, {17, 16}, {18, 16}, {19, 16}, {20, 16}, {21, 16}, {22, 36}, {23, 16}, {25, 180},
        {26, 108}, {27, 236}, {28, 96}, {29, 36}, {35, 10}, {36, 8}, {37, 12}, {38, 20}, {39, 20},
        {40, 20}, {41, 20}, {42, 6},
    };
    // The streamed type is widened with int() so a failure prints a number, not a raw character.
    for (const auto& [type, size] : declared) {
        EXPECT_EQ(msg_sizeof(type), size) << "type " << int(type);
    }
    for (uint8_t type : {0, 10, 14, 24, 30, 34, 43, 255}) {
        // msg_sizeof prints its complaint to standard output, so it is caught with gtest's capture
        // rather than read from h.lines.
        testing::internal::CaptureStdout();
        EXPECT_EQ(msg_sizeof(type), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "weird msg type in msg_sizeof()\n");
    }
}

// The table has one entry per gp code from 0 to 72, so 73 is the first code with no size. The
// receive and send tests below use 73 as their out-of-range code.
TEST(NetMessageSizes, GpDataSizes)
{
    // The size is asserted first because the indexing below must stay inside 73 entries.
    ASSERT_EQ(g_GpDataSizes.size(), 73u);
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {1, 4}, {9, 36}, {10, 4}, {18, 36}, {19, 2}, {36, 36}, {37, 1}, {40, 4}, {56, 20}, {72, 36},
    };
    for (const auto& [code, size] : cases) {
        EXPECT_EQ(g_GpDataSizes[code], size) << "gp code " << code;
    }
}

// ---- Receive check -------------------------------------------------------------------------

namespace {

// Well-formed server messages for an engine with 16 client and 32 server objects.
std::vector<uint8_t> Message(uint8_t type, std::vector<uint8_t> body, int32_t declared = 0)
{
    // The length is the 6-byte header plus the body, raised to `declared` when that is larger.
    // This lets fixed-size types be padded to their msg_sizeof size; for example, OBJ DELETE with
    // a 4-byte id becomes 12 bytes.
    std::vector<uint8_t> m(std::max<size_t>(6 + body.size(), static_cast<size_t>(declared)), 0);
    // Byte 3 is the type. Bytes 4 and 5 hold the time low byte first, so 0x00, 0x01 stamps time
    // 0x0100.
    m[3] = type;
    m[5] = 0x01;
    for (size_t i = 0; i < body.size(); ++i) {
        m[6 + i] = body[i];
    }
    // Byte 0 is the total length, and it bounds the bytes msg_ComputeChecksum covers. It is
    // written before Resign is called on the finished bytes.
    m[0] = static_cast<uint8_t>(m.size());
    Resign(m);
    return m;
}

// Little-endian encoding: for example, 0x01020304 becomes 04 03 02 01.
std::vector<uint8_t> Le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Joins the parts in the order given, which is how each message body below is laid out field by
// field.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// The body starts with the object id the message refers to, and the image then repeats it. The
// last five bytes are transport 1, flags 0x0001 and time 0x0100, each low byte first. These 23
// bytes come before the class-specific part.
std::vector<uint8_t> ObjCreate(uint8_t objectClass, uint32_t id, uint32_t parent, std::vector<uint8_t> classPart)
{
    // common part: class, type, id, unique id, parent id, transport, flags, dead-reckoning time
    std::vector<uint8_t> body = Cat({Le32(id), {objectClass, 0}, Le32(id), Le32(0), Le32(parent), {1, 0x01, 0, 0, 1}});
    body.insert(body.end(), classPart.begin(), classPart.end());
    return Message(RT_MSG_OBJ_CREATE, body);
}

// 40 zero bytes come before the gp code. After the code come two runs of g_GpDataSizes[code]
// bytes, so code 72 gives 41 + 72 = 113 bytes. A code above 72 adds nothing, so building a bad
// case never indexes past the table.
std::vector<uint8_t> RealPart(uint8_t gpCode)
{
    std::vector<uint8_t> part(40, 0);
    part.push_back(gpCode);
    part.resize(part.size() + 2 * (gpCode <= 72 ? g_GpDataSizes[gpCode] : 0), 0);
    return part;
}

// 32 zero bytes, then the gp code, then zeros up to a fixed 70 bytes whatever the code, so the
// length never depends on the gp table.
std::vector<uint8_t> EventPart(uint8_t gpCode)
{
    std::vector<uint8_t> part(32, 0);
    part.push_back(gpCode);
    part.resize(70, 0);
    return part;
}

// The count byte and the payload length are separate arguments, so tests can make them disagree.
// The count lands at message byte 12: 6 header + 2 time + 4 id.
std::vector<uint8_t> DataUpdate(uint32_t id, uint8_t count, size_t payload)
{
    return Message(RT_MSG_DATA_UPDATE, Cat({{0, 1}, Le32(id), {count}, std::vector<uint8_t>(payload, 0x5A)}));
}

// The count is written as given, independent of how many ids follow, so the rejection cases can
// make the two disagree.
std::vector<uint8_t> IdList(uint32_t id, uint8_t count, std::vector<uint32_t> ids)
{
    std::vector<uint8_t> body = Cat({{1}, Le32(id), {count}});
    for (uint32_t listed : ids) {
        const auto b = Le32(listed);
        body.insert(body.end(), b.begin(), b.end());
    }
    return Message(RT_MSG_OBJ_ID_LIST, body);
}

// The gp byte count is independent of the gp code, so a mismatch with g_GpDataSizes can be built
// on purpose.
std::vector<uint8_t> EventUpdate(uint8_t gpCode, size_t gpBytes)
{
    std::vector<uint8_t> body = Cat({{0, 1}, Le32(3), std::vector<uint8_t>(32, 0), {gpCode}});
    body.resize(body.size() + gpBytes, 0);
    return Message(RT_MSG_EVENT_UPDATE, body);
}

// `extra` counts the bytes after the gp code. It is 4 for code 40 when well-formed, since
// g_GpDataSizes[40] is 4.
std::vector<uint8_t> RealUpdate(uint32_t id, uint8_t select, uint8_t gpCode, size_t extra)
{
    std::vector<uint8_t> body = Cat({{0, 1}, Le32(id), {select}, std::vector<uint8_t>(12, 0), {gpCode}});
    body.resize(body.size() + extra, 0);
    return Message(RT_MSG_REAL_UPDATE, body);
}

// Only the size byte changes, while the vector keeps its length; this is how the tests get a size
// that disagrees with the bytes received.
std::vector<uint8_t> WithSize(std::vector<uint8_t> m, uint8_t size)
{
    m[0] = size;
    Resign(m);
    return m;
}

// Puts a new type into byte 3 and leaves the body of the original type unchanged.
std::vector<uint8_t> Retyped(std::vector<uint8_t> m, uint8_t type)
{
    m[3] = type;
    Resign(m);
    return m;
}

} // namespace

// Each message is followed by three bytes of a next message, so msg_Receive must stop at the
// message's own size byte. With 16 client and 32 server objects, id 48 is the highest valid one.
// Each variable-length case is sized to its limit or to the gp table: gp code 72 carries 36 bytes
// and code 40 carries 4.
TEST(NetReceiveCheck, AcceptsWellFormedMessagesFromAStream)
{
    NetHarness h;
    const std::vector<std::vector<uint8_t>> good = {
        Message(RT_MSG_PING, {}),
        Message(RT_MSG_OBJ_DELETE, Le32(1), 12),
        Message(RT_MSG_OBJ_DELETE, Le32(48), 12),   // C + S
        ObjCreate(RT_CLASS_TEXT, 20, 0, {0}),
        ObjCreate(RT_CLASS_REAL, 20, 17, RealPart(72)),
        ObjCreate(RT_CLASS_EVENT, 20, 0, EventPart(72)),
        ObjCreate(RT_CLASS_DATA, 20, 0, Cat({{220, 0, 0, 0}, std::vector<uint8_t>(220, 1)})),
        DataUpdate(5, 3, 3),
        IdList(7, 5, {1, 2, 3, 4, 48}),
        EventUpdate(72, 36),
        RealUpdate(6, 0x32, 40, 4),
        Message(RT_MSG_FWD_MASTER, Cat({Le32(0xFFFFFFFF), {1, 2, 3, 9, 9, 9}})),
    };
    for (const auto& m : good) {
        std::vector<uint8_t> stream = m;
        // These bytes are not part of the message; accepting them as part of it would break every
        // case.
        stream.insert(stream.end(), {0x0C, 0x01, 0x02});   // the next message's first bytes
        RtReceived out{};
        // On failure, the hex of the message is printed to show which case failed.
        EXPECT_EQ(msg_Receive(h.engine, stream, &out), 1) << ToHex(m);
        EXPECT_EQ(out.header.type, m[3]);
    }
    // Accepted messages write nothing to the log.
    EXPECT_TRUE(h.lines.empty());
}

// Each case breaks one rule, and the reason must appear in the single rejection line. Covered:
// sizes below the 6-byte header, a checksum off by one bit, types the client does not receive,
// counts that disagree with the size, limits of 5 ids, a 220-byte payload and gp code 72, and ids
// outside 1 to 48.
TEST(NetReceiveCheck, RejectsBadMessagesWithOneLineAndNoReaderOutput)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const std::vector<uint8_t> del = Message(RT_MSG_OBJ_DELETE, Le32(9), 12);
    // Flipping the low bit of the stored checksum is the smallest change that must be caught.
    std::vector<uint8_t> badSum = del;
    badSum[1] ^= 0x01;
    // One byte longer than OBJ DELETE's declared 12 bytes, with the size byte raised to match.
    // Only the declared-size rule can reject it.
    std::vector<uint8_t> longDel = del;
    longDel.push_back(0);
    longDel[0] = 13;
    Resign(longDel);
    const Case cases[] = {
        {"size 0", WithSize(del, 0), "size below 6"},
        {"size 1", WithSize(del, 1), "size below 6"},
        {"size 5", WithSize(del, 5), "size below 6"},
        {"size above the bytes received", std::vector<uint8_t>(del.begin(), del.end() - 1), "size above the bytes received"},
        {"bad checksum", badSum, "bad checksum"},
        {"type 24 does not exist", Retyped(del, 24), "not a type the client receives"},
        {"type 0", Retyped(del, 0), "not a type the client receives"},
        {"type 200", Retyped(del, 200), "not a type the client receives"},
        {"NET TIME is not received", Retyped(Message(RT_MSG_PING, {}), RT_MSG_NET_TIME), "not a type the client receives"},
        {"OBJ SUPPRESS is not received", Retyped(Message(RT_MSG_OBJ_SUPPRESS, Le32(9), 16), RT_MSG_OBJ_SUPPRESS), "not a type the client receives"},
        {"no-message marker", Retyped(Message(RT_MSG_PING, {}), RT_MSG_NONE), "not a type the client receives"},
        {"fixed type of the wrong size", longDel, "size differs from the declared size"},
        {"PING with a body", Message(RT_MSG_PING, {0}), "size differs from the declared size"},
        {"OBJ ID LIST of 6 ids", IdList(7, 6, {1, 2, 3, 4, 5, 6}), "more than 5 ids"},
        {"OBJ ID LIST count above its ids", IdList(7, 3, {1, 2}), "size differs from the length its counts give"},
        {"OBJ ID LIST count below its ids", IdList(7, 1, {1, 2}), "size differs from the length its counts give"},
        {"DATA UPDATE of 221 bytes", DataUpdate(5, 221, 221), "payload above 220 bytes"},
        {"DATA UPDATE count above its payload", DataUpdate(5, 4, 3), "size differs from the length its counts give"},
        {"DATA UPDATE cut before its count", Message(RT_MSG_DATA_UPDATE, Cat({{0, 1}, Le32(5)})), "too short for its counts"},
        {"OBJ CREATE DATA payload of 221", ObjCreate(RT_CLASS_DATA, 20, 0, Cat({{221, 0, 0, 0}, std::vector<uint8_t>(221, 1)})), "payload above 220 bytes"},
        {"OBJ CREATE DATA count above its payload", ObjCreate(RT_CLASS_DATA, 20, 0, {8, 0, 0, 0, 1, 2}), "size differs from the length its counts give"},
        {"OBJ CREATE REAL gp code 73", ObjCreate(RT_CLASS_REAL, 20, 0, RealPart(73)), "gp code above 72"},
        {"OBJ CREATE EVENT gp code 73", ObjCreate(RT_CLASS_EVENT, 20, 0, EventPart(73)), "gp code above 72"},
        {"OBJ CREATE class 0", ObjCreate(0, 20, 0, {0}), "object class outside 1-4"},
        {"OBJ CREATE class 5", ObjCreate(5, 20, 0, {0}), "object class outside 1-4"},
        {"OBJ CREATE parent 49", ObjCreate(RT_CLASS_TEXT, 20, 49, {0}), "parent id out of range"},
        {"OBJ CREATE id 0", ObjCreate(RT_CLASS_TEXT, 0, 0, {0}), "object id out of range"},
        {"EVENT UPDATE gp code 73", EventUpdate(73, 0), "gp code above 72"},
        {"EVENT UPDATE gp bytes disagree", EventUpdate(40, 3), "size differs from the length its counts give"},
        {"REAL UPDATE gp code 73", RealUpdate(6, 0x32, 73, 4), "gp code above 72"},
        {"REAL UPDATE gp bytes disagree", RealUpdate(6, 0x32, 40, 5), "size differs from the length its counts give"},
        {"FWD MASTER parameters past the message", Message(RT_MSG_FWD_MASTER, Cat({Le32(1), {1, 2, 4, 9, 9, 9}})), "size differs from the length its counts give"},
        {"object id 0", Message(RT_MSG_OBJ_DELETE, Le32(0), 12), "object id out of range"},
        {"object id C + S + 1", Message(RT_MSG_OBJ_DELETE, Le32(49), 12), "object id out of range"},
        {"DATA UPDATE id C + S + 1", DataUpdate(49, 0, 0), "object id out of range"},
        {"OBJ ID LIST listed id 49", IdList(7, 2, {1, 49}), "listed id out of range"},
        {"OBJ ID LIST reference id 0", IdList(0, 1, {1}), "object id out of range"},
        {"NAME RESULT id 0", Message(RT_MSG_NAME_RESULT, Cat({Le32(0), {1, 0}}), 16), "object id out of range"},
    };
    // Each case gets its own harness, so log lines and sent datagrams from one case cannot count
    // toward another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetHarness h;
        RtReceived out;
        // The output is filled with 0xCD so that any write by a reader would show. The first and
        // last bytes staying 0xCD shows the message was turned away before being read into it.
        std::memset(static_cast<void*>(&out), 0xCD, sizeof out);
        EXPECT_EQ(msg_Receive(h.engine, c.bytes, &out), -1);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&out)[0], 0xCD);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&out)[sizeof out - 1], 0xCD);
        // Each rejection logs exactly one line: no checksum dump and no reader messages.
        ASSERT_EQ(h.lines.size(), 1u);
        EXPECT_NE(h.lines[0].text.find("MSG: rejected message"), std::string::npos);
        EXPECT_NE(h.lines[0].text.find(c.reason), std::string::npos) << h.lines[0].text;
        // A rejected message causes nothing to be sent in reply.
        EXPECT_TRUE(h.sent.empty());
    }
}

// An empty span has no size byte to read, and it is still rejected with one log line.
TEST(NetReceiveCheck, NothingReceivedIsRejected)
{
    NetHarness h;
    RtReceived out{};
    EXPECT_EQ(msg_Receive(h.engine, std::span<const uint8_t>(), &out), -1);
    EXPECT_EQ(h.lines.size(), 1u);
}

// DataUpdate(5, 2, 2) is 16 bytes, padded here to 64 with 0xEE. The reader must take the message
// length from byte 0, not from the span, so no 0xEE byte reaches the payload.
TEST(NetReceiveCheck, ReadersStopAtTheMessageSize)
{
    // A reader handed more bytes than the message holds reads only the message.
    std::vector<uint8_t> m = DataUpdate(5, 2, 2);
    m.resize(64, 0xEE);
    RtDataUpdateMsg out{};
    msg_RecvDataUpdate(&out, m);
    EXPECT_EQ(out.size, 2);
    EXPECT_EQ(out.payload[2], 0);

    // Unchecked, a count past the message reads zeros, never the bytes behind it.
    m[12] = 200;
    msg_RecvDataUpdate(&out, m);
    EXPECT_EQ(out.payload[1], 0x5A);
    EXPECT_EQ(out.payload[2], 0);
    EXPECT_EQ(out.payload[199], 0);
}
