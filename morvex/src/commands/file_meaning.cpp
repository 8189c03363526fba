/*
 * Picks a documentation hint from a file's extension and counts how many production files have an
 * authored description. The counts are filled in one pass over the file entries, and the
 * descriptor at the end gives the JSON codec the field names for them.
 */
#include "morvex/src/commands/file_meaning.hpp"

#include "base/src/unicode.hpp"

namespace morvex::commands::file_meaning {

std::string_view authored_input(std::string_view path) {
  // The directory part is cut off first, so a dot in a folder name is not taken for an extension:
  // "a.b/Makefile" has none and gets the general hint.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  std::string_view ext;
  // Only the last dot counts, so "view.test.ts" gives "ts", while ".gitignore" gives nothing
  // because its dot comes first.
  if (dot != std::string_view::npos && dot != 0) ext = name.substr(dot + 1);
  if (!base::unicode::is_valid_utf8(ext)) ext = {};
  if (ext == "rs") return "add //! module docs or document the dominant/file-stem-matching symbol";
  if (ext == "py") return "add a module docstring or document the dominant/file-stem-matching symbol";
  if (ext == "go") return "add a package/file doc comment or document the dominant/file-stem-matching symbol";
  if (ext == "js" || ext == "ts" || ext == "jsx" || ext == "mjs" || ext == "tsx") {
    return "add a top-of-file JSDoc block or document the dominant/file-stem-matching symbol";
  }
  if (ext == "c" || ext == "h" || ext == "cc" || ext == "hh" || ext == "cpp" || ext == "cxx" || ext == "hpp" ||
      ext == "hxx") {
    return "add a leading Doxygen file block or document the dominant/file-stem-matching symbol";
  }
  if (ext == "swift") return "add leading /// file docs or document the dominant/file-stem-matching symbol";
  return "add supported file/module docs or document the dominant/file-stem-matching symbol";
}

FileMeaningCoverage FileMeaningCoverage::from_index(const std::vector<index::FileEntry>& files) {
  FileMeaningCoverage out;
  for (const index::FileEntry& f : files) {
    // Other kinds of file are skipped before either counter moves, so authored cannot exceed total
    // and the unsigned subtraction below cannot wrap.
    if (f.file_kind != tarnwick::file_context::FileContextKind::Production) continue;
    ++out.total;
    if (f.description_authored) ++out.authored;
  }
  out.proposed = out.total - out.authored;
  return out;
}

}  // namespace morvex::commands::file_meaning

namespace base::json::codec {

using namespace shorthand;

const StructDesc& RecordSpec<morvex::commands::file_meaning::FileMeaningCoverage>::desc() {
  using R = morvex::commands::file_meaning::FileMeaningCoverage;
  // Built on the first call and deliberately never freed, so the returned reference stays valid
  // even while other static objects are destroyed at exit.
  static const StructDesc& d = *new StructDesc("FileMeaningCoverage", {
                                                   field<&R::authored>("authored", E, E, N),
                                                   field<&R::total>("total", E, E, N),
                                                   field<&R::proposed>("proposed", E, E, N),
                                               });
  return d;
}

}  // namespace base::json::codec
