// joysticks.cpp -- the attached joysticks with their definitions: enumeration, the loaded .jdf
// definitions and their matching, polling and the per-poll button and axis stages, the setup
// dialogs' edit state, the console's joystick operations, and input start-up and shut-down.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/console.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputhooks.h"
#include "pads/pads.h"
#include "platform/devices/devices.h"
#include "platform/dynlib/search.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/window.h"

// The setup dialogs' working copy: LoadJoystickSettings fills it from a joystick, the dialogs edit
// it, StoreJoystickSettings writes it back, and CommitJoystickDefinition applies its definition
// field.
JoystickEditState g_JoystickEdit;

namespace {

namespace dev = plat::dev;

// How many poll-and-read attempts PollJoystick makes when the device reports it is lost or not
// acquired.
constexpr int32_t POLL_TRIES = 10;
// Device dead-zone units: the edit state keeps percent, and a value is percent times 100, so 1000
// is 10 percent.
constexpr int32_t DEFAULT_DEAD_ZONE = 1000;
constexpr float HALF_PI = 1.57079632679f;

// One attached joystick: the device handle, its names, its clamped capabilities, the last raw
// state and its converted axes, and the definition that drives its buttons and axes.
struct JoystickDevice {
    dev::Joystick* device = nullptr;
    std::string instanceName;
    std::string productName;
    JoystickCapsView caps{};
    int32_t converted[8] = {};        // -80..80, axis-bit order
    dev::JoyState raw{};
    DeviceDefinition definition{};
    // Stays -1 when no loaded definition has the same product name, and goes back to -1 at each
    // rematch before the search.
    int32_t matched = -1;             // index of the matched loaded definition
};

std::vector<std::unique_ptr<JoystickDevice>> s_Joysticks;
std::vector<DeviceDefinition> s_Definitions;
// Joystick index per local player, 0-based; -1 means none, and FreeJoysticks resets all four
// because the indices die with the list.
int32_t s_PlayerJoystick[LOCAL_PLAYERS] = {-1, -1, -1, -1};

// Bounds-checked lookup: any index outside the list, -1 included, gives null, so callers can pass
// an unassigned player's index straight in.
JoystickDevice* Joy(int32_t j)
{
    return j >= 0 && j < static_cast<int32_t>(s_Joysticks.size()) ? s_Joysticks[static_cast<size_t>(j)].get()
                                                                   : nullptr;
}

// The axis index of a mask that holds exactly one axis bit, else -1.
int32_t AxisIndex(int32_t axisBit)
{
    // Rejects zero, negatives, bits above the eighth axis and masks with two or more bits set:
    // 0x04 gives 2, while 0x06 and 0x100 give -1.
    if (axisBit <= 0 || axisBit > 0xFF || (axisBit & (axisBit - 1)) != 0) {
        return -1;
    }
    int32_t i = 0;
    while ((axisBit >> i) != 1) {
        i += 1;
    }
    return i;
}

// Zero-fills the whole array, then copies at most 1023 bytes, so the name always ends in a
// terminator, even when the text is longer.
void SetName(char (&name)[1024], const std::string& text)
{
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), std::min(text.size(), sizeof name - 1));
}

// The starting definition of a newly enumerated joystick: every dead zone 1000, every sign 1, and
// no function on any button or hat direction.
void FreshDefinition(DeviceDefinition* def, const std::string& productName)
{
    *def = {};
    SetName(def->productName, productName);
    def->fresh = 3;
    for (int32_t& dz : def->deadZone) {
        dz = DEFAULT_DEAD_ZONE;
    }
    for (int32_t& sign : def->sign) {
        sign = 1;
    }
    for (int32_t& f : def->buttonFunction) {
        f = FUNCTION_NONE;
    }
    for (auto& hat : def->hatFunction) {
        for (int32_t& f : hat) {
            f = FUNCTION_NONE;
        }
    }
}

// Marks the function held for this player this poll; a function outside 0..GAME_FUNCTIONS-1 marks
// nothing and returns false, so the callers count only real presses as input.
bool Mark(int32_t function, int32_t player)
{
    if (function < 0 || function >= GAME_FUNCTIONS) {
        return false;
    }
    g_FunctionPressed[function][player] = 1;
    return true;
}

// No range check here: callers pass only fixed function numbers.
bool Held(int32_t function, int32_t player) { return g_FunctionPressed[function][player] != 0; }

// Case-insensitive suffix test, so a name such as PAD.JDF matches the extension ".jdf".
bool EndsWithNoCase(const std::string& name, const char* extension)
{
    const size_t n = std::strlen(extension);
    if (name.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) !=
            std::tolower(static_cast<unsigned char>(extension[i]))) {
            return false;
        }
    }
    return true;
}

