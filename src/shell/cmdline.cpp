// cmdline.cpp -- the command-line option table and the word-by-word parser.
#include "shell/cmdline.h"

#include <iterator>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "multiplayer/multiplayer.h"
#include "platform/ui/messagebox.h"

namespace {

// One byte is kept for the terminator that ApplyName writes after the copied characters.
constexpr size_t PLAYER_NAME_MAX = sizeof(CommandLineSwitches::playerName) - 1;   // 16

// How an option takes its argument from the rest of the line. The "required" forms read it only
// when a further word exists; the others scan the rest even when it is empty.
enum class ArgKind { None, Word, WordRequired, Int, IntRequired, RealRequired };

struct OptionArgument {
    // This stays false both when the row takes no argument and when the scan found nothing usable.
    // Apply functions that care about the argument test it.
    bool scanned = false;      // an argument was read (word, number or real as the kind says)
    std::string word;
    int32_t number = 0;
    float real = 0.0f;
};

struct OptionRow {
    const char* name;
    // A word matching either spelling selects the row, for example "+connect" or "-Connect".
    const char* otherName;     // second spelling of the same row, or null
    ArgKind kind;
    void (*apply)(const OptionArgument& arg);
};

bool IsBlankSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view SkipSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlankSpace(text[i])) {
        ++i;
    }
    return text.substr(i);
}

// As a "%s" scan: the next run of non-space characters after any space.
bool ScanWord(std::string_view rest, std::string& out)
{
    // After leading space, the word runs up to the next space character of any kind. An empty
    // result returns false and leaves out unchanged.
    rest = SkipSpace(rest);
    size_t n = 0;
    while (n < rest.size() && !IsBlankSpace(rest[n])) {
        ++n;
    }
    if (n == 0) {
        return false;
    }
    out.assign(rest.substr(0, n));
    return true;
}

