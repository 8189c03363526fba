#pragma once
// The rules by which index generation fills the symbol records of symbols.json: the
// stable id, the functions kept (none nested in another), the one-line signature, the
// variants of a Rust enumeration, test-code overlap, the CommonJS export rule and the
// cross references over the whole list. Pure functions over plain values; the per-file
// source facts are turned into these inputs by `extract_file_symbols` and `file_calls`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvex/src/generator.hpp"
#include "morvex/src/index.hpp"
#include "tarnwick/src/types/model.hpp"
#include "tarnwick/src/visibility.hpp"

namespace morvex::commands::generate_cmd {

// What a symbol record stands for, as the id's prefix tells it.
enum class IdKind : std::uint8_t { Function, Type, Interface, Trait, Static, Constant };

// "fn::parse@12", "type::Config@3", ... The file is no part of the id.
std::string stable_id(IdKind kind, std::string_view name, std::uint32_t start_line);

// First and last line of a definition, counted from 1 (bounds included).
struct LineSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Positions of the functions that no other one encloses: a function is left out when
// another starts on an earlier line and ends on the same or a later line. Identical
// spans both stay. In the given order.
std::vector<std::size_t> filter_nested_functions(std::span<const LineSpan> functions);

// Whether a function record is a named declaration (not a closure, lambda, function
// expression or anonymous literal): one declared inside another function is listed too.
bool is_named_declaration(const tarnwick::functions::model::FunctionDef& f);

// Whether a site lies in test code: its lines and one test span's lines overlap,
// bounds included.
bool in_test_code(LineSpan site, std::span<const LineSpan> test_spans);

struct SignatureParameter {
  std::optional<std::string> name;
  std::optional<std::string> type;
  bool receiver = false;  // self, this: never shown
};

// The one-line declaration of a function by the file's extension (exact, lower case);
// none for an extension without a form ("mjs", "java", "hh", ...).
std::optional<std::string> build_signature(std::string_view extension, std::string_view name,
                                           std::span<const SignatureParameter> parameters,
                                           const std::optional<std::string>& return_type);

// Adds the variant that one comma-separated piece of an enumeration body names, if
// any: attribute and comment lines dropped, the name a leading run of letters, digits
// and underscores that begins with an upper-case letter, the payload in parentheses
// or braces as its type text.
void push_enum_variant(std::string_view piece, std::vector<index::SymbolMember>& members);

// The variants of a Rust enumeration from the file's text and the definition's byte
// span [begin, end); none when the span is off a character boundary or holds no body.
std::vector<index::SymbolMember> enum_variants(std::string_view file_text, std::size_t begin, std::size_t end);

// The members a type lists: the named public or crate-wide fields of a struct or class,
// the variants of an enumeration in an "rs" file (from `source` and the type's byte
// span); none for every other type.
std::vector<index::SymbolMember> struct_members(const tarnwick::types::model::TypeDef& type,
                                                std::string_view extension, std::string_view source);

// The names that a JavaScript file's CommonJS exports make public.
std::set<std::string> cjs_exported_names(std::string_view path, std::string_view text);

// Whether the extension ("js", "jsx", "mjs") makes CommonJS exports count.
bool uses_cjs_exports(std::string_view extension);

// "Public" for a public symbol, and in a JavaScript file for a name among
// `cjs_public` (null elsewhere); "Private" for every other visibility.
index::SymbolVisibility symbol_visibility(tarnwick::visibility::Visibility analysed, std::string_view name,
                                          const std::set<std::string>* cjs_public);

// One call site: the enclosing function's name and the called name.
struct CallPair {
  std::string caller;
  std::string callee;
};

// The call sites of one map file, in the order the source analysis lists them.
struct FileCalls {
  std::string file;  // as the records' `file`
  std::vector<CallPair> calls;
};

// Fills `callers` and `callees` over the whole list from the files' call sites, the
// files in map order. A caller is the last record of its name in its file; a callee the
// first of the called name in the same file, else the first in the list; a call of a
// record to itself adds nothing; each id stands at most once in a list.
void cross_reference(std::vector<index::SymbolEntry>& records, std::span<const FileCalls> files);

// The call sites of one file, each caller named as its function record is: the facts
// name a method's caller by its qualified name.
FileCalls file_calls(std::string_view map_path, const generator::CachedFileFacts& cached);

// The symbol records of one file: the functions no other one encloses, then the types,
// then the statics and constants, in the facts' order. `absolute_path` gives the
// extension; `map_path` is copied into `file`. `callers` and `callees` stay empty.
std::vector<index::SymbolEntry> extract_file_symbols(std::string_view absolute_path, std::string_view map_path,
                                                     const generator::CachedFileFacts& cached);

}  // namespace morvex::commands::generate_cmd

