// padscript_parse.cpp -- reads the pad script's text into lines: start-up joysticks and the clock
// the times count, then timed pad states, keys, typed text, mouse states and joystick axes,
// buttons and hats.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/padscript.h"

namespace {

// Largest time a timed line may carry; it fits in int32_t, so narrowing the parsed time keeps its
// value.
constexpr int32_t MAX_FRAME = 1000000000;

// Splits a line into words at blanks; a word in double quotes keeps its blanks. False for an
// unclosed quote.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted)
{
    size_t i = 0;
    while (i < line.size()) {
        // Carriage returns count as blanks, so CRLF line ends split the same as LF.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            i += 1;
        }
        if (i >= line.size()) {
            break;
        }
        // A quote opens a word only at its start; inside a bare word it is an ordinary character.
        // "ab"cd gives the quoted word ab then the bare word cd, while a"b c" gives a"b and c".
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) {
                return false;
            }
            // Empty quotes yield an empty word, still marked as quoted.
            words.emplace_back(line.substr(i + 1, end - i - 1));
            quoted.push_back(true);
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
            end += 1;
        }
        words.emplace_back(line.substr(i, end - i));
        quoted.push_back(false);
        i = end;
    }
    return true;
}

// A whole word as a number in [low, high]; base 16 for hex words (with or without 0x), else 10.
bool Number(const std::string& word, int64_t low, int64_t high, int64_t* out, int base = 10)
{
    // No word longer than 20 characters can hold an accepted number, so such words are refused
    // before conversion.
    if (word.empty() || word.size() > 20) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // strtoll accepts a leading sign and, in base 16, an optional 0x; with base 0, used for the
    // joystick mask, a leading 0 means octal, so 010 reads as 8.
    const long long v = std::strtoll(word.c_str(), &end, base);
    // The whole word must be consumed, so 12x fails; an overflow shows as errno.
    if (errno != 0 || end == word.c_str() || *end != '\0' || v < low || v > high) {
        return false;
    }
    *out = v;
    return true;
}

// Carries state across the lines of one parse: the last time, whether timed lines have begun, the
// clock chosen and how many joysticks were named.
struct Parser {
    std::vector<PadScriptLine>& lines;
    std::vector<PadScriptError>& errors;
    int32_t lastFrame = 0;
    bool timedSeen = false;
    bool clockSeen = false;
    int32_t joysticks = 0;
    PadScriptClock clock = PadScriptClock::Frames;

    // Returns false every time, so a check can record its reason and fail in one statement.
    bool Fail(int32_t line, const char* reason)
    {
        errors.push_back({line, reason});
        return false;
    }

    bool Joystick(int32_t n, const std::vector<std::string>& w, const std::vector<bool>& q)
    {
        int64_t mask = 0, buttons = 0, hats = 0;
        // Nine words are needed, the names quoted, as in joystick "a" "b" axes 0x3 buttons 12 hats
        // 1.
        if (w.size() != 9 || !q[1] || !q[2] || w[3] != "axes" || w[5] != "buttons" || w[7] != "hats" ||
            !Number(w[4], 0, 255, &mask, 0) || !Number(w[6], 0, 128, &buttons) || !Number(w[8], 0, 16, &hats)) {
            return Fail(n, "joystick \"<instance>\" \"<product>\" axes <mask> buttons <n> hats <n> expected");
        }
        if (timedSeen) {
            return Fail(n, "joysticks are named before the timed lines");
        }
        // At most 255 joysticks, matching the indexes 0..254 that joy lines accept.
        if (joysticks >= 255) {
            return Fail(n, "too many joysticks");
        }
        PadScriptLine l;
        l.kind = PadScriptKind::Joystick;
        l.line = n;
        // -1 marks a start-up line rather than a timed one.
        l.frame = -1;
        l.instanceName = w[1];
        l.productName = w[2];
        l.axisMask = static_cast<uint32_t>(mask);
        l.buttons = static_cast<int32_t>(buttons);
        l.hats = static_cast<int32_t>(hats);
        lines.push_back(l);
        joysticks += 1;
        return true;
    }

    // "clock frames" or "clock ms": what the timed lines' numbers count; once, before them.
    bool Clock(int32_t n, const std::vector<std::string>& w, const std::vector<bool>& q)
    {
        // The clock word must be bare; a quoted ms is refused.
        if (w.size() != 2 || q[1] || (w[1] != "frames" && w[1] != "ms")) {
            return Fail(n, "clock frames|ms expected");
        }
        if (timedSeen || clockSeen) {
            return Fail(n, "the clock is named once, before the timed lines");
        }
        clockSeen = true;
        clock = w[1] == "ms" ? PadScriptClock::GameMs : PadScriptClock::Frames;
        return true;
    }

