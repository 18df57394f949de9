// cinemapath.cpp -- the "Cinema" record: its decoding into natural cubic splines over arc length,
// the eye and target along the camera paths with an eased arc parametrisation, the field of view,
// the colour fade and the letterbox bars.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/math.h"
#include "data/unpack.h"
#include "render/displaylist.h"
#include "render/lights.h"
#include "world/cinema.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

// A stored path has five entries: eye knots, eye knot times, target knots, target knot times and
// the flags. ParsePath refuses a path with fewer.
constexpr int32_t PATH_ENTRIES = 5;
// A stored knot is three floats (x, y, z). Decoding widens each one to the 36-byte knot of
// CINEMA_KNOT_SIZE.
constexpr int32_t STORED_KNOT_SIZE = 12;
// The letterbox factor moves by this much per second of clock. For example, 0.15 s before
// spanStart the factor is 1 - min(1, 0.15 * 3.33) = 0.5, so the bars are at half height.
constexpr float LETTERBOX_RATE = 3.3333333f;   // the bars move in 0.3 s

// Views into one stored path. The counts are filled by KnotCount and are only valid after
// ParsePath returns null.
struct StoredPath {
    ByteView eye, eyeTimes, target, targetTimes, flags;
    int32_t eyeCount, targetCount;
};

// The knot count of a {int32, int32 n, n x 12} entry and its times entry {8 bytes, n f32}.
const char* KnotCount(ByteView knots, ByteView times, int32_t* n)
{
    // The count is read into 64 bits so that count * 12 cannot overflow. For example, 10 knots
    // need 8 + 120 = 128 bytes in the knot entry and 8 + 40 = 48 bytes in the times entry.
    if (knots.size < 8) return "cinema knots short";
    const int64_t count = ReadI32(knots.data + 4);
    if (count < 0 || 8 + count * STORED_KNOT_SIZE > knots.size) return "cinema knots past their entry";
    if (times.size < 8 || 8 + count * 4 > times.size) return "cinema knot times short";
    *n = static_cast<int32_t>(count);
    return nullptr;
}

// Fills p from one stored path and returns the first fault found, or null when both knot entries
// fit their counts.
const char* ParsePath(ByteView path, StoredPath* p)
{
    if (TableCount(path) < PATH_ENTRIES) return "cinema path has too few entries";
    if (!TableEntryView(path, 0, &p->eye) || !TableEntryView(path, 1, &p->eyeTimes) ||
        !TableEntryView(path, 2, &p->target) || !TableEntryView(path, 3, &p->targetTimes) ||
        !TableEntryView(path, 4, &p->flags))
        return "cinema path entry bad";
    // Two int32 flag words, one for the eye and one for the target. PathPoint reads them at 4 *
    // which from the decoded copy.
    if (p->flags.size < 8) return "cinema path flags short";
    if (const char* f = KnotCount(p->eye, p->eyeTimes, &p->eyeCount)) return f;
    return KnotCount(p->target, p->targetTimes, &p->targetCount);
}

// The fault text is passed in so that CinemaDecodeBytes can name which key entry failed. A count
// of 0 passes, and readers treat it later as no keys.
const char* CheckKeys(ByteView entry, int32_t recordSize, const char* fault)
{
    if (entry.size < 8) return fault;
    const int64_t count = ReadI32(entry.data + 4);
    if (count < 0 || 8 + count * recordSize > entry.size) return fault;
    return nullptr;
}

// A spline's knots: n, and the first float of knot 0 (4-aligned inside the decoded block).
struct Spline {
    // A null knots pointer with n 0 means no usable spline, and CinemaSplineEval then gives the
    // origin.
    const float* knots = nullptr;
    int32_t n = 0;
};

// Reads a decoded entry {word, n, n knots of 36 bytes}; the first word is not checked. Any count
// that does not fit the entry gives an empty Spline instead of a fault.
Spline SplineOf(ByteView entry)
{
    Spline s;
    if (entry.size < 8) return s;
    const int32_t n = ReadI32(entry.data + 4);
    if (n <= 0 || static_cast<int64_t>(n) * CINEMA_KNOT_SIZE + 8 > entry.size) return s;
    // The cast relies on the 4-byte alignment of the knots inside the decoded block.
    s.knots = reinterpret_cast<const float*>(entry.data + 8);
    s.n = n;
    return s;
}

// Field 7 of the last knot is its time. PathPoint and CinemaRecordTimes use it as the duration of
// the path.
float LastTime(const Spline& s)
{
    return s.n > 0 ? s.knots[(s.n - 1) * 9 + 7] : 0.0f;
}

