/*
 * Turns one source file into a Facts record. The text is parsed once, structural passes collect
 * functions, types, statics, calls and other sites from the tree, and line-based passes then work
 * from the text and the functions found. Later passes read what earlier ones stored, so the order
 * of the assignments matters. The shared entry points keep the last result per thread and hand it
 * out again while path, extension and source still agree.
 */
#include <tree_sitter/api.h>

#include <algorithm>

#include "base/src/unicode.hpp"
#include "tarnwick/src/calls/extract.hpp"
#include "tarnwick/src/concurrency/extract.hpp"
#include "tarnwick/src/control_flow/extract.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/error_handling/extract.hpp"
#include "tarnwick/src/fields/extract.hpp"
#include "tarnwick/src/file_context.hpp"
#include "tarnwick/src/function_span.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/statics/extract.hpp"
#include "tarnwick/src/tree_walk.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace tarnwick::facts {

namespace {

using visibility::Visibility;

// The functions with the declarations after them, copied only when there are any.
struct WithDeclarations {
  std::vector<functions::model::FunctionDef> merged;
  // Points either into the Facts given to the constructor or at this object's own merged vector,
  // so the object must not outlive that Facts, and a copy would still point at the original's
  // vector.
  const std::vector<functions::model::FunctionDef>* all;
  explicit WithDeclarations(const Facts& f) : all(&f.functions) {
    if (f.declarations.empty()) return;
    merged = f.functions;
    merged.insert(merged.end(), f.declarations.begin(), f.declarations.end());
    all = &merged;
  }
};

// Components of a path, and whether it starts at the root.
std::pair<bool, std::vector<std::string_view>> components(std::string_view path) {
  // The parts are views into path. "./a//b/" gives ".", "a", "b", and "/a/./b" gives "a", "b" with
  // the rooted flag set; ".." is kept like a normal name, not resolved.
  std::vector<std::string_view> out;
  const bool rooted = path.starts_with('/');
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // A leading "." of a relative path is kept; elsewhere "." names nothing.
    if (!part.empty() && (part != "." || (out.empty() && !rooted && start == 0))) out.push_back(part);
    start = end + 1;
  }
  return {rooted, std::move(out)};
}

// The result is sorted and free of duplicates, which the binary search in extract_for_ext_uncached
// depends on.
std::vector<std::string> public_names(const Facts& f) {
  std::vector<std::string> names;
  const WithDeclarations functions(f);
  for (const auto& fn : *functions.all) {
    if (fn.visibility == Visibility::Public) names.push_back(fn.name);
  }
  for (const auto& t : f.types) {
    if (t.visibility == Visibility::Public) names.push_back(t.name);
  }
  for (const auto& s : f.statics) {
    if (s.visibility == Visibility::Public) names.push_back(s.name);
  }
  // std::unique drops only neighbours that are equal, so the sort has to come first: open, close,
  // open becomes close, open.
  std::stable_sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The text passes share one cut of the file into lines and one list of function spans.
void semantic_passes(std::string_view path, std::string_view source, std::string_view ext, Facts& f) {
  const std::vector<std::string_view> lines = lines::split_lines(source);
  // Spans come from the defined functions only; declarations get none.
  const std::vector<function_span::FunctionSpan> spans = function_span::spans_of(f.functions);
  f.activation = activation::activation_sites_from_parts(source, lines, ext, f.functions, spans, f.calls);
  f.guards = guard_sites::guard_sites_from_lines(lines, spans);
  f.body_fingerprints = body_fingerprint::body_fingerprints_from_spans(lines, spans);
  f.thin_wrappers = thin_wrapper::thin_wrappers_from_spans(lines, spans);
  // Declarations take part here, so a comment above one can be linked too. The temporary that may
  // own the merged list lives until the end of this full statement, which covers the call.
  f.doc_comments = doc_linker::link_doc_lines_to_symbols(semantic_language::extension_of(path), lines,
                                                         *WithDeclarations(f).all, f.types, f.statics);
  f.comment_fingerprints.fingerprints = comment_fingerprint::fingerprint_from_links(f.doc_comments);
}

}  // namespace

// "src//a.rs" equals "src/a.rs", but "./a.rs" differs from "a.rs" and "/a" from "a".
bool same_path_components(std::string_view a, std::string_view b) { return components(a) == components(b); }

