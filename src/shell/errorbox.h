// errorbox.h -- the error box of start-up and the launcher: titled "Error", error icon.
#pragma once

namespace plat { struct Window; }

// Shows text in a box titled "Error" owned by the launcher window (none until it is set).
void ShowErrorBox(const char* text);
// The launcher sets its window as the owner once it exists; null clears it.
void SetErrorBoxOwner(plat::Window* owner);
