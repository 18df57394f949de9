// window_internal.h -- what the platform's control, menu and dialog code keeps with a window:
// a record of the control's own state. Platform-internal.
#pragma once

#include <memory>

#include "platform/ui/window.h"

namespace plat {

// The control record of a window (null for none); it lives as long as the window.
void SetWindowControlData(Window* window, std::shared_ptr<void> data);
void* WindowControlData(const Window* window);

} // namespace plat