// A bad index gives an empty view. Chained lookups into missing data therefore end in empty views
// and zero counts rather than failing.
ByteView Entry(ByteView table, int32_t i)
{
    ByteView e;
    if (!TableEntryView(table, i, &e)) return ByteView{nullptr, 0};
    return e;
}

// The record currently loaded into g_CinemaState. It is empty while no block is loaded, which
// makes every reader below fall back to its default.
ByteView Decoded()
{
    const CinemaState& c = g_CinemaState;
    if (!c.data || !c.block) return ByteView{nullptr, 0};
    return ByteView{c.data, c.block->size};
}

// Solves the natural spline system; temp holds n floats.
void SolveSpline(int32_t n, const float* y, const float* x, float* out, float* temp)
{
    // The results are zeroed first, so fewer than three points give all zero second derivatives,
    // which is plain linear interpolation.
    for (int32_t i = 0; i < n; ++i) out[i] = 0.0f;
    if (n < 3) return;
    bool degenerate = false;
    // A zero width is replaced by 1 so that the sweep never divides by zero. The degenerate flag
    // then throws away every result of the sweep.
    auto width = [&](float w) {
        if (w == 0.0f) {
            degenerate = true;
            return 1.0f;
        }
        return w;
    };
    // Forward elimination of the tridiagonal system (diagonal 2 (x(k+1) - x(k-1))).
    temp[0] = 0.0f;
    // Tridiagonal elimination. During the sweep, out[k] holds the eliminated off-diagonal ratio
    // and temp[k] holds the modified right side; the back substitution below overwrites out with
    // the second derivatives. For k = 1, out[0] is 0 from the zeroing.
    for (int32_t k = 1; k < n - 1; ++k) {
        const float h0 = width(x[k] - x[k - 1]);
        const float h1 = width(x[k + 1] - x[k]);
        const float diag = 2.0f * width(x[k + 1] - x[k - 1]);
        // For example, with x = {0, 1, 2} and y = {0, 1, 0}: h0 = h1 = 1, diag = 4, rhs = 6 * (-1
        // - 1) = -12, p = 4, out[1] = 0.25 and temp[1] = -3. The back substitution then gives -3,
        // the natural spline's middle second derivative.
        const float rhs = 6.0f * ((y[k + 1] - y[k]) / h1 - (y[k] - y[k - 1]) / h0);
        const float p = diag - h0 * out[k - 1];
        out[k] = h1 / p;
        temp[k] = (rhs - h0 * temp[k - 1]) / p;
    }
    if (degenerate) {
        for (int32_t i = 0; i < n; ++i) out[i] = 0.0f;
        return;
    }
    // Natural end conditions: the second derivative is zero at both ends.
    out[n - 1] = 0.0f;
    for (int32_t k = n - 2; k >= 1; --k) out[k] = temp[k] - out[k] * out[k + 1];
    out[0] = 0.0f;
}

// Piecewise interpolation of one field of fixed-size keys, clamped to the first value before the
// first key and to the last value after the last key. count must be at least 1, which Keys
// guarantees.
float Blend(const uint8_t* keys, int32_t count, int32_t stride, int32_t valueAt, int32_t timeAt, float clock,
            bool smooth)
{
    auto value = [&](int32_t i) { return ReadF32(keys + static_cast<size_t>(i) * stride + valueAt); };
    auto time = [&](int32_t i) { return ReadF32(keys + static_cast<size_t>(i) * stride + timeAt); };
    if (clock <= time(0)) return value(0);
    if (clock >= time(count - 1)) return value(count - 1);
    int32_t i = 0;
    while (i + 1 < count - 1 && clock >= time(i + 1)) ++i;
    // Two keys with equal times give f = 0, so the earlier key's value is used.
    const float span = time(i + 1) - time(i);
    float f = span > 0.0f ? (clock - time(i)) / span : 0.0f;
    // Smoothstep easing. With keys 40 at t = 0 and 60 at t = 2, clock 0.5 gives f = 0.25, eased to
    // 0.15625, for a result of 43.125; clock 1 gives 50 either way.
    if (smooth) f = 3.0f * f * f - 2.0f * f * f * f;
    return (1.0f - f) * value(i) + f * value(i + 1);
}

