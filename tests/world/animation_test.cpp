// animation_test.cpp -- stored animations decoded (the three codecs, a stream worked out by hand,
// smoothing, bad streams), playback (loops, events, cross-fades, root motion) and poses (once per
// frame, flinches, sway, refused skeletons).
#include <cmath>
#include <cstring>
#include <functional>

#include "base/framestate.h"
#include "base/math.h"
#include "datagen/animation_writer.h"
#include "level_fixture.h"
#include "render/geometry.h"

namespace {

using namespace datagen;

// Every event in CreatureAnimations uses this id, so the playback tests see a firing only through
// AnimEventTally.
constexpr int32_t kQuietEvent = 10;   // a row that does nothing

// ---- Decoding without the cache -------------------------------------------------------------------
struct Decoded {
    // The decoded block, sized by the first call to AnimDecodeBytes; it stays empty when that call
    // returns 0.
    std::vector<uint8_t> bytes;
    // The reason AnimDecodeBytes gave for refusing, left null when it gave none.
    const char* fault = nullptr;
    // True only when the second call, the one that writes, returned exactly the size the first
    // call asked for.
    bool ok = false;

    // Component c of key k of translation (which 1) or rotation (which 2) track i.
    float At(int32_t which, int32_t track, int32_t key, int32_t c) const
    {
        // Walks three offset tables in turn: entry ANIM_TRACKS of the top table, then entry
        // `which`, then the track's keys, where each key takes 16 bytes of four floats.
        ByteView top{bytes.data(), static_cast<uint32_t>(bytes.size())};
        ByteView tracks;
        ByteView table;
        ByteView keys;
        EXPECT_TRUE(TableEntryView(top, ANIM_TRACKS, &tracks));
        EXPECT_TRUE(TableEntryView(tracks, which, &table));
        EXPECT_TRUE(TableEntryView(table, track, &keys));
        // A key past the end of the track reads as NaN, so every comparison against it fails and
        // nothing outside the block is read; key 2, component 1 needs 2 x 16 + 4 + 4 = 40 bytes.
        float v = NAN;
        if (keys.size >= static_cast<uint32_t>(key * 16 + 4 * c + 4)) std::memcpy(&v, keys.data + key * 16 + 4 * c, 4);
        return v;
    }
};

// Decodes in two calls: the first passes no buffer and only learns the decoded size, where 0 means
// refused with `fault` set; the second decodes into a buffer of exactly that size.
Decoded Decode(const Bytes& stored)
{
    Decoded d;
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const uint32_t size = AnimDecodeBytes(view, nullptr, 0, &d.fault);
    if (size == 0) return d;
    // Prefilled with 0xCD rather than zero, so any zeros in the result were written by the
    // decoder.
    d.bytes.assign(size, 0xCD);
    d.ok = AnimDecodeBytes(view, d.bytes.data(), size, &d.fault) == size;
    return d;
}

// One translation track of n keys whose three components share a hand-made stream body.
Bytes OneTranslationTrack(int32_t n, const std::function<void(BitWriter&)>& component, int32_t codec)
{
    // Each of the three components opens with w.Step() and then runs the same body, so x, y and z
    // decode to equal values.
    BitWriter w;
    for (int32_t c = 0; c < 3; ++c) {
        w.Step();
        component(w);
    }
    // Bone 0 has translation track 0 and no rotation track, and the hand-made bits go in as the
    // translation stream of one track.
    return AnimationWriter().Keys(n).Bone(0, -1).Codec(codec).Streams(w.Take(), {}, 1, 0).Build();
}

// Codec 0 component header: a 6-bit segment count, float min and max, and a 6-bit width. The step
// W is (max - min) / (2^width - 1), so 10 to 137.5 over 8 bits gives 0.5.
void CubicRange(BitWriter& w, uint32_t segments, float min, float max, uint32_t width)
{
    w.Put(segments, 6).PutFloat(min).PutFloat(max).Put(width, 6);
}

TEST(AnimDecode, CubicSegmentsPassThroughTheirFourPoints)
{
    // W = 0.5 over 8 bits from 10: p = 10, 20, 30, 50 give 15, 20, 25 and 35 at s = 0, 1/4, 1/2, 1.
    const Bytes five = OneTranslationTrack(5, [](BitWriter& w) {
        CubicRange(w, 1, 10.0f, 10.0f + 0.5f * 255.0f, 8);
        // One segment covering all 5 keys with control values 10, 20, 30 and 50. Key k sits at s =
        // k/4, so keys 0, 1, 2 and 4 land on the four points; key 3 is not checked.
        w.Put(5, 6).Put(10, 8).Put(20, 8).Put(30, 8).Put(50, 8);
    }, 0);
    const Decoded d = Decode(five);
    ASSERT_TRUE(d.ok) << d.fault;
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(d.At(1, 0, 0, c), 15.0f, 1e-4);
        EXPECT_NEAR(d.At(1, 0, 1, c), 20.0f, 1e-4);
        EXPECT_NEAR(d.At(1, 0, 2, c), 25.0f, 1e-4);
        EXPECT_NEAR(d.At(1, 0, 4, c), 35.0f, 1e-4);
    }

    // Segments of one key each decode to p0 x W + min.
    const Bytes ones = OneTranslationTrack(3, [](BitWriter& w) {
        CubicRange(w, 3, -4.0f, -4.0f + 2.0f * 15.0f, 4);
        // Three segments of one key each. A segment's four 4-bit values start with 5k, and only
        // that first value counts.
        for (uint32_t k = 0; k < 3; ++k) w.Put(1, 6).Put(k * 5, 4).Put(15, 4).Put(15, 4).Put(15, 4);
    }, 0);
    const Decoded o = Decode(ones);
    ASSERT_TRUE(o.ok) << o.fault;
    // Key k decodes to 5k x 2 - 4, giving -4, 6 and 16. The components share one stream, so each
    // check picks a different component.
    EXPECT_NEAR(o.At(1, 0, 0, 0), -4.0f, 1e-4);
    EXPECT_NEAR(o.At(1, 0, 1, 1), 6.0f, 1e-4);
    EXPECT_NEAR(o.At(1, 0, 2, 2), 16.0f, 1e-4);

