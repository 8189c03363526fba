# cmake -DIN=<file>[|<file>...] -DOUT=<file.cpp> -DNAMESPACE=<ns> (-DFUNCTION=<name> | -DCONSTANT=<name>)
#   -P embed_text.cmake
# Writes a C++ source holding the bytes of the files, joined in the order given and
# otherwise unchanged: returned by `std::string_view FUNCTION()`, or the value of
# `extern const std::string_view CONSTANT`.
string(REPLACE "|" ";" inputs "${IN}")
set(hex "")
foreach(input ${inputs})
  file(READ "${input}" part HEX)
  string(APPEND hex "${part}")
endforeach()
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
if(DEFINED CONSTANT)
  set(declaration "extern const std::string_view ${CONSTANT};\n")
  set(definition "const std::string_view ${CONSTANT}(kBytes, ${size});\n")
else()
  set(declaration "std::string_view ${FUNCTION}();\n")
  set(definition "std::string_view ${FUNCTION}() { return std::string_view(kBytes, ${size}); }\n")
endif()
# File names only: an absolute path in the source would miss the compiler cache in every
# other clone.
set(names)
foreach(input ${inputs})
  get_filename_component(name "${input}" NAME)
  list(APPEND names "${name}")
endforeach()
string(REPLACE ";" ", " sources "${names}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${sources} by embed_text.cmake; do not edit.\n"
  "#include <string_view>\n"
  "namespace ${NAMESPACE} {\n"
  "${declaration}"
  "namespace {\n"
  "constexpr char kBytes[] = {${bytes} '\\0'};\n"
  "}  // namespace\n"
  "${definition}"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
