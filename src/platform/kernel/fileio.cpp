// fileio.cpp -- checked file calls over the host's stdio and POSIX calls, with the test hook.
#include "platform/kernel/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

// Writes collect in the handle's buffer and reach the host at a flush, a full buffer or a close,
// as stdio streams do; a stopped program loses what was still in the buffer.
inline constexpr size_t FILE_BUFFER_BYTES = 65536;

// A handle made by FileOpen with new and freed only by FileClose; the write buffer lives inside
// it, so every handle holds 64 KiB, even one opened for reading.
struct File {
    int fd = -1;
    std::string path;
    // Bytes at the front of buffer not yet handed to the host; FileWrite keeps it at most
    // FILE_BUFFER_BYTES, and Drain sets it back to 0 whether or not the write worked.
    size_t buffered = 0;
    uint8_t buffer[FILE_BUFFER_BYTES];
};

namespace {

// State of the test hook, shared by every handle and thread; each read or change of it happens
// under g_FileHookMutex.
struct FileHook {
    FileCall failKind = FileCall::Any;
    int32_t failNth = 0;          // 0 = none
    int32_t failSeen = 0;         // calls of failKind counted so far
    int32_t stopStep = 0;         // 0 = none
    bool stopped = false;
    bool triggered = false;
    // Counts every counted call, refused ones included; FileHookFailNth and FileHookStopAtStep set
    // it back to 0, so a stop step counts from the later of those two calls.
    int32_t calls = 0;
    std::string flipSuffix;
    uint64_t flipOffset = 0;
    bool flipOn = false;
    bool diskFull = false;
    uint64_t diskRoom = 0;        // bytes still free while diskFull
};

std::mutex g_FileHookMutex;
FileHook g_FileHook;

// Counts one call; false when the hook refuses it (the caller then does nothing).
bool FileCallAllowed(FileCall kind)
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    FileHook& hook = g_FileHook;
    ++hook.calls;
    // The stop check comes before the fail check, and stopped stays set until FileHookStopAtStep
    // or FileHookClear: with stopStep 3, calls 1 and 2 pass, and call 3 and every later one are
    // refused.
    if (hook.stopped || (hook.stopStep > 0 && hook.calls >= hook.stopStep)) {
        hook.stopped = true;
        hook.triggered = true;
        return false;
    }
    // failSeen must equal failNth exactly, so one call alone is refused: with FailNth(Write, 2),
    // the first write passes, the second is refused and the third passes again. Any counts calls
    // of every kind.
    if (hook.failNth > 0 && (hook.failKind == FileCall::Any || hook.failKind == kind)) {
        ++hook.failSeen;
        if (hook.failSeen == hook.failNth) {
            hook.triggered = true;
            return false;
        }
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void FlipReadByte(const File* file, uint64_t position, void* buffer, size_t bytes)
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    const FileHook& hook = g_FileHook;
    if (!hook.flipOn || !EndsWith(file->path, hook.flipSuffix))
        return;
    // The first test keeps the unsigned subtraction from wrapping; a 50-byte read at position 100
    // with flipOffset 120 flips buffer[20].
    if (hook.flipOffset >= position && hook.flipOffset - position < bytes)
        static_cast<uint8_t*>(buffer)[hook.flipOffset - position] ^= 0xFF;
}

// Loops over short writes and retries on EINTR; a zero-byte write or an error gives false, and the
// bytes written before it stay in the file.
bool WriteAll(int fd, const uint8_t* data, size_t bytes)
{
    while (bytes > 0) {
        const ssize_t done = write(fd, data, bytes);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        bytes -= static_cast<size_t>(done);
    }
    return true;
}

// Takes room for bytes on the hooked full disk; false, taking nothing, when they do not fit.
bool DiskRoomFor(size_t bytes)
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    FileHook& hook = g_FileHook;
    if (!hook.diskFull)
        return true;
    // All or nothing: with 100 bytes of room, a drain of 150 is refused and the room stays 100.
    if (bytes > hook.diskRoom) {
        hook.triggered = true;
        return false;
    }
    hook.diskRoom -= bytes;
    return true;
}

bool Drain(File* file)
{
    // The buffer is emptied on either failure, so refused or failed bytes are dropped, not tried
    // again by a later flush or close; an empty buffer always drains with true.
    if (!DiskRoomFor(file->buffered)) {
        file->buffered = 0;
        return false;
    }
    const bool ok = WriteAll(file->fd, file->buffer, file->buffered);
    file->buffered = 0;
    return ok;
}

} // namespace

