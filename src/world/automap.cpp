// automap.cpp -- the single-player map: the seen-marking fill around the players, the open and
// close states with panning, and the display list of outlines, chevron and compass.
#include "world/automap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/addr32.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "pads/pads.h"
#include "world/world.h"
#include "world/worldhooks.h"

AutomapState g_Automap;
AutomapVertexSet g_AutomapVertices[2];

namespace {

constexpr float OPEN_TICKS = 7.5f;
constexpr float CLOSE_TICKS = 3.75f;
constexpr float PAN_RATE = 153.6f;
constexpr float CENTRE_LIMIT = 32000.0f;
constexpr int32_t MAP_COLOURS = 11;

float s_Projection[2][16];
bool s_Shortcuts = true;

// The fill's explicit stack (the region graph may be large; no recursion).
std::vector<CollisionRegion*>& FillStack()
{
    static std::vector<CollisionRegion*> stack;
    return stack;
}

void SetColour(DisplayVertex* v, uint8_t r, uint8_t g, uint8_t b)
{
    v->r = r;
    v->g = g;
    v->b = b;
    v->a = 255;
}

bool CornersBeyondReach(const CollisionRegion* r, float x, float z)
{
    for (const CollisionVertex* v : r->vertex) {
        const float dx = v->x - x;
        const float dz = v->z - z;
        if (dx * dx + dz * dz < AUTOMAP_REACH_SQUARED) return false;
    }
    return true;
}

const RegionInfo* InfoOf(const CollisionRegion* r)
{
    const CollisionMesh& mesh = g_WorldContext.mesh;
    return mesh.infos && r->group < mesh.infoCount ? &mesh.infos[r->group] : nullptr;
}

int32_t Outcode(float x, float z, const float rect[4])
{
    int32_t code = 0;
    if (x < rect[0]) code |= 1;
    if (x >= rect[2]) code |= 4;
    if (z < rect[1]) code |= 8;
    if (z >= rect[3]) code |= 2;
    return code;
}

int16_t Trunc16(float v)
{
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

// The colour of an edge from its start corner's floor height against the player's.
void EdgeColour(const CollisionVertex* corner, const RegionInfo* info, float playerY, float fraction, uint8_t out[4])
{
    const int32_t d = static_cast<int32_t>((corner->floorY - playerY) / 10.24f * 4.0f);
    const int32_t B = std::clamp(200 + d, 150, 255);
    int32_t A = 255;
    if (d < -50) A = 205 + d;
    if (d >= 51) A = 305 - d;
    A = std::max(A, 75);
    int32_t colour = info ? info->bytes90[2] : 0;
    if (colour >= MAP_COLOURS) colour = MAP_COLOURS - 1;
    static const uint8_t kTable[MAP_COLOURS][3] = {
        {4, 4, 4}, {0, 4, 0}, {0, 0, 4}, {4, 0, 0}, {4, 0, 2}, {4, 0, 4},
        {2, 1, 0}, {0, 4, 4}, {4, 4, 0}, {4, 2, 0}, {0, 0, 0},
    };
    // 4: B, 2: B / 2, 1: B / 4.
    for (int32_t c = 0; c < 3; ++c) {
        const uint8_t k = kTable[colour][c];
        out[c] = static_cast<uint8_t>(k == 4 ? B : (k == 2 ? B / 2 : (k == 1 ? B / 4 : 0)));
    }
    out[3] = static_cast<uint8_t>(static_cast<float>(A) * fraction);
}

// ---- What the map remembers of the published mesh ------------------------------------------------
// The draw walks, per cluster, only the regions that have an edge it may draw (an open edge or a
// border toward a higher group), and skips clusters where no such region has been seen. Both are
// facts of the mesh and of the seen flags, which only the level load (a new mesh) and the reveal
// set; the reveal keeps the per-cluster summary up to date.
struct MapTables {
    bool built = false;
    uint32_t serial = 0;
    const CollisionRegion* regions = nullptr;   // the mesh they were built for
    int32_t regionCount = 0;
    int32_t clusterCount = 0;
    std::vector<int32_t> clusterOf;      // per region; -1 outside every cluster
    std::vector<int32_t> clusterFirst;   // per cluster, its first entry in outlined (one more entry closes the last)
    std::vector<int32_t> outlined;       // region index << 3 | the edges it may draw (bit e: edge e)
    std::vector<uint8_t> clusterSeen;    // a region of outlined in the cluster has flag 0x0400
};

MapTables& Tables()
{
    static MapTables tables;
    return tables;
}

MapTables& CurrentTables()
{
    MapTables& t = Tables();
    const uint32_t serial = CollisionMeshSerial();
    const CollisionMesh& mesh = g_WorldContext.mesh;
    if (t.built && t.serial == serial && t.regions == mesh.regions && t.regionCount == mesh.regionCount &&
        t.clusterCount == mesh.clusterCount)
        return t;
    t.built = true;
    t.serial = serial;
    t.regions = mesh.regions;
    t.regionCount = mesh.regionCount;
    t.clusterCount = mesh.clusterCount;
    t.clusterOf.assign(static_cast<size_t>(std::max(mesh.regionCount, 0)), -1);
    t.clusterFirst.assign(static_cast<size_t>(std::max(mesh.clusterCount, 0)) + 1, 0);
    t.outlined.clear();
    t.clusterSeen.assign(static_cast<size_t>(std::max(mesh.clusterCount, 0)), 0);
    int32_t first = 0;
    for (int32_t ci = 0; ci < mesh.clusterCount; ++ci) {
        t.clusterFirst[static_cast<size_t>(ci)] = static_cast<int32_t>(t.outlined.size());
        const int32_t end = std::min(mesh.regionCount, first + std::max(mesh.clusters[ci].count, 0));
        for (int32_t ri = first; ri < end; ++ri) {
            t.clusterOf[static_cast<size_t>(ri)] = ci;
            const CollisionRegion* r = &mesh.regions[ri];
            if (!RegionIsValid(r)) continue;
            int32_t edges = 0;
            for (int32_t e = 0; e < 3; ++e) {
                const CollisionRegion* n = r->neighbour[e];
                if (!n || r->group < n->group) edges |= 1 << e;
            }
            if (edges == 0) continue;
            t.outlined.push_back(ri << 3 | edges);
            if (r->flags & REGION_AUTOMAP_SEEN) t.clusterSeen[static_cast<size_t>(ci)] = 1;
        }
        first = end;
    }
    t.clusterFirst[static_cast<size_t>(std::max(mesh.clusterCount, 0))] = static_cast<int32_t>(t.outlined.size());
    return t;
}

// The reveal has just set flag 0x0400 on region index i.
void NoteSeen(MapTables& t, int32_t i)
{
    if (i < 0 || static_cast<size_t>(i) >= t.clusterOf.size()) return;
    const int32_t ci = t.clusterOf[static_cast<size_t>(i)];
    if (ci >= 0) t.clusterSeen[static_cast<size_t>(ci)] = 1;
}

// ---- The reveal's memory ---------------------------------------------------------------------------
// The fill from a place P0 marks a set F of regions, all seen afterwards. From another place P
// (or another start region inside F) with the doors as they were, the fill can only leave F through
// a region of F that did not spread from P0 but spreads from P (its ring), or through a closed door
// beside F that has opened since: while neither happens, the fill from P stays inside F, whose
// regions are all seen already, and would change nothing. Where ring regions spread from P, the
// fill goes on from them only through regions outside F that spread from P: when all it can reach
// there is seen, it still changes nothing. Seen flags are only cleared by a new mesh.
// One memory per player place (the players manager reveals around every active player).
constexpr int32_t REVEAL_MEMOS = 4;

struct RevealMemo {
    bool valid = false;
    uint32_t serial = 0;
    const CollisionRegion* regions = nullptr;   // the mesh it was filled on
    uint32_t generation = 0;
    float x = 0.0f, z = 0.0f;
    std::vector<uint32_t> filled;            // per region: generation when in F
    std::vector<CollisionRegion*> ring;      // regions of F that did not spread
    std::vector<CollisionRegion*> doors;     // closed doors beside spreading regions of F
    uint32_t lastUse = 0;
};

struct RevealMemos {
    RevealMemo slot[REVEAL_MEMOS];
    uint32_t clock = 0;
};

RevealMemos& Memos()
{
    static RevealMemos memos;
    return memos;
}

bool DoorIsOpen(const CollisionRegion* n)
{
    return (n->flags & REGION_SWITCHABLE) == 0 || (n->flags & REGION_OPEN) != 0;
}

// Regions looked at by one MemoCovers beyond its set (a walk that goes further fills again).
constexpr int32_t BEYOND_LIMIT = 256;

struct BeyondWalk {
    std::vector<uint32_t> visited;          // per region: the walk's generation
    uint32_t generation = 0;
    std::vector<CollisionRegion*> stack;
};

BeyondWalk& Beyond()
{
    static BeyondWalk walk;
    return walk;
}

// True when the fill from (x, z) at region index start would mark nothing new. Ring regions that
// spread from (x, z) lead the fill out of the set: the walk beyond follows them (as the fill
// would) and answers true only when everything it can reach out there is seen already.
bool MemoCovers(const RevealMemo& m, uint32_t serial, int32_t start, float x, float z)
{
    if (!m.valid || m.serial != serial || m.regions != g_WorldContext.mesh.regions || start < 0 ||
        static_cast<size_t>(start) >= m.filled.size() || m.filled[static_cast<size_t>(start)] != m.generation)
        return false;
    for (const CollisionRegion* door : m.doors) {
        if (DoorIsOpen(door)) return false;
    }
    if (x == m.x && z == m.z) return true;
    BeyondWalk& walk = Beyond();
    bool started = false;
    int32_t looked = 0;
    for (CollisionRegion* r : m.ring) {
        if (CornersBeyondReach(r, x, z)) continue;
        if (!started) {
            started = true;
            if (walk.visited.size() != m.filled.size() || ++walk.generation == 0) {
                walk.visited.assign(m.filled.size(), 0);
                walk.generation = 1;
            }
            walk.stack.clear();
        }
        walk.stack.push_back(r);
        while (!walk.stack.empty()) {
            CollisionRegion* from = walk.stack.back();
            walk.stack.pop_back();
            for (CollisionRegion* n : from->neighbour) {
                if (!n || !RegionIsValid(n) || !DoorIsOpen(n)) continue;
                const int32_t i = RegionIndexOf(&g_WorldState, n);
                if (i < 0 || m.filled[static_cast<size_t>(i)] == m.generation ||
                    walk.visited[static_cast<size_t>(i)] == walk.generation)
                    continue;
                walk.visited[static_cast<size_t>(i)] = walk.generation;
                if (!(n->flags & REGION_AUTOMAP_SEEN) || ++looked > BEYOND_LIMIT) return false;
                if (!CornersBeyondReach(n, x, z)) walk.stack.push_back(n);
            }
        }
    }
    return true;
}

// The seen-marking fill from region around (x, z): marks every region it enters seen (the level's
// automap bit written when newly seen) and leaves the visit marks set for AutomapClearMarks. With a
// memo it also records the set it filled, its ring and the closed doors beside it.
void RevealFill(CollisionRegion* region, float x, float z, RevealMemo* memo)
{
    WorldState* w = &g_WorldState;
    MapTables& tables = CurrentTables();
    std::vector<CollisionRegion*>& stack = FillStack();
    stack.clear();
    if (!RegionIsValid(region) || (region->flags & REGION_SEARCH_MARK)) return;
    if (memo) {
        const CollisionMesh& mesh = g_WorldContext.mesh;
        memo->valid = true;
        memo->serial = CollisionMeshSerial();
        memo->regions = mesh.regions;
        if (memo->filled.size() != static_cast<size_t>(std::max(mesh.regionCount, 0)) || ++memo->generation == 0) {
            memo->filled.assign(static_cast<size_t>(std::max(mesh.regionCount, 0)), 0);
            memo->generation = 1;
        }
        memo->x = x;
        memo->z = z;
        memo->ring.clear();
        memo->doors.clear();
    }
    region->flags |= REGION_SEARCH_MARK;
    stack.push_back(region);
    while (!stack.empty()) {
        CollisionRegion* r = stack.back();
        stack.pop_back();
        const int32_t index = memo || !(r->flags & REGION_AUTOMAP_SEEN) ? RegionIndexOf(w, r) : -1;
        if (!(r->flags & REGION_AUTOMAP_SEEN)) {
            SetAutomapBit(w, index, 1);
            NoteSeen(tables, index);
        }
        r->flags |= REGION_AUTOMAP_SEEN;
        if (memo && index >= 0) memo->filled[static_cast<size_t>(index)] = memo->generation;
        if (CornersBeyondReach(r, x, z)) {
            if (memo) memo->ring.push_back(r);
            continue;
        }
        for (CollisionRegion* n : r->neighbour) {
            if (!n || (n->flags & REGION_SEARCH_MARK) || !RegionIsValid(n)) continue;
            if (!DoorIsOpen(n)) {
                if (memo) memo->doors.push_back(n);
                continue;
            }
            n->flags |= REGION_SEARCH_MARK;
            stack.push_back(n);
        }
    }
}

// Exact: the straightforward test of one edge against the quad, its winding sign worked out once.
int32_t SegmentOutsideQuadSigned(const float quad[4][2], float sign, const float p[2], const float q[2])
{
    for (int32_t i = 0; i < 4; ++i) {
        const float* a = quad[i];
        const float* b = quad[(i + 1) % 4];
        const float ex = b[0] - a[0];
        const float ez = b[1] - a[1];
        const float sp = (ex * (p[1] - a[1]) - ez * (p[0] - a[0])) * sign;
        const float sq = (ex * (q[1] - a[1]) - ez * (q[0] - a[0])) * sign;
        if (sp < 0.0f && sq < 0.0f) return 0;
    }
    return 1;
}

float QuadSign(const float quad[4][2])
{
    float area = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        const float* a = quad[i];
        const float* b = quad[(i + 1) % 4];
        area += a[0] * b[1] - b[0] * a[1];
    }
    return area >= 0.0f ? 1.0f : -1.0f;
}

} // namespace

