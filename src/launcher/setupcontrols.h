// setupcontrols.h -- what the input setup dialogs share: building their templates, the background
// picture, the game-function list, tooltips on request, questions, and the labels drawn over
// buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"

namespace setup {

inline constexpr int32_t ID_OK = 1;
inline constexpr int32_t ID_CANCEL = 2;
inline constexpr int32_t ID_DEFAULTS = 11;
inline constexpr int32_t ID_FUNCTION_LIST = 1112;
inline constexpr int32_t ID_CREATE_DEFAULT = 1161;
inline constexpr int32_t ID_PICTURE = 1082;
inline constexpr int32_t FIRST_BUTTON = 400;

// A template grown item by item; the background picture comes first so that every control is
// drawn over it.
class Layout {
public:
    Layout(const char* title, int32_t width, int32_t height);
    Layout& Push(const char* text, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    Layout& Check(const char* text, int32_t id, int32_t x, int32_t y, int32_t w);
    Layout& Radio(const char* text, int32_t id, int32_t x, int32_t y, int32_t w, bool firstOfGroup);
    Layout& Group(const char* text, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    Layout& Label(const char* text, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    Layout& List(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    Layout& Combo(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    Layout& Slider(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool vertical);
    // OK, Cancel, "Default Settings" and the hidden "Create Default" in a row, each when asked.
    Layout& CloseButtons(int32_t x, int32_t y, bool cancel, bool defaults, bool createDefault = true);
    const plat::DialogTemplate& Template() const { return t_; }

private:
    plat::DialogTemplate t_;
};

plat::Window* Item(plat::Window* dialog, int32_t id);
void Enable(plat::Window* dialog, int32_t id, bool on);
void SetCheck(plat::Window* dialog, int32_t id, bool on);
bool Checked(plat::Window* dialog, int32_t id);
void SetText(plat::Window* dialog, int32_t id, const std::string& text);
// The command's control id and notification code.
inline int32_t CommandId(uintptr_t wParam) { return static_cast<int32_t>(wParam & 0xFFFF); }
inline int32_t CommandCode(uintptr_t wParam) { return static_cast<int32_t>((wParam >> 16) & 0xFFFF); }

// The launcher's background bitmap into picture 1082; "Create Default" shown with
// "-CreateDefaults".
void SetBackground(plat::Window* dialog);
void ShowCreateDefault(plat::Window* dialog);

// The game-function list: "(none)", then "(code)  name" in list order; row 0 selected.
void FillFunctionList(plat::Window* dialog);
// The function of the list's selected row (62 for "(none)" or no row).
int32_t SelectedListFunction(plat::Window* dialog);
// A function's display name, or "UNASSIGNED" above 61; its short code, or "**" above 61.
const char* FunctionName(int32_t function);
const char* FunctionCode(int32_t function);

// A tooltip window with one tool per control id, its text asked of the dialog on request.
plat::Window* CreateTooltips(plat::Window* dialog, const std::vector<int32_t>& ids);
// The id of the control a TTN_GETDISPINFO asks about, else -1 (and the request pointer).
int32_t TooltipRequestId(intptr_t lParam, plat::TooltipTextRequest** request);

// Yes/No and OK/Cancel questions; true for Yes or OK.
bool AskYesNo(plat::Window* dialog, const char* text, const char* title);
bool AskOkCancel(plat::Window* dialog, const std::string& text, const char* title);
void ShowNotice(plat::Window* dialog, const std::string& text, const char* title);

inline constexpr const char* REASSIGN_QUESTION = "Are you sure you want to re-assign this key?";
inline constexpr const char* RESET_KEYS_QUESTION = "Are you sure you want to reset to default keys?";
inline constexpr const char* DEFAULTS_CORRUPT = "Unable to load default keyboard file, file may be corrupted!";

// Draws a label over a button: text centred 7 pixels above the button's bottom edge, on its own
// background.
void DrawLabelText(const plat::DrawItemRecord& item, const char* text, uint32_t textColour, uint32_t backColour);
// A mouse or joystick button's label: the function's short code, yellow on dark red when it is the
// selected function, else white on black.
void DrawButtonLabel(const plat::DrawItemRecord& item, int32_t function, bool selected);

// "Unable to write %s." titled "Error".
void ShowWriteError(plat::Window* dialog, const char* path);

// Asks whether to reset to the default keys, then reads a defaults file into out: true when both
// went well; a file that does not read shows the corrupt-file error.
template <typename Defaults>
bool AskAndReadDefaults(plat::Window* dialog, int32_t (*read)(const char*, Defaults*), const char* path,
                        Defaults* out)
{
    if (!AskYesNo(dialog, RESET_KEYS_QUESTION, "Question")) {
        return false;
    }
    if (read(path, out) == 0) {
        ShowNotice(dialog, DEFAULTS_CORRUPT, "Error");
        return false;
    }
    return true;
}

// Runs a dialog modally with its state reachable through slot meanwhile (the outer dialog's state
// comes back after): 1 when it closed with OK.
template <typename State>
int32_t RunModal(State& state, State*& slot, const plat::DialogTemplate& dialogTemplate, plat::DialogProc proc,
                 plat::Window* owner)
{
    State* outer = slot;
    slot = &state;
    const intptr_t result = plat::DialogBox(dialogTemplate, owner, proc);
    slot = outer;
    return result == plat::IDOK ? 1 : 0;
}

} // namespace setup
