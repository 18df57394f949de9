// provisional_console.cpp -- the console language's services that the keyboard and the binding
// reports use, standing in until the command language lands: macros pass unchanged, a line is
// noted and kept, a report is printed and kept; the shadow switch of the console variables.
#include <cstdio>
#include <string>

#include "base/standin.h"
#include "input/input.h"
#include "platform/ui/window.h"

// Console variable: 0 gives every actor a blob shadow.
int32_t g_ProjectedShadowsOn = 1;
// Console switches DISABLEADON and DISABLETAUNTS.
int32_t g_DisableAdOn = 0;
int32_t g_DisableTaunts = 0;
float g_MaxPan = 600.0f;
int32_t g_DisableVoice = 0;
int32_t g_VoiceIndex = 0;
int32_t g_UsePersonalCd = 1;

namespace {
std::string s_LastReport;
std::string s_LastLine;
} // namespace

void ExpandConsoleMacros(const char* line, char* out, size_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    std::snprintf(out, size, "%s", line != nullptr ? line : "");
}

int32_t ExecuteConsoleLine(const char* line, int32_t typed)
{
    StandInNote("ExecuteConsoleLine", typed);
    s_LastLine = line != nullptr ? line : "";
    return 1;
}

void ConsoleReport(const char* text)
{
    s_LastReport = text != nullptr ? text : "";
    plat::DebugOutput(s_LastReport + "\n");
}

const char* LastConsoleReport() { return s_LastReport.c_str(); }

const char* LastConsoleLine() { return s_LastLine.c_str(); }

float g_FieldOfView = 47.5f;
