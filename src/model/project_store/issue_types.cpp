/*
 * Turns issue shape facts into words and JSON, and maps issue records to and from TOML values.
 * References between issues have a hand-written codec, because one value can be either of two
 * variants and can arrive as a table or as an array. Reading one settles the variant from its tag
 * first, then fills that variant's strings through a shared name list and field lookup. The other
 * records are described by field lists, each built on first use and shared by later calls.
 */
#include "src/model/project_store/issue_types.hpp"

#include <fmt/format.h>

namespace olvet::model::project_store::issue_types {

// The four overloads give to_json_text one name to call whatever the fact's enum type.
std::string_view shape_word(ExecutionShape v) { return base::enum_words::word(v); }
std::string_view shape_word(ScopeShape v) { return base::enum_words::word(v); }
std::string_view shape_word(AcceptanceShape v) { return base::enum_words::word(v); }
std::string_view shape_word(RiskShape v) { return base::enum_words::word(v); }

// All four facts must be set and match. An unset fact equals no value, so a partly filled record
// is not routine.
bool IssueShapeFacts::is_routine() const {
  return execution == ExecutionShape::Mechanical && scope == ScopeShape::Closed &&
         acceptance == AcceptanceShape::Decisive && risk == RiskShape::Ordinary;
}

// Unset facts are left out rather than written as null, so a record with none set gives {}. Words
// go in without JSON escaping, which holds only while no enum word contains a quote, a backslash
// or a control character.
std::string IssueShapeFacts::to_json_text() const {
  // Built by hand: the members keep the facts' own order, not byte order.
  std::string out = "{";
  // A length above 1 means a member already follows the opening brace, so the comma goes before
  // the second and later members, whichever facts are unset.
  auto add = [&out](std::string_view key, std::string_view word) {
    if (out.size() > 1) out += ',';
    out += fmt::format("\"{}\":\"{}\"", key, word);
  };
  if (execution) add("execution", shape_word(*execution));
  if (scope) add("scope", shape_word(*scope));
  if (acceptance) add("acceptance", shape_word(*acceptance));
  if (risk) add("risk", shape_word(*risk));
  out += '}';
  return out;
}

}  // namespace olvet::model::project_store::issue_types

