// statics.cpp -- static objects and grid objects as the grid sections place them, and the
// static lighting of a point from a section's light volumes.
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "render/geometry.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

CollisionRegion* RegionOf(uint16_t index)
{
    return index == 0xFFFF ? nullptr : RegionByIndex(&g_WorldState, index);
}

// The default attribute record of objects placed without one: class 0, flags 1, team 255.
TypeAttributes* DefaultAttributes()
{
    // The record is built once, on the first call, and every object placed without attributes gets
    // this same pointer, so a change made through one of them is seen by all of them.
    static TypeAttributes record = [] {
        TypeAttributes a{};
        a.flags = 1;
        a.team = 255;
        return a;
    }();
    return &record;
}

// The box is laid out as low x, y, z in box[0..2] and high x, y, z in box[3..5]. An object flagged
// STATIC_NO_GEOMETRY ignores low, high and mask: it gets a cube of STATIC_NO_GEOMETRY_HALF_BOX
// around its position and a mask with every bit set. Any other object gets its offsets plus its
// position, widened by 0.5 on each side. For example, low x -2 at position x 10 gives box[0] =
// 7.5.
void BoxRule(StaticObject* o, const float low[3], const float high[3], uint32_t mask)
{
    if (o->flags & STATIC_NO_GEOMETRY) {
        for (int32_t i = 0; i < 3; ++i) {
            o->box[i] = o->header.position[i] - STATIC_NO_GEOMETRY_HALF_BOX;
            o->box[3 + i] = o->header.position[i] + STATIC_NO_GEOMETRY_HALF_BOX;
        }
        o->visibilityMask = 0xFFFFFFFFu;
        return;
    }
    for (int32_t i = 0; i < 3; ++i) {
        o->box[i] = low[i] + o->header.position[i] - 0.5f;
        o->box[3 + i] = high[i] + o->header.position[i] + 0.5f;
    }
    o->visibilityMask = mask;
}

void Finish(StaticObject* o)
{
    // The shift leaves the low ten bits of the serial clear. StaticLitVerticesKeepAlive ORs the
    // world lighting key into those bits to form its cache key.
    o->serial = ActorNextSerial() << 10;
    // The stamp is set to the previous frame, so a new object never counts as already stamped in
    // the current frame. The comparison uses only the low eight bits of the counter.
    o->frameStamp = static_cast<uint8_t>(g_FrameCounter - 1);
    o->lightBlock = nullptr;
    o->sectionBlock = nullptr;
    // A zero address means "not looked up yet". StaticGeometryRequest and StaticObjectEvents fill
    // these fields on first use.
    o->geometryAddress = 0;
    o->geometrySize = 0;
    o->eventsAddress = 0;
    o->eventsSize = 0;
    // The lighting parameters copy the box as it stands after BoxRule and point at the object's
    // own matrix, as one unskinned matrix.
    std::memcpy(o->litParams.bounds, o->box, sizeof o->litParams.bounds);
    o->litParams.matrices = o->matrix;
    o->litParams.matrixCount = 1;
    o->litParams.skinned = 0;
}

} // namespace

// Only the low two bits of the placement byte r[24] pick the quarter turn about y. Bits 0x10 and
// 0x20 negate the grid x and z. For example, r[25] = 3 with gridStep 8 and placement 0x11 gives x
// = -24 and a turn of 1.5707964.
void StaticInitCompact(StaticObject* o, const uint8_t* r, uint32_t objectIndexAddress, float gridStep)
{
    static const float kQuarterTurns[4] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f};
    o->header.objectClass = OBJECT_STATIC;
    o->header.typeIndex = static_cast<uint16_t>(ReadI16(r + 8));
    o->objectIndexAddress = objectIndexAddress;
    o->header.attributes = TypeAttributesAt(&g_WorldState, ReadU16(r + 14));
    o->flags = ReadU16(r + 12);
    const uint8_t placement = r[24];
    float x = static_cast<float>(r[25]) * gridStep;
    float z = static_cast<float>(r[26]) * gridStep;
    if (placement & 0x10) x = -x;
    if (placement & 0x20) z = -z;
    o->header.position[0] = x;
    o->header.position[1] = static_cast<float>(ReadI16(r + 16)) * 5.12f;
    o->header.position[2] = z;
    const float scale = ReadF32(r + 4);
    MatRotationY(o->matrix, kQuarterTurns[placement & 3]);
    MatScaleRows(o->matrix, scale, scale, scale);
    // The translation goes into elements 12 to 14 before MatSwapRows12 runs, the same order
    // StaticInitFull uses.
    o->matrix[12] = o->header.position[0];
    o->matrix[13] = o->header.position[1];
    o->matrix[14] = o->header.position[2];
    MatSwapRows12(o->matrix);
    // Six signed bytes hold the box offsets, interleaved per axis as low x, high x, low y, high y,
    // low z, high z. Each is scaled by 10.24.
    const int8_t* off = reinterpret_cast<const int8_t*>(r + 18);
    const float low[3] = {off[0] * 10.24f, off[2] * 10.24f, off[4] * 10.24f};
    const float high[3] = {off[1] * 10.24f, off[3] * 10.24f, off[5] * 10.24f};
    // The record's first word is used as the visibility mask.
    BoxRule(o, low, high, ReadU32(r));
    o->header.region = RegionOf(ReadU16(r + 10));
    Finish(o);
}

