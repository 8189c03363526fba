/*
 * Locates the index directory for a root, matches typed paths to index entries, and describes the
 * index records to the JSON layer. A root's own project.json settles the location first; failing
 * that, git's worktree listing is parsed and its main worktree checked for an index to borrow.
 * Path queries and entry paths pass through the same normalization, then an exact match is tried
 * before a unique suffix match, either by scanning the list or through a prepared lookup. The
 * record tables at the end tie each struct member to its JSON key and are built on first use.
 */
#include "morvex/src/index.hpp"

#include <system_error>

#include "base/src/process.hpp"
#include "morvex/src/index/git.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/walk.hpp"

namespace morvex::index {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ----- finding the index --------------------------------------------------------

bool has_index(const fs::path& root) {
  // Passing an error code makes a missing directory or a failed status query count as "no index"
  // instead of throwing. Only project.json is tested, so its presence says nothing about the other
  // index files.
  std::error_code ec;
  return fs::is_regular_file(root / kIndexDirName / "project.json", ec);
}

fs::path index_dir(const fs::path& root) {
  // Testing the root's own index first keeps the common case free of a git process. The last
  // return gives the same path as this one, but then for an index that does not exist yet.
  if (has_index(root)) return root / kIndexDirName;
  if (auto main = borrowed_index_root(root)) return *main / kIndexDirName;
  return root / kIndexDirName;
}

// Git lists the main worktree first, so the first matching line is enough and later "worktree "
// lines for linked worktrees are never reached.
std::optional<std::string> main_worktree_of_listing(std::string_view listing) {
  constexpr std::string_view kPrefix = "worktree ";
  while (!listing.empty()) {
    const std::size_t lf = listing.find('\n');
    // On a last line without a newline lf is npos, and substr then takes all the remaining text,
    // so that line is still examined before the loop ends.
    std::string_view line = listing.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= kPrefix.size() && line.substr(0, kPrefix.size()) == kPrefix) {
      // Everything after the prefix is the path, so spaces inside it survive; only the ends are
      // trimmed.
      return base::unicode::trim(line.substr(kPrefix.size()));
    }
    if (lf == std::string_view::npos) break;
    listing.remove_prefix(lf + 1);
  }
  return std::nullopt;
}

