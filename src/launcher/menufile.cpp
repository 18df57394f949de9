// menufile.cpp -- readers and writers of the compiled menu file and the bitmap font file:
// little-endian ints and terminated strings, one record at a time, every read checked against
// the bytes that are there.
#include "launcher/menufile.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/bmp.h"
#include "platform/ui/messagebox.h"

namespace {

// What the last load found wrong, naming the file; empty after a load that worked.
std::string s_LoadProblem;

// A null path gives an empty name, so the note starts with ": ". Each call overwrites the previous
// note.
void LoadProblem(const char* path, const std::string& what)
{
    s_LoadProblem = std::string(path ? path : "") + ": " + what;
    std::fprintf(stderr, "%s\n", s_LoadProblem.c_str());
}

// The whole file; false, with the problem noted, when it is missing, unreadable or longer than
// either file can be (kind: "menu" or "font").
bool ReadWholeFile(const char* path, const char* kind, std::vector<uint8_t>& out)
{
    // The note is cleared first, so a load that works leaves it empty.
    s_LoadProblem.clear();
    const std::string hostPath = path ? plat::ResolvePath(path) : std::string();
    uint64_t bytes = 0;
    // The size is checked before reading so that an oversized file is reported with its size. If
    // the size cannot be found, the read below reports the file instead. Menu and font files share
    // the one limit, MENU_FILE_MAX_BYTES.
    if (path && plat::FileSizeOf(hostPath, bytes) && bytes > MENU_FILE_MAX_BYTES) {
        char what[160];
        std::snprintf(what, sizeof what, "%llu bytes, longer than a %s file can be (at most %llu)",
                      static_cast<unsigned long long>(bytes), kind,
                      static_cast<unsigned long long>(MENU_FILE_MAX_BYTES));
        LoadProblem(path, what);
        return false;
    }
    if (!path || !plat::FileReadAll(hostPath, MENU_FILE_MAX_BYTES, out)) {
        LoadProblem(path, std::string("the ") + kind + " file cannot be opened or read");
        return false;
    }
    return true;
}

void ErrorBox(const char* text, const char* title)
{
    plat::MessageBox(nullptr, text, title, plat::MbButtons::Ok, plat::MbIcon::Error);
}

// The last set read ended on a font that could not be made (its box shown).
bool s_FontFailed = false;

// What a read of the set found wrong beyond the stream itself.
struct SetChecks {
    const MenuSet* set = nullptr;
    bool fontFailed = false;
    bool outOfRange = false;

