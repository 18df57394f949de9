// views.cpp -- the view manager: views and their cameras, the split-screen layout, region fog,
// flashes, the damage tint, view shakes and world quakes, and the drawing of every view.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <new>

#include "actors/actors.h"
#include "audio/audio.h"
#include "base/addr32.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/helpers.h"
#include "base/math.h"
#include "base/report.h"
#include "data/cache.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "menus/saverecords.h"
#include "multiplayer/multiplayer.h"
#include "player/player.h"
#include "player/views.h"
#include "render/displaylist.h"
#include "render/effects.h"
#include "render/lights.h"
#include "world/world.h"

ViewManager g_Views = {};

namespace {

constexpr float SCREEN_W = 320.0f;
constexpr float SCREEN_H = 240.0f;
constexpr float SPLIT_H = 237.0f;          // two or more views leave a 3-unit band at the bottom
constexpr float LAYOUT_STEP = 16.0f;       // units a rectangle value moves per call
constexpr float LAYOUT_TIMER = 30.0f;
constexpr float FOV_FACTOR = 1.2792792f;
constexpr int32_t PEN_AND_INK_PRESET = 18;   // the cheat's render mode, in place of the fills' 19
constexpr uint32_t GROUP_SWAY = 0x10000;
constexpr int32_t MODE_GAMEPLAY_WORLD = 13;
constexpr uint32_t CINEMA_NO_FOG_COLOUR = 65280;
constexpr uint32_t W0_VIEWPORT = 0x00108003;     // move the viewport record
constexpr int32_t LEVEL_FOG_BAND = 0;            // the level's default fog band
constexpr uint32_t VIEW_BLOCK_FLAGS = CACHE_NEVER_MOVED | CACHE_LOCKED;

void ViewsReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportLine(nullptr, format, args);
    va_end(args);
}

// The cache's blocks are 4-byte aligned; records with pointers start at the next 16-byte boundary.
constexpr uint32_t BLOCK_ALIGN = 16;
void* AlignedData(CacheBlock* block)
{
    const auto at = reinterpret_cast<uintptr_t>(block->data);
    return reinterpret_cast<void*>((at + BLOCK_ALIGN - 1) & ~static_cast<uintptr_t>(BLOCK_ALIGN - 1));
}

void InitViewLists(ViewManager* m)
{
    ListInit(&m->freeViews, offsetof(ViewRecord, links.prev), offsetof(ViewRecord, links.next));
    ListInit(&m->usedViews, offsetof(ViewRecord, links.prev), offsetof(ViewRecord, links.next));
    ListInit(&m->freeTexts, offsetof(MessageLine, links.prev), offsetof(MessageLine, links.next));
}

void InitQuakes(ViewManager* m)
{
    ListInit(&m->freeQuakes, offsetof(QuakeSource, links.prev), offsetof(QuakeSource, links.next));
    ListInit(&m->activeQuakes, offsetof(QuakeSource, links.prev), offsetof(QuakeSource, links.next));
    for (QuakeSource& q : m->quakes) {
        q = QuakeSource{};
        q.radius = 1.0f;
        ListPushTail(&m->freeQuakes, &q);
    }
}

bool IsGameplay() { return g_GameState.currentMode == MODE_GAMEPLAY_WORLD; }
uint32_t Cheats() { return g_GameState.settings.activeCheats; }

// The body's liquid bits are environment bits of its AI word: under water, or in a wading liquid.
constexpr uint32_t BODY_LIQUID_BITS = AI_IN_LIQUID | AI_WADING;

// The view's player's liquid: its swimming state or the body's liquid flags.
bool PlayerInLiquid(const PlayerRecord* p)
{
    return p != nullptr && ((p->stateFlags & PSTATE_UNDER_WATER) != 0 || (p->body.ai.Flags & BODY_LIQUID_BITS) != 0);
}

bool BodyInLiquid(const PlayerRecord* p)
{
    return p != nullptr && (p->body.ai.Flags & BODY_LIQUID_BITS) != 0;
}

// Moves value toward target by at most step; 1 when it moved.
int32_t Slide(float* value, float target, float step, int32_t snap)
{
    if (*value == target) return 0;
    if (snap != 0 || std::fabs(target - *value) <= step) {
        *value = target;
    } else {
        *value += target > *value ? step : -step;
    }
    return 1;
}

// A shake's source, radius, mode and input amplitudes (a tenth of those given).
void ArmShake(ShakeOscillator axes[3], float source[3], float* radiusOut, const ShakeRequest& shake)
{
    source[0] = shake.source[0];
    source[1] = shake.source[1];
    source[2] = shake.source[2];
    *radiusOut = shake.radius;
    for (int32_t i = 0; i < 3; ++i) {
        axes[i].mode = shake.mode;
        axes[i].inputAmplitude = shake.amplitude[i] * 0.1f;
    }
}

void StepOscillators(ShakeOscillator* axes, int32_t* finished)
{
    int32_t done = 0;
    for (int32_t i = 0; i < 3; ++i) done += ShakeOscillatorStep(&axes[i]);
    if (finished != nullptr) *finished = done == 3 ? 1 : 0;
}

// Adds an eased weight of three oscillators to offset when the eye lies within radius of source.
void AddShake(const ShakeOscillator* axes, const float source[3], float radius, const float eye[3], float offset[3])
{
    if (radius <= 0.0f) return;
    const float distance = VecDistance(source, eye);
    if (distance >= radius) return;
    const float w = CosineEase(1.0f - distance / radius);
    for (int32_t i = 0; i < 3; ++i) offset[i] += ShakeOscillatorValue(&axes[i]) * w;
}

void UniteBox(float into[6], const float box[6])
{
    for (int32_t i = 0; i < 3; ++i) {
        into[i] = std::min(into[i], box[i]);
        into[3 + i] = std::max(into[3 + i], box[3 + i]);
    }
}

