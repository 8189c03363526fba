// Arbitrary bytes through the TOML parser and every record reader, both readers. Whatever
// reads must write with both writers and read back equal, and every parsed tree must
// render to text that parses back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "src/model/project_store/decision_types.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/plan_types.hpp"

namespace {

using namespace olvet::model::project_store;
namespace record_codec = base::toml::record_codec;
namespace toml_render = base::toml::toml_render;
namespace toml_value = base::toml::toml_value;
using record_codec::KeyOrder;
using record_codec::Reader;
using toml_render::Form;
using toml_value::ParsedOrder;
using toml_value::Table;
using toml_value::Value;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

template <class T>
void check_value_round_trip(const T& record) {
  for (KeyOrder order : {KeyOrder::Declared, KeyOrder::Sorted}) {
    auto value = record_codec::write_value(record, order);
    if (!value) finding("a record read from TOML cannot be written");
    Table doc;
    doc.push_back("v", *value);
    auto text = toml_render::render_document(doc, order, Form::Pretty);
    if (!text) finding("a written record cannot be rendered");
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

template <class T>
void read_all(const Value& v) {
  for (Reader reader : {Reader::RecordFile, Reader::WholeStore}) {
    auto r = record_codec::read_value<T>(v, reader);
    if (r) check_value_round_trip(*r);
  }
}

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
}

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
  for (ParsedOrder order : {ParsedOrder::Bytes, ParsedOrder::Document}) {
    auto doc = toml_value::parse_document(text, order);
    if (!doc) continue;
    if (order == ParsedOrder::Bytes) check_render(*doc);
    Value whole(*doc);
    read_every_kind(whole);
    for (const auto& e : doc->entries) {
      read_every_kind(e.value);
      if (const Table* sub = e.value.table()) {
        for (const auto& inner : sub->entries) read_every_kind(inner.value);
      }
    }
  }
  return 0;
}
