// The incremental refresh: the records of a few changed files made again from their
// text and put in their places in the index files, everything else left as written.
// files.json and symbols.json are handled as the writer laid them out, element by
// element, so that a refresh of one file costs a copy of the text rather than a read and
// a write of every record.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "base/src/json/reader.hpp"
#include "base/src/json/writer.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/deps.hpp"
#include "morvex/src/embeddings.hpp"
#include "morvex/src/generator/entry.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/inference/layer.hpp"
#include "morvex/src/inference/topology.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/taxonomy.hpp"

namespace morvex::commands::generate_cmd {

namespace {

namespace fs = std::filesystem;
namespace codec = base::json::codec;
namespace writer = base::json::writer;
namespace reader = base::json::reader;

// A string as the writer writes it, quotes and escapes included: the form in which the
// list texts are compared.
std::string token_of(std::string_view s) {
  std::string out;
  writer::append_string(out, s);
  return out;
}

// The string a token stands for; none when it is not a string token.
std::optional<std::string> string_of(std::string_view token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
  if (token.find('\\') == std::string_view::npos) return std::string(token.substr(1, token.size() - 2));
  auto read = codec::from_json<std::vector<std::string>>(fmt::format("[{}]", token));
  if (!read || read->size() != 1) return std::nullopt;
  return std::move(read->front());
}

// The text between the quotes of a string token (still escaped).
std::string_view inner(std::string_view token) {
  return token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
}

// A list file of the index as its elements' texts; new elements keep their text here.
struct ListText {
  reader::PaddedText read;
  std::string relaid;  // the records laid out again, when the file was laid out otherwise
  std::vector<std::string_view> elements;
  std::deque<std::string> made;

  std::string_view add(std::string text) { return made.emplace_back(std::move(text)); }
};

// The elements of an index list file of records R. A text in the writer's layout is
// taken as it is: the elements a refresh keeps are copied, not read (a fault inside one
// goes unseen here, as in the other readers that pass over what they do not need), and
// those it reads are decoded whole. A text laid out otherwise is read as records.
template <class R>
base::Result<ListText> read_list(const fs::path& dir, std::string_view name) {
  ListText out;
  auto loaded = reader::load_file(dir / name);
  if (!loaded) return base::error(fmt::format("Cannot read {}: {}", name, loaded.message()));
  out.read = std::move(*loaded);
  if (auto parts = writer::split_pretty_list(out.read.view())) {
    out.elements = std::move(*parts);
    return out;
  }
  // JSON laid out otherwise (edited by hand, say): its records, laid out as the writer does.
  auto records = codec::from_json<std::vector<R>>(out.read);
  if (!records) return base::error(fmt::format("Cannot parse {}: {}", name, records.message()));
  out.relaid = codec::to_json(*records);
  out.elements = writer::split_pretty_list(out.relaid).value_or(std::vector<std::string_view>{});
  return out;
}

template <class R>
base::Result<R> decode(std::string_view element, std::string_view file) {
  auto r = codec::from_json<R>(element);
  if (!r) return base::error(fmt::format("Cannot parse {}: {}", file, r.message()));
  return std::move(*r);
}

template <class T>
base::Result<T> read_whole(const fs::path& dir, std::string_view name) {
  auto loaded = reader::load_file(dir / name);
  if (!loaded) return base::error(fmt::format("Cannot read {}: {}", name, loaded.message()));
  auto value = codec::from_json<T>(*loaded);
  if (!value) return base::error(fmt::format("Cannot parse {}: {}", name, value.message()));
  return std::move(*value);
}

// One changed path and what it is now.
struct Change {
  enum class Kind : std::uint8_t { Gone, Skipped, Mapped };
  std::string path;
  Kind kind = Kind::Gone;
  std::string fingerprint;  // Skipped, Mapped
  base::sha256::Digest digest{};     // Mapped: of the text read
  generator::CachedFileFacts facts;  // Mapped
  types::FileEntry entry;            // Mapped: its map entry, tagged from the last graph
  std::uint8_t layer = 0;            // Mapped: its layer in files.json
  std::vector<index::SymbolEntry> symbols;  // Mapped
  FileCalls calls;                          // Mapped
};

// One file of files.json in map order.
struct FileSlot {
  std::string path;
  std::uint8_t layer = 0;
  std::string_view element;
  const Change* change = nullptr;  // a file made again
};

bool before_in_map(std::uint8_t layer_a, std::string_view a, std::uint8_t layer_b, std::string_view b) {
  return layer_a != layer_b ? layer_a < layer_b : a < b;
}

// The tokens of a record of symbols.json that the refresh reads.
struct SymbolTokens {
  std::string_view id;
  std::string_view name;
  std::string_view file;
  std::string_view element;
};

// The id of a record without the "@file" that told it apart from the same id in other files.
std::string_view bare_id(std::string_view id_token, std::string_view file_token) {
  const std::string_view body = inner(id_token);
  const std::string_view file = inner(file_token);
  if (body.size() > file.size() + 1 && body.ends_with(file) && body[body.size() - file.size() - 1] == '@') {
    return body.substr(0, body.size() - file.size() - 1);
  }
  return body;
}

// Whether two lists of element texts are the same text.
bool same_elements(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].data() == b[i].data() && a[i].size() == b[i].size()) continue;
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The symbols of every file made again, put in place among the others: their ids told
// apart from other files' as a generation does, their callees and the callers among the
// files made again resolved as a generation resolves them, and the callers they had in
// the other files carried over by name.
base::Result<std::vector<std::string_view>> refreshed_symbols(ListText& list, const std::vector<Change*>& changes,
                                                              const std::vector<FileSlot>& files) {
  static const writer::PrettyMember kId("stable_id");
  static const writer::PrettyMember kName("name");
  static const writer::PrettyMember kFile("file");
  // Texts the views below point into.
  std::deque<std::string> held;
  const auto hold = [&](std::string text) -> std::string_view { return held.emplace_back(std::move(text)); };

  // The place of every file in the map, by its token.
  std::unordered_map<std::string_view, std::size_t> position;
  position.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) position.emplace(hold(token_of(files[i].path)), i);
  const auto place = [&](std::string_view token) {
    const auto at = position.find(token);
    return at == position.end() ? files.size() : at->second;
  };
  std::unordered_set<std::string_view> changed_tokens;
  for (const Change* c : changes) changed_tokens.insert(hold(token_of(c->path)));

