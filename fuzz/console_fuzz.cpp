// console_fuzz.cpp -- fuzz target for the console language: the choice byte says whether the bytes
// are a typed line (macros expanded first, as the keyboard does) or a command file run as the
// command line's file (with an output file) or as a READ. Every run must end, and the console may
// leave no variable outside its range.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/gamestate.h"
#include "input/console.h"
#include "input/input.h"

namespace {

void CheckVariables()
{
    FuzzCheck(g_FieldOfView >= 45.0f && g_FieldOfView <= 90.0f);
    FuzzCheck(g_InputSettings.turnSpeed >= 0 && g_InputSettings.turnSpeed <= 80);
    FuzzCheck(g_TextureFilter >= 1 && g_TextureFilter <= 3);
    FuzzCheck(g_AutoSwitch == 0 || g_AutoSwitch == 1);
    FuzzCheck(g_MaxPan >= 0.0f && g_MaxPan <= 10000.0f);
    for (const char* macro : g_ConsoleMacros)
        FuzzCheck(macro == nullptr || std::string(macro).size() <= static_cast<size_t>(CONSOLE_STATEMENT_MAX));
}

void ResetConsole()
{
    static const bool once = [] {
        SetInputDefaults();
        InitConsoleStringVars();
        return true;
    }();
    (void)once;
    ConsoleLanguageReset();
    ConsoleReportsClear();
    g_FieldOfView = DEFAULT_FIELD_OF_VIEW;
    g_InputSettings.turnSpeed = 60;
    g_TextureFilter = 2;
    g_AutoSwitch = 1;
    g_MaxPan = 600.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HandDownServiceHooks();   // as the program does at its start
    const FuzzInput in = SplitChoice(data, size);
    if (size == 0)
        return 0;
    ResetConsole();
    const std::string text(in.bytes.begin(), in.bytes.end());
    if (in.choice % 3 == 0) {
        std::string expanded;
        ExpandConsoleMacros(text.c_str(), &expanded);
        ExecuteConsoleLine(expanded.c_str(), 1);
    } else {
        // The command file and its output in the target's own folder, emptied for each input.
        FuzzEmptyOwnFolder();
        const std::string path = std::string(FuzzOwnFolder()) + "/console_fuzz.cfg";
        const std::string out = std::string(FuzzOwnFolder()) + "/console_fuzz_out.txt";
        FILE* f = std::fopen(path.c_str(), "wb");
        FuzzCheck(f != nullptr);
        std::fwrite(in.bytes.data(), 1, in.bytes.size(), f);
        std::fclose(f);
        if (in.choice % 3 == 1)
            FuzzCheck(ExecuteCommandFile(path.c_str(), out.c_str(), 1, 0) == 1);
        else
            FuzzCheck(ExecuteCommandFile(path.c_str(), nullptr, 1, 1) == 1);
    }
    CheckVariables();
    ConsoleLanguageReset();
    return 0;
}
