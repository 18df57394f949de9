// frame_rate_bench.cpp -- the whole program's frame rate on the built-in demos, with the null
// driver and with the software driver, side by side. Each round runs the program (`ulmar2
// -GameIndex`, headless, on the sample data) once with each driver in turns: it plays one lap of
// the built-in demos and writes its own frame rate to FPS.TXT. The software driver writes no
// PNG frames (VIDEO_SOFT_DIR unset), so the figure is the drawing alone. Target: the software
// driver at least a third of the null driver's frame rate (medians of the rounds). The processor
// time each run was charged (its own and its threads') is printed too, a figure the machine's
// other work disturbs less than the wall clock.
//
//   frame_rate_bench [rounds]      default 5 rounds
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double TARGET_RATIO = 1.0 / 3.0;
constexpr int32_t DEFAULT_ROUNDS = 5;
constexpr const char* LAP_FRAME_LIMIT = "20000";   // a safety net: the lap ends the run itself

struct Lap {
    double fps = 0.0;       // the program's own figure (FPS.TXT)
    double cpuSeconds = 0.0;
    bool ok = false;
};

// Runs argv in folder with the extra environment; waits and answers the processor time charged.
bool RunIn(const fs::path& folder, const std::vector<std::string>& args, const std::vector<std::string>& extra,
           double* cpuSeconds)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The run chooses its own output: no frames written, headless, no sound device.
        if (entry.rfind("VIDEO_SOFT_DIR=", 0) == 0 || entry.rfind("ULMAR2_", 0) == 0 ||
            entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    for (const std::string& e : extra) env.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (folder / "run.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder holding the program, one driver beside it and a fresh copy of the sample data.
bool Prepare(const fs::path& folder, const fs::path& sample, const char* driver)
{
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    fs::copy(sample, folder, fs::copy_options::recursive, error);
    if (error) return false;
    fs::copy_file(ULMAR2_PROGRAM, folder / "ulmar2", error);
    fs::permissions(folder / "ulmar2", fs::perms::owner_all, fs::perm_options::add);
    fs::copy_file(fs::path(ULMAR2_PROGRAM).parent_path() / driver, folder / driver, error);
    return !error;
}

Lap RunLap(const fs::path& folder, const std::string& instance)
{
    Lap lap;
    fs::remove(folder / "FPS.TXT");
    if (!RunIn(folder, {(folder / "ulmar2").string(), "-GameIndex"},
               {"ULMAR2_VIDEO=headless", "ULMAR2_INSTANCE=" + instance, std::string("ULMAR2_FRAMES=") + LAP_FRAME_LIMIT},
               &lap.cpuSeconds))
        return lap;
    std::ifstream in(folder / "FPS.TXT");
    lap.ok = static_cast<bool>(in >> lap.fps) && lap.fps > 0.0;
    return lap;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_ROUNDS;
    const fs::path tree = fs::temp_directory_path() / ("ulmar-frame-rate-" + std::to_string(::getpid()));
    const fs::path sample = tree / "sample";
    fs::create_directories(tree);
    const std::string make = std::string(ULMAR2_MKDATA) + " " + sample.string() + " >/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "frame_rate_bench: can't write the sample data\n");
        return 2;
    }
    struct Side {
        const char* name;
        const char* driver;
        std::vector<double> fps, cpu;
    } sides[2] = {{"null driver", "Video_Null.so", {}, {}}, {"software driver", "Video_Soft.so", {}, {}}};
    std::vector<double> ratios, cpuRatios;
    for (int32_t round = 0; round < rounds; ++round) {
        Lap laps[2];
        for (int s = 0; s < 2; ++s) {
            const fs::path folder = tree / (s == 0 ? "null" : "soft");
            if (!Prepare(folder, sample, sides[s].driver)) {
                std::fprintf(stderr, "frame_rate_bench: can't prepare %s\n", folder.c_str());
                return 2;
            }
            laps[s] = RunLap(folder, "-fps-bench-" + std::to_string(::getpid()) + "-" + std::to_string(s));
            if (!laps[s].ok) {
                std::fprintf(stderr, "frame_rate_bench: the %s run wrote no frame rate (see %s/run.log)\n",
                             sides[s].name, folder.c_str());
                return 2;
            }
            sides[s].fps.push_back(laps[s].fps);
            sides[s].cpu.push_back(laps[s].cpuSeconds);
        }
        ratios.push_back(laps[1].fps / laps[0].fps);
        cpuRatios.push_back(laps[0].cpuSeconds / laps[1].cpuSeconds);
        std::printf("round %d: null %.1f fps (%.2f s processor), software %.1f fps (%.2f s processor), ratio %.3f\n",
                    round + 1, laps[0].fps, laps[0].cpuSeconds, laps[1].fps, laps[1].cpuSeconds, ratios.back());
        std::fflush(stdout);
    }
    std::error_code error;
    fs::remove_all(tree, error);

    for (const Side& s : sides)
        std::printf("%-16s median %.1f fps over one lap of the built-in demos, %.2f s processor a run\n", s.name,
                    Median(s.fps), Median(s.cpu));
    const double ratio = Median(ratios);
    std::printf("software / null frame rate: median %.3f over %d rounds (target >= %.3f)\n", ratio, rounds, TARGET_RATIO);
    std::printf("null / software processor time a lap: median %.3f (the same lap, measured by the kernel)\n",
                Median(cpuRatios));
    return ReportVerdict("frame_rate_bench", ratio >= TARGET_RATIO);
}
