// profile.cpp -- INI profile files: case-blind section and key lookup, trimmed values, writes
// that keep every other line.
#include "platform/profile/profile.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

namespace plat {

namespace {

// One lock for every profile file: a write is a read, a change and a replace of the whole file.
std::mutex g_ProfileLock;

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A line of the file with its end of line (the last line may have none).
struct Line {
    size_t start;
    size_t length;   // without the end of line
    size_t next;     // start of the following line
};

std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > at && text[stop - 1] == '\r')
            --stop;
        lines.push_back(Line{at, stop - at, next});
        at = next;
    }
    return lines;
}

// The section name of a "[name]" line, or false for any other line.
bool SectionOf(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        close = line.size();
    name = Trim(line.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line, or false for a line without '='.
bool EntryOf(std::string_view line, std::string_view& key, std::string_view& value)
{
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return true;
}

// Where a key sits in the text: the line of the section header (or -1), the line of the key
// (or -1) and the last entry line of the section (the header when it has none).
struct Place {
    int64_t section = -1;
    int64_t key = -1;
    int64_t lastEntry = -1;
};

Place Find(const std::string& text, const std::vector<Line>& lines, std::string_view section,
           std::string_view key)
{
    Place place;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line(text.data() + lines[i].start, lines[i].length);
        std::string_view name;
        if (SectionOf(line, name)) {
            if (inside)
                break;   // the first section of that name is the one used
            if (SameName(name, section)) {
                inside = true;
                place.section = static_cast<int64_t>(i);
                place.lastEntry = static_cast<int64_t>(i);
            }
            continue;
        }
        if (!inside)
            continue;
        std::string_view entryKey, value;
        if (!Trim(line).empty())
            place.lastEntry = static_cast<int64_t>(i);
        if (EntryOf(line, entryKey, value) && SameName(entryKey, key)) {
            place.key = static_cast<int64_t>(i);
            break;
        }
    }
    return place;
}

bool HasLineBreak(std::string_view text)
{
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

} // namespace

size_t ProfileReadString(std::string_view path, std::string_view section, std::string_view key,
                         std::string_view defaultText, char* buffer, size_t capacity)
{
    if (capacity == 0)
        return 0;
    std::string_view answer = defaultText;
    std::string text;
    std::lock_guard<std::mutex> hold(g_ProfileLock);
    if (FileReadText(ResolvePath(path), PROFILE_MAX_BYTES, text)) {
        std::vector<Line> lines = SplitLines(text);
        Place place = Find(text, lines, section, key);
        if (place.key >= 0) {
            const Line& line = lines[static_cast<size_t>(place.key)];
            std::string_view entryKey;
            EntryOf(std::string_view(text.data() + line.start, line.length), entryKey, answer);
        }
    }
    size_t count = answer.size() < capacity - 1 ? answer.size() : capacity - 1;
    std::memcpy(buffer, answer.data(), count);
    buffer[count] = '\0';
    return count;
}

bool ProfileWriteString(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view value)
{
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
        return false;
    std::lock_guard<std::mutex> hold(g_ProfileLock);
    const std::string hostPath = ResolvePath(path);
    std::string text;
    if (!FileReadText(hostPath, PROFILE_MAX_BYTES, text)) {
        if (FileExists(hostPath))
            return false;   // there but unreadable: never replace what could not be read
        text.clear();
    }
    std::vector<Line> lines = SplitLines(text);
    Place place = Find(text, lines, section, key);
    std::string entry = std::string(key) + "=" + std::string(value);
    std::string result;
    if (place.key >= 0) {
        const Line& line = lines[static_cast<size_t>(place.key)];
        result = text.substr(0, line.start) + entry + text.substr(line.start + line.length);
    } else if (place.section >= 0) {
        const Line& line = lines[static_cast<size_t>(place.lastEntry)];
        std::string head = text.substr(0, line.next);
        if (head.empty() || head.back() != '\n')
            head += '\n';
        result = head + entry + "\n" + text.substr(line.next);
    } else {
        result = text;
        if (!result.empty() && result.back() != '\n')
            result += '\n';
        // Appended piece by piece: a temporary string glued in front of another is copied over
        // itself, which the optimiser cannot tell from an overlapping copy.
        result.append("[").append(section).append("]\n").append(entry).append("\n");
    }
    return FileReplace(hostPath, result);
}

} // namespace plat
