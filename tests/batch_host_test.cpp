// durvek-batch where it meets the host: a directory listing that gives no
// entry types (an ext2 file system made without them, on a loop device of
// the test's own), with the examination of an entry failed by the system
// call supervisor; a stop while standard output is a pipe nobody reads;
// the access times --check leaves; results replaced by rename: their mode,
// owner and group, a directory without write permission, no room for the
// temporary file; the temporary files a killed run left; what --sync syncs,
// and when.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "support/syscall_supervisor.h"

namespace durvek::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSource = "T\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n";

// The JSON report of a run, each source's object by its path.
std::map<std::string, json> BySource(const std::string& out) {
  std::map<std::string, json> by_source;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.contains("source")) by_source[j["source"].get<std::string>()] = j;
  }
  return by_source;
}

// "NNN SSSS:OOOO" of a failed source, "" for one that did not fail.
std::string Site(const json& j) {
  if (j["error"].is_null()) return "";
  char number[8];
  std::snprintf(number, sizeof number, "%03d", j["error"].get<int>());
  return std::string(number) + " " + j["site"].get<std::string>();
}

// ---- A listing without entry types ------------------------------------------------

// An image file on a loop device of the test's own, configured to let go of
// it once its last user has (LO_FLAGS_AUTOCLEAR): this object's descriptor
// and a mount in the run's own mount namespace, which ends with the run.
// why() says what is missing where the host gives no loop device.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
      why_ = std::string("no loop devices here (/dev/loop-control: ") + std::strerror(errno) + ")";
      return;
    }
    int backing = open(image.c_str(), O_RDWR | O_CLOEXEC);
    // A free device may be taken by another process before it is
    // configured here: then the next free one.
    for (int attempt = 0; attempt < 8 && fd_ < 0 && backing >= 0; ++attempt) {
      int n = ioctl(control, LOOP_CTL_GET_FREE);
      if (n < 0) break;
      std::string device = "/dev/loop" + std::to_string(n);
      int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) break;
      struct loop_config config {};
      config.fd = static_cast<unsigned>(backing);
      config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
      if (ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
        fd_ = fd;
        device_ = device;
        break;
      }
      int error = errno;
      close(fd);
      if (error != EBUSY) break;
    }
    if (fd_ < 0) why_ = std::string("no loop device to be had here: ") + std::strerror(errno);
    if (backing >= 0) close(backing);
    close(control);
  }
  ~LoopDevice() {
    if (fd_ >= 0) close(fd_);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& device() const { return device_; }
  const std::string& why() const { return why_; }

 private:
  int fd_ = -1;
  std::string device_;
  std::string why_;
};

