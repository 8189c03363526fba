/*
 * Keeps a text index of the issue records as they stand in one git tree, so that issues can be
 * listed and looked up without decoding every record file. open_index reads the kept rows file and
 * the delta beside it, applies the tree entries that changed since, writes the result back, and
 * then lays the working store's noted files over it in memory. Queries walk the sorted rows and
 * the sorted overlay together, and an overlay entry hides the row of the same file name.
 * commit_index later turns the noted entries into delta entries for the tree just committed.
 */
#include "src/model/project_store/store_index.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/enum_words.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::project_store::store_index {

namespace fs = std::filesystem;
namespace gl = git_remote::git_library;
using issue_types::IssueRecord;
using issue_types::IssueRef;
using issue_types::IssueStatus;

namespace {

// Each kept file must begin with its header to be used. A rows file with another header makes
// open_index rebuild the rows from the tree, and a delta with another header is passed over, so a
// change to the row layout needs a new number here.
constexpr std::string_view kHeader = "olvet issue index 2\n";
constexpr std::string_view kDeltaHeader = "olvet issue index delta 1\n";
// The issues folder as a path inside a commit; issues_dir gives the same folder in the working
// store.
constexpr std::string_view kIssuesPath = ".olvet/records/issues";
// Three levels of separator: kField between the fields of a row, kItem between the items of a
// list, kPart between the parts of one item. put_text escapes all three inside values, so
// splitting on the raw character cannot cut a value in two.
constexpr char kField = '\t';
constexpr char kItem = '\x1f';
constexpr char kPart = '\x1e';
// The number of fields row_of writes. parse_row refuses a row with another count, so the two must
// change together, as must the field positions used in each_brief and replacing.
constexpr std::size_t kFields = 18;

fs::path index_path(const fs::path& store_dir) { return store_dir / "cache" / "issue-index"; }
fs::path delta_path(const fs::path& store_dir) { return store_dir / "cache" / "issue-index-delta"; }

// How many rows are kept apart from the rows file before a commit folds them in: few
// enough that reading them costs little beside the rows, many enough that the rows file
// is seldom written again.
std::size_t kept_apart_limit(std::size_t rows) { return 32 + rows / 128; }

// A time made of nothing but white space counts as absent. The unsigned char parameter matters
// because std::isspace is undefined for negative values.
bool blank(const std::optional<std::string>& value) {
  return !value || std::all_of(value->begin(), value->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Whether a load would fill or drop one of the record's times (as its status asks).
bool stamps_to_fill(const IssueRecord& r) {
  // The recording time is asked for in every status; the other times depend on it. An active issue
  // needs a start and no close, a backlog issue no close, and a done or declined one a close.
  if (blank(r.recorded_at)) return true;
  switch (r.status) {
    case IssueStatus::Active:
      return blank(r.started_at) || r.closed_at.has_value();
    case IssueStatus::Backlog:
      return r.closed_at.has_value();
    case IssueStatus::Done:
    case IssueStatus::Declined:
      return blank(r.closed_at);
  }
  return false;
}


fs::path issues_dir(const fs::path& store_dir) { return store_dir / "records" / "issues"; }

// ----- the text of a row ---------------------------------------------------------------

void put_text(std::string& out, std::string_view text) {
  // Escapes what would otherwise end a field, item, part or line: a title of a, tab, b is written
  // as a, backslash, t, b. The backslash itself is doubled, so take_text can undo this exactly,
  // and text without a backslash can be used as it stands.
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case kItem: out += "\\i"; break;
      case kPart: out += "\\p"; break;
      default: out += c;
    }
  }
}

std::string take_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'i': out += kItem; break;
      case 'p': out += kPart; break;
      // Covers the doubled backslash, and reads an unknown escape as the character after the
      // backslash.
      default: out += text[i];
    }
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  // An empty field gives no parts, so an empty list is read back as empty. Otherwise a trailing
  // separator yields a last empty part, which is why a row with no extra fields still counts 18
  // fields.
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(by, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

void put_optional(std::string& out, const std::optional<std::string>& value) {
  if (!value) return;
  // The equals sign tells a present but empty value from an absent one: absent is written as
  // nothing, an empty string as "=", and "x" as "=x".
  out += '=';
  put_text(out, *value);
}

std::optional<std::string> take_optional(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Drops the leading equals sign without checking for it.
  return take_text(text.substr(1));
}

void put_ref(std::string& out, const IssueRef& ref) {
  // A reference starts with its kind: "lISS-02" is issue ISS-02 of this project, while "p" is
  // followed by three parts, the project id, project key and issue id. replacing searches for the
  // local form as text, so it depends on this spelling.
  if (const auto* local = std::get_if<IssueRef::Local>(&ref.value)) {
    out += 'l';
    put_text(out, local->issue_id);
    return;
  }
  const auto& project = std::get<IssueRef::Project>(ref.value);
  out += 'p';
  put_text(out, project.project_id);
  out += kPart;
  put_text(out, project.project_key);
  out += kPart;
  put_text(out, project.issue_id);
}

std::optional<IssueRef> take_ref(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == 'l') return IssueRef{IssueRef::Local{take_text(text.substr(1))}};
  // Anything not marked as local is read as a project reference and must have exactly three parts.
  const auto parts = split(text.substr(1), kPart);
  if (parts.size() != 3) return std::nullopt;
  return IssueRef{IssueRef::Project{take_text(parts[0]), take_text(parts[1]), take_text(parts[2])}};
}

void put_refs(std::string& out, const std::vector<IssueRef>& refs) {
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (i > 0) out += kItem;
    put_ref(out, refs[i]);
  }
}

std::vector<IssueRef> take_refs(std::string_view text) {
  std::vector<IssueRef> out;
  for (const auto part : split(text, kItem)) {
    // An item that does not read is left out of the list; the rest of the row is still used.
    if (auto ref = take_ref(part)) out.push_back(std::move(*ref));
  }
  return out;
}

void put_texts(std::string& out, const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += kItem;
    put_text(out, texts[i]);
  }
}