// As a "%d" scan: optional sign and the leading digits; values past the int range are clamped.
bool ScanInt(std::string_view rest, int32_t& out)
{
    rest = SkipSpace(rest);
    size_t i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    // A lone sign or a non-digit fails, so "-x" or "abc" leaves out untouched.
    if (i >= rest.size() || !std::isdigit(static_cast<unsigned char>(rest[i]))) {
        return false;
    }
    int64_t value = 0;
    for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) {
        // Once value passes INT32_MAX, further digits are read but not added, so the 64-bit
        // accumulator cannot overflow. For example, "99999999999" stops at 9999999999 and is
        // clamped to 2147483647. "-2147483648" accumulates 2147483648, which is negated to exactly
        // INT32_MIN.
        if (value <= INT32_MAX) {
            value = value * 10 + (rest[i] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    value = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value;
    out = static_cast<int32_t>(value);
    return true;
}

// As a "%f" scan of the next word; a value that is not finite counts as no number.
bool ScanReal(std::string_view rest, float& out)
{
    std::string word;
    if (!ScanWord(rest, word)) {
        return false;
    }
    char* end = nullptr;
    // strtof parses the longest numeric prefix of the word, so "1.5abc" gives 1.5. If no prefix
    // parses, end is left at the start. An out-of-range value becomes infinity, which isfinite
    // rejects together with "inf" and "nan".
    float value = std::strtof(word.c_str(), &end);
    if (end == word.c_str() || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool EqualsNoCase(std::string_view a, const char* b)
{
    size_t n = std::strlen(b);
    // A difference in length settles the comparison before any characters are compared.
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// -Net and the connect options both go through here, so the three network flags are always set
// together.
void StartNetworkGame()
{
    g_NetSessionOpen = 1;
    g_NetConnectStep = 1;
    g_NetJoining = 1;
}

void SetFrameLimit(int32_t ms)
{
    // The limit is stored as a switch plus a value in milliseconds.
    g_CommandLine.frameLimitOn = 1;
    g_CommandLine.frameLimitMs = ms;
}

void ApplyLevelSet(const OptionArgument& arg)
{
    // When no word follows (for example, trailing blanks after "-LevelSet"), the default path is
    // restored instead of keeping an earlier choice.
    if (!arg.scanned) {
        SetLevelSetPath(LEVEL_SET_DEFAULT_PATH);
        return;
    }
    SetLevelSetPath(arg.word);
}

void ApplyConnect(const OptionArgument& arg)
{
    // The network game starts and LAN play is turned off even when no address follows. Only the
    // file write needs the address.
    StartNetworkGame();
    g_CommandLine.directConnect = 1;
    g_NetIsLan = 0;
    if (!arg.scanned) {
        return;
    }
    // The join flow reads the server address back from this file.
    std::FILE* file = std::fopen(CONNECT_CONFIG_FILE, "w");
    if (file != nullptr) {
        std::fprintf(file, "connect %s\n", arg.word.c_str());
        std::fclose(file);
    }
}

void ApplyName(const OptionArgument& arg)
{
    if (!arg.scanned) {
        return;
    }
    // A longer name is cut to PLAYER_NAME_MAX characters. With a 17-byte field, a 20-character
    // name keeps its first 16.
    size_t n = arg.word.size() < PLAYER_NAME_MAX ? arg.word.size() : PLAYER_NAME_MAX;
    std::memcpy(g_CommandLine.playerName, arg.word.data(), n);
    g_CommandLine.playerName[n] = '\0';
}

// Rows using this are still matched and have their argument read, but the switch changes nothing.
void NoEffect(const OptionArgument&) {}

// Table order matters: every matching row applies, and -MaxFramerate looks at whether the
// benchmark option came earlier.
constexpr OptionRow OPTION_TABLE[] = {
    {"-ShowAllDemos", nullptr, ArgKind::None, NoEffect},
    {"-NoSound", nullptr, ArgKind::None, [](const OptionArgument&) { g_CommandLine.soundOff = 1; }},
    {"-Speech", nullptr, ArgKind::None, [](const OptionArgument&) { g_CommandLine.speech = 1; }},
    {"-StreamMusic", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.streamMusic = 1; }},
    {"-CreateDefaults", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CreateDefaultsOption = 1; }},
    {"-exclusiveMouse", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.exclusiveMouse = 1; }},
    {"-GotoGame", nullptr, ArgKind::None, NoEffect},
    {"-NoShutdown", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.noShutdown = 1; }},
    {"-noRoll", nullptr, ArgKind::None, NoEffect},
    {"-EnableF12ScreenGrab", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.screenGrabKey = 1; }},
    {"-version", nullptr, ArgKind::None,
     [](const OptionArgument&) {
         // It shows a message box and, when that returns, parsing goes on with the next word.
         plat::MessageBox(nullptr, "Ulmar Build: Feb  2 1999  10:19:32", "Version info",
                          plat::MbButtons::Ok, plat::MbIcon::None);
     }},
    {"-Configure", nullptr, ArgKind::None, NoEffect},
    {"-SkipConfig", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.skipLauncher = 1; }},
    {"-FrameTime", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.showFrameTime = 1; }},
    {"-FrameRate", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.showFrameRate = 1; }},
    {"-Benchmark", nullptr, ArgKind::None,
     [](const OptionArgument&) {
         g_CommandLine.benchmark = 1;
         // A 1 ms limit lets benchmark runs go as fast as the limit allows.
         SetFrameLimit(1);
     }},
    {"-GameIndex", nullptr, ArgKind::None,
     [](const OptionArgument&) {
         // This one switch turns on the whole benchmark setup and skips the launcher as well.
         g_CommandLine.gameIndex = 1;
         g_CommandLine.benchmark = 1;
         SetFrameLimit(1);
         g_CommandLine.skipLauncher = 1;
     }},
    {"-ShowTMemResets", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.showTextureResets = 1; }},
    {"-soundThread", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.soundThread = 1; }},
    {"-soundUpdate", nullptr, ArgKind::IntRequired,
     [](const OptionArgument& arg) {
         // Zero, negative and unscanned values (number stays 0) keep the earlier setting.
         if (arg.number > 0) {
             g_CommandLine.soundUpdateMs = arg.number;
         }
     }},
    {"-enableInputStats", nullptr, ArgKind::None, NoEffect},
    {"-AllDrivers", nullptr, ArgKind::None, NoEffect},
    {"-noStereo", nullptr, ArgKind::None, [](const OptionArgument&) { g_CommandLine.stereo = 0; }},
    {"-disableHardwareMixing", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.hardwareMixing = 0; }},
    {"-output11k", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.outputRate = 11025; }},
    {"-output22k", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.outputRate = 22050; }},
    {"-output44k", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.outputRate = 44100; }},
    {"-SoundExclusive", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.soundPriority = 3; }},
    {"-SoundNormal", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.soundPriority = 1; }},
    {"-SoundPriority", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.soundPriority = 2; }},
    {"-SoundFrameSkip", nullptr, ArgKind::IntRequired,
     [](const OptionArgument& arg) {
         if (arg.number > 0) {
             g_CommandLine.soundFrameSkip = arg.number;
         }
     }},
    {"-disableAmbientSounds", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.ambientSoundsOff = 1; }},
    {"-enableInputStats", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.enableInputStats = 1; }},
    {"-attenuateAllsounds", nullptr, ArgKind::None,
     [](const OptionArgument&) { g_CommandLine.attenuateAllSounds = 1; }},
    {"-Net", nullptr, ArgKind::None, [](const OptionArgument&) { StartNetworkGame(); }},
    {"-Server", nullptr, ArgKind::None, [](const OptionArgument&) { g_CommandLine.server = 1; }},
    {"-LAN", nullptr, ArgKind::None, [](const OptionArgument&) { g_NetIsLan = 1; }},
    {"+connect", "-Connect", ArgKind::Word, ApplyConnect},
    {"+name", "-Name", ArgKind::Word, ApplyName},
    {"-Char", nullptr, ArgKind::Int,
     [](const OptionArgument& arg) { g_CommandLine.character = arg.scanned ? arg.number : 0; }},
    {"-LevelSet", nullptr, ArgKind::WordRequired, ApplyLevelSet},
    {"-CommandFile", nullptr, ArgKind::WordRequired,
     [](const OptionArgument& arg) {
         if (arg.scanned) {
             g_CommandLine.commandFile = arg.word;
         }
     }},
    {"-CommandOutFile", nullptr, ArgKind::WordRequired,
     [](const OptionArgument& arg) {
         if (arg.scanned) {
             g_CommandLine.commandOutFile = arg.word;
         }
     }},
    {"-DatFile", nullptr, ArgKind::WordRequired, ApplyLevelSet},
    {"-MaxFramerate", nullptr, ArgKind::IntRequired,
     [](const OptionArgument& arg) {
         if (arg.number > 0) {
             // The frame rate is turned into milliseconds per frame: 30 gives 1000 / 30 = 33. If
             // -Benchmark came earlier on the line, the limit is 1 ms regardless of the number.
             SetFrameLimit(g_CommandLine.benchmark != 0 ? 1 : 1000 / arg.number);
         }
     }},
    {"-AverageMouse", nullptr, ArgKind::IntRequired,
     [](const OptionArgument& arg) {
         // A value outside 0..10, or no number at all, leaves the averaging setting as it was.
         if (arg.scanned && arg.number >= 0 && arg.number <= 10) {
             g_CommandLine.mouseAveraging = arg.number;
         }
     }},
    {"-camera", nullptr, ArgKind::RealRequired,
     [](const OptionArgument& arg) { g_CommandLine.cameraOffset = arg.scanned ? arg.real : 0.0f; }},
};
// This fixes the row count, so adding or removing an option has to update it on purpose.
static_assert(std::size(OPTION_TABLE) == 47);

