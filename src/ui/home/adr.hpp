#pragma once
// The decision list: the project's decisions as rows with a search, a status and a label
// filter, pages of 40 rows and a footer; a row click hands its inspector record on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/home/inspector.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::adr {

using inspector::V3Inspector;
using ui::Callback;
using ui::Cx;
using ui::Node;

inline constexpr std::uint64_t kAdrPageSize = 40;

struct V3AdrRow {
  std::string id;
  std::string title;  // cleaned of an "ADR-N: " or "ADR N: " prefix
  std::string_view status_label;
  std::string_view status_key;
  std::string recorded_date;
  std::vector<std::string> tags;
  std::string decision;
  std::string problem;
  std::string scope;
  std::string rule;
  std::string consequences;
  std::string alternatives_rejected;
  std::string operational_impact;
  std::vector<std::string> related_issues;
  std::vector<std::string> related_files;

  // The inspector record with the decision body; the tags stay behind.
  V3Inspector target() const;

  friend bool operator==(const V3AdrRow&, const V3AdrRow&) = default;
};

std::vector<V3AdrRow> build_adr_rows(const std::vector<model::model_types::Decision>& decisions);

// The trimmed, non-empty tags of all rows, each once, in byte order.
std::vector<std::string> adr_label_options(const std::vector<V3AdrRow>& rows);

// Rows of the status ("all" for every one), the label (ASCII case folded) and the search
// text (ASCII case folded, over the joined texts or a tag), in input order.
std::vector<const V3AdrRow*> filter_adr_rows(const std::vector<V3AdrRow>& rows, std::string_view status,
                                             const std::optional<std::string>& label, std::string_view query);

struct AdrViewProps {
  std::vector<V3AdrRow> rows;
  Callback<V3Inspector> on_open;

  friend bool operator==(const AdrViewProps&, const AdrViewProps&) = default;
};

Node AdrView(Cx& cx, const AdrViewProps& props);

}  // namespace olvet::ui::home::adr
