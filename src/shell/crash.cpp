// crash.cpp -- the crash report: fault signals and std::terminate write errorlog.txt once, then the
// process ends as it would have without the report.
//
// Everything the fault handler does is async-signal-safe: what needs the C library's heavier
// services (paths, user name, memory size, time zone) is captured by InstallCrashHandler; the
// report is formatted by a small formatter of our own into fixed buffers and written with
// open/write/close; memory that may be unmapped is read through the kernel, which answers EFAULT
// where a plain read would fault again.
#include "shell/crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <exception>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include "multiplayer/multiplayer.h"
#include "shell/cmdline.h"


namespace {

constexpr int32_t STACK_DUMP_MAX_WORDS = 2048;
constexpr size_t STACK_DUMP_BUFFER_SIZE = 1000;
// Each stack word adds at most 28 characters: an 18-character address prefix and a 10-character
// word with its line end. After a check the buffer holds at most 949, so the next word reaches at
// most 977 and a closing line end 979, within the 1000-byte buffer.
constexpr size_t STACK_DUMP_FLUSH_AT = 949;
constexpr size_t REPORT_LINE_SIZE = CRASH_PATH_SIZE + 256;
constexpr size_t NAME_SIZE = 256;
constexpr int32_t CODE_BYTES = 16;
constexpr int32_t PROCESSOR_TYPE = 8664;            // x86-64
// Polling every 10 ms, a second fault checks at most 200 times before going on to end the process.
constexpr int32_t OTHER_FAULT_WAIT_MS = 2000;       // how long a second fault waits for the report
constexpr int32_t OTHER_FAULT_POLL_MS = 10;
constexpr uint64_t PAGE_FAULT_WRITE = 0x2;          // write bit of the page-fault error code

const char* const UNKNOWN = "Unknown";
const char* const CXX_EXCEPTION_TEXT = "a Microsoft C++ Exception";
const char* const STACK_OVERFLOW_TEXT = "a Stack Overflow";

// This list is used twice: each of these signals gets the handler, and all of them are blocked
// while it runs.
const int HANDLED_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

// What InstallCrashHandler captures for the handler.
struct CrashHostInfo {
    char programPath[CRASH_PATH_SIZE];
    char shortName[NAME_SIZE];
    char userName[NAME_SIZE];
    char reportPath[CRASH_PATH_SIZE];
    int32_t processors;
    int64_t memoryMb;
    int64_t utcOffsetSeconds;
    uintptr_t pageSize;
    // Both ends are -1 until a pipe is made, and they stay -1 if making it fails.
    int readPipe[2];            // fallback for guarded reads when process_vm_readv is refused
    bool vmReadWorks;
};

// The page size starts at 4096 and CaptureMachine replaces it with the system's value.
CrashHostInfo g_Host = {"", "", "", "", 0, 0, 0, 4096, {-1, -1}, false};
std::terminate_handler g_PreviousTerminate = nullptr;

// 0 no report yet, 1 being written, 2 written.
std::atomic<int32_t> g_ReportState{0};

// This is set only in the thread writing the report. A fault raised inside that writing then
// returns at once instead of waiting on its own report.
thread_local bool t_WritingReport = false;

// What the report needs to know about the fault.
struct FaultInfo {
    const char* text;
    bool accessViolation;       // a fault address and direction are known
    bool write;
    uintptr_t address;
    const ucontext_t* context;
};

// ---- Text ----------------------------------------------------------------------------------

void CopyText(char* out, size_t size, const char* text, size_t textMax)
{
    size_t n = 0;
    // This copies at most textMax characters and at most size - 1, so a source without a
    // terminator is also bounded. size must be at least 1 for the final store.
    while (n + 1 < size && n < textMax && text[n] != '\0') {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

// A bounded printf subset: %d %u %x %s %c %%, the '0' flag, a width, and the 'l' length.
struct FormatSink {
    char* out;
    size_t size;
    size_t length;
    void Put(char c)
    {
        // One byte is kept for the terminator. Characters beyond it are dropped and not counted,
        // so length is always what was actually stored, which callers use as the next offset.
        if (length + 1 < size) {
            out[length++] = c;
        }
    }
};

void PutNumber(FormatSink& sink, uint64_t value, bool negative, unsigned base, int width, char pad)
{
    char digits[24];
    int n = 0;
    do {
        // Digits are produced least significant first and written out in reverse. 24 places hold
        // the 20 decimal digits of the largest 64-bit value.
        unsigned d = static_cast<unsigned>(value % base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0);
    int total = n + (negative ? 1 : 0);
    // With zero padding the sign goes before the zeros, so -42 at width 5 becomes "-0042". With
    // blanks it goes after them, giving "  -42".
    if (negative && pad == '0') {
        sink.Put('-');
    }
    for (int i = total; i < width; ++i) {
        sink.Put(pad);
    }
    if (negative && pad != '0') {
        sink.Put('-');
    }
    while (n > 0) {
        sink.Put(digits[--n]);
    }
}

size_t FormatV(char* out, size_t size, const char* format, va_list args)
{
    FormatSink sink{out, size, 0};
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            sink.Put(*p);
            continue;
        }
        ++p;
        char pad = ' ';
        if (*p == '0') {
            pad = '0';
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p - '0');
            ++p;
        }
        bool isLong = false;
        while (*p == 'l') {
            isLong = true;
            ++p;
        }
        switch (*p) {
        case 'd': {
            int64_t v = isLong ? va_arg(args, long) : va_arg(args, int);
            // Negating in unsigned arithmetic gives the correct magnitude even for the most
            // negative value.
            uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            PutNumber(sink, magnitude, v < 0, 10, width, pad);
            break;
        }
        case 'u':
        case 'x': {
            uint64_t v = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned int);
            PutNumber(sink, v, false, *p == 'x' ? 16 : 10, width, pad);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) {
                s = "";
            }
            size_t len = std::strlen(s);
            for (size_t i = len; i < static_cast<size_t>(width); ++i) {
                sink.Put(' ');
            }
            for (size_t i = 0; i < len; ++i) {
                sink.Put(s[i]);
            }
            break;
        }
        case 'c':
            sink.Put(static_cast<char>(va_arg(args, int)));
            break;
        case '%':
            sink.Put('%');
            break;
        default:
            return sink.length;   // an unknown conversion ends the text; never happens with ours
        }
        if (*p == '\0') {
            break;
        }
    }
    // sink.length is always below size, so the terminator lands inside the buffer.
    if (size > 0) {
        out[sink.length] = '\0';
    }
    return sink.length;
}