    bool PadState(int32_t n, int32_t frame, int32_t pad, const std::string& buttons, const std::string& x,
                  const std::string& y)
    {
        int64_t b = 0, sx = 0, sy = 0;
        if (!Number(buttons, 0, 0xFFFF, &b, 16) || !Number(x, -80, 80, &sx) || !Number(y, -80, 80, &sy)) {
            return Fail(n, "<buttons hex> <x> <y> expected, sticks -80..80");
        }
        PadScriptLine l;
        l.kind = PadScriptKind::Pad;
        l.line = n;
        l.frame = frame;
        l.pad = pad;
        l.padButtons = static_cast<uint16_t>(b);
        l.stickX = static_cast<int8_t>(sx);
        l.stickY = static_cast<int8_t>(sy);
        lines.push_back(l);
        return true;
    }

    void Key(int32_t n, int32_t frame, uint8_t scan, bool down)
    {
        PadScriptLine l;
        l.kind = PadScriptKind::Key;
        l.line = n;
        l.frame = frame;
        l.scanCode = scan;
        l.down = down;
        lines.push_back(l);
    }

    bool Timed(int32_t n, const std::vector<std::string>& w, const std::vector<bool>& q)
    {
        int64_t frame = 0;
        // The first word must be an unquoted time from 0 to MAX_FRAME.
        if (q[0] || !Number(w[0], 0, MAX_FRAME, &frame)) {
            return Fail(n, "a time, \"joystick\" or \"clock\" expected");
        }
        // Equal times are allowed, so several lines may share one time; only a smaller time is
        // refused.
        if (frame < lastFrame) {
            return Fail(n, "times go back");
        }
        const int32_t f = static_cast<int32_t>(frame);
        // The lines this source line adds begin here; type can add many, and all of them get the
        // clock below.
        const size_t first = lines.size();
        // A bare time with nothing after it ends up as an unknown line.
        const std::string& what = w.size() > 1 ? w[1] : std::string();
        bool ok = false;
        if (what == "pad") {
            int64_t p = 0;
            ok = w.size() == 6 && Number(w[2], 0, 3, &p) ? PadState(n, f, static_cast<int32_t>(p), w[3], w[4], w[5])
                                                         : Fail(n, "pad <p 0..3> <buttons hex> <x> <y> expected");
        } else if (what == "key") {
            int64_t scan = 0;
            if (w.size() == 4 && Number(w[2], 0, 255, &scan, 16) && (w[3] == "down" || w[3] == "up")) {
                Key(n, f, static_cast<uint8_t>(scan), w[3] == "down");
                ok = true;
            } else {
                ok = Fail(n, "key <scan hex> down|up expected");
            }
        } else if (what == "focus") {
            ok = w.size() == 3 && !q[2] && (w[2] == "lost" || w[2] == "gained") ? Focus(n, f, w[2] == "gained")
                                                                              : Fail(n, "focus lost|gained expected");
        } else if (what == "type") {
            ok = w.size() == 3 && q[2] ? Type(n, f, w[2]) : Fail(n, "type \"<text>\" expected");
        } else if (what == "mouse") {
            ok = Mouse(n, f, w);
        } else if (what == "joy") {
            ok = Joy(n, f, w);
        } else if (w.size() == 4 && !q[1]) {
            ok = PadState(n, f, 0, w[1], w[2], w[3]);
        } else {
            ok = Fail(n, "unknown line");
        }
        // A failed line leaves lastFrame and timedSeen unchanged, so it neither moves the time
        // bound nor closes the start-up section.
        if (ok) {
            lastFrame = f;
            timedSeen = true;
            for (size_t i = first; i < lines.size(); ++i) {
                // The helpers push lines with the default clock, so the chosen one is stamped on
                // afterwards.
                lines[i].clock = clock;
            }
        }
        return ok;
    }

    bool Focus(int32_t n, int32_t frame, bool gained)
    {
        PadScriptLine l;
        l.kind = PadScriptKind::Focus;
        l.line = n;
        l.frame = frame;
        l.down = gained;
        lines.push_back(l);
        return true;
    }

    bool Type(int32_t n, int32_t frame, const std::string& text)
    {
        // Every character is checked first, so a bad one fails the line without pushing part of
        // its keys.
        std::vector<std::pair<uint8_t, bool>> keys;
        for (char c : text) {
            uint8_t scan = 0;
            bool shift = false;
            if (!PadScriptKeyFor(c, &scan, &shift)) {
                return Fail(n, "a character no key types");
            }
            keys.emplace_back(scan, shift);
        }
        // Each character becomes a press and release at the same time, wrapped in key 0x2A when
        // shifted: Hi yields 0x2A down, h's key down and up, 0x2A up, then i's key down and up.
        for (const auto& [scan, shift] : keys) {
            if (shift) {
                Key(n, frame, 0x2A, true);
            }
            Key(n, frame, scan, true);
            Key(n, frame, scan, false);
            if (shift) {
                Key(n, frame, 0x2A, false);
            }
        }
        return true;
    }

