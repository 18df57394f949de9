// errorbox.cpp -- the error box of start-up and the launcher.
#include "shell/errorbox.h"

#include <atomic>

#include "platform/ui/messagebox.h"

namespace {
std::atomic<plat::Window*> g_ErrorBoxOwner{nullptr};
}

void ShowErrorBox(const char* text)
{
    plat::MessageBox(g_ErrorBoxOwner.load(), text ? text : "", "Error", plat::MbButtons::Ok,
                     plat::MbIcon::Error);
}

void SetErrorBoxOwner(plat::Window* owner)
{
    g_ErrorBoxOwner.store(owner);
}
