// crypto_test.cpp -- the engine's block cipher: published vectors, key cycling, set-up results.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "net/net_harness.h"

namespace {

// Splits the key into bytes with the most significant byte first: 0x3000000000000000 becomes 0x30
// followed by seven zeros.
std::vector<uint8_t> Key(uint64_t k)
{
    std::vector<uint8_t> bytes(8);
    for (int32_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(k >> (56 - 8 * i));
    }
    return bytes;
}

// Compares only the p and s tables, byte by byte. Every other field, the keyed flag included, is
// ignored.
bool SameState(const RtCipherState& a, const RtCipherState& b)
{
    return std::memcmp(a.p, b.p, sizeof a.p) == 0 && std::memcmp(a.s, b.s, sizeof a.s) == 0;
}

} // namespace

// Each block is split into a high half l and a low half r. Each case is enciphered, checked
// against the expected block, then deciphered back to the plain block. The self test returns 0
// here.
TEST(NetCipher, PublishedVectorsEncipherAndDecipher)
{
    struct Case {
        uint64_t key, plain, cipher;
    };
    const Case cases[] = {
        {0x0000000000000000ull, 0x0000000000000000ull, 0x4EF997456198DD78ull},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x51866FD5B85ECB8Aull},
        {0x3000000000000000ull, 0x1000000000000001ull, 0x7D856F9A613063F2ull},
    };
    auto state = std::make_unique<RtCipherState>();
    for (const Case& c : cases) {
        const std::vector<uint8_t> key = Key(c.key);
        crypto_KeySchedule(state.get(), key.data(), 8);
        uint32_t l = static_cast<uint32_t>(c.plain >> 32);
        uint32_t r = static_cast<uint32_t>(c.plain);
        crypto_Encipher(state.get(), &l, &r);
        EXPECT_EQ(l, static_cast<uint32_t>(c.cipher >> 32));
        EXPECT_EQ(r, static_cast<uint32_t>(c.cipher));
        crypto_Decipher(state.get(), &l, &r);
        EXPECT_EQ(l, static_cast<uint32_t>(c.plain >> 32));
        EXPECT_EQ(r, static_cast<uint32_t>(c.plain));
    }
    EXPECT_EQ(crypto_SelfTest(state.get()), 0);
}

TEST(NetCipher, KeyBytesCycleFromTheStart)
{
    // A 27-byte key feeds P[6] with bytes 24, 25, 26 and 0: the same as the key written out
    // cyclically to 72 bytes, and not the same as a key whose 28th byte differs from byte 0.
    std::vector<uint8_t> key(27);
    for (int32_t i = 0; i < 27; ++i) {
        key[i] = static_cast<uint8_t>(0x41 + i);
    }
    std::vector<uint8_t> cycled(72);
    for (int32_t i = 0; i < 72; ++i) {
        cycled[i] = key[i % 27];
    }
    std::vector<uint8_t> longer = key;
    // The 28th byte, 0x00, is unlike byte 0 (0x41), so P[6] receives a different fourth byte.
    longer.push_back(0x00);
    auto a = std::make_unique<RtCipherState>();
    auto b = std::make_unique<RtCipherState>();
    auto c = std::make_unique<RtCipherState>();
    crypto_KeySchedule(a.get(), key.data(), 27);
    crypto_KeySchedule(b.get(), cycled.data(), 72);
    crypto_KeySchedule(c.get(), longer.data(), 28);
    EXPECT_TRUE(SameState(*a, *b));
    EXPECT_FALSE(SameState(*a, *c));
}

// A zero length or a null key returns 5 and leaves the engine unkeyed. The full phrase returns 1
// and gives exactly the schedule of the phrase. A later key returns 3 and changes nothing. No call
// writes a line.
TEST(NetCipher, InitKeysOnceAndKeepsTheKeyToItself)
{
    NetHarness h;
    NetHarness other;
    const uint8_t* phrase = reinterpret_cast<const uint8_t*>(g_RtPassPhrase);
    EXPECT_EQ(crypto_Init(h.engine, phrase, 0), 5);
    EXPECT_EQ(crypto_Init(h.engine, nullptr, 27), 5);
    EXPECT_FALSE(h.engine->cipher.keyed);

    ASSERT_EQ(crypto_Init(h.engine, phrase, RT_PASS_PHRASE_LENGTH), 1);
    EXPECT_TRUE(h.engine->cipher.keyed);
    auto keyed = std::make_unique<RtCipherState>();
    crypto_KeySchedule(keyed.get(), phrase, RT_PASS_PHRASE_LENGTH);
    EXPECT_TRUE(SameState(h.engine->cipher, *keyed));

    const uint8_t otherKey[] = {1, 2, 3};
    EXPECT_EQ(crypto_Init(h.engine, otherKey, 3), 3);
    EXPECT_TRUE(SameState(h.engine->cipher, *keyed));

    // A second harness starts unkeyed, and the short key is accepted there with 1.
    EXPECT_FALSE(other.engine->cipher.keyed);   // instances are keyed separately
    EXPECT_EQ(crypto_Init(other.engine, otherKey, 3), 1);
    EXPECT_TRUE(h.lines.empty());
}
