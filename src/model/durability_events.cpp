/*
 * Keeps a bounded journal of sync steps, one JSON object per line. A cycle is stamped with its
 * start time, and each event recorded through it carries that stamp and the cycle's next sequence
 * number. Recording loads the journal, adds the event, drops the oldest beyond the cap and
 * replaces the file. Loading splits the text into lines and parses each strictly, dropping those
 * that do not fit. As the rewrite is built from what was parsed, a dropped line is gone from the
 * file after the next successful record.
 */
#include "src/model/durability_events.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/datetime.hpp"
#include "base/src/json.hpp"
#include "base/src/json/writer.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::durability_events {

namespace fs = std::filesystem;
namespace ew = base::enum_words;
using base::json::Json;

namespace {

// A clock set before 1970 gives a negative count, which the cast to unsigned would turn into a
// huge cycle id, so it becomes 0 instead.
std::uint64_t now_unix_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// A time that cannot be formatted gives empty text. The event is still journaled and still loads,
// because parsing only asks that `at` is a string.
std::string now_text() {
  const auto now = base::datetime::now_utc();
  return base::datetime::format_utc(now.unix_seconds, now.nanos).value_or(std::string());
}

// `out` must already hold the opening brace: a length of 1 means no key has been written yet, so
// "{" takes no comma and anything longer does.
void append_key(std::string& out, std::string_view key) {
  out += out.size() > 1 ? "," : "";
  base::json::writer::append_string(out, key);
  out += ':';
}

void append_text(std::string& out, std::string_view key, std::string_view value) {
  append_key(out, key);
  base::json::writer::append_string(out, value);
}

// A required key of the given kind, or nothing.
const Json* member(const Json& object, const char* key) {
  // The kind is not tested here, so a null or a wrongly typed value is returned too and the
  // callers check it. The pointer aims into `object` and is good only while that lives.
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An absent key and an explicit null both succeed and leave `out` as it was; only a value of
// another type makes the line unreadable.
bool read_optional_text(const Json& object, const char* key, std::optional<std::string>& out) {
  const Json* v = member(object, key);
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

template <class E>
std::optional<E> read_word(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return ew::from_word<E>(v->get_ref<const std::string&>());
}

std::optional<DurabilityEvent> parse_line(std::string_view line) {
  auto parsed = base::json::parse(line);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const Json& o = *parsed;
  DurabilityEvent e;
  const Json* cycle = member(o, "cycle_id");
  const Json* seq = member(o, "seq");
  if (cycle == nullptr || !cycle->is_number_unsigned()) return std::nullopt;
  if (seq == nullptr || !seq->is_number_unsigned()) return std::nullopt;
  // Read at full width first, so that 4294967296 is rejected; narrowing it straight to 32 bits
  // would wrap it to 0.
  const auto seq_value = seq->get<std::uint64_t>();
  if (seq_value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  e.cycle_id = cycle->get<std::uint64_t>();
  e.seq = static_cast<std::uint32_t>(seq_value);
  const auto step = read_word<SyncStep>(o, "step");
  const auto state = read_word<StepState>(o, "state");
  const Json* at = member(o, "at");
  if (!step || !state || at == nullptr || !at->is_string()) return std::nullopt;
  e.step = *step;
  e.state = *state;
  e.at = at->get<std::string>();
  if (!read_optional_text(o, "ref_name", e.fields.ref_name) || !read_optional_text(o, "from_sha", e.fields.from_sha) ||
      !read_optional_text(o, "to_sha", e.fields.to_sha) || !read_optional_text(o, "detail", e.fields.detail)) {
    return std::nullopt;
  }
  return e;
}

}  // namespace

SyncCycle SyncCycle::start(const fs::path& root) { return SyncCycle{root, now_unix_millis(), 0}; }

std::string event_line(const DurabilityEvent& e) {
  std::string out = "{";
  append_key(out, "cycle_id");
  out += std::to_string(e.cycle_id);
  append_key(out, "seq");
  out += std::to_string(e.seq);
  append_text(out, "step", ew::word(e.step));
  append_text(out, "state", ew::word(e.state));
  append_text(out, "at", e.at);
  // The order of this table is the order of the optional keys in the line.
  const std::pair<const char*, const std::optional<std::string>*> optional_fields[] = {
      {"ref_name", &e.fields.ref_name},
      {"from_sha", &e.fields.from_sha},
      {"to_sha", &e.fields.to_sha},
      {"detail", &e.fields.detail},
  };
  for (const auto& [key, value] : optional_fields) {
    if (value->has_value()) append_text(out, key, **value);
  }
  out += '}';
  return out;
}

std::vector<DurabilityEvent> parse_events(std::string_view text) {
  std::vector<DurabilityEvent> events;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // Without a line feed `nl` is npos and the substring runs to the end, so a last line that was
    // never terminated is still parsed.
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (base::unicode::is_blank(line)) continue;
    if (auto event = parse_line(line)) events.push_back(std::move(*event));
  }
  return events;
}

std::vector<DurabilityEvent> load_events(const fs::path& root) {
  // Bounded and non-blocking: a checkout may carry a FIFO or a link to a device here.
  auto text = base::atomic_file::read_regular_file(root / journal_file);
  if (!text.ok() || !base::unicode::is_valid_utf8(*text)) return {};
  return parse_events(*text);
}

std::vector<DurabilityEvent> recent(const fs::path& root, std::size_t limit) {
  auto events = load_events(root);
  // With 5 events and a limit of 2 the first 3 go. The size test keeps the iterator from being
  // moved before the beginning.
  if (events.size() > limit) events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(limit));
  return events;
}

void SyncCycle::record(SyncStep step, StepState state, StepFields fields) {
  // The event takes `seq` before it advances, so a started cycle numbers its first event 0.
  DurabilityEvent event{cycle_id, seq, step, state, now_text(), std::move(fields)};
  // Advanced before anything is written, so a write that fails leaves a gap in the numbers instead
  // of a repeat.
  if (seq < std::numeric_limits<std::uint32_t>::max()) ++seq;

  auto events = load_events(root);
  events.push_back(std::move(event));
  // A full journal of 200 grows to 201 with the new event, and the single oldest one is dropped.
  if (events.size() > max_events) events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(max_events));
  std::string text;
  for (const auto& e : events) {
    text += event_line(e);
    text += '\n';
  }
  const fs::path journal = root / journal_file;
  std::error_code ec;
  // An existing directory makes the return value false without being an error, so `ec` is what
  // gets tested.
  fs::create_directories(journal.parent_path(), ec);
  if (ec) return;
  // Replaced whole, so a reader never sees half a file; a unique temporary name, so two
  // writers never interleave their bytes in one.
  (void)base::atomic_file::write_file_atomic(journal, text,
                                             {.new_file_mode = 0644, .owner_only = false, .flush = false});
}

}  // namespace olvet::model::durability_events