// ---- State ------------------------------------------------------------------------------------
void AutomapInitBuffers(AutomapState* state)
{
    if (state) *state = AutomapState{};
    for (AutomapVertexSet& set : g_AutomapVertices) {
        for (DisplayVertex& v : set.lines) SetColour(&v, 0, 200, 0);
        for (DisplayVertex& v : set.chevron) SetColour(&v, 200, 200, 0);
        for (DisplayVertex& v : set.compass) SetColour(&v, 200, 0, 200);
    }
}

namespace {

// Where the map's player stands and faces.
void PlaceMapPlayer(AutomapState* state, CollisionRegion* region, float yaw, float x, float y, float z)
{
    state->region = region;
    state->yaw = yaw;
    state->x = x;
    state->y = y;
    state->z = z;
}

} // namespace

void AutomapInit(AutomapState* state, CollisionRegion* region, float yaw, float x, float y, float z)
{
    if (!state) return;
    *state = AutomapState{};
    PlaceMapPlayer(state, region, yaw, x, y, z);
}

void AutomapTrackPlayer(AutomapState* state, CollisionRegion* region, float yaw, float x, float y, float z)
{
    if (!state) return;
    PlaceMapPlayer(state, region, yaw, x, y, z);
    AutomapReveal(state);
}

void AutomapUseShortcuts(int32_t on)
{
    s_Shortcuts = on != 0;
    for (RevealMemo& m : Memos().slot) m.valid = false;
}

