/*
 * Turns a parsed command into a bound call and runs it. dispatch() visits the command variant
 * through prepare(), where the Row overload for the held type packs the arguments into a closure;
 * the Architecture and Override groups hold a second variant, visited the same way by rows of
 * their own. Picking a row carries nothing out: work starts when the returned Call is run. An
 * empty Call is the sign that a command has no function, so it must be tested before it is run.
 */
#include "morvex/src/dispatch.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

#include "morvex/src/commands/analyze_cmd.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/commands/cat_cmd.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/context_cmd.hpp"
#include "morvex/src/commands/deps_cmd.hpp"
#include "morvex/src/commands/docs_cmd.hpp"
#include "morvex/src/commands/find_cmd.hpp"
#include "morvex/src/commands/gaps_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/install_protocol_cmd.hpp"
#include "morvex/src/commands/io_cmd.hpp"
#include "morvex/src/commands/override_cmd.hpp"
#include "morvex/src/commands/preview_cmd.hpp"
#include "morvex/src/commands/read_cmd.hpp"
#include "morvex/src/commands/region_cmd.hpp"
#include "morvex/src/commands/search_cmd.hpp"
#include "morvex/src/commands/style_cmd.hpp"
#include "morvex/src/commands/summary_cmd.hpp"
#include "morvex/src/commands/trace_cmd.hpp"
#include "morvex/src/commands/tree_cmd.hpp"
#include "morvex/src/commands/validate_cmd.hpp"
#include "morvex/src/commands/where_cmd.hpp"

