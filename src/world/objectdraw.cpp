// objectdraw.cpp -- drawing of static objects (pre-lit colours from their lit-vertex blocks, the
// flagged vertices following a colour wave), simple instances and grid objects.

#include "base/bytes.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "data/tables.h"
#include "render/geometry.h"
#include "render/lights.h"
#include "render/simplebatch.h"
#include "render/viewvolume.h"
#include "world/world.h"
#include "world/worldhooks.h"

// A 64-entry table of signed colour offsets, read by AnimateVertexColours at index (phase * 4 +
// frame counter) % 64, so each of the eight phases starts four entries after the one before it and
// the whole table repeats every 64 frames.
const int8_t g_ColourWave[64] = {
    -9,  -7,  -8,  -11, 8,   14,  25,  12,  18,  23,  26,  14,  -4,  -18, -14, -29, -41, -30, -27, -25, -27, -35,
    -30, -22, -31, -27, -17, -14, 0,   2,   -2,  -13, -13, -9,  5,   2,   -2,  9,   24,  31,  34,  29,  21,  24,
    10,  13,  -3,  -6,  1,   19,  31,  39,  29,  30,  20,  20,  -1,  -15, -26, -20, -24, -31, -29, -24,
};

namespace {

constexpr uint32_t LIT_VERTICES_FLAGS = 8;
// These are bits 4 to 6 of a vertex record's flags, which hold its wave phase; a vertex whose
// phase is 0 is left alone, so only phases 1 to 7 animate.
constexpr uint16_t COLOUR_WAVE_FLAGS = 0x70;
// Simple instances of these two types take a skin from the disguise cheats in DrawSimple instead
// of their attributes.
constexpr int32_t PHASED_GEOMETRY_CHEAT_TYPE_A = 1705;
constexpr int32_t PHASED_GEOMETRY_CHEAT_TYPE_B = 1706;

// The impact-material class of a type id.
int32_t ImpactMaterialOf(int32_t id)
{
    // The tests run in order, so 9 and 10 are caught before the 11 to 20 range. In that range two
    // ids share a class, e.g. id 15 gives 5 + 4 / 2 = 7, so the range spans classes 5 to 9. Any id
    // not listed falls to 3.
    if (id == 1 || id == 2) return 0;
    if (id == 3 || id == 4) return 1;
    if (id == 5 || id == 6) return 2;
    if (id == 9 || id == 10 || id == 100 || id == 102 || (id >= 1120 && id <= 1123)) return 4;
    if (id >= 11 && id <= 20) return 5 + (id - 11) / 2;
    return 3;
}

// Outside split screen the variant is the attributes' team, or 0 without attributes. In split
// screen only impact classes 1 and 4 to 9 keep it; the rest take the shared split texture set.
int32_t StaticVariant(const StaticObject* o)
{
    const int32_t variant = o->header.attributes ? o->header.attributes->team : 0;
    if (!*g_WorldHooks.splitScreen) return variant;
    const int32_t m = ImpactMaterialOf(ObjectTypeId(&o->header));
    if (m == 1 || (m >= 4 && m <= 9)) return variant;
    return *g_WorldHooks.splitTextureSet;
}

// The static's derived lit-vertex request (one reference for the caller), or null.
CacheBlock* RequestLitVertices(StaticObject* o, CacheBlock* geometry)
{
    // The parameters were set when the object was placed: a pending build may be reading them.
    return CacheRequestDerived(o->serial | WorldLightingKey(), geometry, o->lightBlock, LIT_VERTICES_FLAGS,
                               &o->litParams, LitVerticesRoutine, "lit vertices", 0);
}

void DrawSimple(SimpleInstance* s, int32_t alpha)
{
    CacheBlock* geometry = SimpleGeometryRequest(s);
    if (!geometry) return;
    const uint8_t stamp = static_cast<uint8_t>(g_FrameCounter);
    // The stamp is the low byte of the frame counter, so the matrix is rebuilt only on an
    // instance's first draw in a frame.
    if (s->drawStamp != stamp) SimpleInstanceMatrix(s);
    const TypeAttributes* a = s->header.attributes;
    int32_t skin;
    if (a && a->objectClass == CLASS_PHASED) {
        AdvanceGeometryAnimation(geometry, s->phaseStep);
        // A phased instance advances its animation by its own step and flips its skin with the
        // frame parity.
        skin = g_FrameParity & 1;
    } else {
        skin = a ? a->byte14 : 0;
        const int32_t id = ObjectTypeId(&s->header);
        if (id == PHASED_GEOMETRY_CHEAT_TYPE_A || id == PHASED_GEOMETRY_CHEAT_TYPE_B) {
            const uint32_t cheats = *g_WorldHooks.activeCheats;
            const int32_t skins = GeometryPartCount(geometry);
            if ((cheats & CHEAT_FIRST_DISGUISE) && skins > 1) skin = 1;
            // This test runs after the first, so with both cheats and at least three parts, skin 2
            // wins.
            if ((cheats & CHEAT_SECOND_DISGUISE) && skins > 2) skin = 2;
        }
    }
    const float* matrix = s->matrices[g_FrameParity & 1];
    const int32_t frame = a ? a->team : 0;
    // Full alpha goes to the batch queue. Anything lower is drawn faded, without the frame
    // argument.
    if (alpha >= 255) QueueSimpGeometry(geometry, matrix, 0, &s->lightSet, nullptr, skin, frame);
    else DrawGeometryPartFaded(alpha, geometry, matrix, 0, &s->lightSet, nullptr, skin);
    CacheRelease(geometry);
    s->drawStamp = stamp;
    g_WorldDrawCounts.simples += 1;
}

} // namespace