// The view volume's corners (eye, then the far corners: top right, top left, bottom right,
// bottom left as seen from the eye), its planes and its boxes. The half sizes at the far plane
// come from the perspective alone (its x and y factors): the view-projection's own elements
// carry the camera's turn, and would shrink the volume, or mirror it, as the view turns away
// from -z.
void BuildViewVolume(ViewRecord* v, const float perspective[16], float scale)
{
    const float far = v->farPlane;
    const float* p = perspective;
    const float halfW = p[0] != 0.0f ? far * scale / p[0] : far;
    const float halfH = p[5] != 0.0f ? far * scale / p[5] : far;
    const float local[4][3] = {{halfW, halfH, -far}, {-halfW, halfH, -far}, {halfW, -halfH, -far}, {-halfW, -halfH, -far}};
    for (int32_t i = 0; i < 3; ++i) v->corners[0][i] = v->cameraPosition[i];
    for (int32_t c = 0; c < 4; ++c) MatTransformPoint(v->cameraMatrix, local[c], v->corners[1 + c]);
    BuildFrustumPlanes(v->planes, v->corners[0], v->corners[1], v->corners[2], v->corners[3], v->corners[4]);
    BoundsFromPoints(v->box, 5, &v->corners[0][0]);
    v->box2d[0] = v->box[0];
    v->box2d[1] = v->box[2];
    v->box2d[2] = v->box[3];
    v->box2d[3] = v->box[5];
}

void EmitFill(const ViewRecord* v, int32_t r, int32_t g, int32_t b, int32_t a)
{
    if (a <= 0) return;
    Begin2DDrawing();
    FillRect(static_cast<int32_t>(v->left), static_cast<int32_t>(v->top), static_cast<int32_t>(v->left + v->width),
             static_cast<int32_t>(v->top + v->height), r, g, b, std::min(a, 255));
}

} // namespace

// ---- Oscillators ------------------------------------------------------------------------------
int32_t ShakeOscillatorStep(ShakeOscillator* o)
{
    o->amplitude = std::max(o->amplitude, o->inputAmplitude);
    if (o->magnitude == 0.0f) o->phase = 90.0f;
    o->magnitude = std::max(o->magnitude, 2.0f * o->amplitude);
    o->inputAmplitude = DecayToZero(o->inputAmplitude, 3.0f * g_FrameTicks);
    o->amplitude = DecayToZero(o->amplitude, 3.0f * g_FrameTicks);
    if (o->mode == 0) {
        if (o->magnitude > 0.0f) o->magnitude = DecayToZero(o->magnitude, 6.0f);
    } else if (o->mode == 1) {
        if (o->magnitude > 0.0f) {
            o->phase += o->magnitude * g_FrameTicks * 6.0f;
            o->magnitude = DecayToZero(o->magnitude, 6.0f);
        }
    }
    return o->magnitude == 0.0f ? 1 : 0;
}

float ShakeOscillatorValue(const ShakeOscillator* o)
{
    if (o->mode == 0) return o->magnitude > 0.0f ? RandomFloatRange(-o->magnitude, o->magnitude) : 0.0f;
    if (o->mode == 1) return o->magnitude * std::sin(o->phase * MATH_PI / 180.0f);
    return 0.0f;
}

// ---- Set-up -------------------------------------------------------------------------------------
void ViewInit(ViewRecord* v)
{
    const int32_t index = v->index;
    *v = ViewRecord{};
    v->index = index;
    v->showsBody = 1;
    v->extraRotation[3] = 1.0f;
    v->orientation[3] = 1.0f;
    v->orientationPlain[3] = 1.0f;
    v->wobbleScale[0] = v->wobbleScale[1] = 1.0f;
    v->viewportZoom[0] = v->viewportZoom[1] = 1.0f;
    v->frameZoom[0] = v->frameZoom[1] = 1.0f;
    v->width = SCREEN_W;
    v->height = SCREEN_H;
    for (float* m : {v->cameraMatrix, v->cameraCopy, v->viewProjection, v->weaponProjection, v->projections[0],
                     v->projections[1], v->hudMatrices[0], v->hudMatrices[1], v->billboard, v->upright}) {
        MatIdentity(m);
    }
    v->mask = 0xFFFFFFFFu;
    v->fogRecord = -1;
    v->farPlane = v->farPlaneStart = VIEW_DEFAULT_FAR_PLANE;
    v->fieldOfView = v->fieldOfViewStart = VIEW_DEFAULT_FIELD_OF_VIEW;
    v->fogNear = v->fogNearStart = VIEW_DEFAULT_FOG_NEAR;
    v->zoomedFieldOfView = VIEW_DEFAULT_FIELD_OF_VIEW;
    v->fogBlend = 1.0f;
    MenuListInit(&v->pages, v);
    ListInit(&v->messages, offsetof(MessageLine, links.prev), offsetof(MessageLine, links.next));
    SkyLayersReset(v);
}

void ViewsReset(ViewManager* m)
{
    *m = ViewManager{};
    InitViewLists(m);
    InitQuakes(m);
    m->noViews = 1;
    m->viewMode = 2;
    ViewInit(&m->builtIn);
    ViewComputeCamera(m, &m->builtIn);
}

