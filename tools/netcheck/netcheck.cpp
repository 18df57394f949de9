// netcheck.cpp -- ulmar2-netcheck: makes one network engine in the current folder, as a network
// game does, and destroys it again, so the engine's settings section of ./ulmar2.ini, its log
// file and its shared-memory mirror can be checked without a server. Prints what it did.
#include <cstdio>

#include "net/net.h"

int main()
{
    RtEngine* engine = rt_NewInstance(RtInstanceSetup{});
    if (engine == nullptr) {
        std::fprintf(stderr, "ulmar2-netcheck: no memory for an engine\n");
        return 1;
    }
    const int32_t created = rt_CreateEngine(engine, 16, 32);
    const RtSettings settings = engine->diag.settings;
    std::printf("network engine: created %s (error %d), log %s, mirror %s\n", created == 1 ? "yes" : "no",
                rt_GetLastError(engine), settings.enableLog != 0 ? "on" : "off",
                rt_MirrorBytes(engine) != nullptr ? "attached" : "none");
    const int32_t ticked = rt_Tick(engine);   // not connected: the tick reports the closed link
    std::printf("network engine: tick without a server -> %d (%s)\n", ticked, rt_ErrorString(rt_GetLastError(engine)));
    rt_DestroyEngine(engine);
    rt_DeleteInstance(engine);
    return created == 1 ? 0 : 1;
}
