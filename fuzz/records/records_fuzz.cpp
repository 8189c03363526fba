// Arbitrary bytes through the TOML parser and every record reader, both readers. Whatever
// reads must write with both writers and read back equal, and every parsed tree must
// render to text that parses back to the same text. The same bytes go through the text
// readers of the per-machine linked-project files (whatever reads must save and read
// back equal), and as a path and a key through the project naming rules.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "base/src/unicode.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/model/project_store/decision_types.hpp"
#include "src/model/project_store/hero_activity_types.hpp"
#include "src/model/project_store/identity.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/milestone_types.hpp"
#include "src/model/project_store/people_types.hpp"
#include "src/model/project_store/plan_types.hpp"
#include "src/model/project_store/types.hpp"

namespace {

using namespace olvet::model::project_store;
namespace linked_projects = olvet::model::linked_projects;
namespace backlinks = olvet::model::linked_projects::linked_projects_backlinks;
namespace record_codec = base::toml::record_codec;
namespace toml_render = base::toml::toml_render;
namespace toml_value = base::toml::toml_value;
using record_codec::KeyOrder;
using record_codec::Reader;
using toml_render::Form;
using toml_value::ParsedOrder;
using toml_value::Table;
using toml_value::Value;

// Used for broken rules only. Input that does not parse or does not fit a record is normal here
// and must return or continue instead.
[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

// Each record is written in both key orders, and each text is read by both readers, which makes
// four round trips. The record must come out equal from all of them, so neither the key order nor
// the reader may change its content. T needs only an operator==.
template <class T>
void check_value_round_trip(const T& record) {
  for (KeyOrder order : {KeyOrder::Declared, KeyOrder::Sorted}) {
    auto value = record_codec::write_value(record, order);
    if (!value) finding("a record read from TOML cannot be written");
    Table doc;
    // A TOML document is a table at its top, while a record may be written as another kind of
    // value, so it is stored under the key "v" and looked up there after parsing.
    doc.push_back("v", *value);
    auto text = toml_render::render_document(doc, order, Form::Pretty);
    if (!text) finding("a written record cannot be rendered");
    // Each reader is tied to one parse order: RecordFile reads a tree parsed with Bytes,
    // WholeStore one parsed with Document. Both start from the same rendered text.
    for (auto [reader, parsed_order] :
         {std::pair{Reader::RecordFile, ParsedOrder::Bytes}, std::pair{Reader::WholeStore, ParsedOrder::Document}}) {
      auto parsed = toml_value::parse_document(*text, parsed_order);
      if (!parsed) finding("rendered record text does not parse");
      auto back = record_codec::read_value<T>(*parsed->find("v"), reader);
      if (!back) finding("a written record does not read back");
      if (!(*back == record)) finding("a record read back differs from the one written");
    }
  }
}

// A value that does not fit T is skipped without a finding. One that fits either reader goes
// through the full round trip, so a record that only WholeStore accepted must, once written, be
// readable by RecordFile as well.
template <class T>
void read_all(const Value& v) {
  for (Reader reader : {Reader::RecordFile, Reader::WholeStore}) {
    auto r = record_codec::read_value<T>(v, reader);
    if (r) check_value_round_trip(*r);
  }
}

// No kind is picked from the input: every value is tried as each type, and the types that reject
// it cost only the failed read. A new record type gets its round trip checked only once it has a
// line here.
void read_every_kind(const Value& v) {
  read_all<issue_types::IssueRecord>(v);
  read_all<issue_types::IssueRegistry>(v);
  read_all<issue_types::IssueRef>(v);
  read_all<issue_types::CommentRecord>(v);
  read_all<issue_types::ExtraField>(v);
  read_all<issue_types::IssueShapeFacts>(v);
  read_all<olvet::model::model_types::VersionImpactAssessment>(v);
  read_all<olvet::model::ownership::OwnershipAudit>(v);
  read_all<decision_types::DecisionRecord>(v);
  read_all<decision_types::DecisionRegistry>(v);
  read_all<plan_types::PlanEntryStore>(v);
  read_all<plan_types::PlanStore>(v);
  read_all<plan_types::NamedPlanRecord>(v);
  read_all<plan_types::NamedPlansStore>(v);
  read_all<milestone_types::MilestoneRecord>(v);
  read_all<milestone_types::EpicRecord>(v);
  read_all<milestone_types::MilestoneRegistry>(v);
  read_all<milestone_types::EpicRegistry>(v);
  read_all<milestone_types::RoadmapStore>(v);
  read_all<milestone_types::VersionConfig>(v);
  read_all<milestone_types::VersionHistoryEntry>(v);
  read_all<milestone_types::VersionHistoryStore>(v);
  read_all<people_types::PersonRecord>(v);
  read_all<people_types::PeopleRegistry>(v);
  read_all<people_types::SharedLinkedProject>(v);
  read_all<people_types::LinkedProjectRegistryStore>(v);
  read_all<hero_activity_types::HomeHeroActivitySignalRecord>(v);
  read_all<hero_activity_types::HomeHeroActivityRegistry>(v);
  read_all<types::MigrationRecord>(v);
  read_all<types::StoreSchema>(v);
  read_all<types::ProjectIdentity>(v);
  read_all<types::Charter>(v);
  read_all<types::LabelEntry>(v);
  read_all<types::LabelRegistry>(v);
  read_all<types::DocumentEntry>(v);
  read_all<types::DocumentRegistry>(v);
  read_all<types::StoreMetadata>(v);
  read_all<types::ProjectStore>(v);
  read_all<linked_projects::LinkedProject>(v);
  read_all<linked_projects::LocalPath>(v);
  read_all<backlinks::LinkedFromOrigin>(v);
}

// A local file that reads must write as text that reads back to the same record.
template <class R>
void check_local_file(std::string_view text) {
  // Text that R rejects ends the check. From here on each failure is a finding, since a file that
  // could be loaded but not saved would lose the user's links.
  auto record = R::from_toml_text(text);
  if (!record) return;
  auto doc = record_codec::to_toml_table(*record);
  if (!doc) finding("a linked-project file that reads cannot be written");
  auto written = toml_render::render_document(*doc, KeyOrder::Declared, Form::Pretty);
  if (!written) finding("a linked-project file that reads cannot be rendered");
  auto back = R::from_toml_text(*written);
  if (!back || !(*back == *record)) finding("a linked-project file does not read back as written");
}

// The bytes are used raw, not made valid UTF-8 first, so the naming rules themselves have to cope
// with broken sequences. The project name must still come out as valid UTF-8.
void check_naming(std::string_view bytes) {
  const std::string name =
      backlinks::project_name_from_ws_root(std::filesystem::path(std::string(bytes)));
  if (!base::unicode::is_valid_utf8(name)) finding("a project name is not UTF-8");
  const std::string key = identity::normalize_project_key(bytes);
  // Only lower-case ASCII letters, digits and hyphens may remain. "my-app-2" passes and "My_app"
  // fails at its first letter. Bytes from 0x80 up fall outside both ranges whether char is signed
  // or not.
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) finding("a project key holds another byte");
  }
  // An empty key is allowed, and it has to be ruled out first because front() and back() are
  // undefined on an empty string. "-app" passes the loop above and is caught here.
  if (!key.empty() && (key.front() == '-' || key.back() == '-')) finding("a project key has an outer hyphen");
}

