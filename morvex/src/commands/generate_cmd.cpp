/*
 * Turns the analysed facts of one source file into symbol records for the index, and links the
 * records of many files through their calls. extract_file_symbols builds a file's records, using
 * the helpers here for ids, signatures, members, visibility and nesting. file_calls reduces the
 * same facts to pairs of caller and callee names. cross_reference joins those pairs with the
 * records by name and fills their caller and callee lists, so it needs the records of all the
 * files concerned to be in the list first. Where a name occurs more than once, the position of its
 * records decides the match, so their order matters.
 */
#include "morvex/src/commands/generate_cmd.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "tarnwick/src/language.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::commands::generate_cmd {

namespace {

// The prefix keeps kinds apart, so a type and a function of the same name on the same line get
// different ids.
std::string_view id_prefix(IdKind kind) {
  switch (kind) {
    case IdKind::Function: return "fn::";
    case IdKind::Type: return "type::";
    case IdKind::Interface: return "interface::";
    case IdKind::Trait: return "trait::";
    case IdKind::Static: return "static::";
    case IdKind::Constant: return "const::";
  }
  return "";
}

// UTF-8 continuation bytes have the form 10xxxxxx, and the mask keeps those top two bits. Of the
// two bytes of "é", C3 gives C0 and is a start, while A9 gives 80 and is a continuation.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the text counts as a boundary and anything beyond it does not. Both are decided
// before the byte is read, so no index runs past the text.
bool on_char_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (at < text.size() && !is_continuation_byte(text[at]));
}

bool is_name_char(char32_t c) { return c == U'_' || base::unicode::is_alphabetic(c) || base::unicode::is_numeric(c); }

// Larger values stop at the 32-bit maximum instead of wrapping round to a small, plausible line
// number.
std::uint32_t to_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

LineSpan line_span(std::uint64_t start, std::uint64_t end) { return LineSpan{to_u32(start), to_u32(end)}; }

// Both facts of a file, copied into each of its records.
struct FileFacts {
  bool has_guard_coverage = false;
  std::uint32_t panic_sites = 0;
};

// Counts the panic sites outside test code and notes whether any guard lies outside it. With no
// test spans, every site counts.
FileFacts file_facts(const generator::CachedFileFacts& cached) {
  const tarnwick::facts::Facts& facts = cached.facts;
  std::vector<LineSpan> tests;
  tests.reserve(facts.rust_test_spans.size());
  for (const auto& [start, end] : facts.rust_test_spans) tests.push_back(line_span(start, end));
  FileFacts out;
  for (const auto& site : facts.error_handling) {
    // The counter stops at its maximum, since a wrap would make a file full of panic sites look
    // like one with few.
    if (site.category == tarnwick::error_handling::model::ErrorHandlingCategory::Panic &&
        !in_test_code(line_span(site.start_line, site.end_line), tests) &&
        out.panic_sites < std::numeric_limits<std::uint32_t>::max()) {
      ++out.panic_sites;
    }
  }
  const auto& guards = facts.guards.sites;
  out.has_guard_coverage = std::any_of(guards.begin(), guards.end(), [&](const auto& g) {
    return !in_test_code(line_span(g.start_line, g.end_line), tests);
  });
  return out;
}

// Takes the first linked doc of the kind and name; lines are not compared. Symbols of one kind
// that share a name in a file therefore get the same text, and docs linked to no name are passed
// over.
std::optional<std::string> doc_for(const generator::CachedFileFacts& cached, tarnwick::doc_linker::DocSymbolKind kind,
                                   std::string_view name) {
  for (const auto& doc : cached.linked_docs) {
    if (doc.symbol_kind == kind && doc.symbol_name && *doc.symbol_name == name) return doc.text;
  }
  return std::nullopt;
}

