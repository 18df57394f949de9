// automap.h -- the single-player map: the regions seen around the players (kept in the level's
// automap bits), the map's open and close states with panning, and its display list.
#pragma once

#include <cstdint>

#include "base/cheatbits.h"
#include "render/displaylist.h"

struct CollisionRegion;

inline constexpr int32_t AUTOMAP_LINE_VERTICES = 512;
inline constexpr int32_t AUTOMAP_VERTEX_STOP = 510;     // filling stops past this many
inline constexpr int32_t AUTOMAP_BATCH = 32;
inline constexpr float AUTOMAP_REACH = 409.6f;
inline constexpr float AUTOMAP_REACH_SQUARED = 167772.16f;
inline constexpr uint32_t AUTOMAP_BUTTON = 0x20;
inline constexpr uint32_t AUTOMAP_HIDDEN_GROUP = 0x200;

struct AutomapState {
    int32_t request;                  // 0 none, 1 held press, 2 kept open until the next press
    int32_t state;                    // 0 closed, 1 opening, 2 open, 3 closing
    float openFraction;               // 0..1
    CollisionRegion* region;
    float yaw;
    float x, y, z;
    float panX, panY, panZ;
    float panTargetX, panTargetY, panTargetZ;
};

// One vertex set per display-list buffer.
struct AutomapVertexSet {
    DisplayVertex lines[AUTOMAP_LINE_VERTICES];
    DisplayVertex chevron[3];
    DisplayVertex compass[8];
    int16_t pairs[2 * AUTOMAP_LINE_VERTICES]; // two per edge; an edge adds one or two vertices
    int32_t lineCount;                // vertices filled this frame
    int32_t pairCount;                // indices filled (two per edge)
    float mapMatrix[16];
    float compassMatrix[16];
};

extern AutomapState g_Automap;
extern AutomapVertexSet g_AutomapVertices[2];

// Zeroes the state and writes the default colours into both vertex sets.
void AutomapInitBuffers(AutomapState* state);
// A closed map (no request, no pan) centred on a place and heading: a player placed at the start
// of a level, so the map of the level before neither stays open nor keeps its place.
void AutomapInit(AutomapState* state, CollisionRegion* region, float yaw, float x, float y, float z);
// Records the player's place and marks the regions around it as seen.
void AutomapTrackPlayer(AutomapState* state, CollisionRegion* region, float yaw, float x, float y, float z);
// Marks the regions around the recorded place as seen. It remembers what it filled and runs the
// fill again only when the fill could mark something new: the player left the set, came near its
// ring, or a door beside it opened.
void AutomapReveal(AutomapState* state);
void AutomapRevealFrom(AutomapState* state, CollisionRegion* region);
void AutomapClearMarks(CollisionRegion* region);
void AutomapUpdate(AutomapState* state);
int32_t AutomapIsOpen(const AutomapState* state);
int32_t AutomapIsVisible(AutomapState* state);
void AutomapDraw(AutomapState* state);
// 1 (the default): the reveal and the draw skip what cannot change their result (see
// AutomapReveal; the draw walks only regions with an edge to draw, in clusters with a seen one).
// 0: the plain fill every frame and every region tested; the same regions seen, the same list.
void AutomapUseShortcuts(int32_t on);
// 0 when both points lie strictly outside one edge of the convex quad (x-z corners), else 1.
int32_t SegmentOutsideQuad(const float quad[4][2], const float p[2], const float q[2]);
