#pragma once
// A broadcast channel of fixed capacity: every receiver gets its own copy of each value
// sent after it subscribed. The channel keeps the last `capacity` values in a ring and
// each receiver a cursor into it; a receiver that fell further behind than the ring
// learns how many values it missed and goes on from the oldest value still kept.
// Sending never blocks and having no receivers is not an error.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <variant>

namespace base::broadcast {

// The receiver fell behind: `missed` values are gone for it.
struct Lagged {
  std::uint64_t missed = 0;
};
// Nothing new yet.
struct Empty {};

template <class T>
using Received = std::variant<T, Lagged, Empty>;

template <class T>
class Channel {
  struct State {
    explicit State(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<T> ring;
    std::uint64_t next_sequence = 0;  // of the next value sent
    std::size_t capacity;
  };

 public:
  class Receiver {
   public:
    // The next value, a lag notice, or Empty, without waiting.
    Received<T> try_recv() {
      std::lock_guard lock(state_->mutex);
      return take();
    }
    // As try_recv, waiting up to `timeout` for a value.
    Received<T> recv_for(std::chrono::milliseconds timeout) {
      std::unique_lock lock(state_->mutex);
      state_->arrived.wait_for(lock, timeout, [&] { return cursor_ < state_->next_sequence; });
      return take();
    }

   private:
    friend class Channel;
    Receiver(std::shared_ptr<State> state, std::uint64_t cursor) : state_(std::move(state)), cursor_(cursor) {}

    Received<T> take() {
      const std::uint64_t oldest = state_->next_sequence - state_->ring.size();
      if (cursor_ < oldest) {
        const std::uint64_t missed = oldest - cursor_;
        cursor_ = oldest;
        return Lagged{missed};
      }
      if (cursor_ == state_->next_sequence) return Empty{};
      return state_->ring[static_cast<std::size_t>(cursor_++ - oldest)];
    }

    std::shared_ptr<State> state_;
    std::uint64_t cursor_;
  };

  explicit Channel(std::size_t capacity) : state_(std::make_shared<State>(capacity == 0 ? 1 : capacity)) {}

  void send(T value) {
    {
      std::lock_guard lock(state_->mutex);
      state_->ring.push_back(std::move(value));
      if (state_->ring.size() > state_->capacity) state_->ring.pop_front();
      ++state_->next_sequence;
    }
    state_->arrived.notify_all();
  }

  // A receiver of the values sent from now on.
  Receiver subscribe() const {
    std::lock_guard lock(state_->mutex);
    return Receiver(state_, state_->next_sequence);
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace base::broadcast
