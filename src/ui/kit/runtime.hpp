#pragma once
// The reactive runtime of the dashboard: components are functions `Node render(Cx&,
// const Props&)`; their state lives in signals kept in positional slots of their scope;
// every signal write asks for one render (requests coalesce); after each commit the
// effects whose signals changed run again. Scopes that a render does not visit are
// destroyed with their state, timers and task continuations. Blocking jobs run on the
// pool and continue on the UI thread. Everything here runs on the UI thread; only
// `Executor::post` may be called from elsewhere.
//
// The platform (executor, clock, pool, window, commit sink) is a record of functions
// given at start: the window host fills it for the real window, HeadlessRuntime for tests.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/ui/kit/node.hpp"
#include "src/ui/kit/serialize.hpp"
#include "src/ui/kit/window.hpp"

namespace olvet::ui {

struct Runtime;
struct Scope;

struct Executor {
  // Runs the function on the UI thread soon; may be called from any thread.
  std::function<void(std::function<void()>)> post;
  // Runs the function once on the UI thread after the delay; gives an id for `cancel`.
  std::function<std::uint64_t(std::chrono::milliseconds, std::function<void()>)> after;
  std::function<void(std::uint64_t)> cancel;
};

struct Clock {
  std::function<std::int64_t()> wall_ms;       // milliseconds since the Unix epoch
  std::function<std::int64_t()> monotonic_ms;  // never goes back
};

// The system's clocks.
Clock system_clock();

struct Platform {
  Executor executor;
  Clock clock;
  // Runs a job on the blocking pool.
  std::function<void(std::function<void()>)> submit;
  Window window;
  Dialogs dialogs;
  // Receives each committed generation's HTML.
  std::function<void(std::uint64_t generation, const std::string& html)> commit;
  // Whether a page shows the generations and says which (`Runtime::page_applied`).
  bool page_says_shown = false;
};

namespace detail {

struct RenderRequest {
  Runtime* runtime = nullptr;
};

struct CellCore {
  std::uint64_t version = 0;
  std::weak_ptr<RenderRequest> scheduler;
};

template <class T>
struct Cell {
  CellCore core;
  T value;
};

// A cell read, with the version it had.
struct Dep {
  std::shared_ptr<const CellCore> cell;
  std::uint64_t version = 0;
};

// Records a read into the innermost tracker (render, memo or effect), if any.
void track(std::shared_ptr<const CellCore> cell);
// A cell was written: its scheduler's runtime renders again.
void written(CellCore& cell);
bool changed(const std::vector<Dep>& deps);

// Collects the reads of the current thread until destroyed.
struct TrackScope {
  explicit TrackScope(std::vector<Dep>* deps);
  ~TrackScope();
  TrackScope(const TrackScope&) = delete;
  TrackScope& operator=(const TrackScope&) = delete;
  std::vector<Dep>* previous;
};

// A scope's slot: a value of one type, made at the scope's first render.
struct Slot {
  const void* type = nullptr;
  std::shared_ptr<void> value;
};

template <class T>
const void* type_tag() {
  static const char tag = 0;
  return &tag;
}

template <class T>
std::shared_ptr<const CellCore> core_of(const std::shared_ptr<Cell<T>>& cell) {
  return std::shared_ptr<const CellCore>(cell, &cell->core);
}

}  // namespace detail

// A reactive value. Copies are handles to the same value; two handles are equal when
// they are the same value. Reads during a render, memo or effect are tracked.
template <class T>
struct Signal {
  std::shared_ptr<detail::Cell<T>> cell;

  // A signal of no runtime: its writes ask for no render.
  static Signal make(T init) {
    Signal s;
    s.cell = std::make_shared<detail::Cell<T>>(detail::Cell<T>{{}, std::move(init)});
    return s;
  }

  const T& get() const {
    detail::track(detail::core_of(cell));
    return cell->value;
  }
  const T& peek() const { return cell->value; }
  void set(T value) const {
    cell->value = std::move(value);
    ++cell->core.version;
    detail::written(cell->core);
  }
  // Changes the value in place.
  template <class F>
  void update(F&& change) const {
    change(cell->value);
    ++cell->core.version;
    detail::written(cell->core);
  }
  std::uint64_t version() const { return cell->core.version; }

