/*
 * Exercises the component runtime through HeadlessRuntime, without a window. A test passes a root
 * render function, copies signals or tasks out of it, changes them from outside, and calls settle
 * so the posted render runs before it compares text, logs or counters. Jobs wait for run_jobs and
 * timers for advance, which makes the order of events repeatable. The tests of page generations
 * send JSON messages straight to dispatch, as the page would.
 */
#include "src/ui/kit/runtime.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "src/ui/kit/headless.hpp"

namespace {

using olvet::ui::Cx;
using olvet::ui::Event;
using olvet::ui::h;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::Signal;
using olvet::ui::txt;
using namespace std::chrono_literals;

// A Signal copy refers to the same stored value, so writes through either handle add up. Several
// writes before settle share one render.
TEST(RuntimeTest, SignalsAreHandlesAndWritesBeforeARenderMakeOne) {
  Signal<int> kept;
  Signal<int> other;
  int rendered = 0;
  HeadlessRuntime rt([&](Cx& cx) {
    ++rendered;
    auto count = cx.state(0);
    // Assigning the handle to an outer variable lets the test write the state after the render
    // function has returned.
    kept = count;
    other = cx.state(0);
    return h("p").text_child(std::to_string(count.get()));
  });
  EXPECT_EQ(rendered, 1);
  EXPECT_TRUE(kept == kept);
  EXPECT_FALSE(kept == other);
  Signal<int> copy = kept;
  EXPECT_TRUE(copy == kept);
  copy.set(1);
  kept.set(2);
  // The update sees the value just set, before any render: 1, then 2, then 2 + 3 = 5.
  kept.update([](int& v) { v += 3; });
  EXPECT_EQ(rendered, 1);  // nothing until the posted render runs
  rt.settle();
  EXPECT_EQ(rendered, 2);
  EXPECT_EQ(rt.tree().inner_text(), "5");
  // The version went up once per write, not once per render: three writes and one extra render
  // give 3.
  EXPECT_EQ(kept.version(), 3u);
  // Equal values are identity, not content.
  EXPECT_FALSE(Signal<int>::make(5) == Signal<int>::make(5));
}

// The memo's version is what readers can compare, and it moves when the computed result differs,
// not when the computation runs.
TEST(RuntimeTest, AMemoPassesOnOnlyAnUnequalValue) {
  Signal<int> n;
  int computed = 0;
  std::vector<std::uint64_t> versions;
  HeadlessRuntime rt([&](Cx& cx) {
    n = cx.state(1);
    auto parity = cx.memo<int>([&] {
      ++computed;
      return n.get() % 2;
    });
    versions.push_back(parity.version());
    return h("p").text_child(std::to_string(parity.get()));
  });
  // From 1 to 3 the parity stays 1, so the version stays 0. From 3 to 4 it becomes 0 and the
  // version becomes 1. With the first render that makes three computations and the versions 0, 0,
  // 1.
  n.set(3);  // odd again: recomputed, not passed on
  rt.settle();
  n.set(4);
  rt.settle();
  EXPECT_EQ(computed, 3);
  EXPECT_EQ(versions, (std::vector<std::uint64_t>{0, 0, 1}));
  EXPECT_EQ(rt.tree().inner_text(), "0");
}

TEST(RuntimeTest, EffectsRunAfterTheCommitAndAgainWhenWhatTheyReadChanged) {
  Signal<int> a;
  Signal<int> b;
  std::vector<std::string> log;
  HeadlessRuntime rt([&](Cx& cx) {
    a = cx.state(0);
    b = cx.state(0);
    log.push_back("render");
    // The effect reads a and not b, and that read alone decides when it runs again.
    cx.effect([&] { log.push_back("effect a=" + std::to_string(a.get())); });
    return h("div");
  });
  // Writing b still renders the component that owns it, though nothing reads b. That is the second
  // "render" in the log, with no effect line after it.
  b.set(1);  // not read by the effect
  rt.settle();
  a.set(7);
  rt.settle();
  // An effect line comes after its render line, since the effect waits for the commit.
  EXPECT_EQ(log, (std::vector<std::string>{"render", "effect a=0", "render", "render", "effect a=7"}));
}

TEST(RuntimeTest, ASlotAfterAConditionalScopedChildKeepsItsState) {
  Signal<bool> show;
  Signal<int> after;
  HeadlessRuntime rt([&](Cx& cx) {
    show = cx.state(true);
    Node out = h("div");
    if (show.get()) {
      // The child sits in its own named scope, so leaving it out must not shift the state slots
      // declared after it.
      out.child(cx.scope_of("extra", "", [](Cx& inner) {
        auto own = inner.state(std::string("inner"));
        return h("span").text_child(own.get());
      }));
    }
    // The 42 counts for the first render alone; later renders get the stored value. If the slot
    // were lost when the child goes, the text would fall back to 42 instead of staying 43.
    after = cx.state(42);
    out.child(h("b").text_child(std::to_string(after.get())));
    return out;
  });
  EXPECT_EQ(rt.tree().inner_text(), "inner42");
  after.set(43);
  rt.settle();
  show.set(false);
  rt.settle();
  EXPECT_EQ(rt.tree().inner_text(), "43");
  show.set(true);
  rt.settle();
  // The returning child shows its text again beside the 43 written earlier.
  EXPECT_EQ(rt.tree().inner_text(), "inner43");
}

struct KeyProps {
  std::string label;
  // Equality on props is what lets the runtime compare old and new ones and skip a render.
  friend bool operator==(const KeyProps&, const KeyProps&) = default;
};

Node counter(Cx& cx, const KeyProps& props) {
  auto clicks = cx.state(0);
  // The handler runs after this function has returned, so it captures the signal handle by value;
  // a reference to the local would dangle.
  return h("button").text_child(props.label + ":" + std::to_string(clicks.get())).on("click", [clicks](const Event&) {
    clicks.update([](int& v) { ++v; });
  });
}

TEST(RuntimeTest, AnotherKeyRemountsWithFreshStateAndUnmountRunsCleanups) {
  Signal<std::string> key;
  int cleaned = 0;
  HeadlessRuntime rt([&](Cx& cx) {
    key = cx.state(std::string("a"));
    // The signal's value is the scope's key, so writing "b" replaces the scope and the Counter
    // inside it, even though the counter's own key and props stay the same.
    return cx.scope_of("holder", key.get(), [&](Cx& inner) {
      // The function returned from the mount callback is the cleanup, run when the scope is
      // unmounted.
      inner.on_mount([&] { return [&] { ++cleaned; }; });
      return inner.component("Counter", "", KeyProps{"n"}, &counter);
    });
  });
  rt.fire(*rt.find_text("n:0"), "click");
  // The lookup finds "n:1" without a settle in between, so fire has already brought the tree up to
  // date.
  rt.fire(*rt.find_text("n:1"), "click");
  EXPECT_EQ(rt.tree().inner_text(), "n:2");
  key.set("b");
  rt.settle();
  EXPECT_EQ(rt.tree().inner_text(), "n:0");
  // The runtime is still alive here, so the single cleanup comes from the key change and not from
  // the final teardown.
  EXPECT_EQ(cleaned, 1);
}

// A global, because leaf is passed as a plain function and cannot capture a local counter.
int g_leaf_renders = 0;

Node leaf(Cx&, const KeyProps& props) {
  ++g_leaf_renders;
  return h("i").text_child(props.label);
}

TEST(RuntimeTest, AComponentWithEqualPropsAndNothingChangedIsNotRenderedAgain) {
  // Reset so that a repeated run of the test in one process starts from zero.
  g_leaf_renders = 0;
  Signal<int> unrelated;
  Signal<std::string> label;
  HeadlessRuntime rt([&](Cx& cx) {
    unrelated = cx.state(0);
    label = cx.state(std::string("x"));
    return h("div").text_child(std::to_string(unrelated.get())).child(cx.component("Leaf", "", KeyProps{label.get()}, &leaf));
  });
  unrelated.set(1);
  rt.settle();
  // The parent rendered twice, but the leaf's props stayed "x", so its earlier output is reused
  // and the text is "1x".
  EXPECT_EQ(g_leaf_renders, 1);
  EXPECT_EQ(rt.tree().inner_text(), "1x");
  label.set("y");
  rt.settle();
  EXPECT_EQ(g_leaf_renders, 2);
  EXPECT_EQ(rt.tree().inner_text(), "1y");
}

struct Theme {
  std::string name;
  friend bool operator==(const Theme&, const Theme&) = default;
};

Node themed(Cx& cx, const KeyProps&) {
  // The pointer is null when no ancestor provides a Theme, which the text shows as "none".
  const Theme* theme = cx.use_context<Theme>();
  return h("i").text_child(theme == nullptr ? "none" : theme->name);
}

TEST(RuntimeTest, ContextReachesDescendantsAndAChangedValueRendersThemAgain) {
  Signal<std::string> name;
  HeadlessRuntime rt([&](Cx& cx) {
    name = cx.state(std::string("light"));
    // Placed outside the provider's scope, this component shows that a provided value goes down to
    // descendants and not across to siblings.
    Node out = h("div").child(cx.component("Before", "", KeyProps{}, &themed));
    out.child(cx.scope_of("provider", "", [&](Cx& inner) {
      inner.provide(Theme{name.get()});
      // The props are equal in both renders, so it is the changed context that must make this
      // component render again; otherwise "light" would remain.
      return inner.component("Inside", "", KeyProps{}, &themed);
    }));
    return out;
  });
  EXPECT_EQ(rt.tree().inner_text(), "nonelight");
  name.set("dark");
  rt.settle();
  EXPECT_EQ(rt.tree().inner_text(), "nonedark");
}

TEST(RuntimeTest, AThrowingJobDidNotFinishAndAnUnmountedTaskNeverContinues) {
  Signal<bool> mounted;
  std::vector<std::string> outcomes;
  bool job_ran = false;
  HeadlessRuntime rt([&](Cx& cx) {
    mounted = cx.state(true);
    if (!mounted.get()) return h("div");
    return cx.scope_of("worker", "", [&](Cx& inner) {
      auto failing = inner.task<int>();
      auto slow = inner.task<int>();
      // The callback runs after the render function has returned, so the two task handles are
      // copied while the test's own variables are taken by reference.
      inner.on_mount([&, failing, slow] {
        failing.start([]() -> int { throw std::runtime_error("boom"); },
                      [&](std::optional<int> v) { outcomes.push_back(v ? "value" : "did not finish"); });
        slow.start([&] {
          job_ran = true;
          return 1;
        }, [&](std::optional<int>) { outcomes.push_back("slow continued"); });
        // An empty function means there is no cleanup to run.
        return std::function<void()>();
      });
      return h("div");
    });
  });
  // Both jobs are queued and neither has run, which lets the unmount below come before them.
  ASSERT_EQ(rt.pending_jobs(), 2u);
  mounted.set(false);
  rt.settle();
  rt.run_jobs();
  EXPECT_TRUE(job_ran);  // the job itself ran to its end
  EXPECT_TRUE(outcomes.empty());

  // Mounted, the throwing job reports that it did not finish; a restart drops the first run.
  mounted.set(true);
  rt.settle();
  rt.run_jobs();
  // Two entries and not four: the jobs of the first mount left nothing, and the second mount's
  // tasks report in the order they were started.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"did not finish", "slow continued"}));
}

TEST(RuntimeTest, ARestartedTaskContinuesOnlyItsLastRun) {
  std::vector<int> got;
  olvet::ui::Task<int> task;
  HeadlessRuntime rt([&](Cx& cx) {
    task = cx.task<int>();
    return h("div");
  });
  // Both jobs are started before either runs. The second start supersedes the first, so the result
  // 1 is dropped and just 2 arrives.
  task.start([] { return 1; }, [&](std::optional<int> v) { got.push_back(*v); });
  task.start([] { return 2; }, [&](std::optional<int> v) { got.push_back(*v); });
  EXPECT_TRUE(task.running());
  rt.run_jobs();
  EXPECT_EQ(got, (std::vector<int>{2}));
  EXPECT_FALSE(task.running());
}

TEST(RuntimeTest, TimersRunOnTheManualClockAndEndWithTheirScope) {
  Signal<bool> mounted;
  std::vector<std::string> log;
  HeadlessRuntime rt([&](Cx& cx) {
    mounted = cx.state(true);
    if (!mounted.get()) return h("div");
    return cx.scope_of("ticking", "", [&](Cx& inner) {
      inner.timeout(250ms, [&] { log.push_back("once"); });
      inner.interval(100ms, [&] { log.push_back("tick"); });
      return h("div");
    });
  });
  rt.advance(99ms);
  EXPECT_TRUE(log.empty());
  // The clock now stands at 300 ms: ticks at 100 and 200, the timeout at 250, a tick at 300.
  // Timers passed in one step run in order of their due time.
  rt.advance(201ms);
  EXPECT_EQ(log, (std::vector<std::string>{"tick", "tick", "once", "tick"}));
  mounted.set(false);
  rt.settle();
  rt.advance(1000ms);
  // Another second would have added ten ticks had the interval outlived its scope.
  EXPECT_EQ(log.size(), 4u);
}

// The page says which generation it shows on the channel its events travel: a click it
// posted before that word runs the handler of the render it showed, however many renders
// the native side made meanwhile; after the word, only that render and later ones answer.
TEST(RuntimeTest, AClickRunsTheHandlerOfTheRenderThePageShowedUntilThePageSaysItShowsANewerOne) {
  Signal<int> n;
  std::vector<int> clicked;
  HeadlessRuntime rt([&](Cx& cx) {
    n = cx.state(0);
    // Captured by value, this number tells which render a handler belongs to.
    const int seen = n.get();
    return h("button").on("click", [&, seen](const Event&) { clicked.push_back(seen); });
  });
  // "g" is the generation and "h" the handler's number; the button's single handler is 0.
  const auto message = [&](std::uint64_t g) { return "{\"g\":" + std::to_string(g) + ",\"h\":0,\"t\":\"click\"}"; };
  const auto notice = [&](std::uint64_t g) { return "{\"applied\":" + std::to_string(g) + "}"; };
  const std::uint64_t shown = rt.runtime().generation();
  EXPECT_TRUE(rt.runtime().dispatch(notice(shown)));
  // The renders take the generations shown + 1 to shown + 4, and their handlers hold 1 to 4.
  for (int i = 1; i <= 4; ++i) {
    n.set(i);
    rt.settle();
  }
  // Four renders on, the page has said nothing newer: its click is still the user's.
  EXPECT_TRUE(rt.runtime().dispatch(message(shown)));
  EXPECT_TRUE(rt.runtime().dispatch(message(shown + 2)));
  // The page shows a later one: every message after that word comes from it or later.
  EXPECT_TRUE(rt.runtime().dispatch(notice(shown + 3)));
  // Refused although it was accepted a moment ago: the notice for shown + 3 retired the older
  // generations.
  EXPECT_FALSE(rt.runtime().dispatch(message(shown)));
  EXPECT_FALSE(rt.runtime().dispatch(message(shown + 2)));
  EXPECT_TRUE(rt.runtime().dispatch(message(shown + 3)));
  EXPECT_TRUE(rt.runtime().dispatch(message(shown + 4)));
  // An older word changes nothing.
  EXPECT_TRUE(rt.runtime().dispatch(notice(shown + 1)));
  EXPECT_TRUE(rt.runtime().dispatch(message(shown + 3)));
  // Accepted clicks in order: shown gives 0, then + 2 gives 2, + 3 gives 3, + 4 gives 4, and + 3
  // again gives 3. The two refused ones add nothing.
  EXPECT_EQ(clicked, (std::vector<int>{0, 2, 3, 4, 3}));
}

// A page that stops answering does not hold every render: past a bound the renders it never
// said it showed go, but the one it said it shows stays.
TEST(RuntimeTest, AStuckPageKeepsTheRenderItShowsAndABoundOfNewerOnes) {
  Signal<int> n;
  std::vector<int> clicked;
  HeadlessRuntime rt([&](Cx& cx) {
    n = cx.state(0);
    const int seen = n.get();
    return h("button").on("click", [&, seen](const Event&) { clicked.push_back(seen); });
  });
  const std::uint64_t shown = rt.runtime().generation();
  rt.runtime().page_applied(shown);
  // Forty renders without a new word from the page go well past the bound of 16 checked below.
  for (int i = 1; i <= 40; ++i) {
    n.set(i);
    rt.settle();
  }
  EXPECT_LE(rt.runtime().shown().size(), 16u);
  // The generation the page confirmed stays at the front, although it is the oldest.
  EXPECT_EQ(rt.runtime().shown().front().number, shown);
  EXPECT_TRUE(rt.runtime().dispatch("{\"g\":" + std::to_string(shown) + ",\"h\":0,\"t\":\"click\"}"));
  // Generation shown + 5 was never confirmed and is too old to be among the newest, while shown +
  // 39 is next to last and still answers with 39.
  EXPECT_FALSE(rt.runtime().dispatch("{\"g\":" + std::to_string(shown + 5) + ",\"h\":0,\"t\":\"click\"}"));
  EXPECT_TRUE(rt.runtime().dispatch("{\"g\":" + std::to_string(shown + 39) + ",\"h\":0,\"t\":\"click\"}"));
  EXPECT_EQ(clicked, (std::vector<int>{0, 39}));
}

TEST(RuntimeTest, EventsBubbleUntilStoppedAndNotFromDisabledControls) {
  std::vector<std::string> log;
  HeadlessRuntime rt([&](Cx&) {
    // The label is copied into the handler, because the handler runs long after note has returned.
    const auto note = [&](std::string what) { return [&, what](const Event& e) { log.push_back(what + ":" + e.type); }; };
    return h("header")
        .on("mousedown", note("bar"))
        .child(h("div").cls("zoom").stop("mousedown").child(h("button").cls("plus").on("mousedown", note("plus"))))
        .child(h("span").cls("title"))
        .child(h("button").cls("off").flag("disabled", true).on("click", note("off")))
        .child(h("i").cls("hover").on("mouseenter", note("i")))
        .on("mouseenter", note("bar"));
  });
  rt.fire(*rt.find_class("plus"), "mousedown");
  rt.fire(*rt.find_class("title"), "mousedown");
  rt.fire(*rt.find_class("off"), "click");
  // The header listens for mouseenter too, yet "i" alone is logged: this event does not bubble.
  rt.fire(*rt.find_class("hover"), "mouseenter", Event{"", "", false, ""});
  // The press on "plus" stops at the zoom box, the one on the title reaches the bar, and the
  // disabled button logs nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"plus:mousedown", "bar:mousedown", "i:mouseenter"}));
}

}  // namespace
