// Compiles patterns with PCRE2 and runs them over byte ranges of a subject. `compile` optionally
// rewrites the class escapes first, then keeps the compiled code in a shared `Compiled`. The
// searches go through `run_raw`, which picks the strict or the tolerant code by the subject's
// UTF-8 validity and uses a match context and a match block kept per thread. Since the next match
// on the thread overwrites that block, `to_match` copies the offsets out before a result is
// returned. `find_all` repeats the search over one checked subject, and `replace_all` builds on
// its list.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/src/regex.hpp"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/src/unicode.hpp"

namespace base::regex {

namespace {

// Bounds that keep a backtracking pattern from running away on hostile input.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 100'000;

struct MatchContext {
  pcre2_match_context* ctx = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  MatchContext() {
    ctx = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(ctx, kMatchLimit);
    pcre2_set_depth_limit(ctx, kDepthLimit);
    // The stack for JIT code starts at 32 KiB and may grow to 4 MiB. If it cannot be created, none
    // is assigned and PCRE2 uses its small default.
    jit_stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
    if (jit_stack) pcre2_jit_stack_assign(ctx, nullptr, jit_stack);
  }
  ~MatchContext() {
    if (jit_stack) pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(ctx);
  }
};

pcre2_match_context* thread_context() {
  // A JIT stack must not serve two matches at once, so each thread owns its context and the
  // pointer must stay on that thread.
  thread_local MatchContext context;
  return context.ctx;
}

// One match block per thread, grown to the most pairs asked for: a block per call cost
// an allocation for every line a search over many lines looked at.
struct MatchBlock {
  pcre2_match_data* data = nullptr;
  uint32_t pairs = 0;
  ~MatchBlock() { pcre2_match_data_free(data); }
};

// The block may hold more pairs than this pattern needs, so readers must go by the pattern's own
// capture count, not the block's size. The pointer is good only until a later call on this thread
// grows the block.
pcre2_match_data* thread_match_data(uint32_t pairs) {
  thread_local MatchBlock block;
  if (block.pairs < pairs) {
    pcre2_match_data_free(block.data);
    block.data = pcre2_match_data_create(pairs, nullptr);
    // A failed allocation records 0 pairs, so the next call tries again.
    block.pairs = block.data ? pairs : 0;
  }
  return block.data;
}

// Both lists are kept without brackets, so they can be wrapped as a class of their own or spliced
// into one: `[\w-]` becomes `[\p{L}\p{M}\p{Nd}\p{Pc}-]`.
constexpr std::string_view kWordClass = R"(\p{L}\p{M}\p{Nd}\p{Pc})";
constexpr std::string_view kSpaceClass = R"(\t-\r\x20\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";

// Rewrites \w, \W, \b, \B, \s and \S into explicit Unicode classes and lookarounds.
Result<std::string> with_unicode_classes(std::string_view pattern) {
  const std::string word = "[" + std::string(kWordClass) + "]";
  const std::string nonword = "[^" + std::string(kWordClass) + "]";
  const std::string space = "[" + std::string(kSpaceClass) + "]";
  const std::string nonspace = "[^" + std::string(kSpaceClass) + "]";
  std::string out;
  out.reserve(pattern.size() + 32);
  bool in_class = false;
  std::size_t i = 0;
  const std::size_t n = pattern.size();
  // Copies from `i`, so the `\Q` itself is kept, and a `\w` inside the quoted stretch is not
  // rewritten. Without a closing `\E` the literal runs to the end of the pattern.
  auto copy_quoted = [&](std::size_t from) {  // \Q...\E is literal text
    const std::size_t end = pattern.find("\\E", from);
    const std::size_t stop = end == std::string_view::npos ? n : end + 2;
    out.append(pattern.substr(i, stop - i));
    i = stop;
  };
  while (i < n) {
    const char ch = pattern[i];
    if (ch == '\\' && i + 1 < n) {
      const char next = pattern[i + 1];
      if (next == 'Q') {
        copy_quoted(i + 2);
        continue;
      }
      if (next == 'c' && i + 2 < n) {  // \cX: X is taken literally
        out.append(pattern.substr(i, 3));
        i += 3;
        continue;
      }
      if (in_class) {
        if (next == 'w') {
          out.append(kWordClass);
        } else if (next == 's') {
          out.append(kSpaceClass);
        } else if (next == 'W' || next == 'S') {
          // A class is a union of its items, so a negated list cannot be spliced in the way `\w`
          // is.
          return error(std::string("'\\") + next + "' inside a bracket class is not supported with Unicode classes: '" +
                       std::string(pattern) + "'");
        } else {
          out.append(pattern.substr(i, 2));  // \b in a class is a backspace
        }
      } else if (next == 'w') {
        out += word;
      } else if (next == 'W') {
        out += nonword;
      } else if (next == 's') {
        out += space;
      } else if (next == 'S') {
        out += nonspace;
      } else if (next == 'b') {
        // A boundary has a word character on exactly one side. Negative lookarounds also hold at
        // the ends of the text, so in `ab` the offsets 0 and 2 are boundaries and 1 is not.
        out += "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
      } else if (next == 'B') {
        // The opposite of `\b`: word characters on both sides or on neither.
        out += "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
      } else {
        // Taking both characters together keeps `\[` from opening a class, and makes `\\w` a
        // literal backslash followed by a plain w.
        out.append(pattern.substr(i, 2));
      }
      i += 2;
      continue;
    }
    if (in_class) {
      // The POSIX name is copied whole, or its `]` would be taken for the end of the class and a
      // `\w` later in `[[:alpha:]\w]` would be expanded with brackets of its own.
      if (ch == '[' && i + 1 < n && pattern[i + 1] == ':') {  // [:alpha:]
        const std::size_t end = pattern.find(":]", i + 2);
        if (end != std::string_view::npos) {
          out.append(pattern.substr(i, end + 2 - i));
          i = end + 2;
          continue;
        }
      }
      if (ch == ']') in_class = false;
      out += ch;
      ++i;
      continue;
    }
    if (ch == '[') {
      in_class = true;
      out += ch;
      ++i;
      // The `^` is stepped over first, so that the `]` in `[^]a]` still counts as leading.
      if (i < n && pattern[i] == '^') out += pattern[i++];
      if (i < n && pattern[i] == ']') out += pattern[i++];  // a leading ] is literal
      continue;
    }
    out += ch;
    ++i;
  }
  return out;
}

}  // namespace

// Valid UTF-8 subjects run `code` without PCRE2's own check (which would scan the
// whole subject on every call, even with PCRE2_MATCH_INVALID_UTF); other subjects
// run a second compilation that tolerates invalid sequences, built on first need.
struct Compiled {
  pcre2_code* code = nullptr;
  // Kept because the tolerant compilation happens later and must see the same, possibly rewritten,
  // text.
  std::string source;  // the pattern as given to PCRE2
  uint32_t flags = 0;
  uint32_t captures = 0;
  // Copies of a `Regex` share one const `Compiled` across threads, so the late compilation runs
  // under a once flag. A failed one is not retried: `tolerant` stays null and matches on invalid
  // text report none.
  mutable std::once_flag tolerant_once;
  mutable pcre2_code* tolerant = nullptr;
  ~Compiled() {
    pcre2_code_free(code);
    if (tolerant) pcre2_code_free(tolerant);
  }
  const pcre2_code* tolerant_code() const {
    std::call_once(tolerant_once, [this] {
      int err = 0;
      PCRE2_SIZE offset = 0;
      tolerant = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                               flags | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
      if (tolerant) (void)pcre2_jit_compile(tolerant, PCRE2_JIT_COMPLETE);
    });
    return tolerant;
  }
};

std::string_view Match::text(std::string_view subject, std::size_t group) const {
  // An unset group and a number past the last group both give an empty view. The offsets mean
  // something only for the subject that was searched.
  if (!has(group)) return {};
  return subject.substr(groups[group]->start, groups[group]->end - groups[group]->start);
}

Result<Regex> compile(std::string_view pattern, Options options) {
  uint32_t flags = PCRE2_UTF | PCRE2_UCP;
  if (options.case_insensitive) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.dot_all) flags |= PCRE2_DOTALL;
  std::string rewritten;
  std::string_view source = pattern;
  if (options.unicode_classes) {
    Result<std::string> r = with_unicode_classes(pattern);
    if (!r) return r.error();
    rewritten = std::move(r).value();
    // `source` is a view into `rewritten`, which therefore has to live until the copy is stored in
    // `Compiled`.
    source = rewritten;
  }
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), flags, &err,
                                   &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(err, buf, sizeof buf);
    return error("invalid regular expression '" + std::string(pattern) + "' at offset " + std::to_string(offset) +
                 ": " + reinterpret_cast<const char*>(buf));
  }
  // JIT is an optimisation only: without it the interpreter runs the same pattern.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto compiled = std::make_shared<Compiled>();
  // From here `Compiled` owns the code and frees it with the last `Regex` copy.
  compiled->code = code;
  compiled->source = std::string(source);
  compiled->flags = flags;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->captures);
  return Regex{std::move(compiled), std::string(pattern)};
}

