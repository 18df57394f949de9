// sharedmem.cpp -- named shared blocks over POSIX shared memory; the maker's claim is an
// exclusive lock on the block, which the host drops when the holding process ends.
#include "platform/kernel/sharedmem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

// Allows letters, digits, '-', '_' and '.' only, so the name holds no '/' and becomes a single
// host component; '.' and '..' are refused.
bool ValidName(const std::string& name)
{
    if (name.empty() || name.size() > 200) {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return name != "." && name != "..";
}

std::string HostName(const std::string& name)
{
    // POSIX shared memory names begin with one '/'.
    return "/" + name;
}

} // namespace

SharedOpen SharedBlockOpen(const std::string& name, size_t size, SharedBlock& out)
{
    out = SharedBlock{};
    if (!ValidName(name) || size == 0) {
        return SharedOpen::Failed;
    }
    const std::string host = HostName(name);
    bool made = true;
    // O_EXCL makes creation atomic: of two processes racing on one name, only one gets made, and
    // the other falls back to opening it.
    int fd = shm_open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = shm_open(host.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        return SharedOpen::Failed;
    }
    if (made) {
        // A new block is grown by ftruncate and its bytes read as zero; on failure the name is
        // removed, so no empty block is left behind.
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
            shm_unlink(host.c_str());
            return SharedOpen::Failed;
        }
    } else {
        // Another user's block, or one too small for the layout, is left alone.
        struct stat info {};
        // An existing block is taken only when this user owns it, it holds at least size bytes and
        // it grants no group or other access.
        if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || static_cast<size_t>(info.st_size) < size ||
            (info.st_mode & 0077) != 0) {
            close(fd);
            return SharedOpen::Failed;
        }
    }
    // Only size bytes are mapped, even of a larger block.
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        close(fd);
        if (made) {
            shm_unlink(host.c_str());
        }
        return SharedOpen::Failed;
    }
    out.data = static_cast<uint8_t*>(view);
    out.size = size;
    out.handle = fd;
    out.name = name;
    out.made = made;
    return made ? SharedOpen::Made : SharedOpen::Opened;
}

// Takes a non-blocking exclusive flock on the open descriptor; once true, the record answers true
// without asking again, and the claim ends when the descriptor is closed or the process ends.
bool SharedBlockClaim(SharedBlock& block)
{
    if (block.handle < 0) {
        return false;
    }
    if (!block.maker) {
        block.maker = flock(block.handle, LOCK_EX | LOCK_NB) == 0;
    }
    return block.maker;
}

void SharedBlockClose(SharedBlock& block)
{
    if (block.data != nullptr) {
        munmap(block.data, block.size);
    }
    if (block.handle >= 0) {
        close(block.handle);
    }
    // The record goes back to handle -1, so SharedBlockClaim then answers false.
    block = SharedBlock{};
}

void SharedBlockRemove(const std::string& name)
{
    // An invalid name is ignored, and nothing is removed.
    if (ValidName(name)) {
        shm_unlink(HostName(name).c_str());
    }
}

} // namespace plat
