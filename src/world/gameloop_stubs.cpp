// gameloop_stubs.cpp -- the world entry points of the frame loop and the game modes, standing in
// until the world, the level loading, the automap and the cut-scene player land.
#include "world/world.h"

#include "base/standin.h"

int32_t g_LevelProgressWords[2] = {0, 0};

namespace {

struct CinemaStandIn {
    int32_t idle = 1;
    int32_t cameraActive = 0;
    int32_t key = -1;
    int32_t held = 0;
};

CinemaStandIn s_Cinema;
int32_t s_WarpLevel = -1;

} // namespace

// Until level loading lands: the run-long tables only (the cartridge index at byte 0 of the
// image), so that the fonts and pictures are found.
void LoadGameData(WorldState* world, const uint8_t* /*imageBase*/)
{
    StandInNote("LoadGameData", 0);
    LoadGameDataTables(world, 0);
}
void LoadLevel(WorldState* /*world*/, int32_t levelSlot, int32_t /*useWarp*/) { StandInNote("LoadLevel", levelSlot); }
void RequestLevelChange(WorldState* /*world*/, int32_t id, int32_t /*kind*/) { StandInNote("RequestLevelChange", id); }

int32_t PickWarpDests(WorldState* /*world*/, int32_t levelSlot, int32_t key, void* /*out*/, int32_t n)
{
    StandInNote("PickWarpDests", key);
    if (s_WarpLevel < 0 || n < 1 || (levelSlot != -1 && levelSlot != s_WarpLevel)) {
        return 0;
    }
    return 1;
}

void WorldTick(WorldState* /*world*/) {}
void CollisionInitClasses() {}

void AutomapInitBuffers(AutomapState* /*state*/) {}
void AutomapUpdate(AutomapState* /*state*/) {}
int32_t AutomapIsVisible(AutomapState* /*state*/) { return 0; }
void AutomapDraw(AutomapState* /*state*/) {}

void CinemaReset() { StandInNote("CinemaReset", 0); }

int32_t CinemaStart(int32_t key)
{
    StandInNote("CinemaStart", key);
    return key;
}

void CinemaAbort() { StandInNote("CinemaAbort", 0); }
void CinemaTick() {}
int32_t CinemaIsIdle() { return s_Cinema.idle; }
int32_t CinemaCameraActive() { return s_Cinema.cameraActive; }
int32_t CinemaCurrentKey() { return s_Cinema.key; }
void CinemaHoldAtEnd() { StandInNote("CinemaHoldAtEnd", 0); }
int32_t CinemaIsHeld() { return s_Cinema.held; }

void CinemaStandInSetIdle(int32_t idle) { s_Cinema.idle = idle; }

void CinemaStandInSetCamera(int32_t active, int32_t key)
{
    s_Cinema.cameraActive = active;
    s_Cinema.key = key;
}

void CinemaStandInSetHeld(int32_t held) { s_Cinema.held = held; }
void CinemaStandInReset() { s_Cinema = CinemaStandIn{}; }

void WarpStandInSetLevel(int32_t level) { s_WarpLevel = level; }
