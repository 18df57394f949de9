// keyconfig.cpp -- key-map files and the keyboard and mouse defaults files: whole files read,
// checked before anything is applied, and written by replacing the old file whole.
#include "launcher/keyconfig.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

namespace {

// The two magic tags and the version open every defaults file. HeadMatches checks them and Head
// writes them, so the fields of both files start at byte 10 (6 magic bytes and a 4-byte version).
constexpr uint8_t KEYBOARD_MAGIC[6] = {'J', 'X', 'K', 'B', 'R', 'D'};
constexpr uint8_t MOUSE_MAGIC[6] = {'J', 'X', 'M', 'O', 'U', 'S'};
constexpr uint32_t DEFAULTS_VERSION = 1;
constexpr size_t MAGIC_BYTES = 6;

// Writes v little-endian, lowest byte first. For example, 202 becomes CA 00 00 00, the order
// ReadU32 expects when reading the files back.
void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int32_t shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// A function number is valid from 0 up to and including FUNCTION_NONE. Negative numbers are
// refused.
bool IsFunction(int32_t f) { return f >= 0 && f <= FUNCTION_NONE; }

// A stored definition is checked as a .jdf file's would be: it is wrapped in the file's head.
bool ParseDefinition(const uint8_t* bytes, DeviceDefinition* out)
{
    // The stored definition bytes are copied to the end of a buffer whose leading bytes hold a
    // fixed head. The .jdf parser then sees a complete file and applies its own checks unchanged.
    uint8_t file[DEVICE_FILE_BYTES] = {'J', 'X', 'D', 'F', 'T', 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(file + (DEVICE_FILE_BYTES - DEVICE_DEFINITION_BYTES), bytes, DEVICE_DEFINITION_BYTES);
    // Only a result of exactly 1 counts as a sound definition. Any other value refuses the whole
    // key map.
    return ParseDeviceDefinitionFile(file, sizeof file, out) == 1;
}

// A null path fails without touching the disk. maxBytes caps the read, so an oversized file fails
// here instead of being parsed.
bool ReadWhole(const char* path, uint64_t maxBytes, std::vector<uint8_t>& out)
{
    return path != nullptr && plat::FileReadAll(plat::ResolvePath(path), maxBytes, out);
}

bool WriteWhole(const char* path, const std::vector<uint8_t>& bytes)
{
    if (path == nullptr) {
        return false;
    }
    // The bytes go to FileReplace in one piece, which replaces the old file whole.
    return plat::FileReplace(plat::ResolvePath(path),
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The defaults files' head: magic and version 1.
bool HeadMatches(const uint8_t* bytes, size_t size, const uint8_t (&magic)[MAGIC_BYTES])
{
    // At least 10 bytes are needed before the magic and version can be compared. Each parser then
    // checks its own full size.
    return bytes != nullptr && size >= MAGIC_BYTES + 4 && std::memcmp(bytes, magic, MAGIC_BYTES) == 0 &&
           ReadU32(bytes + MAGIC_BYTES) == DEFAULTS_VERSION;
}

std::vector<uint8_t> Head(const uint8_t (&magic)[MAGIC_BYTES])
{
    std::vector<uint8_t> out(magic, magic + MAGIC_BYTES);
    AppendU32(out, DEFAULTS_VERSION);
    return out;
}

// Single-player controls: players 2-4 have no joystick, every key is the first player's and a
// mouse of another player is off.
void ApplySinglePlayerControls()
{
    // Players are numbered from 1 here, so players 2 to LOCAL_PLAYERS lose their joystick. Nothing
    // is done when no joystick is attached.
    if (JoystickCount() > 0) {
        for (int32_t player = 2; player <= LOCAL_PLAYERS; ++player) {
            SetPlayerJoystick(0, player, 0);
        }
    }
    for (int32_t& player : g_InputSettings.keyPlayer) {
        player = 0;
    }
    // A mouse already off (-1) or owned by the first player (0) is left as it is.
    if (g_InputSettings.mousePlayer > 0) {
        g_InputSettings.mousePlayer = -1;
    }
}

} // namespace

int32_t ParseKeyConfig(const uint8_t* bytes, size_t size, KeyConfigImage* out)
{
    // Null arguments, a file shorter than the fixed part, or a wrong version all refuse before any
    // count is read.
    if (bytes == nullptr || out == nullptr || size < KEY_CONFIG_FIXED_BYTES ||
        ReadU32(bytes) != KEY_CONFIG_VERSION) {
        return 0;
    }
    // The joystick count is the last 4 bytes of the fixed part.
    const uint32_t count = ReadU32(bytes + KEY_CONFIG_FIXED_BYTES - 4);
    // The count is capped before it is multiplied, so the size check cannot overflow. The size
    // must match exactly: with 2 definitions, 2484 + 2 × 1276 = 5036 bytes.
    if (count > static_cast<uint32_t>(MAX_JOYSTICKS) ||
        size != KEY_CONFIG_FIXED_BYTES + KEY_CONFIG_DEFINITION_BYTES * count) {
        return 0;
    }
    // Everything is parsed into a local image, so *out changes only when every part of the file is
    // sound.
    KeyConfigImage image;
    image.block.assign(bytes + 4, bytes + 4 + INPUT_SETTINGS_BYTES);
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        // Each map entry is stored as an unsigned 32-bit word. 0xFFFFFFFF therefore reads back as
        // -1.
        image.playerJoystick[p] = static_cast<int32_t>(ReadU32(bytes + 4 + INPUT_SETTINGS_BYTES + 4 * p));
    }
    image.definitions.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!ParseDefinition(bytes + KEY_CONFIG_FIXED_BYTES + KEY_CONFIG_DEFINITION_BYTES * i, &image.definitions[i])) {
            return 0;
        }
    }
    *out = std::move(image);
    return 1;
}