    bool Mouse(int32_t n, int32_t frame, const std::vector<std::string>& w)
    {
        int64_t v[7] = {};
        // Nine words are needed: time, mouse, three motions within ±100000 and four buttons of 0
        // or 1.
        bool ok = w.size() == 9;
        for (int32_t i = 0; ok && i < 3; ++i) {
            ok = Number(w[2 + i], -100000, 100000, &v[i]);
        }
        for (int32_t i = 3; ok && i < 7; ++i) {
            ok = Number(w[2 + i], 0, 1, &v[i]);
        }
        if (!ok) {
            return Fail(n, "mouse <dx> <dy> <dz> <b1> <b2> <b3> <b4> expected, buttons 0 or 1");
        }
        PadScriptLine l;
        l.kind = PadScriptKind::Mouse;
        l.line = n;
        l.frame = frame;
        l.dx = static_cast<int32_t>(v[0]);
        l.dy = static_cast<int32_t>(v[1]);
        l.dz = static_cast<int32_t>(v[2]);
        for (int32_t i = 0; i < 4; ++i) {
            l.mouseButtons[i] = static_cast<uint8_t>(v[3 + i]);
        }
        lines.push_back(l);
        return true;
    }

    bool Joy(int32_t n, int32_t frame, const std::vector<std::string>& w)
    {
        int64_t j = 0, index = 0, value = 0;
        // Six words are needed: time, joy, joystick index, kind, number and value.
        if (w.size() != 6 || !Number(w[2], 0, 254, &j)) {
            return Fail(n, "joy <i> axis|button|hat <n> <value> expected");
        }
        PadScriptLine l;
        l.line = n;
        l.frame = frame;
        l.joystick = static_cast<int32_t>(j);
        // Axes count from 0 and buttons and hats from 1; hat values are hundredths of a degree, -1
        // for centred.
        if (w[3] == "axis" && Number(w[4], 0, 7, &index) && Number(w[5], 0, 65535, &value)) {
            l.kind = PadScriptKind::JoyAxis;
        } else if (w[3] == "button" && Number(w[4], 1, 32, &index) && Number(w[5], 0, 1, &value)) {
            l.kind = PadScriptKind::JoyButton;
        } else if (w[3] == "hat" && Number(w[4], 1, 4, &index) && Number(w[5], -1, 35999, &value)) {
            l.kind = PadScriptKind::JoyHat;
        } else {
            return Fail(n, "axis 0..7 0..65535, button 1..32 0|1 or hat 1..4 -1..35999 expected");
        }
        l.index = static_cast<int32_t>(index);
        l.value = static_cast<int32_t>(value);
        lines.push_back(l);
        return true;
    }
};

} // namespace

bool PadScriptKeyFor(char c, uint8_t* scanCode, bool* shift)
{
    // Each row lists keys in scan order from the row's first code: e is third in its row, so 0x10
    // + 2 = 0x12, and E is the same key with shift.
    static constexpr const char* ROWS[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./"};
    static constexpr uint8_t ROW_START[] = {0x02, 0x10, 0x1E, 0x2C};
    static constexpr const char* SHIFTED[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"", "ZXCVBNM<>?"};
    // Space and backslash lie outside the rows and are handled first.
    if (c == ' ') {
        *scanCode = 0x39;
        *shift = false;
        return true;
    }
    if (c == '\\' || c == '|') {
        *scanCode = 0x2B;
        *shift = c == '|';
        return true;
    }
    for (int32_t r = 0; r < 4; ++r) {
        // strchr also matches a string's terminator, so '\0' is excluded explicitly.
        if (const char* at = std::strchr(ROWS[r], c); at != nullptr && c != '\0') {
            *scanCode = static_cast<uint8_t>(ROW_START[r] + (at - ROWS[r]));
            *shift = false;
            return true;
        }
        if (const char* at = std::strchr(SHIFTED[r], c); at != nullptr && c != '\0') {
            *scanCode = static_cast<uint8_t>(ROW_START[r] + (at - SHIFTED[r]));
            *shift = true;
            return true;
        }
    }
    return false;
}

void ParsePadScript(std::string_view text, std::vector<PadScriptLine>& lines, std::vector<PadScriptError>& errors)
{
    Parser parser{lines, errors};
    int32_t number = 0;
    size_t start = 0;
    // The <= reads the text after the last newline even when it is empty; the checks for end ==
    // text.size() stop the loop after it. Empty text gives one blank line and no lines out.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        // Numbers count every line, blank and comment lines included, so errors point at the
        // file's own lines.
        number += 1;
        start = end + 1;
        size_t first = line.find_first_not_of(" \t\r");
        // # starts a comment only as the first non-blank character.
        if (first == std::string_view::npos || line[first] == '#') {
            if (end == text.size()) {
                break;
            }
            continue;
        }
        std::vector<std::string> words;
        std::vector<bool> quoted;
        // A line with any non-blank character yields at least one word, so words[0] exists; a
        // quoted joystick or clock is not a keyword and is read as a time.
        if (!SplitWords(line, words, quoted)) {
            parser.Fail(number, "unclosed quote");
        } else if (words[0] == "joystick" && !quoted[0]) {
            parser.Joystick(number, words, quoted);
        } else if (words[0] == "clock" && !quoted[0]) {
            parser.Clock(number, words, quoted);
        } else {
            parser.Timed(number, words, quoted);
        }
        if (end == text.size()) {
            break;
        }
    }
}
