#pragma once
// Round trips of a value through every writer and reader of the record layer: as a
// tree, as the text of a document in both forms (alone, as a key, as an array
// element, as a file's `record` table) and in the positional form.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/toml/record_codec.hpp"

namespace base::toml::record_codec::round_trip_test {

using toml_render::Form;
using toml_value::ParsedOrder;

// The positional form of a record: its values in declared key order, nested values as
// tables. Nothing when the record cannot be written that way (an absent optional value
// before a key that is set, or before one the positional form requires).
template <StructRecord R>
std::optional<Value> positional(const R& r, KeyOrder order) {
  const StructDesc& d = RecordSpec<R>::desc();
  Array items;
  std::size_t stop = d.fields.size();
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    Value v;
    WriteContext w;
    if (!d.fields[i].write(&r, v, order, w)) {
      stop = i;
      break;
    }
    items.push_back(std::move(v));
  }
  for (std::size_t j = stop; j < d.fields.size(); ++j) {
    if (d.fields[j].omitted == nullptr || !d.fields[j].omitted(&r) || d.fields[j].positional_required) {
      return std::nullopt;
    }
  }
  return Value(std::move(items));
}

template <class T>
void expect_reads_back(const T& original, const Value& stored, const std::string& what) {
  for (Reader reader : {Reader::RecordFile, Reader::WholeStore}) {
    auto back = read_value<T>(stored, reader);
    ASSERT_TRUE(back.ok()) << what << ": " << back.message();
    EXPECT_TRUE(*back == original) << what << (reader == Reader::RecordFile ? " (record file)" : " (whole store)");
  }
}

// Renders `doc`, parses it again in the order each reader gets, and reads `pick(doc)`.
template <class T>
void expect_text_reads_back(const T& original, const Table& doc, KeyOrder order,
                            const std::function<Value(const Table&)>& pick, const std::string& what) {
  for (Form form : {Form::Compact, Form::Pretty}) {
    auto text = toml_render::render_document(doc, order, form);
    ASSERT_TRUE(text.ok()) << what << ": " << text.message();
    for (auto [reader, parsed_order] : {std::pair{Reader::RecordFile, ParsedOrder::Bytes},
                                        std::pair{Reader::WholeStore, ParsedOrder::Document}}) {
      auto parsed = toml_value::parse_document(*text, parsed_order);
      ASSERT_TRUE(parsed.ok()) << what << ": " << parsed.message() << "\n" << *text;
      Value stored = pick(*parsed);
      auto back = read_value<T>(stored, reader);
      ASSERT_TRUE(back.ok()) << what << ": " << back.message() << "\n" << *text;
      EXPECT_TRUE(*back == original) << what << "\n" << *text;
    }
  }
}

template <class T>
void round_trip(const T& original) {
  for (KeyOrder order : {KeyOrder::Declared, KeyOrder::Sorted}) {
    const std::string writer = order == KeyOrder::Declared ? "text writer" : "value writer";
    auto value = write_value(original, order);
    ASSERT_TRUE(value.ok()) << value.message();
    expect_reads_back(original, *value, writer + ", tree");

    // As a key of a larger document, and as the elements of an array.
    Table doc;
    doc.push_back("v", *value);
    doc.push_back("list", Array{*value, *value});
    expect_text_reads_back<T>(original, doc, order, [](const Table& t) { return *t.find("v"); }, writer + ", key");
    expect_text_reads_back<T>(
        original, doc, order, [](const Table& t) { return (*t.find("list")->array())[1]; },
        writer + ", array element");

    if constexpr (StructRecord<T>) {
      // Alone as a document (the checksum text) and as the `record` table of a file.
      auto table = write_table(original, order);
      ASSERT_TRUE(table.ok());
      expect_text_reads_back<T>(original, *table, order, [](const Table& t) { return Value(t); },
                                writer + ", document");
      Table file;
      file.push_back("record", Value(*table));
      expect_text_reads_back<T>(original, file, order, [](const Table& t) { return *t.find("record"); },
                                writer + ", record table");

      if (auto pos = positional(original, order)) {
        expect_reads_back(original, *pos, writer + ", positional");
        Table pdoc;
        pdoc.push_back("v", *pos);
        expect_text_reads_back<T>(original, pdoc, order, [](const Table& t) { return *t.find("v"); },
                                  writer + ", positional text");
      }
    }
  }
}

struct Case {
  std::string name;
  std::function<void()> run;
};

template <class T>
Case make_case(std::string name, T value) {
  return Case{std::move(name), [value] { round_trip(value); }};
}

// Runs every case under its name.
inline void run_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace base::toml::record_codec::round_trip_test
