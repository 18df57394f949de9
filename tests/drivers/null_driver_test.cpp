// null_driver_test.cpp -- Video_Null as the program finds it beside itself: bound, initialised,
// fed textures and lists, a fixed frame time, counts read back and printed at shut-down.
#include <gtest/gtest.h>

#include <cstring>

#include "data/dataimage.h"
#include "datagen/textures.h"
#include "render/renderdriver.h"
#include "driver_fixtures.h"

namespace {

TEST(NullDriver, FoundBesideTheProgramAndRunThroughAFrame)
{
    CaptureReports();
    SetRenderDriverFolder(ULMAR_PROGRAM_DIR);
    ASSERT_GE(FindRenderDrivers(nullptr), 1);
    // Starts at -1 so the ASSERT below catches a missing Video_Null; when several records carry
    // the name, the loop keeps the last one.
    g_RenderDriver = -1;
    for (int32_t i = 0; i < g_RenderDriverCount; ++i)
        if (std::strcmp(g_RenderDrivers[i].driverName, "Video_Null") == 0) g_RenderDriver = i;
    ASSERT_GE(g_RenderDriver, 0);
    const RenderDriverRecord& record = g_RenderDrivers[g_RenderDriver];
    EXPECT_STREQ(record.libraryName, "Video_Null.so");
    EXPECT_STREQ(record.displayName, "Null (headless)");
    EXPECT_EQ(record.sortKey, 0);
    EXPECT_EQ(record.showDialogFirst, 0);

    ASSERT_EQ(BindRenderDriver(), 1);
    // The streamed Reports()[0] is evaluated only when the check fails, that is when the log is
    // not empty.
    EXPECT_TRUE(Reports().empty()) << Reports()[0];
    EXPECT_EQ(g_GfxDll.SetCapsBits(nullptr, nullptr, 1), 0);
    int32_t word = 1;
    int32_t flag = 0;
    EXPECT_EQ(InitializeRenderDriver(nullptr, 640, 480, &word, &flag), 1);
    EXPECT_EQ(flag, 1);

    const datagen::Bytes set = datagen::BuildTextureSet({datagen::TextureImage{}});
    OpenTestDataImage(datagen::BuildTextureDataImage(
                          datagen::TextureSetsIndex({datagen::StoreTextureSet(set, 1), set}),
                          datagen::LevelsIndexStub(1),
                          datagen::PictureSetsIndex({datagen::BuildPictureSet({datagen::PictureTile{}})})),
                      "null.lss");
    // Two image textures (one stored packed, one stored as raw bytes), the built-in and one tile
    // give 4.
    EXPECT_EQ(EnumerateTexturesToDriver(nullptr), 4);
    CloseOpenedDataImage();
    // Read after the image is closed, so the driver answers from the copies it kept.
    EXPECT_EQ(GfxGetTextureSet(g_BuiltinTexture, nullptr, nullptr)[24], 6) << "copies kept";
    EXPECT_EQ(std::memcmp(GfxGetTextureSet(1, nullptr, nullptr), set.data(), set.size()), 0);

    uint8_t* arena = DriverTestArena(DRIVER_TEST_ARENA_SIZE);
    ListWriter good(arena);
    good.Put(0x060000BC, 0).Put(0xA9 | 3 << 8, 0).Put(0xE9, 0).End();
    // Written 4 KB further on, so the two lists do not overlap.
    ListWriter bad(arena + 0x1000);
    bad.Put(0xA9 | 4 << 8, 0).End();   // one number past the textures handed over

    g_GfxDll.BeginScene(0);
    g_GfxDll.ProcessDisplayList(good.List());
    g_GfxDll.ProcessDisplayList(bad.List());
    g_GfxDll.EndScene();
    // 33 ms is the fixed frame time; variable 7 changes it, and it is set back to 33 afterwards.
    EXPECT_EQ(g_GfxDll.WaitAndGetFrameMSTime(0), 33u);
    SetDriverVariable(7, 50);
    EXPECT_EQ(g_GfxDll.WaitAndGetFrameMSTime(0), 50u);
    SetDriverVariable(7, 33);

    // Variables 100 to 104 read back the counts printed at shut-down: 1 frame, 2 lists, 4
    // commands, 4 textures, 1 fault.
    EXPECT_EQ(GetDriverVariable(100), 1);
    EXPECT_EQ(GetDriverVariable(101), 2);
    EXPECT_EQ(GetDriverVariable(102), 4);
    EXPECT_EQ(GetDriverVariable(103), 4);
    EXPECT_EQ(GetDriverVariable(104), 1);

    testing::internal::CaptureStdout();
    g_GfxDll.ShutdownDriver();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Video_Null: 1 frames, 2 lists, 4 commands, 4 textures, 1 faults\n");

    UnbindRenderDriver();
    SetRenderDriverFolder(nullptr);
    SetRenderDriverReportHandler(nullptr);
}

} // namespace
