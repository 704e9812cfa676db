// The I/O floor of a run: the system calls that the tool makes for a
// directory of source files, and nothing else, so that the time of a real run
// can be set against the time that no conversion code can remove.
//
//   durvek_io_floor            (in the directory, after one run of the tool)
//
// Like the tool it installs its three signal handlers, examines standard
// output, makes one pass over the directory for "*.SI1" names, and for each
// listed file in that order: opens and examines the source, reads it in
// 128-byte requests, writes its "Processing " line, closes it; examines the
// result name, opens, examines and empties the result, writes it in 128-byte
// requests and the rest, closes it; then puts the handlers back.
//
// It needs no plan of its own: the examination of the source that the tool
// makes anyway gives its size, and the source files of the benchmark end with
// their end marker, so the tool's reads are the size in 128-byte blocks; the
// examination of the existing result, left by an earlier run of the tool,
// gives the number of bytes the real result holds. The bytes written are not
// the converted values, only as many of them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "floor_names.h"

namespace {

constexpr int kMaxFiles = 246;
constexpr int kNameLength = 256;
constexpr long kBlock = 128;

char g_names[kMaxFiles][kNameLength];
char g_block[kBlock];
char g_line[11 + kBlock + 2];
struct sigaction g_saved[3];
const int kSignals[3] = {SIGINT, SIGPIPE, SIGXFSZ};

void OnInterrupt(int) { _exit(255); }

int CollectNames() {
  int count = 0;
  DIR* dir = opendir(".");
  if (dir == nullptr) return 0;
  while (count < kMaxFiles) {
    struct dirent* e = readdir(dir);
    if (e == nullptr) break;
    if (!IsSourceName(e->d_name) || std::strlen(e->d_name) >= kNameLength) continue;
    std::strcpy(g_names[count++], e->d_name);
  }
  closedir(dir);
  return count;
}

// The "Processing " line with the title, taken from the first block.
void WriteProcessingLine(long got) {
  std::memcpy(g_line, "Processing ", 11);
  long n = 0;
  while (n < got && g_block[n] != '\r') ++n;
  std::memcpy(g_line + 11, g_block, static_cast<std::size_t>(n));
  g_line[11 + n] = '\r';
  g_line[12 + n] = '\n';
  (void)!write(1, g_line, static_cast<std::size_t>(13 + n));
}

bool ReadSource(const char* name) {
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  long blocks = (st.st_size + kBlock - 1) / kBlock;
  for (long i = 0; i < blocks; ++i) {
    long got = read(fd, g_block, kBlock);
    if (got <= 0) return false;
    if (i == 0) WriteProcessingLine(got);
  }
  close(fd);
  return true;
}

bool WriteResult(char* name) {
  name[std::strlen(name) - 1] = 'G';
  struct stat st;
  if (stat(name, &st) != 0) {
    std::fprintf(stderr, "%s: no result of an earlier run of the tool\n", name);
    return false;
  }
  int fd = open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || ftruncate(fd, 0) != 0) return false;
  for (long left = st.st_size; left > 0; left -= kBlock) {
    std::size_t n = static_cast<std::size_t>(left < kBlock ? left : kBlock);
    if (write(fd, g_block, n) != static_cast<long>(n)) return false;
  }
  close(fd);
  return true;
}

}  // namespace

int main() {
  for (int i = 0; i < 3; ++i) {
    struct sigaction sa{};
    sa.sa_handler = i == 0 ? OnInterrupt : SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(kSignals[i], &sa, &g_saved[i]);
  }
  struct stat out;
  (void)fstat(1, &out);

  int status = 0;
  int count = CollectNames();
  for (int i = 0; i < count && status == 0; ++i) {
    if (!ReadSource(g_names[i]) || !WriteResult(g_names[i])) status = 1;
  }

  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &g_saved[i], nullptr);
  return status;
}
