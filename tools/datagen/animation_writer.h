// animation_writer.h -- writer of stored animations: the six-entry table (header with root yaws,
// bone map, constants, animation header, events, tracks) with its tracks bit-packed in any of
// the three codecs; the bit-stream writer the codecs share; and the skeleton of a model's
// animated geometry.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

// Fields written least significant bit first: bit b lands in bit (b mod 8) of byte b / 8.
class BitWriter {
public:
    BitWriter& Put(uint32_t value, uint32_t bits);
    BitWriter& PutFloat(float value);
    // The 31 bits the reader steps over before each component stream (written as zeros).
    BitWriter& Step() { return Skip(31); }
    BitWriter& Skip(uint32_t bits);
    uint64_t Bits() const { return bits_; }
    Bytes Take() const;

private:
    Bytes bytes_;
    uint64_t bits_ = 0;
};

struct AnimEventSpec {
    uint16_t key = 0;
    uint16_t id = 0;
    int16_t bone = -1;
    std::array<float, 3> offset = {0.0f, 0.0f, 0.0f};
    int32_t parameter1 = 0;
    int32_t parameter2 = 0;
};

struct BoneConstantSpec {
    std::array<float, 3> translation = {0.0f, 0.0f, 0.0f};
    std::array<int16_t, 4> rotation = {0, 0, 0, 32767};
};

class AnimationWriter {
public:
    // The keys and a root yaw (s16, pi / 32767 units) per key; missing yaws are 0.
    AnimationWriter& Keys(int32_t count, const std::vector<int16_t>& yaws = {});
    // Per bone: translation track, rotation track (-1 constant).
    AnimationWriter& Bone(int16_t translationTrack, int16_t rotationTrack, const BoneConstantSpec& constant = {});
    AnimationWriter& Header(int16_t blendKeys, uint16_t loopKey, uint8_t easeIn, uint8_t easeOut, float speed);
    AnimationWriter& Event(const AnimEventSpec& event);
    // Tracks: values by key, x, y, z (translations) or x, y, z, w (rotations).
    AnimationWriter& Translation(const std::vector<std::array<float, 3>>& keys);
    AnimationWriter& Rotation(const std::vector<std::array<float, 4>>& keys);
    // codec 0 cubic (segments of segmentKeys), 1 quantised, 2 raw; width the value bits of 0 and 1;
    // smoothing the rotations' half-window.
    AnimationWriter& Codec(int32_t codec, uint32_t width = 16, uint32_t segmentKeys = 8, int32_t smoothing = 0);
    // The stored key count of the tracks when it should differ from Keys (tests of rejection).
    AnimationWriter& TrackKeys(int32_t n);
    // Replaces the encoded streams (tests that write a stream by hand).
    AnimationWriter& Streams(const Bytes& translations, const Bytes& rotations, int32_t translationTracks,
                             int32_t rotationTracks);

    Bytes Build() const;

private:
    void Encode(BitWriter* w, const std::vector<float>& values, bool rotation) const;

    int32_t keys_ = 1;
    std::vector<int16_t> yaws_;
    std::vector<std::array<int16_t, 2>> map_;
    std::vector<BoneConstantSpec> constants_;
    int16_t blendKeys_ = 0;
    uint16_t loopKey_ = 0xFFFF;
    uint8_t easeIn_ = 0;
    uint8_t easeOut_ = 0;
    float speed_ = 15.0f;
    std::vector<AnimEventSpec> events_;
    std::vector<std::vector<std::array<float, 3>>> translations_;
    std::vector<std::vector<std::array<float, 4>>> rotations_;
    int32_t codec_ = 2;
    uint32_t width_ = 16;
    uint32_t segmentKeys_ = 8;
    int32_t smoothing_ = 0;
    int32_t trackKeys_ = -1;
    bool handStreams_ = false;
    Bytes handTranslations_;
    Bytes handRotations_;
    int32_t handT_ = 0;
    int32_t handR_ = 0;
};

}  // namespace datagen