// Position is read at r+4, per-axis scale at r+16 to r+24, and the box offsets as 16-bit short
// floats at r+28 and r+34.
void StaticInitFull(StaticObject* o, const uint8_t* r, uint32_t objectIndexAddress)
{
    o->header.objectClass = OBJECT_STATIC;
    o->header.typeIndex = ReadU16(r + 40);
    o->objectIndexAddress = objectIndexAddress;
    o->header.attributes = TypeAttributesAt(&g_WorldState, ReadU16(r + 44));
    // Flags here are a single byte; the compact record reads 16 bits.
    o->flags = r[46];
    for (int32_t i = 0; i < 3; ++i) o->header.position[i] = ReadF32(r + 4 + 4 * i);
    float q[4];
    // Each quaternion component is a signed byte divided by 127, which puts it roughly in -1 to 1.
    for (int32_t i = 0; i < 4; ++i) q[i] = static_cast<float>(static_cast<int8_t>(r[47 + i])) / 127.0f;
    // An all-zero quaternion becomes (0, 0, 0, 1) before normalising, so QuatNormalize never sees
    // a zero length.
    if (q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f) q[3] = 1.0f;
    QuatNormalize(q);
    QuatToMatrix(q, o->matrix);
    MatScaleRows(o->matrix, ReadF32(r + 16), ReadF32(r + 20), ReadF32(r + 24));
    o->matrix[12] = o->header.position[0];
    o->matrix[13] = o->header.position[1];
    o->matrix[14] = o->header.position[2];
    MatSwapRows12(o->matrix);
    float low[3];
    float high[3];
    for (int32_t i = 0; i < 3; ++i) {
        low[i] = ShortFloatToFloat(ReadU16(r + 28 + 2 * i));
        high[i] = ShortFloatToFloat(ReadU16(r + 34 + 2 * i));
    }
    BoxRule(o, low, high, ReadU32(r));
    o->header.region = RegionOf(ReadU16(r + 42));
    Finish(o);
}

void GridObjectInit(GridObject* o, const uint8_t* r, uint32_t objectIndexAddress)
{
    // The whole object is zeroed first, so every field not set below starts at zero.
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->header.objectClass = OBJECT_SIMPLE;
    o->header.typeIndex = ReadU16(r + 20);
    for (int32_t i = 0; i < 3; ++i) o->header.position[i] = ReadF32(r + 4 + 4 * i);
    const float half = ReadF32(r + 16);
    for (int32_t i = 0; i < 3; ++i) {
        // The box is a cube of the half-size read at r+16, centred on the position.
        o->box[i] = o->header.position[i] - half;
        o->box[3 + i] = o->header.position[i] + half;
    }
    o->objectIndexAddress = objectIndexAddress;
    o->yaw = static_cast<float>(static_cast<int8_t>(r[30])) * 0.02473695f;
    o->scale = 0.35f;
    o->verticalOffset = 0.0f;
    const uint16_t attributes = ReadU16(r + 28);
    // An attribute index of 0xFFFF gets the shared default record.
    o->header.attributes = attributes == 0xFFFF ? DefaultAttributes() : TypeAttributesAt(&g_WorldState, attributes);
    o->header.region = RegionOf(ReadU16(r + 22));
    // SIMPLE_DRAWABLE is always set on top of the record's flags.
    o->flags = static_cast<uint16_t>(ReadU16(r + 24) | SIMPLE_DRAWABLE);
    o->persistentIndex = ReadU16(r + 26);
    o->growthTime = 0.0f;
    o->phaseStep = 0.0f;
    o->lightSet = g_DefaultLightSet;
    o->drawStamp = o->timerStamp = static_cast<uint8_t>(g_FrameCounter - 1);
    o->visibilityMask = ReadU32(r);
}

