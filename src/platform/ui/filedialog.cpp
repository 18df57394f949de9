// filedialog.cpp -- file dialogs answered by policy: a test's script first, else cancelled.
#include "platform/ui/filedialog.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace plat {

namespace {

// One lock covers both the log and the script, and FileDialog holds it for its whole run.
std::mutex g_DialogLock;
std::vector<FileDialogRecord> g_DialogLog;
std::deque<FileDialogAnswer> g_DialogScript;

} // namespace

bool FileDialog(Window* owner, const FileDialogRequest& request, std::string& outPath)
{
    std::lock_guard<std::mutex> hold(g_DialogLock);
    // With no script left, the answer is a cancel.
    FileDialogAnswer answer{false, {}};
    if (!g_DialogScript.empty()) {
        // Each call takes the next scripted answer in order.
        answer = g_DialogScript.front();
        g_DialogScript.pop_front();
    }
    std::fprintf(stderr, "%s: %s\n", request.title.c_str(),
                 answer.chosen ? answer.path.c_str() : "(cancelled)");
    g_DialogLog.push_back(FileDialogRecord{owner, request, answer.chosen, answer.path});
    // When cancelled, outPath is left untouched.
    if (answer.chosen)
        outPath = answer.path;
    return answer.chosen;
}

std::vector<FileDialogRecord> FileDialogLog()
{
    std::lock_guard<std::mutex> hold(g_DialogLock);
    // The log is returned as a copy, so callers read it without the lock.
    return g_DialogLog;
}

void FileDialogClearLog()
{
    std::lock_guard<std::mutex> hold(g_DialogLock);
    g_DialogLog.clear();
}

void FileDialogScript(std::vector<FileDialogAnswer> answers)
{
    std::lock_guard<std::mutex> hold(g_DialogLock);
    // This replaces any answers still queued rather than appending to them.
    g_DialogScript.assign(answers.begin(), answers.end());
}

} // namespace plat
