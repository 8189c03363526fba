#pragma once
// The library's language of a file extension, for picking a language's capability row.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick::semantics {

// C and C++ are one language.
enum class SemanticLanguage : std::uint8_t { Rust, Go, Python, JavaScript, TypeScript, Cpp, Swift };

// The language of an extension given without the dot, compared exactly and
// case-sensitively; jsx and mjs count as JavaScript.
std::optional<SemanticLanguage> from_ext(std::string_view ext);

}  // namespace tarnwick::semantics
