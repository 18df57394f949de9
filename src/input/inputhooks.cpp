// inputhooks.cpp -- the hooks' defaults: zero words, nothing in play or open, a console line of
// its own and requests that do nothing.
#include "input/inputhooks.h"

namespace {

// One constant zero stands behind every read-only word hook: the pass counter, the mode, the
// hosting flag and the console-open flag all read 0 until the game replaces them.
const int32_t s_Zero = 0;
// The one word the input writes, so a menu-back request lands in storage of its own and stays
// unread until the game hands down its own word.
int32_t s_MenuBackRequest = 0;
constexpr int32_t LINE_SIZE = 100;
// The console line's default buffer; consoleLineSize below is set from the same constant, so a
// writer that keeps within that size stays inside this array.
char s_Line[LINE_SIZE] = {};

// Serves every int32_t query, so submittedFrameCount also stays at 0 and the pad script's clock
// never advances under the defaults.
int32_t Never() { return 0; }
int64_t NoTime() { return 0; }
void Nothing() {}
void NoStep(int32_t /*step*/) {}
uint8_t NoSwitch() { return 0; }   // and no sensitivity
void NoSwitchSet(uint8_t /*on*/) {}
void NoCopy(char* /*line*/, int32_t /*size*/) {}
int32_t NoPrint(const char* /*text*/) { return 0; }
void NoColoredPrint(const char* /*text*/, int32_t /*mode*/) {}
const char* NoLabel() { return ""; }
void NoText(const char* /*text*/) {}

} // namespace

// constinit makes the record constant-initialized, so any code, even a static initializer in
// another file, reads these defaults rather than zeroed pointers.
constinit InputHooks g_InputHooks = {
    .passCounter = &s_Zero,
    .currentMode = &s_Zero,
    .netHosting = &s_Zero,
    .menuBackRequest = &s_MenuBackRequest,
    .gameplayMode = Never,
    .menusOpenCount = Never,
    .anyMenuOpen = Never,
    .netConnectErrorShown = Never,
    .submittedFrameCount = Never,
    .gameTimeMs = NoTime,
    .horizontalSensitivity = NoSwitch,
    .verticalSensitivity = NoSwitch,
    .musicVolumeStep = Never,
    .effectsVolumeStep = Never,
    .speechVolumeStep = Never,
    .setMusicVolumeStep = NoStep,
    .setEffectsVolumeStep = NoStep,
    .setSpeechVolumeStep = NoStep,
    .stereoSwitch = NoSwitch,
    .setStereoSwitch = NoSwitchSet,
    .consoleIsOpen = &s_Zero,
    .consoleLine = s_Line,
    .consoleLineSize = LINE_SIZE,
    .consoleOpen = Nothing,
    .consoleClose = Nothing,
    .consoleCopyPreviousLine = NoCopy,
    .consoleHistoryLineUp = Nothing,
    .consoleHistoryLineDown = Nothing,
    .consoleHistoryPageUp = Nothing,
    .consoleHistoryPageDown = Nothing,
    .consoleHistoryOldest = Nothing,
    .consoleHistoryNewestPage = Nothing,
    .messageLogPrint = NoPrint,
    .messageLogPrintColored = NoColoredPrint,
    .chatRecipientsRebuild = Nothing,
    .chatRecipientPrevious = Nothing,
    .chatRecipientNext = Nothing,
    .chatRecipientLabel = NoLabel,
    .chatSendText = NoText,
    .chatSendReset = Nothing,
    .copyRemotePlayerPads = Nothing,
    .requestConsolePing = NoText,
    .printServerSettings = Nothing,
    .printHandicaps = Nothing,
    .printLevelList = Nothing,
    .consoleSuicide = Nothing,
};