Regex must_compile(std::string_view pattern, Options options) {
  Result<Regex> re = compile(pattern, options);
  if (!re) {
    std::fprintf(stderr, "internal error: %s\n", re.message().c_str());
    std::abort();
  }
  return std::move(re).value();
}

namespace {

// PCRE2's verdict: above 0 a match (in the thread's match block), a limit error when
// the pattern ran away, anything else no match.
struct Raw {
  // Starting as no match lets the early returns of `run_raw` hand back an empty `Raw`.
  int rc = PCRE2_ERROR_NOMATCH;
  pcre2_match_data* md = nullptr;
};

Raw run_raw(const Regex& re, const CheckedText& checked, std::size_t start, uint32_t match_flags) {
  const std::string_view subject = checked.text;
  // A start equal to the size is allowed, since an empty match can stand at the very end.
  if (!re.code || start > subject.size()) return {};
  const pcre2_code* code = re.code->code;
  if (checked.valid_utf8) {
    // Without the check PCRE2 requires a start on a character boundary.
    if (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) return {};
    match_flags |= PCRE2_NO_UTF_CHECK;
  } else {
    code = re.code->tolerant_code();
    if (!code) return {};
  }
  // One pair more than the captures, for the whole match in pair 0; with room for every pair PCRE2
  // never answers 0 for a match.
  pcre2_match_data* md = thread_match_data(re.code->captures + 1);
  if (!md) return {};
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                             match_flags, md, thread_context());
  // On text with invalid UTF-8, PCRE2 goes on to the next valid stretch even for an
  // anchored match, so an anchored match that starts elsewhere is none.
  if (rc > 0 && (match_flags & PCRE2_ANCHORED) && pcre2_get_ovector_pointer(md)[0] != start) return {};
  return Raw{rc, md};
}

