// Arbitrary bytes as a message from the dashboard page, against the handler tables of two
// generations (7: a click handler at id 0 and an input handler at id 1; 6: a click handler
// at id 0). Nothing may crash, and a handler runs exactly when the message reads as one
// naming its generation, id and event, with the message's fields as its event.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/ui/kit/bridge_message.hpp"

namespace {

using olvet::ui::Event;
using olvet::ui::GenerationHandlers;
using olvet::ui::Handler;
using olvet::ui::HandlerTable;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int ran = -1;
  Event seen;
  const auto record = [&](int which) {
    return [&ran, &seen, which](const Event& e) {
      if (ran != -1) finding("two handlers ran for one message");
      ran = which;
      seen = e;
    };
  };
  Handler click7{"click", record(0), false, 0};
  Handler input7{"input", record(1), false, 1};
  Handler click6{"click", record(2), false, 0};
  const HandlerTable current = {&click7, &input7};
  const HandlerTable previous = {&click6};
  int afters = 0;
  const bool dispatched = olvet::ui::dispatch_message(bytes, {{7, &current}, {6, &previous}}, [&] { ++afters; });

  int expected = -1;
  const auto m = olvet::ui::read_bridge_message(bytes);
  if (m) {
    if (m->generation == 7 && m->handler == 0 && m->event.type == "click") expected = 0;
    if (m->generation == 7 && m->handler == 1 && m->event.type == "input") expected = 1;
    if (m->generation == 6 && m->handler == 0 && m->event.type == "click") expected = 2;
  }
  if (ran != expected) finding("a handler ran for a message that does not name it, or none ran for one that does");
  if (dispatched != (expected != -1) || afters != (dispatched ? 1 : 0)) finding("the outcome and the render ask differ");
  if (ran != -1 && (seen.type != m->event.type || seen.value != m->event.value || seen.checked != m->event.checked ||
                    seen.key != m->event.key)) {
    finding("the handler saw other fields than the message holds");
  }
  return 0;
}
