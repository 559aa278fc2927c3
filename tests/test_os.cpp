#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.h"
#include "os/os.h"

namespace {

namespace fs = std::filesystem;
using testing_fakes::read_file;
using testing_fakes::write_file;

std::string error_of(void (*f)()) {
  try {
    f();
  } catch (const os::Error& e) {
    return e.what();
  }
  return "";
}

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
  fs::create_directory("saitoku.dat");
  const std::string dir_error = error_of([] { os::read_prefix("saitoku.dat", 10); });
  EXPECT_NE(dir_error.find("saitoku.dat: is a directory"), std::string::npos) << dir_error;
  const std::string missing = error_of([] { os::read_prefix("nothing.dat", 10); });
  EXPECT_NE(missing.find("nothing.dat: cannot open"), std::string::npos) << missing;
}

TEST(Os, ReplaceFileWritesTheBytesAsTheyAreOverAnExistingFile) {
  testing_fakes::TempDir dir;
  write_file("saitoku.dat", "old content that is longer\n");
  os::replace_file("saitoku.dat", "40000\n");
  EXPECT_EQ(read_file("saitoku.dat"), "40000\n");  // no CR added, nothing of the old left
  os::replace_file("saitoku.dat", "5\n");
  EXPECT_EQ(read_file("saitoku.dat"), "5\n");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

TEST(Os, ReplaceFileInAMissingDirectoryFailsAndSaysWhere) {
  testing_fakes::TempDir dir;
  const std::string e = error_of([] { os::replace_file("no/such/dir/saitoku.dat", "1\n"); });
  EXPECT_NE(e.find("no/such/dir/saitoku.dat"), std::string::npos) << e;
}

TEST(Os, ProgramDirHoldsTheRunningTest) {
  const fs::path dir = os::program_dir();
  EXPECT_TRUE(fs::exists(dir / "unit_tests") || fs::exists(dir / "unit_tests.exe") ||
              fs::exists(dir / "unit_tests.js"))
      << dir;
  EXPECT_NE(os::program_dir().back(), os::kDirSeparator);
}

}  // namespace
