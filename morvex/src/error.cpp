/*
 * Turns a parser or validator error into display text by visiting the variant with one overload
 * per alternative, so an alternative added without an overload fails to compile.
 */
#include "morvex/src/error.hpp"

#include <fmt/format.h>

namespace morvex::error {

namespace {

struct Display {
  std::string operator()(const Io& io) const { return "IO error: " + io.message; }
  std::string operator()(const Parse& parse) const {
    return fmt::format("Parse error at line {}: {}", parse.line, parse.message);
  }
  // File, line and layer of an issue stay out of this text.
  std::string operator()(const Validation& validation) const {
    std::string out = fmt::format("Validation failed with {} issues:\n", validation.issues.size());
    for (const ValidationIssue& issue : validation.issues) {
      out += fmt::format("  {}: {}\n", base::enum_words::word(issue.severity), issue.message);
    }
    return out;
  }
};

}  // namespace

std::string display(const MorvexError& error) { return std::visit(Display{}, error); }

}  // namespace morvex::error
