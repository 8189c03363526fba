/*
 * Builds a Markdown summary of one source file from its path and text, with badges from the
 * taxonomy of the root. `generate_preview` runs the extractors, links the documentation to the
 * symbols they found, writes up to two headline lines and then lets each writer append its section
 * to the same string. A writer gathers its entries in a body of its own, so that a section without
 * entries leaves no heading behind. The `expand` flag admits private items and raises the limits
 * on anchors and module documentation.
 */
#include "morvex/src/preview.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "tarnwick/src/calls/extract.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/statics/extract.hpp"
#include "tarnwick/src/taxonomy.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace morvex::preview {

namespace {

using tarnwick::doc_linker::DocSymbolKind;
using tarnwick::visibility::Visibility;

// Five parameters are shown in full; six become the first four and "...+2", so the short form
// stands for at least two parameters.
constexpr std::size_t kMaxParams = 5;
constexpr std::size_t kShownParams = 4;
// An exclusive bound: a complexity of 10 is the first to be marked.
constexpr std::uint64_t kComplexityMark = 9;
constexpr std::size_t kAnchors = 8;
constexpr std::size_t kAnchorsExpanded = 20;
constexpr std::size_t kModuleDocLines = 3;
constexpr std::size_t kModuleDocLinesExpanded = 10;

// Every visibility other than `Public` counts as private, both in the filters and in the shape
// line.
bool is_public(Visibility v) { return v == Visibility::Public; }

// The first comment with this name wins, and scope is not compared. The pointer refers into `docs`
// and is valid only while that vector is left unchanged.
const tarnwick::doc_comment::LinkedDocComment* doc_named(const Docs& docs, std::string_view name) {
  for (const auto& d : docs) {
    if (d.symbol_name && *d.symbol_name == name) return &d;
  }
  return nullptr;
}

// The heading, a blank line, the body, one more line break; nothing without a body.
void section(std::string& out, std::string_view heading, const std::string& body) {
  if (body.empty()) return;
  out += heading;
  out += "\n\n";
  out += body;
  out += '\n';
}

std::string extension_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Searching the last component alone ignores dots in directories. A leading dot starts a name,
  // not an extension: "src/a.tar.gz" gives "gz", ".gitignore" gives nothing.
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(name.substr(dot + 1));
}

// The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": the line
// break at the end adds no empty line, while blank lines in between are kept.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return lines;
}

}  // namespace

void write_inline_doc(std::string& out, std::string_view doc) {
  const std::vector<std::string_view> lines = split_lines(doc);
  if (lines.empty() || lines.front().empty()) return;
  // The indent keeps the quote inside the list item written just before it.
  out += fmt::format("  > {}\n", lines.front());
}

std::string format_params(const std::vector<tarnwick::functions::model::ParameterDef>& params) {
  std::vector<std::string> parts;
  parts.reserve(params.size());
  for (const auto& p : params) {
    const std::string name = p.name.value_or("_");
    const bool receiver = p.kind == tarnwick::functions::model::ParameterKind::Receiver;
    // A receiver is shown by its name alone even when it has a type.
    parts.push_back(!receiver && p.type_text ? fmt::format("{}: {}", name, *p.type_text) : name);
  }
  if (parts.size() > kMaxParams) {
    // More than five parts exist here, so stepping four past the start stays in range.
    return fmt::format("{}, ...+{}", fmt::join(parts.begin(), parts.begin() + kShownParams, ", "),
                       parts.size() - kShownParams);
  }
  return fmt::format("{}", fmt::join(parts, ", "));
}

void write_types(std::string& out, const std::vector<tarnwick::types::model::TypeDef>& types, const Docs& docs,
                 bool expand) {
  std::string body;
  for (const auto& t : types) {
    if (!expand && !is_public(t.visibility)) continue;
    body += fmt::format("- `{}{} {}`", is_public(t.visibility) ? "pub " : "", tarnwick::types::model::kind_word(t.kind),
                        t.name);
    std::vector<std::string> members;
    // A zero count is left out, so a type with neither fields nor methods gets no parentheses.
    if (t.field_count != 0) members.push_back(fmt::format("{} fields", t.field_count));
    if (t.method_count != 0) members.push_back(fmt::format("{} methods", t.method_count));
    if (!members.empty()) body += fmt::format(" ({})", fmt::join(members, ", "));
    body += '\n';
    if (expand) {
      for (const auto& f : t.fields)
        body += fmt::format("  - `{}: {}`\n", f.name.value_or("_"), f.type_text.value_or("?"));
      if (const auto* d = doc_named(docs, t.name)) write_inline_doc(body, d->text);
    }
  }
  section(out, "### Types", body);
}

void write_functions(std::string& out, const std::vector<tarnwick::functions::model::FunctionDef>& functions,
                     const Docs& docs, bool expand) {
  std::string body;
  for (const auto& f : functions) {
    if (!expand && !is_public(f.visibility)) continue;
    // A scoped function reads `pub fn Map::get(self, k: K) -> V`; the complexity mark follows
    // outside the backticks.
    body += fmt::format("- `{}fn {}{}({}){}`", is_public(f.visibility) ? "pub " : "",
                        f.scope ? *f.scope + "::" : std::string(), f.name, format_params(f.parameters),
                        f.return_type ? " -> " + f.return_type->text : std::string());
    if (f.cognitive_complexity > kComplexityMark) body += fmt::format(" *cc={}*", f.cognitive_complexity);
    body += '\n';
    if (expand) {
      if (const auto* d = doc_named(docs, f.name)) write_inline_doc(body, d->text);
    }
  }
  section(out, "### Functions", body);
}

