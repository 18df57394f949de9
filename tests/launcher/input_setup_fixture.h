// input_setup_fixture.h -- the input setup tests' set-up: a temporary working folder with "data",
// the device layer reset, joysticks attached, input started, and modal dialogs driven step by
// step from the thread's idle hook (no steps left: the dialog ends as Cancel).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "base/switches.h"
#include "input/input.h"
#include "launcher/launcher.h"
#include "launcher/launcher_fixture.h"
#include "platform/devices/devices.h"
#include "platform/kernel/fileio.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"
#include "support/kept_global.h"

using DialogStep = std::function<void(plat::Window* dialog)>;
// Steps waiting to be run. Each idle call pops the front one, so the order of push_back is the
// order in which a dialog's turns are driven. SetUp and TearDown both clear the queue, so leftover
// steps from one test never reach the next.
inline std::deque<DialogStep> g_DialogSteps;

// SetUp installs this as the thread idle hook. It returns -1 once the queue is empty and 0 after
// running exactly one step, so a single idle pass never runs two steps.
inline int64_t RunDialogStep()
{
    if (g_DialogSteps.empty()) {
        return -1;
    }
    // The step is moved out and popped before it runs. A step that opens a nested dialog, whose
    // idle calls re-enter here, therefore finds the queue without itself at the front.
    DialogStep step = std::move(g_DialogSteps.front());
    g_DialogSteps.pop_front();
    // The dialog argument may be null if nothing modal is open. Steps that need to tell the cases
    // apart check for nullptr themselves, as the "seen" and "stayed" checks do.
    step(plat::TopModalDialog());
    return 0;
}

// This is the fill colour of the 1200 x 700 launcher picture made in SetUp. Tests probe one pixel
// near a dialog's far corner for it, to show the picture reaches there.
inline constexpr uint32_t BACKGROUND_PIXEL = 0x00336699;

class InputSetup : public LauncherFolder {
public:
    void SetUp() override
    {
        // The base class runs first because `folder` comes from it. The working directory then
        // moves into that folder, so relative paths such as "data/default.key" land in it; saved_
        // keeps the old path for TearDown.
        LauncherFolder::SetUp();
        std::filesystem::create_directory(folder + "/data");
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        // Device, file-hook and message-box state is reset here, so joysticks, failure hooks or
        // scripted answers left by an earlier test cannot carry over.
        plat::dev::DevicesReset();
        plat::FileHookClear();
        plat::MessageBoxClearLog();
        plat::MessageBoxScript({});
        g_SelectedJoystick = -1;
        g_CreateDefaultsOption = 0;
        // The picture is shared, so g_LauncherBitmap keeps it alive after SetUp returns; TearDown
        // drops it by resetting the record.
        auto picture = std::make_shared<plat::Surface>();
        plat::SurfaceResize(*picture, 1200, 700, BACKGROUND_PIXEL);
        g_LauncherBitmap.image = picture;
        g_DialogSteps.clear();
        plat::SetThreadIdleHook(RunDialogStep);
    }

    void TearDown() override
    {
        // The hook comes off first, so no queued step can run during ShutdownInput or the resets
        // after it. The working directory is restored before the base class's TearDown runs.
        plat::SetThreadIdleHook(nullptr);
        g_DialogSteps.clear();
        ShutdownInput();
        plat::dev::DevicesReset();
        plat::FileHookClear();
        g_LauncherBitmap = DibRecord{};
        g_SelectedJoystick = -1;
        std::filesystem::current_path(saved_);
        LauncherFolder::TearDown();
    }

    // Attaches a pad of that product with axes X, Y, Z and RZ, then starts input.
    static int32_t Attach(const std::string& product, int32_t buttons = 12, int32_t hats = 1,
                          uint32_t axes = AXIS_X | AXIS_Y | AXIS_Z | AXIS_RZ)
    {
        // The instance name is the product plus " #1". For example, Attach("Pad B") makes "Pad B
        // #1", which the joystick combo later lists as "Pad B #1:Pad B". Input is started
        // separately, by Start.
        return plat::dev::AttachJoystick(product + " #1", product, axes, buttons, hats);
    }
    static void Start() { InitInput(nullptr, nullptr); }

    // Runs a dialog with the steps given, each on the dialog open at its turn.
    static int32_t Run(int32_t dialog, std::vector<DialogStep> steps)
    {
        // Steps are appended, so any steps already queued run before these.
        for (DialogStep& s : steps) {
            g_DialogSteps.push_back(std::move(s));
        }
        // This blocks until the dialog closes and returns its result. In the tests that is 1 after
        // OK and 0 when the dialog is refused or left with Escape.
        return RunInputSetupDialog(nullptr, dialog);
    }