File* FileOpen(const std::string& hostPath, FileMode mode)
{
    // The hook is asked before open, so a refused open creates or truncates nothing; mode 0644
    // applies only when WriteNew creates the file, narrowed by the process umask.
    if (!FileCallAllowed(FileCall::Open))
        return nullptr;
    const int flags = mode == FileMode::Read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = open(hostPath.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    File* file = new File;
    file->fd = fd;
    file->path = hostPath;
    return file;
}

bool FileLength(File* file, uint64_t& outBytes)
{
    // The length is what the host holds: bytes still in the handle's buffer are not counted.
    if (!file || !FileCallAllowed(FileCall::Length))
        return false;
    struct stat info{};
    if (fstat(file->fd, &info) != 0 || info.st_size < 0)
        return false;
    outBytes = static_cast<uint64_t>(info.st_size);
    return true;
}

bool FileRead(File* file, void* buffer, size_t bytes)
{
    if (!file || !FileCallAllowed(FileCall::Read))
        return false;
    // The current offset, taken without moving it, is the file offset of buffer[0] for the flip
    // hook.
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < bytes) {
        const ssize_t done = read(file->fd, out + got, bytes - got);
        if (done < 0 && errno == EINTR)
            continue;
        // End of file before all bytes have arrived gives false; the buffer may then hold part of
        // the data, and the file offset has moved.
        if (done <= 0)
            return false;
        got += static_cast<size_t>(done);
    }
    FlipReadByte(file, static_cast<uint64_t>(position), buffer, bytes);
    return true;
}

bool FileWrite(File* file, const void* data, size_t bytes)
{
    if (!file || !FileCallAllowed(FileCall::Write))
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        // The drain comes at the start of a pass, so a buffer filled exactly stays full until more
        // bytes, a flush or a close: with 65000 buffered, a write of 1000 takes 536, drains, then
        // takes 464.
        if (file->buffered == FILE_BUFFER_BYTES && !Drain(file))
            return false;
        size_t room = FILE_BUFFER_BYTES - file->buffered;
        size_t take = bytes < room ? bytes : room;
        std::memcpy(file->buffer + file->buffered, in, take);
        file->buffered += take;
        in += take;
        bytes -= take;
    }
    return true;
}

bool FileFlush(File* file)
{
    if (!file || !FileCallAllowed(FileCall::Flush))
        return false;
    // Hands bytes only to the host; FileSync does not drain, so buffered bytes reach the disk only
    // after FileFlush and then FileSync.
    return Drain(file);
}

bool FileSync(File* file)
{
    if (!file || !FileCallAllowed(FileCall::Sync))
        return false;
    return fsync(file->fd) == 0;
}

bool FileClose(File* file)
{
    if (!file)
        return false;
    // A refused close still lets go of the handle, as a stopped program holds none, but the
    // bytes still in the buffer never reach the file.
    bool ok = FileCallAllowed(FileCall::Close) && Drain(file);
    // The descriptor is closed and the handle freed even when the hook or the drain failed; any
    // failing step makes the answer false.
    if (close(file->fd) != 0)
        ok = false;
    delete file;
    return ok;
}

bool FileRename(const std::string& fromHostPath, const std::string& toHostPath)
{
    if (!FileCallAllowed(FileCall::Rename))
        return false;
    return std::rename(fromHostPath.c_str(), toHostPath.c_str()) == 0;
}

bool FileRemove(const std::string& hostPath)
{
    if (!FileCallAllowed(FileCall::Remove))
        return false;
    // An already absent file counts as removed; a refusal by the hook still answers false.
    return unlink(hostPath.c_str()) == 0 || errno == ENOENT;
}

