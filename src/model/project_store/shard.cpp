#include "src/model/project_store/shard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <zstd.h>

#include "base/src/atomic_file.hpp"
#include "base/src/parallel.hpp"
#include "base/src/unicode.hpp"
#include "base/src/toml/toml_render.hpp"
#include "src/model/git_remote/store_stat_cache.hpp"
#include "src/model/lifecycle_guard.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/removed_records.hpp"
#include "src/model/project_store/store_meta_join.hpp"

namespace olvet::model::project_store::shard {

namespace fs = std::filesystem;
namespace toml_value = base::toml::toml_value;
namespace toml_render = base::toml::toml_render;
namespace record_codec = base::toml::record_codec;
using types::ProjectStore;
using types::QuarantinedRecord;

// ----- record paths -------------------------------------------------------------------

namespace {

bool is_plain_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::string_view record_kind_dir(RecordKind kind) {
  static constexpr std::array<std::string_view, 5> dirs = {"issues", "decisions", "milestones", "epics", "people"};
  return dirs[static_cast<std::size_t>(kind)];
}

std::string safe_filename(std::string_view id) {
  bool plain = !id.empty();
  for (char c : id) plain = plain && is_plain_byte(c);
  if (plain) return std::string(id);
  std::string stem;
  stem.reserve(id.size() + 17);
  for (std::size_t pos = 0; pos < id.size();) {
    const std::size_t start = pos;
    base::unicode::decode_utf8(id, pos);
    // One underscore per character, however many bytes encode it.
    stem += pos - start == 1 && is_plain_byte(id[start]) ? id[start] : '_';
  }
  stem += '-';
  stem += toml_render::checksum_of_text(id);
  return stem;
}

fs::path record_path(const fs::path& store_dir, RecordKind kind, std::string_view id) {
  return store_dir / "records" / record_kind_dir(kind) / (safe_filename(id) + ".rec");
}

// ----- store.meta ---------------------------------------------------------------------

StoreMeta StoreMeta::from_store(const ProjectStore& s) {
  StoreMeta m;
  m.schema = s.schema;
  m.project = s.project;
  m.labels = s.labels;
  m.documents = s.documents;
  m.linked_projects = s.linked_projects;
  m.plan = s.plan;
  m.version_config = s.version_config;
  m.version_history = s.version_history;
  m.roadmap = s.roadmap;
  m.home_hero_activity = s.home_hero_activity;
  m.work_style = s.work_style;
  m.scope_enforcement = s.scope_enforcement;
  m.metadata = s.metadata;
  m.named_plans = s.named_plans;
  m.charter = s.charter;
  return m;
}

ProjectStore StoreMeta::into_store() && {
  ProjectStore s;
  s.schema = std::move(schema);
  s.project = std::move(project);
  s.labels = std::move(labels);
  s.documents = std::move(documents);
  s.linked_projects = std::move(linked_projects);
  s.plan = std::move(plan);
  s.version_config = std::move(version_config);
  s.version_history = std::move(version_history);
  s.roadmap = std::move(roadmap);
  s.home_hero_activity = std::move(home_hero_activity);
  s.work_style = std::move(work_style);
  s.scope_enforcement = std::move(scope_enforcement);
  s.metadata = std::move(metadata);
  s.named_plans = std::move(named_plans);
  s.charter = std::move(charter);
  return s;
}

// ----- helpers over the five kinds ---------------------------------------------------

namespace {

template <class R>
struct KindOf;
template <>
struct KindOf<issue_types::IssueRecord> {
  static constexpr RecordKind kind = RecordKind::Issue;
  static constexpr std::string_view id_field = "issue_id";
  static const std::string& id(const issue_types::IssueRecord& r) { return r.issue_id; }
  static std::vector<issue_types::IssueRecord>& list(ProjectStore& s) { return s.issues.entries; }
  static const std::vector<issue_types::IssueRecord>& list(const ProjectStore& s) { return s.issues.entries; }
};
template <>
struct KindOf<decision_types::DecisionRecord> {
  static constexpr RecordKind kind = RecordKind::Decision;
  static constexpr std::string_view id_field = "decision_id";
  static const std::string& id(const decision_types::DecisionRecord& r) { return r.decision_id; }
  static std::vector<decision_types::DecisionRecord>& list(ProjectStore& s) { return s.decisions.entries; }
  static const std::vector<decision_types::DecisionRecord>& list(const ProjectStore& s) {
    return s.decisions.entries;
  }
};
template <>
struct KindOf<milestone_types::MilestoneRecord> {
  static constexpr RecordKind kind = RecordKind::Milestone;
  static constexpr std::string_view id_field = "milestone_id";
  static const std::string& id(const milestone_types::MilestoneRecord& r) { return r.milestone_id; }
  static std::vector<milestone_types::MilestoneRecord>& list(ProjectStore& s) { return s.milestones.entries; }
  static const std::vector<milestone_types::MilestoneRecord>& list(const ProjectStore& s) {
    return s.milestones.entries;
  }
};
template <>
struct KindOf<milestone_types::EpicRecord> {
  static constexpr RecordKind kind = RecordKind::Epic;
  static constexpr std::string_view id_field = "prefix";
  static const std::string& id(const milestone_types::EpicRecord& r) { return r.prefix; }
  static std::vector<milestone_types::EpicRecord>& list(ProjectStore& s) { return s.epics.entries; }
  static const std::vector<milestone_types::EpicRecord>& list(const ProjectStore& s) { return s.epics.entries; }
};
template <>
struct KindOf<people_types::PersonRecord> {
  static constexpr RecordKind kind = RecordKind::Person;
  static constexpr std::string_view id_field = "user_id";
  static const std::string& id(const people_types::PersonRecord& r) { return r.user_id; }
  static std::vector<people_types::PersonRecord>& list(ProjectStore& s) { return s.people.entries; }
  static const std::vector<people_types::PersonRecord>& list(const ProjectStore& s) { return s.people.entries; }
};

// Calls `f` with a default-made record of each kind, in kind order, until it fails.
template <class F>
base::Status for_each_kind(F&& f) {
  if (auto s = f(issue_types::IssueRecord{}); !s) return s;
  if (auto s = f(decision_types::DecisionRecord{}); !s) return s;
  if (auto s = f(milestone_types::MilestoneRecord{}); !s) return s;
  if (auto s = f(milestone_types::EpicRecord{}); !s) return s;
  return f(people_types::PersonRecord{});
}

std::string errno_text(int err) { return std::strerror(err); }

// The path below the store directory, its components joined by '/', each made valid
// UTF-8.
std::string relative_text(const fs::path& store_dir, const fs::path& path) {
  fs::path rel = path;
  auto [dir_end, path_at] = std::mismatch(store_dir.begin(), store_dir.end(), path.begin(), path.end());
  if (dir_end == store_dir.end()) {
    rel.clear();
    for (auto it = path_at; it != path.end(); ++it) rel /= *it;
  }
  std::string out;
  for (const auto& part : rel) {
    if (!out.empty()) out += '/';
    out += base::unicode::to_valid_utf8(part.native());
  }
  return out;
}

bool has_rec_extension(const fs::path& name) {
  const std::string& n = name.native();
  const std::size_t dot = n.rfind('.');
  return dot != std::string::npos && dot != 0 && n.compare(dot, std::string::npos, ".rec") == 0;
}

}  // namespace

// ----- checksum and compression ------------------------------------------------------

namespace {

// The bodies below work on a stored value through its field table, so that they are
// compiled once rather than once per stored type.
using record_codec::StructDesc;

template <class T>
const StructDesc& desc_of() {
  return record_codec::RecordSpec<T>::desc();
}

base::Result<toml_value::Table> record_table(const void* value, const StructDesc& d, toml_render::KeyOrder order) {
  toml_value::Table out;
  record_codec::WriteContext w;
  if (!record_codec::write_struct(value, d, out, order, w)) return base::error(std::move(w.error));
  return out;
}

// The checksum text: the record alone as a TOML document, by the text writer.
base::Result<std::string> record_checksum(const void* value, const StructDesc& d) {
  auto table = record_table(value, d, toml_render::KeyOrder::Declared);
  if (!table) return table.error();
  auto text = toml_render::render_document(*table, toml_render::KeyOrder::Declared, toml_render::Form::Compact);
  if (!text) return text.error();
  return toml_render::checksum_of_text(*text);
}

}  // namespace

template <class T>
base::Result<std::string> checksum_for_value(const T& value) {
  return record_checksum(&value, desc_of<T>());
}

base::Result<std::string> checksum_for_value(const toml_value::Table& tree) {
  return toml_render::checksum_of_table(tree, toml_render::KeyOrder::Sorted);
}

template base::Result<std::string> checksum_for_value(const issue_types::IssueRecord&);
template base::Result<std::string> checksum_for_value(const decision_types::DecisionRecord&);
template base::Result<std::string> checksum_for_value(const milestone_types::MilestoneRecord&);
template base::Result<std::string> checksum_for_value(const milestone_types::EpicRecord&);
template base::Result<std::string> checksum_for_value(const people_types::PersonRecord&);
template base::Result<std::string> checksum_for_value(const StoreMeta&);
template base::Result<std::string> checksum_for_value(const ProjectStore&);

base::Result<std::string> compress(std::string_view bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
  if (ZSTD_isError(n) != 0U) return base::error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

namespace {

struct DCtxFree {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

}  // namespace

base::Result<std::string> decompress(std::string_view bytes, std::size_t max_bytes) {
  if (bytes.empty()) return base::error("empty input: no zstd frame");
  // One context per thread, reused: loads decompress thousands of small files.
  thread_local std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
  if (!ctx) return base::error("out of memory for a zstd context");
  ZSTD_DCtx_reset(ctx.get(), ZSTD_reset_session_only);
  std::string out;
  const unsigned long long declared = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR) {
    if (declared > max_bytes) {
      return base::error(fmt::format("decompressed size {} exceeds the limit of {} bytes", declared, max_bytes));
    }
    out.reserve(static_cast<std::size_t>(declared) + 1);
  }
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  // Decode straight into the result, growing it as needed.
  std::size_t used = 0;
  std::size_t last = 0;
  out.resize(std::min(max_bytes + 1, std::max<std::size_t>(out.capacity(), 4096)));
  for (;;) {
    if (used == out.size()) {
      if (out.size() > max_bytes) {
        return base::error(fmt::format("decompressed size exceeds the limit of {} bytes", max_bytes));
      }
      out.resize(std::min(max_bytes + 1, out.size() * 2));
    }
    const std::size_t taken = in.pos;
    ZSTD_outBuffer o{out.data() + used, out.size() - used, 0};
    last = ZSTD_decompressStream(ctx.get(), &o, &in);
    if (ZSTD_isError(last) != 0U) return base::error(ZSTD_getErrorName(last));
    used += o.pos;
    if (used > max_bytes) {
      return base::error(fmt::format("decompressed size exceeds the limit of {} bytes", max_bytes));
    }
    if (last == 0 && in.pos == in.size) break;  // every frame complete
    if (o.pos == 0 && in.pos == taken && used < out.size()) break;  // the input ends inside a frame
  }
  out.resize(used);
  if (last != 0) return base::error("truncated input: the zstd frame ends early");
  return out;
}

// ----- encoding and writing ----------------------------------------------------------

namespace {

base::Result<std::string> encode_record(const fs::path& path, const void* value, const StructDesc& d,
                                        std::uint32_t wire_format_version) {
  const bool tree_form = wire_format_version >= 3;
  toml_value::Table record;
  std::string checksum;
  if (!tree_form) {
    auto sum = record_checksum(value, d);
    if (!sum) return base::error(fmt::format("Failed to checksum record for {}: {}", path.string(), sum.message()));
    checksum = std::move(*sum);
    auto table = record_table(value, d, toml_render::KeyOrder::Declared);
    if (!table) {
      return base::error(fmt::format("Failed to serialize record for {}: {}", path.string(), table.message()));
    }
    record = std::move(*table);
  } else {
    auto tree = record_table(value, d, toml_render::KeyOrder::Sorted);
    if (!tree) return base::error(fmt::format("Failed to encode record for {}: {}", path.string(), tree.message()));
    auto sum = checksum_for_value(*tree);
    if (!sum) return base::error(fmt::format("Failed to checksum record for {}: {}", path.string(), sum.message()));
    checksum = std::move(*sum);
    record = std::move(*tree);
  }
  toml_value::Table header;
  header.push_back("magic", toml_value::Value(std::string(record_magic)));
  header.push_back("format_version", toml_value::Value(static_cast<std::int64_t>(tree_form ? 3 : 2)));
  header.push_back("checksum", toml_value::Value(std::move(checksum)));
  toml_value::Table envelope;
  envelope.push_back("header", toml_value::Value(std::move(header)));
  envelope.push_back("record", toml_value::Value(std::move(record)));
  auto text = toml_render::render_document(envelope, toml_render::KeyOrder::Declared, toml_render::Form::Pretty);
  if (!text) return base::error(fmt::format("Failed to serialize record for {}: {}", path.string(), text.message()));
  auto packed = compress(*text);
  if (!packed) return base::error(fmt::format("Failed to compress record for {}: {}", path.string(), packed.message()));
  return std::move(*packed);
}

}  // namespace

template <StoredType T>
base::Result<std::string> encode_shard(const fs::path& path, const T& value, std::uint32_t wire_format_version) {
  return encode_record(path, &value, desc_of<T>(), wire_format_version);
}

base::Status atomic_write(const fs::path& path, std::string_view bytes) {
  // Flushed with the rename: a crash of the machine after the save must not bring back the old file.
  return base::atomic_file::write_file_atomic(path, bytes,
                                              {.new_file_mode = 0666, .owner_only = false, .flush = true});
}

namespace {

base::Status create_parent(const fs::path& path) {
  if (!path.has_parent_path()) return base::ok();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return base::error(fmt::format("Failed to create {}: {}", path.parent_path().string(), ec.message()));
  return base::ok();
}

}  // namespace

template <StoredType T>
base::Status write_shard(const fs::path& path, const T& value, std::uint32_t wire_format_version) {
  auto bytes = encode_shard(path, value, wire_format_version);
  if (!bytes) return bytes.error();
  if (auto s = create_parent(path); !s) return s;
  return io::with_store_write_lock(path, [&]() -> base::Status { return atomic_write(path, *bytes); });
}

// ----- reading ------------------------------------------------------------------------

namespace {

// Reads into `out`, a default-made value of the type that `d` describes.
base::Status decode_record(const fs::path& path, std::string_view bytes, std::size_t max_bytes, void* out,
                           const StructDesc& d) {
  const std::string shown = path.string();
  auto text = decompress(bytes, max_bytes);
  if (!text) return base::error(fmt::format("Failed to decompress record {}: {}", shown, text.message()));
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format("Record {} is not valid UTF-8: invalid UTF-8 sequence", shown));
  }
  auto doc = toml_value::parse_document(*text, toml_value::ParsedOrder::Bytes);
  if (!doc) return base::error(fmt::format("Malformed record {}: {}", shown, doc.message()));
  const toml_value::Value* header_value = doc->find("header");
  if (header_value == nullptr) return base::error(fmt::format("Malformed record {}: missing field `header`", shown));
  auto header = record_codec::read_value<ShardHeader>(
      *header_value, record_codec::context_at(record_codec::Reader::RecordFile, {}, {"header"}));
  if (!header) return base::error(fmt::format("Malformed record {}: {}", shown, header.message()));
  const toml_value::Value* record = doc->find("record");
  if (record == nullptr) return base::error(fmt::format("Malformed record {}: missing field `record`", shown));
  if (header->magic != record_magic) {
    return base::error(fmt::format("Malformed record {}: invalid magic '{}'", shown, header->magic));
  }
  if (header->format_version < min_format_version || header->format_version > max_format_version) {
    return base::error(fmt::format("Record {} uses format version {}, but this Olvet supports {}..={}", shown,
                                   header->format_version, min_format_version, max_format_version));
  }
  auto context = record_codec::context_at(record_codec::Reader::RecordFile, {}, {"record"});
  if (!record_codec::read_struct(out, d, *record, context)) {
    return base::error(fmt::format("Malformed record {}: {}", shown, context.error));
  }
  base::Result<std::string> sum = base::error("");
  if (header->format_version == 2) {
    sum = record_checksum(out, d);
  } else if (const toml_value::Table* tree = record->table()) {
    sum = checksum_for_value(*tree);
  } else {
    sum = base::error("the record is not a table");
  }
  if (!sum) return base::error(fmt::format("Failed to verify checksum for {}: {}", shown, sum.message()));
  if (*sum != header->checksum) {
    return base::error(fmt::format("Malformed record {}: checksum mismatch (tampered or corrupt)", shown));
  }
  return base::ok();
}

}  // namespace

template <StoredType T>
base::Result<T> decode_shard(const fs::path& path, std::string_view bytes, std::size_t max_bytes) {
  T value{};
  if (auto s = decode_record(path, bytes, max_bytes, &value, desc_of<T>()); !s) return s.error();
  return value;
}

namespace {

std::atomic<std::uint64_t> store_files_read{0};

}  // namespace

std::uint64_t store_files_read_so_far() { return store_files_read.load(std::memory_order_relaxed); }

template <StoredType T>
base::Result<T> read_shard(const fs::path& path, std::size_t max_bytes) {
  store_files_read.fetch_add(1, std::memory_order_relaxed);
  // A pipe or device in place of a store file is refused, never waited on or read to no
  // end; a compressed file cannot be larger than what it may decompress to.
  auto bytes = base::atomic_file::read_regular_file(path, max_bytes);
  if (!bytes) {
    return base::error(fmt::format("Failed to read record {}: {}", path.string(), bytes.message()));
  }
  return decode_shard<T>(path, *bytes, max_bytes);
}

#define OLVET_STORED_TYPE(T)                                                                                  \
  template base::Result<std::string> encode_shard<T>(const fs::path&, const T&, std::uint32_t);               \
  template base::Status write_shard<T>(const fs::path&, const T&, std::uint32_t);                             \
  template base::Result<T> decode_shard<T>(const fs::path&, std::string_view, std::size_t);                   \
  template base::Result<T> read_shard<T>(const fs::path&, std::size_t);
OLVET_STORED_TYPE(issue_types::IssueRecord)
OLVET_STORED_TYPE(decision_types::DecisionRecord)
OLVET_STORED_TYPE(milestone_types::MilestoneRecord)
OLVET_STORED_TYPE(milestone_types::EpicRecord)
OLVET_STORED_TYPE(people_types::PersonRecord)
OLVET_STORED_TYPE(StoreMeta)
#undef OLVET_STORED_TYPE

// ----- whole-store load ---------------------------------------------------------------

bool shards_present(const fs::path& store_dir) {
  std::error_code ec;
  return fs::exists(store_dir / "store.meta", ec) && !ec;
}

namespace {

base::Result<StoreMeta> read_gated_meta(const fs::path& store_dir) {
  auto meta = read_shard<StoreMeta>(store_dir / "store.meta");
  if (!meta) return meta.error();
  const types::StoreSchema& schema = meta->schema;
  if (schema.min_supported_reader_version > supported_reader_version) {
    return base::error(fmt::format(
        "Store at {} requires reader schema version {}, but this Olvet supports {}. Upgrade Olvet to read this store.",
        store_dir.string(), schema.min_supported_reader_version, supported_reader_version));
  }
  if (schema.schema_version > supported_schema_version) {
    return base::error(fmt::format(
        "Store at {} uses schema version {}, but this Olvet supports up to {}. Upgrade Olvet to read this store.",
        store_dir.string(), schema.schema_version, supported_schema_version));
  }
  return meta;
}

// Whether an error of read_shard says that the file was not there (deleted by a
// concurrent save between the listing and the read).
bool file_gone(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Runs `body` for 0..count-1 on the CPUs this process may use; a store of thousands of small
// files decodes several times faster so. Results go to the caller's slots by index,
// so the order of the outcome never depends on the threads.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body) {
  constexpr std::size_t per_thread = 64;
  const std::size_t chunks = (count + per_thread - 1) / per_thread;
  base::parallel::for_each_index(count, std::min<std::size_t>(base::parallel::usable_cpus(), chunks), body);
}

// The record files of one kind's directory in byte order of their names; none when
// the directory is missing.
base::Result<std::vector<fs::path>> record_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return files;
    return base::error(fmt::format("Failed to read {}: {}", dir.string(), ec.message()));
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (has_rec_extension(it->path().filename())) files.push_back(it->path());
  }
  // One folder: byte order of the whole paths is the order of the names, and far
  // cheaper than comparing paths component by component.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

}  // namespace

