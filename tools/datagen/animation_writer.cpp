// animation_writer.cpp -- stored animations and model skeletons for tests and the sample data.
#include "datagen/animation_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datagen/tables.h"

namespace datagen {

// Writes the low `bits` bits of value least significant first, continuing from bits_. For example,
// Put(5, 3) at bits_ = 6 sets bit 6 of byte 0, leaves bit 7 clear, and sets bit 0 of a newly added
// byte 1.
BitWriter& BitWriter::Put(uint32_t value, uint32_t bits)
{
    for (uint32_t i = 0; i < bits; ++i) {
        const uint64_t at = bits_ + i;
        // The position advances one bit per pass, so at most one byte is ever missing. Appending a
        // single zero byte keeps bytes_ exactly long enough, and every new bit starts cleared.
        if (at / 8 >= bytes_.size()) bytes_.push_back(0);
        // Only set bits are ORed in, since bytes start at zero. The i < 32 test stops a uint32_t
        // shift by 32 or more, so any bits asked for beyond the value's width stay zero. Skip
        // relies on this.
        if (i < 32 && ((value >> i) & 1)) bytes_[at / 8] = static_cast<uint8_t>(bytes_[at / 8] | (1u << (at % 8)));
    }
    bits_ += bits;
    return *this;
}

// Writes the float's raw bit pattern as a 32-bit field, copied with memcpy rather than through a
// pointer cast.
BitWriter& BitWriter::PutFloat(float value)
{
    uint32_t w;
    std::memcpy(&w, &value, 4);
    return Put(w, 32);
}

BitWriter& BitWriter::Skip(uint32_t bits)
{
    // Writing a zero value only advances the position and grows the buffer, because new bytes are
    // already zero.
    return Put(0, bits);
}

// Returns a copy sized to the whole bytes covering bits_ (13 bits give 2 bytes). The writer stays
// usable after Take.
Bytes BitWriter::Take() const
{
    Bytes out = bytes_;
    out.resize((bits_ + 7) / 8);
    return out;
}

// The yaw list replaces any earlier one; it is not appended to.
AnimationWriter& AnimationWriter::Keys(int32_t count, const std::vector<int16_t>& yaws)
{
    keys_ = count;
    yaws_ = yaws;
    return *this;
}

// map_ and constants_ grow together, so entry i of each belongs to the i-th Bone call.
AnimationWriter& AnimationWriter::Bone(int16_t translationTrack, int16_t rotationTrack, const BoneConstantSpec& constant)
{
    map_.push_back({translationTrack, rotationTrack});
    constants_.push_back(constant);
    return *this;
}

AnimationWriter& AnimationWriter::Header(int16_t blendKeys, uint16_t loopKey, uint8_t easeIn, uint8_t easeOut, float speed)
{
    blendKeys_ = blendKeys;
    loopKey_ = loopKey;
    easeIn_ = easeIn;
    easeOut_ = easeOut;
    speed_ = speed;
    return *this;
}

AnimationWriter& AnimationWriter::Event(const AnimEventSpec& event)
{
    events_.push_back(event);
    return *this;
}

AnimationWriter& AnimationWriter::Translation(const std::vector<std::array<float, 3>>& keys)
{
    translations_.push_back(keys);
    return *this;
}

AnimationWriter& AnimationWriter::Rotation(const std::vector<std::array<float, 4>>& keys)
{
    rotations_.push_back(keys);
    return *this;
}

AnimationWriter& AnimationWriter::Codec(int32_t codec, uint32_t width, uint32_t segmentKeys, int32_t smoothing)
{
    codec_ = codec;
    width_ = width;
    // Each segment length is later written in 6 bits, and Encode divides by segmentKeys_. Clamping
    // to 1..63 keeps both valid.
    segmentKeys_ = std::clamp<uint32_t>(segmentKeys, 1, 63);
    smoothing_ = smoothing;
    return *this;
}

AnimationWriter& AnimationWriter::TrackKeys(int32_t n)
{
    // A negative count (the default -1) makes Build use the Keys count instead.
    trackKeys_ = n;
    return *this;
}

AnimationWriter& AnimationWriter::Streams(const Bytes& translations, const Bytes& rotations, int32_t translationTracks,
                                          int32_t rotationTracks)
{
    // Once set, Build writes these bytes and track counts as given. Tracks added with Translation
    // and Rotation are then ignored.
    handStreams_ = true;
    handTranslations_ = translations;
    handRotations_ = rotations;
    handT_ = translationTracks;
    handR_ = rotationTracks;
    return *this;
}

namespace {

// Maps values in [min, max] linearly onto the integer codes 0 .. 2^width - 1.
struct Quantiser {
    float min;
    float max;
    uint32_t width;