// Returns false once the list holds MAX_JOYSTICKS. Otherwise it returns true even when a device
// cannot be created or queried; that device is skipped and enumeration goes on.
bool EnumJoystickCallback(int32_t attached, const dev::JoyInstance& instance, void* /*context*/)
{
    if (static_cast<int32_t>(s_Joysticks.size()) >= MAX_JOYSTICKS) {
        return false;
    }
    dev::Joystick* device = dev::JoystickCreate(attached);
    if (device == nullptr) {
        return true;
    }
    auto joy = std::make_unique<JoystickDevice>();
    joy->instanceName = instance.instanceName;
    joy->productName = instance.productName;
    FreshDefinition(&joy->definition, instance.productName);
    dev::JoyCaps caps{};
    if (dev::JoystickGetCaps(device, &caps) != dev::Result::Ok) {
        // The device is released here; the unique_ptr frees the half-built entry when it leaves
        // scope.
        dev::JoystickRelease(device);
        return true;
    }
    // The state holds 32 buttons and 4 hats: a model reporting more is read as far as they go.
    joy->caps = {caps.axes, std::clamp(caps.buttons, 0, dev::JOY_BUTTONS), std::clamp(caps.hats, 0, dev::JOY_HATS)};
    uint8_t presence = 0;
    for (int32_t axis = 0; axis < dev::JOY_AXES; ++axis) {
        if (dev::JoystickHasAxis(device, axis)) {
            presence = static_cast<uint8_t>(presence | (1 << axis));
            // Every present axis reports 0..65535 with its dead zone from the fresh definition; an
            // absent axis gets neither setting and its bit stays clear in the presence mask.
            dev::JoystickSetRange(device, axis, 0, 65535);
            dev::JoystickSetDeadZone(device, axis, joy->definition.deadZone[axis]);
        }
    }
    joy->definition.presenceMask = presence;
    // Raw axes start at 32768, which ConvertJoystickAxis turns into 0, so a joystick reads centred
    // until its first successful poll.
    for (int32_t& v : joy->raw.axes) {
        v = 32768;
    }
    joy->device = device;
    s_Joysticks.push_back(std::move(joy));
    return true;
}

void FreeJoysticks()
{
    for (auto& joy : s_Joysticks) {
        // Each device is unacquired before it is released; clearing the list afterwards frees
        // every JoystickDevice.
        dev::JoystickUnacquire(joy->device);
        dev::JoystickRelease(joy->device);
    }
    s_Joysticks.clear();
    for (int32_t& j : s_PlayerJoystick) {
        j = -1;
    }
}

void ResetEditState()
{
    // Default-constructs the whole edit state, then sets each of the eight axes to 10 percent in
    // the dialog and 1000 in its definition.
    g_JoystickEdit = {};
    for (int32_t i = 0; i < 8; ++i) {
        g_JoystickEdit.deadZonePercent[i] = DEFAULT_DEAD_ZONE / 100;
        g_JoystickEdit.definition.deadZone[i] = DEFAULT_DEAD_ZONE;
    }
}

} // namespace

// ---- Definitions ---------------------------------------------------------------------------

int32_t ReadDeviceDefinitions(const char* folder, const char* extension)
{
    // Cleared before the argument check, so a null folder or extension leaves no definitions
    // loaded and returns 0.
    s_Definitions.clear();
    if (folder == nullptr || extension == nullptr) {
        return 0;
    }
    const std::string hostFolder = plat::ResolvePath(folder);
    for (const std::string& name : plat::dynlib::FindFiles(hostFolder, "*")) {
        // Stops at MAX_DEVICE_DEFINITIONS accepted files; files after that are neither read nor
        // reported.
        if (static_cast<int32_t>(s_Definitions.size()) >= MAX_DEVICE_DEFINITIONS) {
            break;
        }
        if (!EndsWithNoCase(name, extension)) {
            continue;
        }
        // A file that is not a definition is skipped, and said by name with what is wrong: the
        // joystick of that model falls back to its defaults.
        const std::string path = hostFolder + "/" + name;
        uint64_t length = 0;
        std::vector<uint8_t> bytes;
        // A file over DEVICE_FILE_BYTES is not read at all; it falls through to the damaged report
        // below with the default reason.
        if (!plat::FileSizeOf(path, length) ||
            (length <= DEVICE_FILE_BYTES && !plat::FileReadAll(path, DEVICE_FILE_BYTES, bytes))) {
            std::fprintf(stderr, "Joystick definition %s/%s cannot be read; it is not used\n", folder, name.c_str());
            continue;
        }
        DeviceDefinition def;
        // Holds the reason for an oversized file; the parser may overwrite it, and a null it
        // leaves is printed as "unreadable".
        const char* why = "longer than 1288 bytes";
        if (length <= DEVICE_FILE_BYTES && ParseDeviceDefinitionFile(bytes.data(), bytes.size(), &def, &why) != 0) {
            s_Definitions.push_back(def);
        } else {
            std::fprintf(stderr, "Joystick definition %s/%s is damaged (%s); it is not used\n", folder, name.c_str(),
                         why != nullptr ? why : "unreadable");
        }
    }
    return static_cast<int32_t>(s_Definitions.size());
}

