// textures_fuzz.cpp -- fuzz target: any bytes as the data image file whose texture sets and
// picture sets are handed to the render driver at start-up (EnumerateTexturesToDriver, read through
// the opened image file), with the recording driver bound. The count announced is the image sets,
// the built-in texture and every tile; a driver that wants them is handed exactly that many, each
// a texture it can keep (what cannot be read or converted comes as a placeholder), in number order;
// every image texture is checked for blood once.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/switches.h"
#include "data/dataimage.h"
#include "drivers/record/record.h"
#include "fuzz_support.h"
#include "render/renderdriver.h"

namespace {

// Textures handed over per input: an image of a few hundred kilobytes names no more than this
// many tiles of its own bytes.
constexpr size_t MOST_TEXTURES = 1u << 20;

void IgnoreReport(const char*) {}

const std::string& ImagePath()
{
    static const std::string path =
        std::string(FuzzScratchFolder()) + "/textures_fuzz_" + std::to_string(getpid()) + ".lss";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    {
        std::ofstream out(ImagePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(in.bytes.data()), static_cast<std::streamsize>(in.bytes.size()));
    }
    SetRenderDriverReportHandler(IgnoreReport);
    FuzzCheck(SetLevelSetPath(ImagePath()));
    if (OpenDataImage() != 0) {
        SetRenderDriverReportHandler(nullptr);
        return 0;
    }
    RecordReset();
    FuzzCheck(BindRenderDriverOps(RecordResolve) == 1);
    RecordState().enumerationAnswer = in.choice & 1;

    const int32_t count = EnumerateTexturesToDriver(nullptr);
    const RecordDriverState& s = RecordState();
    FuzzCheck(g_ImageTextureCount >= 0 && g_BuiltinTexture == g_ImageTextureCount &&
              g_FirstPictureTexture == g_ImageTextureCount + 1);
    FuzzCheck(count >= g_FirstPictureTexture);
    FuzzCheck(s.textures.announced == count);
    FuzzCheck(s.bloodTextures.size() == static_cast<size_t>(g_ImageTextureCount));
    int32_t first = g_FirstPictureTexture;
    for (int32_t set = 0; set < PictureSetCount(); ++set) {
        const int32_t at = PictureSetFirstTexture(set);
        FuzzCheck(at >= first && at <= count);
        first = at;
    }
    FuzzCheck(PictureSetFirstTexture(PictureSetCount()) == -1);
    if (s.enumerationAnswer == 0) {
        FuzzCheck(s.textures.textures.size() == static_cast<size_t>(count));
        FuzzCheck(s.textures.textures.size() <= MOST_TEXTURES);
        for (const std::vector<uint8_t>& t : s.textures.textures) FuzzCheck(t.size() >= 8);
    } else {
        FuzzCheck(s.textures.textures.empty());
    }
    UnbindRenderDriver();
    CloseOpenedDataImage();
    SetRenderDriverReportHandler(nullptr);
    return 0;
}
