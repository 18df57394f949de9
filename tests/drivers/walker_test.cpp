// walker_test.cpp -- the shared list walker through the recording driver: every kind of fault
// ends the list with its reason, and well-formed lists trace as written.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_fixtures.h"
#include "drivers/record/record.h"

namespace {

// Packs three slot numbers into bytes 1 to 3 of a word and leaves the low byte for the opcode. For
// example, TRI_SLOTS(0, 1, 5) is 0x05010000.
constexpr uint32_t TRI_SLOTS(uint32_t a, uint32_t b, uint32_t c)
{
    return a << 8 | b << 16 | c << 24;
}

// Each test starts the recording driver afresh on a zeroed arena, and one texture has been handed
// over.
class ListWalker : public testing::Test {
public:
    void SetUp() override
    {
        arena = DriverTestArena(DRIVER_TEST_ARENA_SIZE);
        // Only the first 1 MB is cleared. That covers the list places from Place(0) up to but not
        // including Place(16), and the vertex and matrix areas at 0x80000 and 0x90000.
        std::memset(arena, 0, 1u << 20);
        RecordReset();
        // Registering the arena is what lets calls and matrix addresses inside it pass. The "call
        // outside arenas" and "matrix past the arena" cases break only that rule.
        RecordAddArena(arena, DRIVER_TEST_ARENA_SIZE);
        // One texture handed over, so texture number 0 is known.
        static const uint8_t table[8] = {0, 0, 0, 0, 8, 0, 0, 0};
        RecordStartTextureEnumeration(1, nullptr, 0);
        RecordEnumerateTexture(table, sizeof table, nullptr);
        vertices = arena + 0x80000;
        matrices = arena + 0x90000;
    }

    // Places in the arena, 64 KB apart, for the lists of a case.
    uint8_t* Place(int n) { return arena + 0x10000 * static_cast<size_t>(n); }

