#pragma once
// What the library supports per language: a fixed table of extraction primitives and
// detector families with their support levels, the manifest built from it and the
// completeness score of one language.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/enum_words.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace tarnwick::capability {

enum class PrimitiveSupport : std::uint8_t { Full, Partial, None };
enum class DetectorSupport : std::uint8_t { Active, Degraded, Unavailable };

enum class Primitive : std::uint8_t {
  FunctionDef,
  TypeDef,
  Visibility,
  CallSite,
  ControlFlow,
  ErrorHandling,
  Concurrency,
  StaticDef,
  Safety,
  FieldAccess,
};
inline constexpr std::size_t kPrimitiveCount = 10;

enum class Detector : std::uint8_t {
  State,
  Concurrency,
  Performance,
  Database,
  Security,
  Semantic,
  Resource,
  Idiomatic,
  Logic,
};
inline constexpr std::size_t kDetectorCount = 9;

// Names as the manifest writes them ("full", "function_def", "active", "state", ...).
std::string_view name(PrimitiveSupport level);
std::string_view name(DetectorSupport level);
std::string_view name(Primitive primitive);
std::string_view name(Detector detector);

// Completeness weight of a level: 1.0, 0.5 or 0.0.
float weight(PrimitiveSupport level);
float weight(DetectorSupport level);

struct PrimitiveCapability {
  Primitive primitive;
  PrimitiveSupport support;
  std::string_view note;
};

struct DetectorCapability {
  Detector detector;
  DetectorSupport support;
  std::string_view note;
};

struct LanguageCapability {
  semantic_language::SemanticLanguage language;
  std::string_view display_name;  // "C/C++"
  std::string_view identifier;    // "cpp"
  std::string_view family_tag;    // "lang-cpp"
  std::array<PrimitiveCapability, kPrimitiveCount> primitives;  // every primitive once, in declared order
  std::array<DetectorCapability, kDetectorCount> detectors;     // every detector once, in declared order
};

// The fixed table: Rust, Go, Python, JavaScript, TypeScript, C/C++, Swift.
std::span<const LanguageCapability> capability_table();

struct PrimitiveSupportRow {
  std::string primitive;
  std::string support;
  std::string note;

  friend bool operator==(const PrimitiveSupportRow&, const PrimitiveSupportRow&) = default;
};

struct DetectorSupportRow {
  std::string detector;
  std::string support;
  std::string note;

  friend bool operator==(const DetectorSupportRow&, const DetectorSupportRow&) = default;
};

struct LanguageManifestRow {
  std::vector<PrimitiveSupportRow> primitives;
  std::vector<DetectorSupportRow> detectors;
  std::string identifier;
  std::string display_name;
  std::string family_tag;

  friend bool operator==(const LanguageManifestRow&, const LanguageManifestRow&) = default;
};

// The library version that the manifest reports.
inline constexpr std::string_view kLibraryVersion = "0.4.27";

struct ManifestV1 {
  std::vector<LanguageManifestRow> rows;  // table order
  std::string schema = "1";
  std::string version = std::string(kLibraryVersion);

  friend bool operator==(const ManifestV1&, const ManifestV1&) = default;
};

ManifestV1 manifest_v1();

// 0.6 x the mean primitive weight + 0.4 x the mean detector weight of the language.
float capability_completeness(semantic_language::SemanticLanguage language);

}  // namespace tarnwick::capability

namespace base::enum_words {

template <>
struct EnumWords<tarnwick::capability::PrimitiveSupport> {
  static constexpr std::string_view name = "PrimitiveSupport";
  static constexpr std::array<std::string_view, 3> words = {"full", "partial", "none"};
};
template <>
struct EnumWords<tarnwick::capability::DetectorSupport> {
  static constexpr std::string_view name = "DetectorSupport";
  static constexpr std::array<std::string_view, 3> words = {"active", "degraded", "unavailable"};
};
template <>
struct EnumWords<tarnwick::capability::Primitive> {
  static constexpr std::string_view name = "Primitive";
  static constexpr std::array<std::string_view, tarnwick::capability::kPrimitiveCount> words = {
      "function_def",   "type_def",    "visibility", "call_site", "control_flow",
      "error_handling", "concurrency", "static_def", "safety",    "field_access",
  };
};
template <>
struct EnumWords<tarnwick::capability::Detector> {
  static constexpr std::string_view name = "Detector";
  static constexpr std::array<std::string_view, tarnwick::capability::kDetectorCount> words = {
      "state", "concurrency", "performance", "database", "security", "semantic", "resource", "idiomatic", "logic",
  };
};

}  // namespace base::enum_words