namespace base::toml::record_codec {

namespace issue_types = olvet::model::project_store::issue_types;
using issue_types::IssueRecord;
using issue_types::IssueRef;

namespace {

// The position of a word here is the tag that read_tag returns: 0 selects Local and 1 selects
// Project in the reader, so reordering the words would swap the variants.
constexpr std::string_view kRefWords[] = {"local", "project"};
constexpr std::string_view kLocalFields[] = {"issue_id"};
// This order serves twice: it is the order of the elements after the tag in the array form, and
// its indexes must agree with the pointer list in ref_field.
constexpr std::string_view kProjectFields[] = {"project_id", "project_key", "issue_id"};

// Sets tag only when the word matches; on failure the error is recorded in c and tag keeps its old
// value.
bool read_tag(std::size_t& tag, const Value& v, ReadContext& c) {
  const std::string* word = text_of(v, c);
  if (word == nullptr) return fail_type(v, c, "variant identifier");
  for (std::size_t i = 0; i < 2; ++i) {
    if (*word == kRefWords[i]) {
      tag = i;
      return true;
    }
  }
  return fail_variant(*word, kRefWords, 2, c);
}

// Gives the string to fill for field i of the variant r holds now. The variant must be chosen
// beforehand, and i must be below that variant's field count; Local has a single field, so i is
// not looked at. The pointer goes stale once r.value is assigned again.
std::string* ref_field(IssueRef& r, std::size_t i) {
  if (auto* local = std::get_if<IssueRef::Local>(&r.value)) return &local->issue_id;
  auto& p = std::get<IssueRef::Project>(r.value);
  std::string* fields[] = {&p.project_id, &p.project_key, &p.issue_id};
  return fields[i];
}

}  // namespace

// Accepts a table with a "kind" key or an array whose first element is the kind. Each push onto c
// is popped only on success, so a failing read returns with the step it failed in still in place.
// A failure after the tag leaves out partly filled.
bool Codec<IssueRef>::read(IssueRef& out, const Value& v, ReadContext& c) {
  const Table* t = v.table();
  const Array* a = v.array();
  if (t == nullptr && a == nullptr) {
    // The whole-store reader sees a date-time as a one-key table without "kind".
    if (v.is_date_time() && c.reader == Reader::WholeStore) return c.fail("missing field `kind`");
    return fail_type(v, c, "internally tagged enum IssueRef");
  }

  std::size_t tag = 0;
  if (t != nullptr) {
    const Value* kind = t->find("kind");
    if (kind == nullptr) return c.fail("missing field `kind`");
    c.push("kind");
    if (!read_tag(tag, *kind, c)) return false;
    c.pop();
  } else {
    if (a->empty()) return c.fail("missing field `kind`");
    c.push(std::size_t{0});
    if (!read_tag(tag, (*a)[0], c)) return false;
    c.pop();
  }

  // The variant is set before any field is read, since ref_field hands out pointers into it.
  if (tag == 0) {
    out.value = IssueRef::Local{};
  } else {
    out.value = IssueRef::Project{};
  }
  const std::string_view* names = tag == 0 ? kLocalFields : kProjectFields;
  const std::size_t width = tag == 0 ? 1 : 3;
  const std::string_view variant = tag == 0 ? "IssueRef::Local with 1 element" : "IssueRef::Project with 3 elements";

  if (t != nullptr) {
    bool seen[3] = {false, false, false};
    // Entries may come in any order, and a key outside the variant's names, "kind" among them, is
    // passed over without an error.
    for (const auto& e : t->entries) {
      for (std::size_t i = 0; i < width; ++i) {
        if (e.key != names[i]) continue;
        c.push(names[i]);
        if (!Codec<std::string>::read(*ref_field(out, i), e.value, c)) return false;
        c.pop();
        seen[i] = true;
      }
    }
    // With several fields absent, the first in declared order is the one reported.
    for (std::size_t i = 0; i < width; ++i) {
      if (!seen[i]) return c.fail(fmt::format("missing field `{}`", names[i]));
    }
    return true;
  }

  // Cannot wrap below zero, as an empty array was refused above. Elements are read before the
  // count is judged, so a wrongly typed element is reported ahead of a wrong length. For example,
  // ["project", "a", "b"] has rest 2 and width 3: both strings are read, then the length 2 is
  // refused.
  const std::size_t rest = a->size() - 1;
  for (std::size_t i = 0; i < width && i < rest; ++i) {
    c.push(i + 1);
    if (!Codec<std::string>::read(*ref_field(out, i), (*a)[i + 1], c)) return false;
    c.pop();
  }
  if (rest < width) return c.fail(fmt::format("invalid length {}, expected struct variant {}", rest, variant));
  // Surplus elements are an error here, unlike surplus table keys: ["local", "a", "b"] gives rest
  // 2 against width 1.
  if (rest > width) {
    return c.fail(fmt::format("invalid length {}, expected {} element{} in sequence", rest, width,
                              width == 1 ? "" : "s"));
  }
  return true;
}

// Sorted order places the keys by their bytes, which puts issue_id ahead of kind; otherwise kind
// leads and the fields follow in the order of the name lists. A new field has to be added to both
// branches.
bool Codec<IssueRef>::write(const IssueRef& in, Value& out, KeyOrder order, WriteContext&) {
  Table t;
  if (const auto* local = std::get_if<IssueRef::Local>(&in.value)) {
    if (order == KeyOrder::Sorted) {
      t.push_back("issue_id", Value(local->issue_id));
      t.push_back("kind", Value("local"));
    } else {
      t.push_back("kind", Value("local"));
      t.push_back("issue_id", Value(local->issue_id));
    }
  } else {
    const auto& p = std::get<IssueRef::Project>(in.value);
    if (order == KeyOrder::Sorted) {
      t.push_back("issue_id", Value(p.issue_id));
      t.push_back("kind", Value("project"));
      t.push_back("project_id", Value(p.project_id));
      t.push_back("project_key", Value(p.project_key));
    } else {
      t.push_back("kind", Value("project"));
      t.push_back("project_id", Value(p.project_id));
      t.push_back("project_key", Value(p.project_key));
      t.push_back("issue_id", Value(p.issue_id));
    }
  }
  out = Value(std::move(t));
  return true;
}

const StructDesc& RecordSpec<issue_types::CommentRecord>::desc() {
  using R = issue_types::CommentRecord;
  // Allocated once and never freed, so the reference stays valid even while static objects are
  // destroyed at exit.
  static const StructDesc& d = *new StructDesc("CommentRecord", {
                                                 field<&R::author>("author", Need::Defaulted, Omit::Never),
                                                 field<&R::at>("at", Need::Defaulted, Omit::Never),
                                                 field<&R::text>("text", Need::Defaulted, Omit::Never),
                                             },
                            DateTimeRecord::OneKeyTable);
  return d;
}

const StructDesc& RecordSpec<issue_types::ExtraField>::desc() {
  using R = issue_types::ExtraField;
  static const StructDesc& d = *new StructDesc("ExtraField", {
                                              field<&R::name>("name", Need::Required, Omit::Never),
                                              field<&R::value>("value", Need::Required, Omit::Never),
                                          },
                            DateTimeRecord::OneKeyTable);
  return d;
}

// Every fact may be absent and is omitted when unset, matching what to_json_text does.
const StructDesc& RecordSpec<issue_types::IssueShapeFacts>::desc() {
  using R = issue_types::IssueShapeFacts;
  static const StructDesc& d = *new StructDesc("IssueShapeFacts",
                            {
                                field<&R::execution>("execution", Need::Defaulted, Omit::WhenDefault),
                                field<&R::scope>("scope", Need::Defaulted, Omit::WhenDefault),
                                field<&R::acceptance>("acceptance", Need::Defaulted, Omit::WhenDefault),
                                field<&R::risk>("risk", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

const StructDesc& RecordSpec<IssueRecord>::desc() {
  using R = IssueRecord;
  // Fields marked Required are also marked Never for omission, so a written record keeps what a
  // later read demands. The two RequiredPositional times, recorded_at and closed_at, are the
  // exception: they are left out when default.
  static const StructDesc& d = *new StructDesc(
      "IssueRecord",
      {
          field<&R::issue_id>("issue_id", Need::Required, Omit::Never),
          field<&R::title>("title", Need::Required, Omit::Never),
          field<&R::status>("status", Need::Required, Omit::Never),
          field<&R::description_md>("description_md", Need::Defaulted, Omit::Never),
          field<&R::resolution_md>("resolution_md", Need::Defaulted, Omit::Never),
          field<&R::label_keys>("label_keys", Need::Defaulted, Omit::WhenDefault),
          field<&R::file_paths>("file_paths", Need::Defaulted, Omit::WhenDefault),
          field<&R::links>("links", Need::Defaulted, Omit::WhenDefault),
          field<&R::depends_on>("depends_on", Need::Defaulted, Omit::WhenDefault),
          field<&R::decomposed_from>("decomposed_from", Need::Defaulted, Omit::WhenDefault),
          field<&R::decomposed_into>("decomposed_into", Need::Defaulted, Omit::WhenDefault),
          field<&R::decision_refs>("decision_refs", Need::Defaulted, Omit::WhenDefault),
          field<&R::shape_facts>("shape_facts", Need::Defaulted, Omit::WhenDefault),
          field<&R::document_id>("document_id", Need::Required, Omit::Never),
          field<&R::sort_order>("sort_order", Need::Required, Omit::Never),
          field<&R::recorded_at>("recorded_at", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::closed_at>("closed_at", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::extra_fields>("extra_fields", Need::Defaulted, Omit::WhenDefault),
          field<&R::milestone_id>("milestone_id", Need::Defaulted, Omit::WhenDefault),
          field<&R::owner_id>("owner_id", Need::Defaulted, Omit::WhenDefault),
          field<&R::ownership_epoch>("ownership_epoch", Need::Defaulted, Omit::WhenDefault),
          field<&R::ownership_history>("ownership_history", Need::Defaulted, Omit::WhenDefault),
          field<&R::completed_by>("completed_by", Need::Defaulted, Omit::WhenDefault),
          field<&R::base_commit>("base_commit", Need::Defaulted, Omit::WhenDefault),
          field<&R::retire_reason>("retire_reason", Need::Defaulted, Omit::WhenDefault),
          field<&R::superseded_by>("superseded_by", Need::Defaulted, Omit::WhenDefault),
          field<&R::started_at>("started_at", Need::Defaulted, Omit::WhenDefault),
          field<&R::comments>("comments", Need::Defaulted, Omit::WhenDefault),
          field<&R::version_impact>("version_impact", Need::Defaulted, Omit::WhenDefault),
      });
  return d;
}

const StructDesc& RecordSpec<issue_types::IssueRegistry>::desc() {
  using R = issue_types::IssueRegistry;
  static const StructDesc& d = *new StructDesc("IssueRegistry", {
                                                 field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                                             });
  return d;
}

}  // namespace base::toml::record_codec