int32_t WriteDeviceDefinitionFile(const char* path, const DeviceDefinition* def)
{
    if (path == nullptr || def == nullptr) {
        return 0;
    }
    // The buffer is always DEVICE_FILE_BYTES long: a fixed 12-byte header, the stored definition
    // from offset 12, and zeros after it.
    uint8_t bytes[DEVICE_FILE_BYTES] = {'J', 'X', 'D', 'F', 'T', 0, 0, 0, 1, 0, 0, 0};
    StoreDeviceDefinition(*def, bytes + 12);
    // The old file is replaced whole or kept.
    return plat::FileReplace(plat::ResolvePath(path),
                             std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes))
               ? 1
               : 0;
}

// Silently ignored once MAX_DEVICE_DEFINITIONS are held. Otherwise it appends the copy with its
// name forced to end by byte 1023, then rematches every joystick.
void AddDeviceDefinition(const DeviceDefinition* def)
{
    if (def == nullptr || static_cast<int32_t>(s_Definitions.size()) >= MAX_DEVICE_DEFINITIONS) {
        return;
    }
    s_Definitions.push_back(*def);
    s_Definitions.back().productName[1023] = '\0';
    MatchDeviceDefinitions();
}

// Index must name a loaded definition. The copy replaces that slot, so joysticks matched to it
// keep the same index; the rematch still runs because the product name may have changed.
int32_t ReplaceDeviceDefinition(int32_t index, const DeviceDefinition* def)
{
    if (def == nullptr || index < 0 || index >= DeviceDefinitionCount()) {
        return 0;
    }
    s_Definitions[static_cast<size_t>(index)] = *def;
    s_Definitions[static_cast<size_t>(index)].productName[1023] = '\0';
    MatchDeviceDefinitions();
    return 1;
}

// The first loaded definition whose product name equals the joystick's exactly, with case counted,
// wins; later duplicates are never matched.
void MatchDeviceDefinitions()
{
    for (auto& joy : s_Joysticks) {
        joy->matched = -1;
        for (size_t i = 0; i < s_Definitions.size(); ++i) {
            if (std::strcmp(s_Definitions[i].productName, joy->definition.productName) == 0) {
                joy->matched = static_cast<int32_t>(i);
                break;
            }
        }
    }
}

int32_t DeviceDefinitionCount() { return static_cast<int32_t>(s_Definitions.size()); }

const DeviceDefinition* DeviceDefinitionAt(int32_t index)
{
    return index >= 0 && index < DeviceDefinitionCount() ? &s_Definitions[static_cast<size_t>(index)] : nullptr;
}

// Clears every button, then maps the first buttons in order: a two-button joystick gets only FIRE
// and JUMP, and one with four or more gets all four entries.
void DefaultJoystickButtons(DeviceDefinition* def, const JoystickCapsView& caps)
{
    for (int32_t& f : def->buttonFunction) {
        f = FUNCTION_NONE;
    }
    static constexpr int32_t FIRST[4] = {FUNCTION_FIRE, FUNCTION_JUMP, 9, 8};
    for (int32_t b = 0; b < 4 && b < caps.buttons; ++b) {
        def->buttonFunction[b] = FIRST[b];
    }
}

// Only the first hat gets functions; its four slots follow the same direction order that
// PollJoystickButtons compares hat values in.
void DefaultJoystickHats(DeviceDefinition* def, const JoystickCapsView& caps)
{
    for (auto& hat : def->hatFunction) {
        for (int32_t& f : hat) {
            f = FUNCTION_NONE;
        }
    }
    if (caps.hats >= 1) {
        def->hatFunction[0][0] = 14;
        def->hatFunction[0][1] = 12;
        def->hatFunction[0][2] = 15;
        def->hatFunction[0][3] = 13;
    }
}

// Must run after FreshDefinition: the look sign is negated rather than set, so from the fresh 1 it
// becomes -1, and a second call would flip it back.
void DefaultDeviceDefinition(DeviceDefinition* def, const JoystickCapsView& /*caps*/)
{
    for (int32_t& dz : def->deadZone) {
        dz = DEFAULT_DEAD_ZONE;
    }
    for (uint8_t& mask : def->useMask) {
        mask = 0;
    }
    def->relativeMask = 0;
    def->useMask[USE_TURN] = AXIS_X;
    def->useMask[USE_LOOK] = AXIS_Y;
    def->sign[USE_LOOK] = -def->sign[USE_LOOK];
}

// ---- Joysticks -----------------------------------------------------------------------------

