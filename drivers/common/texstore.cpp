// texstore.cpp -- texture copies kept by the drivers.
#include "drivers/common/texstore.h"

#include <string.h>

#include "drivers/common/bytes.h"
#include "drivers/gfxdll.h"

namespace {

// An offset table of no entries: count 0, one offset (its own end).
alignas(4) const uint8_t EMPTY_TABLE[8] = {0, 0, 0, 0, 8, 0, 0, 0};

// The largest driver texture record: 256 rows of 512 bytes.
constexpr uint32_t MAX_RECORD_BYTES = 256 * 512 + GFXDLL_RECORD_OVERHEAD;

// Bytes of a driver texture record from its header, or 0 when the header is not one.
uint32_t RecordBytes(const uint8_t* record)
{
    if (DriverReadU32(record) != 3 || DriverReadU32(record + 4) != 24 || DriverReadU32(record + 8) != 32) return 0;
    const uint32_t end = DriverReadU32(record + 16);
    if (end < GFXDLL_RECORD_OVERHEAD || end > MAX_RECORD_BYTES) return 0;
    if (DriverReadU32(record + 12) != end - 8) return 0;
    return end;
}

} // namespace

int32_t TextureStoreAdd(TextureStore& store, const void* texture, uint32_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(texture);
    uint32_t length = 0;
    if (bytes) length = size != 0 ? size : RecordBytes(bytes);
    store.textures.emplace_back(bytes ? bytes : nullptr, bytes ? bytes + length : nullptr);
    store.sizesPassed.push_back(size);
    return static_cast<int32_t>(store.textures.size()) - 1;
}

const uint8_t* TextureStoreTable(const TextureStore& store, int32_t number)
{
    if (number < 0 || static_cast<size_t>(number) >= store.textures.size()) return EMPTY_TABLE;
    const std::vector<uint8_t>& t = store.textures[static_cast<size_t>(number)];
    if (t.size() < 8) return EMPTY_TABLE;
    return t.data();
}

void TextureStoreClear(TextureStore& store)
{
    store.textures.clear();
    store.sizesPassed.clear();
    store.announced = 0;
}