size_t Format(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    size_t n = FormatV(out, size, format, args);
    va_end(args);
    return n;
}

void WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        // A write interrupted by a signal is retried. On any other error, or a zero-byte write,
        // the rest is dropped without notice; a partial write continues from where it stopped.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, std::strlen(text));
}

// This one buffer serves every report line. Only the thread that moved the report state from 0 to
// 1 formats lines.
char g_LineBuffer[REPORT_LINE_SIZE];

// Formats one piece of the report and writes it.
void WriteReportLine(int fd, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    size_t n = FormatV(g_LineBuffer, sizeof(g_LineBuffer), format, args);
    va_end(args);
    WriteAll(fd, g_LineBuffer, n);
}

// "month/day/year hh:mm:ss" of a UTC time in the time zone captured at start-up; seconds rounded
// down to even. Empty when there is no time.
void FormatLocalTime(char* out, size_t size, int64_t utcSeconds)
{
    // A negative time gives an empty string, and callers then leave the date out.
    if (utcSeconds < 0) {
        out[0] = '\0';
        return;
    }
    int64_t t = utcSeconds + g_Host.utcOffsetSeconds;
    // Dividing this way rounds down for negative local times as well, so secs always stays within
    // 0..86399.
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t secs = t - days * 86400;
    // For example, t = 3725 gives day 0 and secs 3724, which prints as 01:02:04.
    secs -= secs % 2;
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    int64_t z = days + 719468;
    // The date is computed within 400-year eras of 146097 days. Years are counted from March (mp 0
    // is March), so the leap day falls at the end of the year, and January and February (month <=
    // 2) belong to the next civil year.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    Format(out, size, "%d/%d/%d %02d:%02d:%02d", static_cast<int>(month), static_cast<int>(day),
           static_cast<int>(year), static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
           static_cast<int>(secs % 60));
}

// ---- Guarded reads -------------------------------------------------------------------------