    static plat::Window* Control(plat::Window* dialog, int32_t id) { return plat::FindControl(dialog, id); }
    static void Command(plat::Window* dialog, int32_t id, int32_t code = 0)
    {
        // The id and notification code are packed into one parameter, and the control's own window
        // is passed alongside, the way a real control's notification arrives.
        plat::SendMessage(dialog, plat::WM_COMMAND, plat::MakeCommandParam(id, code),
                          reinterpret_cast<intptr_t>(Control(dialog, id)));
    }
    static void Click(plat::Window* dialog, int32_t id) { plat::SendMessage(Control(dialog, id), plat::BM_CLICK, 0, 0); }
    static void Select(plat::Window* dialog, int32_t id, int32_t row)
    {
        // On failure, ASSERT_TRUE inside this void helper returns only from Select; the step that
        // called it carries on.
        ASSERT_TRUE(plat::UiSelectRow(Control(dialog, id), row));
    }
    // Timer id 1 is sent directly, so the dialog polls the fed device state once per call without
    // waiting for a real timer.
    static void Tick(plat::Window* dialog, int32_t times = 1)
    {
        for (int32_t i = 0; i < times; ++i) {
            plat::SendMessage(dialog, plat::WM_TIMER, 1, 0);
        }
    }
    static bool IsChecked(plat::Window* dialog, int32_t id)
    {
        return plat::SendMessage(Control(dialog, id), plat::BM_GETCHECK, 0, 0) == plat::BST_CHECKED;
    }
    static bool Enabled(plat::Window* dialog, int32_t id) { return plat::IsWindowEnabled(Control(dialog, id)); }
    static std::string Text(plat::Window* dialog, int32_t id) { return plat::GetWindowText(Control(dialog, id)); }
    // This takes the first tooltip child and asks for its text at the control's centre. For a
    // control at (10, 20)-(30, 40) the probe point is (20, 30). "(no tooltip)" means the dialog
    // has no tooltip window at all.
    static std::string Tooltip(plat::Window* dialog, int32_t id)
    {
        for (plat::Window* child : plat::ChildWindows(dialog)) {
            if (plat::WindowClassName(child) == plat::TOOLTIP_CLASS) {
                const plat::Rect r = plat::ControlRectInTop(Control(dialog, id));
                return plat::TooltipTextAt(child, dialog, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
        }
        return "(no tooltip)";
    }

    // The composed dialog, with its controls' places, and pixel probes inside a control.
    struct Picture {
        plat::Surface surface;
        // Places are keyed by control ID. emplace keeps the first rectangle if two children share
        // an ID.
        std::map<int32_t, plat::Rect> places;
        uint32_t At(int32_t id, int32_t x, int32_t y) const
        {
            // x and y are offsets from the control's top-left corner. places.at throws if that ID
            // was not captured by Snap.
            const plat::Rect r = places.at(id);
            return plat::SurfacePixel(surface, r.left + x, r.top + y);
        }
        // True when some pixel of the control has that colour.
        bool Holds(int32_t id, uint32_t pixel) const
        {
            const plat::Rect r = places.at(id);
            // The whole control rectangle is scanned row by row, stopping at the first matching
            // pixel.
            for (int32_t y = r.top; y < r.bottom; ++y) {
                for (int32_t x = r.left; x < r.right; ++x) {
                    if (plat::SurfacePixel(surface, x, y) == pixel) {
                        return true;
                    }
                }
            }
            return false;
        }
    };
    static DialogStep Snap(Picture& out)
    {
        // The lambda holds `out` by reference, so the Picture must outlive the Run that executes
        // this step.
        return [&out](plat::Window* dialog) {
            plat::ComposeWindow(dialog, out.surface);
            for (plat::Window* child : plat::ChildWindows(dialog)) {
                out.places.emplace(plat::GetDlgCtrlID(child), plat::ControlRectInTop(child));
            }
        };
    }

    static std::vector<std::string> MessageTexts()
    {
        std::vector<std::string> texts;
        for (const plat::MessageBoxRecord& r : plat::MessageBoxLog()) {
            // Each entry is "title: text", which is why tests compare against strings such as
            // "Error: ..." or "Question: ...".
            texts.push_back(r.title + ": " + r.text);
        }
        return texts;
    }

    std::filesystem::path saved_;
    // The default-writing tests turn on the -CreateDefaults switch: it goes back as it was.
    KeptGlobal<int32_t> createDefaults_{g_CreateDefaultsOption};
};
