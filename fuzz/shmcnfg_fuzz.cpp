// shmcnfg_fuzz.cpp -- fuzz target: any text through the reader of the mirror's name table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "net/rt_diag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RtNameEntry entries[RT_MIRROR_NAME_ENTRIES];
    int32_t extra = -1;
    const int32_t count = rt_ParseNameTable(std::string_view(reinterpret_cast<const char*>(data), size), entries, &extra);
    if (count < 0 || count > RT_MIRROR_NAME_ENTRIES || extra < 0 || (extra > 0 && count != RT_MIRROR_NAME_ENTRIES)) {
        __builtin_trap();
    }
    for (int32_t i = 0; i < count; ++i) {
        if (strnlen(entries[i].name, RT_MIRROR_NAME_SIZE) >= RT_MIRROR_NAME_SIZE) {
            __builtin_trap();   // every name ends within its field
        }
    }
    return 0;
}
