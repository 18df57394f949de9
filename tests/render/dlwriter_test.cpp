// dlwriter_test.cpp -- the checked writer's budget and refusals, the render-state cache against
// the command format, the frame's set-up lists and the shadow blobs.
#include "dlist_fixture.h"
#include "drivers/dlformat.h"

namespace {

class WriterTest : public DlistTest {};

// SetRenderMode returns 1 when the value it records changes and 0 when it is already current. A
// repeated SetModeWord emits once, and ForgetRenderState makes the next setting emit again.
TEST_F(WriterTest, RenderStateIsEmittedOnlyWhenItChanges)
{
    EXPECT_EQ(SetRenderMode(1), 1);
    EXPECT_EQ(SetRenderMode(1), 0);
    SetModeWord(19);
    SetModeWord(19);
    ForgetRenderState();
    EXPECT_EQ(SetRenderMode(1), 1);
    SetModeWord(19);
    EXPECT_EQ(SetRenderMode(31), 1);   // recorded, nothing emitted
    const std::vector<DisplayListCommand> list = Written();
    // Two render-mode commands (0xB9) and two mode-word commands (0xAF). The earlier repeats and
    // preset 31 add nothing to the list.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(CountOpcode(list, 0xB9), 2);
    EXPECT_EQ(CountOpcode(list, 0xAF), 2);
    EXPECT_EQ(list[0].w0, 0x1D0300B9u);
    EXPECT_EQ(list[0].w1, 0x0C1849D8u);   // no level fog
    g_LevelFogOn = 1;
    ResetRenderState();
    SetRenderMode(1);
    // With level fog on, preset 1 gives a different second word than it does without fog.
    EXPECT_EQ(Written().back().w1, 0xC81049D8u);
    g_LevelFogOn = 0;
}

// Every preset decodes under the command format: fog blending exactly for the presets built on
// the fog bases while the level has fog; the material presets' depth and blend choices.
TEST_F(WriterTest, PresetsDecodeUnderTheCommandFormat)
{
    // The presets built on the fog bases. Only these may carry fog blending, and only while the
    // level has fog.
    const int32_t fogged[] = {1, 4, 5, 6, 7, 8, 9, 10, 11, 23, 24, 29, 30};
    for (int32_t fog = 0; fog < 2; ++fog) {
        g_LevelFogOn = fog;
        ResetRenderState();
        for (int32_t n = 0; n < RENDER_MODE_PRESETS; ++n) {
            bool base = false;
            for (int32_t f : fogged) base = base || f == n;
            EXPECT_EQ(DlDecodeRenderMode(RenderModeValue(n)).fog, fog && base) << n;
        }
    }
    g_LevelFogOn = 0;
    ResetRenderState();
    struct Expect {
        int32_t preset;
        bool depthWrite, blend;
    };
    // Presets 6 and 8 write depth without blending; presets 1, 3 and 4 blend without writing
    // depth. All five test depth.
    for (const Expect e : {Expect{6, true, false}, Expect{8, true, false}, Expect{1, false, true},
                           Expect{3, false, true}, Expect{4, false, true}}) {
        const DlRenderModeBits bits = DlDecodeRenderMode(RenderModeValue(e.preset));
        EXPECT_TRUE(bits.depthTest) << e.preset;
        EXPECT_EQ(bits.depthWrite, e.depthWrite) << e.preset;
        EXPECT_EQ(bits.blend, e.blend) << e.preset;
    }
    // Preset 7 uses the decal depth mode.
    EXPECT_EQ(DlDecodeRenderMode(RenderModeValue(7)).depthMode, DL_RM_DEPTH_DECAL);
}

TEST_F(WriterTest, FreeIsTheBudgetLessCommandsWritten)
{
    // The free count is the budget less the commands written: after 100 emits it is
    // DISPLAY_LIST_BUDGET − 100.
    EXPECT_EQ(DisplayListFree(), DISPLAY_LIST_BUDGET);
    for (int32_t i = 0; i < 100; ++i) DlEmit(0xE7, 0);
    EXPECT_EQ(DisplayListFree(), DISPLAY_LIST_BUDGET - 100);
}

TEST_F(WriterTest, AFullListIsNeverWrittenPastAndStillEnds)
{
    constexpr int32_t CAPACITY = 64;
    // Eight guard entries past the capacity are filled with a known pattern, so any write beyond
    // the list would show up below.
    static DisplayListCommand buffer[CAPACITY + 8];
    for (DisplayListCommand& c : buffer) c = DisplayListCommand{0x12345678, 0x9ABCDEF0};
    DisplayListOpen(buffer, CAPACITY);
    // The blobs select the built-in texture, the one texture enumerated below (an earlier test's
    // data image may have left another number).
    g_BuiltinTexture = 0;
    const int32_t reportsBefore = DisplayListReportCount();
    int32_t blobs = 0;
    for (int32_t i = 0; i < 20; ++i) {
        const DisplayListCommand* before = DisplayListPosition();
        DrawShadowBlob(g_TestMatrices[0], i & 1, 200);
        if (DisplayListPosition() != before) ++blobs;
    }
    // 48 drawable commands: twelve whole blobs, then every one refused whole.
    EXPECT_EQ(blobs, 12);
    EXPECT_EQ(DisplayListDropped(), 8 * 4);
    // Once the budget is spent an ordinary command is refused. After DisplayListUseReserve, the
    // sync and end commands still fit.
    EXPECT_FALSE(DlEmit(0xE7, 0));
    DisplayListUseReserve();
    EXPECT_TRUE(DlEmit(DL_FULL_SYNC, 0));
    EXPECT_TRUE(DlEmit(DL_END, 0));
    for (int32_t i = CAPACITY; i < CAPACITY + 8; ++i) {
        EXPECT_EQ(buffer[i].w0, 0x12345678u);
        EXPECT_EQ(buffer[i].w1, 0x9ABCDEF0u);
    }
    // The report returns the 32 refused blob commands plus the refused 0xE7 command, then clears.
    // The second call, with nothing to report, does not raise the report count.
    EXPECT_EQ(DisplayListReportDropped(), 8 * 4 + 1);
    EXPECT_EQ(DisplayListReportDropped(), 0);
    EXPECT_EQ(DisplayListReportCount(), reportsBefore + 1);

    RecordAddArena(buffer, sizeof buffer);
    RecordAddArena(g_TestMatrices, sizeof g_TestMatrices);
    RecordAddArena(g_UnitQuad, 4 * DL_VERTEX_BYTES);
    for (int32_t kind = 0; kind < 2; ++kind)
        RecordAddArena(ShadowBlobList(kind), SHADOW_BLOB_LIST_COMMANDS * sizeof(DisplayListCommand));
    // One texture is enumerated, numbered 0, which matches g_BuiltinTexture set above so the
    // blob's texture command resolves.
    RecordStartTextureEnumeration(1, nullptr, 0);
    const datagen::Bytes builtin = TextureSetBytes(TestImageRecord{});
    RecordEnumerateTexture(builtin.data(), static_cast<uint32_t>(builtin.size()), nullptr);
    RecordProcessDisplayList(reinterpret_cast<const uint32_t*>(buffer));
    for (const DlFaultRecord& f : RecordState().faults)
        ADD_FAILURE() << "command " << f.index << " (opcode 0x" << std::hex << int(f.opcode) << std::dec << "): fault "
                      << static_cast<int>(f.reason);
}

TEST_F(WriterTest, TakenCommandsAreWrittenInPlaceOrRefusedWhole)
{
    // Capacity is the reserve plus 5, so five commands can be taken before the reserve.
    constexpr int32_t CAPACITY = DISPLAY_LIST_RESERVE + 5;
    static DisplayListCommand buffer[CAPACITY];
    DisplayListOpen(buffer, CAPACITY);
    DisplayListCommand* first = DisplayListTake(3);
    ASSERT_EQ(first, buffer);
    EXPECT_EQ(DisplayListPosition(), buffer + 3);
    // Only two commands remain, so taking three is refused whole and writes nothing. A negative
    // count is refused too; the position stays at 3 and only the three refused commands count as
    // dropped.
    EXPECT_EQ(DisplayListTake(3), nullptr) << "two left before the reserve";
    EXPECT_EQ(DisplayListTake(-1), nullptr);
    EXPECT_EQ(DisplayListPosition(), buffer + 3);
    EXPECT_EQ(DisplayListDropped(), 3);
    EXPECT_EQ(DisplayListTake(2), buffer + 3);
    // Taking zero returns the current position, here the end of the usable space. After
    // DisplayListClose, any take is refused.
    EXPECT_EQ(DisplayListTake(0), buffer + 5);
    DisplayListClose();
    EXPECT_EQ(DisplayListTake(1), nullptr);
    // Clears the dropped count left by the refused take.
    DisplayListReportDropped();
}

TEST_F(WriterTest, ShadowBlobsCallTheirPrebuiltLists)
{
    // One texture set is enumerated, so the built-in texture is number 1 and the first blob
    // command carries that number shifted left by 8.
    UseImageWith({TestImageRecord{}}, {});
    DrawShadowBlob(g_TestMatrices[0], 0, 0x80);
    SetModeWord(0x22);   // the blob forgot the state it changed
    DrawShadowBlob(g_TestMatrices[1], 3, 0x40);
    const std::vector<DisplayListCommand> list = Written();
    // Each blob writes 4 commands, and the SetModeWord between them emits one (4 + 1 + 4 = 9). The
    // first blob ends with a call to prebuilt list 0, and the kind-3 blob ends with a call to list
    // 1.
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0].w0, 0xC00000A9u | uint32_t(g_BuiltinTexture) << 8);
    // The blob's last argument, 0x80, lands in the top byte of the second word of its second
    // command.
    EXPECT_EQ(list[1].w1, 0x80FFFFFFu);
    EXPECT_EQ(list[2].w0, 0x00400201u);
    EXPECT_EQ(list[3].w1, Addr32(ShadowBlobList(0)));
    EXPECT_EQ(list[8].w1, Addr32(ShadowBlobList(1)));
    const DisplayListCommand* a = ShadowBlobList(0);
    const DisplayListCommand* b = ShadowBlobList(1);
    // The two prebuilt lists differ in their second command and their render mode. Both draw from
    // g_UnitQuad and end with DL_END at entry 16.
    EXPECT_EQ(a[1].w0, 0x010000BBu);
    EXPECT_EQ(b[1].w0, 0x0100FFBBu);
    EXPECT_EQ(a[5].w1, 0xC8104B50u);
    EXPECT_EQ(b[5].w1, 0xC8104E50u);
    EXPECT_EQ(a[10].w1, Addr32(g_UnitQuad));
    EXPECT_EQ(a[16].w0, DL_END);
    ExpectWalksClean();
    // Two triangles of the unit quad per blob.
    int32_t triangles = 0;
    for (const RecordEvent& e : RecordState().events) triangles += e.kind == RecordEventKind::Triangle;
    EXPECT_EQ(triangles, 4);
}