void ViewsInit(ViewManager* m, int32_t count)
{
    if (g_NetSessionOpen != 0) count = 2;
    count = std::clamp(count, 0, MAX_VIEWS);
    m->viewMode = 2;
    m->layoutTimer = 0.0f;
    ViewInit(&m->builtIn);
    InitQuakes(m);
    if (m->camerasBlock != nullptr) CacheFree(m->camerasBlock);
    if (m->textsBlock != nullptr) CacheFree(m->textsBlock);
    m->camerasBlock = nullptr;
    m->textsBlock = nullptr;
    m->views = nullptr;
    m->viewCount = 0;
    m->textSlots = nullptr;
    m->textSlotCount = 0;
    InitViewLists(m);
    m->noViews = 1;
    if (count > 0) {
        m->camerasBlock = CacheAlloc(static_cast<uint32_t>(count * sizeof(ViewRecord) + BLOCK_ALIGN), VIEW_BLOCK_FLAGS,
                                     "Cameras");
        if (m->camerasBlock == nullptr || m->camerasBlock->data == nullptr) {
            ViewsReport("Views: cannot allocate %d cameras", count);
            m->camerasBlock = nullptr;
        } else {
            m->views = static_cast<ViewRecord*>(AlignedData(m->camerasBlock));
            for (int32_t i = 0; i < count; ++i) {
                ViewRecord* v = new (&m->views[i]) ViewRecord{};
                v->index = i;
                ViewInit(v);
                ListPushTail(&m->freeViews, v);
            }
            m->viewCount = count;
            m->noViews = 0;
            ViewsReport("Views: %d view(s), %zu bytes each, in \"Cameras\"", count, sizeof(ViewRecord));
        }
    }
    m->textsBlock = CacheAlloc(static_cast<uint32_t>(MESSAGE_LINES * sizeof(MessageLine) + BLOCK_ALIGN), VIEW_BLOCK_FLAGS,
                                   "Camera Texts");
    if (m->textsBlock == nullptr || m->textsBlock->data == nullptr) {
        ViewsReport("Views: cannot allocate %d message lines", MESSAGE_LINES);
        m->textsBlock = nullptr;
        return;
    }
    m->textSlots = static_cast<MessageLine*>(AlignedData(m->textsBlock));
    for (int32_t i = 0; i < MESSAGE_LINES; ++i) ListPushTail(&m->freeTexts, new (&m->textSlots[i]) MessageLine{});
    m->textSlotCount = MESSAGE_LINES;
}

void ViewsResetOverlays(ViewManager* m)
{
    for (int32_t i = 0; i < m->viewCount; ++i) SkyLayersReset(&m->views[i]);
    SkyLayersReset(&m->builtIn);
}

ViewRecord* ViewAlloc(ViewManager* m)
{
    auto* v = static_cast<ViewRecord*>(m->freeViews.head);
    if (v == nullptr) return nullptr;
    ListRemove(&m->freeViews, v);
    ViewInit(v);
    ListPushTail(&m->usedViews, v);
    return v;
}

void ViewFree(ViewManager* m, ViewRecord* v)
{
    if (v == nullptr || !ListContains(&m->usedViews, v)) return;
    if (PlayerRecord* p = PlayerByView(v)) PlayerStopLoopSounds(p);
    while (auto* line = static_cast<MessageLine*>(v->messages.head)) {
        ListRemove(&v->messages, line);
        ListPushTail(&m->freeTexts, line);
    }
    ListRemove(&m->usedViews, v);
    ListPushHead(&m->freeViews, v);
}

ViewRecord* ViewsFirst(ViewManager* m)
{
    return m->usedViews.head != nullptr ? static_cast<ViewRecord*>(m->usedViews.head) : &m->builtIn;
}

// ---- Camera input ----------------------------------------------------------------------------
void ViewSetCamera(ViewRecord* v, const CameraInput& camera)
{
    v->showsBody = camera.showsBody;
    v->yaw = camera.yaw;
    v->pitch = camera.pitch;
    v->yawOffset = camera.yawOffset;
    v->roll = camera.roll;
    v->inputEye[0] = camera.eye[0];
    v->inputEye[1] = camera.eye[1];
    v->inputEye[2] = camera.eye[2];
    v->eyeHeight = camera.eyeHeight;
    v->extraRotation[0] = camera.extraRotation[0];
    v->extraRotation[1] = camera.extraRotation[1];
    v->extraRotation[2] = camera.extraRotation[2];
    v->extraRotation[3] = camera.extraRotation[3];
    v->region = camera.region;
    v->zoom = camera.zoom;
    v->zoomedFieldOfView = camera.zoomedFieldOfView;
    ViewUpdateRegion(v);
}

void ViewUpdateRegion(ViewRecord* v)
{
    const bool cinema = CinemaCameraActive() != 0;
    if (cinema) v->region = FindRegionAtPoint(&g_WorldState, v->inputEye);
    v->fogBand = LEVEL_FOG_BAND;
    if (cinema || v->region == nullptr || v->zoom != 0.0f) return;
    const float floor = RegionFloorHeight(v->region, v->inputEye[0], v->inputEye[2]);
    const float x = (v->eyeHeight + v->inputEye[1] - floor) * 0.09765625f;
    if (x > 5.0f && x < 11.0f) {
        if (const RegionInfo* info = RegionInfoOf(&g_WorldState, v->region)) v->fogBand = info->fogBand;
    }
}

void ViewEyePosition(float out[3], const ViewRecord* v)
{
    for (int32_t i = 0; i < 3; ++i) out[i] = v->eye[i];
}

const float* ViewEyePoint(const ViewRecord* v) { return v != nullptr ? v->eye : nullptr; }

ViewRecord* ViewSetShake(ViewRecord* v, const ShakeRequest& shake)
{
    if (v == nullptr) return nullptr;
    ArmShake(v->shake, v->shakeSource, &v->shakeRadius, shake);
    return v;
}

void QuakeAdd(ViewManager* m, const ShakeRequest& shake)
{
    auto* q = static_cast<QuakeSource*>(m->freeQuakes.head);
    if (q != nullptr) {
        ListRemove(&m->freeQuakes, q);
        ListPushHead(&m->activeQuakes, q);
    } else {
        q = static_cast<QuakeSource*>(m->activeQuakes.tail);   // the oldest, reused in place
        if (q == nullptr) return;
    }
    ArmShake(q->axes, q->position, &q->radius, shake);
}

ViewRecord* ViewStartFlash(ViewRecord* v, uint8_t maximum, uint8_t red, uint8_t green, uint8_t blue, uint8_t fadeIn,
                           uint8_t hold, uint8_t fadeOut)
{
    if (v == nullptr) return nullptr;
    v->flashMaximum = maximum;
    v->flashColour[0] = red;
    v->flashColour[1] = green;
    v->flashColour[2] = blue;
    v->flashIn = fadeIn;
    v->flashHold = hold;
    v->flashOut = fadeOut;
    v->flashAlpha = 0;
    v->flashTimer = 0.0f;
    v->flashState = 1;
    return v;
}

ViewRecord* ViewSetFlashMode(ViewRecord* v, uint8_t alpha, uint8_t fade)
{
    if (v == nullptr) return nullptr;
    v->tintAlpha = alpha;
    v->tintFade = fade;
    return v;
}