// A record file as listed: a symbolic link is refused, so no record is read from
// outside the store (writes and snapshots refuse links there as well).
namespace {

// The record files this process has decoded, each with its stat before the read and
// the time of that read: a save asks again whether every record file still reads, and
// a file whose stat stands still since (outside the racy window) need not be decoded again.
struct ReadMemo {
  std::mutex lock;
  struct Read {
    git_remote::store_stat_cache::FileStat stat;
    std::int64_t read_at_ns = 0;
    std::string id;
  };
  std::unordered_map<std::string, Read> files;
};

ReadMemo& read_memo() {
  static ReadMemo memo;
  return memo;
}

template <class R>
base::Result<R> read_record_file(const fs::path& path) {
  struct stat st {};
  const bool examined = ::lstat(path.c_str(), &st) == 0;
  if (examined && S_ISLNK(st.st_mode)) {
    return base::error(fmt::format("Failed to read record {}: it is a symbolic link, and records are read only from "
                                   "regular files",
                                   path.string()));
  }
  const std::int64_t started = git_remote::store_stat_cache::now_ns();
  auto record = read_shard<R>(path);
  if (record && examined && S_ISREG(st.st_mode)) {
    ReadMemo& memo = read_memo();
    const std::lock_guard guard(memo.lock);
    memo.files.insert_or_assign(path.native(),
                                ReadMemo::Read{git_remote::store_stat_cache::file_stat(st), started, KindOf<R>::id(*record)});
  }
  return record;
}

// The id of the record at `path` when this process decoded the file as it is now.
std::optional<std::string> read_as_it_is(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto now = git_remote::store_stat_cache::file_stat(st);
  ReadMemo& memo = read_memo();
  const std::lock_guard guard(memo.lock);
  const auto found = memo.files.find(path.native());
  if (found == memo.files.end() || !(found->second.stat == now)) return std::nullopt;
  const std::int64_t trusted_before = found->second.read_at_ns - git_remote::store_stat_cache::racy_window_ns;
  if (now.mtime_ns >= trusted_before || now.ctime_ns >= trusted_before) return std::nullopt;
  return found->second.id;
}

}  // namespace

