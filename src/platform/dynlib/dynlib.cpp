// dynlib.cpp -- shared libraries through the host's dynamic loader.
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>

namespace plat::dynlib {

namespace {
thread_local std::string t_LastError;

void NoteError()
{
    const char* text = dlerror();
    t_LastError = text ? text : "";
}
} // namespace

// The loader's handle is the library: the record is never dereferenced here.
struct Library;

Library* Load(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        NoteError();
    return static_cast<Library*>(handle);
}

void* Bind(Library* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol)
        NoteError();
    return symbol;
}

void Unload(Library* library)
{
    if (library)
        dlclose(library);
}

std::string LastError()
{
    return t_LastError;
}

} // namespace plat::dynlib
