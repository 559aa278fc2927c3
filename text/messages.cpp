/*
 * Turns English message texts into the player's language by looking them up in the sorted
 * catalogue tables. A locale tag is cut down to a bare language code, and that code is kept as the
 * one shared choice, where the empty string means English. Translation reads this choice on each
 * call, so set_language has to run before the first message that should be translated. Whatever
 * has no translation falls back to the English text.
 */
#include "text/messages.h"

#include <algorithm>
#include <cstring>

#include "text/catalogue.h"

namespace msg {
namespace {

std::string& chosen() {
  static std::string language;
  return language;
}

const catalogue::Language* find_language(const std::string& code) {
  for (std::size_t i = 0; i < catalogue::kLanguageCount; ++i) {
    if (code == catalogue::kLanguages[i].code) return &catalogue::kLanguages[i];
  }
  return nullptr;
}

// May return msgid itself, so the result lives no longer than the caller's string.
const char* lookup(const std::string& language, const char* msgid) {
  const catalogue::Language* in = language.empty() ? nullptr : find_language(language);
  if (!in) return msgid;
  const catalogue::Entry* end = in->entries + in->count;
  // The binary search needs the table in strcmp order; entries sorted any other way would be
  // missed and show up in English.
  const catalogue::Entry* at = std::lower_bound(
      in->entries, end, msgid,
      [](const catalogue::Entry& e, const char* id) { return std::strcmp(e.id, id) < 0; });
  return at != end && std::strcmp(at->id, msgid) == 0 ? at->text : msgid;
}

}  // namespace

namespace {

// The language is the tag's first part: "ja" of "ja_JP.UTF-8" or "ja-JP".
std::string language_code(const std::string& tag) {
  std::string code;
  for (const char c : tag) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    // Folds ASCII letters by hand, independent of the C locale: "JA-jp" gives "ja".
    code += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return code;
}

}  // namespace

std::string catalogue_for(const std::string& tag) {
  const std::string code = language_code(tag);
  return find_language(code) ? code : std::string();
}

std::string tag_from_environment(const char* language, const char* lc_all, const char* lc_messages,
                                 const char* lang) {
  std::string locale;
  for (const char* v : {lc_all, lc_messages, lang}) {
    if (v && *v) {
      locale = v;
      break;
    }
  }
  // As in gettext, the C locale's messages are the program's own whatever
  // LANGUAGE says.
  if (locale.empty() || locale == "C" || locale == "POSIX" || !language) return locale;
  const std::string list = language;
  // With "fr:ja", at goes 0, 3, 6 and the loop ends as 6 exceeds the size of 5; min turns the last
  // entry's npos into that size.
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(':', at), list.size());
    const std::string entry = list.substr(at, end - at);
    if (entry == "C" || entry == "POSIX") return entry;
    // English has no code from catalogue_for, so it is tested by name; otherwise "en:ja" would
    // pass over it.
    if (!entry.empty() && (language_code(entry) == "en" || !catalogue_for(entry).empty())) {
      return entry;
    }
    at = end + 1;
  }
  return locale;
}

void set_language(const std::string& tag) { chosen() = catalogue_for(tag); }

const std::string& language() { return chosen(); }

std::string tr_in(const std::string& language, const char* msgid, std::initializer_list<Arg> args) {
  const std::string text = lookup(language, msgid);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    if (open == std::string::npos) break;
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    const Arg* arg =
        std::find_if(args.begin(), args.end(), [&](const Arg& a) { return name == a.name; });
    // Values go straight to out and are not scanned again, so braces inside a path stay as they
    // are.
    out.append(text, i, open - i);
    if (arg != args.end()) {
      out += arg->value;
    } else {
      // A name without an argument stays visible, braces included.
      out.append(text, open, close + 1 - open);
    }
    i = close + 1;
  }
  out.append(text, i, std::string::npos);
  return out;
}

std::string tr(const char* msgid, std::initializer_list<Arg> args) {
  return tr_in(chosen(), msgid, args);
}

std::string library_detail(const std::string& words) {
  return chosen().empty() && !words.empty() ? " (" + words + ")" : std::string();
}

std::string cause_text(long code, const Cause* table, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    // The first matching row wins; a row with null text needs a name.
    if (table[i].code == code) return table[i].text ? tr(table[i].text) : table[i].name;
  }
  return msg::tr("error {number}", {{"number", std::to_string(code)}});
}

// "{a} of {b}" gives "{a}{b}"; an unclosed brace ends the scan.
std::string placeholders(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  for (;;) {
    const std::size_t open = text.find('{', i);
    if (open == std::string::npos) return out;
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) return out;
    out += text.substr(open, close + 1 - open);
    i = close + 1;
  }
}

}  // namespace msg