PlayerRecord* PlayerByView(const ViewRecord* v)
{
    if (v == nullptr || g_Players.players == nullptr) return nullptr;
    for (int32_t i = 0; i < g_Players.count; ++i) {
        if (g_Players.players[i].view == v) return &g_Players.players[i];
    }
    return nullptr;
}

int32_t ViewBoundsVisible(const ViewRecord* v, const float box[6]) { return BoxInsidePlanes(v->planes, box); }

void ViewProjectToScreen(const ViewRecord* v, const float point[3], float* x, float* y)
{
    float p[3];
    MatProjectPoint(v->viewProjection, point, p);
    *x = 160.0f + 160.0f * p[0];
    *y = 120.0f - 120.0f * p[1];
}

ViewRecord* ViewResetWobble(ViewRecord* v)
{
    if (v == nullptr) return nullptr;
    v->wobbleAmplitude[0] = 0.2f;
    v->wobbleAmplitude[1] = 0.1f;
    v->wobbleSpeed[0] = MATH_HALF_PI;
    v->wobbleSpeed[1] = 1.3089969f;
    v->wobblePhase[0] = v->wobblePhase[1] = 0.0f;
    return v;
}

float ViewClampFieldOfView(float degrees) { return std::clamp(degrees, 1.0f, 89.0f); }

// ---- Layout ------------------------------------------------------------------------------------
namespace {

// Steps every world quake; one whose three oscillators have all finished goes back to the pool.
void StepQuakes(ViewManager* m)
{
    for (auto* q = static_cast<QuakeSource*>(m->activeQuakes.head); q != nullptr;) {
        auto* next = static_cast<QuakeSource*>(q->links.next);
        int32_t finished = 0;
        StepOscillators(q->axes, &finished);
        if (finished != 0) {
            ListRemove(&m->activeQuakes, q);
            q->radius = 1.0f;
            ListPushTail(&m->freeQuakes, q);
        }
        q = next;
    }
}

// While a saved state is being restored (the game's, or any view's player's) the views take
// their places at once rather than sliding there.
int32_t LayoutSnaps(ViewManager* m)
{
    int32_t snap = GetPendingRestore() != nullptr ? 1 : 0;
    for (auto* v = static_cast<ViewRecord*>(m->usedViews.head); v != nullptr && snap == 0;
         v = static_cast<ViewRecord*>(v->links.next)) {
        const PlayerRecord* p = PlayerByView(v);
        if (p != nullptr && PlayerRestorePending(p) != 0) snap = 1;
    }
    return snap;
}

// Where the view in slot lies (left, top, width, height) with used views on screen: one fills
// the screen, two split it across (or side by side with the two-player split setting), three
// and four take its quarters. Two or more leave a 3-unit band at the bottom.
void LayoutTarget(int32_t used, int32_t slot, float target[4])
{
    const float areaH = used >= 2 ? SPLIT_H : SCREEN_H;
    const float halfW = SCREEN_W / 2.0f;
    const float halfH = areaH / 2.0f;
    const bool splitSideways = g_GameState.settings.viewOption != 0;   // the two-player split
    target[0] = 0.0f;
    target[1] = 0.0f;
    target[2] = SCREEN_W;
    target[3] = SCREEN_H;
    if (used == 2 && !splitSideways) {
        target[1] = slot == 1 ? halfH : 0.0f;
        target[2] = SCREEN_W;
        target[3] = halfH;
    } else if (used == 2) {
        target[0] = slot == 1 ? halfW : 0.0f;
        target[2] = halfW;
        target[3] = areaH;
    } else if (used >= 3) {
        target[0] = (slot & 1) != 0 ? halfW : 0.0f;
        target[1] = slot >= 2 ? halfH : 0.0f;
        target[2] = halfW;
        target[3] = halfH;
    }
}

// Moves each used view's rectangle toward its place, 16 units a call per value; any move
// restarts the layout timer, which ViewsDraw counts down.
void SlideViewsIntoPlace(ViewManager* m, int32_t snap)
{
    const int32_t used = m->usedViews.count;
    int32_t slot = 0;
    for (auto* v = static_cast<ViewRecord*>(m->usedViews.head); v != nullptr;
         v = static_cast<ViewRecord*>(v->links.next), ++slot) {
        float target[4];
        LayoutTarget(used, slot, target);
        int32_t moved = 0;
        moved |= Slide(&v->left, target[0], LAYOUT_STEP, snap);
        moved |= Slide(&v->top, target[1], LAYOUT_STEP, snap);
        moved |= Slide(&v->width, target[2], LAYOUT_STEP, snap);
        moved |= Slide(&v->height, target[3], LAYOUT_STEP, snap);
        if (moved != 0) m->layoutTimer = LAYOUT_TIMER;
    }
}

// Every camera of the frame, the built-in view's first; the visible box is the union of the
// used views' boxes and the fog band the first one's (the built-in view's with none in use).
void ComputeCameras(ViewManager* m)
{
    ViewComputeCamera(m, &m->builtIn);
    bool first = true;
    for (auto* v = static_cast<ViewRecord*>(m->usedViews.head); v != nullptr;
         v = static_cast<ViewRecord*>(v->links.next)) {
        ViewComputeCamera(m, v);
        if (first) {
            std::memcpy(m->visibleBox, v->box, sizeof m->visibleBox);
            m->fogBand = v->fogBand;
            first = false;
        } else {
            UniteBox(m->visibleBox, v->box);
        }
    }
    if (first) {
        std::memcpy(m->visibleBox, m->builtIn.box, sizeof m->visibleBox);
        m->fogBand = m->builtIn.fogBand;
    }
}

// The active box: what is seen, and around each eye a cube of half size the far plane, so
// that objects behind the camera keep ticking.
void GatherActiveBox(ViewManager* m)
{
    std::memcpy(m->activeBox, m->visibleBox, sizeof m->activeBox);
    for (ViewRecord* v = ViewsFirst(m); v != nullptr; v = static_cast<ViewRecord*>(v->links.next)) {
        const float r = v->farPlane;
        const float cube[6] = {v->eye[0] - r, v->eye[1] - r, v->eye[2] - r, v->eye[0] + r, v->eye[1] + r, v->eye[2] + r};
        UniteBox(m->activeBox, cube);
    }
}

} // namespace

