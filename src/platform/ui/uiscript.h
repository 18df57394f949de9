// uiscript.h -- a UI script played on the calling thread whenever its queue is idle (message
// loops and modal dialogs alike), one step at a time, against the innermost modal dialog or else
// the last shown window:
//   move x y | click x y | clickid id | key vk | text id "..." | select id row | slide id pos |
//   answer ok|cancel|yes|no|retry|abort|ignore | wait ms | png name
// '#' starts a comment. `png` writes the window with its controls to <out>/name.png (name: letters,
// digits, '-', '_' and '.'). When the script is done an idle modal dialog ends as Cancel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Parses the script text and installs it on the calling thread (replacing any earlier one).
// False, with the line and the fault in error, when a line is not a step.
bool UiScriptStart(std::string_view text, const std::string& outFolder, std::string* error);
// Reads the script from a host file first.
bool UiScriptStartFile(const std::string& hostPath, const std::string& outFolder, std::string* error);
// Removes the calling thread's script.
void UiScriptStop();

} // namespace plat