int32_t JoystickCount() { return static_cast<int32_t>(s_Joysticks.size()); }

const char* JoystickInstanceName(int32_t joystick)
{
    const JoystickDevice* joy = Joy(joystick);
    return joy != nullptr ? joy->instanceName.c_str() : nullptr;
}

const char* JoystickProductName(int32_t joystick)
{
    const JoystickDevice* joy = Joy(joystick);
    return joy != nullptr ? joy->productName.c_str() : nullptr;
}

JoystickCapsView JoystickCaps(int32_t joystick)
{
    const JoystickDevice* joy = Joy(joystick);
    return joy != nullptr ? joy->caps : JoystickCapsView{};
}

DeviceDefinition* JoystickDefinition(int32_t joystick)
{
    JoystickDevice* joy = Joy(joystick);
    return joy != nullptr ? &joy->definition : nullptr;
}

// DeviceDefinitionAt returns null for an unmatched joystick's -1, so the caller gets null there
// too.
const DeviceDefinition* JoystickMatchedDefinition(int32_t joystick)
{
    const JoystickDevice* joy = Joy(joystick);
    return joy != nullptr ? DeviceDefinitionAt(joy->matched) : nullptr;
}

int32_t PlayerJoystickIndex(int32_t player)
{
    return player >= 0 && player < LOCAL_PLAYERS ? s_PlayerJoystick[player] : -1;
}

// Player is 0-based here. It unacquires the player's previous joystick, but other players holding
// the same index keep it; SetPlayerJoystick clears those first.
int32_t AssignJoystick(int32_t joystick, int32_t player)
{
    if (Joy(joystick) == nullptr || player < 0 || player >= LOCAL_PLAYERS) {
        return 0;
    }
    if (JoystickDevice* current = Joy(s_PlayerJoystick[player])) {
        dev::JoystickUnacquire(current->device);
    }
    s_PlayerJoystick[player] = joystick;
    return 1;
}

// Maps 0..65535 to -80..80 and leaves a flat band at 0 for 32768..32868. For example, 0 gives -80,
// 16384 gives -40 and 65535 gives (65535-32868)*80/32667 = 80; trunc rounds toward zero.
int32_t ConvertJoystickAxis(int32_t raw)
{
    double v = 0.0;
    if (raw < 32768) {
        v = raw * 80.0 / 32768.0 - 80.0;
    } else if (raw > 32868) {
        v = (raw - 32868) * 80.0 / 32667.0;
    }
    return static_cast<int32_t>(std::trunc(v));
}

int32_t PollJoystick(int32_t joystick)
{
    JoystickDevice* joy = Joy(joystick);
    if (joy == nullptr) {
        return 0;
    }
    dev::Result r = dev::Result::Other;
    // A lost or unacquired device is acquired and tried again, up to POLL_TRIES times; any other
    // result, success or another error, ends the loop at once.
    for (int32_t tries = 0; tries < POLL_TRIES; ++tries) {
        r = dev::JoystickPoll(joy->device);
        if (r == dev::Result::Ok) {
            r = dev::JoystickRead(joy->device, &joy->raw);
        }
        if (r != dev::Result::InputLost && r != dev::Result::NotAcquired) {
            break;
        }
        dev::JoystickAcquire(joy->device);
    }
    // On failure the converted axes keep the values of the last successful poll.
    if (r != dev::Result::Ok) {
        return 0;
    }
    for (int32_t i = 0; i < dev::JOY_AXES; ++i) {
        joy->converted[i] = ConvertJoystickAxis(joy->raw.axes[i]);
    }
    return 1;
}

int32_t JoystickButtonHeld(int32_t joystick, int32_t button)
{
    const JoystickDevice* joy = Joy(joystick);
    return joy != nullptr && button >= 0 && button < dev::JOY_BUTTONS && joy->raw.buttons[button] != 0 ? 1 : 0;
}

uint32_t JoystickHatValue(int32_t joystick, int32_t hat)
{
    const JoystickDevice* joy = Joy(joystick);
    // An absent joystick or hat out of range reads as centred, so it never matches a direction.
    return joy != nullptr && hat >= 0 && hat < dev::JOY_HATS ? joy->raw.hats[hat] : dev::JOY_HAT_CENTRED;
}

int32_t PollPlayerJoystick(int32_t player) { return PollJoystick(PlayerJoystickIndex(player)); }

int32_t GetJoystickAxis(int32_t axisBit, int32_t player, int32_t converted)
{
    const JoystickDevice* joy = Joy(PlayerJoystickIndex(player));
    const int32_t axis = AxisIndex(axisBit);
    if (joy == nullptr || axis < 0) {
        return 0;
    }
    return converted != 0 ? joy->converted[axis] : joy->raw.axes[axis];
}