// The quakes step before any camera reads them; the rectangles settle before the cameras, whose
// projections take the viewport's aspect; the boxes gather last, from the cameras just placed.
void ViewsLayout(ViewManager* m)
{
    StepQuakes(m);
    m->builtIn.left = 0.0f;
    m->builtIn.top = 0.0f;
    m->builtIn.width = SCREEN_W;
    m->builtIn.height = SCREEN_H;
    SlideViewsIntoPlace(m, LayoutSnaps(m));
    ComputeCameras(m);
    GatherActiveBox(m);
}

// ---- Region sway and fog ------------------------------------------------------------------------
void ViewRegionSway(ViewRecord* v, float angles[3])
{
    const RegionInfo* info = v->region != nullptr ? RegionInfoOf(&g_WorldState, v->region) : nullptr;
    if (info != nullptr && (info->groupFlags & GROUP_SWAY) != 0) {
        EaseToward(&v->swayAmount, 0.5f, 0.2f);
        EaseToward(&v->swayLift, 0.25f, 0.1f);
    } else {
        EaseToward(&v->swayAmount, 0.0f, 0.2f);
        EaseToward(&v->swayLift, 0.0f, 0.1f);
    }
    const float degrees = MATH_PI / 180.0f;
    angles[0] = RandomFloatRange(-v->swayAmount, v->swayAmount) * degrees;   // pitch
    angles[1] = RandomFloat(v->swayLift * 10.24f);                           // lift
    angles[2] = RandomFloatRange(-v->swayAmount, v->swayAmount) * degrees;   // roll
}

namespace {
int32_t s_KeepUnderWaterColour = 0;
}

void PlayerViewTransformPoint(const PlayerRecord* player, const float local[3], float out[3])
{
    if (player->view != nullptr) MatTransformPoint(player->view->cameraMatrix, local, out);
    else MatTransformPoint(player->body.matrix, local, out);
}

void ViewCameraWords(const ViewRecord* v, int32_t out[4])
{
    const float words[4] = {v->yaw, v->inputEye[0], v->inputEye[1], v->inputEye[2]};
    std::memcpy(out, words, sizeof words);
}
void ViewsKeepUnderWaterColour(int32_t keep) { s_KeepUnderWaterColour = keep != 0 ? 1 : 0; }

void ViewRegionFog(ViewManager* m, ViewRecord* v, PlayerRecord* player)
{
    const RegionInfo* info = v->region != nullptr ? RegionInfoOf(&g_WorldState, v->region) : nullptr;
    if (info == nullptr) {
        v->fieldOfView = g_FieldOfView;   // no group: the fog stays, the console's field of view holds
        return;
    }
    if (v == ViewsFirst(m) && g_GameState.currentMode == MODE_GAMEPLAY_WORLD &&
        g_GameState.nextMode == MODE_GAMEPLAY_WORLD && g_GameState.paused == 0) {
        if (CinemaOwnsMusicVolume() == 0) MusicSetVolume(info->musicVolume);
        if (CinemaOwnsMusicTrack() == 0) MusicPlay(info->musicTrack);
    }
    const bool liquid = PlayerInLiquid(player) || s_KeepUnderWaterColour != 0;
    const bool wading = player != nullptr && (player->body.ai.Flags & AI_WADING) != 0;
    uint8_t colour[4];
    float near;
    float far;
    float fov;
    if (liquid) {
        std::memcpy(colour, info->underColour, 4);
        near = static_cast<float>(info->underNear);
        far = info->underFar;
        fov = info->underFieldOfView > 0 ? info->underFieldOfView : g_FieldOfView;
        if (!wading) {
            // Darker with depth: the surface above the eye, in sixteenths per channel.
            const float depth = std::max(0.0f, ObjectLiquidSurfaceForView(v) - v->eye[1]);
            for (int32_t i = 0; i < 3; ++i) colour[i] = static_cast<uint8_t>(std::clamp(colour[i] - depth / 16.0f, 0.0f, 255.0f));
        }
    } else {
        std::memcpy(colour, info->fogColour, 4);
        near = static_cast<float>(info->fogNear);
        far = info->fogFar;
        fov = g_FieldOfView;
        if (player != nullptr && (player->stateFlags & PSTATE_RIDING) != 0 && info->fieldOfView > 0) fov = info->fieldOfView;
    }
    if (!(far > 0.0f) || !std::isfinite(far)) {   // a group without a fog record keeps the defaults
        far = VIEW_DEFAULT_FAR_PLANE;
        near = static_cast<float>(VIEW_DEFAULT_FOG_NEAR);
    }
    if (info->fogRecord != v->fogRecord) {
        ViewsReport("View %d: fog record %d (colour %d %d %d, near %d, far %.0f, blend %d s), music track %d", v->index,
                    info->fogRecord, colour[0], colour[1], colour[2], static_cast<int32_t>(near), static_cast<double>(far),
                    info->fogBlendSeconds, info->musicTrack);
    }
    if (info->fogRecord != v->fogRecord || liquid) {
        std::memcpy(v->fogColourStart, v->fogColour, 4);
        v->fogNearStart = v->fogNear;
        v->farPlaneStart = v->farPlane;
        v->fieldOfViewStart = v->fieldOfView;
        v->fogBlend = liquid || v->fogRecord < 0 ? 1.0f : 0.0f;
        v->fogRecord = info->fogRecord;
    }
    if (info->fogBlendSeconds == 0) {
        v->fogBlend = 1.0f;
    } else {
        v->fogBlend = std::min(1.0f, v->fogBlend + g_FrameTicks / (static_cast<float>(info->fogBlendSeconds) * 15.0f));
    }
    const float t = v->fogBlend;
    const float s = t * t * (3.0f - 2.0f * t);
    for (int32_t i = 0; i < 4; ++i) {
        const float c = v->fogColourStart[i] + (colour[i] - v->fogColourStart[i]) * s;
        v->fogColour[i] = static_cast<uint8_t>(std::clamp(c, 0.0f, 255.0f));
    }
    const float n = v->fogNearStart + (near - static_cast<float>(v->fogNearStart)) * s;
    v->fogNear = static_cast<int32_t>(std::clamp(n, 0.0f, static_cast<float>(VIEW_DEFAULT_FOG_NEAR)));
    v->farPlane = v->farPlaneStart + (far - v->farPlaneStart) * s;
    if (v->zoom != 0.0f) v->farPlane += v->zoom * 1024.0f;
    v->fieldOfView = v->fieldOfViewStart + (fov - v->fieldOfViewStart) * s;
}

