// A whole conversion of one file with a clock text. The input's first byte
// tells how the rest is read: below 0x20 raw, the clock text up to the
// first LF, then the bytes of the source file; else decoded into a clock
// text and a source file of the format's shape (source_shape.h), which
// reaches every rule of the format from an empty corpus. The file is read,
// rescaled and written in a temporary directory on tmpfs where one is
// present, which goes with the process however it ends. Properties:
// nothing aborts; the outcome is the reference model's for a directory
// holding that one file (the error number and the report's location,
// whether a result is left, and its bytes); a failure
// stops at a check of its own; a written result file holds exactly the title,
// the header prefix and value, and the records the run held, in the result
// format, with the length the format gives; and its title line reads back
// through the reader unchanged. (A result file is not a source file: its records are written as
// short as possible, not in the reader's fixed columns, so only its first
// line reads back as it was written.)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format/records.h"
#include "format/rescale.h"
#include "format/result_writer.h"
#include "format/source_reader.h"
#include "model/model.h"
#include "platform/console.h"
#include "durvek/conversion_run.h"
#include "source_shape.h"

namespace {

durvek::SourceData g_data;
durvek::SourceData g_back;

// The largest result file of the format: a title of 255 characters, the
// header prefix and a six-character value, 5000 record lines of three
// six-character numbers and a four-character one with their blanks, the
// closing line, each with CR LF. One byte more tells a longer file.
constexpr std::size_t kLongestResult =
    (255 + 2) + (3 + 6 + 2) + durvek::MaxRecords * (3 * 6 + 4 + 3 + 2) + (2 + 2);
char g_result[kLongestResult + 1];

bool WriteWhole(const char* name, const std::uint8_t* data, std::size_t size) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  return ok;
}

std::size_t ReadWhole(const char* name) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) std::abort();
  ssize_t n = read(fd, g_result, sizeof g_result);
  close(fd);
  if (n < 0 || static_cast<std::size_t>(n) == sizeof g_result) std::abort();
  return static_cast<std::size_t>(n);
}

// Appends the integer form of v, as the result format writes it.
std::size_t IntText(std::int16_t v, char* out) {
  return static_cast<std::size_t>(std::snprintf(out, 8, "%d", static_cast<int>(v)));
}

// A failure stop leaves the file in hand open for the process's end to
// release; here the process goes on, so it is released by hand. At most one
// file is open, under the lowest descriptor that was free before the step.
int LowestFree() {
  int fd = dup(0);
  close(fd);
  return fd;
}

void ReleaseLeftOpen(int fd) {
  if (fcntl(fd, F_GETFD) != -1) close(fd);
}

durvek::Status HeaderUnchanged(const durvek::ClockRatio&, std::int16_t&) { return durvek::kOk; }

char g_dir[64];

// The scratch directory and every name in it.
void RemoveWorkDirectory() {
  if (chdir("/") != 0) return;
  if (DIR* d = opendir(g_dir)) {
    while (const struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") unlink((std::string(g_dir) + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(g_dir);
}

// A finding ends the process without its atexit handlers: libFuzzer's
// handlers of a crash, a timeout or too much memory, and the sanitizers'
// report, all end it with _Exit (and the death callback of the
// sanitizers is libFuzzer's own, which writes the finding's input). So does
// a kill. A watcher process removes the scratch directory once the fuzzer
// has ended, however it ended: it waits for the end of a pipe whose writing
// end only the fuzzer holds (close-on-exec, so no program it starts keeps
// it), in a session of its own, so that Ctrl-C at the terminal, which ends
// the fuzzer, leaves the watcher to its work. Without a pipe or a process
// the atexit handler alone is left.
void WatchOverWorkDirectory() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  pid_t pid = fork();
  if (pid != 0) {
    close(ends[0]);
    if (pid < 0) close(ends[1]);
    return;  // the writing end stays open, unused, as long as the fuzzer runs
  }
  close(ends[1]);
  setsid();
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  // No stream of the caller held open by the watcher.
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
    if (null_fd > 2) close(null_fd);
  }
  char byte;
  while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
  }
  RemoveWorkDirectory();
  _exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/dev/shm/durvek-fuzz-XXXXXX";
  char fallback[] = "/tmp/durvek-fuzz-XXXXXX";
  const char* made = mkdtemp(dir);
  if (made == nullptr) made = mkdtemp(fallback);
  if (made == nullptr || chdir(made) != 0) std::abort();
  std::snprintf(g_dir, sizeof g_dir, "%s", made);
  std::atexit(RemoveWorkDirectory);
  WatchOverWorkDirectory();
  // The "Processing " lines go nowhere; /dev/null is a device, so each line
  // is written at once and nothing is held.
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, 1) < 0) std::abort();
  close(null_fd);
  durvek::OpenConsole();
  return 0;
}

