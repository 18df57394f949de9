// dialogs.cpp -- setup dialog requests, recorded and answered by policy.
#include "launcher/dialogs.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "launcher/inputdialogs.h"
#include "launcher/setupdialogs.h"

namespace {

// g_DialogLock guards both the log and the script; the front of the script is the next answer
// given.
std::mutex g_DialogLock;
std::vector<SetupDialogRecord> g_DialogLog;
std::deque<int32_t> g_DialogScript;

struct BuiltDialog {
    int32_t dialog;
    int32_t (*show)(plat::Window* owner);
};
// Dialogs with their own show function; every other id goes to RunInputSetupDialog.
constexpr BuiltDialog BUILT_DIALOGS[] = {
    {DIALOG_AUDIO, ShowAudioDialog},
    {DIALOG_VIDEO, ShowVideoDialog},
    {DIALOG_HOST_GAME, ShowHostGameDialog},
    {DIALOG_IP_ADDRESS, ShowIpAddressDialog},
    {DIALOG_ARENA_WEAPONS, ShowArenaWeaponsDialog},
};

} // namespace

int32_t RunSetupDialog(plat::Window* owner, int32_t dialog)
{
    bool scripted = false;
    int32_t answer = 0;
    {
        std::lock_guard<std::mutex> hold(g_DialogLock);
        if (!g_DialogScript.empty()) {
            scripted = true;
            // Any nonzero scripted answer becomes 1, so a script of {5, 0} answers 1 and then 0
            // without opening anything.
            answer = g_DialogScript.front() ? 1 : 0;
            g_DialogScript.pop_front();
        }
    }
    if (!scripted) {
        // Modal: runs without the lock held. The input dialogs answer -1 for a dialog that is
        // none of theirs.
        bool built = false;
        for (const BuiltDialog& b : BUILT_DIALOGS) {
            if (b.dialog == dialog) {
                answer = b.show(owner);
                built = true;
            }
        }
        // std::max turns the input dialogs' -1 into 0, the answer for closed without OK.
        if (!built)
            answer = std::max(RunInputSetupDialog(owner, dialog), 0);
    }
    // Scripted and shown answers are both logged, together with the owner as it was passed in.
    std::lock_guard<std::mutex> hold(g_DialogLock);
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
    // Replaces whatever remains of an earlier script.
    g_DialogScript.assign(answers.begin(), answers.end());
}
