// Saving the best score on Windows: what replace_file keeps, refuses and
// leaves alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes.h"
#include "os/os.h"

namespace {

namespace fs = std::filesystem;
using testing_fakes::read_file;
using testing_fakes::TempDir;
using testing_fakes::write_file;
using Names = std::vector<std::string>;

// Runs os::replace_file() on real files in a fresh temporary directory, then checks content,
// attributes and the complete directory listing. TempDir has to be created first in each test,
// because the file names and entries() are relative to the current directory. The listing is
// sorted, since directory order is unspecified, and comparing it whole also reveals a leftover
// temporary file.
Names entries() {
  Names names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An empty result means the replacement went through. Only os::Error is turned into text; another
// exception type escapes and gtest reports it as a failure.
std::string error_of(const std::string& bytes) {
  try {
    os::replace_file("saitoku.dat", bytes);
  } catch (const os::Error& e) {
    return e.what();
  }
  return "";
}

TEST(OsWindows, ReplaceFileKeepsAHiddenFileHidden) {
  TempDir dir;
  write_file("saitoku.dat", "1\n");
  ASSERT_TRUE(::SetFileAttributesW(L"saitoku.dat", FILE_ATTRIBUTE_HIDDEN));
  os::replace_file("saitoku.dat", "40000\n");
  EXPECT_EQ(read_file("saitoku.dat"), "40000\n");
  EXPECT_TRUE(::GetFileAttributesW(L"saitoku.dat") & FILE_ATTRIBUTE_HIDDEN);
  // One name exactly: the new content was not left under a second name as well.
  EXPECT_EQ(entries(), Names{"saitoku.dat"});
}

TEST(OsWindows, ReplaceFileRefusesAReadOnlyFileAndLeavesIt) {
  TempDir dir;
  write_file("saitoku.dat", "1\n");
  ASSERT_TRUE(::SetFileAttributesW(L"saitoku.dat", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(error_of("2\n"), "saitoku.dat: cannot replace the file: it is read-only");
  EXPECT_EQ(read_file("saitoku.dat"), "1\n");
  EXPECT_EQ(entries(), Names{"saitoku.dat"});
  ::SetFileAttributesW(L"saitoku.dat", FILE_ATTRIBUTE_NORMAL);
}

TEST(OsWindows, ReplaceFileRefusesADirectory) {
  TempDir dir;
  // The nested directory makes this one non-empty, so its survival can be checked by its contents
  // and not only by its name.
  fs::create_directories("saitoku.dat/inside");
  EXPECT_EQ(error_of("2\n"), "saitoku.dat: is a directory");
  EXPECT_TRUE(fs::is_directory("saitoku.dat/inside"));
  EXPECT_EQ(entries(), Names{"saitoku.dat"});
}

TEST(OsWindows, ReplaceFileLeavesOtherFilesBesideItAlone) {
  TempDir dir;
  write_file("saitoku.dat", "1\n");
  // Where a fixed temporary name would go.
  write_file("saitoku.dat.tmp", "keep\n");
  write_file(".saitoku.dat.tmp", "keep\n");
  os::replace_file("saitoku.dat", "2\n");
  EXPECT_EQ(read_file("saitoku.dat"), "2\n");
  EXPECT_EQ(read_file("saitoku.dat.tmp"), "keep\n");
  EXPECT_EQ(read_file(".saitoku.dat.tmp"), "keep\n");
  // In sorted order '.' comes before 's', and a name comes before a longer one that begins with
  // it.
  EXPECT_EQ(entries(), (Names{".saitoku.dat.tmp", "saitoku.dat", "saitoku.dat.tmp"}));
}

TEST(OsWindows, ReplaceFileFollowsALinkAndReplacesItsTarget) {
  TempDir dir;
  fs::create_directory("data");
  write_file("data/best.dat", "100\n");
  // Wine 8 says yes and makes nothing; Windows wants developer mode or an
  // administrator.
  const bool made = ::CreateSymbolicLinkW(L"saitoku.dat", L"data\\best.dat",
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
                    ::GetFileAttributesW(L"saitoku.dat") != INVALID_FILE_ATTRIBUTES;
  if (!made) GTEST_SKIP() << "this system will not make a symbolic link here";
  os::replace_file("saitoku.dat", "200\n");
  // GetFileAttributesW describes the link itself, not its target, so this flag is lost if an
  // ordinary file takes the link's place.
  EXPECT_TRUE(::GetFileAttributesW(L"saitoku.dat") & FILE_ATTRIBUTE_REPARSE_POINT)
      << "the link was replaced by a file";
  EXPECT_EQ(read_file("data/best.dat"), "200\n");
  EXPECT_EQ(read_file("saitoku.dat"), "200\n");
  EXPECT_EQ(entries(), (Names{"data", "saitoku.dat"}));
  // entries() lists the current directory, so the test steps into data to see that nothing was
  // left beside the link's target, then steps back out before TempDir goes.
  fs::current_path("data");
  EXPECT_EQ(entries(), Names{"best.dat"});
  fs::current_path("..");
}

}  // namespace