void AutomapReveal(AutomapState* state)
{
    if (!s_Shortcuts) {
        AutomapRevealFrom(state, state->region);
        AutomapClearMarks(state->region);
        return;
    }
    // The fill runs only when it could mark something new (see RevealMemo); its result is the
    // same as the plain fill's every frame.
    RevealMemos& memos = Memos();
    const uint32_t serial = CollisionMeshSerial();
    const int32_t start = RegionIndexOf(&g_WorldState, state->region);
    ++memos.clock;
    RevealMemo* oldest = &memos.slot[0];
    RevealMemo* outgrown = nullptr;   // held the start region but no longer covers the place
    for (RevealMemo& m : memos.slot) {
        if (MemoCovers(m, serial, start, state->x, state->z)) {
            m.lastUse = memos.clock;
            return;
        }
        if (!outgrown && m.valid && start >= 0 && static_cast<size_t>(start) < m.filled.size() &&
            m.filled[static_cast<size_t>(start)] == m.generation)
            outgrown = &m;
        if (m.lastUse < oldest->lastUse) oldest = &m;
    }
    RevealMemo* slot = outgrown ? outgrown : oldest;
    slot->lastUse = memos.clock;
    slot->valid = false;
    RevealFill(state->region, state->x, state->z, slot);
    AutomapClearMarks(state->region);
}

