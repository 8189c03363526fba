#pragma once
// Checks shared by the record tests: reading a text to its error message, and the
// round trip of a record through both of its JSON forms.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/src/json/codec.hpp"

namespace morvex_test {

// "ok", or the reader's whole message.
template <class T>
std::string read_error(std::string_view text) {
  auto r = base::json::codec::from_json<T>(text);
  return r ? "ok" : r.message();
}

// The array form of a record: its values in declared order, every one of them.
template <class R>
std::string array_form(const R& record) {
  base::json::writer::Writer w;
  w.begin_array();
  for (const auto& f : base::json::codec::RecordSpec<R>::desc().fields) f.write(&record, w);
  w.end_array();
  return std::move(w).text();
}

// Written and read back in the object form (the same record, then the same bytes), and
// read back from the array form.
template <class R>
void expect_round_trip(const R& value, const std::string& name) {
  using base::json::codec::from_json;
  using base::json::codec::to_json;
  const std::string text = to_json(value);
  EXPECT_TRUE(nlohmann::json::accept(text)) << name;
  auto back = from_json<R>(std::string_view(text));
  ASSERT_TRUE(back.ok()) << name << ": " << back.message() << "\n" << text;
  EXPECT_EQ(*back, value) << name;
  EXPECT_EQ(to_json(*back), text) << name;
  if constexpr (base::json::codec::StructRecord<R>) {
    const std::string array = array_form(value);
    auto from_array = from_json<R>(std::string_view(array));
    ASSERT_TRUE(from_array.ok()) << name << " (array form): " << from_array.message() << "\n" << array;
    EXPECT_EQ(*from_array, value) << name << " (array form)";
  }
}

// A JSON text edited through nlohmann's ordered tree.
inline std::string edited(const std::string& text, const std::function<void(nlohmann::ordered_json&)>& edit) {
  auto tree = nlohmann::ordered_json::parse(text);
  edit(tree);
  return tree.dump(2);
}

}  // namespace morvex_test
