// Times durvek-batch against the floor of its I/O (durvek_batch_floor) on
// one tree, at one job and at JOBS, in paired rounds.
//
//   durvek_batch_floor_run DIR RUNS JOBS FLOOR DURVEK_BATCH [CLOCK]
//
// One untimed run of each first (it leaves the results, which every later
// run replaces, and warms the page cache); then RUNS rounds, each of two
// pairs taken one right after the other: the floor on one thread and
// durvek-batch --jobs 1, then the floor on JOBS threads and durvek-batch
// with its default jobs. Which of a pair runs first changes from round to
// round. Each run is a process of its own, from fork to the end of wait, in
// DIR, its output sent to /dev/null. The machine is shared, so what counts
// is the ratio of the two runs of each pair, which a change in the load
// between rounds moves far less than the times: the medians of the ratios
// of the rounds are printed, with the medians of the times beside them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_timing.h"

namespace {

// The seconds a run of args took, negative when it did not end with exit
// code 0.
double TimeRun(const char* dir, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return TimeRunQuietly(dir, argv.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s DIR RUNS JOBS FLOOR DURVEK_BATCH [CLOCK]\n", argv[0]);
    return 2;
  }
  const char* dir = argv[1];
  int runs = std::atoi(argv[2]);
  std::string jobs = argv[3];
  char* floor_path = realpath(argv[4], nullptr);
  char* batch_path = realpath(argv[5], nullptr);
  if (floor_path == nullptr || batch_path == nullptr || runs < 1) {
    std::fprintf(stderr, "no such program, or no rounds\n");
    return 2;
  }
  std::string clock = argc > 6 ? argv[6] : "8";
  // The pairs: floor, then batch, at one job and at JOBS.
  const std::vector<std::string> programs[4] = {{floor_path, "1", "."},
                                                {batch_path, "--jobs", "1", clock},
                                                {floor_path, jobs, "."},
                                                {batch_path, clock}};
  for (const auto& p : programs) {
    if (TimeRun(dir, p) < 0) {
      std::fprintf(stderr, "a warm-up run failed: %s\n", p[0].c_str());
      return 1;
    }
  }
  std::vector<double> times[4];
  std::vector<double> ratio_one, ratio_all, speedup_floor, speedup_batch;
  for (int i = 0; i < runs; ++i) {
    double t[4];
    for (int pair = 0; pair < 2; ++pair) {
      int first = 2 * pair + (i % 2), second = 2 * pair + 1 - (i % 2);
      for (int k : {first, second}) {
        t[k] = TimeRun(dir, programs[k]);
        if (t[k] < 0) {
          std::fprintf(stderr, "round %d: a run failed: %s\n", i + 1, programs[k][0].c_str());
          return 1;
        }
        times[k].push_back(t[k]);
      }
    }
    ratio_one.push_back(t[1] / t[0]);
    ratio_all.push_back(t[3] / t[2]);
    speedup_floor.push_back(t[0] / t[2]);
    speedup_batch.push_back(t[1] / t[3]);
  }
  std::printf("| %d rounds, medians | time | floor's time | batch / floor |\n", runs);
  std::printf("|---|---|---|---|\n");
  std::printf("| durvek-batch --jobs 1 | %.3f s | %.3f s | **%.2f x** |\n", Median(times[1]),
              Median(times[0]), Median(ratio_one));
  std::printf("| durvek-batch, %s jobs | %.3f s | %.3f s | **%.2f x** |\n", jobs.c_str(),
              Median(times[3]), Median(times[2]), Median(ratio_all));
  std::printf("| speed-up from 1 to %s jobs | batch %.1f x | floor %.1f x | |\n", jobs.c_str(),
              Median(speedup_batch), Median(speedup_floor));
  return 0;
}
