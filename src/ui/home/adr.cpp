/*
 * Makes list rows from decision records and draws them as a searchable, filtered and paged list.
 * AdrView works out everything anew at each render: the label chips and the passing rows from its
 * props and four signals, then the slice of those rows that the current page covers.
 * filter_adr_rows returns pointers into the props' rows, so these serve only within the render,
 * and click handlers take copies instead. Each change of a filter or the search text also sets the
 * page back to 0.
 */
#include "src/ui/home/adr.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/ui/kit/node.hpp"

namespace olvet::ui::home::adr {

namespace {

using model::model_types::Decision;

std::string clean_title(const std::string& title) {
  const std::size_t sep = title.find(": ");
  // The separator has to come after the four-character head, so "ADR: x" stays whole. In "ADR-12:
  // Use SQLite" it stands at 6 and the title starts at 8.
  if (sep == std::string::npos || sep < 4) return title;
  const std::string_view head = std::string_view(title).substr(0, 4);
  if (head != "ADR-" && head != "ADR ") return title;
  return base::unicode::trim(std::string_view(title).substr(sep + 2));
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// The first of each pair is compared with a row's status key, apart from "all", which
// filter_adr_rows takes as no filter. "accepted" is also AdrView's first choice and what its
// footer counts, so these spellings must change together.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kStatusChips = {{
    {"accepted", "Accepted"},
    {"superseded", "Superseded"},
    {"all", "All"},
}};

}  // namespace

V3Inspector V3AdrRow::target() const {
  V3Inspector out;
  out.id = id;
  out.title = title;
  out.status_label = std::string(status_label);
  out.status_key = std::string(status_key);
  out.recorded_date = recorded_date;
  // The fields are filled by position. Most are strings, so two in the wrong order would still
  // compile and land in each other's place.
  out.body.value = inspector::V3InspectorBody::Decision{decision,     problem,
                                                        scope,        rule,
                                                        consequences, alternatives_rejected,
                                                        operational_impact, related_issues,
                                                        related_files};
  return out;
}

std::vector<V3AdrRow> build_adr_rows(const std::vector<Decision>& decisions) {
  std::vector<V3AdrRow> rows;
  rows.reserve(decisions.size());
  for (const Decision& d : decisions) {
    // Filled by position, in the member order of V3AdrRow. The status label and key are views, so
    // the text behind them must outlive the rows.
    rows.push_back(V3AdrRow{d.id,
                            clean_title(d.title),
                            model::model_types::decision_status_label(d.status),
                            model::model_types::decision_status_word(d.status),
                            inspector::date_part(d.recorded_at),
                            d.tags,
                            d.decision,
                            d.problem,
                            d.scope,
                            d.rule,
                            d.consequences,
                            d.alternatives_rejected,
                            d.operational_impact,
                            d.related_issues,
                            d.related_files});
  }
  return rows;
}

std::vector<std::string> adr_label_options(const std::vector<V3AdrRow>& rows) {
  std::vector<std::string> out;
  for (const V3AdrRow& row : rows) {
    for (const std::string& tag : row.tags) {
      std::string trimmed = base::unicode::trim(tag);
      if (!trimmed.empty()) out.push_back(std::move(trimmed));
    }
  }
  // std::unique drops only neighbours that are equal, so the sort has to come first. Tags that
  // differ in case stay separate options.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<const V3AdrRow*> filter_adr_rows(const std::vector<V3AdrRow>& rows, std::string_view status,
                                             const std::optional<std::string>& label, std::string_view query) {
  // No label and a blank label both end as an empty view, which turns the label test off.
  const std::string_view wanted_label = label ? base::unicode::trim_view(*label) : std::string_view();
  const std::string needle = base::unicode::ascii_lower(base::unicode::trim_view(query));
  std::vector<const V3AdrRow*> out;
  std::string joined;
  for (const V3AdrRow& row : rows) {
    if (status != "all" && status != row.status_key) continue;
    if (!wanted_label.empty() &&
        std::none_of(row.tags.begin(), row.tags.end(),
                     [&](const std::string& tag) { return base::unicode::ascii_iequals(tag, wanted_label); })) {
      continue;
    }
    if (!needle.empty()) {
      // The texts are joined with spaces and searched as one, so a query may run across fields:
      // "adr-7 cache" finds id "ADR-7" with title "Cache". Tags are tested one by one below, so a
      // query can't span two tags. `joined` lives outside the loop to reuse its memory.
      joined = row.id;
      for (std::string_view part : {std::string_view(row.title), row.status_label, std::string_view(row.recorded_date),
                                    std::string_view(row.decision), std::string_view(row.problem),
                                    std::string_view(row.scope), std::string_view(row.rule),
                                    std::string_view(row.consequences), std::string_view(row.alternatives_rejected),
                                    std::string_view(row.operational_impact)}) {
        joined += ' ';
        joined += part;
      }
      if (!contains(base::unicode::ascii_lower(joined), needle) &&
          std::none_of(row.tags.begin(), row.tags.end(), [&](const std::string& tag) {
            return contains(base::unicode::ascii_lower(tag), needle);
          })) {
        continue;
      }
    }
    out.push_back(&row);
  }
  return out;
}

