#include "tarnwick/src/doc_comment.hpp"

#include <array>
#include <utility>

#include "base/src/unicode.hpp"

namespace tarnwick::doc_comment {

namespace {

namespace u = base::unicode;

constexpr std::string_view kAllowPrefix = "vessik:allow(";

struct Keyword {
  std::string_view word;
  AnnotationKind kind;
};

const std::array<Keyword, 5>& keywords() {
  static const std::array<Keyword, 5> table{{
      {"SAFETY:", Safety{}},
      {"TODO:", Todo{}},
      {"FIXME:", Todo{}},
      {"HACK:", Hack{}},
      {"KLUDGE:", Hack{}},
  }};
  return table;
}

AnnotationKind heading_kind(std::string lower) {
  if (lower == "safety") return Safety{};
  if (lower == "todo") return Todo{};
  if (lower == "hack" || lower == "kludge") return Hack{};
  return Tag{std::move(lower)};
}

// The text after the first `n` bytes, moved on to a character boundary so that a line
// whose upper-case form is shorter than itself cannot be cut inside a character.
std::string_view after_bytes(std::string_view t, std::size_t n) {
  if (n >= t.size()) return {};
  while (n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) ++n;
  return t.substr(n);
}

}  // namespace

std::optional<DocAnnotation> parse_annotation_line(std::string_view line) {
  const std::string_view t = u::trim_view(line);
  if (t.starts_with(kAllowPrefix)) {
    std::string_view rest = t.substr(kAllowPrefix.size());
    while (!rest.empty() && rest.back() == ')') rest.remove_suffix(1);
    return DocAnnotation{u::trim(rest), Allow{}};
  }
  if (t.starts_with("# ")) {
    const std::string_view h = u::trim_view(t.substr(2));
    return DocAnnotation{std::string(h), heading_kind(u::to_lower(h))};
  }
  // Every character upper-cases to at least one, so the first seven decide the keyword.
  std::size_t head = 0;
  for (int i = 0; i < 7 && head < t.size(); ++i) (void)u::decode_utf8(t, head);
  const std::string upper = u::to_upper(t.substr(0, head));
  for (const Keyword& k : keywords()) {
    if (upper.starts_with(k.word)) return DocAnnotation{u::trim(after_bytes(t, k.word.size())), k.kind};
  }
  if (t.starts_with('@')) {
    std::size_t pos = 0;
    std::size_t word_end = t.size();
    while (pos < t.size()) {
      const std::size_t at = pos;
      if (u::is_white_space(u::decode_utf8(t, pos))) {
        word_end = at;
        break;
      }
    }
    return DocAnnotation{u::trim(t.substr(word_end)), Tag{std::string(t.substr(0, word_end))}};
  }
  return std::nullopt;
}

}  // namespace tarnwick::doc_comment
