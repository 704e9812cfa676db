// The batch's report and messages on standard output and standard error,
// written so that a stream that takes nothing (a pipe nobody reads) cannot
// hold up a stop request: each piece waits for the stream to take it with
// the stop in view.
#ifndef DURVEK_PLATFORM_BATCH_STREAMS_H
#define DURVEK_PLATFORM_BATCH_STREAMS_H

#include <string>
#include <string_view>

namespace durvek::host {

enum class Stream { Output, Error };

// Whole: every byte taken. Refused: the stream failed (closed, a pipe whose
// reader has gone, a full disk). Stopped: a stop was asked for while the
// stream took nothing for kStreamWaitMs; the rest of the text is not
// written.
enum class Written { Whole, Refused, Stopped };

inline constexpr int kStreamWaitMs = 100;

// Writes text to the stream. On POSIX it is written in pieces of at most
// PIPE_BUF bytes, each once the stream is ready for it (poll), which a pipe
// then takes without blocking; on Windows in one request that waits as long
// as the stream does.
Written WriteToStream(Stream stream, std::string_view text);

// Standard input read to its end, as bytes: 0, or an error number.
int ReadStandardInput(std::string& bytes);

}  // namespace durvek::host

#endif
