// wide_view.h -- a view that sees everything, for tests and benchmarks that tick or draw a level
// without a player's camera: its boxes span the world and its planes hold every point.
#pragma once

#include <cstdint>

#include "player/views.h"

inline void ScriptWideView()
{
    // One view in use draws the world.
    ViewsReset(&g_Views);
    ViewsInit(&g_Views, 1);
    ViewRecord* view = ViewAlloc(&g_Views);
    ViewRecord& v = view != nullptr ? *view : g_Views.builtIn;
    for (int32_t i = 0; i < 3; ++i) {
        v.box[i] = g_Views.activeBox[i] = g_Views.visibleBox[i] = -100000.0f;
        v.box[3 + i] = g_Views.activeBox[3 + i] = g_Views.visibleBox[3 + i] = 100000.0f;
    }
    v.box2d[0] = v.box2d[1] = -100000.0f;
    v.box2d[2] = v.box2d[3] = 100000.0f;
    for (ViewPlane& p : v.planes) p = ViewPlane{{0.0f, 0.0f, 0.0f}, 1.0f};
    v.mask = 0xFFFFFFFFu;
}