// Finds a key entry of the loaded record and returns its first key, just past the 8-byte header.
// It returns null with *count 0 when the entry is absent, empty or shorter than its count needs.
const uint8_t* Keys(int32_t entry, int32_t recordSize, int32_t* count)
{
    *count = 0;
    const ByteView e = Entry(Decoded(), entry);
    if (e.size < 8) return nullptr;
    const int32_t n = ReadI32(e.data + 4);
    if (n <= 0 || 8 + static_cast<int64_t>(n) * recordSize > e.size) return nullptr;
    *count = n;
    return e.data + 8;
}

// Plays the paths one after another: which 0 is the eye spline and which 1 is the target spline.
// Each spline's last knot time is its path's duration, so the eye and the target change paths at
// their own boundaries. For example, with durations 3 and 5, clock 4 evaluates the second path at
// local time 1.
void PathPoint(float out[3], float clock, int32_t which)
{
    out[0] = out[1] = out[2] = 0.0f;
    const ByteView paths = Entry(Decoded(), CINEMA_PATHS);
    const int32_t count = TableCount(paths);
    if (count <= 0) return;
    float start = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const ByteView path = Entry(paths, i);
        const Spline s = SplineOf(Entry(path, which));
        const float length = LastTime(s);
        // A clock at or below 0 stays on the first path. Any clock past the total falls to the
        // last path, where the evaluation clamps to its last knot.
        if (i == count - 1 || clock <= 0.0f || clock <= start + length) {
            const ByteView flags = Entry(path, 2);
            // A nonzero flag word evaluates that point at local time 0 for the whole of the path.
            const bool hold = flags.size >= 8 && ReadI32(flags.data + 4 * which) != 0;
            CinemaSplineEval(out, s.knots, s.n, hold ? 0.0f : clock - start);
            return;
        }
        start += length;
    }
}

} // namespace

// ---- Splines ----------------------------------------------------------------------------------
void SplineSecondDerivatives(int32_t n, const float* y, const float* x, float* out)
{
    // A count of zero or less leaves out untouched rather than zeroed.
    if (n <= 0) return;
    std::vector<float> temp(static_cast<size_t>(n));
    SolveSpline(n, y, x, out, temp.data());
}

// Writes the header {36, n} and then n knots of 9 floats: fields 0-2 are the position, 3-5 the
// second derivatives of the position over arc length, 6 the cumulative arc length, 7 the time and
// 8 the second derivative of arc length over time. out must hold 8 + n * 36 bytes.
int32_t CinemaSplineBuild(int32_t n, const float* knots, const float* times, uint8_t* out)
{
    PutI32(out, CINEMA_KNOT_SIZE);
    PutI32(out + 4, n);
    uint8_t* k = out + 8;
    std::memset(k, 0, static_cast<size_t>(n) * CINEMA_KNOT_SIZE);
    auto put = [&](int32_t i, int32_t field, float v) { PutF32(k + i * CINEMA_KNOT_SIZE + field * 4, v); };
    auto get = [&](int32_t i, int32_t field) { return ReadF32(k + i * CINEMA_KNOT_SIZE + field * 4); };
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t c = 0; c < 3; ++c) put(i, c, ReadF32(reinterpret_cast<const uint8_t*>(knots) + (i * 3 + c) * 4));
        // Times are copied only for two or more knots. A single knot keeps time 0 and zero
        // derivatives and needs no scratch.
        if (n > 1) put(i, 7, ReadF32(reinterpret_cast<const uint8_t*>(times) + i * 4));
    }
    if (n <= 1) return 1;
    // Scratch: parameters, values and results (the cache heap's named block).
    const uint32_t arraySize = static_cast<uint32_t>(n) * 4 + 16;
    CacheBlock* scratch = CacheAlloc(arraySize * 3, 0, "Cinema temp alloc");
    if (!scratch || !scratch->data) {
        if (scratch) CacheFree(scratch);
        return 0;
    }
    float* param = reinterpret_cast<float*>(scratch->data);
    float* value = param + arraySize / 4;
    float* result = value + arraySize / 4;
    // Cumulative chord length. For knots (0,0,0), (3,4,0) and (3,4,12), field 6 becomes 0, 5 and
    // 18.
    float s = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0) {
            const float dx = get(i, 0) - get(i - 1, 0);
            const float dy = get(i, 1) - get(i - 1, 1);
            const float dz = get(i, 2) - get(i - 1, 2);
            s += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        put(i, 6, s);
        param[i] = s;
    }
    // One axis at a time: the positions against arc length as the parameter.
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < n; ++i) value[i] = get(i, c);
        SplineSecondDerivatives(n, value, param, result);
        for (int32_t i = 0; i < n; ++i) put(i, 3 + c, result[i]);
    }
    // Arc length is then splined against knot time, reusing the same scratch arrays.
    for (int32_t i = 0; i < n; ++i) {
        value[i] = get(i, 6);
        param[i] = get(i, 7);
    }
    SplineSecondDerivatives(n, value, param, result);
    for (int32_t i = 0; i < n; ++i) put(i, 8, result[i]);
    CacheFree(scratch);
    return 1;
}

