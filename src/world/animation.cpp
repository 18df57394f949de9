// animation.cpp -- stored animations decoded into key arrays, the animation players, playback with
// loops, cross-fades and root motion, and the events an animation fires.
#include "world/animation.h"

#include <array>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "base/bytes.h"
#include "base/console.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "base/math.h"
#include "data/streaming.h"
#include "data/unpack.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// ---- Bit streams --------------------------------------------------------------------------
// Bit b of a stream is bit (b mod 8) of byte b / 8; a field of k bits is the k low bits of the
// bits from the cursor. Reading past the end marks the reader bad and yields 0.
struct BitReader {
    const uint8_t* data;
    uint64_t bits;
    uint64_t cursor;
    bool bad;

    uint32_t Read(uint32_t k)
    {
        // Well inside the stream the 8 bytes from the cursor's byte hold the field whole.
        if (cursor + 64 <= bits) {
            uint64_t value;
            std::memcpy(&value, data + (cursor >> 3), 8);
            value >>= (cursor & 7);
            cursor += k;
            return static_cast<uint32_t>(value & ((static_cast<uint64_t>(1) << k) - 1));
        }
        if (k == 0) return 0;
        if (bad || cursor + k > bits) {
            // A bad reader stays at the end, so it never takes the path above again.
            bad = true;
            cursor = bits;
            return 0;
        }
        const uint64_t first = cursor >> 3;
        const uint64_t bytes = (bits + 7) >> 3;
        uint64_t value = 0;
        if (first + 8 <= bytes) {
            // A field of up to 32 bits plus the 7 before it always lies in these 8 bytes.
            std::memcpy(&value, data + first, 8);
        } else {
            for (uint64_t i = first; i < bytes; ++i) value |= static_cast<uint64_t>(data[i]) << (8 * (i - first));
        }
        value >>= (cursor & 7);
        cursor += k;
        return static_cast<uint32_t>(value & ((static_cast<uint64_t>(1) << k) - 1));
    }

    float ReadFloat()
    {
        const uint32_t w = Read(32);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
};

// Animations are requested with a caller bit only: unlocked, so the cache keeps a decoded
// animation for reuse and may evict it when it needs the room.
constexpr uint32_t ANIMATION_REQUEST_FLAGS = 0x4;

constexpr float kSixBitStep = 0.015873017f;   // 1/63
// A codec 0 segment's fields: a 6-bit length, so at most this many keys.
constexpr int32_t SEGMENT_LENGTHS = 64;

// The step in s between a segment's keys by its length: 1 / (length - 1), 1 for 0 and 1.
constexpr std::array<float, SEGMENT_LENGTHS> SegmentSteps()
{
    std::array<float, SEGMENT_LENGTHS> steps{};
    for (int32_t length = 0; length < SEGMENT_LENGTHS; ++length)
        steps[length] = length > 1 ? 1.0f / static_cast<float>(length - 1) : 1.0f;
    return steps;
}
constexpr std::array<float, SEGMENT_LENGTHS> kSegmentStep = SegmentSteps();

// Key numbers 0, 1, 2 ... as floats, read four at a time.
constexpr std::array<float, SEGMENT_LENGTHS> KeyNumbers()
{
    std::array<float, SEGMENT_LENGTHS> numbers{};
    for (int32_t d = 0; d < SEGMENT_LENGTHS; ++d) numbers[d] = static_cast<float>(d);
    return numbers;
}
constexpr std::array<float, SEGMENT_LENGTHS> kKeyNumbers = KeyNumbers();

// Floats a component row may be written past its end by a codec's last four-key step.
constexpr int32_t CODEC_STEP_OVERRUN = 3;
constexpr float kThird = 0.33333334f;

struct Range {
    float min;
    float max;
};

Range ReadRange(BitReader* r, bool rotation)
{
    if (rotation) {
        const uint32_t a = r->Read(6);
        const uint32_t b = r->Read(6);
        return {-1.0f + 2.0f * static_cast<float>(a) * kSixBitStep, -1.0f + 2.0f * static_cast<float>(b) * kSixBitStep};
    }
    const float lo = r->ReadFloat();
    const float hi = r->ReadFloat();
    return {lo, hi};
}

// 2^B - 1 for B in 0..32 (64-bit, so 32 bits give the full mask).
double WidthMask(uint32_t b)
{
    return static_cast<double>((static_cast<uint64_t>(1) << b) - 1);
}

// What decoding a track needs of the stored track header.
struct StoredTrackFormat {
    int32_t codec;
    int32_t keys;
    int32_t smoothing;
};

// Keys of component values: key k of a component lies at its base + k x STRIDE bytes (16 in a
// decoded track of x, y, z, w keys; 4 in a scratch row of one component).
template <int64_t STRIDE>
void StoreKey(uint8_t* base, int64_t k, float v)
{
    Store<float>(base + k * STRIDE, v);
}

template <int64_t STRIDE>
float LoadKey(const uint8_t* base, int64_t k)
{
    return Load<float>(base + k * STRIDE);
}

// One component of one track into out (n keys; null: only read). Null fault on success.
template <int64_t STRIDE>
const char* DecodeComponent(BitReader* r, int32_t codec, bool rotation, int32_t n, uint8_t* out)
{
    if (codec == 2) {
        for (int32_t k = 0; k < n; ++k) {
            const float v = r->ReadFloat();
            if (out) StoreKey<STRIDE>(out, k, v);
        }
        return r->bad ? "animation stream cut short" : nullptr;
    }
    if (codec == 1) {
        const Range range = ReadRange(r, rotation);
        const uint32_t b = r->Read(6);
        if (b > 32) return "animation value width above 32";
        const float mid = (range.min + range.max) * 0.5f;
        const double mask = WidthMask(b);
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t v = r->Read(b);
            if (out) StoreKey<STRIDE>(out, k, b == 0 ? mid : range.min + static_cast<float>((range.max - range.min) * (v / mask)));
        }
        return r->bad ? "animation stream cut short" : nullptr;
    }
    if (codec != 0) return "unknown animation codec";
    const uint32_t segments = r->Read(6);
    const Range range = ReadRange(r, rotation);
    const uint32_t b = r->Read(6);
    if (b > 32) return "animation value width above 32";
    const float mid = (range.min + range.max) * 0.5f;
    const float w = b == 0 ? 0.0f : static_cast<float>((range.max - range.min) / WidthMask(b));
    const uint32_t segmentBits = 6 + 4 * b;   // a length and four values
    int64_t start = 0;
    for (uint32_t j = 0; j < segments; ++j) {
        uint32_t length;
        int64_t p0;
        int64_t p1;
        int64_t p2;
        int64_t p3;
        if (segmentBits <= 57 && r->cursor + 64 <= r->bits) {
            // The segment's five fields lie whole in the 57 bits from the cursor's bit.
            uint64_t v;
            std::memcpy(&v, r->data + (r->cursor >> 3), 8);
            v >>= (r->cursor & 7);
            r->cursor += segmentBits;
            const uint64_t mask = (static_cast<uint64_t>(1) << b) - 1;
            length = static_cast<uint32_t>(v & 63);
            p0 = static_cast<int64_t>((v >> 6) & mask);
            p1 = static_cast<int64_t>((v >> (6 + b)) & mask);
            p2 = static_cast<int64_t>((v >> (6 + 2 * b)) & mask);
            p3 = static_cast<int64_t>((v >> (6 + 3 * b)) & mask);
        } else {
            length = r->Read(6);
            p0 = r->Read(b);
            p1 = r->Read(b);
            p2 = r->Read(b);
            p3 = r->Read(b);
            if (r->bad) return "animation stream cut short";
        }
        // Keys past the track are not written.
        const int64_t keys = start + length <= n ? length : (start < n ? n - start : 0);
        if (out && b == 0) {
            for (int64_t d = 0; d < keys; ++d) StoreKey<STRIDE>(out, start + d, mid);
        } else if (out) {
            const float u = kSegmentStep[length];
            const float l = static_cast<float>(2 * (10 * p2 - 16 * p1 + 7 * p0 - p3));
            const float m = static_cast<float>(32 * p1 - 12 * p2 - 21 * p0 + p3) * kThird;
            const float o = static_cast<float>(8 * (8 * p1 - 3 * p0 - 6 * p2 + p3)) * kThird;
            const float c0 = static_cast<float>(p0) * w + range.min;
            const float c1 = w * u * m;
            const float c2 = w * u * u * l;
            const float c3 = w * u * u * u * o;
            uint8_t* segment = out + start * STRIDE;
            if constexpr (STRIDE == 4) {
                // A row of one component: four keys a step. A last step past the segment's keys
                // writes keys that the next segment or component writes again, or the row's
                // spare room.
                for (int32_t d = 0; d < static_cast<int32_t>(keys); d += 4) {
                    const Float4 fd = LoadFloat4(&kKeyNumbers[d]);
                    StoreFloat4(segment + d * STRIDE, c0 + c1 * fd + c2 * fd * fd + c3 * fd * fd * fd);
                }
            } else {
                for (int32_t d = 0; d < static_cast<int32_t>(keys); ++d) {
                    const float fd = static_cast<float>(d);
                    StoreKey<STRIDE>(segment, d, c0 + c1 * fd + c2 * fd * fd + c3 * fd * fd * fd);
                }
            }
        }
        start += length;
    }
    if (r->bad) return "animation stream cut short";
    if (start < n) return "animation segments short of the keys";
    return nullptr;
}

