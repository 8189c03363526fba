/*
 * Makes description sentences from one file's path and text. The documentation lookups take the
 * shared facts of the file, pick a symbol by size, by file stem or by exact name, and pass its
 * comment to `first_doc_sentence`. When the authors wrote nothing usable, `default_description`
 * picks a sentence by extension, layer and stem, with the parent directory as the subject where it
 * has one. `is_high_signal_summary` stands between the two kinds of generated text: a phrase
 * expanded from a name is kept only if it passes, otherwise a fixed sentence takes its place. The
 * functions keep no state between calls.
 */
#include "morvex/src/inference/describe.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "base/src/text_match.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/inference_fallback.hpp"
#include "morvex/src/inference_html.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/swum.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::inference::describe {

namespace {

using base::text_match::equals_any;
using tarnwick::doc_linker::DocSymbolKind;

// None for an empty stem or one that is not valid UTF-8, so that broken bytes never get into a
// sentence or a name comparison.
std::optional<std::string_view> utf8_stem(std::string_view path) {
  const std::string_view stem = tarnwick::semantic_language::stem_of(path);
  if (stem.empty() || !base::unicode::is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

// The sentence builders need some word, so "file" takes the place of an unusable stem.
std::string stem_or_file(std::string_view path) { return std::string(utf8_stem(path).value_or("file")); }

std::string spaced(std::string text) {
  std::replace(text.begin(), text.end(), '-', ' ');
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// The fixed sentences serve only when the expanded stem says too little. If that is so for
// "src/net/index.ts", the domain is "net" and the result is "Primary module for the net
// subsystem."; without a parent directory it is "Primary module entrypoint."
std::string code_description(std::string_view stem, std::string_view local_path) {
  std::string expanded = tarnwick::swum::expand_identifier(stem);
  if (is_high_signal_summary(expanded)) return expanded;
  const std::string lowered = base::unicode::ascii_lower(stem);
  const std::optional<std::string> domain = path_domain(local_path);
  if (lowered == "main" || lowered == "index") {
    return domain ? fmt::format("Primary module for the {} subsystem.", *domain) : "Primary module entrypoint.";
  }
  if (lowered == "default") {
    return domain ? fmt::format("Default implementation for the {} subsystem.", *domain)
                  : "Default implementation module.";
  }
  if (lowered == "function" || lowered == "functions") {
    return domain ? fmt::format("Function helpers for the {} subsystem.", *domain) : "Function helper module.";
  }
  return domain ? fmt::format("Source module for the {} subsystem.", *domain) : "Source module.";
}

// Unlike code files, data files have no special stems: a weak phrase goes straight to the sentence
// about the directory.
std::string data_description(std::string_view stem, std::string_view local_path) {
  std::string expanded = tarnwick::swum::expand_identifier(stem);
  if (is_high_signal_summary(expanded)) return fmt::format("{} data.", expanded);
  return generic_data_fallback(local_path);
}

// The directory is preferred to the stem: "docs/guide.txt" gives "Support file for the docs
// subsystem.", while "guide.txt" at the top gives "Support file for guide."
std::string generic_description(std::string_view stem, std::string_view local_path) {
  const std::string lowered = base::unicode::ascii_lower(stem);
  if (lowered == "readme") return "Project overview and usage guide.";
  if (lowered == "morvex") return "Generated semantic map.";
  if (const auto domain = path_domain(local_path)) return fmt::format("Support file for the {} subsystem.", *domain);
  return fmt::format("Support file for {}.", stem);
}

std::string config_description(std::string_view stem) { return fmt::format("Configuration for {}.", stem); }

// Only the manifest at the top is the workspace's. The examples test runs before the tests one, so
// "examples/tests/Cargo.toml" is an example project.
std::string cargo_description(std::string_view local_path) {
  std::string n(local_path);
  // Backslashes become slashes first, so that the comparisons below hold for Windows paths as
  // well.
  std::replace(n.begin(), n.end(), '\\', '/');
  if (n == "./Cargo.toml" || n == "Cargo.toml") return "Workspace configuration.";
  // Two tests are needed because a directory that starts the path has no "/" before it; the
  // slashes around the name keep "myexamples/" from matching.
  if (n.starts_with("examples/") || n.find("/examples/") != std::string::npos) return "Example project configuration.";
  if (n.starts_with("tests/") || n.find("/tests/") != std::string::npos) return "Test fixture configuration.";
  return "Crate configuration.";
}

// The span of a symbol in lines: end minus start, 0 when the end comes first.
std::uint64_t span_of(std::uint64_t start, std::uint64_t end) { return end >= start ? end - start : 0; }

}  // namespace

// The longer endings must be tested before the plain "s": "entries" gives "entry" and "classes"
// gives "class", where dropping one letter would leave "entrie" and "classe".
std::string singularize(std::string_view word) {
  if (word.size() < 4) return std::string(word);
  if (word.ends_with("ies")) return std::string(word.substr(0, word.size() - 3)) + "y";
  if (word.ends_with("ses")) return std::string(word.substr(0, word.size() - 3)) + "s";
  if (word.ends_with('s')) return std::string(word.substr(0, word.size() - 1));
  return std::string(word);
}

std::vector<std::string> normalized_name_tokens(std::string_view name) {
  std::vector<std::string> out;
  for (const std::string& word : tarnwick::swum::splitter::split_identifier(name)) {
    // Lower-casing comes first because `singularize` compares with lower-case endings.
    std::string singular = singularize(base::unicode::ascii_lower(word));
    if (!singular.empty()) out.push_back(std::move(singular));
  }
  return out;
}

namespace {

// Expects a line already trimmed, since both forms are recognized by their first characters.
bool is_field_line(std::string_view line) {
  // Swift's markup fields: "- Returns:", "- Parameter x:", "- Throws:".
  if (line.starts_with("- ")) {
    const std::string lower = base::unicode::to_lower(line.substr(2));
    for (std::string_view field : {"returns", "return", "parameter", "parameters", "throws", "note", "warning",
                                   "precondition", "postcondition", "complexity", "important"}) {
      // The keyword must be a whole word: "- Returns: x" is a field, but "- returned values" is
      // not, because "e" follows "return". The size test comes first, so the character after the
      // keyword exists when it is read.
      if (lower.starts_with(field) && lower.size() > field.size() &&
          (lower[field.size()] == ':' || lower[field.size()] == ' ')) {
        return true;
      }
    }
    return false;
  }
  if (!line.starts_with(':')) return false;
  // In ":param x: text" a space follows the second colon, which makes it a field; in ":class:`X`"
  // a backtick follows, so the line stays text. A line with no second colon counts as a field.
  const std::size_t close = line.find(':', 1);
  if (close == std::string_view::npos) return true;
  return close + 1 == line.size() || line[close + 1] == ' ' || line[close + 1] == '\t';
}

}  // namespace

// Joins the lines of the first paragraph and cuts after the first full sentence. A text whose
// first line is blank or a field gives none, because the loop stops before it has collected
// anything.
std::optional<std::string> first_doc_sentence(std::string_view doc) {
  std::string joined;
  for (std::string_view raw : tarnwick::lines::split_lines(doc)) {
    const std::string_view line = base::unicode::trim_view(raw);
    // A field list (":param x:", "@return") ends the paragraph; a role (":class:`X`") is text.
    if (line.empty() || line.starts_with('@') || is_field_line(line)) break;
    // A single space joins the lines, so a period at the end of a line is followed by a space and
    // found as a sentence end below.
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  std::string_view text = base::unicode::trim_view(joined);
  if (text.empty()) return std::nullopt;
  // The first ". " that ends a sentence: not the one of "e.g. " or "i.e. ".
  for (std::size_t stop = text.find(". "); stop != std::string_view::npos; stop = text.find(". ", stop + 1)) {
    const std::string_view before = text.substr(0, stop);
    const bool abbreviation = before.ends_with("e.g") || before.ends_with("i.e") || before.ends_with("etc") ||
                              before.ends_with(" vs") || before.ends_with(" cf");
    if (abbreviation) continue;
    text = text.substr(0, stop + 1);
    break;
  }
  std::string out = base::unicode::trim(text);
  // Text with no sentence end keeps its whole paragraph and gets the closing period here.
  if (!out.ends_with('.')) out += '.';
  return out;
}

// "src/user-store/load.ts" gives "user store". Both "load.ts" and "/load.ts" give none: the first
// has no separator, the second an empty parent.
std::optional<std::string> path_domain(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  const std::size_t last = p.rfind('/');
  if (last == std::string::npos) return std::nullopt;
  const std::string_view parent = std::string_view(p).substr(0, last);
  const std::size_t before = parent.rfind('/');
  const std::string_view segment =
      base::unicode::trim_view(before == std::string_view::npos ? parent : parent.substr(before + 1));
  if (segment.empty()) return std::nullopt;
  return spaced(std::string(segment));
}

// The comparisons run on a trimmed, lower-cased copy without final periods, so case and
// punctuation do not matter. "Handles user login." has two words after the verb and fails;
// "Handles user login flow." has three and passes.
bool is_high_signal_summary(std::string_view phrase) {
  std::string_view t = base::unicode::trim_view(phrase);
  while (t.ends_with('.')) t.remove_suffix(1);
  const std::string l = base::unicode::to_lower(t);
  if (l.empty()) return false;
  if (l == "handles readme" || l == "handles morvex") return false;
  if (base::text_match::contains_any(l, {"default functionality", "function functionality"})) return false;
  // 8 is the length of "handles " with its space, so only the words after it are counted.
  if (l.starts_with("handles ")) return base::unicode::split_white_space(std::string_view(l).substr(8)).size() >= 3;
  return true;
}

std::string generic_data_fallback(std::string_view local_path) {
  if (const auto domain = path_domain(local_path)) return fmt::format("Structured data for the {} subsystem.", *domain);
  return "Structured data file.";
}

// A css file always gets a sentence, while an html page gets one only if a title is found;
// otherwise the caller goes on to its next source.
std::optional<std::string> html_or_style_description(std::string_view path, std::string_view source) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  if (ext == "css") return fmt::format("{} styles.", tarnwick::swum::expand_identifier(stem_or_file(path)));
  if (ext == "html") return inference_html::extract_title(source);
  return std::nullopt;
}

std::optional<std::string> import_fallback(std::string_view source, std::uint8_t layer, std::string_view) {
  const auto modules = inference_fallback::extract_import_modules(source);
  // The layer alone can rule a file out: imports outside layer 4 say nothing here, and the caller
  // falls through to the name.
  if (!modules || modules->empty() || layer != 4) return std::nullopt;
  return fmt::format("Tests for {}.", modules->front());
}

// Finds the longest type or function first and asks for its documentation afterwards. If the
// longest one has none, the answer is none; a shorter documented symbol is not tried.
std::optional<std::string> dominant_symbol_doc(std::string_view path, std::string_view source) {
  const std::size_t line_count = tarnwick::lines::split_lines(source).size();
  if (line_count == 0) return std::nullopt;
  // The candidate keeps a view of a name rather than a copy, so the facts must stay alive until
  // the last comparison.
  const std::shared_ptr<const tarnwick::facts::Facts> facts = tarnwick::facts::Facts::extract_shared(path, source);
  struct Candidate {
    DocSymbolKind kind;
    std::string_view name;
    std::uint64_t span;
  };
  std::optional<Candidate> best;
  auto consider = [&](DocSymbolKind kind, std::string_view name, std::uint64_t span) {
    // With ">=" the later of two equal spans wins, and as functions are considered after types, a
    // function wins over a type of the same length.
    if (!best || span >= best->span) best = Candidate{kind, name, span};
  };
  for (const auto& t : facts->types) consider(DocSymbolKind::Type, t.name, span_of(t.span.start_line, t.span.end_line));
  for (const auto& f : facts->functions) consider(DocSymbolKind::Function, f.name, span_of(f.start_line, f.end_line));
  if (!best) return std::nullopt;
  // The symbol, with its first and last line, must cover at least half of the file.
  const std::uint64_t covered = best->span > (std::numeric_limits<std::uint64_t>::max() - 2) / 2
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : 2 * best->span + 2;
  if (covered < line_count) return std::nullopt;
  for (const auto& doc : facts->doc_comments) {
    // The kind is compared as well as the name, so a function's comment is not taken for a type of
    // the same name.
    if (doc.symbol_kind == best->kind && doc.symbol_name && *doc.symbol_name == best->name) {
      return first_doc_sentence(doc.text);
    }
  }
  return std::nullopt;
}

// Every stem word must occur in the symbol's name, in any order, and the name may hold more. If
// the splitter yields "user" and "store" for the stem and "user", "store" and "loader" for the
// symbol, it matches, but not the other way round.
std::optional<std::string> stem_matching_symbol_doc(std::string_view path, std::string_view source) {
  const std::optional<std::string_view> stem = utf8_stem(path);
  // The substitute word "file" is not used here, as it would match unrelated symbols with "file"
  // in their names.
  if (!stem) return std::nullopt;
  const std::vector<std::string> stem_words = normalized_name_tokens(*stem);
  // Without words to look for, the test below would hold for every symbol.
  if (stem_words.empty()) return std::nullopt;
  const std::shared_ptr<const tarnwick::facts::Facts> facts = tarnwick::facts::Facts::extract_shared(path, source);
  for (const auto& doc : facts->doc_comments) {
    // A constant's or a field's comment says what it holds, not what the file does.
    if (!doc.symbol_name || doc.symbol_kind == DocSymbolKind::Static) continue;
    const std::vector<std::string> words = normalized_name_tokens(*doc.symbol_name);
    if (words.empty()) continue;
    const bool all = std::all_of(stem_words.begin(), stem_words.end(), [&](const std::string& w) {
      return std::find(words.begin(), words.end(), w) != words.end();
    });
    if (!all) continue;
    // A matching comment that yields no sentence does not end the search; the next match is tried.
    if (auto sentence = first_doc_sentence(doc.text)) return sentence;
  }
  return std::nullopt;
}

// The name must match exactly, with case and without splitting into words. Several comments may
// carry the same name, and the first that yields a sentence is used.
std::optional<std::string> named_symbol_doc(std::string_view path, std::string_view source, std::string_view name) {
  const std::shared_ptr<const tarnwick::facts::Facts> facts = tarnwick::facts::Facts::extract_shared(path, source);
  for (const auto& doc : facts->doc_comments) {
    if (doc.symbol_kind == DocSymbolKind::Static || !doc.symbol_name || *doc.symbol_name != name) continue;
    if (auto sentence = first_doc_sentence(doc.text)) return sentence;
  }
  return std::nullopt;
}

// Each branch returns, and the last line takes the extensions not named above, so there is always
// a sentence. Special stems are tested before the layer: "package.json" is a Node.js manifest even
// in layer 0.
std::string default_description(std::string_view path, std::uint8_t layer, std::string_view local_path) {
  const std::string stem = stem_or_file(path);
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  // The lowered stem serves the Markdown names, so "README" and "readme" read alike; manifest
  // stems such as "Cargo" and "Package" are compared with their exact case.
  const std::string lowered = base::unicode::ascii_lower(stem);
  if (equals_any(ext, {"c", "h", "ts", "js", "cc", "hh", "cpp", "cxx", "hpp", "hxx", "java"})) {
    return code_description(stem, local_path);
  }
  if (ext == "rs") {
    // These tests look for the text anywhere in the path, and the first that holds decides: "main"
    // before "lib", "lib" before "mod".
    if (local_path.find("main") != std::string_view::npos) return "Application entry point.";
    if (local_path.find("lib") != std::string_view::npos) return "Library root and public exports.";
    if (local_path.find("mod") != std::string_view::npos) return fmt::format("Module definitions for {}.", stem);
    return code_description(stem, local_path);
  }
  if (ext == "go")
    return stem == "doc" ? "Package documentation and generation directives." : code_description(stem, local_path);
  if (ext == "py") return stem == "setup" ? "Python package configuration." : code_description(stem, local_path);
  if (ext == "swift") return stem == "Package" ? "Swift package manifest." : code_description(stem, local_path);
  if (ext == "md") {
    if (lowered == "changelog") return "Release history and notable changes.";
    if (lowered == "license") return "Project license terms.";
    if (lowered == "morvex") return "Generated semantic map.";
    if (lowered == "readme") return "Project overview and usage guide.";
    return generic_description(stem, local_path);
  }
  if (ext == "toml") {
    if (stem == "Cargo") return cargo_description(local_path);
    // In layer 0 a toml file is described as configuration, so "settings.toml" gives
    // "Configuration for settings."; in other layers it is a support file.
    return layer == 0 ? config_description(stem) : generic_description(stem, local_path);
  }
  if (ext == "json") {
    if (stem == "package") return "Node.js package manifest.";
    return layer == 0 ? config_description(stem) : data_description(stem, local_path);
  }
  // YAML follows the same rule as JSON, without a special manifest name.
  if (ext == "yaml" || ext == "yml") return layer == 0 ? config_description(stem) : data_description(stem, local_path);
  if (ext == "mod") {
    if (stem == "go") return "Go module manifest.";
    return layer == 0 ? config_description(stem) : generic_description(stem, local_path);
  }
  if (ext == "sum") return layer == 0 ? config_description(stem) : generic_description(stem, local_path);
  return generic_description(stem, local_path);
}

}  // namespace morvex::inference::describe