// The id kind and the record kind are chosen together so that they cannot disagree. Protocols are
// filed as traits, while structs, classes, enums and aliases share the plain type kind.
std::pair<IdKind, index::SymbolKind> type_kind(tarnwick::types::model::TypeKind kind) {
  using tarnwick::types::model::TypeKind;
  switch (kind) {
    case TypeKind::Interface: return {IdKind::Interface, index::SymbolKind::Interface};
    case TypeKind::Trait:
    case TypeKind::Protocol: return {IdKind::Trait, index::SymbolKind::Trait};
    case TypeKind::Struct:
    case TypeKind::Class:
    case TypeKind::Enum:
    case TypeKind::TypeAlias: break;
  }
  return {IdKind::Type, index::SymbolKind::Type};
}

}  // namespace

std::string stable_id(IdKind kind, std::string_view name, std::uint32_t start_line) {
  return fmt::format("{}{}@{}", id_prefix(kind), name, start_line);
}

// Returns the positions of the functions that are not nested, in input order. For the spans 1-20,
// 5-8 and 25-30 the second ends within the reach of 20 and is dropped, leaving 0 and 2. A span
// that only overlaps, such as 5-15 after 1-10, is kept.
std::vector<std::size_t> filter_nested_functions(std::span<const LineSpan> functions) {
  // Sorted by start, a function is nested when some function with a strictly earlier
  // start reaches its end line.
  std::vector<std::size_t> by_start(functions.size());
  std::iota(by_start.begin(), by_start.end(), std::size_t{0});
  std::stable_sort(by_start.begin(), by_start.end(),
                   [&](std::size_t a, std::size_t b) { return functions[a].start < functions[b].start; });
  std::vector<bool> nested(functions.size(), false);
  // It has no value until the first group of equal starts is done, so the earliest functions are
  // never taken for nested.
  std::optional<std::uint32_t> reach;  // furthest end among earlier starts
  for (std::size_t i = 0; i < by_start.size();) {
    std::size_t j = i;
    const std::uint32_t start = functions[by_start[i]].start;
    // All functions with the same start line are judged before any of their ends extends the
    // reach. Functions at 3-3 and 3-9 thus do not count as nested in each other.
    while (j < by_start.size() && functions[by_start[j]].start == start) {
      if (reach && *reach >= functions[by_start[j]].end) nested[by_start[j]] = true;
      ++j;
    }
    for (std::size_t k = i; k < j; ++k) reach = std::max(reach.value_or(0), functions[by_start[k]].end);
    i = j;
  }
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    if (!nested[i]) kept.push_back(i);
  }
  return kept;
}

// Tells declarations from function expressions. A name that is empty or begins with '<' is
// refused, and a function with no recorded kind is taken for a declaration. extract_file_symbols
// asks this only of nested functions.
bool is_named_declaration(const tarnwick::functions::model::FunctionDef& f) {
  if (f.name.empty() || f.name.starts_with('<')) return false;
  const auto kind = f.metadata.find("kind");
  if (kind == f.metadata.end()) return true;
  static constexpr std::string_view kExpressions[] = {"lambda", "func_literal", "arrow_function", "function"};
  return std::find(std::begin(kExpressions), std::end(kExpressions), kind->second) == std::end(kExpressions);
}

// Both ends are inclusive, so sharing a single line is enough: a site at 10-12 and a test span at
// 12-20 overlap. A site partly inside a test is treated as test code.
bool in_test_code(LineSpan site, std::span<const LineSpan> test_spans) {
  return std::any_of(test_spans.begin(), test_spans.end(),
                     [&](const LineSpan& t) { return site.start <= t.end && t.start <= site.end; });
}