template <class R>
KindRecords<R> read_record_files(const fs::path& store_dir, RecordKind kind, const std::vector<fs::path>& files) {
  KindRecords<R> out;
  std::vector<std::optional<base::Result<R>>> read(files.size());
  parallel_for(files.size(), [&](std::size_t i) { read[i].emplace(read_record_file<R>(files[i])); });
  out.records.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    base::Result<R>& record = *read[i];
    if (record) {
      out.records.push_back(std::move(*record));
    } else if (!file_gone(files[i])) {
      out.quarantined.push_back(QuarantinedRecord{std::string(record_kind_dir(kind)),
                                                  relative_text(store_dir, files[i]), record.message()});
    }
  }
  return out;
}

// One kind's record files as a whole-store load reads them, each file this process
// decoded and that has not changed since taken by its id alone.
template <class R>
base::Status scan_kind(const fs::path& store_dir, std::vector<QuarantinedRecord>& unreadable,
                       std::vector<std::string>& ids) {
  constexpr RecordKind kind = KindOf<R>::kind;
  auto listed = record_files(store_dir / "records" / record_kind_dir(kind));
  if (!listed) return listed.error();
  std::vector<std::optional<std::string>> known(listed->size());
  for (std::size_t i = 0; i < listed->size(); ++i) known[i] = read_as_it_is((*listed)[i]);
  std::vector<std::optional<base::Result<R>>> read(listed->size());
  parallel_for(listed->size(), [&](std::size_t i) {
    if (!known[i]) read[i].emplace(read_record_file<R>((*listed)[i]));
  });
  for (std::size_t i = 0; i < listed->size(); ++i) {
    if (known[i]) {
      ids.push_back(std::move(*known[i]));
    } else if (*read[i]) {
      ids.push_back(KindOf<R>::id(**read[i]));
    } else if (!file_gone((*listed)[i])) {
      unreadable.push_back(QuarantinedRecord{std::string(record_kind_dir(kind)), relative_text(store_dir, (*listed)[i]),
                                             read[i]->message()});
    }
  }
  return base::ok();
}