    // A page must be a real index: with 5 page names, 0 to 4 pass and 5 is out of range.
    void Page(int32_t page)
    {
        if (page < 0 || page >= set->pageNameCount)
            outOfRange = true;
    }
    // An action may also be -1. With 5 pages, -1 to 4 pass.
    void Action(int32_t action)
    {
        if (action < -1 || action >= set->pageNameCount)
            outOfRange = true;
    }
};

void Field(MenuStream& s, MenuPosition& p)
{
    s.Int(p.x);
    s.Int(p.y);
    s.Int(p.w);
    s.Int(p.h);
}

void Field(MenuStream& s, MenuColour& c)
{
    s.Int(c.r);
    s.Int(c.g);
    s.Int(c.b);
}

void Field(MenuStream& s, MenuFontBlock& f, SetChecks& checks)
{
    SerializeString(s, f.face);
    s.Int(f.height);
    s.Int(f.currentHeight);
    // A font is made only when reading with the stream still sound, so a record cut short never
    // makes a font from zeroed fields. A font that cannot be made sets fontFailed.
    if (!s.Writing() && s.Ok()) {
        f.font = plat::CreateFont(f.face, f.height);
        if (!f.font.exists)
            checks.fontFailed = true;
    }
}

void Field(MenuStream& s, std::string& text) { SerializeString(s, text); }
void Field(MenuStream& s, int32_t& value) { s.Int(value); }

// A brush for a present colour.
plat::Brush BrushFor(const MenuColour& colour)
{
    // An absent colour gives an empty brush.
    return colour.Present() ? plat::SolidBrush(colour.Word()) : plat::Brush{};
}

// ---- Records, in file field order -------------------------------------------------------
void Record(MenuStream& s, ListBoxRecord& r, SetChecks& c)
{
    // One function both reads and writes, so the order of these calls is the file's field order.
    // Moving a line changes the format for both directions.
    Field(s, r.pos);
    Field(s, r.font, c);
    Field(s, r.winId);
    Field(s, r.colour);
    Field(s, r.back);
    Field(s, r.page);
    Field(s, r.tooltip);
    Field(s, r.enableFlag);
    // Checks and brushes are done only on reading and only after every field, so they see the
    // values from the file.
    if (!s.Writing()) {
        c.Page(r.page);
        r.brush = BrushFor(r.back);
    }
}

void Record(MenuStream& s, ButtonRecord& r, SetChecks& c)
{
    Field(s, r.kind);
    Field(s, r.pos);
    Field(s, r.caption);
    Field(s, r.font, c);
    Field(s, r.winId);
    Field(s, r.colour);
    Field(s, r.back);
    Field(s, r.menuAction);
    Field(s, r.page);
    Field(s, r.tooltip);
    Field(s, r.enableFlag);
    if (!s.Writing()) {
        c.Page(r.page);
        c.Action(r.menuAction);
        r.brush = BrushFor(r.back);
        // Radio and check boxes without a background let the page show through.
        if (!r.back.Present() && (r.kind == BUTTON_RADIO || r.kind == BUTTON_CHECK))
            r.brush = plat::HollowBrush();
    }
}

void Record(MenuStream& s, ComboBoxRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    Field(s, r.font, c);
    Field(s, r.winId);
    Field(s, r.colour);
    Field(s, r.back);
    Field(s, r.page);
    Field(s, r.tooltip);
    Field(s, r.dropList);
    Field(s, r.enableFlag);
    if (!s.Writing()) {
        c.Page(r.page);
        r.brush = BrushFor(r.back);
    }
}

void Record(MenuStream& s, TButtonRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    Field(s, r.hit);
    for (std::string* text : {&r.normalMap, &r.highlightMap, &r.normalMask, &r.helpInfo, &r.sound, &r.clickSound})
        Field(s, *text);
    for (int32_t* value : {&r.winId, &r.keyUpId, &r.keyDownId, &r.clickMessage, &r.menuAction, &r.page, &r.tooltipId})
        Field(s, *value);
    Field(s, r.tooltip);
    Field(s, r.enableFlag);
    if (!s.Writing()) {
        c.Page(r.page);
        c.Action(r.menuAction);
    }
}

void Record(MenuStream& s, TextRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    Field(s, r.colour);
    Field(s, r.caption);
    Field(s, r.font, c);
    Field(s, r.page);
    if (!s.Writing())
        c.Page(r.page);
}

// Background records have no page, so nothing is checked.
void Record(MenuStream& s, BackgroundRecord& r, SetChecks&)
{
    Field(s, r.mapName);
    Field(s, r.zero);
}

void Record(MenuStream& s, HelpLineRecord& r, SetChecks& c)
{
    Field(s, r.rect);
    Field(s, r.colour);
    Field(s, r.back);
    Field(s, r.font, c);
    Field(s, r.page);
    if (!s.Writing())
        c.Page(r.page);
}

void Record(MenuStream& s, FTextRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    Field(s, r.caption);
    Field(s, r.fontName);
    Field(s, r.page);
    if (!s.Writing())
        c.Page(r.page);
}

void Record(MenuStream& s, FTextButtonRecord& r, SetChecks& c)
{
    Field(s, r.unused);
    Field(s, r.pos);
    Field(s, r.hit);
    for (std::string* text : {&r.caption, &r.normalFont, &r.highlightFont, &r.helpInfo, &r.sound, &r.clickSound})
        Field(s, *text);
    for (int32_t* value : {&r.winId, &r.keyUpId, &r.keyDownId, &r.clickMessage, &r.menuAction, &r.page, &r.tooltipId})
        Field(s, *value);
    Field(s, r.tooltip);
    Field(s, r.enableFlag);
    if (!s.Writing()) {
        c.Page(r.page);
        c.Action(r.menuAction);
    }
}

void Record(MenuStream& s, TextButtonRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    Field(s, r.colour);
    Field(s, r.highlightColour);
    Field(s, r.caption);
    Field(s, r.font, c);
    Field(s, r.helpInfo);
    for (int32_t* value : {&r.winId, &r.keyUpId, &r.keyDownId, &r.clickMessage})
        Field(s, *value);
    Field(s, r.sound);
    Field(s, r.clickSound);
    for (int32_t* value : {&r.menuAction, &r.page, &r.tooltipId})
        Field(s, *value);
    Field(s, r.tooltip);
    Field(s, r.enableFlag);
    if (!s.Writing()) {
        c.Page(r.page);
        c.Action(r.menuAction);
    }
}

void Record(MenuStream& s, BitmapRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    Field(s, r.mapName);
    Field(s, r.maskName);
    Field(s, r.page);
    if (!s.Writing())
        c.Page(r.page);
}

void Record(MenuStream& s, OnOffButtonRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    for (int32_t* value : {&r.winId, &r.keyUpId, &r.keyDownId})
        Field(s, *value);
    for (std::string* text : {&r.normalMap, &r.normalMask, &r.highlightMap, &r.highlightMask, &r.sound,
                              &r.clickSound, &r.helpInfo})
        Field(s, *text);
    for (int32_t* value : {&r.clickMessage, &r.page, &r.tooltipId})
        Field(s, *value);
    Field(s, r.tooltip);
    Field(s, r.enableFlag);
    if (!s.Writing())
        c.Page(r.page);
}

void Record(MenuStream& s, EditRecord& r, SetChecks& c)
{
    Field(s, r.editKind);
    Field(s, r.pos);
    Field(s, r.font, c);
    Field(s, r.winId);
    Field(s, r.colour);
    Field(s, r.back);
    Field(s, r.page);
    Field(s, r.tooltip);
    Field(s, r.enableFlag);
    if (!s.Writing()) {
        c.Page(r.page);
        r.brush = BrushFor(r.back);
    }
}

void Record(MenuStream& s, ListViewRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    Field(s, r.font, c);
    Field(s, r.winId);
    Field(s, r.colour);
    Field(s, r.back);
    Field(s, r.page);
    Field(s, r.tooltip);
    Field(s, r.enableFlag);
    if (!s.Writing())
        c.Page(r.page);
}

void Record(MenuStream& s, RecBoxRecord& r, SetChecks& c)
{
    Field(s, r.pos);
    Field(s, r.colour);
    Field(s, r.page);
    if (!s.Writing()) {
        c.Page(r.page);
        // The brush and pen are always made from the colour, whether or not it is marked present.
        r.brush = plat::SolidBrush(r.colour.Word());
        r.pen = plat::SolidPen(r.colour.Word());
    }
}

// One control list: count, then the records (on reading, only the first record is kept for
// the lists that hold one).
template <typename R>
bool SerializeControlList(MenuStream& s, std::vector<R>& list, SetChecks& checks, bool firstOnly)
{
    // When writing, the count is the list's size. When reading, this value is replaced by the
    // count from the file.
    int32_t count = static_cast<int32_t>(list.size());
    s.Int(count);
    if (!s.Ok() || count < 0)
        return false;
    if (s.Writing()) {
        for (R& record : list)
            Record(s, record, checks);
        return true;
    }
    // One record at a time: a huge count fails where the bytes end.
    for (int32_t i = 0; i < count; ++i) {
        R record;
        Record(s, record, checks);
        // The first bad record stops the list. A font failure or an out-of-range page ends the
        // read as surely as a short stream does.
        if (!s.Ok() || checks.fontFailed || checks.outOfRange)
            return false;
        // Records after the first are still read to move past their bytes, but a one-record list
        // drops them.
        if (!firstOnly || list.empty())
            list.push_back(std::move(record));
    }
    return true;
}

bool Lists(MenuStream& s, MenuSet& set, SetChecks& checks)
{
    // Each entry reads one list; a file that ends where a list begins leaves the rest empty.
    using ListStep = bool (*)(MenuStream&, MenuSet&, SetChecks&);
    // The table's order is the order of the lists in the file.
    static constexpr ListStep LISTS[MENU_CONTROL_LISTS] = {
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.listBoxes, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.buttons, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.comboBoxes, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.tButtons, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.texts, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.backgrounds, c, true); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.helpLines, c, true); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.fTexts, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.fTextButtons, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.textButtons, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.bitmaps, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.onOffButtons, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.edits, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.listViews, c, false); },
        [](MenuStream& s, MenuSet& m, SetChecks& c) { return SerializeControlList(s, m.recBoxes, c, false); },
    };
    for (ListStep step : LISTS) {
        // Checked before each list, so a file may end at any list boundary and still be read.
        if (s.AtEnd())
            return true;
        if (!step(s, set, checks))
            return false;
    }
    return true;
}