  friend bool operator==(const Signal& a, const Signal& b) { return a.cell == b.cell; }
};

// A derived value: recomputed when a signal it read changed, passed on (its version
// moves) only when the new value differs.
template <class T>
struct Memo {
  std::shared_ptr<detail::Cell<T>> cell;

  const T& get() const {
    detail::track(detail::core_of(cell));
    return cell->value;
  }
  std::uint64_t version() const { return cell->core.version; }
  friend bool operator==(const Memo& a, const Memo& b) { return a.cell == b.cell; }
};

namespace detail {

template <class T>
struct MemoSlot {
  std::shared_ptr<Cell<T>> out;
  std::vector<Dep> deps;
  bool computed = false;
};

struct EffectSlot {
  // Gives the function to run when the scope goes (empty for none).
  std::function<std::function<void()>()> fn;
  std::function<void()> cleanup;
  std::vector<Dep> deps;
  bool once = false;
  bool ran = false;
  ~EffectSlot();
};

template <class T>
struct TaskSlot {
  Runtime* runtime = nullptr;
  std::uint64_t run = 0;  // moves on each start and cancel: older continuations are dropped
  bool running = false;
  std::function<void(std::optional<T>)> done;
};

struct TimersSlot {
  Runtime* runtime = nullptr;
  std::uint64_t next = 0;
  std::map<std::uint64_t, std::uint64_t> live;  // our id to the executor's
  ~TimersSlot();
};

// Set by the test runtime while it runs jobs as workers that die: a task's job then
// throws before it starts. Never set on the pool's threads.
inline thread_local bool jobs_die = false;

struct ContextEntry {
  const void* type = nullptr;
  std::shared_ptr<void> cell;  // a Cell<T>
};

}  // namespace detail

// A job on the blocking pool whose continuation runs on the UI thread, unless the task
// was started again, cancelled or unmounted meanwhile; the job itself runs to its end.
template <class T>
struct Task {
  std::weak_ptr<detail::TaskSlot<T>> slot;

  // `done` gets the job's value, or nothing when the job threw ("did not finish").
  void start(std::function<T()> job, std::function<void(std::optional<T>)> done) const;
  void cancel() const {
    if (auto s = slot.lock()) {
      ++s->run;
      s->running = false;
    }
  }
  bool running() const {
    auto s = slot.lock();
    return s && s->running;
  }
};

// Timers of one scope: cancelled when the scope goes.
struct Timers {
  std::weak_ptr<detail::TimersSlot> slot;

  // Runs once after the delay; the id cancels it.
  std::uint64_t after(std::chrono::milliseconds delay, std::function<void()> fn) const;
  // Runs after every period until cancelled.
  std::uint64_t every(std::chrono::milliseconds period, std::function<void()> fn) const;
  void cancel(std::uint64_t id) const;
};

// The component context: the current scope of a render.
struct Cx {
  Runtime* runtime = nullptr;
  Scope* scope = nullptr;

  // A child scope: its slots are its own, so a conditional child keeps or drops its state
  // as a whole. Keyed scopes of one name are told apart by key.
  Node scope_of(std::string_view name, std::string_view key, const std::function<Node(Cx&)>& body);

  // A child component: rendered again only when its props differ or something it read
  // changed; otherwise its previous output stands.
  template <class P>
  Node component(std::string_view name, std::string_view key, const P& props, Node (*render)(Cx&, const P&));
  // The same with props that are shared and never changed: told apart by identity, kept
  // without a copy, so large props cost nothing to hand down again.
  template <class P>
  Node component_shared(std::string_view name, std::string_view key, std::shared_ptr<const P> props,
                        Node (*render)(Cx&, const P&));