int32_t PollJoystickButtons(int32_t player)
{
    JoystickDevice* joy = Joy(PlayerJoystickIndex(player));
    if (joy == nullptr || PollPlayerJoystick(player) == 0) {
        return 0;
    }
    // With the player's extension flag set and A or B held, the converted X and Y axes drive the
    // extension stick flags instead of the axes. Beyond 40 sets a flag, within 5 of the centre
    // leaves the flags as they are, and in between clears both flags of that pair.
    if (PadExtGetPlayerFlag(player) != 0 && (PadGetButtons(player) & (PAD_A | PAD_B)) != 0) {
        const int32_t x = GetJoystickAxis(AXIS_X, player, 1);
        const int32_t y = GetJoystickAxis(AXIS_Y, player, 1);
        if (x > 40) {
            PadExtSetStickUp(1, player);
        } else if (x < -40) {
            PadExtSetStickDown(1, player);
        } else if (std::abs(x) > 5) {
            PadExtSetStickUp(0, player);
            PadExtSetStickDown(0, player);
        }
        if (y > 40) {
            PadExtSetStickLeft(1, player);
        } else if (y < -40) {
            PadExtSetStickRight(1, player);
        } else if (std::abs(y) > 5) {
            PadExtSetStickLeft(0, player);
            PadExtSetStickRight(0, player);
        }
        // Zeroes the first two axes in both forms until the next poll, so the axis stage of this
        // pass sees those values rather than the stick.
        joy->converted[0] = joy->converted[1] = 0;
        joy->raw.axes[0] = joy->raw.axes[1] = 0;
    }
    bool marked = false;
    const DeviceDefinition& def = joy->definition;
    // A hat matches a direction only when its value equals one of these four exactly; any other
    // value marks nothing.
    static constexpr uint32_t DIRECTIONS[4] = {0, 9000, 18000, 27000};
    for (int32_t h = 0; h < joy->caps.hats; ++h) {
        for (int32_t d = 0; d < 4; ++d) {
            if (joy->raw.hats[h] == DIRECTIONS[d]) {
                // Written as Mark(...) || marked so Mark always runs, even after an earlier press
                // has already set marked.
                marked = Mark(def.hatFunction[h][d], player) || marked;
            }
        }
    }
    const bool outside = InputOutsidePlay();
    for (int32_t b = 0; b < joy->caps.buttons; ++b) {
        if (joy->raw.buttons[b] == 0) {
            continue;
        }
        // Outside play the first button always marks START, whatever function it is assigned.
        marked = Mark(b == 0 && outside ? FUNCTION_START : def.buttonFunction[b], player) || marked;
    }
    if (marked) {
        InputNoteInput();
    }
    return 1;
}

