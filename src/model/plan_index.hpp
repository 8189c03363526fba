#pragma once
// Per-call lookup tables, working memory and Kahn's order for the plan orderings. An
// ordering runs over the whole issue set on every plan view and next-item query, so its
// tables live in one array each (open addressing, linear probing) instead of a node per
// key, and its memory comes from a block each thread keeps between calls: fresh pages
// cost a page fault each, more than the ordering's own work on them.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace olvet::model::plan_index {

struct ScratchBlock {
  std::unique_ptr<std::byte[]> data;
  std::size_t size = 0;
  bool busy = false;
};

inline ScratchBlock& thread_scratch_block() {
  thread_local ScratchBlock block;
  return block;
}

// The working memory of one call, handed out front to back and given back all at once:
// the thread's block, grown after a call that outgrew it (up to a bound), or only heap
// chunks when a caller up the stack holds the block.
struct Scratch {
  static constexpr std::size_t kMaxKept = std::size_t{64} << 20;

  ScratchBlock* block;
  std::byte* data = nullptr;
  std::size_t size = 0;
  std::size_t used = 0;
  std::size_t overflow = 0;  // bytes asked beyond the block
  std::vector<std::unique_ptr<std::byte[]>> chunks;

  Scratch() : block(thread_scratch_block().busy ? nullptr : &thread_scratch_block()) {
    if (block == nullptr) return;
    block->busy = true;
    data = block->data.get();
    size = block->size;
  }
  ~Scratch() {
    if (block == nullptr) return;
    block->busy = false;
    const std::size_t wanted = size + overflow;
    if (overflow > 0 && wanted <= kMaxKept) {
      block->data = std::make_unique_for_overwrite<std::byte[]>(wanted);
      block->size = wanted;
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  void* allocate(std::size_t bytes, std::size_t align) {
    const std::size_t start = (used + align - 1) & ~(align - 1);
    if (start + bytes <= size) {
      used = start + bytes;
      return data + start;
    }
    overflow += bytes + align;
    chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes + align));
    auto at = reinterpret_cast<std::uintptr_t>(chunks.back().get());
    return reinterpret_cast<void*>((at + align - 1) & ~(std::uintptr_t{align} - 1));
  }
};

// Allocates from a `Scratch`; giving back waits for the end of the call.
template <class T>
struct ScratchAllocator {
  using value_type = T;
  Scratch* scratch;

  explicit ScratchAllocator(Scratch& s) : scratch(&s) {}
  template <class U>
  ScratchAllocator(const ScratchAllocator<U>& other) : scratch(other.scratch) {}  // NOLINT: rebinding
  T* allocate(std::size_t n) { return static_cast<T*>(scratch->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T*, std::size_t) noexcept {}
  friend bool operator==(const ScratchAllocator&, const ScratchAllocator&) = default;
};

template <class T>
using Vector = std::vector<T, ScratchAllocator<T>>;

// A hash of short texts such as issue ids, computed in line.
inline std::uint64_t text_hash(std::string_view text) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  for (std::size_t k = 0; i + k < text.size(); ++k) {
    tail |= std::uint64_t{static_cast<unsigned char>(text[i + k])} << (8 * k);
  }
  h = (h ^ tail) * 0x94d049bb133111ebULL;
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  return h;
}

struct TextHash {
  std::uint64_t operator()(std::string_view text) const { return text_hash(text); }
};

struct PointerHash {
  std::uint64_t operator()(const void* p) const {
    // Allocations share their low bits; mix all of them into the ones the table uses.
    auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }
};

// Key to a 32-bit value. Keys are borrowed: what they view must outlive the table.
template <class Key, class Hash>
struct FlatIndex {
  struct Slot {
    Key key{};
    std::uint32_t tag = 0;  // 0: empty; else the upper hash bits with the lowest set
    std::uint32_t value = 0;
  };
  Vector<Slot> slots;
  std::size_t count = 0;

  FlatIndex(std::size_t expected, Scratch& scratch)
      : slots(std::bit_ceil(std::max<std::size_t>(16, 2 * expected)), ScratchAllocator<Slot>(scratch)) {}