  template <class T>
  Signal<T> state(T init);
  // As `state`, with the initial value made only at the first render.
  template <class T>
  Signal<T> lazy_state(const std::function<T()>& make);
  // A plain value kept across renders; writes ask for no render.
  template <class T>
  std::shared_ptr<T> ref(T init);
  template <class T>
  Memo<T> memo(const std::function<T()>& compute);
  // Runs after the commit, and again after a commit when a signal it read changed.
  void effect(std::function<void()> fn);
  // Runs once after the first commit; what it returns runs when the scope goes.
  void on_mount(std::function<std::function<void()>()> fn);
  template <class T>
  Task<T> task();
  Timers timers();
  // Once, the given delay after the first render; every period from the first render.
  void timeout(std::chrono::milliseconds delay, std::function<void()> fn);
  void interval(std::chrono::milliseconds period, std::function<void()> fn);

  // A value for the scope's descendants (and itself); a changed value counts as a change.
  template <class T>
  void provide(T value);
  // The nearest provided value of the type, or null.
  template <class T>
  const T* use_context() const;

  const Clock& clock() const;
  // The provided window (or dialogs) when an ancestor provides one, else the platform's.
  const Window& window() const;
  const Dialogs& dialogs() const;
};

using RootComponent = std::function<Node(Cx&)>;

// A callback prop: equal to another only when it is the same function object, so props
// holding one compare by identity.
template <class... A>
struct Callback {
  std::shared_ptr<const std::function<void(A...)>> fn;

  Callback() = default;
  template <class F>
  Callback(F f)  // implicit: props are written with lambdas
    requires std::is_invocable_v<F&, A...> && (!std::is_same_v<std::decay_t<F>, Callback>)
      : fn(std::make_shared<const std::function<void(A...)>>(std::move(f))) {}

  void operator()(A... args) const {
    if (fn && *fn) (*fn)(std::forward<A>(args)...);
  }
  explicit operator bool() const { return fn && *fn; }
  friend bool operator==(const Callback& a, const Callback& b) { return a.fn == b.fn; }
};

struct Scope {
  std::string name;
  std::string key;
  Scope* parent = nullptr;
  std::vector<detail::Slot> slots;
  std::size_t next_slot = 0;
  std::map<std::string, std::unique_ptr<Scope>> children;
  std::uint64_t visited = 0;
  std::vector<detail::ContextEntry> contexts;
  // A component's reads during its last render, its props and output.
  std::vector<detail::Dep> reads;
  std::shared_ptr<void> props;
  const void* props_type = nullptr;
  std::unique_ptr<Node> output;

  ~Scope();
  // The scope's instance path, "root/App#key/...".
  std::string path() const;
};

// One committed tree and its handlers.
struct Generation {
  std::uint64_t number = 0;
  std::unique_ptr<Node> tree;
  HandlerTable handlers;
};

struct Runtime {
  Runtime(Platform platform, RootComponent root);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Asks for a render; requests before it runs make one render.
  void request_render();
  // Renders, commits and runs the due effects now.
  void render_now();
  // A message from the page: runs the handler it names in the current generation or one
  // the page may still show, and asks for a render; or the page's word that it shows a
  // generation (`page_applied`). A malformed or unknown message is ignored (one line on
  // standard error per run); the result says whether a handler ran or the word was taken.
  bool dispatch(std::string_view message);
  // The page shows this generation, as it said on its message channel after every event it
  // posted before: the older generations' handlers go. Until it says so they all stay
  // (up to a bound), so a click on a page that has not applied the newer render yet still
  // runs the handler it was given.
  void page_applied(std::uint64_t generation);
  // Runs `fn` once the page shows a generation committed after this call, or at once when
  // no page says what it shows: a message on screen for a while counts from when it shows.
  void when_shown(std::function<void()> fn);

  const Platform& platform() const { return platform_; }
  // Whether a render was asked for and has not run yet.
  bool render_pending() const { return pending_ || again_; }
  std::uint64_t generation() const { return current_.number; }
  // The last committed tree, or null before the first render.
  const Node* tree() const { return current_.tree.get(); }
  const Generation& current() const { return current_; }
  // The current generation's HTML as it was committed: what a page that lost its content
  // is given again.
  const std::string& current_html() const { return html_; }
  const Scope& root_scope() const { return *root_scope_; }
  // The generations before the current one whose handlers still answer, oldest first.
  const std::deque<Generation>& shown() const { return shown_; }

