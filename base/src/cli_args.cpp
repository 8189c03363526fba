/*
 * Turns command-line words into typed values as a tree of Command declarations prescribes, or into
 * an Outcome with text to print: help, version or a usage error. Parser goes through the words
 * once, opens a Level for each sub-command it enters and converts values before storing them in
 * that level's Matches. After the last word it checks the levels, fills in defaults and absent
 * flags, and spreads global arguments. Reader then takes the values out by id. Global options are
 * accepted after a sub-command only if copy_globals ran on the tree before try_parse.
 */
#include "base/src/cli_args.hpp"

#include <algorithm>
#include <cstddef>

#include "base/src/cli_help.hpp"
#include "base/src/unicode.hpp"

namespace base::cli_args {

namespace {

// User words are echoed in messages; invalid bytes show as U+FFFD so the text stays UTF-8.
std::string printable(std::string_view word) {
  // Valid text is returned unchanged. Otherwise the loop has no step of its own and relies on
  // decode_utf8 to move `pos` forward, past invalid bytes too.
  if (unicode::is_valid_utf8(word)) return std::string(word);
  std::string out;
  for (std::size_t pos = 0; pos < word.size();) unicode::append_utf8(out, unicode::decode_utf8(word, pos));
  return out;
}

// True when `name` is the kebab-case spelling of `id`.
bool is_kebab_of(std::string_view name, std::string_view id) {
  // Compared in place, without building the kebab spelling: `dry-run` matches the id `dry_run`,
  // but `dry_run` itself does not, since an underscore in the id accepts only a hyphen.
  if (name.size() != id.size()) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (name[i] != (id[i] == '_' ? '-' : id[i])) return false;
  }
  return true;
}

// A declared long name replaces the spelling derived from the id, which is then accepted only if
// it is also an alias. The free function long_option makes the same choice when it prints the
// name, so the two must change together.
bool has_long_name(const Arg& arg, std::string_view name) {
  if (arg.long_name.empty() ? is_kebab_of(name, arg.id) : arg.long_name == name) return true;
  return std::find(arg.aliases.begin(), arg.aliases.end(), name) != arg.aliases.end();
}

}  // namespace

// ---- Declarations -----------------------------------------------------------------------

bool is_option(const Arg& arg) { return !is_positional(arg); }

bool is_positional(const Arg& arg) {
  return arg.kind == ArgKind::Positional || arg.kind == ArgKind::Positionals;
}

std::string long_option(const Arg& arg) {
  std::string out = "--";
  if (!arg.long_name.empty()) return out.append(arg.long_name);
  for (char c : arg.id) out.push_back(c == '_' ? '-' : c);
  return out;
}

// Without a declared name the id is put in capitals, `out_dir` giving `OUT_DIR`. Only a to z
// change, whatever the locale.
std::string value_name(const Arg& arg) {
  if (!arg.value_name.empty()) return std::string(arg.value_name);
  std::string out;
  for (char c : arg.id) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  return out;
}

std::string display_name(const Arg& arg) {
  switch (arg.kind) {
    case ArgKind::Flag:
      return long_option(arg);
    case ArgKind::Single:
    case ArgKind::Repeated:
      return long_option(arg) + " <" + value_name(arg) + ">";
    case ArgKind::Positional:
      return "<" + value_name(arg) + ">";
    case ArgKind::Positionals:
      return "<" + value_name(arg) + ">...";
  }
  // Reached only with a kind that has no case above.
  return std::string(arg.id);
}

// The group covers the arguments declared before this call, starting at index 0: with three
// declared it spans indexes 0 to 2. Arguments appended later, such as those from copy_globals,
// stay outside it.
void add_group_of_args(Command& command, std::string_view name) {
  command.groups.push_back(ArgGroup{name, 0, command.args.size()});
}

std::vector<std::string_view> group_members(const Command& command, const ArgGroup& group) {
  std::vector<std::string_view> ids;
  // The end is cut to the arguments that exist, so a group declared wider than the list yields
  // fewer ids instead of reading past it.
  const std::size_t end = std::min(command.args.size(), group.first + group.count);
  for (std::size_t i = group.first; i < end; ++i) ids.push_back(command.args[i].id);
  return ids;
}