// ---- The camera of one view -------------------------------------------------------------------
namespace {

// The camera's turn as the frame uses it, and the lift the region's sway adds to the eye.
struct CameraAngles {
    float yaw;     // with the yaw offset
    float pitch;
    float roll;
    float lift;
};

// The view's orientation from its yaw, pitch and roll: outside a cinema a view with a player
// first takes the region's sway, and its extra rotation (the ground's tilt) turns the camera.
CameraAngles OrientCamera(ViewRecord* v, bool cinema, bool builtIn)
{
    float pitch = v->pitch;
    float yaw = v->yaw + v->yawOffset;
    float roll = v->roll;
    float lift = 0.0f;
    if (!cinema && !builtIn) {
        float sway[3];
        ViewRegionSway(v, sway);
        pitch += sway[0];
        lift = sway[1];
        roll += sway[2];
    }
    const float qRoll[4] = {0.0f, 0.0f, std::sin(roll / 2.0f), std::cos(roll / 2.0f)};
    const float qPitch[4] = {std::sin(pitch / 2.0f), 0.0f, 0.0f, std::cos(pitch / 2.0f)};
    const float qYaw[4] = {0.0f, std::sin(yaw / 2.0f), 0.0f, std::cos(yaw / 2.0f)};
    float pitchYaw[4];
    QuatMultiply(pitchYaw, qPitch, qYaw);
    if (!cinema) {
        QuatMultiply(v->orientationPlain, pitchYaw, v->extraRotation);
    } else {
        std::memcpy(v->orientationPlain, pitchYaw, sizeof pitchYaw);
    }
    QuatMultiply(v->orientation, qRoll, v->orientationPlain);
    return {yaw, pitch, roll, lift};
}

// Adds the shakes the eye feels to offset: the view's own source, then (not for the built-in
// view) the world's quakes. The view's oscillators step after they are read, so a shake armed
// this frame first moves the camera in the next; the quakes step in ViewsLayout, before any
// camera.
void ShakeCamera(ViewManager* m, ViewRecord* v, float offset[3])
{
    AddShake(v->shake, v->shakeSource, v->shakeRadius, v->inputEye, offset);
    StepOscillators(v->shake, nullptr);
    if (v == &m->builtIn) return;
    for (auto* q = static_cast<QuakeSource*>(m->activeQuakes.head); q != nullptr;
         q = static_cast<QuakeSource*>(q->links.next)) {
        AddShake(q->axes, q->position, q->radius, v->inputEye, offset);
    }
}

// The camera matrix, position and angles, the sprites' frames and the eye region's mask; the
// inverse, and the copy turned by pi about y that the world draw loads, come back in
// worldToCamera for the projection.
void PlaceCamera(ViewRecord* v, const CameraAngles& angles, const float offset[3], float worldToCamera[16])
{
    QuatToMatrix(v->orientation, v->cameraMatrix);
    for (int32_t i = 0; i < 3; ++i) {
        v->cameraPosition[i] = v->inputEye[i] + offset[i];
        v->eye[i] = v->cameraPosition[i];
    }
    MatAddTranslation(v->cameraMatrix, v->cameraPosition);
    v->cameraAngles[0] = angles.yaw;
    v->cameraAngles[1] = angles.pitch;
    v->cameraAngles[2] = angles.roll;
    MatInverse(worldToCamera, v->cameraMatrix);
    float turn[16];
    MatRotationY180(turn);
    MatMultiply(v->cameraCopy, worldToCamera, turn);
    QuatToMatrix(v->orientation, v->billboard);
    MatRotationY(v->upright, angles.yaw);
    v->mask = v->region != nullptr ? v->region->visibilityMask : 0xFFFFFFFFu;
}

// The under-water wobble of a first-person camera: the projection's two scales swing with their
// phases, whose amplitudes and speeds ease toward what the player's submersion asks. Any other
// camera keeps scales of 1.
void StepUnderWaterWobble(ViewRecord* v, const PlayerRecord* player, bool cinema)
{
    if (!(player != nullptr && (player->stateFlags & PSTATE_UNDER_WATER) != 0 && v->showsBody == 0 && !cinema)) {
        v->wobbleScale[0] = v->wobbleScale[1] = 1.0f;
        return;
    }
    v->wobbleScale[0] = std::min(1.0f, 0.8f + v->wobbleAmplitude[0] * (std::sin(v->wobblePhase[0]) + 1.0f) * 0.5f);
    v->wobbleScale[1] = std::min(1.0f, 0.9f + v->wobbleAmplitude[1] * (std::sin(v->wobblePhase[1]) + 1.0f) * 0.5f);
    v->wobblePhase[0] += v->wobbleSpeed[0] * g_FrameTicks;
    v->wobblePhase[1] += v->wobbleSpeed[1] * g_FrameTicks;
    const float d = std::clamp(player->submersion * 2.5f, 0.0f, 1.0f);
    const float degree = MATH_PI / 180.0f;
    EaseToward(&v->wobbleAmplitude[0], 0.1f, 0.5f);
    EaseToward(&v->wobbleAmplitude[1], 0.05f, 0.5f);
    EaseToward(&v->wobbleSpeed[0], ((1.0f - d) * 4.0f + d * 6.0f) * degree, 1.0f / 6.0f);
    EaseToward(&v->wobbleSpeed[1], ((1.0f - d) * 2.0f + d * 5.0f) * degree, 1.0f / 6.0f);
}

// The viewport's width over its height; a view not yet laid out takes the screen's.
float ViewAspect(const ViewRecord* v) { return v->height > 0.0f ? v->width / v->height : SCREEN_W / SCREEN_H; }

// The field of view (the cinema's, or the view's eased toward the zoomed one), the projection
// into this buffer's slot, clamped to the display list's fixed-point range, and the view volume
// the frame lists test against.
void ProjectView(ViewRecord* v, bool cinema, const float worldToCamera[16])
{
    float fov = cinema ? CinemaFieldOfView(v) : v->fieldOfView + (v->zoomedFieldOfView - v->fieldOfView) * v->zoom;
    fov = ViewClampFieldOfView(fov);
    if (cinema && CinemaViewDistance() > 0.0f) v->farPlane = CinemaViewDistance();
    const float k = std::tan(fov * MATH_PI / 180.0f) * FOV_FACTOR;
    const float aspect = ViewAspect(v);
    v->projectionFactor[0] = k / v->wobbleScale[0];
    v->projectionFactor[1] = k / aspect / v->wobbleScale[1];
    const float fv = v->projectionFactor[1];
    const float fovy = std::acos(1.0f / std::sqrt(1.0f + fv * fv)) * 180.0f / MATH_PI;
    const float scale = 1.0f - 0.95f * v->zoom;
    float perspective[16];
    MatPerspective(perspective, &v->perspectiveNorm, fovy, v->projectionFactor[0] / fv, VIEW_NEAR_PLANE,
                   std::max(v->farPlane, VIEW_NEAR_PLANE + 1.0f), scale);
    float* slot = v->projections[g_FrameParity & 1];
    MatMultiply4x4(slot, worldToCamera, perspective);
    MatClampToShort(slot);
    MatCopy(v->viewProjection, slot);
    BuildViewVolume(v, perspective, scale);
}

// The first-person weapon's projection: fixed, whatever the zoom and wobble, so the weapon keeps
// its size as the view zooms.
void ProjectWeapon(ViewRecord* v)
{
    uint16_t norm = 0;
    MatPerspective(v->weaponProjection, &norm, VIEW_DEFAULT_FIELD_OF_VIEW, ViewAspect(v), VIEW_NEAR_PLANE, 1024.0f,
                   1.0f);
    MatCopy(v->hudMatrices[g_FrameParity & 1], v->weaponProjection);
}

} // namespace