  std::vector<SymbolTokens> kept;  // the other files' records, in order
  std::vector<index::SymbolEntry> old_changed;
  kept.reserve(list.elements.size());
  for (const std::string_view e : list.elements) {
    const auto id = kId.in(e);
    const auto name = kName.in(e);
    const auto file = kFile.in(e);
    if (!id || !name || !file) return base::error("Cannot parse symbols.json: a record without its id, name or file");
    if (changed_tokens.contains(*file)) {
      auto r = decode<index::SymbolEntry>(e, "symbols.json");
      if (!r) return r.error();
      old_changed.push_back(std::move(*r));
      continue;
    }
    kept.push_back(SymbolTokens{*id, *name, *file, e});
  }

  // The new records' files in map order.
  std::vector<Change*> mapped;
  for (Change* c : changes) {
    if (c->kind == Change::Kind::Mapped && !c->symbols.empty()) mapped.push_back(c);
  }
  std::unordered_map<const Change*, std::size_t> place_of;
  for (const Change* c : mapped) place_of.emplace(c, place(token_of(c->path)));
  std::sort(mapped.begin(), mapped.end(), [&](const Change* a, const Change* b) { return place_of[a] < place_of[b]; });

  // Ids: one shared with a record of another file takes "@" and its file.
  std::unordered_map<std::string_view, std::set<std::string>> files_of_new_id;  // id as written, without quotes
  for (const Change* c : mapped) {
    for (const index::SymbolEntry& r : c->symbols) files_of_new_id[hold(std::string(inner(token_of(r.stable_id))))].insert(c->path);
  }
  std::unordered_set<std::string_view> shared;
  for (const SymbolTokens& t : kept) {
    const auto at = files_of_new_id.find(bare_id(t.id, t.file));
    if (at != files_of_new_id.end()) shared.insert(at->first);
  }
  for (const auto& [id, in] : files_of_new_id) {
    if (in.size() > 1) shared.insert(id);
  }
  for (Change* c : mapped) {
    for (index::SymbolEntry& r : c->symbols) {
      if (shared.contains(inner(token_of(r.stable_id)))) r.stable_id += "@" + r.file;
    }
  }

  // Where every record stands once merged: the kept ones keep their order, each new run
  // goes before the first kept record of a later file.
  struct Slot {
    std::size_t file_place;
    const SymbolTokens* kept = nullptr;  // or a new record:
    Change* change = nullptr;
    std::size_t index = 0;
  };
  std::vector<Slot> order;
  order.reserve(kept.size() + 64);
  std::size_t next_new = 0;
  const auto flush_before = [&](std::size_t file_place) {
    for (; next_new < mapped.size() && place_of[mapped[next_new]] < file_place; ++next_new) {
      Change* c = mapped[next_new];
      for (std::size_t i = 0; i < c->symbols.size(); ++i) order.push_back({place_of[c], nullptr, c, i});
    }
  };
  std::string_view last_file;
  std::size_t last_place = 0;
  for (const SymbolTokens& t : kept) {
    if (t.file != last_file) {
      last_file = t.file;
      last_place = place(t.file);
      // A record of a file that files.json does not hold stays where it stood.
      if (last_place < files.size()) flush_before(last_place);
    }
    order.push_back({last_place, &t, nullptr, 0});
  }
  flush_before(files.size() + 1);

