/*
 * Declares two option groups on a command and turns parsed matches into an `IssueQuery`. Each
 * group runs in three steps: a declare function appends its argument table to the host, a read
 * function collects the values by argument id, and a build function converts the result into the
 * query. The bulk group is a subset of the read group and builds its query through the same code,
 * so both convert statuses alike. The link between tables and readers is the id string, so the two
 * must be changed together.
 */
#include "src/main_cli/main_cli_query.hpp"

#include <string_view>
#include <utility>

namespace olvet::main_cli::main_cli_query {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using model::cli::query::IssueQuery;

// Keeps `--file` working for the option whose long name is `document`.
constexpr std::string_view kFileAlias[] = {"file"};

constexpr std::string_view kFilterHelp = "Case-insensitive text matched across issue identity, content, and metadata";
constexpr std::string_view kAnyLabelHelp = "Alternative labels where carrying any supplied value is sufficient";

// Shared by both tables, so the read and bulk groups offer the same `-f` filter.
constexpr Arg kFilter{.id = "filter", .short_name = 'f', .help = kFilterHelp};

constexpr Arg repeated(std::string_view id, std::string_view help) {
  return {.id = id, .kind = ArgKind::Repeated, .help = help};
}

// The id stays `file` although the long name is `document`; the readers therefore ask for "file"
// whichever spelling was typed.
constexpr Arg document(std::string_view help) {
  return {.id = "file", .long_name = "document", .aliases = kFileAlias, .help = help};
}

constexpr Arg kIssueQueryArgs[] = {
    kFilter,
    repeated("label", "Label every matching issue must carry; repeat to require several labels"),
    repeated("any_label", kAnyLabelHelp),
    repeated("touches_file", "Source-path fragment that must occur in the issue's declared files"),
    repeated("links_to", "Local or cross-project issue reference that must occur in `links`"),
    repeated("depends_on", "Local or cross-project blocker reference that must occur in `depends_on`"),
    {.id = "recorded_after", .help = "Inclusive lower bound for the issue's recorded date (`YYYY-MM-DD`)"},
    {.id = "recorded_before", .help = "Inclusive upper bound for the issue's recorded date (`YYYY-MM-DD`)"},
    {.id = "closed_after", .help = "Inclusive lower bound for the issue's completion date (`YYYY-MM-DD`)"},
    {.id = "closed_before", .help = "Inclusive upper bound for the issue's completion date (`YYYY-MM-DD`)"},
    repeated("status", "Durable status to include; repeat to match any supplied status"),
    document("Owning document partition to match; `--file` remains an alias"),
    repeated("category",
             "Filter by category prefix (the part before the first `-` in an issue ID, e.g. FIX, UX, ISS). "
             "Repeatable: --category FIX --category UX matches either"),
};

constexpr Arg kBulkQueryArgs[] = {
    kFilter,
    repeated("label", "Label every selected issue must carry; repeat to require several labels"),
    repeated("any_label", kAnyLabelHelp),
    repeated("status", "Durable status to include; repeat to select any supplied status"),
    document("Owning document partition to select; `--file` remains an alias"),
};

// Appends a table to the host as one named group. The host comes in and goes back by value, so
// callers move it through and continue with the result.
Command declare_group(Command host, std::span<const Arg> args, std::string_view group, std::string_view about) {
  // The group is stored as a start index and a count, so it must be recorded before the insert,
  // while `args.size()` still is the start. A host with 2 arguments taking the 5 bulk ones records
  // start 2 and count 5, and reserves 8 places below.
  host.groups.push_back(base::cli_args::ArgGroup{group, host.args.size(), args.size()});
  // Room for the global option's copy too, added once the tree is declared.
  host.args.reserve(host.args.size() + args.size() + 1);
  host.args.insert(host.args.end(), args.begin(), args.end());
  host.about = about;
  host.long_help = {};
  return host;
}

// Converts word by word, keeping order and duplicates; an empty list gives an empty list.
std::vector<model::model_types::Status> statuses(const std::vector<std::string>& words) {
  std::vector<model::model_types::Status> out;
  out.reserve(words.size());
  for (const std::string& word : words) out.push_back(model::model_types::status_from_str(word));
  return out;
}

}  // namespace

Command declare_issue_query_args(Command host) {
  return declare_group(std::move(host), kIssueQueryArgs, "IssueQueryArgs",
                       "Accepts the full read-query filter set: repeated values within an axis are combined according "
                       "to that axis, and omitted axes impose no constraint");
}

// Ids are plain strings here, so a renamed table entry still compiles and must be renamed here by
// hand. Dates are carried as text without being parsed.
IssueQueryArgs read_issue_query_args(base::cli_args::Matches& m) {
  IssueQueryArgs out;
  out.filter = m.take_text("filter");
  out.label = m.take_texts("label");
  out.any_label = m.take_texts("any_label");
  out.touches_file = m.take_texts("touches_file");
  out.links_to = m.take_texts("links_to");
  out.depends_on = m.take_texts("depends_on");
  out.recorded_after = m.take_text("recorded_after");
  out.recorded_before = m.take_text("recorded_before");
  out.closed_after = m.take_text("closed_after");
  out.closed_before = m.take_text("closed_before");
  out.status = m.take_texts("status");
  out.file = m.take_text("file");
  out.category = m.take_texts("category");
  return out;
}

// Copies the criteria one to one; `status` is the exception, being converted from words to model
// values.
IssueQuery build_issue_query(const IssueQueryArgs& args) {
  IssueQuery query;
  query.filter = args.filter;
  query.label = args.label;
  query.any_label = args.any_label;
  query.touches_file = args.touches_file;
  query.links_to = args.links_to;
  query.depends_on = args.depends_on;
  query.recorded_after = args.recorded_after;
  query.recorded_before = args.recorded_before;
  query.closed_after = args.closed_after;
  query.closed_before = args.closed_before;
  // The conversion happens here and not while reading, so `IssueQueryArgs` still holds the words
  // as typed.
  query.status = statuses(args.status);
  query.file = args.file;
  query.category = args.category;
  return query;
}

Command declare_bulk_query_args(Command host) {
  return declare_group(std::move(host), kBulkQueryArgs, "BulkQueryArgs",
                       "Restricts batch mutations to text, label, status, and document filters so bulk-changing "
                       "commands share one deliberately smaller selection surface");
}

// The values are matched to fields by position. Three neighbours are string lists, so swapping two
// of them would compile and silently mix up the criteria.
BulkQueryArgs read_bulk_query_args(base::cli_args::Matches& m) {
  return {m.take_text("filter"), m.take_texts("label"), m.take_texts("any_label"), m.take_texts("status"),
          m.take_text("file")};
}

IssueQuery build_bulk_query(const BulkQueryArgs& args) {
  // Fields not named here keep their empty defaults, so file, link, dependency, date and category
  // criteria cannot come from a bulk command.
  return build_issue_query(
      {.filter = args.filter, .label = args.label, .any_label = args.any_label, .status = args.status, .file = args.file});
}

}  // namespace olvet::main_cli::main_cli_query