// Reads the state of the last poll without polling, so it needs PollJoystickButtons, or another
// poll, earlier in the same pass.
int32_t PollJoystickAxes(int32_t player)
{
    JoystickDevice* joy = Joy(PlayerJoystickIndex(player));
    if (joy == nullptr) {
        return 0;
    }
    const DeviceDefinition& def = joy->definition;
    int32_t mask[4];
    int32_t sign[4];
    for (int32_t u = 0; u < 4; ++u) {
        mask[u] = def.useMask[u];
        sign[u] = def.sign[u];
    }
    // Held functions 19 and 18 swap the uses' axes and signs for this pass only; the definition
    // itself is not changed.
    if (Held(19, player)) {
        std::swap(mask[USE_MOVE], mask[USE_LOOK]);
        std::swap(sign[USE_MOVE], sign[USE_LOOK]);
    }
    if (Held(18, player)) {
        std::swap(mask[USE_TURN], mask[USE_STRAFE]);
        std::swap(sign[USE_TURN], sign[USE_STRAFE]);
    }
    const bool inPlay = InputInPlay();
    const PlayerJoystickSettings& thresholds = g_InputSettings.playerJoystick[player];
    ControllerState& s = g_ControllerStates[player];
    const float hsens = static_cast<float>(g_InputHooks.horizontalSensitivity());
    const float vsens = static_cast<float>(g_InputHooks.verticalSensitivity());

    // Fixed order of the uses; each use with no single-bit mask is skipped.
    static constexpr int32_t ORDER[4] = {USE_TURN, USE_LOOK, USE_STRAFE, USE_MOVE};
    for (int32_t use : ORDER) {
        const int32_t axis = AxisIndex(mask[use]);
        if (axis < 0) {
            continue;
        }
        int32_t c = GetJoystickAxis(mask[use], player, 1) * sign[use];
        int32_t r = GetJoystickAxis(mask[use], player, 0);
        // A flipped sign mirrors the raw value across the flat band. For example, 65535 becomes
        // 101 and 32869 becomes 32767, while 0 gives 65636, clamped to 65535; values inside the
        // band become 32768.
        if (sign[use] == -1) {
            if (r > 32868) {
                r = 65636 - r;
            } else if (r < 32768) {
                r = std::min(65636 - r, 65535);
            } else {
                r = 32768;
            }
        }
        const bool relative = (mask[use] & def.relativeMask) != 0;
        if (c != 0) {
            InputNoteInput();
        }
        float t = 0.0f;
        float sc = 0.0f;
        // t runs from -pi/2 to pi/2 and sc from -4 to 4 across the raw range; both stay 0 inside
        // the flat band.
        if (r < 32768) {
            t = static_cast<float>(r) * HALF_PI / 32768.0f - HALF_PI;
            sc = static_cast<float>(r) * 4.0f / 32768.0f - 4.0f;
        } else if (r > 32868) {
            t = static_cast<float>(r - 32868) * HALF_PI / 32667.0f;
            sc = static_cast<float>(r - 32868) * 4.0f / 32667.0f;
        }
        switch (use) {
        case USE_TURN:
            if (relative) {
                if (inPlay) {
                    // With sensitivity 255 at full deflection, t = pi/2 adds pi to the turn.
                    PadExtAddTurn(2.0f * t * hsens / 255.0f, player, 1);
                } else {
                    // A relative turn axis out of play contributes nothing, so stickX is written
                    // as 0.
                    c = 0;
                }
            }
            // Held function 16 or 17 keeps the turn axis from overwriting stickX.
            if (!Held(16, player) && !Held(17, player)) {
                s.stickX = static_cast<int8_t>(std::clamp(c, -128, 127));
            }
            break;
        case USE_LOOK:
            // Held function 14, 15, 21 or 22 skips the look axis entirely for this pass.
            if (Held(14, player) || Held(15, player) || Held(21, player) || Held(22, player)) {
                break;
            }
            if (!relative) {
                if (inPlay) {
                    s.stickY = static_cast<int8_t>(std::clamp(c, -128, 127));
                    // The look flag is cleared when the stick moves or when this player is not the
                    // mouse player, so an idle stick leaves the mouse player's flag set.
                    if (c != 0 || g_InputSettings.mousePlayer != player) {
                        PadExtClearLookFlag(player);
                    }
                } else if (c > thresholds.moveThreshold) {
                    s.buttons |= PAD_C_DOWN;
                } else if (c < -thresholds.moveThreshold) {
                    s.buttons |= PAD_C_UP;
                }
            } else if (inPlay) {
                PadExtAddLook(-(2.0f * t * vsens / 255.0f), player, 1);
            } else {
                s.stickY = 0;
            }
            break;
        case USE_STRAFE:
            if (relative) {
                // A relative strafe axis is reduced to -80, 0 or 80, with -1..1 counted as centre,
                // before the threshold test.
                c = c < -1 ? -80 : (c <= 1 ? 0 : 80);
                if (inPlay) {
                    PadExtAddAxis3(sc, player, 1);
                } else {
                    c = 0;
                }
            }
            // Strafe is tested against the turn threshold; move and look use the move threshold.
            if (c < -thresholds.turnThreshold) {
                s.buttons |= PAD_C_LEFT;
            } else if (c > thresholds.turnThreshold) {
                s.buttons |= PAD_C_RIGHT;
            }
            break;
        default:   // MOVE
            if (relative) {
                // A relative move axis gives 0 only at exactly 0; any other value becomes -80 or
                // 80.
                c = c < 0 ? -80 : (c == 0 ? 0 : 80);
                if (inPlay) {
                    PadExtAddAxis0(sc, player, 1);
                } else {
                    c = 0;
                }
            }
            if (c < -thresholds.moveThreshold) {
                s.buttons |= PAD_C_UP;
            } else if (c > thresholds.moveThreshold) {
                s.buttons |= PAD_C_DOWN;
            }
            break;
        }
    }
    return 1;
}

// ---- Dead zones and the edit state ---------------------------------------------------------

int32_t SetJoystickDeadZoneProperty(int32_t joystick, int32_t value, int32_t unacquireFirst, int32_t axisBit)
{
    // Returns -1 for a bad axis mask, the invalid-parameter code for an absent joystick, and
    // otherwise the device's own result.
    JoystickDevice* joy = Joy(joystick);
    const int32_t axis = AxisIndex(axisBit);
    if (axis < 0) {
        return -1;
    }
    if (joy == nullptr) {
        return static_cast<int32_t>(dev::Result::InvalidParam);
    }
    if (unacquireFirst != 0) {
        dev::JoystickUnacquire(joy->device);
    }
    const dev::Result r = dev::JoystickSetDeadZone(joy->device, axis, value);
    // The next poll acquires it again.
    dev::JoystickUnacquire(joy->device);
    return static_cast<int32_t>(r);
}

