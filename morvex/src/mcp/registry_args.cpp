// The argument readers and every tool's argument stage: the call's arguments as the
// command line's parsed command, with the defaults the tools give, or a -32602 failure.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/served_roots.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/mcp/registry.hpp"
#include "morvex/src/path_utils.hpp"

namespace morvex::mcp::registry {

namespace fs = std::filesystem;
namespace c = cli::commands;
namespace a = cli::architecture;

namespace {

// Every failure the readers and stages below build themselves goes through here, so they all carry
// the same code and differ only in their message.
ToolError invalid(std::string message) { return ToolError::make(kInvalidParams, std::move(message)); }

// The member under `key`; nothing for arguments that are not an object.
const Json* member(const Json& arguments, std::string_view key) {
  // Arguments that are null, an array or a scalar read like an object without members: optional
  // readers take their defaults and required ones report the field as missing.
  if (!arguments.is_object()) return nullptr;
  const auto it = arguments.find(key);
  // The pointer borrows from `arguments`, so it holds only while that value lives unchanged. A
  // member whose value is JSON null still gives a pointer, which is why the required readers test
  // for null as well.
  return it == arguments.end() ? nullptr : &*it;
}

// Null covers both an absent member and one of another type. Callers that use this fall back
// silently in either case; required_str and path_array go through member() instead, so that they
// can name the wrong type.
const std::string* string_member(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

Request command(fs::path root, cli::Commands command) { return CommandRequest{std::move(root), std::move(command)}; }

// The fallback also replaces a blank text or a value of another type, so a caller who sends a
// number for `format` gets the default and no failure. A text that is used comes back trimmed.
std::string text_or(const Json& arguments, std::string_view key, std::string_view fallback) {
  auto text = optional_text(arguments, key);
  return text ? std::move(*text) : std::string(fallback);
}

// An optional text as a path, else the target root joined with "MORVEX.md".
fs::path map_file(const Json& arguments, std::string_view key, const fs::path& root) {
  // Only the default carries the root. A given path stays as written, even a relative one, and the
  // stages hand the root to outside() separately.
  auto text = optional_text(arguments, key);
  return text ? fs::path(std::move(*text)) : root / "MORVEX.md";
}

// A path argument that must stay inside the root: refused, naming the argument, when
// it leads out (links followed) or, for a file the tool writes, passes through a link.
std::optional<ToolError> outside(const fs::path& root, const fs::path& path, std::string_view key, bool written) {
  // Only the verdict of the check is kept. The stage passes on the path as the caller gave it, not
  // the resolved form, so both the message and the command show the caller's own spelling.
  auto inside = written ? path_utils::resolve_write_inside(root, path) : path_utils::resolve_inside(root, path);
  if (inside) return std::nullopt;
  return invalid(fmt::format("{} '{}': {}", key, path.string(), inside.message()));
}

}  // namespace

// ----- readers -------------------------------------------------------------------------

fs::path root_arg(const fs::path& server_root, const Json& arguments) {
  // A `root` that is not a string counts as absent and gives the server's root.
  const std::string* text = string_member(arguments, "root");
  if (text == nullptr) return server_root;
  const std::string_view trimmed = base::unicode::trim_view(*text);
  if (trimmed.empty()) return server_root;
  fs::path root(trimmed);
  // With the server's root at /srv/app, " sub " gives /srv/app/sub, while /other is taken as it
  // stands. The join is purely textual: nothing here asks whether the directory exists.
  return root.is_absolute() ? root : server_root / root;
}

std::variant<std::string, ToolError> required_str(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  // An explicit null counts as missing. Any other value that is not a string gets the wrong-type
  // message below, so the caller can tell a forgotten field from a mistyped one.
  if (value == nullptr || value->is_null()) return invalid(fmt::format("missing required field '{}'", key));
  if (!value->is_string()) return invalid(toolhost::types::wrong_type(key, toolhost::types::Expected::Text, *value));
  const std::string& text = value->get_ref<const std::string&>();
  if (base::unicode::is_blank(text)) return invalid(fmt::format("field '{}' must not be empty", key));
  // Blankness is judged on the whole text, but the text is returned untrimmed, unlike that of
  // optional_text. A `grep` pattern with leading spaces therefore keeps them.
  return text;
}

// All or nothing: the first entry that is not a usable string ends the read with a failure, and no
// partial list comes back. Order and duplicates are kept.
std::variant<std::vector<fs::path>, ToolError> path_array(const Json& arguments) {
  constexpr std::string_view key = "paths";
  namespace types = toolhost::types;
  const Json* value = member(arguments, key);
  if (value == nullptr || value->is_null()) return invalid(fmt::format("missing required array field '{}'", key));
  if (!value->is_array()) return invalid(types::wrong_type(key, types::Expected::TextList, *value));
  if (value->empty()) return invalid(fmt::format("'{}' must not be empty", key));
  std::vector<fs::path> paths;
  paths.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    const Json& entry = (*value)[i];
    if (!entry.is_string()) {
      // The index goes into the name, so a number in third place is reported as `paths[2]`.
      return invalid(types::wrong_type(fmt::format("{}[{}]", key, i), types::Expected::Text, entry));
    }
    if (base::unicode::is_blank(entry.get_ref<const std::string&>())) {
      return invalid(fmt::format("every entry in '{}' must be a non-empty string", key));
    }
    // Entries are neither trimmed nor joined to the root here; the command receives them as the
    // caller wrote them.
    paths.emplace_back(entry.get_ref<const std::string&>());
  }
  return paths;
}

std::optional<std::string> optional_text(const Json& arguments, std::string_view key) {
  const std::string* text = string_member(arguments, key);
  if (text == nullptr) return std::nullopt;
  const std::string_view trimmed = base::unicode::trim_view(*text);
  if (trimmed.empty()) return std::nullopt;
  // The trimmed view points into `arguments`, so the result is copied to let it outlive the call.
  return std::string(trimmed);
}

// There is no coercion: the text "true" and the number 1 both give false, as does an absent
// member.
bool flag(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::uint8_t depth_level(const Json& arguments, std::string_view key) {
  constexpr std::uint64_t kMax = 255;
  const Json* value = member(arguments, key);
  if (value == nullptr) return 1;
  // The unsigned test must come first, because nlohmann's is_number_integer is also true for
  // unsigned values, and reading a very large one as int64 would turn it negative. The cap comes
  // before the cast: 300 becomes 255, where a bare cast would wrap to 44. Zero stays 0.
  if (value->is_number_unsigned()) return static_cast<std::uint8_t>(std::min(value->get<std::uint64_t>(), kMax));
  if (value->is_number_integer()) {
    const std::int64_t n = value->get<std::int64_t>();
    // The JSON parser stores non-negative integers as unsigned, so from parsed text only negative
    // numbers arrive here, and -4 gives 1. The other branch serves values built in C++ from a
    // signed integer.
    return n < 0 ? 1 : static_cast<std::uint8_t>(std::min(static_cast<std::uint64_t>(n), kMax));
  }
  // Texts and floating-point numbers end here, so "3" and 2.0 both give 1.
  return 1;
}

// ----- the argument stages -------------------------------------------------------------

// Reads a required text into `out`, or returns its failure from the stage.
#define MORVEX_REQUIRED(out, arguments, key)                           \
  std::string out;                                                     \
  if (auto read_##out = required_str(arguments, key);                  \
      auto* failed_##out = std::get_if<ToolError>(&read_##out)) {      \
    return *failed_##out;                                              \
  } else {                                                             \
    out = std::move(std::get<std::string>(read_##out));                \
  }

// Like MORVEX_REQUIRED, this is a macro because it must return from the stage that uses it. It
// declares `out` in the stage's own scope and expands to several statements, so it cannot be the
// body of an `if` without braces. The helper names vanish with the inner `if`.
#define MORVEX_PATHS(out, arguments)                                   \
  std::vector<fs::path> out;                                           \
  if (auto read_##out = path_array(arguments);                         \
      auto* failed_##out = std::get_if<ToolError>(&read_##out)) {      \
    return *failed_##out;                                              \
  } else {                                                             \
    out = std::move(std::get<std::vector<fs::path>>(read_##out));      \
  }

ArgumentOutcome args_brief(const fs::path&, const Json&) { return Request{BriefRequest{}}; }

ArgumentOutcome args_summary(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  // The root is copied into both the command and the request. It must not be moved in either
  // argument: their evaluation order is unspecified, and the other could then receive an emptied
  // path.
  return command(root, c::Summary{root});
}

ArgumentOutcome args_context(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  // The macro declares `task` and leaves the stage on failure, so the return below runs only with
  // a text that is not blank.
  MORVEX_REQUIRED(task, args, "task")
  return command(root, c::Context{std::move(task), root});
}

ArgumentOutcome args_find(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(query, args, "query")
  return command(root, c::Find{std::move(query), root});
}

ArgumentOutcome args_search(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(query, args, "query")
  return command(root, c::Search{std::move(query), root});
}

ArgumentOutcome args_where(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(symbol, args, "symbol")
  return command(root, c::Where{std::move(symbol), optional_text(args, "file"), root});
}

ArgumentOutcome args_region(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(file, args, "file")
  return command(root, c::Region{std::move(file), root});
}

ArgumentOutcome args_cat(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  c::Cat cat{optional_text(args, "file"), optional_text(args, "region"), optional_text(args, "symbol"),
             flag(args, "source"), root};
  // Tested on the values already read, so a blank `file` or `region` counts as not given. A
  // `symbol` alone is refused. When both `file` and `region` are given, both go on to the command
  // and nothing is chosen here.
  if (!cat.file && !cat.region) return invalid("provide either 'file' or 'region'");
  return command(root, std::move(cat));
}

ArgumentOutcome args_inspect(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(file, args, "file")
  return command(root, c::Inspect{std::move(file), root});
}

// Standard output is the only destination: no output file, no clipboard.
ArgumentOutcome args_preview(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_PATHS(paths, args)
  return command(root, c::Preview{std::move(paths), flag(args, "expand"), root, true, std::nullopt});
}

ArgumentOutcome args_analyze(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  // The root is not put into the command here; it travels only in the request, as the directory
  // the run enters. The same holds for args_concat.
  MORVEX_REQUIRED(file, args, "file")
  return command(root, c::Analyze{fs::path(std::move(file)), std::nullopt, true});
}

ArgumentOutcome args_read(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(file, args, "file")
  MORVEX_REQUIRED(symbol, args, "symbol")
  return command(root, c::Read{std::move(file), std::move(symbol), root});
}

// `depth` is a text ("all", "2") or a whole number, which the command reads as its
// decimal text; any other JSON value counts as absent.
ArgumentOutcome args_callers(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(symbol, args, "symbol")
  std::string depth = text_or(args, "depth", "1");
  // text_or has already given "1" for a number, since it accepts only strings, and this replaces
  // it. So " all " gives "all", 2 gives "2", and 2.5 stays at "1". The sign is not checked: -1
  // goes on as "-1".
  if (const Json* number = member(args, "depth"); number != nullptr && number->is_number_integer()) {
    // Unsigned values are read as such, so that those above the int64 range keep their digits.
    depth = number->is_number_unsigned() ? std::to_string(number->get<std::uint64_t>())
                                         : std::to_string(number->get<std::int64_t>());
  }
  auto file = optional_text(args, "file");
  return command(root, c::Callers{std::move(symbol), std::move(depth), std::move(file), flag(args, "lsp"), root});
}

ArgumentOutcome args_path(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(from, args, "from")
  MORVEX_REQUIRED(to, args, "to")
  return command(root, c::Path{std::move(from), std::move(to), root});
}

ArgumentOutcome args_trace(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(entry, args, "entry")
  std::string mode = text_or(args, "mode", "dependency");
  fs::path file = map_file(args, "file", root);
  // This must come before `file` is moved into the command. The default is checked too: a
  // MORVEX.md that is a link leading out of the root is refused like a given path.
  if (auto refused = outside(root, file, "file", false)) return *refused;
  return command(root, c::Trace{std::move(file), root, std::move(mode), std::move(entry)});
}

ArgumentOutcome args_deps(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  // The format name is not compared with a list of known ones; an unknown one reaches the command
  // as it is.
  std::string format = text_or(args, "format", "structured");
  const bool mermaid = flag(args, "mermaid");
  const bool check = flag(args, "check");
  fs::path file = map_file(args, "file", root);
  if (auto refused = outside(root, file, "file", false)) return *refused;
  return command(root, c::Deps{std::move(file), root, std::move(format), mermaid, check});
}

ArgumentOutcome args_tree(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  return command(root, c::Tree{root, depth_level(args, "depth")});
}

ArgumentOutcome args_chapters(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  return command(root, c::Chapters{root, optional_text(args, "subsystem")});
}

// The document is always JSON: the tool never fails for want of the switch.
ArgumentOutcome args_architecture_data(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  return command(root, c::Architecture{a::Data{root, true, optional_text(args, "subsystem")}});
}

ArgumentOutcome args_architecture_generate(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  // Unlike the map file's default, this one is relative and stays so in the command; outside()
  // receives the root beside it.
  fs::path out = text_or(args, "out", "docs/architecture");
  std::string profile = text_or(args, "profile", "ai");
  std::string format = text_or(args, "format", "markdown");
  // Checked as a path the tool writes, hence the stricter rule: a link on the way is refused even
  // when it stays within the root.
  if (auto refused = outside(root, out, "out", true)) return *refused;
  return command(root, c::Architecture{a::Generate{root, std::move(out), std::move(profile), std::move(format),
                                                   flag(args, "clean")}});
}

ArgumentOutcome args_architecture_check(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  fs::path out = text_or(args, "out", "docs/architecture");
  std::string profile = text_or(args, "profile", "ai");
  const bool stale_docs = flag(args, "fail_on_stale_docs");
  const bool unassigned = flag(args, "fail_on_unassigned");
  // Here `out` is checked as a path that is only read, so a link is accepted as long as it ends
  // inside the root. args_architecture_manifest does the same.
  if (auto refused = outside(root, out, "out", false)) return *refused;
  return command(root, c::Architecture{a::Check{root, std::move(out), std::move(profile), stale_docs, unassigned}});
}

ArgumentOutcome args_architecture_print(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  std::string profile = text_or(args, "profile", "ai");
  // No path argument is taken besides the root, so outside() has nothing to check.
  return command(root, c::Architecture{a::Print{root, std::move(profile), optional_text(args, "subsystem")}});
}

ArgumentOutcome args_architecture_manifest(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  fs::path out = text_or(args, "out", "docs/architecture");
  if (auto refused = outside(root, out, "out", false)) return *refused;
  return command(root, c::Architecture{a::Manifest{root, std::move(out), text_or(args, "profile", "ai")}});
}

ArgumentOutcome args_docs(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  const bool undocumented = flag(args, "undocumented");
  auto file = optional_text(args, "file");
  auto lang = optional_text(args, "lang");
  return command(root, c::Docs{root, undocumented, std::move(file), flag(args, "json"), std::move(lang),
                               flag(args, "check")});
}

// Reads neither the root nor the arguments.
ArgumentOutcome args_install_protocol(const fs::path& server_root, const Json&) {
  return command(server_root, c::InstallProtocol{});
}

ArgumentOutcome args_grep(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  // The five flags are filled by position and are all bool: swapping two would still compile and
  // silently change what is searched. Keep their order in step with the command's fields.
  MORVEX_REQUIRED(pattern, args, "pattern")
  return command(root, c::Grep{std::move(pattern), root, flag(args, "include_tests"), flag(args, "include_vendor"),
                               flag(args, "include_generated"), flag(args, "include_config"),
                               flag(args, "include_all")});
}

// The ref goes on unchanged: the command refuses one that git would take as an option.
ArgumentOutcome args_diff_impact(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(git_ref, args, "git_ref")
  return command(root, c::DiffImpact{std::move(git_ref), root});
}

ArgumentOutcome args_concat(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  // `skeleton` is the only switch a caller can set; the last two values are fixed, as they are in
  // args_preview.
  MORVEX_PATHS(paths, args)
  return command(root, c::Concat{std::move(paths), flag(args, "skeleton"), true, std::nullopt});
}

ArgumentOutcome args_style(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  return command(root, c::Style{root, true, std::nullopt});
}

ArgumentOutcome args_gaps(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  return command(root, c::Gaps{root, flag(args, "draft")});
}

ArgumentOutcome args_validate(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  const bool strict = flag(args, "strict");
  fs::path file = map_file(args, "file", root);
  // The map is only read, so the laxer rule applies. As in args_trace, the default path is checked
  // as well.
  if (auto refused = outside(root, file, "file", false)) return *refused;
  return command(root, c::Validate{std::move(file), root, strict});
}

// The chat bundle, when asked for, goes to standard output and so becomes the result.
ArgumentOutcome args_generate(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  c::Generate generate;
  // An absent or blank name or purpose stays empty instead of getting a default text, and the
  // stage does not fail for it.
  generate.name = optional_text(args, "name");
  generate.purpose = optional_text(args, "purpose");
  generate.format = text_or(args, "format", "md");
  generate.chat = flag(args, "chat");
  // Tied to `chat`, so a caller cannot ask for the bundle and have it go elsewhere.
  generate.chat_stdout = generate.chat;
  generate.output = map_file(args, "output", root);
  // `output` was set just above, from the argument or as the root's MORVEX.md, so the dereference
  // always finds a value; keep that order. As a written file it is refused when its path passes
  // through a link.
  if (auto refused = outside(root, *generate.output, "output", true)) return *refused;
  generate.root = root;
  return command(root, std::move(generate));
}

// The escape hatch reads outside the root, but never where the hub tokens and the
// project library live.
ArgumentOutcome args_override_cat(const fs::path& server_root, const Json& args) {
  fs::path root = root_arg(server_root, args);
  MORVEX_REQUIRED(file, args, "file")
  fs::path path(std::move(file));
  // This check takes the place of outside(). A relative path is joined to the root for the lookup
  // alone, and the command still gets the path as given. `ours` is the folder that holds it, which
  // the message names.
  if (auto ours = base::served_roots::our_folder_holding(path.is_absolute() ? path : root / path)) {
    return invalid(fmt::format("file '{}' lies in {}, where olvet and morvex keep their configuration, tokens, data "
                               "or caches; no tool shows those",
                               path.string(), ours->string()));
  }
  // `path` may be moved only here, after the lookup and the message have used it.
  return command(root, c::Override{cli::override_commands::Cat{std::move(path), root}});
}

#undef MORVEX_REQUIRED
#undef MORVEX_PATHS

}  // namespace morvex::mcp::registry