base::Result<std::vector<QuarantinedRecord>> unreadable_records(const fs::path& store_dir) {
  std::vector<QuarantinedRecord> unreadable;
  std::vector<std::string> issue_ids;
  auto status = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    std::vector<std::string> ids;
    if (auto s = scan_kind<R>(store_dir, unreadable, ids); !s) return s;
    if constexpr (std::is_same_v<R, issue_types::IssueRecord>) issue_ids = std::move(ids);
    return base::ok();
  });
  if (!status) return status.error();
  // The invariant a whole-store load checks.
  std::unordered_set<std::string_view> seen;
  for (const std::string& id : issue_ids) {
    if (!seen.insert(id).second) {
      return base::error(fmt::format("Store invariant violated for {}: duplicate {} '{}'", store_dir.string(),
                                     KindOf<issue_types::IssueRecord>::id_field, id));
    }
  }
  return unreadable;
}

template <class R>
base::Result<KindRecords<R>> read_all_records(const fs::path& store_dir, RecordKind kind) {
  auto listed = record_files(store_dir / "records" / record_kind_dir(kind));
  if (!listed) return listed.error();
  return read_record_files<R>(store_dir, kind, *listed);
}

template KindRecords<issue_types::IssueRecord> read_record_files(const fs::path&, RecordKind, const std::vector<fs::path>&);
template KindRecords<decision_types::DecisionRecord> read_record_files(const fs::path&, RecordKind,
                                                                       const std::vector<fs::path>&);
template KindRecords<people_types::PersonRecord> read_record_files(const fs::path&, RecordKind,
                                                                   const std::vector<fs::path>&);