namespace {

// The conversion of source with the clock text clock, against the model and
// the properties above.
void CheckConversion(std::string_view clock, const std::string& source) {
  // The clock as the run takes it: the first argument of the text.
  char clock_text[256];
  std::size_t n = clock.size() < 255 ? clock.size() : 255;
  std::memcpy(clock_text, clock.data(), n);
  clock_text[n] = '\0';
  const char* pieces[] = {clock_text};
  durvek::FirstArgument arg = durvek::TakeFirstArgument({1, pieces});
  if (!arg.present) return;

  // What the model says a run over a directory of this one file does.
  durvek::model::Outcome model =
      durvek::model::Run({{"F.SI1", durvek::model::Entry::Kind::File, source, false}},
                         {std::string(clock_text)});
  const durvek::model::Entry* model_result = nullptr;
  for (const auto& e : model.entries)
    if (e.name == "F.SIG") model_result = &e;
  // A failure of the tool's own: the model stops with the same number at
  // the same place, and leaves a result exactly when the tool does.
  auto same_stop = [&](durvek::Status st) {
    durvek::model::Failure f{st.error, st.site.segment, st.site.offset};
    const std::string report = durvek::model::ReportLine(f);
    if (model.exit_code != st.error || model.output.size() < report.size() ||
        model.output.compare(model.output.size() - report.size(), report.size(), report) != 0)
      std::abort();
    if ((model_result != nullptr) != (access("F.SIG", F_OK) == 0)) std::abort();
  };

  durvek::ClockRatio ratio;
  durvek::Status st = durvek::SettleClock(arg, ratio);
  if (!st.ok()) {
    if (st.error != 106 || st.site.segment != 0x0001) std::abort();
    same_stop(st);
    return;
  }

  unlink("F.SIG");
  if (!WriteWhole("F.SI1", reinterpret_cast<const std::uint8_t*>(source.data()), source.size()))
    std::abort();
  int in_hand = LowestFree();
  st = durvek::ReadSourceFile("F.SI", durvek::RescaleHeader, ratio, g_data);
  if (!st.ok()) {
    ReleaseLeftOpen(in_hand);
    if (st.site.segment != 0x0002 && st.site.segment != 0x0003) std::abort();
    same_stop(st);
    return;
  }
  st = durvek::WriteResultFile("F.SI", g_data, ratio);
  if (!st.ok()) {
    ReleaseLeftOpen(in_hand);
    // Only a rescaled record can fail here, and its file is removed.
    if (st.site.segment != 0x0003 || access("F.SIG", F_OK) == 0) std::abort();
    same_stop(st);
    return;
  }

  // The result, byte for byte, from what the run held.
  std::size_t got = ReadWhole("F.SIG");
  static char want[sizeof g_result];
  std::size_t w = 0;
  auto put = [&](std::string_view s) {
    std::memcpy(want + w, s.data(), s.size());
    w += s.size();
  };
  put(g_data.TitleLine.view());
  put("\r\n");
  put(g_data.HeaderLine.view().substr(0, 3));
  w += IntText(g_data.HeaderValue, want + w);
  put("\r\n");
  const durvek::RecordTable& t = g_data.Records;
  for (int k = 1; k <= g_data.RecordCount; ++k) {
    w += IntText(t.colA[k], want + w);
    put(" ");
    w += IntText(t.colB[k], want + w);
    put(" ");
    w += IntText(t.colC[k], want + w);
    put(" ");
    w += IntText(t.colD[k], want + w);
    put("\r\n");
  }
  put(" 0\r\n");
  if (got != w || std::memcmp(g_result, want, w) != 0) std::abort();
  // And the model's result, byte for byte, computed apart from the tool.
  if (model.exit_code != 0 || model_result == nullptr || model_result->bytes.size() != got ||
      std::memcmp(model_result->bytes.data(), g_result, got) != 0)
    std::abort();

  // Read back through the reader: the title line is the one written.
  if (rename("F.SIG", "B.SI1") != 0) std::abort();
  st = durvek::ReadSourceFile("B.SI", HeaderUnchanged, ratio, g_back);
  if (!st.ok()) ReleaseLeftOpen(in_hand);
  if (g_back.TitleLine.view() != g_data.TitleLine.view()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] < 0x20) {
    const char* rest = reinterpret_cast<const char*>(data + 1);
    std::size_t rest_size = size - 1;
    const char* lf = static_cast<const char*>(std::memchr(rest, '\n', rest_size));
    std::size_t clock_len = lf != nullptr ? static_cast<std::size_t>(lf - rest) : rest_size;
    std::size_t skip = lf != nullptr ? clock_len + 1 : rest_size;
    CheckConversion({rest, clock_len}, std::string(rest + skip, rest_size - skip));
    return 0;
  }
  std::size_t first = size > 0 ? 1 : 0;
  durvek::fuzz::Choices choices(data + first, size - first);
  std::string clock = durvek::fuzz::ShapeClock(choices);
  std::string source = durvek::fuzz::ShapeSource(choices);
  CheckConversion(clock, source);
  return 0;
}
