// The player's language: which catalogue a system's tag picks, the texts
// in it, and whole messages in Japanese and English.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "game/hiscore.h"
#include "os/os.h"
#include "text/catalogue.h"
#include "text/messages.h"
#include "ui/options.h"

namespace {

// Every test leaves the game in English, as it starts.
class Messages : public ::testing::Test {
 protected:
  // The chosen language is shared state that outlives a test, so a test that left Japanese on
  // would change the messages later tests compare. gtest runs TearDown after a failed ASSERT too,
  // so the reset holds even when a test stops early.
  void TearDown() override { msg::set_language(""); }
};

TEST_F(Messages, TagsPickTheirLanguage) {
  struct Case {
    const char* tag;
    const char* language;
  };
  // The part before "_", "-" or "@" must equal the language code, in either case: "JA_JP" picks
  // "ja", while "jav_ID" merely starts with it and "j" is too short. An empty result means the
  // built-in English texts.
  const Case cases[] = {
      {"ja_JP.UTF-8", "ja"}, {"ja_JP.eucJP", "ja"}, {"ja-JP", "ja"},
      {"ja", "ja"},          {"JA_JP", "ja"},       {"ja@latin", "ja"},
      {"en_US.UTF-8", ""},   {"en-US", ""},         {"C", ""},
      {"C.UTF-8", ""},       {"POSIX", ""},         {"", ""},
      {"jav_ID", ""},        {"fr_FR.UTF-8", ""},   {"j", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(msg::catalogue_for(c.tag), c.language) << c.tag;
  }
}

TEST_F(Messages, EnvironmentAsGettextReadsIt) {
  struct Case {
    const char *language, *lc_all, *lc_messages, *lang, *tag;
  };
  // A null is an unset variable, and an empty one counts the same: LC_ALL "" falls through to
  // LC_MESSAGES, then LANG. In the LANGUAGE list, entries with no texts here and empty entries are
  // passed over, so "fr::en:ja" gives "en", and "fr:de" falls back to the locale. With no locale
  // set at all, LANGUAGE is ignored, but "C.UTF-8" does not switch it off as plain "C" does.
  const Case cases[] = {
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"},
      {nullptr, "", "ja_JP.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8"},
      {nullptr, "", "", "ja_JP.UTF-8", "ja_JP.UTF-8"},
      {nullptr, "C", "ja_JP.UTF-8", "ja_JP.UTF-8", "C"},
      {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", "en_GB.UTF-8"},
      {nullptr, nullptr, nullptr, nullptr, ""},
      // LANGUAGE, a list, comes first unless the locale is C.
      {"ja", nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"ja_JP", "en_US.UTF-8", nullptr, nullptr, "ja_JP"},
      {"fr:de:ja:en", nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"fr::en:ja", nullptr, nullptr, "ja_JP.UTF-8", "en"},
      {"en_GB:ja", nullptr, "ja_JP.UTF-8", nullptr, "en_GB"},
      {"fr:de", nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8"},
      {"", nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8"},
      {"ja", nullptr, nullptr, "C", "C"},
      {"ja", "POSIX", nullptr, "en_US.UTF-8", "POSIX"},
      {"ja", nullptr, nullptr, nullptr, ""},
      {"ja", nullptr, nullptr, "C.UTF-8", "ja"},
      {"C:ja", nullptr, nullptr, "ja_JP.UTF-8", "C"},
  };
  for (const Case& c : cases) {
    // On failure "-" marks an unset variable, to tell it from an empty one, which prints as
    // nothing.
    EXPECT_EQ(msg::tag_from_environment(c.language, c.lc_all, c.lc_messages, c.lang), c.tag)
        << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
        << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST_F(Messages, TextsInEachLanguage) {
  struct Case {
    const char* msgid;
    const char* ja;
  };
  const Case cases[] = {
      {"Quarnel: error", "Quarnel: エラー"},
      {"Permission denied", "アクセスが許可されていません"},
      {"{error}. {hint}", "{error}。{hint}"},
      {"not a text the catalogue has", "not a text the catalogue has"},
  };
  for (const Case& c : cases) {
    // tr_in takes the language as an argument and leaves the chosen one alone, which is why tr
    // still answers in English below. A text the catalogue lacks comes back unchanged.
    EXPECT_EQ(msg::tr_in("ja", c.msgid), c.ja);
    EXPECT_EQ(msg::tr_in("", c.msgid), c.msgid);
    EXPECT_EQ(msg::tr(c.msgid), c.msgid) << "English until a language is chosen";
  }
  msg::set_language("ja_JP.UTF-8");
  // language() gives the catalogue's code, not the tag that was passed in.
  EXPECT_EQ(msg::language(), "ja");
  EXPECT_EQ(msg::tr("Quarnel: error"), "Quarnel: エラー");
  msg::set_language("en_US.UTF-8");
  EXPECT_EQ(msg::language(), "");
  EXPECT_EQ(msg::tr("Quarnel: error"), "Quarnel: error");
}

TEST_F(Messages, PlaceholdersFilledOnce) {
  // The values themselves contain placeholders. Filling one name after another would expand the
  // "{item}" inside the path; a single pass over the text leaves it as it is.
  EXPECT_EQ(msg::tr_in("ja", "{path}: {item} is not a whole number",
                       {{"path", "/a/{item}"}, {"item", "\"{path}\""}}),
            "/a/{item}: \"{path}\" は整数ではありません");
  // A placeholder with no value given stays in the text.
  EXPECT_EQ(msg::tr_in("", "{path}: {item} is not a whole number", {{"path", "/p"}}),
            "/p: {item} is not a whole number");
  // Names are listed in order with repeats kept, and an unclosed brace adds nothing. The catalogue
  // check below relies on the repeats.
  EXPECT_EQ(msg::placeholders("{a} x {b}: {a}"), "{a}{b}{a}");
  EXPECT_EQ(msg::placeholders("no {"), "");
}

// The build's table holds only translations that keep the English text's
// placeholders, sorted as the lookup needs.
TEST_F(Messages, CatalogueTablesAreSound) {
  // Without this and the count check below, an empty table would pass with nothing compared.
  ASSERT_GE(msg::catalogue::kLanguageCount, 1u);
  for (std::size_t l = 0; l < msg::catalogue::kLanguageCount; ++l) {
    const msg::catalogue::Language& lang = msg::catalogue::kLanguages[l];
    ASSERT_GT(lang.count, 0u) << lang.code;
    for (std::size_t i = 0; i < lang.count; ++i) {
      const msg::catalogue::Entry& e = lang.entries[i];
      std::string want = msg::placeholders(e.id), got = msg::placeholders(e.text);
      // A translation may put its placeholders in another order, so the characters are sorted
      // first: "{a}{b}" and "{b}{a}" both become "ab{{}}". A dropped or doubled placeholder still
      // shows.
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << lang.code << ": " << e.id;
      if (i > 0) {
        // Strictly less, so a repeated id fails as well as a misplaced one. The strings are built
        // because comparing the char pointers would compare addresses.
        EXPECT_LT(std::string(lang.entries[i - 1].id), std::string(e.id));
      }
    }
  }
}

TEST_F(Messages, HiscoreFaultsInJapanese) {
  msg::set_language("ja_JP.UTF-8");
  struct Case {
    std::string text;
    const char* message;
  };
  // The length is passed for texts holding NULs: without it "1\0" "2\0" would end at the first NUL
  // and be read as the number 1.
  const Case cases[] = {
      {"abc", "/d/saitoku.dat: \"abc\" は整数ではありません"},
      {"-5", "/d/saitoku.dat: \"-5\" は 0 より小さい数です。最高得点は 0 以上の整数です"},
      {"99999999999", "/d/saitoku.dat: 数 \"99999999999\" が大きすぎます"},
      {" \r\n", "/d/saitoku.dat: ファイルに数が書かれていません"},
      {std::string("\xFF\xFE"
                   "a\0",
                   4),
       "/d/saitoku.dat: \"a\" は整数ではありません"},
      {std::string("1\0"
                   "2\0",
                   4),
       "/d/saitoku.dat: このファイルはバイトオーダーマークのない "
       "UTF-16（リトルエンディアン）のテキスト"
       "で、ゲームには読めません。普通のテキストとして保存し直してください（"
#ifdef _WIN32
       "メモ帳の「名前を付けて保存」で、文字コードを UTF-8 か ANSI に"
#else
       "UTF-8 か ASCII で"
#endif
       "）"},
  };
  for (const Case& c : cases) {
    try {
      // This parses text directly, with no file involved; the name is used just for the message.
      // The advice on starting again is not part of what it throws, so the whole message can be
      // compared.
      game::parse_hiscore(c.text, "/d/saitoku.dat");
      // ADD_FAILURE lets the remaining cases run, where FAIL would return from the test.
      ADD_FAILURE() << c.text << " was read";
    } catch (const game::HiscoreError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(Messages, MissingFileInBothLanguages) {
  const std::string name = "missing-saitoku-for-messages.dat";
  // Clears away a leftover file of that name; the result is ignored because normally there is
  // none.
  std::remove(name.c_str());
  const std::string full = os::full_path(name);
#ifdef _WIN32
  const std::string en = full + ": cannot open: The system cannot find the file specified. " +
                         "To start from 0, make it with 0 in it";
  const std::string ja = full + ": 開けません: 指定されたファイルが見つかりません。" +
                         "0 から始めるには、0 と書いたこのファイルを作ってください。";
#else
  const std::string en =
      full + ": cannot open: No such file or directory. " + "To start from 0, make it with 0 in it";
  // The Japanese sentences join with "。" and no space, as in the "{error}. {hint}" entry tested
  // above.
  const std::string ja = full + ": 開けません: そのようなファイルやディレクトリはありません。" +
                         "0 から始めるには、0 と書いたこのファイルを作ってください。";
#endif
  for (const auto& [tag, want] : {std::pair{"en_US.UTF-8", en}, std::pair{"ja_JP.UTF-8", ja}}) {
    // The language is set before the read because the message text is already complete when the
    // exception is caught.
    msg::set_language(tag);
    try {
      game::read_hiscore(name);
      ADD_FAILURE() << "a missing file was read";
    } catch (const game::HiscoreError& e) {
      EXPECT_EQ(std::string(e.what()), want) << tag;
    }
  }
}

TEST_F(Messages, CommandLineInJapanese) {
  msg::set_language("ja");
  // 9 is the first whole number above the accepted range of 1 to 8.
  const ui::CommandLine bad = ui::read_command_line({"--scale", "9"});
  // Compares the first line alone; with no line end, find gives npos and substr takes the whole
  // text.
  EXPECT_EQ(bad.text.substr(0, bad.text.find('\n')),
            "quarnel: --scale には 1 から 8 までの整数を指定してください（\"9\" は使えません）");
  const ui::CommandLine help = ui::read_command_line({"--help"});
  EXPECT_EQ(help.text.substr(0, help.text.find('\n')),
            "使い方: quarnel [--scale N] [--help] [--version]");
  EXPECT_NE(help.text.find("--scale N: ウィンドウを N 倍に拡大する（N は 1 から 8 までの整数）"),
            std::string::npos);
}

}  // namespace
