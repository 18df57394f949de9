// addr32_test.cpp -- console memory and static data convert to 32 bits; anything else stops.
#include <gtest/gtest.h>

#include "base/addr32.h"
#include "base/console.h"

namespace {

int g_StaticWord = 1;

TEST(Addr32, ConsoleMemoryAndStaticDataPass)
{
    EXPECT_EQ(Addr32(reinterpret_cast<void*>(g_ConsoleMemoryBase)), g_ConsoleMemoryBase);
    // The last byte of the emulated heap, base plus size minus one, still fits in 32 bits and
    // comes back unchanged.
    const uintptr_t heapEnd = g_ConsoleMemoryBase + CONSOLE_HEAP_SIZE - 1;
    EXPECT_EQ(Addr32(reinterpret_cast<void*>(heapEnd)), heapEnd);
    EXPECT_EQ(Addr32(&g_StaticWord), reinterpret_cast<uintptr_t>(&g_StaticWord));
    EXPECT_EQ(Addr32(nullptr), 0u);
    // The largest value that fits in 32 bits passes unchanged, so the check is "above 0xFFFFFFFF"
    // and not "at or above" it.
    EXPECT_EQ(Addr32(reinterpret_cast<void*>(0xFFFFFFFFu)), 0xFFFFFFFFu);
}

TEST(Addr32DeathTest, PointerAtOrAboveFourGigabytesStops)
{
    // The test expects a local variable's address on the host to lie at or above 4 GB, so
    // converting it must stop the process.
    int onStack = 0;
    EXPECT_DEATH(Addr32(&onStack), "Addr32: address 0x[0-9a-f]+ does not fit in 32 bits");
    EXPECT_DEATH(Addr32(reinterpret_cast<void*>(0x100000000ull)),
                 "Addr32: address 0x100000000 does not fit in 32 bits");
}

} // namespace
