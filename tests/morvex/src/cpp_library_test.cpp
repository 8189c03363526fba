// A C++ library mapped as its users would: classes behind export macros, classes
// defined out of their owner's body, the interface a header declares with a comment above
// each method, and file descriptions behind licence headers.

#include <gtest/gtest.h>

#include "morvex/src/commands/docs_cmd.hpp"
#include "morvex/src/commands/summary_cmd.hpp"
#include "morvex/src/commands/where_cmd.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/index/files.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/commands/generated_index.hpp"
#include "tests/tarnwick/src/fmt_os_cut.hpp"

namespace {

namespace c = morvex::commands;
namespace files = morvex::index::files;
using base_test::printed;


constexpr std::string_view kHandler = R"(// Copyright 2024 The Libname Authors. All rights reserved.
// Use of this source code is governed by a BSD-style license.

#ifndef LIBNAME_HANDLER_H_
#define LIBNAME_HANDLER_H_

#include <string>

namespace libname {

class Block;

// A handler receives the events of one parse.
class LIBNAME_EXPORT Handler {
 public:
  virtual ~Handler();

  // Put stores the value under the key.
  virtual void Put(const std::string& key, const std::string& value) = 0;

  // Name returns the name of the handler.
  virtual const char* Name() const = 0;
};

// Opens the named handler.
LIBNAME_EXPORT Handler* OpenHandler(const std::string& name);

}  // namespace libname

#endif
)";

struct Library {
  morvex_test::TempRepo repo;
  Library() {
    repo.write("CMakeLists.txt", "project(libname)\n");
    repo.write("include/fmt/os.h", tarnwick_test::kFmtOs);
    repo.write("include/libname/handler.h", kHandler);
    repo.write("src/block.cc",
               "// Copyright 2024 The Libname Authors. All rights reserved.\n\n#include \"libname/handler.h\"\n\n"
               "namespace libname {\n\nclass Block {\n public:\n  class Iter;\n};\n\n"
               "class Block::Iter {\n public:\n  void Next() { ++pos_; }\n\n private:\n  int pos_ = 0;\n};\n\n"
               "struct Block::Entry {\n  int key;\n};\n\n}  // namespace libname\n");
    // Must come after the writes, since the index is generated from the files present at this
    // moment.
    morvex_test::generate_index(repo.root);
  }
  // Returns the first entry with this file and name, or null. The pointer refers into a static
  // list that the next call replaces, on this or another Library, so use one result before asking
  // for the next.
  const morvex::index::SymbolEntry* symbol(std::string_view file, std::string_view name) const {
    static std::vector<morvex::index::SymbolEntry> all;
    // Read again on each call, because the static list outlives a Library and would otherwise
    // still hold an earlier test's repository.
    all = files::or_empty(files::read_symbols(morvex::index::index_dir(repo.root)));
    for (const auto& s : all) {
      if (s.file == file && s.name == name) return &s;
    }
    return nullptr;
  }
  std::string description(std::string_view file) const {
    for (const auto& e : files::or_empty(files::read_file_entries(morvex::index::index_dir(repo.root)))) {
      if (e.path == file) return e.description;
    }
    // A readable marker instead of an empty string, so a failed comparison shows that the file is
    // missing from the index and not merely undescribed.
    return "(no entry)";
  }
};

}  // namespace