std::string ResourceName(const std::string& name)
{
    // For example, "c:\art\menu.bmp" loses "c:", then the path, then the extension, giving "menu".
    std::string n = name;
    const size_t colon = n.find(':');
    if (colon != std::string::npos)
        n.erase(0, colon + 1);
    const size_t slash = n.find_last_of("\\/");   // a resource name is a plain name
    if (slash != std::string::npos)
        n.erase(0, slash + 1);
    const size_t dot = n.find_last_of('.');
    if (dot != std::string::npos)
        n.erase(dot);
    return n;
}

bool SetFromBytes(std::span<const uint8_t> bytes, MenuSet& set, int32_t expectedVersion)
{
    // Reset for each read, so MenuFileFontFailed reports only the latest set.
    s_FontFailed = false;
    MenuStream in(bytes);
    int32_t version = 0;
    in.Int(version);
    // A wrong version shows the box but does not stop the read. Only a later failure refuses the
    // file.
    if (in.Ok() && version != expectedVersion)
        ErrorBox("Incorrect file read, Ulmar2 file(s) may be corrupted!", "Error");
    return SerializeMenuSet(in, set);
}

} // namespace

// ---- The stream -------------------------------------------------------------------------
void MenuStream::Int(int32_t& value)
{
    if (m_writing) {
        const uint32_t v = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_out.push_back(static_cast<uint8_t>(v >> shift));
        return;
    }
    // The test subtracts from the size rather than adding to m_at, so it cannot overflow. After
    // one failure every later read fails and yields 0.
    if (!m_ok || m_in.size() - m_at < 4) {
        m_ok = false;
        value = 0;
        return;
    }
    value = static_cast<int32_t>(static_cast<uint32_t>(m_in[m_at]) | static_cast<uint32_t>(m_in[m_at + 1]) << 8 |
                                 static_cast<uint32_t>(m_in[m_at + 2]) << 16 |
                                 static_cast<uint32_t>(m_in[m_at + 3]) << 24);
    m_at += 4;
}