void AutomapRevealFrom(AutomapState* state, CollisionRegion* region)
{
    RevealFill(region, state->x, state->z, nullptr);
}

void AutomapClearMarks(CollisionRegion* region)
{
    std::vector<CollisionRegion*>& stack = FillStack();
    stack.clear();
    if (!region || !(region->flags & REGION_SEARCH_MARK)) return;
    region->flags &= static_cast<uint16_t>(~REGION_SEARCH_MARK);
    stack.push_back(region);
    while (!stack.empty()) {
        CollisionRegion* r = stack.back();
        stack.pop_back();
        for (CollisionRegion* n : r->neighbour) {
            if (!n || !(n->flags & REGION_SEARCH_MARK)) continue;
            n->flags &= static_cast<uint16_t>(~REGION_SEARCH_MARK);
            stack.push_back(n);
        }
    }
}

void AutomapUpdate(AutomapState* state)
{
    if (!state || *g_WorldHooks.splitScreen != 0 || g_NetSessionOpen != 0) return;
    PlayerRecord* player = g_WorldHooks.playerCount() > 0 ? g_WorldHooks.firstPlayer() : nullptr;
    if (!player) return;
    const PlayerParts p = g_WorldHooks.playerParts(player);
    PadRecord* pad = p.pad;
    const bool pressed = (p.pressed & AUTOMAP_BUTTON) != 0;
    const bool held = (p.held & AUTOMAP_BUTTON) != 0;
    const bool panSwitch = pad && pad->ext.mapScrollActive != 0;
    const bool blocked = *p.flagWord != 0;

    // The request: a press (or the pad's map scrolling) asks for the map while no menu is open and
    // nothing blocks it; letting go keeps it up until the next press, which puts it away and stops
    // the scrolling.
    if (state->request == 0) {
        const bool menuOpen = p.view && g_WorldHooks.viewMenusOpen(p.view) != 0;
        if (!menuOpen && !blocked && (pressed || panSwitch)) state->request = 1;
    } else if (blocked) {
        state->request = 0;
    } else if (state->request == 1) {
        if (pressed || !held) state->request = 2;
    } else if (state->request == 2 && pressed) {
        state->request = 0;
        if (pad) {
            pad->ext.mapScrollBits = 0;
            pad->ext.mapScrollActive = 0;
        }
    }
    // The map opens only in play and unpaused; without a request it closes.
    if (state->request != 0 && g_WorldHooks.gameplayMode() && !*g_WorldHooks.paused) {
        if (state->state != 1 && state->state != 2) {
            if (state->state == 0) WorldReport("Automap opened at frame %u", g_FrameCounter);
            state->state = 1;
        }
    } else if (state->state != 0) {
        state->state = 3;
    }
    // The pad's scroll bits move the pan's target (all clear: back to the player); the pan eases
    // toward it.
    if (state->state != 0 && pad && pad->ext.mapScrollActive) {
        const uint32_t bits = pad->ext.mapScrollBits;
        const float step = PAN_RATE * g_FrameTicks;
        if (bits & 1) state->panTargetZ += step;
        if (bits & 2) state->panTargetZ -= step;
        if (bits & 4) state->panTargetX -= step;
        if (bits & 8) state->panTargetX += step;
        if ((bits & 0xF) == 0) state->panTargetX = state->panTargetY = state->panTargetZ = 0.0f;
    }
    if (state->state != 0) {
        EaseToward(&state->panX, state->panTargetX, 1.0f / 3.0f);
        EaseToward(&state->panZ, state->panTargetZ, 0.25f);
    }
    // The opening and closing run over a fixed number of ticks; once closed the pan is forgotten.
    if (state->state == 1) {
        state->openFraction += g_FrameTicks / OPEN_TICKS;
        if (state->openFraction >= 1.0f) {
            state->openFraction = 1.0f;
            state->state = 2;
        }
    } else if (state->state == 3) {
        state->openFraction -= g_FrameTicks / CLOSE_TICKS;
        if (state->openFraction <= 0.0f) {
            state->openFraction = 0.0f;
            state->state = 0;
            WorldReport("Automap closed at frame %u", g_FrameCounter);
            state->panX = state->panY = state->panZ = 0.0f;
            state->panTargetX = state->panTargetY = state->panTargetZ = 0.0f;
        }
    }
}

