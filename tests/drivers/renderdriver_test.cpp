// renderdriver_test.cpp -- finding driver libraries, their records, and binding the chosen one.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "render/renderdriver.h"
#include "driver_fixtures.h"
#include "drivers/record/record.h"
#include "platform/dynlib/dynlib.h"

namespace {

// Three prepared driver folders: record counts, an over-claim, and libraries missing one operation
// each.
const std::string COUNTS = std::string(ULMAR_TEST_DRIVER_DIR) + "/counts";
const std::string CLAIM = std::string(ULMAR_TEST_DRIVER_DIR) + "/claim";
const std::string BIND = std::string(ULMAR_TEST_DRIVER_DIR) + "/bind";

class RenderDriverLibraries : public testing::Test {
protected:
    void SetUp() override { CaptureReports(); }
    // Unbinds and resets the folder and the report handler, so the next test finds its drivers
    // afresh.
    void TearDown() override
    {
        UnbindRenderDriver();
        SetRenderDriverFolder(nullptr);
        SetRenderDriverReportHandler(nullptr);
    }

    // Chooses the record whose library is file; false when none is.
    static bool Choose(const char* file)
    {
        // The first record naming this library wins, and g_RenderDriver is left unchanged when
        // none does.
        for (int32_t i = 0; i < g_RenderDriverCount; ++i) {
            if (std::strcmp(g_RenderDrivers[i].libraryName, file) == 0) {
                g_RenderDriver = i;
                return true;
            }
        }
        return false;
    }

