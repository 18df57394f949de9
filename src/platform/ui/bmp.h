// bmp.h -- device-independent bitmap files: 1-, 4- and 8-bit palettised and 24-bit pictures,
// bottom-up or top-down, read with every size checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/surface.h"

namespace plat {

// Reads a bitmap file's bytes into out. False (out untouched, why says what) for anything that is
// not a whole uncompressed picture of 1 to WINDOW_MAX_SIDE pixels a side.
bool ReadBmp(std::span<const uint8_t> bytes, Surface& out, std::string* why = nullptr);
// Loads a bitmap file (host path). A missing or bad file loads nothing; a bad one is reported on
// stderr the first time only.
bool LoadBmpFile(const std::string& hostPath, Surface& out);

} // namespace plat