void write_statics(std::string& out, const std::vector<tarnwick::statics::model::StaticDef>& statics, bool expand) {
  using tarnwick::statics::model::StaticKind;
  std::string body;
  for (const auto& s : statics) {
    if (!expand && !is_public(s.visibility)) continue;
    // Stays empty for `Other`, so such an item gets no suffix.
    std::string_view kind;
    switch (s.kind) {
      case StaticKind::String: kind = " (string)"; break;
      case StaticKind::Numeric: kind = " (numeric)"; break;
      case StaticKind::Collection: kind = " (collection)"; break;
      case StaticKind::Other: break;
    }
    body += fmt::format("- `{} {}`{}\n", s.is_const ? "const" : "static", s.name, kind);
  }
  section(out, "### Constants/Statics", body);
}

// Dependencies are judged from the receivers of calls: a name with "::" or "." in it that starts
// without a capital, such as "fs::path", is kept, while a plain "x" and a capitalised "Vec" are
// not.
void write_call_anchors(std::string& out, const std::vector<tarnwick::calls::model::CallSite>& calls, bool expand) {
  std::vector<std::string_view> kept;
  for (const auto& c : calls) {
    if (!c.has_receiver || !c.receiver) continue;
    const std::string_view q = *c.receiver;
    if (q.empty() || q == "self" || q == "Self") continue;
    std::size_t pos = 0;
    // Decoding a whole code point lets non-ASCII capitals count as well; the test for an empty
    // receiver above ensures there is one to decode.
    if (base::unicode::is_uppercase(base::unicode::decode_utf8(q, pos))) continue;
    if (q.find("::") == std::string_view::npos && q.find('.') == std::string_view::npos) continue;
    kept.push_back(q);
  }
  std::sort(kept.begin(), kept.end());
  // `unique` removes only neighbours, so it needs the sort before it. The limit then applies to
  // distinct receivers: 11 of them without `expand` give 8 lines and "...3 more".
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  const std::size_t limit = expand ? kAnchorsExpanded : kAnchors;
  std::string body;
  for (std::size_t i = 0; i < kept.size() && i < limit; ++i) body += fmt::format("- `{}`\n", kept[i]);
  if (kept.size() > limit) body += fmt::format("- *...{} more*\n", kept.size() - limit);
  section(out, "### Key Dependencies (calls into)", body);
}

std::string generate_preview(std::string_view path, std::string_view text, bool expand,
                             const std::filesystem::path& root) {
  const auto functions = tarnwick::functions::extract::extract_functions(path, text);
  const auto types = tarnwick::types::extract::extract_types(path, text);
  const auto calls = tarnwick::calls::extract::extract_calls(path, text);
  const auto statics = tarnwick::statics::extract::extract_statics(path, text);
  // Linking needs the symbols extracted above, so it has to come after them.
  const Docs docs = tarnwick::doc_linker::link_doc_to_symbols(path, text, functions, types, statics);
  const auto fingerprint = tarnwick::harvester::harvest(path, text, extension_of(path));
  const auto badges = tarnwick::taxonomy::load_taxonomy(root).evaluate_source(path, text, fingerprint);

  std::string out;
  std::vector<std::string> semantic;
  const auto badge = [&](std::string_view label, const std::vector<std::string>& list) {
    // An empty group adds nothing; two filled ones read "Role: a, b | Surface: c".
    if (!list.empty()) semantic.push_back(fmt::format("{}: {}", label, fmt::join(list, ", ")));
  };
  badge("Role", badges.roles);
  badge("Coupling", badges.coupling);
  badge("Behavior", badges.behaviors);
  badge("Surface", badges.surface);
  if (!semantic.empty()) out += fmt::format("**Semantic:** {}\n", fmt::join(semantic, " | "));

  std::vector<std::string> shape;
  // These counts cover private items too, so the line shows how much the sections leave out
  // without `expand`.
  const auto public_functions =
      std::count_if(functions.begin(), functions.end(), [](const auto& f) { return is_public(f.visibility); });
  const auto public_types =
      std::count_if(types.begin(), types.end(), [](const auto& t) { return is_public(t.visibility); });
  if (!functions.empty()) {
    // `count_if` returns a signed number, hence the cast before it is subtracted from a size.
    shape.push_back(fmt::format("{} fn ({} pub, {} priv)", functions.size(), public_functions,
                                functions.size() - static_cast<std::size_t>(public_functions)));
  }
  if (!types.empty()) shape.push_back(fmt::format("{} types ({} pub)", types.size(), public_types));
  if (!calls.calls.empty()) shape.push_back(fmt::format("{} calls", calls.calls.size()));
  if (!shape.empty()) out += fmt::format("**Shape:** {}\n", fmt::join(shape, ", "));

  write_types(out, types, docs, expand);
  write_functions(out, functions, docs, expand);
  write_statics(out, statics, expand);
  write_call_anchors(out, calls.calls, expand);

  // The first comment attached to no symbol is taken as the module's; later ones are not shown.
  const auto module_doc =
      std::find_if(docs.begin(), docs.end(), [](const auto& d) { return d.symbol_kind == DocSymbolKind::Unattached; });
  if (module_doc != docs.end()) {
    const std::vector<std::string_view> lines = split_lines(module_doc->text);
    const std::size_t limit = expand ? kModuleDocLinesExpanded : kModuleDocLines;
    std::string body;
    for (std::size_t i = 0; i < lines.size() && i < limit; ++i) body += fmt::format("> {}\n", lines[i]);
    // A text of 10 lines gives 3 quoted lines and "...7 more lines" without `expand`.
    if (lines.size() > limit) body += fmt::format("> *...{} more lines*\n", lines.size() - limit);
    section(out, "### Module Doc", body);
  }
  return out;
}

}  // namespace morvex::preview