Match to_match(const Regex& re, pcre2_match_data* md) {
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  const uint32_t groups = re.code->captures + 1;
  Match m;
  m.groups.resize(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    // Groups that took no part keep their slot without a value, so group numbers stay indexes into
    // the vector.
    if (ov[2 * g] != PCRE2_UNSET) m.groups[g] = Group{ov[2 * g], ov[2 * g + 1]};
  }
  return m;
}

std::optional<Match> run(const Regex& re, const CheckedText& checked, std::size_t start, uint32_t match_flags) {
  const Raw raw = run_raw(re, checked, start, match_flags);
  if (raw.rc <= 0) return std::nullopt;
  return to_match(re, raw.md);
}

bool ran_away(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
         rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

}  // namespace

// The result only views the text, which must stay alive and unchanged: a stale `valid_utf8` would
// make PCRE2 skip its check on bytes it may not handle.
CheckedText check_text(std::string_view text) { return CheckedText{text, unicode::is_valid_utf8(text)}; }

Searched search_checked(const Regex& re, const CheckedText& subject, std::size_t start) {
  const Raw raw = run_raw(re, subject, start, 0);
  if (raw.rc > 0) return Searched{to_match(re, raw.md), false};
  // Reports a limit error apart from a plain miss; a start past the end counts as a miss.
  return Searched{std::nullopt, ran_away(raw.rc)};
}

std::optional<Match> search(const Regex& re, std::string_view subject, std::size_t start) {
  return run(re, check_text(subject), start, 0);
}

std::optional<Match> search(const Regex& re, const CheckedText& subject, std::size_t start) {
  return run(re, subject, start, 0);
}