// Works in two stages. First it finds the time segment i and turns t into an arc length. Then it
// finds the arc segment j holding that length and evaluates the position spline there.
void CinemaSplineEval(float out[3], const float* knots, int32_t n, float t)
{
    out[0] = out[1] = out[2] = 0.0f;
    if (n <= 0 || !knots) return;
    auto k = [&](int32_t i, int32_t f) { return knots[i * 9 + f]; };
    auto copy = [&](int32_t i) {
        for (int32_t c = 0; c < 3; ++c) out[c] = k(i, c);
    };
    // A single knot, or a time at or before the first knot, gives knot 0 unchanged.
    if (n == 1 || t <= k(0, 7)) return copy(0);
    if (t >= k(n - 1, 7)) return copy(n - 1);
    int32_t i = 0;
    while (i + 1 < n - 1 && t >= k(i + 1, 7)) ++i;
    const float dt = k(i + 1, 7) - k(i, 7);
    const float u = dt != 0.0f ? (t - k(i, 7)) / dt : 0.0f;
    const float d = k(i + 1, 6) - k(i, 6);
    // a and b are the arc lengths of the neighbouring segments, or 0 past either end. The two
    // cubic terms vanish at u = 0 and u = 1, so knot times always map to knot arc lengths.
    const float a = i > 0 ? k(i, 6) - k(i - 1, 6) : 0.0f;
    const float b = i + 2 < n ? k(i + 2, 6) - k(i + 1, 6) : 0.0f;
    // When both neighbours are at least as long as d, arc is linear in u. At the first segment
    // with b >= d, arc = s0 + d(2u^2 - u^3): u = 0.5 gives 0.375 of the segment, so the camera
    // starts from rest; the last segment eases out in the same way.
    const float arc = k(i, 6) * (1.0f - u) + k(i + 1, 6) * u + (u - 2.0f * u * u + u * u * u) * (std::min(a, d) - d) +
                      (u * u * u - u * u) * (std::min(d, b) - d);
    int32_t j = 0;
    while (j + 1 < n - 1 && arc >= k(j + 1, 6)) ++j;
    const float h = k(j + 1, 6) - k(j, 6);
    // D and E are the fractions through arc segment j. The sum below is the usual cubic spline
    // value from the end positions and their second derivatives over h.
    const float D = h != 0.0f ? (arc - k(j, 6)) / h : 0.0f;
    const float E = 1.0f - D;
    for (int32_t c = 0; c < 3; ++c) {
        out[c] = D * k(j + 1, c) + E * k(j, c) +
                 h * h * ((E * E * E - E) * k(j, 3 + c) + (D * D * D - D) * k(j + 1, 3 + c)) * 0.16666667f;
    }
}

