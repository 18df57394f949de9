// shell_internal.h -- what the start-up shell's two files share: the trace, the driver's desktop
// switch and the command line's command file.
#pragma once

#include <cstdint>

// Notes a quit or shut-down step in the shell's trace.
void ShellTrace(const char* step);
// GFXDLL_ShowWindowsDisplay when a driver is bound.
void ShellShowWindowsDisplay(int32_t show);
// Runs the command line's command file once, then forgets its paths.
void ShellRunCommandFileOnce();
// Check marks of menu 113 as the output, system-key and driver choices stand.
void SetLauncherMenuChecks();