// An ext2 file system without the entry type in its directories (mke2fs -O
// ^filetype), holding what 'from' holds: its listings give every entry as
// DT_UNKNOWN, as some network and FUSE file systems do. False where
// mke2fs is not installed.
bool MakeImageWithoutEntryTypes(const std::string& from, const std::string& image) {
  std::string command =
      "PATH=\"$PATH:/usr/sbin:/sbin\"; command -v mke2fs >/dev/null || exit 127; "
      "mke2fs -q -F -t ext2 -O ^filetype -b 1024 -d '" +
      from + "' '" + image + "' 2048 >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A subdirectory whose type the listing does not give and whose examination
// (lstat) fails is a failure naming it at the listing's site, with the
// examination's error number, never a file skipped without a word; the rest
// of the listing is still converted, and the run ends with 1. Undisturbed,
// the subdirectory is searched.
TEST(BatchListing, EntryOfUnknownTypeThatCannotBeExaminedIsAFailureNamingIt) {
  struct {
    const char* what;
    int injected;  // lstat's error on mnt/sub, 0 for none
    const char* site;
  } cases[] = {
      {"undisturbed", 0, ""},
      {"removed before its examination (ENOENT)", ENOENT, "002 0001:0080"},
      {"access denied (EACCES)", EACCES, "005 0001:0080"},
      {"an I/O error (EIO)", EIO, "161 0001:0080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir / "from/sub");
    dir.Write("from/A.SI1", kSource);
    dir.Write("from/sub/B.SI1", kSource);
    fs::create_directory(dir / "mnt");
    if (!MakeImageWithoutEntryTypes(dir / "from", dir / "img")) {
      GTEST_SKIP() << "mke2fs (e2fsprogs) not installed or failing: no file system without "
                      "entry types for this test";
    }
    LoopDevice loop(dir / "img");
    if (!loop.why().empty()) GTEST_SKIP() << loop.why();
    std::atomic<int> examined{0};
    SyscallSupervisor supervisor({__NR_newfstatat}, [&](const SupervisedCall& call) {
      if (call.path != "mnt/sub" || (call.args[3] & AT_SYMLINK_NOFOLLOW) == 0) return Answer{};
      ++examined;
      if (c.injected == 0) return Answer{};
      return Answer{Answer::Kind::Error, c.injected};
    });
    const std::string device = loop.device();
    const std::string mount_point = dir / "mnt";
    RunOptions opt;
    opt.in_child = [&] {
      alarm(20);  // a run that hangs ends by SIGALRM and shows as a signal
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(device.c_str(), mount_point.c_str(), "ext2", MS_NOSUID | MS_NODEV, nullptr) != 0) {
        _exit(124);
      }
      supervisor.InChild();
    };
    supervisor.Serve();
    RunResult r = RunBatch(dir, {"--json", "8", "mnt"}, opt);
    supervisor.Finish();
    if (r.exit_code == 124) GTEST_SKIP() << "no mount namespace or loop mount for this test";
    if (r.exit_code == 123) GTEST_SKIP() << "no seccomp listener on this host";
    EXPECT_EQ(examined, 1) << "the listing gave mnt/sub a type, or it was examined again";
    std::map<std::string, json> by_source = BySource(r.output);
    EXPECT_EQ(by_source["mnt/A.SI1"]["status"], "converted") << r.output;
    if (c.injected == 0) {
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_EQ(by_source["mnt/sub/B.SI1"]["status"], "converted") << r.output;
      EXPECT_EQ(by_source.count("mnt/sub"), 0u) << r.output;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << r.output;
    ASSERT_EQ(by_source.count("mnt/sub"), 1u) << r.output;
    const json& sub = by_source["mnt/sub"];
    EXPECT_EQ(sub["status"], "failed");
    EXPECT_EQ(Site(sub), c.site);
    EXPECT_EQ(sub["message"].get<std::string>().rfind("cannot tell what this entry is", 0), 0u)
        << sub.dump();
    EXPECT_EQ(by_source.count("mnt/sub/B.SI1"), 0u) << r.output;
  }
}

// ---- A stop while standard output takes nothing ----------------------------------

// Every name under root that ends in ".tmp".
std::vector<std::string> TemporaryFiles(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
  }
  return found;
}

std::string Drain(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  return text;
}

// A run whose standard output is a pipe of one page that the test does not
// read: once the report has filled it, the reporting thread waits for it.
// A stop request then still ends the run promptly, with 130, the results
// finished whole and no temporary file; the stop's line stands on standard
// error where that is read, and where standard error is the same stalled
// pipe the run ends all the same.
class BatchStopWhileStalled : public ::testing::TestWithParam<int> {};

TEST_P(BatchStopWhileStalled, EndsTheRunPromptly) {
  const std::string source =
      std::string(300, 'T') + "\r\nHD 16384\r\n  1000   -250      0   40\r\n 0\r\n";
  TempDir reference;
  reference.Write("F.SI1", source);
  RunDurvek(reference, {"8"});
  const std::string expected = reference.Read("F.SIG");
  for (bool errors_apart : {true, false}) {
    SCOPED_TRACE(errors_apart ? "standard error read apart" : "standard error the same pipe");
    TempDir dir;
    // Each source warns of its title: some 130 bytes of report each.
    for (int i = 0; i < 200; ++i) dir.Write("F" + std::to_string(1000 + i) + ".SI1", source);
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    ASSERT_GE(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(120);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(out[1], 1);
      dup2(errors_apart ? err[1] : out[1], 2);
      execl(BatchBinary(), BatchBinary(), "--jobs", "2", "8", nullptr);
      _exit(122);
    }
    close(out[1]);
    close(err[1]);
    // The pipe holding some of the report and standing still for 200 ms:
    // the report waits for it. (A pipe of one page takes no more once its
    // page is begun: it is full by its count of pages.)
    int held = 0, before = -1, still = 0;
    for (int tries = 0; tries < 500 && still < 10; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(ioctl(out[0], FIONREAD, &held), 0);
      still = held > 0 && held == before ? still + 1 : 0;
      before = held;
    }
    ASSERT_EQ(still, 10) << "the report did not fill the pipe";
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run ended with its report untaken";
    auto signalled = std::chrono::steady_clock::now();
    kill(pid, GetParam());
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() - signalled < std::chrono::seconds(5)) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::string report = Drain(out[0]);
    std::string errors = Drain(err[0]);
    close(out[0]);
    close(err[0]);
    ASSERT_TRUE(ended) << "the stop did not end the run while standard output took nothing";
    EXPECT_LT(seconds, 2.0) << "the stop took that long";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130) << errors;
    if (errors_apart) {
      EXPECT_NE(errors.find("durvek-batch: stopped after "), std::string::npos) << errors;
      EXPECT_NE(errors.find("the report is incomplete"), std::string::npos) << errors;
    }
    EXPECT_EQ(report.rfind("F1000.SI1:1:256: warning: the title has 300 characters", 0), 0u);
    for (int i = 0; i < 200; ++i) {
      std::string name = "F" + std::to_string(1000 + i) + ".SIG";
      if (dir.Exists(name)) {
        EXPECT_EQ(dir.Read(name), expected) << name;
      }
    }
    EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchStopWhileStalled, ::testing::Values(SIGINT, SIGTERM));