void SerializeBytes(MenuStream& s, uint8_t* bytes, size_t count)
{
    if (s.m_writing) {
        s.m_out.insert(s.m_out.end(), bytes, bytes + count);
        return;
    }
    // On a short stream the destination is zero-filled, so the caller never sees stale bytes.
    if (!s.m_ok || s.m_in.size() - s.m_at < count) {
        s.m_ok = false;
        std::memset(bytes, 0, count);
        return;
    }
    std::memcpy(bytes, s.m_in.data() + s.m_at, count);
    s.m_at += count;
}

void SerializeString(MenuStream& s, std::string& text)
{
    if (s.m_writing) {
        // A string longer than MENU_MAX_STRING is cut to that length before its terminator, so it
        // always reads back within the limit.
        const size_t length = std::min(text.size(), static_cast<size_t>(MENU_MAX_STRING));
        s.m_out.insert(s.m_out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        s.m_out.push_back(0);
        return;
    }
    text.clear();
    if (!s.m_ok)
        return;
    // The terminator is searched for in at most MENU_MAX_STRING + 1 bytes. This covers the longest
    // string allowed plus its terminator.
    size_t limit = s.m_in.size() - s.m_at;
    if (limit > static_cast<size_t>(MENU_MAX_STRING) + 1)
        limit = static_cast<size_t>(MENU_MAX_STRING) + 1;
    const void* end = std::memchr(s.m_in.data() + s.m_at, 0, limit);
    if (!end) {
        s.m_ok = false;   // cut short, or longer than a string may be
        return;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (s.m_in.data() + s.m_at));
    text.assign(reinterpret_cast<const char*>(s.m_in.data() + s.m_at), length);
    // The position moves past the terminator as well as the text.
    s.m_at += length + 1;
}

bool SerializeMenuSet(MenuStream& s, MenuSet& set)
{
    s.Int(set.clientWidth);
    s.Int(set.clientHeight);
    s.Int(set.designWidth);
    s.Int(set.designHeight);
    s.Int(set.pageNameCount);
    s.Int(set.bitmapsFromResources);
    s.Int(set.stackBase);
    // The seven header ints must all be present before the page count is used.
    if (!s.Ok())
        return false;
    // The page count is checked before it is used to index pageNames.
    if (set.pageNameCount < MENU_MIN_PAGES || set.pageNameCount > MENU_MAX_PAGES) {
        std::fprintf(stderr, "menu file: %d page names (2 to %d)\n", set.pageNameCount, MENU_MAX_PAGES);
        return false;
    }
    for (int32_t i = 0; i < set.pageNameCount; ++i)
        SerializeString(s, set.pageNames[static_cast<size_t>(i)]);
    for (MenuSystemColour& colour : set.systemColours) {
        // Each colour passes through an int32_t because Int reads and writes only that type.
        int32_t word = static_cast<int32_t>(colour.colour);
        s.Int(word);
        colour.colour = static_cast<uint32_t>(word);
        s.Int(colour.set);
    }
    if (!s.Ok())
        return false;
    SetChecks checks;
    checks.set = &set;
    const bool listsRead = Lists(s, set, checks);
    // Checked before outOfRange, so a set with both problems is reported as a font failure and
    // shows the box.
    if (checks.fontFailed) {
        char text[64];
        std::snprintf(text, sizeof text, "%s in line %d.", "unable to get font handle", 1);
        ErrorBox(text, "ERROR");
        s_FontFailed = true;
        return false;
    }
    if (checks.outOfRange) {
        std::fprintf(stderr, "menu file: a control's page or action lies outside the %d pages\n",
                     set.pageNameCount);
        return false;
    }
    return listsRead && s.Ok();
}

bool SerializeFont(MenuStream& s, BitmapFont& font)
{
    // When writing, the constant is written. When reading, it is overwritten by the file's value.
    int32_t version = FONT_FILE_VERSION;
    s.Int(version);
    if (!s.Writing() && s.Ok() && version != FONT_FILE_VERSION)
        ErrorBox("Incorrect FontBMP version number!", "Error");
    s.Int(font.fromResources);
    SerializeString(s, font.name);
    SerializeString(s, font.bitmapName);
    SerializeString(s, font.maskName);
    s.Int(font.defaultWidth);
    s.Int(font.height);
    for (GlyphCell& cell : font.glyphs) {
        s.Int(cell.defined);
        s.Int(cell.x);
        s.Int(cell.y);
        s.Int(cell.w);
        s.Int(cell.h);
    }
    if (!s.Ok())
        return false;
    // The bitmaps load only after the whole record has been read soundly. A font without a mask
    // name gets no mask.
    if (!s.Writing()) {
        LoadResourceBitmap(font.bitmapName, font.bitmap, font.fromResources);
        if (!font.maskName.empty())
            LoadResourceBitmap(font.maskName, font.mask, font.fromResources);
    }
    return true;
}

void FreeDib(DibRecord& dib)
{
    dib.image.reset();
}

int32_t LoadResourceBitmap(const std::string& name, DibRecord& dib, int32_t fromResources)
{
    // The old image is freed first, so any failure leaves the record empty.
    FreeDib(dib);
    if (name.empty())
        return 0;
    // Only a fromResources value of 1 maps the name to "res\" + ResourceName + ".bmp". Any other
    // value uses the name as stored.
    const std::string stored = fromResources == 1 ? "res\\" + ResourceName(name) + ".bmp" : name;
    auto image = std::make_shared<plat::Surface>();
    if (!plat::LoadBmpFile(plat::ResolvePath(stored), *image))
        return 0;
    dib.image = std::move(image);
    return 1;
}

MenuSet* ReadMenuSetFromBytes(std::span<const uint8_t> bytes, int32_t expectedVersion)
{
    // The unique_ptr frees a set that fails. On success the caller owns the set and frees it with
    // FreeMenuSet.
    auto set = std::make_unique<MenuSet>();
    if (!SetFromBytes(bytes, *set, expectedVersion))
        return nullptr;
    // Set only on a set that was read in full.
    set->inputOn = 1;
    return set.release();
}

MenuSet* LoadMenuFile(const char* path, int32_t expectedVersion)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, "menu", bytes))
        return nullptr;
    MenuSet* set = ReadMenuSetFromBytes(bytes, expectedVersion);
    // ReadWholeFile has already noted its own problems. This notes only a parse that failed.
    if (!set)
        LoadProblem(path, "not a readable menu file");
    return set;
}