bool GuardedRead(void* destination, uintptr_t source, size_t length)
{
    if (g_Host.vmReadWorks) {
        iovec local{destination, length};
        iovec remote{reinterpret_cast<void*>(source), length};
        // This reads the process's own memory through the kernel: an unmapped source gives an
        // error or a short count instead of a signal. Only a complete read counts as success.
        long n = syscall(SYS_process_vm_readv, static_cast<long>(getpid()), &local, 1L, &remote,
                         1L, 0L);
        return n == static_cast<long>(length);
    }
    if (g_Host.readPipe[1] < 0) {
        return false;
    }
    // A write from unreadable memory fails with EFAULT instead of faulting.
    ssize_t written = write(g_Host.readPipe[1], reinterpret_cast<const void*>(source), length);
    if (written <= 0) {
        return false;
    }
    ssize_t got = read(g_Host.readPipe[0], destination, static_cast<size_t>(written));
    // Success requires that the full length went into the pipe and came back out.
    return got == static_cast<ssize_t>(length) && written == static_cast<ssize_t>(length);
}

// ---- Mapped files --------------------------------------------------------------------------

struct MapsLine {
    uintptr_t start;
    uintptr_t end;
    uint64_t offset;
    const char* path;           // "" for anonymous memory
};

const char* ParseHex(const char* p, uint64_t& value)
{
    // Only lowercase hex digits are accepted, which is how the maps file writes them. The pointer
    // returned is at the first other character.
    value = 0;
    for (;; ++p) {
        char c = *p;
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return p;
        }
        value = value * 16 + d;
    }
}

const char* SkipField(const char* p)
{
    while (*p != '\0' && *p != ' ') {
        ++p;
    }
    while (*p == ' ') {
        ++p;
    }
    return p;
}

// "start-end perms offset dev inode   path"
bool ParseMapsLine(char* line, MapsLine& out)
{
    uint64_t start, end, offset;
    const char* p = ParseHex(line, start);
    if (*p != '-') {
        return false;
    }
    p = ParseHex(p + 1, end);
    // Each SkipField call moves past one field and the blanks after it. The permissions and the
    // device/inode fields are passed over without being read.
    p = SkipField(p);                  // to perms
    p = SkipField(p);                  // to offset
    p = ParseHex(p, offset);
    p = SkipField(p);                  // to dev
    p = SkipField(p);                  // to inode
    p = SkipField(p);                  // to path
    out.start = start;
    out.end = end;
    out.offset = offset;
    // The path points into the line buffer. It is valid only during the visit, before the next
    // line overwrites the buffer.
    out.path = p;
    return true;
}

// The chunk and line buffers are shared and static, so only one walk may run at a time. The report
// runs its walks one after the other.
char g_MapsChunk[8192];
char g_MapsLine[CRASH_PATH_SIZE + 256];

// Calls visit for each line of /proc/self/maps; a visit returning false ends the walk.
template <typename Visit>
void WalkMaps(Visit visit)
{
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    size_t lineLength = 0;
    bool overlong = false;
    bool going = true;
    while (going) {
        // The file is read in chunks of up to 8192 bytes. A line may span two chunks, so the line
        // being built and its overlong flag survive across reads.
        ssize_t n = read(fd, g_MapsChunk, sizeof(g_MapsChunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t i = 0; i < n && going; ++i) {
            char c = g_MapsChunk[i];
            if (c != '\n') {
                // A line too long for the buffer is marked and then skipped whole when its newline
                // arrives, instead of being parsed cut short.
                if (lineLength + 1 < sizeof(g_MapsLine)) {
                    g_MapsLine[lineLength++] = c;
                } else {
                    overlong = true;
                }
                continue;
            }
            g_MapsLine[lineLength] = '\0';
            MapsLine line;
            if (!overlong && ParseMapsLine(g_MapsLine, line)) {
                // When visit returns false, the rest of the file is left unread and the descriptor
                // is closed.
                going = visit(line);
            }
            lineLength = 0;
            overlong = false;
        }
    }
    close(fd);
}

const char* BaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            base = p + 1;
        }
    }
    return base;
}

// The file name of the mapped file holding address, or "Unknown".
void ModuleNameAt(uintptr_t address, char* out, size_t size)
{
    // "Unknown" is kept when no mapping holds the address, and also when the mapping that holds it
    // is anonymous. The walk stops at the first mapping containing the address.
    CopyText(out, size, UNKNOWN, NAME_SIZE);
    WalkMaps([&](const MapsLine& line) {
        if (address < line.start || address >= line.end) {
            return true;
        }
        if (line.path[0] == '/') {
            CopyText(out, size, BaseName(line.path), size);
        }
        return false;
    });
}