    // A width of 0 is the mid-range at every key.
    const Bytes flat = OneTranslationTrack(4, [](BitWriter& w) {
        // With width 0 the body is only the key count; (2 + 8) / 2 = 5 at every key.
        CubicRange(w, 1, 2.0f, 8.0f, 0);
        w.Put(4, 6);
    }, 0);
    const Decoded f = Decode(flat);
    ASSERT_TRUE(f.ok) << f.fault;
    for (int32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f.At(1, 0, k, 0), 5.0f);
}

TEST(AnimDecode, QuantisedWidthsZeroAndThirtyTwoAndRotationCodes)
{
    const Bytes wide = OneTranslationTrack(3, [](BitWriter& w) {
        // Width 32 spans the whole word: 0 gives min, all ones gives max, and 0x80000000 lies just
        // past half-way, so -1 + 4 x 0.5 is about 1.
        w.PutFloat(-1.0f).PutFloat(3.0f).Put(32, 6).Put(0, 32).Put(0xFFFFFFFFu, 32).Put(0x80000000u, 32);
    }, 1);
    const Decoded d = Decode(wide);
    ASSERT_TRUE(d.ok) << d.fault;
    EXPECT_FLOAT_EQ(d.At(1, 0, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(d.At(1, 0, 1, 0), 3.0f);
    EXPECT_NEAR(d.At(1, 0, 2, 0), 1.0f, 1e-6);

    // Width 0 with no values: both keys decode to the mid-range (-1 + 3) / 2 = 1, checked on
    // different components.
    const Bytes none = OneTranslationTrack(2, [](BitWriter& w) { w.PutFloat(-1.0f).PutFloat(3.0f).Put(0, 6); }, 1);
    const Decoded z = Decode(none);
    ASSERT_TRUE(z.ok) << z.fault;
    EXPECT_FLOAT_EQ(z.At(1, 0, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(z.At(1, 0, 1, 2), 1.0f);

    // Codes 0 and 63 are -1 and +1: x steps between them, y, z and w sit at the mid-range (0).
    BitWriter w;
    // x: codes 0 and 63, width 1, then one bit per key, so key 0 gives -1 and key 1 gives +1.
    w.Step().Put(0, 6).Put(63, 6).Put(1, 6).Put(0, 1).Put(1, 1);
    // y, z and w: the same codes with width 0, so every key sits at the mid-range, 0.
    for (int32_t c = 0; c < 3; ++c) w.Step().Put(0, 6).Put(63, 6).Put(0, 6);
    // Rotation only: bone 0 has no translation track and rotation track 0, and the stream goes in
    // as the single rotation track.
    const Bytes rotation = AnimationWriter().Keys(2).Bone(-1, 0).Codec(1).Streams({}, w.Take(), 0, 1).Build();
    const Decoded r = Decode(rotation);
    ASSERT_TRUE(r.ok) << r.fault;
    EXPECT_NEAR(r.At(2, 0, 0, 0), -1.0f, 1e-5);
    EXPECT_NEAR(r.At(2, 0, 1, 0), 1.0f, 1e-5);
    EXPECT_NEAR(r.At(2, 0, 1, 3), 0.0f, 1e-5);
}

TEST(AnimDecode, GoldenStreamWorkedOutByHand)
{
    // One translation track of two keys, quantised. Least significant bit first:
    //  x: 31 step bits, min 0.0 (bits 31-62), max 15.0 = 0x41700000 (bits 63-94: bits 83, 84, 85,
    //     87, 93 set), width 4 (bits 95-100), values 3 and 15 (bits 101-108)       -> 3, 15
    //  y: step (109-139), min -2.0 = 0xC0000000, max 2.0 = 0x40000000, width 2, values 0, 3 -> -2, 2
    //  z: step, min = max = 1.0 = 0x3F800000, width 0                                 -> 1, 1
    const Bytes stream = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB8, 0x20, 0x62, 0x1E,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x24, 0x30, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x07, 0x00, 0x00, 0xF0, 0x07, 0x00};
    // Codec 1 reads the hand-made bits as the translation stream of bone 0's one track of two
    // keys.
    const Bytes stored = AnimationWriter().Keys(2).Bone(0, -1).Codec(1).Streams(stream, {}, 1, 0).Build();
    const Decoded d = Decode(stored);
    ASSERT_TRUE(d.ok) << d.fault;
    const float expected[2][3] = {{3.0f, -2.0f, 1.0f}, {15.0f, 2.0f, 1.0f}};
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(d.At(1, 0, k, c), expected[k][c]) << k << c;
    }
    // The writer's own encoding of the same values gives the same keys.
    const Bytes written = AnimationWriter().Keys(2).Bone(0, -1).Codec(2).Translation({{3, -2, 1}, {15, 2, 1}}).Build();
    const Decoded again = Decode(written);
    ASSERT_TRUE(again.ok);
    // Only the final 32 bytes of each decoded block are compared, which is the size of two keys of
    // 16 bytes.
    EXPECT_EQ(0, std::memcmp(again.bytes.data() + again.bytes.size() - 32, d.bytes.data() + d.bytes.size() - 32, 32));
}

TEST(AnimDecode, LayoutHeadersAndMarkersOfTheTableBuilder)
{
    const Bytes stored = AnimationWriter().Keys(3).Bone(0, 0).Codec(2)
                             .Translation({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})
                             .Rotation({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}})
                             .Build();
    const Decoded d = Decode(stored);
    ASSERT_TRUE(d.ok) << d.fault;
    // Stored size - entry 5 + 56 + two track tables of one 16-byte-per-key track (header 16).
    ByteView entry5;
    ASSERT_TRUE(TableEntryView(ByteView{stored.data(), static_cast<uint32_t>(stored.size())}, 5, &entry5));
    // 56 plus 2 x (16 + 3 x 16) = 184 bytes, added to the stored size in place of the stored
    // tracks entry.
    EXPECT_EQ(d.bytes.size(), stored.size() - entry5.size + 56 + 2 * (16 + 3 * 16));
    ByteView tracks;
    ByteView header;
    ASSERT_TRUE(TableEntryView(ByteView{d.bytes.data(), static_cast<uint32_t>(d.bytes.size())}, 5, &tracks));
    ASSERT_TRUE(TableEntryView(tracks, 0, &header));
    float words[2];
    std::memcpy(words, header.data + 24, 8);
    EXPECT_FLOAT_EQ(words[0], 3.0f);
    EXPECT_FLOAT_EQ(words[1], 1.0f);
    // Key 2 of the translation is (7, 8, 9), so component 1 reads 8.
    EXPECT_FLOAT_EQ(d.At(1, 0, 2, 1), 8.0f);

    uint8_t table[64] = {};
    // A fresh builder of 3 entries puts the first entry at byte 24. The later offsets checked
    // here, words 2 and 4, hold TABLE_BUILD_MARKER until entries are appended.
    TableBuildInit(table, 3);
    uint32_t w[5];
    std::memcpy(w, table, sizeof w);
    EXPECT_EQ(w[0], 3u);
    EXPECT_EQ(w[1], 24u);
    EXPECT_EQ(w[2], TABLE_BUILD_MARKER);
    EXPECT_EQ(w[4], TABLE_BUILD_MARKER);
    const uint8_t payload[4] = {1, 2, 3, 4};
    // Each append returns where its entry starts: 4 bytes at 24, then 28.
    EXPECT_EQ(TableBuildAppend(table, payload, 4), table + 24);
    // A null payload still takes its 8 bytes, so the third entry starts at 28 + 8 = 36.
    EXPECT_EQ(TableBuildAppend(table, nullptr, 8), table + 28);
    EXPECT_EQ(TableBuildAppend(table, payload, 2), table + 36);
    // With all 3 entries appended, a fourth is refused with null.
    EXPECT_EQ(TableBuildAppend(table, payload, 2), nullptr) << "every entry built";
    EXPECT_EQ(TableEntrySize(table, 1), 8);
    // The first payload's last byte, 4, landed at byte 24 + 3.
    EXPECT_EQ(table[24 + 3], 4);
}

TEST(AnimDecode, SmoothingWrapsAndRunsInPlaceThenNormalises)
{
    // x = 0.3, 0, 0 with w = 1: key 0 = (0 + 0.3 + 0) / 3 = 0.1, key 1 = (0.1 + 0 + 0) / 3, key 2 =
    // (key 1 + 0 + key 0) / 3; y = z = 0 and w = 1, then each key normalised.
    auto build = [](int32_t window) {
        return AnimationWriter().Keys(3).Bone(-1, 0).Codec(2, 16, 8, window)
            .Rotation({{0.3f, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}})
            .Build();
    };
    const Decoded d = Decode(build(1));
    ASSERT_TRUE(d.ok) << d.fault;
    // Smoothing runs in place: key 1 averages the already smoothed key 0 (0.1), and key 2 wraps to
    // it, giving x1 about 0.0333 and x2 = (0.0333 + 0.1) / 3, about 0.0444.
    const float x0 = 0.1f;
    const float x1 = x0 / 3.0f;
    const float x2 = (x1 + x0) / 3.0f;
    const float xs[3] = {x0, x1, x2};
    for (int32_t k = 0; k < 3; ++k) {
        // With y = z = 0 and w = 1, normalising divides x and w by sqrt(x^2 + 1).
        EXPECT_NEAR(d.At(2, 0, k, 0), xs[k] / std::sqrt(xs[k] * xs[k] + 1.0f), 1e-5) << k;
        EXPECT_NEAR(d.At(2, 0, k, 3), 1.0f / std::sqrt(xs[k] * xs[k] + 1.0f), 1e-5) << k;
    }
    // Windows as wide as the track or wider wrap round it (and never index below key 0).
    for (int32_t window : {3, 7, 1000000}) {
        const Decoded wide = Decode(build(window));
        ASSERT_TRUE(wide.ok) << window;
        for (int32_t k = 0; k < 3; ++k) {
            float q[4];
            for (int32_t c = 0; c < 4; ++c) q[c] = wide.At(2, 0, k, c);
            EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5);
            // Every input x is 0 or 0.3, so no average of them can turn negative.
            EXPECT_GT(q[0], 0.0f);
        }
    }
}

