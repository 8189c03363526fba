#pragma once
// C and C++ libraries mark what they export with macros the grammar cannot know:
// `class FMT_API file`, `class FMT_SO_VISIBILITY("default") format_error`,
// `LIBNAME_EXPORT Handler* Open(...)`, `FMT_API void close();`, a line holding only
// `FMT_BEGIN_NAMESPACE`. Parsed as written, the macro becomes the class's name, a type,
// or a function swallowing what follows. These macros are turned into spaces before the
// parse, which keeps every byte offset and line.

#include <string>
#include <string_view>

namespace tarnwick::cpp_attribute_macros {

// The text with the attribute macros blanked (line feeds kept); the text itself when it
// has none. An attribute macro is an all-caps identifier (letters, digits, "_"),
// optionally with a parenthesised argument, that stands
// - between `class`, `struct` or `union` and the name of a definition (the name then
//   followed by `final`, a base clause or the body);
// - at the start of a declaration, before a declaration keyword (`void`, `auto`,
//   `static`, `template`, `class`, `~` ...), another such macro, a return type and a
//   function name followed by "(", or a constructor's name, parameters and then its
//   initializer list, body or `noexcept`;
// - alone on its line between two declarations (holding an "_", so that a lone
//   enumerator or a line of an expression is never one).
// Comments, literals and preprocessor lines are left as they are.
std::string blank_attribute_macros(std::string_view source);

}  // namespace tarnwick::cpp_attribute_macros
