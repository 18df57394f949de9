// bytes_test.cpp -- the little-endian word readers and writers: byte order on any host, signed
// values, any alignment.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/bytes.h"

TEST(Bytes, WritersLayWordsDownLowByteFirstAndTheReadersTakeThemBack)
{
    // One byte in front, so every word lies off its natural alignment.
    uint8_t b[5] = {};
    PutU32(b + 1, 0x11223344u);
    EXPECT_EQ(b[1], 0x44);
    EXPECT_EQ(b[2], 0x33);
    EXPECT_EQ(b[3], 0x22);
    EXPECT_EQ(b[4], 0x11);
    EXPECT_EQ(ReadU32(b + 1), 0x11223344u);

    PutU16(b + 1, 0xA1B2);
    EXPECT_EQ(b[1], 0xB2);
    EXPECT_EQ(b[2], 0xA1);
    EXPECT_EQ(ReadU16(b + 1), 0xA1B2);

    struct Case {
        int32_t value;
    } cases[] = {{0}, {-1}, {INT32_MIN}, {INT32_MAX}, {-123456}};
    for (const Case& c : cases) {
        PutI32(b + 1, c.value);
        EXPECT_EQ(ReadI32(b + 1), c.value);
        EXPECT_EQ(ReadU32(b + 1), static_cast<uint32_t>(c.value));
        PutI16(b + 1, static_cast<int16_t>(c.value));
        EXPECT_EQ(ReadI16(b + 1), static_cast<int16_t>(c.value));
    }
    PutF32(b + 1, -2.5f);
    EXPECT_EQ(ReadU32(b + 1), 0xC0200000u);
    EXPECT_EQ(ReadF32(b + 1), -2.5f);
}
