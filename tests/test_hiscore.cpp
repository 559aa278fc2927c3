#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include "fakes.h"
#include "game/hiscore.h"
#include "os/os.h"

namespace {

namespace fs = std::filesystem;
using game::HiscoreError;
using testing_fakes::read_file;
using testing_fakes::TempDir;
using testing_fakes::write_file;

// How a player saves a file as plain text.
#ifdef _WIN32
#define PLAIN_TEXT "in Notepad: Save As, Encoding UTF-8 or ANSI"
#else
#define PLAIN_TEXT "UTF-8 or ASCII"
#endif

// Long runs of one byte, written around the content when the case runs.
struct Fill {
  std::size_t count = 0;
  char byte = ' ';
  bool after = false;  // after the content, not before it
};

struct ReadCase {
  const char* name;
  std::string content;
  bool ok;
  game::Score value;
  const char* error;  // part of the message when !ok
  Fill fill = {};
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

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
    {"leading_zeros", "007\n", true, 7, ""},
    {"largest", "2147483647\n", true, 2147483647, ""},
    {"plus_sign", "+8\n", true, 8, ""},
    {"plus_zero", "+0\n", true, 0, ""},
    // Zero written with a minus is still zero.
    {"minus_zero", "-0\n", true, 0, ""},
    {"minus_zeros", "-000\n", true, 0, ""},
    {"negative", "-5\n", false, 0, "\"-5\" is below 0"},
    {"negative_large", "-2147483648\n", false, 0, "is below 0"},
    {"negative_far_too_large", "-99999999999999999999\n", false, 0, "is below 0"},
    {"two_signs", "+-8\n", false, 0, "\"+-8\" is not a whole number"},
    {"minus_twice", "--5\n", false, 0, "not a whole number"},
    {"sign_alone", "-\n", false, 0, "\"-\" is not a whole number"},
    {"empty", "", false, 0, "holds no number"},
    {"only_blanks", "  \r\n\n", false, 0, "holds no number"},
    {"not_a_number", "abc\n", false, 0, "\"abc\" is not a whole number"},
    {"decimal_point", "12.5\n", false, 0, "not a whole number"},
    {"digits_then_letters", "12ab\n", false, 0, "not a whole number"},
    {"too_large", "2147483648\n", false, 0, "\"2147483648\" is too large"},
    {"far_too_large", "99999999999999999999\n", false, 0, "too large"},
    // Bad bytes are quoted escaped, and a NUL does not cut the message short.
    {"nul_in_item", bytes("12\0ab\n", 6), false, 0, "\"12\\x00ab\" is not a whole number"},
    {"nul_first", bytes("\0\0\0", 3), false, 0, "\"\\x00\\x00\\x00\" is not"},
    {"control_bytes", "1\x1b[2J\x7f\n", false, 0, "\"1\\x1B[2J\\x7F\" is not"},
    {"not_utf8", "1\xff\xfe\n", false, 0, "\"1\\xFF\\xFE\" is not"},
    {"cut_utf8", "1\xe3\x81\n", false, 0, "\"1\\xE3\\x81\" is not"},
    {"quote_and_backslash", "a\"b\\c\n", false, 0, "\"a\\\"b\\\\c\" is not"},
    // Whole UTF-8 characters are shown as they are.
    {"full_width_digits", "\xef\xbc\x91\xef\xbc\x92\n", false, 0,
     "\"\xef\xbc\x91\xef\xbc\x92\" is not a whole number"},
    // C1 controls, in UTF-8 and as raw bytes, are escaped too; a no-break
    // space is a character like any other.
    {"c1_controls_in_utf8",
     "1\xc2\x85\xc2\x9b"
     "2J\n",
     false, 0,
     "\"1\\xC2\\x85\\xC2\\x9B"
     "2J\" is not"},
    {"c1_controls_raw",
     "1\x85\x9b"
     "2J\n",
     false, 0,
     "\"1\\x85\\x9B"
     "2J\" is not"},
    {"c1_bounds", "\xc2\x80\xc2\x9f\xc2\xa0\n", false, 0,
     "\"\\xC2\\x80\\xC2\\x9F\xc2\xa0\" is not"},
    // Notepad's "UTF-8 with BOM": the mark is nothing.
    {"utf8_bom",
     "\xef\xbb\xbf"
     "0\r\n",
     true, 0, ""},
    {"utf8_bom_then_blanks", "\xef\xbb\xbf  4500\n", true, 4500, ""},
    {"utf8_bom_alone", "\xef\xbb\xbf", false, 0, "holds no number"},
    {"utf8_bom_twice",
     "\xef\xbb\xbf\xef\xbb\xbf"
     "1\n",
     false, 0,
     "\"\xef\xbb\xbf"
     "1\" is not"},
    // Notepad's "Unicode" and "Unicode big endian" and Windows PowerShell's
    // `>`: with their mark, the digits they hold.
    {"utf16le_bom",
     bytes("\xff\xfe"
           "4\0"
           "0\0"
           "\r\0\n\0",
           10),
     true, 40, ""},
    {"utf16be_bom",
     bytes("\xfe\xff\0"
           "4\0"
           "0\0\n",
           8),
     true, 40, ""},
    {"utf16le_bom_blanks_and_more_lines",
     bytes("\xff\xfe \0"
           "1\0"
           "2\0"
           "3\0"
           "4\0"
           "5\0\r\0\n\0x\0",
           20),
     true, 12345, ""},
    {"utf16le_bom_no_newline",
     bytes("\xff\xfe"
           "7\0",
           4),
     true, 7, ""},
    {"utf16le_bom_alone", "\xff\xfe", false, 0, "holds no number"},
    {"utf16le_bom_odd_byte",
     bytes("\xff\xfe"
           "9",
           3),
     false, 0, "\"\xEF\xBF\xBD\" is not"},
    {"utf16le_bom_word",
     bytes("\xff\xfe"
           "a\0"
           "b\0\n\0",
           8),
     false, 0, "\"ab\" is not a whole number"},
    // A character beyond the BMP, as a pair, and half a pair alone.
    {"utf16le_bom_pair",
     bytes("\xff\xfe"
           "1\0"
           "\x3d\xd8\x00\xde\n\0",
           10),
     false, 0, "\"1\xf0\x9f\x98\x80\" is not"},
    {"utf16le_bom_half_pair",
     bytes("\xff\xfe"
           "1\0\x3d\xd8\n\0",
           8),
     false, 0, "\"1\xEF\xBF\xBD\" is not"},
    {"utf16be_bom_negative",
     bytes("\xfe\xff\0-\0"
           "5",
           6),
     false, 0, "\"-5\" is below 0"},
    // Without it: how to save it so the game reads it.
    {"utf16le_unmarked",
     bytes("4\0"
           "0\0"
           "0\0"
           "\n\0",
           8),
     false, 0,
     "the file is UTF-16 (little-endian) text without a byte-order mark, which the game "
     "cannot read; save it as plain text (" PLAIN_TEXT ")"},
    {"utf16be_unmarked",
     bytes("\0"
           "7\0\n",
           4),
     false, 0, "the file is UTF-16 (big-endian) text without a byte-order mark"},
    // At most 40 characters of a long item, and its size.
    {"long_item", std::string(100, 'x') + "\n", false, 0,
     "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" (100 bytes) is not a whole number"},
    {"long_utf8_item",
     [] {
       std::string s;
       for (int i = 0; i < 50; ++i) s += "\xe3\x81\x82";  // あ
       return s + "\n";
     }(),
     false, 0,
     "\"ああああああああああああああああああああああああああああああああああああああああ...\" (150 "
     "bytes)"},
    // Only the first 4 KB are read: an item they cut is not taken for a
    // smaller number.
    {"number_cut_by_the_read_limit",
     "12345\n",
     false,
     0,
     "\"1234\" does not end within the first 4097 bytes",
     {4093, ' '}},
    {"number_just_inside_the_read_limit", "12345\n", true, 12345, "", {4090, ' '}},
    {"blanks_past_the_read_limit",
     "1\n",
     false,
     0,
     "no number in the first 4097 bytes",
     {5000, ' '}},
    {"ten_megabyte_item",
     "",
     false,
     0,
     "the first item \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" does not end within the "
     "first 4097 bytes",
     {10 << 20, 'x'}},
    {"ten_megabyte_number", "", false, 0, "does not end within", {10 << 20, '9'}},
    {"ten_megabytes_after_the_number", "250\n", true, 250, "", {10 << 20, 'x', true}},
};

class ReadHiscore : public ::testing::TestWithParam<ReadCase> {};

// What a player can do about a bad file, at the end of each message.
const std::string kStartAgain = ". To start again from 0, delete it or write 0 in it";

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The file as a message must name it: in full, from the root.
std::string full_name(const char* name = "saitoku.dat") {
  return (fs::current_path() / name).string();
}

TEST_P(ReadHiscore, TakesTheFirstItemOrNamesTheFault) {
  TempDir dir;
  const ReadCase& c = GetParam();
  const std::string fill(c.fill.count, c.fill.byte);
  write_file("saitoku.dat", c.fill.after ? c.content + fill : fill + c.content);
  if (c.ok) {
    EXPECT_EQ(game::read_hiscore(), c.value);
  } else {
    try {
      game::read_hiscore();
      FAIL() << "no error for " << c.name;
    } catch (const HiscoreError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(full_name() + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.error), std::string::npos) << what;
      EXPECT_TRUE(ends_with(what, kStartAgain)) << what;
      // Short, and whole as a C string: a message box shows it to the end.
      EXPECT_LT(what.size() - full_name().size() - kStartAgain.size(), 200u) << what;
      EXPECT_EQ(std::strlen(e.what()), what.size());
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
    EXPECT_EQ(std::string(e.what()).rfind(full_name() + ": cannot open: ", 0), 0u) << e.what();
    EXPECT_TRUE(ends_with(e.what(), ". To start from 0, make it with 0 in it")) << e.what();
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

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// Things that are not a file in saitoku.dat's place: each an error, none
// read without end or waited on.
struct PlaceCase {
  const char* name;
  void (*stage)();
  const char* error;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

const PlaceCase kPlaceCases[] = {
    {"directory", [] { fs::create_directory("saitoku.dat"); },
     "/saitoku.dat: is a directory. It must be a file: to start again from 0, move or rename "
     "that folder and make a file of that name with 0 in it"},
    {"fifo", [] { ASSERT_EQ(::mkfifo("saitoku.dat", 0644), 0); },
     "/saitoku.dat: is not a regular file. To start again from 0, delete it or write 0 in it"},
    {"link_to_dev_zero", [] { fs::create_symlink("/dev/zero", "saitoku.dat"); },
     "/saitoku.dat: is not a regular file. To start again"},
    {"dangling_link", [] { fs::create_symlink("nowhere.dat", "saitoku.dat"); },
     "/saitoku.dat: cannot open: No such file or directory. To start from 0, make it with 0 in "
     "it"},
};

class ReadHiscorePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ReadHiscorePlace, IsAnErrorNamingTheFileAndTheCause) {
  TempDir dir;
  GetParam().stage();
  try {
    game::read_hiscore();
    FAIL() << "no error";
  } catch (const HiscoreError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(fs::current_path().string() + GetParam().error, 0), 0u)
        << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Places, ReadHiscorePlace, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

TEST(Hiscore, SaveReplacesTheWholeFileAndReadsBack) {
  TempDir dir;
  write_file("saitoku.dat", "100\n200\nold stuff\n");
  game::save_hiscore(45000);
  EXPECT_EQ(read_file("saitoku.dat"), "45000\n");
  EXPECT_EQ(game::read_hiscore(), 45000);
#ifdef _WIN32
  // The saves' lock, hidden, kept for the next save.
  EXPECT_EQ(testing_fakes::other_entries(dir.path(), {"saitoku.dat"}),
            std::vector<std::string>{".saitoku.dat.lock"});
#else
  EXPECT_EQ(testing_fakes::other_entries(dir.path(), {"saitoku.dat"}), std::vector<std::string>{});
#endif
}

TEST(Hiscore, SaveCreatesAMissingFile) {
  TempDir dir;
  game::save_hiscore(7);
  EXPECT_EQ(read_file("saitoku.dat"), "7\n");
}

// Where the game makes its first file itself (Windows): 0 where there is
// none, and whatever is there, good or bad, is left byte for byte.
TEST(Hiscore, CreateMakesAMissingFileHolding0) {
  TempDir dir;
  EXPECT_TRUE(game::create_hiscore());
  EXPECT_EQ(read_file("saitoku.dat"), "0\n");
  EXPECT_EQ(game::read_hiscore(), 0);
}

TEST(Hiscore, CreateNeverTouchesWhatIsThere) {
  const std::string kept[] = {"12345\n", "", "abc",
                              std::string("\xff\xfe"
                                          "9\0",
                                          4),
                              "\xef\xbb\xbf"
                              "0\r\n"};
  for (const std::string& before : kept) {
    TempDir dir;
    write_file("saitoku.dat", before);
    EXPECT_FALSE(game::create_hiscore());
    EXPECT_EQ(read_file("saitoku.dat"), before);
  }
  TempDir dir;
  fs::create_directory("saitoku.dat");
  EXPECT_FALSE(game::create_hiscore());
  EXPECT_TRUE(fs::is_directory("saitoku.dat"));
}

// At the save the file is read again: another copy of the game may have
// saved a better score since this one read it at its round's start.
struct SaveCase {
  const char* name;
  const char* before;  // nullptr: no file
  game::Score score;
  bool saved;
  const char* after;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const SaveCase kSaveCases[] = {
    {"beats_the_file", "30000\n", 40000, true, "40000\n"},
    {"file_holds_more", "76000\n", 40000, false, "76000\n"},
    {"file_holds_as_much", "40000\n", 40000, false, "40000\n"},
    {"file_holds_more_with_other_lines", "76000\nnotes\n", 40000, false, "76000\nnotes\n"},
    {"file_with_a_bom_holds_more",
     "\xef\xbb\xbf"
     "50000\r\n",
     40000, false,
     "\xef\xbb\xbf"
     "50000\r\n"},
    {"file_with_a_bom_holds_less",
     "\xef\xbb\xbf"
     "0\r\n",
     40000, true, "40000\n"},
    // Missing or spoilt at the save: written, as always.
    {"no_file", nullptr, 40000, true, "40000\n"},
    {"empty_file", "", 40000, true, "40000\n"},
    {"not_a_number", "abc\n", 40000, true, "40000\n"},
    {"utf16",
     "\xff\xfe"
     "9",
     40000, true, "40000\n"},
    {"too_large", "99999999999\n", 40000, true, "40000\n"},
};

class SaveHiscore : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveHiscore, WritesOnlyWhatBeatsTheFileAsItIsNow) {
  TempDir dir;
  const SaveCase& c = GetParam();
  if (c.before) write_file("saitoku.dat", c.before);
  EXPECT_EQ(game::save_hiscore(c.score), c.saved);
  EXPECT_EQ(read_file("saitoku.dat"), c.after);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveHiscore, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef __EMSCRIPTEN__
// A save that another save holds up: it waits, and then compares with what
// that one wrote. (The browser's tests run without threads.)
TEST(Hiscore, SaveWaitsForAnotherSaveAndComparesWithItsNumber) {
  TempDir dir;
  write_file("saitoku.dat", "0\n");
  std::optional<os::FileLock> other(std::in_place, "saitoku.dat");
  ASSERT_TRUE(other->held());
  std::atomic<int> saved{-1};
  std::thread late([&] { saved = game::save_hiscore(40000); });
  // Time enough for an unlocked save to have written.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(read_file("saitoku.dat"), "0\n") << "the save did not wait";
  EXPECT_EQ(saved, -1);
  os::replace_file("saitoku.dat", "76000\n");
  other.reset();
  late.join();
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(read_file("saitoku.dat"), "76000\n");
}
#endif

TEST(Hiscore, FailedSaveKeepsTheOldBestAndReports) {
  if (!testing_fakes::can_stage_a_failed_save()) GTEST_SKIP() << "needs POSIX permissions";
#ifndef _WIN32
  TempDir dir;
  write_file("saitoku.dat", "1234\n");
  // A disk that fills after 3 bytes: the file size limit, which binds root
  // too, makes the write itself come up short.
  const auto r = testing_fakes::in_child([] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{3, 3};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("no limit");
    game::save_hiscore(99999);
    return std::string("saved");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(
      r.said.rfind("threw: cannot save the high score: " + full_name() + ": cannot write: ", 0), 0u)
      << r.said;
  EXPECT_TRUE(ends_with(r.said,
                        ". The new best is not saved: see that the disk has room and the file and "
                        "its folder may be written"))
      << r.said;
  EXPECT_EQ(read_file("saitoku.dat"), "1234\n");
  EXPECT_EQ(game::read_hiscore(), 1234);
  EXPECT_EQ(testing_fakes::other_entries(dir.path(), {"saitoku.dat"}), std::vector<std::string>{});
#endif
}

}  // namespace