int32_t AutomapIsOpen(const AutomapState* state)
{
    return state && state->state != 0 ? 1 : 0;
}

int32_t AutomapIsVisible(AutomapState* state)
{
    return state && state->state != 0 && g_GameDataReady.load() != 0 && CinemaCameraActive() == 0 &&
                   *g_WorldHooks.nextMode != 1
               ? 1
               : 0;
}

int32_t SegmentOutsideQuad(const float quad[4][2], const float p[2], const float q[2])
{
    // The quad's winding decides which side is outside.
    return SegmentOutsideQuadSigned(quad, QuadSign(quad), p, q);
}

// ---- Drawing ----------------------------------------------------------------------------------
namespace {

// The render state of the map's pass: the set-up lists, the whole screen as the scissor and the
// viewport (one word set per display-list buffer, as the list on screen still reads the other),
// the line modes, a clip ratio of 6 and the orthographic projection.
void EmitMapRenderState(int32_t buffer, const float* projection)
{
    DlEmit(0x060000BC, 0);
    DlEmit(DL_CALL, Addr32(SetupListA()));
    DlEmit(DL_CALL, Addr32(SetupListB()));
    const uint32_t sx = static_cast<uint32_t>((g_ScreenWidth - 1) * 4) & 0xFFF;
    const uint32_t sy = static_cast<uint32_t>((g_ScreenHeight - 1) * 4) & 0xFFF;
    DlEmit(0x000000ED, (sy << 12 | sx) << 8);
    DlEmit(0x000000FF, 0);
    // The console's viewport words of each display-list buffer, in quarter units.
    struct MapViewportWords {
        int16_t scale[4];
        int16_t translation[4];
    };
    static MapViewportWords viewports[2];
    const int16_t w2 = static_cast<int16_t>(2 * g_ScreenWidth);
    const int16_t h2 = static_cast<int16_t>(2 * g_ScreenHeight);
    viewports[buffer] = MapViewportWords{{w2, h2, 1023, 0}, {w2, h2, 0, 0}};
    DlEmit(0x00108003, Addr32(&viewports[buffer]));
    DlEmit(DL_PIPE_SYNC, 0);
    DlEmit(0x021400BA, 0);
    DlEmit(0x1D0300B9, 0x00507048);
    DlEmit(DL_MODE_WORD, 28);
    DlEmit(0x000000B6, 0xFFFFFFFF);
    DlEmit(0x000000B7, 0x204);
    DlEmit(0x000000BB, 0);
    DlEmit(0x040004BC, 6);
    DlEmit(0x04000CBC, 6);
    DlEmit(0x040014BC, 65530);
    DlEmit(0x04001CBC, 65530);
    DlEmit(0x00400301, Addr32(projection));
    ForgetRenderState();
}

// The map matrix: the map centre (the player's place moved by the pan, kept within the map's
// limit) at the middle of the screen, a little above it, at a tenth of the world's size.
void PlaceMapMatrix(const AutomapState* state, float s, float c, float W, float H, float out[16])
{
    const float cx = std::clamp(state->x + s * state->panZ - c * state->panX, -CENTRE_LIMIT, CENTRE_LIMIT);
    const float cz = std::clamp(state->z + c * state->panZ + s * state->panX, -CENTRE_LIMIT, CENTRE_LIMIT);
    float a[16], b[16], t[16], u[16];
    MatTranslation(a, -cx, -cz, 0.0f);
    MatScale(b, 0.1f, 0.1f, 1.0f);
    MatMultiply(t, a, b);
    // Turned by the yaw, so the player's heading (world (-sin yaw, -cos yaw)) points up the
    // screen (y runs down) under the chevron, and the compass needle, which points to world -z,
    // agrees with the outlines.
    MatRotationZ(a, state->yaw);
    MatMultiply(u, t, a);
    MatTranslation(b, W / 2.0f, H / 2.0f - 16.0f, 0.0f);
    MatMultiply(out, u, b);
}

// The screen's corners on the map (x, z), and their bounding rectangle: min x, min z, max x, max z.
void ScreenOnMap(const float mapMatrix[16], float W, float H, float quad[4][2], float rect[4])
{
    float inverse[16];
    MatInverse(inverse, mapMatrix);
    const float corners[4][3] = {{0, 0, 0}, {W, 0, 0}, {W, H, 0}, {0, H, 0}};
    rect[0] = rect[1] = 1e30f;
    rect[2] = rect[3] = -1e30f;
    for (int32_t i = 0; i < 4; ++i) {
        float p[3];
        MatTransformPoint(inverse, corners[i], p);
        quad[i][0] = p[0];
        quad[i][1] = p[1];
        rect[0] = std::min(rect[0], p[0]);
        rect[1] = std::min(rect[1], p[1]);
        rect[2] = std::max(rect[2], p[0]);
        rect[3] = std::max(rect[3], p[1]);
    }
}

// What the outline pass works with: the screen on the map, the cheat that shows every region,
// the player's height and the opening's fraction that colour the edges, and whether the line
// vertices ran out.
struct OutlinePass {
    AutomapVertexSet& set;
    const float (*quad)[2];           // the four corners
    const float* rect;
    float sign;
    bool showAll;
    float playerY;
    float fraction;
    bool full;
};

int16_t AppendLineVertex(AutomapVertexSet& set, const CollisionVertex* v, const uint8_t colour[4])
{
    DisplayVertex& d = set.lines[set.lineCount];
    d = DisplayVertex{};
    d.x = Trunc16(v->x);
    d.y = Trunc16(v->z);
    d.z = 0;
    d.r = colour[0];
    d.g = colour[1];
    d.b = colour[2];
    d.a = colour[3];
    return static_cast<int16_t>(set.lineCount++);
}

// One region whose edges in `edges` (bit e: edge e) may be drawn: the seen edges that may cross
// the screen become line pairs; an edge that starts where the last one ended shares its vertex.
void OutlineRegion(OutlinePass& pass, const CollisionRegion* r, int32_t edges)
{
    AutomapVertexSet& set = pass.set;
    const RegionInfo* info = InfoOf(r);
    if (info && (info->groupFlags & AUTOMAP_HIDDEN_GROUP)) return;
    int32_t codes[3];
    for (int32_t c = 0; c < 3; ++c) codes[c] = Outcode(r->vertex[c]->x, r->vertex[c]->z, pass.rect);
    if (codes[0] & codes[1] & codes[2]) return;
    if (!(r->flags & REGION_AUTOMAP_SEEN) && !pass.showAll) return;
    for (int32_t e = 0; e < 3 && !pass.full; ++e) {
        if (!(edges & (1 << e))) continue;
        const CollisionVertex* v0 = r->vertex[e];
        const CollisionVertex* v1 = r->vertex[(e + 1) % 3];
        if (codes[e] & codes[(e + 1) % 3]) continue;
        const float p[2] = {v0->x, v0->z};
        const float q[2] = {v1->x, v1->z};
        if (!SegmentOutsideQuadSigned(pass.quad, pass.sign, p, q)) continue;
        uint8_t colour[4];
        EdgeColour(v0, info, pass.playerY, pass.fraction, colour);
        int16_t i0;
        const DisplayVertex* last = set.lineCount > 0 ? &set.lines[set.lineCount - 1] : nullptr;
        if (last && last->x == Trunc16(v0->x) && last->y == Trunc16(v0->z)) {
            i0 = static_cast<int16_t>(set.lineCount - 1);
        } else {
            i0 = AppendLineVertex(set, v0, colour);
        }
        const int16_t i1 = AppendLineVertex(set, v1, colour);
        set.pairs[set.pairCount++] = i0;
        set.pairs[set.pairCount++] = i1;
        if (set.lineCount > AUTOMAP_VERTEX_STOP) pass.full = true;
    }
}

// The outlines of the clusters on screen, until the line vertices run out. With the shortcuts,
// per cluster only the regions with an edge that may be drawn, and no cluster where none of them
// has been seen (unless the whole map is shown): the regions left out could add nothing.
void GatherOutlines(const AutomapState* state, AutomapVertexSet& set, const float quad[4][2], const float rect[4])
{
    const CollisionMesh& mesh = g_WorldContext.mesh;
    const MapTables& tables = CurrentTables();
    const bool showAll = (*g_WorldHooks.activeCheats & CHEAT_ALL_MAP) != 0;
    const float sign = QuadSign(quad);
    set.lineCount = 0;
    set.pairCount = 0;
    OutlinePass pass{set, quad, rect, sign, showAll, state->y, state->openFraction, false};
    int32_t first = 0;
    for (int32_t ci = 0; ci < mesh.clusterCount && !pass.full; ++ci) {
        const RegionCluster& cl = mesh.clusters[ci];
        const int32_t begin = first;
        const int32_t end = std::min(mesh.regionCount, first + std::max(cl.count, 0));
        first = end;
        if (!(cl.maxX > rect[0] && cl.minX < rect[2] && cl.maxZ > rect[1] && cl.minZ < rect[3])) continue;
        if (!s_Shortcuts) {
            for (int32_t ri = begin; ri < end && !pass.full; ++ri) {
                const CollisionRegion* r = &mesh.regions[ri];
                if (!RegionIsValid(r)) continue;
                int32_t edges = 0;
                for (int32_t e = 0; e < 3; ++e) {
                    const CollisionRegion* n = r->neighbour[e];
                    if (!n || r->group < n->group) edges |= 1 << e;
                }
                OutlineRegion(pass, r, edges);
            }
            continue;
        }
        if (!showAll && !tables.clusterSeen[static_cast<size_t>(ci)]) continue;
        const int32_t endEntry = tables.clusterFirst[static_cast<size_t>(ci) + 1];
        for (int32_t k = tables.clusterFirst[static_cast<size_t>(ci)]; k < endEntry && !pass.full; ++k) {
            const int32_t entry = tables.outlined[static_cast<size_t>(k)];
            const CollisionRegion* r = &mesh.regions[entry >> 3];
            if (!(r->flags & REGION_AUTOMAP_SEEN) && !showAll) continue;
            OutlineRegion(pass, r, entry & 7);
        }
    }
}

// The outlines in batches of at most 32 vertices; no pair is split across two batches: a batch
// that would end between a pair's vertices ends before the pair, which starts the next one.
void EmitOutlines(const AutomapVertexSet& set)
{
    int32_t start = 0;
    int32_t pair = 0;
    while (set.lineCount - start > 1) {
        int32_t count = std::min(AUTOMAP_BATCH, set.lineCount - start);
        for (int32_t k = pair; k < set.pairCount; k += 2) {
            const int32_t lo = std::min(set.pairs[k], set.pairs[k + 1]);
            const int32_t hi = std::max(set.pairs[k], set.pairs[k + 1]);
            if (lo >= start + count) break;
            if (hi >= start + count && lo > start) {
                count = lo - start;
                break;
            }
        }
        DlEmit(0x04u | static_cast<uint32_t>(count) << 16, Addr32(&set.lines[start]));
        while (pair < set.pairCount) {
            const int32_t a = set.pairs[pair] - start;
            const int32_t b = set.pairs[pair + 1] - start;
            if (a < 0 || b < 0 || a >= count || b >= count) break;
            DlEmit(0xB5, static_cast<uint32_t>(a * 2) << 16 | static_cast<uint32_t>(b * 2) << 8);
            pair += 2;
        }
        // The next batch starts with the first pair still to draw (its first vertex may be this
        // batch's last: consecutive edges share it).
        int32_t next = start + count;
        if (pair < set.pairCount) next = std::min<int32_t>(next, std::min(set.pairs[pair], set.pairs[pair + 1]));
        if (next <= start) {
            pair += 2;   // cannot happen with edges of two consecutive vertices; never loops
            next = start + count;
        }
        start = next;
    }
}

void PlaceVertex(DisplayVertex& v, float x, float y, uint8_t alpha)
{
    v.x = Trunc16(x);
    v.y = Trunc16(y);
    v.z = 0;
    v.a = alpha;
}

// The chevron at the player's place, pointing along the heading, drawn through the map matrix.
void DrawChevron(const AutomapState* state, AutomapVertexSet& set, float s, float c, uint8_t alpha)
{
    PlaceVertex(set.chevron[0], state->x - 40.0f * s, state->z - 40.0f * c, alpha);
    PlaceVertex(set.chevron[1], state->x + 40.0f * s + 25.0f * c, state->z + 40.0f * c - 25.0f * s, alpha);
    PlaceVertex(set.chevron[2], state->x + 40.0f * s - 25.0f * c, state->z + 40.0f * c + 25.0f * s, alpha);
    DlEmit(0x04u | 3u << 16, Addr32(set.chevron));
    DlEmit(0xB5, 0u << 16 | 2u << 8);
    DlEmit(0xB5, 0u << 16 | 4u << 8);
}

// The compass at the top of the screen, at half size, its needle toward world -z, and its "N".
void DrawCompass(const AutomapState* state, AutomapVertexSet& set, float s, float c, float W, uint8_t alpha)
{
    float a[16], b[16];
    MatScale(a, 0.5f, 0.5f, 1.0f);
    MatTranslation(b, W / 2.0f, 32.0f, 0.0f);
    MatMultiply(set.compassMatrix, a, b);
    DlEmit(0x00400201, Addr32(set.compassMatrix));
    const float tx = 55.0f * s;
    const float tz = -55.0f * c;
    PlaceVertex(set.compass[0], 15.0f * s, -15.0f * c, alpha);
    PlaceVertex(set.compass[1], tx, tz, alpha);
    PlaceVertex(set.compass[2], tx + 15.0f * std::sin(-state->yaw - 0.4f), tz + 15.0f * std::cos(-state->yaw - 0.4f), alpha);
    PlaceVertex(set.compass[3], tx + 15.0f * std::sin(0.4f - state->yaw), tz + 15.0f * std::cos(0.4f - state->yaw), alpha);
    PlaceVertex(set.compass[4], -7.0f, -7.0f, alpha);
    PlaceVertex(set.compass[5], -7.0f, 8.0f, alpha);
    PlaceVertex(set.compass[6], 8.0f, -7.0f, alpha);
    PlaceVertex(set.compass[7], 8.0f, 8.0f, alpha);
    DlEmit(0x04u | 8u << 16, Addr32(set.compass));
    static const uint8_t kLines[6][2] = {{0, 1}, {1, 2}, {1, 3}, {5, 4}, {4, 7}, {7, 6}};
    for (const auto& l : kLines) DlEmit(0xB5, static_cast<uint32_t>(l[0] * 2) << 16 | static_cast<uint32_t>(l[1] * 2) << 8);
}

} // namespace

