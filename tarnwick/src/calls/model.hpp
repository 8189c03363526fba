#pragma once
// The call sites of a file, its indirect activation sites, and the calls with a side
// effect (file system, database, network, process, storage, console).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TSNode;

namespace tarnwick::calls::model {

struct CallSpan {
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;

  static CallSpan from_node(TSNode node);

  friend bool operator==(const CallSpan&, const CallSpan&) = default;
};

enum class CallSiteKind : std::uint8_t {
  Call = 0,
  TypeReference = 1,
  ValueUse = 2,
  DataValueUse = 3,
};

struct CallSite {
  std::string caller;                 // qualified enclosing function, scope or "<module>"
  std::string callee;
  std::optional<std::string> receiver;
  std::optional<std::string> target;  // the one function of the file the name denotes
  CallSpan span;
  bool has_receiver = false;
  bool unresolved = true;
  CallSiteKind kind = CallSiteKind::Call;

  friend bool operator==(const CallSite&, const CallSite&) = default;
};

struct OpaqueActivationSite {
  std::string kind;  // "macro_invocation", "decorator", "jsx_element", ...
  std::optional<std::string> function;
  CallSpan span;

  friend bool operator==(const OpaqueActivationSite&, const OpaqueActivationSite&) = default;
};

struct OpaqueCallSurface {
  std::vector<std::string> kinds;  // distinct, in order of first appearance
  std::uint64_t site_count = 0;
  float opacity = 0.0f;

  friend bool operator==(const OpaqueCallSurface&, const OpaqueCallSurface&) = default;
};

struct CallExtraction {
  std::vector<CallSite> calls;
  OpaqueCallSurface opaque_surface;
  std::vector<OpaqueActivationSite> opaque_sites;
  std::uint64_t resolved_count = 0;
  std::uint64_t unresolved_count = 0;
  float resolution_rate = 0.0f;

  friend bool operator==(const CallExtraction&, const CallExtraction&) = default;
};

enum class EffectKind : std::uint8_t {
  Storage = 0,
  FileSystem = 1,
  Database = 2,
  Network = 3,
  Process = 4,
  Console = 5,
};

struct EffectCall {
  std::string callee;
  std::string caller;
  std::string receiver;
  CallSpan span;
  bool in_test = false;
  EffectKind kind = EffectKind::Console;

  friend bool operator==(const EffectCall&, const EffectCall&) = default;
};

// Receiver-qualified calls whose receiver and name fall in an effect class.
std::vector<EffectCall> effect_calls_from_calls(const std::vector<CallSite>& calls, bool in_test_file,
                                                const std::vector<std::pair<std::uint64_t, std::uint64_t>>& test_spans);

}  // namespace tarnwick::calls::model
