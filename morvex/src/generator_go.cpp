/*
 * Adds Go-specific marks to a map entry that already exists, extending its stereotype, description
 * and behaviour tags from the file's text.
 */
#include "morvex/src/generator_go.hpp"

#include <fmt/format.h>

#include "base/src/text_match.hpp"
#include "morvex/src/exports/go.hpp"

namespace morvex::generator_go {

void annotate_entry(types::FileEntry& entry, std::string_view text) {
  if (exports::go::go_has_exported_interface(text)) {
    entry.stereotype = entry.stereotype ? fmt::format("{} INTERFACE", *entry.stereotype) : "INTERFACE";
  }
  if (const auto constraint = exports::go::go_build_constraint(text)) {
    entry.description += fmt::format(" [build: {}]", *constraint);
  }
  if (base::text_match::contains_any(text, {"go func(", "go func ("})) {
    entry.behavior_tags.push_back(types::BehaviorTag::SpawnsWorker);
  }
  // The blank or tab after `chan` keeps a longer word out, such as the type in `make(channels)`.
  if (base::text_match::contains_any(text, {"make(chan ", "make(chan\t"})) {
    entry.behavior_tags.push_back(types::BehaviorTag::SyncPrimitives);
  }
}

}  // namespace morvex::generator_go