// ---- --check and access times ---------------------------------------------------

// The access time of path (of a link itself with nofollow), in nanoseconds.
long long AccessTime(const std::string& path, bool nofollow = false) {
  struct stat st {};
  if (fstatat(AT_FDCWD, path.c_str(), &st, nofollow ? AT_SYMLINK_NOFOLLOW : 0) != 0) return -1;
  return st.st_atim.tv_sec * 1000000000LL + st.st_atim.tv_nsec;
}

// Sets path's access time a day before its modification time, which it
// keeps: older than the modification, so that a file system mounted with
// relatime moves it at the next read too.
void AgeAccessTime(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  struct timespec times[2] = {st.st_mtim, {0, UTIME_OMIT}};
  times[0].tv_sec -= 86400;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// --check reads every source and examines every result, and moves no
// access time: not that of a result's file behind a symbolic link (in a
// directory of its own), of the source, or of the directories. (The link's
// own access time is the kernel's to move: it does so whenever it follows a
// link, and no call can follow one without.) Where the file system moves no
// access time on a read (noatime), the test cannot tell and is skipped.
TEST(BatchCheck, MovesNoAccessTimeOfAResultBehindALink) {
  TempDir dir;
  dir.Write("probe", "bytes");
  AgeAccessTime(dir / "probe");
  long long probe_before = AccessTime(dir / "probe");
  (void)dir.Read("probe");
  if (AccessTime(dir / "probe") == probe_before) {
    GTEST_SKIP() << "this file system moves no access time on a read (noatime): the test cannot "
                    "tell";
  }
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "elsewhere");
  dir.Write("work/A.SI1", kSource);
  dir.Write("elsewhere/kept.SIG", "old result\r\n");
  fs::create_symlink("../elsewhere/kept.SIG", dir / "work/A.SIG");
  const std::vector<std::string> watched = {dir / "elsewhere/kept.SIG", dir / "work/A.SI1",
                                            dir / "work", dir / "elsewhere"};
  std::vector<long long> before;
  for (const std::string& path : watched) {
    AgeAccessTime(path);
    before.push_back(AccessTime(path));
  }
  RunResult r = RunBatch(dir, {"--check", "--json", "8", "work"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(BySource(r.output)["work/A.SI1"]["status"], "checked") << r.output;
  for (std::size_t i = 0; i < watched.size(); ++i) {
    EXPECT_EQ(AccessTime(watched[i]), before[i]) << watched[i] << "'s access time moved";
  }
  EXPECT_EQ(dir.Read("elsewhere/kept.SIG"), "old result\r\n");
}

// ---- Results replaced by rename --------------------------------------------------

constexpr uid_t kNobody = 65534;
constexpr gid_t kOtherGroup = 1234;

// durvek's result for kSource at the clock 8.
std::string DurvekResult() {
  TempDir reference;
  reference.Write("A.SI1", kSource);
  RunDurvek(reference, {"8"});
  return reference.Read("A.SIG");
}

// In the child: the run as the unprivileged user nobody, with groups (none
// beyond its own when count is 0); exits with 125 where the process may not
// change its user.
void AsNobody(const gid_t* groups, std::size_t count) {
  if (setgroups(count, groups) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
}

// A replaced result keeps its permission bits exactly (under a umask that
// would give the new file 0644), and its owner and group where the process
// may give them: root gives both; nobody, a member of the old file's group
// but not its owner, gives the group alone.
TEST(BatchReplace, KeepsTheModeAndTheOwnerAndGroupWhereItMay) {
  struct {
    const char* what;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool as_nobody;  // nobody, in the group kOtherGroup besides its own
    uid_t want_owner;
  } cases[] = {
      {"0640, another owner and group", 0640, 1234, kOtherGroup, false, 1234},
      {"0600, root's own", 0600, 0, 0, false, 0},
      {"0751, another owner, root's group", 0751, 1234, 0, false, 1234},
      {"0660, replaced by nobody of its group", 0660, 1234, kOtherGroup, true, kNobody},
  };
  if (geteuid() != 0) GTEST_SKIP() << "not root: results of other owners cannot be made";
  const std::string expected = DurvekResult();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(dir / "shared");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 0777), 0);
    dir.Write("shared/A.SI1", kSource);
    dir.Write("shared/A.SIG", "old result\r\n");
    const std::string result = dir / "shared/A.SIG";
    ASSERT_EQ(chown(result.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(result.c_str(), c.mode), 0);
    RunOptions opt;
    const bool as_nobody = c.as_nobody;
    opt.in_child = [as_nobody] {
      umask(022);
      const gid_t groups[] = {kOtherGroup};
      if (as_nobody) AsNobody(groups, 1);
    };
    RunResult r = RunBatch(dir, {"8", "shared"}, opt);
    if (r.exit_code == 125) GTEST_SKIP() << "cannot run the batch as the user nobody";
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dir.Read("shared/A.SIG"), expected);
    struct stat st {};
    ASSERT_EQ(stat(result.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, c.want_owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  }
}

// A writable result in a directory without write permission: durvek
// converts it in place, the batch cannot (its rename needs the directory)
// and fails as before (5 at 0004:0010), saying exactly why and what to do,
// the old result as it was. Run as the unprivileged user nobody, whom the
// directory's mode binds.
TEST(BatchReplace, DirectoryWithoutWritePermissionSaysWhyAndWhatToDo) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  fs::create_directory(dir / "ro");
  dir.Write("ro/A.SI1", kSource);
  dir.Write("ro/A.SIG", "old result\r\n");
  ASSERT_EQ(chmod((dir / "ro/A.SIG").c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
  RunOptions opt;
  opt.in_child = [] {
    if (geteuid() == 0) AsNobody(nullptr, 0);
  };
  RunResult r = RunBatch(dir, {"--json", "8", "ro"}, opt);
  if (r.exit_code == 125) GTEST_SKIP() << "cannot run the batch as the user nobody";
  EXPECT_EQ(r.exit_code, 1) << r.output;
  const json a = BySource(r.output)["ro/A.SI1"];
  EXPECT_EQ(Site(a), "005 0004:0010") << r.output;
  EXPECT_EQ(a["message"],
            "the result ro/A.SIG cannot be replaced: the directory ro cannot be written (the batch "
            "writes a new file beside the result and renames it over the old one): give the "
            "directory write permission, or convert with durvek in place; the old result is left "
            "as it was");
  EXPECT_EQ(dir.Read("ro/A.SIG"), "old result\r\n");
  // durvek itself, run there by the same user, converts it in place.
  RunOptions in_ro = opt;
  in_ro.in_child = [&opt] {
    if (chdir("ro") != 0) _exit(120);
    opt.in_child();
  };
  RunResult durvek = RunDurvek(dir, {"8"}, in_ro);
  EXPECT_EQ(durvek.exit_code, 0) << durvek.output;
  EXPECT_EQ(dir.Read("ro/A.SIG"), DurvekResult());
}

// No room for a new file (creating the temporary file fails with ENOSPC, as
// where the file system has no free inode): durvek converts an old result in
// its own file, the batch fails with 101 at 0004:0010, saying exactly why and
// what to do, the old result as it was. Without an old result durvek too
// needs a new file, and the words are the plain ones.
TEST(BatchReplace, NoRoomForTheTemporaryFileSaysWhyAndWhatToDo) {
  struct {
    bool old_result;
    const char* message;
  } cases[] = {
      {true,
       "the result A.SIG cannot be replaced: the batch writes a new file beside the result and "
       "renames it over the old one, and the file system of the directory . has no room for one "
       "(no free inode, no room for its name, or a quota reached): free some there, or convert "
       "with durvek in place, which rewrites the old result in its own file; the old result is "
       "left as it was"},
      {false, "cannot write the result A.SIG: disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_result ? "an old result" : "no old result");
    TempDir dir;
    dir.Write("A.SI1", kSource);
    if (c.old_result) dir.Write("A.SIG", "old result\r\n");
    std::atomic<int> refused{0};
    SyscallSupervisor supervisor({__NR_openat}, [&](const SupervisedCall& call) {
      bool temporary = call.path.find("/.A.SIG.") != std::string::npos && call.path.size() > 4 &&
                       call.path.compare(call.path.size() - 4, 4, ".tmp") == 0;
      if (!temporary || (call.args[2] & O_CREAT) == 0) return Answer{};
      ++refused;
      return Answer{Answer::Kind::Error, ENOSPC};
    });
    RunOptions opt;
    opt.in_child = [&supervisor] {
      alarm(20);  // a run that hangs ends by SIGALRM and shows as a signal
      supervisor.InChild();
    };
    supervisor.Serve();
    RunResult r = RunBatch(dir, {"--json", "8"}, opt);
    supervisor.Finish();
    if (r.exit_code == 123) GTEST_SKIP() << "no seccomp listener on this host";
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    const json a = BySource(r.output)["A.SI1"];
    EXPECT_EQ(Site(a), "101 0004:0010") << r.output;
    EXPECT_EQ(a["message"], c.message);
    if (c.old_result) {
      EXPECT_EQ(dir.Read("A.SIG"), "old result\r\n");
    } else {
      EXPECT_FALSE(dir.Exists("A.SIG"));
    }
    EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  }
}

// ---- Temporary files left by earlier runs ------------------------------------------

// The number of a process that has ended and been reaped: no process has it
// (until the system gives it out again, which it does only after many more).
pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Sets path's modification time seconds from now (negative: in the past).
void WrittenAt(const std::string& path, long seconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec + seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A later run over the tree of a run killed before its renames names each
// temporary file of that form beside a source's result in a warning on that
// source, and removes it (not with --check) only where that is safe: a
// regular file, written before the run began, whose process is no longer
// running. The others stay, each saying why. Names of another form, and the
// temporary files of a result no source has, are not touched.
TEST(BatchLeftovers, NamedOnTheirSourceAndRemovedOnlyWhereSafe) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string alive = std::to_string(getpid());
  const std::string what =
      ", a temporary file of an earlier run that ended before renaming it over the result, ";
  struct Left {
    std::string name;
    bool directory;
    long written;      // seconds from now
    std::string fate;  // the warning's end, "" for none
    bool removed_unless_check;
  };
  const std::vector<Left> left = {
      {".A.SIG." + dead + "-0.tmp", false, -3600, "", true},
      {".A.SIG." + alive + "-3.tmp", false, -3600,
       "is left: process " + alive +
           " is running, which may be the run writing it; remove it once that run has ended",
       false},
      {".A.SIG." + dead + "-1.tmp", false, 3600,
       "is left: it was written after this run began, so another run may be writing it", false},
      {".A.SIG." + dead + "-2.tmp", true, -3600, "is left: it is not a regular file", false},
      {".A.SIG.0" + dead + "-0.tmp", false, -3600, "", false},  // not the form: not named
      {".B.SIG." + dead + "-0.tmp", false, -3600, "", false},   // no source of that result
  };
  for (bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "converting");
    TempDir dir;
    fs::create_directory(dir / "sub");
    dir.Write("sub/A.SI1", kSource);
    for (const Left& l : left) {
      std::string path = dir / ("sub/" + l.name);
      if (l.directory) {
        fs::create_directory(path);
      } else {
        dir.Write("sub/" + l.name, "half a result");
      }
      WrittenAt(path, l.written);
    }
    std::vector<std::string> args = {"--json", "8", "sub"};
    if (check) args.insert(args.begin(), "--check");
    RunResult r = RunBatch(dir, args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    json a = BySource(r.output)["sub/A.SI1"];
    EXPECT_EQ(a["status"], check ? "checked" : "converted") << r.output;
    std::vector<std::string> want;
    for (const Left& l : left) {
      std::string prefix = "sub/" + l.name + what;
      if (l.removed_unless_check) {
        want.push_back(prefix + (check ? "is left as it is, as --check removes nothing; a run "
                                         "without --check removes it"
                                       : "was removed"));
      } else if (!l.fate.empty()) {
        want.push_back(prefix + l.fate);
      }
      EXPECT_EQ(dir.Exists("sub/" + l.name), check || !l.removed_unless_check) << l.name;
    }
    std::sort(want.begin(), want.end());
    // Each a warning without a place in the source.
    std::vector<std::string> got;
    for (const json& w : a["warnings"]) {
      EXPECT_TRUE(w["line"].is_null() && w["column"].is_null()) << w.dump();
      got.push_back(w["message"]);
    }
    EXPECT_EQ(got, want) << r.output;
    EXPECT_EQ(BySource(r.output).count("sub/B.SI1"), 0u);
  }
}

// ---- --sync ----------------------------------------------------------------------

// --sync writes each result to stable storage before its source is reported:
// the temporary file's data written and then synced, the rename, the
// directory synced, and only then the source's line of the report on
// standard output. Without --sync nothing is synced.
TEST(BatchSync, SyncsTheFileAndItsDirectoryBeforeTheReport) {
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "--sync" : "without --sync");
    TempDir dir;
    dir.Write("A.SI1", kSource);
    dir.Write("A.SIG", "old result\r\n");
    const std::string directory = fs::canonical(dir.path()).string();
    std::mutex mu;
    std::vector<std::string> seen;  // the calls watched, in the order they came
    SyscallSupervisor supervisor(
        {__NR_write, __NR_fsync, __NR_fdatasync, __NR_rename, __NR_renameat, __NR_renameat2},
        [&](const SupervisedCall& call) {
          std::string what;
          if (call.nr == __NR_write) {
            if (call.args[0] == 1) what = "report";
            if (call.fd_target.ends_with(".tmp")) what = "write temporary";
          } else if (call.nr == __NR_fsync || call.nr == __NR_fdatasync) {
            std::string target = DescriptorTarget(call.pid, static_cast<int>(call.args[0]));
            what = target == directory        ? "sync directory"
                   : target.ends_with(".tmp") ? "sync temporary"
                                              : "sync " + target;
          } else {
            what = "rename";
          }
          std::lock_guard<std::mutex> lock(mu);
          if (!what.empty() && (seen.empty() || seen.back() != what)) seen.push_back(what);
          return Answer{};
        });
    RunOptions opt;
    opt.in_child = [&supervisor] {
      alarm(20);  // a run that hangs ends by SIGALRM and shows as a signal
      supervisor.InChild();
    };
    supervisor.Serve();
    std::vector<std::string> args = {"--json", "--jobs", "1", "8"};
    if (sync) args.insert(args.begin(), "--sync");
    RunResult r = RunBatch(dir, args, opt);
    supervisor.Finish();
    if (r.exit_code == 123) GTEST_SKIP() << "no seccomp listener on this host";
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dir.Read("A.SIG"), DurvekResult());
    // The report: the source's line, then the summary's.
    std::vector<std::string> want = {"write temporary", "rename", "report"};
    if (sync) {
      want = {"write temporary", "sync temporary", "rename", "sync directory", "report"};
    }
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(seen, want);
  }
}

}  // namespace
}  // namespace durvek::testing
