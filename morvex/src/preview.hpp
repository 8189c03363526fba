#pragma once
// The compact Markdown preview of one source file for an AI chat, from a fresh parse: its
// semantic badges, its shape, its types, function signatures, constants and statics, the
// modules it calls into and the start of its module documentation.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/calls/model.hpp"
#include "tarnwick/src/doc_comment.hpp"
#include "tarnwick/src/functions/model.hpp"
#include "tarnwick/src/statics/model.hpp"
#include "tarnwick/src/types/model.hpp"

namespace morvex::preview {

using Docs = std::vector<tarnwick::doc_comment::LinkedDocComment>;

// The file's Markdown (badges, shape, then each section that has an entry); the private
// items too, with docs and type fields, with `expand`; the taxonomy of `root`. Never fails.
std::string generate_preview(std::string_view path, std::string_view text, bool expand,
                             const std::filesystem::path& root);

// "  > {}" and a line feed with the first line of `doc`; nothing when that line is empty.
void write_inline_doc(std::string& out, std::string_view doc);

// "name: type" per parameter (the receiver and untyped ones by name, "_" without one),
// joined with ", "; past 5 parameters the first 4 and ", ...+{the rest}".
std::string format_params(const std::vector<tarnwick::functions::model::ParameterDef>& params);

void write_types(std::string& out, const std::vector<tarnwick::types::model::TypeDef>& types, const Docs& docs,
                 bool expand);
void write_functions(std::string& out, const std::vector<tarnwick::functions::model::FunctionDef>& functions,
                     const Docs& docs, bool expand);
void write_statics(std::string& out, const std::vector<tarnwick::statics::model::StaticDef>& statics, bool expand);
void write_call_anchors(std::string& out, const std::vector<tarnwick::calls::model::CallSite>& calls, bool expand);

}  // namespace morvex::preview
