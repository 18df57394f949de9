// uiscript.cpp -- the UI script: parsing and the player run by the thread's idle hook.
#include "platform/ui/uiscript.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"

namespace plat {

namespace {

// One kind per script verb; the header's grammar lists the words that map to these.
enum class Op { Move, Click, ClickId, Key, Text, Select, Slide, Answer, Wait, Png };

// One parsed script line: a holds the id, key, wait time or answer, b the second number for verbs
// that take one, text the quoted text or picture name, and line the source line used in reports.
struct Step {
    Op op;
    int32_t a = 0, b = 0;
    std::string text;
    int32_t line = 0;
};

// The player's state: next indexes the step to run next, no step runs before waitUntil on the
// timer clock while waiting is set, and out is the folder for pictures.
struct Script {
    std::vector<Step> steps;
    size_t next = 0;
    uint64_t waitUntil = 0;
    bool waiting = false;
    std::string out;
};

// One script per thread (the main thread in practice).
thread_local Script* t_Script = nullptr;

// Base 0 accepts decimal, 0x hexadecimal or leading-0 octal. Trailing characters or a value
// outside int32 fail, so "0x1B" gives 27 but "12px" fails.
bool ParseInt(const std::string& word, int32_t& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 0);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Reads a double-quoted string after any whitespace. A backslash followed by n or t gives a
// newline or tab, and a backslash followed by any other character gives that character, so a
// backslash before a quote adds a quote. False when no closing quote comes.
bool ParseQuoted(std::istream& in, std::string& out)
{
    in >> std::ws;
    if (in.get() != '"')
        return false;
    for (int c; (c = in.get()) != EOF;) {
        if (c == '"')
            return true;
        if (c == '\\') {
            const int n = in.get();
            if (n == EOF)
                return false;
            c = n == 'n' ? '\n' : n == 't' ? '\t' : n;
        }
        out += static_cast<char>(c);
    }
    return false;
}

// Only letters, digits, '-', '_' and '.' are allowed, and the empty name, "." and ".." are
// refused, so the name can hold no path separator.
bool SafeName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    }
    return true;
}

// Maps a lower-case answer word to the MbResult value stored in a; for example "retry" gives 4.
bool ParseAnswer(const std::string& word, int32_t& out)
{
    const std::pair<const char*, MbResult> names[] = {
        {"ok", MbResult::Ok},       {"cancel", MbResult::Cancel}, {"yes", MbResult::Yes},
        {"no", MbResult::No},       {"retry", MbResult::Retry},   {"abort", MbResult::Abort},
        {"ignore", MbResult::Ignore},
    };
    for (const auto& [name, result] : names) {
        if (word == name) {
            out = static_cast<int32_t>(result);
            return true;
        }
    }
    return false;
}

// Parses one comment-stripped line into step, or sets fault and returns false; every verb must be
// followed by exactly its own arguments.
bool ParseLine(const std::string& line, Step& step, std::string& fault)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::string w1, w2;
    auto two = [&](Op op) {
        step.op = op;
        in >> w1 >> w2;
        return ParseInt(w1, step.a) && ParseInt(w2, step.b);
    };
    auto one = [&](Op op) {
        step.op = op;
        in >> w1;
        return ParseInt(w1, step.a);
    };
    bool ok;
    // Besides being a number, a wait time must be 0 ms or more.
    if (verb == "move") ok = two(Op::Move);
    else if (verb == "click") ok = two(Op::Click);
    else if (verb == "clickid") ok = one(Op::ClickId);
    else if (verb == "key") ok = one(Op::Key);
    else if (verb == "select") ok = two(Op::Select);
    else if (verb == "slide") ok = two(Op::Slide);
    else if (verb == "wait") ok = one(Op::Wait) && step.a >= 0;
    else if (verb == "text") {
        step.op = Op::Text;
        in >> w1;
        ok = ParseInt(w1, step.a) && ParseQuoted(in, step.text);
    } else if (verb == "answer") {
        step.op = Op::Answer;
        in >> w1;
        ok = ParseAnswer(w1, step.a);
    } else if (verb == "png") {
        // A picture name is one whitespace-separated word and gets its own fault message.
        step.op = Op::Png;
        in >> step.text;
        ok = SafeName(step.text);
        if (!ok) {
            fault = "a picture name is letters, digits, '-', '_' and '.' only";
            return false;
        }
    } else {
        fault = "unknown step \"" + verb + "\"";
        return false;
    }
    std::string rest;
    // Any word left after the arguments fails the line, so "click 10 20 30" is refused.
    if (ok && (in >> rest))
        ok = false;
    if (!ok)
        fault = "bad arguments for \"" + verb + "\"";
    return ok;
}

// The window the steps act on: the innermost modal dialog, else the last shown window.
Window* Target()
{
    // While a modal dialog is up, every step acts on it; otherwise the target is the visible
    // top-level window with the highest serial, that is, the one most recently created or brought
    // to top.
    if (Window* dialog = TopModalDialog())
        return dialog;
    Window* last = nullptr;
    for (Window* w : TopLevelWindows()) {
        if (IsWindowVisible(w))
            last = w;
    }
    return last;
}