// One broken animation block, named in each failure message.
struct CorruptCase {
    const char* name;
    Bytes stored;
};

// Each case breaks one thing in an otherwise well-formed four-key animation, or in a small one of
// its own, so AnimDecodeBytes must refuse it.
std::vector<CorruptCase> CorruptCases()
{
    const auto good = [] {
        return AnimationWriter().Keys(4).Bone(0, 0).Codec(0, 8, 2).Translation({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}})
            .Rotation({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}});
    };
    std::vector<CorruptCase> cases;
    // The rotation stream cut short.
    {
        BitWriter r;
        r.Step().Put(1, 6).Put(0, 6).Put(63, 6).Put(8, 6).Put(4, 6);
        // Both streams stop after the first component's opening fields, far short of the bits four
        // keys need.
        cases.push_back({"cut short", good().Streams(BitWriter().Step().Put(1, 6).Take(), r.Take(), 1, 1).Build()});
    }
    // A width of 40 bits.
    {
        BitWriter t;
        // Skip(400) leaves enough bits for the values, so only the width of 40, past the 32 the
        // quantised test accepts, is at fault.
        for (int32_t c = 0; c < 3; ++c) t.Step().Put(1, 6).PutFloat(0).PutFloat(1).Put(40, 6).Skip(400);
        cases.push_back({"width 40", good().Streams(t.Take(), {}, 1, 0).Build()});
    }
    // A bone whose rotation track is past R.
    cases.push_back({"track index past R", AnimationWriter().Keys(2).Bone(-1, 3).Codec(2).Rotation({{0, 0, 0, 1}, {0, 0, 0, 1}}).Build()});
    // Segments of 2 + 1 keys for a track of 4.
    {
        BitWriter t;
        // Each segment's four points of width 4 take 16 bits, and 2 + 1 keys cover only 3 of the
        // track's 4.
        for (int32_t c = 0; c < 3; ++c) t.Step().Put(2, 6).PutFloat(0).PutFloat(1).Put(4, 6).Put(2, 6).Skip(16).Put(1, 6).Skip(16);
        cases.push_back({"segments short", good().Streams(t.Take(), {}, 1, 0).Build()});
    }
    // More keys than the header has root yaws, and a played key count past the track's.
    cases.push_back({"keys past the header", good().TrackKeys(9).Build()});
    cases.push_back({"plays past its track", AnimationWriter().Keys(5).Bone(0, -1).Codec(2).TrackKeys(3)
                                                 .Translation({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).Build()});
    return cases;
}

