#pragma once
// Jobs of the dashboard that may run several at once (ownership actions, identity
// choices): each runs on the blocking pool of the signal's runtime and continues on the
// UI thread with its value, or with the reason it threw, unless its component has gone
// meanwhile (the `alive` token expired). A Task slot runs one job at a time; these do not.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::background {

template <class T>
struct JobEnd {
  std::optional<T> value;
  std::string failure;  // why the job threw, when it has no value
};

// Runs `job` on the pool of the runtime that made `anchor`; without a runtime (a signal
// made outside one) the job runs at once on this thread.
template <class T, class S>
void run_job(const Signal<S>& anchor, std::weak_ptr<void> alive, std::function<T()> job,
             std::function<void(JobEnd<T>)> done) {
  auto attempt = [job = std::move(job)]() {
    JobEnd<T> end;
    try {
      if (ui::detail::jobs_die) throw std::runtime_error("the worker died");
      end.value.emplace(job());
    } catch (const std::exception& e) {
      end.failure = e.what();
    } catch (...) {
      end.failure = "unknown failure";
    }
    return end;
  };
  Runtime* runtime = owner_runtime(anchor);
  if (runtime == nullptr || !runtime->platform().submit || !runtime->platform().executor.post) {
    done(attempt());
    return;
  }
  auto post = runtime->platform().executor.post;
  runtime->platform().submit([attempt = std::move(attempt), post, alive = std::move(alive),
                              done = std::move(done)]() mutable {
    auto end = std::make_shared<JobEnd<T>>(attempt());
    post([alive, done = std::move(done), end] {
      if (alive.expired()) return;
      done(std::move(*end));
    });
  });
}

}  // namespace olvet::ui::app::background