int32_t ReadKeyConfig(const char* path)
{
    std::vector<uint8_t> bytes;
    KeyConfigImage image;
    // A failed read or parse leaves ok at 0, and the block is then never applied.
    int32_t ok = ReadWhole(path, KEY_CONFIG_MAX_BYTES, bytes) ? ParseKeyConfig(bytes.data(), bytes.size(), &image) : 0;
    // The block is checked last and applied whole, so a refused file changes nothing.
    ok = ok != 0 ? ReadInputSettings(image.block.data(), image.block.size()) : 0;
    if (ok != 0) {
        // Stored definitions are matched to attached joysticks by index. Any stored beyond the
        // attached count are ignored.
        const int32_t attached = JoystickCount();
        for (int32_t i = 0; i < static_cast<int32_t>(image.definitions.size()) && i < attached; ++i) {
            DeviceDefinition* live = JoystickDefinition(i);
            const DeviceDefinition& stored = image.definitions[static_cast<size_t>(i)];
            // A stored definition replaces the live one only when the product name and presence
            // mask both match, so a different model or axis set keeps its own definition.
            if (std::strcmp(stored.productName, live->productName) == 0 &&
                stored.presenceMask == live->presenceMask) {
                *live = stored;
            }
        }
        // Only the first player's stored joystick is applied, and only if it names an attached
        // joystick. The other entries of the map are read but not used.
        const int32_t first = image.playerJoystick[0];
        if (first >= 0 && first < attached) {
            AssignJoystick(first, 0);
        } else if (attached > 0) {
            SetPlayerJoystick(0, 1, 0);
        }
        // Runs last, so the key owners and mouse owner just loaded from the block are overridden
        // for single-player play.
        ApplySinglePlayerControls();
    }
    // Runs even when ok is 0, so the dead zones are applied on every call.
    ApplyJoystickDeadZones();
    return ok;
}

int32_t WriteKeyConfig(const char* path)
{
    ClearAllControllers();
    // The file's whole size is known before a byte is written: it is laid out once and filled
    // in place, every record at its offset (growing the buffer record by record left the
    // optimiser unsure of its size).
    const int32_t count = std::max(0, JoystickCount());
    // Layout: the version at 0, the binding block at 4, one word per player, the count, then the
    // definitions.
    const size_t blockAt = 4;
    const size_t playersAt = blockAt + INPUT_SETTINGS_BYTES;
    const size_t countAt = playersAt + 4 * static_cast<size_t>(LOCAL_PLAYERS);
    const size_t definitionsAt = countAt + 4;
    // The buffer is sized once for every record, so each Put writes at a fixed offset inside it.
    std::vector<uint8_t> bytes(definitionsAt + static_cast<size_t>(count) * DEVICE_DEFINITION_BYTES);
    PutU32(bytes.data(), KEY_CONFIG_VERSION);
    WriteInputSettings(bytes.data() + blockAt, INPUT_SETTINGS_BYTES);
    for (int32_t p = 0; p < LOCAL_PLAYERS; ++p) {
        // A player without a joystick (-1) is stored as 0xFFFFFFFF, which ParseKeyConfig reads
        // back as -1.
        PutU32(bytes.data() + playersAt + 4 * static_cast<size_t>(p), static_cast<uint32_t>(PlayerJoystickIndex(p)));
    }
    PutU32(bytes.data() + countAt, static_cast<uint32_t>(count));
    for (int32_t j = 0; j < count; ++j) {
        StoreDeviceDefinition(*JoystickDefinition(j),
                              bytes.data() + definitionsAt + static_cast<size_t>(j) * DEVICE_DEFINITION_BYTES);
    }
    // The file is built fully in memory first. A write failure therefore leaves the old file in
    // place.
    return WriteWhole(path, bytes) ? 1 : 0;
}