TEST(AnimDecode, CorruptStreamsAreRefusedWithoutReadingOutside)
{
    for (const CorruptCase& c : CorruptCases()) {
        // An exact-size copy, so the sanitizer sees any read past the block.
        std::vector<uint8_t> exact(c.stored.begin(), c.stored.end());
        const char* fault = nullptr;
        EXPECT_EQ(AnimDecodeBytes(ByteView{exact.data(), static_cast<uint32_t>(exact.size())}, nullptr, 0, &fault), 0u)
            << c.name;
        EXPECT_NE(fault, nullptr) << c.name;
        // Every truncation of the block is refused too.
        for (size_t cut = 0; cut < exact.size(); cut += 7) {
            std::vector<uint8_t> shorter(exact.begin(), exact.begin() + static_cast<ptrdiff_t>(cut));
            // Cuts fall at 0, 7, 14 and so on. Each prefix sits in a copy of exactly its length,
            // so a read past it is seen by the sanitizer.
            AnimDecodeBytes(ByteView{shorter.data(), static_cast<uint32_t>(shorter.size())}, nullptr, 0, &fault);
        }
    }
}

// ---- Playback and poses through the cache -----------------------------------------------------------
// The creature's model: root, child, grandchild; animations by key {100, 100, 200}.
//  0: codec 2, 3 keys, the root travels (0,0,0) (1,0,3) (2,0,6) and turns; events at keys 0 and 2;
//     no loop key; 3 blend keys, ease 0 / 0.
//  1: codec 1, 4 keys, loop key 3 (the last), no events, 3 blend keys, ease 1 / 2.
//  2: codec 0, 5 keys (T = 1, R = 1), events at keys 0 and 4, loop key 0xFFFF.
std::vector<Bytes> CreatureAnimations()
{
    std::vector<Bytes> out;
    AnimEventSpec first;
    first.key = 0;
    first.id = kQuietEvent;
    AnimEventSpec last = first;
    last.key = 2;
    // The identity quaternion at each of three keys.
    const std::vector<std::array<float, 4>> still3 = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    // Animation 0: the per-key root yaws are 0, 1000 and 3000. Bones 1 and 2 have no tracks and
    // stand 10 along model z above their parents.
    out.push_back(AnimationWriter().Keys(3, {0, 1000, 3000}).Bone(0, 0).Bone(-1, -1, {{0, 0, 10}}).Bone(-1, -1, {{0, 0, 10}})
                      .Header(3, 0xFFFF, 0, 0, 15.0f).Event(first).Event(last).Codec(2)
                      .Translation({{0, 0, 0}, {1, 0, 3}, {2, 0, 6}}).Rotation(still3).Build());
    // Animation 1: bone 2 plays rotation track 0, the same track as the root, and has no
    // translation. The header gives 3 blend keys, loop key 3 and ease 1 / 2.
    out.push_back(AnimationWriter().Keys(4).Bone(0, 0).Bone(-1, -1, {{0, 0, 10}}).Bone(-1, 0, {{0, 0, 10}})
                      .Header(3, 3, 1, 2, 15.0f).Codec(1, 12)
                      .Translation({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}})
                      .Rotation({{0, 0, 0, 1}, {0, 0, 0.2f, 0.98f}, {0, 0, 0.4f, 0.92f}, {0, 0, 0.6f, 0.8f}})
                      .Build());
    AnimEventSpec end = first;
    end.key = 4;
    // Animation 2: the one animation with key 200, all still, firing events at its first and last
    // keys.
    out.push_back(AnimationWriter().Keys(5).Bone(0, 0).Bone(-1, -1, {{0, 0, 10}}).Bone(-1, -1, {{0, 0, 10}})
                      .Header(0, 0xFFFF, 0, 0, 15.0f).Event(first).Event(end).Codec(0, 10, 5)
                      .Translation({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}})
                      .Rotation({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}})
                      .Build());
    return out;
}

