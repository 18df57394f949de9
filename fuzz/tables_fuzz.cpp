// tables_fuzz.cpp -- fuzz target: any bytes as a data-image offset table (nested three deep), as
// the image whose tables the loader checks against its size, and as a plane table. Every entry a view gives lies inside the table's bytes; a plane table that does
// not fit its bytes or its buffer is refused and changes nothing.
#include "data/dataimage.h"
#include "data/tables.h"
#include "fuzz_support.h"

namespace {

// Entries visited per input: nested tables of many entries would otherwise multiply.
int s_Budget = 0;

void WalkTable(ByteView table, int depth)
{
    const int32_t count = TableCount(table);
    FuzzCheck(count >= -1);
    if (count < 0)
        return;
    for (int32_t i = -1; i <= count && s_Budget > 0; ++i, --s_Budget) {
        ByteView entry;
        const bool ok = TableEntryView(table, i, &entry);
        if (!ok)
            continue;
        FuzzCheck(i >= 0 && i < count);
        FuzzCheck(entry.size == 0 || Inside(entry.data, entry.size, table.data, table.size));
        if (depth < 3)
            WalkTable(entry, depth + 1);
    }
}

void Planes(const std::vector<uint8_t>& bytes, uint8_t choice)
{
    std::vector<uint8_t> source = bytes;
    const int64_t size = PlaneTableSize(ByteView{source.data(), static_cast<uint32_t>(source.size())});
    FuzzCheck(size == -1 || (size >= 8 && size <= static_cast<int64_t>(source.size())));
    // A buffer of the exact size, or one byte short, or in place.
    const size_t want = size > 0 ? static_cast<size_t>(size) : 8;
    std::vector<uint8_t> buffer(want - (choice & 1 ? 1 : 0), 0xA5);
    const std::vector<uint8_t> before = buffer;
    const std::vector<uint8_t> sourceBefore = source;
    const int32_t inPlace = (choice >> 1) & 1;
    const bool ok = DeinterleavePlaneTable(source.data(), static_cast<uint32_t>(source.size()), buffer.data(),
                                           static_cast<uint32_t>(buffer.size()), inPlace);
    if (!ok) {
        FuzzCheck(buffer == before && source == sourceBefore);
    } else {
        FuzzCheck(size > 0 && buffer.size() >= static_cast<size_t>(size));
    }
}

// The bytes as the data image: its table at a chosen place checked against the image's size. A
// table found sound ends inside the image and its entry.
void CheckAsImage(const std::vector<uint8_t>& bytes, uint8_t choice)
{
    if (bytes.empty() || AdoptDataImage(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0)
        return;
    const uint32_t address = static_cast<uint32_t>(choice) % static_cast<uint32_t>(bytes.size() + 8);
    for (const uint64_t span : {uint64_t{bytes.size()}, uint64_t{bytes.size()} / 2, uint64_t{8}}) {
        uint64_t reach = 0;
        const char* why = CheckImageTable(address, span, &reach);
        FuzzCheck(reach >= address);
        if (why == nullptr)
            FuzzCheck(reach <= bytes.size() && reach - address <= span);
    }
    g_DataImageBase = nullptr;
    g_DataImageSize = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    const std::vector<uint8_t> table = in.bytes;   // exact-size copy
    s_Budget = 2048;
    WalkTable(ByteView{table.data(), static_cast<uint32_t>(table.size())}, 0);
    CheckAsImage(table, in.choice);
    Planes(in.bytes, in.choice);
    return 0;
}