  // The value of the key, inserted as `value` when absent; true when it was inserted.
  // The pointer is valid until the next insertion.
  std::pair<std::uint32_t*, bool> try_emplace(Key key, std::uint32_t value) {
    if (2 * (count + 1) > slots.size()) grow();
    const std::uint64_t h = Hash{}(key);
    const std::uint32_t tag = tag_of(h);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (s.tag == 0) {
        s = Slot{key, tag, value};
        ++count;
        return {&s.value, true};
      }
      if (s.tag == tag && s.key == key) return {&s.value, false};
    }
  }
  void assign(Key key, std::uint32_t value) { *try_emplace(key, value).first = value; }

  const std::uint32_t* find(Key key) const {
    const std::uint64_t h = Hash{}(key);
    const std::uint32_t tag = tag_of(h);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.tag == 0) return nullptr;
      if (s.tag == tag && s.key == key) return &s.value;
    }
  }
  std::uint32_t* find(Key key) { return const_cast<std::uint32_t*>(std::as_const(*this).find(key)); }

 private:
  static std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32) | 1u; }
  void grow() {
    Vector<Slot> old(slots.size() * 2, slots.get_allocator());
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (s.tag == 0) continue;
      std::size_t i = Hash{}(s.key) & mask;
      while (slots[i].tag != 0) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
};

using TextIndex = FlatIndex<std::string_view, TextHash>;
using PointerIndex = FlatIndex<const void*, PointerHash>;

// Kahn's order of positions 0..n-1 with a first-in first-out queue. `for_each_dependency(f,
// edge)` calls `edge(d)` for each dependency position d of f, in order; self edges and
// repeats are dropped. Positions left on a cycle (or behind one) follow in ascending order.
template <class ForEachDependency>
Vector<std::uint32_t> kahn_order(std::size_t n, ForEachDependency&& for_each_dependency, Scratch& scratch) {
  const ScratchAllocator<std::uint32_t> memory(scratch);
  Vector<std::uint32_t> order(memory);
  if (n == 0) return order;
  Vector<std::uint32_t> in_degree(n, 0, memory);
  Vector<std::uint32_t> counted_for(n, UINT32_MAX, memory);  // counted_for[d] == f: edge d -> f recorded
  Vector<std::pair<std::uint32_t, std::uint32_t>> edges(memory);  // (d, f) in recording order
  edges.reserve(2 * n);
  for (std::size_t f = 0; f < n; ++f) {
    const auto f32 = static_cast<std::uint32_t>(f);
    for_each_dependency(f, [&](std::size_t d) {
      if (d == f || counted_for[d] == f32) return;
      counted_for[d] = f32;
      ++in_degree[f];
      edges.emplace_back(static_cast<std::uint32_t>(d), f32);
    });
  }
  // The dependents of each position, in recording order, in one array.
  Vector<std::uint32_t> first(n + 1, 0, memory);
  for (const auto& e : edges) ++first[e.first + 1];
  for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  Vector<std::uint32_t> dependents(edges.size(), memory);
  Vector<std::uint32_t> fill(first.begin(), first.end() - 1, memory);
  for (const auto& e : edges) dependents[fill[e.first]++] = e.second;

  // Each position enters the queue at most once: at the start or when its last edge goes;
  // the queue is therefore the order itself.
  order.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (in_degree[i] == 0) order.push_back(static_cast<std::uint32_t>(i));
  }
  for (std::size_t head = 0; head < order.size(); ++head) {
    const std::uint32_t p = order[head];
    for (std::uint32_t k = first[p]; k < first[p + 1]; ++k) {
      if (--in_degree[dependents[k]] == 0) order.push_back(dependents[k]);
    }
  }
  if (order.size() < n) {
    Vector<char> placed(n, 0, memory);
    for (const std::uint32_t p : order) placed[p] = 1;
    for (std::size_t i = 0; i < n; ++i) {
      if (!placed[i]) order.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return order;
}

// Kahn's order of items 0..n-1 named `name_of(i)` (and "qualifier:name" too, when there
// is a qualifier; the first item of a name keeps it), where `dependencies_of(i)` lists
// the names item i depends on exactly as written. Names that match no item are ignored.
template <class NameOf, class DependenciesOf>
Vector<std::uint32_t> order_by_names(std::size_t n, std::optional<std::string_view> qualifier, const NameOf& name_of,
                                     const DependenciesOf& dependencies_of, Scratch& scratch) {
  TextIndex index(qualifier ? 2 * n : n, scratch);
  for (std::size_t i = 0; i < n; ++i) index.try_emplace(name_of(i), static_cast<std::uint32_t>(i));
  std::vector<std::string> qualified;
  if (qualifier) {
    qualified.reserve(n);  // no reallocation: the index views these texts
    for (std::size_t i = 0; i < n; ++i) {
      std::string& name = qualified.emplace_back(*qualifier);
      name += ':';
      name += name_of(i);
      index.try_emplace(name, static_cast<std::uint32_t>(i));
    }
  }
  return kahn_order(
      n,
      [&](std::size_t f, const auto& edge) {
        for (const auto& dependency : dependencies_of(f)) {
          if (const std::uint32_t* d = index.find(dependency)) edge(*d);
        }
      },
      scratch);
}

}  // namespace olvet::model::plan_index