// The second rendering is compared with the first, not with the input, whose spacing and key order
// need not survive. What has to hold is that rendering settles after one pass, in each of the four
// pairs of order and form.
void check_render(const Table& t) {
  for (KeyOrder order : {KeyOrder::Declared, KeyOrder::Sorted}) {
    for (Form form : {Form::Compact, Form::Pretty}) {
      auto text = toml_render::render_document(t, order, form);
      if (!text) finding("a parsed tree cannot be rendered");
      auto again = toml_value::parse_document(*text, ParsedOrder::Bytes);
      if (!again) finding("rendered text does not parse");
      auto text2 = toml_render::render_document(*again, order, form);
      if (!text2 || *text2 != *text) finding("rendered text does not render the same after parsing");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // These four run on the raw text before it is parsed here, so they also see input that is not
  // TOML at all.
  check_naming(text);
  check_local_file<linked_projects::LinkedProjectRegistry>(text);
  check_local_file<linked_projects::LocalResolutionMap>(text);
  check_local_file<backlinks::LinkedFromRegistry>(text);
  for (ParsedOrder order : {ParsedOrder::Bytes, ParsedOrder::Document}) {
    auto doc = toml_value::parse_document(text, order);
    // Text that does not parse is no finding, and the other order still gets its turn.
    if (!doc) continue;
    // check_render parses its text back with Bytes, so it is given only the tree that was parsed
    // the same way.
    if (order == ParsedOrder::Bytes) check_render(*doc);
    // Records are looked for at three depths: the whole document, each top-level value, and each
    // value directly inside a top-level table. For a table [a] holding b = { c = 1 }, the
    // document, a and b are tried, while c is seen only as part of them.
    Value whole(*doc);
    read_every_kind(whole);
    for (const auto& e : doc->entries) {
      read_every_kind(e.value);
      // Values that are not tables, arrays included, give null here and are tried only as a whole.
      if (const Table* sub = e.value.table()) {
        for (const auto& inner : sub->entries) read_every_kind(inner.value);
      }
    }
  }
  return 0;
}
