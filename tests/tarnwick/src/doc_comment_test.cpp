#include "tarnwick/src/doc_comment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dc = tarnwick::doc_comment;
using dc::DocAnnotation;

TEST(DocComment, AnnotationLines) {
  struct Case {
    const char* line;
    std::optional<DocAnnotation> want;
  } cases[] = {
      // Suppressions of the advisory checker.
      {"vessik:allow(rule-name)", DocAnnotation{"rule-name", dc::Allow{}}},
      {"vessik:allow(rule))", DocAnnotation{"rule", dc::Allow{}}},
      {"vessik:allow(a) b", DocAnnotation{"a) b", dc::Allow{}}},
      {"vessik:allow( spaced )", DocAnnotation{"spaced", dc::Allow{}}},
      {"vessik:allow(", DocAnnotation{"", dc::Allow{}}},
      // Headings: one number sign and a space.
      {"# Safety", DocAnnotation{"Safety", dc::Safety{}}},
      {"# TODO", DocAnnotation{"TODO", dc::Todo{}}},
      {"# Kludge", DocAnnotation{"Kludge", dc::Hack{}}},
      {"# hack", DocAnnotation{"hack", dc::Hack{}}},
      {"# Panics", DocAnnotation{"Panics", dc::Tag{"panics"}}},
      {"# FIXME", DocAnnotation{"FIXME", dc::Tag{"fixme"}}},
      {"# SAFETY: caller checks", DocAnnotation{"SAFETY: caller checks", dc::Tag{"safety: caller checks"}}},
      {"# ÜBERSICHT", DocAnnotation{"ÜBERSICHT", dc::Tag{"übersicht"}}},
      {"#  ", std::nullopt},  // trimmed first, so no space follows the sign
      {"\t# Safety \r", DocAnnotation{"Safety", dc::Safety{}}},
      {"## Safety", std::nullopt},
      {"#Safety", std::nullopt},
      // Keywords, compared without regard to case.
      {"SAFETY: the pointer is valid", DocAnnotation{"the pointer is valid", dc::Safety{}}},
      {"safety: x", DocAnnotation{"x", dc::Safety{}}},
      {"Safety:x", DocAnnotation{"x", dc::Safety{}}},
      {"Fixme: later", DocAnnotation{"later", dc::Todo{}}},
      {"todo:", DocAnnotation{"", dc::Todo{}}},
      {"HACK: around it", DocAnnotation{"around it", dc::Hack{}}},
      {"kludge:  again ", DocAnnotation{"again", dc::Hack{}}},
      {"   TODO: x", DocAnnotation{"x", dc::Todo{}}},
      // The long s upper-cases to S; the content starts as many bytes in as the keyword has.
      {"\u017fafety: x", DocAnnotation{": x", dc::Safety{}}},
      {"TODO(owner): x", std::nullopt},
      {"TODO : x", std::nullopt},
      // @-tags.
      {"@param name the name", DocAnnotation{"name the name", dc::Tag{"@param"}}},
      {"@deprecated", DocAnnotation{"", dc::Tag{"@deprecated"}}},
      {"@return\u00a0value", DocAnnotation{"value", dc::Tag{"@return"}}},  // Unicode white space ends the tag
      {" \u3000@see other", DocAnnotation{"other", dc::Tag{"@see"}}},
      // Nothing.
      {"", std::nullopt},
      {"plain prose", std::nullopt},
      {"\xff\xfe TODO: x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dc::parse_annotation_line(c.line), c.want) << c.line;
}