bool MenuFileFontFailed() { return s_FontFailed; }

const std::string& MenuLoadProblem() { return s_LoadProblem; }

void FreeMenuSet(MenuSet* set)
{
    delete set;
}

std::vector<uint8_t> WriteMenuSet(MenuSet& set, int32_t version)
{
    MenuStream out;
    // The version goes first, as SetFromBytes reads it before the set.
    out.Int(version);
    SerializeMenuSet(out, set);
    return out.Written();
}

BitmapFont* ReadFontsFromBytes(std::span<const uint8_t> bytes)
{
    MenuStream in(bytes);
    int32_t count = 0;
    in.Int(count);
    // A negative count refuses the file. A huge count fails once the bytes run out, one font at a
    // time.
    if (!in.Ok() || count < 0)
        return nullptr;
    BitmapFont* first = nullptr;
    // link always points at the last next pointer, so each new font is appended and file order is
    // kept.
    BitmapFont** link = &first;
    for (int32_t i = 0; i < count; ++i) {
        auto font = std::make_unique<BitmapFont>();
        if (!SerializeFont(in, *font)) {
            // The fonts already linked are freed here. The one that failed is freed by its
            // unique_ptr.
            FreeFontFile(first);
            return nullptr;
        }
        *link = font.release();
        link = &(*link)->next;
    }
    return first;
}

BitmapFont* LoadFontFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, "font", bytes))
        return nullptr;
    BitmapFont* first = ReadFontsFromBytes(bytes);
    if (!first)
        LoadProblem(path, "not a readable font file");
    return first;
}

void FreeFontFile(BitmapFont* first)
{
    while (first) {
        // next is saved before the delete, because the font holding it is then gone.
        BitmapFont* next = first->next;
        delete first;
        first = next;
    }
}

std::vector<uint8_t> WriteFonts(BitmapFont* first)
{
    MenuStream out;
    int32_t count = 0;
    // The fonts are counted first because the count comes before them in the file.
    for (BitmapFont* f = first; f; f = f->next)
        ++count;
    out.Int(count);
    for (BitmapFont* f = first; f; f = f->next)
        SerializeFont(out, *f);
    return out.Written();
}