// Averages one component (its key 0 at base) over keys k - w .. k + w (taken modulo n), in place
// in ascending key order so that earlier keys are already smoothed. The window sum is kept as a
// count of whole cycles of the track plus a sliding part, so a wide window costs no more than a
// narrow one.
template <int64_t STRIDE>
void SmoothComponent(uint8_t* base, int32_t n, int64_t w)
{
    auto value = [&](int64_t k) { return static_cast<double>(LoadKey<STRIDE>(base, k)); };
    const int64_t window = 2 * w + 1;
    const int64_t cycles = window / n;
    const int64_t part = window % n;
    double total = 0.0;
    for (int64_t k = 0; k < n; ++k) total += value(k);
    // The part covers keys start .. start + part - 1 (taken modulo n); end is one past it.
    int64_t start = (((-w) % n) + n) % n;
    int64_t end = (start + part) % n;
    double partial = 0.0;
    for (int64_t i = 0, k = start; i < part; ++i, k = k + 1 == n ? 0 : k + 1) partial += value(k);
    for (int64_t k = 0; k < n; ++k) {
        const double old = value(k);
        const float smoothed = static_cast<float>((static_cast<double>(cycles) * total + partial) / static_cast<double>(window));
        StoreKey<STRIDE>(base, k, smoothed);
        const double change = static_cast<double>(smoothed) - old;
        total += change;
        const int64_t offset = k >= start ? k - start : k - start + n;
        if (offset < part) partial += change;
        // Slide the part one key on.
        if (part > 0) partial += value(end) - value(start);
        start = start + 1 == n ? 0 : start + 1;
        end = end + 1 == n ? 0 : end + 1;
    }
}

// The widest window smoothed by summing it afresh at every key.
constexpr int64_t NARROW_WINDOW = 4;

// The key at index j of a track of n keys (16 bytes a key), j taken modulo n for j in -n .. 2n - 1.
Float4 KeyAt(const uint8_t* keys, int32_t n, int32_t j)
{
    const int32_t at = j < 0 ? j + n : (j >= n ? j - n : j);
    return LoadFloat4(keys + static_cast<int64_t>(at) * ANIM_KEY_SIZE);
}

// The same for a window of W keys each side, narrower than the track, for TRACKS tracks of n keys
// at once: every key sums its window afresh, the four components of a key side by side, the key
// just smoothed last, so the work of one key waits on the one before only for a sum and a
// product, and the tracks' chains of such waits run side by side. Keys whose window stays inside
// the track take no wrap test.
template <int32_t W, int32_t TRACKS>
void SmoothNarrow(uint8_t* const* tracks, int32_t n)
{
    const float scale = 1.0f / static_cast<float>(2 * W + 1);
    Float4 previous[TRACKS];
    for (int32_t t = 0; t < TRACKS; ++t) previous[t] = KeyAt(tracks[t], n, n - 1);
    auto smooth = [&](int32_t k, auto key) {
        for (int32_t t = 0; t < TRACKS; ++t) {
            Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t i = -W; i <= W; ++i) {
                if (i != -1) sum += key(tracks[t], k + i);
            }
            previous[t] = (sum + previous[t]) * scale;
            StoreFloat4(tracks[t] + static_cast<int64_t>(k) * ANIM_KEY_SIZE, previous[t]);
        }
    };
    auto wrapped = [&](const uint8_t* keys, int32_t j) { return KeyAt(keys, n, j); };
    auto inside = [](const uint8_t* keys, int32_t j) { return LoadFloat4(keys + static_cast<int64_t>(j) * ANIM_KEY_SIZE); };
    int32_t k = 0;
    for (; k < W; ++k) smooth(k, wrapped);
    for (; k < n - W; ++k) smooth(k, inside);
    for (; k < n; ++k) smooth(k, wrapped);
}

// Rotation tracks whose smoothing runs side by side.
constexpr int32_t SMOOTH_GROUP = 4;