Node AdrView(Cx& cx, const AdrViewProps& props) {
  const Signal<std::string> status_filter = cx.state<std::string>("accepted");
  const Signal<std::optional<std::string>> label_filter = cx.state<std::optional<std::string>>(std::nullopt);
  const Signal<std::string> query = cx.state<std::string>(std::string());
  const Signal<std::uint64_t> page = cx.state<std::uint64_t>(0);

  const std::string& status = status_filter.get();
  const std::optional<std::string>& label = label_filter.get();
  const std::vector<std::string> options = adr_label_options(props.rows);
  const std::vector<const V3AdrRow*> passed = filter_adr_rows(props.rows, status, label, query.get());
  // Counted over all rows, whatever the filters, so the footer's number stays put while the user
  // narrows the list.
  const auto accepted = static_cast<std::uint64_t>(
      std::count_if(props.rows.begin(), props.rows.end(), [](const V3AdrRow& r) { return r.status_key == "accepted"; }));

  const std::uint64_t n = passed.size();
  // Rounds up: 81 rows give 120 / 40 = 3 pages, and 0 rows give 0.
  const std::uint64_t pages = (n + kAdrPageSize - 1) / kAdrPageSize;
  // The stored page can lie past the end when the rows shrink, so it is clamped here. With 45 rows
  // and stored page 2, page 1 is shown, rows 41-45. The test for no rows comes first because
  // `pages - 1` would wrap around on an unsigned 0.
  const std::uint64_t shown = n == 0 ? 0 : std::min(page.get(), pages - 1);
  const std::uint64_t first = shown * kAdrPageSize;
  const std::uint64_t last = std::min(n, first + kAdrPageSize);
  const std::string range = n == 0 ? std::string("showing 0")
                                   : "showing " + std::to_string(first + 1) + "-" + std::to_string(last) + " of " +
                                         std::to_string(n);

  // The click handler outlives this render, so it copies `page` and `choose` although the helper
  // itself captures by reference.
  auto chip = [&](std::string text, bool on, std::function<void()> choose) {
    return h("span").cls(on ? "fchip on" : "fchip").text_child(std::move(text)).on("click", [page, choose](const Event&) {
      page.set(0);
      choose();
    });
  };
  Node status_group = h("div").cls("fgroup").child(h("span").cls("gl").text_child("Status"));
  for (const auto& [value, text] : kStatusChips) {
    status_group.child(chip(std::string(text), status == value,
                            [status_filter, value = std::string(value)] { status_filter.set(value); }));
  }
  Node label_chips = h("div").cls("idchips adr-labelchips").child(chip("All", !label, [label_filter] {
    label_filter.set(std::nullopt);
  }));
  for (const std::string& option : options) {
    // The option text can serve as the key because adr_label_options returns each one once.
    label_chips.child(chip(option, label && *label == option, [label_filter, option] { label_filter.set(option); }).key(option));
  }

  Node list = h("div").cls("ilist");
  if (n == 0) {
    list.child(h("div").cls("ilist-empty").text_child("No decisions match."));
  } else {
    for (std::uint64_t i = first; i < last; ++i) {
      const V3AdrRow& row = *passed[i];
      // The inspector record is made now and stored in the handler, since `row` points into props
      // that may be gone by the time of the click.
      list.child(h("div")
                     .cls("arow")
                     .key(row.id)
                     .on("click", [open = props.on_open, record = row.target()](const Event&) { open(record); })
                     .child(h("div")
                                .cls("aid")
                                .child(h("div").cls("ad").text_child(row.id))
                                .child(h("div").cls("aa").text_child(row.recorded_date)))
                     .child(h("div").cls("am").text_child(row.title))
                     .child(h("span").cls("astatus " + std::string(row.status_key)).text_child(std::string(row.status_label))));
    }
  }

  Node foot = h("div").cls("bfoot issuepager").child(h("span").text_child(range + " · " + std::to_string(accepted) + " accepted"));
  if (pages >= 2) {
    // Both buttons start from the clamped page, not the stored one, so a leftover stored page
    // doesn't swallow clicks. Prev on the first page and Next on the last stay where they are even
    // if called.
    foot.child(h("div")
                   .cls("pagerbuttons")
                   .child(h("button").text_child("Prev").flag("disabled", shown == 0).on("click", [page, shown](const Event&) {
                     page.set(shown == 0 ? 0 : shown - 1);
                   }))
                   .child(h("span").text_child("page " + std::to_string(shown + 1) + "/" + std::to_string(pages)))
                   .child(h("button").text_child("Next").flag("disabled", shown + 1 >= pages).on(
                       "click", [page, shown, pages](const Event&) { page.set(std::min(shown + 1, pages - 1)); })));
  }

  return h("div")
      .cls("decision-list")
      .child(h("div")
                 .cls("bsearchbar")
                 .child(h("h2").text_child("Decisions"))
                 .child(h("input")
                            .attr("type", "search")
                            .cls("search adr-search")
                            .attr("placeholder", "Search ADRs")
                            .attr("value", query.get())
                            .on("input", [page, query](const Event& e) {
                              page.set(0);
                              query.set(e.value);
                            }))
                 .child(h("span").cls("grow"))
                 .child(h("span").cls("adr-tagline").text_child("your project's constitution")))
      .child(h("div")
                 .cls("filters")
                 .child(std::move(status_group))
                 .child(h("div").cls("fgroup idgroup").child(h("span").cls("gl").text_child("Label")).child(std::move(label_chips))))
      .child(std::move(list))
      .child(std::move(foot));
}

}  // namespace olvet::ui::home::adr
