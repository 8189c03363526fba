#pragma once
// One result type for the whole tree: a value, or an error carrying a complete,
// human-readable message and a kind that callers branch on (never on the text).
// Every other file pair of base/ has a namespace of its own (base::atomic_file,
// base::regex, ...); these few names are the vocabulary of every signature, so they
// stand in `base` itself as base::Result and base::Status.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// What a failure is, for the callers that act on it; everything else is `other`.
enum class ErrorKind {
  other,
  stale,      // the data changed since it was read: reload and apply again
  conflict,   // a compare-and-set lost to a concurrent change: try again from the new state
  not_found,  // the thing asked for (a repository, a file) is not there
  refused,    // a peer or a rule turned the change down on purpose
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::other;

  friend bool operator==(const Error&, const Error&) = default;
};

inline Error error(std::string message) { return Error{std::move(message)}; }
inline Error error(ErrorKind kind, std::string message) { return Error{std::move(message), kind}; }
// A new text for `cause` (context added, words changed) that keeps what the failure is.
inline Error reworded(const Error& cause, std::string message) { return Error{std::move(message), cause.kind}; }

template <class T>
class [[nodiscard]] Result {
 public:
  static_assert(!std::is_same_v<std::remove_cvref_t<T>, Error>, "Result<Error> is ambiguous");

  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U,
            class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, T> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, Error> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, Result>>>
  Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { assert(!ok()); return std::get<1>(state_); }
  const std::string& message() const { return error().message; }
  // Whether this failed with `kind` (false on success).
  bool failed_with(ErrorKind kind) const { return !ok() && error().kind == kind; }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { assert(failed_); return error_; }
  const std::string& message() const { return error().message; }
  bool failed_with(ErrorKind kind) const { return failed_ && error_.kind == kind; }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace base
