// messagebox.cpp -- message boxes answered by policy: a test's script first, else headless.
#include "platform/ui/messagebox.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace plat {

namespace {

std::mutex g_BoxLock;
std::vector<MessageBoxRecord> g_BoxLog;
std::deque<MbResult> g_BoxScript;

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

MbResult MessageBox(Window* owner, const std::string& text, const std::string& title,
                    MbButtons buttons, MbIcon icon)
{
    std::lock_guard<std::mutex> hold(g_BoxLock);
    MbResult answer;
    if (!g_BoxScript.empty()) {
        answer = g_BoxScript.front();
        g_BoxScript.pop_front();
    } else {
        answer = HeadlessAnswer(buttons);
    }
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    g_BoxLog.push_back(MessageBoxRecord{owner, text, title, buttons, icon, answer});
    return answer;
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