bool RowMatches(const OptionRow& row, std::string_view word)
{
    return EqualsNoCase(word, row.name) ||
           (row.otherName != nullptr && EqualsNoCase(word, row.otherName));
}

// Reads the row's argument from the rest of the line; false when the row takes none because its
// argument is required and no further word exists.
bool ReadArgument(ArgKind kind, std::string_view rest, OptionArgument& arg)
{
    // A required argument is skipped only when nothing at all follows the word. Trailing blanks
    // are not empty, so the scan runs, fails, and the option is applied with scanned false.
    bool required = kind == ArgKind::WordRequired || kind == ArgKind::IntRequired ||
                    kind == ArgKind::RealRequired;
    if (required && rest.empty()) {
        return false;
    }
    switch (kind) {
    case ArgKind::None:
        break;
    case ArgKind::Word:
    case ArgKind::WordRequired:
        arg.scanned = ScanWord(rest, arg.word);
        break;
    case ArgKind::Int:
    case ArgKind::IntRequired:
        arg.scanned = ScanInt(rest, arg.number);
        break;
    case ArgKind::RealRequired:
        arg.scanned = ScanReal(rest, arg.real);
        break;
    }
    return true;
}

} // namespace

void ResetCommandLine()
{
    // Every switch returns to its default before the level-set path and the defaults flag are
    // reset.
    g_CommandLine = CommandLineSwitches{};
    SetLevelSetPath(LEVEL_SET_DEFAULT_PATH);
    g_CreateDefaultsOption = 0;
}

