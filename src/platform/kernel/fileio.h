// fileio.h -- checked file calls for stores that must survive failures: open, read, write,
// flush, sync, close, rename and remove, each answering whether it worked, with a test hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---- Files ------------------------------------------------------------------------------
// Paths here are host paths (already resolved). Every call answers false on any failure; no
// call throws or stops the program.
struct File;

enum class FileMode { Read, WriteNew };   // WriteNew creates or truncates

File* FileOpen(const std::string& hostPath, FileMode mode);   // null when it fails
bool FileLength(File* file, uint64_t& outBytes);
bool FileRead(File* file, void* buffer, size_t bytes);         // exactly bytes, else false
bool FileWrite(File* file, const void* data, size_t bytes);    // exactly bytes, else false
bool FileFlush(File* file);                                    // to the host
bool FileSync(File* file);                                     // to the disk
bool FileClose(File* file);    // the handle is gone afterwards even when this answers false
bool FileRename(const std::string& fromHostPath, const std::string& toHostPath);   // replaces
bool FileRemove(const std::string& hostPath);      // true when removed or already absent
bool FolderSync(const std::string& hostFolder);    // makes renames inside the folder durable
bool FileExists(const std::string& hostPath);      // a query: never hooked, never fails loudly
// The length of a regular file, as a query like FileExists: false when the path is missing or
// names no regular file. Readers use it to refuse a file larger than any they take before
// reading a byte of it.
bool FileSizeOf(const std::string& hostPath, uint64_t& outBytes);

// ---- Whole files ------------------------------------------------------------------------
// The whole file through the calls above; false when it cannot be opened or read, or holds more
// than maxBytes.
bool FileReadAll(const std::string& hostPath, uint64_t maxBytes, std::vector<uint8_t>& out);
// The whole file as text, read straight from the host (never hooked, like FileExists); false
// when it is missing or unreadable, or holds more than maxBytes (a regular file that long is
// refused before any of it is read).
bool FileReadText(const std::string& hostPath, size_t maxBytes, std::string& out);
// Writes text to hostPath + ".new" and renames that over hostPath, so a reader sees the old
// file or the new one, never a part; on failure the ".new" goes and the file is unchanged.
// The new file keeps the access rights of the file it replaces.
bool FileReplace(const std::string& hostPath, std::string_view text);
// Readable and writable by the owner alone (mode 0600), created empty when missing; not hooked.
bool FileRestrictToOwner(const std::string& hostPath);

// ---- Test hook --------------------------------------------------------------------------
// Counted calls are every call above but FileExists. A test may make one call fail, stop
// everything from a step on as a crash would, or flip a byte of what a read returns.
enum class FileCall { Any, Open, Length, Read, Write, Flush, Sync, Close, Rename, Remove };

// The nth call (from 1, counted from now) of the kind fails without effect.
void FileHookFailNth(FileCall kind, int32_t n);
// The nth counted call (from 1, counted from now) and every later one fail without effect, as
// if the program had stopped there: nothing after it, clean-up included, reaches the disk.
void FileHookStopAtStep(int32_t n);
// Every read from a file whose host path ends with pathSuffix returns the byte at file offset
// `offset` exclusive-or 0xFF (the file itself is unchanged).
void FileHookFlipOnRead(std::string_view pathSuffix, uint64_t offset);
// A disk with bytesFree bytes left: the bytes that reach the host through writes from now on may
// add up to bytesFree; a write of the buffer that would pass it fails without effect, as on a
// full disk (files removed give no room back). Combines with the hooks above.
void FileHookDiskFull(uint64_t bytesFree);
void FileHookClear();             // removes every hook and zeroes the counters
bool FileHookTriggered();         // a fail or stop hook has refused a call since it was set

} // namespace plat
