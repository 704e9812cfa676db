// Times whole runs of the tool against the I/O floor in one directory.
//
//   durvek_whole_run DIR RUNS TOOL FLOOR [CLOCK]
//
// One untimed run of the tool first (it leaves the result files the floor
// needs and warms the page cache), one untimed run of the floor, then RUNS
// timed runs of each, taken in turn (tool, floor, tool, floor, ...) so that
// a change in the load of the machine falls on both alike. The result files
// are not removed between runs: both empty and rewrite them. Each run is a
// process of its own, from fork to the end of wait, standard output sent to
// /dev/null. Prints both medians and their ratio; the last run is the tool's,
// so the directory ends with real results.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs argv in dir; returns the seconds it took, or a negative number when it
// did not end with exit code 0.
double TimeRun(const char* dir, char* const* argv) {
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
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  double took = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return took;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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

  if (TimeRun(dir, tool) < 0 || TimeRun(dir, floor) < 0) {
    std::fprintf(stderr, "a warm-up run failed\n");
    return 1;
  }
  std::vector<double> tool_times;
  std::vector<double> floor_times;
  for (int i = 0; i < runs; ++i) {
    double f = TimeRun(dir, floor);
    double t = TimeRun(dir, tool);
    if (t < 0 || f < 0) {
      std::fprintf(stderr, "run %d failed\n", i + 1);
      return 1;
    }
    tool_times.push_back(t);
    floor_times.push_back(f);
  }
  double tm = Median(tool_times);
  double fm = Median(floor_times);
  std::printf("whole run (%d runs each, medians): tool %.1f ms, I/O floor %.1f ms, ratio %.3f\n",
              runs, tm * 1e3, fm * 1e3, tm / fm);
  std::printf("  tool  runs ms:");
  for (double t : tool_times) std::printf(" %.1f", t * 1e3);
  std::printf("\n  floor runs ms:");
  for (double f : floor_times) std::printf(" %.1f", f * 1e3);
  std::printf("\n");
  return 0;
}