bool FolderSync(const std::string& hostFolder)
{
    // Counted as a Sync call, so FileHookFailNth(FileCall::Sync, n) counts FileSync and FolderSync
    // together.
    if (!FileCallAllowed(FileCall::Sync))
        return false;
    const int fd = open(hostFolder.empty() ? "." : hostFolder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    // True only when both fsync and close worked; the close runs in either case.
    return close(fd) == 0 && ok;
}

bool FileExists(const std::string& hostPath)
{
    struct stat info{};
    return stat(hostPath.c_str(), &info) == 0;
}

bool FileSizeOf(const std::string& hostPath, uint64_t& outBytes)
{
    struct stat info{};
    if (stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return false;
    outBytes = static_cast<uint64_t>(info.st_size);
    return true;
}

// Goes through the hooked calls, so the fail, stop and flip hooks act on it, unlike FileReadText.
bool FileReadAll(const std::string& hostPath, uint64_t maxBytes, std::vector<uint8_t>& out)
{
    File* file = FileOpen(hostPath, FileMode::Read);
    if (!file)
        return false;
    uint64_t length = 0;
    // The length is checked before the vector grows, so a file over maxBytes costs no allocation.
    bool ok = FileLength(file, length) && length <= maxBytes;
    if (ok) {
        out.resize(static_cast<size_t>(length));
        // An empty file skips FileRead, which would count a hooked call; when the read fails, out
        // keeps its new size with partial bytes.
        ok = length == 0 || FileRead(file, out.data(), out.size());
    }
    FileClose(file);
    return ok;
}

bool FileReadText(const std::string& hostPath, size_t maxBytes, std::string& out)
{
    std::FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (!file)
        return false;
    // A regular file's length is known before reading: one too long is refused at once.
    struct stat info{};
    // Only a regular file's size is trusted; a pipe or device is read in chunks until it ends or
    // passes maxBytes.
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > maxBytes) {
        std::fclose(file);
        return false;
    }
    out.clear();
    char chunk[4096];
    size_t got;
    bool ok = true;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        out.append(chunk, got);
        // Checked after each chunk, so a file that grows while being read is still refused; out
        // then holds at most maxBytes + 4096 bytes.
        if (out.size() > maxBytes) {
            ok = false;
            break;
        }
    }
    if (std::ferror(file))
        ok = false;
    std::fclose(file);
    return ok;
}

bool FileReplace(const std::string& hostPath, std::string_view text)
{
    const std::string temporary = hostPath + ".new";
    File* file = FileOpen(temporary, FileMode::WriteNew);
    if (!file)
        return false;
    // The new file takes the access rights of the one it replaces, before any byte is written,
    // so a file kept private stays private.
    struct stat old{};
    if (stat(hostPath.c_str(), &old) == 0)
        fchmod(file->fd, old.st_mode & 07777);
    bool ok = FileWrite(file, text.data(), text.size());
    // FileClose comes first so it runs even after a failed write; its drain puts the last buffered
    // bytes into the temporary.
    ok = FileClose(file) && ok;
    // The rename follows the close, so the target is never replaced by a file whose last bytes are
    // still buffered; on any failure the temporary is removed.
    if (!ok || !FileRename(temporary, hostPath)) {
        FileRemove(temporary);
        return false;
    }
    return true;
}

bool FileRestrictToOwner(const std::string& hostPath)
{
    // Without O_TRUNC an existing file keeps its bytes; the 0600 given to open applies only to a
    // new file.
    const int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // fchmod sets 0600 on an existing file as well, and the answer is that of fchmod alone.
    const bool ok = fchmod(fd, 0600) == 0;
    close(fd);
    return ok;
}

// An n of 0 turns the fail hook off; resetting calls also restarts the count of a stop hook
// already set.
void FileHookFailNth(FileCall kind, int32_t n)
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    g_FileHook.failKind = kind;
    g_FileHook.failNth = n;
    g_FileHook.failSeen = 0;
    g_FileHook.triggered = false;
    g_FileHook.calls = 0;
}

// Clears stopped so the new step starts fresh; failSeen is kept, so a fail hook keeps its own
// count.
void FileHookStopAtStep(int32_t n)
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    g_FileHook.stopStep = n;
    g_FileHook.stopped = false;
    g_FileHook.triggered = false;
    g_FileHook.calls = 0;
}

// Stays on until FileHookClear; it changes neither triggered nor any counter.
void FileHookFlipOnRead(std::string_view pathSuffix, uint64_t offset)
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    g_FileHook.flipSuffix.assign(pathSuffix);
    g_FileHook.flipOffset = offset;
    g_FileHook.flipOn = true;
}

// Room is taken only at drains, so writes that stay in the buffer take none; calls and the other
// hooks are kept.
void FileHookDiskFull(uint64_t bytesFree)
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    g_FileHook.diskFull = true;
    g_FileHook.diskRoom = bytesFree;
    g_FileHook.triggered = false;
}

void FileHookClear()
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    g_FileHook = FileHook{};
}

bool FileHookTriggered()
{
    std::lock_guard<std::mutex> guard(g_FileHookMutex);
    // Also set by a drain refused under FileHookDiskFull, not only by the fail and stop hooks.
    return g_FileHook.triggered;
}

} // namespace plat