// ---- Decoding ---------------------------------------------------------------------------------
uint32_t CinemaDecodeBytes(ByteView stored, uint8_t* out, uint32_t outSize, const char** fault)
{
    // fault is optional; a local stands in so that every path below can write *fault.
    const char* unused = nullptr;
    if (!fault) fault = &unused;
    *fault = nullptr;
    // The four entries are paths, fades, events and field-of-view keys, in the order of the
    // CINEMA_ constants.
    if (TableCount(stored) < 4) {
        *fault = "cinema record has too few entries";
        return 0;
    }
    ByteView entries[4];
    for (int32_t i = 0; i < 4; ++i) {
        if (!TableEntryView(stored, i, &entries[i])) {
            *fault = "cinema record entry bad";
            return 0;
        }
    }
    // Each assignment records the fault of the first key entry that fails, and the chain stops
    // there.
    if ((*fault = CheckKeys(entries[CINEMA_FADES], CINEMA_FADE_KEY_SIZE, "cinema fade keys bad")) ||
        (*fault = CheckKeys(entries[CINEMA_EVENTS], CINEMA_EVENT_SIZE, "cinema events bad")) ||
        (*fault = CheckKeys(entries[CINEMA_FOVS], CINEMA_FOV_KEY_SIZE, "cinema field-of-view keys bad")))
        return 0;
    const ByteView paths = entries[CINEMA_PATHS];
    const int32_t pathCount = TableCount(paths);
    if (pathCount < 0) {
        *fault = "cinema path table bad";
        return 0;
    }
    // Measuring pass: every path is validated here, and it adds 36 bytes per eye or target knot
    // plus a fixed 48 bytes.
    uint64_t pathBytes = TableBuildHeaderSize(pathCount);
    for (int32_t i = 0; i < pathCount; ++i) {
        StoredPath p{};
        ByteView path;
        if (!TableEntryView(paths, i, &path)) {
            *fault = "cinema path entry bad";
            return 0;
        }
        if ((*fault = ParsePath(path, &p)) != nullptr) return 0;
        pathBytes += static_cast<uint64_t>(p.eyeCount + p.targetCount) * CINEMA_KNOT_SIZE + 48;
    }
    // The three key entries are copied unchanged, so they count at their stored size.
    const uint64_t size = TableBuildHeaderSize(4) + pathBytes + entries[1].size + entries[2].size + entries[3].size;
    // The cap keeps the size inside uint32_t and positive as an int32_t.
    if (size > 0x7FFFFFF0u) {
        *fault = "cinema record too large";
        return 0;
    }
    // With out null this call only measures: the same size comes back with no fault.
    if (!out) return static_cast<uint32_t>(size);
    if (outSize < size) {
        *fault = "cinema output short";
        return 0;
    }
    // The path table's space is reserved first and the key entries are copied after it; the path
    // table is then filled in place.
    TableBuildInit(out, 4);
    uint8_t* pathTable = TableBuildAppend(out, nullptr, static_cast<uint32_t>(pathBytes));
    for (int32_t i = 1; i <= 3; ++i) TableBuildAppend(out, entries[i].data, entries[i].size);
    TableBuildInit(pathTable, pathCount);
    // The paths were all validated by the measuring loop of this same call, so the lookups here
    // are not checked again.
    for (int32_t i = 0; i < pathCount; ++i) {
        StoredPath p{};
        ByteView path;
        TableEntryView(paths, i, &path);
        ParsePath(path, &p);
        const uint32_t eyeBytes = static_cast<uint32_t>(p.eyeCount) * CINEMA_KNOT_SIZE + 8;
        const uint32_t targetBytes = static_cast<uint32_t>(p.targetCount) * CINEMA_KNOT_SIZE + 8;
        // A decoded path has three entries (eye spline, target spline, 8 flag bytes) against the
        // stored five. This is why PathPoint reads the flags at entry 2.
        uint8_t* table = TableBuildAppend(pathTable, nullptr, TableBuildHeaderSize(3) + eyeBytes + targetBytes + 8);
        TableBuildInit(table, 3);
        uint8_t* eye = TableBuildAppend(table, nullptr, eyeBytes);
        uint8_t* target = TableBuildAppend(table, nullptr, targetBytes);
        TableBuildAppend(table, p.flags.data, 8);
        // Only a failed scratch allocation makes a build fail. 0 is returned with *fault still
        // null, which tells the caller that the data was not at fault.
        if (!CinemaSplineBuild(p.eyeCount, reinterpret_cast<const float*>(p.eye.data + 8),
                               reinterpret_cast<const float*>(p.eyeTimes.data + 8), eye) ||
            !CinemaSplineBuild(p.targetCount, reinterpret_cast<const float*>(p.target.data + 8),
                               reinterpret_cast<const float*>(p.targetTimes.data + 8), target))
            return 0;
    }
    return static_cast<uint32_t>(size);
}

void CinemaDecode(void* /*context*/, CacheRequestRecord* request)
{
    // A packed record is unpacked first (to the heap top), as geometry and animations are; a block
    // that is not whole gives no output.
    if (!UnpackIfRnc(request, 1)) return;
    // A scratch allocation that failed drops this request only (no fault named); bad data is
    // refused for good.
    DecodeInTwoPasses(request, CinemaDecodeBytes, nullptr);
}