// On the first call this reads the object index and takes entry 1 as the geometry's address and
// size. It stores them in the object and frees the index, so later calls go straight to
// CacheRequest. If the lookup fails, the address stays 0 and the index is read again on the next
// call. Geometry under 8 bytes returns null. The caller releases the returned block.
CacheBlock* StaticGeometryRequest(StaticObject* o)
{
    if (o->geometryAddress == 0) {
        if (o->objectIndexAddress == 0) return nullptr;
        const uint8_t* words = nullptr;
        CacheBlock* index = CacheReadTable(&words, o->objectIndexAddress, "stat object index");
        if (!index) return nullptr;
        uint32_t address = 0;
        uint32_t size = 0;
        if (FileTableEntryChecked(ByteView{words, index->size}, o->objectIndexAddress, 1, &address, &size)) {
            o->geometryAddress = address;
            o->geometrySize = size;
        }
        CacheFree(index);
        if (o->geometryAddress == 0 || o->geometrySize < 8) return nullptr;
    }
    return CacheRequest(o->geometryAddress, o->geometrySize, 8, nullptr, ExpandStaticGeometry, "stat geometry", 1);
}

// ---- Static lighting -------------------------------------------------------------------------
void ComputeStaticLightSet(const LightVolume* lights, int32_t count, const float point[3], StaticLightSet* out)
{
    *out = StaticLightSet{};
    // With the blackout cheat, every colour stays zero, below the usual floor of 5, and only
    // direction x is set.
    if (*g_WorldHooks.activeCheats & CHEAT_BLACKOUT) {
        out->direction[0] = 127;
        return;
    }
    // A brightness of zero makes the blend in channel a plain clamp.
    const float brightness = 0.0f;   // no brightening of static light sets
    constexpr int32_t kMax = 16;
    float weight[kMax];
    float dir[kMax][3];
    float sign[kMax];
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    float ambient2[3] = {0.0f, 0.0f, 0.0f};
    float directional[3] = {0.0f, 0.0f, 0.0f};
    float mean[3] = {0.0f, 0.0f, 0.0f};
    // Only the first 16 lights count, matching the sizes of the arrays.
    if (count > kMax) count = kMax;
    int32_t lastFlicker = -1;
    for (int32_t i = 0; i < count; ++i) {
        const LightVolume& l = lights[i];
        float falloff = 0.0f;
        weight[i] = 0.0f;
        // The volume works in its unit space; the direction runs from the light to the point.
        float local[3];
        MatTransformPoint(l.worldToLight, point, local);
        // A light with no effect at the point keeps weight 0, and the second loop skips it on that
        // weight.
        if (!LightAtVertex(&l, local[0], local[1], local[2], dir[i], &falloff) || falloff == 0.0f) continue;
        if (l.shape != LIGHT_SHAPE_BOX) {
            // For shapes other than a box, the direction is the normalised vector from the light's
            // translation to the point. If the point sits exactly on that translation,
            // LightAtVertex's direction stays.
            float d[3] = {point[0] - l.lightToWorld[12], point[1] - l.lightToWorld[13], point[2] - l.lightToWorld[14]};
            const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (n > 0.0f) {
                for (int32_t c = 0; c < 3; ++c) dir[i][c] = d[c] / n;
            }
        }
        sign[i] = l.negative ? -1.0f : 1.0f;
        const float k = l.wrap;
        // Wrap k sends k/2 of the falloff to ambient and leaves 1 - k/2 as the directional weight.
        // For example, k = 0.5 and falloff 1 give 0.25 of the colour to ambient and a weight of
        // 0.75.
        for (int32_t c = 0; c < 3; ++c) ambient[c] += sign[i] * l.colour[c] * k * 0.5f * falloff;
        weight[i] = (1.0f - k * 0.5f) * falloff;
        // Flicker is added to all three ambient channels. Only the latest flickering light is
        // recorded, and only that one gets flicker again in the second pass.
        if (l.flickerKind != 0) {
            const float f = LightFlickerValue(&l) * k * falloff;
            for (float& a : ambient) a += f;
            lastFlicker = i;
        }
        const float strength = std::fabs(l.colour[0]) + std::fabs(l.colour[1]) + std::fabs(l.colour[2]);
        // The mean direction weights each light by its directional weight times the sum of its
        // absolute colour channels.
        for (int32_t c = 0; c < 3; ++c) mean[c] += dir[i][c] * weight[i] * strength;
    }
    const float length = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
    if (length > 0.0f) {
        for (float& m : mean) m /= length;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (weight[i] == 0.0f) continue;
        const LightVolume& l = lights[i];
        const float dot = dir[i][0] * mean[0] + dir[i][1] * mean[1] + dir[i][2] * mean[2];
        // A light facing against the mean goes wholly to the ambient share. Otherwise (1 - dot) /
        // 2 of it does: dot 1 gives 0 and dot 0 gives 0.5.
        const float f = dot < 0.0f ? 1.0f : (1.0f - dot) * 0.5f;
        for (int32_t c = 0; c < 3; ++c) {
            directional[c] += sign[i] * (1.0f - f) * weight[i] * l.colour[c];
            ambient2[c] += sign[i] * f * weight[i] * l.colour[c];
        }
        if (i == lastFlicker) {
            const float flicker = LightFlickerValue(&l);
            for (int32_t c = 0; c < 3; ++c) {
                directional[c] += flicker * (1.0f - f) * weight[i];
                ambient2[c] += flicker * f * weight[i];
            }
        }
    }
    for (int32_t c = 0; c < 3; ++c) {
        // Half of the second-pass ambient joins the first. A channel whose ambient ends up
        // negative also takes that amount off its directional value.
        ambient[c] += ambient2[c] * 0.5f;
        if (ambient[c] < 0.0f) directional[c] += ambient[c];
    }
    auto channel = [&](float v) {
        // Each channel is clamped to 5 to 255 before it is converted to a byte.
        v = std::fmin(255.0f, std::fmax(5.0f, v));
        return static_cast<uint8_t>(v * (1.0f - brightness) + 255.0f * brightness);
    };
    for (int32_t c = 0; c < 3; ++c) {
        out->ambient[c] = out->ambientCopy[c] = channel(ambient[c]);
        out->directional[c] = out->directionalCopy[c] = channel(directional[c]);
        // The direction is packed as signed bytes scaled by 127; it is all zero when no light gave
        // a mean.
        out->direction[c] = static_cast<int8_t>(mean[c] * 127.0f);
    }
}

