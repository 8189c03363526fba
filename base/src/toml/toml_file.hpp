#pragma once
// Small per-machine TOML record files: a `load` that gives an empty record for
// anything it cannot read, a `load_checked` that refuses a file which exists but does
// not read, and a `save` that creates the folder when missing and replaces the file
// atomically. Writers that would replace a file they could not read use `load_checked`,
// so a torn or hand-broken file is never overwritten with "empty plus the change".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "base/src/toml/record_codec.hpp"
#include "base/src/toml/toml_value.hpp"

namespace base::toml::toml_file {

// Parses a whole file's text as a TOML document in document order.
base::Result<toml_value::Value> parse(std::string_view text);
// The file's text; nothing when it does not exist; an error when it exists but is not
// a regular file, cannot be read or is not UTF-8.
base::Result<std::optional<std::string>> read(const std::filesystem::path& file);
// The refusal of a file that exists but does not read.
base::Error unreadable(const std::filesystem::path& file, std::string_view why);
// Creates the file's folder, then replaces the file atomically with `doc` as TOML text.
// `what` names the record when `doc` failed or does not render ("registry", "local map").
base::Status write(const std::filesystem::path& file, const base::Result<toml_value::Table>& doc,
                   std::string_view what);

template <class R>
base::Result<R> from_text(std::string_view text) {
  auto doc = parse(text);
  if (!doc) return doc.error();
  return record_codec::read_value<R>(*doc, record_codec::Reader::WholeStore);
}

template <class R>
base::Result<R> load_checked(const std::filesystem::path& file) {
  auto text = read(file);
  if (!text) return text.error();
  if (!*text) return R{};
  auto record = from_text<R>(**text);
  if (!record) return unreadable(file, record.message());
  return record;
}

template <class R>
R load(const std::filesystem::path& file) {
  auto record = load_checked<R>(file);
  return record ? std::move(*record) : R{};
}

template <class R>
base::Status save(const std::filesystem::path& file, const R& record, std::string_view what) {
  return write(file, record_codec::to_toml_table(record), what);
}

}  // namespace base::toml::toml_file