  // What the old records of the changed files were called by and called, outside them.
  std::unordered_map<std::string_view, std::string_view> old_name;  // old id -> name
  for (const index::SymbolEntry& r : old_changed) old_name.emplace(r.stable_id, r.name);
  std::map<std::string, std::vector<std::string>> carried;  // callee name -> callers elsewhere, in order
  std::unordered_set<std::string_view> touched;  // ids as written of the kept records they name
  // Of each kept record: the old ids it called, and the old records that called it.
  std::unordered_map<std::string_view, std::vector<std::string_view>> called_old;
  std::unordered_map<std::string_view, std::vector<std::string_view>> old_callers_of;
  {
    std::map<std::string, std::unordered_set<std::string_view>> seen;
    for (const index::SymbolEntry& r : old_changed) {
      auto& into = carried[r.name];
      auto& once = seen[r.name];
      for (const std::string& id : r.callers) {
        if (old_name.contains(id)) continue;
        if (once.insert(id).second) into.push_back(id);
        const std::string_view token = hold(token_of(id));
        touched.insert(token);
        called_old[token].push_back(r.stable_id);
      }
      for (const std::string& id : r.callees) {
        if (old_name.contains(id)) continue;
        const std::string_view token = hold(token_of(id));
        touched.insert(token);
        auto& callers_of = old_callers_of[token];
        if (std::find(callers_of.begin(), callers_of.end(), r.stable_id) == callers_of.end()) {
          callers_of.push_back(r.stable_id);
        }
      }
    }
  }