// Writes a signature in the style of the language that the extension names, such as "fn add(a:
// i32) -> i32" for rs and "func add(a int) int" for go. An extension not listed gives no signature
// at all.
std::optional<std::string> build_signature(std::string_view extension, std::string_view name,
                                           std::span<const SignatureParameter> parameters,
                                           const std::optional<std::string>& return_type) {
  const bool go = extension == "go";
  std::string params;
  for (const SignatureParameter& p : parameters) {
    // Receivers are left out, as are parameters with neither name nor type, which would leave an
    // empty place between commas.
    if (p.receiver || (!p.name && !p.type)) continue;
    if (!params.empty()) params += ", ";
    if (p.name && p.type) {
      params += *p.name;
      params += go ? " " : ": ";
      params += *p.type;
    } else {
      params += p.name ? *p.name : *p.type;
    }
  }
  // An empty return type is treated like an absent one, so no arrow is left dangling.
  const bool has_return = return_type && !return_type->empty();
  const std::string ret = has_return ? *return_type : std::string();
  auto with_arrow = [&](std::string_view keyword, std::string_view arrow) {
    return has_return ? fmt::format("{} {}({}){}{}", keyword, name, params, arrow, ret)
                      : fmt::format("{} {}({})", keyword, name, params);
  };
  if (extension == "rs") return with_arrow("fn", " -> ");
  if (go) return with_arrow("func", " ");
  if (extension == "py") return with_arrow("def", " -> ");
  if (extension == "ts" || extension == "tsx") return with_arrow("function", ": ");
  // Plain JavaScript has no return type syntax, so one found by the analysis is not shown.
  if (extension == "js" || extension == "jsx") return fmt::format("function {}({})", name, params);
  if (extension == "swift") return with_arrow("func", " -> ");
  static constexpr std::string_view kCFamily[] = {"c", "h", "cc", "cpp", "cxx", "hpp", "hxx"};
  // The return type goes in front here, but the parameters keep the common "name: type" form,
  // giving "int add(a: int)".
  if (std::find(std::begin(kCFamily), std::end(kCFamily), extension) != std::end(kCFamily)) {
    return has_return ? fmt::format("{} {}({})", ret, name, params) : fmt::format("{}({})", name, params);
  }
  return std::nullopt;
}

// Reads one comma-separated piece of an enum body and adds at most one variant. A doc line, an
// attribute line and then "Pair(u8, u8)" give the name `Pair` with the type text "(u8, u8)".
void push_enum_variant(std::string_view piece, std::vector<index::SymbolMember>& members) {
  std::string kept;
  bool first = true;
  std::size_t start = 0;
  while (start <= piece.size()) {
    const std::size_t lf = piece.find('\n', start);
    std::string_view line = piece.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view lead = base::unicode::trim_start_view(line);
    // Only whole lines of comment or attribute are dropped, so that the name is the first thing
    // left. A comment after the variant on its own line stays, and is ignored below because it
    // does not open with a bracket.
    if (!lead.starts_with("#") && !lead.starts_with("//")) {
      // The flag is needed because `kept` can still be empty after a blank first line, so its
      // emptiness cannot tell whether a line was already added.
      if (!first) kept += '\n';
      kept += line;
      first = false;
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  const std::string_view text = base::unicode::trim_view(kept);
  std::size_t pos = 0;
  std::size_t name_end = 0;
  bool upper_first = false;
  while (pos < text.size()) {
    // decode_utf8 moves `next` past a whole character, so the name may hold letters of several
    // bytes and is never cut inside one.
    std::size_t next = pos;
    const char32_t c = base::unicode::decode_utf8(text, next);
    if (!is_name_char(c)) break;
    if (pos == 0) upper_first = base::unicode::is_uppercase(c);
    pos = next;
    name_end = next;
  }
  // The blank piece after a trailing comma ends here, and so does text that does not start with an
  // uppercase letter.
  if (name_end == 0 || !upper_first) return;
  index::SymbolMember member;
  member.name = std::string(text.substr(0, name_end));
  member.kind = index::MemberKind::Variant;
  const std::string_view rest = base::unicode::trim_view(text.substr(name_end));
  // Only a tuple or a struct body becomes the type text; a discriminant such as "= 3" adds none.
  if (!rest.empty() && (rest.front() == '(' || rest.front() == '{')) {
    // Searching from the back for the matching kind of bracket keeps nested ones inside, as in
    // "(Option<(u8, u8)>)". If no closing bracket is found, all the remaining text is kept.
    const std::size_t close = rest.rfind(rest.front() == '(' ? ')' : '}');
    member.type_str = std::string(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
  }
  members.push_back(std::move(member));
}

// Reads the variants from the source text between two byte offsets. Offsets that are reversed,
// beyond the text or inside a character give an empty list instead of a failed substr or broken
// text.
std::vector<index::SymbolMember> enum_variants(std::string_view file_text, std::size_t begin, std::size_t end) {
  std::vector<index::SymbolMember> out;
  if (begin > end || end > file_text.size() || !on_char_boundary(file_text, begin) ||
      !on_char_boundary(file_text, end)) {
    return out;
  }
  const std::string_view def = file_text.substr(begin, end - begin);
  const std::size_t open = def.find('{');
  const std::size_t close = def.rfind('}');
  // Covers missing braces, braces in the wrong order and an empty "{}", where `close` is exactly
  // open + 1.
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1) return out;
  const std::string_view body = def.substr(open + 1, close - open - 1);
  // Depth counts parentheses and braces together, and only a comma at depth 0 separates variants.
  // "A, B(u8, u8), C { x: i32 }" is thus cut into three pieces, not four.
  std::size_t depth = 0;
  std::size_t piece_start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '(' || c == '{') {
      ++depth;
    } else if (c == ')' || c == '}') {
      // The depth is unsigned, so an unmatched closing bracket must not take it below 0; it would
      // wrap, and no later comma would split.
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      push_enum_variant(body.substr(piece_start, i - piece_start), out);
      piece_start = i + 1;
    }
  }
  // The last variant needs no comma after it. If there was one, this piece is blank and adds
  // nothing.
  push_enum_variant(body.substr(piece_start), out);
  return out;
}

