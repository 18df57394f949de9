// messagebox.h -- message boxes, answered by a policy: headless by default, or a test's script.
#pragma once

#include <string>
#include <vector>

namespace plat {

struct Window;

enum class MbButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MbIcon { None, Information, Warning, Error, Question };
enum class MbResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// Shows (records) a box and returns the answer: a test's scripted answer, else the desktop's
// presenter's, else the headless policy's. Every box prints "title: text" to stderr; the policy
// answers OK, Yes, or Cancel for Retry/Cancel and Abort/Retry/Ignore (Abort), so nothing loops
// unattended.
MbResult MessageBox(Window* owner, const std::string& text, const std::string& title,
                    MbButtons buttons, MbIcon icon);

// A desktop that can show boxes puts its presenter here: it shows the box over the desktop and
// answers the button the user chose, or -1 when it cannot show it (the policy answers then).
// Scripted answers go first; null takes the presenter away.
using MessageBoxPresenter = int (*)(Window* owner, const std::string& text, const std::string& title,
                                    MbButtons buttons, MbIcon icon);
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The help viewer: the help file's text (a stored path, read as plain text, at most 4 KB shown)
// in a box titled "Help"; a file that cannot be read is said so in the box.
void ShowHelpFile(Window* owner, const std::string& path);

struct MessageBoxRecord {
    Window* owner;
    std::string text;
    std::string title;
    MbButtons buttons;
    MbIcon icon;
    MbResult answer;
};

// Test hooks: every box shown is recorded; a script gives the next answers in order (then the
// headless policy answers again).
const std::vector<MessageBoxRecord>& MessageBoxLog();
void MessageBoxClearLog();
void MessageBoxScript(std::vector<MbResult> answers);
// Adds one answer after those already scripted.
void MessageBoxScriptAppend(MbResult answer);

} // namespace plat