// Each thread has its own single entry, so no lock is needed; the reference lets a caller replace
// or clear it.
std::optional<FactsMemo>& facts_memo() {
  thread_local std::optional<FactsMemo> memo;
  return memo;
}

Facts Facts::extract_for_ext_uncached(std::string_view path, std::string_view source, std::string_view ext) {
  Facts f;
  const std::optional<SyntaxTree> tree = parse_tree_for_ext(ext, source);
  // Without a tree only the fingerprint is filled; every other member keeps its default.
  if (!tree || !*tree) {
    f.fingerprint = harvester::harvest_tree(SyntaxTree{}, source, ext);
    return f;
  }
  const TSNode root = ts_tree_root_node(tree->get());
  // The passes below walk the same tree: the cursor runs over it once.
  const tree_walk::SharedWalkScope shared_walk(root);
  f.functions = functions::extract::functions_from_root(root, source, ext, &f.declarations);
  f.types = types::extract::types_from_root(root, source, path, ext, f.functions);
  statics::extract::walk(root, source, ext, f.statics);
  f.calls = calls::extract::calls_from_root(root, source, ext, f.functions, f.types);
  error_handling::extract::walk(root, source, ext, f.functions, f.error_handling);
  control_flow::extract::walk(root, source, ext, 0, f.control_flow);
  f.max_nesting_depth = control_flow::extract::max_nesting(f.control_flow);
  f.cognitive_complexity = control_flow::extract::cognitive_complexity(f.control_flow);
  // This assignment must precede the walk, which is handed the same vector to add to; the other
  // way round it would overwrite the walk's sites.
  f.concurrency.sites = concurrency::extract::async_function_sites(f.functions);
  concurrency::extract::walk(root, source, ext, f.functions, f.concurrency.sites);
  semantic_passes(path, source, ext, f);
  f.syntax_errors = syntax::syntax_errors_from_root(root, source, ext, base::unicode::to_valid_utf8(path));
  if (ext == "rs") file_context::collect_rust_test_spans(root, source, f.rust_test_spans);
  const bool test_file = fields::extract::is_test_file(path);
  fields::extract::walk(root, source, ext, test_file, f.field_accesses.accesses);
  // Needs the calls and the Rust test spans collected above; for other extensions the spans are
  // empty and only the path speaks for a test.
  f.effect_calls = calls::model::effect_calls_from_calls(f.calls.calls, test_file, f.rust_test_spans);
  f.fingerprint = harvester::harvest_root(root, source, ext);
  // Replaces the exports of the harvested fingerprint, so it has to follow harvest_root.
  f.fingerprint.exports = public_names(f);
  // The test is by name: a private function named like a public type documents it.
  for (auto& c : f.comment_fingerprints.fingerprints) {
    c.documents_public = std::binary_search(f.fingerprint.exports.begin(), f.fingerprint.exports.end(), c.symbol);
  }
  return f;
}

std::shared_ptr<const Facts> Facts::extract_shared_for_ext(std::string_view path, std::string_view source,
                                                           std::string_view ext) {
  std::optional<FactsMemo>& memo = facts_memo();
  // The whole source is compared, not a hash, so an edited text cannot be taken for the old one.
  // The short extension is compared first.
  if (memo && memo->extension == ext && memo->source == source && same_path_components(memo->path, path)) {
    return memo->facts;
  }
  auto facts = std::make_shared<const Facts>(extract_for_ext_uncached(path, source, ext));
  // The memo owns copies because the arguments are only views. Facts handed out earlier stay alive
  // through their own shared pointers.
  memo = FactsMemo{std::string(path), std::string(ext), std::string(source), facts};
  return facts;
}

std::shared_ptr<const Facts> Facts::extract_shared(std::string_view path, std::string_view source) {
  return extract_shared_for_ext(path, source, semantic_language::extension_of(path));
}

// Returns a copy, which the caller may change without touching the memo's facts.
Facts Facts::extract_for_ext(std::string_view path, std::string_view source, std::string_view ext) {
  return *extract_shared_for_ext(path, source, ext);
}

Facts Facts::extract(std::string_view path, std::string_view source) {
  return extract_for_ext(path, source, semantic_language::extension_of(path));
}

}  // namespace tarnwick::facts