TEST(CppLibrary, ExportMacrosAreAttributesAndOwnedDefinitionsAnswerTheirName) {
  Library lib;
  // Each expected line gives the path, the first and last line of the definition, and the kind, so
  // a macro mistaken for the class name would fail the lookup.
  const struct {
    const char* name;
    const char* first_line;
  } found[] = {
      {"file", "include/fmt/os.h:27-44 [type]"},
      {"pipe", "include/fmt/os.h:46-53 [type]"},
      {"format_error", "include/fmt/os.h:55-58 [type]"},
      {"Handler", "include/libname/handler.h:14-23 [type]"},
      {"Iter", "src/block.cc:12-18 [type]"},
      {"Entry", "src/block.cc:20-22 [type]"},
  };
  for (const auto& f : found) {
    const auto p = printed([&] { return c::where_cmd::where_cmd(lib.repo.root, f.name, std::nullopt); });
    EXPECT_EQ(p.error, "") << f.name;
    // Searches for the text instead of comparing the whole output, so the command may print more
    // around it.
    EXPECT_NE(p.out.find(f.first_line), std::string::npos) << f.name << "\n" << p.out;
  }
  // No macro is a symbol, nor what a file is described by.
  for (const char* macro : {"FMT_API", "LIBNAME_EXPORT", "FMT_BEGIN_EXPORT", "FMT_SO_VISIBILITY"}) {
    // An unknown name makes the command report an error, so a non-empty error means that the macro
    // was not indexed as a symbol.
    EXPECT_NE(printed([&] { return c::where_cmd::where_cmd(lib.repo.root, macro, std::nullopt); }).error, "")
        << macro;
  }
  // "Libname Export" is how the macro would read once split into words for a description.
  EXPECT_EQ(lib.description("include/libname/handler.h").find("Libname Export"), std::string::npos);
}

TEST(CppLibrary, HeaderDeclarationsWithACommentAboveAreTheDocumentedInterface) {
  Library lib;
  // Signatures are expected in a normalized form: parameters read as name, colon, type, and
  // virtual, the trailing const, "= 0", the export macro and a void return are dropped. So
  // "virtual const char* Name() const = 0" becomes "const char* Name()".
  const struct {
    const char* file;
    const char* name;
    const char* signature;
    const char* doc;
  } declared[] = {
      {"include/fmt/os.h", "close", "close()", "Closes the file."},
      {"include/fmt/os.h", "read", "size_t read(buffer: void*, count: size_t)",
       "Attempts to read count bytes from the file into the specified buffer."},
      {"include/fmt/os.h", "c_str", "const Char* c_str()", "Returns the pointer to a C string."},
      {"include/libname/handler.h", "Put", "Put(key: const std::string&, value: const std::string&)",
       "Put stores the value under the key."},
      {"include/libname/handler.h", "Name", "const char* Name()", "Name returns the name of the handler."},
      {"include/libname/handler.h", "OpenHandler", "Handler* OpenHandler(name: const std::string&)",
       "Opens the named handler."},
  };
  for (const auto& d : declared) {
    const morvex::index::SymbolEntry* s = lib.symbol(d.file, d.name);
    // Fatal, unlike the checks after it, because they dereference the pointer.
    ASSERT_NE(s, nullptr) << d.name;
    EXPECT_EQ(s->visibility, morvex::index::SymbolVisibility::Public) << d.name;
    // A missing signature is compared as an empty string, so it fails as a mismatch instead of
    // throwing.
    EXPECT_EQ(s->signature.value_or(""), d.signature) << d.name;
    EXPECT_EQ(s->doc_comment.value_or(""), d.doc) << d.name;
  }
  const auto docs = printed([&] { return c::docs_cmd::docs_cmd(lib.repo.root, false, std::nullopt, false, std::nullopt, false); });
  EXPECT_EQ(docs.error, "");
  // Heading, signature and comment are matched as one block, which also fixes their order and the
  // line breaks between them.
  EXPECT_NE(docs.out.find("### Put (fn)\n`Put(key: const std::string&, value: const std::string&)`\n"
                          "Put stores the value under the key.\n"),
            std::string::npos)
      << docs.out;
  const auto summary = printed([&] { return c::summary_cmd::summary(lib.repo.root); });
  // The total covers the public symbols of the whole Library, so adding or documenting a
  // declaration in one of its sources changes these numbers.
  EXPECT_NE(summary.out.find("Presence:   11 / 17 public symbols documented"), std::string::npos) << summary.out;
}

TEST(CppLibrary, DescriptionsSkipTheLicenceAndComeFromWhatTheAuthorsWrote) {
  Library lib;
  // The file's own first paragraph after the notice is left out, the licence.
  EXPECT_EQ(lib.description("include/fmt/os.h"), "Formatting library for C++ - optional OS-specific functionality.");
  // No leading comment of its own: the documentation of the class named like the file.
  EXPECT_EQ(lib.description("include/libname/handler.h"), "A handler receives the events of one parse.");
}
