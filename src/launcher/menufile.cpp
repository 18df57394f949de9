// menufile.cpp -- readers of the compiled menu file and the bitmap font file: little-endian
// ints and terminated strings, every read checked against the bytes that are there.
#include "launcher/menufile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messagebox.h"

namespace {

// Neither file comes near this; a larger one is not ours.
constexpr uint64_t MENU_FILE_MAX_BYTES = 64ull * 1024 * 1024;

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    return path && plat::FileReadAll(plat::ResolvePath(path), MENU_FILE_MAX_BYTES, out);
}

// Reads from a byte buffer; the first read that does not fit marks the reader failed and every
// later read answers zero.
class StreamReader {
public:
    explicit StreamReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    int32_t Int()
    {
        if (!m_ok || m_bytes.size() - m_at < 4) {
            m_ok = false;
            return 0;
        }
        uint32_t v = static_cast<uint32_t>(m_bytes[m_at]) |
                     static_cast<uint32_t>(m_bytes[m_at + 1]) << 8 |
                     static_cast<uint32_t>(m_bytes[m_at + 2]) << 16 |
                     static_cast<uint32_t>(m_bytes[m_at + 3]) << 24;
        m_at += 4;
        return static_cast<int32_t>(v);
    }

    // Bytes up to and including a terminator, at most MENU_MAX_STRING characters.
    std::string String()
    {
        if (!m_ok)
            return {};
        size_t limit = m_bytes.size() - m_at;
        if (limit > static_cast<size_t>(MENU_MAX_STRING) + 1)
            limit = static_cast<size_t>(MENU_MAX_STRING) + 1;
        const void* end = std::memchr(m_bytes.data() + m_at, 0, limit);
        if (!end) {
            m_ok = false;   // cut short, or longer than a string may be
            return {};
        }
        size_t length = static_cast<const uint8_t*>(end) - (m_bytes.data() + m_at);
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += length + 1;
        return text;
    }

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

void VersionBox(const char* text)
{
    plat::MessageBox(nullptr, text, "Error", plat::MbButtons::Ok, plat::MbIcon::Error);
}

bool ReadMenuSet(StreamReader& in, MenuSet& set, int32_t expectedVersion, const char* path)
{
    if (in.Int() != expectedVersion && in.Ok())
        VersionBox("Incorrect file read, Ulmar2 file(s) may be corrupted!");
    set.clientWidth = in.Int();
    set.clientHeight = in.Int();
    set.designWidth = in.Int();
    set.designHeight = in.Int();
    set.pageNameCount = in.Int();
    set.bitmapsFromResources = in.Int();
    set.stackBase = in.Int();
    if (!in.Ok())
        return false;
    if (set.pageNameCount < 0 || set.pageNameCount > MENU_MAX_PAGES) {
        std::fprintf(stderr, "%s: %d page names (at most %d)\n", path, set.pageNameCount,
                     MENU_MAX_PAGES);
        return false;
    }
    for (int32_t i = 0; i < set.pageNameCount; ++i)
        set.pageNames[i] = in.String();
    for (MenuSystemColour& colour : set.systemColours) {
        colour.colour = static_cast<uint32_t>(in.Int());
        colour.set = in.Int();
    }
    for (int32_t list = 0; list < MENU_CONTROL_LISTS; ++list) {
        int32_t count = in.Int();
        if (in.Ok() && count != 0) {
            std::fprintf(stderr, "%s: control list %d holds %d records; only empty lists are"
                         " read\n", path, list, count);
            return false;
        }
    }
    return in.Ok();
}

bool ReadFont(StreamReader& in, BitmapFont& font)
{
    if (in.Int() != FONT_FILE_VERSION && in.Ok())
        VersionBox("Incorrect FontBMP version number!");
    font.fromResources = in.Int();
    font.name = in.String();
    font.bitmapName = in.String();
    font.maskName = in.String();
    font.defaultWidth = in.Int();
    font.height = in.Int();
    for (GlyphCell& cell : font.glyphs) {
        cell.defined = in.Int();
        cell.x = in.Int();
        cell.y = in.Int();
        cell.w = in.Int();
        cell.h = in.Int();
    }
    return in.Ok();
}

} // namespace

MenuSet* LoadMenuFile(const char* path, int32_t expectedVersion)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return nullptr;
    auto set = std::make_unique<MenuSet>();
    StreamReader in(bytes);
    if (!ReadMenuSet(in, *set, expectedVersion, path)) {
        std::fprintf(stderr, "%s: not a readable menu file\n", path);
        return nullptr;
    }
    set->inputOn = 1;
    return set.release();
}

void FreeMenuSet(MenuSet* set)
{
    delete set;
}

BitmapFont* LoadFontFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return nullptr;
    StreamReader in(bytes);
    const int32_t count = in.Int();
    if (!in.Ok() || count < 0) {
        std::fprintf(stderr, "%s: not a readable font file\n", path);
        return nullptr;
    }
    BitmapFont* first = nullptr;
    BitmapFont** link = &first;
    for (int32_t i = 0; i < count; ++i) {
        auto font = std::make_unique<BitmapFont>();
        if (!ReadFont(in, *font)) {
            std::fprintf(stderr, "%s: font %d is cut short\n", path, i);
            FreeFontFile(first);
            return nullptr;
        }
        *link = font.release();
        link = &(*link)->next;
    }
    return first;
}

void FreeFontFile(BitmapFont* first)
{
    while (first) {
        BitmapFont* next = first->next;
        delete first;
        first = next;
    }
}
