// Outside text as a message may show it: a file's content, a command-line
// word. Whatever the bytes, the result is short, printable UTF-8 that cannot
// move a terminal's cursor or hide part of the message.
#pragma once

#include <cstddef>
#include <string>

namespace msg {

// How much of an item a message quotes.
constexpr std::size_t kQuoteChars = 40;

// `item` in double quotes: at most kQuoteChars characters, with quotes and
// backslashes escaped and control characters (C0, DEL and C1, raw or as
// UTF-8), NULs and broken UTF-8 as \xNN. A longer item ends in "..." and,
// with `with_size`, says its size in bytes.
std::string quote(const std::string& item, bool with_size = true);

}  // namespace msg