    // The state of the copy of the recording driver inside a loaded library.
    static RecordDriverState* LibraryState(const std::string& path)
    {
        plat::dynlib::Library* library = plat::dynlib::Load(path);
        if (!library) return nullptr;
        auto state = reinterpret_cast<RecordDriverState* (*)()>(plat::dynlib::Bind(library, "RecordLibraryState"));
        // The pointer stays valid only while the bound driver holds its own load of the library.
        RecordDriverState* result = state ? state() : nullptr;
        plat::dynlib::Unload(library);   // the bound driver keeps it loaded
        return result;
    }
};

TEST_F(RenderDriverLibraries, TwoZeroAndNineteenFillTwentyAndTheThirdIsToldEighteenAreFree)
{
    SetRenderDriverFolder(COUNTS.c_str());
    // 20 records are filled: 2 from Video_A2, none from the library offering zero, and 18 of the
    // 19 Video_C19 offers, the number still free.
    ASSERT_EQ(FindRenderDrivers(nullptr), 20);
    EXPECT_STREQ(g_RenderDrivers[0].driverName, "Video_A2 0");
    EXPECT_STREQ(g_RenderDrivers[1].driverName, "Video_A2 1");
    // The third library offers 19 but writes only the 18 it is told are free.
    EXPECT_STREQ(g_RenderDrivers[2].driverName, "Video_C19 0");
    EXPECT_STREQ(g_RenderDrivers[19].driverName, "Video_C19 17");
    EXPECT_STREQ(g_RenderDrivers[19].libraryName, "Video_C19.so");
    // The first data value of the last record is 17, its index within Video_C19.
    EXPECT_EQ(g_RenderDrivers[19].driverData[0], 17);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(RenderDriverLibraries, AnOverClaimIsClampedToTheFreeRecordsAndLogged)
{
    SetRenderDriverFolder(CLAIM.c_str());
    // The library claims 26 records with 20 free: the count is clamped to 20 and a report gives
    // both numbers.
    EXPECT_EQ(FindRenderDrivers(nullptr), 20);
    EXPECT_STREQ(g_RenderDrivers[0].driverName, "Video_Over 0");
    EXPECT_STREQ(g_RenderDrivers[1].driverName, "");   // claimed, never written: left empty
    EXPECT_TRUE(ReportsContain("claims 26 records of 20 free"));
}

TEST_F(RenderDriverLibraries, ALibraryWithoutDriverInfoIsSkippedAndClosed)
{
    SetRenderDriverFolder(BIND.c_str());
    // Three of the four libraries are kept (NoDump, NoProcess and Record); the one without
    // GFXDLL_GetDriverInfo is reported and has no record.
    ASSERT_EQ(FindRenderDrivers(nullptr), 3);
    EXPECT_TRUE(ReportsContain("Error: Couldn't link to DLL function: GFXDLL_GetDriverInfo"));
    EXPECT_FALSE(Choose("Video_NoInfo.so"));
    const std::string path = BIND + "/Video_NoInfo.so";
    // With RTLD_NOLOAD, dlopen returns null unless the library is still loaded, so null shows it
    // was closed.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after discovery";
}

TEST_F(RenderDriverLibraries, WithoutDumpScreenBindsLogsTheNameAndAScreenGrabCallsNothing)
{
    SetRenderDriverFolder(BIND.c_str());
    FindRenderDrivers(nullptr);
    ASSERT_TRUE(Choose("Video_NoDump.so"));
    // Binding still succeeds when only GFXDLL_DumpScreen is missing; that pointer is left null.
    ASSERT_EQ(BindRenderDriver(), 1);
    EXPECT_TRUE(ReportsContain("Error: Couldn't link to DLL function: GFXDLL_DumpScreen"));
    EXPECT_EQ(g_GfxDll.DumpScreen, nullptr);
    ASSERT_NE(g_GfxDll.ProcessDisplayList, nullptr);

    RecordDriverState* state = LibraryState(BIND + "/Video_NoDump.so");
    ASSERT_NE(state, nullptr);
    const size_t callsBefore = state->calls.size();
    ClearReports();
    RenderDriverDumpScreen();
    // Two grabs make no call in the library and only one report.
    RenderDriverDumpScreen();
    EXPECT_EQ(state->calls.size(), callsBefore);
    EXPECT_EQ(Reports().size(), 1u) << "the missing grab is logged once";
}

TEST_F(RenderDriverLibraries, WithoutProcessDisplayListBindingFailsWithTheNameLogged)
{
    SetRenderDriverFolder(BIND.c_str());
    FindRenderDrivers(nullptr);
    ASSERT_TRUE(Choose("Video_NoProcess.so"));
    // GFXDLL_ProcessDisplayList is required: binding fails, and operations already found are
    // cleared again.
    EXPECT_EQ(BindRenderDriver(), 0);
    EXPECT_TRUE(ReportsContain("Error: Couldn't link to DLL function: GFXDLL_ProcessDisplayList"));
    EXPECT_EQ(g_GfxDll.InitializeDriver, nullptr) << "nothing stays bound from a failed binding";
}

TEST_F(RenderDriverLibraries, ABoundDriverIsInitialisedWithItsDataAndRunsItsDialog)
{
    SetRenderDriverFolder(BIND.c_str());
    FindRenderDrivers(nullptr);
    ASSERT_TRUE(Choose("Video_Record.so"));
    ClearReports();
    ASSERT_EQ(BindRenderDriver(), 1);
    EXPECT_TRUE(Reports().empty()) << "every operation bound";
    RecordDriverState* state = LibraryState(BIND + "/Video_Record.so");
    ASSERT_NE(state, nullptr);

    int32_t word = 1;
    int32_t flag = 0;
    EXPECT_EQ(InitializeRenderDriver(nullptr, 640, 480, &word, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(state->initializeWidth, 640);
    EXPECT_EQ(state->initializeHeight, 480);

    // The three start values land in the library's variables 4, 5 and 6.
    SetDriverStartVariables(3, 2, 1);
    EXPECT_EQ(state->variables[4], 3);
    EXPECT_EQ(state->variables[5], 2);
    EXPECT_EQ(state->variables[6], 1);
    // Variables 0 and 1 are written straight into the library's state before
    // ReadDriverStartVariables reads them back.
    state->variables[0] = 150;
    state->variables[1] = 0;
    ReadDriverStartVariables();
    EXPECT_EQ(g_DriverGammaScale, 192);
    EXPECT_EQ(g_DriverFillRects, 0);

    // The dialog call goes through to the library and is its last recorded call.
    EXPECT_EQ(RenderDriverSettingsDialog(nullptr, 1), 1);
    EXPECT_EQ(state->calls.back(), std::string("GFXDLL_DoSettingsDialog"));
}

TEST_F(RenderDriverLibraries, DiscoveryLooksInTheExecutablesFolderNotTheWorkingFolder)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The working folder is moved to one holding Video_Null.so, so finding it would mean the
    // working folder was searched.
    ASSERT_EQ(chdir(ULMAR_PROGRAM_DIR), 0);   // holds Video_Null.so; the test program's folder holds none
    SetRenderDriverFolder(nullptr);
    const std::string folder = RenderDriverFolder();
    const int32_t found = FindRenderDrivers(nullptr);
    // Restored before the checks, so a failing EXPECT does not leave the process in the program
    // folder.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_NE(folder, ULMAR_PROGRAM_DIR);
    EXPECT_EQ(folder.substr(folder.rfind('/')), "/tests");
    // The folder searched is the test program's own, ending in /tests, and it holds no driver.
    EXPECT_EQ(found, 0);
}

TEST_F(RenderDriverLibraries, ARecordNamingAMissingLibraryDoesNotBind)
{
    SetRenderDriverFolder(BIND.c_str());
    FindRenderDrivers(nullptr);
    // Record 0 now names a library that does not exist.
    std::snprintf(g_RenderDrivers[0].libraryName, sizeof g_RenderDrivers[0].libraryName, "Video_Gone.so");
    g_RenderDriver = 0;
    EXPECT_EQ(BindRenderDriver(), 0);
    // An index equal to the record count, one past the last record, also refuses to bind.
    g_RenderDriver = g_RenderDriverCount;
    EXPECT_EQ(BindRenderDriver(), 0);
}

} // namespace
