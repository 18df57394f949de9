// keyboard.cpp -- the keyboard device, the per-poll keyboard stage that turns held keys into game
// functions, the text entry the console and the chat share, and the characters keys type.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/gamewords.h"
#include "input/console.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputhooks.h"
#include "pads/pads.h"
#include "platform/devices/devices.h"
#include "platform/ui/window.h"

// Holds 1 while the key with that scan code is held and 0 otherwise. ReadKeyboard writes it from
// events, and the text-entry paths clear single entries so that ApplyKeyBindings does not see a
// key that was used for text.
int32_t g_KeyDown[256];

namespace {

namespace dev = plat::dev;

// Escape pressed while the current mode equals this value and the connect error is shown sets the
// Esc report.
constexpr int32_t MODE_NETWORK_CONNECT = 19;
// After StartRepeat, a held text key repeats only once this many milliseconds have passed. Repeats
// never move the start time, so past the delay the key repeats on every poll.
constexpr uint64_t REPEAT_DELAY_MS = 750;
// Chat messages are cut to this length when they are sent.
constexpr size_t CHAT_MESSAGE_MAX = 216;

// Extended keys use their base code plus 0x80. For example, KEY_PADENTER 0x9C sits beside
// KEY_RETURN 0x1C.
constexpr int32_t KEY_ESCAPE = 0x01, KEY_BACK = 0x0E, KEY_TAB = 0x0F, KEY_RETURN = 0x1C, KEY_LCTRL = 0x1D,
                  KEY_LSHIFT = 0x2A, KEY_RSHIFT = 0x36, KEY_LALT = 0x38, KEY_F3 = 0x3D, KEY_PADENTER = 0x9C,
                  KEY_RCTRL = 0x9D, KEY_RALT = 0xB8, KEY_HOME = 0xC7, KEY_UP = 0xC8, KEY_PGUP = 0xC9,
                  KEY_LEFT = 0xCB, KEY_RIGHT = 0xCD, KEY_END = 0xCF, KEY_DOWN = 0xD0, KEY_PGDN = 0xD1;

// Null until CreateKeyboardDevice succeeds. While it is null, ReadKeyboard returns 0 at once.
dev::Keyboard* s_Keyboard = nullptr;
// Counts lost, not-acquired and invalid-parameter read results. KeyboardResetState sets it back to
// 0.
int32_t s_ReadErrors = 0;
// Key events held over to the next read: a key pressed and released between two reads is seen
// held for one read and released at the next, so that no tap, however short, goes unseen. (The
// game thread's reads only.)
std::vector<dev::KeyEvent> s_HeldOver;
// When nonzero, ReadKeyboard writes every applied key event to debug output.
std::atomic<int32_t> s_KeyTrace{0};
// Set to 1 by ReadKeyboard and otherwise changed only through InputSetEscReport, so it stays set
// until someone clears it.
std::atomic<int32_t> s_EscReported{0};

// Each entry its own copy of the text ("" types nothing).
constexpr size_t KEY_CHAR_SIZE = 16;
// SetKeyName cuts each text to 15 characters plus the terminator. TypedCharFromKey uses only the
// first character.
char s_KeyChars[256][KEY_CHAR_SIZE];

// Text entry state.
int32_t s_ChatEntry = 0;
// Left and right keys share one flag each. Of the three, only s_Shift changes what
// TypedCharFromKey types.
int32_t s_Shift = 0, s_Ctrl = 0, s_Alt = 0;
// -1 means no key is repeating.
int32_t s_RepeatKey = -1;
// The character a repeat appends. It is 0 for keys whose repeat does not append.
char s_RepeatChar = 0;
// Set by StartRepeat and TextEntryReset.
uint64_t s_RepeatDownMs = 0;

// The console and the chat edit this same buffer.
char* Line() { return g_InputHooks.consoleLine; }

// Gates the history and copy keys, which only work while the console is open.
bool ConsoleOnly() { return *g_InputHooks.consoleIsOpen != 0; }

// Each call restarts the repeat delay, so a fresh press waits the full REPEAT_DELAY_MS again.
void StartRepeat(int32_t key, char ch)
{
    s_RepeatKey = key;
    s_RepeatChar = ch;
    s_RepeatDownMs = InputNowMs();
}

void StopRepeat() { s_RepeatKey = -1; }

void ClearModifiers()
{
    s_Shift = 0;
    s_Ctrl = 0;
    s_Alt = 0;
}

// Every append passes the length test.
void AppendChar(char ch)
{
    // A full line drops the character without notice. The buffer must hold TEXT_ENTRY_MAX
    // characters plus the terminator, because at n == TEXT_ENTRY_MAX - 1 the terminator goes to
    // index TEXT_ENTRY_MAX.
    char* line = Line();
    const size_t n = std::strlen(line);
    if (n < static_cast<size_t>(TEXT_ENTRY_MAX)) {
        line[n] = ch;
        line[n + 1] = '\0';
    }
}

void RemoveChar()
{
    char* line = Line();
    const size_t n = std::strlen(line);
    const size_t keep = ChatEntryActive() != 0 ? 1 : 0;   // the chat's leading blank stays
    // With keep 1 and the line " a", one removal leaves " " and further removals do nothing.
    if (n > keep) {
        line[n - 1] = '\0';
    }
}

// In chat, Up picks the previous recipient. In the console, it scrolls the history.
void StepUp()
{
    if (ChatEntryActive() != 0) {
        g_InputHooks.chatRecipientPrevious();
    } else {
        g_InputHooks.consoleHistoryLineUp();
    }
}

void StepDown()
{
    if (ChatEntryActive() != 0) {
        g_InputHooks.chatRecipientNext();
    } else {
        g_InputHooks.consoleHistoryLineDown();
    }
}

// Clears the chat flag first, so text entry has ended by the time the caller's loop looks again.
void SendChatLine()
{
    s_ChatEntry = 0;
    ClearModifiers();
    StopRepeat();
    std::string message;
    ExpandConsoleMacros(Line(), &message);
    // Only the message is cut to 216 characters. The recipient label added below is not counted.
    if (message.size() > CHAT_MESSAGE_MAX) {
        message.resize(CHAT_MESSAGE_MAX);
    }
    g_InputHooks.chatSendText(message.c_str());
    const std::string shown = std::string(g_InputHooks.chatRecipientLabel()) + ":" + message;
    g_InputHooks.messageLogPrintColored(shown.c_str(), 2);
    Line()[0] = '\0';
    // Without this, ApplyKeyBindings at the end of the same read would see Return held once text
    // entry has ended and turn it into a function.
    g_KeyDown[KEY_RETURN] = 0;
}

void RunConsoleLine()
{
    StopRepeat();
    std::string expanded;
    ExpandConsoleMacros(Line(), &expanded);
    g_InputHooks.messageLogPrintColored(expanded.c_str(), 1);
    ExecuteConsoleLine(expanded.c_str(), 1);
    // Checked after executing, because the executed line may itself have closed the console.
    if (*g_InputHooks.consoleIsOpen != 0) {
        g_InputHooks.consoleHistoryNewestPage();
    }
    Line()[0] = '\0';
}

void CloseConsoleFromKey(int32_t scanCode)
{
    s_ChatEntry = 0;
    ClearModifiers();
    g_InputHooks.chatSendReset();
    Line()[0] = '\0';
    StopRepeat();
    g_InputHooks.consoleClose();
    // Keeps ApplyKeyBindings from mapping the still-held console key to its function in the same
    // read.
    g_KeyDown[scanCode] = 0;
}

// Maps an unshifted symbol or digit to its shifted form, for example '2' to '@' and ';' to ':'.
// Any character not in the table comes back unchanged. Letters never reach here.
char ShiftedChar(char c)
{
    static constexpr char PAIRS[][2] = {{'\'', '"'}, {',', '<'}, {'-', '_'}, {'.', '>'}, {'/', '?'}, {'0', ')'},
                                        {'1', '!'},  {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'},
                                        {'7', '&'},  {'8', '*'}, {'9', '('}, {';', ':'}, {'=', '+'}, {'[', '{'},
                                        {'\\', '|'}, {']', '}'}};
    for (const auto& pair : PAIRS) {
        if (pair[0] == c) {
            return pair[1];
        }
    }
    return c;
}

// Matches the keypad digit keys 7, 8, 9, 4, 6, 1, 2 and 3 as named by BuildKeyNames. Keypad 5
// (0x4C) is left out.
bool IsKeypadDirection(int32_t scanCode)
{
    switch (scanCode) {
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4D: case 0x4F: case 0x50: case 0x51: return true;
    default: return false;
    }
}

} // namespace

// ---- Shared with the other stages ---------------------------------------------------------

void InputSetChatEntry(int32_t on) { s_ChatEntry = on != 0 ? 1 : 0; }

// Chat entry needs an open net session too, so s_ChatEntry may stay 1 yet have no effect after the
// session closes.
int32_t ChatEntryActive() { return g_NetSessionOpen != 0 && s_ChatEntry != 0 ? 1 : 0; }

// Even with the console open, keys go to bindings and not to text entry unless InputInPlay holds.
int32_t TextEntryActive() { return (ChatEntryActive() != 0 || *g_InputHooks.consoleIsOpen != 0) && InputInPlay() ? 1 : 0; }

void TextEntryReset()
{
    ClearModifiers();
    StopRepeat();
    s_RepeatDownMs = InputNowMs();
}

// Clears every held key and the events waiting from the last read, so no release already in flight
// reaches the next read.
void KeyboardResetState()
{
    std::memset(g_KeyDown, 0, sizeof g_KeyDown);
    s_HeldOver.clear();
    s_ChatEntry = 0;
    TextEntryReset();
    s_ReadErrors = 0;
}

void KeyboardShutdown()
{
    // A second call finds the pointer null and only clears the held-over events. The device is
    // unacquired before it is released.
    if (s_Keyboard != nullptr) {
        dev::KeyboardUnacquire(s_Keyboard);
        dev::KeyboardRelease(s_Keyboard);
        s_Keyboard = nullptr;
    }
    s_HeldOver.clear();
}

void InputSetKeyTrace(int32_t on) { s_KeyTrace.store(on != 0 ? 1 : 0); }

int32_t InputEscReported() { return s_EscReported.load(); }

void InputSetEscReport(int32_t reported) { s_EscReported.store(reported); }

// ---- Device ----------------------------------------------------------------------------

int32_t CreateKeyboardDevice(plat::Window* /*window*/)
{
    // Any existing device is let go first, so calling this twice does not leave two devices. The
    // acquire result is not checked here, because ReadKeyboard acquires again on lost or
    // not-acquired reads.
    KeyboardShutdown();
    s_Keyboard = dev::KeyboardCreate();
    if (s_Keyboard == nullptr) {
        return 0;
    }
    dev::KeyboardAcquire(s_Keyboard);
    return 1;
}

int32_t ReadKeyboard()
{
    if (s_Keyboard == nullptr) {
        return 0;
    }
    dev::KeyEvent events[dev::KEYBOARD_BUFFER_EVENTS];
    int32_t count = 0;
    // Lost and not-acquired reads acquire again and retry, giving up with 0 on the READ_TRIES-th
    // failure. Any other error returns 0 at once, and of those only InvalidParam is counted.
    for (int32_t tries = 1;; ++tries) {
        const dev::Result r = dev::KeyboardRead(s_Keyboard, events, dev::KEYBOARD_BUFFER_EVENTS, &count);
        if (r == dev::Result::Ok) {
            break;
        }
        if (r == dev::Result::InputLost || r == dev::Result::NotAcquired) {
            s_ReadErrors += 1;
            if (tries >= READ_TRIES) {
                return 0;
            }
            dev::KeyboardAcquire(s_Keyboard);
            continue;
        }
        if (r == dev::Result::InvalidParam) {
            s_ReadErrors += 1;
        }
        return 0;
    }
    // What the previous read held over comes first, in the order the keys were fed.
    std::vector<dev::KeyEvent> taken;
    taken.swap(s_HeldOver);
    taken.insert(taken.end(), events, events + count);
    // Marks keys pressed earlier in this same batch, so a press and its release never land in one
    // read.
    bool pressedNow[256] = {};
    for (size_t i = 0; i < taken.size(); ++i) {
        const int32_t scan = taken[i].scanCode;
        const int32_t down = taken[i].down != 0 ? 1 : 0;
        // Given A down, A up, B down: A down is applied, then A up and B down wait. The next read
        // applies A up first, then B down. Events of other keys after the release wait too, which
        // keeps their order.
        if (down == 0 && pressedNow[scan]) {
            // Released in the read that pressed it: the release and all after it wait a read.
            s_HeldOver.assign(taken.begin() + static_cast<std::ptrdiff_t>(i), taken.end());
            break;
        }
        pressedNow[scan] = down != 0;
        if (s_KeyTrace.load() != 0) {
            char line[64];
            std::snprintf(line, sizeof line, "Key 0x%02X %s (pass %d)\n", scan, down != 0 ? "down" : "up",
                          *g_InputHooks.passCounter);
            plat::DebugOutput(line);
        }
        // Called for every applied event, presses and releases alike.
        InputNoteInput();
        g_KeyDown[scan] = down;
        if (scan == KEY_ESCAPE && down != 0 && *g_InputHooks.currentMode == MODE_NETWORK_CONNECT &&
            g_InputHooks.netConnectErrorShown() != 0) {
            InputSetEscReport(1);
        }
        // Checked per event because a key such as Return or Escape can end text entry partway
        // through the batch. Later events then only update g_KeyDown.
        if (TextEntryActive() != 0) {
            HandleTextEntryKey(scan, down);
        }
    }
    // Runs once per successful read on the final held state, after all the batch's events.
    ApplyKeyBindings();
    return 1;
}

void ApplyKeyBindings()
{
    // While text entry is active, no held key becomes a game function.
    if (TextEntryActive() != 0) {
        return;
    }
    for (int32_t scan = 0; scan < 256; ++scan) {
        if (g_KeyDown[scan] == 0) {
            continue;
        }
        const int32_t p = g_InputSettings.keyPlayer[scan];
        const int32_t f = g_InputSettings.keyFunction[scan];
        // Keys not bound to a local player are skipped.
        if (p < 0 || p >= LOCAL_PLAYERS) {
            continue;
        }
        // A keypad direction drives the stick flags only for a player whose extension flag is set
        // and who holds A or B. Otherwise it maps like any other bound key.
        if (IsKeypadDirection(scan) && PadExtGetPlayerFlag(p) != 0 && (PadGetButtons(p) & (PAD_A | PAD_B)) != 0) {
            NumpadToDirection(scan, 1, p);
        } else {
            KeyToFunction(f, 1, scan, p);
        }
    }
}

void KeyToFunction(int32_t function, int32_t held, int32_t scanCode, int32_t player)
{
    if (player < 0 || player >= LOCAL_PLAYERS) {
        return;
    }
    // A held Escape becomes menu back while any menu is open, and also raises the menu-back
    // request. A released Escape stays menu back if that function is already pressed for the
    // player.
    if (scanCode == KEY_ESCAPE) {
        if (held != 0 && g_InputHooks.anyMenuOpen() != 0) {
            function = FUNCTION_MENU_BACK;
            *g_InputHooks.menuBackRequest = 1;
        } else if (held == 0 && g_FunctionPressed[FUNCTION_MENU_BACK][player] != 0) {
            function = FUNCTION_MENU_BACK;
        }
    }
    // Outside play, Return and the arrows override the bound function, so menus work whatever the
    // bindings are.
    if (InputOutsidePlay()) {
        switch (scanCode) {
        case KEY_RETURN:
        case KEY_PADENTER: function = FUNCTION_START; break;
        case KEY_UP: function = 10; break;
        case KEY_DOWN: function = 11; break;
        case KEY_LEFT: function = 17; break;
        case KEY_RIGHT: function = 16; break;
        default: break;
        }
    }
    // Only 0 through FUNCTION_MENU_BACK are valid. A released key only picks the function and sets
    // no flag.
    if (function < 0 || function > FUNCTION_MENU_BACK) {
        return;
    }
    if (held != 0) {
        g_FunctionPressed[function][player] = 1;
    }
}

// Each straight key sets one stick flag and each diagonal sets two. For example, 0x47 sets right
// and down. ApplyKeyBindings always passes down as 1.
void NumpadToDirection(int32_t scanCode, int32_t down, int32_t player)
{
    const int32_t v = down != 0 ? 1 : 0;
    switch (scanCode) {
    case 0x48: PadExtSetStickRight(v, player); break;
    case 0x50: PadExtSetStickLeft(v, player); break;
    case 0x4B: PadExtSetStickDown(v, player); break;
    case 0x4D: PadExtSetStickUp(v, player); break;
    case 0x47:
        PadExtSetStickRight(v, player);
        PadExtSetStickDown(v, player);
        break;
    case 0x49:
        PadExtSetStickRight(v, player);
        PadExtSetStickUp(v, player);
        break;
    case 0x4F:
        PadExtSetStickLeft(v, player);
        PadExtSetStickDown(v, player);
        break;
    case 0x51:
        PadExtSetStickLeft(v, player);
        PadExtSetStickUp(v, player);
        break;
    default: break;
    }
}

int32_t PollKeyboard()
{
    if (TextEntryActive() != 0) {
        RepeatTextKey();
    }
    // Outside chat, every local player's stickY is held to -80..80. For example, -100 becomes -80
    // and 50 stays 50.
    if (ChatEntryActive() == 0) {
        for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
            int8_t& y = g_ControllerStates[p].stickY;
            y = static_cast<int8_t>(std::clamp<int32_t>(y, -80, 80));
        }
    }
    return 1;
}