// The fog comes first: it sets the field of view and far plane the projection uses. A playing
// cinema then overrides the camera input before anything reads it.
void ViewComputeCamera(ViewManager* m, ViewRecord* v)
{
    const bool builtIn = v == &m->builtIn;
    PlayerRecord* player = builtIn ? nullptr : PlayerByView(v);
    v->clock += g_FrameTicks;
    ViewRegionFog(m, v, player);
    const bool cinema = CinemaCameraActive() != 0;
    if (cinema) CinemaApplyCamera(v);

    const CameraAngles angles = OrientCamera(v, cinema, builtIn);
    float offset[3] = {0.0f, angles.lift, 0.0f};
    if (!cinema) ShakeCamera(m, v, offset);
    float worldToCamera[16];
    PlaceCamera(v, angles, offset, worldToCamera);
    StepUnderWaterWobble(v, player, cinema);
    ProjectView(v, cinema, worldToCamera);
    ProjectWeapon(v);
    // Last: the layers' heights follow the camera position placed above.
    ViewUpdateSkyLayers(v);
}

// ---- Display-list commands ----------------------------------------------------------------------
void ViewEmitViewport(ViewRecord* v)
{
    v->frameZoom[0] = v->viewportZoom[0];
    v->frameZoom[1] = v->viewportZoom[1];
    const int32_t parity = g_FrameParity & 1;
    DlEmit(DL_LOAD_PROJECTION, Addr32(v->projections[parity]));
    const float w = v->width * v->frameZoom[0];
    const float h = v->height * v->frameZoom[1];
    ViewportWords& words = v->viewports[parity];
    words.scale[0] = static_cast<int16_t>(w * 2.0f);
    words.scale[1] = static_cast<int16_t>(h * 2.0f);
    words.scale[2] = 1023;
    words.scale[3] = 0;
    words.translation[0] = static_cast<int16_t>((w / 2.0f + v->left) * 4.0f);
    words.translation[1] = static_cast<int16_t>((h / 2.0f + v->top) * 4.0f);
    words.translation[2] = 0;
    words.translation[3] = 0;
    DlEmit(W0_VIEWPORT, Addr32(&words));
    // Scissor: the viewport clamped to the screen, in quarter units, the lower right inclusive.
    const auto quarter = [](float value, float limit) {
        return static_cast<uint32_t>(std::clamp(value, 0.0f, limit) * 4.0f) & 0xFFF;
    };
    const uint32_t x0 = quarter(v->left, SCREEN_W - 1.0f);
    const uint32_t y0 = quarter(v->top, SCREEN_H - 1.0f);
    const uint32_t x1 = quarter(v->left + v->width - 1.0f, SCREEN_W - 1.0f);
    const uint32_t y1 = quarter(v->top + v->height - 1.0f, SCREEN_H - 1.0f);
    DlEmit((y0 << 12 | x0) << 8 | 0xED, (y1 << 12 | x1) << 8);
    uint32_t fog = static_cast<uint32_t>(v->fogColour[0] & 0xF8) | static_cast<uint32_t>(v->fogColour[1] & 0xF8) << 8 |
                   static_cast<uint32_t>(v->fogColour[2] & 0xF8) << 16 | 0xFF000000u;
    if ((Cheats() & CHEAT_BLACKOUT) != 0) fog = 0xFF000000u;
    if (CinemaCameraActive() != 0 && CinemaFogColour() != CINEMA_NO_FOG_COLOUR) {
        const uint32_t c = CinemaFogColour();
        fog = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16 | 0xFF000000u;
    }
    DlEmit(0xF8, fog);
    ForgetRenderState();
}

void ViewLoadHudMatrix(ViewRecord* v)
{
    DlEmit(DL_LOAD_PROJECTION, Addr32(v->hudMatrices[g_FrameParity & 1]));
}

