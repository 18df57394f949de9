// soft_output_test.cpp -- the software driver as the program meets it: faulty lists logged and
// cut short without a crash, frames written as PNG (read back with libpng), every N-th frame
// into VIDEO_SOFT_DIR, screen grabs in the working folder, and Video_Soft.so found beside the
// program and bound by file.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "render/renderdriver.h"
#include "soft_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t RED = Rgba(255, 0, 0);
constexpr uint32_t GREEN = Rgba(0, 255, 0);

// An empty folder of its own under the test temporary folder.
fs::path FreshFolder(const char* name)
{
    // The folder is emptied first so that files left by an earlier run cannot show up.
    // EveryNthFrameIsWrittenUnderItsNumber lists the whole folder and expects exactly two names,
    // so one leftover file would fail it.
    const fs::path folder = fs::path(testing::TempDir()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Reads a PNG as 8-bit RGB; empty when it cannot be read.
std::vector<uint8_t> ReadPng(const fs::path& path, uint32_t* width, uint32_t* height)
{
    png_image image;
    // libpng's simplified read interface needs a zeroed png_image with only its version set before
    // png_image_begin_read_from_file is called.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // A missing or unreadable file gives an empty vector, which ExpectPngShows checks before it
    // touches width or height.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format is set after the header is read, so png_image_finish_read converts whatever the
    // file holds to 3 bytes a pixel. PNG_IMAGE_SIZE then comes to width * height * 3.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the packed stride of the chosen format. When the read
    // fails, the image is freed here before the empty vector goes back.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    *width = image.width;
    *height = image.height;
    // The width and height outputs are written only on this successful path, so callers keep their
    // own starting values otherwise.
    return rgb;
}

// The PNG shows every pixel of the image as a 2 x 2 block.
void ExpectPngShows(const fs::path& path, const std::vector<uint32_t>& image)
{
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgb = ReadPng(path, &width, &height);
    ASSERT_FALSE(rgb.empty()) << path;
    // The PNG is twice the drawn image in each direction. For example, PNG pixel (639, 1) maps to
    // image pixel (319, 0) through the index in the loop below.
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 480u);
    // The loop counts the wrong pixels instead of asserting each one, so a bad file gives one
    // failure with a total rather than thousands of messages.
    int32_t wrong = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = image[(y / 2) * SOFT_WIDTH + x / 2];
            const uint8_t* q = &rgb[(size_t{y} * width + x) * 3];
            wrong += q[0] != Channel(p, 0) || q[1] != Channel(p, 1) || q[2] != Channel(p, 2);
        }
    }
    EXPECT_EQ(wrong, 0) << path;
}

// ---- Faulty lists ---------------------------------------------------------------------------

