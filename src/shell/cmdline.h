// cmdline.h -- the program's command line: the option table and its parser, which fill the
// switches of base/switches.h.
#pragma once

#include <string>
#include <string_view>

#include "base/switches.h"

// The file a connect option writes for the join flow, in the working directory.
inline constexpr const char* CONNECT_CONFIG_FILE = "gspylite.cfg";

// Gives g_CommandLine, g_LevelSetPath and g_CreateDefaultsOption their initial values.
void ResetCommandLine();

// Reads the command line (the program's arguments joined by single blanks). Words are split at
// blanks only; each is compared without regard to case with every option in table order.
// Unknown words are ignored; nothing here stops the program.
void ParseCommandLine(std::string_view text);

// True when one word of the command line is "--help", "-help" or "/?" (any case): the program then
// prints CommandLineHelp() and ends instead of starting.
bool CommandLineAsksForHelp(std::string_view text);
// Every switch of the option table, one a line with the kind of argument it takes, and the
// environment settings a desktop user may need.
std::string CommandLineHelp();