// Structs and classes list their named fields that are public or internal, taken from the facts.
// Rust enums are read from the source text through enum_variants, and every other type gets an
// empty list.
std::vector<index::SymbolMember> struct_members(const tarnwick::types::model::TypeDef& type,
                                                std::string_view extension, std::string_view source) {
  using tarnwick::types::model::TypeKind;
  using tarnwick::visibility::Visibility;
  std::vector<index::SymbolMember> out;
  if (type.kind == TypeKind::Struct || type.kind == TypeKind::Class) {
    for (const auto& field : type.fields) {
      if (!field.name || (field.visibility != Visibility::Public && field.visibility != Visibility::Internal)) continue;
      index::SymbolMember member;
      member.name = *field.name;
      member.kind = index::MemberKind::Field;
      member.type_str = field.type_text;
      out.push_back(std::move(member));
    }
  } else if (type.kind == TypeKind::Enum && extension == "rs") {
    const std::uint64_t limit = source.size();
    // The offsets are compared as 64-bit values before the casts, which could otherwise cut off a
    // large one where size_t is narrower.
    if (type.span.start_byte <= limit && type.span.end_byte <= limit) {
      out = enum_variants(source, static_cast<std::size_t>(type.span.start_byte),
                          static_cast<std::size_t>(type.span.end_byte));
    }
  }
  return out;
}

// Keeps just the names that the resolver calls public, as owned strings, so the set does not
// depend on the resolver's result.
std::set<std::string> cjs_exported_names(std::string_view path, std::string_view text) {
  std::set<std::string> out;
  for (const auto& [name, vis] : tarnwick::language::resolve_symbol_visibilities(path, text)) {
    if (vis == tarnwick::visibility::Visibility::Public) out.insert(name);
  }
  return out;
}

bool uses_cjs_exports(std::string_view extension) {
  return extension == "js" || extension == "jsx" || extension == "mjs";
}

// The exported names can only raise a symbol to public, never lower it. Everything else, internal
// visibility included, is recorded as private. A null set means that the file has no such exports
// to consult.
index::SymbolVisibility symbol_visibility(tarnwick::visibility::Visibility analysed, std::string_view name,
                                          const std::set<std::string>* cjs_public) {
  if (analysed == tarnwick::visibility::Visibility::Public) return index::SymbolVisibility::Public;
  if (cjs_public != nullptr && cjs_public->contains(std::string(name))) return index::SymbolVisibility::Public;
  return index::SymbolVisibility::Private;
}

namespace {

// A name within one file (by its number), as the cross references look it up.
struct NameInFile {
  // The view owns nothing. Keys stored in the map point at the names inside the records, which
  // must stay in place during the join.
  std::string_view name;
  std::size_t file;
  friend bool operator==(const NameInFile&, const NameInFile&) = default;
};
struct NameInFileHash {
  std::size_t operator()(const NameInFile& k) const {
    // Multiplying spreads the small file numbers over many bits, so the same name in different
    // files rarely lands on the same hash. A clash costs only time, since equality compares both
    // parts.
    return std::hash<std::string_view>{}(k.name) ^ (k.file * 0x9E3779B97F4A7C15ULL);
  }
};

}  // namespace

