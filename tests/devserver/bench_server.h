#pragma once

// The benchmarks' own start of the local backend (plain C++, no Qt): a kivora-devserver on a
// free loopback port over `dataDir`, project "bench", web API key "bench-key" (and any further
// arguments, such as "--test-faults" for the administrator token "owner"), the timings of
// repeated calls, the percentile of a sorted list of them and the server's processor time.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bench {

struct Server {
    pid_t pid = -1;
    int port = 0;
};

// extraArgs: further options of the server, such as "--seed-demo".
inline Server startServer(const std::string &dataDir,
                          const std::vector<std::string> &extraArgs = {})
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // KIVORA_BENCH_DEVSERVER names another build of the server, to compare two of them.
    const char *other = std::getenv("KIVORA_BENCH_DEVSERVER");
    std::vector<std::string> args = {other && *other ? other : KIVORA_DEVSERVER_PATH, "--data", dataDir, "--port", "0",
                                     "--project", "bench", "--web-api-key", "bench-key"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Server server;
    if (posix_spawn(&server.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start kivora-devserver");
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string line;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(pipeFds[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0)
        throw std::runtime_error("unexpected server output: " + line);
    server.port = std::stoi(line.substr(prefix.size()));
    return server;
}

// The milliseconds of `runs` calls of `call` (given the run's number), after five calls that
// warm the caches and the connection (numbers -5 to -1, not timed).
inline std::vector<double> timed(int runs, const std::function<void(int)> &call)
{
    std::vector<double> millis;
    for (int r = -5; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        call(r);
        if (r >= 0)
            millis.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
    }
    return millis;
}

// Seconds of processor time the process `pid` has used so far (user and system): what a figure
// costs the server whatever else the machine runs.
inline double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i) {
        if (i >= 12)
            ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double percentile(const std::vector<double> &sorted, double p)
{
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[index];
}

} // namespace bench
