// The fault sweep: a real run of a few sources, supervised call by call, is
// repeated with each of its system calls failed in turn (each class of host
// error once and persistently, a short write, a write reported as longer than
// asked, an end of file, Ctrl-C at the call), and every outcome is held
// against what the tool's rules say.
#ifndef DURVEK_TESTS_SUPPORT_FAULT_SWEEP_H
#define DURVEK_TESTS_SUPPORT_FAULT_SWEEP_H

#include <string>
#include <vector>

#include "support/harness.h"

namespace durvek::testing {

struct SweepSetting {
  Stdout stdout_to = Stdout::Pipe;
  bool results_present = false;  // results there before, with old content
  // Standard output (a file) is the result of the source listed second.
  bool stdout_onto_result = false;
};

struct SweepFigures {
  int cases = 0;
  int failures = 0;
  bool skipped = false;                // no seccomp listener on this host
  std::vector<std::string> messages;   // the first failures, described
};

// Runs the sweep for one setting. every: only each every-th case (1: all),
// for the quick subset; the cases taken are spread over all positions.
SweepFigures RunFaultSweep(const SweepSetting& setting, int every);

// The same sweep over a small run of durvek-batch (two directories, sources
// that convert and one whose record rescaling fails), --sync or not, old
// results absent or present. Each outcome is held against what must hold
// whatever failed: every result either as it was or whole and right, no
// temporary file left, a source reported converted only with its result in
// place, exit code 0 only when every source converted, and every source
// named in a whole report or held by a directory it names as failed.
struct BatchSweepSetting {
  bool results_present = false;
  bool sync = false;
};

SweepFigures RunBatchFaultSweep(const BatchSweepSetting& setting, int every);

}  // namespace durvek::testing

#endif