// ---- Text entry -------------------------------------------------------------------------

void HandleTextEntryKey(int32_t scanCode, int32_t down)
{
    // Done before the modifier cases, so releasing a repeating key always stops its repeat.
    if (down == 0 && scanCode == s_RepeatKey) {
        StopRepeat();
    }
    switch (scanCode) {
    case KEY_LCTRL:
    // Releasing either Ctrl clears the flag even while the other Ctrl is still held. The same
    // holds for Shift and Alt.
    case KEY_RCTRL: s_Ctrl = down; return;
    case KEY_LSHIFT:
    case KEY_RSHIFT: s_Shift = down; return;
    case KEY_LALT:
    case KEY_RALT: s_Alt = down; return;
    default: break;
    }
    // From here on, only presses act.
    if (down == 0) {
        return;
    }
    switch (scanCode) {
    // Empties the line and ends chat, but leaves an open console open.
    case KEY_ESCAPE:
        s_ChatEntry = 0;
        ClearModifiers();
        Line()[0] = '\0';
        break;
    // There is no cursor, so Left deletes the last character just as Backspace does.
    case KEY_BACK:
    case KEY_LEFT:
        RemoveChar();
        StartRepeat(scanCode, 0);
        break;
    // Its repeat appends four more spaces each time, by way of s_RepeatChar.
    case KEY_TAB:
        for (int32_t i = 0; i < 4; ++i) {
            AppendChar(' ');
        }
        StartRepeat(scanCode, ' ');
        break;
    case KEY_RETURN:
        if (ChatEntryActive() != 0) {
            SendChatLine();
        } else {
            RunConsoleLine();
        }
        break;
    case KEY_F3:
        if (ConsoleOnly()) {
            g_InputHooks.consoleCopyPreviousLine(Line(), g_InputHooks.consoleLineSize);
        }
        break;
    case KEY_HOME:
        if (ConsoleOnly()) {
            g_InputHooks.consoleHistoryOldest();
            StopRepeat();
        }
        break;
    case KEY_END:
        if (ConsoleOnly()) {
            g_InputHooks.consoleHistoryNewestPage();
            StopRepeat();
        }
        break;
    case KEY_UP:
        StepUp();
        StartRepeat(scanCode, 0);
        break;
    case KEY_DOWN:
        StepDown();
        StartRepeat(scanCode, 0);
        break;
    case KEY_PGUP:
        if (ConsoleOnly()) {
            g_InputHooks.consoleHistoryPageUp();
            StartRepeat(scanCode, 0);
        }
        break;
    case KEY_PGDN:
        if (ConsoleOnly()) {
            g_InputHooks.consoleHistoryPageDown();
            StartRepeat(scanCode, 0);
        }
        break;
    // Right appends a space, the opposite of Left.
    case KEY_RIGHT:
        AppendChar(' ');
        StartRepeat(scanCode, ' ');
        break;
    default:
        // A key with no character closes the console only when it is open and the key is bound to
        // FUNCTION_CONSOLE. Any other key without a character does nothing.
        if (KeyName(scanCode) == nullptr) {
            if (*g_InputHooks.consoleIsOpen != 0 && g_InputSettings.keyFunction[scanCode] == FUNCTION_CONSOLE) {
                CloseConsoleFromKey(scanCode);
            }
        } else {
            TypedCharFromKey(scanCode, Line(), s_Shift, s_Ctrl, s_Alt);
        }
        break;
    }
}

