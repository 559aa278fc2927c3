#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.h"
#include "game/hiscore.h"

namespace {

using game::HiscoreError;
using testing_fakes::read_file;
using testing_fakes::TempDir;
using testing_fakes::write_file;

struct ReadCase {
  const char* name;
  const char* content;
  bool ok;
  game::Score value;
  const char* error;  // part of the message when !ok
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReadCases[] = {
    {"plain", "1234\n", true, 1234, ""},
    {"zero", "0\n", true, 0, ""},
    {"no_line_end", "77", true, 77, ""},
    {"blanks_around", "  \t 5600  \n", true, 5600, ""},
    {"crlf", "42\r\n", true, 42, ""},
    {"more_lines", "300\n999\nabc\n", true, 300, ""},
    {"more_items", "300,400\n", true, 300, ""},
    {"item_then_words", "300 points\n", true, 300, ""},
    {"leading_blank_line", "\n 12\n", true, 12, ""},
    {"largest", "2147483647\n", true, 2147483647, ""},
    {"negative", "-5\n", true, -5, ""},
    {"plus_sign", "+8\n", true, 8, ""},
    {"two_signs", "+-8\n", false, 0, "not a whole number"},
    {"empty", "", false, 0, "holds no number"},
    {"only_blanks", "  \r\n\n", false, 0, "holds no number"},
    {"not_a_number", "abc\n", false, 0, "not a whole number"},
    {"decimal_point", "12.5\n", false, 0, "not a whole number"},
    {"digits_then_letters", "12ab\n", false, 0, "not a whole number"},
    {"too_large", "2147483648\n", false, 0, "too large"},
    {"far_too_large", "99999999999999999999\n", false, 0, "too large"},
};

class ReadHiscore : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadHiscore, TakesTheFirstItemOrNamesTheFault) {
  TempDir dir;
  const ReadCase& c = GetParam();
  write_file("saitoku.dat", c.content);
  if (c.ok) {
    EXPECT_EQ(game::read_hiscore(), c.value);
  } else {
    try {
      game::read_hiscore();
      FAIL() << "no error for \"" << c.content << "\"";
    } catch (const HiscoreError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("saitoku.dat"), std::string::npos) << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Contents, ReadHiscore, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hiscore, MissingFileIsAnErrorNamingTheFile) {
  TempDir dir;
  try {
    game::read_hiscore();
    FAIL();
  } catch (const HiscoreError& e) {
    EXPECT_NE(std::string(e.what()).find("saitoku.dat"), std::string::npos);
    // The system's own words for the cause.
#ifdef _WIN32
    const std::string what = e.what();
    const auto at = what.find("cannot open: ");
    ASSERT_NE(at, std::string::npos) << what;
    EXPECT_GT(what.size(), at + 16) << what;  // Windows and Wine word it differently
#else
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
#endif
  }
}

TEST(Hiscore, SaveReplacesTheWholeFileAndReadsBack) {
  TempDir dir;
  write_file("saitoku.dat", "100\n200\nold stuff\n");
  game::save_hiscore(45000);
  EXPECT_EQ(read_file("saitoku.dat"), "45000\n");
  EXPECT_EQ(game::read_hiscore(), 45000);
  EXPECT_FALSE(std::filesystem::exists("saitoku.dat.tmp"));
}

TEST(Hiscore, SaveCreatesAMissingFile) {
  TempDir dir;
  game::save_hiscore(7);
  EXPECT_EQ(read_file("saitoku.dat"), "7\n");
}

TEST(Hiscore, FailedSaveKeepsTheOldBestAndReports) {
  if (!testing_fakes::can_stage_a_failed_save()) GTEST_SKIP() << "needs POSIX permissions";
  if (testing_fakes::running_as_root()) {
    // root writes through permissions; a full file system stands in.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  }
  TempDir dir;
  write_file("saitoku.dat", "1234\n");
  if (testing_fakes::running_as_root()) {
    // A file system with no room: make the temporary file /dev/full.
    std::filesystem::create_symlink("/dev/full", "saitoku.dat.tmp");
  } else {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
  }
  try {
    game::save_hiscore(99999);
    FAIL() << "the save reported success";
  } catch (const HiscoreError& e) {
    EXPECT_NE(std::string(e.what()).find("saitoku.dat"), std::string::npos);
  }
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(read_file("saitoku.dat"), "1234\n");
  EXPECT_EQ(game::read_hiscore(), 1234);
}

}  // namespace
