// Times whole runs of durvek-batch against durvek in one directory.
//
//   durvek_batch_run DIR RUNS DURVEK DURVEK_BATCH [CLOCK]
//
// One untimed run of each first (it leaves the results and warms the page
// cache), then RUNS rounds of three timed runs taken in turn: durvek,
// durvek-batch --jobs 1, durvek-batch with its default jobs, so that a
// change in the load of the machine falls on all three alike. Each run is a
// process of its own, from fork to the end of wait, its output sent to
// /dev/null. Prints the medians and the two ratios to durvek.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "run_timing.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s DIR RUNS DURVEK DURVEK_BATCH [CLOCK]\n", argv[0]);
    return 2;
  }
  const char* dir = argv[1];
  int runs = std::atoi(argv[2]);
  char* durvek_path = realpath(argv[3], nullptr);
  char* batch_path = realpath(argv[4], nullptr);
  if (durvek_path == nullptr || batch_path == nullptr) {
    std::fprintf(stderr, "no such program\n");
    return 2;
  }
  char* clock = const_cast<char*>(argc > 5 ? argv[5] : "8");
  char jobs_flag[] = "--jobs";
  char one[] = "1";
  char* durvek[] = {durvek_path, clock, nullptr};
  char* batch_one[] = {batch_path, jobs_flag, one, clock, nullptr};
  char* batch_all[] = {batch_path, clock, nullptr};
  char* const* programs[] = {durvek, batch_one, batch_all};
  for (char* const* p : programs) {
    if (TimeRunQuietly(dir, p) < 0) {
      std::fprintf(stderr, "a warm-up run failed\n");
      return 1;
    }
  }
  std::vector<double> times[3];
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < 3; ++k) {
      double t = TimeRunQuietly(dir, programs[k]);
      if (t < 0) {
        std::fprintf(stderr, "run %d failed\n", i + 1);
        return 1;
      }
      times[k].push_back(t);
    }
  }
  double d = Median(times[0]), b1 = Median(times[1]), bn = Median(times[2]);
  std::printf("whole run (%d rounds, medians): durvek %.1f ms, durvek-batch --jobs 1 %.1f ms "
              "(%.3f x), durvek-batch %.1f ms (%.3f x)\n",
              runs, d * 1e3, b1 * 1e3, b1 / d, bn * 1e3, bn / d);
  return 0;
}