// Returns 1 once a character has been appended. It returns 0 for a null line, a key with no
// character, or a full line.
int32_t TypedCharFromKey(int32_t scanCode, char* text, int32_t shift, int32_t /*ctrl*/, int32_t /*alt*/)
{
    const char* name = KeyName(scanCode);
    if (text == nullptr || name == nullptr) {
        return 0;
    }
    const size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(TEXT_ENTRY_MAX)) {
        return 0;
    }
    // For example, 0x1E ("A") gives 'a' without Shift, and 0x03 ("2") with Shift gives '@' through
    // ShiftedChar. Ctrl and Alt are not used.
    char c = name[0];
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
        c = static_cast<char>(shift != 0 ? std::toupper(static_cast<unsigned char>(c))
                                         : std::tolower(static_cast<unsigned char>(c)));
    } else if (shift != 0) {
        c = ShiftedChar(c);
    }
    text[n] = c;
    text[n + 1] = '\0';
    StartRepeat(scanCode, c);
    return 1;
}

// PgUp and PgDn only start a repeat while the console is open, so their repeat does not check
// again.
void RepeatTextKey()
{
    if (s_RepeatKey < 0 || InputNowMs() - s_RepeatDownMs < REPEAT_DELAY_MS) {
        return;
    }
    switch (s_RepeatKey) {
    case KEY_BACK:
    case KEY_LEFT: RemoveChar(); break;
    case KEY_TAB:
        for (int32_t i = 0; i < 4; ++i) {
            AppendChar(s_RepeatChar);
        }
        break;
    case KEY_UP: StepUp(); break;
    case KEY_DOWN: StepDown(); break;
    case KEY_PGUP: g_InputHooks.consoleHistoryPageUp(); break;
    case KEY_PGDN: g_InputHooks.consoleHistoryPageDown(); break;
    default: AppendChar(s_RepeatChar); break;
    }
}

