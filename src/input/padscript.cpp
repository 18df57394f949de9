// padscript.cpp -- the pad script of headless runs: its joysticks are attached at load, its timed
// lines feed the devices and the local pad states when the submitted frames, or the game time
// they stepped by, reach them.
#include <cstdio>
#include <string>
#include <vector>

#include "base/framestate.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputhooks.h"
#include "input/padscript.h"
#include "platform/devices/devices.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/window.h"

namespace {

namespace dev = plat::dev;

bool s_Active = false;
std::vector<PadScriptLine> s_Lines;
size_t s_Next = 0;
std::vector<int32_t> s_Attached;   // device index of each script joystick
ControllerState s_Pads[LOCAL_PLAYERS] = {};

void Feed(const PadScriptLine& l)
{
    const uint32_t now = g_FrameClockMs.load();
    const auto attached = [](int32_t j) {
        return j >= 0 && j < static_cast<int32_t>(s_Attached.size()) ? s_Attached[static_cast<size_t>(j)] : -1;
    };
    switch (l.kind) {
    case PadScriptKind::Pad:
        s_Pads[l.pad] = {l.padButtons, l.stickX, l.stickY, {0, 0}};
        break;
    case PadScriptKind::Key: dev::FeedKey(l.scanCode, l.down, now); break;
    case PadScriptKind::Mouse:
        dev::SetMouseHeldMotion(l.dx, l.dy, l.dz);
        for (int32_t b = 0; b < 4; ++b) {
            dev::FeedMouseButton(b, l.mouseButtons[b] != 0);
        }
        break;
    case PadScriptKind::JoyAxis: dev::FeedJoystickAxis(attached(l.joystick), l.index, l.value); break;
    case PadScriptKind::JoyButton: dev::FeedJoystickButton(attached(l.joystick), l.index - 1, l.value != 0); break;
    case PadScriptKind::JoyHat:
        dev::FeedJoystickHat(attached(l.joystick), l.index - 1,
                             l.value < 0 ? dev::JOY_HAT_CENTRED : static_cast<uint32_t>(l.value));
        break;
    case PadScriptKind::Focus: dev::FeedFocus(l.down); break;
    case PadScriptKind::Joystick: break;
    }
}

std::vector<PadScriptError> s_Errors;

} // namespace

int32_t InputScriptLoad(const char* path)
{
    InputScriptClear();
    if (path == nullptr) {
        return 0;
    }
    std::string text;
    uint64_t bytes = 0;
    if (plat::FileSizeOf(plat::ResolvePath(path), bytes) && bytes > PAD_SCRIPT_MAX_BYTES) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s: the pad script is %llu bytes, longer than a pad script can be (at most "
                      "%zu); it is not played\n", path, static_cast<unsigned long long>(bytes),
                      PAD_SCRIPT_MAX_BYTES);
        plat::DebugOutput(line);
        return 0;
    }
    if (!plat::FileReadText(plat::ResolvePath(path), PAD_SCRIPT_MAX_BYTES, text)) {
        char line[512];
        std::snprintf(line, sizeof line, "%s: the pad script cannot be read\n", path);
        plat::DebugOutput(line);
        return 0;
    }
    ParsePadScript(text, s_Lines, s_Errors);
    for (const PadScriptError& e : s_Errors) {
        char line[512];
        std::snprintf(line, sizeof line, "%s:%d: %s; the line is skipped\n", path, e.line, e.text.c_str());
        plat::DebugOutput(line);
    }
    for (const PadScriptLine& l : s_Lines) {
        if (l.kind == PadScriptKind::Joystick) {
            s_Attached.push_back(dev::AttachJoystick(l.instanceName, l.productName, l.axisMask, l.buttons, l.hats));
        }
    }
    s_Active = true;
    return 1;
}

int32_t InputScriptActive() { return s_Active ? 1 : 0; }

void InputScriptClear()
{
    s_Active = false;
    s_Lines.clear();
    s_Errors.clear();
    s_Attached.clear();
    s_Next = 0;
    for (ControllerState& s : s_Pads) {
        s = {};
    }
}

int32_t InputScriptErrorCount() { return static_cast<int32_t>(s_Errors.size()); }

int32_t InputScriptErrorLine(int32_t i)
{
    return i >= 0 && i < InputScriptErrorCount() ? s_Errors[static_cast<size_t>(i)].line : -1;
}

void InputScriptStep()
{
    if (!s_Active) {
        return;
    }
    const int64_t frame = g_InputHooks.submittedFrameCount();
    const int64_t gameMs = g_InputHooks.gameTimeMs();
    const auto due = [&](const PadScriptLine& l) {
        return l.frame <= (l.clock == PadScriptClock::GameMs ? gameMs : frame);
    };
    // On the game's clock a pad state is held for one poll at least: a later state of the same pad
    // due in the same poll (a tap shorter than a frame at a low frame rate) waits for the next, so
    // the game sees the press as well as the release. (On the frame clock two states at one frame
    // are written so, and the last holds.)
    bool padFed[LOCAL_PLAYERS] = {};
    while (s_Next < s_Lines.size() && due(s_Lines[s_Next])) {
        const PadScriptLine& l = s_Lines[s_Next];
        if (l.kind == PadScriptKind::Pad && l.clock == PadScriptClock::GameMs) {
            if (padFed[l.pad]) {
                break;
            }
            padFed[l.pad] = true;
        }
        Feed(l);
        s_Next += 1;
    }
}

const ControllerState* InputScriptPads() { return s_Active ? s_Pads : nullptr; }
