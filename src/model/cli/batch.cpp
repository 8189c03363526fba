// Batch files: the two field tables, the comma lists, batch keys and symbolic refs.
#include "src/model/cli/batch.hpp"

#include <fmt/format.h>

#include "base/src/toml/record_codec.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"

namespace base::toml::record_codec {

// Ties each TOML key to its member; op is the only required one. The rows keep the declared order
// of the struct, on which the positional form depends, so a new field has to go in the same place
// in both. category starts as "iss" rather than absent, hence its different omit rule.
template <>
struct RecordSpec<olvet::model::cli::batch::BatchCommandEntry> {
  static const StructDesc& desc() {
    using E = olvet::model::cli::batch::BatchCommandEntry;
    // Built once on the first call and deliberately not deleted, so the reference stays valid even
    // during static destruction at exit.
    static const StructDesc& d = *new StructDesc("BatchCommandEntry",
                              {field<&E::op>("op", Need::Required, Omit::Never),
                               field<&E::id>("id", Need::Defaulted, Omit::WhenDefault),
                               field<&E::key>("key", Need::Defaulted, Omit::WhenDefault),
                               field<&E::title>("title", Need::Defaulted, Omit::WhenDefault),
                               field<&E::category>("category", Need::Defaulted, Omit::WhenInitial),
                               field<&E::status>("status", Need::Defaulted, Omit::WhenDefault),
                               field<&E::labels>("labels", Need::Defaulted, Omit::WhenDefault),
                               field<&E::description>("description", Need::Defaulted, Omit::WhenDefault),
                               field<&E::resolution>("resolution", Need::Defaulted, Omit::WhenDefault),
                               field<&E::files>("files", Need::Defaulted, Omit::WhenDefault),
                               field<&E::depends_on>("depends_on", Need::Defaulted, Omit::WhenDefault),
                               field<&E::links>("links", Need::Defaulted, Omit::WhenDefault),
                               field<&E::decisions>("decisions", Need::Defaulted, Omit::WhenDefault),
                               field<&E::refs>("refs", Need::Defaulted, Omit::WhenDefault),
                               field<&E::file>("file", Need::Defaulted, Omit::WhenDefault),
                               field<&E::owner>("owner", Need::Defaulted, Omit::WhenDefault)});
    return d;
  }
};

template <>
struct RecordSpec<olvet::model::cli::batch::BatchFile> {
  static const StructDesc& desc() {
    using F = olvet::model::cli::batch::BatchFile;
    // A file must state its version, but may leave out command, which then stays an empty list.
    static const StructDesc& d = *new StructDesc("BatchFile", {field<&F::version>("version", Need::Required, Omit::Never),
                                            field<&F::command>("command", Need::Defaulted, Omit::WhenDefault)});
    return d;
  }
};

}  // namespace base::toml::record_codec

namespace olvet::model::cli::batch {

namespace codec = base::toml::record_codec;
namespace toml_value = base::toml::toml_value;

// Syntax is checked by the parse and shape by the codec; an error from either goes back to the
// caller.
base::Result<BatchFile> read_batch_text(std::string_view text) {
  auto doc = toml_value::parse_document(text, toml_value::ParsedOrder::Document);
  if (!doc.ok()) return doc.error();
  // The whole-store reader refuses a date-time where a string is expected.
  return codec::read_value<BatchFile>(toml_value::Value(std::move(*doc)), codec::Reader::WholeStore);
}

std::vector<std::string> parse_csv(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes text.size(), where substr still gives a valid empty view. "a, ,b," yields
  // "a" and "b": the blank piece and the one after the last comma are dropped. Without a further
  // comma, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = base::unicode::trim_view(text.substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

// Has to stay equal to the initial value of BatchCommandEntry::category.
std::string default_category() { return "iss"; }

namespace {

// Batch keys use the character set of TOML's bare keys: ASCII letters, digits, "-", "_".
bool is_key_name(std::string_view name) { return base::toml::toml_render::is_bare_key(name); }

}  // namespace

// A blank key counts as undeclared, not as an error. Only the outer blanks are trimmed, so "my
// key" is refused.
base::Result<std::optional<std::string>> parse_batch_key(const std::optional<std::string>& key) {
  if (!key) return std::optional<std::string>();
  const std::string_view trimmed = base::unicode::trim_view(*key);
  if (trimmed.empty()) return std::optional<std::string>();
  // Tested before the character check, which would also refuse "@" but with a less helpful
  // message.
  if (trimmed.front() == '@') return base::error("batch key must be declared without the @ prefix");
  if (!is_key_name(trimmed)) {
    return base::error(
        fmt::format("invalid batch key '{}'; use letters, digits, hyphens, or underscores", trimmed));
  }
  return std::optional<std::string>(std::string(trimmed));
}

// index and label serve only the error text, to point at the command and field at fault.
base::Result<std::string> resolve_symbolic_ref(const KeyMap& keys, std::size_t index, std::string_view label,
                                               std::string_view value) {
  // The empty test must come first, since front() on an empty view is undefined. Plain ids pass
  // through without a check that they exist.
  if (value.empty() || value.front() != '@') return std::string(value);
  const std::string_view name = value.substr(1);
  // Nothing is trimmed here, unlike in parse_batch_key, so "@ a" is an invalid ref.
  if (!is_key_name(name)) {
    return base::error(fmt::format("command[{}] {}: invalid symbolic ref '{}'", index, label, value));
  }
  // KeyMap's transparent comparison lets the view be looked up without building a string. A key
  // has to be in the map by now: with "a" mapped to some id, "@a" gives that id and "@b" an error.
  const auto found = keys.find(name);
  if (found == keys.end()) {
    return base::error(fmt::format("command[{}] {}: unknown symbolic ref '{}'", index, label, value));
  }
  return found->second;
}

// Order and repeats are kept, so two refs to one issue give its id twice. On a failure the ids
// resolved so far are discarded.
base::Result<std::vector<std::string>> resolve_symbolic_refs(const KeyMap& keys, std::size_t index,
                                                             std::string_view label,
                                                             const std::vector<std::string>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const std::string& value : values) {
    auto resolved = resolve_symbolic_ref(keys, index, label, value);
    if (!resolved.ok()) return resolved.error();
    out.push_back(std::move(*resolved));
  }
  return out;
}

// Works on a copy, so the caller's metadata keeps its symbolic refs and a failure returns no
// half-resolved result. links goes first, so its error is the one reported when both lists are
// bad. An "@" value in files or decisions is left as written.
base::Result<NewIssueMetadata> resolve_new_metadata(const KeyMap& keys, std::size_t index,
                                                    const NewIssueMetadata& metadata) {
  NewIssueMetadata out = metadata;
  auto links = resolve_symbolic_refs(keys, index, "links", metadata.links);
  if (!links.ok()) return links.error();
  out.links = std::move(*links);
  auto depends_on = resolve_symbolic_refs(keys, index, "depends_on", metadata.depends_on);
  if (!depends_on.ok()) return depends_on.error();
  out.depends_on = std::move(*depends_on);
  return out;
}

}  // namespace olvet::model::cli::batch
