// memory.cpp -- counters, address-space reservation at a chosen address, read-only file views.
#include "platform/kernel/kernel.h"

#include <atomic>
#include <ctime>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Null selects the host's monotonic clock; being atomic, it lets a test swap the source while
// other threads read ticks.
std::atomic<CounterSource> g_TickSource{nullptr};

uint64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 2 s and 500 ns give 2000000500 ns.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace

uint64_t TickMs()
{
    CounterSource source = g_TickSource.load();
    // Division truncates: 1999999 ns give 1 ms.
    return source ? source() : MonotonicNs() / 1000000u;
}

void SetTickSource(CounterSource msSource)
{
    g_TickSource.store(msSource);
}

void* ReserveAt(uintptr_t address, size_t size)
{
    // A zero size is refused before mmap is asked.
    if (size == 0)
        return nullptr;
    void* hint = reinterpret_cast<void*>(address);
    // PROT_NONE with MAP_NORESERVE takes address space only; MAP_FIXED_NOREPLACE makes mmap fail
    // rather than replace a mapping already there.
    void* got = mmap(hint, size, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED)
        return nullptr;
    if (got != hint) {
        // A kernel that does not know the flag treats the address as a hint only.
        munmap(got, size);
        return nullptr;
    }
    return got;
}

bool Commit(void* address, size_t size)
{
    // Commits by changing protection, so address must meet mprotect's page alignment.
    return address && mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

void ReleaseReserved(void* address, size_t size)
{
    if (address && size)
        munmap(address, size);
}

MapResult MapFileReadOnly(const std::string& hostPath, MappedFile& out)
{
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return MapResult::OpenFailed;
    struct stat info{};
    // Non-regular and empty files give MapFailed, as mmap takes no zero length.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        close(fd);
        return MapResult::MapFailed;
    }
    size_t size = static_cast<size_t>(info.st_size);
    void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);   // the view keeps the file open
    if (view == MAP_FAILED)
        return MapResult::MapFailed;
    out.data = static_cast<const uint8_t*>(view);
    out.size = size;
    // Whole seconds only; the nanosecond part of the time is dropped.
    out.modifiedSeconds = static_cast<int64_t>(info.st_mtime);
    return MapResult::Ok;
}

void UnmapFile(MappedFile& view)
{
    if (view.data && view.size)
        munmap(const_cast<uint8_t*>(view.data), view.size);
    // The record is emptied, so a second UnmapFile does nothing.
    view = MappedFile{};
}

} // namespace plat
