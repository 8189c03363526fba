#pragma once
// A file's own documentation comment as the one sentence of its map description.

#include <string>
#include <string_view>
#include <vector>

namespace morvex::doc_extractor {

// Comment lines (markers already removed) as one sentence: each trimmed and stripped
// of leading "#", joined with spaces, cut after the first ". ", ending with ".".
std::string collapse_doc_lines(const std::vector<std::string>& lines);
std::string collapse_doc_lines(const std::vector<std::string_view>& lines);

}  // namespace morvex::doc_extractor
