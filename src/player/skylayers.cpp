// skylayers.cpp -- the views' sky layers: the level's sky-layers block, each view's four active
// layers fading in and out with the camera's region group, their drawing as four triangles from
// the camera out to the far corners; and the lens flare of a bright particle.
#include "player/skylayers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/addr32.h"
#include "base/bytes.h"
#include "actors/particles.h"
#include "base/framestate.h"
#include "player/views.h"
#include "render/draw2d.h"
#include "render/renderdriver.h"
#include "world/collision.h"
#include "world/world.h"

float g_SkyScrollScale = 1.0f;

namespace {

constexpr float SCROLL_WRAP = 20480.0f;
constexpr float COORD_STEP = 10240.0f;
constexpr float COORD_FACTOR = 3.2f / 4096.0f;
constexpr float LIQUID_OFFSET_MAX = 20.48f;
// The stored coordinates reach the lists as 1/32 texel at the select's scale: x 2048 maps one
// stored unit to 0.75 x texture scale x width texels with the scale word sS.
constexpr float COORD_TO_VERTEX = 2048.0f;
constexpr uint32_t TRIANGLE_012 = 0x02010000;
constexpr uint32_t LOAD_THREE_VERTICES = 0x00030004;

float FiniteOr0(float f)
{
    return std::isfinite(f) ? f : 0.0f;
}

ViewSkyLayers* LayersOf(ViewRecord* view)
{
    return &view->skyLayers;
}

uint32_t ColourWord(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

int16_t ToShort(float f)
{
    if (!(f == f)) return 0;
    return static_cast<int16_t>(std::clamp(f, -32768.0f, 32767.0f));
}

// The model-view matrix the layers load: the identity, in static data (below 4 GB).
const float* IdentityMatrix()
{
    static float identity[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    return identity;
}

// Keeps a scroll within -20480..20480 whichever way it runs.
float WrapScroll(float v)
{
    if (!std::isfinite(v)) return 0.0f;
    if (v > SCROLL_WRAP || v < -SCROLL_WRAP) v = std::fmod(v, SCROLL_WRAP);
    return v;
}

// Moves three coordinates by whole steps of 10240 so the largest stays below it (or the
// smallest above its negative).
void Rebase(float c[3])
{
    const float high = std::max({c[0], c[1], c[2]});
    const float low = std::min({c[0], c[1], c[2]});
    float shift = 0.0f;
    if (high >= COORD_STEP) shift = -std::trunc(high / COORD_STEP) * COORD_STEP;
    else if (low <= -COORD_STEP) shift = std::trunc(-low / COORD_STEP) * COORD_STEP;
    for (int32_t i = 0; i < 3; ++i) c[i] += shift;
}

void SetUpLayer(SkyLayer* layer, const SkyLayerDef& def, uint16_t bit)
{
    layer->def = def;
    layer->bit = bit;
    ResolveTextureSetRef(&layer->texture, def.texture);
    layer->scrollS = layer->scrollT = 0.0f;
    layer->fade = 0.0f;
    layer->clock = 0.0f;
    layer->heightOffset = 0.0f;
    layer->clockSpeed = 1.0f;
    layer->textureScale = 1.0f;
    layer->alphaScale = 1.0f;
    layer->height = 0.0f;
}

} // namespace

// ---- The stored block -------------------------------------------------------------------------
int32_t SkyLayerBlockRecords(ByteView block, const uint8_t** records)
{
    *records = nullptr;
    if (block.data == nullptr || block.size < SKY_LAYER_BLOCK_HEADER) return 0;
    const int32_t claimed = ReadI32(block.data + 4);
    const uint32_t present = (block.size - SKY_LAYER_BLOCK_HEADER) / SKY_LAYER_RECORD_BYTES;
    const int32_t count = std::min({std::max(claimed, 0), static_cast<int32_t>(std::min<uint32_t>(present, 1u << 20)),
                                    SKY_LAYER_MAX_RECORDS});
    if (count > 0) *records = block.data + SKY_LAYER_BLOCK_HEADER;
    return count;
}

SkyLayerDef SkyLayerDefRead(const uint8_t* r)
{
    SkyLayerDef d{};
    d.texture = ReadI16(r + 0);
    for (int32_t i = 0; i < 3; ++i) {
        d.primary[i] = r[2 + i];
        d.environment[i] = r[5 + i];
    }
    d.scrollSpeed = FiniteOr0(ReadF32(r + 8));
    d.textureScale = FiniteOr0(ReadF32(r + 12));
    d.animationSpeed = FiniteOr0(ReadF32(r + 16));
    d.baseHeight = FiniteOr0(ReadF32(r + 20));
    d.fadeDistance = FiniteOr0(ReadF32(r + 24));
    d.cameraFollow = FiniteOr0(ReadF32(r + 28));
    d.fadeRate = FiniteOr0(ReadF32(r + 32));
    d.maxAlpha = r[40];
    d.flags = r[41];
    return d;
}

// ---- A view's layers --------------------------------------------------------------------------
void SkyLayersReset(ViewRecord* view)
{
    ViewSkyLayers* s = LayersOf(view);
    ListInit(&s->freeLayers, offsetof(SkyLayer, links.prev), offsetof(SkyLayer, links.next));
    ListInit(&s->activeLayers, offsetof(SkyLayer, links.prev), offsetof(SkyLayer, links.next));
    for (SkyLayer& layer : s->layers) {
        layer = SkyLayer{};
        ListPushTail(&s->freeLayers, &layer);
    }
    s->activeBits = 0;
}

int32_t SkyLayerStep(SkyLayer* layer, uint16_t mask, float floor, int32_t below, float surface,
                     const ViewRecord* view)
{
    const SkyLayerDef& d = layer->def;
    if ((mask & layer->bit) != 0) {
        layer->fade = std::min(1.0f, layer->fade + g_FrameTicks * d.fadeRate);
    } else {
        if (layer->fade == 0.0f) return 1;
        layer->fade = std::max(0.0f, layer->fade - g_FrameTicks * d.fadeRate);
    }
    // A fade rate below 0 runs the other way: the fade stays within 0..1 whatever the record says.
    layer->fade = std::clamp(layer->fade, 0.0f, 1.0f);
    layer->clock += layer->clockSpeed * d.animationSpeed * g_FrameTicks;
    if (!std::isfinite(layer->clock)) layer->clock = 0.0f;
    const float r = g_SkyScrollScale * d.scrollSpeed * g_FrameTicks;
    layer->scrollS = WrapScroll(layer->scrollS + r * 1.536f);
    layer->scrollT = WrapScroll(layer->scrollT + r * 3.072f);
    float height = layer->heightOffset + d.baseHeight;
    if (below == 1 && view->showsBody == 0) height += surface;
    else if (d.flags & SKY_LAYER_FOLLOWS_CAMERA) height += view->cameraPosition[1] * d.cameraFollow;
    else if (d.flags & SKY_LAYER_FOLLOWS_FLOOR) height += floor;
    layer->height = height;
    return 0;
}

int32_t SkyLayerLiquidSurface(float liquid, float eyeY, float* surface)
{
    *surface = liquid - std::min((liquid - eyeY) * 0.5f, LIQUID_OFFSET_MAX);
    return eyeY < liquid ? 1 : 0;
}

void ViewUpdateSkyLayers(ViewRecord* view)
{
    ViewSkyLayers* s = LayersOf(view);
    if (view->region == nullptr) return;
    const RegionInfo* info = RegionInfoOf(&g_WorldState, view->region);
    if (info == nullptr) return;
    const float floor = RegionFloorHeight(view->region, view->eye[0], view->eye[2]);
    int32_t below = 0;
    float surface = 0.0f;
    if ((view->region->flags & REGION_LIQUID) != 0)
        below = SkyLayerLiquidSurface(ObjectLiquidSurfaceForView(view), view->eye[1], &surface);
    SkyLayersUpdate(s, g_WorldState.skyLayers, g_WorldState.skyLayerCount, info->skyLayerMask, floor, below, surface,
                    view);
}

void SkyLayersUpdate(ViewSkyLayers* s, const uint8_t* records, int32_t count, uint16_t mask, float floor,
                     int32_t below, float surface, const ViewRecord* view)
{
    count = records != nullptr ? std::clamp(count, 0, SKY_LAYER_MAX_RECORDS) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto bit = static_cast<uint16_t>(1u << i);
        if ((mask & bit) == 0 || (s->activeBits & bit) != 0) continue;
        const uint8_t* record = records + static_cast<size_t>(i) * SKY_LAYER_RECORD_BYTES;
        if (ReadI16(record) == 0) continue;
        auto* layer = static_cast<SkyLayer*>(s->freeLayers.head);
        if (layer == nullptr) continue;   // none free: skipped this frame
        ListRemove(&s->freeLayers, layer);
        ListPushTail(&s->activeLayers, layer);
        SetUpLayer(layer, SkyLayerDefRead(record), bit);
        s->activeBits |= bit;
    }
    for (auto* layer = static_cast<SkyLayer*>(s->activeLayers.head); layer != nullptr;) {
        auto* next = static_cast<SkyLayer*>(layer->links.next);
        if (SkyLayerStep(layer, mask, floor, below, surface, view) == 1) {
            s->activeBits = static_cast<uint16_t>(s->activeBits & ~layer->bit);
            ListRemove(&s->activeLayers, layer);
            ListPushHead(&s->freeLayers, layer);
        }
        layer = next;
    }
}

// ---- Drawing ----------------------------------------------------------------------------------
int32_t SkyLayerHigherFirst(const void* a, const void* b)
{
    const SkyLayer* x = *static_cast<SkyLayer* const*>(a);
    const SkyLayer* y = *static_cast<SkyLayer* const*>(b);
    return x->height > y->height ? -1 : 1;
}

int32_t SkyLayerLowerFirst(const void* a, const void* b)
{
    const SkyLayer* x = *static_cast<SkyLayer* const*>(a);
    const SkyLayer* y = *static_cast<SkyLayer* const*>(b);
    return x->height >= y->height ? 1 : -1;
}

namespace {

void SwapLayerPointers(void* a, void* b)
{
    std::swap(*static_cast<SkyLayer**>(a), *static_cast<SkyLayer**>(b));
}

} // namespace

void ViewDrawSkyLayers(ViewRecord* view)
{
    ViewSkyLayers* s = LayersOf(view);
    if (s->activeLayers.head == nullptr) return;
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x00400201, Addr32(IdentityMatrix()));
    DlEmit(0x040004BC, 2);
    DlEmit(0x04000CBC, 2);
    DlEmit(0x040014BC, 0xFFFE);
    DlEmit(0x04001CBC, 0xFFFE);
    DlEmit(0xB6, 0x10000);
    DlEmit(0x021400BA, 0);
    SetRenderMode(13);
    DlEmit(0xB6, 0x62000);
    DlEmit(0xB7, 0x204);
    DlEmit(0x011300BA, 0x80000);
    DlEmit(0x020C00BA, 0x2000);
    SkyLayer* above[SKY_LAYERS_PER_VIEW];
    SkyLayer* rest[SKY_LAYERS_PER_VIEW];
    int32_t aboveCount = 0;
    int32_t restCount = 0;
    const float camera = view->cameraPosition[1];
    for (auto* layer = static_cast<SkyLayer*>(s->activeLayers.head);
         layer != nullptr && aboveCount + restCount < SKY_LAYERS_PER_VIEW; layer = static_cast<SkyLayer*>(layer->links.next)) {
        if (layer->height > camera) above[aboveCount++] = layer;
        else rest[restCount++] = layer;
    }
    QuickSort(above, aboveCount, sizeof above[0], SkyLayerHigherFirst, SwapLayerPointers);
    QuickSort(rest, restCount, sizeof rest[0], SkyLayerLowerFirst, SwapLayerPointers);
    for (int32_t i = 0; i < aboveCount; ++i) SkyLayerDraw(above[i], view);
    for (int32_t i = 0; i < restCount; ++i) SkyLayerDraw(rest[i], view);
    // The state commands above went around the render-state cache.
    ForgetRenderState();
}

