// What the game says to a player, in the player's language. The English
// text is the key: po/<language>.po gives its translation, made into data by
// the build (tools/catalogue.py), so no edition needs a library to read it.
// Variable parts are named placeholders, "{path}", which a translation may
// move but must keep.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

namespace msg {

// Marks an English text kept in a table and looked up later with tr(); the
// catalogue check finds it by this name.
#define MSG_NOOP(text) text

struct Arg {
  const char* name;  // without the braces
  std::string value;
};

// A language tag as the systems give it ("ja_JP.UTF-8", "ja-JP", "ja"):
// the catalogue's language it names, or "" for English (the texts
// themselves). Only the language counts, not the region.
std::string catalogue_for(const std::string& tag);

// The messages' language as gettext chooses it from the environment: the
// locale is the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty; unless it is none, "C" or "POSIX", the first entry of LANGUAGE (a
// list such as "fr:ja:en") in a language the game speaks comes before it.
// English counts as spoken: "en:ja" is English. Nulls are unset.
std::string tag_from_environment(const char* language, const char* lc_all, const char* lc_messages,
                                 const char* lang);

// Chooses the language of every later tr(); English until called.
void set_language(const std::string& tag);
// The chosen catalogue's language, "" for English.
const std::string& language();

// `msgid` in the chosen language with each {name} replaced by its value;
// the English text where the catalogue has none.
std::string tr(const char* msgid, std::initializer_list<Arg> args = {});
// The same in a given catalogue's language, "" for English.
std::string tr_in(const std::string& language, const char* msgid,
                  std::initializer_list<Arg> args = {});

// A library's own English words for a fault, " (words)", for an English
// message only: in another language they would mix two in one message, and
// the game's words before them already say what failed.
std::string library_detail(const std::string& words);

// A system's error code in the game's words: the systems' own texts come
// in the locale's language, which need not be the game's.
struct Cause {
  long code;
  const char* text;  // English, looked up in the catalogue; null: by its name
  const char* name;  // "ENOENT"
};
// The cause of `code` in `table`, else "error <code>".
std::string cause_text(long code, const Cause* table, std::size_t size);

// Every {name} in `text`, in order: the check of a translation's placeholders.
std::string placeholders(const std::string& text);

}  // namespace msg
