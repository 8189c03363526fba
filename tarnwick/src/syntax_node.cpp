/*
 * Supplies the list of grammars from which KindTable builds its per-symbol tables, a per-thread
 * cache of field ids behind every `field` lookup, and a pre-order search for the first non-blank
 * text among given kinds.
 */
#include "tarnwick/src/syntax_node.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"

namespace tarnwick::syntax_node {

std::vector<const TSLanguage*> all_grammars() {
  std::vector<const TSLanguage*> out;
  for (std::string_view ext : {"rs", "go", "py", "ts", "tsx", "cpp", "swift"}) {
    // KindTable::find returns nothing for nodes of a grammar that is not in this list, so a new
    // language needs its extension here.
    if (const TSLanguage* g = facts::grammar_for_ext(ext)) out.push_back(g);
  }
  return out;
}

TSFieldId field_id(const TSLanguage* grammar, std::string_view name) {
  struct Slot {
    const TSLanguage* grammar = nullptr;
    std::uint8_t size = 0;
    char name[31] = {};
    TSFieldId id = 0;
  };
  constexpr std::size_t kSlots = 256;
  thread_local Slot slots[kSlots];
  // A name over 31 bytes would overrun Slot::name in the memcpy below, so it goes past the cache.
  if (name.empty() || name.size() > sizeof(Slot::name)) {
    return ts_language_field_id_for_name(grammar, name.data(), static_cast<uint32_t>(name.size()));
  }
  std::uint64_t h = 1469598103934665603ull ^ reinterpret_cast<std::uintptr_t>(grammar);
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // A key has just one possible slot. Two keys that share it evict each other, which costs a new
  // search but not a wrong id, since grammar, size and bytes are all compared.
  Slot& slot = slots[(h ^ (h >> 29)) % kSlots];
  if (slot.grammar == grammar && slot.size == name.size() && std::memcmp(slot.name, name.data(), name.size()) == 0) {
    return slot.id;
  }
  slot.grammar = grammar;
  slot.size = static_cast<std::uint8_t>(name.size());
  std::memcpy(slot.name, name.data(), name.size());
  slot.id = ts_language_field_id_for_name(grammar, name.data(), static_cast<uint32_t>(name.size()));
  return slot.id;
}

std::optional<std::string> first_identifier_of(TSNode node, std::string_view source,
                                               std::initializer_list<std::string_view> kinds) {
  std::optional<std::string> found;
  tree_walk::preorder(node, [&](TSNode current) {
    if (!is_any(current, kinds)) return tree_walk::Step::Descend;
    const std::string_view t = base::unicode::trim_view(text(current, source));
    // A blank match does not end the search; its children are visited next.
    if (t.empty()) return tree_walk::Step::Descend;
    found = std::string(t);
    return tree_walk::Step::Stop;
  });
  return found;
}

}  // namespace tarnwick::syntax_node
