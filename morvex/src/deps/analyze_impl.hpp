#pragma once
// The steps of dependency analysis: the crate and module names of the root manifests,
// one file's import edges, the call-target index and one file's call edges, and the
// removal of repeated edges.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "morvex/src/deps.hpp"
#include "morvex/src/deps/adapter.hpp"
#include "morvex/src/deps/exports_wiring.hpp"
#include "morvex/src/lang_python.hpp"
#include "morvex/src/lang_rust.hpp"
#include "morvex/src/types.hpp"

namespace tarnwick::facts {
struct Facts;
}

namespace morvex::deps::analyze_impl {

struct ManifestNames {
  // The package and [lib] names of the root Cargo.toml ("-" read as "_") and the
  // go.mod module path: ascending, once each.
  std::vector<std::string> names;
  // The go.mod module path alone.
  std::optional<std::string> go_module;
  friend bool operator==(const ManifestNames&, const ManifestNames&) = default;
};
ManifestNames read_manifest_names(const std::filesystem::path& root);
std::vector<std::string> detect_crate_names(const std::filesystem::path& root);

// What every file of one run shares.
struct RunContext {
  std::filesystem::path root;
  adapter::KnownFiles known;
  ManifestNames names;
  lang_rust::CratePatterns rust;  // of names.names
  std::vector<std::string> package_roots;  // of known
  exports_wiring::ExportTables exports;
  std::vector<lang_python::ImportRoot> python_roots;  // where absolute Python imports are looked up
};

// The import and export-wiring edges of one mapped file, given its text: its
// adapter's targets, or the fallback scanner's when the adapter found nothing, kept
// when known and not the file itself; then its wiring edges.
std::vector<types::DepEdge> collect_file_edges(const RunContext& run, std::string_view path, std::string_view text);

// What a file defines that a call can reach: only functions, methods and constructors,
// never a variable, a field or a constant.
struct Callables {
  std::set<std::string, std::less<>> free;     // functions without an owner; C++ namespace functions too
  std::set<std::string, std::less<>> types;    // classes and structs: a call of the name constructs one
  std::set<std::string, std::less<>> nested;   // types nested in another (members of it)
  std::set<std::string, std::less<>> members;  // "Owner::name": methods, and namespace functions
  std::set<std::string, std::less<>> defined;  // "Owner::name" of the methods defined (not only declared)
  std::string package;  // a Go file's package clause: what "pkg.F()" calls it by
  bool never_callee = false;  // a minified script
  friend bool operator==(const Callables&, const Callables&) = default;
};
// From a file's facts: its functions, declarations and types.
Callables callables_of(std::string_view path, std::string_view text, const tarnwick::facts::Facts& facts);

// How a call names its callee: alone ("f()"), through an owner or a module written
// with "::" or as a bare name before "." ("T::f()", "pkg.F()", "mod.f()"), through the
// object itself ("self.f()", "this->f()"), or through any other expression
// ("file->Sync()", "key.empty()").
// "x.f()" on a bare name is Dotted where "." may also qualify (not in C, C++ or Rust):
// a module's, a package's or a type's f when one holds it, else an object's.
enum class CallForm { Plain, Qualified, Own, Expression, Dotted };
// The form of a site of the file at `path`, reading the separator before the name in
// the file's text.
CallForm call_form(std::string_view path, const tarnwick::calls::model::CallSite& site, std::string_view text);

// A call joins two files only when the caller can see the callee: a C or C++ file what
// it includes, directly or through other headers; a Python, JavaScript or TypeScript
// file the files it imports; a Rust file its crate (the nearest directory with a
// Cargo.toml) and what it imports; any other file its directory and the packages it
// imports. Production code never calls into test code.
struct CallReach {
  std::filesystem::path root;
  std::map<std::string_view, std::uint8_t> layer_of;  // map layer by path
  std::unordered_map<std::string_view, std::size_t> map_order;  // place in the map by path
  // The files defining a callable of each name (a function, a type, a method by its own
  // name), in map order.
  std::unordered_map<std::string_view, std::vector<std::string_view>> definers_of;
  std::unordered_map<std::string, std::string> crate_of_dir;     // filled as asked
  // What each file defines; a file without an entry defines nothing callable.
  std::unordered_map<std::string_view, const Callables*> callables;
  // Method name to the files defining a method of that name and the owner's name.
  std::unordered_map<std::string, std::vector<std::pair<std::string_view, std::string>>> definers;
  std::unordered_set<std::string> type_names;  // every owner and type name of the files

