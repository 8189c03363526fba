#pragma once
// Reading record text the way each reader gets it, and the keys a rendered record shows.

#include <string>
#include <vector>

#include "base/src/toml/record_codec.hpp"

namespace olvet::model::project_store::record_text {

// Parses `text` as the reader would get it and reads the value under `key` (the whole
// document when `key` is empty) as a T.
template <class T>
base::Result<T> read_text(const std::string& text, base::toml::record_codec::Reader reader,
                          const std::string& key = "") {
  namespace toml_value = base::toml::toml_value;
  auto doc = toml_value::parse_document(text, reader == base::toml::record_codec::Reader::RecordFile
                                                  ? toml_value::ParsedOrder::Bytes
                                                  : toml_value::ParsedOrder::Document);
  if (!doc) return doc.error();
  if (key.empty()) return base::toml::record_codec::read_value<T>(toml_value::Value(*doc), reader);
  const toml_value::Value* v = doc->find(key);
  if (v == nullptr) return base::error("no key " + key);
  return base::toml::record_codec::read_value<T>(*v, reader);
}

// The top-level keys and section headers of a rendered record, in order.
inline std::vector<std::string> layout(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  bool in_section = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("[", 0) == 0) {
      in_section = true;
      std::string name = line.substr(line.find_first_not_of('['));
      name = name.substr(0, name.find(']'));
      if (out.empty() || out.back() != name) out.push_back(name);
    } else if (!in_section && line.find(" = ") != std::string::npos && line[0] >= 'a' && line[0] <= 'z') {
      out.push_back(line.substr(0, line.find(' ')));
    }
  }
  return out;
}

// The top-level keys of a TOML text in the order they appear.
inline std::vector<std::string> top_level_keys(const std::string& text) {
  auto doc = base::toml::toml_value::parse_document(text, base::toml::toml_value::ParsedOrder::Document);
  std::vector<std::string> out;
  if (!doc) return {"<" + doc.message() + ">"};
  for (const auto& e : doc->entries) out.push_back(e.key);
  return out;
}

}  // namespace olvet::model::project_store::record_text
