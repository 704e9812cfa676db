// Times whole runs of the tool against the I/O floor in one directory.
//
//   durvek_whole_run DIR RUNS TOOL FLOOR [CLOCK]
//
// One untimed run of the tool first (it leaves the result files the floor
// needs and warms the page cache), one untimed run of the floor, then RUNS
// timed runs of each, taken in turn (floor, tool, floor, tool, ...) so that
// a change in the load of the machine falls on both alike. The result files
// are not removed between runs: both empty and rewrite them. Each run is a
// process of its own, from fork to the end of wait, standard output sent to
// /dev/null. Prints both medians and their ratio, and the medians of the
// processor time each spent in its own code and in the system; the last run
// is the tool's, so the directory ends with real results.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "run_timing.h"

namespace {

// The seconds a run took: from fork to the end of wait, and the processor
// time the child spent in its own code and in the system.
struct RunTimes {
  double wall;
  double user;
  double system;
};

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// Runs argv in dir; wall is negative when it did not end with exit code 0.
RunTimes TimeRun(const char* dir, char* const* argv) {
  double start = Now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || chdir(dir) != 0) _exit(127);
    close(null);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {-1, 0, 0};
  double took = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0, 0};
  return {took, Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s DIR RUNS TOOL FLOOR [CLOCK]\n", argv[0]);
    return 2;
  }
  const char* dir = argv[1];
  int runs = std::atoi(argv[2]);
  // The programs are run from within the directory: their paths made whole.
  char* tool_path = realpath(argv[3], nullptr);
  char* floor_path = realpath(argv[4], nullptr);
  if (tool_path == nullptr || floor_path == nullptr) {
    std::fprintf(stderr, "no such program\n");
    return 2;
  }
  char* tool[] = {tool_path, const_cast<char*>(argc > 5 ? argv[5] : "8"), nullptr};
  char* floor[] = {floor_path, nullptr};

  if (TimeRun(dir, tool).wall < 0 || TimeRun(dir, floor).wall < 0) {
    std::fprintf(stderr, "a warm-up run failed\n");
    return 1;
  }
  std::vector<RunTimes> tool_runs;
  std::vector<RunTimes> floor_runs;
  for (int i = 0; i < runs; ++i) {
    RunTimes f = TimeRun(dir, floor);
    RunTimes t = TimeRun(dir, tool);
    if (t.wall < 0 || f.wall < 0) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      return 1;
    }
    tool_runs.push_back(t);
    floor_runs.push_back(f);
  }
  auto median_of = [](const std::vector<RunTimes>& v, double RunTimes::*field) {
    std::vector<double> x;
    for (const RunTimes& r : v) x.push_back(r.*field);
    return Median(x);
  };
  double tm = median_of(tool_runs, &RunTimes::wall);
  double fm = median_of(floor_runs, &RunTimes::wall);
  std::printf("whole run (%d runs each, medians): tool %.1f ms, I/O floor %.1f ms, ratio %.3f\n",
              runs, tm * 1e3, fm * 1e3, tm / fm);
  // Where the difference lies: the processor time of each in its own code
  // and in the system (the floor's own code is next to nothing; its user time
  // is mostly the way into and out of its system calls).
  std::printf("  processor time, medians: tool user %.1f ms, system %.1f ms; floor user %.1f ms, "
              "system %.1f ms\n",
              median_of(tool_runs, &RunTimes::user) * 1e3,
              median_of(tool_runs, &RunTimes::system) * 1e3,
              median_of(floor_runs, &RunTimes::user) * 1e3,
              median_of(floor_runs, &RunTimes::system) * 1e3);
  std::printf("  tool  runs ms:");
  for (const RunTimes& t : tool_runs) std::printf(" %.1f", t.wall * 1e3);
  std::printf("\n  floor runs ms:");
  for (const RunTimes& f : floor_runs) std::printf(" %.1f", f.wall * 1e3);
  std::printf("\n");
  return 0;
}