// ===== one generation: the index files, the rendered map, .gitignore, the chat bundle =====

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "base/src/file_stamp.hpp"
#include "base/src/result.hpp"
#include "morvex/src/subsystem/detect.hpp"
#include "morvex/src/types.hpp"

namespace morvex::commands::generate_cmd {

// The options of `generate`, as the command line names them.
struct GenerateOptions {
  std::string format = "md";  // "json" or "toml" exactly; anything else is Markdown
  std::optional<std::string> name;
  std::optional<std::string> purpose;
  std::optional<std::filesystem::path> chat_output;
  bool chat = false;
  bool chat_stdout = false;
};

// The whole pipeline on the caller's thread; the purpose may be asked for on the
// terminal only when `allow_prompt`.
base::Status generate_with_purpose_prompt(const std::filesystem::path& root, const std::filesystem::path& output,
                                          const GenerateOptions& options, bool allow_prompt);
base::Status generate(const std::filesystem::path& root, const std::filesystem::path& output,
                      const GenerateOptions& options);

// Brings the index under `root`/.morvex up to date after the files of `changed` (paths as
// the staleness check lists them: edited, added or deleted) changed, reading and parsing
// only those files. Each one's own records (its file record, symbols, quality and style
// records, fingerprint, entry-point mark) become what a generation writes for its text;
// what other files say of it (fan-in, hotspot, callers from other files, its layer as
// the dependency graph settled it, its subsystem, edges, embeddings) and the totals
// drawn from every file keep the last generation's values, except that nothing names a
// deleted file any more. A file already as recorded is passed over, so that copies
// refreshing one root side by side do the work once. Writes nothing when the index on
// disk cannot be read. Returns the elapsed time.
base::Result<std::chrono::nanoseconds> incremental_refresh(const std::filesystem::path& root,
                                                           const std::vector<std::string>& changed);

// Runs `body` holding the root's index lock (this process's and every other's).
void with_index_lock(const std::filesystem::path& root, const std::function<void()>& body);

// Forgets what this process kept of earlier runs (every root).
void clear_kept_results();

// Called, when set, between the map pass and the index files (tests edit files there).
extern void (*after_map_pass_hook)(const std::filesystem::path& root);

// ----- the index files ---------------------------------------------------------------

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ" ("1970-01-01T00:00:00Z" before 1970).
std::string index_timestamp();

// Writes a temporary file beside the target, then renames it over the target (no flush
// to disk); the temporary file is removed on failure. The error is the system's text.
// A regular file (not a link) that already holds the bytes is left as it is.
base::Status write_atomic(const std::filesystem::path& target, std::string_view bytes);
// The same without looking at what the target holds: for bytes known to differ.
base::Status replace_index_file(const std::filesystem::path& target, std::string_view bytes);

// The record of files.json of one map entry.
index::FileEntry file_record(const types::FileEntry& e, std::uint8_t layer, std::uint32_t fan_in,
                             std::uint32_t weighted_fan_in);
// The records of files.json: one per map entry in map order.
std::vector<index::FileEntry> file_records(const types::MorvexFile& map,
                                           const std::map<std::string, std::uint32_t>& fan_in,
                                           const std::map<std::string, std::uint32_t>& weighted_fan_in);

// The subsystems declared in morvex.toml (enriched; no note), else detected.
// With `memo`, a detection whose inputs are unchanged is not made again.
subsystem::detect::SubsystemDetection subsystem_records(const std::filesystem::path& root,
                                                        const std::vector<index::FileEntry>& files,
                                                        const types::DependencyMap& deps,
                                                        subsystem::detect::DetectMemo* memo = nullptr);

// Gives every record of ids that records of different files share "@" and its file.
void disambiguate_ids(std::vector<index::SymbolEntry>& records);

// The per-file parts of the index a process keeps for the next run of the same root,
// each reused only while its file's text is what it was made from.
struct IndexMemo {
  struct FileSymbols {
    std::array<unsigned char, 32> digest{};  // of the text the records came from
    std::vector<index::SymbolEntry> records;  // before ids are shared out and calls joined
    FileCalls calls;
  };
  struct DocConcepts {
    std::string text;
    std::optional<index::DocConceptEntry> entry;
    std::optional<base::file_stamp::FileStamp> stamp;  // while it stands for `text`
  };
  // A file's records as symbols.json holds them (ids shared out, calls joined), with
  // their text there.
  struct FileSymbolsText {
    std::vector<index::SymbolEntry> records;
    std::string text;
  };
  std::unordered_map<std::string, FileSymbols> symbols;      // by map path
  std::unordered_map<std::string, DocConcepts> doc_concepts;  // by absolute path
  std::unordered_map<std::string, FileSymbolsText> symbols_text;  // by map path
  subsystem::detect::DetectMemo subsystems;
};

// The symbols of every entry with facts, in map order, ids made unique across files,
// with callers and callees. With `memo`, a file whose digest is unchanged is not
// extracted again, and afterwards the memo holds this run's files only.
std::vector<index::SymbolEntry> symbol_records(const std::filesystem::path& root, const types::MorvexFile& map,
                                               const generator::FactsCache& facts, IndexMemo* memo = nullptr);

// The text of symbols.json for the records (to_json's, byte for byte). With `memo`, the
// records of a file that equal its records of the last run keep their text, and
// afterwards the memo holds this run's files only.
std::string symbols_json(const std::vector<index::SymbolEntry>& records, IndexMemo* memo = nullptr);

std::vector<index::EdgeRecord> edge_records(const types::DependencyMap& deps);

// The Import edges into each file, and the most of them (at least 1).
struct ImportCounts {
  std::map<std::string, std::uint32_t> by_target;
  float most = 1.0f;
};
ImportCounts import_counts(const types::DependencyMap& deps);
// The quality record of the file at a map path with these facts.
index::QualityEntry quality_record(std::string_view path, const generator::CachedFileFacts& cached,
                                   const ImportCounts& imports);
std::vector<index::QualityEntry> quality_records(const std::filesystem::path& root, const types::MorvexFile& map,
                                                 const generator::FactsCache& facts,
                                                 const types::DependencyMap& deps);

// "rust", "go", "python", "typescript", "javascript", "c++", "swift" or "unknown".
std::string_view style_language(const std::filesystem::path& path);
// The style excerpt of one map entry: none for a language without one or a file
// without functions.
std::optional<index::StyleExcerpt> style_excerpt(const std::filesystem::path& root, const types::FileEntry& e,
                                                 const generator::CachedFileFacts& cached);
index::StyleIndex style_index(const std::filesystem::path& root, const types::MorvexFile& map,
                              const generator::FactsCache& facts, std::string generated_at);

// The prose documents below the root in path order (hidden and build directories pruned).
std::vector<std::filesystem::path> collect_doc_files(const std::filesystem::path& root);
std::optional<index::DocConceptEntry> doc_concept_entry(const std::filesystem::path& root,
                                                        const std::filesystem::path& path);
// With `memo`, a document whose text is unchanged keeps its entry.
index::DocConceptIndex doc_concept_index(const std::filesystem::path& root, std::string generated_at,
                                         IndexMemo* memo = nullptr);

// The content fingerprint of every map entry from the text the map pass read.
std::map<std::string, std::string> compute_file_hashes(const std::filesystem::path& root,
                                                       const types::MorvexFile& map,
                                                       const generator::FactsCache& facts);
// The lines of every map entry's text as the map pass read it.
std::uint64_t count_total_lines(const std::filesystem::path& root, const types::MorvexFile& map,
                                const generator::FactsCache& facts);
std::uint64_t count_lines(std::string_view text);
bool has_cpp_sources(const std::filesystem::path& dir);
// The primary language and the language list of a root.
std::pair<std::string, std::vector<std::string>> project_languages(const std::filesystem::path& root);
// The trimmed output of `git rev-parse HEAD` in the root, or "".
std::string head_commit(const std::filesystem::path& root);

// Without `with_commit` the commit is left empty (a refresh keeps the generation's).
index::ProjectIndex project_record(const std::filesystem::path& root, const types::MorvexFile& map,
                                   const generator::FactsCache& facts,
                                   const subsystem::detect::SubsystemDetection& subsystems, bool with_commit = true);

// The lines "MORVEX.md" and ".morvex/" that the text's trimmed lines lack, in that order.
std::vector<std::string> ensure_gitignore(std::string_view text);

// The embedding text of one production file: description, the first 48 symbols' names,
// doc comments and signatures, the exports, the path's words; joined with line feeds.
std::string embedding_text_for_file(const index::FileEntry& file, const std::vector<const index::SymbolEntry*>& symbols);
// (path, text) for every production file with a description, in list order.
std::vector<std::pair<std::string, std::string>> embedding_rows(const std::vector<index::FileEntry>& files,
                                                                const std::vector<index::SymbolEntry>& symbols);

}  // namespace morvex::commands::generate_cmd
