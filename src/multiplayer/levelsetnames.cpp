// levelsetnames.cpp -- the level names of a multiplayer level set, read straight from the file's
// levels index (root entry 5) and each level index's "level name" entry, without mapping the rest
// of the data image.
#include "multiplayer/multiplayer.h"

#include <cstdio>
#include <memory>

#include "base/bytes.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr long ROOT_HEAD_BYTES = 88;       // the root table's count and first 21 offsets
constexpr long LEVELS_INDEX_AT = 24;       // root entry 5: the levels index
// A level entry is the level's index: its entry 8 is the level's name, so its count and first
// ten offsets are read.
constexpr int32_t LEVEL_NAME_ENTRY = 8;
constexpr long LEVEL_HEAD_BYTES = 4 * (LEVEL_NAME_ENTRY + 3);
constexpr int32_t LEVELS_MAX = 256;   // a rotation entry is one byte

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Reads bytes at a position; false when they are not all in the file.
bool ReadAt(std::FILE* file, long fileBytes, int64_t at, void* out, size_t bytes)
{
    if (at < 0 || at + static_cast<int64_t>(bytes) > fileBytes)
        return false;
    return std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(out, 1, bytes, file) == bytes;
}

int32_t WordAt(const std::vector<uint8_t>& bytes, size_t index)
{
    return ByteOrder32(ReadI32(bytes.data() + 4 * index));
}

} // namespace

int32_t ByteOrder32(int32_t value)
{
    return value;   // the files are little-endian, as this host
}

int32_t ReadLevelSetNames(const char* path, std::vector<std::string>& names, int32_t& count)
{
    if (!path)
        return 0;
    FileHandle file(std::fopen(plat::ResolvePath(path).c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return 0;
    const long fileBytes = std::ftell(file.get());
    std::vector<uint8_t> head(ROOT_HEAD_BYTES);
    if (fileBytes < 0 || !ReadAt(file.get(), fileBytes, 0, head.data(), head.size()))
        return 0;
    const int64_t index = WordAt(head, LEVELS_INDEX_AT / 4);
    std::vector<uint8_t> word(4);
    if (!ReadAt(file.get(), fileBytes, index, word.data(), 4))
        return 0;
    const int32_t levels = WordAt(word, 0);
    // The count, the offsets and the end offset must lie in the file.
    if (levels < 0 || levels > LEVELS_MAX || levels > (fileBytes - index) / 4 - 2)
        return 0;
    std::vector<uint8_t> offsets(4 * (static_cast<size_t>(levels) + 2));
    if (!ReadAt(file.get(), fileBytes, index, offsets.data(), offsets.size()))
        return 0;
    std::vector<std::string> read;
    read.reserve(static_cast<size_t>(levels));
    for (int32_t i = 0; i < levels; ++i) {
        const int64_t entry = index + WordAt(offsets, 1 + static_cast<size_t>(i));
        std::vector<uint8_t> levelHead(LEVEL_HEAD_BYTES);
        if (!ReadAt(file.get(), fileBytes, entry, levelHead.data(), levelHead.size()))
            return 0;
        if (WordAt(levelHead, 0) <= LEVEL_NAME_ENTRY)
            return 0;
        const int64_t first = WordAt(levelHead, 1 + LEVEL_NAME_ENTRY);
        const int64_t end = WordAt(levelHead, 2 + LEVEL_NAME_ENTRY);
        if (end < first || entry + first < 0 || entry + end > fileBytes)
            return 0;
        std::vector<char> text(static_cast<size_t>(end - first));
        if (!ReadAt(file.get(), fileBytes, entry + first, text.data(), text.size()))
            return 0;
        // The text must end with its zero inside the entry.
        size_t length = 0;
        while (length < text.size() && text[length] != '\0')
            ++length;
        if (length == text.size())
            return 0;
        read.emplace_back(text.data(), length);
    }
    names = std::move(read);
    count = levels;
    return 1;
}