template <int32_t W>
void SmoothNarrowTracks(uint8_t* const* tracks, int32_t count, int32_t n)
{
    if (count == SMOOTH_GROUP) {
        SmoothNarrow<W, SMOOTH_GROUP>(tracks, n);
        return;
    }
    for (int32_t t = 0; t < count; ++t) SmoothNarrow<W, 1>(tracks + t, n);
}

// Smooths the four components of rotation tracks of n keys (16 bytes a key) with half-window w.
void SmoothTracks(uint8_t* const* tracks, int32_t count, int32_t n, int64_t w)
{
    if (w <= NARROW_WINDOW && 2 * w + 1 < n) {
        switch (w) {
        case 1: SmoothNarrowTracks<1>(tracks, count, n); return;
        case 2: SmoothNarrowTracks<2>(tracks, count, n); return;
        case 3: SmoothNarrowTracks<3>(tracks, count, n); return;
        case 4: SmoothNarrowTracks<4>(tracks, count, n); return;
        default: break;
        }
    }
    for (int32_t t = 0; t < count; ++t) {
        for (int32_t c = 0; c < 4; ++c) SmoothComponent<ANIM_KEY_SIZE>(tracks[t] + c * 4, n, w);
    }
}

// Normalises every key (x, y, z, w) of a rotation track, as QuatNormalize does: four keys a step
// with their components turned into lanes for the lengths, the rest one by one.
void NormaliseTrack(uint8_t* keys, int32_t n)
{
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        float* at = reinterpret_cast<float*>(keys + static_cast<int64_t>(k) * ANIM_KEY_SIZE);
        const __m128 q0 = _mm_loadu_ps(at);
        const __m128 q1 = _mm_loadu_ps(at + 4);
        const __m128 q2 = _mm_loadu_ps(at + 8);
        const __m128 q3 = _mm_loadu_ps(at + 12);
        __m128 x = q0;
        __m128 y = q1;
        __m128 z = q2;
        __m128 w = q3;
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 length = _mm_sqrt_ps(x * x + y * y + z * z + w * w);
        const __m128 zero = _mm_cmpeq_ps(length, _mm_setzero_ps());
        const __m128 divisor = _mm_or_ps(_mm_and_ps(zero, _mm_set1_ps(1.0f)), _mm_andnot_ps(zero, length));
        _mm_storeu_ps(at, q0 / _mm_shuffle_ps(divisor, divisor, 0x00));
        _mm_storeu_ps(at + 4, q1 / _mm_shuffle_ps(divisor, divisor, 0x55));
        _mm_storeu_ps(at + 8, q2 / _mm_shuffle_ps(divisor, divisor, 0xAA));
        _mm_storeu_ps(at + 12, q3 / _mm_shuffle_ps(divisor, divisor, 0xFF));
    }
    for (; k < n; ++k) {
        uint8_t* key = keys + static_cast<int64_t>(k) * ANIM_KEY_SIZE;
        const Float4 q = LoadFloat4(key);
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const float divisor = length == 0.0f ? 1.0f : length;
        StoreFloat4(key, q / divisor);
    }
}

// Smooths and normalises decoded rotation tracks of keys (at most SMOOTH_GROUP).
void FinishRotations(uint8_t* const* tracks, int32_t count, const StoredTrackFormat& format)
{
    if (format.smoothing > 0) SmoothTracks(tracks, count, format.keys, format.smoothing);
    for (int32_t t = 0; t < count; ++t) NormaliseTrack(tracks[t], format.keys);
}

// Keys per component decoded in a scratch row of its own, where the codecs run over contiguous
// values; longer tracks are decoded in place.
constexpr int32_t SCRATCH_KEYS = 256;

// Decodes the components of one track (3 for a translation, 4 for a rotation; component c from
// base + c x step, null: only read). Null fault on success.
template <int64_t STRIDE>
const char* DecodeComponents(BitReader* r, const StoredTrackFormat& format, bool rotation, uint8_t* base, int64_t step)
{
    const int32_t components = rotation ? 4 : 3;
    for (int32_t c = 0; c < components; ++c) {
        r->cursor += 31;
        const char* why = DecodeComponent<STRIDE>(r, format.codec, rotation, format.keys, base ? base + c * step : nullptr);
        if (why) return why;
    }
    return nullptr;
}

// Four component rows of n keys (row c at rows + c x n) as keys of (x, y, z, w); a translation
// has three rows and w 0.
void InterleaveRows(const float* rows, int64_t n, bool rotation, uint8_t* keys)
{
    const float* x = rows;
    const float* y = rows + n;
    const float* z = rows + 2 * n;
    const float* w = rows + 3 * n;
    int64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128 a = _mm_loadu_ps(x + k);
        __m128 b = _mm_loadu_ps(y + k);
        __m128 c = _mm_loadu_ps(z + k);
        __m128 d = rotation ? _mm_loadu_ps(w + k) : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(a, b, c, d);
        uint8_t* at = keys + k * ANIM_KEY_SIZE;
        _mm_storeu_ps(reinterpret_cast<float*>(at), a);
        _mm_storeu_ps(reinterpret_cast<float*>(at + 16), b);
        _mm_storeu_ps(reinterpret_cast<float*>(at + 32), c);
        _mm_storeu_ps(reinterpret_cast<float*>(at + 48), d);
    }
    for (; k < n; ++k) {
        const Float4 key = {x[k], y[k], z[k], rotation ? w[k] : 0.0f};
        StoreFloat4(keys + k * ANIM_KEY_SIZE, key);
    }
}

struct StoredAnimation {
    ByteView entries[6];
    ByteView trackHeader;
    ByteView streams[2];
    int32_t smoothing;
    int32_t keys;
    int32_t codec;
    int32_t rotationTracks;
    int32_t translationTracks;
};