  // Internals of Cx.
  Scope& enter(Scope& parent, std::string_view name, std::string_view key);
  detail::Slot& slot(Scope& scope, const void* type);
  void add_effect(const std::shared_ptr<detail::EffectSlot>& effect);
  std::weak_ptr<detail::RenderRequest> scheduler() const { return request_; }
  std::uint64_t epoch() const { return epoch_; }
  void mark_visited(Scope& scope);

 private:
  void sweep(Scope& scope);
  void run_effects();
  void trim_shown();

  Platform platform_;
  RootComponent root_;
  std::shared_ptr<detail::RenderRequest> request_;
  std::unique_ptr<Scope> root_scope_;
  std::vector<std::weak_ptr<detail::EffectSlot>> effects_;
  Generation current_;
  // Renders reach the page asynchronously, so a message posted from a generation several
  // renders back is still the user's: every generation from the one the page last said it
  // shows keeps its handlers.
  std::deque<Generation> shown_;
  std::uint64_t page_applied_ = 0;
  // Work waiting for the page to show a generation: the first generation it waits for.
  std::vector<std::pair<std::uint64_t, std::function<void()>>> when_shown_;
  std::uint64_t epoch_ = 0;
  bool pending_ = false;
  bool rendering_ = false;
  bool again_ = false;
  std::string html_;
};

// The runtime whose scope made the signal (`Cx::state`), or null for a signal of no
// runtime or one whose runtime is gone: work that a handler starts for a signal (a timer
// on the runtime's executor) reaches the runtime through it.
template <class T>
Runtime* owner_runtime(const Signal<T>& signal) {
  auto request = signal.cell->core.scheduler.lock();
  return request ? request->runtime : nullptr;
}

// ----- templates ---------------------------------------------------------------------

namespace detail {
bool subtree_changed(const Scope& scope);

// The scope rendered afresh: its slots from the first, its reads those of this render.
template <class P>
Node render_scope(Runtime* runtime, Scope& s, const P& props, Node (*render)(Cx&, const P&)) {
  s.next_slot = 0;
  s.reads.clear();
  TrackScope track(&s.reads);
  Cx child{runtime, &s};
  return render(child, props);
}
}  // namespace detail

template <class P>
Node Cx::component(std::string_view name, std::string_view key, const P& props, Node (*render)(Cx&, const P&)) {
  Scope& s = runtime->enter(*scope, name, key);
  const void* type = detail::type_tag<P>();
  const bool same = s.output && s.props_type == type && *static_cast<const P*>(s.props.get()) == props;
  if (same && !detail::subtree_changed(s)) {
    runtime->mark_visited(s);
    return *s.output;
  }
  Node out = detail::render_scope(runtime, s, props, render);
  // Props equal to the kept ones (a descendant changed) are not copied again.
  if (!same) {
    s.props = std::make_shared<P>(props);
    s.props_type = type;
  }
  s.output = std::make_unique<Node>(out);
  return out;
}

template <class P>
Node Cx::component_shared(std::string_view name, std::string_view key, std::shared_ptr<const P> props,
                          Node (*render)(Cx&, const P&)) {
  Scope& s = runtime->enter(*scope, name, key);
  const void* type = detail::type_tag<P>();
  const bool same = s.output && s.props_type == type && s.props.get() == static_cast<const void*>(props.get());
  if (same && !detail::subtree_changed(s)) {
    runtime->mark_visited(s);
    return *s.output;
  }
  Node out = detail::render_scope(runtime, s, *props, render);
  s.props = std::const_pointer_cast<P>(std::move(props));
  s.props_type = type;
  s.output = std::make_unique<Node>(out);
  return out;
}

namespace detail {
// The scope's next slot as a signal; `make` gives the first value when the slot is new.
template <class T, class Make>
Signal<T> signal_slot(Runtime& runtime, Scope& scope, Make&& make) {
  Slot& slot = runtime.slot(scope, type_tag<Signal<T>>());
  if (!slot.value) {
    auto cell = std::make_shared<Cell<T>>(Cell<T>{{}, make()});
    cell->core.scheduler = runtime.scheduler();
    slot.value = cell;
  }
  Signal<T> s;
  s.cell = std::static_pointer_cast<Cell<T>>(slot.value);
  return s;
}
}  // namespace detail

template <class T>
Signal<T> Cx::state(T init) {
  return detail::signal_slot<T>(*runtime, *scope, [&] { return std::move(init); });
}

template <class T>
Signal<T> Cx::lazy_state(const std::function<T()>& make) {
  return detail::signal_slot<T>(*runtime, *scope, make);
}

template <class T>
std::shared_ptr<T> Cx::ref(T init) {
  detail::Slot& slot = runtime->slot(*scope, detail::type_tag<std::shared_ptr<T>>());
  if (!slot.value) slot.value = std::make_shared<T>(std::move(init));
  return std::static_pointer_cast<T>(slot.value);
}

template <class T>
Memo<T> Cx::memo(const std::function<T()>& compute) {
  detail::Slot& slot = runtime->slot(*scope, detail::type_tag<Memo<T>>());
  if (!slot.value) slot.value = std::make_shared<detail::MemoSlot<T>>();
  auto m = std::static_pointer_cast<detail::MemoSlot<T>>(slot.value);
  if (!m->computed || detail::changed(m->deps)) {
    std::vector<detail::Dep> deps;
    std::optional<T> value;
    {
      detail::TrackScope track(&deps);
      value.emplace(compute());
    }
    m->deps = std::move(deps);
    if (!m->computed) {
      m->out = std::make_shared<detail::Cell<T>>(detail::Cell<T>{{}, std::move(*value)});
      m->computed = true;
    } else if (!(m->out->value == *value)) {
      m->out->value = std::move(*value);
      ++m->out->core.version;
    }
  }
  Memo<T> out;
  out.cell = m->out;
  return out;
}

template <class T>
Task<T> Cx::task() {
  detail::Slot& slot = runtime->slot(*scope, detail::type_tag<Task<T>>());
  if (!slot.value) {
    auto t = std::make_shared<detail::TaskSlot<T>>();
    t->runtime = runtime;
    slot.value = t;
  }
  Task<T> out;
  out.slot = std::static_pointer_cast<detail::TaskSlot<T>>(slot.value);
  return out;
}

template <class T>
void Task<T>::start(std::function<T()> job, std::function<void(std::optional<T>)> done) const {
  auto s = slot.lock();
  if (!s) return;
  const std::uint64_t run = ++s->run;
  s->running = true;
  s->done = std::move(done);
  const Platform& platform = s->runtime->platform();
  std::function<void(std::function<void()>)> post = platform.executor.post;
  std::weak_ptr<detail::TaskSlot<T>> weak = s;
  platform.submit([job = std::move(job), post = std::move(post), weak, run]() mutable {
    auto result = std::make_shared<std::optional<T>>();
    try {
      if (detail::jobs_die) throw std::runtime_error("the worker died");
      result->emplace(job());
    } catch (...) {
      result->reset();
    }
    post([weak, run, result] {
      auto s = weak.lock();
      if (!s || s->run != run) return;
      s->running = false;
      auto done = s->done;
      done(std::move(*result));
    });
  });
}

template <class T>
void Cx::provide(T value) {
  const void* type = detail::type_tag<T>();
  for (detail::ContextEntry& e : scope->contexts) {
    if (e.type != type) continue;
    auto cell = std::static_pointer_cast<detail::Cell<T>>(e.cell);
    if (!(cell->value == value)) {
      cell->value = std::move(value);
      ++cell->core.version;
    }
    return;
  }
  scope->contexts.push_back(
      detail::ContextEntry{type, std::make_shared<detail::Cell<T>>(detail::Cell<T>{{}, std::move(value)})});
}

template <class T>
const T* Cx::use_context() const {
  const void* type = detail::type_tag<T>();
  for (const Scope* s = scope; s != nullptr; s = s->parent) {
    for (const detail::ContextEntry& e : s->contexts) {
      if (e.type != type) continue;
      auto cell = std::static_pointer_cast<detail::Cell<T>>(e.cell);
      detail::track(detail::core_of(cell));
      return &cell->value;
    }
  }
  return nullptr;
}

}  // namespace olvet::ui