  // The names to resolve as a generation does, to the first record of the name in the
  // merged list: those the new files call (outside themselves) and those the kept
  // records called in the changed files.
  std::unordered_set<std::string_view> wanted_names;  // as written
  for (const Change* c : mapped) {
    std::unordered_set<std::string_view> own;
    for (const index::SymbolEntry& r : c->symbols) own.insert(r.name);
    for (const CallPair& call : c->calls.calls) {
      if (!own.contains(call.callee)) wanted_names.insert(hold(token_of(call.callee)));
    }
  }
  for (const index::SymbolEntry& r : old_changed) wanted_names.insert(hold(token_of(r.name)));
  struct Found {
    std::string_view id;   // as written: a kept record's
    std::size_t slot = 0;  // in `order`
  };
  std::unordered_map<std::string_view, Found> first_kept;
  std::unordered_map<std::string_view, std::pair<const Change*, std::size_t>> first_new;
  std::unordered_map<std::string_view, std::size_t> slot_of_touched;  // id as written -> slot
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Slot& s = order[k];
    if (s.kept != nullptr) {
      if (const auto w = wanted_names.find(s.kept->name); w != wanted_names.end() && !first_new.contains(*w)) {
        first_kept.try_emplace(*w, Found{s.kept->id, k});
      }
      if (touched.contains(s.kept->id)) slot_of_touched.try_emplace(s.kept->id, k);
    } else {
      const std::string_view name = hold(token_of(s.change->symbols[s.index].name));
      if (!first_kept.contains(name)) first_new.try_emplace(name, s.change, s.index);
    }
  }
  // A name's record now: a new one, or a kept one's id; none when no record has the name.
  using Key = std::pair<const Change*, std::size_t>;
  struct Target {
    std::optional<Key> made;
    std::string id;
    std::optional<std::size_t> kept_slot;
  };
  const auto resolve = [&](std::string_view name_token) -> std::optional<Target> {
    if (const auto n = first_new.find(name_token); n != first_new.end()) {
      return Target{n->second, n->second.first->symbols[n->second.second].stable_id, std::nullopt};
    }
    if (const auto k = first_kept.find(name_token); k != first_kept.end()) {
      auto id = string_of(k->second.id);
      if (!id) return std::nullopt;
      return Target{std::nullopt, std::move(*id), k->second.slot};
    }
    return std::nullopt;
  };

  // The calls of the new files, resolved: in the caller's own file first, else the first
  // record of the name; a record calling itself adds nothing.
  std::map<Key, std::vector<std::string>> callees;
  std::map<Key, std::vector<std::tuple<std::size_t, std::size_t, std::string>>> callers;  // place, order, id
  std::map<std::size_t, std::vector<std::pair<std::size_t, std::string>>> kept_callers;  // slot -> (place, id)
  std::size_t sequence = 0;
  for (const Change* c : mapped) {
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> in_file;  // first, last
    for (std::size_t i = 0; i < c->symbols.size(); ++i) {
      const auto [at, fresh] = in_file.try_emplace(c->symbols[i].name, i, i);
      if (!fresh) at->second.second = i;
    }
    for (const CallPair& call : c->calls.calls) {
      const auto caller = in_file.find(call.caller);
      if (caller == in_file.end()) continue;
      const Key from{c, caller->second.second};
      std::optional<Target> to;
      if (const auto own = in_file.find(call.callee); own != in_file.end()) {
        to = Target{Key{c, own->second.first}, c->symbols[own->second.first].stable_id, std::nullopt};
      } else {
        to = resolve(token_of(call.callee));
      }
      if (!to || (to->made && *to->made == from)) continue;
      callees[from].push_back(to->id);
      const std::string& caller_id = c->symbols[from.second].stable_id;
      if (to->made) {
        callers[*to->made].emplace_back(place_of[c], sequence++, caller_id);
      } else if (to->kept_slot) {
        kept_callers[*to->kept_slot].emplace_back(place_of[c], caller_id);
      }
    }
  }
  // Callers in other files, given to the first record of the name when it is new.
  std::unordered_map<std::string_view, std::size_t> place_of_id;  // id as written -> file place
  for (const Slot& s : order) {
    if (s.kept != nullptr && touched.contains(s.kept->id)) place_of_id.try_emplace(s.kept->id, s.file_place);
  }
  for (const auto& [name, ids] : carried) {
    const auto n = first_new.find(token_of(name));
    if (n == first_new.end()) continue;
    for (const std::string& id : ids) {
      const auto p = place_of_id.find(token_of(id));
      if (p == place_of_id.end()) continue;  // no record has that id any more
      callers[n->second].emplace_back(p->second, sequence++, id);
    }
  }
  const auto once_each = [](std::vector<std::string>& ids) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (std::string& id : ids) {
      if (seen.insert(id).second) out.push_back(std::move(id));
    }
    ids = std::move(out);
  };
  for (auto& [key, ids] : callees) {
    std::vector<std::string>& list_of = const_cast<Change*>(key.first)->symbols[key.second].callees;
    list_of = std::move(ids);
    once_each(list_of);
  }
  for (auto& [key, entries] : callers) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::vector<std::string>& list_of = const_cast<Change*>(key.first)->symbols[key.second].callers;
    for (auto& entry : entries) list_of.push_back(std::move(std::get<2>(entry)));
    once_each(list_of);
  }

  // The kept records that named the old ones or that the new ones call: the old ids in
  // their lists become the new ones (a call into a changed file by the name it called),
  // and their callers in the changed files are those just resolved, where the changed
  // files stand among their other callers.
  std::map<std::size_t, std::string> rewritten;  // slot -> new element text
  {
    // What a call of an old record's name finds now, as a generation resolves it.
    std::unordered_map<std::string, std::optional<Target>> now_of_old;
    for (const auto& [old, name] : old_name) now_of_old.emplace(std::string(old), resolve(token_of(name)));
    const auto same_id = [&](std::string_view old) {
      const auto now = now_of_old.find(std::string(old));
      return now != now_of_old.end() && now->second && now->second->id == old;
    };
    // Only a record whose lists come out otherwise is read and written again: one that
    // called an old id now standing for another, or whose callers in the changed files
    // are not the ones it had.
    const auto unchanged = [&](std::size_t slot) {
      const std::string_view id = order[slot].kept->id;
      if (const auto at = called_old.find(id); at != called_old.end()) {
        for (const std::string_view old : at->second) {
          if (!same_id(old)) return false;
        }
      }
      // The same callers (their order among one file's calls is the calls' order, which
      // the record need not follow for the other files' sake).
      std::set<std::string_view> now;
      if (const auto at = kept_callers.find(slot); at != kept_callers.end()) {
        for (const auto& [place_at, caller] : at->second) now.insert(caller);
      }
      const auto before = old_callers_of.find(id);
      if (before == old_callers_of.end()) return now.empty();
      return std::set<std::string_view>(before->second.begin(), before->second.end()) == now;
    };
    std::set<std::size_t> slots;
    for (const auto& [id, slot] : slot_of_touched) {
      if (!unchanged(slot)) slots.insert(slot);
    }
    for (const auto& [slot, from] : kept_callers) {
      if (!unchanged(slot)) slots.insert(slot);
    }
    std::map<std::size_t, index::SymbolEntry> records;
    const auto read_slot = [&](std::size_t slot) -> base::Status {
      if (records.contains(slot)) return base::ok();
      auto r = decode<index::SymbolEntry>(order[slot].kept->element, "symbols.json");
      if (!r) return r.error();
      records.emplace(slot, std::move(*r));
      return base::ok();
    };
    for (const std::size_t slot : slots) {
      if (base::Status st = read_slot(slot); !st) return st.error();
    }
    // The callees: an old id becomes what its name finds now. A kept record found so gains
    // the caller, where the caller's file stands.
    std::map<std::size_t, std::vector<std::pair<std::size_t, std::string>>> gained;  // slot -> (place, id)
    for (auto& [slot, r] : records) {
      std::vector<std::string> callees_now;
      for (std::string& id : r.callees) {
        const auto found = now_of_old.find(id);
        if (found == now_of_old.end()) {
          callees_now.push_back(std::move(id));
          continue;
        }
        if (!found->second || found->second->id == r.stable_id) continue;
        callees_now.push_back(found->second->id);
        if (found->second->kept_slot && *found->second->kept_slot != slot) {
          gained[*found->second->kept_slot].emplace_back(order[slot].file_place, r.stable_id);
        }
      }
      r.callees = std::move(callees_now);
      once_each(r.callees);
    }
    for (const auto& [slot, from] : gained) {
      if (base::Status st = read_slot(slot); !st) return st.error();
    }
    std::unordered_set<std::string_view> need_place;
    for (const auto& [slot, r] : records) {
      for (const std::string& id : r.callers) {
        if (!old_name.contains(id)) need_place.insert(hold(token_of(id)));
      }
    }
    std::unordered_map<std::string_view, std::size_t> place_of_caller;
    if (!need_place.empty()) {
      for (const Slot& s : order) {
        if (s.kept != nullptr && need_place.contains(s.kept->id)) place_of_caller.try_emplace(s.kept->id, s.file_place);
      }
    }
    for (auto& [slot, r] : records) {
      std::vector<std::pair<std::size_t, std::string>> placed;
      for (std::string& id : r.callers) {
        if (old_name.contains(id)) continue;
        const auto p = place_of_caller.find(token_of(id));
        placed.emplace_back(p == place_of_caller.end() ? files.size() : p->second, std::move(id));
      }
      for (const auto* more : {&kept_callers, &gained}) {
        if (const auto from = more->find(slot); from != more->end()) {
          for (const auto& entry : from->second) placed.push_back(entry);
        }
      }
      std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      r.callers.clear();
      for (auto& [place_at, id] : placed) r.callers.push_back(std::move(id));
      once_each(r.callers);
      const std::string text = codec::to_pretty_element(r);
      if (text != order[slot].kept->element) rewritten.emplace(slot, text);
    }
  }

  std::vector<std::string_view> out;
  out.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Slot& s = order[k];
    if (s.kept == nullptr) {
      out.push_back(list.add(codec::to_pretty_element(s.change->symbols[s.index])));
    } else if (const auto at = rewritten.find(k); at != rewritten.end()) {
      out.push_back(list.add(std::move(at->second)));
    } else {
      out.push_back(s.kept->element);
    }
  }
  return out;
}