void ParseCommandLine(std::string_view text)
{
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && IsBlankSpace(text[pos])) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        // Only the blank ends a word; the argument scans below stop at any space, as "%s" does.
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view word = text.substr(pos, end - pos);
        // The rest is the whole remainder of the line, so an option's argument is the next word.
        // That argument word is then visited again as a word of its own, and is ignored if it
        // names no option.
        std::string_view rest = end < text.size() ? text.substr(end + 1) : std::string_view{};
        // The table is not left at the first match. For example, "-enableInputStats" matches two
        // rows, and both are applied in order.
        for (const OptionRow& row : OPTION_TABLE) {
            if (!RowMatches(row, word)) {
                continue;
            }
            OptionArgument arg;
            if (ReadArgument(row.kind, rest, arg)) {
                row.apply(arg);
            }
        }
        // When the word ended at the end of the text, pos goes past the size and the outer check
        // ends the loop.
        pos = end + 1;
    }
}

bool CommandLineAsksForHelp(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        // Repeated blanks here give empty words, which match none of the help spellings.
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view word = text.substr(pos, end - pos);
        if (EqualsNoCase(word, "--help") || EqualsNoCase(word, "-help") || word == "/?") {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

std::string CommandLineHelp()
{
    std::string text = "Usage: ulmar2 [switch ...]   (switches are matched without regard to case)\n";
    std::string seen;
    for (const OptionRow& row : OPTION_TABLE) {
        // Names are bracketed with '|' so that "-Speech" cannot match inside a longer seen name. A
        // name is listed with the row that first uses it; for example, the second
        // "-enableInputStats" row is skipped.
        const std::string key = std::string("|") + row.name + "|";
        if (seen.find(key) != std::string::npos) {
            continue;   // a switch with two rows is listed once
        }
        seen += key;
        std::string line = "  ";
        line += row.name;
        if (row.otherName != nullptr) {
            line += ", ";
            line += row.otherName;
        }
        switch (row.kind) {
        case ArgKind::None: break;
        case ArgKind::Word:
        case ArgKind::WordRequired: line += " <word>"; break;
        case ArgKind::Int:
        case ArgKind::IntRequired: line += " <number>"; break;
        case ArgKind::RealRequired: line += " <real>"; break;
        }
        text += line + "\n";
    }
    text += "  --help, -help, /?  this list\n"
            "Environment:\n"
            "  ULMAR2_VIDEO=SDL       play in a desktop window (the default when a display is there);\n"
            "                         any other value runs headless\n"
            "  ULMAR2_INSTANCE=TEXT   a name of its own for this copy, so that a second copy can run\n"
            "                         beside the first on one machine\n"
            "  ULMAR2_FRAMES=N        end after N frames (N from 1 to 1000000000)\n";
    return text;
}