template base::Result<KindRecords<issue_types::IssueRecord>> read_all_records(const fs::path&, RecordKind);
template base::Result<KindRecords<decision_types::DecisionRecord>> read_all_records(const fs::path&, RecordKind);
template base::Result<KindRecords<milestone_types::MilestoneRecord>> read_all_records(const fs::path&, RecordKind);
template base::Result<KindRecords<milestone_types::EpicRecord>> read_all_records(const fs::path&, RecordKind);
template base::Result<KindRecords<people_types::PersonRecord>> read_all_records(const fs::path&, RecordKind);

base::Result<ProjectStore> load_from_shards(const fs::path& store_dir) {
  auto meta = read_gated_meta(store_dir);
  if (!meta) return meta.error();
  ProjectStore store = std::move(*meta).into_store();
  auto status = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    auto kind = read_all_records<R>(store_dir, KindOf<R>::kind);
    if (!kind) return kind.error();
    KindOf<R>::list(store) = std::move(kind->records);
    for (auto& q : kind->quarantined) store.quarantined_records.push_back(std::move(q));
    return base::ok();
  });
  if (!status) return status.error();
  return store;
}

base::Result<ProjectStore> load_meta_only(const fs::path& store_dir) {
  auto meta = read_gated_meta(store_dir);
  if (!meta) return meta.error();
  return std::move(*meta).into_store();
}

base::Status refuse_quarantined_write(const ProjectStore& store) {
  if (store.quarantined_records.empty()) return base::ok();
  std::string names;
  for (const QuarantinedRecord& q : store.quarantined_records) {
    if (!names.empty()) names += ", ";
    names += fmt::format("{} ({})", q.path, q.kind);
  }
  return base::error(fmt::format(
      "STORE_QUARANTINED: refusing to mutate a partially loaded store; unreadable records: {}. Run `olvet doctor "
      "--fix` to restore each from its last good copy on refs/olvet/store (the unreadable file is kept under "
      ".olvet/quarantine/), or `olvet doctor` to inspect them first.",
      names));
}

namespace {

template <class R>
base::Status no_duplicate_ids(const ProjectStore& store, const fs::path& path) {
  std::unordered_set<std::string_view> seen;
  for (const R& r : KindOf<R>::list(store)) {
    if (!seen.insert(KindOf<R>::id(r)).second) {
      return base::error(fmt::format("Store invariant violated for {}: duplicate {} '{}'", path.string(),
                                     KindOf<R>::id_field, KindOf<R>::id(r)));
    }
  }
  return base::ok();
}

}  // namespace

base::Status validate_store_invariants(const ProjectStore& store, const fs::path& path) {
  return no_duplicate_ids<issue_types::IssueRecord>(store, path);
}

base::Status validate_write_invariants(const ProjectStore& store, const fs::path& path) {
  return for_each_kind([&](auto sample) -> base::Status {
    return no_duplicate_ids<decltype(sample)>(store, path);
  });
}

// ----- whole-store write --------------------------------------------------------------

namespace {

base::Error stale_generation_error(std::uint64_t loaded, std::uint64_t on_disk) {
  return base::error(base::ErrorKind::stale, fmt::format(
      "{}: store changed on disk since it was loaded (loaded generation {}, on-disk generation {}); reload the store "
      "and reapply the change",
      "stale store write", loaded, on_disk));
}

base::Error stale_record_error(const std::string& relative) {
  return base::error(base::ErrorKind::stale,
                     fmt::format("stale store write: {} changed on disk since it was loaded; reload the store and "
                                 "reapply the change",
                                 relative));
}

// The three-way rule: B loaded, D on disk, N new; nothing when it refuses.
template <class T>
std::optional<T> three_way(const T& b, const T& d, const T& n, bool& refused) {
  if (n == b) return d;
  if (d == b) return n;
  if (n == d) return n;
  refused = true;
  return std::nullopt;
}

StoreMeta without_plans(StoreMeta m) {
  m.plan.entries.clear();
  m.named_plans = plan_types::NamedPlansStore{};
  m.metadata.generation = 0;
  return m;
}

std::optional<plan_types::NamedPlanRecord> find_plan(const plan_types::NamedPlansStore& s, const std::string& id) {
  for (const auto& p : s.plans) {
    if (p.plan_id == id) return p;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Entries as D holds them, without those N removed, with those N added after them, in
// positions from 0; nothing when N reordered what it kept. An entry is its project and issue.
std::optional<std::vector<plan_types::PlanEntryStore>> joined_entries(std::vector<plan_types::PlanEntryStore> b,
                                                                      std::vector<plan_types::PlanEntryStore> d,
                                                                      std::vector<plan_types::PlanEntryStore> n) {
  using Entry = plan_types::PlanEntryStore;
  for (auto* list : {&b, &d, &n}) {
    std::stable_sort(list->begin(), list->end(), [](const Entry& x, const Entry& y) { return x.sort_order < y.sort_order; });
  }
  const auto same = [](const Entry& x, const Entry& y) {
    return x.project_key == y.project_key && x.issue_id == y.issue_id;
  };
  const auto holds = [&](const std::vector<Entry>& list, const Entry& entry) {
    return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return same(e, entry); });
  };
  std::vector<Entry> kept_b;
  std::vector<Entry> kept_n;
  for (const auto& e : b) {
    if (holds(n, e)) kept_b.push_back(e);
  }
  for (const auto& e : n) {
    if (holds(b, e)) kept_n.push_back(e);
  }
  if (!std::equal(kept_b.begin(), kept_b.end(), kept_n.begin(), kept_n.end(), same)) return std::nullopt;
  std::vector<Entry> out;
  for (const auto& e : d) {
    if (!holds(b, e) || holds(n, e)) out.push_back(e);
  }
  for (const auto& e : n) {
    if (!holds(b, e) && !holds(out, e)) out.push_back(e);
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i].sort_order = static_cast<std::uint32_t>(i);
  return out;
}

// One named plan, its entries joined when both sides changed them.
std::optional<std::optional<plan_types::NamedPlanRecord>> joined_plan(
    const std::optional<plan_types::NamedPlanRecord>& b, const std::optional<plan_types::NamedPlanRecord>& d,
    const std::optional<plan_types::NamedPlanRecord>& n, bool& refused) {
  if (!b || !d || !n) return three_way(b, d, n, refused);
  plan_types::NamedPlanRecord out = *d;
  auto name = three_way(b->name, d->name, n->name, refused);
  auto archived = three_way(b->archived, d->archived, n->archived, refused);
  auto milestone = three_way(b->milestone_id, d->milestone_id, n->milestone_id, refused);
  auto entries = joined_entries(b->entries, d->entries, n->entries);
  if (refused || !entries) {
    refused = true;
    return std::nullopt;
  }
  out.name = std::move(*name);
  out.archived = *archived;
  out.milestone_id = std::move(*milestone);
  out.entries = std::move(*entries);
  return std::optional<plan_types::NamedPlanRecord>(std::move(out));
}

base::Result<StoreMeta> merge_plan_meta(const StoreMeta& loaded, const StoreMeta& on_disk, const StoreMeta& next,
                                        bool by_entry) {
  const base::Error stale = stale_generation_error(loaded.metadata.generation, on_disk.metadata.generation);
  if (without_plans(loaded) != without_plans(next)) return stale;
  StoreMeta result = on_disk;
  bool refused = false;
  auto entries = by_entry ? joined_entries(loaded.plan.entries, on_disk.plan.entries, next.plan.entries)
                          : three_way(loaded.plan.entries, on_disk.plan.entries, next.plan.entries, refused);
  if (refused || !entries) return stale;
  result.plan.entries = std::move(*entries);

  std::vector<std::string> ids;
  auto collect = [&ids](const plan_types::NamedPlansStore& s) {
    for (const auto& p : s.plans) {
      if (std::find(ids.begin(), ids.end(), p.plan_id) == ids.end()) ids.push_back(p.plan_id);
    }
  };
  collect(on_disk.named_plans);
  collect(next.named_plans);
  collect(loaded.named_plans);
  std::vector<plan_types::NamedPlanRecord> plans;
  for (const std::string& id : ids) {
    const auto b = find_plan(loaded.named_plans, id);
    const auto d = find_plan(on_disk.named_plans, id);
    const auto n = find_plan(next.named_plans, id);
    auto outcome = by_entry ? joined_plan(b, d, n, refused) : three_way(b, d, n, refused);
    if (refused) return stale;
    if (*outcome) plans.push_back(std::move(**outcome));
  }
  result.named_plans.plans = std::move(plans);
  auto active = three_way(loaded.named_plans.active_plan_id, on_disk.named_plans.active_plan_id,
                          next.named_plans.active_plan_id, refused);
  if (refused) return stale;
  result.named_plans.active_plan_id = std::move(*active);
  return result;
}

}  // namespace

