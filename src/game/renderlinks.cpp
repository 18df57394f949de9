// renderlinks.cpp -- hands the drawing code what it reads of the game and the world: the game
// state's words (cheats, lighting gamma, pause), the session overlay's character map, the menu
// engine's text metrics, and the world's look-ups into the data image's tables.
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "pads/demo.h"
#include "render/renderhooks.h"
#include "world/world.h"
#include "world/worldstate.h"

void HandDownRenderHooks()
{
    RenderHooks& h = g_RenderHooks;
    h.activeCheats = &g_GameState.settings.activeCheats;
    h.lightingGamma = &g_GameState.settings.lightingGamma;
    h.paused = &g_GameState.paused;
    h.overlayAltCharMap = &g_NetOverlayAltCharMap;
    h.anyMenuOpen = IsAnyMenuOpen;
    h.cinemaCameraActive = CinemaCameraActive;
    h.demoLapCount = DemoLapCount;
    h.charAdvance = CharAdvance;
    h.measureTextWidth = MeasureTextWidth;
    h.textureSetAddress = [](int32_t n, uint32_t* address, uint32_t* size) {
        return TextureSetAddress(&g_WorldState, n, address, size);
    };
    h.dynamicLightTable = [] { return g_WorldState.dynamicLights.view; };
    h.dynamicLightRecord = [](int32_t type) { return DynamicLightRecord(&g_WorldState, type); };
    h.particleSwooshRecord = [](int32_t type) { return ParticleSwooshRecord(&g_WorldState, type); };
    h.graphicSetByType = [](int32_t key) { return GraphicSetByType(&g_WorldState, key); };
}
