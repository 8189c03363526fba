#pragma once
// Whether a collapsed comment documents an item (a function, a field, a type) or is
// licence boilerplate, rather than describing the file that holds it.

#include <string_view>

namespace morvex::doc_filter {

// True when the text must not serve as a file's or package's description.
bool looks_like_item_doc(std::string_view text);

// True when the text is a copyright or licence notice (any letter case).
bool is_licence_notice(std::string_view text);

// True when the text ends in mid-sentence: "i.e.", "e.g.", "...", "…", or an
// unclosed parenthesis.
bool is_truncated(std::string_view text);

// True when the (lower-cased) text refers to an item's internals ("this field", ...).
bool references_internals(std::string_view lower_text);

}  // namespace morvex::doc_filter
