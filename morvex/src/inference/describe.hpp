#pragma once
// The description sources that work from one file alone: the documentation of its main
// symbol or of a symbol named like it, style sheets, pages and tests, and the fallback
// sentence from its name, extension, layer and directory; with the text helpers they share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::inference::describe {

// The name-based sentence every file can fall back on. `path` gives the stem and the
// extension, `local_path` (sub-project-relative) the directory domain.
std::string default_description(std::string_view path, std::uint8_t layer, std::string_view local_path);

// The first sentence of the documentation of the type or function that covers at least
// half of the file's lines.
std::optional<std::string> dominant_symbol_doc(std::string_view path, std::string_view source);

// The first sentence of the documentation of a symbol whose name holds every word of the
// file stem.
std::optional<std::string> stem_matching_symbol_doc(std::string_view path, std::string_view source);

// The first sentence of the documentation of the function or type named `name`.
std::optional<std::string> named_symbol_doc(std::string_view path, std::string_view source, std::string_view name);

// The first sentence of the first paragraph (tag lines beginning ":" or "@" end it),
// ending with ".".
std::optional<std::string> first_doc_sentence(std::string_view doc);

// The words of an identifier, ASCII lower-cased and singular.
std::vector<std::string> normalized_name_tokens(std::string_view name);

// A naive singular on the bytes: "ies" gives "y", "ses" gives "s", a final "s" goes;
// words under 4 bytes unchanged.
std::string singularize(std::string_view word);

// The name of the path's parent directory, "-" and "_" read as spaces; none at the top.
std::optional<std::string> path_domain(std::string_view path);

// Whether a generated phrase says more than boilerplate ("handles readme", "default
// functionality", "handles" with fewer than three words after it).
bool is_high_signal_summary(std::string_view phrase);

// "Structured data for the {domain} subsystem." or "Structured data file.".
std::string generic_data_fallback(std::string_view local_path);

// "{stem phrase} styles." for a css file, the title of an html page; none otherwise.
std::optional<std::string> html_or_style_description(std::string_view path, std::string_view source);

// "Tests for {first used module}." for a file of the tests layer (4) that uses modules.
std::optional<std::string> import_fallback(std::string_view source, std::uint8_t layer, std::string_view path);

}  // namespace morvex::inference::describe