base::Result<StoreMeta> merge_stale_plan_meta(const StoreMeta& loaded, const StoreMeta& on_disk,
                                              const StoreMeta& next) {
  return merge_plan_meta(loaded, on_disk, next, false);
}

base::Result<std::string> merge_store_meta_bytes(std::string_view base, std::string_view ours, std::string_view theirs) {
  const fs::path path(".olvet/store.meta");
  auto b = decode_shard<StoreMeta>(path, base);
  if (!b) return b.error();
  auto o = decode_shard<StoreMeta>(path, ours);
  if (!o) return o.error();
  auto t = decode_shard<StoreMeta>(path, theirs);
  if (!t) return t.error();
  auto merged = merge_plan_meta(*b, *t, *o, true);
  if (!merged) return merged.error();
  const std::uint64_t top = std::max(o->metadata.generation, t->metadata.generation);
  merged->metadata.generation = top >= max_generation ? max_generation : top + 1;
  return encode_shard(path, *merged, o->schema.wire_format_version);
}

base::Status write_meta_guarded(const fs::path& store_dir, const std::optional<StoreMeta>& loaded, StoreMeta next) {
  const fs::path meta_path = store_dir / "store.meta";
  if (auto s = create_parent(meta_path); !s) return s;
  return io::with_store_write_lock(meta_path, [&]() -> base::Status {
    std::optional<StoreMeta> on_disk;
    struct stat st {};
    if (::stat(meta_path.c_str(), &st) == 0) {
      auto read = read_shard<StoreMeta>(meta_path);
      if (!read) return read.error();
      on_disk = std::move(*read);
    }
    const std::uint64_t disk_generation = on_disk ? on_disk->metadata.generation : 0;
    StoreMeta chosen;
    if (!loaded || loaded->metadata.generation == disk_generation) {
      chosen = std::move(next);
    } else if (!on_disk) {
      return stale_generation_error(loaded->metadata.generation, 0);
    } else {
      auto merged = merge_stale_plan_meta(*loaded, *on_disk, next);
      if (!merged) return merged.error();
      chosen = std::move(*merged);
    }
    chosen.metadata.generation = disk_generation >= max_generation ? max_generation : disk_generation + 1;
    auto bytes = encode_shard(meta_path, chosen, chosen.schema.wire_format_version);
    if (!bytes) return bytes.error();
    return atomic_write(meta_path, *bytes);
  });
}

namespace {

// What one kind's save does to the disk, decided before anything is written.
template <class R>
struct KindPlan {
  std::vector<const R*> writes;
  std::vector<fs::path> removals;
  std::vector<std::unique_ptr<R>> merged;  // records written in place of the current ones
};

// A record that another writer changed only in the timestamps a load fills in (a
// process that keeps its workspace, while the embedding worker's load fills them): the
// current record with the filled timestamps, so that the fill never makes the save
// stale. Nothing when the other writer changed more, or when the status changed here
// (the fill followed the old status and is made again on the next load).
template <class R>
std::optional<R> with_filled_timestamps(const R&, const R&, const R&) {
  return std::nullopt;
}

template <>
std::optional<issue_types::IssueRecord> with_filled_timestamps(const issue_types::IssueRecord& before,
                                                               const issue_types::IssueRecord& now,
                                                               const issue_types::IssueRecord& current) {
  auto stamped_like = [](issue_types::IssueRecord r, const issue_types::IssueRecord& stamps) {
    r.recorded_at = stamps.recorded_at;
    r.started_at = stamps.started_at;
    r.closed_at = stamps.closed_at;
    return r;
  };
  if (current.status != before.status || !(stamped_like(before, now) == now)) return std::nullopt;
  issue_types::IssueRecord merged = current;
  if (current.recorded_at == before.recorded_at) merged.recorded_at = now.recorded_at;
  if (current.started_at == before.started_at) merged.started_at = now.started_at;
  if (current.closed_at == before.closed_at) merged.closed_at = now.closed_at;
  return merged;
}

// Decides the writes and removals of one kind and, with a baseline, checks every
// file they touch against the baseline: a file another writer changed since the load
// refuses the whole save, one that already holds the new record needs no write.
template <class R>
base::Result<KindPlan<R>> plan_kind(const fs::path& store_dir, const std::vector<R>& current,
                                    const std::vector<R>* baseline) {
  constexpr RecordKind kind = KindOf<R>::kind;
  KindPlan<R> plan;
  std::unordered_map<std::string_view, const R*> index;
  if (baseline != nullptr) {
    for (const R& r : *baseline) index[KindOf<R>::id(r)] = &r;
  }
  // The file's record as it is now: nothing when the file is absent; an unreadable
  // file counts as changed by someone else.
  auto on_disk = [&](const fs::path& path, bool& readable) -> std::optional<R> {
    readable = true;
    if (file_gone(path)) return std::nullopt;
    auto read = read_shard<R>(path);
    if (!read) {
      readable = false;
      return std::nullopt;
    }
    return std::move(*read);
  };
  std::unordered_set<std::string_view> kept;
  for (const R& r : current) {
    const std::string& id = KindOf<R>::id(r);
    kept.insert(id);
    auto found = index.find(id);
    const R* before = found == index.end() ? nullptr : found->second;
    if (before != nullptr && *before == r) continue;
    if (baseline != nullptr) {
      const fs::path path = record_path(store_dir, kind, id);
      bool readable = true;
      const std::optional<R> now = on_disk(path, readable);
      const bool as_loaded = readable && (before == nullptr ? !now : now && *now == *before);
      if (!as_loaded) {
        if (readable && now && *now == r) continue;  // another writer made the same change
        std::optional<R> merged;
        if (readable && now && before != nullptr) merged = with_filled_timestamps(*before, *now, r);
        if (!merged) return stale_record_error(relative_text(store_dir, path));
        if (*merged == *now) continue;
        plan.merged.push_back(std::make_unique<R>(std::move(*merged)));
        plan.writes.push_back(plan.merged.back().get());
        continue;
      }
    }
    plan.writes.push_back(&r);
  }
  if (baseline != nullptr) {
    for (const auto& [id, before] : index) {
      if (kept.count(id) != 0U) continue;
      const fs::path path = record_path(store_dir, kind, id);
      bool readable = true;
      const std::optional<R> now = on_disk(path, readable);
      if (readable && !now) continue;  // already gone
      if (!readable || !(*now == *before)) return stale_record_error(relative_text(store_dir, path));
      plan.removals.push_back(path);
    }
    std::sort(plan.removals.begin(), plan.removals.end());
  }
  return plan;
}

base::Status remove_record_file(const fs::path& path) {
  return io::with_store_write_lock(path, [&]() -> base::Status {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return base::error(fmt::format("Failed to remove record {}: {}", path.string(), errno_text(errno)));
    }
    return base::ok();
  });
}