// One module line; files whose time cannot be read get an empty date.
void WriteModuleList(int fd, const char* path, uintptr_t base)
{
    struct stat info;
    int64_t fileSize = 0;
    uint32_t stamp = 0;
    char date[64] = "";
    // If stat fails, the line shows size 0, stamp 00000000 and no date.
    if (stat(path, &info) == 0) {
        fileSize = info.st_size;
        // No link time stamp in these files: the modification time stands in its place.
        stamp = static_cast<uint32_t>(info.st_mtime);
        char when[48];
        FormatLocalTime(when, sizeof(when), info.st_mtime);
        if (when[0] != '\0') {
            Format(date, sizeof(date), " - file date is %s", when);
        }
    }
    WriteReportLine(fd, "%s, loaded at 0x%016lx - %ld bytes - %08x%s\r\n", path,
                    static_cast<unsigned long>(base), static_cast<long>(fileSize), stamp, date);
}

// One line per mapped file that starts with an ELF header, in address order.
void WriteModules(int fd)
{
    uintptr_t lastListed = 0;
    WalkMaps([&](const MapsLine& line) {
        // This keeps only file mappings at offset 0, the start of a file's image, and only those
        // above the last one listed.
        if (line.path[0] != '/' || line.offset != 0 || line.start <= lastListed) {
            return true;
        }
        unsigned char magic[4];
        // The header is read through GuardedRead because a mapping that starts a file may still be
        // unreadable; such a mapping is skipped instead of faulting.
        if (GuardedRead(magic, line.start, sizeof(magic)) && magic[0] == 0x7F &&
            magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
            WriteModuleList(fd, line.path, line.start);
            lastListed = line.start;
        }
        return true;
    });
}

// ---- The report ----------------------------------------------------------------------------

uint64_t Reg(const ucontext_t* context, int index)
{
    // Without a context, such as when none was passed, every register reads as 0.
    return context != nullptr ? static_cast<uint64_t>(context->uc_mcontext.gregs[index]) : 0;
}

char g_StackText[STACK_DUMP_BUFFER_SIZE];

void WriteStackDump(int fd, uintptr_t sp, uintptr_t top)
{
    WriteText(fd, "\r\nStack dump:\r\n");
    int32_t words = STACK_DUMP_MAX_WORDS;
    if (top != 0) {
        // With a known stack top, the dump stops there: top - sp = 64 gives 16 words (two lines),
        // and sp at or above top gives none. Without a top it reads up to 2048 four-byte words.
        uintptr_t available = sp < top ? (top - sp) / 4 : 0;
        if (available < static_cast<uintptr_t>(words)) {
            words = static_cast<int32_t>(available);
        }
    }
    size_t length = 0;
    for (int32_t i = 0; i < words; ++i) {
        uintptr_t address = sp + static_cast<uintptr_t>(i) * 4;
        uint32_t word;
        if (!GuardedRead(&word, address, sizeof(word))) {
            // A line left part-written is closed first, so the note that follows starts on its own
            // line.
            if (i % 8 != 0) {
                length += Format(g_StackText + length, sizeof(g_StackText) - length, "\r\n");
            }
            WriteAll(fd, g_StackText, length);
            WriteText(fd, "Exception encountered during stack dump.\r\n");
            return;
        }
        if (i % 8 == 0) {
            length += Format(g_StackText + length, sizeof(g_StackText) - length, "%016lx: ",
                             static_cast<unsigned long>(address));
        }
        bool lineEnd = i % 8 == 7 || i == words - 1;
        length += Format(g_StackText + length, sizeof(g_StackText) - length, "%08x%s", word,
                         lineEnd ? "\r\n" : " ");
        if (length > STACK_DUMP_FLUSH_AT) {
            WriteAll(fd, g_StackText, length);
            length = 0;
        }
    }
    WriteAll(fd, g_StackText, length);
}

