#pragma once
// The TOML form of a record that the JSON record layer writes: its JSON text taken
// over key by key into the TOML layer's tree, in the same order, and rendered there.
// So a record's table of fields also drives its TOML form, and there is one TOML
// emitter. Null values are left out (TOML has none); floats keep the JSON writer's
// shortest text, so an f32 prints 0.6666667, not 0.6666666865348816.

#include <string>

#include "base/src/json/codec.hpp"
#include "base/src/result.hpp"

namespace base::json::toml_form {

// The TOML document of a JSON object. Fails for an integer above the largest signed
// 64-bit value, a null inside a list, or text that is no JSON object; the message
// has no prefix (callers print it after "TOML error: ").
Result<std::string> toml_of_json(const reader::PaddedText& json);

template <class T>
Result<std::string> to_toml(const T& record) {
  return toml_of_json(reader::PaddedText(codec::to_json(record)));
}

}  // namespace base::json::toml_form
