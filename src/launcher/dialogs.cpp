// dialogs.cpp -- setup dialog requests, recorded and answered by policy.
#include "launcher/dialogs.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "launcher/inputdialogs.h"

namespace {

std::mutex g_DialogLock;
std::vector<SetupDialogRecord> g_DialogLog;
std::deque<int32_t> g_DialogScript;

} // namespace

int32_t RunSetupDialog(plat::Window* owner, int32_t dialog)
{
    std::unique_lock<std::mutex> hold(g_DialogLock);
    int32_t answer = 0;
    if (!g_DialogScript.empty()) {
        answer = g_DialogScript.front() ? 1 : 0;
        g_DialogScript.pop_front();
    } else {
        // The input dialogs run for real (main thread only, so the lock is not held meanwhile).
        hold.unlock();
        answer = std::max(RunInputSetupDialog(owner, dialog), 0);
        hold.lock();
    }
    g_DialogLog.push_back(SetupDialogRecord{owner, dialog, answer});
    return answer;
}

std::vector<SetupDialogRecord> SetupDialogLog()
{
    std::lock_guard<std::mutex> hold(g_DialogLock);
    return g_DialogLog;
}

void SetupDialogClearLog()
{
    std::lock_guard<std::mutex> hold(g_DialogLock);
    g_DialogLog.clear();
}

void SetupDialogScript(std::vector<int32_t> answers)
{
    std::lock_guard<std::mutex> hold(g_DialogLock);
    g_DialogScript.assign(answers.begin(), answers.end());
}
