#include "tarnwick/src/taxonomy.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/src/atomic_file.hpp"

namespace tarnwick::taxonomy {

namespace {

// Far beyond any hand-written rule file; a larger one would only cost memory.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

// The file's text when it is a regular file of a sensible size: a FIFO or a device under
// the name must not block or flood the run.
std::optional<std::string> read_rule_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) return std::nullopt;
  base::Result<std::string> text = base::atomic_file::read_file(path);
  if (!text || text->size() > kMaxFileBytes) return std::nullopt;
  return std::move(text).value();
}

}  // namespace

rules::Taxonomy load_taxonomy(const std::filesystem::path& root) {
  rules::Taxonomy taxonomy = rules::built_in_taxonomy();
  const std::optional<std::string> text = read_rule_file(root / kTaxonomyFileName);
  if (!text) return taxonomy;
  base::Result<ProjectTaxonomyFile> file = parse_project_taxonomy(*text);
  if (!file) return taxonomy;  // the reader's message is not shown: the built-in rules serve
  rules::merge_project_rules(taxonomy, std::move(file).value());
  return taxonomy;
}

}  // namespace tarnwick::taxonomy