// The names of the record files of a kind that no current record accounts for.
template <class R>
std::vector<std::string> unaccounted_files(const fs::path& store_dir, const std::vector<R>& current) {
  std::unordered_set<std::string> keep;
  for (const R& r : current) keep.insert(safe_filename(KindOf<R>::id(r)) + ".rec");
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(store_dir / "records" / record_kind_dir(KindOf<R>::kind), ec);
  if (ec) return names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path name = it->path().filename();
    if (!has_rec_extension(name) || !base::unicode::is_valid_utf8(name.native())) continue;
    if (keep.count(name.native()) == 0U) names.push_back(name.native());
  }
  return names;
}

// Removes the record files of a kind that no current record accounts for.
template <class R>
void reconcile_full_kind(const fs::path& store_dir, const std::vector<R>& current) {
  const fs::path dir = store_dir / "records" / record_kind_dir(KindOf<R>::kind);
  for (const std::string& name : unaccounted_files<R>(store_dir, current)) (void)::unlink((dir / name).c_str());
}

template <class R>
base::Status write_records(const fs::path& store_dir, const std::vector<const R*>& records, std::uint32_t format) {
  for (const R* r : records) {
    if (auto s = write_shard(record_path(store_dir, KindOf<R>::kind, KindOf<R>::id(*r)), *r, format); !s) return s;
  }
  return base::ok();
}

// The temporary file of a write that its process began and never finished: one whose
// process has ended.
bool dead_writers_leftover(std::string_view name) {
  const std::optional<pid_t> pid = base::atomic_file::temporary_file_writer(name);
  if (!pid || *pid <= 0 || *pid == ::getpid()) return false;
  return ::kill(*pid, 0) != 0 && errno == ESRCH;
}

void remove_dead_writers_leftovers(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (dead_writers_leftover(it->path().filename().native())) (void)::unlink(it->path().c_str());
  }
}

struct StorePlan {
  KindPlan<issue_types::IssueRecord> issues;
  KindPlan<decision_types::DecisionRecord> decisions;
  KindPlan<milestone_types::MilestoneRecord> milestones;
  KindPlan<milestone_types::EpicRecord> epics;
  KindPlan<people_types::PersonRecord> people;

  template <class R>
  KindPlan<R>& of() {
    if constexpr (std::is_same_v<R, issue_types::IssueRecord>) return issues;
    if constexpr (std::is_same_v<R, decision_types::DecisionRecord>) return decisions;
    if constexpr (std::is_same_v<R, milestone_types::MilestoneRecord>) return milestones;
    if constexpr (std::is_same_v<R, milestone_types::EpicRecord>) return epics;
    if constexpr (std::is_same_v<R, people_types::PersonRecord>) return people;
  }
};

}  // namespace

base::Status write_sharded_store_unlocked(const fs::path& store_dir, const ProjectStore* baseline,
                                          const ProjectStore& current) {
  // Every check first, so that a refused save writes nothing.
  StorePlan plan;
  auto planned = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    auto kind = plan_kind<R>(store_dir, KindOf<R>::list(current),
                             baseline != nullptr ? &KindOf<R>::list(*baseline) : nullptr);
    if (!kind) return kind.error();
    plan.of<R>() = std::move(*kind);
    return base::ok();
  });
  if (!planned) return planned;

  // What a killed writer left behind, in the folders this save writes to.
  remove_dead_writers_leftovers(store_dir);
  (void)for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    const KindPlan<R>& kind = plan.of<R>();
    if (!kind.writes.empty() || !kind.removals.empty()) {
      remove_dead_writers_leftovers(store_dir / "records" / record_kind_dir(KindOf<R>::kind));
    }
    return base::ok();
  });

  StoreMeta next = StoreMeta::from_store(current);
  if (baseline == nullptr) {
    if (auto s = write_meta_guarded(store_dir, std::nullopt, std::move(next)); !s) return s;
  } else if (StoreMeta loaded = StoreMeta::from_store(*baseline); !(loaded == next)) {
    if (auto s = write_meta_guarded(store_dir, loaded, std::move(next)); !s) return s;
  }
  // The removals are noted before any file goes, so that the store commit lets them through.
  std::vector<std::string> removing;
  (void)for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    const std::string dir = std::string("records/") + std::string(record_kind_dir(KindOf<R>::kind)) + "/";
    if (baseline == nullptr) {
      for (const std::string& name : unaccounted_files<R>(store_dir, KindOf<R>::list(current))) {
        removing.push_back(dir + name);
      }
    } else {
      for (const fs::path& path : plan.of<R>().removals) removing.push_back(dir + path.filename().string());
    }
    return base::ok();
  });
  if (auto noted = removed_records::note_removed_records(store_dir, removing); !noted) return noted;
  const std::uint32_t format = current.schema.wire_format_version;
  auto written = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    KindPlan<R>& kind = plan.of<R>();
    if (auto s = write_records<R>(store_dir, kind.writes, format); !s) return s;
    if (baseline == nullptr) {
      reconcile_full_kind<R>(store_dir, KindOf<R>::list(current));
      return base::ok();
    }
    for (const fs::path& path : kind.removals) {
      if (auto s = remove_record_file(path); !s) return s;
    }
    return base::ok();
  });
  if (!written) return written;
  lifecycle_guard::write_projection(store_dir, current);
  return base::ok();
}