const char* ParseStored(ByteView stored, StoredAnimation* a)
{
    if (TableCount(stored) < 6) return "animation is not a table of six";
    for (int32_t i = 0; i < 6; ++i) {
        if (!TableEntryView(stored, i, &a->entries[i])) return "animation entry outside its block";
    }
    const ByteView tracks = a->entries[ANIM_TRACKS];
    if (TableCount(tracks) < 3 || !TableEntryView(tracks, 0, &a->trackHeader) ||
        !TableEntryView(tracks, 1, &a->streams[0]) || !TableEntryView(tracks, 2, &a->streams[1]))
        return "animation tracks are not a table of three";
    if (a->trackHeader.size < ANIM_TRACK_HEADER_SIZE) return "animation track header short";
    const uint8_t* h = a->trackHeader.data;
    a->smoothing = Load<int32_t>(h);
    a->keys = Load<int32_t>(h + 4);
    a->codec = Load<int32_t>(h + 8);
    a->rotationTracks = Load<int32_t>(h + 16);
    a->translationTracks = Load<int32_t>(h + 20);
    const ByteView header = a->entries[ANIM_HEADER];
    if (header.size < 6) return "animation header short";
    const int64_t playKeys = Load<int16_t>(header.data + 4);
    // Every key has a root yaw in the header, and the decoded tracks must hold every key played.
    const int64_t yawRoom = (static_cast<int64_t>(header.size) - 8) / 2;
    if (a->keys < 1 || a->keys > yawRoom) return "animation key count past its header";
    if (playKeys < 1 || playKeys > a->keys) return "animation plays keys it does not have";
    if (a->codec < 0 || a->codec > 2) return "unknown animation codec";
    if (a->smoothing < 0) return "negative smoothing window";
    if (a->entries[ANIM_INFO].size < 12) return "animation info short";
    // Each component stream starts with a 31-bit step, so a track needs at least that much.
    const int64_t t = a->translationTracks;
    const int64_t r = a->rotationTracks;
    if (t < 0 || t * 3 * 31 > static_cast<int64_t>(a->streams[0].size) * 8) return "translation tracks past their stream";
    if (r < 0 || r * 4 * 31 > static_cast<int64_t>(a->streams[1].size) * 8) return "rotation tracks past their stream";
    // The bone map's track indices.
    const ByteView map = a->entries[ANIM_BONE_MAP];
    if (map.size < 8) return "animation bone map short";
    for (uint32_t at = 8; at + 4 <= map.size; at += 4) {
        const int32_t ti = Load<int16_t>(map.data + at);
        const int32_t ri = Load<int16_t>(map.data + at + 2);
        if (ti < -1 || ti >= t) return "translation track index past the tracks";
        if (ri < -1 || ri >= r) return "rotation track index past the tracks";
    }
    const ByteView constants = a->entries[ANIM_CONSTANTS];
    if (constants.size < 8 || Load<int32_t>(constants.data) < ANIM_CONSTANT_SIZE) return "animation constants bad";
    const ByteView events = a->entries[ANIM_EVENTS];
    if (events.size < 8) return "animation events short";
    const int64_t eventCount = Load<int32_t>(events.data + 4);
    if (eventCount < 0 || 8 + eventCount * ANIM_EVENT_SIZE > events.size) return "animation events past their entry";
    return nullptr;
}

uint64_t TrackTableSize(int64_t tracks, int64_t keys)
{
    return TableBuildHeaderSize(static_cast<int32_t>(tracks)) + static_cast<uint64_t>(keys * tracks * ANIM_KEY_SIZE);
}

} // namespace

// ---- Offset-table building -----------------------------------------------------------------
uint32_t TableBuildHeaderSize(int32_t count)
{
    return (static_cast<uint32_t>(count) * 4 + 15) & ~7u;
}

void TableBuildInit(uint8_t* table, int32_t count)
{
    Store<int32_t>(table, count);
    Store<uint32_t>(table + 4, TableBuildHeaderSize(count));
    for (int32_t i = 1; i <= count; ++i) Store<uint32_t>(table + 4 + 4 * i, TABLE_BUILD_MARKER);
}

uint8_t* TableBuildAppend(uint8_t* table, const void* source, uint32_t length)
{
    const int32_t count = Load<int32_t>(table);
    for (int32_t i = 1; i <= count; ++i) {
        if (Load<uint32_t>(table + 4 + 4 * i) != TABLE_BUILD_MARKER) continue;
        const uint32_t start = Load<uint32_t>(table + 4 * i);
        Store<uint32_t>(table + 4 + 4 * i, start + length);
        uint8_t* entry = table + start;
        if (source && length) std::memcpy(entry, source, length);
        return entry;
    }
    return nullptr;
}

// ---- Decoding ---------------------------------------------------------------------------------
uint32_t AnimDecodeBytes(ByteView stored, uint8_t* out, uint32_t outSize, const char** fault)
{
    const char* unused = nullptr;
    if (!fault) fault = &unused;
    StoredAnimation a{};
    if ((*fault = ParseStored(stored, &a)) != nullptr) return 0;
    const int64_t n = a.keys;
    const int64_t t = a.translationTracks;
    const int64_t r = a.rotationTracks;
    const uint64_t need = static_cast<uint64_t>(stored.size) - a.entries[ANIM_TRACKS].size + 56 + TrackTableSize(t, n) +
                          TrackTableSize(r, n);
    uint64_t used = TableBuildHeaderSize(6) + 56 + TrackTableSize(t, n) + TrackTableSize(r, n);
    for (int32_t i = 0; i < 5; ++i) used += a.entries[i].size;
    if (used > need) {
        *fault = "animation entries overlap its header";
        return 0;
    }
    if (need > CONSOLE_HEAP_SIZE) {
        *fault = "animation too large for the cache";
        return 0;
    }
    // Measuring still reads every stream, so a bad block is found before any output is made.
    uint8_t* translations = nullptr;
    uint8_t* rotations = nullptr;
    if (out) {
        if (outSize < need) {
            *fault = "animation output too small";
            return 0;
        }
        TableBuildInit(out, 6);
        for (int32_t i = 0; i < 5; ++i) TableBuildAppend(out, a.entries[i].data, a.entries[i].size);
        uint8_t* tracks = TableBuildAppend(out, nullptr, static_cast<uint32_t>(56 + TrackTableSize(t, n) + TrackTableSize(r, n)));
        TableBuildInit(tracks, 3);
        uint8_t* header = TableBuildAppend(tracks, a.trackHeader.data, ANIM_TRACK_HEADER_SIZE);
        Store<float>(header + 24, static_cast<float>(n));
        Store<float>(header + 28, 1.0f);
        translations = TableBuildAppend(tracks, nullptr, static_cast<uint32_t>(TrackTableSize(t, n)));
        rotations = TableBuildAppend(tracks, nullptr, static_cast<uint32_t>(TrackTableSize(r, n)));
        TableBuildInit(translations, static_cast<int32_t>(t));
        for (int64_t i = 0; i < t; ++i) TableBuildAppend(translations, nullptr, static_cast<uint32_t>(n * ANIM_KEY_SIZE));
        TableBuildInit(rotations, static_cast<int32_t>(r));
        for (int64_t i = 0; i < r; ++i) TableBuildAppend(rotations, nullptr, static_cast<uint32_t>(n * ANIM_KEY_SIZE));
    }
    for (int32_t kind = 0; kind < 2; ++kind) {
        const bool rotation = kind == 1;
        const int64_t count = rotation ? r : t;
        uint8_t* table = rotation ? rotations : translations;
        BitReader reader{a.streams[kind].data, static_cast<uint64_t>(a.streams[kind].size) * 8, 0, false};
        const StoredTrackFormat format{a.codec, static_cast<int32_t>(n), a.smoothing};
        uint8_t* finishing[SMOOTH_GROUP];
        int32_t finishingCount = 0;
        for (int64_t track = 0; track < count; ++track) {
            uint8_t* keys = table ? table + Load<uint32_t>(table + 4 + 4 * track) : nullptr;
            const char* why = nullptr;
            if (keys && n <= SCRATCH_KEYS) {
                // Component rows first, then interleaved into the keys. The codecs write four
                // keys a step, so a row's last step may run up to three keys past its end.
                float scratch[4 * SCRATCH_KEYS + CODEC_STEP_OVERRUN];
                why = DecodeComponents<4>(&reader, format, rotation, reinterpret_cast<uint8_t*>(scratch), n * 4);
                if (!why) InterleaveRows(scratch, n, rotation, keys);
            } else {
                why = DecodeComponents<ANIM_KEY_SIZE>(&reader, format, rotation, keys, 4);
                if (!why && keys && !rotation) {
                    for (int64_t k = 0; k < n; ++k) StoreKey<ANIM_KEY_SIZE>(keys + 12, k, 0.0f);
                }
            }
            if (why) {
                *fault = why;
                return 0;
            }
            if (keys && rotation) {
                // Finished in groups, once their keys are all decoded.
                finishing[finishingCount++] = keys;
                if (finishingCount == SMOOTH_GROUP || track + 1 == count) {
                    FinishRotations(finishing, finishingCount, format);
                    finishingCount = 0;
                }
            }
        }
    }
    *fault = nullptr;
    return static_cast<uint32_t>(need);
}

