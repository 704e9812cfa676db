/*
 * Copies argv from index 1, so an argc of 1 gives an empty list.
 */
#include "platform/batch/arguments.h"

namespace durvek::host {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace durvek::host
