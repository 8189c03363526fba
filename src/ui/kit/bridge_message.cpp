/*
 * Turns the bytes the page posts into a checked message and runs the one handler it names. Reading
 * is done by callbacks: the JSON reader is given a function and a context pointer, and the
 * function walks the object's fields and fills the context. Dispatch then looks for the message's
 * generation, handler id and event type, which must all agree before anything runs. The two short
 * notices go through the same field walk with a stricter rule on keys.
 */
#include "src/ui/kit/bridge_message.hpp"

#include <atomic>
#include <cstdio>
#include <exception>

#include "base/src/json/reader.hpp"

namespace olvet::ui {

namespace {

namespace jr = base::json::reader;

// The flags record which required keys came, since the numbers cannot tell: handler id 0 is a
// valid index into the table and also the default.
struct Read {
  BridgeMessage message;
  bool has_generation = false;
  bool has_handler = false;
  bool has_type = false;
};

bool read_unsigned(jr::Value& v, std::uint64_t& out) {
  jr::Number n;
  if (!jr::get_number(v, n)) return false;
  if (n.kind != jr::Number::Kind::Unsigned) return jr::fail(v, "expected an unsigned integer");
  out = n.u;
  return true;
}

// Accepts all three number kinds because JSON may write a whole delta as 3 and a fractional one as
// 3.5. Integers beyond 2^53 are rounded by the cast.
bool read_double(jr::Value& v, double& out) {
  jr::Number n;
  if (!jr::get_number(v, n)) return false;
  switch (n.kind) {
    case jr::Number::Kind::Unsigned:
      out = static_cast<double>(n.u);
      return true;
    case jr::Number::Kind::Signed:
      out = static_cast<double>(n.i);
      return true;
    case jr::Number::Kind::Float:
      out = n.d;
      return true;
  }
  return jr::fail(v, "expected a number");
}

bool read_text(jr::Value& v, std::string& out) {
  std::string_view s;
  if (!jr::get_string(v, s)) return false;
  out.assign(s);
  return true;
}

// Reads an object's fields in order, each through `field`; false when the object does not
// read or `field` refuses one.
template <class Field>
bool read_fields(jr::Value& root, Field&& field) {
  jr::Object o;
  if (!jr::begin_object(root, o)) return false;
  std::string_view key;
  std::size_t at = 0;
  jr::Value v;
  for (;;) {
    const jr::Step step = jr::next_field(o, key, at, v);
    if (step == jr::Step::End) return true;
    if (step == jr::Step::Fail || !field(key, v)) return false;
  }
}

// The required keys may come once each and in any order. A repeated optional key overwrites the
// earlier value.
bool read_root(void* context, jr::Value& root) {
  auto& r = *static_cast<Read*>(context);
  const bool read = read_fields(root, [&r](std::string_view key, jr::Value& v) {
    bool ok = true;
    if ((key == "g" && r.has_generation) || (key == "h" && r.has_handler) || (key == "t" && r.has_type)) {
      return jr::fail(v, "a repeated key");
    }
    if (key == "g") {
      ok = read_unsigned(v, r.message.generation);
      r.has_generation = true;
    } else if (key == "h") {
      ok = read_unsigned(v, r.message.handler);
      r.has_handler = true;
    } else if (key == "t") {
      ok = read_text(v, r.message.event.type);
      r.has_type = true;
    } else if (key == "value") {
      ok = read_text(v, r.message.event.value);
    } else if (key == "checked") {
      ok = jr::get_bool(v, r.message.event.checked);
    } else if (key == "key") {
      ok = read_text(v, r.message.event.key);
    } else if (key == "target") {
      ok = read_text(v, r.message.event.target);
    } else if (key == "dx") {
      ok = read_double(v, r.message.event.delta_x);
    } else if (key == "dy") {
      ok = read_double(v, r.message.event.delta_y);
    } else if (key == "at") {
      // Filling the optional before the number is read cannot leave a false 0 behind: when the
      // read fails, the whole message is dropped.
      ok = read_double(v, r.message.event.page_ms.emplace());
    } else {
      // An unknown key's value still has to be consumed, so that the reader stands at the next
      // field.
      ok = jr::skip(v);
    }
    return ok;
  });
  if (!read) return false;
  if (!r.has_generation || !r.has_handler || !r.has_type) return jr::fail(*root.session, "a missing key", 0);
  return true;
}

// A one-number object {"<key>": n}: the page's word that it shows a generation, or the
// test driver's marker.
struct Notice {
  std::string_view key;
  std::uint64_t generation = 0;
  bool seen = false;
};

bool read_notice(void* context, jr::Value& root) {
  auto& n = *static_cast<Notice*>(context);
  const bool read = read_fields(root, [&n](std::string_view key, jr::Value& v) {
    // One foreign or repeated key refuses the whole object, so an event's message cannot pass for
    // a notice.
    if (key != n.key || n.seen) return jr::fail(v, "not a notice");
    n.seen = true;
    return read_unsigned(v, n.generation);
  });
  if (!read) return false;
  if (!n.seen) return jr::fail(*root.session, "not a notice", 0);
  return true;
}

std::atomic<bool> g_reported{false};

bool ignore(std::string_view why) {
  // The exchange hands back the old value, so just one caller sees false and prints, even when
  // several threads get here together.
  if (!g_reported.exchange(true)) {
    std::fprintf(stderr, "olvet: ignored a message from the dashboard page (%.*s); later ones are not reported\n",
                 static_cast<int>(why.size()), why.data());
  }
  return false;
}

}  // namespace

std::optional<BridgeMessage> read_bridge_message(std::string_view bytes) {
  if (bytes.size() > kMaxBridgeMessageBytes) return std::nullopt;
  const jr::PaddedText text(bytes);
  Read r;
  if (!jr::read(text, "a message object", &read_root, &r).ok()) return std::nullopt;
  return r.message;
}

namespace {

std::optional<std::uint64_t> read_notice_of(std::string_view bytes, std::string_view key) {
  // A notice is a dozen bytes: only those can be one, so an event's message is not read twice.
  if (bytes.size() > 64 || bytes.find(key) == std::string_view::npos) return std::nullopt;
  const jr::PaddedText text(bytes);
  Notice n{key};
  if (!jr::read(text, "a notice", &read_notice, &n).ok()) return std::nullopt;
  return n.generation;
}

}  // namespace

std::optional<std::uint64_t> read_applied_notice(std::string_view bytes) { return read_notice_of(bytes, "applied"); }

std::optional<std::uint64_t> read_drain_marker(std::string_view bytes) { return read_notice_of(bytes, "drained"); }

bool dispatch_message(std::string_view bytes, const std::vector<GenerationHandlers>& generations,
                      const std::function<void()>& after) {
  std::optional<BridgeMessage> m = read_bridge_message(bytes);
  if (!m) return ignore("not a message");
  for (const GenerationHandlers& g : generations) {
    // Number 0 marks an entry without a generation, so a message that says generation 0 matches
    // nothing.
    if (g.table == nullptr || g.number == 0 || g.number != m->generation) continue;
    // Once the generation is found, a bad id ends the search: ids count within one table and mean
    // nothing in another.
    if (m->handler >= g.table->size()) break;
    const Handler* h = (*g.table)[m->handler];
    // The event must agree too: an id registered for "click" does not run for a message of type
    // "input".
    if (h == nullptr || !h->fn || h->event != m->event.type) break;
    try {
      h->fn(m->event);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "olvet: a dashboard handler failed: %s\n", ex.what());
    }
    if (after) after();
    return true;
  }
  return ignore("no such handler");
}

}  // namespace olvet::ui
