// The incremental refresh's merge of symbols.json: the records of the files made again
// put in place among the others, and the calls between them and the rest resolved as a
// generation resolves them.

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/src/json/writer.hpp"
#include "morvex/src/commands/generate_cmd_refresh.hpp"

namespace morvex::commands::generate_cmd::refresh {

namespace codec = base::json::codec;
namespace writer = base::json::writer;

std::string token_of(std::string_view s) {
  std::string out;
  writer::append_string(out, s);
  return out;
}

std::optional<std::string> string_of(std::string_view token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
  if (token.find('\\') == std::string_view::npos) return std::string(token.substr(1, token.size() - 2));
  auto read = codec::from_json<std::vector<std::string>>(fmt::format("[{}]", token));
  if (!read || read->size() != 1) return std::nullopt;
  return std::move(read->front());
}

namespace {

// The text between the quotes of a string token (still escaped).
std::string_view inner(std::string_view token) {
  return token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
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

}  // namespace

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

}  // namespace morvex::commands::generate_cmd::refresh
