// dynlib.h -- loading a shared library by path and binding its operations by name.
#pragma once

#include <string>

namespace plat::dynlib {

struct Library;

// Null when the library cannot be loaded; LastError() then says why.
Library* Load(const std::string& path);
// The named operation, or null when the library has no such name.
void* Bind(Library* library, const char* name);
void Unload(Library* library);
// The host's text for the last failed Load or Bind of the calling thread ("" when none).
std::string LastError();

} // namespace plat::dynlib