// ---- Drawing ------------------------------------------------------------------------------------
void ViewStepFlash(ViewRecord* v)
{
    // A state whose time is up hands over at once, so a flash with no fade-in and no hold starts
    // fading out in its first frame.
    const float maximum = v->flashMaximum;
    for (bool moved = true; moved;) {
        moved = false;
        if (v->flashState == 1) {
            if (v->flashTimer < v->flashIn) {
                v->flashAlpha = static_cast<uint8_t>(v->flashTimer / (v->flashIn + 1.0f) * maximum);
            } else {
                v->flashState = 2;
                v->flashTimer = 0.0f;
                moved = true;
            }
        } else if (v->flashState == 2) {
            if (v->flashTimer < v->flashHold) {
                v->flashAlpha = v->flashMaximum;
            } else {
                v->flashState = 3;
                v->flashTimer = 0.0f;
                moved = true;
            }
        } else if (v->flashState == 3) {
            if (v->flashTimer < v->flashOut) {
                v->flashAlpha = static_cast<uint8_t>(maximum - maximum * v->flashTimer / (v->flashOut + 1.0f));
            } else {
                v->flashState = 0;
                v->flashAlpha = 0;
            }
        }
    }
    v->flashTimer += g_FrameTicks;
}

void ViewDrawWorld(ViewManager* /*m*/, ViewRecord* v, WorldState* world)
{
    const bool cinema = CinemaCameraActive() != 0;
    // The point lights of this view (muzzle flashes, particle lights) light what follows.
    EmitDynamicLights(&g_LightPool, v->cameraCopy);
    WorldDrawStaticScenery(world, v);
    if (!cinema) PlayersPoseForView(&g_Players, v);
    if (IsGameplay()) PlayersDrawBodies(&g_Players, v);
    WorldDrawActors(world, v);
    DrawDecals(&g_RenderEffects);
    if (!cinema) DrawSimpleInstances(&world->simples, v);
    WorldDrawSortedObjects(world, v);
    ViewDrawSkyLayers(v);
    WorldDrawParticles(world, v);
    DrawTrails(&g_RenderEffects, v->cameraMatrix);
    ViewDrawFlares(v);
    // The weapon belongs to play: a menu page over the view (its own or a global one) hides it.
    const bool pageOpen = v->pages.header.count != 0 || g_MenuPages.header.count != 0;
    if (IsGameplay() && !cinema && !pageOpen) PlayersDrawWeapons(&g_Players, v);
    // Pen and ink: a white fill in the cheat's render mode keeps only the outlines of what the
    // view drew.
    if ((Cheats() & CHEAT_PEN_AND_INK) != 0) {
        Begin2DDrawing();
        SetRenderMode(PEN_AND_INK_PRESET);
        FillRect(static_cast<int32_t>(v->left), static_cast<int32_t>(v->top), static_cast<int32_t>(v->left + v->width),
                 static_cast<int32_t>(v->top + v->height), 255, 255, 255, 255);
    }
}

void ViewDrawEffects(ViewManager* m, ViewRecord* v)
{
    PlayerRecord* player = v == &m->builtIn ? nullptr : PlayerByView(v);
    if (BodyInLiquid(player)) {
        int32_t c[3] = {v->fogColour[0] & 0xE0, v->fogColour[1] & 0xE0, v->fogColour[2] & 0xE0};
        if ((Cheats() & CHEAT_BLACKOUT) != 0) {
            for (int32_t& x : c) x /= 8;
        }
        EmitFill(v, c[0], c[1], c[2], v->fogColour[3]);
    }
    if (v->flashState != 0) {
        ViewStepFlash(v);
        EmitFill(v, v->flashColour[0], v->flashColour[1], v->flashColour[2], v->flashAlpha);
    }
    if (v->tintFade < v->tintAlpha) {
        v->tintAlpha = std::max(0.0f, v->tintAlpha - v->tintFade * g_FrameTicks);
    } else {
        v->tintAlpha = 0.0f;
    }
    if (v->tintAlpha > 0.0f) EmitFill(v, 255, 0, 0, static_cast<int32_t>(v->tintAlpha));
    if (IsGameplay() && CinemaCameraActive() == 0) PlayersDrawHuds(&g_Players, v);
    CinemaDrawOverlay(v);
}

void ViewsDraw(ViewManager* m, WorldState* world)
{
    std::memset(m->builtIn.fogColour, 0, sizeof m->builtIn.fogColour);
    if (m->camerasBlock != nullptr) CachePinForFrame(m->camerasBlock);
    if (m->textsBlock != nullptr) CachePinForFrame(m->textsBlock);
    if (g_GameState.paused != 0 || m->usedViews.count == 3) {
        m->layoutTimer = LAYOUT_TIMER - g_FrameTicks;
    } else {
        m->layoutTimer = std::max(0.0f, m->layoutTimer - g_FrameTicks);
    }
    for (auto* v = static_cast<ViewRecord*>(m->usedViews.head); v != nullptr;
         v = static_cast<ViewRecord*>(v->links.next)) {
        ViewEmitViewport(v);
        // The save pages hide the world while they read or write a note.
        if (world != nullptr && g_SaveFlow.worldHidden == 0) ViewDrawWorld(m, v, world);
        ViewDrawEffects(m, v);
        if (CinemaCameraActive() != 0) {
            ViewDrawSubtitles(m, v);
        } else {
            ViewDrawMessages(m, v);
        }
        MenuUpdateAll(&v->pages);
        MenuDrawAll(&v->pages);
    }
    ViewRecord* b = &m->builtIn;
    ViewEmitViewport(b);
    if (m->usedViews.count == 0) ViewDrawEffects(m, b);
    if (CinemaCameraActive() != 0) {
        ViewDrawSubtitles(m, b);
    } else {
        ViewDrawMessages(m, b);
    }
    if (g_GameState.settings.splitScreen != 0 && m->usedViews.head != nullptr) {
        ViewDrawClock(static_cast<ViewRecord*>(m->usedViews.head));
    }
    MenuUpdateAll(&g_MenuPages);
    MenuDrawAll(&g_MenuPages);
}