int32_t SetJoystickDeadZone(int32_t percent, int32_t axisBit, int32_t joystick)
{
    JoystickDevice* joy = Joy(joystick);
    const int32_t axis = AxisIndex(axisBit);
    if (joy == nullptr || axis < 0) {
        return 0;
    }
    // Percent 10 stores 1000. The definition is updated even when the device call fails; the
    // result is 1 only if that call returned 0.
    joy->definition.deadZone[axis] = percent * 100;
    return SetJoystickDeadZoneProperty(joystick, percent * 100, 1, axisBit) == 0 ? 1 : 0;
}

void ApplyJoystickDeadZones()
{
    for (int32_t j = 0; j < JoystickCount(); ++j) {
        for (int32_t axis = 0; axis < 8; ++axis) {
            // Pushes all eight axes of every joystick, absent axes included; each result is
            // ignored.
            SetJoystickDeadZoneProperty(j, s_Joysticks[static_cast<size_t>(j)]->definition.deadZone[axis], 1,
                                        1 << axis);
        }
    }
}

int32_t JoystickDeviceDeadZone(int32_t joystick, int32_t axisBit)
{
    const JoystickDevice* joy = Joy(joystick);
    const int32_t axis = AxisIndex(axisBit);
    return joy != nullptr && axis >= 0 ? dev::JoystickDeadZone(joy->device, axis) : -1;
}

void LoadJoystickSettings(int32_t joystick)
{
    JoystickDevice* joy = Joy(joystick);
    if (joy == nullptr) {
        return;
    }
    PollJoystick(joystick);
    const DeviceDefinition& def = joy->definition;
    g_JoystickEdit.presenceMask = def.presenceMask;
    for (int32_t u = 0; u < 4; ++u) {
        g_JoystickEdit.useMask[u] = def.useMask[u];
        g_JoystickEdit.sign[u] = def.sign[u];
    }
    g_JoystickEdit.relativeMask = def.relativeMask;
    for (int32_t a = 0; a < 8; ++a) {
        // Integer division drops the remainder, so a device value of 1050 shows as 10 percent.
        g_JoystickEdit.deadZonePercent[a] = def.deadZone[a] / 100;
    }
}

void StoreJoystickSettings(int32_t joystick)
{
    JoystickDevice* joy = Joy(joystick);
    if (joy == nullptr) {
        return;
    }
    PollJoystick(joystick);
    DeviceDefinition& def = joy->definition;
    // The edit state's masks are narrowed to uint8_t; only the low eight bits, one per axis,
    // survive.
    def.presenceMask = static_cast<uint8_t>(g_JoystickEdit.presenceMask);
    for (int32_t u = 0; u < 4; ++u) {
        def.useMask[u] = static_cast<uint8_t>(g_JoystickEdit.useMask[u]);
        def.sign[u] = g_JoystickEdit.sign[u];
    }
    def.relativeMask = static_cast<uint8_t>(g_JoystickEdit.relativeMask);
    for (int32_t a = 0; a < 8; ++a) {
        def.deadZone[a] = g_JoystickEdit.deadZonePercent[a] * 100;
    }
    // The whole definition is copied into the edit state as well, so a following
    // CommitJoystickDefinition applies it.
    g_JoystickEdit.definition = def;
}

void ReadJoystickAxes(int32_t joystick)
{
    JoystickDevice* joy = Joy(joystick);
    if (joy == nullptr) {
        return;
    }
    PollJoystick(joystick);
    for (int32_t a = 0; a < 8; ++a) {
        // Shifts -80..80 to 0..160 for the dialog, with the centre at 80.
        g_JoystickEdit.liveValue[a] = joy->converted[a] + 80;
    }
}

void CommitJoystickDefinition(int32_t joystick)
{
    JoystickDevice* joy = Joy(joystick);
    if (joy == nullptr) {
        return;
    }
    const DeviceDefinition& edit = g_JoystickEdit.definition;
    // The edited definition is taken only when its product name and presence mask equal the
    // joystick's; otherwise the current definition stays, but its dead zones are pushed to the
    // device anyway.
    if (std::strncmp(edit.productName, joy->definition.productName, sizeof edit.productName) == 0 &&
        edit.presenceMask == joy->definition.presenceMask) {
        joy->definition = edit;
        joy->definition.productName[1023] = '\0';
    }
    for (int32_t axis = 0; axis < 8; ++axis) {
        SetJoystickDeadZoneProperty(joystick, joy->definition.deadZone[axis], 1, 1 << axis);
    }
}

// ---- Console operations ------------------------------------------------------------------