void WriteCrashReport(const FaultInfo& fault, const char* threadName)
{
    // The file is opened for appending, so each report is added after those already in the file.
    int fd = open(g_Host.reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        WriteText(STDERR_FILENO, "Error creating exception report\n");
        return;
    }
    const ucontext_t* c = fault.context;
    uint64_t rip = Reg(c, REG_RIP);
    uint64_t segments = Reg(c, REG_CSGSFS);   // cs, gs, fs, ss: 16 bits each
    unsigned cs = static_cast<unsigned>(segments & 0xFFFF);
    unsigned gs = static_cast<unsigned>((segments >> 16) & 0xFFFF);
    unsigned fs = static_cast<unsigned>((segments >> 32) & 0xFFFF);
    unsigned ss = static_cast<unsigned>((segments >> 48) & 0xFFFF);
    uint16_t ds = 0;
    uint16_t es = 0;
    // The data segments are not saved with the context; they never change in this process.
    asm volatile("mov %%ds, %0" : "=r"(ds));
    asm volatile("mov %%es, %0" : "=r"(es));

    char module[NAME_SIZE];
    // The module named is the one holding the faulting instruction address.
    ModuleNameAt(rip, module, sizeof(module));
    char now[48];
    // The time shown is when the report is written, using the time-zone offset captured at
    // install.
    FormatLocalTime(now, sizeof(now), static_cast<int64_t>(time(nullptr)));

    WriteText(fd, "\r\n\r\n\r\n\r\n");
    WriteReportLine(fd, "%s caused %s in module %s at %04x:%016lx.\r\n", g_Host.shortName,
                    fault.text, module, cs, static_cast<unsigned long>(rip));
    WriteReportLine(fd, "Exception handler called in %s.\r\n", threadName);
    WriteReportLine(fd, "Error occurred at %s.\r\n", now);
    WriteReportLine(fd, "%s, run by %s.\r\n", g_Host.programPath, g_Host.userName);
    WriteReportLine(fd, "%d processor(s), type %d.\r\n", g_Host.processors, PROCESSOR_TYPE);
    WriteReportLine(fd, "%ld MBytes physical memory.\r\n", static_cast<long>(g_Host.memoryMb));
    if (fault.accessViolation) {
        WriteReportLine(fd, "%s location %016lx caused an access violation.\r\n",
                        fault.write ? "Write to" : "Read from",
                        static_cast<unsigned long>(fault.address));
    }

    // The owners keep these buffers current; copy them bounded, they may be changing.
    char levelSet[CRASH_PATH_SIZE];
    char levelName[CRASH_LEVEL_NAME_SIZE];
    char gameType[NET_GAME_TYPE_TEXT_SIZE];
    // Each copy is bounded by the owner's buffer size as well as the local one, so a source still
    // being rewritten cannot run past its end.
    CopyText(levelSet, sizeof(levelSet), g_LevelSetPath, sizeof(g_LevelSetPath));
    CopyText(levelName, sizeof(levelName), g_CrashLevelName, sizeof(g_CrashLevelName));
    CopyText(gameType, sizeof(gameType), g_NetGameTypeText, sizeof(g_NetGameTypeText));
    WriteText(fd, "\r\n");
    WriteText(fd, "Game Parameters:\r\n");
    WriteReportLine(fd, "Level Set: %s\r\n", levelSet);
    WriteReportLine(fd, "Level: %s\r\n", levelName);
    WriteReportLine(fd, "Game Type: %s\r\n", gameType);
    WriteReportLine(fd, "Connection: %s\r\n", g_NetIsLan != 0 ? "LAN" : "Internet");
    WriteReportLine(fd, "Host: %s\r\n", g_NetHosting != 0 ? "Yes" : "No");
    WriteText(fd, "\r\n");

    auto r = [c](int index) { return static_cast<unsigned long>(Reg(c, index)); };
    auto flags = static_cast<unsigned>(Reg(c, REG_EFL));
    WriteText(fd, "Registers:\r\n");
    WriteReportLine(fd, "RAX=%016lx CS=%04x RIP=%016lx EFLGS=%08x\r\n", r(REG_RAX), cs, r(REG_RIP),
                    flags);
    WriteReportLine(fd, "RBX=%016lx SS=%04x RSP=%016lx RBP=%016lx\r\n", r(REG_RBX), ss, r(REG_RSP),
                    r(REG_RBP));
    WriteReportLine(fd, "RCX=%016lx DS=%04x RSI=%016lx FS=%04x\r\n", r(REG_RCX),
                    static_cast<unsigned>(ds), r(REG_RSI), fs);
    WriteReportLine(fd, "RDX=%016lx ES=%04x RDI=%016lx GS=%04x\r\n", r(REG_RDX),
                    static_cast<unsigned>(es), r(REG_RDI), gs);
    WriteReportLine(fd, "R8=%016lx R9=%016lx R10=%016lx R11=%016lx\r\n", r(REG_R8), r(REG_R9),
                    r(REG_R10), r(REG_R11));
    WriteReportLine(fd, "R12=%016lx R13=%016lx R14=%016lx R15=%016lx\r\n", r(REG_R12), r(REG_R13),
                    r(REG_R14), r(REG_R15));

    WriteText(fd, "Bytes at CS:EIP:\r\n");
    char bytes[CODE_BYTES * 3 + 1];
    size_t used = 0;
    for (int32_t i = 0; i < CODE_BYTES; ++i) {
        unsigned char b;
        if (GuardedRead(&b, rip + static_cast<uint64_t>(i), 1)) {
            used += Format(bytes + used, sizeof(bytes) - used, "%02x ", static_cast<unsigned>(b));
        } else {
            used += Format(bytes + used, sizeof(bytes) - used, "?? ");
        }
    }
    WriteAll(fd, bytes, used);

    // The dump starts at the saved stack pointer. For a terminate report, that is the stack of the
    // terminate handler itself.
    WriteStackDump(fd, Reg(c, REG_RSP), CurrentCrashGuard().stackTop);

    WriteText(fd, "\r\n\tModule list: names, addresses, sizes, time stamps and file times:\r\n");
    WriteModules(fd);

    // Written straight through, so nothing waits in a buffer when the process ends.
    fsync(fd);
    close(fd);
}