// ---- Reading the record -----------------------------------------------------------------------
void CinemaRecordTimes(const uint8_t* data, float* total, float* first, float* last)
{
    *total = 0.0f;
    const CinemaState& c = g_CinemaState;
    // Path times are summed only when data is the record currently loaded; otherwise total stays
    // 0. The fade keys below are always read from the loaded record.
    const ByteView decoded = (data && c.block && data == c.data) ? Decoded() : ByteView{nullptr, 0};
    const ByteView paths = Entry(decoded, CINEMA_PATHS);
    // The sum of the eye splines' durations: the same durations PathPoint steps through for the
    // eye.
    for (int32_t i = 0; i < TableCount(paths); ++i) *total += LastTime(SplineOf(Entry(Entry(paths, i), 0)));
    *first = 0.0f;
    *last = *total;
    int32_t n = 0;
    const uint8_t* fades = Keys(CINEMA_FADES, CINEMA_FADE_KEY_SIZE, &n);
    for (int32_t i = 0; fades && i < n; ++i) {
        const float t = ReadF32(fades + static_cast<size_t>(i) * CINEMA_FADE_KEY_SIZE + 16);
        *first = std::min(*first, t);
        *last = std::max(*last, t);
    }
}

void CinemaPathPosition(float out[3], float clock) { PathPoint(out, clock, 0); }
void CinemaPathTarget(float out[3], float clock) { PathPoint(out, clock, 1); }

// Without field-of-view keys the default 47.5 is used; with keys the value is smoothstep-eased
// between them.
float CinemaFieldOfViewAt(float clock)
{
    int32_t n = 0;
    const uint8_t* keys = Keys(CINEMA_FOVS, CINEMA_FOV_KEY_SIZE, &n);
    if (!keys) return CINEMA_DEFAULT_FIELD_OF_VIEW;
    return Blend(keys, n, CINEMA_FOV_KEY_SIZE, 0, 4, clock, true);
}

void CinemaFadeColourAt(float out[3], float clock)
{
    out[0] = out[1] = out[2] = 0.0f;
    int32_t n = 0;
    const uint8_t* keys = Keys(CINEMA_FADES, CINEMA_FADE_KEY_SIZE, &n);
    // Red, green and blue sit at offsets 0, 4 and 8 with the time at 16, and are blended linearly.
    // Without keys the colour stays black.
    for (int32_t c = 0; keys && c < 3; ++c) out[c] = Blend(keys, n, CINEMA_FADE_KEY_SIZE, c * 4, 16, clock, false);
}

float CinemaFadeAlphaAt(float clock)
{
    int32_t n = 0;
    const uint8_t* keys = Keys(CINEMA_FADES, CINEMA_FADE_KEY_SIZE, &n);
    const float alpha = keys ? Blend(keys, n, CINEMA_FADE_KEY_SIZE, 12, 16, clock, false) : 0.0f;
    // Alpha is stretched by 1.4 around the middle and clamped. For example, 0.25 becomes 0.35 -
    // 0.2 = 0.15, 0.5 stays 0.5, and values at or below about 0.143 reach 0.
    return std::clamp(alpha * (1.0f + 2.0f * 0.2f) - 0.2f, 0.0f, 1.0f);
}

