// gm_validate.cpp -- the answer to the master server's challenge: the challenge's bytes through a
// keyed byte stream, then written as base64 without fill characters.
#include "multiplayer/gamemanager.h"

#include <cstring>
#include <utility>

namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int32_t CHALLENGE_BYTES = 6;

} // namespace

// Scrambles the bytes in place with a stream built from key. A null or empty key makes every key
// byte zero, so the table is still shuffled, but only by its own entries.
void ChallengeCipher(uint8_t* bytes, int32_t length, const char* key)
{
    uint8_t s[256];
    for (int32_t i = 0; i < 256; ++i) {
        s[i] = static_cast<uint8_t>(i);
    }
    const size_t keyLength = key != nullptr ? std::strlen(key) : 0;
    uint8_t j = 0;
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t k = keyLength > 0 ? static_cast<uint8_t>(key[static_cast<size_t>(i) % keyLength]) : 0;
        j = static_cast<uint8_t>(j + k + s[i]);
        std::swap(s[i], s[j]);
    }
    uint8_t x = 0;
    uint8_t y = 0;
    for (int32_t i = 0; i < length; ++i) {
        // The data byte itself moves the first index.
        x = static_cast<uint8_t>(bytes[i] + x + 1);
        // Because the byte's value moves x before the XOR below, the stream depends on the data
        // itself. Running this again on its output does not restore the input.
        y = static_cast<uint8_t>(s[x] + y);
        std::swap(s[x], s[y]);
        bytes[i] ^= s[static_cast<uint8_t>(s[x] + s[y])];
    }
}

// Writes four characters for every three input bytes. Bytes missing from a last short group count
// as zero, and no '=' fill is added. out needs room for ((length + 2) / 3) * 4 characters and the
// terminator.
void ChallengeBase64(const uint8_t* bytes, int32_t length, char* out)
{
    int32_t o = 0;
    for (int32_t i = 0; i < length; i += 3) {
        const uint32_t a = bytes[i];
        const uint32_t b = i + 1 < length ? bytes[i + 1] : 0;
        const uint32_t c = i + 2 < length ? bytes[i + 2] : 0;
        const uint32_t group = a << 16 | b << 8 | c;
        out[o++] = BASE64[(group >> 18) & 63];
        out[o++] = BASE64[(group >> 12) & 63];
        out[o++] = BASE64[(group >> 6) & 63];
        out[o++] = BASE64[group & 63];
    }
    out[o] = '\0';
}

std::string ChallengeAnswer(const char* challenge, const char* key)
{
    uint8_t bytes[CHALLENGE_BYTES] = {};
    // At most six characters of the challenge are copied. A shorter or null challenge leaves the
    // remaining bytes zero.
    for (int32_t i = 0; i < CHALLENGE_BYTES && challenge != nullptr && challenge[i] != '\0'; ++i) {
        bytes[i] = static_cast<uint8_t>(challenge[i]);
    }
    ChallengeCipher(bytes, CHALLENGE_BYTES, key);
    // 6 / 3 * 4 + 1 = 9 bytes: the eight characters of six encoded bytes and the terminator.
    char out[CHALLENGE_BYTES / 3 * 4 + 1];
    ChallengeBase64(bytes, CHALLENGE_BYTES, out);
    return out;
}
