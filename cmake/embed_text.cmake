# cmake -DIN=<file>[|<file>...] -DOUT=<file.cpp> -DNAMESPACE=<ns> (-DFUNCTION=<name> | -DCONSTANT=<name>)
#   [-DFONTS=<family>|<style>|<weight>|<file>[!...] -DFONT_ROOT=<dir>] -P embed_text.cmake
# Writes a C++ source holding the bytes of the files, joined in the order given and
# otherwise unchanged: returned by `std::string_view FUNCTION()`, or the value of
# `extern const std::string_view CONSTANT`; with FONTS, each font file's bytes as one
# entry of `CONSTANTFonts` (the stylesheet's fonts, type in src/ui/app/stylesheet.hpp).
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
set(font_part "")
if(DEFINED FONTS AND NOT FONTS STREQUAL "")
  string(REPLACE "!" ";" font_entries "${FONTS}")
  set(index 0)
  set(table "")
  foreach(entry ${font_entries})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 family)
    list(GET parts 1 style)
    list(GET parts 2 weight)
    list(GET parts 3 file)
    file(READ "${FONT_ROOT}/${file}" font_hex HEX)
    string(LENGTH "${font_hex}" font_digits)
    math(EXPR font_size "${font_digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," font_bytes "${font_hex}")
    string(APPEND font_part "constexpr char kFont${index}[] = {${font_bytes} '\\0'};\n")
    string(APPEND table "    {\"${family}\", \"${style}\", ${weight}, std::string_view(kFont${index}, ${font_size})},\n")
    get_filename_component(font_name "${file}" NAME)
    list(APPEND names "${font_name}")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND font_part "constexpr ::olvet::ui::app::StylesheetFont kFontTable[] = {\n${table}};\n")
  set(font_definition "const std::span<const ::olvet::ui::app::StylesheetFont> ${CONSTANT}Fonts(kFontTable);\n")
  set(font_include "#include \"src/ui/app/stylesheet.hpp\"\n")
else()
  set(font_definition "")
  set(font_include "")
endif()
string(REPLACE ";" ", " sources "${names}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${sources} by embed_text.cmake; do not edit.\n"
  "#include <string_view>\n"
  "${font_include}"
  "namespace ${NAMESPACE} {\n"
  "${declaration}"
  "namespace {\n"
  "constexpr char kBytes[] = {${bytes} '\\0'};\n"
  "${font_part}"
  "}  // namespace\n"
  "${definition}"
  "${font_definition}"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