void AnimDecode(void* /*context*/, CacheRequestRecord* request)
{
    // A packed animation is unpacked first (to the heap top); a block that is not whole gives
    // no output.
    if (!UnpackIfRnc(request, 1)) return;
    DecodeInTwoPasses(request, AnimDecodeBytes, "animation changed size");
}

void DecodeInTwoPasses(CacheRequestRecord* request, TwoPassDecoder decode, const char* changedFault)
{
    const CacheBlock* input = request->block;
    if (!input || !input->data) {
        CacheCommit(request, nullptr);
        return;
    }
    const ByteView stored{input->data, input->size};
    const char* fault = nullptr;
    const uint32_t size = decode(stored, nullptr, 0, &fault);
    if (size == 0) {
        CacheRejectRequest(request, fault);
        return;
    }
    CacheBlock* output = CacheAllocOutput(request, size);
    if (!output || !output->data) {
        CacheCommit(request, nullptr);
        return;
    }
    if (decode(stored, output->data, size, &fault) != size) {
        CacheFree(output);
        if (!fault) fault = changedFault;
        if (fault) {
            CacheRejectRequest(request, fault);
        } else {
            CacheCommit(request, nullptr);
        }
        return;
    }
    CacheCommit(request, output);
}

// ---- Reading a decoded animation ------------------------------------------------------------------
namespace {

// Entry i of a decoded animation (built by AnimDecodeBytes, so its table is whole).
ByteView DecodedEntry(const CacheBlock* block, int32_t i)
{
    ByteView e;
    if (!block || !block->data || !TableEntryView(ByteView{block->data, block->size}, i, &e)) return ByteView{};
    return e;
}

// Entry i of a table, empty when it has none.
ByteView EntryOf(ByteView table, int32_t i)
{
    ByteView e;
    return TableEntryView(table, i, &e) ? e : ByteView{};
}

float AnimSpeed(const CacheBlock* block)
{
    const ByteView info = DecodedEntry(block, ANIM_INFO);
    return info.size >= 12 ? Load<float>(info.data + 8) : 0.0f;
}

// The count of an events entry already looked up.
int32_t EventCountOf(ByteView events)
{
    return events.size >= 8 ? Load<int32_t>(events.data + 4) : 0;
}

int32_t EventCount(const CacheBlock* block)
{
    return EventCountOf(DecodedEntry(block, ANIM_EVENTS));
}

// The loop key the player continues from: 0 for none, the last key for one at or past the end.
int32_t LoopStart(const AnimPlayer* player)
{
    const int32_t last = player->keyCount - 1;
    if (player->loopKey == ANIM_NO_LOOP) return 0;
    return static_cast<int32_t>(player->loopKey) > last ? (last > 0 ? last : 0) : static_cast<int32_t>(player->loopKey);
}

int32_t ClampKey(int64_t k, int32_t keys)
{
    if (k < 0) return 0;
    if (k >= keys) return keys > 0 ? keys - 1 : 0;
    return static_cast<int32_t>(k);
}

int64_t FloorKey(float t)
{
    if (!(t >= 0.0f)) return 0;   // negative or NaN
    if (t > 1.0e9f) return 1000000000;
    return static_cast<int64_t>(std::floor(t));
}

// The root's yaw at time t from the animation's header entry h.
float RootYawIn(ByteView h, const AnimPlayer* player, float t)
{
    const int32_t room = h.size >= 8 ? static_cast<int32_t>((h.size - 8) / 2) : 0;
    if (room == 0) return 0.0f;
    const int32_t last = player->keyCount - 1;
    const int64_t k = FloorKey(t);
    const int32_t k0 = ClampKey(k < last ? k : last, room);
    const int32_t k1 = ClampKey(k + 1 < last ? k + 1 : last, room);
    const float a = static_cast<float>(Load<int16_t>(h.data + 8 + 2 * k0)) * ANIM_YAW_SCALE;
    const float b = static_cast<float>(Load<int16_t>(h.data + 8 + 2 * k1)) * ANIM_YAW_SCALE;
    return InterpolateAngle(t - static_cast<float>(k), a, b);
}

// How far the root turns from time `from` to time `to`, the header looked up once for both.
float RootTurn(const AnimPlayer* player, float to, float from)
{
    const ByteView h = DecodedEntry(player->block, ANIM_HEADER);
    return AngleDifference(RootYawIn(h, player, to), RootYawIn(h, player, from));
}

const uint8_t* TrackKeys(const uint8_t* table, int32_t track)
{
    return table + Load<uint32_t>(table + 4 + 4 * track);
}

void ReadKey(const uint8_t* track, int32_t k, float* out, int32_t n)
{
    std::memcpy(out, track + static_cast<int64_t>(k) * ANIM_KEY_SIZE, sizeof(float) * static_cast<size_t>(n));
}

// The translation and rotation track indices of a bone (-1 constant).
void BoneTracks(const AnimFramePair* f, int32_t bone, int32_t* t, int32_t* r)
{
    *t = *r = -1;
    const uint64_t at = 8 + static_cast<uint64_t>(bone) * 4;
    if (bone < 0 || at + 4 > f->boneMap.size) return;
    *t = Load<int16_t>(f->boneMap.data + at);
    *r = Load<int16_t>(f->boneMap.data + at + 2);
    if (*t >= f->translationTracks) *t = -1;
    if (*r >= f->rotationTracks) *r = -1;
}

// The bone's constant record, or null when the bone has none (then it stays at rest: no
// translation, no turn).
const uint8_t* ConstantRecord(const AnimFramePair* f, int32_t bone)
{
    if (f->constants.size < 8 || bone < 0) return nullptr;
    const uint64_t stride = static_cast<uint32_t>(Load<int32_t>(f->constants.data));
    const uint64_t at = 8 + static_cast<uint64_t>(bone) * stride;
    if (stride < ANIM_CONSTANT_SIZE || at + ANIM_CONSTANT_SIZE > f->constants.size) return nullptr;
    return f->constants.data + at;
}

void ConstantTranslation(const AnimFramePair* f, int32_t bone, float translation[3])
{
    const uint8_t* p = ConstantRecord(f, bone);
    for (int32_t i = 0; i < 3; ++i) translation[i] = p ? Load<float>(p + 4 * i) : 0.0f;
}

void ConstantRotation(const AnimFramePair* f, int32_t bone, float rotation[4])
{
    const uint8_t* p = ConstantRecord(f, bone);
    if (!p) {
        rotation[0] = rotation[1] = rotation[2] = 0.0f;
        rotation[3] = 1.0f;
        return;
    }
    for (int32_t i = 0; i < 4; ++i) rotation[i] = static_cast<float>(Load<int16_t>(p + 12 + 2 * i)) * ANIM_ROTATION_SCALE;
}

// The tables of the player's decoded animation (the keys of a time are set by FrameKeys); 0 when
// the player holds no animation.
int32_t FrameTables(const AnimPlayer* player, AnimFramePair* out)
{
    *out = AnimFramePair{};
    if (!AnimPlayerReady(player)) return 0;
    const CacheBlock* block = player->block;
    out->boneMap = DecodedEntry(block, ANIM_BONE_MAP);
    out->constants = DecodedEntry(block, ANIM_CONSTANTS);
    // The tracks entry once for its three tables (header, translations, rotations).
    const ByteView tracks = DecodedEntry(block, ANIM_TRACKS);
    const ByteView h = EntryOf(tracks, 0);
    const ByteView t = EntryOf(tracks, 1);
    const ByteView r = EntryOf(tracks, 2);
    out->translations = t.data;
    out->rotations = r.data;
    out->translationTracks = t.size >= 4 ? Load<int32_t>(t.data) : 0;
    out->rotationTracks = r.size >= 4 ? Load<int32_t>(r.data) : 0;
    out->keys = h.size >= 8 ? Load<int32_t>(h.data + 4) : 0;
    return 1;
}

// The two keys of each kind, and the fraction between them, at the given time of the player.
void FrameKeys(const AnimPlayer* player, float time, AnimFramePair* out)
{
    const int32_t count = player->keyCount;
    const int64_t k = FloorKey(time);
    out->fraction = time - static_cast<float>(k);
    if (!(out->fraction >= 0.0f && out->fraction <= 1.0f)) out->fraction = 0.0f;
    const bool looped = player->loopKey != ANIM_NO_LOOP;
    const int32_t loop = static_cast<int32_t>(std::ceil(static_cast<float>(LoopStart(player))));
    int64_t r0 = k;
    int64_t r1 = k + 1;
    if (!looped) {
        if (r0 >= count) r0 = 0;
        if (r1 >= count) r1 = 0;
    } else {
        if (r0 >= count - 1) r0 = loop;
        if (r1 >= count - 1) r1 = loop;
    }
    int64_t t0 = k;
    int64_t t1 = k + 1;
    const int32_t restart = looped ? loop : 0;
    if (t0 >= count) t0 = restart;
    if (t1 >= count) t1 = restart;
    out->rotationKey[0] = ClampKey(r0, out->keys);
    out->rotationKey[1] = ClampKey(r1, out->keys);
    out->translationKey[0] = ClampKey(t0, out->keys);
    out->translationKey[1] = ClampKey(t1, out->keys);
}

} // namespace