namespace {

// Appends the globals to this command and then to everything below it. A command that already has
// an argument with the same id keeps its own, but its sub-commands are still visited with the full
// list. The same check makes a second run add nothing.
void copy_into(Command& command, const std::vector<const Arg*>& globals) {
  for (const Arg* global : globals) {
    const bool own = std::any_of(command.args.begin(), command.args.end(),
                                 [&](const Arg& arg) { return arg.id == global->id; });
    if (own) continue;
    Arg copy = *global;
    // Only the root's declaration keeps the `global` mark, which is the one settle_globals looks
    // for; the copy is marked as such instead.
    copy.global = false;
    copy.global_copy = true;
    command.args.push_back(copy);
  }
  for (Command& sub : command.subcommands) copy_into(sub, globals);
}

}  // namespace

// The collected pointers refer to elements of root.args. They stay valid because only the
// sub-commands' lists grow here; appending to the root's own list during the walk could leave them
// dangling.
void copy_globals(Command& root) {
  std::vector<const Arg*> globals;
  for (const Arg& arg : root.args) {
    if (arg.global) globals.push_back(&arg);
  }
  if (globals.empty()) return;
  for (Command& sub : root.subcommands) copy_into(sub, globals);
}

// Accepts decimal digits with at most one leading plus sign; a minus sign, a space or a lone plus
// is an invalid digit. `max` must be at least 9, because the overflow test subtracts a digit from
// it without a sign.
Result<std::uint64_t> parse_count(std::string_view text, std::uint64_t max) {
  if (text.empty()) return error("cannot parse integer from empty string");
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty()) return error("invalid digit found in string");
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return error("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so `value` cannot wrap even when `max` is the largest 64-bit
    // number. With max 255 and value 25, the digit 5 passes since (255 - 5) / 10 = 25, while 6
    // fails since (255 - 6) / 10 = 24.
    if (value > (max - digit) / 10) return error("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

// ---- Parse results ------------------------------------------------------------------------

Matches::Matches() = default;
// Defined here, where SubcommandMatch is complete: it holds a Matches itself, so Matches can own
// one only through a pointer, and destroying that pointer needs the full type.
Matches::~Matches() = default;
Matches::Matches(Matches&&) noexcept = default;
Matches& Matches::operator=(Matches&&) noexcept = default;

// The result points into entries_, so adding or erasing an entry can invalidate it; use it before
// the next change.
Matches::Entry* Matches::find(std::string_view id) {
  for (Entry& entry : entries_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

const Matches::Entry* Matches::find(std::string_view id) const {
  return const_cast<Matches*>(this)->find(id);
}

// Appends to the values already held under the id. `given` counts only when the entry is created;
// a later add leaves the first mark as it was.
void Matches::add(std::string_view id, Value value, bool given) {
  Entry* entry = find(id);
  if (entry == nullptr) entry = &entries_.emplace_back(Entry{std::string(id), {}, given});
  entry->values.push_back(std::move(value));
}

// Unlike add, drops the earlier values and overwrites the `given` mark, which settle_globals needs
// to replace a level's default with the value typed at another level.
void Matches::set(std::string_view id, Value value, bool given) {
  Entry* entry = find(id);
  if (entry == nullptr) entry = &entries_.emplace_back(Entry{std::string(id), {}, given});
  entry->values.assign(1, std::move(value));
  entry->given = given;
}

// Replaces an earlier sub-command, if there was one. The match lives on the heap, so the returned
// reference stays good when this Matches is moved, and the parser can keep filling it through a
// pointer.
Matches& Matches::set_subcommand(std::string name, Matches matches) {
  subcommand_ = std::make_unique<SubcommandMatch>(SubcommandMatch{std::move(name), std::move(matches)});
  return subcommand_->matches;
}

bool Matches::contains(std::string_view id) const { return find(id) != nullptr; }

bool Matches::given(std::string_view id) const {
  const Entry* entry = find(id);
  return entry != nullptr && entry->given;
}

const std::vector<Value>* Matches::values(std::string_view id) const {
  const Entry* entry = find(id);
  return entry == nullptr ? nullptr : &entry->values;
}

// Moves the first value out and erases the whole entry, further values included, so a second take
// of the same id finds nothing. When the value is of another type than T, the result is empty and
// the entry stays.
template <class T>
std::optional<T> Matches::take_first(std::string_view id) {
  Entry* entry = find(id);
  if (entry == nullptr || entry->values.empty()) return std::nullopt;
  T* value = std::get_if<T>(&entry->values.front());
  if (value == nullptr) return std::nullopt;
  std::optional<T> out(std::move(*value));
  entries_.erase(entries_.begin() + (entry - entries_.data()));
  return out;
}

std::optional<std::string> Matches::take_text(std::string_view id) { return take_first<std::string>(id); }

// Collects the values of type T in the order they were added, then erases the entry even if some
// values were of another type and got skipped. An unknown id gives an empty list.
template <class T>
std::vector<T> Matches::take_all(std::string_view id) {
  std::vector<T> out;
  Entry* entry = find(id);
  if (entry == nullptr) return out;
  for (Value& value : entry->values) {
    if (auto* one = std::get_if<T>(&value)) out.push_back(std::move(*one));
  }
  entries_.erase(entries_.begin() + (entry - entries_.data()));
  return out;
}

std::vector<std::string> Matches::take_texts(std::string_view id) { return take_all<std::string>(id); }

std::vector<std::filesystem::path> Matches::take_paths(std::string_view id) {
  return take_all<std::filesystem::path>(id);
}

std::optional<std::filesystem::path> Matches::take_path(std::string_view id) {
  return take_first<std::filesystem::path>(id);
}

std::optional<bool> Matches::take_flag(std::string_view id) { return take_first<bool>(id); }

std::optional<std::uint64_t> Matches::take_size(std::string_view id) { return take_first<std::uint64_t>(id); }

std::optional<SubcommandMatch> Matches::take_subcommand() {
  if (!subcommand_) return std::nullopt;
  std::optional<SubcommandMatch> out(std::move(*subcommand_));
  // Moving out of the match does not clear the pointer; without the reset a second call would
  // return an emptied match instead of nothing.
  subcommand_.reset();
  return out;
}

// ---- Reading ---------------------------------------------------------------------------

ReadError missing_subcommand() {
  return {ReadErrorKind::MissingSubcommand, "a subcommand is required but one was not provided"};
}

ReadError invalid_subcommand(std::string_view name) {
  return {ReadErrorKind::InvalidSubcommand, "the subcommand '" + printable(name) + "' wasn't recognized"};
}

ReadError missing_argument(std::string_view id) {
  return {ReadErrorKind::MissingRequiredArgument,
          "the following required argument was not provided: " + std::string(id)};
}

// Keeps only the first failure. The required getters return an empty or zero value after calling
// this, so a caller can read all its fields in a row, but must look at the error before relying on
// them.
void Reader::missing(std::string_view id) {
  if (!error_) error_ = missing_argument(id);
}

std::string Reader::text(std::string_view id) {
  auto value = matches_.take_text(id);
  if (!value) missing(id);
  return value ? std::move(*value) : std::string();
}

std::optional<std::string> Reader::optional_text(std::string_view id) { return matches_.take_text(id); }

std::vector<std::string> Reader::texts(std::string_view id) { return matches_.take_texts(id); }

std::vector<std::filesystem::path> Reader::paths(std::string_view id) { return matches_.take_paths(id); }

std::filesystem::path Reader::path(std::string_view id) {
  auto value = matches_.take_path(id);
  if (!value) missing(id);
  return value ? std::move(*value) : std::filesystem::path();
}

std::optional<std::filesystem::path> Reader::optional_path(std::string_view id) {
  return matches_.take_path(id);
}

bool Reader::flag(std::string_view id) {
  auto value = matches_.take_flag(id);
  if (!value) missing(id);
  return value.value_or(false);
}

std::uint64_t Reader::size(std::string_view id) {
  auto value = matches_.take_size(id);
  if (!value) missing(id);
  return value.value_or(0);
}

// A number above 65535 is recorded as missing, not cut to its low 16 bits, which would turn 65536
// into 0.
std::uint16_t Reader::u16(std::string_view id) {
  auto value = matches_.take_size(id);
  if (value && *value > UINT16_MAX) value.reset();
  if (!value) missing(id);
  return static_cast<std::uint16_t>(value.value_or(0));
}

// Follows the range rule of u16 with 255 as the largest value: 256 counts as missing.
std::uint8_t Reader::u8(std::string_view id) {
  auto value = matches_.take_size(id);
  if (value && *value > UINT8_MAX) value.reset();
  if (!value) missing(id);
  return static_cast<std::uint8_t>(value.value_or(0));
}

// ---- Parsing ---------------------------------------------------------------------------

namespace {

// One matched command of the command line, root first.
struct Level {
  // Points into the caller's command tree, which must outlive the parse and keep its lists
  // unchanged.
  const Command* command;
  std::string path;  // "olvet decision new"
  // Belongs to the parser's result for the root, and to the parent level's sub-command match for
  // the others.
  Matches* matches;
  // Index among the command's arguments where the search for the next positional starts. It stays
  // on a Positionals argument, which can take more words, and moves past a single Positional.
  std::size_t next_positional = 0;
  std::vector<std::size_t> counts;      // occurrences per argument
  std::vector<std::size_t> first_seen;  // word position of the first occurrence
  bool trailing = false;                // a trailing argument holds its first value
};

// A lone `-` is an ordinary word, and so is an empty one. Anything longer that starts with a
// hyphen counts as an option, negative numbers included.
bool is_option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

std::string possible_list(const Arg& arg) {
  std::string out;
  for (const PossibleValue& possible : arg.possible_values) {
    if (!out.empty()) out += ", ";
    out += possible.value;
  }
  return out;
}

class Parser {
 public:
  // The first word is the program path and only supplies the name shown in messages; an empty list
  // falls back to the root's name. The words are viewed, not copied, so the caller's strings must
  // live until run returns.
  Parser(const Command& root, std::span<const std::string> argv) : words_(argv) {
    std::string program(root.name);
    if (!words_.empty()) {
      program = program_name(words_.front(), root.name);
      words_ = words_.subspan(1);
    }
    enter(root, std::move(program), result_);
  }

  // Returns at the first Outcome, so one problem is reported at a time and help wins over errors
  // in words after it. It moves the result out, so a parser can be run only once.
  ParseResult run() {
    if (auto outcome = bare_help()) return std::move(*outcome);
    while (pos_ < words_.size()) {
      const std::string& word = words_[pos_++];
      std::optional<Outcome> outcome;
      // Tested before anything else: once a trailing argument has begun, it takes every further
      // word as it stands, `--` and option-like words included.
      if (level().trailing) {
        outcome = accept(level().next_positional, word);
      } else if (!options_ended_ && word == "--") {
        options_ended_ = true;
      } else if (!options_ended_ && is_option_word(word)) {
        outcome = word[1] == '-' ? long_option(word) : short_option(word);
      } else {
        outcome = positional(word);
      }
      if (outcome) return std::move(*outcome);
    }
    // The root is finished first, so a problem in an outer command is reported before one in its
    // sub-command.
    for (Level& level : levels_) {
      if (auto outcome = finish(level, &level == &levels_.back())) return std::move(*outcome);
    }
    // Has to follow the loop above, which stores defaults and absent flags marked as not given;
    // the choice between levels depends on that mark.
    settle_globals();
    return std::move(result_);
  }

 private:
  // Both per-argument lists are sized to the command's arguments and indexed like them, so the
  // argument list must not change afterwards.
  void enter(const Command& command, std::string path, Matches& matches) {
    levels_.push_back(Level{&command, std::move(path), &matches, 0,
                            std::vector<std::size_t>(command.args.size(), 0),
                            std::vector<std::size_t>(command.args.size(), 0)});
  }

  Level& level() { return levels_.back(); }

  // Applies only when no words are left, and is asked both at the start and after entering a
  // sub-command. The result carries 2 and goes to standard error, unlike help that was asked for.
  std::optional<Outcome> bare_help() {
    const Level& current = levels_.back();
    if (!current.command->help_when_bare || pos_ < words_.size()) return std::nullopt;
    return Outcome{2, Stream::Stderr, cli_help::render_help(*current.command, current.path, cli_help::Form::Short)};
  }

  Outcome usage_error(const std::string& message) { return usage_error_at(levels_.back(), message); }

  Outcome help(cli_help::Form form) {
    const Level& current = levels_.back();
    return Outcome{0, Stream::Stdout, cli_help::render_help(*current.command, current.path, form)};
  }

  std::optional<Outcome> long_option(const std::string& word) {
    const std::string_view body = std::string_view(word).substr(2);
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    std::optional<std::string_view> attached;
    // `--name=` attaches an empty value, which is not the same as `--name`, where nothing is
    // attached and the next word may serve.
    if (eq != std::string_view::npos) attached = body.substr(eq + 1);
    const auto& args = level().command->args;
    // Declared options are searched first, so a command can define its own `help` or `version` in
    // place of the built-in one.
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (is_option(args[i]) && has_long_name(args[i], name)) return option(i, attached);
    }
    if (name == "help" || (name == "version" && has_version())) {
      if (attached) {
        return usage_error("unexpected value '" + printable(*attached) + "' for '--" + std::string(name) +
                           "' found; no more were expected");
      }
      return name == "help" ? help(cli_help::Form::Long) : version();
    }
    return unknown_option(word, "unexpected argument '--" + printable(name) + "' found");
  }

  // One letter per word: flags cannot be bundled, and `-ab` means option `a` with the attached
  // value `b`, which is an error if `a` is a flag.
  std::optional<Outcome> short_option(const std::string& word) {
    const char letter = word[1];
    std::optional<std::string_view> attached;
    // Both `-ofile` and `-o=file` attach `file`: the cut is after two characters, or after three
    // when the third is an equals sign. `-o=` attaches an empty value.
    if (word.size() > 2) attached = std::string_view(word).substr(word[2] == '=' ? 3 : 2);
    const auto& args = level().command->args;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (is_option(args[i]) && args[i].short_name == letter) return option(i, attached);
    }
    if (letter == 'h' || (letter == 'V' && has_version())) {
      if (attached) {
        return usage_error("unexpected value '" + printable(*attached) + "' for '-" + std::string(1, letter) +
                           "' found; no more were expected");
      }
      return letter == 'h' ? help(cli_help::Form::Short) : version();
    }
    return unknown_option(word, "unexpected argument '" + printable(word.substr(0, 2)) + "' found");
  }

  bool has_version() { return !level().command->version.empty(); }

  static const Command* find_subcommand(const Command& command, std::string_view word) {
    for (const Command& sub : command.subcommands) {
      if (sub.name == word || std::find(sub.aliases.begin(), sub.aliases.end(), word) != sub.aliases.end()) return &sub;
    }
    return nullptr;
  }

  // `help` and the sub-command names after it: the long help of the command they name.
  Outcome help_subcommand() {
    // Starts from the current level, so `decision help new` and `help decision new` describe the
    // same command.
    const Command* target = level().command;
    std::string path = level().path;
    while (pos_ < words_.size()) {
      const std::string& word = words_[pos_++];
      const Command* sub = find_subcommand(*target, word);
      if (sub == nullptr) {
        return cli_args::usage_error(*target, path, "unrecognized subcommand '" + printable(word) + "'");
      }
      target = sub;
      // Built from the declared name, so a command reached through an alias is shown under its
      // main name.
      path += " " + std::string(sub->name);
    }
    return Outcome{0, Stream::Stdout, cli_help::render_help(*target, path, cli_help::Form::Long)};
  }

  // Always the root's own name, whatever the program path.
  Outcome version() {
    const Command& root = *levels_.front().command;
    return Outcome{0, Stream::Stdout, std::string(root.name) + " " + std::string(root.version) + "\n"};
  }

  // The positional that takes the next positional word, when it is a trailing one.
  std::optional<std::size_t> trailing_next() {
    // Looks only at the first positional still open. If that one is not trailing, a later trailing
    // argument does not count yet, since the earlier one has to take its word first.
    const Level& current = level();
    const auto& args = current.command->args;
    for (std::size_t i = current.next_positional; i < args.size(); ++i) {
      if (is_positional(args[i])) {
        if (args[i].trailing) return i;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Before its first value, a trailing argument takes a word that names no option.
  std::optional<Outcome> unknown_option(const std::string& word, const std::string& message) {
    if (auto index = trailing_next()) {
      // Set before accept so that run passes the following words to the same argument.
      level().next_positional = *index;
      level().trailing = true;
      return accept(*index, word);
    }
    return usage_error(message);
  }

  // Handles an option already found, whether it was typed long or short. A value comes from the
  // attached text or else from the next word, so one with a leading hyphen has to be attached:
  // `--name=-x`.
  std::optional<Outcome> option(std::size_t index, std::optional<std::string_view> attached) {
    Level& current = level();
    const Arg& arg = current.command->args[index];
    // Only Repeated options may occur more than once; a flag typed twice is an error too.
    if (arg.kind != ArgKind::Repeated && current.counts[index] > 0) {
      return usage_error("the argument '" + display_name(arg) + "' cannot be used multiple times");
    }
    if (arg.kind == ArgKind::Flag) {
      if (attached) {
        return usage_error("unexpected value '" + printable(*attached) + "' for '" + display_name(arg) +
                           "' found; no more were expected");
      }
      seen(index);
      current.matches->add(arg.id, true);
      return std::nullopt;
    }
    std::string_view value;
    if (attached) {
      value = *attached;
    } else if (pos_ < words_.size() && !(words_[pos_].size() > 1 && words_[pos_][0] == '-')) {
      // A separate word led by "-" is an option, never a value; a lone "-" is a value.
      value = words_[pos_++];
    } else {
      return usage_error("a value is required for '" + display_name(arg) + "' but none was supplied");
    }
    return accept(index, value);
  }

  std::optional<Outcome> positional(const std::string& word) {
    Level& current = level();
    const Command& command = *current.command;
    // After `--` a word is no longer compared with sub-command names or `help`, so a positional
    // value may be spelled like one of them. Before it, a sub-command name wins over a positional.
    if (!options_ended_) {
      if (const Command* sub = find_subcommand(command, word)) {
        Matches& matches = current.matches->set_subcommand(std::string(sub->name));
        // Entering appends to levels_ and may move its elements, so `current` must not be used
        // after this call. The new path is built before that happens.
        enter(*sub, current.path + " " + std::string(sub->name), matches);
        return bare_help();
      }
      if (command.help_subcommand && word == "help") return help_subcommand();
    }
    for (std::size_t i = current.next_positional; i < command.args.size(); ++i) {
      if (!is_positional(command.args[i])) continue;
      // A Positionals argument keeps its index and so takes all later positional words;
      // positionals declared after it are never reached.
      current.next_positional = command.args[i].kind == ArgKind::Positionals ? i : i + 1;
      if (command.args[i].trailing) current.trailing = true;
      return accept(i, word);
    }
    current.next_positional = command.args.size();
    if (!command.subcommands.empty() && !options_ended_) {
      return usage_error("unrecognized subcommand '" + printable(word) + "'");
    }
    return usage_error("unexpected argument '" + printable(word) + "' found");
  }

  // `pos_` already stands past the word just read, so the position is at least 1. It only serves
  // to compare the order of two arguments, and later occurrences leave it alone.
  void seen(std::size_t index) {
    Level& current = level();
    if (current.counts[index]++ == 0) current.first_seen[index] = pos_;
  }

  // Converts and stores one word for an argument. Nothing is counted or stored unless the
  // conversion succeeds.
  std::optional<Outcome> accept(std::size_t index, std::string_view raw) {
    Level& current = level();
    const Arg& arg = current.command->args[index];
    // With a delimiter the word is split and every piece converted before the first is stored.
    // Empty pieces are kept: for the delimiter `,` the word `a,,b` gives `a`, an empty piece and
    // `b`, and a closing comma adds one more empty piece.
    if (arg.delimiter != 0) {
      std::vector<Value> pieces;
      for (std::size_t start = 0;;) {
        const std::size_t end = raw.find(arg.delimiter, start);
        auto piece = convert(arg, raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (std::holds_alternative<Outcome>(piece)) return std::get<Outcome>(std::move(piece));
        pieces.push_back(std::get<Value>(std::move(piece)));
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
      // Counted once per word, not once per piece, so a list in one word is still a single use of
      // the option.
      seen(index);
      for (Value& piece : pieces) current.matches->add(arg.id, std::move(piece));
      return std::nullopt;
    }
    auto value = convert(arg, raw);
    if (std::holds_alternative<Outcome>(value)) return std::get<Outcome>(std::move(value));
    seen(index);
    current.matches->add(arg.id, std::get<Value>(std::move(value)));
    return std::nullopt;
  }

  // Yields the stored value or the usage error to return. The type stored here must match the one
  // the Matches getters ask for: all three number types are held as 64-bit numbers, and the
  // narrower ones are only limited in range.
  std::variant<Value, Outcome> convert(const Arg& arg, std::string_view raw) {
    switch (arg.type) {
      case ValueType::Text:
        if (!unicode::is_valid_utf8(raw)) {
          return usage_error("invalid value for '" + display_name(arg) + "': the text is not valid UTF-8");
        }
        if (!arg.possible_values.empty() &&
            std::none_of(arg.possible_values.begin(), arg.possible_values.end(),
                         [&](const PossibleValue& possible) { return possible.value == raw; })) {
          return usage_error("invalid value '" + std::string(raw) + "' for '" + display_name(arg) +
                             "'\n  [possible values: " + possible_list(arg) + "]");
        }
        return Value(std::string(raw));
      case ValueType::Path:
        if (raw.empty()) return usage_error("invalid value '' for '" + display_name(arg) + "': a path must not be empty");
        // A path need not be valid UTF-8, since its bytes are kept as typed; only messages need
        // readable text.
        return Value(std::filesystem::path(std::string(raw)));
      case ValueType::Size:
      case ValueType::U16:
      case ValueType::U8: {
        const std::uint64_t max = arg.type == ValueType::U16 ? UINT16_MAX
                                  : arg.type == ValueType::U8  ? UINT8_MAX
                                                               : UINT64_MAX;
        auto number = parse_count(raw, max);
        if (!number) {
          return usage_error("invalid value '" + printable(raw) + "' for '" + display_name(arg) + "': " + number.message());
        }
        return Value(*number);
      }
    }
    return Value(std::string(raw));
  }

  // Conflicts, required arguments, defaults and absent flags, then the sub-command rule.
  std::optional<Outcome> finish(Level& current, bool innermost) {
    // Arguments of one level are checked against each other only, and the length of the list
    // stands for an id this command does not declare.
    const auto& args = current.command->args;
    auto index_of = [&](std::string_view id) {
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].id == id) return i;
      }
      return args.size();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
      // Only arguments typed by the user can conflict. Defaults are filled in further down and are
      // not counted, so they cannot cause a conflict.
      if (current.counts[i] == 0) continue;
      for (std::string_view other_id : args[i].conflicts) {
        const std::size_t j = index_of(other_id);
        if (j == args.size() || current.counts[j] == 0) continue;
        // The message names the argument typed first before the other, whichever of the two
        // declared the conflict.
        const auto [first, second] = current.first_seen[i] < current.first_seen[j] ? std::pair{i, j} : std::pair{j, i};
        return usage_error_at(current, "the argument '" + display_name(args[first]) + "' cannot be used with '" +
                                           display_name(args[second]) + "'");
      }
    }
    std::string missing;
    for (std::size_t i = 0; i < args.size(); ++i) {
      // All missing arguments are gathered into one message. A default satisfies a required
      // argument.
      if (args[i].required && current.counts[i] == 0 && !args[i].default_value) missing += "\n  " + display_name(args[i]);
    }
    if (!missing.empty()) return usage_error_at(current, "the following required arguments were not provided:" + missing);
    // Stored with `given` false, so that a value typed at another level can take precedence over
    // it. An absent flag becomes false rather than having no entry, which lets Reader::flag tell
    // it from an undeclared id.
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (current.counts[i] > 0) continue;
      if (args[i].kind == ArgKind::Flag) {
        current.matches->add(args[i].id, false, false);
      } else if (args[i].default_value) {
        // Defaults pass through the same conversion as typed values and so have the same stored
        // type; one that does not convert ends the parse with a usage error.
        auto value = convert(args[i], *args[i].default_value);
        if (std::holds_alternative<Outcome>(value)) return std::get<Outcome>(std::move(value));
        current.matches->add(args[i].id, std::get<Value>(std::move(value)), false);
      }
    }
    // Only the innermost level can lack a sub-command, since every outer one has entered its own.
    // Hidden sub-commands are accepted when typed but left out of this list.
    if (innermost && current.command->subcommand_required) {
      std::string names;
      for (const Command& sub : current.command->subcommands) {
        if (!sub.hidden) names += (names.empty() ? "" : ", ") + std::string(sub.name);
      }
      if (current.command->help_subcommand) names += (names.empty() ? "" : ", ") + std::string("help");
      return usage_error_at(current, "'" + current.path + "' requires a subcommand but one was not provided\n  [subcommands: " +
                                         names + "]");
    }
    return std::nullopt;
  }

  // The global arguments, from the root to the innermost level; then stored at every level
  // that declares the id.
  void settle_globals() {
    // A typed value beats a default, and among typed values the innermost wins. If the root got
    // `a` and the sub-command only has the default `b`, both levels end with `a`; if the
    // sub-command was given `c`, both end with `c`.
    const Command& root = *levels_.front().command;
    for (const Arg& global : root.args) {
      if (!global.global) continue;
      std::optional<Value> held;
      bool given = false;
      for (const Level& at : levels_) {
        const std::vector<Value>* values = at.matches->values(global.id);
        if (values == nullptr || values->empty()) continue;
        const bool here = at.matches->given(global.id);
        // A default is taken only while nothing is held yet, so it cannot displace a typed value
        // from an outer level.
        if (!here && held) continue;
        held = values->back();
        given = given || here;
      }
      // Without a typed value or a default at some level the id stays absent everywhere.
      if (!held) continue;
      for (const Level& at : levels_) {
        const auto& args = at.command->args;
        if (std::any_of(args.begin(), args.end(), [&](const Arg& arg) { return arg.id == global.id; })) {
          at.matches->set(global.id, *held, given);
        }
      }
    }
  }

  Outcome usage_error_at(const Level& at, const std::string& message) {
    return cli_args::usage_error(*at.command, at.path, message);
  }

  std::span<const std::string> words_;
  std::size_t pos_ = 0;
  bool options_ended_ = false;
  Matches result_;
  // The first level points at result_ inside this same object, so a parser must not be copied or
  // moved once built.
  std::vector<Level> levels_;
};

}  // namespace

// Brings usage errors into one shape: the message, the usage line of the command concerned and a
// pointer to `--help`, with 2 as the code and standard error as the target.
Outcome usage_error(const Command& command, std::string_view path, std::string_view message) {
  std::string text = "error: " + std::string(message) + "\n\nUsage: " + cli_help::usage_line(command, path) +
                     "\n\nFor more information, try '--help'.\n";
  return Outcome{2, Stream::Stderr, std::move(text)};
}

// Keeps the last part of the path: `/usr/bin/olvet` gives `olvet`. The fallback is used when that
// part is empty, as after a closing slash, or is not valid UTF-8 and could not be printed.
std::string program_name(std::string_view program_path, std::string_view fallback) {
  std::string name = std::filesystem::path(program_path).filename().string();
  if (name.empty() || !unicode::is_valid_utf8(name)) return std::string(fallback);
  return name;
}

ParseResult try_parse(const Command& root, std::span<const std::string> argv) { return Parser(root, argv).run(); }

}  // namespace base::cli_args
