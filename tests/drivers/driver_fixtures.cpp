// driver_fixtures.cpp -- arena memory, report log and data image for the driver tests.
#include "driver_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "base/addr32.h"
#include "data/dataimage.h"
#include "platform/kernel/kernel.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"

namespace {

// Shared report log: Collect appends each render-driver report as a copy, CaptureReports empties
// it before installing Collect, and it keeps growing until ClearReports.
std::vector<std::string> s_Reports;

void Collect(const char* text)
{
    s_Reports.emplace_back(text);
}

} // namespace

uint8_t* DriverTestArena(size_t size)
{
    // Reserved once and kept for the whole process, so every later call gets the same pointer
    // whatever size it passes; only sizes above DRIVER_TEST_ARENA_SIZE abort.
    static uint8_t* arena = nullptr;
    if (size > DRIVER_TEST_ARENA_SIZE) std::abort();
    if (!arena) {
        // Tries 0x60000000, 0x61000000 and so on in 16 MB steps below 0xF0000000, so the block's
        // address fits a 32-bit word; the first place that is both reserved and committed becomes
        // the arena, and the process aborts when none is.
        for (uintptr_t at = 0x60000000; at < 0xF0000000 && !arena; at += 0x01000000) {
            void* place = plat::ReserveAt(at, DRIVER_TEST_ARENA_SIZE);
            if (place && plat::Commit(place, DRIVER_TEST_ARENA_SIZE)) arena = static_cast<uint8_t*>(place);
        }
        if (!arena) std::abort();
    }
    return arena;
}

uint32_t Address32(const void* p)
{
    return Addr32(p);
}

const std::vector<std::string>& Reports()
{
    return s_Reports;
}

void ClearReports()
{
    s_Reports.clear();
}

void CaptureReports()
{
    s_Reports.clear();
    SetRenderDriverReportHandler(Collect);
}

bool ReportsContain(const std::string& text)
{
    // Matches by substring, so a test can look for a fixed prefix of a longer report.
    for (const std::string& r : s_Reports)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

void OpenTestDataImage(const datagen::Bytes& image, const char* name)
{
    // Test cases run as parallel processes: each writes its own copy.
    const std::string path = testing::TempDir() + std::to_string(getpid()) + "_" + name;
    // Each ASSERT here returns only from this helper, not from the calling test, which keeps
    // running after a failure.
    ASSERT_TRUE(datagen::WriteFile(path, image));
    ASSERT_TRUE(SetLevelSetPath(path));
    ASSERT_EQ(OpenDataImage(), 0);
}