std::vector<std::string> take_texts(std::string_view text) {
  std::vector<std::string> out;
  for (const auto part : split(text, kItem)) out.push_back(take_text(part));
  return out;
}

template <typename Number>
Number take_number(std::string_view text) {
  Number n = 0;
  // The result code is not looked at: text with no leading number, or one too large for the type,
  // leaves n at 0.
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

std::string row_of(std::string_view name, const IssueRecord& r) {
  std::string out;
  out.reserve(160);
  // The fields are numbered from 0 in the order written here: name 0, id 1, status 2, title 3,
  // labels 4, superseded_by 8, recorded_at 10, closed_at 11, extra fields 17. The first four come
  // first so that head_of can stop after them.
  out += name;  // a plain name
  out += kField;
  put_text(out, r.issue_id);
  out += kField;
  out += base::enum_words::word(r.status);
  out += kField;
  put_text(out, r.title);
  out += kField;
  put_texts(out, r.label_keys);
  out += kField;
  put_refs(out, r.depends_on);
  out += kField;
  if (r.decomposed_from) put_ref(out, *r.decomposed_from);
  out += kField;
  put_refs(out, r.decomposed_into);
  out += kField;
  if (r.superseded_by) put_ref(out, *r.superseded_by);
  out += kField;
  out += std::to_string(r.sort_order);
  out += kField;
  put_optional(out, r.recorded_at);
  out += kField;
  put_optional(out, r.closed_at);
  out += kField;
  put_optional(out, r.started_at);
  out += kField;
  put_optional(out, r.milestone_id);
  out += kField;
  put_optional(out, r.owner_id);
  out += kField;
  out += std::to_string(r.ownership_epoch);
  out += kField;
  put_optional(out, r.completed_by);
  out += kField;
  for (std::size_t i = 0; i < r.extra_fields.size(); ++i) {
    if (i > 0) out += kItem;
    put_text(out, r.extra_fields[i].name);
    out += kPart;
    put_text(out, r.extra_fields[i].value);
  }
  // The line end belongs to the row: merged_rows joins rows by plain copying and relies on each
  // one bringing its own.
  out += '\n';
  return out;
}

// The row's record file name, id and status, read without the rest.
struct RowHead {
  std::string_view name;
  // The head's parts are views into the row, still escaped, so the id and the title go through
  // take_text before use unless they hold no backslash.
  std::string_view id;
  std::string_view status;
  std::string_view title;
};

RowHead head_of(std::string_view row) {
  RowHead head;
  // Only the last field of a row ends at its line's end: the first ones end at a tab.
  if (!row.empty() && row.back() == '\n') row.remove_suffix(1);
  std::size_t at = 0;
  std::string_view* parts[] = {&head.name, &head.id, &head.status, &head.title};
  for (auto* part : parts) {
    const std::size_t end = row.find(kField, at);
    *part = row.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // In a row with too few fields the remaining parts stay empty.
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return head;
}

std::optional<IssueStatus> status_of(std::string_view word) {
  auto parsed = base::enum_words::from_word<IssueStatus>(word);
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::optional<IssueRecord> parse_row(std::string_view row) {
  if (!row.empty() && row.back() == '\n') row.remove_suffix(1);
  const auto f = split(row, kField);
  // A wrong field count or an unknown status word makes the whole row unreadable, while a damaged
  // number or reference inside a field is read as 0 or left out.
  if (f.size() != kFields) return std::nullopt;
  IssueRecord r;
  r.issue_id = take_text(f[1]);
  const auto status = status_of(f[2]);
  if (!status) return std::nullopt;
  r.status = *status;
  r.title = take_text(f[3]);
  r.label_keys = take_texts(f[4]);
  r.depends_on = take_refs(f[5]);
  r.decomposed_from = take_ref(f[6]);
  r.decomposed_into = take_refs(f[7]);
  r.superseded_by = take_ref(f[8]);
  r.sort_order = take_number<std::uint32_t>(f[9]);
  r.recorded_at = take_optional(f[10]);
  r.closed_at = take_optional(f[11]);
  r.started_at = take_optional(f[12]);
  r.milestone_id = take_optional(f[13]);
  r.owner_id = take_optional(f[14]);
  r.ownership_epoch = take_number<std::uint64_t>(f[15]);
  r.completed_by = take_optional(f[16]);
  for (const auto part : split(f[17], kItem)) {
    const auto kv = split(part, kPart);
    if (kv.size() == 2) r.extra_fields.push_back(issue_types::ExtraField{take_text(kv[0]), take_text(kv[1])});
  }
  return r;
}

void index_rows(IssueIndex& index) {
  // Records where each row begins, so that rows can be reached by number. It must run again
  // whenever index.rows is replaced, since row_at and the searches trust these offsets.
  index.starts.clear();
  std::size_t at = 0;
  while (at < index.rows.size()) {
    index.starts.push_back(static_cast<std::uint32_t>(at));
    const std::size_t end = index.rows.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

std::string_view row_at(const IssueIndex& index, std::size_t i) {
  // The row includes its line end, and the last row runs to the end of the text.
  const std::size_t start = index.starts[i];
  const std::size_t end = i + 1 < index.starts.size() ? index.starts[i + 1] : index.rows.size();
  return std::string_view(index.rows).substr(start, end - start);
}

// The file a record with this id belongs in. Comparing it with the real file name is how misfiled
// records are found.
std::string file_name_of(std::string_view id) { return shard::safe_filename(id) + ".rec"; }

// The row of the file name, by binary search over the rows.
std::optional<std::size_t> row_named(const IssueIndex& index, std::string_view name) {
  // Relies on the rows being sorted by the bytes of their file names, the same order std::map
  // gives the delta and overlay keys; merged_rows keeps that order.
  std::size_t lo = 0;
  std::size_t hi = index.starts.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const std::string_view at = head_of(row_at(index, mid)).name;
    if (at == name) return mid;
    if (at < name) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

// ----- the file ------------------------------------------------------------------------

// What both kept files say of the tree they stand for.
struct State {
  // The hex id of the issues folder's tree, empty when the commit has no such folder.
  std::string tree;
  // True when a record lies in a file that its id would not give, or when a record file has a name
  // the rows do not hold. Lookups by id may then miss records, and unreadable_issue_records gives
  // no answer.
  bool misfiled = false;
  std::vector<types::QuarantinedRecord> unreadable;
  // File names, not ids, of the records for which stamps_to_fill holds.
  std::vector<std::string> unstamped;
};

// Takes one line off `rest`; nothing when no whole line is left.
std::optional<std::string_view> take_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  // Text without a line end counts as cut off, not as a last line.
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view l = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return l;
}

std::optional<State> read_state(std::string_view& rest) {
  State out;
  // The state has a fixed order: the tree line, the misfiled line, the unstamped names behind "~",
  // then the unreadable records behind "!". What follows is left in `rest`. A row cannot be taken
  // for a state line, because a plain name starts with neither sign.
  const auto tree = take_line(rest);
  const auto misfiled = take_line(rest);
  if (!tree || !misfiled || !tree->starts_with("tree ") || !misfiled->starts_with("misfiled ")) return std::nullopt;
  out.tree = std::string(tree->substr(5));
  // A dash stands for no tree, here and in the delta's rows line, so that the line is not left
  // without a value.
  if (out.tree == "-") out.tree.clear();
  out.misfiled = misfiled->substr(9) == "1";
  while (rest.starts_with('~')) {
    const auto l = take_line(rest);
    if (!l) return std::nullopt;
    out.unstamped.emplace_back(l->substr(1));
  }
  while (rest.starts_with('!')) {
    const auto l = take_line(rest);
    if (!l) return std::nullopt;
    const auto parts = split(l->substr(1), kField);
    if (parts.size() != 2) return std::nullopt;
    out.unreadable.push_back(types::QuarantinedRecord{"issues", take_text(parts[0]), take_text(parts[1])});
  }
  return out;
}

void put_state(std::string& text, const IssueIndex& index) {
  text += fmt::format("tree {}\nmisfiled {}\n", index.tree.empty() ? "-" : index.tree, index.misfiled ? 1 : 0);
  for (const std::string& name : index.unstamped_rows) text += fmt::format("~{}\n", name);
  for (const auto& q : index.unreadable) {
    text += '!';
    put_text(text, q.path);
    text += kField;
    put_text(text, q.error);
    text += '\n';
  }
}

void take_state(IssueIndex& index, State state) {
  // rows_tree is left alone on purpose: it names the tree the rows text was written for, while
  // tree moves on when a delta is laid over it.
  index.tree = std::move(state.tree);
  index.misfiled = state.misfiled;
  index.unreadable = std::move(state.unreadable);
  index.unstamped_rows = std::move(state.unstamped);
}

// The rows file: its state and its rows, read in place.
std::optional<IssueIndex> read_rows_file(const fs::path& store_dir) {
  // The rows are views into this mapping, so index.text has to hold it for as long as index.rows
  // is used.
  auto held = base::atomic_file::map_regular_file(index_path(store_dir), std::size_t{1} << 30);
  if (!held.ok() || !(*held)->bytes().starts_with(kHeader)) return std::nullopt;
  std::string_view rest = (*held)->bytes().substr(kHeader.size());
  auto state = read_state(rest);
  // Every row whole: a torn file is written again.
  if (!state || (!rest.empty() && rest.back() != '\n')) return std::nullopt;
  IssueIndex index;
  take_state(index, std::move(*state));
  // Taken before any delta is read, while both trees are still the same; read_delta compares its
  // own rows line with it.
  index.rows_tree = index.tree;
  index.text = std::move(held).value();
  index.rows = rest;
  index_rows(index);
  return index;
}

// The delta kept beside the rows of `rows_tree`, laid over `index`; false (and `index`
// as it was) when there is none for those rows or it does not read whole.
bool read_delta(const fs::path& store_dir, IssueIndex& index) {
  auto text = base::atomic_file::read_regular_file(delta_path(store_dir), std::size_t{1} << 30);
  if (!text.ok() || !text->starts_with(kDeltaHeader)) return false;
  std::string_view rest = std::string_view(*text).substr(kDeltaHeader.size());
  const auto rows_line = take_line(rest);
  if (!rows_line || !rows_line->starts_with("rows ")) return false;
  const std::string_view rows_tree = rows_line->substr(5);
  // A delta holds only differences from one particular set of rows, so one made for other rows is
  // ignored. The index then still stands for the tree of its rows, and catch_up can bring it
  // forward from there.
  if (rows_tree != (index.rows_tree.empty() ? std::string_view("-") : std::string_view(index.rows_tree))) return false;
  auto state = read_state(rest);
  if (!state) return false;
  // Both maps are filled apart and moved into the index at the end, so a damaged line halfway
  // through leaves the index untouched.
  std::map<std::string, std::optional<std::string>> delta;
  std::map<std::string, std::optional<IssueRecord>> overlay;
  // A delta cut short (a damaged file) lacks its last line.
  if (rest != "end\n" && !rest.ends_with("\nend\n")) return false;
  // Takes off the four characters of "end" and its line end; the line end of the last entry stays,
  // so take_line still finds that entry whole.
  rest.remove_suffix(4);
  while (!rest.empty()) {
    const auto line = take_line(rest);
    if (!line || line->empty()) return false;
    // "-" and a file name mark a removed record, "+" and a row a new or replaced one. A removal is
    // kept as an empty entry rather than left out, because it has to hide the row of that name.
    if (line->front() == '-') {
      delta[std::string(line->substr(1))] = std::nullopt;
      overlay[std::string(line->substr(1))] = std::nullopt;
      continue;
    }
    if (line->front() != '+') return false;
    // take_line has cut off the line end, which goes back on because delta rows are copied into
    // the rows as they are.
    std::string row = std::string(line->substr(1)) + '\n';
    auto record = parse_row(row);
    if (!record) return false;
    // The name is copied here because head_of returns views into `row`, which is moved away two
    // lines further on.
    const std::string name(head_of(row).name);
    overlay[name] = std::move(record);
    delta[name] = std::move(row);
  }
  take_state(index, std::move(*state));
  index.delta = std::move(delta);
  index.overlay = std::move(overlay);
  return true;
}

std::optional<IssueIndex> read_kept(const fs::path& store_dir) {
  auto index = read_rows_file(store_dir);
  // A missing or refused delta is no failure: the rows alone are a complete index, only for an
  // earlier tree.
  if (index) (void)read_delta(store_dir, *index);
  return index;
}

std::string merged_rows(const IssueIndex& index, const std::map<std::string, std::optional<std::string>>& changed);

// The delta taken into the rows, which then stand for the index's tree.
void fold(IssueIndex& index) {
  if (!index.delta.empty()) {
    // The merged text is built in full before rows and text are replaced, since merged_rows still
    // reads the old rows that the old text keeps alive.
    auto text = std::make_shared<const std::string>(merged_rows(index, index.delta));
    index.rows = *text;
    index.text = std::move(text);
    index_rows(index);
    for (const auto& [name, row] : index.delta) {
      // Once a delta entry is in the rows, its overlay entry is no longer needed. A noted name
      // keeps its entry, because that shows the working file, which may differ from the committed
      // row.
      if (std::find(index.noted.begin(), index.noted.end(), name) == index.noted.end()) index.overlay.erase(name);
    }
    index.delta.clear();
  }
  // Also needed with an empty delta: after catch_up has put new rows in place and open_index has
  // set the new tree, this is the step that ties the rows to that tree.
  index.rows_tree = index.tree;
}

std::string rows_file_text(const IssueIndex& index) {
  std::string text(kHeader);
  put_state(text, index);
  text += index.rows;
  return text;
}

void write_kept_file(const fs::path& path, std::string_view text) {
  std::error_code ec;
  // Failures are ignored here and in the write below. The kept files can be made again from the
  // repository, so a lost write costs later work and no data.
  fs::create_directories(path.parent_path(), ec);
  (void)base::atomic_file::write_file_atomic(path, text, {.new_file_mode = 0666, .owner_only = false, .flush = false});
}

// Keeps the index for its tree: its delta beside the rows file, or, when the rows are
// new (`rows_changed`) or the delta has grown, the delta folded into the rows file.
void keep(const fs::path& store_dir, IssueIndex& index, bool rows_changed) {
  // With 12,800 rows the limit is 32 + 100 = 132 entries: up to 132 the small delta file is
  // written, and at 133 the rows file is written anew.
  if (rows_changed || index.delta.size() > kept_apart_limit(index.starts.size())) {
    fold(index);
    write_kept_file(index_path(store_dir), rows_file_text(index));
    // Beside another tree's rows the old delta is not used; removed only to be tidy.
    std::error_code ec;
    fs::remove(delta_path(store_dir), ec);
    return;
  }
  std::string text(kDeltaHeader);
  // Ties the delta to the rows it was made for. The tree in the state below is the newer one that
  // rows and delta together stand for.
  text += fmt::format("rows {}\n", index.rows_tree.empty() ? "-" : index.rows_tree);
  put_state(text, index);
  for (const auto& [name, row] : index.delta) {
    if (row) {
      text += '+';
      // The row already ends in a line end; a removed name gets its own below.
      text += *row;
    } else {
      text += '-';
      text += name;
      text += '\n';
    }
  }
  // The closing mark by which read_delta tells a whole file from one cut off between two lines.
  text += "end\n";
  write_kept_file(delta_path(store_dir), text);
}

// ----- bringing the rows up to date -----------------------------------------------------

std::string relative_path(std::string_view name) { return "records/issues/" + std::string(name); }

// What one record file holds for the index: its row, or why it does not read.
struct Read {
  std::optional<std::string> row;
  std::optional<std::string> error;
  bool misfiled = false;
};

Read read_row(const fs::path& store_dir, std::string_view name, std::string_view bytes) {
  const fs::path path = issues_dir(store_dir) / std::string(name);
  auto record = shard::decode_shard<IssueRecord>(path, bytes);
  // The path is handed to the decoder along with the bytes, which may come from a commit rather
  // than from that file. A record that does not decode gives the message and no row.
  if (!record.ok()) return Read{std::nullopt, record.message(), false};
  return Read{row_of(name, *record), std::nullopt, file_name_of(record->issue_id) != name};
}

// The length test rules out a file called just ".rec".
bool is_record_name(std::string_view name) { return name.size() > 4 && name.ends_with(".rec"); }

// A name the rows keep as it is: one a store writes (see safe_filename); any other
// record file is left to a whole load.
bool plain_name(std::string_view name) {
  // These characters need no escaping, so row names can be written, compared and searched as raw
  // text, and they cannot be mistaken for the signs that begin state lines.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

// The rows with the changed ones replaced (by file name; nothing: removed), in order.
// The rows with the changed ones laid over them (nothing: removed), in file-name order:
// the rows between two changes are copied as one piece, so only the changed names are
// looked up (by binary search), not every row read.
std::string merged_rows(const IssueIndex& index, const std::map<std::string, std::optional<std::string>>& changed) {
  const std::size_t n = index.starts.size();
  // Number n, one past the last row, maps to the end of the text, so a change that sorts after all
  // rows needs no special case.
  const auto offset = [&](std::size_t i) -> std::size_t { return i < n ? index.starts[i] : index.rows.size(); };
  std::string out;
  out.reserve(index.rows.size() + changed.size() * 200);
  std::size_t copied = 0;  // the rows before this one are in `out`
  for (const auto& [name, row] : changed) {
    // The first row at or after `copied` whose name is not below the changed one.
    std::size_t lo = copied;
    std::size_t hi = n;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (head_of(row_at(index, mid)).name < std::string_view(name)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // With rows a, b, d and changes to b and c: for b this copies a, skips the old b and adds the
    // new one; for c it copies nothing and adds c; the tail copy after the loop brings d.
    out.append(index.rows, offset(copied), offset(lo) - offset(copied));
    copied = lo;
    // Steps over the old row of the same name, so it is replaced, or dropped when the change is a
    // removal. Removing a name that has no row changes nothing.
    if (lo < n && head_of(row_at(index, lo)).name == std::string_view(name)) copied = lo + 1;
    if (row) out += *row;
  }
  out.append(index.rows, offset(copied), index.rows.size() - offset(copied));
  return out;
}

void drop_unreadable(IssueIndex& index, const std::string& path) {
  std::erase_if(index.unreadable, [&](const types::QuarantinedRecord& q) { return q.path == path; });
}

bool any_misfiled(const IssueIndex& index) {
  for (std::size_t i = 0; i < index.starts.size(); ++i) {
    const RowHead head = head_of(row_at(index, i));
    // Recomputed from the rows, since the flag alone does not tell which record set it. Files
    // without a plain name have no row and cannot be found this way.
    if (file_name_of(take_text(head.id)) != head.name) return true;
  }
  return false;
}

// Applies the entries of the issues folder that differ between the index's tree and
// `to`, read from the object database: kept apart in the delta when they are few, taken
// into the rows otherwise (true).
base::Result<bool> catch_up(git_repository& repo, const fs::path& store_dir, IssueIndex& index,
                            const std::optional<gl::ObjectId>& from, const std::optional<gl::ObjectId>& to) {
  // Without a `from` tree the comparison starts from nothing, which is how a fresh index is
  // filled.
  auto changes = gl::changed_entries(repo, from, to, "read store index tree");
  if (!changes.ok()) return changes.error();
  const bool was_misfiled = index.misfiled;
  // Kept apart from index.misfiled, so that further down the flag still tells what was there
  // before these records were read.
  bool changed_misfiled = false;
  std::map<std::string, std::optional<std::string>> changed;
  for (const auto& change : *changes) {
    if (!is_record_name(change.name)) continue;
    if (!plain_name(change.name)) {
      // Such a file gets no row; the flag alone tells that the index does not cover it.
      index.misfiled = true;
      continue;
    }
    const std::string path = relative_path(change.name);
    // What was known of the old contents goes first, and the new contents put it back if it still
    // holds. A record that has been repaired thus leaves both lists.
    drop_unreadable(index, path);
    std::erase(index.unstamped_rows, change.name);
    if (!change.id) {
      // An entry without an object id was removed in `to`.
      changed[change.name] = std::nullopt;
      continue;
    }
    auto bytes = gl::read_blob(repo, *change.id, "read store index record");
    Read read = bytes.ok() ? read_row(store_dir, change.name, *bytes) : Read{std::nullopt, bytes.message(), false};
    // An unreadable record is listed with its error and loses its row, as an empty entry in
    // `changed` means removal.
    if (read.error) index.unreadable.push_back(types::QuarantinedRecord{"issues", path, *read.error});
    if (read.row) {
      // The time check runs on the row read back, the same form that unstamped() later sees.
      if (auto record = parse_row(*read.row); record && stamps_to_fill(*record)) index.unstamped_rows.push_back(change.name);
    }
    changed_misfiled = changed_misfiled || read.misfiled;
    changed[change.name] = std::move(read.row);
  }
  // The changed names were added at the end, so the list is put back into file-name order.
  std::sort(index.unstamped_rows.begin(), index.unstamped_rows.end());
  // Few changes to rows none of which was misfiled: kept apart, the rows left as they are.
  if (from && !was_misfiled && index.delta.size() + changed.size() <= kept_apart_limit(index.starts.size())) {
    for (auto& [name, row] : changed) {
      // The overlay entry is parsed before the row is moved into the delta on the next line; the
      // other way round there would be nothing left to parse.
      index.overlay[name] = row ? parse_row(*row) : std::nullopt;
      index.delta[name] = std::move(row);
    }
    index.misfiled = index.misfiled || changed_misfiled;
    return false;
  }
  // Older delta entries go into the rows first, so that the new changes are merged into rows that
  // stand for the whole `from` tree.
  fold(index);
  // A flag that no row accounts for must come from a file name the rows cannot hold, so it is
  // kept. A flag that came from a misfiled row is worked out again after the merge and clears once
  // that row is put right.
  const bool odd_names = index.misfiled && !any_misfiled(index);
  auto text = std::make_shared<const std::string>(merged_rows(index, changed));
  index.rows = *text;
  index.text = std::move(text);
  index_rows(index);
  index.misfiled = odd_names || any_misfiled(index);
  return true;
}

std::optional<gl::ObjectId> tree_of_index(const IssueIndex& index) {
  if (index.tree.empty()) return std::nullopt;
  return gl::parse_object_id(index.tree);
}

}  // namespace


std::vector<std::string> IssueIndex::unstamped() const {
  std::vector<std::string> out;
  for (const std::string& name : unstamped_rows) {
    // An overlay entry decides for its own name, whatever the list says; the second loop looks at
    // those entries. The list may therefore still name a record whose working file has since been
    // given its times.
    if (overlay.contains(name)) continue;
    const auto at = row_named(*this, name);
    if (!at) continue;
    if (auto record = parse_row(row_at(*this, *at))) out.push_back(record->issue_id);
  }
  for (const auto& [name, record] : overlay) {
    if (record && stamps_to_fill(*record)) out.push_back(record->issue_id);
  }
  return out;
}

IssueRecord brief_of(IssueRecord r) {
  // The fields cleared here are ones that row_of does not write, so a fully loaded record takes
  // the shape of one read from the index.
  r.description_md.clear();
  r.resolution_md.clear();
  r.file_paths.clear();
  r.links.clear();
  r.decision_refs.clear();
  r.shape_facts = {};
  r.document_id.clear();
  r.ownership_history.clear();
  r.base_commit.reset();
  r.retire_reason.clear();
  r.comments.clear();
  r.version_impact.reset();
  return r;
}

std::optional<IssueRecord> IssueIndex::find(std::string_view id) const {
  const std::string name = file_name_of(id);
  // The overlay is asked first and its answer is final: an empty entry means the file is gone or
  // unreadable, and the row below it must not show through.
  if (const auto over = overlay.find(name); over != overlay.end()) {
    if (!over->second || over->second->issue_id != id) return std::nullopt;
    return over->second;
  }
  const auto at = row_named(*this, name);
  if (!at) return std::nullopt;
  auto record = parse_row(row_at(*this, *at));
  // The name is derived from the id, but the file may hold a record with another id, so the id is
  // compared as well.
  if (!record || record->issue_id != id) return std::nullopt;
  return record;
}

void IssueIndex::each(
    const std::function<void(std::string_view id, IssueStatus status, std::string_view title)>& visit) const {
  // Merges two sorted lists: before each row, the overlay entries with smaller names are visited,
  // and an entry with the same name takes the row's place. Visits thus come in file-name order,
  // with removed records left out.
  auto over = overlay.begin();
  auto visit_overlay_until = [&](std::string_view name) {
    // An empty name means no upper bound, as in the last call, which visits what sorts after the
    // final row.
    for (; over != overlay.end() && (name.empty() || over->first < name); ++over) {
      if (over->second) visit(over->second->issue_id, over->second->status, over->second->title);
    }
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const RowHead head = head_of(row_at(*this, i));
    const std::string_view name = head.name;
    visit_overlay_until(name);
    if (over != overlay.end() && over->first == name) {
      if (over->second) visit(over->second->issue_id, over->second->status, over->second->title);
      ++over;
      continue;
    }
    const auto status = status_of(head.status);
    if (!status) continue;
    const bool plain = head.id.find('\\') == std::string_view::npos && head.title.find('\\') == std::string_view::npos;
    if (plain) {
      // Without a backslash the raw text is the value, so nothing is copied. In the other branch
      // the strings are temporaries that end with the call, so a visitor must copy what it wants
      // to keep.
      visit(head.id, *status, head.title);
    } else {
      visit(take_text(head.id), *status, take_text(head.title));
    }
  }
  visit_overlay_until({});
}

std::optional<IssueRecord> IssueIndex::with_extra_field(std::string_view name, std::string_view value) const {
  const auto holds = [&](const IssueRecord& r) {
    return std::any_of(r.extra_fields.begin(), r.extra_fields.end(),
                       [&](const issue_types::ExtraField& f) { return f.name == name && f.value == value; });
  };
  std::optional<IssueRecord> found;
  // Rows are searched as text first: only a row that holds the pair is read.
  std::string needle;
  // The needle is escaped the same way row_of escapes the field, so it matches the stored form.
  put_text(needle, name);
  needle += kPart;
  put_text(needle, value);
  for (std::size_t at = rows.find(needle); at != std::string::npos && !found; at = rows.find(needle, at + 1)) {
    // Finds the row around a text position: with rows starting at 0, 90 and 200, position 120
    // gives the third start, and one less is row 1.
    const auto row = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    const std::string_view text = row_at(*this, row);
    if (overlay.contains(std::string(head_of(text).name))) continue;
    auto record = parse_row(text);
    // A text hit may be the end of a longer name or the start of a longer value, so the parsed
    // record is checked for an exact match.
    if (record && holds(*record)) found = std::move(record);
  }
  for (const auto& [file, record] : overlay) {
    if (!record || !holds(*record)) continue;
    // When both a row and an overlay entry hold the pair, the one whose file name sorts first is
    // returned.
    if (!found || file < file_name_of(found->issue_id)) found = record;
  }
  return found;
}

std::vector<std::string> IssueIndex::replacing(std::string_view id) const {
  // The rows are searched as text for the replacement field's value, bounded by its tabs:
  // only a row that holds it is looked at, not every row read.
  std::string needle(1, kField);
  needle += 'l';
  put_text(needle, id);
  needle += kField;
  // The superseded_by field, counted from 0. The needle begins with the tab in front of it, the
  // eighth of the row, so seven tabs must come before a true hit; the same text under
  // decomposed_from has only five before it.
  constexpr std::size_t kReplacementField = 8;
  std::vector<std::pair<std::string_view, std::string>> found;  // (file name, id), in file-name order
  const std::string_view text(rows);
  // A tab starts the needle and most fields: a skip search, not one compare per tab.
  const auto next_hit = [&](std::size_t from) {
    const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  };
  for (std::size_t at = next_hit(0); at != std::string_view::npos; at = next_hit(at + 1)) {
    const auto row = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    const std::size_t begin = starts[row];
    if (static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(begin),
                                            text.begin() + static_cast<std::ptrdiff_t>(at), kField)) !=
        kReplacementField - 1) {
      continue;
    }
    const RowHead head = head_of(row_at(*this, row));
    if (overlay.contains(std::string(head.name))) continue;  // the noted file stands in for the row
    // The name stays a view, as the rows do not change during the call; the id is unescaped into a
    // string of its own.
    found.emplace_back(head.name, take_text(head.id));
  }
  const IssueRef local{IssueRef::Local{std::string(id)}};
  std::vector<std::string> out;
  out.reserve(found.size());
  auto next = found.begin();
  for (const auto& [name, r] : overlay) {
    // Overlay records are compared as values. A reference to an issue of another project does not
    // match, even with the same issue id.
    if (!r || !r->superseded_by || *r->superseded_by != local) continue;
    // Merges the two sorted lists, so that the ids come out in file-name order whichever side they
    // were found on.
    for (; next != found.end() && next->first < std::string_view(name); ++next) out.push_back(std::move(next->second));
    out.push_back(r->issue_id);
  }
  for (; next != found.end(); ++next) out.push_back(std::move(next->second));
  return out;
}

std::vector<IssueRecord> IssueIndex::all() const {
  std::vector<IssueRecord> out;
  // An upper bound, since a replaced record is counted on both sides.
  out.reserve(starts.size() + overlay.size());
  auto over = overlay.begin();
  auto take_overlay_until = [&](std::string_view name) {
    for (; over != overlay.end() && (name.empty() || over->first < name); ++over) {
      if (over->second) out.push_back(*over->second);
    }
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::string_view row = row_at(*this, i);
    const std::string_view name = head_of(row).name;
    take_overlay_until(name);
    // The same walk as in `each`: the overlay entry stands in for the row, and an empty one drops
    // it.
    if (over != overlay.end() && over->first == name) {
      if (over->second) out.push_back(*over->second);
      ++over;
      continue;
    }
    if (auto record = parse_row(row)) out.push_back(std::move(*record));
  }
  take_overlay_until({});
  return out;
}

bool BriefRow::labelled(std::string_view label) const {
  // Records visited whole bring their label list, while plain rows bring the raw field. Comparing
  // raw items works because each_brief passes that field only for rows without any escape.
  if (label_list != nullptr) return std::find(label_list->begin(), label_list->end(), label) != label_list->end();
  for (const auto item : split(label_field, kItem)) {
    if (item == label) return true;
  }
  return false;
}

void IssueIndex::each_brief(const std::function<void(const BriefRow&)>& visit) const {
  const auto visit_record = [&](const IssueRecord& r) {
    // The brief row points into the record, so it holds good only while the visit runs.
    BriefRow brief{r.issue_id, r.status, r.recorded_at, r.closed_at, {}, &r.label_keys};
    visit(brief);
  };
  auto over = overlay.begin();
  const auto visit_overlay_until = [&](std::string_view name) {
    for (; over != overlay.end() && (name.empty() || over->first < name); ++over) {
      if (over->second) visit_record(*over->second);
    }
  };
  const auto optional_of = [](std::string_view field) -> std::optional<std::string_view> {
    if (field.empty()) return std::nullopt;
    // Skips the equals sign that put_optional writes before a present value.
    return field.substr(1);
  };
  std::string_view fields[kFields];
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::string_view row = row_at(*this, i);
    const std::string_view name = head_of(row).name;
    visit_overlay_until(name);
    if (over != overlay.end() && over->first == name) {
      if (over->second) visit_record(*over->second);
      ++over;
      continue;
    }
    // A row with an escape is read whole; a plain one is seen through its fields.
    if (row.find('\\') != std::string_view::npos) {
      if (auto record = parse_row(row)) visit_record(*record);
      continue;
    }
    if (!row.empty() && row.back() == '\n') row.remove_suffix(1);
    std::size_t count = 0;
    for (std::size_t at = 0; count < kFields;) {
      const std::size_t end = row.find(kField, at);
      fields[count++] = row.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
    // A row with too few fields is skipped, as is one with an unknown status below.
    if (count != kFields) continue;
    const auto status = status_of(fields[2]);
    if (!status) continue;
    visit(BriefRow{fields[1], *status, optional_of(fields[10]), optional_of(fields[11]), fields[4], nullptr});
  }
  visit_overlay_until({});
}

namespace {

// The number of rows named before `name`.
std::size_t rows_before(const IssueIndex& index, std::string_view name) {
  // Unlike row_named this also answers for a name that has no row: it gives the place where the
  // name would go.
  std::size_t lo = 0;
  std::size_t hi = index.starts.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (head_of(row_at(index, mid)).name < name) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// What the overlay entries named before `name` (all of them without one) add to the rows.
std::ptrdiff_t overlay_shift(const IssueIndex& index, std::optional<std::string_view> name) {
  std::ptrdiff_t shift = 0;
  for (const auto& [file, record] : index.overlay) {
    // The overlay is sorted, so no later entry can come before `name` either.
    if (name && !(std::string_view(file) < *name)) break;
    const bool in_rows = row_named(index, file).has_value();
    // A removal of an existing row counts -1, an added record +1, and a replaced row or the
    // removal of a name without a row 0. Ten rows with one removed, one replaced and two added
    // make 10 - 1 + 2 = 11.
    if (in_rows && !record) --shift;
    if (!in_rows && record) ++shift;
  }
  return shift;
}

}  // namespace

std::size_t IssueIndex::size() const {
  // The sum is done in signed numbers because the shift can be negative.
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(starts.size()) + overlay_shift(*this, std::nullopt));
}

std::size_t IssueIndex::rank(std::string_view name) const {
  // The number of records that come before `name` in file-name order, whether or not `name` itself
  // is in the index.
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(rows_before(*this, name)) + overlay_shift(*this, name));
}

namespace {

// The record files saves noted since the base, as they are now, laid over the index.
void lay_noted(IssueIndex& index, const fs::path& store_dir, const std::vector<std::string>& noted_paths) {
  for (const std::string& path : noted_paths) {
    if (!path.starts_with("records/issues/")) continue;
    const std::string name = fs::path(path).filename().string();
    // The file name alone loses any folder in between, so the path is built again and compared; a
    // file deeper below the issues folder is passed over.
    if (!is_record_name(name) || path != relative_path(name)) continue;
    if (!plain_name(name)) {
      index.misfiled = true;
      continue;
    }
    // The same index may have files laid over it more than once, as relaid does with one read
    // before, so a name already listed is not added again.
    if (std::find(index.noted.begin(), index.noted.end(), name) == index.noted.end()) index.noted.push_back(name);
    drop_unreadable(index, path);
    const fs::path file = issues_dir(store_dir) / name;
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is missing counts as present
    // and goes on to the read below.
    if (!fs::exists(fs::symlink_status(file, ec))) {
      index.overlay[name] = std::nullopt;
      continue;
    }
    auto bytes = base::atomic_file::read_regular_file(file, shard::max_record_bytes);
    Read read = bytes.ok() ? read_row(store_dir, name, *bytes) : Read{std::nullopt, bytes.message(), false};
    if (read.error) {
      index.unreadable.push_back(types::QuarantinedRecord{"issues", path, *read.error});
      // The empty entry keeps the base's row from standing in for a file that no longer reads; the
      // record shows up in `unreadable` instead.
      index.overlay[name] = std::nullopt;
      continue;
    }
    index.misfiled = index.misfiled || read.misfiled;
    // Goes through the row text, so a noted record carries the same fields as one read from the
    // rows.
    index.overlay[name] = parse_row(*read.row);
  }
}

}  // namespace

base::Result<IssueIndex> open_index(git_repository& repo, const fs::path& store_dir, const std::string& base_commit,
                                    const std::vector<std::string>& noted_paths, const IssueIndex* read_before) {
  const auto commit = gl::parse_object_id(base_commit);
  if (!commit) return base::error(base::ErrorKind::not_found, fmt::format("no store base {}", base_commit));
  auto tree = gl::entry_at(repo, *commit, kIssuesPath, "read store base");
  if (!tree.ok()) return base::error(base::ErrorKind::not_found, tree.message());
  // Empty when the commit has no issues folder, which is a valid state and not an error.
  const std::string tree_hex = *tree ? (*tree)->hex() : std::string();
  // For an unchanged tree the kept files are not read at all; the noted files are laid over a copy
  // of the index already in memory.
  if (read_before != nullptr && read_before->tree == tree_hex) return relaid(*read_before, store_dir, noted_paths);

  IssueIndex index;
  std::optional<gl::ObjectId> from;
  bool usable = false;
  if (auto kept = read_kept(store_dir)) {
    index = std::move(*kept);
    from = tree_of_index(index);
    // Rows for a tree the repository no longer holds cannot be brought up to date.
    usable = index.tree == tree_hex || index.tree.empty() || (from && gl::has_object(repo, *from));
  }
  if (!usable) {
    // Starts again from nothing. With `from` cleared as well, catch_up takes every entry of the
    // tree as new.
    index = IssueIndex{};
    from.reset();
  }
  if (!usable || index.tree != tree_hex) {
    auto caught = catch_up(repo, store_dir, index, from, *tree);
    if (!caught.ok()) return caught.error();
    // Set before keep, which writes index.tree into the kept file as the tree it stands for.
    index.tree = tree_hex;
    keep(store_dir, index, *caught || !usable);
  }
  // Comes after keep, so that what is written to the cache describes the commit's tree alone,
  // without uncommitted changes from the working store.
  lay_noted(index, store_dir, noted_paths);
  return index;
}

std::optional<std::size_t> records_behind(git_repository& repo, const fs::path& store_dir,
                                          const std::string& base_commit) {
  const auto commit = gl::parse_object_id(base_commit);
  if (!commit) return std::nullopt;
  auto tree = gl::entry_at(repo, *commit, kIssuesPath, "read store base");
  if (!tree.ok()) return std::nullopt;
  const auto kept = read_kept(store_dir);
  if (!kept) return std::nullopt;
  if (kept->tree == (*tree ? (*tree)->hex() : std::string())) return 0;
  const auto from = tree_of_index(*kept);
  // A kept tree that the repository does not hold cannot be compared, so there is no number to
  // give. An empty kept tree can: then each record file of the new tree counts.
  if (!kept->tree.empty() && (!from || !gl::has_object(repo, *from))) return std::nullopt;
  auto changes = gl::changed_entries(repo, from, *tree, "read store index tree");
  if (!changes.ok()) return std::nullopt;
  return static_cast<std::size_t>(std::count_if(changes->begin(), changes->end(),
                                                [](const gl::EntryChange& c) { return is_record_name(c.name); }));
}

IssueIndex relaid(const IssueIndex& index, const fs::path& store_dir, const std::vector<std::string>& noted_paths) {
  // The copy takes `text` along with the rows, and with it the hold on the memory they are read
  // from.
  IssueIndex out = index;
  lay_noted(out, store_dir, noted_paths);
  return out;
}

std::optional<std::string> kept_form(const fs::path& store_dir) {
  auto index = read_kept(store_dir);
  if (!index) return std::nullopt;
  // Folded in memory without writing anything, so the result has the same form whether changes lie
  // in the delta or already in the rows.
  fold(*index);
  return rows_file_text(*index);
}

std::optional<std::vector<types::QuarantinedRecord>> unreadable_issue_records(const fs::path& store_dir) {
  auto stamped = base::atomic_file::read_regular_file(store_dir / "cache" / "store-base", 128);
  if (!stamped.ok()) return std::nullopt;
  const std::string base_id = base::unicode::trim(*stamped);
  const auto changes = store_changes::read_changes(store_dir, base_id);
  // Without the seal someone may have written records that nobody noted, and the noted paths would
  // not account for them; no answer is given then, rather than an incomplete list.
  if (!changes.sealed) return std::nullopt;
  auto repo = gl::open_repository(store_dir.parent_path());
  if (!repo.ok()) return std::nullopt;
  // Besides answering, this may bring the kept files up to date on disk.
  auto index = open_index(**repo, store_dir, base_id, changes.paths);
  if (!index.ok() || index->misfiled) return std::nullopt;
  return std::move(index->unreadable);
}

bool kept(const fs::path& store_dir) {
  std::error_code ec;
  // Tells only that a rows file is there, not that it reads or which tree it stands for.
  return fs::is_regular_file(index_path(store_dir), ec);
}

void commit_index(git_repository& repo, const fs::path& store_dir, const IssueIndex& index,
                  const std::string& tree_commit) {
  const auto commit = gl::parse_object_id(tree_commit);
  if (!commit) return;
  auto tree = gl::entry_at(repo, *commit, kIssuesPath, "read store commit");
  if (!tree.ok()) return;
  // The rows stay as they are: the noted records join the delta beside them.
  IssueIndex next = index;
  // rows_tree keeps its old value, so the delta goes on counting from the rows file and grows with
  // each commit until keep folds it.
  next.tree = *tree ? (*tree)->hex() : std::string();
  for (const std::string& name : index.noted) {
    const auto record = index.overlay.find(name);
    if (record == index.overlay.end()) continue;
    // What the overlay held of the working file becomes part of the committed state. A removed or
    // unreadable record becomes a removal, and the error of an unreadable one travels along in the
    // copied `unreadable` list.
    next.delta[name] = record->second ? std::optional<std::string>(row_of(name, *record->second)) : std::nullopt;
    // Taken out before the check below, so a name already listed does not end up there twice.
    std::erase(next.unstamped_rows, name);
    if (record->second && stamps_to_fill(*record->second)) next.unstamped_rows.push_back(name);
  }
  // Nothing is noted against the new tree any more, and fold may now drop the overlay entries it
  // takes into the rows.
  next.noted.clear();
  std::sort(next.unstamped_rows.begin(), next.unstamped_rows.end());
  keep(store_dir, next, false);
}

}  // namespace olvet::model::project_store::store_index
