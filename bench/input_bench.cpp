// input_bench.cpp -- one input poll with four joysticks (one per player) and ten held keys,
// against memcpy of 16 KB in the same run: the poll may take at most 100 times as long.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/requests.h"
#include "bench_report.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "pads/pads.h"
#include "platform/devices/devices.h"

namespace {

constexpr size_t COPY_BYTES = 16 * 1024;
constexpr int ROUNDS = 50;
constexpr int POLLS = 2000;

}  // namespace

int main()
{
    HandDownServiceHooks();
    namespace dev = plat::dev;
    for (int j = 0; j < 4; ++j) {
        dev::AttachJoystick("Bench Pad #" + std::to_string(j + 1), "Bench Pad", 0xFF, 12, 1);
    }
    g_GameState.currentMode = MODE_GAMEPLAY;
    g_GameScreenActive.store(1);
    PadInit();
    InitInput(nullptr, nullptr);
    for (int j = 0; j < 4; ++j) {
        AssignJoystick(j, j);
        dev::FeedJoystickAxis(j, 0, 60000);
        dev::FeedJoystickButton(j, 0, true);
    }
    // Ten held keys: they stay down from poll to poll.
    const uint8_t keys[10] = {0x1D, 0x39, 0x48, 0x4B, 0x11, 0x2A, 0x38, 0x23, 0x30, 0xC9};
    for (uint8_t k : keys) {
        dev::FeedKey(k, true, 0);
    }

    std::vector<uint8_t> from(COPY_BYTES, 0x5A);
    std::vector<uint8_t> to(COPY_BYTES);
    volatile uint8_t sink = 0;
    const double copy = BestSeconds(ROUNDS, [&] {
        for (int i = 0; i < POLLS; ++i) {
            from[static_cast<size_t>(i) % COPY_BYTES] = static_cast<uint8_t>(i);
            std::memcpy(to.data(), from.data(), COPY_BYTES);
            sink = sink + to[static_cast<size_t>(i) % COPY_BYTES];
        }
    });
    const double poll = BestSeconds(ROUNDS, [&] {
        for (int i = 0; i < POLLS; ++i) {
            PollInput();
            sink = sink + static_cast<uint8_t>(g_ControllerStates[i % 4].buttons);
        }
    });
    const double ratio = poll / copy;
    const bool held = g_ControllerStates[0].buttons != 0 && g_ControllerStates[3].stickX != 0;
    std::printf("memcpy 16 KB  %8.3f us\n", copy / POLLS * 1e6);
    std::printf("PollInput     %8.3f us  %.1fx memcpy (at most 100x)%s\n", poll / POLLS * 1e6, ratio,
                held ? "" : " WRONG STATE");
    ShutdownInput();
    return ReportVerdict("input_bench", ratio <= 100.0 && held);
}
