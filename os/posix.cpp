#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "os/os.h"
#include "text/messages.h"

namespace os {
namespace {

// strerror speaks the locale's language: the common causes in the game's
// words instead, any other by its name.
constexpr msg::Cause kCauses[] = {
    {ENOENT, MSG_NOOP("No such file or directory"), "ENOENT"},
    {EACCES, MSG_NOOP("Permission denied"), "EACCES"},
    {EPERM, MSG_NOOP("Operation not permitted"), "EPERM"},
    {EROFS, MSG_NOOP("Read-only file system"), "EROFS"},
    {ENOSPC, MSG_NOOP("No space left on device"), "ENOSPC"},
    {EDQUOT, MSG_NOOP("Disk quota exceeded"), "EDQUOT"},
    {EISDIR, MSG_NOOP("Is a directory"), "EISDIR"},
    {ENOTDIR, MSG_NOOP("Not a directory"), "ENOTDIR"},
    {ENAMETOOLONG, MSG_NOOP("File name too long"), "ENAMETOOLONG"},
    {ELOOP, MSG_NOOP("Too many levels of symbolic links"), "ELOOP"},
    {EMFILE, MSG_NOOP("Too many open files"), "EMFILE"},
    {ENFILE, MSG_NOOP("Too many open files in system"), "ENFILE"},
    {ETXTBSY, MSG_NOOP("Text file busy"), "ETXTBSY"},
    {EBUSY, MSG_NOOP("Device or resource busy"), "EBUSY"},
    {EIO, nullptr, "EIO"},
    {EINVAL, nullptr, "EINVAL"},
    {ENXIO, nullptr, "ENXIO"},
    {ENODEV, nullptr, "ENODEV"},
    {ENOMEM, nullptr, "ENOMEM"},
    {EFBIG, MSG_NOOP("File too large"), "EFBIG"},
    {EOVERFLOW, nullptr, "EOVERFLOW"},
    {EAGAIN, nullptr, "EAGAIN"},
    {EINTR, nullptr, "EINTR"},
    {EBADF, nullptr, "EBADF"},
    {EEXIST, nullptr, "EEXIST"},
    {EXDEV, nullptr, "EXDEV"},
    {ESTALE, nullptr, "ESTALE"},
    {ENOLCK, nullptr, "ENOLCK"},
    {ENOTSUP, nullptr, "ENOTSUP"},
    {ENOSYS, nullptr, "ENOSYS"},
};

std::string cause(int err) { return msg::cause_text(err, kCauses, std::size(kCauses)); }

[[noreturn]] void fail(const std::string& path, const std::string& doing, int err = errno) {
  throw Error(msg::tr("{path}: {doing}: {reason}",
                      {{"path", path}, {"doing", doing}, {"reason", cause(err)}}));
}

constexpr const char* kIsDirectory = MSG_NOOP("is a directory");
constexpr const char* kNotRegular = MSG_NOOP("is not a regular file");

[[noreturn]] void refuse(const std::string& path, const char* why) {
  const std::string text = msg::tr("{path}: {why}", {{"path", path}, {"why", msg::tr(why)}});
  if (why == kIsDirectory) throw IsDirectory(text);
  throw Error(text);
}
constexpr const char* kCannotWrite = MSG_NOOP("cannot write");

// Closes on every path out; close errors that matter are checked by hand.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Place {
  std::string dir;   // "." for a bare name
  std::string base;  // the last component
};

Place split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The temporaries are ".NAME.XXXXXX" beside the file: hidden, and told from
// anything a player would keep there by that exact shape.
std::string temp_prefix(const std::string& base) { return "." + base + "."; }
constexpr std::size_t kTempSuffix = 6;  // mkstemp's XXXXXX

bool is_our_temp(const char* name, const std::string& prefix) {
  const std::size_t n = std::strlen(name);
  if (n != prefix.size() + kTempSuffix || std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
    return false;
  return std::all_of(name + prefix.size(), name + n, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Removes what a save cut short by a crash or a kill left behind: regular
// files of our own temporary shape only, never a link, and never one that a
// save running now still holds locked.
void remove_leftovers(const Place& at) {
  const std::string prefix = temp_prefix(at.base);
  DIR* d = ::opendir(at.dir.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    if (!is_our_temp(e->d_name, prefix)) continue;
    Fd fd(::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {
    }, named{};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the same file under that name?
    if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
      continue;
    ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(d);
}

// The file a save really replaces: a link is followed to its target, so the
// link stays a link.
std::string resolve(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) fail(path, msg::tr("cannot follow the link"));
  std::string target(real);
  std::free(real);
  return target;
}

}  // namespace

std::string program_dir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string() : path.substr(0, slash);
}

std::string read_prefix(const std::string& path, std::size_t limit) {
  // Non-blocking, so a FIFO in the file's place cannot hang the game.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid() && errno == ENOENT) {
    throw NotFound(
        msg::tr("{path}: {doing}: {reason}",
                {{"path", path}, {"doing", msg::tr("cannot open")}, {"reason", cause(ENOENT)}}));
  }
  if (!fd.valid()) fail(path, msg::tr("cannot open"));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(path, msg::tr("cannot read"));
  if (!S_ISREG(st.st_mode)) refuse(path, S_ISDIR(st.st_mode) ? kIsDirectory : kNotRegular);
  // Room for what the file holds now (one byte more to see its end), not
  // for the whole limit: a picture's limit is far above its size.
  std::size_t room = limit;
  if (st.st_size >= 0 && static_cast<unsigned long long>(st.st_size) < limit) {
    room = static_cast<std::size_t>(st.st_size) + 1;
  }
  std::string out(room, '\0');
  std::size_t got = 0;
  while (got < limit) {
    if (got == out.size()) out.resize(std::min(limit, out.size() * 2));
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path, msg::tr("cannot read"));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

void replace_file(const std::string& path, const std::string& bytes) {
  const std::string target = resolve(path);
  const Place at = split(target);
  const std::string where = target == path ? path : path + " (" + target + ")";

  // An existing file must be one we may write: a write-protected file is
  // left alone, not replaced behind the protection's back.
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) fail(where, msg::tr("cannot save"));
  if (exists) {
    if (S_ISDIR(old.st_mode)) refuse(where, kIsDirectory);
    if (!S_ISREG(old.st_mode)) refuse(where, kNotRegular);
    Fd probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!probe.valid()) fail(where, msg::tr("cannot write the file"));
  }

  remove_leftovers(at);

  std::string temp = (at.dir == "/" ? "/" : at.dir + "/") + temp_prefix(at.base) + "XXXXXX";
  // Created exclusively under a new name: never opens a link or a file
  // somebody planted.
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid())
    fail(where, msg::tr("cannot create a temporary file in {dir}", {{"dir", at.dir}}));
  // A save running now keeps its temporary from the clean-up of another.
  ::flock(fd.get(), LOCK_EX | LOCK_NB);