// ---- Camera and overlay -----------------------------------------------------------------------
void CinemaCameraUpdate(ViewRecord* view)
{
    CinemaState& c = g_CinemaState;
    if (!view || !CinemaCameraActive()) return;
    float eye[3];
    float target[3];
    CinemaPathPosition(eye, c.clock);
    CinemaPathTarget(target, c.clock);
    for (int32_t i = 0; i < 3; ++i) {
        // The path points are in record units and are scaled into world units here.
        eye[i] *= CINEMA_WORLD_SCALE;
        target[i] *= CINEMA_WORLD_SCALE;
    }
    // An anchor object wins over the player flag when both are set, but only while the object
    // pointer is set.
    const bool byObject = (c.descriptor.flags & CINEMA_ANCHOR_OBJECT) != 0 && c.anchorObject != nullptr;
    const bool byPlayer = (c.descriptor.flags & CINEMA_ANCHOR_PLAYER) != 0;
    if (byObject || byPlayer) {
        PlayerRecord* p = g_WorldHooks.playerCount() > 0 ? g_WorldHooks.firstPlayer() : nullptr;
        const ActorRecord* body = p ? g_WorldHooks.playerParts(p).body : nullptr;
        if (byObject) {
            std::memcpy(c.anchorPosition, c.anchorObject->position, sizeof c.anchorPosition);
            // Only objectClass 1 is read as an actor for its yaw; other classes use 0. A quarter
            // turn is then added in either case.
            const float yaw = c.anchorObject->objectClass == 1 ? reinterpret_cast<ActorRecord*>(c.anchorObject)->yaw : 0.0f;
            c.anchorYaw = yaw + 1.5707963267948966f;
        } else {
            // Without a player body, the anchor is the origin with yaw 0.
            for (int32_t i = 0; i < 3; ++i) c.anchorPosition[i] = body ? body->header.position[i] : 0.0f;
            c.anchorYaw = body ? body->yaw : 0.0f;
        }
        float m[16];
        // A yaw-only rotation: the path offsets are turned about the vertical axis and then moved
        // to the anchor.
        MatEulerRotation(m, 0.0f, c.anchorYaw, 0.0f);
        float turned[3];
        MatTransformPoint(m, eye, turned);
        for (int32_t i = 0; i < 3; ++i) eye[i] = turned[i] + c.anchorPosition[i];
        MatTransformPoint(m, target, turned);
        for (int32_t i = 0; i < 3; ++i) target[i] = turned[i] + c.anchorPosition[i];
        // Wall checks run only for anchored cut-scenes, and only when a player exists.
        if (p) CinemaKeepEyeInFront(p, target, eye);
    }
    const float look[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    // The look direction runs from the eye to the target; its pitch is passed negated.
    g_WorldHooks.viewAim(view, VecYawAngle(look), -VecPitchAngle(look), eye);
}

// Makes a trial move of the body from the target toward the eye, then puts back everything the
// move and the grid collection touched.
void CinemaKeepEyeInFront(PlayerRecord* player, const float target[3], float eye[3])
{
    constexpr int32_t CAMERA_CLASS_ROW = 26;
    WorldState* w = &g_WorldState;
    struct Saved {
        ObjectHeader* collidable[MAX_COLLIDABLE_OBJECTS];
        int32_t collidableCount;
        ObjectHeader* sorted[MAX_SORTED_DRAWS];
        int32_t sortedCount;
        WorldState::FrameSection sections[MAX_FRAME_GRID_SECTIONS];
        LightVolumeList lights[MAX_FRAME_GRID_SECTIONS];
        int32_t sectionCount;
        int32_t sectionsLit;
    };
    // A single static buffer keeps the large arrays off the stack, so calls must not nest.
    static Saved s;
    std::memcpy(s.collidable, w->collidable, sizeof s.collidable);
    s.collidableCount = w->collidableCount;
    std::memcpy(s.sorted, w->sortedDraws, sizeof s.sorted);
    s.sortedCount = w->sortedDrawCount;
    std::memcpy(s.sections, w->frameSections, sizeof s.sections);
    std::memcpy(s.lights, w->frameLights, sizeof s.lights);
    s.sectionCount = w->frameSectionCount;
    s.sectionsLit = w->frameSectionsLit;
    ActorRecord& body = *g_WorldHooks.playerParts(player).body;
    // The header, velocity, current, standing-on object and flags are all copied, so the trial
    // move leaves no trace on the body.
    const ObjectHeader header = body.header;
    float velocity[3];
    float current[3];
    std::memcpy(velocity, body.velocity, sizeof velocity);
    std::memcpy(current, body.current, sizeof current);
    ObjectHeader* const standingOn = body.standingOn;
    const uint32_t flags = body.flags;

    // The body is placed at the target in the target's region. The frame lists are emptied so that
    // CollectGridSections gathers them around this place.
    std::memcpy(body.header.position, target, sizeof body.header.position);
    body.header.region = FindRegionAtPoint(w, target);
    w->frameSectionCount = 0;
    w->frameSectionsLit = 0;
    w->collidableCount = 0;
    w->sortedDrawCount = 0;
    CollectGridSections(w);
    CollisionResult met;
    // With no region at the target, no move is made and the eye is left as given.
    const int32_t contacts = body.header.region ? MoveWithCollision(&body.header, eye[0], eye[1], eye[2],
                                                                    MovementClassRow(CAMERA_CLASS_ROW), &met)
                                                : 0;
    const CollisionResult* r = &met;
    if (contacts > 0 && r) {
        // The contact point is chosen in order: a wall first, then a world object, then another
        // object.
        const float* point = r->wallRegion ? r->wallPoint : (r->worldObject ? r->worldObjectPoint : r->objectPoint);
        std::memcpy(eye, point, 3 * sizeof(float));
    }
    // The grid sections are released before the saved lists are written back over them.
    ReleaseGridSections(w);

    std::memcpy(w->collidable, s.collidable, sizeof s.collidable);
    w->collidableCount = s.collidableCount;
    std::memcpy(w->sortedDraws, s.sorted, sizeof s.sorted);
    w->sortedDrawCount = s.sortedCount;
    std::memcpy(w->frameSections, s.sections, sizeof s.sections);
    std::memcpy(w->frameLights, s.lights, sizeof s.lights);
    w->frameSectionCount = s.sectionCount;
    w->frameSectionsLit = s.sectionsLit;
    // The light volumes are set again from the restored lists, since the trial collection may have
    // changed them.
    SetLevelLightVolumes(w->frameLights, w->frameSectionCount);
    body.header = header;
    std::memcpy(body.velocity, velocity, sizeof velocity);
    std::memcpy(body.current, current, sizeof current);
    body.standingOn = standingOn;
    body.flags = flags;
}

// The bar is (screen height - width / aspect) / 2, eased in before spanStart and out after
// spanEnd. For example, 320 x 240 with aspect 2 gives (240 - 160) / 2 = 40.
float CinemaLetterboxBar()
{
    const CinemaState& c = g_CinemaState;
    if (c.descriptor.aspect <= 0) return 0.0f;
    float bar = (static_cast<float>(g_ScreenHeight) -
                 static_cast<float>(g_ScreenWidth) / static_cast<float>(c.descriptor.aspect)) * 0.5f;
    float factor = 1.0f;
    if (c.clock < c.spanStart) {
        factor = 1.0f - std::min(1.0f, (c.spanStart - c.clock) * LETTERBOX_RATE);
    } else if (c.clock > c.spanEnd) {
        factor = 1.0f - std::min(1.0f, (c.clock - c.spanEnd) * LETTERBOX_RATE);
    }
    return bar * factor;
}

void CinemaDrawLetterbox()
{
    const float bar = CinemaLetterboxBar();
    if (g_CinemaState.descriptor.aspect <= 0) return;
    // Coordinates are truncated and clamped to 0..1023 before they are packed into the rectangle
    // words.
    auto coord = [](float v) {
        const int32_t i = static_cast<int32_t>(v);
        return static_cast<uint32_t>(i < 0 ? 0 : (i > 1023 ? 1023 : i));
    };
    auto rect = [&](float x0, float y0, float x1, float y1) {
        DlEmit(((coord(y1) << 12 | coord(x1)) << 8) | 0xF6, (coord(y0) << 12 | coord(x0)) << 8);
    };
    const float w = static_cast<float>(g_ScreenWidth);
    const float h = static_cast<float>(g_ScreenHeight);
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0);
    SetRenderMode(19);
    SetModeWord(25);
    DlEmit(0xFFFF00FA, 0xFF000000u);
    // One bar at the top and one at the bottom, each bar high; a zero bar gives empty rectangles.
    rect(0.0f, 0.0f, w, bar);
    rect(0.0f, h - bar, w, h);
}

