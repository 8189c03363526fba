#pragma once
// The command-line parser: commands and arguments are declared as data, a parse turns an
// argument list into a tree of matched values, and reading steps take the values out by id.
//
// Our own rather than CLI11 (Debian's 2.1.2): it reads numbers with strtoull base 0 (so " 7",
// "0x10", "010" and a wrapping "-1" pass, "18446744073709551616" is clamped and "--top="
// fails with its own text), takes "-1" as a positional value, accepts a repeated flag and
// "--flag=yes", has one description per command where we need an about text and a long
// help and no help text per possible value, lists hidden aliases in help, ends a bare group,
// a wrong-case sub-command and "help" alike in one error with codes 100-127, refuses an
// option after a sub-command word and cannot settle a global option level by level, checks
// no UTF-8 and allows empty paths. Working around each point costs as much code as this
// parser and keeps hidden defaults.

#include <cassert>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/result.hpp"

namespace base::cli_args {

// ---- Declarations -----------------------------------------------------------------------

enum class ArgKind {
  Flag,         // takes no value: present gives true, absent false
  Single,       // an option with one value, given at most once
  Repeated,     // an option with one value per occurrence, in command-line order
  Positional,   // the next positional word
  Positionals,  // every remaining positional word (the last positional argument)
};

enum class ValueType {
  Text,  // valid UTF-8, possibly empty
  Path,  // the operating system's bytes, never empty
  Size,  // an unsigned 64-bit number by the count rule (`parse_count`)
  U16,   // the count rule's syntax, then the range 0-65535; kept as a 64-bit number
  U8,    // the same with the range 0-255
};

// One value an argument accepts, with the help text that the long help lists beside it.
struct PossibleValue {
  std::string_view value{};
  std::string_view help{};
};

// Every text is a view of static data: declaring a grammar copies no strings.
struct Arg {
  std::string_view id{};
  ArgKind kind = ArgKind::Single;
  ValueType type = ValueType::Text;
  std::string_view long_name{};               // empty: the id in kebab case
  char short_name = 0;                        // 0: none
  std::span<const std::string_view> aliases{};  // hidden long aliases
  std::string_view value_name{};                // empty: the id in upper snake case
  bool required = false;
  std::optional<std::string_view> default_value{};  // shown in help, parsed as if given
  std::span<const std::string_view> conflicts{};    // ids; enforced both ways
  std::string_view help{};
  std::span<const PossibleValue> possible_values{};  // when set, a value must equal one, case included
  char delimiter = 0;        // each occurrence is split at every one, the pieces kept in order
  bool hidden = false;       // parses, but no help or usage line shows it
  bool trailing = false;     // `Positionals` only: see `try_parse`
  bool global = false;       // on the root: copied by `copy_globals`
  bool global_copy = false;  // a copy of a root's global argument
};

// Metadata only: a group adds no parsing rule and shows in no help. Its members are the
// `count` arguments of its command from index `first` on, so declaring one allocates nothing.
struct ArgGroup {
  std::string_view name{};
  std::size_t first = 0;
  std::size_t count = 0;
};

struct Command {
  std::string_view name{};
  std::string_view version{};    // the root's: `-V` and `--version` there only
  std::string_view about{};      // `-h`; the one set last is the one shown
  std::string_view long_help{};  // `--help`; empty: the about text
  bool hidden = false;
  std::vector<std::string_view> aliases{};  // hidden aliases
  std::vector<Arg> args{};
  std::vector<ArgGroup> groups{};
  std::vector<Command> subcommands{};
  bool subcommand_required = false;
  bool help_when_bare = false;  // given no argument at all: short help on stderr, status 2
  // The parser's own `help` sub-command, listed after the declared ones: `help` prints this
  // command's long help, `help a b` that of its sub-command `a b`, on standard output.
  bool help_subcommand = false;
};

// The about text of the parser's own `help` sub-command.
inline constexpr std::string_view kHelpSubcommandAbout = "Print this message or the help of the given subcommand(s)";

bool is_option(const Arg& arg);
bool is_positional(const Arg& arg);
// "--" and the long name ("description_file" gives "--description-file").
std::string long_option(const Arg& arg);
// "DESCRIPTION_FILE" unless declared otherwise.
std::string value_name(const Arg& arg);
// How usage lines and errors name the argument: "--after <AFTER>", "--passed", "<ID>".
std::string display_name(const Arg& arg);

// Adds a group named `name` whose members are the ids of every argument declared so far.
void add_group_of_args(Command& command, std::string_view name);
// The ids of the group's members, in declaration order.
std::vector<std::string_view> group_members(const Command& command, const ArgGroup& group);

// Copies each global argument of `root` to every command below it that declares no argument
// of the same id, after that command's own arguments, marked as a copy. Done once the whole
// tree is declared.
void copy_globals(Command& root);

// The count rule: decimal digits with an optional leading "+", at most `max`. The error is
// "cannot parse integer from empty string", "number too large to fit in target type" or
// "invalid digit found in string".
Result<std::uint64_t> parse_count(std::string_view text, std::uint64_t max = UINT64_MAX);

// ---- Parse results ------------------------------------------------------------------------

using Value = std::variant<std::string, std::filesystem::path, std::uint64_t, bool>;

struct SubcommandMatch;

// The values matched at one level of the command line, by argument id, with the chosen
// sub-command and its own result.
class Matches {
 public:
  Matches();
  ~Matches();
  Matches(Matches&&) noexcept;
  Matches& operator=(Matches&&) noexcept;

