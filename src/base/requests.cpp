// requests.cpp -- the requests the game makes of the start-up shell.
#include "base/requests.h"

#include "platform/ui/window.h"

// Each of these words starts at zero until the shell or the game fills it; they are atomics so
// that both threads can store and read them without a lock.
std::atomic<uint64_t> g_MainThreadId{0};
std::atomic<int32_t> g_GameScreenActive{0};
std::atomic<int32_t> g_LauncherShown{0};
std::atomic<int32_t> g_GameSuspended{0};
plat::Window* g_LauncherWindow = nullptr;
plat::Menu* g_LauncherMenuBar = nullptr;
std::atomic<uint32_t> g_LauncherRequest{0};

namespace {
// Counts quit requests until ClearQuitRequest sets it back to zero; QuitRequested reads it.
std::atomic<int32_t> s_QuitRequests{0};
}

void RequestQuit()
{
    // The request is counted even when no main thread id is set yet, in which case nothing is
    // posted.
    s_QuitRequests.fetch_add(1);
    const uint64_t main = g_MainThreadId.load();
    if (main != 0) {
        plat::PostThreadMessage(main, plat::WM_QUIT, 0, 0);
    }
}

int32_t QuitRequested() { return s_QuitRequests.load(); }
void ClearQuitRequest() { s_QuitRequests.store(0); }

bool StoreLauncherRequest(uint32_t request)
{
    uint32_t none = 0;
    // The store succeeds only while the word is 0, so a second request made while one is pending
    // is dropped and false is returned; none is reset to the pending value, which is left unused.
    if (!g_LauncherRequest.compare_exchange_strong(none, request)) {
        return false;
    }
    // Wakes the game message loop, which handles requests only between messages.
    const uint64_t main = g_MainThreadId.load();
    // No wake-up is posted before the main thread's id is known, or when the caller is the main
    // thread itself.
    if (main != 0 && main != plat::CurrentThreadId()) {
        plat::PostThreadMessage(main, plat::WM_NULL, 0, 0);
    }
    return true;
}

void RequestShowLauncher() { StoreLauncherRequest(MSG_SHOW_LAUNCHER); }

void PostReturnToLauncher()
{
    // With no launcher window, nothing is posted and the request is lost.
    if (g_LauncherWindow != nullptr) {
        plat::PostMessage(g_LauncherWindow, MSG_RETURN_TO_LAUNCHER, 0, 0);
    }
}

void PostReturnToControllerPage()
{
    if (g_LauncherWindow != nullptr) {
        plat::PostMessage(g_LauncherWindow, MSG_RETURN_TO_CONTROLLERS, 0, 0);
    }
}

plat::Window* GetMainWindow() { return g_LauncherWindow; }