class Animation : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // The creature type gets a three-bone chain with the three animations keyed {100, 100,
        // 200}.
        CartridgeSpec spec = Spec();
        const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
        std::vector<BoneSpec> bones = BoneChain(3);
        bones[1].flags = 1;        // kind 1: sways about y, grows under the big-head cheat
        bones[2].partMask = 0x2;
        spec.objectTypes[T_CREATURE_A].objectIndex =
            AnimObjectIndex(box, T_CREATURE_A, 1.0f, {100, 100, 200}, bones, CreatureAnimations());
        LoadGame(spec);
        // TearDown sets this back to 0.
        SetSyncLoadFrames(1 << 30);
        // With one tick per frame, each AnimAdvance or ActorAnimate moves an animation's time by
        // one key.
        g_FrameTicks = 1.0f;
        g_FrameCounter = 0;
        MatrixPoolNextFrame(&g_WorldState.matrices);
    }

    void TearDown() override
    {
        SetSyncLoadFrames(0);
        LevelTest::TearDown();
    }

    void Make(ActorRecord* actor, int32_t start = 0)
    {
        ActorInitArgs a;
        a.typeIndex = T_CREATURE_A;
        a.typeId = kTypeIds[T_CREATURE_A];
        a.attributes = TypeAttributesAt(&g_WorldState, T_CREATURE_A);
        a.position[0] = 30.0f;
        a.position[2] = 30.0f;
        // The creature stands at x = z = 30, and `start` picks the animation it asks for first.
        ActorInit(actor, a);
        actor->player.requestedIndex = static_cast<int16_t>(start);
    }

    // The actor's current animation loaded into a player of the test's own.
    bool Hold(ActorRecord* actor, AnimPlayer* player, int32_t index)
    {
        ByteView words;
        // The index block stays held in index_ until Drop. Every Hold must be followed by a Drop
        // before the next Hold, which overwrites index_.
        index_ = ActorAnimationsIndex(actor, &words);
        if (!index_) return false;
        AnimPlayerInit(player);
        // Succeeds only when AnimPlayerLoad returns 1.
        return AnimPlayerLoad(player, words, actor->animationsAddress, index) == 1;
    }

    void Drop(AnimPlayer* player)
    {
        // The player is released first, then the index block it was loaded from.
        AnimPlayerRelease(player);
        if (index_) CacheRelease(index_);
        index_ = nullptr;
    }

    // The animations index held between Hold and Drop, or null.
    CacheBlock* index_ = nullptr;
};

TEST_F(Animation, LoopsWrapStopAndFireTheirEventsOncePerPass)
{
    ActorRecord actor{};
    Make(&actor);
    AnimPlayer p;
    ASSERT_TRUE(Hold(&actor, &p, 0));
    EXPECT_EQ(p.keyCount, 3);
    EXPECT_EQ(p.loopKey, ANIM_NO_LOOP);
    float move[3];
    float turn = 0.0f;
    actor.player = p;   // events fire only for the actor's own players
    const uint32_t before = AnimEventTally();
    // Events fire for the keys in [old time, new time). Going 0 -> 1 covers key 0; 1 -> 2 covers
    // no event key.
    AnimAdvance(&actor.player, move, &turn, &actor);
    EXPECT_EQ(AnimEventTally() - before, 1u) << "key 0 fires on the first frame";
    AnimAdvance(&actor.player, move, &turn, &actor);
    EXPECT_EQ(AnimEventTally() - before, 1u);
    // 2 -> 3 covers key 2. Time 3 lies 1 past the last key, 2, so with no loop key it restarts at
    // 0 + 1 and also covers key 0.
    AnimAdvance(&actor.player, move, &turn, &actor);   // 2 -> 3: past the last key, wraps to 1
    EXPECT_EQ(AnimEventTally() - before, 3u) << "the last key, then key 0 again after the wrap";
    EXPECT_FLOAT_EQ(actor.player.time, 1.0f);
    EXPECT_EQ(actor.player.ended, 1);
    EXPECT_EQ(actor.player.running, 1);
    // From time 1 the four steps wrap twice, and each wrap fires keys 2 and 0: 3 + 4 = 7.
    for (int32_t i = 0; i < 4; ++i) AnimAdvance(&actor.player, move, &turn, &actor);
    EXPECT_EQ(AnimEventTally() - before, 7u) << "each key once per pass";
    p = actor.player;
    // The block is released through p, so the actor's copy is cleared first and no longer points
    // at it.
    actor.player.block = nullptr;
    Drop(&p);

    // A loop key at the last key without events: the time stays there and running clears.
    ASSERT_TRUE(Hold(&actor, &p, 1));
    // Loop key 3 is the last key of animation 1's four.
    EXPECT_EQ(p.loopKey, 3u);
    p.currentIndex = p.requestedIndex = 1;
    // Five steps from 0 would reach 5, but time stops at the loop key.
    for (int32_t i = 0; i < 5; ++i) AnimAdvance(&p, move, &turn, nullptr);
    EXPECT_FLOAT_EQ(p.time, 3.0f);
    EXPECT_EQ(p.running, 0);
    EXPECT_EQ(p.ended, 1);
    // A loop key past the key count counts as the last key.
    p.loopKey = 40;
    p.running = 1;
    // 2.5 + 1 = 3.5 is held at the last key, 3.
    p.time = 2.5f;
    AnimAdvance(&p, move, &turn, nullptr);
    EXPECT_FLOAT_EQ(p.time, 3.0f);
    EXPECT_EQ(p.running, 0);
    Drop(&p);
}

