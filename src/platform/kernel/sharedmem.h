// sharedmem.h -- named blocks of memory shared between processes (the host's named page-file
// mappings), made readable and writable by this user only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

struct SharedBlock {
    uint8_t* data = nullptr;
    size_t size = 0;
    int handle = -1;
    std::string name;
    bool made = false;       // this process created the name
    bool maker = false;      // this process holds the maker's claim (see SharedBlockClaim)
};

enum class SharedOpen { Made, Opened, Failed };

// Opens the block called name (letters, digits, '-', '_' and '.'; at most 200 characters), making
// it when no process has: a new block is size bytes of zeros, mode 0600. An existing block
// smaller than size, or one of another user, is not opened.
SharedOpen SharedBlockOpen(const std::string& name, size_t size, SharedBlock& out);
// Claims the block for this process: true when no living process holds the claim (the claim ends
// with the process that held it, however it ends).
bool SharedBlockClaim(SharedBlock& block);
// Unmaps the view; the name stays.
void SharedBlockClose(SharedBlock& block);
// Removes the name; processes that have it open keep their view.
void SharedBlockRemove(const std::string& name);

} // namespace plat
