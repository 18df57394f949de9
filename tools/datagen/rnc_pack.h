// rnc_pack.h -- writer of RNC packed blocks (methods 1 and 2) as docs/formats/rnc.md describes
// them, the bit writers for hand-made streams, small defect makers and sample data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Packs bytes with method 1 or 2 (deterministic greedy parse); any other method gives an
// empty vector.
std::vector<uint8_t> RncPack(int method, std::span<const uint8_t> bytes);

// Wraps a packed stream in a header: sizes, both CRC-16s, leeway 0 and the chunk count.
std::vector<uint8_t> RncBlock(int method, std::span<const uint8_t> unpacked,
                              std::span<const uint8_t> stream, uint8_t chunkCount = 1);

// CRC-16 (reflected polynomial 0xA001, initial 0), computed bit by bit.
uint16_t RncPackCrc16(std::span<const uint8_t> bytes);

// ---- Bit writers --------------------------------------------------------------------------
// Method 1: bits go least significant first into 16-bit little-endian words; a word is reserved
// at the end of the stream when a bit needs it, whole bytes are appended.
struct RncWordWriter {
    std::vector<uint8_t> stream;
    size_t word = 0;
    uint32_t used = 16;   // bits of the current word already written (16: none open)
};
void RncPutBits(RncWordWriter& w, uint32_t value, uint32_t count);   // value's low bits, LSB first
void RncPutByte(RncWordWriter& w, uint8_t byte);
// Ends a method 1 stream: a last word that holds 8 bits or fewer and has no byte after it is
// written as its low byte alone.
void RncEndWords(RncWordWriter& w);

// Method 2: bits go most significant first into bytes reserved the same way.
struct RncByteWriter {
    std::vector<uint8_t> stream;
    size_t byte = 0;
    uint32_t used = 8;
};
void RncPutBits(RncByteWriter& w, uint32_t value, uint32_t count);   // value's low bits, MSB first
void RncPutByte(RncByteWriter& w, uint8_t byte);

// ---- Defects ------------------------------------------------------------------------------
// The first length bytes of a block.
std::vector<uint8_t> RncCut(std::span<const uint8_t> block, size_t length);
// Little-endian header field writes.
void RncPatch16(std::vector<uint8_t>& block, size_t offset, uint16_t value);
void RncPatch32(std::vector<uint8_t>& block, size_t offset, uint32_t value);
void RncFlipByte(std::vector<uint8_t>& block, size_t offset, uint8_t mask = 0xFF);
// Recomputes the packed CRC over the stream the header declares (bounded by the block), so a
// defect in the stream reaches the unpacker instead of the checksum test.
void RncResealPackedCrc(std::vector<uint8_t>& block);

// ---- Sample data (deterministic for a seed) -----------------------------------------------
std::vector<uint8_t> SampleRandomBytes(size_t count, uint32_t seed);
std::vector<uint8_t> SampleTextBytes(size_t count, uint32_t seed);
// Text, runs of one byte and random bytes in turns, a few kilobytes each.
std::vector<uint8_t> SampleMixedBytes(size_t count, uint32_t seed);