void AutomapDraw(AutomapState* state)
{
    if (!state || *g_WorldHooks.nextMode == 1) return;
    // One vertex set and projection per display-list buffer: the list on screen still reads the
    // other. The projection is made even on a frame that draws nothing.
    const int32_t buffer = g_FrameParity & 1;
    AutomapVertexSet& set = g_AutomapVertices[buffer];
    const float W = static_cast<float>(g_ScreenWidth);
    const float H = static_cast<float>(g_ScreenHeight);
    float* projection = s_Projection[buffer];
    MatOrtho(projection, 0.0f, W - 1.0f, H - 1.0f, 0.0f, -200.0f, 200.0f, 32.0f);
    if (!RegionIsValid(state->region) || g_GameDataReady.load() == 0) return;
    EmitMapRenderState(buffer, projection);
    const float s = std::sin(state->yaw);
    const float c = std::cos(state->yaw);
    PlaceMapMatrix(state, s, c, W, H, set.mapMatrix);
    float quad[4][2];
    float rect[4];
    ScreenOnMap(set.mapMatrix, W, H, quad, rect);
    // The outlines and the chevron are drawn in map coordinates.
    DlEmit(0x00400201, Addr32(set.mapMatrix));
    GatherOutlines(state, set, quad, rect);
    EmitOutlines(set);
    // The chevron and the compass fade in and out with the map.
    const uint8_t alpha = static_cast<uint8_t>(255.0f * state->openFraction);
    DrawChevron(state, set, s, c, alpha);
    DrawCompass(state, set, s, c, W, alpha);
}