    uint8_t* arena = nullptr;
    uint8_t* vertices = nullptr;
    uint8_t* matrices = nullptr;
};

// Every case rebuilds its list at Place(0). Faults pile up across cases, so each case checks the
// count before and after its own walk.
TEST_F(ListWalker, EachFaultEndsTheListWithItsReason)
{
    struct Case {
        const char* name;
        DlFault reason;
        void (*build)(ListWalker& t, ListWriter& w);
    } cases[] = {
        {"unknown opcode", DlFault::UnknownOpcode, [](ListWalker&, ListWriter& w) { w.Put(0x55, 0).End(); }},
        {"call outside arenas", DlFault::CallOutsideArena,
         [](ListWalker&, ListWriter& w) { w.Put(0x06, 0x7FFF0000).End(); }},
        {"v0 31 with count 2", DlFault::VertexCount,
         [](ListWalker& t, ListWriter& w) { w.Put(0x04 | 31 << 8 | 2 << 16, Address32(t.vertices)).End(); }},
        {"count 0", DlFault::VertexCount,
         [](ListWalker& t, ListWriter& w) { w.Put(0x04, Address32(t.vertices)).End(); }},
        {"triangle on an unloaded slot", DlFault::UnloadedSlot,
         [](ListWalker& t, ListWriter& w) {
             w.Put(0x04 | 0 << 8 | 3 << 16, Address32(t.vertices)).Put(0xBF, TRI_SLOTS(0, 1, 5)).End();
         }},
        {"line to an unloaded slot", DlFault::UnloadedSlot,
         [](ListWalker& t, ListWriter& w) {
             w.Put(0x04 | 0 << 8 | 3 << 16, Address32(t.vertices)).Put(0xB5, 2u << 16 | 10u << 8).End();
         }},
        {"no end", DlFault::NoEnd,
         [](ListWalker&, ListWriter& w) {
             // The list has no end marker, so the walker stops on its own and reports NoEnd rather
             // than walking the no-ops forever.
             for (int i = 0; i < 120000; ++i) w.Put(0xE7, 0);
         }},
        {"depth 17", DlFault::CallTooDeep,
         [](ListWalker& t, ListWriter& w) {
             // Chains 17 calls. The list at each place calls the next place and ends, and the
             // writer then moves on, so the list at Place(17) holds only the End. That is one
             // level deeper than the 16 the next test allows.
             for (int level = 1; level <= 17; ++level) {
                 w.Put(0x06, Address32(t.Place(level))).End();
                 w = ListWriter(t.Place(level));
             }
             w.End();
         }},
        {"segment never set", DlFault::UnresolvedSegment,
         [](ListWalker&, ListWriter& w) { w.Put(0x00400201, 0x01000040).End(); }},
        {"matrix past the arena", DlFault::MatrixOutsideArena,
         [](ListWalker& t, ListWriter& w) {
             // A matrix that starts 32 bytes before the arena's end does not fit inside it.
             w.Put(0x00400201, Address32(t.arena + DRIVER_TEST_ARENA_SIZE - 32)).End();
         }},
        {"texture never handed over", DlFault::TextureNumber,
         [](ListWalker&, ListWriter& w) { w.Put(0xA9 | 1 << 8, 0).End(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the arena again so the words of an earlier case, such as the 17-list chain,
        // cannot be reached by this one.
        std::memset(arena, 0, 1u << 20);
        ListWriter w(Place(0));
        c.build(*this, w);
        const size_t faultsBefore = RecordState().faults.size();
        RecordProcessDisplayList(reinterpret_cast<const uint32_t*>(Place(0)));
        // ASSERT rather than EXPECT, because the next line reads back(), which needs a fault to
        // exist.
        ASSERT_EQ(RecordState().faults.size(), faultsBefore + 1);
        EXPECT_EQ(RecordState().faults.back().reason, c.reason) << DlFaultName(RecordState().faults.back().reason);
    }
    // Eleven lists have been walked since SetUp. A last list number of 10 therefore shows that
    // lists are numbered from 0 in the order they are walked.
    EXPECT_EQ(RecordState().faults.back().list, 10u);
}

TEST_F(ListWalker, SixteenNestedCallsAreAllowed)
{
    ListWriter w(Place(0));
    for (int level = 1; level <= 16; ++level) {
        w.Put(0x06, Address32(Place(level))).End();
        w = ListWriter(Place(level));
    }
    w.Put(0xE7, 0).End();
    RecordProcessDisplayList(reinterpret_cast<const uint32_t*>(Place(0)));
    EXPECT_TRUE(RecordState().faults.empty());
    // Places 0 to 15 each record a call and its End, which gives 32. The innermost list adds 0xE7
    // and its End, for a total of 34.
    EXPECT_EQ(RecordState().opcodes.size(), 16u * 2 + 2);
}

TEST_F(ListWalker, AWellFormedFrameTracesAsWritten)
{
    ListWriter sub(Place(1));
    sub.Put(0xFA, 0x80FFFFFF).End();
    ListWriter w(Place(0));
    w.Put(0x060000BC, 0)
        .Put(0x060004BC, Address32(matrices))           // segment 1: the matrix array
        .Put(0x060008BC, Address32(vertices))           // segment 2: the vertex table
        .Put(0x00400201, 0x01000040)                    // matrix 1 of segment 1
        .Put(0x04 | 0 << 8 | 4 << 16, 0x02000000)       // four vertices into slots 0-3
        .Put(0xBF, TRI_SLOTS(0, 1, 2))
        .Put(0xB1 | TRI_SLOTS(0, 2, 3), TRI_SLOTS(1, 2, 3))
        .Put(0xA9 | 0 << 8 | 1u << 30, 2 << 16 | 1)
        .Put(0x06, Address32(Place(1)))
        .Put(0xF6 | ((20 << 12 | 30) << 8), (5 << 12 | 10) << 8)
        .Put(0xE9, 0)
        .End();
    RecordProcessDisplayList(w.List());
    const RecordDriverState& s = RecordState();
    ASSERT_TRUE(s.faults.empty()) << DlFaultName(s.faults[0].reason);
    // The opcode is the low byte of the first word, so 0x00400201 records 0x01. The called
    // sub-list's 0xFA and its End (0xB8) come between the call and 0xF6.
    EXPECT_EQ(s.opcodes, (std::vector<uint8_t>{0xBC, 0xBC, 0xBC, 0x01, 0x04, 0xBF, 0xB1, 0xA9, 0x06, 0xFA, 0xB8,
                                               0xF6, 0xE9, 0xB8}));
    struct Expected {
        RecordEventKind kind;
        uint8_t opcode;
        int32_t a, b, c, d;
    } expected[] = {
        {RecordEventKind::State, 0xBC, 0, 0, 0, 0},
        {RecordEventKind::State, 0xBC, 0, 0, 0, 0},
        {RecordEventKind::State, 0xBC, 0, 0, 0, 0},
        {RecordEventKind::Triangle, 0xBF, 0, 1, 2, 0},
        {RecordEventKind::Triangle, 0xB1, 0, 2, 3, 0},
        {RecordEventKind::Triangle, 0xB1, 1, 2, 3, 0},
        {RecordEventKind::TextureSelect, 0xA9, 0, 1, 2, 1},
        {RecordEventKind::State, 0xFA, 0, 0, 0, 0},
        {RecordEventKind::Rectangle, 0xF6, 10, 5, 30, 20},
    };
    ASSERT_EQ(s.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.events[i].kind, expected[i].kind);
        EXPECT_EQ(s.events[i].opcode, expected[i].opcode);
        // State events are checked by kind and opcode only.
        if (expected[i].kind != RecordEventKind::State) {
            EXPECT_EQ(s.events[i].a, expected[i].a);
            EXPECT_EQ(s.events[i].b, expected[i].b);
            EXPECT_EQ(s.events[i].c, expected[i].c);
            EXPECT_EQ(s.events[i].d, expected[i].d);
        }
    }
    // events[7] is the sub-list's 0xFA, and its second word is kept unchanged.
    EXPECT_EQ(s.events[7].w1, 0x80FFFFFFu);
}

TEST_F(ListWalker, ScriptedFrameTimesAnswerInOrderThenThePassedTime)
{
    // The scripted times come back in order. Once they run out, the time passed in is returned.
    RecordScriptFrameTimes({40, 300});
    EXPECT_EQ(RecordWaitAndGetFrameMSTime(33), 40u);
    EXPECT_EQ(RecordWaitAndGetFrameMSTime(33), 300u);
    EXPECT_EQ(RecordWaitAndGetFrameMSTime(26), 26u);
}

} // namespace