// ---- The handlers --------------------------------------------------------------------------

struct SignalText {
    int signal;
    int code;                   // ANY_CODE matches every code
    const char* text;
};
constexpr int ANY_CODE = -1000;

// The first matching row wins, so rows for a specific code come before the catch-all row of the
// same signal. For example, SIGBUS with BUS_ADRALN reads as misalignment, and any other SIGBUS as
// an in-page error.
const SignalText SIGNAL_TEXTS[] = {
    {SIGSEGV, ANY_CODE, "an Access Violation"},
    {SIGBUS, BUS_ADRALN, "a Datatype Misalignment"},
    {SIGBUS, ANY_CODE, "an In Page Error"},
    {SIGFPE, FPE_INTDIV, "an Integer Divide by Zero"},
    {SIGFPE, FPE_INTOVF, "an Integer Overflow"},
    {SIGFPE, FPE_FLTDIV, "a Float Divide by Zero"},
    {SIGFPE, FPE_FLTOVF, "a Float Overflow"},
    {SIGFPE, FPE_FLTUND, "a Float Underflow"},
    {SIGFPE, FPE_FLTRES, "a Float Inexact Result"},
    {SIGFPE, FPE_FLTINV, "a Float Invalid Operation"},
    {SIGFPE, FPE_FLTSUB, "a Array Bounds Exceeded"},
    {SIGILL, ILL_PRVOPC, "a Privileged Instruction"},
    {SIGILL, ILL_PRVREG, "a Privileged Instruction"},
    {SIGILL, ANY_CODE, "an Illegal Instruction"},
    {SIGTRAP, ANY_CODE, "a Breakpoint"},
};

bool InGuardZone(uintptr_t address)
{
    const CrashGuardRecord& g = CurrentCrashGuard();
    // A stackLow of 0 means no stack bounds are recorded for this thread, so no fault is taken for
    // an overflow.
    if (g.stackLow == 0) {
        return false;
    }
    // The zone covers at least one page below the stack's low end. For example, guard size 0 with
    // 4096-byte pages covers stackLow - 4096 through stackLow - 1.
    uintptr_t guard = g.guardSize > g_Host.pageSize ? g.guardSize : g_Host.pageSize;
    return address < g.stackLow && address >= g.stackLow - guard;
}

