// The high-score file under real faults: a disk that fills, protections, a
// rename the system refuses, and a kill in the middle of a save. Each case
// runs the save in a child process (limits, another user, SIGKILL) and checks
// what is left on disk from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "fakes.h"
#include "game/hiscore.h"

namespace {

// Run as `QUARNEL_SAVE_ONCE=N fault_tests`, the binary saves N in its
// working directory and exits before any test: the trace test below watches
// that one save under strace.
const bool kSavedOnce = [] {
  if (const char* v = std::getenv("QUARNEL_SAVE_ONCE")) {
    try {
      game::save_hiscore(std::atoi(v));
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  return false;
}();

namespace fs = std::filesystem;
using testing_fakes::in_child;
using testing_fakes::other_entries;
using testing_fakes::read_file;
using testing_fakes::running_as_root;
using testing_fakes::TempDir;
using testing_fakes::write_file;
using Names = std::vector<std::string>;

// The player's directory: owned by the user the save runs as (nobody when
// the tests run as root).
const char* const kHome = "home";

void give(const fs::path& p) {
  if (running_as_root()) {
    ASSERT_EQ(::lchown(p.c_str(), testing_fakes::kNobody, testing_fakes::kNoGroup), 0) << p;
  }
}

struct Owner {
  unsigned mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  bool operator==(const Owner& o) const { return mode == o.mode && uid == o.uid && gid == o.gid; }
};

Owner owner_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  return {static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

std::ostream& operator<<(std::ostream& os, const Owner& o) {
  return os << std::oct << o.mode << std::dec << " " << o.uid << ":" << o.gid;
}

struct FaultCase {
  const char* name;
  void (*stage)();    // in the test's directory, as the test's user
  void (*limit)();    // in the child, before the save
  const char* cause;  // what the message must say
  const char* file;   // the file whose old content must survive
  bool needs_root;    // to stage a file of another user
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

void plain_file() {
  write_file("home/saitoku.dat", "1234\n");
  give("home/saitoku.dat");
}

const FaultCase kFaults[] = {
    // The disk fills after 3 bytes: the write itself comes up short, then
    // fails. The size limit binds root too.
    {"short_write", plain_file,
     [] {
       std::signal(SIGXFSZ, SIG_IGN);
       const rlimit small{3, 3};
       ::setrlimit(RLIMIT_FSIZE, &small);
     },
     "saitoku.dat: cannot write: File too large", "home/saitoku.dat", false},
    {"write_protected_file",
     [] {
       plain_file();
       ASSERT_EQ(::chmod("home/saitoku.dat", 0444), 0);
     },
     nullptr, "saitoku.dat: cannot write the file: Permission denied", "home/saitoku.dat", false},
    {"write_protected_directory",
     [] {
       plain_file();
       ASSERT_EQ(::chmod("home", 0555), 0);
     },
     nullptr, "saitoku.dat: cannot create a temporary file in .: Permission denied",
     "home/saitoku.dat", false},
    {"link_to_a_write_protected_file",
     [] {
       fs::create_directory("home/data");
       give("home/data");
       write_file("home/data/best.dat", "1234\n");
       give("home/data/best.dat");
       ASSERT_EQ(::chmod("home/data/best.dat", 0444), 0);
       fs::create_symlink("data/best.dat", "home/saitoku.dat");
       give("home/saitoku.dat");
     },
     nullptr, "/data/best.dat): cannot write the file: Permission denied", "home/data/best.dat",
     false},
    // In a shared directory with the sticky bit (like /tmp) only the owner
    // may replace a file: the temporary is written, the rename is refused.
    {"rename_refused",
     [] {
       ASSERT_EQ(::chown("home", 0, 0), 0);
       ASSERT_EQ(::chmod("home", 01777), 0);
       write_file("home/saitoku.dat", "1234\n");
       ASSERT_EQ(::chmod("home/saitoku.dat", 0666), 0);
     },
     nullptr, "saitoku.dat: cannot replace the file: Operation not permitted", "home/saitoku.dat",
     true},
};

class FailedSave : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FailedSave, KeepsTheOldBestReportsAndLeavesNoTemporary) {
  const FaultCase& c = GetParam();
  if (c.needs_root && !running_as_root()) GTEST_SKIP() << "needs a file of another user";
  TempDir dir;
  fs::create_directory(kHome);
  give(kHome);
  c.stage();
  const Owner before = owner_of(c.file);
  const fs::path home_dir = dir.path() / kHome;
  const auto r = in_child(
      [&] {
        if (::chdir(kHome) != 0) return std::string("no home");
        if (c.limit) c.limit();
        game::save_hiscore(99999);
        return std::string("saved");
      },
      /*unprivileged=*/true);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.said.rfind("threw: cannot save the high score: ", 0), 0u) << r.said;
  EXPECT_NE(r.said.find(c.cause), std::string::npos) << r.said;
  EXPECT_EQ(read_file(c.file), "1234\n");
  EXPECT_EQ(owner_of(c.file), before);
  fs::permissions(home_dir, fs::perms::owner_all);
  EXPECT_EQ(other_entries(home_dir, {"saitoku.dat", "data"}), Names{});
  if (fs::exists(home_dir / "data")) {
    EXPECT_EQ(other_entries(home_dir / "data", {"best.dat"}), Names{});
  }
  if (fs::is_symlink(home_dir / "saitoku.dat")) {
    EXPECT_EQ(fs::read_symlink(home_dir / "saitoku.dat"), "data/best.dat");
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSave, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The temporary goes beside the file a link leads to, not beside the link:
// a link in a write-protected directory to a file in a writable one saves.
TEST(Save, ALinkInAWriteProtectedDirectorySavesBesideItsTarget) {
  TempDir dir;
  fs::create_directories("home/data");
  give("home");
  give("home/data");
  write_file("home/data/best.dat", "1234\n");
  give("home/data/best.dat");
  fs::create_symlink("data/best.dat", "home/saitoku.dat");
  give("home/saitoku.dat");
  ASSERT_EQ(::chmod("home", 0555), 0);
  const auto r = in_child(
      [] {
        if (::chdir(kHome) != 0) return std::string("no home");
        game::save_hiscore(5678);
        return std::string("saved");
      },
      /*unprivileged=*/true);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.said, "saved");
  EXPECT_EQ(read_file("home/data/best.dat"), "5678\n");
  EXPECT_TRUE(fs::is_symlink("home/saitoku.dat"));
  EXPECT_EQ(other_entries("home/data", {"best.dat"}), Names{});
}

// What makes a save survive a power cut, seen in the system calls: the new
// file reaches the disk before it takes the old one's name, and the
// directory, which holds the name, after.
TEST(Save, SyncsTheFileBeforeTheRenameAndTheDirectoryAfter) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace";
  TempDir dir;
  write_file("saitoku.dat", "1\n");
  const std::string command =
      "QUARNEL_SAVE_ONCE=31337 /usr/bin/strace -qq -o trace.txt "
      "-e trace=openat,fsync,fdatasync,rename,renameat,renameat2,close /proc/" +
      std::to_string(::getpid()) + "/exe 2>/dev/null";
  const int rc = std::system(command.c_str());
  if (!fs::exists("trace.txt") || fs::file_size("trace.txt") == 0) {
    GTEST_SKIP() << "strace cannot trace here (rc " << rc << ")";
  }
  ASSERT_EQ(read_file("saitoku.dat"), "31337\n");
  // Each line: the call, its arguments and " = result".
  std::istringstream trace(read_file("trace.txt"));
  std::string temp_fd, dir_fd, order;
  for (std::string line; std::getline(trace, line);) {
    const auto result = line.substr(line.rfind("= ") + 2);
    const auto fd_of = [&](const std::string& call) {
      return line.rfind(call + "(", 0) == 0
                 ? line.substr(call.size() + 1, line.find(')') - call.size() - 1)
                 : std::string();
    };
    if (line.rfind("openat(", 0) == 0 && line.find(".saitoku.dat.") != std::string::npos &&
        line.find("O_EXCL") != std::string::npos) {
      temp_fd = result.substr(0, result.find(' '));
      order += " create";
    } else if (line.rfind("openat(", 0) == 0 && line.find("O_DIRECTORY") != std::string::npos &&
               order.find("rename") != std::string::npos) {
      dir_fd = result.substr(0, result.find(' '));
    } else if (!temp_fd.empty() && fd_of("fsync") == temp_fd &&
               order.find("rename") == std::string::npos) {
      order += " sync-file";
    } else if (line.rfind("rename", 0) == 0 && line.find("saitoku.dat") != std::string::npos) {
      order += " rename";
    } else if (!dir_fd.empty() && fd_of("fsync") == dir_fd) {
      order += " sync-directory";
    }
  }
  EXPECT_EQ(order, " create sync-file rename sync-directory") << read_file("trace.txt");
}

// SIGKILL at random moments of a child that saves without pause: after
// each kill the file holds a whole number, never less than before; at most
// the one temporary of the killed save is left, and the next save clears it.
TEST(Save, KillNineDuringSavesLeavesTheOldOrTheNewNumberWhole) {
  TempDir dir;
  write_file("saitoku.dat", "1000\n");
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  const std::regex whole("[0-9]+\n");
  const int kCycles = 300;
  int leftovers_seen = 0;
  long last = 1000;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        for (game::Score v = game::read_hiscore() + 1;; ++v) game::save_hiscore(v);
      } catch (...) {
      }
      ::_exit(3);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, cycle " << cycle;
    const std::string text = read_file("saitoku.dat");
    ASSERT_TRUE(std::regex_match(text, whole))
        << "cycle " << cycle << " (seed " << seed << "): \"" << text << "\"";
    const long now = std::stol(text);
    ASSERT_GE(now, last) << "cycle " << cycle << " (seed " << seed << ")";
    last = now;
    const Names left = other_entries(dir.path(), {"saitoku.dat"});
    ASSERT_LE(left.size(), 1u) << "leftovers pile up, cycle " << cycle << " (seed " << seed << ")";
    leftovers_seen += !left.empty();
  }
  game::save_hiscore(static_cast<game::Score>(last + 1));
  EXPECT_EQ(other_entries(dir.path(), {"saitoku.dat"}), Names{});
  std::cout << "kill -9: " << kCycles << " cycles, the file whole after each, " << leftovers_seen
            << " left a temporary (cleared by the next save), " << (last - 1000)
            << " saves done; seed " << seed << "\n";
  RecordProperty("kill_cycles", kCycles);
  RecordProperty("cycles_leaving_a_temporary", leftovers_seen);
}

}  // namespace
