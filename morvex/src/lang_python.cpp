/*
 * Works out which known Python files a module loads when it runs, and where absolute imports are
 * looked up. extract_imports has runtime_text blank what does not run, lets statements read the
 * imports left over, and resolves each through add_module or add_from_package: relative ones from
 * the file's own folder, absolute ones over the roots in lookup_order. Those roots are built
 * beforehand by import_roots from manifests and src folders. module_path answers the same lookup
 * for a single name, and extract_doc reads the docstring from the untouched text.
 */
#include "morvex/src/lang_python.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "tarnwick/src/language/patterns.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::lang_python {

namespace {

using base::unicode::trim_view;
using types::DepKind;

// Ascending, for the binary search.
constexpr std::array<std::string_view, 70> kStandardLibrary = {
    "abc",       "argparse",  "array",       "ast",       "asyncio",     "bisect",    "collections", "concurrent",
    "contextlib", "copy",     "csv",         "dataclasses", "datetime",  "dbm",       "decimal",     "dis",
    "email",     "enum",      "fnmatch",     "fractions", "functools",   "gc",        "glob",        "gzip",
    "hashlib",   "heapq",     "html",        "http",      "importlib",   "inspect",   "io",          "itertools",
    "json",      "linecache", "logging",     "math",      "multiprocessing", "operator", "os",       "pathlib",
    "pickle",    "pprint",    "queue",       "random",    "re",          "secrets",   "shelve",      "shutil",
    "signal",    "socket",    "sqlite3",     "statistics", "string",     "struct",    "subprocess",  "sys",
    "tarfile",   "tempfile",  "textwrap",    "threading", "time",        "tokenize",  "traceback",   "types",
    "typing",    "unittest",  "urllib",      "weakref",   "xml",         "zipfile"};
// binary_search needs ascending order, so a name put in the wrong place fails the build. A size
// larger than the list fails too, as the spare empty entries at the end would sort before
// "zipfile".
static_assert(std::is_sorted(kStandardLibrary.begin(), kStandardLibrary.end()));

bool is_standard_library(std::string_view top) {
  return std::binary_search(kStandardLibrary.begin(), kStandardLibrary.end(), top);
}

std::string in_dir(std::string_view dir, std::string_view name) {
  return dir.empty() ? std::string(name) + ".py" : std::string(dir) + "/" + std::string(name) + ".py";
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Where a triple-quoted string that is open at the end of `line` closes: the delimiter
// still open afterwards, empty when none. `open` is the delimiter open at its start.
std::string_view open_string_after(std::string_view line, std::string_view open) {
  std::size_t i = 0;
  if (!open.empty()) {
    const std::size_t close = line.find(open);
    if (close == std::string_view::npos) return open;
    i = close + 3;
  }
  while (i < line.size()) {
    const char ch = line[i];
    if (ch == '#') return {};
    if (ch != '"' && ch != '\'') {
      ++i;
      continue;
    }
    const std::string_view rest = line.substr(i);
    // Tested before single quotes; otherwise three quotes would read as an empty string followed
    // by a new one.
    if (rest.starts_with(R"(""")") || rest.starts_with("'''")) {
      const std::string_view delimiter = rest.substr(0, 3);
      // Searching from i + 3 keeps the opening delimiter from matching itself. The returned view
      // points into the line, so the scanned text must outlive it.
      const std::size_t close = line.find(delimiter, i + 3);
      if (close == std::string_view::npos) return delimiter;
      i = close + 3;
      continue;
    }
    // A one-line string: a backslash skips the next character, so an escaped quote does not close
    // it. One left unclosed ends with the line and is not carried over.
    for (++i; i < line.size() && line[i] != ch; ++i) {
      if (line[i] == '\\') ++i;
    }
    ++i;
  }
  return {};
}

// `if TYPE_CHECKING:` or `if <module>.TYPE_CHECKING:`; the offset just past the colon.
std::optional<std::size_t> type_checking_guard(std::string_view trimmed) {
  if (!trimmed.starts_with("if") || trimmed.size() < 3 || (trimmed[2] != ' ' && trimmed[2] != '\t')) {
    return std::nullopt;
  }
  std::size_t i = trimmed.find_first_not_of(" \t", 2);
  if (i == std::string_view::npos) return std::nullopt;
  std::size_t end = i;
  while (end < trimmed.size() && (std::isalnum(static_cast<unsigned char>(trimmed[end])) != 0 ||
                                  trimmed[end] == '_' || trimmed[end] == '.')) {
    ++end;
  }
  const std::string_view name = trimmed.substr(i, end - i);
  const std::size_t dot = name.rfind('.');
  // Only the last component counts: typing.TYPE_CHECKING matches, while `if not TYPE_CHECKING:`
  // yields the name "not" and is no guard.
  if ((dot == std::string_view::npos ? name : name.substr(dot + 1)) != "TYPE_CHECKING") return std::nullopt;
  end = std::min(trimmed.find_first_not_of(" \t", end), trimmed.size());
  // The colon must come next, so `if TYPE_CHECKING and x:` is left alone.
  if (end == trimmed.size() || trimmed[end] != ':') return std::nullopt;
  return end + 1;
}

// After `if __name__ == "__main__":` at the top of a module, where the block begins: a
// demonstration or a script's body, never run when the module is imported.
std::optional<std::size_t> main_guard(std::string_view line) {
  if (!line.starts_with("if ")) return std::nullopt;
  std::string squeezed;
  for (const char c : line.substr(3)) {
    // Blanks and parentheses go and single quotes become double, so `if (__name__ == '__main__'):`
    // is compared as `__name__=="__main__":`.
    if (c != ' ' && c != '\t' && c != '(' && c != ')') squeezed += c == '\'' ? '"' : c;
  }
  // Looked up in the line as written, because offsets in the squeezed copy would not fit it.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!squeezed.starts_with("__name__==\"__main__\":") && !squeezed.starts_with("\"__main__\"==__name__:")) {
    return std::nullopt;
  }
  return colon + 1;
}

std::size_t indent_of(std::string_view line) {
  return std::min(line.find_first_not_of(" \t"), line.size());
}

bool is_prefix_letter(char ch) { return std::string_view("bBfFrRuU").find(ch) != std::string_view::npos; }

}  // namespace

// Copies the text with the parts that do not run replaced by spaces: the bodies of type-checking
// and main guards and, when strings is true, the lines that begin inside a triple-quoted string.
// Length and newlines stay as they were, so offsets and line numbers still fit the original.
std::string runtime_text(std::string_view content, bool strings) {
  std::string out(content);
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (out[i] != '\n') out[i] = ' ';
    }
  };
  std::string_view open;
  // The indentation of the guard whose block is being blanked; npos outside one.
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t block_indent = kNone;
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t newline = content.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? content.size() : newline;
    const std::string_view line = content.substr(start, end - start);
    // Taken before open is updated: what counts for this line is whether it starts inside a
    // string. The update itself must run for blanked lines too, or a string opened in a guarded
    // block would be lost.
    const bool in_string = !open.empty();
    open = open_string_after(line, open);
    const std::string_view trimmed = trim_view(line);
    // The first code line indented no deeper than the guard ends its block. Blank lines, comments
    // and string text do not end it, whatever their indentation; an `else:` level with the guard
    // does, so the imports under it are kept.
    if (block_indent != kNone && !in_string && !trimmed.empty() && !trimmed.starts_with('#') &&
        indent_of(line) <= block_indent) {
      block_indent = kNone;
    }
    if (block_indent != kNone || (strings && in_string)) {
      blank(start, end);
    } else if (!in_string) {
      // Reached also by the line that just ended a block, so one guard may follow another
      // directly.
      if (const auto colon = type_checking_guard(trimmed)) {
        block_indent = indent_of(line);
        // The guard line stays up to its colon; only a body written behind it, as in `if
        // TYPE_CHECKING: import x`, is blanked. The offset counts from the trimmed line, hence the
        // added indentation.
        blank(start + indent_of(line) + *colon, end);
      } else if (const auto main = indent_of(line) == 0 ? main_guard(line) : std::nullopt) {
        block_indent = 0;
        blank(start + *main, end);
      }
    }
    start = end + 1;
  }
  return out;
}

// "a/b/c" up one level is "a/b"; climbing as many levels as there are parts, or more, gives "" and
// not an underflow.
std::string go_up(std::string_view dir, std::size_t levels) {
  if (dir.empty() || levels == 0) return std::string(dir);
  std::vector<std::string_view> parts = split(dir, '/');
  parts.resize(levels >= parts.size() ? 0 : parts.size() - levels);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

namespace {

std::string joined(std::string_view dir, std::string_view rest) {
  if (dir.empty()) return std::string(rest);
  if (rest.empty()) return std::string(dir);
  return std::string(dir) + "/" + std::string(rest);
}

std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// One import statement: `import a.b, c` (each a module) or `from ..a.b import x, y`.
struct Statement {
  bool from = false;
  // Leading dots of `from`; 0 means an absolute import.
  std::size_t dots = 0;
  std::vector<std::string> modules;  // the modules of `import`, or the one of `from`
  std::vector<std::string> names;    // the names of `from`
};

// The dotted name at the start of `text` ("a.b" of "a.b as c"), or empty.
std::string_view dotted_name(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && (is_identifier_char(text[end]) || text[end] == '.')) ++end;
  return text.substr(0, end);
}

// An empty result means that the keyword is not there or nothing follows it. "import(" is accepted
// for a list in parentheses written without a space.
std::string_view after_keyword(std::string_view text, std::string_view keyword) {
  if (!text.starts_with(keyword) || text.size() == keyword.size()) return {};
  const char next = text[keyword.size()];
  if (next != ' ' && next != '\t' && !(keyword == "import" && next == '(')) return {};
  return trim_view(text.substr(keyword.size()));
}

// The first word of each comma-separated item ("x" of "x as y"), none for "*".
std::vector<std::string> item_names(std::string_view list) {
  std::vector<std::string> out;
  for (std::string_view item : split(list, ',')) {
    item = trim_view(item);
    const std::string_view name = dotted_name(item);
    // Drops the empty item after a trailing comma as well as "*", so `from p import *` ends with
    // no names.
    if (!name.empty()) out.emplace_back(name);
  }
  return out;
}

// The import statements of code text whose strings are blanked, at any indentation: an
// import inside a function or a `try` block runs too. A list of names may stand in
// parentheses over several lines or continue after a backslash.
std::vector<Statement> statements(std::string_view code) {
  std::vector<Statement> out;
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(code);
  const auto without_comment = [](std::string_view line) {
    return trim_view(line.substr(0, std::min(line.find('#'), line.size())));
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = without_comment(lines[i]);
    // The rest of a statement: up to its closing parenthesis, or over continued lines.
    const auto gather = [&](std::string_view first) {
      std::string text(first);
      const bool parenthesised = first.starts_with('(');
      while (i + 1 < lines.size()) {
        // In parentheses the closing one ends the list and line ends mean nothing; without them
        // each further line needs a trailing backslash.
        if (parenthesised ? text.find(')') != std::string::npos : !text.ends_with('\\')) break;
        if (!parenthesised) text.pop_back();
        text += ' ';
        // Advances the outer i over the lines it takes, so a continuation is not read again as a
        // statement of its own.
        text += without_comment(lines[++i]);
      }
      if (parenthesised) {
        // For "(a, b)" the parenthesis closes at 5, so four characters from 1 give "a, b"; a list
        // that does not close is taken to its end.
        text = text.substr(1, std::min(text.find(')'), text.size()) - 1);
      } else if (text.ends_with('\\')) {
        text.pop_back();
      }
      // What follows a semicolon is another statement and must not be read as names.
      return std::string(text.substr(0, std::min(text.find(';'), text.size())));
    };
    if (const std::string_view rest = after_keyword(line, "import"); !rest.empty()) {
      Statement s;
      s.modules = item_names(gather(rest));
      if (!s.modules.empty()) out.push_back(std::move(s));
      continue;
    }
    std::string_view rest = after_keyword(line, "from");
    if (rest.empty()) continue;
    Statement s;
    s.from = true;
    while (s.dots < rest.size() && rest[s.dots] == '.') ++s.dots;
    rest.remove_prefix(s.dots);
    const std::string_view module = dotted_name(rest);
    rest = trim_view(rest.substr(module.size()));
    if (module.find("..") != std::string_view::npos || module.ends_with('.')) continue;
    const std::string_view names = after_keyword(rest, "import");
    if ((s.dots == 0 && module.empty()) || names.empty()) continue;
    // A `from` statement holds exactly one module, empty for `from . import x`; extract_imports
    // counts on this when it calls front().
    s.modules.emplace_back(module);
    s.names = item_names(gather(names));
    out.push_back(std::move(s));
  }
  return out;
}

struct Resolved {
  std::string file;
  bool whole = false;  // the whole module, not only a parent of it
};

// The file of the dotted module below `dir`: its package's `__init__.py` or its `.py`
// file, else the nearest known parent's.
// An empty module is the package `dir` itself.
std::optional<Resolved> module_file(std::string_view dir, std::string_view module, const deps::adapter::KnownFiles& known) {
  if (module.empty()) {
    std::string init = joined(dir, "__init__.py");
    if (!known.contains(init)) return std::nullopt;
    return Resolved{std::move(init), true};
  }
  const std::vector<std::string_view> parts = split(module, '.');
  // "a.b.c" is tried as a/b/c, then a/b, then a; whole is true only for the first. A shorter hit
  // still stands for the import, since importing a.b.c runs its parents too.
  for (std::size_t n = parts.size(); n >= 1; --n) {
    std::string stem(dir);
    for (std::size_t i = 0; i < n; ++i) {
      if (!stem.empty()) stem += '/';
      stem += parts[i];
    }
    // A package comes before a module of its name, as Python finds them.
    for (std::string candidate : {stem + "/__init__.py", stem + ".py"}) {
      if (known.contains(candidate)) return Resolved{std::move(candidate), n == parts.size()};
    }
  }
  return std::nullopt;
}

// The files of `from <package> import names`, the package being the folder `dir`: each
// name that is a module of it, and the package's `__init__.py` for the names it defines.
void add_from_package(std::string_view dir, const std::vector<std::string>& names, const deps::adapter::KnownFiles& known,
                      deps::adapter::Imports& out) {
  bool from_init = names.empty();
  for (const std::string& name : names) {
    std::string candidate = in_dir(dir, name);
    std::string package = joined(joined(dir, name), "__init__.py");
    if (known.contains(candidate)) {
      out.emplace_back(std::move(candidate), DepKind::Import);
    } else if (known.contains(package)) {
      out.emplace_back(std::move(package), DepKind::Import);
    } else {
      // A name that is no known module is taken as defined by the package itself. For `from pkg
      // import a, B` with pkg/a.py and pkg/__init__.py known, the result is pkg/a.py and then
      // pkg/__init__.py, added once however many such names there are.
      from_init = true;
    }
  }
  std::string init = joined(dir, "__init__.py");
  if (from_init && known.contains(init)) out.emplace_back(std::move(init), DepKind::Import);
}

// The files of one module of a statement, looked up below `dir`; false when it is not there.
bool add_module(std::string_view dir, std::string_view module, const Statement& s, const deps::adapter::KnownFiles& known,
                deps::adapter::Imports& out) {
  const std::optional<Resolved> found = module_file(dir, module, known);
  if (!found) return false;
  // Names are looked at only when the module itself was found as a package. A plain module, a
  // parent found in its place and an `import` statement give the found file alone.
  if (s.from && found->whole && found->file.ends_with("__init__.py")) {
    add_from_package(parent_of(found->file), s.names, known, out);
  } else {
    out.emplace_back(found->file, DepKind::Import);
  }
  return true;
}

// Where an absolute import from `file_path` is looked up, in order.
std::vector<ImportRoot> lookup_order(std::string_view file_path, const std::vector<ImportRoot>& roots,
                                     const deps::adapter::KnownFiles& known) {
  // Climbs out of the enclosing packages: with __init__.py in src/app and src/app/core, a file in
  // core starts from src. That folder is tried before the given roots.
  std::string base(parent_of(file_path));
  while (!base.empty() && known.contains(base + "/__init__.py")) base = std::string(parent_of(base));
  std::vector<ImportRoot> out{ImportRoot{base, {}}};
  std::vector<ImportRoot> holding;
  std::vector<ImportRoot> others;
  for (const ImportRoot& r : roots) {
    // The "/" test keeps root "src" from claiming "src2/x.py".
    const bool holds = r.dir.empty() || (file_path.size() > r.dir.size() && file_path.starts_with(r.dir) &&
                                         file_path[r.dir.size()] == '/');
    (holds ? holding : others).push_back(r);
  }
  // The deepest root around the file comes first; the stable sort leaves roots of equal length in
  // the order given.
  std::stable_sort(holding.begin(), holding.end(),
                   [](const ImportRoot& a, const ImportRoot& b) { return a.dir.size() > b.dir.size(); });
  out.insert(out.end(), holding.begin(), holding.end());
  out.insert(out.end(), others.begin(), others.end());
  if (std::none_of(out.begin(), out.end(), [](const ImportRoot& r) { return r.dir.empty() && r.package.empty(); })) {
    out.push_back(ImportRoot{});
  }
  return out;
}

}  // namespace

deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known, const std::vector<ImportRoot>& roots) {
  const std::string_view base = parent_of(file_path);
  const std::string code = runtime_text(content, true);
  std::optional<std::vector<ImportRoot>> order;  // made at the first absolute import
  deps::adapter::Imports out;
  for (const Statement& s : statements(code)) {
    if (s.dots > 0) {
      // One dot is the file's own folder, so only the dots after it climb: in a/b/c.py, `from ..x
      // import y` looks for x below a.
      const std::string package = go_up(base, s.dots - 1);
      if (s.modules.front().empty()) {
        add_from_package(package, s.names, known, out);
      } else {
        add_module(package, s.modules.front(), s, known, out);
      }
      continue;
    }
    if (!order) order = lookup_order(file_path, roots, known);
    for (const std::string& module : s.modules) {
      const std::string_view top = std::string_view(module).substr(0, module.find('.'));
      // Standard modules are passed over before any root is asked, so a known types.py gets no
      // edge from `import types`.
      if (is_standard_library(top)) continue;
      for (const ImportRoot& r : *order) {
        // A root bound to a package serves that package alone. For package foo, "foo.bar" becomes
        // "bar" and "foo" becomes "", the package itself; min keeps the substr start within the
        // text.
        if (!r.package.empty() && r.package != top) continue;
        // A package's own folder holds what follows its name.
        const std::string_view inner =
            r.package.empty() ? std::string_view(module) : std::string_view(module).substr(std::min(module.size(), top.size() + 1));
        // The first root that yields a file ends the search, even if it holds only a parent of the
        // module.
        if (add_module(r.dir, inner, s, known, out)) break;
      }
    }
  }
  return out;
}

std::optional<std::string> module_path(std::string_view module, std::string_view from_path,
                                       const std::vector<ImportRoot>& roots, const deps::adapter::KnownFiles& known) {
  const std::string_view top = module.substr(0, module.find('.'));
  for (const ImportRoot& r : lookup_order(from_path, roots, known)) {
    if (!r.package.empty() && r.package != top) continue;
    const std::string_view inner = r.package.empty() ? module : module.substr(std::min(module.size(), top.size() + 1));
    std::optional<Resolved> found = module_file(r.dir, inner, known);
    // Unlike extract_imports, a hit on a mere parent is not accepted, and the next root is tried.
    if (found && found->whole) return std::move(found->file);
  }
  return std::nullopt;
}

namespace {

namespace toml = base::toml::toml_value;

// Follows keys down nested tables. When a value is no table, at turns null and a further key gives
// null; the last value may be of any type. The result points into table, which must outlive it.
const toml::Value* value_at(const toml::Table& table, std::initializer_list<std::string_view> keys) {
  const toml::Table* at = &table;
  const toml::Value* value = nullptr;
  for (const std::string_view key : keys) {
    if (at == nullptr) return nullptr;
    value = at->find(key);
    if (value == nullptr) return nullptr;
    at = value->table();
  }
  return value;
}

// A folder as a manifest writes it ("./src/", "src"), "" for the project's own.
std::string folder(std::string_view written) { return lang_cpp::includes::normalize_rel_path(trim_view(written)); }

// `{"" = "src", "foo" = "lib/foo"}` as roots.
void add_package_dir_table(const toml::Table& table, std::vector<ImportRoot>& out) {
  for (const toml::Entry& e : table.entries) {
    if (const std::string* dir = e.value.string()) out.push_back(ImportRoot{folder(*dir), e.key});
  }
}

void add_strings(const toml::Value* value, std::vector<ImportRoot>& out) {
  if (value == nullptr) return;
  if (const std::string* one = value->string()) out.push_back(ImportRoot{folder(*one), {}});
  if (const toml::Array* list = value->array()) {
    for (const toml::Value& v : *list) {
      if (const std::string* dir = v.string()) out.push_back(ImportRoot{folder(*dir), {}});
    }
  }
}

// "=src" and "foo = lib/foo" (setup.cfg's `package_dir` lines, one per mapping).
void add_package_dir_line(std::string_view key, std::string_view value, std::vector<ImportRoot>& out) {
  if (value.empty()) return;
  out.push_back(ImportRoot{folder(trim_view(value)), std::string(trim_view(key))});
}

}  // namespace

// Returns folders relative to the manifest's own folder; import_roots puts the project's path in
// front. TOML that cannot be parsed, or another file name, gives none.
std::vector<ImportRoot> manifest_package_dirs(std::string_view file_name, std::string_view text) {
  std::vector<ImportRoot> out;
  if (file_name == "pyproject.toml") {
    const auto doc = toml::parse_document(text);
    if (!doc) return out;
    if (const toml::Value* dirs = value_at(*doc, {"tool", "setuptools", "package-dir"}); dirs && dirs->table()) {
      add_package_dir_table(*dirs->table(), out);
    }
    add_strings(value_at(*doc, {"tool", "setuptools", "packages", "find", "where"}), out);
    add_strings(value_at(*doc, {"tool", "pdm", "build", "package-dir"}), out);
    add_strings(value_at(*doc, {"tool", "maturin", "python-source"}), out);
    if (const toml::Value* list = value_at(*doc, {"tool", "poetry", "packages"}); list && list->array()) {
      for (const toml::Value& v : *list->array()) {
        const toml::Table* t = v.table();
        const toml::Value* from = t != nullptr ? t->find("from") : nullptr;
        if (from != nullptr && from->string() != nullptr) out.push_back(ImportRoot{folder(*from->string()), {}});
      }
    }
    // Hatch names each package's folder: its parent holds it.
    if (const toml::Value* list = value_at(*doc, {"tool", "hatch", "build", "targets", "wheel", "packages"});
        list && list->array()) {
      for (const toml::Value& v : *list->array()) {
        if (const std::string* dir = v.string()) {
          const std::string package = folder(*dir);
          const std::size_t slash = package.rfind('/');
          // "src/foo" gives the root "src"; "foo" has no parent to name and adds none.
          if (slash != std::string::npos) out.push_back(ImportRoot{package.substr(0, slash), {}});
        }
      }
    }
  } else if (file_name == "setup.cfg") {
    // `package_dir = =src`, or the mapping on the lines below it ("    = src").
    bool in_package_dir = false;
    for (const auto& [key, value] : generator::ini_section(text, "options")) {
      // An entry without a key belongs to the mapping only straight after package_dir or another
      // such entry; any other key ends it. Its value "src" is rebuilt as "=src" so that both
      // spellings are split alike.
      const bool mapping_line = key == "package_dir" || (in_package_dir && key.empty());
      in_package_dir = mapping_line;
      if (!mapping_line) continue;
      const std::string line = key.empty() ? "=" + value : value;
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos) add_package_dir_line(std::string_view(line).substr(0, eq), std::string_view(line).substr(eq + 1), out);
    }
    for (const auto& [key, value] : generator::ini_section(text, "options.packages.find")) {
      if (key == "where") out.push_back(ImportRoot{folder(value), {}});
    }
  } else if (file_name == "setup.py") {
    static const std::optional<base::regex::Regex> mapping =
        tarnwick::language::patterns::compile(R"(package_dir\s*=\s*\{([^}]*)\})");
    static const std::optional<base::regex::Regex> pair =
        tarnwick::language::patterns::compile(R"(["']([\w.]*)["']\s*:\s*["']([^"']+)["'])");
    if (mapping && pair) {
      for (const base::regex::Match& m : base::regex::find_all(*mapping, text)) {
        const std::string_view body = m.text(text, 1);
        // The inner matches refer to body and not to text, so their groups must be read from body.
        // `package_dir={"": "src"}` gives folder "src" and an empty package.
        for (const base::regex::Match& p : base::regex::find_all(*pair, body)) {
          out.push_back(ImportRoot{folder(p.text(body, 2)), std::string(p.text(body, 1))});
        }
      }
    }
  }
  return out;
}

std::vector<ImportRoot> import_roots(const std::filesystem::path& root, const std::vector<std::string_view>& manifests,
                                     const deps::adapter::KnownFiles& known) {
  std::vector<ImportRoot> out{ImportRoot{}};
  // The repository's own folder counts as a project even without a manifest, so its src is looked
  // at.
  std::vector<std::string> projects{""};
  for (const std::string_view manifest : manifests) {
    const std::string_view name = manifest.substr(manifest.rfind('/') + 1);
    if (name != "pyproject.toml" && name != "setup.cfg" && name != "setup.py") continue;
    const std::string project(parent_of(manifest));
    // Entered before the file is read: a manifest that cannot be read still marks a project whose
    // src folder is checked.
    projects.push_back(project);
    const base::Result<std::string> text = generator::read_source(root / std::string(manifest));
    if (!text) continue;
    for (ImportRoot& r : manifest_package_dirs(name, *text)) {
      r.dir = joined(project, r.dir);
      out.push_back(std::move(r));
    }
  }
  // A `src` folder holding Python code is where its project keeps its packages.
  for (const std::string& project : projects) {
    const std::string src = joined(project, "src");
    // Sorted paths with one prefix lie together, so the search jumps to the first and stops at the
    // first .py file or where the prefix ends.
    const auto at = std::lower_bound(known.sorted().begin(), known.sorted().end(), src + "/");
    for (auto it = at; it != known.sorted().end() && it->starts_with(src + "/"); ++it) {
      if (it->ends_with(".py")) {
        out.push_back(ImportRoot{src, {}});
        break;
      }
    }
  }
  // Several manifests may name the same folder; unique drops only neighbours, so the sort must
  // come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Uses only the first line with text, up to a full stop followed by a blank: "Loads it. Then more"
// gives "Loads it.", and a line without a final stop gets one. Without text the result is empty.
std::string collapse_python_doc(const std::vector<std::string_view>& lines) {
  for (const std::string_view raw : lines) {
    const std::string_view line = trim_view(raw);
    if (line.empty()) continue;
    for (std::string_view stop : {". ", ".\t"}) {
      if (const std::size_t at = line.find(stop); at != std::string_view::npos) return std::string(line.substr(0, at + 1));
    }
    return line.ends_with('.') ? std::string(line) : std::string(line) + ".";
  }
  return "";
}

std::optional<std::string> extract_doc(std::string_view content) {
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(content);
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = trim_view(lines[i]);
    if (!line.empty() && !line.starts_with('#')) break;
    ++i;
  }
  if (i == lines.size()) return std::nullopt;
  std::string_view opening = trim_view(lines[i]);
  // Two letters are tried before one, for prefixes like rb. Ordinary code may lose letters here as
  // well, but then fails the quote test below.
  if (opening.size() >= 2 && is_prefix_letter(opening[0]) && is_prefix_letter(opening[1])) {
    opening.remove_prefix(2);
  } else if (!opening.empty() && is_prefix_letter(opening[0])) {
    opening.remove_prefix(1);
  }
  if (opening.size() < 3 || !(opening.starts_with(R"(""")") || opening.starts_with("'''"))) return std::nullopt;
  const std::string_view delimiter = opening.substr(0, 3);
  const std::string_view rest = opening.substr(3);
  if (const std::size_t close = rest.find(delimiter); close != std::string_view::npos) {
    return collapse_python_doc({rest.substr(0, close)});
  }
  std::vector<std::string_view> doc{rest};
  for (++i; i < lines.size(); ++i) {
    if (const std::size_t close = lines[i].find(delimiter); close != std::string_view::npos) {
      doc.push_back(lines[i].substr(0, close));
      return collapse_python_doc(doc);
    }
    doc.push_back(lines[i]);
  }
  return std::nullopt;
}

}  // namespace morvex::lang_python