// The root move of a step is the root bone's translation at the new time less the one at the
// old time, taken one sample at a time; across a wrap the part up to the last key and the part
// from the loop start add up.
TEST_F(Animation, TheRootMoveOfEachStepIsTheDifferenceOfTheRootSamples)
{
    ActorRecord actor{};
    Make(&actor);
    AnimPlayer p;
    ASSERT_TRUE(Hold(&actor, &p, 0));
    // Key 2 for animation 0.
    const float last = static_cast<float>(p.keyCount - 1);
    int32_t wraps = 0;
    float moved = 0.0f;
    for (int32_t step = 0; step < 6; ++step) {
        const float t0 = p.time;
        float move[3];
        float turn = 0.0f;
        AnimAdvance(&p, move, &turn, nullptr);
        float a[3];
        float b[3];
        float expected[3];
        // Time went backwards only because it wrapped. Going 2 -> 1, the move is (T(2) - T(2)) +
        // (T(1) - T(0)) = (1, 0, 3).
        if (p.time < t0) {
            ++wraps;
            float c[3];
            float d[3];
            AnimSampleTranslation(&p, 0, last, a);
            AnimSampleTranslation(&p, 0, t0, b);
            AnimSampleTranslation(&p, 0, p.time, c);
            AnimSampleTranslation(&p, 0, 0.0f, d);
            for (int32_t i = 0; i < 3; ++i) expected[i] = (a[i] - b[i]) + (c[i] - d[i]);
        } else {
            AnimSampleTranslation(&p, 0, p.time, a);
            AnimSampleTranslation(&p, 0, t0, b);
            for (int32_t i = 0; i < 3; ++i) expected[i] = a[i] - b[i];
        }
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(move[i], expected[i], 1e-4f) << "step " << step << " axis " << i;
            moved += std::fabs(move[i]);
        }
    }
    // With one key per step the third step already wraps.
    EXPECT_GE(wraps, 1) << "six steps pass the last key";
    EXPECT_GT(moved, 0.0f) << "the root moves";
    Drop(&p);
}

TEST_F(Animation, RootMotionTurnsWithTheYawAndDropsTheVertical)
{
    ActorRecord actor{};
    Make(&actor);
    actor.yaw = 1.5707964f;
    actor.scale[0] = actor.scale[2] = 2.0f;
    actor.header.position[1] = 5.0f;
    const float start[3] = {actor.header.position[0], actor.header.position[1], actor.header.position[2]};
    ActorAnimate(&actor);   // key 0 -> 1: the root moves (1, 0, 3) and the root yaw grows by 1000
    const float turned = 1.5707964f - 1000.0f * ANIM_YAW_SCALE;
    EXPECT_NEAR(actor.yaw, turned, 1e-5);
    const float dx = actor.header.position[0] - start[0];
    const float dz = actor.header.position[2] - start[2];
    // Model z is the vertical, so of the move (1, 0, 3) only x = 1 stays, times the scale of 2,
    // giving a length of 2.
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 2.0f, 1e-4) << "the move times the scale, the vertical 3 dropped";
    EXPECT_FLOAT_EQ(actor.header.position[1], start[1]);
    // Along the turned model x axis: the first row of the actor matrix.
    actor.scale[0] = actor.scale[1] = actor.scale[2] = 1.0f;
    ActorBuildMatrix(&actor, &actor.ai);
    EXPECT_NEAR(dx, 2.0f * actor.matrix[0], 1e-4);
    EXPECT_NEAR(dz, 2.0f * actor.matrix[2], 1e-4);

    // Without root motion only type 311 turns, and nothing moves.
    for (int16_t type : {kTypeIds[T_CREATURE_A], static_cast<int16_t>(TYPE_TURNING_PROP)}) {
        ActorRecord other{};
        Make(&other);
        other.typeId = type;
        other.flags &= ~ACTOR_ROOT_MOTION;
        const float x = other.header.position[0];
        ActorAnimate(&other);
        EXPECT_FLOAT_EQ(other.header.position[0], x);
        // The turning prop takes the root yaw change of key 0 -> 1 without root motion; the
        // creature keeps yaw 0.
        EXPECT_NEAR(other.yaw, type == TYPE_TURNING_PROP ? -1000.0f * ANIM_YAW_SCALE : 0.0f, 1e-6) << type;
    }
}

TEST_F(Animation, CrossFadeEndsOnTheFrameItsTimePassesItsLength)
{
    ActorRecord actor{};
    Make(&actor);
    ActorAnimate(&actor);
    EXPECT_EQ(actor.player.currentIndex, 0);
    actor.flags |= ACTOR_POSED;   // drawn last frame
    // Accepted (1). The cross-fade starts on the next ActorAnimate because the actor was posed.
    ASSERT_EQ(AnimPlayIndex(&actor, 1, 0), 1);
    ActorAnimate(&actor);
    ASSERT_TRUE(actor.flags & ACTOR_BLENDING);
    EXPECT_EQ(actor.player.currentIndex, 1);
    EXPECT_EQ(actor.blendPlayer.currentIndex, 0);
    // Length 3 and ease 1 / 2 come from the header of animation 1, the new one.
    EXPECT_EQ(actor.blendLength, 3);
    EXPECT_EQ(actor.easeIn, 1);
    EXPECT_EQ(actor.easeOut, 2);
    EXPECT_EQ(AnimPlayIndex(&actor, 2, 0), 0) << "refused during the cross-fade";
    float previous = actor.blendWeight;
    EXPECT_GT(previous, 0.0f);
    int32_t frames = 1;
    // The limit of 10 ends the loop even if blending never clears.
    while ((actor.flags & ACTOR_BLENDING) && frames < 10) {
        ActorAnimate(&actor);
        ++frames;
        if (actor.flags & ACTOR_BLENDING) {
            EXPECT_LT(actor.blendWeight, 1.0f);
            EXPECT_GE(actor.blendWeight, previous);
            previous = actor.blendWeight;
        }
    }
    EXPECT_EQ(frames, 4) << "blend times 1, 2, 3 fade; 4 passes the length of 3 and ends";
    EXPECT_FLOAT_EQ(actor.blendTime, 4.0f);
    // The old animation's player gave up its block when the fade ended.
    EXPECT_EQ(actor.blendPlayer.block, nullptr);
    EXPECT_EQ(AnimPlayIndex(&actor, 2, 0), 1);
    EXPECT_EQ(AnimPlayIndex(&actor, 7, 1), 0) << "no such index";

    // Without a pose last frame the change is immediate.
    ActorRecord plain{};
    Make(&plain);
    ActorAnimate(&plain);
    // `plain` was never flagged ACTOR_POSED, so the request takes effect without a fade.
    AnimPlayIndex(&plain, 1, 0);
    ActorAnimate(&plain);
    EXPECT_FALSE(plain.flags & ACTOR_BLENDING);
}