int32_t AnimFramePairOf(const AnimPlayer* player, AnimFramePair* out)
{
    if (!FrameTables(player, out)) return 0;
    FrameKeys(player, player->time, out);
    return out->keys > 0;
}

namespace {

inline void SampleBone(const AnimFramePair* frame, int32_t bone, int32_t slerp, float translation[3], float rotation[4])
{
    int32_t ti = -1;
    int32_t ri = -1;
    BoneTracks(frame, bone, &ti, &ri);
    const float f = frame->fraction;
    // Keys are whole 16-byte records, so a translation key is read as four floats too.
    if (ti >= 0 && frame->translations) {
        const uint8_t* keys = TrackKeys(frame->translations, ti);
        const Float4 a = LoadFloat4(keys + static_cast<int64_t>(frame->translationKey[0]) * ANIM_KEY_SIZE);
        const Float4 b = LoadFloat4(keys + static_cast<int64_t>(frame->translationKey[1]) * ANIM_KEY_SIZE);
        const Float4 v = a + f * (b - a);
        for (int32_t i = 0; i < 3; ++i) translation[i] = v[i];
    } else {
        ConstantTranslation(frame, bone, translation);
    }
    if (ri >= 0 && frame->rotations) {
        const uint8_t* keys = TrackKeys(frame->rotations, ri);
        float a[4];
        float b[4];
        ReadKey(keys, frame->rotationKey[0], a, 4);
        ReadKey(keys, frame->rotationKey[1], b, 4);
        if (slerp) {
            QuatSlerp(rotation, f, a, b);
        } else {
            const Float4 from = LoadFloat4(a);
            StoreFloat4(rotation, from + f * (LoadFloat4(b) - from));
        }
    } else {
        ConstantRotation(frame, bone, rotation);
    }
}

} // namespace

void AnimSampleBone(const AnimFramePair* frame, int32_t bone, int32_t slerp, float translation[3], float rotation[4])
{
    SampleBone(frame, bone, slerp, translation, rotation);
}

void AnimSampleBones(const AnimFramePair* frame, int32_t count, int32_t slerp, float (*translations)[3],
                     float (*rotations)[4])
{
    for (int32_t bone = 0; bone < count; ++bone) SampleBone(frame, bone, slerp, translations[bone], rotations[bone]);
}

