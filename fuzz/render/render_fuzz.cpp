// Arbitrary bytes split into the fields of two issues, a person and a decision, in a small
// in-memory project; the card of each issue, both list forms in both orders, the heatmap,
// the label report and the JSON of the list, the views and the ownership must not crash.
// Valid UTF-8 input must give valid UTF-8 output, and every title must print whole.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/cli_render_catalog.hpp"
#include "src/model/cli/render.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace render = olvet::model::cli::render;
using olvet::model::cli::batch::parse_csv;
using olvet::model::cli::query::IssueQuery;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

// Reads the fields in order; a missing field is empty.
struct Fields {
  std::vector<std::string_view> all;
  std::size_t next = 0;

  std::string text() { return next < all.size() ? std::string(all[next++]) : std::string(); }
  std::optional<std::string> optional() {  // empty means absent
    std::string t = text();
    return t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
  }
  std::vector<std::string> list() { return parse_csv(text()); }
  unsigned small() {
    const std::string t = text();
    return t.empty() ? 0u : static_cast<unsigned char>(t[0]);
  }
};

Issue read_issue(Fields& f) {
  Issue i;
  i.id = f.text();
  i.title = f.text();
  i.status = static_cast<Status>(f.small() % 4);
  i.source_file = f.text();
  i.files = f.list();
  i.labels = f.list();
  i.links = f.list();
  i.depends_on = f.list();
  i.decision_refs = f.list();
  i.owner_id = f.optional();
  i.ownership_epoch = f.small();
  i.completed_by = f.optional();
  i.description = f.text();
  i.resolution = f.text();
  i.recorded_at = f.optional();
  i.closed_at = f.optional();
  i.retire_reason = f.text();
  i.superseded_by = f.optional();
  i.base_commit = f.optional();
  i.decomposed_from = f.optional();
  i.decomposed_into = f.list();
  return i;
}

// Fields separated by byte 0x1e: two issues (id, title, status byte, document, files,
// labels, links, depends on, decision refs, owner, epoch byte, completer, description,
// resolution, recorded, closed, retire reason, replacement, base commit, decomposed from,
// decomposed into), a person (user id, name), a decision (id, title, status byte,
// statement, related issues) and a list filter.
Workspace read_workspace(std::string_view text) {
  Fields f;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\x1e', at);
    f.all.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  Workspace ws;
  ws.root = "/nonexistent/olvet-render-fuzz";  // no current person
  ws.issues.push_back(read_issue(f));
  ws.issues.push_back(read_issue(f));
  Person p;
  p.user_id = f.text();
  p.name = f.text();
  ws.people.push_back(std::move(p));
  Decision d;
  d.id = f.text();
  d.title = f.text();
  d.status = static_cast<DecisionStatus>(f.small() % 3);
  d.decision = f.text();
  d.related_issues = f.list();
  ws.decisions.push_back(std::move(d));
  return ws;
}

// The dump the tools write: invalid bytes replaced, so it is UTF-8 whatever the input.
void check_json(const nlohmann::ordered_json& json) {
  const std::string dumped = json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (!base::unicode::is_valid_utf8(dumped)) finding("the JSON is not UTF-8");
}

void one_input(std::string_view text) {
  const Workspace ws = read_workspace(text);
  const bool valid = base::unicode::is_valid_utf8(text);
  std::ostringstream out;
  std::ostringstream err;
  auto check = [&](const char* what) {
    if (valid && (!base::unicode::is_valid_utf8(out.view()) || !base::unicode::is_valid_utf8(err.view()))) {
      finding(what);
    }
    out.str({});
    err.str({});
  };

  for (const Issue& issue : ws.issues) {
    render::cli_show(ws, issue.id, out, err);
    // With two equal ids the card is the first issue's.
    const Issue& shown = ws.issues[0].id == issue.id ? ws.issues[0] : issue;
    // The card prints the title as terminal text: control characters and bad bytes escaped.
    if (out.view().find(base::unicode::terminal_text(shown.title)) == std::string_view::npos) {
      finding("the card cuts the title");
    }
    check("the card is not UTF-8");
    if (auto view = render::issue_view(ws, issue.id)) {
      check_json(nlohmann::ordered_json(*view));
    } else {
      finding("an issue of the project has no view");
    }
    for (const Person& viewer : ws.people) {
      check_json(nlohmann::ordered_json(render::ownership_presentation(issue, ws.people, viewer.user_id)));
    }
  }
  std::size_t cut = 0;  // an unknown id from the input's first characters, whole ones
  for (int n = 0; n < 16 && cut < text.size(); ++n) base::unicode::decode_utf8(text, cut);
  render::cli_show(ws, text.substr(0, cut), out, err);
  check("the card or its error is not UTF-8");

  IssueQuery queries[2];
  queries[1].filter = std::string(text.substr(text.size() / 2, 8));
  for (const IssueQuery& q : queries) {
    for (bool by_document : {false, true}) {
      for (bool compact : {false, true}) {
        render::cli_list_with_mode(ws, q, by_document, compact, out);
        if (&q == &queries[0]) {  // everything listed
          for (const Issue& issue : ws.issues) {
            if (out.view().find(base::unicode::terminal_text(issue.title)) == std::string_view::npos) {
              finding("the list cuts a title");
            }
          }
        }
        check("the list is not UTF-8");
      }
      check_json(nlohmann::ordered_json(render::issue_list(ws, q, by_document)));
    }
  }

  render::cli_heatmap(ws, out);
  check("the heatmap is not UTF-8");

  olvet::model::cli::cli_render_catalog::cli_labels(ws, out);
  check("the label report is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  one_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