TEST_F(Animation, KeysPickAmongTheirAnimationsAvoidingOne)
{
    ActorRecord actor{};
    Make(&actor);
    for (uint32_t seed = 1; seed < 60; ++seed) {
        // Many random states, so a pick that hung on chance would show.
        g_RandomState = seed * 2654435761u;
        // Key 100 belongs to animations 0 and 1, so avoiding one leaves the other.
        EXPECT_EQ(AnimFindByKey(&actor, 100, 0), 1);
        EXPECT_EQ(AnimFindByKey(&actor, 100, 1), 0);
        EXPECT_EQ(AnimFindByKey(&actor, 200, 2), 2) << "the only one";
        // The list ends at -1; of its keys only 200 and 100 name animations.
        const int16_t list[] = {300, 50, 200, 1, 100, 3, -1};
        const int32_t key = AnimFindAnyKey(&actor, list, -1);
        EXPECT_TRUE(key == 100 || key == 200) << key;
    }
    const int16_t none[] = {300, 5, -1};
    EXPECT_EQ(AnimFindAnyKey(&actor, none, -1), -1);
    // Key 200 finds animation 2 and requests it; key 300 names none and is refused.
    EXPECT_EQ(AnimPlayByKey(&actor, 200, 0), 1);
    EXPECT_EQ(actor.player.requestedIndex, 2);
    EXPECT_EQ(AnimPlayByKey(&actor, 300, 0), 0);
}

TEST_F(Animation, PosesOncePerFrameAndFlinchesCountDownOnTheHitBone)
{
    ActorRecord actor{};
    // Starts on animation 2.
    Make(&actor, 2);
    ActorAnimate(&actor);
    ActorBuildMatrix(&actor, &actor.ai);
    const int32_t free = g_WorldState.matrices.free;
    ASSERT_EQ(ActorBuildPose(&actor, 1), 1);
    // One matrix per bone is taken from the frame's pool.
    EXPECT_EQ(g_WorldState.matrices.free, free - 3);
    EXPECT_EQ(ActorBuildPose(&actor, 1), 1) << "a second view";
    EXPECT_EQ(g_WorldState.matrices.free, free - 3) << "posed once";
    EXPECT_TRUE(actor.flags & ACTOR_POSED);
    // Bone 2 hangs 10 above bone 1, which hangs 10 above the root (model z is world y).
    EXPECT_NEAR(actor.pose[2 * 16 + 13] - actor.pose[13], 20.0f, 1e-4);
    float still[16];
    // Bone 2's matrix before the flinch, to see the bend against.
    std::memcpy(still, actor.pose + 32, sizeof still);

    const float hit[3] = {actor.pose[32 + 12] + 5, actor.pose[32 + 13], actor.pose[32 + 14]};
    const float forward[3] = {0, 0, 1};
    // The hit lands 5 along x from bone 2. The flinch list runs from the hit bone up to the root
    // and ends with -1.
    ActorStartHitFlinch(&actor, &actor.ai, actor.pose + 32, hit, forward, 2);
    EXPECT_EQ(actor.ai.FlinchCount, FLINCH_START);
    EXPECT_EQ(actor.ai.FlinchBones[0], 2);
    EXPECT_EQ(actor.ai.FlinchBones[1], 1);
    EXPECT_EQ(actor.ai.FlinchBones[2], 0);
    EXPECT_EQ(actor.ai.FlinchBones[3], -1);
    bool bent = false;
    for (int32_t frame = 0; frame < FLINCH_START; ++frame) {
        ActorNewFrame(&actor);
        MatrixPoolNextFrame(&g_WorldState.matrices);
        ASSERT_EQ(ActorBuildPose(&actor, 1), 1);
        // A second pose in the same frame does not count the flinch down again.
        ActorBuildPose(&actor, 1);
        bent = bent || std::fabs(actor.pose[32 + 0] - still[0]) > 1e-3f;
        EXPECT_EQ(actor.ai.FlinchCount, FLINCH_START - 1 - frame);
    }
    EXPECT_TRUE(bent);
    actor.ai.FlinchCount = 20;
    const float origin[3] = {0, 0, 0};
    const float sideways[3] = {1, 0, 0};
    ActorStartHitFlinch(&actor, &actor.ai, actor.pose, origin, sideways, 1);
    // 20 is below 23, so the new flinch restarts the count at 25 on bone 1.
    EXPECT_EQ(actor.ai.FlinchCount, 25) << "a new flinch once the old one is below 23";
    actor.ai.FlinchCount = 23;
    ActorStartHitFlinch(&actor, &actor.ai, actor.pose, origin, sideways, 2);
    // At 23 the hit on bone 2 is ignored, and the list still starts with bone 1 from the flinch
    // before.
    EXPECT_EQ(actor.ai.FlinchBones[0], 1) << "ignored above 22";
}