// Works in three steps: it resolves each call to a pair of record positions, gives every id a
// number, and appends the missing ids to the lists. A caller is the last record of its name in the
// calling file. A callee is the first of its name in that file, or else the first in the whole
// list. Calls that resolve to no record are dropped. Ids already in the lists are kept, so a
// repeated run adds no duplicates.
void cross_reference(std::vector<index::SymbolEntry>& records, std::span<const FileCalls> files) {
  // Hash lookups throughout: the whole tree's calls are joined on every refresh.
  std::unordered_map<std::string_view, std::size_t> file_number;
  std::unordered_map<std::string_view, std::size_t> first_of_name;
  std::unordered_map<NameInFile, std::pair<std::size_t, std::size_t>, NameInFileHash> in_file;  // first, last
  file_number.reserve(files.size());
  first_of_name.reserve(records.size());
  in_file.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The map's size is the next free number. A file seen before keeps its own, because
    // try_emplace leaves an existing entry alone.
    const std::size_t file = file_number.try_emplace(records[i].file, file_number.size()).first->second;
    first_of_name.try_emplace(records[i].name, i);
    // A new name starts with its first and last position equal, and later records of it move only
    // the last one.
    const auto [at, fresh] = in_file.try_emplace(NameInFile{records[i].name, file}, i, i);
    if (!fresh) at->second.second = i;
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const FileCalls& f : files) {
    const auto number = file_number.find(f.file);
    if (number == file_number.end()) continue;  // no record of this file can be a caller
    for (const CallPair& call : f.calls) {
      const auto caller = in_file.find(NameInFile{call.caller, number->second});
      if (caller == in_file.end()) continue;
      std::size_t callee = 0;
      // The calling file has precedence: if `helper` has records 7 and 9 there and record 2
      // elsewhere, the call goes to 7.
      if (const auto here = in_file.find(NameInFile{call.callee, number->second}); here != in_file.end()) {
        callee = here->second.first;
      } else if (const auto named = first_of_name.find(call.callee); named != first_of_name.end()) {
        callee = named->second;
      } else {
        continue;
      }
      // A function that calls itself is not listed as its own caller or callee.
      if (callee == caller->second.second) continue;
      pairs.emplace_back(caller->second.second, callee);
    }
  }
  // Each list holds an id once, counting what it held before. Ids are numbered once, so
  // that the lists' contents are compared as numbers.
  std::deque<std::string> held;  // copies of the ids the lists held before: their strings move as lists grow
  // The keys are views into the records' ids and into `held`. A deque leaves its elements where
  // they are as it grows at the end, which these views rely on.
  std::unordered_map<std::string_view, std::uint64_t> id_number;
  id_number.reserve(records.size());
  std::vector<std::uint64_t> number_of(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Records that share an id share its number too, so the id enters a list once even if calls
    // reach both.
    number_of[i] = id_number.try_emplace(records[i].stable_id, id_number.size()).first->second;
  }
  auto number = [&](const std::string& id) {
    const auto at = id_number.find(id);
    // An id that belongs to no record, left in a list from before, is copied into `held` and given
    // the next number.
    return at != id_number.end() ? at->second : id_number.emplace(held.emplace_back(id), id_number.size()).first->second;
  };
  std::vector<std::pair<std::size_t, std::uint64_t>> callees_before;
  std::vector<std::pair<std::size_t, std::uint64_t>> callers_before;
  // Walking the records in order leaves both lists sorted by position, which the single forward
  // pass in `join` depends on.
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const std::string& id : records[i].callees) callees_before.emplace_back(i, number(id));
    for (const std::string& id : records[i].callers) callers_before.emplace_back(i, number(id));
  }
  // One list at a time: its record's pairs in their order, each id marked with the
  // record whose list holds it.
  const std::size_t none = records.size();
  // This comes after the last call of `number`, as it needs a slot for every id. The initial value
  // is one past the last record and so matches none.
  std::vector<std::size_t> mark(id_number.size(), none);
  auto join = [&](bool callees, const std::vector<std::pair<std::size_t, std::uint64_t>>& before) {
    // A counting sort groups the pairs by record, whose pairs then occupy start[r] up to start[r +
    // 1]. With three records and pairs from 0, 2 and 0 the counts become 0, 2, 2, 3: two places
    // for record 0, none for 1 and one for 2.
    std::vector<std::size_t> start(records.size() + 1, 0);
    for (const auto& [from, to] : pairs) ++start[(callees ? from : to) + 1];
    for (std::size_t i = 0; i < records.size(); ++i) start[i + 1] += start[i];
    std::vector<std::size_t> order(pairs.size());
    std::vector<std::size_t> cursor(start.begin(), start.end() - 1);
    // Pairs are placed in their original sequence, so each list gains its new ids in the order of
    // the calls.
    for (std::size_t k = 0; k < pairs.size(); ++k) order[cursor[callees ? pairs[k].first : pairs[k].second]++] = k;
    // The marks of the other direction have to go, or an id in a record's callees would seem to be
    // in its callers too.
    std::fill(mark.begin(), mark.end(), none);
    std::size_t held_at = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
      // Marks the ids that the list already holds. `held_at` is never reset, since `before` is in
      // record order.
      for (; held_at < before.size() && before[held_at].first == r; ++held_at) mark[before[held_at].second] = r;
      std::vector<std::string>& list = callees ? records[r].callees : records[r].callers;
      for (std::size_t k = start[r]; k < start[r + 1]; ++k) {
        const auto& [from, to] = pairs[order[k]];
        const std::size_t other = callees ? to : from;
        std::size_t& seen = mark[number_of[other]];
        // A mark carries the record's own position, so marks left by earlier records do not match
        // and need no clearing between lists.
        if (seen == r) continue;
        seen = r;
        list.push_back(records[other].stable_id);
      }
    }
  };
  join(true, callees_before);
  join(false, callers_before);
}