  // Whatever fails, the old file stays as it was and the temporary goes.
  auto undo = [&](const char* doing) {
    const int err = errno;
    fd.reset();
    ::unlink(temp.c_str());
    fail(where, msg::tr(doing), err);
  };

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) undo(kCannotWrite);
    if (n == 0) {
      errno = ENOSPC;
      undo(kCannotWrite);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The replaced file keeps its mode and, where the system lets us, its
  // owner; a new one gets the usual rw-r--r--.
  if (::fchmod(fd.get(), exists ? (old.st_mode & 07777) : 0644) != 0) {
    undo(MSG_NOOP("cannot set the mode"));
  }
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    [[maybe_unused]] const int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
  }
  if (::fsync(fd.get()) != 0) undo(MSG_NOOP("cannot write to disk"));
  if (::close(fd.release()) != 0) undo(kCannotWrite);
  if (::rename(temp.c_str(), target.c_str()) != 0) undo(MSG_NOOP("cannot replace the file"));

  // The rename itself reaches the disk with the directory.
  Fd dir(::open(at.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid() && ::fsync(dir.get()) != 0 && errno != EINVAL) {
    fail(where, msg::tr("saved, but the directory cannot be written to disk"));
  }
}

void show_text(const std::string& text, bool error) {
  std::FILE* to = error ? stderr : stdout;
  std::fputs(text.c_str(), to);
  std::fflush(to);
}

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The waiting child's process group, for the handler.
volatile sig_atomic_t waiting_group = 0;

extern "C" void end_now(int sig) {
  if (waiting_group > 0) ::kill(-static_cast<pid_t>(waiting_group), SIGKILL);
  ::_exit(128 + sig);
}

}  // namespace

void wait_ending_on_signals(const std::function<void()>& wait) {
  struct sigaction now {};
  now.sa_handler = end_now;
  sigemptyset(&now.sa_mask);
  struct sigaction old[std::size(kEndingSignals)];
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], &now, &old[i]);
  }
  // In a group of its own, so that the handler can end it together with
  // whatever it forks in turn (SDL shows its box from a child of its own);
  // and it dies with the program however that ends.
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (::getppid() != parent) ::_exit(1);
    for (const int sig : kEndingSignals) ::signal(sig, SIG_DFL);
    wait();
    ::_exit(0);
  }
  if (child < 0) {
    wait();
  } else {
    // Set on both sides: whichever runs first, the group exists before the
    // handler may need it.
    ::setpgid(child, child);
    waiting_group = child;
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    waiting_group = 0;
  }
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], &old[i], nullptr);
  }
}

std::string language_tag() {
  return msg::tag_from_environment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                   std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string full_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  if (!here) return path;
  std::string full(here);
  std::free(here);
  if (full.back() != '/') full += '/';
  return full + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

// The lock is on the directory that holds the file (the target of a link):
// the file's own inode is replaced by every save, the directory's is not,
// and locking it leaves nothing behind for the player to wonder about.
FileLock::FileLock(const std::string& path) {
  std::string dir;
  try {
    dir = split(resolve(path)).dir;
  } catch (const Error&) {
    return;  // the save will say what is wrong with the link
  }
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return;
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) handle_ = fd.release();
}

FileLock::~FileLock() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));  // closing unlocks
}

}  // namespace os