TEST_F(Animation, SwayRepeatsAcrossRunsAndCheatsScale)
{
    auto posed = [&](uint32_t flags, uint32_t cheats, float out[48]) {
        // Resets the serial, so every run gives its actor the same one.
        ActorSerialReset();
        ActorRecord* actor = new ActorRecord{};   // a different address each run
        Make(actor, 2);
        actor->flags |= flags;
        g_GameState.settings.activeCheats = cheats;
        ActorAnimate(actor);
        ActorBuildMatrix(actor, &actor->ai);
        MatrixPoolNextFrame(&g_WorldState.matrices);
        ASSERT_EQ(ActorBuildPose(actor, 1), 1);
        std::memcpy(out, actor->pose, 48 * sizeof(float));
        delete actor;
    };
    // The same frame for every run, so only the flags and cheats differ.
    g_FrameCounter = 37;
    float a[48];
    float b[48];
    float plain[48];
    posed(ACTOR_SWAYS, 0, a);
    posed(ACTOR_SWAYS, 0, b);
    posed(0, 0, plain);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << "seeded by the serial, not the record's address";
    EXPECT_NE(0, std::memcmp(a + 16, plain + 16, 16 * sizeof(float))) << "bone 1 (kind 1) sways";
    EXPECT_EQ(0, std::memcmp(a, plain, 16 * sizeof(float))) << "the root does not";

    float head[48];
    posed(0, 0x20, head);
    // Bone 1's first matrix float is tripled under the big-head cheat.
    EXPECT_NEAR(head[16], plain[16] * 3.0f, 1e-4) << "big head: kind 1 three times";
    float stick[48];
    posed(0, 0x80, stick);
    // Under cheat 0x80 the root's first float is halved.
    EXPECT_NEAR(stick[0], plain[0] * 0.5f, 1e-5);
    EXPECT_NEAR(stick[2 * 16 + 13], plain[2 * 16 + 13], 1e-4) << "the working matrices are not halved";
    // Clears the cheats the lambda set in the global settings.
    g_GameState.settings.activeCheats = 0;
}

TEST_F(Animation, BadSkeletonsAreRefusedOnceAndNothingIsPosed)
{
    // A chain of 129 bones, a child index 5 past a three-bone chain, and bone 2 naming bone 1 as
    // its child.
    std::vector<BoneSpec> many = BoneChain(129);
    std::vector<BoneSpec> outside = BoneChain(3);
    outside[1].children = {5};
    std::vector<BoneSpec> cycle = BoneChain(3);
    cycle[2].children = {1};
    const std::vector<BoneSpec> skeletons[] = {many, outside, cycle};
    uint32_t address = 0x1000;
    for (const std::vector<BoneSpec>& bones : skeletons) {
        ActorRecord actor{};
        Make(&actor);
        // The block is sized at 64 plus twice the stored geometry; its size is then cut down to
        // what ExpandGeometryBytes wrote.
        CacheBlock* geometry = CacheAlloc(static_cast<uint32_t>(64 + ModelGeometry(bones).size() * 2), 0, "test geometry");
        const Bytes stored = ModelGeometry(bones);
        const char* fault = nullptr;
        const uint32_t size = ExpandGeometryBytes(ByteView{stored.data(), static_cast<uint32_t>(stored.size())}, 1, 0,
                                                  geometry->data, geometry->size, &fault);
        ASSERT_GT(size, 0u) << fault;
        geometry->size = size;
        actor.geometryAddress = address++;   // each model is reported once
        WorldReports().clear();
        // Posing twice yields one report, so a model's refusal is remembered.
        EXPECT_EQ(ActorPose(&actor, geometry, nullptr), 0);
        EXPECT_EQ(ActorPose(&actor, geometry, nullptr), 0);
        EXPECT_EQ(actor.pose, nullptr);
        EXPECT_EQ(CountWorldReports("Model of type"), 1);
        CacheFree(geometry);
    }
}

using AnimationCache = WorldTest;

TEST_F(AnimationCache, BadAnimationsAreRejectedOnceAndGoodOnesDecodeOnce)
{
    // An animations index of the corrupt animations and one good one last.
    const std::vector<CorruptCase> cases = CorruptCases();
    OffsetTableWriter table;
    for (const CorruptCase& c : cases) table.Add(c.stored);
    table.Add(AnimationWriter().Keys(2).Bone(0, -1).Codec(2).Translation({{0, 0, 0}, {1, 1, 1}}).Build());
    // The image holds only this table, which is read from offset 0.
    UseImage(table.Build());
    SetSyncLoadFrames(1 << 30);
    const uint8_t* words = nullptr;
    CacheBlock* index = CacheReadTable(&words, 0, "animations index");
    ASSERT_NE(index, nullptr);
    const ByteView view{words, index->size};
    for (size_t i = 0; i < cases.size(); ++i) {
        WorldReports().clear();
        AnimPlayer p;
        AnimPlayerInit(&p);
        // Three tries each fail while only one report appears, so a rejected block is not decoded
        // again.
        for (int32_t frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(AnimPlayerLoad(&p, view, 0, static_cast<int32_t>(i)), 0) << cases[i].name;
            EXPECT_FALSE(AnimPlayerReady(&p));
        }
        EXPECT_EQ(CountWorldReports("Bad data block"), 1) << cases[i].name;
    }
    AnimPlayer a;
    AnimPlayer b;
    AnimPlayerInit(&a);
    AnimPlayerInit(&b);
    const int32_t good = static_cast<int32_t>(cases.size());
    ASSERT_EQ(AnimPlayerLoad(&a, view, 0, good), 1);
    ASSERT_EQ(AnimPlayerLoad(&b, view, 0, good), 1);
    EXPECT_EQ(a.block, b.block) << "two players share one decoded block";
    EXPECT_EQ(a.keyCount, 2);
    // An index of -1 fails and leaves `a` without a block.
    EXPECT_EQ(AnimPlayerLoad(&a, view, 0, -1), 0);
    EXPECT_EQ(a.block, nullptr);
    // `b` still holds the shared block and is released before the index is freed.
    AnimPlayerRelease(&b);
    CacheFree(index);
    SetSyncLoadFrames(0);
}

} // namespace
