// one_rumble.h -- one rumble type for a test: its key, with a single entry that plays nothing, in
// the rumble tables, and the pads set up with the first one given to the player who feels it. The
// tables and the effects started from the entry point into the object: it gives the tables back
// and stops the pads' effects when it goes.
#pragma once

#include <cstdint>

#include "pads/pads.h"
#include "pads/rumble.h"
#include "player/player.h"
#include "support/kept_global.h"

struct OneRumbleType {
    uint32_t key;
    RumbleEntry entry = {{0, 0}};
    KeptGlobal<RumbleTables> tables{g_RumbleTables};

    OneRumbleType(uint32_t typeKey, PlayerRecord* player) : key(typeKey)
    {
        g_RumbleTables.typeKeys = &key;
        g_RumbleTables.entries = &entry;
        g_RumbleTables.entryCount = 1;
        PadInit();
        player->input.pad = &g_Pads[0];
    }
    ~OneRumbleType()
    {
        for (PadRecord& pad : g_Pads) RumbleStopAll(&pad.rumble);
    }
    OneRumbleType(const OneRumbleType&) = delete;
    OneRumbleType& operator=(const OneRumbleType&) = delete;
};