namespace morvex::dispatch {

namespace {

namespace c = cli::commands;
namespace a = cli::architecture;
namespace ch = commands::chapters_cmd;
namespace ag = commands::architecture_generate_cmd;

// Being [[noreturn]], it lets a closure declared to return base::Status end without a return
// statement.
[[noreturn]] void internal_error(const char* text) {
  std::fprintf(stderr, "internal error: %s\n", text);
  std::abort();
}

// One row per command. A row without its function yet returns `kNotYet`; switching it on
// is this one line.
const Call kNotYet{};

// Options go to the functions as braced lists, matched to the option struct by position, not by
// name: reordering either side can swap two values of the same type without a compile error.
struct ArchitectureRow {
  Call operator()(a::Data d) const { return [d] { return ch::architecture_data_cmd(d.root, d.subsystem, d.json); }; }
  Call operator()(a::Generate d) const {
    return [d] { return ag::architecture_generate_cmd(d.root, d.out, {d.profile, d.format, d.clean}); };
  }
  Call operator()(a::Check d) const {
    return [d] {
      return ag::architecture_check_cmd(d.root, d.out, {d.profile, d.fail_on_stale_docs, d.fail_on_unassigned});
    };
  }
  Call operator()(a::Print d) const {
    return [d] { return ag::architecture_print_cmd(d.root, {d.profile, d.subsystem}); };
  }
  Call operator()(a::Manifest d) const {
    return [d] { return ag::architecture_manifest_cmd(d.root, d.out, d.profile); };
  }
};

struct OverrideRow {
  Call operator()(cli::override_commands::Cat d) const {
    // native() refers to the string inside the closure's own copy of `d`, which lives through the
    // call.
    return [d] { return commands::override_cmd::override_cat_cmd(d.root, d.file.native()); };
  }
};

// There is no catch-all overload, so a new command type without a row here fails to compile at
// std::visit in prepare(). Closures that use `d` capture it by value, since the row's parameter is
// gone by the time the call runs.
struct Row {
  Call operator()(c::Validate d) const {
    return [d] { return commands::validate_cmd::validate(d.file, d.root, d.strict); };
  }
  Call operator()(c::Generate d) const {
    return [d] {
      return commands::generate_cmd::generate(d.root, generate_output(d.root, d.output), generate_options(d));
    };
  }
  Call operator()(c::Deps d) const {
    return [d] { return commands::deps_cmd::deps(d.file, d.root, d.format, d.mermaid, d.check); };
  }
  Call operator()(c::Cat d) const {
    return [d] { return commands::cat_cmd::cat_index(d.root, d.file, d.region, d.symbol, d.source); };
  }
  // This row, not `Cat`, is the one that reaches io_cmd::cat; `Cat` above goes to cat_index.
  Call operator()(c::Concat d) const {
    return [d] { return commands::io_cmd::cat(d.paths, d.skeleton, d.stdout, d.output); };
  }
  Call operator()(c::Trace d) const {
    return [d] { return commands::trace_cmd::trace_cmd(d.file, d.root, d.entry, d.mode); };
  }
  Call operator()(c::Preview d) const {
    return [d] { return commands::preview_cmd::preview(d.paths, d.expand, d.root, d.stdout, d.output); };
  }
  Call operator()(c::Analyze d) const {
    return [d] { return commands::analyze_cmd::analyze_file(d.file, d.output, d.no_clipboard); };
  }
  Call operator()(c::Style d) const {
    return [d] { return commands::style_cmd::style_cmd(d.root, d.stdout, d.output); };
  }
  Call operator()(c::Summary d) const { return [d] { return commands::summary_cmd::summary(d.root); }; }
  Call operator()(c::Docs d) const {
    return [d] { return commands::docs_cmd::docs_cmd(d.root, d.undocumented, d.file, d.json, d.lang, d.check); };
  }
  Call operator()(c::InstallProtocol) const { return commands::install_protocol_cmd::install_protocol_cmd; }
  Call operator()(c::Gaps d) const { return [d] { return commands::gaps_cmd::gaps_cmd(d.root, d.draft); }; }
  Call operator()(c::Inspect) const { return kNotYet; }
  Call operator()(c::Find d) const { return [d] { return commands::find_cmd::find_cmd(d.root, d.query); }; }
  Call operator()(c::Search d) const { return [d] { return commands::search_cmd::search_cmd(d.root, d.query); }; }
  Call operator()(c::Grep) const { return kNotYet; }
  Call operator()(c::Context d) const {
    return [d] { return commands::context_cmd::context_cmd(d.root, d.task); };
  }
  Call operator()(c::DiffImpact) const { return kNotYet; }
  Call operator()(c::Region d) const { return [d] { return commands::region_cmd::region_cmd(d.root, d.file); }; }
  Call operator()(c::Path) const { return kNotYet; }
  Call operator()(c::Callers) const { return kNotYet; }
  Call operator()(c::Read d) const { return [d] { return commands::read_cmd::read_cmd(d.root, d.file, d.symbol); }; }
  // Symbol comes before file here, the reverse of the `Read` row above.
  Call operator()(c::Where d) const {
    return [d] { return commands::where_cmd::where_cmd(d.root, d.symbol, d.file); };
  }
  Call operator()(c::Tree d) const { return [d] { return commands::tree_cmd::tree(d.root, d.depth); }; }
  Call operator()(c::Chapters d) const { return [d] { return ch::chapters_cmd(d.root, d.subsystem); }; }
  // Taking the group by value lets its inner variant be moved into the second visit; the Call that
  // comes back is the sub-command's own, with no layer around it.
  Call operator()(c::Architecture group) const { return std::visit(ArchitectureRow{}, std::move(group.command)); }
  Call operator()(c::Override group) const { return std::visit(OverrideRow{}, std::move(group.command)); }
  // This Call is not empty: prepare() returns normally and the abort comes only when the call is
  // run. kNotYet here would instead report the command as not available.
  Call operator()(c::Mcp) const {
    return []() -> base::Status { internal_error("Mcp is handled before entering dispatch()"); };
  }
  Call operator()(c::Serve) const {
    return []() -> base::Status { internal_error("Serve is handled before entering dispatch()"); };
  }
};

}  // namespace

Call prepare(cli::Commands command) { return std::visit(Row{}, std::move(command)); }

base::Status dispatch(cli::Commands command) {
  // Taken first, because the next line moves the command away.
  const std::string words = cli::command_words(command);
  Call call = prepare(std::move(command));
  // Running an empty std::function would throw std::bad_function_call. The text lacks the "Error:
  // " and the line feed of not_available_line(); otherwise the two wordings have to be kept alike
  // by hand.
  if (!call) return base::error("`morvex " + words + "` is not available yet in this build.");
  return call();
}

std::string not_available_line(std::string_view words) {
  return "Error: `morvex " + std::string(words) + "` is not available yet in this build.\n";
}

// Copies by field name, so the order of fields in either struct does not matter. A new option has
// to be added here too, or it keeps the default of GenerateOptions whatever was parsed.
commands::generate_cmd::GenerateOptions generate_options(const cli::commands::Generate& generate) {
  commands::generate_cmd::GenerateOptions options;
  options.format = generate.format;
  options.name = generate.name;
  options.purpose = generate.purpose;
  options.chat_output = generate.chat_output;
  options.chat = generate.chat;
  options.chat_stdout = generate.chat_stdout;
  return options;
}

// A given output is not joined with the root: with root "/r", output "out.md" stays "out.md",
// while no output gives "/r/MORVEX.md". Only an absent value selects the default; a present but
// empty path is returned empty.
std::filesystem::path generate_output(const std::filesystem::path& root,
                                      const std::optional<std::filesystem::path>& output) {
  return output ? *output : root / "MORVEX.md";
}

}  // namespace morvex::dispatch
