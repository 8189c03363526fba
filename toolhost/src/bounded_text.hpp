#pragma once
// The size of what a tool server says, in characters (Unicode scalar values): an
// argument an error quotes, one line of an answer, a whole answer. An agent reads every
// character of an answer into its context; a megabyte echoed back, or one line of a
// minified bundle, crowds out everything it came for.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/src/json.hpp"

namespace toolhost::bounded_text {

inline constexpr std::size_t kQuoteChars = 200;
inline constexpr std::size_t kLineChars = 1000;
inline constexpr std::size_t kAnswerChars = 60000;

// The value itself up to 200 characters; a longer one as its first 200, "…" and
// "(N characters)".
std::string quote(std::string_view value);

// The text with every argument text longer than 200 characters that it repeats (as sent,
// or trimmed) written as `quote` of it; the keys of objects count as texts too.
std::string bound_echoes(std::string text, const base::json::Json& arguments);

// Each line longer than 1000 characters cut there with "… [line cut: N more
// characters]"; a text past 60,000 characters cut at the end of a line with a last line
// that counts the lines and characters left out and ends with `narrow`, how to ask for
// less. A text within both limits comes back as it is.
std::string bound_answer(std::string_view text, std::string_view narrow);

}  // namespace toolhost::bounded_text
