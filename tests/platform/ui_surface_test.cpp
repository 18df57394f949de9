// ui_surface_test.cpp -- surfaces (fill, blit, clipping), PNG files read back pixel for pixel,
// and file dialogs answered by script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/filedialog.h"
#include "platform/ui/surface.h"

namespace {

using namespace plat;

// Makes a unique folder under /tmp for one test and removes it with all its files when destroyed;
// if mkdtemp fails the path stays empty, which the tests check before use and the destructor
// skips.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/ui_surface_XXXXXX";
        // mkdtemp replaces the XXXXXX in the buffer itself, so the buffer then holds the made
        // folder's path.
        if (mkdtemp(pattern))
            m_path = pattern;
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST(UiSurface, FillAndBlitClipToBothSurfaces)
{
    Surface target;
    SurfaceResize(target, 8, 6, 0x000000);
    // The area reaches past the top left, so only (0, 0) to (1, 1) are filled; (2, 2) shows the
    // far edge 2 is excluded.
    SurfaceFill(target, Rect{-3, -3, 2, 2}, 0x112233);   // clipped at the top left
    EXPECT_EQ(SurfacePixel(target, 0, 0), 0x112233u);
    EXPECT_EQ(SurfacePixel(target, 1, 1), 0x112233u);
    EXPECT_EQ(SurfacePixel(target, 2, 2), 0u);

    Surface source;
    SurfaceResize(source, 4, 4, 0);
    // Each source pixel holds its x in the red byte and its y in the low byte, so a target pixel
    // names the source pixel it came from.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            source.pixels[y * 4 + x] = static_cast<uint32_t>(0x010000 * x + y);
    // Source area starting outside the source, landing partly outside the target.
    SurfaceBlit(target, 6, 3, source, Rect{-1, 1, 4, 4});
    EXPECT_EQ(SurfacePixel(target, 6, 3), 0u);          // the column left of the source
    EXPECT_EQ(SurfacePixel(target, 7, 3), 0x000001u);   // source (0, 1)
    EXPECT_EQ(SurfacePixel(target, 7, 5), 0x000003u);   // source (0, 3)
    EXPECT_EQ(SurfacePixel(target, 8, 3), 0u);          // outside the target reads 0

    Surface refused;
    // A side above WINDOW_MAX_SIDE is refused: the surface stays empty with width 0.
    SurfaceResize(refused, WINDOW_MAX_SIDE + 1, 1, 0);
    EXPECT_EQ(refused.width, 0);
    EXPECT_TRUE(refused.pixels.empty());
}

TEST(UiSurface, PngReadBackGivesTheSamePixels)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    Surface picture;
    SurfaceResize(picture, 17, 5, 0);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<uint32_t>(i * 0x0F0E0D) & 0x00FFFFFFu;
    const std::string path = folder.Path() + "/frame.png";
    ASSERT_TRUE(SurfaceWritePng(picture, path));

    Surface back;
    ASSERT_TRUE(SurfaceReadPng(path, back));
    EXPECT_EQ(back.width, 17);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.pixels, picture.pixels);

    // Not a picture, or none at all.
    std::FILE* junk = std::fopen((folder.Path() + "/junk.png").c_str(), "wb");
    ASSERT_NE(junk, nullptr);
    std::fputs("not a png", junk);
    std::fclose(junk);
    EXPECT_FALSE(SurfaceReadPng(folder.Path() + "/junk.png", back));
    EXPECT_FALSE(SurfaceReadPng(folder.Path() + "/missing.png", back));
    // The failing writes print to standard error; it is captured only to keep the test output
    // quiet and is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SurfaceWritePng(Surface{}, folder.Path() + "/empty.png"));
    EXPECT_FALSE(SurfaceWritePng(picture, folder.Path() + "/no/such/folder.png"));
    testing::internal::GetCapturedStderr();
}

TEST(UiFileDialog, ScriptAnswersThenHeadlessCancels)
{
    FileDialogClearLog();
    // One scripted answer: the first dialog is chosen with "saved.key"; once the script is used
    // up, later dialogs cancel.
    FileDialogScript({{true, "saved.key"}});
    // A pointer value with no window made for it; the test only compares it with what the log
    // recorded.
    auto* owner = reinterpret_cast<Window*>(0x2000);
    testing::internal::CaptureStderr();
    std::string path = "untouched";
    EXPECT_TRUE(FileDialog(owner, FileDialogRequest{FileDialogKind::Save, "Save Configuration",
                                                    "*.key", "key"},
                           path));
    EXPECT_EQ(path, "saved.key");
    path = "untouched";
    // The script is used up, so the Open dialog cancels and the path is left as it was.
    EXPECT_FALSE(FileDialog(owner, FileDialogRequest{FileDialogKind::Open, "Open Configuration",
                                                     "*.key", "key"},
                            path));
    EXPECT_EQ(path, "untouched");
    testing::internal::GetCapturedStderr();

    // Both calls are logged in order, each with its owner, request and whether a file was chosen.
    auto log = FileDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].owner, owner);
    EXPECT_EQ(log[0].request.title, "Save Configuration");
    EXPECT_EQ(log[0].request.kind, FileDialogKind::Save);
    EXPECT_TRUE(log[0].chosen);
    EXPECT_EQ(log[1].request.title, "Open Configuration");
    EXPECT_FALSE(log[1].chosen);
}

} // namespace