void CinemaDrawFade(ViewRecord* view)
{
    const CinemaState& c = g_CinemaState;
    // Nothing is drawn unless a cut-scene plays.
    if (!c.playing || !view) return;
    const ViewParts parts = g_WorldHooks.viewParts(view);
    const int32_t x = static_cast<int32_t>(parts.left);
    const int32_t y = static_cast<int32_t>(parts.top);
    const int32_t x1 = x + static_cast<int32_t>(parts.width);
    const int32_t y1 = y + static_cast<int32_t>(parts.height);
    float colour[3];
    CinemaFadeColourAt(colour, c.clock);
    float alpha = CinemaFadeAlphaAt(c.clock);
    // While fading, fadeLevel is clamped at 0 to give m. The colour is scaled by m and alpha is
    // raised by 1 - m: fadeLevel 0.25 gives colour x 0.25 and alpha + 0.75, and any level at or
    // below 0 gives opaque black.
    if (c.fading) {
        const float m = std::max(0.0f, c.fadeLevel);
        for (float& ch : colour) ch *= m;
        alpha += 1.0f - m;
    }
    auto channel = [](float v) {
        const float s = v * 255.0f;
        return static_cast<uint32_t>(s < 0.0f ? 0.0f : (s > 255.0f ? 255.0f : s));
    };
    // Red is in the low byte and alpha in the high byte; each channel is clamped to 0..255.
    const uint32_t rgba = channel(colour[0]) | channel(colour[1]) << 8 | channel(colour[2]) << 16 | channel(alpha) << 24;
    g_WorldHooks.fillScreenRect(rgba, x, y, x1, y1);
    // The letterbox is drawn after the fade, so the bars stay on top of it.
    CinemaDrawLetterbox();
}
