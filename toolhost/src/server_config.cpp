/*
 * Assembles a ServerConfig by value and words the owner failures that the forwarding code puts
 * into its error frames. A chain starts at make, which derives the environment prefix and tool
 * context from the name, and each later step changes the expiring object and returns it moved. Use
 * the returned value, since the object a step was called on is left moved-from.
 */
#include "toolhost/src/server.hpp"

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace toolhost::server {

// Leaves out `unavailable`, whose default text says no changes were made: here the write may have
// happened.
std::string OwnerProse::ambiguous_commit(std::string_view detail) const {
  return fmt::format(
      "write may have committed; verify before retrying. The {} accepted the request but the response was not "
      "received ({}). Confirm with a read before any retry; reuse mutation_id when retrying creates. {}.",
      owner, detail, restart);
}

// `unavailable` brings its own full stop, while `restart` must have none because text follows it:
// "Restart the app owner process and retry."
std::string OwnerProse::reelected_unreachable(std::string_view detail) const {
  return fmt::format("{} A fresh {} was elected but could not be reached ({}). {} and retry.", unavailable, owner,
                     detail, restart);
}

std::string OwnerProse::down(std::string_view detail) const {
  return fmt::format("{} The {} is down and could not be re-elected ({}). {} and retry.", unavailable, owner, detail,
                     restart);
}

ServerConfig ServerConfig::make(std::string name, std::string version, std::filesystem::path root) {
  ServerConfig c;
  // The prefix and the tool context read `name`, so both must come before the move into c.name.
  c.env_prefix = default_env_prefix(name);
  c.tool_context = types::ToolContext{name, std::move(root)};
  c.name = std::move(name);
  c.version = std::move(version);
  return c;
}

ServerConfig ServerConfig::with_instructions(std::string text) && {
  instructions = std::move(text);
  return std::move(*this);
}

ServerConfig ServerConfig::tool(types::ToolSpec spec) && {
  registry.tools.push_back(std::move(spec));
  return std::move(*this);
}

ServerConfig ServerConfig::annotate_degraded_reads(std::vector<std::string> tools) && {
  degraded_reads = std::move(tools);
  return std::move(*this);
}

ServerConfig ServerConfig::with_owner_prose(OwnerProse prose) && {
  owner_prose = std::move(prose);
  return std::move(*this);
}

ServerConfig ServerConfig::with_before_tool(BeforeTool hook) && {
  // An empty function still gives a non-null pointer, so a check of the pointer alone takes the
  // hook as set.
  before_tool = std::make_shared<const BeforeTool>(std::move(hook));
  return std::move(*this);
}

ServerConfig ServerConfig::with_checked_argument_types() && {
  checked_argument_types = true;
  return std::move(*this);
}

ServerConfig ServerConfig::with_mutation_hook(MutationHook hook) && {
  mutation_hook = std::make_shared<const MutationHook>(std::move(hook));
  return std::move(*this);
}

ServerConfig ServerConfig::with_sidecar(sidecar::SidecarConfig config) && {
  sidecar = std::move(config);
  return std::move(*this);
}

ServerConfig ServerConfig::with_dispatch_observer(DispatchObserver observer) && {
  dispatch_observer = std::make_shared<const DispatchObserver>(std::move(observer));
  return std::move(*this);
}

ServerConfig ServerConfig::with_resources(resources::Provider provider) && {
  resources = std::make_shared<const resources::Provider>(std::move(provider));
  return std::move(*this);
}

// Decodes by code point, not by byte, so "my-é2" becomes "MY__2" with one underscore for the
// two-byte letter.
std::string default_env_prefix(std::string_view name) {
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = base::unicode::decode_utf8(name, pos);
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '_';
    }
  }
  return out.empty() ? std::string("TOOLHOST") : out;
}

}  // namespace toolhost::server
