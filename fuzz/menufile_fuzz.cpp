// menufile_fuzz.cpp -- libFuzzer target over the launcher's readers: the compiled menu file, the
// bitmap font file and bitmap files. The first byte chooses the reader; a menu set that reads is
// written back and must read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "launcher/menufile.h"
#include "platform/ui/bmp.h"
#include "platform/ui/messagebox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        MenuSet* set = ReadMenuSetFromBytes(bytes, MENU_FILE_VERSION);
        if (set) {
            const std::vector<uint8_t> written = WriteMenuSet(*set, MENU_FILE_VERSION);
            MenuSet* again = ReadMenuSetFromBytes(written, MENU_FILE_VERSION);
            if (!again || WriteMenuSet(*again, MENU_FILE_VERSION) != written)
                std::abort();
            FreeMenuSet(again);
        }
        FreeMenuSet(set);
        break;
    }
    case 1:
        FreeFontFile(ReadFontsFromBytes(bytes));
        break;
    default: {
        plat::Surface picture;
        plat::ReadBmp(bytes, picture);
        break;
    }
    }
    plat::MessageBoxClearLog();
    return 0;
}