FaultInfo DescribeSignal(int sig, const siginfo_t* info, const ucontext_t* context)
{
    FaultInfo fault{"Unknown exception type", false, false, 0, context};
    for (const SignalText& row : SIGNAL_TEXTS) {
        if (row.signal == sig && (row.code == ANY_CODE || row.code == info->si_code)) {
            fault.text = row.text;
            break;
        }
    }
    // A positive code means the kernel raised it for an instruction; then the address is real.
    if (sig == SIGSEGV && info->si_code > 0) {
        fault.address = reinterpret_cast<uintptr_t>(info->si_addr);
        if (InGuardZone(fault.address)) {
            fault.text = STACK_OVERFLOW_TEXT;
        } else {
            fault.accessViolation = true;
            // The write bit comes from the page-fault error code saved with the context.
            fault.write = (Reg(context, REG_ERR) & PAGE_FAULT_WRITE) != 0;
        }
    }
    return fault;
}

void SleepMs(int32_t ms)
{
    // The milliseconds are split into seconds and nanoseconds. After an interruption, the sleep
    // continues with the time still remaining.
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Only the first fault of the process writes. A thread that faults while another writes waits
// for the report to be whole before its own fault ends the process.
void ReportOnce(const FaultInfo& fault)
{
    int32_t expected = 0;
    // Only the thread that moves the state from 0 to 1 writes. Every later fault, in any thread,
    // takes the paths below.
    if (g_ReportState.compare_exchange_strong(expected, 1)) {
        t_WritingReport = true;
        WriteCrashReport(fault, CurrentCrashGuard().name != nullptr ? CurrentCrashGuard().name : UNKNOWN);
        t_WritingReport = false;
        g_ReportState.store(2);
        return;
    }
    if (t_WritingReport) {
        return;
    }
    // The wait ends early once the state reaches 2. After 2000 ms it gives up, and the caller ends
    // the process anyway.
    for (int32_t waited = 0; waited < OTHER_FAULT_WAIT_MS && g_ReportState.load() == 1;
         waited += OTHER_FAULT_POLL_MS) {
        SleepMs(OTHER_FAULT_POLL_MS);
    }
}

void CrashSignalHandler(int sig, siginfo_t* info, void* context)
{
    // errno is saved and restored around the handler, so the code that was interrupted sees it
    // unchanged.
    int savedErrno = errno;
    ReportOnce(DescribeSignal(sig, info, static_cast<const ucontext_t*>(context)));
    // The default action, and the signal again: it stays pending while this handler runs and ends
    // the process the moment the handler returns, as it would have without the report.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    raise(sig);
    errno = savedErrno;
}

void CrashTerminateHandler()
{
    ucontext_t context;
    std::memset(&context, 0, sizeof(context));
    // The captured registers are those of this handler, so the report shows where termination was
    // handled. No access-violation line is written.
    getcontext(&context);
    FaultInfo fault{CXX_EXCEPTION_TEXT, false, false, 0, &context};
    ReportOnce(fault);
    // The earlier handler may end the process itself. If it returns, abort ends it here.
    if (g_PreviousTerminate != nullptr) {
        g_PreviousTerminate();
    }
    std::abort();
}

void CaptureProgram()
{
    // These defaults stay in place whenever the executable's path cannot be read.
    CopyText(g_Host.programPath, sizeof(g_Host.programPath), UNKNOWN, NAME_SIZE);
    CopyText(g_Host.shortName, sizeof(g_Host.shortName), UNKNOWN, NAME_SIZE);
    CopyText(g_Host.reportPath, sizeof(g_Host.reportPath), "errorlog.txt", NAME_SIZE);
    char path[CRASH_PATH_SIZE];
    // readlink writes no terminator, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return;
    }
    path[n] = '\0';
    CopyText(g_Host.programPath, sizeof(g_Host.programPath), path, sizeof(path));
    const char* base = BaseName(path);
    size_t length = std::strlen(base);
    const char* dot = std::strrchr(base, '.');
    // The last extension is removed unless the dot is the first character: "game.bin" gives
    // "game", while ".hidden" is kept whole.
    if (dot != nullptr && dot != base) {
        length = static_cast<size_t>(dot - base);
    }
    if (length > 0) {
        CopyText(g_Host.shortName, sizeof(g_Host.shortName), base, length);
    }
    // folder is the length of the directory part, including its final '/', so the report goes next
    // to the executable.
    size_t folder = static_cast<size_t>(base - path);
    // sizeof counts the terminator. If the directory and file name do not fit, the report path
    // stays the bare "errorlog.txt", which is taken relative to the working directory.
    if (folder + sizeof("errorlog.txt") <= sizeof(g_Host.reportPath)) {
        std::memcpy(g_Host.reportPath, path, folder);
        std::memcpy(g_Host.reportPath + folder, "errorlog.txt", sizeof("errorlog.txt"));
    }
}

