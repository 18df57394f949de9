// dataimage.cpp -- the game data image: opening, reading before the mapping, mapping, copying.
#include "data/dataimage.h"

#include "base/switches.h"
#include "data/streaming.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messagebox.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

const uint8_t* g_DataImageBase = nullptr;
uint32_t g_DataImageSize = 0;

namespace {

std::FILE* s_OpenedFile = nullptr;             // the level-set file opened for reading
std::unique_ptr<uint8_t[]> s_MemoryCopy;      // the fallback image read whole
uint64_t s_FileSize = 0;
int64_t s_FileTime = 0;
std::string s_ImageName;                       // the image in use, as stored; empty: bytes handed in

bool FitsImage(uint64_t size)
{
    return size > 0 && size < CACHE_DERIVED_KEY_BASE;
}

void NoteFile(const std::string& hostPath)
{
    std::error_code error;
    // A failed size query leaves the size at 0, so FitsImage refuses the file in ReadWhole and
    // ReadDataImage refuses every range.
    s_FileSize = std::filesystem::file_size(hostPath, error);
    if (error) s_FileSize = 0;
    const auto written = std::filesystem::last_write_time(hostPath, error);
    // The write time is moved from the file clock to the system clock before being counted in
    // whole seconds; any error gives 0.
    s_FileTime = error ? 0
                       : std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
}

bool ReadWhole(const std::string& hostPath)
{
    std::FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (!f) return false;
    NoteFile(hostPath);
    bool ok = FitsImage(s_FileSize);
    if (ok) {
        // The nothrow allocation turns a failed allocation into a false return. A short read also
        // fails, and the copy is then dropped below, so DataImageIsMemoryCopy stays false.
        s_MemoryCopy.reset(new (std::nothrow) uint8_t[s_FileSize]);
        ok = s_MemoryCopy && std::fread(s_MemoryCopy.get(), 1, s_FileSize, f) == s_FileSize;
    }
    std::fclose(f);
    if (!ok) s_MemoryCopy.reset();
    return ok;
}

void ShowBoxWithoutOwner(const char* text)
{
    plat::MessageBox(nullptr, text, "Error", plat::MbButtons::Ok, plat::MbIcon::Error);
}

DataImageErrorBox s_ErrorBox = ShowBoxWithoutOwner;

void ErrorBoxWithPath(const char* format, const char* path)
{
    // The text is sized for a level-set path plus the format's words; snprintf truncates anything
    // longer instead of overrunning.
    char text[LEVEL_SET_PATH_SIZE + 64];
    snprintf(text, sizeof text, format, path);
    s_ErrorBox(text);
}

} // namespace

void SetDataImageErrorBox(DataImageErrorBox show) { s_ErrorBox = show != nullptr ? show : ShowBoxWithoutOwner; }

int32_t OpenDataImage()
{
    // Closing the handle and dropping any earlier copy first means that a second call leaks no
    // handle and leaves no stale copy, which ReadDataImage would otherwise prefer over the file.
    CloseOpenedDataImage();
    s_MemoryCopy.reset();
    const std::string path = plat::ResolvePath(g_LevelSetPath);
    s_OpenedFile = std::fopen(path.c_str(), "rb");
    if (s_OpenedFile) {
        NoteFile(path);
        return 0;
    }
    // The fallback is tried only when the level-set file cannot be opened; its size and time then
    // replace the noted ones.
    return ReadWhole(plat::ResolvePath(DATA_IMAGE_FALLBACK_PATH)) ? 0 : -1;
}

const char* DataImageName()
{
    return s_ImageName.empty() ? "the data image" : s_ImageName.c_str();
}

bool DataImageIsMemoryCopy()
{
    return s_MemoryCopy != nullptr;
}

uint64_t DataImageFileSize()
{
    return s_FileSize;
}

int64_t DataImageFileTime()
{
    return s_FileTime;
}

int32_t ReadDataImage(void* destination, uint32_t offset, uint32_t length)
{
    // Widening to 64 bits keeps the sum from wrapping. For example, offset 0xFFFFFFF0 with length
    // 0x20 sums to 0x100000010 rather than 0x10, so the range is refused.
    if (uint64_t{offset} + length > s_FileSize) {
        memset(destination, 0, length);
        return -1;
    }
    if (s_MemoryCopy) {
        memcpy(destination, s_MemoryCopy.get() + offset, length);
        return 0;
    }
    // Every read seeks first because the handle's position is shared between calls. A short read
    // zero-fills the whole destination, not only the missing tail.
    if (!s_OpenedFile || std::fseek(s_OpenedFile, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(destination, 1, length, s_OpenedFile) != length) {
        memset(destination, 0, length);
        return -1;
    }
    return 0;
}

void CloseOpenedDataImage()
{
    if (s_OpenedFile) std::fclose(s_OpenedFile);
    s_OpenedFile = nullptr;
}

int32_t MapDataImage()
{
    if (s_MemoryCopy) {
        // The globals point into s_MemoryCopy, which keeps ownership. The name is set after the
        // call because AdoptDataImage clears it.
        const int32_t adopted = AdoptDataImage(s_MemoryCopy.get(), static_cast<uint32_t>(s_FileSize));
        s_ImageName = DATA_IMAGE_FALLBACK_PATH;
        return adopted;
    }
    return MapDataFile(g_LevelSetPath);
}

int32_t MapDataFile(const char* path)
{
    plat::MappedFile view;
    // No sharing mode exists here: the file is opened read-only and mapped privately.
    switch (plat::MapFileReadOnly(plat::ResolvePath(path), view)) {
    case plat::MapResult::OpenFailed:
        ErrorBoxWithPath("Error opening data file: %s", path);
        return -1;
    case plat::MapResult::MapFailed:
        ErrorBoxWithPath("Error mapping data file: %s", path);
        return -2;
    case plat::MapResult::Ok:
        break;
    }
    if (!FitsImage(view.size)) {
        // Offsets at and above the derived keys would be taken for them.
        ErrorBoxWithPath("Error mapping data file: %s", path);
        return -2;
    }
    // The globals change only after every check has passed, so a failed mapping leaves the earlier
    // image in use.
    g_DataImageBase = view.data;
    g_DataImageSize = static_cast<uint32_t>(view.size);
    s_ImageName = path;
    return 0;
}

int32_t CloseDataFile()
{
    // The view holds the file open by itself; only the reading handle is ours to close.
    CloseOpenedDataImage();
    return 0;
}

int32_t AdoptDataImage(const uint8_t* buffer, uint32_t size)
{
    if (!buffer || !FitsImage(size)) return -2;
    g_DataImageBase = buffer;
    g_DataImageSize = size;
    s_ImageName.clear();
    return 0;
}

int32_t DataCopy(int32_t ignored, uint32_t source, void* destination, uint32_t length)
{
    (void)ignored;
    // A null base means no image has been mapped or adopted yet. The 64-bit sum guards against
    // wrap as in ReadDataImage.
    if (!g_DataImageBase || uint64_t{source} + length > g_DataImageSize) {
        memset(destination, 0, length);
        return -1;
    }
    memcpy(destination, g_DataImageBase + source, length);
    return 0;
}

bool ShowSwapFileFull()
{
    const plat::MbResult answer = plat::MessageBox(
        nullptr, "Memory allocation failed.  Swapfile must be full, free up some space on swap volume.",
        "Memory Allocation Failure", plat::MbButtons::RetryCancel, plat::MbIcon::None);
    return answer == plat::MbResult::Retry;
}
