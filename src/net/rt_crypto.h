// rt_crypto.h -- the engine's 64-bit block cipher (Blowfish: 16-round Feistel network, key
// schedule over the hexadecimal digits of pi). Set up and self-tested at engine creation; no
// message is enciphered with it.
#pragma once

#include <cstdint>

struct RtEngine;

inline constexpr int32_t RT_CIPHER_ROUNDS = 16;
inline constexpr int32_t RT_CIPHER_P_WORDS = RT_CIPHER_ROUNDS + 2;

struct RtCipherState {
    uint32_t p[RT_CIPHER_P_WORDS] = {};
    uint32_t s[4][256] = {};
    bool keyed = false;
};

// The engine's fixed pass phrase, with which engine creation keys the cipher.
inline constexpr int32_t RT_PASS_PHRASE_LENGTH = 27;
extern const char g_RtPassPhrase[RT_PASS_PHRASE_LENGTH + 1];

void crypto_KeySchedule(RtCipherState* state, const uint8_t* key, int32_t length);
void crypto_Encipher(const RtCipherState* state, uint32_t* left, uint32_t* right);
void crypto_Decipher(const RtCipherState* state, uint32_t* left, uint32_t* right);
int32_t crypto_SelfTest(RtCipherState* state);   // 0 passed, -1 failed

// 1 keyed; 3 already keyed (nothing changes); 5 no key; -1 self-test failed.
int32_t crypto_Init(RtEngine* engine, const uint8_t* key, int32_t length);