int32_t SetPlayerJoystick(int32_t joystick, int32_t player, int32_t activate)
{
    if (JoystickCount() == 0) {
        ConsoleReport("NO JOYSTICKS ATTACHED");
        return 0;
    }
    // The console counts players from 1, so player 1 maps to slot 0.
    if (player < 1 || player > LOCAL_PLAYERS) {
        ConsoleReport("INVALID PLAYER (1 - 4 VALID)");
        return 0;
    }
    if (activate == 0) {
        // Deactivating only clears the slot; the joystick is not unacquired.
        s_PlayerJoystick[player - 1] = -1;
        return 1;
    }
    if (Joy(joystick) == nullptr) {
        ConsoleReport("INVALID JOYSTICK INDEX");
        return 0;
    }
    // Taking the joystick away from every player first leaves it with only the one player being
    // assigned.
    for (int32_t& j : s_PlayerJoystick) {
        if (j == joystick) {
            j = -1;
        }
    }
    return AssignJoystick(joystick, player - 1);
}

int32_t AssignJoystickAxis(int32_t joystick, int32_t axisBit, int32_t use)
{
    JoystickDevice* joy = Joy(joystick);
    if (joy == nullptr) {
        ConsoleReport("INVALID JOYSTICK INDEX");
        return 0;
    }
    // The mask must name exactly one axis, and that axis must be present on this joystick.
    if (AxisIndex(axisBit) < 0 || (joy->definition.presenceMask & axisBit) == 0) {
        ConsoleReport("INVALID AXIS");
        return 0;
    }
    if (use < USE_MOVE || use > USE_NONE) {
        ConsoleReport("INVALID AXIS ACTION");
        return 0;
    }
    // The bit is removed from every use, so an axis drives at most one use; the chosen use then
    // gets that axis alone, replacing any axis it had.
    for (uint8_t& mask : joy->definition.useMask) {
        mask = static_cast<uint8_t>(mask & ~axisBit);
    }
    if (use != USE_NONE) {
        joy->definition.useMask[use] = static_cast<uint8_t>(axisBit);
    }
    return 1;
}

int32_t AssignJoystickButton(int32_t button, int32_t joystick, int32_t function, int32_t set)
{
    JoystickDevice* joy = Joy(joystick);
    if (joy == nullptr) {
        ConsoleReport("INVALID JOYSTICK INDEX");
        return 0;
    }
    // Buttons are 1-based here and bounded by the clamped button count.
    if (button < 1 || button > joy->caps.buttons) {
        char line[64];
        std::snprintf(line, sizeof line, "INVALID BUTTON VALUE (1 - %d VALID)", joy->caps.buttons);
        ConsoleReport(line);
        return 0;
    }
    if (set != 0) {
        // A function out of range leaves the mapping unchanged, yet the call still returns 1.
        if (function >= 0 && function <= FUNCTION_NONE) {
            joy->definition.buttonFunction[button - 1] = function;
        }
        return 1;
    }
    char number[16];
    char line[96];
    std::snprintf(line, sizeof line, "JOYSTICK BUTTON %d %d = %s", button, joystick,
                  InputFunctionText(joy->definition.buttonFunction[button - 1], number, sizeof number));
    ConsoleReport(line);
    return 1;
}

// ---- Start-up and shut-down ----------------------------------------------------------------

int32_t InitInput(plat::Window* window, void* /*instance*/)
{
    // Order matters: definitions and the settings defaults are in place before the devices are
    // created, and the edit state is reset before enumeration.
    FreeJoysticks();
    ReadDeviceDefinitions("data", ".jdf");
    SetInputDefaults();
    InitConsoleStringVars();
    BuildKeyNames();
    KeyboardResetState();
    InputSetEscReport(0);

    CreateKeyboardDevice(window);
    CreateMouseDevice(window);
    ResetEditState();
    dev::JoystickEnumerate(EnumJoystickCallback, nullptr);

    // Every joystick first gets the default buttons, hats and axes; a matched loaded definition
    // then replaces that whole definition.
    for (auto& joy : s_Joysticks) {
        DefaultJoystickButtons(&joy->definition, joy->caps);
        DefaultJoystickHats(&joy->definition, joy->caps);
        DefaultDeviceDefinition(&joy->definition, joy->caps);
    }
    MatchDeviceDefinitions();
    for (size_t j = 0; j < s_Joysticks.size(); ++j) {
        JoystickDevice& joy = *s_Joysticks[j];
        const DeviceDefinition* matched = DeviceDefinitionAt(joy.matched);
        if (matched != nullptr) {
            joy.definition = *matched;
        }
        // Big enough for two names plus a product name of up to 1023 bytes.
        char line[3200];
        std::snprintf(line, sizeof line, "Joystick %zu: %s:%s, definition %s\n", j, joy.instanceName.c_str(),
                      joy.productName.c_str(), matched != nullptr ? matched->productName : "(defaults)");
        plat::DebugOutput(line);
    }
    return 1;
}

// Definitions go first, then the mouse, joysticks and keyboard; the player assignments are reset
// by FreeJoysticks.
void ShutdownInput()
{
    s_Definitions.clear();
    MouseShutdown();
    FreeJoysticks();
    KeyboardShutdown();
}
