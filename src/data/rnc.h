// rnc.h -- RNC packed blocks: header reading, checked unpacking of methods 1 and 2, CRC-16.
// The block format is described in docs/formats/rnc.md.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t RNC_HEADER_SIZE = 18;

enum class RncStatus : uint8_t {
    Ok,
    NotPacked,      // no "RNC" signature: nothing read past it, nothing written
    Truncated,      // header or packed stream runs past the end of the block
    Corrupt,        // the stream breaks a rule of the format
    BadChecksum,    // packed or unpacked CRC-16 differs from the header's
    TooLarge,       // unpacked size above the destination's capacity: nothing written
    UnknownMethod,  // method byte other than 1 or 2
};

struct RncHeader {
    uint8_t method = 0;
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
    uint16_t unpackedCrc = 0;
    uint16_t packedCrc = 0;
    uint8_t leeway = 0;
    uint8_t chunkCount = 0;
};

struct RncResult {
    RncStatus status = RncStatus::NotPacked;
    uint32_t size = 0;              // unpacked size when status is Ok, else 0
};

// Reads and checks the header of a block of srcLen bytes: NotPacked, Truncated (under 18 bytes,
// or 18 + packed size past srcLen), UnknownMethod, or Ok with *header filled.
RncStatus RncReadHeader(const uint8_t* src, size_t srcLen, RncHeader* header);

// Unpacks the block src[0..srcLen) into dst[0..dstCap). Reads stay inside the block's packed
// stream and writes inside dst[0..unpacked size). Nothing is written unless the header and the
// packed checksum are sound and the output fits. Each call keeps its own state.
RncResult RncUnpack(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstCap);

// The two unpackers behind RncUnpack: decode a packed stream (the bytes after the header) into
// exactly outLen bytes. Ok or Corrupt; checksums are RncUnpack's business.
RncStatus RncUnpackMethod1(const uint8_t* stream, size_t streamLen, uint8_t* out, size_t outLen);
RncStatus RncUnpackMethod2(const uint8_t* stream, size_t streamLen, uint8_t* out, size_t outLen);

// CRC-16 with the reflected polynomial 0xA001 and initial value 0.
uint16_t RncCrc16(const uint8_t* data, size_t len);

// Short lower-case name of a status ("ok", "not packed", "truncated", ...), for reports.
const char* RncStatusName(RncStatus status);
