// driver_fixtures.h -- shared pieces of the driver tests: memory that display lists may point
// into (below 4 GB, at 256 MB or above, as the console memory), a list writer over it, the
// render-driver report log and a data image on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datagen/writer.h"

// A committed block of size bytes at an address that fits a 32-bit word and is not taken for
// a segment address. The same block on every call (sizes up to 4 MB).
uint8_t* DriverTestArena(size_t size);
inline constexpr size_t DRIVER_TEST_ARENA_SIZE = 4u << 20;

uint32_t Address32(const void* p);

// Writes commands from a place in the arena.
struct ListWriter {
    uint32_t* at;
    uint32_t* start;
    explicit ListWriter(void* place) : at(static_cast<uint32_t*>(place)), start(at) {}
    ListWriter& Put(uint32_t w0, uint32_t w1)
    {
        at[0] = w0;
        at[1] = w1;
        at += 2;
        return *this;
    }
    ListWriter& End() { return Put(0xB8, 0); }
    const uint32_t* List() const { return start; }
};

// Every render-driver report since the last ClearReports.
const std::vector<std::string>& Reports();
void ClearReports();
void CaptureReports();   // installs the handler
bool ReportsContain(const std::string& text);

// Writes the image to a test file and opens it as the data image.
void OpenTestDataImage(const datagen::Bytes& image, const char* name);