  // Building, by the parser or by hand. `given` is false for defaults and absent flags.
  void add(std::string_view id, Value value, bool given = true);
  // Replaces every value of the id with this one.
  void set(std::string_view id, Value value, bool given);
  Matches& set_subcommand(std::string name, Matches matches = {});

  bool contains(std::string_view id) const;
  // True when the value came from the command line rather than a default.
  bool given(std::string_view id) const;
  const std::vector<Value>* values(std::string_view id) const;
  const SubcommandMatch* subcommand() const { return subcommand_.get(); }

  // Taking values out: nothing when the id is absent or holds another type.
  std::optional<std::string> take_text(std::string_view id);
  std::vector<std::string> take_texts(std::string_view id);
  std::vector<std::filesystem::path> take_paths(std::string_view id);
  std::optional<std::filesystem::path> take_path(std::string_view id);
  std::optional<bool> take_flag(std::string_view id);
  std::optional<std::uint64_t> take_size(std::string_view id);
  std::optional<SubcommandMatch> take_subcommand();

 private:
  struct Entry {
    std::string id;
    std::vector<Value> values;
    bool given = true;
  };
  Entry* find(std::string_view id);
  const Entry* find(std::string_view id) const;
  template <class T>
  std::optional<T> take_first(std::string_view id);
  template <class T>
  std::vector<T> take_all(std::string_view id);

  std::vector<Entry> entries_;
  std::unique_ptr<SubcommandMatch> subcommand_;
};

struct SubcommandMatch {
  std::string name;
  Matches matches;
};

// ---- Reading ---------------------------------------------------------------------------

enum class ReadErrorKind { MissingSubcommand, InvalidSubcommand, MissingRequiredArgument };

struct ReadError {
  ReadErrorKind kind;
  std::string message;

  friend bool operator==(const ReadError&, const ReadError&) = default;
};

// "a subcommand is required but one was not provided"
ReadError missing_subcommand();
// "the subcommand '{}' wasn't recognized"
ReadError invalid_subcommand(std::string_view name);
// "the following required argument was not provided: " and the id
ReadError missing_argument(std::string_view id);

template <class T>
class [[nodiscard]] ReadResult {
 public:
  ReadResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  ReadResult(ReadError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const ReadError& error() const { assert(!ok()); return std::get<1>(state_); }

 private:
  std::variant<T, ReadError> state_;
};

// Takes values out of one level in reading order and keeps the first missing one as the
// error; later reads still run and give empty values.
class Reader {
 public:
  explicit Reader(Matches& matches) : matches_(matches) {}

  std::string text(std::string_view id);
  std::optional<std::string> optional_text(std::string_view id);
  std::vector<std::string> texts(std::string_view id);
  std::vector<std::filesystem::path> paths(std::string_view id);
  std::filesystem::path path(std::string_view id);
  std::optional<std::filesystem::path> optional_path(std::string_view id);
  bool flag(std::string_view id);
  std::uint64_t size(std::string_view id);
  std::uint16_t u16(std::string_view id);
  std::uint8_t u8(std::string_view id);
  // A value of a worded enumeration; a word it does not know reads as missing.
  template <enum_words::Worded E>
  E word(std::string_view id) {
    auto text = matches_.take_text(id);
    const std::optional<E> value = text ? enum_words::from_word<E>(*text) : std::nullopt;
    if (!value) missing(id);
    return value.value_or(E{});
  }

  const std::optional<ReadError>& error() const { return error_; }

 private:
  void missing(std::string_view id);

  Matches& matches_;
  std::optional<ReadError> error_;
};

// ---- Parsing ---------------------------------------------------------------------------

enum class Stream { Stdout, Stderr };

// A parse that ends without a result: help (status 0, standard output), a bare group's help
// or a usage error (status 2, standard error).
struct Outcome {
  int status = 0;
  Stream stream = Stream::Stdout;
  std::string text;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

using ParseResult = std::variant<Matches, Outcome>;

// A usage error of `command` (named `path` from the program on): the message, its usage line
// and a hint, for standard error with status 2.
Outcome usage_error(const Command& command, std::string_view path, std::string_view message);

// How usage lines name the program: the file name of `program_path` when it is valid UTF-8
// and not empty, else `fallback`.
std::string program_name(std::string_view program_path, std::string_view fallback);

// `argv` is the whole argument list: its first entry is the program path, whose file name
// names the program in usage lines (`program_name`, the root's name as fallback).
//
// A word led by "-" is an option, never a value (a lone "-" is a value), until "--". Help
// (`-h`, `--help`) is known at every level, the version only on the root. A trailing
// argument takes, once it has its first value, every later word whatever it looks like;
// before that, a word led by "-" that names no option of its level is its first value.
//
// A global argument and the arguments of the same id below it are settled from the root to
// the innermost matched command: a value given deeper replaces the one held so far, a given
// value replaces a default and a default never replaces a given value; the settled value is
// then stored at every level.
ParseResult try_parse(const Command& root, std::span<const std::string> argv);

}  // namespace base::cli_args
