// padscript.cpp -- the pad script that stands in for a player's hands until the input devices
// land: timed states of pad 0, expanded into the polls the input stand-in copies.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "input/input.h"

namespace {

struct ScriptLine {
    int32_t frame;
    ControllerState state;
};

bool ReadNumber(const std::string& word, int base, long lo, long hi, long* value)
{
    if (word.empty() || word.size() > 12) {
        return false;
    }
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, base);
    if (end == nullptr || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    *value = v;
    return true;
}

// Splits at blanks and tabs; false when the line does not hold exactly four words.
bool FourWords(const std::string& line, std::string words[4])
{
    int32_t n = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i += 1;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') i += 1;
        if (n == 4) return false;
        words[n++] = line.substr(start, i - start);
    }
    return n == 4;
}

} // namespace

int32_t ParsePadScript(const char* text, size_t size, std::vector<ControllerState>* out)
{
    out->clear();
    std::vector<ScriptLine> lines;
    int32_t number = 0;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n') end += 1;
        const std::string line(text + at, end - at);
        at = end + 1;
        number += 1;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::string words[4];
        long frame = 0, buttons = 0, x = 0, y = 0;
        if (line.find('\0') != std::string::npos || !FourWords(line, words) ||
            !ReadNumber(words[0], 10, 0, PAD_SCRIPT_MAX_POLLS - 1, &frame) ||
            !ReadNumber(words[1], 16, 0, 0xFFFF, &buttons) || !ReadNumber(words[2], 10, -80, 80, &x) ||
            !ReadNumber(words[3], 10, -80, 80, &y)) {
            return number;
        }
        ScriptLine s{};
        s.frame = static_cast<int32_t>(frame);
        s.state.buttons = static_cast<uint16_t>(buttons);
        s.state.stickX = static_cast<int8_t>(x);
        s.state.stickY = static_cast<int8_t>(y);
        lines.push_back(s);
    }
    if (lines.empty()) {
        return 0;
    }
    // A later line for the same frame wins; each state holds until the next line's frame.
    std::stable_sort(lines.begin(), lines.end(), [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
    const int32_t polls = lines.back().frame + 1;
    out->assign(static_cast<size_t>(polls) * 4, ControllerState{});
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t until = i + 1 < lines.size() ? lines[i + 1].frame : polls;
        for (int32_t f = lines[i].frame; f < until; ++f) {
            (*out)[static_cast<size_t>(f) * 4] = lines[i].state;
        }
    }
    return 0;
}