namespace {

// The root bone's translation at two times of one player, its tables read once for both
// (as AnimSampleTranslation gives them one by one).
void RootTranslations(const AnimPlayer* player, float ta, float tb, float a[3], float b[3])
{
    a[0] = a[1] = a[2] = 0.0f;
    b[0] = b[1] = b[2] = 0.0f;
    AnimFramePair frame;
    if (!FrameTables(player, &frame) || frame.keys <= 0) return;
    float rotation[4];
    FrameKeys(player, ta, &frame);
    AnimSampleBone(&frame, 0, 0, a, rotation);
    FrameKeys(player, tb, &frame);
    AnimSampleBone(&frame, 0, 0, b, rotation);
}

} // namespace

void AnimSampleTranslation(const AnimPlayer* player, int32_t bone, float t, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    AnimPlayer at = *player;
    at.time = t;
    AnimFramePair frame;
    if (!AnimFramePairOf(&at, &frame)) return;
    float rotation[4];
    AnimSampleBone(&frame, bone, 0, out, rotation);
}

// ---- Players --------------------------------------------------------------------------------------
int32_t AnimPlayerReady(const AnimPlayer* player)
{
    return player->block && player->block->data ? 1 : 0;
}

void AnimPlayerRelease(AnimPlayer* player)
{
    if (player->block) CacheRelease(player->block);
    player->block = nullptr;
}

int32_t AnimPlayerLoad(AnimPlayer* player, ByteView animations, uint32_t animationsAddress, int32_t index)
{
    AnimPlayerRelease(player);
    if (index < 0) return 0;
    uint32_t address = 0;
    uint32_t size = 0;
    if (!FileTableEntryChecked(animations, animationsAddress, index, &address, &size) || size == 0) return 0;
    CacheBlock* block = CacheRequest(address, size, ANIMATION_REQUEST_FLAGS, player, AnimDecode, "animation", 0);
    if (!block) return 0;
    if (!block->data) {
        CacheRelease(block);
        return 0;
    }
    player->block = block;
    const ByteView header = DecodedEntry(block, ANIM_HEADER);
    const ByteView info = DecodedEntry(block, ANIM_INFO);
    player->keyCount = header.size >= 6 ? Load<int16_t>(header.data + 4) : 0;
    player->currentIndex = static_cast<int16_t>(index);
    player->loopKey = info.size >= 4 ? Load<uint16_t>(info.data + 2) : ANIM_NO_LOOP;
    return 1;
}

void AnimPlayerUpdate(AnimPlayer* player, ByteView animations, uint32_t animationsAddress, int32_t allowChange,
                      int32_t* changed, AnimPlayer* blend)
{
    *changed = 0;
    if (player->currentIndex != player->requestedIndex && allowChange) {
        player->running = 1;
        AnimPlayer next = *player;
        next.block = nullptr;
        if (AnimPlayerLoad(&next, animations, animationsAddress, player->requestedIndex)) {
            if (blend) {
                AnimPlayerRelease(blend);
                *blend = *player;
                blend->running = 1;
                blend->requestedIndex = blend->currentIndex;
            } else {
                AnimPlayerRelease(player);
            }
            *player = next;
            player->currentIndex = player->requestedIndex;
            player->time = 0.0f;
            player->ended = 0;
            player->running = 1;
            *changed = 1;
            return;
        }
    }
    AnimPlayerLoad(player, animations, animationsAddress, player->currentIndex);
}

// ---- Choosing animations ----------------------------------------------------------------------------
int32_t AnimFindAnyKey(ActorRecord* actor, const int16_t* list, int32_t avoid)
{
    WeightedTable table;
    ClearWeightedTable(&table);
    for (int32_t i = 0; list && list[2 * i] != -1; ++i) {
        if (AnimFindByKey(actor, list[2 * i], avoid) >= 0) AddWeightedEntry(&table, list[2 * i], list[2 * i + 1]);
    }
    return PickFromWeightedTable(&table);
}

int32_t AnimPlayIndex(ActorRecord* actor, int32_t index, int32_t force)
{
    if (index < 0 || index >= actor->animationCount) return 0;
    if ((actor->flags & ACTOR_BLENDING) && !force) return 0;
    AnimPlayer* p = &actor->player;
    p->requestedIndex = static_cast<int16_t>(index);
    p->ended = 0;
    if (index != p->currentIndex) p->running = 1;
    return 1;
}

int32_t AnimPlayByKey(ActorRecord* actor, int32_t key, int32_t force)
{
    return AnimPlayIndex(actor, AnimFindByKey(actor, key, -1), force);
}

// ---- Playback ---------------------------------------------------------------------------------------
void AnimAdvance(AnimPlayer* player, float move[3], float* turn, ActorRecord* actor)
{
    move[0] = move[1] = move[2] = 0.0f;
    *turn = 0.0f;
    if (!AnimPlayerReady(player) || player->keyCount < 1) return;
    const float last = static_cast<float>(player->keyCount - 1);
    const bool atEnd = actor && (actor->flags & ACTOR_START_AT_END);
    if (atEnd) {
        player->time = last;
        AnimFireEvents(actor, player, 0.0f, player->time);
        actor->flags &= ~ACTOR_START_AT_END;
    }
    const float t0 = player->time;
    if (!atEnd) player->time += g_FrameTicks * AnimSpeed(player->block) * (1.0f / 15.0f);
    if (actor) AnimFireEvents(actor, player, t0, player->time);
    float start = t0;
    float a[3];
    float b[3];
    if (player->time > last) {
        RootTranslations(player, last, t0, a, b);
        for (int32_t i = 0; i < 3; ++i) move[i] += a[i] - b[i];
        *turn += RootTurn(player, last, t0);
        const float loop = static_cast<float>(LoopStart(player));
        player->time = loop + player->time - last;
        if (player->time > last) player->time = loop;
        if (loop >= last && player->currentIndex == player->requestedIndex && EventCount(player->block) == 0)
            player->running = 0;
        if (actor) AnimFireEvents(actor, player, loop, player->time);
        start = loop;
        player->ended = 1;
    }
    RootTranslations(player, player->time, start, a, b);
    for (int32_t i = 0; i < 3; ++i) move[i] += a[i] - b[i];
    *turn += RootTurn(player, player->time, start);
}

