/*
 * Finds concurrency constructs by matching syntax node kinds first and then fragments of the
 * node's source text. The walk filters nodes by kind, hands candidates to the rule set that the
 * file extension selects, and ties each hit to a function by line range. Async functions known
 * from function metadata are gathered separately, without the tree. A node's text includes
 * everything nested in it, so the order of the tests inside a rule set decides which label wins.
 */
#include "tarnwick/src/concurrency/extract.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::concurrency {

using model::ConcurrencyKind;
using K = ConcurrencyKind;
using syntax_node::is;

namespace languages {

namespace {

bool has(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The first matching fragment wins: a `tokio::spawn(` call whose body also takes a lock is
// labelled as a task spawn, and the inner lock call is judged when the walk reaches it. The bare
// `channel(` fragment also covers longer names such as `unbounded_channel(`. Lock methods count
// for calls but not for macro invocations.
std::optional<Detection> rust(std::string_view k, std::string_view t) {
  if (k == "call_expression" || k == "macro_invocation") {
    if (has(t, "tokio::spawn(")) return Detection{K::TaskSpawn, "rust.tokio_spawn"};
    if (has(t, "std::thread::spawn(")) return Detection{K::ThreadSpawn, "rust.thread_spawn"};
    if (has(t, "channel(")) return Detection{K::Channel, "rust.channel"};
    if (k == "call_expression" && (has(t, ".lock(") || has(t, ".read(") || has(t, ".write("))) {
      return Detection{K::Lock, "rust.lock"};
    }
    return std::nullopt;
  }
  // `m.lock().await` yields two sites: the await expression becomes rust.await_lock here, and the
  // call inside it becomes rust.lock on its own visit.
  if (k == "await_expression") {
    if (has(t, ".lock().await") || has(t, ".read().await") || has(t, ".write().await")) {
      return Detection{K::Await, "rust.await_lock"};
    }
    return Detection{K::Await, "rust.await"};
  }
  return std::nullopt;
}

// Lock acquisition is tested first, so a call whose text holds both `.acquire(` and a later
// fragment is reported as a lock.
std::optional<Detection> python(std::string_view k, std::string_view t) {
  if (k == "call") {
    if (has(t, ".acquire(")) return Detection{K::Lock, "python.lock_acquire"};
    if (has(t, "asyncio.Queue(") || has(t, "queue.Queue(")) return Detection{K::Channel, "python.queue_channel"};
    if (has(t, "asyncio.create_task(")) return Detection{K::TaskSpawn, "python.create_task"};
    if (has(t, "threading.Thread(")) return Detection{K::ThreadSpawn, "python.thread"};
    return std::nullopt;
  }
  if (k == "await") return Detection{K::Await, "python.await"};
  return std::nullopt;
}

// Serves JavaScript and TypeScript alike, and the labels say typescript for both. The leading test
// catches `async x => x`, while the inner one catches a modifier in front, as in `static async
// load()`.
std::optional<Detection> script(std::string_view k, std::string_view t) {
  if (k == "function_declaration" || k == "method_definition" || k == "arrow_function") {
    if (base::unicode::trim_start_view(t).starts_with("async ") || has(t, " async ") || has(t, "= async ")) {
      return Detection{K::AsyncFunction, "typescript.async_function"};
    }
    return std::nullopt;
  }
  if (k == "new_expression") {
    if (has(t, "Worker(")) return Detection{K::ThreadSpawn, "typescript.worker"};
    if (has(t, "BroadcastChannel(") || has(t, "MessageChannel(")) return Detection{K::Channel, "typescript.channel"};
    return std::nullopt;
  }
  if (k == "call_expression") {
    if (has(t, ".lock(") || has(t, ".acquire(")) return Detection{K::Lock, "typescript.lock"};
    if (has(t, "setTimeout(") || has(t, "queueMicrotask(")) return Detection{K::TaskSpawn, "typescript.task_spawn"};
    return std::nullopt;
  }
  if (k == "await_expression") return Detection{K::Await, "typescript.await"};
  return std::nullopt;
}

// `Task {` covers the trailing-closure form, which has no parenthesis. For dispatch queues two
// fragments are tested separately because the queue's name stands between them, as in
// `DispatchQueue.main.async`.
std::optional<Detection> swift(TSNode node, std::string_view k, std::string_view t) {
  if (k == "call_expression") {
    if (t.starts_with("Task(") || t.starts_with("Task {") || has(t, "Task.detached(")) {
      return Detection{K::TaskSpawn, "swift.task"};
    }
    if (has(t, "DispatchQueue.") && has(t, ".async")) return Detection{K::TaskSpawn, "swift.dispatch"};
    return std::nullopt;
  }
  // The grammar uses class_declaration for several type declarations, so the `actor` keyword child
  // is what singles out an actor. Other declarations of this kind give no site.
  if (k == "class_declaration") {
    if (syntax_node::has_child_of_kind(node, "actor")) return Detection{K::Lock, "swift.actor"};
    return std::nullopt;
  }
  if (k == "await_expression") return Detection{K::Await, "swift.await"};
  return std::nullopt;
}

std::optional<Detection> cpp(std::string_view k, std::string_view t) {
  if (k == "call_expression") {
    if (has(t, ".lock(")) return Detection{K::Lock, "cpp.lock"};
    if (has(t, "std::async(")) return Detection{K::TaskSpawn, "cpp.async"};
    if (has(t, "pthread_create(")) return Detection{K::ThreadSpawn, "cpp.pthread_create"};
    return std::nullopt;
  }
  if (k == "declaration" || k == "init_declarator" || k == "field_declaration") {
    // Guards must be tested before mutexes: `std::lock_guard<std::mutex> g(m);` contains both
    // names and should be labelled cpp.lock_guard.
    if (has(t, "std::lock_guard") || has(t, "std::unique_lock")) return Detection{K::Lock, "cpp.lock_guard"};
    if (has(t, "std::thread")) return Detection{K::ThreadSpawn, "cpp.thread"};
    if (has(t, "std::atomic")) return Detection{K::Lock, "cpp.atomic"};
    if (has(t, "std::mutex")) return Detection{K::Lock, "cpp.mutex"};
    return std::nullopt;
  }
  if (k == "co_await_expression") return Detection{K::Await, "cpp.co_await"};
  return std::nullopt;
}

}  // namespace

// Accepts a call when the text before the first occurrence of a marker is one plain word.
// `wg.Add(1)` passes with "wg", while `s.wg.Add(1)` fails on the dot in "s.wg". A marker that
// fails does not end the search, since the remaining ones are still tried.
bool go_is_waitgroup_call(std::string_view text) {
  for (std::string_view p : {".Add(", ".Done(", ".Wait("}) {
    const std::size_t at = text.find(p);
    // A marker at position 0 has no receiver. Without this check the empty prefix would pass the
    // word test below.
    if (at == std::string_view::npos || at == 0) continue;
    const std::string_view before = text.substr(0, at);
    bool word = true;
    std::size_t pos = 0;
    while (pos < before.size() && word) {
      const char32_t c = base::unicode::decode_utf8(before, pos);
      word = c == U'_' || base::unicode::is_alphabetic(c) || base::unicode::is_numeric(c);
    }
    if (word) return true;
  }
  return false;
}

// Statement and type kinds decide by themselves, so the text is read for calls alone. `make(chan
// int)` gives go.channel_make for the call and go.channel for the type node inside it.
std::optional<Detection> go_node(TSNode node, std::string_view text) {
  const std::string_view k = syntax_node::kind(node);
  if (k == "go_statement") return Detection{K::TaskSpawn, "go.go_statement"};
  if (k == "channel_type" || k == "send_statement" || k == "receive_statement") return Detection{K::Channel, "go.channel"};
  if (k == "call_expression") {
    const std::string_view t = syntax_node::text(node, text);
    if (has(t, ".Lock(") || has(t, ".RLock(")) return Detection{K::Lock, "go.lock"};
    if (has(t, "make(chan ")) return Detection{K::Channel, "go.channel_make"};
    if (go_is_waitgroup_call(t)) return Detection{K::Lock, "go.waitgroup"};
  }
  return std::nullopt;
}

// Returns nothing both for an extension without a language and for a node that no rule matches, so
// callers cannot tell the two apart.
std::optional<Detection> detect_node(TSNode node, std::string_view text, std::string_view ext) {
  using L = semantic_language::SemanticLanguage;
  const auto lang = semantic_language::from_ext(ext);
  if (!lang) return std::nullopt;
  const std::string_view k = syntax_node::kind(node);
  switch (*lang) {
    case L::Rust: return rust(k, syntax_node::text(node, text));
    case L::Python:
      // The keyword token of an await expression has the same kind name as the expression.
      if (!ts_node_is_named(node)) return std::nullopt;
      return python(k, syntax_node::text(node, text));
    case L::JavaScript:
    case L::TypeScript: return script(k, syntax_node::text(node, text));
    case L::Go: return go_node(node, text);
    case L::Swift: return swift(node, k, syntax_node::text(node, text));
    case L::Cpp: return cpp(k, syntax_node::text(node, text));
  }
  return std::nullopt;
}

}  // namespace languages

namespace extract {

// The metadata value must be exactly "true"; a missing key or another value skips the function.
// Each site names the function itself and takes over its span, and the order of the input is kept.
std::vector<ConcurrencySite> async_function_sites(const std::vector<functions::model::FunctionDef>& functions) {
  std::vector<ConcurrencySite> out;
  for (const auto& f : functions) {
    const auto it = f.metadata.find("async");
    if (it == f.metadata.end() || it->second != "true") continue;
    out.push_back(ConcurrencySite{K::AsyncFunction, "shared.async_function", f.name,
                                  {f.start_byte, f.end_byte, f.start_line, f.end_line}});
  }
  return out;
}

// Appends to `out` in pre-order. A kind that a language rule tests must also be in the candidate
// set below, or the rule will not see such nodes.
void walk(TSNode node, std::string_view text, std::string_view ext,
          const std::vector<functions::model::FunctionDef>& functions, std::vector<ConcurrencySite>& out) {
  // Without a language no node could match, so the traversal is skipped altogether.
  if (!semantic_language::from_ext(ext)) return;
  // The node kinds any rule looks at; others are passed over without reading their text.
  static const syntax_node::KindSet candidates{
      {"call_expression", true},  {"macro_invocation", true},   {"await_expression", true}, {"call", true},
      {"await", true},            {"function_declaration", true}, {"method_definition", true},
      {"arrow_function", true},   {"new_expression", true},     {"go_statement", true},     {"channel_type", true},
      {"send_statement", true},   {"receive_statement", true},  {"class_declaration", true}, {"declaration", true},
      {"init_declarator", true},  {"field_declaration", true},  {"co_await_expression", true}};
  tree_walk::preorder(node, [&](TSNode n) {
    if (!syntax_node::in(candidates, n)) return tree_walk::Step::Descend;
    if (auto d = languages::detect_node(n, text, ext)) {
      ConcurrencySite site{d->first, d->second, std::nullopt,
                           {ts_node_start_byte(n), ts_node_end_byte(n), syntax_node::start_line(n), syntax_node::end_line(n)}};
      for (const auto& f : functions) {
        if (f.start_line <= site.span.start_line && f.end_line >= site.span.end_line) {
          site.function = f.name;
          break;
        }
      }
      out.push_back(std::move(site));
    }
    // Descends after a match too, so that constructs nested in a matched node get their own sites.
    return tree_walk::Step::Descend;
  });
}

// Returns a copy of the list, so the result does not depend on how long the shared facts live.
std::vector<ConcurrencySite> extract_concurrency_primitives(std::string_view path, std::string_view text) {
  return facts::Facts::extract_shared(path, text)->concurrency.sites;
}

}  // namespace extract

}  // namespace tarnwick::concurrency