TEST_F(SoftScene, FaultyListIsLoggedAndItsRestSkipped)
{
    struct Case {
        const char* name;
        // The red and green fills around the fault tell how far the list ran. Ten by ten red
        // pixels must be there, and none of the later 20 x 20 green fill may be.
        uint32_t w0, w1;   // the faulty command, between a red and a green fill
        const char* log;
    };
    // Every expected line names command 3, because the same three commands come before the faulty
    // one in each case.
    const Case cases[] = {
        {"unknown opcode", 0x55, 0, "Video_Soft: list 0, command 3, opcode 0x55: unknown opcode\n"},
        {"triangle on an unloaded slot", DL_OP_TRIANGLE, 0x00030201,
         "Video_Soft: list 0, command 3, opcode 0xBF: triangle on an unloaded slot\n"},
        {"vertices outside the arena", DL_OP_VERTEX | 4u << 16, 0x00100000,
         "Video_Soft: list 0, command 3, opcode 0x04: vertices outside arenas\n"},
        {"texture never handed over", DL_OP_TEXTURE_SELECT | 7u << 8, 0,
         "Video_Soft: list 0, command 3, opcode 0xA9: texture number not handed over\n"},
    };
    for (const Case& c : cases) {
        // The fixture's SetUp runs once more for each case, so that each case starts from a fresh
        // list and image. SoftFaultCount must read 1 each time, not a running total.
        SetUp();
        RenderMode(RM_NONE);
        Prim(RED);
        Fill(0, 0, 10, 10);
        Put(c.w0, c.w1);
        Prim(GREEN);
        Fill(0, 0, 20, 20);
        // Stderr is captured only around Draw, so the text compared is just what this list logs.
        testing::internal::CaptureStderr();
        Draw();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.name;
        EXPECT_EQ(Count(RED), 100) << c.name << ": drawn up to the fault";
        EXPECT_EQ(Count(GREEN), 0) << c.name << ": nothing after it";
        EXPECT_EQ(SoftFaultCount(), 1u) << c.name;
    }

    SetUp();
    testing::internal::CaptureStderr();
    // A null list is refused before any command is read, so the log names command 0 and opcode
    // 0x00.
    SoftProcessDisplayList(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Video_Soft: list 0, command 0, opcode 0x00: list outside arenas\n");
}

// ---- Frames as PNG --------------------------------------------------------------------------

// A scene with fills at the corners and a Gouraud triangle over them.
class SoftFrames : public SoftScene {
protected:
    void DrawScene()
    {
        // A dark background with single-pixel marks at opposite corners means that a PNG flipped,
        // shifted or cut by one row or column would not match pixel for pixel. The Gouraud
        // triangle adds many distinct colours.
        RenderMode(RM_NONE);
        Prim(Rgba(10, 20, 30));
        Fill(0, 0, SOFT_WIDTH, SOFT_HEIGHT);
        Prim(RED);
        // Fill's lower-right corner is exclusive, so (319, 0) to (320, 1) paints just one pixel.
        Fill(319, 0, 320, 1);    // the last column of the first row
        Prim(GREEN);
        Fill(0, 239, 1, 240);    // the first column of the last row
        Model(PixelMatrix());
        SetGeometry(DL_GEOM_SHADE | DL_GEOM_SMOOTH);
        ModeWord(19);
        Prim(Rgba(255, 255, 255));
        Vertices(0, {datagen::DlVertex{.x = 50, .y = 40, .r = 255, .g = 0, .b = 0},
                     datagen::DlVertex{.x = 80, .y = 200, .r = 0, .g = 255, .b = 0},
                     datagen::DlVertex{.x = 250, .y = 100, .r = 0, .g = 0, .b = 255}});
        Triangle(0, 1, 2);
        Draw();
    }
};

TEST_F(SoftFrames, ShownFrameWrittenAsPngReadsBackPixelForPixel)
{
    const fs::path folder = FreshFolder("soft_png");
    // With 1 as the interval, every ended frame is written. The first ended frame is named with
    // number 1 in six digits.
    SoftSetOutput(folder.c_str(), 1);
    DrawScene();
    SoftEndScene();
    std::vector<uint32_t> shown(SOFT_PIXELS);
    // The image the driver shows after SoftEndScene must be the same one the fixture read back by
    // Draw.
    SoftCopyShownImage(shown.data());
    EXPECT_EQ(shown, image_);
    ExpectPngShows(folder / "frame000001.png", image_);
    // Writing into a folder that does not exist returns false.
    EXPECT_FALSE(SoftWritePng((folder / "missing" / "x.png").c_str(), image_.data()));
}

TEST_F(SoftFrames, EveryNthFrameIsWrittenUnderItsNumber)
{
    const fs::path folder = FreshFolder("soft_every");
    // Seven empty frames with an interval of 3 should leave only frames 3 and 6 on disk, numbered
    // by frame count and not by files written.
    SoftSetOutput(folder.c_str(), 3);
    for (int frame = 1; frame <= 7; ++frame) {
        SoftBeginScene(0);
        SoftEndScene();
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    // directory_iterator gives no set order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame000003.png", "frame000006.png"}));
}

TEST_F(SoftFrames, ScreenGrabTakesTheFirstFreeNameInTheWorkingFolder)
{
    const fs::path folder = FreshFolder("soft_grab");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    { std::FILE* taken = std::fopen("grab0000.png", "wb"); ASSERT_NE(taken, nullptr); std::fclose(taken); }
    DrawScene();
    SoftEndScene();
    // The frame begun here is still empty, and the grab must still show the frame ended just
    // before.
    SoftBeginScene(0);   // a frame being drawn is not what a grab shows
    SoftDumpScreen();
    SoftDumpScreen();
    // The working folder is put back before the checks below, which use full paths.
    ASSERT_EQ(chdir(previous), 0);
    ExpectPngShows(folder / "grab0001.png", image_);
    EXPECT_TRUE(fs::exists(folder / "grab0002.png"));
    EXPECT_EQ(fs::file_size(folder / "grab0000.png"), 0u);
}

// ---- Frames drawn on threads ----------------------------------------------------------------

// Every frame the presenter is handed, in the order it comes.
std::vector<std::vector<uint32_t>> s_Presented;

void KeepPresented(const uint32_t* image, void*)
{
    // The frame's pixels are copied at once, so the list holds its own copy of each frame. The
    // callback gets a null user pointer, so the frames are kept in this global.
    s_Presented.emplace_back(image, image + SOFT_PIXELS);
}

// Frames that differ from each other: a background of the frame's own and a Gouraud triangle
// moved along. The program may reuse a list's memory as soon as the driver has it, so the arena
// is scribbled over before each scene ends.
class SoftPipeline : public SoftFrames {
protected:
    // Each test here changes the number of drawing threads, so it is set back with -1 after each
    // one.
    void TearDown() override { SoftSetDrawingThreads(-1); }

    void Restart()
    {
        // Restart rewinds both the list writer and data_ to their start, so each frame's list is
        // written over the same arena memory.
        list_ = ListWriter(arena_);
        data_ = 0x10000;
    }

    void DrawFrame(uint32_t n)
    {
        SoftBeginScene(0);
        Restart();
        RenderMode(RM_NONE);
        Prim(Background(n));
        Fill(0, 0, SOFT_WIDTH, SOFT_HEIGHT);
        Model(PixelMatrix());
        SetGeometry(DL_GEOM_SHADE | DL_GEOM_SMOOTH);
        ModeWord(19);
        Prim(Rgba(255, 255, 255));
        // The triangle moves 15 pixels a frame. At n = 11 it spans x 185 to 305, which is still
        // inside the 320-pixel width.
        const int16_t x = static_cast<int16_t>(20 + 15 * n);
        Vertices(0, {datagen::DlVertex{.x = x, .y = 40, .r = 255, .g = 0, .b = 0},
                     datagen::DlVertex{.x = static_cast<int16_t>(x + 30), .y = 200, .r = 0, .g = 255, .b = 0},
                     datagen::DlVertex{.x = static_cast<int16_t>(x + 120), .y = 100, .r = 0, .g = 0, .b = 255}});
        Triangle(0, 1, 2);
        list_.End();
        SoftProcessDisplayList(list_.List());
        // The arena is overwritten after the list has been handed over but before the scene ends.
        // If a drawing thread read the list late, it would find 0xA5 bytes and draw a different
        // frame.
        std::memset(arena_, 0xA5, 1u << 20);
        SoftEndScene();
    }

    // Red grows by 10 a frame, which stays below 256 for the 12 frames drawn.
    static uint32_t Background(uint32_t n) { return Rgba(10 * n, 20, 30); }
};

TEST_F(SoftPipeline, FramesDrawnOnThreadsAreShownInOrderAsTheyAreDrawnAlone)
{
    constexpr uint32_t FRAMES = 12;
    std::vector<std::vector<uint32_t>> presented[2];
    // The same 12 frames are drawn first with 0 drawing threads, then with 4, each time into a
    // fresh copy of the presented frames.
    const int32_t threads[2] = {0, 4};
    for (int k = 0; k < 2; ++k) {
        SoftSetDrawingThreads(threads[k]);
        s_Presented.clear();
        SoftSetPresenter(KeepPresented, nullptr);
        for (uint32_t n = 0; n < FRAMES; ++n) DrawFrame(n);
        SoftSetPresenter(nullptr, nullptr);
        presented[k] = s_Presented;
    }
    ASSERT_EQ(presented[0].size(), FRAMES);
    for (uint32_t n = 0; n < FRAMES; ++n) {
        // The corner pixel is the frame's own background, which shows frames come in order. The
        // count shows the triangle is in the frame as well.
        EXPECT_EQ(presented[0][n][0], Background(n)) << "frame " << n;
        EXPECT_NE(std::count(presented[0][n].begin(), presented[0][n].end(), Background(n)), SOFT_PIXELS)
            << "frame " << n << " shows its triangle";
    }
    // Comparing the whole sequences also compares their lengths, so the threaded run must present
    // exactly 12 frames, identical to the unthreaded ones.
    EXPECT_TRUE(presented[0] == presented[1]) << "4 drawing threads show other frames than none";
}

TEST_F(SoftPipeline, ListsWithNoNewSceneDrawOnTheFrameEndedLast)
{
    SoftSetDrawingThreads(4);
    // Frame 3 is ended here, and no SoftBeginScene follows, so the lists below go onto frame 3's
    // image.
    DrawFrame(3);
    Restart();
    RenderMode(RM_NONE);
    Prim(RED);
    Fill(0, 0, 10, 10);
    Draw();   // a look at the image draws what has come so far
    EXPECT_EQ(Pixel(0, 0), RED);
    // The red fill covers only x 0 to 9, so x 12 still shows frame 3's background.
    EXPECT_EQ(Pixel(12, 0), Background(3)) << "the frame ended last is drawn on over";
    Restart();
    RenderMode(RM_NONE);
    Prim(GREEN);
    Fill(10, 0, 20, 10);
    list_.End();
    SoftProcessDisplayList(list_.List());
    // Ending the scene shows both fills together: red at 0, green at 12, and frame 3's background
    // at 25, beyond both.
    SoftEndScene();
    std::vector<uint32_t> shown(SOFT_PIXELS);
    SoftCopyShownImage(shown.data());
    EXPECT_EQ(shown[0], RED);
    EXPECT_EQ(shown[12], GREEN);
    EXPECT_EQ(shown[25], Background(3));
}

// ---- The library beside the program ---------------------------------------------------------

TEST(SoftDriverLibrary, FoundBesideTheProgramAboveTheNullDriverAndRunByFile)
{
    CaptureReports();
    SetRenderDriverFolder(ULMAR_PROGRAM_DIR);
    // At least two drivers must be found, so that both the software and the null driver can be
    // looked up below.
    ASSERT_GE(FindRenderDrivers(nullptr), 2);
    int32_t soft = -1, null = -1;
    for (int32_t i = 0; i < g_RenderDriverCount; ++i) {
        if (std::strcmp(g_RenderDrivers[i].driverName, "Video_Soft") == 0) soft = i;
        if (std::strcmp(g_RenderDrivers[i].driverName, "Video_Null") == 0) null = i;
    }
    ASSERT_GE(soft, 0);
    ASSERT_GE(null, 0);
    EXPECT_STREQ(g_RenderDrivers[soft].libraryName, "Video_Soft.so");
    // The software driver's sort key must be larger than the null driver's.
    EXPECT_GT(g_RenderDrivers[soft].sortKey, g_RenderDrivers[null].sortKey);

    // Only the parent folder is made here; the frames subfolder must be made by the driver when it
    // first writes.
    const fs::path folder = FreshFolder("soft_library") / "frames";   // made by the driver
    ASSERT_EQ(setenv("VIDEO_SOFT_DIR", folder.c_str(), 1), 0);
    // The variables are read at initialisation. They are cleared once InitializeRenderDriver has
    // run, and frames 2 and 4 are still written, so later changes do not matter.
    ASSERT_EQ(setenv("VIDEO_SOFT_EVERY", "2", 1), 0);
    g_RenderDriver = soft;
    ASSERT_EQ(BindRenderDriver(), 1);
    EXPECT_TRUE(Reports().empty()) << Reports()[0];
    int32_t word = 1, flag = 0;
    EXPECT_EQ(InitializeRenderDriver(nullptr, 640, 480, &word, &flag), 1);
    EXPECT_EQ(flag, 1);
    unsetenv("VIDEO_SOFT_DIR");
    unsetenv("VIDEO_SOFT_EVERY");

    uint8_t* arena = DriverTestArena(DRIVER_TEST_ARENA_SIZE);
    ListWriter list(arena);
    // The fill's corner is packed into w0 as 320 by 240. Frame 4's PNG must be green all over, so
    // the fill covers the whole screen.
    list.Put(DL_W0_SEGMENT0, 0).Put(DL_W0_PRIM_COLOUR_FULL, GREEN).Put(DL_OP_FILL_RECT | (240u << 12 | 320u) << 8, 0);
    list.End();
    for (int frame = 1; frame <= 4; ++frame) {
        g_GfxDll.BeginScene(0);
        g_GfxDll.ProcessDisplayList(list.List());
        g_GfxDll.EndScene();
        // Each frame reports 33 ms.
        EXPECT_EQ(g_GfxDll.WaitAndGetFrameMSTime(0), 33u);
    }
    EXPECT_FALSE(fs::exists(folder / "frame000001.png"));
    EXPECT_FALSE(fs::exists(folder / "frame000003.png"));
    ExpectPngShows(folder / "frame000004.png", std::vector<uint32_t>(SOFT_PIXELS, GREEN));
    EXPECT_TRUE(fs::exists(folder / "frame000002.png"));
    // Driver variable 100 reads 4 after the four frames drawn.
    EXPECT_EQ(GetDriverVariable(100), 4);

    testing::internal::CaptureStdout();
    g_GfxDll.ShutdownDriver();
    // Shutdown prints one summary line on stdout: 4 frames and 4 lists drawn, with only frames 2
    // and 4 written.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Video_Soft: 4 frames, 4 lists, 0 faults, 2 frames written\n");
    // The driver, the driver folder and the report handler are all reset, so later tests do not
    // inherit them.
    UnbindRenderDriver();
    SetRenderDriverFolder(nullptr);
    SetRenderDriverReportHandler(nullptr);
}

} // namespace
