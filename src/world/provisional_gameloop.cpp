// provisional_gameloop.cpp -- the world entry points of the frame loop and the game modes,
// standing in until the automap and the cut-scene player land.
#include "world/world.h"

#include "base/standin.h"

namespace {

struct CinemaStandIn {
    int32_t idle = 1;
    int32_t cameraActive = 0;
    int32_t key = -1;
    int32_t held = 0;
    const char* text = "";
};

CinemaStandIn s_Cinema;
int32_t s_CinemaEnabled = 1;

} // namespace

void MenuModelActorStart(void* /*actor*/, int32_t typeId, const void* /*attributes*/, float /*yaw*/)
{
    StandInNote("MenuModelActorStart", typeId);
}
void MenuModelActorDraw(void* /*actor*/) { StandInNote("MenuModelActorDraw", 0); }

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
void CinemaForgetPlayerPlace() { StandInNote("CinemaForgetPlayerPlace", 0); }
int32_t CinemaIsHeld() { return s_Cinema.held; }

void CinemaStandInSetIdle(int32_t idle) { s_Cinema.idle = idle; }
void CinemaStandInSetText(const char* text) { s_Cinema.text = text != nullptr ? text : ""; }

float CinemaFieldOfView(const ViewRecord* /*view*/) { return 47.5f; }
float CinemaViewDistance() { return 0.0f; }
uint32_t CinemaFogColour() { return 65280; }
void CinemaDrawOverlay(ViewRecord* /*view*/) {}
int32_t CinemaOwnsMusicTrack() { return 0; }
int32_t CinemaOwnsMusicVolume() { return 0; }
void CinemaApplyCamera(ViewRecord* /*view*/) {}
const char* CinemaText() { return s_Cinema.text; }


void CinemaStandInSetCamera(int32_t active, int32_t key)
{
    s_Cinema.cameraActive = active;
    s_Cinema.key = key;
}

void CinemaStandInSetHeld(int32_t held) { s_Cinema.held = held; }
void CinemaStandInReset()
{
    s_Cinema = CinemaStandIn{};
    s_CinemaEnabled = 1;
}

void CinemaStartOnce(int32_t key)
{
    StandInNote("CinemaStartOnce", key);
}

void CinemaEnable() { s_CinemaEnabled = 1; }
void CinemaDisable() { s_CinemaEnabled = 0; }
int32_t CinemaEnabled() { return s_CinemaEnabled; }
