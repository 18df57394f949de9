// padhooks.cpp -- the hooks' defaults: zero words, no menu or cut-scene, no look settings and
// requests that do nothing.
#include "pads/padhooks.h"

namespace {

const int32_t s_Zero = 0;
int32_t s_LevelArgument = 0;

int32_t Never() { return 0; }
void Nothing() {}
int32_t NoMenuFor(const PadRecord* /*pad*/) { return 0; }
PadPlayerLook NoLook(const PlayerRecord* /*player*/) { return PadPlayerLook{}; }
void NoDemoSettings(const DemoSettings& /*demo*/) {}

} // namespace

constinit PadHooks g_PadHooks = {
    .netLinearControl = &s_Zero,
    .netLevelOver = &s_Zero,
    .netConnectionBroken = &s_Zero,
    .netJoining = &s_Zero,
    .levelArgument = &s_LevelArgument,
    .menuOpenFor = NoMenuFor,
    .cinemaIsPlaying = Never,
    .playerLook = NoLook,
    .keepSettings = Nothing,
    .restoreKeptSettings = Nothing,
    .applyDemoSettings = NoDemoSettings,
    .requestReturnToTitle = Nothing,
    .requestTitleMenu = Nothing,
};