// Call facts name the caller by its qualified name, while records carry the plain one, so the
// caller is translated before the join. The callee is passed on as it is.
FileCalls file_calls(std::string_view map_path, const generator::CachedFileFacts& cached) {
  std::unordered_map<std::string, std::string_view> name_of;
  for (const auto& f : cached.facts.functions) name_of.try_emplace(tarnwick::functions::model::qualified_name(f), f.name);
  FileCalls out{std::string(map_path), {}};
  out.calls.reserve(cached.facts.calls.calls.size());
  for (const auto& call : cached.facts.calls.calls) {
    // A caller not found among the functions keeps its text. It links to something only if a
    // record of the file bears exactly that name.
    const auto named = name_of.find(call.caller);
    out.calls.push_back(CallPair{named != name_of.end() ? std::string(named->second) : call.caller, call.callee});
  }
  return out;
}

// Appends functions first, then declarations, types and statics; cross_reference picks the first
// or last record of a name by this order. The absolute path serves for the extension and the
// export lookup, while the records store the map path.
std::vector<index::SymbolEntry> extract_file_symbols(std::string_view absolute_path, std::string_view map_path,
                                                     const generator::CachedFileFacts& cached) {
  using tarnwick::doc_linker::DocSymbolKind;
  const tarnwick::facts::Facts& facts = cached.facts;
  const std::string extension = tarnwick::semantic_language::extension_of(absolute_path);
  // Exports are resolved only for the JavaScript extensions. The optional must outlive `push`,
  // which uses it through the pointer taken below.
  std::optional<std::set<std::string>> cjs;
  if (uses_cjs_exports(extension)) cjs = cjs_exported_names(absolute_path, cached.source);
  const std::set<std::string>* cjs_public = cjs ? &*cjs : nullptr;
  // Computed once for the file, since it goes through all the error and guard sites, and then
  // copied into each record.
  const FileFacts shared = file_facts(cached);

  std::vector<index::SymbolEntry> out;
  // Fills the fields common to every kind of symbol. The reference returned is good only until the
  // next push, which may move the records, so callers finish with it first.
  auto push = [&](IdKind id_kind, index::SymbolKind kind, std::string_view name, std::uint64_t start,
                  std::uint64_t end, tarnwick::visibility::Visibility vis, DocSymbolKind doc_kind) -> index::SymbolEntry& {
    index::SymbolEntry& e = out.emplace_back();
    e.start_line = to_u32(start);
    e.end_line = to_u32(end);
    e.stable_id = stable_id(id_kind, name, e.start_line);
    e.name = std::string(name);
    e.kind = kind;
    e.file = std::string(map_path);
    e.visibility = symbol_visibility(vis, name, cjs_public);
    e.doc_comment = doc_for(cached, doc_kind, name);
    e.has_guard_coverage = shared.has_guard_coverage;
    e.panic_sites = shared.panic_sites;
    return e;
  };

  // The spans are in the order of the functions, so the positions that filter_nested_functions
  // returns apply to both lists.
  std::vector<LineSpan> spans;
  spans.reserve(facts.functions.size());
  for (const auto& f : facts.functions) spans.push_back(line_span(f.start_line, f.end_line));
  // A named function declared inside another (a decorator's wrapper, a helper, a local
  // type's method) is a definition `where` finds; closures and lambdas stay out.
  // Such a function is private: nothing outside its enclosing function can reach it.
  std::vector<bool> outer(facts.functions.size(), false);
  for (const std::size_t i : filter_nested_functions(spans)) outer[i] = true;
  const auto push_function = [&](const tarnwick::functions::model::FunctionDef& f) -> index::SymbolEntry& {
    index::SymbolEntry& e = push(IdKind::Function, index::SymbolKind::Function, f.name, f.start_line, f.end_line,
                                 f.visibility, DocSymbolKind::Function);
    e.cognitive_complexity = to_u32(f.cognitive_complexity);
    std::vector<SignatureParameter> params;
    params.reserve(f.parameters.size());
    for (const auto& p : f.parameters) {
      // The receiver is passed on with its flag, and build_signature is what leaves it out.
      params.push_back(SignatureParameter{p.name, p.type_text,
                                          p.kind == tarnwick::functions::model::ParameterKind::Receiver});
    }
    std::optional<std::string> ret;
    if (f.return_type) ret = f.return_type->text;
    e.signature = build_signature(extension, f.name, params, ret);
    const auto trait = f.metadata.find("trait_impl");
    // Only the exact text "true" sets the flag; an absent entry or any other value leaves it
    // false.
    e.trait_impl = trait != f.metadata.end() && trait->second == "true";
    return e;
  };
  for (std::size_t i = 0; i < facts.functions.size(); ++i) {
    const auto& f = facts.functions[i];
    // The test for a name applies to nested functions alone. One that lies in no other function
    // gets a record even if it is a lambda.
    if (!outer[i] && !is_named_declaration(f)) continue;
    index::SymbolEntry& e = push_function(f);
    // This has to follow the push, so that it overrides a public visibility found by the analysis
    // or through the exports.
    if (!outer[i]) e.visibility = index::SymbolVisibility::Private;
  }
  // A header's declarations are its interface, documented where they are declared.
  for (const auto& f : facts.declarations) push_function(f);
  for (const auto& t : facts.types) {
    const auto [id_kind, kind] = type_kind(t.kind);
    index::SymbolEntry& e =
        push(id_kind, kind, t.name, t.span.start_line, t.span.end_line, t.visibility, DocSymbolKind::Type);
    // Members are added afterwards because they need the type's fields or its byte span, which
    // `push` does not receive.
    e.members = struct_members(t, extension, cached.source);
  }
  // Constants and statics differ in id prefix and record kind, but the doc of either is looked up
  // under the one static kind.
  for (const auto& s : facts.statics) {
    push(s.is_const ? IdKind::Constant : IdKind::Static, s.is_const ? index::SymbolKind::Constant : index::SymbolKind::Static,
         s.name, s.span.start_line, s.span.end_line, s.visibility, DocSymbolKind::Static);
  }
  return out;
}

}  // namespace morvex::commands::generate_cmd