namespace {

// The lights of a loaded grid section (entry 2), or none.
const LightVolume* SectionLights(const CacheBlock* block, int32_t* count)
{
    *count = 0;
    // The lights are entry 2 of the section block, with the count at offset 4 and the records from
    // offset 8. A count of zero or less, or records that overrun the entry, gives null.
    ByteView lights;
    if (!block || !block->data || !TableEntryView(ByteView{block->data, block->size}, 2, &lights) || lights.size < 8)
        return nullptr;
    int32_t n;
    std::memcpy(&n, lights.data + 4, 4);
    if (n <= 0 || 8 + static_cast<uint64_t>(n) * sizeof(LightVolume) > lights.size) return nullptr;
    *count = n;
    return reinterpret_cast<const LightVolume*>(lights.data + 8);
}

} // namespace

int32_t LightsAtPoint(const WorldState* world, const float point[3], const LightVolume** out, int32_t max)
{
    // Only the first section whose x-z rectangle holds the point, with edges inclusive, is
    // searched. Later sections are not tried, even when that one has no lights there.
    for (int32_t s = 0; s < world->frameSectionCount; ++s) {
        const WorldState::FrameSection& section = world->frameSections[s];
        const float* b = section.bounds;
        if (point[0] < b[0] || point[0] > b[2] || point[2] < b[1] || point[2] > b[3]) continue;
        int32_t count = 0;
        const LightVolume* lights = SectionLights(section.block, &count);
        int32_t found = 0;
        for (int32_t i = 0; i < count && found < max; ++i) {
            const float* box = lights[i].bounds;
            bool inside = true;
            // Light boxes are half-open: a point on a high face is outside.
            for (int32_t c = 0; c < 3; ++c) inside = inside && point[c] >= box[c] && point[c] < box[3 + c];
            if (inside) out[found++] = &lights[i];
        }
        return found;
    }
    return 0;
}