  // Fills the other tables from `callables`.
  void index_callables();

  // The package of a path, with its language ("rs:crates/core").
  std::string package_of(std::string_view path);
  // A file of the Tests layer, or one whose path says it is test code.
  bool is_test(std::string_view path) const;
};

CallReach call_reach(const std::filesystem::path& root, const types::MorvexFile& map);
// The files that one file's calls may reach, given its import edges and, for C and C++,
// every file's (for the headers it includes through others).
using ImportsOf = std::unordered_map<std::string_view, std::vector<std::string_view>>;
struct CallScope {
  bool from_test = false;
  std::string family;  // the language the file's calls stay within ("c", "py", "js", "rs", "go", ...)
  std::unordered_set<std::string> packages;
  std::unordered_set<std::string_view> imported;  // files imported directly
  std::unordered_set<std::string_view> included;  // C and C++: every header reached through includes
  std::unordered_set<std::string_view> own_names;  // what the file defines itself
  // The file's words: a method name alone ("x.flush()") reaches a type's method only
  // where the file names that type.
  std::unordered_set<std::string_view> words;
};
CallScope call_scope(CallReach& reach, std::string_view path, std::string_view text,
                     const std::vector<types::DepEdge>& file_edges, const ImportsOf& imports_of);

// One Call edge to each other file that a call site of the file resolves to and the
// scope reaches, in call order. The callee is a function, method or constructor the
// target defines (a type's use is a call only where it builds a value: a struct
// literal); a qualified call reaches only its owner's or module's files; a call through
// an expression of unknown type reaches a file only when it is the one visible file
// defining a method of that name for a type the caller mentions; a function handed on
// as a value only in a file the caller imports, unless the caller binds the name
// itself. A call that several visible files could take, none nearer than the others,
// is left out. Generated, minified and asset files are never callees.
std::vector<types::DepEdge> collect_call_edges(std::string_view path, std::string_view text,
                                               const std::vector<tarnwick::calls::model::CallSite>& calls,
                                               CallReach& reach, const CallScope& scope);

// The call sites of a file, as the source-analysis library's facts bundle finds them.
tarnwick::calls::model::CallExtraction extract_call_sites(std::string_view path, std::string_view text);

// The first edge of each (from, to, kind), in order.
std::vector<types::DepEdge> dedup_edges(std::vector<types::DepEdge> edges);

}  // namespace morvex::deps::analyze_impl

namespace morvex::deps {

// A run's inputs that reach beyond one file, and each file's edges. A file's import and
// wiring edges are its own text's while the file list, the manifests and the export
// tables stay; its call edges also need its imports, the packages, and the exports and
// layers of the files exporting a name it calls.
struct GraphMemo {
  struct FileEdges {
    std::array<unsigned char, 32> digest{};
    std::vector<types::DepEdge> imports;  // import and wiring edges
    std::vector<types::DepEdge> calls;
    std::vector<std::string> included;  // C and C++: the headers the calls could reach
  };
  bool filled = false;
  std::vector<std::string> files;
  analyze_impl::ManifestNames names;
  std::vector<lang_python::ImportRoot> python_roots;
  exports_wiring::ExportTable go_exports;
  exports_wiring::ExportTable swift_exports;
  bool has_targets = false;
  std::unordered_map<std::string, std::string> packages;  // by file
  std::unordered_map<std::string, std::uint8_t> layers;  // by file
  std::unordered_map<std::string, std::vector<std::string>> exports;  // by file, of map entries that have them
  std::unordered_map<std::string, analyze_impl::Callables> callables;  // by file
  std::unordered_map<std::string, FileEdges> edges;  // by file
};

}  // namespace morvex::deps