// ---- Key characters ---------------------------------------------------------------------

const char* KeyName(int32_t scanCode)
{
    // Out-of-range codes and keys with no text both give null, and callers treat null as a key
    // that types nothing.
    if (scanCode < 0 || scanCode > 255 || s_KeyChars[scanCode][0] == '\0') {
        return nullptr;
    }
    return s_KeyChars[scanCode];
}

void SetKeyName(int32_t scanCode, const char* text)
{
    if (scanCode >= 0 && scanCode <= 255) {
        // A null text stores the empty string, which makes KeyName return null for that key.
        std::snprintf(s_KeyChars[scanCode], KEY_CHAR_SIZE, "%s", text != nullptr ? text : "");
    }
}

void BuildKeyNames()
{
    // Every key not listed below keeps an empty entry and types nothing. This must run before any
    // key can type.
    std::memset(s_KeyChars, 0, sizeof s_KeyChars);
    struct Row {
        uint8_t first;
        const char* keys;
    };
    static constexpr Row ROWS[] = {{0x02, "1234567890"}, {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
    // Each row fills consecutive scan codes. For example, "1234567890" from 0x02 covers 0x02
    // through 0x0B.
    for (const Row& row : ROWS) {
        for (int32_t i = 0; row.keys[i] != '\0'; ++i) {
            s_KeyChars[row.first + i][0] = row.keys[i];
        }
    }
    struct Single {
        uint8_t scan;
        const char* text;
    };
    static constexpr Single SINGLES[] = {
        {0x0C, "-"}, {0x0D, "="}, {0x1A, "["}, {0x1B, "]"}, {0x27, ";"}, {0x28, "'"}, {0x2B, "\\"}, {0x33, ","},
        {0x34, "."}, {0x35, "/"}, {0x37, "*"}, {0x39, " "}, {0x47, "7"}, {0x48, "8"}, {0x49, "9"},  {0x4A, "-"},
        {0x4B, "4"}, {0x4C, "5"}, {0x4D, "6"}, {0x4E, "+"}, {0x4F, "1"}, {0x50, "2"}, {0x51, "3"},  {0x52, "0"},
        {0x53, "."}, {0x8D, "="}, {0x91, "@"}, {0x92, ":"}, {0x93, "_"}, {0xB3, ","}, {0xB5, "/"},
    };
    for (const Single& s : SINGLES) {
        SetKeyName(s.scan, s.text);
    }
}
