/*
 * Keeps the store reconciled while the component lives. Each round waits on a timer, looks whether
 * the window is shown, runs one reconcile tick through the task slot and asks for the next round
 * from the task's completion. As a round is scheduled only when the one before it has ended, ticks
 * of one loop do not overlap. The timer and task callbacks hold the shared Loop weakly, and the
 * chain ends at the first one that finds it gone.
 */
#include "src/ui/app/app_runtime.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "src/model/reconciler.hpp"

namespace olvet::ui::app::app_runtime {

namespace fs = std::filesystem;

void setup_store_sync(Cx& cx, const fs::path& root, std::chrono::milliseconds period) {
  struct Loop {
    model::reconciler::ReconcilerState state;
    std::optional<model::reconciler::ReconcileOutcome> said;  // the last failure or conflict said
    std::function<void()> next;
  };
  const auto loop = cx.ref<Loop>({});
  const auto task = cx.task<std::pair<model::reconciler::ReconcileOutcome, std::uint32_t>>();
  const Timers timers = cx.timers();
  const Window window = cx.window();
  // Built once: a later call that finds `next` set leaves the running loop with its first root and
  // period.
  if (!loop->next) {
    const model::reconciler::LoopSettings settings{period, period, kStoreSyncMaxWait, 5};
    // The closure is stored inside the Loop it uses, so a shared pointer here would be a cycle
    // that never frees it.
    std::weak_ptr<Loop> weak = loop;
    loop->next = [weak, task, timers, window, root, settings] {
      auto l = weak.lock();
      if (!l) return;
      const std::chrono::milliseconds wait = model::reconciler::next_sleep(settings, l->state.consecutive_failures);
      timers.after(wait, [weak, task, window, root, settings] {
        auto l = weak.lock();
        if (!l) return;
        // A minimised window syncs nothing; it looks again a period later.
        if (window.shown && !window.shown()) {
          l->next();
          return;
        }
        // The job works on its own copy of the state and hands back the failure count, so the Loop
        // is written only in the completion.
        task.start(
            [root, state = l->state]() mutable {
              model::reconciler::ReconcileOutcome outcome = model::reconciler::reconcile_tick(root, state);
              return std::make_pair(std::move(outcome), state.consecutive_failures);
            },
            [weak, settings](std::optional<std::pair<model::reconciler::ReconcileOutcome, std::uint32_t>> done) {
              auto l = weak.lock();
              if (!l) return;
              if (done) {
                l->state.consecutive_failures = done->second;
                const auto line = model::reconciler::detail::report_line(done->first, done->second,
                                                                         settings.escalate_after);
                // Nothing to report forgets the last outcome said, so the same failure can be
                // printed again if it returns.
                if (!line) {
                  l->said.reset();
                } else if (l->said != done->first && (done->second == settings.escalate_after ||
                                                      std::holds_alternative<model::reconciler::ReconcileOutcome::Conflict>(
                                                          done->first.value))) {
                  // Once per lasting failure, once per set of conflicting records.
                  std::fwrite(line->data(), 1, line->size(), stderr);
                  l->said = done->first;
                }
              }
              l->next();
            });
      });
    };
  }
  cx.on_mount([loop] {
    loop->next();
    return std::function<void()>();
  });
}

}  // namespace olvet::ui::app::app_runtime