std::optional<Match> match_at(const Regex& re, const CheckedText& subject, std::size_t start) {
  return run(re, subject, start, PCRE2_ANCHORED);
}

std::optional<Match> match_at(const Regex& re, std::string_view subject, std::size_t start) {
  return run(re, check_text(subject), start, PCRE2_ANCHORED);
}

bool is_match(const Regex& re, std::string_view subject) { return search(re, subject).has_value(); }

bool full_match(const Regex& re, std::string_view subject) {
  // Anchoring both ends inside the engine lets it backtrack to a full match: `a|ab` on `ab`
  // succeeds through the second alternative, though a plain search would stop after `a`.
  auto m = run(re, check_text(subject), 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  return m.has_value();
}

// Each search starts where the last match ended. `a*` on `baa` gives 0-0, 1-3 and 3-3, then the
// position passes the size and the loop ends. After an empty match the step must land on a
// character boundary, because `run_raw` finds nothing from inside a character and the list would
// end early. A runaway match also ends the list, keeping what was found.
std::vector<Match> find_all(const Regex& re, std::string_view subject) {
  std::vector<Match> out;
  const CheckedText checked = check_text(subject);  // once, not per match
  std::size_t pos = 0;
  while (pos <= subject.size()) {
    auto m = search(re, checked, pos);
    if (!m) break;
    const std::size_t s = m->start(), e = m->end();
    out.push_back(std::move(*m));
    if (e > s) {
      pos = e;
    } else {
      // Empty match: step over one whole character.
      pos = e + 1;
      while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
    }
  }
  return out;
}

std::size_t group_count(const Regex& re) {
  uint32_t captures = 0;
  pcre2_pattern_info(re.code->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  return captures;
}

std::optional<std::size_t> group_index(const Regex& re, std::string_view name) {
  // PCRE2 wants a NUL-terminated name, which a view does not promise.
  const std::string n(name);
  const int idx = pcre2_substring_number_from_name(re.code->code, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
  if (idx < 0) return std::nullopt;
  return static_cast<std::size_t>(idx);
}

// Copies the gaps between matches as they are and expands the replacement once per match. Inserted
// group text is not scanned again for `$`.
std::string replace_all(const Regex& re, std::string_view subject, std::string_view replacement) {
  std::string out;
  std::size_t last = 0;
  for (const Match& m : find_all(re, subject)) {
    out.append(subject.substr(last, m.start() - last));
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      const char ch = replacement[i];
      // A `$` as the last character stands for itself.
      if (ch != '$' || i + 1 >= replacement.size()) {
        out += ch;
        continue;
      }
      const char next = replacement[i + 1];
      if (next == '$') {
        out += '$';
        ++i;
      } else if (next >= '0' && next <= '9') {
        std::size_t j = i + 1, g = 0;
        // Takes all digits that follow: `$12` means group 12, so group 1 followed by a 2 is
        // written `${1}2`.
        while (j < replacement.size() && replacement[j] >= '0' && replacement[j] <= '9') {
          g = g * 10 + static_cast<std::size_t>(replacement[j] - '0');
          ++j;
        }
        out.append(m.text(subject, g));
        i = j - 1;
      } else if (next == '{') {
        const std::size_t close = replacement.find('}', i + 2);
        if (close == std::string_view::npos) {
          // Without a closing brace only the `$` is copied here, and the rest follows as plain
          // text.
          out += ch;
          continue;
        }
        const std::string_view name = replacement.substr(i + 2, close - i - 2);
        std::optional<std::size_t> g;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) {
          g = static_cast<std::size_t>(std::stoul(std::string(name)));
        } else {
          g = group_index(re, name);
        }
        // An unknown name or an unset group expands to nothing.
        if (g) out.append(m.text(subject, *g));
        i = close;
      } else {
        out += ch;
      }
    }
    last = m.end();
  }
  // The text after the last match, or the whole subject when nothing matched.
  out.append(subject.substr(last));
  return out;
}

std::string escape(std::string_view literal) {
  std::string out;
  for (char ch : literal) {
    // Includes `-`, which has a meaning inside a bracket class, and `#`, which starts a comment in
    // extended mode: `a.b-c` becomes `a\.b\-c`.
    if (std::string_view("\\^$.|?*+()[]{}-/#").find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

}  // namespace base::regex
