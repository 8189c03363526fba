#include "morvex/src/lang_python.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/src/unicode.hpp"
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
    if (rest.starts_with(R"(""")") || rest.starts_with("'''")) {
      const std::string_view delimiter = rest.substr(0, 3);
      const std::size_t close = line.find(delimiter, i + 3);
      if (close == std::string_view::npos) return delimiter;
      i = close + 3;
      continue;
    }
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
  if ((dot == std::string_view::npos ? name : name.substr(dot + 1)) != "TYPE_CHECKING") return std::nullopt;
  end = std::min(trimmed.find_first_not_of(" \t", end), trimmed.size());
  if (end == trimmed.size() || trimmed[end] != ':') return std::nullopt;
  return end + 1;
}

// After `if __name__ == "__main__":` at the top of a module, where the block begins: a
// demonstration or a script's body, never run when the module is imported.
std::optional<std::size_t> main_guard(std::string_view line) {
  if (!line.starts_with("if ")) return std::nullopt;
  std::string squeezed;
  for (const char c : line.substr(3)) {
    if (c != ' ' && c != '\t' && c != '(' && c != ')') squeezed += c == '\'' ? '"' : c;
  }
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

std::string runtime_text(std::string_view content, bool strings) {
  std::string out(content);
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (out[i] != '\n') out[i] = ' ';
    }
  };
  std::string_view open;
  std::optional<std::size_t> block_indent;
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t newline = content.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? content.size() : newline;
    const std::string_view line = content.substr(start, end - start);
    const bool in_string = !open.empty();
    open = open_string_after(line, open);
    const std::string_view trimmed = trim_view(line);
    if (block_indent && !in_string && !trimmed.empty() && !trimmed.starts_with('#') && indent_of(line) <= *block_indent) {
      block_indent.reset();
    }
    if (block_indent || (strings && in_string)) {
      blank(start, end);
    } else if (!in_string) {
      if (const auto colon = type_checking_guard(trimmed)) {
        block_indent = indent_of(line);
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

deps::adapter::Imports resolve_relative_cap(std::string_view module, std::string_view names,
                                            std::string_view package_dir, const deps::adapter::KnownFiles& known) {
  deps::adapter::Imports out;
  if (!module.empty()) {
    std::string candidate = in_dir(package_dir, module);
    if (known.contains(candidate)) out.emplace_back(std::move(candidate), DepKind::Import);
    return out;
  }
  for (const std::string_view name : split(names, ',')) {
    std::string candidate = in_dir(package_dir, trim_view(name));
    if (known.contains(candidate)) out.emplace_back(std::move(candidate), DepKind::Import);
  }
  return out;
}

deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known) {
  static const std::optional<base::regex::Regex> relative =
      tarnwick::language::patterns::compile(R"(from\s+(\.+)(\w*)\s+import\s+(\w+(?:\s*,\s*\w+)*))");
  static const std::optional<base::regex::Regex> absolute =
      tarnwick::language::patterns::compile(R"((?m)^(?:import\s+(\w+)|from\s+(\w[\w.]*)\s+import))");
  const std::size_t slash = file_path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? std::string_view{} : file_path.substr(0, slash);
  const std::string runtime = runtime_text(content, false);
  content = runtime;
  deps::adapter::Imports out;
  if (relative) {
    for (const base::regex::Match& m : base::regex::find_all(*relative, content)) {
      const std::size_t dots = m.text(content, 1).size();
      const std::string package = go_up(base, dots - 1);
      for (auto& pair : resolve_relative_cap(m.text(content, 2), m.text(content, 3), package, known)) {
        out.push_back(std::move(pair));
      }
    }
  }
  if (absolute) {
    for (const base::regex::Match& m : base::regex::find_all(*absolute, content)) {
      const std::string_view module = m.has(1) ? m.text(content, 1) : m.text(content, 2);
      if (is_standard_library(module.substr(0, module.find('.')))) continue;
      const std::vector<std::string_view> parts = split(module, '.');
      bool found = false;
      for (std::size_t n = parts.size(); n >= 1 && !found; --n) {
        std::string stem;
        for (std::size_t i = 0; i < n; ++i) {
          if (i > 0) stem += '/';
          stem += parts[i];
        }
        for (std::string candidate : {stem + ".py", stem + "/__init__.py"}) {
          if (known.contains(candidate)) {
            out.emplace_back(std::move(candidate), DepKind::Import);
            found = true;
            break;
          }
        }
      }
    }
  }
  return out;
}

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
