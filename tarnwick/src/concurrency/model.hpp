#pragma once
// Concurrency sites of a file: async functions, awaits, locks, channels, tasks, threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::concurrency::model {

enum class ConcurrencyKind : std::uint8_t {
  AsyncFunction = 0,
  Await = 1,
  Lock = 2,  // also atomics, actors and wait groups
  Channel = 3,
  TaskSpawn = 4,
  ThreadSpawn = 5,
};

struct ConcurrencySpan {
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;

  friend bool operator==(const ConcurrencySpan&, const ConcurrencySpan&) = default;
};

struct ConcurrencySite {
  ConcurrencyKind kind = ConcurrencyKind::Await;
  std::string primitive;  // "rust.tokio_spawn", "go.channel", ...
  std::optional<std::string> function;
  ConcurrencySpan span;

  friend bool operator==(const ConcurrencySite&, const ConcurrencySite&) = default;
};

struct ConcurrencyExtraction {
  std::vector<ConcurrencySite> sites;  // async functions first, then the walk's sites

  friend bool operator==(const ConcurrencyExtraction&, const ConcurrencyExtraction&) = default;
};

}  // namespace tarnwick::concurrency::model