// Records of a file list in map order (quality.json, style.json's entries): the changed
// files' records out, their new ones in where the map puts them.
template <class R, class FileOf>
void replace_in_map_order(std::vector<R>& records, const std::vector<FileSlot>& files,
                          const std::set<std::string>& changed, std::map<std::string, R> made, FileOf file_of) {
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < files.size(); ++i) position.emplace(files[i].path, i);
  const auto place = [&](const std::string& path) {
    const auto at = position.find(path);
    return at == position.end() ? files.size() : at->second;
  };
  std::vector<std::pair<std::size_t, R>> fresh;
  for (auto& [path, r] : made) fresh.emplace_back(place(path), std::move(r));
  std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<R> out;
  out.reserve(records.size() + fresh.size());
  std::size_t next = 0;
  for (R& r : records) {
    if (changed.contains(file_of(r))) continue;
    const std::size_t p = place(file_of(r));
    for (; next < fresh.size() && fresh[next].first < p; ++next) out.push_back(std::move(fresh[next].second));
    out.push_back(std::move(r));
  }
  for (; next < fresh.size(); ++next) out.push_back(std::move(fresh[next].second));
  records = std::move(out);
}

types::DependencyMap graph_of(const std::vector<index::EdgeRecord>& edges) {
  types::DependencyMap g;
  g.edges.reserve(edges.size());
  for (const index::EdgeRecord& e : edges) {
    types::DepKind kind = types::DepKind::Import;
    if (e.kind == index::EdgeKind::Call) kind = types::DepKind::Call;
    if (e.kind == index::EdgeKind::Trait) kind = types::DepKind::Trait;
    g.edges.push_back(types::DepEdge{e.from, e.to, kind, e.annotation.has_value()});
  }
  return g;
}

