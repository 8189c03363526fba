/*
 * Scans an HTML page line by line for the script, link and inline module references that name
 * known files. extract_imports keeps one flag for being inside an inline module: outside it,
 * extract_all_tag_attrs searches the line's tags; inside it, module_specifier reads import lines.
 * Both routes end in resolve_html_ref, which turns a reference into a known path or none. Tags are
 * matched within a single line, and the search runs on a lower-case copy whose offsets must match
 * the written line.
 */
#include "morvex/src/lang_html.hpp"

#include "base/src/unicode.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::lang_html {

namespace {

std::string_view dir_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

// The reference of an inline module's `import ... from "x"` line, or none.
std::optional<std::string_view> module_specifier(std::string_view line) {
  // Only lines that begin with "import " and hold " from " count; `import a from "./b.js";` gives
  // ./b.js.
  if (!line.starts_with("import ")) return std::nullopt;
  const std::size_t from = line.find(" from ");
  if (from == std::string_view::npos) return std::nullopt;
  std::string_view rest = base::unicode::trim_view(line.substr(from + 6));
  while (rest.ends_with(';')) rest.remove_suffix(1);
  rest = base::unicode::trim_view(rest);
  // The size test comes first: a lone quote would otherwise pass as both ends, and rest.size() - 2
  // would wrap.
  if (rest.size() < 2 || (rest.front() != '"' && rest.front() != '\'') || rest.back() != rest.front()) {
    return std::nullopt;
  }
  return rest.substr(1, rest.size() - 2);
}

// Takes the line in lower case. A script with a src has no body to read, and one that closes on
// the same line must not set the flag, or the markup after it would be taken for module text.
bool opens_inline_module(std::string_view lower) {
  if (lower.find("<script") == std::string_view::npos) return false;
  const bool module = lower.find("type=\"module\"") != std::string_view::npos ||
                      lower.find("type='module'") != std::string_view::npos;
  return module && lower.find(" src=") == std::string_view::npos && lower.find("</script") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> resolve_html_ref(std::string_view reference, std::string_view page_dir,
                                            const deps::adapter::KnownFiles& known) {
  // "//" is refused here before a single "/" is taken as the repository root.
  for (const std::string_view external : {"http://", "https://", "//", "data:"}) {
    if (reference.starts_with(external)) return std::nullopt;
  }
  if (reference.starts_with("./")) reference.remove_prefix(2);
  // A page at the root resolves its references the same way as any other page.
  const std::string joined = page_dir.empty() || reference.starts_with('/')
                           ? std::string(reference)
                           : std::string(page_dir) + "/" + std::string(reference);
  const std::string candidate = lang_cpp::includes::normalize_rel_path(joined);
  if (!known.contains(candidate)) return std::nullopt;
  return candidate;
}

void extract_all_tag_attrs(std::string_view lower_line, std::string_view line, std::string_view tag,
                           std::string_view attribute, std::string_view page_dir,
                           const deps::adapter::KnownFiles& known, deps::adapter::Imports& results) {
  const std::string double_form = std::string(attribute) + "=\"";
  const std::string single_form = std::string(attribute) + "='";
  std::size_t from = 0;
  while (from < lower_line.size()) {
    const std::size_t at = lower_line.find(tag, from);
    if (at == std::string_view::npos) return;
    const std::size_t close = lower_line.find('>', at);
    const std::size_t end = close == std::string_view::npos ? lower_line.size() : close + 1;
    // Moved on before any continue below, so a tag without a usable attribute cannot stall the
    // loop.
    from = end;
    const std::string_view tag_text = lower_line.substr(at, end - at);
    std::size_t found = tag_text.find(double_form);
    char quote = '"';
    if (found == std::string_view::npos) {
      found = tag_text.find(single_form);
      quote = '\'';
    }
    if (found == std::string_view::npos) continue;
    // Both forms have the same length, so one size serves either quote. In `<script src="A.js">`
    // found is 8, the value runs from 13 to 17, and A.js is copied with its capital.
    const std::size_t value_start = found + double_form.size();
    const std::size_t value_end = tag_text.find(quote, value_start);
    if (value_end == std::string_view::npos) continue;
    const std::string_view value = line.substr(at + value_start, value_end - value_start);
    if (auto target = resolve_html_ref(value, page_dir, known)) {
      results.emplace_back(std::move(*target), types::DepKind::Import);
    }
  }
}

deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known) {
  const std::string_view page_dir = dir_of(file_path);
  deps::adapter::Imports out;
  bool in_module = false;
  for (const std::string_view raw : tarnwick::lines::split_lines(content)) {
    const std::string_view line = base::unicode::trim_view(raw);
    // ASCII-only, so that offsets found in the copy hold in the line.
    const std::string lower = base::unicode::ascii_lower(line);
    if (in_module) {
      // The closing line is dropped whole, its tags included.
      if (lower.find("</script") != std::string::npos) {
        in_module = false;
        continue;
      }
      if (const auto spec = module_specifier(line)) {
        if (auto target = resolve_html_ref(*spec, page_dir, known)) {
          out.emplace_back(std::move(*target), types::DepKind::Import);
        }
      }
      continue;
    }
    extract_all_tag_attrs(lower, line, "<script", "src", page_dir, known, out);
    // Set after the script scan; the link scan of this same line still runs, and module reading
    // starts with the next line.
    if (opens_inline_module(lower)) in_module = true;
    extract_all_tag_attrs(lower, line, "<link", "href", page_dir, known, out);
  }
  return out;
}

}  // namespace morvex::lang_html
