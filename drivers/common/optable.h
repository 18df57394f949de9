// optable.h -- a driver's table of its operations by their exported names, for drivers that are
// also bound in-process (tests) through a resolve routine instead of the dynamic loader.
#pragma once

#include <cstring>
#include <span>

struct NamedOperation {
    const char* name;
    void* operation;
};

template <typename F>
void* AsPointer(F f)
{
    return reinterpret_cast<void*>(f);
}

// The operation exported under name, or null.
inline void* FindNamedOperation(std::span<const NamedOperation> table, const char* name)
{
    if (!name) return nullptr;
    for (const NamedOperation& op : table)
        if (std::strcmp(op.name, name) == 0) return op.operation;
    return nullptr;
}