// ---- Defaults files ------------------------------------------------------------------------

int32_t ParseKeyboardDefaults(const uint8_t* bytes, size_t size, KeyboardDefaults* out)
{
    // The head is checked before the size, and both before any field is read.
    if (out == nullptr || !HeadMatches(bytes, size, KEYBOARD_MAGIC) || size < KEYBOARD_DEFAULTS_BYTES) {
        return 0;
    }
    KeyboardDefaults d;
    for (int32_t i = 0; i < 256; ++i) {
        // Functions start at byte 10 and players at 1034 = 10 + 256 × 4. Together they end at 2058
        // = 1034 + 1024, which is KEYBOARD_DEFAULTS_BYTES.
        d.keyFunction[i] = static_cast<int32_t>(ReadU32(bytes + 10 + 4 * i));
        d.keyPlayer[i] = static_cast<int32_t>(ReadU32(bytes + 1034 + 4 * i));
        // The first key with a bad function or a player outside 0 to LOCAL_PLAYERS-1 refuses the
        // whole file.
        if (!IsFunction(d.keyFunction[i]) || d.keyPlayer[i] < 0 || d.keyPlayer[i] >= LOCAL_PLAYERS) {
            return 0;
        }
    }
    *out = d;
    return 1;
}

int32_t ParseMouseDefaults(const uint8_t* bytes, size_t size, MouseDefaults* out)
{
    if (out == nullptr || !HeadMatches(bytes, size, MOUSE_MAGIC) || size < MOUSE_DEFAULTS_BYTES) {
        return 0;
    }
    MouseDefaults d;
    // Five single bytes follow the head at offsets 10 to 14.
    d.xUse = bytes[10];
    d.yUse = bytes[11];
    d.lookDirection = bytes[12];
    d.xActive = bytes[13];
    d.yActive = bytes[14];
    // Only the two use bytes are range-checked. lookDirection and the active flags take any byte.
    if (d.xUse > 1 || d.yUse > 1) {
        return 0;
    }
    // The four button functions start at byte 15 and end at 15 + 16 = 31, which is
    // MOUSE_DEFAULTS_BYTES.
    for (int32_t b = 0; b < 4; ++b) {
        d.buttonFunction[b] = static_cast<int32_t>(ReadU32(bytes + 15 + 4 * b));
        if (!IsFunction(d.buttonFunction[b])) {
            return 0;
        }
    }
    *out = d;
    return 1;
}

std::vector<uint8_t> StoreKeyboardDefaults(const KeyboardDefaults& in)
{
    // Fields are written in the order the parser reads them, giving 2058 bytes.
    std::vector<uint8_t> out = Head(KEYBOARD_MAGIC);
    for (int32_t f : in.keyFunction) {
        AppendU32(out, static_cast<uint32_t>(f));
    }
    for (int32_t p : in.keyPlayer) {
        AppendU32(out, static_cast<uint32_t>(p));
    }
    return out;
}

std::vector<uint8_t> StoreMouseDefaults(const MouseDefaults& in)
{
    // The same order as ParseMouseDefaults, giving 31 bytes.
    std::vector<uint8_t> out = Head(MOUSE_MAGIC);
    out.push_back(in.xUse);
    out.push_back(in.yUse);
    out.push_back(in.lookDirection);
    out.push_back(in.xActive);
    out.push_back(in.yActive);
    for (int32_t f : in.buttonFunction) {
        AppendU32(out, static_cast<uint32_t>(f));
    }
    return out;
}

int32_t ReadKeyboardDefaults(const char* path, KeyboardDefaults* out)
{
    std::vector<uint8_t> bytes;
    // Each defaults file is read in full, up to 65536 bytes, then parsed whole.
    return ReadWhole(path, 65536, bytes) ? ParseKeyboardDefaults(bytes.data(), bytes.size(), out) : 0;
}

int32_t WriteKeyboardDefaults(const char* path, const KeyboardDefaults& in)
{
    return WriteWhole(path, StoreKeyboardDefaults(in)) ? 1 : 0;
}

int32_t ReadMouseDefaults(const char* path, MouseDefaults* out)
{
    std::vector<uint8_t> bytes;
    return ReadWhole(path, 65536, bytes) ? ParseMouseDefaults(bytes.data(), bytes.size(), out) : 0;
}

int32_t WriteMouseDefaults(const char* path, const MouseDefaults& in)
{
    return WriteWhole(path, StoreMouseDefaults(in)) ? 1 : 0;
}