namespace {

// The parts are views into the parsed text, which must outlive this value. The absolute flag keeps
// "/a" and "a" apart, since both have the single part "a".
struct ParsedPath {
  bool absolute = false;
  std::vector<std::string_view> parts;
  friend bool operator==(const ParsedPath&, const ParsedPath&) = default;
};

// Splits at slashes without resolving anything: "/a//b/./c/" becomes absolute with parts a, b, c,
// while "./a" keeps its dot and so differs from "a". A ".." stays an ordinary part, because
// removing it could change the meaning where links are involved.
ParsedPath parse_path(std::string_view p) {
  ParsedPath out;
  out.absolute = !p.empty() && p.front() == '/';
  bool first = true;
  std::size_t start = 0;
  // The bound includes p.size() so that a trailing slash, which puts start exactly there, yields
  // one last empty part; the test below drops it.
  while (start <= p.size()) {
    const std::size_t slash = p.find('/', start);
    const std::string_view part = p.substr(start, slash == std::string_view::npos ? p.size() - start : slash - start);
    // Only a relative path keeps a "." that stands first.
    const bool leading_dot = first && start == 0 && !out.absolute;
    if (!part.empty() && (part != "." || leading_dot)) out.parts.push_back(part);
    first = false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

// Purely textual, so two spellings that reach one directory through a link compare as different.
bool same_parsed_path(std::string_view a, std::string_view b) { return parse_path(a) == parse_path(b); }

// Each failed step means "nothing to borrow", so callers cannot tell a missing git repository from
// a main worktree without an index. The cheap checks on the root come before the git process is
// started.
std::optional<fs::path> borrowed_index_root(const fs::path& root) {
  if (has_index(root)) return std::nullopt;
  const std::string& root_text = root.native();
  // The listing is converted by lossy_utf8 further down, whereas this text is compared as it
  // stands, so a root that is not valid UTF-8 stops here.
  if (!base::unicode::is_valid_utf8(root_text)) return std::nullopt;
  const base::process::Outcome run = git::run(root, {"worktree", "list", "--porcelain"}, 10s);
  // The outcome is a variant: get_if gives null when the run ended as something other than
  // Finished, and a finished run must also report success before its output is used.
  const auto* done = std::get_if<base::process::Finished>(&run);
  if (done == nullptr || !done->success()) return std::nullopt;
  const auto candidate = main_worktree_of_listing(walk::lossy_utf8(done->out));
  if (!candidate) return std::nullopt;
  std::error_code ec;
  // Git may still list a worktree whose directory is gone, and the listing could also name
  // something that is not a directory; neither can lend an index.
  if (!fs::is_directory(*candidate, ec)) return std::nullopt;
  // When the root is itself the main worktree there is nowhere else to look, as its own index was
  // already found missing.
  if (same_parsed_path(*candidate, root_text)) return std::nullopt;
  // Asks has_index rather than index_dir, so borrowing goes one step at most and cannot recurse.
  if (!has_index(*candidate)) return std::nullopt;
  return fs::path(*candidate);
}

namespace {

// The suffix rule of a lookup, over lookup forms that `normal_of(i)` gives for entry i.
template <class NormalOf>
const FileEntry* resolve_by_suffix(const std::string& wanted, const std::vector<FileEntry>& entries,
                                   NormalOf&& normal_of) {
  // A suffix matches only at a component boundary.
  const std::string suffix = !wanted.empty() && wanted.front() == '/' ? wanted : "/" + wanted;
  // Remembers the one match so far. With the slash put in front, the query "b.cpp" matches
  // "src/b.cpp" but not "src/ab.cpp"; a query that already starts with a slash is used unchanged.
  const FileEntry* found = nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Use this view only within the current round: the scanning caller hands out its scratch
    // string, which the next call overwrites.
    const std::string_view normal = normal_of(i);
    // Equality is tested too because a path with no directory, such as "b.cpp", does not end with
    // "/b.cpp".
    if (!normal.ends_with(suffix) && normal != wanted) continue;
    // A second match ends the search with null instead of picking one: "mod.rs" finds nothing when
    // both "a/mod.rs" and "b/mod.rs" are listed. The caller sees the same null as for no match.
    if (found != nullptr) return nullptr;  // ambiguous
    found = &entries[i];
  }
  return found;
}

}  // namespace

// The exact pass runs over the whole list before suffixes are considered, so "main.go" names a
// root file even when "cmd/main.go" stands earlier. The result points into the entries vector and
// becomes invalid when that vector reallocates or is destroyed.
const FileEntry* resolve_file_entry(std::string_view query, const std::vector<FileEntry>& entries) {
  const std::string wanted = normalize_lookup_path(query);
  for (const FileEntry& e : entries) {
    if (normalize_lookup_path(e.path) == wanted) return &e;
  }
  // Owns the normalized text outside the lambda; a view of a string local to the lambda would
  // dangle as soon as it returned.
  std::string scratch;
  return resolve_by_suffix(wanted, entries, [&](std::size_t i) -> std::string_view {
    scratch = normalize_lookup_path(entries[i].path);
    return scratch;
  });
}

// Both tables refer to entries by index, so position i in normal must stay the form of entries[i].
// Normalizing here once spares each later query from doing it again for the whole list.
FileEntryLookup make_file_entry_lookup(const std::vector<FileEntry>& entries) {
  FileEntryLookup lookup;
  lookup.normal.reserve(entries.size());
  lookup.first.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    lookup.normal.push_back(normalize_lookup_path(entries[i].path));
    // try_emplace leaves an existing key alone, so when "README.md" and "Readme.md" both become
    // "readme.md", the earlier index stays. That is the entry a front-to-back scan would return.
    lookup.first.try_emplace(lookup.normal.back(), i);
  }
  return lookup;
}

const FileEntry* resolve_file_entry(std::string_view query, const std::vector<FileEntry>& entries,
                                    const FileEntryLookup& lookup) {
  // Guards the indexing below against a list that grew or shrank since the lookup was made. A list
  // of equal length whose entries were replaced or reordered passes this test, so the lookup must
  // be rebuilt after such a change.
  if (lookup.normal.size() != entries.size()) return nullptr;
  const std::string wanted = normalize_lookup_path(query);
  if (const auto it = lookup.first.find(wanted); it != lookup.first.end()) return &entries[it->second];
  // The stored strings outlive the call, so views of them can be handed out without a scratch
  // buffer.
  return resolve_by_suffix(wanted, entries, [&](std::size_t i) -> std::string_view { return lookup.normal[i]; });
}

// Queries and stored paths must both go through here, or they will not compare equal:
// "Src\Main.CPP" and "src/main.cpp" both end as "src/main.cpp". Replacing byte by byte is sound in
// UTF-8, where a backslash byte never occurs inside a longer character.
std::string normalize_lookup_path(std::string_view path) {
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  return base::unicode::to_lower(slashed);
}

}  // namespace morvex::index

// ----- record tables ---------------------------------------------------------------

