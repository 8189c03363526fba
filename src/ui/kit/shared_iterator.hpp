/*
 * Lets a loop or algorithm see plain const T& records while the vector underneath holds shared
 * pointers to them. shared_each builds such a vector, and SharedIterator wraps its const_iterator,
 * forwarding each movement and comparison and adding one more dereference on access.
 */
#pragma once
// A vector of shared, never-changed records read as a vector of the records themselves.
// Used by the lists that share each record between their copies.

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace olvet::ui {

// Changes to the vector invalidate this iterator as they do the wrapped one, but a record reached
// through it lives on while some shared pointer holds it.
template <class T>
class SharedIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = const T&;
  using Inner = typename std::vector<std::shared_ptr<const T>>::const_iterator;

  SharedIterator() = default;
  explicit SharedIterator(Inner at) : at_(at) {}
  // The first star yields the shared pointer, the second the record, so the vector must hold no
  // null entries.
  reference operator*() const { return **at_; }
  pointer operator->() const { return at_->get(); }
  reference operator[](difference_type n) const { return *at_[n]; }
  SharedIterator& operator++() { return ++at_, *this; }
  SharedIterator operator++(int) { return SharedIterator(at_++); }
  SharedIterator& operator--() { return --at_, *this; }
  SharedIterator operator--(int) { return SharedIterator(at_--); }
  SharedIterator& operator+=(difference_type n) { return at_ += n, *this; }
  SharedIterator& operator-=(difference_type n) { return at_ -= n, *this; }
  // The iterator comes in by value, so += moves a copy and the caller's stays put.
  friend SharedIterator operator+(SharedIterator i, difference_type n) { return i += n; }
  friend SharedIterator operator+(difference_type n, SharedIterator i) { return i += n; }
  friend SharedIterator operator-(SharedIterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(const SharedIterator& a, const SharedIterator& b) { return a.at_ - b.at_; }
  friend bool operator==(const SharedIterator& a, const SharedIterator& b) { return a.at_ == b.at_; }
  friend auto operator<=>(const SharedIterator& a, const SharedIterator& b) { return a.at_ <=> b.at_; }

 private:
  Inner at_;
};

// Each record moved into a shared one.
template <class T>
std::vector<std::shared_ptr<const T>> shared_each(std::vector<T> items) {
  std::vector<std::shared_ptr<const T>> out;
  out.reserve(items.size());
  // Order is kept, and items is this function's own copy, so emptying its records leaves a
  // caller's vector untouched unless it was moved in.
  for (T& item : items) out.push_back(std::make_shared<const T>(std::move(item)));
  return out;
}

}  // namespace olvet::ui
