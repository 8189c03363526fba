/*
 * Guesses what a C or C++ file is for from its path and text. infer_metadata picks a name, then a
 * role by first match, then surface tags, then behaviour tags, which read both role and surfaces,
 * and finally has the summary code write the sentence. Build-only files leave before any of that,
 * with no tags. infer_layer works separately and from paths alone; its caller passes the
 * lower-cased path, while infer_metadata lowers its own.
 */
#include "morvex/src/cpp_inference.hpp"

#include "base/src/text_match.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/cpp_inference/classify.hpp"
#include "morvex/src/cpp_inference/summary.hpp"
#include "morvex/src/lang_cpp.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::cpp_inference {

namespace {

using base::text_match::contains;
using base::text_match::contains_any;
using types::FileRole;

// The first row of the role table that holds. No rule names the files of one program:
// a path says "treemap", "mainframe" or "item" in any project.
FileRole role_of(std::string_view p, std::string_view src) {
  if (contains(p, "winmain")) return FileRole::Bootstrap;
  // Drawing calls outrank the folder: dialogs/a.cpp that calls DrawText is Rendering, not Dialog.
  if (contains_any(src, {"OnDraw", "WM_PAINT", "BitBlt", "DrawText", "FillSolidRect"})) return FileRole::Rendering;
  if (contains_any_path_segment(p, {"views"})) return FileRole::View;
  if (contains_any(src, {"CView", "OnInitialUpdate"})) return FileRole::View;
  if (contains_any_path_segment(p, {"dialogs"})) return FileRole::Dialog;
  if (contains_any(src, {"CDialog", "DoDataExchange", "OnOK", "OnCancel"})) return FileRole::Dialog;
  if (contains_any(src, {"CFrameWnd", "ON_COMMAND", "ON_UPDATE_COMMAND_UI"})) return FileRole::Controller;
  if (contains_any(src, {"CDocument", "UpdateAllViews", "Serialize"})) return FileRole::Controller;
  // Tested before is_model, which a mere std::vector< satisfies: a file with both FindFirstFile
  // and std::vector< is OsIntegration.
  if (classify::is_os_integration(p, src)) return FileRole::OsIntegration;
  if (classify::is_model(p, src)) return FileRole::Model;
  if (p.ends_with("resource.h") || contains(p, "localization")) return FileRole::Config;
  return FileRole::Utility;
}

std::string stem_or_file(std::string_view path) {
  const std::string_view stem = tarnwick::semantic_language::stem_of(path);
  // The stem can end up in the description, so one that is empty or not UTF-8 gives way to a plain
  // word.
  if (stem.empty() || !base::unicode::is_valid_utf8(stem)) return "file";
  return std::string(stem);
}

}  // namespace

std::string display_name(std::string_view name) {
  const std::vector<std::string> words = tarnwick::swum::splitter::split_identifier(name);
  if (words.empty()) return std::string(name);
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    // The word's start is kept as an index because appending may reallocate. Only a to z is
    // raised, so a first byte outside ASCII stays as it is.
    const std::size_t at = out.size();
    out += word;
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') out[at] = static_cast<char>(word[0] - 'a' + 'A');
  }
  return out;
}

bool contains_any_path_segment(std::string_view path, std::initializer_list<std::string_view> segments) {
  for (std::string_view name : segments) {
    // The added slash makes the name a whole directory: "views" matches views/a.cpp and
    // src/views/a.cpp, but not src/reviews/a.cpp or src/views.cpp.
    const std::string with_slash = std::string(name) + "/";
    if (path.starts_with(with_slash) || contains(path, "/" + with_slash)) return true;
  }
  return false;
}

std::optional<CppFileMetadata> infer_metadata(std::string_view local_path, std::string_view path,
                                              std::string_view source,
                                              const std::optional<std::string>& paired_symbol) {
  if (!lang_cpp::is_cpp_path(path)) return std::nullopt;
  const std::string lowered = base::unicode::to_lower(local_path);
  if (lang_cpp::includes::is_build_only_path(lowered)) {
    return CppFileMetadata{{}, {}, summary::build_only_description(lowered), FileRole::BuildOnly};
  }
  // A source file implements the class its header declares; its own types are helpers.
  std::optional<std::string> symbol = paired_symbol ? paired_symbol : lang_cpp::primary_symbol(source, path);
  const std::string name = display_name(symbol ? *symbol : stem_or_file(path));
  FileRole role = role_of(lowered, source);
  SurfaceSet surfaces;
  classify::surfaces::collect_surface_tags(lowered, source, surfaces);
  BehaviorSet behaviors;
  classify::surfaces::collect_behavior_tags(lowered, source, role, behaviors, surfaces);
  // role_of has already made Rendering of the other GDI markers, so this catches a view whose text
  // has CDC but none of those. The behaviour tags stay right, since they test the role only for
  // Model.
  if (role == FileRole::View && surfaces.contains(types::SurfaceTag::CppGdi)) role = FileRole::Rendering;
  CppFileMetadata out;
  out.description = summary::build_description(name, lowered, role, behaviors, surfaces);
  out.behavior_tags.assign(behaviors.begin(), behaviors.end());
  out.surface_tags.assign(surfaces.begin(), surfaces.end());
  out.role = role;
  return out;
}

std::optional<std::uint8_t> infer_layer(std::string_view p, std::string_view path) {
  if (!lang_cpp::is_cpp_path(path)) return std::nullopt;
  if (lang_cpp::includes::is_build_only_path(p)) return 2;
  // Tested before the helper rules, so views/helper.cpp gets 3, not 2.
  if (contains_any_path_segment(p, {"controls", "views", "dialogs", "pages"})) return 3;
  if (contains_any_path_segment(p, {"helpers", "res"})) return 2;
  if (contains_any(p, {"helper", "localization"})) return 2;
  if (p.ends_with("resource.h")) return 2;
  return 1;
}

}  // namespace morvex::cpp_inference
