/*
 * Chooses a file's one-line description by asking sources in a fixed order and stopping at the
 * first that answers. `chain` holds that order, and the public functions either wrap it or ask for
 * the authored part alone. Documentation lookups go through an AuthoredSources made for each call,
 * so in `describe_file` the text and the authored flag rest on the same cached answers. A file
 * with C or C++ metadata leaves the chain at that metadata's description at the latest; other
 * files go on to re-exports, badges, exports, imports and at last the name.
 */
#include "morvex/src/inference.hpp"

#include "base/src/regex.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/cpp_inference.hpp"
#include "morvex/src/doc_extractor.hpp"
#include "morvex/src/inference/describe.hpp"
#include "morvex/src/inference_fallback.hpp"
#include "morvex/src/inference_synthesize.hpp"
#include "morvex/src/lang_cpp.hpp"
#include "tarnwick/src/swum.hpp"

namespace morvex::inference {

namespace {

const base::regex::Regex& comment_pattern() {
  static const base::regex::Regex re = base::regex::must_compile(R"(//.*|/\*[\s\S]*?\*/)");
  return re;
}

// The authored sources of a file, each looked up at most once.
struct AuthoredSources {
  std::string_view path;
  std::string_view source;
  // The outer optional tells whether the lookup has run, the inner one what it found, so a lookup
  // that found nothing is remembered too.
  std::optional<std::optional<std::string>> file_doc;
  std::optional<std::optional<std::string>> symbol_doc;

  const std::optional<std::string>& file() {
    if (!file_doc) file_doc = doc_extractor::extract_doc_comment_for_file(path, source);
    return *file_doc;
  }
  const std::optional<std::string>& symbol() {
    if (!symbol_doc) {
      symbol_doc = describe::dominant_symbol_doc(path, source);
      // The symbol named like the file is a second choice, searched for when no documented symbol
      // dominates the file.
      if (!*symbol_doc) symbol_doc = describe::stem_matching_symbol_doc(path, source);
    }
    return *symbol_doc;
  }
  // The symbol lookups are skipped when the file's own documentation already answers.
  bool any() { return file().has_value() || symbol().has_value(); }
};

// The order of the steps is the precedence of the sources, so moving one changes descriptions.
// `from_paired` is written only when the header's text is used; the caller must set it to false
// beforehand.
std::string chain(AuthoredSources& authored, std::string_view local_path, std::string_view path,
                  std::string_view source, const std::vector<std::string>* exports,
                  const tarnwick::taxonomy::SemanticBadges* badges, std::uint8_t layer,
                  const std::optional<cpp_inference::CppFileMetadata>& cpp, const PairedDoc* paired = nullptr,
                  bool* from_paired = nullptr) {
  // This comes before the documentation lookups, so a file of nothing but comments gets this
  // sentence whatever the comments say.
  if (is_placeholder(source)) return "Placeholder file.";
  if (cpp && cpp->role == types::FileRole::BuildOnly) return cpp->description;
  if (const auto& doc = authored.file()) return *doc;
  // What the authors wrote about the file's main symbol comes before any sentence made
  // from names, for C and C++ files too.
  if (const auto& doc = authored.symbol()) return *doc;
  // A source file implements what its header declares and documents.
  if (cpp && paired != nullptr && paired->text) {
    if (from_paired != nullptr) *from_paired = true;
    return *paired->text;
  }
  if (cpp) {
    // The header's symbol goes before the one found in the source, and its documentation is looked
    // up in this source.
    const auto primary = paired != nullptr && paired->symbol ? paired->symbol : lang_cpp::primary_symbol(source, path);
    if (primary) {
      if (auto doc = describe::named_symbol_doc(path, source, *primary)) return *doc;
    }
    // C and C++ files end here and never reach the steps on badges, exports or imports.
    return cpp->description;
  }
  // A package's face that mostly hands on other modules' names says so before what its
  // few own lines do.
  if (inference_fallback::is_predominantly_reexports(source)) return "Re-exports the public API surface.";
  if (badges) {
    if (auto sentence = inference_synthesize::synthesize_with_path_fallback(*badges, local_path)) return *sentence;
  }
  if (exports && !exports->empty()) {
    std::string summary = tarnwick::swum::summarize_exports(*exports);
    if (describe::is_high_signal_summary(summary)) return summary;
  }
  if (auto text = describe::html_or_style_description(path, source)) return *text;
  if (auto text = describe::import_fallback(source, layer, path)) return *text;
  // This last step has no condition, which is why the chain always returns a sentence.
  return describe::default_description(path, layer, local_path);
}

}  // namespace

// Empty or blank text counts as a placeholder. For "// a", a line end and "int x;", the first
// match takes the comment, the blank run is skipped, and no comment matches at "i", so the answer
// is false.
bool is_placeholder(std::string_view source) {
  // The comments are removed one after another from the left; a placeholder is blank
  // between them. Each match starts with "/", which no white space is.
  const base::regex::CheckedText text = base::regex::check_text(source);
  std::size_t pos = 0;
  for (;;) {
    while (pos < source.size()) {
      // Decoding moves `next` past one character; `pos` follows only if that was white space, and
      // so stops on the first byte of anything else.
      std::size_t next = pos;
      if (!base::unicode::is_white_space(base::unicode::decode_utf8(source, next))) break;
      pos = next;
    }
    if (pos >= source.size()) return true;
    const auto m = base::regex::match_at(comment_pattern(), text, pos);
    // An empty match would leave `pos` where it is and the loop without end.
    if (!m || m->end() == pos) return false;
    pos = m->end();
  }
}

Description describe_file(std::string_view local_path, std::string_view path, std::string_view source,
                          const std::vector<std::string>* exports, const tarnwick::taxonomy::SemanticBadges* badges,
                          std::uint8_t layer, const std::optional<cpp_inference::CppFileMetadata>& cpp,
                          const PairedDoc* paired) {
  AuthoredSources authored{path, source, std::nullopt, std::nullopt};
  Description out;
  bool from_paired = false;
  out.text = chain(authored, local_path, path, source, exports, badges, layer, cpp, paired, &from_paired);
  // `from_paired` is set only where `paired` is not null, so the pointer can be followed here.
  // Otherwise the flag comes from the lookups the chain has cached, or makes those it did not
  // need.
  out.authored = from_paired ? paired->authored : authored.any();
  return out;
}

std::string infer_what(std::string_view local_path, std::string_view path, std::string_view source,
                       const std::vector<std::string>* exports, const tarnwick::taxonomy::SemanticBadges* badges,
                       std::uint8_t layer, const std::optional<std::string>& paired_symbol) {
  AuthoredSources authored{path, source, std::nullopt, std::nullopt};
  // Computed once for both of its uses in the chain.
  const std::optional<cpp_inference::CppFileMetadata> cpp =
      cpp_inference::infer_metadata(local_path, path, source, paired_symbol);
  return chain(authored, local_path, path, source, exports, badges, layer, cpp);
}

bool description_is_authored(std::string_view path, std::string_view source) {
  AuthoredSources authored{path, source, std::nullopt, std::nullopt};
  return authored.any();
}

std::optional<std::string> authored_description(std::string_view path, std::string_view source) {
  AuthoredSources authored{path, source, std::nullopt, std::nullopt};
  if (const auto& doc = authored.file()) return *doc;
  return authored.symbol();
}

}  // namespace morvex::inference
