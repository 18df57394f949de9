// keyconfig.cpp -- key-map files: the reader checks the version and that every part is there.
#include "launcher/keyconfig.h"

#include <vector>

#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

int32_t ReadKeyConfig(const char* path)
{
    if (!path)
        return 0;
    plat::File* file = plat::FileOpen(plat::ResolvePath(path), plat::FileMode::Read);
    if (!file)
        return 0;
    uint64_t length = 0;
    uint8_t version[4] = {};
    uint8_t count[4] = {};
    bool ok = plat::FileLength(file, length) && length >= KEY_CONFIG_FIXED_BYTES &&
              plat::FileRead(file, version, sizeof version);
    const uint32_t stored = static_cast<uint32_t>(version[0]) | version[1] << 8 |
                            version[2] << 16 | static_cast<uint32_t>(version[3]) << 24;
    ok = ok && stored == KEY_CONFIG_VERSION;
    // The joystick count is the last word of the fixed part; its definitions follow.
    constexpr uint64_t COUNT_OFFSET = KEY_CONFIG_FIXED_BYTES - 4;
    std::vector<uint8_t> skip;
    if (ok) {
        skip.resize(COUNT_OFFSET - sizeof version);
        ok = plat::FileRead(file, skip.data(), skip.size()) &&
             plat::FileRead(file, count, sizeof count);
    }
    plat::FileClose(file);
    if (!ok)
        return 0;
    const uint64_t joysticks = static_cast<uint32_t>(count[0]) | count[1] << 8 | count[2] << 16 |
                               static_cast<uint32_t>(count[3]) << 24;
    return length - KEY_CONFIG_FIXED_BYTES >= joysticks * KEY_CONFIG_DEFINITION_BYTES ? 1 : 0;
}

int32_t WriteKeyConfig(const char*)
{
    return 0;
}
