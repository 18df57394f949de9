// player_saved_fuzz.cpp -- fuzz target: any bytes and any length as a player's saved part, read
// into a record filled with the choice byte. A part shorter than 1,300 bytes is refused and the
// record left as it was; an accepted one writes back the same bytes but for the padding, which is
// written as zeros.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "player/player.h"

namespace {

bool IsPadding(size_t at)
{
    return at == 1141 || at == 1150 || at == 1151 || at == 1278 || at == 1279 || at == 1290 || at == 1291;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const FuzzInput in = SplitChoice(data, size);
    const std::vector<uint8_t>& bytes = in.bytes;
    auto player = std::make_unique<PlayerRecord>();
    std::memset(static_cast<void*>(player.get()), in.choice, sizeof(PlayerRecord));
    std::vector<uint8_t> untouched(sizeof(PlayerRecord));
    std::memcpy(untouched.data(), static_cast<const void*>(player.get()), sizeof(PlayerRecord));

    const int32_t accepted = PlayerSavedRead(player.get(), bytes.empty() ? nullptr : bytes.data(), bytes.size());
    if (bytes.size() < static_cast<size_t>(PLAYER_SAVED_SIZE)) {
        FuzzCheck(accepted == 0);
        FuzzCheck(std::memcmp(untouched.data(), static_cast<const void*>(player.get()), sizeof(PlayerRecord)) == 0);
        return 0;
    }
    FuzzCheck(accepted == 1);
    std::vector<uint8_t> written(PLAYER_SAVED_SIZE, 0x5A);
    PlayerSavedWrite(player.get(), written.data(), written.size());
    for (size_t i = 0; i < static_cast<size_t>(PLAYER_SAVED_SIZE); ++i)
        FuzzCheck(IsPadding(i) ? written[i] == 0 : written[i] == bytes[i]);
    return 0;
}