    uint32_t Code(float x) const
    {
        // Width 0, an empty or reversed range, or a NaN bound (which fails max > min) all give
        // code 0.
        if (width == 0 || !(max > min)) return 0;
        const double top = static_cast<double>((static_cast<uint64_t>(1) << width) - 1);
        // Example: min 0, max 10, width 4 gives top 15, and x = 5 gives round(7.5) = 8.
        // Out-of-range inputs are clamped to 0 or top.
        double v = std::round((static_cast<double>(x) - min) / (static_cast<double>(max) - min) * top);
        v = std::clamp(v, 0.0, top);
        return static_cast<uint32_t>(v);
    }
};

// The range of a component and its stored form: floats for translations, 6-bit codes over
// -1..1 for rotations.
Quantiser WriteRange(BitWriter* w, const std::vector<float>& values, bool rotation, uint32_t width)
{
    // An empty list gives the range 0..0.
    float lo = values.empty() ? 0.0f : *std::min_element(values.begin(), values.end());
    float hi = values.empty() ? 0.0f : *std::max_element(values.begin(), values.end());
    if (rotation) {
        // Rotation bounds become 6-bit codes in steps of 2/63 across -1..1. The low bound is
        // floored and the high bound ceiled, so the coded range still covers every value. Example:
        // lo -0.5 gives floor(15.75) = 15; hi 0.5 gives ceil(47.25) = 48.
        const int32_t a = std::clamp(static_cast<int32_t>(std::floor((lo + 1.0f) * 31.5f)), 0, 63);
        const int32_t b = std::clamp(static_cast<int32_t>(std::ceil((hi + 1.0f) * 31.5f)), 0, 63);
        w->Put(static_cast<uint32_t>(a), 6).Put(static_cast<uint32_t>(b), 6);
        // The quantiser uses the bounds decoded back from the 6-bit codes, not the raw min and
        // max, so codes agree with what a reader rebuilds. With 15 and 48 this gives about -0.524
        // and 0.524.
        lo = -1.0f + 2.0f * static_cast<float>(a) * 0.015873017f;
        hi = -1.0f + 2.0f * static_cast<float>(b) * 0.015873017f;
    } else {
        // Translation bounds are stored exactly, as two raw floats.
        w->PutFloat(lo).PutFloat(hi);
    }
    return Quantiser{lo, hi, width};
}

// Linearly interpolates at a fractional key. For values {0, 10, 20}, key 1.5 gives 15, and key 2
// or beyond returns the last value, 20.
float SampleAt(const std::vector<float>& values, float key)
{
    const int32_t k = static_cast<int32_t>(std::floor(key));
    if (k + 1 >= static_cast<int32_t>(values.size())) return values.back();
    const float f = key - static_cast<float>(k);
    return values[static_cast<size_t>(k)] + f * (values[static_cast<size_t>(k + 1)] - values[static_cast<size_t>(k)]);
}

} // namespace

void AnimationWriter::Encode(BitWriter* w, const std::vector<float>& values, bool rotation) const
{
    // Every codec's component stream starts with the 31 skipped bits.
    w->Step();
    const int32_t n = static_cast<int32_t>(values.size());
    // Raw codec: one 32-bit float per key, with no range or width.
    if (codec_ == 2) {
        for (float v : values) w->PutFloat(v);
        return;
    }
    // Quantised codec: the range, the width in 6 bits, then one width-bit code per key.
    if (codec_ == 1) {
        const Quantiser q = WriteRange(w, values, rotation, width_);
        w->Put(width_, 6);
        for (float v : values) w->Put(q.Code(v), width_);
        return;
    }
    // Cubic codec: segment count = ceil(n / segmentKeys_). For example, 20 keys in segments of 8
    // give 3 segments of 8, 8 and 4 keys. The count is written first, then the range and the
    // width.
    const int32_t segments = (n + static_cast<int32_t>(segmentKeys_) - 1) / static_cast<int32_t>(segmentKeys_);
    w->Put(static_cast<uint32_t>(segments), 6);
    const Quantiser q = WriteRange(w, values, rotation, width_);
    w->Put(width_, 6);
    for (int32_t start = 0; start < n; start += static_cast<int32_t>(segmentKeys_)) {
        // The last segment holds whatever keys remain, so it may be shorter than segmentKeys_.
        const int32_t length = std::min(static_cast<int32_t>(segmentKeys_), n - start);
        w->Put(static_cast<uint32_t>(length), 6);
        const float span = static_cast<float>(length - 1);
        // Four codes per segment, sampled at 0, 1/4, 1/2 and the whole of its span. A 4-key
        // segment starting at key 8 samples keys 8, 8.75, 9.5 and 11; a 1-key segment samples one
        // key four times.
        for (float s : {0.0f, 0.25f, 0.5f, 1.0f}) w->Put(q.Code(SampleAt(values, static_cast<float>(start) + s * span)), width_);
    }
}

Bytes AnimationWriter::Build() const
{
    ByteWriter header;
    // Header: a zero word, the key count as s16, a zero half-word, then one yaw per key. Yaws past
    // the list are written as 0, and extra yaws are dropped.
    header.U32(0).I16(static_cast<int16_t>(keys_)).U16(0);
    for (int32_t k = 0; k < keys_; ++k) header.I16(k < static_cast<int32_t>(yaws_.size()) ? yaws_[static_cast<size_t>(k)] : 0);

    ByteWriter map;
    map.U32(0).U32(static_cast<uint32_t>(map_.size()));
    // Bone map: a zero word, the bone count, then each bone's translation and rotation track index
    // as s16 pairs.
    for (const auto& m : map_) map.I16(m[0]).I16(m[1]);

    ByteWriter constants;
    constants.I32(20).U32(0);
    // Each bone's constant is three f32 and four s16 (20 bytes), written in bone order.
    for (const BoneConstantSpec& c : constants_) {
        for (float t : c.translation) constants.F32(t);
        for (int16_t r : c.rotation) constants.I16(r);
    }

    ByteWriter info;
    // Zero bytes follow easeIn and easeOut.
    info.I16(blendKeys_).U16(loopKey_).U8(easeIn_).U8(0).U8(easeOut_).U8(0).F32(speed_);

    ByteWriter events;
    events.U32(0).U32(static_cast<uint32_t>(events_.size()));
    for (const AnimEventSpec& e : events_) {
        // Each event is 32 bytes: key, id, bone, a zero half-word, three f32 offsets, then the two
        // s32 parameters.
        events.U16(e.key).U16(e.id).I16(e.bone).U16(0);
        for (float o : e.offset) events.F32(o);
        events.I32(e.parameter1).I32(e.parameter2);
    }

    // Every component stream holds exactly n keys. Tracks shorter than n repeat their last key,
    // empty tracks give zeros, and longer tracks are cut off.
    const int32_t n = trackKeys_ >= 0 ? trackKeys_ : keys_;
    Bytes streams[2];
    int32_t t = static_cast<int32_t>(translations_.size());
    int32_t r = static_cast<int32_t>(rotations_.size());
    if (handStreams_) {
        streams[0] = handTranslations_;
        streams[1] = handRotations_;
        t = handT_;
        r = handR_;
    } else {
        BitWriter tw;
        // All translation tracks go into one bit stream, in call order. Each track is three
        // component streams (x, y, z) packed back to back with no byte alignment between them.
        for (const auto& track : translations_) {
            for (int32_t c = 0; c < 3; ++c) {
                std::vector<float> values;
                for (int32_t k = 0; k < n; ++k)
                    values.push_back(track.empty() ? 0.0f : track[static_cast<size_t>(std::min<int32_t>(k, static_cast<int32_t>(track.size()) - 1))][static_cast<size_t>(c)]);
                Encode(&tw, values, false);
            }
        }
        // Rotations use their own writer, so the second stream starts on a byte boundary. Each
        // track contributes four components with 6-bit range bounds.
        BitWriter rw;
        for (const auto& track : rotations_) {
            for (int32_t c = 0; c < 4; ++c) {
                std::vector<float> values;
                for (int32_t k = 0; k < n; ++k)
                    values.push_back(track.empty() ? 0.0f : track[static_cast<size_t>(std::min<int32_t>(k, static_cast<int32_t>(track.size()) - 1))][static_cast<size_t>(c)]);
                Encode(&rw, values, true);
            }
        }
        streams[0] = tw.Take();
        streams[1] = rw.Take();
    }
    ByteWriter trackHeader;
    // Track header: smoothing, key count, codec, 0, then the rotation track count before the
    // translation track count, then two zero floats.
    trackHeader.I32(smoothing_).I32(n).I32(codec_).I32(0).I32(r).I32(t).F32(0.0f).F32(0.0f);
    OffsetTableWriter tracks;
    tracks.Add(trackHeader.Data()).Add(streams[0]).Add(streams[1]);

    OffsetTableWriter top;
    // The top table has six entries in a fixed order, and the last is itself a three-entry table
    // of track header, translation stream and rotation stream.
    top.Add(header.Data()).Add(map.Data()).Add(constants.Data()).Add(info.Data()).Add(events.Data()).Add(tracks);
    return top.Build();
}

}  // namespace datagen