namespace {

// The texture size of the set's first image: its two size bytes are powers of two above 64.
float ImageSize(uint8_t sizeByte)
{
    const int32_t e = static_cast<int8_t>(sizeByte) + 6;
    return e >= 0 && e < 16 ? static_cast<float>(1 << e) : 0.0f;
}

// Selects the layer's texture: its animation frame by the layer's clock (a frame time of 0
// keeps frame 0) and its scale words by the layer's and the record's texture scales.
void SelectLayerTexture(SkyLayer* layer, CacheBlock* header, const TextureSetInfo& info)
{
    const SkyLayerDef& d = layer->def;
    const uint8_t* image = info.firstImage;
    const uint8_t frameTime = image[1];
    const float width = ImageSize(image[2]);
    const float height = ImageSize(image[3]);
    int32_t frame = 0;
    if (frameTime != 0) {
        const double steps = std::trunc(static_cast<double>(layer->clock) / frameTime);
        if (std::isfinite(steps)) frame = static_cast<int32_t>(std::fmod(std::fabs(steps), info.images));
    }
    auto scaleWord = [&](float size) {
        const float v = std::trunc(layer->textureScale * d.textureScale * 768.0f * size);
        return static_cast<uint32_t>(v == v ? std::clamp(v, 1.0f, 65535.0f) : 1.0f);
    };
    const uint32_t sS = scaleWord(width);
    const uint32_t sT = scaleWord(height);
    DlEmit(DL_PIPE_SYNC, 0);
    EmitTextureSelect(&layer->texture, header, frame, 0, static_cast<int32_t>(sS), static_cast<int32_t>(sT), 0, 0, 15);
    DlEmit(0x010000BB, sT << 16 | sS);
}

// A coloured image (format above 1) takes the record's environment and primary colours, and
// its vertices the primary; any other is drawn with white vertices.
void SetLayerColours(const SkyLayerDef& d, uint8_t format, uint8_t colour[3])
{
    colour[0] = colour[1] = colour[2] = 255;
    if (format > 1) {
        SetModeWord(32);
        DlEmit(0xFB, ColourWord(d.environment[0], d.environment[1], d.environment[2], 255));
        DlEmit(0xFFFF00FA, ColourWord(d.primary[0], d.primary[1], d.primary[2], 255));
        std::copy(d.primary, d.primary + 3, colour);
    } else {
        SetModeWord(33);
    }
}

// The layer's alpha: the record's maximum, thinning to nothing as the camera comes within a
// quarter of the fade distance of the layer, then by the layer's alpha scale and fade.
float LayerAlpha(const SkyLayer* layer, float cameraY)
{
    const SkyLayerDef& d = layer->def;
    float a = d.maxAlpha;
    const float gap = std::fabs(cameraY - layer->height);
    const float f = d.fadeDistance;
    if (gap < f) a = a * std::max(0.0f, gap - f / 4.0f) / (0.75f * f);
    a = a * layer->alphaScale * layer->fade;
    if (!(a == a)) a = 0.0f;
    return a;
}

// The layer's points at its height: under the camera, and under the four far corners; with the
// driver's far-plane switch the corners are pulled in to the far plane. They come back as the
// vertices store them (whole units).
void LayerPoints(const SkyLayer* layer, const ViewRecord* view, float p[5][3])
{
    p[0][0] = view->cameraPosition[0];
    p[0][1] = layer->height;
    p[0][2] = view->cameraPosition[2];
    for (int32_t k = 1; k <= 4; ++k) {
        p[k][0] = view->corners[k][0];
        p[k][1] = layer->height;
        p[k][2] = view->corners[k][2];
    }
    if (g_DriverVariable2 > 0) {
        for (int32_t k = 1; k <= 4; ++k) {
            const float t = SegmentPlaneParameter(view->planes[2], p[0], p[k]);
            if (t >= 0.0f && t < 1.0f) {
                p[k][0] = p[0][0] + t * (p[k][0] - p[0][0]);
                p[k][2] = p[0][2] + t * (p[k][2] - p[0][2]);
            }
        }
    }
    for (int32_t k = 0; k < 5; ++k)
        for (int32_t c = 0; c < 3; ++c) p[k][c] = static_cast<float>(ToShort(p[k][c]));
}

// What the triangles' vertices take: the alpha at each of the five points, the colour, and
// which way the camera looks at the layer.
struct LayerLook {
    float alphaAt[5];
    uint8_t colour[3];
    int32_t up;   // 1: the camera lies below the far corners, and looks up at the layer
};

// The four triangles from the point under the camera to the far corners, each drawn only when
// it faces the camera (its winding against the camera looking up or down), with its texture
// coordinates scrolled and moved by whole steps to stay in the vertices' range.
void EmitLayerTriangles(SkyLayer* layer, const float p[5][3], const LayerLook& look)
{
    static const int32_t kPairs[4][2] = {{1, 3}, {3, 4}, {4, 2}, {2, 1}};
    const int32_t parity = g_FrameParity & 1;
    for (int32_t slot = 0; slot < 4; ++slot) {
        const int32_t ia = kPairs[slot][0];
        const int32_t ib = kPairs[slot][1];
        const float* pa = p[ia];
        const float* pb = p[ib];
        const float c = (pa[2] - p[0][2]) * (pb[0] - pa[0]) - (pa[0] - p[0][0]) * (pb[2] - pa[2]);
        if (!((c > 0.0f && look.up == 1) || (c <= 0.0f && look.up == 0))) continue;
        const int32_t index[3] = {0, ia, ib};
        float sc[3];
        float tc[3];
        for (int32_t v = 0; v < 3; ++v) {
            sc[v] = p[index[v]][0] - p[0][0] / 2.0f + layer->scrollS;
            tc[v] = p[index[v]][2] - p[0][2] / 2.0f + layer->scrollT;
        }
        Rebase(sc);
        Rebase(tc);
        DisplayVertex* out = layer->vertices[parity][slot];
        for (int32_t v = 0; v < 3; ++v) {
            DisplayVertex& x = out[v];
            x = DisplayVertex{};
            x.x = ToShort(p[index[v]][0]);
            x.y = ToShort(p[index[v]][1]);
            x.z = ToShort(p[index[v]][2]);
            x.s = ToShort(sc[v] * COORD_FACTOR * COORD_TO_VERTEX);
            x.t = ToShort(tc[v] * COORD_FACTOR * COORD_TO_VERTEX);
            x.r = look.colour[0];
            x.g = look.colour[1];
            x.b = look.colour[2];
            x.a = static_cast<uint8_t>(std::clamp(look.alphaAt[index[v]], 0.0f, 255.0f));
        }
        DlEmit(LOAD_THREE_VERTICES, Addr32(out));
        DlEmit(0xBF, TRIANGLE_012);
    }
}

} // namespace

