// messagebox.cpp -- message boxes answered by policy: a test's script first, else headless.
#include "platform/ui/messagebox.h"

#include "platform/kernel/kernel.h"

#include <atomic>
#include <fstream>
#include <cstdio>
#include <deque>
#include <mutex>

namespace plat {

namespace {

std::mutex g_BoxLock;
std::vector<MessageBoxRecord> g_BoxLog;
std::deque<MbResult> g_BoxScript;
std::atomic<MessageBoxPresenter> g_BoxPresenter{nullptr};

// The answer nobody has to give: the default button, and the way out of any retry loop.
MbResult HeadlessAnswer(MbButtons buttons)
{
    switch (buttons) {
    case MbButtons::Ok:
    case MbButtons::OkCancel:
        return MbResult::Ok;
    case MbButtons::YesNo:
    case MbButtons::YesNoCancel:
        return MbResult::Yes;
    case MbButtons::RetryCancel:
        return MbResult::Cancel;
    case MbButtons::AbortRetryIgnore:
        return MbResult::Abort;
    }
    return MbResult::Ok;
}

} // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    g_BoxPresenter.store(presenter);
}

MbResult MessageBox(Window* owner, const std::string& text, const std::string& title,
                    MbButtons buttons, MbIcon icon)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    bool scripted = false;
    MbResult answer = HeadlessAnswer(buttons);
    {
        std::lock_guard<std::mutex> hold(g_BoxLock);
        if (!g_BoxScript.empty()) {
            answer = g_BoxScript.front();
            g_BoxScript.pop_front();
            scripted = true;
        }
    }
    // The desktop's box waits for the user without the lock held: another thread's box may come.
    if (!scripted) {
        if (MessageBoxPresenter presenter = g_BoxPresenter.load()) {
            const int shown = presenter(owner, text, title, buttons, icon);
            if (shown > 0) answer = static_cast<MbResult>(shown);
        }
    }
    std::lock_guard<std::mutex> hold(g_BoxLock);
    g_BoxLog.push_back(MessageBoxRecord{owner, text, title, buttons, icon, answer});
    return answer;
}

void ShowHelpFile(Window* owner, const std::string& path)
{
    constexpr size_t HELP_SHOWN_BYTES = 4096;
    std::string text;
    std::ifstream in(ResolvePath(path), std::ios::binary);
    if (in) {
        text.resize(HELP_SHOWN_BYTES);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
    }
    if (!in && text.empty()) {
        text = "Cannot open the help file " + path + ".";
    } else {
        // Plain text only: other bytes (a help file of another kind) show as '?'.
        for (char& c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 && c != '\n' && c != '\t') c = c == '\r' ? ' ' : '?';
        }
    }
    MessageBox(owner, text, "Help", MbButtons::Ok, MbIcon::Information);
}

const std::vector<MessageBoxRecord>& MessageBoxLog()
{
    return g_BoxLog;
}

void MessageBoxClearLog()
{
    std::lock_guard<std::mutex> hold(g_BoxLock);
    g_BoxLog.clear();
}

void MessageBoxScript(std::vector<MbResult> answers)
{
    std::lock_guard<std::mutex> hold(g_BoxLock);
    g_BoxScript.assign(answers.begin(), answers.end());
}

void MessageBoxScriptAppend(MbResult answer)
{
    std::lock_guard<std::mutex> hold(g_BoxLock);
    g_BoxScript.push_back(answer);
}

} // namespace plat
