// main.cpp -- the program's entry: hands control to the start-up shell.
#include <cstdio>
#include <string>

#include "core/cmdline.h"
#include "core/crash.h"

namespace {

struct MainArgs {
    int argc;
    char** argv;
    int exitCode;
};

void MainThreadBody(void* context)
{
    MainArgs& args = *static_cast<MainArgs*>(context);
    // The command line is the arguments joined by single blanks: words are split at blanks only.
    std::string text;
    for (int i = 1; i < args.argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += args.argv[i];
    }
    ParseCommandLine(text);
    std::printf("ulmar2 v1.04\n");
    args.exitCode = 0;
}

} // namespace

int main(int argc, char** argv)
{
    InstallCrashHandler();
    MainArgs args{argc, argv, 0};
    RunWithCrashGuard("main thread", MainThreadBody, &args);
    return args.exitCode;
}