namespace base::json::codec {

using namespace morvex::index;

using namespace shorthand;

// Each table pairs a member pointer with a separately written key, so renaming a C++ member leaves
// the JSON key as it was, while changing the string changes the file format.
const StructDesc& RecordSpec<ProjectIndex>::desc() {
  using R = ProjectIndex;
  // A function-local static is initialized once, even with several threads calling. The object is
  // allocated and never deleted, so the reference stays usable while other static objects are
  // being destroyed at exit. The tables below follow the same pattern.
  static const StructDesc& d = *new StructDesc(
      "ProjectIndex", {
                          field<&R::name>("name", E, E, N),
                          field<&R::one_liner>("one_liner", E, E, N),
                          field<&R::language_primary>("language_primary", E, E, N),
                          field<&R::languages>("languages", E, E, N),
                          field<&R::total_files>("total_files", E, E, N),
                          field<&R::total_lines>("total_lines", E, E, N),
                          field<&R::subsystems>("subsystems", E, E, N),
                          field<&R::entry_points>("entry_points", E, E, N),
                          field<&R::generated_at>("generated_at", E, E, N),
                          field<&R::tarnwick_version>("tarnwick_version", E, E, N),
                          field<&R::flat_repo_note>("flat_repo_note", D, E, W),
                          field<&R::file_hashes>("file_hashes", E, E, N),
                          field<&R::generated_at_commit>("generated_at_commit", E, E, N),
                          field<&R::skipped_files>("skipped_files", D, D, W),
                      });
  return d;
}

// Where its Part is silent, a record's array form takes the same defaults as its object form.
const StructDesc& RecordSpec<FileEntry>::desc() {
  using R = FileEntry;
  // Each std::optional member here takes D, D, W, as do the two tag lists and evidence_lines.
  // description_authored is the one field with D, D, N, so do not align it with its neighbours by
  // habit.
  static const StructDesc& d = *new StructDesc("FileEntry", {
                                             field<&R::path>("path", E, E, N),
                                             field<&R::layer>("layer", E, E, N),
                                             field<&R::file_kind>("file_kind", E, E, N),
                                             field<&R::subsystem>("subsystem", D, D, W),
                                             field<&R::description>("description", E, E, N),
                                             field<&R::exports>("exports", E, E, N),
                                             field<&R::role>("role", D, D, W),
                                             field<&R::surface_tags>("surface_tags", D, D, W),
                                             field<&R::quality_tags>("quality_tags", D, D, W),
                                             field<&R::hotspot>("hotspot", E, E, N),
                                             field<&R::description_authored>("description_authored", D, D, N),
                                             field<&R::weighted_fan_in>("weighted_fan_in", D, D, W),
                                             field<&R::fan_in>("fan_in", E, E, N),
                                             field<&R::risk_score>("risk_score", E, E, N),
                                             field<&R::evidence_lines>("evidence_lines", D, D, W),
                                             field<&R::semantic_summary>("semantic_summary", D, D, W),
                                             field<&R::analysis>("analysis", D, D, W),
                                         });
  return d;
}

const StructDesc& RecordSpec<SubsystemIndex>::desc() {
  using R = SubsystemIndex;
  // All the fields share the same E, E, N settings, and the struct has no optional member.
  static const StructDesc& d = *new StructDesc("SubsystemIndex", {
                                                  field<&R::name>("name", E, E, N),
                                                  field<&R::purpose>("purpose", E, E, N),
                                                  field<&R::files>("files", E, E, N),
                                                  field<&R::interface_symbols>("interface_symbols", E, E, N),
                                                  field<&R::hotspot_files>("hotspot_files", E, E, N),
                                                  field<&R::internal_edge_density>("internal_edge_density", E, E, N),
                                                  field<&R::external_callers>("external_callers", E, E, N),
                                              });
  return d;
}

const StructDesc& RecordSpec<EdgeRecord>::desc() {
  using R = EdgeRecord;
  // The words for kind come from the header's EnumWords table, lower case here: "import", "call",
  // "trait". A new enumerator needs a word at the matching position there.
  static const StructDesc& d = *new StructDesc("EdgeRecord", {
                                              field<&R::from>("from", E, E, N),
                                              field<&R::to>("to", E, E, N),
                                              field<&R::kind>("kind", E, E, N),
                                              field<&R::annotation>("annotation", D, D, W),
                                          });
  return d;
}

const StructDesc& RecordSpec<QualityEntry>::desc() {
  using R = QualityEntry;
  // The trailing lists hold further accepted keys. "fan_in" leads to import_fan_in in this record,
  // while in a FileEntry the same text is the key of a separate member, so the two should not be
  // confused when renaming.
  static const StructDesc& d = *new StructDesc("QualityEntry",
                            {
                                field<&R::file>("file", E, E, N),
                                field<&R::quality_score>("quality_score", E, E, N, {"hotspot_score"}),
                                field<&R::thin_wrapper_ratio>("thin_wrapper_ratio", D, D, W),
                                field<&R::identifier_clarity>("identifier_clarity", D, D, W),
                                field<&R::activation_quality>("activation_quality", D, D, W),
                                field<&R::import_fan_in>("import_fan_in", E, E, N, {"fan_in"}),
                                field<&R::cognitive_complexity_max>("cognitive_complexity_max", E, E, N),
                                field<&R::doc_coverage>("doc_coverage", E, E, N),
                            });
  return d;
}

const StructDesc& RecordSpec<StyleExcerpt>::desc() {
  using R = StyleExcerpt;
  // Only conventions departs from E, E, N, although it is a plain map and not an optional.
  static const StructDesc& d = *new StructDesc("StyleExcerpt", {
                                                field<&R::file>("file", E, E, N),
                                                field<&R::language>("language", E, E, N),
                                                field<&R::idiom_category>("idiom_category", E, E, N),
                                                field<&R::excerpts>("excerpts", E, E, N),
                                                field<&R::conventions>("conventions", D, D, W),
                                            });
  return d;
}

const StructDesc& RecordSpec<StyleIndex>::desc() {
  using R = StyleIndex;
  // The entries are StyleExcerpt records, which have their own table above, so a change to an
  // excerpt's keys belongs there.
  static const StructDesc& d = *new StructDesc("StyleIndex", {
                                              field<&R::generated_at>("generated_at", E, E, N),
                                              field<&R::entries>("entries", E, E, N),
                                          });
  return d;
}

const StructDesc& RecordSpec<DocConceptEntry>::desc() {
  using R = DocConceptEntry;
  static const StructDesc& d = *new StructDesc("DocConceptEntry", {
                                                   field<&R::path>("path", E, E, N),
                                                   field<&R::headings>("headings", E, E, N),
                                                   field<&R::term_freq>("term_freq", E, E, N),
                                                   field<&R::length>("length", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<DocConceptIndex>::desc() {
  using R = DocConceptIndex;
  // Has the same outer shape as StyleIndex, but its elements are described by the DocConceptEntry
  // table.
  static const StructDesc& d = *new StructDesc("DocConceptIndex", {
                                                   field<&R::generated_at>("generated_at", E, E, N),
                                                   field<&R::entries>("entries", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<SymbolMember>::desc() {
  using R = SymbolMember;
  // The member kinds are spelled "field" and "variant" in lower case, unlike the capitalized words
  // of SymbolKind and SymbolVisibility used by the enclosing symbol.
  static const StructDesc& d = *new StructDesc("SymbolMember", {
                                                field<&R::name>("name", E, E, N),
                                                field<&R::kind>("kind", E, E, N),
                                                field<&R::type_str>("type_str", D, D, W),
                                                field<&R::doc_comment>("doc_comment", D, D, W),
                                            });
  return d;
}

const StructDesc& RecordSpec<SymbolEntry>::desc() {
  using R = SymbolEntry;
  // Of the two optional members, doc_comment takes N where signature takes W, in line with the
  // header's note that a missing doc is written as null. The callers and callees lists hold stable
  // ids, so they refer to the stable_id of symbols and not to their names.
  static const StructDesc& d = *new StructDesc("SymbolEntry", {
                                               field<&R::stable_id>("stable_id", E, E, N),
                                               field<&R::name>("name", E, E, N),
                                               field<&R::kind>("kind", E, E, N),
                                               field<&R::file>("file", E, E, N),
                                               field<&R::start_line>("start_line", E, E, N),
                                               field<&R::end_line>("end_line", E, E, N),
                                               field<&R::visibility>("visibility", E, E, N),
                                               field<&R::cognitive_complexity>("cognitive_complexity", E, E, N),
                                               field<&R::callers>("callers", E, E, N),
                                               field<&R::callees>("callees", E, E, N),
                                               field<&R::doc_comment>("doc_comment", D, D, N),
                                               field<&R::signature>("signature", D, D, W),
                                               field<&R::members>("members", D, D, W),
                                               field<&R::has_guard_coverage>("has_guard_coverage", E, E, N),
                                               field<&R::panic_sites>("panic_sites", E, E, N),
                                               field<&R::trait_impl>("trait_impl", D, D, W),
                                           });
  return d;
}

}  // namespace base::json::codec