// Nothing is drawn until the texture set's header has loaded; the header stays held until the
// triangles that select its texture are emitted.
void SkyLayerDraw(SkyLayer* layer, ViewRecord* view)
{
    CacheBlock* header = RequestTextureHeader(&layer->texture);
    if (header == nullptr) return;
    TextureSetInfo info{};
    GetTextureSetInfo(header, &info, &layer->texture);
    if (info.images <= 0 || info.firstImage == nullptr) {
        CacheRelease(header);
        return;
    }
    SelectLayerTexture(layer, header, info);
    LayerLook look{};
    SetLayerColours(layer->def, info.firstImage[0], look.colour);

    const float cameraY = view->corners[0][1];
    float meanFar = 0.0f;
    for (int32_t k = 1; k <= 4; ++k) meanFar += view->corners[k][1];
    look.up = cameraY < meanFar * 0.25f ? 1 : 0;
    const float a = LayerAlpha(layer, cameraY);
    float p[5][3];
    LayerPoints(layer, view, p);
    // A layer that follows the camera or the floor is solid under the camera and clear at the
    // far corners; any other is half its alpha everywhere.
    const bool follows = (layer->def.flags & (SKY_LAYER_FOLLOWS_CAMERA | SKY_LAYER_FOLLOWS_FLOOR)) != 0;
    look.alphaAt[0] = follows ? a : a / 2.0f;
    for (int32_t k = 1; k <= 4; ++k) look.alphaAt[k] = follows ? 0.0f : a / 2.0f;
    EmitLayerTriangles(layer, p, look);
    CacheRelease(header);
}

