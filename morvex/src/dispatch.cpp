#include "morvex/src/dispatch.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/commands/callers_cmd.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/context_cmd.hpp"
#include "morvex/src/commands/diff_impact_cmd.hpp"
#include "morvex/src/commands/find_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/grep_cmd.hpp"
#include "morvex/src/commands/inspect_cmd.hpp"
#include "morvex/src/commands/install_protocol_cmd.hpp"
#include "morvex/src/commands/path_cmd.hpp"
#include "morvex/src/commands/search_cmd.hpp"
#include "morvex/src/commands/trace_cmd.hpp"
#include "morvex/src/commands/validate_cmd.hpp"
#include "morvex/src/commands/where_cmd.hpp"

namespace morvex::dispatch {

namespace {

namespace c = cli::commands;
namespace a = cli::architecture;
namespace ch = commands::chapters_cmd;
namespace ag = commands::architecture_generate_cmd;

[[noreturn]] void internal_error(const char* text) {
  std::fprintf(stderr, "internal error: %s\n", text);
  std::abort();
}

// One row per command. A row without its function yet returns `kNotYet`; switching it on
// is this one line.
const Call kNotYet{};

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

struct Row {
  Call operator()(c::Validate d) const {
    return [d] { return commands::validate_cmd::validate(d.file, d.root, d.strict); };
  }
  Call operator()(c::Generate d) const {
    return [d] {
      commands::generate_cmd::GenerateOptions options;
      options.format = d.format;
      options.name = d.name;
      options.purpose = d.purpose;
      options.chat_output = d.chat_output;
      options.chat = d.chat;
      options.chat_stdout = d.chat_stdout;
      return commands::generate_cmd::generate(d.root, generate_output(d.root, d.output), options);
    };
  }
  Call operator()(c::Deps) const { return kNotYet; }
  Call operator()(c::Cat) const { return kNotYet; }
  Call operator()(c::Concat) const { return kNotYet; }
  Call operator()(c::Trace d) const {
    return [d] { return commands::trace_cmd::trace_cmd(d.file, d.root, d.entry, d.mode); };
  }
  Call operator()(c::Preview) const { return kNotYet; }
  Call operator()(c::Analyze) const { return kNotYet; }
  Call operator()(c::Style) const { return kNotYet; }
  Call operator()(c::Summary) const { return kNotYet; }
  Call operator()(c::Docs) const { return kNotYet; }
  Call operator()(c::InstallProtocol) const { return commands::install_protocol_cmd::install_protocol_cmd; }
  Call operator()(c::Gaps) const { return kNotYet; }
  Call operator()(c::Inspect d) const {
    return [d] { return commands::inspect_cmd::inspect_cmd(d.root, d.file); };
  }
  Call operator()(c::Find d) const { return [d] { return commands::find_cmd::find_cmd(d.root, d.query); }; }
  Call operator()(c::Search d) const { return [d] { return commands::search_cmd::search_cmd(d.root, d.query); }; }
  Call operator()(c::Grep d) const {
    return [d] {
      return commands::grep_cmd::grep_cmd(d.root, d.pattern, d.include_tests, d.include_vendor, d.include_generated,
                                          d.include_config, d.include_all);
    };
  }
  Call operator()(c::Context d) const {
    return [d] { return commands::context_cmd::context_cmd(d.root, d.task); };
  }
  Call operator()(c::DiffImpact d) const {
    return [d] { return commands::diff_impact_cmd::diff_impact_cmd(d.root, d.git_ref); };
  }
  Call operator()(c::Region) const { return kNotYet; }
  Call operator()(c::Path d) const { return [d] { return commands::path_cmd::path_cmd(d.root, d.from, d.to); }; }
  Call operator()(c::Callers d) const {
    return [d] { return commands::callers_cmd::callers_cmd(d.root, d.symbol, d.depth, d.file, d.lsp); };
  }
  Call operator()(c::Read) const { return kNotYet; }
  Call operator()(c::Where d) const {
    return [d] { return commands::where_cmd::where_cmd(d.root, d.symbol, d.file); };
  }
  Call operator()(c::Tree) const { return kNotYet; }
  Call operator()(c::Chapters d) const { return [d] { return ch::chapters_cmd(d.root, d.subsystem); }; }
  Call operator()(c::Architecture group) const { return std::visit(ArchitectureRow{}, std::move(group.command)); }
  Call operator()(c::Override) const { return kNotYet; }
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
  const std::string words = cli::command_words(command);
  Call call = prepare(std::move(command));
  if (!call) return base::error("`morvex " + words + "` is not available yet in this build.");
  return call();
}

std::string not_available_line(std::string_view words) {
  return "Error: `morvex " + std::string(words) + "` is not available yet in this build.\n";
}

std::filesystem::path generate_output(const std::filesystem::path& root,
                                      const std::optional<std::filesystem::path>& output) {
  return output ? *output : root / "MORVEX.md";
}

}  // namespace morvex::dispatch