TEST_F(WriterTest, SetUpListsHoldTheStartingState)
{
    DlEmit(DL_CALL, Addr32(SetupListA()));
    DlEmit(DL_CALL, Addr32(SetupListB()));
    // The set-up lists are added as arenas so the recording driver may follow the calls into them.
    RecordAddArena(SetupListA(), 16 * sizeof(DisplayListCommand));
    RecordAddArena(SetupListB(), 16 * sizeof(DisplayListCommand));
    ExpectWalksClean();
    bool textureOff = false, clip = false;
    for (const RecordEvent& e : RecordState().events) {
        // The walk must meet an 0xBB command and the 0x040004BC command with second word 5
        // somewhere in the two lists.
        textureOff = textureOff || e.w0 == 0xBB;
        clip = clip || (e.w0 == 0x040004BC && e.w1 == 5);
    }
    EXPECT_TRUE(textureOff);
    EXPECT_TRUE(clip);
}

TEST(TextureRectangle, IsThreeCommandsInARow)
{
    struct Case {
        std::vector<uint8_t> opcodes;
        bool faults;
    };
    const Case cases[] = {
        {{0xE4, 0xB4, 0xB3, 0xB8}, false},
        {{0xE4, 0xB3, 0xB4, 0xB8}, true},
        {{0xE4, 0xB8}, true},
        {{0xB4, 0xB8}, true},
        {{0xE4, 0xB4, 0xB3, 0xB3, 0xB8}, true},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words;
        // Each opcode becomes one two-word command, with the opcode as its first word and zero as
        // its second.
        for (uint8_t op : c.opcodes) words.insert(words.end(), {op, 0u});
        const DlWalkResult r = DlWalkList(words.data(), 0, DlWalkConfig{}, nullptr, nullptr);
        EXPECT_EQ(r.faulted, c.faults) << c.opcodes.size();
        if (r.faulted) {
            EXPECT_EQ(r.fault.reason, DlFault::TextureRectangle);
        }
    }
}

} // namespace