// ---- The lens flare ---------------------------------------------------------------------------
namespace {

struct FlareElement {
    float size;
    uint8_t r, g, b;
};
constexpr FlareElement kFlare[LENS_FLARE_ELEMENTS] = {
    {16.0f, 255, 150, 150}, {16.0f, 255, 255, 150}, {24.0f, 150, 255, 150}, {32.0f, 150, 255, 255},
    {16.0f, 150, 150, 255}, {32.0f, 200, 150, 255}, {48.0f, 255, 150, 255},
};
constexpr float FLARE_BASE_ALPHA = 24.0f;

} // namespace

void DrawLensFlare(ViewRecord* /*view*/, float x, float y, float intensity)
{
    if (intensity == 0.0f || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(intensity)) return;
    DlEmit(0x020C00BA, 0x2000);
    const auto w = static_cast<float>(g_ScreenWidth);
    const auto h = static_cast<float>(g_ScreenHeight);
    const float dx = w / 2.0f - x;
    const float dy = h / 2.0f - y;
    const float d = std::sqrt(dx * dx + dy * dy);
    intensity *= 1.0f - std::min(1.0f, d / std::sqrt(w * w / 4.0f + h * h / 4.0f));
    // Toward the centre, the larger component +-1; a light at the centre stays there.
    float dir[2] = {0.0f, 0.0f};
    if (std::fabs(dx) > std::fabs(dy)) {
        dir[0] = dx > 0.0f ? 1.0f : -1.0f;
        dir[1] = dy / std::fabs(dx);
    } else if (dy != 0.0f) {
        dir[0] = dx / std::fabs(dy);
        dir[1] = dy > 0.0f ? 1.0f : -1.0f;
    }
    const float step[2] = {0.4f * d * dir[0], 0.4f * d * dir[1]};
    const auto alpha = static_cast<uint8_t>(std::clamp(std::trunc(FLARE_BASE_ALPHA * intensity), 0.0f, 255.0f));
    for (const FlareElement& e : kFlare) {
        const float scale = e.size / 32.0f * 0.55f;
        const float half = scale * 16.0f;
        x += step[0];
        y += step[1];
        if (!(x > -half && x < w + half && y > -half && y < h + half)) break;
        DlEmit(0xFB, ColourWord(e.r, e.g, e.b, alpha));
        DrawImage(LENS_FLARE_PICTURE, 0, std::trunc(x - half), std::trunc(y - half), scale, scale, 1);
    }
}

// The flares of the bright particles this view sees (their per-view bits 8 << view index), each
// projected into the 2-D drawing space, brightness / 255 as intensity. Picture drawing (alpha
// 100, render mode 26) begins at the first one.
void ViewDrawFlares(ViewRecord* view)
{
    if (g_ParticleSystem == nullptr) return;
    const auto bit = static_cast<uint32_t>(8u << (view->index & 3));
    bool begun = false;
    for (auto* p = static_cast<ParticleSlot*>(g_ParticleSystem->activeList.head); p != nullptr;
         p = static_cast<ParticleSlot*>(p->activeLinks.next)) {
        if ((p->effect.flags & EFFECT_FLARE) == 0 || (p->visibility & bit) == 0 || !(p->intensity > 0.0f)) continue;
        float x = 0.0f;
        float y = 0.0f;
        ViewProjectToScreen(view, p->header.position, &x, &y);
        if (!begun) {
            BeginImageDrawing(100);
            SetRenderMode(26);
            begun = true;
        }
        DrawLensFlare(view, x, y, std::min(p->intensity, 255.0f) / 255.0f);
    }
}