void SampleStaticLights(const WorldState* world, const float point[3], StaticLightSet* out)
{
    // Whether any section of the frame has lights: the collection of the frame's sections notes
    // it, so the sections' tables are read again only when some section has lights, not for
    // every object lit in a frame without any.
    bool anyLights = false;
    // Without frameSectionsLit the scan is skipped and the default set is used.
    for (int32_t s = 0; world->frameSectionsLit && s < world->frameSectionCount && !anyLights; ++s) {
        int32_t count = 0;
        anyLights = SectionLights(world->frameSections[s].block, &count) != nullptr;
    }
    if (!anyLights) {
        *out = g_DefaultLightSet;
        return;
    }
    const LightVolume* found[10];
    const int32_t n = LightsAtPoint(world, point, found, 10);
    // With no light at the point and no net session, ComputeStaticLightSet runs on zero lights.
    // That gives every channel 5 and a zero direction.
    if (n == 0 && g_NetSessionOpen) {
        *out = g_DefaultLightSet;
        return;
    }
    LightVolume copies[10];
    for (int32_t i = 0; i < n; ++i) copies[i] = *found[i];
    ComputeStaticLightSet(copies, n, point, out);
}

// ---- Per-frame services of static objects -------------------------------------------------------
void StaticLitVerticesKeepAlive(StaticObject* o)
{
    // The cache is touched only when the stamp differs from the low byte of the current frame
    // counter.
    if (o->frameStamp != static_cast<uint8_t>(g_FrameCounter)) CacheTouch(o->serial | WorldLightingKey());
}

namespace {

// Each event record is 28 bytes: the id at 2, the offset at 8 to 16, and two parameters at 20 and
// 24.
constexpr int32_t STATIC_EVENT_RECORD_SIZE = 28;
constexpr int32_t EVERY_FRAME_EVENT = 8;

} // namespace

void StaticObjectEvents(StaticObject* o, int32_t all)
{
    if (o->objectIndexAddress == 0) return;
    if (o->eventsAddress == 0) {
        // The index is read once: every later tick asks for the events block itself, which
        // stays cached between ticks.
        const uint8_t* words = nullptr;
        CacheBlock* index = CacheReadTable(&words, o->objectIndexAddress, "stat object index");
        if (!index) return;
        uint32_t address = 0;
        uint32_t size = 0;
        // A type without events is remembered too (looked at, no bytes).
        if (!FileTableEntryChecked(ByteView{words, index->size}, o->objectIndexAddress, 3, &address, &size)) {
            // A type without events stores the nonzero index address with size 0. The size check
            // below then returns early on later ticks without reading the index again.
            address = o->objectIndexAddress;
            size = 0;
        }
        o->eventsAddress = address;
        o->eventsSize = size;
        CacheFree(index);
    }
    if (o->eventsAddress == 0 || o->eventsSize < 8) return;
    CacheBlock* events = CacheRequest(o->eventsAddress, o->eventsSize, 0, nullptr, nullptr, "static events", 1);
    if (!events) return;
    if (events->data && events->size >= 8) {
        int32_t count = 0;
        std::memcpy(&count, events->data + 4, 4);
        const int64_t room = (static_cast<int64_t>(events->size) - 8) / STATIC_EVENT_RECORD_SIZE;
        // A negative count, or one larger than the block holds, is clamped to the number of
        // records that fit.
        if (count < 0 || count > room) count = static_cast<int32_t>(room);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* r = events->data + 8 + static_cast<ptrdiff_t>(i) * STATIC_EVENT_RECORD_SIZE;
            const int32_t id = ReadU16(r + 2);
            // Unless all is set, only events with id 8 are dispatched.
            if (!all && id != EVERY_FRAME_EVENT) continue;
            const float offset[3] = {ReadF32(r + 8), ReadF32(r + 12), ReadF32(r + 16)};
            float point[3];
            // The event's offset is carried into world space by the object's matrix.
            MatTransformPoint(o->matrix, offset, point);
            const int32_t p1 = static_cast<int32_t>(ReadU32(r + 20));
            const int32_t p2 = static_cast<int32_t>(ReadU32(r + 24));
            EventDispatch(&o->header, &o->header, id, -1, point, p1, p2);
        }
    }
    // The events block is released after every dispatch, including when it holds no records.
    CacheRelease(events);
}
