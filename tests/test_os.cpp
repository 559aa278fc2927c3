/*
 * Exercises the os layer on real files: reading a limited prefix, replacing a file whole, locking,
 * and working out paths. Nearly every test first makes a temporary directory, then uses names
 * relative to it, so what a save leaves behind can be checked by listing the place. Faults are
 * expected as os::Error, and their texts are searched for the part that tells the player what is
 * wrong. The tests of links, modes, owners and leftovers are built only for POSIX systems.
 */
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fakes.h"
#include "os/os.h"

namespace {

namespace fs = std::filesystem;
using testing_fakes::read_file;
using testing_fakes::write_file;

// Runs f and gives the text of the os::Error it throws, or "" when it throws nothing, so a search
// in the result then fails. It takes a plain function pointer: the lambdas passed in cannot
// capture. Exceptions of other types go through and fail the test.
std::string error_of(void (*f)()) {
  try {
    f();
  } catch (const os::Error& e) {
    return e.what();
  }
  return "";
}

// A limit beyond the end gives the whole file, and an empty file gives "" and no error. The CR LF
// has to come back untouched, on Windows too.
TEST(Os, ReadPrefixGivesAtMostTheLimit) {
  testing_fakes::TempDir dir;
  write_file("f", "12345\r\n678");
  EXPECT_EQ(os::read_prefix("f", 4), "1234");
  EXPECT_EQ(os::read_prefix("f", 100), "12345\r\n678");
  write_file("empty", "");
  EXPECT_EQ(os::read_prefix("empty", 100), "");
}

TEST(Os, ReadPrefixNamesWhatIsWrong) {
  testing_fakes::TempDir dir;
  // POSIX lets a directory be opened for reading, so the failed open alone would not tell this
  // case.
  fs::create_directory("saitoku.dat");
  const std::string dir_error = error_of([] { os::read_prefix("saitoku.dat", 10); });
  EXPECT_NE(dir_error.find("saitoku.dat: is a directory"), std::string::npos) << dir_error;
  const std::string missing = error_of([] { os::read_prefix("nothing.dat", 10); });
  EXPECT_NE(missing.find("nothing.dat: cannot open"), std::string::npos) << missing;
}

TEST(Os, ReplaceFileWritesTheBytesAsTheyAreOverAnExistingFile) {
  testing_fakes::TempDir dir;
  // Longer than what replaces it, 27 bytes against 6, so a write over the old bytes without
  // cutting the file would leave a tail.
  write_file("saitoku.dat", "old content that is longer\n");
  os::replace_file("saitoku.dat", "40000\n");
  EXPECT_EQ(read_file("saitoku.dat"), "40000\n");  // no CR added, nothing of the old left
  os::replace_file("saitoku.dat", "5\n");
  EXPECT_EQ(read_file("saitoku.dat"), "5\n");
  int files = 0;
  // Counting the files finds a leftover whatever its name is.
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

TEST(Os, ReplaceFileInAMissingDirectoryFailsAndSaysWhere) {
  testing_fakes::TempDir dir;
  // The message has to name the file the caller asked for, not merely some temporary name.
  const std::string e = error_of([] { os::replace_file("no/such/dir/saitoku.dat", "1\n"); });
  EXPECT_NE(e.find("no/such/dir/saitoku.dat"), std::string::npos) << e;
}

// Links, modes, owners and locks: a real POSIX file system.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
using testing_fakes::other_entries;
using Names = std::vector<std::string>;

// The permission bits with setuid, setgid and sticky, without the file type. It follows links, and
// gives 0 on failure, which is none of the modes tested here.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Renaming a new file onto the link's own name would turn the link into a plain file and leave 100
// in data/best.dat. The target has to be replaced instead, and neither directory may keep a
// temporary file.
TEST(Os, ReplaceFileFollowsALinkAndReplacesItsTarget) {
  testing_fakes::TempDir dir;
  fs::create_directory("data");
  write_file("data/best.dat", "100\n");
  ASSERT_EQ(::chmod("data/best.dat", 0640), 0);
  fs::create_symlink("data/best.dat", "saitoku.dat");
  os::replace_file("saitoku.dat", "200\n");
  EXPECT_TRUE(fs::is_symlink("saitoku.dat"));
  EXPECT_EQ(fs::read_symlink("saitoku.dat"), "data/best.dat");
  EXPECT_EQ(read_file("data/best.dat"), "200\n");
  EXPECT_EQ(mode_of("data/best.dat"), 0640u);
  EXPECT_EQ(other_entries(".", {"saitoku.dat", "data"}), Names{});
  EXPECT_EQ(other_entries("data", {"best.dat"}), Names{});
}

TEST(Os, ReplaceFileKeepsTheMode) {
  testing_fakes::TempDir dir;
  for (const unsigned mode : {0600u, 0604u, 0640u, 0664u, 0666u}) {
    write_file("saitoku.dat", "1\n");
    // chmod is not subject to the umask, as creating a file is. With a umask of 022 a new file
    // asked for as 0666 would get 0644, so the save has to set the mode itself.
    ASSERT_EQ(::chmod("saitoku.dat", mode), 0);
    os::replace_file("saitoku.dat", "2\n");
    EXPECT_EQ(mode_of("saitoku.dat"), mode) << std::oct << mode;
    EXPECT_EQ(read_file("saitoku.dat"), "2\n");
  }
}

TEST(Os, ReplaceFileKeepsTheOwnerWhenRootSaves) {
  if (!testing_fakes::running_as_root()) GTEST_SKIP() << "only root can give a file away";
  testing_fakes::TempDir dir;
  write_file("saitoku.dat", "1\n");
  // A file newly made by root belongs to root; unless the save hands it back, the owner loses the
  // file.
  ASSERT_EQ(::chown("saitoku.dat", testing_fakes::kNobody, testing_fakes::kNoGroup), 0);
  os::replace_file("saitoku.dat", "2\n");
  struct stat st {};
  ASSERT_EQ(::stat("saitoku.dat", &st), 0);
  EXPECT_EQ(st.st_uid, testing_fakes::kNobody);
  EXPECT_EQ(st.st_gid, testing_fakes::kNoGroup);
}

TEST(Os, ReplaceFileNeverWritesThroughAPlantedLink) {
  testing_fakes::TempDir dir;
  write_file("victim", "precious\n");
  write_file("saitoku.dat", "1\n");
  // Where a fixed temporary name would go, and a link in the shape of ours.
  fs::create_symlink("victim", "saitoku.dat.tmp");
  // "Plant1" has six letters and digits, the ending that the save's own temporary files have.
  // Being a link, it must be neither written through nor cleared away as a leftover.
  fs::create_symlink("victim", ".saitoku.dat.Plant1");
  // A link to nothing: a careless create through it would make a file at its target.
  fs::create_symlink("nowhere", ".saitoku.dat.Plant2");
  os::replace_file("saitoku.dat", "2\n");
  EXPECT_EQ(read_file("saitoku.dat"), "2\n");
  EXPECT_EQ(read_file("victim"), "precious\n");
  EXPECT_TRUE(fs::is_symlink("saitoku.dat.tmp"));
  EXPECT_TRUE(fs::is_symlink(".saitoku.dat.Plant1"));
  EXPECT_TRUE(fs::is_symlink(".saitoku.dat.Plant2"));
}

// What a save does with what an earlier, killed save may have left.
TEST(Os, ReplaceFileRemovesOnlyItsOwnLeftovers) {
  testing_fakes::TempDir dir;
  write_file("saitoku.dat", "1\n");
  write_file("victim", "precious\n");
  // The shape of a leftover: a dot, the file's name, a dot, then exactly six letters or digits.
  const Names removed = {".saitoku.dat.Ab12Cd", ".saitoku.dat.zzzzzz", ".saitoku.dat.000000"};
  for (const auto& n : removed) write_file(n, "4000");
  // Each misses that shape in one way or more: five or seven characters, a hyphen, no leading dot,
  // another file's name, a trailing "~", or the ending "tmp".
  const Names kept_files = {".saitoku.dat.Ab12C", ".saitoku.dat.Ab12Cde", ".saitoku.dat.Ab-2Cd",
                            "saitoku.dat.Ab12Cd", ".other.dat.Ab12Cd",    ".saitoku.dat.Ab12Cd~",
                            "saitoku.dat.tmp",    ".saitoku.dat.tmp"};
  for (const auto& n : kept_files) write_file(n, "keep");
  // This and the link below have the right shape of name but are not regular files, so they stay.
  fs::create_directory(".saitoku.dat.Dir123");
  fs::create_symlink("victim", ".saitoku.dat.Lnk123");
  // One a save running now still holds.
  write_file(".saitoku.dat.Busy12", "busy");
  // A flock belongs to the open file, not to the process, so the save meets this lock although the
  // same process holds it. The descriptor must stay open until the save is over.
  const int busy = ::open(".saitoku.dat.Busy12", O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  os::replace_file("saitoku.dat", "2\n");
  ::close(busy);

  // symlink_status looks at the entry itself; a plain exists would follow a link.
  for (const auto& n : removed) EXPECT_FALSE(fs::exists(fs::symlink_status(n))) << n;
  for (const auto& n : kept_files) EXPECT_EQ(read_file(n), "keep") << n;
  EXPECT_TRUE(fs::is_directory(".saitoku.dat.Dir123"));
  EXPECT_TRUE(fs::is_symlink(".saitoku.dat.Lnk123"));
  EXPECT_EQ(read_file("victim"), "precious\n");
  EXPECT_EQ(read_file(".saitoku.dat.Busy12"), "busy");
  EXPECT_EQ(read_file("saitoku.dat"), "2\n");
}

// Things in the file's place that a save must not replace.
TEST(Os, ReplaceFileRefusesWhatIsNotAFile) {
  testing_fakes::TempDir dir;
  // The inner directory shows that the refusal left the contents alone.
  fs::create_directories("saitoku.dat/inside");
  const std::string e = error_of([] { os::replace_file("saitoku.dat", "1\n"); });
  EXPECT_NE(e.find("saitoku.dat: is a directory"), std::string::npos) << e;
  EXPECT_TRUE(fs::is_directory("saitoku.dat/inside"));
  fs::remove_all("saitoku.dat");

  // Since a save follows links, it is the kind of the target that counts, here a device.
  fs::create_symlink("/dev/null", "saitoku.dat");
  const std::string dev = error_of([] { os::replace_file("saitoku.dat", "1\n"); });
  EXPECT_NE(dev.find("is not a regular file"), std::string::npos) << dev;
  EXPECT_TRUE(fs::is_symlink("saitoku.dat"));
  EXPECT_EQ(other_entries(".", {"saitoku.dat"}), Names{});
}
#endif

// What a message shows for a file: where it is, from the root.
TEST(Os, FullPathJoinsARelativePathToTheWorkingDirectory) {
  testing_fakes::TempDir dir;
  const fs::path here = fs::current_path();
  EXPECT_EQ(os::full_path("saitoku.dat"), (here / "saitoku.dat").string());
  // make_preferred turns the slashes into the system's own separators, which matters on Windows.
  EXPECT_EQ(os::full_path("data/best.dat"), (here / "data" / "best.dat").make_preferred().string());
  const std::string elsewhere = (here / "elsewhere.dat").string();
  EXPECT_EQ(os::full_path(elsewhere), elsewhere);
  // Named even when nothing has that name.
  EXPECT_FALSE(fs::exists("saitoku.dat"));
}

TEST(Os, ReadPrefixTellsAMissingFileFromOtherFaults) {
  testing_fakes::TempDir dir;
  EXPECT_THROW(os::read_prefix("nothing.dat", 10), os::NotFound);
  fs::create_directory("saitoku.dat");
  // NotFound is a kind of Error, as the missing file caught by error_of shows, so its handler has
  // to stand first. The empty last handler is the way the test passes.
  try {
    os::read_prefix("saitoku.dat", 10);
    FAIL() << "a directory was read";
  } catch (const os::NotFound&) {
    FAIL() << "a directory is not a missing file";
  } catch (const os::Error&) {
  }
}

// A lock on a file that is missing, then replaced: the file is saved as
// usual, and the lock can be had again once the first is gone.
TEST(Os, FileLockHoldsForAMissingFileAndOutlivesItsReplacement) {
  testing_fakes::TempDir dir;
  {
    // The lock is taken before the file exists, and the save inside this block puts a new file
    // under the name. The end of the block lets the lock go before the second one is asked for.
    const os::FileLock lock("saitoku.dat");
    EXPECT_TRUE(lock.held());
    os::replace_file("saitoku.dat", "1\n");
  }
  const os::FileLock again("saitoku.dat");
  EXPECT_TRUE(again.held());
  EXPECT_EQ(read_file("saitoku.dat"), "1\n");
}

TEST(Os, ProgramDirHoldsTheRunningTest) {
  const fs::path dir = os::program_dir();
  EXPECT_TRUE(fs::exists(dir / "unit_tests") || fs::exists(dir / "unit_tests.exe") ||
              fs::exists(dir / "unit_tests.js"))
      << dir;
  // No separator at the end: whoever appends a file name has to add one.
  EXPECT_NE(os::program_dir().back(), os::kDirSeparator);
}

}  // namespace