void CaptureUser()
{
    CopyText(g_Host.userName, sizeof(g_Host.userName), UNKNOWN, NAME_SIZE);
    char buffer[4096];
    passwd entry;
    passwd* found = nullptr;
    // The password entry for the effective user is tried first. The USER environment variable is
    // used only when that lookup fails or gives an empty name.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        CopyText(g_Host.userName, sizeof(g_Host.userName), found->pw_name, NAME_SIZE);
        return;
    }
    const char* user = getenv("USER");
    if (user != nullptr && user[0] != '\0') {
        CopyText(g_Host.userName, sizeof(g_Host.userName), user, NAME_SIZE);
    }
}

void CaptureMachine()
{
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // If the system cannot say, the report shows 1 processor and assumes 4096-byte pages.
    g_Host.processors = processors > 0 ? static_cast<int32_t>(processors) : 1;
    long pageSize = sysconf(_SC_PAGESIZE);
    g_Host.pageSize = pageSize > 0 ? static_cast<uintptr_t>(pageSize) : 4096;
    long pages = sysconf(_SC_PHYS_PAGES);
    constexpr int64_t MB = 1024 * 1024;
    int64_t bytes = pages > 0 ? static_cast<int64_t>(pages) * static_cast<int64_t>(g_Host.pageSize) : 0;
    // The memory size is rounded up: 1000 pages of 4096 bytes are 4,096,000 bytes, about 3.9 MB,
    // reported as 4.
    g_Host.memoryMb = (bytes + MB - 1) / MB;
    time_t now = time(nullptr);
    tm local;
    // The offset is taken once, at install, so a later time-zone change is not reflected in report
    // times.
    g_Host.utcOffsetSeconds = localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
}

void PrepareGuardedReads()
{
    // A static byte at a known readable address is used to test whether the kernel read works
    // here.
    static unsigned char probe = 1;
    unsigned char copy = 0;
    // The flag is set first so that GuardedRead tries the kernel read. If the probe fails or
    // copies the wrong value, the pipe method is used instead.
    g_Host.vmReadWorks = true;
    if (GuardedRead(&copy, reinterpret_cast<uintptr_t>(&probe), 1) && copy == probe) {
        return;
    }
    g_Host.vmReadWorks = false;
    // The pipe is made only once, so a second install does not open another pair.
    static bool pipeMade = false;
    if (pipeMade) {
        return;
    }
    pipeMade = true;
    // If the pipe cannot be made, both ends are -1 and every guarded read returns false.
    if (pipe2(g_Host.readPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_Host.readPipe[0] = g_Host.readPipe[1] = -1;
    }
}

} // namespace

void InstallCrashHandler()
{
    // Everything the report needs from heavier library services is gathered here, before any
    // handler can run.
    CaptureProgram();
    CaptureUser();
    CaptureMachine();
    PrepareGuardedReads();

    // The sanitizer runtime, when present, leaves these signals to a program that installs its
    // own handlers (unless told to keep them with handle_segv=2 and the like).
    struct sigaction action = {};
    action.sa_sigaction = CrashSignalHandler;
    // SA_ONSTACK runs the handler on the thread's alternate signal stack when one is set, which a
    // fault caused by an exhausted stack needs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : HANDLED_SIGNALS) {
        // Blocking every handled signal during the handler keeps a second fault from nesting
        // inside it. It also keeps the re-raised signal pending until the handler returns.
        sigaddset(&action.sa_mask, sig);
    }
    for (int sig : HANDLED_SIGNALS) {
        sigaction(sig, &action, nullptr);
    }
    std::terminate_handler previous = std::set_terminate(CrashTerminateHandler);
    // If the install runs twice, the earlier handler is already this one. Recording it would make
    // the terminate handler call itself.
    if (previous != CrashTerminateHandler) {
        g_PreviousTerminate = previous;
    }
}

bool SetCrashReportPath(const char* path)
{
    // A null, empty or too-long path is refused and the current path is kept. A path must leave
    // room for its terminator.
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= sizeof(g_Host.reportPath)) {
        return false;
    }
    CopyText(g_Host.reportPath, sizeof(g_Host.reportPath), path, sizeof(g_Host.reportPath));
    return true;
}
