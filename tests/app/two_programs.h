// two_programs.h -- the fixture of the tests that play one network game between two real programs:
// a host and a guest, each in a folder of its own with the sample data, the program and the null
// video driver, on loopback addresses of the test's own, headless, with a pad script, a frame
// count and the network trace.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/sample_copy.h"
#include "support/test_addresses.h"

// The build folder the test program runs from (it holds the game, its tools and its servers).
inline std::filesystem::path ProgramBuildFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

class TwoPrograms : public ::testing::Test {
protected:
    // Builds the two folders: name names the run (its folder and the programs' instances), subnet
    // is the third byte of its loopback addresses, limitSeconds the longest a program may run.
    void MakeTree(const std::string& name, int32_t subnet, int32_t limitSeconds)
    {
        namespace fs = std::filesystem;
        name_ = name;
        limitSeconds_ = limitSeconds;
        tree_ = fs::temp_directory_path() / ("ulmar-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(tree_);
        const fs::path build = ProgramBuildFolder();
        ASSERT_TRUE(testsupport::CopyWrittenSampleTree(build, tree_ / "host"));
        fs::copy_file(build / "src" / "app" / "ulmar2", tree_ / "host" / "ulmar2");
        fs::copy_file(build / "src" / "app" / "Video_Null.so", tree_ / "host" / "Video_Null.so");
        fs::copy(tree_ / "host", tree_ / "guest", fs::copy_options::recursive);
        // Loopback addresses of this test's own in the process's range: copies of it in other work
        // trees do not meet on the game's fixed ports.
        net_ = TestRangePrefix() + std::to_string(subnet) + ".";
    }
    // Writes the host's game (integrated.cfg in its folder): its name, game type, level rotation,
    // most players, frag limit and minutes a level (0 for none), on the game's usual ports.
    void WriteHostGame(const std::string& hostName, const std::string& gameType, const std::string& levels,
                       int32_t maxPlayers, int32_t fragLimit, int32_t timeLimit)
    {
        std::ofstream(tree_ / "host" / "integrated.cfg")
            << "[Config]\nHostName=" << hostName << "\nHostPort=12888\nServerPort=12800\nGameType=" << gameType
            << "\nPassword=(none)\nLevelSet=Ombrivale\nLevels=" << levels << "\nMaxPlayers=" << maxPlayers
            << "\nFragLimit=" << fragLimit << "\nTimeLimit=" << timeLimit << "\nNotifyGameSpy=FALSE\n";
    }
    void TearDown() override
    {
        if (!HasFailure()) {
            std::filesystem::remove_all(tree_);
        }
    }

    // Starts the program of one side at address net_ + host with the pad script, for frames.
    pid_t Start(const std::string& side, int32_t host, const std::string& script, const std::string& arguments,
                int32_t frames)
    {
        std::ofstream(tree_ / side / "pad.txt") << script;
        const std::string command = "env " + environment_ + "ULMAR2_VIDEO=headless ULMAR2_INSTANCE=-" + name_ + "-" + side + "-" +
                                    std::to_string(::getpid()) + " ULMAR2_BIND_ADDRESS=" + net_ + std::to_string(host) +
                                    " ULMAR2_FRAMES=" + std::to_string(frames) +
                                    " ULMAR2_PAD_SCRIPT=pad.txt ULMAR2_NET_TRACE=trace.txt timeout -k 5 " +
                                    std::to_string(limitSeconds_) + " ./ulmar2 " + arguments;
        return StartChild(command, "output.txt", (tree_ / side).string());
    }

    // Starts the scripted peer Vera in folder "peer" (made by the test) at address net_ + 3, joined
    // to the host's game server; its log is peer/vera.log.
    pid_t StartVera(const std::string& script)
    {
        std::ofstream(tree_ / "peer" / "vera.txt") << script;
        const std::string command = "env ULMAR2_BIND_ADDRESS=" + net_ + "3 timeout -k 5 " +
                                    std::to_string(limitSeconds_) + " " +
                                    (ProgramBuildFolder() / "servers" / "ulmar2-netpeer").string() + " --server " + net_ +
                                    "1:12800 --name Vera --script vera.txt";
        return StartChild(command, "vera.log", (tree_ / "peer").string());
    }
    // The signal Vera's script line "wait NAME" waits for.
    void Signal(const std::string& name) { std::ofstream(tree_ / "peer" / name) << name << "\n"; }

    // More of the programs' environment ("NAME=value " each), set before they start.
    std::string environment_;
    std::filesystem::path tree_;
    std::string net_;
    std::string name_;
    int32_t limitSeconds_ = 0;
};