void Report(const Step& step, const char* what)
{
    std::fprintf(stderr, "ui script line %d: %s\n", step.line, what);
}

void Run(const Step& step, Script& script)
{
    Window* target = Target();
    // Answer and wait need no window, so they still run when none is shown.
    if (!target && step.op != Op::Answer && step.op != Op::Wait) {
        Report(step, "no window to act on");
        return;
    }
    Window* control = nullptr;
    // These steps name a control by id in a, and a step is reported and skipped when FindControl
    // finds no such control in the target.
    if (step.op == Op::Text || step.op == Op::Select || step.op == Op::Slide || step.op == Op::ClickId) {
        control = FindControl(target, step.a);
        if (!control) {
            Report(step, "no control with that id");
            return;
        }
    }
    switch (step.op) {
    case Op::Move: InjectMouseMove(target, step.a, step.b); break;
    case Op::Click: InjectClick(target, step.a, step.b); break;
    case Op::ClickId: UiClickControl(control); break;
    case Op::Key: {
        // The key goes to the focused window only when it lies under the target's top-level
        // window, and otherwise to the target itself; a down and an up are posted as one press.
        Window* focus = FocusWindow();
        Window* to = focus && TopLevelWindow(focus) == target ? focus : target;
        InjectKey(to, static_cast<uint32_t>(step.a), true);
        InjectKey(to, static_cast<uint32_t>(step.a), false);
        break;
    }
    case Op::Text:
        if (!UiTypeText(control, step.text))
            Report(step, "the control takes no text");
        break;
    case Op::Select:
        if (!UiSelectRow(control, step.b))
            Report(step, "no such row");
        break;
    case Op::Slide:
        if (!UiSlide(control, step.b))
            Report(step, "the control does not slide");
        break;
    // The answer is queued for the next message box, after any answers already scripted.
    case Op::Answer: MessageBoxScriptAppend(static_cast<MbResult>(step.a)); break;
    case Op::Wait:
        script.waiting = true;
        // Only the deadline is set here; Idle then holds back further steps until it has passed.
        script.waitUntil = TimerNowMs() + static_cast<uint64_t>(step.a);
        break;
    case Op::Png: {
        const std::string path = script.out + "/" + step.text + ".png";
        if (!WindowWritePng(target, path))
            Report(step, "the picture could not be written");
        break;
    }
    }
}

// The thread's idle hook runs at most one step per call and tells GetMessage what to do: 0 asks to
// be called again at once, a positive value is the milliseconds left of a wait, and -1 means there
// is nothing to do (no script, or every step done).
int64_t Idle()
{
    Script* script = t_Script;
    if (!script)
        return -1;
    if (script->waiting) {
        const uint64_t now = TimerNowMs();
        if (now < script->waitUntil)
            return static_cast<int64_t>(script->waitUntil - now);
        script->waiting = false;
    }
    if (script->next >= script->steps.size())
        return -1;
    // The step is copied and next is advanced before Run, so a nested message loop that calls Idle
    // again moves on to the following step instead of repeating this one.
    const Step step = script->steps[script->next++];
    Run(step, *script);
    return 0;
}

} // namespace

bool UiScriptStart(std::string_view text, const std::string& outFolder, std::string* error)
{
    auto script = std::make_unique<Script>();
    // An empty folder name means the current directory.
    script->out = outFolder.empty() ? "." : outFolder;
    std::istringstream in{std::string(text)};
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        // A '#' starts a comment only when it comes before the first quote, so a '#' inside quoted
        // text is kept.
        const size_t hash = line.find('#');
        const size_t quote = line.find('"');
        if (hash != std::string::npos && (quote == std::string::npos || hash < quote))
            line.resize(hash);
        // Blank and comment-only lines are skipped but still counted, so reported line numbers
        // match the text.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        Step step;
        step.line = number;
        std::string fault;
        // One bad line rejects the whole script, and any script already running on the thread is
        // left in place.
        if (!ParseLine(line, step, fault)) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + fault;
            return false;
        }
        script->steps.push_back(step);
    }
    // The old script is removed only after the new one has parsed; Idle is then installed as this
    // thread's hook.
    UiScriptStop();
    t_Script = script.release();
    SetThreadIdleHook(Idle);
    return true;
}

bool UiScriptStartFile(const std::string& hostPath, const std::string& outFolder, std::string* error)
{
    std::ifstream file(hostPath);
    if (!file) {
        if (error)
            *error = hostPath + ": cannot be read";
        return false;
    }
    std::stringstream all;
    all << file.rdbuf();
    // The whole file is read into memory and parsed as text, with the same rules as UiScriptStart.
    return UiScriptStart(all.str(), outFolder, error);
}

void UiScriptStop()
{
    delete t_Script;
    t_Script = nullptr;
    // The hook is cleared only while it is still this player's, so any other idle hook set since
    // is kept.
    if (ThreadIdleHook() == Idle)
        SetThreadIdleHook(nullptr);
}

} // namespace plat