namespace {

// A player's body or weapon whose record belongs to a remote network player. Until the session
// layer's record lands, a network player without a view of its own is remote.
bool OwnedByRemotePlayer(const ActorRecord* actor)
{
    if (!(actor->flags & ACTOR_PLAYER) || !actor->ai.Owner) return false;
    const PlayerParts owner = g_WorldHooks.playerParts(static_cast<PlayerRecord*>(actor->ai.Owner));
    return owner.netPlayer != nullptr && owner.view == nullptr;
}

// The first few kinds of animation event (type id, event id) are logged once each, so a run
// shows that its models animate.
void LogFirstEvent(int32_t type, int32_t id, float key)
{
    constexpr int32_t LOGGED_KINDS = 8;
    static int32_t s_Logged[LOGGED_KINDS][2];
    static int32_t s_LoggedCount = 0;
    for (int32_t i = 0; i < s_LoggedCount; ++i) {
        if (s_Logged[i][0] == type && s_Logged[i][1] == id) return;
    }
    if (s_LoggedCount == LOGGED_KINDS) return;
    s_Logged[s_LoggedCount][0] = type;
    s_Logged[s_LoggedCount][1] = id;
    s_LoggedCount += 1;
    WorldReport("Animation event %d of type %d at key %d", id, type, static_cast<int32_t>(key));
}

} // namespace

uint32_t AnimEventTally()
{
    return g_WorldContext.animEventTally;
}

void AnimFireEvents(ActorRecord* actor, AnimPlayer* player, float from, float to)
{
    if (player != &actor->player && !(player == &actor->blendPlayer && (actor->flags & ACTOR_BLEND_EVENTS))) return;
    const ByteView events = DecodedEntry(player->block, ANIM_EVENTS);
    const int32_t count = EventCountOf(events);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = events.data + 8 + static_cast<int64_t>(i) * ANIM_EVENT_SIZE;
        const float key = static_cast<float>(Load<uint16_t>(e));
        if (!(from <= key && key < to)) continue;
        const int32_t id = Load<uint16_t>(e + 2);
        const int32_t bone = Load<int16_t>(e + 4);
        const uint32_t rowFlags = id < EVENT_TABLE_SIZE ? g_EventTable[id].flags : 0;
        if (g_NetSessionOpen && (rowFlags & EVENT_DAMAGE) && OwnedByRemotePlayer(actor)) continue;
        const float offset[3] = {Load<float>(e + 8), Load<float>(e + 12), Load<float>(e + 16)};
        float point[3];
        if (bone == -1) {
            const float swapped[3] = {offset[0], offset[2], offset[1]};
            MatTransformPoint(actor->matrix, swapped, point);
        } else {
            uint32_t parts = 0;
            const bool known = ActorBonePartMask(actor, bone, &parts) != 0;
            const int32_t type = actor->typeId;
            if ((type == 1102 || type == 1105 || type == 1107) && (rowFlags & EVENT_DAMAGE) && !(parts & actor->ai.SkinMask))
                continue;
            if (actor->pose && known) {
                MatTransformPoint(actor->pose + static_cast<ptrdiff_t>(bone) * MATRIX_FLOATS, offset, point);
            } else {
                std::memcpy(point, actor->header.position, sizeof point);
            }
        }
        EventDispatch(&actor->header, &actor->header, id, -1, point, Load<int32_t>(e + 20), Load<int32_t>(e + 24));
        g_WorldContext.animEventTally += 1;
        LogFirstEvent(actor->typeId, id, key);
    }
}

// ---- The frame's animation of an actor ---------------------------------------------------------------
void ActorAnimate(ActorRecord* actor)
{
    AnimPlayer* player = &actor->player;
    AnimPlayer* blend = &actor->blendPlayer;
    if (g_WorldState.stage == STAGE_RUNNING) {
        if (!player->running) player->ended = 1;
        if (!blend->running) blend->ended = 1;
        if ((!player->running && !(actor->flags & ACTOR_BLENDING)) || !(actor->flags & ACTOR_ACTIVE)) return;
    }
    ByteView words;
    CacheBlock* index = ActorAnimationsIndex(actor, &words);
    if (!index) return;
    int32_t changed = 0;
    AnimPlayerUpdate(player, words, actor->animationsAddress, 1, &changed, blend);
    float move[3] = {0.0f, 0.0f, 0.0f};
    float turn = 0.0f;
    if (AnimPlayerReady(player)) AnimAdvance(player, move, &turn, actor);

    if (changed && blend->currentIndex >= 0) {
        const ByteView info = DecodedEntry(player->block, ANIM_INFO);
        const int16_t blendKeys = info.size >= 12 ? Load<int16_t>(info.data) : 0;
        if (blendKeys != 0 && (actor->flags & ACTOR_POSED)) {
            actor->flags |= ACTOR_BLENDING;
            actor->blendLength = blendKeys;
            actor->blendTime = 0.0f;
            actor->easeIn = info.data[4];
            actor->easeOut = info.data[6];
        } else {
            actor->flags &= ~ACTOR_BLENDING;
        }
    }
    if (actor->flags & ACTOR_BLENDING) {
        if (AnimPlayerLoad(blend, words, actor->animationsAddress, blend->currentIndex)) {
            actor->blendTime += g_FrameTicks;
            if (actor->blendTime > static_cast<float>(actor->blendLength)) {
                actor->flags &= ~ACTOR_BLENDING;
                AnimPlayerRelease(blend);
            } else {
                // A Hermite curve from 0 to 1 with the ease bytes as its end slopes.
                const float t = actor->blendTime / (static_cast<float>(actor->blendLength) + g_FrameTicks);
                const float e1 = actor->easeIn;
                const float e2 = actor->easeOut;
                const float w = e1 * t + (3.0f - e2 - 2.0f * e1) * t * t + (e1 + e2 - 2.0f) * t * t * t;
                actor->blendWeight = w;
                float blendMove[3];
                float blendTurn = 0.0f;
                AnimAdvance(blend, blendMove, &blendTurn, actor);
                for (int32_t i = 0; i < 3; ++i) move[i] = blendMove[i] + w * (move[i] - blendMove[i]);
                turn = InterpolateAngle(w, blendTurn, turn);
                AnimPlayerRelease(blend);
            }
        } else {
            actor->flags &= ~ACTOR_BLENDING;
        }
    }
    AnimPlayerRelease(player);
    CacheRelease(index);

    if (actor->flags & ACTOR_ROOT_MOTION) {
        actor->yaw -= turn;
        WrapAngle(&actor->yaw);
        // Model space is z-up: its (x, y) travel is the world's (x, z), turned by the yaw.
        const float q[4] = {0.0f, std::sin(actor->yaw * 0.5f), 0.0f, std::cos(actor->yaw * 0.5f)};
        float m[16];
        QuatToMatrix(q, m);
        const float v[3] = {move[0], 0.0f, move[1]};
        float w[3];
        MatRotateVector(m, v, w);
        actor->header.position[0] += w[0] * actor->scale[0];
        actor->header.position[2] += w[2] * actor->scale[2];
    } else if (actor->typeId == TYPE_TURNING_PROP && !(actor->flags & ACTOR_PLAYER)) {
        actor->yaw -= turn;
        WrapAngle(&actor->yaw);
    }
}