// ---- Vertex colours ------------------------------------------------------------------------------
void AnimateVertexColours(uint8_t* current, uint32_t currentSize, const uint8_t* base, uint32_t baseSize)
{
    // The colours animate only on even frames. The counter is even then and phase * 4 is even, so
    // only even-indexed wave entries are ever read.
    if (g_FrameCounter & 1) return;
    const ByteView groups{current, currentSize};
    const int32_t n = TableCount(groups);
    // The index runs on across groups, so the base colours hold one 4-byte entry per vertex, in
    // group order.
    uint64_t index = 0;
    for (int32_t g = 0; g < n; ++g) {
        ByteView group;
        if (!TableEntryView(groups, g, &group) || group.size < 8) continue;
        int32_t count = static_cast<int32_t>(ReadU32(group.data + 4));
        const uint64_t room = (group.size - 8) / VERTEX_RECORD_BYTES;
        if (count < 0) count = 0;
        // The count is clamped to 0 through the records that fit after the group's 8-byte header.
        if (static_cast<uint64_t>(count) > room) count = static_cast<int32_t>(room);
        uint8_t* records = const_cast<uint8_t*>(group.data) + 8;
        for (int32_t i = 0; i < count; ++i, ++index) {
            // The walk stops once the base runs out. With baseSize 8, indices 0 and 1 are read,
            // and at index 2 the check 11 > 8 ends it.
            if (4 * index + 3 > baseSize) return;
            uint8_t* r = records + static_cast<size_t>(i) * VERTEX_RECORD_BYTES;
            const uint16_t flags = ReadU16(r + 6);
            if (!(flags & COLOUR_WAVE_FLAGS)) continue;
            // The low two bits of (flags >> 2) scale the entry down by a right shift. For example,
            // an entry of 24 with a shift of 2 gives 6.
            const int32_t w = g_ColourWave[(((flags >> 4) & 7) * 4 + g_FrameCounter) % 64] >> ((flags >> 2) & 3);
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = base[4 * index + c] + w;
                // Each of the first three colour bytes is the base plus the offset, clamped to
                // 0..255. Byte 19 is not touched.
                r[16 + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
}

// For any kind but 1, the colours sit right after the 8-byte header. For kind 1, the header gives
// the offsets of the current colours and of the base colours, and the base colours run to the end
// of the block.
const uint8_t* LitVerticesColours(CacheBlock* lit, uint8_t* stamp)
{
    if (!lit || !lit->data || lit->size < 8) return nullptr;
    const uint32_t kind = ReadU32(lit->data);
    if (kind != 1) return lit->data + 8;
    if (lit->size < 16) return nullptr;
    const uint32_t at = ReadU32(lit->data + 4);
    const uint32_t baseAt = ReadU32(lit->data + 8);
    // The current colours must start at or after the 16-byte header, the base must follow them,
    // and both must lie inside the block.
    if (at < 16 || baseAt < at || baseAt > lit->size) return nullptr;
    const uint8_t now = static_cast<uint8_t>(g_FrameCounter);
    // A null stamp animates on every call. Otherwise the colours animate only when the stamp is
    // not yet this frame's.
    if (!stamp || *stamp != now)
        AnimateVertexColours(lit->data + at, baseAt - at, lit->data + baseAt, lit->size - baseAt);
    return lit->data + at;
}

// ---- Static objects -------------------------------------------------------------------------------
void StaticObjectDraw(StaticObject* o, ViewRecord* /*view*/)
{
    if (o->flags & STATIC_NO_GEOMETRY) return;
    const int32_t skin = o->header.attributes ? o->header.attributes->byte14 : 0;
    const int32_t variant = StaticVariant(o);
    CacheBlock* geometry = StaticGeometryRequest(o);
    if (!geometry) return;
    CacheBlock* lit = RequestLitVertices(o, geometry);
    if (lit) {
        // The block is pinned for the frame before its colours are read and queued. The reference
        // taken by the request is dropped just below.
        CachePinForFrame(lit);
        const uint8_t* colours = LitVerticesColours(lit, &o->frameStamp);
        if (colours) {
            QueueSimpGeometry(geometry, o->matrix, 0, nullptr, colours, skin, variant);
            g_WorldDrawCounts.statics += 1;
            if (ReadU32(lit->data) == 1) g_WorldDrawCounts.shimmering += 1;
        }
        CacheRelease(lit);
        // The stamp is set even when no colours came back, so this object animates at most once
        // per frame.
        o->frameStamp = static_cast<uint8_t>(g_FrameCounter);
    }
    CacheRelease(geometry);
}

// This makes the same two requests as StaticObjectDraw but draws nothing, so the lit-vertex block
// can be built ahead. Both references are released at once.
void StaticLitVerticesPrepare(StaticObject* o)
{
    if (o->flags & STATIC_NO_GEOMETRY) return;
    CacheBlock* geometry = StaticGeometryRequest(o);
    if (!geometry) return;
    CacheBlock* lit = RequestLitVertices(o, geometry);
    if (lit) CacheRelease(lit);
    CacheRelease(geometry);
}

// ---- Simple instances and grid objects -------------------------------------------------------------
void DrawSimpleInstance(SimpleInstance* s)
{
    DrawSimple(s, 255);
}

void DrawSimpleInstances(SimpleInstancePool* pool, ViewRecord* view)
{
    if (!view) return;
    const float* viewBox = g_WorldHooks.viewParts(view).box;
    for (SimpleInstance* s = pool->activeHead; s; s = s->next) {
        // The cheap box overlap runs before the view's bounds test.
        if (!BoxesOverlap(s->box, viewBox) || !g_WorldHooks.viewBoundsVisible(view, s->box))
            continue;
        DrawSimple(s, SimpleInstanceFadeAlpha(s));
    }
    // One flush after the loop submits everything the loop queued.
    FlushSimpBatches();
}
