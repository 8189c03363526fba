#pragma once
// The messages the page's bridge posts for an event, and their dispatch: a JSON object
// {"g": generation, "h": handler id, "t": event, "value": text, "checked": bool, "key":
// text, "dx" and "dy": a wheel turn's deltas, "at": when the page took the wheel turn,
// "target": the tag of the event's own element}. Anything else is ignored; a handler runs only when its generation, id and
// event all match.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/kit/serialize.hpp"

namespace olvet::ui {

// A message is a few fields and at most a text field's content.
inline constexpr std::size_t kMaxBridgeMessageBytes = 4 * 1024 * 1024;

struct BridgeMessage {
  std::uint64_t generation = 0;
  std::uint64_t handler = 0;
  Event event;
};

// The message, or nothing when the bytes are not one.
std::optional<BridgeMessage> read_bridge_message(std::string_view bytes);

// The page's word that it shows a generation, {"applied": generation}, posted on the same
// channel as its events and so read after every event it sent from an older one; nothing
// when the bytes are not that.
std::optional<std::uint64_t> read_applied_notice(std::string_view bytes);
// The test driver's marker {"drained": n}, sent round the same channel; nothing when the
// bytes are not that.
std::optional<std::uint64_t> read_drain_marker(std::string_view bytes);

// The handlers of one committed generation.
struct GenerationHandlers {
  std::uint64_t number = 0;
  const HandlerTable* table = nullptr;
};

// Runs the handler the message names in one of the generations, then `after`. Ignores a
// malformed message or one naming no handler, with one line on standard error per run.
bool dispatch_message(std::string_view bytes, const std::vector<GenerationHandlers>& generations,
                      const std::function<void()>& after);

}  // namespace olvet::ui
