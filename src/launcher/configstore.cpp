// configstore.cpp -- the registry-like text store: "name value" lines, '~' padding at the end.
#include "launcher/configstore.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

namespace {

std::mutex g_StoreLock;
std::string g_KeyPath;
std::string g_StorePath = CONFIG_STORE_PATH;

// Largest store read; a bigger file is not a store this program wrote.
constexpr size_t CONFIG_STORE_MAX_BYTES = 1024 * 1024;

bool BelowBang(char c)
{
    return static_cast<unsigned char>(c) < '!';
}

bool IsWordSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Key path, backslash, value name, with every blank (and any other white space, which would
// split the word) written as '^'.
std::string FullName(std::string_view valueName)
{
    std::string full = g_KeyPath + "\\" + std::string(valueName);
    for (char& c : full) {
        if (IsWordSpace(c))
            c = '^';
    }
    return full;
}

bool ReadStore(std::string& out)
{
    return plat::FileReadText(plat::ResolvePath(g_StorePath), CONFIG_STORE_MAX_BYTES, out);
}

// One entry of the store as the reader sees it.
struct Entry {
    size_t lineStart;    // first byte of the word
    size_t next;         // first byte after the line
    std::string_view name;
    std::string_view value;
    bool end;            // end of the file or the '~' padding: no entry
};

// The entry at position at: white space skipped, the word, then the rest of its line (at most
// CONFIG_STORE_MAX_VALUE characters kept, trimmed of characters below '!').
Entry NextEntry(const std::string& text, size_t at)
{
    Entry entry{};
    while (at < text.size() && IsWordSpace(text[at]))
        ++at;
    entry.lineStart = at;
    if (at >= text.size() || text[at] == '~') {
        entry.end = true;
        entry.next = text.size();
        return entry;
    }
    size_t wordEnd = at;
    while (wordEnd < text.size() && !IsWordSpace(text[wordEnd]))
        ++wordEnd;
    entry.name = std::string_view(text).substr(at, wordEnd - at);
    size_t lineEnd = text.find('\n', wordEnd);
    if (lineEnd == std::string::npos)
        lineEnd = text.size();
    entry.next = lineEnd < text.size() ? lineEnd + 1 : lineEnd;
    std::string_view rest = std::string_view(text).substr(wordEnd, lineEnd - wordEnd);
    if (rest.size() > CONFIG_STORE_MAX_VALUE)
        rest = rest.substr(0, CONFIG_STORE_MAX_VALUE);
    while (!rest.empty() && BelowBang(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && BelowBang(rest.back()))
        rest.remove_suffix(1);
    entry.value = rest;
    return entry;
}

bool WriteStore(const std::string& text)
{
    return plat::FileReplace(plat::ResolvePath(g_StorePath), text);
}

} // namespace

int32_t ConfigStoreSetKey(const char* keyPath)
{
    std::lock_guard<std::mutex> hold(g_StoreLock);
    g_KeyPath = keyPath ? keyPath : "";
    return 0;
}

int32_t ConfigStoreQueryValue(const char* valueName, int32_t* found, char* buffer, size_t capacity,
                              uint32_t* length)
{
    if (buffer && capacity > 0)
        buffer[0] = '\0';
    if (length)
        *length = 0;
    if (found)
        *found = 0;
    std::lock_guard<std::mutex> hold(g_StoreLock);
    std::string text;
    if (!valueName || !ReadStore(text))
        return 1;
    const std::string full = FullName(valueName);
    for (size_t at = 0;;) {
        Entry entry = NextEntry(text, at);
        if (entry.end)
            return 1;
        if (entry.name == full) {
            size_t count = 0;
            if (buffer && capacity > 0) {
                count = entry.value.size() < capacity - 1 ? entry.value.size() : capacity - 1;
                std::memcpy(buffer, entry.value.data(), count);
                buffer[count] = '\0';
            }
            if (length)
                *length = static_cast<uint32_t>(count);
            if (found)
                *found = 1;
            return 0;
        }
        at = entry.next;
    }
}

int32_t ConfigStoreSetValue(const char* valueName, const char* value)
{
    if (!valueName || !value || std::strpbrk(value, "\r\n"))
        return 1;
    std::lock_guard<std::mutex> hold(g_StoreLock);
    const std::string full = FullName(valueName);
    const std::string entryLine = full + " " + value + "\n";
    std::string text;
    if (!ReadStore(text)) {
        if (plat::FileExists(plat::ResolvePath(g_StorePath)))
            return 1;   // there but unreadable: never replaced blindly
        return WriteStore(entryLine) ? 0 : 1;
    }
    // Lines before the first dropped one keep their bytes; after a drop each is written again,
    // trimmed; the new entry comes last and '~' fills up to the old length.
    std::string result;
    bool dropped = false;
    size_t at = 0;
    for (;;) {
        Entry entry = NextEntry(text, at);
        if (entry.end) {
            if (!dropped)
                result = text.substr(0, entry.lineStart);
            break;
        }
        if (entry.name == full) {
            if (!dropped)
                result = text.substr(0, entry.lineStart);
            dropped = true;
        } else if (dropped) {
            result += std::string(entry.name) + " " + std::string(entry.value) + "\n";
        }
        at = entry.next;
    }
    if (!result.empty() && result.back() != '\n')
        result += '\n';   // a last line without its line end must not swallow the new entry
    result += entryLine;
    if (result.size() < text.size())
        result.append(text.size() - result.size(), '~');
    return WriteStore(result) ? 0 : 1;
}

void ConfigStoreSetFilePath(const char* path)
{
    std::lock_guard<std::mutex> hold(g_StoreLock);
    g_StorePath = path ? path : CONFIG_STORE_PATH;
}
