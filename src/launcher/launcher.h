// launcher.h -- the launcher's public routines: menu and font files, pages, setup dialogs, the
// registry-like store, the settings file and key maps.
#pragma once

#include "base/settingsfile.h"
#include "launcher/configstore.h"
#include "launcher/dialogs.h"
#include "launcher/inputdialogs.h"
#include "launcher/keyconfig.h"
#include "launcher/menufile.h"
#include "launcher/pages.h"
#include "launcher/setupdialogs.h"