// The refresh with the index lock held.
base::Result<bool> refresh_locked(const fs::path& root, const std::vector<std::string>& listed) {
  const fs::path dir = root / index::kIndexDirName;
  auto project_read = index::files::read_project(dir);
  if (const auto* f = std::get_if<index::files::ReadFailure>(&project_read)) {
    if (f->kind == index::files::FailureKind::Undecodable) return base::error("Cannot parse project.json: " + f->cause);
    return base::error(fmt::format("Cannot read {}: {}", "project.json", f->cause));
  }
  index::ProjectIndex project = std::move(std::get<index::ProjectIndex>(project_read));

  // What each path is now; one already as recorded (another refresh did it) is passed over.
  std::vector<Change> changes;
  std::set<std::string> seen;
  for (const std::string& path : listed) {
    if (!seen.insert(path).second) continue;
    const auto refused = [&] { return base::error(fmt::format("Cannot refresh {}: only a generation can follow it", path)); };
    if (!index::freshness::names_a_file_inside(path) || index::freshness::is_whole_tree_setting(path)) {
      return refused();
    }
    // A generation maps regular files alone (no links, no directories).
    std::error_code ec;
    const bool regular = fs::is_regular_file(fs::symlink_status(root / path, ec));
    const std::optional<std::string> now =
        regular ? index::freshness::hash_current_file(root / path) : std::optional<std::string>();
    const auto recorded = project.file_hashes.find(path);
    const auto skipped = project.skipped_files.find(path);
    const bool indexed = recorded != project.file_hashes.end();
    if (!now && !indexed && skipped == project.skipped_files.end()) continue;
    if (now && indexed && *now == recorded->second) continue;
    if (now && skipped != project.skipped_files.end() && *now == skipped->second) continue;
    // A manifest that comes or goes changes the sub-projects every entry is made in.
    if ((!now || !indexed) && index::freshness::reaches_beyond_itself(path)) return refused();
    Change c;
    c.path = path;
    if (now) {
      base::Result<std::string> source = generator::read_source(root / path);
      if (!source) {
        std::fputs(fmt::format("warning: skipping {}: {}\n", path, source.message()).c_str(), stderr);
        c.kind = Change::Kind::Skipped;
        c.fingerprint = index::freshness::hash_current_file(root / path).value_or("unreadable");
      } else {
        c.kind = Change::Kind::Mapped;
        c.digest = base::sha256::digest(*source);
        c.fingerprint = index::freshness::fingerprint_bytes(*source, c.digest, index::freshness::ZeroByteTest::Apply);
        c.facts.source = std::move(*source);
      }
    }
    changes.push_back(std::move(c));
  }
  if (changes.empty()) return false;

  // The index as it stands.
  auto symbols = read_list<index::SymbolEntry>(dir, index::files::kSymbolsFile);
  if (!symbols) return symbols.error();
  auto file_list = read_list<index::FileEntry>(dir, index::files::kFilesFile);
  if (!file_list) return file_list.error();
  auto edges = read_whole<std::vector<index::EdgeRecord>>(dir, index::files::kEdgesFile);
  if (!edges) return edges.error();
  auto quality = read_whole<std::vector<index::QualityEntry>>(dir, index::files::kQualityFile);
  if (!quality) return quality.error();
  auto style = read_whole<index::StyleIndex>(dir, index::files::kStyleFile);
  if (!style) return style.error();
  auto subsystems = read_whole<std::vector<index::SubsystemIndex>>(dir, index::files::kSubsystemsFile);
  if (!subsystems) return subsystems.error();

  std::set<std::string> changed_paths;
  std::set<std::string> gone_paths;  // no longer in the map
  for (const Change& c : changes) {
    changed_paths.insert(c.path);
    if (c.kind != Change::Kind::Mapped) gone_paths.insert(c.path);
  }

  // files.json as it stands, and the old records of the changed files.
  std::vector<FileSlot> files;
  std::map<std::string, index::FileEntry> old_records;
  static const writer::PrettyMember kPath("path");
  static const writer::PrettyMember kLayer("layer");
  for (const std::string_view e : file_list->elements) {
    const auto path_token = kPath.in(e);
    const auto layer_token = kLayer.in(e);
    std::optional<std::string> path = path_token ? string_of(*path_token) : std::nullopt;
    if (!path || !layer_token) return base::error("Cannot parse files.json: a record without its path or layer");
    if (changed_paths.contains(*path)) {
      auto r = decode<index::FileEntry>(e, "files.json");
      if (!r) return r.error();
      old_records.insert_or_assign(*path, std::move(*r));
      continue;
    }
    const int layer = std::atoi(std::string(*layer_token).c_str());
    files.push_back(FileSlot{std::move(*path), static_cast<std::uint8_t>(std::clamp(layer, 0, 255)), e, nullptr});
  }

  // The edges without the files that left the map; what they say of every file lags.
  std::vector<index::EdgeRecord> kept_edges;
  for (index::EdgeRecord& e : *edges) {
    if (!gone_paths.contains(e.from) && !gone_paths.contains(e.to)) kept_edges.push_back(std::move(e));
  }
  const bool edges_changed = kept_edges.size() != edges->size();
  const types::DependencyMap graph = graph_of(kept_edges);

  // The map entries of the files read: as a generation builds them, then tagged from the graph.
  std::vector<fs::path> manifests;
  for (const auto& [key, fingerprint] : project.file_hashes) {
    if (path_utils::is_subproject_manifest(fs::path(key).filename().native())) manifests.push_back(root / key);
  }
  for (const auto& [key, fingerprint] : project.skipped_files) {
    if (path_utils::is_subproject_manifest(fs::path(key).filename().native())) manifests.push_back(root / key);
  }
  std::sort(manifests.begin(), manifests.end());
  const std::vector<path_utils::Subproject> subprojects = path_utils::find_subprojects(manifests, root);
  const tarnwick::taxonomy::rules::Taxonomy taxonomy = tarnwick::taxonomy::load_taxonomy(root);
  types::MorvexFile tagged;
  tagged.layers.emplace_back();
  for (Change& c : changes) {
    if (c.kind != Change::Kind::Mapped) continue;
    const fs::path file = root / c.path;
    // Each file analysed from its parse to its symbols in one go, while this thread's
    // memo of the parse holds its tree.
    c.facts = generator::extract_file_facts(file.native(), std::move(c.facts.source), c.digest);
    const path_utils::SubprojectMatch match = path_utils::match_subproject(c.path, subprojects);
    const inference::layer::Placement placement = inference::layer::infer_placement(match.inner, file.native(), c.facts.source);
    c.entry = generator::entry::create_entry_for_record(c.path, match.inner, file, c.facts, placement.layer, match.dir,
                                                        taxonomy);
    c.entry.library_layer = placement.library_layer;
    c.entry.engine_by_stereotype = placement.engine_by_stereotype;
    const auto old = old_records.find(c.path);
    c.layer = old != old_records.end() ? old->second.layer : placement.layer;
    tagged.layers.front().entries.push_back(c.entry);
    c.symbols = extract_file_symbols(file.native(), c.path, c.facts);
    c.calls = file_calls(c.path, c.facts);
  }
  deps::apply_dependency_tags(tagged, graph);
  inference::topology::apply_topology_inference(tagged);
  const std::map<std::string, std::uint32_t> fan_in = deps::compute_fan_in(graph);
  const std::map<std::string, std::uint32_t> weighted = deps::compute_weighted_fan_in(graph);
  const auto lookup = [](const std::map<std::string, std::uint32_t>& m, const std::string& key) {
    const auto at = m.find(key);
    return at == m.end() ? 0u : at->second;
  };
  {
    std::size_t i = 0;
    for (Change& c : changes) {
      if (c.kind != Change::Kind::Mapped) continue;
      c.entry = std::move(tagged.layers.front().entries[i++]);
    }
  }

  // files.json: each new record where its layer and path put it.
  std::vector<Change*> made;
  for (Change& c : changes) {
    if (c.kind == Change::Kind::Mapped) made.push_back(&c);
  }
  std::sort(made.begin(), made.end(), [](const Change* a, const Change* b) {
    return before_in_map(a->layer, a->path, b->layer, b->path);
  });
  {
    std::vector<FileSlot> merged;
    merged.reserve(files.size() + made.size());
    std::size_t next = 0;
    for (FileSlot& f : files) {
      for (; next < made.size() && before_in_map(made[next]->layer, made[next]->path, f.layer, f.path); ++next) {
        merged.push_back(FileSlot{made[next]->path, made[next]->layer, {}, made[next]});
      }
      merged.push_back(std::move(f));
    }
    for (; next < made.size(); ++next) merged.push_back(FileSlot{made[next]->path, made[next]->layer, {}, made[next]});
    files = std::move(merged);
  }
  std::vector<std::string_view> file_elements;
  file_elements.reserve(files.size());
  for (FileSlot& f : files) {
    if (f.change != nullptr) {
      const index::FileEntry record =
          file_record(f.change->entry, f.layer, lookup(fan_in, f.path), lookup(weighted, f.path));
      f.element = file_list->add(codec::to_pretty_element(record));
    }
    file_elements.push_back(f.element);
  }
  if (files.empty()) return base::error("Generated map would be empty; run a full generation");

  // symbols.json.
  std::vector<Change*> all;
  for (Change& c : changes) all.push_back(&c);
  auto symbol_elements = refreshed_symbols(*symbols, all, files);
  if (!symbol_elements) return symbol_elements.error();

  // quality.json and style.json: per-file records, what other files give them from the graph.
  const ImportCounts imports = import_counts(graph);
  std::map<std::string, index::QualityEntry> new_quality;
  std::map<std::string, index::StyleExcerpt> new_style;
  for (const Change* c : made) {
    new_quality.emplace(c->path, quality_record(c->path, c->facts, imports));
    if (auto excerpt = style_excerpt(root, c->entry, c->facts)) new_style.emplace(c->path, std::move(*excerpt));
  }
  replace_in_map_order(*quality, files, changed_paths, std::move(new_quality),
                       [](const index::QualityEntry& q) -> const std::string& { return q.file; });
  replace_in_map_order(style->entries, files, changed_paths, std::move(new_style),
                       [](const index::StyleExcerpt& s) -> const std::string& { return s.file; });

  // subsystems.json: no file that left the map.
  bool subsystems_changed = false;
  for (index::SubsystemIndex& s : *subsystems) {
    for (std::vector<std::string>* list : {&s.files, &s.hotspot_files}) {
      const std::size_t before = list->size();
      std::erase_if(*list, [&](const std::string& p) { return gone_paths.contains(p); });
      subsystems_changed = subsystems_changed || list->size() != before;
    }
  }

  // project.json: the fingerprints, the left-out files, the count, the entry points.
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < files.size(); ++i) position.emplace(files[i].path, i);
  std::erase_if(project.entry_points, [&](const std::string& p) { return changed_paths.contains(p); });
  for (const Change& c : changes) {
    switch (c.kind) {
      case Change::Kind::Gone:
        project.file_hashes.erase(c.path);
        project.skipped_files.erase(c.path);
        break;
      case Change::Kind::Skipped:
        project.file_hashes.erase(c.path);
        project.skipped_files.insert_or_assign(c.path, c.fingerprint);
        break;
      case Change::Kind::Mapped:
        project.file_hashes.insert_or_assign(c.path, c.fingerprint);
        project.skipped_files.erase(c.path);
        if (c.entry.stereotype && *c.entry.stereotype == "ENTRY") project.entry_points.push_back(c.path);
        break;
    }
  }
  std::stable_sort(project.entry_points.begin(), project.entry_points.end(),
                   [&](const std::string& a, const std::string& b) {
                     const auto pa = position.find(a);
                     const auto pb = position.find(b);
                     return (pa == position.end() ? files.size() : pa->second) <
                            (pb == position.end() ? files.size() : pb->second);
                   });
  project.total_files = static_cast<std::uint32_t>(std::min<std::size_t>(files.size(), UINT32_MAX));
  std::tie(project.language_primary, project.languages) = project_languages(root);

  // Written in the order of a generation, project.json last: until it is written the
  // files count as changed, and a refresh made again gives the same index.
  const auto put = [&](std::string_view name, const std::string& text, bool known_changed = false) -> base::Status {
    if (base::Status s = known_changed ? replace_index_file(dir / name, text) : write_atomic(dir / name, text); !s) {
      return base::error(fmt::format("Cannot write {}: {}", name, s.message()));
    }
    return base::ok();
  };
  if (!same_elements(file_elements, file_list->elements)) {
    if (base::Status s = put(index::files::kFilesFile, writer::join_pretty_list(file_elements), true); !s) return s.error();
  }
  if (subsystems_changed) {
    if (base::Status s = put(index::files::kSubsystemsFile, codec::to_json(*subsystems)); !s) return s.error();
  }
  if (!same_elements(*symbol_elements, symbols->elements)) {
    if (base::Status s = put(index::files::kSymbolsFile, writer::join_pretty_list(*symbol_elements), true); !s) return s.error();
  }
  if (edges_changed) {
    if (base::Status s = put(index::files::kEdgesFile, codec::to_json(kept_edges)); !s) return s.error();
  }
  if (base::Status s = put(index::files::kQualityFile, codec::to_json(*quality)); !s) return s.error();
  if (base::Status s = put(index::files::kStyleFile, codec::to_json(*style)); !s) return s.error();
  if (!gone_paths.empty()) {
    // No vector stands for a file that left the map; the others lag until a generation.
    embeddings::EmbeddingStore store = embeddings::EmbeddingStore::load(dir);
    const std::size_t before = store.entries.size();
    std::erase_if(store.entries, [&](const embeddings::EmbeddingEntry& e) { return gone_paths.contains(e.path); });
    if (store.entries.size() != before) {
      if (base::Status s = store.save(dir); !s) {
        return base::error(fmt::format("Cannot write {}: {}", embeddings::kStoreFile, s.message()));
      }
    }
  }
  if (base::Status s = put(index::files::kProjectFile, codec::to_json(project)); !s) return s.error();
  return true;
}

}  // namespace

base::Result<std::chrono::nanoseconds> incremental_refresh(const fs::path& root, const std::vector<std::string>& changed) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path dir = root / index::kIndexDirName;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    return base::error(fmt::format("Cannot read {}: {}", "project.json", "No such file or directory"));
  }
  base::Result<bool> done = false;
  with_index_lock(root, [&] { done = refresh_locked(root, changed); });
  if (!done) return done.error();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  std::fputs(fmt::format("! Incrementally refreshed {} file(s) in {}ms\n", changed.size(),
                         std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())
                 .c_str(),
             stderr);
  return elapsed;
}

}  // namespace morvex::commands::generate_cmd