base::Status check_store_folders(const fs::path& store_dir) {
  std::vector<fs::path> folders = {store_dir, store_dir / "records"};
  (void)for_each_kind([&](auto sample) -> base::Status {
    folders.push_back(store_dir / "records" / record_kind_dir(KindOf<decltype(sample)>::kind));
    return base::ok();
  });
  for (const fs::path& folder : folders) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // created by the write
      return base::error(fmt::format("Failed to examine {}: {}", folder.string(), errno_text(errno)));
    }
    if (S_ISLNK(st.st_mode)) {
      return base::error(fmt::format(
          "Refusing to write the store: {} is a symbolic link, so its records would be written outside the "
          "repository. Replace the link with a real folder holding the record files, then retry.",
          folder.string()));
    }
    if (!S_ISDIR(st.st_mode)) {
      return base::error(fmt::format("Refusing to write the store: {} is not a folder; move it out of .olvet/, then retry.",
                                     folder.string()));
    }
  }
  return base::ok();
}

namespace {

// Per thread: a server's other threads (other calls, background syncs) save meanwhile.
thread_local std::uint64_t saves_made = 0;
thread_local std::uint64_t stale_refusals = 0;

}  // namespace

SaveCounts save_counts() { return SaveCounts{saves_made, stale_refusals}; }

base::Status write_sharded_store(const fs::path& store_dir, const ProjectStore* baseline, const ProjectStore& current) {
  // Before the lock: its file would be created through a linked `.olvet` as well.
  if (auto s = check_store_folders(store_dir); !s) return s;
  base::Status written = io::with_store_snapshot_lock(store_dir, [&]() -> base::Status {
    return write_sharded_store_unlocked(store_dir, baseline, current);
  });
  // Every stale refusal comes before the first file is written.
  if (written.ok()) {
    ++saves_made;
  } else if (written.failed_with(base::ErrorKind::stale)) {
    ++stale_refusals;
  }
  return written;
}

base::Status explode_to_shards_unlocked(const fs::path& store_dir, const ProjectStore& store) {
  const std::uint32_t format = store.schema.wire_format_version;
  const fs::path meta_path = store_dir / "store.meta";
  auto meta = encode_shard(meta_path, StoreMeta::from_store(store), format);
  if (!meta) return meta.error();
  // Records first and store.meta last: an interrupted migration leaves no store.meta,
  // so the next load migrates again instead of reading a store that lacks records.
  auto records = for_each_kind([&](auto sample) -> base::Status {
    using R = decltype(sample);
    for (const R& r : KindOf<R>::list(store)) {
      if (auto s = write_shard(record_path(store_dir, KindOf<R>::kind, KindOf<R>::id(r)), r, format); !s) return s;
    }
    return base::ok();
  });
  if (!records) return records;
  if (auto s = create_parent(meta_path); !s) return s;
  return io::with_store_write_lock(meta_path, [&]() -> base::Status { return atomic_write(meta_path, *meta); });
}

base::Status explode_to_shards(const fs::path& store_dir, const ProjectStore& store) {
  if (auto s = check_store_folders(store_dir); !s) return s;
  return io::with_store_snapshot_lock(store_dir,
                                      [&]() -> base::Status { return explode_to_shards_unlocked(store_dir, store); });
}

}  // namespace olvet::model::project_store::shard

// ----- field tables -------------------------------------------------------------------

namespace base::toml::record_codec {

namespace shard = olvet::model::project_store::shard;

const StructDesc& RecordSpec<shard::RetiredModelTierMap>::desc() {
  using R = shard::RetiredModelTierMap;
  static const StructDesc& d = *new StructDesc("RetiredModelTierMap", {
                                                       field<&R::frontier>("frontier", Need::Defaulted, Omit::WhenDefault),
                                                       field<&R::standard>("standard", Need::Defaulted, Omit::WhenDefault),
                                                       field<&R::cheap>("cheap", Need::Defaulted, Omit::WhenDefault),
                                                   });
  return d;
}

const StructDesc& RecordSpec<shard::StoreMeta>::desc() {
  using R = shard::StoreMeta;
  static const StructDesc& d = *new StructDesc(
      "StoreMeta",
      {
          field<&R::schema>("schema", Need::Required, Omit::Never),
          field<&R::project>("project", Need::Required, Omit::Never),
          field<&R::labels>("labels", Need::Required, Omit::Never),
          field<&R::documents>("documents", Need::Required, Omit::Never),
          field<&R::linked_projects>("linked_projects", Need::Required, Omit::Never),
          field<&R::plan>("plan", Need::Required, Omit::Never),
          field<&R::version_config>("version_config", Need::Defaulted, Omit::WhenDefault),
          field<&R::version_history>("version_history", Need::Defaulted, Omit::WhenDefault),
          field<&R::roadmap>("roadmap", Need::Required, Omit::Never),
          field<&R::home_hero_activity>("home_hero_activity", Need::Defaulted, Omit::WhenDefault),
          field<&R::model_tier_map>("model_tier_map", Need::Defaulted, Omit::WhenDefault),
          field<&R::work_style>("work_style", Need::Defaulted, Omit::WhenDefault),
          field<&R::scope_enforcement>("scope_enforcement", Need::Defaulted, Omit::WhenDefault),
          field<&R::metadata>("metadata", Need::Required, Omit::Never),
          field<&R::named_plans>("named_plans", Need::Required, Omit::Never),
          field<&R::charter>("charter", Need::Defaulted, Omit::WhenDefault),
      });
  return d;
}

const StructDesc& RecordSpec<shard::ShardHeader>::desc() {
  using R = shard::ShardHeader;
  static const StructDesc& d = *new StructDesc("ShardHeader", {
                                               field<&R::magic>("magic", Need::Required, Omit::Never),
                                               field<&R::format_version>("format_version", Need::Required, Omit::Never),
                                               field<&R::checksum>("checksum", Need::Required, Omit::Never),
                                           });
  return d;
}

}  // namespace base::toml::record_codec
