// The command line as the host hands it over to the converter.
#ifndef DURVEK_PLATFORM_COMMAND_LINE_H
#define DURVEK_PLATFORM_COMMAND_LINE_H

namespace durvek {

// The argument text of the command line, the program name taken off, as the
// host hands it over: pieces that stand one blank apart (the arguments of
// main on POSIX; on Windows one piece, the command line less the program
// name, in UTF-8). It is never changed and lives for the whole run.
struct CommandLine {
  int count;
  const char* const* pieces;
};

CommandLine TakeCommandLine(int argc, const char* const* argv);

}  // namespace durvek

#endif
