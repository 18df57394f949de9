// process.h -- starting another program and waiting for it to end.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Starts the program at hostPath (no search path) with the arguments, in the current folder and
// environment, and waits for it: its exit code, or -1 when it could not be started or did not
// end normally.
int RunProgramAndWait(const std::string& hostPath, const std::vector<std::string>& arguments);

} // namespace plat
